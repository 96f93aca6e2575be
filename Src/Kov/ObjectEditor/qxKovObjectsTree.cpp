// qxKovObjectsTree - the object editor's objects tree.
#include "qxKovObjectsTree.h"
#include "KovDocBoxKeys.h"

#include "KovEditorImages.h"
#include "qxKovObjectEditorTypes.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameList.h"
#include "qxFrameMemo.h"
#include "qxFrameListTheme.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxPasRes.h"
#include "qxInputTypes.h"
#include "qyExceptions.h"
#include "qxKovObjectProps.h"
#include "qxKovSlideViewDragdrop.h"
#include "qxLocal.h"
#include "qxStdFrameEdit.h"
#include <algorithm>

namespace kov {

namespace {

// Trees deeper than this are listed no further (hostile projects nest thousands deep).
constexpr int32_t kMaxTreeDepth = 500;

bool SameBytes(const TByteString& a, const TByteString& b)
{
    return a.Length() == b.Length() && a.Compare(b) == 0;
}

// The first listed child (a button's label is not listed) and whether any is listed at all.
int32_t FirstListed(const TKovObjectProps* p)
{
    return p->Type == kotButton ? 1 : 0;
}

// A text lists no children, and a button lists only those after its label, so a button holding
// just the label gets no expand box.
bool HasListed(const TKovObjectProps* p)
{
    return p && p->Type != kotText && p->ChildCount() > FirstListed(p);
}

// Keeps an object and its counterpart in the mirror tree in step; either may be nil. Value 2
// stands for the selected flag, which has its own setter; value 1 is the expanded state that
// FillRows reads back.
void SetFlagBoth(TKovObjectProps* props, TKovObjectProps* twin, int32_t bits, bool on)
{
    for (TKovObjectProps* p : {props, twin}) {
        if (!p)
            continue;
        if (bits == 2)
            p->SetSelected(on);
        else
            p->SetTreeNodeFlag(bits, on);
    }
}

// Sets the flag on the listed objects below p, not on p itself, and tells whether one changed. The
// call after |= runs even when changed is already true; a short-circuiting || would leave the rest
// of the subtree unmarked.
bool MarkTree(TKovObjectProps* p, bool on, int32_t depth)
{
    if (!p || depth > kMaxTreeDepth || !HasListed(p))
        return false;
    bool changed = false;
    for (int32_t i = FirstListed(p); i < p->ChildCount(); ++i) {
        TKovObjectProps* c = p->Children[size_t(i)];
        if (c->IsSelected() != on) {
            c->SetSelected(on);
            changed = true;
        }
        changed |= MarkTree(c, on, depth + 1);
    }
    return changed;
}

// Goes through the children last first, with a parent before its children, which is the order of
// the rows. Objects in collapsed branches are collected too, since the flags are read and not the
// rows.
void CollectTree(TKovObjectProps* p, std::vector<TKovObjectProps*>& list, int32_t& n, int32_t depth)
{
    if (!p || depth > kMaxTreeDepth)
        return;
    for (size_t i = p->Children.size(); i-- > 0;) {
        TKovObjectProps* c = p->Children[i];
        if (c->IsSelected()) {
            list.push_back(c);
            ++n;
        }
        CollectTree(c, list, n, depth + 1);
    }
}

// SetRoot reads this key back to restore the focus when the slide is shown again. An empty GUID
// means that no object is active.
void WriteActiveObject(TKovObjectProps* root, const TByteString& guid)
{
    if (root && root->Node)
        TIniList::WriteString(root->Node, u"$activeobj", guid.ToUnicode());
}

// The list inside the tree. It carries list-wide selection changes over to the props' flags,
// because objects in collapsed branches have no row that could pass a change on.
class TTreeList : public TFrameList {
public:
    TTreeList(TDrawFrame* frame, TKovObjectTree* owner) : TFrameList(frame), Owner(owner) {}

    void ActiveControlChanged() override
    {
        TKovObjectTree* t = Owner;
        // Filling above 0 marks focus changes made by the tree itself; they must neither clear
        // flags nor overwrite the remembered active object.
        if (t && t->Filling == 0) {
            const int32_t mode = MultiSelect ? SelectMode : smPlain;
            // A plain focus change drops the old selection across both trees, collapsed branches
            // included. Callers that want to move only the focus switch SelectionFollowsFocus off
            // first, and a pending press holds the flags as they are.
            if (mode == smPlain && SelectionFollowsFocus && !t->SelectionPending) {
                MarkTree(t->Root, false, 0);
                MarkTree(t->MirrorRoot, false, 0);
            }
            TKovObjectProps* focused = t->GetFocusedProps();
            const TByteString guid = focused ? focused->GUID : TByteString();
            WriteActiveObject(t->Root, guid);
            WriteActiveObject(t->MirrorRoot, guid);
        }
        TFrameList::ActiveControlChanged();
    }

    void Change(void* obj) override
    {
        // Counts changes made outside a fill, so that rebuilding the rows does not look like a
        // change of selection.
        if (Owner && Owner->Filling == 0)
            ++Owner->ChangeCount;
        TFrameList::Change(obj);
    }

