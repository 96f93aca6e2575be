// qxKOVTableView - the table view of the slide panel.
#include "qxKOVTableView.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "SysPixelFormat.h"
#include "qxApplication.h"
#include "qxBitmap.h"
#include "qxControlsCommon.h"
#include "qxDragDrop.h"
#include "qxDragDropFrameList.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxStdFrameEdit.h"
#include "qxFrameHeader.h"
#include "qxFormServices.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxTextServices.h"
#include "qxUTF8.h"
#include "qxVirtualSelection.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kov {

namespace {

// The sizes are unscaled: row height and column width go through ScaleY and ScaleX where they are
// used, while the drag threshold is compared with screen coordinates as it stands.
constexpr int32_t kTableRowHeight = 24;
constexpr int32_t kTableColumnWidth = 200;
constexpr int32_t kTableDragThreshold = 3;
constexpr int32_t kDragImageRowLimit = 5;
// The right margin is wider than the left by kDragFade: 23 - 18 = 5. The fade of the right edge
// therefore runs through empty margin, and even the widest caption ends 5 pixels before it begins.
constexpr int32_t kDragMarginLeft = 5, kDragMarginTop = 2, kDragMarginRight = 23,
                  kDragMarginBottom = 2, kDragFade = 18;
constexpr TColor32 kTableCaretColor = 0xFF3C7FD8;

// An empty name and a file whose size cannot be read both give 0, so such a slide shows "0 B" in
// the size column.
int64_t MainFileSize(TSlide* slide)
{
    const UnicodeString file = slide->GetMainFileName();
    if (file.empty())
        return 0;
    // The error_code overload reports a missing or locked file through ec instead of throwing,
    // which would otherwise break off a whole Reload.
    std::error_code ec;
    const auto size = std::filesystem::file_size(UnicodeToUTF8(file), ec);
    return ec ? 0 : int64_t(size);
}

// The file names (kind 1) or slide ids (kind 4) of the first file-list entry of data.
bool ReadDragList(TDragDropData* data, uint8_t& kind, std::vector<UnicodeString>& names)
{
    // Entries of another format or kind, or without a payload, are passed over. The names are
    // appended, so the caller hands in an empty vector; on false neither kind nor names has been
    // touched.
    for (const TDragDropData::TEntry& e : data->Entries) {
        if (e.FormatName != kDragDropFileList || (e.Kind != 1 && e.Kind != 4) || !e.Payload)
            continue;
        auto list = New<TStringList>();
        // Rewound first, because an earlier write or read may have left the stream's position
        // behind the list.
        e.Payload->SetPosition(0);
        ReadFileList(*e.Payload, *list);
        kind = e.Kind;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            names.push_back(list->GetString(i));
        return true;
    }
    return false;
}

// The horizontal dashed line between two rows during a drag over the table.
class TTableDropCaret final : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    void Paint(TDrawSurfaceEx* surface) override
    {
        // Dashes of 3 pixels start at every fifth one, the last cut at the right edge: a width of
        // 12 gives 0-3, 5-8 and 10-12. With the height of 3 that ShowGap sets, the line lies on
        // row 1, the middle.
        const int32_t y = Height() / 2;
        for (int32_t x = 0; x < Width(); x += 5)
            surface->FillRect({x, y, std::min(Width(), x + 3), y + 1}, kTableCaretColor);
    }
    int32_t HitTest(int32_t, int32_t) override { return 0; }
};

// Scrolls the table while a drag or band nears its edges; a table that fits needs none.
void TableAutoScroll(TKOVTableView* view, TPoint screen)
{
    // The other branch also ends a scroll begun earlier, should the content have come to fit
    // meanwhile.
    if (view->List->ContentHeight() > view->Viewport->Height())
        ScrollListBox_Start(screen, view);
    else
        StopListBoxScroll(view);
}

}  // namespace

// The table's client as a drop target: its own rows (reorder) and files (new slides).
class TTableDropHelper final : public TDragDropHelper {
public:
    TTableDropHelper(TKOVTableView* view, TFrameControl* client)
        : TDragDropHelper(GetDragDropManager(), client), View(view)
    {
    }
    bool AcceptsData(TDragDropData* data, const TMouseEx& mouse) override
    {
        // View is a raw pointer; the three overrides test Control before they use it.
        if (!Control || !data)
            return false;
        // Over the rows' area, not the header.
        const TPoint v = View->Viewport->ScreenToClient(mouse.ScreenPos.X, mouse.ScreenPos.Y);
        if (v.X < 0 || v.Y < 0 || v.X >= View->Viewport->Width() || v.Y >= View->Viewport->Height())
            return false;
        // Slides are taken only from this table: both views show the same project.
        if (data->IndexOfFormat(kDragDropFileList, 4) >= 0 && data->Source == View)
            return true;
        return data->IndexOfFormat(kDragDropFileList, 1) >= 0;
    }
    int32_t DragOver(TDragDropData* data, const TMouseEx& mouse, uint8_t state) override
    {
        // State 2 ends the hover: the caret goes and the scrolling stops, the two things a hover
        // may have started.
        if (!Control || state == 2) {
            View->ShowGap(-1, false);
            StopListBoxScroll(View);
            return 0;
        }
        const int32_t index = View->DropIndexAt(mouse.ScreenPos);
        const bool moves = View->WillMove(data, index);
        View->ShowGap(index, moves);
        TableAutoScroll(View, mouse.ScreenPos);
        // The answer is the drop effect: 0 refuses, kSlideDropMove stands for the table's own rows
        // and 1 for files. The source's callback in StartDrag stores the effect, and DragEnded
        // later decides by it whether slides are deleted.
        if (!moves)
            return 0;
        return data->Source == View ? kSlideDropMove : 1;
    }
    void DragEnd(TDragDropData* data, const TMouseEx& mouse, bool cancelled) override
    {
        if (!Control)
            return;
        // Scrolling stops before the index is taken, so that the rows no longer move under the
        // pointer. Caret and scrolling are cleared ahead of the cancel test, so a cancelled drag
        // leaves neither behind.
        StopListBoxScroll(View);
        const int32_t index = View->DropIndexAt(mouse.ScreenPos);
        View->ShowGap(-1, false);
        if (cancelled || !View->WillMove(data, index))
            return;
        uint8_t kind = 0;
        std::vector<UnicodeString> names;
        // The table's own rows are moved by the present selection; the ids in the payload are not
        // read here. For other data the first file list has to be of kind 1 and hold a name, and
        // Requests must offer InsertFiles, or the drop does nothing.
        if (data->IndexOfFormat(kDragDropFileList, 4) >= 0 && data->Source == View) {
            View->MoveSelectedTo(index);
        } else if (ReadDragList(data, kind, names) && kind == 1 && !names.empty() &&
                   View->Requests && View->Requests->InsertFiles) {
            View->Requests->InsertFiles(index, names);
        }
    }
    TKOVTableView* View;  // owns the client, which holds the helper
};

