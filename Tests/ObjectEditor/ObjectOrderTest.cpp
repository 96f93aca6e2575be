// Drawing order of the selected objects (front, back, one step each way) on slides loaded from
// text, a button's label and a viewport's own children left in place, copies of blocks dropped
// at a place in the tree (order, new GUIDs, refused drops leaving the document as it was), and
// select-all of children.
#include "qxKovSlideViewDragdrop.h"

#include "SlideTestSupport.h"
#include "qxIni.h"
#include <set>

namespace kov::test {
namespace {

// The root block of the slide TSlideWorld loads ("Slide1").
TIniObject* SlideRootBlock(TIniFile* doc)
{
    // The section pointer is used without a check, so the slide has to be loaded before this is
    // called.
    return TIniFile::FindSection(doc, u"Slide1")->FindObject(u"Container");
}

// The GUID is the name in braces, so a test can look an object up as "{A}". The inner text goes in
// just before "end" and may mix keys and nested blocks, but it must end with its own line break.
// OrderObj("A", true) gives "object A:Box", "GUID={A}", "TreeNode=3", "end", where the TreeNode
// line is what makes the object selected.
std::string OrderObj(const char* name, bool selected, std::string_view inner = "",
                const char* type = "Box")
{
    return std::string("object ") + name + ":" + type + "\nGUID={" + name + "}\n" +
           (selected ? "TreeNode=3\n" : "") + std::string(inner) + "end\n";
}

// The names of a block's direct object children, in block order ("KeyPoint" blocks left out).
std::string BlockNames(TIniList* block)
{
    // Names are joined with no separator, so the comparisons read clearly only while the test
    // objects have one-letter names.
    std::string s;
    for (TIniObject* o = block->GetFirstObject(); o; o = block->GetNextObject(o)) {
        if (Std(o->Value()) == "KeyPoint")
            continue;
        s += Std(o->Name());
    }
    return s;
}

// Builds the same kind of string as BlockNames, but from the props tree. Comparing both with one
// expected text shows that the two trees were reordered alike.
std::string PropsNames(const TKovObjectProps* p)
{
    std::string s;
    for (const TKovObjectProps* c : p->Children)
        s += Std(c->Name);
    return s;
}

TKovObjectProps* FindProps(TKovSlide* slide, const char* guid)
{
    return slide->Props->FindInTree(Bytes(guid));
}

// Each case starts from the siblings A B C D. Order also decides the expected return value: a move
// must be reported exactly when Order differs from "ABCD".
struct OrderCase {
    const char* Selected;  // names of the selected siblings among A B C D
    bool TowardEnd, OneStep;
    const char* Order;
    const char* Why;
};
// With A and C selected, one step forward lets A pass B and C pass D, giving BADC. With B and C
// selected they act as a run: both pass D, giving ADBC, rather than B trading places with C.
constexpr OrderCase kOrders[] = {
    {"BC", true, false, "ADBC", "to the front: both, in their order"},
    {"BC", true, true, "ADBC", "forward one step: both move one place"},
    {"CD", true, false, "ABCD", "already in front: nothing moves"},
    {"CD", false, false, "CDAB", "to the back: both, in their order"},
    {"BC", false, true, "BCAD", "backward one step"},
    {"AC", true, true, "BADC", "separated selections step on their own"},
    {"", true, false, "ABCD", "nothing selected"},
};

TEST(ObjectOrder, SelectedSiblingsMoveTogetherKeepingTheirOrder)
{
    for (const OrderCase& c : kOrders) {
        SCOPED_TRACE(c.Why);
        // A new world for every case, because a move changes the document the next case would
        // start from.
        TSlideWorld w;
        std::string text;
        for (const char* n : {"A", "B", "C", "D"})
            text += OrderObj(n, std::string(c.Selected).find(n) != std::string::npos);
        TKovSlide* s = w.LoadObjects(text);
        const bool moved = MoveSelectedInOrder(s->Props, c.TowardEnd, c.OneStep);
        EXPECT_EQ(moved, std::string(c.Order) != "ABCD");
        EXPECT_EQ(BlockNames(SlideRootBlock(w.Doc.Get())), c.Order);
        EXPECT_EQ(PropsNames(s->Props), c.Order) << "the props follow the blocks";
        // The stored index has to be renumbered after a move, or it would disagree with the
        // position in Children.
        for (int32_t i = 0; i < s->Props->ChildCount(); ++i)
            EXPECT_EQ(s->Props->Children[size_t(i)]->IndexInParent, i);
    }
}

TEST(ObjectOrder, KeysAndKeyframesOfTheParentStayWhereTheyAre)
{
    TSlideWorld w;
    TKovSlide* s = w.LoadObjects(OrderObj("G", false,
                                     "Size=10,10\n" + Key(0, 1, "Opacity=50") +
                                         OrderObj("A", true) +
                                         OrderObj("B", false)));
    // The call starts at the slide's root while the selected object sits inside G, so this also
    // shows that the children of an unselected group are reordered.
    ASSERT_TRUE(MoveSelectedInOrder(s->Props, true, false));
    TIniObject* g = SlideRootBlock(w.Doc.Get())->FindObject(u"G");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(BlockNames(g), "BA");
    EXPECT_EQ(KeyText(g, u"Size"), "10,10");
    EXPECT_NE(g->FindObject(u"KeyPoint"), nullptr);
}

TEST(ObjectOrder, ButtonLabelAndViewportChildrenKeepTheirPlaces)
{
    TSlideWorld w;
    // Y is selected behind the label L, and Q is selected directly in the viewport V. Inside Q, r
    // is selected behind q, which separates the rule for a viewport's own children from the rule
    // for theirs.
    TKovSlide* s = w.LoadObjects(
        OrderObj("K", false,
                 OrderObj("L", false, "", "Text") + OrderObj("X", false) + OrderObj("Y", true),
                 "Button") +
        OrderObj("V", false,
                 OrderObj("P", false) +
                     OrderObj("Q", true, OrderObj("q", false) + OrderObj("r", true)),
                 "Viewport"));
    ASSERT_TRUE(MoveSelectedInOrder(s->Props, false, false));
    TIniObject* root = SlideRootBlock(w.Doc.Get());
    EXPECT_EQ(BlockNames(root->FindObject(u"K")), "LYX") << "sent to the back: after the label";
    TIniObject* v = root->FindObject(u"V");
    EXPECT_EQ(BlockNames(v), "PQ") << "a viewport's own children are not reordered";
    EXPECT_EQ(BlockNames(v->FindObject(u"Q")), "rq") << "their children are";
    // Even to the front the label does not move.
    ASSERT_TRUE(MoveSelectedInOrder(s->Props, true, false));
    // This second move starts from the LYX left by the first one, so Y passes X and L stays first.
    EXPECT_EQ(BlockNames(root->FindObject(u"K")), "LXY");
}

// Collects the GUIDs of the nested objects at every depth, without that of the block passed in.
// Being a set, it merges equal GUIDs, so its size counts distinct ones.
std::set<std::string> BlockGuidsDeep(TIniList* block)
{
    std::set<std::string> out;
    for (TIniObject* o = block->GetFirstObject(); o; o = block->GetNextObject(o)) {
        if (Std(o->Value()) == "KeyPoint")
            continue;
        out.insert(KeyText(o, u"GUID"));
        for (const std::string& g : BlockGuidsDeep(o))
            out.insert(g);
    }
    return out;
}

TEST(ObjectOrder, InsertedCopiesGetNewGuidsAndMovedBlocksKeepTheirs)
{
    TSlideWorld w;
    TKovSlide* s = w.LoadObjects(OrderObj("A", false) + OrderObj("B", false, OrderObj("b", false)) +
                                 OrderObj("C", false) + OrderObj("G", false, OrderObj("x", false)));
    // Taken before the insertion, so that a copy which kept its source's GUID can be recognised
    // below.
    const std::set<std::string> before = BlockGuidsDeep(SlideRootBlock(w.Doc.Get()));
    TKovObjectProps* sources[] = {FindProps(s, "{A}"), FindProps(s, "{B}"), FindProps(s, "{C}")};
    // As the results below show, the three flags mean: into the target instead of beside it, at
    // the end or after instead of at the start or before, and move instead of copy.
    ASSERT_TRUE(InsertObjectBlocks(sources, FindProps(s, "{G}"), true, true, false));
    TIniObject* g = SlideRootBlock(w.Doc.Get())->FindObject(u"G");
    EXPECT_EQ(BlockNames(g), "xABC") << "into the group at its end, in the sources' order";
    EXPECT_EQ(BlockNames(g->FindObject(u"B")), "b");
    std::set<std::string> copies = BlockGuidsDeep(g);
    // The object x was in G already. What remains is A, B, C and the nested b, so four distinct
    // GUIDs prove that children of a copied block are renewed too.
    copies.erase("{x}");
    EXPECT_EQ(copies.size(), 4u);
    for (const std::string& c : copies)
        EXPECT_EQ(before.count(c), 0u) << c;

    // Moved beside a target: the copies replace the sources, still in order.
    TSlideWorld m;
    TKovSlide* t = m.LoadObjects(OrderObj("A", false) + OrderObj("B", false) +
                                 OrderObj("C", false) +
                                 OrderObj("D", false));
    TKovObjectProps* moved[] = {FindProps(t, "{A}"), FindProps(t, "{B}")};
    ASSERT_TRUE(InsertObjectBlocks(moved, FindProps(t, "{C}"), false, true, true));
    EXPECT_EQ(BlockNames(SlideRootBlock(m.Doc.Get())), "CABD");
    EXPECT_EQ(BlockGuidsDeep(SlideRootBlock(m.Doc.Get())),
              (std::set<std::string>{"{A}", "{B}", "{C}", "{D}"}))
        << "a moved object keeps its identity";
    // At the start of the root when there is no target.
    TSlideWorld n;
    TKovSlide* u = n.LoadObjects(OrderObj("A", false) + OrderObj("B", false));
    TKovObjectProps* one[] = {FindProps(u, "{B}")};
    ASSERT_TRUE(InsertObjectBlocks(one, nullptr, false, false, false));
    // The copy of B stands first and the original is still last, since this was not a move.
    EXPECT_EQ(BlockNames(SlideRootBlock(n.Doc.Get())), "BAB");
}

TEST(ObjectOrder, RefusedDropsLeaveTheDocumentAsItWas)
{
    TSlideWorld w;
    TKovSlide* s = w.LoadObjects(OrderObj("G", false, OrderObj("x", false)) + OrderObj("A", false));
    // The whole document is compared as text, so even a stray key written by a refused call would
    // show.
    const std::string text = SaveIniText(w.Doc.Get());
    TKovObjectProps* group[] = {FindProps(s, "{G}")};
    EXPECT_FALSE(InsertObjectBlocks(group, FindProps(s, "{x}"), true, false, true))
        << "a group moved into its own child";
    EXPECT_FALSE(InsertObjectBlocks(group, FindProps(s, "{G}"), true, false, true))
        << "a group moved into itself";
    EXPECT_FALSE(InsertObjectBlocks({}, FindProps(s, "{A}"), false, false, false));
    // A list with only a null entry has to be refused just like the empty list above.
    TKovObjectProps* none[] = {nullptr};
    EXPECT_FALSE(InsertObjectBlocks(none, FindProps(s, "{A}"), false, false, false));
    EXPECT_EQ(SaveIniText(w.Doc.Get()), text);
    // Copying a group into its own child is allowed: the copy is a new block.
    EXPECT_TRUE(InsertObjectBlocks(group, FindProps(s, "{x}"), true, false, false));
}

TEST(ObjectOrder, SelectAllSkipsButtonLabelsAndTextChildren)
{
    TSlideWorld w;
    TKovSlide* s = w.LoadObjects(
        OrderObj("K", false, OrderObj("L", false, "", "Text") + OrderObj("X", false), "Button") +
        OrderObj("T", false, OrderObj("t", false), "Text") +
        OrderObj("G", false, OrderObj("g", false)));
    // The result counts the objects whose state changed. L is left out as the button's label and t
    // as the child of a text.
    EXPECT_EQ(SetSelectedRecursive(s->Props, true), 5) << "K X T G g and nothing in T";
    EXPECT_FALSE(FindProps(s, "{L}")->IsSelected());
    EXPECT_FALSE(FindProps(s, "{t}")->IsSelected());
    EXPECT_TRUE(FindProps(s, "{g}")->IsSelected());
    EXPECT_EQ(SetSelectedRecursive(s->Props, true), 0) << "nothing left to change";
    // T itself is still selected afterwards, as the list below shows: the object passed in is the
    // starting point and is not changed itself.
    EXPECT_EQ(SetSelectedRecursive(FindProps(s, "{T}"), false), 0);
    EXPECT_EQ(SetSelectedRecursive(nullptr, false), 0);
    std::vector<TKovObject*> list;
    CollectSelectedObjects(s, list);
    // X and g are selected as well, but their parents K and G already stand for them.
    EXPECT_EQ(list.size(), 3u) << "K, T and G: the top-most selected";
}

}  // namespace
}  // namespace kov::test
