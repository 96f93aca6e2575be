// RichTextTypes - the style values of rich text: fonts, styles, their factory and their JSON form.
#include "RichTextTypes.h"
#include "qxJSON.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kov {

// Builds, compares and stores the styles of rich text. Setters on a factory record values and mark
// what changed; asking it for a style turns them into a shared style and font, reusing the cached
// objects while the factory alone holds them. Formatted text keeps blocks of runs that refer to a
// list of styles by index, and merges neighbouring text of equal style. The JSON functions write a
// style as an array read by position, and reading goes back through the factory's setters. The
// cached style and its factory hold each other, so the cache has to be released by hand.
size_t RichGrowCapacity(size_t capacity, size_t need)
{
    while (capacity < need) {
        if (capacity < 9)
            capacity += 4;
        else if (capacity < 65)
            capacity += 16;
        else
            capacity *= 2;
    }
    return capacity;
}

// ---- fonts

bool TTextFont::GetMetrics(TTextFontMetrics& m) const
{
    // Height doubles as the state: 0 leaves m untouched and fails, while the stored -1 is turned
    // into (0, 0), so callers never see the marker.
    if (Metrics.Height == 0)
        return false;
    m = Metrics.Height < 0 ? TTextFontMetrics{} : Metrics;
    return true;
}

void TTextFont::SetMetrics(const TTextFontMetrics& m)
{
    // A height of 0 cannot be stored as it is, because it would read as not measured and the font
    // would look unmeasured again.
    Metrics = m.Height <= 0 ? TTextFontMetrics{-1, 0} : m;
}

bool HasStyleBit(const TTextFont* font, int32_t n)
{
    return font && font->HasStyleBit(n);
}

uint8_t StyleBitsFromInt(int32_t v)
{
    // Keeps the four known style bits and drops the rest: 21 (binary 10101) becomes 5, bold and
    // underline.
    return uint8_t(v & 15);
}

TTextColor TextColorFromRGB(uint8_t r, uint8_t g, uint8_t b)
{
    return TTextColor(r) << 16 | TTextColor(g) << 8 | b;
}

void TextColorToRGB(TTextColor c, uint8_t& r, uint8_t& g, uint8_t& b)
{
    r = uint8_t(c >> 16);
    g = uint8_t(c >> 8);
    b = uint8_t(c);
}

TColor32 TextColorToColor32(TTextColor c, TColor32 def)
{
    if (c == kNoTextColor)
        return def;
    // A8R8G8B8 keeps red in the third byte, just as 0xRRGGBB does: only alpha is added.
    return 0xFF000000u | (uint32_t(c) & 0xFFFFFFu);
}

TFontParams FontToFontParams(const TTextFont& font, const TFColor& color, const TFColor& back)
{
    return MakeFontParams(UTF8ToUnicode(font.Params.Name), font.Params.Size,
                          StyleBitsFromInt(font.Params.Style), color, back, 1);
}

void InitTextFontParams(TTextFontParams& p, const std::string& name, float size, uint8_t style)
{
    p.Name = name;
    p.Size = size;
    p.Style = style;
}

bool SameFontParams(const TTextFontParams& a, const TTextFontParams& b)
{
    // Sizes compare exactly, so a NaN size is unequal even to itself. The name comes last because
    // it is the costliest comparison.
    return a.Size == b.Size && a.Style == b.Style && a.Name == b.Name;
}

bool SameFont(const TTextFont* a, const TTextFont* b)
{
    // Covers the same object and two nulls at once; after it, a single null means different.
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return SameFontParams(a->Params, b->Params);
}

bool SameStyle(const TTextStyle* a, const TTextStyle* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->Color == b->Color && a->BackColor == b->BackColor &&
           SameFont(a->Font.Get(), b->Font.Get());
}

// ---- styles

TTextStyle::TTextStyle(TTextStyleFactory* factory) : Factory(TRef<TTextStyleFactory>::Share(factory))
{
}

void TTextStyle::Dispose()
{
    // The style's reference to its factory is one half of a cycle, the factory's cached style
    // being the other. Both references are dropped before the base class finishes.
    Font.Reset();
    Factory.Reset();
    TRefObject::Dispose();
}

