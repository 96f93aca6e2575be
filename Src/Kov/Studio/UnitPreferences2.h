// UnitPreferences2 - the preferences dialog: seven pages of program settings (Main, Project,
// System, Timeline, Toolbars, Editor, Templates) in a vertical tab list.
//
// Almost every row is bound by its name, a key spec, to the program object's option store over
// "apr.ini", so loading and saving a page is one call. The timeline colours, the tool bar list
// and the template and folder choices are held by the dialog and written on Ok; the external
// editor buttons write their keys at once. The Toolbars page previews every change on the main
// window through ToolbarsChangedHook; the caller puts the saved file back on Cancel. Main
// thread only; the dialog belongs to its form, which the caller frees.
#pragma once
#include "KovToolbarProfile.h"
#include "qxFrameDialogForm.h"
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameOptionsList;
class TFrameTabListHelper;
class TGroupCheckListkBox;
class TIniFile;
class TKovProject;
class TOptionsLine;
class TOptionsProp;
class TProgressPanel;

// Page indexes (the tab position is the page + 1: a divider stands first).
enum : int32_t {
    ppMain = 0, ppProject = 1, ppSystem = 2, ppTimeline = 3, ppToolbars = 4, ppEditor = 5,
    ppTemplates = 6, ppPageCount = 7
};

class TKovPreferencesFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Size, buttons, pages, captions; loads every page from the program's store.
    void Setup();
    void BuildPages();
    // Ok: every page saved, the held settings written, the folders applied.
    void ApplySettings();
    TFrameOptionsList* Page(int32_t page) const { return PageLists[size_t(page)]; }
    // The active page (0..6), and switching to one.
    int32_t ActivePage() const;
    void ActivatePage(int32_t page);
    // A row's editor on any page by its editor name ("btn_toolbars_moveup"), nil when none.
    TFrameControl* FindEditor(const UnicodeString& name) const;
    // Clicks the button of that editor name as the user would (tests, keys).
    void ClickButton(const UnicodeString& name);

    // Timeline colours.
    void ShowElementColor();
    void StoreElementColor();
    void ResetTimelineColors();
    // Colour management rows.
    void UpdateColorManagementRows();
    void ValidateColorProfile();
    bool ProfileTinted() const;

    // Toolbars page.
    void FillToolbarList(TIniFile* doc);
    void LoadToolbarFile(const UnicodeString& path);
    void WriteToolbarDocument(TIniFile* doc);
    void SaveToolbarFile(const UnicodeString& path);
    void ToolbarsChanged();
    // The entries of the list as the document would hold them.
    std::vector<TToolbarProfileEntry> ToolbarEntries();
    // Moves the selected entry; false when the rule refuses.
    bool MoveToolbarEntry(bool up);
    void InsertToolbarFiller(const UnicodeString& name);
    // Loads a profile completed against the program's defaults; false for a missing file.
    bool LoadToolbarProfile(const UnicodeString& path);
    void ResetToolbars();

    // Templates page.
    void FillTemplateNames();
    void BuildTemplateItems();
    void UpdateTemplateButtons();
    int32_t TemplateIndex();
    void SetTemplateIndex(int32_t i);
    void UseTemplateByDefault();
    void DeleteTemplate();
    void EditTemplate();
    bool CustomizeTemplate(const UnicodeString& path, bool isCustom);
    void ApplyTemplatesFolder();
    void ApplyStylesFolder();
    // Copies source's tree into target with progress, then deletes source; false (source kept)
    // when source is missing, target lies inside source, or the copy failed.
    bool MoveFolderContents(const UnicodeString& target, const UnicodeString& source);

    TFrameTabListHelper* TabPanel = nullptr;
    std::array<TFrameOptionsList*, ppPageCount> PageLists{};
    TFrameButton* OkButton = nullptr;
    TFrameButton* CancelButton = nullptr;
    TOptionsProp* LightProp = nullptr;  // the appearance radios
    TOptionsProp* DarkProp = nullptr;
    TOptionsProp* ColorElementProp = nullptr;
    TOptionsProp* ColorProp = nullptr;
    TFrameControl* SlideTrackHeightLink = nullptr;
    TFrameControl* AudioTrackHeightLink = nullptr;
    TOptionsProp* SlideTrackHeightProp = nullptr;
    TOptionsProp* AudioTrackHeightProp = nullptr;
    std::array<uint32_t, 6> TimelineColors{};
    TGroupCheckListkBox* ToolbarList = nullptr;
    TOptionsProp* TemplateCombo = nullptr;
    std::vector<UnicodeString> TemplateNames;
    std::vector<UnicodeString> DeletedTemplates;
    UnicodeString DefaultTemplate;
    TOptionsProp* TemplatesFolderEdit = nullptr;
    UnicodeString DefaultProjectText, NewProjectText;
    TOptionsProp* StylesFolderEdit = nullptr;
    TProgressPanel* ProgressPanel = nullptr;
    int32_t CopyFileCount = 0;
    int64_t CopyTotalBytes = 0;
    TOptionsProp* ColorManagementCheck = nullptr;
    TOptionsProp* ProfileCaptionRow = nullptr;
    TOptionsProp* ColorModeProp = nullptr;
    TOptionsLine* CustomProfileLine = nullptr;
    TOptionsProp* CustomProfileEdit = nullptr;
    TFrameControl* ChangeProfileButton = nullptr;
    TFramePanel* ProfileTint = nullptr;  // behind the profile edit once it was tinted

    // Set by the caller before the modal run and cleared after.
    std::function<int32_t(TFormServices* form, TKovProject* project, int32_t mode)>
        CustomizeTemplateHook;
    std::function<void(TKovPreferencesFrame* dialog, TIniFile* doc)> ToolbarsChangedHook;
    // Answers of the questions the page asks; empty: the real boxes and dialogs.
    // The delete question: true to delete.
    std::function<bool()> ConfirmDelete;
    // A file or folder chooser (kind 0 open profile, 1 save profile, 2 colour profile, 3
    // folder, 4 an external editor program): the chosen path, empty when cancelled.
    std::function<UnicodeString(int32_t kind, const UnicodeString& start)> ChoosePath;
    // Every percentage a folder move reports (tests read it).
    std::vector<float> MoveProgress;

    bool ModalOk = false;
    bool ToolbarsApplied = false;
    bool RestartRequired = false;
    bool ClearWaveCacheRequested = false;

private:
    void AddMainPage(TFrameOptionsList* list);
    void AddProjectPage(TFrameOptionsList* list);
    void AddSystemPage(TFrameOptionsList* list);
    void AddTimelinePage(TFrameOptionsList* list);
    void AddToolbarsPage(TFrameOptionsList* list);
    void AddEditorPage(TFrameOptionsList* list);
    void AddTemplatesPage(TFrameOptionsList* list);
    void ListenTo(TOptionsProp* prop);
    void ListResized(TFrameOptionsList* list);
    void ButtonClicked(const UnicodeString& name);
    void ChangeEditor(int32_t kind);
    UnicodeString Choose(int32_t kind, const UnicodeString& start);
    void ChangeFolder(TOptionsProp* edit);
    void ToolbarListChanged();
    bool IsDarkFace();
    void PlaceProfileTint();
    bool FFilling = false;
    std::vector<TToolbarProfileEntry> FPreviewed;  // the arrangement the window shows
};

// The dialog on a form of services (kind 4), set up and filling the form.
TKovPreferencesFrame* CreatePreferencesFrame(TFormServices* services);

}  // namespace kov
