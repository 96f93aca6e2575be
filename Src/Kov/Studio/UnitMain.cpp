// UnitMain - the main window content: start-up, requests, events, keys and shut-down.
#include "UnitMain.h"
#include "BaseBackEnd.h"
#include "qxKovEffectData.h"
#include "qxKovUserEffects.h"
#include "qxIni.h"
#include "GetImageSizeThread.h"
#include "KovPreviewHelper.h"
#include "qxFileTreeHelper.h"
#include "UnitSoundRec.h"
#include "qxFileListPanel.h"
#include "KovActionTable.h"
#include "KovRecovery.h"
#include "qxKOVSlideManager.h"
#include "KovAudioExport.h"
#include "KovBackupProject.h"
#include "NewSlidePanelEvents.h"
#include "qxFileExts.h"
#include "qxFilesMonitor.h"
#include "qxKovMusicUtils.h"
#include "qxKovTimeline.h"
#include "qxKovWaveTracks.h"
#include "qxSlidePanel.h"
#include "KovLangTexts.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "KovWaveCacheHolder.h"
#include "ProgramTypes.h"
#include "qxActions.h"
#include "qxApplication.h"
#include "qxClipbrd.h"
#include "qxFormServices.h"
#include "qxDrawFormServices.h"
#include "qxFrameMessageBox.h"
#include "qxImage.h"
#include "qxMenuServices.h"
#include "qxUTF8.h"
#include "SDLInput.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyStudioCommandLine.h"
#include "winHooks.h"
#include <utility>
#include <SDL2/SDL.h>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace kov {

namespace {

// The window that InitControls registered last, not owned. It is null before the first start and
// after that window's Dispose, so the free functions below that read it have to test for null.
TMainFrame* GMainFrame = nullptr;

// ClipboardChanged looks for this text at the start of the clipboard. Text with any other
// beginning does not count as slides.
constexpr UnicodeString::value_type kSlidesClipboardPrefix[] = u";Kovalite-Slides-Clipboard-V9";
// Also the retry period: while SlidePanelBusy answers true, TimerTick leaves the timer running and
// asks again 10 ms later.
constexpr int32_t kProjectHandlerTimerMs = 10;

// The request a PostRequest carries.
class TMainRequest : public TRefObject {
public:
    explicit TMainRequest(int32_t code) : Code(code) {}
    // RequestHandler knows 1 to 4; any other value is dropped there without an error.
    int32_t Code;
};

// A command put off until the embedded preview is idle.
class TPendingCall : public TRefObject {
public:
    // Filled by RunWhenPreviewIdle and by PostCommand, and run by PostedCall. Whatever the
    // function captures must still be valid when the queue gets to it, which is why callers
    // capture strings by value.
    std::function<void()> Command;
};

// Hears the clipboard's change event and hands it to the window as code 102.
class TClipboardListener : public TEventHandler {
public:
    explicit TClipboardListener(TMainFrame* frame) : Frame(frame) {}
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override
    {
        if (Frame)
            Frame->HandleEvent(sender, code, param);
    }
    // Not owned. TMainFrame::Dispose sets it to null before freeing the listener, and HandleEvent
    // then drops the event.
    TMainFrame* Frame;
};

}  // namespace

TMainFrame* CurrentMainFrame() { return GMainFrame; }

// Stores the entry in Log first and then passes it to OnNote, so a listener that reads Log already
// finds the new entry there.
void TMainFrame::Note(const std::string& entry)
{
    Log.push_back(entry);
    if (OnNote)
        OnNote(entry);
}

// ---- TFormProjectHandler ----

TFormProjectHandler::TFormProjectHandler(TMainFrame* frame) : Frame(frame)
{
    KOV_ASSERT_MSG(frame, "UnitMain: TFormProjectHandler without its main window");
}

// The timer stops before the callbacks go, and the cleared running flag makes a late TimerTick
// return at once instead of reaching a window that is being torn down.
void TFormProjectHandler::Dispose()
{
    FTimer.Done();
    FTimerRunning = false;
    PendingPopupCallback = nullptr;
    SlidePanelBusy = nullptr;
    TEventHandler::Dispose();
}

// Gathers bursts of events: while a tick is pending, further calls change nothing, so an undo step
// followed by two selection changes leads to one WriteSlideInfo. The timer is made on first use,
// and only when the back end can create timers; without one the flag is still set and a direct
// TimerTick does the work.
void TFormProjectHandler::StartTimer()
{
    if (FTimerRunning)
        return;
    FTimerRunning = true;
    if (!FTimer.Handler && BaseBackEnd().CreateTimer) {
        FTimer.Init();
        FTimer.SetHandler(TTimerMethod(this, &TFormProjectHandler::TimerEvent));
        FTimer.SetInterval(kProjectHandlerTimerMs);
    }
    if (FTimer.Handler)
        FTimer.SetActive(true);
}

void TFormProjectHandler::TimerEvent(TTimerEvent*) { TimerTick(); }

void TFormProjectHandler::TimerTick()
{
    if (!FTimerRunning)
        return;
    if (SlidePanelBusy && SlidePanelBusy())
        return;  // fires again at the next period
    // Cleared before WriteSlideInfo, so an event raised while the information is written can start
    // the timer again instead of being swallowed by the running test.
    FTimerRunning = false;
    FTimer.Stop();
    if (Frame) {
        Frame->Note("SlideInfo");
        Frame->WriteSlideInfo();
    }
}

