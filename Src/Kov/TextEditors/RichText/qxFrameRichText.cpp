/*
 * Shows and edits the selection of a rich-text store as a control with one child panel per
 * paragraph. The store lays text out in document units, measuring runs at scale 1, while panels
 * are placed and painted in pixels, which are document units times Zoom. FormatText drives the
 * pass: the store lays out and places its blocks, each block repaints just the lines whose digests
 * changed, then the view takes its new size and the selection tint is brought up to date. Blocks
 * and panels point at each other without owning, so whichever is disposed first clears both links.
 */
#include "qxFrameRichText.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxTextElement.h"
#include "qxTextServices.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cmath>

namespace kov {

using RichTextStore::TRunPlacement;
using RichTextStore::TTextBlock;
using RichTextStore::TTextBlockLine;
using RichTextStore::TTextPosition;
using RichTextStore::TTextRun;

namespace {

constexpr int32_t kMinDocWidth = 64;
constexpr int32_t kPageGrowthRoom = 1 << 20;
constexpr TColor32 kDefaultTextColor = 0xFFFFFFFF;

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The clamp keeps the result
// within int32_t and leaves room to add two results: 2e9 still fits.
int32_t RoundTo(double v)
{
    return int32_t(std::lround(std::clamp(v, -1e9, 1e9)));
}

// FNV-1a over the bytes of values, for the line digests.
class TDigest {
public:
    // Hashes the raw bytes of the object, so it suits plain values without padding. A string or
    // pointer passed here would add its address, not its contents; those go through AddBytes.
    template <class T>
    void Add(const T& v)
    {
        AddBytes(&v, sizeof v);
    }
    void AddBytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            FValue = (FValue ^ p[i]) * 0x100000001B3ull;
    }
    uint64_t Value() const { return FValue; }

private:
    uint64_t FValue = 0xCBF29CE484222325ull;
};

// Repaints r (frame coordinates) of a frame that the last layout pass placed; a frame never
// placed yet repaints wholly once it is. A frame waiting to move or to repaint wholly gets that
// anyway: what a stale place adds here is only more repainting.
void InvalidateFramePart(TDrawFrame* f, const TRect& r)
{
    if (!f || (f->Flags() & dfInvalidated) || r.IsEmpty())
        return;
    if (!f->Device() || !f->ClipRef()) {
        f->Invalidate();
        return;
    }
    if (!(f->Flags() & dfExposed))
        return;  // off screen: its next exposure repaints it
    // The part is cut to what the frame paints, moved to device coordinates and cut again to the
    // visible clip. With the device origin at (100, 50), {10, 5, 30, 15} becomes {110, 55, 130,
    // 65} before the last cut.
    const TRect d = IntersectRects(
        OffsetRect(IntersectRects(r, f->PaintRect()), f->DeviceOrigin().X, f->DeviceOrigin().Y),
        f->ClipRef()->Rect);
    if (!d.IsEmpty())
        f->Device()->InvalidateRect(d);
}

// Letters of either direction and digits make up words; a run of any other class ends one.
bool IsWordClass(const TTextRun* run)
{
    const int32_t c = run->RunClass();
    return c == RichTextStore::ccLetter || c == RichTextStore::ccRTLLetter ||
           c == RichTextStore::ccDigit;
}

}  // namespace

// ---- store

TTextFontMetrics TFrameTextStore::GetFontMetrics(TTextFont* font)
{
    TTextFontMetrics m;
    // The font keeps its metrics after the first measurement, so later calls end here. A null font
    // gives default metrics.
    if (!font || font->GetMetrics(m))
        return m;
    // The size takes FontScale, as in ScaledFont, so that line heights match the glyphs. Zoom
    // stays out because layout works in document units.
    TFontParams p = FontToFontParams(*font, {}, {});
    if (View && View->FontScale > 0 && View->FontScale != 1)
        p.Size = float(p.Size * View->FontScale);
    TFontMetrics fm;
    if (View && View->Frame())
        View->Frame()->GetFontMetrics(fm, p);
    font->SetMetrics({fm.Height, fm.Ascent});
    font->GetMetrics(m);
    return m;
}

TTextBlock* TFrameTextStore::CreateBlock(int32_t index)
{
    // Detach passes the reference on to the caller. Without a view the block is returned with no
    // panel, and the code that uses Panel allows for that.
    TFrameTextBlock* block = New<TFrameTextBlock>().Detach();
    return View ? View->CreateBlockPanel(index, block) : block;
}

