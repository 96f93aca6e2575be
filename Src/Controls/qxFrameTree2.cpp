// qxFrameTree2 - trees in frame lists.
#include "qxFrameTree2.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameList.h"
#include "qxImage.h"
#include "qxVectorGlyphs.h"
#include "qyExceptions.h"
#include <algorithm>

namespace kov {

namespace {

// Gives the factor for all pixel sizes of the icon; a null control or one without styles counts as
// unscaled, 1.0.
double TreeScale(TFrameControl* c)
{
    TControlStyles* s = c ? c->GetStyles() : nullptr;
    return s ? s->ScaleX : 1.0;
}

// Calls Remove for each code until it reports nothing left, so a handler added twice is fully
// gone. A null control is accepted, which lets callers pass FWatchedCaption unchecked.
void TreeUnwatch(TFrameControl* c, TEventHandler* h, std::initializer_list<int32_t> codes)
{
    if (!c)
        return;
    for (int32_t code : codes)
        while (c->GetEvents()->Remove(code, h)) {
        }
}

// Looks through the caption's direct children only. The name is compared as well as the type,
// because each node names its icon with its own GUID and so finds its own icon, not another
// node's.
TFrameTreeIcon* IconNamed(TFrameCaption* caption, const UnicodeString& name)
{
    if (!caption)
        return nullptr;
    for (int32_t i = 0; i < caption->ChildCount(); ++i)
        if (auto* icon = dynamic_cast<TFrameTreeIcon*>(caption->GetChild(i));
            icon && icon->GetName() == name)
            return icon;
    return nullptr;
}

}  // namespace

// --- node ------------------------------------------------------------------------------------

TTreeItem* AddTreeNode(TTreeItem* parent, const UnicodeString& key)
{
    // The constructor already adds the node to the parent, which takes a share; the creator's
    // reference is then given up. Without a parent that reference stays with the caller, who has
    // to release it.
    auto* node = new TTreeItem(parent, key);
    if (parent)
        Free(node);  // the parent holds it
    return node;
}

TTreeItem::TTreeItem(TTreeItem* parent, const UnicodeString& key) : Key(key)
{
    TGUID g;
    CreateGUID(g);
    Name = GUIDToString(g);
    if (parent)
        parent->AddChild(this);
}

void TTreeItem::Dispose()
{
    if (Parent) {
        TTreeItem* p = Parent;
        Parent = nullptr;
        auto it = std::find_if(p->Children.begin(), p->Children.end(),
                               [this](const TRef<TTreeItem>& c) { return c.Get() == this; });
        if (it != p->Children.end()) {
            it->Detach();  // the reference is the one going now
            p->Children.erase(it);
        }
    }
    ClearChildren();
    Attached.clear();
    Item = nullptr;
    FWatchedCaption = nullptr;
    TEventHandler::Dispose();
}

// Adding a child that is already there changes nothing and returns its present index. The three
// callbacks are copied only into empty slots and only at this moment, so set them on the parent
// before adding children; a later change on the parent does not reach existing nodes.
int32_t TTreeItem::AddChild(TTreeItem* child)
{
    KOV_ASSERT(child);
    auto it = std::find_if(Children.begin(), Children.end(),
                           [child](const TRef<TTreeItem>& c) { return c.Get() == child; });
    if (it != Children.end())
        return int32_t(it - Children.begin());
    child->Parent = this;
    if (!child->OnFilter)
        child->OnFilter = OnFilter;
    if (!child->OnExpandChanged)
        child->OnExpandChanged = OnExpandChanged;
    if (!child->OnContextClick)
        child->OnContextClick = OnContextClick;
    Children.push_back(TRef<TTreeItem>::Share(child));
    // The first child turns a leaf into a collapsed node. The child is already in Children by now,
    // so the row update and OnExpandChanged both see it.
    if (State == tsLeaf)
        SetExpandState(tsCollapsed);
    return GetCount() - 1;
}

bool TTreeItem::DeleteChild(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return false;
    // The local reference keeps the child alive until Parent is cleared; its Dispose then no
    // longer searches this list. A child that is also held elsewhere lives on as a root.
    TRef<TTreeItem> child = std::move(Children[size_t(index)]);
    Children.erase(Children.begin() + index);
    child->Parent = nullptr;
    return true;  // the child goes with the last reference, here
}

void TTreeItem::ClearChildren()
{
    while (!Children.empty())
        DeleteChild(GetCount() - 1);
}

TTreeItem* TTreeItem::GetChild(int32_t index) const
{
    return index >= 0 && index < GetCount() ? Children[size_t(index)].Get() : nullptr;
}

// Moves the node among its siblings; the index counts positions after the node was taken out and
// is clamped. With A, B, C, moving A to 5 clamps to 2 and gives B, C, A. The list rows stay put
// until AssignRowIndexes runs.
void TTreeItem::SetIndex(int32_t index)
{
    if (!Parent)
        return;
    auto& c = Parent->Children;
    auto it = std::find_if(c.begin(), c.end(),
                           [this](const TRef<TTreeItem>& x) { return x.Get() == this; });
    if (it == c.end())
        return;
    TRef<TTreeItem> self = std::move(*it);
    c.erase(it);
    index = std::clamp(index, 0, int32_t(c.size()));
    c.insert(c.begin() + index, std::move(self));
}

int32_t TTreeItem::GetLevel() const
{
    return Parent ? Parent->GetLevel() + 1 : 0;
}

// Numbers rows depth first, each parent before its children, and returns how many indexes were
// used. From start 5, a node with two leaf children, all with rows, takes 5, 6 and 7 and returns
// 3. Hidden rows are counted too; a node without a row uses no index, but its children still do.
int32_t TTreeItem::AssignRowIndexes(int32_t start)
{
    int32_t next = start;
    if (Item)
        Item->SetIndex(next++);
    for (const auto& c : Children)
        next += c->AssignRowIndexes(next);
    return next - start;
}

UnicodeString TTreeItem::GetCaption()
{
    return Caption;
}

TFrameCaption* TTreeItem::GetCaptionControl()
{
    return Item ? Item->FindCaption() : nullptr;
}

// The text is kept even while no row is bound; SetControl writes it to the row later.
void TTreeItem::SetCaption(const UnicodeString& text)
{
    Caption = text;
    if (TFrameCaption* c = GetCaptionControl())
        c->SetText(text);
}

// Shows a row only if the parent's row is visible, every ancestor is expanded and passes this
// node's filter, and the node itself passes. It must run from parent to child, because each child
// reads the visibility its parent's row was just given.
void TTreeItem::UpdateRows()
{
    bool visible = Parent && Parent->Item ? Parent->Item->GetVisible() : true;
    for (TTreeItem* a = Parent; a && visible; a = a->Parent)
        visible = a->State == tsExpanded && (!OnFilter || OnFilter(a));
    if (visible && OnFilter)
        visible = OnFilter(this);
    if (Item) {
        Item->SetVisible(visible);
        // A hidden row must not be selectable either, or the selection could land on a row the
        // user can't see.
        Item->SetSelectable(visible);
    }
    TFrameList* list = Item ? Item->GetList() : nullptr;
    if (list)
        list->BeginUpdate();
    for (const auto& c : Children)
        c->UpdateRows();
    if (list)
        list->EndUpdate();
    if (Item)
        Item->Invalidate();
}

void TTreeItem::SetExpandState(int32_t state)
{
    if (State == state)
        return;
    State = state;
    // OnExpandChanged may drop the last other reference to this node, so one is held until the
    // method returns.
    auto keep = TRef<TTreeItem>::Share(this);
    TFrameList* list = Item ? Item->GetList() : nullptr;
    if (list)
        list->BeginUpdate();
    UpdateRows();
    UpdateIcon();
    if (list)
        list->EndUpdate();
    // Called after EndUpdate, so the callback finds rows and icon already in the new state.
    // Setting the same state again doesn't get here.
    if (OnExpandChanged)
        OnExpandChanged(this);
}

void TTreeItem::Unbind()
{
    if (!Item)
        return;
    // The icon has to go while Item is still set, since the caption is reached through it.
    if (TFrameTreeIcon* icon = IconNamed(GetCaptionControl(), Name))
        Free(icon);
    TreeUnwatch(Item, this, {fcDestroy, fcKeyEvent, fcMouseEvent, fcMouseLeave});
    TreeUnwatch(FWatchedCaption, this, {fcResize, fcDestroy});
    FWatchedCaption = nullptr;
    Item = nullptr;
}

// Binds the node to a row, releasing the previous one first; null only unbinds, and the row
// already bound is left as it is.
void TTreeItem::SetControl(TFrameListItem* item)
{
    if (item == Item)
        return;
    Unbind();
    Item = item;
    if (!item)
        return;
    TFrameCaption* cap = item->GetCaption();
    // An empty node caption takes over the row's text; otherwise the node's text wins and
    // overwrites the row's.
    if (Caption.empty() && cap && !cap->GetText().empty())
        Caption = cap->GetText();
    else if (cap)
        cap->SetText(Caption);
    UpdateRows();
    UpdateIcon();
    for (int32_t code : {fcDestroy, fcKeyEvent, fcMouseEvent, fcMouseLeave})
        item->GetEvents()->Add(code, this);
    // Recorded last, after the icon may have changed the layout, as the height that later caption
    // resizes are compared with.
    ItemHeight = item->Height();
}

void TTreeItem::UpdateIcon()
{
    if (!Item)
        return;
    TFrameCaption* cap = GetCaptionControl();
    if (!cap)
        return;
    // The caption is watched again only after AdjustSize below, so a resize caused by the icon
    // itself doesn't come back to HandleEvent. Removing first also keeps repeated calls from
    // piling up subscriptions.
    TreeUnwatch(FWatchedCaption, this, {fcResize, fcDestroy});
    TFrameTreeIcon* icon = IconNamed(cap, Name);
    if (!icon) {
        // Inserted as child 0 so the icon stands before the caption's other children. The mouse
        // subscription belongs to this branch, because a reused icon already has it.
        icon = HandToParent(new TFrameTreeIcon(cap->Frame()->InsertChild(0), Name, GetLevel(), State),
                            Name);
        icon->GetEvents()->Add(fcMouseEvent, this);
    }
    icon->SetState(State);
    icon->AdjustSize(kPreferredWidth);
    FWatchedCaption = cap;
    cap->GetEvents()->Add(fcResize, this);
    cap->GetEvents()->Add(fcDestroy, this);
}

// Leaves are neither expanded nor collapsed, so they ignore this.
void TTreeItem::Toggle()
{
    if (State == tsExpanded)
        SetExpandState(tsCollapsed);
    else if (State == tsCollapsed)
        SetExpandState(tsExpanded);
}

void TTreeItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Callbacks below may release the node, so it is held for the whole call. At a count of zero
    // the node is already going, and taking and dropping a share would bring the count to zero a
    // second time.
    auto keep = RefCount() > 0 ? TRef<TTreeItem>::Share(this) : TRef<TTreeItem>();
    if (code == fcDestroy) {
        if (sender == Item) {
            // The row is going, so its pointers are dropped without touching the icon; the caption
            // is unwatched while its pointer is still held.
            TreeUnwatch(FWatchedCaption, this, {fcResize, fcDestroy});
            FWatchedCaption = nullptr;
            Item = nullptr;
        } else if (sender == FWatchedCaption) {
            FWatchedCaption = nullptr;
        }
        return;
    }
    if (code == fcResize && sender == FWatchedCaption && Item) {
        // A resize that leaves the row height unchanged, such as a change of width alone, needs no
        // new icon layout.
        if (Item->Height() != ItemHeight) {
            UpdateIcon();
            ItemHeight = Item ? Item->Height() : 0;
        }
        return;
    }
    if (code != fcMouseEvent || !param)
        return;
    auto& m = *static_cast<TMouseEx*>(param);
    const bool onIcon = dynamic_cast<TFrameTreeIcon*>(sender) != nullptr;
    const bool onItem = sender == Item;
    // The arrow reacts to the press, while a double click counts only when the row itself sends
    // it, so double-clicking the arrow isn't toggled once more by that branch.
    if (m.Kind == fkDown && m.Button == fbLeft && onIcon) {
        Toggle();
    } else if (m.Kind == fkDown && m.Button == fbRight && onItem && Item->GetList()) {
        TFrameList* list = Item->GetList();
        // Selection is made to follow focus just for this call, so the right-clicked row is
        // selected before the button's release calls OnContextClick; the list's own setting is
        // then restored.
        const bool saved = list->SelectionFollowsFocus;
        list->SelectionFollowsFocus = true;
        list->SetActiveControl(Item);
        list->SelectionFollowsFocus = saved;
    } else if (m.Kind == fkUp && m.Button == fbRight) {
        if (OnContextClick)
            OnContextClick(this, m);
    } else if (m.Kind == fkDoubleClick && m.Button == fbLeft && onItem) {
        Toggle();
    }
}

