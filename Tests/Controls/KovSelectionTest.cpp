// Themed selection frames: the picture of each state carries the tint made from the style
// colours, records are re-tinted only when their tint changes, and frames never take clicks.
#include "ControlLibTestUtil.h"
#include "SysBitmap.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxKovSelectionTheme.h"
#include <string>

namespace kov {
namespace {

// Puts one 60 by 40 selection frame on a windowless tree. The frame asks for the focus through a
// callback that reads Focused by its address, so a test changes the answer by setting the field,
// and the host must stay where it was built.
struct TKovFrameHost {
    TKovFrameHost()
    {
        Frame = static_cast<TKovSelection*>(
            CreateKovSelection(Tree.Root->CreateChildFrame(), {10, 10}, {60, 40}));
        Frame->SetCallbacks(nullptr, [](void* d) { return *static_cast<bool*>(d); }, &Focused);
    }
    test::TFixedTree Tree;
    TKovSelection* Frame = nullptr;
    bool Focused = false;
};

// Drops the alpha byte so that a style colour can be compared with one put together from a pixel's
// red, green and blue.
uint32_t Rgb(TColor32 c)
{
    return c & 0xFFFFFFu;
}

TEST(KovSelection, StatesAreDrawnInTheTintedStyleColours)
{
    TKovFrameHost h;
    TControlStyles* styles = h.Tree.Styles.Get();
    const TColor32 active = BlendColor32(styles->SelFone, styles->DkShadow3D, 64);
    struct Case {
        bool Selected, Focused, ListFocused;
        int32_t State;
        TColor32 Tint;
    };
    // In these rows the state is 2 for selected plus 1 for focused, so both together give 3. The
    // tint follows ListFocused instead: state 3 without list focus takes the plain shadow colour.
    const Case cases[] = {
        {false, false, false, 0, styles->Shadow3D},
        {false, true, true, 1, active},
        {true, false, true, 2, active},
        {true, true, false, 3, styles->Shadow3D},
    };
    for (const Case& c : cases) {
        h.Frame->SetSelected(c.Selected);
        h.Focused = c.Focused;
        h.Frame->SetActiveLook(c.ListFocused);
        test::TPixelSurface surface(60, 40);
        h.Frame->Paint(&surface);
        ASSERT_TRUE(h.Frame->Image) << c.State;
        // The image's name is made of the tint in decimal, the width, the height and the state, so
        // it shows which picture was chosen.
        const std::string name = std::to_string(c.Tint) + ",60,40," + std::to_string(c.State);
        EXPECT_EQ(h.Frame->Image->Params.FileName, UnicodeString(name.begin(), name.end()));
        TSysBitmap* px = GetImageSysBitmap(h.Frame->Image.Get(), true, false, false);
        // Column 30 of the top row is the middle of the 60 pixel wide upper edge, well away from
        // the corners.
        const TFColorA rim = px->Row32(0)[30];
        EXPECT_GT(rim.a, 0) << c.State;
        EXPECT_EQ((uint32_t(rim.r) << 16) | (uint32_t(rim.g) << 8) | rim.b, Rgb(c.Tint))
            << "state " << c.State;
    }
    EXPECT_EQ(h.Frame->HitTest(30, 20), 0) << "clicks reach the item under the frame";
}

TEST(KovSelection, RecordsAreRetintedOnlyWhenTheTintChanges)
{
    TKovFrameHost h;
    h.Frame->SetSelected(true);
    h.Frame->SetActiveLook(true);
    test::TPixelSurface surface(60, 40);
    h.Frame->Paint(&surface);
    // Read after the first paint, so any tinting that paint needed is not counted.
    const int32_t before = KovFrameRetintCount();
    for (int32_t w : {60, 80, 60}) {
        h.Frame->SetBoundsRect({10, 10, 10 + w, 50});
        h.Frame->Paint(&surface);
    }
    EXPECT_EQ(KovFrameRetintCount(), before) << "new sizes, same tint";
    // The frame stays selected and only its tint changes, which costs exactly one re-tint.
    h.Frame->SetActiveLook(false);
    h.Frame->Paint(&surface);
    EXPECT_EQ(KovFrameRetintCount(), before + 1);
    EXPECT_FALSE(KovFrameImage(5, 0, 10, 10)) << "the empty state";
    // A picture without width is refused even for a state that has one.
    EXPECT_FALSE(KovFrameImage(2, 0, 0, 10));
}

}  // namespace
}  // namespace kov
