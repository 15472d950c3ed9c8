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
#include "storage/UserDataFolder.h"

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

} // namespace

int RunBackup(CtlContext& context, const std::filesystem::path& file, bool json, std::ostream& out)
{
    ModelSession session(context);
    if (!session.Connect(context)) {
        return kExitDeviceFailure;
    }
    if (!context.Check(transfer::ReadKeyboardToFile(session.images, file) == 1 ? device::kResultSuccess
                                                                             : device::kResultNoDevice,
                       "reading the keyboard into " + file.string())) {
        return kExitDeviceFailure;
    }
    // Read the file back for the summary: what was written is what a restore will see.
    model::WorkingConfig written;
    transfer::LoadProfileFile(written, file);
    printDone(json, out, "Backed up the keyboard to", file, written.MacroCount());
    return kExitOk;
}

int RunRestore(CtlContext& context, const std::filesystem::path& file, bool json, std::ostream& out)
{
    // An invalid file changes nothing and never reaches the keyboard.
    if (transfer::CheckProfileFile(file, context.Prompts()) != 1) {
        context.Prompts().Show(i18n::keys::kMainPromptInport);
        return kExitInvalidFile;
    }
    ModelSession session(context);
    if (!session.Connect(context)) {
        return kExitDeviceFailure;
    }
    int sent = device::kResultNoDevice;
    const transfer::RestoreActions actions{
        [&] { return sent = transfer::TakeSnapshotAndSend(session.images, true); },
        {},
    };
    if (!transfer::RestoreFromFile(session.config, file, context.Paths().ProfileFile(), context.Prompts(), actions)) {
        return kExitInvalidFile;
    }
    if (!context.Check(sent, "sending the profiles to the keyboard")) {
        return kExitDeviceFailure;
    }
    printDone(json, out, "Restored the keyboard from", file, session.config.MacroCount());
    return kExitOk;
}

} // namespace keyvane::ctl