    void KeyEvent(TKeyboardData& key) override
    {
        TKovObjectTree* t = Owner;
        if (t && key.Kind == kdKeyDown && (key.Shift & (ssAlt | ssCtrl | ssShift)) == 0) {
            auto* row = dynamic_cast<TKovObjectTreeItem*>(GetSelected());
            switch (key.Key) {
            case vkLeft:
                if (row && row->Expanded) {
                    row->Collapse();
                    // On a row that is not expanded, Left moves to the parent. The root has no
                    // row, so top-level rows leave the key to the list.
                    key.Handled = true;
                } else if (row && row->Props && row->Props->Parent &&
                           row->Props->Parent != t->Root) {
                    t->SelectObject(row->Props->Parent->GUID);
                    key.Handled = true;
                }
                break;
            case vkRight:
                if (row && row->Expanded) {
                    // An expanded row is followed directly by its first child, so the next index
                    // is the step into the branch.
                    if (auto* next = t->Row(row->GetIndex() + 1))
                        next->SetFocus();
                    key.Handled = true;
                } else if (row) {
                    row->Expand();
                    key.Handled = true;
                }
                break;
            case vkEscape:
                // Escape is used up only while a drag is running; otherwise it goes on to the
                // list.
                if (t->DragHelper && t->DragHelper->Dragging) {
                    t->DragHelper->EndDrag();
                    key.Handled = true;
                }
                break;
            default:
                break;
            }
            if (key.Handled)
                return;
        }
        TFrameList::KeyEvent(key);
    }

    void SelectAll() override
    {
        TKovObjectTree* t = Owner;
        if (!t || !t->Root || GetCount() == 0)
            return;
        BeginUpdate();
        // Marks the objects without a row as well. The change is reported only if a flag really
        // changed, and the update bracket keeps the steps together.
        const bool changed = t->MarkAll(true);
        TFrameList::SelectAll();
        if (changed)
            Change(nullptr);
        EndUpdate();
    }

    void ClearSelection() override
    {
        // While a press is pending the rows hold their changes back; the flags follow them
        // (or stay) when it ends.
        if (Owner && !Owner->SelectionPending)
            Owner->MarkAll(false);
        TFrameList::ClearSelection();
    }

