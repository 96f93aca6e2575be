/*
 * Pins down how TStringList orders, finds, copies and frees its entries, and where assignment to
 * TStrings differs. Indexes count from 0, and an entry may be nil, which reads as an empty text
 * but sorts and searches differently from a present item with empty text. Switching on sorting or
 * changing the case mode reorders the list, so an index obtained earlier may then name another
 * string. Attached objects are reference counted, but the list takes no reference of its own; the
 * tests count disposals to see who frees them.
 */
#include "KovTest.h"
#include "qxStrings.h"
#include <string>
#include <vector>

namespace kov {
namespace {

// Exposes the entries, to tell a nil entry from an item with an empty text.
struct TExposedList : TStringList {
    using TStringList::Entry;
};

// Reads through GetString, where a nil entry and an empty text look alike; tests that must tell
// them apart use Entry as well.
std::vector<std::u16string> Texts(TStringList& l)
{
    std::vector<std::u16string> t;
    for (int32_t i = 0; i < l.GetCount(); ++i)
        t.push_back(l.GetString(i));
    return t;
}

struct TTag : TRefObject {
    // Points at a counter of the test, which must outlive the tag.
    int* Disposals;
    explicit TTag(int* d) : Disposals(d) {}
    void Dispose() override
    {
        // Counted before the base call, while this object and its pointer are certainly still
        // there.
        ++*Disposals;
        TRefObject::Dispose();
    }
};

TEST(StringList, SortedListKeepsEqualStringsTogether)
{
    test::TLeakCheck leaks;
    auto l = New<TStringList>();
    l->SetSorted(true);
    EXPECT_EQ(l->Add(u"b"), 0);
    // Goes in front of "b", so the returned index is the place in sorted order and not the end of
    // the list.
    EXPECT_EQ(l->Add(u"a"), 0);
    // Before or after the equal string are both correct places, so either index is accepted here
    // and in the lookup below.
    const int32_t second = l->Add(u"b");
    EXPECT_TRUE(second == 1 || second == 2);
    EXPECT_EQ(Texts(*l), (std::vector<std::u16string>{u"a", u"b", u"b"}));
    const int32_t found = l->IndexOf(u"b");
    EXPECT_TRUE(found == 1 || found == 2);
    EXPECT_EQ(l->IndexOf(u"c"), -1);
    int32_t index = -1;
    EXPECT_FALSE(l->FindText(u"ab", index));
    EXPECT_EQ(index, 1) << "insertion position";
}

TEST(StringList, SortingSwitchesOnAndFollowsTheCaseMode)
{
    test::TLeakCheck leaks;
    auto l = New<TStringList>();
    for (const char16_t* s : {u"abc", u"B", u"\u00C4x", u"ABC", u"a", u"\u00E4y"})
        l->Add(s);
    l->SetSorted(true);
    EXPECT_EQ(Texts(*l), (std::vector<std::u16string>{u"ABC", u"B", u"a", u"abc", u"\u00C4x",
                                                      u"\u00E4y"}))
        << "ordinal by UTF-16 units";
    // Changing the case mode of a sorted list must sort it again: "B" stood before "a" by unit
    // value, 0x42 against 0x61, and now belongs after "abc". A search that relies on order would
    // otherwise miss strings.
    l->SetIgnoreCase(true);
    const auto t = Texts(*l);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0], u"a");
    EXPECT_TRUE((t[1] == u"abc" && t[2] == u"ABC") || (t[1] == u"ABC" && t[2] == u"abc"))
        << "equal without case: next to each other";
    EXPECT_EQ(t[3], u"B");
    EXPECT_EQ(t[4], u"\u00C4x") << "folding, not ASCII only: \u00C4x sorts as \u00E4x";
    EXPECT_EQ(t[5], u"\u00E4y");
    EXPECT_GE(l->IndexOf(u"aBc"), 1);
    // The units 0xC4 and 0xE4 differ, so this lookup succeeds only if folding reaches past ASCII.
    EXPECT_EQ(l->IndexOf(u"\u00E4X"), 4);
}

TEST(StringList, UnsortedLookupIgnoresCaseOnRequest)
{
    test::TLeakCheck leaks;
    auto l = New<TStringList>();
    l->Add(u"x");
    l->Add(u"ABC");
    EXPECT_EQ(l->IndexOf(u"abc"), -1);
    l->SetIgnoreCase(true);
    EXPECT_EQ(l->IndexOf(u"abc"), 1);
    // Nothing in the list folds to k yet; the same lookup succeeds once "k" has been added.
    EXPECT_EQ(l->IndexOf(u"\u212A"), -1);
    l->Add(u"k");
    EXPECT_EQ(l->IndexOf(u"\u212A"), 2) << "the Kelvin sign folds to k";
}

