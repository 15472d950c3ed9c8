// Reads arbitrary bytes as a user colour file (.userd): every user mode, the mode names and the current mode.
// No input may crash, read outside its data, or give a base-colour mark to a key that has no line of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lighting/LightButtons.h"
#include "lighting/UserLighting.h"
#include "storage/IniDocument.h"
#include "storage/IniFile.h"
#include "storage/TextEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace keyvane;
    if (size == 0) {
        return 0;
    }
    // The first byte picks the user mode to read (the ten of a file, and one on each side of them); one mode per
    // input keeps the rate up.
    const int index = data[0] % (lighting::UserLighting::kUserModeCount + 2) - 1;
    const storage::IniDocument document(std::vector<uint8_t>(data + 1, data + size));
    {
        const lighting::UserModeFile mode = lighting::ReadUserMode(&document, index);
        for (int i = 0; i < lighting::kLightButtonCount; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (lighting::IsGKeyIndex(i) && (mode.marks[at] || mode.colours[at] != 0)) {
                std::abort();
            }
            if (mode.colours[at] > 0xFFFFFF) {
                std::abort();
            }
        }
        if (mode.baseColour > 0xFFFFFF || mode.freeColour > 0xFFFFFF) {
            std::abort();
        }
        const std::string name = storage::IniFile::GetStringIn(&document, "MODENAME", std::to_string(index), "0");
        if (storage::Utf16Length(name) > 259) {
            std::abort();
        }
    }
    storage::IniFile::GetIntIn(&document, "PRESENTMODE", "mode", 0);
    return 0;
}
