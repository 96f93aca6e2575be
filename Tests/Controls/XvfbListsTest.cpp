// Scroll boxes, list boxes, drop-down lists and the drag image under a real X server
// (RunOnXvfb.sh), input pushed as SDL events: the wheel scrolls a list box, a click focuses an
// item, a drop-down opened at an edit in the screen's bottom-right corner stays inside the work
// area, follows typing and closes with the old text on an outside click, and the drag image
// follows pointer moves across two forms (pixel checks). Runs only where the test command set
// KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps screenshots as PNG files.
#include "GuiTestUtil.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qyScreen.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameDragDropUtils.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameListTheme.h"
#include "qxImage.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <string>

namespace kov {
namespace {

// Drives forms through SDL's event queue: the helpers push mouse, wheel, key and text records that
// carry the target form's window id, and the tests pump until the controls show the effect.
// Pushing only queues a record, so a check that depends on it needs PumpUntil or Settle first.
// Forms come from Make and live until TearDown. ShowAndFocus has to run before input is sent,
// because it waits until the window is mapped and the form active. Pixel checks turn screen points
// into window points and flush pending paint before they read.
class XvfbLists : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        // The skip stands before the base set-up, so a run without Xvfb never gets as far as
        // starting the GUI application.
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
    }
    void TearDown() override
    {
        // Googletest calls TearDown even after a skip in SetUp; the base set-up did not run then,
        // so its counterpart must not run either.
        if (!test::OnXvfb())
            return;
        // The last form made goes first. The Pump that follows handles what is still queued while
        // the application exists, before the base class takes it down.
        for (auto it = Made.rbegin(); it != Made.rend(); ++it)
            Free(*it);
        Made.clear();
        Pump();
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    // Keeps the form in Made, which TearDown frees; a test that freed one itself would have it
    // freed twice. Bounds are left, top, right and bottom, so {20, 20, 500, 340} is 480 by 320.
    TDrawFormServices* Make(const TRect& bounds, const char16_t* caption)
    {
        auto* s = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
        s->SetBoundsRect(bounds);
        s->SetCaption(caption);
        Made.push_back(s);
        return s;
    }
    void Settle()
    {
        // With a null pointer SDL waits for an event but leaves it in the queue, so Pump still
        // gets it. Ten rounds of at most 10 ms idle for about 100 ms altogether.
        for (int i = 0; i < 10; ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
    }
    static uint32_t WindowId(TDrawFormServices* s)
    {
        return uint32_t(s->ServiceForm->Controller->ExistingHandle());
    }
    // False as well when SDL knows no window by that id, so it can be polled before the window
    // exists and after it has gone.
    static bool Mapped(TDrawFormServices* s)
    {
        SDL_Window* w = SDL_GetWindowFromID(WindowId(s));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }
    // The caption must equal the one given to Make, as xdotool finds the window by it, and it goes
    // into the shell command unquoted, so it can't hold spaces. A failed ASSERT here leaves only
    // this helper; the test itself goes on.
    void ShowAndFocus(TDrawFormServices* s, const char* caption)
    {
        s->Show();
        ASSERT_TRUE(PumpUntil([&] { return Mapped(s); }));
        const std::string cmd =
            std::string("xdotool search --sync --name ") + caption + " windowfocus --sync";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(PumpUntil([&] { return s->IsActive(); }));
    }
    static void Push(SDL_Event e) { SDL_PushEvent(&e); }
    // Coordinates are relative to the form's window, not the screen. The type picks which member
    // of the event union is filled; any type but a motion is taken as a left button record.
    static void Mouse(TDrawFormServices* s, uint32_t type, int32_t x, int32_t y)
    {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = WindowId(s);
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = WindowId(s);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        Push(e);
    }
    static void Click(TDrawFormServices* s, int32_t x, int32_t y)
    {
        // The move goes first, so the press arrives where the pointer was already reported to be.
        Mouse(s, SDL_MOUSEMOTION, x, y);
        Mouse(s, SDL_MOUSEBUTTONDOWN, x, y);
        Mouse(s, SDL_MOUSEBUTTONUP, x, y);
    }
    // The record names no pointer place, so a test sends a move over the target first. Negative
    // values scroll down. The whole-number field drops the fraction: 0.5 gives y = 0 and only
    // preciseY keeps it.
    static void Wheel(TDrawFormServices* s, float dy)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = WindowId(s);
        e.wheel.preciseY = dy;
        e.wheel.y = int(dy);
        Push(e);
    }
    // Modifiers travel only inside the record: pushing events does not change SDL's own keyboard
    // state, so SDL_GetModState would not report them.
    static void Key(TDrawFormServices* s, SDL_Keycode key, uint16_t mod = 0)
    {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = WindowId(s);
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = key;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
            e.key.keysym.mod = mod;
            Push(e);
        }
    }
    // Each letter as a keyboard gives it: key down, its text, key up.
    static void Type(TDrawFormServices* s, const char* ascii)
    {
        for (const char* c = ascii; *c; ++c) {
            // SDL key codes for letters are the lower-case ones, so 'M' is sent as key 'm' while
            // the text record below keeps the capital. No shift modifier is set.
            const SDL_Keycode sym = SDL_Keycode(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.windowID = WindowId(s);
            e.key.state = SDL_PRESSED;
            e.key.keysym.sym = sym;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
            Push(e);
            SDL_Event t{};
            t.type = SDL_TEXTINPUT;
            t.text.windowID = WindowId(s);
            // The record was zeroed, so the next byte already ends the string. One byte per record
            // limits this helper to ASCII.
            t.text.text[0] = *c;
            Push(t);
            e.type = SDL_KEYUP;
            e.key.state = SDL_RELEASED;
            Push(e);
        }
    }
    static void Shot(const char* name)
    {
        // Without the variable no picture is taken. The result of the command is ignored, so a
        // missing import tool can't fail a test.
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
    }
    // Forms in the order they were made, freed in TearDown.
    std::vector<TDrawFormServices*> Made;
};

TEST_F(XvfbLists, WheelScrollsAListBoxAndAClickFocusesAnItem)
{
    TDrawFormServices* f = Make({20, 20, 500, 340}, u"KovListsForm");
    TFrameControl* root = f->RootControl;
    TFrameScrollBox* scroll = CreateFrameScrollBox(root, u"scroll");
    scroll->SetBoundsRect({10, 10, 210, 210});
    scroll->Content->SetSize(400, 500);
    for (int32_t i = 0; i < 20; ++i) {  // a checkerboard that shows where the content is
        TFramePanel* p = CreateFramePanel(scroll->CreateChildFrame(), u"");
        // Four columns and five rows of 100-pixel cells fill the 400 by 500 content exactly.
        // Adding the row number i / 4 to i shifts the colours by one per row: cell 0 is even and
        // yellow, cell 4 below it gives 4 + 1 = 5 and is blue.
        p->SetBoundsRect({(i % 4) * 100, (i / 4) * 100, (i % 4) * 100 + 100, (i / 4) * 100 + 100});
        p->SetColor((i + i / 4) % 2 ? 0xFF3060A0u : 0xFFE0C040u);
    }
    // Fifty items are more than the 280-pixel frame can show, which the checks for a vertical bar
    // and for scrolling rely on. Letters repeat after 26, so item 26 becomes "Slide A2" and the
    // texts stay distinct.
    TListBoxFrame* frame = CreateListBoxFrame(root, u"frame");
    frame->SetBoundsRect({230, 10, 450, 290});
    TFrameListBox* box = CreateFrameListBox(frame, u"box");
    for (int32_t i = 0; i < 50; ++i)
        box->List->AddTextItem(u"Slide " + UnicodeString(1, char16_t(u'A' + i % 26)) +
                               (i >= 26 ? u"2" : u""));
    ShowAndFocus(f, "KovListsForm");
    ASSERT_NE(box->VertBar, nullptr);
    ASSERT_NE(scroll->VertBar, nullptr);
    ASSERT_NE(scroll->HorzBar, nullptr);

    const TPoint over = box->ClientToScreen(40, 40);
    const TPoint o = f->ServiceForm->ClientToScreen({0, 0});
    // Screen point minus the client origin gives the window coordinates that the pushed records
    // need.
    Mouse(f, SDL_MOUSEMOTION, over.X - o.X, over.Y - o.Y);
    Wheel(f, -3);
    ASSERT_TRUE(PumpUntil([&] { return box->Content->GetPosition().Y < 0; }));
    // The row height is asked from the theme, so the expected offsets hold for whatever height it
    // uses.
    const int32_t item = box->List->Theme()->GetItemHeight(box->Frame());
    EXPECT_EQ(box->Content->GetPosition().Y, -3 * item) << "three items per three notches";
    EXPECT_GT(box->VertBar->Position(), 0.0f);

    // The item now under the pointer: the fourth row.
    Click(f, over.X - o.X, over.Y - o.Y);
    ASSERT_TRUE(PumpUntil([&] { return box->List->GetSelectedIndex() >= 0; }));
    const int32_t clicked = box->List->GetSelectedIndex();
    // Pointer height in the list plus the scrolled distance, divided by the row height. With rows
    // of 16 pixels this would be (40 + 48) / 16 = 5.
    EXPECT_EQ(clicked, (40 - 0 + 3 * item) / item);
    Key(f, SDLK_PAGEDOWN);
    ASSERT_TRUE(PumpUntil([&] { return box->List->GetSelectedIndex() != clicked; }));
    // Only a lower bound, since the size of a page depends on the row height; it still tells a
    // page step from a single-row step.
    EXPECT_GT(box->List->GetSelectedIndex(), clicked + 3);

    // The scroll box's bar dragged to its end shows the content's bottom right.
    scroll->VertBar->SetPosition(1);
    scroll->HorzBar->SetPosition(1);
    // At position 1 the content has moved up by what doesn't fit: a viewport 190 pixels high would
    // give -(500 - 190) = -310. The same goes for the width.
    EXPECT_EQ(scroll->Content->GetPosition().Y, -(500 - scroll->Viewport->Height()));
    EXPECT_EQ(scroll->Content->GetPosition().X, -(400 - scroll->Viewport->Width()));
    f->FlushUpdates();
    Settle();
    Shot("lists.png");
    // The viewport's bottom-right pixel is the content's last cell (i = 19: odd, blue).
    const TPoint vp = scroll->Viewport->ClientToScreen(scroll->Viewport->Width() - 2,
                                                       scroll->Viewport->Height() - 2);
    // Colours read from the window carry no alpha, so 0xFF3060A0 is compared as 0x3060A0.
    EXPECT_EQ(test::WindowPixel(f->ServiceForm, vp.X - o.X, vp.Y - o.Y), 0x3060A0u);
}

TEST_F(XvfbLists, DropDownAtABottomRightEditStaysInTheWorkAreaAndCancelsOnAnOutsideClick)
{
    // On a 640 by 480 screen the edit, whose bottom is 134 pixels into the form, ends near 330 +
    // 134 = 464. That leaves about 16 pixels below it, too few for the list, so the popup has to
    // open upwards.
    TDrawFormServices* f = Make({400, 330, 636, 476}, u"KovComboForm");
    TFrameEdit* frameEdit = CreateFrameEdit(f->RootControl->CreateChildFrame());
    frameEdit->SetBoundsRect({96, 110, 226, 134});
    TFrameEditText* edit = frameEdit->Editor;
    edit->SetText(u"Blue");
    TComboHelper* h = AttachEditCombo(nullptr, frameEdit, true);
    h->LiveUpdate = true;  // type-ahead shows the found item in the edit
    // The "-" entry takes an index too: Blue is 3, "-" is 4 and Magenta comes out at 17. The
    // checks below use these numbers, so inserting an item means changing them.
    for (const char16_t* t : {u"Amber", u"Aqua", u"Black", u"Blue", u"-", u"Cherry", u"Coral",
                              u"Cyan", u"Gold", u"Green", u"Grey", u"Indigo", u"Ivory", u"Khaki",
                              u"Lemon", u"Lilac", u"Lime", u"Magenta", u"Maroon", u"Navy"})
        h->Items.push_back(t);
    ShowAndFocus(f, "KovComboForm");
    edit->SetFocus();
    Key(f, SDLK_DOWN, KMOD_LALT);  // the popup shortcut
    ASSERT_TRUE(PumpUntil([&] { return h->IsOpen(); }));
    auto* popup = static_cast<TDrawFormServices*>(h->Popup->FormServices);
    // The helper can report itself open before the window is on screen; the position check through
    // SDL below needs the real window.
    ASSERT_TRUE(PumpUntil([&] { return Mapped(popup); }));
    EXPECT_EQ(h->GetList()->GetSelectedIndex(), 3) << "the edit's text";
    const TRect r = TFormServices::GetBoundsRect(popup);
    TRect work;
    ASSERT_TRUE(GetScreen()->GetWorkAreaRect(work));
    EXPECT_GE(r.Left, work.Left);
    EXPECT_GE(r.Top, work.Top);
    EXPECT_LE(r.Right, work.Right) << "right-aligned near the right edge";
    EXPECT_LE(r.Bottom, work.Bottom) << "above the edit near the bottom";
    const TPoint editTop = frameEdit->ClientToScreen(0, 0);
    EXPECT_EQ(r.Bottom, editTop.Y) << "opened above the edit";
    int32_t wx = 0, wy = 0;
    // Compares the place SDL reports for the real window with the bounds the form services keep.
    SDL_GetWindowPosition(SDL_GetWindowFromID(WindowId(popup)), &wx, &wy);
    EXPECT_EQ(wx, r.Left);
    EXPECT_EQ(wy, r.Top);

    // The owner's keys go to the open list: typing searches it.
    Type(f, "Ma");
    // Magenta (17) and Maroon (18) both begin with "Ma"; the first match is expected. The records
    // carry the owner's window id, not the popup's.
    ASSERT_TRUE(PumpUntil([&] { return h->GetList()->GetSelectedIndex() == 17; }))
        << "typing moves the list's focus";
    EXPECT_EQ(edit->GetText(), u"Magenta");
    popup->FlushUpdates();
    Settle();
    Shot("dropdown.png");

    Click(f, 10, 10);  // outside the list, on its owner
    // By now LiveUpdate has replaced the edit's text with "Magenta", so getting "Blue" back shows
    // that the text from before the opening was kept and restored. The window may disappear later
    // than the helper closes, hence the separate wait.
    ASSERT_TRUE(PumpUntil([&] { return !h->IsOpen(); }));
    EXPECT_EQ(edit->GetText(), u"Blue") << "the old text";
    EXPECT_TRUE(PumpUntil([&] { return !Mapped(popup); }));
}

// Follows the pointer over the forms it is told of.
class TDragFollower : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t code, void* param) override
    {
        auto* m = static_cast<TMouseEx*>(param);
        // What param points to depends on the code, so m is read only after the code has been
        // compared. MoveTo comes before Show so that the image first appears at the pointer.
        if (code == fcMouseEvent && m && m->Kind == fkMove && Drag) {
            Drag->MoveTo(m->ScreenPos.X, m->ScreenPos.Y);
            Drag->Show();
        }
    }
    // Not owned. While it is null, moves are ignored; the test sets it back to null before freeing
    // the drag form.
    TDragForm* Drag = nullptr;
};

