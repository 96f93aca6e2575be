// qxKovSlideUtils3 - the slide producer, draw containers and the slide cache.
#include "qxKovSlideUtils3.h"
#include "KovDocSlideKeys.h"
#include "KovDocShowKeys.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "qxKovSourceIntf.h"
#include "SysLog.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovObjectProps.h"
#include "qxKovSlide.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include "qyThreads2.h"
#include <algorithm>
#include <cmath>
#include <mutex>

namespace kov {

namespace {

constexpr double kDefaultAspect = 1.333333333;
// Below this many ms apart, rebuilds for a new view size wait.
constexpr int64_t kRebuildIntervalMs = 100;
constexpr uint32_t kRebuildPauseMs = 50;
// Custom dialogs looked at in a show's "Main" section, and help sections tried.
constexpr int32_t kMaxCustomDialogs = 1000;
constexpr int32_t kMaxHelpSections = 1000;

class TIniLockScope {
public:
    explicit TIniLockScope(TKovSource* source) : FLock(source->IniLock())
    {
        if (FLock)
            FLock->Enter();
    }
    ~TIniLockScope() { Release(); }
    void Release()
    {
        if (FLock)
            FLock->Leave();
        FLock = nullptr;
    }
    TIniLockScope(const TIniLockScope&) = delete;
    TIniLockScope& operator=(const TIniLockScope&) = delete;

private:
    TCriticalSection* FLock;
};

double ClampTime(double t)
{
    if (std::isnan(t))
        return 0;
    return std::clamp(t, -kSlideTimeLimit, kSlideTimeLimit);
}

double ClampDuration(double t)
{
    if (std::isnan(t))
        return 0;
    return std::clamp(t, 0.0, kSlideTimeLimit);
}

// Rounded to whole ms without leaving double (so no overflow for far times).
double WholeMs(double t) { return std::nearbyint(t); }

int32_t RoundToInt(double v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0));
}

bool GoodScreenSide(int32_t v) { return v >= 1 && v <= kMaxScreenSide; }

TIniSection* MainSection(TKovSource* source)
{
    return TIniFile::FindSection(source->GetIni(), u"Main");
}

// The slide-frame fit of a view v (slide units) for an aspect; k as in the frame fitting.
TSize FrameForView(double vw, double vh, double aspect, bool cover, double zoomX, double zoomY,
                   TSize view)
{
    double fw = vh * aspect, fh = vh;
    double k;
    if (!cover) {
        k = (fw != 0 && fh != 0) ? std::min(vw / fw, vh / fh) : 0;
    } else {
        const double m = (vw != 0 && vh != 0) ? std::min(fw / vw, fh / vh) : 0;
        k = m != 0 ? 1 / m : 0;
    }
    if (!std::isfinite(k))
        k = 0;
    if (std::fabs(k - 1) > 0.00001) {
        fw *= k;
        fh *= k;
    }
    TSize s{RoundToInt(fw * zoomX / 100), RoundToInt(fh * zoomY / 100)};
    // An odd side inside the view becomes even, so the frame centres on whole pixels.
    if ((s.Width & 1) && s.Width < view.Width)
        ++s.Width;
    if ((s.Height & 1) && s.Height < view.Height)
        ++s.Height;
    return s;
}

TRect CentredRect(TPointF centre, TSize size, TSize view, bool clamp)
{
    const int32_t x = RoundToInt(centre.X - size.Width * 0.5);
    const int32_t y = RoundToInt(centre.Y - size.Height * 0.5);
    if (!clamp)
        return {x, y, x + size.Width, y + size.Height};
    TRect r{std::max(x, 0), std::max(y, 0), std::min(view.Width, x + size.Width),
            std::min(view.Height, y + size.Height)};
    if (r.IsEmpty())
        return {0, 0, 0, 0};
    return r;
}

// Object-tree transition slides are numbered across the program.
std::atomic<int32_t> EffectSlideCounter{0};

}  // namespace

// ---- Fitting ----

