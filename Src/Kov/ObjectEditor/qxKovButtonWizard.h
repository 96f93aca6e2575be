// qxKovButtonWizard - the button wizard: a custom button's look designed in its three states
// (None, Hot, Pressed) with a live preview, and the preset browser of its button row (the
// presets' rendered looks; choose one, save the current look as the user's preset, replace or
// delete one).
//
// The wizard edits a TButtonGenerator; its result is the preset text a button keeps after
// "CustomBtn:". Hot and Pressed follow None in every group whose "own" check box is clear.
// The user's presets are written to the user's "ButtonTheme.ini" at every change; the
// built-in ones are never written. Main thread only. The dialog owns its form, panel,
// generator and preset lists; RunButtonWizard is the one-call form the editor uses.
#pragma once
#include "qxButtonGenerator.h"
#include "qxFormComponents.h"
#include "qxFrameList.h"
#include "qxFrameModalPanel.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TButtonGenerationDialog;
class TFormServices;
class TDrawSurfaceEx;
class TFrameButton;
class TFrameCaption;
class TFrameImage;
class TFrameList;
class TFrameListBox;
class TFrameOptionsList;
class TFrameSpeedButton;
class TFramePanel;
class TFrameTabList;
class TMenuDesc;
class TOptionsLine;
class TOptionsProp;
class TPopupForm;
struct TMouseEx;

// The largest 3:1 rectangle in an area of width x height (margins already taken off).
TSize ButtonPreviewSize(int32_t width, int32_t height);
// What a save proposes: base when list has no preset of that name (any case), else base
// followed by the smallest 1, 2, ... that is free.
UnicodeString ProposeButtonPresetName(const TButtonPresetList* list, const UnicodeString& base);
// The wizard's texts: section "ButtonWizzardDialog", then "Common", then def.
UnicodeString ButtonWizardText(const UnicodeString& key, const UnicodeString& def);

// The editing surface: state tabs and preview on the left, setting rows on the right.
class TBtnWizardPanel : public TFormComponent {
public:
    explicit TBtnWizardPanel(TFrameControl* owner);
    void Dispose() override;
    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;

    // 0 None, 1 Hot, 2 Pressed (0 without an active tab).
    int32_t GetStateIndex();
    // Activates a state's tab (as a click on it does).
    void SelectState(int32_t state);
    void GetMergedState(TButtonStateParams& out);
    // Builds every row again from r (own check boxes on Hot and Pressed only).
    void FillSettings(const TButtonStateParams& r);
    // Replaces the colour row by kind's cells; stores kind in the active state unless updating.
    void SetFillType(int32_t kind);
    void FillTypeChanged();
    // group: 0 radius, 1 border width, 2 border colour, 3 fill.
    void OwnFlagChanged(int32_t group, bool checked);
    void StateChanged();
    void UpdatePreview();
    void LayoutColumns();
    void LayoutPanels();

    TFramePanel* PreviewPanel = nullptr;
    TFrameTabList* StateTabs = nullptr;
    TFrameImage* Preview = nullptr;
    TFrameCaption* SampleCaption = nullptr;
    TFrameOptionsList* Settings = nullptr;
    TRef<TButtonGenerator> Generator;
    TRef<TImage> PreviewPicture;
    TSize PreviewSize;         // the button as the preview shows it
    int32_t PreviewsMade = 0;  // renders since the panel was made
    int32_t Updating = 0;

    // The rows of the current tab (nil where the tab has none).
    TOptionsProp* FillCheck = nullptr;
    TOptionsProp* FillTypeRow = nullptr;
    TOptionsProp* ColorRows[3] = {};  // Color1, Color2, Color3
    TOptionsProp* OwnChecks[3] = {};  // radius, border width, border colour
    TOptionsProp* RadiusRow = nullptr;
    TOptionsProp* WidthRow = nullptr;
    TOptionsProp* BorderColorRow = nullptr;
    TOptionsLine* FillTypeLine = nullptr;
    TOptionsLine* FillColorLine = nullptr;

private:
    TButtonStateParams& Active();
    int32_t FShownState = 0;
    bool FDisposing = false;  // the tabs going must not rebuild the rows
};

// The event a preset entry fires on itself when its delete button is clicked.
constexpr int32_t kButtonPresetDeleteEvent = 101;

// An entry of the preset browser: the preset's look (its None state, rendered) before its
// name; a user's preset has a delete button at the right. Holds the preset tree.
class TButtonListItem : public TFrameListItem {
public:
    TButtonListItem(TFrameList* list, int32_t index, bool readOnly);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t GetHeightForWidth(int32_t w) override;
    // Shows tree (name and rendered look) and holds it; drops the one held before.
    void SetPreset(TJSONItem* tree);

    bool ReadOnly = true;
    TFrameSpeedButton* DeleteButton = nullptr;  // writable presets only
    TFrameImage* Thumbnail = nullptr;           // in the caption, before the text
    TRef<TImage> Look;                          // the rendered None state, full size
    TRef<TJSONItem> Preset;
};

// The browser's entry that opens the side list of the user's saved presets: at a click, or
// once the mouse has rested on it for half a second.
class TButtonSubListItem : public TFrameListItem {
public:
    TButtonSubListItem(TFrameList* list, int32_t index, const UnicodeString& text);
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void Resize() override;
    void Update() override;
    void Click() override;
    int32_t GetHeightForWidth(int32_t w) override;

