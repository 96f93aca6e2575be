// FFMpegAudioSource - audio sources over FFmpeg: the decoding source of every audio file that
// libmpg123 does not take, and the swresample converter behind ConvertAudioFormat.
//
// Both register in the media back end at the media start-up (the opener first,
// so the MP3 opener installed after it is asked first). One thread at a time per source. Not
// the decoder itself: that is TFFMpegAudio (FFMpegDll2Audio).
#pragma once
#include "qxAudioSource.h"
#include <cstdint>
#include <memory>

namespace kov {

class TFFMpegAudio;

// Sample kinds and FFmpeg's sample formats, both ways: a combination without a counterpart
// gives -1 (FFmpeg's "none"), an FFmpeg format without one gives bits 0, flags 0.
int32_t ToFFmpegSampleFormat(int32_t bitsPerSample, uint8_t sampleFlags);
void FromFFmpegSampleFormat(int32_t format, int32_t& bitsPerSample, uint8_t& sampleFlags);
// Speaker masks: bits 0-17 are FFmpeg's 0-17, bits 18-24 FFmpeg's 29-35.
uint64_t ToFFmpegMask(uint32_t mask);
uint32_t FromFFmpegMask(uint64_t mask, int32_t& channels);

// The opener (the back end's audio opener): empty when FFmpeg is absent or declines; then the
// opener it replaced is asked.
TRef<TAudioSource> OpenFFmpegAudio(const TRef<TStream>& stream, const UnicodeString& fileName,
                                   double startMs);
// The converter (the back end's converter): empty for planar formats, formats FFmpeg
// has no name for, or while FFmpeg is not loaded.
TRef<TAudioSource> FFmpegConvertAudio(const TRef<TAudioSource>& source,
                                      const TAudioFormat& target);

class TFFMpegAudioSource : public TBlockAudioSource {
public:
    // The decoder is open on stream; a startMs above 0 seeks it there.
    TFFMpegAudioSource(TRef<TFFMpegAudio> decoder, const TRef<TStream>& stream,
                       const TAudioFormat& format, double durationMs, double startMs);
    void Dispose() override;

protected:
    int32_t NextBlock(uint8_t*& data) override;

private:
    TRef<TFFMpegAudio> FDecoder;
    TRef<TStream> FStream;
    bool FPending = false;  // a seek left the block of its target to be served first
};

class TFFMpegAudioConverter : public TBlockAudioSource {
public:
    TFFMpegAudioConverter(TRef<TAudioSource> source, const TAudioFormat& target);
    void Dispose() override;
    int32_t InBytes() const { return FInBytes; }
    int32_t OutBytes() const { return FOutBytes; }

protected:
    ~TFFMpegAudioConverter() override;
    int32_t NextBlock(uint8_t*& data) override;

private:
    struct TImpl;
    TRef<TAudioSource> FSource;
    int32_t FInBytes = 0, FOutBytes = 0;
    std::unique_ptr<TImpl> FImpl;
};

void InitFFMpegAudioSourceModule();
void FinishFFMpegAudioSourceModule();

}  // namespace kov
