/*
 * Runs the modal dialog in which the user picks a slide style or a theme and puts the result into
 * the project. The Styles and Themes tabs share one viewer queue, so a tab change decides whose
 * preview plays. A theme choice waits for a quiet time, is built on a worker thread and comes back
 * through ThemeBuilt, which accepts only the request named by BuildingId. Closing goes through
 * Finish, which sets Result and saves the settings; RunStylesDialog then calls ApplyChoice while
 * the dialog still exists. Pictures are loaded before settings, because restoring a selection can
 * start a preview.
 */
#include "StylesDialog.h"
#include "KovShowDocument.h"
#include "qyTypes.h"
#include "KovLangTexts.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "ProgramTypes.h"
#include "StylePageItems.h"
#include "StylePagePropPanel.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxCaseFolding.h"
#include "StylePageQueue.h"
#include "StylePageThemeProps.h"
#include "StylePageViewer.h"
#include "ThemePanel.h"
#include "ThemeEditorTexts.h"
#include "qxKovPathMacros.h"
#include "winDialogs.h"
#include "qxFrameMessageBox.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qxTemplateIniUtils.h"
#include "StylePageCategoryList.h"
#include "StylePageStyleList.h"
#include "KovDialogFilters.h"
#include "winShellFolders.h"
#include "qxFrameCaption.h"
#include "qxFrameHint.h"
#include "qxVectorGlyphs.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameLiteTabs.h"
#include "qxFrameListBox.h"
#include "qxIni.h"
#include "qxMenuServices.h"
#include "qxInputTypes.h"
#include "qxKOVStyleStorage.h"
#include "qxStdFrameControls.h"
#include "qxStyleApply.h"
#include "qxStyleThemes.h"
#include "qxThemeWizardBuilder.h"
#include "qxThreadWizardBuilder.h"
#include "qxWizardBuilder.h"
#include "qyClock.h"
#include "qyFileUtils.h"
#include "qxTemplates.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// These are shared by all dialogs and read once in InitControls, so UseStyleStores and
// UseThemeFiles must be called before a dialog is created. They stay in force until set again with
// empty paths.
UnicodeString StoreOverrideBuiltIn, StoreOverrideUser;
bool StoreOverride = false;
UnicodeString ThemeFileBuiltIn, ThemeFileUser;
bool ThemeFileOverride = false;

// The quiet time before a theme preview is built.
constexpr int64_t kThemeQuietMs = 1001;

// The dialog's own texts first, then the style windows' sections.
UnicodeString DialogText(const char16_t* key, const char16_t* fallback)
{
    // The first lookup has an empty fallback, so an empty result means the dialog has no such text
    // and the style windows are asked, with the real fallback.
    const UnicodeString own = GetLangText(u"StylesDialog", key, UnicodeString());
    return own.empty() ? GetStyleText(key, fallback) : own;
}

// Without a control or its styles the scale is 1.0, so sizes stay unscaled.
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

// An upward triangle: the drop-down arrow turned over.
const char16_t* const kArrowUpPath = u"m 1,-1 1,1 -2,0";

}  // namespace

// ---- the Styles page as the dialog uses it ----

void TStylesDialogPage::SetPictureRecords(const std::vector<TPictureInfo>& pictures)
{
    Pictures.clear();
    for (const TPictureInfo& p : pictures)
        if (!p.FileName.empty())
            Pictures.push_back(p);
    if (PropertyPanel)
        PropertyPanel->UpdatePictureInfo(GetCurrentTemplate());
    RefreshPictureStrip();
    Schedule(spRebuildPreview);
}

// ---- the dialog ----

void TKOVStyleDlg::UseThemeFiles(const UnicodeString& builtInFile, const UnicodeString& userFile)
{
    ThemeFileOverride = !builtInFile.empty() || !userFile.empty();
    ThemeFileBuiltIn = builtInFile;
    ThemeFileUser = userFile;
}

void TKOVStyleDlg::UseStyleStores(const UnicodeString& builtInIndex,
                                  const UnicodeString& userIndex)
{
    StoreOverride = !builtInIndex.empty() || !userIndex.empty();
    StoreOverrideBuiltIn = builtInIndex;
    StoreOverrideUser = userIndex;
}

// Builds the controls in dependency order: the style page, the theme manager with its files, the
// theme panel, then tabs and buttons. Callbacks may call UpdateOk before OkButton exists, where it
// does nothing, so the state is set once more at the end.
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
    // The style is built at once and Ok refreshed before Finish, because Finish refuses to apply
    // while Ok is disabled.
    StylePanel->OnStyleDoubleClick = [this] {
        StylePanel->BuildSelectedStyle();
        UpdateOk();
        Finish(sdrApplied);
    };
    if (StylePanel->CategoryPanel)
        StylePanel->CategoryPanel->OnMenu = [this](TFrameKOVStyleCategoryPanel* panel, TMouseEx*) {
            ShowMenu(BuildStyleCategoryMenu(), panel);
        };
    // "Add images" in the picture advice and the strip's "+" tile: the open dialog for
    // pictures and videos, several at once.
    StylePanel->OnChoosePictures = [this] { return ChoosePictures(); };
    // A style's context menu (a right click on it, or the menu key in the list) is the page's
    // menu, as the menu button opens it.
    if (StylePanel->StylePanel)
        StylePanel->StylePanel->OnMenu = [this](TFrameKOVStylePanel* list, TMouseEx* mouse) {
            ShowMenu(BuildPageMenu(), list, mouse);
        };
    ThemesPage = CreateFramePanel(client->CreateChildFrame(), u"themespage");
    ThemesPage->SetVisible(false);
    // The quiet time of theme previews is driven by this event: QueueUpdate on ThemesPage comes
    // back as fcUpdate and runs DelayedThemeUpdate.
    ThemesPage->GetEvents()->Add(fcUpdate, this);

    // The built-in themes, then the user's (one folder for both: its themes are the user's).
    ThemeManager = New<TStyleThemeManager>(34);
    UnicodeString builtInThemes = ThemeFileBuiltIn, userThemes = ThemeFileUser;
    if (!ThemeFileOverride) {
        const UnicodeString builtInFolder = IncludeTrailingBackslash(program->GetBuiltinThemesFolder());
        const UnicodeString userFolder = IncludeTrailingBackslash(program->GetUserThemesFolder());
        // With one folder for both, builtInThemes and therefore BuiltInThemesFolder stay empty.
        // The file is then loaded once, and IsUserTheme takes its themes as the user's.
        if (!SameFileName(builtInFolder, userFolder))
            builtInThemes = builtInFolder + u"Themes.ini";
        userThemes = userFolder + u"Themes.ini";
    }
    if (!builtInThemes.empty())
        BuiltInThemesFolder = ExtractFilePath(builtInThemes, true);
    for (const UnicodeString& file : {builtInThemes, userThemes})
        if (!file.empty() && FileExists(file)) {
            // Set before each load, since IsUserTheme later tells built-in from user themes by
            // their folder.
            ThemeManager->CurrentFolder = ExtractFilePath(file, true);
            ThemeManager->LoadThemesFromFile(file);
        }
    UserThemesFile = userThemes;
    if (!userThemes.empty())
        ThemeManager->CurrentFolder = ExtractFilePath(userThemes, true);  // imports are the user's
    ThemePanel = CreateThemePanel(ThemesPage, u"themepanel");
    ThemePanel->Maintenance.Owner = FormServicesOf(this);
    ThemePanel->SetThemeManager(ThemeManager.Get(), BuiltInThemesFolder);
    ThemePanel->OnSelect = [this](TFrameThemePanel*) {
        // A repeated report of the same theme is ignored, so it does not start another build.
        if (!SameText(ThemePanel->GetSelectedThemeKey(), SelectedThemeKey))
            ThemeSelected();
    };
    ThemePanel->OnThemeDoubleClick = [this](TFrameThemePanel*) { Finish(sdrApplied); };
    ThemePanel->OnThemeContextMenu = [this](TFrameThemePanel*, TMouseEx*) {
        ShowMenu(BuildPageMenu(), ThemePanel->ThemeList);
    };
    ThemePanel->OnCategoryContextMenu = [this](TFrameThemePanel*) {
        ShowMenu(BuildThemeCategoryMenu(), ThemePanel->CategoryHost);
    };
    // Another order of the theme's styles: the preview is built again where it plays, and its
    // length is not known until then.
    ThemePanel->OnRandomTheme = [this](TFrameThemePanel* panel) {
        // MakeThemeBuilder passes the seed on, so a new one gives a new order. The time is marked
        // as not known here, which lets ThemeBuilt fill it in again.
        ThemeSeed = Random(1024);
        if (panel->PropertyPanel)
            panel->PropertyPanel->SetTime(0, false);
        ThemeChanged(1);
    };
    // The theme's property panel is made on the styles' panel and starts hidden; TabChanged shows
    // it with the Themes tab.
    if (StylePanel && StylePanel->PropertyPanel)
        ThemePanel->GetPropertyPanel(StylePanel->PropertyPanel)->SetVisible(false);

    TButtonsPanel* buttons = GetButtonsPanel();
    Tabs = Named(CreateLiteTabs(buttons), u"tabs");
    Tabs->AddTabs({DialogText(u"TabCaption_Style", u"Styles"),
                   DialogText(u"TabCaption_Theme", u"Themes")});
    Tabs->GetEvents()->Add(fcChange, this);
    MenuButton = buttons->AddButton(DialogText(u"BtnThemeMenu", u"?Theme menu"), u"BtnMenu", this);
    // One width for both tabs' captions (a dialog button is of the default width, which cut
    // "Theme menu"): the longer caption fits, and the button does not move when the tab changes.
    MenuButton->SetAutoWidth(bsAtLeastDefault);
    // The button still has the theme caption here, so its width is measured first, then the style
    // caption is set and measured. Widths of 120 and 100 give 120 for both tabs.
    const int32_t themeMenuW = MenuButton->GetPreferredWidth();
    MenuButton->GetCaption()->SetText(DialogText(u"BtnStyleMenu", u"?Style menu"));
    MenuButton->AdjustSize(std::max(themeMenuW, MenuButton->GetPreferredWidth()));
    ArrowToggle = buttons->AddButton(UnicodeString(), u"BtnPictures", this);
    SetControlHint(ArrowToggle, DialogText(u"BtnPictures_Hint", u"?Show or hide the pictures"));
    SetPictureStripShown(false);
    OkButton = AddOkButton();
    CloseButton = AddCancelButton(DialogText(u"BtnClose", u"?Close"));
    if (TFormServices* services = FormServicesOf(this))
        services->SetCaption(DialogText(u"Caption", u"?Slide Styles"));
    UpdateOk();
}

