// SysFFMpegImageLoader2 - the image loader of the stills the media layer decodes.
#include "SysFFMpegImageLoader2.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxColorProfile.h"
#include "qxStream.h"

namespace kov {

TCreateStillDecoderFunc CreateStillDecoderHook = nullptr;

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
    TRef<TStillImageDecoder> decoder = std::move(FDecoder);
    TRef<TStream> stream = std::move(FStream);
    if (!decoder->Decode())
        return;
    TRef<TSysBitmap> bitmap =
        CreateSysBitmap(decoder->Width(), decoder->Height(), Params.PixelFormat);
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
    if (!CreateStillDecoderHook)
        return {};
    const int64_t p0 = stream->GetPosition();
    TRef<TStillImageDecoder> decoder = CreateStillDecoderHook();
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
