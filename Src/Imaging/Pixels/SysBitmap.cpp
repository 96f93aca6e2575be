// SysBitmap - row-pointer bitmaps (TSysBitmap), crops, wrappers and the bitmap creation calls.
#include "SysBitmap.h"
#include "SysPixelConvert.h"
#include "SysPixelFormat.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cstring>

namespace kov {

// Implements bitmaps that reach their pixels through a table of row pointers, so reading, copying
// and filling work alike on whole bitmaps, crops and wrapped direct bitmaps. A row is found in
// FScanLines and a pixel by adding x times the pixel size; the derived classes differ in how they
// build that table and which object they keep referenced while it is in use. Copies between
// formats go through a converter, row by row, with progress reported on the way. The creation
// calls at the end pair a new direct bitmap with a wrapper that owns it.
const TBitmapClassInfo TSysBitmap::ClassInfo{"TSysBitmap", &TBitmap::ClassInfo};
// Each record names its parent's record, so this chain has to follow the C++ base classes;
// CreateSysBitmapOfClass decides by it which requests it can serve.
const TBitmapClassInfo TRefBitmap::ClassInfo{"TRefBitmap", &TSysBitmap::ClassInfo};
const TBitmapClassInfo TCropBitmap::ClassInfo{"TCropBitmap", &TRefBitmap::ClassInfo};
const TBitmapClassInfo TSysDirectWrapper::ClassInfo{"TSysDirectWrapper", &TSysBitmap::ClassInfo};

// TSysBitmap

TSysBitmap::TSysBitmap(TSize size, TPixelFormat* format, TScanLines scanLines, int32_t pitch)
    : TBitmap(size.Width, size.Height, format), FScanLines(std::move(scanLines)), FPitch(pitch)
{
    KOV_ASSERT_MSG(size.Width >= 0, "TSysBitmap.Create - negative Width");
    // The check reads the member because the parameter has already been moved from.
    KOV_ASSERT_MSG(size.Height >= 0 && size_t(size.Height) == FScanLines.size(),
                   "TSysBitmap.Create - Height differs from the ScanLines");
}

uint16_t* TSysBitmap::Row16(int32_t y) const
{
    // An 8-byte pixel is seen as four 16-bit values, so pixel x of such a row starts at index 4 *
    // x.
    KOV_ASSERT(BytesPerPixel() == 2 || BytesPerPixel() == 8);
    return reinterpret_cast<uint16_t*>(ScanLine(y));
}

TFColor* TSysBitmap::Row24(int32_t y) const
{
    KOV_ASSERT(BytesPerPixel() == 3);
    return reinterpret_cast<TFColor*>(ScanLine(y));
}

TFColorA* TSysBitmap::Row32(int32_t y) const
{
    KOV_ASSERT(BytesPerPixel() == 4);
    return reinterpret_cast<TFColorA*>(ScanLine(y));
}

int32_t TSysBitmap::GetPixels(std::span<uint8_t> buf, int32_t pos, int32_t x, int32_t y,
                              int32_t count) const
{
    KOV_ASSERT_MSG(x >= 0 && y >= 0 && x < Width() && y < Height(),
                   ClassName() + ".GetPixels (X,Y) out of Bitmap.Size");
    KOV_ASSERT_MSG(pos >= 0 && size_t(pos) <= buf.size(),
                   ClassName() + ".GetPixels - Offset out of Bounds");
    const int32_t bpp = BytesPerPixel();
    const int64_t room = int64_t(buf.size() - size_t(pos)) / bpp;
    // Here pos and the result are bytes while count is pixels. The count is cut to the row and to
    // the whole pixels the buffer can take: with 4-byte pixels, width 100, x = 90, count = 50 and
    // 22 bytes of room, 5 pixels are copied and 20 is returned. A zero or negative count gives 0.
    const int32_t n = int32_t(std::min<int64_t>({room, int64_t(Width() - x), int64_t(count)}));
    if (n <= 0)
        return 0;
    std::memcpy(buf.data() + pos, FScanLines[size_t(y)] + size_t(x) * size_t(bpp),
                size_t(n) * size_t(bpp));
    return n * bpp;
}

// The typed reads cut the count to the row; the buffer must hold what is read.
#define KOV_SYS_TYPED_READ(Name, Elem, Size)                                                  \
    void TSysBitmap::Name(std::span<Elem> buf, int32_t pos, int32_t x, int32_t y,             \
                          int32_t count) const                                                \
    {                                                                                         \
        KOV_ASSERT(BytesPerPixel() == Size);                                                  \
        KOV_ASSERT_MSG(x >= 0 && y >= 0 && x < Width() && y < Height(),                       \
                       ClassName() + "." #Name " out of Bitmap.Size");                        \
        const int32_t n = std::min(count, Width() - x);                                       \
        if (n <= 0)                                                                           \
            return;                                                                           \
        KOV_ASSERT_MSG(pos >= 0 && uint64_t(pos) + uint64_t(n) <= buf.size(),                 \
                       ClassName() + "." #Name " - Out of Pixel Buffer Bounds");              \
        std::memcpy(buf.data() + pos, FScanLines[size_t(y)] + size_t(x) * Size,               \
                    size_t(n) * Size);                                                        \
    }
// In these reads pos and count are both in elements, not bytes. Unlike GetPixels, a buffer too
// small for the cut count is an assertion failure rather than a shorter read. The last argument
// must equal the element's size in bytes, as it scales both the row offset and the copied length.
KOV_SYS_TYPED_READ(GetPixels8, uint8_t, 1)
KOV_SYS_TYPED_READ(GetPixels16, uint16_t, 2)
KOV_SYS_TYPED_READ(GetPixels24, TFColor, 3)
KOV_SYS_TYPED_READ(GetPixels32, TFColorA, 4)
KOV_SYS_TYPED_READ(GetPixels64, uint64_t, 8)
#undef KOV_SYS_TYPED_READ

void TSysBitmap::CopyRect(const TRect& destRect, const TBitmap* source, TPoint sourcePos,
                          int32_t premultiply)
{
    KOV_ASSERT_MSG(premultiply == 0 || premultiply == 255 || premultiply == 256,
                   "Invalid APremultiply parameter Value");
    KOV_ASSERT_MSG(source, ClassName() + ".CopyRect - Source not Assigned");
    // Without an alpha channel in the destination there is nothing to multiply by, so the request
    // is dropped, not refused.
    if (!PixelFormat()->HasAlpha)
        premultiply = 0;
    int32_t x = destRect.Left, y = destRect.Top;
    int32_t w = destRect.Width(), h = destRect.Height();
    int32_t sx = sourcePos.X, sy = sourcePos.Y;
    // Clipping adjusts both positions and the size together, which keeps the unchecked row
    // accesses below in range. When nothing is left, no progress is reported either.
    if (!ClipCopyRect(x, y, w, h, sx, sy, Size(), source->Size()))
        return;
    const int32_t bpp = BytesPerPixel(), sbpp = source->BytesPerPixel();
    // Formats are compared by pointer; equal ones need no converter, and conv then stays null.
    const bool same = source->PixelFormat() == PixelFormat();
    TConvertOperator* conv = same ? nullptr : GetConverter(PixelFormat(), source->PixelFormat());
    const auto* sys = dynamic_cast<const TSysBitmap*>(source);
    std::vector<uint8_t> temp;
    // Only a source without row pointers in another format needs the intermediate row, which holds
    // w pixels of the source's size.
    if (!sys && !same)
        temp.resize(size_t(sbpp) * size_t(w));
    for (int32_t i = 0; i < h; ++i) {
        if (!DoProgress(float(i) / float(h)))
            break;
        uint8_t* dst = FScanLines[size_t(y + i)] + size_t(x) * size_t(bpp);
        if (sys) {
            const uint8_t* src = sys->FScanLines[size_t(sy + i)] + size_t(sx) * size_t(sbpp);
            // Source and destination may share pixels, for instance a bitmap and a crop of it, so
            // the two spans of a row may overlap.
            if (same)
                std::memmove(dst, src, size_t(w) * size_t(bpp));
            else
                conv->Convert(dst, src, w);
        } else if (same) {
            // With equal formats the source writes straight into the destination row; the span
            // ends after w pixels, so it cannot run past the clipped part.
            source->GetPixels({dst, size_t(w) * size_t(bpp)}, 0, sx, sy + i, w);
        } else {
            source->GetPixels(temp, 0, sx, sy + i, w);
            conv->Convert(dst, temp.data(), w);
        }
        // Done after conversion, on the destination's own pixels, so only the columns just written
        // are multiplied.
        if (premultiply == 255)
            PremultiplyRow255(reinterpret_cast<TFColorA*>(dst), w);
        else if (premultiply == 256)
            PremultiplyRow256(reinterpret_cast<TFColorA*>(dst), w);
    }
    // Reached after a stopped copy as well, so 1.0 marks the end of the call and not that every
    // row was written.
    DoProgress(1.0f);
}

void TSysBitmap::CopyFrom(const TBitmap* source)
{
    CopyRect({0, 0, Width(), Height()}, source, {0, 0}, 0);
}

bool TSysBitmap::FillRect(const TRect& r, TColor32 color)
{
    const TRect c = IntersectRect(r, {0, 0, Width(), Height()});
    if (c.IsEmpty())
        return false;
    constexpr int32_t kPatternBytes = 3072;
    uint8_t pattern[kPatternBytes];
    const int32_t bpp = BytesPerPixel();
    const int32_t w = c.Width();
    uint8_t argb[4];
    std::memcpy(argb, &color, 4);
    // Converting a single pixel once is enough; the rest of the fill is plain copying of its bytes
    // in this format.
    GetConverter(PixelFormat(), A8R8G8B8)->Convert(pattern, argb, 1);
    // The pattern grows by doubling up to the fill width or the buffer.
    int32_t k = 1;
    // With 4-byte pixels and a width of 1000, k runs 1, 2, 4 up to 512, then is capped at 3072 / 4
    // = 768, where the loop ends. At most k pixels are added per pass, so the copied ranges never
    // overlap.
    while (k < w && bpp * (k + 1) < kPatternBytes) {
        int32_t m = std::min(w, 2 * k);
        if (m * bpp > kPatternBytes)
            m = kPatternBytes / bpp;
        std::memcpy(pattern + size_t(k) * size_t(bpp), pattern, size_t(m - k) * size_t(bpp));
        k = m;
    }
    for (int32_t yy = c.Top; yy < c.Bottom; ++yy) {
        uint8_t* p = FScanLines[size_t(yy)] + size_t(c.Left) * size_t(bpp);
        for (int32_t left = w; left > 0;) {
            // A row wider than the pattern takes several pieces: 768 and then 232 pixels for a
            // width of 1000.
            const int32_t n = std::min(k, left);
            std::memcpy(p, pattern, size_t(n) * size_t(bpp));
            p += size_t(n) * size_t(bpp);
            left -= n;
        }
    }
    return DoProgress(1.0f);
}

// TRefBitmap, TCropBitmap

TRefBitmap::TRefBitmap(TSize size, TPixelFormat* format, TScanLines scanLines, int32_t pitch,
                       TBitmap* source, bool ownsSource)
    : TSysBitmap(size, format, std::move(scanLines), pitch), FSource(source),
      FOwnsSource(ownsSource && source)
{
    // A null source is accepted and counts as not owned, so there is no reference to take or to
    // drop later.
    if (FOwnsSource)
        TRefObject::AddRef(source);
}

void TRefBitmap::Dispose()
{
    // The pointer and the flag are cleared so that the reference is dropped only once. A borrowed
    // source stays visible through Source().
    if (FOwnsSource)
        Free(std::exchange(FSource, nullptr));
    FOwnsSource = false;
    TSysBitmap::Dispose();
}

TCropBitmap::TCropRows TCropBitmap::CropRows(const TRect& rect, const TSysBitmap* source)
{
    KOV_ASSERT_MSG(source, "TCropBitmap.Create - Source not Assigned");
    TCropRows c;
    c.R = IntersectRect(rect, {0, 0, source->Width(), source->Height()});
    KOV_ASSERT_MSG(!c.R.IsEmpty(), "TCropBitmap.Create - Bitmap is Empty");
    c.Rows.resize(size_t(c.R.Height()));
    // Each pointer is moved right by the same amount, so the source's pitch stays valid for the
    // crop. A rectangle from (3, 2) to (10, 6) with 4-byte pixels gives 4 rows, the first at
    // source row 2 plus 12 bytes.
    for (int32_t i = 0; i < c.R.Height(); ++i)
        c.Rows[size_t(i)] =
            source->ScanLine(c.R.Top + i) + size_t(source->BytesPerPixel()) * size_t(c.R.Left);
    return c;
}

// Delegates because the base class needs the clipped size and the rows at once, and both come from
// one CropRows call. That call also asserts the source before the private constructor reads it.
TCropBitmap::TCropBitmap(const TRect& rect, TSysBitmap* source, bool ownsSource)
    : TCropBitmap(CropRows(rect, source), source, ownsSource)
{
}

TCropBitmap::TCropBitmap(TCropRows rows, TSysBitmap* source, bool ownsSource)
    : TRefBitmap({rows.R.Width(), rows.R.Height()}, source->PixelFormat(), std::move(rows.Rows),
                 source->Pitch(), source, ownsSource)
{
}

// TSysDirectWrapper

namespace {

TScanLines DirectWrapperRows(const TDirectBitmap* bitmap)
{
    KOV_ASSERT_MSG(bitmap, "TSysDirectWrapper.Create - Bitmap not Assigned");
    KOV_ASSERT_MSG(bitmap->Width() >= 1 && bitmap->Height() >= 1,
                   "TSysDirectWrapper.Create - Bitmap is Empty");
    TScanLines rows(size_t(bitmap->Height()));
    for (int32_t y = 0; y < bitmap->Height(); ++y)
        rows[size_t(y)] = DirectPixelAddress(bitmap, 0, y);
    return rows;
}

}  // namespace

// The arguments of the base constructor may be evaluated in any order, so a null bitmap is guarded
// in each until DirectWrapperRows asserts it. The pitch of 0 makes no promise about the distance
// between rows.
TSysDirectWrapper::TSysDirectWrapper(TDirectBitmap* bitmap, bool ownsBitmap)
    : TSysBitmap({bitmap ? bitmap->Width() : 0, bitmap ? bitmap->Height() : 0},
                 bitmap ? bitmap->PixelFormat() : nullptr, DirectWrapperRows(bitmap), 0),
      FBitmap(bitmap), FOwnsBitmap(ownsBitmap)
{
    if (FOwnsBitmap)
        TRefObject::AddRef(bitmap);
}

void TSysDirectWrapper::Dispose()
{
    TDirectBitmap* b = std::exchange(FBitmap, nullptr);
    if (FOwnsBitmap)
        Free(b);
    FOwnsBitmap = false;
    TSysBitmap::Dispose();
}

// Creation

uint8_t* DirectPixelAddress(const TDirectBitmap* bitmap, int32_t x, int32_t y)
{
    return bitmap->Row(y) + size_t(x) * size_t(bitmap->BytesPerPixel());
}

TRef<TSysBitmap> CreateDirectSysBitmap(int32_t width, int32_t height, TPixelFormat* format)
{
    TRef<TDirectBitmap> d = New<TDirectBitmap>(width, height, format);
    // The wrapper must own the bitmap: d gives up its reference on return, and the row pointers
    // rely on the one the wrapper took.
    return New<TSysDirectWrapper>(d.Get(), true);
}

TRef<TSysBitmap> CreateSysBitmapForOverwrite(int32_t width, int32_t height, TPixelFormat* format)
{
    TRef<TDirectBitmap> d = New<TDirectBitmap>(width, height, format, false);
    return New<TSysDirectWrapper>(d.Get(), true);
}

TRef<TSysBitmap> CreateDirectSysBitmap(TSize size, TPixelFormat* format)
{
    return CreateDirectSysBitmap(size.Width, size.Height, format);
}

TRef<TSysBitmap> CreateSysBitmap(int32_t width, int32_t height, TPixelFormat* format)
{
    TRef<TBitmap> b = CreateBitmapOfClass(width, height, format, BitmapClassOf<TSysBitmap>(),
                                          nullptr, TBitmapProgress());
    // Share takes a reference for the result, because b drops its own on return.
    return TRef<TSysBitmap>::Share(dynamic_cast<TSysBitmap*>(b.Get()));
}

TRef<TSysBitmap> CreateSysBitmapOfSize(TSize size, TPixelFormat* format)
{
    return CreateSysBitmap(size.Width, size.Height, format);
}

void PremultiplyRow255(TFColorA* pixels, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        TFColorA& p = pixels[i];
        const uint32_t a = p.a;
        // Only a shortcut here, since v * 255 / 255 is v. Otherwise the division rounds down: 200
        // at alpha 128 becomes 25600 / 255 = 100. Alpha itself is left as it is.
        if (a == 255)
            continue;
        p.b = uint8_t(p.b * a / 255);
        p.g = uint8_t(p.g * a / 255);
        p.r = uint8_t(p.r * a / 255);
    }
}

void PremultiplyRow256(TFColorA* pixels, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        TFColorA& p = pixels[i];
        const uint32_t a = p.a;
        // This skip affects the result: 255 * 255 >> 8 is 254, so opaque pixels would darken.
        // Below that the shift can land one lower than Row255: 255 at alpha 128 gives 127, not
        // 128.
        if (a == 255)
            continue;
        p.b = uint8_t((p.b * a) >> 8);
        p.g = uint8_t((p.g * a) >> 8);
        p.r = uint8_t((p.r * a) >> 8);
    }
}

TRef<TBitmap> CreateSysBitmapOfClass(int32_t width, int32_t height, TPixelFormat* format,
                                     TBitmapClass bitmapClass, const TBitmap* source,
                                     const TBitmapProgress& progress)
{
    // A wrapper can stand in for a request for TBitmap or TSysBitmap, but not for a TCropBitmap,
    // which gets null.
    if (bitmapClass && !InheritsFrom(BitmapClassOf<TSysDirectWrapper>(), bitmapClass))
        return nullptr;
    TRef<TSysBitmap> b = CreateDirectSysBitmap(width, height, format);
    // Set before the copy so that the handler sees its progress and can stop it; the bitmap is
    // returned even then. Pixels that the copy does not reach, as with a smaller source, stay
    // zero.
    b->OnProgress = progress;
    if (source)
        b->CopyFrom(source);
    return b;
}

}  // namespace kov
