// EXIF date texts of the file list's "date taken" order: any text must parse or fail without a
// crash, and a parsed date holds only fields in range. Input: UTF-16 units.
#include "FuzzCommon.h"
#include "qxFileListView3.h"
#include <cstring>

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UnicodeString text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    TSystemTime t;
    if (!ParseExifDate(text, t))
        return 0;
    if (t.Year < 1 || t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Day > 31 || t.Hour > 23 ||
        t.Minute > 59 || t.Second > 59)
        fuzz::FuzzFail("a field out of range");
    return 0;
}
