// qxReverseAudioSource - a source played backwards.
#include "qxReverseAudioSource.h"
#include "qyMusic3.h"
#include "qxStream.h"
#include <algorithm>
#include <cstring>

namespace kov {

namespace {
// Plays a source backwards although it is read forwards. The first NextBlock has FillCache copy up
// to Length bytes into memory and let the source go; each call then moves FReadPos one block
// towards 0, reads that block from the cache and reverses its frames in FBuffer, which serves both
// for filling and for playing.
constexpr int32_t kReverseBlockFrames = 4096;
}

TReverseAudioSource::TReverseAudioSource(TRef<TAudioSource> source, double durationMs)
    : TBlockAudioSource(source->Format, durationMs, 0), FSource(std::move(source))
{
    KOV_ASSERT(BytesPerFrame > 0);
    FBufferBytes = kReverseBlockFrames * BytesPerFrame;
    FBuffer = std::make_unique<uint8_t[]>(size_t(FBufferBytes));
    FReadPos = std::max<int64_t>(Length, 0);
}

void TReverseAudioSource::Dispose()
{
    ReleaseCache();
    FSource.Reset();
    FBuffer.reset();
    TBlockAudioSource::Dispose();
}

TRef<TMemoryStream> TReverseAudioSource::CreateCache()
{
    return New<TMemoryStream>();
}

void TReverseAudioSource::ReleaseCache()
{
    FCache.Reset();
}

void TReverseAudioSource::FillCache()
{
    FCache = CreateCache();
    // Only the part that plays is cached: the rest of the file is never read.
    int64_t left = Length;
    while (left > 0) {
        const int32_t want = int32_t(std::min<int64_t>(left, FBufferBytes));
        const int32_t n = FSource->ReadAdvance(std::span<uint8_t>(FBuffer.get(), size_t(want)));
        if (n <= 0)
            break;
        // A cache that cannot grow further ends what plays (its start stays silent).
        if (FCache->Write(std::span<const uint8_t>(FBuffer.get(), size_t(n)), n) != n)
            break;
        left -= n;
    }
    FSource.Reset();
}

int32_t TReverseAudioSource::NextBlock(uint8_t*& data)
{
    if (!FCache)
        FillCache();
    int32_t n = FBufferBytes;
    // With Length 40000 and 16384-byte blocks FReadPos goes 40000, 23616, 7232, 0: the last block
    // is the 7232 bytes left, and the call after it returns 0.
    if (FReadPos < n) {
        n = int32_t(FReadPos);
        FReadPos = 0;
    } else {
        FReadPos -= n;
    }
    if (n <= 0)
        return 0;
    int32_t got = 0;
    if (FReadPos < FCache->GetSize()) {
        FCache->SetPosition(FReadPos);
        got = std::max(FCache->Read(std::span<uint8_t>(FBuffer.get(), size_t(n)), n), 0);
    }
    if (got < n)
        std::memset(FBuffer.get() + got, 0, size_t(n - got));
    // All n bytes are reversed, not just the got bytes read, so the zeros standing for a missing
    // end of the source play before the sound that precedes it.
    if (got > 0)
        ReverseFrames(FBuffer.get(), n, BytesPerFrame);
    data = FBuffer.get();
    return n;
}

}  // namespace kov
