// The publish button on a windowless tree: one click for a left press and release inside, none
// when the release comes outside or for the right button; the disabled look whatever the
// visual state; each state's picture rendered once per size.
#include "ControlLibTestUtil.h"
#include "qxFramePublishButton.h"
#include "qxFrameToolBar.h"
#include "qxToolBarStore.h"
#include "qxCommFrameControls.h"
#include "qxImage.h"
#include "qxTextServices.h"

namespace kov {
namespace {

// Counts draws instead of painting them. One pixel of storage is enough, because the DrawImageAt
// override writes no pixels and ignores the image, the rectangle and the position.
class TImageSurface : public test::TPixelSurface {
public:
    TImageSurface() : TPixelSurface(1, 1) {}
    void DrawImageAt(TImage* image, const TRect&, int32_t, int32_t) override { ++Drawn; }
    int Drawn = 0;
};

// A button, its loader log and a click counter on one tree. The loader captures this and the
// counter keeps the address of Clicks, so an instance has to stay where it was built: a copy's
// button would still write into the first one.
struct TPublishCase {
    test::TFixedTree T;
    TFramePublishButton* Button = nullptr;
    std::vector<int32_t> Loaded;
    int Clicks = 0;
    TRef<TEventHandler> Counter;
    TPublishCase()
    {
        Button = HandToParent(new TFramePublishButton(T.Root->CreateChildFrame()), u"publish");
        Button->SetBoundsRect({10, 10, 110, 35});
        // Logs the state before handing over to LoadPublishStateImages, so Loaded shows which
        // states were loaded and in what order while the layers are still filled by that function.
        Button->StateLoader = [this](TNinePatchList& layers, int32_t state) {
            Loaded.push_back(state);
            LoadPublishStateImages(layers, state);
        };
        struct TClickCounter : TEventHandler {
            int* Count = nullptr;
            // The comparison adds 1 for fcClick and 0 for another code.
            void HandleEvent(TRefObject*, int32_t code, void*) override { *Count += code == fcClick; }
        };
        auto counter = New<TClickCounter>();
        counter->Count = &Clicks;
        Button->GetEvents()->Add(fcClick, counter.Get());
        // Keeps a reference after the constructor's local one ends, so the handler lives as long
        // as the case does.
        Counter = counter;
    }
};

TEST(PublishButton, ClicksOnlyOnALeftReleaseInside)
{
    TPublishCase c;
    // The button covers x 10 to 110 and y 10 to 35, so (50, 20) lies inside it and (300, 200)
    // further down lies outside.
    c.T.Mouse({50, 20}, fkMove, 0, 0);
    EXPECT_EQ(c.Button->GetState(), 1) << "hot";
    c.T.Mouse({50, 20}, fkDown, fbLeft, ssLeft);
    EXPECT_EQ(c.Button->GetState(), 2) << "pressed";
    c.T.Mouse({50, 20}, fkUp, fbLeft, 0);
    EXPECT_EQ(c.Clicks, 1);

    // The second press starts inside like the first, but the pointer leaves before the release.
    // Clicks is cumulative, so 1 here means that nothing was added.
    c.T.Mouse({50, 20}, fkDown, fbLeft, ssLeft);
    c.T.Mouse({300, 200}, fkMove, 0, ssLeft);
    c.T.Mouse({300, 200}, fkUp, fbLeft, 0);
    EXPECT_EQ(c.Clicks, 1) << "dragged off: cancelled";

    // The pointer comes back from outside with this press, so state 1 shows that the right button
    // is taken as hovering and not as a press, which would give 2.
    c.T.Mouse({50, 20}, fkDown, fbRight, ssRight);
    EXPECT_EQ(c.Button->GetState(), 1) << "the right button only makes it hot";
    c.T.Mouse({50, 20}, fkUp, fbRight, 0);
    EXPECT_EQ(c.Clicks, 1);
}

TEST(PublishButton, DisabledLookAndOneRenderPerStateAndSize)
{
    TPublishCase c;
    TImageSurface surface;
    // State 1 is set before disabling, so the picture loaded for the first paint tells the two
    // apart: 3 comes from the enabled flag, 1 would come from the visual state. State 1 survives
    // and is what the paint after enabling loads.
    c.Button->SetState(1);
    c.Button->SetEnabled(false);
    c.Button->Paint(&surface);
    EXPECT_EQ(c.Loaded, std::vector<int32_t>{3}) << "disabled whatever the visual state";
    c.Button->SetEnabled(true);
    c.Button->Paint(&surface);
    // The second paint in the same state and size has to reuse the picture, so neither Loaded nor
    // RenderCount grows.
    c.Button->Paint(&surface);
    EXPECT_EQ(c.Loaded, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(c.Button->RenderCount(), 2) << "each state once at this size";
    // Only the width changes, from 100 to 140; the height stays 25. One differing dimension is
    // enough to need a new picture.
    c.Button->SetSize(140, 25);
    c.Button->Paint(&surface);
    EXPECT_EQ(c.Button->RenderCount(), 3) << "again once at the new size";
    // Four paints with one picture in each: one disabled, two in state 1 and one at the new size.
    // The caption has no text, so no shadow adds to the count.
    EXPECT_EQ(surface.Drawn, 4);
}

TEST(PublishButton, AGreyShadowFollowsTheCaptionsText)
{
    TPublishCase c;
    // Keeps the draws in order with their positions. The image pointers are there to be compared,
    // not owned.
    struct TDrawLog : test::TPixelSurface {
        TDrawLog() : TPixelSurface(1, 1) {}
        void DrawImageAt(TImage* image, const TRect&, int32_t x, int32_t y) override
        {
            Draws.push_back({image, {x, y}});
        }
        std::vector<std::pair<TImage*, TPoint>> Draws;
    } surface;
    c.Button->Paint(&surface);
    EXPECT_EQ(surface.Draws.size(), 1u) << "no text: no shadow";
    c.Button->GetCaption()->SetText(u"Publish");
    surface.Draws.clear();
    c.Button->Paint(&surface);
    // A reference, so the checks after the next paint see the button's updated shadow through it.
    const TTextShadow& shadow = c.Button->GetShadow();
    EXPECT_EQ(shadow.Text, u"Publish");
    EXPECT_TRUE(SameColor3(shadow.Color, MakeColor3(128, 128, 128)));
    EXPECT_TRUE(shadow.Wide);
    ASSERT_TRUE(shadow.Image) << "the font services render the text";
    ASSERT_EQ(surface.Draws.size(), 2u);
    EXPECT_EQ(surface.Draws[1].first, shadow.Image.Get()) << "over the state picture";
    // The expected position is worked out from the caption's bounds by the shadow itself, so the
    // test doesn't depend on font metrics.
    const TPoint at = shadow.GetImagePos(c.Button->GetCaption()->GetBoundsRect());
    EXPECT_EQ(surface.Draws[1].second.X, at.X);
    EXPECT_EQ(surface.Draws[1].second.Y, at.Y);
    // Copied by value because the shadow behind the reference changes with the next text. The two
    // widths are only compared, since the exact ones depend on the font.
    const int32_t wide = shadow.TextWidth;
    c.Button->GetCaption()->SetText(u"Go");
    c.Button->Paint(&surface);
    EXPECT_EQ(shadow.Text, u"Go");
    EXPECT_LT(shadow.TextWidth, wide);
}

TEST(PublishButton, TheTopBarsMakeItAndLayItOutEdgeToEdge)
{
    test::TFixedTree t;
    TFramePanel* host = CreateFramePanel(t.Root->CreateChildFrame(), u"top");
    host->SetBoundsRect({0, 0, 300, 40});
    auto items = New<TToolControlHelper>(nullptr);
    // The factory lambda below captures this string by reference, so it has to outlive the call
    // that uses it.
    UnicodeString extra;
    TToolItemMaker maker = items->CreateItem(u"publish", u"top-right", extra);
    ASSERT_TRUE(maker);
    auto* bar = new TToolBarHelper(host, u"top-right", true);
    Free(bar);
    bar->SetAlignment(2);
    bar->AddItemFromFactory(0,
                            [&](TToolBarHelper& h, TDrawFrame* f, const void*) {
                                // Adapts the maker, which takes the extra text as its third
                                // argument, to the factory signature, whose untyped third argument
                                // is ignored.
                                return maker(h, f, extra);
                            },
                            u"publish", nullptr);
    TFrameControl* button = bar->FindItem(u"publish");
    ASSERT_TRUE(dynamic_cast<TFramePublishButton*>(button));
    // The expected button is 100 wide and 39 high, with one pixel of the 300 by 40 host left at
    // the right and at the bottom.
    EXPECT_RECT(button->GetBoundsRect(), 199, 0, 299, 39);
}

}  // namespace
}  // namespace kov