TSize FitSizeInto(TSize s, TSize box, bool grow)
{
    if (s.Width <= 0 || s.Height <= 0 || box.Width <= 0 || box.Height <= 0)
        return {0, 0};
    if (double(box.Width) / box.Height >= double(s.Width) / s.Height) {
        const int32_t h = grow ? box.Height : std::min(s.Height, box.Height);
        return {RoundToInt(double(s.Width) * h / s.Height), h};
    }
    const int32_t w = grow ? box.Width : std::min(s.Width, box.Width);
    return {w, RoundToInt(double(s.Height) * w / s.Width)};
}

TSize CoverSizeWith(TSize s, TSize box)
{
    if (s.Width <= 0 || s.Height <= 0 || box.Width <= 0 || box.Height <= 0)
        return {0, 0};
    if (double(box.Width) / box.Height >= double(s.Width) / s.Height)
        return {box.Width, RoundToInt(double(s.Height) * box.Width / s.Width)};
    return {RoundToInt(double(s.Width) * box.Height / s.Height), box.Height};
}

// ---- Containers ----

void TDrawContainer::Dispose()
{
    Effect = nullptr;
    Item.Reset();
    Clock.Reset();
    Host.Reset();
    TRefObject::Dispose();
}

double TDrawContainer::GetTime() const
{
    return Clock ? Clock->GetTime() : std::nan("");
}

void TDrawContainer::SetTime(double t, bool playing)
{
    if (Item)
        Item->UpdateAndPlace(t - LoopOffset, playing, true);
    if (Effect)
        Effect->Progress = t - Window.SlideStart;
}

// ---- Producer ----

struct TSlideProducer::TViewBox {
    std::mutex Lock;
    TSize Frame{0, 0};  // the size of SlideRect, for the host's size callback
};

TSlideProducer::TSlideProducer(TKovSource* source, bool renderMode,
                               TEffectResourceFunc getEffectResource, TKovSlideHost* host)
    : FView(std::make_shared<TViewBox>())
{
    KOV_ASSERT_MSG(source, "TSlideProducer without source");
    Source = TRef<TKovSource>::Share(source);
    RenderMode = renderMode;
    TIniSection* main = nullptr;
    UnicodeString buttons;
    {
        TIniLockScope lock(source);
        main = MainSection(source);
        // A show whose screen has no size (or an absurd one) plays at the default size: the
        // frame's aspect and every slide's scale divide by it.
        ScreenSize = ReadShowSize(main);
        FullFixedSize = ReadDoc(main, DocKey::FullFixedSize);
        buttons = ReadDoc(main, DocKey::ButtonsFolder);
    }
    if (host) {
        Host = TRef<TKovSlideHost>::Share(host);
    } else {
        // The host's callbacks outlive nothing they capture: the view box and the source are
        // held by them, so a host kept alive by a container after the producer went still
        // answers.
        std::shared_ptr<TViewBox> view = FView;
        TRef<TKovSource> src = Source;
        Host = New<TKovSlideHost>(
            source->GetAccessor(), buttons,
            [view] {
                std::lock_guard<std::mutex> g(view->Lock);
                return view->Frame;
            },
            [src](const UnicodeString& name) -> TIniList* {
                TIniLockScope lock(src.Get());
                return TIniFile::FindSection(src->GetIni(), name);
            },
            getEffectResource);
        OwnsHost = true;
    }
    Host->ExactFrames = RenderMode;
    Host->SlideCount = source->GetSlideCount();
    {
        TRef<TKovSource> src = Source;
        Host->GetSlideEnd = [src](int32_t number) {
            TSlideTiming t;
            if (number < 1 || number > src->GetSlideCount())
                return 0.0;
            src->GetTiming(number - 1, t);
            return t.OutStart;
        };
    }
    Host->ScreenSize = ScreenSize;
}

void TSlideProducer::Dispose()
{
    CurrentTiming.Reset();
    Host.Reset();
    Source.Reset();
    TRefObject::Dispose();
}

