// SysJpegLoader - the JPEG image loader: a store that decodes its first mip levels directly.
#include "SysJpegLoader.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "VumExifJpegUtils.h"
#include "qxICCUtils.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <algorithm>
#include <array>
#include <cstring>

namespace kov {
namespace {

// Levels decoded by the library at reduced scale: 1, 1/2, 1/4, 1/8.
constexpr int32_t kJpegDirectLevels = 4;
constexpr uint8_t kJpegMarkerAPP2 = 0xE2;
constexpr size_t kJpegIccHeader = 14;  // "ICC_PROFILE", a zero, sequence number, count

// Reads bytes held elsewhere, without a copy; writing and sizing are refused. The header walk
// for the colour profile reads a byte or a few at a time, which from a file costs a system
// call each.
class TJpegBytesStream : public TStream {
public:
    using TStream::Read;
    using TStream::Write;
    explicit TJpegBytesStream(std::span<const uint8_t> bytes) : FBytes(bytes) {}
    int64_t GetPosition() override { return int64_t(FPosition); }
    void SetPosition(int64_t pos) override
    {
        FPosition = size_t(std::clamp<int64_t>(pos, 0, int64_t(FBytes.size())));
    }
    int64_t GetSize() override { return int64_t(FBytes.size()); }
    void SetSize(int64_t) override { throw EStreamError("JPEG bytes are read-only"); }
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override
    {
        if (offset < 0 || count <= 0 || size_t(offset) >= buffer.size())
            return 0;
        const size_t n = std::min({size_t(count), buffer.size() - size_t(offset),
                                   FBytes.size() - FPosition});
        std::memcpy(buffer.data() + offset, FBytes.data() + FPosition, n);
        FPosition += n;
        return int32_t(n);
    }
    int32_t Write(std::span<const uint8_t>, int32_t, int32_t) override
    {
        throw EStreamError("JPEG bytes are read-only");
    }
    bool ReadsWhole() const override { return true; }

private:
    std::span<const uint8_t> FBytes;
    size_t FPosition = 0;
};

}  // namespace

TJpegBitmapStore::TJpegBitmapStore(const UnicodeString& name, TJpegLoader* loader,
                                   const TLoadCallback& callback)
    : TSysBitmapStore(name, {loader->Width(), loader->Height()}, R8G8B8, callback),
      FLoader(TRef<TJpegLoader>::Share(loader))
{
    // The store outlives every decode of its loader; the bridge is dropped with the store.
    FLoader->Progress = [this](int32_t percent) {
        if (OnProgress)
            OnProgress(float(percent) * 0.01f);
    };
}

void TJpegBitmapStore::Dispose()
{
    if (FLoader)
        FLoader->Progress = nullptr;
    FLoader.Reset();
    TSysBitmapStore::Dispose();
}

void TJpegBitmapStore::LoadLevel(TLevelRecord& rec, int32_t level)
{
    rec.Bitmap.Reset();
    rec.Level = level;
    if (level < 0 || level >= kJpegDirectLevels || !FLoader)
        return;
    TRef<TSysBitmap> bitmap = FLoader->Decode(level);
    if (!bitmap && level == 0)
        throw EImageError("Error Get Original JPEG Image");
    if (!FLoader->Damage.empty() && StandInWhenDamaged)
        throw EJpegError(FLoader->Damage);
    if (!FLoader->Damage.empty())
        ReportDamagedImage(Params.FileName, UTF8ToUnicode(FLoader->Damage),
                           u"it is shown as far as it decodes");
    rec.Bitmap = bitmap;
    rec.Made = true;
    if (OnProgress)
        OnProgress(1.0f);
}

TRef<TBitmapStore> LoadJpegStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                 const TLoadCallback& callback)
{
    KOV_ASSERT(stream);
    const int64_t p0 = stream->GetPosition();
    uint8_t soi[2] = {};
    const int32_t got = stream->Read(soi, 2);
    stream->SetPosition(p0);
    if (got != 2 || soi[0] != 0xFF || soi[1] != 0xD8)
        return {};
    auto loader = New<TJpegLoader>();
    loader->BestQuality = false;
    try {
        loader->LoadFromStream(*stream, 0x7FFFFFFF);
    } catch (const TCommonException&) {
        stream->SetPosition(p0);
        return {};
    }
    if (loader->Width() == 0 || loader->Height() == 0) {
        stream->SetPosition(p0);
        return {};
    }
    // A picture beyond the limits is said so, before anything is decoded.
    try {
        CheckBitmapSize(loader->Width(), loader->Height(), 24);
    } catch (...) {
        stream->SetPosition(p0);
        throw;
    }
    TRef<TBitmapStore> store = New<TJpegBitmapStore>(name, loader.Get(), callback);
    // CMYK pixels come out converted naively to RGB: a CMYK profile does not describe them.
    // The loader holds the file from p0 on: its header is read there, not from the stream.
    if (!loader->Data->IsCmyk) {
        auto bytes = New<TJpegBytesStream>(loader->Data->Bytes);
        store->ColorProfile = ReadJpegColorProfile(*bytes, name);
    }
    if (ownsStream)
        Free(stream);
    return store;
}

std::vector<uint8_t> ReadJpegIccData(TStream& stream)
{
    TJPEGMarkers wanted;
    wanted.set(kJpegMarkerAPP2);
    TRef<TJPEGHeaderParser> parser;
    try {
        parser = CreateJPEGHeaderParser(TRef<TStream>::Share(&stream), wanted, false);
    } catch (const EInvalidJPEGHeader&) {
        return {};
    }
    // Pieces by sequence number (1-based); every piece must say the same count.
    std::array<std::vector<uint8_t>, 256> pieces;
    std::array<bool, 256> seen{};
    int32_t count = -1;
    size_t total = 0;
    while (parser->MoveNext()) {
        const std::span<const uint8_t> d = parser->GetCurrent()->Data().Content();
        const size_t size = d.size();
        const uint8_t* p = d.data();
        if (size < kJpegIccHeader || std::memcmp(p, "ICC_PROFILE\0", 12) != 0)
            continue;  // another kind of APP2 segment (a multi-picture index, say)
        const int32_t seq = p[12], n = p[13];
        if (n == 0 || seq == 0 || seq > n || (count >= 0 && n != count) || seen[size_t(seq)])
            return {};
        count = n;
        seen[size_t(seq)] = true;
        total += size - kJpegIccHeader;
        if (total > size_t(kMaxIccProfileFileSize))
            return {};
        pieces[size_t(seq)].assign(p + kJpegIccHeader, p + size);
    }
    if (count < 0)
        return {};
    std::vector<uint8_t> profile;
    profile.reserve(total);
    for (int32_t i = 1; i <= count; ++i) {
        if (!seen[size_t(i)])
            return {};  // a piece is missing
        profile.insert(profile.end(), pieces[size_t(i)].begin(), pieces[size_t(i)].end());
    }
    return profile;
}

TRef<TColorProfile> ReadJpegColorProfile(TStream& stream, const UnicodeString& name)
{
    return ProfileFromData(ReadJpegIccData(stream), name);
}

void InitJpegLoaderModule()
{
    RegisterImageLoader(&LoadJpegStore, {u".jpg", u".jpeg", u".jpe", u".jfif"});
}

}  // namespace kov
