// HBTextElement - shaped text elements and the fontconfig font list.
#include "HBTextElement.h"
#include "FTFaces.h"
#include "TextBidi.h"
#include "qxUnicodeTable.h"
#include "SysLog.h"
#include "qxStrings.h"
#include <hb.h>
#include <algorithm>
#include <chrono>
#include <string>
#include <cmath>
#include <mutex>

namespace kov {

namespace {

// Serialises every font-run split, as the substitution's callers expect one split at a time.
std::recursive_mutex& ElementLock()
{
    // Created on first use, which C++ makes thread-safe. Being recursive, it lets a split started
    // from within another split on the same thread go on without deadlock.
    static std::recursive_mutex lock;
    return lock;
}

// The unit handed to the shaper: characters of one font run at one bidi level. Run indexes FRuns.
struct TSegment {
    int32_t Run = 0;
    int32_t Start = 0;  // 0-based
    int32_t Count = 0;
    uint8_t Level = 0;
};

// The visual order of segments given in logical order: from the highest level down to the
// lowest odd one, every maximal sequence at that level or above is reversed.
std::vector<int32_t> VisualSegmentOrder(const std::vector<TSegment>& segs)
{
    std::vector<int32_t> order(segs.size());
    for (size_t i = 0; i < segs.size(); ++i)
        order[i] = int32_t(i);
    uint8_t maxLevel = 0, minOdd = 255;
    for (const TSegment& s : segs) {
        maxLevel = std::max(maxLevel, s.Level);
        if (s.Level & 1)
            minOdd = std::min(minOdd, s.Level);
    }
    // Levels 0, 1, 2, 1 show the effect: level 2 reverses a single segment, then level 1 reverses
    // the last three, giving 0, 3, 2, 1. Without an odd level minOdd stays 255 and the logical
    // order stands.
    for (int32_t level = maxLevel; level >= int32_t(minOdd) && level > 0; --level) {
        size_t i = 0;
        while (i < order.size()) {
            if (segs[size_t(order[i])].Level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < order.size() && segs[size_t(order[j])].Level >= level)
                ++j;
            std::reverse(order.begin() + int64_t(i), order.begin() + int64_t(j));
            i = j;
        }
    }
    return order;
}

// Widens byte by byte, which is right for ASCII such as the digits logged below.
UnicodeString ToUnicode(const std::string& ascii)
{
    return UnicodeString(ascii.begin(), ascii.end());
}

// Rounds to the nearest whole pixel, halves away from zero: 96 is 1.5 and gives 2, -96 gives -2.
int32_t RoundPen(int64_t pen26_6)
{
    return int32_t(std::lround(double(pen26_6) / 64.0));
}

}  // namespace

// Correcting the size here lets the metric and underline methods convert FFont.Size to pixels
// without checking it again.
THBTextElement::THBTextElement(const TFontParams& font, int32_t direction)
    : TTextElementEx(font, direction)
{
    FFont.Size = ftfaces::UsableFontSize(FFont.Size, ftfaces::ScreenDpi());
}

void THBTextElement::Dispose()
{
    FRuns.clear();
    FCaretX.clear();
    FCharBounds.clear();
    FCharGlyph.clear();
    FCharAdvance.clear();
    FGlyphs.clear();
    FPlaced.clear();
    TTextElementEx::Dispose();
}

// Raising a start below 1 does not shorten count: start -1 with count 3 takes characters 1 to 3.
// With five source characters, start 4 and count 9 take the last two.
void THBTextElement::InsertText(int32_t pos, const UnicodeString& source, int32_t start,
                                int32_t count)
{
    const int32_t srcLen = int32_t(std::min<size_t>(source.size(), 0x7FFFFFFF));
    if (start < 1)
        start = 1;
    if (start > srcLen)
        count = 0;
    count = std::clamp(count, 0, std::max(0, srcLen - start + 1));
    // FLength still matches FText here because Layout sets it after each change, so the position
    // is valid for the insertion.
    pos = std::clamp(pos, 1, FLength + 1);
    if (count > 0)
        FText.insert(size_t(pos - 1), source, size_t(start - 1), size_t(count));
    // The range widths measured so far describe the old text.
    ClearWidthCaches();
    Layout();
}

// Receives one candidate run from the font split and converts its 1-based start to the 0-based
// index used in FRuns. A refused run leaves no trace here; the splitter learns of it through
// accept.
void THBTextElement::AddRun(const UnicodeString& text, int32_t start, int32_t count,
                            const TFontParams& font, bool found, bool& accept)
{
    // Set before the handler is called, so a handler that leaves the flag alone accepts the run.
    accept = true;
    if (found && OnAddRun)
        OnAddRun(text, start, count, font, found, accept);
    if (!accept)
        return;
    TTextRun r;
    r.Font = font;
    r.Start = start - 1;
    r.Count = count;
    r.Found = found;
    FRuns.push_back(r);
}

// Rebuilds everything derived from FText. Font substitution gives runs, gaps between them are
// filled, bidi levels cut the runs into segments, and the segments are shaped in visual order with
// one pen moving right. The glyphs are then mapped back to characters through HarfBuzz's clusters.
// The order matters: segments hold run indices, so FRuns must be final before they are cut.
void THBTextElement::Layout()
{
    FLength = int32_t(std::min<size_t>(FText.size(), 0x7FFFFFFF));
    const int32_t len = FLength;
    FRuns.clear();
    FGlyphs.clear();
    FPlaced.clear();
    FExtent = {};
    FCharGlyph.assign(size_t(len), 0);
    FCharAdvance.assign(size_t(len) + 1, 0);
    // One entry more than there are characters, for the caret after the last one.
    FCaretX.assign(size_t(len) + 1, 0);
    FCharBounds.assign(size_t(len) + 1, {});
    if (len < 1)
        return;

    {
        // The lock covers the split and is released before shaping, so elements on different
        // threads can shape at the same time.
        std::lock_guard<std::recursive_mutex> guard(ElementLock());
        TRef<TFontReplacer> replacer = FontReplacer;
        // Without a replacer FRuns stays empty, and the gap filling below makes one run of the
        // whole text in FFont.
        if (replacer) {
            replacer->SplitIntoRuns(FText, 1, len, FFont,
                                    TRunHandler(this, &THBTextElement::AddRun));
        }
    }
    // Whatever no run took (no face at all) is drawn in the element's own font.
    std::sort(FRuns.begin(), FRuns.end(),
              [](const TTextRun& a, const TTextRun& b) { return a.Start < b.Start; });
    {
        // Makes the runs cover the text without holes or overlaps. For 10 characters with runs at
        // 2 to 4 and 6 to 9, the result is 0 to 1, 2 to 4, 5 and 6 to 9, the added ones marked as
        // not found.
        std::vector<TTextRun> full;
        int32_t at = 0;
        for (const TTextRun& r : FRuns) {
            // An overlapping run is dropped whole; whatever it alone covered is filled as a gap in
            // the element's font.
            if (r.Start < at || r.Count <= 0)
                continue;
            if (r.Start > at)
                full.push_back({FFont, at, r.Start - at, 0, 0, false});
            full.push_back(r);
            at = r.Start + r.Count;
        }
        if (at < len)
            full.push_back({FFont, at, len - at, 0, 0, false});
        FRuns.swap(full);
    }

    std::vector<uint8_t> levels, classes;
    textbidi::ResolveLevels(FText.data(), len, FDirection, levels, classes);
    std::vector<TSegment> segs;
    for (int32_t r = 0; r < int32_t(FRuns.size()); ++r) {
        const TTextRun& run = FRuns[size_t(r)];
        int32_t p = run.Start;
        const int32_t end = run.Start + run.Count;
        while (p < end) {
            // A stretch of one level; a run of marks longer than a cluster may hold starts a
            // new stretch, so the shaper never attaches a mark to a base far behind it.
            int32_t q = p + 1;
            int32_t marks = 0;
            while (q < end && levels[size_t(q)] == levels[size_t(p)]) {
                // Any other character resets the count. On overflow the loop stops before the
                // excess mark, which then begins the next segment; since q starts at p + 1, a
                // segment holds at least one character and the outer loop advances.
                marks = IsCombiningMark(FText[size_t(q)]) ? marks + 1 : 0;
                if (marks > kMaxClusterMarks)
                    break;
                ++q;
            }
            segs.push_back({r, p, q - p, levels[size_t(p)]});
            p = q;
        }
    }

    const int32_t dpi = ftfaces::ScreenDpi();
    FPlaced.reserve(size_t(len) + 16);
    // Kept in fractions across all segments, so rounding errors do not add up along the line.
    int64_t pen = 0;  // 1/64 pixel
    int32_t inkLeft = 2147483647, inkRight = -2147483647;
    // One buffer serves all segments and is cleared before each shaping.
    hb_buffer_t* buf = hb_buffer_create();
    std::vector<int32_t> clusterStart;
    struct TClusterBox {
        // The extremes are reversed, so the first glyph of a cluster sets both edges; -1 means no
        // glyph yet.
        int32_t X0 = 2147483647, X1 = -2147483647, Glyph = -1;
    };
    std::vector<TClusterBox> boxes;
    for (const int32_t si : VisualSegmentOrder(segs)) {
        const TSegment& seg = segs[size_t(si)];
        TTextRun& run = FRuns[size_t(seg.Run)];
        const bool rtl = (seg.Level & 1) != 0;
        const ftfaces::TFaceFile* file = ftfaces::ResolveFace(run.Font.FontName, run.Font.Style);
        const int32_t px = std::max(1, ftfaces::PointsToPixels(
                                           ftfaces::UsableFontSize(run.Font.Size, dpi), dpi));
        ftfaces::TSizedFace* face = ftfaces::AcquireFace(file, px);
        boxes.assign(size_t(seg.Count), {});
        clusterStart.assign(size_t(seg.Count), -1);
        unsigned n = 0;
        const hb_glyph_info_t* info = nullptr;
        const hb_glyph_position_t* pos = nullptr;
        if (face) {
            hb_buffer_clear_contents(buf);
            // The whole text is passed with the segment as a window, so the shaper sees the
            // neighbours, which matters for joining scripts such as Arabic. Cluster values are
            // therefore indices into FText, not into the segment.
            hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(FText.data()), len,
                                unsigned(seg.Start), seg.Count);
            // Set before guessing, because the guess fills in only properties still unset; the
            // direction must come from the bidi level.
            hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            hb_buffer_guess_segment_properties(buf);
            // The glyphs come back left to right even for right-to-left text, so the loop below
            // can add advances in one direction.
            hb_shape(face->Font, buf, nullptr, 0);
            info = hb_buffer_get_glyph_infos(buf, &n);
            pos = hb_buffer_get_glyph_positions(buf, nullptr);
        }
        // Also reached when a face exists but shaping returns no glyphs. The placeholders have no
        // width, so the pen stays where it is.
        if (n == 0) {
            // No face: one empty missing glyph per character keeps every index valid.
            for (int32_t c = 0; c < seg.Count; ++c) {
                TShapedGlyph g;
                g.Run = seg.Run;
                g.Pen = RoundPen(pen);
                FPlaced.push_back(g);
                clusterStart[size_t(c)] = seg.Start + c;
                boxes[size_t(c)] = {g.Pen, g.Pen, int32_t(FPlaced.size()) - 1};
            }
            run.GlyphCount += seg.Count;
        }
        for (unsigned k = 0; k < n; ++k) {
            TShapedGlyph g;
            g.Glyph = TGlyphID(info[k].codepoint);
            g.Run = seg.Run;
            g.Pen = RoundPen(pen);
            pen += pos[k].x_advance;
            // The difference of two rounded pens, not a rounded advance. Three advances of 100/64
            // put the pen at 2, 3 and 5, so the distances are 2, 1 and 2 and their sum matches the
            // rounded total.
            g.Distance = RoundPen(pen) - g.Pen;
            g.OffsetX = RoundPen(pos[k].x_offset);
            g.OffsetY = RoundPen(pos[k].y_offset);
            const ftfaces::TGlyphABC abc = ftfaces::GlyphABC(face, info[k].codepoint);
            g.A = abc.A;
            g.B = abc.B;
            g.C = abc.C;
            // Glyphs without ink, such as spaces, move the pen but do not widen the ink range.
            if (g.B > 0) {
                inkLeft = std::min(inkLeft, g.Pen + g.OffsetX + g.A);
                inkRight = std::max(inkRight, g.Pen + g.OffsetX + g.A + g.B);
            }
            const int32_t gi = int32_t(FPlaced.size());
            FPlaced.push_back(g);
            run.Width += g.Distance;
            // Turns the cluster's text index into a position within the segment for the
            // per-segment arrays.
            const int32_t rel = int32_t(info[k].cluster) - seg.Start;
            if (rel < 0 || rel >= seg.Count)
                continue;
            clusterStart[size_t(rel)] = int32_t(info[k].cluster);
            TClusterBox& b = boxes[size_t(rel)];
            b.X0 = std::min(b.X0, g.Pen);
            b.X1 = std::max(b.X1, g.Pen + g.Distance);
            // The cluster's glyph is its logically first: leftmost in LTR, rightmost in RTL.
            if (b.Glyph < 0 || rtl)
                b.Glyph = gi;
        }
        run.GlyphCount += int32_t(n);
        // Characters inside a cluster take the cluster's start.
        int32_t current = -1;
        // A ligature of two characters drawn from 0 to 10 has a cluster start at the first only.
        // Both characters get its glyph and caret 0, and the advances are 10 and 0, so sums over
        // characters count the cluster once.
        for (int32_t c = 0; c < seg.Count; ++c) {
            if (clusterStart[size_t(c)] >= 0)
                current = c;
            const int32_t ci = seg.Start + c;
            // No cluster has begun yet; the -1 is replaced at the end of the segment.
            if (current < 0) {
                FCharGlyph[size_t(ci)] = -1;
                continue;
            }
            const TClusterBox& b = boxes[size_t(current)];
            const int32_t x0 = b.X0 == 2147483647 ? RoundPen(pen) : b.X0;
            const int32_t x1 = b.X1 == -2147483647 ? x0 : b.X1;
            FCharGlyph[size_t(ci)] = b.Glyph;
            const bool rtlChar = rtl || FDirection == tdRTLOverride;
            // The caret stands on the side where reading begins: the right edge for right-to-left
            // characters, the left edge otherwise.
            FCaretX[size_t(ci)] = rtlChar ? x1 : x0;
            FCharAdvance[size_t(ci)] = current == c ? x1 - x0 : 0;
            // The order of the pair follows the character's bidi class, not the segment's level.
            // Classes not listed keep the zero pair from the reset.
            switch (classes[size_t(ci)]) {
            case textbidi::bcLTR:
            case textbidi::bcEuropeanDigit:
                FCharBounds[size_t(ci)] = {x0, x1};
                break;
            case textbidi::bcRTL:
            case textbidi::bcArabicDigit:
                FCharBounds[size_t(ci)] = {x1, x0};
                break;
            default:
                break;
            }
        }
        // Runs backwards so the left edge passes from the last character of a cluster to the ones
        // before it. In the ligature from 0 to 10 the second character keeps 0 to 10 and the first
        // becomes the empty range at 0.
        for (int32_t c = seg.Count - 1; c >= 1; --c) {
            const int32_t a = seg.Start + c - 1, b = seg.Start + c;
            if (FCharGlyph[size_t(a)] == FCharGlyph[size_t(b)]) {
                const int32_t left = std::min(FCharBounds[size_t(b)].First,
                                              FCharBounds[size_t(b)].Second);
                FCharBounds[size_t(a)] = {left, left};
            }
        }
        // A leading character without a glyph of its own (never from HarfBuzz) shares the
        // segment's first glyph.
        for (int32_t c = 0; c < seg.Count && FCharGlyph[size_t(seg.Start + c)] < 0; ++c)
            FCharGlyph[size_t(seg.Start + c)] = std::max(0, int32_t(FPlaced.size()) - 1);
    }
    // Must come after the loop: info and pos point into the buffer.
    hb_buffer_destroy(buf);

