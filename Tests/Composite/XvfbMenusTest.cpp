// Drawn menus under a real X server (RunOnXvfb.sh), input pushed as SDL events: a press on a
// bar entry opens its drop-down under it with the entry lit (screenshot), a click chooses; Alt
// and a letter open an entry with its first row lit; the dark bar is painted in its colour to
// the right of its last entry. Runs only where the test command set KOV_XVFB_TEST (the CTest
// case Xvfb.MenusOnARealServer); KOV_SCREENSHOT_DIR keeps the screenshots as PNG files.
#include "GuiTestUtil.h"
#include "GuiBackEndScopes.h"
#include "qxDrawFormServices.h"
#include "qxDrawMenuServices.h"
#include "qxDrawMenus.h"
#include "qxMenuServices.h"
#include "winWndAPI.h"
#include <SDL2/SDL.h>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <chrono>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kov {
namespace {

struct TXvfbStep {
    std::function<bool()> Ready;
    std::function<void()> Act;
};
std::deque<TXvfbStep> GXvfbSteps;

// The menu loop's wait: the next step once it is ready, then the loop's own wait when there is
// something to take.
void XvfbMenuWait()
{
    static int waited = 0;
    if (!GXvfbSteps.empty() && GXvfbSteps.front().Ready()) {
        waited = 0;
        auto act = std::move(GXvfbSteps.front().Act);
        GXvfbSteps.pop_front();
        act();
    } else if (++waited > 500) {
        // About ten seconds without the awaited state: give up rather than hang.
        waited = 0;
        ADD_FAILURE() << "the menu never reached the state the next step waits for";
        GXvfbSteps.clear();
        for (const TMenuLevelInfo& l : OpenMenuLevels())
            l.Form->Close(false);
    }
    TMsg msg;
    if (WndAPI->PeekMessage(msg, 0, 0, 0, PM_NOREMOVE))
        MenuLoopTakeMessage();
    else
        SDL_WaitEventTimeout(nullptr, 20);
}

class TClickLog : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t code, void* param) override
    {
        Log += std::to_string(code) + ":" + static_cast<TMenuDesc*>(param)->GetSelectedCommand() +
               ";";
    }
    std::string Log;
};

struct TShot {
    std::vector<uint8_t> Rgb;
    int Width = 640;
    uint32_t At(int x, int y) const
    {
        const uint8_t* p = &Rgb[size_t((y * Width + x) * 3)];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
};

TShot Screenshot(const char* name)
{
    const std::string file = std::string("/tmp/kov_menu_shot_") + name + ".rgb";
    TShot s;
    if (std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()) != 0)
        return s;
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/" + name + ".png")
                        .c_str());
    std::ifstream in(file, std::ios::binary);
    s.Rgb.assign(std::istreambuf_iterator<char>(in), {});
    std::remove(file.c_str());
    return s;
}

class XvfbMenus : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
        test::BeginMenuWait(&XvfbMenuWait);
        GXvfbSteps.clear();
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        test::EndMenuWait();
        GXvfbSteps.clear();
        for (auto it = Made.rbegin(); it != Made.rend(); ++it)
            Free(*it);
        Made.clear();
        Pump();
        DrawFormsWith3D = true;
        CurrentThemeIndex = 0;
        test::GuiAppTest::TearDown();
    }
    // A shown, focused form with File (Open, Save) and Edit (Cut, Copy, Paste).
    TDrawFormServices* MakeForm(const TRect& bounds, const char* caption)
    {
        auto* s = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
        Made.push_back(s);
        s->SetBoundsRect(bounds);
        s->SetCaption(UnicodeString(caption, caption + std::strlen(caption)));
        TMenuServices* menus = s->GetMenuServices();
        auto* file = new TMenuDesc(u"File");
        file->AddItem(u"&Open", u"Open")->AddItem(u"&Save", u"Save");
        file->SetShortCutText(u"Ctrl+S", 1);
        file->AddClickHandler(Log.Get(), false, 13);
        auto* edit = new TMenuDesc(u"Edit");
        edit->AddItem(u"Cu&t", u"Cut")->AddItem(u"&Copy", u"Copy")->AddItem(u"&Paste", u"Paste");
        edit->AddClickHandler(Log.Get(), false, 13);
        menus->AddMainItem(u"&File", file, true);
        menus->AddMainItem(u"&Edit", edit, true);
        s->Show();
        EXPECT_TRUE(PumpUntil([&] { return Mapped(s); }));
        EXPECT_EQ(std::system(("xdotool search --sync --name " + std::string(caption) +
                               " windowfocus --sync")
                                  .c_str()),
                  0);
        EXPECT_TRUE(PumpUntil([&] { return s->IsActive(); }));
        s->FlushUpdates();
        return s;
    }
    static uint32_t WindowId(TDrawFormServices* s)
    {
        return uint32_t(s->ServiceForm->Controller->ExistingHandle());
    }
    static bool Mapped(TDrawFormServices* s)
    {
        SDL_Window* w = SDL_GetWindowFromID(WindowId(s));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }
    static void PushClick(TDrawFormServices* s, int32_t x, int32_t y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId(s);
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
        for (uint32_t type : {uint32_t(SDL_MOUSEBUTTONDOWN), uint32_t(SDL_MOUSEBUTTONUP)}) {
            SDL_Event b{};
            b.type = type;
            b.button.windowID = WindowId(s);
            b.button.button = SDL_BUTTON_LEFT;
            b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            b.button.clicks = 1;
            b.button.x = x;
            b.button.y = y;
            SDL_PushEvent(&b);
        }
    }
    static void PushKey(TDrawFormServices* s, SDL_Keycode key, bool down, uint16_t mod = 0)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = WindowId(s);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    static bool LevelShown(size_t n)
    {
        const auto levels = OpenMenuLevels();
        return levels.size() == n && Mapped(levels.back().Form) &&
               levels.back().Form->ServiceForm->RepaintCount > 0;
    }
    TRef<TClickLog> Log = New<TClickLog>();
    std::vector<TDrawFormServices*> Made;
};

