// Kov_448To500Parcer2 - the oldest layouts (1 to 9) rewritten into layout 10.
#include "Kov_448To500Parcer2.h"
#include "KovAnchorPositions.h"
#include "KovTextComments2.h"
#include "OldLayoutLadder.h"
#include "qxIni.h"
#include "qxKovUtils.h"
#include "qxLocal.h"
#include "qxTextImage.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>

namespace kov {

using namespace oldlayout;

namespace {

// The project's defaults of the global drop shadow, for files that never had one.
struct TGlobalShadowKey {
    // Key name without a prefix. ApplyScaleAndShadow448 reads it from the main section behind
    // "opt_global_" and writes it bare on the slide's picture, so one entry serves both sides.
    const char16_t* Name;
    const char16_t* Default;
};
// The defaults are texts, not numbers, because they are written into the document as they stand. A
// new entry is picked up by the loop in ApplyScaleAndShadow448 without further code.
constexpr TGlobalShadowKey kGlobalShadowKeys[] = {
    {u"ShadowSize", u"16"},      {u"ShadowColor", u"0"},        {u"ShadowOpacity", u"59"},
    {u"ShadowDistance", u"1.5"}, {u"ShadowAngle", u"45"}, {u"ShadowSpreadIndex", u"0"},
};

// The position in this table is the value kept in TInParams::Align (0, 1, 2). Reading compares
// names with SameText and falls back to 1; writing indexes the table, so the order must not
// change.
const char16_t* const kAlignNames[] = {u"Left", u"Center", u"Right"};

// A count stored in the file, bounded by what the list can hold: every counted entry is a line
// of the list, so more than its lines can never be present.
int32_t BoundedCount(int32_t count, TIniList* list)
{
    // A null list, zero and negative counts give 0, so loops running from 1 to the result do
    // nothing. A count of 2000000000 on a list of 40 lines gives 40.
    if (count <= 0 || !list)
        return 0;
    return std::min(count, list->Count());
}

// ForEachSlide hands over each slide's number and the last one visited stays in n; a project
// without slides gives 0. Callers use it as the upper limit for the slide count stated in the
// file.
int32_t SlideSectionCount(TIniFile& project)
{
    int32_t n = 0;
    ForEachSlide(&project, [&](TIniSection*, int32_t i) { n = i; });
    return n;
}

// The section is created when the file has none, so callers use the result without a null check
// and read defaults from an empty section.
TIniSection* MainSection(TIniFile& project)
{
    TIniSection* main = TIniFile::FindSection(&project, u"main");
    return main ? main : project.ForceSection(u"main");
}

// Slide numbers start at 1, and the result is null for a number without a section. Loops that
// count from 0 must pass i + 1.
TIniSection* SlideSection(TIniFile& project, int32_t number)
{
    return TIniFile::FindSection(&project, u"slide" + IntToStr(number));
}

UnicodeString QuotedProgram(const UnicodeString& s)
{
    // A text that already begins with a quote is left alone, so a command that carries its own
    // quotes does not get a second pair. An empty text stays empty and does not become a pair of
    // quotes.
    if (s.empty() || s.front() == u'"')
        return s;
    return u"\"" + s + u"\"";
}

// Only plain files: an old name may point at a device or a pipe, and a drive letter names no
// file here.
bool IsPlainOldFile(const UnicodeString& name)
{
    // The drive letter is refused before the file system is asked. "C:\a.jpg" therefore gives
    // false here, and FindOldPicture goes on to look for "a.jpg" beside the project.
    if (name.empty() || (name.size() >= 2 && name[1] == u':'))
        return false;
    // The separators are changed in a copy; callers keep and store the name as the project wrote
    // it.
    UnicodeString s = name;
    for (char16_t& c : s)
        if (c == u'\\')
            c = u'/';
    // With the error code the query reports a failure as false instead of throwing, so an
    // unreadable path counts as no file.
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(s), ec);
}

// Both kinds of slash end the folder part: "pics\a.jpg" gives "a.jpg". A name without a slash
// comes back whole, and one ending in a slash gives an empty text.
UnicodeString BareName(const UnicodeString& name)
{
    const size_t at = name.find_last_of(u"\\/");
    return at == UnicodeString::npos ? name : name.substr(at + 1);
}

// A picture named by an old project: the name when it is a file, else the file of its bare
// name beside the project (full path in found); empty when neither exists.
UnicodeString FindOldPicture(const UnicodeString& name, const UnicodeString& projectFile)
{
    if (IsPlainOldFile(name))
        return name;
    // Without a project folder there is nowhere else to look, and an empty name would otherwise
    // leave the folder itself as the candidate.
    const UnicodeString folder = ExtractFilePath(projectFile, true);
    if (folder.empty() || name.empty())
        return {};
    const UnicodeString beside = folder + BareName(name);
    return IsPlainOldFile(beside) ? beside : UnicodeString();
}

// What a converted object stores for an old picture name: the name when it is a file, the bare
// name when the picture lies beside the project (the project's folder is where a relative name
// is looked up), else the name as it was.
UnicodeString StoredPictureName(const UnicodeString& name, const UnicodeString& projectFile)
{
    // An unchanged result means either that nothing was found or that the name works as it is;
    // both keep the old text. Only a find beside the project shortens it: "D:\Pics\a.jpg" becomes
    // "a.jpg".
    const UnicodeString found = FindOldPicture(name, projectFile);
    if (found.empty() || found == name)
        return name;
    return BareName(name);
}

UnicodeString PairText(double a, double b) { return FloatText(a) + u"," + FloatText(b); }

bool Finite(double x) { return std::isfinite(x); }

// The size is a separate argument because MeasureTextBlock measures at twice the size stored in p.
// The style bits are turned back into words, the form the measuring service takes.
TOldTextParams FontOf(const TInParams& p, double size)
{
    TOldTextParams f;
    f.FontName = p.FontName;
    f.FontSize = size;
    f.FontStyle = FontStyleToText(p.FontStyle);
    f.Align = p.Align;
    f.LineSpacing = p.LineSpacing;
    return f;
}

// Lines measured during one conversion: a show repeats its fonts and many of its lines (each
// comment is measured for its line height and again for its block).
struct TMeasureCache {
    // The key is font name, size, style and line joined by NUL characters. Alignment and line
    // spacing are not part of it, so the measuring service must give the same size whatever those
    // two hold.
    std::unordered_map<UnicodeString, TSize> Sizes;
};
// Null outside a conversion, in which case MeasureLineOnce asks the service directly. Being per
// thread, the cache needs no lock.
thread_local TMeasureCache* ActiveMeasureCache = nullptr;

// Makes its own cache the active one for its lifetime and puts the previous one back at the end,
// also when an exception leaves the conversion. Scopes must end in the reverse order of their
// start. Copying is forbidden because the active pointer refers to a member of this very object.
class TMeasureCacheScope {
public:
    TMeasureCacheScope() : FOuter(ActiveMeasureCache) { ActiveMeasureCache = &FCache; }
    ~TMeasureCacheScope() { ActiveMeasureCache = FOuter; }
    TMeasureCacheScope(const TMeasureCacheScope&) = delete;
    TMeasureCacheScope& operator=(const TMeasureCacheScope&) = delete;

private:
    TMeasureCache FCache;
    TMeasureCache* FOuter;
};

TSize MeasureLineOnce(const TOldTextParams& font, const UnicodeString& line)
{
    TMeasureCache* cache = ActiveMeasureCache;
    if (!cache)
        return OldLayoutServices().MeasureLine(font, line);
    // The NUL separators keep neighbouring parts from running together: without them a font name
    // ending in a digit could merge with the size and return the size of another font.
    UnicodeString key = font.FontName;
    key += u'\0';
    key += FloatText(font.FontSize);
    key += u'\0';
    key += font.FontStyle;
    key += u'\0';
    key += line;
    if (auto it = cache->Sizes.find(key); it != cache->Sizes.end())
        return it->second;
    const TSize size = OldLayoutServices().MeasureLine(font, line);
    cache->Sizes.emplace(std::move(key), size);
    return size;
}

// Which kinds of free objects an old slide holds, by their "_Style".
enum class TOldObjectKind { None, Picture, Text, Hyperlink, Button };

// The comparison is exact, including upper and lower case. Any other style gives None, and
// ConvertSlide448 then makes no object for that entry.
TOldObjectKind OldObjectKind(const UnicodeString& style)
{
    if (style == u"Picture")
        return TOldObjectKind::Picture;
    if (style == u"Text")
        return TOldObjectKind::Text;
    if (style == u"Hyperlink")
        return TOldObjectKind::Hyperlink;
    if (style == u"Button")
        return TOldObjectKind::Button;
    return TOldObjectKind::None;
}

// Edges in screen pixels. PlaceObject448 adds Left and Top to the coordinates of the group's
// objects, which are stored relative to the group.
struct TOldGroup {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The conversion of one slide's free objects.
struct TObjectContext {
    // Where the old flat keys are read from. The converted objects are created in this same list,
    // so old and new data stand side by side during the conversion.
    TIniList* Slide = nullptr;
    UnicodeString Prefix;  // "object" + number + "_"
    // Borrowed from ConvertSlide448, whose vector outlives the context. PlaceObject448 reads it
    // without a null check, so it must be set even when the slide has no groups.
    const std::vector<TOldGroup>* Groups = nullptr;
    TSize Screen;
    bool NotFullScreen = false;
    UnicodeString ProjectFile;

