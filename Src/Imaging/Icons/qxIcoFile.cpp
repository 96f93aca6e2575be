// qxIcoFile - icon and cursor files (ICO, CUR): their images and the cursors' hot spots.
#include "qxIcoFile.h"
#include "qxResIconGroup.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxStream.h"

namespace kov {

namespace {

// Reads an ICO or CUR directory from a stream and decodes its entries on demand. The constructor
// notes the stream's position as the base and lets ReadDirectory fill the entry list; a rejected
// directory leaves that list empty, which the lookups answer with -1 or no image. BestIndex picks
// an entry, GetImage seeks to it and decodes it, and GetBestImage joins the two and may step down
// to a mip level. All reads share the stream's one position, so calls on one object must not
// overlap.
constexpr int64_t kIcoDirectoryBytes = 6;
constexpr int64_t kIcoEntryBytes = 16;
constexpr uint16_t kIcoTypeIcon = 1;
constexpr uint16_t kIcoTypeCursor = 2;

// An entry's size for the best-fit choice: a byte 0 counts as 255.
int32_t IcoFitSize(uint8_t b)
{
    // The stored byte cannot hold 256, so 0 stands for the largest size. A request for 256 x 256
    // therefore sees such an entry as smaller (255 < 256), yet it still beats the other smaller
    // ones.
    return b == 0 ? 255 : b;
}

}  // namespace

TIcoFile::TIcoFile(TStream* stream, bool ownsStream, const UnicodeString& name)
    : FName(name), FStream(stream), FOwnsStream(ownsStream)
{
    KOV_ASSERT(stream);
    // Taken before ReadDirectory moves the position, because image offsets count from here: with
    // the directory at 100, an ImageOffset of 22 is read at 122.
    FBase = stream->GetPosition();
    ReadDirectory();
}

void TIcoFile::Dispose()
{
    if (FOwnsStream)
        Free(FStream);
    FStream = nullptr;
    // With the list empty Count() is 0, so GetImage returns before it would touch the null stream.
    FEntries.clear();
    TRefObject::Dispose();
}

void TIcoFile::ReadDirectory()
{
    uint8_t dir[kIcoDirectoryBytes];
    if (FStream->Read(std::span<uint8_t>(dir), 0, int32_t(kIcoDirectoryBytes)) !=
        kIcoDirectoryBytes)
        return;
    const uint16_t reserved = uint16_t(dir[0] | dir[1] << 8);
    const uint16_t type = uint16_t(dir[2] | dir[3] << 8);
    const uint16_t count = uint16_t(dir[4] | dir[5] << 8);
    if (reserved != 0 || (type != kIcoTypeIcon && type != kIcoTypeCursor) || count == 0)
        return;
    // Every entry must be in the file before any is kept: the count cannot make us allocate
    // for entries that are not there.
    const int64_t size = FStream->GetSize();
    // Two entries need 32 bytes after the header. A negative size skips this test, and the
    // full-length read below decides instead.
    if (size >= 0 && size - FStream->GetPosition() < int64_t(count) * kIcoEntryBytes)
        return;
    std::vector<uint8_t> raw(size_t(count) * kIcoEntryBytes);
    if (FStream->Read(std::span<uint8_t>(raw), 0, int32_t(raw.size())) != int32_t(raw.size()))
        return;
    FEntries.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = raw.data() + i * kIcoEntryBytes;
        TIcoEntry& e = FEntries[i];
        e.Width = p[0];
        e.Height = p[1];
        e.ColorCount = p[2];
        e.Reserved = p[3];
        e.Planes = uint16_t(p[4] | p[5] << 8);
        e.BitCount = uint16_t(p[6] | p[7] << 8);
        e.BytesInRes = uint32_t(p[8]) | uint32_t(p[9]) << 8 | uint32_t(p[10]) << 16 |
                       uint32_t(p[11]) << 24;
        e.ImageOffset = uint32_t(p[12]) | uint32_t(p[13]) << 8 | uint32_t(p[14]) << 16 |
                        uint32_t(p[15]) << 24;
    }
    // Set only once the entries are accepted, so a rejected directory reports IsCursor() as false.
    FCursor = type == kIcoTypeCursor;
}

