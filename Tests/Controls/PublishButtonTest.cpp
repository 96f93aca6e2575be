// The publish button on a windowless tree: one click for a left press and release inside, none
// when the release comes outside or for the right button; the disabled look whatever the
// visual state; each state's picture rendered once per size.
#include "ControlLibTestUtil.h"
#include "qxFramePublishButton.h"
#include "qxFrameToolBar.h"
#include "qxToolBarStore.h"
#include "qxCommFrameControls.h"
#include "qxImage.h"

namespace kov {
namespace {

class TImageSurface : public test::TPixelSurface {
public:
    TImageSurface() : TPixelSurface(1, 1) {}
    void DrawImageAt(TImage* image, const TRect&, int32_t, int32_t) override { ++Drawn; }
    int Drawn = 0;
};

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
        Button->StateLoader = [this](TNinePatchList& layers, int32_t state) {
            Loaded.push_back(state);
            LoadPublishStateImages(layers, state);
        };
        struct TClickCounter : TEventHandler {
            int* Count = nullptr;
            void HandleEvent(TRefObject*, int32_t code, void*) override { *Count += code == fcClick; }
        };
        auto counter = New<TClickCounter>();
        counter->Count = &Clicks;
        Button->GetEvents()->Add(fcClick, counter.Get());
        Counter = counter;
    }
};

TEST(PublishButton, ClicksOnlyOnALeftReleaseInside)
{
    TPublishCase c;
    c.T.Mouse({50, 20}, fkMove, 0, 0);
    EXPECT_EQ(c.Button->GetState(), 1) << "hot";
    c.T.Mouse({50, 20}, fkDown, fbLeft, ssLeft);
    EXPECT_EQ(c.Button->GetState(), 2) << "pressed";
    c.T.Mouse({50, 20}, fkUp, fbLeft, 0);
    EXPECT_EQ(c.Clicks, 1);

    c.T.Mouse({50, 20}, fkDown, fbLeft, ssLeft);
    c.T.Mouse({300, 200}, fkMove, 0, ssLeft);
    c.T.Mouse({300, 200}, fkUp, fbLeft, 0);
    EXPECT_EQ(c.Clicks, 1) << "dragged off: cancelled";

    c.T.Mouse({50, 20}, fkDown, fbRight, ssRight);
    EXPECT_EQ(c.Button->GetState(), 1) << "the right button only makes it hot";
    c.T.Mouse({50, 20}, fkUp, fbRight, 0);
    EXPECT_EQ(c.Clicks, 1);
}

TEST(PublishButton, DisabledLookAndOneRenderPerStateAndSize)
{
    TPublishCase c;
    TImageSurface surface;
    c.Button->SetState(1);
    c.Button->SetEnabled(false);
    c.Button->Paint(&surface);
    EXPECT_EQ(c.Loaded, std::vector<int32_t>{3}) << "disabled whatever the visual state";
    c.Button->SetEnabled(true);
    c.Button->Paint(&surface);
    c.Button->Paint(&surface);
    EXPECT_EQ(c.Loaded, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(c.Button->RenderCount(), 2) << "each state once at this size";
    c.Button->SetSize(140, 25);
    c.Button->Paint(&surface);
    EXPECT_EQ(c.Button->RenderCount(), 3) << "again once at the new size";
    EXPECT_EQ(surface.Drawn, 4);
}

TEST(PublishButton, TheTopBarsMakeItAndLayItOutEdgeToEdge)
{
    test::TFixedTree t;
    TFramePanel* host = CreateFramePanel(t.Root->CreateChildFrame(), u"top");
    host->SetBoundsRect({0, 0, 300, 40});
    auto items = New<TToolControlHelper>(nullptr);
    UnicodeString extra;
    TToolItemMaker maker = items->CreateItem(u"publish", u"top-right", extra);
    ASSERT_TRUE(maker);
    auto* bar = new TToolBarHelper(host, u"top-right", true);
    Free(bar);
    bar->SetAlignment(2);
    bar->AddItemFromFactory(0,
                            [&](TToolBarHelper& h, TDrawFrame* f, const void*) {
                                return maker(h, f, extra);
                            },
                            u"publish", nullptr);
    TFrameControl* button = bar->FindItem(u"publish");
    ASSERT_TRUE(dynamic_cast<TFramePublishButton*>(button));
    EXPECT_RECT(button->GetBoundsRect(), 199, 0, 299, 39);
}

}  // namespace
}  // namespace kov
