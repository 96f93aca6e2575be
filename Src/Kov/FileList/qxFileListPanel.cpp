// qxFileListPanel - the file list's views (see the header).
#include "qxFileListPanel.h"
#include "qxFileListView3.h"
#include "SlideCtrls2.h"
#include "qxControlsCommon.h"
#include "qxDragDrop.h"
#include "qxDrawSurface.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxFrameHeader.h"
#include "qxFrameList.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxDateUtils.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxInputTypes.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace kov {
namespace {

using qxThreadImageLoader3::TResultList;

// Shows a file model as a thumbnail grid, a plain list or details rows, and turns mouse and key
// input into selection, opening, renaming and file drags. Item controls exist just for the cells
// in view: Sync makes, places and drops them from the scroll position, and changes of size,
// scroll, mode or content end there. A control hangs on its model item through a link object, and
// FLive holds the items this panel linked. Selection and focus live in the model, so they outlast
// the controls. Pictures are asked of the pool and come back through TakeResults, which looks up
// the item afresh.
constexpr int32_t kRowHeight = 25;      // unscaled, list and details rows
constexpr int32_t kCellSpacing = 4;     // unscaled, on every side of a grid cell
constexpr int32_t kNameLine = 20;       // unscaled, the name under a thumbnail
constexpr int32_t kIconSide = 16;       // unscaled, a row's icon
constexpr int32_t kIconLeft = 2;        // unscaled, the icon's distance from the row's left
constexpr int32_t kSizeColumn = 70;     // unscaled, the details' size column and its gap
constexpr int32_t kDateColumn = 120;    // unscaled, the details' date column
constexpr int32_t kNameColumn = 180;    // unscaled, the details' name column at most
constexpr int32_t kDragStep = 5;        // pixels between the pictures of a drag stack
constexpr int32_t kDragStackMax = 5;
constexpr int32_t kDragThreshold = 5;   // pixels the pointer moves before a drag starts

// Links a view control to a model item: unlinking frees the control.
class TItemControlLink : public TRefObject {
public:
    explicit TItemControlLink(TFrameControl* control) : Control(control) {}
    void Dispose() override
    {
        if (TFrameControl* c = Control) {
            // Cleared before the free, so nothing that runs during the control's end can reach it
            // through this link.
            Control = nullptr;
            Free(c);  // the parent's reference: its end takes it out of the panel
        }
        TRefObject::Dispose();
    }
    TFrameControl* Control;  // owned through the parent's reference
};

// One row of the list and details views.
class TFrameFileListItem : public TFrameControl {
public:
    TFrameFileListItem(TDrawFrame* frame, TFileItemData* item, bool details) : TFrameControl(frame)
    {
        Name = HandToParent(new TFrameCaption(CreateChildFrame()), u"name");
        Name->SetText(item->DisplayName.empty() ? item->Name : item->DisplayName);
        if (details) {
            Size = HandToParent(new TFrameCaption(CreateChildFrame()), u"size");
            Size->SetText(item->IsFolder ? (item->IsUpItem() ? UnicodeString(u"Up")
                                                             : UnicodeString(u"Folder"))
                                         : FormatSize(item->Size));
            // The up item gets no date caption, so Date stays null and Resize has to test it.
            if (!item->IsUpItem()) {
                Date = HandToParent(new TFrameCaption(CreateChildFrame()), u"date");
                Date->SetText(FormatDateTimeRec(item->Modified, kDefaultDateFormat, 1 | 2));
            }
        }
    }
    void Dispose() override
    {
        Icon.Reset();
        TFrameControl::Dispose();
    }
    void Resize() override
    {
        const int32_t icon = Scale(kIconSide) + Scale(5);
        // In details the name ends at the name column. Unscaled and 400 wide, the name takes 21 to
        // 180, the size 180 to 240 and the date 250 to 370; in a row 200 wide the date shrinks to
        // nothing at 200.
        const int32_t nameRight = Size ? std::min(Width(), Scale(kNameColumn)) : Width();
        // The max keeps the rectangle from turning inside out in a row narrower than the icon's
        // space.
        Name->SetBoundsRect({icon, 0, std::max(icon, nameRight), Height()});
        if (Size)
            Size->SetBoundsRect({nameRight, 0, std::min(Width(), nameRight + Scale(60)), Height()});
        if (Date) {
            const int32_t left = std::min(Width(), nameRight + Scale(kSizeColumn));
            Date->SetBoundsRect({left, 0, std::min(Width(), left + Scale(kDateColumn)), Height()});
        }
    }
    // The icon at the row's left, centred on the row's height and clipped to its box.
    void Paint(TDrawSurfaceEx* surface) override
    {
        TFrameControl::Paint(surface);
        TImage* image = Icon.Get();
        if (!image || image->Params.Width < 1 || image->Params.Height < 1)
            return;
        const int32_t side = Scale(kIconSide), left = Scale(kIconLeft);
        const int32_t top = (Height() - side) / 2;
        const TRect box{left, top, left + side, top + side};
        // The offset goes negative for an image larger than the box, which then shows its middle:
        // 20 pixels in a box of 16 start 2 pixels left of it, while 12 pixels start 2 inside.
        surface->DrawImageAt(image, box, left + (side - image->Params.Width) / 2,
                             top + (side - image->Params.Height) / 2);
    }
    // Divides by 1024 until the value is below 1024 or the unit is TB, then rounds to a whole
    // number: 1536 bytes become 1.5 and read "2 KB". Beyond TB the number just keeps growing.
    static UnicodeString FormatSize(int64_t bytes)
    {
        const char16_t* units[] = {u" B", u" KB", u" MB", u" GB", u" TB"};
        double v = double(bytes);
        int u = 0;
        while (v >= 1024 && u < 4) {
            v /= 1024;
            ++u;
        }
        const int64_t whole = int64_t(std::llround(v));
        std::u16string digits;
        for (char c : std::to_string(whole))
            digits += char16_t(c);
        return UnicodeString(digits) + units[u];
    }
    TFrameCaption* Name = nullptr;  // children
    TFrameCaption* Size = nullptr;
    TFrameCaption* Date = nullptr;
    TRef<TImage> Icon;
};

// The cast holds because this code stores nothing but a TItemControlLink or null as an item's
// control. The control found may have another parent, which is why Parent() is compared with this
// before it is treated as the panel's own.
TFrameControl* LinkedControl(const TFileItemData* item)
{
    auto* link = static_cast<TItemControlLink*>(item->GetControl());
    return link ? link->Control : nullptr;
}

}  // namespace

