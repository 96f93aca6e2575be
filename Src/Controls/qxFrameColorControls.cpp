// qxFrameColorControls - the colour picker's pages and edits.
#include "qxFrameColorControls.h"
#include "qxBitmapRescale.h"
#include "qxCaseFolding.h"
#include "qxColorProfile.h"
#include "qxColorUtils.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameColorHelper.h"
#include "qxFrameControlStyles.h"
#include "qxFrameDragDropUtils.h"
#include "qxFrameEdit.h"
#include "qxFrameMediaControls.h"
#include "qxFrameSpinEditHelper.h"
#include "qxLocal.h"
#include "qxStdFrameEdit.h"
#include "qxStyledControls.h"
#include "qyScreen.h"
#include <cmath>
#include "qxImage.h"
#include "qxInputTypes.h"
#include "qxNinePatchUtils.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <algorithm>

namespace kov {
namespace {

// The horizontal scale serves for both directions: the sizes in this file, heights included, are
// multiplied by it and then cut or rounded to whole pixels.
double StyleScale(TFrameControl* c) { return ControlStylesOf(c)->ScaleX; }

// The picture size step of a style scale: below 1.25, below 1.5, below 2, 2 and more.
int32_t ScaleStep(double scale)
{
    // The four steps index the size tables of the icon makers below, so each of those tables needs
    // exactly four entries. A scale of 1.3 gives step 1, and 3 still gives step 3.
    return scale < 1.25 ? 0 : scale < 1.5 ? 1 : scale < 2 ? 2 : 3;
}

TRef<TImage> BitmapImage(TSysBitmap* b) { return ImageFromBitmap(b, true, u""); }

// A null image and an image without a bitmap both count as 0 x 0, so callers need no test of their
// own before they do sums with the size.
TSize ImageSizeOf(TImage* image)
{
    TBitmap* b = image ? image->GetBitmap() : nullptr;
    return b ? TSize{b->Width(), b->Height()} : TSize{0, 0};
}

// Draws image centred on the control's rectangle of w x h.
void DrawCentred(TDrawSurfaceEx* surface, TImage* image, int32_t w, int32_t h)
{
    const TSize sz = ImageSizeOf(image);
    // An odd remainder is cut: a 9 pixel image in an 11 pixel control starts at 1, in a 12 pixel
    // control also at 1. An image larger than the control gets a negative start and hangs over on
    // both sides.
    const int32_t x = (w - sz.Width) / 2, y = (h - sz.Height) / 2;
    surface->DrawImageAt(image, {x, y, x + sz.Width, y + sz.Height}, x, y);
}

// The four edges are one pixel thick and lie inside r, whose right and bottom are exclusive.
void FrameRect(TDrawSurfaceEx* surface, const TRect& r, TColor32 color)
{
    // Layouts can come out empty, for instance a page too low for its box. Without this test the
    // one pixel edges would still be drawn outside such a rectangle.
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    surface->FillRect({r.Left, r.Top, r.Right, r.Top + 1}, color);
    surface->FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, color);
    surface->FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, color);
    surface->FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, color);
}

constexpr TColor32 kBevelColor = 0xFFA0A0A0u;
constexpr TColor32 kCheckerGrey = 0xFFCCCCCCu;

}  // namespace

// Each pixel is classed by its distance from the centre, without smoothing. At scale 1 the image
// is 9 x 9 with the centre at index 4: in the middle row, distance 4 is black, 3 is white, and 2
// and less stay transparent, so the picked colour shows through the ring.
TRef<TImage> MakeCaretRingImage(double scale)
{
    static const int32_t sizes[] = {9, 11, 14, 18};
    const int32_t n = sizes[ScaleStep(scale)];
    TRef<TSysBitmap> b = CreateSysBitmap(n, n, A8R8G8B8);
    const double c = (n - 1) / 2.0, outer = n / 2.0;
    // The rings grow in whole pixels: scale 1.5 still gives 1, scale 2 gives 2. The lower bound
    // keeps them visible at scales below 1.
    const double width = std::max(1.0, std::floor(scale));
    for (int32_t y = 0; y < n; ++y) {
        TFColorA* row = b->Row32(y);
        for (int32_t x = 0; x < n; ++x) {
            const double d = std::hypot(x - c, y - c);
            TFColorA px{0, 0, 0, 0};
            if (d <= outer && d > outer - width)
                px = {0, 0, 0, 255};  // black outside
            else if (d <= outer - width && d > outer - 2 * width)
                px = {255, 255, 255, 255};  // white inside, so it shows on any colour
            row[x] = px;
        }
    }
    return BitmapImage(b.Get());
}

// Builds a triangle pointing right, row by row, and returns the bitmap instead of an image because
// TFrameKOVColorBar copies its rows pixel by pixel.
TRef<TSysBitmap> MarkerArrowBitmap(double scale)
{
    static const int32_t widths[] = {8, 10, 12, 16}, heights[] = {9, 11, 14, 18};
    const int32_t w = widths[ScaleStep(scale)], h = heights[ScaleStep(scale)];
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, A8R8G8B8);
    const double mid = (h - 1) / 2.0;
    for (int32_t y = 0; y < h; ++y) {
        TFColorA* row = b->Row32(y);
        // The row's length falls linearly from the middle to the edges. The added 0.5 keeps the
        // outermost rows above zero: with w 8 and h 9, row 4 reaches 8 and fills all eight pixels,
        // while row 0 reaches 0.89 and still fills one.
        const double reach = w * (1.0 - std::abs(y - mid) / (mid + 0.5));
        for (int32_t x = 0; x < w; ++x)
            row[x] = x + 0.5 <= reach ? TFColorA{64, 64, 64, 255} : TFColorA{0, 0, 0, 0};
    }
    return b;
}

TRef<TImage> MakeMarkerArrowImage(double scale)
{
    TRef<TSysBitmap> b = MarkerArrowBitmap(scale);
    return BitmapImage(b.Get());
}

TRef<TImage> MakePipetteIcon(double scale)
{
    static const int32_t sizes[] = {20, 25, 30, 40};
    const int32_t n = sizes[ScaleStep(scale)];
    TRef<TSysBitmap> b = CreateSysBitmap(n, n, A8R8G8B8);
    // The shape is laid out on a grid of 20 units, and k turns units into pixels: 1 for the 20
    // pixel icon, 1.25 for the 25 pixel one.
    const double k = n / 20.0;
    // A tube from the tip at the bottom left to a bulb at the top right.
    for (int32_t y = 0; y < n; ++y) {
        TFColorA* row = b->Row32(y);
        for (int32_t x = 0; x < n; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Distance from the segment (3k, 17k) .. (13k, 7k).
            const double ax = 3 * k, ay = 17 * k, bx = 13 * k, by = 7 * k;
            const double dx = bx - ax, dy = by - ay;
            // t is the place along the segment nearest to the pixel, 0 at the tip and 1 at the
            // bulb end. The clamp makes pixels beyond the ends measure to the end point, which
            // rounds the tube off. The divisor is 200 k squared, so it is not zero.
            const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy),
                                        0.0, 1.0);
            const double tube = std::hypot(px - (ax + t * dx), py - (ay + t * dy));
            // The bulb is tested before the tube, so where the two overlap the bulb's colour wins.
            // The first quarter of the tube, t below 0.25, gets the tip's own colour.
            const double bulb = std::hypot(px - 15 * k, py - 5 * k);
            TFColorA c{0, 0, 0, 0};
            if (bulb <= 3.6 * k)
                c = {60, 60, 60, 255};
            else if (tube <= 1.6 * k)
                c = t < 0.25 ? TFColorA{200, 120, 40, 255} : TFColorA{90, 90, 90, 255};
            row[x] = c;
        }
    }
    return BitmapImage(b.Get());
}

// The alpha is overwritten with 255 before the text is made, so it is lost here. Callers that need
// it must keep it apart, as the edits panel does.
UnicodeString ColorHexText(TColor32 color)
{
    // "#RRGGBB" without its "#".
    return ColorToText(SetColor32Alpha(color, 255), 1, false).ToUnicode(1);
}

TColor32 ColorFromHexText(const UnicodeString& text) { return StrToColor32(u"#" + text); }

// Reads the text as a colour and writes it back. If the two differ in letter case alone, the typed
// text is returned unchanged, so lower case digits are not rewritten under the user.
UnicodeString NormalizeColorHexText(const UnicodeString& text)
{
    const UnicodeString written = ColorHexText(ColorFromHexText(text));
    return SameText(written, text) ? text : written;
}