TTextRun* TFrameTextStore::CreateRun(TTextStyle* style)
{
    return New<TFrameTextRun>(View, style).Detach();
}

// ---- paragraph

void TFrameTextBlock::Dispose()
{
    // Both links are cut before Free, so the panel's own Dispose finds no block to reach back
    // into.
    if (TFrameTextPanel* panel = Panel) {
        Panel = nullptr;
        panel->Block = nullptr;
        Free(panel);  // the view's hold: the panel leaves the view
    }
    TTextBlock::Dispose();
}

// Converts the laid-out place to pixels. At Zoom 1.5 a paragraph with Top 33 and height 21 gets
// top 50 (from 49.5) and bottom 50 + 32 = 82. Without a panel or view NeedsPlacing stays set, so a
// later SetTop tries again.
void TFrameTextBlock::PlacePanel()
{
    if (!Panel || !Panel->View)
        return;
    const double z = Panel->View->Zoom > 0 ? Panel->View->Zoom : 1;
    NeedsPlacing = false;
    const int32_t top = RoundTo(Top * z);
    Panel->SetBoundsRect({0, top, RoundTo(FormattedWidth * z), top + RoundTo(FormattedHeight * z)});
}

void TFrameTextBlock::SetTop(int32_t y)
{
    // Compared before the base method takes the new position over.
    const bool moved = y != Top;
    TTextBlock::SetTop(y);
    // Layout places every paragraph after each edit: those that stay need nothing.
    if (moved || NeedsPlacing)
        PlacePanel();
}

// Records what each line and run looks like, for Layout to compare with the previous pass. A
// line's digest holds its vertical measures alone; text, flags, colours and fonts go into the run
// digests, so a changed word does not make the whole line count as different.
void TFrameTextBlock::DigestLines(std::vector<TShownLine>& lines,
                                  std::vector<TShownRun>& runs) const
{
    lines.clear();
    runs.clear();
    lines.reserve(Lines.size());
    runs.reserve(RunList.size());
    int32_t run = 0;
    for (const TTextBlockLine& line : Lines) {
        TDigest d;
        d.Add(line.Baseline);
        d.Add(line.LineAscent);
        d.Add(line.LineDescent);
        const int32_t first = int32_t(runs.size());
        const int32_t end = std::min(line.EndRun, RunCount());
        // The run counter carries on from line to line, since EndRun is the exclusive end of each
        // line's runs. Capping it at RunCount keeps the index inside RunList.
        for (; run < end; ++run) {
            const auto* r = static_cast<const TFrameTextRun*>(RunList[size_t(run)]);
            TDigest rd;
            rd.Add(r->Flags);
            // The length goes in ahead of the characters, so texts of different lengths cannot run
            // together with the fields that follow.
            rd.Add(r->Text.size());
            rd.AddBytes(r->Text.data(), r->Text.size() * sizeof(char16_t));
            if (const TTextStyle* st = r->Style.Get()) {
                rd.Add(st->Color);
                rd.Add(st->BackColor);
                // Fonts may change in place: their values count, not their address.
                if (const TTextFont* f = st->Font.Get()) {
                    rd.Add(f->Params.Size);
                    rd.Add(f->Params.Style);
                    rd.AddBytes(f->Params.Name.data(), f->Params.Name.size());
                }
            }
            // A negative width counts as zero, and the right edge is summed in 64 bits and capped,
            // so a far-off run cannot overflow.
            const int32_t w = r->Width >= 0 ? r->Width : 0;
            runs.push_back({r->X, int32_t(std::min<int64_t>(int64_t(r->X) + w, INT32_MAX)),
                            rd.Value()});
        }
        lines.push_back({line.Baseline - line.LineAscent, line.Baseline + line.LineDescent,
                         d.Value(), first, int32_t(runs.size())});
    }
}

