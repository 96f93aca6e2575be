// The picture strip of the Styles page without a window: SetFiles keeping the items it already
// has, the delete key, cross and add button, drops inside and outside the strip, the drag
// image's stack, and the page's pictures following the strip's edits.
#include "StylePageHelper.h"
#include "StylePageStrip.h"
#include "StylePageTestSupport.h"
#include "qxCommFrameControls.h"
#include "qxDragDrop.h"
#include "qxImage.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxInputTypes.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// Exercises the picture strip by sending key and mouse events into a windowless tree and logging
// what the helper's callbacks report. File names are single letters, so the strip's order and each
// callback's items read as short strings such as "ace". In the strip's own tests the callbacks
// just record, so its contents change through Set alone and a second key press reports the same
// pictures again. The last test puts the strip inside the page, where an edit changes the page's
// pictures at once and the strip catches up when the tree's updates run.
struct TStrip {
    TStrip()
    {
        View = HandToParent(new TFrameListViewEx(Tree.Root->CreateChildFrame()), u"strip");
        View->SetBoundsRect({0, 0, 400, 120});
        View->SetItemSize({60, 60});
        View->SetMultiSelect(true);
        Helper = New<TStyleListViewHelper>(View);
        Helper->OnDelete = [this](const TStripItems& items) { Deleted.push_back(Names(items)); };
        Helper->OnMove = [this](int32_t target, const TStripItems& items) {
            // The log holds the target and the moved letters together, so "1:cd" means c and d
            // dropped at position 1.
            Moved.push_back(std::to_string(target) + ":" + Names(items));
        };
        Helper->OnAdd = [this] { ++Adds; };
    }
    // The tag is taken off the view while the helper still exists, because RemoveTag needs its
    // pointer. Tree is the first member and so is destroyed last, which keeps View usable here.
    ~TStrip()
    {
        View->RemoveTag(Helper.Get());
        Helper.Reset();
    }
    static std::string Names(const TStripItems& items)
    {
        std::string s;
        // The cast is unchecked, so the callbacks must hand over pictures and not the add button's
        // entry.
        for (TFrameControl* c : items)
            s += test::S8(static_cast<TFrameSlideItemEx*>(c)->GetFileName());
        return s;
    }
    // Each letter becomes a file of its own: "aab" gives the names a, a and b, and an empty string
    // gives an empty list.
    void Set(const std::string& letters)
    {
        std::vector<UnicodeString> names;
        for (char c : letters)
            names.push_back(UnicodeString(1, char16_t(c)));
        Helper->SetFiles(names);
    }
    std::string Shown() const
    {
        std::string s;
        for (const UnicodeString& n : Helper->GetFiles())
            s += test::S8(n);
        return s;
    }
    // The middle of an entry, shifted sideways by dx, so that a drop can be aimed at its left half
    // (-10) or right half (10).
    TPoint At(int32_t index, int32_t dx = 0)
    {
        TRect r;
        View->GetItemRect(r, index);
        return {(r.Left + r.Right) / 2 + dx, (r.Top + r.Bottom) / 2};
    }
    // Sets the state of each entry, listed or not, so the new selection replaces the old one.
    void Select(std::initializer_list<int32_t> entries)
    {
        for (int32_t i = 0; i < View->GetCount(); ++i)
            View->SetItemSelected(i, std::find(entries.begin(), entries.end(), i) != entries.end());
    }
    bool Key(uint16_t key, TShiftState shift = 0)
    {
        // The key is dispatched from the root and has to find the strip through the focus.
        View->SetFocus();
        TKeyboardData k{key, shift, kdKeyDown, false};
        Tree.Root->DispatchKey(k);
        return k.Handled;
    }
    void Drag(TPoint from, TPoint to)
    {
        Tree.Mouse(from, fkDown, fbLeft, ssLeft);
        // A short move of 6 downwards starts the drag while the pointer is still over the 60 high
        // entry; the jump to the target follows.
        Tree.Mouse({from.X, from.Y + 6}, fkMove, 0, ssLeft);
        Tree.Mouse(to, fkMove, 0, ssLeft);
        Tree.Mouse(to, fkUp, fbLeft, 0);
    }

    test::TFixedTree Tree;
    TFrameListViewEx* View = nullptr;
    TRef<TStyleListViewHelper> Helper;
    std::vector<std::string> Deleted, Moved;
    int Adds = 0;
};

