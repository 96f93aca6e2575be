// The objects tree on a slide loaded from text, without a window: rows last child first with
// the children of texts and a button's label left out, "TreeNode" flags as rows expand,
// collapse and select, "$activeobj" focus with its ancestors expanded, the focus kept across a
// collapse, drop places and rules, refused drops, Alt+arrows, and a multi-row drag.
#include "qxKovObjectsTree.h"

#include "ControlLibTestUtil.h"
#include "SlideTestSupport.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxFrameMemo.h"
#include "qxStdFrameEdit.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxKovObjectEditorTypes.h"
#include "qxKovObjectUtils.h"
#include "qxKovObjects4.h"
#include "qxKovSlideView3D.h"
#include "qxKovSlideViewDragdrop.h"

namespace kov::test {
namespace {

// The block returned belongs to the document. FindSection's result is used unchecked, so the text
// must have a [Slide1] section, as the one SlideText writes does.
TIniObject* TreeRootBlock(TIniFile* doc)
{
    return TIniFile::FindSection(doc, u"Slide1")->FindObject(u"Container");
}

// Builds one object block whose name, in braces, is also its GUID, which lets P() and lookups such
// as "{g1}" go by name. keys and inner must be whole lines ending in a newline, since "end"
// follows them directly: TreeObj("g1", "Box") gives the lines "object g1:Box", "GUID={g1}" and
// "end".
std::string TreeObj(const char* name, const char* type, std::string_view keys = "",
                std::string_view inner = "")
{
    return std::string("object ") + name + ":" + type + "\nGUID={" + name + "}\n" +
           std::string(keys) + std::string(inner) + "end\n";
}

// The blocks stand in the order Z, G, V, T, K and the tree lists them the other way round, so the
// expected row strings begin with K. The default "$trackpos" keeps the slide from counting as
// opened for the first time; with empty root keys the first row takes the focus.
std::string SlideText(std::string_view rootKeys = "$trackpos=1\n")
{
    return "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n[Slide1]\n"
           "object Container:Root\n" + std::string(rootKeys) +
           TreeObj("Z", "Box") +
           TreeObj("G", "Frame", "", TreeObj("g1", "Box") + TreeObj("g2", "Box")) +
           TreeObj("V", "Viewport", "", TreeObj("v1", "Box")) +
           TreeObj("T", "Text", "", TreeObj("t1", "Box")) +
           TreeObj("K", "Button", "", TreeObj("L", "Text") + TreeObj("k1", "Box")) + "end\n";
}

// One tree bound to one loaded slide. Tree and Slide are plain pointers that the struct does not
// free. Members are destroyed in reverse order, so World goes before Ui, and anything a test
// declares after the world goes before both.
struct TTreeWorld {
    TFixedTree Ui;
    TSlideWorld World;
    TKovObjectTree* Tree = nullptr;
    TKovSlide* Slide = nullptr;

