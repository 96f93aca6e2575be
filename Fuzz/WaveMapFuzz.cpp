// Peak-map files of the shared waveform folder (other programs' runs, damaged disks): the bytes
// are written to a file that the mapper opens; an opened file is read at levels and positions the
// first bytes choose. Open refuses sizes that do not fit the file; GetPeaks answers count pairs
// or nothing, and never reads outside its caches. Nothing may raise.
#include "FuzzCommon.h"
#include "OsText.h"
#include "WaveMapper.h"
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static const std::string path =
        (kov::fuzz::FuzzScratch("kov-wavemap-fuzz") / "map.wmc").string();
    const uint8_t level = data[0], count = data[1];
    const uint16_t pos = uint16_t(data[2] | data[3] << 8);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 4, 1, size - 4, f);
        std::fclose(f);
    }
    TWaveMapper m;
    int64_t r = 0;
    if (!m.Open(FromOsText(path), r))
        return 0;
    if (r < 0 || 48 + r + m.SummaryAreaSize() > int64_t(size - 4))
        fuzz::FuzzFail("an opened file's areas pass its size");
    std::span<const int8_t> mn, mx;
    const bool ok = m.GetPeaks(mn, mx, int64_t(pos) * 37, count % 64, level % 21);
    if (ok != (level % 21 < kWaveMapLevels))
        fuzz::FuzzFail("levels 0..18 answer, others not");
    if (ok && (mn.size() != size_t(2 * (count % 64)) || mx.size() != mn.size()))
        fuzz::FuzzFail("not count pairs");
    return 0;
}
