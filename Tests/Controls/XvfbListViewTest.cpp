// List views under a real X server (RunOnXvfb.sh), input pushed as SDL events: an item dragged
// from one view to another through the drag-and-drop manager arrives as a file list, with the
// drag image painted where the manager puts it, and a 500-item grid at zoom 2 scrolled to item
// 400 shows it at its computed place (pixel checks). Runs only where the test command set
// KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps screenshots as PNG files.
#include "GuiTestUtil.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDragDrop.h"
#include "qxDragDropFrameList.h"
#include "qxFrameCaption.h"
#include "qxFrameHeader.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameTree2.h"
#include "qxDrawFormServices.h"
#include "qxFrameDragDropUtils.h"
#include "qxImage.h"
#include "qxListView3.h"
#include "qxStream.h"
#include "qxStrings.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kov {
namespace {

// Strong in red and weak in green and blue, so it stands apart from the blue and green items of
// the two views.
constexpr uint32_t kDragRed = 0xFFD02020u;
// An even side, so half of it is exactly 12 pixels on either side of the pointer.
constexpr int32_t kDragImage = 24;

// A view whose items stand for files: a drag carries their paths and a red square.
class TFileListView : public TFrameListView {
public:
    using TFrameListView::TFrameListView;
    // Writes one path for each selected item, lettered by index: item 1 becomes /slides/b.jpg. The
    // letters limit this to views of up to 26 items.
    void FillDragData(TDragDropData* data) override
    {
        auto pathsRef = New<TStringList>();
        TStringList& paths = *pathsRef;
        for (int32_t i = 0; i < GetCount(); ++i)
            if (IsItemSelected(i))
                paths.Add(u"/slides/" + UnicodeString(1, char16_t(u'a' + i)) + u".jpg");
        // The format is identified by the name together with the number 4. TFileDropHelper looks
        // up the same pair, so both ends must change together.
        WriteFileList(*data->AddFormat(kDragDropFileList, 4), paths);
        auto bmp = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(kDragImage, kDragImage, A8R8G8B8));
        // Goes through Row(y) for each line, so nothing here depends on how the bitmap pads its
        // rows.
        for (int32_t y = 0; y < kDragImage; ++y)
            for (int32_t x = 0; x < kDragImage; ++x)
                reinterpret_cast<uint32_t*>(bmp->Row(y))[x] = kDragRed;
        // Centred on the press point, so the image stays centred on the pointer.
        const TPoint p = PressMouse.ScreenPos;
        // The position is the image's top-left in screen coordinates: a press at (150, 155) puts
        // it at (138, 143). Detach gives up the local reference, so this method no longer releases
        // the image.
        data->SetImage(CreateImageFromBitmap(bmp.Get(), true, u"").Detach(),
                       {p.X - kDragImage / 2, p.Y - kDragImage / 2});
    }
    // Records how the drag ended for the test to inspect and passes the cancelled flag back
    // unchanged.
    bool DragEndHook(TFrameControl* target, TDragDropData*, const TMouseEx&, bool c) override
    {
        EndTarget = target;
        EndCancelled = c;
        return c;
    }
    TFrameControl* EndTarget = nullptr;
    // Starts as true so that the test's check for false also proves that the hook ran.
    bool EndCancelled = true;
};

// The receiving end of the drag: it takes data that holds a file list, logs the state of each move
// over the view, and reads the paths back when the drop is completed.
class TFileDropHelper : public TDragDropHelper {
public:
    using TDragDropHelper::TDragDropHelper;
    bool AcceptsData(TDragDropData* data, const TMouseEx&) override
    {
        return data->IndexOfFormat(kDragDropFileList, 4) >= 0;
    }
    int32_t DragOver(TDragDropData*, const TMouseEx&, uint8_t state) override
    {
        // Keeps each state in order, so the test can check the sequence of calls and not just the
        // last one.
        States.push_back(state);
        return 1;
    }
    void DragEnd(TDragDropData* data, const TMouseEx&, bool cancelled) override
    {
        if (cancelled)
            return;
        // The index needs no check here, because AcceptsData refuses data without this format.
        TMemoryStream* s = data->GetPayload(data->IndexOfFormat(kDragDropFileList, 4));
        // Rewinds the payload, as the source has written the list through the same stream and
        // reading must begin at its start.
        s->SetPosition(0);
        Read = ReadFileList(*s, *Paths);
    }
    std::vector<uint8_t> States;
    TRef<TStringList> Paths = New<TStringList>();
    // Stays at -2 if no drop was read, which cannot be mistaken for the count of 1 the test
    // expects.
    int32_t Read = -2;
};

