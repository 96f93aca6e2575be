// qxGroupCheckListBox - the grouped check list box.
#include "qxGroupCheckListBox.h"
#include "FrameControls.h"
#include "qxControlPictures.h"
#include "qxDragDropFrameList.h"
#include "qxFrameControlHelpers.h"
#include "qxFrameListTheme.h"
#include "qxBitmap.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxStdFrameControls.h"
#include "qyExceptions.h"
#include "SysPixelFormat.h"
#include <algorithm>

namespace kov {

namespace {

// Builds and runs a list whose rows are headers, check rows or button rows. InsertRow assembles a
// row from child controls and wires their events: a check row's box reports to the TGroupFrame,
// while a delete button reports to its own row. The TGroupFrame also listens to the inner list and
// list box, and turns what it hears into scroll bar changes, deletions and the owner's callbacks.
// Deletions by key or by button meet in DeleteRow, where the owner can refuse. Drops are judged by
// comparing the Group numbers of rows, which the code using the list has to set.
constexpr int32_t kHeaderTopMargin = 8;
constexpr int32_t kHeaderLineGap = 5;
constexpr int32_t kHeaderLineRightInset = 24;
constexpr TColor32 kHeaderLineColor = 0xFFD5DFE5;  // red 213, green 223, blue 229
constexpr uint8_t kDragImageAlpha = 200;

const char16_t* const kDeletePictures[3] = {u"DeleteNormal", u"DeleteHot", u"DeletePressed"};

// The picture drawn into a w x h image at (b div 2, b), b = (h - picture height + 1) div 2.
TRef<TImage> DeleteButtonImage(int32_t state, int32_t w, int32_t h)
{
    // An empty result is expected here when the picture is missing: the row then keeps an empty
    // image, and its mouse handler treats the whole button as not hit.
    TRef<TImage> pic = GetControlPicture(kDeletePictures[state]);
    if (!pic || w < 1 || h < 1)
        return {};
    auto src = New<TDirectBitmap>(pic->Params.Width, pic->Params.Height, A8R8G8B8);
    src->CopyFrom(pic->GetBitmap());
    auto bmp = New<TDirectBitmap>(w, h, A8R8G8B8);
    // The + 1 rounds an odd gap up. With h = 16 and a picture 11 high, b = (16 - 11 + 1) / 2 = 3,
    // so the picture starts at x = 1, y = 3.
    const int32_t b = (h - src->Height() + 1) / 2;
    bmp->CopyRect({b / 2, b, b / 2 + src->Width(), b + src->Height()}, src.Get(), {0, 0}, 0);
    return CreateImageFromBitmap(bmp.Get(), true, u"");
}

}  // namespace

// --- TGroupFrame -----------------------------------------------------------------------------

TGroupFrame::TGroupFrame(TDrawFrame* frame, TListTheme* theme, TGroupCheckListkBox* box)
    : TListBoxFrame(frame, theme), Box(box)
{
}

// Receives events from three kinds of sender: the list, the list box and the check boxes of check
// rows. The sender is therefore tested in each case, since the same code can come from more than
// one of them.
void TGroupFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TListBoxFrame::HandleEvent(sender, code, param);
    // The box creates this frame before its ListBox, so an event that arrives during construction
    // finds ListBox still nil.
    if (!Box || !Box->ListBox)
        return;
    TFrameList* list = Box->ListBox->List;
    const bool fromList = list && sender == list;
    switch (code) {
    case fcChange:
        if (fromList || dynamic_cast<TFrameCheckBox*>(sender)) {
            if (!Box->Quiet && Box->OnChange)
                Box->OnChange(Box, code, param);
        }
        break;
    case fcResize:
        if (fromList || sender == Box->ListBox) {
            // The bar shows only when the rows are taller than the box.
            const bool taller = list->Height() > Box->ListBox->Height();
            // Comparing first avoids setting the same bars again when a further resize event
            // arrives with nothing changed.
            const int32_t want = taller ? sbVertical : 0;
            if (Box->ListBox->ScrollBars != want)
                Box->ListBox->SetScrollBars(want);
        }
        break;
    case fcActiveControlChanged:
        if (fromList) {
            const int32_t focused = Box->GetFocusedIndex();
            // Headers can't be selected, so moving the focus up would leave the first header out
            // of view. With a header at 0 and checks at 1 and 2, focusing 1 scrolls to the top,
            // while focusing 2 does not, because row 1 is selectable. A focused index of -1 skips
            // the scroll but still reaches OnFocusChanged.
            bool onlyHeadersAbove = focused >= 0;
            for (int32_t i = 0; i < focused && onlyHeadersAbove; ++i)
                if (TFrameListItem* it = list->GetItem(i); it && it->GetSelectable())
                    onlyHeadersAbove = false;
            if (onlyHeadersAbove)
                Box->ListBox->ScrollRectIntoView({0, 0, 0, 0});
            if (Box->OnFocusChanged)
                Box->OnFocusChanged(Box);
        }
        break;
    case fcBubbleKey:
        if (fromList && param) {
            auto& key = *static_cast<TKeyboardData*>(param);
            if (!key.Handled && key.Kind == kdKeyDown && key.Key == vkDelete) {
                TCheckListItem* row = Box->GetRow(Box->GetFocusedIndex());
                if (row && row->Kind == ckButton) {
                    // Marked before the call, so the key counts as used even when OnDeleteRow
                    // refuses. On other kinds of row the Delete key stays unhandled.
                    key.Handled = true;
                    Box->DeleteRow(row);
                }
            }
        }
        break;
    default:
        break;
    }
}

