/*
 * Exercises two name containers: TObjMap, which leads from a name to an object pointer, and
 * TIDList, which keeps names in order and finds their index. Both are pushed past their first
 * storage size, since growth must not lose entries that were already findable. Lookups take a flag
 * that ignores case when true. The map tests mostly use fake addresses from Tag, while the FreeAll
 * test uses real counted objects.
 */
#include "KovTest.h"
#include "qxMaps.h"
#include "TestBytes.h"
#include <string>
#include <string_view>

namespace kov {
namespace {

using test::B;

class TCountedThing : public TRefObject {
public:
    explicit TCountedThing(int& disposed) : FDisposed(disposed) {}
    void Dispose() override
    {
        ++FDisposed;
        TRefObject::Dispose();
    }

private:
    int& FDisposed;
};

// Distinct objects to map to, by address only.
TRefObject* Tag(int i)
{
    // Slots of raw bytes, not objects: the pointers may be compared but never released or
    // dereferenced. The index must stay within 0 to 99.
    alignas(16) static unsigned char tags[100][16];
    return reinterpret_cast<TRefObject*>(tags[i]);
}

TEST(ObjMap, GrowsAfter32EntriesAndKeepsEveryName)
{
    TObjMap m;
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Find(B("x"), true), nullptr);
    for (int i = 0; i < 80; ++i)
        m.Add(B("name" + std::to_string(i)), Tag(i));
    EXPECT_EQ(m.Count(), 80);
    for (int i = 0; i < 80; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.Find(B("NAME" + std::to_string(i)), true), Tag(i));
        // Map indexes start at 1, so name0 is found at 1 and name79 at 80. TIDList below counts
        // from 0.
        EXPECT_EQ(m.IndexOf(B("name" + std::to_string(i)), false), i + 1);
    }
    EXPECT_EQ(m.Find(B("name80"), true), nullptr);
}

TEST(ObjMap, CaseAndShadowing)
{
    TObjMap m;
    m.Add(B("btn"), Tag(1));
    EXPECT_EQ(m.Find(B("Btn"), true), Tag(1));
    EXPECT_EQ(m.Find(B("Btn"), false), nullptr);
    EXPECT_EQ(m.FindUnicode(u"BTN", true), Tag(1));
    EXPECT_EQ(m.FindUnicode(u"BTN", false), nullptr);
    EXPECT_EQ(m.FindUnicode(u"btn", false), Tag(1));

    // Add does not look for an existing name, so the map now holds two entries called btn and
    // lookup takes the later one.
    m.Add(B("btn"), Tag(2));
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(m.Find(B("btn"), false), Tag(2)) << "the newest entry shadows";
    EXPECT_EQ(m.IndexOf(B("btn"), false), 2);

    // Put hands back the object it displaced, which the caller would otherwise lose. The count
    // stays 2 here and becomes 3 with the new name.
    EXPECT_EQ(m.Put(B("BTN"), Tag(3), true), Tag(2)) << "replaces the newest";
    EXPECT_EQ(m.Put(B("other"), Tag(4), true), nullptr) << "adds a new name";
    EXPECT_EQ(m.Count(), 3);
    EXPECT_EQ(m.Find(B("btn"), true), Tag(3));
    // Clear forgets the entries without releasing the objects, which is why it can be used with
    // Tag pointers. FreeAll could not.
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Find(B("btn"), true), nullptr);
}

TEST(ObjMap, NonAsciiNamesMatchTheirUnicodeForm)
{
    TObjMap m;
    TByteString name;
    name.SetUnicode(u"\u00C9t\u00E9\U0001F600");
    m.Add(name, Tag(5));
    EXPECT_EQ(m.FindUnicode(u"\u00C9t\u00E9\U0001F600", false), Tag(5));
    // Both accented letters have their case swapped, so folding has to work beyond ASCII. The
    // emoji is a surrogate pair in UTF-16 and must come through whole.
    EXPECT_EQ(m.FindUnicode(u"\u00E9T\u00C9\U0001F600", true), Tag(5));
}

TEST(ObjMap, FreeAllReleasesEveryObject)
{
    test::TLeakCheck leaks;
    int disposed = 0;
    TObjMap m;
    for (int i = 0; i < 40; ++i)
        m.Add(B(std::to_string(i)), new TCountedThing(disposed));
    m.FreeAll();
    EXPECT_EQ(disposed, 40);
    EXPECT_EQ(m.Count(), 0);
}

TEST(IDList, AddInsertDeleteKeepLookupsRight)
{
    TIDList l;
    EXPECT_EQ(l.GetCount(), 0);
    EXPECT_FALSE(l.Insert(1, B("x"))) << "empty list: only index 0";
    EXPECT_TRUE(l.Insert(0, B("b")));
    EXPECT_EQ(l.Add(B("c")), 1);
    EXPECT_EQ(l.IndexOf(B("C"), true), 1) << "builds the index";
    // The lookup before this has indexed c at 1. Inserting below it shifts c to 2, and a stale
    // index would still answer 1.
    EXPECT_TRUE(l.Insert(0, B("a"))) << "below the indexed names";
    EXPECT_EQ(l.IndexOf(B("c"), false), 2);
    EXPECT_TRUE(l.Insert(3, B("d"))) << "at Count appends";
    EXPECT_FALSE(l.Insert(5, B("e"))) << "Count + 1";
    EXPECT_FALSE(l.Insert(-1, B("e")));
    EXPECT_EQ(l.GetCount(), 4);

    l.Delete(0);
    EXPECT_EQ(l.IndexOf(B("b"), false), 0) << "former name 1 is found at 0";
    EXPECT_EQ(l.IndexOf(B("a"), false), -1);
    EXPECT_EQ(l.IndexOf(B("d"), false), 2);
    // Names is longer than the count, so the slot behind the last name can still be read.
    EXPECT_TRUE(l.Names[3].IsEmpty()) << "the freed slot is emptied";
    l.Delete(7);
    EXPECT_EQ(l.GetCount(), 3);
}

TEST(IDList, IndexOfAddsMissingNamesAcrossGrowth)
{
    TIDList l;
    EXPECT_EQ(l.IndexOf(B(""), false, true), -1) << "empty name, even with add";
    EXPECT_EQ(l.IndexOf(B("n0"), false), -1);
    EXPECT_EQ(l.IndexOf(B("n0"), false, true), 0) << "first name appended";
    for (int i = 1; i < 40; ++i)
        EXPECT_EQ(l.IndexOf(B("n" + std::to_string(i)), false, true), i);
    // Storage grows ahead of use: 40 names sit in 64 slots, so GetCount gives the number of names,
    // not Names.size().
    EXPECT_EQ(l.Names.size(), 64u);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.IndexOf(B("N" + std::to_string(i)), true, true), i) << "found, not added";
    }
    EXPECT_EQ(l.GetCount(), 40);
    // Add accepts an empty name and gives it a place, yet IndexOf does not find or add one.
    EXPECT_EQ(l.Add(B("")), 40);
    EXPECT_EQ(l.IndexOf(B("n39"), false), 39) << "an empty name is never linked";
    l.Clear();
    EXPECT_EQ(l.GetCount(), 0);
    EXPECT_EQ(l.IndexOf(B("n1"), false), -1);
}

}  // namespace
}  // namespace kov