std::string TTextStyle::FontName() const
{
    return Font ? Font->Params.Name : std::string();
}

float TTextStyle::FontSize() const
{
    return Font ? Font->Params.Size : 0.0f;
}

namespace {

std::string StyleColorHex(TTextColor c)
{
    // No colour gives an empty field, which keeps it apart from black, written as 000000.
    if (c == kNoTextColor)
        return {};
    return fmt::format("{:06X}", uint32_t(c) & 0xFFFFFFu);
}

}  // namespace

UnicodeString TTextStyle::ToString() const
{
    static const char* const kWords[] = {"Bold", "Italic", "Underline", "StrikeOut"};
    const TTextFontParams p = Font ? Font->Params : TTextFontParams{};
    std::string size = fmt::format("{:.2f}", double(p.Size));
    // Trims the two decimals: 12.50 becomes 12.5, and 12.00 loses its zeros and then the point to
    // give 12. The test for a point keeps the loop from eating zeros of a whole number.
    if (size.find('.') != std::string::npos) {
        while (!size.empty() && size.back() == '0')
            size.pop_back();
        if (!size.empty() && size.back() == '.')
            size.pop_back();
    }
    std::string words;
    for (int32_t n = 0; n < 4; ++n) {
        if ((p.Style >> n & 1) == 0)
            continue;
        if (!words.empty())
            words += ',';
        words += kWords[n];
    }
    // Bold italic Arial of 12.5 in white without a background gives
    // "Arial";12.5;[Bold,Italic];FFFFFF;; with the last field empty.
    return UTF8ToUnicode(fmt::format("\"{}\";{};[{}];{};{};", p.Name, size, words,
                                     StyleColorHex(Color), StyleColorHex(BackColor)));
}

// ---- the factory

void TTextStyleFactory::SetFontName(const std::string& name)
{
    if (Params.Name == name)
        return;
    Params.Name = name;
    Dirty |= 1;
}

void TTextStyleFactory::SetFontSize(float size)
{
    if (Params.Size == size)
        return;
    Params.Size = size;
    Dirty |= 1;
}

void TTextStyleFactory::SetFontStyle(uint8_t bits)
{
    if (Params.Style == bits)
        return;
    Params.Style = bits;
    Dirty |= 1;
}

void TTextStyleFactory::SetFontStyleBit(int32_t n, bool on)
{
    // The mask keeps the shift within a byte, so n = 9 addresses bit 1.
    const uint8_t bit = uint8_t(1u << (n & 7));
    SetFontStyle(on ? uint8_t(Params.Style | bit) : uint8_t(Params.Style & ~bit));
}

void TTextStyleFactory::SetFont(const std::string& name, float size, uint8_t style)
{
    // Goes through the single setters so that Dirty stays clear when all three values are already
    // current.
    SetFontName(name);
    SetFontSize(size);
    SetFontStyle(style);
}

void TTextStyleFactory::SetFontParams(const TTextFontParams& params)
{
    if (SameFontParams(Params, params))
        return;
    Params = params;
    Dirty |= 1;
}

void TTextStyleFactory::SetColor(TTextColor c)
{
    if (Color == c)
        return;
    Color = c;
    // Colours have their own bit: a change of colour makes GetStyle refresh the style, yet GetFont
    // still returns the same font object with its measured metrics.
    Dirty |= 2;
}

void TTextStyleFactory::SetBackColor(TTextColor c)
{
    if (BackColor == c)
        return;
    BackColor = c;
    Dirty |= 2;
}

TTextFont* TTextStyleFactory::GetFont()
{
    if (CachedFont) {
        if ((Dirty & 1) == 0)
            return CachedFont.Get();
        Dirty &= uint8_t(~1);
        // A count of 1 is the factory's own reference. GetStyle clears the cached style's font
        // first when it can, since that reference would otherwise make the font look shared.
        if (CachedFont->RefCount() == 1) {
            // Nobody else sees this font: change it in place rather than make another.
            CachedFont->Params = Params;
            // The old metrics belong to the old parameters; without this reset the font would pass
            // as measured with the wrong height.
            CachedFont->Metrics = {};
            return CachedFont.Get();
        }
        // Another holder still uses this font, so the factory only lets go of it and a new one is
        // made below.
        CachedFont.Reset();
    }
    CachedFont = New<TTextFont>();
    CachedFont->Params = Params;
    return CachedFont.Get();
}

