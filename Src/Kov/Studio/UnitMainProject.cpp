// UnitMainProject - the main window's hold on the open project: New, Open, Open recent, the
// templates, Save and Save as, the save question, the recent list, the title, autosave, the
// crash-recovery copy and the choice of the start project.
//
// Opening keeps the open project whole until the new one has loaded: the new project object
// takes the file's lock and the document, and only then replaces the open one (whose lock goes
// with it). Saving writes a new file beside the project, flushes it and renames it over the old
// one, so a crash leaves either the old or the new file; the backup copy is a second name of
// the old file made before the rename.
#include "UnitMain.h"
#include "KovDocShowKeys.h"
#include "KovDocMediaKeys.h"
#include "KovShowDocument.h"
#include "qxResourceCollect.h"
#include "GetProjFiles.h"
#include "KovLangTexts.h"
#include "KovBackupProject.h"
#include "KovMainProjectTemplates.h"
#include "KovProgressPanel.h"
#include "KovProject.h"
#include "KovProjectDialogs.h"
#include "ProjectHostSeam.h"
#include "KovProjectExtraData.h"
#include "KovProjectFile.h"
#include "KovProjectHeader.h"
#include "KovMainSettings.h"
#include "KovRecovery.h"
#include "KovUndo.h"
#include "OpenKovProjectFile.h"
#include "ProgramTypes.h"
#include "UnitMainToolbars.h"
#include "UnitMissingFiles.h"
#include "UnitNewProject2.h"
#include "qxActions.h"
#include "qxApplication.h"
#include "qxKOVSlideManager.h"
#include "qxSlidePanel.h"
#include "qxFormServices.h"
#include "qxFrameDialogs.h"
#include "qxFrameMessageBox.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxCaseFolding.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyStudioCommandLine.h"
#include "winFileAPI.h"
#include "qxFileNameUtils.h"
#include <algorithm>
#include <utility>
#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace kov {

extern std::function<void(TIniFile* document, bool force)> RecoveryKeeperHook;

namespace {

constexpr int32_t kAutosaveMinMs = 60000;
// The recovery copy of a change is written this long after it (edits come in bursts), and
// retried this long after a failed write; a pending change wakes the timer at least as often.
constexpr int32_t kRecoveryFirstDelayMs = 1000, kRecoveryRetryMs = 60000;
constexpr int32_t kIconError = 1, kIconQuestion = 3, kIconInfo = 4;
constexpr int32_t kCursorDefault = 0, kCursorWait = 9;

UnicodeString Msg(const char16_t* key, const char16_t* def)
{
    return GetLangText(u"Messages", key, def);
}
UnicodeString Btn(const char16_t* key, const char16_t* def)
{
    return GetLangText(u"Common", key, def);
}

// A folder that takes no new file: its mode bits say read-only (root may write there all the
// same, so the bits are asked as well as the system), or the system refuses. A save writes a
// new file beside the project and renames it over the old one, so the folder must take files.
bool FolderTakesNoFiles(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return true;
    return (st.st_mode & 0222) == 0 || ::access(folder.c_str(), W_OK | X_OK) != 0;
}

// The line of a failed save's message that says where it could not write: the folder when it
// takes no file, else the project file itself.
UnicodeString SaveFailurePlace(const UnicodeString& file)
{
    std::string folder = std::filesystem::path(UnicodeToUTF8(file)).parent_path().string();
    if (folder.empty())
        folder = ".";
    if (FolderTakesNoFiles(folder))
        return Msg(u"FolderIsReadOnly", u"The folder cannot be written to:") + u"\r" +
               UTF8ToUnicode(folder);
    return file;
}

// Whether path lies inside folder (both made absolute, "." and ".." and links resolved as far
// as they exist).
bool IsInsideFolder(const UnicodeString& path, const UnicodeString& folder)
{
    if (path.empty() || folder.empty())
        return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(fs::u8path(UnicodeToUTF8(folder)), ec);
    if (ec)
        return false;
    const fs::path p = fs::weakly_canonical(fs::u8path(UnicodeToUTF8(path)), ec);
    if (ec)
        return false;
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty())
            continue;  // the trailing separator of a folder
        if (pi == p.end() || *pi != *fi)
            return false;
    }
    return true;
}

bool IsSampleProjectFile(const UnicodeString& file)
{
    return !file.empty() && LowerCase(file) == LowerCase(GetKovProgram()->GetSampleProjectFile());
}

bool HasKovExtension(const UnicodeString& file)
{
    return SameText(ExtractFileExt(file), u".kov");
}

UnicodeString TemplateFileOf(const UnicodeString& name)
{
    return IncludeTrailingBackslash(GetKovProgram()->TemplatesFolder) + name + u".kovtpl/" +
           name + u".kov";
}

// The templates of the store that hold their project file.
std::vector<UnicodeString> ListStoreTemplates(const UnicodeString& folder)
{
    std::vector<UnicodeString> names, usable;
    if (folder.empty())
        return names;
    ListProjectTemplates(names, folder);
    for (const UnicodeString& name : names)
        if (FileExists(TemplateFileOf(name)))
            usable.push_back(name);
    return usable;
}

// The archive's progress in the main window's progress panel.
class TStudioProjectProgress : public TProjectProgress {
public:
    explicit TStudioProjectProgress(TProgressPanel* panel) : Panel(panel) {}
    void Dispose() override
    {
        if (Panel)
            Free(Panel);
        Panel = nullptr;
        TProjectProgress::Dispose();
    }
    void SetProgress(const UnicodeString& text, float percent) override
    {
        if (Panel)
            Panel->SetProgress(text, percent);
        if (CurrentMainFrame())
            CurrentMainFrame()->Note("BackupProgress:" + std::to_string(int(percent)));
    }
    TProgressPanel* Panel;
};

// The path as the file system stores it (names found without regard to case).
UnicodeString StoredPath(const UnicodeString& path)
{
    return UTF8ToUnicode(TFileAPI::OsPath(path));
}

// Ends an open on every path: the cursor back and the autosave period anew.
struct TOpenEnd {
    TMainFrame* Frame;
    ~TOpenEnd()
    {
        if (Frame->FormServices)
            Frame->FormServices->SetCursor(kCursorDefault);
        Frame->RestartAutosave();
    }
};

// The tool bar item "saveproject" shows the window's flag at once: modified, saved and
// untitled states change it without a project notification.
void SetSaveItem(TMainFrame* frame, bool enabled)
{
    frame->SaveProjectEnabled = enabled;
    if (frame->ToolEvents)
        frame->ToolEvents->UpdateItemStates();
}

