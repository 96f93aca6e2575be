// The time ruler: tick marks and labels per level as plain tuples, dense levels drawn
// anti-aliased, labels centred on their ticks while scrolled, and the label cache.
#include "TimelineTestUtil.h"
#include "qxScrollBoxTimeLine.h"
#include <tuple>

namespace kov {
namespace {

using TMarkTuple = std::tuple<int32_t, int32_t, int32_t>;  // x, length, alpha

// Labels as the fixed-advance device lays them out: 7 pixels a character, 16 high.
TSize Measure(const UnicodeString& text, int32_t)
{
    // Width depends on the character count alone, so every expected label position can be worked
    // out by hand: "0:01" is 4 x 7 = 28 pixels wide, "1m" is 14.
    return {int32_t(text.size()) * 7, 16};
}

TRulerGeometry Geometry(double scale, int32_t offset = 0, int32_t width = 400)
{
    TRulerGeometry g;
    g.Scale = scale;
    g.Offset = offset;
    g.Width = width;
    g.Height = 40;
    // Far beyond what these tests show, so the end of the content does not limit a label unless a
    // test sets its own width.
    g.ContentWidth = 100000;
    g.ShortLabelWidth = 5 * 7 + 5;
    g.LongLabelWidth = 9 * 7 + 5;
    g.LabelGap = 1;
    return g;
}

std::vector<TMarkTuple> Tuples(const TRulerPass& p)
{
    std::vector<TMarkTuple> r;
    for (const TRulerMark& m : p.Marks)
        r.emplace_back(m.X, m.Length, m.Alpha);
    return r;
}

TEST(TimeRuler, TicksAtATenthOfAPixelPerMillisecond)
{
    const TRulerGeometry g = Geometry(0.1);
    struct TLevelCase {
        int32_t Step, Length, Font;
        int32_t Result;
        std::vector<TMarkTuple> Marks;
        std::vector<std::pair<UnicodeString, int32_t>> Labels;  // text, left
        const char* Why;
    };
    // The minute level returns 0 although it adds a mark and a label, so 0 does not mean that
    // nothing was drawn. The second level leaves the label at 0 to the minute level. "0:01" starts
    // at 100 - 28 / 2 = 86. The tick of "0:04" at x 400 is outside the 400 pixel view, but its
    // label starts at 386 and is still needed.
    const TLevelCase cases[] = {
        {60000, 17, rfLabel, 0, {{0, 17, 255}}, {{u"0", 0}}, "one minute tick, its label at the tick"},
        {1000, 12, rfDim, 2,
         {{0, 12, 255}, {100, 12, 255}, {200, 12, 255}, {300, 12, 255}},
         {{u"0:01", 86}, {u"0:02", 186}, {u"0:03", 286}, {u"0:04", 386}},
         "seconds 100 pixels apart, labelled and centred"},
        {10, 8, rfFaint, 0, {}, {}, "1 pixel apart: not drawn"},
    };
    for (const TLevelCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRulerPass p;
        EXPECT_EQ(RulerTicks(p, g, c.Step, c.Length, 40, 255, c.Font, Measure), c.Result);
        EXPECT_EQ(Tuples(p), c.Marks);
        ASSERT_EQ(p.Labels.size(), c.Labels.size());
        for (size_t i = 0; i < p.Labels.size(); ++i) {
            EXPECT_EQ(p.Labels[i].Text, c.Labels[i].first);
            EXPECT_EQ(p.Labels[i].Left, c.Labels[i].second);
            // The label stands on top of its mark with the gap of 1 between: for the seconds 40 -
            // 12 - 16 - 1 = 11.
            EXPECT_EQ(p.Labels[i].Top, 40 - c.Length - 16 - 1);
        }
    }
    TRulerPass p;
    EXPECT_EQ(RulerTicks(p, g, 100, 8, 40, 64, rfFaint, Measure), 1)
        << "10 pixels apart: marks without labels";
    EXPECT_TRUE(p.Labels.empty());
    // At 10 pixels a tick the view holds x 0 to 390. The ticks at 0, 100, 200 and 300 are skipped
    // because a coarser level draws them.
    EXPECT_EQ(p.Marks.size(), 36u) << "40 ticks less the 4 on whole seconds";
    for (const TRulerMark& m : p.Marks)
        EXPECT_NE(m.X % 100, 0) << "the second level marks whole seconds";
}

TEST(TimeRuler, ThreePixelsApartAreSharedBetweenColumnsAndFiveAreNot)
{
    TRulerPass aa;
    // The tick at 0 is a whole second and is skipped, so the first mark is the one at 100 ms.
    RulerTicks(aa, Geometry(0.031), 100, 8, 40, 64, rfNone, Measure);
    ASSERT_GE(aa.Marks.size(), 4u);
    // 100 ms at 3.1 pixels: column 3 gets 90 % of the mark, column 4 the rest.
    EXPECT_EQ(Tuples(aa)[0], TMarkTuple(3, 8, 58));
    EXPECT_EQ(Tuples(aa)[1], TMarkTuple(4, 8, 6));
    // Each tick gives two neighbouring entries. Their alphas are rounded separately, 57.6 to 58
    // and 6.4 to 6, so a pair may miss 64 by one.
    for (size_t i = 0; i + 1 < aa.Marks.size(); i += 2)
        EXPECT_NEAR(aa.Marks[i].Alpha + aa.Marks[i + 1].Alpha, 64, 1);

    TRulerPass whole;
    // The first tick falls at 5.01 pixels. Shared between columns it would lose a little alpha to
    // column 6; the full 64 shows that it was put on one column.
    RulerTicks(whole, Geometry(0.0501), 100, 8, 40, 64, rfNone, Measure);
    ASSERT_GE(whole.Marks.size(), 3u);
    EXPECT_EQ(Tuples(whole)[0], TMarkTuple(5, 8, 64));
    EXPECT_EQ(Tuples(whole)[1], TMarkTuple(10, 8, 64));
    EXPECT_EQ(Tuples(whole)[2], TMarkTuple(15, 8, 64));

    TRulerPass none;
    EXPECT_EQ(RulerTicks(none, Geometry(0.0299), 100, 8, 40, 64, rfNone, Measure), 0);
    EXPECT_TRUE(none.Marks.empty()) << "under 3 pixels nothing is drawn";
}

TEST(TimeRuler, LabelsStayCentredWhileScrolledByAFraction)
{
    // 99 and 101 put the tick of the first second one pixel inside and one pixel outside the left
    // edge, where a label pushed back into view would lose its centre.
    for (int32_t offset : {0, 37, 99, 101, 1234}) {
        SCOPED_TRACE(offset);
        TRulerPass p;
        RulerTicks(p, Geometry(0.1, offset), 1000, 12, 40, 255, rfDim, Measure);
        ASSERT_FALSE(p.Labels.empty());
        for (const TRulerLabel& l : p.Labels) {
            const int32_t w = int32_t(l.Text.size()) * 7;
            const int32_t centre = l.Left + w / 2;
            // Adding the offset turns a view position into a content position. With offset 37 the
            // first second is at x 63 and its label starts at 49: 49 + 14 + 37 = 100.
            EXPECT_EQ((centre + offset) % 100, 0) << "centred on a whole second";
        }
    }
}

TEST(TimeRuler, TheLastMinuteLabelStaysInsideTheContent)
{
    // The view is wider than the content, so it is the content's end that has to hold the label
    // back. Centred on 600, "1m" would cover 593 to 607.
    TRulerGeometry g = Geometry(0.01, 0, 700);
    g.ContentWidth = 601;  // one minute at 0.01
    TRulerPass p;
    RulerTicks(p, g, 60000, 17, 40, 255, rfLabel, Measure);
    ASSERT_EQ(p.Labels.size(), 2u);
    EXPECT_EQ(p.Labels[1].Text, u"1m");
    EXPECT_EQ(p.Labels[1].Left, 601 - 14) << "not centred past the end";
}

TEST(TimeRuler, APaintDropsTheLabelsItNoLongerShows)
{
    test::TTrackListCase t(600000, 0.1);
    auto* ruler = HandToParent(new TScrollBoxTimeLine(t.List), u"ruler");
    EXPECT_GT(t.List->TopPanel->Height(), 18) << "fitted to the labels";
    EXPECT_EQ(ruler->Width(), t.List->TopPanel->Width());
    ruler->SetScale(0.1);
    test::TRecordingSurface s;
    ruler->Paint(&s);
    const int32_t shown = ruler->TextCache.Count();
    EXPECT_GT(shown, 0);
    EXPECT_EQ(int32_t(s.Texts.size()), shown);
    // 20000 pixels are 200 seconds, so none of the labels painted before is shown again. Entries
    // kept from the first paint would make the count larger than the number used.
    t.List->Content->SetPosition(-20000, 0);
    ruler->Paint(&s);
    EXPECT_EQ(ruler->TextCache.Count(), ruler->TextCache.Used) << "the old labels are gone";

    ruler->SetScale(0);
    test::TRecordingSurface empty;
    ruler->Paint(&empty);
    EXPECT_TRUE(empty.Texts.empty());
    EXPECT_EQ(empty.Fills.size(), 2u) << "scale 0: the background and the base line";
}

TEST(TimeRuler, TheCursorLineIsCentredAndNeverHit)
{
    test::TFixedTree tree;
    auto* line = HandToParent(new TTimeLineTrack(tree.Root->CreateChildFrame(), 3.7f), u"");
    EXPECT_FLOAT_EQ(line->LineWidth, 3.5f);
    line->PlaceAt(100.4f, 5, 50);
    EXPECT_EQ(line->GetPosition().X, 100);
    // The control sits on whole pixel 100 and the line is centred on the middle of that pixel: 0.5
    // - 1.75 = -1.25 and 0.5 + 1.75 = 2.25. The bounds widen this outwards to whole pixels, -2 to
    // 3.
    EXPECT_FLOAT_EQ(line->LineRect.Left, -1.25f);
    EXPECT_FLOAT_EQ(line->LineRect.Right, 2.25f);
    EXPECT_RECT(line->LineBounds, -2, 0, 3, 50);
    EXPECT_EQ(line->HitTest(0, 10), 0);
    auto* thin = HandToParent(new TTimeLineTrack(tree.Root->CreateChildFrame(), 1.5f), u"");
    EXPECT_FLOAT_EQ(thin->LineWidth, 1.0f);
}

}  // namespace
}  // namespace kov
