// Checks and loads arbitrary bytes as a profile file: no input may crash or read outside its data, and whatever
// loads completely must write back into a file that loads completely again and writes back the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <unistd.h>

#include "i18n/Prompts.h"
#include "model/WorkingConfig.h"
#include "storage/AtomicFile.h"
#include "transfer/ProfileFile.h"

namespace {

const std::filesystem::path& fuzzFile()
{
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-fuzz-profile-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return std::filesystem::path(pattern) / "input.kvp";
    }();
    return path;
}

class SilentPrompts : public keyvane::i18n::Prompts {
public:
    void Show(std::string_view, const std::vector<std::string>&) override {}
    bool Ask(std::string_view, const std::vector<std::string>&) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace keyvane;
    const std::span<const uint8_t> bytes(data, size);
    if (!storage::WriteFileAtomically(fuzzFile(), bytes)) {
        std::abort();
    }
    SilentPrompts prompts;
    transfer::CheckProfileFile(fuzzFile(), prompts);

    static model::WorkingConfig config;
    std::lock_guard lock(config.ModelLock());
    config.ReleaseTexts();
    config.ReleaseMacros();
    config.ReleaseBlock();
    if (!transfer::LoadProfileFile(config, fuzzFile())) {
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
