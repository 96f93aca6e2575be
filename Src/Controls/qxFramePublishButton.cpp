// qxFramePublishButton - the publish button of the top tool bars.
#include "qxFramePublishButton.h"
#include "qxFrameToolBar.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxBitmap.h"
#include "qxColors.h"
#include "qxDrawSurface.h"
#include "qxImage.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Our state pictures: layer 0 a 5 x 34 vertical gradient, layer 1 a rim (light top and left
// edge, dark bottom and right), 8 x 8 or 15 x 12 for the pressed state.
struct TPublishLook {
    // ARGB values with alpha in the top byte. The rim colours are partly transparent, so the
    // gradient shows through them.
    uint32_t Top, Bottom, Light, Dark;
};
// Indexed by state: 0 to 2 come from FState, 3 is chosen by Paint for a disabled button. The
// pressed look is the normal one with both colour pairs swapped, which makes the button seem
// sunken.
constexpr TPublishLook kLooks[4] = {
    {0xFF4A8BE8, 0xFF2C62C0, 0x60FFFFFF, 0x40000000},  // normal
    {0xFF6AA1FB, 0xFF3A74D6, 0x80FFFFFF, 0x40000000},  // hot
    {0xFF2C62C0, 0xFF4A8BE8, 0x40000000, 0x60FFFFFF},  // pressed
    {0xFFB0B4BA, 0xFF90949A, 0x40FFFFFF, 0x30000000},  // disabled
};

// Blends each byte on its own, alpha included; t 0 gives a, t 1 gives b. Halfway from 0x4A (74) to
// 0x2C (44) is 59. t must stay within 0 to 1, or a byte could spill into its neighbours.
uint32_t Mix(uint32_t a, uint32_t b, double t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

void LoadLayer(TNinePatch& record, int32_t w, int32_t h, const TRect& margins,
               const std::function<uint32_t(int32_t x, int32_t y)>& pixel)
{
    auto bitmap = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w, h, A8R8G8B8));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(bitmap->Row(y))[x] = pixel(x, y);
    NinePatchLoad(record, bitmap.Get(), margins.Left, margins.Top, margins.Right,
                  margins.Bottom);
}

}  // namespace

void LoadPublishStateImages(TNinePatchList& layers, int32_t state)
{
    // Clearing first lets a repeated load replace the layers instead of stacking more on top.
    NinePatchListClear(layers);
    const TPublishLook& look = kLooks[std::clamp(state, 0, 3)];
    // The 34 rows run from y 0 to 33, so dividing by 33 makes the first row exactly Top and the
    // last exactly Bottom.
    LoadLayer(layers[NinePatchListAppend(layers)], 5, 34, {0, 0, 0, 0},
              [&](int32_t, int32_t y) { return Mix(look.Top, look.Bottom, y / 33.0); });
    const int32_t w = state == 2 ? 15 : 8, h = state == 2 ? 12 : 8;
    // The margins keep the one-pixel rim in the part of the nine-patch that is not stretched
    // across the button.
    LoadLayer(layers[NinePatchListAppend(layers)], w, h, {3, 3, 1, 1},
              [&](int32_t x, int32_t y) -> uint32_t {
                  // Tested before the dark edge, so the top right and bottom left corners are
                  // light.
                  if (y == 0 || x == 0)
                      return look.Light;
                  if (y == h - 1 || x == w - 1)
                      return look.Dark;
                  // Fully transparent: inside the rim the gradient layer stays as it is.
                  return 0;
              });
}

TFramePublishButton::TFramePublishButton(TDrawFrame* frame) : TFrameControl(frame)
{
    StateLoader = LoadPublishStateImages;
    // This call creates FCaption, so it must come before the lines that use it.
    SetImageGap(Scale(3));
    FCaption->SetTextColor(0xFFFFFFFF);
    FCaption->SetCentered(1);
    // Lets the mouse through to the button, which would otherwise miss presses on its own text.
    FCaption->SetMouseTransparent(true);
    FCaption->GetEvents()->Add(fcChange, this);
    FShadow.SetColor(MakeColor3(128, 128, 128));
    FShadow.SetWide(true);
    const int32_t p = Scale(10);
    Padding = {p, p, p, p};
    SetSize(Scale(75), Scale(25));
}

void TFramePublishButton::Dispose()
{
    for (auto& b : FBitmaps)
        b.Reset();
    for (auto& l : FLayers)
        NinePatchListClear(l);
    FShadow.Clear();
    TFrameControl::Dispose();
}

void TFramePublishButton::SetImageGap(int32_t width)
{
    bool made = false;
    if (!FCaption) {
        FCaption = HandToParent(new TFrameCaption(CreateChildFrame()), u"caption");
        made = true;
    }
    // The spacer is found by name, so a later call resizes the existing one instead of adding
    // another.
    TFrameControl* gap = FCaption->FindControl(u"spacer", false);
    if (!gap)
        gap = HandToParent(new TFrameControl(FCaption->CreateChildFrame()), u"spacer");
    gap->SetSize(std::max(width, 0), 1);
    // A new layout is needed only for a new caption or one that no longer fits its width; a
    // smaller gap leaves the layout alone.
    if (made || FCaption->GetPreferredWidth() > FCaption->Width())
        Realign();
}

void TFramePublishButton::SetState(int32_t state)
{
    // Mouse moves set the state again and again; repainting is asked for only when it changes.
    if (FState == state)
        return;
    FState = state;
    Invalidate();
}

