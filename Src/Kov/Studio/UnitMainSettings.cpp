// UnitMainSettings - the main window's settings at start and close, the apply steps, and the
// preferences command.
#include "UnitMainSettings.h"
#include "KovShowDocument.h"
#include "UnitMain.h"
#include "UnitMainToolbars.h"
#include "UnitPreferences2.h"
#include "KovDialogFilters.h"
#include "KovLangTexts.h"
#include "KovProject.h"
#include "ProgramTypes.h"
#include "qxColorProfile.h"
#include "qxControlStyles.h"
#include "qxFormServices.h"
#include "qxFrameControlStyles.h"
#include "qxFrameMessageBox.h"
#include "qxICCUtils.h"
#include "qxIconUtils.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qxFileListPanel.h"
#include "qxKovAudioList.h"
#include "qxKovSlideView.h"
#include "qxKovTimeline.h"
#include "qxSlidePanel.h"
#include "qxStrings.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyScreen.h"
#include "RotationsLib2.h"
#include "StudioBackEnd.h"
#include "StudioSeam.h"
#include "winColorDirectory.h"
#include "winDialogs.h"
#include "winProcessUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Moves option values between the program's settings record, the main window's fields and the
// timeline, and runs the preferences and project options dialogs around them. At start
// LoadSettings fills the window's fields and installs the display profile without a redraw. The
// timeline look goes its own way: ApplyTimelineSettings keeps it in AppliedTimelineLook, and it
// reaches the timeline once ListenToSettings has been called. An accepted preferences dialog runs
// the same apply steps again, this time with a redraw, and SaveSettings gathers the values back.
// The last installed profile is state shared by the whole unit, so a repeated apply can tell
// whether anything changed.
const std::array<const char16_t*, 6> kTimelineColorSpecs = {
    u":Main:sav_timeline_colorclipnormal:166,220,191,255",
    u":Main:sav_timeline_colorclipselected:122,203,159,255",
    u":Main:sav_timeline_colorclipwaveform:89,190,135,255",
    u":Main:sav_timeline_colorclipkeypoint:0,0,255,255",
    u":Main:sav_timeline_colorclipkeyline:255,160,100,255",
    u":Main:sav_timeline_colorclipkeyshading:0,0"};


UnicodeString ComesLaterText(const UnicodeString& what)
{
    UnicodeString text = GetLangText(u"Messages", u"ComesLater",
                                     u"%s comes in a later version.");
    const size_t at = text.find(u"%s");
    // Only the first "%s" is replaced. A translation without the placeholder is returned as it
    // stands, so the feature then goes unnamed.
    if (at != UnicodeString::npos)
        text.replace(at, 2, what);
    return text;
}

void ShowComesLater(TFormServices* owner, const UnicodeString& what)
{
    const UnicodeString text = ComesLaterText(what);
    // A back end with its own notice gets the finished text and takes the place of the message
    // box; owner plays no part then.
    if (const auto& notice = StudioBackEnd().ComesLater) {
        notice(text);
        return;
    }
    TIconRef icon;
    GetMessageIcon(icon, sikInformation);
    ShowMessageBox(owner, text, GetKovProgram()->ProductTitle,
                   {GetLangText(u"Common", u"BtnOK", u"OK")}, icon, 0, 0);
}
const char16_t* const kMediaAudioExts = u"mp3 wma ogg wav m4a flac";
const char16_t* const kMediaVideoExts =
    u"avi mpg mpeg mpe mp2 mov mp4 m4v mkv divx xvid 3gp wmv flv rm ram rmvb mts m2ts m2v m2t f4v "
    u"webm ts";

namespace {

// The display profile the last apply installed (compared by its bytes), and whether one was.
struct TInstalledProfile {
    // Tells "no profile" apart from a profile whose data is empty, which the bytes alone could
    // not.
    bool Any = false;
    std::vector<uint8_t> Data;
};
// Starts without a profile, so the first apply that finds one counts as a change.
// ApplyColorManagement replaces it on each run.
TInstalledProfile GInstalledProfile;

// Turns a stored percent into a factor: 250 gives 2.5, while 0 or 1001 gives 1.0, so a damaged
// entry cannot make a track vanish or grow without limit.
double TrackFactor(TOptionsStore* store, const char16_t* spec)
{
    const int32_t percent = store->ReadInt(spec);
    return percent >= 1 && percent <= 1000 ? percent / 100.0 : 1.0;
}

}  // namespace

