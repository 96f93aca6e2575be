// qxBitmap - the bitmap model: TBitmap, the direct bitmap and the bitmap factory.
//
// Every image in memory is a TBitmap: a rectangle of pixels of one shared pixel format, read
// through the GetPixels family. TDirectBitmap keeps its rows in one allocation. New bitmaps
// come from the imaging back end's factory (CreateBitmapOfClass), by default the library's own,
// in which the most specific module that makes the wanted class answers.
// Bitmaps have no lock: reading one from several threads is safe, writing one while another
// thread uses it is the callers' business. Sizes come from files: CheckBitmapSize refuses
// empty and oversized images (before anything is allocated) with catchable exceptions.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kov {

class TPixelFormat;

// A size that makes no bitmap (empty, negative).
KOV_EXCEPTION(EBitmapError, TCommonException)
// A size beyond kMaxBitmapPixels or kMaxBitmapRowBytes.
KOV_EXCEPTION(EBitmapTooLarge, EBitmapError)

// The largest bitmap: 2^27 pixels (say 16384 x 8192; 512 MiB at 4 bytes a pixel) and rows of
// at most 2 MiB. Images larger than this are refused before any memory is taken.
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 27;
constexpr int64_t kMaxBitmapRowBytes = int64_t(1) << 21;

// Throws EBitmapError when width or height is below 1, EBitmapTooLarge when the pixel count
// or the row size (width x bitsPerPixel, in whole bytes) passes its limit.
void CheckBitmapSize(int64_t width, int64_t height, int32_t bitsPerPixel);

// Progress from 0 to 1; answers false to stop the work. Empty: go on.
using TBitmapProgress = std::function<bool(float progress)>;

// The class of a bitmap as a value: the factory is asked for a class and answers when the class
// it makes descends from it.
struct TBitmapClassInfo {
    const char* Name;
    const TBitmapClassInfo* Parent;  // null for TBitmap
};
using TBitmapClass = const TBitmapClassInfo*;
// True when cls is ancestor or descends from it; false for a null cls or ancestor.
bool InheritsFrom(TBitmapClass cls, TBitmapClass ancestor);
template <class T>
TBitmapClass BitmapClassOf()
{
    return &T::ClassInfo;
}

// In a bitmap class's body: its class value.
#define KOV_BITMAP_CLASS()                                                       \
public:                                                                          \
    static const ::kov::TBitmapClassInfo ClassInfo;                              \
    ::kov::TBitmapClass BitmapClass() const override { return &ClassInfo; }

class TBitmap : public TRefObject {
public:
    static const TBitmapClassInfo ClassInfo;
    virtual TBitmapClass BitmapClass() const { return &ClassInfo; }

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    TSize Size() const { return {FWidth, FHeight}; }
    TPixelFormat* PixelFormat() const { return FPixelFormat; }  // shared, never null
    int32_t BytesPerPixel() const;

    // Optional: called by long per-row work (copies, halving, rotations).
    TBitmapProgress OnProgress;
    // True when there is no handler, else the handler's answer.
    bool DoProgress(float progress) const;

    // A new bitmap of the same class, size and format with a copy of the pixels; null when no
    // factory module makes this class (a crop view, say).
    virtual TRef<TBitmap> Clone() const;

    // Copies up to count pixels of row y from column x into buf at byte pos; returns the bytes
    // copied. Out-of-range arguments are assertion failures (the caller's error).
    virtual int32_t GetPixels(std::span<uint8_t> buf, int32_t pos, int32_t x, int32_t y,
                              int32_t count) const = 0;
    // Typed reads of count pixels into buf from element pos; the pixel size must be 1, 2, 3,
    // 4 or 8 bytes respectively.
    virtual void GetPixels8(std::span<uint8_t> buf, int32_t pos, int32_t x, int32_t y,
                            int32_t count) const = 0;
    virtual void GetPixels16(std::span<uint16_t> buf, int32_t pos, int32_t x, int32_t y,
                             int32_t count) const = 0;
    virtual void GetPixels24(std::span<TFColor> buf, int32_t pos, int32_t x, int32_t y,
                             int32_t count) const = 0;
    virtual void GetPixels32(std::span<TFColorA> buf, int32_t pos, int32_t x, int32_t y,
                             int32_t count) const = 0;
    virtual void GetPixels64(std::span<uint64_t> buf, int32_t pos, int32_t x, int32_t y,
                             int32_t count) const = 0;

protected:
    // Records the size and format; a null format is an assertion failure.
    TBitmap(int32_t width, int32_t height, TPixelFormat* format);
    // The argument checks of GetPixels for bitmaps that read whole requests: returns the
    // pixels to read (count cut to the row), 0 when there are none.
    int32_t CheckByteRead(size_t bufLen, int32_t pos, int32_t x, int32_t y,
                          int32_t count) const;
    // The argument checks of a typed read of count pixels of size bytes (name is the
    // caller's, for the message): the whole run must lie in the row and in the buffer.
    void CheckTypedRead(int32_t size, const char* name, size_t bufLen, int32_t pos, int32_t x,
                        int32_t y, int32_t count) const;

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TPixelFormat* FPixelFormat = nullptr;
};

