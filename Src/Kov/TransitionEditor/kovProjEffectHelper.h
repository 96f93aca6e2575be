// kovProjEffectHelper - the transitions page of the slide and project options.
//
// Builds the transition list inside the dialog's page, loads the built-in, the user's and the
// project's catalogues into it, keeps the preview project that loops the chosen transition,
// and on Ok writes the choice into the slides, the project's catalogue and the user's
// catalogue file. The preview plays in a show viewer on the list's viewer panel, with a thin
// progress bar under it, over the two sample pictures (or the project's own slides). Editing
// happens on the list's working copies only: nothing reaches the project or "effectuser.ini"
// before ApplyChanges and SaveUserCatalogue (a cancelled dialog calls neither). Not a
// control: the list and the viewer belong to the control tree. Main thread only.
#pragma once
#include "KovShowModel.h"
#include "qxColors.h"
#include "qxEvents.h"
#include "qxFrameControls.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kov {

class TEffectProp;
class TFormServices;
class TKOVNewEffectDlg;
struct TMenuItemDesc;
class TMenuDesc;
class TFileAccessorIntf;
class TFrameShowViewer;
class TImage;
class TIniFile;
class TIniSection;
class TKOVEffectHelper;
class TKOVEffectManager;
class TKovProject;

// The window the preview loops over: from 800 ms before the transition (not before 0) to 800 ms
// after it or the end of the slide it enters, whichever comes first. start: where the
// transition begins; slideMs: the length of the slide it enters.
void PreviewLoopWindow(int32_t start, int32_t effectMs, int32_t slideMs, int32_t& from,
                       int32_t& to);

// Where the viewer and the progress bar go in a viewer panel of width x height: the bar is
// trunc(5 x scale) high at the bottom, the viewer at least 120 x 90 above it.
struct TPreviewLayout {
    int32_t ViewerWidth = 0, ViewerHeight = 0;
    int32_t BarTop = 0, BarHeight = 0;
};
TPreviewLayout PreviewLayoutFor(int32_t width, int32_t height, double scale);

// How long the selection must rest before the preview is rebuilt.
constexpr uint32_t kPreviewRestMs = 200;

// The thin bar under the preview: how far the loop has played, from the left.
class TViewerProgress : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    void Paint(TDrawSurfaceEx* surface) override;
    void SetProgress(double value);  // 0..1, invalidates

    double Progress = 0;
    TColor32 Color = 0xFF3C78D8;
};

// The picture an effect-buffer image of a preview project shows: the sample picture of that
// number (1 or 2); nil for other numbers. Any thread.
TRef<TImage> PreviewEffectBufferImage(int32_t kind);

class TKOVProjEffectHelper : public TEventHandler {
public:
    // Builds the list on a new child frame of host. forSlides: the slide options (one choice
    // for the selected slides), else the project options (the default transition and the set
    // used at random). project and settings are borrowed for the helper's life.
    TKOVProjEffectHelper(TFrameControl* host, bool forSlides, TKovProject* project,
                         TIniFile* settings);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Refills the list from the three catalogues; in slide mode selects the slides' transition.
    void Reload();
    bool GetModified() const;
    // Writes the edits into the project's catalogue and slides and into the user catalogue.
    void ApplyChanges();
    // Saves the user catalogue document to "effectuser.ini"; raises EFileWriteError.
    void SaveUserCatalogue();
    // The list's collapsed categories into the project's "Effects" section.
    void SaveGroupStates();
    void Freeze() { Frozen = true; }
    // Shows or hides the preview; the first show makes the viewer (and, unless
    // KeepViewerPreview, plays the chosen transition). A shown preview plays, a hidden one is
    // paused.
    void SetPreviewShown(bool shown);
    // The viewer's position callback: moves the bar and loops over PreviewStart..PreviewEnd.
    void ViewerPosition(int32_t ms);
    // Sizes the viewer and the bar for a viewer panel of width x height.
    void LayoutViewer(int32_t width, int32_t height);
    // The splitters from, and back to, the settings' "FormOpt" section.
    void LoadPreviewSize();
    void SavePreviewSize();
    void DropPreviewProject();
    void SyncPreviewScreenSize();

