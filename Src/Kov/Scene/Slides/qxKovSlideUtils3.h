// qxKovSlideUtils3 - slides of a playing show around a show time: the slide producer that
// builds them from the show source, the draw container that carries one built slide with its
// time window, and the slide cache that keeps the one to three containers around a time.
//
// Not a player and not a drawer: the show engine drives the cache (its slide loader calls
// Prefetch on a worker, the export calls Update), the root item draws what it hands over.
// Threads: a producer builds slides on one thread at a time (the loader's or the export's);
// its view state (SetViewSize, SlideRect, GetSlideSizePercent) is guarded and may be read from
// the drawing thread meanwhile. A cache belongs to the thread that calls Update or Prefetch;
// it hands containers to other threads only through OnAdd and OnChange, and a container is
// then used by one thread at a time. The cache owns its containers, a container its slide.
#pragma once
#include "Dev3DMath.h"
#include "SysObj.h"
#include "qxKovSlideHost.h"
#include "qxKovTypes2.h"
#include "qyTypes.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kov {

class TIniList;
class TKovSlide;
class TKovSource;
class TTiming;

// Built slides in one cache at most.
inline constexpr int32_t kSlideCacheCapacity = 3;
// Screen sides read from a show outside 1..this take the defaults 1920 x 1080.
inline constexpr int32_t kMaxScreenSide = 16384;
// Slide times beyond this many ms either way (and no numbers) are clamped to it: about 31,000
// years, far past any show, yet small enough that sums and differences stay exact to the ms.
inline constexpr double kSlideTimeLimit = 1e12 * 1000;
// The start of the background's window: the time before the show.
inline constexpr double kBackgroundStart = -1073741823.0;
// The window of indexes below the background.
inline constexpr double kFarBeforeShow = -2147483647.0;
// Slide frames narrower than this many slide units are built at this width.
inline constexpr int32_t kMinSlidePercentWidth = 32;
// The first index of an empty cache.
inline constexpr int32_t kEmptyCacheFirst = -2147483647;

// Fits s into box keeping its aspect; grow lets it become larger than s. A side of 0 in s or
// box gives (0, 0).
TSize FitSizeInto(TSize s, TSize box, bool grow);
// Scales s to cover box keeping its aspect (one side equals box's, the other is at least as
// large). A side of 0 gives (0, 0).
TSize CoverSizeWith(TSize s, TSize box);

// One built slide with its time window and the clock it reads. Made by the producer, owned by
// the cache (and by whoever took a reference through the cache's callbacks).
class TDrawContainer : public TRefObject {
public:
    void Dispose() override;

    // The clock's time in ms; no number without a clock.
    double GetTime() const;
    // Brings the slide to show time t (its own time t - LoopOffset) and the transition state's
    // progress to t - the window's start.
    void SetTime(double t, bool playing);

    TSizeF NativeSize{0, 0};   // the slide units the slide was built for
    TRef<TTiming> Clock;       // the producer's CurrentTiming when it was built
    TRef<TKovSlide> Item;      // nil when the slide failed to load
    TSlideTiming Window;       // moved into the slide's repetition
    double LoopOffset = 0;     // repetition x show length
    TKovFilter* Effect = nullptr;  // the slide's transition state (the slide holds it); or nil
    int32_t Index = 0;         // the playback index it was built for
    // Keeps the slide's host alive as long as the slide (the slide links it without a count).
    TRef<TKovSlideHost> Host;
};

// Builds the slides of one show. See the module comment for threads.
class TSlideProducer : public TRefObject {
public:
    using TEffectResourceFunc = TKovSlideHost::TEffectResourceFunc;

    // source must be given (assertion); the producer holds a reference to it, and to host.
    // Without a host the producer makes its own over the source's file access, with
    // getEffectResource as its resource callback. Reads the screen size and fixed-size switch
    // of the show's "Main" section.
    TSlideProducer(TKovSource* source, bool renderMode,
                   TEffectResourceFunc getEffectResource = {}, TKovSlideHost* host = nullptr);
    void Dispose() override;

    // The output view in pixels, its zoom in percent (100: a slide unit a pixel; values that
    // are not above 0 count 100) and whether the slide frame covers the view (cropping) or
    // fits inside it.
    void SetViewSize(TSize size, float zoomX, float zoomY, bool cover);
    // The project's screen size; a side outside 1..kMaxScreenSide is refused (false).
    bool SetScreenSize(TSize size);
    bool IsCover();
    TSize GetViewSize();
    // The slide frame in the view, clamped to it; (0, 0, 0, 0) when empty.
    TRect SlideRect();
    // The frame for a view of size with the screen's aspect; unclamped when covering.
    TRect SlideRectFor(TSize size);
    // The slide units built slides get; false (with a 32-unit-wide size) when the frame is too
    // small to rebuild slides for.
    bool GetSlideSizePercent(TSizeF& size);