// Lays the paragraph out and repaints only what came out different. The panel is not moved here:
// NeedsPlacing makes the next SetTop place it even at an unchanged Top, as its height may be new.
int32_t TFrameTextBlock::Layout(int32_t width)
{
    // A tint shows by offsets, which the edit may have moved to other characters.
    const bool whole =
        width != FormattedWidth || LaidOutCount < 0 || (Panel && Panel->TintLength > 0);
    // The test for a whole repaint has to come before this, because FormattedWidth is overwritten
    // just below and a new width would no longer show.
    const int32_t h = TTextBlock::Layout(width);
    FormattedWidth = width;
    FormattedHeight = h;
    NeedsPlacing = true;
    std::vector<TShownLine> lines;
    std::vector<TShownRun> runs;
    DigestLines(lines, runs);
    if (Panel) {
        // A new height resizes the panel, which repaints it wholly.
        if (whole) {
            Panel->Invalidate();
        } else {
            // Lines are paired by index up to the longer list. When three lines become two, index
            // 2 has only an old side, and the band it used to fill is repainted.
            const size_t n = std::max(lines.size(), ShownLines.size());
            for (size_t i = 0; i < n; ++i) {
                const TShownLine* was = i < ShownLines.size() ? &ShownLines[i] : nullptr;
                const TShownLine* now = i < lines.size() ? &lines[i] : nullptr;
                // A line that moved or changed height is repainted across the full width, at its
                // old place and at its new one.
                if (!was || !now || was->Digest != now->Digest || was->Top != now->Top ||
                    was->Bottom != now->Bottom) {
                    if (was)
                        Panel->InvalidateDocRect({0, was->Top, FormattedWidth, was->Bottom});
                    if (now)
                        Panel->InvalidateDocRect({0, now->Top, FormattedWidth, now->Bottom});
                    continue;
                }
                // The same line: from the first run that differs to the farther end.
                const int32_t nWas = was->EndRun - was->FirstRun, nNow = now->EndRun - now->FirstRun;
                // Equal runs at the start of the line are passed over. With runs at 0-40, 40-50
                // and 50-90, an edit that widens the last to 50-97 gives k = 2 and repaints from
                // 50 to 97, which covers both the old and the new glyphs.
                int32_t k = 0;
                while (k < nWas && k < nNow &&
                       ShownRuns[size_t(was->FirstRun + k)] == runs[size_t(now->FirstRun + k)])
                    ++k;
                if (k == nWas && k == nNow)
                    continue;
                // At least one of the two loops below runs, since k stopped short of one count or
                // the other, so both edges get real values.
                int32_t left = INT32_MAX, right = INT32_MIN;
                for (int32_t j = k; j < nWas; ++j) {
                    left = std::min(left, ShownRuns[size_t(was->FirstRun + j)].X);
                    right = std::max(right, ShownRuns[size_t(was->FirstRun + j)].Right);
                }
                for (int32_t j = k; j < nNow; ++j) {
                    left = std::min(left, runs[size_t(now->FirstRun + j)].X);
                    right = std::max(right, runs[size_t(now->FirstRun + j)].Right);
                }
                Panel->InvalidateDocRect({left, now->Top, right, now->Bottom});
            }
        }
    }
    // Kept even without a panel, as the next pass compares against these lists.
    ShownLines = std::move(lines);
    ShownRuns = std::move(runs);
    return h;
}

// ---- run

void TFrameTextRun::Dispose()
{
    Element.Reset();
    TTextRun::Dispose();
}

void TFrameTextRun::Changed(TTextBlock* block)
{
    // The element was built from the former text and style, so it must go before anything measures
    // the run again.
    Element.Reset();
    TTextRun::Changed(block);
}

void TFrameTextRun::SetPlacement(int32_t x, int32_t line)
{
    X = x;
    Line = line;
}

TRunPlacement TFrameTextRun::GetPlacement() const
{
    return {X, Line};
}

// Returns the text element for a scale, keeping one per run. A kept scale-1 element is never
// displaced: at Zoom 1.5 painting gets a new, unkept element each time while layout goes on using
// the kept one. An element kept at 1.5 gives way when 2 is asked for. Null comes back for empty
// text or when there is no style or frame, and callers take that as width 0.
TRef<TTextElement> TFrameTextRun::GetElement(float scale)
{
    if (Element && ElementScale == scale)
        return Element;
    // Layout measures at scale 1: that element stays cached while drawing asks for others.
    if (Element && scale != 1 && ElementScale != 1)
        Element.Reset();
    if (!View || !View->Frame() || !Style || Text.empty())
        return nullptr;
    TRef<TTextElement> e = View->Frame()->CreateTextElement(
        Text, 1, int32_t(Text.size()), View->ScaledFont(Style.Get(), scale), tdNone);
    if (e && !Element) {
        Element = e;
        ElementScale = scale;
    }
    return e;
}

