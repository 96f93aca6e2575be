// ThemeEditor - the component that edits one theme: the style tree with a check box per style
// and category on the left, the preview pane and the theme's option list with one row per
// entry on the right.
//
// Not a form: an event handler that builds its controls on a host control (the theme dialog's
// editor panel) and lives as one of the host's tags. The host hands it the style stores and the
// theme to edit (an INI object: name the theme, value the group, keys First, Last, IsRandom,
// Count, Author, Comment, Item1..ItemN) and reads the edited theme back with SaveTheme. Changes
// ask the host for a preview 300 ms after the last one; only the answer of the latest request is
// shown. Main thread only.
#pragma once
#include "ThemeEditorRows.h"
#include "qxKOVStyleStorage.h"
#include "qxFrameList.h"
#include "qxTimer2.h"
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace kov {

class TFrameCheckBox;
class TFrameEdit;
class TFrameListBox;
class TFrameMemo;
class TFrameOptionsList;
class TFramePanel;
class TIniObject;
class TKOVStyleStorage;
class TOptionsLine;
class TOptionsProp;
class TSplitterPanel;
class TTreeItem;

// Fired by a style tree entry (on itself) when its check box changed.
constexpr int32_t kThemeTreeCheckChanged = 102;
// The wait between the last change and the preview request.
constexpr int32_t kThemePreviewDelay = 300;
// Entries read from one theme beyond this are left out.
constexpr int32_t kMaxThemeRows = 10000;

// A style of the tree: its index entry and a check box, checked while the theme uses it.
class TStyleListItem : public TFrameListItem {
public:
    TStyleListItem(TFrameList* list, int32_t index, const TStyleInfo& info);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Sets the box; a change fires kThemeTreeCheckChanged.
    void SetChecked(bool checked);
    bool IsChecked() const;

    TStyleInfo Info;
    TFrameCheckBox* Box = nullptr;
    TTreeItem* Node = nullptr;  // the tree's; not counted
};

// A category of the tree: its styles follow it; its box is checked, unchecked or mixed after its
// styles and sets all of them at once.
class TGroupListItem : public TFrameListItem {
public:
    TGroupListItem(TFrameList* list, int32_t index, const UnicodeString& category,
                   const UnicodeString& caption);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    TStyleListItem* AddStyle(const TStyleInfo& info, const UnicodeString& caption);
    std::vector<TStyleListItem*> StyleItems() const;
    // 0 unchecked, 1 mixed, 2 checked.
    uint8_t GetState() const;
    // Sets every style's box (checked or unchecked; mixed does nothing), then reports.
    void CheckChildren(uint8_t state);
    // The box after the styles', then reports.
    void CheckFromChildren();

    UnicodeString Category;
    TRef<TTreeItem> Node;
    TFrameCheckBox* Box = nullptr;
    int32_t UpdateCount = 0;
};

class TThemeEditor : public TEventHandler {
public:
    // Builds the controls on host, which must outlive the editor's use (the host's tags keep
    // the editor; see CreateThemeEditor).
    explicit TThemeEditor(TFrameControl* host);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Holds each store (one reference) and refills the style tree; the first is the built-in one.
    void SetStyleStores(const std::vector<TKOVStyleStorage*>& stores);
    // Empties the theme and copies source's keys (nil: a new theme), names it, refills the tree
    // and loads the rows. Set the name and group edits first: the tree lists the styles of the
    // theme folder they name.
    bool SetTheme(TIniObject* source, const UnicodeString& group, const UnicodeString& name);
    // Writes the edits into the theme object and, with a destination, a copy into it (named
    // after the theme, value "theme"). False, nothing written, without style rows.
    bool SaveTheme(TIniObject* destination);

    UnicodeString GetThemeName();  // "Theme" when empty
    UnicodeString GetGroupName();  // "Group" when empty
    void SetThemeName(const UnicodeString* text);  // nil: the default name
    void SetGroupName(const UnicodeString* text);  // nil: the default group
    void FocusThemeName();

    // The answer to OnPreview: ignored unless requestId is the latest request's and entries
    // (comma list of "GUID|start ms") is not empty. Opens the show at the selected row's start.
    void ShowPreview(TRefObject* show, const UnicodeString& entries,
                     const UnicodeString& requestId);
    void SetPreviewPaused(bool paused);
    void SetPreviewSize(int32_t width, int32_t height);

    // Looks a style up in the stores, then (with themeFolder) in the edited theme's folder.
    bool FindStyleInfo(const UnicodeString& guid, TStyleInfo& info, bool themeFolder);

    // Rows and commands (also what the tool buttons run).
    int32_t InsertStyleRow(int32_t index, const UnicodeString& value);
    int32_t AddStyleRow(const UnicodeString& value);
    void AddCommand();
    void DeleteCommand();
    void MoveUpCommand();
    void MoveDownCommand();
    void UpdateButtons();
    int32_t GetSelectedRow();  // the line index, -1 when none
    void SelectRow(int32_t index);
    int32_t StyleRowCount() const;
    qxThemeEditControls::TStyleThemeItem* GetRowItem(int32_t index) const;
    // Rows of the GUID in the map (0 when none).
    int32_t RowsOfGuid(const UnicodeString& guid) const;
    // The first tree entry of the GUID; nil when none.
    TStyleListItem* TreeEntryOf(const UnicodeString& guid) const;
    TGroupListItem* FindCategory(const UnicodeString& caption) const;

    // Changes: rebuild comes from loads, rows and the check boxes, seek from row selection. A
    // seek never replaces a pending rebuild.
    void Changed(bool rebuild);
    bool IsChangePending() const;
    bool IsRebuildPending() const { return PendingRebuild; }
    // The timer's action, run at once (the timer calls it 300 ms after the last change).
    void RunChangeTimer();
    void RebuildPreview();
    void PreviewTreeStyle();

    // The host's callbacks.
    std::function<void(TIniObject* theme, const UnicodeString& guid, const UnicodeString& id)>
        OnPreview;
    std::function<void(std::vector<UnicodeString>& names)> OnFillThemeNames, OnFillGroupNames;
    std::function<void(TThemeEditor* editor)> OnChange;
    // Where the preview is shown: open show at start ms, or move to ms (the viewer of the
    // style windows fills them); unset: nothing is shown.
    std::function<void(TRefObject* show, int32_t startMs)> OnOpenPreview;
    std::function<void(int32_t ms)> OnSeekPreview;
    std::function<void(bool paused)> OnPausePreview;

    TFrameControl* Host = nullptr;
    TFrameListBox* StyleTree = nullptr;
    TFramePanel* RightPanel = nullptr;
    TFramePanel* PreviewPanel = nullptr;
    TFrameOptionsList* Options = nullptr;
    TSplitterPanel* VertBar = nullptr;
    TSplitterPanel* HorzBar = nullptr;
    TFrameEdit* NameEdit = nullptr;
    TFrameEdit* GroupEdit = nullptr;
    TFrameEdit* AuthorEdit = nullptr;
    TOptionsProp* NoteRow = nullptr;  // a memo row: its value keeps line breaks as "\n"
    TOptionsProp* FirstRow = nullptr;
    TOptionsProp* LastRow = nullptr;
    TOptionsProp* RandomRow = nullptr;
    TFrameControl* AddButton = nullptr;
    TFrameControl* DelButton = nullptr;
    TFrameControl* UpButton = nullptr;
    TFrameControl* DownButton = nullptr;
    std::vector<UnicodeString> ThemeNames, GroupNames;  // the edits' choices
    std::vector<TRef<TKOVStyleStorage>> Stores;
    TRef<TIniObject> Theme;
    UnicodeString PreviewRequest;   // the latest request's id
    UnicodeString PreviewEntries;   // of the shown preview
    TRef<TRefObject> PreviewShow;   // the show being shown
    int32_t PreviewStart = -1;      // where the shown preview was opened, in ms
    double SplitRatio = 0.4;
    int32_t UpdateCount = 0;
    int32_t FirstStyleRow = 0;

private:
    TFrameList* TreeList() const;
    void BuildControls();
    void BuildOptionRows();
    void Layout();
    void LayoutRight();
    void LayoutOptions();
    void LayoutColumns();
    void FillStyleTree();
    void LoadTheme();
    void SyncGroup(TGroupListItem* group);
    void ListTreeEntry(TStyleListItem* item);
    void CheckTreeEntry(const UnicodeString& guid, bool checked);
    void RemoveRowFromMap(TOptionsLine* line);
    void DeleteRow(int32_t index);
    void MoveRow(int32_t index, bool up);
    void RowSelectionChanged(TFrameLineSelection* sender);
    void SelectNearRow(int32_t index);
    void PreviewTheme();
    void SeekPreview();
    int32_t EntryStart(const UnicodeString& guid) const;
    UnicodeString SelectedGuid();
    bool TreeHasFocus() const;
    bool OptionsHaveFocus() const;

    std::unordered_map<UnicodeString, std::vector<TOptionsLine*>> FRows;       // GUID upper
    std::unordered_map<UnicodeString, std::vector<TStyleListItem*>> FEntries;  // GUID upper
    std::vector<TRef<TTreeItem>> FCategoryNodes;
    TLightTimer FTimer{};
    bool PendingRebuild = true;
    void TimerTick(TTimerEvent* event);
};

// Makes an editor on host and gives it to host's tags; borrowed (it dies with host).
TThemeEditor* CreateThemeEditor(TFrameControl* host);

}  // namespace kov
