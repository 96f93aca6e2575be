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
constexpr TColor32 kDefaultTextColor = 0xFFFFFFFF;

int32_t RoundTo(double v)
{
    return int32_t(std::lround(std::clamp(v, -1e9, 1e9)));
}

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
    if (!font || font->GetMetrics(m))
        return m;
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
    if (TFrameTextPanel* panel = Panel) {
        Panel = nullptr;
        panel->Block = nullptr;
        Free(panel);  // the view's hold: the panel leaves the view
    }
    TTextBlock::Dispose();
}

void TFrameTextBlock::PlacePanel()
{
    if (!Panel || !Panel->View)
        return;
    const double z = Panel->View->Zoom > 0 ? Panel->View->Zoom : 1;
    const int32_t top = RoundTo(Top * z);
    Panel->SetBoundsRect({0, top, RoundTo(FormattedWidth * z), top + RoundTo(FormattedHeight * z)});
}

void TFrameTextBlock::SetTop(int32_t y)
{
    TTextBlock::SetTop(y);
    PlacePanel();
}

int32_t TFrameTextBlock::Layout(int32_t width)
{
    const int32_t h = TTextBlock::Layout(width);
    FormattedWidth = width;
    FormattedHeight = h;
    if (Panel)
        Panel->Invalidate();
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
    if (Block && Block->Panel == this)
        Block->Panel = nullptr;
    Block = nullptr;
    TFrameControl::Dispose();
}

void TFrameTextPanel::GetClientRect(TRect& r)
{
    r = UnionRect(r, {0, 0, Width(), Height()});
}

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
    View->Store->SelectedRangeInBlock(Block->Index, selStart, selLength);
    int32_t lineIndex = -1;
    TTextBlockLine line;
    for (TTextRun* r : Block->RunList) {
        auto* run = static_cast<TFrameTextRun*>(r);
        const int32_t length = run->GetLength();
        if (run->Line != lineIndex) {
            lineIndex = run->Line;
            line = lineIndex >= 0 && size_t(lineIndex) < Block->Lines.size()
                       ? Block->Lines[size_t(lineIndex)]
                       : TTextBlockLine{};
        }
        if (!(run->Flags & RichTextStore::rfInvisible)) {
            TRef<TTextElement> e = run->GetElement(float(z));
            const int32_t x = RoundTo(run->X * z);
            const int32_t baseline = RoundTo(line.Baseline * z);
            const int32_t lineTop = baseline - RoundTo(line.LineAscent * z);
            const int32_t lineBottom = baseline + RoundTo(line.LineDescent * z);
            const int32_t width = e ? e->GetWidth() : 0;
            if (e) {
                const TFontMetrics m = e->GetMetrics();
                const TPoint at{x, baseline - m.Ascent};
                if (run->Style && run->Style->BackColor >= 0)
                    surface->FillRect(IntersectRects({x, at.Y, x + width, at.Y + m.Height}, clip),
                                      TextColorToColor32(run->Style->BackColor, 0));
                surface->DrawText(e.Get(), at, clip);
            }
            if (selLength > 0 && selStart + selLength > 0 && selStart < length) {
                const int32_t a = std::max(selStart, 0), b = std::min(selStart + selLength, length);
                const int32_t xa = x + (a > 0 && e ? e->RangeWidth(1, a) : 0);
                const int32_t xb = x + (b >= length ? width : e ? e->RangeWidth(1, b) : 0);
                const TRect tint =
                    IntersectRects({std::max(x, xa), lineTop, std::min(x + width, xb), lineBottom}, clip);
                if (!tint.IsEmpty())
                    surface->FillRect(tint, View->SelectionColor);
            }
        }
        selStart -= length;
    }
}

// ---- view

TFrameRichText::TFrameRichText(TDrawFrame* frame, bool screenScale) : TFrameControl(frame)
{
    Store = New<TFrameTextStore>(this);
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
        Store->View = nullptr;
        Store.Reset();
    }
    TFrameControl::Dispose();
}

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
    if ((PageColor >> 24) != 0)
        r = UnionRect(r, {0, 0, Width(), Height()});
}

void TFrameRichText::Paint(TDrawSurfaceEx* surface)
{
    if ((PageColor >> 24) != 0)
        surface->FillRect({0, 0, Width(), Height()}, PageColor);
}

void TFrameRichText::Resize()
{
    TFrameControl::Resize();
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

void TFrameRichText::SetDocWidth(int32_t w)
{
    if (w == DocWidth)
        return;
    DocWidth = w;
    FormatText(true);
}

void TFrameRichText::SetZoom(double z)
{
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
    if (!Store || FFormatting)
        return;
    FFormatting = true;
    const double z = Zoom > 0 ? Zoom : 1;
    int32_t w = Width(), d;
    if (DocWidth > 0) {
        d = std::max(DocWidth, MinDocWidth());
        w = RoundTo(d * z);
    } else {
        d = std::max(RoundTo(w / z), MinDocWidth());
    }
    const bool widthChanged = d != Store->LayoutWidth;
    // Edited paragraphs are laid out again in any case; the rest only at a new width.
    const int32_t h = Store->Layout(d);
    if (force && !widthChanged) {
        for (TTextBlock* b : Store->BlocksList)
            static_cast<TFrameTextBlock*>(b)->PlacePanel();
    }
    SetSize(w, AutoHeight ? RoundTo(h * z) : Height());
    FFormatting = false;
    Invalidate();
    for (int32_t i = 0; i < ChildCount(); ++i)
        GetChild(i)->Invalidate();
}

TFontParams TFrameRichText::ScaledFont(const TTextStyle* style, double scale) const
{
    const TFColor color = Color32ToColor3(TextColorToColor32(style->Color, kDefaultTextColor));
    TFontParams p = style->Font ? FontToFontParams(*style->Font, color, color) : TFontParams{};
    const double fs = FontScale > 0 && FontScale != 1 ? FontScale : 1;
    p.Size = float(p.Size * scale * fs);
    return p;
}

TTextPosition TFrameRichText::PositionAt(int32_t x, int32_t y) const
{
    const double z = Zoom > 0 ? Zoom : 1;
    return Store->PositionFromPoint(RoundTo(x / z), RoundTo(y / z));
}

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
        if (mouse.Button == fbLeft && (mouse.Shift & (ssRight | ssMiddle)) == 0) {
            const TTextPosition p = PositionAt(mouse.Pos.X, mouse.Pos.Y);
            Store->SetSelection(p, p);
            changed = true;
        }
    } else if (mouse.Kind == fkMove &&
               ((mouse.Shift & ssLeft) || (mouse.Captured && mouse.CaptureButton == fbLeft))) {
        Store->MoveCaret(PositionAt(mouse.Pos.X, mouse.Pos.Y), true);
        changed = true;
    } else if (mouse.Kind == 3) {
        SelectWordAtCaret();
        changed = true;
    }
    if (changed) {
        for (int32_t i = 0; i < ChildCount(); ++i)
            GetChild(i)->Invalidate();
        Change(nullptr);
    }
    TFrameControl::MouseEvent(mouse);
}

}  // namespace kov
