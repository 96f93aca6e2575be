// qxFrameColorPalette - the image-based parts of the colour picker.
#include "qxFrameColorPalette.h"
#include "qxColorUtils.h"
#include "qxColorProfile.h"
#include "qxFrameControlStyles.h"
#include "qxDrawSurface.h"
#include "qxImage.h"
#include "qxNinePatchUtils.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {
namespace {

// round(f x 255), ties to even, limited to 0..255 (NaN gives 0).
uint8_t PaletteByte(double f)
{
    // With the default rounding mode a tie goes to the even neighbour: 0.5 gives 127.5 and so 128.
    const double r = std::nearbyint(f * 255);
    // Written as a negated test so that NaN, for which every comparison is false, ends up here
    // too; casting NaN to a byte would be undefined.
    if (!(r > 0))
        return 0;
    // The limit is applied before the cast, since a double beyond the range of uint8_t has no
    // defined conversion.
    return r >= 255 ? 255 : uint8_t(r);
}

double PaletteUnit(double f) { return std::clamp(f, 0.0, 1.0); }

// A palette's hue: none below 0, 360 (drawn as 0) from 1 on.
double PaletteHue(double f)
{
    if (f < 0)
        return -1;
    return f >= 1 ? 360 : f * 360;
}

// A line's hue: none below 0, 0 from 1 on.
double LineHue(double f)
{
    if (f < 0)
        return -1;
    // Wraps to 0 at the end, so 0.5 gives 180 while 0 and 1 both give hue 0.
    return f >= 1 ? 0 : f * 360;
}

// The colour of three hue-model parameters, or of three bytes for RGB.
TFColor ModelColor(int32_t model, double p0, double p1, double p2)
{
    TFColor c;
    if (model == cmHSV)
        HSVToRGB(p0, p1, p2, c);
    else if (model == cmHSL)
        HSLToRGB(p0, p1, p2, c);
    return c;
}

// A 24-bit copy of an sRGB image mapped to the display's profile; the image itself when no
// mapping is needed or the mapping fails.
TRef<TImage> DisplayImageOf(TImage* image)
{
    TRef<TColorTransform> t = CreateColorTransform(SRGBProfile, GetDisplayColorProfile().Get());
    if (!t)
        return TRef<TImage>::Share(image);
    // Transform changes the bitmap it is given, so it works on a copy and the sRGB image stays as
    // it was. The pictures built here are opaque, so a copy without alpha loses nothing.
    TSysBitmap* src = GetImageSysBitmap(image, false, false, false);
    TRef<TSysBitmap> copy = CreateSysBitmap(src->Width(), src->Height(), R8G8B8);
    copy->CopyFrom(src);
    if (!t->Transform(copy.Get()))
        return TRef<TImage>::Share(image);
    return ImageFromBitmap(copy.Get(), true, u"");
}

}  // namespace

// Decides which component may be held fixed or varied in a model. The RGB and HSV tests rely on
// the ck constants being consecutive, so reordering them breaks this function. An unknown model
// fits no kind.
bool ColorKindFitsModel(int32_t model, int32_t kind)
{
    switch (model) {
    case cmRGB:
        return kind >= ckRed && kind <= ckBlue;
    case cmHSV:
        return kind >= ckHue && kind <= ckValue;
    // Tested one by one because value, which HSL does not have, must be left out.
    case cmHSL:
        return kind == ckHue || kind == ckSaturation || kind == ckLightness;
    }
    return false;
}

