// The INI document model: items, lists, lookups, placement, paths, copies.
#include "IniTestSupport.h"
#include "qxByteStringLists.h"
#include "OsText.h"
#include "qxIni.h"
#include <string>
#include <vector>

namespace kov {
namespace {

using test::B;
using test::IniLoad;
using test::IniSave;
using test::IniShape;
using test::S;

// Most behaviour must be the same on a document read from text (whose lists stay compact
// until looked into) and on one made by program code; the tests that care run on both.
enum class TMade { FromText, ByCode };

// Builds a document with the single section "S" from the same lines by either route, so one set of
// expectations serves both. {"a=1", ""} gives a key and an empty unnamed line each way. An object
// block can't be passed in for ByCode: its lines would become plain text items, not a block.
TRef<TIniFile> MakeSection(TMade made, const std::vector<std::string>& lines)
{
    if (made == TMade::FromText) {
        std::string text = "[S]\r\n";
        // Every entry gets its own line break, so an empty string in the list turns into a blank
        // line of the section.
        for (const auto& l : lines)
            text += l + "\r\n";
        return IniLoad(text);
    }
    auto doc = New<TIniFile>();
    auto* section = new TIniSection(false);
    section->SetName(u"S");
    // Add takes the raw pointer and nothing here releases it, so from this call on the document
    // owns the section. The same holds for the items added below.
    doc->Add(section);
    for (const auto& l : lines) {
        auto* item = new TIniItem();
        const size_t eq = l.find('=');
        // A line starting with ; stays whole even when it holds a =, so ";a=b" becomes an unnamed
        // item with that text. For "k=" the name is k and the value is empty.
        if (eq != std::string::npos && l[0] != ';') {
            item->SetNameBytes(B(l.substr(0, eq)));
            TIniItem::SetValue(item, FromOsText(l.substr(eq + 1)));
        } else {
            TIniItem::SetValue(item, FromOsText(l));
        }
        section->Add(item);
    }
    return doc;
}

class IniBothWays : public testing::TestWithParam<TMade> {};
// Each TEST_P below runs twice, once per way of making the document.
INSTANTIATE_TEST_SUITE_P(Ini, IniBothWays, testing::Values(TMade::FromText, TMade::ByCode),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // suffixes, and they must differ from each other.
                             return info.param == TMade::FromText ? "FromText" : "ByCode";
                         });

// Two names equal but for case may stand side by side. The search gives the later one (value 2),
// and ForceKey returns that same item instead of adding a third, so the count stays 2.
TEST_P(IniBothWays, LookupsFindTheLastOfEqualNames)
{
    // Declared before the document on purpose: locals are destroyed in reverse order, so the check
    // ends only after the document has let go of its items. The other tests keep this order too.
    test::TLeakCheck leaks;
    auto doc = MakeSection(GetParam(), {"a=1", "A=2"});
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"s");
    // The ASSERT form leaves the test here, before a null section would be dereferenced below.
    ASSERT_NE(s, nullptr);
    TIniItem* found = TIniList::FindKey(s, u"a");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(TIniItem::GetValue(found), u"2");
    EXPECT_EQ(TIniList::ForceKey(s, u"A"), found);
    EXPECT_EQ(s->Count(), 2);
}

TEST_P(IniBothWays, NewKeysGoAfterTheLastKey)
{
    test::TLeakCheck leaks;
    {
        SCOPED_TRACE("a comment and a blank line after the keys stay after them");
        auto doc = MakeSection(GetParam(), {"a=1", "", ";note"});
        TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
        // The last key is a at index 0, so b is put at 1 and pushes the blank line and the note to
        // 2 and 3.
        TIniList::WriteString(s, u"b", u"2");
        // IniShape joins the children with bars, so two bars in a row show the blank line.
        EXPECT_EQ(IniShape(s), "a=1|b=2||;note");
    }
    {
        SCOPED_TRACE("freeing the first key moves the place with it");
        auto doc = MakeSection(GetParam(), {"a=1", "b=2", ""});
        TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
        // Freeing the item also takes it out of its list. b slides from index 1 to 0, so the place
        // for the next key must drop from 2 to 1; a stale place would put c behind the blank line.
        Free(TIniList::FindKey(s, u"a"));
        TIniList::ForceKey(s, u"c");
        EXPECT_EQ(IniShape(s), "b=2|c=|");
    }
}

