// qxIcoFile - icon and cursor files (ICO, CUR): their images and the cursors' hot spots.
//
// An icon file is a directory of images of one icon (entries stored as PNG files or as icon
// DIBs); a cursor file has the same layout with a hot spot in place of each entry's planes and
// bit count. The files may be hostile: a directory that breaks a rule, or whose entries do not
// fit in the file, leaves the file without entries, and every image offset is checked before
// it is read. One thread at a time per file object; the images returned are the caller's.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TImage;
class TStream;

// One 16-byte directory entry.
struct TIcoEntry {
    uint8_t Width = 0;   // 0 for the largest size
    uint8_t Height = 0;
    uint8_t ColorCount = 0;
    uint8_t Reserved = 0;
    uint16_t Planes = 0;    // a cursor's hot spot x
    uint16_t BitCount = 0;  // a cursor's hot spot y
    uint32_t BytesInRes = 0;
    uint32_t ImageOffset = 0;  // from the directory's start
};

// A file holds at most this many entries (the directory's count is 16 bits).
constexpr int32_t kMaxIcoEntries = 65535;

class TIcoFile : public TRefObject {
public:
    // Reads the directory at the stream's position (stream must be given: assertion).
    // ownsStream: the caller's reference is handed over; otherwise the stream must outlive
    // the file object. Raises only what the stream raises on an I/O error.
    TIcoFile(TStream* stream, bool ownsStream, const UnicodeString& name);
    void Dispose() override;

    // The image of entry index, PNG or DIB; nothing outside the entries or when the entry is
    // unreadable. Raises EBitmapTooLarge for a well-formed image beyond the bitmap limits.
    TRef<TImage> GetImage(int32_t index);
    // The image that best fits width x height: the narrowest (then lowest, then deepest) entry
    // at least that large in one dimension, else the widest smaller one; an entry of width or
    // height 0 counts as 255. With useMips, an image at least twice the wanted size both ways
    // comes back as the store's mip level just above the wanted size (holding the full image).
    // Nothing for a file without entries.
    TRef<TImage> GetBestImage(int32_t width, int32_t height, bool useMips);
    // The entry GetBestImage loads; -1 for a file without entries.
    int32_t BestIndex(int32_t width, int32_t height) const;

    const UnicodeString& Name() const { return FName; }
    bool IsCursor() const { return FCursor; }
    int32_t Count() const { return int32_t(FEntries.size()); }
    const TIcoEntry& Entry(int32_t index) const { return FEntries[size_t(index)]; }
    int64_t BasePosition() const { return FBase; }

private:
    void ReadDirectory();

    UnicodeString FName;
    TStream* FStream = nullptr;
    bool FOwnsStream = false;
    int64_t FBase = 0;
    bool FCursor = false;
    std::vector<TIcoEntry> FEntries;
};

// One image of an icon or cursor file from the stream's position, with the two words of its
// entry that follow the colour fields: a cursor's hot spot (an icon's planes and bit count).
// The stream's reference is the function's (released at the end). With index outside the
// entries hotSpot stays as it was; with an unreadable image it is (0, 0). Nothing for no
// stream or no image. Raises EBitmapTooLarge as TIcoFile.GetImage does.
TRef<TImage> LoadIconFileImage(TRef<TStream> stream, int32_t index, TPoint& hotSpot);

}  // namespace kov
