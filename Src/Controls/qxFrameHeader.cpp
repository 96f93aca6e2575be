// qxFrameHeader - column headers.
#include "qxFrameHeader.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Draws a row of column cells into one cached bitmap and keeps a caption control over each cell.
// Widths is the state the rest follows from: Layout has the theme render it into Background and
// then places the captions, and Paint just shows that image. MouseEvent asks HitTestColumn what
// lies under the pointer, updates HotColumn, PressedColumn and OnGrip, and runs Layout when the
// look has changed. Code that changes Widths directly has to call Layout afterwards, or image and
// captions keep their old places.
void FillCell(TDirectBitmap* b, const TRect& r, TColor32 c)
{
    // Clipping to the bitmap lets Render pass cells that start left of 0 or run past the right
    // edge; an empty or inverted rectangle fills nothing.
    const int32_t x0 = std::max(0, r.Left), x1 = std::min(b->Width(), r.Right);
    const int32_t y0 = std::max(0, r.Top), y1 = std::min(b->Height(), r.Bottom);
    for (int32_t y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(b->Row(y));
        for (int32_t x = x0; x < x1; ++x)
            row[x] = c;
    }
}

// a + (b - a) * num / den per channel, alpha included.
TColor32 MixChannels(TColor32 a, TColor32 b, int32_t num, int32_t den)
{
    TColor32 out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        const int32_t ca = int32_t((a >> shift) & 0xFF), cb = int32_t((b >> shift) & 0xFF);
        // The division cuts towards zero: from 128 to 240 at 2/5 gives 128 + 224 / 5 = 172, while
        // from 240 to 128 gives 240 - 44 = 196.
        out |= TColor32(uint8_t(ca + (cb - ca) * num / den)) << shift;
    }
    return out;
}

}  // namespace

THeaderTheme::THeaderTheme(TControlStyles* styles, TStyleItem* store)
    : Styles(styles), Store(store)
{
    KOV_ASSERT(styles && store);
    Face = styles->DefFone;
    HiLight = styles->HiLight3D;
    Shadow = styles->Shadow3D;
    // The store takes a reference of its own, which lets CreateFrameHeader find this theme again
    // for the next header of the same style set.
    store->GetObjects().push_back(TRef<TRefObject>::Share(this));
}

TSize THeaderTheme::GetDefaultSize(TDrawFrame* frame)
{
    const TFrameDevice* d = frame ? frame->Device() : nullptr;
    // Without a frame or device the scale is 1; at 144 pixels per inch it is 1.5 and the size 150
    // x 30.
    const double sx = d ? d->PixelsPerInchX / 96.0 : 1.0, sy = d ? d->PixelsPerInchY / 96.0 : 1.0;
    return {int32_t(std::lround(100 * sx)), int32_t(std::lround(20 * sy))};
}

TRect THeaderTheme::GetCaptionRect(TDrawFrame*, int32_t left, int32_t right, bool, bool pressed,
                                   int32_t height)
{
    // A pressed caption moves one pixel right and down at the same size: for a column from 0 to
    // 100 and height 20, {8, 1, 92, 18} becomes {9, 2, 93, 19}.
    if (pressed)
        return {left + 9, 2, right - 7, height - 1};
    return {left + 8, 1, right - 8, height - 2};
}

TRef<TDirectBitmap> THeaderTheme::Render(const std::vector<int32_t>& widths, int32_t pressed,
                                         int32_t hot, int32_t offset, int32_t width,
                                         int32_t height)
{
    auto b = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(width, height, A8R8G8B8));
    FillCell(b.Get(), {0, 0, width, height}, Face);
    auto cell = [&](int32_t x, int32_t w, bool isColumn, bool isHot, bool isPressed) {
        const TColor32 fill = isPressed ? AverageColor32(Shadow, HiLight)
                              : isHot   ? AverageColor32(HiLight, Face)
                                        : Face;
        FillCell(b.Get(), {x, 0, x + w, height}, fill);
        if (isPressed) {
            FillCell(b.Get(), {x, 0, x + w, 1}, Shadow);
            FillCell(b.Get(), {x, height - 1, x + w, height}, Shadow);
            FillCell(b.Get(), {x, 0, x + 1, height}, Shadow);
            FillCell(b.Get(), {x + w - 1, 0, x + w, height}, Shadow);
        } else {
            // Three lines fade upwards from the bottom edge: the lowest is 2/5 of the way from
            // Shadow to Face, the next 3/5, the third 4/5.
            for (int32_t i = 0; i < 3; ++i)
                FillCell(b.Get(), {x, height - i - 1, x + w, height - i},
                         MixChannels(Shadow, Face, i + 2, 5));
        }
        if (isColumn && !isHot && !isPressed) {
            FillCell(b.Get(), {x + w - 2, 3, x + w - 1, height - 4}, AverageColor32(Shadow, Face));
            FillCell(b.Get(), {x + w - 1, 3, x + w, height - 4}, HiLight);
        }
    };
    // A positive offset shifts the columns left, partly out of the bitmap; a negative one leaves a
    // gap at the left, which gets a plain cell without a separator.
    int32_t x = -offset;
    if (offset < 0) {
        cell(0, std::min(width, -offset), false, false, false);
    }
    for (size_t i = 0; i < widths.size(); ++i) {
        cell(x, widths[i], true, int32_t(i) == hot, int32_t(i) == pressed);
        x += widths[i];
    }
    // The rest of the row is filled too: widths 100 and 60 in a 200 pixel row leave a plain cell
    // 40 wide at 160.
    if (x < width)
        cell(x, width - x, false, false, false);
    return b;
}

