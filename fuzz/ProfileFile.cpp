// Parses and loads arbitrary bytes as a profile file, in memory: no input may crash, read outside its data or
// allocate much more than its own size, and whatever loads completely must write back into an image that loads
// completely again and writes back the same bytes. (The file step, reading with a size bound, is the atomic-file
// code's business and stays out of the loop.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <span>

#include "model/WorkingConfig.h"
#include "transfer/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace keyvane;
    const std::span<const uint8_t> bytes(data, size);
    const bool headerValid = transfer::ProfileHeaderIsValid(bytes);
    const transfer::ProfileParse parse = transfer::ParseProfileImage(bytes);
    std::uint64_t textBytes = 0;
    for (const auto& [record, text] : parse.content.texts) {
        if (record >= model::kRecordCount || text.size() > transfer::kMaxProfileTextUnits) {
            std::abort();
        }
        textBytes += 2 * (text.size() + 1);
    }
    // Texts never take more room than the file gave them.
    if (textBytes > size || parse.content.macros.size() > model::kMaxMacros) {
        std::abort();
    }
    // A file that loads completely under a valid header is exactly as long as that header says.
    if (headerValid && parse.fault == transfer::ProfileFault::None &&
        model::ParseFileHeader(bytes.first<model::kFileHeaderSize>()).totalSize != size) {
        std::abort();
    }

    static model::WorkingConfig config;
    std::lock_guard lock(config.ModelLock());
    config.ReleaseTexts();
    config.ReleaseMacros();
    config.ReleaseBlock();
    if (!transfer::LoadProfileImage(config, bytes)) {
        // Whatever was installed must still write out.
        transfer::BuildProfileImage(config);
        return 0;
    }
    const auto image = transfer::BuildProfileImage(config);
    if (!image) {
        std::abort();
    }
    config.ReleaseTexts();
    config.ReleaseMacros();
    config.ReleaseBlock();
    if (!transfer::LoadProfileImage(config, *image)) {
        std::abort();
    }
    const auto again = transfer::BuildProfileImage(config);
    if (!again || *again != *image) {
        std::abort();
    }
    return 0;
}