void TSlideProducer::SetViewSize(TSize size, float zoomX, float zoomY, bool cover)
{
    if (!(zoomX > 0) || !std::isfinite(zoomX))
        zoomX = 100;
    if (!(zoomY > 0) || !std::isfinite(zoomY))
        zoomY = 100;
    size.Width = std::max(size.Width, 0);
    size.Height = std::max(size.Height, 0);
    bool ownRatio = false;
    double ratio = 0;
    bool hasRatio = false;
    {
        TIniLockScope lock(Source.Get());
        TIniSection* main = MainSection(Source.Get());
        ownRatio = KeepsOwnAspectRatio(main);
        const TIniItem* key = FindDocKey(main, DocKey::OwnAspectRatio);
        hasRatio = key != nullptr;
        ratio = ReadDoc(key, DocKey::OwnAspectRatio);
    }
    std::lock_guard<std::mutex> g(FView->Lock);
    double aspect;
    if (!ownRatio) {
        aspect = size.Height <= 0 ? kDefaultAspect : double(ScreenSize.Width) / ScreenSize.Height;
    } else {
        const double a0 = size.Height <= 0 ? kDefaultAspect : double(size.Width) / size.Height;
        // A ratio that is missing, no number, not above 0 or absurd is the view's own.
        aspect = hasRatio && ratio > 1e-4 && ratio < 1e4 ? ratio : a0;
    }
    ZoomX = zoomX;
    ZoomY = zoomY;
    Aspect = aspect;
    Cover = cover;
    ViewSize = size;
    Centre = {size.Width * 0.5f, size.Height * 0.5f};
    if (FullFixedSize) {
        SlideSize = FitSizeInto(ScreenSize, ViewSize, RenderMode);
    } else {
        const double vw = ViewSize.Width / double(ZoomX) * 100;
        const double vh = ViewSize.Height / double(ZoomY) * 100;
        SlideSize = FrameForView(vw, vh, Aspect, Cover, ZoomX, ZoomY, ViewSize);
    }
    const TRect r = SlideRectLocked();
    FView->Frame = {r.Width(), r.Height()};
}

bool TSlideProducer::SetScreenSize(TSize size)
{
    if (!GoodScreenSide(size.Width) || !GoodScreenSide(size.Height))
        return false;
    std::lock_guard<std::mutex> g(FView->Lock);
    ScreenSize = size;
    Host->ScreenSize = size;
    return true;
}

bool TSlideProducer::IsCover()
{
    std::lock_guard<std::mutex> g(FView->Lock);
    return Cover;
}

TSize TSlideProducer::GetViewSize()
{
    std::lock_guard<std::mutex> g(FView->Lock);
    return ViewSize;
}

TRect TSlideProducer::SlideRectLocked() const
{
    return CentredRect(Centre, SlideSize, ViewSize, true);
}

TRect TSlideProducer::SlideRect()
{
    std::lock_guard<std::mutex> g(FView->Lock);
    return SlideRectLocked();
}

TRect TSlideProducer::SlideRectFor(TSize size)
{
    std::lock_guard<std::mutex> g(FView->Lock);
    size.Width = std::max(size.Width, 0);
    size.Height = std::max(size.Height, 0);
    const double aspect =
        size.Height == 0 ? kDefaultAspect : double(ScreenSize.Width) / ScreenSize.Height;
    const double vw = size.Width / double(ZoomX) * 100;
    const double vh = size.Height / double(ZoomY) * 100;
    const TSize frame = FrameForView(vw, vh, aspect, Cover, ZoomX, ZoomY, size);
    return CentredRect({size.Width * 0.5f, size.Height * 0.5f}, frame, size, !Cover);
}

bool TSlideProducer::SlideSizePercentLocked(TSizeF& size) const
{
    const double w = SlideSize.Width / double(ZoomX) * 100;
    const double h = SlideSize.Height / double(ZoomY) * 100;
    if (w >= kMinSlidePercentWidth) {
        size = {float(w), float(h)};
        return true;
    }
    const double small = (SlideSize.Width > 0 && SlideSize.Height > 0)
                             ? double(SlideSize.Height) * kMinSlidePercentWidth / SlideSize.Width
                             : 18.0;
    size = {float(kMinSlidePercentWidth), float(small)};
    return false;
}

