// qxPlayerRun - the windowed player.
#include "qxPlayerRun.h"
#include "KovViewerStartup.h"
#include "SysLog.h"
#include "qxApplication.h"
#include "qxDrawFrameUtils.h"
#include "qxFrameControlStyles.h"
#include "qxKovShowViewer.h"
#include "qxPlayerWindow.h"
#include "qxScreenSaverUtils.h"
#include "qxX11Desktop.h"
#include "qxUTF8.h"
#include "qyCommandLine.h"
#include "qyLog.h"
#include <SDL2/SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace kov {

namespace {

// The window's size before the show asks for its own.
constexpr int32_t kFirstWidth = 640, kFirstHeight = 480;
constexpr int32_t kMinClientWidth = 320, kMinClientHeight = 180;

// The deferred start: runs once the message loop does.
class TPlayerStart : public TRefObject {
public:
    void Run(void*, int32_t, TRefObject*)
    {
        const bool opened = Main->OpenFromCommandLine(nullptr);
        if (opened)
            GetLog()->WriteLine(u"Init Ok");
        GetLog()->WriteLine(u"Init Finish");
        if (!opened) {
            Window->Terminate(1);
            return;
        }
        std::fprintf(stderr, "KovViewerX: %s opened (start %d ms)\n",
                     UnicodeToUTF8(Main->ShowArgPath).c_str(), int(Panel->Position));
        Form->SetVisible(true);
        const uint32_t id = uint32_t(Form->Controller->ExistingHandle());
        if (Host) {
            // The screen saver's window could not take the player: it plays full screen.
            if (!EmbedInXWindow(id, Host))
                PlaceWindow(*Window, 0, 0, kPlaceFullScreen, PlacementArea(false, {}));
        } else if (SDL_Window* w = SDL_GetWindowFromID(id)) {
            // The window's client area never gets smaller than this (the style's scale).
            const TControlStyles* styles = Panel->GetStyles();
            const double sx = styles ? styles->ScaleX : 1, sy = styles ? styles->ScaleY : 1;
            SDL_SetWindowMinimumSize(w, int(std::lround(kMinClientWidth * sx)),
                                     int(std::lround(kMinClientHeight * sy)));
        }
    }
    unsigned long Host = 0;  // the X window a screen-saver run plays in
    TPlayerMain* Main = nullptr;
    TPlayerFormWindow* Window = nullptr;
    TKovShowViewer* Panel = nullptr;
    TQxForm* Form = nullptr;
};

}  // namespace

int32_t RunPlayer(const TCommandLine& line, const UnicodeString& programPath)
{
    try {
        if (!Application)
            CreateApplication();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KovViewerX: no window system: %s (play it with --headless)\n",
                     e.what());
        return 1;
    }
    // Without a display SDL falls back to a driver that shows nothing: a show would play
    // unseen until killed. Only a caller who asked for such a driver gets one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && *asked)) {
        std::fprintf(stderr, "KovViewerX: no display to play in (is DISPLAY set?); play it with "
                             "--headless --out DIR\n");
        return 1;
    }
    UseXineramaMonitorsWhenMore();
    const std::optional<int32_t> display = DisplaySwitch(line);
    const bool wholeDesktop = UseWholeDesktop(line);

    auto form = New<TPlayerDrawForm>();
    form->SetCaption(kPlayerCaption);
    form->SetKind(1);
    // A stage is black: whatever the window shows before the show's first frame (its first
    // paint when it maps, a resize) must not flash the forms' white.
    form->Color = 0xFF000000u;
    const TRect area = PlacementArea(wholeDesktop, display);
    form->SetBounds(PlacementRect(kFirstWidth, kFirstHeight, kPlaceBorderless, area, {0, 0}));
    auto root = New<TFrameControl>(form->RootFrame());
    const TSize client = form->GetClientSize();
    root->SetSize(client.Width, client.Height);
    TFrameControl* rootControl = root.Get();
    form->OnResize = [rootControl](int32_t w, int32_t h) { rootControl->SetSize(w, h); };

    auto panel = New<TKovShowViewer>(root.Get());
    panel->SetActionsEnabled(true);
    panel->Display = display;
    panel->WholeDesktop = wholeDesktop;
    panel->Cover = line.HasKey(u"cover");
    TPlayerFormWindow window(form.Get(), line.HasRawArgument(u"-nomouse"));
    // A screen-saver run plays in the window the screen-saver daemon names, as that window is.
    const bool screenSaverRun = line.HasRawArgument(u"/s") || line.HasRawArgument(u"/S");
    const unsigned long host = screenSaverRun ? ScreenSaverHostWindow() : 0;
    panel->PlaceTarget = host ? nullptr : &window;
    auto viewer = New<TKovShowPanelViewer>(panel.Get());
    auto main = New<TPlayerMain>(&window, viewer.Get(), &line, programPath);
    window.Bind(main.Get(), viewer.Get());
    TPlayerMain* m = main.Get();
    panel->OnPosition = [m](int32_t time, int32_t duration, bool ended) {
        // The libraries for sound and video open once the show plays on the screen (or as
        // soon as something needs them): while they open no thread can start, and the start
        // makes several (the sound device's among them).
        if (time > 0)
            StartDeferredFFmpegLoad();
        m->OnPosition(time, duration, ended);
    };
    panel->OnAction = [m](const ObjectAction& command) { m->OnAction(command); };
    panel->OnCapture = [m](TBitmap* image) { m->OnCapture(image); };
    TQxForm* f = form.Get();
    panel->OnFirstFrame = [f] {
        if (!f->Visible)
            f->SetVisible(true);
    };

    form->KeyHandler = [m](TKeyboardData& key) {
        uint16_t k = key.Key;
        m->OnKey(key.Shift, k, key.Kind);
        if (k == 0)
            key.Handled = true;
    };
    GetLog()->WriteLine(u"DragDrop FN: ");

    auto start = New<TPlayerStart>();
    start->Host = host;
    start->Main = m;
    start->Window = &window;
    start->Panel = panel.Get();
    start->Form = f;
    Application->PostCall(TCallMethod(start.Get(), &TPlayerStart::Run), nullptr, 0, nullptr);
    int32_t code = 1;
    try {
        Application->Run();
        code = window.ExitCode;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KovViewerX: %s\n", e.what());
    }

    // Teardown: the panel stops first, then the player and its window, then the form.
    panel->SetPaused(true);
    viewer->DropCallbacks();
    window.Bind(nullptr, nullptr);
    form->KeyHandler = nullptr;
    form->OnResize = nullptr;
    panel->OnFirstFrame = nullptr;
    panel->PlaceTarget = nullptr;
    main.Reset();
    viewer->Detach();
    viewer.Reset();
    panel.Reset();
    root->FreeChildren();
    root.Reset();
    if (form->Visible)
        form->Hide();
    form.Reset();
    start.Reset();
    RestoreSDLMonitors();
    return code;
}

}  // namespace kov