void TGroupFrame::BubbleKey(TKeyboardData& key)
{
    TListBoxFrame::BubbleKey(key);
    if (key.Handled || !Box || key.Kind != kdChar || key.Key != u' ')
        return;
    // On a button row IsChecked stays true, so this merely clears the hidden check box, whose
    // change event is not connected to this frame. The key is consumed even when no row has the
    // focus.
    if (TCheckListItem* row = Box->GetRow(Box->GetFocusedIndex()))
        row->SetChecked(!row->IsChecked());
    key.Handled = true;
}

// --- TCheckListItem --------------------------------------------------------------------------

TCheckListItem::TCheckListItem(TFrameList* list, int32_t index) : TFrameListItem(list, index) {}

void TCheckListItem::Dispose()
{
    TFrameListItem::Dispose();
    for (TRef<TImage>& image : Images)
        image.Reset();
}

bool TCheckListItem::IsChecked()
{
    if (Kind == ckButton)
        return true;
    return CheckBox && CheckBox->GetChecked();
}

void TCheckListItem::SetChecked(bool flag)
{
    if (CheckBox)
        CheckBox->SetChecked(flag);
}

// InsertRow does not call this for a header: a caller who wants the line and the extra space above
// must do so after adding the row.
void TCheckListItem::MakeHeaderLine()
{
    TopMargin = kHeaderTopMargin;
    SetLineColor(kHeaderLineColor);
}

void TCheckListItem::SetLineColor(TColor32 color)
{
    // The line and the caption subscription are made once, on the first call; later calls recolour
    // the same line. The subscription lets the line follow the caption when its text changes
    // width.
    if (!Line) {
        Line = CreateFramePanel(CreateChildFrame(), u"");
        GetCaption()->GetEvents()->Add(fcChange, this);
    }
    Line->SetColor(color);
    LayoutParts();
}

void TCheckListItem::SetButtonState(int32_t state)
{
    // Rows without a button leave here, which lets DeleteRow call this for a row of whatever kind.
    // The state indexes Images directly, so it must be 0, 1 or 2.
    if (state == ButtonState || !Button)
        return;
    ButtonState = state;
    Button->SetImage(Images[state].Get(), false, 2);
    if (state == 0 || state == 1)
        Button->Invalidate();
}

TRect TCheckListItem::GetChildrenRect()
{
    return {};
}

TItemPadding TCheckListItem::GetPadding()
{
    TItemPadding p = TFrameListItem::GetPadding();
    // Margins are stored unscaled and scaled on each call, so TopMargin and BottomMargin must not
    // be given already scaled values.
    p.Top += ScaleY(TopMargin);
    p.Bottom += ScaleY(BottomMargin);
    return p;
}

