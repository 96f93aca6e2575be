// Helpers of the main window's cases on a real X server (RunOnXvfb.sh, "-screen 0 1280x1024x24"):
// screenshots of the root window and their pixels, projects of solid slides, and the main
// window's fixture with SDL event pushing. The cases run only where the test command set
// KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps PNG copies of the screenshots.
#pragma once
#include "StudioTestSupport.h"
#include "KovProject.h"
#include "qxFrameCaption.h"
#include "qxKovSlideView.h"
#include "qxUTF8.h"
#include "qyStudioCommandLine.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>
#include <unistd.h>

namespace kov::test {

struct TXvfbRgb {
    int R = -1, G = -1, B = -1;
    int Luma() const { return (R * 299 + G * 587 + B * 114) / 1000; }
    bool operator<(const TXvfbRgb& o) const
    {
        return std::tie(R, G, B) < std::tie(o.R, o.G, o.B);
    }
};

// The largest difference of the three channels.
inline int Distance(TXvfbRgb a, TXvfbRgb b)
{
    return std::max({std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
}

// The root window's pixels, 8-bit RGB row by row, through the file given; empty when the
// screenshot failed.
inline std::vector<uint8_t> RootWindowRgb(const std::string& file)
{
    std::vector<uint8_t> rgb;
    if (std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()) != 0)
        return rgb;
    std::ifstream in(file, std::ios::binary);
    rgb.assign(std::istreambuf_iterator<char>(in), {});
    std::remove(file.c_str());
    return rgb;
}

struct TXvfbShot {
    std::vector<uint8_t> Rgb;
    int Width = 1280;
    // {-1, -1, -1} outside the screen.
    TXvfbRgb At(int x, int y) const
    {
        const size_t i = size_t((y * Width + x) * 3);
        if (x < 0 || y < 0 || i + 2 >= Rgb.size())
            return {};
        return {Rgb[i], Rgb[i + 1], Rgb[i + 2]};
    }
    // 0xRRGGBB; 0xFFFFFFFF outside the screen.
    uint32_t Packed(int x, int y) const
    {
        const TXvfbRgb c = At(x, y);
        return c.R < 0 ? 0xFFFFFFFF : (uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | uint32_t(c.B);
    }
    // The commonest colour of a row segment: the background under whatever is drawn there.
    TXvfbRgb Background(int x0, int x1, int y) const
    {
        std::map<TXvfbRgb, int> count;
        for (int x = x0; x < x1; ++x)
            ++count[At(x, y)];
        TXvfbRgb best;
        int most = 0;
        for (const auto& [c, n] : count)
            if (n > most) {
                most = n;
                best = c;
            }
        return best;
    }
};

// The whole screen; with KOV_SCREENSHOT_DIR set, a copy as <name>.png there (of the region
// alone when one is given).
inline TXvfbShot XvfbScreenshot(const std::string& name, const SDL_Rect* region = nullptr)
{
    TXvfbShot s;
    s.Rgb = RootWindowRgb("/tmp/kov_xvfb_shot_" + name + "_" + std::to_string(getpid()) + ".rgb");
    if (s.Rgb.empty())
        return s;
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR")) {
        std::string crop;
        if (region)
            crop = "-crop " + std::to_string(region->w) + "x" + std::to_string(region->h) + "+" +
                   std::to_string(region->x) + "+" + std::to_string(region->y) + " ";
        std::system(
            ("import -silent -window root " + crop + std::string(dir) + "/" + name + ".png")
                .c_str());
    }
    return s;
}

// The window of a dialog's form services once it is shown and painted, else nil.
inline SDL_Window* ShownDialogWindow(TFormServices* services)
{
    auto* s = static_cast<TDrawFormServices*>(services);
    if (!s || !s->ServiceForm || !s->ServiceForm->Controller)
        return nullptr;
    SDL_Window* w = SDL_GetWindowFromID(uint32_t(s->ServiceForm->Controller->ExistingHandle()));
    return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && s->ServiceForm->RepaintCount > 0
               ? w
               : nullptr;
}

// Where control lies on the screen, inside its dialog's window; empty while the window is not
// shown.
inline SDL_Rect ScreenRectOf(TFormServices* services, TFrameControl* control)
{
    SDL_Window* w = ShownDialogWindow(services);
    if (!w || !control)
        return {};
    const TPoint origin =
        static_cast<TDrawFormServices*>(services)->ServiceForm->ClientToScreen({0, 0});
    const TPoint p = control->ClientToScreen(0, 0);
    SDL_Rect r{};
    SDL_GetWindowPosition(w, &r.x, &r.y);
    r.x += p.X - origin.X;
    r.y += p.Y - origin.Y;
    r.w = control->Width();
    r.h = control->Height();
    return r;
}

// A left click on control's centre, pushed to its dialog's window (the modal loop takes it).
inline void ClickInDialog(TFormServices* services, TFrameControl* control)
{
    SDL_Window* w = ShownDialogWindow(services);
    if (!w || !control)
        return;
    const TPoint origin =
        static_cast<TDrawFormServices*>(services)->ServiceForm->ClientToScreen({0, 0});
    const TPoint p = control->ClientToScreen(control->Width() / 2, control->Height() / 2);
    for (uint32_t type :
         {uint32_t(SDL_MOUSEMOTION), uint32_t(SDL_MOUSEBUTTONDOWN), uint32_t(SDL_MOUSEBUTTONUP)}) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(w);
            e.motion.x = p.X - origin.X;
            e.motion.y = p.Y - origin.Y;
        } else {
            e.button.windowID = SDL_GetWindowID(w);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = p.X - origin.X;
            e.button.y = p.Y - origin.Y;
        }
        SDL_PushEvent(&e);
    }
}