// A unit is kept until two of the next one are reached, and the division drops the remainder: 2047
// gives "2047 B", 2048 gives "2 KB", 3071 still "2 KB" and 2097152 "2 MB". Up to MB the number
// fits 32 bits; the GB count is formatted from the 64-bit value. Negative sizes count as 0.
UnicodeString FormatFileSize(int64_t bytes)
{
    if (bytes < 0)
        bytes = 0;
    if (bytes < 2048)
        return IntToStr(int32_t(bytes)) + u" B";
    if (bytes < 2097152)
        return IntToStr(int32_t(bytes >> 10)) + u" KB";
    if (bytes < 2147483648LL)
        return IntToStr(int32_t(bytes >> 20)) + u" MB";
    return UTF8ToUnicode(std::to_string(bytes >> 30)) + u" GB";
}

// Picks at most limit rows around the pressed one, in list order; selected has to be ascending.
// With rows 0 to 9 selected, anchor 4 and limit 5, before is 0-4 and after 5-9; before is cut to
// its last three, giving 2, 3, 4, 5, 6 and AnchorPos 2.
TDragRowChoice ChooseDragRows(const std::vector<int32_t>& selected, int32_t anchor,
                              int32_t limit)
{
    TDragRowChoice c;
    std::vector<int32_t> before, after;
    for (int32_t i : selected)
        (i <= anchor ? before : after).push_back(i);
    const int32_t total = int32_t(selected.size());
    // A limit below 1 means no limit: the whole selection is taken, as when it fits.
    if (limit < 1 || total <= limit) {
        c.Rows = selected;
    } else {
        // The upper part, which includes the anchor, gets the larger half: 3 of 5. When fewer rows
        // follow than the other half holds, it takes their places too: with anchor 8 of rows 0-9
        // one row follows, n becomes 4 and the choice is 5 to 9.
        int32_t n = limit - limit / 2;
        if (int32_t(after.size()) + n < limit)
            n = limit - int32_t(after.size());
        if (int32_t(before.size()) > n)
            before.erase(before.begin(), before.end() - n);
        c.Rows = before;
        c.Rows.insert(c.Rows.end(), after.begin(), after.end());
        // This can only shorten the list: the selection is larger than limit here, and the cut of
        // before leaves at least limit rows in the two parts together.
        c.Rows.resize(size_t(limit));
        c.FadeTop = std::count_if(selected.begin(), selected.end(),
                                  [&](int32_t i) { return i <= anchor; }) > 1;
        c.FadeBottom = std::count_if(selected.begin(), selected.end(),
                                     [&](int32_t i) { return i > anchor; }) > 1;
    }
    // The number of chosen rows above the pressed one. StartDrag multiplies it by the row height
    // to place the picture so that the pressed row's caption lies over the row itself.
    c.AnchorPos = int32_t(std::count_if(c.Rows.begin(), c.Rows.end(),
                                        [&](int32_t i) { return i < anchor; }));
    return c;
}

// Eases a 0 to 255 ramp: flat at both ends, steep in the middle. 64 gives 64 * 64 / 128 = 32, and
// 191 gives 255 - 64 * 64 / 128 = 223. Values above 254 pass unchanged, so the factor 256 that
// fadeRow can reach stays a full 256.
int32_t DragEase(int32_t x)
{
    if (x > 254)
        return x;
    if (x > 127)
        return 255 - (255 - x) * (255 - x) / 128;
    return x * x / 128;
}

// Stacks the captions on an opaque background, draws the border, then lowers the alpha towards the
// edges. A null entry in bitmaps is allowed and keeps an empty slot of rowHeight; an empty list
// gives a null result, which StartDrag takes as no picture.
TRef<TDirectBitmap> ComposeDragImage(const std::vector<TRef<TDirectBitmap>>& bitmaps,
                                     TColor32 background, TColor32 borderColor,
                                     int32_t rowHeight, bool fadeTop, bool fadeBottom)
{
    if (bitmaps.empty())
        return {};
    // Slots are as high as the row or the caption, whichever is more. Two captions of 100 and 60
    // by 16 pixels with rowHeight 24 give a width of 100 + 5 + 23 = 128 and a height of 2 + 2 + 48
    // = 52.
    int32_t widest = 0, height = kDragMarginTop + kDragMarginBottom;
    for (const TRef<TDirectBitmap>& b : bitmaps) {
        widest = std::max(widest, b ? b->Width() : 0);
        height += std::max(rowHeight, b ? b->Height() : 0);
    }
    const int32_t width = widest + kDragMarginLeft + kDragMarginRight;
    auto out = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(width, height, A8R8G8B8));
    // The alpha is forced to full whatever the style colour carries, so that transparency comes
    // from the fades below and nowhere else.
    out->FillRect({0, 0, width, height}, background | 0xFF000000u);
    // TFColorA is filled blue first, then green, red and alpha, which is the low-to-high byte
    // order of a TColor32.
    const TFColorA bg{uint8_t(background), uint8_t(background >> 8), uint8_t(background >> 16),
                      255};
    int32_t top = kDragMarginTop;
    std::vector<TFColorA> line;
    for (const TRef<TDirectBitmap>& b : bitmaps) {
        const int32_t h = b ? b->Height() : 0;
        const int32_t slot = std::max(rowHeight, h);
        if (b && b->Width() > 0) {
            // Centres the caption in its slot: 16 pixels in a slot of 24 start 4 below the slot's
            // top.
            const int32_t y0 = top + (slot - h) / 2;
            line.resize(size_t(b->Width()));
            for (int32_t y = 0; y < h; ++y) {
                b->GetPixels32(line, 0, 0, y, b->Width());
                auto* dst = reinterpret_cast<TFColorA*>(out->Row(y0 + y)) + kDragMarginLeft;
                for (int32_t x = 0; x < b->Width(); ++x) {
                    // The caption over the background, by its own alpha.
                    const TFColorA s = line[size_t(x)];
                    // A plain weighted mean per channel: caption 200 over background 100 with
                    // alpha 128 gives (200 * 128 + 100 * 127) / 255 = 150. The result is stored
                    // opaque.
                    const int32_t a = s.a;
                    dst[x] = {uint8_t((s.b * a + bg.b * (255 - a)) / 255),
                              uint8_t((s.g * a + bg.g * (255 - a)) / 255),
                              uint8_t((s.r * a + bg.r * (255 - a)) / 255), 255};
                }
            }
        }
        top += slot;
    }
    const TColor32 border = borderColor | 0xFF000000u;
    // An edge that fades gets no border line, since the picture is meant to run out there. The
    // borders are drawn before the fades so that the side lines fade along with the rows.
    if (!fadeTop)
        out->FillRect({0, 0, width, 1}, border);
    if (!fadeBottom)
        out->FillRect({0, height - 1, width, height}, border);
    out->FillRect({0, 0, 1, height}, border);
    out->FillRect({width - 1, 0, width, height}, border);
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<TFColorA*>(out->Row(y));
        // l counts inward from the right edge, where the alpha becomes 0. For an opaque pixel l =
        // 9 gives 9 * 255 / 18 = 127, eased to 126, and l = 17 gives 240, eased to 254. The test
        // against width keeps a narrow picture within its row.
        for (int32_t l = 0; l < kDragFade && l < width; ++l) {
            TFColorA& p = row[width - 1 - l];
            p.a = uint8_t(DragEase(l * p.a / kDragFade));
        }
    }
    auto fadeRow = [&](int32_t y, int32_t l) {
        // Row l of the fade gets a factor out of 256: l = 0 gives 0, l = 8 gives 120 eased to 112,
        // so alpha 255 becomes 111, and l = 17 gives 256, which changes nothing. The factor
        // multiplies the alpha already there, so the corners keep the right-hand fade as well.
        const int32_t f = DragEase((l * 256 + 8) / 17);
        auto* row = reinterpret_cast<TFColorA*>(out->Row(y));
        for (int32_t x = 0; x < width; ++x)
            row[x].a = uint8_t(row[x].a * f / 256);
    };
    // The bound on height keeps both fades inside a low picture. Under 36 rows of height the top
    // and bottom fades overlap, and the rows they share are dimmed by both.
    for (int32_t l = 0; l < kDragFade && l < height; ++l) {
        if (fadeTop)
            fadeRow(l, l);
        if (fadeBottom)
            fadeRow(height - 1 - l, l);
    }
    return out;
}