// --- icon ------------------------------------------------------------------------------------

TFrameTreeIcon::TFrameTreeIcon(TDrawFrame* frame, const UnicodeString& name, int32_t level,
                               int32_t state)
    : TFrameControl(frame), Level(level), State(state)
{
    SetName(name);
}

void TFrameTreeIcon::Dispose()
{
    Glyph.Reset();
    TFrameControl::Dispose();
}

// Clearing Arrow when the image is destroyed lets Refresh make a new one and keeps PlaceArrow off
// a dead pointer.
void TFrameTreeIcon::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The arrow is part of the icon: its mouse is the icon's.
    if (sender == Arrow && code == fcMouseEvent && param)
        MouseEvent(*static_cast<TMouseEx*>(param));
    else if (sender == Arrow && code == fcMouseLeave)
        MouseLeave();
    else if (sender == Arrow && code == fcDestroy)
        Arrow = nullptr;
}

void TFrameTreeIcon::MouseEvent(TMouseEx& mouse)
{
    SetHot(true);
    TFrameControl::MouseEvent(mouse);
}

void TFrameTreeIcon::MouseLeave()
{
    SetHot(false);
    TFrameControl::MouseLeave();
}

// The minimum is applied after the base class, so its constraints can't make the icon narrower
// than its indent plus arrow.
void TFrameTreeIcon::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameControl::ConstrainSize(w, h);
    w = std::max(w, GetPreferredWidth());
}

