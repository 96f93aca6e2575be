// mpg123decoder - the program's wrapper over libmpg123: MP3 to 16-bit PCM with exact length
// and sample-exact seeking, read through callbacks over the program's own streams.
//
// Not a source: TMpg123AudioSource (qxMpeg123AudioSource) turns it into one. A decoder is used
// by one thread at a time; different decoders may run on different threads at once (each has
// its own handle). libmpg123 is initialised once by the module's start-up step.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <memory>

struct mpg123_handle_struct;

namespace kov {

class TStream;

// The decoder's reader: the stream with a read-ahead of its own.
class TMP3Source : public TRefObject {
public:
    explicit TMP3Source(const TRef<TStream>& stream);
    void Dispose() override;
    // libmpg123's read: up to count bytes at the reader's own position.
    int64_t ReadCallback(void* buffer, size_t count);
    // libmpg123's seek: SEEK_SET, SEEK_CUR or SEEK_END, clamped to the stream; -1 for any
    // other whence.
    int64_t SeekCallback(int64_t offset, int whence);

    TRef<TStream> Stream;
    int64_t Position = 0;

private:
    // Read-ahead over Stream, for the scan at open and for decoding alike: libmpg123 asks for
    // a frame at a time, and a system call per frame cost a fifth of the decoding time.
    std::unique_ptr<uint8_t[]> FAhead;
    int64_t FAheadStart = 0;
    int32_t FAheadSize = 0;
};

class TMP3Decoder : public TRefObject {
public:
    TMP3Decoder();
    void Dispose() override;
    // False, with a log line naming the failing call and its result, when libmpg123 cannot
    // open the stream.
    bool Open(const TRef<TStream>& stream, const UnicodeString& fileName);
    // Decodes the next run into Buffer (Done bytes); false on a decoding error.
    bool Read();
    bool Seek(int64_t sample);
    bool SeekMs(double ms);
    void Close();

    TRef<TMP3Source> Reader;
    mpg123_handle_struct* Handle = nullptr;
    bool InitFailed = false;
    double DurationMs = 0;
    int64_t Samples = 0;  // per channel
    int32_t Channels = 0, Rate = 0, Encoding = 0;
    int32_t Bitrate = 0;  // kbit/s
    int32_t BytesPerSample = 2;
    int32_t OutBlockSize = 0;
    std::unique_ptr<uint32_t[]> Buffer;  // (OutBlockSize + 3) div 4 words
    int32_t Done = 0;
    bool Eof = false;
    int64_t SamplePos = 0;
};

void InitMpg123DecoderModule();
void FinishMpg123DecoderModule();

}  // namespace kov
