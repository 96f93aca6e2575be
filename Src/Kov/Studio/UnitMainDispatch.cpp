// UnitMainDispatch - which command each action id runs, and the enable, check and hide rules.
#include "KovLangTexts.h"
#include "KovUpdate.h"
#include "ProgramTypes.h"
#include "StudioSeam.h"
#include "UnitMain.h"
#include "qxKovMusicUtils.h"
#include "KovExportToImageFrame.h"
#include "KovPreviewHelper.h"
#include "KovProject.h"
#include "qxKovTimeline.h"
#include "qxKovWaveTracks.h"
#include "qxSlidePanel.h"
#include "UnitMainPublish.h"
#include "UnitMainSettings.h"
#include "qxActions.h"
#include "qxCaseFolding.h"
#include "qxFormServices.h"
#include "qxFrameDialogs.h"
#include "qxFrameMessageBox.h"
#include "qxIconUtils.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <fmt/format.h>

namespace kov {

namespace {

// The commands of later units, by set and id: each starts as a recorded stub under its name.
struct TStubRow {
    // Command set: 0 is the root set, 1 the file view, 2 the slides, 3 the audio tracks and 4 the
    // main menu, matching the number each Execute method below passes to RunCommand.
    int32_t Set;
    // Action id within the set. The negative ids in set 0 belong to requests raised in code: the
    // view switches below run -10 after changing the view mode and -11 for the object editor.
    int32_t Id;
    // Name written to the command log. Several ids may share one name, as 2503 to 2507 do, so code
    // that receives only the name needs the action to tell them apart.
    const char* Name;
};

// Row order does not matter, since DefineCommands files each row under its key. Some real commands
// read their name back from here, so removing the row for 3032 in set 2, for example, would leave
// that command with an empty name.
constexpr TStubRow kStubRows[] = {
    // Requests 1-3 (posted by the window itself and the tool bar).
    {0, -1, "AfterStart"}, {0, -2, "ShowPublishMenu"}, {0, -3, "ShowSlideSoundMenu"},
    {0, 100001, "PreviewSlide"}, {0, 100002, "TogglePreview"}, {0, 100003, "PreviewToMark"},
    {0, 100004, "PreviewToStart"}, {0, 1501, "CustomizeToolbars"}, {0, 2001, "AddMusic"},
    {0, 2002, "RecordSound"}, {0, 2004, "ReplaceMusic"}, {0, 2005, "RecordSound"},
    {0, 2006, "CustomizeSlideSound"}, {0, 2007, "RemoveMusic"},
    {0, -10, "SetLayoutMode"}, {0, -11, "OpenObjectEditor"},
    {1, 2550, "ShowInFileManager"}, {1, 2503, "SortFiles"}, {1, 2504, "SortFiles"},
    {1, 2505, "SortFiles"}, {1, 2506, "SortFiles"}, {1, 2507, "SortFiles"},
    {1, 2508, "ReverseFileOrder"}, {1, 2509, "EditFileViewItem"}, {1, 2510, "ConvertVideo"},
    {1, 2511, "SelectAllFiles"}, {1, 2512, "AddSelectedFiles"}, {1, 2513, "AddAllFiles"},
    {1, 2514, "RotateFiles"}, {1, 2515, "RotateFiles"}, {1, 2516, "RenameFile"},
    {1, 2517, "FileInfo"}, {1, 2518, "ApplyStyleToFiles"}, {1, 2570, "SelectAllFileView"},
    {1, 2571, "PreviewSelection"},
    {2, 1001, "FitSlidesToSoundtrack"}, {2, 1002, "ArrangeSelectedSlides"},
    {2, 1003, "RemoveTimePoints"}, {2, 1004, "ShiftTimePoints"},
    {2, 1005, "FitLastSlideToSoundtrack"}, {2, 1006, "ExportSoundtrack"},
    {2, 2001, "AddMusic"}, {2, 2002, "RecordSound"}, {2, 2004, "ReplaceMusic"},
    {2, 2005, "RecordSound"}, {2, 2006, "CustomizeSlideSound"}, {2, 2007, "RemoveMusic"},
    {2, 3001, "CopySlides"}, {2, 3002, "PasteSlides"}, {2, 3003, "InsertBlankSlide"},
    {2, 3004, "AddTransitionPoint"}, {2, 3005, "DeleteSlides"}, {2, 3006, "CutTransition"},
    {2, 3007, "ClearSlides"}, {2, 3008, "ShuffleSlides"}, {2, 3009, "SlideOptions"},
    {2, 3010, "ChooseSlideStyle"}, {2, 3011, "OpenObjectEditor"}, {2, 3012, "RotateSlides"},
    {2, 3013, "RotateSlides"}, {2, 3015, "AddSlideSound"}, {2, 3016, "RecordSlideSound"},
    {2, 3017, "UnlinkAudio"}, {2, 3018, "RemoveSlideSound"}, {2, 3019, "ReplaceSlideFile"},
    {2, 3020, "ReplaceSlideFile"}, {2, 3021, "EditSlideFile"}, {2, 3023, "ShowSlideFileInfo"},
    {2, 3024, "CreateStyle"}, {2, 3025, "EditStyle"}, {2, 3027, "DetachVideoSound"},
    {2, 3028, "TrimVideoStart"}, {2, 3029, "TrimVideoEnd"}, {2, 3030, "CreateQuickStyle"},
    {2, 3031, "ApplyQuickStyle"}, {2, 3032, "ExportSlides"},
    {3, 501, "MuteTrack"}, {3, 502, "LockTrack"}, {3, 503, "LockAllTracks"},
    {3, 504, "RemoveTrack"}, {3, 505, "MoveTrackUp"}, {3, 506, "MoveTrackDown"},
    {3, 507, "LinkAudioClip"}, {3, 508, "RemoveClip"}, {3, 509, "CloneClip"},
    {3, 510, "CutClip"}, {3, 511, "ClearKeyPoints"}, {3, 512, "ClipOptions"},
    {3, 513, "ClipFileInfo"},
    {4, 10002, "NewProject"}, {4, 10003, "OpenProjectDialog"}, {4, 10004, "SaveProject"},
    {4, 10005, "SaveProjectAs"}, {4, 10006, "BackupProject"}, {4, 10008, "ManageTemplates"},
    {4, 10009, "SaveAsTemplate"}, {4, 10010, "OpenTemplateItem"}, {4, 10012, "OpenRecentItem"},
    {4, 10013, "ClearRecentProjects"}, {4, 11002, "PublishExe"}, {4, 11003, "PublishZip"},
    {4, 11004, "PublishMac"}, {4, 11005, "PublishScreenSaver"}, {4, 11006, "PublishHDVideo"},
    {4, 11007, "PublishWithCompanion"}, {4, 11008, "PublishMobileVideo"},
    {4, 11009, "PublishAVI"}, {4, 11012, "PublishHTML5"}, {4, 11013, "ExportAllSlides"},
    {4, 11014, "PreviewShow"}, {4, 12002, "Undo"}, {4, 12003, "Redo"},
    {4, 12004, "ProjectOptions"}, {4, 14002, "ToggleFileTree"}, {4, 14005, "ToggleFileListTable"},
    {4, 14006, "ToggleSlideListTable"}, {4, 14007, "FullScreenFileList"},
    {4, 14008, "ToggleSlidesMaximized"}, {4, 14009, "ShowPreferences"}, {4, 15002, "OpenHelp"},
    {4, 15003, "OpenWhatsNew"}, {4, 15004, "ShowWelcome"}, {4, 15005, "OpenSampleProject"},
    {4, 15006, "CheckFreeUpdates"}, {4, 15007, "CheckNewVersion"}, {4, 15010, "ShowAbout"},
    {4, 15011, "UninstallCompanion"},
};

// Packs set and id into one number: set 2 with id 3032 gives 20003032. Ids must stay below
// 10000000 or they would run into the next set. Negative ids belong in set 0 alone, because -10 in
// set 1 would give 9999990, which divides back to set 0.
int64_t CommandKey(int32_t set, int32_t id) { return int64_t(set) * 10000000 + id; }

// The slide commands that run only while the slide panel has the keyboard focus.
bool NeedsSlideFocus(int32_t id)
{
    // The gaps are deliberate cases: creating, editing and applying styles (3024, 3025, 3030,
    // 3031) pass without focus, while 3014 and 3026 are stopped separately in ExecuteSlideAction.
    return (id >= 3001 && id <= 3013) || (id >= 3015 && id <= 3021) || id == 3023 ||
           (id >= 3027 && id <= 3029) || id == 3032;
}

// Clears the flags that the update rules set, so each rule starts from a visible, enabled,
// unchecked action. RadioItem, captions and list settings are not cleared and keep their last
// value until a rule sets them again.
void Reset(TAction* a)
{
    a->Disabled = false;
    a->Hidden = false;
    a->Checked = false;
}

}  // namespace

// Builds the command table in layers: first a stub for each row, then real commands assigned over
// the same keys. A later assignment to a key wins, so the order of the blocks decides which
// command an id ends up with.
void TMainFrame::DefineCommands()
{
    // Starting from an empty table means a second call also drops entries that were installed from
    // elsewhere through Command.
    FCommands.clear();
    // A null Run is what marks an entry as a stub, both for RunCommand and for
    // CommandsWithoutAction.
    for (const TStubRow& r : kStubRows)
        FCommands[CommandKey(r.Set, r.Id)] = {r.Name, nullptr};
    // Built here.
    Command(4, 10014) = {"CloseMainForm", [this](TAction*) {
                             // This id has no stub row, so the assignment itself creates the
                             // entry. Without form services the command does nothing.
                             if (FormServices)
                                 FormServices->Close(false);
                         }};
    Command(2, 1006) = {"ExportSoundtrack", [this](TAction*) { ExportSoundtrack(); }};
    // ListIndex is the position in the language submenu, whose entries UpdateMainMenuAction fills
    // from the same Languages list. A null action or an index outside the list leaves the language
    // unchanged.
    Command(4, 14051) = {"SwitchLanguage", [this](TAction* a) {
                             const auto& langs = GetKovProgram()->Languages;
                             if (a && a->ListIndex >= 0 && a->ListIndex < int32_t(langs.size()))
                                 SwitchLanguage(langs[size_t(a->ListIndex)]);
                         }};
    // Slides as image files: the publish menu's command keeps the stored range; the slide
    // panel's takes all slides when all are selected, else the selection.
    for (const int32_t set : {2, 4}) {
        // Two ids share one body: 3032 is the slide panel's command and 11013 the publish menu's.
        // The captured set number tells them apart when the command runs.
        const int32_t id = set == 2 ? 3032 : 11013;
        // The name is copied out before the entry is overwritten, so the log keeps the wording of
        // the stub row.
        const std::string name = FCommands[CommandKey(set, id)].Name;
        Command(set, id) = {name, [this, name, set](TAction*) {
                                // RunCommand logs names only for stubs, so a command with a real
                                // action has to log itself.
                                CommandLog.push_back(name);
                                // Both the export hook and an open project are needed; lacking
                                // either, the user is told and nothing is exported.
                                if (!SlideHooks.ExportImages || !FProject) {
                                    NotAvailable("ExportSlides");
                                    return;
                                }
                                TSlides* slides = FProject->Slides;
                                // The publish menu always passes -1. For the slide panel, 5
                                // selected of 5 slides gives 0 and 2 of 5 gives 1. A missing slide
                                // list also gives 1, because the count comparison is skipped.
                                const int32_t range =
                                    set == 4 ? -1
                                    : slides && slides->GetSelectedCount() == slides->GetCount()
                                        ? 0
                                        : 1;
                                PauseEmbeddedPreview();
                                SlideHooks.ExportImages(range);
                            }};
    }
    // The project options window, once its unit installed it.
    Command(4, 12004) = {"ProjectOptions", [this](TAction*) {
                             CommandLog.push_back("ProjectOptions");
                             // The dialog hook is tested on each run rather than when the table is
                             // built, so it can be installed after DefineCommands has finished.
                             if (!StudioSeam().Get().ProjectOptionsDialog || !FProject) {
                                 NotAvailable("ProjectOptions");
                                 return;
                             }
                             ShowProjectOptions(FormServices, FProject.Get(), ProjectOptionsPage,
                                                [this](double v) {
                                                    // The value is stored even when no preview exists,
                                                    // and a live preview gets it at once, so the effect
                                                    // shows while the callback is being used.
                                                    PreviewSharpening = v;
                                                    if (EmbeddedPreview && EmbeddedPreview->Preview)
                                                        EmbeddedPreview->Preview->SetUnsharpAmount(
                                                            float(v));
                                                },
                                                nullptr);
                         }};
    // The embedded preview's play and pause, return to where playing started, and the start.
    Command(0, 100002) = {"TogglePreview", [this](TAction*) {
                              CommandLog.push_back("TogglePreview");
                              TogglePreview();
                          }};
    Command(0, 100003) = {"PreviewToMark", [this](TAction*) {
                              CommandLog.push_back("PreviewToMark");
                              // With no embedded preview the request is still logged but moves
                              // nothing.
                              if (EmbeddedPreview && EmbeddedPreview->Preview)
                                  EmbeddedPreview->Preview->ReturnToPlayStart();
                          }};
    Command(0, 100004) = {"PreviewToStart", [this](TAction*) {
                              CommandLog.push_back("PreviewToStart");
                              if (EmbeddedPreview && EmbeddedPreview->Preview)
                                  EmbeddedPreview->Preview->GoToStart();
                          }};
    Command(4, 15010) = {"ShowAbout", [this](TAction*) {
                             CommandLog.push_back("ShowAbout");
                             ShowAbout();
                         }};
    // The timeline's track and clip commands; they do nothing while the timeline has no
    // focused row or selected clip.
    struct TTimelineRow {
        // Id is the action id and Code the timeline command handed to DoCommand. The same row type
        // serves the video commands further down, which belong to set 2 instead of set 3.
        int32_t Id, Code;
    };
    // 513 is left out because it reads the clip's file name itself instead of passing a code to
    // the timeline.
    static constexpr TTimelineRow kTimelineRows[] = {
        {501, tcMuteTrack},     {502, tcLockTrack},    {503, tcLockAllTracks},
        {504, tcDeleteTrack},   {505, tcMoveTrackUp},  {506, tcMoveTrackDown},
        {507, tcLinkClip},      {508, tcDeleteClip},   {509, tcDuplicateClip},
        {510, tcSplitClip},     {511, tcResetVolume},  {512, tcOpenClip},
    };
    for (const TTimelineRow& r : kTimelineRows) {
        // The name comes from the stub row, so each id listed here needs a row in set 3 of the
        // table above.
        const std::string name = FCommands[CommandKey(3, r.Id)].Name;
        Command(3, r.Id) = {name, [this, name, code = r.Code](TAction*) {
                                CommandLog.push_back(name);
                                // The timeline is looked up on each run instead of being captured,
                                // so the command holds no pointer to a panel that is absent or has
                                // been replaced.
                                TKovTimeline* tl = SlidePanel ? SlidePanel->Timeline : nullptr;
                                if (!tl)
                                    return;
                                // The link command unlinks a clip that is linked already.
                                TWaveItem* clip = tl->SelectedClip();
                                // The index is checked against the model track before Items is
                                // read, as the clip's position may not match the track. A clip
                                // with LinkIndex 4 gets the unlink command and one with -1 the
                                // link command. When the checks fail the plain code is sent.
                                if (code == tcLinkClip && clip && clip->ModelTrack &&
                                    clip->Index >= 0 && clip->Index < clip->ModelTrack->Count() &&
                                    clip->ModelTrack->Items[size_t(clip->Index)].LinkIndex >= 0)
                                    tl->DoCommand(tcUnlinkClip);
                                else
                                    tl->DoCommand(code);
                            }};
    }
    Command(3, 513) = {"ClipFileInfo", [this](TAction*) {
                           CommandLog.push_back("ClipFileInfo");
                           TKovTimeline* tl = SlidePanel ? SlidePanel->Timeline : nullptr;
                           TWaveItem* clip = tl ? tl->SelectedClip() : nullptr;
                           // No selected clip, no track behind it or an index outside the track
                           // ends the command before the file name is read.
                           if (!clip || !clip->ModelTrack || clip->Index < 0 ||
                               clip->Index >= clip->ModelTrack->Count())
                               return;
                           // The name is copied, so it stays valid even if the hook changes the
                           // track while it runs.
                           const UnicodeString file =
                               clip->ModelTrack->Items[size_t(clip->Index)].FileName;
                           // The note is written before the hook is tested, so it appears in both
                           // outcomes. It holds the bare file name, while the hook receives the
                           // full stored name.
                           Note("FileInfo:2:" + UnicodeToUTF8(ExtractFileName(file)));
                           if (SlideHooks.FileInfo)
                               SlideHooks.FileInfo(file, 2);
                           else
                               NotAvailable("FileInfo");
                       }};
    // The slide menu's video commands act on the timeline's current slide.
    static constexpr TTimelineRow kVideoRows[] = {
        {3027, tcDetachVideoSound}, {3028, tcTrimVideoStart}, {3029, tcTrimVideoEnd}};
    for (const TTimelineRow& r : kVideoRows) {
        const std::string name = FCommands[CommandKey(2, r.Id)].Name;
        Command(2, r.Id) = {name, [this, name, code = r.Code](TAction*) {
                                CommandLog.push_back(name);
                                if (SlidePanel && SlidePanel->Timeline)
                                    SlidePanel->Timeline->DoCommand(code);
                            }};
    }
    // These run last so that whatever they assign through Command replaces the stubs and the
    // entries made above.
    DefineSlideCommands();
    DefineEditorCommands();
    DefineUpdateCommands();
}

// Shows the product title and version by the first route available: the installed about box, then
// the replaceable dialog hook, then a plain message box. The first one found ends the method.
void TMainFrame::ShowAbout()
{
    TKovProgram* program = GetKovProgram();
    const UnicodeString text =
        program->ProductTitle + u"\n" +
        GetLangText(u"Common", u"Version", u"Version") + u" " + program->GetVersionText(true);
    Note("About");
    if (StudioSeam().Get().AboutBox) {
        // The window is posted rather than opened directly. The hook is fetched again inside the
        // posted call, so it is skipped if it was removed in the meantime.
        PostCommand([this] {
            if (const auto& about = StudioSeam().Get().AboutBox)
                about(FormServices);
        });
        return;
    }
    if (Dialogs.Box) {
        // This route is called directly, without posting, so it has returned before the command
        // ends.
        Dialogs.Box("About", text);
        return;
    }
    // The text is captured by value because the local variable is gone by the time a posted call
    // runs.
    PostCommand([this, text] {
        TIconRef icon;
        GetMessageIcon(icon, sikInformation);
        ShowMessageBox(FormServices, text, GetKovProgram()->ProductTitle,
                       {GetLangText(u"Common", u"BtnOK", u"OK")}, icon, 0, 0);
    });
}

// Gives the entry for assignment and creates it when the key is new. Calling it just to look has a
// side effect: an unknown key leaves an empty entry, which CommandsWithoutAction then reports.
TMainFrame::TCommandEntry& TMainFrame::Command(int32_t setIndex, int32_t id)
{
    return FCommands[CommandKey(setIndex, id)];
}

// Lists the entries that are still stubs as set and name, such as "4:OpenHelp" for key 40015002.
// Ids that share a name are listed once each.
std::vector<std::string> TMainFrame::CommandsWithoutAction() const
{
    std::vector<std::string> names;
    // Integer division recovers the set. It rounds towards zero, so a root key such as -10 still
    // yields set 0.
    for (const auto& [key, entry] : FCommands)
        if (!entry.Run)
            names.push_back(std::to_string(key / 10000000) + ":" + entry.Name);
    return names;
}

// The single way into the table for all five action sets. An unknown key is ignored, a real
// command runs and does its own logging, and a stub is logged, noted and offered to OnStubCommand.
// The action may be null, since ExecuteSlideAction passes none for some ids.
void TMainFrame::RunCommand(int32_t setIndex, int32_t id, TAction* a)
{
    auto it = FCommands.find(CommandKey(setIndex, id));
    if (it == FCommands.end())
        return;  // no row: nothing happens
    if (it->second.Run) {
        // Calling the copy keeps the function alive even when its entry is overwritten or the
        // table is rebuilt during the call.
        auto run = it->second.Run;  // the command may replace its own entry
        run(a);
        return;
    }
    // The name is copied for the same reason: the callback below may change the table.
    const std::string name = it->second.Name;
    CommandLog.push_back(name);
    Note("Stub:" + name);
    if (OnStubCommand)
        OnStubCommand(name, a);
}

// ---- root set ----

void TMainFrame::ExecuteRootAction(TActionsSet*, TAction* a)
{
    switch (a->Id) {
    case 100005:
    case 100006: {
        // The two ids step forwards and backwards through three stops: slides 0, timeline 1 and
        // object editor 2. A view mode other than 1 counts as 0.
        const int32_t current = State.ViewMode == 1 ? 1 : 0;
        // Adding 3 keeps the sum from going negative. Stepping back from 0 gives (0 - 1 + 3) % 3 =
        // 2, the editor, and stepping forward from 1 also gives 2.
        const int32_t next = (current + (a->Id == 100005 ? 1 : -1) + 3) % 3;
        // Opening the editor leaves ViewMode alone, so the next step starts again from the view
        // that was showing.
        if (next == 2) {
            RunCommand(0, -11, a);
        } else {
            // The mode is stored first because the -10 request carries no mode of its own; its
            // handler has to find the new one in State.
            State.ViewMode = next;
            RunCommand(0, -10, a);
        }
        break;
    }
    case 2003: break;
    default: RunCommand(0, a->Id, a); break;
    }
}

void TMainFrame::UpdateRootAction(TActionsSet*, TAction* a)
{
    Reset(a);
    if (a->Id == 2003)
        a->Disabled = true;
    if (a->Id == 2002 || a->Id == 2005)
        a->Hidden = !Hooks.RecordSound;  // no recorder window yet
}

// ---- file view set ----

void TMainFrame::ExecuteFileViewAction(TActionsSet*, TAction* a)
{
    // Selecting all in an empty list is dropped here, since the update rule for this id looks at
    // focus alone.
    if (a->Id == 2511 && State.FileItemCount == 0)
        return;
    RunCommand(1, a->Id, a);
}

void TMainFrame::UpdateFileViewAction(TActionsSet*, TAction* a)
{
    Reset(a);
    const TMainWindowState& s = State;
    // Most rules below require the file list to have the focus, so the same ids stay greyed while
    // the user works in the slide panel.
    const bool focus = s.FileListFocused;
    switch (a->Id) {
    case 2550: a->Disabled = !(focus && s.FileSelectedCount == 1 && s.FileHasFocusedItem); break;
    case 2503:
    case 2504:
    case 2505:
    case 2506:
    case 2507: {
        // Maps menu order to the stored sort key, which runs in a different order: 2505 stands for
        // key 3 and 2507 for key 2. A new sort id needs an entry here as well as a case label, or
        // the index would run past the array.
        static constexpr int32_t kKeys[] = {0, 1, 3, 4, 2};
        a->RadioItem = true;
        a->Checked = s.FileSortKey == kKeys[a->Id - 2503];
        break;
    }
    case 2508: a->Checked = s.FileSortReversed; break;
    case 2509:
    case 2516: a->Disabled = !(focus && s.FileSelectedCount == 1); break;
    case 2510: a->Hidden = !s.SelectionHasVideo; break;
    case 2511:
    case 2512:
    case 2570: a->Disabled = !focus; break;
    case 2514:
    case 2515:
        // Rotation needs at least one selected file, and a single audio or video file in the
        // selection is enough to disable it.
        a->Disabled = !(focus && s.FileSelectedCount > 0 && !s.SelectionHasAudioOrVideo);
        break;
    case 2517:
        a->Disabled = !(focus && s.FileSelectedCount == 1 && s.FocusedItemIsFile);
        break;
    case 2518: a->Disabled = !(focus && s.SelectionAllFiles); break;
    case 2571: {
        // The preview also works from the slide panel, but only in its mode 0 and outside the
        // timeline view. The full screen file view rules out both sources.
        const bool slideGrid = s.SlidePanelFocused && s.SlidePanelMode == 0 && s.ViewMode == 0;
        a->Disabled = !((focus || slideGrid) && !s.FullScreenFileView);
        break;
    }
    default: break;
    }
}

// ---- slide set ----

void TMainFrame::ExecuteSlideAction(TActionsSet*, TAction* a)
{
    // Checked when the command runs because the update rules for these ids mostly look at the
    // selection, not at the focus. A delete with the focus elsewhere must not remove slides.
    if (NeedsSlideFocus(a->Id) && !State.SlidePanelFocused)
        return;
    if (a->Id == 3031 && !State.QuickStyleExists)
        return;
    // These ids have no row in set 2, so they end here without a lookup.
    if (a->Id == 2003 || a->Id == 3026 || a->Id == 3014)
        return;
    if (a->Id == 3009 || a->Id == 3010 || a->Id == 3011) {
        // The id is copied and the action dropped because the call may be delayed until the
        // preview is idle. Handlers for these three ids therefore receive a null action and cannot
        // read anything from it.
        const int32_t id = a->Id;
        RunWhenPreviewIdle([this, id] { RunCommand(2, id, nullptr); }, true);
        return;
    }
    RunCommand(2, a->Id, a);
}

void TMainFrame::UpdateSlideAction(TActionsSet*, TAction* a)
{
    Reset(a);
    const TMainWindowState& s = State;
    const bool sel = s.SelectedSlides > 0;
    const bool one = s.SelectedSlides == 1;
    const bool timeline = s.ViewMode == 1;
    // The slide list popup's default item follows the double-click setting.
    if (SlideListPopup) {
        const UnicodeString choice =
            GetKovProgram()->ReadString(u":Main:ActionOnSlideDoubleClick:0");
        // "1" makes the style chooser the default and "2" the object editor; other values,
        // including the default "0", give the slide options.
        const int32_t id = choice == u"1" ? 3010 : choice == u"2" ? 3011 : 3009;
        SlideListPopup->DefaultAction = SlideActions ? SlideActions->FindById(id) : nullptr;
    }
    switch (a->Id) {
    case 1001:
    case 1005: a->Disabled = s.SlideCount < 1; break;
    // Arranging needs two or more selected slides, while the rules just below count all slides in
    // the show.
    case 1002: a->Disabled = s.SelectedSlides < 2; break;
    case 1003:
    case 1004:
    case 3008: a->Disabled = s.SlideCount < 2; break;
    case 2003: a->Disabled = true; break;
    case 3001:
    case 3005:
    case 3009:
    case 3010:
    case 3011:
    case 3017:
    case 3032: a->Disabled = !sel; break;
    case 3002: a->Disabled = !s.SlidesOnClipboard; break;
    // Inserting a blank slide depends on focus rather than selection, so it also works in an empty
    // show.
    case 3003: a->Disabled = !s.SlidePanelFocused; break;
    case 3004:
        a->Hidden = !timeline;
        a->Disabled = s.SlideCount < 1;
        break;
    case 3006:
        a->Hidden = !timeline;
        a->Disabled = !(timeline && sel);
        break;
    case 3007: a->Disabled = s.SlideCount < 1; break;
    case 3012:
    case 3013:
        // Besides a selection and main files, the current slide must not be a video.
        a->Disabled = !(sel && s.SelectedSlidesHaveMainFile && !s.CurrentSlideIsVideo);
        break;
    case 3014: a->Disabled = !one; break;
    case 3016:
        a->Disabled = !one;
        a->Hidden = !Hooks.RecordSound;  // no recorder window yet
        break;
    case 3015:
        a->Disabled = !one;
        // The caption is set on each update because Reset does not restore it; otherwise the
        // "replace" wording would remain after moving to a slide without sound.
        a->SetCaptionKey(one && s.CurrentSlideHasSound ? u"Main menu:Popup_ReplaceSound2"
                                                        : u"SoundRecForm:30");
        break;
    case 3018: a->Hidden = !(one && s.CurrentSlideHasSound); break;
    case 3019:
        a->Disabled = !one;
        // Forms a pair with 3020: for one selected slide exactly one of the two is visible, this
        // one for still slides and the other for video. Without a single selection both are
        // hidden.
        a->Hidden = !(one && !s.CurrentSlideIsVideo);
        break;
    case 3020:
    case 3026:
        a->Disabled = !one;
        a->Hidden = !(one && s.CurrentSlideIsVideo);
        break;
    case 3021: a->Disabled = !sel || !s.SelectedSlidesHaveMainFile; break;
    case 3023: a->Disabled = !one; break;
    case 3024:
    case 3030:
        a->Hidden = s.SlideCount < 1;
        a->Disabled = s.SlideCount < 1;
        break;
    case 3025: a->Hidden = true; break;
    case 3027:
    case 3028:
    case 3029:
        a->Disabled = !(one && timeline);
        // The video commands work through the timeline, so they are visible only in that view and
        // for one selected video slide.
        a->Hidden = !(one && s.CurrentSlideIsVideo && timeline);
        break;
    case 3031: a->Disabled = !(s.SlideCount > 0 && s.QuickStyleExists); break;
    default: break;
    }
}

// ---- audio track set ----

void TMainFrame::ExecuteAudioAction(TActionsSet*, TAction* a)
{
    RunCommand(3, a->Id, a);
}

void TMainFrame::UpdateAudioAction(TActionsSet*, TAction* a)
{
    Reset(a);
    const TMainWindowState& s = State;
    // True while the panel is in its track mode and has the focus. It is applied after the switch,
    // so it overrides whatever a case decided.
    const bool active = s.SlidePanelMode == 1 && s.SlidePanelFocused;
    const bool track = s.CurrentTrack >= 0;
    const bool clip = s.HasCurrentClip;
    switch (a->Id) {
    case 501:
        a->Disabled = !track;
        a->Checked = track && s.CurrentTrackMuted;
        break;
    case 502:
        // Locking one track is unavailable while all are locked, yet the check mark still shows
        // that track's own state.
        a->Disabled = !(track && !s.AllTracksLocked);
        a->Checked = track && s.CurrentTrackLocked;
        break;
    case 503: a->Checked = s.AllTracksLocked; break;
    case 505: a->Disabled = s.CurrentTrackIsFirst; break;
    case 506: a->Disabled = !track; break;
    case 507: {
        a->Disabled = !clip;
        a->Checked = clip && s.CurrentClipLinked;
        // A clip gets the text that names a slide, and the linked slide's number is formatted into
        // it. The result is set as a literal caption because it holds a number that no language
        // key contains.
        const UnicodeString text =
            clip ? GetLangText(u"SynchWindow", u"PopupMenu_LinkAudioTo", u"Link Audio Track")
                 : GetLangText(u"SynchWindow", u"PopupMenu_LinkAudio", u"Link Audio Track");
        a->SetLiteralCaption(FormatLangText(
            text, {UTF8ToUnicode(std::to_string(s.CurrentClipLinkedSlide))}));
        break;
    }
    case 508:
    case 509:
    case 512:
    case 513: a->Disabled = !clip; break;
    case 510: a->Disabled = !(clip && s.CurrentClipCanBeCut); break;
    default: break;
    }
    // Only Disabled is forced here, so check marks stay visible on the greyed commands.
    if (!active)
        a->Disabled = true;
}

// ---- main menu set ----

void TMainFrame::ExecuteMainMenuAction(TActionsSet*, TAction* a)
{
    switch (a->Id) {
    case 10001:
    case 11001:
    case 12001:
    case 13001:
    case 14001:
    case 15001:
    case 16001:
    case 10007:
    case 10011:
    case 14010:
    case 14050: return;  // titles and submenus
    case 14003:
        // As in ExecuteRootAction, the mode is stored before the request. It goes to set 0, so the
        // menu and the root actions share one handler.
        State.ViewMode = 0;
        RunCommand(0, -10, a);
        return;
    case 14004:
        // Acts as a switch: from the timeline it returns to the slides and from elsewhere it goes
        // to the timeline, while 14003 above always selects the slides.
        State.ViewMode = State.ViewMode == 1 ? 0 : 1;
        RunCommand(0, -10, a);
        return;
    default: RunCommand(4, a->Id, a); return;
    }
}

void TMainFrame::UpdateMainMenuAction(TActionsSet*, TAction* a)
{
    Reset(a);
    TMainWindowState& s = State;
    TKovProgram* program = GetKovProgram();
    const int32_t id = a->Id;
    // This test must come before the range test below, which includes 11007 and would make it
    // visible again.
    if (id == 11007) {
        // The companion program needs a verified signature, which this system cannot check.
        a->Hidden = true;
        a->Disabled = true;
        return;
    }
    // The whole publishing range shares one rule and returns early, so a case for one of these ids
    // in the switch below would not be reached.
    if (id >= 11002 && id <= 11029) {
        a->Disabled = !s.PublishingAllowed();
        if (id == 11004)
            a->Hidden = !MacBundleInstalled();  // no bundle to copy for a Mac
        return;
    }
    switch (id) {
    case 10001:
    case 11001:
    case 12001:
    case 13001:
    case 14001:
    case 15001:
    case 16001:
        // HideMenus counts only while actions are disabled; on its own it hides nothing.
        if (s.ActionsDisabled) {
            a->Disabled = true;
            a->Hidden = s.HideMenus;
        }
        // This title appears in the timeline view alone, and the test comes last so it applies
        // whether or not actions are disabled.
        if (id == 16001 && s.ViewMode != 1)
            a->Hidden = true;
        break;
    case 10010: {
        const auto& templates = program->Templates;
        a->ListCount = int32_t(templates.size());
        a->Hidden = templates.empty();
        // The provider reads the list afresh for each item, and the list may have shrunk since
        // ListCount was set, hence the bounds test. An index outside the list leaves the caption
        // as it was.
        a->ListProvider = [program](UnicodeString& caption, TAction*, int32_t i, bool&) {
            if (i >= 0 && i < int32_t(program->Templates.size()))
                caption = ExtractFileName(program->Templates[size_t(i)]);
        };
        break;
    }
    case 10011: a->Disabled = program->RecentProjects.empty(); break;
    case 10012: {
        const auto& recent = program->RecentProjects;
        a->ListCount = int32_t(recent.size());
        a->Hidden = recent.empty();
        a->ListProvider = [program](UnicodeString& caption, TAction* act, int32_t i, bool&) {
            if (i < 0 || i >= int32_t(program->RecentProjects.size()))
                return;
            const UnicodeString& file = program->RecentProjects[size_t(i)];
            // The check mark is set per item while the list is built, marking the project that is
            // open now.
            act->Checked = file == program->CurrentProjectFile;
            // Numbers start at 1: item 0 with a file named Trip becomes "1. Trip" followed by its
            // folder in brackets, which tells apart projects of the same name.
            caption = UTF8ToUnicode(std::to_string(i + 1)) + u". " +
                      ChangeFileExt(ExtractFileName(file), u"") + u"  (" +
                      ExtractFilePath(file, true) + u")";
        };
        break;
    }
    case 12002: a->Disabled = !s.CanUndo; break;
    case 12003: a->Disabled = !s.CanRedo; break;
    case 14002: a->Checked = s.FileTreeShown; break;
    case 14003:
        a->RadioItem = true;
        a->Checked = s.ViewMode == 0;
        break;
    case 14004:
        a->RadioItem = true;
        a->Checked = s.ViewMode == 1;
        break;
    case 14005: a->Checked = s.FileListTable; break;
    case 14006:
        // The table view of the slides cannot be switched while the panel shows tracks, in the
        // timeline view or without a panel.
        a->Disabled = !s.SlidePanelExists || s.SlidePanelMode == 1 || s.ViewMode == 1;
        a->Checked = s.SlidePanelMode == 2;
        break;
    case 14007: a->Disabled = s.SlidesMaximized; break;
    case 14008: a->Checked = s.SlidesMaximized; break;
    case 14051: {
        const auto& langs = program->Languages;
        a->ListCount = int32_t(langs.size());
        a->Hidden = langs.empty();
        a->RadioItem = true;
        a->ListProvider = [program](UnicodeString& caption, TAction* act, int32_t i, bool&) {
            if (i < 0 || i >= int32_t(program->Languages.size()))
                return;
            caption = program->Languages[size_t(i)];
            // Compared without regard to case, so a language stored in different capitals still
            // gets its mark.
            act->Checked = SameText(caption, program->CurrentLanguage);
        };
        break;
    }
    case 15002:
        // An empty setting hides the item and disables it too. The same pairing is used for the
        // other optional items below.
        a->Hidden = UpdateConfig.HelpPage.empty();
        a->Disabled = a->Hidden;
        break;
    case 15003:
        a->Hidden = UpdateConfig.WhatsNewPage.empty();
        a->Disabled = a->Hidden;
        break;
    case 15006:
    case 15007:
        // No version server configured: nothing to check against.
        a->Hidden = UpdateConfig.FileServer.empty();
        a->Disabled = a->Hidden;
        break;
    case 15011:
        a->Hidden = program->CompanionExe.empty();
        a->Disabled = a->Hidden;
        break;
    default: break;
    }
}

}  // namespace kov