// The files of the project just saved, from its file: reading the text back costs a fraction
// of building the stored form of a large project once more. The project's own form when the
// file cannot be read.
TRef<TGetProjFiles> CollectSavedFiles(const UnicodeString& file, TKovProject* project)
{
    try {
        auto saved = New<TIniFile>();
        if (saved->LoadFromFile(file)) {
            auto files = New<TGetProjFiles>();
            files->SetFilesForBuild(false);
            files->CollectFiles(false, saved.Get(), nullptr);
            return files;
        }
    } catch (const std::exception&) {
    }
    return CollectProjectFiles(project, false, false);
}

}  // namespace

// ---- boxes ----

int32_t TMainFrame::ProjectBox(const std::string& key, const UnicodeString& text,
                               const UnicodeString& caption, int32_t iconKind,
                               const std::vector<UnicodeString>& buttons, int32_t def, int32_t esc)
{
    Note("Box:" + key);
    if (Dialogs.Box)
        return Dialogs.Box(key, text);
    TIconRef icon;
    GetMessageIcon(icon, iconKind);
    return ShowMessageBox(FormServices, text, caption, buttons, icon, def, esc);
}

bool TMainFrame::RefuseProgramFiles(const std::vector<UnicodeString>& files)
{
    const UnicodeString program = GetKovProgram()->ProgramFolder;
    for (const UnicodeString& file : files) {
        if (!IsInsideFolder(file, program))
            continue;
        ProjectBox("ProgramFolderIsReadOnly",
                   Msg(u"FolderIsReadOnly", u"The folder cannot be written to:") + u"\r" +
                       ExtractFilePath(file, false),
                   GetKovProgram()->ProductTitle, kIconError, {Btn(u"BtnOK", u"OK")}, 0, 0);
        return true;
    }
    return false;
}

TRef<TIniFile> TMainFrame::ShowMissing(const std::vector<UnicodeString>& missing,
                                       bool allowReplace)
{
    Note(allowReplace ? "MissingFiles:replace" : "MissingFiles:report");
    for (const UnicodeString& f : missing)
        Note("Missing:" + UnicodeToUTF8(f));
    if (Dialogs.MissingFiles)
        return Dialogs.MissingFiles(missing, allowReplace);
    return ShowMissingFiles(FormServices, missing, allowReplace);
}

int32_t TMainFrame::SaveQuestionAnswer()
{
    int32_t answer = 2;
    if (Questions.SaveChanges) {
        Note("Box:SaveQuestion");
        answer = Questions.SaveChanges();
    } else {
        const UnicodeString name = FProject ? ReadDoc(FProject.Get(), DocKey::ProjectName) : u"";
        answer = ProjectBox("SaveQuestion",
                            u"\"" + name + u"\"\r" +
                                Msg(u"SaveQuestion", u"The project has changed. Save the changes?"),
                            GetKovProgram()->ProductTitle, kIconQuestion,
                            {Btn(u"BtnSave", u"Save"), Btn(u"BtnDoNotSave", u"Don't Save"),
                             Btn(u"BtnCancel", u"Cancel")},
                            0, 2);
    }
    Note("SaveQuestion:" + std::to_string(answer));
    return answer;
}

bool TMainFrame::AskSaveQuestion()
{
    if (!GetKovProgram()->ProjectModified)
        return true;
    const int32_t answer = SaveQuestionAnswer();
    if (answer == 0)
        return SaveProject(false);
    return answer == 1;
}

// ---- marks and title ----

void TMainFrame::MarkModified()
{
    if (!TrackModifications)
        return;
    if (TKovProgram* program = GetKovProgram())
        program->ProjectModified = true;
    // The title names the file, changed or not; it keeps what the start put there (a
    // recovered project says so until it is saved).
    SetSaveItem(this, true);
}

void TMainFrame::MarkSaved()
{
    GetKovProgram()->ProjectModified = false;
    SetSaveItem(this, false);
    UpdateTitle();
    SavedUndoState = FProject && FProject->Undo ? FProject->Undo->GetCurrentState() : -1;
    SavedFormHash = StoredFormHash();
}

size_t TMainFrame::StoredFormHash()
{
    if (!FProject)
        return 0;
    auto doc = New<TIniFile>();
    auto out = New<TMemoryStream>();
    if (!WriteProjectIni(doc.Get(), u"", u"Save", 5, FProject.Get()) ||
        !doc->SaveToStream(out.Get(), false))
        return 0;
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(out->Data()), size_t(out->GetSize())));
}

void TMainFrame::UndoStepped()
{
    // The state's number alone does not say it: an edit after an undo replaces the states
    // above it. What would be written must be what was.
    if (!FProject || !FProject->Undo || SavedUndoState < 0 ||
        FProject->Undo->GetCurrentState() != SavedUndoState || !GetKovProgram()->ProjectModified)
        return;
    const size_t hash = StoredFormHash();
    if (hash == 0 || hash != SavedFormHash)
        return;
    GetKovProgram()->ProjectModified = false;
    SetSaveItem(this, false);
    UpdateTitle();
}

UnicodeString TMainFrame::ProjectNameFromPath(const UnicodeString& path)
{
    const UnicodeString name = ExtractFileName(path);
    return name.size() > 4 ? ChangeFileExt(name, u"") : path;
}

UnicodeString TMainFrame::BuildTitle()
{
    TKovProgram* program = GetKovProgram();
    UnicodeString name = ChangeFileExt(ExtractFileName(program->CurrentProjectFile), u"");
    if (name.empty() && FProject)
        name = ReadDoc(FProject.Get(), DocKey::ProjectName);
    return name + u" - " + program->ProductTitle;
}

void TMainFrame::UpdateTitle(const UnicodeString& text)
{
    const UnicodeString title = text.empty() ? BuildTitle() : text;
    if (FormServices)
        FormServices->SetCaption(title);
    // A save from inside the objects editor: the window takes the new title back at its close.
    if (ObjectEditor)
        ObjectEditor->SavedCaption = title;
}

// ---- the project object ----

void TMainFrame::ReplaceProject(TRef<TKovProject> project)
{
    if (FProject && FProject->Slides)
        FProject->NotifyChange(kProjectCurrentSlide, nullptr);
    SetCurrentProject(project.Get());
    FProject = project;  // the old one goes, with its lock
    State.SlideCount = project->Slides ? project->Slides->GetCount() : 0;
    State.SelectedSlides = 0;
    InstallSlideListEvents(project.Get());
}

