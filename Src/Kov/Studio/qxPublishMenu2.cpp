// qxPublishMenu2 - the drop-down of the Publish button.
#include "qxPublishMenu2.h"
#include "SysLock.h"
#include "qxApplication.h"
#include "qxColors.h"
#include "qxControlsCommon.h"
#include "qxDrawFrameUtils.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxInputTypes.h"
#include <algorithm>

namespace kov {

namespace {

// Design units, scaled by the screen.
constexpr int32_t kMenuMargin = 6, kItemInsetX = 8, kItemInsetY = 6, kSeparatorHeight = 7;
constexpr TColor32 kMenuBack = 0xFFFFFFFF;
constexpr TColor32 kHotFill = 0xFFDCEBFC, kHotEdge = 0xFF7DA2CE, kSeparatorLine = 0xFFD5DFE5;

// Holds its own copy of the handler and the id, so the posted call can run without reading
// anything from the menu.
class TPublishChoice : public TRefObject {
public:
    std::function<void(int32_t)> Choice;
    int32_t Id = -1;
};

// Receives the object that DoClose posted. The cast yields null for a null object or one of
// another class, and then nothing runs.
void RunPublishMenuChoice(void*, void*, int32_t, TRefObject* obj)
{
    if (auto* c = dynamic_cast<TPublishChoice*>(obj); c && c->Choice)
        c->Choice(c->Id);
}

}  // namespace

// Walks one place at a time from index and returns the first row that is not a line. With rows
// {item, line, item}, down from 0 passes 1 and gives 2; down from 2 wraps to 0.
int32_t StepOverSeparators(const std::vector<bool>& separator, int32_t index, bool down)
{
    const int32_t n = int32_t(separator.size());
    if (std::find(separator.begin(), separator.end(), false) == separator.end())
        return -1;
    int32_t i = index;
    // An index outside the list starts just beyond the end it enters from, so the first step lands
    // on row 0 going down or on row n - 1 going up.
    if (i < 0 || i >= n)
        i = down ? -1 : n;
    // Every step wraps, so lines at either end are passed over instead of read past.
    for (int32_t tries = 0; tries < n; ++tries) {
        // The n tries cover the whole list and finish on the starting row, so a menu with a single
        // selectable row steps onto that same row.
        i = down ? (i + 1 >= n ? 0 : i + 1) : (i - 1 < 0 ? n - 1 : i - 1);
        if (!separator[size_t(i)])
            return i;
    }
    return -1;
}

// ---- the rows ----

TPublishItem::TPublishItem(TDrawFrame* frame, TPublishMenu* menu) : TFrameControl(frame), Menu(menu)
{
    Caption = HandToParent(new TFrameCaption(CreateChildFrame()), u"caption");
    Comment = HandToParent(new TFrameCaption(CreateChildFrame()), u"comment");
    // Both texts let the mouse through, so the row itself gets the moves and clicks made over
    // them.
    for (TFrameCaption* c : {Caption, Comment}) {
        c->SetMouseTransparent(true);
        c->SetCentered(2);
    }
}

// The texts alone decide this; Id plays no part. A new row counts as a line until AddItem sets its
// texts, so anything that depends on the kind of row has to come after that.
bool TPublishItem::IsSeparator() const
{
    return Caption->GetText().empty() && Comment->GetText().empty();
}

void TPublishItem::Paint(TDrawSurfaceEx* surface)
{
    if (IsSeparator()) {
        const int32_t y = Height() / 2;
        surface->FillRect({ScaleX(kItemInsetX), y, Width() - ScaleX(kItemInsetX), y + 1},
                          kSeparatorLine);
        return;
    }
    // HotIndex must be tested first, because -1 converted to size_t would index far outside Items.
    if (Menu && Menu->HotIndex() >= 0 && Menu->Items[size_t(Menu->HotIndex())] == this) {
        // The edge colour fills the whole row and the second fill covers all but the outermost
        // pixel, which leaves a one-pixel frame.
        surface->FillRect({0, 0, Width(), Height()}, kHotEdge);
        surface->FillRect({1, 1, Width() - 1, Height() - 1}, kHotFill);
    }
}

// A line returns early, so it can neither become hot nor be chosen by a click. For other rows a
// move makes the row hot, and a left release confirms it only if it is the hot row by then.
void TPublishItem::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    if (!Menu || IsSeparator())
        return;
    // The row looks up its place on each event, since SetReversed and insertions at the front of
    // Items change it.
    const auto it = std::find(Menu->Items.begin(), Menu->Items.end(), this);
    const int32_t index = it == Menu->Items.end() ? -1 : int32_t(it - Menu->Items.begin());
    // SetHot invalidates every row, so it is called only when the hot row really changes, not on
    // each move within one row.
    if (mouse.Kind == fkMove && Menu->HotIndex() != index)
        Menu->SetHot(index);
    else if (mouse.Kind == fkUp && mouse.Button == fbLeft && Menu->HotIndex() == index)
        Menu->Confirm(index);
}

