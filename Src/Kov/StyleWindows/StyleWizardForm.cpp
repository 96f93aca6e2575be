// StyleWizardForm - the create-style dialog.
#include "StyleWizardForm.h"
#include "StyleWizardPages.h"
#include "StyleWizardStores.h"
#include "qxCommFrameControls.h"
#include "qxStdFrameControls.h"
#include "qxFormServices.h"
#include "qxFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameMemo.h"
#include "qxFrameMessageBox.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxLocal.h"

namespace kov {

namespace {

// Runs a modal dialog that either creates a style through the wizard pages or edits a stored one
// as text. RunStyleWizardDialog builds the form, hands it source, GUID and description, then calls
// SetMode, whose Refresh loads the pages from those values. An OK click goes through Confirm,
// which saves with the active page and closes the form only when a GUID comes back. FMode decides
// which of two areas of equal size is visible, and ResultGUID carries the edited style in and the
// saved one out.
constexpr const char16_t* kPlacementKey = u"StyleWizardDlgParams";

TFrameStyleWizardForm* GRunningStyleWizard = nullptr;

// Without an owner the rectangle is empty. Saving and restoring the placement both pass nullptr,
// so the two work from the same reference.
TRect ReferenceRect(TFrameControl* owner)
{
    TFormServices* form = owner ? FormServicesOf(owner) : nullptr;
    return form ? TFormServices::GetBoundsRect(form) : TRect{};
}

}  // namespace

int32_t TTransparentControl::HitTest(int32_t, int32_t) { return 0; }

// The sections are searched in this order and the first non-empty translation wins, so a key
// present in several is taken from the earliest.
UnicodeString StyleWizardDialogText(const UnicodeString& key, const UnicodeString& fallback)
{
    for (const char16_t* section :
         {u"StyleWizardTexts", u"StyleInstall", u"Common", u"StyleCategory", u"StyleName"}) {
        UnicodeString t = GetTranslation(section, key, u"");
        if (!t.empty())
            return t;
    }
    return fallback;
}

TFrameStyleWizardForm::TFrameStyleWizardForm(TFrameControl* owner, bool fillOwner)
    : TFrameDialogForm(owner, fillOwner)
{
}

void TFrameStyleWizardForm::Dispose()
{
    // The callback captures this form, while the store can belong to the caller and outlive it. It
    // must be cleared before StyleStores is reset, because GetStore reads that.
    if (TKOVStyleStorage* user = GetStore())
        user->OnConfirmOverwrite = nullptr;
    WizardPages.Reset();
    EditorPage.Reset();
    StyleStores.Reset();
    SourceShow.Reset();
    SourceDocument.Reset();
    Options.Reset();
    TFrameDialogForm::Dispose();
}

void TFrameStyleWizardForm::Build(TStyleStorageHelper* stores, TIniSection* options)
{
    Options = TRef<TIniSection>::Share(options);
    // The caller's stores are shared when given; otherwise the program's own are used.
    StyleStores = stores ? TRef<TStyleStorageHelper>::Share(stores) : MakeProgramStyleStores();
    if (TKOVStyleStorage* user = GetStore())
        user->OnConfirmOverwrite = [this](TKOVStyleStorage&, const UnicodeString& name) {
            // A set AskOverwrite answers in place of the message box.
            if (AskOverwrite)
                return AskOverwrite(name);
            // Replace is the first button, so only the answer 0 permits overwriting.
            return ShowMessageBox(
                       FormServicesOf(this),
                       StyleWizardDialogText(u"StyleInstallError",
                                             u"?That style name already exists. Do you want to "
                                             u"overwrite this style?"),
                       name,
                       {StyleWizardDialogText(u"BtnReplace", u"Replace"),
                        StyleWizardDialogText(u"BtnCancel_nohotkey", u"Cancel")},
                       [] {
                           TIconRef icon;
                           GetMessageIcon(icon, 3);
                           return icon;
                       }(),
                       0, 1) == 0;
        };
    OkButton = AddOkButton(StyleWizardDialogText(u"BtnOK", u"OK"));
    AddCancelButton(StyleWizardDialogText(u"BtnCancel", u"Cancel"));
    TFramePanel* client = GetClientPanel();
    WizardArea = HandToParent(new TFrameControl(client->CreateChildFrame()), u"wizard_area");
    WizardPages = New<TStyleWizardHelper>(WizardArea);
    WizardPages->SetStorages(StyleStores.Get());
    // Starting values until SetDescription or a known style in Refresh replaces them.
    WizardPages->SetDescription(u"My Style", u"User Style", u"harbel", u"");
    WizardPages->OnValidChanged = [this] { UpdateOk(); };
    EditorArea = HandToParent(new TTransparentControl(client->CreateChildFrame()), u"editor_area");
    EditorPage = New<TStyleEditorHelper>(EditorArea);
    EditorPage->SetStorages(StyleStores.Get());
    EditorPage->SetDefaults(u"My Style", u"User Style", u"harbel");
    EditorArea->SetVisible(false);
    AlignPanels();
    Resize();
    // Filled last, when the area has its bounds and OnValidChanged can already update the OK
    // button.
    WizardPages->Fill();
}

void TFrameStyleWizardForm::Resize()
{
    TFrameDialogForm::Resize();
    // The areas are tested for null because a resize can come before Build has made them. Both get
    // the whole client area, as only one shows at a time.
    if (TFramePanel* client = ClientPanel()) {
        const TRect r{0, 0, client->Width(), client->Height()};
        if (WizardArea)
            WizardArea->SetBoundsRect(r);
        if (EditorArea)
            EditorArea->SetBoundsRect(r);
    }
}

TKOVStyleStorage* TFrameStyleWizardForm::GetStore() const
{
    return StyleStores ? StyleStores->GetUserStore() : nullptr;
}

void TFrameStyleWizardForm::SetSource(TIniFile* document, int32_t first, int32_t count)
{
    // The form works on its own document, filled by Assign; a null document leaves it empty. The
    // pages see the new source at the next Refresh.
    if (!SourceDocument)
        SourceDocument = New<TIniFile>();
    SourceDocument->Clear();
    if (document)
        SourceDocument->Assign(document);
    SourceShow = ShowModelOf(SourceDocument.Get());
    FirstSlide = first;
    SlideCount = count;
}

void TFrameStyleWizardForm::SetStyleGUID(const UnicodeString& guid)
{
    // A GUID the user store does not know is dropped, so the dialog then treats the style as new.
    // The check needs StyleStores, so call this after Build.
    ResultGUID = guid.empty() || (StyleStores && StyleStores->UserStyleExists(guid))
                     ? guid
                     : UnicodeString();
}

// The wizard's flag is the reverse of useAspect, hence the negation. When ResultGUID names a
// stored style, Refresh later overwrites the wizard's values with the stored ones.
void TFrameStyleWizardForm::SetDescription(const UnicodeString& name,
                                           const UnicodeString& category,
                                           const UnicodeString& author, const UnicodeString& note,
                                           bool useAspect)
{
    if (WizardPages) {
        WizardPages->SetDescription(name, category, author, note);
        WizardPages->SetAnyAspect(!useAspect);
    }
    if (EditorPage)
        EditorPage->SetDefaults(name, category, author);
}

void TFrameStyleWizardForm::SetMode(int32_t mode)
{
    // Any value but 1 means the wizard. Even 1 is only a request: Refresh falls back to 0 if the
    // style cannot be edited, so read GetMode afterwards.
    FMode = mode == 1 ? 1 : 0;
    Refresh();
}

int32_t TFrameStyleWizardForm::GetMode() const { return FMode; }

void TFrameStyleWizardForm::Refresh()
{
    if (!WizardPages || !EditorPage)
        return;
    // The stores are reread first so that the lookup below works on their present content.
    StyleStores->RefreshAll();
    TKOVStyleStorage* store = GetStore();
    TStyleInfo info;
    const bool known = !ResultGUID.empty() && store && store->FindStyle(ResultGUID, info,
                                                                        kStyleKeyGUID);
    // Editing needs a stored style that also loads; if either condition fails, the wizard is shown
    // instead.
    if (FMode == 1 && known) {
        // With no source set, the editor gets the model of an empty document instead of null.
        const TRef<TShowModel> source =
            SourceShow ? SourceShow : ShowModelOf(New<TIniFile>().Get());
        if (EditorPage->LoadStyle(info.FileName, source.Get()))
            EditorPage->ShowText();
        else
            FMode = 0;
    } else {
        FMode = 0;
    }
    // Set only now, because the load above may still have changed FMode.
    WizardArea->SetVisible(FMode == 0);
    WizardPages->SetVisible(FMode == 0);
    EditorArea->SetVisible(FMode == 1);
    EditorPage->SetVisible(FMode == 1);
    if (FMode == 0) {
        WizardPages->SetSource(SourceShow.Get());
        if (known) {
            WizardPages->SetDescription(info.Name, info.Subtype, info.Author, info.Comment);
            // A stored style with an empty Aspect is one for any aspect.
            WizardPages->SetAnyAspect(info.Aspect.empty());
        }
        // FirstSlide counts from 0 and the page's range from 1, so a first slide of 0 is passed as
        // 1.
        WizardPages->SetRange(FirstSlide + 1, SlideCount);
        WizardPages->Refill();
    } else {
        EditorPage->Memo->SetFocus();
    }
    UpdateOk();
}

void TFrameStyleWizardForm::UpdateOk()
{
    // In editor mode OK stays enabled and errors come up on saving; the wizard enables it only
    // while CanCreate holds.
    if (OkButton)
        OkButton->SetEnabled(FMode == 1 || (WizardPages && WizardPages->CanCreate()));
}

// An empty guid is the sign of failure for both pages. The editor supplies its own message, the
// wizard path takes the store's last one.
bool TFrameStyleWizardForm::Confirm()
{
    UnicodeString guid, message;
    if (FMode == 1) {
        EditorPage->SaveStyle(guid);
        message = EditorPage->Message;
    } else {
        // Checked again here, since Confirm can be called without the button; it then refuses
        // without a message.
        if (!WizardPages->CanCreate())
            return false;
        guid = WizardPages->CreateStyle();
        if (guid.empty() && GetStore() && !GetStore()->Messages.empty())
            message = GetStore()->Messages.back();
    }
    if (guid.empty()) {
        // Refused: the dialog stays with what the user typed.
        if (!message.empty()) {
            // A set ShowError receives the text in place of the message box.
            if (ShowError)
                ShowError(message);
            else
                ShowMessageBox(FormServicesOf(this), message,
                               StyleWizardDialogText(u"Caption", u"Create Style"),
                               {StyleWizardDialogText(u"BtnOK", u"OK")}, {}, 0, 0);
        }
        return false;
    }
    // Replaced only after a successful save, so a refused attempt keeps the earlier GUID.
    ResultGUID = guid;
    PurgeUnusedTransitions(GetStore()->GetTemplate(guid, kStyleKeyGUID));
    return true;
}

void TFrameStyleWizardForm::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick)
        if (auto* b = dynamic_cast<TFrameButton*>(sender); b && b->GetName() == OkButtonName) {
            TFormServices* services = FormServices ? FormServices : FormServicesOf(this);
            // A disabled button or a refused Confirm still uses up the click, so the base class
            // never sees it and the dialog stays open.
            if (b->IsEnabled() && Confirm() && services)
                services->Close(true);
            return;
        }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