TEST(StylePageStrip, SetFilesKeepsTheItemsItHas)
{
    TStrip s;
    s.Set("abcde");
    // Five pictures and the add button.
    ASSERT_EQ(s.View->GetCount(), 6);
    EXPECT_TRUE(dynamic_cast<TFrameSlideItemAdd*>(s.View->GetItem(5)->GetContent()))
        << "the add button closes the strip";
    std::vector<TFrameSlideItemEx*> before;
    for (int32_t i = 0; i < 5; ++i)
        before.push_back(s.Helper->PictureItem(i));
    // Index 1 is b; once the order is reversed b stands at index 3, and the focus has to follow
    // the item, not the index.
    s.View->SetFocusedIndex(1);  // b

    s.Set("edcba");
    EXPECT_EQ(s.Shown(), "edcba");
    // The items must be the same objects in reverse: e, now at 0, is the one that was at 4.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(s.Helper->PictureItem(i), before[size_t(4 - i)]) << "item " << i << " moved";
    EXPECT_EQ(s.View->GetFocusedIndex(), 3) << "the focus stays on b";
    EXPECT_TRUE(dynamic_cast<TFrameSlideItemAdd*>(s.View->GetItem(5)->GetContent()));

    // The rows run in turn on one strip, each starting from what the row before left: "ab" has to
    // drop one of the two a's, and "cab" starts from an empty strip. Their order matters.
    const struct {
        const char* Names;
        const char* Shown;
        const char* Why;
    } cases[] = {
        {"aab", "aab", "a name given twice shows twice"},
        {"ab", "ab", "given once again, one of them goes"},
        {"", "", "no names: only the add button"},
        {"cab", "cab", "new names after none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        s.Set(c.Names);
        EXPECT_EQ(s.Shown(), c.Shown);
        EXPECT_EQ(s.View->GetCount(), int32_t(std::strlen(c.Names)) + 1);
    }
    s.Set("ab");
    TFrameSlideItemEx* a = s.Helper->PictureItem(0);
    s.Set("aab");
    EXPECT_EQ(s.Helper->PictureItem(0), a) << "the first a is the one kept";
}

TEST(StylePageStrip, DeleteAndBackspaceReportTheSelectedPictures)
{
    TStrip s;
    s.Set("abcde");
    EXPECT_TRUE(s.Key(46)) << "Delete with nothing selected is still handled";
    // The log would gain an empty string if the callback ran with no items, so an empty log shows
    // that it was not called at all.
    EXPECT_TRUE(s.Deleted.empty());
    s.Select({0, 2, 4, 5});  // the add button is no picture
    EXPECT_TRUE(s.Key(46));
    EXPECT_TRUE(s.Key(8));
    s.Key(46, ssCtrl);
    EXPECT_EQ(s.Deleted, (std::vector<std::string>{"ace", "ace"}))
        << "Delete and Backspace, not Ctrl+Delete";
}

TEST(StylePageStrip, TheCrossDeletesItsPictureAndTheAddButtonAsks)
{
    TStrip s;
    s.Set("abc");
    TFrameSlideItemEx* b = s.Helper->PictureItem(1);
    ASSERT_TRUE(b->DeleteIcon);
    EXPECT_EQ(b->DeleteIcon->GetName(), u"FrameImage_DelIcon");
    const TPoint icon = b->DeleteIcon->ClientToScreen(b->DeleteIcon->Width() / 2,
                                                      b->DeleteIcon->Height() / 2);
    // The middle of the cross lies half its width plus 3 from the picture's right edge: a cross 16
    // wide has its middle 11 to the left of it.
    EXPECT_EQ(icon.X, b->ClientToScreen(b->Width(), 0).X - b->DeleteIcon->Width() / 2 - 3)
        << "3 units from the right";
    // Press and release are sent apart so that the pressed image can be checked between them; the
    // deletion is checked after the release.
    s.Tree.Mouse(icon, fkDown, fbLeft, ssLeft);
    EXPECT_EQ(b->DeleteIcon->GetImage(), b->IconImages[2].Get()) << "pressed";
    s.Tree.Mouse(icon, fkUp, fbLeft, 0);
    EXPECT_EQ(s.Deleted, (std::vector<std::string>{"b"}));
    // A press on the cross must not count as the start of a move.
    EXPECT_TRUE(s.Moved.empty());

    // Entry 3 is the add button, after a, b and c.
    const TPoint add = s.At(3);
    s.Tree.Mouse(add, fkMove, 0, 0);
    s.Tree.Mouse(add, fkDown, fbLeft, ssLeft);
    s.Tree.Mouse(add, fkUp, fbLeft, 0);
    EXPECT_EQ(s.Adds, 1);
}

TEST(StylePageStrip, DropsMoveInsideAndDeleteOutside)
{
    TStrip s;
    s.Set("abcde");
    // Dragging d with c selected too: onto the left half of a, then the right half of a.
    s.Select({2, 3});
    s.Drag(s.At(3), s.At(0, -10));
    // The selection is set again before each drag, so no drag depends on what the one before left
    // selected.
    s.Select({2, 3});
    s.Drag(s.At(3), s.At(0, 10));
    s.Select({2, 3});
    s.Drag(s.At(3), {200, 200});  // below the strip
    // The left half of a gives target 0, before it, and the right half gives 1, after it. The
    // items come in strip order, c before d, although d was the one grabbed.
    EXPECT_EQ(s.Moved, (std::vector<std::string>{"0:cd", "1:cd"}));
    EXPECT_EQ(s.Deleted, (std::vector<std::string>{"cd"})) << "dragged out of the strip";
    EXPECT_FALSE(s.View->Dragging);
}

TEST(StylePageStrip, TheDragImageStacksUpToFiveThumbnails)
{
    auto layer = [](uint32_t colour) {
        auto b = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(10, 8, A8R8G8B8));
        b->FillRect({0, 0, 10, 8}, colour);
        return CreateImageFromBitmap(b.Get(), true, u"");
    };
    TRef<TImage> red = layer(0xFFFF0000), green = layer(0xFF00FF00), blue = layer(0xFF0000FF);
    // Each layer is 10 x 8 and lies 5 further right and down than the one before, so three layers
    // need 10 + 2 * 5 = 20 by 8 + 2 * 5 = 18.
    TRef<TImage> stack = ComposeStripDragImage({red.Get(), green.Get(), blue.Get()});
    ASSERT_TRUE(stack);
    TBitmap* b = stack->GetBitmap();
    ASSERT_EQ(b->Width(), 20);
    ASSERT_EQ(b->Height(), 18);
    std::vector<TFColorA> px(1);
    auto at = [&](int32_t x, int32_t y) {
        b->GetPixels32(px, 0, x, y, 1);
        return px[0];
    };
    EXPECT_EQ(at(0, 0).r, 255) << "the first layer at 0, 0";
    EXPECT_EQ(at(5, 5).g, 255) << "the second 5 pixels on";
    // The third layer starts at 10, 10, so its last pixel is 19, 17, which no other layer reaches.
    EXPECT_EQ(at(19, 17).b, 255) << "the dragged one on top";
    // In whole numbers this is 159.
    EXPECT_EQ(at(19, 17).a, 255 * 160 / 256) << "62.5 % opacity";
    EXPECT_EQ(at(19, 0).a, 0) << "transparent outside the layers";
    EXPECT_FALSE(ComposeStripDragImage({}));
}

