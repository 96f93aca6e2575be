// qxKovSlideViewIni - new objects in a slide's INI tree, and a new file for an existing one.
#include "qxKovSlideViewIni.h"
#include "KovDocBoxKeys.h"
#include "KovDocClipKeys.h"
#include "KovDocFrameKeys.h"
#include "KovDocGeometryKeys.h"
#include "KovDocImageKeys.h"
#include "KovDocKeyPointKeys.h"
#include "KovDocMaskKeys.h"
#include "KovDocObjectKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTimeKeys.h"
#include "KovDocTextKeys.h"
#include "KovDocTextObjectKeys.h"
#include "GifVideoSource.h"
#include "MaskGenerator.h"
#include "qxAudioSource.h"
#include "qxCaseFolding.h"
#include "qxColors.h"
#include "qxFileAccessorIntf.h"
#include "qxFileExts.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovFileAccessor2.h"
#include "qxKovObjectProps.h"
#include "qxKovUtils.h"
#include "qxLocal.h"
#include "qxParamText.h"
#include "qxTextImage.h"
#include "qxTextProducer2.h"
#include "qxVideoSource.h"
#include "qxVideoSourceFactory.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <vector>

namespace kov {

// Writes new objects into a slide's INI tree and gives an existing object another file. Most
// creators work alike: a name is found, NewObject places a block and writes the default keys with
// a KeyPoint1, and the creator then adds or overwrites the keys of its own kind. Numbering and
// mask rules are found by climbing from a block to its parents, so containers must be in the tree
// before their contents. SetObjectFile classifies the file, then rewrites, converts or refuses.
// The shared NewObjectDefaults is read at each creation, and by the comment style for its shadow
// colour.
TNewObjectDefaults NewObjectDefaults;

namespace {

// The kinds of new objects, for their default keys.
enum class TNewKind { Other, Text, Button, Audio };

bool IsOfType(const TIniList* obj, const char16_t* type)
{
    return obj && TIniItem::ValueEquals(obj, type, false);
}

TIniObject* AsObject(TIniList* list)
{
    return list && list->Is<TIniObject>() ? static_cast<TIniObject*>(list) : nullptr;
}

TIniObject* ParentObject(const TIniItem* item)
{
    return item ? AsObject(item->Parent()) : nullptr;
}

// The nearest block of that type from obj up, obj included; nil when none.
TIniObject* FindAncestor(TIniObject* obj, const char16_t* type)
{
    // The depth limit ends the climb even if the parent chain were endless.
    for (int32_t depth = 0; obj && depth <= kMaxObjectDepth; obj = ParentObject(obj), ++depth)
        if (IsOfType(obj, type))
            return obj;
    return nullptr;
}

// Whether a block of that type lies between obj (included) and stop (excluded).
bool HasTypeBelow(TIniObject* obj, TIniObject* stop, const char16_t* type)
{
    for (int32_t depth = 0; obj && obj != stop && depth <= kMaxObjectDepth;
         obj = ParentObject(obj), ++depth)
        if (IsOfType(obj, type))
            return true;
    return false;
}

void Put(TIniList* obj, const char16_t* key, const UnicodeString& value)
{
    TIniList::WriteString(obj, key, value);
}
void PutInt(TIniList* obj, const char16_t* key, int32_t value)
{
    TIniList::ForceKey(obj, key)->SetInteger(value);
}
void PutFloat(TIniList* obj, const char16_t* key, double value)
{
    // Six decimals at most: the engine\'s sixteen would print 13.23 as 13.2300000000000004.
    TIniList::WriteString(obj, key, FloatToIniText(value));
}

UnicodeString RGBText(const uint8_t* c)
{
    return IntToStr(c[0]) + u"," + IntToStr(c[1]) + u"," + IntToStr(c[2]);
}
// Drops the alpha: 0xFF0080C0 becomes "0,128,192".
UnicodeString RGBText(TColor32 c)
{
    const uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    return RGBText(rgb);
}
UnicodeString ObjectText(const char16_t* key)
{
    return GetTranslationOrMark(u"Objects", key);
}

bool StartsTextAscii(const UnicodeString& text, const char16_t* prefix)
{
    const UnicodeString p(prefix);
    return text.size() >= p.size() && SameText(text.substr(0, p.size()), p);
}

// ---- names ----

// The number a name ends in: its trailing decimal digits; 0 without digits or when they pass
// the 32-bit range (such a name counts as unnumbered, so the next number never wraps).
int64_t TrailingNumber(const UnicodeString& name)
{
    size_t start = name.size();
    // Walks back over the digits at the end, so "Text12" gives 12 and "2Text" gives 0. The range
    // check after each digit also keeps n from overflowing on a long run.
    while (start > 0 && name[start - 1] >= u'0' && name[start - 1] <= u'9')
        --start;
    int64_t n = 0;
    for (size_t i = start; i < name.size(); ++i) {
        n = n * 10 + (name[i] - u'0');
        if (n > 2147483647)
            return 0;
    }
    return n;
}

// Which objects share a name's numbering.
enum class TNameKind { PlainText, Rich, Box, Button, ViewPort };

// Decides which blocks a new name is numbered against. Button labels are texts too, made by
// AddButtonObject inside the button, and are left out so buttons do not push up the numbers of
// plain texts.
bool CountsFor(TIniObject* obj, TNameKind kind)
{
    switch (kind) {
    case TNameKind::PlainText:
        return IsOfType(obj, DocKey::kTextObjectType) && !IsOfType(ParentObject(obj), u"Button");
    case TNameKind::Rich:
        return IsOfType(obj, DocKey::kRichTextObjectType);
    case TNameKind::Box:
        return IsOfType(obj, u"Box");
    case TNameKind::Button:
        return IsOfType(obj, u"Button");
    case TNameKind::ViewPort:
        return IsOfType(obj, u"ViewPort");
    }
    return false;
}

// Goes depth first over the whole tree and takes the largest trailing number whatever word stands
// before it, so names in another language or chosen by hand count too. KeyPoint blocks are skipped
// with all they contain.
void LargestNumber(TIniList* list, TNameKind kind, int32_t depth, int64_t& largest)
{
    if (depth > kMaxObjectDepth)
        return;
    for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj)) {
        if (IsOfType(obj, u"KeyPoint"))
            continue;
        if (CountsFor(obj, kind))
            largest = std::max(largest, TrailingNumber(obj->GetName()));
        LargestNumber(obj, kind, depth + 1, largest);
    }
}