    TKovObjectTree* Owner = nullptr;  // not owned: the tree owns the list
};

}  // namespace

// ---- Rows ----

TKovObjectTreeItem::TKovObjectTreeItem(TFrameList* list, int32_t index, TKovObjectTree* tree)
    : TTreeDragItem(list, index), Tree(tree)
{
    SetSelectable(true);
}

void TKovObjectTreeItem::Dispose()
{
    // EndSelectionPending would otherwise call SetSelected on a row that is gone.
    if (Tree && Tree->PressedRow == this)
        Tree->PressedRow = nullptr;
    // Cleared before the base disposes the row, so unselecting it there cannot reach the props: an
    // object hidden by Collapse keeps its selected flag.
    Props = Twin = nullptr;
    TTreeDragItem::Dispose();
}

void TKovObjectTreeItem::SetItem(TKovObjectProps* props, int32_t depth)
{
    KOV_ASSERT_MSG(props, "SetItem without props");
    // Rows are reused for other objects, and a counterpart found for the old object must not
    // receive the new one's flags.
    if (Props != props) {
        Twin = nullptr;
        TwinKnown = false;
    }
    Props = props;
    Depth = depth;
    Level = depth;
    Indent = ScaleX(12) + ScaleX(6) + depth * ScaleX(12);
    AcceptsChildren = CanHaveChildren();
    UnicodeString caption;
    if (props->Type == kotSplitter)
        caption = GetTranslation(u"Objects", u"EffectSplitterCaption",
                                 u"effect background objects");
    else
        caption = props->Name.ToUnicode();
    TFrameCaption* c = GetCaption();
    if (c->GetText() != caption)
        c->SetText(caption);
    // Uses the base padding because the row's own GetPadding already contains Indent. With no
    // scaling, a left padding of 42 and an expander width of 11, the box area runs from 23 to 38.
    const int32_t padLeft = TTreeDragItem::GetPadding().Left + Indent;
    const int32_t right = padLeft - ScaleX(6) + ScaleX(2);
    ExpanderRect = {right - (Tree ? Tree->ExpanderWidth : 11) - 2 * ScaleX(2), 0, right,
                    Height()};
}

bool TKovObjectTreeItem::HasListedChildren() const
{
    return HasListed(Props);
}

// Finding the counterpart takes a search of the mirror tree, so the answer is kept, a nil one
// included. SetItem and SetRoot reset TwinKnown when the objects change.
TKovObjectProps* TKovObjectTreeItem::GetTwin()
{
    if (!TwinKnown && Tree && Tree->MirrorRoot && Props) {
        Twin = TKovObjectProps::FindSameInTree(Tree->MirrorRoot, Props);
        TwinKnown = true;
    }
    return Twin;
}

bool TKovObjectTreeItem::Expand()
{
    if (Expanded || !HasListedChildren() || !Tree)
        return false;
    TFrameList* list = GetList();
    list->BeginUpdate();
    // The children go directly behind this row, one level deeper. Collapse relies on this: the
    // branch ends at the first following row that is not deeper.
    Tree->FillRows(Props, GetIndex() + 1, Depth + 1);
    SetFlagBoth(Props, GetTwin(), 1, true);
    Expanded = true;
    // Gives the focus back to a row that Collapse removed, if no other row took it meanwhile and
    // the object is in this branch. SelectionFollowsFocus is off and Filling raised, so neither
    // the selection nor the stored active object changes.
    if (!list->GetSelected() && !Tree->PendingFocus.IsEmpty()) {
        for (int32_t i = GetIndex() + 1; i < list->GetCount(); ++i) {
            auto* r = Tree->Row(i);
            if (!r || r->Depth <= Depth)
                break;
            if (r->Props && SameBytes(r->Props->GUID, Tree->PendingFocus)) {
                const bool follows = list->SelectionFollowsFocus;
                list->SelectionFollowsFocus = false;
                ++Tree->Filling;
                r->SetFocus();
                --Tree->Filling;
                list->SelectionFollowsFocus = follows;
                break;
            }
        }
        // One attempt only: the GUID is dropped even if its row was not found here.
        Tree->PendingFocus.Clear();
    }
    list->EndUpdate();
    return true;
}

bool TKovObjectTreeItem::Collapse()
{
    if (!Expanded || !Tree)
        return false;
    TFrameList* list = GetList();
    list->BeginUpdate();
    auto* focused = dynamic_cast<TKovObjectTreeItem*>(list->GetSelected());
    // Being further down and deeper does not prove that the focused row belongs to this branch.
    // With depths 0 (this row), 1, 0, 1 (focused), the third row ends the branch, and the loop
    // below finds that out.
    if (focused && focused != this && focused->GetIndex() > GetIndex() &&
        focused->Depth > Depth) {
        bool below = true;
        for (int32_t i = GetIndex() + 1; i < focused->GetIndex() && below; ++i)
            if (auto* r = Tree->Row(i); r && r->Depth <= Depth)
                below = false;
        if (below) {
            // The focus is remembered and taken off before its row is freed, with the same guards
            // as in Expand, so that collapsing leaves the selection and the stored active object
            // alone.
            Tree->PendingFocus = focused->Props ? focused->Props->GUID : TByteString();
            const bool follows = list->SelectionFollowsFocus;
            list->SelectionFollowsFocus = false;
            ++Tree->Filling;
            list->SetActiveControl(nullptr);
            --Tree->Filling;
            list->SelectionFollowsFocus = follows;
        }
    }
    const int32_t from = GetIndex() + 1;
    int32_t to = from;
    while (to < list->GetCount()) {
        auto* r = Tree->Row(to);
        if (!r || r->Depth <= Depth)
            break;
        ++to;
    }
    // Freed from the last to the first, so the indexes of the rows still to go stay valid.
    for (int32_t i = to; i-- > from;)
        Free(list->GetItem(i));
    SetFlagBoth(Props, GetTwin(), 1, false);
    Expanded = false;
    list->EndUpdate();
    return true;
}

bool TKovObjectTreeItem::CanDrag()
{
    return Props && Props->Type != kotMaskStencil && Props->Type != kotMaskContent;
}

bool TKovObjectTreeItem::CanHaveChildren()
{
    if (!Props)
        return false;
    switch (Props->Type) {
    case kotSplitter:
    case kotText:
    case kotAudio:
        return false;
    // A viewport answers by its present state, so the same object can give different answers
    // before and after expanding.
    case kotViewport:
        return Expanded;
    default:
        return true;
    }
}

bool TKovObjectTreeItem::IsOwnPlace(TKovObjectTreeItem* target, uint8_t mode)
{
    // Only a row dragged alone: with others its place still moves them.
    TTreeDragHelper* drag = Tree ? Tree->DragHelper : nullptr;
    if (!drag || drag->DraggedItems.size() != 1 || drag->DraggedItems[0] != this || !Props ||
        !Props->Parent)
        return false;
    // The rows list the children last first: the sibling above is the next child.
    TKovObjectProps* parent = Props->Parent;
    const std::vector<TKovObjectProps*>& c = parent->Children;
    const auto at = std::find(c.begin(), c.end(), Props);
    if (at == c.end())
        return false;
    // With children A, B, C the rows read C, B, A. For B the row above is C, one further in the
    // list, and the row below is A. Dropping B before A or after C changes nothing; dropping into
    // the parent changes nothing only for C.
    TKovObjectProps* above = at + 1 != c.end() ? *(at + 1) : nullptr;
    TKovObjectProps* below = at != c.begin() ? *(at - 1) : nullptr;
    if (!target || !target->Props)  // the place after the last row: the root's bottom
        return parent == Tree->Root && !below;
    switch (mode) {
    case dmBefore: return target->Props == below && below;
    case dmAfter: return target->Props == above && above;
    default: return target->Props == parent && !above;  // into: its top child
    }
}

bool TKovObjectTreeItem::CanDropOn(TFrameListItem* target, uint8_t mode)
{
    auto* t = dynamic_cast<TKovObjectTreeItem*>(target);
    if (IsOwnPlace(t, mode))
        return false;
    // Without a target row the drop goes behind the last row, which stays allowed unless
    // IsOwnPlace has refused it.
    if (!Props || !t || !t->Props)
        return true;
    // Never onto itself or into its own subtree: the object would have to hold itself.
    for (TKovObjectProps* p = t->Props; p; p = p->Parent)
        if (p == Props)
            return false;
    // A splitter goes only between top-level rows, never into an object.
    if (Props->Type == kotSplitter)
        return mode != dmInto && t->Depth == 0;
    if (mode == dmInto)
        return t->Props->Type != kotViewport;
    // A place before or after a viewport's child would make the object a child of that viewport,
    // so it is refused like a drop into it.
    return !(t->Props->Parent && t->Props->Parent->Type == kotViewport);
}

void TKovObjectTreeItem::SetSelected(bool b)
{
    if (Tree && Tree->SelectionPending) {
        // Held back until the release: a press on a selected row may start a drag of them all.
        PendingSet = true;
        PendingValue = b;
        return;
    }
    // The flags are written only on a difference, so filling a row from its own object writes
    // nothing. The counterpart is updated together with the object, not compared separately.
    if (Props && b != Props->IsSelected())
        SetFlagBoth(Props, GetTwin(), 2, b);
    TTreeDragItem::SetSelected(b);
}

TItemPadding TKovObjectTreeItem::GetPadding()
{
    TItemPadding p = TTreeDragItem::GetPadding();
    // A splitter row spans the full width without indent or icon; the other rows leave room for
    // the icon that Paint draws at the same indent.
    if (!Props || Props->Type != kotSplitter) {
        p.Left += Indent;
        if (TImage* icon = Tree ? Tree->IconOf(Props) : nullptr)
            p.Left += icon->Params.Width + ScaleX(4);
    }
    return p;
}

int32_t TKovObjectTreeItem::GetPreferredWidth()
{
    return TTreeDragItem::GetPreferredWidth() + Indent;
}

int32_t TKovObjectTreeItem::GetHeightForWidth(int32_t)
{
    return ScaleY(23);
}

void TKovObjectTreeItem::Paint(TDrawSurfaceEx* surface)
{
    TTreeDragItem::Paint(surface);
    if (!Props || Props->Type == kotSplitter)
        return;
    if (TImage* icon = Tree ? Tree->IconOf(Props) : nullptr) {
        const int32_t x = TTreeDragItem::GetPadding().Left + Indent;
        const int32_t y = (Height() - icon->Params.Height) / 2;
        surface->DrawImageAt(icon, {0, 0, Width(), Height()}, x, y);
    }
    if (!HasListedChildren())
        return;
    // The expand box: a square with a minus, and a plus while collapsed.
    const int32_t h = std::max(2, std::min(ScaleX(9), Height() - 2) / 2);
    // Half the box side is min(9, 21) / 2 = 4 for a row 23 high without scaling. The box then
    // spans 4 pixels either side of the centre, 9 in all.
    const int32_t cx = (ExpanderRect.Left + ExpanderRect.Right) / 2, cy = Height() / 2;
    const TColor32 frame = HotExpander ? 0xFF3C7FB1 : 0xFF8C8C8C, sign = 0xFF303030;
    surface->FillRect({cx - h, cy - h, cx + h + 1, cy - h + 1}, frame);
    surface->FillRect({cx - h, cy + h, cx + h + 1, cy + h + 1}, frame);
    surface->FillRect({cx - h, cy - h + 1, cx - h + 1, cy + h}, frame);
    surface->FillRect({cx + h, cy - h + 1, cx + h + 1, cy + h}, frame);
    surface->FillRect({cx - h + 2, cy, cx + h - 1, cy + 1}, sign);
    if (!Expanded)
        surface->FillRect({cx, cy - h + 2, cx + 1, cy + h - 1}, sign);
}

void TKovObjectTreeItem::MouseLeave()
{
    HotExpander = false;
    TTreeDragItem::MouseLeave();
}

void TKovObjectTreeItem::MouseEvent(TMouseEx& mouse)
{
    // Collapsing, a move or a menu handler can remove rows while this event is still running; the
    // shared reference keeps this one alive until the end.
    auto keep = TRef<TKovObjectTreeItem>::Share(this);
    TKovObjectTree* tree = Tree;
    const bool overExpander = HasListedChildren() && mouse.Pos.X >= ExpanderRect.Left &&
                              mouse.Pos.X < ExpanderRect.Right;
    HotExpander = overExpander;
    const bool mods = (mouse.Shift & (ssShift | ssCtrl | ssAlt)) != 0;
    // A press on the expand box only toggles the branch: returning here keeps it from starting a
    // drag or changing the selection.
    if (mouse.Kind == fkDown && mouse.Button == fbLeft && overExpander) {
        Expanded ? Collapse() : Expand();
        return;
    }
    if (mouse.Kind == fkDoubleClick && mouse.Button == fbLeft && !overExpander) {
        Expanded ? Collapse() : Expand();
        return;
    }
    bool released = false;
    TDragResult result;
    bool haveResult = false;
    if (tree && tree->DragHelper) {
        if (mouse.Kind == fkDown && mouse.Button == fbLeft) {
            // A plain press on a selected row could start a drag of all selected rows, so
            // selection changes wait for the release. With a modifier key, or on an unselected
            // row, they apply at once.
            if (!mods && IsSelected()) {
                tree->SelectionPending = true;
                tree->PressedRow = this;
            }
            tree->Dragging = false;
            tree->DragHelper->Press(this, mouse);
        } else if (mouse.Kind == fkMove) {
            // While a drag runs, moves belong to the drag helper and do not reach the base.
            if (tree->DragHelper->PressedItem && tree->DragHelper->DragMove(mouse)) {
                tree->Dragging = true;
                return;
            }
        } else if (mouse.Kind == fkUp && mouse.Button == fbLeft) {
            released = true;
            // The result is copied out now, because GetResult also ends the drag; it is handed on
            // only after the selection has settled.
            haveResult = tree->GetResult(result);
        } else if (mouse.Kind == fkUp && mouse.Button == fbRight && tree->OnContextMenu) {
            tree->OnContextMenu(mouse);
        }
    }
    // The release that ends a drag is kept from the base, so it does not count as a click on the
    // row under the mouse.
    if (!tree || !tree->Dragging || mouse.Kind != fkUp)
        TTreeDragItem::MouseEvent(mouse);
    if (released && tree) {
        // Must follow the base call, whose selection changes are still being held back. They are
        // applied after a click and dropped after a drag.
        tree->EndSelectionPending(!tree->Dragging);
        // Called last, since the handler may rebuild the rows from the changed slide.
        if (haveResult && tree->OnMove)
            tree->OnMove(result);
        tree->Dragging = false;
    }
}

void TKovObjectTreeItem::KeyEvent(TKeyboardData& key)
{
    // Alt with an arrow key moves the object by one step instead of the focus. The list's own
    // arrow handling ignores keys with modifiers, so the two do not collide.
    if (key.Kind == kdKeyDown && (key.Shift & ssAlt) != 0 && Tree && Tree->OnNudge) {
        int32_t dx = 0, dy = 0;
        switch (key.Key) {
        case vkLeft: dx = -1; break;
        case vkRight: dx = 1; break;
        case vkUp: dy = -1; break;
        case vkDown: dy = 1; break;
        default: break;
        }
        if (dx != 0 || dy != 0) {
            Tree->OnNudge(dx, dy);
            key.Handled = true;
            return;
        }
    }
    TTreeDragItem::KeyEvent(key);
}

// ---- The tree ----

TKovObjectTree::TKovObjectTree(TDrawFrame* frame) : TFrameListBox(frame)
{
}

void TKovObjectTree::Dispose()
{
    // The handlers and borrowed pointers go first, so nothing that happens during the teardown can
    // call out or touch a slide.
    OnNudge = nullptr;
    OnMove = nullptr;
    OnContextMenu = nullptr;
    Root = MirrorRoot = nullptr;
    EditorSource = nullptr;
    DragHelper = nullptr;
    for (TRef<TImage>& icon : TypeIcons)
        icon.Reset();
    // The rows outlast this loop, but without props their SetSelected can no longer write flags
    // into objects the tree does not own.
    if (List)
        for (int32_t i = 0; i < List->GetCount(); ++i)
            if (auto* r = Row(i))
                r->Props = r->Twin = nullptr;
    TFrameListBox::Dispose();
}

TFrameList* TKovObjectTree::CreateList()
{
    auto* list = HandToParent(new TTreeList(CreateChildFrame(), this), u"list");
    list->MultiSelect = true;
    return list;
}

void TKovObjectTree::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameListBox::HandleEvent(sender, code, param);
    // The list's own mouse events are those no row took.
    if (List && sender == List && code == fcMouseEvent && param)
        PressOnEmpty(*static_cast<TMouseEx*>(param));
}

