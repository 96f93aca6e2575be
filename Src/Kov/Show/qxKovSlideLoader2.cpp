// qxKovSlideLoader2 - the slide loader and its sets of built slides.
#include "qxKovSlideLoader2.h"
#include "KovDocShowKeys.h"
#include "KovShowDocument.h"
#include "qxKovEngineUtils2.h"
#include "qxKovSourceIntf.h"
#include "SysLog.h"
#include "qxIni.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyThreads2.h"
#include <algorithm>
#include <vector>

namespace kov {

namespace {

// The one wake-up the post box carries; the sets travel in the pending chain.
constexpr int32_t kSlidesBuiltEvent = 1;
// Rest between two passes of Execute, so a change of time, view size or cover may wait this long
// before the loader looks at it.
constexpr uint32_t kLoaderPollMs = 10;

// Shared by all loaders in the process. The increment is atomic, so loaders made on different
// threads still get distinct ids, from 1 up.
std::atomic<int32_t> ShowCounter{0};

// Holds the source's INI lock for a scope. A source whose IniLock returns null is read without
// locking.
class TSourceIniLock {
public:
    explicit TSourceIniLock(TKovSource* source) : FLock(source->IniLock())
    {
        if (FLock)
            FLock->Enter();
    }
    ~TSourceIniLock()
    {
        if (FLock)
            FLock->Leave();
    }
    TSourceIniLock(const TSourceIniLock&) = delete;
    TSourceIniLock& operator=(const TSourceIniLock&) = delete;

private:
    TCriticalSection* FLock;
};

}  // namespace

// ---- Sets ----

void TSlidesCache::Dispose()
{
    // A chain of older sets goes with its newest; freed one by one, not by recursion.
    TSlidesCache* next = std::exchange(Next, nullptr);
    while (next) {
        TSlidesCache* after = std::exchange(next->Next, nullptr);
        Free(next);
        next = after;
    }
    FreeAll();
    TRefObject::Dispose();
}

// Replaces the set's slides rather than appending to them. n is cut to the high + 1 entries the
// array has, so high 1 with n 3 takes two. Null entries are skipped and the rest close up, so
// Count can end below n. The set takes its own reference to each slide.
void TSlidesCache::AddItems(TDrawContainer* const* items, int32_t high, int32_t n)
{
    n = std::max(0, std::min(n, high + 1));
    KOV_ASSERT_MSG(Count + n <= kSlideCacheCapacity, "TSlidesCache: more than three slides");
    FreeAll();
    for (int32_t i = 0; i < n; ++i)
        if (items[i])
            Items[Count++] = TRef<TDrawContainer>::Share(items[i]);
}

// Copies references, not slides: both sets then hold the same containers. A null argument just
// empties this set.
void TSlidesCache::Assign(const TSlidesCache* other)
{
    FreeAll();
    if (!other)
        return;
    TDrawContainer* items[kSlideCacheCapacity] = {};
    for (int32_t i = 0; i < other->Count; ++i)
        items[i] = other->Items[i].Get();
    AddItems(items, other->Count - 1, other->Count);
}

void TSlidesCache::Clear() { FreeAll(); }

void TSlidesCache::FreeAll()
{
    for (int32_t i = Count - 1; i >= 0; --i)
        Items[i].Reset();
    Count = 0;
}

// Hands the slide's reference to the caller. Count stays as it is, so the other slides keep their
// indexes; an index out of range gives null.
TRef<TDrawContainer> TSlidesCache::Take(int32_t i)
{
    if (i < 0 || i >= Count)
        return nullptr;
    return std::move(Items[i]);
}

TDrawContainer* TSlidesCache::Get(int32_t i) const
{
    return (i >= 0 && i < Count) ? Items[i].Get() : nullptr;
}

// Tells whether the set is enough to draw time t. One slide suffices between the end of its in
// transition and its OutStart; during a transition two slides must hold t. With slide A at
// SlideStart 1000, InDuration 500, OutStart 4000, OutDuration 500, time 2000 needs A alone, while
// 4200 also needs a slide B starting at 4000.
bool TSlidesCache::Covers(const TSlidesCache* set, double t)
{
    if (!set)
        return false;
    int32_t holding = 0;
    for (int32_t i = 0; i < set->Count; ++i) {
        const TDrawContainer* c = set->Items[i].Get();
        if (!c)
            continue;
        const TSlideTiming& w = c->Window;
        if (w.SlideStart + w.InDuration <= t && t <= w.OutStart)
            return true;
        if (w.SlideStart <= t && t <= w.OutStart + w.OutDuration)
            ++holding;
    }
    return holding >= 2;
}

// ---- Loader ----

TKovSlideLoader::TKovSlideLoader(TKovSource* source, TKovDrawController* drawController,
                                 TSlideCache::TAddEvent onSlidePrepare,
                                 TSlidesLoadedEvent onSlidesLoaded, double startTime,
                                 int32_t capacity,
                                 TSlideProducer::TEffectResourceFunc getEffectResource,
                                 TKovSlideHost::TFrameFactoryFunc getFrameFactory,
                                 bool cover)
{
    KOV_ASSERT_MSG(source, "TKovSlideLoader without source");
    KOV_ASSERT_MSG(onSlidesLoaded, "TKovSlideLoader without OnSlidesLoaded");
    KOV_ASSERT_MSG(drawController, "TKovSlideLoader without DrawController");
    ShowId = ++ShowCounter;
    OnSlidesLoaded = std::move(onSlidesLoaded);
    Caption = u"KovShow";
    Timing = New<qxKovTimings2::TTiming>();
    Timing->SetTime(startTime);
    Source = TRef<TKovSource>::Share(source);
    Ini = source->GetIni();
    DrawController = TRef<TKovDrawController>::Share(drawController);
    auto producer = New<TSlideProducer>(source, false, std::move(getEffectResource));
    producer->CurrentTiming = Timing;
    // Before the worker starts: the first slides already open their clips.
    producer->Host->GetFrameFactory = std::move(getFrameFactory);
    Producer = producer.Get();
    // A capacity of 0 or less becomes 1, and one above kSlideCacheCapacity is cut to it, since a
    // set cannot hold more slides than that.
    SlideCache = New<TSlideCache>(Producer, std::clamp(capacity, 1, kSlideCacheCapacity));
    SlideCache->OnAdd = std::move(onSlidePrepare);
    SlideCache->OnChange = [this](TSlideCache*, TDrawContainer* const* items, int32_t count) {
        SlidesBuilt(items, count);
    };
    NeededCount = SlideCache->MinCount;
    // Before the worker starts: its first slides are fitted as the show asks.
    Cover.store(cover);
    UpdateViewSize();
    {
        TSourceIniLock lock(source);
        TIniSection* main = TIniFile::FindSection(Ini, u"Main");
        FullScreen = ReadDoc(main, DocKey::FullScreen);
        HasBorder = FullScreen == 0 && !ReadDoc(main, DocKey::WithoutBorder);
        if (FindDocKey(main, DocKey::ProjectName))
            Caption = ReadDoc(main, DocKey::ProjectName);
        // The window caption outranks the project name, but only in a window with a border.
        // Without either key the caption stays "KovShow".
        if (HasBorder && FindDocKey(main, DocKey::WindowCaption))
            Caption = ReadDoc(main, DocKey::WindowCaption);
    }
    // Comes last because Execute uses the timing, producer, cache and view size from its first
    // pass.
    Start();
}

void TKovSlideLoader::Dispose()
{
    TSlidesCache* pending = nullptr;
    Enter();
    // The chain is unhooked under the lock but freed after it, so the slides are not torn down
    // while the lock is held.
    pending = std::exchange(FPending, nullptr);
    Leave();
    // Sets nobody received go without a call.
    Free(pending);
    if (SlideCache) {
        // Cleared before the cache goes, so that its teardown cannot call back into SlidesBuilt.
        SlideCache->OnAdd = nullptr;
        SlideCache->OnChange = nullptr;
    }
    SlideCache.Reset();
    Producer = nullptr;
    OnSlidesLoaded = nullptr;
    Source.Reset();
    DrawController.Reset();
    Timing.Reset();
    TAppPostMonitor::Dispose();
}

int32_t TKovSlideLoader::PendingCount()
{
    Enter();
    int32_t n = 0;
    for (TSlidesCache* s = FPending; s; s = s->Next)
        ++n;
    Leave();
    return n;
}

// Runs on every pass of the loader, so the producer is told only when the size or the cover mode
// differs. Each side is raised to kMinLoaderViewSide, which also gives a usable size when there is
// no controller or the view is empty.
void TKovSlideLoader::UpdateViewSize()
{
    const TRect r = DrawController ? DrawController->GetViewRect() : TRect{};
    const TSize size{std::max(r.Width(), kMinLoaderViewSide),
                     std::max(r.Height(), kMinLoaderViewSide)};
    const TSize now = Producer->GetViewSize();
    // Read once, so the comparison and the call below use the same value even if it is changed
    // meanwhile.
    const bool cover = Cover.load();
    if (now.Width == size.Width && now.Height == size.Height && Producer->IsCover() == cover)
        return;
    Producer->SetViewSize(size, 100.0f, 100.0f, cover);
}

void TKovSlideLoader::Execute()
{
    while (!Terminated()) {
        try {
            UpdateViewSize();
            if (Terminated())
                break;
            SlideCache->Prefetch(Timing->GetTime(), Standing.load());
        } catch (const TCommonException& e) {
            // A slide the show cannot build is the show's fault: the loader goes on with the
            // next pass rather than leave the engine waiting for ever.
            GetLog()->WriteLine(u"Slide loader: " + UTF8ToUnicode(e.what()));
        }
        Enter();
        // Asked again with the lock held: a stop that arrived during the pass skips the wait.
        if (!Terminated())
            WaitMs(kLoaderPollMs);
        Leave();
    }
}

// Puts a new set at the head of the pending chain, which therefore runs from newest to oldest.
// Sets A, B and C built before the message is handled form C, B, A with a single post.
void TKovSlideLoader::SlidesBuilt(TDrawContainer* const* items, int32_t count)
{
    if (!OnSlidesLoaded)
        return;
    auto set = New<TSlidesCache>(this);
    set->AddItems(items, count - 1, count);
    Enter();
    // The test, the linking and the post share one lock with the emptying in HandleMessage. A set
    // thus either joins a chain whose message is still to be handled or posts its own.
    const bool first = FPending == nullptr;
    set->Next = FPending;
    FPending = set.Detach();
    // Only the first set of a burst wakes the main thread; later ones ride along.
    if (first)
        Box()->Post(kSlidesBuiltEvent, nullptr);
    Leave();
}

void TKovSlideLoader::HandleMessage(int32_t code, TRefObject*& item)
{
    KOV_ASSERT_MSG(code == kSlidesBuiltEvent, "-TKovSlideLoader.PostCallback: Unknown EventID");
    Enter();
    // Takes the whole chain at once and lets go of the lock before any callback, so the loader can
    // queue further sets while these are delivered.
    TSlidesCache* chain = std::exchange(FPending, nullptr);
    Leave();
    std::vector<TSlidesCache*> sets;
    for (TSlidesCache* s = chain; s; s = s->Next)
        sets.push_back(s);
    // Unlinked first, because disposing of a set also frees everything behind its Next, which
    // would include sets freed here one by one.
    for (TSlidesCache* s : sets)
        s->Next = nullptr;
    // Oldest first; each set goes after its call, and the rest if a call raises.
    for (size_t k = sets.size(); k-- > 0;) {
        TRef<TSlidesCache> set = TRef<TSlidesCache>::Adopt(sets[k]);
        sets[k] = nullptr;
        try {
            if (OnSlidesLoaded)
                OnSlidesLoaded(this, set.Get());
        } catch (...) {
            // Indexes below k are the newer sets not yet delivered; the current one is released by
            // its own reference as the exception passes.
            for (size_t j = 0; j < k; ++j)
                Free(sets[j]);
            throw;
        }
    }
}

}  // namespace kov
