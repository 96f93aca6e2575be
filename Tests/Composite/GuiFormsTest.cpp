// Forms on SDL windows (offscreen driver): kinds and their flags, updates coming back from the
// window, capture, closing, full screen and cursors.
#include "BaseBackEnd.h"
#include "FormTestUtil.h"
#include "OsText.h"
#include "GuiTestUtil.h"
#include "qxBackEnd.h"
#include "SDLForms.h"
#include "SDLMouseCursor.h"
#include "DrawBackEnd.h"
#include "qxStream.h"
#include "qyFileStream.h"
#include "qyScreen.h"
#include "winWndAPI.h"
#include <SDL2/SDL.h>
#include <filesystem>
#include <fstream>
#include <optional>

namespace kov {
namespace {

using Codes = std::vector<int32_t>;

class GuiForms : public test::GuiAppTest {
protected:
    // A form's handle is the SDL window id. Asking for the existing handle makes no window, so the
    // result is null for a form that has none yet.
    static SDL_Window* WindowOf(TQxForm* form)
    {
        return SDL_GetWindowFromID(uint32_t(form->Controller->ExistingHandle()));
    }
    static TSDLFormController* ControllerOf(TQxForm* form)
    {
        return dynamic_cast<TSDLFormController*>(form->Controller);
    }
    // The event is handled at the next Pump, not here. SDL copies it into its queue, so a local is
    // enough; the window id is what leads it to the form.
    void PushWindowEvent(TQxForm* form, SDL_WindowEventID id)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = uint8_t(id);
        e.window.windowID = uint32_t(form->Controller->ExistingHandle());
        SDL_PushEvent(&e);
    }
    // The position stays at (0, 0) from the zeroed event, as these tests look only at the button.
    void PushButton(TQxForm* form, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = uint32_t(form->Controller->ExistingHandle());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        SDL_PushEvent(&e);
    }
};

TEST_F(GuiForms, EachKindShowsWithItsFlags)
{
    struct Case {
        uint8_t Kind;
        bool Borderless, Resizable, Utility, PopupMenu;
    };
    // The expected flags of each kind, in the order of the fields above: kind 4 is a borderless
    // popup menu, kind 2 a resizable utility window. Kinds 5 and 6 share one set of flags, so this
    // table cannot tell them apart.
    const Case cases[] = {
        {0, true, false, false, false},  {1, false, true, false, false},
        {2, false, true, true, false},   {3, false, false, true, false},
        {4, true, false, false, true},   {5, false, false, false, false},
        {6, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Kind));
        auto form = TRef<TQxForm>::Adopt(new TQxForm);
        // The kind is set before the first show, so the window is made with its flags; changing
        // the kind of an existing window is tested separately below.
        form->SetKind(c.Kind);
        form->SetVisible(true);
        SDL_Window* w = WindowOf(form.Get());
        ASSERT_NE(w, nullptr);
        const uint32_t f = SDL_GetWindowFlags(w);
        EXPECT_EQ((f & SDL_WINDOW_BORDERLESS) != 0, c.Borderless);
        EXPECT_EQ((f & SDL_WINDOW_RESIZABLE) != 0, c.Resizable);
        EXPECT_EQ((f & SDL_WINDOW_UTILITY) != 0, c.Utility);
        EXPECT_EQ((f & SDL_WINDOW_POPUP_MENU) != 0, c.PopupMenu);
        EXPECT_TRUE(f & SDL_WINDOW_SHOWN);
        EXPECT_TRUE(form->Visible);
    }
}

TEST_F(GuiForms, ChangingTheKindOfAWindowChangesItsFlags)
{
    auto form = TRef<TQxForm>::Adopt(new TQxForm);
    form->SetVisible(true);
    form->SetKind(6);
    EXPECT_FALSE(SDL_GetWindowFlags(WindowOf(form.Get())) & SDL_WINDOW_RESIZABLE);
    form->SetKind(2);  // a utility window is made anew
    // The window is looked up again after each change, because a pointer kept from before
    // SetKind(2) would belong to the window that was replaced.
    EXPECT_TRUE(SDL_GetWindowFlags(WindowOf(form.Get())) & SDL_WINDOW_UTILITY);
    EXPECT_TRUE(form->Visible);
    form->SetTopMost(true);
    EXPECT_TRUE(SDL_GetWindowFlags(WindowOf(form.Get())) & SDL_WINDOW_ALWAYS_ON_TOP);
    EXPECT_TRUE(form->TopMost);
}

