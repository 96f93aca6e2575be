// CacheConvertor - pictures converted into packed-graphics files, kept in a files cache.
//
// A packed-graphics file (".qxgfx") is "QXGF", four key/value pairs ("File", "Width",
// "Height", "OriginalSize") and the picture as an uncompressed BMP image, raw-deflated at
// zlib level 5. Published shows carry pictures in this form; the image loaders read it
// (SysGfxLoader). TCacheConvertor makes them from PNG and BMP files and GIF frame atlases
// ("a.gif|framesatlas") and keeps them between runs. One thread per object; the free
// functions run on any thread.
#pragma once
#include "CacheFiles.h"
#include <cstdint>

namespace kov {

class TBitmap;
class TMemoryStream;
class TStream;

class TCacheConvertor : public TFilesCache {
public:
    static constexpr int64_t kAgeLimit = 12000000;
    static constexpr int64_t kSizeLimit = 190000000;

    explicit TCacheConvertor(const UnicodeString& folder);

    // Decodes the key's file part through the image loaders (chosen by the whole key's
    // extension) and packs the picture; nil when it does not decode.
    TRef<TStream> Convert(const UnicodeString& key) override;
};

// A new memory stream holding the packed-graphics file of bitmap, positioned at its end; the
// caller owns it. Fully transparent pixels of a bitmap with alpha first take the colours of
// their surroundings, in place (so edges do not darken when filtered).
TRef<TMemoryStream> WritePackedGraphics(TBitmap* bitmap, const UnicodeString& name);
// Writes the BMP image of a bitmap of 16, 24, 32 or 64 bits per pixel (rows bottom-up, each
// padded to 4 bytes) at the stream's position; false, nothing written, for other depths or a
// nil argument. Raises the stream's write errors.
bool WriteBitmapAsBmp(TBitmap* bitmap, TStream* stream);
// The content of stream in memory, at position 0, when it is at most limit bytes; else (or
// when it does not read whole) stream itself. The picture decoders read a file in pieces of a
// few bytes, each a system call on a file: publishing 20k small pictures spent more time in
// the kernel than decoding.
TRef<TStream> WholeInMemory(TRef<TStream> stream, int64_t limit);
inline constexpr int64_t kPictureInMemoryLimit = 16 << 20;
// Whether the publisher asks the cache for source: an existing ".png" file (or ".bmp" with
// withBmp), or a "file|..." whose file exists and whose whole text ends in
// ".gif|framesatlas"; extensions compare without case.
bool IsConvertibleImage(const UnicodeString& source, bool withBmp);

}  // namespace kov