// A bitmap of one zeroed allocation per row. Rows never change size or place.
class TDirectBitmap : public TBitmap {
    KOV_BITMAP_CLASS()
public:
    // Throws EBitmapError / EBitmapTooLarge for sizes CheckBitmapSize refuses. Every pixel is
    // zero unless cleared is false: then the caller must write every row before anyone reads.
    TDirectBitmap(int32_t width, int32_t height, TPixelFormat* format, bool cleared = true);
    ~TDirectBitmap() override;
    TDirectBitmap(const TDirectBitmap&) = delete;
    TDirectBitmap& operator=(const TDirectBitmap&) = delete;

    // Row y's bytes (Width x BytesPerPixel of them).
    uint8_t* Row(int32_t y) const;
    int32_t RowBytes() const { return FRowBytes; }

    int32_t GetPixels(std::span<uint8_t> buf, int32_t pos, int32_t x, int32_t y,
                      int32_t count) const override;
    void GetPixels8(std::span<uint8_t> buf, int32_t pos, int32_t x, int32_t y,
                    int32_t count) const override;
    void GetPixels16(std::span<uint16_t> buf, int32_t pos, int32_t x, int32_t y,
                     int32_t count) const override;
    void GetPixels24(std::span<TFColor> buf, int32_t pos, int32_t x, int32_t y,
                     int32_t count) const override;
    void GetPixels32(std::span<TFColorA> buf, int32_t pos, int32_t x, int32_t y,
                     int32_t count) const override;
    void GetPixels64(std::span<uint64_t> buf, int32_t pos, int32_t x, int32_t y,
                     int32_t count) const override;

    // Fills destRect (clipped against both bitmaps) with the pixels of source from
    // sourcePos on, converted to this format. premultiply is ignored here.
    virtual void CopyRect(const TRect& destRect, const TBitmap* source, TPoint sourcePos,
                          int32_t premultiply);
    void CopyFrom(const TBitmap* source);
    // Fills the part of r inside the bitmap with the A8R8G8B8 colour: 1-byte pixels get the
    // grey (b + g + r) div 3, 2-byte pixels a 5-6-5 (B5G6R5) or 5-5-5 value with red highest,
    // 3 and 4 bytes the colour's low bytes; 8-byte pixels are left alone.
    void FillRect(const TRect& r, TColor32 color);

private:
    int32_t FRowBytes = 0;
    uint8_t* FPixels = nullptr;  // Height rows of FRowBytes, one after another; owned
};

// Shared clipping of every copy-rectangle operation: the area (x, y, w, h) of bitmap a and the
// position (x2, y2) in bitmap b are cut to both bitmaps, moving the other side along; false
// when nothing remains.
bool ClipCopyRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h, int32_t& x2, int32_t& y2,
                  TSize a, TSize b);

// A bitmap factory: makes a bitmap of the class (or a descendant) and format, with progress as
// its OnProgress and source (when given) copied and converted into it; null when it does not
// make the class.
using TCreateBitmapFunc = TRef<TBitmap> (*)(int32_t width, int32_t height, TPixelFormat* format,
                                            TBitmapClass bitmapClass, const TBitmap* source,
                                            const TBitmapProgress& progress);
// The factory of the imaging back end (ImagingBackEnd.h; the library's own by default).
TRef<TBitmap> CreateBitmapOfClass(int32_t width, int32_t height, TPixelFormat* format,
                                  TBitmapClass bitmapClass, const TBitmap* source,
                                  const TBitmapProgress& progress);
// The library's own factory: a DIB (CreateDibBitmapOfClass), else a system bitmap
// (CreateSysBitmapOfClass), else a direct bitmap (CreateDirectBitmapOfClass).
TRef<TBitmap> LibraryBitmapFactory(int32_t width, int32_t height, TPixelFormat* format,
                                   TBitmapClass bitmapClass, const TBitmap* source,
                                   const TBitmapProgress& progress);
// A TDirectBitmap when bitmapClass is one of its ancestors (or empty); null otherwise.
TRef<TBitmap> CreateDirectBitmapOfClass(int32_t width, int32_t height, TPixelFormat* format,
                                        TBitmapClass bitmapClass, const TBitmap* source,
                                        const TBitmapProgress& progress);

// A new bitmap of source's size through the factory: format null keeps source's format,
// progress empty takes source's OnProgress. source must be given (assertion failure).
TRef<TBitmap> ConvertBitmap(const TBitmap* source, TPixelFormat* format, TBitmapClass bitmapClass,
                            const TBitmapProgress& progress);
// Null format and class match anything; the class matches when the bitmap's descends from it.
bool MatchesBitmap(const TBitmap* bitmap, TPixelFormat* format, TBitmapClass bitmapClass);

// Start-up: the first factory function (direct bitmaps).

}  // namespace kov
