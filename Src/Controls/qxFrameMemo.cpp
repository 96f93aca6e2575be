// qxFrameMemo - paragraphs, the memo, its undo list, caret control and input client.
#include "qxFrameMemo.h"
#include "qxControlsCommon.h"
#include "qxFrameBorder.h"
#include "qxFrameControlStyles.h"
#include "qxFrameScrollBox.h"
#include "qxStdFrameEdit.h"
#include "qxClipbrd.h"
#include "qxDrawSurface.h"
#include "qxMenuServices.h"
#include "qxBiDiUtils.h"
#include "qxImageTextElement.h"
#include "qxTextElement.h"
#include "qxUnicodeTable.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include <algorithm>
#include <climits>
#include <unordered_map>

namespace kov {

namespace {

// Implements a plain-text editor made of one control per paragraph. A paragraph cuts its text into
// direction runs, measures them and breaks them into lines; the memo stacks the paragraphs in a
// scroll box. Edits meet in ReplaceSelection, which records undo, deletes, inserts, places the
// caret and calls Change, and that lays out again. The caret control listens to the memo's keys
// and mouse and moves the selection. Memo positions count characters from 0, paragraph methods
// mostly from 1, and flat indexes count a paragraph break as one.
constexpr int32_t kMemoBlinkMs = 500;
constexpr int32_t kMemoClickMs = 500;
constexpr int32_t kMemoTextCursor = 3;

enum : int32_t {
    kMemoTagUndo = 1, kMemoTagRedo = 2, kMemoTagCut = 3, kMemoTagCopy = 4, kMemoTagPaste = 5,
    kMemoTagDelete = 6, kMemoTagSelectAll = 7,
};

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Whether text[i] and text[i + 1] (0-based) form a surrogate pair.
bool PairAt(const UnicodeString& text, int32_t i)
{
    return i >= 0 && i + 1 < int32_t(text.size()) && IsHighSurrogate(text[size_t(i)]) &&
           IsLowSurrogate(text[size_t(i + 1)]);
}

TFColor MemoColorBytes(TColor32 c)
{
    // The lowest byte comes first and the top byte is dropped: 0xFF112233 gives 0x33, 0x22, 0x11.
    return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
}

void SetElementColors(TTextElement* e, const TFontColors& colors)
{
    // Only image text elements can be recoloured; any other kind keeps its own colours, even
    // inside a selection.
    if (auto* i = dynamic_cast<TImageTextElement*>(e))
        i->SetFontColors(colors);
}

// Elements that measure characters in logical order report left-to-right caret edges even for
// a right-to-left run; such edges are mirrored inside the piece so that the caret, the
// selection and the hit test follow the glyphs.
TIntPair PieceEdges(TTextElement* piece, bool rtl, int32_t d)
{
    const TIntPair e = piece->GetCharEdges(d);
    if (!rtl || piece->Length() < 1)
        return e;
    if (piece->GetCharEdges(1).First > piece->GetCharEdges(piece->Length()).Second)
        return e;  // already visual
    const int32_t w = piece->GetWidth();
    // Mirrored within the piece: in one 30 wide, edges 0 and 10 become 30 and 20, so First stays
    // the leading edge of the character.
    return {w - e.First, w - e.Second};
}

int32_t PieceCaretAt(TTextElement* piece, bool rtl, int32_t x)
{
    // Caret x of each position runs one way through the piece: a binary search finds the
    // first position at or past x, then the nearer of it and its neighbour wins.
    const int32_t n = piece->Length();
    auto caretX = [&](int32_t i) {
        // A piece of n characters has n + 1 caret places: place 0 is the leading edge of the first
        // character, place i the trailing edge of character i.
        return i == 0 ? PieceEdges(piece, rtl, 1).First : PieceEdges(piece, rtl, i).Second;
    };
    if (n < 1)
        return 0;
    const bool rising = caretX(n) >= caretX(0);
    auto past = [&](int32_t i) { return rising ? caretX(i) >= x : caretX(i) <= x; };
    int32_t lo = 0, hi = n;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (past(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    // With places at 0, 10 and 20 and x = 14 the search stops at 20, but 10 is nearer and wins. A
    // tie goes to the earlier place.
    if (lo > 0 && std::llabs(int64_t(x) - caretX(lo - 1)) <= std::llabs(int64_t(x) - caretX(lo)))
        return lo - 1;
    return lo;
}

}  // namespace

// --- paragraph -----------------------------------------------------------------------------

TFrameMultiline::TFrameMultiline(TDrawFrame* frame) : TFrameControl(frame)
{
    // The base version is called by name because this class's own GetFont would just hand back the
    // Font being filled in.
    TFrameControl::GetFont(Font);
    TFontMetrics m;
    frame->GetFontMetrics(m, Font);
    FLineHeight = m.Height;
}

void TFrameMultiline::Dispose()
{
    RunElements.clear();
    Lines.clear();
    TFrameControl::Dispose();
}

void TFrameMultiline::GetFont(TFontParams& font)
{
    font = Font;
}

void TFrameMultiline::BuildRuns(const UnicodeString& oldText)
{
    // The elements of runs that an edit left as they were are kept: typing into a long
    // paragraph measures (and later draws) only the runs it touched.
    std::unordered_multimap<UnicodeString, TRef<TTextElement>> reusable;
    for (size_t i = 0; i < Runs.size() && i < RunElements.size(); ++i) {
        const TMemoRun& r = Runs[i];
        // Text already holds the new characters, so the old runs are cut from oldText; the range
        // test skips a run that does not fit it. A multimap is needed because the same word may
        // occur several times, and each occurrence has an element of its own.
        if (RunElements[i] && r.Start >= 1 && r.Start - 1 + r.Length <= int32_t(oldText.size()))
            reusable.emplace(oldText.substr(size_t(r.Start - 1), size_t(r.Length)),
                             std::move(RunElements[i]));
    }
    RunElements.clear();
    Runs.clear();
    FPreferredWidth = 0;
    const int32_t n = int32_t(Text.size());
    if (n == 0)
        return;
    ClassRuns(Text, 1, n, [&](int pos, int len, TBiDiRunInfo info) {
        TMemoRun r;
        r.Class = info.RunClass;
        r.Start = pos;
        r.Length = len;
        const uint8_t g = UnicodeTable[Text[size_t(pos - 1)]].Group;
        // Separators are stored as 4, the value IsSpaceRun looks for; line breaking and word
        // movement depend on it.
        r.Space = g == ugSeparator ? 4 : g;
        Runs.push_back(r);
    });
    std::vector<TBiDiRun> levels(Runs.size());
    for (size_t i = 0; i < Runs.size(); ++i)
        levels[i].BiDiType = Runs[i].Class;
    // Levels are resolved over the whole paragraph at once, since a run's direction can depend on
    // its neighbours.
    ResolveLevels(levels, 0, int(levels.size()), 1);  // a left-to-right paragraph
    for (size_t i = 0; i < Runs.size(); ++i) {
        Runs[i].Level = levels[i].Level;
        Runs[i].Resolved = levels[i].BiDiType;
    }
    RunElements.resize(Runs.size());
    TDrawFrame* f = Frame();
    for (size_t i = 0; i < Runs.size(); ++i) {
        TMemoRun& r = Runs[i];
        const int32_t dir = IsOdd(r.Level) ? tdRTLOverride : tdLTROverride;
        auto range = reusable.equal_range(Text.substr(size_t(r.Start - 1), size_t(r.Length)));
        for (auto it = range.first; it != range.second; ++it) {
            // A kept element must also have the right direction, because an edit elsewhere can
            // change the level of an untouched run. The move leaves an empty pointer in the map,
            // which the first test skips, so an element is not used twice.
            if (it->second && it->second->Direction() == dir) {
                RunElements[i] = std::move(it->second);
                break;
            }
        }
        if (!RunElements[i] && f)
            RunElements[i] = f->CreateTextElement(Text, r.Start, r.Length, Font, dir);
        r.Width = RunElements[i] ? RunElements[i]->GetWidth() : 0;
        FPreferredWidth += r.Width;
    }
}

void TFrameMultiline::MakeElements()
{
    // After a font change the runs are still right but their elements were measured in the old
    // font, so none is reused here, unlike in BuildRuns.
    RunElements.clear();
    RunElements.resize(Runs.size());
    FPreferredWidth = 0;
    TDrawFrame* f = Frame();
    for (size_t i = 0; i < Runs.size(); ++i) {
        TMemoRun& r = Runs[i];
        if (f)
            RunElements[i] = f->CreateTextElement(Text, r.Start, r.Length, Font,
                                                  IsOdd(r.Level) ? tdRTLOverride : tdLTROverride);
        r.Width = RunElements[i] ? RunElements[i]->GetWidth() : 0;
        FPreferredWidth += r.Width;
    }
}

int32_t TFrameMultiline::RunRangeWidth(int32_t run, int32_t from, int32_t count)
{
    const TMemoRun& r = Runs[size_t(run)];
    if (count <= 0)
        return 0;
    // from counts from 0 while the element's own ranges count from 1. A whole run is answered from
    // the stored width without measuring.
    if (from == 0 && count >= r.Length)
        return r.Width;
    TTextElement* e = RunElements[size_t(run)].Get();
    return e ? e->RangeWidth(from + 1, count) : 0;
}

bool TFrameMultiline::IsSpaceRun(int32_t run) const
{
    return run >= 0 && run < int32_t(Runs.size()) && Runs[size_t(run)].Space == 4;
}

bool TFrameMultiline::FitLine(TRunPos start, int32_t maxWidth, TRunPos& next, int32_t& lineWidth)
{
    // Finds where the line starting at start ends. next receives the start of the following line,
    // or the end of the last run when the text is used up. False means there is no width or no
    // text, and then next is not set.
    if (maxWidth <= 0 || Runs.empty())
        return false;
    const int32_t last = int32_t(Runs.size()) - 1;
    const TRunPos end{last, Runs[size_t(last)].Length};
    // Without wrapping the line runs to the end of the paragraph, whatever its width.
    if (!WordWrap) {
        next = end;
        lineWidth = RunRangeWidth(start.Run, start.Offset,
                                  Runs[size_t(start.Run)].Length - start.Offset);
        for (int32_t r = start.Run + 1; r <= last; ++r)
            lineWidth += Runs[size_t(r)].Width;
        return true;
    }
    int32_t sum = 0, failed = -1;
    bool broke = false;
    for (int32_t r = start.Run; r <= last; ++r) {
        const int32_t from = r == start.Run ? start.Offset : 0;
        const int32_t w = RunRangeWidth(r, from, Runs[size_t(r)].Length - from);
        // The break is noted before the width test, so spaces may hang over the edge and are not
        // counted in the line width. With widths 20, 5 and 20 and a limit of 22, the line takes
        // the first word and the space, reports 20, and the next line starts at the second word.
        if (IsSpaceRun(r)) {
            broke = true;
            next = r < last ? TRunPos{r + 1, 0} : end;
            lineWidth = sum;
        }
        if (sum + w > maxWidth) {
            failed = r;
            break;
        }
        sum += w;
    }
    // Everything fits, so an earlier break is overruled and trailing spaces now count in the
    // width.
    if (failed < 0) {
        next = end;
        lineWidth = sum;
        return true;
    }
    if (broke)
        return true;
    // A word wider than the line: as many of its characters as fit, never half a pair.
    const TMemoRun& run = Runs[size_t(failed)];
    const int32_t base = failed == start.Run ? start.Offset : 0;
    const int32_t remaining = run.Length - base;
    // The whole remainder is known not to fit, so at most remaining - 1 characters are tried. With
    // characters 10 wide, a run of 8 and a limit of 35, the search ends at 3.
    int32_t lo = 0, hi = remaining - 1;
    while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        if (sum + RunRangeWidth(failed, base, mid) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    int32_t k = std::max(0, lo);
    if (k > 0 && PairAt(Text, run.Start - 1 + base + k - 1))
        --k;
    next = {failed, base + k};
    // A line cut inside a word counts as full, which leaves no slack for alignment.
    lineWidth = maxWidth;
    // Not even one character fits. One character, or a whole surrogate pair, is taken all the
    // same; otherwise BreakLines would never get past this place.
    if (next == start) {
        const int32_t step = PairAt(Text, run.Start - 1 + base) && remaining >= 2 ? 2 : 1;
        next.Offset = start.Offset + step;
        if (next.Offset >= run.Length)
            next = failed < last ? TRunPos{failed + 1, 0} : end;
        lineWidth = 0;
    }
    return true;
}

void TFrameMultiline::BreakLines()
{
    Lines.clear();
    const int32_t width = Width();
    if (width <= 0 || Runs.empty())
        return;
    const int32_t last = int32_t(Runs.size()) - 1;
    const TRunPos end{last, Runs[size_t(last)].Length};
    TRunPos pos{0, 0};
    // Each round stores one line and continues at the place FitLine returned. A paragraph without
    // text or width ends up with no lines at all, which the painting and caret code has to allow
    // for.
    for (;;) {
        TMemoLine line;
        line.First = Runs[size_t(pos.Run)].Start + pos.Offset;
        line.FirstRun = pos.Run;
        line.Offset = pos.Offset;
        TRunPos next;
        int32_t w = 0;
        if (!FitLine(pos, width, next, w))
            break;
        line.Width = w;
        for (int32_t r = pos.Run; r <= next.Run; ++r) {
            // Offset 0 means the next line starts with this run, so none of it belongs to the
            // current line.
            if (r == next.Run && next.Offset == 0)
                break;
            const int32_t from = r == pos.Run ? pos.Offset : 0;
            const int32_t to = r == next.Run ? next.Offset : Runs[size_t(r)].Length;
            line.PieceWidths.push_back(RunRangeWidth(r, from, to - from));
        }
        Lines.push_back(std::move(line));
        // Stops at the end of the text; the second test guards against a round that made no
        // progress.
        if (next == end || next == pos)
            break;
        pos = next;
    }
}

void TFrameMultiline::ReplaceSelText(UnicodeString& old, const UnicodeString& text)
{
    const int32_t n = int32_t(Text.size());
    // SelStart counts from 1 and SelEnd is exclusive: 2 and 4 in "hello" cut out "el". Both are
    // clamped because they are not updated after the replacement and may be stale until the memo
    // sets them again.
    const int32_t s = std::clamp(SelStart, 1, n + 1);
    const int32_t e = std::clamp(SelEnd, s, n + 1);
    old = Text.substr(size_t(s - 1), size_t(e - s));
    // BuildRuns needs the previous text to tell which elements can be kept, so it is saved before
    // the replacement.
    const UnicodeString before = Text;
    Text.replace(size_t(s - 1), size_t(e - s), text);
    BuildRuns(before);
    BreakLines();
    Invalidate();
}

UnicodeString TFrameMultiline::GetSelText() const
{
    const int32_t n = int32_t(Text.size());
    const int32_t s = std::clamp(SelStart, 1, n + 1);
    const int32_t e = std::clamp(SelEnd, s, n + 1);
    return Text.substr(size_t(s - 1), size_t(e - s));
}

void TFrameMultiline::SetSelRange(int32_t start, int32_t count)
{
    const int32_t n = int32_t(Text.size());
    const int32_t s = std::clamp(start, 1, n + 1);
    // The sum is 64-bit, so a huge count cannot overflow; a negative count gives an empty range.
    const int64_t e = std::clamp<int64_t>(int64_t(s) + count, s, n + 1);
    if (s == SelStart && e == SelEnd)
        return;
    SelStart = s;
    SelEnd = int32_t(e);
    Invalidate();
}

void TFrameMultiline::SetFont(const TFontParams& font)
{
    Font = font;
    if (TDrawFrame* f = Frame()) {
        TFontMetrics m;
        f->GetFontMetrics(m, Font);
        FLineHeight = m.Height;
    }
    MakeElements();
    BreakLines();
    Invalidate();
}

void TFrameMultiline::SetWordWrap(bool on)
{
    if (WordWrap == on)
        return;
    WordWrap = on;
    BreakLines();
    Invalidate();
}

void TFrameMultiline::Resize()
{
    TFrameControl::Resize();
    // A change of height alone leaves the line breaks as they are.
    if (Width() != LastLayoutWidth) {
        LastLayoutWidth = Width();
        BreakLines();
    }
}

int32_t TFrameMultiline::GetPreferredWidth()
{
    return FPreferredWidth;
}

int32_t TFrameMultiline::GetHeightForWidth(int32_t w)
{
    if (!WordWrap)
        return FLineHeight;
    // At the present width the stored lines give the answer; for another width the lines are
    // counted below without touching Lines. An empty paragraph is still one line high.
    if (w == Width())
        return FLineHeight * std::max<int32_t>(int32_t(Lines.size()), 1);
    const int32_t n = int32_t(Text.size());
    if (n == 0)
        return FLineHeight;
    int64_t lines = 0;
    for (int32_t c = 1; c <= n;) {
        int32_t count = 0;
        // Advancing by at least one character keeps the loop finite when the width is zero or
        // negative.
        if (!CountLineChars(c, w, count) || count < 1)
            count = 1;
        c += count;
        ++lines;
    }
    return int32_t(std::min<int64_t>(lines * FLineHeight, INT32_MAX));
}

bool TFrameMultiline::FindRun(int32_t c, int32_t& run) const
{
    run = 0;
    if (Runs.empty())
        return false;
    // Looks for the last run that starts at or before c, counted from 1. The caret place behind
    // the text, length + 1, gives the last run and true.
    int32_t lo = 0, hi = int32_t(Runs.size()) - 1;
    while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        if (Runs[size_t(mid)].Start <= c)
            lo = mid;
        else
            hi = mid - 1;
    }
    run = lo;
    const TMemoRun& r = Runs[size_t(lo)];
    if (c >= r.Start && c < r.Start + r.Length)
        return true;
    return c >= int32_t(Text.size());
}

bool TFrameMultiline::NextRun(int32_t run, int32_t& next) const
{
    next = run;
    if (run < 0 || run + 1 >= int32_t(Runs.size()))
        return false;
    next = run + 1;
    return true;
}

bool TFrameMultiline::PrevRun(int32_t run, int32_t& prev) const
{
    prev = run;
    if (run < 1 || run >= int32_t(Runs.size()))
        return false;
    prev = run - 1;
    return true;
}

bool TFrameMultiline::RunAfterChar(int32_t c, int32_t& run) const
{
    // Aliasing is harmless here: NextRun takes the index by value before it writes the result.
    return FindRun(c, run) && NextRun(run, run);
}

bool TFrameMultiline::RunBeforeChar(int32_t c, int32_t& run) const
{
    if (!FindRun(c, run))
        return false;
    // When c opens a run, the character before it lies in the previous run. With "ab" as run 0 and
    // a space at 3, c = 3 gives run 0.
    if (c == Runs[size_t(run)].Start)
        return PrevRun(run, run);
    return true;
}

bool TFrameMultiline::CountLineChars(int32_t c, int32_t width, int32_t& count)
{
    count = 0;
    int32_t run = 0;
    if (c < 1 || c > int32_t(Text.size()) || !FindRun(c, run))
        return false;
    TRunPos next;
    int32_t w = 0;
    if (!FitLine({run, c - Runs[size_t(run)].Start}, width, next, w))
        return false;
    // Distance from c to the start of the next line; at the end of the text next points behind the
    // last run, so the final characters are counted too.
    count = Runs[size_t(next.Run)].Start + next.Offset - c;
    return true;
}

bool TFrameMultiline::IsRightToLeftRun(int32_t run) const
{
    if (run < 0 || run >= int32_t(Runs.size()))
        return false;
    const TMemoRun& r = Runs[size_t(run)];
    // Both conditions count: a neutral run, such as a space, may sit at an odd level without being
    // right-to-left text itself.
    return (r.Class == bdR || r.Class == bdAL) && IsOdd(r.Level);
}

bool TFrameMultiline::LineOfChar(int32_t i, int32_t& line) const
{
    line = 0;
    if (i < 0 || i > int32_t(Text.size()))
        return false;
    // i counts from 0 here. The place behind the last character returns Lines.size(), one past the
    // last valid line, and still true, so callers must test the result before indexing.
    if (i == int32_t(Text.size())) {
        line = int32_t(Lines.size());
        return true;
    }
    for (int32_t k = int32_t(Lines.size()) - 1; k >= 0; --k) {
        if (Lines[size_t(k)].First - 1 <= i) {
            line = k;
            return true;
        }
    }
    return true;
}

int32_t TFrameMultiline::LastRunOfLine(int32_t k) const
{
    if (k + 1 < int32_t(Lines.size())) {
        const TMemoLine& n = Lines[size_t(k + 1)];
        // When the next line starts inside a run, that run belongs to both lines; otherwise this
        // line ends with the run before it.
        return n.Offset == 0 ? n.FirstRun - 1 : n.FirstRun;
    }
    return int32_t(Runs.size()) - 1;
}

void TFrameMultiline::PieceOf(int32_t k, int32_t run, int32_t& from, int32_t& count) const
{
    const TMemoLine& line = Lines[size_t(k)];
    const TMemoRun& r = Runs[size_t(run)];
    const int32_t lastChar = k + 1 < int32_t(Lines.size()) ? Lines[size_t(k + 1)].First - 1
                                                             : int32_t(Text.size());
    // Cuts a run down to its part on line k. A run of 10 starting at 1, on a line that starts at 5
    // with the next at 9, gives from 4 and count 4, characters 5 to 8.
    from = std::max(0, line.First - r.Start);
    const int32_t to = std::min(r.Length, lastChar - r.Start + 1);
    count = std::max(0, to - from);
}

std::vector<int32_t> TFrameMultiline::VisualRuns(int32_t k) const
{
    std::vector<int32_t> order;
    if (k < 0 || k >= int32_t(Lines.size()))
        return order;
    const int32_t first = Lines[size_t(k)].FirstRun;
    const int32_t last = std::max(first, LastRunOfLine(k));
    const int32_t n = last - first + 1;
    std::vector<TBiDiRun> levels(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        levels[size_t(i)].Level = Runs[size_t(first + i)].Level;
        levels[size_t(i)].BiDiType = Runs[size_t(first + i)].Resolved;
    }
    order.resize(size_t(n));
    // Order on screen is worked out per line, because a right-to-left stretch split by a line
    // break is reversed separately on each line. Results are offsets into the line, so the first
    // run's index is added.
    ReorderLine(levels, 0, n, order);
    for (int32_t& o : order)
        o += first;
    return order;
}

int32_t TFrameMultiline::LineLeft(int32_t k) const
{
    if (k < 0 || k >= int32_t(Lines.size()))
        return 0;
    // With a width of 100 and a line of 60, code 0 starts at 20 (centred), 2 at 40 (right) and any
    // other at 0.
    const int32_t slack = Width() - Lines[size_t(k)].Width;
    switch (Alignment) {
    case 0: return slack / 2;
    case 2: return slack;
    default: return 0;
    }
}

void TFrameMultiline::Paint(TDrawSurfaceEx* surface)
{
    TFrameControl::Paint(surface);
    if (Lines.empty() || FLineHeight <= 0)
        return;
    TControlStyles* styles = GetStyles();
    const TRect all{-kMaxPaintCoord, -kMaxPaintCoord, kMaxPaintCoord, kMaxPaintCoord};
    // Only the lines inside the paint clip are drawn: a long paragraph stays cheap to repaint.
    int32_t k0 = 0, k1 = int32_t(Lines.size()) - 1;
    if (!IsZeroRect(surface->ClipRect) && surface->ClipRect.Bottom > surface->ClipRect.Top) {
        // The clip is in surface coordinates; taking off the origin makes it relative to this
        // paragraph. An empty clip leaves all the lines to be drawn.
        const int32_t top = surface->ClipRect.Top - surface->Origin.Y;
        const int32_t bottom = surface->ClipRect.Bottom - surface->Origin.Y;
        k0 = std::clamp(top / FLineHeight, 0, k1);
        k1 = std::clamp(bottom / FLineHeight, k0, k1);
    }
    for (int32_t k = k0; k <= k1; ++k) {
        const int32_t y = k * FLineHeight;
        int32_t x = LineLeft(k);
        for (int32_t run : VisualRuns(k)) {
            TTextElement* e = RunElements[size_t(run)].Get();
            int32_t from = 0, count = 0;
            PieceOf(k, run, from, count);
            if (!e || count <= 0)
                continue;
            TRef<TTextElement> sub;
            TTextElement* piece = e;
            // A run broken over several lines is drawn from a temporary element holding just this
            // line's part.
            if (count < e->Length()) {
                sub = e->CreateRange(from + 1, count);
                piece = sub.Get();
            }
            if (!piece)
                continue;
            const int32_t pw = piece->GetWidth();
            const int32_t a = Runs[size_t(run)].Start + from;
            // True when the selection starts inside the piece, or started earlier and reaches past
            // the piece's first character.
            const bool overlap = SelStart != SelEnd &&
                                 ((a <= SelStart && SelStart < a + count) ||
                                  (SelStart < a && a < SelEnd));
            if (!overlap || !styles) {
                surface->DrawText(piece, {x, y}, all);
            } else {
                const bool rtl = IsOdd(Runs[size_t(run)].Level);
                // A selection that starts before the piece begins at its first character, and one
                // that goes past it ends at the trailing edge of its last. With a = 5, count 4 and
                // a selection of 7 to 9, the edges come from characters 3 and 4 of the piece.
                int32_t x1 = x + PieceEdges(piece, rtl, std::max(SelStart - a + 1, 1)).First;
                const int32_t d2 = SelEnd - a + 1;
                int32_t x2 = d2 > count ? x + PieceEdges(piece, rtl, count).Second
                                        : x + PieceEdges(piece, rtl, d2).First;
                // In a right-to-left piece the later character lies further left, so the ends are
                // put in screen order for the clips.
                if (x1 > x2)
                    std::swap(x1, x2);
                // The piece is drawn three times with different clips: left of the selection,
                // right of it, and inside it in the selection colours over the filled box.
                surface->DrawText(piece, {x, y}, {-kMaxPaintCoord, y, x1, y + FLineHeight});
                surface->DrawText(piece, {x, y}, {x2, y, kMaxPaintCoord, y + FLineHeight});
                surface->FillRect({x1, y, x2, y + FLineHeight},
                                  SetColor32Alpha(styles->SelFone, 255));
                TFontColors sel;
                sel.Color = styles->SelFont.Colors.Color;
                sel.Color2 = MemoColorBytes(styles->SelFone);
                sel.Mode = 0;
                const TFontColors own = piece->Font().Colors;
                SetElementColors(piece, sel);
                surface->DrawText(piece, {x, y}, {x1, y, x2, y + FLineHeight});
                // The piece may be the run's own kept element, so its colours are put back or the
                // next paint would show it as selected.
                SetElementColors(piece, own);
            }
            x += pw;
        }
    }
}

TRect TFrameMultiline::GetCaretRect(int32_t c)
{
    TRect r{0, 0, 0, 0};
    const int32_t n = int32_t(Text.size());
    // c counts from 1, and length + 1 is the place behind the text. Without lines, as in an empty
    // paragraph, the result is an empty rectangle at the origin.
    if (Lines.empty() || c < 1 || c > n + 1)
        return r;
    int32_t run = int32_t(Runs.size()) - 1;
    const bool atEnd = c == n + 1;
    if (!atEnd && !FindRun(c, run))
        return r;
    int32_t k = 0;
    for (int32_t i = int32_t(Lines.size()) - 1; i >= 0; --i) {
        // The last line starting at or before c wins, so a place on a wrap boundary belongs to the
        // beginning of the lower line.
        if (Lines[size_t(i)].First <= c) {
            k = i;
            break;
        }
    }
    r.Top = k * FLineHeight;
    r.Bottom = r.Top + FLineHeight;
    int32_t x = LineLeft(k);
    bool found = false;
    for (int32_t v : VisualRuns(k)) {
        int32_t from = 0, count = 0;
        PieceOf(k, v, from, count);
        if (v == run && !atEnd) {
            TTextElement* e = RunElements[size_t(v)].Get();
            TRef<TTextElement> sub;
            TTextElement* piece = e;
            if (e && (from != 0 || count < e->Length())) {
                sub = e->CreateRange(from + 1, count);
                piece = sub.Get();
            }
            const int32_t d = c - Runs[size_t(v)].Start - from + 1;
            const bool rtl = IsOdd(Runs[size_t(v)].Level);
            if (!piece) {
                r.Left = r.Right = x;
            } else if (d > count) {
                r.Left = r.Right = x + PieceEdges(piece, rtl, count).Second;
            } else {
                const TIntPair edges = PieceEdges(piece, rtl, d);
                // Left and Right are the two sides of the character, not a caret line; Place picks
                // the right side in right-to-left text.
                r.Left = x + std::min(edges.First, edges.Second);
                r.Right = x + std::max(edges.First, edges.Second);
            }
            found = true;
            break;
        }
        x += RunRangeWidth(v, from, count);
    }
    // Behind the text there is no character to measure, so the rectangle collapses to the spot
    // after the last piece on screen.
    if (!found)
        r.Left = r.Right = x;
    // Spaces may hang over the edge of a wrapped line; the clamp keeps the caret within the
    // paragraph.
    if (WordWrap) {
        r.Left = std::clamp(r.Left, 0, std::max(0, Width()));
        r.Right = std::clamp(r.Right, 0, std::max(0, Width()));
    }
    return r;
}

bool TFrameMultiline::PosFromPoint(TPoint screen, int32_t& caret, bool& afterLineEnd)
{
    afterLineEnd = false;
    // caret is not written on this path, so callers must set it beforehand.
    if (Lines.empty() || FLineHeight <= 0)
        return true;
    TPoint p = ScreenToClient(screen.X, screen.Y);
    p.Y = std::clamp(p.Y, 0, std::max(0, Height() - 1));
    const int32_t k = std::clamp(p.Y / FLineHeight, 0, int32_t(Lines.size()) - 1);
    int32_t x = LineLeft(k);
    int32_t best = -1, bestX = 0;
    int64_t bestDist = INT64_MAX;
    for (int32_t v : VisualRuns(k)) {
        int32_t from = 0, count = 0;
        PieceOf(k, v, from, count);
        const int32_t w = RunRangeWidth(v, from, count);
        if (p.X >= x && p.X < x + w) {
            best = v;
            bestX = x;
            break;
        }
        // No piece under the point yet: the one with the nearest edge is remembered, so a click
        // left or right of the line still lands at its near end.
        const int64_t dist =
            std::min(std::llabs(int64_t(p.X) - x), std::llabs(int64_t(p.X) - x - w));
        if (dist < bestDist) {
            bestDist = dist;
            best = v;
            bestX = x;
        }
        x += w;
    }
    if (best < 0)
        return true;
    int32_t from = 0, count = 0;
    PieceOf(k, best, from, count);
    TTextElement* e = RunElements[size_t(best)].Get();
    TRef<TTextElement> sub;
    TTextElement* piece = e;
    if (e && (from != 0 || count < e->Length())) {
        sub = e->CreateRange(from + 1, count);
        piece = sub.Get();
    }
    const bool rtl = IsOdd(Runs[size_t(best)].Level);
    const int32_t index = piece ? PieceCaretAt(piece, rtl, p.X - bestX) : 0;
    caret = Runs[size_t(best)].Start - 1 + from + index;
    // The end of a wrapped line and the start of the next share one position. The flag tells the
    // caller that the point was at the end of the upper line.
    afterLineEnd = best == LastRunOfLine(k) && index == count && caret < int32_t(Text.size());
    return true;
}

// --- line breaks in text -------------------------------------------------------------------

TLineBreak FindLineBreak(const UnicodeString& text, int32_t start, int32_t count)
{
    const int32_t n = int32_t(text.size());
    start = std::max(start, 1);
    count = std::clamp(count, 0, std::max(0, n - start + 1));
    for (int32_t i = 0; i < count; ++i) {
        const char16_t c = text[size_t(start - 1 + i)];
        if (c != u'\r' && c != u'\n')
            continue;
        // A carriage return and a line feed in either order make one break of two characters; two
        // equal ones are two breaks. For "ab\r\ncd" the result is kind 2 with 2 characters before
        // it. Kind 0 means no break within count.
        const char16_t other = c == u'\r' ? u'\n' : u'\r';
        if (i + 1 < count && text[size_t(start + i)] == other)
            return {2, i};
        return {1, i};
    }
    return {0, count};
}

// --- undo ----------------------------------------------------------------------------------

TMemoUndo::TMemoUndo(TFrameMemo* memo) : Memo(memo)
{
    // Slot 0 is never a real step, so Count starts at 1 and undo is possible when Count exceeds 1.
    // Slots below Count are done steps, and the RedoCount slots from Count on are undone ones.
    Steps.resize(4);
    Count = 1;
}

bool TMemoUndo::AddSteps(int32_t n)
{
    if (size_t(Count + n) > Steps.size())
        Steps.resize(std::max(size_t(Count + n), Steps.size() * 2));
    // The slots may still hold undone steps, so they are cleared. Adding a step also ends any
    // chance to redo, because the text those steps describe is gone.
    for (int32_t i = 0; i < n; ++i)
        Steps[size_t(Count + i)] = {};
    Count += n;
    RedoCount = 0;
    return true;
}

void TMemoUndo::InDel(const UnicodeString& text)
{
    // Must run before the text changes, since it reads the selection that is about to be removed.
    // Busy keeps out the edits Step makes itself, and edits made while undo is suspended.
    if (Busy || !Memo)
        return;
    const TMemoPos a = Memo->Anchor, c = Memo->Caret;
    auto paraLen = [&](int32_t p) {
        TFrameMultiline* m = Memo->GetParagraph(p);
        return m ? m->GetTextLength() : 0;
    };
    uint8_t kind = 1;
    // Looks for the removal of a single character or a single paragraph break. With the caret
    // before the anchor, as after Backspace, the kind is 3; with it behind, as after Delete, 4.
    // Anything else stays 1.
    if (text.empty()) {
        if ((c.Para == a.Para && c.Char + 1 == a.Char) ||
            (c.Para + 1 == a.Para && c.Char == paraLen(c.Para) && a.Char == 0))
            kind = 3;
        else if ((a.Para == c.Para && a.Char + 1 == c.Char) ||
                 (a.Para + 1 == c.Para && a.Char == paraLen(a.Para) && c.Char == 0))
            kind = 4;
    }
    // Typing continues a step only while nothing is selected: a replaced range (a word that
    // Ctrl+Delete took, say) needs a step of its own to keep the text it removed.
    const bool merge = (State == 1 && kind == 1 && a == c) ||
                       ((State == 3 || State == 4) && (kind == 3 || kind == 4));
    if (!merge) {
        // AddSteps may move the array, so the reference to the step is taken only after it.
        AddSteps(1);
        TStep& s = Steps[size_t(Count - 1)];
        s.Start = std::min(a, c);
        s.End = std::max(a, c);
    }
    TStep& s = Steps[size_t(Count - 1)];
    switch (kind) {
    case 1:
        if (!(a == c))
            s.Text = Memo->GetSelText();
        break;
    case 3:
        s.Start = s.End = c;
        // Backspace eats towards the start, so each new piece goes in front: removing "c" and then
        // "b" leaves "bc". Delete goes the other way and appends.
        s.Text = Memo->GetSelText() + s.Text;
        break;
    case 4:
        s.Start = s.End = a;
        s.Text += Memo->GetSelText();
        break;
    default:
        AssertFailed("TMemoUndo.InDel: case fState of...", __FILE__, __LINE__);
    }
    State = kind;
}

void TMemoUndo::RecordCaret()
{
    if (Busy || !Memo || Count < 1)
        return;
    // The caret after the edit marks the end of what the step put in; Step selects from Start to
    // here to take it out again.
    Steps[size_t(Count - 1)].CaretAfter = Memo->Caret;
}

void TMemoUndo::BreakMerge()
{
    // The next edit then opens a step of its own, even if it is typing that would otherwise join
    // the last one.
    if (!Busy)
        State = 0;
}

bool TMemoUndo::Step(bool redo)
{
    if (Busy || !Memo || (!redo && Count <= 1) || (redo && RedoCount == 0))
        return false;
    Busy = 1;
    // No kind merges with state 2, so typing after an undo starts a new step.
    State = 2;
    // Undo takes the last done step, redo the first undone one just above it.
    TStep& s = Steps[size_t(redo ? Count : Count - 1)];
    try {
        Memo->SetSelection(s.Start, s.CaretAfter);
        s.End = s.CaretAfter;
        const UnicodeString restore = s.Text;
        // The step swaps its text with the text in the memo, so the same record then serves the
        // opposite direction. After typing "ab" at 0, undo selects 0 to 2, puts back nothing and
        // keeps "ab"; redo selects the empty range at 0 and inserts "ab".
        s.Text = Memo->ReplaceSelection(restore);
        s.CaretAfter = Memo->Caret;
    } catch (...) {
        // Without this an exception would leave undo blocked for good.
        Busy = 0;
        throw;
    }
    if (redo) {
        ++Count;
        --RedoCount;
    } else {
        --Count;
        ++RedoCount;
    }
    Busy = 0;
    return true;
}

// --- memo ----------------------------------------------------------------------------------

TFrameMemo::TFrameMemo(TDrawFrame* frame) : TFrameControl(frame)
{
    TFrameControl::GetFont(Font);
    SetTabStop(true);
    ScrollBox = CreateFrameScrollBox(this, u"");
    Container = HandToParent(new TTrasparent(ScrollBox->CreateChildFrame()), u"");
    // The viewport's resize event is what makes the memo lay out again, including when scroll bars
    // appear or vanish.
    ScrollBox->Viewport->GetEvents()->Add(fcResize, this);
    ScrollBox->Content->SetColor(0);
    Border = CreateFrameBorder(CreateChildFrame(), u"");
    Border->SetStyle(bsSunken);
    Border->SetSides(bdAll);
    Border->SetWidth(1);
    // Created after the container, because its constructor listens to the container and asks for
    // the first paragraph, which is made inside it. Undo and InputClient are still null at this
    // point, so the code it reaches tests for them.
    CaretControl = HandToParent(new TFrameMemoCaret(ScrollBox->CreateChildFrame(), this), u"");
    CaretControl->SetVisible(false);
    Undo = New<TMemoUndo>(this);
    if (TControlStyles* s = GetStyles())
        SetColor(s->TxtFone);
    InputClient = New<TTextMemoInputClient>(this);
    AddTag(InputClient.Get());
}

void TFrameMemo::Dispose()
{
    if (InputClient) {
        // The form's services may still hold this memo's client as the active one; it is withdrawn
        // only if it is really ours.
        if (TFormServices* fs = FormServicesOf(this))
            if (fs->GetTextInputClient() == InputClient.Get())
                fs->SetTextInputClient(nullptr);
        // The client is counted and may outlive the memo, so its back pointer is cleared; its
        // methods test for null. The undo list is treated the same way below.
        InputClient->Memo = nullptr;
    }
    if (ScrollBox && ScrollBox->Viewport)
        ScrollBox->Viewport->GetEvents()->RemoveHandler(this);
    if (Undo)
        Undo->Memo = nullptr;
    Undo.Reset();
    Paragraphs.clear();
    CaretControl = nullptr;
    TFrameControl::Dispose();
}

TFrameMemo* CreateMemo(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TFrameMemo(frame), name);
}

void TFrameMemo::GetFont(TFontParams& font)
{
    font = Font;
}

int32_t TFrameMemo::ScaledMarginX()
{
    TControlStyles* s = GetStyles();
    // The fraction is cut off: a margin of 5 at scale 1.5 becomes 7.
    return int32_t(MarginX * (s ? s->ScaleX : 1.0));
}

int32_t TFrameMemo::ScaledMarginY()
{
    TControlStyles* s = GetStyles();
    return int32_t(MarginY * (s ? s->ScaleX : 1.0));
}

UnicodeString TFrameMemo::GetLine(int32_t index) const
{
    if (index < 0 || index >= GetLineCount())
        return {};
    return Paragraphs[size_t(index)]->Text;
}

UnicodeString TFrameMemo::GetText() const
{
    UnicodeString s;
    size_t n = 0;
    // Two extra characters per paragraph leave room for the breaks, so the string grows without
    // being copied again.
    for (const TFrameMultiline* p : Paragraphs)
        n += p->Text.size() + 2;
    s.reserve(n);
    for (size_t i = 0; i < Paragraphs.size(); ++i) {
        if (i > 0)
            s += u"\r\n";
        s += Paragraphs[i]->Text;
    }
    return s;
}

UnicodeString TFrameMemo::GetTextBetween(TMemoPos a, TMemoPos b) const
{
    if (Paragraphs.empty())
        return {};
    a = ClampPos(a);
    b = ClampPos(b);
    // The ends may come in either order; the later one is exclusive. For "abc" and "def", from
    // character 1 of the first to 2 of the second gives "bc", a break and "de".
    if (b < a)
        std::swap(a, b);
    if (a.Para == b.Para)
        return Paragraphs[size_t(a.Para)]->Text.substr(size_t(a.Char), size_t(b.Char - a.Char));
    UnicodeString s = Paragraphs[size_t(a.Para)]->Text.substr(size_t(a.Char));
    for (int32_t p = a.Para + 1; p < b.Para; ++p) {
        s += u"\r\n";
        s += Paragraphs[size_t(p)]->Text;
    }
    s += u"\r\n";
    s += Paragraphs[size_t(b.Para)]->Text.substr(0, size_t(b.Char));
    return s;
}

UnicodeString TFrameMemo::GetSelText() const
{
    return GetTextBetween(Anchor, Caret);
}

bool TFrameMemo::SaveToStream(TStream* stream, bool withBom) const
{
    std::vector<uint8_t> bytes;
    // These three bytes are the UTF-8 byte order mark.
    if (withBom)
        bytes = {0xEF, 0xBB, 0xBF};
    for (size_t i = 0; i < Paragraphs.size(); ++i) {
        if (i > 0) {
            bytes.push_back(0x0D);
            bytes.push_back(0x0A);
        }
        const std::string u = UnicodeToUTF8(Paragraphs[i]->Text);
        bytes.insert(bytes.end(), u.begin(), u.end());
    }
    if (stream && !bytes.empty())
        stream->Write(std::span<const uint8_t>(bytes), 0, int32_t(bytes.size()));
    return true;
}

TFrameMultiline* TFrameMemo::GetParagraph(int32_t index)
{
    // A memo gets its first paragraph on demand, so callers often use GetParagraph(0) just to make
    // sure one exists. The result is null for an index out of range.
    if (Paragraphs.empty())
        InsertParagraph(0);
    if (index < 0 || index >= GetLineCount())
        return nullptr;
    return Paragraphs[size_t(index)];
}

TMemoPos TFrameMemo::ClampPos(TMemoPos pos) const
{
    // As a const method it cannot create the first paragraph, so an empty memo has the single
    // position {0, 0}.
    if (Paragraphs.empty())
        return {0, 0};
    pos.Para = std::clamp(pos.Para, 0, GetLineCount() - 1);
    pos.Char = std::clamp(pos.Char, 0, Paragraphs[size_t(pos.Para)]->GetTextLength());
    return pos;
}

int32_t TFrameMemo::PositionToIndex(TMemoPos pos) const
{
    int64_t flat = 0;
    const int32_t n = GetLineCount();
    // A paragraph break counts as one, although GetText writes two characters for it. With "abc"
    // and "de", character 1 of the second paragraph is 3 + 1 + 1 = 5.
    for (int32_t p = 0; p < std::min(pos.Para, n); ++p)
        flat += Paragraphs[size_t(p)]->GetTextLength() + 1;
    if (pos.Para >= 0 && pos.Para < n)
        flat += std::clamp(pos.Char, 0, Paragraphs[size_t(pos.Para)]->GetTextLength() + 1);
    return int32_t(std::min<int64_t>(flat, INT32_MAX));
}

TMemoPos TFrameMemo::IndexToPosition(int32_t index) const
{
    TMemoPos result{0, 0};
    int64_t r = index;
    for (int32_t p = 0; p < GetLineCount() && r >= 0; ++p) {
        const int32_t len = Paragraphs[size_t(p)]->GetTextLength();
        // An index right behind a break first matches the end of this paragraph and is then
        // overwritten by the start of the next. With "abc" and "de", 4 gives {3, 0} and then {0,
        // 1}; on the last paragraph the first match stands.
        if (int64_t(len) + 1 >= r)
            result = {int32_t(std::min<int64_t>(r, len)), p};
        r -= int64_t(len) + 1;
    }
    return result;
}

int32_t TFrameMemo::FlatLength() const
{
    if (Paragraphs.empty())
        return 0;
    // Breaks count as one each, as in PositionToIndex, so this is the flat index of the very end.
    int64_t n = GetLineCount() - 1;
    for (const TFrameMultiline* p : Paragraphs)
        n += p->GetTextLength();
    return int32_t(std::min<int64_t>(n, INT32_MAX));
}

bool TFrameMemo::ParagraphAtPoint(TPoint screen, int32_t& index)
{
    index = 0;
    const TPoint p = Container->ScreenToClient(screen.X, screen.Y);
    if (p.Y < 0 || Paragraphs.empty())
        return false;
    // Below the text the result is false, yet index names the last paragraph, and above it the
    // first; callers may use the index all the same.
    if (p.Y >= Container->Height()) {
        index = GetLineCount() - 1;
        return false;
    }
    // The binary search relies on Relayout stacking the paragraphs from top to bottom in index
    // order.
    int32_t lo = 0, hi = GetLineCount() - 1;
    while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        if (Paragraphs[size_t(mid)]->GetPosition().Y <= p.Y)
            lo = mid;
        else
            hi = mid - 1;
    }
    index = lo;
    return true;
}

TFrameMultiline* TFrameMemo::InsertParagraph(int32_t index)
{
    if (index < 0 || index > GetLineCount() || !Container || !Container->Frame())
        return nullptr;
    // The child frame goes in at the same index as the entry in Paragraphs; the two orders have to
    // stay equal.
    TDrawFrame* f = Container->Frame()->InsertChild(index);
    if (!f)
        return nullptr;
    auto* p = HandToParent(new TFrameMultiline(f), u"");
    p->Font = Font;
    p->SetFont(Font);
    p->Alignment = Alignment;
    p->WordWrap = WordWrap;
    Paragraphs.insert(Paragraphs.begin() + index, p);
    // The indexes behind the new paragraph shifted, so the remembered selection range no longer
    // tells which paragraphs to refresh.
    FSelAll = true;
    MarkLayout(index, index);
    return p;
}

void TFrameMemo::MarkLayout(int32_t from, int32_t to)
{
    // One range covers all pending changes: marking 2 and then 7 makes Relayout measure 2 to 7.
    // INT32_MAX and -1 stand for nothing pending.
    FDirtyFrom = std::min(FDirtyFrom, from);
    FDirtyTo = std::max(FDirtyTo, to);
}

void TFrameMemo::FreeParagraph(TFrameMultiline* p)
{
    Free(p);
}

UnicodeString TFrameMemo::DeleteRange(TMemoPos start, TMemoPos end)
{
    start = ClampPos(start);
    end = ClampPos(end);
    if (end < start)
        std::swap(start, end);
    if (Paragraphs.empty() || start == end)
        return {};
    MarkLayout(start.Para, start.Para);
    UnicodeString removed;
    TFrameMultiline* first = Paragraphs[size_t(start.Para)];
    // Within one paragraph nothing has to be merged; the paragraph's own replacement does the
    // work.
    if (start.Para == end.Para) {
        first->SetSelRange(start.Char + 1, end.Char - start.Char);
        first->ReplaceSelText(removed, {});
        return removed;
    }
    TFrameMultiline* last = Paragraphs[size_t(end.Para)];
    const UnicodeString head = last->Text.substr(0, size_t(end.Char));
    // Both parts of the last paragraph are copied now, because it is freed below. The tail joins
    // the first paragraph in the same replacement that cuts its end, so that one is rebuilt only
    // once.
    const UnicodeString tail = last->Text.substr(size_t(end.Char));
    first->SetSelRange(start.Char + 1, first->GetTextLength() - start.Char);
    first->ReplaceSelText(removed, tail);
    for (int32_t p = start.Para + 1; p < end.Para; ++p) {
        // Breaks come out as a single carriage return, which InsertText reads back as one break
        // when an undo step restores the text. Removing from {1, 0} to {2, 1} in "abc" and "def"
        // returns "bc", the break and "de", and leaves "af".
        removed += u'\r';
        removed += Paragraphs[size_t(p)]->Text;
    }
    removed += u'\r';
    removed += head;
    for (int32_t p = start.Para + 1; p <= end.Para; ++p)
        FreeParagraph(Paragraphs[size_t(p)]);
    // The controls are freed first and their pointers dropped after, since the loop above still
    // reads the vector.
    Paragraphs.erase(Paragraphs.begin() + start.Para + 1, Paragraphs.begin() + end.Para + 1);
    FSelAll = true;
    return removed;
}

int32_t TFrameMemo::InsertText(TMemoPos pos, const UnicodeString& text)
{
    TFrameMultiline* para = GetParagraph(ClampPos(pos).Para);
    if (!para || text.empty())
        return 0;
    // Clamped again because GetParagraph may just have created the first paragraph.
    pos = ClampPos(pos);
    MarkLayout(pos.Para, pos.Para);
    const int32_t n = int32_t(text.size());
    TLineBreak br = FindLineBreak(text, 1, n);
    UnicodeString ignored;
    if (br.Kind == 0) {
        para->SetSelRange(pos.Char + 1, 0);
        para->ReplaceSelText(ignored, text);
        return n;
    }
    // The rest of the paragraph moves once, to the end of the last inserted line.
    UnicodeString rest;
    para->SetSelRange(pos.Char + 1, para->GetTextLength() - pos.Char);
    para->ReplaceSelText(rest, text.substr(0, size_t(br.Length)));
    int64_t count = br.Length;
    // i counts from 1 and points behind the break just found.
    int32_t i = 1 + br.Length + br.Kind;
    int32_t index = pos.Para;
    while (br.Kind != 0) {
        // Counts the break as one, whatever its length in the text, so that the result can be
        // added to a flat index: "x\r\ny" returns 3.
        ++count;
        // Text ending in a break leaves zero characters here. FindLineBreak then reports kind 0,
        // and the last new paragraph receives just the moved rest.
        br = FindLineBreak(text, i, n - i + 1);
        TFrameMultiline* p = InsertParagraph(++index);
        if (!p)
            break;
        const bool lastLine = br.Kind == 0;
        p->SetSelRange(1, 0);
        p->ReplaceSelText(ignored, lastLine ? text.substr(size_t(i - 1), size_t(br.Length)) + rest
                                            : text.substr(size_t(i - 1), size_t(br.Length)));
        count += br.Length;
        i += br.Length + br.Kind;
    }
    return int32_t(std::min<int64_t>(count, INT32_MAX));
}

UnicodeString TFrameMemo::ReplaceSelection(const UnicodeString& text)
{
    // Change at the end may run a handler that lets go of the memo.
    auto keep = TRef<TFrameMemo>::Share(this);
    GetParagraph(0);
    const TMemoPos start = std::min(Anchor, Caret), end = std::max(Anchor, Caret);
    // Comes first, because the undo list copies the selected text before it disappears.
    if (Undo)
        Undo->InDel(text);
    UnicodeString removed;
    if (!(start == end))
        removed = DeleteRange(start, end);
    const int32_t n = text.empty() ? 0 : InsertText(start, text);
    // The caret's new place is found by flat index, which spares working out how many paragraphs
    // the text added. Two characters, a break and one more typed at index 5 put it at 9.
    const int32_t flat = PositionToIndex(start) + n;
    // While this is above zero SetSelection does not call BreakMerge, so characters typed one
    // after another stay in one undo step.
    ++EditPlacement;
    const TMemoPos at = IndexToPosition(flat);
    SetSelection(at, at);
    --EditPlacement;
    if (Undo)
        Undo->RecordCaret();
    Change(nullptr);
    return removed;
}

bool TFrameMemo::InsertLine(int32_t index, const UnicodeString& text)
{
    if (index < 0 || index > GetLineCount())
        return false;
    BeginUpdate();
    // An empty memo has no paragraph to put the line beside, so the text goes in as an ordinary
    // edit.
    if (Paragraphs.empty()) {
        ReplaceSelection(text);
    } else if (TFrameMultiline* p = InsertParagraph(index)) {
        MarkLayout(index, index);
        UnicodeString ignored;
        p->SetSelRange(1, 0);
        p->ReplaceSelText(ignored, text);
    }
    Change(nullptr);
    TMemoPos a = Anchor, c = Caret;
    // Positions at or below the new line move down by one so that they stay with their text.
    if (a.Para >= index)
        ++a.Para;
    if (c.Para >= index)
        ++c.Para;
    SetSelection(a, c);
    EndUpdate();
    return true;
}

bool TFrameMemo::AppendText(const UnicodeString& text)
{
    GetParagraph(0);
    const int32_t last = GetLineCount() - 1;
    // The end of the last paragraph; the selection collapses there first, so appending replaces
    // nothing.
    const TMemoPos end{Paragraphs[size_t(last)]->GetTextLength(), last};
    SetSelection(end, end);
    ReplaceSelection(text);
    ScrollCaretIntoView();
    return true;
}

void TFrameMemo::Clear()
{
    SelectAll();
    ReplaceSelection({});
}

void TFrameMemo::RefreshParagraphSelections()
{
    const TMemoPos s = std::min(Anchor, Caret), e = std::max(Anchor, Caret);
    // Only the paragraphs that held the old selection or hold the new one are visited; after
    // paragraphs came or went, all of them once.
    int32_t lo = std::min(FSelFirst, s.Para), hi = std::max(FSelLast, e.Para);
    if (FSelAll) {
        lo = 0;
        hi = GetLineCount() - 1;
    }
    lo = std::max(lo, 0);
    hi = std::min(hi, GetLineCount() - 1);
    FSelFirst = s.Para;
    FSelLast = e.Para;
    FSelAll = false;
    for (int32_t p = lo; p <= hi; ++p) {
        TFrameMultiline* m = Paragraphs[size_t(p)];
        if (p < s.Para || p > e.Para) {
            m->SetSelRange(1, 0);
            continue;
        }
        const int32_t from = p == s.Para ? s.Char : 0;
        // The last selected paragraph ends at the selection's end; an earlier one asks for one
        // more than its length, which SetSelRange clamps.
        const int32_t to = p == e.Para ? e.Char : m->GetTextLength() + 1;
        m->SetSelRange(from + 1, to - from);
    }
}

void TFrameMemo::SetAnchor(TMemoPos pos)
{
    GetParagraph(0);
    Anchor = ClampPos(pos);
    RefreshParagraphSelections();
}

void TFrameMemo::SetCaret(TMemoPos pos)
{
    GetParagraph(0);
    Caret = ClampPos(pos);
    RefreshParagraphSelections();
    // The caret control places itself on this event, which is sent only with the focus.
    // FocusChanged sets the caret again to make up for moves made without it.
    if (Focused())
        FireEvent(kMemoCaretSet, nullptr);
}

void TFrameMemo::SetSelection(TMemoPos anchor, TMemoPos caret)
{
    GetParagraph(0);
    anchor = ClampPos(anchor);
    caret = ClampPos(caret);
    // Compared before the setters run. They run even for an unchanged selection, so that the caret
    // event is still sent, but an unchanged selection does not end the merging of typed text.
    const bool same = anchor == Anchor && caret == Caret;
    SetAnchor(anchor);
    SetCaret(caret);
    if (same)
        return;
    if (Undo && EditPlacement == 0)
        Undo->BreakMerge();
    // The base version is called by name: the client's own override would call back into this
    // method.
    if (InputClient)
        InputClient->TTextInputClient::SetSelection(
            {PositionToIndex(Anchor), PositionToIndex(Caret)});
}

void TFrameMemo::SelectAll()
{
    GetParagraph(0);
    if (InputClient)
        InputClient->SetSelection({0, InputClient->GetTextLength()});
}

void TFrameMemo::SetCaretPos(TMemoPos pos)
{
    SetSelection(pos, pos);
}

bool TFrameMemo::CaretToStart()
{
    SetSelection({0, 0}, {0, 0});
    return true;
}

void TFrameMemo::MoveCaretTo(int32_t index, bool extend)
{
    // With extend the anchor stays and the selection grows or shrinks; otherwise both ends move.
    const TMemoPos p = IndexToPosition(index);
    SetSelection(extend ? Anchor : p, p);
}

void ScrollRectIntoView(TFrameScrollBox* box, const TRect& r, int32_t mx, int32_t my)
{
    if (!box || !box->Content || !box->Viewport)
        return;
    TFramePanel* content = box->Content;
    TFramePanel* view = box->Viewport;
    const TPoint o = content->ScreenToClient(r.Left, r.Top);
    const TRect rc{o.X, o.Y, o.X + r.Right - r.Left, o.Y + r.Bottom - r.Top};
    const TPoint pos = content->GetPosition();
    // The content's position is the negated scroll offset, so negating it gives the visible part
    // in content coordinates. If r already lies inside, nothing moves.
    const TRect vr{-pos.X, -pos.Y, -pos.X + view->Width(), -pos.Y + view->Height()};
    if (rc.Left >= vr.Left && rc.Top >= vr.Top && rc.Right <= vr.Right && rc.Bottom <= vr.Bottom)
        return;
    int32_t px = pos.X, py = pos.Y;
    // With a view 100 high, a margin of 2 and a caret from 150 to 165, the content moves to 100 -
    // 165 - 4 = -69. The top test follows and overrides it, so the beginning of a rectangle taller
    // than the view wins.
    if (rc.Bottom > vr.Bottom)
        py = view->Height() - rc.Bottom - 2 * my;
    if (rc.Top < vr.Top)
        py = my - rc.Top;
    if (rc.Right > vr.Right)
        px = view->Width() - rc.Right - 2 * mx;
    if (rc.Left < vr.Left)
        px = mx - rc.Left;
    const int32_t dw = content->Width() - view->Width();
    const int32_t dh = content->Height() - view->Height();
    // The next tests snap positions close to an edge, so that the margin itself does not leave the
    // content a few pixels off.
    if (px == -mx)
        px = 0;
    if (py == -2 * my)
        py = 0;
    if (px - 1 + dw == mx)
        px = -dw;
    if (px > -mx)
        px = 0;
    if (py > -my)
        py = 0;
    // Content smaller than the view is not scrolled.
    if (dw < 0)
        px = 0;
    if (dh < 0)
        py = 0;
    // A direction without a scroll bar stays at 0, since the user could not scroll back.
    if (!(box->ScrollBars & sbHorizontal))
        px = 0;
    if (!(box->ScrollBars & sbVertical))
        py = 0;
    content->SetPosition(px, py);
}

void TFrameMemo::ScrollPositionIntoView(TMemoPos pos)
{
    TFrameMultiline* p = GetParagraph(ClampPos(pos).Para);
    if (!p)
        return;
    // Paragraph caret places count from 1, hence the added one.
    const TRect r = p->GetCaretRect(ClampPos(pos).Char + 1);
    const TPoint s = p->ClientToScreen(r.Left, r.Top);
    ScrollRectIntoView(ScrollBox, {s.X, s.Y, s.X + r.Right - r.Left, s.Y + r.Bottom - r.Top},
                       ScaledMarginX(), ScaledMarginY());
}

void TFrameMemo::SetFont(const TFontParams& font)
{
    Font = font;
    for (TFrameMultiline* p : Paragraphs)
        p->SetFont(font);
    MarkLayout(0, INT32_MAX);
    // Scrolling needs the new layout, so it waits for Change, which lays out first. During an
    // update block the request stays pending.
    ScrollPending = true;
    Change(nullptr);
    FireEvent(kMemoFontChanged, nullptr);
}

void TFrameMemo::SetColor(TColor32 color)
{
    if (ScrollBox && ScrollBox->Viewport)
        ScrollBox->Viewport->SetColor(color);
}

void TFrameMemo::SetAlignment(uint8_t code)
{
    if (code == Alignment)
        return;
    for (TFrameMultiline* p : Paragraphs) {
        // Alignment only shifts whole lines, so the line breaks stand and a repaint is enough.
        p->Alignment = code;
        p->Invalidate();
    }
    Alignment = code;
}

void TFrameMemo::SetWordWrap(bool on)
{
    if (on == WordWrap)
        return;
    WordWrap = on;
    for (TFrameMultiline* p : Paragraphs)
        p->SetWordWrap(on);
    // The viewport's width is unchanged, so Relayout would see no reason to measure; the whole
    // range has to be marked.
    MarkLayout(0, INT32_MAX);
    Change(nullptr);
}

void TFrameMemo::SetMargins(int32_t x, int32_t y)
{
    MarginX = x;
    MarginY = y;
    MarkLayout(0, INT32_MAX);
    Relayout();
}

void TFrameMemo::SetBorderWidth(int32_t width)
{
    if (Border)
        Border->SetWidth(std::max(0, width));
}

void TFrameMemo::SetUndoSuspended(bool on)
{
    if (Undo)
        Undo->Busy = on ? 1 : 0;
}

void TFrameMemo::BeginUpdate()
{
    // The size of UpdateCount is the nesting depth and a negative sign means a Change is waiting.
    // Two nested calls with a Change between them go 1, -1, -2.
    UpdateCount += UpdateCount < 0 ? -1 : 1;
}

void TFrameMemo::EndUpdate()
{
    KOV_ASSERT_MSG(UpdateCount != 0, "EndUpdate without BeginUpdate");
    // Read before the count returns to zero. In a nested block the Change below finds the count
    // still negative and returns, so the outermost EndUpdate sends the one notification.
    const bool changed = UpdateCount < 0;
    UpdateCount += UpdateCount < 0 ? 1 : -1;
    if (changed)
        Change(nullptr);
}

void TFrameMemo::Change(void* obj)
{
    if (UpdateCount > 0) {
        UpdateCount = -UpdateCount;
        return;
    }
    if (UpdateCount < 0)
        return;
    // Layout and scrolling come before the event, so listeners see the final geometry.
    Relayout();
    if (ScrollPending)
        ScrollCaretIntoView();
    ScrollPending = false;
    TFrameControl::Change(obj);
}

void TFrameMemo::Relayout()
{
    // Scroll bars coming and going resize the viewport, which lays out again: two levels
    // settle it.
    if (!ScrollBox || !Container || FRelayoutDepth > 2)
        return;
    ++FRelayoutDepth;
    // The destructor lowers the depth on leaving, by exception as well; otherwise a few failures
    // would switch layout off.
    struct TLeave {
        int32_t& N;
        ~TLeave() { --N; }
    } leave{FRelayoutDepth};
    GetParagraph(0);
    const int32_t mx = ScaledMarginX(), my = ScaledMarginY();
    const int32_t avail = ScrollBox->Viewport->Width() - 2 * mx;
    Container->SetPosition(mx, my);
    // Only the paragraphs that changed are measured again; the stacking goes on past them
    // until a paragraph already stands where it belongs (then all after it do too).
    const int32_t n = GetLineCount();
    // A new available width can change the breaks in any paragraph, so the marked range is ignored
    // then.
    const bool all = avail != FLayoutAvail;
    const int32_t from = all ? 0 : std::clamp(FDirtyFrom, 0, n);
    const int32_t to = all ? n - 1 : FDirtyTo;
    int32_t y = 0;
    // Paragraphs above the marked range kept their place, so stacking resumes under the last of
    // them.
    if (from > 0) {
        const TFrameMultiline* prev = Paragraphs[size_t(from - 1)];
        y = prev->GetPosition().Y + prev->Height();
    }
    for (int32_t k = from; k < n; ++k) {
        TFrameMultiline* p = Paragraphs[size_t(k)];
        if (k > to && p->GetPosition().Y == y) {
            const TFrameMultiline* last = Paragraphs[size_t(n - 1)];
            // The remaining paragraphs are in place, so the total height is read off the last one.
            y = last->GetPosition().Y + last->Height();
            break;
        }
        if (WordWrap)
            p->AdjustSize(avail);
        else
            p->AdjustSize(kPreferredWidth);
        if (p->GetPosition().Y != y || p->GetPosition().X != 0)
            p->SetPosition(0, y);
        y += p->Height();
    }
    // Reset to the empty range; the next MarkLayout starts afresh.
    FDirtyFrom = INT32_MAX;
    FDirtyTo = -1;
    FLayoutAvail = avail;
    int32_t widest = 0;
    // All paragraphs are looked at, because the widest one may be one that was not measured again,
    // or may have just been removed.
    for (const TFrameMultiline* p : Paragraphs)
        widest = std::max(widest, p->Width());
    Container->SetSize(widest, y);
    ScrollBox->Content->SetSize(widest + 2 * mx, y + 2 * my);
    // With AutoHeight the viewport is grown to its content and the memo to the viewport plus the
    // border on both sides, so nothing is left to scroll vertically.
    if (AutoHeight) {
        TFramePanel* c = ScrollBox->Content;
        ScrollBox->Viewport->SetSize(c->Width(), c->Height());
        c->SetPosition(c->GetPosition().X, 0);
        const int32_t bw = Border ? Border->LineWidth : 0;
        SetSize(Width(), c->Height() + 2 * bw);
    }
    ScrollBox->SetScrollSteps(Paragraphs[0]->GetLineHeight(), ScrollBox->VertSteps.Y);
    // Paragraphs may have moved, so the caret is placed anew even though its text position is the
    // same.
    if (CaretControl)
        CaretControl->Place();
}

int32_t TFrameMemo::GetHeightForWidth(int32_t w)
{
    if (!AutoHeight)
        return Height();
    const int32_t mx = ScaledMarginX(), my = ScaledMarginY();
    // Summed in 64 bits and capped below, as many paragraphs could exceed the 32-bit range.
    int64_t h = 2 * my;
    for (TFrameMultiline* p : Paragraphs)
        h += p->GetHeightForWidth(w - 2 * mx);
    return int32_t(std::min<int64_t>(h, INT32_MAX));
}

void TFrameMemo::Resize()
{
    TFrameControl::Resize();
    if (Border) {
        Border->SetPosition(0, 0);
        Border->SetSize(Width(), Height());
    }
    if (ScrollBox) {
        ScrollBox->SetPosition(0, 0);
        ScrollBox->SetSize(Width(), Height());
    }
}

void TFrameMemo::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == kMemoMenuClick) {
        if (auto* menu = dynamic_cast<TMenuDesc*>(sender))
            MenuCommand(menu->GetSelectedTag());
        return;
    }
    if (ScrollBox && sender == ScrollBox->Viewport && code == fcResize) {
        // The content's own resize would come back here through the box: once is enough.
        if (UpdateCount == 0) {
            Relayout();
            ScrollCaretIntoView();
        }
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

int32_t TFrameMemo::HitTestEvent(TMouseEx& mouse)
{
    // Without the focus the wheel counts as no hit on the memo.
    if (mouse.Kind == fkWheel && !Focused())
        return 0;
    return TFrameControl::HitTestEvent(mouse);
}

void TFrameMemo::MouseEvent(TMouseEx& mouse)
{
    if (!IsEnabled())
        return;
    auto keep = TRef<TFrameMemo>::Share(this);
    TFrameControl::MouseEvent(mouse);
    mouse.Cursor = kMemoTextCursor;
    if (mouse.Kind == fkUp && mouse.Button == fbRight)
        ShowContextMenu(mouse.ScreenPos);
}

void TFrameMemo::FocusChanged(bool focused)
{
    TFrameControl::FocusChanged(focused);
    // The caret control is shown with the focus, and its blinking starts from the visible phase.
    if (CaretControl) {
        CaretControl->SetVisible(focused);
        CaretControl->RestartBlink();
    }
    // Setting both ends to themselves sends the caret event that was held back without the focus
    // and clamps them to the present text.
    SetAnchor(Anchor);
    SetCaret(Caret);
    if (TFormServices* fs = FormServicesOf(this)) {
        if (focused)
            fs->SetTextInputClient(InputClient.Get());
        else if (fs->GetTextInputClient() == InputClient.Get())
            fs->SetTextInputClient(nullptr);
    }
    Invalidate();
}

void TFrameMemo::KeyEvent(TKeyboardData& key)
{
    auto keep = TRef<TFrameMemo>::Share(this);
    TFrameControl::KeyEvent(key);
    // Codes below 32 are control characters; Backspace, Tab and Enter are dealt with as key-down
    // events in HandleKey.
    if (key.Handled || key.Kind != kdChar || key.Key < 32)
        return;
    if (!ReadOnly)
        ReplaceSelection(UnicodeString(1, char16_t(key.Key)));
    // A read-only memo swallows the character too.
    key.Handled = true;
}

void TFrameMemo::BubbleKey(TKeyboardData& key)
{
    TFrameControl::BubbleKey(key);
    if (key.Handled || key.Kind != kdKeyDown || key.Key != vkApps)
        return;
    TFrameMultiline* p = GetParagraph(Caret.Para);
    if (!p)
        return;
    // The menu opens at the lower edge of the caret, since a key event has no mouse position.
    const TRect r = p->GetCaretRect(Caret.Char + 1);
    key.Handled = ShowContextMenu(p->ClientToScreen(r.Left, r.Bottom));
}

bool TFrameMemo::UndoStep(bool redo)
{
    if (ReadOnly || !Undo || Undo->Busy)
        return false;
    const bool done = Undo->Step(redo);
    ScrollCaretIntoView();
    return done;
}

bool TFrameMemo::MenuItemEnabled(int32_t tag)
{
    const bool sel = !(Anchor == Caret);
    switch (tag) {
    case kMemoTagUndo:
        // Slot 0 of the undo list is no step, so one entry means nothing to undo.
        return !ReadOnly && Undo && !Undo->Busy && Undo->Count > 1;
    case kMemoTagRedo:
        return !ReadOnly && Undo && !Undo->Busy && Undo->RedoCount > 0;
    case kMemoTagCut:
        return sel && !ReadOnly;
    case kMemoTagCopy:
        return sel;
    case kMemoTagPaste:
        return !ReadOnly && Clipbrd() && !Clipbrd()->GetText().empty();
    case kMemoTagDelete:
        return sel && !ReadOnly;
    case kMemoTagSelectAll:
        return !(GetLineCount() == 0 || (GetLineCount() == 1 && Paragraphs[0]->Text.empty()));
    default:
        return true;
    }
}

void TFrameMemo::MenuCommand(int32_t tag)
{
    // The state may have changed between opening the menu and choosing from it, so the command is
    // tested again.
    if (!MenuItemEnabled(tag))
        return;
    switch (tag) {
    case kMemoTagUndo:
    case kMemoTagRedo:
        UndoStep(tag == kMemoTagRedo);
        break;
    case kMemoTagCut:
        if (TClipbrd* c = Clipbrd())
            c->SetData(GetSelText());
        ReplaceSelection({});
        ScrollCaretIntoView();
        break;
    case kMemoTagCopy:
        if (TClipbrd* c = Clipbrd())
            c->SetData(GetSelText());
        break;
    case kMemoTagPaste:
        if (TClipbrd* c = Clipbrd())
            ReplaceSelection(c->GetText());
        ScrollCaretIntoView();
        break;
    case kMemoTagDelete:
        ReplaceSelection({});
        ScrollCaretIntoView();
        break;
    case kMemoTagSelectAll:
        SelectAll();
        break;
    default:
        break;
    }
}

bool TFrameMemo::ShowContextMenu(TPoint screen)
{
    TFormServices* fs = FormServicesOf(this);
    const TMenuDesc* source = ContextMenu ? ContextMenu : EditContextMenuTemplate();
    if (!fs || !source)
        return false;
    auto* menu = new TMenuDesc(source->Title);
    // The flags below are set on a copy; the template or the owner's menu stays untouched for its
    // next use.
    menu->Assign(source);
    for (TMenuItemDesc& it : menu->Items)
        if (!it.IsSeparator())
            it.Disabled = MenuItemEnabled(it.Tag) ? 0 : 1;
    menu->AddClickHandler(this, true, kMemoMenuClick);
    return PopupMenu(fs, menu, screen.X, screen.Y, true);
}

// --- input client --------------------------------------------------------------------------

TTextMemoInputClient::TTextMemoInputClient(TFrameMemo* memo) : Memo(memo)
{
    if (memo) {
        // The memo holds the client from here on, and the client starts with the memo's present
        // selection.
        memo->InputClient = TRef<TTextMemoInputClient>::Share(this);
        Selection = {memo->PositionToIndex(memo->Anchor), memo->PositionToIndex(memo->Caret)};
    }
}

bool TTextMemoInputClient::SetSelection(const TTextRange& range)
{
    // Compared before the base class stores the new range, because afterwards the two would be
    // equal.
    const bool changed = !SameTextRange(range, Selection);
    const bool told = TTextInputClient::SetSelection(range);
    if (changed && Memo) {
        Memo->SetSelection(Memo->IndexToPosition(range.Anchor),
                           Memo->IndexToPosition(range.Active));
        // An index outside the text lands on a clamped position: keep the two in step.
        Selection = {Memo->PositionToIndex(Memo->Anchor), Memo->PositionToIndex(Memo->Caret)};
    }
    return told;
}

bool TTextMemoInputClient::ReplaceText(const UnicodeString& text, int32_t start, int32_t length)
{
    if (!Memo || Memo->ReadOnly)
        return false;
    // When the range equals the present selection, SetSelection leaves undo merging alone, so text
    // arriving this way joins the current step just like typed characters.
    Memo->SetSelection(Memo->IndexToPosition(start), Memo->IndexToPosition(start + length));
    Memo->ReplaceSelection(text);
    return true;
}

UnicodeString TTextMemoInputClient::GetText(int32_t start, int32_t count)
{
    if (!Memo)
        return {};
    // Added in 64 bits, as a caller may ask for INT32_MAX characters to get the rest of the text.
    const int64_t end = std::clamp<int64_t>(int64_t(start) + std::max(count, 0), 0, INT32_MAX);
    return Memo->GetTextBetween(Memo->IndexToPosition(start),
                                Memo->IndexToPosition(int32_t(end)));
}

int32_t TTextMemoInputClient::GetTextLength()
{
    return Memo ? Memo->FlatLength() : 0;
}

bool TTextMemoInputClient::InsertMemoText(const UnicodeString& text)
{
    // Replaces the client's selection, which may be empty; the order of its two ends does not
    // matter.
    return ReplaceText(text, TextRangeStart(Selection), TextRangeLength(Selection));
}

// --- caret ---------------------------------------------------------------------------------

TFrameMemoCaret::TFrameMemoCaret(TDrawFrame* frame, TFrameMemo* memo)
    : TFrameControl(frame), Memo(memo)
{
    KOV_ASSERT_MSG(memo != nullptr, "Memo caret without a memo");
    // The caret works entirely through these events of the memo; a code left out here would never
    // reach HandleEvent.
    const int32_t codes[] = {kMemoFontChanged, fcKeyEvent, kMemoCaretSet, fcMouseEvent,
                             fcFocusChanged};
    memo->GetEvents()->AddCodes(codes, this);
    if (memo->Container)
        memo->Container->GetEvents()->Add(fcResize, this);
    UpdateHeight();
}

void TFrameMemoCaret::UpdateHeight()
{
    TFrameMultiline* p = Memo->GetParagraph(0);
    KOV_ASSERT_MSG(p != nullptr, "Memo without a paragraph");
    // The control is wider than the line it shows. Place shifts it left by half its width and
    // Paint draws in its middle, so the line falls on the character's edge.
    SetSize(std::max(1, Scale(3)), p->GetLineHeight());
    Place();
}

void TFrameMemoCaret::Place()
{
    TPoint at{0, 0};
    if (TFrameMultiline* p = Memo->GetParagraph(Memo->Caret.Para)) {
        const int32_t c = Memo->Caret.Char + 1;
        const TRect r = p->GetCaretRect(c);
        int32_t run = 0;
        const bool rtl = p->FindRun(c, run) && p->IsRightToLeftRun(run);
        // In right-to-left text the leading side of a character is its right one. The point goes
        // through screen coordinates because the paragraph and the caret have different parents.
        const TPoint s = p->ClientToScreen(rtl ? r.Right : r.Left, r.Top);
        at = Parent() ? Parent()->ScreenToClient(s.X, s.Y) : s;
    }
    SetPosition(at.X - Width() / 2, at.Y);
    const TPoint s = ClientToScreen(0, 0);
    if (Memo->Focused())
        ScrollRectIntoView(Memo->ScrollBox, {s.X, s.Y, s.X + Width(), s.Y + Height()},
                           int32_t(Memo->MarginX * (GetStyles() ? GetStyles()->ScaleX : 1.0)),
                           int32_t(Memo->MarginY * (GetStyles() ? GetStyles()->ScaleX : 1.0)));
    // Goal is the place whose x vertical moves aim for. HandleKey sets KeepGoal for one move; any
    // other placement makes the present position the new goal. So Down through a short line comes
    // back to the old column.
    if (KeepGoal)
        KeepGoal = false;
    else
        Goal = Memo->Caret;
    UpdateInputParams();
}

void TFrameMemoCaret::RestartBlink()
{
    BlinkStart = GetTickMs64();
    // Starts with the visible half of the period, so the caret is seen at once wherever it lands.
    Shown = Memo->Focused();
    Invalidate();
    if (GetVisible())
        QueueUpdate();
}

void TFrameMemoCaret::Moved()
{
    TFrameControl::Moved();
    RestartBlink();
}

void TFrameMemoCaret::VisibleChanged()
{
    TFrameControl::VisibleChanged();
    QueueUpdate();
}

void TFrameMemoCaret::Update()
{
    TFrameControl::Update();
    // Odd half periods are hidden: 700 ms after the start, 700 / 500 = 1 hides the line, and at
    // 1200 ms it shows again.
    const bool shown = ((GetTickMs64() - BlinkStart) / kMemoBlinkMs) % 2 == 0;
    if (Memo->Focused() && shown != Shown) {
        Shown = shown;
        Invalidate();
        UpdateInputParams();
    }
    // An update is asked for again each time, which keeps the blinking going while the control is
    // visible.
    if (GetVisible())
        QueueUpdate();
}

void TFrameMemoCaret::Paint(TDrawSurfaceEx* surface)
{
    if (!Shown || !Memo->Focused())
        return;
    TControlStyles* s = GetStyles();
    const TColor32 back = s ? s->TxtFone : 0xFFFFFFFF;
    const int32_t w = std::max(1, ScaleX(1));
    const int32_t x = (Width() - w) / 2;
    // The line is the inverse of the background with full alpha, so on white it is black.
    surface->FillRect({x, 0, x + w, Height()}, (~back & 0x00FFFFFF) | 0xFF000000);
}

void TFrameMemoCaret::UpdateInputParams()
{
    TFormServices* fs = FormServicesOf(Memo);
    if (!fs)
        return;
    // The loss of focus is reported once; while Active is already false nothing more is sent.
    if (!Memo->Focused() && !InputParams.Active)
        return;
    InputParams.Active = Memo->Focused();
    if (Memo->Focused()) {
        const TPoint p = ClientToScreen(0, 0);
        InputParams.X = p.X;
        InputParams.Y = p.Y;
        Memo->GetFont(InputParams.Font);
    }
    fs->SetImeParams(InputParams);
}

void TFrameMemoCaret::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Memo) {
        switch (code) {
        case fcFocusChanged: UpdateInputParams(); return;
        case kMemoCaretSet: Place(); return;
        case fcMouseEvent: HandleMouse(*static_cast<TMouseEx*>(param)); return;
        case fcKeyEvent: {
            auto& key = *static_cast<TKeyboardData*>(param);
            // A key that another listener has handled is left alone.
            if (key.Kind == kdKeyDown && !key.Handled)
                key.Handled = HandleKey(key);
            return;
        }
        case kMemoFontChanged: UpdateHeight(); return;
        default: break;
        }
    }
    if (Memo && sender == Memo->Container && code == fcResize) {
        Place();
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// Movement -----------------------------------------------------------------------------------

bool TFrameMemoCaret::CharLeft(TMemoPos& p)
{
    if (p.Char == 0 && p.Para == 0)
        return false;
    // At the start of a paragraph the step goes over the break to the end of the one above.
    if (p.Char == 0) {
        TFrameMultiline* prev = Memo->GetParagraph(p.Para - 1);
        p = {prev ? prev->GetTextLength() : 0, p.Para - 1};
        return true;
    }
    const UnicodeString& t = Memo->GetParagraph(p.Para)->Text;
    // Steps over both halves of a surrogate pair. At character 1 the index is -1, which PairAt
    // answers with false.
    p.Char -= PairAt(t, p.Char - 2) ? 2 : 1;
    return true;
}

bool TFrameMemoCaret::CharRight(TMemoPos& p)
{
    TFrameMultiline* m = Memo->GetParagraph(p.Para);
    if (!m)
        return false;
    if (p.Char >= m->GetTextLength()) {
        // At the end of the last paragraph there is nowhere to go, and the caller learns it from
        // false.
        if (p.Para + 1 >= Memo->GetLineCount())
            return false;
        p = {0, p.Para + 1};
        return true;
    }
    p.Char += PairAt(m->Text, p.Char) ? 2 : 1;
    return true;
}

bool TFrameMemoCaret::WordLeft(TMemoPos& p)
{
    if (p.Char == 0)
        return CharLeft(p);
    TFrameMultiline* m = Memo->GetParagraph(p.Para);
    int32_t run = 0;
    if (!m || !m->RunBeforeChar(p.Char + 1, run)) {
        p.Char = 0;
        return true;
    }
    // First the spaces next to the caret are skipped, then the runs of the word, whose start is
    // taken each time. From the end of "ab cd" the caret goes to 3.
    while (run > 0 && m->IsSpaceRun(run))
        --run;
    while (run > 0) {
        if (m->IsSpaceRun(run))
            break;
        p.Char = m->Runs[size_t(run)].Start - 1;
        --run;
    }
    // Run 0 has nothing before it, so the start of the paragraph is the answer even if it begins
    // with spaces.
    if (run == 0)
        p.Char = 0;
    return true;
}

bool TFrameMemoCaret::WordRight(TMemoPos& p)
{
    TFrameMultiline* m = Memo->GetParagraph(p.Para);
    if (!m)
        return false;
    if (p.Char >= m->GetTextLength())
        return CharRight(p);
    int32_t run = 0;
    m->FindRun(p.Char + 1, run);
    const int32_t last = int32_t(m->Runs.size()) - 1;
    bool metSpace = false;
    // Starts at the end of the present run and goes on to the first run after a space. In "ab cd"
    // from 0 the value is 2, then 3 behind the space, where "cd" begins. Without a further word it
    // ends at the paragraph's end.
    p.Char = m->Runs[size_t(run)].Start - 1 + m->Runs[size_t(run)].Length;
    if (m->IsSpaceRun(run))
        metSpace = true;
    for (int32_t r = run + 1; r <= last; ++r) {
        const TMemoRun& x = m->Runs[size_t(r)];
        if (m->IsSpaceRun(r)) {
            metSpace = true;
            p.Char = x.Start - 1 + x.Length;
            continue;
        }
        if (metSpace) {
            p.Char = x.Start - 1;
            return true;
        }
        p.Char = x.Start - 1 + x.Length;
    }
    return true;
}

bool TFrameMemoCaret::VerticalMove(TMemoPos& p, int32_t dy)
{
    TFrameMultiline* m = Memo->GetParagraph(p.Para);
    if (!m)
        return false;
    const TRect r = m->GetCaretRect(p.Char + 1);
    TPoint pt = m->ClientToScreen(r.Left, r.Top);
    pt.Y += dy;
    if (TFrameMultiline* g = Memo->GetParagraph(Goal.Para)) {
        // Only x comes from the goal; y comes from the present line. The goal is cut to the
        // paragraph's length in case the text became shorter.
        const TRect gr = g->GetCaretRect(std::min(Goal.Char, g->GetTextLength()) + 1);
        pt.X = g->ClientToScreen(gr.Left, gr.Top).X;
    }
    int32_t index = 0;
    // The result is not needed: above or below the text the index already names the first or last
    // paragraph.
    Memo->ParagraphAtPoint(pt, index);
    TFrameMultiline* target = Memo->GetParagraph(index);
    if (!target)
        return false;
    int32_t caret = 0;
    bool after = false;
    target->PosFromPoint(pt, caret, after);
    p = {caret, index};
    // The place behind a wrapped line would show at the start of the line below, so one character
    // back keeps the caret on the line aimed for.
    if (after)
        CharLeft(p);
    return true;
}

bool TFrameMemoCaret::LineUp(TMemoPos& p)
{
    TFrameMultiline* m = Memo->GetParagraph(p.Para);
    return m && VerticalMove(p, -m->GetLineHeight());
}

bool TFrameMemoCaret::LineDown(TMemoPos& p)
{
    TFrameMultiline* m = Memo->GetParagraph(p.Para);
    return m && VerticalMove(p, m->GetLineHeight());
}

bool TFrameMemoCaret::PageUp(TMemoPos& p)
{
    TFrameMultiline* m = Memo->GetParagraph(p.Para);
    // At least one line, so the key still moves when the viewport is lower than a line.
    return m && VerticalMove(p, -std::max(Memo->ScrollBox->Viewport->Height(),
                                          m->GetLineHeight()));
}

bool TFrameMemoCaret::PageDown(TMemoPos& p)
{
    TFrameMultiline* m = Memo->GetParagraph(p.Para);
    return m && VerticalMove(p, std::max(Memo->ScrollBox->Viewport->Height(),
                                         m->GetLineHeight()));
}

bool TFrameMemoCaret::LineHome(TMemoPos& p)
{
    TFrameMultiline* m = Memo->GetParagraph(p.Para);
    if (!m || p.Char == 0)
        return false;
    int32_t k = 0;
    // LineOfChar counts from 0 and can return one past the last line, which must not be used as an
    // index.
    if (!m->LineOfChar(p.Char - 1, k) || k >= int32_t(m->Lines.size())) {
        p.Char = 0;
        return true;
    }
    p.Char = m->Lines[size_t(k)].First - 1;
    return true;
}

bool TFrameMemoCaret::LineEnd(TMemoPos& p)
{
    TFrameMultiline* m = Memo->GetParagraph(p.Para);
    const int32_t i = p.Char + 1;
    if (!m || i > m->GetTextLength())
        return false;
    int32_t k = 0;
    m->LineOfChar(i, k);
    if (k + 1 < int32_t(m->Lines.size()))
        p.Char = m->Lines[size_t(k + 1)].First - 2;
    else
        p.Char = m->GetTextLength();
    return true;
}

bool TFrameMemoCaret::TextStart(TMemoPos& p)
{
    p = {0, 0};
    return true;
}

bool TFrameMemoCaret::TextEnd(TMemoPos& p)
{
    // The count may still be 0 here; GetParagraph then creates the paragraph with index 0.
    const int32_t last = std::max(0, Memo->GetLineCount() - 1);
    TFrameMultiline* m = Memo->GetParagraph(last);
    p = {m ? m->GetTextLength() : 0, last};
    return true;
}

// Keys ---------------------------------------------------------------------------------------

void TFrameMemoCaret::Copy()
{
    if (TClipbrd* c = Clipbrd())
        c->SetData(Memo->GetSelText());
}

bool TFrameMemoCaret::HandleKey(TKeyboardData& key)
{
    // Edits and selection changes fire events whose handlers could release the memo.
    auto keep = TRef<TFrameMemo>::Share(Memo);
    const uint8_t mods = key.Shift & (ssShift | ssAlt | ssCtrl);
    const bool hasSel = !(Memo->Anchor == Memo->Caret);
    // With Alt held no key counts as navigation.
    const int32_t cmd = (mods & ssAlt) ? 0 : NavigationCommandOf(key.Key, key.Shift);
    if (cmd != 0) {
        if (cmd == 9 || cmd == 10)
            return false;
        TMemoPos p = Memo->Caret;
        bool moved = false;
        const bool vertical = cmd == 3 || cmd == 4 || cmd == 11 || cmd == 12;
        switch (cmd) {
        case 1: moved = CharLeft(p); break;
        case 2: moved = CharRight(p); break;
        case 3: moved = LineUp(p); break;
        case 4: moved = LineDown(p); break;
        case 5: moved = WordLeft(p); break;
        case 6: moved = WordRight(p); break;
        case 7: moved = LineHome(p); break;
        case 8: moved = LineEnd(p); break;
        case 11: moved = PageUp(p); break;
        case 12: moved = PageDown(p); break;
        case 13: moved = TextStart(p); break;
        case 14: moved = TextEnd(p); break;
        default: return false;
        }
        if (moved) {
            // Set before the move, because placing the caret happens inside MoveCaretTo and uses
            // up the flag there.
            if (vertical)
                KeepGoal = true;
            Memo->MoveCaretTo(Memo->PositionToIndex(p), (mods & ssShift) != 0);
        }
        // Taken even if the caret could not move, so an arrow key at the end of the text does not
        // act elsewhere.
        return true;
    }
    switch (key.Key) {
    case vkBack:
    case vkDelete: {
        if (key.Key == vkDelete && mods == ssShift && hasSel)
            break;  // cut, below
        if (Memo->ReadOnly)
            return false;
        // With nothing selected, the character or word to remove is selected first and then
        // deleted like any selection.
        if (!hasSel) {
            TMemoPos p = Memo->Caret;
            const bool ctrl = (mods & ssCtrl) != 0;
            const bool moved = key.Key == vkDelete ? (ctrl ? WordRight(p) : CharRight(p))
                                                   : (ctrl ? WordLeft(p) : CharLeft(p));
            if (!moved || p == Memo->Caret)
                return true;
            // Keeps SetSelection from ending the undo step, so a row of Backspace or Delete
            // presses is undone together. The anchor stays put, which is how InDel tells the two
            // directions apart.
            ++Memo->EditPlacement;
            Memo->SetSelection(Memo->Anchor, p);
            --Memo->EditPlacement;
        }
        Memo->ReplaceSelection({});
        Memo->ScrollCaretIntoView();
        return true;
    }
    case vkTab:
        // Without AcceptTabs the key is not taken. With it, Tab inserts four spaces, and
        // combinations with modifiers are swallowed.
        if (!Memo->AcceptTabs)
            return false;
        if (mods == 0 && !Memo->ReadOnly && Memo->InputClient)
            Memo->InputClient->InsertMemoText(u"    ");
        return true;
    case vkReturn:
        if (mods == 0 && !Memo->ReadOnly && Memo->InputClient) {
            const TMemoPos start = std::min(Memo->Anchor, Memo->Caret);
            // Taken before the insertion changes the selection. The break counts as one in flat
            // indexes, although two characters are inserted, so adding 1 gives the start of the
            // new paragraph.
            const int32_t flat = Memo->PositionToIndex(start) + 1;
            Memo->InputClient->InsertMemoText(u"\r\n");
            ++Memo->EditPlacement;
            Memo->MoveCaretTo(flat, false);
            --Memo->EditPlacement;
            Memo->ScrollCaretIntoView();
        }
        return true;
    case vkInsert:
    case 'A':
    case 'C':
    case 'V':
    case 'X':
    case 'Y':
    case 'Z':
        break;
    default:
        return TTextInputClient::OfferKey(Memo->InputClient.Get(), key.Key, key.Shift);
    }
    // Clipboard and undo keys: the modifiers must be exactly these.
    const uint16_t k = key.Key;
    if ((k == 'C' || k == vkInsert) && mods == ssCtrl) {
        Copy();
        return true;
    }
    if ((k == 'V' && mods == ssCtrl) || (k == vkInsert && mods == ssShift)) {
        if (Memo->ReadOnly)
            return false;
        if (TClipbrd* c = Clipbrd())
            if (Memo->InputClient)
                Memo->InputClient->InsertMemoText(c->GetText());
        Memo->ScrollCaretIntoView();
        return true;
    }
    if ((k == 'X' && mods == ssCtrl) || (k == vkDelete && mods == ssShift)) {
        // A read-only memo still copies on Ctrl+X, while Shift+Delete does nothing; both keys are
        // taken.
        if (Memo->ReadOnly) {
            if (k == 'X')
                Copy();
            return true;
        }
        Copy();
        Memo->ReplaceSelection({});
        Memo->ScrollCaretIntoView();
        return true;
    }
    if (k == 'A' && mods == ssCtrl) {
        Memo->SelectAll();
        return true;
    }
    const bool undo = k == 'Z' && mods == ssCtrl;
    const bool redo = (k == 'Y' && mods == ssCtrl) || (k == 'Z' && mods == (ssCtrl | ssShift));
    if (undo || redo) {
        if (!Memo->Undo || Memo->Undo->Busy)
            return false;
        // A read-only memo takes the keys (they must not reach the window's own undo) but
        // changes nothing.
        if (!Memo->ReadOnly)
            Memo->UndoStep(redo);
        return true;
    }
    return TTextInputClient::OfferKey(Memo->InputClient.Get(), key.Key, key.Shift);
}

// Mouse --------------------------------------------------------------------------------------

TMemoPos TFrameMemoCaret::PositionAt(TPoint screen)
{
    int32_t index = 0;
    const bool over = Memo->ParagraphAtPoint(screen, index);
    TFrameMultiline* m = Memo->GetParagraph(index);
    if (!m)
        return {0, 0};
    if (!over) {
        const TPoint c = Memo->Container->ScreenToClient(screen.X, screen.Y);
        // Above the text the position is its start, below it the end of the last paragraph.
        if (c.Y < 0)
            return {0, 0};
        return {m->GetTextLength(), index};
    }
    int32_t caret = 0;
    bool after = false;
    m->PosFromPoint(screen, caret, after);
    return {caret, index};
}

void TFrameMemoCaret::SelectRunAt(TPoint screen)
{
    // Time and place are kept so that HandleMouse can recognise another press soon after at the
    // same point.
    ClickTime = GetTickMs64();
    ClickRecorded = true;
    ClickCount = 0;
    ClickPoint = screen;
    const TMemoPos p = PositionAt(screen);
    TFrameMultiline* m = Memo->GetParagraph(p.Para);
    int32_t run = 0;
    // A position counted from 0 equals the number, counted from 1, of the character to its left,
    // so it is that character's run that gets selected. At the start of a paragraph nothing is.
    if (!m || p.Char < 1 || !m->FindRun(p.Char, run))
        return;
    const TMemoRun& r = m->Runs[size_t(run)];
    Memo->SetSelection({r.Start - 1, p.Para}, {r.Start - 1 + r.Length, p.Para});
}

void TFrameMemoCaret::HandleMouse(TMouseEx& mouse)
{
    auto keep = TRef<TFrameMemo>::Share(Memo);
    const int64_t now = GetTickMs64();
    switch (mouse.Kind) {
    case fkDown: {
        if (mouse.Button == fbLeft) {
            if (ClickRecorded && now - ClickTime < kMemoClickMs) {
                if (ClickCount != 0) {
                    SelectRunAt(mouse.ScreenPos);
                } else if (mouse.ScreenPos.X == ClickPoint.X && mouse.ScreenPos.Y == ClickPoint.Y) {
                    Memo->SelectAll();
                    ClickTime = now;
                    ++ClickCount;
                    return;
                } else {
                    ClickTime = now;
                    ++ClickCount;
                }
            }
            const TMemoPos p = PositionAt(mouse.ScreenPos);
            // Shift alone extends from the old anchor; otherwise the press sets both ends.
            if ((mouse.Shift & kModifierBits) == ssShift)
                Memo->SetSelection(Memo->Anchor, p);
            else
                Memo->SetSelection(p, p);
        }
        if (!Memo->Focused())
            Memo->SetFocus();
        return;
    }
    case fkMove:
        // A move extends the selection only while the mouse is captured.
        if ((mouse.Shift & ssLeft) && mouse.Captured)
            Memo->SetSelection(Memo->Anchor, PositionAt(mouse.ScreenPos));
        return;
    case 3:
        SelectRunAt(mouse.ScreenPos);
        return;
    case fkWheel: {
        const int32_t delta = mouse.WheelData.Delta;
        if (delta == 0 || !Memo->ScrollBox)
            return;
        TFrameScrollBox* box = Memo->ScrollBox;
        const bool horz = (mouse.Shift & kModifierBits) == ssAlt;
        int32_t step = horz ? box->HorzSteps.Y : box->VertSteps.Y;
        if (delta < 0)
            step = -step;
        TPoint pos = box->Content->GetPosition();
        // Positions are zero or negative: 0 shows the start, and the smallest value is the
        // viewport's size minus the content's. With a view of 100, content of 300 and a position
        // of -180, a step of -40 is held at -200.
        if (horz)
            pos.X = std::min(pos.X + step, 0);
        else
            pos.Y = std::min(pos.Y + step, 0);
        const int32_t minX = std::clamp(box->Viewport->Width() - box->Content->Width(),
                                        -2147483647, 0);
        const int32_t minY = std::clamp(box->Viewport->Height() - box->Content->Height(),
                                        -2147483647, 0);
        pos.X = std::max(pos.X, minX);
        pos.Y = std::max(pos.Y, minY);
        box->Content->SetPosition(pos.X, pos.Y);
        mouse.WheelData.Claimant = Memo;
        return;
    }
    default:
        return;
    }
}

}  // namespace kov
