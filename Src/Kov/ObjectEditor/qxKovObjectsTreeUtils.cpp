// qxKovObjectsTreeUtils - dragging rows of the object editor's objects tree.
#include "qxKovObjectsTreeUtils.h"
#include "qxFrameListBox.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameControlStyles.h"
#include "qxColors.h"
#include "qyClock.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kov {

// Turns a press on a list row into a drag: it hides the dragged rows, keeps a snapshot of the rest
// as stacked places, and maps the pointer to a place and a mode. Press records the row; DragMove
// then goes through CheckDragStart, AutoScroll and FindDropPlace before it moves the placeholder
// row and the marker. EndDrag clears that state, so a caller has to read the drop result first.
// Rows taking part are watched, and their destroy events reach Forget, which clears the pointers
// held here.
bool DragEnabled = true;

namespace {

constexpr int32_t kTreeGap = 6;            // the gap opened at the drop place
constexpr int32_t kTreeLine = 2;           // the drop line's thickness
constexpr int32_t kTreeDragThreshold = 6;  // vertical pixels before a press becomes a drag
constexpr int32_t kTreeScrollBase = 8;     // the smallest automatic scroll step
constexpr uint32_t kTreeScrollRepeatMs = 10;
constexpr uint8_t kFloatAlpha = 128;
constexpr uint8_t kIntoAlpha = 128;

// Under the default rounding mode ties go to the even number: at scale 1.25 the gap of 7.5 becomes
// 8, but the line of 2.5 becomes 2.
int32_t RoundHalfEven(double v)
{
    return int32_t(std::nearbyint(v));
}

double ScaleYOf(TFrameControl* c)
{
    TControlStyles* s = c ? c->GetStyles() : nullptr;
    return s ? s->ScaleY : 1.0;
}

TColor32 SelectionColorOf(TFrameControl* c)
{
    TControlStyles* s = c ? c->GetStyles() : nullptr;
    return s ? s->SelFone : RGBAToColor32(51, 153, 255, 255);
}

}  // namespace

TTreeDragHelper::TTreeDragHelper(TFrameListBox* tree)
    : TFrameControl(tree->CreateChildFrame()), Tree(tree)
{
    const double s = ScaleYOf(tree);
    GapHeight = RoundHalfEven(kTreeGap * s);
    LineWidth = RoundHalfEven(kTreeLine * s);
    SetSize(0, 0);
}

void TTreeDragHelper::Dispose()
{
    // Handlers stay on rows after a drag ends, so they are removed here; otherwise a surviving row
    // would still call this helper when it is destroyed.
    for (TFrameListItem* it : FWatched)
        if (it->GetEvents())
            it->GetEvents()->RemoveHandler(this);
    FWatched.clear();
    TFrameControl::Dispose();
}

TFrameList* TTreeDragHelper::List() const
{
    return Tree ? Tree->List : nullptr;
}

void TTreeDragHelper::Watch(TFrameListItem* item)
{
    if (!item || std::find(FWatched.begin(), FWatched.end(), item) != FWatched.end())
        return;
    item->GetEvents()->Add(fcDestroy, this);
    FWatched.push_back(item);
}

// The place of a vanished row stays with its height and only loses its item, so the places below
// keep their offsets.
void TTreeDragHelper::Forget(TFrameListItem* item)
{
    // A row went during the drag: nothing may point at it any more.
    for (TDragPlaceItem& p : Places.Items)
        if (p.Item == item)
            p.Item = nullptr;
    std::erase(DraggedItems, item);
    std::erase(FHidden, item);
    std::erase(FWatched, item);
    if (DropTarget == item)
        DropTarget = nullptr;
    if (PressedItem == item)
        PressedItem = nullptr;
    if (Placeholder == item)
        Placeholder = nullptr;
}

void TTreeDragHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcDestroy) {
        if (auto* item = dynamic_cast<TFrameListItem*>(sender))
            Forget(item);
        else if (sender == DropMarker)
            DropMarker = nullptr;
        else if (sender == FloatPanel)
            FloatPanel = nullptr;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TTreeDragHelper::Press(TFrameListItem* item, const TMouseEx& mouse)
{
    EndDrag();
    PressedItem = item;
    PressPos = mouse.Pos;
    PressScreen = mouse.ScreenPos;
    if (item) {
        Watch(item);
        // Distance from the pointer to the row's top left corner: a row at (100, 200) pressed at
        // (130, 210) gives (-30, -10).
        const TPoint p = item->ClientToScreen(0, 0);
        GrabOffset = {p.X - mouse.ScreenPos.X, p.Y - mouse.ScreenPos.Y};
    }
}

bool TTreeDragHelper::CheckDragStart(const TMouseEx& mouse)
{
    if (Dragging)
        return true;
    TFrameList* list = List();
    if (!PressedItem || !list)
        return false;
    // Only vertical movement counts, and the limit itself is still a press: at scale 1 a move of 6
    // pixels does nothing and 7 starts the drag.
    if (std::abs(mouse.ScreenPos.Y - PressScreen.Y) <=
        RoundHalfEven(kTreeDragThreshold * ScaleYOf(Tree)))
        return false;
    // Set before any row is hidden, because EndDrag brings rows back only while this is set, and
    // the refusal and exception paths below rely on that.
    Dragging = 1;
    DraggedItems.clear();
    Places.Clear();
    bool refused = false;
    list->BeginUpdate();
    try {
        TFrameListItem* focused = list->GetSelected();
        int32_t hideBelowLevel = -1;  // rows deeper than this follow the dragged row
        for (int32_t i = 0; i < list->GetCount() && !refused; ++i) {
            TFrameListItem* it = list->GetItem(i);
            auto* tree = dynamic_cast<TTreeDragItem*>(it);
            const int32_t level = tree ? tree->GetDepth() : 0;
            if (hideBelowLevel >= 0 && level > hideBelowLevel && it->GetVisible()) {
                it->SetVisible(false);
                FHidden.push_back(it);
                Watch(it);
                continue;
            }
            hideBelowLevel = -1;
            if (it->IsSelected() || it == focused) {
                if (tree && !tree->CanDrag()) {
                    refused = true;
                    break;
                }
                DraggedItems.push_back(it);
                Watch(it);
                if (it->GetVisible()) {
                    it->SetVisible(false);
                    FHidden.push_back(it);
                }
                hideBelowLevel = level;
                continue;
            }
            if (!it->GetVisible())
                continue;
            TDragPlaceItem p;
            p.Item = it;
            p.Index = i;
            p.Height = it->Height();
            p.Level = level;
            p.Indent = tree ? tree->GetIndent() : 0;
            p.AcceptsChildren = tree && tree->CanHaveChildren();
            const TRect b = it->GetBoundsRect();
            // Rows are stacked as if the dragged ones were gone: three 24 pixel rows with the
            // middle one dragged get tops 0 and 24, while Index stays 0 and 2.
            p.Rect = {b.Left + p.Indent, Places.StackedHeight, b.Right - p.Indent,
                      Places.StackedHeight + p.Height};
            Places.StackedHeight += p.Height;
            // Known only once the following kept row is reached. Rows hidden by the drag never get
            // here, so a parent whose visible children are all dragged counts as having none
            // below.
            if (Places.Count() > 0) {
                TDragPlaceItem& prev = Places[Places.Count() - 1];
                prev.ChildrenBelow = prev.AcceptsChildren && p.Level > prev.Level;
            }
            Places.Items.push_back(p);
            Watch(it);
        }
    } catch (...) {
        list->EndUpdate();
        EndDrag();
        throw;
    }
    list->EndUpdate();
    if (refused || Places.Count() == 0) {
        // This also forgets the press, so further moves cannot retry until Press is called again.
        EndDrag();
        return false;
    }
    // An itemless place after the last kept row takes all the remaining height, so a pointer below
    // the rows still finds a place. Its index follows that row and can be less than the row count
    // when dragged rows sit at the end.
    TDragPlaceItem closing;
    closing.Index = Places[Places.Count() - 1].Index + 1;
    closing.Rect = {Places[0].Rect.Left, Places.StackedHeight, Places[0].Rect.Right, INT32_MAX};
    closing.Height = INT32_MAX - Places.StackedHeight;
    Places.Items.push_back(closing);
    const TColor32 sel = SelectionColorOf(Tree);
    DropMarker = CreateFramePanel(Tree->CreateChildFrame(), u"");
    DropMarker->SetColor(sel);
    DropMarker->GetEvents()->Add(fcDestroy, this);
    FloatPanel = CreateFramePanel(Tree->CreateChildFrame(), u"");
    FloatPanel->SetColor(SetColor32Alpha(sel, kFloatAlpha));
    FloatPanel->SetVisible(false);
    FloatPanel->GetEvents()->Add(fcDestroy, this);
    return true;
}

bool TTreeDragHelper::AutoScroll(const TMouseEx& mouse)
{
    ScrollDelta = 0;
    if (!Tree || !Tree->Content || !Tree->Viewport)
        return false;
    const int32_t vh = Tree->Viewport->Height(), ch = Tree->Content->Height();
    if (ch <= vh)
        return false;
    // The content's top runs from vh - ch to 0: a 200 pixel viewport over 500 pixels of content
    // allows -300 to 0, and at a limit nothing scrolls further that way.
    const int32_t top = Tree->Content->GetPosition().Y;
    const int32_t p = mouse.ScreenPos.Y - Tree->ClientToScreen(0, 0).Y;
    if (p < 0 && top < 0)
        ScrollDelta = p;
    else if (p >= vh && top > vh - ch)
        ScrollDelta = p - vh + 1;
    else
        return false;
    const int32_t base = RoundHalfEven(kTreeScrollBase * ScaleYOf(Tree));
    // Half of the distance beyond the base is added: at scale 1 a pointer 40 pixels outside moves
    // the content by 8 + 32 / 2 = 24.
    const int32_t step = base + (std::abs(ScrollDelta) - base) / 2;
    const int32_t newTop = std::clamp(ScrollDelta < 0 ? top + step : top - step, vh - ch, 0);
    Tree->Content->SetPosition(Tree->Content->GetPosition().X, newTop);
    LastScrollTime = uint32_t(GetTickMs64());
    QueueUpdate();
    return true;
}

void TTreeDragHelper::Update()
{
    TFrameControl::Update();
    if (ScrollDelta == 0)
        return;
    // The 32-bit unsigned difference stays right when the tick counter wraps. After the pause the
    // frame is asked to refresh the mouse; the next step needs another AutoScroll call.
    if (uint32_t(GetTickMs64()) - LastScrollTime <= kTreeScrollRepeatMs)
        QueueUpdate();
    else if (Frame())
        Frame()->RefreshMouse();
}

// Walks down the places, subtracting their heights, with the gap taken off the pointer. With 24
// pixel rows and a gap of 6, y 42 gives 36, which is past the first row and leaves 12 in the
// second. A row that accepts children and has none below then answers before up to 6, into from 7
// to 17 and after from 18.
void TTreeDragHelper::FindDropPlace(int32_t y, int32_t& index, uint8_t& mode)
{
    mode = dmBefore;
    const int32_t last = Places.Count() - 1;
    int32_t i = 0;
    while (i <= last && int64_t(y) - GapHeight > Places[i].Height) {
        y -= Places[i].Height;
        ++i;
    }
    if (i > last) {
        index = last;
        mode = dmAfter;
        return;
    }
    const int32_t yy = y - GapHeight, h = Places[i].Height;
    const TDragPlaceItem& p = Places[i];
    // Rows that take no children have only halves. With children showing below, the lower half
    // means before the next place, that is, ahead of the first child.
    if (!p.AcceptsChildren || p.ChildrenBelow) {
        if (yy >= h / 2) {
            if (!p.AcceptsChildren) {
                mode = dmAfter;
            } else if (i < last) {
                ++i;
                mode = dmBefore;
            } else {
                mode = dmInto;
            }
        }
    } else if (yy >= 3 * h / 4) {
        mode = dmAfter;
    } else if (yy > h / 4) {
        mode = dmInto;
    }
    index = i;
}

int32_t TTreeDragHelper::PlaceLineY(int32_t index, uint8_t mode)
{
    if (index < 0 || index >= Places.Count())
        return 0;
    switch (mode) {
    case dmBefore: return Places[index].Rect.Top;
    case dmAfter: return Places[index].Rect.Bottom;
    default: return 0;
    }
}

UnicodeString TTreeDragHelper::DropKey(int32_t index, uint8_t mode)
{
    return IntToStr(index) + (mode == dmAfter ? u"+" : mode == dmInto ? u"!" : u"");
}

bool TTreeDragHelper::DragMove(const TMouseEx& mouse)
{
    if (!DragEnabled || !CheckDragStart(mouse))
        return false;
    // Scrolling comes first, so that the content position read below is already the new one.
    AutoScroll(mouse);
    TFrameList* list = List();
    if (!list || Places.Count() == 0)
        return true;
    const int32_t cy = Tree->Content ? Tree->Content->GetPosition().Y : 0;
    const int32_t y = mouse.ScreenPos.Y - Tree->ClientToScreen(0, cy).Y;
    int32_t i = 0;
    uint8_t mode = dmBefore;
    FindDropPlace(y, i, mode);
    DropTarget = Places[i].Item;
    DropMode = mode;
    const int32_t n = Places[i].Index;
    const UnicodeString key = DropKey(n, mode);
    if (!Placeholder || Placeholder->GetName() != key) {
        list->BeginUpdate();
        try {
            if (Placeholder) {
                // The old placeholder must go before the new index is used, since the row indexes
                // were taken without it. The member is cleared first so that it never points at a
                // freed row.
                TFrameListItem* old = Placeholder;
                Placeholder = nullptr;
                Free(old);
            }
            const int32_t at = std::min(mode == dmBefore ? n : n + 1, list->GetCount());
            Placeholder = HandToParent(new TFrameListItem(list, at), key);
            Placeholder->SetSize(Placeholder->Width(), GapHeight);
            Watch(Placeholder);
            if (FloatPanel)
                FloatPanel->SetCaption(key);
        } catch (...) {
            list->EndUpdate();
            throw;
        }
        list->EndUpdate();
    }
    const TRect r = Places[i].Rect;
    const int32_t ly = PlaceLineY(i, mode);
    auto* pressed = dynamic_cast<TTreeDragItem*>(PressedItem);
    DropAllowed = pressed ? pressed->CanDropOn(DropTarget, DropMode) : 1;
    const TColor32 c = DropAllowed ? SelectionColorOf(Tree) : RGBAToColor32(255, 128, 128, 255);
    if (DropMarker) {
        if (mode == dmInto) {
            DropMarker->SetBoundsRect(r);
            DropMarker->SetColor(SetColor32Alpha(c, kIntoAlpha));
        } else {
            const int32_t w = PressedItem ? PressedItem->Width() : Tree->Width();
            DropMarker->SetSize(w - r.Left, LineWidth);
            // Centres the line in the gap: a gap of 6 and a line of 2 leave 2 pixels above it.
            DropMarker->SetPosition(r.Left, ly + (GapHeight - DropMarker->Height()) / 2);
            DropMarker->SetColor(c);
        }
    }
    if (FloatPanel)
        FloatPanel->SetScreenPosition(mouse.ScreenPos.X + GrabOffset.X,
                                      mouse.ScreenPos.Y + GrabOffset.Y);
    return true;
}

void TTreeDragHelper::EndDrag()
{
    if (PressedItem && Dragging) {
        TFramePanel* marker = DropMarker;
        TFramePanel* floating = FloatPanel;
        DropMarker = FloatPanel = nullptr;
        Free(marker);
        Free(floating);
        if (TFrameList* list = List()) {
            list->BeginUpdate();
            if (Placeholder) {
                TFrameListItem* old = Placeholder;
                Placeholder = nullptr;
                Free(old);
            }
            // Only rows this drag hid are shown, so rows that were hidden beforehand stay so.
            for (TFrameListItem* it : FHidden)
                it->SetVisible(true);
            list->EndUpdate();
        }
    }
    FHidden.clear();
    Places.Clear();
    DropTarget = nullptr;
    DropMode = dmBefore;
    Dragging = 0;
    DropAllowed = 0;
    PressedItem = nullptr;
    DraggedItems.clear();
}

}  // namespace kov
