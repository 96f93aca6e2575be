// Fuzz target: bytes through the audio opener chain. The first byte picks the name the rest is
// opened under (".mp3", ".wav", ".m4a"), so libmpg123, FFmpeg and the WAV reader all see them.
// Whatever opens is read to its end (a bounded amount) and converted to the default format.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "MediaStartup.h"
#include "qxAudioSource.h"
#include "qxStream.h"
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::MediaModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 1)
        return 0;
    static const char16_t* const kNames[] = {u"f.mp3", u"f.wav", u"f.m4a"};
    const char16_t* name = kNames[data[0] % 3];
    TRef<TStream> s = kov::fuzz::FuzzStream(data + 1, size - 1);
    try {
        TRef<TAudioSource> a = OpenAudioStream(s, name, 0);
        if (!a)
            return 0;
        if (a->BytesPerFrame <= 0 || a->Format.SampleRate <= 0 ||
            a->Format.SampleRate > kMaxAudioSampleRate)
            fuzz::FuzzFail("a source without frames or with a wild rate");
        TRef<TAudioSource> c = ConvertAudioFormat(a, DefaultAudioFormat());
        TAudioSource* r = c ? c.Get() : a.Get();
        std::vector<uint8_t> buf(16384);
        // Lying lengths must not keep the fuzzer reading for ever: 4 MiB is plenty.
        for (int i = 0; i < 256; ++i)
            if (r->ReadAdvance(buf) < int32_t(buf.size()))
                break;
    } catch (const EStreamReadError&) {
    }
    return 0;
}