TRef<TImage> AllocPaletteImage(int32_t width, int32_t height, int32_t model, int32_t kind,
                               double fixed)
{
    KOV_ASSERT(width > 0 && height > 0);
    // The fixed component is converted once, before the loops. Only one of f and fixedByte is
    // used, depending on whether the kind belongs to RGB or to a hue model.
    double f = 0;
    uint8_t fixedByte = 0;
    if (kind >= ckRed && kind <= ckBlue)
        fixedByte = PaletteByte(fixed);
    else if (kind == ckHue)
        f = PaletteHue(fixed);
    else if (kind >= ckSaturation && kind <= ckLightness)
        f = PaletteUnit(fixed);
    else
        KOV_ASSERT_MSG(false, " >> AllocPaletteImage:  << ");
    KOV_ASSERT_MSG(ColorKindFitsModel(model, kind),
                   " >> AllocPaletteImage: A Fixed Parameter is Incorrect << ");

    TRef<TSysBitmap> b = CreateSysBitmap(width, height, A8R8G8B8);
    for (int32_t i = 0; i < height; ++i) {
        TFColorA* row = b->Row32(i);
        // Rows run downwards but v grows upwards, so the top row has v = 1. With a height of 128
        // the bottom row has 1 - 127/128 = 1/128, so v never quite reaches 0.
        const double v = 1 - double(i) / height;
        for (int32_t j = 0; j < width; ++j) {
            // Starts at 0 in the left column and stays below 1: at a width of 128 the last column
            // has 127/128, which as a hue is about 357.2 degrees.
            const double u = double(j) / width;
            TFColor c;
            // The two free components go to u and v in model order. GetPaletteColor uses the same
            // assignment, so a change here must be made there as well, or a picked colour would
            // differ from the pixel shown.
            switch (kind) {
            case ckRed:
                c = MakeColor3(fixedByte, PaletteByte(u), PaletteByte(v));
                break;
            case ckGreen:
                c = MakeColor3(PaletteByte(u), fixedByte, PaletteByte(v));
                break;
            case ckBlue:
                c = MakeColor3(PaletteByte(u), PaletteByte(v), fixedByte);
                break;
            case ckHue:
                c = ModelColor(model, f, u, v);
                break;
            case ckSaturation:
                c = ModelColor(model, u * 360, f, v);
                break;
            // Value or lightness is the third parameter in its model, so one call serves both,
            // with saturation running upwards.
            default:  // value or lightness
                c = ModelColor(model, u * 360, v, f);
                break;
            }
            row[j] = {c.b, c.g, c.r, 255};
        }
    }
    return ImageFromBitmap(b.Get(), true, u"");
}

// Computes the colour at a point of the palette without reading the picture, so it works for
// points between or beyond the pixels. h, s and value are HSV figures whatever the model is. When
// kind does not fit model the answer is false and no output is touched.
bool GetPaletteColor(double u, double v, int32_t model, int32_t kind, double fixed,
                     TFColor& color, double& h, double& s, double& value)
{
    if (!ColorKindFitsModel(model, kind))
        return false;
    if (model == cmRGB) {
        const uint8_t bu = PaletteByte(u), bv = PaletteByte(v), bf = PaletteByte(fixed);
        if (kind == ckRed)
            color = MakeColor3(bf, bu, bv);
        else if (kind == ckGreen)
            color = MakeColor3(bu, bf, bv);
        else
            color = MakeColor3(bu, bv, bf);
        RGBToHSV(color, h, s, value);
        return true;
    }
    double p0, p1, p2;
    if (kind == ckHue) {
        p0 = PaletteHue(fixed);
        p1 = PaletteUnit(u);
        p2 = PaletteUnit(v);
    } else if (kind == ckSaturation) {
        // A point left of the palette has u below 0 and so no hue; the other components are
        // limited to 0..1 instead.
        p0 = PaletteHue(u);
        p1 = PaletteUnit(fixed);
        p2 = PaletteUnit(v);
    } else {
        p0 = PaletteHue(u);
        p1 = PaletteUnit(v);
        p2 = PaletteUnit(fixed);
    }
    color = ModelColor(model, p0, p1, p2);
    // The HSV parameters are handed back as they are, because the byte colour cannot restore them:
    // at value 0 every hue and saturation gives the same black. A hue at the right edge comes back
    // as 360, not 0.
    if (model == cmHSV) {
        h = p0;
        s = p1;
        value = p2;
    } else {
        RGBToHSV(color, h, s, value);
    }
    return true;
}

// t drives the component named by kind; param1 and param2 fill the other two in model order. For
// ckGreen, param1 is red and param2 is blue; for ckSaturation they are hue and value or lightness.
TFColor ColorLineColor(double t, int32_t model, int32_t kind, double param1, double param2)
{
    TFColor c;
    switch (kind) {
    case ckRed:
        c = MakeColor3(PaletteByte(t), PaletteByte(param1), PaletteByte(param2));
        break;
    case ckGreen:
        c = MakeColor3(PaletteByte(param1), PaletteByte(t), PaletteByte(param2));
        break;
    case ckBlue:
        c = MakeColor3(PaletteByte(param1), PaletteByte(param2), PaletteByte(t));
        break;
    case ckHue:
        c = ModelColor(model, LineHue(t), PaletteUnit(param1), PaletteUnit(param2));
        break;
    case ckSaturation:
        c = ModelColor(model, LineHue(param1), PaletteUnit(t), PaletteUnit(param2));
        break;
    case ckValue:
    case ckLightness:
        c = ModelColor(model, LineHue(param1), PaletteUnit(param2), PaletteUnit(t));
        break;
    default:
        break;
    }
    KOV_ASSERT_MSG(ColorKindFitsModel(model, kind),
                   " >> TFrameColorLineEx.GetRGB: ChangedColor has Incorrect Value << ");
    return c;
}