// Width of count characters from the 1-based start. For a run of 5, start 1 and count 3 end at 3,
// short of the run's end, so RangeWidth answers; start 1 with the largest count reaches the end
// and takes the full width.
int32_t TFrameTextRun::Measure(int32_t start, int32_t count)
{
    if (count <= 0)
        return 0;
    TRef<TTextElement> e = GetElement(1);
    if (!e)
        return 0;
    const int32_t length = GetLength();
    // count may stand for "to the end" (the largest count): the sum is taken in 64 bits.
    if (start > 1 || int64_t(start) + count - 1 < length)
        return e->RangeWidth(std::max(start, 1), count);
    return e->GetWidth();
}

// ---- paragraph panel

void TFrameTextPanel::Dispose()
{
    // FTinted holds plain pointers, and UpdateSelectionTint would follow a stale one if the panel
    // stayed listed.
    if (View)
        std::erase(View->FTinted, this);
    if (Block && Block->Panel == this)
        Block->Panel = nullptr;
    Block = nullptr;
    TFrameControl::Dispose();
}

void TFrameTextPanel::GetClientRect(TRect& r)
{
    r = UnionRect(r, {0, 0, Width(), Height()});
}

// Repaints a rectangle given in document units. At Zoom 2 the line {0, 20, 200, 36} becomes {0,
// 40, 400, 72}; its margin is 32 / 4 + 2 = 10, which gives {-10, 30, 410, 82} before
// InvalidateFramePart cuts it to the frame.
void TFrameTextPanel::InvalidateDocRect(const TRect& r)
{
    if (!View || r.IsEmpty())
        return;
    const double z = View->Zoom > 0 ? View->Zoom : 1;
    // Glyphs may reach a little past their boxes, and rounding moves edges by a pixel: a
    // quarter of the line's height and two pixels each way.
    const int32_t margin = RoundTo((r.Bottom - r.Top) * z / 4) + 2;
    InvalidateFramePart(Frame(), {RoundTo(r.Left * z) - margin, RoundTo(r.Top * z) - margin,
                                  RoundTo(r.Right * z) + margin, RoundTo(r.Bottom * z) + margin});
}

// Gives 0 for every point; presses, drags and word selection are handled in the view's MouseEvent,
// in the view's own coordinates.
int32_t TFrameTextPanel::HitTest(int32_t, int32_t)
{
    return 0;
}

void TFrameTextPanel::Paint(TDrawSurfaceEx* surface)
{
    if (!View || !Block || !View->Store)
        return;
    const double z = View->Zoom > 0 ? View->Zoom : 1;
    const TRect clip{0, 0, Width(), Height()};
    int32_t selStart = 0, selLength = 0;
    // The range starts out relative to the paragraph and is shifted by each run's length at the
    // end of the loop, so inside the loop it is relative to the current run.
    View->Store->SelectedRangeInBlock(Block->Index, selStart, selLength);
    // What is to be repainted, in panel pixels; lines wholly outside it are skipped.
    const TRect dirty = OffsetRect(surface->ClipRect, -surface->Origin.X, -surface->Origin.Y);
    int32_t lineIndex = -1;
    TTextBlockLine line;
    bool lineShows = true;
    for (TTextRun* r : Block->RunList) {
        auto* run = static_cast<TFrameTextRun*>(r);
        const int32_t length = run->GetLength();
        // Line measures are looked up only when the line changes, which relies on runs standing in
        // line order. An index outside Lines gives an empty line instead of a bad read.
        if (run->Line != lineIndex) {
            lineIndex = run->Line;
            line = lineIndex >= 0 && size_t(lineIndex) < Block->Lines.size()
                       ? Block->Lines[size_t(lineIndex)]
                       : TTextBlockLine{};
            // With the same margin the line's repaints take.
            const int32_t ascent = RoundTo(line.LineAscent * z), descent = RoundTo(line.LineDescent * z);
            const int32_t baseline = RoundTo(line.Baseline * z);
            const int32_t margin = (ascent + descent) / 4 + 2;
            // An empty clip rectangle is taken as no limit, so every line is drawn.
            lineShows = surface->ClipRect.IsEmpty() ||
                        (baseline - ascent - margin < dirty.Bottom &&
                         baseline + descent + margin > dirty.Top);
        }
        if (lineShows && !(run->Flags & RichTextStore::rfInvisible)) {
            TRef<TTextElement> e = run->GetElement(float(z));
            const int32_t x = RoundTo(run->X * z);
            const int32_t baseline = RoundTo(line.Baseline * z);
            const int32_t lineTop = baseline - RoundTo(line.LineAscent * z);
            const int32_t lineBottom = baseline + RoundTo(line.LineDescent * z);
            const int32_t width = e ? e->GetWidth() : 0;
            if (e) {
                const TFontMetrics m = e->GetMetrics();
                // Each run is hung from the shared baseline by its own ascent, which lines up runs
                // of different font sizes.
                const TPoint at{x, baseline - m.Ascent};
                if (run->Style && run->Style->BackColor >= 0)
                    surface->FillRect(IntersectRects({x, at.Y, x + width, at.Y + m.Height}, clip),
                                      TextColorToColor32(run->Style->BackColor, 0));
                surface->DrawText(e.Get(), at, clip);
            }
            // With a selection at 7 of length 4 over runs of 5 and 6 characters, the first run is
            // passed by. The second sees start 2, so a = 2 and b = 6, and as b is the run's end
            // the tint goes to its full width.
            if (selLength > 0 && selStart + selLength > 0 && selStart < length) {
                const int32_t a = std::max(selStart, 0), b = std::min(selStart + selLength, length);
                const int32_t xa = x + (a > 0 && e ? e->RangeWidth(1, a) : 0);
                const int32_t xb = x + (b >= length ? width : e ? e->RangeWidth(1, b) : 0);
                const TRect tint =
                    IntersectRects({std::max(x, xa), lineTop, std::min(x + width, xb), lineBottom}, clip);
                // Drawn after the text, so the selection colour lies over the glyphs.
                if (!tint.IsEmpty())
                    surface->FillRect(tint, View->SelectionColor);
            }
        }
        // Must also happen for hidden and skipped runs, or the tint of later runs would shift.
        selStart -= length;
    }
}