// The translated word of key followed by one more than the largest number of the kind under
// target's "Root".
UnicodeString NumberedName(TIniObject* target, const char16_t* key, TNameKind kind)
{
    // Gaps are not filled: with 1 and 7 in use the next is 8. The search covers the whole slide,
    // not just target. Callers get the name before creating the block, so a missing "Root" throws
    // with the tree unchanged.
    TIniObject* root = FindAncestor(target, u"Root");
    if (!root)
        throw ESlideObjectError(u"a new object needs a slide's \"Root\" block above its place; \"" +
                                (target ? target->GetName() : UnicodeString(u"(none)")) +
                                u"\" has none");
    int64_t largest = 0;
    LargestNumber(root, kind, 0, largest);
    return ObjectText(key) + Int64ToStr(largest + 1);
}

// Videos and audio clips: the file name of the translated word put in front of the path,
// without extension (for a path with a folder, the file's base name).
UnicodeString ClipName(const UnicodeString& file)
{
    // The word goes in front before the title is cut out: with the word "Video", "clip.mp4" gives
    // "Videoclip" while "media/clip.mp4" gives "clip".
    return ExtractFileTitle(ObjectText(u"M_Obj_VideoName") + file);
}

// ---- placing and defaults ----

// A new block at the end of target, or before target in its parent when target is a splitter.
TIniObject* PlaceObject(TIniObject* target, const UnicodeString& name, const UnicodeString& type)
{
    KOV_ASSERT_MSG(target, "qxKovSlideViewIni: no target block");
    TIniList* parent = target->Parent();
    if (!IsOfType(target, u"Splitter") || !parent)
        return TIniObject::Create(target, name, type);
    // Made without a parent, then inserted at the splitter's own index, which moves the splitter
    // one place on and leaves the new block directly before it.
    TIniObject* obj = TIniObject::Create(nullptr, name, type);
    KOV_ASSERT(parent->Insert(target->Index(), obj));
    return obj;
}

// Writes the keys common to every new object but the splitter, plus its first key point. Creators
// write theirs afterwards and may replace these, as a button's label does with its shadow and
// scale.
void WriteDefaultKeys(TIniObject* obj, TNewKind kind)
{
    const bool button = kind == TNewKind::Button;
    WriteNewObjectGuid(obj);
    WriteFitMode(obj, DocKey::kFitPlaceInto);
    WriteDoc(obj, DocKey::PosMode, DocKey::kPosPercent);
    WriteDoc(obj, DocKey::CenterMode, DocKey::kPosPercent);
    WriteDoc(obj, DocKey::BlurMode, 1);
    WriteDoc(obj, DocKey::ShadowEnable, kind == TNewKind::Text || button);
    PutFloat(obj, DocKey::ShadowSize.Name, button ? 13.23 : 16);
    WriteDoc(obj, DocKey::ShadowColor, RGBText(NewObjectDefaults.ShadowColor));
    PutInt(obj, DocKey::ShadowOpacity.Name, button ? 27 : 59);
    PutFloat(obj, DocKey::ShadowDistance.Name, button ? 0 : 1.5);
    PutInt(obj, DocKey::ShadowAngle.Name, 45);
    WriteDoc(obj, DocKey::ShadowSpreadIndex, 0);
    WriteDoc(obj, DocKey::TreeNode, 1);
    // The name matters: AddButtonObject looks this block up as KeyPoint1 to rescale its label.
    TIniObject* key = TIniObject::Create(obj, u"KeyPoint1", u"KeyPoint");
    WriteDoc(key, DocKey::KeyOrigin, DocKey::kKeyOriginSlideBegin);
    PutInt(key, DocKey::KeyBokeh.Name, 50);
    WriteDoc(key, DocKey::KeyOpacity, 100);
    // In percent: texts and sounds start at 15 and buttons at 8.2; pictures, videos, boxes and
    // containers start at 100.
    const double scale = kind == TNewKind::Audio || kind == TNewKind::Text ? 15
                         : button                                          ? 8.2
                                                                           : 100;
    PutFloat(key, DocKey::KeyScaleX.Name, scale);
    PutFloat(key, DocKey::KeyScaleY.Name, scale);
    if (kind == TNewKind::Audio)
        WriteDoc(key, DocKey::KeyPosition, u"115,-85");
}