TTimelineLook ReadTimelineLook(TOptionsStore* store, int32_t currentScrollMode)
{
    TTimelineLook look;
    look.ScrollMode = currentScrollMode;
    // Without a store the result is the default look with the caller's scroll mode; its six
    // colours stay 0.
    if (!store)
        return look;
    // One index serves both arrays, so the spec table and TTimelineLook::Colors must keep the same
    // order and length.
    for (size_t i = 0; i < kTimelineColorSpecs.size(); ++i)
        look.Colors[i] = StrToColor32(store->ReadString(kTimelineColorSpecs[i]));
    // The stored numbers and the timeline's modes order the last two choices differently. With a
    // current mode of 1, a stored 1 gives 2, but a stored 7 matches no case and leaves 1.
    switch (store->ReadInt(u":Options:SynchScroll:1")) {
    case 0: look.ScrollMode = 0; break;
    case 1: look.ScrollMode = 2; break;
    case 2: look.ScrollMode = 1; break;
    default: break;
    }
    look.CompactWaveforms = store->ReadBool(u":Main:sav_compactwaveform:1");
    look.SlideTrackFactor = TrackFactor(store, u":Main:sav_timeline_trackslideheight2:100");
    look.AudioTrackFactor = TrackFactor(store, u":Main:sav_timeline_trackaudioheight2:100");
    // Only a stored 0 turns decibels on; any other number leaves them off.
    look.ValuesInDecibel = store->ReadInt(u":Main:sav_timeline_valuesmode2:1") == 0;
    look.SlideListAnimations = store->ReadBool(u":Main:sav_animationinslidelist:1");
    return look;
}

TRef<TColorProfile> ColorProfileForMode(int32_t mode, const UnicodeString& file)
{
    // The built-in profiles are globals, so they are handed out as shared references, which the
    // caller can hold and drop just like a profile loaded from a file.
    auto shared = [](TColorProfile* p) {
        return TRef<TColorProfile>::Share(p);
    };
    switch (mode) {
    case 0: return shared(SRGBProfile);
    case 1: return shared(AdobeRGBProfile);
    case 2: return shared(BT2020Profile);
    // An empty file name gives nil at once. This mode does not fall back to the display's profile
    // or to sRGB.
    case 3: return file.empty() ? TRef<TColorProfile>() : LoadIccProfileFile(file);
    default: break;
    }
    // Any mode outside 0 to 3, such as 4 or -1, ends up here. A display that reports no profile
    // data is treated as sRGB.
    std::vector<uint8_t> data = GetDisplayIccProfileData();
    if (data.empty())
        return shared(SRGBProfile);
    return ProfileFromData(std::move(data), u"display");
}

// ---- TMainFrame ----

namespace {

// Collects the scale and screen width that LoadMainSettings is given. A nil control, missing
// styles or a screen without a width leaves the matching defaults of TSettingsScreen in place.
TSettingsScreen CurrentScreen(TFrameControl* control)
{
    TSettingsScreen screen;
    if (const TControlStyles* styles = control ? control->GetStyles() : nullptr) {
        screen.ScaleX = styles->ScaleX;
        screen.ScaleY = styles->ScaleY;
    }
    if (TScreen* s = GetScreen(); s && s->GetSize().Width > 0)
        screen.Width = s->GetSize().Width;
    return screen;
}

}  // namespace

