/*
 * Exports the keyboard's key tables, macros and per-profile lighting as a JSON profile document,
 * and imports such a document back. Import checks in two stages before anything is sent: first the
 * file alone, then the file against what the connected keyboard reports (its macro memory, mode
 * list and default key table). Problems from either stage go through reportProblems and exit
 * kExitInvalidFile. Only after both stages pass is the content restored through
 * RestoreIntoKeyboard and the lighting written.
 */
#include "keyvanectl/ProfileJsonCommand.h"

#include "device/CommandProtocol.h"
#include "device/DeviceInfo.h"
#include "keyvanectl/Cli.h"
#include "keyvanectl/CtlContext.h"
#include "keyvanectl/ModelSession.h"
#include "storage/AtomicFile.h"
#include "transfer/JsonLayout.h"
#include "transfer/KeyboardReadBack.h"
#include "transfer/ProfileKeyNames.h"
#include "transfer/ProfileJson.h"
#include "transfer/ProfileJsonCheck.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>
#include <span>

namespace keyvane::ctl {

namespace {

// Every problem on stderr; with --json also as one object on stdout, for tools that point at the places.
void reportProblems(CtlContext& context, const std::filesystem::path& file,
                    const std::vector<transfer::JsonProblem>& problems, bool json, std::ostream& out)
{
    nlohmann::json list = nlohmann::json::array();
    for (const transfer::JsonProblem& problem : problems) {
        // A path holds member names of the file: its control characters are escaped like the messages' quotes.
        const std::string path = transfer::JsonQuote(problem.path);
        // JsonQuote returns the text inside its surrounding quotes, which substr drops. An empty
        // path prints no prefix, so the message follows the file name directly.
        context.Err() << "keyvanectl: " << file.string() << ": "
                      << (problem.path.empty() ? "" : path.substr(1, path.size() - 2) + ": ") << problem.message
                      << '\n';
        list.push_back({{"path", problem.path}, {"message", problem.message}});
    }
    // The count line closes the list, for example "2 problems; nothing was changed".
    context.Err() << "keyvanectl: " << file.string() << ": " << problems.size()
                  << (problems.size() == 1 ? " problem" : " problems") << "; nothing was changed\n";
    if (json)
        out << nlohmann::json{{"file", file.string()}, {"problems", list}}.dump() << '\n';
}

} // namespace

int RunExport(CtlContext& context, const std::filesystem::path& file, bool json, std::ostream& out)
{
    ModelSession session(context);
    std::vector<std::uint8_t> image;
    // ReadKeyboardForFile checks the target, connects and reads the image, so a refused target or
    // an absent keyboard stops the export before any lighting is read.
    if (const int status = ReadKeyboardForFile(context, session, file, image); status != kExitOk)
        return status;
    transfer::ProfileParse parse = transfer::ParseProfileImage(image);
    const auto lighting = transfer::ReadLightingSettings(context.Link());
    if (!lighting) {
        context.Err() << "keyvanectl: reading the lighting failed\n";
        return kExitDeviceFailure;
    }
    transfer::ProfileLightings settings;
    // The lighting that was read is copied element by element into the document's lighting array.
    std::copy(lighting->begin(), lighting->end(), settings.begin());
    const std::string text = transfer::LayOutJson(transfer::ProfileDocumentToJson(parse.content, settings));
    std::error_code error;
    // The span views the string's bytes in place. A failed atomic write exits kExitInvalidFile
    // with the system's message.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (!storage::WriteFileAtomically(file, bytes, error)) {
        context.Err() << "keyvanectl: writing " << file.string() << " failed: " << error.message() << '\n';
        return kExitInvalidFile;
    }
    PrintFileDone(json, out, "Exported the keyboard to", file, parse.content.macros.size());
    return kExitOk;
}

int RunImport(CtlContext& context, const std::filesystem::path& file, bool json, std::ostream& out)
{
    // The whole file is checked before the keyboard is touched; a file with any problem changes nothing.
    transfer::ProfileDocumentCheck check = transfer::ReadProfileDocument(file, transfer::KeyNameBook(context.Texts()));
    // Without a document, `check.problems` lists the reasons, and the keyboard is never opened.
    if (!check.document) {
        reportProblems(context, file, check.problems, json, out);
        return kExitInvalidFile;
    }
    ModelSession session(context);
    if (!session.Connect(context)) {
        return kExitDeviceFailure;
    }
    // What depends on the keyboard (its macro memory, the lighting modes it offers) is checked before anything
    // is sent, too.
    device::DeviceInfoBlock info{};
    if (!context.Check(context.Link().ReadDeviceInfo(info), "reading the device information")) {
        return kExitDeviceFailure;
    }
    const device::DefaultKeyTable defaultTable = session.defaults.Table();
    // The table passed on is the shorter of the default table and the link's key table size, with
    // a negative size taken as 0. For example, a 256-byte default table and a reported size of 200
    // give 200 bytes, and a reported size of -1 gives 0.
    const std::size_t tableSize =
        std::min(defaultTable.size(), static_cast<std::size_t>(std::max(context.Link().KeyTableSize(), 0)));
    // The offered lighting modes are read from kModeListOffset onwards in the device information
    // block.
    const auto problems =
        transfer::CheckAgainstKeyboard(*check.document, session.defaults.MacroCapacity(),
                                       std::span(info).subspan(device::kModeListOffset),
                                       std::span<const std::uint8_t>(defaultTable.data(), tableSize));
    if (!problems.empty()) {
        reportProblems(context, file, problems, json, out);
        return kExitInvalidFile;
    }
    transfer::ProfileDocument& document = *check.document;
    // The macro count is taken before the content is moved into the restore.
    const std::size_t macros = document.content.macros.size();
    if (const int status = RestoreIntoKeyboard(context, session, std::move(document.content), file);
        status != kExitOk) {
        return status;
    }
    // Lighting is written only when at least one profile carries it, and only after the profiles
    // were sent. A failure here exits kExitDeviceFailure with the restored content already on the
    // keyboard.
    const bool anyLighting =
        std::any_of(document.lighting.begin(), document.lighting.end(), [](const auto& l) { return l.has_value(); });
    if (anyLighting &&
        !context.Check(transfer::WriteLightingSettings(context.Link(), document.lighting), "writing the lighting")) {
        return kExitDeviceFailure;
    }
    PrintFileDone(json, out, "Imported into the keyboard:", file, macros);
    return kExitOk;
}

} // namespace keyvane::ctl
