// Slide objects over the clipboard: copy, cut, paste into another slide, the refusals.
#include "qxKovObjectPropsExt.h"

#include "ClipbrdTestScope.h"
#include "ObjectsTestSupport.h"
#include "qxClipbrd.h"
#include "qxUTF8.h"
#include "qxCaseFolding.h"
#include <set>

namespace kov::test {
namespace {

// A slide of props from text, selections by object name ("TreeNode=3" marks selected).
struct TClipSlide : TSlideFixture {
    // Searches depth first: a child is compared before its own subtree, and the first match in
    // document order wins, so names in a fixture should be distinct. A null start means the root,
    // and null comes back when nothing matches, which callers that dereference the result at once
    // rely on not happening.
    TKovObjectProps* Find(std::string_view name, TKovObjectProps* from = nullptr)
    {
        from = from ? from : Root.Get();
        for (TKovObjectProps* c : from->Children) {
            if (Std(c->Name) == name)
                return c;
            if (TKovObjectProps* hit = Find(name, c))
                return hit;
        }
        return nullptr;
    }
    // Rebuilds the props from the document's root block, so a check made afterwards sees what was
    // written to the document and not what the props still held in memory.
    void Reload() { Root->LoadFromNode(RootBlock(Doc.Get()), Times); }
    std::string Text() { return SaveIniText(Doc.Get()); }
};

// Block names and GUIDs of a root block's direct children, in order.
std::vector<std::string> ChildNames(TIniList* block)
{
    // Looks one level down only and does not filter by type, so a keyframe block directly below
    // would be listed too.
    std::vector<std::string> names;
    for (int32_t i = 0; i < TObjectList::GetCount(block->ObjectList()); ++i)
        names.push_back(UnicodeToUTF8(TObjectList::GetObject(block->ObjectList(), i)->GetName()));
    return names;
}

// A block's text with its GUID lines (not the keyframes') left out.
std::string WithoutGuids(TIniObject* block)
{
    // Works on a copy without a parent, so deleting the GUID keys leaves the document under test
    // as it is.
    auto copy = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, block->GetName(),
                                                           TIniItem::GetValue(block)));
    copy->Assign(block);
    // An explicit list of pending blocks takes the place of recursion. The order of visits does
    // not matter, because keys are only removed and no block moves.
    std::vector<TIniObject*> pending{copy.Get()};
    while (!pending.empty()) {
        TIniObject* o = pending.back();
        pending.pop_back();
        // Skipping a keyframe keeps its GUID in the text, so comparing two results also proves
        // that keyframe GUIDs were copied unchanged.
        if (SameText(TIniItem::GetValue(o), u"KeyPoint"))
            continue;
        Free(TIniList::FindKey(o, u"GUID"));
        for (int32_t i = 0; i < TObjectList::GetCount(o->ObjectList()); ++i)
            pending.push_back(TObjectList::GetObject(o->ObjectList(), i));
    }
    // SaveIniText takes a whole document, so the copy is wrapped in a throwaway one. The section
    // name is the same on each call and cannot cause a difference, and Detach hands the copy over
    // to the section.
    auto doc = New<TIniFile>();
    TIniSection* section = doc->ForceSection(u"S");
    section->Add(copy.Detach());
    return SaveIniText(doc.Get());
}

// Collects the GUIDs of all blocks below, at any depth, leaving keyframes out. Being a set, it
// swallows duplicates: a size equal to the number of blocks therefore means that no two of them
// share a GUID.
std::set<std::string> AllGuids(TIniList* block)
{
    std::set<std::string> guids;
    for (int32_t i = 0; i < TObjectList::GetCount(block->ObjectList()); ++i) {
        TIniObject* o = TObjectList::GetObject(block->ObjectList(), i);
        if (SameText(TIniItem::GetValue(o), u"KeyPoint"))
            continue;
        guids.insert(KeyText(o, u"GUID"));
        guids.merge(AllGuids(o));
    }
    return guids;
}

