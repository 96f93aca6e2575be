// Fuzz target: the JPEG loader on any bytes, decoding the smallest direct level (1/8) of what
// it accepts. Library errors must come out as EJpegError (never an assertion or a crash); a
// refusal leaves the stream where it was.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "SysJpegLoader.h"
#include "SysObj.h"
#include "qxImage.h"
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
    try {
        TRef<TBitmapStore> store = LoadJpegStore(s.Get(), u"fuzz.jpg", false, {});
        if (!store) {
            fuzz::FuzzCheckUnmoved(*s, "refused, but the stream moved");
            return 0;
        }
        // Large pictures only at 1/8: the fuzzer looks for crashes, not for slow decodes.
        if (int64_t(store->Params.Width) * store->Params.Height <= (int64_t(1) << 24))
            store->GetMipBitmap(3, nullptr, nullptr);
    } catch (const TCommonException&) {
    }
    return 0;
}
