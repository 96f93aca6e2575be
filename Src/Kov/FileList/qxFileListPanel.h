// qxFileListPanel - the file list's views: a zoomable grid of thumbnails, a list of rows with a
// small icon and the name, or details rows with name, size and date.
//
// The panel shows the visible items of a TFileListModel and holds item controls only for the
// items inside its viewport: scrolling, resizing and re-laying make the controls of items
// coming into view and free those leaving it (the model keeps its items). Thumbnails and icons
// are asked of a thumbnail task pool, items in view first; the pool's results come back through
// TakeResults. Main thread only; the parent owns the panel, the caller the model and the pool
// (both must outlive the panel).
#pragma once
#include "qxFrameControls.h"
#include "qxThreadImageLoader3.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kov {

class TDragDropData;
class TFileItemData;
class TFileListModel;
class TFrameEdit;
class TFrameHeader;
class TImage;

enum TFileViewMode : uint8_t { fvThumbnails = 0, fvList = 1, fvDetails = 2 };

// Zoom limits in percent: SetZoom keeps 30..450; the wheel steps by 4 % and never goes below 64
// nor past 450.
constexpr double kFileListMinZoom = 30;
constexpr double kFileListMaxZoom = 450;
constexpr double kFileListWheelMinZoom = 64;
constexpr double kFileListWheelStep = 1.04;
// The panel's event after the zoom changed.
constexpr int32_t kFileListZoomChanged = 132;

class TFrameFileListHelper_ : public TFrameControl {
public:
    // model and pool are borrowed for the panel's life; pool may be nil (no pictures).
    TFrameFileListHelper_(TDrawFrame* frame, TFileListModel* model,
                          qxThreadImageLoader3::TImageTaskPool* pool);
    void Dispose() override;
    void Resize() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Selected cells and rows on the selection colour, the focused one framed.
    void Paint(TDrawSurfaceEx* surface) override;
    // A click focuses and selects (Ctrl toggles, Shift extends from the anchor), a double click
    // opens, a right click selects and asks OnContextMenu, a left drag of selected files starts
    // an in-program drag of their paths (kDragDropFileList); Ctrl+wheel zooms the grid.
    void MouseEvent(TMouseEx& mouse) override;
    // Arrows move the focus, F2 renames, Backspace goes up, Enter opens, Ctrl+A selects all,
    // letters search by name.
    void KeyEvent(TKeyboardData& key) override;
    // While renaming: Enter applies, Escape cancels.
    void BubbleKey(TKeyboardData& key) override;

    // Opens an edit over the item with its name (no extension). False for "..", virtual and
    // missing items.
    bool StartRename(int32_t index);
    TFrameEdit* GetRenameEdit() const { return FRenameEdit; }
    // Applies the edit's text; a refusal keeps the edit open and tells OnRenameFailed why.
    bool CommitRename();
    void CancelRename();
    // The model's index at a client point, or -1.
    int32_t IndexAt(TPoint p);
    // Keeps the panel as large as its parent.
    void FillParent();

    // Frees the controls of the old view and builds those of the items in view.
    void SetViewMode(uint8_t mode);
    uint8_t GetViewMode() const { return FViewMode; }
    // Clamped to kFileListMinZoom..kFileListMaxZoom; a change re-lays the grid and fires
    // kFileListZoomChanged.
    void SetZoom(double percent);
    double GetZoom() const { return FZoom; }
    // One wheel notch with the command key: up enlarges, down shrinks.
    void WheelZoom(int32_t delta);
    TSize GetThumbSize() const { return FThumbSize; }
    void SetShowNames(bool show);
    bool GetShowNames() const { return FShowNames; }
    // The size of a grid cell or a row, scaled.
    TSize GetCellSize();
    int32_t GetColumns();
    int32_t GetContentHeight();
    int32_t GetScrollTop() const { return FScrollTop; }
    void SetScrollTop(int32_t y);
    // After the model's items changed (listing, filter, order): re-lays the controls in view.
    void ItemsChanged();
    // The cells in view are made again and ask for their pictures anew (they look different
    // under a new display profile).
    void ReloadPictures();
    // The pool's results (main thread). Thumbnails go to grid cells only; icons to rows.
    void TakeResults(qxThreadImageLoader3::TResultList& results);
    // The control showing the model's item index, or nil when it has none.
    TFrameControl* ControlOf(int32_t index) const;
    int32_t LiveControlCount() const { return int32_t(FLive.size()); }
    // What a drag of the selection carries: the paths of the selected items that are no folder.
    std::vector<UnicodeString> DraggedFiles() const;

    TFileListModel* Model() const { return FModel; }
    // The details view's column header (name, size, date) above its rows; nil in other views.
    TFrameHeader* GetHeader() const { return FHeader; }

    // Hooks of the owner (all may stay empty).
    std::function<void(int32_t index, TPoint screen)> OnContextMenu;
    std::function<void(const UnicodeString& error)> OnRenameFailed;
    // After a click or a key changed the selection or the focus.
    std::function<void()> OnSelectionChanged;
    // Asked before a drag with its paths; false cancels it.
    std::function<bool(const std::vector<UnicodeString>& files)> BeforeDrag;

private:
    void Sync();
    void UnlinkAll();
    void VisibleRange(int32_t& first, int32_t& last);
    TFrameControl* MakeControl(TFileItemData* item);
    void PlaceControl(TFrameControl* c, int32_t index);
    int32_t MaxScrollTop();
    void ClickItem(int32_t index, TShiftState shift);
    // pressed: the item the press that became the drag hit (its picture tops the drag image).
    void StartFileDrag(const TMouseEx& mouse, int32_t pressed);
    void SetDragImage(TDragDropData* data, int32_t pressed, const TMouseEx& mouse);
    void FocusAndReveal(int32_t index, bool extend = false);
    void SelectionChanged();
    TRect CellRect(int32_t index);
    int32_t HeaderHeight() const;
    int32_t RowsHeight() const;  // the height below the header
    void UpdateHeader();

    TFileListModel* FModel;                         // borrowed
    qxThreadImageLoader3::TImageTaskPool* FPool;    // borrowed
    uint8_t FViewMode = fvThumbnails;
    double FZoom = 100;
    TSize FThumbSize{168, 112};
    bool FShowNames = true;
    int32_t FScrollTop = 0;
    std::vector<TRef<TFileItemData>> FLive;  // items that hold a control of this panel
    TFrameEdit* FRenameEdit = nullptr;       // a child while renaming
    TFrameHeader* FHeader = nullptr;         // a child in the details view
    TRef<TFileItemData> FRenameItem;
    int32_t FAnchor = -1;
    int32_t FPressIndex = -1;      // a left press that may become a drag
    int32_t FLastPressIndex = -1;  // where the last left press hit
    TPoint FPressPos;
};

// A picture in 32-bit pixels (alpha in the top byte), row after row.
struct TRgbaPicture {
    int32_t Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
};

// The drag image of several files: the main picture on top at 5 x (n - 1) pixels, up to four
// others behind at 0, 5, 10 ... pixels (each scaled to the main picture's size) over a fully
// transparent background, every alpha then times 5/8. n is 1 + the pictures behind (at most 4).
TRgbaPicture ComposeDragStack(const TRgbaPicture& main,
                              const std::vector<const TRgbaPicture*>& behind);
// ComposeDragStack over images (their pictures as drawn; an image without one is left out);
// nil when main has no picture. Pictures behind beyond the stack's four are left out.
TRef<TImage> MakeFileDragImage(TImage* main, const std::vector<TImage*>& behind);

}  // namespace kov