struct EmptyCase {
    bool Sorted;
    bool PresentEmptyItem;  // an item with empty text rather than a nil entry
    // Each list has a single entry, so the expected result is 0 for a match or -1 for none.
    int32_t IndexOfEmpty;
    const char* Why;
};
constexpr EmptyCase kEmpty[] = {
    {false, false, 0, "unsorted: a nil entry equals the empty string"},
    {false, true, 0, "unsorted: an empty text equals it too"},
    {true, false, 0, "sorted: the search matches nil entries"},
    {true, true, -1, "sorted: the search never matches a present item for the empty string"},
};

TEST(StringList, TheEmptyStringFindsNilEntries)
{
    test::TLeakCheck leaks;
    for (const EmptyCase& c : kEmpty) {
        SCOPED_TRACE(c.Why);
        auto l = New<TStringList>();
        // Growing the list makes a nil entry; only SetString turns it into a present item, so the
        // two kinds of emptiness can be set up apart.
        l->SetCount(1);
        if (c.PresentEmptyItem)
            l->SetString(0, u"");
        l->SetSorted(c.Sorted);
        EXPECT_EQ(l->IndexOf(u""), c.IndexOfEmpty);
    }
}

TEST(StringList, GrownEntriesAreNilUntilWritten)
{
    test::TLeakCheck leaks;
    auto l = New<TExposedList>();
    l->SetCount(3);
    EXPECT_EQ(l->GetString(1), u"");
    EXPECT_EQ(l->Entry(1), nullptr) << "reading made no item";
    EXPECT_EQ(l->IndexOf(u""), 0);
    // Index 3 is one past the end: reading a text there gives an empty string and asking for the
    // item gives null, without an exception.
    EXPECT_EQ(l->GetString(3), u"");
    EXPECT_EQ(l->GetItem(3), nullptr);
    // GetItem returns an item even where Entry showed nil, so this has to come after the check
    // that reading made none.
    EXPECT_NE(l->GetItem(1), nullptr);
    l->SetCount(-1);
    EXPECT_EQ(l->GetCount(), 3) << "a negative count changes nothing";
    l->SetString(2, u"z");
    l->SetCount(1);
    l->SetCount(3);
    EXPECT_EQ(l->GetString(2), u"") << "shrinking freed the entry";
}

TEST(StringList, NilEntriesSortFirstThenEmptyTexts)
{
    test::TLeakCheck leaks;
    auto l = New<TExposedList>();
    l->Add(u"b");
    l->SetCount(2);  // entry 1 nil
    l->Add(u"");     // a present item with empty text
    l->Add(u"a");
    l->Sort();
    EXPECT_EQ(l->Entry(0), nullptr);
    // The texts of the first two entries are both empty, so only the entries themselves prove that
    // nil comes before a present empty text.
    ASSERT_NE(l->Entry(1), nullptr);
    EXPECT_EQ(Texts(*l), (std::vector<std::u16string>{u"", u"", u"a", u"b"}));
}

TEST(StringList, ClearObjectsFreesObjectsOnlyWhenAsked)
{
    test::TLeakCheck leaks;
    int disposals = 0;
    auto l = New<TStringList>();
    auto* shared = new TTag(&disposals);
    // Raises the count to two. ClearObjects(true) drops one reference per object, so this tag
    // survives with one while the tag under "b" is disposed.
    TRefObject::AddRef(shared);
    l->AddObject(u"a", shared);
    l->AddObject(u"b", new TTag(&disposals));
    l->Add(u"c");
    l->ClearObjects(true);
    EXPECT_EQ(l->GetCount(), 0);
    EXPECT_EQ(disposals, 1);
    EXPECT_EQ(shared->RefCount(), 1) << "one reference dropped";

    l->AddObject(u"a", shared);
    l->Clear();
    l->ClearObjects(false);
    EXPECT_EQ(shared->RefCount(), 1) << "Clear frees no objects";
    // Gives up the last reference, which neither Clear nor ClearObjects(false) touched.
    Free(shared);
}