// The share of a screen rectangle's pixels (every second one each way, inset by 2) farther
// than a rounding step from colour.
inline double ShareUnlike(const TXvfbShot& shot, const SDL_Rect& r, TXvfbRgb colour)
{
    size_t all = 0, unlike = 0;
    for (int y = r.y + 2; y < r.y + r.h - 2; y += 2)
        for (int x = r.x + 2; x < r.x + r.w - 2; x += 2) {
            ++all;
            unlike += Distance(shot.At(x, y), colour) > 12;
        }
    return all ? double(unlike) / double(all) : 0;
}

// A 720 x 720 project of solid slides in the colours given, a slide every stepMs; slideIds
// names them S1, S2...
inline std::string SolidSlidesProject(const std::vector<TXvfbRgb>& colours, int32_t stepMs,
                                      bool slideIds = false)
{
    const size_t n = colours.size();
    std::string t = "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                    "minorversion=34\ntype=save\nopt_scr_width=720\nopt_scr_height=720\n"
                    "[Times]\nopt_slidescount=" +
                    std::to_string(n) + "\n";
    for (size_t i = 1; i <= n; ++i)
        t += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(stepMs * int32_t(i)) + "\n";
    for (size_t i = 0; i < n; ++i) {
        const TXvfbRgb c = colours[i];
        t += "[Slide" + std::to_string(i + 1) + "]\n";
        if (slideIds)
            t += "SlideID=S" + std::to_string(i + 1) + "\n";
        t += "bstyle=1\nbcolor=" + std::to_string(c.R | c.G << 8 | c.B << 16) + "\n";
    }
    return t;
}

// A step of a scripted dialog: Act runs once Ready holds.
struct TXvfbStep {
    std::function<bool()> Ready;
    std::function<void()> Act;
};

