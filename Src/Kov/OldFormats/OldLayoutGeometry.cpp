// OldLayoutGeometry - object geometry of older layouts: pixel placement and sizes become fit
// modes and relative positions, keyframe scales follow, and shadows, borders and crops become
// relative units.
#include "ButtonGenerator2.h"
#include "OldLayoutLadder.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qyFileUtils.h"
#include <cmath>
#include <map>

namespace kov::oldlayout {

namespace {

// Yields an empty size unless the key holds exactly two whole numbers. INT32_MIN stands for an
// unreadable field, so a stored 0 or negative number still passes through and callers must test
// the sides they divide by.
TSize ReadSizeKey(TIniList* o, const UnicodeString& key)
{
    const std::vector<UnicodeString> f = SplitFields(Raw(o, key));
    if (f.size() != 2)
        return {};
    const int32_t w = FieldInt(f[0], INT32_MIN), h = FieldInt(f[1], INT32_MIN);
    if (w == INT32_MIN || h == INT32_MIN)
        return {};
    return {w, h};
}

// Gives the position of the matching name in the list, or def when none matches. With the fit
// names, "Cover" gives 2, while a missing or unknown FitMode gives 1 and so counts as "PlaceInto".
int32_t IndexAmong(const UnicodeString& v, std::initializer_list<const char16_t*> names,
                   int32_t def)
{
    int32_t i = 0;
    for (const char16_t* n : names) {
        if (SameText(v, n))
            return i;
        ++i;
    }
    return def;
}

int32_t FitIndex(TIniList* o) { return IndexAmong(Raw(o, u"FitMode"), {u"None", u"PlaceInto", u"Cover"}, 1); }
int32_t PosIndex(TIniList* o) { return IndexAmong(Raw(o, u"PosMode"), {u"Absolute", u"Percent"}, 1); }

// The height of a button theme's right-bottom tile, read once per theme and conversion.
int32_t ThemeHeight(TLadder& l, const UnicodeString& theme)
{
    if (auto it = l.ThemeHeights.find(theme); it != l.ThemeHeights.end())
        return it->second;
    int32_t h = 0;
    if (!l.ButtonsFolder.empty()) {
        auto ini = New<TIniFile>();
        try {
            if (ini->LoadFromFile(IncludeTrailingBackslash(l.ButtonsFolder) + theme + u"/btn.ini"))
                h = ParseBtnIniString(ini->ReadString(u"NormalState", u"RightBottom", u"")).Bottom;
        } catch (const std::exception&) {
            h = 0;
        }
    }
    // A height of 0 is stored as well, so a theme that can't be read costs only one attempt per
    // conversion.
    l.ThemeHeights[theme] = h;
    return h;
}

// The height comes from the theme; the width is the largest of that height, the minimum width and
// the caption's width plus an offset. With height 60, ScaleX 50, BtnOffsetX 100, BtnMinWidth 100
// and a 200 x 40 caption, inner is 60 - 30 = 30 and the width 60 + 30 * 200 / 40 = 210.
TSize ButtonPixelSize(TLadder& l, TIniList* button)
{
    UnicodeString theme = Raw(button, u"Theme");
    // The default applies only when the key is absent; a Theme key that is present but empty is
    // used as it stands.
    if (!HasKey(button, u"Theme"))
        theme = u"aqua";
    const float h = float(ThemeHeight(l, theme));
    if (h <= 0)
        return {};
    TIniObject* text = FirstOfType(button, u"text");
    TIniObject* first = text ? text->GetFirstObject() : nullptr;
    if (!text || !IsKeyframe(first)) {
        GetLog()->WriteLine(u"Project conversion: a button \"" + button->GetName() +
                            u"\" without its text or its text's keyframe is left as it is.");
        return {};
    }
    const TSize ts = ReadSizeKey(text, u"BitmapSize");
    const float scale = float(Float(first, u"ScaleX", 50));
    const float offset = float(Float(button, u"BtnOffsetX", 100));
    const float minWidth = float(Float(button, u"BtnMinWidth", 100));
    float w = h;
    w = std::max(w, float(RoundEven(double(h * minWidth / 100))));
    if (ts.Height != 0) {
        const float inner = h - float(RoundEven(double(h * (100 - scale) / 100)));
        w = std::max(w, float(RoundEven(double(h * offset / 100 +
                                                inner * float(ts.Width) / float(ts.Height)))));
    }
    return {RoundEven(double(w)), int32_t(h)};
}

// Gives the natural pixel size that the conversions below divide by. Types not named here are
// measured through their ImageName, and a file that can't be resolved or measured gives an empty
// size.
TSize ObjectPixelSize(TLadder& l, TIniList* o)
{
    if (IsType(o, u"button"))
        return ButtonPixelSize(l, o);
    if (IsType(o, u"box") || IsType(o, u"frame"))
        return ReadSizeKey(o, u"Size");
    if (IsType(o, u"text") || IsType(o, u"textcomment"))
        return ReadSizeKey(o, u"BitmapSize");
    const UnicodeString file = l.ResolveProjectFile(Raw(o, u"ImageName"));
    int32_t w = 0, h = 0;
    if (file.empty() || !l.Services->ImageSize(file, w, h) || w < 0 || h < 0)
        return {};
    return {w, h};
}

bool HasAbsolutePlacement(TIniList* node)
{
    bool found = false;
    WalkObjects(node, true, [&](TIniObject* o, TIniList*) {
        if (!found && (FitIndex(o) == 0 || PosIndex(o) == 0))
            found = true;
    });
    return found;
}

// Turns scales in percent of the object's own pixels into percent of its size when fitted into the
// parent, and pixel positions into units of which 200 span the parent. The divisors are checked
// first; if one is 0, the keyframes keep their numbers.
void ConvertKeyframeScales(TIniList* o, TSize size, TSize parent, bool fitNone, bool posAbsolute)
{
    if (parent.Width == 0 || size.Height == 0 || parent.Height == 0)
        return;
    const float w = float(size.Width), h = float(size.Height);
    const float pw = float(parent.Width), ph = float(parent.Height);
    for (TIniObject* k : Blocks(o)) {
        if (!IsKeyframe(k))
            continue;
        if (fitNone) {
            const float sx = float(Float(k, u"ScaleX", 100)), sy = float(Float(k, u"ScaleY", 100));
            // An object relatively wider than its parent is limited by the parent's width,
            // otherwise by its height. A 400 x 200 object at 100 in a 1600 x 900 parent gets 400 *
            // 100 / 1600 = 25, which is again 400 pixels of the fitted 1600.
            if (pw / ph < w / h) {
                SetFloat(k, u"ScaleX", double(w * sx / pw));
                SetFloat(k, u"ScaleY", double(w * sy / pw));
            } else {
                SetFloat(k, u"ScaleX", double(h * sx / ph));
                SetFloat(k, u"ScaleY", double(h * sy / ph));
            }
        }
        if (posAbsolute) {
            const std::vector<UnicodeString> f = SplitFields(Raw(k, u"Position"));
            const float x = f.size() == 2 ? float(FieldFloat(f[0], 0)) : 0.f;
            const float y = f.size() == 2 ? float(FieldFloat(f[1], 0)) : 0.f;
            // In a parent 1600 wide, x = 400 becomes 50. A position without exactly two fields is
            // treated as 0,0.
            SetRaw(k, u"Position", FloatText(double(x / pw * 200)) + u"," +
                                       FloatText(double(y / ph * 200)));
        }
    }
}

void ConvertPlacement(TLadder& l, TIniList* node, TSize parent, bool topLevel, int32_t depth)
{
    if (depth >= kMaxWalkDepth)
        return;
    for (TIniObject* o : Blocks(node)) {
        if (IsKeyframe(o))
            continue;
        // Both modes must be read before the writes below replace them, because the keyframe
        // conversion still depends on the old values.
        const int32_t fit = FitIndex(o), pos = PosIndex(o);
        if (fit == 0)
            SetRaw(o, u"FitMode", u"PlaceInto");
        SetRaw(o, u"PosMode", u"Percent");
        if (fit == 0 && topLevel)
            l.FixedSize = true;
        // The size is taken before the recursion: a button's width depends on the ScaleX of its
        // text's first keyframe, which the recursive call may rewrite. The same size then serves
        // as the parent for the children.
        const TSize size = ObjectPixelSize(l, o);
        ConvertKeyframeScales(o, size, parent, fit == 0, pos == 0);
        ConvertPlacement(l, o, size, false, depth + 1);
    }
}

// Rescales shadow sizes to the object's dimensions, working down the tree to kMaxWalkDepth. A
// missing ShadowEnable counts as on for texts but off for buttons.
void ConvertShadowSizes(TLadder& l, TIniList* node, int32_t depth)
{
    if (depth >= kMaxWalkDepth)
        return;
    for (TIniObject* b : Blocks(node)) {
        if ((IsType(b, u"text") || IsType(b, u"textcomment")) && Bool(b, u"ShadowEnable", true)) {
            const TSize size = ReadSizeKey(b, u"BitmapSize");
            TOldTextParams p;
            if (HasKey(b, u"FontName"))
                p.FontName = Raw(b, u"FontName");
            p.FontSize = Float(b, u"FontSize", 72);
            p.FontStyle = Raw(b, u"FontStyle");
            p.Align = IndexAmong(Raw(b, u"TextAlign"), {u"Left", u"Center", u"Right"}, 1);
            p.LineSpacing = Int(b, u"LineSpacing", 0);
            const int32_t lineHeight = l.Services->LineHeight(p);
            // A text whose lines have no height keeps its shadow as it is.
            if (lineHeight > 0)
                SetFloat(b, u"ShadowSize",
                         std::sqrt(double(size.Width) * double(size.Height)) *
                             Float(b, u"ShadowSize", 16) / lineHeight);
        } else if (IsType(b, u"button") && Bool(b, u"ShadowEnable", false)) {
            const TSize size = ButtonPixelSize(l, b);
            // Only the proportions matter here: a 240 x 60 button doubles its shadow size, since
            // the root of 4 is 2.
            if (size.Height > 0)
                SetFloat(b, u"ShadowSize", std::sqrt(double(float(size.Width) / float(size.Height))) *
                                               Float(b, u"ShadowSize", 16));
        }
        ConvertShadowSizes(l, b, depth + 1);
    }
}

// Rebases button scales from the parent's width to its height. Only the two cases where the fit is
// governed by the width need this; in the others the fitted button already has the parent's
// height.
void FitButtonKeyframes(TIniList* o, TSize size, TSize parent, int32_t fit)
{
    if (size.Height == 0 || parent.Height == 0 || size.Width == 0)
        return;
    const float w = float(size.Width), h = float(size.Height);
    const float pw = float(parent.Width), ph = float(parent.Height);
    const bool apply = (fit == 1 && pw / ph < w / h) || (fit == 2 && pw / ph >= w / h);
    if (!apply)
        return;
    // This is the height of the button when stretched to the parent's width, as a share of the
    // parent's height. For 400 x 100 in 800 x 600 it is 200 / 600, so a scale of 90 becomes 30.
    const float k = (pw * h / w) / ph;
    for (TIniObject* kf : Blocks(o)) {
        if (!IsKeyframe(kf))
            continue;
        const float sx = float(Float(kf, u"ScaleX", 100)), sy = float(Float(kf, u"ScaleY", 100));
        SetFloat(kf, u"ScaleY", double(sy * k));
        SetFloat(kf, u"ScaleX", double(sx * k));
    }
}

void ConvertButtonScales(TLadder& l, TIniList* node, TSize parent, int32_t depth)
{
    if (depth >= kMaxWalkDepth)
        return;
    for (TIniObject* o : Blocks(node)) {
        if (IsKeyframe(o))
            continue;
        const TSize size = ObjectPixelSize(l, o);
        if (IsType(o, u"button"))
            FitButtonKeyframes(o, size, parent, FitIndex(o));
        ConvertButtonScales(l, o, size, depth + 1);
    }
}

}  // namespace

// FixedSize is cleared here, raised by ConvertPlacement for a top-level object with FitMode
// "None", and read only after the last slide. A slide without absolute modes is left untouched.
void Step11Placement(TLadder& l)
{
    l.FixedSize = false;
    ForEachSlide(l.Doc, [&](TIniSection* slide, int32_t) {
        if (HasAbsolutePlacement(slide))
            ConvertPlacement(l, slide, {l.ScreenW, l.ScreenH}, true, 0);
    });
    if (l.FixedSize && l.FullScreen)
        SetRaw(l.Main, u"opt_scr_fullfixedsize", u"1");
}

void Step12Shadows(TLadder& l)
{
    ForEachSlide(l.Doc, [&](TIniSection* slide, int32_t) { ConvertShadowSizes(l, slide, 0); });
}

void Step14Buttons(TLadder& l)
{
    ForEachSlide(l.Doc, [&](TIniSection* slide, int32_t) {
        bool hasButton = false;
        WalkObjects(slide, true, [&](TIniObject* o, TIniList*) {
            hasButton = hasButton || IsType(o, u"button");
        });
        // Slides without a button are skipped, which spares measuring their other objects.
        if (hasButton)
            ConvertButtonScales(l, slide, {l.ScreenW, l.ScreenH}, 0);
    });
}

// Expresses crops and borders in percent of the picture's height, for both axes. Right and bottom
// also change from coordinates to distances from the far edges: in an 800 x 600 picture,
// 60,30,740,570 becomes 10,5,10,5.
void Step15Crops(TLadder& l)
{
    ForEachSlide(l.Doc, [&](TIniSection* slide, int32_t) {
        WalkObjects(slide, false, [&](TIniObject* o, TIniList*) {
            if (!IsType(o, u"image") && !IsType(o, u"mainimage"))
                return;
            const TSize size = ObjectPixelSize(l, o);
            // Without a usable size there is nothing to divide by, so this object gets a fixed
            // border and no crop, and the walk goes on.
            if (size.Width < 1 || size.Height < 1) {
                SetRaw(o, u"BorderWidth", u"3.4");
                SetRaw(o, u"CropRect", u"0,0,0,0");
                return;
            }
            const std::vector<UnicodeString> f = SplitFields(Raw(o, u"CropRect"));
            float r[4] = {0, 0, 0, 0};
            if (f.size() == 4)
                for (int i = 0; i < 4; ++i)
                    r[i] = float(FieldFloat(f[i], 0));
            const float w = float(size.Width), h = float(size.Height);
            // All zeros means no crop and must stay so; the formula would turn the zero right and
            // bottom into insets of the whole picture.
            if (r[0] != 0 || r[1] != 0 || r[2] != 0 || r[3] != 0)
                SetRaw(o, u"CropRect",
                       JoinFields({FloatText(double(r[0] / h * 100)), FloatText(double(r[1] / h * 100)),
                                   FloatText(double((w - r[2]) / h * 100)),
                                   FloatText(double((h - r[3]) / h * 100))}));
            const float border = float(Int(o, u"BorderWidth", 20));
            SetFloat(o, u"BorderWidth", double(border / h * 100));
        });
    });
}

// Reduces a six-field crop to four, so that a,b,c,d,e,f becomes e,b,f,d. Any other field count is
// left alone, so a second run changes nothing.
void ReorderCropRect(TIniList* section)
{
    WalkObjects(section, false, [](TIniObject* o, TIniList*) {
        if (!IsType(o, u"Image"))
            return;
        const std::vector<UnicodeString> f = SplitFields(Raw(o, u"CropRect"));
        if (f.size() == 6)
            SetRaw(o, u"CropRect", JoinFields({f[4], f[1], f[5], f[3]}));
    });
}

// Splits AspectParams into an Aspect key on the object and zoom and offsets on its keyframes. The
// old key is removed even when the keyframes then need no change.
void ConvertAspectParams(TIniList* root)
{
    WalkObjects(root, false, [](TIniObject* o, TIniList*) {
        if (!IsType(o, u"video") && !IsType(o, u"image"))
            return;
        const std::vector<UnicodeString> f = SplitFields(Raw(o, u"AspectParams"));
        const float zoom = float(f.size() > 1 ? FieldFloat(f[1], 100) : 100);
        const float offX = float(f.size() > 2 ? FieldFloat(f[2], 0) : 0);
        const float offY = float(f.size() > 3 ? FieldFloat(f[3], 0) : 0);
        SetFloat(o, u"Aspect", FieldFloat(f[0], 0));
        RemoveKey(o, u"AspectParams");
        // The negated comparison also rejects a zoom that is not a number, and it keeps the
        // division below away from zero.
        if (!Bool(o, u"EnableAspect", false) || !(zoom > 0.000001f))
            return;
        // A zoom of 100 without offsets is neutral, so no keys are written to the keyframes.
        if (std::fabs(zoom - 100) <= 0.000001f && std::fabs(offX) <= 0.000001f &&
            std::fabs(offY) <= 0.000001f)
            return;
        for (TIniObject* k : Blocks(o)) {
            if (!IsKeyframe(k))
                continue;
            // The zoom is inverted around 100: 200 becomes 50, and 50 becomes 200.
            SetFloat(k, u"Zoom", double(10000 / zoom));
            SetFloat(k, u"OffsX", double(offX));
            SetFloat(k, u"OffsY", double(offY));
        }
    });
}

}  // namespace kov::oldlayout
