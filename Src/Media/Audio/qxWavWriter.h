// qxWavWriter - TWavWriter: writes PCM as a RIFF WAV file: the 44-byte header, the samples,
// and the sizes completed when it closes.
//
// The writer half of the WAV support (the reader is in qxAudioSource). One thread at a time.
// Completing the sizes seeks back to the header, so the stream must be able to seek.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <span>

namespace kov {

class TStream;

// The header's size fields hold 32 bits: the writer takes no data past this, so the sizes it
// writes are always the data's own.
constexpr uint32_t kMaxWavDataSize = 0xFFFFFFFFu - 36;

class TWavWriter : public TRefObject {
public:
    // Writes at the stream's position (the header's place); owns: closes with the writer's last
    // reference, else the stream must outlive the writer.
    TWavWriter(TStream* stream, bool owns);
    void Dispose() override;  // Close, raising nothing
    // The header for PCM of rate, bits and channels, with sizes 0 until Close. Only first, at
    // the header's place (an assertion error otherwise).
    void WriteHeader(int32_t sampleRate, int32_t bits, int32_t channels);
    // Appends samples; EStreamWriteError when the stream takes fewer bytes, or when the data
    // would pass kMaxWavDataSize (what fits is written first, so the file stays whole).
    void Write(std::span<const uint8_t> data);
    // Cuts the stream after the data, completes the header's sizes (once) and leaves the stream
    // after the data. Raises the stream's errors.
    void Close();
    int64_t DataSize() const { return FDataSize; }

private:
    TStream* FStream = nullptr;
    bool FOwns = false;
    bool FHeader = false;
    bool FClosed = false;
    int64_t FHeaderPos = 0;
    int64_t FDataSize = 0;
};

}  // namespace kov