// TreeNode=3 selects A, G, G1 and M but not G2 or U. G1 sits inside the selected G, so a copy that
// took each selected object by itself would produce it twice. A brings a keyframe along, and M is
// a mask part.
constexpr std::string_view kSource =
    "object A:Image\nGUID={A}\nImageName=a.png\nTreeNode=3\n"
    "object KeyPoint:KeyPoint\nTime=0\ngrps=2\nPosition=10,20\nGUID={KA}\nend\nend\n"
    "object G:Frame\nGUID={G}\nTreeNode=3\n"
    "  object G1:Box\n  GUID={G1}\n  TreeNode=3\n  end\n"
    "  object G2:Box\n  GUID={G2}\n  end\nend\n"
    "object M:MaskStencil\nGUID={M}\nTreeNode=3\nend\n"
    "object U:Box\nGUID={U}\nend\n";

TEST(ObjectClipboard, CopyAndPasteIntoAnotherSlideGivesEqualBlocksWithFreshGuids)
{
    // Declared first so that it is destroyed last, after the clipboard scope, the slides and the
    // pasted blocks are gone.
    TLeakCheck leaks;
    TClipbrdScope scope(New<TProcessClipbrd>());
    TClipSlide src;
    src.Load(kSource);
    ASSERT_TRUE(HasSelectedObjects(src.Root.Get()));
    ASSERT_TRUE(CopySelectedObjects(src.Root.Get()));
    EXPECT_TRUE(ClipboardHasObjects());
    const std::string clip = UnicodeToUTF8(Clipbrd()->GetText());
    // rfind with position 0 can match only at the start, so this is a test for the prefix: header
    // line, line break, section line.
    EXPECT_EQ(clip.rfind(";KOV Clipboard V9\r\n[CopiedObjects]\r\n", 0), 0u) << clip;

    // X is selected on purpose: the paste has to clear that selection, which is checked after the
    // reload.
    TClipSlide dst;
    dst.Load("object X:Box\nGUID={X}\nTreeNode=3\nend\n");
    UnicodeString last;
    ASSERT_TRUE(PasteObjects(dst.Root.Get(), last));
    TIniObject* root = RootBlock(dst.Doc.Get());
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"X", "A", "G"}))
        << "the group once, its selected child with it; the mask part left out";
    // Index 0 is the slide's own X, so the pasted blocks start at 1.
    TIniObject* a = TObjectList::GetObject(root->ObjectList(), 1);
    TIniObject* g = TObjectList::GetObject(root->ObjectList(), 2);
    EXPECT_EQ(ChildNames(g), (std::vector<std::string>{"G1", "G2"}));
    TIniObject* sourceRoot = RootBlock(src.Doc.Get());
    EXPECT_EQ(WithoutGuids(a), WithoutGuids(TObjectList::GetObject(sourceRoot->ObjectList(), 0)))
        << "equal blocks but for the GUIDs";
    EXPECT_EQ(WithoutGuids(g), WithoutGuids(TObjectList::GetObject(sourceRoot->ObjectList(), 1)));
    EXPECT_EQ(KeyText(a, u"ImageName"), "a.png");
    TIniObject* key = TObjectList::GetObject(a->ObjectList(), 0);
    EXPECT_EQ(KeyText(key, u"Position"), "10,20");
    EXPECT_EQ(KeyText(key, u"GUID"), "{KA}") << "keyframes keep theirs";
    EXPECT_NE(KeyText(a, u"GUID"), "{A}");
    // The GUID handed back belongs to the last block pasted at the top level, G, and not to a
    // child inside it.
    EXPECT_EQ(UnicodeToUTF8(last), KeyText(g, u"GUID"));
    EXPECT_NE(KeyText(TObjectList::GetObject(g->ObjectList(), 0), u"GUID"), "{G1}");
    dst.Reload();
    EXPECT_FALSE(dst.Find("X")->IsSelected()) << "the slide's selection is cleared";

    // Twice: two sets, every GUID distinct.
    ASSERT_TRUE(PasteObjects(dst.Root.Get(), last));
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"X", "A", "G", "A", "G"}));
    // X gives 1 and each paste gives 4 (A, G, G1, G2), so 1 + 2 * 4 = 9. The second paste must not
    // reuse GUIDs from the first.
    EXPECT_EQ(AllGuids(root).size(), 9u);
}

