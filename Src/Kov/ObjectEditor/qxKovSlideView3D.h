// qxKovSlideView3D - the object editor's picture of the slide being edited: zoom and pan, the
// mapping between view pixels and slide pixels, the selection it outlines, and the overlay it
// draws over the slide (shaded surroundings, outlines, handles, pivot, grid, safe TV zone,
// rubber band).
//
// The view does not interpret drags: the editor window asks it for the scale, the mapping and
// the object under a point, and tells it the outcome (selection, rubber band, time) inside
// update brackets. The overlay is a list of quads computed from the view's state alone
// (BuildSlideViewOverlay), so what is drawn can be checked without a GPU. Main thread only.
#pragma once
#include "Dev3DMath.h"
#include "KovEditorGrid.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qxFrame3DPanel.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kov {

class T3DDrawer;
class TImage;
class TSysBitmap;
class TFileAccessorIntf;
class TIniSection;
class TKovSlideHost;
class T3DScreen;
class TDrawItem;
class TDrawer;
struct TDrawView;
class TRefObject;
class TVideoFrameFactory;
class TKovObject;
class TKovObjectProps;
class TKovSlide;

// The editor's zoom box texts. p is a percentage, clamped to 5..10000; the text is
// round(p * 100) (halves to even) with the program's decimal separator before the last two
// digits, trailing zeros and a bare separator removed: 100 -> "100", 12.5 -> "12.5".
UnicodeString ZoomToText(double percent);
// A trailing "%" removed, the first "," read as ".", the rest a decimal number; unreadable
// text or a value below 0.00001 gives 0 (fit), anything else is clamped to 5..10000.
double TextToZoom(const UnicodeString& text);

// The checkerboard behind transparent pictures: w x h in 8 x 8 cells, opaque white where the
// cell's row and column have the same parity, 0xFFCCCCCC elsewhere. Nil for a side below 1
// or above 4096. The caller owns the image.
TRef<TImage> MakeCheckerImage(int32_t width, int32_t height);
// The same picture as a 32-bit bitmap (A8R8G8B8); nil for the same sizes.
TRef<TSysBitmap> MakeCheckerBitmap(int32_t width, int32_t height);

// The picture a slide shown in the view gets for picture number (effect pictures 1 and 2):
// the built-in 640 x 427 sample pictures, decoded anew; nil for other numbers. Any thread.
TRef<TImage> SlideViewSamplePicture(int32_t number);

// Grid settings; the editor copies the record in and out whole.
using TViewGridOptions = TEditorGridSettings;

// The view's layout inputs and the mapping they give. Pure values: tests and the fuzz target
// build it directly.
struct TSlideViewGeometry {
    TRect ViewRect{};          // in the control's pixels
    int32_t ScreenWidth = 0;   // the project screen, slide pixels
    int32_t ScreenHeight = 0;
    float Zoom = 0;            // below 0.0001 (or not a number): fit
    float PanX = 0, PanY = 0;  // fractions of the screen width and height
    // Filled by Layout.
    TPointF Origin{};
    TRect SlideRect{};  // the slide in view pixels (the view rectangle's offset included)

    // Zoom when set, else the fit scale: min(rw / (|sw| + 32), rh / (|sh| + 32)), at least
    // 0.05, so a fitted slide keeps 16 slide pixels of margin on each side.
    double GetScale() const;
    // Origin and SlideRect for the current inputs.
    void Layout();
    // The view position of a slide point, projected toward the camera (sw/2, sh/2, -sh) onto
    // the slide plane first; points at depth 0 keep their x and y.
    TPointF SlideToView(TVec3F p) const;
    // The inverse for points at depth 0, in the same control pixels as SlideToView; false when
    // the scale is 0.00001 or less.
    bool ViewToSlide(float x, float y, TPointF& p) const;
};