bool TSlideProducer::GetSlideSizePercent(TSizeF& size)
{
    std::lock_guard<std::mutex> g(FView->Lock);
    return SlideSizePercentLocked(size);
}

void TSlideProducer::ScaleToFrame(TKovSlide* slide, TSizeF native) const
{
    // The slide's own units are its native size; the scale brings them to the frame's pixels.
    if (!slide->Props)
        return;
    const double sx = native.Width > 0 ? SlideSize.Width * 100.0 / native.Width : 100.0;
    const double sy = native.Height > 0 ? SlideSize.Height * 100.0 / native.Height : 100.0;
    slide->Props->SetValue(kpScaleX, float(sx));
    slide->Props->SetValue(kpScaleY, float(sy));
}

TSlideTiming TSlideProducer::GetTiming(int32_t index)
{
    TSlideTiming t;
    if (index < -1) {
        t.SlideStart = kFarBeforeShow;
        t.OutStart = kBackgroundStart;
        return t;
    }
    Source->GetTiming(index, t);
    if (index == -1) {
        t.SlideStart = kBackgroundStart;
        t.OutStart = 0;
        t.InDuration = 0;
    }
    t.SlideStart = ClampTime(t.SlideStart);
    t.OutStart = ClampTime(t.OutStart);
    t.InDuration = ClampDuration(t.InDuration);
    t.OutDuration = ClampDuration(t.OutDuration);
    return t;
}

int32_t TSlideProducer::MaxIndex()
{
    const int32_t n = Source->GetSlideCount();
    if (n < 1)
        return -1;
    if (!Source->Repeats())
        return n - 1;  // the last slide holds the end of a show that ends
    const double length = Source->GetShowLength();
    if (!(length > 0) || !std::isfinite(length))
        return n - 1;  // nothing repeats past a show of no length
    const int64_t lastRepetition = (int64_t(INT32_MAX) - (n - 1)) / n;
    return int32_t(lastRepetition * n + n - 1);
}

std::pair<int32_t, int32_t> TSlideProducer::FindSlidesAt(double time)
{
    const int32_t maxIndex = MaxIndex();
    if (maxIndex < 0 || std::isnan(time)) {
        Cursor = -1;
        return {-1, -1};
    }
    const double t = WholeMs(std::clamp(time, -kSlideTimeLimit, kSlideTimeLimit));
    auto endOf = [&](int32_t i) { return WholeMs(GetTimingOutEnd(GetTiming(i))); };
    // The earliest window that has not ended. A window runs from its start up to, not
    // including, its end: at the ms a window ends the next one holds the time alone (the first
    // slide, not the background, at 0 when it cuts in). The answer is the one a walk forward
    // from the show's start gives, wherever the last search ended. The source's own search
    // lands on or next to it; a gallop from there and a binary search stay short even when it
    // does not.
    // A show held at a slide's end keeps that slide (see TTiming::HeldAtEnd).
    const bool held = CurrentTiming && CurrentTiming->HeldAtEnd();
    auto before = [&](double end) { return held ? end >= t : end > t; };
    auto holds = [&](int64_t i) { return before(endOf(int32_t(i))); };
    int64_t lo, hi;  // holds(lo) is false (or lo = -2), holds(hi) is true
    const int64_t g = std::clamp(Source->FindSlideAt(time), -1, maxIndex);
    if (holds(g)) {
        hi = g;
        int64_t step = 1;
        lo = std::max<int64_t>(hi - step, -2);
        while (lo >= -1 && holds(lo)) {
            hi = lo;
            step *= 2;
            lo = std::max<int64_t>(hi - step, -2);
        }
    } else {
        lo = g;
        int64_t step = 1;
        hi = std::min<int64_t>(lo + step, maxIndex);
        while (hi > lo && !holds(hi)) {
            lo = hi;
            step *= 2;
            hi = std::min<int64_t>(lo + step, maxIndex);
        }
        if (hi == lo)
            hi = maxIndex;  // past every window: the walk ends on the last index there is
    }
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (holds(mid))
            hi = mid;
        else
            lo = mid;
    }
    const int32_t c = int32_t(hi);
    Cursor = c;
    int32_t last = c;
    if (c < maxIndex) {
        const TSlideTiming next = GetTiming(c + 1);
        if (t >= WholeMs(next.SlideStart) && before(WholeMs(GetTimingOutEnd(next))))
            last = c + 1;
    }
    return {c, last};
}

