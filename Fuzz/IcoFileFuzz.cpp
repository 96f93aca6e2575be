// Fuzz target: icon and cursor files on any bytes. Reading the directory, every image (PNG or
// DIB), the best fit with mip levels and the hot-spot reader may refuse or raise the system's
// own exceptions, never crash, read out of bounds or trip an assertion. The group directory a
// published player would get from the same bytes is built too: it is refused or names exactly
// the file's images, each lying inside the bytes.
#include "ImagingStartup.h"
#include "ResFuzzSupport.h"
#include "qxBitmap.h"
#include "qxExeIcon.h"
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
    try {
        const TIconGroup g = BuildIconGroup(std::span<const uint8_t>(data, size));
        if (g.GroupData.size() != 6 + 14 * g.Images.size())
            FuzzFail("a group directory of the wrong size");
        for (const auto& image : g.Images)
            if (image.data() < data || image.data() + image.size() > data + size)
                FuzzFail("an icon image outside the file");
    } catch (const EIconFileError&) {
    }
    return 0;
}
