// qxTextServices - font metrics, the process-wide font services object and text shadows.
//
// Every text is described by a TFontParams (qxColors) and measured and drawn through the one
// TFontUtils object in FontUtils, which the platform's font module installs at start-up
// (TFTFontUtils); code that runs without it gets zero metrics and no image. The services may be
// called from any thread. TTextShadow keeps the blurred drop shadow of one caption; it belongs
// to its owner's thread.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qxImage.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {


// Style bits of TFontParams.Style.
enum : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A transparent font draws without background: its images carry the coverage in alpha.
inline bool IsTransparentFont(const TFontParams& f) { return f.Colors.Mode != 0; }
inline void SetFontTransparent(TFontParams& f, bool on) { f.Colors.Mode = on ? 1 : 0; }

struct TFontMetrics {
    int32_t Ascent = 0, Descent = 0, Height = 0;
};
inline bool operator==(const TFontMetrics& a, const TFontMetrics& b)
{
    return a.Ascent == b.Ascent && a.Descent == b.Descent && a.Height == b.Height;
}

class TFontUtils : public TRefObject {
public:
    // "Arial", 9 points, no style, black on white, transparent.
    virtual TFontParams GetDefaultFont();
    virtual TFontMetrics GetFontMetrics(const TFontParams& font) = 0;
    // The underline's distance above the baseline (negative below) and its stroke, pixels.
    virtual void GetUnderlineMetrics(const TFontParams& font, int32_t& position,
                                     int32_t& thickness) = 0;
    // MeasureText without the overhangs.
    virtual int32_t GetTextWidth(const TFontParams& font, const UnicodeString& text,
                                 int32_t start, int32_t count);
    // The advance of the range (1-based start, count cut to the text) widened by the parts of
    // its first and last glyphs that stick out; the overhangs are those parts, 0 or negative.
    // An empty range gives 0.
    virtual int32_t MeasureText(const TFontParams& font, const UnicodeString& text, int32_t start,
                                int32_t count, int32_t& leftOverhang, int32_t& rightOverhang) = 0;
    // A new image of the range (null for an empty one) and the offset of its top-left corner
    // from the text origin. The caller owns the image.
    virtual TRef<TImage> RenderText(const TFontParams& font, const UnicodeString& text,
                                    int32_t start, int32_t count, TPoint& origin) = 0;
};

// The services object; null until the platform module installs one.
extern TRef<TFontUtils> FontUtils;

// FontUtils->RenderText, or null and (0, 0) without services.
TRef<TImage> RenderFontText(const UnicodeString& text, const TFontParams& font, int32_t start,
                            int32_t count, TPoint& origin);

// The blurred, coloured drop shadow of one caption. Transparent fonts only: an opaque font is
// drawn as a transparent one (its 3-byte image could not carry the shadow's alpha).
struct TTextShadow {
    UnicodeString Text;
    TFontParams Font;
    TFColor Color;
    bool Wide = false;
    TFontMetrics Metrics;
    int32_t TextWidth = 0;
    TRef<TImage> Image;
    int32_t ImageX = 0, ImageY = 0;

    void Clear();
    void SetFont(const TFontParams& font);
    void SetWide(bool wide);
    void SetColor(const TFColor& color);
    void SetText(const UnicodeString& text);
    // Where to draw Image so that the caption is centred in r.
    TPoint GetImagePos(const TRect& r) const;

private:
    void Rebuild();
};

// True when the family itself is installed (no substitute) and its first font has a symbol
// character map.
bool IsSymbolFontAvailable(const UnicodeString& family);

}  // namespace kov
