// qxParamText - parameter value text conversions.
#include "qxParamText.h"
#include "qxTextImage.h"
#include "qxTextProducer2.h"
#include "qxVectorText.h"
#include "qxByteStringLists.h"
#include "qxIni.h"
#include "qyStringUtils.h"
#include <charconv>
#include <cmath>
#include <string>

namespace kov {

namespace {

// The fields of an item's value split at ",".
TCommaList CommaFields(const TIniItem* item)
{
    TCommaList list;
    TIniItem::GetValueList(item, list, ',');
    return list;
}

float FieldFloat(const TCommaList& list, int32_t i, float def)
{
    // The range is checked as a double, before the cast: "1e39" does not fit a float and gives
    // def, as infinity and NaN do.
    const double v = list.GetFloatDef(i, def);
    return std::isfinite(v) && std::fabs(v) <= 3.4e38 ? float(v) : def;
}

uint8_t StyleFromFields(const TCommaList& list, const char16_t* const words[4])
{
    // Word k sets bit k, so "Bold,Underline" gives 1 + 4 = 5. Case matters, unknown words are
    // ignored and repeated ones change nothing.
    uint8_t style = 0;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const UnicodeString f = list.GetUnicode(i);
        for (int k = 0; k < 4; ++k)
            if (f == words[k])
                style |= uint8_t(1 << k);
    }
    return style;
}

// The position of a word is its style bit, so both tables have to keep the same order.
constexpr const char16_t* kIniStyleWords[4] = {u"Bold", u"Italic", u"Underline", u"StrikeOut"};
constexpr const char16_t* kFSStyleWords[4] = {u"fsBold", u"fsItalic", u"fsUnderline",
                                              u"fsStrikeOut"};

// Leading integer digits of a field after its blanks; 0 when none parse.
int32_t SizeField(const UnicodeString& field)
{
    std::string s;
    for (char16_t c : field) {
        if (c > 127)
            return 0;
        s.push_back(char(c));
    }
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole field has to be a number: "48" gives 48, while "48px" and a value too large for 32
    // bits give 0.
    return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

size_t SkipBlanks(const UnicodeString& s, size_t pos)
{
    while (pos < s.size() && s[pos] == u' ')
        ++pos;
    return pos;
}

// The rendered height of lines in the node's font at 72 points, scale 1.
struct TNodeText {
    TFontParams Font;
    int32_t LineSpacing = 0;
    std::vector<UnicodeString> Lines;
};

TNodeText ReadNodeText(TIniList* node)
{
    TNodeText t;
    // Only the name and the style come from the node. Size and the other font fields stay at their
    // defaults, so two nodes are measured at the same size and their heights can be compared.
    t.Font = DefaultFontParams;
    t.Font.FontName = TIniList::ReadString(node, u"FontName", DefaultFontParams.FontName);
    t.Font.Style = IniValueToFontStyle(TIniList::FindKey(node, u"FontStyle"));
    t.LineSpacing = TIniItem::GetInteger(TIniList::FindKey(node, u"LineSpacing"),
                                         DefaultTextParams.LineSpacing);
    const TByteString raw = TIniItem::GetRawValue(TIniList::FindKey(node, u"Text"));
    QuotedTextToStrings(UnescapeIniText(raw), t.Lines);
    return t;
}

float RenderedHeight(const TFontParams& font, const std::vector<UnicodeString>& lines,
                     int32_t spacing)
{
    TRef<TVectorText> text = CreateVectorText(font, lines);
    return text->GetBitmapSize(1.0, float(spacing)).Height;
}

void ScaleKeyPoints(TIniList* node, double ratio)
{
    // A ratio that is not finite would be written as text into each key point.
    if (!node || !std::isfinite(ratio))
        return;
    // Looks at direct children only, and takes those that are objects with the value "keypoint" in
    // any case. The scales are multiplied in place, so a second call with the same ratio scales
    // them again.
    for (int32_t i = 0; i < node->Count(); ++i) {
        TIniItem* child = node->Items(i);
        if (!child->Is<TIniObject>() ||
            LowerCase(TIniItem::GetValue(child)) != u"keypoint")
            continue;
        auto* obj = static_cast<TIniList*>(child);
        for (const char16_t* key : {u"ScaleX", u"ScaleY"}) {
            // A missing scale counts as 100 and is then written out: with a ratio of 0.5 a key
            // point without ScaleX gets 50.
            const double v = TIniItem::GetFloat(TIniList::FindKey(obj, key), 100) * ratio;
            TIniItem::SetValue(TIniList::ForceKey(obj, key), FloatToIniText(v));
        }
    }
}

void Rescale(const TNodeText& oldText, const TFontParams& newFont,
             const std::vector<UnicodeString>& newLines, int32_t newSpacing, TIniList* target)
{
    const float oldH = RenderedHeight(oldText.Font, oldText.Lines, oldText.LineSpacing);
    const float newH = RenderedHeight(newFont, newLines, newSpacing);
    // An old text without height gives no ratio, and the key points stay as they are. Heights of
    // 100 before and 200 after give 2, so a scale of 50 becomes 100.
    if (oldH > 0)
        ScaleKeyPoints(target, double(newH) / oldH);
}

}  // namespace

UnicodeString BoolToIniText(bool b)
{
    return b ? u"1" : u"0";
}

bool IniTextToBool(const UnicodeString& text)
{
    // Only the exact text "1" is true; "true" and "01" are false.
    return text == u"1";
}

UnicodeString FloatToIniText(double value)
{
    return FloatToStrTrim(value, 6);
}

float IniTextToFloat(const UnicodeString& text)
{
    std::string s;
    for (char16_t c : text) {
        if (c > 127)
            return 0;
        s.push_back(char(c));
    }
    // Either "," or "." may mark the decimals. What follows the third place is cut off, not
    // rounded: "1,2349" gives 1.234.
    const size_t sep = s.find_first_of(",.");
    if (sep != std::string::npos) {
        s[sep] = '.';
        if (s.size() > sep + 4)
            s.resize(sep + 4);
    }
    if (s.empty())
        return 0;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // std::from_chars ignores the locale and takes no leading blank or plus sign, so " 1" and "+1"
    // give 0, as does text left over after the number.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) ||
        std::fabs(v) > 3.4e38)
        return 0;
    return float(v);
}

