// qxKovObjectsTree - the object editor's objects tree: one row per object of the slide being
// edited, indented by depth, the object drawn on top first; expand and collapse, selection and
// focus kept in the objects' "TreeNode" flags and the root's "$activeobj" key, keyboard nudges
// and dragging rows to another place in the tree.
//
// Two props trees take part: the shown one (the slide's, given to SetRoot) and an optional
// mirror (the project's own section as the editor source holds it): every flag set on a shown
// object is also set on its twin there. Rows are reused across SetRoot calls. The tree never
// frees props. Main thread only.
#pragma once
#include "qxFrameListBox.h"
#include "qxKovObjectsTreeUtils.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kov {

class TImage;
class TKovEditorSrc;
class TKovObjectProps;
class TKovObjectTree;

// The outcome of a drag in the tree: the dragged objects in row order, the target (nil: after
// the last row) and the drop mode (dmBefore, dmAfter, dmInto).
struct TDragResult {
    std::vector<TKovObjectProps*> Objects;
    TKovObjectProps* Target = nullptr;
    uint8_t Mode = dmBefore;
};

class TKovObjectTreeItem : public TTreeDragItem {
public:
    TKovObjectTreeItem(TFrameList* list, int32_t index, TKovObjectTree* tree);
    void Dispose() override;

    // Binds the row to props (must be given) at depth.
    void SetItem(TKovObjectProps* props, int32_t depth);
    // Lists the object's children below the row; false when there is nothing to list.
    bool Expand();
    // Frees the rows of the object's descendants; false when not expanded.
    bool Collapse();
    bool HasListedChildren() const;
    // The object of the same place in the mirror tree, or nil.
    TKovObjectProps* GetTwin();
    // Whether dropping this row, dragged alone, at target in mode leaves it where it is.
    bool IsOwnPlace(TKovObjectTreeItem* target, uint8_t mode);

    // Refused besides the tree's rules: the row's own place, where a drop would move nothing.
    bool CanDropOn(TFrameListItem* target, uint8_t mode) override;
    bool CanDrag() override;
    bool CanHaveChildren() override;
    int32_t GetDepth() override { return Depth; }
    int32_t GetIndent() override { return Indent; }
    void SetSelected(bool b) override;
    TItemPadding GetPadding() override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void KeyEvent(TKeyboardData& key) override;
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    TKovObjectTree* Tree = nullptr;  // not owned
    TKovObjectProps* Props = nullptr;  // not owned
    TKovObjectProps* Twin = nullptr;   // not owned
    bool TwinKnown = false;
    int32_t Depth = 0;
    TRect ExpanderRect{};
    bool HotExpander = false;
    bool Expanded = false;
    bool PendingSet = false, PendingValue = false;
};

class TKovObjectTree : public TFrameListBox {
public:
    explicit TKovObjectTree(TDrawFrame* frame);
    void Dispose() override;
    TFrameList* CreateList() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void MouseEvent(TMouseEx& mouse) override;
    // A left press that no row took (the list itself, or the box below the list): the tree
    // takes the focus and the selection and focus are cleared.
    void PressOnEmpty(const TMouseEx& mouse);

    // Shows the objects of root (nil: none). The twin tree is the editor source's root props
    // when EditorSource is set, else mirror (nil: none).
    void SetRoot(TKovObjectProps* root, TKovObjectProps* mirror = nullptr);
    TKovObjectProps* GetFocusedProps();
    // Every selected object of the shown tree, depth first, last child first; the number added.
    int32_t CollectSelected(std::vector<TKovObjectProps*>& list);
    // Expands the ancestors of the object with that GUID and focuses its row, the selection
    // left as it is. Unknown GUIDs change nothing.
    void FocusObject(const TByteString& guid);
    // Makes row the current row; it takes the focus unless a text field outside the tree
    // has it (the tree is rebound after every edit typed there).
    void FocusRow(TFrameControl* row);
    // Focuses (or, when focused, solely selects) the object's row; an unknown or empty GUID
    // clears selection and focus and gives false.
    bool SelectObject(const TByteString& guid);
    bool SetObjectSelected(TKovObjectProps* props, bool on);
    // Exactly the rows whose GUID is in list selected, the first focused; their number.
    int32_t SelectProps(std::span<TKovObjectProps* const> list);
    void EndSelectionPending(bool apply);
    // The outcome of the drag in progress, when it may drop; the drag ends in every case.
    bool GetResult(TDragResult& result);
    // The row of props, its collapsed ancestors expanded on the way; nil when not listed.
    TKovObjectTreeItem* ItemOf(TKovObjectProps* props);
    TKovObjectTreeItem* Row(int32_t index) const;
    // Fills rows for the listed children of props from firstIndex; the number filled.
    int32_t FillRows(TKovObjectProps* props, int32_t firstIndex, int32_t depth);
    // Sets the selected flag on every object of both trees (listed children only); true when
    // any changed.
    bool MarkAll(bool on);

    TKovObjectProps* Root = nullptr;        // not owned
    TKovObjectProps* MirrorRoot = nullptr;  // not owned
    // Gives the twin tree (its root props, the project's own slide); not owned.
    TKovEditorSrc* EditorSource = nullptr;
    TByteString PendingFocus;
    TTreeDragHelper* DragHelper = nullptr;  // a control of the tree
    bool Dragging = false;
    bool SelectionPending = false;
    int64_t ChangeCount = 0;
    int32_t ExpanderWidth = 11;
    // Alt+arrow on a row: move the selected objects by (dx, dy) slide pixels; true when they
    // moved. Unset: the keys do nothing.
    std::function<bool(int32_t dx, int32_t dy)> OnNudge;
    // A drop the dragged rows allow: move the objects; false when it failed.
    std::function<bool(const TDragResult& result)> OnMove;
    std::function<void(const TMouseEx& mouse)> OnContextMenu;
    // The icon of each object type (0..13); nil: none. CreateObjectTree loads the editor's.
    TRef<TImage> TypeIcons[14];
    // The icon a row of props shows: its type's, a frame's for a box nobody can see
    // (IsClearBoxFill); nil for none.
    TImage* IconOf(TKovObjectProps* props) const;
    // While set, row events are being handled by the tree itself.
    int32_t Filling = 0;
    TKovObjectTreeItem* PressedRow = nullptr;
};

// The objects tree in owner, started (its list made).
TKovObjectTree* CreateObjectTree(TFrameControl* owner);

}  // namespace kov