void TMainFrame::InstallUndo()
{
    if (!FProject)
        return;
    auto* undo = new TKovUndo(FProject.Get());
    RotationSteps.clear();
    undo->OnStateRestored = [this](TKovUndo*, int32_t state) {
        FRecoveryRestored = true;
        RotationsRestored(state);
    };
    undo->OnStateSaved = [this](TKovUndo*, int32_t state) { RotationsSaved(state); };
    if (TAbstractKovUndo* old = FProject->SetUndo(undo))
        Free(old);
    FProject->Undo->MarkOptionsChanged();
    const uint8_t track = TrackModifications;
    TrackModifications = 0;  // the bottom state is no change
    FProject->Undo->SaveState();
    TrackModifications = track;
}

void TMainFrame::LeaveProject()
{
    TKovProgram* program = GetKovProgram();
    if (!FileListPath.empty() && !program->ProjectsExtraDataFolder.empty()) {
        auto extra = New<TKovProjectExtraData>(program->ProjectsExtraDataFolder);
        extra->WriteFileListPath(program->CurrentProjectFile, FileListPath);
    }
}

void TMainFrame::RebuildFileMarks()
{
    TKOVFileViewManager* m = FFileViewManager.Get();
    if (!m || !FProject || !FProject->Slides)
        return;
    m->BeginUpdate();
    m->BeginUpdate();
    m->Clear();
    m->EndUpdate();
    for (int32_t i = 0; i < FProject->Slides->GetCount(); ++i) {
        const UnicodeString file = FProject->Slides->GetItem(i)->GetMainFileName();
        if (!file.empty() && !m->IsUsed(file))
            m->AddFile(file);
    }
    m->EndUpdate();
}

// ---- New ----

void TMainFrame::NewProject()
{
    CommandLog.push_back("NewProject");
    TKovProgram* program = GetKovProgram();
    RunWhenPreviewIdle(nullptr, false);
    if (!AskSaveQuestion())
        return;
    LeaveProject();
    const UnicodeString defaultTemplate = program->Settings.DefaultTemplate;
    const bool templateInForce =
        !defaultTemplate.empty() && FileExists(TemplateFileOf(defaultTemplate));
    int32_t width = 0, height = 0;
    UnicodeString name = Msg(u"DefaultProjectName", u"Untitled");
    const bool ok = Dialogs.NewProject
                        ? Dialogs.NewProject(templateInForce, width, height, name)
                        : ShowNewProjectDialog(FormServices, templateInForce, width, height, name);
    if (!ok)
        return;
    if (LoadDefaultTemplate()) {
        const char16_t* aspect = nullptr;
        if (width == 1024 && height == 768)
            aspect = u"4-3";
        else if (width == 1920 && height == 1280)
            aspect = u"3-2";
        else if (width == 1920 && height == 1536)
            aspect = u"5-4";
        else if (width == 1920 && height == 1200)
            aspect = u"16-10";
        if (aspect)
            WriteDoc(FProject.Get(), DocKey::AspectRatio, aspect);
        TrackModifications = 1;
        MarkModified();
        WriteDoc(FProject.Get(), DocKey::ProjectName, name);
        UpdateTitle();
        return;
    }
    TRef<TKovProject> project = New<TKovProject>();
    SetDefaults(project.Get(), false);
    ReplaceProject(project);
    if (width <= 0 || height <= 0) {
        width = DocKey::ScreenWidth.Default;
        height = DocKey::ScreenHeight.Default;
    }
    WriteShowSize(FProject.Get(), {width, height});
    WriteDoc(FProject.Get(), DocKey::ProjectName, name);
    program->CurrentProjectFile.clear();
    ProjectConverted = false;
    UpdateTitle();
    Note("SlideCounters");
    InstallUndo();
    MarkSaved();
    SetSaveItem(this, true);
    if (FRecovery)
        FRecovery->ReleaseRecoveryFile();
    RestartAutosave();
    RebuildFileMarks();
    FProject->NotifyChange(kProjectOpened, nullptr);
}

// ---- Open ----

bool TMainFrame::OpenProjectDialog(const UnicodeString& fileName)
{
    CommandLog.push_back("OpenProjectDialog");
    TKovProgram* program = GetKovProgram();
    RunWhenPreviewIdle(nullptr, false);
    if (!AskSaveQuestion())
        return false;
    UnicodeString file = fileName;
    if (file.empty()) {
        TRef<TFrameFormOpenDialog> d = NewOpenDialog(FormServices);
        d->Filter = Msg(u"SaveDialogKov", u"Project files") + u" (*.kov)|*.kov";
        d->InitialDir = DialogPath;
        if (!d->Execute())
            return false;
        file = d->FileName;
        ChosenProjectFile = file;
        if (FormServices)
            FormServices->SetCursor(kCursorWait);
    }
    (void)program;
    LeaveProject();
    const bool opened = OpenProject(file, nullptr, false);
    if (opened && FRecovery)
        FRecovery->ReleaseRecoveryFile();
    return opened;
}