TIniObject* NewObject(TIniObject* target, const UnicodeString& name, const UnicodeString& type,
                      TNewKind kind)
{
    TIniObject* obj = PlaceObject(target, name, type);
    WriteDefaultKeys(obj, kind);
    return obj;
}

// Copies the frame settings current at creation; later changes to NewObjectDefaults do not reach
// existing objects. Colour and crop are each written as four numbers joined by commas.
void WriteFrameKeys(TIniObject* obj)
{
    const TNewObjectDefaults& d = NewObjectDefaults;
    WriteDoc(obj, DocKey::EnableBorder, d.EnableBorder);
    WriteDoc(obj, DocKey::EnableCrop, d.EnableCrop);
    WriteDoc(obj, DocKey::EnableAspect, d.EnableAspect);
    PutFloat(obj, DocKey::BorderWidth.Name, d.BorderWidth);
    WriteDoc(obj, DocKey::BorderColor,
             RGBText(d.BorderColor) + u"," + IntToStr(d.BorderColor[3]));
    UnicodeString crop;
    for (int i = 0; i < 4; ++i)
        crop += (i ? u"," : u"") + FloatToIniText(d.CropRect[i]);
    WriteDoc(obj, DocKey::CropRect, crop);
    PutFloat(obj, DocKey::Aspect.Name, d.Aspect);
}

TFileAccessorIntf* Accessor(TRef<TFileAccessorIntf>& holder)
{
    // The holder keeps a reference for the caller, who must let it live as long as the returned
    // pointer is used. The default accessor steps in when GetFileAccessor gives none.
    holder = GetFileAccessor();
    if (!holder && DefaultFileAccessor())
        holder = TRef<TFileAccessorIntf>::Share(DefaultFileAccessor());
    return holder.Get();
}

// The animation keys of an animated GIF picture, from its frame sheet in the image cache.
void WriteGifAnimKeys(TIniObject* obj, const UnicodeString& file)
{
    if (!IsGifFile(file))
        return;
    TRef<TFileAccessorIntf> holder;
    TFileAccessorIntf* accessor = Accessor(holder);
    if (!accessor)
        return;
    TRef<TImage> image;
    try {
        image = accessor->GetImage(file + u"|framesatlas");
    } catch (const std::exception&) {
        return;  // a damaged picture animates nothing
    }
    const TTilesTag* tiles = FindTilesTag(image.Get());
    // One frame is a still picture, which needs no animation keys.
    if (!tiles || tiles->TileCount < 2)
        return;
    WriteDoc(obj, DocKey::AnimEnable, true);
    WriteDoc(obj, DocKey::AnimColumns, tiles->Columns);
    WriteDoc(obj, DocKey::AnimRows, tiles->Rows);
    WriteDoc(obj, DocKey::AnimCount, tiles->TileCount);
    WriteDoc(obj, DocKey::AnimRepCount, tiles->LoopCount);
    // Frames with lengths of their own are written as that list, otherwise the single length they
    // share.
    WriteDoc(obj, DocKey::AnimInterval, tiles->Durations.IsEmpty() ? IntToStr(tiles->FrameDuration)
                                                       : tiles->Durations.ToUnicode());
    PutInt(obj, DocKey::AnimOffset.Name, 0);
}

// ---- media ----

int32_t ClampMs(double ms)
{
    // Written as a negated test so that NaN gives 0 too. The upper bound is checked before
    // rounding, so the conversion stays in range: 1500.6 gives 1501, and a larger value than fits
    // gives 2147483647.
    if (!(ms > 0))
        return 0;
    return ms >= 2147483647.0 ? 2147483647 : int32_t(std::llround(ms));
}

// A file that cannot be read gives 0 rather than an exception, so creating an object goes on
// without a length.
int32_t VideoDurationMs(const UnicodeString& file)
{
    try {
        TVideoParams params;
        GetVideoFileParams(params, file);
        // An endlessly looping GIF counts frames without end: one pass is its length.
        if (params.PassDurationMs > 0)
            return params.PassDurationMs;
        return ClampMs(double(GetVideoDurationMs(params)));
    } catch (const std::exception&) {
        return 0;
    }
}