// One filled quad of the overlay, in view pixels, corners in order around it.
struct TOverlayQuad {
    enum TKind : uint8_t {
        Background,  // the view's colour, behind and around the slide
        Shade,       // the shaded surroundings of the slide
        SafeZone,
        Outline,
        Grid,
        HandleFrame,  // the light green square of a handle
        HandleInside, // its black inside
        Pivot,        // the pivot mark's square (or the centre mark picture's place)
        RubberFill,
        RubberFrame,
        CentreMark,   // the centre mark picture's place at the pivot
    };
    TPointF P[4]{};
    TColor32 Color = 0;
    TKind Kind = Background;
};

// What the overlay needs of one selected object, in selection order.
struct TOverlayObject {
    TVec3F Corners[4]{};  // slide space, half a slide pixel outward
    TVec3F Pivot{};
    bool Marked = true;    // its "TreeNode" flags say selected and it is not a splitter
    bool Invisible = false;
};

// Duration and transition times of the shown slide, ms.
struct TSlideTimes {
    int32_t Duration = 0;
    int32_t TransitionIn = 0;   // into the slide
    int32_t TransitionOut = 0;  // out of it
};

// The view state a frame is drawn from.
struct TSlideViewOverlayState {
    TSlideViewGeometry Geometry;  // laid out
    bool HasSlide = false;
    bool Playing = false;
    bool SafeTVZone = false;
    bool GridVisible = false;
    TViewGridOptions Grid = GridDefaultSettings;
    bool MarkInvisibleOnly = false;
    int32_t HandleIndex = -1;
    int32_t HandleRadius = 3;     // pixels at the control's scale
    TSize CentreMarkSize{0, 0};   // as drawn; 0 x 0: a handle square marks the pivot
    TRect RubberBand{};           // view-rectangle coordinates; empty: none
    TColor32 BackColor = 0xFF333333;
    TColor32 ShadeColor = 0xAA333333;
    TColor32 SelectionColor = 0xFF3399FF;
};

constexpr TColor32 kOutlineColor = 0xFFA0DC00;
constexpr TColor32 kSafeZoneColor = 0xE464648C;  // (100, 100, 140) at 228

// Every quad of a frame over (and around) the slide picture, in drawing order. The slide
// itself is not in the list: it is drawn between the first background quad and the rest.
std::vector<TOverlayQuad> BuildSlideViewOverlay(const TSlideViewOverlayState& state,
                                                std::span<const TOverlayObject> selection);

// Draws quads through drawer's box primitive (one colour at all corners, its alpha as given),
// in order; quads with an empty side are skipped. A centre mark quad shows centreMark
// stretched over it through the bitmap primitive (without a picture, the quad's colour).
void DrawOverlayQuads(TDrawer& drawer, std::span<const TOverlayQuad> quads,
                      TImage* centreMark = nullptr);

// The four bands between outer and inner (above at full width, left and right at the inner
// height, below at full width); empty bands are left out.
void AddBands(std::vector<TOverlayQuad>& out, const TRect& outer, const TRect& inner,
              TColor32 color, TOverlayQuad::TKind kind);

// Objects that cannot be seen on the slide: splitters, viewports, mask stencils and mask
// contents, objects whose opacity is below 0.0001, and boxes whose fill shows nothing
// (IsClearBoxFill).
bool IsInvisibleObject(TKovObjectProps* props);
// Whether an ancestor (not props itself) is a mask stencil.
bool IsInsideStencil(TKovObjectProps* props);

// The slide view control. It shows a slide the editor hands it (built from the project's
// sections) and keeps the selection in tree order.
class TSlideView3D : public TFrame3DPanel {
public:
    // The colours come from the owner's style set (InitControls).
    explicit TSlideView3D(TFrameControl* owner);
    void Dispose() override;
    // BackColor is the style set's colour ramp at 0.2, ShadeColor the same with alpha 0xAA;
    // without a style set both keep their defaults.
    void InitControls() override;
    void Resize() override;