// Works on the flat index, so Left from the start of a row goes to the end of the row above.
// Results are clamped as a whole instead of staying in the column: in a grid of 8 by 6, Up from 3
// gives -5 and ends at 0, and Down from 42 gives 50 and ends at 47.
int32_t PresetKeyIndex(int32_t index, uint16_t key, int32_t columns, int32_t rows)
{
    // An empty grid would give -1, and std::clamp must not be called with its upper bound below
    // its lower one.
    const int32_t last = std::max(columns * rows - 1, 0);
    int32_t next;
    switch (key) {
    case vkEnd:
        next = last;
        break;
    case vkHome:
        next = 0;
        break;
    case vkLeft:
        next = index - 1;
        break;
    case vkRight:
        next = index + 1;
        break;
    case vkUp:
        next = index - columns;
        break;
    case vkDown:
        next = index + columns;
        break;
    default:
        // -1 tells the caller that the key is not for the grid. A real move cannot return it,
        // because of the clamp below.
        return -1;
    }
    return std::clamp(next, 0, last);
}

// One short side is enough for the small cells: 100 x 20 gets 4, 24 x 24 gets 8.
int32_t CheckerCellSize(int32_t width, int32_t height)
{
    return width < 24 || height < 24 ? 4 : 8;
}

// Returns a null image for an empty size. The top left cell is white, and a pixel is white when
// its column and row cells are both even or both odd: with cell 4, pixel (5, 0) takes the second
// colour and (5, 5) is white.
TRef<TImage> MakeCheckerImage(int32_t width, int32_t height, int32_t cell, TColor32 second)
{
    if (width < 1 || height < 1)
        return {};
    // The cell is a divisor in the loop below, so zero must not get through.
    cell = std::max(cell, 1);
    TRef<TSysBitmap> b = CreateSysBitmap(width, height, A8R8G8B8);
    const TFColorA white{255, 255, 255, 255};
    // The pattern is always opaque, whatever alpha the second colour brings.
    const TFColorA other = Color32ToColorA(SetColor32Alpha(second, 255));
    for (int32_t y = 0; y < height; ++y) {
        TFColorA* row = b->Row32(y);
        for (int32_t x = 0; x < width; ++x)
            row[x] = ((x / cell) & 1) == ((y / cell) & 1) ? white : other;
    }
    return ImageFromBitmap(b.Get(), true, u"");
}

// --- box caret ---------------------------------------------------------------------------------

TFrameColorBoxCaret::TFrameColorBoxCaret(TDrawFrame* frame, TFrameControl* box)
    : TFrameControl(frame), Box(box)
{
    const double s = StyleScale(this);
    Image = MakeCaretRingImage(s);
    // At scale 1 the control is 11 pixels wide around a 9 pixel ring, and being odd it has a true
    // middle pixel that can sit on the picked point.
    const int32_t n = int32_t(10 * s) + 1;
    SetSize(n, n);
    // The caret listens to the box because a press anywhere on the box must move it, not just one
    // that hits the small ring.
    if (Box)
        Box->GetEvents()->Add(fcMouseEvent, this);
    Place();
}

