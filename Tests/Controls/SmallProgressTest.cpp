// The small progress bar without a window: its labels, one change event per new value, the
// fill edge in eighths, the renderings shared per size by the bars of one style set, the faded
// edge column, the label colour over that column, hostile values and hit testing.
#include "ControlLibTestUtil.h"
#include "qxBitmap.h"
#include "qxCommFrameControls.h"
#include "qxFrameSmallProgress.h"
#include "qxImage.h"
#include "SysPixelFormat.h"
#include <cmath>
#include <limits>

namespace kov {
namespace {

// Feeds values and sizes to progress bars in an in-memory tree and checks what comes out.
// SetPercent clamps a value, compares it with the current one and passes it on to the label, the
// fcChange event and the fill edge. SetSize decides which renderings a bar takes from its theme,
// which counts the bars using each size. Painting joins the two: it cuts an edge column out of the
// filled rendering according to the fill edge.
struct TBarCount : TEventHandler {
    void HandleEvent(TRefObject*, int32_t code, void*) override { Changes += code == fcChange; }
    int32_t Changes = 0;
};

// Makes bars in one tree and so under one style set, which the sharing test needs to find a common
// theme.
struct TBarHost {
    TFrameSmallProgress* Make(int32_t w, int32_t h)
    {
        TFrameSmallProgress* b = CreateSmallProgress(Tree.Root->CreateChildFrame());
        // The bar holds the renderings for its size once this has run; the sharing test reads them
        // without painting.
        b->SetSize(w, h);
        return b;
    }
    test::TFixedTree Tree;
};

TEST(SmallProgress, LabelsOfValues)
{
    TBarHost host;
    TFrameSmallProgress* b = host.Make(100, 16);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 42.54 is 425.4 tenths and is kept as 425, shown as 42.5% or as 425 per mille. 99.96 is 999.6
    // tenths, which rounds to 1000 and reads 100%.
    struct Case {
        float Value;
        uint8_t Whole, PerMille;
        const char16_t* Label;
        const char* Why;
    } cases[] = {
        {150, 0, 0, u"100%", "clamped to 100"},
        {-3, 0, 0, u"0%", "clamped to 0"},
        {42.54f, 0, 0, u"42.5%", "tenths"},
        {42.54f, 1, 0, u"42%", "WholePercent"},
        {42.54f, 0, 1, u"425\u2030", "per mille"},
        {nan, 0, 0, u"0%", "NaN reads as 0"},
        {inf, 0, 0, u"100%", "infinity is 100"},
        {-inf, 0, 0, u"0%", "minus infinity is 0"},
        {99.96f, 0, 0, u"100%", "rounds to 1000 tenths"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Going back to 50 makes the next value a real change. Three cases in a row use 42.54, and
        // an equal value would be skipped.
        b->SetPercent(50);
        b->WholePercent = c.Whole;
        b->PerMille = c.PerMille;
        b->SetPercent(c.Value);
        b->UpdateLabel(false);
        EXPECT_EQ(b->LabelText(), c.Label);
    }
    b->WholePercent = b->PerMille = 0;
    // A caption replaces the number at once, with no new value set.
    b->Caption = u"Converting";
    EXPECT_EQ(b->LabelText(), u"Converting");
}

TEST(SmallProgress, OneEventPerChangedValue)
{
    TBarHost host;
    TFrameSmallProgress* b = host.Make(100, 16);
    TBarCount count;
    b->GetEvents()->Add(fcChange, &count);
    b->SetPercent(42.54f);
    b->SetPercent(42.54f);
    EXPECT_EQ(count.Changes, 1);
    // 42.51 also comes to 425 tenths. The event follows the value itself, not the text made from
    // it.
    b->SetPercent(42.51f);
    EXPECT_EQ(count.Changes, 2) << "a new value, though the label stays";
    EXPECT_EQ(b->LabelText(), u"42.5%");
    // Clamping comes before the comparison, so 300 arrives as 100 and equals the value already
    // held.
    b->SetPercent(200);
    b->SetPercent(300);
    EXPECT_EQ(count.Changes, 3) << "both clamp to 100";
    // The counter is destroyed before the host, so it has to be detached first.
    b->GetEvents()->RemoveHandler(&count);
}

TEST(SmallProgress, FillEdgeInEighths)
{
    TBarHost host;
    TFrameSmallProgress* b = host.Make(10, 16);
    // The inset leaves 8 inner pixels, or 64 eighths. Half of that is 32, and the 8 eighths of the
    // left inset bring the edge to 40.
    b->SetPercent(50);
    EXPECT_EQ(b->GetFillEighths(), 40) << "4 of 8 inner pixels after a 1-pixel inset: 5 px";
    // 64 x 0.001 is 0.064 eighths, which rounds to 0. The inset is then not added either, so no
    // sliver appears.
    b->SetPercent(0.1f);
    EXPECT_EQ(b->GetFillEighths(), 0) << "b rounds to 0: nothing";
    b->SetPercent(0);
    EXPECT_EQ(b->GetFillEighths(), 0);
    // At 100 the right inset is covered too: 80 eighths rather than 8 + 64 = 72.
    b->SetPercent(100);
    EXPECT_EQ(b->GetFillEighths(), 80) << "full: the whole width";
    b->SetPercent(42.5f);
    EXPECT_EQ(b->GetFillEighths(), 8 + 27) << "64 x 0.425 = 27.2 eighths after the inset";
    // A width of 0 is smaller than the two insets together and must still give 0, not a negative
    // edge.
    TFrameSmallProgress* zero = host.Make(0, 16);
    zero->SetPercent(50);
    EXPECT_EQ(zero->GetFillEighths(), 0);
}

TEST(SmallProgress, BarsOfOneSizeShareTheirRenderings)
{
    TBarHost host;
    TFrameSmallProgress* a = host.Make(120, 16);
    TFrameSmallProgress* b = host.Make(120, 16);
    TFrameSmallProgress* c = host.Make(80, 16);
    ASSERT_EQ(a->Theme, b->Theme) << "one theme per style set";
    ASSERT_TRUE(a->Images.Filled);
    EXPECT_EQ(a->Images.Filled, b->Images.Filled);
    EXPECT_EQ(a->Images.Empty, b->Images.Empty);
    EXPECT_NE(a->Images.Filled, c->Images.Filled);
    EXPECT_EQ(a->Images.Filled->Params.Width, 120);
    // The theme is kept as a plain pointer because the bar it is read from is freed before the
    // last use.
    TSmallProgressTheme* theme = a->Theme.Get();
    EXPECT_EQ(theme->UseCount(120, 16), 2);
    Free(a);
    EXPECT_EQ(theme->UseCount(120, 16), 1);
    EXPECT_TRUE(b->Images.Filled) << "freeing one keeps them for the other";
    Free(b);
    EXPECT_EQ(theme->UseCount(120, 16), 0);
    // A size with no pixels gets an empty set with Id 0, and handing that back must be accepted
    // like any other release.
    TProgressImages none = theme->AcquireImages(0, 16);
    EXPECT_EQ(none.Id, 0);
    theme->ReleaseImages(none);
    // Resizing takes the renderings of the new size and gives up those of the old one, so one
    // count rises to 1 and the other falls to 0.
    c->SetSize(120, 16);
    EXPECT_EQ(theme->UseCount(120, 16), 1) << "the entry is reused";
    EXPECT_EQ(theme->UseCount(80, 16), 0);
}

TEST(SmallProgress, TheEdgeColumnFadesAndTheLabelBlendsOverIt)
{
    TBarHost host;
    TFrameSmallProgress* b = host.Make(10, 16);
    b->SetPercent(42.5f);  // 64 x 0.425 = 27.2: 27 eighths after the inset, r = 3
    const int32_t f = b->GetFillEighths();
    // The edge is 8 + 27 = 35 eighths: 4 full pixels and 3 eighths of column 4. With a remainder
    // of 0 there would be no partial column to look at.
    ASSERT_EQ(f % 8, 3);
    test::TPixelSurface s(10, 16);
    b->Paint(&s);
    ASSERT_TRUE(b->EdgeColumn);
    TDirectBitmap col(1, 16, A8R8G8B8), fill(10, 16, A8R8G8B8);
    col.CopyFrom(b->EdgeColumn->GetBitmap());
    fill.CopyFrom(b->Images.Filled->GetBitmap());
    for (int32_t y : {0, 8, 15}) {
        // Each pixel is four bytes, blue, green, red and alpha, so offset 3 is the alpha and
        // offset 2 the red of column f / 8.
        const uint8_t a = fill.Row(y)[(f / 8) * 4 + 3];
        // The alpha is scaled in whole numbers, so 255 would become 765 / 8 = 95.
        EXPECT_EQ(col.Row(y)[3], a * 3 / 8) << y;
        EXPECT_EQ(col.Row(y)[2], fill.Row(y)[(f / 8) * 4 + 2]) << "colour copied";
    }
    const TFColor mid = b->EdgeTextColour(3);  // black toward white: 255 x 96 / 256, truncated
    EXPECT_EQ(mid.r, 95);
    EXPECT_EQ(mid.g, 95);
    EXPECT_EQ(mid.b, 95);
}

TEST(SmallProgress, NoHitTestLetsTheMouseThrough)
{
    TBarHost host;
    TFrameSmallProgress* b = host.Make(100, 16);
    EXPECT_NE(b->HitTest(5, 5), 0);
    // The point stays inside the bar, so the flag alone turns the hit into a miss.
    b->NoHitTest = 1;
    EXPECT_EQ(b->HitTest(5, 5), 0);
}

}  // namespace
}  // namespace kov