TPoint IniValueToPoint(const TIniItem* item, TPoint def)
{
    const TCommaList f = CommaFields(item);
    // A wrong number of fields gives the whole default, while a bad field falls back on its own:
    // "10,x" with a default of 1, 2 gives 10, 2.
    if (f.GetCount() != 2)
        return def;
    return {f.GetIntDef(0, def.X), f.GetIntDef(1, def.Y)};
}

TPointF IniKeyToPointF(TIniList* list, const UnicodeString& key, TPointF def)
{
    const TCommaList f = CommaFields(TIniList::FindKey(list, key));
    if (f.GetCount() != 2)
        return def;
    return {FieldFloat(f, 0, def.X), FieldFloat(f, 1, def.Y)};
}

void IniValueToRectF(TRectF& out, const TIniItem* item, const TRectF& def)
{
    const TCommaList f = CommaFields(item);
    if (f.GetCount() != 4) {
        out = def;
        return;
    }
    // The new value is complete before it is assigned, so out and def may be the same object.
    out = {FieldFloat(f, 0, def.Left), FieldFloat(f, 1, def.Top), FieldFloat(f, 2, def.Right),
           FieldFloat(f, 3, def.Bottom)};
}

void IniValueToVec3F(TVec3F& out, const TIniItem* item, const TVec3F& def)
{
    const TCommaList f = CommaFields(item);
    if (f.GetCount() != 3) {
        out = def;
        return;
    }
    out = {FieldFloat(f, 0, def.X), FieldFloat(f, 1, def.Y), FieldFloat(f, 2, def.Z)};
}

void IniValueToColor3(TFColor& out, const TIniItem* item, const TFColor& def)
{
    // Alpha 255 is added only to pass def through the 32-bit conversion; the result carries no
    // alpha.
    out = Color32ToColor3(IniValueToColor32(item, Color3ToColor32(def, 255)));
}

TColor32 IniValueToColor32(const TIniItem* item, TColor32 def)
{
    const TByteString raw = TIniItem::GetRawValue(item);
    // An absent or empty value gives def without being parsed; text that is no colour gives def
    // through the parser.
    if (raw.IsEmpty())
        return def;
    return TextToColor32Def(raw, def);
}

uint8_t IniValueToFontStyle(const TIniItem* item)
{
    return StyleFromFields(CommaFields(item), kIniStyleWords);
}

uint8_t IniKeyToFontStyleFS(TIniList* list, const UnicodeString& key)
{
    return StyleFromFields(CommaFields(TIniList::FindKey(list, key)), kFSStyleWords);
}

void ColorRefToColor3(TFColor& out, uint32_t value)
{
    // Red is in the lowest byte and the top byte is ignored: 0x00FF8000 gives b = 255, g = 128, r
    // = 0.
    out.b = uint8_t(value >> 16);
    out.g = uint8_t(value >> 8);
    out.r = uint8_t(value);
}

void ParseTextWithSizeName(UnicodeString& text, const UnicodeString& name, int32_t& width,
                           int32_t& height)
{
    text.clear();
    width = height = 0;
    // The added colon ends a last field that has none of its own. As it is the last character,
    // SkipBlanks stops there at the latest and the find below succeeds whenever the loop runs.
    const UnicodeString s = name + u":";
    // The first 13 characters are skipped unread; a name with no more than that leaves both sizes
    // 0 and the text empty.
    size_t pos = 13;
    // After the prefix, "640:480: Hello: a" gives 640, 480 and "Hello: a", and "640" alone gives a
    // width of 640 and a height of 0.
    for (int field = 0; field < 2 && pos < s.size(); ++field) {
        pos = SkipBlanks(s, pos);
        const size_t end = s.find(u':', pos);
        const int32_t v = SizeField(s.substr(pos, end - pos));
        (field == 0 ? width : height) = v;
        pos = end + 1;
    }
    if (pos < s.size()) {
        pos = SkipBlanks(s, pos);
        // Taken from name and not from s, so the added colon does not end up in the text. Later
        // colons belong to the text.
        if (pos < name.size())
            text = name.substr(pos);
    }
}

void RescaleTextKeyPoints(TIniList* node, const std::vector<UnicodeString>& newLines)
{
    if (!node)
        return;
    // The node's stored text serves as the old one, so call this before writing newLines to the
    // node; the method does not store them itself.
    const TNodeText stored = ReadNodeText(node);
    Rescale(stored, stored.Font, newLines, stored.LineSpacing, node);
}

void RescaleTextKeyPointsFrom(TIniList* oldNode, TIniList* newNode)
{
    if (!oldNode || !newNode)
        return;
    // Each text is measured in its own node's font and line spacing, so a change of font alone
    // also rescales. Only newNode is changed.
    const TNodeText before = ReadNodeText(oldNode);
    const TNodeText after = ReadNodeText(newNode);
    Rescale(before, after.Font, after.Lines, after.LineSpacing, newNode);
}

}  // namespace kov