// The page's pictures follow the strip.
TEST(StylePageStrip, ThePageDeletesAndMovesThroughTheStrip)
{
    test::TTempFolder temp;
    std::vector<UnicodeString> files;
    for (char c : std::string("abcde")) {
        const auto path = temp.Path() / (std::string(1, c) + ".jpg");
        test::WriteBytes(path, "not a picture");  // an empty picture, still in its place
        files.push_back(test::U(path.string()));
    }
    test::TManualClock clock;
    test::TFixedTree tree;
    TFramePanel* host = CreateFramePanel(tree.Root->CreateChildFrame(), u"host");
    host->SetBoundsRect({0, 0, 400, 300});
    test::TStoreFolder store;
    test::WriteBytes(store.Store() / "styles.ini", "");
    auto page = New<TFrameStyleHelper>(host, UnicodeString(), store.IndexPath(), u"", u"");
    page->ShowPreviews = false;
    page->ShowPictureList(true);
    EXPECT_EQ(page->Container->Height(), 300 - 120) << "the strip takes three rows of 40";
    EXPECT_EQ(page->PictureList->GetPosition().Y, 180);
    ASSERT_TRUE(page->SetPictureFiles(files));
    // Reads the page's own pictures, while the next lambda reads the strip; between an edit and
    // the next updates the two may differ.
    auto order = [&] {
        std::string s;
        for (int32_t i = 0; i < page->GetPictureCount(); ++i)
            s += test::S8(ExtractFileName(page->GetPicture(i).FileName)).substr(0, 1);
        return s;
    };
    auto shown = [&] {
        std::string s;
        for (const UnicodeString& n : page->PictureListHelper->GetFiles())
            s += test::S8(ExtractFileName(n)).substr(0, 1);
        return s;
    };
    // Moves the hand-driven clock on and runs the tree's updates a few times, so that a refresh
    // left for later gets its turn.
    auto pump = [&] {
        for (int i = 0; i < 3; ++i) {
            clock.Advance(1);
            tree.Device->ProcessUpdates();
        }
    };
    ASSERT_EQ(shown(), "abcde");
    TFrameListViewEx* view = page->PictureList;
    auto select = [&](std::initializer_list<int32_t> entries) {
        for (int32_t i = 0; i < view->GetCount(); ++i)
            view->SetItemSelected(i, std::find(entries.begin(), entries.end(), i) != entries.end());
    };
    select({0, 2, 4});
    view->SetFocus();
    TKeyboardData del{46, 0, kdKeyDown, false};
    tree.Root->DispatchKey(del);
    EXPECT_EQ(order(), "bd") << "three of five deleted";
    pump();
    EXPECT_EQ(shown(), "bd") << "the strip follows after the key";

    ASSERT_TRUE(page->SetPictureFiles(files));
    // The strip must show the five files again before entries are selected by index.
    pump();
    select({2, 4});
    // Calls the view's move callback directly in place of a drag: c and e, entries 2 and 4, go to
    // the front in their order.
    view->OnMove(0, view->SelectedPictures());
    EXPECT_EQ(order(), "ceabd") << "two moved to the front";
    pump();
    EXPECT_EQ(shown(), "ceabd");

    page->BeginPictureUpdate();
    page->ClearPictures();
    EXPECT_EQ(shown(), "ceabd") << "no refresh inside an update";
    page->EndPictureUpdate();
    EXPECT_EQ(shown(), "");
}

}  // namespace
}  // namespace kov
