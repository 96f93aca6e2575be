// qxBitmap - the bitmap model: TBitmap, the direct bitmap and the bitmap factory hook.
#include "qxBitmap.h"
#include "SysPixelConvert.h"
#include "SysPixelFormat.h"
#include "qyExceptions.h"
#include <fmt/format.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace kov {


// Holds pixels in memory and moves them between bitmaps of different formats and classes. TBitmap
// supplies the shared argument checks, and TDirectBitmap keeps its rows in one block, which large
// uncleared bitmaps may take from a process-wide pool and which the destructor hands back. Copies
// are clipped by ClipCopyRect, then read row by row through the source's virtual reads, either
// straight into the destination or through a converter when the formats differ. ConvertBitmap and
// Clone reach such a copy through class-based creation, for which CreateDirectBitmapOfClass makes
// the direct kind.
const TBitmapClassInfo TBitmap::ClassInfo{"TBitmap", nullptr};
const TBitmapClassInfo TDirectBitmap::ClassInfo{"TDirectBitmap", &TBitmap::ClassInfo};

// Throws EBitmapError for an empty size and EBitmapTooLarge beyond either limit. The sums are in
// 64 bits so that 32-bit sizes cannot wrap before they are compared. Row bits are rounded up to
// bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2.
void CheckBitmapSize(int64_t width, int64_t height, int32_t bitsPerPixel)
{
    if (width < 1 || height < 1)
        throw EBitmapError(fmt::format("Bitmap size {} x {} is empty", width, height));
    const int64_t rowBytes = (width * std::max(bitsPerPixel, 1) + 7) / 8;
    if (width * height > kMaxBitmapPixels || rowBytes > kMaxBitmapRowBytes)
        throw EBitmapTooLarge(fmt::format(
            "Bitmap of {} x {} pixels is too large (at most {} pixels and rows of {} bytes)",
            width, height, kMaxBitmapPixels, kMaxBitmapRowBytes));
}

// Walks the Parent links upwards. A class counts as its own descendant; a null class or a null
// ancestor gives false.
bool InheritsFrom(TBitmapClass cls, TBitmapClass ancestor)
{
    if (!ancestor)
        return false;
    for (; cls; cls = cls->Parent)
        if (cls == ancestor)
            return true;
    return false;
}

// TBitmap

TBitmap::TBitmap(int32_t width, int32_t height, TPixelFormat* format)
    : FWidth(width), FHeight(height), FPixelFormat(format)
{
    KOV_ASSERT_MSG(format, "TBitmap.Create - PixelFormat not Assigned");
}

int32_t TBitmap::BytesPerPixel() const
{
    return FPixelFormat->BytesPerPixel;
}

// Without a handler the answer is true, the same as from a handler that returns true.
bool TBitmap::DoProgress(float progress) const
{
    return !OnProgress || OnProgress(progress);
}

// The empty progress does not silence reports: ConvertBitmap replaces it with this bitmap's own
// OnProgress.
TRef<TBitmap> TBitmap::Clone() const
{
    return ConvertBitmap(this, FPixelFormat, BitmapClass(), TBitmapProgress());
}

// Clips count to the end of the row and returns the pixels left to read; pos is in bytes. In a
// bitmap 10 wide, x = 8 and count = 5 give 2 pixels, which at 4 bytes each need 8 bytes after pos.
// A zero or negative count returns 0 before the space check, but the position and offset must be
// valid even then.
int32_t TBitmap::CheckByteRead(size_t bufLen, int32_t pos, int32_t x, int32_t y,
                               int32_t count) const
{
    KOV_ASSERT_MSG(x >= 0 && y >= 0 && x < Width() && y < Height(),
                   ClassName() + ".GetPixels (X,Y) out of Bitmap.Size");
    KOV_ASSERT_MSG(pos >= 0, ClassName() + ".GetPixels - Offset out of Bounds");
    const int32_t n = std::min(count, Width() - x);
    if (n < 1)
        return 0;
    KOV_ASSERT_MSG(int64_t(bufLen) - pos >= int64_t(n) * BytesPerPixel(),
                   ClassName() + ".GetPixels - Not Enought Pixel Buffer Space");
    return n;
}