TRef<TKovSlide> TSlideProducer::CreateSlide(int32_t index, int32_t loop)
{
    const int32_t n = Source->GetSlideCount();
    if (index < -1 || n < 1)
        return nullptr;
    TSizeF native;
    {
        std::lock_guard<std::mutex> g(FView->Lock);
        SlideSizePercentLocked(native);
    }
    TIniLockScope lock(Source.Get());
    TIniSection* main = MainSection(Source.Get());
    if (index == -1) {
        auto slide = New<TKovSlide>(Host.Get(), 0, this);
        slide->SetNativeSize(native);
        const TSlideTiming w = GetTiming(-1);
        slide->Start = kBackgroundStart;
        slide->NextStart = 0;
        slide->EffectIn = 0;
        slide->EffectOut = w.OutDuration;
        if (TIniSection* first = Source->GetSlideSection(0))
            slide->LoadBackground(main, first);
        std::lock_guard<std::mutex> g(FView->Lock);
        ScaleToFrame(slide.Get(), native);
        return slide;
    }
    index %= n;
    TIniSection* section = Source->GetSlideSection(index);
    if (!section) {
        // A damaged show: its window shows the background rather than nothing (or the slide
        // before it, ended).
        LogMissingSection(index);
        const TSlideTiming w = GetTiming(index);
        auto slide = New<TKovSlide>(Host.Get(), loop, this);
        slide->Index = index;
        slide->SetNativeSize(native);
        slide->Start = w.SlideStart;
        slide->NextStart = w.OutStart;
        slide->EffectIn = 0;
        slide->EffectOut = w.OutDuration;
        slide->LoadBackground(main, nullptr);
        std::lock_guard<std::mutex> g(FView->Lock);
        ScaleToFrame(slide.Get(), native);
        return slide;
    }
    // The slide is built from copies of its sections, taken under the document's lock: it
    // loads its content without holding up the threads that read the show meanwhile, and is
    // drawn on another thread than the one that may read the document next.
    auto copyOf = [](TIniList* l) {
        return l ? TRef<TIniList>::Adopt(static_cast<TIniList*>(l->Clone())) : TRef<TIniList>();
    };
    TRef<TIniList> mainCopy = copyOf(main);
    TRef<TIniList> sectionCopy = copyOf(section);
    lock.Release();
    const TSlideTiming w = GetTiming(index);
    auto slide = New<TKovSlide>(Host.Get(), loop, this);
    slide->Index = index;
    slide->SetNativeSize(native);
    // The slide's window is the source's, as its loader read the show's times (the first run:
    // index is below the count here).
    TSlideTiming own;
    Source->GetTiming(index, own);
    slide->Start = own.SlideStart;
    slide->NextStart = own.OutStart;
    slide->LoadFromProject(mainCopy.Get(), sectionCopy.Get(), nullptr, true, index,
                           w.InDuration, w.OutDuration);
    auto state = New<TKovFilter>();
    double time = 0, smooth = 0;
    state->Effect = Source->CreateSlideEffect(index, time, smooth);
    state->Time = ClampDuration(time);
    state->Smoothness = std::isfinite(smooth) ? float(smooth) : 0.0f;
    slide->Transition = state;
    std::lock_guard<std::mutex> g(FView->Lock);
    ScaleToFrame(slide.Get(), slide->NativeSize);
    return slide;
}