TFrameHeader* CreateFrameHeader(TDrawFrame* parent)
{
    TControlStyles* styles = TFrameControl::GetFrameStyles(parent);
    KOV_ASSERT(styles);
    TStyleItem* item = styles->FindStyle(u"HeaderTheme");
    THeaderTheme* theme = nullptr;
    // The item's objects may include other things or themes made for another style set, so both
    // the type and Styles must match.
    for (const TRef<TRefObject>& o : item->GetObjects())
        if (auto* t = dynamic_cast<THeaderTheme*>(o.Get()); t && t->Styles == styles)
            theme = t;
    TRef<THeaderTheme> made;
    if (!theme) {
        made = TRef<THeaderTheme>::Adopt(new THeaderTheme(styles, item));
        theme = made.Get();
    }
    TDrawFrame* frame = parent->InsertChild(parent->ChildCount());
    return HandToParent(new TFrameHeader(frame, styles, theme), u"");
}

TFrameHeader::TFrameHeader(TDrawFrame* frame, TControlStyles* styles, THeaderTheme* theme)
    : TFrameControl(frame), Styles(styles), Theme(TRef<THeaderTheme>::Share(theme))
{
    KOV_ASSERT(styles && theme);
    Widths.reserve(4);
    const TSize s = theme->GetDefaultSize(frame);
    SetSize(s.Width, s.Height);
}

void TFrameHeader::Dispose()
{
    Background.Reset();
    Captions.clear();
    TFrameControl::Dispose();
}

void TFrameHeader::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameControl::ConstrainSize(w, h);
    // The theme fixes the row's height, so a requested h is replaced; only the width is left to
    // the caller.
    if (Theme)
        h = Theme->GetDefaultSize(Frame()).Height;
}

void TFrameHeader::Resize()
{
    RebuildBackground();
    if (Frame())
        Frame()->SetClip({0, 0, Width(), Height()}, true);
    TFrameControl::Resize();
}

TFrameCaption* TFrameHeader::InsertColumn(int32_t index, int32_t width)
{
    if (index < 0 || index > GetColumnCount())
        return nullptr;
    TFrameCaption* c = CreateFrameCaption(CreateChildFrame(), u"");
    // Widths and Captions must stay equally long and in the same order, as Layout and GetColumn
    // use one index for both.
    Widths.insert(Widths.begin() + index, width);
    Captions.insert(Captions.begin() + index, c);
    Change(nullptr);
    Layout();
    return c;
}

TFrameCaption* TFrameHeader::AddColumn(int32_t width)
{
    return InsertColumn(GetColumnCount(), width);
}

TFrameCaption* TFrameHeader::GetColumn(int32_t index) const
{
    return index >= 0 && index < GetColumnCount() ? Captions[size_t(index)] : nullptr;
}

int32_t TFrameHeader::GetColumnWidth(int32_t index) const
{
    return index >= 0 && index < GetColumnCount() ? Widths[size_t(index)] : 0;
}

void TFrameHeader::SetColumnWidth(int32_t index, int32_t width)
{
    if (index < 0 || index >= GetColumnCount())
        return;
    // Clamping comes before the comparison, so a negative width on a column already at 0 changes
    // nothing and reports nothing.
    width = std::max(0, width);
    if (Widths[size_t(index)] == width)
        return;
    Widths[size_t(index)] = width;
    Layout();
    Change(nullptr);
}