// Steps run one at a time from a wait loop (a modal window's or a menu's), each as soon as it is
// ready.
class TXvfbSteps : public std::deque<TXvfbStep> {
public:
    // Runs the next step if it is ready; after 20 seconds of waiting for one, reports failure
    // (what never came) and gives up: no more steps, then giveUp (the window closed). A bound in
    // time, not in calls: a modal loop whose windows repaint on timers calls here every
    // millisecond or two, and a step that waits for a worker (a build that starts after a quiet
    // second) would run out of calls on a loaded machine.
    void RunNext(const char* failure, const std::function<void()>& giveUp)
    {
        using clock = std::chrono::steady_clock;
        if (empty())
            return;
        if (front().Ready()) {
            FSince.reset();
            auto act = std::move(front().Act);
            pop_front();
            act();
            return;
        }
        if (!FSince)
            FSince = clock::now();
        if (clock::now() - *FSince > std::chrono::seconds(20)) {
            FSince.reset();
            ADD_FAILURE() << failure;
            clear();
            giveUp();
        }
    }

private:
    std::optional<std::chrono::steady_clock::time_point> FSince;
};

// What a modal loop waited with before the test put its own wait in: saved, or 20 ms for an event
// when there was none.
inline void WaitAsBefore(void (*saved)())
{
    if (saved)
        saved();
    else
        SDL_WaitEventTimeout(nullptr, 20);
}