void TFormProjectHandler::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    (void)param;
    switch (code) {
    case 0:
        if (PendingPopupCallback) {
            // Moved out before the call, so the callback runs once and may set a new
            // PendingPopupCallback without having it wiped afterwards.
            auto cb = std::move(PendingPopupCallback);
            PendingPopupCallback = nullptr;
            cb();
        }
        break;
    case kProjectUndoChanged:
        // The handler listens on the shared project events, so a change in a project other than
        // the window's own must not mark this one modified.
        if (Frame && sender == Frame->GetProject()) {
            Frame->MarkModified();
            StartTimer();  // the slide count and the current slide's times may have changed
        }
        break;
    case kProjectCurrentSlide:
    case kProjectSlideSelected:
        // Selecting a slide refreshes the slide information but, unlike an undo change, does not
        // mark the project modified.
        if (Frame && sender == Frame->GetProject())
            StartTimer();
        break;
    case 101:
        if (Frame)
            Frame->Note("PreviewFollowsFocus");
        break;
    default: break;
    }
}

// ---- TMainFrame ----

TMainFrame::TMainFrame(TFrameControl* owner) : TFormComponent(owner, true) {}

void TMainFrame::InitControls()
{
    GMainFrame = this;
    if (FormServices)
        FormServices->OnCloseQuery = [this](TFormServices*) {
            // While an editor is open, closing the window is first of all a question about the
            // editor. CloseObjectEditorQuery goes on to CanCloseProject itself when the user
            // chooses to exit the program.
            return ObjectEditor ? CloseObjectEditorQuery() : CanCloseProject();
        };
    // Registered before Initialize, because Initialize posts request 1 and PostRequest sends
    // nothing while RequestEventId is zero.
    if (Application)
        RequestEventId = Application->Register(TEventMethod(this, &TMainFrame::RequestHandler));
    Initialize();
}

void TMainFrame::InitState()
{
    TKovProgram* program = GetKovProgram();
    TabletMode = false;  // no tablet monitor here: never a tablet
    Note("Init:State");
    program->OnProjectChanged = [this] { MarkModified(); };
    program->CurrentProjectFile.clear();
    program->ProjectModified = false;
    // Without a user configuration folder the derived paths keep the values they had. With
    // "/home/u/cfg" the recovered projects go to "/home/u/cfg/RecoveredProjects", which is created
    // here; the extra data folder is only named.
    if (!program->UserConfigFolder.empty()) {
        program->RecoveredProjectsFolder = program->UserConfigFolder + u"/RecoveredProjects";
        ForceDirectories(program->RecoveredProjectsFolder);
        program->ProjectsExtraDataFolder = program->UserConfigFolder + u"/ProjectsExtraData";
        // The user's own navigation schemes, when there are any; else the program's.
        if (DirectoryExists(program->UserConfigFolder + u"/NavBar"))
            program->NavBarFolder = program->UserConfigFolder + u"/NavBar";
    }
    // Copies the default toolbar only when the user has no toolbar file yet, so an edited one is
    // not overwritten. The error code overload keeps a failed copy from throwing and ending the
    // start.
    if (!program->ToolbarDefaultFile.empty() && !program->ToolbarFile.empty() &&
        FileExists(program->ToolbarDefaultFile) && !FileExists(program->ToolbarFile))
    {
        std::error_code ec;
        std::filesystem::copy_file(UnicodeToUTF8(program->ToolbarDefaultFile),
                                   UnicodeToUTF8(program->ToolbarFile), ec);
    }
    MigrateUserStyleFolders();
    CreateProject();
    // The recorder and the sound chooser, unless a test scripted its own.
    if (!Hooks.RecordSound)
        Hooks.RecordSound = [this](UnicodeString& path) {
            return ShowSoundRecDialog(FormServices, path);
        };
    if (!Hooks.RecordingExtension)
        Hooks.RecordingExtension = [] { return GetRecordFileExt(); };
    if (!Hooks.ChooseSoundFile)
        Hooks.ChooseSoundFile = [this](const UnicodeString& start) {
            return BrowseMediaFiles(false, FormServices, start);
        };
    FillStyleWizardServices(this, Hooks);
    InstallWindowHooks();
    Note("Init:ExeBuilder");
}

// Does nothing when the form services are not the drawing kind or have no controller yet. The
// controller is kept in FHookOwner, because RemoveWindowHooks has to name the same owner to take
// the hook off again.
void TMainFrame::InstallWindowHooks()
{
    auto* services = dynamic_cast<TDrawFormServices*>(FormServices);
    if (!HookManager || !services || !services->ServiceForm || !services->ServiceForm->Controller)
        return;
    FHookOwner = services->ServiceForm->Controller;
    HookManager->AddHook(FHookOwner, TMessageHookMethod(this, &TMainFrame::WindowMessage));
}

void TMainFrame::RemoveWindowHooks()
{
    if (FHookOwner && HookManager)
        HookManager->RemoveHook(FHookOwner, TMessageHookMethod(this, &TMainFrame::WindowMessage));
    FHookOwner = nullptr;
}

