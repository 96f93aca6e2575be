// Shuffles and the slide section map.
#include "KovTest.h"
#include "qxIni.h"
#include "qxKovSlideRandom.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <vector>

namespace kov {
namespace {

// Checks the random helpers and the mapping from slide indexes to ini sections. The shuffle tests
// look at fairness, at values being neither lost nor doubled, and at the limits of keys and seeds.
// The section tests compare the lookup of a single slide with the one that collects the sections
// of many slides in one call; both must give the same pointers, null included.
TEST(Shuffle, ReachesEveryOrderOfFourEvenly)
{
    SetRandSeed(12345);
    constexpr int kRounds = 240000;
    std::map<std::array<int32_t, 4>, int> seen;
    for (int r = 0; r < kRounds; ++r) {
        std::array<int32_t, 4> v = {0, 1, 2, 3};
        Shuffle(v.data(), 4);
        ++seen[v];
    }
    // Four values have 4! = 24 orders. Each is expected 240000 / 24 = 10000 times, and the 5
    // percent tolerance allows 9500 to 10500.
    ASSERT_EQ(seen.size(), 24u);
    for (const auto& [order, count] : seen) {
        EXPECT_NEAR(count, kRounds / 24, kRounds / 24 * 0.05)
            << order[0] << order[1] << order[2] << order[3];
    }
}

TEST(Shuffle, ConsecutiveShufflesDoNotRepeatAnOrder)
{
    // Shuffles made within one millisecond must still differ.
    std::vector<int32_t> a(64), b(64);
    std::iota(a.begin(), a.end(), 0);
    std::iota(b.begin(), b.end(), 0);
    Shuffle(a);
    Shuffle(b);
    // Both vectors start as 0 to 63, so a difference can only come from the shuffles; a chance
    // match among 64! orders is negligible.
    EXPECT_NE(a, b);
    std::sort(a.begin(), a.end());
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_EQ(a[size_t(i)], i);  // still a permutation
}

TEST(Shuffle, NoneOrOneValueStays)
{
    int32_t one = 7;
    Shuffle(&one, 1);
    EXPECT_EQ(one, 7);
    // A count of 0 and a null pointer with a count of 5 must both return without touching memory.
    Shuffle(&one, 0);
    Shuffle(nullptr, 5);
    EXPECT_EQ(one, 7);
}

TEST(Shuffle, RandomKeysEndSortedAndKeepEveryValue)
{
    std::vector<TRandomKeyItem> items(1000);
    for (int32_t i = 0; i < 1000; ++i)
        items[size_t(i)].Value = i;
    ShuffleByRandomKeys(items);
    // Equal neighbours are allowed, because 1000 draws from 1000000 possible keys may well contain
    // a duplicate.
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_LE(items[i - 1].Key, items[i].Key);
    std::vector<int32_t> values;
    for (const TRandomKeyItem& it : items) {
        EXPECT_GE(it.Key, 0);
        EXPECT_LT(it.Key, 1000000);
        values.push_back(it.Value);
    }
    // The values went in ascending, so finding them still sorted would mean that the keys had not
    // moved them.
    EXPECT_FALSE(std::is_sorted(values.begin(), values.end()));
    std::sort(values.begin(), values.end());
    for (int32_t i = 0; i < 1000; ++i)
        EXPECT_EQ(values[size_t(i)], i);
}

TEST(Shuffle, Seed24StaysInItsRange)
{
    int32_t high = 0;
    for (int i = 0; i < 10000; ++i) {
        const int32_t s = RandomSeed24();
        ASSERT_GE(s, 0);
        ASSERT_LE(s, 16777215);
        high = std::max(high, s);
    }
    // 16777215 is 2^24 - 1. With 10000 draws the highest must pass the middle, which a generator
    // leaving the top bit unset would fail.
    EXPECT_GT(high, 16777215 / 2);
}

TEST(SlideRandomList, SlidesTakeTheirOwnSectionsWithOrWithoutAProjectPath)
{
    for (const char16_t* path : {u"", u"/shows/a.kov"}) {
        SCOPED_TRACE(testing::Message() << "path " << (path[0] ? "set" : "empty"));
        TRef<TIniFile> ini = New<TIniFile>();
        if (path[0])
            ini->WriteString(u"Main", u"ProjectFilePath", path);
        // Slide numbers are one-based while indexes start at 0, and case does not matter: index 2
        // finds "slide3". Index 1 gives null because there is no Slide2.
        TIniSection* s1 = ini->ForceSection(u"Slide1");
        TIniSection* s3 = ini->ForceSection(u"slide3");
        EXPECT_EQ(TSlideRandomList::GetSlideSection(ini.Get(), 0), s1);
        EXPECT_EQ(TSlideRandomList::GetSlideSection(ini.Get(), 1), nullptr);
        EXPECT_EQ(TSlideRandomList::GetSlideSection(ini.Get(), 2), s3);
        EXPECT_EQ(TSlideRandomList::GetSlideSection(ini.Get(), -1), nullptr);
        // A hostile index is answered without growing a map to it.
        EXPECT_EQ(TSlideRandomList::GetSlideSection(ini.Get(), INT32_MAX), nullptr);
        EXPECT_EQ(TSlideRandomList::GetSectionIndex(ini.Get(), 2000000000), 2000000000);
    }
    EXPECT_EQ(TSlideRandomList::GetSlideSection(nullptr, 0), nullptr);
}

// The sections found together are the ones each slide's lookup finds, for names that are
// slides' in any case, twice, with leading zeros, signs or other endings, with a name that only
// folding could tell (the lookups themselves are taken then), and with a project path.
TEST(SlideRandomList, SectionsFoundTogetherAreEachSlidesOwn)
{
    // Index 8 asks for Slide9, the last of the nine requested; Slide10 lies just past them, and
    // Slide9999999999 does not fit 32 bits.
    const char* names[] = {"Slide1", "SLIDE2", "Slide02", "slide3", "Slide3", "Slide4x",
                           "Slide-5", "Slides6", "Slide 7", "Slide10", "Slide9", "Slide0",
                           "Slide9999999999", "xSlide8", "8"};
    for (const char* odd : {"", "\xC5\xBFlide8", "Caf\xC3\xA9"}) {
        for (const char16_t* path : {u"", u"/shows/a.kov"}) {
            SCOPED_TRACE(testing::Message() << "odd '" << odd << "' path " << (path[0] ? 1 : 0));
            TRef<TIniFile> ini = New<TIniFile>();
            if (path[0])
                ini->WriteString(u"Main", u"ProjectFilePath", path);
            for (const char* name : names)
                ini->ForceSection(UTF8ToUnicode(name));
            if (odd[0])
                ini->ForceSection(UTF8ToUnicode(odd));
            constexpr int32_t kCount = 9;
            // The result has one entry for each requested slide, so a slide without a section
            // holds null and the positions stay equal to the slide indexes.
            const std::vector<TIniSection*> all = TSlideRandomList::GetSlideSections(ini.Get(), kCount);
            ASSERT_EQ(all.size(), size_t(kCount));
            for (int32_t i = 0; i < kCount; ++i)
                EXPECT_EQ(all[size_t(i)], TSlideRandomList::GetSlideSection(ini.Get(), i)) << i;
            EXPECT_EQ(all[2], TIniFile::FindSection(ini.Get(), u"Slide3"));
            EXPECT_NE(all[8], nullptr);
            EXPECT_TRUE(TSlideRandomList::GetSlideSections(ini.Get(), 0).empty());
        }
    }
    EXPECT_TRUE(TSlideRandomList::GetSlideSections(nullptr, 3).empty());
}

}  // namespace
}  // namespace kov
