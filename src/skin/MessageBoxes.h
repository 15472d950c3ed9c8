#pragma once

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/Prompts.h"
#include "i18n/TextSource.h"

class QWidget;

namespace keyvane::skin {

// Every message box of the program: the texts come from the language file at the moment the box is shown,
// Yes/No questions have No preselected (Escape answers No). Tests queue answers with SetNextAnswer(); a queued
// answer is taken instead of showing the box, and every box is recorded in the log whether shown or answered.
//
// A message that is already on screen is not shown a second time: asking for it again brings the open box to
// the front and returns at once. CloseAll() (the exit sequence) and Dismiss() (the reason for a message has
// gone) close open boxes as if their Escape button had been pressed.
class MessageBoxes : public i18n::Prompts {
public:
    enum class Answer { Ok, Yes, No };

    // What a box said, for tests.
    struct Record {
        std::string textKey; // empty for info boxes
        QString title;
        QString text;
        bool question = false;
        bool warning = false; // an error: the warning icon
    };

    // `texts` must outlive the object. `title` is the caption of the boxes.
    MessageBoxes(const i18n::TextSource& texts, QWidget* parent = nullptr, QString title = {});

    void SetParent(QWidget* parent) { m_parent = parent; }

    void Show(std::string_view textKey, const std::vector<std::string>& args = {}) override;
    bool Ask(std::string_view textKey, const std::vector<std::string>& args = {}) override;
    void Dismiss(std::string_view textKey) override;

    // An information box with its own caption, text and button text (the About box).
    static void Info(QWidget* parent, const QString& title, const QString& text, const QString& okText = {});
    // An error box with the warning icon and its own caption and text.
    static void Error(QWidget* parent, const QString& title, const QString& text);
    // Closes every open box (questions answered No). Works from any thread.
    static void CloseAll();
    // Number of boxes on screen now (shown or, in tests, being answered by the handler) and not closed.
    static std::size_t OpenBoxes();

    // Queues the answer of the next box (first queued, first used).
    static void SetNextAnswer(Answer answer);
    // Called instead of showing a box when the queue is empty; lets a test act while a box is "open".
    static void SetAnswerHandler(std::function<Answer(const Record&)> handler);
    // Empties the queue, the handler and the log.
    static void ResetForTests();
    static std::vector<Record> TakeLog();
    static std::size_t PendingAnswers();

private:
    static Answer Present(QWidget* parent, const Record& record, const QString& okText);

    const i18n::TextSource& m_texts;
    QWidget* m_parent;
    QString m_title;
};

} // namespace keyvane::skin