void TCheckListItem::LayoutParts()
{
    TFrameCaption* c = FindCaption();
    if (Line && c) {
        const TRect cr = c->GetBoundsRect();
        const int32_t x = cr.Left + c->GetPreferredWidth() + ScaleX(kHeaderLineGap);
        const int32_t y = cr.Top + (cr.Height() + 1) / 2;
        // The max keeps the right edge from passing the left one. Unscaled, a caption at 4 with
        // preferred width 60 gives x = 69: a row 200 wide gets a line from 69 to 176, and a row 80
        // wide gets an empty one, since 80 - 24 = 56 is below 69.
        Line->SetBoundsRect({x, y, std::max(x, Width() - ScaleX(kHeaderLineRightInset)), y + 1});
    }
    if (Button && CheckBox) {
        // Centred against the place the check box keeps (it is not drawn).
        const TRect r = CheckBox->GetBoundsRect();
        // The check box sits inside the caption while the button is a child of the row, so their
        // coordinates differ. Going through screen coordinates bridges that: a box at screen x 30
        // in a row at screen x 10 puts the button at x 20.
        const TPoint o = CheckBox->Parent()->ClientToScreen(r.Left, r.Top);
        const TPoint me = ClientToScreen(0, 0);
        const int32_t h = Button->Height();
        Button->SetPosition(o.X - me.X, o.Y - me.Y + (r.Height() - h) / 2);
    }
}

void TCheckListItem::Resize()
{
    TFrameListItem::Resize();
    // Runs after the base class because it reads the row's new width and the caption's bounds.
    LayoutParts();
}

void TCheckListItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameListItem::HandleEvent(sender, code, param);
    if (code == fcChange && Line && sender == FindCaption()) {
        LayoutParts();
        return;
    }
    if (!Button || sender != Button)
        return;
    if (code == fcMouseLeave) {
        SetButtonState(0);
        return;
    }
    if (code != fcMouseEvent || !param)
        return;
    auto& m = *static_cast<TMouseEx*>(param);
    // Works out the button state from one mouse event. The test uses the normal picture whatever
    // is shown, so the hit shape stays the same in all three states. Image and button have the
    // same size, which lets the mouse position index the pixels directly. Dragging a held button
    // onto a transparent pixel gives 0 and so cancels the press: a later release no longer finds
    // ButtonState 2.
    int32_t state = 1;
    TImage* normal = Images[0].Get();
    if (!normal || ImageAlphaAt(normal, m.Pos.X, m.Pos.Y) == 0)
        state = 0;
    else if (m.Button == fbLeft && ((m.Kind == fkDown && !m.Captured) || m.Kind == fkDoubleClick))
        state = 2;
    else if (ButtonState == 2 && m.Captured && m.Kind != fkUp)
        state = 2;  // held down
    // Must be read before SetButtonState overwrites ButtonState. Pressing on the picture sets 2;
    // letting go there makes released true with state 1, and the row is deleted. Letting go on a
    // transparent pixel gives state 0 and deletes nothing.
    const bool released = ButtonState == 2 && m.Kind == fkUp && m.Button == fbLeft;
    SetButtonState(released ? 1 : state);
    if (released && state != 0 && Box) {
        // The row may go: it stays alive until this handler has returned.
        auto keep = TRef<TCheckListItem>::Share(this);
        Box->DeleteRow(this);
    }
}

// --- TGroupCheckListkBox ---------------------------------------------------------------------