// ---- TFrameTableItem ----

TFrameTableItem::TFrameTableItem(TFrameList* list, TKOVTableView* view)
    : TFrameListItem(list, list->GetCount()), TableView(view)
{
    SetSelectable(true);
    // Cells[0] is the name and Cells[1] the file size, in the order of the header's columns;
    // Update and LayoutCells go by these positions. The captions let the mouse through, since
    // MouseEvent itself works out whether a press hit the name's text.
    for (int32_t i = 0; i < 2; ++i) {
        TFrameCaption* c = CreateFrameCaption(CreateChildFrame(), i == 0 ? u"SlideName_Caption"
                                                                         : u"");
        c->SetEllipsis(true);
        c->SetCentered(2);
        c->SetMouseTransparent(true);
        Cells.push_back(c);
    }
}

void TFrameTableItem::Dispose()
{
    // The view keeps DragItem as a bare pointer, so a row that goes away during a drag has to take
    // itself out of it.
    if (TableView && TableView->DragItem == this)
        TableView->DragItem = nullptr;
    // Cleared before the base class tears the children down: a focus change heard from the edit
    // then no longer matches in HandleEvent and stores no name.
    RenameEdit = nullptr;
    Cells.clear();
    TFrameListItem::Dispose();
}

TRect TFrameTableItem::GetChildrenRect()
{
    // Empty whatever the children occupy: the row's size comes from GetHeightForWidth and
    // GetPreferredWidth.
    return {};
}

int32_t TFrameTableItem::GetHeightForWidth(int32_t)
{
    return ScaleY(kTableRowHeight);
}

int32_t TFrameTableItem::GetPreferredWidth()
{
    // As wide as the header's columns together.
    if (!TableView || !TableView->Header)
        return 2 * ScaleX(kTableColumnWidth);
    int32_t w = 0;
    for (int32_t i = 0; i < TableView->Header->GetColumnCount(); ++i)
        w += TableView->Header->GetColumnWidth(i);
    return w;
}

// Called by Reload for each row. Rows are reused for other slides, so the slide, its undo number
// and its index are remembered to tell whether the rest has to be read anew.
void TFrameTableItem::Update(TSlide* slide)
{
    KOV_ASSERT_MSG(slide, " >> TFrameTableItem.Update: ASlide = nil << ");
    const int32_t undo = slide->ReadInt(u"::UndoID:0");
    const int32_t index = slide->GetIndex();
    // The file size costs a disk query, so it is read again only for another slide, another undo
    // state or another position.
    const bool rebuild = slide != Slide || undo != UndoId || index != BuiltIndex;
    Slide = slide;
    // The name is read every time: renaming does not wait for the next undo state.
    Cells[0]->SetText(slide->GetDisplayName(index));
    if (rebuild) {
        UndoId = undo;
        BuiltIndex = index;
        Cells[1]->SetText(FormatFileSize(MainFileSize(slide)));
    }
    LayoutCells();
}

// Places the captions by the header's present column widths, or by the default width where there
// is no such column. At scale 1 with two columns of 200 the name spans 4 to 200 and the size 204
// to 400.
void TFrameTableItem::LayoutCells()
{
    int32_t x = 0;
    for (size_t i = 0; i < Cells.size(); ++i) {
        int32_t w = ScaleX(kTableColumnWidth);
        if (TableView && TableView->Header && int32_t(i) < TableView->Header->GetColumnCount())
            w = TableView->Header->GetColumnWidth(int32_t(i));
        const int32_t pad = ScaleX(4);
        // A caption is never higher than the row and sits in its vertical middle.
        const int32_t h = std::min(Height(), Cells[i]->GetHeightForWidth(std::max(0, w - pad)));
        const int32_t y = (Height() - h) / 2;
        // The right edge is held at or beyond the left one: a column of 2 pixels with a pad of 4
        // gives an empty rectangle, not a reversed one.
        Cells[i]->SetBoundsRect({x + pad, y, std::max(x + pad, x + w), y + h});
        x += w;
    }
}

void TFrameTableItem::Resize()
{
    TFrameListItem::Resize();
    LayoutCells();
}

void TFrameTableItem::BeginRename()
{
    if (!Slide)
        return;
    // An edit still open is thrown away without storing. The member is cleared before Free, so
    // that the old edit's loss of focus is not taken for the end of the new rename.
    if (RenameEdit) {
        TFrameEdit* old = RenameEdit;
        RenameEdit = nullptr;
        Free(old);
    }
    const TRect cell = Cells[0]->GetBoundsRect();
    RenameEdit = CreateFrameEdit(CreateChildFrame());
    RenameEdit->SetName(u"SlideName_Edit");
    RenameEdit->SetText(Slide->GetDisplayName(-1));
    RenameEdit->SetBoundsRect({cell.Left, 0, cell.Right, Height()});
    // From here on losing the focus stores the name, by way of HandleEvent and EndRename(true).
    // Gaining it, as the next call does, changes nothing there.
    RenameEdit->GetEvents()->Add(fcFocusChanged, this);
    // The typing goes to the edit's text part.
    RenameEdit->Editor->SetFocus();
    RenameEdit->Editor->SelectAll();
}

