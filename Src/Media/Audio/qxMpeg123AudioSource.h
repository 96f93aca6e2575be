// qxMpeg123AudioSource - the audio source of files named ".mp3", decoded by libmpg123.
//
// Its opener is put in the back end as its audio opener after FFmpeg's, so it is asked first; when it
// declines (another extension, or a file libmpg123 cannot open or measure) the opener it
// replaced is asked. One thread at a time per source.
#pragma once
#include "qxAudioSource.h"

namespace kov {

class TMP3Decoder;

// The source for fileName when it ends in ".mp3" (any case) and libmpg123 opens it with a
// known length; empty otherwise (the chain does not go on from here).
TRef<TAudioSource> OpenMpg123Audio(const TRef<TStream>& stream, const UnicodeString& fileName,
                                   double startMs);

class TMpg123AudioSource : public TBlockAudioSource {
public:
    TMpg123AudioSource(TRef<TMP3Decoder> decoder, const TRef<TStream>& stream,
                       const TAudioFormat& format, double startMs);
    void Dispose() override;

protected:
    int32_t NextBlock(uint8_t*& data) override;

private:
    TRef<TMP3Decoder> FDecoder;
    TRef<TStream> FStream;
};

void InitMpeg123AudioSourceModule();
void FinishMpeg123AudioSourceModule();

}  // namespace kov