TTextStyle* TTextStyleFactory::GetStyle()
{
    if (CachedStyle && Dirty == 0)
        return CachedStyle.Get();
    // With no holder but the factory, the style object is refilled in place. Otherwise a new one
    // is made, so styles already kept by runs do not change under them.
    if (CachedStyle && CachedStyle->RefCount() <= 1)
        CachedStyle->Font.Reset();
    else
        CachedStyle = New<TTextStyle>(this);
    CachedStyle->Font = TRef<TTextFont>::Share(GetFont());
    CachedStyle->Color = Color;
    CachedStyle->BackColor = BackColor;
    // Cleared only after font and colours are copied, so the next call without a setter between
    // takes the early return.
    Dirty = 0;
    return CachedStyle.Get();
}

void TTextStyleFactory::ReleaseCache()
{
    // Dropping the cached style also ends its reference to this factory, which would otherwise
    // keep the factory alive.
    CachedStyle.Reset();
    CachedFont.Reset();
}

void TTextStyleFactory::Dispose()
{
    ReleaseCache();
    TRefObject::Dispose();
}

// ---- formatted text

void TFormatedText::Clear()
{
    Styles.clear();
    Blocks.clear();
}

void TFormatedText::Dispose()
{
    Clear();
    TRefObject::Dispose();
}

int32_t TFormatedText::AddStyle(TTextStyle* style)
{
    KOV_ASSERT(style);
    // Only the last entry is compared, so styles A, B, A give three entries. The list follows the
    // order of the text and is not a set of distinct styles.
    if (!Styles.empty() && SameStyle(Styles.back().Get(), style))
        return int32_t(Styles.size()) - 1;
    RichAppend(Styles, TRef<TTextStyle>::Share(style));
    return int32_t(Styles.size()) - 1;
}

TFormatedTextBlock* TFormatedText::LastBlock()
{
    if (Blocks.empty())
        RichAppend(Blocks, New<TFormatedTextBlock>());
    return Blocks.back().Get();
}

TFormatedTextBlock* TFormatedText::NewBlock()
{
    // Makes sure a first block exists, so that the new one always stands for a paragraph break,
    // even when nothing was added before.
    LastBlock();
    RichAppend(Blocks, New<TFormatedTextBlock>());
    return Blocks.back().Get();
}

void TFormatedText::AddRun(TTextStyle* style, const UnicodeString& text)
{
    TFormatedTextBlock* block = LastBlock();
    const int32_t index = AddStyle(style);
    // Equal indexes mean equal styles, since AddStyle returned the last entry. In a fresh block
    // there is no run to extend, so the same style starts a new run with the old index.
    if (!block->Runs.empty() && block->Runs.back().StyleIndex == index) {
        block->Runs.back().Text += text;
        return;
    }
    RichAppend(block->Runs, TFormatedTextRun{text, index});
}

void TFormatedText::Assign(const TFormatedText& source)
{
    // Nothing is cleared here: the first source block continues this object's last block, and each
    // later one opens a new block.
    for (size_t b = 0; b < source.Blocks.size(); ++b) {
        if (b > 0)
            NewBlock();
        for (const TFormatedTextRun& run : source.Blocks[b]->Runs) {
            TTextStyle* style = run.StyleIndex >= 0 && size_t(run.StyleIndex) < source.Styles.size()
                                    ? source.Styles[size_t(run.StyleIndex)].Get()
                                    : nullptr;
            // A run without a style has nothing to be merged by; the caller's text keeps its
            // words, so it takes the style of the run before it.
            if (!style) {
                // No earlier style exists to borrow, so the text of this run is dropped.
                if (Styles.empty())
                    continue;
                style = Styles.back().Get();
            }
            AddRun(style, run.Text);
        }
    }
}

