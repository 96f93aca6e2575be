// qxFrameContainers - content containers.
#include "qxFrameContainers.h"
#include "qxFrameEdit.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxStdFrameControls.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Arranges controls in rows and columns by computing their rectangles from sizes, weights, margins
// and gaps. A change to an item, margin, gap or panel size goes through RequestLayout, which runs
// Layout at once or leaves it pending while an update is open. Nested panels are items of the
// outer panel and report size changes back through OwnItem, so both levels settle together. Pages
// stack such panels and show at most one, and a resizer turns mouse drags into panel sizes. Items
// refer to controls that the panel owns as children, so teardown must detach the items before the
// children go.
constexpr int32_t kCursorWE = 1, kCursorNS = 2;

}  // namespace

// --- container -------------------------------------------------------------------------------

void TFrameContainer::FitParent()
{
    if (TFrameControl* p = Parent())
        SetBoundsRect({0, 0, p->Width(), p->Height()});
}

// Subscribes to the parent at most once. Turning the flag off keeps the subscription, and
// HandleEvent then ignores the resize because it tests FillParent.
void TFrameContainer::SetFillParent(bool flag)
{
    if (flag == FillParent)
        return;
    FillParent = flag;
    if (!flag)
        return;
    FitParent();
    if (!Subscribed && Parent()) {
        Subscribed = true;
        Parent()->GetEvents()->Add(fcResize, this);
    }
}

void TFrameContainer::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcResize && sender == Parent() && Parent()) {
        if (FillParent)
            FitParent();
        return;
    }
    TFramePanel::HandleEvent(sender, code, param);
}

// --- content panel ---------------------------------------------------------------------------

TFrameContentPanel::TFrameContentPanel(TDrawFrame* frame, TEventHandler* handler, bool vertical)
    : TFrameContainer(frame), Handler(handler), Vertical(vertical)
{
    SetHitMode(0);
}

void TFrameContentPanel::Dispose()
{
    // The controls go with the panel as its children; the items only let go of them.
    std::vector<TContentItem*> items;
    // Items is emptied first and each Container cleared, so the item's own Dispose skips Removed,
    // whose index assertion would fail against the emptied list.
    items.swap(Items);
    for (TContentItem* item : items) {
        item->Container = nullptr;
        item->Control = nullptr;
        item->NestedPanel = nullptr;
        Free(item);
    }
    WeightedCount = 0;
    TFrameContainer::Dispose();
}

// A nested panel whose size changed also moves its neighbours, so the outer container is asked
// too. If the outer layout caused this resize, its FLayingOut flag makes that second request a
// no-op.
void TFrameContentPanel::Resize()
{
    TFrameContainer::Resize();
    RequestLayout();
    if (OwnItem && OwnItem->Container)
        OwnItem->Container->RequestLayout();
}

TRect TFrameContentPanel::GetContentRect()
{
    return {Margins.Left, Margins.Top, Width() - Margins.Right, Height() - Margins.Bottom};
}

void TFrameContentPanel::RequestLayout()
{
    // A nested panel this layout is resizing asks for it again: the running pass covers that.
    if (FLayingOut)
        return;
    if (UpdateCount > 0) {
        LayoutPending = true;
        return;
    }
    LayoutPending = false;
    Layout();
}