// Takes mouse events from the box and also from the box's parent, since the page registers the
// caret on itself. A left press starts tracking and moves the caret at once, moves then drag it,
// and a left release ends it.
void TFrameColorBoxCaret::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcMouseEvent && param && Box && (sender == Box || sender == Box->Parent())) {
        auto& m = *static_cast<TMouseEx*>(param);
        TPoint p = m.Pos;
        if (sender != Box) {
            // Events of the parent carry the parent's coordinates, while Point is relative to the
            // box. With the box at (12, 12), a press at (50, 30) becomes (38, 18). A press on the
            // bevel can come out negative and is clamped in Track.
            const TPoint b = Box->GetPosition();
            p = {p.X - b.X, p.Y - b.Y};
        }
        if (IsLeftPressAlone(m)) {
            Tracking = true;
            Track(p);
        } else if (m.Kind == fkUp && m.Button == fbLeft) {
            Tracking = false;
        } else if (m.Kind == fkMove && Tracking) {
            Track(p);
        }
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// The path for user input: limits the point to the box, moves the caret and fires fcChange.
// SetPoint is the silent counterpart for moves made by code.
void TFrameColorBoxCaret::Track(TPoint p)
{
    if (!Box)
        return;
    // The upper limit is the full width and height, not one less, because CaretUV divides by them:
    // only so can a drag to the far edge give exactly 1 or 0.
    p.X = std::clamp(p.X, 0, Box->Width());
    p.Y = std::clamp(p.Y, 0, Box->Height());
    // Dragging on outside the box keeps giving the same clamped point, and listeners should not
    // hear a change for that.
    if (p.X == Point.X && p.Y == Point.Y)
        return;
    Point = p;
    Place();
    FireEvent(fcChange, this);
}

// Fires nothing and does not limit p, so the caller must pass a point within the box. The page
// uses it to show values without getting them back as a change.
void TFrameColorBoxCaret::SetPoint(TPoint p)
{
    Point = p;
    Place();
}

// Puts the caret's middle on Point: with a width of 11, its pixel 5 lies on the point. The
// position is relative to the box, in whose frame the caret lives.
void TFrameColorBoxCaret::Place()
{
    SetPosition(Point.X - Width() / 2, Point.Y - Height() / 2);
    Invalidate();
}

void TFrameColorBoxCaret::Paint(TDrawSurfaceEx* surface)
{
    if (Image)
        DrawCentred(surface, Image.Get(), Width(), Height());
}

// --- arrow marker ------------------------------------------------------------------------------

TFrameKOVColorBar::TFrameKOVColorBar(TDrawFrame* frame) : TFrameColorBar(frame)
{
    // Must come before the calls below: the offsets are taken from the arrow's size, at scale 1 an
    // 8 x 9 arrow giving 11 and 4, and CreateImage falls back to the base class's image while
    // there is no arrow.
    Arrow = MarkerArrowBitmap(StyleScale(this));
    SetVertical(true);
    SetOffset(Arrow->Width() + 3, Arrow->Height() / 2);
}

// Builds a transparent square of the given thickness with the arrow at its left edge, centred in
// height, and its mirror image at the right edge.
TRef<TImage> TFrameKOVColorBar::CreateImage(int32_t thickness)
{
    if (!Arrow)
        return TFrameColorBar::CreateImage(thickness);
    TRef<TSysBitmap> b = CreateSysBitmap(thickness, thickness, A8R8G8B8);
    // The copy below does not touch the rows above and below the arrow, so they have to be cleared
    // here.
    for (int32_t y = 0; y < thickness; ++y)
        std::fill_n(b->Row32(y), thickness, TFColorA{0, 0, 0, 0});
    TSysBitmap* arrow = Arrow.Get();
    const int32_t top = (thickness - Arrow->Height()) / 2;
    for (int32_t y = 0; y < Arrow->Height(); ++y) {
        // With a thickness below the arrow's height the top is negative, and rows that fall
        // outside are dropped: for 7 and an arrow of 9, the top is -1 and the first and last arrow
        // rows are skipped.
        const int32_t ty = top + y;
        if (ty < 0 || ty >= thickness)
            continue;
        TFColorA* row = b->Row32(ty);
        const TFColorA* src = arrow->Row32(y);
        // Pixels copied past the middle are replaced by the mirror step. With a thickness of 10
        // and an arrow 8 wide, columns 5 to 7 take the values of columns 4 to 2.
        for (int32_t x = 0; x < std::min(Arrow->Width(), thickness); ++x)
            row[x] = src[x];
        // The right half mirrors the left: two arrows point at the line.
        for (int32_t x = thickness / 2; x < thickness; ++x)
            row[x] = row[thickness - 1 - x];
    }
    return BitmapImage(b.Get());
}

// --- picker page -------------------------------------------------------------------------------

TFrameColorPage::TFrameColorPage(TDrawFrame* frame, int32_t model, int32_t kind)
    : TFrameControl(frame)
{
    Box = HandToParent(new TFrameColorPalette(CreateChildFrame()), u"box");
    Box->SetModel(model);
    Box->SetKind(kind);
    // At lightness 0 every colour is black, so the box of an HSL lightness page is shown at 0.5
    // throughout. SetValues and HandleEvent keep to the same value.
    Box->SetFixed(model == cmHSL && kind == ckLightness ? 0.5 : 0.0);
    // The caret is a child of the box, which makes its Point relative to the box, and it reports
    // drags to the page by fcChange.
    Caret = HandToParent(new TFrameColorBoxCaret(Box->CreateChildFrame(), Box), u"caret");
    Caret->GetEvents()->Add(fcChange, this);
    Line = HandToParent(new TFrameColorLineEx(CreateChildFrame()), u"line");
    Line->SetVertical(true);
    Line->SetModel(model);
    Line->SetKind(kind);
    Marker = HandToParent(new TFrameKOVColorBar(Line->CreateChildFrame()), u"marker");
    Marker->GetEvents()->Add(fcChange, this);
    // The caret also follows presses on the bevel around the box.
    GetEvents()->Add(fcMouseEvent, Caret);
}

// At scale 1 this is 128 + 20 + 8 + 60 = 216: the least box, the line, the insets inside the two
// bevels and the gaps. Resize spends the same amounts, so the sums here, there and in
// GetHeightForWidth must be changed together.
int32_t TFrameColorPage::GetPreferredWidth()
{
    const double s = StyleScale(this);
    const int32_t g = int32_t(10 * s), a = int32_t(2 * s);
    return int32_t(128 * s) + int32_t(20 * s) + 4 * a + 6 * g;
}

// The box is square, so the height follows from the width left after the line and gaps: 216 wide
// at scale 1 gives 172.
int32_t TFrameColorPage::GetHeightForWidth(int32_t w)
{
    const double s = StyleScale(this);
    const int32_t g = int32_t(10 * s), a = int32_t(2 * s);
    return w - int32_t(20 * s) - 2 * g - 2 * a;
}

void TFrameColorPage::ConstrainSize(int32_t& w, int32_t& h)
{
    w = std::max(w, GetPreferredWidth());
    // The least height is the one that belongs to the preferred width, 172 at scale 1, so a wider
    // page is not forced to grow taller.
    h = std::max(h, std::min(GetHeightForWidth(w), GetHeightForWidth(GetPreferredWidth())));
}

void TFrameColorPage::Resize()
{
    TFrameControl::Resize();
    // Children never draw outside the page.
    if (Frame())
        Frame()->SetClip({0, 0, Width(), Height()}, true);
    const double s = StyleScale(this);
    const int32_t g = int32_t(10 * s), a = int32_t(2 * s);
    // The tighter of width and height decides the side of the square, and a page too small for its
    // gaps gets 0 instead of a negative side. At scale 1, 216 x 172 gives 152, and a box of 148
    // inside the bevel.
    const int32_t side = std::max(0, std::min(GetHeightForWidth(Width()) - 2 * g, Height() - 2 * g));
    FBoxBevel = {g, g, g + side, g + side};
    Box->SetBoundsRect({g + a, g + a, g + side - a, g + side - a});
    // The line's bevel has the same top and height as the box's, with one and a half gaps between
    // them.
    const int32_t lx = FBoxBevel.Right + g * 3 / 2;
    FLineBevel = {lx, g, lx + 2 * a + int32_t(20 * s), g + side};
    Line->SetBoundsRect({lx + a, g + a, FLineBevel.Right - a, g + side - a});
    // Caret and marker are placed by size, so the stored values are applied again after a resize.
    // Updating keeps the marker's fcChange from being taken for a user's move.
    ++Updating;
    SetValues(FA, FB, FC);
    --Updating;
}

void TFrameColorPage::Paint(TDrawSurfaceEx* surface)
{
    FrameRect(surface, FBoxBevel, kBevelColor);
    FrameRect(surface, FLineBevel, kBevelColor);
}

// Takes the three components scaled to 0..1: hue, saturation, and value or lightness. It stores
// them and spreads them over box, line, marker and caret. Callers raise Updating around it, so
// that HandleEvent ignores changes these calls set off.
void TFrameColorPage::SetValues(double a, double b, double c)
{
    FA = a;
    FB = b;
    FC = c;
    const int32_t bw = Box->Width() - 1, bh = Box->Height() - 1;
    // On a hue page the line holds the hue and the box the other two. On the other pages the line
    // holds the third component and the box has hue across and saturation upwards.
    if (Box->Kind == ckHue) {
        Box->SetFixed(a);
        // The hue line is drawn at full strength whatever the colour, so it need not follow the
        // caret.
        Line->SetParam1(1);
        Line->SetParam2(1);
        Marker->SetPosition(1 - a);
        Caret->SetPoint({int32_t(std::lround(bw * b)), int32_t(std::lround(bh * (1 - c)))});
    } else {
        Box->SetFixed(Box->Kind == ckLightness ? 0.5 : c);
        Line->SetParam1(a);
        Line->SetParam2(b);
        // Marker and caret count from the top while values grow upwards, hence the 1 - c here and
        // the 1 - b for the caret. A c of 0.25 puts the marker at 0.75.
        Marker->SetPosition(1 - c);
        Caret->SetPoint({int32_t(std::lround(bw * a)), int32_t(std::lround(bh * (1 - b)))});
    }
}

// Sets the page without firing fcChange. An HSL page reaches its own components through RGB, so a
// hue given with a grey does not survive there, while an HSV page keeps it.
void TFrameColorPage::SetHSV(double h, double s, double v)
{
    ++Updating;
    if (Box->Model == cmHSV) {
        // A negative hue stands for a colour without hue and is shown as 0. Otherwise degrees
        // become 0..1: 90 gives 0.25.
        SetValues(h < 0 ? 0 : h / 360, s, v);
    } else {
        TFColor c;
        HSVToRGB(h, s, v, c);
        double hh, ss, ll;
        RGBToHSL(c, hh, ss, ll);
        SetValues(hh < 0 ? 0 : hh / 360, ss, ll);
    }
    --Updating;
}

void TFrameColorPage::SetHSL(double h, double s, double l)
{
    ++Updating;
    if (Box->Model == cmHSL) {
        SetValues(h < 0 ? 0 : h / 360, s, l);
    } else {
        TFColor c;
        // The hue must be freed of its negative marker before the conversion, just as in the
        // direct branch above.
        HSLToRGB(h < 0 ? 0 : h, s, l, c);
        double hh, ss, vv;
        RGBToHSV(c, hh, ss, vv);
        SetValues(hh < 0 ? 0 : hh / 360, ss, vv);
    }
    --Updating;
}

// Converts straight into the page's own model, so the setter called next takes its direct branch
// and no second conversion is made.
void TFrameColorPage::SetColor(const TFColor& color)
{
    double h, s, v;
    if (Box->Model == cmHSL) {
        RGBToHSL(color, h, s, v);
        SetHSL(h, s, v);
    } else {
        RGBToHSV(color, h, s, v);
        SetHSV(h, s, v);
    }
}

// Turns the caret's pixel position into 0..1, with v growing upwards: in a box of 148, the point
// (37, 37) gives u 0.25 and v 0.75. A box without size gives 0 instead of a division by zero.
void TFrameColorPage::CaretUV(double& u, double& v) const
{
    u = Box->Width() > 0 ? double(Caret->Point.X) / Box->Width() : 0;
    v = Box->Height() > 0 ? 1 - double(Caret->Point.Y) / Box->Height() : 0;
}

// The result is read from the caret and marker positions, not from FA, FB and FC, so it is as fine
// as the caret's whole pixels allow.
void TFrameColorPage::GetHSV(double& h, double& s, double& v)
{
    double u, w;
    CaretUV(u, w);
    const double p = Marker->Position;
    // The marker's position is the value upside down. At the very top a hue would come out as 1, a
    // full turn, and is given as 0, which is the same hue.
    const double fixed = Box->Kind == ckHue && p <= 0 ? 0 : 1 - p;
    TFColor c;
    // Where GetPaletteColor reports no colour, the outputs are set to zero so the caller does not
    // read leftovers.
    if (!GetPaletteColor(u, w, Box->Model, Box->Kind, fixed, c, h, s, v))
        h = s = v = 0;
}

// Uses the same reading of caret and marker as GetHSV. On a lightness page the marker's value
// counts here, not the 0.5 the box is drawn with.
TFColor TFrameColorPage::GetColor()
{
    double u, w, h, s, v;
    CaretUV(u, w);
    const double p = Marker->Position;
    const double fixed = Box->Kind == ckHue && p <= 0 ? 0 : 1 - p;
    TFColor c;
    GetPaletteColor(u, w, Box->Model, Box->Kind, fixed, c, h, s, v);
    return c;
}

void TFrameColorPage::SetColorManaged(bool on)
{
    ColorManaged = on;
    Box->SetColorManaged(on);
    Line->SetColorManaged(on);
}

void TFrameColorPage::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Changes count as the user's only while Updating is 0. The counter is raised again inside,
    // since the calls below may fire changes of their own.
    if (code == fcChange && Updating == 0 && (sender == Marker || sender == Caret)) {
        ++Updating;
        if (sender == Marker) {
            // A marker move changes the component the line holds. The box is redrawn for it,
            // except on a lightness page, where only FC changes and the box stays at 0.5.
            const double p = Marker->Position;
            if (Box->Kind == ckHue)
                Box->SetFixed(p <= 0 ? 0 : 1 - p);
            else if (Box->Kind != ckLightness)
                Box->SetFixed(1 - p);
            if (Box->Kind == ckHue)
                FA = p <= 0 ? 0 : 1 - p;
            else
                FC = 1 - p;
        } else {
            double u, v;
            CaretUV(u, v);
            // Outside hue pages the line's shading depends on the point picked in the box, so it
            // gets the new pair. A hue page just stores the pair as FB and FC.
            if (Box->Kind != ckHue) {
                Line->SetParam1(u);
                Line->SetParam2(v);
                FA = u;
                FB = v;
            } else {
                FB = u;
                FC = v;
            }
        }
        --Updating;
        // Fired after FA, FB, FC and the controls agree, so a listener may call GetColor at once.
        FireEvent(fcChange, nullptr);
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// --- preset grid -------------------------------------------------------------------------------

TFrameColorSamplePanel::TFrameColorSamplePanel(TDrawFrame* frame) : TFrameControl(frame)
{
    const double s = StyleScale(this);
    CellWidth = int32_t(std::lround(22 * s));
    CellHeight = int32_t(std::lround(20 * s));
    Spacing = int32_t(std::lround(11 * s));
    // The grid starts with empty slots. SetCellColor creates a cell on first use, so code that
    // walks Cells has to expect null.
    Cells.assign(size_t(Rows * Columns), nullptr);
    SetTabStop(true);
}

// Cells sit on a pitch of cell plus spacing, and the whole grid is centred. With 22 wide cells, a
// spacing of 11 and 8 columns in a width of 270, the first cell starts at 5 + 0 + 3 = 8 and the
// next at 41.
TRect TFrameColorSamplePanel::CellRect(int32_t i) const
{
    const int32_t x = Spacing / 2 + (i % Columns) * (CellWidth + Spacing) +
                      (Width() - (Spacing + CellWidth) * Columns) / 2;
    const int32_t y = (Height() - (Spacing + CellHeight) * Rows) / 2 + Spacing / 2 +
                      (i / Columns) * (Spacing + CellHeight);
    return {x, y, x + CellWidth, y + CellHeight};
}

void TFrameColorSamplePanel::LayoutCells()
{
    for (size_t i = 0; i < Cells.size(); ++i)
        if (Cells[i])
            Cells[i]->SetBoundsRect(CellRect(int32_t(i)));
}

void TFrameColorSamplePanel::Resize()
{
    TFrameControl::Resize();
    LayoutCells();
}

// Starts from the stored cell->Color each time and hands the cell a display colour. Switching
// colour management on and off can therefore be repeated without one mapping being laid over
// another.
void TFrameColorSamplePanel::ApplyCell(int32_t index)
{
    TColorPanel* cell = Cells[size_t(index)];
    if (!cell)
        return;
    TColor32 c = Color3ToColor32(cell->Color, 255);
    if (ColorManaged && !ColorManagementOff)
        c = MapColorToDisplay(c);
    cell->SetColor(c);
}

// Positions outside the grid are ignored. The cell is created and hooked to this panel once; later
// calls only change its colour.
void TFrameColorSamplePanel::SetCellColor(int32_t column, int32_t row, const TFColor& color)
{
    if (column < 0 || column >= Columns || row < 0 || row >= Rows)
        return;
    const int32_t i = column + row * Columns;
    // A reference to the slot, so that assigning the new cell stores it in Cells.
    TColorPanel*& cell = Cells[size_t(i)];
    if (!cell) {
        cell = HandToParent(new TColorPanel(CreateChildFrame()), u"");
        cell->SetHitMode(2);
        cell->GetEvents()->Add(fcClick, this);
        cell->GetEvents()->Add(fcMouseEvent, this);
        cell->SetBoundsRect(CellRect(i));
    }
    cell->Color = color;
    ApplyCell(i);
}

TFColor TFrameColorSamplePanel::GetCellColor(int32_t column, int32_t row) const
{
    if (column < 0 || column >= Columns || row < 0 || row >= Rows)
        return {};
    const TColorPanel* cell = Cells[size_t(column + row * Columns)];
    return cell ? cell->Color : TFColor{};
}

int32_t TFrameColorSamplePanel::SelectedIndex() const
{
    // The selection is not stored: it is the active control looked up among the cells. The null
    // test matters, because an empty slot would otherwise equal a null active control and count as
    // selected.
    for (size_t i = 0; i < Cells.size(); ++i)
        if (Cells[i] && Cells[i] == ActiveControl())
            return int32_t(i);
    return -1;
}

TFColor TFrameColorSamplePanel::GetSelectedColor() const
{
    const int32_t i = SelectedIndex();
    return i >= 0 ? Cells[size_t(i)]->Color : TFColor{};
}

// Moves the selection without firing fcChange. An index outside the grid or an empty slot leaves
// the selection as it was.
void TFrameColorSamplePanel::Select(int32_t index)
{
    if (index < 0 || index >= int32_t(Cells.size()) || !Cells[size_t(index)])
        return;
    SetActiveControl(Cells[size_t(index)]);
    Invalidate();
}

void TFrameColorSamplePanel::SetColorManaged(bool on)
{
    ColorManaged = on;
    for (size_t i = 0; i < Cells.size(); ++i)
        ApplyCell(int32_t(i));
}

void TFrameColorSamplePanel::ActiveControlChanged()
{
    TFrameControl::ActiveControlChanged();
    // The frame around the active cell is painted by this panel, not by the cell, so every change
    // of the active control needs a repaint here.
    Invalidate();
}

void TFrameColorSamplePanel::Paint(TDrawSurfaceEx* surface)
{
    // The selection: a dotted frame around the active cell.
    const int32_t i = SelectedIndex();
    if (i < 0)
        return;
    TRect r = CellRect(i);
    // The frame lies three pixels outside the cell, in the panel's own area, where the cell does
    // not cover it.
    r = {r.Left - 3, r.Top - 3, r.Right + 3, r.Bottom + 3};
    for (int32_t x = r.Left; x < r.Right; x += 2) {
        surface->FillRect({x, r.Top, x + 1, r.Top + 1}, 0xFF000000u);
        surface->FillRect({x, r.Bottom - 1, x + 1, r.Bottom}, 0xFF000000u);
    }
    for (int32_t y = r.Top; y < r.Bottom; y += 2) {
        surface->FillRect({r.Left, y, r.Left + 1, y + 1}, 0xFF000000u);
        surface->FillRect({r.Right - 1, y, r.Right, y + 1}, 0xFF000000u);
    }
}

void TFrameColorSamplePanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    auto* cell = dynamic_cast<TColorPanel*>(sender);
    if (cell && cell->Parent() == this) {
        if (code == fcClick || (code == fcMouseEvent && param &&
                                IsLeftPressAlone(*static_cast<TMouseEx*>(param)))) {
            // Has to be read before SetActiveControl. A press fires fcChange only if it moves the
            // selection, a click fires it each time, so a listener may hear the same colour twice.
            const bool changed = ActiveControl() != cell;
            SetActiveControl(cell);
            Invalidate();
            if (code == fcClick || changed)
                FireEvent(fcChange, nullptr);
        }
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TFrameColorSamplePanel::KeyEvent(TKeyboardData& key)
{
    if (key.Kind == kdKeyDown) {
        // The arrow keys only move the selection; Space reports the selected colour with fcChange.
        if (key.Key == vkSpace) {
            FireEvent(fcChange, nullptr);
            key.Handled = true;
        } else {
            // With nothing selected the move starts from cell 0, so Right selects cell 1. A key
            // the grid does not use gives -1 and goes on to the base class.
            const int32_t next = PresetKeyIndex(std::max(SelectedIndex(), 0), key.Key, Columns, Rows);
            if (next >= 0) {
                Select(next);
                key.Handled = true;
                return;
            }
        }
    }
    TFrameControl::KeyEvent(key);
}

// --- swatches ----------------------------------------------------------------------------------

void TFrameColorPanelReg::Dispose()
{
    // The panels are not owned here. Their back pointers are cleared so that a panel that outlives
    // the registry does not reach for it when it refreshes or is disposed.
    for (TFrameColorPanel* p : Items)
        p->Registry = nullptr;
    Items.clear();
    TRefObject::Dispose();
}

void TFrameColorPanelReg::SetColorManaged(bool on)
{
    ColorManaged = on;
    for (TFrameColorPanel* p : Items)
        p->Refresh();
}

TFrameColorPanel::TFrameColorPanel(TDrawFrame* frame, TFrameColorPanelReg* registry)
    : TFrameControl(frame), Registry(registry)
{
    if (Registry)
        Registry->Items.push_back(this);
    Checker = CreateFramePanel(CreateChildFrame(), u"checker");
    // The fill lies on top of the checker as its child, so the pattern can show through a colour
    // that is not opaque.
    Fill = CreateFramePanel(Checker->CreateChildFrame(), u"fill");
    Fill->SetHitMode(2);
    Fill->GetEvents()->Add(fcClick, this);
    Fill->GetEvents()->Add(fcMouseEvent, this);
    Refresh();
}

void TFrameColorPanel::Dispose()
{
    // The panel leaves the registry before it goes, or a later SetColorManaged would refresh a
    // dead panel.
    if (Registry)
        std::erase(Registry->Items, this);
    Registry = nullptr;
    TFrameControl::Dispose();
}

void TFrameColorPanel::Resize()
{
    TFrameControl::Resize();
    Checker->SetBoundsRect({0, 0, Width(), Height()});
    Fill->SetBoundsRect({0, 0, Width(), Height()});
    // The pattern is made to the pixel size of the swatch, so it is built anew with each resize. A
    // swatch without size gets a null image.
    TRef<TImage> img = MakeCheckerImage(Width(), Height(), CheckerCellSize(Width(), Height()),
                                        kCheckerGrey);
    Checker->SetBackgroundImage(img.Get(), false);
}

// Color keeps the value as it was set; only the fill gets the version mapped to the display. The
// registry calls this for its panels when the colour management switch changes.
void TFrameColorPanel::Refresh()
{
    TColor32 c = Color;
    if (Registry && Registry->ColorManaged && !ColorManagementOff)
        c = MapColorToDisplay(c);
    Fill->SetColor(c);
}

void TFrameColorPanel::SetColor(TColor32 color)
{
    Color = color;
    Refresh();
}

void TFrameColorPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The swatch reports fcClick on the press, not on the release, and stays silent when Clickable
    // is off.
    if (sender == Fill && Clickable && code == fcMouseEvent && param &&
        IsLeftPressAlone(*static_cast<TMouseEx*>(param)))
        FireEvent(fcClick, nullptr);
    TFrameControl::HandleEvent(sender, code, param);
}

// --- recent list -------------------------------------------------------------------------------

TFrameColorList::TFrameColorList(TDrawFrame* frame) : TFrameControl(frame)
{
    Registry = New<TFrameColorPanelReg>();
    Inner = CreateFramePanel(CreateChildFrame(), u"inner");
}

void TFrameColorList::Dispose()
{
    Items.clear();
    TFrameControl::Dispose();
    // Let go after the base class has disposed, so the registry is still there if swatches take
    // themselves off it while the control is torn down.
    Registry = {};
}

void TFrameColorList::Resize()
{
    TFrameControl::Resize();
    const int32_t a = int32_t(2 * StyleScale(this));
    Inner->SetBoundsRect({a, a, Width() - a, Height() - a});
    LayoutItems();
}

void TFrameColorList::Paint(TDrawSurfaceEx* surface)
{
    FrameRect(surface, {0, 0, Width(), Height()}, kBevelColor);
}

void TFrameColorList::LayoutItems()
{
    const int32_t n = Capacity;
    if (n <= 0)
        return;
    const int32_t b = int32_t(2 * StyleScale(this));
    // The width is shared by Capacity slots, not by the present items, so swatches keep their size
    // while the list fills up.
    const double c = double(Width() - b * (n + 1)) / n;
    for (size_t i = 0; i < Items.size(); ++i) {
        const int32_t k = int32_t(i);
        const int32_t x = int32_t(std::lround(k * c)) + b * (k + 1);
        // Each width is the difference of two rounded edges, which stops rounding errors from
        // adding up. For a width of 64, gaps of 2 and 5 slots, c is 10.4 and the widths are 10,
        // 11, 10, 11, 10, together exactly 52.
        const int32_t w = int32_t(std::lround((k + 1) * c)) - int32_t(std::lround(k * c));
        Items[i]->SetBoundsRect({x, b, x + w, b + std::max(0, Height() - 2 * b)});
    }
}

// The newest colour goes to the front and is selected, without fcChange. Colours already in the
// list are not looked for, so a repeat takes a second slot.
void TFrameColorList::AddColor(TColor32 color)
{
    auto* p = HandToParent(new TFrameColorPanel(Inner->CreateChildFrame(), Registry.Get()), u"");
    p->SetColor(color);
    p->GetEvents()->Add(fcClick, this);
    Items.insert(Items.begin(), p);
    // The oldest swatches drop off the end. With a capacity of 0 that includes the one just added,
    // and Selected becomes -1.
    while (int32_t(Items.size()) > std::max(Capacity, 0)) {
        TFrameColorPanel* last = Items.back();
        Items.pop_back();
        // The handler is removed before the swatch is freed, so none of its last events reach this
        // list.
        last->GetEvents()->RemoveHandler(this);
        Free(last);
    }
    LayoutItems();
    Selected = Items.empty() ? -1 : 0;
}

void TFrameColorList::Clear()
{
    for (TFrameColorPanel* p : Items) {
        p->GetEvents()->RemoveHandler(this);
        Free(p);
    }
    Items.clear();
    Selected = -1;
}

void TFrameColorList::SetCapacity(int32_t n)
{
    Capacity = std::max(n, 0);
    while (int32_t(Items.size()) > Capacity) {
        TFrameColorPanel* last = Items.back();
        Items.pop_back();
        last->GetEvents()->RemoveHandler(this);
        Free(last);
    }
    LayoutItems();
}

// Gives 0, a fully transparent black, when nothing is selected. The upper test is needed because
// SetCapacity can shorten the list without touching Selected.
TColor32 TFrameColorList::GetSelectedColor() const
{
    return Selected >= 0 && Selected < int32_t(Items.size()) ? Items[size_t(Selected)]->GetColor()
                                                              : 0;
}

void TFrameColorList::SetColorManaged(bool on) { Registry->SetColorManaged(on); }

void TFrameColorList::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick)
        for (size_t i = 0; i < Items.size(); ++i)
            if (Items[i] == sender) {
                Selected = int32_t(i);
                FireEvent(fcChange, nullptr);
                break;
            }
    TFrameControl::HandleEvent(sender, code, param);
}

