// RichTextTypes - the style values of rich text: fonts, styles, their factory and their JSON form.
//
// A style (font, text colour, background colour) is immutable once a run holds it; the factory
// hands out shared style objects and reuses its cached ones only while nobody else holds them,
// so a font object shared by several styles carries one metrics cache. TFormatedText is a
// plain-data copy of a stretch of rich text, with its styles, that editing and undo exchange.
// Not thread-safe: a factory and the styles it made belong to the thread of their store.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxColors.h"
#include <cstdint>
#include <string>
#include <vector>

namespace kov {

class TJSONItem;
class TJSONObject;
class TTextStyleFactory;

// Style bits of TTextFontParams.Style.
enum : uint8_t { tsBold = 1, tsItalic = 2, tsUnderline = 4, tsStrikeOut = 8 };

struct TTextFontParams {
    std::string Name;  // family name, UTF-8
    float Size = 0;    // points
    uint8_t Style = 0;
};

// 0xRRGGBB; -1 is no colour.
using TTextColor = int32_t;
constexpr TTextColor kNoTextColor = -1;

// Line metrics of a font in layout pixels. A height of 0 means not measured; a negative height
// (stored as -1, 0) means measured and empty.
struct TTextFontMetrics {
    int32_t Height = 0;
    int32_t Ascent = 0;
};
inline bool operator==(const TTextFontMetrics& a, const TTextFontMetrics& b)
{
    return a.Height == b.Height && a.Ascent == b.Ascent;
}

// One font as styles use it, with its cached line metrics.
class TTextFont : public TRefObject {
public:
    TTextFontParams Params;
    TTextFontMetrics Metrics;

    // False when not measured; a measured empty font gives (0, 0).
    bool GetMetrics(TTextFontMetrics& m) const;
    // A height of 0 or less is stored as measured and empty.
    void SetMetrics(const TTextFontMetrics& m);
    bool HasStyleBit(int32_t n) const { return (Params.Style >> n & 1) != 0; }
};

// An immutable style value once handed out by its factory.
class TTextStyle : public TRefObject {
public:
    explicit TTextStyle(TTextStyleFactory* factory);  // holds the factory
    TRef<TTextStyleFactory> Factory;
    TRef<TTextFont> Font;
    TTextColor Color = 0xFFFFFF;
    TTextColor BackColor = kNoTextColor;

    void Dispose() override;
    // The diagnostic text: "name";size;[Bold,Italic];RRGGBB;RRGGBB;
    UnicodeString ToString() const;
    std::string FontName() const;
    float FontSize() const;
};

// The style under construction and the last style objects handed out.
class TTextStyleFactory : public TRefObject {
public:
    TTextFontParams Params;
    TTextColor Color = 0xFFFFFF;
    TTextColor BackColor = kNoTextColor;
    uint8_t Dirty = 0;  // 1: font parameters changed, 2: a colour changed
    TRef<TTextFont> CachedFont;
    TRef<TTextStyle> CachedStyle;

    // Each setter marks Dirty only when the value really changes.
    void SetFontName(const std::string& name);
    void SetFontSize(float size);  // a NaN size always counts as a change
    void SetFontStyle(uint8_t bits);
    void SetFontStyleBit(int32_t n, bool on);
    void SetFont(const std::string& name, float size, uint8_t style);
    void SetFontParams(const TTextFontParams& params);
    void SetColor(TTextColor c);
    void SetBackColor(TTextColor c);
    // The cached font, reused in place while only the factory holds it. Borrowed from the
    // factory's cache.
    TTextFont* GetFont();
    // The current style; borrowed (a caller that keeps it adds a reference). Two calls with no
    // setter between give the same object.
    TTextStyle* GetStyle();
    // Drops both cached objects; the owner calls it before letting the factory go, since the
    // cached style holds the factory.
    void ReleaseCache();
    void Dispose() override;
};

// A run of plain data: text in the style at StyleIndex of the owning TFormatedText.
struct TFormatedTextRun {
    UnicodeString Text;
    int32_t StyleIndex = 0;
};

class TFormatedTextBlock : public TRefObject {
public:
    std::vector<TFormatedTextRun> Runs;
};

// Styled text copied out of a store: paragraphs of runs and the styles they use.
class TFormatedText : public TRefObject {
public:
    std::vector<TRef<TTextStyle>> Styles;
    std::vector<TRef<TFormatedTextBlock>> Blocks;

    void Clear();
    // style is required (assertion). Reuses the last entry when it is the same style.
    int32_t AddStyle(TTextStyle* style);
    // The last block, made when there is none. Borrowed.
    TFormatedTextBlock* LastBlock();
    // Appends an empty block after LastBlock (so an empty object gets two). Borrowed.
    TFormatedTextBlock* NewBlock();
    // Appends to the last run when it has the same style index.
    void AddRun(TTextStyle* style, const UnicodeString& text);
    void Assign(const TFormatedText& source);
    // The runs' texts, blocks separated by a carriage return.
    UnicodeString GetText() const;
    void Dispose() override;
};

// The capacity after growing from capacity until it covers need: by 4 below 9, by 16 below
// 65, doubling above.
size_t RichGrowCapacity(size_t capacity, size_t need);
// push_back with the rich-text growth rule.
template <class V, class T>
void RichAppend(V& list, T&& item)
{
    if (list.size() == list.capacity())
        list.reserve(RichGrowCapacity(list.capacity(), list.size() + 1));
    list.push_back(std::forward<T>(item));
}

// Font and colour helpers.
bool HasStyleBit(const TTextFont* font, int32_t n);
uint8_t StyleBitsFromInt(int32_t v);
TTextColor TextColorFromRGB(uint8_t r, uint8_t g, uint8_t b);
void TextColorToRGB(TTextColor c, uint8_t& r, uint8_t& g, uint8_t& b);
// The opaque A8R8G8B8 value of the same red, green and blue; def for -1.
TColor32 TextColorToColor32(TTextColor c, TColor32 def);
// A transparent TFontParams of the font with the given colours.
TFontParams FontToFontParams(const TTextFont& font, const TFColor& color, const TFColor& back);
void InitTextFontParams(TTextFontParams& p, const std::string& name, float size, uint8_t style);

// Comparison: sizes, style bits and exact names; metrics and factories take no part.
bool SameFontParams(const TTextFontParams& a, const TTextFontParams& b);
bool SameFont(const TTextFont* a, const TTextFont* b);
bool SameStyle(const TTextStyle* a, const TTextStyle* b);

// The JSON array of a style; empty when the font name is empty. The caller owns it.
TRef<TJSONObject> StyleToJSON(const TTextStyle* style, bool withMetrics);
// The font sizes, in points, that the layout and the drawing use. A stored size outside them
// is brought inside once, when it is read: within them every size is written in a form that
// reads back as the same value.
inline constexpr float kMinTextFontSize = 0.01f;
inline constexpr float kMaxTextFontSize = 1000000.0f;

// Sets the factory's current style from such an array; false (factory unchanged) for an item
// that is no array, too short, without a name, or whose size is no number above 0. Sizes
// beyond kMinTextFontSize..kMaxTextFontSize are taken as the nearer end.
bool StyleFromJSON(TTextStyleFactory& factory, const TJSONItem* item, bool withMetrics);

}  // namespace kov
