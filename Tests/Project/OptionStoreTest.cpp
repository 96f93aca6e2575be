// Option stores: key specs, match forms, defaults and the item store's one section.
#include "ProjectTestSupport.h"
#include "qxFrameOptionsUtils.h"

namespace kov::test {
namespace {

// Runs option stores against small in-memory documents and checks what reads and writes by key
// spec give. A spec has the form :section:key:default, and its key may carry a match such as
// bstyle=2; reading a match answers 1 or 0 instead of the stored value. The first three tests
// connect a TIniOptionsStore to a TIniFile through Ini before using it. The last one gives a
// TItemOptionsStore a single section through List, or no list at all.
struct TSpecRead {
    const char16_t* Spec;
    const char16_t* Stored;  // nullptr: the key is missing
    const char16_t* Expected;
    const char* Why;
};

TEST(OptionStore, ReadsSpecsWithDefaultsAndMatches)
{
    constexpr TSpecRead kCases[] = {
        {u":Main:sav_autosaveminutes:7", nullptr, u"7", "missing key reads the default"},
        {u":Main:sav_autosaveminutes:7", u"", u"7", "empty value reads the default"},
        {u":Main:sav_autosaveminutes:7", u"12", u"12", "stored value"},
        {u"Main:sav_autosaveminutes:7", u"12", u"", "no leading colon: invalid"},
        {u":Main:sav_autosaveminutes:7:8", u"12", u"", "five fields: invalid"},
        {u":Main", u"12", u"", "two fields: invalid"},
        {u":Main:sav_autosaveminutes", u"12", u"12", "three fields, no default"},
        {u":Main:bstyle=2", u"2", u"1", "match equal"},
        {u":Main:bstyle=2", u"3", u"0", "match different"},
        {u":Main:bstyle=2", nullptr, u"", "match, missing, no default"},
        {u":Main:bstyle=0:1", nullptr, u"1", "match, missing, default 1"},
        {u":Main:bstyle  =  2", u"2", u"1", "blanks around the equals sign"},
    };
    for (const TSpecRead& c : kCases) {
        SCOPED_TRACE(c.Why);
        auto doc = New<TIniFile>();
        auto store = New<TIniOptionsStore>();
        store->Ini = doc.Get();
        if (c.Stored) {
            // The value is stored under the key the spec itself names, without its match part, so
            // bstyle=2 stores under bstyle. An invalid spec has no usable key; its value goes
            // under sav_autosaveminutes, so the empty answer comes from refusing the spec and not
            // from a missing key.
            const TKeySpec s = ParseKeySpec(c.Spec);
            UnicodeString key, match;
            SplitKeyMatch(s.Valid ? s.KeyPart : u"sav_autosaveminutes", key, match);
            doc->WriteString(u"Main", key, c.Stored);
        }
        EXPECT_EQ(store->ReadString(c.Spec), c.Expected);
    }
}

TEST(OptionStore, WritesMatchOnlyForOneAndNothingForInvalidSpecs)
{
    auto doc = New<TIniFile>();
    auto store = New<TIniOptionsStore>();
    store->Ini = doc.Get();
    doc->WriteString(u"Options", u"Appearance", u"2");
    // Writing 0 to a match means "not this value", which names no other value to store, so the 2
    // stays. Writing 1 stores the match value itself, here 1.
    store->WriteString(u":Options:Appearance=1", u"0");
    EXPECT_EQ(doc->ReadString(u"Options", u"Appearance", u""), u"2");
    store->WriteString(u":Options:Appearance=1", u"1");
    EXPECT_EQ(doc->ReadString(u"Options", u"Appearance", u""), u"1");
    store->WriteString(u"Options:Bad:1", u"x");
    store->WriteString(u":Options:Bad:1:2", u"x");
    EXPECT_EQ(TIniFile::FindSection(doc.Get(), u"Options")->Count(), 2);  // blank + Appearance
    // WriteDefault stores the spec's own fourth field, here abc, under opt.
    store->WriteDefault(u":Main:opt:abc");
    EXPECT_EQ(doc->ReadString(u"Main", u"opt", u""), u"abc");
}

TEST(OptionStore, TypedValues)
{
    auto doc = New<TIniFile>();
    auto store = New<TIniOptionsStore>();
    store->Ini = doc.Get();
    // The closing colon gives these specs an empty default. Whole numbers are written without a
    // fraction, so 3.0 becomes 3.
    store->WriteFloat(u":M:a:", 1.5);
    store->WriteFloat(u":M:b:", 3.0);
    store->WriteFloat(u":M:c:", 0.25);
    EXPECT_EQ(doc->ReadString(u"M", u"a", u""), u"1.5");
    EXPECT_EQ(doc->ReadString(u"M", u"b", u""), u"3");
    EXPECT_EQ(doc->ReadString(u"M", u"c", u""), u"0.25");
    EXPECT_DOUBLE_EQ(store->ReadFloat(u":M:a:"), 1.5);
    doc->WriteString(u"M", u"t", u"true");
    // The word true does not count as set; the stored 1 below does.
    EXPECT_FALSE(store->ReadBool(u":M:t:"));
    doc->WriteString(u"M", u"t", u"1");
    EXPECT_TRUE(store->ReadBool(u":M:t:"));
    doc->WriteString(u"M", u"n", u"12x");
    EXPECT_EQ(store->ReadInt(u":M:n:"), 0);
    // 99999999999 lies above 2147483647, the largest 32-bit value. The read falls back to 0, as
    // for 12x, and does not clamp or wrap.
    doc->WriteString(u"M", u"n", u"99999999999");
    EXPECT_EQ(store->ReadInt(u":M:n:"), 0);
    // A value with line breaks stays one line of the document.
    store->WriteString(u":M:lines:", u"a\r\nb");
    EXPECT_EQ(store->ReadString(u":M:lines:").find_first_of(u"\r\n"), UnicodeString::npos);
}

TEST(OptionStore, ItemStoreServesOnlyTheEmptySection)
{
    auto section = New<TIniSection>();
    auto store = New<TItemOptionsStore>();
    store->List = section.Get();
    TIniList::WriteString(section.Get(), u"sav_autosave", u"5");
    // The list does hold sav_autosave=5, but the spec names section Main, so the default 0 is the
    // answer. With the section field left empty the same key gives 5.
    EXPECT_EQ(store->ReadString(u":Main:sav_autosave:0"), u"0");
    EXPECT_EQ(store->ReadString(u"::sav_autosave:0"), u"5");
    store->WriteString(u":Main:other:0", u"1");
    EXPECT_EQ(TIniList::FindKey(section.Get(), u"other"), nullptr);
    auto empty = New<TItemOptionsStore>();
    EXPECT_EQ(empty->ReadString(u"::x:d"), u"d");
    empty->WriteString(u"::x:d", u"v");  // no list: nothing happens
}

}  // namespace
}  // namespace kov::test