    explicit TTreeWorld(std::string_view rootKeys = "$trackpos=1\n")
    {
        Tree = CreateObjectTree(Ui.Root.Get());
        // At the 23 pixels a row that the drop place test counts with, nine rows need 207 pixels,
        // so the whole slide fits into 280.
        Tree->SetBoundsRect({0, 0, 200, 280});
        Slide = World.Load(SlideText(rootKeys));
        Tree->SetRoot(Slide->Props);
    }
    // Puts the listed rows into one string with a dot for each level of depth: "G .g2 .g1" is G
    // with two children below it. A child of a collapsed group has no row and so does not appear.
    std::string Rows() const
    {
        std::string s;
        for (int32_t i = 0; i < Tree->List->GetCount(); ++i) {
            auto* r = Tree->Row(i);
            if (!r)
                continue;  // the drag's placeholder
            s += (s.empty() ? "" : " ") + std::string(r->Depth, '.') + Std(r->Props->Name);
        }
        return s;
    }
    // Searches the properties by GUID, so it also reaches objects that have no row. Tests use the
    // result without a null check; the name must be one the slide text holds.
    TKovObjectProps* P(const char* name)
    {
        return Slide->Props->FindInTree(Bytes(std::string("{") + name + "}"));
    }
    // Gives null for an object without a row, such as g1 while G is collapsed. The rows are
    // searched anew at each call, so the answer follows expands, collapses and reloads.
    TKovObjectTreeItem* RowOf(const char* name)
    {
        for (int32_t i = 0; i < Tree->List->GetCount(); ++i)
            if (Tree->Row(i) && Std(Tree->Row(i)->Props->Name) == name)
                return Tree->Row(i);
        return nullptr;
    }
    // The flags as text: 1 for expanded plus 2 for selected. Expanded alone is the default and is
    // stored as no key, so "" stands for 1, "0" is collapsed, "2" selected and collapsed, "3"
    // both.
    std::string TreeNodeKey(const char* name)
    {
        return KeyText(P(name)->Node, u"TreeNode");
    }
    // Gives "" when no row has the focus, so names can be compared without a null check.
    std::string Focused()
    {
        TKovObjectProps* p = Tree->GetFocusedProps();
        return p ? Std(p->Name) : "";
    }
    // A record at y pixels below the tree's top, in screen coordinates.
    TMouseEx At(int32_t y) const
    {
        // Kind keeps its default here. A test that passes a record to MouseEvent sets it; the drag
        // helper's Press and DragMove take the record as it is.
        TMouseEx m;
        const TPoint o = Tree->ClientToScreen(0, 0);
        m.Pos = {120, y};
        m.ScreenPos = {o.X + 120, o.Y + y};
        m.Button = 1;
        return m;
    }
};

TEST(ObjectsTree, RowsListTheLastChildFirstWithoutHiddenChildren)
{
    TTreeWorld w;
    // The text order Z, G(g1, g2), V(v1), T(t1), K(L, k1), turned round at each level, gives this
    // string once t1 and L are left out.
    EXPECT_EQ(w.Rows(), "K .k1 T V .v1 G .g2 .g1 Z")
        << "a text lists no children, a button all but its label";
    EXPECT_FALSE(w.RowOf("T")->HasListedChildren());
    EXPECT_EQ(w.Tree->IconOf(w.P("Z")), w.Tree->TypeIcons[kotBox].Get());
    EXPECT_NE(w.Tree->IconOf(w.P("Z")), nullptr);
    // The language evaluates the ForceValue call before the arguments, so the key has been asked
    // for by the time FindValue looks it up.
    w.P("Z")->ForceValue(u"FillMode")->SetValue(w.P("Z")->FindValue(u"FillMode"), u"solid");
    TIniItem::SetValue(w.P("Z")->ForceValue(u"Alpha1"), u"0");
    EXPECT_EQ(w.Tree->IconOf(w.P("Z")), w.Tree->TypeIcons[kotFrame].Get())
        << "a box nobody can see shows the frame icon";
    // Each level of depth indents a row by 12 pixels.
    EXPECT_EQ(w.RowOf("k1")->GetIndent() - w.RowOf("K")->GetIndent(), 12);
}

// The frame icon marks a box the show draws nothing of: by the fill and alphas the box draws
// with (a box without a fill word is filled with one colour).
TEST(ObjectsTree, ABoxShowsTheFrameIconWhenItsFillShowsNothing)
{
    struct Case {
        const char16_t* Keys[3];  // fill word, first and second alpha; nil: missing
        bool Frame;
        const char* Why;
    };
    // The two gradients that follow the first row differ only in the second alpha: "0" is clear, a
    // missing one counts as visible. 256 is 0x100, so its low byte is 0 and the solid fill is
    // clear.
    const Case kCases[] = {
        {{nullptr, u"0", nullptr}, true, "no fill word: one clear colour"},
        {{u"HGradient", u"0", u"0"}, true, "a gradient of two clear colours"},
        {{u"HGradient", u"0", nullptr}, false, "a gradient's second colour shows"},
        {{u"Solid", u"256", nullptr}, true, "the alpha is the number's low byte"},
    };
    const char16_t* const names[] = {u"FillMode", u"Alpha1", u"Alpha2"};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        // Each case gets a fresh slide. Keys forced by one case would otherwise still be there in
        // the next, and a null entry has to mean a key that is missing.
        TTreeWorld w;
        for (int i = 0; i < 3; ++i)
            if (c.Keys[i])
                TIniItem::SetValue(w.P("Z")->ForceValue(names[i]), c.Keys[i]);
        EXPECT_EQ(w.Tree->IconOf(w.P("Z")), w.Tree->TypeIcons[c.Frame ? kotFrame : kotBox].Get());
    }
}

TEST(ObjectsTree, TreeNodeFlagsFollowExpandAndSelection)
{
    TTreeWorld w;
    EXPECT_EQ(w.TreeNodeKey("G"), "") << "expanded, not selected: flags 1, no key";
    ASSERT_TRUE(w.RowOf("G")->Collapse());
    EXPECT_EQ(w.Rows(), "K .k1 T V .v1 G Z");
    EXPECT_EQ(w.TreeNodeKey("G"), "0");
    w.RowOf("G")->SetSelected(true);
    EXPECT_EQ(w.TreeNodeKey("G"), "2") << "selected and collapsed";
    ASSERT_TRUE(w.RowOf("G")->Expand());
    EXPECT_EQ(w.TreeNodeKey("G"), "3") << "selected and expanded";
    EXPECT_EQ(w.Rows(), "K .k1 T V .v1 G .g2 .g1 Z");
    w.RowOf("G")->SetSelected(false);
    EXPECT_EQ(w.TreeNodeKey("G"), "");
    // A reload shows what the flags say.
    w.RowOf("V")->Collapse();
    // V's collapse is kept in its "TreeNode" key, while G is back at the default without one. The
    // rows are rebuilt from these keys, so v1 stays hidden and g1 and g2 are listed.
    w.Tree->SetRoot(w.Slide->Props);
    EXPECT_EQ(w.Rows(), "K .k1 T V G .g2 .g1 Z");
}

TEST(ObjectsTree, ActiveObjectIsFocusedWithItsAncestorsExpanded)
{
    TTreeWorld w;
    // g1 has no row while G is collapsed, so the focus can reach it only if SetRoot expands G
    // first.
    w.RowOf("G")->Collapse();
    TIniList::WriteString(w.Slide->Props->Node, u"$activeobj", u"{g1}");
    w.Tree->SetRoot(w.Slide->Props);
    EXPECT_EQ(w.Focused(), "g1");
    EXPECT_EQ(w.TreeNodeKey("G"), "") << "expanded again";
    // Focusing another row writes its GUID.
    w.Tree->FocusObject(Bytes("{Z}"));
    EXPECT_EQ(KeyText(w.Slide->Props->Node, u"$activeobj"), "{Z}");
    // Garbage leaves the focus alone.
    TIniList::WriteString(w.Slide->Props->Node, u"$activeobj", u"\x01zz{");
    // A value that matches no object must not change which rows are listed.
    w.Tree->SetRoot(w.Slide->Props);
    EXPECT_EQ(w.Rows(), "K .k1 T V .v1 G .g2 .g1 Z");
}

TEST(ObjectsTree, SlideOpenedFirstTimeFocusesTheFirstRow)
{
    // Neither "$trackpos" nor "$activeobj" is in the text, so nothing names a row to focus. K
    // comes first in the list because it is the root's last child.
    TTreeWorld w("");
    EXPECT_EQ(w.Focused(), "K");
}

TEST(ObjectsTree, ARebuildWhileAFieldOutsideHasTheKeysLeavesThemThere)
{
    // Every value typed in the property panel rebinds the tree; its keys must stay in the field.
    // A one-line field, and the memo of a text's lines.
    for (const bool memo : {false, true})
    for (const char* rootKeys : {"$activeobj={g1}\n$trackpos=1\n", ""}) {
        SCOPED_TRACE(std::string(rootKeys) + (memo ? " memo" : " edit"));
        TTreeWorld w(rootKeys);
        TFrameControl* field = nullptr;
        if (memo) {
            field = CreateMemo(w.Ui.Root->CreateChildFrame(), u"");
            field->SetBoundsRect({210, 0, 300, 80});
        } else {
            TFrameEdit* edit = CreateFrameEdit(w.Ui.Root->CreateChildFrame());
            edit->SetBoundsRect({210, 0, 300, 24});
            // The inner Editor is the control that takes and reports the keyboard focus, not the
            // frame edit around it.
            field = edit->Editor;
        }
        field->SetFocus();
        ASSERT_TRUE(field->Focused());
        w.Tree->SetRoot(w.Slide->Props);
        EXPECT_TRUE(field->Focused()) << "the typing goes on";
        // rootKeys[0] is the terminating zero of the empty string, so that slide expects its first
        // row K and the other one g1. The tree's current row and the keyboard focus are thus two
        // separate things.
        EXPECT_EQ(w.Focused(), rootKeys[0] ? "g1" : "K") << "the row is still the current one";
        // With the focus in the tree, the row takes it as before.
        w.Tree->List->SetFocus();
        // The same call as above with the opposite outcome: the rebuild moves the keyboard focus
        // to the current row when the focus already lies in the tree.
        w.Tree->SetRoot(w.Slide->Props);
        EXPECT_FALSE(field->Focused());
    }
}

TEST(ObjectsTree, FocusSurvivesACollapseOfItsGroup)
{
    TTreeWorld w;
    w.Tree->FocusObject(Bytes("{g1}"));
    ASSERT_EQ(w.Focused(), "g1");
    w.RowOf("G")->Collapse();
    // The collapse takes g1's row away, so no properties are focused. The GUID waits in
    // PendingFocus, and the expand gives the focus to the row that comes back.
    EXPECT_EQ(w.Focused(), "");
    EXPECT_EQ(Std(w.Tree->PendingFocus), "{g1}");
    w.RowOf("G")->Expand();
    EXPECT_EQ(w.Focused(), "g1");
}

TEST(ObjectsTree, DropRulesOfRows)
{
    TTreeWorld w;
    TKovObjectTreeItem* z = w.RowOf("Z");
    EXPECT_FALSE(z->CanDropOn(w.RowOf("V"), dmInto)) << "into a viewport";
    EXPECT_FALSE(z->CanDropOn(w.RowOf("v1"), dmBefore)) << "beside a viewport's child";
    EXPECT_TRUE(z->CanDropOn(w.RowOf("G"), dmInto));
    // A drop with no target row is accepted as well, so code that handles drops has to expect a
    // null target.
    EXPECT_TRUE(z->CanDropOn(nullptr, dmAfter));
    // A group moved below itself would cut its branch off from the root. The rule therefore covers
    // the group, its children and the places beside them.
    TKovObjectTreeItem* g = w.RowOf("G");
    EXPECT_FALSE(g->CanDropOn(g, dmInto)) << "into itself";
    EXPECT_FALSE(g->CanDropOn(w.RowOf("g1"), dmInto)) << "into its own child";
    EXPECT_FALSE(g->CanDropOn(w.RowOf("g1"), dmBefore)) << "beside its own child";
    EXPECT_FALSE(w.RowOf("T")->CanHaveChildren());
    EXPECT_TRUE(w.RowOf("V")->CanHaveChildren()) << "an expanded viewport";
    // The answer for a viewport changes with its state, so it must not be kept across a collapse.
    w.RowOf("V")->Collapse();
    EXPECT_FALSE(w.RowOf("V")->CanHaveChildren());
}

TEST(ObjectsTree, DropPlacesOnAGroupRowAreBeforeIntoAfter)
{
    TTreeWorld w;
    // The collapses leave five rows of 23 pixels: K from 0, T from 23, V from 46, G from 69 and Z
    // from 92.
    w.RowOf("K")->Collapse();
    w.RowOf("V")->Collapse();
    w.RowOf("G")->Collapse();
    // Rows: K T V G Z. Drag Z; the first place is K (a button accepts children).
    ASSERT_EQ(w.Rows(), "K T V G Z");
    TTreeDragHelper* h = w.Tree->DragHelper;
    TKovObjectTreeItem* z = w.RowOf("Z");
    z->SetFocus();
    // Z is the fifth row, so y = 4 * 23 + 10 = 102 lies inside it. The move to 40 below starts the
    // drag.
    h->Press(z, w.At(4 * 23 + 10));
    ASSERT_TRUE(h->DragMove(w.At(40)));
    struct Case {
        int32_t Y;
        uint8_t Mode;
    };
    // y 26 is already 3 pixels into T's row and still counts as after K: a place reaches over the
    // edge between two rows.
    for (Case c : {Case{10, dmBefore}, Case{18, dmInto}, Case{26, dmAfter}}) {
        SCOPED_TRACE(c.Y);
        // Neither start value is an expected result, so a FindDropPlace that leaves its outputs
        // alone fails the checks.
        int32_t index = -1;
        uint8_t mode = 9;
        h->FindDropPlace(c.Y, index, mode);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(mode, c.Mode);
    }
    // The helper is driven directly and no release follows, so the drag is ended by hand.
    h->EndDrag();
}

TEST(ObjectsTree, RefusedDropMovesNothing)
{
    TTreeWorld w;
    TTreeDragHelper* h = w.Tree->DragHelper;
    TKovObjectTreeItem* z = w.RowOf("Z");
    // The focus comes before the snapshot: focusing a row through the tree writes "$activeobj"
    // into the slide, and that must not show up as a difference at the end.
    z->SetFocus();
    const std::string before = SaveIniText(w.World.Doc.Get());
    TDragResult r;
    w.Tree->OnMove = [&](const TDragResult&) {
        ADD_FAILURE() << "a refused drop must not move";
        return false;
    };
    h->Press(z, w.At(z->GetBoundsRect().Top + 10));
    // The lower half of the expanded viewport's row: before its child v1, beside a viewport's
    // own child, refused.
    const int32_t vy = w.RowOf("V")->GetBoundsRect().Top + 20;
    // The first move starts the drag 40 pixels above the goal and the second takes it there.
    ASSERT_TRUE(h->DragMove(w.At(vy - 40)));
    ASSERT_TRUE(h->DragMove(w.At(vy)));
    EXPECT_EQ(h->DropTarget, w.RowOf("v1"));
    EXPECT_EQ(h->DropMode, dmBefore);
    EXPECT_FALSE(h->DropAllowed);
    // A refused place yields no result, and the drag is over after this call.
    EXPECT_FALSE(w.Tree->GetResult(r));
    EXPECT_FALSE(h->Dragging);
    EXPECT_EQ(SaveIniText(w.World.Doc.Get()), before);
}

TEST(ObjectsTree, MultiRowDragCarriesAllSelectedRowsInTheirOrder)
{
    TTreeWorld w;
    w.RowOf("K")->Collapse();
    w.RowOf("V")->Collapse();
    TFrameList* list = w.Tree->List;
    // Z and g1 selected; the press on the selected Z must keep both.
    w.Tree->SelectObject(Bytes("{g1}"));
    // SelectObject has left g1 selected. Toggle mode lets Z join it instead of taking its place.
    list->SelectMode = smToggle;
    w.RowOf("Z")->SetSelected(true);
    ASSERT_TRUE(w.P("Z")->IsSelected());
    ASSERT_TRUE(w.P("g1")->IsSelected());
    TKovObjectTreeItem* z = w.RowOf("Z");
    TMouseEx press;
    press.Kind = fkDown;
    press.Button = 1;
    press.Pos = {120, 10};
    // The later records are copies of this one with only Kind and the screen y changed, so
    // ScreenPos alone carries the motion.
    press.ScreenPos = w.At(z->GetBoundsRect().Top + 10).ScreenPos;
    z->MouseEvent(press);
    // A press on a selected row holds its selection change back until the button is let go: a drag
    // then carries all selected rows, while a plain release narrows the selection to this one.
    EXPECT_TRUE(w.Tree->SelectionPending);
    TDragResult result;
    w.Tree->OnMove = [&](const TDragResult& r) {
        result = r;
        // Rows show the last block first: above a row is after its block.
        std::vector<TKovObjectProps*> blocks(r.Objects.rbegin(), r.Objects.rend());
        // Objects come in row order, g1 then Z, and are handed over turned round. The last but one
        // flag is inverted for the same reason: before K on the screen is after K in the text.
        return InsertObjectBlocks(blocks, r.Target, r.Mode == dmInto, r.Mode != dmAfter, true);
    };
    TMouseEx move = press;
    move.Kind = fkMove;
    move.ScreenPos.Y = w.At(5).ScreenPos.Y;  // above the first row: before K
    z->MouseEvent(move);
    ASSERT_TRUE(w.Tree->Dragging);
    TMouseEx up = move;
    up.Kind = fkUp;
    z->MouseEvent(up);
    ASSERT_EQ(result.Objects.size(), 2u);
    EXPECT_EQ(Std(result.Objects[0]->Name), "g1") << "row order";
    EXPECT_EQ(Std(result.Objects[1]->Name), "Z");
    EXPECT_TRUE(w.P("Z")->IsSelected()) << "the drag kept the selection";
    // Above K (the last block): the moved blocks now end the root's list, shown in row order.
    std::string names;
    // g1 has left G and is now a child of the root, so the walk over the root's own objects has to
    // meet it.
    TIniObject* root = TreeRootBlock(w.World.Doc.Get());
    for (TIniObject* o = root->GetFirstObject(); o; o = root->GetNextObject(o))
        names += Std(o->Name()) + " ";
    EXPECT_EQ(names, "G V T K Z g1 ");
}

TEST(ObjectsTree, PressAndReleaseOnASelectedRowLeavesOnlyIt)
{
    TTreeWorld w;
    w.Tree->SelectObject(Bytes("{g1}"));
    w.Tree->List->SelectMode = smToggle;
    w.RowOf("Z")->SetSelected(true);
    TKovObjectTreeItem* z = w.RowOf("Z");
    TMouseEx m;
    m.Kind = fkDown;
    m.Button = 1;
    m.Pos = {120, 10};
    m.ScreenPos = w.At(z->GetBoundsRect().Top + 10).ScreenPos;
    z->MouseEvent(m);
    EXPECT_TRUE(w.Tree->SelectionPending);
    EXPECT_TRUE(w.P("Z")->IsSelected()) << "after the press";
    EXPECT_TRUE(w.P("g1")->IsSelected()) << "after the press";
    m.Kind = fkUp;
    // No move came in between, so the release carries out the change that the press held back.
    z->MouseEvent(m);
    EXPECT_FALSE(w.Tree->SelectionPending);
    EXPECT_TRUE(w.P("Z")->IsSelected());
    EXPECT_FALSE(w.P("g1")->IsSelected());
}

// An editor source whose saved slide is a document of its own (the project's section).
class TTreeEditorSrc : public TKovEditorSrc {
public:
    // Takes over a document reference of its own, so Doc lives as long as the source does. The
    // same document answers for the project and for the saved state; what remains are fixed
    // answers.
    explicit TTreeEditorSrc(TRef<TIniFile> doc) : Doc(std::move(doc)) {}
    TRef<TIniFile> Doc;
    int32_t GetSlideCount() override { return 1; }
    int32_t SaveUndoState(int32_t) override { return 0; }
    TIniFile* GetProjectIni() override { return Doc.Get(); }
    bool GetObjectFileName(TKovObjectProps*, UnicodeString&) override { return false; }
    bool GetScreenSize(int32_t& w, int32_t& h, bool& full) override
    {
        w = 1920;
        h = 1080;
        full = false;
        return true;
    }
    int32_t GetProjectSlideCount() override { return 1; }
    TIniSection* FindSection(const UnicodeString& name) override
    {
        return TIniFile::FindSection(Doc.Get(), name);
    }
    TIniSection* GetSavedSection(const UnicodeString& name) override
    {
        return TIniFile::FindSection(Doc.Get(), name);
    }
    TIniObject* GetSlideRoot(int32_t) override { return nullptr; }
    int32_t GetSlideStartTime(int32_t) override { return 0; }
    void GetSlideTiming(TKovSlideTimes& timing, int32_t) override { timing = {5000, 0, 0}; }
    bool UpdateScaleTimes(int32_t) override { return false; }
    bool IsScaleMode() override { return false; }
};

TEST(ObjectsTree, TwinTreeComesFromTheEditorSource)
{
    TTreeWorld w;
    // This is a second document parsed from the same text. Its objects are linked to the shown
    // ones only by equal GUIDs, so a flag found on a twin was put there by the tree.
    auto src = New<TTreeEditorSrc>(LoadIniText(SlideText()));
    w.Tree->EditorSource = src.Get();
    w.Tree->SetRoot(w.Slide->Props, nullptr);
    TKovObjectProps* mirror = src->GetRootProps();
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(w.Tree->MirrorRoot, mirror);
    w.Tree->SelectObject(Bytes("{g1}"));
    TKovObjectProps* twin = mirror->FindInTree(Bytes("{g1}"));
    ASSERT_NE(twin, nullptr);
    EXPECT_TRUE(twin->IsSelected()) << "the flag reaches the project's own object";
    EXPECT_EQ(KeyText(mirror->Node, u"$activeobj"), "{g1}");
    w.RowOf("G")->Collapse();
    EXPECT_EQ(KeyText(mirror->FindInTree(Bytes("{G}"))->Node, u"TreeNode"), "0");
    // The source wins over a mirror handed to SetRoot.
    w.Tree->SetRoot(w.Slide->Props, w.Slide->Props);
    EXPECT_EQ(w.Tree->MirrorRoot, mirror);
    // src is declared after w and destroyed first, so the pointer handed to the tree is cleared
    // while the source still exists.
    w.Tree->EditorSource = nullptr;
}

TEST(ObjectsTree, PressOnTheEmptyPartClearsTheSelection)
{
    // The list's own press (no row under it), and a press on the box below the list.
    for (bool onList : {true, false}) {
        SCOPED_TRACE(onList ? "list" : "box");
        TTreeWorld w;
        // Nine rows of 23 pixels need 207, so a height of 600 leaves an empty part below the list,
        // where y 590 lies.
        w.Tree->SetBoundsRect({0, 0, 200, 600});
        w.Tree->SelectObject(Bytes("{g1}"));
        ASSERT_TRUE(w.P("g1")->IsSelected());
        TMouseEx m;
        m.Kind = fkDown;
        m.Button = fbLeft;
        if (onList) {
            m.Pos = {20, w.Tree->List->Height() + 4};
            w.Tree->List->MouseEvent(m);
        } else {
            m.Pos = {20, 590};
            EXPECT_EQ(w.Tree->HitTest(m.Pos.X, m.Pos.Y), 1) << "the box takes the press";
            w.Tree->MouseEvent(m);
        }
        EXPECT_FALSE(w.P("g1")->IsSelected());
        EXPECT_EQ(w.Focused(), "");
        EXPECT_EQ(w.Tree->List->GetSelected(), nullptr);
        EXPECT_EQ(KeyText(w.Slide->Props->Node, u"$activeobj"), "");
        // A right press changes nothing.
        w.Tree->SelectObject(Bytes("{Z}"));
        m.Button = fbRight;
        w.Tree->MouseEvent(m);
        EXPECT_TRUE(w.P("Z")->IsSelected());
    }
}

TEST(ObjectsTree, AltArrowsNudgeAndPlainRightExpands)
{
    TTreeWorld w;
    std::vector<std::pair<int32_t, int32_t>> steps;
    // Collects each nudge as a (dx, dy) pair, so the test also sees that one key press makes one
    // call.
    w.Tree->OnNudge = [&](int32_t dx, int32_t dy) {
        steps.push_back({dx, dy});
        return true;
    };
    w.RowOf("G")->Collapse();
    w.RowOf("G")->SetFocus();
    TKeyboardData k{vkRight, ssAlt, kdKeyDown, false};
    w.RowOf("G")->KeyEvent(k);
    EXPECT_TRUE(k.Handled);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], std::make_pair(1, 0));
    EXPECT_EQ(w.Rows(), "K .k1 T V .v1 G Z") << "Alt+Right does not expand";
    TKeyboardData right{vkRight, 0, kdKeyDown, false};
    // Plain arrows go to the list, which acts on the focused row. That is why G was given the
    // focus above.
    w.Tree->List->KeyEvent(right);
    EXPECT_EQ(w.Rows(), "K .k1 T V .v1 G .g2 .g1 Z");
    TKeyboardData left{vkLeft, 0, kdKeyDown, false};
    w.Tree->List->KeyEvent(left);
    EXPECT_EQ(w.Rows(), "K .k1 T V .v1 G Z");
}