void TKovObjectTree::MouseEvent(TMouseEx& mouse)
{
    TFrameListBox::MouseEvent(mouse);
    PressOnEmpty(mouse);
}

void TKovObjectTree::PressOnEmpty(const TMouseEx& mouse)
{
    // The menu opens on the release of the right button, unless a drag is under way.
    if (mouse.Kind == fkUp && mouse.Button == fbRight && OnContextMenu && List && !Dragging) {
        OnContextMenu(mouse);
        return;
    }
    if (mouse.Kind != fkDown || mouse.Button != fbLeft || !List || Dragging)
        return;
    if (!List->Focused())
        List->SetFocus();
    // An empty GUID finds no row, so this clears the selection and the current row.
    SelectObject(TByteString());
}

TKovObjectTreeItem* TKovObjectTree::Row(int32_t index) const
{
    return List ? dynamic_cast<TKovObjectTreeItem*>(List->GetItem(index)) : nullptr;
}

// Lists the children of props from firstIndex on, expanded branches included, and returns the
// number of rows used. Two children of which one is expanded with three children of its own give
// 5.
int32_t TKovObjectTree::FillRows(TKovObjectProps* props, int32_t firstIndex, int32_t depth)
{
    if (!HasListed(props) || depth > kMaxTreeDepth)
        return 0;
    int32_t index = firstIndex;
    // Last child first, down to the first listed one, which leaves out a button's label.
    for (int32_t i = props->ChildCount() - 1; i >= FirstListed(props); --i) {
        TKovObjectProps* c = props->Children[size_t(i)];
        TKovObjectTreeItem* row = nullptr;
        // During SetRoot the rows that have let go of their props are spares and are filled again
        // in place. A row that still has props is never overwritten; a new one is inserted in
        // front of it instead.
        if (Filling > 0 && index < List->GetCount() && (row = Row(index)) != nullptr &&
            !row->Props) {
            row->Expanded = false;
        } else {
            row = HandToParent(new TKovObjectTreeItem(List, index, this), u"");
        }
        row->SetItem(c, depth);
        row->SetSize(List->Width(), row->GetHeightForWidth(List->Width()));
        // Raised so that taking over the stored flag is not counted as a change. Lowering it again
        // returns to the caller's level, on which the reuse test above depends.
        ++Filling;
        row->SetSelected(c->IsSelected());
        --Filling;
        ++index;
        // Value 1 in TreeNode is the expanded state kept with the object, so a branch open before
        // a rebuild opens again. The index moves past all rows of that branch.
        if ((c->TreeNode & 1) != 0 && HasListed(c)) {
            index += FillRows(c, index, depth + 1);
            row->Expanded = true;
        }
    }
    return index - firstIndex;
}

