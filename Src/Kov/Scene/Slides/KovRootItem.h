// KovRootItem - the draw item of a whole frame at one show time: picks the visible slides and
// their transition from the slide cache's containers and draws them, with whole-frame
// sharpening, motion-blur sub-frames, the overlay layer or the hider bars.
//
// Not the slide builder (qxKovSlideUtils3) and not the passes themselves: it calls the scene
// drawer's composition passes through TRootPasses. Used on the drawing thread, under the
// owner's lock. It never owns the slides, overlay or transition states it is handed: they must
// live until the frame was drawn (the slide cache keeps them).
#pragma once
#include "DrawItems.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TDrawContainer;
class TKovFilter;

// Motion-blur sub-frames above this many are drawn as this many.
inline constexpr int32_t kMaxBlurFrames = 64;

// What the root draws a frame with. The scene drawer serves it; any other drawer gets plain
// drawing (level 0: no transitions, sharpening, motion blur or hider bars), and tests may
// record the calls.
class TRootPasses {
public:
    virtual ~TRootPasses() = default;
    // 2: masks, motion blur and sharpening are available.
    virtual int32_t GetCapabilityLevel() = 0;
    virtual bool DrawItem(TDrawItem* item, const TDrawView& view) = 0;
    virtual bool DrawTransition(TDrawItem* outgoing, TDrawItem* incoming, TKovFilter* state,
                                const TDrawView& view, TSizeF incomingSize) = 0;
    virtual void BeginAccumulation() = 0;
    virtual void Accumulate(double weight, double scale) = 0;
    virtual void EndAccumulation() = 0;
    virtual void BeginScreenSharpen() = 0;
    virtual void EndScreenSharpen(float amount) = 0;
    virtual TDrawView SharpenTargetView(const TDrawView& view) = 0;
    virtual void DrawHiderBars(uint32_t color) = 0;
};

class TRootItem : public TDrawItem {
public:
    explicit TRootItem(bool drawHider);
    void Dispose() override;

    bool IsChanged() override;
    // containers[0 .. count - 1] ordered by slide index (borrowed for the call); overlay may be
    // nil. Brings the picked slides and the transition to the time their clocks tell (plus
    // TimeOffset). False when no slide is visible.
    bool SetSlides(TDrawContainer* const* containers, int32_t count, TDrawItem* overlay,
                   bool playing);
    // A new frame: the slides of the last one become PrevSlides.
    void Reset();
    // Puts item at index (at most the current count: assertion), noting a change of item.
    void SetSlide(int32_t index, TDrawItem* item);
    // The running transition (nil: none), noting a change of its progress.
    void SetEffect(TKovFilter* state);
    // Draws through the scene drawer's passes when drawer is one, else plainly.
    bool Draw(TDrawer& drawer) override;
    // The frame through passes (see the module comment).
    bool DrawWith(TRootPasses& passes);
    // The hider bars in HiderColor when DrawHider is set.
    void DrawHiderIfAny(TDrawer& drawer);
    void DrawHiderIfAny(TRootPasses& passes);
    // View with the scene size of a slide object's native size.
    TDrawView SlideView(TDrawItem* item) const;

    std::vector<TDrawItem*> Slides;  // not owned; the last entry is the overlay (may be nil)
    std::vector<TDrawItem*> PrevSlides;
    bool DrawHider = false;
    TKovFilter* Effect = nullptr;  // not owned
    double EffectProgress = 0;
    double CurrentTime = 0;
    bool InTransition = false;
    TDrawView View;
    uint8_t HiderColor[3] = {0, 0, 0};  // red, green, blue
    float UnsharpAmount = 0;            // percent
    int32_t BlurFrames = 0;             // below 2: no motion blur; capped at kMaxBlurFrames
    double BlurFramesPow2 = 1;          // kept for the owners; Draw works it out itself
    int32_t BlurSpan = 0;               // ms; not above 0: no motion blur
    double TimeOffset = 0;

private:
    void SetSlideAt(int32_t index, TDrawItem* item, double loopOffset);
    void DrawSlides(TRootPasses& passes, bool sharpen);
    void SetSubFrameTime(double t, double progress0);
    std::vector<double> FLoopOffsets;  // per entry of Slides: its container's loop offset
};

}  // namespace kov
