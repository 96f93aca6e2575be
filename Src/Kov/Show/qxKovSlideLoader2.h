// qxKovSlideLoader2 - the slide loader of a playing show: a worker that keeps the slide cache
// built ahead around the show time, and hands every new set of built slides to the engine on
// the main thread.
//
// Not the engine and not the cache: every 10 ms the worker tells the scene's slide cache the
// time the engine wrote into Timing, the cache builds the next missing slide (preparing it
// through the engine's callback, on the worker), and each change of the cache's set travels as
// a TSlidesCache through the loader's post box to OnSlidesLoaded, oldest first. Threads: the
// worker runs the cache and the producer; the main thread creates the loader, receives the
// sets and ends it (Terminate, then the engine's killer thread or StopAndFreeMonitor). Sets
// hold counted references to their containers; whoever receives one takes what it wants with
// Take and lets the rest go with the set.
#pragma once
#include "qxAppPostman.h"
#include "qxKovSlideUtils3.h"
#include "qxKovTimings2.h"
#include <atomic>
#include <cstdint>
#include <functional>

namespace kov {

class TKovDrawController;
class TKovSlideLoader;
class TKovSource;

// A set of at most three built slides, ordered by index.
class TSlidesCache : public TRefObject {
public:
    explicit TSlidesCache(TKovSlideLoader* owner) : Owner(owner) {}
    void Dispose() override;

    // Takes a reference to each non-nil entry among the first min(n, high + 1) of items, in
    // place of what the set held. A set that would pass three entries is a programming error
    // (assertion).
    void AddItems(TDrawContainer* const* items, int32_t high, int32_t n);
    // The same entries as other (its own references).
    void Assign(const TSlidesCache* other);
    // Lets every entry go, the last first, and empties the set. Clear is the same: with
    // counted references no entry changes owner without its reference (see Take).
    void Clear();
    void FreeAll();
    // The entry's reference, taken out of the set (the entry stays in place as nil).
    TRef<TDrawContainer> Take(int32_t i);

    // 0 for nil.
    static int32_t GetCount(const TSlidesCache* set) { return set ? set->Count : 0; }
    // Nil when out of range.
    TDrawContainer* Get(int32_t i) const;
    // Whether the set can show time t: one entry plays alone at t, or two entries hold t in
    // their windows (a transition whose two slides are both there). False for nil.
    static bool Covers(const TSlidesCache* set, double t);

    int32_t Count = 0;
    TRef<TDrawContainer> Items[kSlideCacheCapacity];
    TKovSlideLoader* Owner = nullptr;  // not counted
    TSlidesCache* Next = nullptr;      // the next older set of the loader's chain; owned
};

class TKovSlideLoader final : public TAppPostMonitor {
public:
    // Receives a new set on the main thread; the set goes after the call (Take what you keep).
    using TSlidesLoadedEvent = std::function<void(TKovSlideLoader* sender, TSlidesCache* set)>;

    // source, drawController and onSlidesLoaded must be given (assertions). The loader holds
    // references to source and drawController and starts its worker at once.
    // onSlidePrepare runs on the worker for every container built; capacity 1..3.
    // getFrameFactory: the video frame factory the slides' clips decode into (empty: none).
    // cover: the show covers the view instead of fitting into it, from the first slide on.
    TKovSlideLoader(TKovSource* source, TKovDrawController* drawController,
                    TSlideCache::TAddEvent onSlidePrepare, TSlidesLoadedEvent onSlidesLoaded,
                    double startTime, int32_t capacity = kSlideCacheCapacity,
                    TSlideProducer::TEffectResourceFunc getEffectResource = {},
                    TKovSlideHost::TFrameFactoryFunc getFrameFactory = {}, bool cover = false);
    void Dispose() override;

    // The sets built and not yet delivered (any thread).
    int32_t PendingCount();

    TRef<TKovSource> Source;
    TRef<TKovDrawController> DrawController;
    TIniFile* Ini = nullptr;  // the source's
    TRef<TSlideCache> SlideCache;
    TSlideProducer* Producer = nullptr;  // the cache's
    int32_t NeededCount = kSlideCacheCapacity;
    TSlidesLoadedEvent OnSlidesLoaded;
    int32_t ShowId = 0;
    int32_t FullScreen = 1;
    bool HasBorder = false;
    UnicodeString Caption;
    std::atomic<bool> Cover{false};  // set by the engine; the worker follows
    std::atomic<bool> Standing{false};  // the show does not play (set by the engine)
    TRef<qxKovTimings2::TTiming> Timing;

protected:
    void Execute() override;
    void HandleMessage(int32_t code, TRefObject*& item) override;

private:
    void UpdateViewSize();
    void SlidesBuilt(TDrawContainer* const* items, int32_t count);
    TSlidesCache* FPending = nullptr;  // newest first; under the monitor
};

// Views smaller than this many pixels a side are built at this size.
inline constexpr int32_t kMinLoaderViewSide = 10;

}  // namespace kov
