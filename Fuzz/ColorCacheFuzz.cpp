// Fuzz target: the "ColorCache" section of a settings document. Any bytes bind: the cache holds
// 0..16 colours, stays usable, and the keys it writes agree with what it holds.
#include "FuzzCommon.h"
#include "qxFrameColorHelper.h"
#include "qxIni.h"

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto doc = New<TIniFile>();
    TRef<TMemoryStream> stream = fuzz::FuzzStream(data, size);
    if (!doc->LoadFromStream(stream.Get()))
        return 0;
    TIniSection* section = doc->ForceSection(u"ColorCache");
    auto cache = New<TColorCache>();
    cache->Bind(section);
    if (cache->GetCount() < 0 || cache->GetCount() > TColorCache::kMaxColors)
        fuzz::FuzzFail("a count outside 0..16 after binding");
    for (TColor32 c : {0xFFFFFFFFu, 0u, cache->GetColor(cache->GetCount() - 1), 0x80123456u})
        cache->Add(c);
    if (cache->GetCount() > TColorCache::kMaxColors || cache->GetColor(0) != 0x80123456u)
        fuzz::FuzzFail("adding broke the list");
    if (TIniItem::GetInteger(TIniList::FindKey(section, u"Count"), -1) != cache->GetCount())
        fuzz::FuzzFail("the stored count differs from the list");
    for (int32_t i = 0; i < cache->GetCount(); ++i)
        if (TColor32(TIniItem::GetInt64(section->FindKeyNumbered(u"Color", i), -1)) !=
            cache->GetColor(i))
            fuzz::FuzzFail("a stored colour differs from the list");
    cache->Bind(nullptr);
    return 0;
}
