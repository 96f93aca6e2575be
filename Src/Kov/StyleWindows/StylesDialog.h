#pragma once
// StylesDialog - the slide styles dialog: a Styles tab (the Styles page) and a Themes tab over one
// preview, a button bar with the page menu button, Ok and Close, and the result code that tells
// the main window what to do once the dialog closed (StylesDialogApply.h: 1 applied, 2 and 0
// nothing, 129 create a style, 130 create a theme, 131 edit the selected theme).
//
// Enter closes with 1 only while Ok is enabled, Escape with 0. Closing writes the tab and the
// chosen style or theme into the settings section ("mode" "sdmStyle" or "sdmTheme",
// "activestyle", "activetheme") and the preview sizes; the next run opens there. Main thread.
#include "StylePageHelper.h"
#include "StylesDialogApply.h"
#include "qxFrameDialogForm.h"
#include "SysObj.h"
#include <functional>
#include <vector>

namespace kov {

struct TMouseEx;

class TFrameButton;
class TFrameImage;
class TFrameLiteTabs;
class TFrameThemePanel;
class TFramePanel;
class TFormServices;
class TIniFile;
class TIniSection;
class TKovProject;
class TMenuDesc;
class TStyleThemeManager;
class TThreadWizardBuilder;

// What the dialog is opened with (the main window's request in this module's terms).
struct TStylesDialogSetup {
    std::vector<UnicodeString> Files;  // pictures to style (used when Slides is empty)
    std::vector<int32_t> Slides;       // the selected slides, in index order
    TIniSection* Settings = nullptr;   // "StyleSelect" of the program options (borrowed)
    UnicodeString StyleOptions;        // the first selected slide's "StyleOptions" text
    int32_t EffectTime = 0;            // ms of the transition after the selected slides
    int32_t ThemeSeed = -1;
    bool KeepDurations = false;
};

// The Styles page as the dialog uses it: pictures given as records, and its preview builds
// replaceable by tests.
class TStylesDialogPage : public TFrameStyleHelper {
public:
    using TFrameStyleHelper::TFrameStyleHelper;
    // The source pictures become pictures (empty records dropped).
    void SetPictureRecords(const std::vector<TPictureInfo>& pictures);
};

class TKOVStyleDlg : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void InitControls() override;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void BubbleKey(TKeyboardData& key) override;
    void Resize() override;

    // Index files of the two style stores for every dialog made afterwards (empty: the
    // program's style folders). Tests and tools.
    static void UseStyleStores(const UnicodeString& builtInIndex, const UnicodeString& userIndex);

    // Opens on the settings' tab and choice ("mode", "activestyle", "activetheme"), sizes the
    // preview from "PreviewWidth" and "PreviewHeight".
    void LoadSettings(TIniSection* settings);
    // The choice, the tab and the preview sizes into the settings given to LoadSettings.
    void SaveSettings();
    // The pictures the chosen style is shown and applied with: the main pictures of the
    // setup's slides (their comment lines travel with them), else its files.
    void LoadPictures(TKovProject* project, const TStylesDialogSetup& setup);

    int32_t GetTabIndex() const;
    void SetTabIndex(int32_t index);
    // The selected theme's key on the Themes tab ("group|name"), else empty.
    UnicodeString GetSelectedThemeKey() const;
    // Ok is on exactly when the active page has a choice.
    void UpdateOk();
    // Closes with code: 1 only while Ok is enabled. Pauses the preview, keeps the code in
    // Result and the choice in the settings, and ends the modal run.
    void Finish(int32_t code);
    // Replaces the selected slides by the choice (after a close with 1); false when there was
    // nothing to insert, the project then as it was.
    bool ApplyChoice();

    // Themes documents ("Themes.ini") for every dialog made afterwards, the built-in one first
    // (empty: the program's themes folders). Tests and tools.
    static void UseThemeFiles(const UnicodeString& builtInFile, const UnicodeString& userFile);

