// qyZlibPack - streams that pack what is written to them in the zlib format or as raw deflate.
#include "qyZlibPack.h"
#include <zlib.h>

namespace kov {

namespace {
// Stream level 0..3 to zlib's level: none, fastest, default, best.
constexpr int kZStreamLevels[4] = {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION,
                                   Z_BEST_COMPRESSION};
}  // namespace

// Fifteen window bits select the zlib format: a two-byte header, deflate data with a 32 KB window
// and a checksum at the end. The negative value that TDeflateStream passes gives the same window
// without header or checksum.
TZCompressionStream::TZCompressionStream(TStream& target, uint8_t level)
    : TZCompressionStream(target, level, 15)
{
}

TZCompressionStream::TZCompressionStream(TStream& target, uint8_t level, int windowBits)
    : TCustomZStream(target)
{
    KOV_ASSERT_MSG(level <= 3, "zlib stream level outside 0..3");
    // FBuffer receives the packed bytes, so zlib is given an empty, full-sized output area before
    // the first deflate call.
    FZ->next_out = FBuffer.get();
    FZ->avail_out = kBufferSize;
    CheckCompressResult(deflateInit2_(FZ.get(), kZStreamLevels[level], Z_DEFLATED, windowBits, 8,
                                      Z_DEFAULT_STRATEGY, ZLibVersionText(),
                                      int(sizeof(z_stream))));
}

void TZCompressionStream::Dispose()
{
    if (FZ) {
        try {
            // Finish still needs zlib's state, so it has to run before deflateEnd frees that
            // state.
            Finish();
        } catch (...) {
            // Release cannot report: callers that care call Finish first.
        }
        deflateEnd(FZ.get());
    }
    TCustomZStream::Dispose();
}

int64_t TZCompressionStream::GetPosition()
{
    return int64_t(FZ->total_in);
}

void TZCompressionStream::SetPosition(int64_t pos)
{
    if (pos != int64_t(FZ->total_in))
        throw EZCompressionError(kInvalidZStreamOperation);
}

void TZCompressionStream::SetSize(int64_t)
{
    throw EZCompressionError(kInvalidZStreamOperation);
}

int32_t TZCompressionStream::Read(std::span<uint8_t>, int32_t, int32_t)
{
    throw EZCompressionError(kInvalidZStreamOperation);
}

void TZCompressionStream::FlushBuffer(int32_t count)
{
    // A count of 0 skips the write but still resets the output area. When the target takes too few
    // bytes, the raise comes before the reset.
    if (count > 0 &&
        FStrm->Write(std::span<const uint8_t>(FBuffer.get(), size_t(count)), count) != count)
        throw EStreamWriteError();
    FZ->next_out = FBuffer.get();
    FZ->avail_out = kBufferSize;
    FStrmPos = FStrm->GetPosition();
}

int32_t TZCompressionStream::Write(std::span<const uint8_t> buffer, int32_t offset,
                                   int32_t count)
{
    count = ClipToBuffer(buffer.size(), offset, count);
    if (count <= 0)
        return 0;
    KOV_ASSERT_MSG(!FFinished, "write after the packed data were finished");
    FZ->next_in = const_cast<Bytef*>(buffer.data() + offset);
    FZ->avail_in = uInt(count);
    // zlib may take input without giving output, so the target is written only when FBuffer is
    // full. After a small write the packed bytes can stay in zlib or FBuffer until Finish.
    while (FZ->avail_in > 0) {
        CheckCompressResult(deflate(FZ.get(), Z_NO_FLUSH));
        if (FZ->avail_out == 0) {
            FlushBuffer(kBufferSize);
            DoProgress();
        }
    }
    return count;
}

void TZCompressionStream::Finish()
{
    if (FFinished)
        return;
    // Set before the packing starts, so a Finish that raised is not tried again when Dispose calls
    // it.
    FFinished = true;
    FZ->next_in = nullptr;
    FZ->avail_in = 0;
    for (;;) {
        const int r = CheckCompressResult(deflate(FZ.get(), Z_FINISH));
        // Z_FINISH may need several rounds: a full buffer is emptied and deflate is called again
        // until it reports Z_STREAM_END. If the buffer fills exactly at the end, it is flushed
        // here and the last flush gets a count of 0.
        if (FZ->avail_out == 0)
            FlushBuffer(kBufferSize);
        if (r == Z_STREAM_END)
            break;
    }
    FlushBuffer(kBufferSize - int32_t(FZ->avail_out));
}

TDeflateStream::TDeflateStream(TStream& target, uint8_t level)
    : TZCompressionStream(target, level, -15)
{
}

}  // namespace kov