// Ends the rename and closes the edit; store decides whether the text becomes the slide's id.
// Without an open edit it does nothing, so a second call is harmless.
void TFrameTableItem::EndRename(bool store)
{
    TFrameEdit* edit = RenameEdit;
    if (!edit)
        return;
    // Cleared and unsubscribed first: hiding the edit and taking away the active control can move
    // the focus, and that would lead back into this method. The text is fetched before the edit is
    // freed.
    RenameEdit = nullptr;
    edit->GetEvents()->Remove(fcFocusChanged, this);
    const UnicodeString text = edit->GetText();
    edit->SetVisible(false);
    edit->SetEnabled(false);
    SetActiveControl(nullptr);
    Free(edit);
    if (!store || !Slide)
        return;
    TKovProject* project = Slide->GetProject();
    // An unchanged name makes no undo state. The comparison is with the slide's id, not with the
    // caption's display name.
    if (text == Slide->GetSlideID())
        return;
    Slide->SetSlideID(text);
    if (project && project->Undo)
        project->Undo->SaveState();
    // The caption is read back from the slide instead of using the typed text, because the display
    // name also depends on the index.
    Cells[0]->SetText(Slide->GetDisplayName(Slide->GetIndex()));
}

void TFrameTableItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Focus events of the open edit end here: a loss stores the name, a gain is ignored, and
    // neither reaches the base class.
    if (RenameEdit && sender == RenameEdit && code == fcFocusChanged) {
        if (!RenameEdit->Focused())
            EndRename(true);
        return;
    }
    TFrameListItem::HandleEvent(sender, code, param);
}

void TFrameTableItem::BubbleKey(TKeyboardData& key)
{
    if (key.Kind == kdKeyDown && RenameEdit) {
        // Up and Down are swallowed during a rename, as the list would otherwise get them and
        // could move to another row with the edit open. Keys not listed here go on to the base
        // class.
        switch (key.Key) {
        case vkReturn: EndRename(true); key.Handled = true; return;
        case vkEscape: EndRename(false); key.Handled = true; return;
        case vkUp:
        case vkDown: key.Handled = true; return;
        default: break;
        }
    }
    // vkF1 + 1 is F2, the usual key for renaming.
    if (key.Kind == kdKeyDown && key.Key == vkF1 + 1 && !RenameEdit) {
        BeginRename();
        key.Handled = true;
        return;
    }
    if (key.Kind == kdKeyDown && key.Key == vkEscape && TableView && TableView->DragItem == this) {
        TableView->CancelDrag();
        key.Handled = true;
        return;
    }
    TFrameListItem::BubbleKey(key);
}

void TFrameTableItem::MouseEvent(TMouseEx& mouse)
{
    // The handlers called below, such as the context menu or a double click, may reload the table
    // and free this row; the reference keeps it alive until the method returns.
    auto keep = TRef<TFrameTableItem>::Share(this);
    TKOVTableView* view = TableView;
    const bool leftOnly = (mouse.Shift & kButtonBits) == ssLeft || mouse.Shift == 0;
    // DragState is 0 when idle, 1 after a left press and 2 once the press has become a drag. It
    // returns to 0 on release, and in DragEnded for the dragged row.
    if (DragState == 2) {
        // The drag manager follows the row's mouse; the row's own selection stays as it was
        // when the drag began.
        if (mouse.Kind == fkUp)
            DragState = 0;
        TFrameControl::MouseEvent(mouse);
        return;
    }
    if (mouse.Kind == fkDown && mouse.Button == fbLeft && !mouse.Captured && view &&
        !IsSelected() && view->List->GetSelected() == this) {
        // The current row shown unselected (the project's selection is elsewhere): a press
        // makes it active anew so that the list's selection rules apply to it.
        ++view->UpdateDepth;
        // With UpdateDepth raised the view's HandleEvent passes over the list's events, so
        // clearing the active row here does not write anything back to the project.
        view->List->SetActiveControl(nullptr);
        --view->UpdateDepth;
    }
    if (mouse.Kind == fkDown && mouse.Button == fbLeft && !mouse.Captured && leftOnly) {
        // A press on a selected row, or on the name's text, may drag the rows; anywhere else on
        // the row it starts a rubber band.
        const TRect name = Cells[0]->GetBoundsRect();
        // The text's end, or the cell's if the text is cut. For a cell from 4 to 200 and a text 60
        // wide this is 64: on an unselected row a press at x = 50 may drag, while one at x = 90
        // starts the band.
        const int32_t textEnd =
            name.Left + std::min(name.Width(), Cells[0]->GetPreferredWidth());
        CanStartDrag = IsSelected() || mouse.Pos.X < textEnd;
        DragState = 1;
        PressMouse = mouse;
        // Called before the base class handles the press, because BandMouse saves the selection as
        // it was and the press may change it. It is called for a press that may drag as well, so
        // that a band still open is cancelled.
        if (view)
            view->BandMouse(mouse, CanStartDrag);
    } else if (mouse.Kind == fkMove && view && view->BandState != 0) {
        view->BandMouse(mouse, false);
        return;
    } else if (mouse.Kind == fkMove && DragState == 1 && CanStartDrag && mouse.Captured) {
        // Either axis is enough, and the distance must exceed the threshold: 3 pixels are still a
        // click, 4 start the drag.
        if (std::abs(mouse.ScreenPos.X - PressMouse.ScreenPos.X) > kTableDragThreshold ||
            std::abs(mouse.ScreenPos.Y - PressMouse.ScreenPos.Y) > kTableDragThreshold) {
            // Set before StartDrag, so that mouse events arriving from within it already take the
            // drag's path at the top. StartDrag gets the stored press, not the present point.
            DragState = 2;
            if (view)
                view->StartDrag(this, PressMouse);
            return;
        }
    } else if (mouse.Kind == fkUp && mouse.Button == fbLeft) {
        DragState = 0;
        // A release that ends a band stops here; passed on, it could be taken for a click on the
        // row and undo the band's selection.
        if (view && view->BandState != 0) {
            view->BandMouse(mouse, false);
            return;
        }
    }
    // A right press on an unselected row makes that row active, so that the menu concerns it. On a
    // selected row nothing changes, which keeps a selection of several rows for the menu.
    if (mouse.Kind == fkDown && mouse.Button == fbRight && !IsSelected() && view) {
        if (!view->List->Focused())
            view->List->SetFocus();
        view->List->SetActiveControl(this);
    }
    // Right presses are kept from the base class, whose click handling could reduce the selection
    // just preserved.
    if (mouse.Kind != fkDown || mouse.Button != fbRight)
        TFrameListItem::MouseEvent(mouse);
    if (!view)
        return;
    if (mouse.Kind == fkUp && mouse.Button == fbRight && view->Requests &&
        view->Requests->ContextMenu)
        view->Requests->ContextMenu(view, mouse.ScreenPos.X, mouse.ScreenPos.Y);
    else if (mouse.Kind == fkDoubleClick && mouse.Button == fbLeft && view->Requests &&
             view->Requests->DoubleClick)
        view->Requests->DoubleClick(view, mouse.Button);
}

