// RichTextLayout - lines of the rich-text store, caret points and hit testing.
//
// Runs are grouped into unbreakable words (letters of one direction with their digits and
// punctuation, then their trailing spaces) and words are placed on lines until the next would
// overflow. Widths and metrics come from a stored project and may be anything: sums are taken
// in 64 bits and saturate into the 32-bit fields.
#include "RichTextStore.h"
#include "qyExceptions.h"
#include <algorithm>
#include <climits>
#include <cmath>

namespace kov::RichTextStore {

namespace {

// The range is symmetric, so INT32_MIN never comes out of Saturate32. The constant is 64 bits wide
// so that wide sums are compared before they are narrowed.
constexpr int64_t kLayoutLimit = INT32_MAX;

int32_t Saturate32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, -kLayoutLimit, kLayoutLimit));
}

// Nearest, halves to even (the default rounding mode), kept inside the layout range.
int64_t RoundLayout(double v)
{
    // Only NaN differs from itself. It has to go first, because clamp would pass it through and
    // converting NaN to an integer is undefined.
    if (!(v == v))
        return 0;
    // Clamping comes before the cast, since a double outside the integer's range, infinity
    // included, has no defined conversion.
    v = std::clamp(v, -double(kLayoutLimit), double(kLayoutLimit));
    return int64_t(std::nearbyint(v));
}

// One unbreakable word as the half-open run range First..End-1; the next word starts at End.
struct TWordGroup {
    int32_t First = 0;
    int32_t End = 0;
    int64_t Width = 0;
    int64_t VisibleWidth = 0;  // without the trailing spaces
    int64_t Ascent = 0;
    int64_t Descent = 0;
    bool IsBreak = false;      // a paragraph- or line-break run alone
};

// Collects one word from start on and returns false once no runs are left. Runs "Hello", ",", " ",
// "world" of widths 5, 1, 1, 5 give the group 0..2 with Width 7 and VisibleWidth 6, then the group
// 3..3.
bool NextGroup(TTextBlock& block, TTextStore& store, int32_t start, TWordGroup& g)
{
    // Layout hands in the same g again with g.End as start; start is a copy, so clearing g does
    // not lose it.
    g = TWordGroup{};
    if (start >= block.RunCount())
        return false;
    g.First = start;
    bool trailing = false;
    int32_t letterClass = ccNone;
    int32_t i = start;
    for (; i < block.RunCount(); ++i) {
        TTextRun* run = block.GetRun(i);
        const int32_t cls = run->RunClass();
        // A break never joins a word. Met after other runs it only closes the group, and the next
        // call returns it alone.
        if (cls == ccParagraphBreak || cls == ccLineBreak) {
            if (i == start) {
                g.IsBreak = true;
                g.End = i + 1;
                return true;
            }
            break;
        }
        if (cls == ccSpace) {
            trailing = true;
        } else {
            if (trailing)
                break;
            if (cls == ccLetter || cls == ccRTLLetter) {
                // The first letters fix the direction. Digits and punctuation leave it open, so
                // they join either side, while a letter run of the other direction starts a new
                // word even without a space between.
                if (letterClass == ccNone)
                    letterClass = cls;
                else if (letterClass != cls)
                    break;
            }
        }
        const int64_t w = run->RunWidth();
        g.Width += w;
        if (!trailing)
            g.VisibleWidth += w;
        const TTextFontMetrics m = store.GetFontMetrics(run->Style ? run->Style->Font.Get() : nullptr);
        g.Ascent = std::max<int64_t>(g.Ascent, m.Ascent);
        g.Descent = std::max<int64_t>(g.Descent, int64_t(m.Height) - m.Ascent);
    }
    g.End = i;
    return true;
}

// For example, ascent 12 and descent 4 at spacing 1.15 make 18.4, which advances 18 pixels.
int64_t LineAdvance(int64_t ascent, int64_t descent, float spacing)
{
    // The product is taken in single precision, as the stored heights were.
    return RoundLayout(double(float(ascent + descent) * spacing));
}

}  // namespace