    // The theme of key ("group|name") becomes the Themes tab's choice (an unknown key: none);
    // Ok follows it and its preview is built 1001 ms after the last such change.
    void SelectTheme(const UnicodeString& key);
    // A change that asks for a new theme preview (mode 1 keeps the preview position, 2 shows
    // from the first slide).
    void ThemeChanged(int32_t mode);
    // The delayed start of the theme build (the program's update pass).
    void DelayedThemeUpdate();
    // The worker's result for request id (ours to free); a stale one is dropped.
    void ThemeBuilt(const UnicodeString& id, TIniFile* document);
    // Builds the selected theme at once on this thread (the worker stopped first).
    void BuildThemeNow();

    // The page menu of the active tab (the caller owns it; every item's click comes here):
    // "menu_StylePopup" on the Styles tab, "menu_ThemePopup" on the Themes tab.
    TMenuDesc* BuildPageMenu();
    // Whether the theme of key may be changed: it is known and not one of the program's (when
    // the program's and the user's themes share one folder every theme is the user's).
    bool IsUserTheme(const UnicodeString& key) const;
    // The context menu of a theme category ("menu_ThemeCategoryPopup"; the caller owns it).
    TMenuDesc* BuildThemeCategoryMenu();
    // The context menu of a style category ("menu_CategoryPopup"; the caller owns it): import,
    // and for a changeable store export, rename and delete the active category.
    TMenuDesc* BuildStyleCategoryMenu();
    // A menu item's command by its name: the create and edit items close the dialog with 129,
    // 130 or 131; the theme items import, export, rename and delete (the user's themes
    // document written at once).
    void MenuCommand(const std::string& command);
    // The theme package commands; true when something was written or installed.
    bool ExportTheme(bool wholeCategory);
    bool ImportTheme();
    // The user's themes into their document (other sections of the file kept).
    bool SaveUserThemes();
    // Style packages: the chosen style exported; a package imported into the user's store
    // (each conflict asked, see StyleInstallConflict) and its first style chosen.
    bool ExportStyle();
    bool ImportStyles();
    // The chosen style of a changeable store: a typed name or category (trimmed; refused with
    // a message when empty or holding "|" or control characters), or deleted after asking.
    bool RenameStyle(bool category);
    bool DeleteStyle();
    // The active style category of a changeable store: its styles exported into one package,
    // moved to a typed category (the same rules as a style's), or deleted after asking.
    bool ExportCategory();
    bool RenameCategory();
    bool DeleteCategory();
    // The user store's question while a package installs (code 16 the style exists, 17 it
    // is newer than the program): 2 replace, 1 skip, 3 stop.
    int32_t StyleInstallConflict(int32_t code, int32_t position, int32_t count,
                                 const UnicodeString& name);
    // A question with buttons: the index chosen (the last for Escape). Tests answer it.
    std::function<int32_t(const UnicodeString& text, const UnicodeString& caption,
                          const std::vector<UnicodeString>& buttons)>
        AskButtons;

    // Runs instead of the worker when set (tests): gets the theme builder (ours to free) and
    // returns the request's identifier.
    std::function<UnicodeString(TWizardBuilder* builder)> OnRequestThemeBuild;
    // The arrow toggle of the button bar: down shows the Styles page's picture strip (the
    // arrow then points down), up hides it.
    void SetPictureStripShown(bool shown);
    bool IsPictureStripShown() const;

    // The closing code, for callers that run the dialog without a modal loop.
    std::function<void(int32_t code)> OnClose;