void TFramePublishButton::Realign()
{
    if (FLayoutLock > 0 || !FCaption)
        return;
    // SetSize below can come back here through Resize; the lock ends that loop.
    ++FLayoutLock;
    if (!AutoSize) {
        FCaption->SetBoundsRect({Padding.Left, Padding.Top, Width() - Padding.Right,
                                 Height() - Padding.Bottom});
    } else {
        // Here the button follows its caption: a caption of 60 x 15 with a padding of 10 on each
        // side makes it 80 x 35. In the other branch the caption fills what the padding leaves.
        FCaption->AdjustSize(kPreferredWidth);
        FCaption->SetPosition(Padding.Left, Padding.Top);
        SetSize(Padding.Left + FCaption->Width() + Padding.Right,
                Padding.Top + FCaption->Height() + Padding.Bottom);
    }
    --FLayoutLock;
}

void TFramePublishButton::Resize()
{
    TFrameControl::Resize();
    Realign();
}

void TFramePublishButton::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == FCaption && code == fcChange && AutoSize)
        Realign();
    TFrameControl::HandleEvent(sender, code, param);
}

// Returns the cached picture while the button keeps its size and renders a new one otherwise.
// Layers are loaded on first use and kept, so a StateLoader set after that has no effect on a
// state already loaded. The state indexes the arrays unchecked and must be within them. Nil when
// the state has no layers.
TImage* TFramePublishButton::StateBitmap(int32_t state)
{
    TRef<TImage>& cached = FBitmaps[size_t(state)];
    if (cached && cached->Params.Width == Width() && cached->Params.Height == Height())
        return cached.Get();
    TNinePatchList& layers = FLayers[size_t(state)];
    if (layers.Count == 0 && StateLoader)
        StateLoader(layers, state);
    cached = layers.Count > 0 ? CreateNinePatchListBitmap(Width(), Height(), layers)
                              : TRef<TImage>();
    if (cached)
        ++FRenderCount;
    return cached.Get();
}

void TFramePublishButton::Paint(TDrawSurfaceEx* surface)
{
    TFrameControl::Paint(surface);
    // FState is left alone, so an enabled button returns to the look it had.
    const int32_t state = IsEnabled() ? FState : 3;
    TImage* image = StateBitmap(state);
    TRef<TImage> fallback;
    // A state without layers borrows those of state 0, if they were loaded before. This picture is
    // not cached but rendered on each such paint.
    if (!image && FLayers[0].Count > 0) {
        fallback = CreateNinePatchListBitmap(Width(), Height(), FLayers[0]);
        image = fallback.Get();
    }
    if (image)
        surface->DrawImageAt(image, {0, 0, Width(), Height()}, 0, 0);
    // The shadow under the caption's text (the caption paints on top as a child).
    if (FCaption) {
        TFontParams font;
        FCaption->GetFont(font);
        const bool fontChanged = font.FontName != FShadow.Font.FontName ||
                                 font.Size != FShadow.Font.Size ||
                                 font.Style != FShadow.Font.Style;
        if (fontChanged || FCaption->GetText() != FShadow.Text) {
            FShadow.Text = FCaption->GetText();  // one rendering for the new font and text
            FShadow.SetFont(font);
        }
    }
    if (FShadow.Image) {
        const TPoint at = FShadow.GetImagePos(FCaption->GetBoundsRect());
        surface->DrawImageAt(FShadow.Image.Get(), {0, 0, Width(), Height()}, at.X, at.Y);
    }
}

void TFramePublishButton::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    // Keeps the mouse buttons only, so held keys do not affect the comparisons below.
    const TShiftState buttons = mouse.Shift & (ssLeft | ssRight | ssMiddle);
    if (mouse.Kind == fkDown) {
        // A press starts with the left button alone. Pressing a second button meanwhile clears
        // FPressed and so cancels the click.
        FPressed = mouse.Button == fbLeft && buttons == ssLeft;
        SetState(FPressed ? 2 : 1);
        return;
    }
    // FPressed tells a press begun here from a drag that came in with the button already down,
    // which shows only the hot look.
    SetState(buttons == ssLeft && FPressed ? 2 : 1);
    if (mouse.Kind == fkUp && mouse.Button == fbLeft && buttons == 0) {
        // Only a release inside clicks: dragging off the button is how a press is cancelled.
        const bool inside = mouse.Pos.X >= 0 && mouse.Pos.Y >= 0 && mouse.Pos.X < Width() &&
                            mouse.Pos.Y < Height();
        const bool pressed = FPressed;
        // The press is over before Click runs its handlers, and no member is touched after Click.
        FPressed = false;
        if (pressed && inside)
            Click();
    }
}

void TFramePublishButton::MouseLeave()
{
    TFrameControl::MouseLeave();
    // FPressed is kept, so coming back with the left button still held shows the pressed look
    // again.
    SetState(0);
}

void TFramePublishButton::EnabledChanged()
{
    TFrameControl::EnabledChanged();
    // Paint picks the disabled look by itself, so a repaint is enough.
    Invalidate();
}

TFrameControl* CreatePublishItem(TToolBarHelper& helper, TDrawFrame* frame, const UnicodeString&)
{
    auto* button = HandToParent(new TFramePublishButton(frame), u"");
    const double s = button->GetStyles() ? button->GetStyles()->ScaleX : 1;
    // Replaces the constructor's size. Fractions are cut off: at a scale of 1.5 the button is 150
    // x 37, not 38.
    button->SetSize(int32_t(std::trunc(100 * s)), int32_t(std::trunc(25 * s)));
    button->SetTabStop(false);
    button->GetEvents()->Add(fcClick, &helper);
    return button;
}

}  // namespace kov
