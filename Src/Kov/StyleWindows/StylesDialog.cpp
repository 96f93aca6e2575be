#include "StylesDialog.h"
#include "KovProject.h"
#include "ProgramTypes.h"
#include "StylePageItems.h"
#include "StylePagePropPanel.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxCaseFolding.h"
#include "StylePageQueue.h"
#include "qxFrameCaption.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameLiteTabs.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxKOVStyleStorage.h"
#include "qxStdFrameControls.h"
#include "qxStyleApply.h"
#include "qxTemplates.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

UnicodeString StoreOverrideBuiltIn, StoreOverrideUser;
bool StoreOverride = false;

// The dialog's own texts first, then the style windows' sections.
UnicodeString DialogText(const char16_t* key, const char16_t* fallback)
{
    const UnicodeString own = LookUpStyleText({u"StylesDialog"}, key, UnicodeString());
    return own.empty() ? GetStyleText(key, fallback) : own;
}

double StylesDialogScale(TFrameControl* c, bool vertical)
{
    TControlStyles* s = c ? c->GetStyles() : nullptr;
    return s ? (vertical ? s->ScaleY : s->ScaleX) : 1.0;
}

// The first control named name under root (root included), depth first.
TFrameControl* FindNamedControl(TFrameControl* root, const UnicodeString& name)
{
    if (!root)
        return nullptr;
    if (SameText(root->GetName(), name))
        return root;
    for (int32_t i = 0; i < root->ChildCount(); ++i)
        if (TFrameControl* found = FindNamedControl(root->GetChild(i), name))
            return found;
    return nullptr;
}

}  // namespace

// ---- the Styles page as the dialog uses it ----

void TStylesDialogPage::SetPictureRecords(const std::vector<TPictureInfo>& pictures)
{
    Pictures.clear();
    for (const TPictureInfo& p : pictures)
        if (!p.FileName.empty())
            Pictures.push_back(p);
    Schedule(spRebuildPreview);
}

UnicodeString TStylesDialogPage::RequestPreviewBuild(TWizardBuilder* builder)
{
    if (OnRequestBuild)
        return OnRequestBuild(builder);
    return TFrameStyleHelper::RequestPreviewBuild(builder);
}

// ---- the dialog ----

void TKOVStyleDlg::UseStyleStores(const UnicodeString& builtInIndex,
                                  const UnicodeString& userIndex)
{
    StoreOverride = !builtInIndex.empty() || !userIndex.empty();
    StoreOverrideBuiltIn = builtInIndex;
    StoreOverrideUser = userIndex;
}

void TKOVStyleDlg::InitControls()
{
    TFrameDialogForm::InitControls();
    TFramePanel* client = GetClientPanel();
    StylesPage = HandToParent(new TFrameControl(client->CreateChildFrame()), u"stylespage");
    TKovProgram* program = GetKovProgram();
    const UnicodeString version = program->GetVersionText(true);
    if (StoreOverride)
        StylePanel = New<TStylesDialogPage>(StylesPage, StoreOverrideBuiltIn, StoreOverrideUser,
                                            program->ButtonsFolder, version);
    else
        StylePanel = New<TStylesDialogPage>(StylesPage, program->ButtonsFolder, version);
    StylePanel->OnPreviewState = [this](TFrameStyleHelper*, bool) { UpdateOk(); };
    StylePanel->OnStyleDoubleClick = [this] {
        StylePanel->BuildSelectedStyle();
        UpdateOk();
        Finish(sdrApplied);
    };
    ThemesPage = CreateFramePanel(client->CreateChildFrame(), u"themespage");
    ThemesPage->SetVisible(false);

    TButtonsPanel* buttons = GetButtonsPanel();
    Tabs = Named(CreateLiteTabs(buttons), u"tabs");
    Tabs->AddTabs({DialogText(u"TabCaption_Style", u"Styles"),
                   DialogText(u"TabCaption_Theme", u"Themes")});
    Tabs->GetEvents()->Add(fcChange, this);
    MenuButton = buttons->AddButton(DialogText(u"BtnStyleMenu", u"?Style menu"), u"BtnMenu", this);
    OkButton = AddOkButton();
    CloseButton = AddCancelButton(DialogText(u"BtnClose", u"?Close"));
    if (TFormServices* services = FormServicesOf(this))
        services->SetCaption(DialogText(u"Caption", u"?Slide Styles"));
    UpdateOk();
}

void TKOVStyleDlg::Dispose()
{
    if (Tabs)
        Tabs->GetEvents()->Remove(fcChange, this);
    if (StylePanel) {
        StylePanel->OnPreviewState = nullptr;
        StylePanel->OnStyleDoubleClick = nullptr;
        StylePanel->Dispose();
        StylePanel = nullptr;
    }
    OnClose = nullptr;
    Options = nullptr;
    TFrameDialogForm::Dispose();
}

