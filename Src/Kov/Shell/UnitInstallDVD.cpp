// UnitInstallDVD - the install dialog of the companion video program.
#include "UnitInstallDVD.h"
#include "KovLangTexts.h"
#include "KovUpdate.h"
#include "ProgramTypes.h"
#include "qxFileUnzipper.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameSmallProgress.h"
#include "qxHTTPGet.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "winCertUtils.h"

namespace kov {

namespace {

// Folder deletions need a path of some length: an empty or root-like setting never removes
// more than the companion's own folder.
constexpr size_t kMinFolderPathLength = 6;

UnicodeString Sub(const UnicodeString& folder, const UnicodeString& name)
{
    return folder.ends_with(u'/') ? folder + name : folder + u"/" + name;
}

void DeleteCompanionFolder(const UnicodeString& folder)
{
    if (folder.size() >= kMinFolderPathLength && DirectoryExists(folder))
        DeleteFolder(folder);
}

}  // namespace

std::vector<UnicodeString> CompanionSignedFiles()
{
    return {u"Main/ReelwrightHelper", u"Main/ReelwrightBurn",  u"Main/Reelwright",
            u"Main/libreelcore.so",   u"Main/libreelmedia.so", u"Main/libreelui.so",
            u"Common/libreelcodec.so", u"Common/libreelimage.so", u"Common/libreelaudio.so",
            u"Common/libreeldisc.so"};
}

void TKovInstallDVDFrame::Dispose()
{
    if (Downloader) {
        Downloader->OnDone = nullptr;
        Downloader->OnProgress = nullptr;
        StopAndFreeMonitor(Downloader.Detach());
    }
    if (CertChecker) {
        CertChecker->OnFileVerified = nullptr;
        StopAndFreeMonitor(CertChecker.Detach());
    }
    if (!ArchivePath.empty() && FileExists(ArchivePath)) {
        try {
            DeleteFileForced(ArchivePath);
        } catch (const std::exception&) {
        }
    }
    TFrameDialogForm::Dispose();
}

void TKovInstallDVDFrame::Setup(const TCompanionPlaces& places)
{
    Places = places;
    if (TFormServices* s = FormServicesOf(this))
        s->SetCaption(GetLangText(u"Reelwright", u"Caption", u"Reelwright"));
    SetClientSize(ScaleX(550), ScaleY(213));
    TFramePanel* client = GetClientPanel();
    const int32_t left = ScaleX(16), top = ScaleY(25), line = ScaleY(24);
    Message = CreateFrameCaption(client->CreateChildFrame(), u"message");
    Message->SetText(GetLangText(u"Reelwright", u"InstallReelwright", u"Install Reelwright?"));
    Message->SetBoundsRect({left, top, ScaleX(550) - left, top + line});
    DownloadButton = FrameButtonFactory(client->CreateChildFrame(), u"btn_download");
    DownloadButton->GetCaption()->SetText(GetLangText(u"Reelwright", u"BtnDownload", u"Download"));
    DownloadButton->SetBoundsRect({left, top + line + ScaleY(20), left + ScaleX(160),
                                   top + line + ScaleY(48)});
    DownloadButton->GetEvents()->Add(fcClick, this);
    Progress = CreateSmallProgress(client->CreateChildFrame());
    Progress->SetBoundsRect({left, top + line + ScaleY(20), ScaleX(550) - left,
                             top + line + ScaleY(40)});
    Progress->SetVisible(false);
    TButtonsPanel* buttons = GetButtonsPanel();
    StartButton = buttons->AddButton(GetLangText(u"Reelwright", u"BtnStart", u"Start"),
                                     u"btn_start", this);
    StartButton->SetVisible(false);
    CloseButton = buttons->AddCancelButton(u"btn_close", this,
                                           GetLangText(u"Common", u"BtnClose", u"Close"));
    buttons->Realign();
    AlignPanels();
}

void TKovInstallDVDFrame::Fail(const UnicodeString& message)
{
    State = 4;
    if (!message.empty())
        Message->SetText(message);
    CloseButton->GetCaption()->SetText(GetLangText(u"Common", u"BtnClose", u"Close"));
    GetButtonsPanel()->Realign();
}

void TKovInstallDVDFrame::Download()
{
    ArchivePath = Sub(Places.TempFolder, u"Reelwright.zip");
    State = 1;
    if (Downloader)
        return;
    Message->SetText(GetLangText(u"Reelwright", u"Downloading", u"Downloading..."));
    Progress->SetVisible(true);
    DownloadButton->SetVisible(false);
    CloseButton->GetCaption()->SetText(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
    GetButtonsPanel()->Realign();
    if (FileExists(ArchivePath)) {
        try {
            DeleteFileForced(ArchivePath);
        } catch (const std::exception&) {
            return Fail(u"Error: Cannot delete old file.");
        }
    }
    if (UpdateConfig.FileServer.empty())
        return Fail({});
    TRef<TStream> file;
    try {
        file = New<TFileStream>(ArchivePath);
    } catch (const std::exception&) {
        return Fail(u"Error: Cannot save the new file.");
    }
    Downloader = New<THTTPClientThread>();
    Downloader->MaxBytes = int64_t(2) << 30;
    Downloader->OnDone = [this](THTTPClientThread*, uint8_t code, const UnicodeString&,
                                TRef<TStream> sink) { DownloadDone(code, std::move(sink)); };
    Downloader->OnProgress = [this](THTTPClientThread*, int64_t received, int64_t total) {
        // Without an announced size there is no share to show.
        if (total > 0)
            Progress->SetPercent(float(double(received) * 100.0 / double(total)));
    };
    Downloader->Get(UpdateConfig.FileServer + kCompanionArchivePath, file, 0);
}

void TKovInstallDVDFrame::DownloadDone(uint8_t code, TRef<TStream> sink)
{
    sink.Reset();  // closes the file
    if (code == hcDone && FileExists(ArchivePath))
        Install();
    else
        Fail({});
}

void TKovInstallDVDFrame::Install()
{
    State = 2;
    Progress->SetPercent(100);
    Message->SetText(GetLangText(u"Reelwright", u"Installing", u"Installing..."));
    if (!FileExists(ArchivePath))
        return;
    DeleteCompanionFolder(Places.Folder);
    if (!ForceDirectories(Places.Folder))
        return Fail({});
    try {
        auto config = New<TIniFile>();
        config->WriteString(u"main", u"PathToKOV", Places.OwnExe);
        config->SaveToFile(Sub(Places.Folder, u"Config.ini"));
        auto unzipper = New<TFileUnzipper>();
        unzipper->UnzipToFolder(ArchivePath, Places.Folder);
    } catch (const std::exception&) {
        // A damaged archive, or one whose entries would leave the folder: nothing of it stays.
        DeleteCompanionFolder(Places.Folder);
        return Fail({});
    }
    CheckSignatures();
}

void TKovInstallDVDFrame::CheckSignatures()
{
    State = 3;
    Progress->SetPercent(0);
    Message->SetText(GetLangText(u"Updates", u"CheckingCert", u"Checking the files..."));
    VerifiedCount = 0;
    FilesToCheck.clear();
    for (const UnicodeString& f : CompanionSignedFiles())
        FilesToCheck.push_back(Sub(Places.Folder, f));
    CertChecker = New<TThreadCheckCert>();
    CertChecker->OnFileVerified = [this](TThreadCheckCert*, const UnicodeString& signer,
                                         const UnicodeString& file) { FileVerified(signer, file); };
    CertChecker->Check(FilesToCheck[0]);
}

void TKovInstallDVDFrame::FileVerified(const UnicodeString& signer, const UnicodeString&)
{
    if (!IsMakerSigner(signer)) {
        DeleteCompanionFolder(Places.Folder);
        if (CompanionExe)
            CompanionExe->clear();
        return Fail(GetLangText(u"Updates", u"ErrWrongFile", u"A downloaded file is not signed."));
    }
    ++VerifiedCount;
    if (VerifiedCount >= int32_t(FilesToCheck.size()))
        return Finish();
    Progress->SetPercent(float(VerifiedCount * 100.0 / double(FilesToCheck.size())));
    CertChecker->Check(FilesToCheck[size_t(VerifiedCount)]);
}

void TKovInstallDVDFrame::Finish()
{
    Progress->SetPercent(100);
    Message->SetText(GetLangText(u"Reelwright", u"MsgInstalled", u"Reelwright is installed."));
    CloseButton->GetCaption()->SetText(GetLangText(u"Common", u"BtnClose", u"Close"));
    GetButtonsPanel()->Realign();
    // Only a passed check marks the companion as installed for later starts.
    try {
        auto mark = New<TFileStream>(Sub(Places.Folder, kCompanionVerifiedMark));
    } catch (const std::exception&) {
        return Fail({});
    }
    if (CompanionExe)
        *CompanionExe = Sub(Places.Folder, kCompanionExeName);
    StartButton->SetVisible(true);
    GetButtonsPanel()->Realign();
}

void TKovInstallDVDFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick) {
        TFormServices* s = FormServicesOf(this);
        if (sender == CloseButton) {
            if (State == 1 && Downloader)
                Downloader->Cancel();
            if (s)
                s->Close(false);
            return;
        }
        if (sender == DownloadButton) {
            Download();
            return;
        }
        if (sender == StartButton) {
            if (s)
                s->Close(true);
            return;
        }
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

TKovInstallDVDFrame* CreateCompanionInstallDialog(const TCompanionPlaces& places,
                                                  UnicodeString* companionExe)
{
    TFormServices* s = CreateFormServices(2, false);
    s->IsMainForm = false;  // closing it never ends the program
    TKovInstallDVDFrame* dlg = nullptr;
    try {
        dlg = CreateDialogForm<TKovInstallDVDFrame>(s->RootControl);
        dlg->CompanionExe = companionExe;
        dlg->Setup(places);
    } catch (...) {
        Free(s);
        throw;
    }
    s->SetClientSize(dlg->Width(), dlg->Height());
    return dlg;
}

bool ShowCompanionInstallDialog(TFormServices* owner)
{
    TKovProgram* program = GetKovProgram();
    TCompanionPlaces places;
    places.Folder = program->CompanionFolder;
    places.TempFolder = program->GetTempFolder();
    places.OwnExe = Sub(program->ProgramFolder, u"KovVantorStudio");
    TKovInstallDVDFrame* dlg = CreateCompanionInstallDialog(places, &program->CompanionExe);
    TFormServices* s = FormServicesOf(dlg);
    if (owner)
        s->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        s->CenterOnScreen();
    const bool result = s->ShowModal(owner);
    Free(s);
    return result;
}

}  // namespace kov
