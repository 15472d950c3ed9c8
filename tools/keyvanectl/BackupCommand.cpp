#include "keyvanectl/BackupCommand.h"

#include "device/CommandProtocol.h"
#include "i18n/TextKeys.h"
#include "keyvanectl/Cli.h"
#include "keyvanectl/CtlContext.h"
#include "transfer/ImageSender.h"
#include "device/KeyboardDefaults.h"
#include "transfer/KeyboardReadBack.h"
#include "model/WorkingConfig.h"
#include "transfer/ProfileFile.h"
#include "storage/AtomicFile.h"
#include "storage/UserDataFolder.h"
#include "model/ConfigBlock.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <ostream>

namespace keyvane::ctl {

namespace {

// The model of one keyboard session: an empty working configuration and the keyboard's factory defaults, read
// as at the keyboard's arrival (the images are built against the factory key table).
struct ModelSession {
    explicit ModelSession(CtlContext& context)
        : config(&context.Link()),
          images{config,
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

    bool Connect(CtlContext& context)
    {
        return context.Connect() && device::ReadKeyboardDefaults(context.Link(), defaults, context.Prompts());
    }

    model::WorkingConfig config;
    device::KeyboardDefaults defaults;
    model::DeviceImageContext images;
};

void printDone(bool json, std::ostream& out, const char* what, const std::filesystem::path& file, size_t macros)
{
    if (json) {
        out << nlohmann::json{{"file", file.string()}, {"macros", macros}}.dump() << '\n';
    } else {
        out << what << ' ' << file.string() << " (" << macros << (macros == 1 ? " macro)\n" : " macros)\n");
    }
}

// An existing backup target must be a regular file (or a link to one): a FIFO, a device node or a folder under
// the name is refused before the keyboard is read.
bool targetIsWritable(CtlContext& context, const std::filesystem::path& file)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found || status.type() == std::filesystem::file_type::regular)
        return true;
    context.Err() << "keyvanectl: " << file.string() << " is not a regular file; refusing to replace it\n";
    return false;
}

} // namespace

int RunBackup(CtlContext& context, const std::filesystem::path& file, bool json, std::ostream& out)
{
    if (!targetIsWritable(context, file)) {
        return kExitInvalidFile;
    }
    ModelSession session(context);
    if (!session.Connect(context)) {
        return kExitDeviceFailure;
    }
    const auto image = transfer::ReadKeyboardImage(session.images);
    if (!image) {
        context.Err() << "keyvanectl: reading the keyboard's key tables and macros failed\n";
        return kExitDeviceFailure;
    }
    std::error_code error;
    if (!storage::WriteFileAtomically(file, *image, error)) {
        context.Err() << "keyvanectl: writing " << file.string() << " failed: " << error.message() << '\n';
        return kExitInvalidFile;
    }
    const std::size_t macros = model::ParseFileHeader(std::span(*image).first<model::kFileHeaderSize>()).macroCount;
    printDone(json, out, "Backed up the keyboard to", file, macros);
    return kExitOk;
}

int RunRestore(CtlContext& context, const std::filesystem::path& file, bool json, std::ostream& out)
{
    // The whole file is read and checked before the keyboard is touched; a file that does not load changes
    // nothing.
    transfer::ProfileImport import = transfer::ReadProfileImport(file, context.Prompts());
    if (import.fault != transfer::ProfileFault::None) {
        context.Err() << "keyvanectl: " << file.string() << ": " << transfer::DescribeProfileFault(import.fault)
                      << '\n';
        return kExitInvalidFile;
    }
    ModelSession session(context);
    if (!session.Connect(context)) {
        return kExitDeviceFailure;
    }
    const transfer::RestoreActions actions{
        [&] { return transfer::TakeSnapshotAndSend(session.images, true); },
        {},
    };
    const transfer::RestoreOutcome outcome =
        transfer::RestoreProfile(session.config, std::move(import.content), context.Paths().ProfileFile(), actions);
    if (!outcome) {
        context.Err() << "keyvanectl: " << file.string() << ": " << transfer::DescribeProfileFault(outcome.fault)
                      << '\n';
        return kExitInvalidFile;
    }
    if (!context.Check(outcome.sendResult, "sending the profiles to the keyboard")) {
        return kExitDeviceFailure;
    }
    printDone(json, out, "Restored the keyboard from", file, session.config.MacroCount());
    return kExitOk;
}

} // namespace keyvane::ctl