void TFrameStyleWizardForm::SavePlacement()
{
    TFormServices* services = FormServices ? FormServices : FormServicesOf(this);
    // Without an options section there is nowhere to store the placement, and nothing is written.
    if (Options && services)
        TIniList::WriteString(Options.Get(), kPlacementKey,
                              SaveFormPlacement(services, ReferenceRect(nullptr)));
}

// The document parameter is unused; the source goes in through SetSource. A caller without form
// services gets a new form, and an empty placement leads to the default size.
TFrameStyleWizardForm* CreateStyleWizard(TIniFile*, TFormServices* services,
                                         TIniSection* options, TFrameControl* owner,
                                         TStyleStorageHelper* stores)
{
    if (!services) {
        services = CreateFormServices(3, false);
        services->IsMainForm = false;
        services->SetClientSize(640, 480);
    }
    auto* dialog = CreateDialogForm<TFrameStyleWizardForm>(services->RootControl);
    dialog->FormServices = services;
    dialog->Build(stores, options);
    TFrameControl* root = services->RootControl;
    const UnicodeString placement =
        options ? TIniList::ReadString(options, kPlacementKey, u"") : UnicodeString();
    if (!placement.empty()) {
        RestoreFormPlacement(services, placement, ReferenceRect(nullptr),
                             root->ScaleX(640), root->ScaleY(616));
    } else {
        // First use: 640 x 616 scaled units, centred over the owner's form if that is visible,
        // otherwise on the screen.
        services->SetClientSize(root->ScaleX(640), root->ScaleY(616));
        TFormServices* ownerForm = owner ? FormServicesOf(owner) : nullptr;
        if (ownerForm && ownerForm->IsVisible())
            services->CenterInRect(TFormServices::GetBoundsRect(ownerForm));
        else
            services->CenterOnScreen();
    }
    services->SetCaption(StyleWizardDialogText(u"Caption", u"Create Style"));
    return dialog;
}

