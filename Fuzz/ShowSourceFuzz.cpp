// Fuzz target: a show source over fuzzed INI text. Walks the slide times over many indexes,
// searches slides at times around every boundary and checks the answer against the windows,
// reads end actions and run-application slides, and makes every slide's transition in both
// random and deterministic mode. Decreasing end times may refuse the show with its own error;
// nothing may assert, hang or allocate what the text claims.
#include "FuzzCommon.h"
#include "ShowSeam.h"
#include "SysObj.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovSource2.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kMaxWalkedIndexes = 96;

class TNoFiles : public kov::TFileAccessorIntf {
public:
    kov::TRef<kov::TStream> OpenStream(const kov::UnicodeString&) override { return nullptr; }
    kov::TRef<kov::TImage> GetImage(const kov::UnicodeString&) override { return nullptr; }
};

bool ScreenSaverRun = false;
kov::UnicodeString FuzzProgram()
{
    return ScreenSaverRun ? u"/usr/bin/show.scr" : u"/usr/bin/KovViewerX";
}

void CheckFind(kov::qxKovSource2::TKovSource* src, double t)
{
    using namespace kov;
    const int32_t r = src->FindSlideAt(t);
    if (!(t > 0) || src->SlideCount < 1) {
        if (r != -1)
            fuzz::FuzzFail("a time before the show is not index -1");
        return;
    }
    if (r < 0)
        fuzz::FuzzFail("a time in the show found no slide");
    if (!(src->ShowLength > 0) || t > 1e12)
        return;
    qxKovSource2::TSlideTimes w, before;
    src->GetTimes(r, w);
    src->GetTimes(r - 1, before);
    if (!(w.Start <= t && t <= w.End))
        fuzz::FuzzFail("the slide found does not hold the time");
    if (r > 0 && before.Start <= t && t <= before.End)
        fuzz::FuzzFail("an earlier slide holds the time");
}

void Walk(kov::qxKovSource2::TKovSource* src)
{
    using namespace kov;
    const int32_t count = src->SlideCount;
    if (count < 0 || count > kMaxShowSlides)
        fuzz::FuzzFail("slide count out of range");
    const int32_t last = std::min(kMaxWalkedIndexes, count * 3);
    for (int32_t i = -3; i < last; ++i) {
        qxKovSource2::TSlideTimes t;
        src->GetTimes(i, t);
        if (i >= 0 && (t.TransitionIn < 0 || t.TransitionIn > t.End - t.Start))
            fuzz::FuzzFail("transition longer than its slide");
        if (i >= -1 && t.Start > t.End)
            fuzz::FuzzFail("a window ends before it starts");
        CheckFind(src, t.Start);
        CheckFind(src, t.End);
        CheckFind(src, t.End + 0.5);
        CheckFind(src, t.End - 0.5);
        (void)src->GetLoopLength(i);
        double loop = 0;
        (void)src->GetEndAction(i, loop);
        UnicodeString app;
        (void)src->GetRunApp(i, app);
        (void)src->GetSlideSection(i);
        double time = 0, smooth = 0;
        TRef<TKovEffect> e = src->CreateSlideEffect(i, time, smooth);
        if (e && (e->Variants < 1 || !(time > 0)))
            fuzz::FuzzFail("a transition without combinations or time");
    }
    for (double t : {-1e300, 0.0, 1.0, 1e9, 1e300, double(INFINITY), double(NAN)})
        (void)src->FindSlideAt(t);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    kov::ShowSeam().Install({.ProgramFileName = &FuzzProgram});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    ScreenSaverRun = size > 0 && (data[0] & 1);
    auto doc = New<TIniFile>();
    doc->LoadFromStream(fuzz::FuzzStream(data, size).Get());
    auto files = New<TNoFiles>();
    TRef<qxKovSource2::TKovSource> src;
    try {
        src = New<qxKovSource2::TKovSource>(files.Get(), doc.Get());
    } catch (const EKovSourceError&) {
        return 0;  // end times that go backwards
    }
    Walk(src.Get());
    src->Deterministic = true;
    Walk(src.Get());
    return 0;
}