TFrameFileListHelper_::TFrameFileListHelper_(TDrawFrame* frame, TFileListModel* model,
                                             qxThreadImageLoader3::TImageTaskPool* pool)
    : TFrameControl(frame), FModel(model), FPool(pool)
{
    // A refresh of the same folder comes back to where the list was.
    FModel->RestoreScroll = [this](TPoint p) { SetScrollTop(p.Y); };
}

void TFrameFileListHelper_::Dispose()
{
    // The event list is reached through Parent(), so the handler has to go while the parent is
    // still known.
    if (Parent())
        Parent()->GetEvents()->RemoveHandler(this);
    // The model is told before the edit disappears; otherwise it would stay in a rename that
    // nothing can finish.
    if (FRenameEdit)
        FModel->CancelRename();
    // The hook captures this, so leaving it set would let the model call into a freed panel.
    FModel->RestoreScroll = nullptr;
    FRenameEdit = nullptr;  // freed with the children
    FHeader = nullptr;
    FRenameItem.Reset();
    // The items can outlive the panel. Their links are cut before the base class frees the
    // children, or they would keep pointers to freed controls.
    UnlinkAll();
    TFrameControl::Dispose();
}

// Dropping an item's link frees its control. Items whose control has another parent are left
// alone. A following Sync finds no controls and builds them anew, which is how mode, zoom and
// caption changes take effect.
void TFrameFileListHelper_::UnlinkAll()
{
    for (const TRef<TFileItemData>& item : FLive)
        if (item->GetControl() && LinkedControl(item.Get()) &&
            LinkedControl(item.Get())->Parent() == this)
            item->SetControl(nullptr);
    FLive.clear();
}

void TFrameFileListHelper_::Resize()
{
    // Cells partly in view end at the panel's edge.
    if (Frame())
        Frame()->SetClip({0, 0, Width(), Height()}, Width() > 0 && Height() > 0);
    if (FHeader)
        FHeader->SetBoundsRect({0, 0, Width(), FHeader->Height()});
    // A new width can change the number of columns and a new height the range in view, so the
    // cells are worked out again.
    Sync();
}

void TFrameFileListHelper_::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcMouseEvent && param && sender != this) {
        // The item controls' mouse input is the panel's, in its own coordinates.
        TMouseEx m = *static_cast<TMouseEx*>(param);
        // Just the copy is changed. The screen position is what the item control and the panel
        // have in common, so the panel's own coordinates are derived from it.
        m.Pos = ScreenToClient(m.ScreenPos.X, m.ScreenPos.Y);
        MouseEvent(m);
        return;
    }
    if (code == fcResize && sender == Parent() && Parent()) {
        SetBoundsRect({0, 0, Parent()->Width(), Parent()->Height()});
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// Needs the parent to be set already and does nothing without one. The bounds are set at once as
// well, because the parent may have its final size and fire no further resize.
void TFrameFileListHelper_::FillParent()
{
    if (!Parent())
        return;
    Parent()->GetEvents()->Add(fcResize, this);
    SetBoundsRect({0, 0, Parent()->Width(), Parent()->Height()});
}

void TFrameFileListHelper_::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    const TShiftState mods = mouse.Shift & (ssCtrl | ssShift | ssAlt);
    switch (mouse.Kind) {
    case fkWheel:
        if (mouse.WheelData.Delta == 0)
            return;
        // Ctrl alone zooms, and just in the grid; no modifier scrolls; any other combination does
        // nothing.
        if (mods == ssCtrl) {
            if (FViewMode == fvThumbnails)
                WheelZoom(mouse.WheelData.Delta);
        } else if (mods == 0) {
            // One unit of delta moves one row, positive towards the top: with rows of 25 pixels a
            // delta of -3 adds 75 to the scroll position.
            SetScrollTop(FScrollTop - mouse.WheelData.Delta * GetCellSize().Height);
        }
        return;
    case fkDoubleClick:
        // A second press on the item just clicked opens it; elsewhere it is a press.
        if (mouse.Button == fbLeft && IndexAt(mouse.Pos) >= 0 &&
            IndexAt(mouse.Pos) == FLastPressIndex) {
            FModel->FocusIndex(FLastPressIndex);
            FModel->OpenFocused();
            // Brings the controls in line with whatever opening the item did to the model.
            ItemsChanged();
            return;
        }
        [[fallthrough]];
    case fkDown: {
        // Pressing the panel accepts an open rename. The index is looked up afterwards, so that it
        // fits the list as the commit left it.
        if (FRenameEdit)
            CommitRename();
        SetFocus();
        const int32_t index = IndexAt(mouse.Pos);
        FPressIndex = mouse.Button == fbLeft ? index : -1;
        // FPressIndex ends with the release or the start of a drag. This copy stays, so that a
        // double click can tell whether its first press hit the same item.
        FLastPressIndex = FPressIndex;
        FPressPos = mouse.Pos;
        if (mouse.Button == fbLeft) {
            ClickItem(index, mods);
        } else if (mouse.Button == fbRight) {
            // A right press on a selected item keeps the whole selection for the menu; on an
            // unselected one it selects that item alone. On empty space the selection stays and
            // the menu gets -1.
            if (index >= 0 && !FModel->IsSelected(index))
                ClickItem(index, 0);
            if (OnContextMenu)
                OnContextMenu(index, mouse.ScreenPos);
        }
        return;
    }
    case fkUp:
        FPressIndex = -1;
        return;
    case fkMove:
        // The larger of the two distances counts: a move of 5 pixels is still a click, 6 pixels in
        // either direction start the drag.
        if (FPressIndex >= 0 && (mouse.Shift & ssLeft) &&
            std::max(std::abs(mouse.Pos.X - FPressPos.X), std::abs(mouse.Pos.Y - FPressPos.Y)) >
                kDragThreshold) {
            // The press ends here, but the drag image still needs the picture it hit.
            const int32_t pressed = std::exchange(FPressIndex, -1);
            StartFileDrag(mouse, pressed);
        }
        return;
    default:
        return;
    }
}

