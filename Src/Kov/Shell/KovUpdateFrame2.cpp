// KovUpdateFrame2 - the update dialog and the check dates.
#include "KovUpdateFrame2.h"
#include "ShellSeam.h"
#include "KovLangTexts.h"
#include "KovUpdate.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameMemo.h"
#include "qxFrameSmallProgress.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qyStringUtils.h"
#include "winShellExecUtils.h"
#include <algorithm>
#include <ctime>

namespace kov {

// Decides when update checks are due and builds the dialog that shows what a check found. Day
// stamps in the settings document limit repeats: CheckDue reads them, StampCheck writes them, and
// UpdateKind combines them with the versions in a TKovUpdate to pick an offer, a build or nothing.
// CreateUpdateDialog makes the form, fills the dialog's fields and calls Setup, which shows a
// finished check at once or starts its own and waits for OnResult. Both ways lead to ShowResult,
// which lays out the controls and stamps the dates; clicks come back through HandleEvent.
int64_t UpdateToday()
{
    if (const auto& today = ShellSeam().Get().Today)
        return today();
    return int64_t(std::time(nullptr) / 86400);
}

namespace {

// Indexed like kCheckIntervals, so the order of both lists has to stay in step.
const char16_t* const kCheckKeys[3] = {u"LastServerCheck", u"LastCheckTimeMinor",
                                       u"LastCheckTimeMajor"};
constexpr int32_t kNever = -1;

}  // namespace

bool CheckDue(TIniFile* settings, int32_t index)
{
    if (index < 0 || index > 2 || !settings)
        return false;
    const int32_t day = settings->ReadInteger(u"Updates", kCheckKeys[index], kNever);
    if (day < 0)
        return true;
    // The comparison is strict: with an interval of 3, a stamp of day 100 is not due on day 103
    // but is due on day 104.
    return UpdateToday() - day > kCheckIntervals[index];
}

void StampCheck(TIniFile* settings, int32_t index)
{
    if (index < 0 || index > 2 || !settings)
        return;
    settings->WriteInteger(u"Updates", kCheckKeys[index], int32_t(UpdateToday()));
}

bool AutoCheckDue(TIniFile* settings, const UnicodeString& version)
{
    // Two switches reach this check: the preferences' and the version line's own. Either one
    // turned off stops the automatic check.
    if (!settings || !settings->ReadBool(u"Updates", u"AutoUpdate10", true) ||
        !settings->ReadBool(u"Updates", u"AutoUpdate" + version, true) || !CheckDue(settings, 0))
        return false;
    // The stamp is written before the check has run, so a check that fails also uses up its turn
    // and the next automatic one waits out the interval.
    StampCheck(settings, 0);
    return true;
}

// An offer ranks above a build when both can be shown. An offer shown recently is not due, so
// without forced the choice falls through to the build. Without settings CheckDue gives false, and
// then only a forced call can yield a kind.
int32_t UpdateKind(TIniFile* settings, TKovUpdate* update, bool forced, int32_t onlyKind)
{
    if (!update)
        return 0;
    if (!update->OfferVersion.empty() && (onlyKind == 0 || onlyKind == 2) &&
        (forced || CheckDue(settings, 2)))
        return 2;
    if (!update->NewVersion.empty() && (onlyKind == 0 || onlyKind == 1) &&
        (forced || CheckDue(settings, 1)))
        return 1;
    return 0;
}

bool HasUpdate(TIniFile* settings, TKovUpdate* update)
{
    return UpdateKind(settings, update, false, 0) != 0;
}

// One pass builds the output and does not read it again, so nothing is decoded twice: "&amp;lt;"
// becomes "&lt;", and "&lt;b&gt;" becomes the visible text "<b>" instead of being removed as a
// tag.
UnicodeString StripHtml(const UnicodeString& text)
{
    UnicodeString out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'<') {
            const size_t close = text.find(u'>', i);
            if (close != UnicodeString::npos) {
                i = close + 1;
                continue;
            }
        } else if (c == u'&') {
            // The semicolon must stand within ten characters after the "&"; otherwise the "&" is
            // copied as plain text.
            const size_t limit = std::min(text.size(), i + 11);
            const size_t semi = text.find(u';', i);
            if (semi != UnicodeString::npos && semi < limit) {
                const UnicodeString entity = LowerCase(text.substr(i, semi - i + 1));
                const char16_t* decoded = entity == u"&amp;" ? u"&"
                                          : entity == u"&lt;"  ? u"<"
                                          : entity == u"&gt;"  ? u">"
                                                               : nullptr;
                if (decoded) {
                    out += decoded;
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// --- the dialog --------------------------------------------------------------------------------

void TKovUpdateFrame::Dispose()
{
    if (Update) {
        // OnResult captures this dialog, so it is cleared before the owned update object is freed,
        // which also stops a check still running.
        Update->OnResult = nullptr;
        Free(Update);
        Update = nullptr;
    }
    TFrameDialogForm::Dispose();
}

// Creates the controls first, hidden where they depend on a result, because ShowResult positions
// and reveals them. Product, Settings, Forced and OnlyKind must be set before the call, since a
// finished update is shown from inside it.
void TKovUpdateFrame::Setup(TKovUpdate* update)
{
    if (TFormServices* s = FormServicesOf(this))
        s->SetCaption(GetLangText(u"Updates", u"5", u"Updates"));
    SetClientSize(ScaleX(650), ScaleY(213));
    TFramePanel* client = GetClientPanel();
    const int32_t left = ScaleX(16), top = ScaleY(25), line = ScaleY(24);
    const int32_t width = ScaleX(650) - 2 * left;
    Heading = CreateFrameCaption(client->CreateChildFrame(), u"heading");
    Heading->SetText(GetLangText(u"Updates", u"1", u"Checking for updates..."));
    Heading->SetBoundsRect({left, top, left + width, top + line});
    Detail = CreateFrameCaption(client->CreateChildFrame(), u"detail");
    Detail->SetVisible(false);
    OfferText = CreateMemo(client->CreateChildFrame(), u"offer");
    OfferText->SetWordWrap(true);
    OfferText->SetAlignment(1);
    OfferText->ReadOnly = true;
    OfferText->SetVisible(false);
    DownloadButton = FrameButtonFactory(client->CreateChildFrame(), u"btn_download");
    DownloadButton->GetCaption()->SetText(GetLangText(u"Updates", u"BtnDownload", u"Download"));
    DownloadButton->SetBoundsRect({left, top + line + ScaleY(20), left + ScaleX(160),
                                   top + line + ScaleY(20) + ScaleY(28)});
    DownloadButton->SetVisible(false);
    DownloadButton->GetEvents()->Add(fcClick, this);
    LearnMoreButton = FrameButtonFactory(client->CreateChildFrame(), u"btn_learnmore");
    LearnMoreButton->GetCaption()->SetText(GetLangText(u"Updates", u"BtnLearnMore", u"Learn more"));
    LearnMoreButton->SetVisible(false);
    LearnMoreButton->GetEvents()->Add(fcClick, this);
    Progress = CreateSmallProgress(client->CreateChildFrame());
    Progress->SetBoundsRect({left, top + line + ScaleY(20), left + width, top + line + ScaleY(40)});
    Progress->SetVisible(false);
    TButtonsPanel* buttons = GetButtonsPanel();
    ReleaseNotesLink = buttons->AddButton(
        GetLangText(u"Updates", u"BtnReleaseNotes", u"Release notes"), u"btn_notes", this);
    ReleaseNotesLink->SetVisible(false);
    CloseButton = buttons->AddCancelButton(u"btn_close", this,
                                           GetLangText(u"Common", u"BtnClose", u"Close"));
    buttons->Realign();
    AlignPanels();
    if (update) {
        Update = update;
        ShowResult(usRead);
        return;
    }
    Update = new TKovUpdate;
    Update->OnResult = [this](TKovUpdate*, uint8_t status) { ShowResult(status); };
    // With Version "12.0" and Release "4" this asks for the section "12.0" and compares against
    // "12.0.4".
    Update->Check(Product.Version, Product.Version + u"." + Product.Release);
}

void TKovUpdateFrame::ShowResult(uint8_t status)
{
    // A failed check leaves the "checking" text standing.
    if (status != usRead || !Update)
        return;
    const int32_t left = Heading->GetPosition().X;
    // The kind is chosen before the stamps below are written; stamping first would make an
    // unforced result no longer due.
    switch (UpdateKind(Settings, Update, Forced, OnlyKind)) {
    case 1: {
        StampCheck(Settings, 1);
        Heading->SetText(GetLangText(u"Updates", u"MsgFreeUpdate", u"A free update is available:"));
        DownloadButton->SetVisible(true);
        State = 1;
        Detail->SetText(Product.Name + u" " + Update->NewVersion);
        Detail->SetBoundsRect({left, Heading->GetBoundsRect().Bottom, Heading->GetBoundsRect().Right,
                               Heading->GetBoundsRect().Bottom + Heading->Height()});
        Detail->SetVisible(true);
        // Detail takes the row under the heading, so the button moves down to stay clear of it:
        // unscaled, from 69 to 49 + 24 + 12 = 85.
        DownloadButton->SetPosition(left, Detail->GetBoundsRect().Bottom + ScaleY(12));
        ReleaseNotesLink->SetVisible(!Update->ChangeLog.empty() && !UpdateConfig.WebSite.empty());
        GetButtonsPanel()->Realign();
        break;
    }
    case 2: {
        StampCheck(Settings, 2);
        Detail->SetText(StripHtml(Update->OfferTitle));
        Detail->SetBoundsRect(Heading->GetBoundsRect());
        Detail->SetVisible(true);
        Heading->SetVisible(false);
        UnicodeString text;
        for (size_t i = 0; i < Update->OfferMessages.size(); ++i) {
            if (i > 0)
                text += u"\r\n";
            text += StripHtml(Update->OfferMessages[i]);
        }
        OfferText->SelectAll();
        OfferText->ReplaceSelection(text);
        const int32_t width = ClientPanel()->Width() - 2 * left;
        const int32_t memoTop = Heading->GetBoundsRect().Bottom + ScaleY(15);
        // The memo gets its final width before its text is measured. The height is then held
        // between 20 and 250 scaled units: a text needing 400 gets 250, an empty one at least 20.
        OfferText->SetBoundsRect({left, memoTop, left + width, memoTop + 1});
        const int32_t h = std::min(OfferText->GetHeightForWidth(width), ScaleY(250));
        OfferText->SetBoundsRect({left, memoTop, left + width, memoTop + std::max(h, ScaleY(20))});
        OfferText->SetVisible(true);
        const int32_t buttonTop = OfferText->GetBoundsRect().Bottom + ScaleY(20);
        LearnMoreButton->SetBoundsRect({left, buttonTop, left + ScaleX(160), buttonTop + ScaleY(28)});
        LearnMoreButton->SetVisible(!Update->OfferUrl.empty());
        // The dialog's height follows the offer. Unscaled, a memo 100 high runs from 64 to 164,
        // the button starts at 184 and the client height is 232.
        SetClientSize(ScaleX(650), buttonTop + ScaleY(28) + ScaleY(20));
        // When the result arrives with the dialog already open, the form has to be resized here;
        // during Setup, CreateUpdateDialog sizes it again afterwards.
        if (TFormServices* s = FormServicesOf(this))
            s->SetClientSize(Width(), Height());
        break;
    }
    default: {
        UnicodeString text = GetLangText(u"Updates", u"3", u"%ProductName% is up to date.");
        const UnicodeString name = Product.Name + u" " + Product.Version + u"." + Product.Release;
        // The search goes on behind the inserted name, so a name that itself contains the
        // placeholder cannot loop forever. 13 is the placeholder's length.
        for (size_t at = text.find(u"%ProductName%"); at != UnicodeString::npos;
             at = text.find(u"%ProductName%", at + name.size()))
            text.replace(at, 13, name);
        Heading->SetText(text);
        break;
    }
    }
    Progress->SetPercent(0);
    // A result that was read counts as a server check even when the user asked for it, so the
    // automatic check is put off too.
    StampCheck(Settings, 0);
}

void TKovUpdateFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick && Update) {
        auto open = [this](const UnicodeString& address) {
            if (address.empty())
                return;
            if (OpenAddress)
                OpenAddress(address);
            else
                ShellOpenGuarded(nullptr, address, u"");
        };
        if (sender == DownloadButton && State == 1) {
            // The package manager installs new builds: the maker's page tells how; nothing is
            // downloaded or run by the program.
            open(UpdateConfig.DownloadPage);
            return;
        }
        if (sender == LearnMoreButton) {
            open(Update->OfferUrl);
            return;
        }
        if (sender == ReleaseNotesLink) {
            // ChangeLog comes unjoined from the version file, so its form is tested here: "/notes"
            // is appended to the site, while "notes" and "//notes" open nothing. OfferUrl was
            // already joined in Parse.
            if (!Update->ChangeLog.empty() && !UpdateConfig.WebSite.empty() &&
                Update->ChangeLog.starts_with(u"/") && !Update->ChangeLog.starts_with(u"//"))
                open(UpdateConfig.WebSite + Update->ChangeLog);
            return;
        }
    }
    if (code == fcClick && sender == CloseButton) {
        if (TFormServices* s = FormServicesOf(this))
            s->Close(false);
        return;
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

TKovUpdateFrame* CreateUpdateDialog(TIniFile* settings, const TUpdateProduct& product,
                                    bool forced, TKovUpdate* update, int32_t onlyKind)
{
    TFormServices* s = CreateFormServices(2, false);
    s->IsMainForm = false;  // closing it never ends the program
    TKovUpdateFrame* dlg = nullptr;
    try {
        dlg = CreateDialogForm<TKovUpdateFrame>(s->RootControl);
        dlg->Forced = forced;
        dlg->OnlyKind = onlyKind;
        dlg->Settings = settings;
        dlg->Product = product;
        dlg->Setup(update);
    } catch (...) {
        // Setup may throw half way; the form services are freed here because no caller has
        // received them yet.
        Free(s);
        throw;
    }
    s->SetClientSize(dlg->Width(), dlg->Height());
    return dlg;
}

bool ShowUpdateDialog(TFormServices* owner, TIniFile* settings, const TUpdateProduct& product,
                      bool forced, TKovUpdate* update, int32_t onlyKind)
{
    TKovUpdateFrame* dlg = CreateUpdateDialog(settings, product, forced, update, onlyKind);
    TFormServices* s = FormServicesOf(dlg);
    if (owner)
        s->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        s->CenterOnScreen();
    // A check started by Setup can deliver its result while this call runs, since OnResult comes
    // on the main thread. The return value is kept in a local because the form is gone after Free.
    const bool result = s->ShowModal(owner);
    Free(s);
    return result;
}

}  // namespace kov
