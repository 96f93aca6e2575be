// qxTextProducer2 - vector text to bitmaps: the whole block as one image, or one small image
// per inked glyph; and the default text and font parameters of slide text.
//
// Not a layout engine (the vector text lays out) and not a cache. A producer belongs to one
// thread at a time and may render any number of times; the images it returns belong to the
// caller. Bitmaps are A8R8G8B8 with straight alpha. A block too large for a text image (a
// hostile scale or outline) raises EImageError before anything is allocated.
#pragma once
#include "Dev3DMath.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qxPathData.h"
#include "qxRasterizerUtils.h"
#include "qxRectUtils.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TDirectBitmap;
class TImage;
class TVectorText;
class TTextProducer;

// The longest side of a text image. Far beyond any slide, and it keeps a hostile text from
// asking for a bitmap of a few pixels by millions of rows (one allocation per row).
constexpr int32_t kMaxTextImageSide = 16384;

// Whether a text image of width x height pixels may be made: both sides within 1 ..
// kMaxTextImageSide and the pixels within the bitmap limits.
bool TextImageSizeAllowed(double width, double height);

// The parameters of a text image (see the "Text: " names).
struct TTextParams {
    UnicodeString FontName;
    uint8_t FontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
    uint8_t TextAlign = 1;  // 0 left, 1 centre, 2 right
    int32_t LineSpacing = 0;
    TColor32 TextColor = 0xFFFFFFFF;
    double Scale = 1.0;
    double SizeRatio = 1.0;
    float OffsetX = 0, OffsetY = 0;
};

extern const UnicodeString DefaultText;          // "Text"
extern const TTextParams DefaultTextParams;      // "Arial", centred, white, scale 1
extern const TFontParams DefaultFontParams;      // "Arial" 72 pt, black on white, transparent

// One inked glyph of a per-glyph render.
class TTxtBmpItem : public TRefObject {
public:
    // A null bitmap gives an item without image; otherwise the image takes the bitmap.
    explicit TTxtBmpItem(TDirectBitmap* bitmap);
    void Dispose() override;
    // (Pos, Pos + image size), or the empty rectangle (2147483647, 2147483647, -2147483648,
    // -2147483648) without image.
    TRect GetRect() const;

    TDirectBitmap* Bitmap = nullptr;  // borrowed from Image
    TRef<TImage> Image;
    TPoint Pos;  // top-left inside the whole text bitmap
    TPointF CellTopLeft, CellBottomRight;
    int32_t Line = 0, Word = 0, Glyph = 0;
};

struct TTxtBmpList {
    std::vector<TRef<TTxtBmpItem>> List;  // its size is the capacity: 16, then doubling
    int32_t FCount = 0;

    void Add(TRef<TTxtBmpItem> item);
    int32_t Count() const { return FCount; }
    TTxtBmpItem* Items(int32_t index) const;  // null at or past the count
    void Clear();
};

// Called after every line and every row of the background pass; setting stop ends the work.
using TTextLineEvent = std::function<void(TTextProducer* producer, bool& stop)>;

class TTextProducer : public TRefObject {
public:
    void Dispose() override;

    // Releases an owned text, then holds text (owned when owns and text is given).
    void SetVectorText(TVectorText* text, bool owns);
    // The whole block without bars at offset (0, 0).
    TRef<TImage> GetBitmap(TColor32 color, TColor32 backColor, double scale);
    // The whole block; name goes to the image unchanged. Raises EImageError for a block no
    // bitmap can hold. The caller owns the image.
    TRef<TImage> RenderBitmap(TColor32 color, TColor32 backColor, double scale, bool underline,
                              bool strikeOut, const TPointF& offset, const UnicodeString& name);
    // Appends one item per inked glyph; the bar flags are accepted and not used.
    void RenderItems(TColor32 color, TColor32 backColor, double scale, bool underline,
                     bool strikeOut, const TPointF& offset, TTxtBmpList& items);
    // Puts the straight-alpha pixels over backColor; false (nothing done) when backColor is
    // color with alpha 0.
    bool FillBackground(TDirectBitmap* bitmap, TColor32 color, TColor32 backColor);

    TVectorText* VectorText = nullptr;
    bool OwnsText = false;
    TRef<TRasterHelper> Raster;
    TPointF Offset;
    float Scale = 1;
    TRect InkBounds;
    TRectList LineRects;
    float LineSpacing = 0;
    uint8_t Alignment = 0;  // 0 left, 1 centre, 2 right
    TTextLineEvent OnLine;

private:
    TRef<TDirectBitmap> Render(TColor32 color, double scale, bool underline, bool strikeOut,
                               const TPointF& offset, TTxtBmpList* items, TColor32 backColor);
    void FillPath(const TPathData& path, bool track);
};

}  // namespace kov
