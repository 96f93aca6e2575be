// qxResIconGroup - icon groups of resource sources: the image that best fits a size.
//
// An icon group is the directory of one icon in several sizes and depths (the Windows
// icon-group layout: a 6-byte header and 14-byte entries, each naming the icon resource that
// holds the image); the images are icon resources of the same source, PNG files or icon DIBs.
// It lives beside the images it makes rather than with the sources (qxResUtils), because the
// base library makes no images. Group data may be hostile: every entry is checked against the
// resource's size. One thread at a time per group (its source is not shared either).
#pragma once
#include "SysObj.h"
#include "qxResUtils.h"
#include <cstdint>
#include <vector>

namespace kov {

class TImage;

// One image of an icon group.
struct TIconDirEntry {
    uint8_t Width = 0;   // 0 means 256
    uint8_t Height = 0;  // 0 means 256
    uint8_t ColorCount = 0;
    uint8_t Reserved = 0;
    uint16_t Planes = 1;  // 0 read is kept as 1
    uint16_t BitCount = 0;
    uint32_t BytesInRes = 0;
    uint16_t Id = 0;  // the icon resource holding the image: its name is this number's text

    int32_t RealWidth() const { return Width == 0 ? 256 : Width; }
    int32_t RealHeight() const { return Height == 0 ? 256 : Height; }
};

class TResIconGroup : public TRefObject {
public:
    // source must be given (assertion). ownsSource: the group holds a reference of its own;
    // otherwise the source must outlive the group.
    TResIconGroup(TResSource* source, bool ownsSource);
    void Dispose() override;

    // Reads the group resource name (cleared first). False for an empty name, a missing
    // resource, a cursor group or any other type than 1, no entries, a cut entry or bytes
    // after the last entry; the group is then empty.
    bool Load(const UnicodeString& name);
    void Clear();
    // The image of entry index (nothing outside the entries, or when its icon resource is
    // missing or unreadable). Raises what the image readers raise for a well-formed image
    // beyond the bitmap limits. The caller owns the image.
    TRef<TImage> LoadImage(int32_t index);
    // The entry that best fits width x height: among those at least that large, the first,
    // replaced by a deeper, narrower or lower one; when none is that large, the largest or
    // deepest. Nothing for an empty group.
    TRef<TImage> LoadBest(int32_t width, int32_t height);
    // The entry LoadBest loads; -1 for an empty group.
    int32_t BestIndex(int32_t width, int32_t height) const;

    TResSource* Source() const { return FSource; }
    int32_t Count() const { return int32_t(FEntries.size()); }
    const TIconDirEntry& Entry(int32_t index) const { return FEntries[size_t(index)]; }

private:
    TResSource* FSource = nullptr;
    bool FOwnsSource = false;
    std::vector<TIconDirEntry> FEntries;
};

// The largest side of an icon image read from PNG data (four times the largest icon the
// directories can describe).
constexpr int32_t kMaxIconImageSide = 1024;

// A PNG image from the stream's position, not rotated by any folder setting; nothing when the
// data are no readable PNG or claim a side above kMaxIconImageSide. The stream stays the
// caller's.
TRef<TImage> LoadIconPngImage(TStream& stream);
// An icon DIB from the stream's position as an image; nothing when it cannot be read.
TRef<TImage> LoadIconDibImage(TStream& stream);

}  // namespace kov