// The worker thread is stopped first, as its callback uses this dialog. Handlers and callbacks
// that capture the dialog are cleared next, so that nothing calls into it while the page and the
// base class are taken down.
void TKOVStyleDlg::Dispose()
{
    StopThemeBuilder();
    BuiltTheme = nullptr;
    ThemeManager = nullptr;
    OnRequestThemeBuild = nullptr;
    if (ThemesPage)
        ThemesPage->GetEvents()->Remove(fcUpdate, this);
    if (ThemePanel) {
        ThemePanel->OnSelect = nullptr;
        ThemePanel->OnThemeDoubleClick = nullptr;
        ThemePanel->OnThemeContextMenu = nullptr;
        ThemePanel->OnCategoryContextMenu = nullptr;
        ThemePanel->OnRandomTheme = nullptr;
    }
    if (Tabs)
        Tabs->GetEvents()->Remove(fcChange, this);
    if (StylePanel) {
        StylePanel->OnPreviewState = nullptr;
        StylePanel->OnStyleDoubleClick = nullptr;
        StylePanel->OnChoosePictures = nullptr;
        if (StylePanel->CategoryPanel)
            StylePanel->CategoryPanel->OnMenu = nullptr;
        if (StylePanel->StylePanel)
            StylePanel->StylePanel->OnMenu = nullptr;
        StylePanel->Dispose();
        StylePanel = nullptr;
    }
    OnClose = nullptr;
    AskButtons = nullptr;
    Options = nullptr;
    TFrameDialogForm::Dispose();
}

void TKOVStyleDlg::Resize()
{
    TFrameDialogForm::Resize();
    LayOut();
}

// Does nothing until InitControls has made the panels. Sizes are given for scale 1 and multiplied
// by the form's scale.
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
    if (ThemePanel)
        ThemePanel->SetBoundsRect({0, 0, listW, StylesPage->Height()});
    if (buttons && Tabs) {
        // At least 110 scaled units for each tab. At scale 1 two tabs get 220, or their preferred
        // width if that is larger.
        const int32_t tabW = std::max(int32_t(110 * sx) * Tabs->GetTabCount(),
                                      Tabs->GetPreferredWidth());
        Tabs->SetBoundsRect({0, 0, tabW, int32_t(29 * sy)});
    }
}

// Before the tabs exist this is 0, the Styles tab, so calls during setup count as made there.
int32_t TKOVStyleDlg::GetTabIndex() const { return Tabs ? Tabs->TabIndex : 0; }

void TKOVStyleDlg::SetTabIndex(int32_t index)
{
    if (Tabs)
        Tabs->SetTabIndex(std::clamp(index, 0, 1));
}

// The stored key is checked against the manager at each call, so a theme deleted meanwhile, or the
// Styles tab being active, gives an empty key.
UnicodeString TKOVStyleDlg::GetSelectedThemeKey() const
{
    if (GetTabIndex() != 1 || !ThemeManager || !ThemeManager->FindTheme(SelectedThemeKey))
        return {};
    return SelectedThemeKey;
}

// ThemeSelected is called here as well, because the panel's OnSelect ignores an unchanged key. If
// both run, only the quiet time starts again, as ThemePending allows one queued update.
void TKOVStyleDlg::SelectTheme(const UnicodeString& key)
{
    if (ThemePanel)
        ThemePanel->SelectTheme(key);
    ThemeSelected();
}

// Copies the panel's selection into SelectedThemeKey, or clears it when the manager does not know
// the key. Ok is refreshed after that, since it depends on the key, and the preview is requested
// last.
void TKOVStyleDlg::ThemeSelected()
{
    const UnicodeString key = ThemePanel ? ThemePanel->GetSelectedThemeKey() : UnicodeString();
    SelectedThemeKey = ThemeManager && ThemeManager->FindTheme(key) ? key : UnicodeString();
    UpdateOk();
    ThemeChanged(2);
}

// An unknown key is no user theme. Without a built-in folder each known theme counts as the user's
// and may be changed.
bool TKOVStyleDlg::IsUserTheme(const UnicodeString& key) const
{
    TThemeItemEx* theme = ThemeManager ? ThemeManager->FindTheme(key) : nullptr;
    if (!theme)
        return false;
    return BuiltInThemesFolder.empty() || !SameText(theme->Folder, BuiltInThemesFolder);
}

