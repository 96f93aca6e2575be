// A theme's style entries ("GUID,Min|2,Max|4") of any UTF-8 text (other bytes are skipped): the
// picture range read from them is at least 1 and never inverted, however the fields are ordered,
// repeated, signed, fractional or beyond 32 bits, and no more fields are counted than the entry
// has.
#include "FuzzCommon.h"
#include "StylePageQueue.h"
#include <algorithm>

using namespace kov;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    UnicodeString entry;
    if (!fuzz::FuzzText({reinterpret_cast<const char*>(data), size}, entry))
        return 0;
    int32_t min = -7, max = -7;
    const int32_t read = ReadThemeStyleRange(entry, min, max);
    if (min < 1 || max < min)
        fuzz::FuzzFail("a style range below 1 or inverted");
    const auto fields = std::count(entry.begin(), entry.end(), u',');
    if (read < 0 || read > fields)
        fuzz::FuzzFail("more fields counted than the entry has");
    return 0;
}
