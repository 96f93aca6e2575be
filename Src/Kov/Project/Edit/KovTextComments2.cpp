// KovTextComments2 - the comment object of a slide: a text object marked "IsComment".
#include "KovTextComments2.h"
#include "KovDocKeyPointKeys.h"
#include "KovDocObjectKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTextKeys.h"
#include "KovDocTextObjectKeys.h"
#include "KovAnchorPositions.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovUtils.h"
#include "qxParamText.h"
#include "qxTextImage.h"
#include "qxTextProducer2.h"
#include "qxVectorText.h"
#include "qyStringUtils.h"
#include "qyTypes.h"

namespace kov {

namespace {

// An object's type is the value of its own item, while its name (such as "KeyPoint1") is free to
// differ.
bool IsCommentType(const TIniList* obj, const char16_t* type)
{
    return TIniItem::ValueEquals(obj, type, false);
}

// Depth-first search in stored order: an object is tested before its children, and the first match
// ends the search. The depth limit bounds the recursion; a list nested deeper than kMaxObjectDepth
// counts as holding no comment.
TIniObject* FindComment(TIniList* list, int32_t depth)
{
    if (!list || depth > kMaxObjectDepth)
        return nullptr;
    for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj)) {
        // Key points are neither tested nor descended into.
        if (IsCommentType(obj, u"KeyPoint"))
            continue;
        // A text object without the mark is not returned, but its children are still searched.
        if (IsCommentType(obj, DocKey::kTextObjectType) &&
            ReadDoc(obj, DocKey::IsComment))
            return obj;
        if (TIniObject* found = FindComment(obj, depth + 1))
            return found;
    }
    return nullptr;
}

// Red is taken from bits 16 to 23 and the top byte is dropped: 0xFF336699 gives "51,102,153".
UnicodeString CommentRGB(TColor32 c)
{
    return IntToStr(int32_t((c >> 16) & 0xFF)) + u"," + IntToStr(int32_t((c >> 8) & 0xFF)) +
           u"," + IntToStr(int32_t(c & 0xFF));
}

UnicodeString PointText(TPointF p)
{
    return FloatToIniText(p.X) + u"," + FloatToIniText(p.Y);
}

void CommentPutFloat(TIniList* obj, const char16_t* key, double value)
{
    // Six decimals at most: the engine\'s sixteen would print 13.23 as 13.2300000000000004.
    TIniList::WriteString(obj, key, FloatToIniText(value));
}

// The line height h and the block's bitmap height b of lines in the style's font at scale 1.
bool MeasureLines(const TCommentStyle& style, double& h, double& b)
{
    TFontParams font = DefaultFontParams;
    font.FontName = style.FontName;
    font.Style = style.FontStyle;
    TRef<TVectorText> text = CreateVectorText(font, style.Lines);
    if (!text)
        return false;
    h = text->GetLineHeight(1);
    b = text->GetBitmapSize(1, float(style.LineSpacing)).Height;
    // The caller divides by h, so a height near zero counts as a failed measurement.
    return h > 0.0001 && b > 0;
}

}  // namespace

TIniObject* FindCommentObject(TIniList* root) { return FindComment(root, 0); }

// The list is emptied first, so a slide without a comment leaves no lines from an earlier call.
void ReadCommentText(TIniList* root, std::vector<UnicodeString>& lines)
{
    lines.clear();
    TIniObject* obj = FindCommentObject(root);
    if (!obj)
        return;
    const UnicodeString text = ReadObjectText(obj);
    QuotedTextToStrings(text, lines);
}

bool DeleteCommentObject(TIniList* root)
{
    TIniObject* obj = FindCommentObject(root);
    if (!obj)
        return false;
    Free(obj);
    return true;
}

