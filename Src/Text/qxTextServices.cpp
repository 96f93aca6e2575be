// qxTextServices - the font services front and text shadows.
#include "qxTextServices.h"
#include "qxImageTextElement.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include <cstring>

namespace kov {

// Passes text work to the shared services object and builds blurred caption shadows with it. The
// shadow's setters store a value and call Rebuild, which renders the text, recolours it, blurs it
// and records where the image lies relative to the caption. Rebuild stops early while Text is
// empty, so setting the text last renders once. GetImagePos then combines that offset with the
// text width and font metrics.
TRef<TFontUtils> FontUtils;

TFontParams TFontUtils::GetDefaultFont()
{
    return MakeFontParams(u"Arial", 9.0f, 0, MakeColor3(0, 0, 0), MakeColor3(255, 255, 255), 1);
}

int32_t TFontUtils::GetTextWidth(const TFontParams& font, const UnicodeString& text,
                                 int32_t start, int32_t count)
{
    int32_t l = 0, r = 0;
    return MeasureText(font, text, start, count, l, r);
}

TRef<TImage> RenderFontText(const UnicodeString& text, const TFontParams& font, int32_t start,
                            int32_t count, TPoint& origin)
{
    // Set before the services check, so the caller gets a defined offset even with a null result.
    origin = {0, 0};
    TRef<TFontUtils> services = FontUtils;
    if (!services)
        return nullptr;
    return services->RenderText(font, text, start, count, origin);
}

namespace {

// Averages each byte of a 32-bit pixel with its right neighbour, then each row with the row
// above, the neighbour read before it changes.
void BlurShadowPass(TDirectBitmap& b)
{
    const int32_t w = b.Width(), h = b.Height();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = b.Row(y);
        // Going left to right reads each neighbour unblurred: 0, 100, 0 becomes 50, 50, 0. The
        // last column stays, and the content drifts half a pixel left.
        for (int32_t x = 0; x + 1 < w; ++x)
            for (int32_t k = 0; k < 4; ++k)
                row[x * 4 + k] = uint8_t((row[x * 4 + k] + row[(x + 1) * 4 + k]) >> 1);
    }
    // Bottom to top for the same reason; row 0 stays and the content drifts half a pixel down.
    for (int32_t r = h - 2; r >= 0; --r) {
        uint8_t* below = b.Row(r + 1);
        const uint8_t* above = b.Row(r);
        for (int32_t i = 0; i < w * 4; ++i)
            below[i] = uint8_t((below[i] + above[i]) >> 1);
    }
}

}  // namespace

void TTextShadow::Clear()
{
    Text.clear();
    Image.Reset();
    TextWidth = 0;
    // SetText does not refill Metrics; SetFont must run again before GetImagePos can centre
    // vertically.
    Metrics = {};
}

void TTextShadow::SetFont(const TFontParams& font)
{
    Font = font;
    if (FontUtils) {
        Metrics = GetFontMetrics(Font);
        Rebuild();
    } else {
        Metrics = {};
    }
}

void TTextShadow::SetWide(bool wide)
{
    if (wide == Wide)
        return;
    Wide = wide;
    Rebuild();
}

void TTextShadow::SetColor(const TFColor& color)
{
    if (SameColor3(color, Color))
        return;
    Color = color;
    Rebuild();
}

void TTextShadow::SetText(const UnicodeString& text)
{
    if (text == Text)
        return;
    Text = text;
    Rebuild();
}

void TTextShadow::Rebuild()
{
    TextWidth = 0;
    Image.Reset();
    TRef<TFontUtils> services = FontUtils;
    if (!services || Text.empty())
        return;
    TFontParams f = Font;
    f.Colors.Color = MakeColor3(0, 0, 0);
    f.Colors.Color2 = MakeColor3(255, 255, 255);
    // The blur works on four bytes a pixel: the caption is always rendered transparent.
    SetFontTransparent(f, true);
    TPoint origin;
    TRef<TImage> rendered =
        services->RenderText(f, Text, 1, int32_t(Text.size()), origin);
    if (!rendered)
        return;
    ImageX = origin.X;
    ImageY = origin.Y;
    TextWidth = services->GetTextWidth(f, Text, 1, int32_t(Text.size()));
    TBitmap* src = rendered->GetBitmap();
    // The border of 4 leaves room for the blur, which spreads one pixel left and down per pass, at
    // most four passes.
    auto b = New<TDirectBitmap>(src->Width() + 8, src->Height() + 8, A8R8G8B8);
    b->CopyRect({4, 4, 4 + src->Width(), 4 + src->Height()}, src, {0, 0}, 0);
    rendered.Reset();
    for (int32_t y = 0; y < b->Height(); ++y) {
        uint8_t* row = b->Row(y);
        for (int32_t x = 0; x < b->Width(); ++x) {
            // Every pixel gets the colour, border included, so averaging leaves it flat and only
            // the alpha in byte 3 is blurred.
            row[x * 4] = Color.b;
            row[x * 4 + 1] = Color.g;
            row[x * 4 + 2] = Color.r;
        }
    }
    BlurShadowPass(*b);
    BlurShadowPass(*b);
    if (Wide) {
        BlurShadowPass(*b);
        BlurShadowPass(*b);
        ImageX += 1;
        ImageY -= 1;
    }
    Image = CreateImageFromBitmap(b.Get(), true, UnicodeString());
    // Undoes the border and the drift. Two passes move the text from (4, 4) to (3, 5), hence -3
    // and -5; four move it to (2, 6), which the wide case's +1 and -1 account for.
    ImageX -= 3;
    ImageY -= 5;
}

TPoint TTextShadow::GetImagePos(const TRect& r) const
{
    return {r.Left + (r.Right - r.Left - TextWidth) / 2 + ImageX,
            r.Top + (r.Bottom - r.Top - Metrics.Height) / 2 + ImageY};
}

}  // namespace kov