// Returns a new menu for the current tab, which ShowMenu puts on screen. Items that need a
// changeable style or a user theme are disabled otherwise. The command names must match the
// strings compared in MenuCommand.
TMenuDesc* TKOVStyleDlg::BuildPageMenu()
{
    TMenuDesc* menu;
    if (GetTabIndex() == 1) {
        const bool user = IsUserTheme(GetSelectedThemeKey());
        menu = new TMenuDesc(u"menu_ThemePopup");
        menu->AddItem(DialogText(u"Popup_ThemeCreate", u"?Theme Create"), u"menu_ThemeCreate");
        menu->AddSeparator();
        menu->AddItem(DialogText(u"Popup_ThemeEdit", u"?Edit Theme"), u"menu_ThemeEdit", user);
        menu->AddItem(DialogText(u"Popup_ThemeImport", u"?Import Theme"), u"menu_ThemeImport");
        menu->AddItem(DialogText(u"Popup_ThemeExport", u"?Export Theme"), u"menu_ThemeExport",
                      user);
        menu->AddSeparator();
        menu->AddItem(DialogText(u"Popup_ThemeRename", u"?Set Theme Name"), u"menu_ThemeRename",
                      user);
        menu->AddSeparator();
        menu->AddItem(DialogText(u"Popup_ThemeDelete", u"?Delete Theme"), u"menu_ThemeDelete",
                      user);
    } else {
        // S: the chosen style lies in a store that can be changed.
        TKOVStyleStorage* store = StylePanel ? StylePanel->GetSelectedStore() : nullptr;
        const bool s = store && !store->ReadOnly && !StylePanel->GetSelectedStyleId().empty();
        menu = new TMenuDesc(u"menu_StylePopup");
        menu->AddItem(DialogText(u"Popup_StyleCreate", u"?Style Create"), u"menu_StyleCreate");
        menu->AddItem(DialogText(u"Popup_Import", u"?Import Style"), u"menu_StyleImport");
        menu->AddItem(DialogText(u"Popup_StyleExport", u"?Export Style"), u"menu_StyleExport");
        menu->AddSeparator();
        menu->AddItem(DialogText(u"Popup_StyleCategoryChange", u"?Rename Style Category"),
                      u"menu_StyleCategoryRename", s);
        menu->AddItem(DialogText(u"Popup_StyleRename", u"?Set Style Name"), u"menu_StyleRename",
                      s);
        menu->AddSeparator();
        menu->AddItem(DialogText(u"Popup_StyleDelete", u"?Delete Style"), u"menu_StyleDelete", s);
    }
    menu->AddClickHandler(this, false, fcClick);
    return menu;
}

TMenuDesc* TKOVStyleDlg::BuildStyleCategoryMenu()
{
    // Set when the selected category's store may be changed. Export, rename and delete depend on
    // it; import does not, as it goes to the user store.
    const bool w = StylePanel && StylePanel->CategoryPanel &&
                   StylePanel->MayChangeStore(StylePanel->CategoryPanel->GetSelectedCategoryStore());
    auto* menu = new TMenuDesc(u"menu_CategoryPopup");
    menu->AddItem(DialogText(u"Popup_Import", u"?Import Style"), u"menu_ImportStyle");
    menu->AddItem(DialogText(u"Popup_CategoryExport", u"?Export Category"), u"menu_ExportCategory",
                  w);
    menu->AddSeparator();
    menu->AddItem(DialogText(u"Popup_CategoryRename", u"?Rename Category"), u"menu_CategoryRename",
                  w);
    menu->AddSeparator();
    menu->AddItem(DialogText(u"Popup_CategoryDelete", u"?Delete Styles form the Category"),
                  u"menu_CategoryDelete", w);
    return menu;
}

TMenuDesc* TKOVStyleDlg::BuildThemeCategoryMenu()
{
    // The category items follow the selected theme: they are enabled when that theme is one of the
    // user's.
    const bool user = IsUserTheme(GetSelectedThemeKey());
    auto* menu = new TMenuDesc(u"menu_ThemeCategoryPopup");
    menu->AddItem(DialogText(u"Popup_ThemeImport", u"?Import Theme"), u"menu_ImportTheme");
    menu->AddItem(DialogText(u"Popup_ThemeCategoryExport", u"?Export Theme Category"),
                  u"menu_ExportThemeCategory", user);
    menu->AddSeparator();
    menu->AddItem(DialogText(u"Popup_ThemeCategoryRename", u"?Rename Theme Category"),
                  u"menu_ThemeCategoryRename", user);
    menu->AddSeparator();
    menu->AddItem(DialogText(u"Popup_ThemeCategoryDelete", u"?Delete Theme Category"),
                  u"menu_ThemeCategoryDelete", user);
    menu->AddClickHandler(this, false, fcClick);
    return menu;
}

void TKOVStyleDlg::ShowMenu(TMenuDesc* menu, TFrameControl* at, const TMouseEx* mouse)
{
    // The button's menu opens at its corner, a clicked context menu at the mouse, one from the
    // keyboard in the middle of its list.
    const TPoint p = at == MenuButton ? at->ClientToScreen(0, 0)
                     : mouse          ? mouse->ScreenPos
                     : at             ? at->ClientToScreen(at->Width() / 2, at->Height() / 2)
                                      : TPoint{};
    menu->Add(fcDestroy, this);  // its closing is noted (see MenuClosedTick)
    // The preview is paused while the menu is open. HandleEvent resumes it when the menu's
    // fcDestroy arrives.
    if (StylePanel && StylePanel->ViewerQueue)
        StylePanel->ViewerQueue->SetPaused(true);
    PopupMenu(FormServicesOf(this), menu, p.X, p.Y, true);
}

// Runs the command of a clicked item. The user-theme condition is tested again here, independent
// of the item's enabled state. Style commands save their store themselves, while theme commands
// only set changed and are saved together below.
void TKOVStyleDlg::MenuCommand(const std::string& command)
{
    const bool user = IsUserTheme(GetSelectedThemeKey());
    bool changed = false;
    if (command == "menu_StyleCreate") {
        Finish(sdrCreateStyle);
    } else if (command == "menu_ThemeCreate") {
        Finish(sdrCreateTheme);
    } else if (command == "menu_ThemeEdit" && user) {
        Finish(sdrEditTheme);
    } else if (command == "menu_StyleImport" || command == "menu_ImportStyle") {
        ImportStyles();
    } else if (command == "menu_StyleExport") {
        ExportStyle();
    } else if (command == "menu_StyleRename") {
        RenameStyle(false);
    } else if (command == "menu_StyleCategoryRename") {
        RenameStyle(true);
    } else if (command == "menu_StyleDelete") {
        DeleteStyle();
    } else if (command == "menu_ExportCategory") {
        ExportCategory();
    } else if (command == "menu_CategoryRename") {
        RenameCategory();
    } else if (command == "menu_CategoryDelete") {
        DeleteCategory();
    } else if (command == "menu_ThemeImport" || command == "menu_ImportTheme") {
        changed = ImportTheme();
    } else if (command == "menu_ThemeExport" && user) {
        ExportTheme(false);
    } else if (command == "menu_ExportThemeCategory" && user) {
        ExportTheme(true);
    } else if (command == "menu_ThemeRename" && user) {
        // No result is taken from the rename, so the themes are saved even if the name stayed the
        // same.
        ThemePanel->RenameTheme();
        changed = true;
    } else if (command == "menu_ThemeDelete" && user) {
        changed = ThemePanel->DeleteTheme();
    } else if (command == "menu_ThemeCategoryRename" && user) {
        ThemePanel->RenameCategory();
        changed = true;
    } else if (command == "menu_ThemeCategoryDelete" && user) {
        changed = ThemePanel->DeleteCategory();
    }
    if (changed) {
        // The change stays in the dialog either way; a document that cannot be written is told.
        if (!SaveUserThemes() && !UserThemesFile.empty()) {
            const UnicodeString text = DialogText(u"MSG_ThemesSaveFailed",
                                                  u"?The themes could not be saved to '##'.");
            Ask(ReplaceDoubleHash(text, UserThemesFile), DialogText(u"TabCaption_Theme", u"?Themes"),
                {DialogText(u"BtnOk", u"?Ok")}, 1);
        }
        // The selected theme may have been renamed, deleted or replaced, so key, Ok state and
        // preview are taken anew from the panel.
        ThemeSelected();
    }
}

