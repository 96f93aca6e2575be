// qyInflate - the "Inflate" unpack method: raw deflate (RFC 1951) from a source stream.
#include "qyInflate.h"
#include "qyZLib.h"
#include <zlib.h>
#include <algorithm>

namespace kov::qyInflate {

TInflateStream::TInflateStream(TStream& source, int64_t size)
    : TUnpackStream(size),
      FSource(&source),
      FBase(source.GetPosition()),
      FInput(new uint8_t[kBufferSize]),
      FZ(std::make_unique<z_stream>())
{
    // Nothing is read yet: with avail_in 0 the first Read fills the buffer from here.
    FSourcePos = FBase;
    FZ->next_in = FInput.get();
    FZ->avail_in = 0;
    CheckDecompressResult(inflateInit2_(FZ.get(), -15, ZLibVersionText(), int(sizeof(z_stream))));
}

TRef<TUnpackStream> TInflateStream::Create(TStream& source, int64_t size)
{
    return New<TInflateStream>(source, size);
}

void TInflateStream::Dispose()
{
    if (FZ) {
        inflateEnd(FZ.get());
        FZ.reset();
    }
    FInput.reset();
    TUnpackStream::Dispose();
}

int32_t TInflateStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    count = ClipToBuffer(buffer.size(), offset, count);
    if (count <= 0 || FEnded)
        return 0;
    // FSourcePos lies after the last block fetched, not after the last byte unpacked: unused input
    // stays in FInput for the next call.
    if (FSource->GetPosition() != FSourcePos)
        FSource->SetPosition(FSourcePos);
    FZ->next_out = buffer.data() + offset;
    FZ->avail_out = uInt(count);
    for (;;) {
        if (FZ->avail_in == 0) {
            const int32_t got =
                FSource->Read(std::span<uint8_t>(FInput.get(), kBufferSize), kBufferSize);
            FSourcePos = FSource->GetPosition();
            FZ->next_in = FInput.get();
            FZ->avail_in = got > 0 ? uInt(got) : 0;
        }
        // With no input left zlib answers "buffer error": the data ended early.
        const int r = CheckDecompressResult(inflate(FZ.get(), Z_SYNC_FLUSH));
        if (r == Z_STREAM_END) {
            FEnded = true;
            break;
        }
        if (FZ->avail_out == 0)
            break;
    }
    // Less than count only at the end of the data: asked for 100 with 40 left, avail_out stays 60
    // and 40 are delivered.
    const int32_t delivered = count - int32_t(FZ->avail_out);
    FPosition += delivered;
    DoProgress();
    return delivered;
}

// Deflate data cannot be entered in the middle, so every move unpacks up to pos. Going back from
// 3,000,000 to 2,500,000 restarts at 0 and reads 1,048,576 twice, then 402,848.
void TInflateStream::SetPosition(int64_t pos)
{
    if (pos == FPosition)
        return;
    if (pos < FPosition) {
        CheckDecompressResult(inflateReset(FZ.get()));
        // The buffered input belongs to the old place and is dropped; the next Read sees the
        // changed FSourcePos and moves the source itself.
        FZ->next_in = FInput.get();
        FZ->avail_in = 0;
        FPosition = 0;
        FSourcePos = FBase;
        // Otherwise Read would go on returning 0 after the restart.
        FEnded = false;
    }
    std::unique_ptr<uint8_t[]> scratch;
    while (FPosition < pos) {
        if (!scratch)
            scratch.reset(new uint8_t[kBufferSize]);
        const int32_t want = int32_t(std::min<int64_t>(pos - FPosition, kBufferSize));
        if (Read(std::span<uint8_t>(scratch.get(), kBufferSize), want) <= 0)
            break;  // the data end before pos: the stream stays at their end
    }
}

void InitInflateModule()
{
    // Must run before a TZipArchive is made: its constructor looks the method up by this name and
    // keeps the result.
    RegisterUnpackMethod(u"Inflate", &TInflateStream::Create);
}

}  // namespace kov::qyInflate