void TMainFrame::LoadSettings()
{
    TKovProgram* program = GetKovProgram();
    TMainSettings& s = program->Settings;
    // The record must be filled first, because the assignments below copy out of it into the
    // window.
    LoadMainSettings(program->GetSettingsIni(), s, CurrentScreen(this));
    Note("Settings:Load");
    UseExif = s.UseExif;
    UseManualRotations = s.UseManualRotations;
    DialogPath = s.DialogPath;
    FileListPath = s.FileListFolder;
    LastProject = s.LastProject;
    RecentProjectsLimit = s.RecentProjectsLimit;
    program->RecentProjects = s.RecentProjects;
    LinkedRoots = s.LinkedRoots;
    LayoutState.SlideViewHeight = s.SlideViewHeight;
    LayoutState.TimelineHeight = s.TimelineHeight;
    // The record holds a number and the window a flag: only 1 becomes true, and SaveSettings
    // writes the flag back as 1 or 0.
    LayoutState.TimelineMode = s.TimelineMode == 1;
    State.FileSortKey = s.FileSortMode;
    State.FileSortReversed = s.FileSortReverse;
    // Passing false installs the profile without asking the views to draw again, whatever the
    // comparison finds.
    ApplyColorManagement(false);
}

void TMainFrame::SaveSettings()
{
    TKovProgram* program = GetKovProgram();
    if (!program)
        return;
    TMainSettings& s = program->Settings;
    s.LastProject = LastProject;
    s.RecentProjects = program->RecentProjects;
    s.RecentProjectsLimit = RecentProjectsLimit;
    s.LinkedRoots = LinkedRoots;
    s.DialogPath = DialogPath;
    // An empty path means the window has no folder to remember, so the folder already in the
    // record stays.
    if (!FileListPath.empty())
        s.FileListFolder = FileListPath;
    s.SlideViewHeight = LayoutState.SlideViewHeight;
    s.TimelineHeight = LayoutState.TimelineHeight;
    s.TimelineMode = LayoutState.TimelineMode ? 1 : 0;
    s.FileSortMode = State.FileSortKey;
    s.FileSortReverse = State.FileSortReversed;
    // Without a timeline the stored percents are left alone. Factors are rounded rather than cut:
    // 1.15 times 100 can come out just below 115, and a plain cast would store 114, shrinking the
    // track a little.
    if (KeepTimelineHeights()) {
        // Heights changed on the timeline itself (Ctrl+Shift+wheel) come back at the next start.
        program->WriteInt(u":Main:sav_timeline_trackslideheight2:100",
                          int32_t(std::lround(AppliedTimelineLook.SlideTrackFactor * 100)));
        program->WriteInt(u":Main:sav_timeline_trackaudioheight2:100",
                          int32_t(std::lround(AppliedTimelineLook.AudioTrackFactor * 100)));
    }
    s.CurrentLanguage = program->CurrentLanguage;
    s.TemplatesFolder = program->TemplatesFolder;
    s.UserStylesFolder = program->UserStylesFolder;
    s.UseExif = UseExif;
    s.UseManualRotations = UseManualRotations;
    // Without form services there is no placement to read, so the previous one stays in the
    // record.
    if (FormServices)
        s.MainFormSizePos = SaveFormPlacement(FormServices, TRect{});
    // Comes after all the assignments, since it writes the record as it stands at this moment.
    SaveMainSettings(program->GetSettingsIni(), s);
    Note("Settings:Save");
}

void TMainFrame::ApplyTimelineSettings()
{
    // The present scroll mode goes in as the fallback, so an unknown stored value does not change
    // how the timeline scrolls.
    const TTimelineLook look = ReadTimelineLook(GetKovProgram(), TimelineScrollMode);
    TimelineScrollMode = look.ScrollMode;
    AppliedTimelineLook = look;
    Note("Apply:Timeline");
    // Until the window listens, the look is only remembered; ListenToSettings applies it then.
    if (ListensToSettings)
        ApplyTimelineLook(look);
}

void TMainFrame::ListenToSettings()
{
    // From here until Teardown a new timeline look or display profile reaches the views.
    ListensToSettings = true;
    // Hands over the look that an earlier ApplyTimelineSettings could only store.
    ApplyTimelineLook(AppliedTimelineLook);
}