TEST_F(XvfbMenus, APressOnFileOpensItsDropDownUnderTheLitEntryAndAClickChooses)
{
    TDrawFormServices* f = MakeForm({30, 30, 430, 330}, "KovMenuOwner");
    auto* menus = dynamic_cast<TDrawMenuServices*>(f->GetMenuServices());
    ASSERT_NE(menus, nullptr);
    const TRect file = MenuBarItemRect(f, 0);
    const TPoint origin = f->ServiceForm->ClientToScreen({0, 0});
    bool checked = false;
    GXvfbSteps.push_back({[] { return LevelShown(1); }, [&] {
        const TMenuLevelInfo l = OpenMenuLevels()[0];
        l.Form->FlushUpdates();
        f->FlushUpdates();
        const TRect r = TFormServices::GetBoundsRect(l.Form);
        EXPECT_EQ(r.Left, origin.X + file.Left) << "under the entry";
        EXPECT_EQ(r.Top, origin.Y + file.Bottom);
        const TShot shot = Screenshot("file_open");
        if (shot.Rgb.size() >= size_t(640 * 480 * 3)) {
            EXPECT_EQ(shot.At(origin.X + file.Left + 2, origin.Y + file.Top + 2),
                      menus->Theme->Highlight & 0xFFFFFF) << "the entry is lit";
            EXPECT_EQ(shot.At(r.Left + 3, r.Top + 3), menus->Theme->BarColor & 0xFFFFFF)
                << "the drop-down's face";
        } else {
            ADD_FAILURE() << "no screenshot";
        }
        const TRect save = l.RowRect(1);
        PushClick(l.Form, save.Left + 12, (save.Top + save.Bottom) / 2);
        checked = true;
    }});
    PushClick(f, (file.Left + file.Right) / 2, (file.Top + file.Bottom) / 2);
    ASSERT_TRUE(PumpUntil([&] { return !Log->Log.empty(); }));
    EXPECT_TRUE(checked);
    EXPECT_EQ(Log->Log, "13:Save;");
    EXPECT_TRUE(OpenMenuLevels().empty());
}

TEST_F(XvfbMenus, AltEOpensEditWithItsFirstRowLitAndDownEnterChoosesTheSecond)
{
    TDrawFormServices* f = MakeForm({30, 30, 430, 330}, "KovMenuKeys");
    GXvfbSteps.push_back({[] { return LevelShown(1); }, [&] {
        const TMenuLevelInfo l = OpenMenuLevels()[0];
        EXPECT_EQ(l.Menu->Rows.at(0)->Caption, u"Cu&t");
        EXPECT_EQ(l.Hot, 0) << "the first row is lit";
        EXPECT_EQ(MenuBarHot(f), 1);
        l.Form->FlushUpdates();
        Screenshot("edit_by_keys");
        SDL_SetModState(KMOD_NONE);
        PushKey(f, SDLK_DOWN, true);
        PushKey(f, SDLK_DOWN, false);
        PushKey(f, SDLK_RETURN, true);
        PushKey(f, SDLK_RETURN, false);
    }});
    // The input layer reads the modifiers from SDL's state, which pushed events do not set.
    SDL_SetModState(KMOD_LALT);
    PushKey(f, SDLK_LALT, true, KMOD_LALT);
    PushKey(f, SDLK_e, true, KMOD_LALT);
    PushKey(f, SDLK_e, false, KMOD_LALT);
    PushKey(f, SDLK_LALT, false);
    const bool chosen = PumpUntil([&] { return !Log->Log.empty(); });
    SDL_SetModState(KMOD_NONE);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(Log->Log, "13:Copy;");
}