// A block named Image does not satisfy a search for a key named Image: ForceKey makes a new key
// beside it. That key goes after k, the last key, and so lands before the block although it was
// made later.
TEST_P(IniBothWays, ObjectBlocksNeverCountAsKeys)
{
    test::TLeakCheck leaks;
    auto doc = MakeSection(GetParam(), {"k=1"});
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    TIniObject* image = TIniObject::Create(s, u"Image", u"Image");
    TIniItem* key = TIniList::ForceKey(s, u"Image");
    ASSERT_NE(key, nullptr);
    EXPECT_NE(key, image);
    // ResolvePath looks at keys and blocks alike. Key and block share the name at indexes 1 and 2,
    // and the block wins because it stands later.
    EXPECT_EQ(doc->ResolvePath(u"S:Image", u':', false), image);  // the last of the name
    EXPECT_EQ(IniShape(s), "k=1|Image=|<Image:Image{}");
}

// SetName changes the name in place: the item keeps its index and stays the same object, and
// lookups must follow the new name at once.
TEST_P(IniBothWays, RenamingKeepsThePlace)
{
    test::TLeakCheck leaks;
    auto doc = MakeSection(GetParam(), {"x=0", "key=1", "y=2"});
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    TIniItem* key = TIniList::FindKey(s, u"key");
    key->SetName(u"KEY");  // same name but for case
    EXPECT_EQ(key->Index(), 1);
    // The list has already been searched by name before each rename, so anything kept from those
    // searches must not hide the new name or still answer to the old one.
    EXPECT_EQ(TIniList::FindKey(s, u"Key"), key);
    key->SetName(u"other");
    EXPECT_EQ(key->Index(), 1);
    EXPECT_EQ(TIniList::FindKey(s, u"key"), nullptr);
    EXPECT_EQ(TIniList::FindKey(s, u"OTHER"), key);
    EXPECT_EQ(IniShape(s), "x=0|other=1|y=2");
}

// Runs each pair of names through four searches: key by text, key by bytes, key with a number, and
// block by name and type. All four must agree on whether the names match.
TEST_P(IniBothWays, NamesMatchByFoldedCodePoints)
{
    test::TLeakCheck leaks;
    struct Case {
        const char* Stored;      // UTF-8
        const char16_t* Asked;
        bool Found;
        const char* Why;
    };
    // Lengths in bytes can't rule out a match: the Kelvin sign takes three bytes in UTF-8 and k
    // takes one. The literal before "ey" is split because a hex escape would otherwise swallow the
    // e as a further digit.
    const Case cases[] = {
        {"Width", u"wIDTH", true, "ASCII letters of either case"},
        {"Width", u"Widt", false, "a shorter name"},
        {"Width", u"Width2", false, "a longer name"},
        {"W_1", u"w_1", true, "digits and signs stay"},
        {"a[", u"A{", false, "bytes 0x20 apart that are no letters"},
        {"\xc3\x84rger", u"\u00e4RGER", true, "a folded letter beyond ASCII"},
        {"ab\xc3\x84", u"AB\u00e4", true, "... after an ASCII start"},
        {"k", u"\u212a", true, "the Kelvin sign folds to k: lengths differ in bytes"},
        {"\xe2\x84\xaa" "ey", u"KEY", true, "... and the other way round"},
        {"ke", u"KEY", false, "an ASCII prefix of the name"},
        {"x\xc5\xbf", u"XS", true, "the long s folds to s"},
    };
    for (const Case& c : cases) {
        // Names the row in any failure message, since all rows share the same expectations.
        SCOPED_TRACE(c.Why);
        // A short list (searched line by line when read from text) and a long one.
        for (const int fill : {1, 12}) {
            // With fill 1 the section gets three keys: f0, the stored name, and the stored name
            // followed by 7. With fill 12 it gets fourteen.
            std::vector<std::string> lines;
            for (int i = 0; i < fill; ++i)
                lines.push_back("f" + std::to_string(i) + "=x");
            lines.push_back(std::string(c.Stored) + "=v");
            lines.push_back(std::string(c.Stored) + "7=n");
            const bool fromText = GetParam() == TMade::FromText;
            // The block must come in as text for one route and through TIniObject::Create for the
            // other, because MakeSection builds only plain items by code. Either way it follows
            // the keys and has type T.
            if (fromText) {
                lines.push_back("object " + std::string(c.Stored) + ":T");
                lines.push_back("end");
            }
            auto doc = MakeSection(GetParam(), lines);
            TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
            ASSERT_NE(s, nullptr);
            if (!fromText)
                TIniObject::Create(s, FromOsText(c.Stored), u"T");
            // The same question in byte form, for the search that takes a byte string.
            TByteString asked;
            asked.SetUnicode(c.Asked);
            EXPECT_EQ(TIniList::FindKey(s, c.Asked) != nullptr, c.Found) << fill;
            EXPECT_EQ(TIniList::FindKeyBytes(s, asked) != nullptr, c.Found) << fill;
            // Asks for the name with 7 appended, so "Width" must find "Width7" whatever the case
            // of its letters.
            EXPECT_EQ(s->FindKeyNumbered(c.Asked, 7) != nullptr, c.Found) << fill;
            // The type is matched without case as well: "t" finds T. The next line asks with a
            // wrong type, which must fail even where the name matches.
            EXPECT_EQ(s->FindObjectOfType(c.Asked, u"t") != nullptr, c.Found) << fill;
            EXPECT_EQ(s->FindObjectOfType(c.Asked, u"u"), nullptr) << fill;
        }
    }
}