UnicodeString TFormatedText::GetText() const
{
    UnicodeString s;
    for (size_t b = 0; b < Blocks.size(); ++b) {
        // The separator goes before each block but the first, so the text does not end in a
        // carriage return of its own.
        if (b > 0)
            s += u'\r';
        for (const TFormatedTextRun& run : Blocks[b]->Runs)
            s += run.Text;
    }
    return s;
}

// ---- JSON

TRef<TJSONObject> StyleToJSON(const TTextStyle* style, bool withMetrics)
{
    if (!style || !style->Font || style->Font->Params.Name.empty())
        return {};
    const TTextFont& font = *style->Font;
    TRef<TJSONObject> a = NewJSONArray();
    if (withMetrics) {
        TTextFontMetrics m;
        font.GetMetrics(m);
        a->List->AddItem(NewJSONInteger(m.Height));
        a->List->AddItem(NewJSONInteger(m.Ascent));
    }
    a->List->AddItem(NewJSONString(UTF8ToUnicode(font.Params.Name)));
    a->List->AddItem(NewJSONFloat(font.Params.Size, 8));
    const bool anyColor = style->Color != kNoTextColor || style->BackColor != kNoTextColor;
    // Fields are read by position, so an earlier one is written whenever a later one follows.
    // Arial 12 without bits or colours is two items; with colour 0xFF0000 it is "Arial", 12, 0,
    // 16711680. A background alone is preceded by -1 for the text colour.
    if ((font.Params.Style & 15) != 0 || anyColor)
        a->List->AddItem(NewJSONInteger(font.Params.Style & 15));
    if (anyColor)
        a->List->AddItem(NewJSONInteger(style->Color));
    if (style->BackColor != kNoTextColor)
        a->List->AddItem(NewJSONInteger(style->BackColor));
    return a;
}

bool StyleFromJSON(TTextStyleFactory& factory, const TJSONItem* item, bool withMetrics)
{
    if (!TJSONItem::IsArray(item))
        return false;
    TJSONList* list = TJSONItem::AsList(item);
    const int32_t count = TJSONList::GetCount(list);
    int32_t i = 0;
    TTextFontMetrics m;
    if (withMetrics) {
        // Two metrics and a name are the least that can make a style here. All checks that fail
        // come before the first setter, which leaves the factory untouched on failure.
        if (count < 3)
            return false;
        m.Height = TJSONItem::GetInteger(TJSONList::GetItem(list, 0), 0);
        m.Ascent = TJSONItem::GetInteger(TJSONList::GetItem(list, 1), 0);
        i = 2;
    }
    const TByteString name = TJSONItem::GetText(TJSONList::GetItem(list, i));
    if (name.IsEmpty())
        return false;
    // The name is written and handed to the fonts as UTF-8: other bytes are no name.
    UnicodeString checked;
    if (!TryUTF8ToUnicode(std::span(name.Data(), size_t(name.Length())), 0, name.Length(),
                          checked))
        return false;
    // A size from a project may be anything: a number above 0 is brought into the range the
    // layout uses, once, here; none above 0 (NaN included) is no style.
    const double stored = TJSONItem::GetFloat(TJSONList::GetItem(list, i + 1), 0.0);
    if (!(stored > 0))
        return false;
    // Clamped as a double before narrowing, so a huge stored number becomes 1000000 and never
    // overflows the float.
    const float size = float(std::clamp(stored, double(kMinTextFontSize), double(kMaxTextFontSize)));
    const uint8_t style = StyleBitsFromInt(TJSONItem::GetInteger(TJSONList::GetItem(list, i + 2), 0));
    factory.SetFont(std::string(reinterpret_cast<const char*>(name.Data()), size_t(name.Length())),
                    size, style);
    // With metrics i is 2, so the text colour is item 5 and the background item 6.
    if (i + 3 < count) {
        factory.SetColor(TJSONItem::GetInteger(TJSONList::GetItem(list, i + 3), -1));
        factory.SetBackColor(TJSONItem::GetInteger(TJSONList::GetItem(list, i + 4), -1));
    }
    // Metrics live in the font object, not in the factory, so the style has to be built now. This
    // must follow the setters, because a later font change discards the metrics.
    if (withMetrics)
        factory.GetStyle()->Font->SetMetrics(m);
    return true;
}

}  // namespace kov