// The existing document is loaded first and the themes are written into it, so what SaveThemes
// leaves alone stays in the file. The folder is made before saving, as a new user may not have one
// yet. False means nothing was written, also when no user file is known.
bool TKOVStyleDlg::SaveUserThemes()
{
    if (!ThemeManager || UserThemesFile.empty())
        return false;
    try {
        auto doc = New<TIniFile>();
        if (FileExists(UserThemesFile))
            doc->LoadFromFile(UserThemesFile);
        ThemeManager->SaveThemes(doc.Get(), 3, ExtractFilePath(UserThemesFile, true));
        ForceDirectories(ExtractFilePath(UserThemesFile, false));
        return doc->SaveToFile(UserThemesFile);
    } catch (const std::exception&) {
        return false;  // a read-only or unreadable document: the old one stays as it was
    }
}

// Returns the chosen path, or an empty string on cancel. Both kinds of dialog are held through the
// save type, so the shared fields are set in one place.
UnicodeString TKOVStyleDlg::ChoosePackage(bool save, const UnicodeString& filterKey,
                                          const UnicodeString& proposed, const UnicodeString& ext)
{
    TRef<TSaveDialog> dialog = save ? New<TSaveDialog>(FormServicesOf(this))
                                    : TRef<TSaveDialog>(New<TOpenDialog>(FormServicesOf(this)));
    // The label shows the pattern and the part after the bar applies it: for ".kovstyle" the text
    // ends in " (*.kovstyle)|*.kovstyle".
    dialog->Filter = GetLangText(u"Messages", filterKey, UnicodeString()) + u" (*" + ext +
                     u")|*" + ext;
    dialog->DefaultExt = ext;
    const UnicodeString folder =
        LastFolder.empty() ? GetDocumentsFolder(false, true) : IncludeTrailingBackslash(LastFolder);
    dialog->InitialDir = folder;
    if (save) {
        dialog->Options |= ofOverwritePrompt;
        dialog->FileName = folder + proposed + ext;
    } else {
        dialog->Options |= ofFileMustExist;
    }
    if (!dialog->Execute() || dialog->FileName.empty())
        return {};
    UnicodeString file = dialog->FileName;
    // Another extension is kept as part of the name: "My.v2" becomes "My.v2.kovstyle".
    if (save && !SameText(ExtractFileExt(file), ext))
        file += ext;
    // Remembered only after a successful choice, and shared by style and theme packages. Pictures
    // have their own LastPictureFolder.
    LastFolder = ExtractFilePath(file, false);
    return file;
}

std::vector<UnicodeString> TKOVStyleDlg::ChoosePictures()
{
    auto dialog = New<TOpenDialog>(FormServicesOf(this));
    const TDialogFilterKind kinds[] = {dfImagesAndVideo, dfImages, dfVideo};
    dialog->Filter = BuildDialogFilter(kinds);
    dialog->FilterIndex = 1;
    dialog->Options |= ofAllowMultiSelect | ofFileMustExist;
    if (!LastPictureFolder.empty())
        dialog->InitialDir = LastPictureFolder;
    // Previews rest while the modal dialog is open and go on afterwards, also on cancel, when the
    // returned list is empty.
    if (StylePanel && StylePanel->ViewerQueue)
        StylePanel->ViewerQueue->SetPaused(true);
    std::vector<UnicodeString> files;
    if (dialog->Execute() && dialog->Files)
        for (int32_t i = 0; i < dialog->Files->GetCount(); ++i)
            files.push_back(dialog->Files->GetString(i));
    if (StylePanel && StylePanel->ViewerQueue)
        StylePanel->ViewerQueue->SetPaused(false);
    if (!files.empty())
        LastPictureFolder = ExtractFilePath(files.front(), false);
    return files;
}

// Returns the index of the pressed button within buttons. When AskButtons is set it gives the
// answer instead and no window appears.
int32_t TKOVStyleDlg::Ask(const UnicodeString& text, const UnicodeString& caption,
                          const std::vector<UnicodeString>& buttons, int32_t kind)
{
    if (AskButtons)
        return AskButtons(text, caption, buttons);
    if (StylePanel && StylePanel->ViewerQueue)
        StylePanel->ViewerQueue->SetPaused(true);
    TIconRef icon;
    GetMessageIcon(icon, kind);
    return ShowMessageBox(FormServicesOf(this), text, caption, buttons, icon, 0,
                          int32_t(buttons.size()) - 1);
}

// Answers the store's questions during an import. A style newer than the program is reported and
// skipped, an existing one is put to the user, and an unknown code stops the import.
int32_t TKOVStyleDlg::StyleInstallConflict(int32_t code, int32_t position, int32_t count,
                                           const UnicodeString& name)
{
    if (code == kStyleNewerNotice) {
        Ask(ReplaceDoubleHash(DialogText(u"MSG_StyleInstall_Version",
                                         u"?Current KOV Version is earlier than style version."),
                              name),
            name, {DialogText(u"BtnOk", u"?Ok")}, 4);
        return kStyleSkip;
    }
    if (code != kStyleExists)
        return kStyleStop;
    UnicodeString text = ReplaceDoubleHash(
        DialogText(u"MSG_StyleInstall_Exists",
                   u"?Style '##' already exists. What do you want to do?"),
        name);
    const UnicodeString replace = DialogText(u"BtnReplace", u"?Replace");
    const UnicodeString cancel = DialogText(u"BtnCancel_nohotkey", u"?Cancel");
    // A single style offers no Skip, so index 0 replaces and each other answer stops. With
    // several, index 1 skips just this one.
    if (count <= 1)
        return Ask(text, name, {replace, cancel}, 3) == 0 ? kStyleReplace : kStyleStop;
    // position counts from 0, so the first of three styles is shown with the numbers 1 and 3.
    const UnicodeString progress = ReplaceDoubleHash(
        ReplaceDoubleHash(DialogText(u"MSG_StyleImport_Progress", u"?"), IntToStr(position + 1)),
        IntToStr(count));
    text = progress + u" " + text;
    switch (Ask(text, name, {replace, DialogText(u"BtnSkip", u"?Skip"), cancel}, 3)) {
    case 0:
        return kStyleReplace;
    case 1:
        return kStyleSkip;
    // Cancel, and an answer outside the list, ends the whole import.
    default:
        return kStyleStop;
    }
}

// Exporting only reads, so a read-only store is accepted here, unlike in RenameStyle and
// DeleteStyle. The style's name is proposed as the file name.
bool TKOVStyleDlg::ExportStyle()
{
    TKOVStyleStorage* store = StylePanel ? StylePanel->GetSelectedStore() : nullptr;
    const UnicodeString guid = StylePanel ? StylePanel->GetSelectedStyleId() : UnicodeString();
    TStyleInfo info;
    if (!store || guid.empty() || !store->FindStyle(guid, info, kStyleKeyGUID))
        return false;
    const UnicodeString file =
        ChoosePackage(true, u"SaveDialogSlideStyles", info.Name, u".kovstyle");
    return !file.empty() && store->ExportStyles(guid, kStyleKeyGUID, file);
}