    FGlyphs.resize(FPlaced.size());
    for (size_t i = 0; i < FPlaced.size(); ++i)
        FGlyphs[i] = FPlaced[i].Glyph;
    const int32_t last = len - 1;
    const bool rtlLast = (levels[size_t(last)] & 1) || FDirection == tdRTLOverride;
    int32_t lastWidth = 0;
    {
        // The width of the last character's cluster.
        int32_t c = last;
        // Steps back from the inner characters of a cluster to its start, where the width is
        // stored. For advances 10 and 0 on one glyph it returns to the first and finds 10.
        while (c > 0 && FCharAdvance[size_t(c)] == 0 && FCharGlyph[size_t(c - 1)] ==
                                                           FCharGlyph[size_t(c)])
            --c;
        lastWidth = FCharAdvance[size_t(c)];
    }
    // The closing caret lies past the last character in its own direction. Widths 5 and 6 left to
    // right give 5 + 6 = 11; the same letters right to left end with a caret at 6 and give 6 - 6 =
    // 0.
    FCaretX[size_t(len)] = FCaretX[size_t(last)] + (rtlLast ? -lastWidth : lastWidth);
    FCharAdvance[size_t(len)] = -1;
    const int32_t advance = RoundPen(pen);
    // No glyph had ink, so the extremes were never replaced and the extent is blank. Otherwise ink
    // from 1 to 18 in an advance of 20 gives left 1, width 17 and right 2.
    if (inkLeft > inkRight)
        FExtent = {0, 0, advance, advance};
    else
        FExtent = {inkLeft, inkRight - inkLeft, advance - inkRight, advance};
}

