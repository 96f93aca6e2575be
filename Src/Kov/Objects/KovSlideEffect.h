// KovSlideEffect - object-tree transitions: a small slide of its own, played from its start
// to its end while the transition runs, whose pictures may show the outgoing and the incoming
// slide.
//
// The scene's drawer asks CreateSlideEffectFilter for the renderer of such a transition and
// drives it through the renderer slots: SetPhase (the progress), SetSlides (the two slides),
// Prepare (both slides are in the effect buffers), then draws RootItem, then Finish. Drawing
// thread only.
#pragma once
#include "DrawItems.h"
#include "qxKovSlide.h"

namespace kov {

class TIniObject;

// What holds the two effect buffers while a transition is drawn (the scene's render targets).
class TEffectBufferOwner : public TRefObject {
public:
    // Buffer 0 holds the outgoing slide, 1 the incoming; null when there is none.
    virtual TRefObject* GetEffectBuffer(int32_t index) = 0;
};

// Rides on the store of an effect-buffer placeholder while a transition is drawn: the drawer
// draws Buffer in the picture's place.
class TEffectBufferTag : public TRefObject {
public:
    TRef<TRefObject> Buffer;
    int32_t Index = 0;
    void Dispose() override;
};

class TRealSlideFilter : public TSlideEffFilter {
public:
    // Reads whether the slides go without their backgrounds and where the background comes from.
    explicit TRealSlideFilter(TIniObject* block);
    void Dispose() override;

    int32_t CustomEffBg = 0;
    float LastFraction = 0;
    bool TransparentBg = false;
    TRef<TKovSlide> EffectSlide;

    // The drawer draws the effect slide itself.
    bool Draw(TEffController* controller) override { return false; }
    void SetPhase(float phase) override { SetTime(phase); }
    void SetSlides(TDrawItem* outgoing, TDrawItem* incoming) override;
    void Prepare(TRefObject* effecter) override;
    void Finish() override { UnbindBuffers(); }
    void ObjectModelHook() override {}

    // The effect slide at the fraction of its length; playing only while moving forward.
    void SetTime(float fraction);
    // The effect slide's background and items from the two slides, by CustomEffBg.
    void PrepareSlides(TKovSlide* a, TKovSlide* b);
    void BindBuffers(TEffectBufferOwner* owner);
    void UnbindBuffers();
};

// The renderer of an object-tree transition into slide from its block: null without a block
// (the drawer cross-fades then) or without a slide.
TRef<TDrawFilter> CreateSlideEffectFilter(TKovSlide* slide, TIniObject* block);
// The transition factory's way to an object-tree transition's renderer when the slide did not
// prepare one: (incoming slide, the transition's description object, both borrowed for the
// call) -> the same renderer from the transition's object block; empty when either is not
// what it should be (the factory cross-fades then).
TRef<TDrawFilter> ObjectTreeEffectFilter(TDrawItem* slide, TRefObject* description);

}  // namespace kov