    // index -1 builds the background (before the show); other negative indexes give nil, and
    // so does a show without slides. A slide whose section the show lacks is the show's
    // background over its window, cut in (the log names the slide once). The caller owns the
    // slide. Loading errors of the slide's content raise what the object model raises.
    TRef<TKovSlide> CreateSlide(int32_t index, int32_t loop);
    // A slide of an object-tree transition from its block; nil for a nil node.
    TRef<TKovSlide> CreateEffectSlide(TIniList* node);
    // The show's dialog "help" or a custom dialog by name (a TKovDialog); nil when the show has
    // none of that name.
    TRef<TKovSlide> CreateDialogSlide(const UnicodeString& name);
    // A container for playback index index (>= -1) with the current clock (which must be set:
    // assertion). A slide that fails to load leaves the container without a slide.
    TRef<TDrawContainer> CreateContainer(int32_t index);
    // The window of a playback index, every value a finite number (see kSlideTimeLimit).
    TSlideTiming GetTiming(int32_t index);
    // The playback indexes (first, last) visible at time (ms, compared as whole ms): first the
    // earliest slide whose window (outgoing transition included) has not ended, last the one
    // after it when its window has started, else first. A window holds its start but not its
    // end. Never below -1; (-1, -1) without slides; a show of no length stays on its last
    // slide.
    std::pair<int32_t, int32_t> FindSlidesAt(double time);
    // The largest playback index the producer builds.
    int32_t MaxIndex();

    TRef<TKovSource> Source;
    TRef<TKovSlideHost> Host;
    bool OwnsHost = false;  // the producer made Host
    // View state, written by SetViewSize under the view lock.
    TSize ViewSize{0, 0};
    float ZoomX = 100, ZoomY = 100;
    double Aspect = 1.333333333;
    bool Cover = false;
    TPointF Centre{0, 0};
    TSize SlideSize{0, 0};
    TSize ScreenSize{1920, 1080};
    bool FullFixedSize = false;
    std::atomic<int32_t> Cursor{0};
    bool RenderMode = false;
    TRef<TTiming> CurrentTiming;  // set by the owner before containers are built

private:
    struct TViewBox;
    TRect SlideRectLocked() const;
    bool SlideSizePercentLocked(TSizeF& size) const;
    void ScaleToFrame(TKovSlide* slide, TSizeF native) const;
    // Logs the first time only that slide index (of the first run) has no section.
    void LogMissingSection(int32_t index);
    std::shared_ptr<TViewBox> FView;
    std::mutex FMissingLock;
    std::vector<int32_t> FMissingLogged;  // sorted  // the lock, and the frame size the host's callback reads
};

// The clock of a slide cache: real by default; tests inject one that moves only when asked.
class TSlideCacheClock : public TRefObject {
public:
    virtual int64_t NowMs();
    virtual void Sleep(uint32_t ms);
};

// The containers around a show time. See the module comment for threads.
class TSlideCache : public TRefObject {
public:
    // A container the cache has just built, before it joins the set (the loader prepares it).
    using TAddEvent = std::function<void(TSlideCache* cache, TDrawContainer* container)>;
    // The set after a change: items[0 .. count - 1], ordered by index, borrowed for the call.
    using TChangeEvent =
        std::function<void(TSlideCache* cache, TDrawContainer* const* items, int32_t count)>;

    // producer must be given and minCount lie in 1..3 (assertions; clamped). Holds a
    // reference to the producer. clock nil: real time.
    TSlideCache(TSlideProducer* producer, int32_t minCount, TRef<TSlideCacheClock> clock = {});
    void Dispose() override;

    // Makes the set exactly the visible slides at time and at least MinCount from the first:
    // builds every missing one now. True when the set changed.
    bool Update(double time);
    // One step of building ahead: drops what lies outside the MinCount slides from the one at
    // time (keeping at least one), else builds the first missing one, else (at most every
    // 100 ms) rebuilds the slides made for another view size, pausing 50 ms after each. True
    // when it did work. With MinCount 3 and standing (the show does not play: paused, or
    // stepped through by hand) the slides kept start one before the one at time, which is
    // built after the others.
    bool Prefetch(double time, bool standing = false);
    // Frees every container (no callbacks).
    void Clear();

    TSlideProducer* Producer() const { return FProducer.Get(); }
    TDrawContainer* Get(int32_t i) const
    {
        return (i >= 0 && i < Count) ? Items[i].Get() : nullptr;
    }

    int32_t First = kEmptyCacheFirst;
    int32_t Count = 0;
    TRef<TDrawContainer> Items[kSlideCacheCapacity];
    int32_t MinCount = 1;
    int64_t LastRebuild = 0;
    TAddEvent OnAdd;
    TChangeEvent OnChange;

private:
    TRef<TDrawContainer> Build(int32_t index);
    void Changed();
    void InsertAt(int32_t pos, TRef<TDrawContainer> c);
    TRef<TDrawContainer> RemoveAt(int32_t pos);
    bool DropAll();
    TRef<TSlideProducer> FProducer;
    TRef<TSlideCacheClock> FClock;
};

}  // namespace kov