// --- new and old colour ------------------------------------------------------------------------

TColorSamplePanel::TColorSamplePanel(TDrawFrame* frame, TColor32 color,
                                     TFrameColorPanelReg* registry)
    : TFrameControl(frame)
{
    NewCaption = CreateFrameCaption(CreateChildFrame(), u"curcolor");
    NewCaption->SetText(u"New color:");
    NewCaption->SetCentered(3);
    OldCaption = CreateFrameCaption(CreateChildFrame(), u"oldcolor");
    OldCaption->SetText(u"Old color:");
    OldCaption->SetCentered(3);
    NewSwatch = HandToParent(new TFrameColorPanel(CreateChildFrame(), registry), u"new");
    OldSwatch = HandToParent(new TFrameColorPanel(CreateChildFrame(), registry), u"old");
    // Only the old swatch reacts to a press: it brings the old colour back, while the new one just
    // shows the current choice.
    NewSwatch->SetClickable(false);
    NewSwatch->SetColor(color);
    OldSwatch->SetColor(color);
    OldSwatch->GetEvents()->Add(fcClick, this);
}

void TColorSamplePanel::Translate()
{
    NewCaption->SetText(GetTranslation(u"ColorForm", u"curcolor", u"New color:"));
    OldCaption->SetText(GetTranslation(u"ColorForm", u"oldcolor", u"Old color:"));
    // The translated captions may have other widths, and the swatches are placed by them.
    Resize();
}