// ---- view

TFrameRichText::TFrameRichText(TDrawFrame* frame, bool screenScale) : TFrameControl(frame)
{
    Store = New<TFrameTextStore>(this);
    // Settled before any text is measured, since fonts keep their metrics. A ScaleY of 2 gives
    // FontScale 0.5, so size 24 is asked for as 12.
    if (screenScale) {
        const TControlStyles* styles = GetStyles();
        if (styles && styles->ScaleY > 0)
            FontScale = 1.0 / styles->ScaleY;
    }
    Store->StyleFactory->SetFont("Arial", 24, 0);
    SetTabStop(true);
}

void TFrameRichText::Dispose()
{
    if (Store) {
        // The paragraphs' panels are this view's children: they go while the view is whole.
        Store->Clear();
        // Another holder may keep the store alive after this; its methods test View and then work
        // without a frame.
        Store->View = nullptr;
        Store.Reset();
    }
    TFrameControl::Dispose();
}

// Gives the block a child panel and returns that same block. If no child frame can be made, the
// block comes back without a panel and is still laid out.
TTextBlock* TFrameRichText::CreateBlockPanel(int32_t, TFrameTextBlock* block)
{
    TDrawFrame* frame = CreateChildFrame();
    if (!frame)
        return block;
    TRef<TFrameTextPanel> panel = New<TFrameTextPanel>(frame, this, block);
    block->Panel = panel.Get();  // held by this view from now on
    return block;
}

void TFrameRichText::GetClientRect(TRect& r)
{
    // Reaching far below the page, so that a document growing or shrinking by a line keeps
    // this rectangle and repaints only the band it gained or gave up (what lies below the
    // page paints itself there).
    if ((PageColor >> 24) != 0)
        r = UnionRect(r, {0, 0, Width(), Height() + kPageGrowthRoom});
}

void TFrameRichText::Paint(TDrawSurfaceEx* surface)
{
    if ((PageColor >> 24) != 0)
        surface->FillRect({0, 0, Width(), Height()}, PageColor);
}

void TFrameRichText::Resize()
{
    // Set only while FormatText changes the height alone. The base Resize is passed over, but the
    // resize event still goes out.
    if (FQuietResize) {
        FireEvent(fcResize, nullptr);  // the caller repaints what the new height changed
        return;
    }
    TFrameControl::Resize();
    // With a fixed DocWidth the layout does not depend on the control's width. When FormatText
    // itself caused the resize, its FFormatting guard makes this call return at once.
    if (DocWidth <= 0)
        FormatText(false);
}

