// qyZlibUnpack - streams that unpack zlib-format and raw deflate data as they are read.
#include "qyZlibUnpack.h"
#include <zlib.h>
#include <algorithm>
#include <memory>

namespace kov {

namespace {
constexpr int32_t kZSkipChunk = 8192;
}

// ---- TZDecompressionStream ----

TZDecompressionStream::TZDecompressionStream(TStream& source) : TZDecompressionStream(source, 15)
{
}

TZDecompressionStream::TZDecompressionStream(TStream& source, int windowBits)
    : TCustomZStream(source)
{
    // zlib wants next_in and avail_in set before inflateInit2. With avail_in at 0 nothing is taken
    // from the source until the first Read.
    FZ->next_in = FBuffer.get();
    FZ->avail_in = 0;
    CheckDecompressResult(
        inflateInit2_(FZ.get(), windowBits, ZLibVersionText(), int(sizeof(z_stream))));
}

void TZDecompressionStream::Dispose()
{
    if (FZ)
        inflateEnd(FZ.get());
    TCustomZStream::Dispose();
}

int64_t TZDecompressionStream::GetPosition()
{
    return int64_t(FZ->total_out);
}

void TZDecompressionStream::SetPosition(int64_t pos)
{
    Seek(pos, 0);
}

int32_t TZDecompressionStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    count = ClipToBuffer(buffer.size(), offset, count);
    if (count <= 0)
        return 0;
    FZ->next_out = buffer.data() + offset;
    FZ->avail_out = uInt(count);
    // The source may have been moved by other users since the last fetch, so it is put back to
    // where this stream left off. This is also what carries out a restart, since Seek changes only
    // FStrmPos.
    if (FStrm->GetPosition() != FStrmPos)
        FStrm->SetPosition(FStrmPos);
    while (FZ->avail_out > 0 && !FEnded) {
        // Fetches only when zlib has used up the last block. Input left over when the caller's
        // buffer fills up stays in FBuffer for the next Read.
        if (FZ->avail_in == 0) {
            const int32_t got = FStrm->Read(std::span<uint8_t>(FBuffer.get(), kBufferSize),
                                            kBufferSize);
            if (got <= 0)
                return count - int32_t(FZ->avail_out);  // the data ends early: a short read
            FZ->next_in = FBuffer.get();
            FZ->avail_in = uInt(got);
            FStrmPos = FStrm->GetPosition();
            DoProgress();
        }
        const int r = CheckDecompressResult(inflate(FZ.get(), Z_NO_FLUSH));
        if (r == Z_STREAM_END)
            FEnded = true;
        else if (r == Z_NEED_DICT)
            // Data packed against a preset dictionary would stall here for ever.
            throw EZDecompressionError(ZLibResultText(r));
    }
    if (FEnded && FZ->avail_in > 0) {
        FStrmPos = FStrm->GetPosition();
        FZ->avail_in = 0;
    }
    return count - int32_t(FZ->avail_out);
}

int32_t TZDecompressionStream::Write(std::span<const uint8_t>, int32_t, int32_t)
{
    throw EZDecompressionError(kInvalidZStreamOperation);
}

void TZDecompressionStream::Skip(int64_t count, bool toEnd)
{
    // Packed data cannot be entered in the middle, so skipping means unpacking into a scratch
    // buffer and dropping the result. A count of 20000 is read as 8192, 8192 and 3616 bytes.
    uint8_t scratch[kZSkipChunk];
    while (toEnd || count > 0) {
        const int32_t want = toEnd ? kZSkipChunk : int32_t(std::min<int64_t>(count, kZSkipChunk));
        const int32_t got = Read(scratch, want);
        if (toEnd) {
            // Only a read of 0 bytes ends a skip to the end; a short read that gave something goes
            // round again.
            if (got == 0)
                return;
            continue;
        }
        // A counted skip must be met in full. The bytes unpacked before the raise still count as
        // delivered, so the position has moved.
        if (got != want)
            throw EStreamReadError();
        count -= got;
    }
}