bool TMainFrame::OpenProject(const UnicodeString& fileName, TIniFile* replacements, bool reopen)
{
    Note("OpenProject:" + UnicodeToUTF8(ExtractFileName(fileName)));
    TKovProgram* program = GetKovProgram();
    TOpenEnd end{this};
    if (!FileExists(fileName)) {
        ProjectBox("NoProjectFile", Msg(u"NoProjectFile", u"File not found:") + u"\r" + fileName,
                   Msg(u"Caption_Info", u"Information"), kIconInfo, {Btn(u"BtnOK", u"OK")}, 0, 0);
        return false;
    }
    const bool sample = IsSampleProjectFile(fileName);
    // The project that replaces the open one takes the lock: the open one keeps its own until
    // the new one has loaded.
    TRef<TKovProject> project = New<TKovProject>();
    const bool sameFile = FProject && FProject->IsLocked() &&
                          SameFileName(FProject->LockFileName(), LockFileNameOf(fileName));
    // A lock file nobody holds (its program was killed) is no other window: the project opens
    // here without a question, locked when the folder lets us.
    if (!reopen && !sample && !sameFile && !project->Lock(fileName) &&
        ProjectLockIsHeld(fileName))
    {
        const int32_t answer = ProjectBox(
            "ProjectFileIsLocked",
            Msg(u"ProjectFileIsLocked", u"The project is open in another window.") + u"\r\r" +
                fileName,
            Msg(u"Caption_Confirm", u"Confirm"), kIconQuestion,
            {Btn(u"BtnOpen", u"Open"), Btn(u"BtnCancel", u"Cancel")}, 0, 1);
        if (answer != 0)
            return false;
    }
    // File modes are left alone: a read-only project opens, and saving over it fails as any
    // failed write does.
    bool isNewer = false, converted = false;
    TRef<TIniFile> doc;
    TRef<TShowModel> checked;  // the loader's model of doc, read by the open
    UnicodeString openError;
    // Without the button themes' folder the converters have nothing to ask it for; a missing
    // folder must not make every project unreadable.
    const UnicodeString buttons =
        DirectoryExists(program->ButtonsFolder) ? program->ButtonsFolder : UnicodeString();
    try {
        doc = OpenProjectFile(fileName, buttons, program->Version + program->Release, false,
                              isNewer, converted, true, &openError, &checked);
    } catch (const std::exception& e) {
        doc = nullptr;
        openError = UTF8ToUnicode(e.what());
    }
    if (!doc) {
        Note("OpenError:" + UnicodeToUTF8(openError));
        ProjectBox("UnknownKovFormat", Msg(u"UnknownKovFormat", u"Unknown project format."),
                   Msg(u"Caption_Info", u"Information"), kIconInfo, {Btn(u"BtnOK", u"OK")}, 0, 0);
        return false;
    }
    if (isNewer) {
        const int32_t answer = ProjectBox(
            "UnknownKovFormat2",
            Msg(u"UnknownKovFormat2", u"The project was made by a newer version. Load it anyway?"),
            Msg(u"Caption_Confirm", u"Confirm"), kIconError,
            {Btn(u"BtnOK", u"OK"), Btn(u"BtnCancel", u"Cancel")}, 0, 1);
        if (answer != 0)
            return false;
    }
    if (replacements) {
        auto mapper = New<TGetProjFiles>();
        mapper->CollectFiles(false, doc.Get(), replacements);
    }
    UnicodeString projectFile = fileName, projectName;
    const bool recovered = doc->ReadString(u"RecoveryData", u"IsRecoveredProject", u"") == u"1";
    if (recovered) {
        projectFile = doc->ReadString(u"RecoveryData", u"OriginalFN", u"");
        projectName = projectFile.empty() ? Msg(u"DefaultProjectName", u"Untitled")
                                          : ProjectNameFromPath(projectFile);
    } else {
        projectName = ProjectNameFromPath(fileName);
    }
    // The file dialogs start in the project's folder: not in the sample's, which lives among
    // the program's files, nor in the hidden folder of a recovery copy (an untitled project's
    // copy leaves the last place as it was).
    if (!IsSampleProjectFile(fileName) && !projectFile.empty())
        DialogPath = ExtractFilePath(projectFile, false);
    // Loading: its notifications change nothing.
    TrackModifications = 0;
    const UnicodeString previousFile = program->CurrentProjectFile;
    TKovProject* previous = SetCurrentProject(project.Get());
    program->CurrentProjectFile = recovered && !projectFile.empty() ? projectFile : fileName;
    UnicodeString error;
    bool loaded = false;
    try {
        loaded = LoadProjectIni(doc.Get(), project.Get(), &error, checked.Get());
    } catch (const std::exception& e) {
        error = UTF8ToUnicode(e.what());
    }
    if (!loaded) {
        Note("LoadError:" + UnicodeToUTF8(error));
        TrackModifications = 1;
        program->CurrentProjectFile = previousFile;
        if (previous)
            SetCurrentProject(previous);
        ProjectBox("UnknownKovFormat", Msg(u"UnknownKovFormat", u"Unknown project format."),
                   Msg(u"Caption_Info", u"Information"), kIconInfo, {Btn(u"BtnOK", u"OK")}, 0, 0);
        return false;
    }
    program->CurrentProjectFile = projectFile;
    // The same file opened again (the missing-files window's table reopens it while the first
    // load still lives up the stack): its lock passes over, so no moment is left in which the
    // file is unlocked or its lock file deleted under the new holder.
    if (sameFile && FProject && FProject != project)
        project->TakeLockFrom(*FProject);
    ReplaceProject(project);
    if (!FProject->IsLocked() && !sample)
        FProject->Lock(fileName);
    program->ProjectModified = false;
    ProjectConverted = converted;
    SetSaveItem(this, false);
    if (!reopen && !sample)
        WriteDoc(FProject.Get(), DocKey::IsTemplate, false);
    FProject->SetFileName(projectFile);
    WriteDoc(FProject.Get(), DocKey::ProjectName, projectName);
    InstallUndo();
    if (!replacements) {
        TRef<TGetProjFiles> files = CollectProjectFiles(FProject.Get(), false, false);
        if (files && !files->MissingFiles.empty()) {
            TRef<TIniFile> table = ShowMissing(files->MissingFiles, true);
            if (table) {
                TrackModifications = 1;
                return OpenProject(fileName, table.Get(), false);
            }
        }
    }
    UpdateTitle();
    RebuildFileMarks();
    State.SlideCount = FProject->Slides->GetCount();
    if (State.SlideCount > 0) {
        FProject->Slides->SetCurrentIndex(0, true);
        // The play cursor where the first slide's transition ends, inside the slide.
        TSlide* first = FProject->Slides->GetItem(0);
        int32_t time = first->GetEffectTime();
        if (time == first->GetDuration() && time > 1)
            --time;
        FProject->Slides->SetCurrentTime(time, true);
    }
    Note("SlideCounters");
    // The file browser's folder: the one remembered for this project, else the project's own.
    if (!program->ProjectsExtraDataFolder.empty()) {
        auto extra = New<TKovProjectExtraData>(program->ProjectsExtraDataFolder);
        UnicodeString folder = extra->ReadFileListPath(projectFile);
        if (folder.empty())
            folder = FProject->ReadString(u"::ImagesFolder:");
        if (!folder.empty() && DirectoryExists(folder))
            FileListPath = folder;
    }
    TrackModifications = 1;
    StatusMediaFileName = Msg(u"loaded", u"Loaded:") + u" " + fileName;
    if (!ReadDoc(FProject.Get(), DocKey::IsTemplate) && !projectFile.empty())
        AddToRecentProjects(projectFile);
    MarkSaved();
    // Files of slides deleted before the last save leave the project's resources folder; the
    // scan looks at every section, so nothing the show still plays goes.
    if (!projectFile.empty() && !ReadDoc(FProject.Get(), DocKey::IsTemplate))
        PruneUnusedResources(FProject->Document(), ResourcesFolderOf(projectFile));
    FProject->RegisterTransitionResources();
    FProject->NotifyChange(kProjectOpened, nullptr);
    // The opened show's slides take the keys, so that the slide commands (Insert Blank Slide
    // among them) work at once, not only after a tile was clicked.
    if (SlidePanel && SlidePanel->SlideView)
        SlidePanel->SlideView->SetFocus();
    return true;
}

// ---- Save ----