// After each new key all earlier ones are looked up again, 1 + 2 + ... + 70 = 2485 searches, so a
// key lost while the list grows shows up at the step that lost it.
TEST_P(IniBothWays, ManyKeysStayFindableAsTheLookupTableGrows)
{
    test::TLeakCheck leaks;
    auto doc = MakeSection(GetParam(), {});
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    for (int i = 0; i < 70; ++i) {
        const UnicodeString name = u"Key" + FromOsText(std::to_string(i));
        TIniList::WriteString(s, name, name);
        for (int j = 0; j <= i; ++j) {
            // Asks in another case than the stored "Key", so folding is tested at every size. A
            // failed search gives null, for which GetValue returns empty text, so the comparison
            // fails instead of crashing.
            const UnicodeString probe = u"kEY" + FromOsText(std::to_string(j));
            ASSERT_EQ(TIniItem::GetValue(TIniList::FindKey(s, probe)),
                      u"Key" + FromOsText(std::to_string(j)))
                << i << " " << j;
        }
    }
}

TEST(IniItem, TypedValuesReadDefaultsForMissingOrUnreadableText)
{
    test::TLeakCheck leaks;
    struct Case {
        const char* Value;
        // The value -1 stands for "whatever default was passed", which needs two calls to see.
        int Bool;  // 1 true, 0 false, -1 the default
        int32_t Int;
        const char* Why;
    };
    // Boolean and integer reading differ: " 1" and "10" are numbers but no booleans. 2147483648 is
    // one more than the largest int32_t, so it yields the default, neither wrapped nor clamped.
    const Case cases[] = {
        {"1", 1, 1, "one is true"},
        {"0", 0, 0, "zero is false"},
        {"2", -1, 2, "other digits are the default"},
        {"yes", -1, -7, "words are the default"},
        {"", -1, -7, "empty is the default"},
        {" 1", -1, 1, "a blank first: no boolean, but a number"},
        {"10", -1, 10, "two digits are no boolean"},
        {"2147483648", -1, -7, "overflow is the default"},
    };
    auto item = New<TIniItem>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TIniItem::SetValue(item.Get(), FromOsText(c.Value));
        // Asking with both defaults tells a read value from a fallback: "0" gives false twice,
        // while "yes" gives false and then true.
        EXPECT_EQ(TIniItem::GetBool(item.Get(), false), c.Bool == 1);
        EXPECT_EQ(TIniItem::GetBool(item.Get(), true), c.Bool != 0);
        // No row holds -7, so getting it back can only mean that the default was used.
        EXPECT_EQ(TIniItem::GetInteger(item.Get(), -7), c.Int);
    }
    // The static accessors accept null, so the result of a search can be passed to them unchecked.
    SCOPED_TRACE("a missing item gives the defaults");
    EXPECT_EQ(TIniItem::GetBool(nullptr, true), true);
    EXPECT_EQ(TIniItem::GetInteger(nullptr, 5), 5);
    EXPECT_EQ(TIniItem::GetInt64(nullptr, 6), 6);
    EXPECT_EQ(TIniItem::GetFloat(nullptr, 1.5), 1.5);
    EXPECT_EQ(TIniItem::GetValue(nullptr), u"");
    EXPECT_TRUE(TIniItem::GetRawValue(nullptr).IsEmpty());
    // A missing item is not the same as an empty value: GetValue gives empty text for both, but
    // ValueEquals says no even to an empty string.
    EXPECT_FALSE(TIniItem::ValueEquals(nullptr, u"", false));
    TIniItem::SetValue(nullptr, u"x");  // does nothing
}