void TKOVStyleDlg::Resize()
{
    TFrameDialogForm::Resize();
    LayOut();
}

void TKOVStyleDlg::LayOut()
{
    TFramePanel* client = ClientPanel();
    TButtonsPanel* buttons = ButtonsPanel();
    if (!client || !StylesPage)
        return;
    const double sx = StylesDialogScale(this, false), sy = StylesDialogScale(this, true);
    const int32_t w = client->Width(), h = client->Height();
    StylesPage->SetBoundsRect({0, 0, w, std::max(0, h - int32_t(5 * sy))});
    // The theme list lies over the style lists' column, left of the preview.
    const int32_t listW = std::min(w, int32_t(std::lround(340 * sx)));
    ThemesPage->SetBoundsRect({0, 0, listW, StylesPage->Height()});
    if (buttons && Tabs) {
        const int32_t tabW = std::max(int32_t(110 * sx) * Tabs->GetTabCount(),
                                      Tabs->GetPreferredWidth());
        Tabs->SetBoundsRect({0, 0, tabW, int32_t(29 * sy)});
    }
}

int32_t TKOVStyleDlg::GetTabIndex() const { return Tabs ? Tabs->TabIndex : 0; }

void TKOVStyleDlg::SetTabIndex(int32_t index)
{
    if (Tabs)
        Tabs->SetTabIndex(std::clamp(index, 0, 1));
}

UnicodeString TKOVStyleDlg::GetSelectedThemeKey() const
{
    // The theme list of the Themes tab is not there yet: no theme can be selected.
    return {};
}

void TKOVStyleDlg::TabChanged()
{
    const bool themes = GetTabIndex() == 1;
    ThemesPage->SetVisible(themes);
    if (MenuButton && MenuButton->GetCaption())
        MenuButton->GetCaption()->SetText(themes ? DialogText(u"BtnThemeMenu", u"?Theme menu")
                                      : DialogText(u"BtnStyleMenu", u"?Style menu"));
    UpdateOk();
}

void TKOVStyleDlg::UpdateOk()
{
    if (!OkButton)
        return;
    bool ok;
    if (GetTabIndex() == 1)
        ok = !GetSelectedThemeKey().empty();
    else
        ok = StylePanel && StylePanel->GetCurrentTemplate() != nullptr;
    OkButton->SetEnabled(ok);
}