// Fixed items keep their size along the axis and weighted ones share what is left. Example: a row
// 300 wide with gaps of 10, one fixed item of 80 and weights 1 and 2 leaves 300 - 20 - 80 = 200,
// split into 67 and 133.
void TFrameContentPanel::Layout()
{
    ++LayoutRuns;
    FLayingOut = true;
    // Clears the flag on every way out, an exception from a control included. Left set, it would
    // make RequestLayout ignore all later requests.
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FLayingOut};
    const TRect c = GetContentRect();
    const int32_t w = c.Right - c.Left, h = c.Bottom - c.Top;
    const int32_t gap = Vertical ? GapY : GapX;
    int32_t freeSize = 0;
    float totalWeight = 0;
    if (WeightedCount > 0) {
        freeSize = (Vertical ? h : w) - (Count() - 1) * gap;
        for (const TContentItem* item : Items) {
            if (item->Weighted())
                totalWeight += item->Weight;
            else if (item->Control)
                freeSize -= Vertical ? item->Control->Height() : item->Control->Width();
        }
    }
    int32_t cursor = Vertical ? c.Top : c.Left;
    for (TContentItem* item : Items) {
        TFrameControl* ctl = item->Control;
        if (!ctl)
            continue;
        int32_t iw = ctl->Width(), ih = ctl->Height();
        if (item->Weighted()) {
            int32_t along = freeSize;
            // Each share is taken from the space and weight still remaining, so rounding errors do
            // not add up: 200 * 1 / 3 gives 67, then 133 * 2 / 2 gives 133, and the last weighted
            // item ends exactly at the edge.
            if (totalWeight > 0) {
                along = int32_t(std::nearbyint(float(freeSize) * item->Weight / totalWeight));
                totalWeight -= item->Weight;
            }
            freeSize -= along;
            (Vertical ? ih : iw) = along;
        }
        if (item->Flags & ciStretchAcross)
            (Vertical ? iw : ih) = Vertical ? w : h;
        // Across the axis the item is centred: a control 24 high in a row with 40 of content
        // height starts 8 below the top margin. A stretched item has the full size, so its offset
        // is 0.
        if (Vertical)
            ctl->SetBoundsRect({c.Left + (w - iw) / 2, cursor, c.Left + (w - iw) / 2 + iw,
                                cursor + ih});
        else
            ctl->SetBoundsRect({cursor, c.Top + (h - ih) / 2, cursor + iw,
                                c.Top + (h - ih) / 2 + ih});
        // The size is read back from the control, not taken from iw or ih, so a control that
        // settles on another size still does not overlap the next one.
        cursor += (Vertical ? ctl->Height() : ctl->Width()) + gap;
    }
}

TContentItem* TFrameContentPanel::AddItem(TFrameControl* control, float weight, uint8_t flags)
{
    auto* item = new TContentItem(this, control, weight, flags);
    return item;  // the panel's Items hold its birth reference
}

TFrameContentPanel* TFrameContentPanel::AddPanel(bool vertical, float weight)
{
    auto* panel = HandToParent(new TFrameContentPanel(CreateChildFrame(), Handler, vertical), u"");
    // The stretch flag makes the new panel fill the container across its axis, while the weight
    // decides its size along it. OwnItem is the link by which Resize and the resizer reach the
    // outer container.
    panel->OwnItem = AddItem(panel, weight, ciStretchAcross);
    return panel;
}

// The open update spreads to the new row through the item's constructor, so the size, margins and
// gaps set below lead to one layout in EndUpdate. The height is used as given, whereas the margins
// and gaps are scaled here; with weight 0 a vertical container keeps that height.
TFrameContentPanel* TFrameContentPanel::AddRow(int32_t height)
{
    BeginUpdate();
    TFrameContentPanel* row = AddPanel(false, 0);
    if (const TControlStyles* s = GetStyles())
        row->SetColor(s->DefFone);
    row->SetHitMode(2);
    row->SetSize(row->Width(), height);
    row->SetMargins(ScaleX(10), 0, ScaleX(10), 0);
    row->SetGaps(ScaleX(6), 0);
    EndUpdate();
    return row;
}

// The counterpart of AddRow: the width is used unscaled and kept by a horizontal container, and
// the margins and gaps lie along the vertical axis.
TFrameContentPanel* TFrameContentPanel::AddColumn(int32_t width)
{
    BeginUpdate();
    TFrameContentPanel* column = AddPanel(true, 0);
    if (const TControlStyles* s = GetStyles())
        column->SetColor(s->DlgFone);
    column->SetHitMode(2);
    column->SetSize(width, column->Height());
    column->SetMargins(0, ScaleX(10), 0, ScaleX(10));
    column->SetGaps(0, ScaleX(6));
    EndUpdate();
    return column;
}

TFrameEdit* TFrameContentPanel::AddEdit(int32_t width)
{
    TFrameEdit* edit = CreateFrameEdit(CreateChildFrame());
    // Unlike the sizes given to AddRow and AddColumn, this width is scaled here, so callers pass
    // it unscaled.
    edit->SetSize(ScaleX(width), edit->Height());
    if (Handler)
        edit->GetEvents()->Add(fcChange, Handler);
    AddItem(edit, 0, 0);
    return edit;
}

