// qxAVEncodeHelpers - encodes a pull-model audio source completely into a stream through the
// FFmpeg encoder (an MP3 file with "libmp3lame").
//
// Not the encoder: that is TFFEncoder (FFMpegEncoder). One thread; the source and the stream
// are used only during the call.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TAudioSource;
class TFFEncoder;
class TStream;

// Feeds one audio source to an encoder: holds the source, wrapped to the encoder's rate once
// attached.
class TAVEncodeHelper : public TRefObject {
public:
    explicit TAVEncodeHelper(const TRef<TAudioSource>& source);
    void Dispose() override;
    // Wraps the source to the encoder's SampleRate (its own sample kind and channels) and
    // installs the source format and the audio callback on encoder, which must not outlive
    // this helper. Assertion "Error Set Audio Format" when no converter can.
    void Attach(TFFEncoder& encoder);
    TAudioSource* Source() const { return FSource.Get(); }

private:
    int32_t ReadAudio(TFFEncoder* sender, uint8_t* buffer, int32_t size);
    TRef<TAudioSource> FSource;
};

// Encodes source from its position to its end into stream with codecName at bitRate (bit/s).
// The container comes from the codec: ".mp3" for "libmp3lame", none (the open fails) for any
// other. True only when the encoder opened, the whole source was read (a source that ends
// early or reads negative, as a cancelled one does, stops it) and every byte was written.
bool EncodeAudioToStream(const TRef<TAudioSource>& source, TStream* stream, int32_t bitRate,
                         const UnicodeString& codecName);

}  // namespace kov
