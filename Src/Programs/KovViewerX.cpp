// KovViewerX - the player program's main block.
//
// Reads its switches, opens the show they name (version check, password, screen-saver lock)
// and hands it to the show panel. A headless run ("--headless") plays it through the show
// engine on an offscreen screen, frame after frame on a stepped clock, and writes the frames
// with "--out DIR". The windowed player is not there yet: an opened show is reported as not
// playable in a window and the program ends with exit code 1.
#include "FileAccessStartup.h"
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
#include "qxEnginePlayerViewer.h"
#include "qxHeadlessRun.h"
#include "PlayerStartup.h"
#include "ProjectStartup.h"
#include "Startup.h"
#include "SysLog.h"
#include "SysObj.h"
#include "TransitionsStartup.h"
#include "qxLog.h"
#include "qxPlayerDialogs.h"
#include "qxScreenSaverUtils.h"
#include "qxUTF8.h"
#include "qyCommandLine.h"
#include "qyFileUtils.h"
#include "qyLog.h"
#include <cstdio>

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

// Stands where the engine's viewer will in a window: it takes the show and reports that it
// cannot play.
class TNotPlayableViewer : public TPlayerViewer {
public:
    void Open(TFileAccessor*, TIniFile*, int32_t startMs) override
    {
        Opened = true;
        StartMs = startMs;
    }
    bool GetPaused() override { return Paused; }
    void SetPaused(bool paused) override { Paused = paused; }
    int32_t GetPosition() override { return StartMs; }
    void SetPosition(int32_t ms) override
    {
        if (ms >= 0)
            StartMs = ms;
    }
    bool GetEnded() override { return false; }
    void ClearEnded() override {}
    bool CoversTime() override { return true; }
    bool DialogOpen() override { return false; }
    void CloseTopDialog() override {}
    void ShowHelp() override {}
    void RequestPrint() override {}
    bool MouseToEngine(uint8_t, int32_t, int32_t, int32_t, uint8_t,
                       const ObjectAction&) override
    {
        return false;
    }
    void DropCallbacks() override {}
    bool Opened = false;
    bool Paused = true;
    int32_t StartMs = 0;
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
                            UnicodeToUTF8(main->ShowArgPath).c_str(), int(viewer->StartMs));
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
    auto viewer = New<TNotPlayableViewer>();
    auto main = New<TPlayerMain>(&window, viewer.Get(), line.Get(), ExeName);
    GetLog()->WriteLine(u"DragDrop FN: ");
    const bool opened = main->OpenFromCommandLine(nullptr);
    if (opened)
        GetLog()->WriteLine(u"Init Ok");
    GetLog()->WriteLine(u"Init Finish");
    int code = 0;
    if (!opened) {
        code = 1;
    } else {
        std::fprintf(stderr, "KovViewerX: %s opened (start %d ms); not playable in a window yet: "
                             "play it with --headless --out DIR\n",
                     UnicodeToUTF8(main->ShowArgPath).c_str(), int(viewer->StartMs));
        code = 1;
    }
    main.Reset();
    GetScreenSaverUtils()->Stop();
    WriteStopBanner(GetLog());
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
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
    kov::StartModules(kov::SceneModuleSteps());
    kov::StartModules(kov::ShowModuleSteps());
    kov::StartModules(kov::PlayerModuleSteps());
    kov::NoLeakReport = true;
    int code = 1;
    try {
        code = Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KovViewerX: %s\n", e.what());
    }
    kov::FinishModules();
    return code;
}