double ColorBarPosition(int32_t barY, int32_t offsetY, int32_t parentHeight)
{
    if (parentHeight <= 0)
        return 0;
    // Widened to 64 bits so that the subtraction cannot overflow. With an offset of 5 and a parent
    // height of 100, 30 gives 0.25, 2 gives 0 and 110 gives 1.
    const int64_t y = std::clamp<int64_t>(int64_t(barY) - offsetY, 0, parentHeight);
    return double(y) / parentHeight;
}

TFrameColorPalette::TFrameColorPalette(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameColorPalette::Dispose()
{
    Image = nullptr;
    Display = nullptr;
    TFrameControl::Dispose();
}

void TFrameColorPalette::Rebuild()
{
    if (Width() <= 0 && Height() <= 0)
        return;
    // Display is derived from Image, so both are dropped together; otherwise Paint would go on
    // showing the mapped copy of the old picture.
    Image = nullptr;
    Display = nullptr;
    if (Width() > 0 && Height() > 0)
        Image = AllocPaletteImage(Width(), Height(), Model, Kind, Fixed);
    if (Frame())
        Frame()->Invalidate();
}

void TFrameColorPalette::Resize()
{
    Rebuild();
    TFrameControl::Resize();
}

void TFrameColorPalette::Paint(TDrawSurfaceEx* surface)
{
    if (!Image)
        return;
    TImage* shown = Image.Get();
    if (ColorManaged) {
        // The mapped copy is made at the first paint that needs it and kept until Rebuild or
        // SetColorManaged drops it.
        if (!Display)
            Display = DisplayImageOf(Image.Get());
        shown = Display.Get();
    }
    surface->DrawImageAt(shown, {0, 0, Width(), Height()}, 0, 0);
}

void TFrameColorPalette::ConstrainSize(int32_t& w, int32_t& h)
{
    w = std::max(w, GetPreferredWidth());
    // Uses the width already raised above, so the order matters: 100 x 50 becomes 128 x 128, and
    // 200 x 50 becomes 200 x 200.
    h = std::max(h, GetHeightForWidth(w));
}

int32_t TFrameColorPalette::HitTest(int32_t x, int32_t y)
{
    TControlStyles* st = GetStyles();
    // A margin around the palette counts as a hit, so its edges are easier to reach. At a scale of
    // 1.5 it is 7 pixels (7.5 truncated), and the horizontal scale serves both directions.
    const int32_t m = int32_t(5 * (st ? st->ScaleX : 1));
    return x >= -m && y >= -m && x < Width() + m && y < Height() + m ? 1 : 0;
}

int32_t TFrameColorPalette::GetPreferredWidth() { return 128; }

int32_t TFrameColorPalette::GetHeightForWidth(int32_t w) { return std::max(w, 128); }

void TFrameColorPalette::SetModel(int32_t model)
{
    if (model == Model)
        return;
    Model = model;
    // The kind has to fit before Rebuild, since AllocPaletteImage asserts it. Hue and saturation
    // survive a switch between HSV and HSL; otherwise the model's third component is taken.
    if (!ColorKindFitsModel(model, Kind))
        Kind = model == cmRGB ? ckBlue : model == cmHSV ? ckValue : ckLightness;
    Rebuild();
    // Comes last, so that whatever reacts to the change finds the new kind and picture in place.
    Change(nullptr);
}

void TFrameColorPalette::SetKind(int32_t kind)
{
    // A kind foreign to the current model is ignored without notice, so to change both, call
    // SetModel first.
    if (kind == Kind || !ColorKindFitsModel(Model, kind))
        return;
    Kind = kind;
    Rebuild();
    Change(nullptr);
}

void TFrameColorPalette::SetFixed(double fixed)
{
    if (fixed == Fixed)
        return;
    // Stored unlimited; the limits are applied when the picture is built.
    Fixed = fixed;
    Rebuild();
    Change(nullptr);
}

void TFrameColorPalette::SetColorManaged(bool on)
{
    if (on == ColorManaged)
        return;
    ColorManaged = on;
    // Image holds sRGB colours in either mode and stays; only the mapped copy is dropped.
    Display = nullptr;
    if (Frame())
        Frame()->Invalidate();
}

TFrameColorLineEx::TFrameColorLineEx(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameColorLineEx::Dispose()
{
    Image = nullptr;
    Display = nullptr;
    TFrameControl::Dispose();
}

TFColor TFrameColorLineEx::GetRGB(int32_t x, int32_t y) const
{
    // A vertical line has its highest value at the top: at height 100, y = 25 gives 0.75. The
    // lower limit of 1 prevents a division by zero while the control has no size.
    const double t = Vertical ? 1 - double(y) / std::max(Height(), 1)
                              : double(x) / std::max(Width(), 1);
    return ColorLineColor(t, Model, Kind, Param1, Param2);
}

void TFrameColorLineEx::Rebuild()
{
    Image = nullptr;
    Display = nullptr;
    if (Width() > 0 && Height() > 0) {
        TRef<TSysBitmap> b = CreateSysBitmap(Width(), Height(), A8R8G8B8);
        // The colour varies along one direction only, so it is computed once per row here and once
        // per column below.
        if (Vertical) {
            for (int32_t i = 0; i < Height(); ++i) {
                const TFColor c = GetRGB(0, i);
                TFColorA* row = b->Row32(i);
                for (int32_t j = 0; j < Width(); ++j)
                    row[j] = {c.b, c.g, c.r, 255};
            }
        } else {
            for (int32_t j = 0; j < Width(); ++j) {
                const TFColor c = GetRGB(j, 0);
                for (int32_t i = 0; i < Height(); ++i)
                    b->Row32(i)[j] = {c.b, c.g, c.r, 255};
            }
        }
        Image = ImageFromBitmap(b.Get(), true, u"");
    }
    if (Frame())
        Frame()->Invalidate();
}

void TFrameColorLineEx::Resize()
{
    // An unchanged size keeps the picture, which depends only on size, direction, model, kind and
    // the two parameters. Their setters call Rebuild themselves.
    const bool same = Image && Image->Params.Width == Width() && Image->Params.Height == Height();
    if (!same)
        Rebuild();
    TFrameControl::Resize();
}

void TFrameColorLineEx::Paint(TDrawSurfaceEx* surface)
{
    if (!Image)
        return;
    TImage* shown = Image.Get();
    if (ColorManaged) {
        if (!Display)
            Display = DisplayImageOf(Image.Get());
        shown = Display.Get();
    }
    surface->DrawImageAt(shown, {0, 0, Width(), Height()}, 0, 0);
}

int32_t TFrameColorLineEx::GetPreferredWidth()
{
    TControlStyles* st = GetStyles();
    const double scale = st ? st->ScaleX : 1;
    // The short side is 20 and the long side 128, each scaled and truncated; a vertical line at a
    // scale of 1.5 is at least 30 x 192.
    return int32_t((Vertical ? 20 : 128) * scale);
}

int32_t TFrameColorLineEx::GetHeightForWidth(int32_t)
{
    TControlStyles* st = GetStyles();
    const double scale = st ? st->ScaleY : 1;
    return int32_t((Vertical ? 128 : 20) * scale);
}

void TFrameColorLineEx::ConstrainSize(int32_t& w, int32_t& h)
{
    w = std::max(w, GetPreferredWidth());
    h = std::max(h, GetHeightForWidth(w));
}

void TFrameColorLineEx::SetVertical(bool vertical)
{
    if (vertical == Vertical)
        return;
    Vertical = vertical;
    Rebuild();
    Change(nullptr);
}

void TFrameColorLineEx::SetModel(int32_t model)
{
    if (model == Model)
        return;
    Model = model;
    // Falls back to the first component of the new model, where the palette takes the third. The
    // kind must be valid before Rebuild, because ColorLineColor asserts it.
    if (!ColorKindFitsModel(model, Kind))
        Kind = model == cmRGB ? ckRed : ckHue;
    Rebuild();
    Change(nullptr);
}

void TFrameColorLineEx::SetKind(int32_t kind)
{
    if (kind == Kind || !ColorKindFitsModel(Model, kind))
        return;
    Kind = kind;
    Rebuild();
    Change(nullptr);
}

void TFrameColorLineEx::SetParam1(double p)
{
    if (p == Param1)
        return;
    // Which component this is depends on the kind, so after SetKind the same number may mean
    // another component.
    Param1 = p;
    Rebuild();
    Change(nullptr);
}

void TFrameColorLineEx::SetParam2(double p)
{
    if (p == Param2)
        return;
    Param2 = p;
    Rebuild();
    Change(nullptr);
}

void TFrameColorLineEx::SetColorManaged(bool on)
{
    if (on == ColorManaged)
        return;
    ColorManaged = on;
    Display = nullptr;
    if (Frame())
        Frame()->Invalidate();
}

TFrameColorBar::TFrameColorBar(TDrawFrame* frame) : TFrameControl(frame)
{
    // The bar has to follow its parent's size; Dispose takes this handler out again.
    if (Parent())
        Parent()->GetEvents()->Add(fcResize, this);
    FollowParent();
}

void TFrameColorBar::Dispose()
{
    // Done before the base class is disposed of, so that the parent sends no more resize events to
    // this bar.
    if (Parent())
        Parent()->GetEvents()->RemoveHandler(this);
    Marker = nullptr;
    TFrameControl::Dispose();
}

void TFrameColorBar::FollowParent()
{
    // The bar sticks out of its parent by the offset on every side, leaving room for the marker at
    // both ends. A 20 x 128 parent with offsets of 5 gives -5, -5, 25, 133.
    if (Parent())
        SetBoundsRect({-OffsetX, -OffsetY, Parent()->Width() + OffsetX,
                       Parent()->Height() + OffsetY});
}

void TFrameColorBar::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameControl::HandleEvent(sender, code, param);
    if (code == fcResize && sender == Parent())
        FollowParent();
}

void TFrameColorBar::SetOffset(int32_t x, int32_t y)
{
    // Negative offsets count as 0, so the bar is never smaller than its parent.
    OffsetX = std::max(x, 0);
    OffsetY = std::max(y, 0);
    FollowParent();
}

void TFrameColorBar::SetVertical(bool vertical)
{
    if (vertical == Vertical)
        return;
    Vertical = vertical;
    // The marker's size follows the bar's width when vertical and its height otherwise, so it must
    // be made anew.
    Marker = nullptr;
    if (Frame())
        Frame()->Invalidate();
}

void TFrameColorBar::SetPosition(double position)
{
    // Neither limited nor compared with the old value: Change runs on every call, even for the
    // same position.
    Position = position;
    if (Frame())
        Frame()->Invalidate();
    Change(nullptr);
}

void TFrameColorBar::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    const bool press = mouse.Kind == fkDown && mouse.Button == fbLeft;
    // A move counts only while the left button is held. Positions past the ends are limited by
    // ColorBarPosition, so a drag stops at 0 or 1.
    const bool drag = mouse.Kind == fkMove && (mouse.Shift & ssLeft);
    if (!Parent() || !(press || drag))
        return;
    // Mouse positions are relative to the bar, and the offset turns them into parent positions.
    // Position 0 is the top of a vertical bar, whereas a vertical TFrameColorLineEx has its value
    // 1 there.
    SetPosition(Vertical ? ColorBarPosition(mouse.Pos.Y, OffsetY, Parent()->Height())
                         : ColorBarPosition(mouse.Pos.X, OffsetX, Parent()->Width()));
}