    // All reads go through the current Prefix, so ConvertSlide448 must set it before it calls a
    // converter for the next object.
    UnicodeString Str(const char16_t* key, const UnicodeString& def = u"") const
    {
        return TIniList::ReadString(Slide, Prefix + key, def);
    }
    int32_t Integer(const char16_t* key, int32_t def) const
    {
        return Int(Slide, Prefix + key, def);
    }
    bool Flag(const char16_t* key, bool def) const { return Bool(Slide, Prefix + key, def); }
    int32_t Color(const char16_t* key) const { return Integer(key, 0); }
};

// Sets what all free objects share and must run first in each converter: the converters afterwards
// replace some of these values, such as ShadowDistance for pictures or TranspForClick for texts.
void ConvertObjectCommon448(TIniList* obj, const TObjectContext& c)
{
    SetRaw(obj, u"GUID", OldLayoutServices().NewGuid());
    SetRaw(obj, u"FitMode", u"PlaceInto");
    SetRaw(obj, u"PosMode", u"Percent");
    SetRaw(obj, u"CenterMode", u"Percent");
    SetInt(obj, u"DeltaTime1", 0);
    SetInt(obj, u"DeltaTime2", 0);
    SetRaw(obj, u"TranspForClick", u"0");
    SetRaw(obj, u"PerspectiveCorrection", u"0");
    SetRaw(obj, u"ShadowColor", u"0,0,0");
    SetInt(obj, u"ShadowDistance", 0);
    SetInt(obj, u"ShadowAngle", 45);
    SetRaw(obj, u"Action", OldActionText(c.Integer(u"action", 0), c.Str(u"action_dop")));
}

// Gives obj its single key point, turning pixels into percent. There are three cases: a stored
// size (pictures, buttons), a measured size (texts), and a caption filling its button, where given
// is the text's size and the stored Width and Height are the button's. Positions run from -100 at
// the left or top edge to 100 at the opposite one.
void PlaceObject448(TIniList* obj, const TObjectContext& c, TSize given, bool fillParent,
                    bool roundPosition, bool useGivenSize)
{
    const int32_t g = c.Integer(u"Group", -1);
    double x = c.Integer(u"Left", 0), y = c.Integer(u"Top", 0);
    double w = c.Integer(u"Width", 0), h = c.Integer(u"Height", 0);
    // A text is placed by its measured size. A caption keeps the button's size in w and h, because
    // its scale below is relative to the button.
    if (useGivenSize && !fillParent) {
        w = given.Width;
        h = given.Height;
    }
    // Group indexes count from 0, so index 0 is "Group1". With -1 or an index beyond the groups
    // read, the object keeps its own coordinates as screen coordinates.
    if (g >= 0 && size_t(g) < c.Groups->size()) {
        x += (*c.Groups)[size_t(g)].Left;
        y += (*c.Groups)[size_t(g)].Top;
    }
    TIniObject* key = TIniObject::Create(obj, u"KeyPoint1", u"KeyPoint");
    SetInt(key, u"Time", 0);
    SetRaw(key, u"Origin", u"SlideBegin");
    SetInt(key, u"Opacity", 100);
    SetInt(key, u"Angle", 0);
    const double sw = c.Screen.Width, sh = c.Screen.Height;
    // A scale that is not a finite number is left out, so the key point has no ScaleX and ScaleY
    // instead of unreadable ones.
    auto setScale = [&](double s) {
        if (!Finite(s))
            return;
        SetFloat(key, u"ScaleX", s);
        SetFloat(key, u"ScaleY", s);
    };
    if (fillParent) {
        const double gw = given.Width, gh = given.Height;
        // Ratios compared crosswise: a height of 0 has no ratio and keeps the fit written.
        if (h > 0 && gh > 0)
            SetRaw(obj, u"FitMode", w * gh >= gw * h ? u"PlaceInto" : u"Cover");
        // The caption's scale is its height in percent of the button's: a text 20 high in a button
        // 40 high gets 50. A button height of 0 writes no scale, which avoids the division.
        if (h != 0)
            setScale(gh * 100 / h);
        SetRaw(key, u"Position", u"0,0");
    } else {
        if (sw > 0 && sh > 0 && h > 0) {
            // The same as w / sw <= h / sh, but without dividing. A measured text is scaled by its
            // height in both cases and differs only in FitMode.
            const bool narrower = w * sh <= sw * h;
            if (useGivenSize) {
                setScale(h * 100 / sh);
                SetRaw(obj, u"FitMode", narrower ? u"PlaceInto" : u"Cover");
            } else {
                // Takes the larger of the two ratios to the screen. On 1024 x 768, an object of
                // 512 x 128 covers 50 percent of the width and about 16.7 of the height, and gets
                // 50.
                setScale(narrower ? h * 100 / sh : w * 100 / sw);
            }
        } else if (sw > 0 && h == 0 && !useGivenSize && w > 0) {
            setScale(w * 100 / sw);  // a line: only its width has a ratio to the screen
        }
        // The new layout positions an object by its centre, the old one by its top left corner.
        // The sum uses w and h after a measured size has replaced the stored one.
        double cx = x + w * 0.5, cy = y + h * 0.5;
        if (roundPosition) {
            cx = RoundEven(cx);
            cy = RoundEven(cy);
        }
        // Percent of the screen, doubled and shifted so that the middle is 0: a centre at 256 on a
        // width of 1024 gives 25 * 2 - 100 = -50. A screen without a size puts the object in the
        // middle.
        if (sw > 0 && sh > 0)
            SetRaw(key, u"Position", PairText(cx * 100 / sw * 2 - 100, cy * 100 / sh * 2 - 100));
        else
            SetRaw(key, u"Position", u"0,0");
    }
    SetRaw(key, u"CenterPos", u"0,0");
}

void ConvertPicture448(TIniList* obj, const TObjectContext& c)
{
    ConvertObjectCommon448(obj, c);
    // A transparent picture gets no shadow even when its shadow switch is on.
    SetRaw(obj, u"ShadowEnable",
           c.Flag(u"PictureShadow", false) && !c.Flag(u"Transparent", false) ? u"1" : u"0");
    const int32_t length = c.Integer(u"PictureShadowLength", 0);
    // Multiplied in 64 bits because the length comes from the file and four times a large value
    // would overflow. A length of 18 gives size 8 and, two lines on, distance 4.
    const int32_t size = int32_t(int64_t(length) * 4 / 9);
    SetInt(obj, u"ShadowSize", size);
    SetInt(obj, u"ShadowDistance", size / 2);
    // Opacity goes from the range 0 to 255 into percent; a missing key counts as 255 and gives
    // 100.
    SetFloat(obj, u"ShadowOpacity", double(c.Integer(u"PictureShadowOpacity", 255)) * 100 / 255);
    SetRaw(obj, u"Antialiased", c.NotFullScreen ? u"0" : u"1");
    SetRaw(obj, u"SimpleBlure", u"0");
    SetRaw(obj, u"ImageName", StoredPictureName(c.Str(u"PictureFN"), c.ProjectFile));
    PlaceObject448(obj, c, {}, false, c.NotFullScreen, false);
}

// Serves free texts, hyperlinks and the captions of buttons, reading the same prefixed keys in
// each case. Font, size, style and text must be final before MeasureOldText runs, because the
// placement at the end uses the measured size.
void ConvertTextObject448(TIniList* obj, const TObjectContext& c, bool isHyperlink, bool isButton,
                          bool roundPosition)
{
    ConvertObjectCommon448(obj, c);
    SetRaw(obj, u"TranspForClick", isButton ? u"1" : u"0");
    SetRaw(obj, u"ShadowEnable", c.Flag(u"HideShadow", true) ? u"0" : u"1");
    SetInt(obj, u"ShadowOpacity", 100);
    SetInt(obj, u"ShadowSize", 0);
    SetRaw(obj, u"ShadowColor", OldColorText(c.Color(u"Shd_Color")));
    UnicodeString text;
    if (isHyperlink || isButton) {
        text = c.Str(u"Caption");
        SetRaw(obj, u"TextColor", OldColorText(c.Color(u"Lnk_Color")));
        SetRaw(obj, u"TextColorHover", OldColorText(c.Color(u"Lnk_moved_Color")));
        SetRaw(obj, u"TextColorClick", OldColorText(c.Color(u"Lnk_clicked_Color")));
        // Runs after the link colour was written and replaces it: a button that does not use the
        // default font colour states its own.
        if (isButton && !c.Flag(u"Def_font_color", true))
            SetRaw(obj, u"TextColor", OldColorText(c.Color(u"Font_color")));
    } else {
        // Only the lines present: the count may claim any number.
        const int32_t count = BoundedCount(c.Integer(u"TextCount", 0), c.Slide);
        // The lines are numbered from 1 and reading stops at the first missing number, so a gap
        // ends the text. "^&" stands between lines, not after the last one.
        for (int32_t i = 1; i <= count; ++i) {
            TIniItem* line = TIniList::FindKey(c.Slide, c.Prefix + u"Text" + IntToStr(i));
            if (!line)
                break;
            if (i > 1)
                text += u"^&";
            text += TIniItem::GetValue(line);
        }
        SetRaw(obj, u"TextColor", OldColorText(c.Color(u"Font_Color")));
    }
    // A text stored in double quotes has them removed before it is quoted again.
    if (text.size() > 1 && text.front() == u'"' && text.back() == u'"')
        text = text.substr(1, text.size() - 2);
    // The text is stored in quotes, but the variable stays unquoted because it is measured further
    // down; measuring the quotes would widen the block.
    SetRaw(obj, u"Text", u"\"" + text + u"\"");
    UnicodeString font = c.Str(u"Font_Name", u"Arial");
    if (font == u"MS Sans Serif")
        font = u"Microsoft Sans Serif";
    SetRaw(obj, u"FontName", font);
    const int32_t fontSize = c.Integer(u"Font_Size", 10);
    SetInt(obj, u"FontSize", fontSize);
    // The same bits that ReadOldFontStyle returns: 1 bold, 2 italic, 4 underline, 8 strike-out.
    // Bold with underline gives 5.
    uint8_t style = 0;
    if (c.Flag(u"Font_Style_Bold", false))
        style |= 1;
    if (c.Flag(u"Font_Style_Italic", false))
        style |= 2;
    if (c.Flag(u"Font_Style_Underline", false))
        style |= 4;
    if (c.Flag(u"Font_Style_StrikeOut", false))
        style |= 8;
    SetRaw(obj, u"FontStyle", FontStyleToText(style));
    const UnicodeString align = c.Str(u"Comm_Align", u"center");
    SetRaw(obj, u"TextAlign", align);
    // A size of 0 has no line spacing to scale: the key keeps its default.
    const int32_t lineSpacing =
        fontSize != 0 ? RoundEven(double(c.Integer(u"Comm_Height", 0)) * 140 / fontSize) : 0;
    SetInt(obj, u"LineSpacing", lineSpacing);
    // An alignment name not in the table leaves 1, the centre, for measuring; the text written to
    // TextAlign stays as the file had it.
    int32_t alignIndex = 1;
    for (int32_t i = 0; i < 3; ++i)
        if (SameText(align, kAlignNames[i]))
            alignIndex = i;
    const TTextBlockSize m = MeasureOldText(font, text, fontSize, style, alignIndex);
    // One pixel relative to the line height, in percent, divided by 3: a line height of 20 gives 1
    // / 20 * 100 / 3, about 1.67. Without a line height the key keeps the 0 set by
    // ConvertObjectCommon448.
    if (m.LineHeight > 0)
        SetFloat(obj, u"ShadowDistance", 1.0 / m.LineHeight * 100 / 3);
    if (c.Screen.Width > 0)
        SetFloat(obj, u"MaxVisibleWidth", double(m.Width) * 100 / c.Screen.Width);
    if (c.Screen.Height > 0)
        SetFloat(obj, u"MaxVisibleHeight", double(m.Height) * 100 / c.Screen.Height);
    SetRaw(obj, u"BitmapSize", IntToStr(m.Width) + u"," + IntToStr(m.Height));
    SetRaw(obj, u"AutoFontQuality", u"1");
    // For a caption the measured size is compared with the button; for other texts it takes the
    // place of the stored Width and Height.
    PlaceObject448(obj, c, {m.Width, m.Height}, isButton, roundPosition, true);
}

// Builds two objects from one old entry: the button, placed on the screen by its stored size, and
// a "Text1" inside it that holds the caption and is placed relative to the button.
void ConvertButton448(TIniList* obj, const TObjectContext& c)
{
    ConvertObjectCommon448(obj, c);
    SetRaw(obj, u"ShadowEnable", u"1");
    SetInt(obj, u"ShadowSize", 5);
    SetInt(obj, u"ShadowOpacity", 30);
    SetRaw(obj, u"Filtering", u"Nearest");
    SetRaw(obj, u"Theme", c.Flag(u"Transparent", false) ? u"Transparent" : u"Silver");
    const int32_t h = c.Integer(u"Height", 1);
    // The width in percent of the height: a button of 120 x 40 gets 300. A height of 0 writes no
    // value, since there is nothing to divide by.
    if (h != 0)
        SetFloat(obj, u"BtnMinWidth", double(c.Integer(u"Width", 0)) * 100 / h);
    SetInt(obj, u"BtnOffsetX", 0);
    PlaceObject448(obj, c, {}, false, c.NotFullScreen, false);
    TIniObject* caption = TIniObject::Create(obj, u"Text1", u"Text");
    ConvertTextObject448(caption, c, false, true, c.NotFullScreen);
}

// The slide's main picture, made by the slide converter: the first block, named "Image1".
TIniObject* MainPictureOf(TIniList* slide)
{
    // Only the first block is looked at. The name alone would not do, because ConvertSlide448
    // numbers free pictures from 0 and so creates a second one under "Image1" too. Null when the
    // slide has no main picture.
    TIniObject* first = slide ? slide->GetFirstObject() : nullptr;
    if (!first || !IsType(first, u"Image") || !SameText(first->GetName(), u"Image1"))
        return nullptr;
    return first;
}

// Null when there is no key point or more than one, so a picture with several key points keeps its
// scales and is passed over by ApplyScaleAndShadow448.
TIniObject* OnlyKeyPoint(TIniObject* obj)
{
    TIniObject* key = nullptr;
    int32_t count = 0;
    for (TIniObject* o = obj->GetFirstObject(); o; o = obj->GetNextObject(o))
        if (IsKeyframe(o)) {
            key = key ? key : o;
            ++count;
        }
    return count == 1 ? key : nullptr;
}

// Whether any transition of the show's list is set.
bool HasShowTransitions(TIniSection* main)
{
    // The newer count is preferred and the older one is used when it is 0. The loop starts at
    // entry 2, so entry 1 has no influence on the result.
    int32_t n = Int(main, u"opt_fx_neweffectscount", 0);
    if (n == 0)
        n = Int(main, u"opt_fx_effectscount", 0);
    n = BoundedCount(n, main);
    for (int32_t i = 2; i <= n; ++i)
        if (!TIniItem::GetValue(main->FindKeyNumbered(u"opt_fx_eff", i)).empty())
            return true;
    return false;
}

int64_t TimerInterval448(TIniSection* main)
{
    // Seconds and milliseconds are added in 64 bits, so a large number of seconds does not
    // overflow: 3 and 500 give 3500. A result of 0 or less becomes 1000, which keeps the interval
    // positive.
    const int64_t ms = int64_t(Int(main, u"opt_timerint", 1)) * 1000 + Int(main, u"opt_TimerMs", 0);
    return ms > 0 ? ms : 1000;
}

// The time a slide's transition adds to its duration. i counts from 0. The show's time applies
// when effects are on and a transition is set; a slide with its own effect replaces it, even where
// the show's effects are off.
int64_t SlideEffectTime448(TIniFile& project, TIniSection* main, bool showTransitions, int32_t i)
{
    int64_t t = 0;
    if (Bool(main, u"opt_fx_enable", true) && showTransitions)
        t = Int(main, u"opt_fx_time", 0);
    TIniSection* slide = SlideSection(project, i + 1);
    if (slide && Bool(slide, u"UsePersonal", false) && Bool(slide, u"Pers_Effect", false) &&
        Int(slide, u"Effect_Class", -1) != -1)
        t = Int(slide, u"EffectTime", 0);
    return t;
}

}  // namespace

// ---- Small services ----

double StrToFloatAny(const UnicodeString& text)
{
    // Blanks at both ends are removed first. Text that is no number, or no finite one, gives 0, so
    // the group arithmetic in ConvertSlide448 gets a usable value.
    double x = 0;
    UnicodeString t = text;
    while (!t.empty() && t.front() == u' ')
        t.erase(0, 1);
    while (!t.empty() && t.back() == u' ')
        t.pop_back();
    if (!TryLocalStrToFloat(t, x) || !Finite(x))
        return 0;
    return x;
}

// Each known word sets one bit and unknown words are skipped: "fsBold" together with "fsItalic"
// gives 3. An empty text gives 0.
uint8_t ReadOldFontStyle(const UnicodeString& text)
{
    uint8_t style = 0;
    for (UnicodeString word : SplitFields(text)) {
        while (!word.empty() && word.front() == u' ')
            word.erase(0, 1);
        while (!word.empty() && word.back() == u' ')
            word.pop_back();
        if (SameText(word, u"fsBold"))
            style |= 1;
        else if (SameText(word, u"fsItalic"))
            style |= 2;
        else if (SameText(word, u"fsUnderline"))
            style |= 4;
        else if (SameText(word, u"fsStrikeOut"))
            style |= 8;
    }
    return style;
}

UnicodeString OldColorText(int32_t color)
{
    // The lowest byte is written first and the highest is dropped: 255 becomes "255,0,0" and 65280
    // becomes "0,255,0". The unsigned copy makes the shifts well defined for negative numbers; -1
    // gives "255,255,255".
    const uint32_t c = uint32_t(color);
    return IntToStr(int32_t(c & 0xFF)) + u"," + IntToStr(int32_t((c >> 8) & 0xFF)) + u"," +
           IntToStr(int32_t((c >> 16) & 0xFF));
}

// Captions must match exactly. Any other text becomes "forward", including the "Error" that
// ConvertMainOptions448 passes for a missing entry, so each counted button keeps a place in the
// new list.
UnicodeString MapNavButtonName(const UnicodeString& caption)
{
    // "Next slide" is the bar's forward button and "Previous slide" its backward one.
    static const struct {
        const char16_t* Caption;
        const char16_t* Name;
    } kButtons[] = {
        {u"First slide", u"home"}, {u"Next slide", u"forward"}, {u"Previous slide", u"backward"},
        {u"Pause", u"pause"},      {u"Print", u"print"},        {u"Help", u"help"},
        {u"Exit", u"exit"},
    };
    for (const auto& b : kButtons)
        if (caption == b.Caption)
            return b.Name;
    return u"forward";
}

int32_t CommentAnchorOf(const UnicodeString& position)
{
    // The order runs clockwise from the top left corner with the centre last. The index goes to
    // GetAnchorOffsets, so this order must agree with it. An unknown or empty position gives 1,
    // "Top".
    static const char16_t* const kPositions[] = {u"Left-Top",     u"Top",    u"Right-Top",
                                                 u"Right",        u"Right-Bottom", u"Bottom",
                                                 u"Left-Bottom",  u"Left",   u"Center"};
    for (int32_t i = 0; i < 9; ++i)
        if (position == kPositions[i])
            return i;
    return 1;
}

// Turns an action number and its argument into the new action text; x is used only by the actions
// that take an argument. Action 6 with "3" gives GoToSlide(3); 0 and unknown numbers give an empty
// text.
UnicodeString OldActionText(int32_t action, const UnicodeString& x)
{
    switch (action) {
    case 1: return u"Exit";
    case 2: return u"NextSlide";
    case 3: return u"PrevSlide";
    case 4: return u"Help";
    case 5: return u"GoToFirstSlide";
    case 6: return u"GoToSlide(" + x + u")";
    case 7: return u"Pause";
    case 8: return u"OpenWebsite('" + x + u"')";
    case 9: return u"WriteEmail('" + x + u"')";
    case 10: return u"RunApp('" + x + u"')";
    case 11: return u"Print";
    case 12: return u"RunAppAndExit('" + x + u"')";
    default: return {};
    }
}

void OldEffectClassAndType(int32_t effect, int32_t& effectClass, UnicodeString& effectType)
{
    // The values for "no effect", the same as the defaults used when a slide lacks the keys. They
    // remain for any number outside 0 to 14, and ConvertMainOptions448 tests for exactly this
    // pair.
    effectClass = -1;
    effectType = u"-1";
    int32_t type = 0;
    if (effect == 0 || effect == 1) {
        effectClass = effect;
        type = 1;
    } else if (effect >= 2 && effect <= 5) {
        // Within a range the type counts from 1: effect 4 gives class 7 with type "3", effect 8
        // gives class 9 with type "3".
        effectClass = 7;
        type = effect - 1;
    } else if (effect >= 6 && effect <= 9) {
        effectClass = 9;
        type = effect - 5;
    } else if (effect == 10 || effect == 11) {
        effectClass = 6;
        type = effect - 9;
    } else if (effect == 12 || effect == 13) {
        effectClass = 3;
        type = effect - 11;
    } else if (effect == 14) {
        effectClass = 2;
        type = 1;
    }
    if (effectClass != -1)
        effectType = IntToStr(type);
}

// ---- Text measuring ----

TTextBlockSize MeasureTextBlock(const TInParams& params)
{
    TTextBlockSize r;
    // Laid out at twice the size and halved, as the old program measured.
    const TOldTextParams font = FontOf(params, params.FontSize * 2);
    // Measured on a fixed sample, so the line height depends on the font alone and is there even
    // when the block has no lines. Callers use this to get a line height before any text is read.
    r.LineHeight = MeasureLineOnce(font, u"Wg").Height / 2;
    if (params.Lines.empty())
        return r;
    // Summed in 64 bits because line count and spacing come from the file. The spacing joins the
    // doubled sum before halving: two lines of 40 with a spacing of 10 give (40 + 40 + 10) / 2 =
    // 45.
    int64_t width = 0, height = 0;
    for (size_t i = 0; i < params.Lines.size(); ++i) {
        const TSize e = MeasureLineOnce(font, params.Lines[i]);
        width = std::max<int64_t>(width, e.Width);
        height += e.Height;
        if (i > 0)
            height += params.LineSpacing;
    }
    // Clamped before the cast, since a value beyond 32 bits could not be represented; a large
    // negative spacing can also drive the height below zero.
    r.Width = int32_t(std::clamp<int64_t>(width / 2, INT32_MIN, INT32_MAX));
    r.Height = int32_t(std::clamp<int64_t>(height / 2, INT32_MIN, INT32_MAX));
    return r;
}

TTextBlockSize MeasureOldText(const UnicodeString& fontName, const UnicodeString& text,
                              double size, uint8_t style, int32_t align)
{
    // Wraps a stored text into parameters for MeasureTextBlock, splitting it at the old line
    // breaks first. The line spacing is not among the arguments, so it stays at its default.
    TInParams p;
    p.FontName = fontName;
    p.FontSize = size;
    p.FontStyle = style;
    p.Align = align;
    p.Lines = SplitOldText(text);
    return MeasureTextBlock(p);
}

// ---- Comments ----

void ConvertCommentStyle448(TIniList* section, TInParams& p, int32_t& anchor, double& offset,
                            TSize screen, bool isSlide, UnicodeString& autoText)
{
    // Reads a comment style into p, from a slide's plain keys or the show's "opt_" keys. For a
    // slide it only fills p, anchor and an empty autoText. For the show it also sets offset and
    // writes the "Comment_" keys, so p must be complete before that part.
    const UnicodeString pre = isSlide ? u"" : u"opt_";
    auto key = [&](const char16_t* mainKey, const char16_t* slideKey) {
        return UnicodeString(isSlide ? slideKey : mainKey);
    };
    // The key says "hide", hence the negation; a file without it has no shadow.
    p.ShadowOn = !Bool(section, key(u"opt_hideshadow", u"shadow_hide"), true);
    p.ShadowColor = Int(section, key(u"opt_shadowColor", u"shadow_Color"), 0);
    const double shadowPixels = Int(section, key(u"opt_shadowSize", u"shadow_Size"), 0);
    autoText.clear();
    if (!isSlide && Bool(section, u"opt_setcomment", false)) {
        static const char16_t* const kAuto[] = {
            u"<%MainImg.FileName%>", u"<%MainImg.FileNameExt%>", u"<%MainImg.PathName%>",
            u"<%MainImg.PathNameExt%>", u"<%SlideIndex%>"};
        // A missing or unknown kind leaves autoText empty, and the slides then use their own
        // comment lines.
        const int32_t kind = Int(section, u"opt_setcommentstyle", -1);
        if (kind >= 0 && kind <= 4)
            autoText = kAuto[kind];
    }
    anchor = CommentAnchorOf(Raw(section, key(u"opt_compos", u"comm_position")));
    p.FontName = TIniList::ReadString(section, pre + u"font.name", u"Arial");
    p.FontSize = Float(section, pre + u"font.size", 18);
    if (!Finite(p.FontSize))
        p.FontSize = 18;
    p.FontStyle = ReadOldFontStyle(Raw(section, pre + u"font.style"));
    const UnicodeString align = TIniList::ReadString(section, key(u"opt_comm_align", u"comm_align"),
                                                     u"Center");
    p.Align = 1;
    for (int32_t i = 0; i < 3; ++i)
        if (SameText(align, kAlignNames[i]))
            p.Align = i;
    // A font size of 0 has no line spacing to scale: the spacing keeps its default.
    const double lineHeightKey = Int(section, pre + u"comm_height", 0);
    // The stored height is scaled by the font size: 9 at a size of 18 gives 9 * 140 / 18 = 70.
    p.LineSpacing = p.FontSize != 0 ? RoundEven(lineHeightKey * 140 / p.FontSize) : 0;
    p.TextColor = Int(section, pre + u"font.color", 0);
    p.ShadowAngle = 45;
    p.ShadowSize = 0;
    p.ShadowSpreadIndex = 0;
    p.ShadowOpacity = 100;
    p.Blur = false;
    // Needs font name, size and style already set in p. Only the line height is taken, so lines
    // left in p from a slide make no difference.
    const int32_t lh = MeasureTextBlock(p).LineHeight;
    // Shadow pixels relative to the line height, in percent, divided by 3: 2 pixels at a line
    // height of 20 give about 3.33.
    p.ShadowDistance = lh > 0 ? shadowPixels / lh * 100 / 3 : 0;
    if (isSlide)
        return;
    // The factor is 200 because positions span -100 to 100 across the screen: 5 pixels on a width
    // of 1000 give 1. A screen without a width leaves the caller's value.
    if (screen.Width > 0)
        offset = double(Int(section, u"opt_comm_offset", 5)) / screen.Width * 200;
    // Overwrites the show's default comment, even with an empty text; Convert448Project copies the
    // old value to "opt_defcomment1" before calling here.
    SetRaw(section, u"opt_defcomment", autoText);
    SetRaw(section, u"Comment_FontName", p.FontName);
    SetRaw(section, u"Comment_FontColor", Raw(section, u"opt_font.color").empty()
                                              ? UnicodeString(u"0")
                                              : Raw(section, u"opt_font.color"));
    SetRaw(section, u"Comment_Blur", u"0");
    SetRaw(section, u"Comment_Align", TIniList::ReadString(section, u"opt_comm_align", u"center"));
    SetInt(section, u"Comment_LinesSpacing", p.LineSpacing);
    SetRaw(section, u"Comment_FontStyle", FontStyleToText(p.FontStyle));
    if (screen.Height > 0)
        SetFloat(section, u"Comment_LineHeight", double(lh) / screen.Height * 100);
    if (screen.Width > 0)
        SetFloat(section, u"Comment_Offset", offset);
    SetRaw(section, u"Comment_Shadow", p.ShadowOn ? u"1" : u"0");
    // Within Convert448Project the size, opacity and distance written here are replaced later by
    // ConvertMainOptions448 from the "opt_MainShadow" keys. The slides' comments take their shadow
    // from p and are not affected.
    SetInt(section, u"Comment_ShadowSize", 0);
    SetRaw(section, u"Comment_ShadowColor", OldColorText(p.ShadowColor));
    SetInt(section, u"Comment_ShadowOpacity", 100);
    SetFloat(section, u"Comment_ShadowDistance", p.ShadowDistance);
    SetInt(section, u"Comment_ShadowAngle", 45);
    SetInt(section, u"Comment_ShadowSpreadIndex", 0);
}

void MakeTextComment448(TIniList* slide, int32_t anchor, double offset, double lineHeightPercent,
                        double aspect, const TInParams& p, const UnicodeString& name)
{
    // A comment object already in the slide is reused and keeps its name, GUID and modes; only a
    // new one gets them here. Everything after this block is written in both cases.
    TIniObject* comment = FindCommentObject(slide);
    if (!comment) {
        comment = TIniObject::Create(slide, name, u"TextComment");
        SetRaw(comment, u"GUID", OldLayoutServices().NewGuid());
        SetRaw(comment, u"FitMode", u"Cover");
        SetRaw(comment, u"PosMode", u"Percent");
        SetRaw(comment, u"CenterMode", u"Percent");
        SetInt(comment, u"DeltaTime1", 0);
        SetInt(comment, u"DeltaTime2", 0);
    }
    SetRaw(comment, u"SimpleBlure", p.Blur ? u"1" : u"0");
    SetRaw(comment, u"AutoFontQuality", u"1");
    // The lines joined by the old layout's line break inside quotes: a value of the document
    // holds no raw line breaks, and the later layouts turn "^&" into them.
    UnicodeString text = u"\"";
    for (size_t i = 0; i < p.Lines.size(); ++i)
        text += (i ? u"^&" : u"") + p.Lines[i];
    SetRaw(comment, u"Text", text + u"\"");
    const TTextBlockSize size = MeasureTextBlock(p);
    // A line without height gives no scale: the sizes that follow from it keep their defaults.
    const bool scaled = size.LineHeight > 0 && Finite(lineHeightPercent);
    // Percent of the screen height per measured pixel. With a line height of 20 standing for 2.5
    // percent, f is 0.125 and a block 60 high gets s = 7.5.
    const double f = scaled ? lineHeightPercent / size.LineHeight : 0;
    const double s = size.Height * f;
    if (scaled) {
        // The width is scaled like the height and then divided by the screen's aspect to become
        // percent of the width: 400 pixels * 0.125 / 1.25 = 40.
        if (aspect > 0 && Finite(aspect))
            SetFloat(comment, u"MaxVisibleWidth", size.Width * f / aspect);
        SetFloat(comment, u"MaxVisibleHeight", s);
    }
    SetRaw(comment, u"BitmapSize", IntToStr(size.Width) + u"," + IntToStr(size.Height));
    SetRaw(comment, u"ShadowEnable", p.ShadowOn ? u"1" : u"0");
    SetFloat(comment, u"ShadowSize", p.ShadowSize);
    SetRaw(comment, u"ShadowColor", OldColorText(p.ShadowColor));
    SetFloat(comment, u"ShadowOpacity", p.ShadowOpacity);
    SetFloat(comment, u"ShadowDistance", p.ShadowDistance);
    SetFloat(comment, u"ShadowAngle", p.ShadowAngle);
    SetInt(comment, u"ShadowSpreadIndex", p.ShadowSpreadIndex);
    SetRaw(comment, u"TextColor", OldColorText(p.TextColor));
    SetRaw(comment, u"FontName", p.FontName);
    SetRaw(comment, u"FontStyle", FontStyleToText(p.FontStyle));
    // Clamped because p may come from any caller and the value indexes a table of three.
    SetRaw(comment, u"TextAlign", kAlignNames[std::clamp(p.Align, 0, 2)]);
    SetInt(comment, u"LineSpacing", p.LineSpacing);
    // Also reused when present, so converting a slide with an existing comment does not add a
    // second key point.
    TIniObject* key = FirstOfType(comment, u"keypoint");
    if (!key)
        key = TIniObject::Create(comment, u"KeyPoint1", u"KeyPoint");
    SetInt(key, u"Time", 0);
    SetRaw(key, u"Origin", u"SlideBegin");
    SetInt(key, u"Angle", 0);
    SetInt(key, u"Opacity", 100);
    if (scaled) {
        SetFloat(key, u"ScaleX", s);
        SetFloat(key, u"ScaleY", s);
    }
    TPointF position, centre;
    // Fills both points from the anchor index and the offset. An offset that is no finite number
    // counts as 0, so no unreadable position is written.
    GetAnchorOffsets(anchor, float(Finite(offset) ? offset : 0), position, centre);
    SetRaw(key, u"Position", PairText(position.X, position.Y));
    SetRaw(key, u"CenterPos", PairText(centre.X, centre.Y));
}

// ---- Slides ----

void ConvertSlide448(TIniList* slide, TSize screen, bool notFullScreen, TInParams params,
                     int32_t anchor, double offset, UnicodeString autoText,
                     const UnicodeString& projectFile, bool manualShow, bool timerShow)
{
    // Must stand before UsePersonal is read into personal below: a show advanced by hand makes
    // each slide personal, which also gives it a background size. The parameters come by value, so
    // a slide's own comment style does not reach the next slide.
    if (manualShow) {
        SetRaw(slide, u"UsePersonal", u"1");
        SetRaw(slide, u"Pers_EndAction", u"pause");
    }
    const int32_t commentCount = Int(slide, u"CommentsCount", 0);
    params.Lines.clear();
    // An automatic text replaces the slide's own lines. It does not create a comment by itself:
    // the slide still needs a CommentsCount of at least 1, tested below.
    if (!autoText.empty()) {
        params.Lines.push_back(autoText);
    } else {
        const int32_t count = BoundedCount(commentCount, slide);
        for (int32_t i = 1; i <= count; ++i) {
            TIniItem* line = TIniList::FindKey(slide, u"Comment" + IntToStr(i));
            if (!line)
                break;
            params.Lines.push_back(TIniItem::GetValue(line));
        }
    }
    const TTextBlockSize size = MeasureTextBlock(params);
    // Taken from the show's font, before a personal style can replace params.
    const double lineHeightPercent =
        screen.Height > 0 ? double(size.LineHeight) * 100 / screen.Height : 0;
    const bool personal = Bool(slide, u"UsePersonal", false);
    if (commentCount >= 1) {
        if (personal && Bool(slide, u"Pers_TxtFont", false)) {
            // For a slide the style reader returns before it touches the offset, so this copy only
            // satisfies the signature and the show's offset is used for the comment.
            double ownOffset = offset;
            UnicodeString none;
            ConvertCommentStyle448(slide, params, anchor, ownOffset, screen, true, none);
        }
        const double aspect = screen.Height > 0 ? double(screen.Width) / screen.Height : 0;
        MakeTextComment448(slide, anchor, offset, lineHeightPercent, aspect, params,
                           u"TextComment");
    }
    if (personal)
        ConvertBackgroundSize448(slide, screen, projectFile, true);
    // A personal time of 0 in a show run by the timer meant waiting, so the slide gets a pause and
    // a time of 4 seconds. This has to happen before ConvertSlideTiming448 adds up the times. A
    // missing time counts as 0 here.
    if (personal && timerShow && Bool(slide, u"Pers_Timing", false) && Int(slide, u"Time", 0) == 0 &&
        Int(slide, u"TimeMS", 0) == 0) {
        SetRaw(slide, u"Pers_EndAction", u"pause");
        SetInt(slide, u"Time", 4);
    }
    std::vector<TOldGroup> groups;
    const int32_t groupCount = BoundedCount(Int(slide, u"GroupsCount", 0), slide);
    // Reading ends at the first group with none of its four keys, which keeps the vector without
    // gaps: "Group" + n is always at index n - 1, as the objects' Group values expect.
    for (int32_t n = 1; n <= groupCount; ++n) {
        const UnicodeString g = u"Group" + IntToStr(n);
        if (!HasKey(slide, g + u"_Left") && !HasKey(slide, g + u"_Top") &&
            !HasKey(slide, g + u"_Width") && !HasKey(slide, g + u"_Height"))
            break;
        const float leftPercent = float(StrToFloatAny(Raw(slide, g + u"_Left")));
        const float topPercent = float(StrToFloatAny(Raw(slide, g + u"_Top")));
        const float w = float(Int(slide, g + u"_Width", 0)), h = float(Int(slide, g + u"_Height", 0));
        TOldGroup r;
        // The percent applies to the space left beside the group, not to the whole screen: 50
        // percent on a width of 1000 with a group 200 wide gives 50 * 800 / 100 = 400.
        r.Left = leftPercent * (float(screen.Width) - w) / 100;
        r.Top = (float(screen.Height) - h) * topPercent / 100;
        r.Right = w + r.Left;
        r.Bottom = h + r.Top;
        groups.push_back(r);
    }
    TObjectContext c;
    c.Slide = slide;
    c.Groups = &groups;
    c.Screen = screen;
    c.NotFullScreen = notFullScreen;
    c.ProjectFile = projectFile;
    // Each kind is numbered on its own from 0 in the order of the old entries, so the names do not
    // repeat the old object numbers.
    int32_t images = 0, texts = 0, buttons = 0;
    const int32_t objectCount = BoundedCount(Int(slide, u"ObjectsCount", 0), slide);
    for (int32_t n = 1; n <= objectCount; ++n) {
        // A missing number is skipped and does not end the loop, unlike with comments and groups,
        // so objects behind a gap are still converted.
        const TIniItem* styleKey = TIniList::FindKey(slide, u"Object" + IntToStr(n) + u"_Style");
        if (!styleKey)
            continue;
        c.Prefix = u"object" + IntToStr(n) + u"_";
        switch (OldObjectKind(TIniItem::GetValue(styleKey))) {
        case TOldObjectKind::Picture:
            ConvertPicture448(TIniObject::Create(slide, u"Image" + IntToStr(images++), u"Image"),
                              c);
            break;
        case TOldObjectKind::Text:
        case TOldObjectKind::Hyperlink: {
            const bool link = OldObjectKind(TIniItem::GetValue(styleKey)) ==
                              TOldObjectKind::Hyperlink;
            ConvertTextObject448(TIniObject::Create(slide, u"Text" + IntToStr(texts++), u"Text"),
                                 c, link, false, notFullScreen);
            break;
        }
        case TOldObjectKind::Button:
            ConvertButton448(TIniObject::Create(slide, u"Button" + IntToStr(buttons++), u"Button"),
                             c);
            break;
        case TOldObjectKind::None:
            break;
        }
    }
}

// ---- Project options ----

void ConvertBackgroundSize448(TIniList* section, TSize screen, const UnicodeString& projectFile,
                              bool isSlide)
{
    // Writes the size of a background picture in percent of the screen, under "bsize" for a slide
    // and "opt_bsize" for the show.
    const UnicodeString key = UnicodeString(isSlide ? u"" : u"opt_") + u"bsize";
    const UnicodeString file =
        FindOldPicture(Raw(section, UnicodeString(isSlide ? u"" : u"opt_") + u"bname"), projectFile);
    int32_t w = 0, h = 0;
    const double sw = screen.Width, sh = screen.Height;
    if (!file.empty() && sw > 0 && sh > 0 && OldLayoutServices().ImageSize(file, w, h) && w > 0 &&
        h > 0) {
        // Crosswise: the picture is no wider than the screen.
        float p = sw * h >= double(w) * sh ? float(w / sw * 100) : float(h / sh * 100);
        // The smaller of the two ratios was taken above, here with a lower limit of 5: a picture
        // of 256 x 384 on 1024 x 768 gives 25, and one of 16 x 16 gives 5.
        p = std::max(p, 5.f);
        SetFloat(section, key, double(p));
        return;
    }
    // Used when no picture is named or found, its size cannot be read, or the screen has no size.
    SetInt(section, key, 10);
}

// Turns the old timing into one running sum of end times, one point per slide. The durations come
// from the differences of stored points or, without usable points, from the timer and each slide's
// own time. It reads switches that ConvertMainOptions448 settles first, so it must run after the
// slide loop there.
void ConvertSlideTiming448(TIniFile& project)
{
    TIniSection* main = MainSection(project);
    const int32_t synch = Int(main, u"opt_synch", 0);
    bool adv = Bool(main, u"opt_advsynch", false);
    SetInt(main, u"opt_syncmode", synch != 0 ? 1 : 0);
    // One duration per slide that is there: the count may claim any number.
    const int32_t n = std::clamp(Int(main, u"opt_slidescount", 0), 0, SlideSectionCount(project));
    std::vector<int64_t> durations(size_t(n), 0);
    const int64_t interval = TimerInterval448(main);
    std::vector<int64_t> points;
    if (synch > 0 && adv) {
        const int32_t k = BoundedCount(Int(main, u"opt_synch_count", 0), main);
        for (int32_t i = 1; i <= k; ++i)
            points.push_back(TIniItem::GetInteger(main->FindKeyNumbered(u"opt_synchpos", i), 0));
        // A single point of 0 makes the whole list unusable: adv is dropped and the durations come
        // from the timer instead.
        if (std::find(points.begin(), points.end(), 0) != points.end()) {
            adv = false;
            points.clear();
        }
        // In this mode no more points than slides are kept; in the others the loop below ignores
        // the surplus by its own limit.
        if (adv && synch == 1) {
            if (n < 1)
                points.clear();
            else if (points.size() > size_t(n))
                points.resize(size_t(n));
        }
    }
    if (synch > 0 && adv && !points.empty()) {
        // Points are running times, so a duration is the distance to the point before: 3000 and
        // 7000 give 3000 and 4000. Slides without a point keep 0.
        for (size_t i = 0; i < points.size() && i < durations.size(); ++i)
            durations[i] = points[i] - (i ? points[i - 1] : 0);
        // The last slide gets the plain interval whatever its point said.
        if (!durations.empty())
            durations.back() = interval;
    } else {
        const bool transitions = HasShowTransitions(main);
        for (int32_t i = 0; i < n; ++i) {
            TIniSection* slide = SlideSection(project, i + 1);
            int64_t d = interval;
            // A slide's own time replaces the interval, but the transition time is added in both
            // cases.
            if (slide && Bool(slide, u"UsePersonal", false) && Bool(slide, u"Pers_Timing", false))
                d = int64_t(Int(slide, u"Time", 1)) * 1000 + Int(slide, u"TimeMs", 0);
            durations[size_t(i)] = d + SlideEffectTime448(project, main, transitions, i);
        }
    }
    // One less than the number of slides, never below 0, while "opt_synch_pointscount" holds all
    // of them.
    SetInt(main, u"opt_synch_count", std::max(n - 1, 0));
    SetInt(main, u"opt_synch_pointscount", n);
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        // The sum is kept in the 32-bit range after each addition, since the value is written as
        // such. Durations 3000, 4000 and 1000 give the points 3000, 7000 and 8000, replacing the
        // old ones, which were read before.
        sum = std::clamp<int64_t>(sum + durations[size_t(i)], INT32_MIN, INT32_MAX);
        SetInt(main, u"opt_synchpos" + IntToStr(i + 1), int32_t(sum));
    }
}

