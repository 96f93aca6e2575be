// Extension tests, time texts and the waveform cache holder.
#include "KovTest.h"
#include "KovWaveCacheHolder.h"
#include "qxFileExts.h"
#include "qxKovTimeText.h"
#include "qxWaveCache.h"
#include <array>
#include <thread>

namespace kov {
namespace {

TEST(DialogFilters, ExtensionsMatchInAnyCase)
{
    // Want is the index in ImageFileExts, or -1 for no match. The dot in C:\a.b\readme belongs to
    // a folder, so that name has no extension, and neither has one that ends in its dot. The rows
    // for tiff and TIF differ by one, which shows that the whole extension is compared and not its
    // start.
    struct TCase {
        const char16_t* Name;
        int32_t Want;
    } cases[] = {
        {u"/pics/Photo.JPG", 4}, {u"C:\\a.b\\readme", -1}, {u"name.", -1},
        {u"x.tiff", 9},          {u"x.TIF", 8},             {u"noext", -1},
    };
    for (const TCase& c : cases) {
        // Copying unit by unit into a narrow string is enough for the trace because the names are
        // plain ASCII.
        SCOPED_TRACE(std::string(c.Name, c.Name + std::char_traits<char16_t>::length(c.Name)));
        EXPECT_EQ(IndexOfFileExt(c.Name, ImageFileExts), c.Want);
    }
}

TEST(TimeTexts, DurationsDatesAndSizes)
{
    struct TCase {
        int64_t Ms;
        // Max is how many decimals may be shown and Min how many must stay. 61500 ms with 3 and 0
        // drops its trailing zeros to 1:01.5, while 3 and 2 keeps 1:01.50.
        int32_t Max, Min;
        // Without Hours the minutes run on, so 3723004 ms reads 62:03.004. Without Minutes all of
        // it is seconds, so 75000 ms reads 75.
        bool Minutes, Hours;
        const char16_t* Want;
    } cases[] = {
        {65250, 3, 3, true, true, u"1:05.250"},
        {61500, 3, 0, true, true, u"1:01.5"},
        {61500, 3, 2, true, true, u"1:01.50"},
        {61500, 0, 0, true, true, u"1:01"},
        {3723004, 3, 0, true, true, u"1:02:03.004"},
        {3723004, 3, 0, true, false, u"62:03.004"},
        {5000, 1, 0, true, false, u"5"},
        {75000, 0, 0, false, false, u"75"},
        {-1500, 1, 1, false, false, u"-1.5"},
        {-65250, 3, 3, true, true, u"-1:05.250"},
        {INT64_MIN, 3, 0, true, true, u"-2562047788015:12:55.808"},
    };
    // The INT64_MIN row is there because its magnitude does not fit in int64_t, so a plain
    // negation before formatting would overflow.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Ms);
        EXPECT_EQ(FormatTimeMs(c.Ms, c.Max, c.Min, c.Minutes, c.Hours), c.Want);
    }
    // The fraction is cut and not rounded: 59999 ms stays 00:59. Hours appear only from 3600000 ms
    // on.
    EXPECT_EQ(FormatTimeHMS(59999), u"00:59");
    EXPECT_EQ(FormatTimeHMS(3600000), u"1:00:00");
    EXPECT_EQ(FormatTimeHMS(-61000), u"-01:01");
    EXPECT_EQ(FormatTimeHMS(3599000), u"59:59");
    EXPECT_EQ(FormatPositionHMS(3599999), u"59:59.999");
    EXPECT_EQ(FormatPositionHMS(309040), u"05:09.040");
    EXPECT_EQ(FormatPositionHMS(3723004), u"1:02:03.004");
    EXPECT_EQ(FormatMinSec(0, 5), u"00:05");
    // Minutes are not carried into hours here.
    EXPECT_EQ(FormatMinSec(125, 30), u"125:30");
    EXPECT_EQ(MonthAbbrev(13), u"");
    const TLocalTime t{2024, 1, 5, 9, 5, 7};
    EXPECT_EQ(DateText(true, t), u"Jan 5, 2024");
    EXPECT_EQ(DateText(false, t), u"Jan5-2024");
    EXPECT_EQ(ClockText(t), u"9-05-07");
    int32_t m = 0, s = 0, ms = 0;
    // Each part carries the sign, so the parts add up to the input again: -60000 - 1000 - 500 =
    // -61500.
    SplitMs(-61500, m, s, ms);
    const std::array<int32_t, 3> parts{m, s, ms}, want{-1, -1, -500};
    EXPECT_EQ(parts, want);
    EXPECT_EQ(FormatFileSizeText(1023), u"1023 B");
    // Sizes are cut down to the whole unit, so one and a half KB reads as 1 KB.
    EXPECT_EQ(FormatFileSizeText(1536), u"1 KB");
    EXPECT_EQ(FormatFileSizeText(5 * 1024 * 1024 + 1), u"5 MB");
    EXPECT_EQ(FormatFileSizeText(3LL << 30), u"3 GB");
}

TEST(WaveCacheHolder, TwoThreadsMakeOneCache)
{
    TRef<TWaveCache> cache;
    // Each thread writes only its own slot and both are joined before the slots are read, so the
    // array needs no lock.
    TWaveCache* seen[2] = {};
    std::thread a([&] { EnsureWaveCache(cache); seen[0] = cache.Get(); });
    std::thread b([&] { EnsureWaveCache(cache); seen[1] = cache.Get(); });
    a.join();
    b.join();
    ASSERT_NE(cache.Get(), nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    TWaveCache* first = cache.Get();
    EnsureWaveCache(cache);
    EXPECT_EQ(cache.Get(), first) << "a cache already there is left alone";

    // The local reference keeps the object alive after the shared one is released, which is what
    // allows its state to be read below.
    SharedWaveCache() = cache;
    ReleaseSharedWaveCache(true);
    EXPECT_EQ(SharedWaveCache().Get(), nullptr);
    EXPECT_TRUE(cache->Terminated());
    EXPECT_NE(cache->State(), TActiveMonitor::msRunning) << "waited for the worker";
}

}  // namespace
}  // namespace kov
