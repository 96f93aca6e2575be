// qxKOVTableView - the table view of the slide panel: a list box with a header ("File Name",
// "File Size") and one row per slide of the project, kept in step with the project both ways
// (slides, current slide, selection), with renaming in place (F2), rubber-band selection,
// double clicks, and drag and drop of rows (reorder, drag out) and of files (new slides).
//
// Not the thumbnail view: both show the same project and meet only through its events. Main
// thread only; the parent owns the view and the view its rows; the project is borrowed and must
// outlive the view or be replaced through SetProject. What the view asks of its owner goes
// through TSlideViewRequests (borrowed, may be nil).
#pragma once
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxKovSlideView.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TDirectBitmap;
class TFrameCaption;
class TFrameEdit;
class TFrameHeader;
class TKOVTableView;
class TKovProject;
class TSlide;

// "2047 B", "2 KB", "2 MB", "3 GB": whole numbers, rounded down; below 0 shows 0 B.
UnicodeString FormatFileSize(int64_t bytes);

// The rows a drag image shows: at most limit of the selected rows (in order), the anchor's
// place among them, and which edges fade (only when rows were left out).
struct TDragRowChoice {
    std::vector<int32_t> Rows;
    int32_t AnchorPos = 0;
    bool FadeTop = false, FadeBottom = false;
};
TDragRowChoice ChooseDragRows(const std::vector<int32_t>& selected, int32_t anchor,
                              int32_t limit);
// The soft curve of the drag image's edges (0..255 in and out).
int32_t DragEase(int32_t x);
// The rows' caption bitmaps stacked on background (opaque), each in a slot of at least
// rowHeight, with margins, a one-pixel border in borderColor and soft right (and faded
// top/bottom) edges. Nil for no bitmaps.
TRef<TDirectBitmap> ComposeDragImage(const std::vector<TRef<TDirectBitmap>>& bitmaps,
                                     TColor32 background, TColor32 borderColor,
                                     int32_t rowHeight, bool fadeTop, bool fadeBottom);

class TFrameTableItem : public TFrameListItem {
public:
    TFrameTableItem(TFrameList* list, TKOVTableView* view);
    void Dispose() override;
    // Rebuilds the cells when the slide's undo count or index changed, then lays them out.
    // slide must be given (assertion).
    using TFrameListItem::Update;
    void Update(TSlide* slide);
    void LayoutCells();
    // Starts renaming: an edit over the name cell holding the name without its number.
    void BeginRename();
    // Stores the edit's text as the slide's name (store) or drops it, and closes the edit.
    void EndRename(bool store);

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void BubbleKey(TKeyboardData& key) override;
    void Resize() override;
    TRect GetChildrenRect() override;
    int32_t GetHeightForWidth(int32_t w) override;
    int32_t GetPreferredWidth() override;

    TKOVTableView* TableView = nullptr;
    TSlide* Slide = nullptr;
    int32_t UndoId = -1;
    int32_t BuiltIndex = -1;
    std::vector<TFrameCaption*> Cells;  // children
    TFrameEdit* RenameEdit = nullptr;   // a child while renaming
    uint8_t DragState = 0;              // 0 none, 1 armed, 2 dragging
    TMouseEx PressMouse;
    bool CanStartDrag = false;
};

class TKOVTableView : public TFrameListBox {
public:
    explicit TKOVTableView(TDrawFrame* frame);
    // The second step of creation (after the list exists): header, rows, subscriptions.
    void Build(TKovProject* project);
    void Dispose() override;

    void SetProject(TKovProject* project);
    TKovProject* GetProject() const { return FProject; }
    // The rows from the project's slides (rows are reused by index), then selection and
    // current row from the project.
    void Reload();
    void SyncCurrent();
    void SyncSelection();
    // The rows' selection into the slides; the active row's slide becomes the current one.
    void PushSelection();
    void PushCurrent();
    TFrameTableItem* Row(int32_t index) const;
    int32_t RowCount() const;

    // The insertion index at a screen point: the row under it (plus one in its lower half),
    // the row count when no row is there.
    int32_t DropIndexAt(TPoint screen);
    // Whether dropping data at index changes anything (a drag of this table's own contiguous
    // selection into itself does not).
    bool WillMove(TDragDropData* data, int32_t index);
    // Moves the project's selected slides to the gap before index, makes the first moved one
    // current and commits one undo state.
    void MoveSelectedTo(int32_t index);
    // Starts a drag of the selected rows from row (its threshold passed).
    void StartDrag(TFrameTableItem* row, const TMouseEx& mouse);
    void CancelDrag();

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void EnabledChanged() override;
    void BubbleKey(TKeyboardData& key) override;
    void MouseEvent(TMouseEx& mouse) override;

    // The rubber band, driven by the mouse records of the client and the rows.
    void BandMouse(TMouseEx& mouse, bool onRowThatDrags);
    void CancelBand();

    TFrameHeader* Header = nullptr;  // in the top panel
    TSlideViewRequests* Requests = nullptr;
    int32_t ReloadPending = 0;
    int32_t ReloadCount = 0;  // reloads done (tests read it)
    int32_t UpdateDepth = 0;
    TFrameTableItem* DragItem = nullptr;
    int32_t LastDragEffect = 0;
    int32_t MovesDone = 0;
    TFrameControl* Caret = nullptr;  // a child of the content while a drag shows a gap
    int32_t CaretIndex = -1;
    // Rubber band.
    uint8_t BandState = 0;  // 0 idle, 1 pressed, 2 band shown
    TFrameControl* Band = nullptr;  // a child of the content while shown
    TPoint BandOrigin;       // list coordinates
    TMouseEx BandPress;
    std::vector<uint8_t> SavedSelection;

private:
    void DragEnded(TFrameControl* target, bool cancelled);
    void ApplyBand(TPoint to);
    void ClientMouse(TMouseEx& mouse);
    bool OnRow(TPoint screen);
    void ShowGap(int32_t index, bool show);
    TKovProject* FProject = nullptr;
    bool FListening = false;
    bool FPushing = false;
    bool FDisposed = false;
    friend class TTableDropHelper;
};

// The view on a child frame of parent (parent owns it), showing project.
TKOVTableView* CreateKOVTableView(TFrameControl* parent, TKovProject* project);

}  // namespace kov