// Sorts what the hook delivers: a focus message rechecks the clipboard, a key press is tried as an
// Alt shortcut, and the remaining SDL events go to the drop target. Only a shortcut that ran sets
// handled; in the other cases the message goes on its normal way.
void TMainFrame::WindowMessage(TWndHandle window, THookMessage& msg, bool& handled)
{
    // SDL numbers no clipboard changes: the text is looked at again when the window comes
    // forward.
    if (msg.Msg == WM_SETFOCUS) {
        if (TClipbrd* clip = Clipbrd())
            clip->CheckChanged();
        return;
    }
    if (msg.Msg != WM_SDLEVENT || !msg.LParam)
        return;
    auto* e = reinterpret_cast<SDL_Event*>(msg.LParam);
    // Alt+letter: a letter the menu bar underlines opens its menu wherever the focus is (the
    // bar takes the key); any other Alt+letter is tried as an action's shortcut first, before
    // the focused control sees it.
    if (e->type == SDL_KEYDOWN) {
        const uint16_t mod = e->key.keysym.mod;
        // Ctrl+Alt and GUI+Alt combinations are left out here and reach TryShortcut by the normal
        // key path. Shift is allowed and is passed on with the shortcut.
        if ((mod & KMOD_ALT) && !(mod & (KMOD_CTRL | KMOD_GUI)) && !State.ActionsDisabled &&
            RootActions) {
            const uint16_t vk =
                VirtualKeyOfSDLKey(e->key.keysym.sym, e->key.keysym.scancode, mod);
            // Returning with handled unset is what lets the menu bar receive the letter; trying
            // the shortcuts first could take the key away from it.
            if (vk && MainMenu && MainMenu->OpensWithLetter(vk))
                return;
            const TShiftState shift = ssAlt | ((mod & KMOD_SHIFT) ? ssShift : 0);
            // The panel's selection is stored before the action runs, as in BubbleKey and
            // ShowSlidePopup, so the action works on what is selected now.
            if (vk && State.SlidePanelFocused)
                StoreViewSelection();
            if (vk && RootActions->HandleShortcut(vk, shift))
                handled = true;
        }
        return;
    }
    // Drops from other programs: the window's drop target takes SDL's drop events.
    if (!FDropTarget && window) {
        // Made on the first SDL event that is no key press and has a window, since the target
        // needs the window's number. Later events reuse it.
        FDropTarget = TRef<TSDLDragDropTarget>::Adopt(new TSDLDragDropTarget(uint32_t(window)));
        FDropTarget->OnDragOver =
            TDragDropTarget::TDragOverMethod(this, &TMainFrame::DropTargetOver);
        FDropTarget->OnDrop = TDragDropTarget::TDropMethod(this, &TMainFrame::DropTargetDrop);
    }
    if (FDropTarget)
        FDropTarget->HandleEvent(*e);
}

// Accepts a drag only when it carries files, so dragged plain text is refused. The offered effect
// is a copy, which leaves the source program's files in place.
bool TMainFrame::DropTargetOver(TRefObject*, TDropPoint, TDropPoint, TDragState& state)
{
    state.Effect = kDropEffectCopy;
    return FDropTarget && FDropTarget->HasFormat(kDropFormatFiles);
}

// Answers false without touching the effect when there are no files to take. Otherwise the drop
// counts as accepted, even if the slide panel later refuses the media; that refusal only shows in
// the note.
bool TMainFrame::DropTargetDrop(TRefObject*, TDropPoint screen, TDropPoint, uint8_t, uint8_t,
                                uint8_t& effect)
{
    std::vector<UnicodeString> files;
    if (!FDropTarget || !FDropTarget->HasFormat(kDropFormatFiles) ||
        !FDropTarget->GetStrings(files) || files.empty())
        return false;
    effect = kDropEffectCopy;
    DropFilesFromOutside(files, {screen.X, screen.Y});
    return true;
}

// Media files are collected and dropped on the slide panel in one call, so they land together at
// one point; the rest go to DropProjectFile one by one. Two photos and one project file give one
// DropProjectFile call and the note "DropMedia:2" with its result. Without a slide panel media
// files take the project file path too.
void TMainFrame::DropFilesFromOutside(const std::vector<UnicodeString>& files, TPoint screen)
{
    std::vector<UnicodeString> media;
    for (const UnicodeString& f : files) {
        const bool isMedia = IsImageFile(f) || IsVideoFile(f) || IsAudioFile(f);
        if (!isMedia || !SlidePanel) {
            DropProjectFile(f);
        } else {
            media.push_back(f);
        }
    }
    if (media.empty() || !SlidePanel)
        return;
    const bool took = SlidePanel->DropSystemFiles(media, screen);
    Note("DropMedia:" + std::to_string(media.size()) + (took ? ":taken" : ":refused"));
}

void TMainFrame::CreateProject()
{
    TRef<TKovProject> project = New<TKovProject>();
    // The new project becomes the current one when the window's own project was current, when
    // there is no current one, or when the window had none. If some other project is current while
    // the window has its own, that one stays current.
    if (FProject && GetCurrentProject() == FProject.Get())
        SetCurrentProject(project.Get());
    else if (!GetCurrentProject() || !FProject)
        SetCurrentProject(project.Get());
    // The old reference is let go only after the current project has moved on, so the current
    // pointer is not left on a project that may just have been freed.
    FProject = project;
    State.SlideCount = 0;
    State.SelectedSlides = 0;
    InstallSlideListEvents(project.Get());
}