void TFrameRichText::SetPageColor(TColor32 c)
{
    if (c == PageColor)
        return;
    PageColor = c;
    Invalidate();
}

// Fixes the layout width in document units; zero or less makes the text follow the control's
// width.
void TFrameRichText::SetDocWidth(int32_t w)
{
    if (w == DocWidth)
        return;
    DocWidth = w;
    FormatText(true);
}

void TFrameRichText::SetZoom(double z)
{
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(z > 0) || z == Zoom)
        return;
    Zoom = z;
    FormatText(true);
}

int32_t TFrameRichText::MinDocWidth()
{
    return std::max(1, ScaleX(kMinDocWidth));
}

void TFrameRichText::FormatText(bool force)
{
    // SetSize below leads back here through Resize; the flag stops that second pass.
    if (!Store || FFormatting)
        return;
    FFormatting = true;
    const double z = Zoom > 0 ? Zoom : 1;
    // w is the width in pixels and d the one in document units. DocWidth 300 at Zoom 1.5 gives w =
    // 450; without a DocWidth, a control 450 wide gives d = 300. MinDocWidth is the floor for d in
    // both cases.
    int32_t w = Width(), d;
    if (DocWidth > 0) {
        d = std::max(DocWidth, MinDocWidth());
        w = RoundTo(d * z);
    } else {
        d = std::max(RoundTo(w / z), MinDocWidth());
    }
    // Edited paragraphs are laid out again in any case, repainting the lines that came out
    // different; the rest only at a new width. Paragraphs that move repaint where they were
    // and where they go.
    const int32_t h = Store->Layout(d);
    // A new zoom can leave every Top as it was in document units, so SetTop would move nothing;
    // the panels are therefore placed again here.
    if (force) {
        for (TTextBlock* b : Store->BlocksList)
            static_cast<TFrameTextBlock*>(b)->PlacePanel();
    }
    const int32_t oldHeight = Height();
    const int32_t newHeight = AutoHeight ? RoundTo(h * z) : oldHeight;
    if (!force && w == Width() && newHeight != oldHeight) {
        // A line more or less: the page repaints only the band between the two heights.
        FQuietResize = true;
        SetSize(w, newHeight);
        FQuietResize = false;
        // The height is read back after SetSize, so the band follows the size the control really
        // has. Going from 100 to 120 repaints rows 100 to 120.
        const int32_t a = std::min(oldHeight, Height()), b = std::max(oldHeight, Height());
        InvalidateFramePart(Frame(), {0, a, w, b});
    } else {
        SetSize(w, newHeight);
    }
    FFormatting = false;
    if (force) {
        Invalidate();
        for (int32_t i = 0; i < ChildCount(); ++i)
            GetChild(i)->Invalidate();
    }
    // Comes after layout because an edit can change which blocks the selection covers and where it
    // falls in them.
    UpdateSelectionTint();
}

// Brings the tint of each affected panel in line with the store's selection. Panels tinted before
// are visited first, so those the selection has left get repainted and drop out of the list; then
// come the blocks between Anchor and Caret. When a selection shrinks from blocks 2-5 to 2-3,
// panels 4 and 5 get length 0 and lose their tint.
void TFrameRichText::UpdateSelectionTint()
{
    if (!Store)
        return;
    std::vector<TFrameTextPanel*> tinted;
    const auto update = [&](TFrameTextPanel* panel) {
        if (!panel || !panel->Block)
            return;
        int32_t start = 0, length = 0;
        Store->SelectedRangeInBlock(panel->Block->Index, start, length);
        // A panel can turn up in both passes, so it is looked for before being added. Its second
        // visit finds start and length already stored and repaints nothing.
        if (length > 0 && std::find(tinted.begin(), tinted.end(), panel) == tinted.end())
            tinted.push_back(panel);
        if (start == panel->TintStart && length == panel->TintLength)
            return;
        // With no tint before or after, a different start alone shows nothing and needs no
        // repaint.
        if (length > 0 || panel->TintLength > 0)
            panel->Invalidate();
        panel->TintStart = start;
        panel->TintLength = length;
    };
    for (TFrameTextPanel* panel : FTinted)
        update(panel);
    if (Store->HasSelection()) {
        const int32_t a = std::min(Store->Anchor.Block, Store->Caret.Block);
        // The order of Anchor and Caret depends on the direction of selecting. The end is held to
        // the last block, as blocks may have been removed.
        const int32_t b = std::min(std::max(Store->Anchor.Block, Store->Caret.Block),
                                   Store->BlockCount() - 1);
        for (int32_t i = std::max(a, 0); i <= b; ++i)
            update(static_cast<TFrameTextBlock*>(Store->GetBlock(i))->Panel);
    }
    FTinted = std::move(tinted);
}