// Fills lines greedily: the inner loop takes words while they fit, then the line is stored and its
// runs are placed. Positions are relative to the block; Top is left to the store.
int32_t TTextBlock::Layout(int32_t width)
{
    Lines.clear();
    const TBlockParams* params = GetParams();
    if (!params)
        return 0;
    int64_t y = 0;
    // A block without runs gets a height but no entry in Lines, so code that reads Lines must cope
    // with an empty list.
    if (RunList.empty()) {
        const TTextFontMetrics m = Store->EmptyBlockMetrics(this);
        y = RoundLayout(double(float(m.Height) * params->LineSpacing));
    } else {
        TWordGroup g;
        // g is always one word ahead: a word that does not fit stays in it and opens the next
        // line.
        bool have = NextGroup(*this, *Store, 0, g);
        while (have) {
            const int32_t lineFirst = g.First;
            int64_t accumulated = 0, visible = 0, ascent = 0, descent = 0;
            int32_t endRun = lineFirst;
            bool first = true;
            while (have) {
                // Only the visible width has to fit, so trailing spaces may hang over the edge.
                // With words of width 6, 5 of it visible, two fit at width 11 (6 + 5) but not at
                // 10. The first word is taken whatever its width; otherwise the outer loop would
                // never advance.
                if (!first && accumulated + g.VisibleWidth > width)
                    break;
                visible = accumulated + g.VisibleWidth;
                accumulated += g.Width;
                // Must be read before NextGroup below overwrites g. IsBreak is also set for CR or
                // LF runs, which do not end the line without the flag.
                const bool endsLine = g.IsBreak && (GetRun(g.First)->Flags & rfEndsLine) != 0;
                if (g.IsBreak) {
                    // A line holding nothing but its break takes its height from the block's
                    // style; after text, the break adds nothing to the line's metrics.
                    if (endsLine && first) {
                        const TTextFontMetrics m = Store->EmptyBlockMetrics(this);
                        ascent = m.Ascent;
                        descent = int64_t(m.Height) - m.Ascent;
                    }
                } else {
                    ascent = std::max(ascent, g.Ascent);
                    descent = std::max(descent, g.Descent);
                }
                first = false;
                endRun = g.End;
                have = NextGroup(*this, *Store, g.End, g);
                // Tested after the look-ahead, so g already holds the next line's first word.
                if (endsLine)
                    break;
            }
            const int32_t lineIndex = int32_t(Lines.size());
            RichAppend(Lines, TTextBlockLine{Saturate32(y + ascent), Saturate32(ascent),
                                             Saturate32(descent), endRun});
            int64_t x = 0;
            // Alignment uses the width without trailing spaces: at width 100 a visible 41 starts
            // at 59 when right-aligned and at 29 when centred. A word wider than the block gives a
            // negative x.
            if (params->Alignment == 1)
                x = int64_t(width) - visible;
            else if (params->Alignment == 2)
                x = (int64_t(width) - visible) / 2;
            for (int32_t k = lineFirst; k < endRun; ++k) {
                TTextRun* run = GetRun(k);
                run->SetPlacement(Saturate32(x), lineIndex);
                x += run->RunWidth();
            }
            y += LineAdvance(ascent, descent, params->LineSpacing);
        }
        const TTextRun* last = LastRun();
        // A closing line break opens one more line with the metrics of the line before. Its EndRun
        // equals that line's, so it holds no runs.
        if ((last->Flags & rfEndsLine) != 0 && !Lines.empty()) {
            const TTextBlockLine l = Lines.back();
            RichAppend(Lines, TTextBlockLine{Saturate32(y + l.LineAscent), l.LineAscent,
                                             l.LineDescent, RunCount()});
            y += LineAdvance(l.LineAscent, l.LineDescent, params->LineSpacing);
        }
    }
    // Paragraph spacing is in points; the stored layouts used this factor, not 4/3.
    y += RoundLayout(double(params->ParagraphSpacing) * 1.33333);
    return Saturate32(y);
}

int32_t TTextStore::Layout(int32_t width)
{
    const bool all = width != LayoutWidth;
    LayoutWidth = width;
    int64_t y = 0;
    for (int32_t i = 0; i < BlockCount(); ++i) {
        TTextBlock* block = BlocksList[size_t(i)];
        int64_t height = 0;
        // A new block starts with ChangeCount 0 and LaidOutCount -1, so the two differ and it is
        // laid out the first time.
        if (all || block->ChangeCount != block->LaidOutCount) {
            height = block->Layout(width);
            block->LaidOutCount = block->ChangeCount;
        } else {
            // Unchanged blocks keep their height: the old tops tell it.
            const int64_t next = i + 1 < BlockCount() ? BlocksList[size_t(i + 1)]->Top : LayoutHeight;
            height = next - block->Top;
        }
        block->SetTop(Saturate32(y));
        y += height;
    }
    LayoutHeight = Saturate32(y);
    return LayoutHeight;
}

// Stored metrics win; otherwise the font is measured through the block's store and keeps the
// result, so later empty lines find it there.
TTextFontMetrics TTextStore::EmptyBlockMetrics(TTextBlock* block)
{
    TTextFont* font = block && block->BlockStyle ? block->BlockStyle->Font.Get() : nullptr;
    TTextFontMetrics m;
    if (!font)
        return m;
    if (font->GetMetrics(m))
        return m;
    if (!block->Store)
        return {};
    font->SetMetrics(block->Store->GetFontMetrics(font));
    font->GetMetrics(m);
    return m;
}

// Takes the last block whose Top is not below y, which relies on ascending tops. With tops 0, 30
// and 60, y 45 gives the second block; a y above the text gives the first, one below it the last.
TTextBlock* TTextStore::BlockAtY(int32_t y) const
{
    if (BlocksList.empty())
        return nullptr;
    TTextBlock* found = BlocksList[0];
    for (TTextBlock* block : BlocksList) {
        if (block->Top > y)
            break;
        found = block;
    }
    return found;
}

