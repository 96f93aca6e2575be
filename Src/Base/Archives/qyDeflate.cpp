// qyDeflate - the "Deflate" pack method: raw deflate (RFC 1951) onto a target stream.
#include "qyDeflate.h"
#include "qyZLib.h"
#include <zlib.h>
#include <algorithm>

namespace kov::qyDeflate {

namespace {
// Pack level -1..5 to zlib's level.
constexpr int kDeflateMethodLevels[7] = {Z_DEFAULT_COMPRESSION, 0, 1, 3, 5, 7, 9};
}  // namespace

TDeflateStream::TDeflateStream(TStream& target, int8_t level)
    : FTarget(&target),
      FTargetPos(target.GetPosition()),
      FZ(std::make_unique<z_stream>()),
      FBuffer(new uint8_t[kBufferSize])
{
    FZ->next_out = FBuffer.get();
    FZ->avail_out = kBufferSize;
    // The +1 moves levels -1..5 onto indexes 0..6: level 3 reads index 4 and gives zlib level 5,
    // while 9 is clamped to 5 and gives zlib level 9.
    const int zlevel = kDeflateMethodLevels[std::clamp<int>(level, -1, 5) + 1];
    // Negative window bits select raw deflate with a 32 KiB window; the unpacking side must use
    // the same form.
    CheckCompressResult(deflateInit2_(FZ.get(), zlevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY,
                                      ZLibVersionText(), int(sizeof(z_stream))));
}

TRef<TPackStream> TDeflateStream::Create(TStream& target, int8_t level)
{
    return New<TDeflateStream>(target, level);
}

void TDeflateStream::Dispose()
{
    if (FZ) {
        try {
            Finish();
        } catch (...) {
            // Release cannot report: callers that care call Finish first.
        }
        deflateEnd(FZ.get());
        FZ.reset();
    }
    FBuffer.reset();
    TPackStream::Dispose();
}

void TDeflateStream::WriteOut(int32_t count)
{
    if (count > 0) {
        // Another user may have moved the target since the last block; the packed data must go on
        // where they stopped.
        if (FTarget->GetPosition() != FTargetPos)
            FTarget->SetPosition(FTargetPos);
        const int32_t written =
            FTarget->Write(std::span<const uint8_t>(FBuffer.get(), size_t(count)), count);
        if (written > 0)
            FTargetPos += written;
        // A short write would silently lose packed data: the caller must hear of it.
        if (written != count)
            throw EPackError("The target of the packed data took fewer bytes than were written");
    }
    FZ->next_out = FBuffer.get();
    FZ->avail_out = kBufferSize;
}

int32_t TDeflateStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count)
{
    count = ClipToBuffer(buffer.size(), offset, count);
    if (count <= 0)
        return 0;
    KOV_ASSERT_MSG(!FFinished, "write after the packed data were finished");
    FZ->next_in = const_cast<Bytef*>(buffer.data() + offset);
    FZ->avail_in = uInt(count);
    // Packed bytes stay in FBuffer until it is full. It must be emptied before the next call:
    // without output room deflate answers Z_BUF_ERROR, which the check raises.
    while (FZ->avail_in > 0) {
        CheckCompressResult(deflate(FZ.get(), Z_NO_FLUSH));
        if (FZ->avail_out == 0)
            WriteOut(kBufferSize);
    }
    FPosition += count;
    FSize = std::max(FSize, FPosition);
    DoProgress();
    return count;
}

// Only feeds the data; the end of the packed data reaches the target with Finish.
void TDeflateStream::LoadFromStream(TStream& source)
{
    source.SetPosition(0);
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kBufferSize]);
    for (;;) {
        const int32_t got = source.Read(std::span<uint8_t>(chunk.get(), kBufferSize), kBufferSize);
        if (got <= 0)
            break;
        Write(std::span<const uint8_t>(chunk.get(), size_t(got)), got);
    }
}

void TDeflateStream::Finish()
{
    if (FFinished || !FZ)
        return;
    // Set before the work, so that after a failure here the Finish in Dispose returns at once
    // instead of writing again.
    FFinished = true;
    FZ->next_in = nullptr;
    FZ->avail_in = 0;
    for (;;) {
        const int r = CheckCompressResult(deflate(FZ.get(), Z_FINISH));
        // Hands on the filled part only. With 1,048,000 bytes waiting in the buffer and 2,000
        // still inside zlib, the first round writes 1,048,576 and the second 1,424.
        WriteOut(kBufferSize - int32_t(FZ->avail_out));
        if (r == Z_STREAM_END)
            break;
    }
}

void InitDeflateModule()
{
    RegisterPackMethod(u"Deflate", &TDeflateStream::Create);
}

}  // namespace kov::qyDeflate