// Updates the first comment found, or creates one under root; name is used only on creation.
// position, offset and lineHeight take effect only when the style is written, that is for a new
// comment or with restyle. The object returned stays in the slide tree.
TIniObject* WriteCommentObject(TIniList* root, int32_t position, double offset,
                               double lineHeight, const TCommentStyle& style, bool restyle,
                               bool keepText, const UnicodeString& name)
{
    KOV_ASSERT_MSG(root, "KovTextComments2: no slide tree");
    TIniObject* obj = FindCommentObject(root);
    const bool existed = obj != nullptr;
    if (!obj) {
        obj = TIniObject::Create(root, name, DocKey::kTextObjectType);
        WriteDoc(obj, DocKey::IsComment, true);
        WriteNewObjectGuid(obj);
        WriteFitMode(obj, DocKey::kFitCover);
        WriteDoc(obj, DocKey::PosMode, DocKey::kPosPercent);
        WriteDoc(obj, DocKey::CenterMode, DocKey::kPosPercent);
        WriteDoc(obj, DocKey::ObjectDeltaTime, 0, DocKey::kDeltaTimeStart);
        WriteDoc(obj, DocKey::ObjectDeltaTime, 0, DocKey::kDeltaTimeEnd);
    }
    // A new object has no style yet, so it gets one even when restyle is false.
    const bool restyled = !existed || restyle;
    if (restyled) {
        WriteDoc(obj, DocKey::ShadowEnable, style.ShadowEnable);
        CommentPutFloat(obj, DocKey::ShadowSize.Name, style.ShadowSize);
        CommentPutFloat(obj, DocKey::ShadowOpacity.Name, style.ShadowOpacity);
        CommentPutFloat(obj, DocKey::ShadowDistance.Name, style.ShadowDistance);
        CommentPutFloat(obj, DocKey::ShadowAngle.Name, style.ShadowAngle);
        WriteDoc(obj, DocKey::ShadowSpreadIndex, style.ShadowSpreadIndex);
        WriteDoc(obj, DocKey::ShadowColor, CommentRGB(style.ShadowColor));
        WriteDoc(obj, DocKey::TextColor, CommentRGB(style.TextColor));
        WriteDoc(obj, DocKey::FontName, style.FontName);
        WriteFontStyle(obj, style.FontStyle);
        // Only 0 to 2 are stored as given; 3 or -1 would be replaced by the key's default.
        WriteDoc(obj, DocKey::TextAlign,
                 style.Align >= 0 && style.Align <= 2 ? style.Align : DocKey::TextAlign.Default);
        WriteDoc(obj, DocKey::LineSpacing, style.LineSpacing);
    }

    TIniObject* key = nullptr;
    // Takes the first key point directly in the object; later ones are not touched by the writes
    // below.
    for (TIniObject* o = obj->GetFirstObject(); o && !key; o = obj->GetNextObject(o))
        if (IsCommentType(o, u"KeyPoint"))
            key = o;
    if (!key)
        key = TIniObject::Create(obj, u"KeyPoint1", u"KeyPoint");
    // These four values are reset on every call, even when the style is kept, so the first key
    // point is always at the slide's beginning, unrotated and fully opaque.
    WriteDoc(key, DocKey::KeyTime, 0);
    WriteDoc(key, DocKey::KeyOrigin, DocKey::kKeyOriginSlideBegin);
    WriteDoc(key, DocKey::KeyAngle, 0);
    WriteDoc(key, DocKey::KeyOpacity, 100);

    if (restyled) {
        TPointF pos, dir;
        GetAnchorOffsets(position, float(offset), pos, dir);
        WriteDoc(key, DocKey::KeyPosition, PointText(pos));
        WriteDoc(key, DocKey::KeyCenter, PointText(dir));
        double h = 0, b = 0;
        // lineHeight is the height wanted for one line, but the scale covers the whole block. With
        // lineHeight 5, h 20 and b 60 the scale is 5 / 20 * 60 = 15, so each line stays 5 high.
        // The measurement uses style.Lines, so with keepText the caller must pass lines that match
        // the stored text. If measuring fails, lineHeight itself becomes the scale.
        const double scale = MeasureLines(style, h, b) ? lineHeight / h * b : lineHeight;
        CommentPutFloat(key, DocKey::KeyScaleX.Name, scale);
        CommentPutFloat(key, DocKey::KeyScaleY.Name, scale);
    } else if (!keepText) {
        // Runs before the text is stored below, while the object still holds its old text and the
        // new lines come in as an argument. Keep this order.
        RescaleTextKeyPoints(obj, style.Lines);
    }
    if (!keepText)
        WriteObjectText(obj, StringsToText(style.Lines));
    return obj;
}

}  // namespace kov
