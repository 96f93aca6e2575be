// Fuzz target: the packed-graphics loader on any bytes. It may refuse (null, the stream where
// it was) or refuse a header beyond the bitmap limits (EBitmapTooLarge); a store it makes
// always gives a level 0 of the header's size (a damaged payload gives the green picture) and
// the levels below it. The header-only reader takes the same bytes.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "SysGfxLoader.h"
#include "SysObj.h"
#include "qxBitmap.h"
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
    for (const char16_t* name : {u"f.qxgfx", u"f.png"}) {
        auto s = kov::fuzz::FuzzStream(data, size);
        try {
            TRef<TBitmapStore> store = LoadGfxStore(s.Get(), name, false, TLoadCallback());
            if (!store) {
                fuzz::FuzzCheckUnmoved(*s, "refused, but the stream moved");
                continue;
            }
            // Keep the green pictures of huge headers out of the way of the search.
            if (int64_t(store->Params.Width) * store->Params.Height > (int64_t(1) << 22))
                continue;
            TBitmap* l0 = store->GetMipBitmap(0, nullptr, nullptr);
            if (l0->Width() != store->Params.Width || l0->Height() != store->Params.Height)
                fuzz::FuzzFail("level 0 is not of the header's size");
            store->GetMipBitmap(2, nullptr, nullptr);
        } catch (const EBitmapTooLarge&) {
            fuzz::FuzzCheckUnmoved(*s, "refused as too large, but the stream moved");
        }
    }
    auto s = kov::fuzz::FuzzStream(data, size);
    auto image = New<TGfxImage>();
    try {
        image->LoadFromStream(*s, u"h.qxgfx", true);
    } catch (const EBitmapTooLarge&) {
    }
    return 0;
}