// The order matters. InitState creates the project that PrepareWindow gives an undo list,
// CreateActions makes the SlidePanelEvents record the panel's requests go through, and the layout
// must stand before the slide panel is put into its lower area. Initialised is set only after
// request 1 is posted and the project has reported that it was opened.
void TMainFrame::Initialize()
{
    InitState();
    LoadSettings();
    Note("Init:Defaults");
    CreateActions();
    DefineSettingsCommands();
    ApplyTimelineSettings();
    LoadTexts();
    PrepareWindow();
    BuildLayout();
    // The slide panel fills the layout's lower area.
    SlidePanel = HorzPanel ? CreateSlidePanel(HorzPanel->LowerArea, {}, true) : CreateSlidePanel(this);
    InstallSlideCommands();
    State.SlidePanelExists = true;
    // The views' requests go through the panel events record the window filled in.
    SlidePanel->Requests.InsertFiles = [this](int32_t index, const std::vector<UnicodeString>& f) {
        Note("InsertFiles:" + std::to_string(index) + ":" + std::to_string(f.size()));
        // A gap of the list (-1: the end): a place among the slides, no time of the show.
        return SlidePanelEvents && SlidePanelEvents->OnInsertFiles &&
               SlidePanelEvents->OnInsertFiles(index < 0 ? INT32_MAX : index, -1, f);
    };
    SlidePanel->Requests.DoubleClick = [this](TRefObject* s, int32_t b) { SlideDoubleClick(s, b); };
    SlidePanel->Requests.ContextMenu = [this](TRefObject*, int32_t x, int32_t y) {
        ShowSlidePopup(x, y);
    };
    // A tile's transition button opens the slide options on the transition page.
    SlidePanel->Requests.EditSlideEffect = [this](TRefObject*) {
        // The result can be ignored here: with runNow true the command runs either at once or from
        // the queue after the preview has been paused.
        RunWhenPreviewIdle([this] { EditSlideEffect(); }, true);
    };
    SlidePanel->Requests.IsPlaying = [this] { return IsPreviewPlaying(); };
    SlidePanel->Timeline->Requests.OpenClip = [this](const UnicodeString& clip, int32_t track,
                                                     int32_t item) {
        // Tested at the moment of the click, so a handler put into the record after start-up still
        // takes precedence over the project options.
        if (SlidePanelEvents && SlidePanelEvents->OnOpenSoundClip) {
            SlidePanelEvents->OnOpenSoundClip(SlidePanel->Timeline, clip, track, item);
            return;
        }
        // A clip's options (its length, fades, volume): the project options' Music page
        // with the clip chosen.
        RunWhenPreviewIdle(
            [this, clip] {
                // The page is set only around the call, so the next opening of the project options
                // from elsewhere starts on page 0 again.
                ProjectOptionsPage = 1;
                ShowProjectOptionsForMusicItem(clip);
                ProjectOptionsPage = 0;
            },
            true);
    };
    SlidePanel->Timeline->Requests.ShowClipMenu = [this](int32_t x, int32_t y, bool hasClip,
                                                         int32_t track, int32_t item) {
        // The menu's entries follow the row and the clip it was opened on.
        const TTrackFile* clip = TimelineClip(track, item);
        // The row is null when the menu was opened on a clip that can no longer be found. The
        // track state below then reads -1, not muted and not locked, instead of describing a row
        // the menu does not fit.
        TTrackFileList* row = clip || !hasClip ? TimelineTrack(track) : nullptr;
        TKovTimeline* tl = SlidePanel->Timeline;
        State.CurrentTrack = row ? track : -1;
        State.CurrentTrackIsFirst = track == 0;
        State.CurrentTrackMuted = row && row->IsMute;
        State.CurrentTrackLocked = row && row->Locked;
        State.AllTracksLocked = tl->WaveTracks && tl->WaveTracks->LockAll;
        // Both comparisons are strict, because a cut at an edge would leave an empty piece. A clip
        // with Start 10 and Duration 5 can be cut at 12, but not at 10 or 15.
        State.CurrentClipCanBeCut = clip && clip->Start < tl->CursorTime &&
                                    tl->CursorTime < clip->Start + clip->Duration;
        ShowSoundClipMenu(x, y, hasClip, track, item);
    };
    // This hook and the next look the clip up on each call instead of keeping a pointer, since
    // clips can go between two calls. A missing clip gives an empty name here and a link index of
    // -1 there.
    if (!Hooks.ClipFile)
        Hooks.ClipFile = [this](int32_t track, int32_t item) {
            const TTrackFile* clip = TimelineClip(track, item);
            return clip ? clip->FileName : UnicodeString();
        };
    if (!Hooks.ClipLinkedSlide)
        Hooks.ClipLinkedSlide = [this](int32_t track, int32_t item) {
            const TTrackFile* clip = TimelineClip(track, item);
            return clip ? clip->LinkIndex : -1;
        };
    SlidePanel->Requests.PlayPause = [this] { TogglePreview(); };
    ListenToSettings();
    // Done before OnModeChanged is attached, so restoring the stored mode does not call back into
    // the window.
    if (State.SlidePanelMode == spmTimeline)
        SlidePanel->SetMode(spmTimeline);  // the stored layout was the timeline's
    SlidePanel->OnModeChanged = [this](int32_t mode) { State.SlidePanelMode = mode; };
    SlidePanel->OnFocusChanged = [this](bool focused) { State.SlidePanelFocused = focused; };
    // Inside the panel the panel takes the mode key; the window's own rule below covers a
    // press that reaches the window, so one press never runs both.
    SlidePanel->ModeKeyAllowed = [this] {
        Note("SlidePanelModeKey");
        return !State.ActionsDisabled && qyCommandLine::GetCommand(u"tableview");
    };
    TKovProgram* program = GetKovProgram();
    // Only queued here: RequestHandler runs command -1 once the application handles its events,
    // not in the middle of this function.
    PostRequest(1);
    if (FProject)
        FProject->NotifyChange(kProjectOpened, nullptr);
    Initialised = true;
    LayoutState.Started = true;
    Note("Init:Placement");
    if (FormServices) {
        UnicodeString placement = program->ReadString(u":MainForm:MainFormSizePos:");
        // No placement is stored before the first save, and the default then gives a window of
        // 1024 by 768 at the top left corner.
        if (placement.empty())
            placement = u"0,0,1024,768,1";
        RestoreFormPlacement(FormServices, placement, TRect{}, 1024, 768);
    }
    Note("Init:Done");
}

void TMainFrame::PrepareWindow()
{
    Note("Init:Prepare");
    if (TClipbrd* clip = Clipbrd()) {
        auto* listener = new TClipboardListener(this);
        FClipboardListener = listener;
        // AddAs delivers the clipboard's change under code 102, the number TMainFrame::HandleEvent
        // tests for. Both have to change together.
        clip->AddAs(kClipboardChanged, 102, listener);
    }
    // The listener hears only later changes, so the clipboard's present content is looked at once
    // by hand.
    ClipboardChanged();
    UpdateTitle();
    if (FProject && !FProject->Undo)
        if (TAbstractKovUndo* old = FProject->SetUndo(new TKovUndo(FProject.Get())))
            Free(old);
}