void TPublishItem::MouseLeave()
{
    // The frames report a leave when the row becomes active under the pointer, so the row
    // stays hot here; a move over the menu outside every row clears it (TPublishMenu).
    TFrameControl::MouseLeave();
}

// Gives the upper half of the inner height to the caption and the rest to the comment. With an
// inset of 6 and a height of 45, the content is 33 and half is 16: the caption spans 6 to 22 and
// the comment 22 to 39, taking the odd pixel.
void TPublishItem::Resize()
{
    TFrameControl::Resize();
    if (IsSeparator())
        return;
    const int32_t top = ScaleY(kItemInsetY), inset = ScaleX(kItemInsetX);
    const int32_t content = std::max(0, Height() - 2 * top);
    const int32_t half = content / 2;
    Caption->SetBoundsRect({inset, top, Width() - inset, top + half});
    Comment->SetBoundsRect({inset, top + half, Width() - inset, top + content});
}

// Being hot means being the active control, so a change of activity changes what Paint draws.
void TPublishItem::ActiveChanged(bool active)
{
    Frame()->Invalidate();
    TFrameControl::ActiveChanged(active);
}

// A line asks for no width, so it never widens the menu; Realign stretches it to the width of the
// widest row.
int32_t TPublishItem::GetPreferredWidth()
{
    if (IsSeparator())
        return 0;
    return std::max(Caption->GetPreferredWidth(), Comment->GetPreferredWidth()) +
           2 * ScaleX(kItemInsetX);
}

// The width passed in is ignored. Both texts are measured at a width far beyond any row, so they
// count as unwrapped; this fits Realign, which makes the menu as wide as its widest row.
int32_t TPublishItem::GetHeightForWidth(int32_t)
{
    if (IsSeparator())
        return ScaleY(kSeparatorHeight);
    return Caption->GetHeightForWidth(100000) + Comment->GetHeightForWidth(100000) +
           2 * ScaleY(kItemInsetY);
}

// ---- the menu ----

TPublishMenu::TPublishMenu(TFormServices* services) : TPopupForm(services) {}

TPublishMenu* TPublishMenu::Create()
{
    return CreatePopup<TPublishMenu>(psmLight);
}

void TPublishMenu::MouseEvent(TMouseEx& mouse)
{
    TPopupForm::MouseEvent(mouse);
    if (mouse.Kind == fkMove && HotIndex() >= 0)
        SetHot(-1);
}

void TPublishMenu::Paint(TDrawSurfaceEx* surface)
{
    surface->FillRect({0, 0, Width(), Height()}, kMenuBack);
}

// Creates the row as a child, sets fonts and texts, then places it in display order. Adding A, B,
// C to a reversed menu gives C, B, A in Items, and SetReversed(false) later restores A, B, C from
// Order.
TPublishItem* TPublishMenu::AddItem(const UnicodeString& caption, const UnicodeString& comment,
                                    int32_t id)
{
    auto* item = HandToParent(new TPublishItem(CreateChildFrame(), this), u"");
    item->Order = FNextOrder++;
    item->Id = id;
    TFontParams font;
    GetFont(font);
    TFontParams captionFont = font;
    // CaptionSize is read when a row is added, so changing it later leaves existing rows as they
    // are.
    captionFont.Size = CaptionSize > 0 ? CaptionSize : font.Size + 2;
    captionFont.Style |= 1;  // bold
    captionFont.Colors.Color = MakeColor3(49, 106, 197);
    item->Caption->SetFont(captionFont, 0);
    TFontParams commentFont = font;
    commentFont.Colors.Color = MakeColor3(0, 0, 0);
    commentFont.Colors.Color2 = MakeColor3(255, 255, 255);
    item->Comment->SetFont(commentFont, 0);
    item->Caption->SetText(caption);
    item->Comment->SetText(comment);
    if (FReversed)
        Items.insert(Items.begin(), item);
    else
        Items.push_back(item);
    // Has to follow SetText, since the texts decide both the size of the row and whether it is a
    // line.
    Realign();
    return item;
}