// Carries two show-wide settings over to each slide's main picture. Those pictures are made by
// ConvertSlidePicture, so this must run after the slides are converted.
void ApplyScaleAndShadow448(TIniFile& project)
{
    TIniSection* main = TIniFile::FindSection(&project, u"main");
    if (!main)
        return;
    const int32_t percent = Int(main, u"opt_scrpercent", 100);
    const bool shadow = Bool(main, u"opt_Shadow", false);
    const int32_t count = Int(main, u"opt_slidescount", 0);
    for (int32_t i = 1; i <= count; ++i) {
        // The count is not limited beforehand; the first number without a section ends the loop.
        TIniSection* slide = SlideSection(project, i);
        if (!slide)
            break;
        TIniObject* picture = MainPictureOf(slide);
        TIniObject* key = picture ? OnlyKeyPoint(picture) : nullptr;
        if (!key)
            continue;
        // Only a reduction is written; at 100 or more the picture keeps the scale the slide
        // converter gave it.
        if (percent < 100) {
            SetInt(key, u"ScaleX", percent);
            SetInt(key, u"ScaleY", percent);
        }
        if (shadow) {
            // The old switch turned the shadow on; options the file never had take the
            // project's defaults rather than empty values.
            SetRaw(picture, u"ShadowEnable", u"1");
            for (const TGlobalShadowKey& k : kGlobalShadowKeys)
                SetRaw(picture, k.Name,
                       TIniList::ReadString(main, u"opt_global_" + UnicodeString(k.Name),
                                            k.Default));
        }
    }
}