void TKovObjectTree::SetRoot(TKovObjectProps* root, TKovObjectProps* mirror)
{
    List->BeginUpdate();
    ++Filling;
    // A running drag refers to rows and objects that are about to be replaced, so it ends before
    // anything else changes.
    if (DragHelper)
        DragHelper->EndDrag();
    SelectionPending = false;
    // The rows let go of the old objects first: they may be freed already (a slide loaded
    // again), and taking the focus away below unselects the focused row.
    for (int32_t i = 0; i < List->GetCount(); ++i)
        if (auto* r = Row(i)) {
            r->Props = r->Twin = nullptr;
            r->TwinKnown = false;
            r->Expanded = false;
        }
    List->SetActiveControl(nullptr);
    Root = root;
    // An editor source, when set, decides the mirror tree and the mirror argument is ignored.
    MirrorRoot = EditorSource ? EditorSource->GetRootProps() : mirror;
    const int32_t n = root ? FillRows(root, 0, 0) : 0;
    // Rows beyond those needed are left over from a longer tree; they go from the end so that the
    // indexes stay valid.
    for (int32_t i = List->GetCount(); i-- > n;)
        Free(List->GetItem(i));
    --Filling;
    bool focusFirst = false;
    if (root && root->Node) {
        // Done after Filling is lowered. FocusObject opens collapsed branches on the way, so the
        // active object gets its row back even if it was hidden.
        const UnicodeString active = TIniList::ReadString(root->Node, u"$activeobj", u"");
        if (!active.empty()) {
            TByteString guid;
            guid.SetUnicode(active);
            FocusObject(guid);
        }
        if (!TIniList::FindKey(root->Node, u"$trackpos")) {
            // Without "$trackpos" the restored focus is not kept. It is taken off with Filling
            // raised, so no empty GUID is stored, and the first row gets the focus once the list
            // is updated and aligned.
            ++Filling;
            List->SetActiveControl(nullptr);
            --Filling;
            focusFirst = true;
        }
    }
    List->Change(nullptr);
    List->EndUpdate();
    AlignList();
    if (focusFirst && List->GetCount() > 0)
        FocusRow(List->GetItem(0));
}