// Each setter replaces the value of the same item with its text form. A whole float is written
// without a decimal point, so 3 gives "3".
TEST(IniItem, WritersStoreCanonicalText)
{
    test::TLeakCheck leaks;
    auto item = New<TIniItem>();
    item->SetFloat(0.5);
    EXPECT_EQ(S(item->Value()), "0.5");
    item->SetFloat(3);
    EXPECT_EQ(S(item->Value()), "3");
    // This number needs more than 32 bits, so a writer or reader that narrowed it would change it.
    item->SetInt64(-9000000000);
    EXPECT_EQ(S(item->Value()), "-9000000000");
    EXPECT_EQ(TIniItem::GetInt64(item.Get(), 0), -9000000000);
    item->SetInteger(-12);
    EXPECT_EQ(S(item->Value()), "-12");
    item->SetBool(true);
    EXPECT_EQ(S(item->Value()), "1");
    TIniItem::SetValue(item.Get(), u"1.25");
    // 1.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(TIniItem::GetFloat(item.Get(), 0), 1.25);
}

TEST(IniItem, ValueComparisonsAndLists)
{
    test::TLeakCheck leaks;
    auto item = New<TIniItem>();
    TIniItem::SetValue(item.Get(), u"\u00C9t\u00E9");
    EXPECT_TRUE(TIniItem::ValueEquals(item.Get(), u"\u00E9T\u00C9", false));
    // For ValueEquals the last argument true means that case counts.
    EXPECT_FALSE(TIniItem::ValueEquals(item.Get(), u"\u00E9T\u00C9", true));
    const UnicodeString words[] = {u"x", u"\u00E9t\u00E9", u"\u00C9t\u00E9"};
    // Here the flag works the other way round: true ignores case and gives index 1, the first
    // match, while false asks for the exact text and gives 2. Mind this when passing a flag from
    // one method to the other.
    EXPECT_EQ(TIniItem::IndexOfValue(item.Get(), words, true, -1), 1);
    EXPECT_EQ(TIniItem::IndexOfValue(item.Get(), words, false, -1), 2);
    EXPECT_EQ(TIniItem::IndexOfValue(nullptr, words, false, -1), -1);

    TIniItem::SetValue(item.Get(), u"1,2.5,,x");
    TCommaList list;
    TIniItem::GetValueList(item.Get(), list, ',');
    // The empty piece between two commas counts as an item: 1, 2.5, nothing and x make four.
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetFloatDef(1, 0), 2.5);
    // With a null item the list is emptied; the four earlier pieces must not remain.
    TIniItem::GetValueList(nullptr, list, ',');
    EXPECT_EQ(list.GetCount(), 0);
}