void TSlideProducer::LogMissingSection(int32_t index)
{
    {
        std::lock_guard<std::mutex> g(FMissingLock);
        const auto at = std::lower_bound(FMissingLogged.begin(), FMissingLogged.end(), index);
        if (at != FMissingLogged.end() && *at == index)
            return;
        FMissingLogged.insert(at, index);
    }
    GetLog()->WriteLine(u"Slide " + IntToStr(index + 1) +
                        u" has no section in the show: its background is drawn in its place");
}

TRef<TKovSlide> TSlideProducer::CreateEffectSlide(TIniList* node)
{
    if (!node)
        return nullptr;
    TSizeF native;
    {
        std::lock_guard<std::mutex> g(FView->Lock);
        SlideSizePercentLocked(native);
    }
    auto slide = New<TKovSlide>(Host.Get(), 0, this);
    slide->Index = ++EffectSlideCounter;
    slide->EffectSlide = true;
    slide->SetNativeSize(native);
    slide->Start = 0;
    slide->NextStart = ReadDoc(node, DocKey::EffectSlideTime);
    slide->LoadFromProject(nullptr, node, nullptr, false, slide->Index, 0, 0);
    std::lock_guard<std::mutex> g(FView->Lock);
    ScaleToFrame(slide.Get(), slide->NativeSize);
    return slide;
}

TRef<TKovSlide> TSlideProducer::CreateDialogSlide(const UnicodeString& name)
{
    TSizeF native;
    {
        std::lock_guard<std::mutex> g(FView->Lock);
        SlideSizePercentLocked(native);
    }
    TIniLockScope lock(Source.Get());
    TIniFile* ini = Source->GetIni();
    TIniSection* main = MainSection(Source.Get());
    TIniSection* section = nullptr;
    if (name == u"help") {
        for (int32_t n = 1; n <= kMaxHelpSections; ++n) {
            TIniSection* s =
                TIniFile::FindSection(ini, u"dialog_" + IntToStr(n) + u"_");
            if (!s)
                break;
            if (ReadDoc(s, DocKey::HelpDialog)) {
                section = s;
                break;
            }
        }
    } else {
        const int32_t count = std::min(
            kMaxCustomDialogs,
            ReadDoc(main, DocKey::DialogCount));
        for (int32_t i = 0; i < count && !section; ++i) {
            const UnicodeString v =
                ReadDoc(main, DocKey::DialogName, i + 2);
            if (SameText(v, name))
                section = TIniFile::FindSection(ini, u"dialog_" + IntToStr(i + 2) + u"_");
        }
    }
    if (!section)
        return nullptr;
    auto dialog = New<TKovDialog>(Host.Get(), 0, this);
    dialog->DialogPause = ReadDoc(section, DocKey::DialogPause);
    dialog->SetNativeSize(native);
    dialog->DialogName = name;
    dialog->LoadFromProject(main, section, nullptr, true, -1, 0, 0);
    dialog->Start = dialog->NextStart = dialog->EffectIn = dialog->EffectOut = 0;
    {
        std::lock_guard<std::mutex> g(FView->Lock);
        ScaleToFrame(dialog.Get(), dialog->NativeSize);
    }
    dialog->UpdateAndPlace(0, false, true);
    return dialog;
}