    // The entry of that name in the project's catalogue, else the user's, else the store's.
    TEffectProp* FindStoredEntry(const UnicodeString& name);
    // A selection moved: the preview is rebuilt once it rests for kPreviewRestMs.
    void SelectionChanged();
    // The host's deferred update: rebuilds the preview when the selection has rested.
    void PreviewTick();
    // Puts the selected transition into the preview project and sets the loop window; false
    // without a selection.
    bool PreparePreview();
    // PreparePreview, then plays the preview project in the viewer from PreviewStart (when
    // there is a viewer).
    void PlayPreview();

    // The list's context menu: one item per command (Command is the id and the text key;
    // "-" separators), each enabled or not for the row the list has selected.
    std::vector<TMenuItemDesc> ContextMenuItems();
    // The same items as a menu whose clicks come back to ExecuteMenuItem; the caller owns it.
    TMenuDesc* FillContextMenu();
    // Runs the command of the menu's chosen item.
    void ExecuteMenuItem(TMenuDesc* menu);
    // Pops the context menu up at the screen point over the host's form (the list's menu
    // requests do this unless OnPopupMenu takes them); false without a form.
    bool ShowContextMenu(int32_t screenX, int32_t screenY);
    // The command of a menu item id; true when the list changed. The list is rebuilt and the
    // command's transition (or the new selection) selected.
    bool ExecuteCommand(const std::string& id);
    // Removes a user or project transition from the working catalogues (built-ins are kept);
    // true when one went. The name is recorded for ApplyChanges.
    bool RemoveTransition(const UnicodeString& name);
    // A copy of a user or project transition in the same catalogue under caption, its slides
    // and resource folder copied; the clone's name, empty for a built-in or none.
    UnicodeString CloneTransition(TEffectProp* entry, const UnicodeString& caption);
    // Asks for a transition file and imports its transitions into the user's catalogue (each
    // clash asked about); the imported names, empty when none.
    std::vector<UnicodeString> ImportTransitions();
    // Asks for a package name and writes the user and project transitions of entries there;
    // true when one was written. A name without the package extension gets it appended.
    bool ExportTransitions(const std::vector<TEffectProp*>& entries);
    // The package file name for the name the user chose: ".koveff" appended unless present.
    static UnicodeString PackageFileName(const UnicodeString& chosen);
    // Asks for a new name of the category group and gives it to every transition of it in
    // both catalogues; true when renamed.
    bool RenameCategory(const UnicodeString& group);
    // Moves a transition between the project's and the user's catalogue (nothing when the
    // other one already holds that name); the name, empty for a built-in.
    UnicodeString MoveToGlobal(TEffectProp* entry);
    UnicodeString MoveToLocal(TEffectProp* entry);
    // Custom transitions filed under the translated caption of "GroupCustom" go back to the
    // key "GroupCustom".
    void NormaliseCustomGroups();
    // The transitions of the category of entry (or of the first transition at or after the
    // selected row): the user's catalogue's, then the project's that the user's lacks.
    std::vector<TEffectProp*> GatherCategory(TEffectProp* entry);
    // Removes every user and project transition of group from the working catalogues; the
    // built-in ones of the group stay. The number removed.
    int32_t RemoveCategory(const UnicodeString& group);
    // Whether group holds a transition that is not built-in.
    bool CategoryHoldsUserTransitions(const UnicodeString& group);
    bool IsBuiltin(const UnicodeString& name);
    // Runs the transition dialog on entry (nil: a new transition; openEditor: the object editor
    // follows a new single-slide transition). The name of the created or changed transition,
    // recorded for ApplyChanges; empty when cancelled (a cancelled create leaves nothing).
    UnicodeString CreateOrEditTransition(TEffectProp* entry, bool openEditor);
    // "GroupCustom" first, then the groups of the user and project transitions.
    UnicodeString CollectGroupNames();
    // The dialog's modal run (set up, its entry given): true on Ok. Unset: a dialog window over
    // OwnerForm. Tests answer for the user.
    std::function<bool(TKOVNewEffectDlg& dlg, TEffectProp* entry, int32_t& store)> RunEffectDialog;
    // A question with buttons: the index of the answer (Escape: the last). Unset: a message
    // box over OwnerForm. Tests answer for the user.
    std::function<int32_t(const UnicodeString& text, const UnicodeString& caption,
                          const std::vector<UnicodeString>& buttons)>
        AskUser;
    // A text asked for (text holds the proposal): true on Ok. Unset: an input box.
    std::function<bool(UnicodeString& text, const UnicodeString& prompt,
                       const UnicodeString& caption)>
        AskText;
    // The filter text of the import (true) and export file dialogs; the dialog that holds
    // the page sets it from the program's filter lists. Unset: every file.
    std::function<UnicodeString(bool import)> DialogFilter;
    TFormServices* OwnerForm = nullptr;  // the options dialog's form, borrowed
    // While the create/edit dialog window runs: the dialog and its form; nil otherwise.
    TKOVNewEffectDlg* ActiveDialog = nullptr;
    class TFrameDialogForm* ActiveDialogForm = nullptr;
    // The "Effects" text of key, else the "Common" one, else def.
    static UnicodeString PanelText(const UnicodeString& key, const UnicodeString& def);
    // The text of key in the style and theme sections (then "Common"), else def.
    static UnicodeString StyleText(const UnicodeString& key, const UnicodeString& def);
    // AskUser, or a message box over the dialog's form.
    int32_t Ask(const UnicodeString& text, const UnicodeString& caption,
                const std::vector<UnicodeString>& buttons);