TKovObjectProps* TKovObjectTree::GetFocusedProps()
{
    auto* r = List ? dynamic_cast<TKovObjectTreeItem*>(List->GetSelected()) : nullptr;
    return r ? r->Props : nullptr;
}

int32_t TKovObjectTree::CollectSelected(std::vector<TKovObjectProps*>& list)
{
    int32_t n = 0;
    CollectTree(Root, list, n, 0);
    return n;
}

// Finds the row of an object and opens the branches above it where needed. Nil when the object is
// not below Root, lies too deep or is not listed, such as a button's label.
TKovObjectTreeItem* TKovObjectTree::ItemOf(TKovObjectProps* props)
{
    if (!props || !Root)
        return nullptr;
    std::vector<TKovObjectProps*> chain;
    TKovObjectProps* p = props;
    // Collects the way up to the root. For an object in a group inside a frame the chain is
    // object, group, frame, and the loop below reads it backwards from the frame.
    while (p && p != Root && int32_t(chain.size()) <= kMaxTreeDepth) {
        chain.push_back(p);
        p = p->Parent;
    }
    if (p != Root)
        return nullptr;
    TKovObjectTreeItem* row = nullptr;
    for (size_t k = chain.size(); k-- > 0;) {
        row = nullptr;
        for (int32_t i = 0; i < List->GetCount() && !row; ++i)
            if (auto* r = Row(i); r && r->Props == chain[k])
                row = r;
        if (!row)
            return nullptr;
        // Only ancestors are opened (k above 0), never the object itself. The next round then
        // finds the rows that Expand has just inserted.
        if (k > 0 && !row->Expanded && !row->Expand())
            return nullptr;
    }
    return row;
}

