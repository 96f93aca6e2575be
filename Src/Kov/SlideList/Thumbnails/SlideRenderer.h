// SlideRenderer - one slide of a project drawn off screen, as the show shows it at one moment,
// into an ordinary bitmap of a requested size.
//
// Not a show player: it builds the slide from copies of the project's "Main" and slide sections
// and the show's times as its caller holds them (the editor's slides) through the show's slide
// producer, and draws it with its own drawing chain (qxEditorDraw) on its own offscreen device.
// Used by one thread at a time (a thumbnail worker, the image export); several renderers run in
// parallel, the 3D layer's lock serialising their GL calls. Sections other than "Main" that the
// slide asks for while it loads come from the section callback; its answers are copied.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <memory>

namespace kov {

class TDrawManager;
class TIniSection;
class TSysBitmap;
struct TShowTimes;

// The size a thumbnail of a screen of aspect (width / height) gets in box: the box's width or
// height, the other side rounded (halves to even) and made even, then capped to the box and
// raised to at least 8 x 6 where the box allows. A box side below 1 gives (0, 0).
TSize FitSizeToAspect(TSize box, double aspect);

class TSlideRenderer : public TRefObject {
public:
    // A copy of the named project section, or nil when the project has none; called on the
    // renderer's thread. The renderer copies what it gets and does not free it.
    using TSectionFunc = std::function<TIniSection*(const UnicodeString& name)>;

    // noBorder: draw exactly the output size; otherwise the surface is one pixel larger on
    // every side and the output is its inside (no soft edge at the thumbnail's border).
    TSlideRenderer(TSectionFunc onGetSection, bool noBorder);
    void Dispose() override;

    // Builds slide slideIndex (0-based) for a box of width x height and returns the size of the
    // bitmap the caller must provide. Both sections must be given and the box at least 1 x 1
    // (assertions). times: the show's slide times as the caller holds them (the document's
    // "Times" is not read). takeOwnership: the renderer frees the sections (it works on copies
    // either way). effectIn and effectOut are the transition times into the slide and out of
    // it, in ms. Raises what loading the slide raises (times that run backwards, a slide whose
    // content cannot be built).
    TSize Prepare(TIniSection* slideSection, TIniSection* mainSection, const TShowTimes& times,
                  bool takeOwnership, int32_t slideIndex, int32_t effectIn, int32_t effectOut,
                  int32_t width, int32_t height, bool useSRGB = false);
    // Draws the prepared slide alone, just after its transition in has ended (at the next
    // slide's start when the transition outlasts the slide).
    bool DrawThumbnail(TSysBitmap* bitmap);
    // Draws the show at time (ms) around the prepared slide, transitions included, into the
    // top-left of bitmap (24- or 32-bit). False, bitmap untouched, when the frame could not be
    // drawn or read back. Prepare must have run (assertion).
    bool DrawAt(TSysBitmap* bitmap, double time);

    TSize GetRenderSize() const { return RenderSize; }
    TSize GetScreenSize() const { return ScreenSize; }
    // The drawing chain, kept across Prepare calls (nil before the first).
    TDrawManager* GetDrawManager() const;
    // How often the offscreen surface was resized.
    int32_t ResizeCount() const { return FResizeCount; }

    TSize RenderSize{0, 0};
    TSize ScreenSize{0, 0};
    bool NoBorder = false;
    TSectionFunc OnGetSection;

private:
    bool DrawSlides(TSysBitmap* bitmap, double time, bool ownOnly);
    struct TState;
    std::unique_ptr<TState> F;
    int32_t FResizeCount = 0;
};

}  // namespace kov
