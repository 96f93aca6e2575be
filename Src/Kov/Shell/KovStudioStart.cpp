// KovStudioStart - how KovVantorStudio starts.
#include "KovStudioStart.h"
#include "ShellSeam.h"
#include "qxFrameColorHelper.h"
#include "qxIni.h"
#include "ProgramTypes.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxApplication.h"
#include "qxButtonGenerator.h"
#include "qxControlStyles.h"
#include "qxDrawFrameForm.h"
#include "qxFrameControlStyles.h"
#include "qxFrameControls.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyStudioCommandLine.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <unistd.h>

namespace kov {

namespace {

constexpr int32_t kMinClientWidth = 600, kMinClientHeight = 500;

struct TModeSwitch {
    const char16_t* Text;
    TStudioRunMode Mode;
};

constexpr TModeSwitch kModeSwitches[] = {
    {u"-encoder", TStudioRunMode::Encoder},
    {u"-frameserver", TStudioRunMode::FrameServer},
    {u"-audserver", TStudioRunMode::AudioServer},
    {u"--export", TStudioRunMode::Export},
    {u"--publish", TStudioRunMode::Publish},
    {u"--help", TStudioRunMode::Help},
};

// Says on standard error what ended the program, then ends it with 217 at once: nothing that
// may depend on the broken state runs.
[[noreturn]] void ExitUncaught(const char* what)
{
    std::fprintf(stderr, "KovVantorStudio: stopped by an error: %s\n",
                 what && *what ? what : "an unknown error");
    std::fflush(stderr);
    _exit(kExitUncaught);
}

// text broken into lines of at most width bytes at spaces (a longer word stays whole): SDL's
// own message box neither wraps nor shows itself when it is wider than the screen.
std::string WrapForBox(const std::string& text, size_t width)
{
    std::string out, line;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        if (end < text.size() && text[end] == '\n') {
            out += line + "\n";
            line.clear();
        }
        start = end + 1;
    }
    return out + line;
}

// The terminate handler: the escaped exception's text when there is one.
[[noreturn]] void ExitTerminated()
{
    if (const std::exception_ptr escaped = std::current_exception()) {
        try {
            std::rethrow_exception(escaped);
        } catch (const std::exception& e) {
            ExitUncaught(e.what());
        } catch (...) {
        }
    }
    ExitUncaught(nullptr);
}

// The root control of the main window: it carries the window's style set (light or dark, at
// the screen's scale), which every control below reads.
class TMainWindowRoot : public TFrameControl {
public:
    TMainWindowRoot(TDrawFrame* frame, bool dark, float ppiX, float ppiY) : TFrameControl(frame)
    {
        if (TStylesStore* store = GetStylesStore(dark ? 1 : 0))
            FStyles = New<TControlStyles>(store, ppiX, ppiY);
    }
    void Dispose() override
    {
        FStyles = nullptr;
        TFrameControl::Dispose();
    }
    TControlStyles* GetStyles() override { return FStyles.Get(); }

private:
    TRef<TControlStyles> FStyles;
};

// The editor's main window. Closing it frees it, and that ends the application.
class TMainWindowForm : public TDrawFrameForm {
public:
    TMainWindowForm() : TDrawFrameForm(false) {}
    void CloseQuery(uint8_t& action) override { action = caFree; }
    void Dispose() override
    {
        Root = nullptr;
        TDrawFrameForm::Dispose();
        if (Application)
            Application->Terminate();
    }
    const UnicodeString Name = u"MainWindow";
    TRef<TMainWindowRoot> Root;
};

}  // namespace

TStudioRunMode SelectRunMode(const UnicodeString& arg1)
{
    for (const TModeSwitch& s : kModeSwitches)
        if (arg1 == s.Text)
            return s.Mode;
    return TStudioRunMode::Editor;
}

TTerminateHelper* CurrentTerminateHelper = nullptr;

TTerminateHelper::TTerminateHelper(int32_t timeoutMs) : FTimeoutMs(timeoutMs)
{
    HookApplication();
}