TEST(ObjectsTree, AltRightMovesTheSelectedObjectOneSlidePixel)
{
    TTreeWorld w;
    TSlideView3D* view = HandToParent(new TSlideView3D(w.Ui.Root.Get()), u"");
    view->SetBoundsRect({200, 0, 400, 150});
    // The objects get their places for time 0 here, before the view takes the slide and before any
    // position is read.
    w.Slide->UpdateAndPlace(0, false, true);
    view->SetSlideObject(w.Slide);
    // NudgeSelectedObjects returns a number, and the key counts as used only when that is above 0.
    w.Tree->OnNudge = [view](int32_t dx, int32_t dy) {
        return NudgeSelectedObjects(view, float(dx), float(dy)) > 0;
    };
    ASSERT_TRUE(w.Tree->SelectObject(Bytes("{Z}")));
    ASSERT_TRUE(w.P("Z")->IsSelected());
    TKovObject* z = view->FindObjectByGUID(Bytes("{Z}"));
    TKovObject* a = view->FindObjectByGUID(Bytes("{G}"));
    const TPointF before = PixelPosition(z), other = PixelPosition(a);
    // No block has a "Position" key yet, so finding one at the end proves that the nudge wrote it.
    ASSERT_EQ(SaveIniText(w.World.Doc.Get()).find("Position="), std::string::npos);
    TKeyboardData k{vkRight, ssAlt, kdKeyDown, false};
    w.RowOf("Z")->KeyEvent(k);
    EXPECT_TRUE(k.Handled);
    EXPECT_NEAR(PixelPosition(z).X, before.X + 1, 1e-3);
    EXPECT_NEAR(PixelPosition(z).Y, before.Y, 1e-3);
    EXPECT_NEAR(PixelPosition(a).X, other.X, 1e-6) << "unselected objects stay";
    TKeyboardData up{vkUp, ssAlt, kdKeyDown, false};
    w.RowOf("Z")->KeyEvent(up);
    EXPECT_NEAR(PixelPosition(z).Y, before.Y - 1, 1e-3);
    EXPECT_NE(SaveIniText(w.World.Doc.Get()).find("Position="), std::string::npos)
        << "the move is in the project";
}

