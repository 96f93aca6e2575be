/*
 * Reduces stored sample peaks to a minimum and maximum byte per pixel column. GetTilePeaks picks a
 * level through TilePeakLevel, reads the groups from a TWavePeakReader and folds them into columns
 * with MergePeakColumn. Peaks stay signed until that last step, which shifts them by 127 so that
 * silence lands on the zero line.
 */
#include "qxWaveMapperUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Sets (or widens) a column by two signed peaks.
void MergePeakColumn(TPeakColumn& c, int32_t a, int32_t b, bool set)
{
    // The shift maps -127..127 to 0..254; -128 would become -1 and wrap to 255 in the cast, so it
    // is clamped to 0 first.
    const uint8_t mn = uint8_t(std::max(0, std::min(a, b) + 127));
    const uint8_t mx = uint8_t(std::min(255, std::max(a, b) + 127));
    if (set) {
        c.Min = mn;
        c.Max = mx;
    } else {
        c.Min = std::min(c.Min, mn);
        c.Max = std::max(c.Max, mx);
    }
}

}  // namespace

TWaveMapReader::TWaveMapReader(const UnicodeString& fileName)
{
    int64_t size = 0;
    FMap.Open(fileName, size);
}

bool TWaveMapReader::GetPeaks(std::span<const int8_t>& minimums,
                              std::span<const int8_t>& maximums, int64_t position, int32_t count,
                              int32_t level)
{
    if (!FMap.IsOpen())
        return false;
    return FMap.GetPeaks(minimums, maximums, position, count, level) && !minimums.empty();
}

int32_t TilePeakLevel(double scale)
{
    // At scale 0.1 the loop passes 1/2, 1/4 and 1/8 and stops at i = 3, since 1/16 is below 0.1:
    // groups of 8 samples, 0.8 pixel wide.
    int32_t i = 0;
    while (i < kWaveMapLevels - 1 && 1.0 / std::exp2(i + 1) > scale)
        ++i;
    return i;
}

bool GetTilePeaks(TWavePeakReader* map, int64_t start, int32_t first, int32_t count,
                  double scale, int32_t mode, std::span<TPeakColumn> buffer)
{
    KOV_ASSERT_MSG(first >= 0 && count >= 0 && int64_t(buffer.size()) - first >= count,
                   "qxWaveMapperUtils: the peak buffer is too small");
    if (!map || count == 0 || !(scale > 0))
        return false;
    const int32_t level = TilePeakLevel(scale);
    const int64_t group = int64_t(1) << level;
    const double perPixel = 1.0 / (double(group) * scale);  // groups per pixel, at most 2
    int64_t p;
    double groups;
    if (level < 9) {
        p = (2 * std::max<int64_t>(0, start)) / group * group;
        groups = std::ceil(count * perPixel);
    } else {
        p = (2 * std::max<int64_t>(0, start)) / (4 * group) * (4 * group);
        groups = std::ceil((count + 4) * perPixel);
    }
    // The cap keeps the conversion from double to int32 in range at extreme zooms.
    const int32_t n = int32_t(std::min(groups, 1e7));
    std::span<const int8_t> mins, maxs;
    if (!map->GetPeaks(mins, maxs, p, n, level) || mins.empty() || maxs.size() < mins.size())
        return false;
    const int32_t got = int32_t(std::min<size_t>(size_t(n), mins.size() / 2));
    const double g0 = double(p) / double(group * 2) / perPixel;
    // Just the fraction of the pixel position is kept, so the first group falls into column 0.
    double t = g0 - std::floor(g0);
    const double step = 1.0 / perPixel;
    int32_t w = -1, m = 0, lo = 127, hi = -128;
    for (int32_t g = 0; g < got; ++g) {
        const int32_t a0 = mins[size_t(2 * g)], a1 = mins[size_t(2 * g + 1)];
        const int32_t b0 = maxs[size_t(2 * g)], b1 = maxs[size_t(2 * g + 1)];
        if (mode == 0) {
            lo = std::min(lo, a0);
            hi = std::max(hi, b0);
        } else if (mode == 1) {
            lo = std::min(lo, a1);
            hi = std::max(hi, b1);
        } else {
            lo = std::min({lo, a0, a1});
            hi = std::max({hi, b0, b1});
        }
        const int32_t px = int32_t(std::floor(t));
        // The midpoint (m + lo) / 2 joins neighbouring columns: with a previous maximum of 20 and
        // a new minimum of 60, the old column grows up to 40 and the new one down to 40.
        if (px != w) {
            if (w > 0 && w < count)
                MergePeakColumn(buffer[size_t(first + w)], m, (m + lo) / 2, false);
            w = px;
            if (w >= 0 && w < count) {
                TPeakColumn& c = buffer[size_t(first + w)];
                MergePeakColumn(c, lo, hi, true);
                MergePeakColumn(c, (m + lo) / 2, lo, false);
            }
            m = hi;
            lo = 127;
            hi = -128;
        }
        t += step;
    }
    return true;
}

}  // namespace kov
