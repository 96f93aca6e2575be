// UnitInstallDVD - the companion program's download, unpacking and check.
#include "UnitInstallDVD.h"
#include "KovLangTexts.h"
#include "KovUpdate.h"
#include "ProgramTypes.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameSmallProgress.h"
#include "qxStdFrameControls.h"
#include "qxFileUnzipper.h"
#include "qxHTTPGet.h"
#include "qxIni.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "winFileAPI.h"
#include <algorithm>
#include "winCertUtils.h"

namespace kov {

namespace {

// An archive of the companion is a few hundred megabytes at most.
constexpr int64_t kMaxCompanionArchive = int64_t(1) << 30;

// Files under Main and, in the next list, under Common whose signer is checked before the
// companion counts as installed. A name listed here must be in the archive, and a signed file
// added to the archive is checked only once it is listed.
constexpr const char16_t* kSignedMain[] = {u"ReelwrightBurner", u"ReelwrightEncoder",
                                           u"Reelwright", u"libreelwright-ui.so",
                                           u"libreelwright-disc.so", u"libreelwright-menu.so"};
constexpr const char16_t* kSignedCommon[] = {u"libreelwright-core.so", u"libreelwright-media.so",
                                             u"libreelwright-fonts.so", u"libreelwright-net.so"};

UnicodeString CompanionPath(const UnicodeString& folder, const UnicodeString& name)
{
    return IncludeTrailingBackslash(folder) + name;
}

bool RemoveCompanionFile(const UnicodeString& path)
{
    return FileAPI->DeleteFile(path);
}

// Deleting a folder whose path is this short would be a bug, never an intent.
bool DeletableFolder(const UnicodeString& folder)
{
    // Five characters or fewer are refused: "/opt/" has 5 and is left alone, "/opt/x" has 6 and
    // passes. An empty path is refused too.
    return folder.size() > 5;
}

}  // namespace

// Appended directly to UpdateConfig.FileServer, so the leading slash here is the separator between
// the two.
const char16_t* const kCompanionServerPath = u"/reelwright/10.0/reelwright.zip";

UnicodeString CompanionExeOf(const UnicodeString& companionFolder)
{
    return CompanionPath(CompanionPath(companionFolder, u"Main"), u"Reelwright");
}

// The mark lies inside the companion's folder, so deleting that folder for a new install or after
// a failed check removes it as well. FileVerified writes it after the last file has passed.
UnicodeString CompanionVerifiedMarkOf(const UnicodeString& companionFolder)
{
    return CompanionPath(companionFolder, u"Verified.mark");
}

// The executable alone is not enough: an install broken off between unpacking and the last
// signature leaves it on disk without the mark, and the result is then empty.
UnicodeString InstalledCompanionExe(const UnicodeString& companionFolder)
{
    const UnicodeString exe = CompanionExeOf(companionFolder);
    return FileExists(exe) && FileExists(CompanionVerifiedMarkOf(companionFolder))
               ? exe
               : UnicodeString();
}

// Returns the six Main files, then the four Common ones. The order matters to the check, where
// VerifiedCount doubles as the index of the next file.
std::vector<UnicodeString> CompanionSignedFiles(const UnicodeString& companionFolder)
{
    std::vector<UnicodeString> files;
    for (const char16_t* name : kSignedMain)
        files.push_back(CompanionPath(CompanionPath(companionFolder, u"Main"), name));
    for (const char16_t* name : kSignedCommon)
        files.push_back(CompanionPath(CompanionPath(companionFolder, u"Common"), name));
    return files;
}

// The workers are stopped before the archive is removed, because a running download still has that
// file open. Each field is cleared before its worker is stopped, so nothing reached meanwhile
// finds a pointer to a dying object.
void TCompanionInstall::Dispose()
{
    if (FDownloader) {
        THTTPClientThread* d = FDownloader;
        FDownloader = nullptr;
        StopAndFreeMonitor(d);  // cancels a running download
    }
    if (FCertChecker) {
        TThreadCheckCert* c = FCertChecker;
        FCertChecker = nullptr;
        StopAndFreeMonitor(c);
    }
    if (!ArchivePath.empty() && FileExists(ArchivePath))
        RemoveCompanionFile(ArchivePath);
    FilesToCheck.clear();
    TRefObject::Dispose();
}

void TCompanionInstall::Changed()
{
    if (OnChanged)
        OnChanged();
}

// Ends the run in state 4. An empty message keeps the text already shown.
void TCompanionInstall::Fail(const UnicodeString& message)
{
    State = 4;
    if (!message.empty())
        Message = message;
    Changed();
}

void TCompanionInstall::DeleteCompanionFolder()
{
    if (DeletableFolder(CompanionFolder) && DirectoryExists(CompanionFolder))
        DeleteFolder(CompanionFolder);
}

void TCompanionInstall::StartDownload()
{
    State = 1;
    if (FDownloader)
        return;
    Message = GetLangText(u"Reelwright", u"Downloading", u"Downloading...");
    // -1 stands for an unknown percentage; the dialog draws it as an empty bar.
    Progress = -1;
    Changed();
    // The comma expression deletes the old archive and then looks again: what counts is whether
    // the file is still there, not what the deletion returned.
    if (FileExists(ArchivePath) && (RemoveCompanionFile(ArchivePath), FileExists(ArchivePath)))
        return Fail(u"Error: Cannot delete old file.");
    TRef<TStream> file;
    try {
        // CREATE_ALWAYS starts from an empty file, and share mode 0 keeps others from opening it
        // while the download writes.
        file = TRef<TStream>::Adopt(
            new TFileStream(ArchivePath, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
    } catch (const std::exception&) {
        return Fail(u"Error: Cannot save the new file.");
    }
    FDownloader = new THTTPClientThread;  // its worker runs from here on
    FDownloader->MaxBytes = kMaxCompanionArchive;
    // The product is formed in 64 bits: at the 1 GiB limit, received * 100 would not fit in 32.
    // With 50 MB of 200 MB received the result is 25.
    FDownloader->OnProgress = [this](THTTPClientThread*, int64_t received, int64_t total) {
        // Without a length from the server there is no percentage to show.
        Progress = total > 0 ? int32_t(received * 100 / total) : -1;
        Changed();
    };
    FDownloader->OnDone = [this](THTTPClientThread*, uint8_t code, const UnicodeString&,
                                 TRef<TStream> stream) {
        // Must come before Install, which opens the same archive by its path to unpack it.
        stream.Reset();  // closes the file
        if (code == hcDone && FileExists(ArchivePath))
            Install();
        else
            Fail({});
    };
    FDownloader->Download(DownloadUrl, std::move(file), 0);
}

// Acts only while downloading (state 1). Unpacking and the signature check are not interrupted
// from here.
void TCompanionInstall::Cancel()
{
    if (State == 1 && FDownloader)
        FDownloader->Cancel();
}

// Replaces the old companion with the archive's content, then hands over to CheckSignatures. The
// old folder goes first, so neither stale files nor an earlier Verified.mark survive into the new
// install.
void TCompanionInstall::Install()
{
    State = 2;
    Progress = 100;
    Message = GetLangText(u"Reelwright", u"Installing", u"Installing...");
    Changed();
    if (!FileExists(ArchivePath))
        return;
    if (DeletableFolder(CompanionFolder))
        DeleteFolder(CompanionFolder);
    ForceDirectories(CompanionFolder);
    // Creating the folder is judged by its presence afterwards, which also covers a path too short
    // to have been deleted above.
    if (!DirectoryExists(CompanionFolder))
        return Fail({});
    TRef<TIniFile> config = New<TIniFile>();
    // Leaves the path of this program's executable in the companion's folder as PathToKOV.
    config->WriteString(u"main", u"PathToKOV", OwnExe);
    config->SaveToFile(CompanionPath(CompanionFolder, u"Config.ini"));
    try {
        TRef<TFileUnzipper> unzipper = New<TFileUnzipper>();
        unzipper->UnzipToFolder(ArchivePath, CompanionFolder);
    } catch (const std::exception&) {
        // A damaged or hostile archive leaves nothing of the companion behind.
        DeleteCompanionFolder();
        return Fail({});
    }
    CheckSignatures();
}

// Starts a chain that checks one file at a time: Check is given the first file, and FileVerified
// asks for the next when the answer comes. FilesToCheck and VerifiedCount must be set before the
// first Check.
void TCompanionInstall::CheckSignatures()
{
    State = 3;
    Progress = 0;
    Message = GetLangText(u"Updates", u"CheckingCert", u"Checking...");
    VerifiedCount = 0;
    FilesToCheck = CompanionSignedFiles(CompanionFolder);
    Changed();
    FCertChecker = new TThreadCheckCert;
    // A caller may supply its own signer lookup; otherwise the checker keeps its default. It is
    // set before Start, so the worker does not run while it changes.
    if (SignerOf)
        FCertChecker->SignerOf = SignerOf;
    FCertChecker->OnFileVerified = [this](TThreadCheckCert&, const UnicodeString& signer,
                                          const UnicodeString& fileName) {
        FileVerified(signer, fileName);
    };
    FCertChecker->Start();
    // Index 0 exists in every case, since the list is built from fixed names and not from what was
    // unpacked.
    FCertChecker->Check(FilesToCheck[0]);
}

void TCompanionInstall::FileVerified(const UnicodeString& signer, const UnicodeString&)
{
    // One wrong signer ends the whole install: the folder is deleted and no further Check is
    // requested, so the remaining files are not looked at.
    if (!IsMakerSigner(signer)) {
        DeleteCompanionFolder();
        CompanionExe.clear();
        return Fail(GetLangText(u"Updates", u"ErrWrongFile", u"A file is not signed by its maker."));
    }
    // After the increment the count is also the index of the next file. With ten files, the third
    // success gives 3 * 100 / 10 = 30 percent and asks for index 3, the fourth file. The tenth
    // falls through to the end.
    ++VerifiedCount;
    if (VerifiedCount < int32_t(FilesToCheck.size())) {
        Progress = VerifiedCount * 100 / int32_t(FilesToCheck.size());
        Changed();
        FCertChecker->Check(FilesToCheck[size_t(VerifiedCount)]);
        return;
    }
    // Every file passed: only now does the companion count as installed.
    TRef<TIniFile> mark = New<TIniFile>();
    mark->WriteString(u"main", u"Verified", u"1");
    mark->SaveToFile(CompanionVerifiedMarkOf(CompanionFolder));
    Progress = 100;
    Message = GetLangText(u"Reelwright", u"MsgInstalled", u"Installed.");
    // State stays 3 after success; a filled CompanionExe is what tells the dialog that the install
    // is complete.
    CompanionExe = CompanionExeOf(CompanionFolder);
    Changed();
}

void TKovInstallDVDFrame::Dispose()
{
    if (Work) {
        // The callback captures this form, so it is cut before Work goes; a change reported while
        // the workers stop would otherwise refresh a form being torn down.
        Work->OnChanged = nullptr;
        FreeAndNil(Work);  // cancels a download, removes the archive
    }
    TFrameDialogForm::Dispose();
}

// Takes over work, which Dispose releases. Must run before the dialog is used, since it creates
// the controls that Refresh and HandleEvent touch.
void TKovInstallDVDFrame::Setup(TCompanionInstall* work)
{
    Work = work;
    if (TFormServices* s = FormServicesOf(this))
        s->SetCaption(GetLangText(u"Reelwright", u"Caption", u"Reelwright"));
    SetClientSize(ScaleX(550), ScaleY(213));
    TFramePanel* client = GetClientPanel();
    const int32_t left = ScaleX(16), top = ScaleY(25), line = ScaleY(24);
    const int32_t width = ScaleX(550) - 2 * left;
    Message = CreateFrameCaption(client->CreateChildFrame(), u"message");
    Message->SetText(GetLangText(u"Reelwright", u"InstallReelwright", u"Install Reelwright?"));
    Message->SetBoundsRect({left, top, left + width, top + line});
    DownloadButton = FrameButtonFactory(client->CreateChildFrame(), u"btn_download");
    DownloadButton->GetCaption()->SetText(GetLangText(u"Reelwright", u"BtnDownload", u"Download"));
    DownloadButton->SetBoundsRect({left, top + line + ScaleY(20), left + ScaleX(160),
                                   top + line + ScaleY(48)});
    DownloadButton->GetEvents()->Add(fcClick, this);
    Progress = CreateSmallProgress(client->CreateChildFrame());
    // The bar shares its top left corner with the download button. HandleEvent hides the button
    // before the work starts, and Refresh then shows the bar in its place.
    Progress->SetBoundsRect({left, top + line + ScaleY(20), left + width, top + line + ScaleY(40)});
    Progress->SetVisible(false);
    TButtonsPanel* buttons = GetButtonsPanel();
    StartButton = buttons->AddButton(GetLangText(u"Reelwright", u"BtnStart", u"Start"),
                                     u"btn_start", this);
    StartButton->SetVisible(false);
    CloseButton = buttons->AddCancelButton(u"btn_close", this,
                                           GetLangText(u"Common", u"BtnClose", u"Close"));
    buttons->Realign();
    AlignPanels();
    // Connected last, because Refresh uses all the controls made above.
    Work->OnChanged = [this] { Refresh(); };
}

void TKovInstallDVDFrame::Refresh()
{
    if (!Work)
        return;
    Message->SetText(Work->Message);
    // States 1 to 3 are download, unpacking and check. Since success leaves state 3, the empty
    // CompanionExe is needed to tell a running check from a finished one; the bar on the next line
    // ignores it and stays visible at 100.
    const bool working = Work->State >= 1 && Work->State <= 3 && Work->CompanionExe.empty();
    Progress->SetVisible(Work->State >= 1 && Work->State <= 3);
    // Without a known length the bar stays empty rather than guess.
    Progress->SetPercent(float(std::max(Work->Progress, 0)));
    CloseButton->GetCaption()->SetText(
        working ? GetLangText(u"Common", u"BtnCancel", u"Cancel")
                : GetLangText(u"Common", u"BtnClose", u"Close"));
    StartButton->SetVisible(!Work->CompanionExe.empty());
    // The start button may have appeared and the close button's caption changed, so the panel is
    // laid out again.
    GetButtonsPanel()->Realign();
}

void TKovInstallDVDFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick && Work) {
        if (sender == DownloadButton) {
            // Hidden before the work begins, so a second click cannot start it again.
            DownloadButton->SetVisible(false);
            Work->StartDownload();
            return;
        }
        // Both buttons close the dialog, and the result tells them apart: true for Start, false
        // for Close. Cancel is the same button as Close, and Work->Cancel does nothing unless a
        // download is running.
        if (sender == StartButton || sender == CloseButton) {
            if (sender == CloseButton)
                Work->Cancel();
            if (TFormServices* s = FormServicesOf(this))
                s->Close(sender == StartButton);
            return;
        }
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

TKovInstallDVDFrame* CreateCompanionInstallDialog(TCompanionInstall* work)
{
    TFormServices* s = CreateFormServices(2, false);
    s->IsMainForm = false;
    TKovInstallDVDFrame* dlg = nullptr;
    try {
        dlg = CreateDialogForm<TKovInstallDVDFrame>(s->RootControl);
        dlg->Setup(work);
    } catch (...) {
        // If building the dialog fails, the form services are released here, as the caller gets no
        // dialog to release them through.
        Free(s);
        throw;
    }
    // The window takes its size from the dialog, which is known only after Setup.
    s->SetClientSize(dlg->Width(), dlg->Height());
    return dlg;
}

// Runs the whole install modally and returns true only if the person chose Start. Closing a
// finished install returns false, yet the new path is still stored in the program.
bool ShowCompanionInstallDialog(TFormServices* owner)
{
    TKovProgram* program = GetKovProgram();
    auto* work = new TCompanionInstall;
    work->ArchivePath = IncludeTrailingBackslash(program->GetTempFolder()) + u"Reelwright.zip";
    work->CompanionFolder = program->CompanionFolder;
    // Without a configured server the address stays empty instead of becoming a bare path.
    work->DownloadUrl = UpdateConfig.FileServer.empty()
                            ? UnicodeString()
                            : UpdateConfig.FileServer + kCompanionServerPath;
    work->OwnExe = ExeName;
    TKovInstallDVDFrame* dlg = CreateCompanionInstallDialog(work);
    TFormServices* s = FormServicesOf(dlg);
    if (owner)
        s->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        s->CenterOnScreen();
    const bool result = s->ShowModal(owner);
    // Copied before Free(s), which takes down the dialog and with it the work object holding the
    // path.
    const UnicodeString installed = dlg->Work ? dlg->Work->CompanionExe : UnicodeString();
    Free(s);
    // A cancelled or failed run leaves the program's earlier CompanionExe as it was.
    if (!installed.empty())
        program->CompanionExe = installed;
    return result;
}

}  // namespace kov