// Turns a point into an item index, or -1 outside the items. With cells of 100 by 120, 3 columns,
// no header and a scroll of 130, the point (250, 50) is in column 2 and row (50 + 130) / 120 = 1,
// so the index is 5. The spacing around a grid cell counts as part of it.
int32_t TFrameFileListHelper_::IndexAt(TPoint p)
{
    if (p.X < 0 || p.Y < 0 || p.X >= Width() || p.Y >= Height())
        return -1;
    const TSize cell = GetCellSize();
    const int32_t cols = GetColumns();
    const int32_t col = p.X / std::max(1, cell.Width);
    // The strip right of the last full column belongs to no item; without this test it would hit
    // the first item of the next row.
    if (col >= cols)
        return -1;
    if (p.Y < HeaderHeight())
        return -1;
    const int32_t index =
        (p.Y - HeaderHeight() + FScrollTop) / std::max(1, cell.Height) * cols + col;
    return index < FModel->GetCount() ? index : -1;
}

void TFrameFileListHelper_::ClickItem(int32_t index, TShiftState mods)
{
    if (index < 0) {
        // Clicking empty space clears the selection, but with a modifier held it is left as it is,
        // so a missed Ctrl or Shift click loses nothing.
        if (mods == 0) {
            for (int32_t i = 0; i < FModel->GetCount(); ++i)
                FModel->SetSelected(i, false);
            SelectionChanged();
        }
        return;
    }
    if (mods == ssCtrl) {
        FModel->SetSelected(index, !FModel->IsSelected(index));
        FAnchor = index;
    } else if (mods == ssShift && FAnchor >= 0 && FAnchor < FModel->GetCount()) {
        // The anchor stays where it is, so further Shift clicks reshape one range: with the anchor
        // at 4, a click on 2 selects 2 to 4 and a click on 7 then selects 4 to 7. Without a valid
        // anchor, Shift acts as a plain click.
        const int32_t a = std::min(FAnchor, index), b = std::max(FAnchor, index);
        for (int32_t i = 0; i < FModel->GetCount(); ++i)
            FModel->SetSelected(i, i >= a && i <= b);
    } else if (!FModel->IsSelected(index)) {
        for (int32_t i = 0; i < FModel->GetCount(); ++i)
            FModel->SetSelected(i, i == index);
        FAnchor = index;
    } else {
        // An item already selected keeps the others selected too. The press may be the start of a
        // drag, and DraggedFiles takes the whole selection.
        FAnchor = index;
    }
    FModel->FocusIndex(index);
    SelectionChanged();
}

// Collects the files and asks BeforeDrag before any drag exists, so a refusal leaves nothing to
// undo. The file list and the picture are then added to the data StartDrag returned.
void TFrameFileListHelper_::StartFileDrag(const TMouseEx& mouse, int32_t pressed)
{
    const std::vector<UnicodeString> files = DraggedFiles();
    if (files.empty() || GetDragDropManager()->IsDragging())
        return;  // folders alone are not dragged
    if (BeforeDrag && !BeforeDrag(files))
        return;
    // Both callbacks hand back what they were given, so the panel neither changes the effect nor
    // acts on the drag's end.
    TDragDropData* data = StartDrag(
        this, mouse, [](TFrameControl*, TDragDropData*, const TMouseEx&, int32_t e) { return e; },
        [](TFrameControl*, TDragDropData*, const TMouseEx&, bool cancelled) { return cancelled; });
    if (!data)
        return;
    auto list = New<TStringList>();
    for (const UnicodeString& f : files)
        list->Add(f);
    WriteFileList(*data->AddFormat(kDragDropFileList, 1), *list);
    SetDragImage(data, pressed, mouse);
}

void TFrameFileListHelper_::SetDragImage(TDragDropData* data, int32_t pressed,
                                         const TMouseEx& mouse)
{
    // The image floats in a window of its own: only a list in a window shows one, and only the
    // thumbnail grid has pictures to stack.
    if (!data || FViewMode != fvThumbnails || !FormServicesOf(this))
        return;
    auto tileOf = [this](int32_t index) {
        return dynamic_cast<TFrameSlideItem*>(ControlOf(index));
    };
    TFrameSlideItem* top = tileOf(pressed);
    // Without a loaded picture on the pressed tile the drag goes on, just without an image.
    if (!top || !top->Image)
        return;
    std::vector<TImage*> behind;
    // One place of the five is kept for the pressed picture, so at most four others are gathered,
    // in model order.
    for (int32_t i = 0; i < FModel->GetCount() && int32_t(behind.size()) + 1 < kDragStackMax;
         ++i) {
        TFileItemData* item = FModel->GetItem(i);
        if (i == pressed || !item->Selected || item->IsFolder || item->IsUpItem())
            continue;
        if (TFrameSlideItem* tile = tileOf(i); tile && tile->Image)
            behind.push_back(tile->Image.Get());
    }
    TRef<TImage> image = MakeFileDragImage(top->Image.Get(), behind);
    if (!image)
        return;
    // The pressed picture keeps its place under the pointer: where it is drawn, moved as far as
    // the pointer went since the press (the drag starts only past the threshold, and one move
    // may go far past it). The pictures behind peek out above and left.
    const TRect drawn = top->GetDrawnImageRect();
    const TPoint p = top->ClientToScreen(drawn.Left, drawn.Top);
    const int32_t dx = mouse.Pos.X - FPressPos.X, dy = mouse.Pos.Y - FPressPos.Y;
    // The counterpart of grow in ComposeDragStack, where the top picture sits down and right of
    // the stack's corner. With two pictures behind, one drawn at (200, 100) and a pointer moved by
    // (8, -3), the image goes to (198, 87).
    const int32_t shift = kDragStep * int32_t(behind.size());  // at most four behind
    data->SetImage(image.Detach(), {p.X + dx - shift, p.Y + dy - shift});
}