// Unlike CheckByteRead this does not clip: the whole run must fit in the row, and pos and count
// are in elements, not bytes. The pixel size must match exactly. An empty run may start at x ==
// Width().
void TBitmap::CheckTypedRead(int32_t size, const char* name, size_t bufLen, int32_t pos,
                             int32_t x, int32_t y, int32_t count) const
{
    KOV_ASSERT(BytesPerPixel() == size);
    KOV_ASSERT_MSG(x >= 0 && y >= 0 && count >= 0 && int64_t(x) + count <= Width() &&
                       y < Height(),
                   ClassName() + "." + name + " out of Bitmap.Size");
    // The sign of pos is tested before the cast, since a negative value would turn into a huge
    // unsigned one.
    KOV_ASSERT_MSG(pos >= 0 && uint64_t(pos) + uint64_t(count) <= bufLen,
                   ClassName() + "." + name + " - Out of Pixel Buffer Bounds");
}

// Large pixel blocks, passed from the picture that lets one go to the next picture of the same
// size that is made without clearing, whichever thread frees or makes them. Left to the C
// library, a block goes back to the heap of the thread that made it, while the next picture
// may be decoded on another thread, whose heap then grows into pages the system hands out
// afresh and faults in one by one: photos that threads share (a decode on one thread, the
// last release on another) paid that on nearly every decode. At most kKeptPixelBytes wait
// here, the oldest leaving first; the newest block of the size is taken, its pages the most
// likely still cached. Address-sanitizer builds free every block, so a late use is reported.
namespace {

// Smaller blocks bypass the pool. A 512 x 512 picture of 4-byte pixels is exactly 1 MiB and is
// still pooled.
constexpr size_t kPooledPixelBytes = size_t(1) << 20;
constexpr size_t kKeptPixelBytes = size_t(64) << 20;
#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro, Clang through __has_feature. The latter is called in a
// nested #if because a preprocessor without it could not parse the call.
constexpr bool kPoolPixelBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolPixelBlocks = false;
#else
constexpr bool kPoolPixelBlocks = true;
#endif
#else
constexpr bool kPoolPixelBlocks = true;
#endif

// Lock guards both other fields. Bytes is the sum of the sizes in Blocks and is at most
// kKeptPixelBytes whenever the lock is released.
struct TPixelBlocks {
    std::mutex Lock;
    std::deque<std::pair<size_t, uint8_t*>> Blocks;  // oldest first
    size_t Bytes = 0;
};

// Never freed: bitmaps released while the program ends still find it.
TPixelBlocks& PixelBlocks()
{
    static TPixelBlocks* blocks = new TPixelBlocks;
    return *blocks;
}

// Returns a block of exactly this size, now owned by the caller, or null when the caller must
// allocate. The block still holds the old picture's pixels.
uint8_t* TakePixelBlock(size_t bytes)
{
    if (!kPoolPixelBlocks || bytes < kPooledPixelBytes)
        return nullptr;
    TPixelBlocks& pool = PixelBlocks();
    std::lock_guard lock(pool.Lock);
    for (auto it = pool.Blocks.end(); it != pool.Blocks.begin();) {
        --it;
        if (it->first == bytes) {
            uint8_t* block = it->second;
            pool.Bytes -= bytes;
            pool.Blocks.erase(it);
            return block;
        }
    }
    return nullptr;
}

// Takes ownership of a block that came from malloc, calloc or the pool. The size must be the
// allocated one, because a later TakePixelBlock trusts it as the block's length.
void GivePixelBlock(uint8_t* block, size_t bytes)
{
    if (!block)
        return;
    if (!kPoolPixelBlocks || bytes < kPooledPixelBytes || bytes > kKeptPixelBytes) {
        std::free(block);
        return;
    }
    // Blocks pushed out are only collected under the lock and freed after it, so other threads do
    // not wait for the C library.
    std::vector<uint8_t*> leaving;
    {
        TPixelBlocks& pool = PixelBlocks();
        std::lock_guard lock(pool.Lock);
        pool.Blocks.emplace_back(bytes, block);
        pool.Bytes += bytes;
        // With 40 MiB waiting, a new block of 30 MiB makes 70, so the older one leaves and 30
        // remain. The new block sits at the back and is within the limit by itself, so the loop
        // ends before reaching it.
        while (pool.Bytes > kKeptPixelBytes) {
            pool.Bytes -= pool.Blocks.front().first;
            leaving.push_back(pool.Blocks.front().second);
            pool.Blocks.pop_front();
        }
    }
    for (uint8_t* p : leaving)
        std::free(p);
}

}  // namespace