TFrameButton* TFrameContentPanel::AddButton(const UnicodeString& caption)
{
    TFrameButton* b = FrameButtonFactory(CreateChildFrame(), u"");
    b->GetCaption()->SetText(caption);
    b->SetAutoWidth(bsAtLeastDefault | bsFitCaption);
    if (Handler)
        b->GetEvents()->Add(fcClick, Handler);
    AddItem(b, 0, 0);
    return b;
}

TFrameCheckBox* TFrameContentPanel::AddCheckBox(const UnicodeString& caption)
{
    TFrameCheckBox* c = FrameCheckBoxFactory(CreateChildFrame(), u"");
    if (TFrameCaption* cap = c->GetCaption())
        cap->SetText(caption);
    if (Handler)
        c->GetEvents()->Add(fcChange, Handler);
    AddItem(c, 0, 0);
    return c;
}

TFrameSpeedButton* TFrameContentPanel::AddSpeedButton(const UnicodeString& caption, bool toggle)
{
    TFrameSpeedButton* b = FrameSpeedButtonFactory(CreateChildFrame(), u"");
    // Without a caption there is no text to fit, so the button becomes flat and automatic width is
    // not turned on.
    if (caption.empty()) {
        b->SetFlat(true);
    } else {
        b->SetAutoWidth(true);
        if (TFrameCaption* cap = b->GetCaption())
            cap->SetText(caption);
    }
    b->Toggle = toggle;
    // A toggle reports its change of state and a plain button its click, so the handler must
    // expect a different code for each.
    if (Handler)
        b->GetEvents()->Add(toggle ? fcChange : fcClick, Handler);
    AddItem(b, 0, 0);
    return b;
}

void TFrameContentPanel::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Margins = {left, top, right, bottom};
    RequestLayout();
}

void TFrameContentPanel::SetGaps(int32_t x, int32_t y)
{
    GapX = x;
    GapY = y;
    RequestLayout();
}

// Returns false for a bad index or an unweighted item and then leaves weight untouched.
bool TFrameContentPanel::GetWeight(int32_t index, float& weight) const
{
    if (index < 0 || index >= Count() || !Items[size_t(index)]->Weighted())
        return false;
    weight = Items[size_t(index)]->Weight;
    return true;
}

void TFrameContentPanel::BeginUpdate()
{
    // Only the outermost call passes the update on to nested panels, and EndUpdate mirrors this,
    // so each nested panel gets one matching pair however deep the calls nest.
    if (UpdateCount++ == 0)
        for (TContentItem* item : Items)
            if (item->NestedPanel)
                item->NestedPanel->BeginUpdate();
}

void TFrameContentPanel::EndUpdate()
{
    // A surplus call is ignored, so the count cannot become negative.
    if (UpdateCount <= 0)
        return;
    if (--UpdateCount > 0)
        return;
    // The outer layout runs before the nested updates end. Nested panels resized by it only mark
    // themselves pending and then lay out once, at their final size.
    if (LayoutPending) {
        LayoutPending = false;
        Layout();
    }
    for (TContentItem* item : Items)
        if (item->NestedPanel)
            item->NestedPanel->EndUpdate();
}

void TFrameContentPanel::Removed(TContentItem* item)
{
    KOV_ASSERT_MSG(item->Index >= 0 && item->Index < Count() && Items[size_t(item->Index)] == item,
                   "qxFrameContainers: item index mismatch");
    // The items behind the gap are renumbered because Index must equal the position in Items; the
    // next removal relies on it.
    Items.erase(Items.begin() + item->Index);
    for (int32_t i = item->Index; i < Count(); ++i)
        Items[size_t(i)]->Index = i;
    if (item->Weighted())
        --WeightedCount;
    item->Container = nullptr;
    RequestLayout();
}

// --- item ------------------------------------------------------------------------------------

TContentItem::TContentItem(TFrameContentPanel* container, TFrameControl* control, float weight,
                           uint8_t flags)
{
    KOV_ASSERT_MSG(container, "qxFrameContainers: an item needs a container");
    Container = container;
    Control = control;
    // Taken before push_back, so the count is the position the item is about to get.
    Index = container->Count();
    container->Items.push_back(this);
    // The weighted bit is dropped from the caller's flags because only SetWeight may set it, which
    // keeps the container's WeightedCount in step.
    Flags = flags & ciStretchAcross;
    SetWeight(weight, false);
    NestedPanel = dynamic_cast<TFrameContentPanel*>(control);
    // Joins an update already running, since the container's EndUpdate will also end one on this
    // panel.
    if (NestedPanel && container->UpdateCount > 0)
        NestedPanel->BeginUpdate();
    container->RequestLayout();
}

