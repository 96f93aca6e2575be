// Fuzz target: the stored values of the time row of option pages. Any text reads without
// fault, a value read lies within the field's limit, and its decimal text reads back the same.
#include "FuzzCommon.h"
#include "qxKovFrameOptionsProps.h"
#include "qyTypes.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kov::UnicodeString text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text += char16_t(data[i] | data[i + 1] << 8);
    int64_t v = 0;
    if (!kov::ParseTimeEditValue(text, v))
        return 0;
    if (v > kov::TimeEditValueLimit || v < -kov::TimeEditValueLimit)
        kov::fuzz::FuzzFail("a stored time beyond the field's limit");
    int64_t back = 0;
    if (!kov::ParseTimeEditValue(kov::Int64ToStr(v), back) || back != v)
        kov::fuzz::FuzzFail("a stored time does not read back");
    return 0;
}