// The sum mirrors the layout in Resize: two swatches, the bevel's insets and a gap above and
// below, at scale 1 56 + 8 + 20 = 84.
int32_t TColorSamplePanel::GetHeightForWidth(int32_t)
{
    const double s = StyleScale(this);
    return 2 * int32_t(28 * s) + 4 * int32_t(2 * s) + 2 * int32_t(10 * s);
}

void TColorSamplePanel::Resize()
{
    TFrameControl::Resize();
    const double s = StyleScale(this);
    const int32_t g = int32_t(10 * s), a = int32_t(2 * s), sh = int32_t(28 * s);
    const int32_t b = std::max(NewCaption->GetPreferredWidth(), OldCaption->GetPreferredWidth());
    // Swatches get their full width if it fits beside the wider caption, else what is left, but
    // not less than half. At scale 1, with a width of 200 and captions of 60, room is 120, m is
    // 88, t is 60 and the bevel starts at 80.
    const int32_t room = Width() - b - 2 * g;
    const int32_t half = int32_t(80 * s) / 2 + 4 * a;
    const int32_t m = room >= half ? std::min(int32_t(80 * s) + 4 * a, room) : half;
    // Once the swatches are at their least width the captions give way: with a width of 100 and
    // captions of 60, m is 48 and t is 32. Their height is then asked for that narrower width.
    const int32_t t = std::max(0, std::min(b, Width() - m - 2 * g));
    // The bevel is centred unless that would leave too little space for the captions at its left.
    const int32_t bx = std::max((Width() - 2 * g - m) / 2, 2 * g + t);
    Bevel = {bx, g, bx + m + 4 * a, g + 2 * sh + 4 * a};
    NewSwatch->SetBoundsRect({bx + 2 * a, g + 2 * a, bx + 2 * a + m, g + 2 * a + sh});
    OldSwatch->SetBoundsRect({bx + 2 * a, g + 2 * a + sh, bx + 2 * a + m, g + 2 * a + 2 * sh});
    for (auto [cap, sw] : {std::pair{NewCaption, NewSwatch}, std::pair{OldCaption, OldSwatch}}) {
        const TRect r = sw->GetBoundsRect();
        const int32_t ch = cap->GetHeightForWidth(t);
        const int32_t y = r.Top + (r.Bottom - r.Top - ch) / 2;
        cap->SetBoundsRect({bx - g - t, y, bx - g, y + ch});
    }
}