// Builds the five action sets before anything that refers to them: the popup lists, the main menu
// and the command table come after the handlers are bound. The four smaller sets are registered
// under RootActions, and Teardown relies on this when it frees the root only.
void TMainFrame::CreateActions()
{
    Note("Init:Actions");
    RootActions = KovRegisterRootActions();
    FileViewActions = KovRegisterFileViewActions(RootActions);
    SlideActions = KovRegisterSlideActions(RootActions);
    AudioActions = KovRegisterAudioTrackActions(RootActions);
    MainMenuActions = KovRegisterMainMenuActions(RootActions);
    // Turns a pair of member functions into the set's execute and update handlers. They hold a
    // plain pointer to this window, so the sets must not outlive it; Teardown frees them.
    auto bind = [this](TActionsSet* set, void (TMainFrame::*exec)(TActionsSet*, TAction*),
                       void (TMainFrame::*upd)(TActionsSet*, TAction*)) {
        set->SetHandlers([this, exec](TActionsSet* s, TAction* a) { (this->*exec)(s, a); },
                         [this, upd](TActionsSet* s, TAction* a) { (this->*upd)(s, a); });
    };
    bind(RootActions, &TMainFrame::ExecuteRootAction, &TMainFrame::UpdateRootAction);
    bind(FileViewActions, &TMainFrame::ExecuteFileViewAction, &TMainFrame::UpdateFileViewAction);
    bind(SlideActions, &TMainFrame::ExecuteSlideAction, &TMainFrame::UpdateSlideAction);
    bind(AudioActions, &TMainFrame::ExecuteAudioAction, &TMainFrame::UpdateAudioAction);
    bind(MainMenuActions, &TMainFrame::ExecuteMainMenuAction, &TMainFrame::UpdateMainMenuAction);
    DefineCommands();
    InitProjectLifeCycle();
    InitPublishing();
    RecentProjectsList = KovRecentProjectsList(RootActions);
    AudioTrackPopup = KovAudioTrackPopupList(RootActions);
    TimelinePopup = KovTimelinePopupList(RootActions);
    ToolbarPopup = KovToolbarPopupList(RootActions);
    AudioAddList = KovAudioAddList(RootActions);
    AudioToolbarPopup = KovAudioToolbarPopupList(RootActions);
    FileListPopup = KovFileListPopupList(RootActions);
    SlideListPopup = KovSlideListPopupList(RootActions);
    PublishList = KovPublishList(RootActions);
    SaveList = KovSaveList(RootActions);
    TMenuServices* menus = FormServices ? FormServices->GetMenuServices() : nullptr;
    MainMenu = KovBuildMainMenu(RootActions, menus);
    // The slide panel's events: the panel comes with its own unit; its record is bound here.
    SlidePanelEvents = new TSlidePanelEvents();
    // Answers null, meaning that no cached picture exists; whoever asks has to cope with that.
    SlidePanelEvents->OnGetCachedThumbnail = [](TRefObject*, const UnicodeString&) {
        return static_cast<TImage*>(nullptr);
    };
    SlidePanelEvents->OnIsPreviewPlaying = [this](TRefObject*) { return IsPreviewPlaying(); };
    SlidePanelEvents->OnSlideDoubleClick = [this](TRefObject* s, int32_t b) {
        SlideDoubleClick(s, b);
    };
    SlidePanelEvents->OnContextMenu = [this](TRefObject*, int32_t x, int32_t y) {
        ShowSlidePopup(x, y);
    };
    SlidePanelEvents->OnEditSlideEffect = [this](TRefObject*) {
        RunWhenPreviewIdle([this] { EditSlideEffect(); }, true);
    };
    SlidePanelEvents->OnSoundContextMenu = [this](TRefObject*, int32_t x, int32_t y,
                                                  TRefObject* clip, int32_t track, int32_t item) {
        ShowSoundClipMenu(x, y, clip != nullptr, track, item);
    };
    ProjectHandler = new TFormProjectHandler(this);
    // Registered for three codes on events that are not the window's own, so Teardown has to
    // remove the handler there before it frees it.
    if (TEvents* events = GetProjectEvents())
        for (int32_t code : {kProjectUndoChanged, kProjectCurrentSlide, kProjectSlideSelected})
            events->Add(code, ProjectHandler);
    Note("Init:Timers");
}

// The note is written even when nothing can be posted, so a "Post:" entry in the log does not
// prove that the request will arrive.
void TMainFrame::PostRequest(int32_t code)
{
    Note("Post:" + std::to_string(code));
    if (Application && RequestEventId)
        Application->Post(RequestEventId, new TMainRequest(code));
}

void TMainFrame::RequestHandler(TRefObject*, int32_t eventId, TRefObject* param)
{
    if (eventId != RequestEventId)
        return;
    auto* request = dynamic_cast<TMainRequest*>(param);
    if (!request)
        return;
    switch (request->Code) {
    // Codes 1 to 3 become the negative commands -1 to -3 of set 0, so they cannot collide with the
    // positive action numbers.
    case 1: Note("Request:1"); RunCommand(0, -1, nullptr); break;
    case 2: Note("Request:2"); RunCommand(0, -2, nullptr); break;
    case 3: Note("Request:3"); RunCommand(0, -3, nullptr); break;
    case 4: {
        Note("Request:4");
        if (TMenuDesc* menu = BuildPopupMenu(RecentProjectsList)) {
            if (FormServices)
                PopupMenu(FormServices, menu, 0, 0, true);
            else
                Free(menu);
        }
        break;
    }
    default: break;  // unknown codes are ignored
    }
}

