// Fuzz target: the RIFF WAV reader on any bytes. A header it refuses leaves the stream where it
// was; one it takes plays at most its "data" chunk, and reading ends. A file cut inside a chunk
// header may raise the stream read error, nothing else.
#include "FuzzCommon.h"
#include "qxAudioSource.h"
#include "qxStream.h"
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    TRef<TStream> s = kov::fuzz::FuzzStream(data, size);
    try {
        TWavInfo info;
        const uint16_t tag = ReadWavHeader(*s, info);
        if (tag == 0) {
            fuzz::FuzzCheckUnmoved(*s, "refused, but the stream moved");
            return 0;
        }
        if (info.DataStart + info.DataSize > int64_t(size))
            fuzz::FuzzFail("the data chunk runs past the end");
        if (tag != 1)
            return 0;
        auto w = New<TWavAudioSource>(s, info, 0);
        std::vector<uint8_t> buf(4096);
        int64_t total = 0;
        for (;;) {
            const int32_t n = w->ReadAdvance(buf);
            if (n <= 0)
                break;
            total += n;
        }
        if (total > info.DataSize)
            fuzz::FuzzFail("played more than the data chunk");
    } catch (const EStreamReadError&) {
    }
    return 0;
}