// Styles go to the user store, whichever store is selected. The result tells whether an imported
// style could be selected, not merely whether the package was read.
bool TKOVStyleDlg::ImportStyles()
{
    TKOVStyleStorage* store = StylePanel ? StylePanel->UserStore.Get() : nullptr;
    if (!store)
        return false;
    const UnicodeString file = ChoosePackage(false, u"SaveDialogSlideStyles", {}, u".kovstyle");
    if (file.empty())
        return false;
    // Set for this import only and cleared right after it, since the lambda captures the dialog.
    store->OnInstallConflict = [this](TKOVStyleStorage&, int32_t code, int32_t position,
                                      int32_t count, const UnicodeString& name) {
        return StyleInstallConflict(code, position, count, name);
    };
    UnicodeString keys;
    store->ImportPackage(keys, file);
    store->OnInstallConflict = nullptr;
    for (const UnicodeString& line : store->Messages)
        Ask(line, DialogText(u"Popup_Import", u"?Import Style"), {DialogText(u"BtnOk", u"?Ok")},
            4);
    // The lists are rebuilt before the selection, so that the new style is there to be selected.
    if (StylePanel->CategoryPanel)
        StylePanel->CategoryPanel->RebuildCategories();
    // keys is a comma-separated list. With a single key find gives npos and substr returns the
    // whole text. The key is then tried as an identity and after that as a GUID.
    const UnicodeString first = keys.substr(0, keys.find(u','));
    TStyleInfo info;
    if (first.empty() || !(store->FindStyle(first, info, kStyleIdentity) ||
                           store->FindStyle(first, info, kStyleKeyGUID)))
        return false;
    StylePanel->SelectStyleIn(info.GUID, store);
    UpdateOk();
    return true;
}

namespace {

// A typed style name or category, trimmed; empty when it would break the store's keys.
UnicodeString CleanStyleText(const UnicodeString& text)
{
    const UnicodeString t = Trim(text);
    for (char16_t c : t)
        if (c < 32 || c == 127 || c == u'|')
            return {};
    return t;
}

}  // namespace

// Changes the name or, with category set, the category of the selected style. It returns false
// when the user cancels, the text is refused or nothing differs, and then the index is not
// written.
bool TKOVStyleDlg::RenameStyle(bool category)
{
    TKOVStyleStorage* store = StylePanel ? StylePanel->GetSelectedStore() : nullptr;
    const UnicodeString guid = StylePanel ? StylePanel->GetSelectedStyleId() : UnicodeString();
    TStyleInfo info;
    if (!store || store->ReadOnly || guid.empty() || !store->FindStyle(guid, info, kStyleKeyGUID))
        return false;
    TThemeMaintenance& ask = ThemePanel->Maintenance;
    UnicodeString text = category ? GetStyleText(TextToLangKey(info.Subtype), info.Subtype)
                                  : info.Name;
    const UnicodeString caption =
        category ? DialogText(u"DLG_StyleCategoryChange_Caption", u"?Style Category")
                 : DialogText(u"DLG_StyleRename_Caption", u"?Rename Style");
    const UnicodeString prompt = ReplaceDoubleHash(
        category ? DialogText(u"MSG_StyleCategoryChange", u"?Category of the style '##'")
                 : DialogText(u"MSG_StyleRename", u"?New name of the style '##'"),
        info.Name);
    if (!ask.Name(caption, prompt, text))
        return false;
    const UnicodeString clean = CleanStyleText(text);
    if (clean.empty()) {
        if (!Trim(text).empty())
            ask.Say(DialogText(u"MSG_StyleNameRefused",
                               u"?A name may not hold \"|\" or control characters."),
                    caption);
        return false;
    }
    // The key is built from info as read before the change, so it still holds the old name and
    // category by which the store finds the style.
    bool changed;
    if (category)
        changed = clean != info.Subtype &&
                  store->SetSubtype(StyleKeyFromInfo(info, kStyleKeyName | kStyleKeySubtype),
                                    kStyleKeyName | kStyleKeySubtype, clean);
    else
        changed = clean != info.Name &&
                  store->RenameStyle(StyleKeyFromInfo(info, kStyleKeyName | kStyleKeySubtype),
                                     clean);
    if (!changed)
        return false;
    // The store has changed in memory by now. If the index can't be written the user is told, and
    // the page still shows the change.
    try {
        store->SaveIndex();
    } catch (const std::exception& e) {
        ask.Say(UTF8ToUnicode(e.what()), caption);
    }
    if (StylePanel->CategoryPanel)
        StylePanel->CategoryPanel->RebuildCategories();
    // Selected again by GUID, because the name or category it was listed under may be the very
    // thing that changed.
    StylePanel->SelectStyleIn(guid, store);
    UpdateOk();
    return true;
}

// The user is asked before anything is deleted. When deleting throws, the error is shown, the page
// is reloaded to match the store, and the result stays false.
bool TKOVStyleDlg::DeleteStyle()
{
    TKOVStyleStorage* store = StylePanel ? StylePanel->GetSelectedStore() : nullptr;
    const UnicodeString guid = StylePanel ? StylePanel->GetSelectedStyleId() : UnicodeString();
    TStyleInfo info;
    if (!store || store->ReadOnly || guid.empty() || !store->FindStyle(guid, info, kStyleKeyGUID))
        return false;
    TThemeMaintenance& ask = ThemePanel->Maintenance;
    if (!ask.Confirm(ReplaceDoubleHash(DialogText(u"MSG_StyleDelete",
                                                  u"?Do you want to delete the style '##'?"),
                                       info.Name),
                     info.Name, DialogText(u"BtnDelete", u"?Delete")))
        return false;
    // The page deletes every aspect variant and chooses the neighbour; asked here already.
    bool deleted = false;
    try {
        deleted = StylePanel->DeleteSelectedStyle();
    } catch (const std::exception& e) {
        ask.Say(UTF8ToUnicode(e.what()), info.Name);
        StylePanel->Reload();
    }
    UpdateOk();
    return deleted;
}

namespace {

// The active category of the page when its store may change; else false.
bool ChangeableCategory(TStylesDialogPage* page, TKOVStyleStorage*& store, UnicodeString& category)
{
    store = page && page->CategoryPanel ? page->CategoryPanel->GetSelectedCategoryStore() : nullptr;
    category = store ? page->CategoryPanel->GetSelectedCategory() : UnicodeString();
    return store && !category.empty() && page->MayChangeStore(store);
}

// Only Subtype is filled in the probe, and only that part goes into the key, so it stands for a
// whole category instead of one style.
UnicodeString CategoryKey(const UnicodeString& category)
{
    TStyleInfo probe;
    probe.Subtype = category;
    return StyleKeyFromInfo(probe, kStyleKeySubtype);
}

}  // namespace

bool TKOVStyleDlg::ExportCategory()
{
    TKOVStyleStorage* store = nullptr;
    UnicodeString category;
    if (!ChangeableCategory(StylePanel.Get(), store, category))
        return false;
    const UnicodeString file =
        ChoosePackage(true, u"SaveDialogSlideStyles", category, u".kovstyle");
    return !file.empty() && store->ExportStyles(CategoryKey(category), kStyleKeySubtype, file);
}

