// Typed time texts: the bytes, taken as UTF-16 units, are read as a time. A text that reads
// must format to a text that reads back to the same value; a refusal names a position inside
// the text and leaves the record alone.
#include "FuzzCommon.h"
#include "qxKovTimeText.h"
#include <cstdlib>

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 512)
        return 0;
    const int32_t flags = data[0] & 15;
    const bool trim = (data[0] & 16) != 0;
    UnicodeString text;
    for (size_t i = 1; i + 1 < size; i += 2)
        text += char16_t(data[i] | data[i + 1] << 8);
    const TTimeRecord untouched{1, 2, 3, 4};
    TTimeRecord rec = untouched;
    bool negative = false;
    const int32_t error = ParseTimeText(text, rec, negative);
    if (error != 0) {
        if (error < 1 || error > int32_t(text.size()) || !(rec == untouched))
            abort();
        return 0;
    }
    if (rec.Minutes > 59 || rec.Seconds > 59 || rec.Milliseconds > 999)
        abort();
    const UnicodeString shown = FormatTimeText(rec, negative, flags, trim);
    TTimeRecord back;
    bool backNegative = false;
    if (ParseTimeText(shown, back, backNegative) != 0 || !(back == rec) ||
        backNegative != negative)
        abort();
    if (!(MsToTimeRecord(TimeRecordToMs(rec)) == rec))
        abort();
    return 0;
}