namespace {

// True when the keyboard focus lies in a text field outside the tree (someone is typing a
// value whose every keystroke rebinds the tree).
bool TypingOutside(TFrameControl* tree)
{
    // Climbs to the topmost control to learn whether the focus is in this window at all, then
    // follows the active controls down to the one that really holds it. The memo test looks at the
    // parents too, the field test only at the control itself.
    TFrameControl* top = tree;
    while (top->Parent())
        top = top->Parent();
    if (!top->Focused())
        return false;
    TFrameControl* f = top;
    while (f->ActiveControl() && f->ActiveControl()->Focused())
        f = f->ActiveControl();
    for (TFrameControl* p = f; p; p = p->Parent())
        if (p == tree)
            return false;
    // A one-line field, or a memo (the text of a text object) or a part of one.
    for (TFrameControl* p = f; p; p = p->Parent())
        if (dynamic_cast<TFrameMemo*>(p))
            return true;
    return dynamic_cast<TFrameEditText*>(f) != nullptr;
}

}  // namespace

void TKovObjectTree::FocusRow(TFrameControl* row)
{
    // The row becomes the current one; the focus moves to it only when nobody types elsewhere.
    if (TypingOutside(this))
        List->SetActiveControl(row);
    else
        row->SetFocus();
}

// Makes the object current without touching the selection, unlike SelectObject. Filling is not
// raised, so the object is also stored as the active one. An unknown GUID changes nothing.
void TKovObjectTree::FocusObject(const TByteString& guid)
{
    if (!Root || guid.IsEmpty())
        return;
    TKovObjectTreeItem* row = ItemOf(Root->FindInTree(guid));
    if (!row)
        return;
    const bool follows = List->SelectionFollowsFocus;
    List->SelectionFollowsFocus = false;
    FocusRow(row);
    List->SelectionFollowsFocus = follows;
    ScrollFocusedIntoView();
}

// Leaves the object as the only selected one; for an empty or unknown GUID it clears selection and
// focus and returns false.
bool TKovObjectTree::SelectObject(const TByteString& guid)
{
    TKovObjectTreeItem* row = nullptr;
    if (Root && !guid.IsEmpty())
        row = ItemOf(Root->FindInTree(guid));
    if (!row) {
        List->BeginUpdate();
        List->ClearSelection();
        List->SetActiveControl(nullptr);
        List->EndUpdate();
        return false;
    }
    // An earlier range or toggle mode would keep the other rows selected when the focus moves.
    List->SelectMode = smPlain;
    // The current row gets no focus change, so nothing would clear the others or select it; both
    // are done by hand here.
    if (List->GetSelected() == row) {
        List->BeginUpdate();
        List->ClearSelection();
        row->SetSelected(true);
        List->EndUpdate();
    } else {
        row->SetFocus();
    }
    return true;
}

bool TKovObjectTree::SetObjectSelected(TKovObjectProps* props, bool on)
{
    // Objects of another tree, such as the mirror, are refused: their flags follow from this
    // tree's objects.
    if (!props || !Root || RootOfProps(props) != Root)
        return false;
    for (int32_t i = 0; i < List->GetCount(); ++i)
        if (auto* r = Row(i); r && r->Props == props) {
            r->SetSelected(on);
            return true;
        }
    // An object in a collapsed branch has no row to do the work, so both flags are set here and
    // the change is reported by hand.
    props->SetSelected(on);
    if (MirrorRoot)
        if (TKovObjectProps* twin = TKovObjectProps::FindSameInTree(MirrorRoot, props))
            twin->SetSelected(on);
    List->Change(nullptr);
    return true;
}

