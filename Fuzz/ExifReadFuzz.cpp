// Fuzz target: the EXIF reader on any bytes. It never raises, never crashes and never reads
// out of bounds; whatever it finds is only kept.
#include "JpegExif.h"
#include "Startup.h"
#include "SysObj.h"
#include "qxStream.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::StartModules(kov::BaseModuleSteps());
    kov::NoLeakReport = true;
    kov::SetLiveObjectList(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto s = New<TMemoryStream>();
    if (size)
        s->Write(std::span(data, size), int32_t(size));
    s->SetPosition(0);
    TExif exif;
    exif.LoadFromStream(*s);
    UnicodeString iso;
    exif.ISOText(iso);
    return 0;
}
