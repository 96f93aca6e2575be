// Fuzz target: any bytes (UTF-8) as a duration typed into a slide's time field. A text the
// typing rule admits reads within 0..2^31 - 1 ms, and every duration's own text reads back.
#include "FuzzCommon.h"
#include "qxByteString.h"
#include "qxKovTimeText.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    using namespace kov::qxKovSlideControls;
    TByteString bytes;
    bytes.SetBuffer(data, int32_t(size));
    const UnicodeString text = bytes.ToUnicode();
    for (const char16_t point : {u'.', u','}) {
        const int64_t ms = ParseDuration(text, point);
        if (ms < -1 || ms > kMaxDurationMs)
            fuzz::FuzzFail("duration out of range");
        if (IsValidDurationText(text, point) && ms < 0)
            fuzz::FuzzFail("an admitted text refused");
        if (ms >= 0) {
            const UnicodeString shown = FormatDuration(ms, point);
            if (ParseDuration(shown, point) != ms)
                fuzz::FuzzFail("the text of a duration reads back otherwise");
            if (!IsValidDurationText(shown, point))
                fuzz::FuzzFail("the text of a duration cannot be typed");
        }
    }
    return 0;
}