// Selects the given objects and no others, and returns how many were found. They are matched by
// GUID, so they may come from another copy of the tree; collapsed branches are opened, and an
// object given twice counts twice.
int32_t TKovObjectTree::SelectProps(std::span<TKovObjectProps* const> list)
{
    List->BeginUpdate();
    ++Filling;
    List->SetActiveControl(nullptr);
    --Filling;
    List->ClearSelection();
    TKovObjectTreeItem* first = nullptr;
    int32_t n = 0;
    for (TKovObjectProps* p : list) {
        if (!p || p->GUID.IsEmpty() || !Root)
            continue;
        if (TKovObjectTreeItem* r = ItemOf(Root->FindInTree(p->GUID))) {
            r->SetSelected(true);
            first = first ? first : r;
            ++n;
        }
    }
    if (first) {
        // The first object becomes the current one. With SelectionFollowsFocus on, this focus
        // change would clear the selection just made.
        const bool follows = List->SelectionFollowsFocus;
        List->SelectionFollowsFocus = false;
        first->SetFocus();
        List->SelectionFollowsFocus = follows;
    }
    List->EndUpdate();
    return n;
}

void TKovObjectTree::EndSelectionPending(bool apply)
{
    if (!SelectionPending)
        return;
    // Lowered before the loop, because SetSelected would otherwise hold the applied values back
    // once more.
    SelectionPending = false;
    TKovObjectTreeItem* pressed = PressedRow;
    PressedRow = nullptr;
    for (int32_t i = 0; i < List->GetCount(); ++i) {
        auto* r = Row(i);
        if (!r || !r->PendingSet)
            continue;
        // Cleared in either case, so a value dropped after a drag cannot turn up at the next
        // release.
        r->PendingSet = false;
        if (apply)
            r->SetSelected(r->PendingValue);
    }
    // A plain click on a selected row leaves that row selected (the list skips a row it
    // believes selected already, and its held-back state said otherwise).
    if (apply && pressed)
        pressed->SetSelected(true);
}

// Copies objects, target and mode out of the drag helper and ends the drag, whatever came of it.
// True only for an allowed drop of at least one object; a nil target then means the place after
// the last row.
bool TKovObjectTree::GetResult(TDragResult& result)
{
    result = TDragResult();
    if (!DragHelper)
        return false;
    if (DragHelper->Dragging && DragHelper->DropAllowed) {
        for (TFrameListItem* it : DragHelper->DraggedItems)
            if (auto* r = dynamic_cast<TKovObjectTreeItem*>(it); r && r->Props)
                result.Objects.push_back(r->Props);
        auto* t = dynamic_cast<TKovObjectTreeItem*>(DragHelper->DropTarget);
        result.Target = t ? t->Props : nullptr;
        result.Mode = DragHelper->DropMode;
    }
    DragHelper->EndDrag();
    return !result.Objects.empty();
}

bool TKovObjectTree::MarkAll(bool on)
{
    bool changed = MarkTree(Root, on, 0);
    // With |= the mirror tree is marked even when the first tree has already reported a change.
    changed |= MarkTree(MirrorRoot, on, 0);
    return changed;
}

TImage* TKovObjectTree::IconOf(TKovObjectProps* props) const
{
    if (!props || props->Type >= std::size(TypeIcons))
        return nullptr;
    uint8_t type = props->Type;
    // A box without a visible fill shows the frame's icon. GetPadding and Paint both ask here, so
    // the caption's indent fits the icon that is drawn.
    if (type == kotBox && IsClearBoxFill(props->Node))
        type = kotFrame;
    return TypeIcons[type].Get();
}

namespace {

// The editor's picture for each object type that has one.
struct TTypeIconRow {
    uint8_t Type;
    TRef<TPasRes> (*Get)();
};
// Still and animated images share one picture. A type without an entry keeps an empty icon, and
// its caption then starts at the plain indent.
const TTypeIconRow kTypeIcons[] = {
    {kotBox, &GetAddBoxImage},           {kotButton, &GetAddButtonImage},
    {kotFrame, &GetAddFrameImage},       {kotImage, &GetAddImageImage},
    {kotAniImage, &GetAddImageImage},    {kotText, &GetAddTextImage},
    {kotVideo, &GetAddVideoImage},       {kotAudio, &GetAddAudioImage},
    {kotViewport, &GetAddMaskContImage}, {kotMaskStencil, &GetMaskStencilImage},
    {kotMaskContent, &GetMaskContentImage}, {kotRichText, &GetAddRichTextImage},
};

}  // namespace

TKovObjectTree* CreateObjectTree(TFrameControl* owner)
{
    auto* tree = HandToParent(new TKovObjectTree(owner->CreateChildFrame()), u"objects");
    tree->Start();
    // The box takes the presses below its rows (they would pass through it otherwise).
    tree->ClickFocusesList = true;
    for (const TTypeIconRow& row : kTypeIcons) {
        // The stream stays ours after loading and is released at the end of the round. A missing
        // resource just leaves that type without an icon.
        TRef<TPasRes> stream = row.Get();
        if (stream)
            tree->TypeIcons[row.Type] = LoadImageFromStreamNoOwn(stream.Get(), u"icon.bmp");
    }
    // The tree owns the helper as its parent; the DragHelper member only refers to it, so Dispose
    // clears the pointer without freeing.
    tree->DragHelper = HandToParent(new TTreeDragHelper(tree), u"");
    return tree;
}

}  // namespace kov