// Returns true when the command was put off and false when the preview was not playing. In the
// false case the command has run only if runNow was set; a caller passing false has to do the work
// itself.
bool TMainFrame::RunWhenPreviewIdle(std::function<void()> command, bool runNow)
{
    if (!PreviewPlaying) {
        if (runNow && command)
            command();
        return false;
    }
    PauseEmbeddedPreview();
    Note("PreviewPaused");
    FPendingCall = nullptr;
    auto call = TRef<TPendingCall>::Adopt(new TPendingCall());
    call->Command = std::move(command);
    FPendingCall = call;
    if (Application) {
        // The local reference ends with this function while the call waits in the queue, so the
        // queued call gets a reference of its own. PostCommand does the same.
        TRefObject::AddRef(call.Get());
        Application->PostCall(TCallMethod(this, &TMainFrame::PostedCall), nullptr, 100,
                              call.Get());
    }
    return true;
}

// Puts the command off to a later turn of the event loop whether or not a preview plays. Without
// an application there is no loop to wait for, and it runs before this function returns.
void TMainFrame::PostCommand(std::function<void()> command)
{
    if (!Application) {
        if (command)
            command();
        return;
    }
    auto call = TRef<TPendingCall>::Adopt(new TPendingCall());
    call->Command = std::move(command);
    TRefObject::AddRef(call.Get());
    Application->PostCall(TCallMethod(this, &TMainFrame::PostedCall), nullptr, 100, call.Get());
}

// Receives both kinds of posted work. An object that is no TPendingCall, null included, is taken
// as a request to close the form with a false result.
void TMainFrame::PostedCall(void*, int32_t, TRefObject* obj)
{
    auto* call = dynamic_cast<TPendingCall*>(obj);
    if (!call) {
        if (FormServices)
            FormServices->Close(false);
        return;
    }
    // Copied and run last, after FPendingCall is cleared: the command may free the call object's
    // last reference or put off another command, and neither disturbs the one running.
    auto command = call->Command;
    if (FPendingCall.Get() == call)
        FPendingCall = nullptr;
    if (command)
        command();
}

void TMainFrame::ClipboardChanged()
{
    // An open editor gets its toolbar note as well, and the slide flag is still brought up to
    // date, because the main window returns when the editor closes.
    if (ObjectEditor)
        Note("EditorToolbarRefresh");
    if (TClipbrd* clip = Clipbrd())
        State.SlidesOnClipboard = clip->HasTextPrefix(kSlidesClipboardPrefix, false);
}

void TMainFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == 102) {
        ClipboardChanged();
        return;
    }
    // The panel is going away by itself, so only the pointer is dropped. Keeping it would leave
    // later code using a freed control.
    if (code == fcDestroy && FileBrowserPanel && sender == FileBrowserPanel) {
        FileBrowserPanel = nullptr;
        return;
    }
    if (code == fcDestroy && sender == FilePanel) {
        FilePanel = nullptr;
        return;
    }
    if (code == fcFocusChanged && sender == FilePanel) {
        UpdateFileListState();
        return;
    }
    if (code == kFileListZoomChanged && sender == FilePanel) {
        // The settings keep a whole number, rounded to the nearest: a zoom of 149.6 is stored as
        // 150.
        FileListZoom = int32_t(std::lround(FilePanel->GetZoom()));  // kept with the settings
        return;
    }
    TFormComponent::HandleEvent(sender, code, param);
}

void TMainFrame::KeyEvent(TKeyboardData& key)
{
    TryShortcut(key);
    TFormComponent::KeyEvent(key);
}

void TMainFrame::BubbleKey(TKeyboardData& key)
{
    // A key the focused control (the slide panel, a list) left alone comes up through the
    // window: its shortcuts work wherever the focus is. The window's own leaf case is KeyEvent.
    if (!key.Handled && key.Kind == 1 && ActiveControl()) {
        if (State.SlidePanelFocused && !State.ActionsDisabled)
            StoreViewSelection();
        TryShortcut(key);
    }
    TFormComponent::BubbleKey(key);
}

// Tries three owners in a fixed order: the menu bar's underlined letters, the slide panel's mode
// key, then the action shortcuts. The first match ends the search, and a menu letter is left
// unhandled so that the bar still gets it.
void TMainFrame::TryShortcut(TKeyboardData& key)
{
    if (key.Kind == 1 && !State.ActionsDisabled && RootActions) {
        const uint8_t mods = KeyModifiersOf(key.Shift);
        // Ctrl+Tab is also the slide panel's mode key: with "-tableview" and the panel focused
        // the panel takes it, so one press never runs both.
        const bool ctrlTab = key.Key == vkTab && (mods & ~ssShift) == ssCtrl;
        // The menu bar's letters are its own.
        if ((mods & ~ssShift) == ssAlt && MainMenu && MainMenu->OpensWithLetter(key.Key))
            return;
        if (ctrlTab && State.SlidePanelFocused && qyCommandLine::GetCommand(u"tableview")) {
            Note("SlidePanelModeKey");
            if (SlidePanel)
                SlidePanel->CycleMode((mods & ssShift) != 0);
            key.Handled = true;
        } else if (RootActions->HandleShortcut(key.Key, key.Shift)) {
            key.Handled = true;
        }
    }
}


void TMainFrame::SetActionsDisabled(bool disabled, bool hideMenus)
{
    State.ActionsDisabled = disabled;
    // Menus are hidden only while the actions are disabled, so a call with (false, true) still
    // shows them. The state has to be set before the rebuild.
    State.HideMenus = disabled && hideMenus;
    RebuildMenuBar();
}

void TMainFrame::RebuildMenuBar()
{
    if (MainMenu)
        MainMenu->Rebuild();
}

void TMainFrame::ShowSlidePopup(int32_t x, int32_t y)
{
    // Has to come before the menu is built, so that its entries go by the slides selected at this
    // moment.
    StoreViewSelection();
    TMenuDesc* menu = BuildPopupMenu(SlideListPopup);
    if (!menu)
        return;
    if (FormServices)
        PopupMenu(FormServices, menu, x, y, true);
    else
        Free(menu);
}