// TDirectBitmap

TDirectBitmap::TDirectBitmap(int32_t width, int32_t height, TPixelFormat* format, bool cleared)
    : TBitmap(width, height, format)
{
    // The base constructor has already asserted format, which is read here. Checking comes before
    // the allocation, so a refused size leaves nothing to free.
    CheckBitmapSize(width, height, format->BitsPerPixel);
    FRowBytes = width * format->BytesPerPixel;
    // One block: a picture's thousand rows cost one allocation, and a large block comes from
    // the system already zeroed, so clearing it costs nothing more.
    const size_t bytes = size_t(height) * size_t(FRowBytes);
    if (bytes > 0) {
        // Only a bitmap that need not be cleared may reuse a block, as pooled memory is not
        // zeroed.
        if (!cleared)
            FPixels = TakePixelBlock(bytes);
        if (!FPixels)
            FPixels = static_cast<uint8_t*>(cleared ? std::calloc(bytes, 1) : std::malloc(bytes));
        if (!FPixels)
            throw std::bad_alloc();
    }
}

TDirectBitmap::~TDirectBitmap()
{
    // The product must equal the one in the constructor, because the pool files blocks by their
    // exact size.
    GivePixelBlock(FPixels, size_t(Height()) * size_t(FRowBytes));
}

// Rows lie back to back without padding: at 100 pixels of 3 bytes, row 2 starts at byte 600. The
// pointer is good only while the bitmap lives.
uint8_t* TDirectBitmap::Row(int32_t y) const
{
    KOV_ASSERT_MSG(y >= 0 && y < Height(), ClassName() + ".Row out of Bitmap.Size");
    return FPixels + size_t(y) * size_t(FRowBytes);
}

int32_t TDirectBitmap::GetPixels(std::span<uint8_t> buf, int32_t pos, int32_t x, int32_t y,
                                 int32_t count) const
{
    const int32_t n = CheckByteRead(buf.size(), pos, x, y, count);
    if (n < 1)
        return 0;
    const int32_t bpp = BytesPerPixel();
    const int32_t bytes = n * bpp;
    std::memcpy(buf.data() + pos, Row(y) + size_t(x) * size_t(bpp), size_t(bytes));
    return bytes;
}

