// UnitMainPreview - the show preview: the open project written as "PreviewKovProject.kov" and
// played by the player program on a chosen display from a chosen time, the window waiting
// (disabled) until the player has ended.
#include "UnitMain.h"
#include "KovDocShowKeys.h"
#include "KovShowDocument.h"
#include "UnitMainPublish.h"
#include "UnitMainLayout.h"
#include "UnitMainToolbars.h"
#include "KovPreviewHelper.h"
#include "BuildExecutable.h"
#include "KovLangTexts.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovProjectUtils.h"
#include "ProgramTypes.h"
#include "qxDrawFormServices.h"
#include "qxFrameControls.h"
#include "qxIni.h"
#include "qxSlidePanel.h"
#include "qxToolBarStore.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <SDL2/SDL.h>
#include <cstdio>

namespace kov {

namespace {

// Null when the services are not the drawing kind, when there is no service form or controller, or
// when SDL knows no window by that handle. Callers test the result before asking for a position or
// display.
SDL_Window* MainSdlWindow(TFormServices* services)
{
    auto* s = dynamic_cast<TDrawFormServices*>(services);
    if (!s || !s->ServiceForm || !s->ServiceForm->Controller)
        return nullptr;
    return SDL_GetWindowFromID(uint32_t(s->ServiceForm->Controller->ExistingHandle()));
}

// Joins the arguments from index from on with single spaces: {"a", "b", "c"} from 1 gives "b c",
// and a from past the end gives an empty string. StartPreview passes 1, so element 0 stays out of
// its note.
UnicodeString JoinArgs(const TPreviewCommand& c, size_t from)
{
    UnicodeString s;
    for (size_t i = from; i < c.size(); ++i) {
        if (!s.empty())
            s += u' ';
        s += c[i];
    }
    return s;
}

}  // namespace

// The dialog hook answers first when it is set. Otherwise SDL is asked only once its video part is
// running, and a zero or negative (error) count becomes 1, so the SDL path always reports at least
// one display.
int32_t TMainFrame::PreviewMonitorCount()
{
    if (Publishing && Publishing->Dialogs.MonitorCount)
        return Publishing->Dialogs.MonitorCount();
    const int n = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 1;
    return n < 1 ? 1 : n;
}

// Returns a display number counted from 1. With one monitor, or a nonzero stored setting, nothing
// is asked. The stored number is returned unchecked: a 3 with two monitors attached comes back as
// 3, and StartPreview's range check turns it down.
int32_t TMainFrame::ChoosePreviewDisplay(bool anchor)
{
    const int32_t monitors = PreviewMonitorCount();
    if (monitors <= 1)
        return 1;
    const int32_t n = GetKovProgram()->ReadInt(u":Main:sav_displaynumber:0");
    if (n != 0)
        return n;
    // The chooser opens under the preview item of the tool bars, else at the window's corner.
    int32_t x = 0, y = 0;
    TFrameControl* item = ToolEvents && ToolEvents->Store
                              ? ToolEvents->Store->FindItem(anchor ? u"preview" : u"previewslide")
                              : nullptr;
    if (item) {
        const TPoint p = item->Frame()->GetScreenOrigin();
        x = p.X;
        // Just below the item: with an origin at 40, a height of 24 and a scaled gap of 10, y is
        // 74.
        y = p.Y + ScaleY(10) + item->Height();
    } else if (SDL_Window* w = MainSdlWindow(FormServices)) {
        SDL_GetWindowPosition(w, &x, &y);
    }
    if (Publishing && Publishing->Dialogs.ChooseDisplay)
        return Publishing->Dialogs.ChooseDisplay(x, y, monitors);
    // No chooser yet: the display that shows the window.
    SDL_Window* w = MainSdlWindow(FormServices);
    const int index = w ? SDL_GetWindowDisplayIndex(w) : 0;
    // SDL counts displays from 0 and reports errors as a negative index: index 1 gives display 2,
    // and an error falls back to display 1.
    return index < 0 ? 1 : index + 1;
}

bool TMainFrame::PreviewRunning() const
{
    return Publishing && Publishing->PreviewRunning;
}

// Returns true only when the worker took the task. The checks up to the display range leave
// without having disabled the window; after that, every outcome has to pass through
// OnPreviewFinished.
bool TMainFrame::StartPreview(int32_t timeMs, bool alwaysChoose, bool videoStyle,
                              TIniFile* document, bool anchor)
{
    if (!Publishing || Publishing->PreviewRunning || !FProject)
        return false;
    // A document handed in is enough to go on with even when the project has no slides.
    const bool hasSlides = FProject->Slides && FProject->Slides->GetCount() > 0;
    if (!hasSlides && !document)
        return false;
    TKovProgram* program = GetKovProgram();
    const UnicodeString temp = program->GetTempFolder();
    if (temp.empty() || !DirectoryExists(temp)) {
        ProjectBox("NoTempFolder",
                   GetLangText(u"Messages", u"NoTempFolder", u"The temporary folder is missing:") +
                       u"\r" + temp,
                   GetLangText(u"Messages", u"Caption_Error", u"Error"), 1,
                   {GetLangText(u"Common", u"BtnOK", u"OK")}, 0, 0);
        return false;
    }
    if (PreviewPlaying) {  // the embedded preview pauses
        PauseEmbeddedPreview();
        Note("PreviewPaused");
    }
    int32_t display = 0;
    const int32_t monitors = PreviewMonitorCount();
    if (alwaysChoose || program->ReadInt(u":Main:sav_displaynumber:0") >= 1) {
        display = ChoosePreviewDisplay(anchor);
    } else {
        int32_t index = 0;
        if (Publishing->Dialogs.WindowMonitor) {
            index = Publishing->Dialogs.WindowMonitor();
        } else if (SDL_Window* w = MainSdlWindow(FormServices)) {
            index = SDL_GetWindowDisplayIndex(w);
        }
        // An SDL error gives 0 here, which the range check below refuses, unlike
        // ChoosePreviewDisplay, which falls back to 1.
        display = index < 0 ? 0 : index + 1;
    }
    if (display < 1 || display > monitors) {
        Note("PreviewNoDisplay:" + std::to_string(display));
        return false;
    }
    // From here on the window is locked, so no early return may be added: only OnPreviewFinished
    // clears this flag and enables the window again.
    Publishing->PreviewRunning = true;
    SetUIEnabled(false);
    const UnicodeString showFile = Publishing->PreviewProjectFile.empty()
                                       ? program->GetPreviewProjectFile()
                                       : Publishing->PreviewProjectFile;
    bool written = false;
    // A failure while building or saving only leaves written false. The code below then takes the
    // refused path, which undoes the lock.
    try {
        TRef<TIniFile> ini;
        if (videoStyle && document) {
            ini = New<TIniFile>();
            // The style keys below are written into this separate document, not into the caller's.
            ini->Assign(document);
        } else {
            ini = New<TIniFile>();
            Publishing->ExeBuilder->PrepareProjectForPlayer(ini.Get(), FProject.Get());
        }
        if (videoStyle) {
            // The video style goes into the preview's own document: the project itself is
            // never touched, so it is neither changed nor marked modified by a preview.
            WriteDoc(ini.Get(), DocKey::ControlPanel, true);
            WriteDoc(ini.Get(), DocKey::NavSchema, u"Video style");
            // A document that was handed in keeps the navigation bar options it came with.
            if (!document)
                WriteDefaultNavBarOptions(ini.Get());
        }
        written = SaveIniToFile(ini.Get(), showFile);
    } catch (const std::exception& e) {
        Note(std::string("PreviewWriteFailed:") + e.what());
    }
    // Created at the first preview and kept for later ones. The handler is set before Start, so no
    // finished task can go unreported.
    if (!Publishing->PreviewWorker) {
        Publishing->PreviewWorker = New<TPreviewThread>();
        Publishing->PreviewWorker->OnFinished = [this](TPreviewThread* t,
                                                       const TPreviewCommand& c, bool started) {
            OnPreviewFinished(t, c, started);
        };
        Publishing->PreviewWorker->Start();
    }
    const UnicodeString player =
        Publishing->PlayerExe.empty() ? program->PlayerExe : Publishing->PlayerExe;
    const TPreviewCommand command = PreviewPlayerCommand(player, display, showFile, timeMs);
    // Without a written show file the worker is not asked at all.
    const bool started = written && Publishing->PreviewWorker->StartTask(command);
    Note("Preview:" + UnicodeToUTF8(JoinArgs(command, 1)) + (started ? "" : " (refused)"));
    // A refused task gets the same cleanup as one that ran, called directly with started false.
    if (!started)
        OnPreviewFinished(Publishing->PreviewWorker.Get(), command, false);
    return started;
}

bool TMainFrame::PreviewFromStart()
{
    return StartPreview(0, true, false, nullptr, true);
}

// The time stays 0, the start of the show, when there is no project, no current slide or an index
// out of range.
bool TMainFrame::PreviewFromCurrentSlide()
{
    int32_t time = 0;
    if (FProject && FProject->Slides) {
        TSlides* slides = FProject->Slides;
        const int32_t index = slides->GetCurrentIndex();
        if (index >= 0 && index < slides->GetCount())
            if (TSlide* slide = slides->GetItem(index))
                time = slide->GetStartTime();
    }
    return StartPreview(time, true, false, nullptr, false);
}

void TMainFrame::PreviewFromEmbedded(TRefObject*, TIniFile* document, int32_t timeMs)
{
    // The result is not needed: the document is freed whether or not the preview started, since by
    // now the show has been written to its own file.
    StartPreview(timeMs, false, true, document, true);
    if (document)
        Free(document);  // the request handed it over
}

// Undoes what StartPreview set up, for a player that ended and for one that never started.
void TMainFrame::OnPreviewFinished(TPreviewThread*, const TPreviewCommand& command, bool started)
{
    // The show file's path is the argument after "-filename", at index 4. If the order of the
    // player's arguments changes, this test must change with it, or the temporary file stays
    // behind.
    if (command.size() >= 5 && command[3] == u"-filename") {
        const std::string file = UnicodeToUTF8(command[4]);
        std::remove(file.c_str());  // a file already gone is fine
    }
    StatusMediaFileName.clear();
    SetUIEnabled(true);
    if (Publishing)
        Publishing->PreviewRunning = false;
    Note(started ? "PreviewEnded" : "PreviewNotStarted");
    if (SlidePanel)
        SlidePanel->SetFocus();
}

void TMainFrame::BuildEmbeddedPreview()
{
    // Builds once: later calls, and calls before the pane exists, do nothing.
    if (EmbeddedPreview || !MiddlePanel || !MiddlePanel->PreviewPane)
        return;
    EmbeddedPreview = CreateEmbeddedPreview(this, MiddlePanel->PreviewPane).Detach();
    TFrameKovPreview* preview = EmbeddedPreview->Preview;
    preview->SetName(u"EmbeddedPreview");
    // Keeps the two flags opposite. StartPreview and CanCloseProject read PreviewPlaying to learn
    // whether the embedded preview must be paused first.
    preview->OnPlayingChanged = [this](bool playing) {
        PreviewPlaying = playing;
        PreviewPaused = !playing;
    };
    // A hook set earlier is kept. A missing preview counts as paused, so nobody waits for one that
    // does not exist.
    if (!Hooks.PreviewPaused)
        Hooks.PreviewPaused = [this] {
            return !EmbeddedPreview || !EmbeddedPreview->Preview ||
                   EmbeddedPreview->Preview->IsPaused();
        };
    preview->ShowProject();
}

// The caller owns the returned reference. The handler holds the frame as a plain pointer, so the
// frame must outlive the helper.
TRef<TKovPreview> CreateEmbeddedPreview(TMainFrame* frame, TFrameControl* host)
{
    auto helper = TRef<TKovPreview>::Adopt(new TKovPreview(host));
    helper->OnShowFullPreview = [frame](TKovPreview* sender, TIniFile* document, int32_t ms) {
        frame->PreviewFromEmbedded(sender, document, ms);
    };
    return helper;
}

}  // namespace kov
