// StyleWizardForm - the create-style dialog: turns slides of the open project into a style of
// the user's store (create mode, the wizard pages) or saves the edited description of the
// project's style back (edit mode, the description text).
//
// The caller makes it with CreateStyleWizard, hands it a copy of the project document, the
// range, the project's style GUID and description, picks the mode and runs it; ResultGUID then
// names the style the dialog stands for. Ok saves before the dialog closes: a description the
// store refuses keeps the dialog open with a message, so nothing typed is lost; Cancel writes
// nothing. The placement is read from and saved into "StyleWizardDlgParams" of the options
// section. Main thread only; the form owns the dialog, the dialog its stores and its copy.
#pragma once
#include "qxFrameDialogForm.h"
#include "KovShowModel.h"
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFormServices;
class TIniFile;
class TIniSection;
class TKOVStyleStorage;
class TStyleEditorHelper;
class TStyleStorageHelper;
class TStyleWizardHelper;

// A control the mouse passes through.
class TTransparentControl : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    int32_t HitTest(int32_t x, int32_t y) override;
};

class TFrameStyleWizardForm : public TFrameDialogForm {
public:
    TFrameStyleWizardForm(TFrameControl* owner, bool fillOwner);
    void Dispose() override;
    void Resize() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Builds the pages over stores (nil: the program's stores) and the options section.
    void Build(TStyleStorageHelper* stores, TIniSection* options);
    // A copy of document; first is 0-based.
    void SetSource(TIniFile* document, int32_t first, int32_t count);
    // Kept when empty or held by the user store, else dropped.
    void SetStyleGUID(const UnicodeString& guid);
    void SetDescription(const UnicodeString& name, const UnicodeString& category,
                        const UnicodeString& author, const UnicodeString& note, bool useAspect);
    // 0 create, 1 edit (falls back to create without a loadable style).
    void SetMode(int32_t mode);
    int32_t GetMode() const;
    TKOVStyleStorage* GetStore() const;
    // Saves as the mode says; true when the dialog may close with Ok.
    bool Confirm();
    // The placement into the options section.
    void SavePlacement();

    UnicodeString ResultGUID;
    TRef<TIniFile> SourceDocument;
    // Over SourceDocument, made once by SetSource: the wizard's pages take its slides' times.
    TRef<TShowModel> SourceShow;
    int32_t FirstSlide = 0;
    int32_t SlideCount = 0;
    TRef<TStyleStorageHelper> StyleStores;
    TFrameControl* WizardArea = nullptr;
    TRef<TStyleWizardHelper> WizardPages;
    TTransparentControl* EditorArea = nullptr;
    TRef<TStyleEditorHelper> EditorPage;
    TRef<TIniSection> Options;
    TFrameButton* OkButton = nullptr;
    // The overwrite question (the existing style's name) and the error notice; the defaults
    // are message boxes over the dialog.
    std::function<bool(const UnicodeString& name)> AskOverwrite;
    std::function<void(const UnicodeString& text)> ShowError;

private:
    void Refresh();
    void UpdateOk();
    int32_t FMode = 0;
};

// The dialog's text: the sections "StyleInstall", "Common", "StyleCategory" and "StyleName"
// (and the wizard's own), else fallback.
UnicodeString StyleWizardDialogText(const UnicodeString& key, const UnicodeString& fallback);

// The dialog on services (nil: new form services of kind 3, 640 x 480, that the dialog's
// caller frees with FormServicesOf), placed over owner's form; options may be nil.
TFrameStyleWizardForm* CreateStyleWizard(TIniFile* project, TFormServices* services,
                                         TIniSection* options, TFrameControl* owner,
                                         TStyleStorageHelper* stores = nullptr);

// What the main window's create-style and edit-style commands pass and get back.
struct TStyleWizardRun {
    TIniFile* Project = nullptr;  // a copy of the project document
    int32_t Start = 0, Count = 0;  // Start 0-based
    UnicodeString Guid, Name, Category, Author, Comment;
    bool UseAspect = false;
    int32_t Mode = 0;
    TIniSection* Settings = nullptr;
    TStyleStorageHelper* Stores = nullptr;  // nil: the program's
    UnicodeString SavedGuid;
};
// Runs the dialog modally over owner; true on Ok (SavedGuid then set).
bool RunStyleWizardDialog(TStyleWizardRun& run, TFormServices* owner);
// The dialog RunStyleWizardDialog is running, or nil.
TFrameStyleWizardForm* RunningStyleWizard();

// A style's description in the store, by GUID; false when the store does not hold it.
struct TStyleWizardInfo {
    UnicodeString Name, Category, Author, Comment;
    bool UseAspect = false;
};
bool GetStoredStyleInfo(TStyleStorageHelper* stores, const UnicodeString& guid,
                        TStyleWizardInfo& info);

}  // namespace kov
