// qxReverseAudioSource - plays the first DurationMs of a source from their end to their start.
//
// On first use it caches that much of the inner source in memory (never more: the rest of a
// long file is not read), then serves blocks from the end of the cache backwards. One thread
// at a time.
#pragma once
#include "qxAudioSource.h"
#include <memory>

namespace kov {

class TMemoryStream;

class TReverseAudioSource : public TBlockAudioSource {
public:
    TReverseAudioSource(TRef<TAudioSource> source, double durationMs);
    void Dispose() override;

protected:
    virtual TRef<TMemoryStream> CreateCache();
    virtual void ReleaseCache();
    int32_t NextBlock(uint8_t*& data) override;

private:
    void FillCache();
    TRef<TAudioSource> FSource;
    TRef<TMemoryStream> FCache;
    std::unique_ptr<uint8_t[]> FBuffer;
    int32_t FBufferBytes = 0;
    int64_t FReadPos = 0;
};

}  // namespace kov