// Zero, negative and non-finite weights make the item fixed. WeightedCount changes only when the
// item crosses that line: from 0 to 2 adds one, from 2 to 3 leaves it alone.
void TContentItem::SetWeight(float weight, bool relayout)
{
    if (!std::isfinite(weight))
        weight = 0;
    if (weight == Weight && (Weighted() == (weight > 0)))
        return;
    Weight = weight;
    const bool was = Weighted();
    Flags = uint8_t(weight > 0 ? Flags | ciWeighted : Flags & ~ciWeighted);
    if (Container && was != Weighted())
        Container->WeightedCount += Weighted() ? 1 : -1;
    if (relayout && Container)
        Container->RequestLayout();
}

void TContentItem::Dispose()
{
    // Leaving the container comes first, so the layout this triggers no longer includes the item.
    // The control is then freed only if it still has a parent.
    if (Container)
        Container->Removed(this);
    if (TFrameControl* c = Control) {
        Control = nullptr;
        if (c->Parent())
            Free(c);
    }
    TRefObject::Dispose();
}

// --- multi-content panel ---------------------------------------------------------------------

void TMultiContentPanel::Dispose()
{
    // With the list empty, a ChildRemoved call during the base teardown finds no page to adjust.
    Pages.clear();
    TFrameContainer::Dispose();
}

// Copies the values, so later changes to the panel do not carry over, and only pages added
// afterwards use them.
void TMultiContentPanel::AssignTemplate(const TFrameContentPanel* panel)
{
    if (!panel)
        return;
    TemplateHandler = panel->Handler;
    TemplateMargins = panel->Margins;
    TemplateGapX = panel->GapX;
    TemplateGapY = panel->GapY;
}

TFrameContentPanel* TMultiContentPanel::AddPage(bool vertical)
{
    auto* page = HandToParent(
        new TFrameContentPanel(CreateChildFrame(), TemplateHandler, vertical), u"");
    // Margins, gaps and bounds each request a layout; the update merges them into one.
    page->BeginUpdate();
    page->SetMargins(TemplateMargins.Left, TemplateMargins.Top, TemplateMargins.Right,
                     TemplateMargins.Bottom);
    page->SetGaps(TemplateGapX, TemplateGapY);
    page->SetBoundsRect({0, 0, Width(), Height()});
    page->EndUpdate();
    Pages.push_back(page);
    // ActivePage starts at 0, so the first page stays visible and later ones are hidden until
    // SetActivePage picks them.
    if (Pages.size() > 1)
        page->SetVisible(false);
    return page;
}

void TMultiContentPanel::SetActivePage(int32_t index)
{
    if (index < 0 || index >= int32_t(Pages.size()))
        index = -1;
    if (index == ActivePage)
        return;
    if (ActivePage >= 0 && ActivePage < int32_t(Pages.size()))
        Pages[size_t(ActivePage)]->SetVisible(false);
    ActivePage = index;
    if (index >= 0) {
        TFrameContentPanel* p = Pages[size_t(index)];
        p->SetVisible(true);
        // Resize adjusts only the active page, so a page hidden meanwhile may have an outdated
        // size and is fitted when shown.
        p->SetBoundsRect({0, 0, Width(), Height()});
    }
}

void TMultiContentPanel::Resize()
{
    TFrameContainer::Resize();
    if (ActivePage >= 0 && ActivePage < int32_t(Pages.size()))
        Pages[size_t(ActivePage)]->SetBoundsRect({0, 0, Width(), Height()});
}

void TMultiContentPanel::ChildRemoved(TFrameControl* child)
{
    auto it = std::find(Pages.begin(), Pages.end(), child);
    if (it != Pages.end()) {
        const int32_t i = int32_t(it - Pages.begin());
        Pages.erase(it);
        // Keeps ActivePage on the same page: with page 2 active, removing page 0 makes it 1. If
        // the active page itself goes, none is active.
        if (i == ActivePage)
            ActivePage = -1;
        else if (i < ActivePage)
            --ActivePage;
    }
    TFrameContainer::ChildRemoved(child);
}

// --- resizer ---------------------------------------------------------------------------------