TFontMetrics THBTextElement::GetMetrics()
{
    // A height of 0 means not measured yet. If no face resolves, nothing is stored and the next
    // call tries again.
    if (FCachedMetrics.Height == 0) {
        const int32_t dpi = ftfaces::ScreenDpi();
        if (const ftfaces::TFaceFile* f = ftfaces::ResolveFace(FFont.FontName, FFont.Style)) {
            const ftfaces::TFaceMetrics m =
                ftfaces::FaceMetrics(*f, std::max(1, ftfaces::PointsToPixels(FFont.Size, dpi)));
            FCachedMetrics = {m.Ascent, m.Descent, m.Height};
        }
    }
    return FCachedMetrics;
}

// The index is 1-based, with 0 for the position before the text. Carets 0, 5, 11 give the pair 5,
// 11 for index 2. In right-to-left text the first value is the larger.
TIntPair THBTextElement::GetCharEdges(int32_t index)
{
    if (FLength == 0)
        return {0, 0};
    const int32_t i = std::clamp(index, 0, FLength);
    if (i == 0)
        return {FCaretX[0], FCaretX[0]};
    return {FCaretX[size_t(i - 1)], FCaretX[size_t(i)]};
}

// True when this character, counted from 1, shares its glyph with the one before. The first
// character has no predecessor, so it is outside by definition.
bool THBTextElement::IsInsideCluster(int32_t index)
{
    return index >= 2 && index <= FLength &&
           FCharGlyph[size_t(index - 2)] == FCharGlyph[size_t(index - 1)];
}