    TKovProject* Project = nullptr;  // not owned
    TRef<TIniSection> Options;
    TFrameLiteTabs* Tabs = nullptr;
    TFrameControl* StylesPage = nullptr;
    TFramePanel* ThemesPage = nullptr;  // laid over the list side of the Styles page
    TFrameThemePanel* ThemePanel = nullptr;  // fills ThemesPage
    TRef<TStylesDialogPage> StylePanel;
    TFrameButton* MenuButton = nullptr;
    TFrameButton* ArrowToggle = nullptr;
    TFrameImage* ArrowImage = nullptr;  // a child of the toggle's caption
    TFrameButton* OkButton = nullptr;
    TFrameButton* CloseButton = nullptr;
    int32_t Result = sdrClosed;
    int32_t SavedStyleIndex = -1;  // the preview position kept while the Themes tab is shown
    int32_t EffectTime = 0;        // ms of the transition after the slides being replaced
    bool KeepSlideDuration = false;
    int32_t ThemeSeed = -1;
    UnicodeString StyleOptionsText;  // the first source slide's style options (INI text)

    TRef<TStyleThemeManager> ThemeManager;
    UnicodeString UserThemesFile;     // the user's "Themes.ini"
    UnicodeString LastFolder;         // of the last package chosen
    UnicodeString SelectedThemeKey;
    UnicodeString BuiltInThemesFolder;  // with a trailing separator; empty when it is the user's
    TRef<TIniFile> BuiltTheme;        // the last finished theme build
    TThreadWizardBuilder* ThemeBuilder = nullptr;  // one reference of ours; nil when none
    UnicodeString BuildingId;         // the last theme build request
    bool ThemePending = false;        // a delayed build start is queued
    int64_t LastThemeChange = 0;      // ms tick
    int32_t PreviewMode = 0;          // 0 idle, 1 rebuild keeping the position, 2 from the start
    int32_t ThemeBuilds = 0;          // theme builds started (worker or at once)
    // A menu button press within 500 ms after a page menu closed is the click that closed it:
    // it opens nothing.
    int64_t MenuClosedTick = 0;
    bool MenuClosedOnce = false;
    int32_t MenuOpens = 0;            // page menus opened from the button

private:
    void TabChanged();
    // The open dialog of "Add images": the chosen pictures and videos (none: cancelled).
    std::vector<UnicodeString> ChoosePictures();
    UnicodeString LastPictureFolder;
    // Shows menu at the menu button's corner, at the mouse of a context menu's click, or, for
    // one from the keyboard, in the middle of its list.
    void ShowMenu(TMenuDesc* menu, TFrameControl* at, const TMouseEx* mouse = nullptr);
    // A package file through the file dialog; empty when cancelled.
    UnicodeString ChoosePackage(bool save, const UnicodeString& filterKey,
                                const UnicodeString& proposed,
                                const UnicodeString& ext = u".kovtheme");
    int32_t Ask(const UnicodeString& text, const UnicodeString& caption,
                const std::vector<UnicodeString>& buttons, int32_t kind);
    // The theme panel's selection became the Themes tab's choice.
    void ThemeSelected();
    void LayOut();
    // The chosen style's document to insert, marked and fitted; nil when there is none.
    TRef<TIniFile> MakeStyleDocument();
    bool KeepSlideOrderChecked();
    void RePreview();
    void StartThemeBuild();
    void StopThemeBuilder();
    TWizardBuilder* MakeThemeBuilder();
    void ShowBuiltTheme(bool fromStart);
};

// Makes the dialog on new form services (size 950 x 700 scaled, at least 800 x 600), loaded from
// the setup: settings, pictures, transition time, duration rule and theme seed. The caller runs
// the services modally, then calls SaveSettings and ApplyChoice on 1, and frees the services.
TKOVStyleDlg* CreateStylesDialog(TKovProject* project, const TStylesDialogSetup& setup,
                                 const TRect& owner);

// The main window's styles dialog service: runs the dialog over the main window, applies the
// choice on Ok and hands back the result code and the selected theme's key.
void RunStylesDialog(TKovProject* project, const TStylesDialogSetup& setup, int32_t& result,
                     UnicodeString& theme);
// The dialog RunStylesDialog is running, else nil (tests drive it from the modal loop).
TKOVStyleDlg* RunningStylesDialog();

}  // namespace kov
