// qxAVEncodeHelpers - an audio source encoded completely through the FFmpeg encoder.
#include "qxAVEncodeHelpers.h"
#include "FFMpegEncoder.h"
#include "FFMpegAudioSource.h"
#include "qxAudioSource.h"
#include "qyExceptions.h"
#include <span>

namespace kov {

TAVEncodeHelper::TAVEncodeHelper(const TRef<TAudioSource>& source) : FSource(source) {}

void TAVEncodeHelper::Dispose()
{
    FSource = nullptr;
    TRefObject::Dispose();
}

void TAVEncodeHelper::Attach(TFFEncoder& encoder)
{
    KOV_ASSERT_MSG(FSource, "Error Set Audio Format");
    TAudioFormat target = FSource->Format;
    target.SampleRate = encoder.SampleRate;
    FSource = ConvertAudioFormat(FSource, target);
    KOV_ASSERT_MSG(FSource, "Error Set Audio Format");
    const TAudioFormat& f = FSource->Format;
    encoder.SourceSampleRate = f.SampleRate;
    encoder.SourceChannelLayout = ToFFmpegMask(f.ChannelMask ? f.ChannelMask : kMaskStereo);
    encoder.SourceSampleFormat = ToFFmpegSampleFormat(f.BitsPerSample, f.SampleFlags);
    encoder.AudioCallback = TFFEncoder::TAudioCallback(this, &TAVEncodeHelper::ReadAudio);
}

int32_t TAVEncodeHelper::ReadAudio(TFFEncoder*, uint8_t* buffer, int32_t size)
{
    if (!FSource)
        return 0;
    return FSource->ReadAdvance(std::span<uint8_t>(buffer, size_t(size)));
}

bool EncodeAudioToStream(const TRef<TAudioSource>& source, TStream* stream, int32_t bitRate,
                         const UnicodeString& codecName)
{
    if (!source || !stream)
        return false;
    auto helper = TRef<TAVEncodeHelper>::Adopt(new TAVEncodeHelper(source));
    auto encoder = TRef<TFFEncoder>::Adopt(new TFFEncoder);
    encoder->SampleRate = source->Format.SampleRate;
    encoder->AudioCodecName = codecName;
    // A mono source stays mono (a voice recording); anything else is encoded as stereo.
    encoder->ChannelMask =
        int32_t(ToFFmpegMask(source->Format.Channels == 1 ? kMaskMono : kMaskStereo));
    encoder->AudioBitRate = bitRate;
    helper->Attach(*encoder);
    const UnicodeString name = codecName == u"libmp3lame" ? u".mp3" : u"";
    bool ok = encoder->Open(stream, name, {}, {}, kEncodeAudio, true);
    if (ok) {
        TAudioSource* s = helper->Source();
        // Each step reads; a step that reads nothing or fails ends the loop, so a source
        // shorter than its stated length cannot make it spin.
        while (s->Position < s->Length)
            if (!encoder->Encode())
                break;
        ok = s->Position >= s->Length;
    }
    const bool written = encoder->CloseFile(true);
    encoder->AudioCallback = {};
    return ok && written;
}

}  // namespace kov
