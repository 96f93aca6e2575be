// Typed effect times of the text animation dialog: the bytes, taken as UTF-16 units, are read
// as a time. A time that reads stays within the cap and, formatted as the grips show it, reads
// back to the same milliseconds.
#include "FuzzCommon.h"
#include "qxTextTransformOptionsFrame.h"
#include <cstdlib>

using namespace kov;
namespace tf = kov::qxTextTransformOptionsFrame;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 512)
        return 0;
    UnicodeString text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text += char16_t(data[i] | data[i + 1] << 8);
    int64_t ms = -1;
    const bool isTime = tf::TryParseTimeText(text, ms);
    if (ms < 0 || ms > tf::kMaxTypedTimeMs || (!isTime && ms != 0))
        abort();
    if (tf::ParseTimeText(text) != ms)
        abort();
    int64_t back = -1;
    if (!tf::TryParseTimeText(tf::FormatEffectTime(ms, true), back) || back != ms)
        abort();
    (void)tf::FormatTimeLabel(ms);
    return 0;
}