void TFrameTableItem::MouseLeave()
{
    // Leaving the row drops a press that has not become a drag; a running drag, state 2, goes on
    // outside the row.
    if (DragState == 1)
        DragState = 0;
    TFrameListItem::MouseLeave();
}

// ---- TKOVTableView ----

TKOVTableView::TKOVTableView(TDrawFrame* frame) : TFrameListBox(frame) {}

// Sets up header, listeners and drop helper, then loads the project. The order matters: rows take
// their column widths from Header, and the list's events must be heard before the user can change
// a row.
void TKOVTableView::Build(TKovProject* project)
{
    List->MultiSelect = true;
    Header = CreateFrameHeader(GetTopPanel()->Frame());
    Header->AddColumn(ScaleX(kTableColumnWidth))->SetText(u"File Name");
    Header->AddColumn(ScaleX(kTableColumnWidth))->SetText(u"File Size");
    GetTopPanel()->SetSize(Width(), Header->Height());
    Header->GetEvents()->Add(fcChange, this);
    for (int32_t code : {fcChange, fcActiveControlChanged})
        List->GetEvents()->Add(code, this);
    ClickFocusesList = true;
    ListFillsContent = true;
    // Clicks beside the rows land on the viewport or the content. Their events come to
    // HandleEvent, which passes them to ClientMouse.
    Viewport->GetEvents()->Add(fcMouseEvent, this);
    Content->GetEvents()->Add(fcMouseEvent, this);
    // These events are not bound to one project; HandleEvent drops those whose sender is not
    // FProject. FListening records the subscription so that Dispose removes it.
    if (TEvents* events = GetProjectEvents()) {
        const int32_t codes[] = {kProjectUndoChanged, kProjectCurrentSlide,
                                 kProjectSlideSelected};
        events->AddCodes(codes, this);
        FListening = true;
    }
    // Free gives up the creating reference; the client, here the view itself, goes on holding the
    // helper.
    Free(new TTableDropHelper(this, this));
    SetProject(project);
}

void TKOVTableView::Dispose()
{
    // Set first for the call that DragEnded may have posted: it holds a reference to the view and
    // can run after this, and then has to do nothing.
    FDisposed = true;
    // Done while the project and the rows are still there, as cancelling a shown band restores the
    // selection and pushes it to the project.
    CancelBand();
    if (FListening)
        if (TEvents* events = GetProjectEvents())
            events->RemoveHandler(this);
    FListening = false;
    FProject = nullptr;
    DragItem = nullptr;
    TFrameListBox::Dispose();
}

void TKOVTableView::SetProject(TKovProject* project)
{
    FProject = project;
    // A disabled view only notes that it is out of date; EnabledChanged makes up for it with a
    // single Reload, however many changes have gathered.
    if (IsEnabled())
        Reload();
    else
        ++ReloadPending;
}

TFrameTableItem* TKOVTableView::Row(int32_t index) const
{
    // Null without a list or for an item of another kind. ShowGap asks for the rows on both sides
    // of a gap and counts on null where there is none.
    return List ? dynamic_cast<TFrameTableItem*>(List->GetItem(index)) : nullptr;
}

int32_t TKOVTableView::RowCount() const
{
    return List ? List->GetCount() : 0;
}

// Brings the rows in line with the slides and reuses what is there: with 3 rows and 5 slides three
// are updated and two created; with 2 slides the third row is freed. Without a project the table
// is emptied.
void TKOVTableView::Reload()
{
    ++ReloadCount;
    ReloadPending = 0;
    // From here to the decrement the list's events are not passed on, or half-built rows would
    // overwrite the project's selection and current slide.
    ++UpdateDepth;
    const int32_t n = FProject && FProject->Slides ? FProject->Slides->GetCount() : 0;
    List->BeginUpdate();
    for (int32_t i = 0; i < n; ++i) {
        while (RowCount() <= i)
            HandToParent(new TFrameTableItem(List, this), u"");
        TFrameTableItem* row = Row(i);
        row->Update(FProject->Slides->GetItem(i));
        row->SetSelected(false);
    }
    // Surplus rows go from the end, so the indices still to be visited stay valid. DragItem and
    // the list's active row are let go before the row they point to is freed.
    for (int32_t i = RowCount() - 1; i >= n; --i) {
        TFrameTableItem* row = Row(i);
        if (DragItem == row)
            DragItem = nullptr;
        if (List->GetSelected() == row)
            List->SetActiveControl(nullptr);
        Free(row);
    }
    List->EndUpdate();
    --UpdateDepth;
    // The selection is copied from the project before the current row is set; SyncCurrent then
    // leaves the selection alone.
    SyncSelection();
    SyncCurrent();
}

void TKOVTableView::SyncCurrent()
{
    if (!FProject || RowCount() == 0)
        return;
    const int32_t current = FProject->Slides->GetCurrentIndex();
    TFrameTableItem* row = Row(current);
    if (!row)
        return;
    ++UpdateDepth;
    // The active row changes alone: the selection is the project's.
    const int32_t saved = List->SelectMode;
    List->SelectMode = smToggle;
    List->SetActiveControl(row);
    List->SelectMode = saved;
    List->Anchor = row;
    --UpdateDepth;
    ScrollFocusedIntoView();
}

// Copies the selection from project to rows; PushSelection is the opposite direction. The loop
// stops at the shorter side, as rows and slides may differ in number until the next Reload.
void TKOVTableView::SyncSelection()
{
    if (!FProject)
        return;
    ++UpdateDepth;
    List->BeginUpdate();
    for (int32_t i = 0; i < RowCount() && i < FProject->Slides->GetCount(); ++i)
        Row(i)->SetSelected(FProject->Slides->GetItem(i)->IsSelected());
    List->EndUpdate();
    --UpdateDepth;
}