// Here pos counts elements of the span, while the source offset is scaled to bytes by Size. The
// copy is skipped for a zero count, where the span may have no memory behind it.
#define KOV_DIRECT_TYPED_READ(Name, Elem, Size)                                           \
    void TDirectBitmap::Name(std::span<Elem> buf, int32_t pos, int32_t x, int32_t y,      \
                             int32_t count) const                                         \
    {                                                                                     \
        CheckTypedRead(Size, #Name, buf.size(), pos, x, y, count);                        \
        if (count > 0)                                                                    \
            std::memcpy(buf.data() + pos, Row(y) + size_t(x) * Size,                      \
                        size_t(count) * Size);                                            \
    }
KOV_DIRECT_TYPED_READ(GetPixels8, uint8_t, 1)
KOV_DIRECT_TYPED_READ(GetPixels16, uint16_t, 2)
KOV_DIRECT_TYPED_READ(GetPixels24, TFColor, 3)
KOV_DIRECT_TYPED_READ(GetPixels32, TFColorA, 4)
KOV_DIRECT_TYPED_READ(GetPixels64, uint64_t, 8)
#undef KOV_DIRECT_TYPED_READ

void TDirectBitmap::CopyRect(const TRect& destRect, const TBitmap* source, TPoint sourcePos,
                             int32_t premultiply)
{
    KOV_ASSERT_MSG(source, ClassName() + ".CopyRect - Source not Assigned");
    int32_t x = destRect.Left, y = destRect.Top;
    int32_t w = destRect.Width(), h = destRect.Height();
    int32_t sx = sourcePos.X, sy = sourcePos.Y;
    // After this both rectangles lie inside their bitmaps, so the row accesses and reads below
    // stay in range; no overlap means nothing to copy.
    if (!ClipCopyRect(x, y, w, h, sx, sy, Size(), source->Size()))
        return;
    const int32_t bpp = BytesPerPixel();
    // Formats are shared objects, one per name, so comparing pointers is enough. Equal formats
    // need no temporary row: the source writes directly into this bitmap's row.
    if (source->PixelFormat() == PixelFormat()) {
        for (int32_t i = 0; i < h; ++i) {
            uint8_t* row = Row(y + i);
            const size_t len = size_t(FRowBytes);
            switch (bpp) {
            case 1:
                source->GetPixels8({row, len}, x, sx, sy + i, w);
                break;
            case 2:
                // Typed reads take the position in pixels, so the span's length is divided by the
                // pixel size and x is passed as it is.
                source->GetPixels16({reinterpret_cast<uint16_t*>(row), len / 2}, x, sx, sy + i, w);
                break;
            case 3:
                source->GetPixels24({reinterpret_cast<TFColor*>(row), len / 3}, x, sx, sy + i, w);
                break;
            case 4:
                source->GetPixels32({reinterpret_cast<TFColorA*>(row), len / 4}, x, sx, sy + i,
                                    w);
                break;
            case 8:
                source->GetPixels64({reinterpret_cast<uint64_t*>(row), len / 8}, x, sx, sy + i,
                                    w);
                break;
            default:
                // The byte-wise read counts its position in bytes, hence x * bpp.
                source->GetPixels({row, len}, x * bpp, sx, sy + i, w);
            }
        }
        return;
    }
    TConvertOperator* conv = GetConverter(PixelFormat(), source->PixelFormat());
    // Holds one clipped row in the source's format and is reused for each row. The converter reads
    // it from offset 0 and writes at byte x * bpp of the destination row.
    std::vector<uint8_t> temp(size_t(source->BytesPerPixel()) * size_t(w));
    for (int32_t i = 0; i < h; ++i) {
        source->GetPixels(temp, 0, sx, sy + i, w);
        conv->Convert8({Row(y + i), size_t(FRowBytes)}, temp, x * bpp, 0, w);
    }
}

// Copies from corner to corner without scaling. Where the source is smaller, the pixels outside it
// keep their values.
void TDirectBitmap::CopyFrom(const TBitmap* source)
{
    CopyRect({0, 0, Width(), Height()}, source, {0, 0}, 0);
}

// The pixel is encoded once in px and then repeated over the part of the rectangle that lies in
// the bitmap.
void TDirectBitmap::FillRect(const TRect& r, TColor32 color)
{
    const TRect c = IntersectRect(r, {0, 0, Width(), Height()});
    if (c.IsEmpty())
        return;
    const uint32_t red = (color >> 16) & 0xFF, green = (color >> 8) & 0xFF, blue = color & 0xFF;
    uint8_t px[4];
    int32_t size = BytesPerPixel();
    switch (size) {
    case 1:
        // Grey is the plain mean of the three channels: pure red gives 255 / 3 = 85.
        px[0] = uint8_t((blue + green + red) / 3);
        break;
    case 2: {
        uint16_t v;
        // Low bits of each channel are dropped to fit. Pure red becomes 31 << 11 = 0xF800 with six
        // green bits, and 31 << 10 = 0x7C00 in the five-bit layout.
        if (PixelFormat() == B5G6R5)
            v = uint16_t((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
        else
            v = uint16_t((red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
        std::memcpy(px, &v, 2);
        break;
    }
    case 3:
    case 4:
        // On a little-endian machine the bytes come out as blue, green, red, alpha; a 3-byte pixel
        // leaves out the last.
        std::memcpy(px, &color, size_t(size));
        break;
    default:
        return;  // wider pixels are not filled
    }
    for (int32_t y = c.Top; y < c.Bottom; ++y) {
        uint8_t* p = Row(y) + size_t(c.Left) * size_t(size);
        for (int32_t x = c.Left; x < c.Right; ++x, p += size)
            std::memcpy(p, px, size_t(size));
    }
}

// Clipping and the factory.

bool ClipCopyRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h, int32_t& x2, int32_t& y2,
                  TSize a, TSize b)
{
    // In 64 bits: a hostile rectangle or position cannot wrap around.
    int64_t lx = x, ly = y, lw = w, lh = h, lx2 = x2, ly2 = y2;
    // Works on the 64-bit copies, so the caller's values stay untouched whenever the result is
    // false.
    if (lx >= a.Width || ly >= a.Height || lx + lw <= 0 || ly + lh <= 0)
        return false;
    // Cutting the left edge moves the source position by the same amount: x = -3, w = 10, x2 = 0
    // become x = 0, w = 7, x2 = 3.
    if (lx < 0) {
        lx2 -= lx;
        lw += lx;
        lx = 0;
    }
    if (ly < 0) {
        ly2 -= ly;
        lh += ly;
        ly = 0;
    }
    lw = std::min<int64_t>(lw, a.Width - lx);
    lh = std::min<int64_t>(lh, a.Height - ly);
    if (lx2 >= b.Width || ly2 >= b.Height || lx2 + lw <= 0 || ly2 + lh <= 0)
        return false;
    // The same cut seen from the source, now moving the destination. Its right edge stays where it
    // was, so the earlier clipping against a still holds.
    if (lx2 < 0) {
        lx -= lx2;
        lw += lx2;
        lx2 = 0;
    }
    if (ly2 < 0) {
        ly -= ly2;
        lh += ly2;
        ly2 = 0;
    }
    lw = std::min<int64_t>(lw, b.Width - lx2);
    lh = std::min<int64_t>(lh, b.Height - ly2);
    // Catches what the overlap tests let through, such as w = 0 at x = 5, or x = -3 against a
    // width of 0, which is clipped to nothing.
    if (lw <= 0 || lh <= 0)
        return false;
    // Everything now lies inside both bitmaps.
    x = int32_t(lx);
    y = int32_t(ly);
    w = int32_t(lw);
    h = int32_t(lh);
    x2 = int32_t(lx2);
    y2 = int32_t(ly2);
    return true;
}

// A null format keeps the source's own, and an empty progress falls back to the source's handler.
// The size is carried over unchanged.
TRef<TBitmap> ConvertBitmap(const TBitmap* source, TPixelFormat* format, TBitmapClass bitmapClass,
                            const TBitmapProgress& progress)
{
    KOV_ASSERT_MSG(source, "ConvertBitmap - Source not Assigned");
    return CreateBitmapOfClass(source->Width(), source->Height(),
                               format ? format : source->PixelFormat(), bitmapClass, source,
                               progress ? progress : source->OnProgress);
}

// A null format or class matches anything; a given class is also met by its descendants.
bool MatchesBitmap(const TBitmap* bitmap, TPixelFormat* format, TBitmapClass bitmapClass)
{
    return (!format || format == bitmap->PixelFormat()) &&
           (!bitmapClass || InheritsFrom(bitmap->BitmapClass(), bitmapClass));
}

// Returns null when a direct bitmap would not satisfy the requested class. Asking for TBitmap
// succeeds, since TDirectBitmap descends from it, but a null class is refused because InheritsFrom
// gives false for a null ancestor.
TRef<TBitmap> CreateDirectBitmapOfClass(int32_t width, int32_t height, TPixelFormat* format,
                                        TBitmapClass bitmapClass, const TBitmap* source,
                                        const TBitmapProgress& progress)
{
    if (!InheritsFrom(BitmapClassOf<TDirectBitmap>(), bitmapClass))
        return nullptr;
    TRef<TDirectBitmap> b = New<TDirectBitmap>(width, height, format);
    b->OnProgress = progress;
    if (source)
        b->CopyFrom(source);
    return b;
}

}  // namespace kov
