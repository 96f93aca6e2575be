// WaveMapper - peak-map files: scanning and reading.
#include "WaveMapper.h"
#include "qxAudioSource.h"
#include "qxCompositeAudioSource.h"
#include "qxCompositeClasses.h"
#include "SysLock.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <climits>
#include <cstring>

namespace kov {

namespace {

// Builds and reads a peak map: a header, one signed byte per 16-bit stereo sample, then a summary
// of minimums and maximums per window of those bytes. Scan writes the samples first, reads them
// back to make the summary, and puts the real header in last, so an interrupted build is not
// accepted by Open. GetPeaks answers levels up to 8 from the sample area and higher ones from the
// summary, each through its own cached buffer. Open must succeed before GetPeaks can give
// anything.
constexpr char kWaveMapMagic[] = "WaveMapperContainer";  // 19 characters and a zero
constexpr int32_t kWaveMapVersion = 1;
constexpr int32_t kSourceReadBytes = 2 * kWaveMapBlockBytes;  // 16-bit samples of one block
constexpr int32_t kSummaryFlushBytes = 4096;
// R and S are 32-bit fields: the sample area stops short of the largest R whose S still fits.
constexpr int64_t kMaxSampleArea =
    (int64_t(INT32_MAX) / kWaveMapBlockBytes) * kWaveMapBlockBytes - kWaveMapBlockBytes;

// Writes the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
// GetInt32 is its inverse.
void PutInt32(uint8_t* p, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

int32_t GetInt32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift, since a top byte of 128 or more would
    // otherwise shift into the sign bit.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

TRef<TAudioSource> OpenScanSource(const UnicodeString& audio)
{
    // Fixing the scan to 16-bit stereo is what lets the map alternate its two channels byte by
    // byte, whatever the source holds.
    TAudioFormat target = DefaultAudioFormat();
    target.SampleRate = 44100;
    target.BitsPerSample = 16;
    target.Channels = 2;
    target.ChannelMask = 3;
    TRef<TAudioSource> src;
    try {
        if (IsCompositeText(audio))
            src = OpenCompositeSource(audio, 0, 44100);
        else
            src = OpenAudioSource(audio, 0);
        if (src)
            src = ConvertAudioFormat(std::move(src), target);
    } catch (const std::exception&) {
        src.Reset();  // a file that cannot be read scans as silence of no length
    }
    return src;
}

}  // namespace

void TwmBuffer::SetCapacity(int32_t n)
{
    // Twice the asked size is allocated, so a reload also brings in bytes beyond the current
    // request. Position -1 marks the contents as not loaded.
    Data.assign(size_t(std::max(0, n)) * 2, 0);
    FCapacity = std::max(0, n);
    Position = -1;
}

// --- scanning --------------------------------------------------------------------------------

TWmScan::TWmScan(TWmProgress progress) : FProgress(std::move(progress))
{
}

bool TWmScan::Report(int32_t value, bool force)
{
    if (!FProgress)
        return false;
    const uint32_t now = RawTimeMs();
    // Unsigned subtraction survives the wrap of the 32-bit clock: from 4294967290 to 10 gives 16
    // ms.
    if (!force && FReported && now - FLast <= uint32_t(IntervalMs))
        return false;
    FReported = true;
    FLast = now;
    bool cancel = false;
    FProgress(value, cancel);
    return cancel;
}

bool TWmScan::Scan(const UnicodeString& audio, const UnicodeString& peakFileName)
{
    TRef<TAudioSource> src = OpenScanSource(audio);
    TRef<TFileStream> out;
    try {
        out = OpenFileStreamWrite(peakFileName, true);
        // An all-zero header holds the place and fails Open's magic check until the real one is
        // written.
        uint8_t header[kWaveMapHeaderSize] = {};
        out->Write(std::span<const uint8_t>(header), kWaveMapHeaderSize);
        // Sample pass.
        int64_t r = 0;
        std::vector<uint8_t> in(kSourceReadBytes);
        std::vector<uint8_t> block(kWaveMapBlockBytes);
        // Without a source the loop is skipped and r stays 0, which still ends in a valid map of
        // no length.
        while (src && src->Position < src->Length && r < kMaxSampleArea) {
            const int32_t got = src->ReadAdvance(std::span(in.data(), in.size()));
            if (got <= 0)
                break;  // a source that stops early ends the sound there
            // A short read leaves the rest of the block silent, and the whole block is still
            // written and counted, so r stays a multiple of the block size.
            std::fill(block.begin(), block.end(), 0);
            // Two source bytes, low byte first, give one map byte: 0x34 0x12 is sample 0x1234. An
            // odd byte at the end is dropped.
            for (int32_t i = 0; i + 1 < got; i += 2)
                block[size_t(i / 2)] =
                    uint8_t(WaveMapByte(int16_t(uint16_t(in[size_t(i)] | in[size_t(i) + 1] << 8))));
            out->Write(std::span<const uint8_t>(block), kWaveMapBlockBytes);
            r += kWaveMapBlockBytes;
            // This pass fills the first 950 of 1000 progress steps; halfway through the source
            // reports 475.
            bool cancel = false;
            if (src->DurationMs > 0)
                cancel = Report(int32_t(src->GetPositionMs() / src->DurationMs * 950.0 + 0.5),
                                false);
            if (cancel)
                break;
        }
        // Summary pass.
        std::vector<uint8_t> window(kWaveMapWindowBytes);
        std::vector<uint8_t> summary;
        summary.reserve(kSummaryFlushBytes);
        int64_t read = 0, s = 0;
        bool last = false;
        // Runs at least once, so an empty sample area still gets one summary entry, the minimum
        // Open accepts.
        while (!last) {
            std::fill(window.begin(), window.end(), 0);
            // Reading and writing share one stream position, so it is set again before each
            // window; a flush below may have moved it.
            out->SetPosition(kWaveMapHeaderSize + read);
            const int64_t want = std::min<int64_t>(kWaveMapWindowBytes, r - read);
            if (want > 0 && out->Read(std::span(window.data(), window.size()), int32_t(want)) != want)
                return false;
            read += kWaveMapWindowBytes;
            last = read >= r;
            // Starting from zero means an entry's range includes silence even if each sample in
            // the window has the same sign.
            int8_t mn[2] = {0, 0}, mx[2] = {0, 0};
            for (int32_t i = 0; i < kWaveMapWindowBytes; ++i) {
                const int8_t v = int8_t(window[size_t(i)]);
                // Even bytes belong to the first channel and odd bytes to the second.
                mn[i & 1] = std::min(mn[i & 1], v);
                mx[i & 1] = std::max(mx[i & 1], v);
            }
            // This order, minimum then maximum for each channel, is the one GetPeaks relies on
            // when it reads an entry.
            for (int8_t v : {mn[0], mx[0], mn[1], mx[1]})
                summary.push_back(uint8_t(v));
            s += 4;
            if (int32_t(summary.size()) >= kSummaryFlushBytes || last) {
                // s already counts the entries waiting in summary, so their size is taken off: at
                // the first full flush s and the size are both 4096 and the write lands right
                // after the sample area.
                out->SetPosition(kWaveMapHeaderSize + r + s - int64_t(summary.size()));
                out->Write(std::span<const uint8_t>(summary), int32_t(summary.size()));
                summary.clear();
            }
            // The summary covers the last 50 steps: with r = 1024000 and s = 2000 the ratio is 1,
            // giving 950 + 25 = 975. An empty area is handled apart to avoid dividing by zero.
            const int32_t progress =
                r > 0 ? 950 + int32_t(double(s) * 512.0 / double(r) * 25.0 + 0.5) : 975;
            if (!last && Report(progress, false))
                return false;  // cancelled: no header, the file is not valid
        }
        uint8_t h[kWaveMapHeaderSize] = {};
        std::memcpy(h, kWaveMapMagic, sizeof kWaveMapMagic);
        PutInt32(h + 32, kWaveMapVersion);
        PutInt32(h + 36, int32_t(r));
        PutInt32(h + 40, int32_t(s));
        out->SetPosition(0);
        out->Write(std::span<const uint8_t>(h), kWaveMapHeaderSize);
        Report(1000, true);
        return true;
    } catch (const std::exception&) {
        return false;  // the file is left without a valid header
    }
}

// --- reading ---------------------------------------------------------------------------------

TWaveMapper::TWaveMapper() = default;

TWaveMapper::~TWaveMapper()
{
    Close();
}

void TWaveMapper::Close()
{
    FFile.Reset();
    FR = FS = 0;
    // Both caches are marked unloaded, or the next file opened would be answered with bytes of
    // this one.
    FSamples.Position = FSummary.Position = -1;
}

bool TWaveMapper::IsOpen() const
{
    return bool(FFile);
}

bool TWaveMapper::Open(const UnicodeString& fileName, int64_t& sampleAreaSize)
{
    Close();
    sampleAreaSize = 0;
    try {
        TRef<TFileStream> f = OpenFileStreamRead(fileName);
        if (!f)
            return false;
        uint8_t h[kWaveMapHeaderSize] = {};
        if (f->Read(std::span(h, sizeof h), kWaveMapHeaderSize) != kWaveMapHeaderSize)
            return false;
        // The compared length includes the terminating zero, so a longer text that merely begins
        // with the magic is refused.
        if (std::memcmp(h, kWaveMapMagic, sizeof kWaveMapMagic) != 0 ||
            GetInt32(h + 32) != kWaveMapVersion)
            return false;
        // The summary must have four bytes for each window begun, and at least one entry: a sample
        // area of two windows and a bit needs 12 bytes.
        const int64_t r = GetInt32(h + 36), s = GetInt32(h + 40);
        // Sizes must agree with each other and with the file: a damaged or hostile file is
        // refused (and rebuilt by its owner), never read past.
        if (r < 0 || s < 4 || s != 4 * std::max<int64_t>(1, (r + kWaveMapWindowBytes - 1) /
                                                               kWaveMapWindowBytes) ||
            kWaveMapHeaderSize + r + s > f->GetSize())
            return false;
        // Members change only after the checks have passed, so a refused file leaves the mapper
        // closed.
        FFile = std::move(f);
        FR = r;
        FS = s;
        sampleAreaSize = r;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int64_t TWaveMapper::ReadAt(int64_t offset, int8_t* to, int64_t count)
{
    if (!FFile || count <= 0)
        return 0;
    FFile->SetPosition(offset);
    const int32_t got = FFile->Read(std::span(reinterpret_cast<uint8_t*>(to), size_t(count)),
                                    int32_t(count));
    BytesRead += std::max(0, got);
    return std::max(0, got);
}

// The spans point into FMin and FMax, so they hold only until the next call. Each point gives two
// values per span, one for each channel, and positions are byte offsets in the sample area.
bool TWaveMapper::GetPeaks(std::span<const int8_t>& minimums, std::span<const int8_t>& maximums,
                           int64_t position, int32_t count, int32_t level)
{
    minimums = {};
    maximums = {};
    if (level < 0 || level >= kWaveMapLevels || count < 0 || !FFile)
        return false;
    position = std::max<int64_t>(0, position);
    // Checked in 64 bits so that 2 * count below cannot overflow an int.
    if (2 * int64_t(count) > INT32_MAX / 2)
        return false;
    FMin.Data.resize(size_t(2 * count));
    FMax.Data.resize(size_t(2 * count));
    LastLevel = level;
    if (level <= 8) {
        const int64_t n = int64_t(1) << level;
        // A point covers n samples per channel, 2n bytes. Rounding down to a whole point keeps its
        // samples the same while scrolling: at level 3, position 100 becomes 100 / 16 * 16 = 96.
        const int64_t start = position / (2 * n) * (2 * n);
        const int64_t need = 2 * n * count;
        LastStart = start;
        if (need > INT32_MAX / 2)
            return false;
        // Reloads only when the range is not wholly in memory. After a first request for 1000
        // bytes at 0 loads 2000, one at 608 is served from memory and one at 1200 is not.
        if (FSamples.Position < 0 || start < FSamples.Position ||
            start + need > FSamples.Position + int64_t(FSamples.Data.size())) {
            if (FSamples.Capacity() < need)
                FSamples.SetCapacity(int32_t(need));
            // Zeros go in first, so points beyond the end of the sample area show as silence; the
            // clamp gives a count of 0 when start is past the end.
            std::fill(FSamples.Data.begin(), FSamples.Data.end(), 0);
            const int64_t inArea = std::clamp<int64_t>(FR - start, 0, int64_t(FSamples.Data.size()));
            ReadAt(kWaveMapHeaderSize + start, FSamples.Data.data(), inArea);
            FSamples.Position = start;
        }
        // The cached block may begin before the requested start, so the difference is skipped.
        const int8_t* p = FSamples.Data.data() + (start - FSamples.Position);
        for (int32_t i = 0; i < count; ++i) {
            const int8_t* q = p + 2 * n * i;
            int8_t mn0 = q[0], mx0 = q[0], mn1 = q[1], mx1 = q[1];
            for (int64_t k = 1; k < n; ++k) {
                mn0 = std::min(mn0, q[2 * k]);
                mx0 = std::max(mx0, q[2 * k]);
                mn1 = std::min(mn1, q[2 * k + 1]);
                mx1 = std::max(mx1, q[2 * k + 1]);
            }
            FMin.Data[size_t(2 * i)] = mn0;
            FMax.Data[size_t(2 * i)] = mx0;
            FMin.Data[size_t(2 * i + 1)] = mn1;
            FMax.Data[size_t(2 * i + 1)] = mx1;
        }
    } else {
        const int64_t n = int64_t(1) << level;
        // Summary entries merged into one point: 1 at level 9, 4 at level 11.
        const int64_t d = int64_t(1) << (level - 9);
        // Rounds down to a multiple of two points. At level 9 position 3000 becomes 2048, which is
        // summary byte 8, the third entry.
        const int64_t start = position / (4 * n) * (4 * n);
        LastStart = start;
        const int64_t first = start / 256;  // summary byte offset: entry start / 1024, 4 bytes
        const int64_t need = 4 * d * count;
        if (need > INT32_MAX / 2)
            return false;
        // Unlike the sample cache, this one serves only the exact start it was loaded for. The
        // level may differ, since the summary bytes from a given start are the same for each of
        // the coarse levels.
        if (FSummary.Position != start ||
            need > int64_t(FSummary.Data.size())) {
            if (FSummary.Capacity() < need)
                FSummary.SetCapacity(int32_t(need));
            std::fill(FSummary.Data.begin(), FSummary.Data.end(), 0);
            const int64_t inArea = std::clamp<int64_t>(FS - first, 0, int64_t(FSummary.Data.size()));
            ReadAt(kWaveMapHeaderSize + FR + first, FSummary.Data.data(), inArea);
            FSummary.Position = start;
        }
        const int8_t* p = FSummary.Data.data();
        for (int32_t i = 0; i < count; ++i) {
            const int8_t* q = p + 4 * d * i;
            // An entry already holds minimums and maximums, so minimums are merged only with
            // minimums and maximums with maximums.
            int8_t mn0 = q[0], mx0 = q[1], mn1 = q[2], mx1 = q[3];
            for (int64_t k = 1; k < d; ++k) {
                mn0 = std::min(mn0, q[4 * k]);
                mx0 = std::max(mx0, q[4 * k + 1]);
                mn1 = std::min(mn1, q[4 * k + 2]);
                mx1 = std::max(mx1, q[4 * k + 3]);
            }
            FMin.Data[size_t(2 * i)] = mn0;
            FMax.Data[size_t(2 * i)] = mx0;
            FMin.Data[size_t(2 * i + 1)] = mn1;
            FMax.Data[size_t(2 * i + 1)] = mx1;
        }
    }
    minimums = std::span<const int8_t>(FMin.Data.data(), size_t(2 * count));
    maximums = std::span<const int8_t>(FMax.Data.data(), size_t(2 * count));
    return true;
}

bool TWaveMapper::BuildFile(const UnicodeString& audio, const UnicodeString& peakFileName,
                            TWmProgress progress)
{
    auto scan = New<TWmScan>(std::move(progress));
    // Limits progress calls to about one per 300 ms; the first report and the forced final one are
    // not held back.
    scan->IntervalMs = 300;
    return scan->Scan(audio, peakFileName);
}

}  // namespace kov