void TFrameFileListHelper_::FocusAndReveal(int32_t index, bool extend)
{
    if (index < 0 || index >= FModel->GetCount())
        return;
    // Extending keeps the anchor, so Shift with the arrow keys grows or shrinks one range
    // from the item the selection started at.
    if (extend && (FAnchor < 0 || FAnchor >= FModel->GetCount()))
        FAnchor = std::max(0, FModel->GetFocusedIndex());
    if (!extend)
        FAnchor = index;
    // Without extend the anchor has just become index, so the range is that one item and the same
    // loop serves both cases.
    const int32_t a = std::min(FAnchor, index), b = std::max(FAnchor, index);
    FModel->FocusIndex(index);
    for (int32_t i = 0; i < FModel->GetCount(); ++i)
        FModel->SetSelected(i, i >= a && i <= b);
    SelectionChanged();
    const int32_t h = GetCellSize().Height;
    // Scrolls no further than needed. With rows of 25 pixels, 100 pixels of room and a scroll of
    // 0, index 5 starts at 125 and the list moves to 50, which puts the row at the lower edge.
    const int32_t top = index / GetColumns() * h;
    if (top < FScrollTop)
        SetScrollTop(top);
    else if (top + h > FScrollTop + RowsHeight())
        SetScrollTop(top + h - RowsHeight());
}

void TFrameFileListHelper_::KeyEvent(TKeyboardData& key)
{
    // While a name is edited, keys are not list commands; BubbleKey deals with Return and Escape.
    if (FRenameEdit)
        return;
    const TShiftState mods = key.Shift & (ssCtrl | ssShift | ssAlt);
    const uint32_t command = mods == ssCtrl ? kCommandModifier : 0;
    const int32_t focused = FModel->GetFocusedIndex();
    if (key.Kind == kdKeyDown) {
        const int32_t cols = GetColumns();
        // With nothing focused (-1), Right and Down lead to item 0, while Left and Up fall below
        // zero. A target outside the list moves nothing and leaves the key unhandled.
        int32_t target = -2;
        switch (key.Key) {
        case vkLeft: target = focused - 1; break;
        case vkRight: target = focused + 1; break;
        case vkUp: target = focused - cols; break;
        case vkDown: target = focused < 0 ? 0 : focused + cols; break;
        case vkHome: target = 0; break;
        case vkEnd: target = FModel->GetCount() - 1; break;
        case vkF1 + 1:
            // F2, the key after F1, counts as handled just when the model agreed to the rename.
            key.Handled = StartRename(focused);
            return;
        case vkBack:
        case vkReturn:
            // Backspace and Return reach the model as characters, and the controls are synced
            // afterwards whatever the model did with them.
            key.Handled = FModel->HandleKey(kKeyChar, char16_t(key.Key), command);
            ItemsChanged();
            return;
        default:
            key.Handled = FModel->HandleKey(kKeyDown, char16_t(key.Key), command);
            return;
        }
        if ((mods == 0 || mods == ssShift) && target >= 0 && target < FModel->GetCount()) {
            FocusAndReveal(target, mods == ssShift);
            key.Handled = true;
        }
        return;
    }
    // Codes up to 32 leave out the space and control characters. A letter that matches no item
    // still counts as handled.
    if (key.Kind == kdChar && key.Key > 32 && command == 0) {
        const int32_t found = FModel->FindByPrefix(char16_t(key.Key));
        if (found >= 0)
            FocusAndReveal(found);
        key.Handled = true;
    }
}

// Takes the keys that the rename edit left unhandled. Return counts as handled even when the
// commit fails and the edit stays open.
void TFrameFileListHelper_::BubbleKey(TKeyboardData& key)
{
    if (FRenameEdit && key.Kind == kdKeyDown && !key.Handled) {
        if (key.Key == vkReturn) {
            CommitRename();
            key.Handled = true;
        } else if (key.Key == vkEscape) {
            CancelRename();
            key.Handled = true;
        }
    }
    if (!key.Handled)
        TFrameControl::BubbleKey(key);
}

bool TFrameFileListHelper_::StartRename(int32_t index)
{
    if (FRenameEdit)
        CancelRename();
    UnicodeString text;
    // The model decides whether the item can be renamed and supplies the text to edit. On refusal
    // no edit appears and focus and selection stay as they were.
    if (!FModel->BeginRename(index, text))
        return false;
    // Comes before the edit is placed, because revealing the item can change FScrollTop, from
    // which y is computed.
    FocusAndReveal(index);
    // Holds the item itself and not its index, so CommitRename can find it again if the order has
    // changed.
    FRenameItem = TRef<TFileItemData>::Share(FModel->GetItem(index));
    FRenameEdit = HandToParent(new TFrameEdit(CreateChildFrame()), u"renameedit");
    FRenameEdit->SetText(text);
    const TSize cell = GetCellSize();
    const int32_t cols = GetColumns();
    const int32_t x = FViewMode == fvThumbnails ? index % cols * cell.Width : Scale(kIconSide + 5);
    const int32_t y = index / cols * cell.Height - FScrollTop + HeaderHeight();
    const int32_t h = Scale(kRowHeight);
    const int32_t w = FViewMode == fvThumbnails ? cell.Width : std::min(Width(), Scale(kNameColumn));
    // The edit covers the bottom of the cell: the whole row in the list modes, the name's place in
    // the grid. With cells of 100 by 148, 3 columns, no scroll and a height of 25, index 4 gets
    // (100, 271) to (200, 296).
    FRenameEdit->SetBoundsRect({x, y + cell.Height - h, x + w, y + cell.Height});
    FRenameEdit->SetFocus();
    return true;
}