void TMainFrame::SlideDoubleClick(TRefObject*, int32_t button)
{
    if (button != 1 || State.SelectedSlides <= 0 || State.SlideCount <= 0)
        return;
    const UnicodeString choice = GetKovProgram()->ReadString(u":Main:ActionOnSlideDoubleClick:0");
    // A stored "1" gives command 3010 and "2" gives 3011. Anything else, the default "0" and
    // unreadable text included, gives 3009.
    const int32_t id = choice == u"1" ? 3010 : choice == u"2" ? 3011 : 3009;
    RunCommand(2, id, nullptr);
}

// The language is set before LoadTexts, and the menu bar is rebuilt after it, so the bar shows the
// new texts. The choice is written out at once instead of waiting for the exit.
void TMainFrame::SwitchLanguage(const UnicodeString& language)
{
    TKovProgram* program = GetKovProgram();
    program->CurrentLanguage = language;
    program->SetLanguage(language);
    LoadTexts();
    program->WriteString(u":Options:CurrentLanguage:", language);
    // Chosen, not detected: a start after an end without the settings saved keeps the choice
    // instead of detecting the system's language again.
    program->GetSettingsIni()->WriteBool(u"Options", u"Language_Detected", true);
    program->SaveOptions();
    RebuildMenuBar();
    Note("Language:" + UnicodeToUTF8(language));
    if (program->ProjectModified)
        MarkModified();
}

void TMainFrame::AfterEditorClosed()
{
    Note("AfterEditorClosed");
}

void RefreshMainWindowSlideCounters()
{
    if (TMainFrame* frame = CurrentMainFrame())
        frame->Note("SlideCounters");
}

void MainWindowAfterEditorClosed()
{
    if (TMainFrame* frame = CurrentMainFrame())
        frame->Note("AfterEditorClosed");
}

// Answers whether the whole window may close, not whether the editor did. Closing just the editor
// gives false, so the main window stays; true comes only when no editor is open or when the user
// chose to exit and CanCloseProject agrees.
bool TMainFrame::CloseObjectEditorQuery()
{
    if (!ObjectEditor) {
        AfterEditorClosed();
        return true;
    }
    TEmbeddedEditor* editor = ObjectEditor;
    int32_t choice = editor->CloseChoice;
    int32_t direction = 0;
    bool switching = false;
    // A switch to the other view overrides a remembered choice and asks nothing: the editor closes
    // and the program goes on.
    if (editor->SwitchRequested) {
        choice = 1;
        switching = true;
        direction = editor->SwitchDirection;
    }
    if (choice == 0) {
        bool dontAsk = false;
        // Starts as Cancel, the third button, so an answer that is not filled in closes nothing.
        int32_t answer = 2;
        if (Questions.CloseEditorOrExit) {
            answer = Questions.CloseEditorOrExit(dontAsk);
        } else {
            TIconRef icon;
            GetMessageIcon(icon, 3);
            answer = ShowMessageBoxEx(
                FormServices,
                GetLangText(u"Objects", u"CloseWindowCaption1", u"?Close Editor or Exit Program?") +
                    u"\n" +
                    GetLangText(u"Objects", u"CloseWindowCaption2",
                                u"?You can change it later in program Preferences."),
                GetKovProgram()->ProductTitle,
                GetLangText(u"CommonDialogs", u"DontShow", u"Do not ask me again"),
                {GetLangText(u"Objects", u"CloseWindowBtnClose", u"?Close Editor"),
                 GetLangText(u"Objects", u"CloseWindowBtnExit", u"?Exit Program"),
                 GetLangText(u"CommonDialogs", u"Cancel", u"?Cancel")},
                dontAsk, icon, 0, 2);
        }
        Note("CloseEditorQuestion:" + std::to_string(answer));
        if (answer != 0 && answer != 1)
            return false;  // Cancel: everything stays open
        // Answer 0 (close the editor) becomes choice 1 and answer 1 (exit) becomes choice 2,
        // because choice 0 means that the question is still to be asked.
        choice = answer + 1;
        // Reached only after a real decision: Cancel has returned above, so ticking the box
        // together with Cancel is not remembered.
        if (dontAsk)
            editor->CloseChoice = choice;
    }
    if (editor->OnClose)
        editor->OnClose();
    Note("EditorClosed");
    // The window comes back before the save question, so refusing it leaves a whole main
    // window rather than a closed editor still embedded.
    if (FormServices && !editor->SavedCaption.empty())
        FormServices->SetCaption(editor->SavedCaption);
    // Cleared before the object is freed, so code reached while it goes already sees no open
    // editor.
    ObjectEditor = nullptr;
    Free(editor);
    if (switching) {
        // Adding 2 keeps the sum from going negative before the remainder is taken. From mode 0 a
        // step back gives (0 - 1 + 2) % 2 = 1, and from mode 1 a step forward gives (1 + 1 + 2) %
        // 2 = 0; with two modes either direction changes to the other.
        const int32_t mode = (State.ViewMode + (direction == 1 ? 1 : -1) + 2) % 2;
        State.ViewMode = mode;
        Note("Layout:" + std::to_string(mode));
    }
    State.ActionsDisabled = false;
    State.HideMenus = false;
    RebuildMenuBar();
    AfterEditorClosed();
    if (choice == 2)
        return CanCloseProject();
    return false;
}