int64_t TZDecompressionStream::Seek(int64_t offset, int origin)
{
    // Targets from the beginning are measured against the bytes already delivered. With 100
    // delivered, Seek(150, 0) skips 50, Seek(100, 0) does nothing and Seek(40, 0) raises.
    const int64_t delivered = int64_t(FZ->total_out);
    if (offset == 0 && origin == 0) {
        // inflateReset sets total_out back to 0 and keeps the window bits, so the format stays as
        // constructed. The buffered input belongs to the old place and is dropped; the source
        // itself is moved by the next Read.
        CheckDecompressResult(inflateReset(FZ.get()));
        FZ->next_in = FBuffer.get();
        FZ->avail_in = 0;
        FEnded = false;
        FStrmPos = FStartPos;
    } else if (origin == 1 && offset >= 0) {
        Skip(offset, false);
    } else if (origin == 0 && offset > delivered) {
        Skip(offset - delivered, false);
    } else if (origin == 0 && offset == delivered) {
        // Already there: moving to where the stream stands is no move at all.
    } else if (origin == 2 && offset == 0) {
        Skip(0, true);
    } else {
        throw EZDecompressionError(kInvalidZStreamOperation);
    }
    return int64_t(FZ->total_out);
}

// ---- TInflateStream ----

TInflateStream::TInflateStream(TStream& source, int64_t size)
    : TZDecompressionStream(source, -15), FSize(size)
{
}

void TInflateStream::SetPosition(int64_t pos)
{
    if (pos == FCachedPosition)
        return;
    Seek(pos, 0);
    // Stored only after Seek has succeeded, so a refused position leaves the old one in force.
    FCachedPosition = pos;
}

void TInflateStream::SetSize(int64_t)
{
    throw EZDecompressionError(kInvalidZStreamOperation);
}

// ---- TInflator ----

unsigned TInflator::InputCallback(void* self, unsigned char** buf)
{
    auto* me = static_cast<TInflator*>(self);
    *buf = me->FInput;
    // Once an error is kept, no stream is touched again. Returning 0 tells inflateBack that there
    // is no more input, and it stops with Z_BUF_ERROR.
    if (me->FError)
        return 0;
    try {
        const int32_t got = me->FSource->Read(std::span<uint8_t>(me->FInput, kBufferSize),
                                              kBufferSize);
        // Called inside the try block, so an exception from the progress handler is kept and
        // passed on like one from the source.
        if (me->OnProgress)
            me->OnProgress(*me);
        return got > 0 ? unsigned(got) : 0;
    } catch (...) {
        // Exceptions must not cross zlib's frames: keep it and end the input.
        me->FError = std::current_exception();
        return 0;
    }
}

int TInflator::OutputCallback(void* self, unsigned char* buf, unsigned len)
{
    auto* me = static_cast<TInflator*>(self);
    if (me->FError)
        return 1;
    try {
        const int32_t written =
            me->FTarget->Write(std::span<const uint8_t>(buf, len), int32_t(len));
        if (me->OnProgress)
            me->OnProgress(*me);
        // Any result other than 0 makes inflateBack stop with Z_BUF_ERROR, which is how a target
        // that takes too few bytes ends the run.
        return written == int32_t(len) ? 0 : 1;
    } catch (...) {
        me->FError = std::current_exception();
        return 1;
    }
}

void TInflator::Inflate(TStream& source, TStream& target)
{
    FSource = &source;
    FTarget = &target;
    FError = nullptr;
    auto input = std::make_unique<uint8_t[]>(kBufferSize);
    // inflateBack unpacks straight into this window and hands it to OutputCallback piece by piece.
    // Its size must match the window bits given below: 2 to the power of 15 is 32768, the value of
    // kBufferSize.
    auto window = std::make_unique<uint8_t[]>(kBufferSize);
    FInput = input.get();
    // Zeroed fields give zlib its default allocator and no input at hand, so inflateBack begins by
    // asking InputCallback for data.
    z_stream z{};
    CheckDecompressResult(
        inflateBackInit_(&z, 15, window.get(), ZLibVersionText(), int(sizeof(z_stream))));
    int r;
    try {
        r = inflateBack(&z, &TInflator::InputCallback, this, &TInflator::OutputCallback, this);
    } catch (...) {
        inflateBackEnd(&z);
        FInput = nullptr;
        throw;
    }
    inflateBackEnd(&z);
    // FInput points into a buffer local to this call, so it must not outlive it.
    FInput = nullptr;
    // Looked at before r, because a kept exception also shows up as Z_BUF_ERROR and the generic
    // error would hide its cause. The exchange empties FError, so the inflater does not hold on to
    // the exception.
    if (FError)
        std::rethrow_exception(std::exchange(FError, nullptr));
    if (r != Z_OK && r != Z_STREAM_END)
        CheckDecompressResult(r);
}

}  // namespace kov