TEST(StringList, InsertDeleteAndExtract)
{
    test::TLeakCheck leaks;
    int disposals = 0;
    auto l = New<TStringList>();
    l->Add(u"a");
    l->Add(u"c");
    EXPECT_TRUE(l->Insert(1, u"b"));
    // An index equal to the count appends; 5 in a list of four is refused with false and changes
    // nothing.
    EXPECT_TRUE(l->Insert(3, u"d"));
    EXPECT_FALSE(l->Insert(5, u"x"));
    EXPECT_FALSE(l->Insert(-1, u"x"));
    auto* tag = new TTag(&disposals);
    l->SetObject(1, tag);
    EXPECT_EQ(l->GetObject(1), tag);
    EXPECT_EQ(l->GetObject(9), nullptr);
    EXPECT_EQ(l->ExtractObject(1), tag);
    EXPECT_EQ(disposals, 0) << "the object is handed back, not freed";
    EXPECT_EQ(l->ExtractObject(7), nullptr);
    // Deleting outside the list is ignored, whereas SetString and SetObject further down throw for
    // a bad index.
    l->Delete(7);
    l->Delete(0);
    EXPECT_EQ(Texts(*l), (std::vector<std::u16string>{u"c", u"d"}));
    l->SetSorted(true);
    // In a sorted list the index must be valid but does not decide the place: "e" is inserted at 0
    // and ends up last.
    EXPECT_TRUE(l->Insert(0, u"e"));
    EXPECT_EQ(Texts(*l), (std::vector<std::u16string>{u"c", u"d", u"e"})) << "re-sorted";
    l->SetString(0, u"z");
    EXPECT_EQ(Texts(*l), (std::vector<std::u16string>{u"d", u"e", u"z"}));
    EXPECT_THROW(l->SetString(3, u"x"), EAssertionFailed);
    EXPECT_THROW(l->SetObject(-1, nullptr), EAssertionFailed);
    // ExtractObject handed the reference back, so the test has to release it.
    Free(tag);
}

TEST(StringList, AssignThroughIStringsReplacesButTStringsAppends)
{
    test::TLeakCheck leaks;
    auto source = New<TStringList>();
    source->Add(u"x");
    source->Add(u"y");
    auto list = New<TStringList>();
    list->Add(u"old");
    IStrings& asList = *list;
    asList.Assign(*source);
    EXPECT_EQ(Texts(*list), (std::vector<std::u16string>{u"x", u"y"}));

    auto strings = New<TStrings>();
    strings->Add(u"old");
    IStrings& asStrings = *strings;
    asStrings.Assign(*source);
    EXPECT_EQ(Texts(*strings->List()), (std::vector<std::u16string>{u"old", u"x", u"y"}));
    // The source grows while it is being copied, so the copy must stop at the three strings
    // present at the start: three and three make six.
    asStrings.Assign(asStrings);  // from itself: the strings it had before
    EXPECT_EQ(asStrings.GetCount(), 6);
    EXPECT_EQ(asStrings.GetString(5), u"y");
}

TEST(StringList, AssignCopiesTextsAndObjectsAndAddStringsAppends)
{
    test::TLeakCheck leaks;
    int disposals = 0;
    // Adopt takes over the reference the new object starts with, so the tag stays alive although
    // several entries point to it and are dropped.
    auto tag = TRef<TTag>::Adopt(new TTag(&disposals));
    auto source = New<TStringList>();
    source->AddObject(u"b", tag.Get());
    source->SetCount(2);  // a nil entry
    auto list = New<TStringList>();
    list->AddObject(u"old0", tag.Get());
    list->AddObject(u"old1", tag.Get());
    list->AddObject(u"old2", tag.Get());
    list->Assign(source.Get());
    EXPECT_EQ(Texts(*list), (std::vector<std::u16string>{u"b", u""}));
    EXPECT_EQ(list->GetObject(0), tag.Get());
    EXPECT_EQ(list->GetObject(1), nullptr) << "a nil source entry leaves nothing behind";

    // Appending a list to itself doubles two entries to four and copies the object pointers along
    // with the texts.
    list->AddStrings(list.Get());
    EXPECT_EQ(Texts(*list), (std::vector<std::u16string>{u"b", u"", u"b", u""}));
    EXPECT_EQ(list->GetObject(2), tag.Get());
    list->SetSorted(true);
    list->AddStrings(source.Get());
    EXPECT_EQ(Texts(*list), (std::vector<std::u16string>{u"", u"", u"", u"b", u"b", u"b"}));
    EXPECT_EQ(disposals, 0);
}

TEST(StringList, RangesAreClippedToTheList)
{
    test::TLeakCheck leaks;
    auto l = New<TStringList>();
    for (const char16_t* s : {u"d", u"c", u"b", u"a"})
        l->Add(s);
    // Both ends are inclusive and are cut to the list: -3 to 1 sorts entries 0 and 1, and 2 to 40
    // sorts entries 2 and 3. The list as a whole stays unsorted.
    l->SortRange(-3, 1);
    l->SortRange(2, 40);
    EXPECT_EQ(Texts(*l), (std::vector<std::u16string>{u"c", u"d", u"a", u"b"}));
    int32_t index = -1;
    EXPECT_TRUE(l->FindTextInRange(u"b", 2, 99, index));
    EXPECT_EQ(index, 3);
    // A search needs only its own range in order. "e" belongs after "d", so the reported position
    // is 2, just past the range and not the end of the list.
    EXPECT_FALSE(l->FindTextInRange(u"e", -4, 1, index));
    EXPECT_EQ(index, 2);
}

}  // namespace
}  // namespace kov