// Passes the scroll mode and the two track heights to the timeline, and does nothing while the
// slide panel or its timeline is missing.
void TMainFrame::ApplyTimelineLook(const TTimelineLook& look)
{
    TKovTimeline* tl = SlidePanel ? SlidePanel->Timeline : nullptr;
    if (!tl)
        return;
    // The clamp has to come before the narrowing cast: a mode of -1 cast directly would become 255
    // instead of the lowest mode.
    tl->ScrollMode = uint8_t(std::clamp(look.ScrollMode, int32_t(tsmNone), int32_t(tsmPage)));
    tl->SetSlideTrackHeight(float(look.SlideTrackFactor));
    tl->SetAudioTrackHeight(float(look.AudioTrackFactor));
}

// The reverse of ApplyTimelineLook for the heights: reads them from the timeline into
// AppliedTimelineLook. False means there was no timeline and the remembered factors are untouched,
// which SaveSettings uses to skip its writes.
bool TMainFrame::KeepTimelineHeights()
{
    const TKovTimeline* tl = SlidePanel ? SlidePanel->Timeline : nullptr;
    if (!tl)
        return false;
    AppliedTimelineLook.SlideTrackFactor = tl->SlideHeightFactor;
    AppliedTimelineLook.AudioTrackFactor = tl->AudioHeightFactor;
    return true;
}

// The slide view and the file panel are renewed independently, since either may be missing.
void TMainFrame::RedrawPictures()
{
    if (SlidePanel && SlidePanel->SlideView)
        SlidePanel->SlideView->RequestThumbnails(true);
    if (FilePanel)
        FilePanel->ReloadPictures();
}

bool TMainFrame::ApplyColorManagement(bool apply)
{
    TKovProgram* program = GetKovProgram();
    const bool enabled = program->ReadBool(u":Main:sav_colormanagement_enabled:1");
    // ColorManagementOff holds the opposite sense, so equal values mean the switch was flipped:
    // enabled now while Off is still true is a change from off to on. The comparison must precede
    // the store on the next line.
    bool changed = enabled == ColorManagementOff.load();
    ColorManagementOff = !enabled;
    TRef<TColorProfile> profile;
    // With colour management off, profile stays nil, and that nil is what gets installed below.
    if (enabled)
        profile = ColorProfileForMode(program->ReadInt(u":Main:sav_colormanagement_mode:0"),
                                      program->ReadString(u":Main:sav_colormanagement_profile:"));
    TInstalledProfile now;
    if (profile) {
        now.Any = true;
        now.Data = profile->Data;
    }
    // Profiles are compared by content, not by pointer, because file and display profiles can be
    // new objects on each run. Choosing the same file again therefore counts as "same" and causes
    // no redraw.
    if (now.Any != GInstalledProfile.Any || now.Data != GInstalledProfile.Data)
        changed = true;
    // Must follow the comparison, as it overwrites the old profile and empties now.
    GInstalledProfile = std::move(now);
    SetDisplayColorProfile(profile.Get(), false);
    Note(std::string("Apply:ColorManagement:") + (changed ? "changed" : "same"));
    // A new display profile changes how pictures look, not the project: the views draw again
    // without the project counting as edited.
    if (changed && apply) {
        Note("Apply:Thumbnails");
        Note("Apply:FileListRedraw");
        if (ListensToSettings)
            RedrawPictures();
    }
    // The answer does not depend on apply, so a caller that suppressed the redraw still learns of
    // the change.
    return changed;
}

// The toolbar and template commands open the same dialog as the plain one. They choose its page
// through SettingsPage, set beforehand because ShowPreferences takes no page argument.
void TMainFrame::DefineSettingsCommands()
{
    Command(4, 14009) = {"ShowPreferences", [this](TAction*) { ShowPreferences(); }};
    Command(0, 1501) = {"CustomizeToolbars", [this](TAction*) {
                            GetKovProgram()->SettingsPage = ppToolbars;
                            ShowPreferences();
                        }};
    Command(4, 10008) = {"ManageTemplates", [this](TAction*) {
                             GetKovProgram()->SettingsPage = ppTemplates;
                             ShowPreferences();
                         }};
}