bool RunStyleWizardDialog(TStyleWizardRun& run, TFormServices* owner)
{
    TFormServices* services = CreateFormServices(3, false);
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    TFrameControl* ownerRoot = owner ? owner->RootControl : nullptr;
    TFrameStyleWizardForm* dialog =
        CreateStyleWizard(run.Project, services, run.Settings, ownerRoot, run.Stores);
    // SetMode must stay last of these four, because its Refresh reads the source, the GUID and the
    // range set before it.
    dialog->SetSource(run.Project, run.Start, run.Count);
    dialog->SetStyleGUID(run.Guid);
    dialog->SetDescription(run.Name, run.Category, run.Author, run.Comment, run.UseAspect);
    dialog->SetMode(run.Mode);
    GRunningStyleWizard = dialog;
    // Clears the global pointer on every way out, exceptions included. Declared after guard, it is
    // destroyed first, so the pointer is gone before the guard ends.
    struct TRunning {
        ~TRunning() { GRunningStyleWizard = nullptr; }
    } running;
    const bool ok = services->ShowModal(owner);
    // The placement is kept after a cancel too, whereas SavedGuid changes only on success.
    dialog->SavePlacement();
    if (ok)
        run.SavedGuid = dialog->ResultGUID;
    return ok;
}

TFrameStyleWizardForm* RunningStyleWizard() { return GRunningStyleWizard; }

// On false, info is left untouched: no store, an empty GUID or an unknown style.
bool GetStoredStyleInfo(TStyleStorageHelper* stores, const UnicodeString& guid,
                        TStyleWizardInfo& info)
{
    TKOVStyleStorage* user = stores ? stores->GetUserStore() : nullptr;
    TStyleInfo found;
    if (!user || guid.empty() || !user->FindStyle(guid, found, kStyleKeyGUID))
        return false;
    info.Name = found.Name;
    info.Category = found.Subtype;
    info.Author = found.Author;
    info.Comment = found.Comment;
    info.UseAspect = !found.Aspect.empty();
    return true;
}

}  // namespace kov