// A refused Insert must leave both lists as they were: after the refusals, the shape below still
// has B inside A and A before k.
TEST(IniList, InsertRefusesCyclesAndMisplacedSections)
{
    test::TLeakCheck leaks;
    auto doc = IniLoad("[S]\r\nobject A\r\n  object B\r\n  end\r\nend\r\nk=1\r\n");
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    TIniObject* a = s->FindObject(u"A");
    TIniObject* b = a->FindObject(u"B");
    EXPECT_FALSE(a->Insert(0, a)) << "into itself";
    EXPECT_FALSE(b->Insert(0, a)) << "into its own descendant";
    EXPECT_FALSE(a->Insert(0, s)) << "a section outside a document";
    auto loose = New<TIniItem>();
    EXPECT_FALSE(a->Insert(5, loose.Get())) << "past the end";
    EXPECT_FALSE(s->Insert(0, nullptr));
    // Section S is at index 0, so the new block gets 1. The document owns it now.
    EXPECT_EQ(doc->Add(new TIniObject()), 1) << "object blocks may stand in the document";
    SCOPED_TRACE("one place down within the same list changes nothing");
    // The index counts positions before the move. A stands at 0, and "before position 1" is where
    // it already is, so 1 and 0 both leave it in place.
    EXPECT_TRUE(s->Insert(1, a));
    EXPECT_TRUE(s->Insert(0, a));
    EXPECT_EQ(a->Index(), 0);
    EXPECT_EQ(IniShape(s), "<A:{<B:{}}|k=1");
    SCOPED_TRACE("moving a block to another list takes it out of the first");
    // S has two children, so 2 is the end and still valid. B leaves A's child list and A's list of
    // blocks together.
    EXPECT_TRUE(s->Insert(2, b));
    EXPECT_EQ(IniShape(s), "<A:{}|k=1|<B:{}");
    EXPECT_EQ(TObjectList::GetCount(a->ObjectList()), 0);
    // GetNextObject steps over the key between the two blocks.
    EXPECT_EQ(s->GetNextObject(a), b);
}

// When Add or Insert refuses, the list takes no ownership. The three holders here release their
// own objects at the end, which would be a second release if a list had kept one.
TEST(IniList, RefusedItemsStayWithTheCaller)
{
    test::TLeakCheck leaks;
    auto doc = New<TIniFile>();
    auto item = New<TIniItem>();
    auto obj = New<TIniObject>();
    EXPECT_EQ(obj->Add(doc.Get()), -1);  // a document is a section: refused
    EXPECT_EQ(doc->Insert(3, item.Get()), false);
    EXPECT_EQ(item->Parent(), nullptr);
}

// Index counts all children and ObjectIndex only blocks: with x=1 between them, O2 is at index 2
// but is block number 1.
TEST(IniList, ObjectBlocksAndSectionsKnowTheirOrder)
{
    test::TLeakCheck leaks;
    auto doc = IniLoad(
        "[A]\r\nobject O1:T\r\nend\r\nx=1\r\nobject O2:T\r\nend\r\n[B]\r\n[C]\r\n");
    TSectionList* sections = doc->SectionList();
    ASSERT_EQ(sections->Count(), 3);
    EXPECT_EQ(TIniFile::FindSection(doc.Get(), u"c")->SectionIndex(), 2);
    TIniSection* a = sections->GetSection(0);
    TIniObject* o1 = a->GetFirstObject();
    ASSERT_NE(o1, nullptr);
    TIniObject* o2 = a->GetNextObject(o1);
    EXPECT_EQ(o2->GetName(), u"O2");
    EXPECT_EQ(a->GetNextObject(o2), nullptr);
    EXPECT_EQ(o2->ObjectIndex(), 1);
    EXPECT_EQ(TObjectList::GetObject(a->ObjectList(), 1), o2);
    // An index past the end, or a null list, gives null.
    EXPECT_EQ(TObjectList::GetObject(a->ObjectList(), 2), nullptr);
    EXPECT_EQ(TObjectList::GetObject(nullptr, 0), nullptr);

    SCOPED_TRACE("a new block goes after the last one");
    TIniObject* o3 = TIniObject::Create(a, u"O3", u"T");
    // The children so far are O1, x and O2 at 0 to 2, so the new block gets index 3 and block
    // number 2.
    EXPECT_EQ(o3->Index(), 3);
    EXPECT_EQ(o3->ObjectIndex(), 2);

    SCOPED_TRACE("freeing a section or block takes it out of the ordered lists");
    // Section 1 is B. Once it is gone, C's number drops from 2 to 1.
    Free(sections->GetSection(1));
    EXPECT_EQ(sections->Count(), 2);
    EXPECT_EQ(TIniFile::FindSection(doc.Get(), u"C")->SectionIndex(), 1);
    EXPECT_EQ(TIniFile::FindSection(doc.Get(), u"B"), nullptr);
    Free(o1);
    EXPECT_EQ(a->GetFirstObject(), o2);
    EXPECT_EQ(o2->ObjectIndex(), 0);
}