bool TKOVStyleDlg::RenameCategory()
{
    TKOVStyleStorage* store = nullptr;
    UnicodeString category;
    if (!ChangeableCategory(StylePanel.Get(), store, category))
        return false;
    TThemeMaintenance& ask = ThemePanel->Maintenance;
    const UnicodeString caption = DialogText(u"DLG_CategoryRename_Caption", u"?Rename category");
    UnicodeString text = category;
    if (!ask.Name(caption,
                  ReplaceDoubleHash(DialogText(u"MSG_CategoryRename",
                                               u"?New name of the category '##'"),
                                    category),
                  text))
        return false;
    const UnicodeString clean = CleanStyleText(text);
    if (clean.empty()) {
        if (!Trim(text).empty())
            ask.Say(DialogText(u"MSG_StyleNameRefused",
                               u"?A name may not hold \"|\" or control characters."),
                    caption);
        return false;
    }
    // Taken before the change, because rebuilding the categories may lose the selection.
    const UnicodeString chosen = StylePanel->GetSelectedStyleId();
    bool changed = false;
    try {
        // If SetSubtype throws, changed stays false and the method ends. If only SaveIndex throws,
        // changed is already true and the lists are rebuilt from the store in memory.
        changed = clean != category &&
                  store->SetSubtype(CategoryKey(category), kStyleKeySubtype, clean);
        if (changed)
            store->SaveIndex();
    } catch (const std::exception& e) {
        ask.Say(UTF8ToUnicode(e.what()), caption);
    }
    if (!changed)
        return false;
    StylePanel->CategoryPanel->RebuildCategories();
    // If the earlier style can't be selected, the renamed category itself is chosen, so the page
    // does not end up elsewhere.
    if (!StylePanel->SelectStyleIn(chosen, store))
        StylePanel->CategoryPanel->SelectCategory(clean, store);
    UpdateOk();
    return true;
}

// Works like DeleteStyle, but one confirmation covers the whole category. After an exception the
// page is reloaded, as part of the styles may already be gone.
bool TKOVStyleDlg::DeleteCategory()
{
    TKOVStyleStorage* store = nullptr;
    UnicodeString category;
    if (!ChangeableCategory(StylePanel.Get(), store, category))
        return false;
    TThemeMaintenance& ask = ThemePanel->Maintenance;
    if (!ask.Confirm(ReplaceDoubleHash(DialogText(u"MSG_CategoryDelete",
                                                  u"?Do you want to delete every style of the "
                                                  u"category '##'?"),
                                       category),
                     category, DialogText(u"BtnDelete", u"?Delete")))
        return false;
    bool deleted = false;
    try {
        deleted = StylePanel->DeleteSelectedCategory();
    } catch (const std::exception& e) {
        ask.Say(UTF8ToUnicode(e.what()), category);
        StylePanel->Reload();
    }
    UpdateOk();
    return deleted;
}

bool TKOVStyleDlg::ExportTheme(bool wholeCategory)
{
    TThemeItemEx* theme = ThemeManager ? ThemeManager->FindTheme(GetSelectedThemeKey()) : nullptr;
    if (!theme)
        return false;
    // Either the selected theme alone or each theme of its group, compared without regard to case.
    // The pointers belong to the manager and are used only until ExportThemes returns.
    std::vector<TThemeItemEx*> themes;
    if (wholeCategory) {
        for (int32_t i = 0; i < ThemeManager->GetThemeCount(); ++i)
            if (TThemeItemEx* t = ThemeManager->GetTheme(i); t && SameText(t->Group, theme->Group))
                themes.push_back(t);
    } else {
        themes.push_back(theme);
    }
    const UnicodeString file = ChoosePackage(true, u"SaveDialogStyleTheme",
                                             wholeCategory ? theme->Group : theme->Name);
    return !file.empty() && ExportThemes(themes, file, ThemeManager->Version);
}

// Returns true when a theme came in, which makes MenuCommand save the user's themes. Without a
// user file there is nowhere to save them, so the import does not start.
bool TKOVStyleDlg::ImportTheme()
{
    if (!ThemeManager || UserThemesFile.empty())
        return false;
    const UnicodeString file = ChoosePackage(false, u"OpenDialogStyleTheme", {});
    if (file.empty())
        return false;
    // The package's style copies go where the themes' copies are looked up: the user's
    // store's "Themes" folder.
    const UnicodeString themesFolder = ExpandPathMacros(u"%store%\\Themes");
    // A '%' left in the path means the macro was not resolved, and files would land in a folder of
    // that literal name.
    if (themesFolder.empty() || themesFolder.find(u'%') != UnicodeString::npos)
        return false;
    // The folder above "Themes" is handed over as the root: for a store folder S, S\Themes gives
    // S.
    const UnicodeString root = ExtractFilePath(ExcludeTrailingBackslash(themesFolder), false);
    TThemeMaintenance& ask = ThemePanel->Maintenance;
    UnicodeString firstKey;
    std::vector<UnicodeString> refused;
    ImportThemePackage(
        firstKey, file, *ThemeManager, root,
        [&](const UnicodeString&) {
            return ask.Confirm(
                DialogText(u"MSG_ThemeInstall_Exists",
                           u"?Theme is already exists. Do you want to replace it?"),
                DialogText(u"MSG_ThemeInstall_Caption", u"?Theme replace dialog?"),
                DialogText(u"BtnReplace", u"?Replace"));
        },
        [&](const UnicodeString&) {
            ask.Say(DialogText(u"MSG_VersionTheme_Text",
                               u"?Version of importing themes is later of current version?"),
                    DialogText(u"MSG_VersionTheme_Caption", u"?Version theme error?"));
        },
        &refused);
    for (const UnicodeString& line : refused)
        ask.Say(line, DialogText(u"MSG_ThemeInstall_Caption", u"?Theme replace dialog?"));
    // Handing the same manager over again makes the panel list the imported themes, so that
    // firstKey can be selected.
    ThemePanel->SetThemeManager(ThemeManager.Get(), BuiltInThemesFolder);
    if (firstKey.empty())
        return false;
    ThemePanel->SelectTheme(firstKey);
    return true;
}

// PreviewMode 0 means the built theme can be shown as it is; another value asks for a build.
// RePreview does not tell 1 from 2.
void TKOVStyleDlg::ThemeChanged(int32_t mode)
{
    PreviewMode = mode;
    RePreview();
}

// On the Styles tab this only lets the queue run again. On the Themes tab it shows the finished
// build, or notes the time of the change and makes sure that one update is queued.
void TKOVStyleDlg::RePreview()
{
    if (GetTabIndex() != 1) {
        if (StylePanel && StylePanel->ViewerQueue)
            StylePanel->ViewerQueue->SetPaused(false);
        return;
    }
    if (PreviewMode == 0) {
        ShowBuiltTheme(false);
        return;
    }
    LastThemeChange = GetTickMs64();
    if (!ThemePending) {
        ThemePending = true;
        ThemesPage->QueueUpdate();
    }
}

// Queues itself again until no change has come for kThemeQuietMs. With changes at 0 and 600 ms the
// build starts at 1601 ms at the earliest, so moving quickly through the list builds only the last
// theme.
void TKOVStyleDlg::DelayedThemeUpdate()
{
    if (!ThemePending)
        return;
    if (GetTickMs64() - LastThemeChange < kThemeQuietMs) {
        ThemesPage->QueueUpdate();
        return;
    }
    ThemePending = false;
    LastThemeChange = 0;
    // The tab may have changed during the wait; then the request is dropped.
    if (GetTabIndex() == 1)
        StartThemeBuild();
}