void TTerminateHelper::HookApplication()
{
    if (!Application || FHooked)
        return;
    Application->OnTerminate = TNotifyMethod(this, &TTerminateHelper::TerminateHook);
    FHooked = true;
}

void TTerminateHelper::Dispose()
{
    if (FHooked && Application)
        Application->OnTerminate = nullptr;
    FHooked = false;
    Start();
    TRefObject::Dispose();
}

void TTerminateHelper::TerminateHook(TRefObject*) { Start(); }

void TTerminateHelper::Start()
{
    if (FArmed.exchange(true))
        return;
    ++FStarts;
    const int32_t timeout = FTimeoutMs;
    // Detached: it shares nothing with the program and must outlive every object.
    std::thread([timeout] {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
        _exit(kExitShutdownHung);
    }).detach();
}

void InstallUncaughtExceptionExit() { std::set_terminate(&ExitTerminated); }

const char* StudioHelpText()
{
    return "Usage: KovVantorStudio [PROJECT.kov] [-dark | -light] [-tableview]\n"
           "       KovVantorStudio --export SHOW.kov OUT.mp4 [--size WxH] [--fps R]\n"
           "       KovVantorStudio --publish PROJECT.kov TARGET [--kind exe|scr|zip|mac]\n"
           "       KovVantorStudio --help\n"
           "\n"
           "Without a mode the editor opens, with PROJECT.kov when one is named.\n"
           "  -dark, -light   the editor's appearance (over the setting; -dark wins)\n"
           "  -tableview      the slide table view is reachable with Ctrl+Tab\n"
           "  --export        exports a project to an MP4 file (H.264 + AAC), headless;\n"
           "                  --size WxH and --fps R (or N/D) set the frame size and rate;\n"
           "                  exit status 0: written whole, 2: written with stand-ins for\n"
           "                  media that do not decode (named), 1: not written\n"
           "  --publish       publishes a project: the player with the packed show, a\n"
           "                  screen saver (TARGET ending in .scr), a zip, or a Mac bundle\n"
           "                  (--kind exe|scr|zip|mac)\n"
           "  --help          prints this text\n"
           "The export dialogs start the program itself with -encoder JOB, -frameserver and\n"
           "-audserver; those are not for typing.\n";
}

int32_t RunStudio(const std::vector<UnicodeString>& args, const TStudioModes& modes,
                  int32_t timeoutMs)
{
    const TStudioRunMode mode = SelectRunMode(args.size() > 1 ? args[1] : UnicodeString());
    if (mode == TStudioRunMode::Help) {
        std::fputs(StudioHelpText(), stdout);
        std::fflush(stdout);
        return 0;
    }
    auto watchdog = New<TTerminateHelper>(timeoutMs);
    CurrentTerminateHelper = watchdog.Get();
    int32_t code = 1;
    const bool usersJob = mode == TStudioRunMode::Export || mode == TStudioRunMode::Publish;
    try {
        switch (mode) {
        case TStudioRunMode::Encoder:
        case TStudioRunMode::FrameServer:
        case TStudioRunMode::AudioServer: {
            std::vector<UnicodeString> workerArgs = args;
            if (workerArgs.size() < 3)
                workerArgs.resize(3);  // an absent job reads as empty text
            code = modes.Worker ? modes.Worker(workerArgs) : 1;
            break;
        }
        case TStudioRunMode::Export: code = modes.Export ? modes.Export(args) : 1; break;
        case TStudioRunMode::Publish: code = modes.Publish ? modes.Publish(args) : 1; break;
        case TStudioRunMode::Editor: code = modes.Editor ? modes.Editor(args) : 1; break;
        case TStudioRunMode::Help: break;
        }
    } catch (const ESettingsMissing& e) {
        std::fprintf(stderr, "KovVantorStudio: cannot start: %s\n", e.what());
        code = 1;
    } catch (const std::exception& e) {
        if (!usersJob)
            ExitUncaught(e.what());
        std::fprintf(stderr, "KovVantorStudio: %s\n", e.what());
        code = 1;
    } catch (...) {
        ExitUncaught(nullptr);
    }
    // From here the process has the watchdog's time to finish.
    CurrentTerminateHelper = nullptr;
    watchdog = nullptr;
    return code;
}