// The calls deliberately mix keys and blocks. b is written after First was created and still lands
// behind a, before the blocks.
TEST(IniList, ProgramBuiltListsKeepKeysThenBlocksThenWhatWasThere)
{
    test::TLeakCheck leaks;
    auto doc = New<TIniFile>();
    doc->WriteString(u"Main", u"a", u"1");
    // Main already exists from the line above, so ForceSection returns it and adds nothing.
    TIniSection* main = doc->ForceSection(u"Main");
    TIniObject::Create(main, u"First", u"T");
    doc->WriteInteger(u"Main", u"b", 2);
    TIniObject::Create(main, u"Second", u"");
    // An empty section name means the document itself, and such keys are saved before the first
    // header. The blank line ending the expected text comes with a section that the document makes
    // itself; keys and blocks go before it.
    doc->WriteString(u"", u"v", u"top");
    EXPECT_EQ(IniSave(doc.Get()),
              "v=top\r\n"
              "[Main]\r\n"
              "a=1\r\n"
              "b=2\r\n"
              "object First:T\r\n"
              "end\r\n"
              "object Second\r\n"
              "end\r\n"
              "\r\n");
    EXPECT_EQ(doc->ReadInteger(u"main", u"B", 0), 2);
    EXPECT_EQ(doc->ReadString(u"Main", u"missing", u"d"), u"d");
    EXPECT_EQ(doc->ReadString(u"Missing", u"a", u"d"), u"d");
    EXPECT_EQ(doc->ReadString(u"", u"V", u""), u"top");
}

// The number is compared as written: 3 finds track3 and not the later Track03, and 30 does not
// find track3.
TEST(IniList, NumberedNamesMatchPrefixWithoutCaseAndDigitsExactly)
{
    test::TLeakCheck leaks;
    auto doc = IniLoad("[Slide12]\r\n[S]\r\ntrack3=a\r\nTrack03=b\r\nTrack-1=c\r\n");
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    EXPECT_EQ(TIniItem::GetValue(s->FindKeyNumbered(u"Track", 3)), u"a");
    EXPECT_EQ(TIniItem::GetValue(s->FindKeyNumbered(u"TRACK", -1)), u"c");
    EXPECT_EQ(s->FindKeyNumbered(u"Track", 30), nullptr);
    EXPECT_EQ(s->FindKeyNumbered(u"Trac", 3), nullptr);
    EXPECT_EQ(doc->FindSectionNumbered(u"slide", 12)->GetName(), u"Slide12");
    // The type argument limits the search: Slide12 exists, but as a section, so asking for a block
    // gives null.
    EXPECT_EQ(doc->FindItemNumbered<TIniObject>(u"slide", 12), nullptr);
    TIniItem* made = s->ForceKeyNumbered(u"Track", 4);
    EXPECT_EQ(made->GetName(), u"Track4");
    // The second call finds the key made by the first, although it asks in another case.
    EXPECT_EQ(s->ForceKeyNumbered(u"track", 4), made);
}

// Types A, B and a stand at 0 to 2. Asking for A passes over index 0, since the block at 2 has the
// same type but for case and comes later.
TEST(IniList, FindObjectOfTypeTakesTheLastWithThatType)
{
    test::TLeakCheck leaks;
    auto doc = IniLoad("[S]\r\nobject O:A\r\nend\r\nobject O:B\r\nend\r\nobject O:a\r\nend\r\n");
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    EXPECT_EQ(s->FindObjectOfType(u"o", u"A")->Index(), 2);
    EXPECT_EQ(s->FindObjectOfType(u"o", u"b")->Index(), 1);
    EXPECT_EQ(s->FindObjectOfType(u"o", u"C"), nullptr);
    EXPECT_EQ(s->FindObject(u"O")->Index(), 2);
}