void TKOVStyleDlg::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick && sender == OkButton) {
        Finish(sdrApplied);
        return;
    }
    if (code == fcClick && sender == CloseButton) {
        Finish(sdrClosed);
        return;
    }
    if (code == fcChange && sender == Tabs) {
        TabChanged();
        return;
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

void TKOVStyleDlg::BubbleKey(TKeyboardData& key)
{
    TFrameDialogForm::BubbleKey(key);
    if (key.Handled || key.Kind != kdKeyDown)
        return;
    if (key.Key == vkReturn) {
        key.Handled = true;
        Finish(sdrApplied);
    } else if (key.Key == vkEscape) {
        key.Handled = true;
        Finish(sdrEscape);
    }
}

void TKOVStyleDlg::Finish(int32_t code)
{
    // Enter (or a click that slipped through) while Ok is off applies nothing, so it does not
    // close as if it had.
    if (code == sdrApplied && OkButton && !OkButton->IsEnabled())
        return;
    if (StylePanel && StylePanel->ViewerQueue)
        StylePanel->ViewerQueue->SetPaused(true);
    Result = code;
    SaveSettings();
    if (OnClose)
        OnClose(code);
    if (TFormServices* services = FormServicesOf(this))
        services->Close(code != sdrEscape);
}

void TKOVStyleDlg::LoadSettings(TIniSection* settings)
{
    Options = TRef<TIniSection>::Share(settings);
    if (!settings)
        return;
    const UnicodeString mode = TIniList::ReadString(settings, u"mode", u"sdmStyle");
    if (SameText(mode, u"sdmTheme")) {
        SetTabIndex(1);
    } else {
        SetTabIndex(0);
        if (SameText(mode, u"sdmStyle")) {
            const UnicodeString guid = TIniList::ReadString(settings, u"activestyle", {});
            if (!guid.empty() && StylePanel)
                StylePanel->SelectStyle(guid);
        }
    }
    UpdateOk();
}

void TKOVStyleDlg::SaveSettings()
{
    TIniSection* settings = Options.Get();
    if (!settings)
        return;
    if (GetTabIndex() == 1) {
        TIniList::WriteString(settings, u"mode", u"sdmTheme");
        TIniList::WriteString(settings, u"activetheme", GetSelectedThemeKey());
    } else {
        TIniList::WriteString(settings, u"mode", u"sdmStyle");
        TIniList::WriteString(settings, u"activestyle",
                              StylePanel ? StylePanel->GetSelectedStyleId() : UnicodeString());
    }
}

void TKOVStyleDlg::LoadPictures(TKovProject* project, const TStylesDialogSetup& setup)
{
    Project = project;
    EffectTime = setup.EffectTime;
    KeepSlideDuration = setup.KeepDurations;
    ThemeSeed = setup.ThemeSeed;
    StyleOptionsText = setup.StyleOptions;
    if (!StylePanel)
        return;
    StylePanel->TailTime = EffectTime;
    StylePanel->SelectedSlideCount = int32_t(setup.Slides.size());
    if (project && !setup.Slides.empty()) {
        auto collector = New<TKOVMainImageEnumer>();
        for (int32_t i : setup.Slides)
            CollectMainPictures(collector.Get(), project, i, 1);
        StylePanel->SetPictureRecords(collector->Pictures);
    } else {
        StylePanel->SetPictureFiles(setup.Files);
    }
    if (project)
        StylePanel->SetProjectScreenSize(
            project->ReadInt(u"::opt_scr_width:1920"), project->ReadInt(u"::opt_scr_height:1080"));
}

bool TKOVStyleDlg::KeepSlideOrderChecked()
{
    if (!StylePanel || !StylePanel->PropertyPanel)
        return false;
    auto* check = dynamic_cast<TFrameCheckBox*>(
        FindNamedControl(StylePanel->PropertyPanel, u"CtrlID_CheckBoxOrder"));
    return check && check->GetChecked();
}

TRef<TIniFile> TKOVStyleDlg::MakeStyleDocument()
{
    if (!StylePanel)
        return {};
    if (!StylePanel->IsPreviewCurrent() || !StylePanel->PreviewDocument)
        StylePanel->BuildSelectedStyle();
    if (!StylePanel->PreviewDocument)
        return {};
    auto doc = New<TIniFile>();
    doc->Assign(StylePanel->PreviewDocument.Get());
    MarkStyleDocumentSlides(doc.Get(), StyleOptionsText, KeepSlideDuration);
    FitStyleDocumentTailToEffects(doc.Get(), EffectTime);
    return doc;
}

bool TKOVStyleDlg::ApplyChoice()
{
    if (!Project || Result != sdrApplied || GetTabIndex() != 0)
        return false;
    if (!KeepSlideOrderChecked()) {
        TRef<TIniFile> doc = MakeStyleDocument();
        return doc && ReplaceSelectedSlides(Project, doc.Get());
    }
    bool any = false;
    ReplaceSlidesOneByOne(Project, [&](int32_t index) -> TRef<TIniFile> {
        auto collector = New<TKOVMainImageEnumer>();
        CollectMainPictures(collector.Get(), Project, index, 1);
        StylePanel->SetPictureRecords(collector->Pictures);
        StylePanel->BuildSelectedStyle();
        TRef<TIniFile> doc = MakeStyleDocument();
        any = any || doc;
        return doc;
    });
    return any;
}

TKOVStyleDlg* CreateStylesDialog(TKovProject* project, const TStylesDialogSetup& setup,
                                 const TRect& owner)
{
    TFormServices* services = CreateFormServices(1, false);
    services->IsMainForm = false;
    auto* dialog = CreateDialogForm<TKOVStyleDlg>(services->RootControl);
    const double sx = StylesDialogScale(dialog, false), sy = StylesDialogScale(dialog, true);
    const int32_t w = int32_t(950 * sx), h = int32_t(700 * sy);
    services->SetCaption(DialogText(u"Caption", u"?Slide Styles"));
    services->SetMinSize(int32_t(800 * sx), int32_t(600 * sy));
    services->SetClientSize(w, h);
    dialog->SetBoundsRect({0, 0, w, h});
    dialog->LoadPictures(project, setup);
    dialog->LoadSettings(setup.Settings);
    if (owner.Right > owner.Left)
        services->CenterInRect(owner);
    else
        services->CenterOnScreen();
    return dialog;
}

void RunStylesDialog(TKovProject* project, const TStylesDialogSetup& setup, int32_t& result,
                     UnicodeString& theme)
{
    result = sdrClosed;
    theme.clear();
    TFormServices* owner = MainFormServices();
    const TRect ownerRect = owner ? TFormServices::GetBoundsRect(owner) : TRect{};
    TKOVStyleDlg* dialog = CreateStylesDialog(project, setup, ownerRect);
    TFormServices* services = FormServicesOf(dialog);
    struct TFreeStylesServices {
        TFormServices* S;
        ~TFreeStylesServices() { Free(S); }
    } guard{services};
    services->ShowModal(owner);
    result = dialog->Result;
    theme = dialog->GetSelectedThemeKey();
    if (result == sdrApplied && !dialog->ApplyChoice())
        result = sdrClosed;  // nothing was inserted: the main window records no change
}

}  // namespace kov
