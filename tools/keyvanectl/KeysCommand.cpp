/*
 * Implements `keyvanectl keys`: lists every name a profile file accepts. It builds the key name
 * book from the language texts and splits its entries into multimedia keys and ordinary keys. It
 * then adds the value-name tables for keyboard functions, lighting modes, directions and report
 * rates. With --json the output is a single compact line in insertion order; otherwise it prints
 * titled sections, each followed by its names.
 */
#include "keyvanectl/KeysCommand.h"

#include "keyvanectl/Cli.h"
#include "model/KeyCatalogue.h"
#include "transfer/ProfileKeyNames.h"
#include "transfer/ProfileValueNames.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace keyvane::ctl {

namespace {

using Json = nlohmann::ordered_json;

// The "shown" member appears only when the entry has a window name, so consumers must treat it as
// optional.
Json keyJson(const transfer::KeyNameBook::Entry& entry)
{
    Json j{{"name", entry.fileName}};
    if (!entry.shownName.empty())
        j["shown"] = entry.shownName;
    return j;
}

void printKey(std::ostream& out, const transfer::KeyNameBook::Entry& entry)
{
    out << "  " << entry.fileName;
    if (!entry.shownName.empty())
        out << "  (" << entry.shownName << ')';
    out << '\n';
}

// Each value name becomes {name, number}, kept in the order of the table.
Json valuesJson(std::span<const transfer::ValueName> names)
{
    Json list = Json::array();
    for (const transfer::ValueName& n : names)
        list.push_back({{"name", n.name}, {"number", n.value}});
    return list;
}

void printValues(std::ostream& out, const char* title, std::span<const transfer::ValueName> names)
{
    out << title << '\n';
    for (const transfer::ValueName& n : names)
        out << "  " << n.name << "  (" << n.value << ")\n";
}

} // namespace

int RunKeys(const i18n::TextSource& texts, bool json, std::ostream& out)
{
    const transfer::KeyNameBook book(texts);
    std::vector<transfer::KeyNameBook::Entry> keys, multimedia;
    for (const auto& entry : book.Entries())
        (model::MultimediaEntryOfCode(entry.code) >= 0 ? multimedia : keys).push_back(entry);

    if (json) {
        // With ordered_json, the sections come out in the order they are added here, not sorted.
        Json doc;
        doc["keys"] = Json::array();
        for (const auto& entry : keys)
            doc["keys"].push_back(keyJson(entry));
        doc["multimedia"] = Json::array();
        for (const auto& entry : multimedia)
            doc["multimedia"].push_back(keyJson(entry));
        doc["functions"] = valuesJson(transfer::KeyboardFunctionNames());
        doc["modes"] = valuesJson(transfer::LightingModeNames());
        doc["directions"] = valuesJson(transfer::AllDirectionNames());
        doc["reportRates"] = valuesJson(transfer::ReportRateNames());
        // Unlike the other commands this dumps without indentation, giving one line.
        out << doc.dump() << '\n';
        return kExitOk;
    }
    out << "Keys (for \"keys\", \"key\" and macro steps; the window's name in brackets, taken too; any key also as "
           "0x and its code):\n";
    for (const auto& entry : keys)
        printKey(out, entry);
    out << "Multimedia keys (for \"multimedia\"):\n";
    for (const auto& entry : multimedia)
        printKey(out, entry);
    printValues(out, "Keyboard functions (for \"function\"):", transfer::KeyboardFunctionNames());
    printValues(out, "Lighting modes (for \"mode\"):", transfer::LightingModeNames());
    printValues(out, "Directions (for \"direction\"):", transfer::AllDirectionNames());
    printValues(out, "Report rates (for \"reportRate\"):", transfer::ReportRateNames());
    out << "Names are matched without regard to case; numbers are taken too.\n";
    return kExitOk;
}

} // namespace keyvane::ctl