bool TFrameFileListHelper_::CommitRename()
{
    if (!FRenameEdit)
        return false;
    UnicodeString error;
    if (!FModel->ApplyRename(FRenameEdit->GetText(), error)) {
        // The edit stays for another try; the item keeps its name.
        UnicodeString ignored;
        const int32_t index = FModel->IndexOf(FRenameItem.Get());
        // The rename is begun again in the model for the next try. If the item is gone or the
        // model refuses, the edit goes too; the error is reported in both cases.
        if (index < 0 || !FModel->BeginRename(index, ignored)) {
            CancelRename();
        }
        if (OnRenameFailed)
            OnRenameFailed(error);
        return false;
    }
    FRenameItem.Reset();
    // The field is emptied before the free, so anything that the edit's end sets off finds no
    // rename open.
    TFrameEdit* edit = std::exchange(FRenameEdit, nullptr);
    Free(edit);
    SetFocus();
    // A new name can move the item to another place, so the cells are worked out again.
    ItemsChanged();
    return true;
}

void TFrameFileListHelper_::CancelRename()
{
    // Without an edit there is nothing to cancel, so repeated calls do no harm to the focus or the
    // model.
    if (!FRenameEdit)
        return;
    FModel->CancelRename();
    FRenameItem.Reset();
    TFrameEdit* edit = std::exchange(FRenameEdit, nullptr);
    Free(edit);
    SetFocus();
}

void TFrameFileListHelper_::SetViewMode(uint8_t mode)
{
    if (mode > fvDetails || mode == FViewMode)
        return;
    // Must come before the mode changes hands: Sync and TakeResults cast controls by FViewMode
    // alone, so no control of the old mode may stay linked.
    UnlinkAll();
    FViewMode = mode;
    FScrollTop = 0;
    // Comes before Sync, because the header's height shifts the rows and reduces the room for
    // them.
    UpdateHeader();
    Sync();
}

void TFrameFileListHelper_::UpdateHeader()
{
    if (FViewMode != fvDetails) {
        if (TFrameHeader* h = std::exchange(FHeader, nullptr))
            Free(h);
        return;
    }
    if (FHeader || !Frame())
        return;
    FHeader = CreateFrameHeader(Frame());
    // The widths are the constants that the rows use in their own Resize, which keeps headings and
    // values aligned. The size column is 70 wide while the row's caption takes 60, leaving a gap
    // of 10 before the date.
    FHeader->AddColumn(Scale(kNameColumn))->SetText(u"Name");
    FHeader->AddColumn(Scale(kSizeColumn))->SetText(u"Size");
    FHeader->AddColumn(Scale(kDateColumn))->SetText(u"Date");
    FHeader->SetBoundsRect({0, 0, Width(), FHeader->Height()});
}

// Zero without a header, so the position code can add it in whatever mode.
int32_t TFrameFileListHelper_::HeaderHeight() const
{
    return FHeader ? FHeader->Height() : 0;
}

int32_t TFrameFileListHelper_::RowsHeight() const
{
    return std::max(0, Height() - HeaderHeight());
}

void TFrameFileListHelper_::SetZoom(double percent)
{
    const double z = std::clamp(percent, kFileListMinZoom, kFileListMaxZoom);
    // Compares the clamped value, so zooming on past an end rebuilds nothing and fires no event.
    if (z == FZoom)
        return;
    FZoom = z;
    if (FViewMode == fvThumbnails) {
        // Every cell changes its size: build them again at the new size (pictures that still
        // cover their area are kept by the pool's cache of the loader).
        UnlinkAll();
        FScrollTop = std::min(FScrollTop, MaxScrollTop());
        Sync();
    }
    // Fires in the row modes too: the zoom is kept there and shows once the grid is back.
    FireEvent(kFileListZoomChanged, nullptr);
}

void TFrameFileListHelper_::WheelZoom(int32_t delta)
{
    // Just the sign of delta counts. The steps multiply and divide by one factor, so a step up
    // undoes a step down unless an end was reached.
    double z = delta > 0 ? FZoom * kFileListWheelStep : FZoom / kFileListWheelStep;
    // The wheel stops at the full-screen slider's end as well as at its own floor.
    z = std::clamp(z, kFileListWheelMinZoom, kFileListMaxZoom);
    SetZoom(z);
}

void TFrameFileListHelper_::SetShowNames(bool show)
{
    if (show == FShowNames)
        return;
    FShowNames = show;
    if (FViewMode == fvThumbnails) {
        // Names change the cell's height and the tiles take FShowNames when they are made, so they
        // are built again.
        UnlinkAll();
        Sync();
    }
}

// Rows span the panel, at least 1 pixel wide. A grid cell is the zoomed picture area plus spacing
// on both sides and the name line: a thumb size of 100 by 80 at zoom 150 with names gives,
// unscaled, 150 + 8 = 158 by 120 + 20 + 8 = 148.
TSize TFrameFileListHelper_::GetCellSize()
{
    if (FViewMode != fvThumbnails)
        return {std::max(1, Width()), Scale(kRowHeight)};
    const double f = FZoom * 0.01;
    return {Scale(FThumbSize.Width * f) + 2 * Scale(kCellSpacing),
            Scale(FThumbSize.Height * f) + (FShowNames ? Scale(kNameLine) : 0) +
                2 * Scale(kCellSpacing)};
}