int32_t THBTextElement::GetUnderlineThickness()
{
    const int32_t dpi = ftfaces::ScreenDpi();
    const ftfaces::TFaceFile* f = ftfaces::ResolveFace(FFont.FontName, FFont.Style);
    return f ? ftfaces::FaceMetrics(*f, std::max(1, ftfaces::PointsToPixels(FFont.Size, dpi)))
                   .UnderlineThickness
             : 0;
}

int32_t THBTextElement::GetUnderlinePosition()
{
    const int32_t dpi = ftfaces::ScreenDpi();
    const ftfaces::TFaceFile* f = ftfaces::ResolveFace(FFont.FontName, FFont.Style);
    return f ? ftfaces::FaceMetrics(*f, std::max(1, ftfaces::PointsToPixels(FFont.Size, dpi)))
                   .UnderlinePosition
             : 0;
}

// Sums stored advances, so a range that starts inside a cluster leaves out its width: advances 10,
// 0, 6 give 6 for start 2, count 2. A count of 0 or less gives 0.
int32_t THBTextElement::MeasureRange(int32_t start, int32_t count)
{
    if (start < 1)
        start = 1;
    // The 64-bit sum keeps a huge count from overflowing. Clipping to FLength also keeps the
    // closing -1 out of the total.
    const int64_t end = std::min<int64_t>(int64_t(start) + count - 1, FLength);
    int32_t w = 0;
    for (int64_t c = start; c <= end; ++c)
        w += FCharAdvance[size_t(c - 1)];
    return w;
}

