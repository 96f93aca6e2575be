// Fuzz target: icon and cursor files on any bytes. Reading the directory, every image (PNG or
// DIB), the best fit with mip levels and the hot-spot reader may refuse or raise the system's
// own exceptions, never crash, read out of bounds or trip an assertion.
#include "ImagingStartup.h"
#include "ResFuzzSupport.h"
#include "qxBitmap.h"
#include "qxIcoFile.h"
#include "qxImage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    using namespace kov::fuzz;
    auto ico = New<TIcoFile>(FuzzStream(data, size).Detach(), true, u"f.ico");
    // Every image of a handful of entries, touched through the store.
    for (int32_t i = 0; i < ico->Count() && i < 8; ++i)
        ResFuzzGuard("GetImage", [&] {
            if (TRef<TImage> image = ico->GetImage(i))
                image->GetDirectBitmap();
        });
    ResFuzzGuard("GetBestImage", [&] { ico->GetBestImage(16, 16, true); });
    ResFuzzGuard("LoadIconFileImage", [&] {
        TPoint hot;
        LoadIconFileImage(FuzzStream(data, size), 0, hot);
    });
    return 0;
}