// The length of a video or sound file; 0 for anything that cannot be measured.
int32_t MediaDurationMs(const UnicodeString& file)
{
    if (IsAudioFile(file)) {
        double ms = 0;
        try {
            if (!GetAudioFileDuration(file, ms))
                return 0;
        } catch (const std::exception&) {
            return 0;
        }
        return ClampMs(ms);
    }
    return VideoDurationMs(file);
}

// A GIF that cannot be read counts as not animated instead of stopping the caller. For other files
// size is 0.
bool IsAnimatedGif(const UnicodeString& file, int64_t& size)
{
    size = 0;
    if (!IsGifFile(file))
        return false;
    try {
        return IsAnimatedGifFile(file, size);
    } catch (const std::exception&) {
        return false;
    }
}

// Only renames the block; writing the file and the mask keys is left to the caller.
void MakeMaskPicture(TIniObject* obj, const UnicodeString& file)
{
    obj->SetName(MaskPictureName(file));
}

}  // namespace

// ---- creating ----

TIniObject* AddImageObject(TIniObject* target, const UnicodeString& file)
{
    TIniObject* obj = NewObject(target, ExtractFileTitle(file), u"Image", TNewKind::Other);
    WriteImageName(obj, file);
    WriteDoc(obj, DocKey::Antialiased, true);
    WriteDoc(obj, DocKey::Filtering, DocKey::kFilterDefault);
    PutFloat(obj, DocKey::MipLodBias.Name, -0.5);
    WriteFrameKeys(obj);
    WriteGifAnimKeys(obj, file);
    // A picture under the MaskStencil of its nearest ViewPort needs other keys: with a nonzero
    // mask mode the antialiasing written above is turned off, with mode 0 RestoreAlpha is set. The
    // container must already carry its mask mode here. A picture under MaskContent gets neither.
    TIniObject* viewport = FindAncestor(ParentObject(obj), u"ViewPort");
    if (viewport && HasTypeBelow(ParentObject(obj), viewport, u"MaskStencil")) {
        if (TIniItem::GetInteger(FindDocKey(viewport, DocKey::MaskMode),
                                 DocKey::MaskMode.Default) != 0)
            WriteDoc(obj, DocKey::Antialiased, false);
        else
            WriteDoc(obj, DocKey::RestoreAlpha, 1);
    }
    return obj;
}

// A duration below 1 means unknown and makes the file be measured here, so pass one when it is
// already known.
TIniObject* AddVideoObject(TIniObject* target, const UnicodeString& file, int32_t durationMs)
{
    TIniObject* obj = NewObject(target, ClipName(file), u"Video", TNewKind::Other);
    WriteFileName(obj, file);
    WriteClipDuration(obj, durationMs >= 1 ? durationMs : VideoDurationMs(file));
    WriteDoc(obj, DocKey::FpsMultiplier, 1.0);
    WriteDoc(obj, DocKey::Antialiased, true);
    WriteDoc(obj, DocKey::AutoRotate, true);
    WriteFrameKeys(obj);
    WriteDoc(obj, DocKey::DeinterlaceType, DocKey::kDeinterlaceAuto);
    return obj;
}

// Small animated GIFs stay pictures with animation keys; only those above kGifVideoThreshold
// become videos. The order of the tests matters because IsAnimatedGif fills size. An empty file
// creates nothing, which AddMaskContainer relies on for a mask without a picture.
TIniObject* AddImageOrVideoObject(TIniObject* target, const UnicodeString& file,
                                  int32_t durationMs)
{
    if (file.empty())
        return nullptr;
    int64_t size = 0;
    if (IsVideoFile(file) || (IsAnimatedGif(file, size) && size > kGifVideoThreshold))
        return AddVideoObject(target, file, durationMs);
    return AddImageObject(target, file);
}

// Sounds go straight under the slide's "Root", however deep target lies, or under target itself
// when there is no Root. That is why NewObject is not used here: it would place the block at
// target.
TIniObject* AddAudioObject(TIniObject* target, const UnicodeString& file, int32_t durationMs)
{
    TIniObject* root = FindAncestor(target, u"Root");
    TIniObject* obj = TIniObject::Create(root ? root : target, ClipName(file), u"Audio");
    WriteDefaultKeys(obj, TNewKind::Audio);
    WriteFileName(obj, file);
    WriteClipDuration(obj, durationMs >= 1 ? durationMs : MediaDurationMs(file));
    return obj;
}

