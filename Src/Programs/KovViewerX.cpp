// KovViewerX - the player program's main block.
//
// Reads its switches, opens the show they name (version check, password, screen-saver lock)
// and plays it. In a window (the default) the show panel plays it on the real clocks with the
// system's sound until the player closes: Esc or the show's end, exit code 0; 1 when no show
// opened or the window system could not be used. A headless run ("--headless") plays it
// through the show engine on an offscreen screen, frame after frame on a stepped clock (or in
// real time with "--realtime"), and writes the frames with "--out DIR".
#include "FileAccessStartup.h"
#include "KovShowModel.h"
#include "ImagingStartup.h"
#include "KovViewerStartup.h"
#include "MainUnit.h"
#include "MediaStartup.h"
#include "ObjectsStartup.h"
#include "PlatformStartup.h"
#include "SceneStartup.h"
#include "ShowStartup.h"
#include "TextStartup.h"
#include "Dev3DStartup.h"
#include "ControlLibStartup.h"
#include "GuiStartup.h"
#include "qxEnginePlayerViewer.h"
#include "qxHeadlessRun.h"
#include "PlayerStartup.h"
#include "PlayerWiring.h"
#include "ProjectStartup.h"
#include "Startup.h"
#include "SysLog.h"
#include "SysObj.h"
#include "TransitionsStartup.h"
#include "qxLog.h"
#include "qxPlayerDialogs.h"
#include "qxPlayerRun.h"
#include "qxScreenSaverUtils.h"
#include "qxUTF8.h"
#include "qyCommandLine.h"
#include "qyFileUtils.h"
#include "qyLog.h"
#include <SDL2/SDL_hints.h>
#include <cstdio>
#include <malloc.h>
#include <strings.h>

namespace {

using namespace kov;

// The window of a run without the show panel: the terminal.
class TTerminalWindow : public TPlayerWindow {
public:
    void SetCaption(const UnicodeString&) override {}
    void SetCursorHiding(int32_t, int32_t) override {}
    bool CursorHidden() override { return false; }
    void KeepAwake() override {}
    void ToggleFullScreen() override {}
    void QueueUpdate() override {}
    void Close() override {}
    void Terminate(int32_t code) override { ExitCode = code; }
    int32_t ExitCode = 0;
};

// The show of the command line through the engine: frame after frame on the stepped clock,
// or in real time with "--realtime" (the program's clock and SDL audio; rows only, no pictures).
int RunHeadless(const TCommandLine& line, const THeadlessOptions& options, TTerminalWindow& window)
{
    auto viewer =
        New<TEnginePlayerViewer>(TSize{options.Width, options.Height}, options.Realtime);
    auto main = New<TPlayerMain>(&window, viewer.Get(), &line, ExeName);
    const bool opened = main->OpenFromCommandLine(nullptr);
    if (opened)
        GetLog()->WriteLine(u"Init Ok");
    GetLog()->WriteLine(u"Init Finish");
    int code = 1;
    if (!opened) {
        std::fprintf(stderr, "KovViewerX: no show to play\n");
    } else if (!viewer->Engine()) {
        std::fprintf(stderr, "KovViewerX: %s\n", UnicodeToUTF8(viewer->LastError).c_str());
    } else if (std::fprintf(stderr, "KovViewerX: %s opened (start %d ms)\n",
                            UnicodeToUTF8(main->ShowArgPath).c_str(), int(viewer->StartMs)),
               // How often the show was read: once, whoever plays it.
               std::fprintf(stderr, "KovViewerX: show loads %d, walks of its times %d\n",
                            int(ShowLoadCounts().Loads), int(ShowLoadCounts().TimeWalks)),
               options.OutDir.empty() && options.Frames == 0) {
        // Nothing asked to be rendered: the show opened, which is all a bare run checks.
        code = 0;
    } else {
        THeadlessRecorder recorder;
        UnicodeString error;
        const bool record = !options.OutDir.empty();
        if (record && !recorder.Open(options.OutDir, !options.Realtime, error)) {
            std::fprintf(stderr, "KovViewerX: %s\n", UnicodeToUTF8(error).c_str());
        } else {
            THeadlessRecorder* rows = record ? &recorder : nullptr;
            const int32_t done = options.Realtime
                                     ? RunRealtimeFrames(*viewer, options, rows, error)
                                     : RunSteppedFrames(*viewer, options, rows, error);
            recorder.Close();
            UnicodeString reason;
            code = THeadlessRecorder::ExitCodeOf(options.Frames, done, reason);
            if (done == 0 || !error.empty())
                code = 1;
            if (!error.empty())
                std::fprintf(stderr, "KovViewerX: %s\n", UnicodeToUTF8(error).c_str());
            else if (code != 0)
                std::fprintf(stderr, "KovViewerX: %s\n", UnicodeToUTF8(reason).c_str());
            else
                std::fprintf(stderr, "KovViewerX: %d frames\n", int(done));
        }
    }
    main.Reset();
    viewer.Reset();
    GetScreenSaverUtils()->Stop();
    WriteStopBanner(GetLog());
    return code;
}

int Run(int argc, char** argv)
{
    TRef<TCommandLine> line = TCommandLine::FromArgs(argc, argv);
    SetProgramCommandLine(line);
    THeadlessOptions headless;
    UnicodeString error;
    if (!ReadHeadlessOptions(*line, headless, error)) {
        std::fprintf(stderr, "KovViewerX: %s\n", UnicodeToUTF8(error).c_str());
        return 1;
    }
    PlayerHeadless = headless.Headless;
    ApplyLogSwitches(*line);

    TTerminalWindow window;
    if (headless.Headless)
        return RunHeadless(*line, headless, window);
    const int code = RunPlayer(*line, ExeName);
    GetScreenSaverUtils()->Stop();
    WriteStopBanner(GetLog());
    return code;
}

bool HasArgument(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (strcasecmp(argv[i], name) == 0)
            return true;
    return false;
}

// A headless run needs no window system: the GUI framework starts only for the window.
bool AskedHeadless(int argc, char** argv)
{
    return HasArgument(argc, argv, "--headless");
}

constexpr const char* kUsage =
    "Usage: KovViewerX [SHOW] [switches]\n"
    "Plays a show: a plain project (.kov), a packed show (.kovshow, .kovvantor, .exe), or,\n"
    "when none is named, the show appended to the program itself (a published show).\n"
    "\n"
    "  SHOW                  the show or project to play\n"
    "  -filename PROJECT     plays a plain project whatever its name\n"
    "  -display N            plays full screen on monitor N (from 1)\n"
    "  -slide N              starts at slide N\n"
    "  -time MS              starts MS milliseconds into the show\n"
    "  -startup              Enter ends the player with exit code 1 (a start-up show)\n"
    "  -nomouse              the mouse is ignored\n"
    "  -noicc, -icc PROFILE  no colour management, or the display profile to use\n"
    "  -log, -filelog        log to standard error, or to the log file beside the program\n"
    "  /s                    plays as the screen saver (in $XSCREENSAVER_WINDOW when set)\n"
    "  --headless            plays without a window on a stepped clock (no display needed)\n"
    "  --frames N            headless: plays N frames (default: to the show's end)\n"
    "  --fps R               headless: frames a second (default 25)\n"
    "  --size WxH            headless: the frame size (default: the show's own)\n"
    "  --out DIR             headless: writes the frames as BMP files with frames.csv\n"
    "  --realtime            headless: on the real clock with sound, no frames written\n"
    "  --help                prints this and exits\n"
    "\n"
    "In a window Esc or the show's end closes the player with exit code 0; exit code 1 when\n"
    "no show opened or there is no display.\n";

}  // namespace

