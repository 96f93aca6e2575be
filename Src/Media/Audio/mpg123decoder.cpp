// mpg123decoder - MP3 decoding through libmpg123 over the program's streams.
#include "mpg123decoder.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyClock.h"
#include <mpg123.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace kov {

namespace {

// Decodes MP3 streams to signed 16-bit PCM by giving libmpg123 two C callbacks that lead to a
// TMP3Source, which reads the program's stream through a 64 KB window. The module's init step has
// to run before a decoder is constructed, because the constructor copies the library's state into
// InitFailed, and Open and Read refuse to work while that is set. Open scans the stream for its
// length, opens it afresh and fixes the output format. Read then fills Buffer and moves SamplePos
// on, Seek moves the decoding point, and Close frees the handle before the reader its callbacks
// use.
constexpr int32_t kReadAheadBytes = 65536;
// Both flags matter to a new decoder: it counts as failed when the init call failed, and also when
// the init step never ran.
bool gMpg123InitFailed = false;
bool gMpg123Inited = false;

void Mp3Log(const UnicodeString& text)
{
    GetLog()->WriteLine(text);
}

UnicodeString Num(int64_t n)
{
    return UTF8ToUnicode(std::to_string(n));
}

UnicodeString ThreadIdText()
{
    return Num(int64_t(::syscall(SYS_gettid)));
}

// libmpg123 calls these from C: nothing may leave them as an exception.
mpg123_ssize_t Mp3ReadCallback(void* reader, void* buffer, size_t count)
{
    try {
        return mpg123_ssize_t(static_cast<TMP3Source*>(reader)->ReadCallback(buffer, count));
    } catch (...) {
        // -1 tells libmpg123 that the read failed; 0 would look like the end of the stream.
        return -1;
    }
}

off_t Mp3SeekCallback(void* reader, off_t offset, int whence)
{
    try {
        return off_t(static_cast<TMP3Source*>(reader)->SeekCallback(offset, whence));
    } catch (...) {
        return -1;
    }
}

}  // namespace

// TMP3Source

TMP3Source::TMP3Source(const TRef<TStream>& stream) : Stream(stream) {}

void TMP3Source::Dispose()
{
    Stream.Reset();
    FAhead.reset();
    TRefObject::Dispose();
}

// Serves a request from the window, refilling it as often as needed, so a short result means that
// the stream gave nothing more. With the window over bytes 0 to 65535 and Position 65000, a
// request for 1000 bytes copies 536, refills at 65536 and copies the other 464.
int64_t TMP3Source::ReadCallback(void* buffer, size_t count)
{
    // The cap of 1 GB keeps the count within int32_t for the arithmetic below.
    const int32_t n = int32_t(std::min<size_t>(count, 1 << 30));
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < n) {
        if (Position >= FAheadStart && Position < FAheadStart + FAheadSize) {
            const int32_t at = int32_t(Position - FAheadStart);
            const int32_t k = std::min(n - done, FAheadSize - at);
            std::memcpy(out + done, FAhead.get() + at, size_t(k));
            done += k;
            Position += k;
            continue;
        }
        if (n - done >= kReadAheadBytes) {  // large reads go straight through
            // Position belongs to the reader and drifts from the stream's own: after a refill the
            // stream stands at the window's end, and a seek callback moves Position alone. So it
            // is compared before each real read.
            if (Stream->GetPosition() != Position)
                Stream->SetPosition(Position);
            const int32_t got =
                Stream->Read(std::span<uint8_t>(out + done, size_t(n - done)), n - done);
            if (got <= 0)
                break;
            done += got;
            Position += got;
            continue;
        }
        if (!FAhead)
            FAhead = std::make_unique<uint8_t[]>(size_t(kReadAheadBytes));
        if (Stream->GetPosition() != Position)
            Stream->SetPosition(Position);
        FAheadStart = Position;
        // A negative result becomes an empty window, which ends the loop below and can never match
        // the range test above.
        FAheadSize = std::max(
            Stream->Read(std::span<uint8_t>(FAhead.get(), size_t(kReadAheadBytes)), kReadAheadBytes),
            0);
        if (FAheadSize == 0)
            break;
    }
    return done;
}