    TFrameControl* Host = nullptr;
    TKOVEffectHelper* List = nullptr;  // the control tree owns it
    TKovProject* Project = nullptr;
    TIniFile* Settings = nullptr;
    bool ForSlides = false;
    TRef<TIniFile> StoreIni, UserIni;
    TRef<TKOVEffectManager> StoreCatalogue, UserCatalogue;
    // One key per transition name: 1 changed by the user, 2 only looked at.
    TRef<TIniSection> ChangedNames;
    // The preview show (a document made here, with the times written into it).
    TRef<TShowModel> Preview;
    bool PreviewPending = false;
    bool UpdateQueued = false;
    bool Frozen = false;
    uint32_t SelectTick = 0;
    int32_t PreviewStart = 0, PreviewEnd = 0;
    int32_t PreviewBuilds = 0;  // how often the preview was rebuilt
    int32_t PreviewOpens = 0;   // how often the viewer was given the preview project
    TFrameShowViewer* Viewer = nullptr;  // the tree owns it; nil until first shown
    TViewerProgress* Progress = nullptr;  // the tree owns it
    bool PreviewShown = false;
    // False: making the viewer also plays the preview.
    bool KeepViewerPreview = false;
    // Where the preview's files come from; nil: the program's file accessor. Borrowed.
    TFileAccessorIntf* Accessor = nullptr;
    // The list's context-menu requests, passed on (the dialog sets it).
    std::function<void(TFrameControl* sender, int32_t x, int32_t y)> OnPopupMenu;
    // The millisecond tick; tests step their own.
    std::function<uint32_t()> Clock;

private:
    void SelectSlidesTransition();
    void BuildPreviewProject();
    void CreateViewer();
    double ScreenScale();
    void StoreEntry(TEffectProp* entry, TKOVEffectManager* target, bool keepChecks);
    void MarkEntrySections(TEffectProp* entry);
    bool IsChanged(const UnicodeString& name);
    void MarkChanged(const UnicodeString& name);
    TFormServices* DialogOwner();
    UnicodeString MoveEntry(TEffectProp* entry, bool toProject);
    void SelectAfterRemoval(const UnicodeString& removed);
};

}  // namespace kov