// Applies the changes of the single old layouts by the file's version number, oldest values first,
// then settles each slide's personal switches, the timing and the main pictures. It reads
// "MinorVersion" but does not write it, so the caller sets the new number afterwards.
void ConvertMainOptions448(TIniFile& project)
{
    TIniSection* main = MainSection(project);
    const int32_t mv = Int(main, u"MinorVersion", 0);
    const int32_t timerSec = Int(main, u"opt_timerint", 1);
    const int32_t timerMs = Int(main, u"opt_TimerMs", 0);
    const UnicodeString bstyle = TIniList::ReadString(main, u"opt_bstyle", u"1");
    const UnicodeString bname = TIniList::ReadString(main, u"opt_bname", u"0");
    const int32_t bcolor1 = Int(main, u"opt_bcolor1", 0), bcolor2 = Int(main, u"opt_bcolor2", 0);
    const int32_t bcolorstyle = Int(main, u"opt_bcolorstyle", 1);
    // Must come before the next block, which reads both keys. The default length gives 17 *
    // 1.5555, rounded to 26.
    if (mv < 7) {
        SetInt(main, u"opt_MainShadowLength",
               RoundEven(Int(main, u"opt_MainShadowLength", 17) * 1.5555));
        SetInt(main, u"opt_MainShadowOffSet", 2);
    }
    // The old lengths become percent of fixed bases: opacity 130 / 2.55 gives 51, a length of 26
    // gives about 7.43 and an offset of 2 about 0.36.
    if (mv < 10) {
        const double l = Int(main, u"opt_MainShadowLength", 17);
        const double o = Int(main, u"opt_MainShadowOffSet", 10);
        const double p = Int(main, u"opt_MainShadowOpacity", 130);
        SetInt(main, u"Comment_ShadowOpacity", RoundEven(p / 2.55));
        SetRaw(main, u"Comment_ShadowSize", Float6Text(double(float(l / 350 * 100))));
        SetRaw(main, u"Comment_ShadowDistance", Float6Text(double(float(o / 550 * 100))));
    }
    SetRaw(main, u"opt_usemusic", u"1");
    // The oldest files name a single piece of music, which becomes a list with one entry.
    if (mv < 2) {
        const UnicodeString music = Raw(main, u"opt_music");
        if (!music.empty()) {
            SetRaw(main, u"opt_usemusic", u"1");
            SetInt(main, u"opt_music_count", 1);
            SetRaw(main, u"opt_music1", music);
        }
    }
    if (mv < 9 && HasKey(main, u"opt_runapponexitfn"))
        SetRaw(main, u"opt_runapponexitfn", QuotedProgram(Raw(main, u"opt_runapponexitfn")));
    // -1 stands for a missing key. Coming from Convert448Project the count is already set, and
    // "opt_defcomment" by then holds the automatic text, so this must not run again.
    if (Int(main, u"opt_defcomment_count", -1) == -1) {
        SetInt(main, u"opt_defcomment_count", 1);
        SetRaw(main, u"opt_defcomment1", Raw(main, u"opt_defcomment"));
    }
    if (Int(main, u"opt_fx_mosaic_dx", -1) == -1) {
        SetInt(main, u"opt_fx_mosaic_dx", 8);
        SetInt(main, u"opt_fx_mosaic_dy", 8);
        SetInt(main, u"opt_fx_mosaic_sc", 10);
    }
    // Both counts may be present; the larger is kept, so no entry of the longer list is cut off.
    SetInt(main, u"opt_fx_neweffectscount",
           std::max(Int(main, u"opt_fx_effectscount", 0), Int(main, u"opt_fx_neweffectscount", 0)));
    SetInt(main, u"opt_nav_viewscale", 9);
    SetRaw(main, u"opt_nav_schema", u"Sky style");
    SetRaw(main, u"opt_nav_showbg", u"1");
    SetInt(main, u"opt_nav_hue", 0);
    SetRaw(main, u"opt_nav_offset", u"1.5");
    SetInt(main, u"opt_nav_fadein", 400);
    SetInt(main, u"opt_nav_hidefadeout", 800);
    // The limited count is also the one written, so the new list states exactly as many buttons as
    // it gets entries.
    const int32_t buttons = BoundedCount(Int(main, u"opt_cpbuttons_count", 0), main);
    std::vector<UnicodeString> names;
    for (int32_t i = 1; i <= buttons; ++i)
        names.push_back(MapNavButtonName(
            TIniList::ReadString(main, u"opt_cpbutton" + IntToStr(i), u"Error")));
    SetInt(main, u"opt_newnavbuttons_count", buttons);
    for (int32_t i = 1; i <= buttons; ++i)
        SetRaw(main, u"opt_newnavbutton" + IntToStr(i), names[size_t(i - 1)]);
    const int32_t slides = std::clamp(Int(main, u"opt_slidescount", 0), 0, SlideSectionCount(project));
    for (int32_t i = 1; i <= slides; ++i) {
        TIniSection* slide = SlideSection(project, i);
        // A slide that is not personal keeps its keys untouched, as the readers of these switches
        // test UsePersonal first.
        if (!slide || !Bool(slide, u"UsePersonal", false))
            continue;
        // Before version 8 there was one switch for everything. All three parts are turned on
        // here, and the comparison further down turns off those that do not differ from the show.
        if (mv < 8) {
            SetRaw(slide, u"Pers_Timing", u"1");
            SetRaw(slide, u"Pers_Fon", u"1");
            SetRaw(slide, u"Pers_Effect", u"1");
        }
        if (mv < 9 && HasKey(slide, u"RunAppFN"))
            SetRaw(slide, u"RunAppFN", QuotedProgram(Raw(slide, u"RunAppFN")));
        int32_t effectClass = Int(slide, u"Effect_Class", -1);
        UnicodeString effectType = TIniList::ReadString(slide, u"Effect_Type", u"-1");
        // Only when both new keys are absent or unset is the single old effect number translated,
        // so an effect already stored in the new form is kept.
        if (mv < 6 && effectClass == -1 && effectType == u"-1") {
            OldEffectClassAndType(Int(slide, u"Effect", -1), effectClass, effectType);
            SetInt(slide, u"Effect_Class", effectClass);
            SetRaw(slide, u"Effect_Type", effectType);
        }
        bool personalTiming = Bool(slide, u"Pers_Timing", false);
        if (mv < 8) {
            // Missing keys default to the show's timer, so a slide without its own time compares
            // as equal and loses its personal timing.
            if (Int(slide, u"Time", timerSec) == timerSec && Int(slide, u"TimeMs", timerMs) == timerMs)
                personalTiming = false;
            const UnicodeString style = TIniList::ReadString(slide, u"bstyle", bstyle);
            if (style == bstyle) {
                // Which values count depends on the style: "1" and "2" compare the picture name,
                // "3" the colours. With another style the background stays personal even when the
                // style matches the show's.
                const bool samePicture = (style == u"1" || style == u"2") &&
                                         TIniList::ReadString(slide, u"bname", bname) == bname;
                const bool sameColors = style == u"3" && Int(slide, u"bcolor1", bcolor1) == bcolor1 &&
                                        Int(slide, u"bcolor2", bcolor2) == bcolor2 &&
                                        Int(slide, u"bcolorstyle", bcolorstyle) == bcolorstyle;
                if (samePicture || sameColors)
                    SetRaw(slide, u"Pers_Fon", u"0");
            }
            if (effectClass == -1 && effectType == u"-1")
                SetRaw(slide, u"Pers_Effect", u"0");
        }
        SetRaw(slide, u"Pers_Timing", personalTiming ? u"1" : u"0");
    }
    // Stands after the slide loop because the durations depend on Pers_Timing, Pers_Effect and
    // Effect_Class as settled there.
    if (mv < 10)
        ConvertSlideTiming448(project);
    ApplyScaleAndShadow448(project);
}

