// TextCommentsUtils - slide comments in the project's comment style, and its preview.
#include "TextCommentsUtils.h"
#include "KovDocShowKeys.h"
#include "DropShadow.h"
#include "KovProject.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxCaseFolding.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovSlideViewIni.h"
#include "qxLocal.h"
#include "qxTextImage.h"
#include "qxTextProducer2.h"
#include "qxVectorText.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Carries a slide's comment lines between callers and the slide's tree, and paints a preview of
// the same style. Setting lines reads the style and place afresh from the project options and
// hands both to WriteCommentObject, or deletes the comment when there is nothing to show; the
// index-based calls first turn a slide number into its root block. Changing one line or the style
// means reading the old lines and writing all of them back. The preview needs no project: it
// renders text and shadow to bitmaps and blends them onto the target.
const std::vector<UnicodeString> kCommentAligns = {u"Left", u"Center", u"Right"};
// The place of a name in this list is the number handed to WriteCommentObject, so the order must
// stay: clockwise from the top left corner, the centre last.
const std::vector<UnicodeString> kCommentPositions = {
    u"Left-Top", u"Top",         u"Right-Top", u"Right", u"Right-Bottom",
    u"Bottom",   u"Left-Bottom", u"Left",      u"Center"};

double FiniteOr(double x, double def) { return std::isfinite(x) ? x : def; }

// The position of value among names (any case), def when none.
int32_t IndexOfName(const UnicodeString& value, const std::vector<UnicodeString>& names,
                    int32_t def)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], value))
            return int32_t(i);
    return def;
}

struct TCommentPlace {
    int32_t Position = 1;
    double LineHeight = 4, Offset = 3;
};

// An unknown position name falls back to 1, the top.
TCommentPlace ReadCommentPlace(TKovProject* project)
{
    TCommentPlace p;
    p.Position = IndexOfName(ReadDoc(project, DocKey::CommentPosition), kCommentPositions, 1);
    p.LineHeight = ReadDoc(project, DocKey::CommentLineHeight);
    p.Offset = ReadDoc(project, DocKey::CommentOffset);
    return p;
}

TIniObject* SlideRootAt(int32_t index, TKovProject* project)
{
    KOV_ASSERT_MSG(project && index >= 0 && index < project->Slides->GetCount(),
                   "TextCommentsUtils: no such slide");
    return project->Slides->GetItem(index)->GetRootContainer();
}

// src over dst at (x, y), both A8R8G8B8 with straight alpha, clipped to dst.
void BlendOver(TDirectBitmap& dst, const TDirectBitmap& src, int32_t x, int32_t y)
{
    // Clips to dst. With x = -9 the first column drawn is 0 and the source is read from its column
    // 9; the sums are 64-bit so a far offset cannot overflow.
    const int32_t x0 = std::max(0, x), y0 = std::max(0, y);
    const int32_t x1 = int32_t(std::min<int64_t>(dst.Width(), int64_t(x) + src.Width()));
    const int32_t y1 = int32_t(std::min<int64_t>(dst.Height(), int64_t(y) + src.Height()));
    for (int32_t row = y0; row < y1; ++row) {
        const uint8_t* s = src.Row(row - y) + size_t(x0 - x) * 4;
        uint8_t* d = dst.Row(row) + size_t(x0) * 4;
        for (int32_t col = x0; col < x1; ++col, s += 4, d += 4) {
            const uint32_t sa = s[3];
            // Skipping clear pixels also keeps a above zero for the division below.
            if (sa == 0)
                continue;
            // da is what still shows of dst under the source. Half-transparent white (sa 128) over
            // opaque black gives da 127, a 255 and a colour of (255 * 128 + 127) / 255 = 128; the
            // a / 2 is there for rounding.
            const uint32_t da = d[3] * (255 - sa) / 255;
            const uint32_t a = sa + da;
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t((s[c] * sa + d[c] * da + a / 2) / a);
            d[3] = uint8_t(a);
        }
    }
}

}  // namespace