int main(int argc, char** argv)
{
    if (HasArgument(argc, argv, "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // No leak report at exit, so no live-object list either: it costs a lock per object.
    kov::NoLeakReport = true;
    kov::SetLiveObjectList(false);
    // SIGTERM and SIGINT end the player as they end any program (a screen-saver daemon ends its
    // hack so, a session its programs). SDL's own handlers would turn them into a quit event
    // that the window system layer does not act on: the player played on until killed.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The libraries' seams first: a module may ask its library's seam from its start on.
    kov::InstallPlayerSeams();
    kov::StartModules(kov::BaseModuleSteps());
    kov::StartModules(kov::ImagingModuleSteps());
    kov::StartModules(kov::TextModuleSteps());
    kov::StartModules(kov::MediaModuleSteps());
    kov::StartModules(kov::FileAccessModuleSteps());
    kov::StartModules(kov::ObjectsModuleSteps());
    kov::StartModules(kov::TransitionsModuleSteps());
    kov::StartModules(kov::ProjectModuleSteps());
    kov::StartModules(kov::PlatformModuleSteps());
    kov::StartModules(kov::Dev3DModuleSteps());
    // The control library draws into the GUI framework's windows: a headless run has neither.
    if (!AskedHeadless(argc, argv)) {
        kov::StartModules(kov::GuiModuleSteps());
        kov::StartModules(kov::ControlLibModuleSteps());
    }
    kov::StartModules(kov::SceneModuleSteps());
    kov::StartModules(kov::ShowModuleSteps());
    kov::StartModules(kov::PlayerModuleSteps());
    // Decoded pictures come and go by the slide (tens of megabytes each): in the player blocks
    // of that size are mapped and handed back to the system when freed, in place of the
    // imaging start-up's choice of keeping them in the heaps for the next decode. A long
    // show's resident size would otherwise creep up with fragments; smaller blocks stay in
    // the heap, and a heap's free top goes back past the C library's usual 128 KiB.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    int code = 1;
    try {
        code = Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KovViewerX: %s\n", e.what());
    }
    kov::FinishModules();
    kov::RemovePlayerSeams();
    return code;
}
