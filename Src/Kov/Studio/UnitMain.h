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
#include "UnitMainSettings.h"
#include "UnitMainServices.h"
#include "SDLDragDrop.h"
#include "qxFileListView3.h"
#include "qxThreadImageLoader3.h"
#include "qxFormComponents.h"
#include "qxTimer2.h"
#include "RotationsLib2.h"
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kov {

class TFrameFileTreeHelper;
class TThreadImageInfo;

class TAction;
class TFilesMonitor;
class TOptionsStore;
class TActionsList;
class TActionsSet;
class TIniFile;
class TIniObject;
class TFrameFileListView;
class TKOVFileViewManager;
class TKovBackupProject;
class TKovAudioExport;
class TKovPreview;
class TKovProject;
class TKovPreferencesFrame;
class TKovRecoveryProject;
class TFrameFileListHelper_;
class TMainFrame;
class TKovUpdate;
class TMainMenuActionsHelper;
struct TMainPublishing;
class TPreviewThread;
class TThreadCreateExecutable;
class TMenuDesc;
class TSlidePanel;
class TSlidePanelEvents;
class TToolEventHandler;
struct THookMessage;
struct TVideoParams;
struct TTrackFile;
class TTrackFileList;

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

// What the slide and file view commands ask of the user and of windows that come with later
// units (slide options, file information, project options, the text comment editor, the
// full-screen file view, renaming in the file list). Tests script them; an empty entry runs
// the real window, or says on screen that it is not available yet.
struct TSlideCommandHooks {
    // The parameters of a clip; empty: GetVideoFileParams.
    std::function<void(TVideoParams& params, const UnicodeString& file)> VideoParams;
    // The slide options dialog over the selection (forSelection) or the current slide: true
    // when confirmed.
    std::function<bool(bool forSelection)> SlideOptions;
    // The media file information dialog; kind 1 video, 2 audio, 0 other.
    std::function<void(const UnicodeString& file, int32_t kind)> FileInfo;
    // The project options dialog opened with sounds added to the soundtrack playlist.
    std::function<void(const std::vector<UnicodeString>& sounds)> SoundtrackFiles;
    // The multi-line text comment dialog over the selected slides: true when confirmed.
    std::function<bool()> TextComment;
    // The file list's in-place renaming of the item at index.
    std::function<void(int32_t index)> StartRename;
    // Shows file in its folder; empty: the desktop's file manager opens the folder.
    std::function<void(const UnicodeString& file)> ShowInFolder;
    // The folder dialog of the folder tree's own add-root request: false when cancelled.
    std::function<bool(UnicodeString& folder)> ChooseFolder;
    // The full-screen file view (shown modally); its add request is AddSelectedFiles.
    std::function<void()> FullScreenFileView;
    // The export of slides as image files over the project; range: 0 all slides, 1 the
    // selection, -1 the stored choice. Empty: the window says the export is not available.
    std::function<void(int32_t range)> ExportImages;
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
    // A key the focused control left: the window's shortcuts are tried.
    void BubbleKey(TKeyboardData& key) override;
    // The window's shortcuts (the root action set and its children) tried on key.
    void TryShortcut(TKeyboardData& key);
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
    // The slide information of the status and tool bar items from the project (UnitMainSlideInfo).
    void WriteSlideInfo();
    // Files dropped on the window from outside at a screen point: projects open, media files go
    // to the slide panel there.
    void DropFilesFromOutside(const std::vector<UnicodeString>& files, TPoint screen);
    // The strips, areas and splitter, then the six bars (once, during the set-up).
    void BuildLayout();
    // The layout's heights and switch into the program settings.
    void SaveLayoutSettings();
    // ---- the panels' switches and services (UnitMainPanels) ----
    // The middle panel, the splitter placement, the collapse picture and the panels' hooks
    // (during BuildLayout, after the horizontal panel exists).
    void BuildPanels();
    // The file browser's list: the folder FileListPath in FileListStyle at FileListZoom.
    void BuildFileList();
    // Copies the list's items, selection and focus into FileList (the marks and commands):
    // the browser's model, or another (the full-screen view's).
    void MirrorFileList(TFileListModel* model = nullptr);
    // The file list's part of State (focus, counts, what the selection holds), which enables
    // the file list's commands and its context menu.
    void UpdateFileListState();
    // 0 the slide-list layout, 1 the timeline layout.
    void SetLayoutMode(int32_t mode);
    void TabChanged();
    void ToggleSlidesMaximized();
    void SetSlidesMaximized(bool on);
    void ToggleSlideListTable();
    int32_t GetLowerAreaHeight();
    int32_t GetSplitterExtra();
    void SetLowerAreaHeight(int32_t h);
    void ApplyLowerAreaHeight(int32_t h);
    // Mouse-wheel zoom over the slide panel: the maximised list's items, else the lower area.
    void ZoomSlidePanel(int32_t steps);
    // Input, menus and shortcuts of the window on or off (a build or a preview runs).
    void SetUIEnabled(bool enabled);
    // Shows menu (taken) at a point of the window's client area, or a screen point.
    void ShowPopupMenu(TMenuDesc* menu, int32_t x, int32_t y, bool screenCoordinates);
    void ShowSlidePanelMenu(const TRect& screenRect, std::function<void()> onClose);
    bool IsPreviewPlaying();
    void TogglePreview();
    bool CanRenderThumbnails(TRefObject* asking);
    // The "filelistsize" slider (percent): the maximised list's items, else the file list's
    // thumbnails; wired each time the tool bars' layout is loaded.
    void ZoomSliderChanged(int32_t v);
    int32_t ZoomSliderValue();
    void WireZoomSlider(TFrameControl* item);
    void UpdateZoomSliderHint();
    // Fills the six bars from layout (nil: nothing) after refreshing the items' texts, the slide
    // counters and the save button's state; the preferences' tool bar page previews through
    // ToolbarLayoutChanged, which lays the window out again too.
    void ApplyToolbarLayout(TIniFile* layout);
    void ToolbarLayoutChanged(TIniFile* layout);
    // The executable builder's file progress: the status item "mediafilename" shows it, and
    // ProgressHook (when set) receives the text and the percentage.
    void FileProgress(TRefObject* sender, int32_t done, int32_t total);
    std::function<void(TRefObject* sender, const UnicodeString& text, int32_t percent)> ProgressHook;
    int32_t FileListZoom = 100;  // the file list's thumbnail zoom (the file browser keeps it)
    TKOVFormMiddlePanel* MiddlePanel = nullptr;  // a child of the upper area
    int32_t SlideItemSize = 160;   // the slide panel's item size in its grid mode
    bool PreviewPaused = false;    // the embedded preview's paused state
    bool ProgramBusy = false;      // long work runs: no thumbnails
    bool LayoutSwitching = false;  // SetLayoutMode selects the tab itself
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
    void EditedFileChanged(TRefObject* sender, int32_t index, const UnicodeString& file);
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
    // The timeline's sound row track and its clip item as the timeline holds them; nil when
    // out of range or without a timeline.
    TTrackFileList* TimelineTrack(int32_t track) const;
    const TTrackFile* TimelineClip(int32_t track, int32_t item) const;
    UnicodeString NextVoiceCommentFile(TOptionsStore* options);
    bool RecordVoiceComment(UnicodeString& out);
    void OpenObjectEditor();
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
    // The names of the commands in the table that have nothing to run (a menu entry that
    // would do nothing): none once the window is built.
    std::vector<std::string> CommandsWithoutAction() const;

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
    // The embedded preview plays: kept in step with the preview control (tests set it to stand
    // in for a playing preview).
    bool PreviewPlaying = false;
    TKovPreview* EmbeddedPreview = nullptr;  // owned: the preview pane's holder, once built
    // Pauses the embedded preview (and clears PreviewPlaying) before the window's own work.
    void PauseEmbeddedPreview();
    void BuildEmbeddedPreview();
    // The folder dialog for the image export: true with folder set when one was chosen.
    bool ChooseExportFolder(UnicodeString& folder);
    bool TabletMode = false;      // the tablet monitor here always reports "not tablet"
    std::vector<UnicodeString> LinkedRoots;
    // The soundtrack's length in ms, 0 without one (tests give it). Unset, the project's mixed
    // soundtrack is measured.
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
    // The save question (scripted through Questions.SaveChanges in tests): 0 save, 1 don't
    // save, 2 cancel.
    int32_t SaveQuestionAnswer();
    bool AskSaveQuestion();
    void LoadTemplate(const UnicodeString& fileName, bool silent);
    void OpenTemplateItem(int32_t index);
    void SaveAsTemplate();
    void OpenRecentItem(int32_t index);
    // Puts the project opened or saved under fileName first in the recent list and makes it the
    // last project; both are stored in the settings file at once.
    void AddToRecentProjects(const UnicodeString& fileName);
    void ClearRecentProjects();
    bool LoadDefaultTemplate();
    static UnicodeString ProjectNameFromPath(const UnicodeString& path);
    UnicodeString BuildTitle();
    void LeaveProject();
    void InstallUndo();
    // The picture turns of the undo states (RotatePictures).
    struct TRotationStep {
        int32_t State = -1;
        std::vector<TFolderRotationEntry> Before;
        std::vector<std::pair<UnicodeString, int32_t>> After;
        bool Applied = true;
    };
    std::vector<TRotationStep> RotationSteps;
    void MarkSaved();
    // The hash of the project's stored form (0 without a project).
    size_t StoredFormHash();
    // After an undo step: an undo state that is the saved project again counts as unchanged.
    void UndoStepped();
    void BackupProject();
    // Request 1: chooses and opens the start project, arms autosave.
    void AfterStart();
    void OpenStartProject(bool& fromRecovery);
    void AutosaveTick();
    void RestartAutosave();
    bool AutosaveActive() const;
    int32_t AutosaveInterval() const;
    // The project's undo state changed: the recovery timer writes the copy when due (force:
    // at once).
    void SaveRecoveryCopy(bool force);
    // The recovery timer: writes a pending change's copy of a changed project when due, and
    // wakes again while a change waits.
    void RecoveryTick();
    // After an undo, a redo or a restored state: the copy must not keep a state the user went
    // back from. A project that is its saved file again needs no copy (it goes); otherwise the
    // copy is written at once, and the next change is copied at once too.
    void SettleRecoveryCopy();
    bool RecoveryTimerActive() const { return FRecoveryTimer.IsActive(); }
    TKovRecoveryProject* Recovery() const { return FRecovery.Get(); }
    TKOVFileViewManager* FileViewManager() const { return FFileViewManager.Get(); }
    TKovBackupProject* Backup() const { return FBackup.Get(); }
    // The file marks rebuilt from the project's slides.
    void RebuildFileMarks();
    // The recent list and the last project in the settings ("RecentProjects", "Main").
    void LoadRecentProjects();
    void SaveRecentProjects();
    // SaveRecentProjects, then both written into the settings file (a crash keeps them).
    void StoreProjectHistory();

    // The window's part of start-up (after the commands are defined) and of shut-down.
    void InitProjectLifeCycle();
    void DoneProjectLifeCycle();

    // ---- slide and media commands (UnitMainSlides) ----
    TSlideCommandHooks SlideHooks;
    // Adds files as slides: index -1 inserts at position (lowered to the slide count), another
    // index places them at that time. Sounds go to the soundtrack, folders and unreadable
    // paths are skipped. False when files is empty.
    bool AddFilesAsSlides(int32_t index, int32_t position, const std::vector<UnicodeString>& files);
    // The selected file items of list (all of them first when selectAll), folders left out.
    void AddFileItems(TFrameFileListView* list, int32_t index, int32_t position, bool selectAll);
    void AddSelectedFiles();
    void CollectSelectedFolders(std::vector<UnicodeString>& list);
    // The object showing file in a slide's root container, with the project's defaults.
    void CreateMainObject(UnicodeString& name, TIniObject* root, const UnicodeString& file,
                          bool asNew, int32_t duration);
    void ApplyObjectDefaults(TIniObject* root);
    void InsertBlankSlide(bool commit);
    void ReplaceSlideFile();
    void SetSlideFile(int32_t index, const UnicodeString& file);
    // index must be a slide of the list (assertion naming the unit).
    void ReplaceMainObject(int32_t index, const UnicodeString& newFile,
                           const UnicodeString& oldFile);
    void SlideOptionsCommand();
    void EditSlideEffect();
    bool ShowSlideOptions(bool forSelection);
    void RotateSlidePictures(int32_t direction);
    // Turns the pictures a quarter (their folders' rotation entries) as one undo state: undo
    // puts the entries back as they were, redo turns them again. False, with a message, when
    // a folder could not be written to (nothing is turned then).
    bool RotatePictures(const std::vector<UnicodeString>& files, int32_t direction);
    // The undo stack moved: turns of states above the current one are taken back, those at or
    // below it stand; a new state drops the turns an undo had left behind.
    void RotationsRestored(int32_t state);
    void RotationsSaved(int32_t state);
    void ShuffleSlides();
    void DeleteSlides();
    void ClearSlides();
    void CopySelectedSlides();
    void PasteClipboardSlides();
    void UnlinkSlideAudio();
    void ShowSlideFileInfo();
    // The current slide's main file as the disk has it: a name stored relative to the project
    // is looked for below the project's folder (as the loader looks); empty without one.
    UnicodeString CurrentSlideFile();
    void Undo();
    void Redo();
    void UndoChanged();
    void SlidesCleared();
    void SlideDeleting(int32_t index);
    void SlidesDeleted();
    void SlidesInserted(int32_t index, bool commit);
    bool IsTimelineMode();
    // The slide counts, selection and undo steps of State from the open project; with the
    // main files of the current and the selected slides (UpdateSlideState).
    void UpdateSlideCounts();
    void UpdateSlideState();
    // The thumbnail list's selection and focused item become the project's selection and
    // current slide (before a key or a menu acts on them).
    void StoreViewSelection();
    // Refreshes the slide texts of the status bar (showCurrent: the current slide too).
    void UpdateSlideInfo(bool showCurrent);
    // Says on screen, in the one notice of features that come later, that the window behind a
    // command is not there yet; what is its internal name (the user reads the feature's name).
    // The box opens after the current message: not inside the handler that started the
    // command. Tests script Dialogs.Box.
    void NotAvailable(const std::string& what);
    // The program's name and version in a box (Help > About).
    void ShowAbout();
    // Runs command after the current message (at once without an application).
    void PostCommand(std::function<void()> command);
    int32_t SlideOptionsTab = 1;
    // ---- file view commands (UnitMainFileView) ----
    void OnFileSelectionChanged();
    void UpdateFileStatus();
    void OnFileActivate();
    void AddAllFiles();
    void AddFolderRoot();
    // The file list's popup at a screen point; without a focused item nothing is shown.
    void ShowFileContextMenu(int32_t x, int32_t y);
    // The folder tree's menu: "FolderTree_AddRoot" always, "FolderTree_DeleteRoot" for a root.
    void ShowFolderTreeMenu(const UnicodeString& selectedFolder, bool selectedIsRoot);
    // That menu (the caller owns it); its choices reach AddLinkedRoot and RemoveLinkedRoot.
    TMenuDesc* BuildFolderTreeMenu(const UnicodeString& selectedFolder, bool selectedIsRoot);
    TRef<TEventHandler> FolderMenuHandler;
    void OnTreeSplitterMoved(int32_t width, bool final);
    // A file list's rename that was refused: a box says why (the edit stays for another try).
    void RenameRefused(const UnicodeString& error);
    void ToggleFolderTree();
    void ShowFolderTree(bool visible);
    void ToggleFileListTable();
    void AddFileMark(const UnicodeString& file);
    void RemoveFileMark(const UnicodeString& file);
    void ClearFileMarks();
    void RotateFiles(int32_t direction);
    void RenameFile();
    void ShowFileInShell();
    // The file list's order from State.FileSortKey and State.FileSortReversed.
    void ApplyFileSort();
    void SortFiles(int32_t key);
    void ReverseFileOrder();
    void SelectAllFiles();
    // Plays the file selected in the file list (one item, focused) or, without the file
    // list in use, the current slide, in the player.
    bool PreviewSelection();
    void ShowFileInfo();
    void ShowFullScreenFileView();
    // The full-screen file view (the hook's default): the browser's folder over the monitor,
    // modally; ShowFullScreenFileView closes it while it runs.
    void RunFullScreenFileView();
    TFrameFileListView* GetActiveFileList();
    void EditSlideComment();
    void SetSlideComment(const UnicodeString& text);
    void AddLinkedRoot(const UnicodeString& folder);
    void RemoveLinkedRoot(const UnicodeString& folder);
    // The selection the status bar shows.
    UnicodeString SelFolder, SelName;
    bool SelIsFolder = false;
    int64_t SelSize = -1;
    int32_t FileListStyle = 1;  // 1 thumbnails, 2 table
    bool ShowTree = true, ShowTreeTablet = true;
    // The folder tree's roots besides the linked ones, added by its own request (not stored).
    std::vector<UnicodeString> TreeRoots;
    // The status items' texts by id, as last written.
    std::map<std::string, UnicodeString> StatusTexts;
    void SetStatusText(const std::string& id, const UnicodeString& text);
    // The last popup the window built (its captions and enabled states), for the tests.
    std::vector<std::pair<UnicodeString, bool>> LastMenu;
    // ---- publishing and the show preview (UnitMainPublish, UnitMainPreview) ----
    void InitPublishing();  // the builder, the commands, the progress hook
    void DonePublishing();  // a running player is ended, the workers stopped
    // kind 0 executable, 1 zip, 3 screen saver, 4 Mac show.
    void PublishShow(uint8_t kind);
    // The chosen file, empty when cancelled.
    UnicodeString AskPublishFileName(uint8_t kind, const UnicodeString& projectName,
                                     const UnicodeString& lastFile,
                                     const UnicodeString& projectFile);
    bool CheckPublishPreconditions(uint8_t kind, std::vector<UnicodeString>& files);
    void OnBuildFinished(TThreadCreateExecutable* builder, const UnicodeString& target,
                         uint8_t kind);
    void OnProgress(TRefObject* sender, const UnicodeString& text, float percent);
    // After a Mac show: the player's download offer, unless the user said not to ask again.
    void OfferMacPlayer();
    void PublishVideo(int32_t kind);
    // The video output options of kind over the temporary project (source: the output folder,
    // or for kind 6 the video); true, with job, when the encoder was started.
    bool RunEncoderOptions(int32_t kind, const UnicodeString& tempProject,
                           const UnicodeString& source, UnicodeString& job);
    // The encoder a job started, followed through its progress file: a progress panel while it
    // runs, then a box that names the video or says why there is none (nothing after a
    // cancel). Several run at once (conversions of a file list): each is followed to its own
    // end, the panel shows the oldest still running and how many run.
    void FollowEncoder(const UnicodeString& job);
    void EncoderTimerEvent(TTimerEvent* event);
    // Reads the progress files: true while an encoder runs.
    bool UpdateEncoderProgress();
    void StopFollowingEncoder();
    // Each selected video of the active file list converted through the options of kind 6.
    void ConvertSelectedVideos();
    void ShowPublishMenu();
    // The preview: true when the player was handed to the worker. document (optional) is
    // borrowed for the call.
    bool StartPreview(int32_t timeMs, bool alwaysChoose, bool videoStyle, TIniFile* document,
                      bool anchor);
    bool PreviewFromStart();
    bool PreviewFromCurrentSlide();
    // The embedded preview's full-screen request; takes document over.
    void PreviewFromEmbedded(TRefObject* sender, TIniFile* document, int32_t timeMs);
    int32_t ChoosePreviewDisplay(bool anchor);
    int32_t PreviewMonitorCount();
    void OnPreviewFinished(TPreviewThread* thread, const std::vector<UnicodeString>& command,
                           bool started);
    bool PreviewRunning() const;
    TMainPublishing* Publishing = nullptr;  // owned
    // ---- the settings in "apr.ini" (UnitMainSettings) ----
    // Fills the program's settings record from the options and hands its values to the
    // window (the layout's heights, the recent list, the dialogs' folder, ...).
    void LoadSettings();
    // Takes the window's values back into the record and writes it into the options (the
    // caller saves the document).
    void SaveSettings();
    void ApplyTimelineSettings();
    // From now on a new timeline look or display profile reaches this window's views; gives
    // the timeline its look.
    void ListenToSettings();
    bool ListensToSettings = false;  // from ListenToSettings until Teardown
    // The timeline's scroll mode and track heights.
    void ApplyTimelineLook(const TTimelineLook& look);
    // The track heights as the timeline has them now (the user may have changed them there);
    // false without a timeline.
    bool KeepTimelineHeights();
    // The slide thumbnails and the file list's pictures are made again (a new display profile).
    void RedrawPictures();
    // True when the display profile or the on/off state changed; with apply, the pictures
    // are drawn again.
    bool ApplyColorManagement(bool apply);
    // The Settings command: the preferences dialog, then what its Ok changes.
    void ShowPreferences();
    void DefineSettingsCommands();
    // Runs the built dialog in place of the modal form (tests): true for Ok.
    std::function<bool(TKovPreferencesFrame* dialog)> PreferencesModal;
    TKovPreferencesFrame* OpenPreferences = nullptr;  // while the dialog runs
    // The project options dialog for project on page: 1 closed with Ok, 789 when it asked for
    // the built-in defaults (whatever the button), else 0. Without Ok, the project's edits made
    // while it ran are rolled back. preview gets the sharpening it shows; files (may be nil)
    // go to the soundtrack.
    int32_t ShowProjectOptions(TFormServices* owner, TKovProject* project, int32_t page,
                               std::function<void(double)> preview,
                               const std::vector<UnicodeString>* files);
    void ShowProjectOptionsForAudio(const std::vector<UnicodeString>& files);
    void ShowProjectOptionsForMusicItem(const UnicodeString& fileName);
    // The audio and video chooser: the chosen files joined with "|", empty when cancelled.
    // With a current file one file is chosen in its folder; otherwise several, starting in
    // "Options"/"OpenDialogMusicDir", which then remembers the folder.
    UnicodeString BrowseMediaFiles(bool record, TFormServices* owner, const UnicodeString& current);
    int32_t ProjectOptionsPage = 0;
    UnicodeString ProjectOptionsFocus;  // the music item the dialog opens on
    double PreviewSharpening = 0;       // the embedded preview's sharpening
    TTimelineLook AppliedTimelineLook;
    int32_t TimelineScrollMode = 0;
    UnicodeString SlideDurationHint;

    TProjectDialogs Dialogs;
    // The file list the marks of used files go to (the file browser's, a plain list until the
    // browser is there) and the folder it shows.
    TRef<TFrameFileListView> FileList;
    UnicodeString FileListPath;
    TRef<TFileListModel> FileModel;
    TRef<qxThreadImageLoader3::TImageTaskPoolEx> FilePool;
    // Measures the file selected in the file list off the main thread (a picture's header, a
    // video's parameters): "mediasize" shows its answer. Made on the first file selected.
    TThreadImageInfo* MediaSizeWorker = nullptr;
    void AskMediaSize(const UnicodeString& file);
    void MediaSizeFound(TThreadImageInfo* sender, int32_t width, int32_t height,
                        int32_t durationMs, const UnicodeString& file);
    TFrameFileListHelper_* FilePanel = nullptr;  // a child of the browser panel
    TFrameFileTreeHelper* FileBrowserPanel = nullptr;  // folder tree and list, in the browser
    TFormServices* FileScreenForm = nullptr;  // the full-screen file view's form while it runs
    bool ProjectConverted = false;  // the open project was converted from an older layout
    UnicodeString DialogPath;   // where the open and save dialogs start
    UnicodeString LastProject;  // the project Open recent or the start opened last
    bool SaveResult = false;
    uint8_t TrackModifications = 1;
    bool SaveProjectEnabled = false;  // the tool bar item "saveproject"
    // The undo state and the stored form's hash of the project as it was last saved or opened
    // (-1: no state), so that undoing back to it leaves nothing to save.
    int32_t SavedUndoState = -1;
    size_t SavedFormHash = 0;
    int32_t RecentProjectsLimit = 10;
    UnicodeString StatusMediaFileName, StatusMediaFileSize;
    // The file the last Open or Save As dialog chose.
    UnicodeString ChosenProjectFile;
    // Appends to Log and tells OnNote (which may outlive the window).
    void Note(const std::string& entry);
    std::function<void(const std::string& entry)> OnNote;
    std::function<void(const std::string& name, TAction* a)> OnStubCommand;
    // Shows the automatic update check's result (posted from its handler).
    void ShowAutoUpdateResult();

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
    void RemoveUnusedTransitionFolders();
    void WindowMessage(uintptr_t window, THookMessage& msg, bool& handled);
    const void* FHookOwner = nullptr;
    TRef<TSDLDragDropTarget> FDropTarget;  // the window's drops (made with the first event)
    bool DropTargetOver(TRefObject* sender, TDropPoint screen, TDropPoint client,
                        TDragState& state);
    bool DropTargetDrop(TRefObject* sender, TDropPoint screen, TDropPoint client, uint8_t shift,
                        uint8_t allowed, uint8_t& effect);
    std::map<int64_t, TCommandEntry> FCommands;
    TRef<TKovProject> FProject;
    TRef<TKovRecoveryProject> FRecovery;
    TRef<TKOVFileViewManager> FFileViewManager;
    TRef<TKovBackupProject> FBackup;  // made on the first Back up, its worker kept running
    TLightTimer FAutosaveTimer;
    void AutosaveTimerEvent(TTimerEvent* event);
    TLightTimer FRecoveryTimer;
    bool FRecoveryRestored = false;  // an undo state was restored since the last settle
    void RecoveryTimerEvent(TTimerEvent* event);
    void WriteRecoveryCopy(bool force);
    int32_t ProjectBox(const std::string& key, const UnicodeString& text,
                       const UnicodeString& caption, int32_t icon,
                       const std::vector<UnicodeString>& buttons, int32_t def, int32_t esc);
    // True, after saying so in a box, when a file of files lies in the program's own folder,
    // which the program never changes (its sample and data are everybody's).
    bool RefuseProgramFiles(const std::vector<UnicodeString>& files);
    TRef<TIniFile> ShowMissing(const std::vector<UnicodeString>& missing, bool allowReplace);
    void ReplaceProject(TRef<TKovProject> project);
    TRef<TRefObject> FPendingCall;
    TEventHandler* FClipboardListener = nullptr;  // owned
    // The slide commands' listener of the project events and of the slide view's focus.
    TEventHandler* FSlideListener = nullptr;  // owned
    void InstallSlideCommands();
    void DoneSlideCommands();
    void DefineSlideCommands();
    // Help menu: welcome window, update checks (UnitMainUpdate.cpp).
    void DefineUpdateCommands();
    void StartAutoUpdateCheck();
    void StopAutoUpdateCheck();
    TKovUpdate* FAutoUpdate = nullptr;  // owned: the automatic check until its result
    void InstallSlideListEvents(TKovProject* project);
    bool FClosingEditor = false;
};

// Deletes folder with its contents only when no running cache holds the shared lock of its
// lock file ("WaveCache.lock"): the exclusive lock must be granted at once. True when deleted.
bool DeleteUnusedWaveCacheFolder(const UnicodeString& folder);
// The lock file every running waveform cache holds a shared lock on.
UnicodeString WaveCacheLockFile(const UnicodeString& folder);

// The running main window's slide counters are shown again (a dialog changed the slides' times).
void RefreshMainWindowSlideCounters();
// The running main window hears that an object editor it did not open closed.
void MainWindowAfterEditorClosed();

// The running main window, nil before and after.
TMainFrame* CurrentMainFrame();

}  // namespace kov
