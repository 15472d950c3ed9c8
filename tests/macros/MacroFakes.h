/*
 * Test doubles for the language-text and prompt interfaces. TableTexts answers lookups from an
 * editable map. ScriptedPrompts logs every Show and Ask call and answers questions from a queue.
 * Tests set the public fields before running the code under test, then read `messages` afterwards.
 */
#pragma once

#include "i18n/Prompts.h"
#include "i18n/TextSource.h"

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::macros::testing {

// Language texts from a small table; other keys are missing.
class TableTexts : public i18n::TextSource {
public:
    // std::less<> lets Lookup search with a string_view without building a string. The map starts
    // with the one prefix entry, and tests add or replace entries by assigning to it.
    std::map<std::string, std::string, std::less<>> texts{{"MACRO_NEW_PREFIX", "Macro"}};

    std::string Lookup(i18n::TextSection, std::string_view key) const override
    {
        const auto found = texts.find(key);
        // The section argument is ignored, so a key absent from the map yields i18n::kMissingText
        // in every section.
        return found == texts.end() ? std::string(i18n::kMissingText) : found->second;
    }
};

// Records every message and question; questions take the queued answers, then `defaultAnswer`.
class ScriptedPrompts : public i18n::Prompts {
public:
    struct Message {
        std::string kind; // "show" or "ask"
        std::string key;
        std::vector<std::string> args;
        // The defaulted equality lets a test compare the whole message log against expected
        // messages in one check.
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> messages;
    std::deque<bool> answers;
    bool defaultAnswer = false;

    void Show(std::string_view textKey, const std::vector<std::string>& args) override
    {
        messages.push_back({"show", std::string(textKey), args});
    }
    bool Ask(std::string_view textKey, const std::vector<std::string>& args) override
    {
        messages.push_back({"ask", std::string(textKey), args});
        // Once the queue is empty, every further question gets defaultAnswer, so a test only needs
        // to queue the answers that differ from it.
        if (answers.empty())
            return defaultAnswer;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

} // namespace keyvane::macros::testing