int32_t TTextStore::LineAtY(const TTextBlock* block, int32_t y) const
{
    if (!block || block->Lines.size() <= 1)
        return 0;
    const int64_t local = int64_t(y) - block->Top;
    int32_t found = 0;
    for (size_t i = 0; i < block->Lines.size(); ++i) {
        // Baseline minus ascent is the line's top, so each line reaches down to the top of the
        // next, extra spacing included.
        const TTextBlockLine& l = block->Lines[i];
        if (int64_t(l.Baseline) - l.LineAscent > local)
            break;
        found = int32_t(i);
    }
    return found;
}

int32_t TTextStore::LineOfOffset(const TTextBlock* block, int32_t offset) const
{
    if (!block)
        return 0;
    int32_t run = 0, inner = 0;
    block->RunAtOffset(offset, run, inner);
    // An offset on the border of two runs belongs to the later one, so at a wrap the answer is the
    // lower line.
    if (run < block->RunCount())
        return block->GetRun(run)->GetPlacement().Line;
    return block->Lines.empty() ? 0 : int32_t(block->Lines.size()) - 1;
}

void TTextStore::LineRunRange(const TTextBlock* block, int32_t line, int32_t& first,
                              int32_t& end) const
{
    first = end = 0;
    if (!block || block->RunList.empty() || line < 0)
        return;
    const int32_t lines = int32_t(block->Lines.size());
    if (line > 0)
        first = line - 1 < lines ? block->Lines[size_t(line - 1)].EndRun : block->RunCount();
    end = line < lines ? block->Lines[size_t(line)].EndRun : block->RunCount();
    KOV_ASSERT(end >= first);
}

// Binary search for the caret place nearest to x, measured from the run's left edge. The width at
// lo stays at or below x and the width at hi above it, which needs widths that do not shrink as
// characters are added.
int32_t TTextStore::NearestCharIndex(TTextRun* run, int32_t x)
{
    int32_t lo = 0, hi = run->GetLength();
    int64_t wlo = 0, whi = run->RunWidth();
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int64_t w = run->Measure(1, mid);
        if (w > x) {
            hi = mid;
            whi = w;
        } else {
            lo = mid;
            wlo = w;
        }
    }
    // With characters 10 wide, x 17 lies 3 from the right edge and 7 from the left and gives 2; x
    // 15 is a tie and gives the left index, 1.
    if (hi > lo && whi - x < x - wlo)
        return hi;
    return lo;
}

int32_t TTextStore::OffsetAtX(TTextBlock* block, int32_t line, int32_t x) const
{
    int32_t first = 0, end = 0;
    LineRunRange(block, line, first, end);
    if (!block)
        return 0;
    int64_t result = block->OffsetOfRun(first);
    // 7 covers all three run flags. Dropping such runs from the line's end puts a click to the
    // right of the text before the trailing spaces or break, not after them.
    while (end > first && (block->GetRun(end - 1)->Flags & 7) != 0)
        --end;
    for (int32_t i = first; i < end; ++i) {
        TTextRun* run = block->GetRun(i);
        if ((run->Flags & rfInvisible) != 0) {
            result += run->GetLength();
            continue;
        }
        const TRunPlacement p = run->GetPlacement();
        // Left of a run, as in the margin of a centred line, the answer is the run's start.
        if (x < p.X)
            return Saturate32(result);
        if (int64_t(x) < int64_t(p.X) + run->RunWidth())
            return Saturate32(result + NearestCharIndex(run, x - p.X));
        result += run->GetLength();
    }
    return Saturate32(result);
}

TTextPosition TTextStore::PositionFromPoint(int32_t x, int32_t y) const
{
    TTextBlock* block = BlockAtY(y);
    if (!block)
        return {};
    return {OffsetAtX(block, LineAtY(block, y), x), block->Index};
}

void TTextStore::CaretPoint(const TTextPosition& pos, int32_t& x, int32_t& y)
{
    x = y = 0;
    TTextBlock* block = GetBlock(pos.Block);
    if (!block || block->RunList.empty()) {
        const TTextFontMetrics m = GetFontMetrics(StyleFactory->GetStyle()->Font.Get());
        y = block ? Saturate32(int64_t(block->Top) + m.Ascent) : m.Ascent;
        return;
    }
    int32_t r = 0, inner = 0;
    // On the border of two runs this gives the later run with inner 0, so the caret takes that
    // run's x and line.
    block->RunAtOffsetClamped(pos.Offset, r, inner);
    TTextRun* run = block->GetRun(r);
    const TRunPlacement p = run->GetPlacement();
    int64_t cx = p.X;
    if (inner > 0)
        cx += run->Measure(1, inner);
    int32_t line = p.Line;
    const int32_t lines = int32_t(block->Lines.size());
    // The end of the last run normally lies on the last line. If it does not, layout has added the
    // empty line that follows a closing break.
    if (r == block->RunCount() - 1 && inner == run->GetLength() && line != lines - 1 && lines > 0) {
        // After a closing line break the caret stands on the empty line below it.
        cx = 0;
        line = lines - 1;
    }
    x = Saturate32(cx);
    // Before the first layout there are no lines, and y falls back to the block's top.
    y = line >= 0 && line < lines ? Saturate32(int64_t(block->Top) + block->Lines[size_t(line)].Baseline)
                                  : block->Top;
}

}  // namespace kov::RichTextStore