void ApplyTextParams(TIniList* textObj, TIniList* preset)
{
    if (!textObj)
        return;
    // The defaults are the base and each usable preset value replaces one of them; a missing
    // preset leaves them all.
    UnicodeString font = DefaultTextParams.FontName;
    int32_t style = DefaultTextParams.FontStyle;
    int32_t align = DefaultTextParams.TextAlign;
    int32_t spacing = DefaultTextParams.LineSpacing;
    TColor32 colour = DefaultTextParams.TextColor;
    if (preset) {
        const UnicodeString name = TIniList::ReadString(preset, u"FontName", u"");
        if (!name.empty())
            font = name;
        // Keeps the four style bits: 21 becomes 5, bold and underline.
        style = TIniItem::GetInteger(TIniList::FindKey(preset, u"FontStyle"), style) & 15;
        const int32_t a = TIniItem::GetInteger(TIniList::FindKey(preset, u"TextAlign"), align);
        if (a >= 0 && a <= 2)
            align = a;
        spacing = TIniItem::GetInteger(TIniList::FindKey(preset, u"LineSpacing"), spacing);
        if (TIniItem* c = TIniList::FindKey(preset, u"TxtColor"))
            colour = TextToColor32Def(TIniItem::GetRawValue(c), colour);
    }
    const UnicodeString rgb = RGBText(colour);
    WriteDoc(textObj, DocKey::TextColor, rgb);
    WriteDoc(textObj, DocKey::TextColorHover, rgb);
    WriteDoc(textObj, DocKey::TextColorClick, rgb);
    WriteDoc(textObj, DocKey::FontName, font);
    WriteFontStyle(textObj, uint8_t(style));
    WriteDoc(textObj, DocKey::TextAlign, align);
    PutInt(textObj, DocKey::LineSpacing.Name, spacing);
}

// Counterpart of ApplyTextParams: writes the five keys that it reads. Only the normal colour is
// kept, so separate hover and click colours are lost on the way through a preset; a text without a
// readable colour stores opaque white.
void StoreTextParams(TIniList* preset, TIniList* textObj)
{
    if (!preset || !textObj)
        return;
    Put(preset, u"FontName", ReadDoc(textObj, DocKey::FontName));
    PutInt(preset, u"FontStyle", ReadFontStyle(textObj));
    const TColor32 colour = TextToColor32Def(
        TIniItem::GetRawValue(FindDocKey(textObj, DocKey::TextColor)), 0xFFFFFFFF);
    Put(preset, u"TxtColor", ColorToText(colour | 0xFF000000, 2, false).ToUnicode());
    // The preset keeps the alignment as its position, as the text draws it.
    PutInt(preset, u"TextAlign", ReadDoc(textObj, DocKey::TextAlign));
    PutInt(preset, u"LineSpacing", ReadDoc(textObj, DocKey::LineSpacing));
}

// The name is numbered but the text shown is the bare word. The text kind gives it a shadow and a
// scale of 15 from WriteDefaultKeys.
TIniObject* AddTextObject(TIniObject* target, TIniList* preset)
{
    const UnicodeString name = NumberedName(target, u"M_Obj_TextName", TNameKind::PlainText);
    TIniObject* obj = NewObject(target, name, DocKey::kTextObjectType, TNewKind::Text);
    WriteObjectText(obj, ObjectText(u"M_Obj_TextName"));
    ApplyTextParams(obj, preset);
    WriteDoc(obj, DocKey::Filtering, DocKey::kFilterDefault);
    PutFloat(obj, DocKey::MipLodBias.Name, -0.5);
    WriteDoc(obj, DocKey::NestedOpacity, true);
    return obj;
}

TIniObject* AddRichTextObject(TIniObject* target, TSize size)
{
    const UnicodeString name = NumberedName(target, u"M_Obj_RichText", TNameKind::Rich);
    TIniObject* obj = NewObject(target, name, DocKey::kRichTextObjectType, TNewKind::Other);
    WriteObjectSize(obj, size);
    return obj;
}

// Frames and rectangles are one block type and share a numbering, so a frame added after the first
// rectangle is number 2.
TIniObject* AddBoxObject(TIniObject* target, TSize size, bool isFrame)
{
    const UnicodeString name = NumberedName(
        target, isFrame ? u"M_Obj_FrameName" : u"M_Obj_RectangleName", TNameKind::Box);
    TIniObject* obj = NewObject(target, name, u"Box", TNewKind::Other);
    WriteObjectSize(obj, size);
    if (isFrame) {
        // A frame has no visible fill: both fill colours and both alpha keys are 0. It returns
        // early so the fills below cannot overwrite this.
        WriteDoc(obj, DocKey::BoxFill, DocKey::kBoxFillSolid);
        WriteDoc(obj, DocKey::BoxColor1, u"0,0,0,0");
        WriteDoc(obj, DocKey::BoxColor2, u"0,0,0,0");
        WriteDoc(obj, DocKey::BoxAlpha1, 0);
        WriteDoc(obj, DocKey::BoxAlpha2, 0);
        WriteDoc(obj, DocKey::Antialiased, false);
        return obj;
    }
    TIniObject* root = FindAncestor(obj, u"Root");
    // Inside a mask stencil the box starts plain white, elsewhere with a vertical gradient. The
    // search starts at the parent and stops at the slide's Root, which exists because NumberedName
    // would have thrown without it.
    if (HasTypeBelow(ParentObject(obj), root, u"MaskStencil")) {
        WriteDoc(obj, DocKey::BoxFill, DocKey::kBoxFillSolid);
        WriteDoc(obj, DocKey::BoxColor1, u"255,255,255,255");
        WriteDoc(obj, DocKey::BoxColor2, u"255,255,255,255");
    } else {
        WriteDoc(obj, DocKey::BoxFill, DocKey::kBoxFillVGradient);
        WriteDoc(obj, DocKey::BoxColor1, u"0,128,192,255");
        WriteDoc(obj, DocKey::BoxColor2, u"255,255,255,255");
    }
    WriteDoc(obj, DocKey::Antialiased, true);
    return obj;
}