TGroupCheckListkBox::TGroupCheckListkBox(TFrameControl* parent, bool fillParent)
    : TFrameControl(parent->CreateChildFrame())
{
    CheckSize = 12;
    if (fillParent) {
        SetBoundsRect({0, 0, parent->Width(), parent->Height()});
        FAnchor = AnchorControl(parent, this, asAll);
        FAnchor->AlignClient();
    }
    TControlStyles* styles = GetStyles();
    GroupFrame = HandToParent(
        new TGroupFrame(CreateChildFrame(), ListThemeOf(styles), this), u"");
    GroupFrame->MarginLeft = GroupFrame->MarginTop = 0;
    GroupFrame->MarginRight = GroupFrame->MarginBottom = 0;
    if (styles)
        GroupFrame->SetBackground(styles->TxtFone);
    ListBox = CreateFrameListBox(GroupFrame, u"");
    ListBox->SetAutoScroll(false);
    ListBox->SetScrollBars(0);
    if (styles)
        ListBox->Viewport->SetColor(styles->TxtFone);
    GroupFrame->SetBoundsRect({0, 0, Width(), Height()});
    // Connected after both controls exist, as the group frame's handler reads the list through
    // ListBox. Both the list and the list box report resizes, since either height can change
    // whether a scroll bar is needed.
    ListBox->GetEvents()->Add(fcResize, GroupFrame);
    TFrameList* list = ListBox->List;
    for (int32_t code : {fcChange, fcActiveControlChanged, fcBubbleKey, fcResize})
        list->GetEvents()->Add(code, GroupFrame);
    TDragDropFrameListHelper* drag = DragDropFrameListHelperOf(list, ListBox);
    drag->HostInListBox = true;
    // Both drag callbacks capture this box, so they must not be called once it is gone.
    drag->CanDropAt = [this](TFrameListItem* dragged, int32_t index) {
        return CanDropAt(dragged, index);
    };
    drag->OnCreateDragImage = [this](TFrameListItem* dragged, TFrameControl* floating) {
        TListBoxFrame* frame = CreateListBoxFrame(floating, u"");
        frame->MarginLeft = frame->MarginTop = frame->MarginRight = frame->MarginBottom = 1;
        frame->SetBorderColor(frame->BorderColor());
        frame->SetBoundsRect({0, 0, floating->Width(), floating->Height()});
        TFramePanel* panel = CreateFramePanel(frame->CreateChildFrame(), u"");
        if (TControlStyles* s = GetStyles())
            panel->SetColor(SetColor32Alpha(s->DefFone, kDragImageAlpha));
        frame->SetBoundsRect({0, 0, floating->Width(), floating->Height()});
        auto* row = dynamic_cast<TCheckListItem*>(dragged);
        int32_t x = 0;
        // Starting at the row's own caption offset keeps the text of the floating copy in line
        // with the row. The spacer and mark below are added in the same order as in InsertRow for
        // the same reason.
        if (TFrameCaption* rc = dragged->FindCaption())
            x = rc->GetBoundsRect().Left;
        TFrameCaption* c = CreateFrameCaption(panel->CreateChildFrame(), u"");
        c->SetText(dragged->FindCaption() ? dragged->FindCaption()->GetText() : u"");
        c->SetBoundsRect({x, 0, std::max(x, panel->Width()), panel->Height()});
        if (row && row->Kind != ckHeader) {
            TFramePanel* spacer = CreateFramePanel(c->CreateChildFrame(), u"");
            spacer->SetSize(ScaleX(CheckSize), 1);
            if (row->Kind == ckCheck && FrameControls().CheckBox) {
                TFrameCheckBox* cb = FrameCheckBoxFactory(c->CreateChildFrame(), u"");
                cb->SetChecked(row->IsChecked());
                // The copy is just a picture of the row, so its check box is disabled and
                // connected to no handler.
                cb->SetEnabled(false);
            } else if (row->Images[0]) {
                TFrameImage* img = CreateFrameImage(c->CreateChildFrame(), u"");
                img->SetImage(row->Images[0].Get(), false, 0);
                img->SetEnabled(false);
            }
            // Lays the caption out again now that the spacer and the mark have been added to it.
            c->Layout();
        }
    };
}

void TGroupCheckListkBox::Dispose()
{
    FAnchor.Reset();
    TFrameControl::Dispose();
}

void TGroupCheckListkBox::Resize()
{
    // The constructor can size this control before GroupFrame exists, hence the test; it sets the
    // frame's bounds itself afterwards.
    if (GroupFrame)
        GroupFrame->SetBoundsRect({0, 0, Width(), Height()});
    TFrameControl::Resize();
}

