// UnitMain - TMainFrame, the editor's main window content: the project being edited, the action
// sets and the menu bar, posted requests, timers, the hooks it installs for other units, and
// its start-up and shut-down order.
//
// The commands that hang from the window come from later units: each action id runs an entry
// of the window's command table, which starts as a recorded stub ("not available") and is
// replaced by the unit that builds the command. The enable, check and hide rules read the
// window's state record (TMainWindowState), which the panels keep current. Main thread only.
#pragma once
// CleanFileName, the project dialogs' hooks: the main window's units name files with it.
#include "KovProjectDialogs.h"
#include "UnitMainLayout.h"
#include "UnitMainServices.h"
#include "qxFormComponents.h"
#include "qxTimer2.h"
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kov {

class TAction;
class TFilesMonitor;
class TOptionsStore;
class TActionsList;
class TActionsSet;
class TIniFile;
class TFrameFileListView;
class TKOVFileViewManager;
class TKovBackupProject;
class TKovAudioExport;
class TKovProject;
class TKovRecoveryProject;
class TMainFrame;
class TMainMenuActionsHelper;
class TMenuDesc;
class TSlidePanel;
class TSlidePanelEvents;
class TToolEventHandler;
struct THookMessage;

// What the enable, check and hide rules read. The panels and commands of later units keep it.
struct TMainWindowState {
    int32_t ViewMode = 0;  // 0 slide list, 1 timeline
    bool ActionsDisabled = false;
    bool HideMenus = false;
    bool BuildingExecutable = false;
    bool SlidesOnClipboard = false;
    bool QuickStyleExists = false;
    bool CanUndo = false, CanRedo = false;
    bool FileTreeShown = true;
    bool FileListTable = false;   // the file list's display style is not 0
    bool SlidesMaximized = false;
    bool FullScreenFileView = false;
    // The slide panel.
    bool SlidePanelExists = false;
    bool SlidePanelFocused = false;
    int32_t SlidePanelMode = 0;  // 0 thumbnails, 1 timeline, 2 table
    int32_t SlideCount = 0;
    int32_t SelectedSlides = 0;
    bool HasCurrentSlide = false;
    bool CurrentSlideHasSound = false;
    bool CurrentSlideIsVideo = false;      // the current slide's main file is a video
    bool SelectedSlidesHaveMainFile = true;
    // The file list.
    bool FileListFocused = false;
    int32_t FileItemCount = 0;
    int32_t FileSelectedCount = 0;
    bool FileHasFocusedItem = false;
    bool FocusedItemIsFile = false;
    bool SelectionHasVideo = false;
    bool SelectionHasAudioOrVideo = false;
    bool SelectionAllFiles = false;
    int32_t FileSortKey = 0;
    bool FileSortReversed = false;
    // The audio tracks of the timeline.
    int32_t CurrentTrack = -1;
    bool CurrentTrackIsFirst = false;
    bool CurrentTrackMuted = false;
    bool CurrentTrackLocked = false;
    bool AllTracksLocked = false;
    bool HasCurrentClip = false;
    bool CurrentClipLinked = false;
    int32_t CurrentClipLinkedSlide = 0;  // 1-based number of the linked (or current) slide
    bool CurrentClipCanBeCut = false;
    bool CompanionInstalled = false;

    bool PublishingAllowed() const { return SlideCount > 0 && !BuildingExecutable; }
};

// A stand-in for the objects editor while it is embedded (the objects editor's unit provides
// the real one).
class TEmbeddedEditor : public TRefObject {
public:
    bool SwitchRequested = false;
    int32_t SwitchDirection = 0;
    // 0 ask, 1 close editor, 2 exit program; the editor keeps it in the options.
    int32_t CloseChoice = 0;
    std::function<void()> OnClose;  // closes the editor and saves its settings
    UnicodeString SavedCaption;     // the form caption before the editor took over
};

// The answers of the questions the window asks; tests and later dialogs put their own.
struct TMainFrameQuestions {
    // The three-way question while the objects editor is open: 0 close editor, 1 exit program,
    // 2 cancel; dontAsk receives the check box.
    std::function<int32_t(bool& dontAsk)> CloseEditorOrExit;
    // The save question: 0 save, 1 do not save, 2 cancel.
    std::function<int32_t()> SaveChanges;
};

// The project commands' boxes and dialogs for tests to script; empty ones show the real ones.
struct TProjectDialogs {
    // Every message box of the project commands: key names its text ("NoProjectFile",
    // "SaveQuestion", ...); returns the index of the chosen button.
    std::function<int32_t(const std::string& key, const UnicodeString& text)> Box;
    // The new-project dialog: false when cancelled.
    std::function<bool(bool nameOnly, int32_t& width, int32_t& height, UnicodeString& name)>
        NewProject;
    // The missing-files window: the replacement table (allowReplace only) or nil.
    std::function<TRef<TIniFile>(const std::vector<UnicodeString>& missing, bool allowReplace)>
        MissingFiles;
    // Whether the main window is the active window (no dialog has the focus).
    std::function<bool()> WindowActive;
};

class TFormProjectHandler : public TEventHandler {
public:
    // frame must not be nil (assertion naming UnitMain).
    explicit TFormProjectHandler(TMainFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // The 10 ms one-shot timer: started by selection changes, fired by the clock (tests fire
    // it themselves through TimerTick).
    bool TimerRunning() const { return FTimerRunning; }
    void TimerTick();

    TMainFrame* Frame;
    std::function<void()> PendingPopupCallback;
    // Whether the slide panel is busy (the timer then fires again 10 ms later).
    std::function<bool()> SlidePanelBusy;

private:
    void StartTimer();
    void TimerEvent(TTimerEvent* event);
    bool FTimerRunning = false;
    TLightTimer FTimer;
};

class TMainFrame : public TFormComponent {
public:
    using TCommand = std::function<void(TAction* action)>;
    struct TCommandEntry {
        std::string Name;  // what the log records for a stub
        TCommand Run;      // empty: a recorded stub
    };

    // Made on the form's root control; Start(true, true) runs InitControls.
    explicit TMainFrame(TFrameControl* owner);
    void Dispose() override;
    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void KeyEvent(TKeyboardData& key) override;
    TKovProject* GetProject() const { return FProject.Get(); }

    void Initialize();
    void CreateActions();
    void LoadTexts();
    void BuildEditMenu(TMenuDesc* menu);
    // Posts a request (codes 1-4) to the window; it runs after the current message.
    void PostRequest(int32_t code);
    // Runs command now when the embedded preview is idle (when runNow), else pauses the
    // preview and posts it; true when put off.
    bool RunWhenPreviewIdle(std::function<void()> command, bool runNow);
    void SwitchLanguage(const UnicodeString& language);
    void CreateProject();
    // The form's close query: the save question when the project was changed.
    bool CanCloseProject();
    // The close query while the objects editor is embedded.
    bool CloseObjectEditorQuery();
    void SetActionsDisabled(bool disabled, bool hideMenus);
    // Shows the slide list popup at a screen point.
    void ShowSlidePopup(int32_t x, int32_t y);
    void SlideDoubleClick(TRefObject* sender, int32_t button);
    void MarkModified();
    // The caption: text, or BuildTitle when text is empty.
    void UpdateTitle(const UnicodeString& text = {});
    // The clipboard's change check (event 102).
    void ClipboardChanged();
    // A file dropped on the window (the program-wide drop callback): opens it as a project.
    void DropProjectFile(const UnicodeString& file);
    // Rebuilds the menu bar from the actions.
    void RebuildMenuBar();
    // The strips, areas and splitter, then the six bars (once, during the set-up).
    void BuildLayout();
    // The layout's heights and switch into the program settings.
    void SaveLayoutSettings();
    // Runs the command of a tool bar item id (other ids do nothing).
    void ExecuteToolbarItem(TFrameControl* item, const UnicodeString& id);
    // Writes the open project's soundtrack to an audio file: the exporter asks for the format
    // and the file and encodes on its worker; the window does not wait for it.
    void ExportSoundtrack();

    // ---- outside editors, styles, soundtrack and time points, the objects editor ----
    // (UnitMainEditors, UnitMainStyles, UnitMainTimeline, UnitMainObjectEditor)
    // Each asks for the kind's program and remembers it; true when the user confirmed.
    bool ChooseGraphicsEditor();
    bool ChooseSoundEditor();
    bool ChooseVideoEditor();
    // Starts the kind's program with file (asking first on a first launch); true when started.
    bool OpenInExternalEditor(const UnicodeString& file);
    void EditSlideFile();
    void EditFileViewItem();
    // The edited-file watcher's report: the slides showing file render their thumbnails again.
    void EditedFileChanged(const UnicodeString& file);
    void ChooseSlideStyle();
    void ShowStylesDialog(const std::vector<UnicodeString>* files);
    void CreateStyleFromSlides();
    void EditProjectStyle();
    void EditTheme(const UnicodeString& name);
    void ApplyStyleToFiles();
    bool CaptureQuickStyle();
    bool ApplyQuickStyle(TKovProject* project, TRefObject* quickStyle);
    void AfterStyleApplied();
    UnicodeString GetProjectStyleGuid(TKovProject* project);
    void FitSlidesToSoundtrack();
    void ArrangeSelectedSlides();
    void CutAllTimePoints();
    void ShiftTimePoints();
    void AddTimePointAtCursor();
    void CutSelectedTimePoints();
    // kind 1 add, 2 remove, 3 record.
    void SetSlideSound(int32_t kind);
    void CustomizeSlideSound();
    void ShowSlideSoundMenu();
    void ShowSoundClipMenu(int32_t x, int32_t y, bool hasClip, int32_t track, int32_t clip);
    UnicodeString NextVoiceCommentFile(TOptionsStore* options);
    bool RecordVoiceComment(UnicodeString& out);
    void OpenObjectEditor();
    // Says on screen that what a command needs is not there yet (tests script Dialogs.Box).
    void ServiceNotAvailable(const char* what);
    TMainFrameServices Hooks;
    TRef<TFilesMonitor> EditedFiles;  // made by the first launch from a slide
    TRef<TRefObject> QuickStyle;
    UnicodeString SoundTimeText, SoundClipFile, LastSoundFile;
    int32_t SoundClipTrack = -1;
    uint8_t EditorOpen = 0;
    // The thumbnails of slide index render again (the slide view's changed-file step).
    std::function<void(int32_t index)> RenewSlideThumbnail;

    // The five action handlers.
    void ExecuteRootAction(TActionsSet* set, TAction* a);
    void UpdateRootAction(TActionsSet* set, TAction* a);
    void ExecuteFileViewAction(TActionsSet* set, TAction* a);
    void UpdateFileViewAction(TActionsSet* set, TAction* a);
    void ExecuteSlideAction(TActionsSet* set, TAction* a);
    void UpdateSlideAction(TActionsSet* set, TAction* a);
    void ExecuteAudioAction(TActionsSet* set, TAction* a);
    void UpdateAudioAction(TActionsSet* set, TAction* a);
    void ExecuteMainMenuAction(TActionsSet* set, TAction* a);
    void UpdateMainMenuAction(TActionsSet* set, TAction* a);

    // The command of an id in one of the sets (0 root, 1 file view, 2 slide, 3 audio track,
    // 4 main menu); later units replace the stubs here.
    TCommandEntry& Command(int32_t setIndex, int32_t id);
    // Runs the command (a stub records its name in CommandLog and tells OnStubCommand).
    void RunCommand(int32_t setIndex, int32_t id, TAction* a);

    TMainWindowState State;
    TMainFrameQuestions Questions;
    TActionsSet* RootActions = nullptr;  // owned
    TActionsSet* FileViewActions = nullptr;
    TActionsSet* SlideActions = nullptr;
    TActionsSet* AudioActions = nullptr;
    TActionsSet* MainMenuActions = nullptr;
    TMainMenuActionsHelper* MainMenu = nullptr;  // owned
    // The ten panel and tool-bar lists (owned by RootActions).
    TActionsList* RecentProjectsList = nullptr;
    TActionsList* AudioTrackPopup = nullptr;
    TActionsList* TimelinePopup = nullptr;
    TActionsList* ToolbarPopup = nullptr;
    TActionsList* AudioAddList = nullptr;
    TActionsList* AudioToolbarPopup = nullptr;
    TActionsList* FileListPopup = nullptr;
    TActionsList* SlideListPopup = nullptr;
    TActionsList* PublishList = nullptr;
    TActionsList* SaveList = nullptr;
    TSlidePanelEvents* SlidePanelEvents = nullptr;  // owned
    TSlidePanel* SlidePanel = nullptr;  // a child of the window: the window owns it
    TFormProjectHandler* ProjectHandler = nullptr;  // owned
    TMainLayoutState LayoutState;
    TKOVFormHorzPanel* HorzPanel = nullptr;   // a child
    TToolEventHandler* ToolEvents = nullptr;  // a tag of the top strip
    TEmbeddedEditor* ObjectEditor = nullptr;        // owned while embedded
    int32_t RequestEventId = 0;
    bool Initialised = false;
    bool PreviewPlaying = false;  // the embedded preview plays (the preview unit keeps it)
    bool TabletMode = false;      // the tablet monitor here always reports "not tablet"
    std::vector<UnicodeString> LinkedRoots;
    // The soundtrack's length in ms as the timeline shows it, 0 without one; the timeline
    // fills it. Unset, the project's mixed soundtrack is measured.
    std::function<int32_t()> SoundtrackLength;
    // Where long work shows its progress panel: the slide panel's host (the lower area), set
    // by the layout; nil: the window itself.
    TFrameControl* SlidePanelHost = nullptr;
    TKovAudioExport* SoundExporter = nullptr;  // owned: made by the first soundtrack export
    // What ran, in order: start-up and shut-down steps ("Init:...", "Destroy:..."), requests
    // ("Request:1"), stubs ("Stub:NewProject") and refreshes ("SlideInfo"). Tests read it.
    std::vector<std::string> Log;
    std::vector<std::string> CommandLog;
    // ---- the project's life cycle (UnitMainProject) ----
    void NewProject();
    // Asks the save question, runs the open dialog when fileName is empty, then opens; true
    // when a project was opened.
    bool OpenProjectDialog(const UnicodeString& fileName);
    // Opens fileName (replacements: the missing-files window's table, or nil; reopen skips the
    // lock question and keeps the template mark). The open project stays as it was, its lock
    // held, unless the new one loaded.
    bool OpenProject(const UnicodeString& fileName, TIniFile* replacements, bool reopen);
    // Save (asNew false) and Save as; true when the file was written.
    bool SaveProject(bool asNew);
    bool ConfirmResaveOldProject(const UnicodeString& fileName);
    // The save question when the project has changes: false when the operation must stop.
    bool AskSaveQuestion();
    void LoadTemplate(const UnicodeString& fileName, bool silent);
    void OpenTemplateItem(int32_t index);
    void SaveAsTemplate();
    void OpenRecentItem(int32_t index);
    void AddToRecentProjects(const UnicodeString& fileName);
    void ClearRecentProjects();
    bool LoadDefaultTemplate();
    static UnicodeString ProjectNameFromPath(const UnicodeString& path);
    UnicodeString BuildTitle();
    void LeaveProject();
    void InstallUndo();
    void MarkSaved();
    void BackupProject();
    // Request 1: chooses and opens the start project, arms autosave.
    void AfterStart();
    void OpenStartProject(bool& fromRecovery);
    void AutosaveTick();
    void RestartAutosave();
    bool AutosaveActive() const;
    int32_t AutosaveInterval() const;
    // The project's undo state changed: the recovery copy when due.
    void SaveRecoveryCopy(bool force);
    TKovRecoveryProject* Recovery() const { return FRecovery.Get(); }
    TKOVFileViewManager* FileViewManager() const { return FFileViewManager.Get(); }
    TKovBackupProject* Backup() const { return FBackup.Get(); }
    // The file marks rebuilt from the project's slides.
    void RebuildFileMarks();
    // The recent list and the last project in the settings ("RecentProjects", "Main").
    void LoadRecentProjects();
    void SaveRecentProjects();

    // The window's part of start-up (after the commands are defined) and of shut-down.
    void InitProjectLifeCycle();
    void DoneProjectLifeCycle();

    TProjectDialogs Dialogs;
    // The file list the marks of used files go to (the file browser's, a plain list until the
    // browser is there) and the folder it shows.
    TRef<TFrameFileListView> FileList;
    UnicodeString FileListPath;
    bool ProjectConverted = false;  // the open project was converted from an older layout
    UnicodeString DialogPath;   // where the open and save dialogs start
    UnicodeString LastProject;  // the project Open recent or the start opened last
    bool SaveResult = false;
    uint8_t TrackModifications = 1;
    bool SaveProjectEnabled = false;  // the tool bar item "saveproject"
    int32_t RecentProjectsLimit = 10;
    UnicodeString StatusMediaFileName, StatusMediaFileSize;
    // The file the last Open or Save As dialog chose.
    UnicodeString ChosenProjectFile;
    // Appends to Log and tells OnNote (which may outlive the window).
    void Note(const std::string& entry);
    std::function<void(const std::string& entry)> OnNote;
    std::function<void(const std::string& name, TAction* a)> OnStubCommand;

private:
    void RequestHandler(TRefObject* sender, int32_t eventId, TRefObject* param);
    void PostedCall(void* data, int32_t value, TRefObject* obj);
    void InitState();
    void PrepareWindow();
    void Teardown();
    void AfterEditorClosed();
    void DefineCommands();
    void DefineEditorCommands();
    void InstallWindowHooks();
    void RemoveWindowHooks();
    void WindowMessage(uintptr_t window, THookMessage& msg, bool& handled);
    const void* FHookOwner = nullptr;
    std::map<int64_t, TCommandEntry> FCommands;
    TRef<TKovProject> FProject;
    TRef<TKovRecoveryProject> FRecovery;
    TRef<TKOVFileViewManager> FFileViewManager;
    TRef<TKovBackupProject> FBackup;  // made on the first Back up, its worker kept running
    TLightTimer FAutosaveTimer;
    void AutosaveTimerEvent(TTimerEvent* event);
    int32_t ProjectBox(const std::string& key, const UnicodeString& text,
                       const UnicodeString& caption, int32_t icon,
                       const std::vector<UnicodeString>& buttons, int32_t def, int32_t esc);
    TRef<TIniFile> ShowMissing(const std::vector<UnicodeString>& missing, bool allowReplace);
    void ReplaceProject(TRef<TKovProject> project);
    TRef<TRefObject> FPendingCall;
    TEventHandler* FClipboardListener = nullptr;  // owned
    bool FClosingEditor = false;
};

// Deletes folder with its contents only when no running cache holds the shared lock of its
// lock file ("WaveCache.lock"): the exclusive lock must be granted at once. True when deleted.
bool DeleteUnusedWaveCacheFolder(const UnicodeString& folder);
// The lock file every running waveform cache holds a shared lock on.
UnicodeString WaveCacheLockFile(const UnicodeString& folder);

// The main window's process-wide hooks (set by Initialize, cleared when it goes).
extern std::function<void()> MainWindowModifiedHook;
extern std::function<void()> MainWindowSlideCountersHook;
extern std::function<void()> BeforeEditorTakesOverHook;
extern std::function<void()> AfterEditorClosedHook;
// The program-wide file drop callback (SDL_DROPFILE).
extern std::function<void(const UnicodeString& file)> ProgramFileDropHook;

// The running main window, nil before and after.
TMainFrame* CurrentMainFrame();

}  // namespace kov