void TFrameTreeIcon::Resize()
{
    TFrameControl::Resize();
    PlaceArrow();
}

int32_t TFrameTreeIcon::HitTest(int32_t x, int32_t y)
{
    return TFrameControl::HitTest(x, y) > 0 ? 2 : 0;
}

int32_t TFrameTreeIcon::GetPreferredWidth()
{
    // Wide enough for the arrow at any depth, so captions indent by depth.
    const double s = TreeScale(this);
    // At level 3 and scale 1.5 this is 36 + 24 = 60. PlaceArrow truncates the same indent term
    // separately, so both agree on where the indent ends.
    return int32_t(Level * 8 * s) + int32_t(16 * s);
}

// The width plays no part: the icon fills its parent's height, so the arrow can be centred in it,
// and is at least as tall as the arrow.
int32_t TFrameTreeIcon::GetHeightForWidth(int32_t)
{
    const int32_t parent = Parent() ? Parent()->Height() : 0;
    return std::max(parent, Arrow ? Arrow->Height() : 0);
}

// Comes with every mouse event over the icon, so an unchanged flag returns before the glyph is
// fetched again.
void TFrameTreeIcon::SetHot(bool flag)
{
    if (Hot == flag)
        return;
    Hot = flag;
    Refresh();
}

// Refreshes even when the state is the same, because this call also creates the arrow of a new
// icon.
void TFrameTreeIcon::SetState(int32_t state)
{
    State = state;
    Refresh();
}