TRef<TDrawContainer> TSlideProducer::CreateContainer(int32_t index)
{
    KOV_ASSERT_MSG(CurrentTiming, "TSlideProducer.CurrentTiming not Assigned");
    auto c = New<TDrawContainer>();
    c->Index = index;
    c->Clock = CurrentTiming;
    c->Host = Host;
    c->Window = GetTiming(index);
    GetLog()->WriteLine(UnicodeString(39, u'.') + u" " + IntToStr(index));
    const int32_t n = Source->GetSlideCount();
    int32_t loop = 0;
    double offset = 0;
    if (n > 0 && index >= n) {
        loop = index / n;
        index %= n;
        const double length = Source->GetShowLength();
        offset = std::isfinite(length) ? ClampTime(loop * length) : 0.0;
    }
    c->LoopOffset = offset;
    try {
        c->Item = CreateSlide(index, loop);
    } catch (const TCommonException& e) {
        // A slide whose content does not load is skipped by the root item; the show goes on.
        GetLog()->WriteLine(u"Slide " + IntToStr(index) + u" not built: " +
                            UTF8ToUnicode(e.what()));
        c->Item.Reset();
    }
    if (c->Item) {
        c->NativeSize = c->Item->NativeSize;
        c->Effect = c->Item->Transition.Get();
    }
    return c;
}

// ---- Cache ----

int64_t TSlideCacheClock::NowMs() { return GetTickMs64(); }

void TSlideCacheClock::Sleep(uint32_t ms) { SleepMs(ms); }

TSlideCache::TSlideCache(TSlideProducer* producer, int32_t minCount, TRef<TSlideCacheClock> clock)
{
    KOV_ASSERT_MSG(producer, "TSlideCache without producer");
    KOV_ASSERT_MSG(minCount >= 1 && minCount <= kSlideCacheCapacity, "TSlideCache capacity");
    FProducer = TRef<TSlideProducer>::Share(producer);
    MinCount = std::clamp(minCount, 1, kSlideCacheCapacity);
    FClock = clock ? std::move(clock) : New<TSlideCacheClock>();
    Clear();
}

void TSlideCache::Dispose()
{
    Clear();
    OnAdd = nullptr;
    OnChange = nullptr;
    FProducer.Reset();
    FClock.Reset();
    TRefObject::Dispose();
}

void TSlideCache::Clear()
{
    for (int32_t i = Count - 1; i >= 0; --i)
        Items[i].Reset();
    First = kEmptyCacheFirst;
    Count = 0;
}

void TSlideCache::Changed()
{
    if (OnChange) {
        TDrawContainer* items[kSlideCacheCapacity] = {};
        for (int32_t i = 0; i < Count; ++i)
            items[i] = Items[i].Get();
        OnChange(this, items, Count);
    }
}

TRef<TDrawContainer> TSlideCache::Build(int32_t index)
{
    TRef<TDrawContainer> c = FProducer->CreateContainer(index);
    if (OnAdd)
        OnAdd(this, c.Get());
    return c;
}

void TSlideCache::InsertAt(int32_t pos, TRef<TDrawContainer> c)
{
    KOV_ASSERT(Count < kSlideCacheCapacity && pos >= 0 && pos <= Count);
    for (int32_t i = Count; i > pos; --i)
        Items[i] = std::move(Items[i - 1]);
    Items[pos] = std::move(c);
    ++Count;
}

TRef<TDrawContainer> TSlideCache::RemoveAt(int32_t pos)
{
    TRef<TDrawContainer> c = std::move(Items[pos]);
    for (int32_t i = pos; i + 1 < Count; ++i)
        Items[i] = std::move(Items[i + 1]);
    --Count;
    Items[Count].Reset();
    return c;
}

bool TSlideCache::DropAll()
{
    // A show without slides has nothing to show, not even its background.
    if (Count == 0) {
        First = kEmptyCacheFirst;
        return false;
    }
    TRef<TDrawContainer> gone[kSlideCacheCapacity];
    for (int32_t i = 0; i < Count; ++i)
        gone[i] = std::move(Items[i]);
    Count = 0;
    First = kEmptyCacheFirst;
    Changed();
    return true;
}

