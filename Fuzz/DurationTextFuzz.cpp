// Fuzz target: the duration texts of the property list. Any text parses without fault, and
// the text written for its value parses back to the same value.
#include "FuzzCommon.h"
#include "qxKovRichTextStore.h"
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov::RichTextStore;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int64_t ms = ParseDurationText(text);
    if (ParseDurationText(FormatDurationText(ms)) != ms)
        kov::fuzz::FuzzFail("a written duration does not read back");
    return 0;
}
