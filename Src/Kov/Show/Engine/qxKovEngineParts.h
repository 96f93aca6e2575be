// qxKovEngineParts - what the show engine asks of the pieces it plays a show with: the slide
// loader and the slide sets it hands over, the root draw item, and the overlay; and the table
// through which the engine makes them.
//
// The engine never names the classes behind these faces: the show library's start-up fills
// EngineParts with the slide loader of the scene library's slide producer, its root item and the
// show overlay; tests put in their own. An entry left empty gives the engine no such piece: no
// loader, no show plays; no root, nothing is drawn; no overlay, no dialogs and no panel.
//
// Threads: slide sets are made on the loader's thread and handed to the engine on the main
// thread; everything else is called on the main thread under the engine's lock, except where
// said. The engine owns what the table makes.
#pragma once
#include "Dev3DMath.h"
#include "KovThirdSlide3.h"
#include "KovViewPort.h"
#include "KovShowModel.h"
#include "SysObj.h"
#include "qxActionStrings.h"
#include "qxKovSlide.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TDrawItem;
struct TDrawView;
class TFileAccessorIntf;
class TImage;
class TIniFile;
class TKovDrawController;
class TKovObject;
class TKovSource;
class TVideoFrameFactory;

// The action record of objects, the navigation panel and the player's commands.
using TKovActionInfo = ObjectAction;

// One loaded slide of a set: the loader's entry (kept alive by Holder), the slide object and
// its time window with the slide's playback number.
struct TEngineSlideEntry {
    TRef<TRefObject> Holder;     // the loader's entry; owns Slide
    TKovSlide* Slide = nullptr;  // nil: a slide that could not be built
    double Start = 0;            // its in-transition starts
    double End = 0;              // its out-transition starts (the next slide's start)
    double TransitionIn = 0;
    double TransitionOut = 0;
    int32_t Number = 0;          // the playback index
};

// A set of at most kCapacity loaded slides, ordered by playback index.
class TEngineSlideSet : public TRefObject {
public:
    static constexpr int32_t kCapacity = 3;
    void Dispose() override;
    // Appends; a fourth entry is an assertion failure.
    void Add(TEngineSlideEntry entry);
    // Releases the entries, last first.
    void FreeAll();
    int32_t Count() const { return int32_t(Items.size()); }
    const TEngineSlideEntry* Get(int32_t i) const;  // nil outside 0..Count - 1
    // One entry shows alone at t, or t lies in a transition whose two slides are both here.
    bool Covers(double t) const;

    TRefObject* Owner = nullptr;  // the loader that made the set; not owned
    std::vector<TEngineSlideEntry> Items;
};

class TEngineSlideLoader;

// What the engine gives a loader. The callbacks live as long as the engine.
struct TEngineLoaderParams {
    TKovSource* Source = nullptr;                // the loader takes a reference
    TKovDrawController* DrawController = nullptr;  // the view size; outlives the loader
    std::function<void(TKovSlide*)> SlideHook;   // handed to the slide producer
    std::function<TVideoFrameFactory*()> GetFrameFactory;
    // Loader thread: the pictures of "EffectResource:" images (numbered from 1); empty: none.
    std::function<TRef<TImage>(int32_t kind)> GetEffectResource;
    // Loader thread: a new slide may get its resources ready.
    std::function<void(TKovSlide*)> PrepareSlide;
    // Main thread: a changed set; the engine takes the entries it keeps out of it.
    std::function<void(TEngineSlideLoader*, TEngineSlideSet*)> SlidesLoaded;
    double StartMs = 0;
    int32_t Capacity = 3;
    bool Cover = false;  // the show covers the view instead of fitting into it
};

// The worker that keeps the slides around the show time loaded.
class TEngineSlideLoader : public TRefObject {
public:
    // The show time the loader loads for (the engine writes it every step; any thread).
    virtual void SetShowTime(double ms) = 0;
    virtual double GetShowTime() = 0;
    // Whether the show stands at the end of the slide it stopped at (see TTiming::HeldAtEnd);
    // set before the time it goes with.
    virtual void SetHeldAtEnd(bool) {}
    // Whether the show stands (paused): the loader keeps the slide before the time's then.
    virtual void SetStanding(bool) {}
    // How many loaded slides the engine waits for before it starts.
    virtual int32_t NeededCount() = 0;
    // Closes the hand-over (no set reaches the engine after this) and asks the worker to stop.
    // The engine then frees the loader on its killer thread (waiting for it first when the
    // loader is a worker monitor itself), so freeing may wait for the worker.
    virtual void Terminate() = 0;
    // A dialog slide of the show by name ("help" or a custom dialog); empty when none. The
    // caller owns it.
    virtual TRef<TKovSlide> CreateDialogSlide(const UnicodeString& name) = 0;
    // The show's picture fitted (or covering) into a view of this size, in view pixels.
    virtual TRectF FitShow(TSize view) = 0;
    // The show's native size (its slides' size in slide units).
    virtual TSizeF ShowSize() = 0;
};