bool TMainFrame::ConfirmResaveOldProject(const UnicodeString& fileName)
{
    if (!ProjectConverted || !FProject || ReadDoc(FProject.Get(), DocKey::IsTemplate) ||
        !FileExists(fileName))
        return false;
    const int32_t answer = ProjectBox(
        "ReSaveOldProject",
        Msg(u"ReSaveOldProject", u"The project was made by an older version. Save it anyway?"),
        Msg(u"Caption_Confirm", u"Confirm"), kIconQuestion,
        {Btn(u"BtnSave", u"Save"), Btn(u"BtnCancel", u"Cancel")}, 0, 1);
    return answer != 0;
}

bool TMainFrame::SaveProject(bool asNew)
{
    CommandLog.push_back(asNew ? "SaveProjectAs" : "SaveProject");
    TKovProgram* program = GetKovProgram();
    if (!FProject)
        return false;
    if (IsSampleProjectFile(program->CurrentProjectFile)) {
        asNew = true;
        program->CurrentProjectFile.clear();
        DialogPath = ExcludeTrailingBackslash(program->DocumentsFolder);
        WriteDoc(FProject.Get(), DocKey::ProjectName, Msg(u"DefaultProjectName", u"Untitled"));
        if (SameFileName(DialogPath, program->SampleProjectFolder))
            DialogPath.clear();
    }
    bool chosen = false;
    while (asNew || program->CurrentProjectFile.empty()) {
        TRef<TFrameFormSaveDialog> d = NewSaveDialog(FormServices);
        d->Filter = Msg(u"SaveDialogKov", u"Project files") + u" (*.kov)|*.kov";
        d->Options = 1;  // ask before replacing a file
        d->DefaultExt = u"kov";
        d->InitialDir = DialogPath;
        d->FileName = CleanFileName(ReadDoc(FProject.Get(), DocKey::ProjectName));
        if (!d->Execute()) {
            SaveResult = false;
            return false;
        }
        UnicodeString file = d->FileName;
        if (!HasKovExtension(file) && ExtractFileExt(file).empty())
            file += u".kov";
        ChosenProjectFile = file;
        if (IsSampleProjectFile(file))
            continue;  // the sample project stays as shipped: ask again
        program->CurrentProjectFile = file;
        chosen = true;
        if (ConfirmResaveOldProject(file)) {
            SaveResult = false;
            return false;
        }
        if (asNew) {
            // A copy is published and exported anew: it forgets the old targets.
            WriteDoc(FProject.Get(), DocKey::ExeFile, u"");
            WriteDoc(FProject.Get(), DocKey::MacFolder, u"");
            for (const TDocTextKey* key : {&DocKey::VideoHdFile, &DocKey::VideoAviFile,
                                           &DocKey::VideoHtml5File, &DocKey::VideoMobileFile})
                WriteDoc(FProject.Get(), *key, u"");
        }
        DialogPath = ExtractFilePath(file, false);
        WriteDoc(FProject.Get(), DocKey::ProjectName, ProjectNameFromPath(file));
        UpdateTitle();
        break;
    }
    const UnicodeString file = program->CurrentProjectFile;
    if (!asNew && ConfirmResaveOldProject(file)) {
        SaveResult = false;
        return false;
    }
    FProject->ChangeFileName(file);
    // The folder comes from the settings, the project or the browser's listing, each with its
    // own habit for the trailing separator; one form keeps saves of one state byte for byte.
    if (!FileListPath.empty())
        FProject->WriteString(u"::ImagesFolder:", IncludeTrailingBackslash(FileListPath));
    ProjectConverted = false;
    const std::string target = UnicodeToUTF8(file);
    // A read-only project is not replaced behind the user's back (by its mode bits: the rename
    // would replace it, and for root every file is writable).
    struct stat st {};
    bool written = !(::stat(target.c_str(), &st) == 0 && (st.st_mode & 0222) == 0);
    // Nor is a file written into a folder made read-only.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    written = written && !FolderTakesNoFiles(folder.empty() ? std::string(".") : folder);
    if (written && program->ReadBool(u":Main:sav_savebackup:0") && FileExists(file)) {
        // The backup is a second name of the current file: the file itself is replaced only by
        // the rename that ends the save.
        const std::string bak = target + ".bak";
        ::unlink(bak.c_str());
        if (::link(target.c_str(), bak.c_str()) != 0) {
            std::error_code ec;
            std::filesystem::copy_file(target, bak, ec);
        }
    }
    if (written) {
        try {
            written = kov::SaveProject(file, u"Save", 5, FProject.Get(), u"");
        } catch (const std::exception&) {
            written = false;
        }
    }
    if (!written) {
        ProjectBox("CanNotSaveProject",
                   Msg(u"CanNotSaveProject", u"The project cannot be saved.") + u"\r" +
                       SaveFailurePlace(file),
                   program->ProductTitle, kIconError, {Btn(u"BtnOK", u"OK")}, 0, 0);
        SaveResult = false;
        return false;
    }
    if (TRef<TGetProjFiles> files = CollectSavedFiles(file, FProject.Get());
        files && !files->MissingFiles.empty())
    {
        ProjectBox("ErrorOnSave1", Msg(u"ErrorOnSave1", u"Some files of the project are missing."),
                   Msg(u"Caption_Info", u"Information"), kIconInfo, {Btn(u"BtnOK", u"OK")}, 0, 0);
        ShowMissing(files->MissingFiles, false);
    }
    if (!ReadDoc(FProject.Get(), DocKey::IsTemplate))
        AddToRecentProjects(file);
    WriteDoc(FProject.Get(), DocKey::IsTemplate, false);
    if (chosen)
        FProject->Lock(file);
    MarkSaved();
    StatusMediaFileSize.clear();
    StatusMediaFileName = Msg(u"saved", u"Saved:") + u" " + file;
    if (FRecovery)
        FRecovery->ReleaseRecoveryFile();
    Note("Saved:" + UnicodeToUTF8(ExtractFileName(file)));
    return true;
}

bool TMainFrame::CanCloseProject()
{
    TKovProgram* program = GetKovProgram();
    if (PreviewPlaying) {
        RunWhenPreviewIdle(nullptr, false);
        if (FormServices && Application)
            Application->PostCall(TCallMethod(this, &TMainFrame::PostedCall), nullptr, 100,
                                  nullptr);
        return false;
    }
    if (!program->ProjectModified)
        return true;
    FAutosaveTimer.Stop();
    const int32_t answer = SaveQuestionAnswer();
    switch (answer) {
    case 0:
        SaveResult = true;
        SaveProject(false);
        if (!SaveResult)
            RestartAutosave();
        return SaveResult;
    case 1: return true;
    default:
        RestartAutosave();
        program->PendingInstaller.clear();
        return false;
    }
}

// ---- templates ----