// Returns a new builder that the caller must free or pass on, or nil without a selected theme.
// Pictures and screen size are set before Prepare, and the number of pictures added equals the
// count given to the constructor.
TWizardBuilder* TKOVStyleDlg::MakeThemeBuilder()
{
    TThemeItemEx* theme = ThemeManager ? ThemeManager->FindTheme(GetSelectedThemeKey()) : nullptr;
    if (!theme)
        return nullptr;
    auto* builder = new TThemeWizardBuilder(
        theme, StylePanel ? StylePanel->GetPictureCount() : 0, false, ThemeSeed);
    for (int32_t i = 0; StylePanel && i < StylePanel->GetPictureCount(); ++i)
        builder->AddPicture(StylePanel->GetPicture(i));
    if (Project) {
        const TSize screen = ReadShowSize(Project);
        builder->SetScreenSize(screen.Width, screen.Height);
    }
    builder->Prepare(EffectTime);
    return builder;
}

void TKOVStyleDlg::StartThemeBuild()
{
    TWizardBuilder* builder = MakeThemeBuilder();
    if (!builder)
        return;
    // A style build still waiting would otherwise open its preview over the theme's.
    if (StylePanel)
        StylePanel->ClearPendingBuild();
    ++ThemeBuilds;
    // When set, this callback takes the builder and supplies the id, and no thread is started.
    if (OnRequestThemeBuild) {
        BuildingId = OnRequestThemeBuild(builder);
        return;
    }
    // The thread is made at the first request and kept for later ones. The callback is in place
    // before Start, so no report is missed.
    if (!ThemeBuilder) {
        ThemeBuilder = New<TThreadWizardBuilder>().Detach();
        ThemeBuilder->SetOnBuilt([this](TThreadWizardBuilder* sender, TIniFile* document) {
            ThemeBuilt(sender->GetCurrentId(), document);
        });
        ThemeBuilder->Start();
    }
    // Only the newest id is remembered, which makes reports of earlier requests stale.
    BuildingId = ThemeBuilder->RequestBuild(builder);
}

void TKOVStyleDlg::StopThemeBuilder()
{
    if (!ThemeBuilder)
        return;
    // The callback goes first, so that no report reaches the dialog while the thread is being
    // stopped.
    ThemeBuilder->SetOnBuilt(nullptr);
    StopAndFreeMonitor(ThemeBuilder);
    ThemeBuilder = nullptr;
}

// Takes over the document, so a dropped report frees it on return. An accepted one becomes
// BuiltTheme and is shown at once.
void TKOVStyleDlg::ThemeBuilt(const UnicodeString& id, TIniFile* document)
{
    TRef<TIniFile> doc = TRef<TIniFile>::Adopt(document);
    // A report for an older request, or one after a switch to the Styles tab, is dropped.
    if (!doc || doc.Get() == BuiltTheme.Get() || id.empty() || id != BuildingId)
        return;
    BuiltTheme = doc;
    PreviewMode = 0;
    ShowBuiltTheme(true);
    // The theme's property list learns the theme's running time from its first build (it shows
    // 0 until then); later builds keep it, so a changed speed does not move the base.
    TStylePropList* props = ThemePanel ? ThemePanel->PropertyPanel : nullptr;
    if (props && !props->IsDurationKnown()) {
        // The length is read by loading a copy as a project, which leaves BuiltTheme as it was
        // built for the viewer and for ApplyChoice.
        auto copy = New<TIniFile>();
        copy->Assign(doc.Get());
        auto project = New<TKovProject>();
        project->NotificationsSuspended = true;
        if (LoadProjectIni(copy.Get(), project.Get())) {
            props->SetTime(project->GetShowDuration(), true);
            props->Resize();
        }
    }
}

// Builds the selected theme on the calling thread. The worker is stopped and BuildingId cleared
// first, so no late report can replace the result. A failed build leaves BuiltTheme empty, and
// ApplyChoice then inserts nothing.
void TKOVStyleDlg::BuildThemeNow()
{
    ThemePending = false;
    StopThemeBuilder();
    TWizardBuilder* builder = MakeThemeBuilder();
    if (!builder)
        return;
    ++ThemeBuilds;
    BuildingId.clear();
    auto doc = New<TIniFile>();
    const bool built = builder->Build(doc.Get());
    Free(builder);
    BuiltTheme = built ? doc : TRef<TIniFile>();
    PreviewMode = 0;
}

void TKOVStyleDlg::ShowBuiltTheme(bool fromStart)
{
    if (!BuiltTheme || !StylePanel || !StylePanel->ViewerQueue)
        return;
    (void)fromStart;  // the queue opens every show at its start
    // The viewer is made with the first preview of either tab (a dialog opened on the Themes
    // tab had none, and its theme never showed).
    if (!StylePanel->ViewerQueue->Viewer && StylePanel->ShowPreviews && StylePanel->ViewerPanel)
        StylePanel->ViewerQueue->SetViewer(StylePanel->ViewerPanel->GetViewer());
    StylePanel->ViewerQueue->OpenShow(BuiltTheme.Get(), 0);
}

// The toggle's down state is the only record of whether the strip shows, and IsPictureStripShown
// reads it back. The old arrow is freed before a new one is added to the caption.
void TKOVStyleDlg::SetPictureStripShown(bool shown)
{
    if (!ArrowToggle)
        return;
    ArrowToggle->SetDown(shown);
    if (TFrameCaption* caption = ArrowToggle->GetCaption()) {
        if (ArrowImage)
            Free(ArrowImage);
        ArrowImage = nullptr;
        // Up while the strip is hidden (it comes up from below), down while it shows.
        const int32_t w = ArrowToggle->ScaleX(14), h = ArrowToggle->ScaleY(8);
        TRef<TImage> arrow = RenderPathImage(shown ? kDropDownArrowPath : kArrowUpPath, w, h,
                                             TColor32(0xFF404040));
        if (arrow)
            ArrowImage = caption->AddImage(arrow.Get(), true);
    }
    if (StylePanel)
        StylePanel->ShowPictureList(shown);
}

bool TKOVStyleDlg::IsPictureStripShown() const { return ArrowToggle && ArrowToggle->GetDown(); }

// Switches panels, menu caption and preview to the new tab. Leaving the Themes tab clears
// BuildingId, which makes ThemeBuilt drop a result still on its way.
void TKOVStyleDlg::TabChanged()
{
    const bool themes = GetTabIndex() == 1;
    ThemesPage->SetVisible(themes);
    if (ThemePanel && ThemePanel->PropertyPanel)
        ThemePanel->PropertyPanel->SetVisible(themes);
    if (!themes)
        BuildingId.clear();  // a theme build still running reports to nobody
    if (MenuButton && MenuButton->GetCaption())
        MenuButton->GetCaption()->SetText(themes ? DialogText(u"BtnThemeMenu", u"?Theme menu")
                                      : DialogText(u"BtnStyleMenu", u"?Style menu"));
    if (themes) {
        // The style preview's place, to come back to: the theme previews take the viewer.
        SavedStyleIndex = StylePanel && StylePanel->PreviewDocument && StylePanel->ViewerPanel
                              ? std::max(0, StylePanel->ViewerPanel->LastPosition)
                              : -1;
        ThemeSelected();  // Ok and the preview follow the theme list's selection
    } else {
        UpdateOk();
        if (SavedStyleIndex >= 0 && StylePanel && StylePanel->PreviewDocument &&
            StylePanel->ViewerQueue)
            StylePanel->ViewerQueue->OpenShow(StylePanel->PreviewDocument.Get(), SavedStyleIndex);
        SavedStyleIndex = -1;
        // On the Styles tab this only resumes the viewer queue.
        RePreview();
    }
}