int32_t TFrameFileListHelper_::GetColumns()
{
    if (FViewMode != fvThumbnails)
        return 1;
    // At least one column even in a panel narrower than a cell, since callers divide by the
    // result. A width of 500 with cells of 158 gives 3.
    return std::max(1, Width() / std::max(1, GetCellSize().Width));
}

int32_t TFrameFileListHelper_::GetContentHeight()
{
    const int32_t cols = GetColumns();
    // Rounds up, so a last row that is partly filled counts: 7 items in 3 columns make 3 rows, and
    // an empty list makes none.
    const int32_t rows = (FModel->GetCount() + cols - 1) / cols;
    return rows * GetCellSize().Height;
}

int32_t TFrameFileListHelper_::MaxScrollTop()
{
    return std::max(0, GetContentHeight() - RowsHeight());
}

void TFrameFileListHelper_::SetScrollTop(int32_t y)
{
    y = std::clamp(y, 0, MaxScrollTop());
    // The early return also saves a Sync when the list is already at the end it is pushed against.
    if (y == FScrollTop)
        return;
    FScrollTop = y;
    // Recorded in the model, which can hand a position back through the RestoreScroll hook.
    FModel->ScrollPos = {0, y};
    Sync();
}

// To be called after the model's items changed. A shorter list may end above the present position,
// so that is pulled back before the controls are synced.
void TFrameFileListHelper_::ItemsChanged()
{
    FScrollTop = std::min(FScrollTop, MaxScrollTop());
    Sync();
}

// Tiles ask for their picture when Sync makes them, so dropping the controls is what brings new
// requests.
void TFrameFileListHelper_::ReloadPictures()
{
    UnlinkAll();
    Sync();
}

// Gives a half-open range of whole rows, with rows partly in view included. With cells 100 high, 3
// columns, a scroll of 130 and 250 pixels of room, first is 1 * 3 = 3 and last is 479 / 100 * 3 =
// 12, both then held to the item count.
void TFrameFileListHelper_::VisibleRange(int32_t& first, int32_t& last)
{
    const int32_t cols = GetColumns();
    const int32_t h = std::max(1, GetCellSize().Height);
    first = (FScrollTop / h) * cols;
    last = ((FScrollTop + RowsHeight() + h - 1) / h) * cols;
    first = std::clamp(first, 0, FModel->GetCount());
    last = std::clamp(last, first, FModel->GetCount());
}

// Brings the controls in line with the model and the scroll position in three steps: drop what
// left the view, make or place what is in it, then put the missing pictures first in the pool. It
// can be repeated freely, since a control that still fits is just placed again.
void TFrameFileListHelper_::Sync()
{
    int32_t first = 0, last = 0;
    VisibleRange(first, last);
    // Controls of items gone, filtered out or scrolled away go first.
    std::vector<TRef<TFileItemData>> keep;
    for (TRef<TFileItemData>& item : FLive) {
        // Looked up afresh, since items may have moved. A hidden item gets -1, which is below
        // first and so loses its control.
        const int32_t index = item->Visible ? FModel->IndexOf(item.Get()) : -1;
        TFrameControl* c = LinkedControl(item.Get());
        if (!c || c->Parent() != this)
            continue;  // the model dropped or replaced it
        if (index < first || index >= last)
            item->SetControl(nullptr);
        else
            keep.push_back(std::move(item));
    }
    // FLive now holds just the items that keep their control; the loop below adds the new ones.
    FLive.swap(keep);
    for (int32_t i = first; i < last; ++i) {
        TFileItemData* item = FModel->GetItem(i);
        TFrameControl* c = LinkedControl(item);
        if (!c || c->Parent() != this) {
            c = MakeControl(item);
            c->GetEvents()->Add(fcMouseEvent, this);
            // From here the control lives as long as the item's link: setting the item's control
            // to null or to another link ends it.
            item->SetControl(TRef<TRefObject>::Adopt(new TItemControlLink(c)));
            FLive.push_back(TRef<TFileItemData>::Share(item));
            PlaceControl(c, i);
            // Rows asked for their icon in MakeControl, tiles ask here once they have their place.
            // The up item and virtual nodes have no OnImageWanted handler and are passed over.
            if (FViewMode == fvThumbnails && !item->IsUpItem() && !item->Virtual)
                static_cast<TFrameSlideItem*>(c)->RequestImage(false);
        } else {
            PlaceControl(c, i);
        }
    }
    if (Frame())
        Frame()->Invalidate();
    // The pool serves the items in view top to bottom before the rest.
    if (FPool)
        for (int32_t i = last - 1; i >= first; --i) {
            // Runs from last to first because each item moved to the front overtakes the one moved
            // before it: for 3, 4 and 5 the pool ends with 3 ahead of 4 and 5.
            TFileItemData* item = FModel->GetItem(i);
            auto* tile = FViewMode == fvThumbnails
                             ? static_cast<TFrameSlideItem*>(LinkedControl(item))
                             : nullptr;
            if (tile && !tile->Image)
                FPool->MoveToFront(item->FullPath);
        }
}

// In panel coordinates with the scroll taken off. Grid cells lose the spacing on every side: with
// cells of 158 by 148, 3 columns, no scroll and a spacing of 4, index 4 gives (162, 152) to (312,
// 292). Rows start below the header.
TRect TFrameFileListHelper_::CellRect(int32_t index)
{
    const TSize cell = GetCellSize();
    const int32_t cols = GetColumns();
    const int32_t x = (index % cols) * cell.Width;
    const int32_t y = (index / cols) * cell.Height - FScrollTop;
    if (FViewMode != fvThumbnails)
        return {0, y + HeaderHeight(), Width(), y + HeaderHeight() + cell.Height};
    const int32_t s = Scale(kCellSpacing);
    return {x + s, y + s, x + cell.Width - s, y + cell.Height - s};
}