TIniObject* AddButtonObject(TIniObject* target, const UnicodeString& themesFolder,
                            const UnicodeString& themeName)
{
    const UnicodeString name = NumberedName(target, u"M_Obj_ButtonName", TNameKind::Button);
    TIniObject* obj = NewObject(target, name, u"Button", TNewKind::Button);
    auto theme = New<TIniFile>();
    try {
        // themesFolder has to end in a separator, as the theme name is appended directly.
        theme->LoadFromFile(themesFolder + themeName + u"/btn.ini");
    } catch (const std::exception&) {
        theme->Clear();  // an unreadable theme gives the defaults
    }
    TIniSection* params = TIniFile::FindSection(theme.Get(), u"TextParams");
    WriteDoc(obj, DocKey::ButtonTheme, themeName);
    WriteDoc(obj, DocKey::Antialiased, true);
    if (TIniItem* filtering = TIniList::FindKey(params, u"Filtering"))
        Put(obj, DocKey::Filtering.Name, TIniItem::GetValue(filtering));  // as the theme spells it
    PutFloat(obj, DocKey::MipLodBias.Name, -0.5);
    PutInt(obj, DocKey::ButtonOpacity.Name, 100);
    PutInt(obj, DocKey::ButtonTextOpacity.Name, 100);
    PutInt(obj, DocKey::ButtonOffsetX.Name, 100);

    // The button is already in the tree, which AddTextObject needs to find the slide's Root. The
    // default word, shadow and colours of the text are then replaced by the label's own.
    TIniObject* text = AddTextObject(obj, nullptr);
    WriteObjectText(text, ObjectText(u"M_Obj_ButtonName"));
    WriteDoc(text, DocKey::TranspForClick, true);
    WriteDoc(text, DocKey::ShadowEnable, false);
    const TColor32 colour = TextToColor32Def(
        TIniItem::GetRawValue(TIniList::FindKey(params, u"Color")), 0xFF000000);
    for (const TDocTextKey& key :
         {DocKey::TextColor, DocKey::TextColorHover, DocKey::TextColorClick})
        WriteDoc(text, key, RGBText(colour));
    // The theme's offset is taken off the full size: 12 gives a label scale of 88 percent, 0 or no
    // usable value gives 100, in place of the 15 of a new text.
    double offset = TIniItem::GetFloat(TIniList::FindKey(params, u"BtnOffset"), 0);
    if (!std::isfinite(offset))
        offset = 0;
    TIniObject* key = text->FindObject(u"KeyPoint1");
    PutFloat(key, DocKey::KeyScaleX.Name, 100 - offset);
    PutFloat(key, DocKey::KeyScaleY.Name, 100 - offset);
    return obj;
}

TIniObject* AddMaskImageObject(TIniObject* target, const UnicodeString& file, bool keepAlpha)
{
    TIniObject* obj = AddImageObject(target, file);
    // Written after AddImageObject, which may have set the same key for a picture in a stencil;
    // the caller's choice wins. The mask name replaces the file title in the same way.
    WriteDoc(obj, DocKey::RestoreAlpha, keepAlpha ? 0 : 1);
    MakeMaskPicture(obj, file);
    return obj;
}

