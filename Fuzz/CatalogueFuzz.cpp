// Fuzz target: two transition catalogues over fuzzed INI text. The bytes before the first NUL
// are one document, the rest the other. Lists entries, variants, check states and times, makes
// the renderer's effect sections, keeps check state across a copy, synchronises the two both
// ways and assigns entries to slides. Nothing may recurse without bound, hang or overflow.
#include "FuzzCommon.h"
#include "SysObj.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Bounds of one run: enough to reach every path, small enough to keep runs fast.
constexpr int32_t kMaxEntries = 64;
constexpr int32_t kMaxVariants = 32;
constexpr int32_t kMaxSlides = 64;

kov::TRef<kov::TIniFile> LoadDoc(const uint8_t* data, size_t size)
{
    auto doc = kov::New<kov::TIniFile>();
    doc->LoadFromStream(kov::fuzz::FuzzStream(data, size).Get());
    return doc;
}

void Walk(kov::TKOVEffectManager* cat)
{
    using namespace kov;
    const int32_t count = std::min(cat->GetCount(), kMaxEntries);
    for (int32_t i = 0; i < count; ++i) {
        TEffectProp* p = cat->GetEffect(i);
        if (!p)
            kov::fuzz::FuzzFail("a listed entry is missing");
        (void)p->GetName();
        (void)p->GetKind();
        (void)p->GetTime();
        (void)p->GetStdIndex();
        (void)p->GetValue(u"caption");
        const int32_t state = p->GetCheckState();
        if (state < 0 || state > 2)
            kov::fuzz::FuzzFail("check state out of range");
        const int32_t variants = p->GetVariantCount();
        if (variants < 0 || variants > kMaxEffectVariants)
            kov::fuzz::FuzzFail("variant count out of range");
        for (int32_t v = 0; v < std::min(variants, kMaxVariants); ++v) {
            (void)p->IsVariantChecked(v);
            (void)p->GetVariantSlide(v);
            if (v < 2)
                (void)p->CreateEffectIni(v);
        }
        TRef<TIniSection> scratch = TRef<TIniSection>::Adopt(new TIniSection());
        p->SaveCheckState(scratch.Get());
        p->LoadCheckState(scratch.Get());
    }
    const int32_t slides = std::min(cat->GetSlideCount(0), kMaxSlides);
    for (int32_t s = 0; s < slides; ++s) {
        if (TEffectProp* p = cat->GetSlideEffect(0, s)) {
            (void)p->GetKind();
            (void)p->GetValue(u"caption");
            (void)p->GetVariantCount();
            (void)p->GetEffectObject(0, false);
        }
        (void)cat->GetSlideEffectTime(0, s);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t firstSize = split ? size_t(split - data) : size;
    TRef<TIniFile> docA = LoadDoc(data, firstSize);
    TRef<TIniFile> docB =
        split ? LoadDoc(split + 1, size - firstSize - 1) : New<TIniFile>();
    TRef<TKOVEffectManager> a = New<TKOVEffectManager>(new TIniEffectManagerData(docA.Get()));
    TRef<TKOVEffectManager> b = New<TKOVEffectManager>(new TIniEffectManagerData(docB.Get()));
    Walk(a.Get());
    Walk(b.Get());
    const int32_t result = TKOVEffectManager::SynchronizeEffects(a.Get(), b.Get()) |
                           TKOVEffectManager::SynchronizeEffects(b.Get(), a.Get());
    if (result < 0 || result > 3)
        fuzz::FuzzFail("synchronisation result out of range");
    const int32_t entries = std::min(b->GetCount(), 4);
    for (int32_t i = 0; i < entries; ++i)
        a->SetSlideEffect(0, i, b->GetEffect(i), true);
    a->ClearCache();
    Walk(a.Get());
    return 0;
}