void ReadCommentStyle(TCommentStyle& style, TKovProject* project)
{
    KOV_ASSERT_MSG(project, "TextCommentsUtils: no project");
    TIniFile* doc = project->Document();
    style = TCommentStyle();
    style.FontName = ReadDoc(project, DocKey::CommentFontName);
    style.FontStyle = TextToFontStyle(ReadDoc(project, DocKey::CommentFontStyle));
    style.Align = IndexOfName(ReadDoc(project, DocKey::CommentAlign), kCommentAligns, 1);
    style.LineSpacing = ReadDoc(project, DocKey::CommentLineSpacing);
    // Red is the low byte of the stored number: 0x0080FF gives red 255, green 128, blue 0. Its top
    // byte is ignored and the colour made opaque.
    const uint32_t ref = uint32_t(ReadDoc(project, DocKey::CommentFontColor));
    style.TextColor = RGBAToColor32(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF, 255);
    style.ShadowEnable = ReadDoc(doc, DocKey::CommentShadowEnable);
    style.ShadowAngle = ReadDoc(doc, DocKey::CommentShadowAngle);
    style.ShadowDistance = ReadDoc(doc, DocKey::CommentShadowDistance);
    style.ShadowSize = ReadDoc(doc, DocKey::CommentShadowSize);
    // The shadow colour of new objects is the fallback when the key's text gives no colour. Alpha
    // is forced to full because the strength is held apart in ShadowOpacity.
    const uint8_t* d = NewObjectDefaults.ShadowColor;
    const TColor32 def = RGBAToColor32(d[0], d[1], d[2], 255);
    style.ShadowColor =
        TextToColor32Def(TIniItem::GetRawValue(FindDocKey(
                             TIniFile::FindSection(doc, DocKey::kMainSection),
                             DocKey::CommentShadowColor)),
                         def) |
        0xFF000000;
    style.ShadowSpreadIndex = ReadDoc(doc, DocKey::CommentShadowSpread);
    style.ShadowOpacity = ReadDoc(doc, DocKey::CommentShadowOpacity);
}

void SetComment(TIniList* slideRoot, const std::vector<UnicodeString>& lines, bool restyle,
                TKovProject* project)
{
    if (!slideRoot)
        return;
    // One empty line counts as no comment, so clearing the first line of a one-line comment
    // deletes the object. Two lines that are both empty are still written.
    if (lines.empty() || (lines.size() == 1 && lines[0].empty())) {
        DeleteCommentObject(slideRoot);
        return;
    }
    TCommentStyle style;
    ReadCommentStyle(style, project);
    style.Lines = lines;
    const TCommentPlace place = ReadCommentPlace(project);
    WriteCommentObject(slideRoot, place.Position, place.Offset, place.LineHeight, style, restyle,
                       false, GetTranslationOrMark(u"Objects", u"M_Obj_TextCommentName"));
}

void SetCommentFromList(TIniList* slideRoot, const std::vector<UnicodeString>& lines,
                        TKovProject* project)
{
    SetComment(slideRoot, lines, false, project);
}

void SetCommentByIndex(int32_t index, const std::vector<UnicodeString>& lines,
                       TKovProject* project)
{
    SetComment(SlideRootAt(index, project), lines, false, project);
}

// Writes the comment's own lines back with the restyle flag set. A slide without a comment yields
// no lines, which takes SetComment's delete branch, so restyling never creates one.
void RestyleCommentByIndex(int32_t index, TKovProject* project)
{
    TIniObject* root = SlideRootAt(index, project);
    std::vector<UnicodeString> lines;
    ReadCommentText(root, lines);
    SetComment(root, lines, true, project);
}

void GetCommentLines(int32_t index, std::vector<UnicodeString>& lines, TKovProject* project)
{
    ReadCommentText(SlideRootAt(index, project), lines);
}

void GetCommentFirstLine(UnicodeString& text, int32_t index, TKovProject* project)
{
    std::vector<UnicodeString> lines;
    GetCommentLines(index, lines, project);
    text = lines.empty() ? UnicodeString() : lines[0];
}

// Reads all lines and writes them all back, so those after the first survive. An empty text on a
// comment of several lines leaves an empty first line.
void SetCommentFirstLine(int32_t index, const UnicodeString& text, TKovProject* project)
{
    std::vector<UnicodeString> lines;
    GetCommentLines(index, lines, project);
    if (lines.empty())
        lines.push_back(text);
    else
        lines[0] = text;
    SetCommentByIndex(index, lines, project);
}