void TColorSamplePanel::Paint(TDrawSurfaceEx* surface) { FrameRect(surface, Bevel, kBevelColor); }

void TColorSamplePanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == OldSwatch && code == fcClick) {
        // A click on the old colour takes it back as the new one, and fcChange lets the owner
        // follow.
        NewSwatch->SetColor(OldSwatch->GetColor());
        FireEvent(fcChange, nullptr);
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// --- component edit ----------------------------------------------------------------------------

TColorComponentEdit::TColorComponentEdit(TDrawFrame* frame, const UnicodeString& label)
    : TFrameControl(frame)
{
    Caption = CreateFrameCaption(CreateChildFrame(), u"");
    Caption->SetText(label);
    Edit = CreateFrameEdit(CreateChildFrame());
    TSpinEditHelper* spin = SpinEditHelperOf(Edit);
    spin->SetNumberKind(0);
    spin->SetRange(0, 255);
    // As wide as three digits and a blank.
    Edit->SetText(u"360 ");
    // The editor measures its text lazily: the spin buttons and three digits need at least this.
    const int32_t ew = std::max(Edit->GetPreferredWidth(), ScaleX(60));
    Edit->SetSize(ew, Edit->GetHeightForWidth(ew));
    Edit->SetText(u"");
    // Hooked up after the measuring texts above, so those do not arrive here as typed values.
    Edit->GetEvents()->Add(fcChange, this);
    Edit->GetEvents()->Add(fcFocusChanged, this);
    Slider = CreateMediaTracker(CreateChildFrame(), 1, 1);
    Slider->InsetTrack = true;
    Slider->GetEvents()->Add(fcChange, this);
}

// The ends may come in either order. Value itself is not limited to the new range, only the
// slider's position is.
void TColorComponentEdit::SetRange(double a, double b)
{
    Min = std::min(a, b);
    Max = std::max(a, b);
    SpinEditHelperOf(Edit)->SetRange(Min, Max);
    SliderFollows();
}

void TColorComponentEdit::SliderFollows()
{
    ++Updating;
    // 90 in a range of 0 to 360 puts the slider at 0.25. A value outside the range, such as a hue
    // of -1, rests at the end, and an empty range shows as full instead of dividing by zero.
    Slider->SetPosition(Max > Min ? std::clamp((Value - Min) / (Max - Min), 0.0, 1.0) : 1.0);
    --Updating;
}

// Sets the value from code, without fcChange and without limiting it. Value keeps its fraction
// while the field shows the rounded number: 33.4 is shown as 33 but still read back as 33.4.
void TColorComponentEdit::SetValue(double v)
{
    Value = v;
    ++Updating;
    Edit->SetText(IntToStr(int32_t(std::lround(v))));
    --Updating;
    SliderFollows();
}

void TColorComponentEdit::SetLabelWidth(int32_t w)
{
    LabelWidth = w;
    Resize();
}

int32_t TColorComponentEdit::CaptionWidth() { return Caption->GetPreferredWidth(); }

int32_t TColorComponentEdit::GetHeightForWidth(int32_t) { return Edit->Height(); }

void TColorComponentEdit::Resize()
{
    TFrameControl::Resize();
    const int32_t g = int32_t(10 * StyleScale(this));
    const int32_t cw = Caption->GetPreferredWidth();
    // A LabelWidth of 0 means the caption's own width plus a gap. The edits panel gives its rows
    // one common width so that their fields line up.
    const int32_t ex = LabelWidth > 0 ? LabelWidth : cw + g;
    const int32_t ew = Edit->Width(), eh = Edit->Height();
    Edit->SetBoundsRect({ex, 0, ex + ew, eh});
    const int32_t ch = Caption->GetHeightForWidth(cw);
    Caption->SetBoundsRect({ex - g - cw, (eh - ch) / 2, ex - g, (eh - ch) / 2 + ch});
    const int32_t sx = ex + ew + g, sw = std::max(0, Width() - sx);
    int32_t sh = Slider->GetHeightForWidth(sw);
    if (sh <= 0)
        sh = Height();
    Slider->SetBoundsRect({sx, (eh - sh) / 2, sx + sw, (eh - sh) / 2 + sh});
}

void TColorComponentEdit::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Updating == 0 && code == fcChange && sender == Edit) {
        TSpinEditHelper* spin = SpinEditHelperOf(Edit);
        double v = 0;
        if (TryLocalStrToFloat(Edit->GetText(), v)) {
            // The typed number is limited for Value, but the text is left alone while the user
            // types: 300 in a range of 0 to 255 counts as 255.
            Value = std::clamp(v, Min, Max);
            SliderFollows();
            FireEvent(fcChange, nullptr);
        } else if (spin && Edit->GetText().empty()) {
            // An emptied field changes nothing until a number is typed.
        }
    } else if (Updating == 0 && code == fcChange && sender == Slider) {
        // The slider works in whole numbers: 0.5 in a range of 0 to 255 is 127.5, and both the
        // field and Value become 128. The text is written under Updating, so it does not come back
        // as typing.
        const double v = Min + double(Slider->Position) * (Max - Min);
        ++Updating;
        Edit->SetText(IntToStr(int32_t(std::lround(v))));
        --Updating;
        Value = std::lround(v);
        FireEvent(fcChange, nullptr);
    } else if (code == fcFocusChanged && sender == Edit && Edit->Editor &&
               Edit->Editor->Focused()) {
        Edit->Editor->SelectAll();
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// --- edits panel -------------------------------------------------------------------------------

TFrameColorPanel_Edits::TFrameColorPanel_Edits(TDrawFrame* frame) : TFrameControl(frame)
{
    Spacing = int32_t(10 * StyleScale(this));
    auto make = [this](const UnicodeString& label, double max, const UnicodeString& name) {
        auto* e = HandToParent(new TColorComponentEdit(CreateChildFrame(), label), name);
        e->SetRange(0, max);
        e->GetEvents()->Add(fcChange, this);
        return e;
    };
    RedEdit = make(u"R:", 255, u"edit_red");
    GreenEdit = make(u"G:", 255, u"edit_green");
    BlueEdit = make(u"B:", 255, u"edit_blue");
    HueEdit = make(u"H:", 360, u"edit_hue");
    SatEdit = make(u"S:", 100, u"edit_sat");
    BriEdit = make(u"B:", 100, u"edit_bri");
    HexEdit = CreateFrameEdit(CreateChildFrame());
    HexEdit->SetName(u"edit_hex");
    HexEdit->SetText(u"FFFFFF");
    HexEdit->GetEvents()->Add(fcChange, this);
    HexEdit->GetEvents()->Add(fcFocusChanged, this);
    HexLabel = CreateFrameCaption(CreateChildFrame(), u"");
    HexLabel->SetText(u"#:");
    // Must follow the hex field and its label, because EnsureAlpha ends in Layout, which places
    // both.
    EnsureAlpha();
    ++Updating;
    Color = 0xFF000000u;
    HexEdit->SetText(ColorHexText(Color));
    RedEdit->SetValue(0);
    GreenEdit->SetValue(0);
    BlueEdit->SetValue(0);
    ShowHSVOf(Color);
    --Updating;
    SetAlpha(255);
    SetAlphaVisible(false);
}

void TFrameColorPanel_Edits::EnsureAlpha()
{
    if (AlphaEdit)
        return;
    AlphaEdit = CreateFrameEdit(CreateChildFrame());
    AlphaEdit->SetName(u"edit_alpha");
    TSpinEditHelper* spin = SpinEditHelperOf(AlphaEdit);
    spin->SetNumberKind(0);
    spin->SetRange(0, 255);
    AlphaEdit->GetEvents()->Add(fcChange, this);
    AlphaEdit->GetEvents()->Add(fcFocusChanged, this);
    AlphaLabel = CreateFrameCaption(CreateChildFrame(), u"");
    AlphaLabel->SetText(u"A:");
    AlphaEdit->SetVisible(false);
    AlphaLabel->SetVisible(false);
    Layout();
}

// Keeps the field and the top byte of Color in step, both limited to 0..255, and fires no
// fcChange.
void TFrameColorPanel_Edits::SetAlpha(int32_t a)
{
    EnsureAlpha();
    ++Updating;
    AlphaEdit->SetText(IntToStr(std::clamp(a, 0, 255)));
    --Updating;
    Color = SetColor32Alpha(Color, uint32_t(std::clamp(a, 0, 255)));
}

int32_t TFrameColorPanel_Edits::GetAlpha() const
{
    if (!AlphaEdit)
        return 255;
    double v = 255;
    // While the field holds no number, for instance when just emptied, the alpha last stored in
    // Color stays in force.
    if (!TryLocalStrToFloat(AlphaEdit->GetText(), v))
        return int32_t(Color >> 24);
    return std::clamp(int32_t(std::lround(v)), 0, 255);
}

void TFrameColorPanel_Edits::SetAlphaVisible(bool on)
{
    EnsureAlpha();
    AlphaEdit->SetVisible(on);
    AlphaLabel->SetVisible(on);
    Layout();
}

bool TFrameColorPanel_Edits::IsAlphaVisible() const { return AlphaEdit && AlphaEdit->GetVisible(); }

void TFrameColorPanel_Edits::SetSpacing(int32_t n)
{
    Spacing = n;
    Layout();
}

void TFrameColorPanel_Edits::ShowHSVOf(TColor32 c)
{
    double h, s, v;
    RGBToHSV(Color32ToColor3(c), h, s, v);
    ++Updating;
    // A grey has no hue: the negative result is passed on as -1, which GetHSV hands out again.
    HueEdit->SetValue(h < 0 ? -1 : h);
    SatEdit->SetValue(s * 100);
    BriEdit->SetValue(v * 100);
    --Updating;
}

// Rebuilds Color from the three fields with the alpha kept, then updates the HSV and hex fields.
// The red, green and blue fields are not written, so the one being typed in is not disturbed.
void TFrameColorPanel_Edits::FromRGB(TFrameControl*)
{
    Color = RGBAToColor32(uint32_t(std::lround(RedEdit->GetValue())),
                          uint32_t(std::lround(GreenEdit->GetValue())),
                          uint32_t(std::lround(BlueEdit->GetValue())), Color >> 24);
    ShowHSVOf(Color);
    ++Updating;
    HexEdit->SetText(ColorHexText(Color));
    --Updating;
}

// The HSV fields are the source and are not written back. A trip through RGB would lose the hue of
// a grey or black, so a brightness of 0 can be raised again with the hue intact.
void TFrameColorPanel_Edits::FromHSV(TFrameControl*)
{
    TFColor c;
    HSVToRGB(HueEdit->GetValue(), SatEdit->GetValue() / 100, BriEdit->GetValue() / 100, c);
    Color = Color3ToColor32(c, uint8_t(Color >> 24));
    ++Updating;
    RedEdit->SetValue(c.r);
    GreenEdit->SetValue(c.g);
    BlueEdit->SetValue(c.b);
    HexEdit->SetText(ColorHexText(Color));
    --Updating;
}

void TFrameColorPanel_Edits::FromHex()
{
    const TColor32 c = ColorFromHexText(HexEdit->GetText());
    // This takes over the alpha of the parsed text as well. Both callers save the old alpha first
    // and put it back afterwards.
    Color = c;
    ++Updating;
    RedEdit->SetValue((c >> 16) & 255);
    GreenEdit->SetValue((c >> 8) & 255);
    BlueEdit->SetValue(c & 255);
    --Updating;
    ShowHSVOf(c);
}

// Writes the colour as hex text and lets FromHex fill the other fields, so they show whole 8 bit
// steps. It fires fcChange even though the call comes from code, so an owner that listens and sets
// must guard itself.
void TFrameColorPanel_Edits::SetColor(const TFColor& c)
{
    Color = Color3ToColor32(c, uint8_t(Color >> 24));
    const uint8_t alpha = uint8_t(Color >> 24);
    ++Updating;
    HexEdit->SetText(ColorHexText(Color));
    --Updating;
    FromHex();
    // The hex text carries no alpha: the current alpha stays.
    Color = SetColor32Alpha(Color, alpha);
    FireEvent(fcChange, nullptr);
}

void TFrameColorPanel_Edits::SetHSV(double h, double s, double v)
{
    ++Updating;
    BriEdit->SetValue(v * 100);
    SatEdit->SetValue(s * 100);
    // The three fields are set together under Updating; one change at a time would compute colours
    // from a mix of old and new values. FromHSV then derives the rest.
    HueEdit->SetValue(h);
    --Updating;
    FromHSV(HueEdit);
    FireEvent(fcChange, nullptr);
}

void TFrameColorPanel_Edits::GetHSV(double& h, double& s, double& v) const
{
    h = HueEdit->GetValue();
    s = SatEdit->GetValue() / 100;
    v = BriEdit->GetValue() / 100;
}

void TFrameColorPanel_Edits::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Each field rewrites the others, and Updating stops those writes from coming back here as new
    // input.
    if (code == fcChange && Updating == 0) {
        if (sender == RedEdit || sender == GreenEdit || sender == BlueEdit) {
            FromRGB(static_cast<TFrameControl*>(sender));
            FireEvent(fcChange, nullptr);
        } else if (sender == HueEdit || sender == SatEdit || sender == BriEdit) {
            FromHSV(static_cast<TFrameControl*>(sender));
            FireEvent(fcChange, nullptr);
        } else if (sender == HexEdit) {
            const uint8_t alpha = uint8_t(Color >> 24);
            FromHex();
            Color = SetColor32Alpha(Color, alpha);
            FireEvent(fcChange, nullptr);
        } else if (sender == AlphaEdit) {
            Color = SetColor32Alpha(Color, uint32_t(GetAlpha()));
            FireEvent(fcChange, nullptr);
        }
    } else if (code == fcFocusChanged && sender == HexEdit && HexEdit->Editor &&
               !HexEdit->Editor->Focused()) {
        // The hex text is tidied only when the field loses the focus, so half typed text is left
        // alone. Color was already set while typing, hence the write under Updating.
        const UnicodeString n = NormalizeColorHexText(HexEdit->GetText());
        if (n != HexEdit->GetText()) {
            ++Updating;
            HexEdit->SetText(n);
            --Updating;
        }
    } else if (code == fcFocusChanged && sender == AlphaEdit && AlphaEdit->Editor &&
               AlphaEdit->Editor->Focused()) {
        AlphaEdit->Editor->SelectAll();
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TFrameColorPanel_Edits::Resize()
{
    TFrameControl::Resize();
    Layout();
}

// Places the rows and also works out PreferredWidth and PreferredHeight, so the two size queries
// run it first and move the children as a side effect.
void TFrameColorPanel_Edits::Layout()
{
    if (!RedEdit)
        return;
    const double sc = StyleScale(this);
    const int32_t g = int32_t(10 * sc);
    const int32_t labelW = RedEdit->CaptionWidth() + g;
    const int32_t w = std::max(0, Width() - g);
    // With rows 20 high and a Spacing of 10, the rows start at 5, 35 and 65, then 105, 135 and 165
    // because a group of three is followed by an extra gap. The hex row comes at 205, and the
    // preferred height is 230 for a field 20 high.
    int32_t y = Spacing / 2, right = 0;
    TColorComponentEdit* rows[] = {RedEdit, GreenEdit, BlueEdit, HueEdit, SatEdit, BriEdit};
    for (int32_t i = 0; i < 6; ++i) {
        TColorComponentEdit* e = rows[i];
        e->LabelWidth = labelW;
        const int32_t h = e->GetHeightForWidth(w);
        e->SetBoundsRect({Spacing, y, Spacing + w, y + h});
        // Room for a slider of a useful length.
        right = std::max(right, Spacing + labelW + e->Edit->Width() + g + int32_t(100 * sc));
        y += h + Spacing;
        if (i == 2 || i == 5)
            y += Spacing;
    }
    // The rows begin at Spacing and have their fields labelW further in, so this x puts the hex
    // field in line with them.
    const int32_t hexX = labelW + Spacing;
    const int32_t hexW = std::max(HexEdit->GetPreferredWidth(), int32_t(75 * sc));
    const int32_t hexH = HexEdit->GetHeightForWidth(hexW);
    HexEdit->SetBoundsRect({hexX, y, hexX + hexW, y + hexH});
    const int32_t hlw = HexLabel->GetPreferredWidth(), hlh = HexLabel->GetHeightForWidth(hlw);
    HexLabel->SetBoundsRect({hexX - Spacing - hlw, y + (hexH - hlh) / 2, hexX - Spacing,
                             y + (hexH - hlh) / 2 + hlh});
    right = std::max(right, hexX + hexW);
    // The alpha field shares the hex row and takes part in the preferred width only while it is
    // visible, so SetAlphaVisible has to lay out again.
    if (AlphaEdit && AlphaEdit->GetVisible()) {
        const int32_t alw = AlphaLabel->GetPreferredWidth(), alh = AlphaLabel->GetHeightForWidth(alw);
        const int32_t ax = hexX + hexW + 2 * g + alw + Spacing;
        const int32_t aw = std::max(AlphaEdit->GetPreferredWidth(), int32_t(75 * sc));
        AlphaEdit->SetBoundsRect({ax, y, ax + aw, y + hexH});
        AlphaLabel->SetBoundsRect({ax - Spacing - alw, y + (hexH - alh) / 2, ax - Spacing,
                                   y + (hexH - alh) / 2 + alh});
        right = std::max(right, ax + aw);
    }
    PreferredWidth = std::max(right, int32_t(75 * sc));
    PreferredHeight = y + hexH + Spacing / 2;
}

int32_t TFrameColorPanel_Edits::GetPreferredWidth()
{
    Layout();
    return PreferredWidth;
}

int32_t TFrameColorPanel_Edits::GetHeightForWidth(int32_t)
{
    Layout();
    return PreferredHeight;
}

// --- pipette -----------------------------------------------------------------------------------

TFramePipette::TFramePipette(TDrawFrame* frame) : TFrameControl(frame)
{
    Icon = MakePipetteIcon(StyleScale(this));
}

void TFramePipette::Dispose()
{
    // Comes first, while Linked is still filled, so that controls hidden by an unfinished pick are
    // shown again.
    StopPicking();
    for (TFrameControl* c : Linked)
        c->GetEvents()->RemoveHandler(this);
    Linked.clear();
    DragForm = {};
    TFrameControl::Dispose();
}

// Linked controls are not owned. Null and repeated ones are ignored, and fcDestroy is watched so
// that a control that goes away leaves the list.
void TFramePipette::AddLinked(TFrameControl* control)
{
    if (!control || std::find(Linked.begin(), Linked.end(), control) != Linked.end())
        return;
    Linked.push_back(control);
    control->GetEvents()->Add(fcDestroy, this);
}

void TFramePipette::ShowLinked(bool show)
{
    for (TFrameControl* c : Linked)
        if (c->Frame())
            c->Frame()->SetVisible(show);
}

void TFramePipette::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcDestroy)
        std::erase(Linked, static_cast<TFrameControl*>(sender));
    TFrameControl::HandleEvent(sender, code, param);
}

