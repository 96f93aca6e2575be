// Object blocks read from text stay compact until their container is looked into: the tree
// must behave as if every block had been made at once, whatever is looked into first, and the
// compact lines must live as long as any block that still uses them.
#include "IniTestSupport.h"
#include "qxIni.h"
#include "qxIniInterfaces.h"
#include <string>
#include <vector>

namespace kov {
namespace {

using test::B;
using test::IniLoad;
using test::IniSave;
using test::IniShape;
using test::S;

// Canonical text (two spaces a level, CR LF), so that it is written back byte for byte.
constexpr const char* kNested =
    "; project\r\n"
    "[Main]\r\n"
    "Version=34\r\n"
    "\r\n"
    "[Slide1]\r\n"
    "SlideID=7\r\n"
    "object Container:Root\r\n"
    "  object Image1:Image\r\n"
    "    FileName=a.jpg\r\n"
    "    object KeyPoint1:KeyPoint\r\n"
    "      Time=0\r\n"
    "    end\r\n"
    "    object KeyPoint2:KeyPoint\r\n"
    "      Time=100\r\n"
    "    end\r\n"
    "  end\r\n"
    "  Note=after the image\r\n"
    "  object Text1:Text\r\n"
    "    Text=hi\r\n"
    "  end\r\n"
    "  object\r\n"
    "  end\r\n"
    "end\r\n"
    "Trailer=1\r\n"
    "[Slide2]\r\n"
    "object Empty\r\n"
    "end\r\n";

// The text of one node as a saver writes it.
std::string IniNodeText(TIniItem* node)
{
    auto saver = New<TBytesTextSaver>();
    node->Write(saver.Get());
    saver->Finish();
    return S(saver->Text());
}

// Every list's counts, depth first through the object lists (which makes blocks through
// another path than Items does).
std::string IniCountsByObjects(TIniList* list)
{
    std::string out = S(list->Name()) + ":" + std::to_string(list->Count()) + "/" +
                      std::to_string(list->NamedCount()) + "/" +
                      std::to_string(list->KeyInsertPos());
    for (int32_t i = 0; i < TObjectList::GetCount(list->ObjectList()); ++i)
        out += "(" + IniCountsByObjects(TObjectList::GetObject(list->ObjectList(), i)) + ")";
    return out;
}

// The same counts, the blocks made through Items.
std::string IniCountsByItems(TIniList* list)
{
    std::string out = S(list->Name()) + ":" + std::to_string(list->Count()) + "/" +
                      std::to_string(list->NamedCount()) + "/" +
                      std::to_string(list->KeyInsertPos());
    for (int32_t i = 0; i < list->Count(); ++i)
        if (TIniItem* item = list->Items(i); item->Is<TIniObject>())
            out += "(" + IniCountsByItems(static_cast<TIniList*>(item)) + ")";
    return out;
}

TEST(IniBlocks, UnmadeMadeAndHalfMadeTreesWriteTheSameText)
{
    test::TLeakCheck leaks;
    auto doc = IniLoad(kNested);
    EXPECT_EQ(IniSave(doc.Get()), kNested) << "nothing looked into";
    TIniSection* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
    ASSERT_NE(slide, nullptr);
    TIniObject* root = slide->FindObject(u"Container");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(IniSave(doc.Get()), kNested) << "the outer block made, its children not";
    ASSERT_NE(root->FindObject(u"Image1"), nullptr);
    EXPECT_EQ(IniSave(doc.Get()), kNested) << "one branch made";
    (void)IniShape(doc.Get());
    EXPECT_EQ(IniSave(doc.Get()), kNested) << "everything made";
}

TEST(IniBlocks, BlocksMadeInAnyOrderHaveTheSameCountsAndChildren)
{
    test::TLeakCheck leaks;
    auto byItems = IniLoad(kNested);
    auto byObjects = IniLoad(kNested);
    TIniSection* a = TIniFile::FindSection(byItems.Get(), u"Slide1");
    TIniSection* b = TIniFile::FindSection(byObjects.Get(), u"Slide1");
    ASSERT_TRUE(a && b);
    const std::string counts = IniCountsByObjects(b);
    EXPECT_EQ(counts, "Slide1:3/3/3(Container:4/3/2(Image1:3/3/1(KeyPoint1:1/1/1)"
                      "(KeyPoint2:1/1/1))(Text1:1/1/1)(:0/0/0))");
    EXPECT_EQ(IniCountsByItems(a), counts);
    EXPECT_EQ(IniShape(a), IniShape(b));
    // Object lists of blocks made through Items know their order too.
    TIniObject* root = a->FindObject(u"Container");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(TObjectList::GetCount(root->ObjectList()), 3);
    EXPECT_EQ(root->FindObject(u"Text1")->ObjectIndex(), 1);
    EXPECT_EQ(TIniItem::GetValue(TIniList::FindKey(root, u"Note")), u"after the image");
    TIniObject* empty = TIniFile::FindSection(byItems.Get(), u"Slide2")->FindObject(u"Empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_TRUE(empty->Value().IsEmpty());
}

TEST(IniBlocks, ABlockTakenOutOutlivesItsDocument)
{
    test::TLeakCheck leaks;
    auto doc = IniLoad(kNested);
    TIniObject* root = TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"Container");
    ASSERT_NE(root, nullptr);
    const std::string text = IniNodeText(root);
    ASSERT_TRUE(root->Detach());  // ours now; its children are still unmade
    auto kept = TRef<TIniObject>::Adopt(root);
    doc.Reset();  // the document and its text go; the block's lines must stay
    EXPECT_EQ(IniNodeText(kept.Get()), text);
    TIniObject* image = kept->FindObject(u"Image1");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(TIniItem::GetValue(TIniList::FindKey(image, u"FileName")), u"a.jpg");
    EXPECT_EQ(IniNodeText(kept.Get()), text);

    // Moved into another document, then the first one goes.
    auto first = IniLoad(kNested);
    auto second = IniLoad("[Other]\r\n");
    TIniObject* moved = TIniFile::FindSection(first.Get(), u"Slide1")->FindObject(u"Container");
    TIniSection* other = TIniFile::FindSection(second.Get(), u"Other");
    ASSERT_TRUE(moved && other);
    ASSERT_TRUE(other->Insert(0, moved));
    first.Reset();
    EXPECT_EQ(IniSave(second.Get()), "[Other]\r\n" + text);
}

TEST(IniBlocks, CopiesOfUnmadeBlocksWriteTheSameTextAndStandAlone)
{
    test::TLeakCheck leaks;
    auto doc = IniLoad(kNested);
    auto copy = New<TIniFile>();
    copy->Assign(doc.Get());
    TIniObject* root = TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"Container");
    auto clone = TRef<TIniItem>::Adopt(root->Clone());
    const std::string rootText = IniNodeText(root);
    doc.Reset();
    EXPECT_EQ(IniSave(copy.Get()), kNested);
    EXPECT_EQ(IniNodeText(clone.Get()), rootText);
}

// A short list read from text makes only the lines a lookup or an index asks for; the
// lines made and not made must behave as one list through every later change.
TEST(IniBlocks, ShortListsMakeOnlyTheLinesAskedFor)
{
    test::TLeakCheck leaks;
    const std::string text = "[S]\r\n; note\r\na=1\r\nobject B:T\r\n  x=1\r\nend\r\nb=2\r\n"
                             "A=3\r\n";
    auto doc = IniLoad(text);
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    ASSERT_NE(s, nullptr);
    const size_t before = LiveObjectCount();
    TIniItem* a = TIniList::FindKey(s, u"a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(LiveObjectCount(), before + 1) << "only the line found is made";
    EXPECT_EQ(S(a->Value()), "3") << "the last of equal names";
    EXPECT_EQ(a->Parent(), s);
    EXPECT_EQ(a->Index(), 4);
    EXPECT_EQ(s->Items(4), a);
    EXPECT_EQ(TIniList::FindKey(s, u"A"), a) << "made once, found again";
    EXPECT_EQ(TIniList::FindKey(s, u"missing"), nullptr);
    EXPECT_EQ(LiveObjectCount(), before + 1);
    EXPECT_EQ(s->FindObject(u"a"), nullptr) << "a key is no object block";
    TIniObject* b = s->FindObject(u"B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Index(), 2);
    EXPECT_EQ(b->ObjectIndex(), 0);

    // Changes through the lines made show in place; the others are written as read.
    a->SetInteger(4);
    TIniList::WriteString(b, u"x", u"5");
    std::string changed = text;
    changed.replace(changed.find("A=3"), 3, "A=4");
    changed.replace(changed.find("x=1"), 3, "x=5");
    EXPECT_EQ(IniSave(doc.Get()), changed);
    auto clone = TRef<TIniItem>::Adopt(s->Clone());
    EXPECT_EQ(IniNodeText(clone.Get()), IniNodeText(s));

    // Inserting makes the rest around them: the same objects stay at their places.
    TIniItem* c = TIniList::ForceKey(s, u"c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Index(), 5);
    EXPECT_EQ(s->Items(4), a);
    EXPECT_EQ(s->Items(2), b);
    EXPECT_EQ(IniShape(s), "; note|a=1|<B:T{x=5}|b=2|A=4|c=");
    Free(a);
    EXPECT_EQ(IniShape(s), "; note|a=1|<B:T{x=5}|b=2|c=");
    EXPECT_EQ(S(TIniItem::GetRawValue(TIniList::FindKey(s, u"A"))), "1");
}

TEST(IniBlocks, KeyValuesReadAsStoredMakeNothingAndAgreeWithFindKey)
{
    test::TLeakCheck leaks;
    // A short compact list (made lines and unmade ones), and a list past the scan limit.
    std::string text = "[S]\r\n; note\r\na=1\r\nobject B:T\r\n  x=1\r\nend\r\nb=\r\nA=3\r\n"
                       "[L]\r\n";
    for (int i = 0; i < 12; ++i)
        text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    text += "K3=last\r\n";
    auto doc = IniLoad(text);
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    TIniSection* l = TIniFile::FindSection(doc.Get(), u"L");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(l, nullptr);
    const size_t before = LiveObjectCount();
    struct Case {
        TIniList* List;
        const char16_t* Name;
    };
    const Case cases[] = {{s, u"a"}, {s, u"A"}, {s, u"b"}, {s, u"B"}, {s, u"x"},
                          {s, u"missing"}, {l, u"k3"}, {l, u"k11"}, {l, u"k12"}};
    std::vector<std::string> asStored;
    for (const Case& c : cases) {
        TByteString v = B("untouched");
        const bool found = TIniList::FindKeyValue(c.List, c.Name, v);
        asStored.push_back(found ? S(v) : "-" + S(v));
        if (c.List == s) {
            EXPECT_EQ(LiveObjectCount(), before) << "the short list makes no line";
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TIniItem* item = TIniList::FindKey(cases[i].List, cases[i].Name);
        EXPECT_EQ(asStored[i], item ? S(item->Value()) : "-untouched") << i;
    }
    // Once made, the line's own value is read.
    TIniList::FindKey(s, u"a")->SetInteger(9);
    TByteString v;
    ASSERT_TRUE(TIniList::FindKeyValue(s, u"a", v));
    EXPECT_EQ(S(v), "9");
    EXPECT_FALSE(TIniList::FindKeyValue(nullptr, u"a", v));
    EXPECT_FALSE(TIniList::FindKeyValue(s, u"", v));
}

// The lookups take a view of the name: a part of a longer text is compared over its own length
// only, in a short list that is scanned and in a long one that is hashed, with case folded beyond
// ASCII too.
TEST(IniBlocks, LookupsTakeAPartOfATextAsTheName)
{
    test::TLeakCheck leaks;
    std::string text = "[\xC3\x84rger]\r\n\xC3\x96l=1\r\nk=2\r\n[L]\r\n";
    for (int i = 0; i < 12; ++i)
        text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    text += "\xC3\x96L=last\r\n";
    auto doc = IniLoad(text);
    const std::u16string names = u"\u00C4RGER\u00D6Lk3";
    const std::u16string_view v(names);
    TIniSection* s = TIniFile::FindSection(doc.Get(), v.substr(0, 5));
    TIniSection* l = TIniFile::FindSection(doc.Get(), u"L");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(TIniFile::FindSection(doc.Get(), v.substr(0, 4)), nullptr) << "a shorter name";
    EXPECT_EQ(S(TIniList::FindKey(s, v.substr(5, 2))->Value()), "1");
    EXPECT_EQ(S(TIniList::FindKey(l, v.substr(5, 2))->Value()), "last");
    EXPECT_EQ(S(TIniList::FindKey(l, v.substr(7, 2))->Value()), "3");
    EXPECT_EQ(TIniList::FindKey(l, v.substr(7, 1)), nullptr);
    TByteString value;
    ASSERT_TRUE(TIniList::FindKeyValue(s, v.substr(7, 1), value));
    EXPECT_EQ(S(value), "2");
    EXPECT_EQ(S(l->FindKeyNumbered(v.substr(7, 1), 3)->Value()), "3");
    EXPECT_EQ(TIniList::ForceKey(s, v.substr(7, 1)), TIniList::FindKey(s, u"k"));
    EXPECT_EQ(S(TIniList::ForceKey(s, v.substr(5, 1))->Name()), "\xC3\x96") << "a new key";
}

// The keys of a tree in document order, read where they lie: the walk makes nothing, sees
// made and unmade blocks alike, stops when asked and refuses blocks deeper than allowed.
TEST(IniBlocks, KeyWalksReadUnmadeBlocksWithoutMakingThem)
{
    test::TLeakCheck leaks;
    auto doc = IniLoad(kNested);
    TIniSection* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
    ASSERT_NE(slide, nullptr);
    struct TWalk {
        std::string Seen;
        size_t StopAfter = size_t(-1);
    };
    auto visit = [](void* context, std::span<const uint8_t> name, std::span<const uint8_t> value) {
        auto& w = *static_cast<TWalk*>(context);
        w.Seen += std::string(name.begin(), name.end()) + "=" +
                  std::string(value.begin(), value.end()) + "|";
        return --w.StopAfter > 0;
    };
    const std::string all = "SlideID=7|FileName=a.jpg|Time=0|Time=100|Note=after the image|"
                            "Text=hi|Trailer=1|";
    const size_t before = LiveObjectCount();
    TWalk w;
    EXPECT_TRUE(TIniList::VisitKeys(slide, 3, visit, &w));
    EXPECT_EQ(w.Seen, all);
    EXPECT_EQ(LiveObjectCount(), before) << "nothing made";
    TWalk shallow;
    EXPECT_FALSE(TIniList::VisitKeys(slide, 2, visit, &shallow)) << "key points lie 3 deep";
    TWalk stopped{.Seen = {}, .StopAfter = 2};
    EXPECT_FALSE(TIniList::VisitKeys(slide, 3, visit, &stopped));
    EXPECT_EQ(stopped.Seen, "SlideID=7|FileName=a.jpg|");

    // Made in part, then whole: the same keys.
    ASSERT_NE(slide->FindObject(u"Container")->FindObject(u"Image1"), nullptr);
    TWalk half;
    EXPECT_TRUE(TIniList::VisitKeys(slide, 3, visit, &half));
    EXPECT_EQ(half.Seen, all);
    (void)IniShape(doc.Get());
    TWalk made;
    EXPECT_TRUE(TIniList::VisitKeys(slide, 3, visit, &made));
    EXPECT_EQ(made.Seen, all);
    EXPECT_TRUE(TIniList::VisitKeys(nullptr, 0, visit, &made));
}

TEST(IniBlocks, ADocumentMadeWholeAllocatesNothingAtLaterLookups)
{
    test::TLeakCheck leaks;
    auto doc = IniLoad(kNested);
    doc->MakeAllItems();
    const size_t made = LiveObjectCount();
    TIniSection* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
    ASSERT_NE(slide, nullptr);
    TIniObject* image = slide->FindObject(u"Container")->FindObject(u"Image1");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(TIniItem::GetValue(TIniList::FindKey(image, u"FileName")), u"a.jpg");
    EXPECT_NE(image->FindObject(u"KeyPoint2"), nullptr);
    EXPECT_EQ(LiveObjectCount(), made);
    EXPECT_EQ(IniSave(doc.Get()), kNested);
}

TEST(IniBlocks, NamesAsLongAsTheMarkersStayNames)
{
    test::TLeakCheck leaks;
    // Lengths around the values that mark list entries and blocks in the compact form.
    for (const int32_t length : {65531, 65532, 65533, 65534, 65535, 70000}) {
        SCOPED_TRACE(length);
        const std::string name(size_t(length), 'k');
        const std::string text = "[S]\r\n" + name + "=top\r\nobject B:T\r\n  " + name +
                                 "=inner\r\n  Short=1\r\nend\r\n";
        auto doc = IniLoad(text);
        EXPECT_EQ(IniSave(doc.Get()), text);
        TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->NamedCount(), 2);
        EXPECT_EQ(S(TIniItem::GetRawValue(TIniList::FindKeyBytes(s, B(name)))),
                  "top");
        TIniObject* b = s->FindObject(u"B");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Count(), 2);
        EXPECT_EQ(b->KeyInsertPos(), 2);
        EXPECT_EQ(S(TIniItem::GetRawValue(TIniList::FindKeyBytes(b, B(name)))),
                  "inner");
    }
}

}  // namespace
}  // namespace kov
