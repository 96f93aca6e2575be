// Parameter tables, the parameter string parser and the fade value on the manual clock.
#include "KovTest.h"
#include "qxParamList.h"
#include <string>
#include <utility>
#include <vector>

namespace kov {
namespace {

using TPairs = std::vector<std::pair<int32_t, std::string>>;

// Two ids have two names each: Dec and Decimals give 2, Def and Default give 3. With six entries
// the table is just large enough for the hashed search, so removing a name would change which
// search the tests below run.
TParamInfoList NumberTable()
{
    TParamInfoList t;
    t.Add(u"Min", 0);
    t.Add(u"Max", 1);
    t.Add(u"Dec", 2);
    t.Add(u"Decimals", 2);
    t.Add(u"Def", 3);
    t.Add(u"Default", 3);
    return t;
}

// Appends each delivered pair to out, which is not cleared first, and copies the value's bytes
// into a string of its own. The callback accepts every pair, so a false result here comes from the
// text and not from a refusal.
bool Collect(TParamInfoList& t, const UnicodeString& text, TPairs& out)
{
    return ParseParams(t, text, [&](int32_t id, const TByteString& v) {
        out.emplace_back(id, std::string(reinterpret_cast<const char*>(v.Data()),
                                         size_t(v.Length())));
        return true;
    });
}

// Pairs lists what the callback received even when Result is false: pairs delivered before the
// fault are not taken back. A caller that stores values in the callback is left with a partly
// applied text.
struct ParamCase {
    const char16_t* Text;
    bool Result;
    TPairs Pairs;
    const char* Why;
};

TEST(ParamStrings, ParserDeliversPairsUntilTheFirstFault)
{
    const TPairs all{{0, "0"}, {1, "100"}, {2, "2"}, {3, "16"}};
    const ParamCase cases[] = {
        {u"min:0;max:100;dec:2;def:16", true, all, "plain"},
        {u"  MIN : 0 ; Max:100;DECIMALS :2 ;  default: 16 ;  ", true, all,
         "capitals, aliases, spaces and a final semicolon"},
        {u"", true, {}, "empty text"},
        {u"   ", true, {}, "only spaces"},
        {u"min:0;foo:1;max:2", false, {{0, "0"}}, "unknown second name"},
        {u"min:;max:1", false, {}, "empty value"},
        {u"min", false, {}, "lone name"},
        {u"min max:1", false, {}, "no colon after the name"},
        {u":5", false, {}, "empty name"},
        {u"min:   ", false, {}, "value missing at the end"},
        {u"def:a b:c  ;", true, {{3, "a b:c"}}, "inner spaces and colons kept, end trimmed"},
        {u"min:1;;", false, {{0, "1"}}, "empty pair after a semicolon"},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // A fresh table and an empty result for each case, so a pair left from one text cannot
        // hide a fault in the next.
        TParamInfoList t = NumberTable();
        TPairs got;
        EXPECT_EQ(Collect(t, c.Text, got), c.Result);
        EXPECT_EQ(got, c.Pairs);
    }
}

TEST(ParamStrings, CallbackRefusalStopsTheParse)
{
    TParamInfoList t = NumberTable();
    int calls = 0;
    // Both pairs are well formed, so the false result can only come from the callback. max:2 is
    // never delivered.
    EXPECT_FALSE(ParseParams(t, u"min:1;max:2", [&](int32_t, const TByteString&) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
}

TEST(ParamStrings, LookupIsLinearBelowSixEntriesAndHashedFromSix)
{
    // Names that differ only in case are kept as two entries; Add does not merge them. Which one
    // Find returns depends on the search in use, so the two tables here expect opposite answers.
    TParamInfoList small;
    small.Add(u"Width", 1);
    small.Add(u"width", 2);
    EXPECT_EQ(small.Count(), 2);
    EXPECT_EQ(small.Find(u"WIDTH"), 1) << "linear search finds the first added";
    EXPECT_FALSE(small.Hash);

    // Six entries plus two make eight, past the limit for the linear search.
    TParamInfoList big = NumberTable();
    big.Add(u"step", 7);
    big.Add(u"STEP", 8);
    EXPECT_EQ(big.Count(), 8);
    EXPECT_EQ(big.Find(u"Step"), 8) << "hashed search finds the last added";
    EXPECT_TRUE(big.Hash);
    for (const char16_t* n : {u"min", u"MAX", u"Dec", u"decimals", u"DEF", u"default"})
        EXPECT_GE(big.Find(n), 0) << std::string(n, n + 3);
    EXPECT_EQ(big.Find(u"nothing"), -1);
    // IndexOf takes raw bytes and returns the position in the table, not the id: Default is the
    // sixth entry, so 5, while its id is 3.
    const std::string bytes = "DeFaUlT";
    EXPECT_EQ(big.IndexOf(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())),
              5);

    TParamInfoList never;
    EXPECT_EQ(never.Count(), 0);
    EXPECT_EQ(never.Find(u"min"), -1);
}

TEST(ParamStrings, AssignSharesTheTableAndAddingLeavesTheCopyAlone)
{
    TParamInfoList src = NumberTable();
    TParamInfoList copy;
    // After this call both lists point at the same entries and the same hash. No Find has run on
    // src in this test, yet its hash exists afterwards.
    TParamInfoList::Assign(copy, src);
    EXPECT_EQ(copy.Entries, src.Entries);
    EXPECT_TRUE(src.Hash);
    EXPECT_EQ(copy.Hash, src.Hash);
    // Adding to a shared table must first give the copy its own entries and hash. Otherwise src
    // would also know step and count seven.
    copy.Add(u"step", 9);
    EXPECT_EQ(copy.Find(u"step"), 9);
    EXPECT_EQ(src.Find(u"step"), -1);
    EXPECT_EQ(src.Count(), 6);
    EXPECT_EQ(copy.Find(u"Default"), 3);
}

TEST(FadeValue, RisesFallsAndReversesProportionally)
{
    test::TManualClock clock;
    TFadeValue f;
    EXPECT_FLOAT_EQ(f.GetValue(), 0);
    EXPECT_TRUE(f.Start(true, 200));
    clock.Advance(100);
    EXPECT_FLOAT_EQ(f.GetValue(), 0.5f);
    // Started again towards the same target while running: counts as a change, continues.
    EXPECT_TRUE(f.Start(true, 200));
    // The second Start did not reset the progress: 100 ms plus 50 ms of 200 ms is 0.75. A restart
    // from the current value with a full 200 ms would give 0.625.
    clock.Advance(50);
    EXPECT_FLOAT_EQ(f.GetValue(), 0.75f);
    clock.Advance(50);
    EXPECT_FLOAT_EQ(f.GetValue(), 1.0f);
    EXPECT_FALSE(f.Active);
    EXPECT_FALSE(f.Start(true, 200)) << "same target, nothing running";

    // Down from 1, reversed at 0.75, then back down: 150 ms for the rest.
    EXPECT_TRUE(f.Start(false, 200));
    clock.Advance(50);
    EXPECT_FLOAT_EQ(f.GetValue(), 0.75f);
    EXPECT_TRUE(f.Start(true, 200));
    clock.Advance(25);
    EXPECT_FLOAT_EQ(f.GetValue(), 0.875f);
    EXPECT_TRUE(f.Start(false, 200));
    clock.Advance(100);
    EXPECT_NEAR(f.GetValue(), 0.375f, 1e-6);
    clock.Advance(75);
    EXPECT_FLOAT_EQ(f.GetValue(), 0.0f);
    EXPECT_FALSE(f.Active);

    EXPECT_TRUE(f.Start(true, 0)) << "no duration: jumps";
    EXPECT_FLOAT_EQ(f.GetValue(), 1.0f);
}

TEST(FadeValue, KeepsMillisecondsAfterDaysOfRunning)
{
    test::TManualClock clock;
    // Five days on: a float of milliseconds would have lost single milliseconds by now.
    for (int i = 0; i < 5 * 24; ++i)
        clock.Advance(3600 * 1000);
    TFadeValue f;
    // Five days are 432,000,000 ms, where neighbouring float values lie 32 apart. The 1 ms and 3
    // ms steps of this 10 ms fade would vanish in a float time.
    f.Start(true, 10);
    clock.Advance(1);
    EXPECT_NEAR(f.GetValue(), 0.1f, 1e-6);
    clock.Advance(3);
    EXPECT_NEAR(f.GetValue(), 0.4f, 1e-6);
}

}  // namespace
}  // namespace kov