int32_t TFrameHeader::HitTestColumn(int32_t x, int32_t y, bool& onGrip) const
{
    onGrip = false;
    if (y < 0 || y >= Height())
        return -1;
    int32_t c = 0;
    for (int32_t i = 0; i < GetColumnCount(); ++i) {
        const int32_t d = c + Widths[size_t(i)];
        // The last column has no right neighbour to lend the outer half of its grip, so its range
        // runs kGripWidth further.
        const int32_t end = i == GetColumnCount() - 1 ? d + kGripWidth : d;
        if (x >= c && x < end) {
            // The first pixels of a column belong to the grip of the one before. With widths 100
            // and 60, x = 97 and x = 103 both give column 0 on its grip, x = 50 gives column 0 off
            // it. This also keeps a column of width 0 reachable through its right neighbour.
            if (x - c < kGripWidth && i > 0) {
                onGrip = true;
                return i - 1;
            }
            onGrip = x >= d - kGripWidth;
            return i;
        }
        c = d;
    }
    return -1;
}

void TFrameHeader::MouseEvent(TMouseEx& mouse)
{
    const int32_t x = mouse.Pos.X, y = mouse.Pos.Y;
    const int32_t hotBefore = HotColumn, pressedBefore = PressedColumn;
    bool widthChanged = false;
    if (mouse.Kind == fkMove && PressedColumn >= 0 && OnGrip) {
        // GripOffset is the width minus x at the press, so the edge keeps its distance from the
        // pointer: a 100 wide column gripped at 97 has offset 3, and a move to 120 makes it 123.
        const int32_t w = std::max(0, x + GripOffset);
        if (w != Widths[size_t(PressedColumn)]) {
            Widths[size_t(PressedColumn)] = w;
            widthChanged = true;
        }
    }
    bool grip = false;
    // Testing after the width change makes the hit fit the new column edges.
    const int32_t hit = HitTestColumn(x, y, grip);
    HotColumn = x >= 0 && x < Width() ? hit : -1;
    if (mouse.Kind == fkDown && mouse.Button == fbLeft && !mouse.Captured) {
        PressedColumn = HotColumn;
        OnGrip = grip;
        if (PressedColumn >= 0)
            GripOffset = Widths[size_t(PressedColumn)] - x;
    } else if (mouse.Kind == fkUp && mouse.Button == fbLeft && PressedColumn >= 0) {
        // Decided before the reset below, since it needs the old state: a click is a release over
        // the pressed column that did not end a resize.
        const bool click = !OnGrip && HotColumn == PressedColumn;
        PressedColumn = -1;
        OnGrip = false;
        if (click)
            Click();
    }
    if (grip || (PressedColumn >= 0 && OnGrip))
        mouse.Cursor = GripCursor;
    if (HotColumn != hotBefore || PressedColumn != pressedBefore || widthChanged)
        Layout();
    if (widthChanged)
        Change(nullptr);
    TFrameControl::MouseEvent(mouse);
}

void TFrameHeader::MouseLeave()
{
    // PressedColumn and OnGrip are kept, so leaving the row does not end a resize in progress.
    HotColumn = -1;
    RebuildBackground();
    Invalidate();
    TFrameControl::MouseLeave();
}

void TFrameHeader::RebuildBackground()
{
    Background.Reset();
    if (Width() <= 0 || Height() <= 0 || !Theme)
        return;
    // A column held by its grip is not drawn pressed, just as Layout does not shift its caption.
    TRef<TDirectBitmap> b = Theme->Render(Widths, OnGrip ? -1 : PressedColumn, HotColumn, 0,
                                          Width(), Height());
    Background = CreateImageFromBitmap(b.Get(), true, u"");
}

void TFrameHeader::Layout()
{
    RebuildBackground();
    int32_t x = 0;
    for (int32_t i = 0; i < GetColumnCount(); ++i) {
        const int32_t w = Widths[size_t(i)];
        const TRect r = Theme->GetCaptionRect(Frame(), x, x + w, i == HotColumn,
                                              i == PressedColumn && !OnGrip, Height());
        // The caption insets can exceed a narrow column: at width 10 the right edge 2 lies left of
        // 8, so it is raised to 8 and the caption is empty.
        Captions[size_t(i)]->SetBoundsRect({r.Left, r.Top, std::max(r.Left, r.Right),
                                            std::max(r.Top, r.Bottom)});
        x += w;
    }
    Invalidate();
}

void TFrameHeader::Paint(TDrawSurfaceEx* surface)
{
    if (Background)
        surface->DrawImageAt(Background.Get(), {0, 0, Width(), Height()}, 0, 0);
}

}  // namespace kov