void TFrameFileListHelper_::PlaceControl(TFrameControl* c, int32_t index)
{
    const TRect r = CellRect(index);
    c->SetBoundsRect(r);
    // A row scrolled partly under the header shows only its part below it.
    if (FHeader && c->Frame()) {
        // With a header 24 high and a row whose top is at 14, the first 10 pixels are cut. A row
        // clear of the header gets its clip switched off again, which matters because controls are
        // reused while scrolling.
        const int32_t hidden = std::max(0, HeaderHeight() - r.Top);
        c->Frame()->SetClip({0, hidden, r.Width(), r.Height()}, hidden > 0);
    }
}

void TFrameFileListHelper_::Paint(TDrawSurfaceEx* surface)
{
    TControlStyles* s = GetStyles();
    // A style colour of 0 counts as not set and gives way to the fixed one.
    const TColor32 fill = s && s->SelFone ? s->SelFone : 0xFF2F5F8Fu;
    const TColor32 frame = s && s->SelFrameColor ? s->SelFrameColor : 0xFF6FA0D0u;
    const int32_t focused = FModel->GetFocusedIndex();
    int32_t first = 0, last = 0;
    VisibleRange(first, last);
    for (int32_t i = first; i < last; ++i) {
        const TRect r = CellRect(i);
        // The selection is the panel's drawing and not the item control's, so SelectionChanged
        // needs a repaint but no new controls.
        if (FModel->IsSelected(i))
            surface->FillRect(r, fill);
        // Shown just while the panel has the input focus, as four strips of one pixel inside the
        // cell.
        if (i == focused && Focused()) {
            surface->FillRect({r.Left, r.Top, r.Right, r.Top + 1}, frame);
            surface->FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, frame);
            surface->FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, frame);
            surface->FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, frame);
        }
    }
}

void TFrameFileListHelper_::SelectionChanged()
{
    if (Frame())
        Frame()->Invalidate();
    if (OnSelectionChanged)
        OnSelectionChanged();
}

TFrameControl* TFrameFileListHelper_::MakeControl(TFileItemData* item)
{
    if (FViewMode != fvThumbnails) {
        auto* row = HandToParent(new TFrameFileListItem(CreateChildFrame(), item,
                                                        FViewMode == fvDetails),
                                 item->FullPath);
        if (FPool && !item->IconLocation.empty()) {
            const TSize icon{Scale(kIconSide), Scale(kIconSide)};
            // An icon already in the cache is shown at once. Otherwise the task carries the item's
            // full path as its key, by which TakeResults finds the row again.
            if (TImage* cached = FPool->FindCachedIcon(item->IconLocation, icon))
                row->Icon = TRef<TImage>::Share(cached);
            else
                FPool->AddTask(item->FullPath, item->IconLocation, icon, false, false);
        }
        return row;
    }
    TFrameSlideItem* tile = CreateSlideItem(this, this, item->FullPath);
    tile->SetKey(item->FullPath);
    tile->SetCaption(item->DisplayName.empty() ? item->Name : item->DisplayName);
    tile->Theme->ShowCaption = FShowNames;
    if (FPool && !item->IsUpItem() && !item->Virtual) {
        // The handler copies the pool's pointer and does not capture this, so the pool has to
        // outlive the tiles.
        qxThreadImageLoader3::TImageTaskPool* pool = FPool;
        tile->OnImageWanted = [pool](TFrameSlideItem* t, const UnicodeString& key, TSize wanted) {
            pool->AddTask(key, key, wanted, true, t->IsVisibleInOwner());
        };
    }
    // A folder shows the folder icon from the start. Its side is the shorter one of the zoomed
    // picture area: a thumb size of 100 by 80 at zoom 150 gives 120. If scaling yields nothing,
    // the icon is used at its own size.
    if (item->IsFolder) {
        TRef<TImage> folder = qxThreadImageLoader3::GetFolderIconImage();
        if (folder) {
            const int32_t side = std::max(1, std::min(Scale(FThumbSize.Width * FZoom * 0.01),
                                                      Scale(FThumbSize.Height * FZoom * 0.01)));
            TRef<TImage> fitted = qxThreadImageLoader3::ScaleImageToFit(folder.Get(),
                                                                        {side, side});
            tile->SetImage(fitted ? fitted.Get() : folder.Get());
        }
    }
    return tile;
}

// Null for an item without a control, such as one out of view, and for a control with another
// parent.
TFrameControl* TFrameFileListHelper_::ControlOf(int32_t index) const
{
    TFileItemData* item = FModel->GetItem(index);
    TFrameControl* c = item ? LinkedControl(item) : nullptr;
    return c && c->Parent() == this ? c : nullptr;
}

// Hands finished pictures to the controls that still want them. The item may have gone or scrolled
// away since the request, so it is looked up again; a result that is not used keeps its image for
// the caller.
void TFrameFileListHelper_::TakeResults(TResultList& results)
{
    for (TRef<qxThreadImageLoader3::TThreadImageData>& r : results) {
        if (!r || !r->Image)
            continue;
        if (r->Thumbnail && FViewMode != fvThumbnails)
            continue;  // asked by a grid that is gone
        // Thumbnails are found by file name, icons by the key, which is the full path that
        // MakeControl passed.
        TFileItemData* item = FModel->FindItem(r->Thumbnail ? r->FileName : r->Key);
        TFrameControl* c = item ? LinkedControl(item) : nullptr;
        if (!c || c->Parent() != this)
            continue;
        if (FViewMode == fvThumbnails) {
            auto* tile = static_cast<TFrameSlideItem*>(c);
            if (tile->GetKey() != r->Key)
                continue;
            tile->SetImageIfFits(r->Image.Get(), r->Size, r->Size, true);
        } else {
            static_cast<TFrameFileListItem*>(c)->Icon = std::move(r->Image);
            if (c->Frame())
                c->Frame()->Invalidate();
        }
        // An empty image tells the caller that this result was consumed.
        r->Image.Reset();
    }
}

