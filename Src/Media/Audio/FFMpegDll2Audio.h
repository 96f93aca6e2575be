// FFMpegDll2Audio - TFFMpegAudio: the audio side of the FFmpeg binding. Picks an audio stream
// of a container, decodes one packet at a time and converts the samples to one output format
// (44100 Hz, stereo, signed 16-bit interleaved unless told otherwise) through swresample, and
// seeks.
//
// Not a source: TFFMpegAudioSource (FFMpegAudioSource) turns it into one. One thread at a time.
// Times are microseconds (kFFNoPts: unknown). Diagnostics are log lines "ffmpeg: ...". The
// TStream given to Open is borrowed and must outlive the open.
#pragma once
#include "FFMpegDll2.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <memory>

namespace kov {

class TStream;

struct TAudioStreamInfo {
    UnicodeString Language;
    UnicodeString CodecName;
    int64_t StartTime = -1, StartTimeUs = -1;
    int64_t Duration = -1, DurationUs = -1;
    int32_t BitRate = -1, Channels = -1, SampleRate = -1, SampleFormat = -1;
};

class TFFMpegAudio : public TRefObject {
public:
    TFFMpegAudio();
    void Dispose() override;

    // Opens the container; with adoptSourceFormat the output takes the stream's rate, and
    // one channel for a mono stream. False when the container does not open.
    bool Open(TStream* source, const UnicodeString& name, bool adoptSourceFormat);
    void Close();
    // streamIndex -1: the chosen stream, else the first audio stream. Leaves the defaults for
    // an index that is no audio stream.
    void GetAudioStreamInfo(TAudioStreamInfo& info, int32_t streamIndex) const;
    void GetFileInfo(TFileStreamInfo& info) const;
    // The chosen stream index, or -1 (and a log line).
    int32_t SelectAudioStream(int32_t index);
    // Decodes one packet into the output block; false at the end or on failure.
    bool DecodePacket();
    // Seeks so that the output block holds the audio at targetUs (the bytes before it are
    // cut off the block). A seek to 0 of a container that cannot seek succeeds before any
    // decoding.
    bool Seek(int64_t targetUs);

    TRef<TFFAVStream> Stream;
    int32_t StreamCount = -1, AudioStreamCount = -1, FirstAudioStream = -1, CurrentStream = -1;
    int64_t DurationUs = kFFNoPts;  // the container's

    // The output block: what the last DecodePacket produced.
    int32_t Channels = 0, SampleRate = 0, SampleFormat = 0, BytesPerSample = 0;
    int32_t BytesPerSecond = 0;
    int64_t PtsUs = kFFNoPts, PacketDts = kFFNoPts, PacketPts = kFFNoPts;
    int32_t PacketStreamIndex = -1;
    bool HasData = false;
    uint8_t* Data = nullptr;  // into the output buffer, valid until the next decode or seek
    int32_t DataSize = 0;
    int64_t DataDurationUs = kFFNoPts;

    int32_t OutChannels = 2;
    int32_t OutSampleRate = 44100;
    int32_t OutSampleFormat = 1;  // FFmpeg's signed 16-bit interleaved

    int32_t SeekStream = -1;
    TAudioStreamInfo Info;
    int64_t DecodeCount = 0;

protected:
    ~TFFMpegAudio() override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    void ResetOutput();
    void Survey();
    bool OpenAudioDecoder(int32_t streamIndex);
    void FreeResampler();
    int32_t ConvertFrame(int32_t offset);
};

}  // namespace kov