TEST(ObjectClipboard, SelectionWalkSkipsMasksButDeselectsThem)
{
    TClipSlide s;
    s.Load(kSource);
    EXPECT_TRUE(HasSelectedObjects(s.Root.Get()));
    EXPECT_EQ(DeselectAllObjects(s.Root.Get()), 4) << "A, G, G1 and the mask";
    EXPECT_FALSE(s.Find("M")->IsSelected());
    EXPECT_FALSE(HasSelectedObjects(s.Root.Get()));
    TClipSlide masks;
    masks.Load("object M:MaskStencil\nTreeNode=3\nend\nobject C:MaskContent\nTreeNode=3\nend\n");
    EXPECT_FALSE(HasSelectedObjects(masks.Root.Get())) << "mask parts count as unselected";
    TClipbrdScope scope(New<TProcessClipbrd>());
    // A marker text: a refused copy must leave the clipboard's content alone instead of emptying
    // it.
    Clipbrd()->SetText(u"before");
    EXPECT_FALSE(CopySelectedObjects(masks.Root.Get()));
    EXPECT_EQ(Clipbrd()->GetText(), u"before");
    EXPECT_FALSE(DeleteSelectedObjects(masks.Root.Get()));
}

TEST(ObjectClipboard, CutRemovesTheSelectedBlocksWithTheirChildren)
{
    TClipbrdScope scope(New<TProcessClipbrd>());
    TClipSlide s;
    s.Load(kSource);
    ASSERT_TRUE(CopySelectedObjects(s.Root.Get()));
    ASSERT_TRUE(DeleteSelectedObjects(s.Root.Get()));
    // M stays although it is selected, because mask parts do not count for deletion either. U
    // stays because it is unselected, and G2 goes with its parent G although it is not selected
    // itself.
    EXPECT_EQ(ChildNames(RootBlock(s.Doc.Get())), (std::vector<std::string>{"M", "U"}));
}

