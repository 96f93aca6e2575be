// SysBitmapLoader - the image loader of BMP and DIB files.
#include "SysBitmapLoader.h"
#include "SysBitmap.h"
#include "qxBitmapLoader.h"
#include "qxStream.h"

namespace kov {

TRef<TBitmapStore> LoadBmpStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                const TLoadCallback& callback)
{
    KOV_ASSERT(stream);
    // Reading moves the stream, so its start is kept to hand it back unmoved when this is no BMP.
    const int64_t start = stream->GetPosition();
    TRef<TDirectBitmap> bmp = ReadBmp(*stream, true);
    if (!bmp) {
        stream->SetPosition(start);
        return {};
    }
    auto wrapper = New<TSysDirectWrapper>(bmp.Get(), true);
    TRef<TBitmapStore> store = New<TWrapperBitmapStore>(name, wrapper.Get(), true, callback);
    // Reached only on success: after a null result the stream still belongs to the caller,
    // whatever ownsStream says.
    if (ownsStream)
        Free(stream);
    return store;
}

void InitBitmapLoaderModule()
{
    RegisterImageLoader(&LoadBmpStore, {u".bmp", u".dib"});
}

}  // namespace kov
