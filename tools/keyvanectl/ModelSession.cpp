#include "keyvanectl/ModelSession.h"

#include "keyvanectl/Cli.h"
#include "keyvanectl/CtlContext.h"
#include "storage/UserDataFolder.h"
#include "transfer/ImageSender.h"

#include <ostream>

namespace keyvane::ctl {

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
    if (!outcome) {
        context.Err() << "keyvanectl: " << source.string() << ": " << transfer::DescribeProfileFault(outcome.fault)
                      << '\n';
        return kExitInvalidFile;
    }
    if (!context.Check(outcome.sendResult, "sending the profiles to the keyboard"))
        return kExitDeviceFailure;
    return kExitOk;
}

bool TargetIsReplaceable(CtlContext& context, const std::filesystem::path& file)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found || status.type() == std::filesystem::file_type::regular)
        return true;
    context.Err() << "keyvanectl: " << file.string() << " is not a regular file; refusing to replace it\n";
    return false;
}

} // namespace keyvane::ctl