void TFramePipette::Paint(TDrawSurfaceEx* surface)
{
    FrameRect(surface, {0, 0, Width(), Height()}, kBevelColor);
    if (Icon)
        DrawCentred(surface, Icon.Get(), Width(), Height());
}

// A press hides the linked controls and picks at once, moves with the button held pick again, and
// the release shows the controls again. The last colour picked stays in Picked.
void TFramePipette::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    if (IsLeftPressAlone(mouse)) {
        Picking = true;
        ShowLinked(false);
        mouse.Cursor = 5;
        PickAt(mouse.ScreenPos);
    } else if (mouse.Kind == fkUp && mouse.Button == fbLeft && Picking) {
        StopPicking();
    } else if (mouse.Kind == fkMove && Picking && (mouse.Shift & ssLeft)) {
        mouse.Cursor = 5;
        PickAt(mouse.ScreenPos);
    }
}

// Only the drag image is hidden. Picking goes on, and the next pick shows the image again.
void TFramePipette::MouseLeave()
{
    if (DragForm)
        DragForm->Hide();
    TFrameControl::MouseLeave();
}

void TFramePipette::StopPicking()
{
    // The linked controls are shown again only if a pick was running, so a call without one, as
    // from Dispose, does not change their visibility.
    if (Picking) {
        Picking = false;
        ShowLinked(true);
    }
    if (DragForm)
        DragForm->Hide();
}

