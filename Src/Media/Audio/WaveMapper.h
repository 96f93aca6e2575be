// WaveMapper - peak-map files: a sound reduced to one signed byte per sample and channel (44100
// Hz stereo) followed by minimum and maximum summaries per 512 frames, written once per audio file
// and read back as the minimum and maximum per point at 19 levels of detail.
//
// TWmScan writes a file from an audio file or a mix description (a worker's job: it reports
// progress and may be cancelled); TWaveMapper reads one, keeping two read caches so a timeline
// scrolling at one level does not read the file again. Neither is shared between threads. Not the
// cache folder that keeps these files (qxWaveCache).
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kov {

class TFileStream;

// The file's layout.
constexpr int32_t kWaveMapHeaderSize = 48;
constexpr int32_t kWaveMapBlockBytes = 8820;   // 100 ms of byte samples, stereo
constexpr int32_t kWaveMapWindowBytes = 1024;  // sample bytes per summary entry
constexpr int32_t kWaveMapLevels = 19;         // 0 .. 18

// One signed byte of a 16-bit sample: divided by 256, truncated toward zero.
inline int8_t WaveMapByte(int16_t sample)
{
    return int8_t(sample / 256);
}

// A read cache: 2 x capacity bytes, the position of what it holds (-1: nothing).
class TwmBuffer {
public:
    explicit TwmBuffer(int32_t capacity = 100000) { SetCapacity(capacity); }
    void SetCapacity(int32_t n);
    int32_t Capacity() const { return FCapacity; }
    std::vector<int8_t> Data;
    int64_t Position = -1;

private:
    int32_t FCapacity = 0;
};

// Progress in thousandths (0 .. 1000); setting cancel stops the scan.
using TWmProgress = std::function<void(int32_t thousandths, bool& cancel)>;

class TWmScan : public TRefObject {
public:
    // progress may be empty; the interval is measured on RawTimeMs (the manual clock in tests).
    explicit TWmScan(TWmProgress progress);
    // Writes peakFileName from audio (a mix description or a file name): true when the file
    // is complete. A cancel in the sample pass still completes the file from what was read; a
    // cancel in the summary pass, or an error, leaves no valid header. Raises nothing.
    bool Scan(const UnicodeString& audio, const UnicodeString& peakFileName);

    int32_t IntervalMs = 300;

private:
    bool Report(int32_t value, bool force);
    TWmProgress FProgress;
    uint32_t FLast = 0;
    bool FReported = false;
};

class TWaveMapper {
public:
    TWaveMapper();
    ~TWaveMapper();
    TWaveMapper(const TWaveMapper&) = delete;
    TWaveMapper& operator=(const TWaveMapper&) = delete;

    // Opens a peak-map file: true (sampleAreaSize = R) when its header is valid and R and S fit
    // the file; else false, R = 0, nothing open.
    bool Open(const UnicodeString& fileName, int64_t& sampleAreaSize);
    void Close();
    bool IsOpen() const;
    // count points of 2^level frames from byte position of the sample area: minimums and
    // maximums hold count pairs (channel 0, channel 1), valid until the next call. False (both
    // empty) for a level outside 0..18, a negative count or a closed mapper.
    bool GetPeaks(std::span<const int8_t>& minimums, std::span<const int8_t>& maximums,
                  int64_t position, int32_t count, int32_t level);
    // Scans audio into peakFileName (TWmScan with a 300 ms interval).
    static bool BuildFile(const UnicodeString& audio, const UnicodeString& peakFileName,
                          TWmProgress progress);

    int64_t SampleAreaSize() const { return FR; }
    int64_t SummaryAreaSize() const { return FS; }
    // Bytes read from the file so far (tests see the caches work).
    int64_t BytesRead = 0;
    int64_t LastStart = 0;
    int32_t LastLevel = 0;

private:
    int64_t ReadAt(int64_t offset, int8_t* to, int64_t count);
    TRef<TFileStream> FFile;
    int64_t FR = 0, FS = 0;
    TwmBuffer FSamples, FSummary, FMin, FMax;
};

}  // namespace kov