// The draw item that stands for the whole picture at one show time.
class TEngineRoot : public TRefObject {
public:
    virtual TDrawItem* Item() = 0;  // what the drawer draws
    // The view of this frame, set before SetSlides: the fitted show in the view's pixels.
    virtual void SetView(const TDrawView& view) = 0;
    // Picks the slides and the transition phase for the set's clock (plus the time offset);
    // false when nothing is visible. overlay may be nil.
    virtual bool SetSlides(TEngineSlideSet* set, TDrawItem* overlay, bool running) = 0;
    // Added to the time every slide's clock reports: the last covered frame stays while the
    // slides of a new time load.
    virtual void SetTimeOffset(double ms) = 0;
    virtual void SetHiderColor(uint32_t rgb) = 0;  // 0x00RRGGBB
    virtual void SetUnsharpAmount(float percent) = 0;
};

// The overlay's calls back into the engine.
struct TOverlayCallbacks {
    std::function<bool()> IsPlaying;
    std::function<void(double ms)> Seek;
    std::function<void(double volume)> SetVolume;
    std::function<void()> TogglePause;
};

struct TEngineOverlayParams {
    TFileAccessorIntf* Accessor = nullptr;  // borrowed for the overlay's life
    TIniFile* Ini = nullptr;                // borrowed for the overlay's life
    TShowOptions Options;                   // what the show plays by
    double Duration = 0;
    double Volume = 0;
    TSize WindowSize;
    TOverlayCallbacks Callbacks;
    bool NoPanel = false;
    bool Plain = false;
    TEngineRoot* Root = nullptr;  // borrowed: the overlay paints its letterbox bars
    // The millisecond clock of the overlay's fades and idle timer; empty: the system's.
    std::function<uint32_t()> Clock;
};

// The layer above the slides: logo, dialogs and navigation panel.
class TEngineOverlay : public TRefObject {
public:
    virtual TDrawItem* Item() = 0;
    virtual void Update(double showTime) = 0;
    // A dialog that holds the show is open.
    virtual bool IsModal() = 0;
    // kind 0 move, 1 down, 2 up, 3 other. hit: the object under the cursor, or nil.
    virtual void MouseEvent(uint8_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind,
                            TKovActionInfo& action, TKovObject*& hit, bool& handled) = 0;
    // 0 no panel or idle, 1 active, 2 over the panel.
    virtual int32_t GetCursorState() = 0;
    // Takes over the dialog (nil does nothing).
    virtual void ShowDialog(TRef<TKovSlide> dialog) = 0;
    virtual bool HasDialog() = 0;
    virtual void StartClosingDialog(int32_t index) = 0;  // -1: the top one
    virtual void CloseDialogsForNavigation() = 0;
    // Hides the panel's pictures (around captures).
    virtual void SetHidePanel(bool hide) = 0;
    // The view's new size (the window was resized).
    virtual void SetWindowSize(TSize size) {}
};

struct TEngineParts {
    std::function<TRef<TEngineSlideLoader>(const TEngineLoaderParams&)> CreateLoader = {};
    std::function<TRef<TEngineRoot>()> CreateRoot = {};
    std::function<TRef<TEngineOverlay>(const TEngineOverlayParams&)> CreateOverlay = {};
    // The mask pass of viewport objects (the drawing thread calls it); empty: the content
    // unmasked (DrawMaskedUnmasked).
    TDrawMaskedFunc DrawMasked = nullptr;
    // The letterbox bars the overlay paints over a root item; empty: PaintRootLetterbox.
    TPaintLetterboxFunc PaintLetterbox = nullptr;
};

// Filled at start-up; set on the main thread while nothing draws.
extern TEngineParts EngineParts;

}  // namespace kov