// Moves only Position and leaves stream and window alone, so a jump that lands inside the window
// costs no new read.
int64_t TMP3Source::SeekCallback(int64_t offset, int whence)
{
    const int64_t size = Stream->GetSize();
    int64_t p;
    switch (whence) {
    case SEEK_SET: p = offset; break;
    case SEEK_CUR: p = Position + offset; break;
    case SEEK_END: p = size + offset; break;
    default: return -1;  // an answer of 0 would read as a successful move to the start
    }
    // In a stream of 1000 bytes, a target of 5000 becomes 1000 and one of -5 becomes 0. The inner
    // max keeps the upper bound from falling below the lower one, which std::clamp does not allow.
    Position = std::clamp<int64_t>(p, 0, std::max<int64_t>(size, 0));
    return Position;
}

// TMP3Decoder

TMP3Decoder::TMP3Decoder() : InitFailed(gMpg123InitFailed || !gMpg123Inited) {}

void TMP3Decoder::Dispose()
{
    Close();
    TRefObject::Dispose();
}

bool TMP3Decoder::Open(const TRef<TStream>& stream, const UnicodeString& fileName)
{
    const int64_t t0 = GetTickMs64();
    Mp3Log(u"Open. Begin. ThreadID: " + ThreadIdText());
    if (InitFailed || !stream)
        return false;
    Close();
    Reader = New<TMP3Source>(stream);
    int err = MPG123_OK;
    Handle = mpg123_new(nullptr, &err);
    if (!Handle) {
        Mp3Log(u"mpg123_new() failed, result is nil");
        return false;
    }
    // Garbage makes libmpg123 talk on standard error otherwise.
    mpg123_param(Handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Failures from here on go through this lambda, so the handle and the reader are released
    // before Open returns false.
    auto failed = [&](const char16_t* what, int code) {
        Mp3Log(UnicodeString(what) + Num(code));
        Close();
        return false;
    };
    // The callbacks must be in place before mpg123_open_handle, which supplies the reader they
    // receive as first argument. The last argument is null because Reader owns that object and the
    // library must not free it.
    if ((err = mpg123_replace_reader_handle(Handle, &Mp3ReadCallback, &Mp3SeekCallback,
                                            nullptr)) != MPG123_OK)
        return failed(u"mpg123_replace_reader_handle() failed: ", err);
    // Signed 16-bit output from the first frame on, at every rate: a decoder first set up for
    // another encoding converts its float synthesis output with a coarser rounding.
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    mpg123_format_none(Handle);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if ((err = mpg123_open_handle(Handle, Reader.Get())) != MPG123_OK)
        return failed(u"mpg123_open_handle() failed: ", err);
    const int64_t s0 = GetTickMs64();
    // A failed scan is only logged: opening goes on, and the length then comes from the fallback
    // further down.
    err = mpg123_scan(Handle);
    Mp3Log(u"After mpg123_scan(). Time = " + Num(GetTickMs64() - s0) + u" ms");
    if (err != MPG123_OK)
        Mp3Log(u"mpg123_scan() failed: " + Num(err));
    // The scan's length is exact; its handle, though, decodes a few samples a bit off
    // afterwards (rounding halves the other way): decoding starts on a fresh open.
    const int64_t scanned = mpg123_length(Handle);
    mpg123_close(Handle);
    // The scan has moved the reader, so it is rewound before the second open; otherwise decoding
    // would begin wherever the scan stopped.
    Reader->Position = 0;
    if ((err = mpg123_open_handle(Handle, Reader.Get())) != MPG123_OK)
        return failed(u"mpg123_open_handle() failed: ", err);
    long rate = 0;
    int channels = 0, encoding = 0;
    if ((err = mpg123_getformat(Handle, &rate, &channels, &encoding)) != MPG123_OK)
        return failed(u"mpg123_getformat() failed: ", err);
    if ((err = mpg123_format_none(Handle)) != MPG123_OK)
        return failed(u"mpg123_format_none() failed: ", err);
    // The output keeps the stream's rate and channels, always as signed 16-bit samples.
    encoding = MPG123_ENC_SIGNED_16;
    if ((err = mpg123_format(Handle, rate, channels, encoding)) != MPG123_OK)
        return failed(u"mpg123_format() failed: ", err);
    mpg123_frameinfo info{};
    if ((err = mpg123_info(Handle, &info)) != MPG123_OK)
        return failed(u"mpg123_info() failed: ", err);
    Rate = int32_t(rate);
    Channels = channels;
    Encoding = encoding;
    Bitrate = info.bitrate;
    BytesPerSample = 2;
    // Without a usable scan length, the library's own figure for the fresh handle is taken, which
    // may be an estimate.
    Samples = scanned > 0 ? scanned : int64_t(mpg123_length(Handle));
    // Rounded to whole milliseconds: 441000 samples at 44100 Hz give 10000.
    DurationMs = Rate > 0 ? std::round(double(Samples) * 1000.0 / Rate) : 0;
    if (Samples <= 0)
        Mp3Log(u"Cannot detect SamplesCount for MP3. mpg123_length() returns 0");
    OutBlockSize = int32_t(mpg123_outblock(Handle));
    // A size of 0 does not fail Open, but Read returns false from then on.
    if (OutBlockSize <= 0) {
        Mp3Log(u"mpg123_outblock() failed. Size of buffer is 0.");
        OutBlockSize = 0;
    }
    // Rounds up to whole words and adds one: 4608 bytes give 1152 + 1 words. Allocating words also
    // keeps the 16-bit samples aligned.
    Buffer = std::make_unique<uint32_t[]>(size_t(OutBlockSize + 3) / 4 + 1);
    Mp3Log(u"Open. End (" + Num(GetTickMs64() - t0) + u" ms). ThreadID: " + ThreadIdText());
    return true;
}

bool TMP3Decoder::Read()
{
    if (InitFailed || !Handle || OutBlockSize <= 0)
        return false;
    size_t done = 0;
    int r;
    // A format notice carries no samples: read on.
    for (int i = 0;; ++i) {
        r = mpg123_read(Handle, reinterpret_cast<unsigned char*>(Buffer.get()),
                        size_t(OutBlockSize), &done);
        // Stops after five calls at the latest, so a run of format notices cannot hold the caller
        // here.
        if (r != MPG123_NEW_FORMAT || done > 0 || i >= 4)
            break;
    }
    Done = int32_t(done);
    // The end counts as success, and the last samples can arrive together with it, so a caller has
    // to use Done bytes before acting on Eof.
    if (r == MPG123_DONE)
        Eof = true;
    if (r == MPG123_OK || r == MPG123_DONE || r == MPG123_NEW_FORMAT) {
        if (Channels > 0)
            SamplePos += Done / Channels / 2;
        return true;
    }
    Mp3Log(u"mpg123_read() failed: " + Num(r));
    return false;
}

// The sample number counts per channel, like SamplePos. Success clears Eof so reading can resume
// after the end; a failure leaves both as they were.
bool TMP3Decoder::Seek(int64_t sample)
{
    if (!Handle)
        return false;
    const off_t r = mpg123_seek(Handle, off_t(sample), SEEK_SET);
    if (r < 0) {
        Mp3Log(u"mpg123_seek() failed: " + Num(r));
        return false;
    }
    SamplePos = sample;
    Eof = false;
    return true;
}

bool TMP3Decoder::SeekMs(double ms)
{
    return Seek(std::llround(double(Rate) * ms / 1000.0));
}

// Rate, Samples, Buffer and the other results of Open keep their values. A repeated call finds
// Handle null and skips the library.
void TMP3Decoder::Close()
{
    Eof = false;
    SamplePos = 0;
    if (Handle) {
        const int r = mpg123_close(Handle);
        if (r != MPG123_OK)
            Mp3Log(u"mpg123_close() failed: " + Num(r));
        mpg123_delete(Handle);
        Handle = nullptr;
    }
    Reader.Reset();
}

void InitMpg123DecoderModule()
{
    if (gMpg123Inited)
        return;
    // Set before the attempt, so a failed init is not tried again by a later call.
    gMpg123Inited = true;
    if (mpg123_init() != MPG123_OK) {
        Mp3Log(u"mpg123_init() failed");
        gMpg123InitFailed = true;
    }
}

void FinishMpg123DecoderModule() {}

}  // namespace kov
