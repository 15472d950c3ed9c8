// Reads arbitrary text as a readable profile file: no input may crash or recurse without bound, a refused text
// always says why, and whatever is accepted must write back into a document that reads back to the same
// configuration, written the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "transfer/JsonLayout.h"
#include "transfer/ProfileJson.h"
#include "transfer/ProfileJsonCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace keyvane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const transfer::ProfileDocumentCheck check = transfer::ParseProfileDocument(text);
    if (!check.document) {
        if (check.problems.empty())
            std::abort();
        return 0;
    }
    if (!check.problems.empty())
        std::abort();
    const auto& document = *check.document;
    const std::string written =
        transfer::LayOutJson(transfer::ProfileDocumentToJson(document.content, document.lighting));
    const transfer::ProfileDocumentCheck again = transfer::ParseProfileDocument(written);
    if (!again.document)
        std::abort();
    const std::string rewritten =
        transfer::LayOutJson(transfer::ProfileDocumentToJson(again.document->content, again.document->lighting));
    if (rewritten != written || again.document->lighting != document.lighting)
        std::abort();
    return 0;
}