    // Builds slide slideIndex (0-based) of slideCount from the sections OnGetSection answers
    // ("Main", "Slide<index + 1>"), timed by OnGetSlideEnd, at slideStart + cursorTime (ms).
    // Without OnGetSection or without the slide's section the view is left without a slide.
    // The screen size is the show's size of "Main" (the default one for a size no show can
    // have).
    void SetSlide(int32_t slideIndex, int32_t slideCount, const TSlideTimes& times,
                  double slideStart, double cursorTime);
    // The same slide again from its sections (fresh state), at BaseTime + cursorTime.
    void ReloadSlide(double cursorTime, int32_t slideCount, const TSlideTimes& times);
    // Values written into the blocks of these objects (a colour tried, a shadow applied) show
    // at once: each object of the slide shown that stands for one of them (the same props, else
    // the same GUID) reads its block and its children's again, in place, and the slide is
    // placed at the edit time and redrawn. Props, objects and the selection stay what they
    // were, so whoever holds them keeps valid pointers. The number of objects read again.
    int32_t ReloadObjects(std::span<TKovObjectProps* const> list);
    // The slide shown (the view takes a reference; nil clears). The slide's objects are placed
    // by the caller at the edit time.
    void SetSlideObject(TKovSlide* slide);
    void ClearSlide();
    TKovSlide* GetSlide() const;
    // Moves the edit time inside the slide (ms from its start), places the objects there and
    // refreshes the picture (RefreshVideo).
    void SetTime(double t);
    // Whether every object of the slide has its content for the edit time (video clips wait
    // for their frames); true without a slide.
    bool IsReady() const;
    // Nothing while playing or without a slide; a ready slide is redrawn, otherwise the view
    // asks again at the end of the form's current update, until the frames are there.
    void RefreshVideo();
    void Update() override;

    void SetScreenSize(int32_t width, int32_t height);
    // zoom 0: fit.
    void SetZoom(float zoom, float panX, float panY);
    void SetInsets(const TRect& insets);
    TRect GetViewRect() const;
    double GetScale() const;
    // The layout of the current state (the geometry of the next frame).
    TSlideViewGeometry GetGeometry() const;
    TPointF SlideToView(TVec3F p) const;
    // x and y in the control's own pixels, as SlideToView gives them.
    bool ViewToSlide(float x, float y, TPointF& p) const;
    // The props of the object under view point (x, y); nil without a slide or off it.
    TKovObjectProps* ObjectAt(float x, float y);
    // Depth first, parents before children; nil when none has it.
    TKovObject* FindObjectByGUID(const TByteString& guid) const;
    TKovObjectProps* FindPropsByGUID(const TByteString& guid) const;
    // The single object with that GUID, with handles or outlines only; false when not found
    // (the selection is then emptied).
    bool SelectObject(const TByteString& guid, bool withHandles);
    // Every object whose GUID is in list, in tree order whatever the order of list;
    // focusIndex becomes the handle index when it is inside the number found, else -1.
    void SetSelection(std::span<TKovObjectProps* const> list, int32_t focusIndex);
    void ClearSelection();
    int32_t SelectedCount() const { return int32_t(Selection.size()); }
    const std::vector<TKovObject*>& GetSelection() const { return Selection; }
    int32_t GetHandleIndex() const { return HandleIndex; }
    void SetRubberBand(const TRect& r);
    void SetGrid(const TViewGridOptions& options, bool visible);
    void SetSafeTVZone(bool on);
    // The strength of the unsharp mask over the slide's picture (as the show's screen
    // sharpening takes it); |amount| up to 0.0001, or not a number, switches it off.
    void SetUnsharpAmount(float amount);
    void SetPlaying(bool on);
    // The picture drawn at the pivot of a single selected object (the view takes a
    // reference; nil: a handle square). Above a handle radius of 3 it is scaled like the
    // control, else drawn 1:1.
    void SetCentreMark(TImage* image);
    TImage* GetCentreMark() const { return FCentreMark.Get(); }

    // Update brackets: redraws asked for inside them become one, at the outermost end.
    int32_t BeginUpdate(int32_t delta = 1);
    int32_t EndUpdate();
    int32_t ResetUpdate();
    void Redraw(bool full = false);