void TFrameTreeIcon::Refresh()
{
    if (!Arrow) {
        Arrow = HandToParent(new TFrameImage(CreateChildFrame()), u"Arrow");
        for (int32_t code : {fcMouseEvent, fcMouseLeave, fcDestroy})
            Arrow->GetEvents()->Add(code, this);
    }
    Glyph.Reset();
    // Any other state, such as a leaf, leaves Glyph empty and hides the arrow; the icon keeps its
    // width, so captions on one level still line up.
    if (State == tsExpanded || State == tsCollapsed) {
        TControlStyles* st = GetStyles();
        Glyph = GetUIGlyphBitmap(st ? st->Store : nullptr, TreeScale(this), State == tsExpanded,
                                 Hot);
    }
    Arrow->SetImage(Glyph.Get(), false, 0);
    Arrow->SetVisible(Glyph.Get() != nullptr);
    // Follows SetImage because the centring uses the arrow's height, which may change with the
    // image.
    PlaceArrow();
    Invalidate();
}

void TFrameTreeIcon::PlaceArrow()
{
    if (!Arrow)
        return;
    const double s = TreeScale(this);
    // At level 3 and scale 1.5 the arrow starts at 36 + 6 = 42. An icon 20 high with an arrow 9
    // high puts it at y 5; an arrow taller than the icon is held at 0.
    Arrow->SetPosition(int32_t(Level * 8 * s) + int32_t(4 * s),
                       std::max(0, (Height() - Arrow->Height()) / 2));
}

}  // namespace kov
