// UnitMainPublish - the main window's publishing commands: executable, zip, screen saver and
// Mac show through the executable builder with the progress panel, the video and HTML5
// hand-offs, the publish menu under the tool bar's button, and the start and end of the
// window's publishing and preview workers.
#include "UnitMainPublish.h"
#include "KovDocShowKeys.h"
#include "KovShowDocument.h"
#include "UnitMain.h"
#include "UnitMainToolbars.h"
#include "BuildExecutable.h"
#include "GetProjFiles.h"
#include "KovLangTexts.h"
#include "KovEncoderJob.h"
#include "KovEncoderOptions.h"
#include "KovEncoderOptionsFrame.h"
#include "KovHtml5OptionsFrame.h"
#include "KovProgressPanel.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovProjectUtils.h"
#include "KovVideoTimesFrame.h"
#include "ProgramTypes.h"
#include "qxActions.h"
#include "qxApplication.h"
#include "qxCaseFolding.h"
#include "qxFrameDialogs.h"
#include "qxKOVSlideManager.h"
#include "qxFrameList.h"
#include "qxFrameMessageBox.h"
#include "qxIni.h"
#include "qxPopupForm.h"
#include "qxPublishMenu2.h"
#include "qxStyleUtilsEx.h"
#include "qxToolBarStore.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyClock.h"
#include "SysLock.h"
#include "winFileAPI.h"
#include "winShellExecUtils.h"
#include "qxFileNameUtils.h"
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace kov {

// ---- the rules ----

namespace {

UnicodeString PublishMsg(const char16_t* key, const char16_t* def)
{
    return GetLangText(u"Messages", key, def);
}

// Decides which endings PublishTargetName may strip from an executable's name. Being a fixed list,
// it leaves other dots alone: "Tour.exe" counts as having a publishing extension, while "Tour 2.1"
// does not, because ".1" is not in the list.
bool HasPublishExt(const UnicodeString& file)
{
    const UnicodeString ext = ExtractFileExt(file);
    for (const char16_t* known : {u".exe", u".scr", u".zip", u".kov", u".kovvantor"})
        if (SameText(ext, known))
            return true;
    return false;
}

// Returns the size in bytes, or -1 when the file cannot be queried. IsLargeExecutable answers
// false for -1, so a failed query simply means no size warning.
int64_t FileSizeOf(const UnicodeString& file)
{
    struct stat st {};
    return ::stat(UnicodeToUTF8(file).c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

}  // namespace

// Normalises the name chosen in the dialog, so the result can differ from what the user typed.
// With an executable "Tour.exe" becomes "Tour" and "Tour 2.1" stays; with a zip "Tour.exe" becomes
// "Tour.zip". PublishShow stores and compares this result, not the raw choice.
UnicodeString PublishTargetName(uint8_t kind, const UnicodeString& chosen)
{
    switch (kind) {
    case kPublishExe:
        // The player is a plain program: no extension, and a publishing one chosen is dropped.
        return HasPublishExt(chosen) ? ChangeFileExt(chosen, u"") : chosen;
    case kPublishZip: return ChangeFileExt(chosen, u".zip");
    case kPublishScreenSaver: return ChangeFileExt(chosen, u".scr");
    case kPublishMac: return ChangeFileExt(chosen, UnicodeString(u".") + kShowFileExt);
    default: return chosen;
    }
}

// Each kind remembers its last target under its own key, so publishing a zip does not change the
// name proposed for the next screen saver. Kinds without a case share the executable's key.
const TDocTextKey& PublishTargetKey(uint8_t kind)
{
    switch (kind) {
    case kPublishZip: return DocKey::ZipFile;
    case kPublishScreenSaver: return DocKey::ScreenSaverFile;
    case kPublishMac: return DocKey::MacFolder;
    default: return DocKey::ExeFile;
    }
}

// Fills both outputs for each kind. An empty ext means that the dialog adds no extension by
// default; AskPublishFileName also uses ext to complete the proposed name, so a new kind has to
// set the two consistently.
void PublishDialogFilter(uint8_t kind, UnicodeString& filter, UnicodeString& ext)
{
    switch (kind) {
    case kPublishZip:
        filter = PublishMsg(u"SaveDialogZip", u"Zip archives") + u" (*.zip)|*.zip";
        ext = u"zip";
        return;
    case kPublishScreenSaver:
        filter = PublishMsg(u"SaveDialogScr", u"ScreenSavers") + u" (*.scr)|*.scr";
        ext = u"scr";
        return;
    case kPublishMac:
        filter = PublishMsg(u"SaveDialogKovshow", u"KOV Vantor Show") + u" (*." + kShowFileExt +
                 u")|*." + kShowFileExt;
        // The extension stays empty although the show has one, so AskPublishFileName appends
        // kShowFileExt to the proposal itself, and PublishTargetName enforces it on the answer.
        ext.clear();
        return;
    default:
        filter = PublishMsg(u"SaveDialogExe", u"Executable shows") + u" (*)|*";
        ext.clear();
        return;
    }
}

// ---- the commands ----

bool TMainFrame::CheckPublishPreconditions(uint8_t, std::vector<UnicodeString>& files)
{
    // Emptied first, so a caller that gets false for a project without slides does not keep an
    // older list.
    files.clear();
    // A missing project, a missing slide list and an empty list are refused silently, without a
    // box. The two checks further down tell the user what is wrong.
    if (!FProject || !FProject->Slides || FProject->Slides->GetCount() == 0)
        return false;
    // Checked before the files are collected, because the publishing commands work through this
    // folder: PublishVideo, for one, writes its project copy there.
    const UnicodeString temp = GetKovProgram()->GetTempFolder();
    if (temp.empty() || !DirectoryExists(temp)) {
        ProjectBox("NoTempFolder",
                   PublishMsg(u"NoTempFolder", u"The temporary folder is missing:") + u"\r" + temp,
                   PublishMsg(u"Caption_Error", u"Error"), 1, {GetLangText(u"Common", u"BtnOK", u"OK")},
                   0, 0);
        return false;
    }
    TRef<TGetProjFiles> collected = CollectProjectFiles(FProject.Get(), true, true);
    if (!collected)
        return false;
    // The list is handed out before the missing files are looked at, so after a false from that
    // check files is filled all the same. Callers must go by the return value, not by whether the
    // list is empty.
    files = collected->AllFiles;
    if (!collected->MissingFiles.empty()) {
        ShowMissing(collected->MissingFiles, false);
        return false;
    }
    return true;
}

// Returns the accepted name as the dialog gave it, or an empty string when the user cancelled. The
// caller still has to pass it through PublishTargetName, and has to check that its folder exists.
UnicodeString TMainFrame::AskPublishFileName(uint8_t kind, const UnicodeString& projectName,
                                             const UnicodeString& lastFile,
                                             const UnicodeString& projectFile)
{
    UnicodeString filter, ext;
    PublishDialogFilter(kind, filter, ext);
    // The project's name may hold characters that a file name cannot, so it is cleaned before the
    // extension is added. For a zip of the project "Tour" the proposal is "Tour.zip"; for an
    // executable it is plain "Tour", since ext is empty.
    UnicodeString name = CleanFileName(projectName);
    if (kind == kPublishMac)
        name += UnicodeString(u".") + kShowFileExt;
    else if (!ext.empty())
        name += u"." + ext;
    UnicodeString folder;
    TKovProgram* program = GetKovProgram();
    // A remembered target decides the folder alone: if its folder has gone, folder stays empty and
    // the project's folder is not tried. Without a remembered target the dialog starts beside the
    // project file, or in the documents folder when the project is unsaved or is the sample
    // project.
    if (!lastFile.empty()) {
        const UnicodeString lastFolder = ExtractFilePath(lastFile, false);
        if (DirectoryExists(lastFolder))
            folder = lastFolder;
    } else if (!projectFile.empty() &&
               LowerCase(projectFile) != LowerCase(program->GetSampleProjectFile())) {
        folder = ExtractFilePath(projectFile, false);
    } else {
        folder = program->DocumentsFolder;
    }
    // A target that still exists is proposed again with its full path, replacing the name made
    // from the project, so that publishing repeatedly overwrites the same file once the user
    // confirms it.
    if (!lastFile.empty() && FileExists(lastFile))
        name = lastFile;
    // The replacement dialog gets the same filter, extension, folder and proposal as the real one
    // and signals cancelling in the same way, so the code after it cannot tell the two apart.
    if (Publishing && Publishing->Dialogs.SaveDialog) {
        UnicodeString chosen = name;
        return Publishing->Dialogs.SaveDialog(kind, filter, ext, folder, chosen) ? chosen
                                                                                 : UnicodeString();
    }
    TRef<TFrameFormSaveDialog> d = NewSaveDialog(FormServices);
    d->Filter = filter;
    d->DefaultExt = ext;
    d->Options = 1;  // ask before replacing a file
    d->InitialDir = folder;
    d->FileName = name;
    return d->Execute() ? d->FileName : UnicodeString();
}

// Runs the publishing steps up to the start of the build and then returns. The build reports
// through OnProgress and ends in OnBuildFinished, which undoes the state set here. Every return
// before BuildingExecutable is set leaves the window usable.
void TMainFrame::PublishShow(uint8_t kind)
{
    // One builder serves all kinds, so a second request is dropped while a build runs.
    if (!Publishing || State.BuildingExecutable)
        return;
    if (PreviewPlaying) {
        PauseEmbeddedPreview();
        Note("PreviewPaused");
    }
    std::vector<UnicodeString> files;
    if (!CheckPublishPreconditions(kind, files))
        return;
    const TDocTextKey& targetKey = PublishTargetKey(kind);
    // Read before the dialog, since it serves twice: as the proposal, and further down to find out
    // whether the target has changed.
    const UnicodeString last = ReadDoc(FProject.Get(), targetKey);
    const UnicodeString chosen =
        AskPublishFileName(kind, ReadDoc(FProject.Get(), DocKey::ProjectName), last,
                           GetKovProgram()->CurrentProjectFile);
    if (chosen.empty()) {
        Note("PublishCancelled");
        return;
    }
    const UnicodeString target = PublishTargetName(kind, chosen);
    // The project is marked as modified only when the target differs. Publishing again to the same
    // file therefore does not make a saved project ask to be saved.
    if (target != last) {
        WriteDoc(FProject.Get(), targetKey, target);
        MarkModified();
    }
    // The old target stays until the builder renames the new one over it: a failed build
    // leaves the previous show as it was.
    const UnicodeString folder = ExtractFilePath(target, false);
    // A name without a folder part passes this check. For a missing folder the whole command runs
    // again, and by then the refused target is the remembered one: its folder does not exist, so
    // the new dialog gets an empty starting folder.
    if (!folder.empty() && !DirectoryExists(folder)) {
        Note("PublishFolderMissing");
        PublishShow(kind);  // the dialog opens anew
        return;
    }
    // From here on the window counts as building. The flag, the disabled controls and the progress
    // panel belong together, and OnBuildFinished takes back all three, so a new exit between here
    // and the builder's start would have to do the same.
    State.BuildingExecutable = true;
    StatusMediaFileName = PublishMsg(u"creating", u"Creating the show") + u"...";
    SetUIEnabled(false);
    // A panel left from an earlier build is taken out of its parent before the reference is
    // replaced; otherwise the old control would stay in the window under the new one.
    if (Publishing->ProgressPanel && Publishing->ProgressPanel->Parent())
        Free(Publishing->ProgressPanel.Get());
    // Adopt takes over the reference that the new object starts with. The panel is placed in the
    // slide panel's host, or in the main window itself when there is no such host.
    Publishing->ProgressPanel = TRef<TProgressPanel>::Adopt(
        new TProgressPanel(SlidePanelHost ? SlidePanelHost : static_cast<TFrameControl*>(this)));
    Publishing->ProgressPanel->SetProgress(StatusMediaFileName, 0);
    Publishing->BuildKind = kind;
    Note("Build:" + std::to_string(kind) + ":" + UnicodeToUTF8(target));
    Publishing->ExeBuilder->CreateExecutable(kind, FProject.Get(), target);
}

// The counterpart of PublishShow, called through the builder's OnDone. It first returns the window
// to normal and then reports, so success and failure share the same clean-up. A null builder
// counts as a build without an error.
void TMainFrame::OnBuildFinished(TThreadCreateExecutable* builder, const UnicodeString& target,
                                 uint8_t kind)
{
    StatusMediaFileSize.clear();
    // Fetched before anything else is touched, because this text alone decides between the failure
    // path and the success path below.
    const UnicodeString error = builder ? builder->LastError() : UnicodeString();
    SetUIEnabled(true);
    if (Publishing && Publishing->ProgressPanel) {
        if (Publishing->ProgressPanel->Parent())
            Free(Publishing->ProgressPanel.Get());
        Publishing->ProgressPanel = nullptr;
    }
    // Cleared before the boxes open. A box runs a loop of its own, and by then the window should
    // already accept commands again.
    State.BuildingExecutable = false;
    if (!error.empty()) {
        // "created" only for a show that was written; otherwise the builder's reason.
        StatusMediaFileName.clear();
        Note("BuildFailed:" + UnicodeToUTF8(error));
        ProjectBox("BuildFailed", error + u"\r" + target, PublishMsg(u"Caption_Error", u"Error"), 1,
                   {GetLangText(u"Common", u"BtnOK", u"OK")}, 0, 0);
        return;
    }
    StatusMediaFileName = PublishMsg(u"created", u"Created:") + u" " + target;
    Note("BuildDone:" + UnicodeToUTF8(target));
    // The status bar is easily missed after a long build: a note says where the show went.
    ProjectBox("BuildDone",
               PublishMsg(u"PublishDone", u"The show was published to:") + u"\r" + target,
               GetKovProgram()->ProductTitle, 4, {GetLangText(u"Common", u"BtnOK", u"OK")}, 0, 0);
    if (kind == kPublishExe) {
        const int64_t size = FileSizeOf(target);
        // Only the executable gets this warning. The limit is 3,900,000,000 bytes, and the size is
        // shown in decimal megabytes, rounded down: 4,250,900,000 bytes reads "4250 MB". Exactly
        // 3,900,000,000 bytes gives no warning.
        if (IsLargeExecutable(size))
            ProjectBox("ErLargeEXESize",
                       PublishMsg(u"ErLargeEXESize1", u"The show file is very large:") + u" " +
                           UTF8ToUnicode(std::to_string(size / 1000000)) + u" MB\r" +
                           PublishMsg(u"ErLargeEXESize2",
                               u"Files larger than 4 GB may not play on every system."),
                       GetKovProgram()->ProductTitle, 1,
                       {GetLangText(u"Common", u"BtnOK", u"OK")}, 0, 0);
    }
    if (kind == kPublishMac)
        OfferMacPlayer();
}

// Asks whether to open the player's download page, unless an earlier answer switched the question
// off. Answer 0 is the download button and 1 is OK, in the order of the button list.
void TMainFrame::OfferMacPlayer()
{
    TKovProgram* program = GetKovProgram();
    if (program->ReadBool(u":Main:DoNotAskDownloadMacPlayer:0"))
        return;
    bool dontAsk = false;
    int32_t answer = 1;
    if (Publishing && Publishing->Dialogs.MacPlayerOffer) {
        answer = Publishing->Dialogs.MacPlayerOffer(dontAsk);
    } else {
        TIconRef icon;
        GetMessageIcon(icon, 4);
        answer = ShowMessageBoxEx(
            FormServices,
            PublishMsg(u"KovShowPlayer",
                       u"The show plays on a Mac in KOV Vantor Player. Download the player?"),
            PublishMsg(u"Caption_Info", u"Info"),
            GetLangText(u"CommonDialogs", u"DontShow", u"Do not ask me again"),
            {GetLangText(u"Common", u"BtnDownload", u"Download"),
             GetLangText(u"Common", u"BtnOK", u"OK")},
            dontAsk, icon, 1, 1);
    }
    Note("MacPlayerOffer:" + std::to_string(answer));
    if (answer == 0)
        ShellOpenGuarded(nullptr, UTF8ToUnicode(kMacPlayerPage), u"");
    // The check box counts whichever button was chosen.
    program->WriteBool(u":Main:DoNotAskDownloadMacPlayer:0", dontAsk);
}

// A report that arrives when no build panel exists is dropped, so the builder need not know
// whether the window still shows one. The sender is not used; InitPublishing passes null for it.
void TMainFrame::OnProgress(TRefObject*, const UnicodeString& text, float percent)
{
    if (Publishing && Publishing->ProgressPanel)
        Publishing->ProgressPanel->SetProgress(text, percent);
}

// Writes a temporary copy of the project, lets the user choose the output and follows the encoder.
// Unlike PublishShow it does not disable the window, because the encoding happens in another
// process.
void TMainFrame::PublishVideo(int32_t kind)
{
    Note("PublishVideo:" + std::to_string(kind));
    if (!Publishing || State.BuildingExecutable)
        return;
    if (PreviewPlaying) {
        PauseEmbeddedPreview();
        Note("PreviewPaused");
    }
    std::vector<UnicodeString> files;
    if (!CheckPublishPreconditions(kPublishExe, files))
        return;
    TKovProgram* program = GetKovProgram();
    // The encoder renders a copy made for the player: the project itself stays as it is.
    TGUID guid;
    // A fresh identifier in the name keeps exports apart: a second export must not overwrite the
    // copy that a running encoder is still reading.
    CreateGUID(guid);
    const UnicodeString temp = ConcatPath(program->GetTempFolder(), GUIDToString(guid) + u".kov");
    bool written = false;
    // An exception and a false result from saving both leave written false, so they end in the
    // same box. The exception's text goes to the log only.
    try {
        TRef<TIniFile> ini = New<TIniFile>();
        Publishing->ExeBuilder->PrepareProjectForPlayer(ini.Get(), FProject.Get());
        written = SaveIniToFile(ini.Get(), temp);
    } catch (const std::exception& e) {
        Note(std::string("PublishVideoWriteFailed:") + e.what());
    }
    if (!written) {
        ProjectBox("PublishVideoWriteFailed",
                   PublishMsg(u"NoTempFolder", u"The temporary folder is missing:") + u"\r" + temp,
                   PublishMsg(u"Caption_Error", u"Error"), 1,
                   {GetLangText(u"Common", u"BtnOK", u"OK")}, 0, 0);
        return;
    }
    const UnicodeString projectFile = program->CurrentProjectFile;
    // The options start in the folder of the saved project. An unsaved project, or one whose
    // folder has gone, falls back to the documents folder.
    const UnicodeString folder =
        !projectFile.empty() && DirectoryExists(ExtractFilePath(projectFile, false))
            ? ExtractFilePath(projectFile, false)
            : program->DocumentsFolder;
    UnicodeString job;
    const bool started = RunEncoderOptions(kind, temp, folder, job);
    // Once an encoder has started, the temporary copy belongs to it and must stay. If the options
    // were cancelled or failed, nothing else will use the copy, so it is removed here.
    if (started) {
        Note("EncoderStarted:" + UnicodeToUTF8(job));
        FollowEncoder(job);
    } else if (FileExists(temp)) {
        FileAPI->DeleteFile(temp);  // nobody took it
    }
}

// Adds a started job to the list that the timer works through, and creates the shared panel and
// timer when they are not there yet. A job that names no progress file is not followed, since
// there would be nothing to read.
void TMainFrame::FollowEncoder(const UnicodeString& job)
{
    if (!Publishing)
        return;
    TMainPublishing& p = *Publishing;
    TFollowedEncoder e;
    e.ProgressFile = EncoderProgressFile(job);
    if (e.ProgressFile.empty())
        return;
    TEncoderJob parsed;
    // Only the output list is needed from the job, so the callback answers zero for both numbers.
    ParseJob(job, parsed, [](const UnicodeString&, int32_t& num, int32_t& den) { num = den = 0; });
    const std::vector<UnicodeString> outputs = SplitJobList(parsed.Output);
    // A job may write several files; the first one stands for the job in the messages.
    e.Output = outputs.empty() ? UnicodeString() : outputs.front();
    // The silence is counted from now, so an encoder that has not yet written its first line gets
    // the full waiting time as well.
    e.GrewAt = GetTickMs64();
    // A job on the same progress file replaces the one followed there (its lines are gone).
    std::erase_if(p.Encoders, [&e](const TFollowedEncoder& f) {
        return f.ProgressFile == e.ProgressFile;
    });
    p.Encoders.push_back(e);
    // The encoder is a process of its own: the window stays usable while the panel shows.
    if (!p.EncoderPanel) {
        p.EncoderPanel = TRef<TProgressPanel>::Adopt(new TProgressPanel(
            SlidePanelHost ? SlidePanelHost : static_cast<TFrameControl*>(this)));
        p.EncoderPanel->SetProgress(
            GetLangText(u"VideoOutput", u"ProgressLabel", u"Creating the video..."), 0);
    }
    // StopFollowingEncoder ends the timer with Done, so it has to be initialised again for the
    // next job. While other encoders are being followed, the running timer is kept.
    if (!p.EncoderTimer.IsActive()) {
        p.EncoderTimer.Init();
        p.EncoderTimer.SetHandler(TTimerMethod(this, &TMainFrame::EncoderTimerEvent));
        p.EncoderTimer.SetInterval(250);
        p.EncoderTimer.SetActive(true);
    }
}

// UpdateEncoderProgress uses Publishing without checking it, so the check belongs here. An empty
// list is skipped too, which covers a tick that comes after following has stopped.
void TMainFrame::EncoderTimerEvent(TTimerEvent*)
{
    if (Publishing && !Publishing->Encoders.empty())
        UpdateEncoderProgress();
}

// Reads each progress file, takes the finished and silent encoders off the list, refreshes the
// panel and only then reports. Returns whether any encoder is still being followed. Publishing
// must not be null on entry.
bool TMainFrame::UpdateEncoderProgress()
{
    TMainPublishing& p = *Publishing;
    const int64_t now = GetTickMs64();
    // The boxes come after the list is brought up to date: a box runs its own loop, in which
    // this timer fires again.
    std::vector<std::pair<TFollowedEncoder, TEncoderProgress>> ended;
    double shown = -1;
    for (size_t i = 0; i < p.Encoders.size();) {
        TFollowedEncoder& e = p.Encoders[i];
        std::string text;
        {
            // The stream lives in a block of its own, so the file is closed again before it may be
            // deleted further down. A file that cannot be opened reads as empty text, which counts
            // as silence and not as an error.
            std::ifstream in(std::filesystem::path(UnicodeToUTF8(e.ProgressFile)),
                             std::ios::binary);
            if (in)
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // Any change in size counts as a sign of life. FileSize starts at -1, so the first look
        // always differs, even with an empty file, and restarts the waiting time.
        if (int64_t(text.size()) != e.FileSize) {
            e.FileSize = int64_t(text.size());
            e.GrewAt = now;
        }
        // With the default of 60000 ms, an encoder whose file last changed at tick 10000 is kept
        // up to tick 69999 and given up at 70000. An encoder that reports its end leaves the list
        // at once, however recent its last line is.
        const TEncoderProgress state = ReadEncoderProgress(text);
        // A running encoder writes a line every second, preparing, encoding or paused.
        if (!state.Ended() && now - e.GrewAt < p.EncoderSilentMs) {
            // The panel has room for one percentage, so it shows that of the first encoder still
            // running, which is the one that started earliest.
            if (shown < 0)
                shown = state.Percent;
            ++i;
            continue;
        }
        FileAPI->DeleteFile(e.ProgressFile);
        // Copied before the erase, because e refers into the vector and is no longer valid after
        // it. The index stays where it is, since the next entry moves into this place.
        ended.emplace_back(e, state);
        p.Encoders.erase(p.Encoders.begin() + std::ptrdiff_t(i));
    }
    if (p.Encoders.empty()) {
        StopFollowingEncoder();
    } else if (p.EncoderPanel) {
        // The number of encoders is added only when there are several: two of them with the first
        // at 37.8 percent read "(2) 37%" after the label, as the fraction is cut off.
        const UnicodeString count =
            p.Encoders.size() > 1
                ? u" (" + IntToStr(int32_t(p.Encoders.size())) + u")"
                : UnicodeString();
        p.EncoderPanel->SetProgress(
            GetLangText(u"VideoOutput", u"ProgressLabel", u"Creating the video...") + count +
                u" " + IntToStr(int32_t(shown)) + u"%",
            float(shown));
    }
    const UnicodeString ok = GetLangText(u"Common", u"BtnOK", u"OK");
    // Works on the copies in ended, not on the list, which may change while a box is open. An
    // entry that is neither done nor cancelled failed; without a reason of its own, such as after
    // silence, it gets the text about the encoder having stopped.
    for (const auto& [e, state] : ended) {
        if (state.Done) {
            StatusMediaFileName = PublishMsg(u"created", u"Created:") + u" " + e.Output;
            Note("VideoDone:" + UnicodeToUTF8(e.Output));
            // The encoder's own window already names the video (and has Play beside it).
            if (!state.Shown)
                ProjectBox("VideoDone",
                           GetLangText(u"VideoOutput", u"VideoCreated", u"The video was created:") +
                               u"\r" + e.Output,
                           GetKovProgram()->ProductTitle, 4, {ok}, 0, 0);
        } else if (state.Cancelled) {
            Note("VideoCancelled:" + UnicodeToUTF8(e.Output));
        } else {
            const UnicodeString why =
                !state.Failure.empty()
                    ? state.Failure
                    : GetLangText(u"VideoOutput", u"EncoderGone",
                                  u"The video encoder stopped before the video was finished.");
            Note("VideoFailed:" + UnicodeToUTF8(why));
            ProjectBox("VideoFailed",
                       GetLangText(u"VideoOutput", u"MessageCantCreateFile",
                                   u"The file cannot be created") +
                           u": " + e.Output + u"\r" + why,
                       PublishMsg(u"Caption_Error", u"Error"), 1, {ok}, 0, 0);
        }
    }
    // Asked anew through the member instead of the reference p, because the publishing record may
    // have been deleted while one of the boxes was open.
    return Publishing && !Publishing->Encoders.empty();
}

// Ends the timer, removes the panel and forgets the jobs, without touching the encoders
// themselves. It is called when the last job has ended and when the window closes, and calling it
// again does no harm.
void TMainFrame::StopFollowingEncoder()
{
    if (!Publishing)
        return;
    TMainPublishing& p = *Publishing;
    p.EncoderTimer.Done();
    if (p.EncoderPanel && p.EncoderPanel->Parent())
        Free(p.EncoderPanel.Get());
    p.EncoderPanel = nullptr;
    p.Encoders.clear();
}

// Shows the options for an export kind and returns true, with job filled, when an encoder was
// started. The caller keeps ownership of temp on false and has to delete it. The source is a
// folder for an export and the video's own path for a conversion.
bool TMainFrame::RunEncoderOptions(int32_t kind, const UnicodeString& temp,
                                   const UnicodeString& source, UnicodeString& job)
{
    TKovProgram* program = GetKovProgram();
    bool started = false;
    try {
        if (Publishing->Dialogs.EncoderOptions)
            return Publishing->Dialogs.EncoderOptions(kind, temp, job);
        const UnicodeString presets = Publishing->VideoPresetsFolder.empty()
                                          ? AppPath + u"Presets"
                                          : Publishing->VideoPresetsFolder;
        // A conversion has no project of its own: its output name comes from the video.
        TIniFile* project = kind == kExportConverted || !FProject ? nullptr : FProject->Document();
        // Joins the four remembered output names into one text, so that a single comparison before
        // and after the dialog shows whether any of them changed. Without a project both texts are
        // empty, and nothing is marked as modified.
        auto outputs = [project] {
            return project ? ReadDoc(project, DocKey::VideoHdFile) + u"|" +
                                 ReadDoc(project, DocKey::VideoAviFile) + u"|" +
                                 ReadDoc(project, DocKey::VideoMobileFile) + u"|" +
                                 ReadDoc(project, DocKey::VideoHtml5File)
                           : UnicodeString();
        };
        const UnicodeString before = outputs();
        // Crop opens the clip times of the video the encoder renders.
        TClipTimesCallback clipTimes = [](TFormServices* form, TIniList* video) {
            return ShowVideoTimes(form, video, nullptr, nullptr, nullptr);
        };
        if (kind == kExportHtml5)
            started = ShowHtml5Options(FormServices, temp, source, presets,
                                       program->GetSampleProjectFile(), program->ProductTitle,
                                       project, program->GetSettingsIni(), job);
        else
            started = ShowEncoderOptions(FormServices, kind, temp, source, presets,
                                         program->GetSampleProjectFile(), program->ProductTitle,
                                         project, program->GetSettingsIni(), clipTimes, job);
        if (before != outputs())
            MarkModified();
    } catch (const EEncoderJob& e) {
        Note("PublishVideoFailed:" + UnicodeToUTF8(e.Message()));
        ProjectBox("PublishVideoFailed", e.Message(), PublishMsg(u"Caption_Error", u"Error"), 1,
                   {GetLangText(u"Common", u"BtnOK", u"OK")}, 0, 0);
    }
    return started;
}

// Offers the conversion options for one selected video after the other. An encoder that has
// started keeps running while the next dialog is open. Cancelling one dialog goes on to the next
// video, whereas an unreadable video or a failed write ends the whole command.
void TMainFrame::ConvertSelectedVideos()
{
    Note("ConvertVideo");
    TFrameFileListView* list = GetActiveFileList();
    if (!list || !Publishing)
        return;
    // The names first: a dialog may refresh the list under the loop.
    std::vector<UnicodeString> videos;
    for (const TFrameFileListView::TItem& item : list->Items)
        if (item.Selected && !item.IsFolder && StyleIsVideoFile(item.Path))
            videos.push_back(item.Path);
    const UnicodeString tempFolder = GetKovProgram()->GetTempFolder();
    for (const UnicodeString& video : videos) {
        TRef<TIniFile> doc = CreateVideoPreviewProject(video);
        if (!doc) {
            Note("ConvertVideoUnreadable:" + UnicodeToUTF8(ExtractFileName(video)));
            ProjectBox("ConvertVideoUnreadable",
                       GetLangText(u"Messages", u"CannotOpenVideo",
                                   u"The video cannot be opened:") +
                           u"\r" + video,
                       PublishMsg(u"Caption_Error", u"Error"), 1,
                       {GetLangText(u"Common", u"BtnOK", u"OK")}, 0, 0);
            return;
        }
        // A project of its own for each conversion: two clips of one name (from two folders)
        // must not share the project or its progress lines while both encoders run.
        const UnicodeString stem = ConcatPath(tempFolder, ChangeFileExt(ExtractFileName(video), u""));
        UnicodeString temp = stem + u".kov";
        // Counts up until neither the project nor its progress file exists. For a second
        // "clip.mov" while "clip.kov" is in use the name becomes "clip-2.kov", then "clip-3.kov".
        // The progress file is tested as well, because it can outlast the project.
        for (int32_t n = 2; FileExists(temp) || FileExists(temp + u".progress"); ++n)
            temp = stem + u"-" + IntToStr(n) + u".kov";
        if (!SaveIniToFile(doc.Get(), temp)) {
            ProjectBox("PublishVideoWriteFailed",
                       PublishMsg(u"NoTempFolder", u"The temporary folder is missing:") + u"\r" +
                           temp,
                       PublishMsg(u"Caption_Error", u"Error"), 1,
                       {GetLangText(u"Common", u"BtnOK", u"OK")}, 0, 0);
            return;
        }
        UnicodeString job;
        if (RunEncoderOptions(kExportConverted, temp, video, job)) {
            Note("EncoderStarted:" + UnicodeToUTF8(job));
            FollowEncoder(job);
        }
        else if (FileExists(temp))
            FileAPI->DeleteFile(temp);  // nobody took it
    }
}

// A Mac application bundle is a folder, which is why a directory is tested and not a file.
bool MacBundleInstalled()
{
    TKovProgram* program = GetKovProgram();
    return program && !program->PlayerApp.empty() && DirectoryExists(program->PlayerApp);
}

// Builds the menu on first use and keeps it for later openings, so the captions and the choice of
// entries are those of the first time. Each entry carries a command's id, and choosing it runs the
// action registered under that id.
void TMainFrame::ShowPublishMenu()
{
    TFrameControl* button = ToolEvents && ToolEvents->Store ? ToolEvents->Store->FindItem(u"publish")
                                                            : nullptr;
    if (!button || !button->GetVisible() || !Publishing)
        return;
    if (!Publishing->PublishMenu) {
        TPublishMenu* menu = TPublishMenu::Create();
        TFontParams font;
        menu->GetFont(font);
        // Applies to a font size of 9 without display scaling: 9 + 2 gives 11, and ScaleX leaves
        // 1000 unchanged. Both tests allow for rounding. In this one case the caption is set to 10
        // instead.
        if (std::abs(font.Size + 2 - 11) < 0.0001f && std::abs(ScaleX(1000) - 1000) < 1)
            menu->CaptionSize = 10;
        // Without its own texts a choice is named as its menu command is.
        auto add = [this, menu](int32_t id, int32_t n) {
            const UnicodeString key = UTF8ToUnicode(std::to_string(n));
            TAction* a = RootActions ? RootActions->FindById(id) : nullptr;
            menu->AddItem(GetLangText(u"SelectPopup", key, a ? a->GetCaption(false) : u"?" + key),
                          GetLangText(u"SelectPopup", key + u"b", u""), id);
        };
        // The companion program's entry stays out: its signature cannot be checked here. A
        // Mac show needs the player's bundle beside the program.
        add(11006, 1);
        add(11008, 13);
        add(11009, 4);
        menu->AddSeparator();
        add(11002, 8);
        add(11003, 15);
        if (MacBundleInstalled())
            add(11004, 9);
        // Captures nothing and looks the window up again when the answer comes. The answer is
        // recorded even when it is negative, which means closed without a choice, and only then
        // are such answers turned away.
        menu->OnChoice = [](int32_t id) {
            TMainFrame* frame = CurrentMainFrame();  // the window may have gone meanwhile
            if (frame && frame->Publishing)
                frame->Publishing->LastPublishChoice = id;
            if (id < 0 || !frame)
                return;
            if (frame->ToolEvents)
                frame->ToolEvents->PublishArmed = false;
            if (TAction* a = frame->RootActions ? frame->RootActions->FindById(id) : nullptr)
                a->Execute();
        };
        Publishing->PublishMenu = menu;
    }
    TPublishMenu* menu = Publishing->PublishMenu;
    // The press that closed the menu must not open it again.
    if (menu->IsShown() || menu->TimeSinceClose() < 300)
        return;
    // Both origins are in screen coordinates, so their difference is the button's position inside
    // the window.
    const TPoint b = button->Frame()->GetScreenOrigin();
    const TPoint f = Frame()->GetScreenOrigin();
    // Opens downward while there is room below the button inside the window, else upward.
    const bool upward = Height() - (b.Y - f.Y + button->Height()) < b.Y - f.Y;
    menu->SetReversed(upward);
    const bool rightAligned = Width() - (b.X - f.X + button->Width()) < b.X - f.X;
    if (ToolEvents)
        ToolEvents->PublishArmed = false;
    Note("PublishMenu");
    if (!menu->PopupAtControl(button, upward, rightAligned))
        Note("PublishMenuRefused");
}

// Creates the publishing record and connects the commands to it. DonePublishing is the
// counterpart: the handlers set here hold a pointer to this window, so they must be gone or idle
// before the window is.
void TMainFrame::InitPublishing()
{
    Publishing = new TMainPublishing();
    Publishing->ExeBuilder = New<TThreadCreateExecutable>();
    // Set before the thread starts, so that no build can end without a handler.
    Publishing->ExeBuilder->OnDone = [this](TThreadCreateExecutable* b, const UnicodeString& t,
                                            uint8_t k) { OnBuildFinished(b, t, k); };
    Publishing->ExeBuilder->Start();
    GetKovProgram()->OnBuildProgress = [this](const UnicodeString& text, float percent) {
        OnProgress(nullptr, text, percent);
    };
    for (uint8_t kind : {kPublishExe, kPublishZip, kPublishMac, kPublishScreenSaver}) {
        // Indexed by the publish kind, so the order must follow the kinds' values. There is no
        // kind 2 in the loop, and the -1 only fills its place.
        static constexpr int32_t kIds[] = {11002, 11003, -1, 11005, 11004};
        Command(4, kIds[kind]) = {"PublishShow", [this, kind](TAction*) { PublishShow(kind); }};
    }
    // Pairs each command with its export kind. The inner kind = kind makes a copy for the lambda,
    // so each command keeps its own value after the loop has moved on.
    for (auto [id, kind] : {std::pair{11006, 0}, {11009, 1}, {11008, 2}, {11012, 4}})
        Command(4, id) = {"PublishVideo", [this, kind = kind](TAction*) { PublishVideo(kind); }};
    Command(1, 2510) = {"ConvertVideo", [this](TAction*) {
                            CommandLog.push_back("ConvertVideo");
                            ConvertSelectedVideos();
                        }};
    Command(4, 11014) = {"PreviewShow", [this](TAction*) { PreviewFromStart(); }};
    Command(0, 100001) = {"PreviewSlide", [this](TAction*) { PreviewFromCurrentSlide(); }};
    Command(0, -2) = {"ShowPublishMenu", [this](TAction*) { ShowPublishMenu(); }};
}

// Takes publishing down in an order that matters: first the callbacks and threads that could still
// reach the window, then the controls, and the record last. A second call finds Publishing null
// and returns.
void TMainFrame::DonePublishing()
{
    if (!Publishing)
        return;
    if (TKovProgram* program = GetKovProgram())
        program->OnBuildProgress = nullptr;
    // A player still running goes with the window.
    if (Publishing->PreviewWorker)
        Publishing->PreviewWorker->Stop();
    // Terminate only asks the thread to end; WaitFor holds the window until it has. Without the
    // wait the builder could still call OnDone on a window that no longer exists.
    if (Publishing->ExeBuilder) {
        Publishing->ExeBuilder->Terminate();
        Publishing->ExeBuilder->WaitFor();
    }
    if (Publishing->ProgressPanel && Publishing->ProgressPanel->Parent())
        Free(Publishing->ProgressPanel.Get());
    StopFollowingEncoder();  // the encoder runs on; nobody waits for its box
    // The record holds the menu as a plain pointer, so deleting the record would not release it.
    // The menu goes together with its form services.
    if (Publishing->PublishMenu)
        Free(Publishing->PublishMenu->FormServices);
    delete Publishing;
    // Set to null because the timer, the progress handler and the commands test this pointer
    // before they use the record.
    Publishing = nullptr;
}

}  // namespace kov