TEST(IniList, PathsWalkSectionsBlocksAndKeys)
{
    test::TLeakCheck leaks;
    auto doc = IniLoad(
        "[Main]\r\nTitle=t\r\n"
        "[Slide3]\r\nobject Image:Image\r\n  File=f.jpg\r\nend\r\nobject Other\r\nend\r\n");
    TIniSection* slide = TIniFile::FindSection(doc.Get(), u"Slide3");
    TIniObject* image = slide->FindObject(u"Image");
    struct Case {
        const char16_t* Path;
        // The leading = tells a key's value from a node's name, so the table can check both in one
        // column.
        std::string Found;  // "" = nil; "=v" the key's value; otherwise the node's name
        const char* Why;
    };
    const Case cases[] = {
        {u"Main:Title", "=t", "a key of a section"},
        {u"slide3:image:file", "=f.jpg", "a key of a block, any case"},
        {u"Slide3:Image:", "Image", "a path ending in the separator gives the block"},
        {u"Slide3::File", "=f.jpg", "an empty name is the first block"},
        {u"Slide3:Other", "Other", "the last name may be a block"},
        {u"Slide3:Image", "Image", "... or a key or a section"},
        {u":Version", "", "without creating, an empty section name finds nothing"},
        {u"Main:Title:x", "", "a key is no container"},
        {u"Nowhere:x", "", "missing section"},
        {u"", "", "an empty path is the document itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TIniItem* got = doc->ResolvePath(c.Path, u':', false);
        // An empty path must give the very document it was asked on, so the row is checked by
        // address and skips the text checks.
        if (c.Path[0] == 0) {
            EXPECT_EQ(got, doc.Get());
            continue;
        }
        if (c.Found.empty()) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        ASSERT_NE(got, nullptr);
        if (c.Found[0] == '=')
            EXPECT_EQ(S(got->Value()), c.Found.substr(1));
        else
            EXPECT_EQ(S(got->Name()), c.Found);
    }
    SCOPED_TRACE("on a section the first name is a block; other separators work");
    // The path starts at the node it is called on, so a section needs no section name in front.
    EXPECT_EQ(slide->ResolvePath(u"Image.File", u'.', false), TIniList::FindKey(image, u"File"));

    SCOPED_TRACE("creating");
    TIniItem* version = doc->ForcePath(u":Version");
    EXPECT_EQ(version->Parent(), doc.Get());
    EXPECT_EQ(version->Index(), 0) << "top-level keys go before the sections";
    // When creating from a document, the first name becomes a section, the middle ones blocks and
    // the last a key.
    TIniItem* deep = doc->ForcePath(u"New:Block:Inner:Key");
    TIniItem::SetValue(deep, u"v");
    EXPECT_EQ(doc->ResolvePath(u"new:block:inner:key", u':', false), deep);
    EXPECT_EQ(deep->Parent()->Parent()->GetName(), u"Block");
    // No block exists in the new section, so the empty name can't stand for the first one, as it
    // did in Slide3::File, and a block without a name is made.
    TIniItem* first = doc->ForcePath(u"Empty::k");
    EXPECT_EQ(first->Parent()->GetName(), u"") << "an empty name makes an unnamed block";
    // "Version=" and its line break are 10 characters, so this compares exactly the first line.
    EXPECT_EQ(IniSave(doc.Get()).substr(0, 10), "Version=\r\n");
}

TEST(IniList, CopiesWriteTheSameText)
{
    test::TLeakCheck leaks;
    const std::string text =
        ";top\r\n[A]\r\nk=1\r\nobject O:T\r\n  x=1\r\n  object P\r\n  end\r\nend\r\n\r\n[B]\r\ny=2\r\n";
    auto doc = IniLoad(text);
    {
        SCOPED_TRACE("a clone of a document read from text");
        // Clone returns an object that belongs to the caller; Adopt takes it over so that it gets
        // released.
        auto clone = TRef<TIniItem>::Adopt(doc->Clone());
        EXPECT_EQ(IniSave(static_cast<TIniFile*>(clone.Get())), text);
    }
    {
        SCOPED_TRACE("assigning a document to another, after its lists were looked into");
        // The result is not needed: the search is there so that section A has been looked into
        // before it is copied.
        TIniList::FindKey(TIniFile::FindSection(doc.Get(), u"A"), u"k");
        auto other = IniLoad("[Z]\r\nz=0\r\n");
        other->Assign(doc.Get());
        EXPECT_EQ(IniSave(other.Get()), text);
        EXPECT_EQ(other->SectionList()->Count(), 2);
    }
    {
        SCOPED_TRACE("a list takes copies of the children and keeps its own name");
        // With no parent given, Create returns a loose block that the caller owns.
        auto obj = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, u"Mine", u"Own"));
        obj->Assign(TIniFile::FindSection(doc.Get(), u"A"));
        // The bar at the end is the blank line that stood before [B]; it belongs to section A and
        // is copied too.
        EXPECT_EQ(IniShape(obj.Get()), "k=1|<O:T{x=1|<P:{}}|");
        EXPECT_EQ(obj->GetName(), u"Mine");
    }
    {
        SCOPED_TRACE("a descendant may be the source");
        TIniSection* a = TIniFile::FindSection(doc.Get(), u"A");
        // The source is a child of the list being filled, so its contents must be copied before
        // the old children are dropped.
        a->Assign(a->FindObject(u"O"));
        EXPECT_EQ(IniShape(a), "x=1|<P:{}");
    }
    {
        SCOPED_TRACE("a document's sections are left out of a list");
        auto obj = New<TIniObject>();
        obj->Assign(doc.Get());
        EXPECT_EQ(IniShape(obj.Get()), ";top");
    }
}