void TFramePipette::PickAt(TPoint screen)
{
    // The drag image is made at the first pick and kept for later ones.
    if (!DragForm && Icon) {
        TRef<TImage> img = RescaleImage(Icon.Get(), 1.0, false);
        DragForm = New<TDragForm>(img ? img.Detach() : nullptr);
    }
    if (DragForm && Icon) {
        const TSize sz = ImageSizeOf(Icon.Get());
        DragForm->MoveTo(screen.X + sz.Width / 2, screen.Y - sz.Height / 2);
        DragForm->Show();
    }
    // If the capture fails, Picked stays the default colour and fcChange is fired all the same.
    Picked = {};
    if (TRef<TSysBitmap> b = CaptureScreenRect({screen.X, screen.Y, screen.X + 1, screen.Y + 1});
        b && b->Width() >= 1 && b->Height() >= 1) {
        Picked = b->Row24(0)[0];
        // The screen holds colours in the display's own profile, so the pixel is taken to sRGB,
        // the reverse of what the swatches do with MapColorToDisplay. If no transform can be made
        // or it fails, the raw pixel is kept.
        if (ColorManaged && !ColorManagementOff && DisplayHasOwnProfile()) {
            if (!Transform)
                Transform = CreateColorTransform(GetDisplayColorProfile().Get(), SRGBProfile);
            // The transform works on bitmaps, so the single colour travels through a 1 x 1 bitmap
            // that is kept for the next pick.
            if (!Pixel)
                Pixel = CreateSysBitmap(1, 1, R8G8B8);
            if (Transform) {
                Pixel->Row24(0)[0] = Picked;
                if (Transform->Transform(Pixel.Get()))
                    Picked = Pixel->Row24(0)[0];
            }
        }
    }
    FireEvent(fcChange, nullptr);
}

}  // namespace kov