TTextExtent THBTextElement::GetExtent()
{
    return FLength == 0 ? TTextExtent{} : FExtent;
}

// The range is shaped afresh as a text of its own, so joining, kerning and line direction at its
// edges can differ from the same characters here.
TRef<TTextElement> THBTextElement::CreateRange(int32_t start, int32_t count)
{
    auto e = New<THBTextElement>(FFont, FDirection);
    e->InsertText(1, FText, start, count);
    return e;
}

// The index counts glyphs in visual order from 0. An index out of range yields the element's own
// font with the other fields at their defaults.
TGlyphInfo THBTextElement::GetGlyphInfo(int32_t index)
{
    TGlyphInfo info;
    if (index < 0 || index >= int32_t(FPlaced.size())) {
        info.FontKey = MakeFontKey(FFont.FontName, FFont.Style);
        info.Size = FFont.Size;
        return info;
    }
    const TShapedGlyph& g = FPlaced[size_t(index)];
    const TTextRun& run = FRuns[size_t(g.Run)];
    info.FontKey = MakeFontKey(run.Font.FontName, run.Font.Style);
    info.GlyphId = g.Glyph;
    info.Size = run.Font.Size;
    info.Metrics.LeftBearing = g.A;
    info.Metrics.InkWidth = g.B;
    info.Metrics.RightBearing = g.C;
    // The glyph's own width from its ABC values; kerning and other shaping adjustments are in
    // Distance instead.
    info.Metrics.Advance = g.A + g.B + g.C;
    const int32_t dpi = ftfaces::ScreenDpi();
    if (const ftfaces::TFaceFile* f = ftfaces::ResolveFace(run.Font.FontName, run.Font.Style)) {
        const ftfaces::TFaceMetrics m = ftfaces::FaceMetrics(
            *f, std::max(1, ftfaces::PointsToPixels(
                                ftfaces::UsableFontSize(run.Font.Size, dpi), dpi)));
        info.Metrics.Ascent = m.Ascent;
        info.Metrics.Descent = m.Descent;
        info.Metrics.Height = m.Ascent + m.Descent;
    }
    info.PenX = g.Pen + g.OffsetX;
    return info;
}

