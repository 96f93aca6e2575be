// The thumbnail tile: theme geometry, aspect fitting, image requests and their answers, the
// placeholder, and the work a tile does only while its list shows it (caption control, shared
// shadow).
#include "ControlLibTestUtil.h"
#include "SlideCtrls2.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxImageCache.h"
#include "qxListView2.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include <vector>

namespace kov {
namespace {

// Makes an image of the given size without setting any pixels: the tests need just its size and
// whether its format has an alpha channel.
TRef<TImage> TileImage(int32_t w, int32_t h, bool alpha = false)
{
    auto bmp = New<TDirectBitmap>(w, h, alpha ? A8R8G8B8 : R8G8B8);
    return CreateImageFromBitmap(bmp.Get(), true, u"");
}

// The shared shadow table outlives a test; each test empties it again so that counts of the
// shadow cache in other tests start from nothing.
struct TSlideShadowReset {
    // Has to be declared before the tree in each test. Locals are destroyed in reverse order, so
    // the table is then emptied after the tiles and their shadows are gone.
    ~TSlideShadowReset() { FinishSlideCtrls2Module(); }
};

// One call of OnImageWanted. Item may point to a tile that has since been freed, so the tests read
// just Key and Size.
struct TWanted {
    TFrameSlideItem* Item;
    UnicodeString Key;
    TSize Size;
};

TEST(SlideItem, ThemeGeometryAndFitting)
{
    TSlideShadowReset reset;
    test::TFixedTree t;
    TFrameSlideItem* tile = CreateSlideItem(t.Root.Get(), nullptr, u"tile");
    tile->SetSize(400, 300);
    const TRect box = tile->GetImageRect();
    // The margins are 6 at the sides and 8 at top and bottom: 400 - 12 = 388, and 300 - 16 - 16 -
    // 8 = 260.
    EXPECT_EQ(box.Left, 6);
    EXPECT_EQ(box.Top, 8);
    EXPECT_EQ(box.Width(), 388);
    EXPECT_EQ(box.Height(), 260) << "less a 16-pixel caption line and its gap of 8";
    const TRect cap = tile->GetCaptionRect();
    // The caption ends 8 above the tile's bottom edge and starts at 276, which is 8 below the
    // image box's end at 268.
    EXPECT_EQ(cap.Bottom, 292);
    EXPECT_EQ(cap.Height(), 16);
    EXPECT_EQ(cap.Width(), 388);
    // The reverse calculation: an image box of 388 by 260 needs the same 400 by 300 tile.
    const TSize forImage = tile->Theme->GetItemSizeForImage({388, 260});
    EXPECT_EQ(forImage.Width, 400);
    EXPECT_EQ(forImage.Height, 300);
    tile->Theme->ShowCaption = false;
    // Without a caption both its line and its gap go to the image: 260 + 16 + 8 = 284.
    EXPECT_EQ(tile->GetImageRect().Height(), 284);
    EXPECT_EQ(tile->Theme->GetCaptionSize({400, 300}).Height, 0);

    struct TFit {
        TSize Size, Box, Want;
    } fits[] = {
        {{3, 2}, {388, 260}, {388, 259}},    // wide box: the height follows the width...
        {{4, 3}, {388, 260}, {347, 260}},    // ...or the width the height
        {{100, 100}, {50, 80}, {50, 50}},
        {{1, 1000}, {50, 80}, {0, 80}},
        {{0, 10}, {50, 80}, {0, 0}},
    };
    // Results are rounded to the nearest pixel: 388 * 2 / 3 = 258.67 gives 259, and 260 * 4 / 3 =
    // 346.67 gives 347. A very thin image may round to a width of 0, and an empty source gives an
    // empty size instead of a division by zero.
    for (const TFit& f : fits) {
        const TSize got = FitAspect(f.Size, f.Box);
        EXPECT_EQ(got.Width, f.Want.Width) << f.Size.Width << "x" << f.Size.Height;
        EXPECT_EQ(got.Height, f.Want.Height) << f.Size.Width << "x" << f.Size.Height;
    }
}

TEST(SlideItem, PlaceholderAndHitTest)
{
    TSlideShadowReset reset;
    test::TFixedTree t;
    TFrameSlideItem* tile = CreateSlideItem(t.Root.Get(), nullptr, u"tile");
    tile->SetSize(400, 300);
    TRect d = tile->GetDrawnImageRect();
    EXPECT_EQ(d.Width(), 388);
    EXPECT_EQ(d.Height(), 259) << "a 3:2 placeholder";
    EXPECT_EQ(d.Bottom, tile->GetImageRect().Bottom) << "at the bottom of the box";
    EXPECT_EQ(tile->HitTest(2, 2), 1) << "without an image the whole tile";
    // The right edge is exclusive: x = 400 is already outside a tile 400 wide.
    EXPECT_EQ(tile->HitTest(400, 2), 0);
    auto img = TileImage(100, 100);
    tile->SetImage(img.Get());
    d = tile->GetDrawnImageRect();
    // The square image is enlarged to the box's smaller side, 260, and centred, so 64 pixels stay
    // free on each side.
    EXPECT_EQ(d.Width(), 260);
    EXPECT_EQ(d.Left, 6 + (388 - 260) / 2);
    // The point (2, 2) hit the placeholder tile a moment ago; now it lies outside the drawn image,
    // so the hit area follows the picture.
    EXPECT_EQ(tile->HitTest(2, 2), 0) << "with one only the drawn image";
    EXPECT_EQ(tile->HitTest(d.Left + 1, d.Top + 1), 1);
}

TEST(SlideItem, ImageRequestsAndAnswers)
{
    TSlideShadowReset reset;
    test::TFixedTree t;
    std::vector<TWanted> asked;
    TFrameSlideItem* tile = CreateSlideItem(t.Root.Get(), nullptr, u"tile");
    tile->OnImageWanted = [&](TFrameSlideItem* i, const UnicodeString& k, TSize s) {
        asked.push_back({i, k, s});
    };
    // The key is set before the size, so the first request already carries it, and the two calls
    // together lead to a single request.
    tile->SetKey(u"slide-1");
    tile->SetSize(400, 300);
    ASSERT_EQ(asked.size(), 1u) << "a resize asks for the box";
    EXPECT_EQ(asked[0].Key, u"slide-1");
    EXPECT_EQ(asked[0].Size.Width, 388);
    EXPECT_EQ(asked[0].Size.Height, 260);

    auto small = TileImage(100, 60);
    EXPECT_FALSE(tile->SetImageIfFits(small.Get(), {100, 60}, {388, 260}, false))
        << "made for a smaller box";
    auto fit = TileImage(388, 233);
    // 388 by 233 fills the box's width but not the 260 it was requested with. It is accepted and
    // counts as up to date, yet a request still goes out for a better one.
    EXPECT_TRUE(tile->SetImageIfFits(fit.Get(), {388, 260}, {388, 260}, false));
    EXPECT_TRUE(tile->IsImageUpToDate()) << "as wide as the box";
    asked.clear();
    EXPECT_TRUE(tile->RequestImage(false)) << "lower than the size it was asked for: asks again";
    auto full = TileImage(388, 260);
    EXPECT_TRUE(tile->SetImageIfFits(full.Get(), {388, 260}, {388, 260}, false));
    // Emptied before the call, so the list shows whether this RequestImage asked for anything.
    asked.clear();
    EXPECT_FALSE(tile->RequestImage(false)) << "the image in hand serves";
    EXPECT_TRUE(asked.empty());
    tile->SetKey(u"slide-2");
    EXPECT_FALSE(tile->IsImageUpToDate()) << "a new key forgets the requested size";
    EXPECT_TRUE(tile->RequestImage(false));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Key, u"slide-2");