TQxForm* CreateMainWindow()
{
    TKovProgram* program = GetKovProgram();
    // Whichever main window is made: the button wizard's preset collections (the program's
    // read-only one and the user's) and the colour dialog's recent colours, kept in the
    // settings' section "ColorCache".
    ButtonPresetsBuiltinFolder = IncludeTrailingBackslash(program->BuiltinStylesFolder);
    ButtonPresetsUserFolder = program->UserStylesFolder;
    if (program->Ini)
        RecentColors()->Bind(program->Ini->ForceSection(u"ColorCache"));
    if (TQxForm* (*mainWindow)() = ShellSeam().Get().MainWindow)
        return mainWindow();
    auto* form = new TMainWindowForm();
    form->SetKind(1);
    if (form->Controller)
        form->SetBounds(form->Controller->GetDefaultBounds());
    const TFrameDevice* device = form->Device();
    const float ppiX = device ? device->PixelsPerInchX : 96.f;
    const float ppiY = device ? device->PixelsPerInchY : 96.f;
    form->Root = New<TMainWindowRoot>(form->RootFrame(), program->DarkAppearance, ppiX, ppiY);
    TMainWindowRoot* root = form->Root.Get();
    if (TControlStyles* styles = root->GetStyles())
        form->Color = styles->DlgFone;
    const TSize client = form->GetClientSize();
    root->SetSize(client.Width, client.Height);
    form->OnResize = [root](int32_t w, int32_t h) { root->SetSize(w, h); };
    form->SetCaption(program->ProductTitle);
    form->SetVisible(true);
    // The client area never gets smaller than its minimum at the style set's scale.
    if (SDL_Window* w = SDL_GetWindowFromID(uint32_t(form->Controller->ExistingHandle()))) {
        const int minW = root->ScaleX(kMinClientWidth), minH = root->ScaleY(kMinClientHeight);
        SDL_SetWindowMinimumSize(w, minW, minH);
        int cw = 0, ch = 0;
        SDL_GetWindowSize(w, &cw, &ch);
        if (cw < minW || ch < minH)
            SDL_SetWindowSize(w, std::max(cw, minW), std::max(ch, minH));
    }
    return form;
}

int32_t RunEditorMode(const std::vector<UnicodeString>&)
{
    try {
        if (!Application)
            CreateApplication();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KovVantorStudio: no window system: %s\n", e.what());
        return 1;
    }
    // Without a display SDL falls back to a driver that shows nothing; only a caller who asked
    // for such a driver gets one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!driver || ((std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
                    !(asked && *asked))) {
        std::fprintf(stderr, "KovVantorStudio: no display for the editor (is DISPLAY set?)\n");
        return 1;
    }
    Application->SetTitle(u"KOV Vantor Studio");
    GetLog()->WriteLine(u"AppDir: " + IncludeTrailingBackslash(AppPath));
    if (CurrentTerminateHelper)
        CurrentTerminateHelper->HookApplication();
    try {
        // The main window opens once the options are loaded (after a first run's import).
        GetKovProgram([] { CreateMainWindow(); });
        Application->Run();
    } catch (const std::exception& e) {
        // Started from a desktop menu nobody reads standard error: the user sees what stopped
        // the editor (RunStudio then writes it there too and sets the exit code).
        const std::string text = WrapForBox(
            std::string("KOV Vantor Studio stopped because of an error.\n\n") + e.what(), 60);
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "KOV Vantor Studio", text.c_str(),
                                 nullptr);
        throw;
    }
    RecentColors()->Bind(nullptr);
    return 0;
}

}  // namespace kov