void TKOVTableView::PushSelection()
{
    // Rows and slides are matched by index alone, so with different counts nothing is written: the
    // selection would land on the wrong slides.
    if (!FProject || RowCount() != FProject->Slides->GetCount())
        return;
    // Makes HandleEvent ignore the project's events that these writes raise. It is a flag, not a
    // counter, so one push must not run inside another.
    FPushing = true;
    for (int32_t i = 0; i < RowCount(); ++i)
        FProject->Slides->GetItem(i)->SetSelected(Row(i)->IsSelected());
    FPushing = false;
}

void TKOVTableView::PushCurrent()
{
    auto* row = dynamic_cast<TFrameTableItem*>(List->GetSelected());
    if (!FProject || !row || row->GetIndex() >= FProject->Slides->GetCount())
        return;
    FPushing = true;
    // A row beyond the last slide, possible until the next Reload, has been ruled out above.
    FProject->Slides->SetCurrentIndex(row->GetIndex(), false);
    FPushing = false;
}

// Joins the two directions: project events update the rows, and list events update the project.
// FPushing and UpdateDepth keep one from setting off the other.
void TKOVTableView::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (auto* project = dynamic_cast<TKovProject*>(sender)) {
        if (project != FProject || FPushing)
            return;
        if (!IsEnabled()) {
            ++ReloadPending;
            return;
        }
        switch (code) {
        case kProjectUndoChanged: Reload(); break;
        case kProjectCurrentSlide: SyncCurrent(); break;
        case kProjectSlideSelected: SyncSelection(); break;
        default: break;
        }
        return;
    }
    TFrameListBox::HandleEvent(sender, code, param);
    if (sender == Header && code == fcChange) {
        for (int32_t i = 0; i < RowCount(); ++i)
            Row(i)->LayoutCells();
        return;
    }
    // UpdateDepth is 0 only outside the view's own updates, so what arrives here is a change made
    // in the list itself.
    if (sender == List && code == fcChange && UpdateDepth == 0) {
        PushSelection();
        return;
    }
    if (sender == List && code == fcActiveControlChanged && UpdateDepth == 0) {
        PushCurrent();
        return;
    }
    if (code == fcMouseEvent && param && (sender == Viewport || sender == Content))
        ClientMouse(*static_cast<TMouseEx*>(param));
}

void TKOVTableView::MouseEvent(TMouseEx& mouse)
{
    TFrameListBox::MouseEvent(mouse);
    ClientMouse(mouse);
}

void TKOVTableView::ClientMouse(TMouseEx& mouse)
{
    // The client outside the rows: a right press makes no row active, a right release asks
    // for the context menu, the left button draws the rubber band.
    if (mouse.Kind == fkDown && mouse.Button == fbRight)
        List->SetActiveControl(nullptr);
    else if (mouse.Kind == fkUp && mouse.Button == fbRight && Requests && Requests->ContextMenu)
        Requests->ContextMenu(this, mouse.ScreenPos.X, mouse.ScreenPos.Y);
    else if ((mouse.Button == fbLeft || mouse.Kind == fkMove) &&
             !(mouse.Kind == fkDown && OnRow(mouse.ScreenPos)))
        BandMouse(mouse, false);
}

bool TKOVTableView::OnRow(TPoint screen)
{
    // A press on a row reaches the row itself first; the client then hears it again.
    const TPoint p = List->ScreenToClient(screen.X, screen.Y);
    for (int32_t i = 0; i < RowCount(); ++i) {
        const TRect b = Row(i)->GetBoundsRect();
        if (p.X >= b.Left && p.X < b.Right && p.Y >= b.Top && p.Y < b.Bottom)
            return true;
    }
    return false;
}

void TKOVTableView::Resize()
{
    // Resize can come before Build has made the header. The top panel gets its height before the
    // base class lays out the rest.
    if (Header) {
        Header->SetBoundsRect({0, 0, std::max(0, Viewport ? Viewport->Width() : Width()),
                               Header->Height()});
        GetTopPanel()->SetSize(Width(), Header->Height());
    }
    TFrameListBox::Resize();
    // Set once more, as the base class may have changed the viewport's width, and the header has
    // to match it.
    if (Header)
        Header->SetBoundsRect({0, 0, Viewport->Width(), Header->Height()});
    // The small step is one row; the large one is a viewport's height, at least 1 for a collapsed
    // view.
    SetScrollSteps(ScaleY(kTableRowHeight), std::max(1, Viewport->Height()));
}

void TKOVTableView::EnabledChanged()
{
    TFrameListBox::EnabledChanged();
    if (IsEnabled() && ReloadPending > 0)
        Reload();
}

void TKOVTableView::BubbleKey(TKeyboardData& key)
{
    // Escape also drops a band that has been pressed but not drawn yet, and the key goes no
    // further.
    if (key.Kind == kdKeyDown && key.Key == vkEscape && BandState != 0) {
        CancelBand();
        key.Handled = true;
        return;
    }
    TFrameListBox::BubbleKey(key);
}

// ---- rubber band ----

void TKOVTableView::BandMouse(TMouseEx& mouse, bool onRowThatDrags)
{
    // BandState is 0 without a band, 1 after the press and 2 once the band is drawn. Positions are
    // kept in the list's coordinates, so the band's origin stays with its rows while the list
    // scrolls.
    const TPoint p = List->ScreenToClient(mouse.ScreenPos.X, mouse.ScreenPos.Y);
    switch (mouse.Kind) {
    case fkDown:
        if (mouse.Button != fbLeft)
            return;
        // Another left press during a band cancels it and begins nothing new.
        if (BandState != 0) {
            CancelBand();
            return;
        }
        if (onRowThatDrags)
            return;
        // The selection before the press is the basis for the modifier keys in ApplyBand and what
        // CancelBand restores.
        SavedSelection.assign(size_t(RowCount()), 0);
        for (int32_t i = 0; i < RowCount(); ++i)
            SavedSelection[size_t(i)] = Row(i)->IsSelected() ? 1 : 0;
        BandPress = mouse;
        BandOrigin = p;
        BandState = 1;
        return;
    case fkMove:
        if (BandState == 1 &&
            (std::abs(mouse.ScreenPos.X - BandPress.ScreenPos.X) > kTableDragThreshold ||
             std::abs(mouse.ScreenPos.Y - BandPress.ScreenPos.Y) > kTableDragThreshold)) {
            // The band is a child of Content, so list coordinates need the list's position added:
            // y = 100 in a list standing at -40 is 60 in the content.
            const TPoint at = List->GetPosition();
            Band = CreateMouseSelection(Content->CreateChildFrame(),
                                        {BandOrigin.X + at.X, BandOrigin.Y + at.Y}, {0, 0});
            if (Band)
                Band->SetName(u"MouseSelection");
            BandState = 2;
        }
        if (BandState == 2) {
            // Clamped to the visible client area; near its edges the list scrolls on.
            const TPoint v = Viewport->ScreenToClient(mouse.ScreenPos.X, mouse.ScreenPos.Y);
            // The inner max keeps the upper bound from falling below the lower one in an empty
            // viewport, which std::clamp does not allow. In a viewport 300 wide, x = -20 becomes 0
            // and x = 350 becomes 299.
            const TPoint c{std::clamp(v.X, 0, std::max(0, Viewport->Width() - 1)),
                           std::clamp(v.Y, 0, std::max(0, Viewport->Height() - 1))};
            const TPoint s = Viewport->ClientToScreen(c.X, c.Y);
            ApplyBand(List->ScreenToClient(s.X, s.Y));
            TableAutoScroll(this, mouse.ScreenPos);
        }
        return;
    case fkUp:
        // In state 1 nothing has been drawn or selected by the band, so the release just resets
        // the state.
        if (BandState == 2) {
            StopListBoxScroll(this);
            if (Band) {
                TFrameControl* band = Band;
                Band = nullptr;
                Free(band);
            }
        }
        BandState = 0;
        return;
    default:
        return;
    }
}

