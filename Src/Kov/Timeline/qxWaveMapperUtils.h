// qxWaveMapperUtils - peak reduction of one waveform tile: the minimum and maximum of every pixel
// column at a given zoom, read from the coarsest level of a peak map that still gives one to
// two groups of samples per pixel.
//
// TWavePeakReader is what the reduction reads from: the peak-map file (TWaveMapReader) or, in
// tests, a made-up source. Columns are byte pairs (minimum, maximum) with 127 as the zero line.
// One thread at a time.
#pragma once
#include "SysObj.h"
#include "WaveMapper.h"
#include <cstdint>
#include <span>

namespace kov {

struct TPeakColumn {
    uint8_t Min = 127, Max = 127;
};

// The peaks of count groups of 2^level frames from byte position of the sample area, as
// TWaveMapper::GetPeaks gives them (channel 0 and 1 interleaved).
class TWavePeakReader : public TRefObject {
public:
    virtual bool GetPeaks(std::span<const int8_t>& minimums, std::span<const int8_t>& maximums,
                          int64_t position, int32_t count, int32_t level) = 0;
};

// A peak-map file opened on construction (an unreadable file answers nothing).
class TWaveMapReader : public TWavePeakReader {
public:
    explicit TWaveMapReader(const UnicodeString& fileName);
    bool GetPeaks(std::span<const int8_t>& minimums, std::span<const int8_t>& maximums,
                  int64_t position, int32_t count, int32_t level) override;
    bool IsOpen() const { return FMap.IsOpen(); }

private:
    TWaveMapper FMap;
};

// The level whose groups are one to two per pixel at scale pixels per sample (0..18).
int32_t TilePeakLevel(double scale);

// Fills columns first .. first + count - 1 of buffer from map, sample start at the first
// column, scale pixels per sample; mode 0 channel 0, 1 channel 1, else both. False when the
// map gave nothing. The buffer must hold the columns (assertion).
bool GetTilePeaks(TWavePeakReader* map, int64_t start, int32_t first, int32_t count,
                  double scale, int32_t mode, std::span<TPeakColumn> buffer);

}  // namespace kov