class XvfbListView : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there is no form and no application state
        // to take down.
        if (!test::OnXvfb())
            return;
        // The order matters: the form goes first, Pump then handles what its removal left in the
        // queue, and the drag windows are released before the base class ends the application.
        if (Form)
            Free(Form);
        Pump();
        FinishDragDropUtilsModule();  // pooled drag windows go with this test's application
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    // Creates the form without showing it, so a test can fill it first. The caption is widened
    // character by character and must be plain ASCII; ShowAndFocus finds the window by it, so each
    // test uses its own.
    void Open(const TRect& bounds, const char* caption)
    {
        Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
        Form->SetBoundsRect(bounds);
        Form->SetCaption(UnicodeString(caption, caption + std::strlen(caption)));
    }
    uint32_t WindowId() { return uint32_t(Form->ServiceForm->Controller->ExistingHandle()); }
    // Waits in three stages: SDL reports the window shown, xdotool gives it the X focus, and the
    // form sees itself active once the focus event has been pumped. A failed ASSERT leaves this
    // helper, not the calling test.
    void ShowAndFocus(const char* caption)
    {
        Form->Show();
        ASSERT_TRUE(PumpUntil([&] {
            SDL_Window* w = SDL_GetWindowFromID(WindowId());
            return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
        }));
        const std::string cmd =
            std::string("xdotool search --sync --name ") + caption + " windowfocus --sync";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    }
    // Screen point to the window's client point.
    TPoint Local(TPoint screen)
    {
        const TPoint o = Form->ServiceForm->ClientToScreen({0, 0});
        return {screen.X - o.X, screen.Y - o.Y};
    }
    // Takes a screen point, so tests can use positions straight from ClientToScreen or
    // GetItemRect. Each event is pumped before the method returns, so a row of calls acts as
    // separate moves.
    void Mouse(uint32_t type, TPoint screen)
    {
        const TPoint p = Local(screen);
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = WindowId();
            e.motion.x = p.X;
            e.motion.y = p.Y;
        } else {
            e.button.windowID = WindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = p.X;
            e.button.y = p.Y;
        }
        SDL_PushEvent(&e);
        // With a null event SDL waits but leaves the event in the queue, so Pump still receives
        // it.
        SDL_WaitEventTimeout(nullptr, 10);
        Pump();
    }
    uint32_t PixelAt(TPoint screen)
    {
        // Brings pending repaints to the window first; otherwise the pixel could be from before
        // the last change.
        Form->FlushUpdates();
        const TPoint p = Local(screen);
        return test::WindowPixel(Form->ServiceForm, p.X, p.Y);
    }
    static void Shot(const char* name)
    {
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
    }
    // Fills a view of type V with n items, each holding a 60 x 40 panel of one colour, so a test
    // can recognise an item by a single pixel. The insertions are bracketed as one update, which
    // matters for the view with 500 items.
    template <class V>
    V* MakeView(const TRect& r, int32_t n, uint32_t colour)
    {
        auto* v = HandToParent(new V(Form->RootControl->CreateChildFrame()), u"");
        v->SetBoundsRect(r);
        v->BeginUpdate();
        for (int32_t i = 0; i < n; ++i) {
            TFramePanel* p = CreateFramePanel(v->InsertItem(i), u"");
            p->SetSize(60, 40);
            p->SetColor(colour);
            v->GetItem(i)->SetContent(p);
        }
        v->EndUpdate(0);
        return v;
    }
    TDrawFormServices* Form = nullptr;
};

// The limits leave room for a slightly blended image: 0xD02020 passes, while the items' 0x3060A0
// and 0x40A040 fail on red. The colour must come without alpha, as a set top byte would satisfy
// the red test by itself.
bool IsDragRed(uint32_t c)
{
    return (c >> 16) > 0xB0 && ((c >> 8) & 0xFF) < 0x50 && (c & 0xFF) < 0x50;
}