// Selects the rows between the band's origin and to, worked out afresh from the saved selection on
// each move; a band that shrinks thus gives back the rows it no longer touches.
void TKOVTableView::ApplyBand(TPoint to)
{
    TRect r{std::min(BandOrigin.X, to.X), std::min(BandOrigin.Y, to.Y),
            std::max(BandOrigin.X, to.X), std::max(BandOrigin.Y, to.Y)};
    if (Band) {
        const TPoint at = List->GetPosition();
        Band->SetBoundsRect({r.Left + at.X, r.Top + at.Y, r.Right + at.X + 1, r.Bottom + at.Y + 1});
    }
    // A band of no width or height still covers one pixel.
    if (r.Right == r.Left)
        ++r.Right;
    if (r.Bottom == r.Top)
        ++r.Bottom;
    // The modifiers of the press count, not those held now. None selects the touched rows, Shift
    // adds them to the saved ones, Ctrl inverts them, and Shift with Ctrl keeps the saved rows
    // that are touched.
    const uint8_t mods = BandPress.Shift & (ssShift | ssCtrl);
    ++UpdateDepth;
    List->BeginUpdate();
    for (int32_t i = 0; i < RowCount(); ++i) {
        TFrameTableItem* row = Row(i);
        const TRect b = row->GetBoundsRect();
        // Right and bottom edges are exclusive. With rows 24 high, a band from y = 30 to 80
        // touches those at 24, 48 and 72 but not the one that ends at 24.
        const bool hit =
            b.Left < r.Right && r.Left < b.Right && b.Top < r.Bottom && r.Top < b.Bottom;
        const bool saved = i < int32_t(SavedSelection.size()) && SavedSelection[size_t(i)];
        bool sel = hit;
        if (mods == ssShift)
            sel = saved || hit;
        else if (mods == ssCtrl)
            sel = saved != hit;
        else if (mods == (ssShift | ssCtrl))
            sel = saved && hit;
        row->SetSelected(sel);
    }
    List->EndUpdate();
    --UpdateDepth;
    // The list's own change events were muted above, so the result is handed to the project here.
    PushSelection();
}

void TKOVTableView::CancelBand()
{
    if (BandState == 0)
        return;
    // Noted before the state is reset: only a band that was drawn has changed the selection and
    // started scrolling.
    const bool shown = BandState == 2;
    BandState = 0;
    if (Band) {
        TFrameControl* band = Band;
        Band = nullptr;
        Free(band);
    }
    if (!shown || !List)
        return;
    StopListBoxScroll(this);
    ++UpdateDepth;
    List->BeginUpdate();
    for (int32_t i = 0; i < RowCount() && i < int32_t(SavedSelection.size()); ++i)
        Row(i)->SetSelected(SavedSelection[size_t(i)] != 0);
    List->EndUpdate();
    --UpdateDepth;
    PushSelection();
}

// ---- drag and drop ----

int32_t TKOVTableView::DropIndexAt(TPoint screen)
{
    const TPoint p = List->ScreenToClient(screen.X, screen.Y);
    // Answers a gap, not a row: 0 is before the first, RowCount() after the last. Row 2 at 48 to
    // 72 gives 2 for y = 59 and 3 for y = 60. A point on no row, beside them too, gives the end.
    for (int32_t i = 0; i < RowCount(); ++i) {
        const TRect b = Row(i)->GetBoundsRect();
        if (p.Y >= b.Top && p.Y < b.Bottom && p.X >= b.Left && p.X < b.Right)
            return p.Y >= b.Top + b.Height() / 2 ? i + 1 : i;
    }
    return RowCount();
}

// Data from elsewhere can go into any gap. For the table's own rows a gap inside one unbroken
// block would change nothing: with rows 2, 3 and 4 selected, gaps 3 and 4 answer false. With 2 and
// 4 selected the drop also closes them up, so it counts as a move.
bool TKOVTableView::WillMove(TDragDropData* data, int32_t index)
{
    if (!data || data->Source != this)
        return true;
    std::vector<int32_t> sel;
    for (int32_t i = 0; i < RowCount(); ++i)
        if (Row(i)->IsSelected())
            sel.push_back(i);
    if (sel.empty())
        return false;
    const bool oneBlock = sel.back() - sel.front() + 1 == int32_t(sel.size());
    const bool inside = index > sel.front() && index <= sel.back();
    return !(oneBlock && inside);
}

void TKOVTableView::MoveSelectedTo(int32_t index)
{
    if (!FProject)
        return;
    // MoveSelected works on the project's selection, so the rows' selection has to be there first.
    PushSelection();
    TSlides* slides = FProject->Slides;
    if (slides->GetSelectedCount() == 0)
        return;
    int32_t target = std::clamp(index, 0, slides->GetCount());
    FPushing = true;
    slides->MoveSelected(target);
    FPushing = false;
    // The gap after the last slide is no slide index: with 5 slides a target of 5 is brought down
    // to 4.
    slides->SetCurrentIndex(std::clamp(target, 0, slides->GetCount() - 1), false);
    if (FProject->Undo)
        FProject->Undo->SaveState();
    // Called directly because a project without Undo saves no state that could cause the reload.
    Reload();
    ++MovesDone;
}