void TMainFrame::ShowPreferences()
{
    TKovProgram* program = GetKovProgram();
    RunWhenPreviewIdle(nullptr, false);
    program->Settings.TimelineKeyPoints = true;
    KeepTimelineHeights();  // the dialog opens on the heights the timeline shows
    // The heights go into the options store even before the dialog is confirmed.
    // ApplyTimelineSettings reads them back after Ok, so without these writes a height changed on
    // the timeline would jump back to the older stored percent.
    program->WriteInt(u":Main:sav_timeline_trackslideheight2:100",
                      int32_t(std::lround(AppliedTimelineLook.SlideTrackFactor * 100)));
    program->WriteInt(u":Main:sav_timeline_trackaudioheight2:100",
                      int32_t(std::lround(AppliedTimelineLook.AudioTrackFactor * 100)));
    Note("Preferences:Open");
    TFormServices* form = CreateFormServices(4, false);
    bool ok = false, toolbarsApplied = false, restart = false;
    try {
        TKovPreferencesFrame* dlg = CreatePreferencesFrame(form);
        RestoreFormPlacement(form, program->ReadString(u":Forms:Preferences:"),
                             FormServices ? TFormServices::GetBoundsRect(FormServices) : TRect{},
                             ScaleX(660), ScaleY(640));
        dlg->CustomizeTemplateHook = [this](TFormServices* owner, TKovProject* project,
                                            int32_t mode) {
            Note("Preferences:CustomizeTemplate");
            return ShowProjectOptions(owner, project, mode,
                                      [this](double amount) { PreviewSharpening = amount; },
                                      nullptr);
        };
        // Toolbar edits show on the real toolbars while the dialog is open, which is why a
        // cancelled run may have to restore them further down.
        dlg->ToolbarsChangedHook = [this](TKovPreferencesFrame*, TIniFile* doc) {
            if (ToolEvents)
                ToolEvents->LoadToolbarLayout(doc);
            Note("Preferences:ToolbarsPreview");
        };
        OpenPreferences = dlg;
        // PreferencesModal, when set, replaces the modal loop and alone decides the result.
        // Otherwise both the form's result and the dialog's own ModalOk must be true.
        if (PreferencesModal)
            ok = PreferencesModal(dlg);
        else
            ok = form->ShowModal(FormServices) && dlg->ModalOk;
        OpenPreferences = nullptr;
        dlg->ToolbarsChangedHook = nullptr;
        dlg->CustomizeTemplateHook = nullptr;
        // The answers are copied out while the dialog still exists; it was created on the form
        // that is freed after this block.
        toolbarsApplied = dlg->ToolbarsApplied;
        restart = dlg->RestartRequired;
        // The placement is kept after Ok and cancel alike, but not when an exception left the
        // block.
        program->WriteString(u":Forms:Preferences:", SaveFormPlacement(form, FormServices
                                                                   ? TFormServices::GetBoundsRect(FormServices)
                                                                   : TRect{}));
    } catch (...) {
        // Clears the pointer before freeing the form, so OpenPreferences never refers to a
        // destroyed dialog while the exception travels on.
        OpenPreferences = nullptr;
        Free(form);
        throw;
    }
    Free(form);
    if (ok) {
        Note("Preferences:Ok");
        // The dialog's values are in the options store by now, so each step reads them again; true
        // lets a changed profile redraw the pictures.
        ApplyColorManagement(true);
        RestartAutosave();
        Note("Apply:Autosave");
        ApplyTimelineSettings();
        Note("Apply:PictureModeOff");
        Note("Apply:RefreshTimes");
        SlideDurationHint = program->ReadBool(u":Main:sav_showfullslideduration:0")
                                ? GetLangText(u"SlideList", u"HintEditFullDuration",
                                              u"Full duration")
                                : GetLangText(u"SlideList", u"HintEditDuration", u"Duration");
        Note("Apply:DurationHint");
        Note("Apply:RegisterFolders");
    } else if (toolbarsApplied) {
        // The preview goes: the saved arrangement comes back.
        auto doc = New<TIniFile>();
        // When no toolbar file has been saved, the empty document is what the toolbars are loaded
        // from.
        if (FileExists(program->ToolbarFile))
            doc->LoadFromFile(program->ToolbarFile);
        if (ToolEvents)
            ToolEvents->LoadToolbarLayout(doc.Get());
        Note("Preferences:ToolbarsRestored");
    }
    Note("Apply:Envelope");
    UpdateTitle();
    // Asked after a cancelled dialog too, because the flag was taken from the dialog whatever its
    // result.
    if (restart) {
        Note("Preferences:RestartAsked");
        // Answers are button indexes: 0 restarts and 1 continues.
        int32_t answer = 1;
        if (Dialogs.Box) {
            answer = Dialogs.Box("RestartRequired", {});
        } else {
            TIconRef icon;
            GetMessageIcon(icon, 2);
            answer = ShowMessageBox(
                FormServices,
                GetLangText(u"Messages", u"RestartRequired",
                            u"The program must be restarted for the change to take effect."),
                program->ProductTitle,
                {GetLangText(u"Common", u"BtnRestart", u"Restart"),
                 GetLangText(u"Common", u"BtnContinue", u"Continue")},
                icon, 0, 1);
        }
        if (answer == 0) {
            // The new start is requested before Close, while the window is still there to ask for
            // it.
            RunOnExit(ExeName);
            Note("Preferences:Restart");
            if (FormServices)
                FormServices->Close(true);
        }
    }
}