// Turns the angle and distance into x and y, then moves the result up and left by margin. With
// angle 45, distance 1.5, height 100 and blur size 4, d is 1.5, each axis rounds 1.06 to 1, margin
// is 10 and the offset is (-9, -9).
TPoint CommentShadowOffset(const TCommentStyle& style, double textHeight, double shadowSize)
{
    const double a = style.ShadowAngle * M_PI / 180;
    const double d = textHeight * style.ShadowDistance * 0.01;
    const double margin = std::ceil(2.5 * shadowSize);
    auto axis = [&](double v) {
        const double r = std::nearbyint(v) - margin;  // halves to even
        // The clamp keeps the conversion to int32_t in range; an infinite or NaN value gives 0.
        return std::isfinite(r) ? int32_t(std::clamp(r, -1e9, 1e9)) : 0;
    };
    return {axis(std::cos(a) * d), axis(std::sin(a) * d)};
}

void RenderCommentPreview(const TCommentStyle& style, double lineHeightPercent, int32_t width,
                          int32_t height, TDirectBitmap& target)
{
    (void)width;  // the lines' size follows the height alone
    KOV_ASSERT_MSG(target.PixelFormat() == A8R8G8B8,
                   "TextCommentsUtils: the preview needs an A8R8G8B8 bitmap");
    if (std::all_of(style.Lines.begin(), style.Lines.end(),
                    [](const UnicodeString& l) { return l.empty(); }))
        return;
    TFontParams font = DefaultFontParams;
    font.FontName = style.FontName;
    font.Style = style.FontStyle;
    TRef<TVectorText> text = CreateVectorText(font, style.Lines);
    if (!text)
        return;
    const double h1 = text->GetLineHeight(1);
    // Scale from the font's own line height to pixels: a height of 600 at 4 percent wants 24, so
    // h1 = 100 gives 0.24. A tiny h1 or an unusable result falls back to 1.
    double s = h1 < 0.0001 ? 1 : height * lineHeightPercent * 0.01 / h1;
    if (!std::isfinite(s) || s <= 0)
        s = 1;
    auto producer = New<TTextProducer>();
    producer->SetVectorText(text.Get(), false);
    producer->Alignment = uint8_t(std::clamp(style.Align, 0, 2));
    producer->LineSpacing = float(style.LineSpacing);
    const TColor32 colour = style.TextColor | 0xFF000000;
    TRef<TImage> image = producer->GetBitmap(colour, colour & 0x00FFFFFF, s);
    TDirectBitmap* bitmap = image ? image->GetDirectBitmap() : nullptr;
    if (!bitmap)
        return;
    if (style.ShadowEnable) {
        // The blur grows with the picture's mean side: ShadowSize 16 on 400 x 100 pixels gives 16
        // * 200 * 0.01 * 0.25 = 8.
        const double size = style.ShadowSize *
                            std::sqrt(double(bitmap->Width()) * bitmap->Height()) * 0.01 * 0.25;
        auto shadow = New<TShadowProducer>(TShadowProgress{});
        // Percent to a byte: 59 becomes 150.45, stored as alpha 150.
        const double opacity = std::clamp(style.ShadowOpacity * 2.55, 0.0, 255.0);
        shadow->Colour = (style.ShadowColor & 0x00FFFFFF) | TColor32(std::lround(opacity)) << 24;
        shadow->Size = std::isfinite(size) && size > 0 ? size : 0;
        shadow->GetCurve().SetPresetIndex(
            style.ShadowSpreadIndex >= 0 && style.ShadowSpreadIndex <= 9 ? style.ShadowSpreadIndex
                                                                          : 0);
        TRef<TImage> shadowImage = shadow->Produce(*image);
        if (TDirectBitmap* sb = shadowImage ? shadowImage->GetDirectBitmap() : nullptr) {
            const TPoint off = CommentShadowOffset(style, h1 * s, shadow->Size);
            BlendOver(target, *sb, off.X, off.Y);
        }
    }
    BlendOver(target, *bitmap, 0, 0);
}

}  // namespace kov