TEST(ObjectsTree, HostileTreesStayUsable)
{
    // As deep as the project reader allows, GUIDs missing or repeated, garbage flags.
    std::string deep;
    // 250 frames, each inside the one before, all without a GUID and with a flag that is no
    // number. The second loop closes them.
    for (int i = 0; i < 250; ++i)
        deep += "object D:Frame\nTreeNode=zz\n";
    for (int i = 0; i < 250; ++i)
        deep += "end\n";
    TFixedTree ui;
    TSlideWorld world;
    TKovObjectTree* tree = CreateObjectTree(ui.Root.Get());
    TKovSlide* s = world.Load("[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n"
                              "[Slide1]\nobject Container:Root\n$activeobj=\n"
                              "object A:Box\nGUID={R}\nend\nobject B:Box\nGUID={R}\nend\n" +
                              deep + "end\n");
    tree->SetRoot(s->Props);
    // The slide holds A, B and the 250 frames. The checks give bounds and no exact count for the
    // rows that result from the unreadable flags.
    EXPECT_GT(tree->List->GetCount(), 2);
    EXPECT_LE(tree->List->GetCount(), 600);
    // A GUID used twice can still be selected, while an empty one selects nothing, although the
    // frames have none.
    EXPECT_TRUE(tree->SelectObject(Bytes("{R}")));
    EXPECT_FALSE(tree->SelectObject(Bytes("")));
    tree->SetRoot(nullptr);
    EXPECT_EQ(tree->List->GetCount(), 0);
}

}  // namespace
}  // namespace kov::test
