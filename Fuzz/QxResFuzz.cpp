// Fuzz target: resource containers on any bytes. Opening, listing every kind, loading every
// listed resource and reading the icon groups with their images may refuse or raise the
// system's own exceptions, never crash, read out of bounds or trip an assertion.
#include "ImagingStartup.h"
#include "ResFuzzSupport.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxResIconGroup.h"
#include "qxResUtils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    using namespace kov::fuzz;
    auto source = New<TQxResSource>();
    if (!source->Open(FuzzStream(data, size).Detach(), true))
        return 0;
    const TResType kinds[] = {{kResIconGroup, {}}, {kResIcon, {}}, {7, u"DATA"}};
    for (const TResType& kind : kinds) {
        TRef<TResList> list = source->ListResources(kind, 100);
        if (!list)
            continue;
        for (int32_t i = 0; i < list->Count() && i < 16; ++i) {
            const UnicodeString& name = list->Names[size_t(i)];
            if (name.empty())
                continue;  // the index may hold a key "_": an empty name is the caller's fault
            std::vector<uint8_t> bytes;
            source->LoadResourceData(bytes, kind, name);
            if (kind.Kind != kResIconGroup)
                continue;
            auto group = New<TResIconGroup>(source.Get(), false);
            if (!group->Load(name))
                continue;
            for (int32_t j = 0; j < group->Count() && j < 8; ++j)
                ResFuzzGuard("LoadImage", [&] {
                    if (TRef<TImage> image = group->LoadImage(j))
                        image->GetDirectBitmap();
                });
            ResFuzzGuard("LoadBest", [&] { group->LoadBest(32, 32); });
        }
    }
    return 0;
}