TIniObject* AddMaskContainer(TIniObject* target, TSize size, int32_t mode,
                             const UnicodeString& maskFile)
{
    const UnicodeString name =
        NumberedName(target, u"M_Obj_MaskContainerName", TNameKind::ViewPort);
    TIniObject* obj = NewObject(target, name, u"ViewPort", TNewKind::Other);
    // Has to be written before the mask picture is added below, because AddImageObject reads it
    // from this container to choose the picture's keys.
    WriteDoc(obj, DocKey::MaskMode, mode);
    Put(obj, DocKey::MaskGradientWidth.Name, u"5");
    Put(obj, DocKey::MaskStrength.Name, u"100");
    Put(obj, DocKey::MaskStrengthRed.Name, u"33");
    Put(obj, DocKey::MaskStrengthGreen.Name, u"0");
    Put(obj, DocKey::MaskStrengthBlue.Name, u"-33");
    WriteObjectSize(obj, size);
    // Only mode 3 gets a second key point: opacity is 100 at the slide's beginning and 0 at its
    // end.
    if (mode == 3) {
        TIniObject* key = TIniObject::Create(obj, u"KeyPoint2", u"KeyPoint");
        WriteDoc(key, DocKey::KeyOrigin, DocKey::kKeyOriginSlideEnd);
        PutInt(key, DocKey::KeyBokeh.Name, 50);
        PutInt(key, DocKey::KeyScaleX.Name, 100);
        PutInt(key, DocKey::KeyScaleY.Name, 100);
        WriteDoc(key, DocKey::KeyOpacity, 0);
    }
    NewObject(obj, ObjectText(u"M_Obj_MaskContentName"), u"MaskContent", TNewKind::Other);
    TIniObject* stencil =
        NewObject(obj, ObjectText(u"M_Obj_MaskStencilName"), u"MaskStencil", TNewKind::Other);
    if (TIniObject* mask = AddImageOrVideoObject(stencil, maskFile, 0))
        MakeMaskPicture(mask, maskFile);
    return obj;
}

// A blend container is a mask container of mode 4 with an empty stencil; only BlendMode is added.
TIniObject* AddBlendContainer(TIniObject* target, TSize size, int32_t blendMode)
{
    TIniObject* obj = AddMaskContainer(target, size, 4, u"");
    WriteDoc(obj, DocKey::BlendMode, blendMode);
    return obj;
}

TIniObject* AddSplitter(TIniList* container, int32_t position)
{
    KOV_ASSERT_MSG(container, "qxKovSlideViewIni: no container for the splitter");
    TIniObject* obj = TIniObject::Create(nullptr, u"Splitter", u"Splitter");
    WriteNewObjectGuid(obj);
    // Any position outside the list means the end. The splitter gets a GUID but none of the
    // default keys, nor a key point.
    const int32_t at = position >= 0 && position <= container->Count() ? position
                                                                       : container->Count();
    KOV_ASSERT(container->Insert(at, obj));
    return obj;
}

// Looks at the nearest ViewPort, obj included. Without one, mode is 0 and the result false; with a
// stored number outside 0..4 the result is false too, but mode holds that number.
bool GetMaskMode(TIniObject* obj, int32_t& mode)
{
    mode = 0;
    TIniObject* viewport = FindAncestor(obj, u"ViewPort");
    if (!viewport)
        return false;
    mode = TIniItem::GetInteger(FindDocKey(viewport, DocKey::MaskMode), DocKey::MaskMode.Default);
    return mode >= 0 && mode <= 4;
}

UnicodeString MaskPictureName(const UnicodeString& file)
{
    UnicodeString shown;
    if (file.compare(0, 13, u"PresetedMask:") == 0) {
        const int32_t kind = ParsePresetMaskName(file).Kind;
        shown = kind == 0   ? GetTranslationOrMark(u"AddMask", u"Type1")
                : kind == 1 ? GetTranslationOrMark(u"AddMask", u"Type2")
                            : GetTranslationOrMark(u"AddMask", MaskKindName(kind));
    } else {
        shown = ExtractFileTitle(file);
    }
    // Cuts an extension but not a dot in a folder name: "star.png" becomes "star", while
    // "v1.2/star" would stay whole.
    const size_t dot = shown.rfind(u'.');
    if (dot != UnicodeString::npos && shown.find_first_of(u"/\\", dot) == UnicodeString::npos)
        shown.resize(dot);
    return ObjectText(u"M_Obj_MaskName") + u" (" + shown + u")";
}

// ---- a new file ----

namespace {

struct TFileKind {
    bool AnimatedGif = false, Video = false, Picture = false, Sound = false, MaskPreset = false,
         SizedText = false;
};

// An animated GIF counts as a video and not as a picture, whatever its size; the threshold of
// AddImageOrVideoObject plays no part here.
TFileKind ClassifyFile(const UnicodeString& file)
{
    TFileKind k;
    int64_t size = 0;
    k.AnimatedGif = IsAnimatedGif(file, size);
    k.Video = k.AnimatedGif || IsVideoFile(file);
    k.Picture = !k.AnimatedGif && IsImageFile(file);
    k.Sound = IsAudioFile(file);
    k.MaskPreset = StartsTextAscii(file, u"PresetedMask:");
    k.SizedText = StartsTextAscii(file, u"TextWithSize:");
    return k;
}

// "SlideID" and the block's name follow the new file (see SetObjectFile).
void FollowNames(TIniObject* obj, TIniList* slideSection, const UnicodeString& oldFile,
                 const UnicodeString& file, int32_t imageIndex, int32_t mainIndex)
{
    const UnicodeString oldTitle = ExtractFileTitle(oldFile);
    // The slide's ID follows only when obj holds the slide's lowest image index and the ID is
    // still the old file's title. Likewise a block called "beach" for beach.jpg becomes "lake"
    // with lake.jpg, while one renamed by hand keeps its name.
    if (slideSection && imageIndex == mainIndex &&
        SameText(oldTitle, ReadDoc(slideSection, DocKey::SlideId)))
        WriteDoc(slideSection, DocKey::SlideId, ExtractFileTitle(file));
    if (SameText(obj->GetName(), oldTitle))
        obj->SetName(ExtractFileTitle(file));
}

// Only collects and leaves changes to the caller, so no block is converted while the walk still
// stands on it. The excepted block is passed over but its children are searched.
void CollectSameIndex(TIniList* list, int32_t index, TIniObject* except, int32_t depth,
                      std::vector<TIniObject*>& found)
{
    if (depth > kMaxObjectDepth)
        return;
    for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj)) {
        if (obj != except && ReadImageIndex(obj) == index)
            found.push_back(obj);
        CollectSameIndex(obj, index, except, depth + 1, found);
    }
}

}  // namespace