void TMainFrame::LoadTemplate(const UnicodeString& fileName, bool silent)
{
    TKovProgram* program = GetKovProgram();
    if (!FileExists(fileName))
        return;
    if (!silent && !AskSaveQuestion())
        return;
    program->ProjectModified = false;
    LeaveProject();
    const UnicodeString dialogPath = DialogPath;
    if (!OpenProject(fileName, nullptr, true))
        return;
    if (FRecovery)
        FRecovery->ReleaseRecoveryFile();
    StatusMediaFileName = Msg(u"TemplateIsLoaded", u"Template loaded:") + u" " + fileName;
    WriteDoc(FProject.Get(), DocKey::IsTemplate, false);
    program->CurrentProjectFile.clear();
    FProject->SetFileName(u"");
    WriteDoc(FProject.Get(), DocKey::ExeFile, u"");
    // The template's file stays as it is: no lock of ours on it.
    FProject->Unlock();
    SetSaveItem(this, true);
    DialogPath = dialogPath;
    UpdateTitle();
}

void TMainFrame::OpenTemplateItem(int32_t index)
{
    TKovProgram* program = GetKovProgram();
    if (index < 0 || index >= int32_t(program->Templates.size()))
        return;
    LoadTemplate(TemplateFileOf(ExtractFileName(program->Templates[size_t(index)])), false);
}

void TMainFrame::SaveAsTemplate()
{
    CommandLog.push_back("SaveAsTemplate");
    TKovProgram* program = GetKovProgram();
    UnicodeString file;
    if (!FProject || !SaveProjectAsTemplate(file, this, FProject.Get()) || file.empty())
        return;
    program->Templates = ListStoreTemplates(program->TemplatesFolder);
    StatusMediaFileName = Msg(u"TemplateIsSaved", u"Template saved:") + u" " + file;
    Note("TemplateSaved:" + UnicodeToUTF8(ExtractFileName(file)));
}

bool TMainFrame::LoadDefaultTemplate()
{
    TKovProgram* program = GetKovProgram();
    const UnicodeString name = program->Settings.DefaultTemplate;
    const UnicodeString file = name.empty() ? program->DefaultProjectFile : TemplateFileOf(name);
    if (file.empty() || !FileExists(file))
        return false;
    LoadTemplate(file, true);
    return true;
}

// ---- recent projects ----

void TMainFrame::AddToRecentProjects(const UnicodeString& fileName)
{
    if (fileName.empty() || IsSampleProjectFile(fileName))
        return;
    auto& recent = GetKovProgram()->RecentProjects;
    const UnicodeString key = LowerCase(fileName);
    recent.erase(std::remove_if(recent.begin(), recent.end(),
                                [&](const UnicodeString& f) { return LowerCase(f) == key; }),
                 recent.end());
    recent.insert(recent.begin(), fileName);
    const size_t limit = size_t(std::max(RecentProjectsLimit, 0));
    if (recent.size() > limit)
        recent.resize(limit);
    // "Open the last project at start" opens the one the user worked on last, however it was
    // opened or saved.
    LastProject = fileName;
    StoreProjectHistory();
}

void TMainFrame::ClearRecentProjects() { GetKovProgram()->RecentProjects.clear(); }

void TMainFrame::OpenRecentItem(int32_t index)
{
    TKovProgram* program = GetKovProgram();
    RunWhenPreviewIdle(nullptr, false);
    if (index < 0 || index >= int32_t(program->RecentProjects.size()))
        return;
    const UnicodeString file = program->RecentProjects[size_t(index)];
    if (!FileExists(file))
        return;  // the entry stays
    if (!AskSaveQuestion())
        return;
    LeaveProject();
    LastProject = file;
    // A failed open leaves the open project, its changes included, as it was.
    if (!OpenProject(file, nullptr, false))
        return;
    StatusMediaFileName = Msg(u"loaded", u"Loaded:") + u" " + file;
    if (FRecovery)
        FRecovery->ReleaseRecoveryFile();
}

void TMainFrame::LoadRecentProjects()
{
    // The settings record holds the list as the options store it (LoadSettings read it).
    const TMainSettings& s = GetKovProgram()->Settings;
    RecentProjectsLimit = s.RecentProjectsLimit;
    LastProject = s.LastProject;
    GetKovProgram()->RecentProjects = s.RecentProjects;
}

void TMainFrame::SaveRecentProjects()
{
    TKovProgram* program = GetKovProgram();
    program->Settings.RecentProjects = program->RecentProjects;
    program->Settings.RecentProjectsLimit = RecentProjectsLimit;
    program->Settings.LastProject = LastProject;
}

void TMainFrame::StoreProjectHistory()
{
    SaveRecentProjects();
    TKovProgram* program = GetKovProgram();
    TIniFile* ini = program->GetSettingsIni();
    if (!ini || program->OptionsFile.empty())
        return;
    SaveProjectHistory(ini, program->Settings);
    try {
        program->SaveOptions();
    } catch (const std::exception& e) {
        // Kept in memory; the settings are written again when the window closes.
        Note(std::string("SettingsNotStored:") + e.what());
    }
}

// ---- Back up ----

void TMainFrame::BackupProject()
{
    TKovProgram* program = GetKovProgram();
    if (program->CurrentProjectFile.empty()) {
        const UnicodeString name = FProject ? ReadDoc(FProject.Get(), DocKey::ProjectName) : u"";
        const int32_t answer = ProjectBox(
            "BackupSaveQuestion",
            u"\"" + name + u"\"\r" +
                Msg(u"SaveQuestion", u"The project has changed. Save the changes?"),
            program->ProductTitle, kIconQuestion,
            {Btn(u"BtnSave", u"Save"), Btn(u"BtnCancel", u"Cancel")}, 0, 1);
        if (answer != 0 || !SaveProject(false))
            return;
    }
    CommandLog.push_back("BackupProject");
    if (!FBackup) {
        FBackup = New<TKovBackupProject>();
        FBackup->OnFinished = [this](TKovBackupProject*, TKovBackupProject::TCreateInfo* info) {
            const bool failed = info && info->Failed;
            Note(failed ? "BackupFailed" : "BackupDone");
            // A failure has said so already; a finished archive says where it went.
            if (!failed && info)
                ProjectBox("BackupDone",
                           Msg(u"BackupDone", u"The project and its files were backed up to:") +
                               u"\r" + info->FileName,
                           GetKovProgram()->ProductTitle, kIconInfo, {Btn(u"BtnOK", u"OK")}, 0,
                           0);
        };
        FBackup->Start();
    }
    // The slide panel hosts the progress when it is there; the window's client area until then.
    if (FBackup->Start(this, FProject.Get(), this))
        Note("BackupStarted");
}

// ---- start, autosave and recovery ----

