// Fuzz target: the slide producer and slide cache over a show source made from fuzzed INI
// text. Sets a view from the input, then walks FindSlidesAt, Update and Prefetch over many
// times (boundaries, far seeks, times that are no number), brings the built containers to
// their times and checks what the search answers against the windows. Nothing may assert,
// hang, leave a cache of more than three slides or hand out a window that is not finite.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "ObjectsStartup.h"
#include "TextStartup.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovSlide.h"
#include "qxKovSlideUtils3.h"
#include "qxKovSource2.h"
#include "qxKovTimings2.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace kov;

class TNoFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

// Time moves only when the walk says; pauses cost nothing.
class TFuzzCacheClock : public TSlideCacheClock {
public:
    int64_t NowMs() override { return Now; }
    void Sleep(uint32_t ms) override { Now += ms; }
    int64_t Now = 0;
};

bool FiniteWindow(const TSlideTiming& w)
{
    return std::isfinite(w.SlideStart) && std::isfinite(w.OutStart) &&
           std::isfinite(w.InDuration) && std::isfinite(w.OutDuration) && w.InDuration >= 0 &&
           w.OutDuration >= 0;
}

void CheckCache(const TSlideCache& cache)
{
    if (cache.Count < 0 || cache.Count > kSlideCacheCapacity)
        fuzz::FuzzFail("a cache of more than three slides");
    for (int32_t i = 0; i < cache.Count; ++i) {
        const TDrawContainer* c = cache.Items[i].Get();
        if (!c || !FiniteWindow(c->Window) || !std::isfinite(c->LoopOffset))
            fuzz::FuzzFail("a container without a finite window");
        if (i > 0 && cache.Items[i - 1]->Index >= c->Index)
            fuzz::FuzzFail("containers out of order");
    }
}

void CheckFind(TSlideProducer* p, double t)
{
    const auto [first, last] = p->FindSlidesAt(t);
    if (first < -1 || last < first || int64_t(last) > int64_t(first) + 1 || last > p->MaxIndex())
        fuzz::FuzzFail("visible slides out of order");
    if (p->MaxIndex() < 0 && (first != -1 || last != -1))
        fuzz::FuzzFail("a show without slides has visible slides");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), ObjectsModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto doc = New<TIniFile>();
    doc->LoadFromStream(fuzz::FuzzStream(data, size).Get());
    auto files = New<TNoFiles>();
    TRef<qxKovSource2::TKovSource> src;
    try {
        src = New<qxKovSource2::TKovSource>(files.Get(), doc.Get());
    } catch (const EKovSourceError&) {
        return 0;  // end times that go backwards
    }
    src->Deterministic = true;
    const uint8_t b0 = size > 0 ? data[0] : 0, b1 = size > 1 ? data[1] : 0;
    auto producer = New<TSlideProducer>(src.Get(), (b0 & 1) != 0);
    auto clock = New<qxKovTimings2::TTiming>();
    producer->CurrentTiming = clock;
    const int32_t sides[] = {0, 1, 31, 640, 1001, 1920, 4096};
    producer->SetViewSize({sides[b0 % 7], sides[b1 % 7]}, (b0 & 8) ? 50.0f : 100.0f,
                          (b0 & 16) ? 0.0f : 100.0f, (b0 & 2) != 0);
    (void)producer->SlideRect();
    (void)producer->SlideRectFor({sides[b1 % 7], sides[b0 % 7]});
    auto cacheClock = New<TFuzzCacheClock>();
    auto exact = New<TSlideCache>(producer.Get(), 1 + b1 % 3, cacheClock);
    auto ahead = New<TSlideCache>(producer.Get(), 3, cacheClock);

    std::vector<double> times = {-1e300, -5000, 0, 1, 999.5, 1e9, 1e300, INFINITY, -INFINITY,
                                 NAN};
    const double length = src->GetShowLength();
    for (int32_t i = -2; i < 24 && i <= producer->MaxIndex(); ++i) {
        const TSlideTiming w = producer->GetTiming(i);
        if (!FiniteWindow(w))
            fuzz::FuzzFail("a window that is not finite");
        times.push_back(w.SlideStart);
        times.push_back(w.OutStart + 0.5);
        times.push_back(GetTimingOutEnd(w));
    }
    if (std::isfinite(length))
        times.push_back(length * 7.25);
    for (double t : times) {
        CheckFind(producer.Get(), t);
        clock->SetTime(t);
        exact->Update(t);
        CheckCache(*exact);
        for (int32_t k = 0; k < exact->Count; ++k)
            exact->Items[k]->SetTime(std::isfinite(t) ? t : 0.0, true);
        for (int32_t k = 0; k < 4; ++k) {
            cacheClock->Now += 60;
            ahead->Prefetch(t);
            CheckCache(*ahead);
        }
    }
    // A resize rebuilds what was built for the old size.
    producer->SetViewSize({sides[(b1 + 1) % 7], sides[(b0 + 3) % 7]}, 100, 100, false);
    cacheClock->Now += 1000;
    ahead->Prefetch(times.back());
    CheckCache(*ahead);
    (void)producer->CreateDialogSlide(u"help");
    return 0;
}
