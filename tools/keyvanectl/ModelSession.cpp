/*
 * Sets up the model a keyboard command works on, and the steps the file commands share: restoring
 * a checked configuration into the keyboard, reading the keyboard into a profile-file image,
 * printing the closing line and checking a write target. Each helper that can fail prints its own
 * message and returns one of the tool's exit statuses, so callers only pass the status on.
 */
#include "keyvanectl/ModelSession.h"

#include "keyvanectl/Cli.h"
#include "keyvanectl/CtlContext.h"
#include "storage/UserDataFolder.h"
#include "transfer/ImageSender.h"
#include "transfer/KeyboardReadBack.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace keyvane::ctl {

// `images` is declared after `config` and `defaults`, so both already exist when it is built from
// them. The folder lambda holds `context` by reference, so the session must not outlive the
// context.
ModelSession::ModelSession(CtlContext& context)
    : config(&context.Link()), images{config,
                                      context.Link(),
                                      defaults,
                                      context.Prompts(),
                                      context.Texts(),
                                      context.Paths().ProfileFile(),
                                      [&context] { return storage::EnsureUserDataFolder(context.Paths()); },
                                      {}}
{
    config.InstallEmptyConfig();
}

bool ModelSession::Connect(CtlContext& context)
{
    // The defaults are read only when the keyboard opened, and either failure gives false.
    return context.Connect() && device::ReadKeyboardDefaults(context.Link(), defaults, context.Prompts());
}

int RestoreIntoKeyboard(CtlContext& context, ModelSession& session, transfer::ProfileContent content,
                        const std::filesystem::path& source)
{
    const transfer::RestoreActions actions{
        [&] { return transfer::TakeSnapshotAndSend(session.images, true); },
        {},
    };
    const transfer::RestoreOutcome outcome =
        transfer::RestoreProfile(session.config, std::move(content), context.Paths().ProfileFile(), actions);
    // A fault in the content is reported against `source` and exits as an invalid file, while a
    // failed send below is a device failure instead.
    if (!outcome) {
        context.Err() << "keyvanectl: " << source.string() << ": " << transfer::DescribeProfileFault(outcome.fault)
                      << '\n';
        return kExitInvalidFile;
    }
    if (!context.Check(outcome.sendResult, "sending the profiles to the keyboard"))
        return kExitDeviceFailure;
    return kExitOk;
}

int ReadKeyboardForFile(CtlContext& context, ModelSession& session, const std::filesystem::path& target,
                        std::vector<std::uint8_t>& image)
{
    // The target is checked first, so a refused name never opens the keyboard.
    if (!TargetIsReplaceable(context, target))
        return kExitInvalidFile;
    if (!session.Connect(context))
        return kExitDeviceFailure;
    auto read = transfer::ReadKeyboardImage(session.images);
    if (!read) {
        context.Err() << "keyvanectl: reading the keyboard's key tables and macros failed\n";
        return kExitDeviceFailure;
    }
    // `image` is replaced only on success.
    image = std::move(*read);
    return kExitOk;
}

void PrintFileDone(bool json, std::ostream& out, const char* what, const std::filesystem::path& file,
                   std::size_t macros)
{
    if (json) {
        out << nlohmann::json{{"file", file.string()}, {"macros", macros}}.dump() << '\n';
    } else {
        out << what << ' ' << file.string() << " (" << macros << (macros == 1 ? " macro)\n" : " macros)\n");
    }
}

bool TargetIsReplaceable(CtlContext& context, const std::filesystem::path& file)
{
    // The error_code form never throws. status follows links, so a link to a regular file passes;
    // any other type is refused, including none when the status cannot be read.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found || status.type() == std::filesystem::file_type::regular)
        return true;
    context.Err() << "keyvanectl: " << file.string() << " is not a regular file; refusing to replace it\n";
    return false;
}

} // namespace keyvane::ctl