void TMainFrame::AfterStart()
{
    CommandLog.push_back("AfterStart");
    TKovProgram* program = GetKovProgram();
    bool fromRecovery = false;
    OpenStartProject(fromRecovery);
    if (LastProject.empty())
        SetSaveItem(this, true);
    if (!fromRecovery)
        MarkSaved();
    int32_t interval = program->ReadInt(u":Main:sav_autosaveminutes:7") * 60000;
    if (interval < kAutosaveMinMs)
        interval = kAutosaveMinMs;
    FAutosaveTimer.SetInterval(interval);
    FAutosaveTimer.SetActive(program->ReadBool(u":Main:sav_autosave:0"));
    StartAutoUpdateCheck();
}

void TMainFrame::OpenStartProject(bool& fromRecovery)
{
    TKovProgram* program = GetKovProgram();
    fromRecovery = false;
    TStartProjectFacts facts;
    if (FRecovery)
        facts.RecoveryFile = FRecovery->FindRecoverableFile();
    for (int32_t i = 0; i < qyCommandLine::ParamCount(); ++i)
        facts.Arguments.push_back(qyCommandLine::ParamStr(i));
    facts.OpenLast = program->ReadBool(u":Options:opt_flastop:1");
    facts.LastProject = LastProject;
    facts.FirstRun = program->FirstRun;
    facts.SampleFile = program->GetSampleProjectFile();
    UnicodeString file;
    TStartProjectRule rule = ChooseStartProject(facts, file);
    if (rule == TStartProjectRule::Recovery) {
        Note("Start:Recovery");
        if (OpenProject(file, nullptr, false)) {
            SaveRecoveryCopy(true);
            std::error_code ec;
            std::filesystem::remove(UnicodeToUTF8(file), ec);
            // The copy's lock goes; the project holds its own file's lock when it has one.
            if (FProject->IsLocked() &&
                SameFileName(FProject->LockFileName(), LockFileNameOf(file)))
                FProject->Unlock();
            if (!program->CurrentProjectFile.empty() && !FProject->IsLocked())
                FProject->Lock(program->CurrentProjectFile);
            MarkModified();
            fromRecovery = true;
            UpdateTitle(BuildTitle() + u" " + Msg(u"RecoveredProject", u"(Recovered)"));
            return;
        }
        // A copy that cannot be opened would be offered at every start: it goes.
        std::error_code ec;
        std::filesystem::remove(UnicodeToUTF8(file), ec);
        facts.RecoveryFile.clear();
        rule = ChooseStartProject(facts, file);
    }
    switch (rule) {
    case TStartProjectRule::CommandLine: {
        Note("Start:CommandLine");
        std::error_code ec;
        const auto full = std::filesystem::absolute(UnicodeToUTF8(file), ec);
        LastProject = StoredPath(ec ? file : UTF8ToUnicode(full.string()));
        OpenProject(LastProject, nullptr, false);
        return;
    }
    case TStartProjectRule::LastProject:
        Note("Start:LastProject");
        OpenProject(file, nullptr, false);
        return;
    case TStartProjectRule::Sample:
        Note("Start:Sample");
        OpenProject(file, nullptr, false);
        return;
    case TStartProjectRule::DefaultTemplate:
        if (LoadDefaultTemplate()) {
            Note("Start:Template");
            WriteDoc(FProject.Get(), DocKey::ProjectName, Msg(u"DefaultProjectName", u"Untitled"));
            UpdateTitle();
            return;
        }
        break;
    default: break;
    }
    Note("Start:Empty");
    // The empty project of the start gets its undo stack as a new or opened one does: without
    // it no change would be tracked or undone, and the slide panel, which follows the undo
    // states, would show neither new slides nor new pictures.
    InstallUndo();
}

void TMainFrame::RestartAutosave()
{
    FAutosaveTimer.Stop();
    if (GetKovProgram()->ReadBool(u":Main:sav_autosave:0"))
        FAutosaveTimer.SetActive(true);
}

bool TMainFrame::AutosaveActive() const { return FAutosaveTimer.IsActive(); }
int32_t TMainFrame::AutosaveInterval() const { return FAutosaveTimer.Interval; }

void TMainFrame::AutosaveTimerEvent(TTimerEvent*) { AutosaveTick(); }

void TMainFrame::AutosaveTick()
{
    TKovProgram* program = GetKovProgram();
    const bool windowActive =
        Dialogs.WindowActive ? Dialogs.WindowActive() : FormServices && FormServices->IsActive();
    if (!program->ProjectModified || !FProject || ReadDoc(FProject.Get(), DocKey::IsTemplate) ||
        !FAutosaveTimer.IsActive() || PreviewPlaying ||
        !program->ReadBool(u":Main:sav_autosave:0") || !windowActive)
        return;
    FAutosaveTimer.Stop();
    Note("Autosave");
    if (!IsSampleProjectFile(program->CurrentProjectFile))
        SaveProject(false);
    FAutosaveTimer.SetActive(true);
}

void TMainFrame::SaveRecoveryCopy(bool force)
{
    if (!FRecovery || !FProject)
        return;
    if (force) {
        WriteRecoveryCopy(true);
        return;
    }
    // Every change comes here, often several for one edit: the copy is written from the timer,
    // once the edit is done and counted (the project marked changed).
    FRecovery->NoteChange();
    // A change that is due now (the first after an open, a save or an undo) is not left to a
    // timer still waiting out the interval of an earlier one.
    if (FRecovery->Pending() && (!FRecoveryTimer.IsActive() || FRecovery->Due())) {
        FRecoveryTimer.Stop();
        FRecoveryTimer.SetInterval(kRecoveryFirstDelayMs);
        FRecoveryTimer.SetActive(true);
    }
}

void TMainFrame::RecoveryTimerEvent(TTimerEvent*) { RecoveryTick(); }

void TMainFrame::SettleRecoveryCopy()
{
    if (!std::exchange(FRecoveryRestored, false) || !FRecovery || !FProject)
        return;
    if (!GetKovProgram()->ProjectModified) {
        FRecovery->ReleaseRecoveryFile();
        Note("RecoveryReleased");
        return;
    }
    if (FRecovery->Holding())
        WriteRecoveryCopy(true);
    FRecovery->RestartInterval();
}

void TMainFrame::RecoveryTick()
{
    FRecoveryTimer.Stop();
    SettleRecoveryCopy();
    // A project that is not changed (one being loaded notifies too) has nothing to lose.
    if (!FRecovery || !FProject || !FRecovery->Pending() || !GetKovProgram()->ProjectModified)
        return;
    if (FRecovery->Due())
        WriteRecoveryCopy(false);
    if (!FRecovery->Pending())
        return;
    // Still due: the write failed, try again later; else wake when the interval is over.
    const uint32_t wait = FRecovery->Due() ? uint32_t(kRecoveryRetryMs)
                                           : std::clamp<uint32_t>(FRecovery->MsUntilDue(),
                                                                  kRecoveryFirstDelayMs,
                                                                  kRecoveryRetryMs);
    FRecoveryTimer.SetInterval(int32_t(wait));
    FRecoveryTimer.SetActive(true);
}