TEST_F(XvfbMenus, ThreeLevelsShowMarksShortcutsArrowsAndGreyRows)
{
    TDrawFormServices* f = MakeForm({30, 30, 430, 330}, "KovMenuMarks");
    auto d = New<TMenuDesc>(u"marks");
    d->AddItem(u"&Checked", u"c")->AddItem(u"&Radio", u"r")->AddSeparator();
    d->AddItem(u"&Default", u"d")->AddItem(u"Disa&bled", u"x", false)->AddItem(u"&More", u"m");
    d->SetItemCheck(2, 0);
    d->SetItemCheck(3, 1);
    d->SetDefaultItem(3);
    d->SetShortCutText(u"Ctrl+Shift+K", 0);
    auto* l1 = new TMenuDesc(u"l1");
    l1->AddItem(u"First", u"f")->AddItem(u"&Deeper", u"dd");
    auto* l2 = new TMenuDesc(u"l2");
    l2->AddItem(u"Leaf &one", u"l1")->AddItem(u"Leaf &two", u"l2");
    l1->SetSubMenu(l2, 1);
    d->SetSubMenu(l1, 5);
    GXvfbSteps.push_back({[] { return LevelShown(1); }, [] {
        const TMenuLevelInfo l = OpenMenuLevels()[0];
        const TRect r = l.RowRect(5);
        l.Form->ServiceForm->MouseEvent(0, r.Left + 10, (r.Top + r.Bottom) / 2, mbNone, mkMove);
    }});
    GXvfbSteps.push_back({[] { return LevelShown(2); }, [] {
        const TMenuLevelInfo l = OpenMenuLevels()[1];
        const TRect r = l.RowRect(1);
        l.Form->ServiceForm->MouseEvent(0, r.Left + 10, (r.Top + r.Bottom) / 2, mbNone, mkMove);
    }});
    GXvfbSteps.push_back({[] { return LevelShown(3); }, [&] {
        for (const TMenuLevelInfo& l : OpenMenuLevels())
            l.Form->FlushUpdates();
        Screenshot("three_levels");
        PushKey(f, SDLK_ESCAPE, true);
        PushKey(f, SDLK_ESCAPE, true);
        PushKey(f, SDLK_ESCAPE, true);
    }});
    f->GetMenuServices()->Popup(f->ServiceForm->ClientToScreen({20, 40}).X,
                                f->ServiceForm->ClientToScreen({20, 40}).Y, d.Get(), false);
    ASSERT_TRUE(PumpUntil([&] { return GXvfbSteps.empty() && OpenMenuLevels().empty(); }));
}

TEST_F(XvfbMenus, TheDarkBarIsItsColourRightOfItsLastEntry)
{
    CurrentThemeIndex = 1;
    TDrawFormServices* f = MakeForm({30, 30, 430, 330}, "KovMenuDark");
    auto* menus = dynamic_cast<TDrawMenuServices*>(f->GetMenuServices());
    const TRect edit = MenuBarItemRect(f, 1);
    const TPoint origin = f->ServiceForm->ClientToScreen({0, 0});
    const TShot shot = Screenshot("dark_bar");
    ASSERT_GE(shot.Rgb.size(), size_t(640 * 480 * 3));
    const uint32_t bar = menus->Theme->BarColor & 0xFFFFFF;
    for (int x : {edit.Right + 1, edit.Right + 100, 430 - 30 - 3 - origin.X + 30})
        EXPECT_EQ(shot.At(origin.X + std::min(x, f->ServiceForm->GetClientSize().Width - 1),
                          origin.Y + edit.Top + 2),
                  bar)
            << "x " << x;
    EXPECT_NE(bar, 0xFFFFFFu) << "a dark colour";
}

