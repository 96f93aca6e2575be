// SysGfxLoader - the packed-graphics reader ("QXGF") and the first image loader.
#include "SysGfxLoader.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmapLoader.h"
#include "qxColorProfile.h"
#include "qxCaseFolding.h"
#include "qxHashLists.h"
#include "qxStream.h"
#include "qxStreamUtils.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyZlibUnpack.h"
#include <vector>

namespace kov {

namespace {

constexpr uint8_t kGfxMagic[4] = {'Q', 'X', 'G', 'F'};
constexpr int32_t kGfxFieldBuckets = 251;
// The room a BMP file takes beside its rows: file and largest info header, masks, palette.
constexpr int64_t kGfxBmpOverhead = 14 + 124 + 12 + 1024;

// A memory stream that takes at most Limit bytes: a payload that inflates to more than its
// picture can need is damaged (or hostile), and the inflater stops at the short write.
class TGfxBoundedSink : public TMemoryStream {
public:
    using TStream::Read;
    using TStream::Write;
    explicit TGfxBoundedSink(int64_t limit) : FLimit(limit) {}
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override
    {
        const int64_t room = FLimit - GetPosition();
        if (room <= 0)
            return 0;
        if (count > room)
            count = int32_t(room);
        return TMemoryStream::Write(buffer, offset, count);
    }

private:
    int64_t FLimit;
};

// The largest BMP file a picture of width x height can be stored in (64 bits a pixel).
int64_t GfxLargestBmp(int32_t width, int32_t height)
{
    return kGfxBmpOverhead + (int64_t(width) * 8 + 3) / 4 * 4 * height;
}

}  // namespace

bool IsGfxStream(TStream& stream)
{
    uint8_t head[4] = {};
    return stream.Read(head, 4) == 4 && std::equal(head, head + 4, kGfxMagic);
}

bool ReadGfxString(TStream& stream, UnicodeString& text)
{
    text.clear();
    if (stream.GetRemaining() < 2)
        return false;
    const uint16_t length = stream.ReadWord();
    if (length == 0)
        return true;
    std::vector<uint8_t> bytes(length);
    if (stream.Read(bytes, length) != length)
        return true;  // cut short: empty
    UnicodeString decoded;
    if (TryUTF8ToUnicode(bytes, 0, length, decoded))
        text = std::move(decoded);
    return true;
}

// TGfxImage

TGfxImage::TGfxImage() : FFields(New<THashList>(kGfxFieldBuckets).Detach()) {}

void TGfxImage::Dispose()
{
    if (FFields) {
        FFields->Clear(true);
        FreeAndNil(FFields);
    }
    FPayload.Reset();
    FBitmap.Reset();
    TRefObject::Dispose();
}

TFieldValue* TGfxImage::FindField(const UnicodeString& key) const
{
    TKeyItem* item = nullptr;
    if (!FFields->TryGet(key, item) || !item || item->Count() == 0)
        return nullptr;
    return static_cast<TFieldValue*>(item->Get(0));
}

bool TGfxImage::GetField(const UnicodeString& key, UnicodeString& text) const
{
    TFieldValue* v = FindField(key);
    if (!v)
        return false;
    text = v->Value;
    return true;
}

bool TGfxImage::GetIntField(const UnicodeString& key, int32_t& number) const
{
    TFieldValue* v = FindField(key);
    if (!v)
        return false;
    try {
        number = StrToInt(v->Value);
    } catch (const EConvertError&) {
        return false;
    }
    return true;
}

bool TGfxImage::LoadFromStream(TStream& stream, const UnicodeString& name, bool headerOnly)
{
    const int64_t start = stream.GetPosition();
    bool ok = false;
    struct TRestore {
        TStream& S;
        int64_t Pos;
        const bool& Ok;
        ~TRestore()
        {
            if (!Ok) {
                try {
                    S.SetPosition(Pos);
                } catch (...) {
                    // The stream is broken already; its next use says so.
                }
            }
        }
    } restore{stream, start, ok};

    if (!IsGfxStream(stream) || stream.GetRemaining() < 2)
        return false;
    const uint16_t count = stream.ReadWord();
    for (uint32_t i = 0; i < count; ++i) {
        UnicodeString key, value;
        if (!ReadGfxString(stream, key) || !ReadGfxString(stream, value))
            return false;
        FFields->GetOrAdd(key)->Add(New<TFieldValue>(std::move(value)).Detach());
    }
    if (!GetField(u"File", FileName) || !GetIntField(u"Width", Width) ||
        !GetIntField(u"Height", Height) || !GetIntField(u"OriginalSize", OriginalSize))
        return false;
    if (Width < 1 || Height < 1)
        return false;
    // Refuse what no bitmap may be before anything is allocated for it.
    CheckBitmapSize(Width, Height, 32);

    if (!headerOnly) {
        const int64_t remaining = stream.GetRemaining();
        if (remaining < 0 || remaining >= kMaxMemoryStreamGrowth)
            return false;
        auto payload = New<TMemoryStream>();
        if (remaining > 0)
            payload->CopyFrom(stream, remaining);
        if (payload->GetSize() != remaining)
            return false;
        payload->SetPosition(0);
        if (auto* partial = dynamic_cast<TPartialStream*>(&stream)) {
            // Keep the caller's progress reports going through the decoding.
            auto wrapper = New<TPartialStream>(*payload, 0, remaining, true);
            wrapper->SetProgressHandler(partial->ProgressHandler(), partial->ChunkSize());
            FPayload = std::move(wrapper);
        } else {
            FPayload = std::move(payload);
        }
    }
    PixelFormat = A8R8G8B8;
    SourceName = name;
    ok = true;
    return true;
}

TBitmap* TGfxImage::GetBitmap()
{
    if (!FPayload || FBitmap)
        return FBitmap.Get();
    TRef<TStream> payload = std::move(FPayload);
    try {
        payload->SetPosition(0);
        auto inflated = New<TGfxBoundedSink>(GfxLargestBmp(Width, Height));
        if (OriginalSize > 0 && OriginalSize <= GfxLargestBmp(Width, Height)) {
            // One allocation of the size the writer recorded.
            inflated->SetSize(OriginalSize);
            inflated->SetPosition(0);
        }
        New<TInflator>()->Inflate(*payload, *inflated);
        inflated->SetSize(inflated->GetPosition());
        inflated->SetPosition(0);
        TRef<TStream> source = inflated;
        if (auto* partial = dynamic_cast<TPartialStream*>(payload.Get())) {
            auto wrapper = New<TPartialStream>(*inflated, 0, inflated->GetSize(), false);
            wrapper->SetProgressHandler(partial->ProgressHandler(), partial->ChunkSize());
            source = std::move(wrapper);
        }
        TRef<TDirectBitmap> bmp = ReadBmp(*source, OpaqueIfNoAlpha, true);
        // A picture of another size than the header's would contradict the store's size.
        if (bmp && bmp->Width() == Width && bmp->Height() == Height)
            FBitmap = std::move(bmp);
    } catch (const TCommonException&) {
        // A damaged payload: the green picture below says so on screen.
    }
    if (!FBitmap) {
        auto green = New<TDirectBitmap>(Width, Height, A8R8G8B8);
        green->FillRect(TRect{0, 0, Width, Height}, 0xFF00FF00);
        FBitmap = std::move(green);
    }
    return FBitmap.Get();
}

// TGfxBitmapStore

TGfxBitmapStore::TGfxBitmapStore(const UnicodeString& name, TGfxImage* image,
                                 const TLoadCallback& callback)
    : TSysBitmapStore(name, TSize{image ? image->Width : 0, image ? image->Height : 0},
                      A8R8G8B8, callback),
      FImage(image)
{
    KOV_ASSERT(image);
    TRefObject::AddRef(FImage);
}

void TGfxBitmapStore::Dispose()
{
    FreeAndNil(FImage);
    TSysBitmapStore::Dispose();
}

void TGfxBitmapStore::LoadLevel(TLevelRecord& rec, int32_t level)
{
    rec.Level = level;
    rec.Made = false;
    rec.Bitmap = level == 0 ? TRef<TBitmap>::Share(FImage->GetBitmap()) : TRef<TBitmap>();
}

// The loader

TRef<TBitmapStore> LoadGfxStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                const TLoadCallback& callback)
{
    KOV_ASSERT(stream);
    const int64_t start = stream->GetPosition();
    const bool magic = IsGfxStream(*stream);
    stream->SetPosition(start);
    if (!magic)
        return {};
    auto image = New<TGfxImage>();
    // A PNG's transparent pixels stay transparent; other sources had no alpha to keep.
    if (SameText(ExtractFileExt(name), u".png"))
        image->OpaqueIfNoAlpha = false;
    if (!image->LoadFromStream(*stream, name, false))
        return {};
    TRef<TBitmapStore> store = New<TGfxBitmapStore>(name, image.Get(), callback);
    if (!store->ColorProfile)
        store->ColorProfile = New<TDumpColorProfile>(name);
    if (ownsStream)
        Free(stream);
    return store;
}

void InitGfxLoaderModule()
{
    RegisterImageLoader(&LoadGfxStore, {u".qxgfx", u".bmp", u".dib", u".png",
                                        u".gif|framesatlas"});
}

}  // namespace kov