TContentPanelResizer::TContentPanelResizer(TFrameContentPanel* panel, uint8_t side)
    : TFrameControl(panel->Parent()->CreateChildFrame()), Panel(panel), Side(side)
{
    KOV_ASSERT_MSG(side <= 3, "qxFrameContainers: no such side");
    Thickness = ScaleX(8);
    MinSize = ScaleX(256);
    const int32_t codes[] = {fcResize, fcMoved, fcDestroy};
    // The resizer is a sibling of the panel, not its child, so it must hear the panel's moves and
    // resizes to follow the edge, and its end to drop the pointer.
    panel->GetEvents()->AddCodes(codes, this);
    Place();
}

void TContentPanelResizer::Place()
{
    if (!Panel)
        return;
    const TRect b = Panel->GetBoundsRect();
    // The handle straddles the edge. With thickness 8 and a right edge at 300 it covers 296 to
    // 304; an odd thickness puts the extra pixel on the far side.
    const int32_t half = Thickness / 2, x = b.Left, y = b.Top, w = b.Width(), h = b.Height();
    switch (Side) {
    case 0: SetBoundsRect({x - half, y, x + Thickness - half, y + h}); break;
    case 1: SetBoundsRect({x, y - half, x + w, y + Thickness - half}); break;
    case 2: SetBoundsRect({x + w - half, y, x + w - half + Thickness, y + h}); break;
    default: SetBoundsRect({x, y + h - half, x + w, y + h - half + Thickness}); break;
    }
}

void TContentPanelResizer::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Panel && sender == Panel) {
        if (code == fcDestroy)
            Panel = nullptr;
        else
            Place();
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TContentPanelResizer::MouseEvent(TMouseEx& mouse)
{
    // Holds a reference for the whole call, because resizing the panel raises events whose
    // handlers could release this control.
    auto keep = TRef<TContentPanelResizer>::Share(this);
    const bool across = Side == 0 || Side == 2;
    if (Panel) {
        const int32_t px = mouse.ScreenPos.X, py = mouse.ScreenPos.Y;
        if (IsLeftPressAlone(mouse) && !mouse.Captured) {
            // Stores size and pointer position as one number, so a move needs only the new
            // position. Right side: width 300 pressed at 500 gives -200, and moving to 540 gives
            // 340. Left side: 300 + 500 = 800, and moving to 460 gives 340.
            const int32_t starts[4] = {Panel->Width() + px, Panel->Height() + py,
                                       Panel->Width() - px, Panel->Height() - py};
            DragStart = starts[Side];
        } else if (mouse.Kind == fkMove && mouse.Captured && mouse.CaptureButton == fbLeft) {
            const int64_t sizes[4] = {int64_t(DragStart) - px, int64_t(DragStart) - py,
                                      int64_t(px) + DragStart, int64_t(py) + DragStart};
            int64_t size = sizes[Side];
            if (TFrameControl* parent = Panel->Parent())
                size = std::min<int64_t>(size, int64_t(across ? parent->Width() : parent->Height()) -
                                                   MinSize);
            // The lower limit is applied last and so wins in a small parent: with MinSize 256 and
            // a parent of 400 the upper limit is 144, yet the size becomes 256.
            size = std::max<int64_t>(size, MinSize);
            if (across)
                Panel->SetSize(int32_t(size), Panel->Height());
            else
                Panel->SetSize(Panel->Width(), int32_t(size));
            // The container places the neighbours again around the new size. A weighted panel gets
            // its size from its share in that pass.
            if (Panel->OwnItem && Panel->OwnItem->Container)
                Panel->OwnItem->Container->RequestLayout();
        }
    }
    mouse.Cursor = across ? kCursorWE : kCursorNS;
    TFrameControl::MouseEvent(mouse);
}

// --- creation --------------------------------------------------------------------------------

TFrameContentPanel* CreateContentPanel(TDrawFrame* frame, TEventHandler* handler, bool vertical)
{
    return HandToParent(new TFrameContentPanel(frame, handler, vertical), u"");
}

TMultiContentPanel* CreateMultiContentPanel(TDrawFrame* frame)
{
    return HandToParent(new TMultiContentPanel(frame), u"");
}

TContentPanelResizer* CreateContentPanelResizer(TFrameContentPanel* panel, uint8_t side)
{
    return HandToParent(new TContentPanelResizer(panel, side), u"");
}

}  // namespace kov