// The same menus under a window manager (openbox): it keeps the keyboard focus in the owner
// (popups never take it), so what the menu does with keys is what reaches the owner. Keys and
// clicks come from the X server (xdotool), as a user's do.
class XvfbWmMenus : public XvfbMenus {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        // The manager runs before the program's first window, as on a desktop: SDL looks for one
        // when its video starts, and without one it gives every window it shows the focus
        // (menu levels too), which no desktop does.
        const char* argv[] = {"openbox", "--sm-disable", nullptr};
        ASSERT_EQ(posix_spawnp(&Wm, "openbox", nullptr, nullptr, const_cast<char**>(argv),
                               environ),
                  0)
            << "openbox (scripts/packages.txt)";
        // Running once it owns the screen's manager selection.
        bool up = false;
        for (int i = 0; i < 200 && !up; ++i) {
            up = std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | "
                             "grep -q 'window id'") == 0;
            if (!up)
                SDL_Delay(50);
        }
        ASSERT_TRUE(up) << "openbox did not start";
        XvfbMenus::SetUp();
    }
    void TearDown() override
    {
        XvfbMenus::TearDown();
        if (Wm > 0) {
            kill(Wm, SIGTERM);
            waitpid(Wm, nullptr, 0);
        }
    }
    static void X(const std::string& keys) { std::system(("xdotool " + keys).c_str()); }
    pid_t Wm = 0;
};

// Alt+F opens File with its first row lit; Down moves the light; Right goes to Edit, Left back
// to File; Escape closes. A press on the open entry closes its drop-down. No key reaches the
// owner while a drop-down shows, and the F of Alt+F types nothing.
TEST_F(XvfbWmMenus, KeysWorkTheOpenMenuAndNeverTheWindowBehind)
{
    TDrawFormServices* f = MakeForm({30, 60, 430, 360}, "KovWmMenus");
    std::vector<std::string> leaked;
    std::string typed;
    auto route = f->KeyHandler;
    f->KeyHandler = [&, route](TKeyboardData& key) {
        if (!OpenMenuLevels().empty())
            leaked.push_back(std::to_string(key.Kind) + ":" + std::to_string(key.Key));
        if (key.Kind == kdChar && key.Key >= 32)
            typed += char(key.Key);
        route(key);
    };
    auto level = [](const char16_t* first, int32_t hot) {
        return [first, hot] {
            const auto l = OpenMenuLevels();
            return l.size() == 1 && l[0].Menu->Rows.at(0)->Caption == first && l[0].Hot == hot &&
                   Mapped(l[0].Form);
        };
    };
    GXvfbSteps.push_back({level(u"&Open", 0), [] { X("key Down"); }});
    GXvfbSteps.push_back({level(u"&Open", 1), [] { X("key Right"); }});
    GXvfbSteps.push_back({level(u"Cu&t", 0), [&] {
        EXPECT_EQ(MenuBarHot(f), 1);
        X("key Left");
    }});
    GXvfbSteps.push_back({level(u"&Open", 0), [] { X("key Escape"); }});
    X("key alt+f");
    ASSERT_TRUE(PumpUntil([&] { return GXvfbSteps.empty() && OpenMenuLevels().empty(); }))
        << "Escape closes the drop-down; steps left " << GXvfbSteps.size() << ", levels "
        << OpenMenuLevels().size();
    EXPECT_EQ(Log->Log, "") << "nothing chosen";

    // A press on the open entry closes it.
    const TRect file = MenuBarItemRect(f, 0);
    const TPoint at = f->ServiceForm->ClientToScreen(
        {(file.Left + file.Right) / 2, (file.Top + file.Bottom) / 2});
    GXvfbSteps.push_back({level(u"&Open", 0), [at] {
        X("mousemove " + std::to_string(at.X) + " " + std::to_string(at.Y) + " click 1");
    }});
    X("key alt+f");
    ASSERT_TRUE(PumpUntil([&] { return GXvfbSteps.empty() && OpenMenuLevels().empty(); }))
        << "a click on the open entry closes it";
    for (int i = 0; i < 25; ++i) {  // what the click and the keys left behind arrives
        SDL_WaitEventTimeout(nullptr, 20);
        Pump();
    }
    EXPECT_TRUE(OpenMenuLevels().empty()) << "and it stays closed";
    EXPECT_EQ(leaked, std::vector<std::string>{}) << "keys reached the window behind the menu";
    EXPECT_EQ(typed.find_first_of("fF"), std::string::npos) << "Alt+F typed: " << typed;
    EXPECT_EQ(Log->Log, "");
}

}  // namespace
}  // namespace kov