void TMainFrame::Teardown()
{
    ListensToSettings = false;
    Note("Destroy:Begin");
    if (SoundExporter)
        SoundExporter->Terminate();
    if (MediaSizeWorker)
        StopAndFreeMonitor(std::exchange(MediaSizeWorker, nullptr));
    Note("Destroy:WorkersAsked");
    DonePublishing();
    EditedFiles = nullptr;  // no save report reaches the window from here on
    QuickStyle = nullptr;
    if (FProject)
        Note("Destroy:LeaveProject");
    DoneSlideCommands();
    if (ProjectHandler) {
        // Taken off the project events before it is freed and before the project is let go, since
        // an event sent later would reach a freed handler.
        if (TEvents* events = GetProjectEvents())
            events->RemoveHandler(ProjectHandler);
        FreeAndNil(ProjectHandler);
    }
    Note("Destroy:SaveSettings");
    SaveLayoutSettings();
    DoneProjectLifeCycle();
    SaveSettings();
    // Comes after the layout and window settings have been written, so that one save covers them.
    if (TKovProgram* program = GetKovProgram())
        program->SaveOptions();
    if (SoundExporter) {
        // The thread object may be freed only once its thread has ended, so the exit blocks here
        // until the export has reacted to the request above.
        SoundExporter->WaitFor();
        FreeAndNil(SoundExporter);
    }
    Note("Destroy:WorkersStopped");
    FProject = nullptr;  // it stops being the current project as it goes
    LinkedRoots.clear();
    if (MainMenu) {
        if (!FormServices)
            MainMenu->Detach();
        FreeAndNil(MainMenu);
    }
    if (SlidePanelEvents)
        FreeAndNil(SlidePanelEvents);
    if (RootActions) {
        FreeAndNil(RootActions);
        // These sets were registered under RootActions and are not freed one by one; only the
        // pointers are cleared.
        FileViewActions = SlideActions = AudioActions = MainMenuActions = nullptr;
    }
}

// The resource folders of user transitions removed from the user catalogue go at exit. An
// unreadable or missing catalogue removes nothing: every folder would look unused.
void TMainFrame::RemoveUnusedTransitionFolders()
{
    const UnicodeString file = GetUserEffectsFileName();
    if (file.empty() || !FileExists(file))
        return;
    // Nothing may escape from here: Dispose calls this before Teardown, and an exception would
    // skip saving the settings and stopping the workers.
    try {
        auto doc = New<TIniFile>();
        if (!doc->LoadFromFile(file))
            return;
        auto catalogue = TRef<TKOVEffectManager>::Adopt(new TKOVUserEffectManager(
            new TIniEffectManagerData(doc.Get()), ExtractFilePath(file, false)));
        const int32_t removed = CleanUserTransitionResources(*catalogue);
        if (removed > 0)
            Note("TransitionFoldersRemoved:" + std::to_string(removed));
    } catch (const std::exception&) {
        // The folders stay; the next exit tries again.
    }
}

// Takes the window down from the outside in: first the sources of new calls (clipboard, update
// check, editor, preview, window hooks), then Teardown with the settings and the project, and last
// the registrations and the base class.
void TMainFrame::Dispose()
{
    Note("Destroy:Begin");
    if (FClipboardListener) {
        static_cast<TClipboardListener*>(FClipboardListener)->Frame = nullptr;
        FreeAndNil(FClipboardListener);
    }
    FPendingCall = nullptr;
    StopAutoUpdateCheck();
    if (ObjectEditor)
        FreeAndNil(ObjectEditor);
    if (EmbeddedPreview)
        FreeAndNil(EmbeddedPreview);
    RemoveWindowHooks();
    RemoveUnusedTransitionFolders();
    Teardown();
    if (Application && RequestEventId)
        Application->RemoveHandler(RequestEventId,
                                   TEventMethod(this, &TMainFrame::RequestHandler));
    RequestEventId = 0;
    if (TKovProgram* program = GetKovProgram())
        program->OnProjectChanged = nullptr;
    // A newer window may have registered itself in the meantime, and its entry must stay.
    if (GMainFrame == this)
        GMainFrame = nullptr;
    OnStubCommand = nullptr;
    FCommands.clear();
    // Moved to a local, because the last note is sent after the base class has been disposed, when
    // the members should no longer be used.
    auto onNote = std::move(OnNote);
    OnNote = nullptr;
    TFormComponent::Dispose();
    // The application ends now; the shutdown watchdog starts counting.
    if (onNote)
        onNote("Destroy:Terminate");
    if (Application)
        Application->Terminate();
    TKovProgram* program = GetKovProgram();
    // Either the program's flag or the stored setting is enough; the setting counts as off when it
    // was not stored.
    if (program &&
        (program->ClearWaveCacheAtExit || program->ReadBool(u":Main:ClearWaveCacheAtExit:0"))) {
        // Has to come first: a shared lock still held through this process's own cache would make
        // the exclusive lock below fail, and the folder would stay.
        ReleaseSharedWaveCache(true);
        DeleteUnusedWaveCacheFolder(program->WaveCacheFolder);
    }
}

// ---- the wave cache folder ----

UnicodeString WaveCacheLockFile(const UnicodeString& folder)
{
    // The lock lies inside the folder it guards, so it goes together with the folder's other files
    // when these are deleted.
    return IncludeTrailingBackslash(folder) + u"WaveCache.lock";
}

// True only when the whole folder was removed. An empty name, a missing folder and a folder in use
// all give false, so false does not by itself mean an error.
bool DeleteUnusedWaveCacheFolder(const UnicodeString& folder)
{
    if (folder.empty() || !DirectoryExists(folder))
        return false;
    const std::string lockPath = UnicodeToUTF8(WaveCacheLockFile(folder));
    // Creates the lock file when the folder has none, so there is something to lock. O_CLOEXEC
    // keeps a program started meanwhile from inheriting the descriptor and holding the lock on.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Another program's cache holds a shared lock: its files stay.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        // LOCK_NB makes the attempt fail at once instead of holding up the exit until the other
        // program has finished with the cache.
        return false;
    }
    std::error_code ec;
    // The descriptor stays open during the deletion, so the lock is held until the files are gone;
    // Linux allows removing a file that is still open.
    std::filesystem::remove_all(std::filesystem::path(UnicodeToUTF8(folder)), ec);
    ::close(fd);
    // After an error some of the files may already be gone, so false does not promise an untouched
    // folder.
    return !ec;
}

}  // namespace kov
