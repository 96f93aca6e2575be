// Fuzz target: the EXIF reader on any bytes. It never raises, never crashes and never reads
// out of bounds; whatever it finds is only kept.
#include "FuzzCommon.h"
#include "JpegExif.h"
#include "SysObj.h"
#include "qxStream.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto s = fuzz::FuzzStream(data, size);
    TExif exif;
    exif.LoadFromStream(*s);
    UnicodeString iso;
    exif.ISOText(iso);
    return 0;
}