void TMainFrame::WriteRecoveryCopy(bool force)
{
    auto copy = New<TIniFile>();
    try {
        if (!WriteProjectIni(copy.Get(), GetKovProgram()->CurrentProjectFile, u"Save", 5,
                             FProject.Get()))
            return;
    } catch (const std::exception&) {
        return;
    }
    FRecovery->AutoSave(copy.Get(), force);
    Note(FRecovery->Pending() ? "RecoveryCopyFailed" : "RecoveryCopy");
}

// The window's part of start-up and shut-down for the life cycle (called from UnitMain).
void TMainFrame::InitProjectLifeCycle()
{
    TKovProgram* program = GetKovProgram();
    LoadRecentProjects();
    program->Templates = ListStoreTemplates(program->TemplatesFolder);
    if (!program->RecoveredProjectsFolder.empty()) {
        FRecovery = New<TKovRecoveryProject>(program->RecoveredProjectsFolder);
        RecoveryKeeperHook = [this](TIniFile*, bool force) { SaveRecoveryCopy(force); };
    }
    FAutosaveTimer.Init();
    FAutosaveTimer.SetHandler(TTimerMethod(this, &TMainFrame::AutosaveTimerEvent));
    FAutosaveTimer.SetInterval(kAutosaveMinMs);
    FRecoveryTimer.Init();
    FRecoveryTimer.SetHandler(TTimerMethod(this, &TMainFrame::RecoveryTimerEvent));
    FRecoveryTimer.SetInterval(kRecoveryFirstDelayMs);
    FileList = New<TFrameFileListView>();
    FFileViewManager = New<TKOVFileViewManager>(FileList.Get());
    // The commands of this unit.
    Command(4, 10002) = {"NewProject", [this](TAction*) { NewProject(); }};
    Command(4, 10003) = {"OpenProjectDialog", [this](TAction*) { OpenProjectDialog(u""); }};
    Command(4, 10004) = {"SaveProject", [this](TAction*) { SaveProject(false); }};
    Command(4, 10005) = {"SaveProjectAs", [this](TAction*) { SaveProject(true); }};
    Command(4, 10006) = {"BackupProject", [this](TAction*) { BackupProject(); }};
    Command(4, 10009) = {"SaveAsTemplate", [this](TAction*) { SaveAsTemplate(); }};
    Command(4, 10010) = {"OpenTemplateItem", [this](TAction* a) {
                             CommandLog.push_back("OpenTemplateItem");
                             GetKovProgram()->Templates =
                                 ListStoreTemplates(GetKovProgram()->TemplatesFolder);
                             OpenTemplateItem(a ? a->ListIndex : -1);
                         }};
    Command(4, 10012) = {"OpenRecentItem", [this](TAction* a) {
                             CommandLog.push_back("OpenRecentItem");
                             OpenRecentItem(a ? a->ListIndex : -1);
                         }};
    Command(4, 10013) = {"ClearRecentProjects", [this](TAction*) {
                             CommandLog.push_back("ClearRecentProjects");
                             ClearRecentProjects();
                         }};
    Command(4, 15005) = {"OpenSampleProject", [this](TAction*) {
                             OpenProjectDialog(GetKovProgram()->GetSampleProjectFile());
                         }};
    Command(0, -1) = {"AfterStart", [this](TAction*) { AfterStart(); }};
}

void TMainFrame::AnswerProjectQuestions(TProjectHostSeam& seam)
{
    seam.InputQuery = [](TFormComponent* owner, const UnicodeString& caption,
                         const UnicodeString& prompt, const UnicodeString&, const UnicodeString&,
                         UnicodeString& text) {
        return ShowNameDialog(owner ? owner->FormServices : nullptr, caption, prompt, text);
    };
    seam.MessageBox = [](TFormComponent* owner, const UnicodeString& text,
                         const UnicodeString& caption, const std::vector<UnicodeString>& buttons,
                         int32_t icon, int32_t def, int32_t esc) {
        TMainFrame* frame = CurrentMainFrame();
        if (!frame)
            return esc;
        if (frame->Dialogs.Box)
            return frame->Dialogs.Box("ProjectMessage", text);
        TIconRef image;
        GetMessageIcon(image, icon);
        return ShowMessageBox(owner ? owner->FormServices : frame->FormServices, text, caption,
                              buttons, image, def, esc);
    };
    seam.ShowMissingFiles = [](TFormComponent*, const std::vector<UnicodeString>& names) {
        if (TMainFrame* frame = CurrentMainFrame())
            frame->ShowMissing(names, false);
    };
    seam.SaveDialog = [](TFormComponent*, TProjectSaveDialog& dialog) {
        TMainFrame* frame = CurrentMainFrame();
        if (!frame)
            return false;
        TRef<TFrameFormSaveDialog> d = NewSaveDialog(frame->FormServices);
        d->Filter = dialog.Filter;
        d->DefaultExt = dialog.DefaultExt;
        d->InitialDir = dialog.InitialFolder;
        d->FileName = dialog.FileName;
        d->Options = dialog.OverwritePrompt ? 1 : 0;
        if (!d->Execute())
            return false;
        dialog.FileName = d->FileName;
        return true;
    };
    seam.CreateProgress = [](TFormComponent* parent) -> TRef<TProjectProgress> {
        TMainFrame* frame = CurrentMainFrame();
        if (!parent && !frame)
            return {};
        TProgressPanel* panel = CreateProgressPanel(parent ? parent : frame);
        return New<TStudioProjectProgress>(panel);
    };
}

void TMainFrame::DoneProjectLifeCycle()
{
    FAutosaveTimer.Done();
    FRecoveryTimer.Done();
    if (FBackup)
        StopAndFreeMonitor(FBackup.Detach());
    RecoveryKeeperHook = nullptr;
    SaveRecentProjects();
    if (FRecovery)
        FRecovery->ReleaseRecoveryFile();
    FRecovery = nullptr;
    FFileViewManager = nullptr;
    FileList = nullptr;
}

void TMainFrame::DropProjectFile(const UnicodeString& file)
{
    Note("Drop:" + UnicodeToUTF8(ExtractFileName(file)));
    if (ObjectEditor || !HasKovExtension(file) || !FileExists(file))
        return;
    OpenProjectDialog(file);
}

}  // namespace kov
