// qxResIconGroup - icon groups of resource sources: the image that best fits a size.
#include "qxResIconGroup.h"
#include "qxBitmap.h"
#include "qxBitmapLoader.h"
#include "qxImage.h"
#include "qyTypes.h"
#include <cstring>

namespace kov {

namespace {

// Reads the icon directory of a resource source into FEntries, picks the entry for a wanted size
// and turns that entry's icon resource into an image. Load has to succeed first, since an empty
// group yields no index and no image. LoadBest runs through BestIndex to LoadImage, which fetches
// the resource by the entry's number and lets its leading bytes choose between the PNG and the DIB
// reader. Image data are fetched on each call, so the source is still needed after Load.
constexpr int64_t kIconGroupEntryBytes = 14;

}  // namespace

TRef<TImage> LoadIconPngImage(TStream& stream)
{
    // The header's size is checked before the decoder sees the data: a few hundred bytes of
    // hostile PNG could otherwise claim a picture of hundreds of megabytes.
    const int64_t at = stream.GetPosition();
    uint8_t head[24];
    const int32_t got = stream.Read(std::span<uint8_t>(head), 0, 24);
    // Rewound so that the decoder starts at the PNG signature again. Within the 24 bytes the chunk
    // name sits at offset 12, the width at 16 and the height at 20.
    stream.SetPosition(at);
    if (got != 24 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return {};
    // PNG stores the sides high byte first: 00 00 01 00 is 256. Unsigned arithmetic keeps a side
    // such as FFFFFFFF above the limit instead of making it negative.
    const uint32_t width = uint32_t(head[16]) << 24 | uint32_t(head[17]) << 16 |
                           uint32_t(head[18]) << 8 | head[19];
    const uint32_t height = uint32_t(head[20]) << 24 | uint32_t(head[21]) << 16 |
                            uint32_t(head[22]) << 8 | head[23];
    if (width > uint32_t(kMaxIconImageSide) || height > uint32_t(kMaxIconImageSide))
        return {};
    // Straight through the loaders, without the load-rotation hook: an icon has no folder
    // whose rotation settings could apply to it.
    TRef<TBitmapStore> store = LoadBitmapStore(&stream, u".png", false, {});
    if (!store)
        return {};
    return New<TImage>(store.Get());
}

TRef<TImage> LoadIconDibImage(TStream& stream)
{
    TRef<TDirectBitmap> bitmap = ReadIconDib(stream);
    if (!bitmap)
        return {};
    return CreateImageFromBitmap(bitmap.Get(), true, {});
}

// ---- TResIconGroup ----

TResIconGroup::TResIconGroup(TResSource* source, bool ownsSource)
    : FSource(source), FOwnsSource(ownsSource)
{
    KOV_ASSERT(source);
    if (ownsSource)
        TRefObject::AddRef(source);
}

void TResIconGroup::Dispose()
{
    Clear();
    // Drops the reference taken in the constructor; a borrowed source is merely forgotten.
    if (FOwnsSource)
        Free(FSource);
    FSource = nullptr;
    TRefObject::Dispose();
}

void TResIconGroup::Clear()
{
    FEntries.clear();
}

bool TResIconGroup::Load(const UnicodeString& name)
{
    Clear();
    if (name.empty())
        return false;
    TRef<TMemStream> s = FSource->LoadResourceStream({kResIconGroup, {}}, name);
    // The three header words take 6 bytes, so a shorter resource is refused before the first read.
    if (!s || s->GetSize() <= 5)
        return false;
    s->ReadWord();  // reserved
    const uint16_t type = s->ReadWord();
    const uint16_t count = s->ReadWord();
    if (type != 1 || count == 0)
        return false;
    // The count cannot claim more entries than the bytes hold.
    if (s->GetRemaining() < int64_t(count) * kIconGroupEntryBytes)
        return false;
    FEntries.resize(count);
    for (TIconDirEntry& e : FEntries) {
        e.Width = s->ReadByte();
        e.Height = s->ReadByte();
        e.ColorCount = s->ReadByte();
        e.Reserved = s->ReadByte();
        e.Planes = s->ReadWord();
        if (e.Planes == 0)
            e.Planes = 1;
        e.BitCount = s->ReadWord();
        e.BytesInRes = s->ReadCardinal();
        e.Id = s->ReadWord();
    }
    // The entries must end the resource exactly: a count of 3 needs 6 + 3 x 14 = 48 bytes, and a
    // 49th byte empties the group again.
    if (s->GetRemaining() != 0) {
        Clear();
        return false;
    }
    return true;
}

TRef<TImage> TResIconGroup::LoadImage(int32_t index)
{
    if (index < 0 || index >= Count())
        return {};
    // Of the entry only Id matters here: Id 7 asks the source for the icon named "7".
    TRef<TMemStream> s =
        FSource->LoadResourceStream({kResIcon, {}}, IntToStr(FEntries[size_t(index)].Id));
    if (!s)
        return {};
    return StreamStartsWithPng(*s) ? LoadIconPngImage(*s) : LoadIconDibImage(*s);
}

int32_t TResIconGroup::BestIndex(int32_t width, int32_t height) const
{
    if (FEntries.empty())
        return -1;
    int32_t fit = -1;
    int32_t largest = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        const TIconDirEntry& e = FEntries[size_t(i)];
        if (e.RealWidth() >= width && e.RealHeight() >= height) {
            if (fit < 0) {
                fit = i;
                continue;
            }
            const TIconDirEntry& f = FEntries[size_t(fit)];
            // One of the three conditions is enough, so the order of entries counts. For 32 x 32,
            // a 48 x 48 entry gives way to a later 32 x 32 one even if that has fewer bits.
            if (e.BitCount > f.BitCount || e.RealWidth() < f.RealWidth() ||
                e.RealHeight() < f.RealHeight())
                fit = i;
        } else {
            const TIconDirEntry& l = FEntries[size_t(largest)];
            if (e.BitCount > l.BitCount || e.RealWidth() > l.RealWidth() ||
                e.RealHeight() > l.RealHeight())
                largest = i;
        }
    }
    // The fallback counts only when no entry covers both sides; asking 64 x 64 of a group with 16
    // x 16 and 48 x 48 at equal depth gives the 48 x 48 one.
    return fit >= 0 ? fit : largest;
}

TRef<TImage> TResIconGroup::LoadBest(int32_t width, int32_t height)
{
    const int32_t best = BestIndex(width, height);
    return best < 0 ? TRef<TImage>() : LoadImage(best);
}

}  // namespace kov
