// Fuzz target: the still-image path on any bytes. The first byte picks the name the rest is
// opened under (".heic", ".avif", ".webp", ".tif", ".gif|framesatlas"), so HEIF files go to
// libheif, the others to FFmpeg and the GIF atlas. A loader may refuse (null, the stream where
// it was) or say the picture is too large (EBitmapTooLarge); a store whose level 0 cannot be
// made says so (EImageError); a level 0 it makes has the store's size. The HEIF container
// readers take the same bytes.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "MediaStartup.h"
#include "SysObj.h"
#include "qxBitmap.h"
#include "qxHeifUtils.h"
#include "qxImage.h"
#include "qxStream.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::MediaModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 1)
        return 0;
    static const char16_t* const kNames[] = {u"f.heic", u"f.avif", u"f.webp", u"f.tif",
                                             u"f.gif|framesatlas"};
    const char16_t* name = kNames[data[0] % 5];
    auto s = kov::fuzz::FuzzStream(data + 1, size - 1);
    if (GetHeifStreamRotation(*s) % 90 != 0 || s->GetPosition() != 0)
        fuzz::FuzzFail("rotation reader: no quarter turn, or the stream moved");
    GetHeifStreamCoding(*s);
    fuzz::FuzzCheckUnmoved(*s, "coding reader: the stream moved");
    // The crop stays inside the picture and is never empty.
    const THeifTransform t = GetHeifStreamTransform(*s, 4000, 3000);
    fuzz::FuzzCheckUnmoved(*s, "transform reader: the stream moved");
    if (t.Left < 0 || t.Top < 0 || t.Width < 1 || t.Height < 1 || t.Left + t.Width > 4000 ||
        t.Top + t.Height > 3000 || t.Rotation % 90 != 0)
        fuzz::FuzzFail("transform reader: a crop outside the picture, or no quarter turn");
    try {
        TRef<TBitmapStore> store = LoadBitmapStore(s.Get(), name, false, TLoadCallback());
        if (!store) {
            fuzz::FuzzCheckUnmoved(*s, "refused, but the stream moved");
            return 0;
        }
        // Huge announced pictures cost the search time without finding anything new.
        if (int64_t(store->Params.Width) * store->Params.Height > (int64_t(1) << 22))
            return 0;
        TBitmap* l0 = store->GetMipBitmap(0, nullptr, nullptr);
        if (l0->Width() != store->Params.Width || l0->Height() != store->Params.Height)
            fuzz::FuzzFail("level 0 is not of the store's size");
    } catch (const EBitmapTooLarge&) {
    } catch (const EImageError&) {
    }
    return 0;
}