bool TSlideCache::Update(double time)
{
    if (FProducer->MaxIndex() < 0)
        return DropAll();
    const auto [a, b] = FProducer->FindSlidesAt(time);
    const int64_t room = int64_t(FProducer->MaxIndex()) - a + 1;
    const int32_t c = int32_t(std::min<int64_t>(std::max(b - a + 1, MinCount), room));
    if (First == a && Count == c)
        return false;
    const int64_t lastWanted = int64_t(a) + c - 1;
    TRef<TDrawContainer> gone[kSlideCacheCapacity];
    int32_t goneCount = 0;
    for (int32_t i = Count - 1; i >= 0; --i)
        if (Items[i]->Index < a || Items[i]->Index > lastWanted)
            gone[goneCount++] = RemoveAt(i);
    if (goneCount > 0) {
        Changed();
        for (int32_t i = 0; i < goneCount; ++i)
            gone[i].Reset();
    }
    // The missing ones join in index order: before the kept ones, then after them.
    bool added = false;
    for (int64_t j = a; j <= lastWanted; ++j) {
        int32_t pos = 0;
        while (pos < Count && Items[pos]->Index < j)
            ++pos;
        if (pos < Count && Items[pos]->Index == j)
            continue;
        InsertAt(pos, Build(int32_t(j)));
        added = true;
    }
    if (added)
        Changed();
    First = a;
    return true;
}

bool TSlideCache::Prefetch(double time, bool standing)
{
    if (FProducer->MaxIndex() < 0)
        return DropAll();
    const int32_t a = FProducer->FindSlidesAt(time).first;
    // A full set keeps the slide before the shown one while the show stands, and the two
    // after it while it plays: a playing show needs the next ones, one stepped through by
    // hand shows a step back at once as well as a step on.
    const int32_t first = standing && MinCount >= kSlideCacheCapacity && a > 0 ? a - 1 : a;
    const int32_t last =
        int32_t(std::min<int64_t>(int64_t(first) + MinCount - 1, FProducer->MaxIndex()));
    bool dropped = false;
    for (int32_t i = Count - 1; i >= 0 && Count >= 2; --i) {
        if (Items[i]->Index < first || Items[i]->Index > last) {
            TRef<TDrawContainer> gone = RemoveAt(i);
            Changed();
            gone.Reset();
            dropped = true;
        }
    }
    First = Count > 0 ? Items[0]->Index : kEmptyCacheFirst;
    auto cached = [&](int32_t index) {
        for (int32_t i = 0; i < Count; ++i)
            if (Items[i]->Index == index)
                return true;
        return false;
    };
    // The shown slide and those after it come first, the one before last.
    int64_t j = a;
    while (j <= last && cached(int32_t(j)))
        ++j;
    if (j > last && first < a && !cached(first))
        j = first;
    if (j > last) {
        TSizeF native;
        if (FClock->NowMs() - LastRebuild < kRebuildIntervalMs ||
            !FProducer->GetSlideSizePercent(native))
            return dropped;
        bool rebuilt = false;
        for (int32_t i = 0; i < Count; ++i) {
            if (Items[i]->NativeSize.Width == native.Width &&
                Items[i]->NativeSize.Height == native.Height)
                continue;
            TRef<TDrawContainer> fresh = Build(Items[i]->Index);
            TRef<TDrawContainer> old = std::exchange(Items[i], std::move(fresh));
            Changed();
            old.Reset();
            LastRebuild = FClock->NowMs();
            rebuilt = true;
            // Rebuilding is slow: give the drawing thread room between two slides.
            FClock->Sleep(kRebuildPauseMs);
        }
        return rebuilt || dropped;
    }
    // The first missing slide joins before the first cached one with a larger index; with a
    // full set the farthest one leaves first.
    if (Count >= kSlideCacheCapacity) {
        int32_t far = 0;
        for (int32_t i = 1; i < Count; ++i)
            if (std::llabs(int64_t(Items[i]->Index) - a) >
                std::llabs(int64_t(Items[far]->Index) - a))
                far = i;
        TRef<TDrawContainer> gone = RemoveAt(far);
        Changed();
        gone.Reset();
    }
    TRef<TDrawContainer> c = Build(int32_t(j));
    int32_t pos = 0;
    while (pos < Count && Items[pos]->Index < j)
        ++pos;
    InsertAt(pos, std::move(c));
    First = Items[0]->Index;
    Changed();
    return true;
}

}  // namespace kov