int32_t SetObjectFile(TIniObject* obj, TIniList* clipStore, const UnicodeString& file,
                      const UnicodeString& clipGuid, TIniList* slideSection, bool propagate)
{
    if (!obj)
        return kSofUnchanged;
    const TFileKind k = ClassifyFile(file);
    const uint8_t type = ParseObjectType(obj->Value());
    // A sound block takes sound and video files; every other block takes only what can be shown. A
    // refusal comes before anything is written.
    const bool accepted = type == kotAudio ? k.Video || k.Sound
                                           : k.Video || k.Picture || k.MaskPreset || k.SizedText;
    if (!accepted)
        return kSofUnchanged;
    const int32_t imageIndex = ReadImageIndex(obj);
    const int32_t mainIndex = slideSection ? GetMinImageIndex(slideSection) : kNoMinImageIndex;

    int32_t result = kSofUnchanged;
    switch (type) {
    case kotImage:
    case kotAniImage: {
        const UnicodeString oldFile = ReadImageName(obj);
        FollowNames(obj, slideSection, oldFile, file, imageIndex, mainIndex);
        if (k.MaskPreset)
            MakeMaskPicture(obj, file);
        if (k.Picture || k.MaskPreset || k.SizedText) {
            WriteImageName(obj, file);
            result = kSofFileSet;
        } else if (k.Video) {
            MakeVideoObject(obj, file, VideoDurationMs(file));
            result = kSofConverted;
        }
        break;
    }
    case kotVideo:
    case kotAudio: {
        // "-" cuts the block loose from any clip, an empty clipGuid keeps the clip it has now, and
        // other text selects that clip. When no clip is found, the block itself holds the file,
        // start and length.
        UnicodeString key = clipGuid == u"-"    ? UnicodeString()
                            : !clipGuid.empty() ? clipGuid
                                                : ReadClipGuid(obj);
        TIniList* clip = clipStore && !key.empty() ? FindVideoClip(clipStore, key) : nullptr;
        TIniList* holder = clip ? clip : obj;
        const UnicodeString oldFile = ReadFileName(holder);
        FollowNames(obj, slideSection, oldFile, file, imageIndex, mainIndex);
        if (k.Video || k.Sound) {
            const int32_t oldMs = MediaDurationMs(oldFile), newMs = MediaDurationMs(file);
            if (clip) {
                WriteFileName(clip, file);
                WriteClipGuid(obj, key);
            } else {
                WriteClipGuid(obj, u"");
                WriteFileName(obj, file);
            }
            // A trim survives a file of nearly the same length: 10000 to 10400 ms keeps start and
            // duration, 10000 to 10501 resets them to the whole new file. The 64-bit difference
            // cannot overflow.
            if (std::llabs(int64_t(oldMs) - newMs) > 500) {
                WriteDoc(holder, DocKey::StartVideoTime, 0.0);
                WriteClipDuration(holder, newMs);
            }
            result = kSofFileSet;
        } else if (k.Picture || k.MaskPreset) {
            MakeImageObject(obj, file, k.MaskPreset);
            result = kSofConverted;
        }
        break;
    }
    case kotText:
        // A text block takes a file only when it is rasterized, and then only a PNG.
        if (ReadDoc(obj, DocKey::Rasterize) &&
            SameText(ExtractFileExt(file), u".png")) {
            WriteImageName(obj, file);
            result = kSofFileSet;
        }
        break;
    default:
        break;
    }

    // Other blocks with the same positive image index take the file too. They are gathered first
    // and changed afterwards, since a change may convert a block; passing false ends the recursion
    // after this level. The result returned is that of obj alone.
    if (propagate && imageIndex > 0 && slideSection) {
        std::vector<TIniObject*> same;
        for (TIniObject* o = slideSection->GetFirstObject(); o; o = slideSection->GetNextObject(o))
            if (IsOfType(o, u"Root"))
                CollectSameIndex(o, imageIndex, obj, 0, same);
        for (TIniObject* other : same)
            SetObjectFile(other, clipStore, file, clipGuid, slideSection, false);
    }
    return result;
}

}  // namespace kov