TRef<TImage> TIcoFile::GetImage(int32_t index)
{
    if (index < 0 || index >= Count())
        return {};
    // The sum is made in 64 bits, so a 32-bit offset near its maximum cannot wrap round to an
    // earlier position.
    const int64_t at = FBase + int64_t(FEntries[size_t(index)].ImageOffset);
    const int64_t size = FStream->GetSize();
    if (size >= 0 && at >= size)
        return {};
    FStream->SetPosition(at);
    return StreamStartsWithPng(*FStream) ? LoadIconPngImage(*FStream)
                                         : LoadIconDibImage(*FStream);
}

// Keeps two candidates in one pass and prefers the larger one. For 32 x 32 with entries 16, 32 and
// 48 of equal depth, 16 becomes smaller, 32 becomes larger, 48 does not replace it, and index 1 is
// returned. A full tie keeps the earlier entry.
int32_t TIcoFile::BestIndex(int32_t width, int32_t height) const
{
    int32_t larger = -1;
    int32_t smaller = -1;
    for (int32_t i = 0; i < Count(); ++i) {
        const TIcoEntry& e = FEntries[size_t(i)];
        const int32_t w = IcoFitSize(e.Width), h = IcoFitSize(e.Height);
        // Only an entry below the wanted size both ways counts as smaller: 16 x 64 for a wanted 32
        // x 32 goes to the larger side.
        if (w < width && h < height) {
            if (smaller < 0) {
                smaller = i;
                continue;
            }
            const TIcoEntry& s = FEntries[size_t(smaller)];
            if (w > IcoFitSize(s.Width) || h > IcoFitSize(s.Height) || e.BitCount > s.BitCount)
                smaller = i;
        } else {
            if (larger < 0) {
                larger = i;
                continue;
            }
            const TIcoEntry& l = FEntries[size_t(larger)];
            if (w < IcoFitSize(l.Width) || h < IcoFitSize(l.Height) || e.BitCount > l.BitCount)
                larger = i;
        }
    }
    return larger >= 0 ? larger : smaller;
}

TRef<TImage> TIcoFile::GetBestImage(int32_t width, int32_t height, bool useMips)
{
    const int32_t best = BestIndex(width, height);
    if (best < 0)
        return {};
    TRef<TImage> image = GetImage(best);
    // A size below 1 must not reach the loop, where twice the size would be 0 or less and never
    // stop the descent before the last level.
    if (!image || !useMips || width < 1 || height < 1)
        return image;
    TBitmapStore* store = image->Store();
    int32_t level = 0;
    TBitmap* current = store->GetMipBitmap(0, nullptr, nullptr);
    // A 256-pixel image wanted at 48 goes to 128 and then 64, and stops there because 64 is less
    // than 96.
    while (current->Width() >= 2 * width && current->Height() >= 2 * height &&
           level < TBitmapStore::kMaxMipLevel) {
        ++level;
        current = store->GetMipBitmap(level, nullptr, nullptr);
    }
    if (level == 0)
        return image;
    TRef<TImage> levelImage = CreateImageFromBitmap(current, false, FName);
    // The level belongs to the full image's store: the new image keeps that image alive.
    levelImage->Store()->AddTag(image.Get());
    return levelImage;
}

TRef<TImage> LoadIconFileImage(TRef<TStream> stream, int32_t index, TPoint& hotSpot)
{
    if (!stream)
        return {};
    // The file object only borrows the stream; the parameter's reference outlives it and is
    // released on return.
    auto file = New<TIcoFile>(stream.Get(), false, UnicodeString());
    if (index < 0 || index >= file->Count())
        return {};
    TRef<TImage> image = file->GetImage(index);
    if (image) {
        const TIcoEntry& e = file->Entry(index);
        // Both words are copied whatever the file's type, so for an icon file they are planes and
        // bit count, not a point.
        hotSpot = {int32_t(e.Planes), int32_t(e.BitCount)};
    } else {
        hotSpot = {0, 0};
    }
    return image;
}

}  // namespace kov
