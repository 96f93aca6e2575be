// Fuzz target: the JPEG segment walker (every marker wanted, the end of image searched), the
// Photoshop resource blocks of every segment and the ICC segment scan, on any bytes. Only a
// bad start may raise (EInvalidJPEGHeader); nothing may crash or read out of bounds.
#include "FuzzCommon.h"
#include "SysJpegLoader.h"
#include "SysObj.h"
#include "VumExifJpegUtils.h"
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
    ReadJpegIccData(*s);
    s->SetPosition(0);
    TJPEGMarkers all;
    all.set();
    TRef<TJPEGHeaderParser> parser;
    try {
        parser = CreateJPEGHeaderParser(s, all, false);
    } catch (const EInvalidJPEGHeader&) {
        return 0;
    }
    for (int n = 0; n < 100000 && parser->MoveNext(); ++n) {
        TRef<TFoundJPEGSegment> seg = parser->GetCurrent();
        seg->TotalSize();
        TRef<TAdobeApp13Enumerator> blocks = seg->GetAdobeApp13Enumerator();
        while (blocks->MoveNext())
            blocks->GetCurrent()->HasIPTCData();
    }
    return 0;
}