void TFrameColorBar::Resize()
{
    Marker = nullptr;
    TFrameControl::Resize();
}

void TFrameColorBar::ConstrainSize(int32_t& w, int32_t& h)
{
    w = std::max(w, 1);
    h = std::max(h, 1);
}

TRef<TImage> TFrameColorBar::CreateImage(int32_t thickness)
{
    TRef<TSysBitmap> b = CreateSysBitmap(thickness, thickness, A8R8G8B8);
    // The black line lies in the middle row, the same thickness / 2 that Paint subtracts when it
    // places the marker.
    TFColorA* row = b->Row32(thickness / 2);
    for (int32_t x = 0; x < thickness; ++x)
        row[x] = {0, 0, 0, 255};
    return ImageFromBitmap(b.Get(), true, u"");
}

void TFrameColorBar::Paint(TDrawSurfaceEx* surface)
{
    if (!Parent())
        return;
    const int32_t t = Vertical ? Width() : Height();
    if (t < 1)
        return;
    // Made on the first paint after a change of size or direction and then reused, so moving the
    // marker costs no new image.
    if (!Marker)
        Marker = CreateImage(t);
    if (!Marker)
        return;
    if (Vertical) {
        // The reverse of ColorBarPosition. With a parent height of 128, position 0.25, t = 30 and
        // offset 5, y is 32 - 15 + 5 = 22; the marker's middle row is then at 37, which maps back
        // to (37 - 5) / 128 = 0.25.
        const int32_t y = int32_t(std::trunc(Parent()->Height() * Position)) - t / 2 + OffsetY;
        surface->DrawImageAt(Marker.Get(), {0, y, t, y + t}, 0, y);
    } else {
        const int32_t x = int32_t(std::trunc(Parent()->Width() * Position)) - t / 2 + OffsetX;
        surface->DrawImageAt(Marker.Get(), {x, 0, x + t, t}, x, 0);
    }
}

}  // namespace kov
