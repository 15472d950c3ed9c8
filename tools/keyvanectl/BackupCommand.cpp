#include "keyvanectl/BackupCommand.h"

#include "device/CommandProtocol.h"
#include "device/KeyboardDefaults.h"
#include "i18n/TextKeys.h"
#include "keyvanectl/Cli.h"
#include "keyvanectl/CtlContext.h"
#include "keyvanectl/ModelSession.h"
#include "model/ConfigBlock.h"
#include "model/WorkingConfig.h"
#include "storage/AtomicFile.h"
#include "storage/UserDataFolder.h"
#include "transfer/ImageSender.h"
#include "transfer/KeyboardReadBack.h"
#include "transfer/ProfileFile.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <ostream>

namespace keyvane::ctl {

namespace {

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
    if (!TargetIsReplaceable(context, file)) {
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
    if (const int status = RestoreIntoKeyboard(context, session, std::move(import.content), file); status != kExitOk)
        return status;
    printDone(json, out, "Restored the keyboard from", file, session.config.MacroCount());
    return kExitOk;
}

} // namespace keyvane::ctl
