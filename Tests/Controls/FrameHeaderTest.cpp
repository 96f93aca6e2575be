// The column header: grips and click areas, width drags, clicks, and the rendered cells against
// the colour rules (pressed, hot, bottom lines, separators).
#include "ControlLibTestUtil.h"
#include "qxBitmap.h"
#include "qxColors.h"
#include "qxFrameHeader.h"

namespace kov {
namespace {

// Gives a test its own tree and a 300 by 20 header with columns 100, 80 and 60 wide. Their right
// edges lie at 100, 180 and 240, and the last 60 pixels stay blank. The mouse positions in the
// tests are worked out from these edges, so a changed width shifts them all.
struct THeaderCase {
    test::TFixedTree T;
    TFrameHeader* H = CreateFrameHeader(T.Root->Frame());
    THeaderCase()
    {
        H->SetBoundsRect({0, 0, 300, 20});
        for (int32_t w : {100, 80, 60})
            H->AddColumn(w);
    }
    // The height is fixed at 10, the middle of the header, so only x decides what is hit.
    void Mouse(int32_t x, uint8_t kind, int32_t button = 0, TShiftState s = 0)
    {
        T.Mouse({x, 10}, kind, button, s);
    }
};

TEST(FrameHeader, GripsAndClickAreas)
{
    THeaderCase c;
    EXPECT_EQ(c.H->Height(), 20) << "the theme's height";
    struct TSpot {
        int32_t X, Column;
        bool Grip;
        const char* Why;
    };
    // The last column shows how far a grip reaches to the right: its edge is 240, so 245 still
    // hits and 246 does not. On the left the first column's grip starts at 94, with its edge at
    // 100.
    const TSpot spots[] = {
        {94, 0, true, "5 pixels left of the first column's right edge"},
        {93, 0, false, "6 pixels left: the click area"},
        {104, 0, true, "the first 5 pixels of the second column: the first's grip"},
        {106, 1, false, "further in: the second column"},
        {242, 2, true, "the last column's grip"},
        {245, 2, true, "reaches beyond its edge"},
        {246, -1, false, "then nothing"},
    };
    for (const TSpot& s : spots) {
        SCOPED_TRACE(s.Why);
        bool grip = false;
        EXPECT_EQ(c.H->HitTestColumn(s.X, 10, grip), s.Column);
        EXPECT_EQ(grip, s.Grip);
    }
    // Index 3 is one past the last column: the getters answer with 0 and null, and inserting at 5
    // makes no column.
    EXPECT_EQ(c.H->GetColumnWidth(3), 0);
    EXPECT_EQ(c.H->GetColumn(3), nullptr);
    EXPECT_EQ(c.H->InsertColumn(5, 10), nullptr);
}

TEST(FrameHeader, DraggingAGripResizesAndNeverBelowZero)
{
    THeaderCase c;
    test::TEventCounter changes(c.H, fcChange);
    c.Mouse(95, fkMove);
    c.Mouse(95, fkDown, fbLeft, ssLeft);
    EXPECT_TRUE(c.H->OnGrip);
    // The width follows the distance from the press: 125 - 95 = 30, so 100 becomes 130.
    c.Mouse(125, fkMove, 0, ssLeft);
    EXPECT_EQ(c.H->GetColumnWidth(0), 130);
    EXPECT_GE(changes.Count, 1);
    // Here the distance is -40 - 95 = -135, which would give 100 - 135 = -35; the width stops at
    // 0.
    c.Mouse(-40, fkMove, 0, ssLeft);
    EXPECT_EQ(c.H->GetColumnWidth(0), 0) << "past the column's start";
    c.Mouse(-40, fkUp, fbLeft, 0);
    EXPECT_EQ(c.H->PressedColumn, -1);
}

TEST(FrameHeader, AClickNeedsTheReleaseOverThePressedColumn)
{
    THeaderCase c;
    test::TEventCounter clicks(c.H, fcClick);
    c.Mouse(50, fkMove);
    c.Mouse(50, fkDown, fbLeft, ssLeft);
    c.Mouse(50, fkUp, fbLeft, 0);
    EXPECT_EQ(clicks.Count, 1);
    EXPECT_EQ(c.H->HotColumn, 0);
    // The second press is on column 0 again, but x 150 lies in column 1 (100 to 179), so the count
    // stays at 1.
    c.Mouse(50, fkDown, fbLeft, ssLeft);
    c.Mouse(150, fkMove, 0, ssLeft);
    c.Mouse(150, fkUp, fbLeft, 0);
    EXPECT_EQ(clicks.Count, 1) << "released over another column";
}

TEST(FrameHeader, CellsFollowTheColourRules)
{
    THeaderCase c;
    THeaderTheme* t = c.H->Theme.Get();
    auto px = [](const TRef<TDirectBitmap>& b, int32_t x, int32_t y) {
        return reinterpret_cast<const uint32_t*>(b->Row(y))[x];
    };
    // Blends each channel from Shadow towards Face by (i + 2) / 5, so 2/5, 3/5 and 4/5 going up.
    // With a shadow channel of 100 and a face channel of 200 that is 140, 160 and 180. The
    // difference is taken signed because Face may be the darker one.
    auto mix = [&](int32_t i) {  // line i from the bottom
        TColor32 out = 0;
        for (int32_t s = 0; s < 32; s += 8) {
            const int32_t a = int32_t((t->Shadow >> s) & 0xFF), f = int32_t((t->Face >> s) & 0xFF);
            out |= TColor32(uint8_t(a + (f - a) * (i + 2) / 5)) << s;
        }
        return out;
    };
    // Column 0 is pressed and covers x 0 to 49, column 1 is hot and covers 50 to 79, and 80 to 99
    // is the blank rest.
    TRef<TDirectBitmap> b = t->Render({50, 30}, 0, 1, 0, 100, 20);
    EXPECT_EQ(px(b, 10, 10), AverageColor32(t->Shadow, t->HiLight)) << "pressed fill";
    EXPECT_EQ(px(b, 0, 10), t->Shadow) << "pressed outline";
    EXPECT_EQ(px(b, 10, 19), t->Shadow) << "no bottom lines when pressed";
    EXPECT_EQ(px(b, 60, 5), AverageColor32(t->HiLight, t->Face)) << "hot fill";
    EXPECT_EQ(px(b, 79, 10), AverageColor32(t->HiLight, t->Face)) << "no separator when hot";
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(px(b, 60, 19 - i), mix(i)) << "bottom line " << i;
    EXPECT_EQ(px(b, 90, 5), t->Face) << "the blank rest";
    EXPECT_EQ(px(b, 99, 10), t->Face) << "no separator on the blank rest";

    // With -1 for both, no column is pressed or hot, so the separator shows in the last two pixels
    // of column 0, at x 48 and 49.
    b = t->Render({50, 30}, -1, -1, 0, 100, 20);
    EXPECT_EQ(px(b, 48, 10), AverageColor32(t->Shadow, t->Face)) << "separator, dark half";
    EXPECT_EQ(px(b, 49, 10), t->HiLight) << "separator, light half";
    EXPECT_EQ(px(b, 49, 2), t->Face) << "the separator starts at 3";
    EXPECT_EQ(px(b, 49, 15), t->HiLight);
    EXPECT_EQ(px(b, 49, 16), t->Face) << "and ends at the height less 4";
    EXPECT_EQ(px(b, 49, 17), mix(2)) << "above the bottom lines";
}

}  // namespace
}  // namespace kov