// On the Themes tab Ok needs a selected theme, not a finished build, since Finish can build it. On
// the Styles tab it needs a current template.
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
    // Menus are recognised by type because a new one is made for each opening. Their fcDestroy
    // ends the pause set in ShowMenu.
    if (auto* menu = dynamic_cast<TMenuDesc*>(sender)) {
        if (code == fcClick) {
            MenuCommand(menu->GetSelectedCommand());
        } else if (code == fcDestroy) {
            MenuClosedTick = GetTickMs64();
            MenuClosedOnce = true;
            if (StylePanel && StylePanel->ViewerQueue)
                StylePanel->ViewerQueue->SetPaused(false);  // paused for the menu
        }
        return;
    }
    if (code == fcClick && sender == MenuButton) {
        // Clicking the button while its menu is open first closes the menu, and the same click
        // then arrives here. Within 500 ms it is ignored, or the menu would open again.
        // MenuClosedOnce keeps the initial tick from counting as a closing.
        if (MenuClosedOnce && GetTickMs64() - MenuClosedTick < 500)
            return;
        ++MenuOpens;
        ShowMenu(BuildPageMenu(), MenuButton);
        return;
    }
    if (code == fcClick && sender == ArrowToggle) {
        SetPictureStripShown(!ArrowToggle->GetDown());
        return;
    }
    if (code == fcClick && sender == CloseButton) {
        Finish(sdrClosed);
        return;
    }
    if (code == fcUpdate && sender == ThemesPage) {
        DelayedThemeUpdate();
        return;
    }
    if (code == fcChange && sender == Tabs) {
        TabChanged();
        return;
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

// The base class goes first and a key it has handled is left alone. Enter counts as handled even
// when Finish refuses because Ok is off.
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

// The order matters: the theme is built before Result is set, and the settings are saved before
// OnClose and the window's closing. Escape alone passes false to Close.
void TKOVStyleDlg::Finish(int32_t code)
{
    // Enter (or a click that slipped through) while Ok is off applies nothing, so it does not
    // close as if it had.
    if (code == sdrApplied && OkButton && !OkButton->IsEnabled())
        return;
    if (StylePanel && StylePanel->ViewerQueue)
        StylePanel->ViewerQueue->SetPaused(true);
    // A theme build still waiting or running is made now, so Ok inserts the chosen theme.
    if (code == sdrApplied && GetTabIndex() == 1 &&
        (ThemePending || ThemeBuilder || BuiltTheme == nullptr))
        BuildThemeNow();
    Result = code;
    SaveSettings();
    if (OnClose)
        OnClose(code);
    if (TFormServices* services = FormServicesOf(this))
        services->Close(code != sdrEscape);
}

// The section is kept for SaveSettings, and a nil one turns both loading and saving off. An
// unknown mode opens the Styles tab without selecting a style.
void TKOVStyleDlg::LoadSettings(TIniSection* settings)
{
    Options = TRef<TIniSection>::Share(settings);
    if (!settings)
        return;
    const UnicodeString mode = TIniList::ReadString(settings, u"mode", u"sdmStyle");
    if (SameText(mode, u"sdmTheme")) {
        // The tab comes first, because a theme key and its preview count only while the Themes tab
        // is active.
        SetTabIndex(1);
        const UnicodeString key = TIniList::ReadString(settings, u"activetheme", {});
        if (!key.empty())
            SelectTheme(key);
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

// Writes only the active tab's choice; the key stored for the other tab stays as it was.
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

// Stores what later builds need, so it has to run before a selection starts one. Pictures come
// from the selected slides when there is a project with a selection, otherwise from the given
// files.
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
    if (project) {
        const TSize screen = ReadShowSize(project);
        StylePanel->SetProjectScreenSize(screen.Width, screen.Height);
    }
}

// The check box is looked up by name in the property panel; if the current style has none, the
// answer is false.
bool TKOVStyleDlg::KeepSlideOrderChecked()
{
    if (!StylePanel || !StylePanel->PropertyPanel)
        return false;
    auto* check = dynamic_cast<TFrameCheckBox*>(
        FindNamedControl(StylePanel->PropertyPanel, u"CtrlID_CheckBoxOrder"));
    return check && check->GetChecked();
}

// Uses the current preview, or builds the style now if that is stale or absent. Marks and tail are
// changed on a copy, so the preview document stays untouched. Nil means the style could not be
// built.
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

// Works only after Finish has set Result to sdrApplied. Themes and ordinary styles replace the
// selected slides with one document; with the keep-order box checked each slide gets its own.
bool TKOVStyleDlg::ApplyChoice()
{
    if (!Project || Result != sdrApplied)
        return false;
    if (GetTabIndex() == 1) {
        TRef<TIniFile> doc = BuiltTheme;  // the dialog gives the built theme up
        BuiltTheme = nullptr;
        return doc && ReplaceSelectedSlides(Project, doc.Get());
    }
    if (!KeepSlideOrderChecked()) {
        TRef<TIniFile> doc = MakeStyleDocument();
        return doc && ReplaceSelectedSlides(Project, doc.Get());
    }
    bool any = false;
    // For each slide the page is given that slide's pictures alone and built at once, as the
    // scheduled rebuild would come too late. One built document is enough for a true result.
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
    // Opening and minimum size are scaled alike: at 1.5 the dialog opens at 1425 by 1050 and can't
    // go below 1200 by 900.
    const int32_t w = int32_t(950 * sx), h = int32_t(700 * sy);
    services->SetCaption(DialogText(u"Caption", u"?Slide Styles"));
    services->SetMinSize(int32_t(800 * sx), int32_t(600 * sy));
    services->SetClientSize(w, h);
    dialog->SetBoundsRect({0, 0, w, h});
    dialog->LoadPictures(project, setup);
    dialog->LoadSettings(setup.Settings);
    // An empty owner rectangle, as RunStylesDialog passes without a main window, centres the
    // dialog on the screen.
    if (owner.Right > owner.Left)
        services->CenterInRect(owner);
    else
        services->CenterOnScreen();
    return dialog;
}

namespace {
TKOVStyleDlg* GRunningStylesDialog = nullptr;
}  // namespace

TKOVStyleDlg* RunningStylesDialog() { return GRunningStylesDialog; }

// The theme key is read and ApplyChoice called while the dialog still exists, as the services are
// freed only on leaving the function. theme stays empty when the Styles tab was active.
void RunStylesDialog(TKovProject* project, const TStylesDialogSetup& setup, int32_t& result,
                     UnicodeString& theme)
{
    result = sdrClosed;
    theme.clear();
    TFormServices* owner = MainFormServices();
    const TRect ownerRect = owner ? TFormServices::GetBoundsRect(owner) : TRect{};
    TKOVStyleDlg* dialog = CreateStylesDialog(project, setup, ownerRect);
    TFormServices* services = FormServicesOf(dialog);
    // Locals are destroyed in reverse order, so the running pointer is cleared before the services
    // are freed. This also holds when ShowModal or ApplyChoice throws.
    struct TFreeStylesServices {
        TFormServices* S;
        ~TFreeStylesServices() { Free(S); }
    } guard{services};
    GRunningStylesDialog = dialog;
    struct TStylesRunning {
        ~TStylesRunning() { GRunningStylesDialog = nullptr; }
    } running;
    services->ShowModal(owner);
    result = dialog->Result;
    theme = dialog->GetSelectedThemeKey();
    if (result == sdrApplied && !dialog->ApplyChoice())
        result = sdrClosed;  // nothing was inserted: the main window records no change
}

}  // namespace kov