// Runs the options dialog for project and returns 789 when defaults were asked for, 1 for Ok and 0
// otherwise; the request for defaults wins over Ok. A nil owner falls back to the main form. With
// a nil project no dialog runs and the result is 0.
int32_t TMainFrame::ShowProjectOptions(TFormServices* owner, TKovProject* project, int32_t page,
                                       std::function<void(double)> preview,
                                       const std::vector<UnicodeString>* files)
{
    Note("ProjectOptions:CommitEdits");
    RunWhenPreviewIdle(nullptr, false);
    Note("ProjectOptions:PausePreview");
    TProjectOptionsRun run;
    run.Page = page;
    run.Preview = std::move(preview);
    run.Dark = GetStyles() && GetStyles()->IsDark();
    run.BrowseMedia = [this, owner](bool record, const UnicodeString& current) {
        return BrowseMediaFiles(record, owner, current);
    };
    if (files)
        run.Files = *files;
    run.FocusItem = ProjectOptionsFocus;
    TKovProgram* program = GetKovProgram();
    // Taken before the dialog because its live edits can set the flag. After a cancel the project
    // is marked saved only if it was unmodified here and is the window's own; a template opened
    // from the preferences leaves the window's state alone.
    const bool wasModified = program && program->ProjectModified;
    Note("ProjectOptions:Run");
    // The seam's dialog has priority. Without it only page 1 has a replacement; for any other page
    // run.Ok stays false and the result is 0.
    if (const auto& dialog = StudioSeam().Get().ProjectOptionsDialog; dialog && project) {
        dialog(owner ? owner : FormServices, project, run);
    } else if (project && run.Page == 1) {
        // Until the options dialog holds it as a tab, the Music page runs on a dialog of its
        // own: the files to add, the item to show and the media chooser go with it.
        TMusicPageRun music;
        music.Files = run.Files;
        music.Focus = ProjectOptionsFocus;
        // Holds run by reference, so this chooser must not outlive the call.
        music.FileChooser = [&run](bool voice, TFormServices*, const UnicodeString& current) {
            return run.BrowseMedia(voice, current);
        };
        Note("ProjectOptions:MusicPage");
        ShowMusicPageDialog(owner ? owner : FormServices, project, music);
        run.Ok = music.Ok;
        // Confirmed music edits become an undo state here: the options are marked as changed
        // first, then the state is saved.
        if (run.Ok && project->Undo) {
            project->Undo->MarkOptionsChanged();
            project->Undo->SaveState();
        }
    }
    if (!run.Ok && project && project->Undo) {
        // Back to the state before the dialog: its live edits go.
        project->Undo->GoToState(project->Undo->GetCurrentState());
        Note("ProjectOptions:RolledBack");
        // Nothing of a cancelled dialog stays: an unchanged project stays unchanged (it
        // asked to be saved on closing).
        if (program && !wasModified && project == FProject.Get())
            MarkSaved();
    }
    const int32_t result = run.BackToDefaults ? 789 : run.Ok ? 1 : 0;
    Note("ProjectOptions:Result:" + std::to_string(result));
    // Read again from the window's own project after every run, even a cancelled one or one on a
    // template, because the live preview may have left another amount in PreviewSharpening.
    if (FProject)
        PreviewSharpening = ReadDoc(FProject.Get(), DocKey::UnsharpAmount);
    Note("ProjectOptions:Sharpening");
    return result;
}

