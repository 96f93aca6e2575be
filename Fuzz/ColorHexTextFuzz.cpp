// Fuzz target: the colour dialog's hex edit. Any typed text reads as a colour and rewrites to
// six hexadecimal digits (or stays as typed when it already was that), and the rewrite is
// stable.
#include "FuzzCommon.h"
#include "qxFrameColorControls.h"
#include "qxUTF8.h"

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    UnicodeString typed;
    if (!TryUTF8ToUnicode({data, size}, 0, int32_t(size), typed))
        return 0;
    const UnicodeString shown = NormalizeColorHexText(typed);
    if (shown.size() != 6 && shown != typed)
        fuzz::FuzzFail("a rewrite that is not six digits");
    if (NormalizeColorHexText(shown) != shown)
        fuzz::FuzzFail("the rewrite is not stable");
    if (ColorHexText(ColorFromHexText(shown)) != ColorHexText(ColorFromHexText(typed)))
        fuzz::FuzzFail("the rewrite stands for another colour");
    return 0;
}