TCheckListItem* TGroupCheckListkBox::InsertRow(int32_t index, uint8_t kind,
                                               const UnicodeString& caption)
{
    KOV_ASSERT(kind <= ckButton);
    TFrameList* list = ListBox->List;
    // An index equal to the count appends. The check comes before BeginUpdate, so this early
    // return leaves no update open.
    if (index < 0 || index > list->GetCount())
        return nullptr;
    list->BeginUpdate();
    TCheckListItem* row = nullptr;
    try {
        row = HandToParent(new TCheckListItem(list, index), u"");
        // The new row's Group stays 0. Until the caller assigns groups, CanDropAt sees rows and
        // headers as one group.
        row->Box = this;
        row->Kind = kind;
        TFrameCaption* c = row->GetCaption();
        TControlStyles* styles = GetStyles();
        if (kind == ckHeader) {
            // Besides blocking selection, this is what the group frame relies on to recognise a
            // header when it decides whether to scroll to the top.
            row->SetSelectable(false);
            if (styles)
                c->SetFont(styles->DlgHiliteFont, 0);
        } else {
            TFramePanel* spacer = CreateFramePanel(c->CreateChildFrame(), u"");
            spacer->SetSize(ScaleX(CheckSize), 1);
            row->CheckBox = FrameCheckBoxFactory(c->CreateChildFrame(), u"");
            row->CheckBox->SetTabStop(false);
            if (kind == ckCheck) {
                // Connected for check rows alone, so the hidden check box of a button row does not
                // reach OnChange.
                row->CheckBox->GetEvents()->Add(fcChange, GroupFrame);
            } else {
                const int32_t w = row->CheckBox->Width(), h = row->CheckBox->Height();
                for (int32_t s = 0; s < 3; ++s)
                    row->Images[s] = DeleteButtonImage(s, w, h);
                row->Button = CreateFrameImage(row->CreateChildFrame(), u"");
                row->Button->SetImage(row->Images[0].Get(), false, 0);
                row->Button->SetSize(w, h);
                row->Button->SetHitThreshold(1);
                // The check box only keeps the button's place.
                row->CheckBox->Frame()->SetClip({0, 0, 0, 0}, true);
                row->Button->GetEvents()->Add(fcMouseEvent, row);
                row->Button->GetEvents()->Add(fcMouseLeave, row);
            }
        }
        c->SetText(caption);
    } catch (...) {
        // Closes the update opened above before passing the exception on; otherwise the list would
        // stay in its updating state.
        list->EndUpdate();
        throw;
    }
    list->EndUpdate();
    return row;
}

TCheckListItem* TGroupCheckListkBox::AddHeader(const UnicodeString& caption)
{
    return InsertRow(ListBox->List->GetCount(), ckHeader, caption);
}

TCheckListItem* TGroupCheckListkBox::AddButtonRow(const UnicodeString& caption)
{
    return InsertRow(ListBox->List->GetCount(), ckButton, caption);
}

TCheckListItem* TGroupCheckListkBox::AddCheck(const UnicodeString& caption, bool checked)
{
    TCheckListItem* row = InsertRow(ListBox->List->GetCount(), ckCheck, caption);
    if (row && checked) {
        // The check box's change event reaches the group frame while SetChecked runs, and the
        // frame tests Quiet at that moment. The flag must be lowered right after, or later clicks
        // by the user would go unreported.
        Quiet = true;
        row->SetChecked(true);
        Quiet = false;
    }
    return row;
}

void TGroupCheckListkBox::Clear()
{
    // Removes the rows without asking OnDeleteRow, unlike DeleteRow.
    ListBox->List->Clear();
}

TCheckListItem* TGroupCheckListkBox::GetRow(int32_t index)
{
    return dynamic_cast<TCheckListItem*>(ListBox->List->GetItem(index));
}

int32_t TGroupCheckListkBox::GetRowGroup(int32_t index)
{
    TCheckListItem* row = GetRow(index);
    return row ? row->Group : -1;
}

int32_t TGroupCheckListkBox::GetRowCount()
{
    return ListBox->List->GetCount();
}

int32_t TGroupCheckListkBox::GetFocusedIndex()
{
    return ListBox->List->GetSelectedIndex();
}

// The index is the insertion place, so the row above it decides the group. Take header A and row a
// in group 0, then header B and row b in group 1. Row a may go to 1 or 2, but not to 3, where B is
// above it. Row b may go to 3 but not to 2. A header must therefore carry the same Group as its
// rows. A list that does not start with a header counts as ungrouped and accepts every place.
bool TGroupCheckListkBox::CanDropAt(TFrameListItem* dragged, int32_t index)
{
    TFrameList* list = ListBox->List;
    TCheckListItem* first = GetRow(0);
    if (list->GetCount() == 0 || !first || first->Kind != ckHeader)
        return true;
    if (index < 1)
        return false;
    TCheckListItem* above = GetRow(index - 1);
    if (!above)
        return false;
    auto* row = dynamic_cast<TCheckListItem*>(dragged);
    return !row || above->Group == row->Group;
}

bool TGroupCheckListkBox::DeleteRow(TCheckListItem* row)
{
    if (!row)
        return false;
    // Deletion is allowed unless the callback clears the flag, so a callback that ignores it, or
    // none at all, lets the row go.
    bool allow = true;
    if (OnDeleteRow)
        OnDeleteRow(this, row, allow);
    if (!allow)
        return false;
    row->SetButtonState(0);
    // After this the row pointer must not be used unless the caller holds its own reference, as
    // the row's mouse handler does.
    Free(row);
    return true;
}

}  // namespace kov