TRef<TFontThread> TFCFontThread::Create()
{
    auto t = New<TFCFontThread>();
    t->Start(TThreadMethod(t.Get(), &TFCFontThread::Execute));
    return t;
}

// Runs on the worker thread: gathers the family names with their properties, removes duplicates,
// sorts and publishes the list. If the thread is told to stop while gathering, nothing is
// published.
void TFCFontThread::Execute()
{
    const auto started = std::chrono::steady_clock::now();
    auto list = New<TStringList>();
    // Must precede the IndexOf calls, so names differing only in case count as duplicates.
    list->SetIgnoreCase(true);
    for (const ftfaces::TFamilyEntry& e : ftfaces::InstalledFamilies()) {
        if (Terminated()) {
            // The infos were detached from their references when added, so they have to be
            // released along with the list.
            list->ClearObjects(true);
            return;
        }
        // Entries are appended unsorted at this stage; the list is sorted once, after the loop.
        if (e.Name.empty() || e.Name[0] == u'@' || list->IndexOf(e.Name) >= 0)
            continue;
        auto info = New<TFontInfo>();
        info->Name = e.Name;
        info->Scalable = e.Scalable;
        info->FixedPitch = e.FixedPitch;
        list->AddObject(e.Name, info.Detach());
    }
    list->SetSorted(true);
    // Sorting has put equal names side by side. Going down from the end, an extraction shifts only
    // entries already visited.
    for (int32_t i = list->GetCount() - 1; i >= 1; --i) {
        if (list->GetString(i) == list->GetString(i - 1)) {
            Free(list->ExtractObject(i));
        }
    }
    // Taken before publishing, so the log line does not depend on what becomes of the list.
    const int32_t count = list->GetCount();
    PublishFontList(list.Get());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    DebugOutput(u"Font list loaded: " + ToUnicode(std::to_string(count)) + u" items. Time: " +
                ToUnicode(std::to_string(ms)) + u" ms.");
}

}  // namespace kov