// Shows the line at gap index, or removes it for a negative index or show = false. The caret is
// made at the first call and moved afterwards; its member is cleared before it is freed.
void TKOVTableView::ShowGap(int32_t index, bool show)
{
    if (!show || index < 0) {
        if (Caret) {
            TFrameControl* caret = Caret;
            Caret = nullptr;
            Free(caret);
        }
        CaretIndex = -1;
        return;
    }
    if (!Caret)
        Caret = HandToParent(new TTableDropCaret(Content->CreateChildFrame()), u"");
    CaretIndex = index;
    const TPoint at = List->GetPosition();
    int32_t y = 0;
    TFrameTableItem* before = Row(index - 1);
    TFrameTableItem* after = Row(index);
    if (before && after)
        y = (before->GetBoundsRect().Bottom + after->GetBoundsRect().Top) / 2;
    else if (before)
        y = before->GetBoundsRect().Bottom - 1;
    else if (after)
        y = after->GetBoundsRect().Top;
    // Three pixels high around y, of which Paint fills the middle one. Between rows ending and
    // starting at 48 the caret spans 47 to 50 and its line lies on 48.
    Caret->SetBoundsRect({at.X, at.Y + y - 1, at.X + List->Width(), at.Y + y + 2});
}

// Starts the drag with the selected rows' ids as data and, where a window can show it, a picture
// of some of them. A drag already running or a missing project makes it return without effect.
void TKOVTableView::StartDrag(TFrameTableItem* row, const TMouseEx& mouse)
{
    TDragDropManager* m = GetDragDropManager();
    if (m->IsDragging() || !FProject)
        return;
    DragItem = row;
    // Cleared so that DragEnded does not judge this drag by the effect of the last one.
    LastDragEffect = 0;
    TDragDropData* data = m->StartDragDrop(
        this, row, mouse,
        [this](TFrameControl*, TDragDropData*, const TMouseEx&, int32_t effect) {
            LastDragEffect = effect;
            return effect;
        },
        [this](TFrameControl* target, TDragDropData*, const TMouseEx&, bool cancelled) {
            DragEnded(target, cancelled);
            return cancelled;
        });
    if (!data)
        return;
    auto ids = New<TStringList>();
    std::vector<int32_t> selected;
    for (int32_t i = 0; i < RowCount(); ++i)
        if (Row(i)->IsSelected() && Row(i)->Slide) {
            selected.push_back(i);
            // A slide without a stored id is listed by its row index.
            UnicodeString id = TIniList::ReadString(Row(i)->Slide->GetSection(), u"$slideid", u"");
            ids->Add(id.empty() ? IntToStr(i) : id);
        }
    // Kind 4 marks slide ids; the drop helper looks for it, together with this view as the source,
    // to tell a reorder from dropped files.
    WriteFileList(*data->AddFormat(kDragDropFileList, 4), *ids);
    // The image floats in a window of its own: only a table in a window shows one.
    if (!FormServicesOf(this))
        return;
    // The image: the chosen rows' captions stacked, the pointer kept over the same point of the
    // pressed row.
    const TDragRowChoice choice =
        ChooseDragRows(selected, row->GetIndex(), kDragImageRowLimit);
    std::vector<TRef<TDirectBitmap>> bitmaps;
    TFontParams font;
    List->GetFont(font);
    for (int32_t i : choice.Rows) {
        TPoint origin;
        const UnicodeString text = Row(i)->Slide->GetDisplayName(i);
        TRef<TImage> image = RenderFontText(text, font, 1, int32_t(text.size()), origin);
        TBitmap* b = image ? image->GetBitmap() : nullptr;
        if (!b || b->Width() < 1 || b->Height() < 1) {
            // The empty entry keeps the row's place in the stack, which AnchorPos counts on.
            bitmaps.push_back({});
            continue;
        }
        auto copy =
            TRef<TDirectBitmap>::Adopt(new TDirectBitmap(b->Width(), b->Height(), A8R8G8B8));
        copy->CopyFrom(b);
        bitmaps.push_back(copy);
    }
    TControlStyles* styles = GetStyles();
    const TColor32 bg = styles ? styles->TxtFone : 0xFFFFFFFF;
    const TColor32 border = styles ? styles->TxtFrameColor : 0xFF808080;
    TRef<TDirectBitmap> picture = ComposeDragImage(bitmaps, bg, border, row->Height(),
                                                   choice.FadeTop, choice.FadeBottom);
    if (picture) {
        TRef<TImage> image = CreateImageFromBitmap(picture.Get(), true, u"");
        const TPoint rowAt = row->ClientToScreen(0, 0);
        // With AnchorPos 2 and rows 24 high the picture begins 48 pixels plus the top margin above
        // the pressed row, which puts that row's caption over the row.
        const int32_t dy = choice.AnchorPos * row->Height();
        if (image)
            data->SetImage(image.Detach(),
                           {rowAt.X - kDragMarginLeft, rowAt.Y - dy - kDragMarginTop});
    }
}

void TKOVTableView::CancelDrag()
{
    // Cancelling may run DragEnded, which clears DragItem as well; the assignment below covers the
    // case where it does not.
    if (DragItem)
        CancelDragDrop(DragItem);
    DragItem = nullptr;
}

void TKOVTableView::DragEnded(TFrameControl* target, bool cancelled)
{
    // The row may have missed the release that would have reset its state; left at 2 it would go
    // on treating mouse events as a drag.
    if (DragItem)
        DragItem->DragState = 0;
    DragItem = nullptr;
    // Slides leave this project only when another target took them as a move.
    if (cancelled || !target || target == this || LastDragEffect != kSlideDropMove ||
        !FProject || !Application)
        return;
    // DeleteSelected in the posted call works on the project's selection, so the rows' selection
    // is written there now.
    PushSelection();
    // The rows go after the mouse event that ended the drag: its dispatch still holds them.
    TRefObject::AddRef(this);
    // The reference taken above keeps the view's memory until the call runs, but it may be
    // disposed or have lost its project by then, hence the test. An undo state is saved only if
    // slides were really deleted; the rows are reloaded either way.
    Application->PostCall(TCallMethod(this, +[](void* self, void*, int32_t, TRefObject*) {
                              auto* view = static_cast<TKOVTableView*>(self);
                              if (view->FDisposed || !view->FProject)
                                  return;
                              if (view->FProject->Slides->DeleteSelected(false, true) &&
                                  view->FProject->Undo)
                                  view->FProject->Undo->SaveState();
                              view->Reload();
                          }),
                          nullptr, 0, this);
}

TKOVTableView* CreateKOVTableView(TFrameControl* parent, TKovProject* project)
{
    auto* view = HandToParent(new TKOVTableView(parent->CreateChildFrame()), u"tableview");
    // Start precedes Build, which already uses List, Viewport and Content.
    view->Start();
    view->Build(project);
    return view;
}

}  // namespace kov
