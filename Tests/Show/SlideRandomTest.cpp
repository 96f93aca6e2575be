// Shuffles and the slide section map.
#include "KovTest.h"
#include "qxIni.h"
#include "qxKovSlideRandom.h"
#include "qyTypes.h"
#include <algorithm>
#include <array>
#include <map>
#include <numeric>

namespace kov {
namespace {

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
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_LE(items[i - 1].Key, items[i].Key);
    std::vector<int32_t> values;
    for (const TRandomKeyItem& it : items) {
        EXPECT_GE(it.Key, 0);
        EXPECT_LT(it.Key, 1000000);
        values.push_back(it.Value);
    }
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
    EXPECT_GT(high, 16777215 / 2);
}

TEST(SlideRandomList, SlidesTakeTheirOwnSectionsWithOrWithoutAProjectPath)
{
    for (const char16_t* path : {u"", u"/shows/a.kov"}) {
        SCOPED_TRACE(testing::Message() << "path " << (path[0] ? "set" : "empty"));
        TRef<TIniFile> ini = New<TIniFile>();
        if (path[0])
            ini->WriteString(u"Main", u"ProjectFilePath", path);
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

}  // namespace
}  // namespace kov