// Builds the font for measuring or drawing a style. Size 24 at scale 1.5 with FontScale 0.5 gives
// 18; a style without a font starts from default parameters.
TFontParams TFrameRichText::ScaledFont(const TTextStyle* style, double scale) const
{
    const TFColor color = Color32ToColor3(TextColorToColor32(style->Color, kDefaultTextColor));
    TFontParams p = style->Font ? FontToFontParams(*style->Font, color, color) : TFontParams{};
    const double fs = FontScale > 0 && FontScale != 1 ? FontScale : 1;
    p.Size = float(p.Size * scale * fs);
    return p;
}

// Takes pixels of the view and turns them into document units: at Zoom 1.5, x = 150 is looked up
// as 100.
TTextPosition TFrameRichText::PositionAt(int32_t x, int32_t y) const
{
    const double z = Zoom > 0 ? Zoom : 1;
    return Store->PositionFromPoint(RoundTo(x / z), RoundTo(y / z));
}

// Selects the word around the caret, joining neighbouring word runs, since a word may be split by
// digits or styling. With runs "ab", "1", " " and "cd" and the caret just before the space, it
// steps back to "1", widens to "ab" and selects "ab1". Away from any word, the single run at the
// caret is selected.
void TFrameRichText::SelectWordAtCaret()
{
    const TTextPosition caret = Store->ClampPosition(Store->Caret);
    const TTextBlock* block = Store->GetBlock(caret.Block);
    if (!block || block->RunCount() == 0)
        return;
    int32_t run = 0, inner = 0;
    block->RunAtOffsetClamped(caret.Offset, run, inner);
    // At the end of a word the word before the caret is meant.
    if (inner == 0 && run > 0 && !IsWordClass(block->GetRun(run)) &&
        IsWordClass(block->GetRun(run - 1)))
        --run;
    // The mirror case: the caret lies at the end of a run that is no word, and the word after it
    // is taken.
    if (inner >= block->GetRun(run)->GetLength() && run + 1 < block->RunCount() &&
        !IsWordClass(block->GetRun(run)) && IsWordClass(block->GetRun(run + 1)))
        ++run;
    int32_t first = run, last = run;
    if (IsWordClass(block->GetRun(run))) {
        while (first > 0 && IsWordClass(block->GetRun(first - 1)))
            --first;
        while (last + 1 < block->RunCount() && IsWordClass(block->GetRun(last + 1)))
            ++last;
    }
    const int32_t start = block->OffsetOfRun(first);
    const int32_t end = block->OffsetOfRun(last) + block->GetRun(last)->GetLength();
    Store->SetSelection({start, caret.Block}, {end, caret.Block});
}

void TFrameRichText::MouseEvent(TMouseEx& mouse)
{
    bool changed = false;
    if (mouse.Kind == fkDown) {
        if (FocusOnClick && !Focused())
            SetFocus();
        // Any button may take the focus, but only a left press without the right or middle button
        // held places the caret.
        if (mouse.Button == fbLeft && (mouse.Shift & (ssRight | ssMiddle)) == 0) {
            const TTextPosition p = PositionAt(mouse.Pos.X, mouse.Pos.Y);
            Store->SetSelection(p, p);
            changed = true;
        }
    } else if (mouse.Kind == fkMove &&
               ((mouse.Shift & ssLeft) || (mouse.Captured && mouse.CaptureButton == fbLeft))) {
        // A drag counts while the left button is reported down or the mouse was captured by it,
        // and moves the caret end of the selection.
        Store->MoveCaret(PositionAt(mouse.Pos.X, mouse.Pos.Y), true);
        changed = true;
    } else if (mouse.Kind == 3) {
        // Works from the caret already in the store, not from this event's mouse position.
        SelectWordAtCaret();
        changed = true;
    }
    if (changed) {
        UpdateSelectionTint();
        Change(nullptr);
    }
    // The base class gets every event, including those handled above, after the selection has been
    // updated.
    TFrameControl::MouseEvent(mouse);
}

}  // namespace kov
