// Fuzz target: the PNG decoder and the PNG loader on any bytes. Nothing may crash or read out
// of bounds; errors are the system's own exceptions; a refusal leaves the stream where it was.
// A PNG that loads is converted (level 0) and its profile scan runs too.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "SysObj.h"
#include "SysPng.h"
#include "SysPngLoader.h"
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
    {
        auto s = kov::fuzz::FuzzStream(data, size);
        ReadPngIccData(*s);
    }
    auto s = kov::fuzz::FuzzStream(data, size);
    try {
        TRef<TBitmapStore> store = LoadPngStore(s.Get(), u"fuzz.png", false, {});
        if (!store) {
            fuzz::FuzzCheckUnmoved(*s, "refused, but the stream moved");
            return 0;
        }
        TBitmap* level0 = store->GetMipBitmap(0, nullptr, nullptr);
        if (level0->Width() != store->Params.Width || level0->Height() != store->Params.Height)
            fuzz::FuzzFail("level 0 is not of the header's size");
    } catch (const TCommonException&) {
    }
    return 0;
}