    bool HoverPending = false;
    int64_t HoverStart = 0;
    TRef<TImage> Arrow;
    std::function<void(TButtonSubListItem* entry)> OnOpen;
    std::function<int64_t()> Now;  // the clock (ms); tests replace it
};

// The preset browser of the button row: a popup listing the built-in presets with their looks,
// an entry on top that opens a side list of the user's saved presets (each with its delete
// button), and what choosing, saving and deleting a preset do.
class TButtonPresetManager : public TEventHandler {
public:
    TButtonPresetManager(TFrameButton* button, TButtonGenerationDialog* dialog);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Opens the popup at the button with its lists filled afresh; nothing within 500 ms of the
    // click that closed it.
    void ShowPopup();
    // Fills the main list from the dialog's preset lists (made on first use with the popup).
    void FillPopup();
    // Shows the side list with the user's presets the entry stands for (hides it without).
    void ShowSubList(TButtonSubListItem* entry);
    void HideSubList();
    void LayoutPopup();
    void ChoosePreset(TJSONItem* tree);
    // Saves the wizard's look as a user preset, asking for its name.
    void SavePreset();
    // Asks, then removes the preset of the dialog's list at index and writes the list.
    void DeletePreset(int32_t list, int32_t index);
    void DeletePreset(TButtonListItem* item);
    TFrameList* GetMainList() const;
    TFrameList* GetSubList() const;
    bool SubListShown() const;

    TFrameButton* ManageButton = nullptr;      // not owned
    TButtonGenerationDialog* Dialog = nullptr;  // not owned
    TPopupForm* Popup = nullptr;               // owned through its form services
    TFrameListBox* MainList = nullptr;
    TFrameListBox* SubList = nullptr;
    TFramePanel* Separator = nullptr;
    TRef<TButtonPresetList> SubListPresets;  // the list SubList shows
    bool HidePending = false;
    int64_t HideStart = 0;
    int64_t PopupClosedAt = -1000000;
    // Replaceable by tests: the clock (ms), the name box (true for Ok) and the message box
    // (the chosen button's index), and the showing of the filled popup (instead of at the
    // button).
    std::function<int64_t()> Now;
    std::function<bool(UnicodeString& name)> AskName;
    std::function<int32_t(const UnicodeString& title, const UnicodeString& text,
                          const std::vector<UnicodeString>& buttons)>
        Ask;
    std::function<void(TPopupForm* popup)> OnPopup;

private:
    int32_t AskBox(const UnicodeString& title, const UnicodeString& text,
                   const std::vector<UnicodeString>& buttons);
    void MakePopup();
    void AddPresets(TButtonPresetList* presets, TFrameList* target);
    int64_t Clock() const;
};

// Ok, Cancel, the Manage Preset button and the add-preset link.
class TBTNWizardModalHelper : public TModalFormHelper {
public:
    TBTNWizardModalHelper(TFrameControl* panel, TButtonGenerationDialog* dialog);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void UpdateCaptions() override;
    void AlignButtons() override;

    TFrameButton* ManageButton = nullptr;
    TFrameCaption* AddPresetLink = nullptr;
    TRef<TButtonPresetManager> Manager;
};

class TButtonGenerationDialog : public TEventHandler {
public:
    // Builds the dialog on a form of its own over owner (may be nil); with root given (tests)
    // on that control instead, without a form. The preset lists are read from
    // ButtonPresetsBuiltinFolder and ButtonPresetsUserFolder.
    TButtonGenerationDialog(TFormServices* owner, TFrameControl* root = nullptr);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Text that does not parse leaves the look as it was. The active tab stays.
    void LoadPreset(const UnicodeString& text);
    bool Execute();
    UnicodeString GetPresetText() const;
    void SetPresetName(const UnicodeString& name);
    TRef<TJSONObject> GetPresetJSON() const;
    // Writes list (nil: every writable list); a file that cannot be written is reported in a
    // message box, and the list stays as it is in memory. False when a write failed.
    bool SavePresetList(const TButtonPresetList* list);
    void ModalResult(int32_t code);
    void Layout();

    TFormServices* Owner = nullptr;
    TFormServices* Form = nullptr;  // owned; nil with a root given
    TFrameControl* Root = nullptr;
    TFramePanel* ClientPanel = nullptr;
    TFramePanel* ButtonsPanel = nullptr;
    TBTNWizardModalHelper* ButtonRow = nullptr;  // one of ButtonsPanel's tags
    int32_t ModalResultCode = 0;
    TBtnWizardPanel* Panel = nullptr;
    TRef<TJSONObject> PresetTree;
    std::vector<TRef<TButtonPresetList>> PresetLists;  // built-in first, the user's second
    // Replaceable by tests: the message of a failed write.
    std::function<void(const UnicodeString& text)> OnWriteError;
};

// The wizard on a button's theme: loads the preset after "CustomBtn:" (else the default),
// and on Ok puts "CustomBtn:" and the edited preset into theme. False on Cancel (theme stays).
// root: as the dialog's (tests).
bool RunButtonWizard(TFormServices* owner, UnicodeString& theme, TFrameControl* root = nullptr);
// The modal run is the library's back end (ObjectEditorBackEnd().ButtonWizard).

}  // namespace kov