TEST_F(GuiForms, WindowChangesComeBackAsUpdatesAnnouncedOnce)
{
    auto form = TRef<TQxForm>::Adopt(new TQxForm);
    form->SetBounds({40, 50, 240, 150});  // no window yet: stored
    // Attached after SetBounds, so storing the bounds does not appear in the log and the first
    // code seen belongs to showing the form.
    auto log = New<test::TFormEventLog>(form.Get());
    form->SetVisible(true);
    Pump();
    EXPECT_EQ(log->Codes, Codes{6}) << "shown; the window took the stored bounds";
    EXPECT_EQ(form->Bounds.Left, 40);
    EXPECT_EQ(form->Width(), 200);
    log->Codes.clear();
    form->SetBounds({60, 70, 160, 120});
    Pump();  // SDL's own move and size events bring nothing new
    // The new rectangle changes both the position and the size, from 200 x 100 to 100 x 50, and
    // each change is announced once. A repeated code here would mean that the window's own events
    // were taken for new changes.
    EXPECT_EQ(log->Codes, (Codes{7, 8}));
    int w = 0, h = 0;
    SDL_GetWindowSize(WindowOf(form.Get()), &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    log->Codes.clear();
    form->SetCaption(u"Title \u00E9");
    // SDL takes UTF-8, so the single unit U+00E9 has to arrive as the two bytes C3 A9.
    EXPECT_STREQ(SDL_GetWindowTitle(WindowOf(form.Get())), "Title \xC3\xA9");
    PushWindowEvent(form.Get(), SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    EXPECT_TRUE(form->Active);
    PushWindowEvent(form.Get(), SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    EXPECT_FALSE(form->Active);
    form->Hide();
    Pump();
    // The codes follow the steps above in order: 3 for the caption, 1 and 2 for gaining and losing
    // the focus, and 6 for hiding, the same code that showing gave.
    EXPECT_EQ(log->Codes, (Codes{3, 1, 2, 6}));
    EXPECT_FALSE(form->Visible);
    // Hiding keeps the window: it can still be looked up and merely lacks the shown flag.
    EXPECT_FALSE(SDL_GetWindowFlags(WindowOf(form.Get())) & SDL_WINDOW_SHOWN);
}

TEST_F(GuiForms, AStateSetWhileHiddenIsUsedWhenShown)
{
    auto form = TRef<TQxForm>::Adopt(new TQxForm);
    // There is no window yet, so the form itself has to remember the state. The check after Pump
    // makes sure that no event from showing the window puts it back to normal.
    form->SetWindowState(wsMaximized);
    EXPECT_EQ(form->WindowState, wsMaximized);
    form->SetVisible(true);
    Pump();
    EXPECT_EQ(form->WindowState, wsMaximized) << "shown maximized (the offscreen driver cannot)";
}

TEST_F(GuiForms, APressCapturesTheMouseAndTheLastReleaseLetsGo)
{
    auto form = TRef<TQxForm>::Adopt(new TQxForm);
    form->SetVisible(true);
    auto log = New<test::TFormEventLog>(form.Get());
    PushButton(form.Get(), true);
    Pump();
    // A held key or button reads as 0x8001, the highest and the lowest bit together, and a
    // released one as 0.
    EXPECT_EQ(form->Controller->KeyState(vkLButton), 0x8001) << "held, as the events say";
    EXPECT_TRUE(form->HasCapture());
    EXPECT_EQ(CaptureWindow, form->Controller->ExistingHandle());
    PushButton(form.Get(), false);
    Pump();
    EXPECT_FALSE(form->HasCapture());
    EXPECT_EQ(form->Controller->KeyState(vkLButton), 0);
    EXPECT_EQ(CaptureWindow, 0u);
    // Shift is answered from SDL's modifier state directly, so no event or Pump is needed. That
    // state belongs to the whole process and is cleared again for the tests that follow.
    SDL_SetModState(KMOD_RSHIFT);
    EXPECT_EQ(form->Controller->KeyState(vkShift), 0x8001);
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(form->Controller->KeyState(vkShift), 0);
    // Code 4 marks the capture changing. It comes before the press is reported and after the
    // release is, so the form holds the capture during both mouse events.
    EXPECT_EQ(log->Codes, (Codes{4, feMouse, feMouse, 4}));
}

class TClosingForm : public TQxForm {
public:
    TClosingForm() = default;
    // Replaces the form's own decision with the one the test has chosen, so one close event can be
    // tried with each action.
    void CloseQuery(uint8_t& action) override { action = Action; }
    uint8_t Action = caNone;
};

TEST_F(GuiForms, CloseActionsNoneHideFreeAndMinimize)
{
    for (uint8_t action : {caNone, caHide, caFree, caMinimize}) {
        SCOPED_TRACE(int(action));
        auto form = TRef<TClosingForm>::Adopt(new TClosingForm);
        form->Action = action;
        form->SetVisible(true);
        TRefObject::AddRef(form.Get());  // the reference a free action drops
        PushWindowEvent(form.Get(), SDL_WINDOWEVENT_CLOSE);
        Pump();
        // A free action drops its reference only after the close was handled, so a second round
        // leaves time for that.
        Pump();
        const uint32_t flags = SDL_GetWindowFlags(WindowOf(form.Get()));
        switch (action) {
        case caNone:
            EXPECT_TRUE(form->Visible);
            break;
        case caHide:
            EXPECT_FALSE(form->Visible);
            break;
        case caFree:
            EXPECT_FALSE(form->Visible);
            // Adopt holds one reference and AddRef made it two; the free action has dropped one.
            // The continue skips the Free below, which would otherwise take the last reference
            // away from under the smart pointer.
            EXPECT_EQ(form->RefCount(), 1) << "released after the close was handled";
            continue;
        case caMinimize:
            (void)flags;  // the offscreen driver cannot minimize: the form holds the request
            EXPECT_EQ(form->WindowState, wsMinimized);
            break;
        }
        // The other actions leave the extra reference alone, so it is dropped here.
        Free(form.Get());
    }
}

TEST_F(GuiForms, FullScreenAndBack)
{
    if (GetScreen()->GetMonitorCount() == 0)
        GTEST_SKIP() << "the driver has no display";
    const TRect monitor = qyScreen::TMonitor::GetBoundsRect(GetScreen()->GetMonitor(0));
    auto form = TRef<TQxForm>::Adopt(new TQxForm);
    // A 100 x 50 form well inside the first monitor. The offset of 10 makes the bounds before,
    // during and after full screen easy to tell apart.
    form->SetBounds({monitor.Left + 10, monitor.Top + 10, monitor.Left + 110, monitor.Top + 60});
    form->SetVisible(true);
    form->SetFullScreen(true);
    EXPECT_TRUE(form->IsFullScreen());
    // Full screen uses the borderless kind 0. Leaving it has to bring back both the former kind
    // and the former bounds, which the checks below compare.
    EXPECT_EQ(form->Kind, 0);
    EXPECT_EQ(form->Bounds.Left, monitor.Left);
    EXPECT_EQ(form->Width(), monitor.Width());
    EXPECT_EQ(form->Height(), monitor.Height());
    form->SetFullScreen(false);
    EXPECT_FALSE(form->IsFullScreen());
    EXPECT_EQ(form->Kind, 1);
    EXPECT_EQ(form->Bounds.Left, monitor.Left + 10);
    EXPECT_EQ(form->Width(), 100);
}

TEST_F(GuiForms, FullScreenOffEveryMonitorStaysOff)
{
    auto form = TRef<TQxForm>::Adopt(new TQxForm);
    // No monitor reaches this far out, so there is none to fill; the request must leave the kind
    // as it was too.
    form->SetBounds({-200000, -200000, -199900, -199900});
    form->SetFullScreen(true);
    EXPECT_FALSE(form->IsFullScreen()) << "nothing switched, so nothing is reported";
    EXPECT_EQ(form->Kind, 1);
}

TEST_F(GuiForms, AModalFormDisablesItsOwnerUntilHidden)
{
    auto owner = TRef<TQxForm>::Adopt(new TQxForm);
    auto child = TRef<TQxForm>::Adopt(new TQxForm);
    owner->SetVisible(true);
    bool ownerDisabled = false;
    bool ownerClickIgnored = false;
    // ShowModal does not return until the child is hidden, so whatever has to happen meanwhile is
    // posted beforehand and runs inside its loop.
    Post([&] {
        ownerDisabled = ControllerOf(owner.Get())->InputDisabled();
        auto log = New<test::TFormEventLog>(owner.Get());
        PushButton(owner.Get(), true);
        // Posted after the click was pushed, so the owner has had its chance to see the click when
        // the log is read. The log is captured by value, which keeps it alive after the outer call
        // has returned.
        Post([&, log] {
            ownerClickIgnored = log->Codes.empty();
            // Ends the modal loop; without it ShowModal would not come back and the test would
            // hang.
            child->Hide();
        });
    });
    child->ShowModal(owner.Get());
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(ownerClickIgnored);
    EXPECT_FALSE(ControllerOf(owner.Get())->InputDisabled());
    EXPECT_EQ(owner->Controller->ModalChild, nullptr);
}

TEST_F(GuiForms, TheControllerKeepsTheInvalidRegionUntilThePaint)
{
    struct TPaintForm : TQxForm {
        void Paint(const TRect& r) override { Painted.push_back(r); }
        std::vector<TRect> Painted;
    };
    auto form = TRef<TPaintForm>::Adopt(new TPaintForm);
    form->SetBounds({0, 0, 100, 100});
    form->SetVisible(true);
    Pump();
    // Showing the form paints it as well; those rectangles are dropped so that only the two
    // invalidations below count.
    form->Painted.clear();
    auto* c = ControllerOf(form.Get());
    c->InvalidateRect({10, 10, 20, 20});
    c->InvalidateRect({30, 5, 40, 15});
    // The region is one rectangle around both parts: {10, 10, 20, 20} and {30, 5, 40, 15} give
    // {10, 5, 40, 20}, including the gap between them.
    EXPECT_EQ(c->InvalidRegion().Left, 10);
    EXPECT_EQ(c->InvalidRegion().Top, 5);
    EXPECT_EQ(c->InvalidRegion().Right, 40);
    EXPECT_EQ(c->InvalidRegion().Bottom, 20);
    Pump();
    ASSERT_EQ(form->Painted.size(), 1u) << "one paint for both";
    EXPECT_EQ(form->Painted[0].Right, 40);
    EXPECT_TRUE(c->InvalidRegion().IsEmpty());
}

TEST_F(GuiForms, FormsAreFoundByTheirWindows)
{
    auto form = TRef<TQxForm>::Adopt(new TQxForm);
    EXPECT_EQ(form->Controller->ExistingHandle(), 0u);
    EXPECT_EQ(FindFormByHandle(FApp->GetHandle()), nullptr);
    EXPECT_EQ(form->Controller->ExistingHandle(), 0u) << "the search made no window";
    // GetHandle makes the window when there is none, whereas ExistingHandle only reports it. The
    // search must use the latter kind of question, or looking for a form would create windows.
    const uintptr_t h = form->Controller->GetHandle();
    EXPECT_EQ(FindFormByHandle(h), form.Get());
}

TEST_F(GuiForms, ShellFeaturesWithoutACounterpartAnswerFalse)
{
    auto form = TRef<TQxForm>::Adopt(new TQxForm);
    auto* c = ControllerOf(form.Get());
    EXPECT_FALSE(c->SetTaskbarProgress(1, 0.5f));
    // State 1 is kept as flag value 2, even though the call answers false. State 4 is out of range
    // and is refused before the flags are touched.
    EXPECT_EQ(c->ProgressFlags, 2) << "stored all the same";
    EXPECT_EQ(c->ProgressValue, 0.5f);
    EXPECT_FALSE(c->SetTaskbarProgress(4, 0.9f));
    EXPECT_EQ(c->ProgressFlags, 2) << "a bad state changes nothing";
    EXPECT_FALSE(c->UpdateLayered(nullptr, 256));
    EXPECT_FALSE(c->DarkTitleBar);
    c->SetImeParams(true, {5, 6});
    EXPECT_EQ(c->ImePoint.X, 5);
    c->SetImeParams(false, {});
    // Switching the input method off replaces the point with a marker, one above the smallest
    // 32-bit value, so that a real (0, 0) remains usable.
    EXPECT_EQ(c->ImePoint.X, -2147483647);
}

// A 16 x 16 cursor file with its hot spot at (3, 4), made here.
std::vector<uint8_t> CursorFileBytes()
{
    std::vector<uint8_t> b;
    // The file format is little-endian: the low byte goes first, and u32 writes its low half
    // first.
    auto u16 = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); };
    // The mask has one bit per pixel and rows padded to 4 bytes, so 16 rows take 64 bytes. With
    // 1024 bytes of pixels and the 40-byte header the image is 1128 bytes long.
    const uint32_t pixels = 16 * 16 * 4, mask = 16 * 4, image = 40 + pixels + mask;
    u16(0); u16(2); u16(1);                     // a cursor file with one image
    b.push_back(16); b.push_back(16); b.push_back(0); b.push_back(0);
    // The image starts at 22, after the 6-byte file header and one 16-byte directory entry.
    u16(3); u16(4); u32(image); u32(22);        // hot spot, size, offset
    // The height counts the colour rows and the mask rows together, 16 + 16 = 32. These fields
    // fill 16 bytes, and the six zeros that follow complete the 40.
    u32(40); u32(16); u32(32); u16(1); u16(32); // the DIB header (height doubled)
    for (int i = 0; i < 6; ++i) u32(0);
    // Written low byte first this is FF 00 00 FF, in blue, green, red, alpha order: an opaque
    // blue. The zero mask after it leaves every pixel visible.
    for (uint32_t i = 0; i < 16 * 16; ++i) u32(0xFF0000FFu);
    b.insert(b.end(), mask, 0);
    return b;
}

TRef<TResourceStream> TestCursorResource(const UnicodeString& name, int)
{
    // Any other name gets an empty reference, the answer for a resource that does not exist.
    if (name != u"TESTCURSOR")
        return {};
    auto s = New<TResourceStream>();
    const std::vector<uint8_t> bytes = CursorFileBytes();
    s->Write(bytes, 0, int32_t(bytes.size()));
    // Writing leaves the position at the end, so the stream is rewound for the reader.
    s->SetPosition(0);
    return s;
}

TEST_F(GuiForms, CursorsAreLoadedOnceByName)
{
    test::TTempFolder folder;
    const std::filesystem::path path = folder.Path() / "hand.cur";
    {
        const std::vector<uint8_t> bytes = CursorFileBytes();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const UnicodeString name = FromOsText(path.string());
    // Cursors stay loaded for the whole process and other tests may have added some, so ids and
    // counts are compared with the count found here.
    const int32_t before = LoadedCursorCount();
    const int32_t id = LoadMouseCursor(name);
    EXPECT_EQ(id, kFirstLoadedCursor + before);
    std::filesystem::remove(path);
    EXPECT_EQ(LoadMouseCursor(name), id) << "known by name: the file is not read again";
    EXPECT_EQ(LoadedCursorCount(), before + 1);
    EXPECT_EQ(LoadMouseCursor(u"/no/such/cursor.cur"), 0);
    EXPECT_EQ(LoadMouseCursor(u"@"), 0) << "a lone @ names nothing";

    // A copy of the current back end with only the resource lookup replaced. The optional lets the
    // scope end before the test does: by the second load of the name, the test's lookup is gone,
    // so the same id can only come from the cursors already known.
    TBaseBackEnd testResources = BaseBackEnd();
    testResources.ResourceStream = &TestCursorResource;
    std::optional<TBackEndScope<TBaseBackEnd>> scope(std::in_place, BaseBackEnd(), testResources);
    const int32_t res = LoadMouseCursor(u"@TESTCURSOR");
    scope.reset();
    EXPECT_GE(res, kFirstLoadedCursor) << "compiled-in data";
    EXPECT_NE(res, id);
    EXPECT_EQ(LoadMouseCursor(u"@TESTCURSOR"), res) << "known by name";

    auto form = TRef<TQxForm>::Adopt(new TQxForm);
    form->SetCursor(res);
    EXPECT_EQ(form->Cursor, res);
    EXPECT_TRUE(SetCursorById(-1));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "-1 hides the cursor";
    // Whether the cursor shows is a state of the whole process, so the hidden cursor is brought
    // back here.
    SetCursorById(0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(CursorHandleOf(12), CursorHandleOf(0)) << "unknown ids show the arrow";
    EXPECT_EQ(CursorHandleOf(-1), nullptr);
}

}  // namespace
}  // namespace kov
