// SysBitmap - row-pointer bitmaps (TSysBitmap), crops, wrappers and the bitmap creation calls.
//
// TSysBitmap is the bitmap the system works with. It owns no pixel memory: it holds one
// pointer per row, so it describes separate rows, one top-down block, a bottom-up DIB or a
// rectangle inside another bitmap alike. TRefBitmap keeps its source alive, TCropBitmap views
// a rectangle of another row-pointer bitmap, TSysDirectWrapper shows the rows of a
// TDirectBitmap. The memory behind the rows must outlive the bitmap; "owns" below means the
// bitmap holds a reference of its own, dropped when it goes. CreateSysBitmap is how the rest
// of the system makes bitmaps (through the factory hook). No locks.
#pragma once
#include "SysDefs.h"
#include "qxBitmap.h"
#include "qyTypes.h"
#include <cstdint>
#include <span>
#include <vector>

namespace kov {

using TScanLines = std::vector<uint8_t*>;

class TSysBitmap : public TBitmap {
    KOV_BITMAP_CLASS()
public:
    // Rows of size.Height pointers, each good for size.Width pixels of format; pitch is the
    // distance between rows when they lie evenly in one block (negative bottom-up), else 0.
    // A negative width or a row count other than the height is an assertion failure.
    TSysBitmap(TSize size, TPixelFormat* format, TScanLines scanLines, int32_t pitch);

    const TScanLines& GetScanLines() const { return FScanLines; }
    int32_t GetBytesPerPixel() const { return BytesPerPixel(); }
    int32_t Pitch() const { return FPitch; }
    // Row y (0 .. Height - 1, assertion failure otherwise) as bytes, or typed for 2/8-, 3- and
    // 4-byte pixels (another pixel size is an assertion failure).
    uint8_t* ScanLine(int32_t y) const
    {
        KOV_ASSERT_MSG(uint32_t(y) < uint32_t(Height()), "TSysBitmap.ScanLine out of Bitmap.Size");
        return FScanLines[size_t(y)];
    }
    uint16_t* Row16(int32_t y) const;
    TFColor* Row24(int32_t y) const;
    TFColorA* Row32(int32_t y) const;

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

    // Fills destRect (clipped against both bitmaps) with source's pixels from sourcePos on,
    // converted to this format. premultiply: 0 copies as is; 255 or 256 premultiplies the
    // written 4-byte pixels (PremultiplyRow255 / PremultiplyRow256) when this format has alpha;
    // any other value is an assertion failure. Calls OnProgress before each row and stops
    // when it answers false (rows written stay written), and with 1.0 at the end.
    virtual void CopyRect(const TRect& destRect, const TBitmap* source, TPoint sourcePos,
                          int32_t premultiply);
    void CopyFrom(const TBitmap* source);
    // Fills the part of r inside the bitmap with the A8R8G8B8 colour converted to this format;
    // false when r misses the bitmap, else the progress handler's answer to 1.0.
    bool FillRect(const TRect& r, TColor32 color);

private:
    TScanLines FScanLines;
    int32_t FPitch = 0;
};

// A row-pointer bitmap over rows that belong to a source bitmap.
class TRefBitmap : public TSysBitmap {
    KOV_BITMAP_CLASS()
public:
    // ownsSource: keeps a reference to source until this bitmap goes; otherwise source must
    // outlive it.
    TRefBitmap(TSize size, TPixelFormat* format, TScanLines scanLines, int32_t pitch,
               TBitmap* source, bool ownsSource);
    void Dispose() override;
    TBitmap* Source() const { return FSource; }
    bool OwnsSource() const { return FOwnsSource; }

private:
    TBitmap* FSource = nullptr;
    bool FOwnsSource = false;
};

// A rectangle of another row-pointer bitmap, sharing its rows.
class TCropBitmap : public TRefBitmap {
    KOV_BITMAP_CLASS()
public:
    // rect is cut to the source; nothing left is an assertion failure
    // "TCropBitmap.Create - Bitmap is Empty". The crop keeps the source's pitch.
    TCropBitmap(const TRect& rect, TSysBitmap* source, bool ownsSource);

private:
    struct TCropRows {
        TRect R;
        TScanLines Rows;
    };
    static TCropRows CropRows(const TRect& rect, const TSysBitmap* source);
    TCropBitmap(TCropRows rows, TSysBitmap* source, bool ownsSource);
};

// The rows of a TDirectBitmap as a row-pointer bitmap.
class TSysDirectWrapper : public TSysBitmap {
    KOV_BITMAP_CLASS()
public:
    // bitmap must be given and not empty (assertion failures). ownsBitmap: keeps a reference
    // to it until the wrapper goes; otherwise it must outlive the wrapper.
    TSysDirectWrapper(TDirectBitmap* bitmap, bool ownsBitmap);
    void Dispose() override;
    TDirectBitmap* Bitmap() const { return FBitmap; }
    bool OwnsBitmap() const { return FOwnsBitmap; }

private:
    TDirectBitmap* FBitmap = nullptr;
    bool FOwnsBitmap = false;
};

// The address of pixel (x, y) of a direct bitmap.
uint8_t* DirectPixelAddress(const TDirectBitmap* bitmap, int32_t x, int32_t y);

// A new row-pointer bitmap through the factory (a wrapper around a direct bitmap unless a
// later module answers first); every pixel zero. Throws EBitmapError / EBitmapTooLarge for
// sizes CheckBitmapSize refuses. The caller owns the result.
TRef<TSysBitmap> CreateSysBitmap(int32_t width, int32_t height, TPixelFormat* format);
TRef<TSysBitmap> CreateSysBitmapOfSize(TSize size, TPixelFormat* format);
// The same without the factory: always a TSysDirectWrapper owning a new TDirectBitmap.
TRef<TSysBitmap> CreateDirectSysBitmap(int32_t width, int32_t height, TPixelFormat* format);
TRef<TSysBitmap> CreateDirectSysBitmap(TSize size, TPixelFormat* format);
// A direct bitmap whose pixels are not cleared, for a decoder that writes every row before the
// bitmap is handed on (a large picture then costs no clearing pass). The caller owns it.
TRef<TSysBitmap> CreateSysBitmapForOverwrite(int32_t width, int32_t height, TPixelFormat* format);

// Premultiplies 4-byte pixels (alpha in the fourth byte) whose alpha is not 255: each colour
// byte := value x alpha div 255 (Row255) or (value x alpha) shr 8 (Row256).
void PremultiplyRow255(TFColorA* pixels, int32_t count);
void PremultiplyRow256(TFColorA* pixels, int32_t count);

// The library's factory's system bitmap (a TSysDirectWrapper) when bitmapClass is one of its
// ancestors (or empty); null otherwise.
TRef<TBitmap> CreateSysBitmapOfClass(int32_t width, int32_t height, TPixelFormat* format,
                                     TBitmapClass bitmapClass, const TBitmap* source,
                                     const TBitmapProgress& progress);

}  // namespace kov