void TMainFrame::ShowProjectOptionsForAudio(const std::vector<UnicodeString>& files)
{
    ProjectOptionsPage = 1;
    ShowProjectOptions(FormServices, FProject.Get(), ProjectOptionsPage,
                       [this](double amount) { PreviewSharpening = amount; }, &files);
    // Only this run asks for the Music tab: the dialog opens later on the tab last closed.
    ProjectOptionsPage = 0;
}

void TMainFrame::ShowProjectOptionsForMusicItem(const UnicodeString& fileName)
{
    // ShowProjectOptions copies this member into its run. It is cleared afterwards so that a later
    // opening does not jump to the same item.
    ProjectOptionsFocus = fileName;
    ShowProjectOptions(FormServices, FProject.Get(), ProjectOptionsPage,
                       [this](double amount) { PreviewSharpening = amount; }, nullptr);
    ProjectOptionsFocus.clear();
}

// Returns the chosen paths joined with "|", or an empty string when the user cancels or records
// nothing. In record mode current is ignored.
UnicodeString TMainFrame::BrowseMediaFiles(bool record, TFormServices* owner,
                                           const UnicodeString& current)
{
    if (record) {
        Note("BrowseMedia:Record");
        UnicodeString file;
        return RecordVoiceComment(file) ? file : UnicodeString();
    }
    TKovProgram* program = GetKovProgram();
    auto dialog = New<TOpenDialog>(owner ? owner : FormServices);
    dialog->Filter = GetLangText(u"Messages", u"OpenDialogAudio", u"?Audio Files") + u"|" +
                     ExtListToMask(kMediaAudioExts) + u"|" +
                     GetLangText(u"Messages", u"OpenDialogVideo", u"?Video Files") + u"|" +
                     ExtListToMask(kMediaVideoExts);
    // A current file means one file is being replaced, so the dialog starts on it and allows a
    // single choice. Without one, several files can be added, starting in the folder last used for
    // this.
    if (!current.empty()) {
        dialog->InitialDir = ExtractFilePath(current, false);
        dialog->FileName = ExtractFileName(current);
        dialog->Options &= ~ofAllowMultiSelect;
    } else {
        dialog->InitialDir = program->ReadString(u":Options:OpenDialogMusicDir:");
        dialog->Options |= ofAllowMultiSelect;
    }
    if (!dialog->Execute())
        return {};
    UnicodeString joined;
    const int32_t n = dialog->Files ? dialog->Files->GetCount() : 0;
    // The separator goes before every path but the first: two files give "a.mp3|b.wav", with no
    // "|" at either end.
    for (int32_t i = 0; i < n; ++i)
        joined += (i ? u"|" : u"") + dialog->Files->GetString(i);
    // With an empty or missing file list the dialog's single FileName is the answer.
    if (n == 0)
        joined = dialog->FileName;
    // Only the adding mode remembers its folder. The first path is used when there is a list,
    // since joined may then hold several paths and would not give a valid folder.
    if (current.empty() && !joined.empty())
        program->WriteString(u":Options:OpenDialogMusicDir:",
                             ExtractFilePath(n ? dialog->Files->GetString(0) : joined, false));
    return joined;
}

}  // namespace kov