// The main window on the X server: skipped elsewhere; an edited project goes without the save
// question at the end.
class XvfbMainWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        MainWindowTest::SetUp();
    }
    void TearDown() override
    {
        if (!OnXvfb())
            return;
        if (Frame) {
            GetKovProgram()->ProjectModified = false;
            Frame->Questions.SaveChanges = [] { return 1; };
        }
        MainWindowTest::TearDown();
    }
    // Pumps until done() holds, 20 ms a round at the most; rounds <= 0: PumpRounds.
    template <class F>
    bool PumpUntil(F done, int rounds = 0)
    {
        if (rounds <= 0)
            rounds = PumpRounds;
        for (int i = 0; i < rounds && !done(); ++i) {
            SDL_WaitEventTimeout(nullptr, 20);
            Pump();
        }
        return done();
    }
    void PumpAWhile(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
    }
    static uint32_t WindowOf(TFormServices* services)
    {
        auto* s = static_cast<TDrawFormServices*>(services);
        return uint32_t(s->ServiceForm->Controller->ExistingHandle());
    }
    uint32_t WindowId() const
    {
        return uint32_t(Services->ServiceForm->Controller->ExistingHandle());
    }
    bool Mapped() const
    {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }
    // Gives the main window the X input focus.
    static void FocusWindow()
    {
        std::system(("xdotool search --sync --name '" +
                     UnicodeToUTF8(GetKovProgram()->ProductTitle) +
                     "' windowfocus --sync >/dev/null 2>&1")
                        .c_str());
    }
    // Opens the main window with the project given on the command line, waits until it is
    // shown, focused and the project loaded.
    void OpenProjectShown(const std::string& file)
    {
        qyCommandLine::SetProgramArguments({u"KovVantorStudio", UTF8ToUnicode(file)});
        ASSERT_NE(Open(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Mapped(); }));
        FocusWindow();
        ASSERT_TRUE(PumpUntil(
            [&] { return GetKovProgram()->CurrentProjectFile == UTF8ToUnicode(file); }));
        qyCommandLine::FreeProgramArguments();
    }
    // count items, each with its thumbnail, no renderer busy.
    static bool ThumbnailsReady(TKovSlideView* view, int32_t count)
    {
        if (view->ItemCount() != count)
            return false;
        for (auto& r : view->Renderers)
            if (r->IsBusy())
                return false;
        for (int32_t i = 0; i < count; ++i)
            if (!view->GetThumbnail(i))
                return false;
        return true;
    }
    // The indexes selected in the view and in its project, as "view|project".
    static std::string SelectionOf(TKovSlideView* view)
    {
        std::string v, p;
        for (int32_t i = 0; i < view->ItemCount(); ++i)
            if (view->IsSelected(i))
                v += std::to_string(i);
        TSlides* slides = view->GetProject()->Slides;
        for (int32_t i = 0; i < slides->GetCount(); ++i)
            if (slides->GetItem(i)->IsSelected())
                p += std::to_string(i);
        return v + "|" + p;
    }
    // The screen point of an item's picture centre (offset by dx).
    static TPoint PictureCentre(TKovSlideItem* item, int dx = 0)
    {
        return item->Picture->ClientToScreen(item->Picture->Width() / 2 + dx,
                                             item->Picture->Height() / 2);
    }
    TPoint Origin() const { return Services->ServiceForm->ClientToScreen({0, 0}); }
    // A screen point in the window's coordinates, as SDL's mouse events give them.
    TPoint InWindow(TPoint p) const
    {
        const TPoint origin = Origin();
        return {p.X - origin.X, p.Y - origin.Y};
    }
    // A mouse event of the left button to the main window, then a short pump.
    void PushMouse(uint32_t type, TPoint p, bool held)
    {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = WindowId();
            e.motion.x = p.X;
            e.motion.y = p.Y;
            e.motion.state = held ? SDL_BUTTON_LMASK : 0;
        } else {
            e.button.windowID = WindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = p.X;
            e.button.y = p.Y;
        }
        SDL_PushEvent(&e);
        PumpAWhile(3);
    }
    void Click(TPoint p)
    {
        PushMouse(SDL_MOUSEMOTION, p, false);
        PushMouse(SDL_MOUSEBUTTONDOWN, p, true);
        PushMouse(SDL_MOUSEBUTTONUP, p, false);
    }
    // A key pressed and released in the main window, with Ctrl or Alt (mod KMOD_LCTRL or
    // KMOD_LALT) held around it; a short pump after each event.
    void PressKey(SDL_Keycode sym, SDL_Scancode code, uint16_t mod = KMOD_NONE)
    {
        auto push = [&](uint32_t type, SDL_Keycode k, SDL_Scancode c, uint16_t m) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = WindowId();
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = k;
            e.key.keysym.scancode = c;
            e.key.keysym.mod = m;
            SDL_PushEvent(&e);
            PumpAWhile(2);
        };
        const bool alt = mod & KMOD_LALT;
        const SDL_Keycode held = alt ? SDLK_LALT : SDLK_LCTRL;
        const SDL_Scancode heldCode = alt ? SDL_SCANCODE_LALT : SDL_SCANCODE_LCTRL;
        if (mod)
            push(SDL_KEYDOWN, held, heldCode, mod);
        push(SDL_KEYDOWN, sym, code, mod);
        push(SDL_KEYUP, sym, code, mod);
        if (mod)
            push(SDL_KEYUP, held, heldCode, KMOD_NONE);
    }
    // One key event to a window, nothing pumped.
    static void PushKey(uint32_t window, SDL_Keycode key, bool down, uint16_t mod)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    // A left click at (x, y) of a window, nothing pumped.
    static void PushClick(uint32_t window, int32_t x, int32_t y)
    {
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.windowID = window;
        m.motion.x = x;
        m.motion.y = y;
        SDL_PushEvent(&m);
        for (uint32_t type : {uint32_t(SDL_MOUSEBUTTONDOWN), uint32_t(SDL_MOUSEBUTTONUP)}) {
            SDL_Event b{};
            b.type = type;
            b.button.windowID = window;
            b.button.button = SDL_BUTTON_LEFT;
            b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            b.button.clicks = 1;
            b.button.x = x;
            b.button.y = y;
            SDL_PushEvent(&b);
        }
    }

    int PumpRounds = 500;  // PumpUntil's default
};

// The texts of the captions under root that a window shows cut ("Transition effe..."): the
// caption fits its text to its room with the font it draws with, as it paints. Captions that
// are hidden, or under a hidden control, are not looked at.
inline std::vector<std::string> CutCaptions(TFrameControl* root)
{
    std::vector<std::string> cut;
    std::function<void(TFrameControl*)> walk = [&](TFrameControl* c) {
        if (!c || !c->GetVisible())
            return;
        if (auto* caption = dynamic_cast<TFrameCaption*>(c);
            caption && !caption->GetText().empty() && caption->Width() > 0 &&
            caption->Mode() == 2)
            cut.push_back(UnicodeToUTF8(caption->GetText()));
        for (int32_t i = 0; i < c->ChildCount(); ++i)
            walk(c->GetChild(i));
    };
    walk(root);
    return cut;
}

}  // namespace kov::test