void Convert448Project(TIniFile& project, const UnicodeString& projectFile, TSize screen)
{
    // A file without a version number counts as 0 and goes through all the changes; one at 10 or
    // above is left as it is.
    TIniSection* main = MainSection(project);
    if (Int(main, u"MinorVersion", 0) >= 10)
        return;
    // Keeps one cache of measured lines for the whole conversion, since params and many lines
    // repeat from slide to slide.
    TMeasureCacheScope measured;
    auto converter = New<TKovSlideConverter>();
    const bool notFullScreen = !Bool(main, u"opt_scr_full", false);
    ConvertBackgroundSize448(main, screen, projectFile, false);
    // The comment style below writes the automatic text over "opt_defcomment": the show's own
    // default comment moves to the comment list first, or it would be lost.
    if (Int(main, u"opt_defcomment_count", -1) == -1) {
        SetInt(main, u"opt_defcomment_count", 1);
        SetRaw(main, u"opt_defcomment1", Raw(main, u"opt_defcomment"));
    }
    TInParams params;
    int32_t anchor = 1;
    double offset = 0;
    UnicodeString autoText;
    // Reads the show's style once; the slides below receive params, anchor, offset and autoText as
    // their starting point.
    ConvertCommentStyle448(main, params, anchor, offset, screen, false, autoText);
    const bool noSynch = Int(main, u"opt_synch", 0) == 0;
    const bool timer = Bool(main, u"opt_usetimer", false);
    const bool adv = Bool(main, u"opt_advsynch", false);
    // Without synchronisation, a show either waits for the viewer (no timer) or runs by the timer.
    // The two flags exclude each other, and ConvertSlide448 sets its pauses by them.
    const bool manualShow = noSynch && !timer;
    const bool timerShow = noSynch && timer && !adv;
    if (noSynch && !adv)
        SetRaw(main, u"opt_synchpermitcontrol", u"1");
    ForEachSlide(&project, [&](TIniSection* slide, int32_t) {
        // Remembers the last block so that a picture added by ConvertSlidePicture can be told from
        // one already there. Null means the slide had no blocks.
        TIniObject* before = nullptr;
        for (TIniObject* o = slide->GetFirstObject(); o; o = slide->GetNextObject(o))
            before = o;
        // Runs before ConvertSlide448 so that the main picture stands ahead of the comment and the
        // free objects; MainPictureOf relies on finding it first.
        converter->ConvertSlidePicture(slide, notFullScreen);
        TIniObject* last = nullptr;
        for (TIniObject* o = slide->GetFirstObject(); o; o = slide->GetNextObject(o))
            last = o;
        if (last && last != before) {
            // The conversion's own GUIDs and a picture lying beside the project by its name.
            SetRaw(last, u"GUID", OldLayoutServices().NewGuid());
            SetRaw(last, u"ImageName", StoredPictureName(Raw(last, u"ImageName"), projectFile));
        }
        ConvertSlide448(slide, screen, notFullScreen, params, anchor, offset, autoText,
                        projectFile, manualShow, timerShow);
    });
    // Follows the slides because it needs their main pictures and the times that ConvertSlide448
    // put in place of 0.
    ConvertMainOptions448(project);
    // Written last: ConvertMainOptions448 picks its changes by the old number and would skip them
    // all if 10 stood there already.
    SetInt(main, u"MinorVersion", 10);
}

}  // namespace kov
