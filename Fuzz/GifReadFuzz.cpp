// Fuzz target: the GIF reader on any bytes: the first frame, then up to 64 more frames read
// or skipped in turn. Nothing may crash or read out of bounds; errors are the system's own
// exceptions (a wrong signature, sizes beyond the bitmap limits).
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "SysObj.h"
#include "qxBitmap.h"
#include "qxFPReadGIF.h"
#include "qxStream.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto s = fuzz::FuzzStream(data, size);
    auto reader = New<TFPReaderGif>();
    try {
        if (!reader->CheckFormat(*s))
            return 0;
        TRef<TBitmap> frame;
        reader->ReadImage(*s, frame);
        for (int i = 0; i < 64; ++i) {
            const bool more = i % 3 == 2 ? reader->SkipFrame(*s) : reader->ReadNextFrame(*s, frame);
            if (!more)
                break;
        }
    } catch (const TCommonException&) {
    }
    return 0;
}
