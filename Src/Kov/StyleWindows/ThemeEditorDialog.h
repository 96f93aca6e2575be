// ThemeEditorDialog - the modal dialog in which the user creates or edits a theme: the theme
// editor above Ok and Cancel, the built-in and user style stores, the name lists, preview
// builds on a worker, the overwrite question, and the theme written into the themes document
// with copies of its styles in its own folder.
//
// Typed group and theme names become folders: Ok stays off for names that cannot be one
// folder, and only "{GUID}" style keys ever name a style folder. Main thread; the caller runs
// the dialog's form modally and frees it.
#pragma once
#include "qxFrameDialogForm.h"
#include "KovShowDocument.h"
#include "SysObj.h"
#include <functional>

namespace kov {

class TFormServices;
class TFileAccessorIntf;
class TFrameButton;
class TFrameKOVViewerPanel;
class TImage;
class TIniFile;
class TIniObject;
class TIniSection;
class TKOVStyleStorage;
class TThemeEditor;
class TThreadWizardBuilder;
struct TRect;

// The version written into a themes document's "Themes" section.
constexpr int32_t kThemesMinorVersion = 34;

class TKOVThemeDlg : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void InitControls() override;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void BubbleKey(TKeyboardData& key) override;

    // Copies themes into the dialog and loads the theme of key ("group|name").
    void LoadThemeByKey(TIniSection* themes, const UnicodeString& key);
    void LoadThemeIntoEditor(const UnicodeString& group, const UnicodeString& name);
    // Holds settings (nil: none) and applies its preview size (270 x 200 without one).
    void SetDialogSettings(TIniSection* settings);
    // Preview and form sizes into the settings.
    void SaveDialogSettings();
    // Writes the edited theme into section ("minorversion" 34, a "grouptheme" object per group,
    // a "theme" object per theme) and refreshes the theme folder's copies of user styles. False,
    // nothing written, when a name cannot be a folder or the theme has no style.
    bool SaveThemeToSection(TIniSection* section);
    void PausePreview();
    // Ok is on exactly when the theme has a style and both names can be folders.
    void UpdateOk();
    // Ok (1) or Cancel (0) as the buttons and keys give them: the overwrite question, then the
    // form closes.
    void Finish(int32_t result);
    // The stores the editor lists; made at InitControls from the program's folders, replaced
    // by tests.
    void SetStores(TKOVStyleStorage* builtIn, TKOVStyleStorage* user);

    // Asked before a theme of the same group and name is overwritten: true replaces. Unset: a
    // message box over the dialog.
    std::function<bool(const UnicodeString& themeName)> ConfirmOverwrite;
    // The closing result, for callers that run the dialog without a modal loop.
    std::function<void(bool ok)> OnClose;

    TRef<TIniSection> Themes;
    TThemeEditor* Editor = nullptr;
    TFrameButton* OkButton = nullptr;
    TFrameButton* CancelButton = nullptr;
    TRef<TIniSection> Settings;
    TThreadWizardBuilder* PreviewBuilder = nullptr;  // owned; stopped and freed at the end
    UnicodeString PendingBuildId, PendingRequestId;
    int32_t PreviewWidth = 0, PreviewHeight = 0;  // as last applied
    // The player in the editor's preview pane, made with the first preview.
    TFrameKOVViewerPanel* PreviewViewer = nullptr;
    TRef<TFileAccessorIntf> PreviewPictures;

private:
    void RequestPreview(TIniObject* theme, const UnicodeString& requestId);
    void PreviewBuilt(TThreadWizardBuilder* sender, TIniFile* document);
    void StopPreviewBuilder();
    void OpenPreview(TRefObject* show, int32_t startMs);
    void PlacePreviewViewer();
    void FillNames(std::vector<UnicodeString>& names, bool groups);
    bool NamesAreFolders();
};

// The picture k of the preview shows: none for k mod 256 = 0, else one of the sample pictures
// compiled into the program, in turn. The caller owns it.
TRef<TImage> PreviewSamplePicture(int32_t k);

// The preview's entries for the theme editor from a built theme (the theme builder's
// document) and the times its preview plays by: "GUID|ms" for each style in "ThemeTimes",
// joined by commas, ms being where the style's first slide begins in the show ("0" past the
// slides of times).
UnicodeString ThemePreviewEntries(TIniFile* built, const TShowTimes& times);

// Makes the dialog (on services, or on new dialog services when nil), sized from settings
// ("FormWidth", "FormHeight"; 950 x 700 scaled by default), loaded with key's theme of themes.
// The caller runs the form modally, then SaveThemeToSection on Ok, SaveDialogSettings, and frees
// the form.
TKOVThemeDlg* ShowThemeDialog(TFormServices* services, TIniSection* themes,
                              const UnicodeString& key, TIniSection* settings,
                              const TRect& owner);

// What SaveThemeToSection does, for an editor on any host.
bool WriteEditedTheme(TThemeEditor& editor, TIniSection* section);

// The main window's theme editor service: runs the dialog over the main window on themes (the
// document's "Themes" section) for key ("group|name", empty for a new theme) and writes the
// theme into themes on Ok; true then.
bool RunThemeDialog(TIniSection* themes, const UnicodeString& key, TIniSection* settings);
// The dialog RunThemeDialog is running, else nil (tests drive it from the modal loop).
TKOVThemeDlg* RunningThemeDialog();

// Whether the theme group/name exists in the themes section (the document's "Themes").
bool ThemeExistsInSection(TIniSection* themes, const UnicodeString& group,
                          const UnicodeString& name);

}  // namespace kov
