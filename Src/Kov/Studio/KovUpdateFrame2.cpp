// KovUpdateFrame2 - the update dialog.
#include "KovUpdateFrame2.h"
#include "KovLangTexts.h"
#include "KovUpdate.h"
#include "ProgramTypes.h"
#include "qxApplication.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxHTTPClient.h"
#include "qxStdFrameControls.h"
#include "winShellExecUtils.h"

namespace kov {

namespace {

// Shows the outcome of an update check and opens the web pages that go with it. Setup builds the
// controls, then either shows a finished update at once or starts a check whose OnResult leads to
// ShowResult. That asks UpdateKind what is to be shown, has UpdateResultView turn it into texts
// and flags and lays these out; HandleEvent maps a click to a page. The dialog owns its update
// object and gives it up through ReleaseLater.
UnicodeString ReplaceAll(UnicodeString s, const UnicodeString& what, const UnicodeString& by)
{
    // Goes on behind the inserted text, so a replacement that contains the searched text is not
    // replaced again. The searched text must not be empty, or the loop would not end.
    for (size_t at = s.find(what); at != UnicodeString::npos; at = s.find(what, at + by.size()))
        s.replace(at, what.size(), by);
    return s;
}

void OpenUpdatePage(const UnicodeString& address)
{
    if (!address.empty())
        ShellOpenGuarded(nullptr, address, {});
}

// Frees an update object from the loop: it may be handed over from inside its own client's
// result handler, which must return before the client goes.
void ReleaseLater(TKovUpdate* update)
{
    if (!update)
        return;
    // The call itself does nothing: posting it hands the update object to the loop. It runs after
    // this function has returned, hence the static.
    static auto nothing = [](void*, int32_t, TRefObject*) {};
    if (Application)
        Application->PostCall(TCallMethod::Of(nothing), nullptr, 0, update);  // owns it now
    else
        Free(update);  // no loop: nothing of the client is on the stack then
}

}  // namespace

std::function<void(const UnicodeString& address)> UpdateOpenPageHook = &OpenUpdatePage;

TUpdateView UpdateResultView(const TKovUpdate* update, int32_t kind,
                             const UnicodeString& productName, const UnicodeString& versionText)
{
    TUpdateView v;
    v.Kind = update ? kind : 0;
    if (v.Kind == 1) {
        v.Heading = GetLangText(u"Updates", u"MsgFreeUpdate", u"A free update is available:");
        v.Detail = productName + u" " + update->NewVersion;
        v.DownloadVisible = true;
        v.ReleaseNotesVisible = !update->ChangeLog.empty();
        v.State = 1;
    } else if (v.Kind == 2) {
        v.Detail = StripHtml(update->OfferTitle);
        for (const UnicodeString& m : update->OfferMessages)
            v.OfferLines.push_back(StripHtml(m));
        v.LearnMoreVisible = !update->OfferUrl.empty();
    } else {
        v.Heading = ReplaceAll(
            GetLangText(u"Updates", u"3", u"%ProductName% is up to date."), u"%ProductName%",
            productName + u" " + versionText);
    }
    return v;
}

void TKovUpdateFrame::Dispose()
{
    ReleaseLater(Update);
    Update = nullptr;
    TFrameDialogForm::Dispose();
}

void TKovUpdateFrame::Setup(TKovUpdate* update)
{
    TFramePanel* client = GetClientPanel();
    const int32_t left = ScaleX(16);
    Heading = CreateFrameCaption(client->CreateChildFrame(), u"heading");
    Heading->SetText(GetLangText(u"Updates", u"1", u"Checking for updates..."));
    Heading->SetBoundsRect({left, ScaleY(25), ScaleX(634), ScaleY(50)});
    Detail = CreateFrameCaption(client->CreateChildFrame(), u"detail");
    Detail->SetBoundsRect({left, ScaleY(50), ScaleX(634), ScaleY(75)});
    Detail->SetVisible(false);
    DownloadButton = FrameButtonFactory(client->CreateChildFrame(), u"btn_download");
    DownloadButton->GetCaption()->SetText(GetLangText(u"Updates", u"BtnDownload", u"Download"));
    DownloadButton->SetBoundsRect({left, ScaleY(95), left + ScaleX(160), ScaleY(125)});
    DownloadButton->SetVisible(false);
    DownloadButton->GetEvents()->Add(fcClick, this);
    // Gets no bounds here: its place depends on the number of offer lines, so ShowResult sets it.
    LearnMoreButton = FrameButtonFactory(client->CreateChildFrame(), u"btn_learnmore");
    LearnMoreButton->GetCaption()->SetText(GetLangText(u"Updates", u"BtnLearnMore", u"Learn more"));
    LearnMoreButton->SetVisible(false);
    LearnMoreButton->GetEvents()->Add(fcClick, this);
    ReleaseNotesLink = GetButtonsPanel()->AddButton(
        GetLangText(u"Updates", u"BtnReleaseNotes", u"Release notes"), u"btn_notes", this);
    ReleaseNotesLink->SetVisible(false);
    CloseButton = GetButtonsPanel()->AddCancelButton(u"btn_close", this, {});
    SetClientSize(ScaleX(650), ScaleY(170));
    AlignPanels();
    if (update) {
        // The object must come with its check done, as its fields are read right away.
        Update = update;
        ShowResult(kUpdateStatusOk);
        return;
    }
    TKovProgram* program = GetKovProgram();
    Update = new TKovUpdate;
    // Language and OnResult are set before the check starts, because Parse and the result use
    // them. With version "10.0" and release "5" the section is "10.0" and the running version
    // "10.0.5".
    Update->Language = program->CurrentLanguage;
    Update->OnResult = [this](THTTPClientThread*, uint8_t status) { ShowResult(status); };
    Update->Check(program->Version, program->Version + u"." + program->Release);
}

void TKovUpdateFrame::ShowResult(uint8_t status)
{
    if (status != kUpdateStatusOk || !Update)
        return;
    TKovProgram* program = GetKovProgram();
    TIniFile* settings = program->GetSettingsIni();
    const int32_t kind = UpdateKind(settings, Update, Forced, OnlyKind);
    // Stamped only after UpdateKind has decided, since the stamp makes the same date not due. The
    // kind doubles as the date's index: 1 for builds, 2 for offers.
    if (kind == 1 || kind == 2)
        StampCheck(settings, kind);
    const TUpdateView v = UpdateResultView(Update, kind, program->ProductName,
                                           program->Version + u"." + program->Release);
    State = v.State;
    Heading->SetText(v.Heading);
    Heading->SetVisible(!v.Heading.empty());
    Detail->SetText(v.Detail);
    Detail->SetVisible(!v.Detail.empty());
    if (kind == 2)
        Detail->SetBoundsRect(Heading->GetBoundsRect());
    DownloadButton->SetVisible(v.DownloadVisible);
    ReleaseNotesLink->SetVisible(v.ReleaseNotesVisible);
    // Offer lines stack below the detail. In unscaled units an offer's detail ends at 50, so three
    // lines run from 65 to 131, the button from 151 to 181, and the client area is 201 high.
    int32_t y = Detail->GetBoundsRect().Bottom + ScaleY(15);
    const int32_t left = ScaleX(16);
    for (const UnicodeString& line : v.OfferLines) {
        TFrameCaption* c = CreateFrameCaption(GetClientPanel()->CreateChildFrame(), u"offer");
        c->SetText(line);
        c->SetBoundsRect({left, y, ScaleX(634), y + ScaleY(22)});
        OfferText.push_back(c);
        y += ScaleY(22);
    }
    LearnMoreButton->SetBoundsRect({left, y + ScaleY(20), left + ScaleX(160), y + ScaleY(50)});
    LearnMoreButton->SetVisible(v.LearnMoreVisible);
    if (kind == 2) {
        SetClientSize(ScaleX(650), y + ScaleY(70));
        AlignPanels();
        // A result that arrives while the dialog is open has to resize the window too; during
        // Setup the caller does it again afterwards.
        if (Services)
            Services->SetClientSize(Width(), Height());
    }
    GetButtonsPanel()->Realign();
    // A shown result counts as a server check, even "up to date", so the automatic check waits its
    // interval from here.
    StampCheck(settings, 0);
}

void TKovUpdateFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick && Update) {
        if (sender == DownloadButton && State == 1) {
            // Fetched and installed by the package manager: the page says how.
            UpdateOpenPageHook(UpdateAddresses().DownloadPage);
        } else if (sender == LearnMoreButton) {
            UpdateOpenPageHook(Update->OfferUrl);
        } else if (sender == ReleaseNotesLink && !Update->ChangeLog.empty()) {
            // ChangeLog is a bare path from the version file, while Parse has already put the site
            // address before OfferUrl.
            UpdateOpenPageHook(UpdateAddresses().WebSite + Update->ChangeLog);
        }
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

void ShowUpdateDialog(TFormServices* owner, bool forced, TKovUpdate* update, int32_t onlyKind)
{
    TFormServices* services = CreateFormServices(3, false);
    struct TFreeServices {
        TFormServices* S;
        ~TFreeServices() { Free(S); }
    } guard{services};
    services->IsMainForm = false;
    auto* dialog = CreateDialogForm<TKovUpdateFrame>(services->RootControl);
    // Services, Forced and OnlyKind are set before Setup, which may call ShowResult at once and
    // read them there.
    dialog->Services = services;
    dialog->Forced = forced;
    dialog->OnlyKind = onlyKind;
    services->SetCaption(GetLangText(u"Updates", u"5", u"Updates"));
    dialog->Setup(update);
    // Sized after Setup, as an offer changes the height, and before centring, which needs the
    // final size.
    services->SetClientSize(dialog->Width(), dialog->Height());
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    services->ShowModal(owner);
    // Nothing downloaded is ever run.
    GetKovProgram()->PendingInstaller.clear();
}

}  // namespace kov
