// qxMpeg123AudioSource - MP3 files through libmpg123.
#include "qxMpeg123AudioSource.h"
#include "MediaBackEnd.h"
#include "mpg123decoder.h"
#include "qxCaseFolding.h"
#include "qxStream.h"
#include "qyFileUtils.h"
#include <cmath>

namespace kov {

namespace {

// The opener that was installed before this one; null when there was none, and then a declined
// file gives an empty source.
TAudioOpenFunc gMp3PreviousOpenHook = nullptr;

TRef<TAudioSource> Mpg123OpenHook(const TRef<TStream>& stream, const UnicodeString& fileName,
                                  double startMs)
{
    if (!stream)
        return {};
    // The failed attempt may have read from the stream, so the next opener gets it back at the
    // position it had on entry.
    const int64_t pos = stream->GetPosition();
    TRef<TAudioSource> s = OpenMpg123Audio(stream, fileName, startMs);
    if (s || !gMp3PreviousOpenHook)
        return s;
    stream->SetPosition(pos);
    return gMp3PreviousOpenHook(stream, fileName, startMs);
}

}  // namespace

TRef<TAudioSource> OpenMpg123Audio(const TRef<TStream>& stream, const UnicodeString& fileName,
                                   double startMs)
{
    if (!stream || !SameText(ExtractFileExt(fileName), u".mp3"))
        return {};
    TRef<TMP3Decoder> d = New<TMP3Decoder>();
    if (!d->Open(stream, fileName) || !(d->DurationMs > 0) || d->OutBlockSize <= 0)
        return {};
    if (d->Channels != 1 && d->Channels != 2)
        return {};
    // The format below is fixed at signed 16 bits, so any other sample size has to be refused
    // here.
    if (d->Rate <= 0 || d->Rate > kMaxAudioSampleRate || d->BytesPerSample != 2)
        return {};
    // The decoder is moved before the source exists; the source is only told where it starts. A
    // startMs of 1234.6 seeks to 1235, while the source keeps 1234.6.
    if (startMs > 0 && !d->SeekMs(std::round(startMs)))
        return {};
    TAudioFormat f;
    f.SampleRate = d->Rate;
    f.BitsPerSample = 16;
    f.SampleFlags = kSampleSigned;
    f.Channels = d->Channels;
    f.ChannelMask = d->Channels == 1 ? kMaskMono : kMaskStereo;
    return New<TMpg123AudioSource>(std::move(d), stream, f, startMs);
}

// The base is initialised before FDecoder, so DurationMs is read while decoder still holds its
// object; the move comes after.
TMpg123AudioSource::TMpg123AudioSource(TRef<TMP3Decoder> decoder, const TRef<TStream>& stream,
                                       const TAudioFormat& format, double startMs)
    : TBlockAudioSource(format, decoder->DurationMs, startMs), FDecoder(std::move(decoder)),
      FStream(stream)
{
}

void TMpg123AudioSource::Dispose()
{
    FDecoder.Reset();
    FStream.Reset();
    TBlockAudioSource::Dispose();
}

// Gives the byte count of a block, 0 at the end or -1 on failure. The data stays in the decoder's
// own buffer and is not copied.
int32_t TMpg123AudioSource::NextBlock(uint8_t*& data)
{
    KOV_ASSERT(FDecoder);
    data = nullptr;
    // A read may give nothing before the end (a frame that only fills the decoder's delay).
    for (int i = 0; i < 16; ++i) {
        if (!FDecoder->Read())
            return -1;
        // Tested before Eof, so that a last read giving both data and the end still delivers its
        // data.
        if (FDecoder->Done > 0) {
            data = reinterpret_cast<uint8_t*>(FDecoder->Buffer.get());
            return FDecoder->Done;
        }
        if (FDecoder->Eof)
            return 0;
    }
    return 0;
}

void InitMpeg123AudioSourceModule()
{
    // Must run once: a second call would save the hook as its own predecessor, and a declined file
    // would then call it without end.
    gMp3PreviousOpenHook = MediaBackEnd().AudioOpen;
    MediaBackEnd().AudioOpen = &Mpg123OpenHook;
}

void FinishMpeg123AudioSourceModule()
{
    // Restores the previous opener only while this one is still in front; a later one stays in
    // place.
    if (MediaBackEnd().AudioOpen == &Mpg123OpenHook)
        MediaBackEnd().AudioOpen = gMp3PreviousOpenHook;
}

}  // namespace kov