    // A source smaller than the box is up to date when it has the size it was made for.
    EXPECT_TRUE(tile->SetImageIfFits(small.Get(), {100, 60}, {100, 60}, true));
    EXPECT_TRUE(tile->IsImageUpToDate());

    asked.clear();
    // Freed by hand while the list of requests still exists, so the tile's last call can be
    // checked. A wanted size of 0 by 0 is the sign for cancelling.
    Free(tile);
    ASSERT_EQ(asked.size(), 1u) << "destroying cancels a pending request";
    EXPECT_EQ(asked[0].Size.Width, 0);
    EXPECT_EQ(asked[0].Size.Height, 0);
}

// 50 tiles of 100 x 90 in a grid of 3 columns whose client shows about two rows.
struct TTileList {
    TSlideShadowReset Reset;
    std::vector<TSize> Asked;  // before the tree: tiles report to it while they go
    test::TFixedTree T;
    TVirtualListView* View = nullptr;
    std::vector<TFrameSlideItem*> Tiles;
    TTileList()
    {
        View = CreateVirtualListView(T.Root.Get(), u"view");
        View->SetBoundsRect({0, 0, 360, 200});
        View->SetGridMode(true);
        // The 50 inserts are bracketed as one update.
        View->BeginUpdate();
        for (int32_t i = 0; i < 50; ++i) {
            auto* tile =
                HandToParent(new TFrameSlideItem(View->CreateChildFrame(), View, nullptr), u"");
            // Captures this, so the list has to stay where it was built.
            tile->OnImageWanted = [this](TFrameSlideItem*, const UnicodeString&, TSize s) {
                Asked.push_back(s);
            };
            tile->SetSize(100, 90);
            tile->SetCaption(u"Slide");
            View->InsertItem(i, tile);
            Tiles.push_back(tile);
        }
        View->EndUpdate(0);
    }
};

TEST(SlideItem, OnlyTilesInViewMakeCaptionAndShadow)
{
    TTileList l;
    // A tile counts as made when it has both its caption control and its shadow image.
    auto made = [&](int32_t i) {
        return l.Tiles[size_t(i)]->CaptionControl != nullptr &&
               l.Tiles[size_t(i)]->Shadow.Image.Get() != nullptr;
    };
    EXPECT_TRUE(made(0));
    EXPECT_TRUE(made(4));
    // Tile 12 opens the fifth row of three, at least 360 pixels down and well past the 200 of the
    // view. Tiles 5 to 11 are nearer to the edge and are left unchecked.
    for (int32_t i = 12; i < 50; ++i)
        EXPECT_FALSE(made(i)) << "tile " << i << " lies outside the view";
    // The requests don't depend on being visible: each tile asks when it gets its size, even those
    // that make no caption or shadow yet.
    EXPECT_EQ(l.Asked.size(), 50u) << "every tile asked for its image box once";
    EXPECT_EQ(l.Asked[0].Width, 88);
    // The same sums as in the geometry test, for a tile 90 high: 50 pixels remain for the image.
    EXPECT_EQ(l.Asked[0].Height, 90 - 16 - 16 - 8);

    // One size, one shadow store.
    EXPECT_EQ(l.Tiles[0]->Shadow.Image->Store(), l.Tiles[4]->Shadow.Image->Store());
    TShadowHolder probe;
    GetSlideShadow(probe, l.Tiles[0]->ShadowSize);
    // The cache key is the width and height of the shadow's parameters joined by a comma, so a
    // change of that key format has to be repeated here.
    const std::string key = std::to_string(probe.Image->Params.Width) + "," +
                            std::to_string(probe.Image->Params.Height);
    EXPECT_NE(ShadowCache()->Find(UnicodeString(key.begin(), key.end())), nullptr);

    // Scrolling to the end brings the last tiles in: they make theirs now.
    l.View->ScrollTo(1.0f, true);
    // Tiles 45 and 49 lie in the last two of 17 rows, while 30 was passed over by the jump and so
    // must still have nothing.
    EXPECT_TRUE(made(49));
    EXPECT_TRUE(made(45));
    EXPECT_FALSE(made(30));

    // A width change lays out in one pass over the items.
    const int32_t before = l.View->LayoutVisits;
    l.View->SetBoundsRect({0, 0, 480, 200});
    // 480 pixels hold four columns instead of three, so tiles move to new places, but each one
    // should be visited just once.
    EXPECT_EQ(l.View->LayoutVisits - before, 50);
}

TEST(SlideItem, ImagesWithTransparencyGetNoShadow)
{
    TSlideShadowReset reset;
    test::TFixedTree t;
    TFrameSlideItem* tile = CreateSlideItem(t.Root.Get(), nullptr, u"tile");
    tile->SetSize(200, 150);
    EXPECT_NE(tile->Shadow.Image, nullptr);
    // Both images are 40 by 30 and differ in format alone, so the alpha channel is what takes the
    // shadow away. Setting the opaque one must bring it back.
    auto clear = TileImage(40, 30, true);
    tile->SetImage(clear.Get());
    EXPECT_EQ(tile->Shadow.Image, nullptr);
    auto solid = TileImage(40, 30);
    tile->SetImage(solid.Get());
    EXPECT_NE(tile->Shadow.Image, nullptr);
}

}  // namespace
}  // namespace kov
