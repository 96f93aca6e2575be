// qxKovText - the text object: lines in one font, alignment and spacing, drawn from a
// "Text: " picture rendered at the largest size its keyframes reach, tinted with the colour
// of its button state; the caption of a button; or a stored bitmap when rasterized.
//
// Text pictures come from the slide host's "Text: " generator, synchronously. Macros are
// expanded by the macro parser (qxKovTextMacros).
// A text with animation on takes one picture per glyph and draws each where its transformer
// puts it at the slide's time, through the object's matrix. One thread at a time, like the tree.
#pragma once
#include "qxKovImage.h"
#include "qxTextImage.h"
#include "qxTextTransformer.h"
#include <vector>

namespace kov {

class TKovButton;
class TKovText;

// The caps of a text picture's raster scale: a side and the pixel count.
constexpr double kMaxTextSide = 30000;
constexpr double kMaxTextPixels = 10000000;

class TKovText : public TKovImage {
public:
    using TKovImage::TKovImage;
    void Dispose() override;

    TTextLines Lines;
    TTextLines ExpandedLines;
    bool TextChanged = false;
    bool TextEmpty = false;
    bool IsComment = false;
    double LastTime = 0;
    uint32_t TextColor = 0xFFFFFF, TextColorHover = 0xFFFFFF, TextColorClick = 0xFFFFFF;
    uint32_t DisplayTextColor = 0xFFFFFF, DisplayHoverColor = 0xFFFFFF,
             DisplayClickColor = 0xFFFFFF;
    UnicodeString FontName = u"Arial";
    uint8_t FontStyle = 0;
    uint8_t TextAlign = 1;
    int32_t LineSpacing = 0;
    uint8_t ButtonState = 0;
    bool Rasterize = false;
    bool KeepKeyScales = false;
    TSizeF MeasuredSize{0, 0};
    TRectF TextRect{0, 0, 0, 0};
    TPointF TextOrigin{0, 0};
    TPointF TextOffset{0, 0};
    float RasterScale = 1;
    float FontHeight = 0;
    TByteString StoredText;
    UnicodeString RasterizedGUID;
    TTextParams AppliedParams = DefaultTextParams;
    TKovButton* OwnerButton = nullptr;  // set when this text is a button's caption
    // The animation of the current per-glyph picture and its glyph pictures (same order);
    // empty without text animation.
    TRef<TTextTransformer> TextTransformer;
    std::vector<TRef<TImage>> GlyphImages;
    std::vector<TRef<TRefObject>> GlyphShadows;  // the scene's shadow of each glyph, same order
    TPointF DrawOrigin{0, 0};        // where the glyphs' text-image origin sat at the last draw
    uint8_t DrawnTextState = 0;      // TextAnimState at the last draw
    double DrawnTextProgress = -1;   // animation progress at the last draw

    int32_t GetLineCount() const { return TextEmpty ? 0 : int32_t(Lines.size()); }
    void SetLineCount(int32_t n);
    void SetLine(int32_t index, const UnicodeString& text);
    void SetLineSpacing(int32_t n);
    void SetTextColor(uint32_t c);
    void SetTextColorHover(uint32_t c);
    void SetTextColorClick(uint32_t c);
    void SetFontName(const UnicodeString& name);
    void SetFontStyle(uint8_t style);
    void SetTextAlign(uint8_t align);
    void SetRasterize(bool on);
    void SetIsComment(bool on);
    void MarkTextChanged();
    void ExpandMacros();
    void ApplyTextParams();
    // The text's size at scale 1.
    TSizeF MeasureText();
    // Where the animation stands: (time - first key) / key span, -1 without a span.
    double TextAnimProgress() const;
    // What the glyphs do at progress p: 0 no animation or all hidden before the in phase,
    // 1 coming in, 2 at rest, 3 going out, 4 all gone.
    uint8_t TextAnimState(double p) const;
    // The display colour of the current button state (0x00RRGGBB).
    uint32_t StateColor() const;
    bool IsCaption() const { return OwnerButton != nullptr; }
    // Texts have their shadow on, captions off.
    bool DefaultShadow() const override { return !IsCaption(); }

    void SetButtonState(uint8_t state) override;
    void Load(TKovObjectProps* props, bool reuse) override;
    void LoadFromNode(TKovObjectProps* props, bool reuse) override;
    void InitDefaults(bool creating) override;
    void LoadImage() override;
    void CalcPlacement(bool recurse) override;
    bool HitTest(TPointF screen, TPointF& local) override;
    void DrawContent(TDrawer& drawer) override;
    TSysBitmap* GetColorLut() override { return nullptr; }
    void GetDrawParams(TBitmapDrawParams& params) override;
    float GetDrawOpacity() override;
    void UpdateAtTime(double time, bool playing, bool recurse) override;
    bool IsChanged() override;
    void StoreDrawnState(bool recurse) override;
    void PrepareResources(TDrawer& drawer) override;
    void ApplyExtents(bool apply, bool force, bool changed) override;

    void UpdateTextPlacement();

private:
    void RequestTextImage();
    void SetTextImage(TRef<TImage> image, const UnicodeString& name);
    void SetLines(const UnicodeString& text);
    void BuildTextTransformer();
    void DrawGlyphs(TDrawer& drawer, TPointF origin, const TBitmapDrawParams& params);
    // Picture pixels of shadow blur per unit of shadow size (0: the picture's own measure).
    float ShadowBlurScale() const;
    bool TextAnimMoved() const;
    bool FPerGlyphImage = false;  // the current picture is a per-glyph one
    TTextImageInfo FMeasure;  // the text measured at scale 1
};

}  // namespace kov