    // The overlay of the next frame.
    std::vector<TOverlayQuad> BuildOverlay() const;
    TSlideViewOverlayState OverlayState() const;

    // Draws a frame through the panel's 3D screen: the drawer is made on the first paint.
    void Paint3D(T3DScreen* screen, const TRect& rect, const TScreenView& view) override;
    // Notes where the form's surface puts the view, then paints as the panel does.
    void Paint(TDrawSurfaceEx* surface) override;
    // One frame of the view (the background, the slide at its place, the overlay) through
    // drawer, whose view maps the control 1:1 onto its pixels. False when a pass was refused.
    bool RenderFrame(T3DDrawer* drawer, const TDrawView& view);
    // The passes of a frame: 0 the background, 1 the overlay over the slide, 2 the slide
    // through the drawer's screen sharpening.
    void DrawPhase(TDrawer& drawer, int32_t phase);

    // How the view finds the project's sections (the answer is borrowed for as long as the
    // slide is shown); empty: SetSlide shows nothing.
    std::function<TIniSection*(const UnicodeString& name)> OnGetSection;
    // The end of slide number (from 1) in the show's times, where the next slide starts (0
    // outside the show); empty: every slide starts and ends at 0.
    std::function<double(int32_t number)> OnGetSlideEnd;
    TFileAccessorIntf* Accessor = nullptr;  // pictures of the objects; not owned; nil: none
    // The button themes' folder (with its separator); empty: the one the show's "Main" names.
    UnicodeString ResourceFolder;
    TSlideTimes SlideTimes;
    double BaseTime = 0;   // show time of the slide's start, ms
    double SlideTime = 0;  // edit time inside the slide, ms
    int32_t SlideIndex = -1;
    bool MarkInvisibleOnly = false;
    TViewGridOptions Grid = GridDefaultSettings;
    bool GridVisible = false;
    bool SafeTVZone = false;
    float UnsharpAmount = 0;
    bool Playing = false;
    TRect Insets{};
    TRect RubberBand{};
    TColor32 BackColor = 0xFF333333;
    TColor32 ShadeColor = 0xAA333333;
    int32_t UpdateLock = 0;
    bool RedrawPending = false;
    bool FullRedraw = false;
    // How often the view asked its frame to repaint (tests count it).
    int32_t InvalidateCount = 0;

    // The decoder of the slide's video clips, made over the 3D screen the view paints on (nil
    // while the view is on no such screen: the clips then wait for the first paint, and are
    // opened again there).
    TVideoFrameFactory* GetVideoFrameFactory();

private:
    void InvalidateView();
    TPoint FPaintOrigin{};   // the view's top left in the surface's pixels, while painting
    bool FPainting = false;
    bool LoadSlide(int32_t slideIndex, int32_t slideCount, double time);
    TRef<TKovSlideHost> FSlideHost;
    TRef<TKovSlide> FSlide;
    TRef<TImage> FChecker;  // lent to every slide host: tiled under empty mask contents
    TRef<TImage> FCentreMark;
    bool FVideoWait = false;  // a RefreshVideo is queued for the next update
    // The clips' frames are made on this screen's textures; a clip asked for it while there was
    // no screen yet, and opens again at the first paint.
    TRef<TVideoFrameFactory> FFrameFactory;
    T3DScreen* FFactoryScreen = nullptr;
    bool FClipsWaitForScreen = false;
    void OpenWaitingClips();
    TRef<TDrawItem> FSharpenItem;
    TDrawView* FSlideView = nullptr;  // the slide pass's view while a frame draws
    TRef<TDrawItem> FHost, FOverlayItem;
    TRef<T3DDrawer> FDrawer;
    T3DScreen* FDrawerScreen = nullptr;  // the screen FDrawer was made over
    std::vector<TKovObject*> Selection;  // not owned: the slide's objects, tree order
    int32_t HandleIndex = -1;
    int32_t ScreenWidth = 0, ScreenHeight = 0;
    float Zoom = 0, PanX = 0, PanY = 0;
};

}  // namespace kov
