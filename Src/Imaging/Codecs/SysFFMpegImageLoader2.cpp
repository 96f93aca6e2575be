// SysFFMpegImageLoader2 - the image loader of the stills the media layer decodes.
#include "SysFFMpegImageLoader2.h"
#include "ImagingSeam.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxColorProfile.h"
#include "qxStream.h"
#include <sys/mman.h>

namespace kov {
namespace {

// Pictures of this many bytes or more get one block of their own, mapped with transparent huge
// pages: a 12-megapixel photo's first touches of 4 KiB pages cost more than converting it.
constexpr size_t kStillHugePageThreshold = size_t(4) << 20;
constexpr size_t kStillHugePage = size_t(2) << 20;

// A row-pointer bitmap over one mapped block of its own, top-down, rows packed.
class TStillBlockBitmap final : public TSysBitmap {
public:
    TStillBlockBitmap(TSize size, TPixelFormat* format, TScanLines rows, int32_t pitch,
                      void* block, size_t mapped)
        : TSysBitmap(size, format, std::move(rows), pitch), FBlock(block), FMapped(mapped)
    {
    }
    void Dispose() override
    {
        TSysBitmap::Dispose();
        if (FBlock)
            munmap(FBlock, FMapped);
        FBlock = nullptr;
    }

private:
    void* FBlock = nullptr;
    size_t FMapped = 0;
};

// A zeroed bitmap for the decoder to fill: large ones in a block of huge pages, others through
// the bitmap factory.
TRef<TSysBitmap> CreateStillBitmap(int32_t width, int32_t height, TPixelFormat* format)
{
    CheckBitmapSize(width, height, format->BitsPerPixel);
    const size_t pitch = size_t(width) * size_t(format->BytesPerPixel);
    const size_t bytes = pitch * size_t(height);
    if (bytes >= kStillHugePageThreshold) {
        const size_t mapped = (bytes + kStillHugePage - 1) & ~(kStillHugePage - 1);
        void* p =
            mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            madvise(p, mapped, MADV_HUGEPAGE);  // a hint: without huge pages it still works
            TScanLines rows(static_cast<size_t>(height));
            for (int32_t y = 0; y < height; ++y)
                rows[size_t(y)] = static_cast<uint8_t*>(p) + size_t(y) * pitch;
            return New<TStillBlockBitmap>(TSize{width, height}, format, std::move(rows),
                                          int32_t(pitch), p, mapped);
        }
    }
    return CreateSysBitmap(width, height, format);
}

}  // namespace

TFFMpegBitmapStore::TFFMpegBitmapStore(const UnicodeString& name, TStream* stream,
                                       TStillImageDecoder* decoder, const TLoadCallback& callback)
    : TSysBitmapStore(name, {decoder->Width(), decoder->Height()},
                      decoder->HasAlpha() ? A8R8G8B8 : R8G8B8, callback),
      FStream(TRef<TStream>::Share(stream)),
      FDecoder(TRef<TStillImageDecoder>::Share(decoder))
{
}

void TFFMpegBitmapStore::Dispose()
{
    FDecoder.Reset();  // before the stream it reads
    FStream.Reset();
    TSysBitmapStore::Dispose();
}

void TFFMpegBitmapStore::LoadLevel(TLevelRecord& rec, int32_t level)
{
    rec.Bitmap.Reset();
    rec.Level = level;
    rec.Made = false;
    if (level > 0 || !FDecoder)
        return;
    // The decoder and the stream go whatever happens: a second try would fail the same way.
    TRef<TStream> stream = std::move(FStream);
    TRef<TStillImageDecoder> decoder = std::move(FDecoder);  // goes first: it reads the stream
    if (!decoder->Decode())
        return;
    TRef<TSysBitmap> bitmap =
        CreateStillBitmap(decoder->Width(), decoder->Height(), Params.PixelFormat);
    if (!decoder->DrawTo(bitmap.Get()))
        return;
    rec.Bitmap = bitmap;
    rec.Made = true;
    if (OnProgress)
        OnProgress(1.0f);
}

TRef<TBitmapStore> LoadFFMpegStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                   const TLoadCallback& callback)
{
    KOV_ASSERT(stream);
    const auto& createDecoder = ImagingSeam().Get().StillDecoder;
    if (!createDecoder)
        return {};
    const int64_t p0 = stream->GetPosition();
    TRef<TStillImageDecoder> decoder = createDecoder();
    if (!decoder || !decoder->Open(stream, name, 0) || decoder->Width() <= 0 ||
        decoder->Height() <= 0) {
        decoder.Reset();
        stream->SetPosition(p0);
        return {};
    }
    // A picture beyond the limits is said so before anything is decoded.
    try {
        CheckBitmapSize(decoder->Width(), decoder->Height(), decoder->HasAlpha() ? 32 : 24);
    } catch (...) {
        decoder.Reset();
        stream->SetPosition(p0);
        throw;
    }
    TRef<TBitmapStore> store = New<TFFMpegBitmapStore>(name, stream, decoder.Get(), callback);
    if (!decoder->IccData().empty())
        store->ColorProfile =
            ProfileFromData(std::vector<uint8_t>(decoder->IccData()), name);
    if (ownsStream)
        Free(stream);  // the store holds its own reference
    return store;
}

void InitFFMpegImageLoaderModule()
{
    RegisterImageLoader(&LoadFFMpegStore,
                        {u".tif", u".tiff", u".webp", u".avif", u".heic", u".heif"});
}

}  // namespace kov