TEST(IniList, AssigningALineReadsItsText)
{
    test::TLeakCheck leaks;
    auto key = New<TIniItem>();
    key->SetName(u"k");
    TIniItem::SetValue(key.Get(), u"v");
    auto comment = New<TIniItem>();
    TIniItem::SetValue(comment.Get(), u";c");
    auto list = New<TIniObject>();
    // The key is taken as the line "k=v" and read into the block, replacing what the list held.
    list->Assign(key.Get());
    EXPECT_EQ(IniShape(list.Get()), "k=v");
    list->Assign(comment.Get());
    EXPECT_EQ(list->Count(), 0) << "comments before the first other line are dropped";
    list->Assign(nullptr);
    EXPECT_EQ(list->Count(), 0);
    auto doc = New<TIniFile>();
    doc->Assign(comment.Get());
    EXPECT_EQ(IniShape(doc.Get()), ";c") << "a document reads the text as a whole";
}

TEST(IniList, ItemsFreedByTheirHoldersLeaveTheList)
{
    test::TLeakCheck leaks;
    auto doc = IniLoad("[S]\r\na=1\r\nb=2\r\n");
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    // Share adds a second holder beside the list. After the reset below, s is gone with its
    // document and must not be used, while the key lives on through held.
    auto held = TRef<TIniItem>::Share(TIniList::FindKey(s, u"a"));
    doc.Reset();  // the document goes; the key we hold survives, detached
    EXPECT_EQ(held->Parent(), nullptr);
    EXPECT_EQ(TIniItem::GetValue(held.Get()), u"1");
}

TEST(IniList, DetachHandsTheItemBack)
{
    test::TLeakCheck leaks;
    auto doc = IniLoad("[S]\r\na=1\r\nb=2\r\n");
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    TIniItem* a = TIniList::FindKey(s, u"a");
    // Detach gives the item up without freeing it, so the caller has to own it afterwards. The
    // second call returns false because the item is in no list any more.
    EXPECT_TRUE(a->Detach());
    EXPECT_FALSE(a->Detach());
    auto owned = TRef<TIniItem>::Adopt(a);
    EXPECT_EQ(TIniList::FindKey(s, u"a"), nullptr);
    EXPECT_EQ(TIniList::FindKey(s, u"b")->Index(), 0);
    // An index past the end gives null.
    EXPECT_EQ(s->Extract(5), nullptr);
}

}  // namespace
}  // namespace kov