TEST_F(XvfbListView, AnItemDraggedToAnotherViewArrivesAsAFileList)
{
    Open({20, 20, 620, 340}, "KovListViewDrag");
    auto* from = MakeView<TFileListView>({10, 10, 290, 300}, 4, 0xFF3060A0u);
    auto* to = MakeView<TFrameListView>({310, 10, 590, 300}, 2, 0xFF40A040u);
    auto* drop = new TFileDropHelper(GetDragDropManager(), to);
    Free(drop);  // the view keeps it
    ShowAndFocus("KovListViewDrag");

    TRect r;
    from->GetItemRect(r, 1);
    // The middle of item 1 in screen coordinates, clear of its edges.
    const TPoint press{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    Mouse(SDL_MOUSEMOTION, press);
    Mouse(SDL_MOUSEBUTTONDOWN, press);
    ASSERT_TRUE(PumpUntil([&] { return from->IsItemSelected(1); }));
    // The press just selects the item; it takes this movement with the button held to start the
    // drag.
    Mouse(SDL_MOUSEMOTION, {press.X + 10, press.Y});
    ASSERT_TRUE(PumpUntil([&] { return GetDragDropManager()->IsDragging(); }));
    EXPECT_EQ(from->Action, lvaDragging);

    const TPoint over{to->ClientToScreen(0, 0).X + 150, press.Y + 20};
    // Two moves inside the target are needed: the first enters the view and is logged as state 0,
    // the second is logged as state 1.
    Mouse(SDL_MOUSEMOTION, {over.X - 10, over.Y});
    Mouse(SDL_MOUSEMOTION, over);
    ASSERT_TRUE(PumpUntil([&] { return GetDragDropManager()->Target == drop; }));
    // The image's top-left: pointer + origin - press point = pointer - 12 on each axis.
    EXPECT_TRUE(PumpUntil([&] { return IsDragRed(PixelAt(over)); })) << "under the pointer";
    // The image spans -12 to +11 pixels around the pointer, so offsets of 11 are still inside it,
    // near two opposite corners, and the offsets of 14 below are outside.
    EXPECT_TRUE(IsDragRed(PixelAt({over.X - 11, over.Y - 11})));
    EXPECT_TRUE(IsDragRed(PixelAt({over.X + 11, over.Y + 11})));
    EXPECT_FALSE(IsDragRed(PixelAt({over.X - 14, over.Y}))) << "ends 12 pixels left of it";
    EXPECT_FALSE(IsDragRed(PixelAt({over.X, over.Y + 14})));
    Shot("listview-drag.png");

    Mouse(SDL_MOUSEBUTTONUP, over);
    ASSERT_TRUE(PumpUntil([&] { return !GetDragDropManager()->IsDragging(); }));
    EXPECT_EQ(drop->States, (std::vector<uint8_t>{0, 1})) << "entered, then moved over";
    EXPECT_EQ(drop->Read, 1);
    ASSERT_EQ(drop->Paths->GetCount(), 1);
    EXPECT_EQ(drop->Paths->GetString(0), u"/slides/b.jpg");
    // The source's view of the same drop: its hook saw the other view as the target and the drag
    // as not cancelled.
    EXPECT_EQ(from->EndTarget, to);
    EXPECT_FALSE(from->EndCancelled);
    EXPECT_EQ(from->Action, lvaNone);
    EXPECT_TRUE(PumpUntil([&] { return !IsDragRed(PixelAt(over)); })) << "the image is gone";
}

TEST_F(XvfbListView, AZoomedGridScrolledToAnItemShowsItWhereTheLayoutSays)
{
    Open({20, 20, 620, 440}, "KovListViewGrid");
    auto* v = MakeView<TFrameListView>({10, 10, 590, 410}, 500, 0xFFC0C0C0u);
    v->SetGridMode(true);
    v->SetZoom(2);
    static_cast<TFramePanel*>(v->GetItem(400)->GetContent())->SetColor(0xFF2040C0u);
    ShowAndFocus("KovListViewGrid");
    // Makes the jump to item 400 immediate, so the positions below are not measured halfway
    // through a scroll.
    v->RevealAnimated = false;
    v->SetFocusedIndex(400);

    // Item 240 x 160 (zoom 2), rows 164 apart; the layout's columns and spare width.
    const int32_t W = v->Viewport->Width(), c = W / 241;
    // With a single column the item would have no neighbour in its row for the last check.
    ASSERT_GE(c, 2);
    const double spare = double(W - 240 * c) / c;
    const int32_t j = 400 % c, row = 400 / c;
    const int32_t x = int32_t(j * 240 + j * spare + int32_t(spare / 2));
    const TPoint vp = v->Viewport->ClientToScreen(0, 0);
    // The view scrolls just far enough to show the whole item. For a viewport 400 high, row 200
    // ends at 32800 + 160 = 32960, so the scroll is 32560 and the item's top lies at 240.
    const int32_t scroll = row * 164 + 160 - v->Viewport->Height();  // its bottom at the view's
    TRect r;
    v->GetItemRect(r, 400);
    EXPECT_EQ(r.Left, vp.X + x);
    EXPECT_EQ(r.Top, vp.Y + row * 164 - scroll);
    EXPECT_EQ(r.Bottom, vp.Y + v->Viewport->Height());
    EXPECT_TRUE(v->GetItem(400)->GetVisible());
    EXPECT_FALSE(v->GetItem(0)->GetVisible()) << "far above: not visited";

    const TPoint centre{vp.X + x + 120, vp.Y + row * 164 - scroll + 80};
    EXPECT_TRUE(PumpUntil([&] { return PixelAt(centre) == 0x2040C0u; })) << "its content";
    // The panel keeps its width of 60 at zoom 2, so it reaches 30 pixels from the centre: 25 is
    // inside and 35 is outside.
    EXPECT_EQ(PixelAt({centre.X - 25, centre.Y}), 0x2040C0u);
    EXPECT_NE(PixelAt({centre.X - 35, centre.Y}), 0x2040C0u) << "60 wide, centred";
    // Takes the next item unless 400 is the last in its row; then the one before it shares the
    // row.
    const int32_t other = j + 1 < c ? 401 : 399;
    v->GetItemRect(r, other);
    EXPECT_EQ(PixelAt({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}), 0xC0C0C0u)
        << "its neighbour in the row";
    Shot("listview-grid.png");
}

TEST_F(XvfbListView, AListBoxReorderedByDraggingShowsTheNewOrder)
{
    Open({20, 20, 320, 460}, "KovReorder");
    TFrameListBox* box = CreateFrameListBox(Form->RootControl, u"box");
    box->SetBoundsRect({10, 10, 290, 430});
    box->List->MultiSelect = true;
    for (int32_t i = 0; i < 20; ++i)
        box->List->AddTextItem(u"Row " + UnicodeString(1, char16_t(u'A' + i)));
    TDragDropFrameListHelper* h = DragDropFrameListHelperOf(box->List, box);
    ShowAndFocus("KovReorder");
    // Forces the layout now, since the row height read next is the basis of the drag distances.
    box->List->LayoutItems();
    const int32_t rowH = box->List->GetItem(0)->Height();
    TRect r = {};
    const TPoint a = box->List->GetItem(1)->ClientToScreen(30, rowH / 2);
    Mouse(SDL_MOUSEMOTION, a);
    Mouse(SDL_MOUSEBUTTONDOWN, a);
    // The helper's State is 1 after the press, 2 while the row is being dragged and 0 once it is
    // finished; the waits below follow that order.
    ASSERT_TRUE(PumpUntil([&] { return h->State == 1; }));
    // Down past rows C, D and E, 10 pixels a step.
    for (int32_t dy = 10; dy <= 3 * rowH + 2; dy += 10)
        Mouse(SDL_MOUSEMOTION, {a.X, a.Y + dy});
    // Lands on the exact end point, which the steps of 10 can miss: with rows 20 high the loop
    // stops at 60 and the target is 62.
    Mouse(SDL_MOUSEMOTION, {a.X, a.Y + 3 * rowH + 2});
    // The drag starts in the middle of row 1 and ends 2 pixels past the middle of row 4, so the
    // gap after E is chosen, index 5 in the old order. Taking B out of row 1 moves everything up,
    // so B ends at index 4.
    ASSERT_TRUE(PumpUntil([&] { return h->State == 2 && h->DropIndex == 5; }));
    Mouse(SDL_MOUSEBUTTONUP, {a.X, a.Y + 3 * rowH + 2});
    ASSERT_TRUE(PumpUntil([&] { return h->State == 0; }));
    std::u16string order;
    // The letter follows the four characters of "Row ", so the first six rows spell out the order.
    for (int32_t i = 0; i < 6; ++i)
        order += box->List->GetItem(i)->GetCaption()->GetText().substr(4, 1);
    EXPECT_EQ(order, u"ACDEBF");
    (void)r;
    // On screen: row 4 (B) is drawn selected where the layout put it.
    TFrameListItem* moved = box->List->GetItem(4);
    EXPECT_EQ(moved->GetPosition().Y, 4 * rowH);
    // Both points are near the right edge, away from the short texts, so the comparison is between
    // row backgrounds.
    const TPoint mid = moved->ClientToScreen(moved->Width() - 10, rowH / 2);
    const TPoint above = box->List->GetItem(3)->ClientToScreen(moved->Width() - 10, rowH / 2);
    EXPECT_TRUE(PumpUntil([&] { return PixelAt(mid) != PixelAt(above); }))
        << "the dropped row is the selected one";
    Shot("reorder.png");
}

TEST_F(XvfbListView, AClickOnATreeArrowExpandsIt)
{
    Open({20, 20, 320, 320}, "KovTree");
    TFrameListBox* box = CreateFrameListBox(Form->RootControl, u"box");
    box->SetBoundsRect({10, 10, 290, 290});
    auto root = TRef<TTreeItem>::Adopt(new TTreeItem(nullptr, u"Slides"));
    // Index 0 is the root and 1 to 3 are its children in order, so nodes[3] is the last child.
    std::vector<TTreeItem*> nodes{root.Get()};
    for (const char16_t* k : {u"Intro", u"Holiday", u"Outro"})
        nodes.push_back(AddTreeNode(root.Get(), k));
    // Ties each tree node to a row of its own in the flat list; expanding the root then shows or
    // hides its children's rows.
    for (TTreeItem* n : nodes)
        n->SetControl(box->List->AddTextItem(n->Key));
    ShowAndFocus("KovTree");
    ASSERT_EQ(root->State, tsCollapsed);
    // The children's rows must be hidden before the click, or their being visible afterwards would
    // prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return !nodes[1]->Item->GetVisible(); }));
    TFrameCaption* cap = root->GetCaptionControl();
    TFrameTreeIcon* icon = nullptr;
    // The icon is the caption's child that carries the root's own name. The cast is unchecked and
    // relies on that name belonging to a TFrameTreeIcon.
    for (int32_t i = 0; i < cap->ChildCount(); ++i)
        if (cap->GetChild(i)->GetName() == root->Name)
            icon = static_cast<TFrameTreeIcon*>(cap->GetChild(i));
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(icon->Arrow, nullptr);
    const TPoint at = icon->Arrow->ClientToScreen(icon->Arrow->Width() / 2,
                                                  icon->Arrow->Height() / 2);
    Mouse(SDL_MOUSEMOTION, at);
    Mouse(SDL_MOUSEBUTTONDOWN, at);
    Mouse(SDL_MOUSEBUTTONUP, at);
    ASSERT_TRUE(PumpUntil([&] { return root->State == tsExpanded; }));
    EXPECT_TRUE(nodes[3]->Item->GetVisible());
    // Being visible is not enough: a position below 0 shows that the row was also laid out under
    // the root.
    EXPECT_TRUE(PumpUntil([&] { return nodes[3]->Item->GetPosition().Y > 0; }));
    Shot("tree.png");
}

TEST_F(XvfbListView, DraggingAHeaderGripMovesTheSeparator)
{
    Open({20, 20, 420, 120}, "KovHeader");
    TFrameHeader* h = CreateFrameHeader(Form->RootControl->Frame());
    h->SetBoundsRect({10, 10, 390, 30});
    for (int32_t w : {100, 80, 60})
        h->AddColumn(w);
    ShowAndFocus("KovHeader");
    // Three pixels left of the first column's right edge at 100, close enough to take hold of its
    // grip and not the column itself.
    const TPoint grip = h->ClientToScreen(97, 10);
    Mouse(SDL_MOUSEMOTION, grip);
    Mouse(SDL_MOUSEBUTTONDOWN, grip);
    for (int32_t dx = 10; dx <= 40; dx += 10)
        Mouse(SDL_MOUSEMOTION, {grip.X + dx, grip.Y});
    Mouse(SDL_MOUSEBUTTONUP, {grip.X + 40, grip.Y});
    // The move of 40 widens the column from 100 to 140. A negative PressedColumn shows that the
    // release has been handled as well.
    ASSERT_TRUE(PumpUntil([&] { return h->GetColumnWidth(0) == 140 && h->PressedColumn < 0; }));
    Mouse(SDL_MOUSEMOTION, h->ClientToScreen(300, 60));  // away: no hot column
    THeaderTheme* t = h->Theme.Get();
    // The alpha byte is dropped because the pixels read from the window do not carry it.
    const uint32_t light = t->HiLight & 0xFFFFFF, face = t->Face & 0xFFFFFF;
    // The separator's light half is the column's last pixel: now at x 139, no longer at 99.
    auto near = [](uint32_t a, uint32_t b) {  // the drawer may round a channel by one or two
        for (int32_t s = 0; s < 24; s += 8)
            if (std::abs(int32_t((a >> s) & 0xFF) - int32_t((b >> s) & 0xFF)) > 2)
                return false;
        return true;
    };
    EXPECT_TRUE(PumpUntil([&] { return near(PixelAt(h->ClientToScreen(139, 10)), light); }));
    // The old place of the separator must be plain header face again, which shows that it moved
    // and was not drawn twice.
    EXPECT_TRUE(near(PixelAt(h->ClientToScreen(99, 10)), face));
    // The second column keeps its width of 80, so its separator is now at 140 + 80 - 1 = 219.
    EXPECT_TRUE(near(PixelAt(h->ClientToScreen(219, 10)), light)) << "the next one moved along";
    Shot("header.png");
}

}  // namespace
}  // namespace kov