// Sorts by Order, which is unique per row, so the result does not depend on how the sort treats
// equals. The hot row stays hot because it is held as the active control, not as an index.
void TPublishMenu::SetReversed(bool reversed)
{
    if (reversed == FReversed)
        return;
    FReversed = reversed;
    std::sort(Items.begin(), Items.end(), [reversed](TPublishItem* a, TPublishItem* b) {
        return reversed ? a->Order > b->Order : a->Order < b->Order;
    });
    Realign();
}

// Needs two passes: the width of the widest row must be known before any row is placed. With a
// margin of 6 and heights 40, 7 and 40, the rows start at 6, 46 and 53, y ends at 93 and the menu
// is 99 high. An empty menu is just the two margins.
void TPublishMenu::Realign()
{
    const int32_t margin = ScaleX(kMenuMargin);
    int32_t w = 0;
    for (TPublishItem* item : Items)
        w = std::max(w, item->GetPreferredWidth());
    int32_t y = margin;
    for (TPublishItem* item : Items) {
        const int32_t h = item->GetHeightForWidth(w);
        item->SetBoundsRect({margin, y, margin + w, y + h});
        y += h;
    }
    if (FormServices)
        FormServices->SetClientSize(w + 2 * margin, y + margin);
    SetSize(w + 2 * margin, y + margin);
}

// Before the first close it returns the largest value, so the menu looks long closed. The unsigned
// subtraction also holds when the tick counter wraps: closed at 0xFFFFFFF0 and asked at 0x10 gives
// 32.
uint32_t TPublishMenu::TimeSinceClose() const
{
    return FEverClosed ? SysTickCount() - FClosedAt : 0xFFFFFFFFu;
}

// The hot row is not stored separately; it is whichever entry of Items is the active control. The
// index holds only until Items is reordered or a row is inserted before it.
int32_t TPublishMenu::HotIndex() const
{
    for (size_t i = 0; i < Items.size(); ++i)
        if (ActiveControl() == Items[i])
            return int32_t(i);
    return -1;
}

// An index outside the list or one of a line becomes null, which clears the hot row. All rows are
// invalidated, so the one that was hot loses its frame as the new one gains it.
void TPublishMenu::SetHot(int32_t index)
{
    TPublishItem* item = index >= 0 && index < int32_t(Items.size()) ? Items[size_t(index)]
                                                                     : nullptr;
    if (item && item->IsSeparator())
        item = nullptr;
    SetActiveControl(item);
    for (TPublishItem* i : Items)
        i->Frame()->Invalidate();
}

// With no hot row, HotIndex gives -1 and the step enters at the first or last row. A menu of lines
// alone gives -1 again, so nothing becomes hot.
void TPublishMenu::StepHot(bool down)
{
    std::vector<bool> lines;
    for (TPublishItem* item : Items)
        lines.push_back(item->IsSeparator());
    SetHot(StepOverSeparators(lines, HotIndex(), down));
}

// Chosen must be set before Close, because DoClose takes the id from it. A line or an index out of
// range still closes the menu, with -1 as the id.
void TPublishMenu::Confirm(int32_t index)
{
    Chosen = index >= 0 && index < int32_t(Items.size()) && !Items[size_t(index)]->IsSeparator()
                 ? Items[size_t(index)]
                 : nullptr;
    Close();
}

void TPublishMenu::BubbleKey(TKeyboardData& key)
{
    if (key.Kind == kdKeyDown && (key.Key == vkUp || key.Key == vkDown)) {
        key.Handled = true;
        StepHot(key.Key == vkDown);
        return;
    }
    // Without a hot row Return is left to the base class, so it does not close the menu from here.
    if (key.Kind == kdKeyDown && key.Key == vkReturn && HotIndex() >= 0) {
        key.Handled = true;
        Confirm(HotIndex());
        return;
    }
    TPopupForm::BubbleKey(key);
}

// Reports each close, including one without a choice, for which the id is -1. Chosen is cleared so
// that the next showing cannot repeat an old choice.
void TPublishMenu::DoClose()
{
    const int32_t id = Chosen ? Chosen->Id : -1;
    Chosen = nullptr;
    FClosedAt = SysTickCount();
    FEverClosed = true;
    // The choice runs once the menu has gone: a dialog it opens must not show over the menu.
    if (OnChoice && Application) {
        auto* call = new TPublishChoice();
        // The handler is copied, so assigning OnChoice afterwards does not affect a call already
        // posted.
        call->Choice = OnChoice;
        call->Id = id;
        Application->PostCall(TCallMethod(nullptr, &RunPublishMenuChoice), nullptr, 0, call);
    }
    // The menu is shown again later, and clearing the active control makes it start with no hot
    // row.
    SetActiveControl(nullptr);
    TPopupForm::DoClose();
}

}  // namespace kov
