// Peak reduction of waveform tiles over hostile peak-map files: the input is the file (after
// four bytes choosing the zoom, the start sample and the channel mode), read through the
// peak-map reader at the level the zoom asks for. Checks that every column stays ordered.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "MediaStartup.h"
#include "OsText.h"
#include "qxWaveMapperUtils.h"
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing({ImagingModuleSteps(), MediaModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // A zoom from 1e-7 to 44 pixels per millisecond, a start anywhere in 2^31 samples.
    const double scale = std::exp2(-double(data[0] % 30)) / (1 + data[1] % 7);
    const int64_t start = (int64_t(data[2]) << 23) * (data[3] & 1 ? 1 : -1) + data[3] * 997;
    const int32_t mode = data[3] % 3;
    static const std::string path = (kov::fuzz::FuzzScratch("wavetiles-fuzz") / "map.wmc").string();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 4, 1, size - 4, f);
        std::fclose(f);
    }
    auto reader = New<TWaveMapReader>(FromOsText(path));
    TPeakColumn columns[276];
    GetTilePeaks(reader.Get(), start, 0, 256, scale, mode, columns);
    GetTilePeaks(reader.Get(), start / 3, 10, 266, scale * 1.5, mode, columns);
    for (const TPeakColumn& c : columns)
        if (c.Min > c.Max)
            fuzz::FuzzFail("a column's minimum lies above its maximum");
    return 0;
}
