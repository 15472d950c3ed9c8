/*
 * Backs up and restores profile files through a ModelSession. Backup reads the keyboard into a
 * file image and writes it with WriteFileAtomically. Restore reads and checks the whole file first
 * and only then connects and sends it. Both report through PrintFileDone and return keyvanectl
 * exit codes.
 */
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
#include "transfer/ProfileFile.h"

#include <mutex>
#include <ostream>

namespace keyvane::ctl {

int RunBackup(CtlContext& context, const std::filesystem::path& file, bool json, std::ostream& out)
{
    ModelSession session(context);
    std::vector<std::uint8_t> image;
    // Any non-OK status from reading the keyboard is returned unchanged, and nothing is written.
    if (const int status = ReadKeyboardForFile(context, session, file, image); status != kExitOk)
        return status;
    std::error_code error;
    // A failed write is reported with the error's message and exits with kExitInvalidFile.
    if (!storage::WriteFileAtomically(file, image, error)) {
        context.Err() << "keyvanectl: writing " << file.string() << " failed: " << error.message() << '\n';
        return kExitInvalidFile;
    }
    // The macro count is read back from the header of the image just built; first<kFileHeaderSize>
    // needs the image to be at least that long.
    const std::size_t macros = model::ParseFileHeader(std::span(image).first<model::kFileHeaderSize>()).macroCount;
    PrintFileDone(json, out, "Backed up the keyboard to", file, macros);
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
    // Connecting only after the file has passed its checks keeps a bad file from touching the
    // keyboard. The device-failure code may still become no-access in withContext.
    if (!session.Connect(context)) {
        return kExitDeviceFailure;
    }
    if (const int status = RestoreIntoKeyboard(context, session, std::move(import.content), file); status != kExitOk)
        return status;
    // The count comes from the session's configuration as it stands after the restore.
    PrintFileDone(json, out, "Restored the keyboard from", file, session.config.MacroCount());
    return kExitOk;
}

} // namespace keyvane::ctl