std::vector<UnicodeString> TFrameFileListHelper_::DraggedFiles() const
{
    std::vector<UnicodeString> paths;
    for (int32_t i = 0; i < FModel->GetCount(); ++i) {
        TFileItemData* item = FModel->GetItem(i);
        if (item->Selected && !item->IsFolder && !item->IsUpItem())
            paths.push_back(item->FullPath);
    }
    return paths;
}

// Draws the pictures from back to front, each 5 pixels further down and right, all at the main
// picture's size. A main picture of 100 by 80 with two behind gives 110 by 90, with the pictures
// at 0, 5 and 10. More than four behind are ignored, and corners that no picture covers stay
// transparent.
TRgbaPicture ComposeDragStack(const TRgbaPicture& main,
                              const std::vector<const TRgbaPicture*>& behind)
{
    const int32_t n = std::min<int32_t>(int32_t(behind.size()) + 1, kDragStackMax);
    const int32_t grow = kDragStep * (n - 1);
    TRgbaPicture out;
    out.Width = main.Width + grow;
    out.Height = main.Height + grow;
    out.Pixels.assign(size_t(out.Width) * size_t(out.Height), 0u);
    const auto draw = [&out, &main](const TRgbaPicture& p, int32_t at) {
        if (p.Width < 1 || p.Height < 1)
            return;
        for (int32_t y = 0; y < main.Height; ++y)
            for (int32_t x = 0; x < main.Width; ++x) {
                // Nearest pixel of p at the main picture's size.
                const int32_t sx = int32_t(int64_t(x) * p.Width / main.Width);
                // The 64-bit product keeps large sizes from overflowing. Halving a height of 200
                // to 100 takes row 60 for y = 30.
                const int32_t sy = int32_t(int64_t(y) * p.Height / main.Height);
                const uint32_t c = p.Pixels[size_t(sy) * size_t(p.Width) + size_t(sx)];
                // Pixels are replaced, not blended; a fully transparent one leaves what lies
                // beneath.
                if ((c >> 24) != 0)
                    out.Pixels[size_t(y + at) * size_t(out.Width) + size_t(x + at)] = c;
            }
    };
    for (int32_t k = 0; k < n - 1; ++k)
        draw(*behind[size_t(k)], kDragStep * k);
    // Drawn last, so that the pressed picture lies on top.
    draw(main, grow);
    // Scales the alpha to five eighths once the stack is complete, so the pictures do not show
    // through one another: 255 becomes 159, and 0 stays 0.
    for (uint32_t& c : out.Pixels)
        c = (c & 0x00FFFFFFu) | (((c >> 24) * 5 / 8) << 24);
    return out;
}

namespace {

// The image's picture as 32-bit pixels (ComposeDragStack scales it to the top picture). The
// file list's thumbnails are 24-bit: both depths are read, the 24-bit ones as opaque.
bool ReadRgba(TImage* image, TRgbaPicture& out)
{
    TSysBitmap* b = image ? GetImageSysBitmap(image, true, false, false) : nullptr;
    if (!b || b->Width() < 1 || b->Height() < 1)
        return false;
    const int32_t depth = b->BytesPerPixel();
    // Other depths are refused before out is touched. Pixels are packed with alpha in the top
    // byte, then red, green and blue.
    if (depth != 3 && depth != 4)
        return false;
    out.Width = b->Width();
    out.Height = b->Height();
    out.Pixels.assign(size_t(out.Width) * size_t(out.Height), 0u);
    for (int32_t y = 0; y < out.Height; ++y) {
        uint32_t* to = out.Pixels.data() + size_t(y) * size_t(out.Width);
        if (depth == 4) {
            const TFColorA* row = b->Row32(y);
            for (int32_t x = 0; x < out.Width; ++x)
                to[x] = (uint32_t(row[x].a) << 24) | (uint32_t(row[x].r) << 16) |
                        (uint32_t(row[x].g) << 8) | row[x].b;
        } else {
            const TFColor* row = b->Row24(y);
            for (int32_t x = 0; x < out.Width; ++x)
                to[x] = 0xFF000000u | (uint32_t(row[x].r) << 16) | (uint32_t(row[x].g) << 8) |
                        row[x].b;
        }
    }
    return true;
}

}  // namespace

TRef<TImage> MakeFileDragImage(TImage* main, const std::vector<TImage*>& behind)
{
    TRgbaPicture top;
    // Without a readable main picture there is no image at all, while an unreadable one behind is
    // skipped and does not use up a place in the stack.
    if (!ReadRgba(main, top))
        return {};
    std::vector<TRgbaPicture> back;
    back.reserve(behind.size());
    for (TImage* image : behind) {
        if (back.size() + 1 >= size_t(kDragStackMax))
            break;
        TRgbaPicture p;
        if (ReadRgba(image, p))
            back.push_back(std::move(p));
    }
    std::vector<const TRgbaPicture*> refs;
    // Pointers are taken once back is complete, as adding to a vector can move its elements.
    for (const TRgbaPicture& p : back)
        refs.push_back(&p);
    const TRgbaPicture stack = ComposeDragStack(top, refs);
    TRef<TDirectBitmap> bmp =
        TRef<TDirectBitmap>::Adopt(new TDirectBitmap(stack.Width, stack.Height, A8R8G8B8));
    for (int32_t y = 0; y < stack.Height; ++y) {
        auto* row = reinterpret_cast<TFColorA*>(bmp->Row(y));
        for (int32_t x = 0; x < stack.Width; ++x) {
            const uint32_t c = stack.Pixels[size_t(y) * size_t(stack.Width) + size_t(x)];
            // Unpacks in the order blue, green, red, alpha: 0x9F102030 is stored as 30, 20, 10,
            // 9F.
            row[x] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
        }
    }
    return CreateImageFromBitmap(bmp.Get(), true, u"file drag");
}

}  // namespace kov