TEST(ObjectClipboard, SplittersPasteOnceIntoASlideRootAndBeforeATargetSplitter)
{
    TClipbrdScope scope(New<TProcessClipbrd>());
    TClipSlide src;
    src.Load("object S:Splitter\nGUID={S}\nTreeNode=3\nend\nobject B:Box\nGUID={B}\nTreeNode=3\nend\n");
    ASSERT_TRUE(CopySelectedObjects(src.Root.Get()));
    // Root lists the root's children expected after the paste, and Inner those of the root's first
    // child. An empty Inner skips that second check.
    struct Case {
        const char* Slide;
        const char* Target;  // empty: the root
        std::vector<std::string> Root, Inner;
        const char* Why;
    };
    const Case kCases[] = {
        {"object X:Box\nend\n", "", {"X", "S", "B"}, {}, "a root without splitter takes it"},
        {"object T:Splitter\nend\nobject X:Box\nend\n", "", {"T", "X", "B"}, {},
         "a root with a splitter skips it"},
        {"object X:Box\nend\nobject T:Splitter\nend\n", "T", {"X", "B", "T"}, {},
         "in front of a target splitter, which the root has"},
        {"object F:Frame\nend\n", "F", {"F"}, {"B"}, "a child container never takes one"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TClipSlide dst;
        dst.Load(c.Slide);
        // Any name given here must exist in the case's slide, since Find returns null otherwise.
        TKovObjectProps* target = *c.Target ? dst.Find(c.Target) : dst.Root.Get();
        UnicodeString last;
        ASSERT_TRUE(PasteObjects(target, last));
        TIniObject* root = RootBlock(dst.Doc.Get());
        EXPECT_EQ(ChildNames(root), c.Root);
        if (!c.Inner.empty()) {
            EXPECT_EQ(ChildNames(TObjectList::GetObject(root->ObjectList(), 0)), c.Inner);
        }
        // The splitter may have been left out, but the box was pasted in each case. The GUID
        // returned must be a fresh one, not the one it was copied with.
        EXPECT_NE(last, u"{B}");
        EXPECT_FALSE(last.empty());
    }
}

TEST(ObjectClipboard, EveryRefusalLeavesTheSlideAsItWas)
{
    const std::string header = ";KOV Clipboard V9";
    struct Case {
        std::string Text;
        bool Pastes;
        const char* Why;
    };
    const Case kCases[] = {
        {"", false, "empty clipboard"},
        {"[CopiedObjects]\r\nobject B:Box\r\nend\r\n", false, "no header"},
        {header, false, "the header alone"},
        {header + "[CopiedObjects]", false, "no line break after the header"},
        {header + "\r\n[Other]\r\nobject B:Box\r\nend\r\n", false, "no CopiedObjects"},
        {header + "\r\n[CopiedObjects]\r\nkey=1\r\n", false, "no object block"},
        {header + "\r\n[CopiedObjects]\r\nobject kp:keypoint\r\nTime=0\r\nend\r\n", false,
         "keyframes alone are no objects"},
        {header + "\r\n[CopiedObjects]\r\n" + std::string(300, 'x'), false, "junk only"},
        {header + "\r\n[CopiedObjects]\r\n" + [] {
             // Opens 5000 blocks, each inside the one before, and closes none. The paste has to
             // refuse such input and leave the slide unchanged.
             std::string deep;
             for (int i = 0; i < 5000; ++i)
                 deep += "object B:Box\r\n";
             return deep;
         }(), false, "nested too deep, never closed"},
        {";kov clipboard v9\n[CopiedObjects]\nobject B:Box\nGUID={B}\nend\n", true,
         "the header in any case, a bare LF"},
        {header + "\r\n[CopiedObjects]\r\nobject B:Box\r\nend\r\nobject C:Box\r\nGUID={B}\r\nend\r\n",
         true, "missing and duplicate GUIDs get fresh ones"},
        {header + "\r\n[CopiedObjects]\r\nobject B:Box\r\nend\r\nobject kp:KEYPOINT\r\nTime=0\r\n"
                  "end\r\n",
         true, "a keyframe beside the objects stays behind"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TClipbrdScope scope(New<TProcessClipbrd>());
        Clipbrd()->SetText(UTF8ToUnicode(c.Text));
        TClipSlide dst;
        dst.Load("object X:Box\nGUID={X}\nTreeNode=3\nend\n");
        const std::string before = dst.Text();
        // Filled beforehand so that a refusal is seen to clear it and not merely to leave it
        // untouched.
        UnicodeString last = u"stale";
        EXPECT_EQ(PasteObjects(dst.Root.Get(), last), c.Pastes);
        if (!c.Pastes) {
            EXPECT_EQ(dst.Text(), before);
            EXPECT_TRUE(last.empty());
        } else {
            EXPECT_NE(dst.Text(), before);
            TIniObject* root = RootBlock(dst.Doc.Get());
            // The blocks pasted here have no object children, so the root's child count is the
            // number of GUIDs expected: with X, B and C that is 3. A shared GUID would make the
            // set smaller than the count.
            EXPECT_EQ(AllGuids(root).size(), size_t(TObjectList::GetCount(root->ObjectList())));
            for (int32_t i = 0; i < TObjectList::GetCount(root->ObjectList()); ++i)
                EXPECT_FALSE(SameText(TIniItem::GetValue(TObjectList::GetObject(root->ObjectList(), i)),
                                      u"KeyPoint"));
        }
    }
}

}  // namespace
}  // namespace kov::test
