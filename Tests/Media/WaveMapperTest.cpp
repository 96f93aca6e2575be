// Peak-map files: sizes of the two areas, the byte of a sample, peaks at every level against a
// plain minimum and maximum over the file's own bytes, the header rules, cancelling, and files
// whose sizes do not fit.
#include "AudioTestUtil.h"
#include "KovTest.h"
#include "SysLock.h"
#include "WaveMapper.h"
#include <filesystem>
#include <fstream>
#include <random>

namespace kov {
namespace {

namespace fs = std::filesystem;

// Each instance has a temporary folder of its own, so the default names in.wav and out.wmc do not
// collide between tests.
struct TPeakCase {
    test::TTempFolder Tmp;
    std::u16string Wav(const std::vector<int16_t>& stereo, const char* name = "in.wav")
    {
        test::TWavSpec s;
        s.Data = test::Bytes16(stereo);
        const std::vector<uint8_t> bytes = test::WavBytes(s);
        std::ofstream(Tmp.Path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return Tmp / name;
    }
    std::u16string Peaks(const char* name = "out.wmc") { return Tmp / name; }
};

// Interleaved stereo noise over the full 16-bit range, -32768 included. The fixed seed repeats the
// same samples on each run with the same standard library.
std::vector<int16_t> Noise(size_t frames)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<int16_t> s(frames * 2);
    for (int16_t& v : s)
        v = int16_t(d(rng));
    return s;
}

TEST(WaveMapper, OneSecondGivesTheAreasOfItsBlocks)
{
    TPeakCase c;
    const auto in = c.Wav(std::vector<int16_t>(44100 * 2, 1000));
    ASSERT_TRUE(TWaveMapper::BuildFile(in, c.Peaks(), {}));
    TWaveMapper m;
    int64_t r = 0;
    ASSERT_TRUE(m.Open(c.Peaks(), r));
    // One byte is kept for each 16-bit sample: 44100 frames x 2 channels = 88200.
    EXPECT_EQ(r, 88200);
    // A summary entry takes 4 bytes and covers 512 frames, or 1024 bytes of the first area. 88200
    // / 1024 is 86.1, so 87 entries are needed, the last one partly filled: 87 x 4 = 348.
    EXPECT_EQ(m.SummaryAreaSize(), 348);
    EXPECT_EQ(int64_t(fs::file_size(c.Tmp.Path() / "out.wmc")), 48 + 88200 + 348);
}

TEST(WaveMapper, SamplesBecomeBytesTowardZero)
{
    // The sample is divided by 256 and the fraction dropped. An arithmetic shift would turn -1
    // into -1 instead of 0.
    EXPECT_EQ(WaveMapByte(-1), 0);
    EXPECT_EQ(WaveMapByte(-256), -1);
    EXPECT_EQ(WaveMapByte(32767), 127);
    EXPECT_EQ(WaveMapByte(-32768), -128);
    TPeakCase c;
    ASSERT_TRUE(TWaveMapper::BuildFile(c.Wav({-1, -256, 32767, 255}), c.Peaks(), {}));
    const auto b = test::FileBytes(c.Peaks());
    // The 48-byte header is followed by one byte for each of the four samples, which makes 52.
    ASSERT_GE(b.size(), 52u);
    EXPECT_EQ(int8_t(b[48]), 0);
    EXPECT_EQ(int8_t(b[49]), -1);
    EXPECT_EQ(int8_t(b[50]), 127);
    EXPECT_EQ(int8_t(b[51]), 0);
}

TEST(WaveMapper, PeaksAtEveryLevelAreTheMinimumAndMaximumOfTheBytes)
{
    TPeakCase c;
    ASSERT_TRUE(TWaveMapper::BuildFile(c.Wav(Noise(44100 * 3)), c.Peaks(), {}));
    const auto file = test::FileBytes(c.Peaks());
    TWaveMapper m;
    int64_t r = 0;
    ASSERT_TRUE(m.Open(c.Peaks(), r));
    // Bytes past the first area count as 0. High levels need this, since their points can reach
    // beyond the 264600 bytes of this file.
    auto byteAt = [&](int64_t i) -> int8_t { return i < r ? int8_t(file[size_t(48 + i)]) : 0; };
    for (int32_t level = 0; level < kWaveMapLevels; ++level) {
        SCOPED_TRACE(level);
        // A point at a level covers 2^level frames, which is twice as many bytes in stereo.
        const int64_t n = int64_t(1) << level;
        const int32_t count = level < 9 ? 20 : 3;
        // Below level 9 the position lies one byte inside the eighth point, to show that it is
        // rounded down. At level 3, n is 8, so position 113 has to give the peaks from byte 112
        // on.
        const int64_t position = level < 9 ? 2 * n * 7 + 1 : 0;
        std::span<const int8_t> mn, mx;
        ASSERT_TRUE(m.GetPeaks(mn, mx, position, count, level));
        ASSERT_EQ(mn.size(), size_t(2 * count));
        const int64_t start = level < 9 ? position / (2 * n) * (2 * n) : 0;
        for (int32_t i = 0; i < count; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                int8_t lo = 0, hi = 0;
                if (level < 9) {
                    // Below level 9 the range starts from the point's own first byte. A point with
                    // values from 5 to 9 has the minimum 5 here, but 0 from level 9 on.
                    lo = hi = byteAt(start + 2 * n * i + ch);
                } else {
                    lo = hi = 0;  // the summary counts 0 in
                }
                for (int64_t k = 0; k < n; ++k) {
                    const int8_t v = byteAt(start + 2 * n * i + 2 * k + ch);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                EXPECT_EQ(mn[size_t(2 * i + ch)], lo) << "point " << i << " channel " << ch;
                EXPECT_EQ(mx[size_t(2 * i + ch)], hi) << "point " << i << " channel " << ch;
            }
    }
    std::span<const int8_t> mn, mx;
    // Level 19 is out of range: the call fails and leaves the span empty.
    EXPECT_FALSE(m.GetPeaks(mn, mx, 0, 10, 19));
    EXPECT_TRUE(mn.empty());
    // Level 9, ten points: the first ten summary entries (40 bytes).
    ASSERT_TRUE(m.GetPeaks(mn, mx, 0, 10, 9));
    for (int i = 0; i < 10; ++i) {
        // The first byte of an entry is the left minimum and the fourth is the right maximum. The
        // summary begins right after the r bytes of the first area.
        EXPECT_EQ(mn[size_t(2 * i)], int8_t(file[size_t(48 + r + 4 * i)]));
        EXPECT_EQ(mx[size_t(2 * i + 1)], int8_t(file[size_t(48 + r + 4 * i + 3)]));
    }
}

TEST(WaveMapper, HeaderRulesAndSizesThatDoNotFitAreRefused)
{
    TPeakCase c;
    ASSERT_TRUE(TWaveMapper::BuildFile(c.Wav(Noise(4410)), c.Peaks(), {}));
    const auto good = test::FileBytes(c.Peaks());
    struct Case {
        size_t Offset;
        uint8_t Value;
        const char* Why;
    };
    // Bytes 39 and 43 are the top bytes of R and S, so 0x7F makes either one huge. For 4410 frames
    // R is 8820, or 0x2274. Setting byte 37 to 1 makes it 0x0174 = 372, which fits in the file but
    // needs one summary entry, not nine.
    const Case kCases[] = {
        {19, 1, "a byte after the magic"},
        {32, 2, "another version"},
        {39, 0x7F, "R past the file"},
        {43, 0x7F, "S past the file"},
        {37, 0x01, "R and S disagree"},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.Why);
        // Each case starts from the good bytes, so the one changed byte alone explains the
        // refusal.
        auto b = good;
        b[k.Offset] = k.Value;
        std::ofstream(c.Tmp.Path() / "bad.wmc", std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        TWaveMapper m;
        // Starting at 1 shows that a failed Open sets r to 0 and does not just leave it alone.
        int64_t r = 1;
        EXPECT_FALSE(m.Open(c.Peaks("bad.wmc"), r));
        EXPECT_EQ(r, 0);
        EXPECT_FALSE(m.IsOpen());
    }
    // These 10 bytes are fewer than the 48 of a header.
    std::ofstream(c.Tmp.Path() / "short.wmc") << "WaveMapper";
    TWaveMapper m;
    int64_t r = 0;
    EXPECT_FALSE(m.Open(c.Peaks("short.wmc"), r));
}

TEST(WaveMapper, ACancelInTheSummaryPassLeavesNoHeader)
{
    // Manual time is a global switch. It is turned off again before the ASSERT below, which could
    // leave the test early.
    SetManualTime(true);
    TPeakCase c;
    const auto in = c.Wav(Noise(44100 * 2));
    std::vector<int32_t> seen;
    auto scan = New<TWmScan>([&](int32_t v, bool& cancel) {
        seen.push_back(v);
        AdvanceManualTime(301);  // every next step may report
        // Steps up to 950 go on, so the scan has written data by the time it is cancelled.
        cancel = v > 950;
    });
    EXPECT_FALSE(scan->Scan(in, c.Peaks()));
    SetManualTime(false);
    TWaveMapper m;
    int64_t r = 0;
    EXPECT_FALSE(m.Open(c.Peaks(), r));
    ASSERT_FALSE(seen.empty());
    // The first report came before the cancelling range, so the scan was not stopped at its very
    // first step.
    EXPECT_LE(seen.front(), 950);
    const auto b = test::FileBytes(c.Peaks());
    // The header's place still holds 48 zero bytes after the cancel, and that is why Open refuses
    // the unfinished file.
    EXPECT_TRUE(std::all_of(b.begin(), b.begin() + 48, [](uint8_t x) { return x == 0; }));
}

}  // namespace
}  // namespace kov