TEST_F(XvfbLists, TheDragImageFollowsThePointerAcrossTwoForms)
{
    TDrawFormServices* a = Make({20, 40, 300, 300}, u"KovDragA");
    TDrawFormServices* b = Make({320, 40, 600, 300}, u"KovDragB");
    auto follower = New<TDragFollower>();
    for (TDrawFormServices* s : {a, b}) {
        TFramePanel* p = CreateFramePanel(s->RootControl->CreateChildFrame(), u"");
        p->SetBoundsRect({0, 0, 280, 260});
        p->SetColor(0xFFF0F0F0u);
        // Listens on the root and on the panel covering it, so a move is seen whichever of the two
        // receives it.
        s->RootControl->GetEvents()->Add(fcMouseEvent, follower.Get());
        p->GetEvents()->Add(fcMouseEvent, follower.Get());
    }
    ShowAndFocus(b, "KovDragB");
    ShowAndFocus(a, "KovDragA");
    auto bmp = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(24, 24, A8R8G8B8));
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 24; ++x)
            reinterpret_cast<uint32_t*>(bmp->Row(y))[x] = 0xFFD02020u;
    TDragForm* drag = new TDragForm(CreateImageFromBitmap(bmp.Get(), true, u"").Detach());
    follower->Drag = drag;

    // Takes a screen point and flushes the form's paint first. The limits leave room for blending:
    // D02020 passes, while the panel's F0F0F0 has enough red but fails on green and blue.
    auto redAt = [](TDrawFormServices* s, TPoint screen) {
        s->FlushUpdates();
        const TPoint o = s->ServiceForm->ClientToScreen({0, 0});
        const uint32_t c = test::WindowPixel(s->ServiceForm, screen.X - o.X, screen.Y - o.Y);
        return (c >> 16) > 0xB0 && ((c >> 8) & 0xFF) < 0x50 && (c & 0xFF) < 0x50;
    };
    const TPoint oa = a->ServiceForm->ClientToScreen({0, 0});
    const TPoint ob = b->ServiceForm->ClientToScreen({0, 0});
    Mouse(a, SDL_MOUSEMOTION, 100, 100);
    ASSERT_TRUE(PumpUntil([&] { return drag->IsVisible() && OverlayPainter() == a->ServiceForm; }));
    const TPoint p1{oa.X + 100, oa.Y + 100};
    EXPECT_TRUE(PumpUntil([&] { return redAt(a, p1); })) << "painted under the pointer";
    // The 24-pixel image is centred on the pointer and reaches about 12 pixels each way: 11 left
    // and up is still red, 14 to the left is already panel.
    EXPECT_TRUE(redAt(a, {p1.X - 11, p1.Y - 11}));
    EXPECT_FALSE(redAt(a, {p1.X - 14, p1.Y}));
    Mouse(a, SDL_MOUSEMOTION, 150, 120);
    const TPoint p2{oa.X + 150, oa.Y + 120};
    // The new point lies 50 pixels to the right, beyond the image's half width of 12, so the old
    // place must have been repainted.
    EXPECT_TRUE(PumpUntil([&] { return redAt(a, p2) && !redAt(a, p1); })) << "moved along";
    Shot("drag-a.png");

    Mouse(b, SDL_MOUSEMOTION, 60, 80);
    ASSERT_TRUE(PumpUntil([&] { return OverlayPainter() == b->ServiceForm; }));
    const TPoint p3{ob.X + 60, ob.Y + 80};
    EXPECT_TRUE(PumpUntil([&] { return redAt(b, p3); })) << "the other form paints it";
    // Form A gets no further event of its own here; it has to drop the image because the painting
    // passed to B.
    EXPECT_TRUE(PumpUntil([&] { return !redAt(a, p2); })) << "and the first one no more";
    Shot("drag-b.png");
    // Cleared before the drag form is freed, so a late mouse event can't reach a freed object
    // through the follower.
    follower->Drag = nullptr;
    FreeDragForm(drag);
    FinishDragDropUtilsModule();  // the pooled window goes with this test's application
}

}  // namespace
}  // namespace kov
