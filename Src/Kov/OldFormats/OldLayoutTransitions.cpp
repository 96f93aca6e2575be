// OldLayoutTransitions - transitions of older layouts: the show's allowed variants and each
// slide's class and type become "TheEffect" blocks, first in an intermediate form of one value
// per family, then in the catalogue form; custom transition sources become "effect_" sections.
#include "OldLayoutLadder.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qyFileUtils.h"
#include <array>
#include <filesystem>
#include <functional>

namespace kov::oldlayout {

namespace {

using TFlag = std::function<bool(int32_t k)>;

// The first argument becomes the leftmost character. The order of arguments in the callers is
// therefore part of the stored format and cannot be rearranged.
UnicodeString Bits(std::initializer_list<bool> bits)
{
    UnicodeString s;
    for (bool b : bits)
        s.push_back(b ? u'1' : u'0');
    return s;
}

// Both ends of the range are included.
bool AnyOf(const TFlag& f, int32_t from, int32_t to)
{
    for (int32_t k = from; k <= to; ++k)
        if (f(k))
            return true;
    return false;
}

// The two-character action field and the direction bits of a family from its flag sets.
UnicodeString CurlingValue(const TFlag& a, const TFlag& b)
{
    // Variants 1 to 4 set the first action character and 5 to 8 the second, whichever of the two
    // sets they come from.
    const UnicodeString action =
        Bits({AnyOf(a, 1, 4) || AnyOf(b, 1, 4), AnyOf(a, 5, 8) || AnyOf(b, 5, 8)});
    // Variants k and k + 4 share one direction bit, since the action field already tells them
    // apart. With only a(6) set the result is "01,01000000".
    return action + u"," +
           Bits({b(5) || b(1), a(6) || a(2), b(6) || b(2), a(5) || a(1), a(7) || a(3),
                 b(8) || b(4), a(8) || a(4), b(7) || b(3)});
}

// d: digits, lt: letters, c1 and c2: the two variants of the first class.
UnicodeString HourhandValue(const TFlag& d, const TFlag& lt, bool c1, bool c2)
{
    auto e = [&](int32_t k) { return d(k) || lt(k); };
    // Digits set the first action character and letters the second, while both use the same
    // direction bits. Digit 1 gives "10,010000000", letter c (k = 3) gives "01,000000010", and c2
    // alone gives "01,000010000".
    return Bits({c1 || AnyOf(d, 1, 8), c2 || AnyOf(lt, 1, 8)}) + u"," +
           Bits({e(8), e(1), e(5), e(4), c1 || c2, e(2), e(7), e(3), e(6)});
}

// The odd variants of both sets come first, then the even ones: b(1) alone gives "00100000".
UnicodeString GatesBits(const TFlag& a, const TFlag& b)
{
    return Bits({a(1), a(3), b(1), b(3), a(2), a(4), b(2), b(4)});
}
// The variants are interleaved in a fixed order: a(2) alone gives "00010000".
UnicodeString PageBits(const TFlag& a, const TFlag& b)
{
    return Bits({b(2), a(4), b(3), a(2), a(1), b(4), a(3), b(1)});
}
// The order is 4, 2, 1, 3, so variant 1 alone gives "0010".
UnicodeString FourBits(const TFlag& a) { return Bits({a(4), a(2), a(1), a(3)}); }

// Reads a main key and removes it (the old keys leave nothing behind).
UnicodeString Take(TIniList* list, const UnicodeString& key)
{
    const UnicodeString v = Raw(list, key);
    RemoveKey(list, key);
    return v;
}
double TakeFloat(TIniList* list, const UnicodeString& key, double def)
{
    const double v = Float(list, key, def);
    RemoveKey(list, key);
    return v;
}

// One row of the transition catalogue, from which Step25Transitions builds a block. It ties the
// intermediate comma-separated value to the named keys of the final form.
struct TFamily {
    const char16_t* Name;
    const char16_t* StdIdx;
    const char16_t* Group;
    // Names the entries of Params that hold the choice of variants; it is stored unchanged as
    // "key" in the block.
    const char16_t* Key;
    // Must stand in the order in which ConvertShowTransitions joins the fields, because
    // Step25Transitions matches them by position alone.
    std::vector<const char16_t*> Params;
};

// Built once on first use. The order of the rows is the order in which the blocks are created.
const std::vector<TFamily>& Families()
{
    static const std::vector<TFamily> families = {
        {u"curling", u"11", u"GroupStandart", u"action,direction",
         {u"action", u"direction", u"pipe", u"radius", u"usecolor", u"color", u"usevolume",
          u"3dvolume"}},
        {u"dissolve", u"2", u"GroupBasic", u"checked", {u"checked"}},
        {u"hourhand", u"4", u"GroupStandart", u"action,direction",
         {u"action", u"direction", u"offset"}},
        {u"shapes", u"5", u"GroupStandart", u"action,direction",
         {u"action", u"direction", u"centerx", u"centery"}},
        {u"gates", u"6", u"GroupStandart", u"direction", {u"direction"}},
        {u"page", u"7", u"GroupStandart", u"direction", {u"direction"}},
        {u"mosaic", u"8", u"GroupStandart", u"checked",
         {u"checked", u"cols", u"rows", u"appearence"}},
        {u"push", u"9", u"GroupStandart", u"direction", {u"direction"}},
        {u"slide", u"10", u"GroupStandart", u"direction", {u"direction"}},
        {u"flip", u"12", u"Group3D", u"direction",
         {u"direction", u"3dvolume", u"spin_center", u"nonlinear_speed"}},
        {u"swap", u"13", u"Group3D", u"direction", {u"direction", u"depth", u"distance", u"angle"}},
    };
    return families;
}

TIniObject* EffectObject(TIniList* section) { return FirstOfType(section, u"AnEffect"); }

// The folder every imported transition source must lie in: the project's own folder tree.
bool InsideFolder(const UnicodeString& file, const UnicodeString& folder)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    // Both paths are made canonical first, so ".." parts and symbolic links are resolved before
    // the comparison. Any error counts as being outside.
    const std::filesystem::path f = std::filesystem::weakly_canonical(file, ec);
    if (ec)
        return false;
    const std::filesystem::path d = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        return false;
    auto fi = f.begin();
    // Comparing whole path components keeps a folder "show2" from passing as part of "show", which
    // a plain text prefix would allow.
    for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
        // A trailing separator gives the folder an empty last component, which has no counterpart
        // to compare.
        if (di->empty())
            continue;
        if (fi == f.end() || *fi != *di)
            return false;
    }
    return true;
}

// A custom transition source brought into the project as a section "effect_" + GUID.
bool ImportCustomTransition(TLadder& l, const UnicodeString& fileName, UnicodeString& guid)
{
    const UnicodeString projectDir = ExtractFilePath(l.FileName, true);
    UnicodeString name = fileName;
    if (name.empty())
        return false;
    // A path that is missing or lies outside the project is retried by its bare file name in the
    // project's folder, so a source that was moved along with the project is still found.
    if (!FileExists(name) || !InsideFolder(name, projectDir)) {
        const size_t sep = name.find_last_of(u"\\/");
        // The two parts are joined without a separator, so projectDir has to end with one.
        name = projectDir + (sep == UnicodeString::npos ? name : name.substr(sep + 1));
        if (projectDir.empty() || !FileExists(name) || !InsideFolder(name, projectDir)) {
            GetLog()->WriteLine(u"Project conversion: the transition source \"" + fileName +
                                u"\" is not in the project's folder and is left out.");
            return false;
        }
    }
    auto source = New<TIniFile>();
    try {
        if (!source->LoadFromFile(name))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    // The GUID and the section are made only after the source has loaded, so a failed import
    // leaves the caller's guid and the document as they were.
    guid = l.NewGuid();
    TIniSection* s = l.Doc->ForceSection(u"effect_" + guid);
    // A source without "main" gets an empty one, so the copies below need no separate case.
    TIniSection* m = TIniFile::FindSection(source.Get(), u"main");
    if (!m)
        m = source->ForceSection(u"main");
    // Has to come before the keys below: CustomEffBg is read from the assigned content, and the
    // values taken from "main" go on top of it.
    if (TIniSection* slide1 = TIniFile::FindSection(source.Get(), u"slide1"))
        s->Assign(slide1);
    SetRawBytes(s, u"opt_scr_width", RawBytes(m, u"opt_scr_width"));
    SetRawBytes(s, u"opt_scr_height", RawBytes(m, u"opt_scr_height"));
    if (Int(s, u"CustomEffBg", 0) != 0)
        SetInt(s, u"bstyle", 4);
    else
        SetRawBytes(s, u"bstyle", RawBytes(m, u"opt_bstyle"));
    // With opt_bcolorStyle 1 the colour comes from opt_bname, otherwise from opt_bcolor1.
    SetRawBytes(s, u"bcolor", RawBytes(m, Int(m, u"opt_bcolorStyle", 0) == 1 ? u"opt_bname"
                                                                              : u"opt_bcolor1"));
    SetRawBytes(s, u"bcolor1", RawBytes(m, u"opt_bcolor1"));
    SetRawBytes(s, u"bcolor2", RawBytes(m, u"opt_bcolor2"));
    SetRawBytes(s, u"bfn", RawBytes(m, u"opt_bfn"));
    SetRawBytes(s, u"bsize", RawBytes(m, u"opt_bsize"));
    SetRawBytes(s, u"bcolorStyle", RawBytes(m, u"opt_bcolorStyle"));
    // The length is stored as CustomEffTime, which Step28Speeds later reads as the section's
    // SlideTime.
    SetInt(s, u"CustomEffTime", Int(m, u"opt_synchpos1", 2000));
    SetRawBytes(s, u"CustomEffectName", RawBytes(m, u"CustomEffectName"));
    ReorderCropRect(s);
    ConvertTextComments(s);
    WrapInRootContainer(l, s);
    return true;
}

}  // namespace

// Collects the show's transition keys into one "TheEffect" block with one value per family,
// removing the old keys as it goes. ConvertSlideTransition still reads opt_fx_smoothline and the
// opt_fx_custom keys from the main section, so the slides have to be converted before this runs;
// otherwise they would get the default smoothing and empty custom sources.
void ConvertShowTransitions(TLadder& l)
{
    TIniSection* main = l.Main;
    TIniObject* e = TIniObject::Create(main, u"TheEffect", u"AnEffect");
    // When this is off the variants are written as unset, but the other parameters are still
    // carried over.
    const bool enabled = Bool(main, u"opt_fx_enable", true);
    // The variant texts of the main keys, read once and removed.
    std::map<UnicodeString, UnicodeString> keys;
    for (const char16_t* k : {u"opt_fx_eff2", u"opt_fx_eff3", u"opt_fx_eff4", u"opt_fx_eff5",
                              u"opt_fx_eff6", u"opt_fx_eff7", u"opt_fx_eff8", u"opt_fx_eff9",
                              u"opt_fx_eff10", u"opt_fx_eff11", u"opt_fx_eff12", u"opt_fx_eff13",
                              u"opt_fx_eff14", u"opt_fx_eff15", u"opt_fx_eff16", u"opt_fx_eff17",
                              u"opt_fx_eff18"})
        keys[k] = Take(main, k);
    // A variant is on when its character occurs anywhere in the key's text, so "13" switches on
    // variants 1 and 3.
    auto holds = [&](const char16_t* key, char16_t c) {
        return enabled && keys[key].find(c) != UnicodeString::npos;
    };
    auto set = [&](const char16_t* key) -> TFlag {
        // The returned flag refers to the local holds, so it must not be kept beyond this
        // function.
        return [&holds, key](int32_t k) { return holds(key, char16_t(u'0' + k)); };
    };
    SetRaw(e, u"time", Take(main, u"opt_fx_time"));
    // The old value is in thousandths: 350 becomes 0.35.
    SetRaw(e, u"smoothline", Float6Text(TakeFloat(main, u"opt_fx_smoothline", 350) * 0.001));
    RemoveKey(main, u"opt_fx_enable");
    {
        const UnicodeString variants = Take(main, u"opt_fx_rollvariants");
        const double diameter = TakeFloat(main, u"opt_fx_rolldiameter", 400) * 0.001;
        const UnicodeString use = Take(main, u"opt_fx_rollusebackcolor");
        const UnicodeString color = Take(main, u"opt_fx_rollbackcolor");
        const UnicodeString r3d = Take(main, u"opt_fx_roll3d");
        const UnicodeString curving = Take(main, u"opt_fx_rollcurving");
        // The eight fields follow the Params of "curling" in Families(), from action to 3dvolume.
        SetRaw(e, u"curling",
               CurlingValue(set(u"opt_fx_eff15"), set(u"opt_fx_eff16")) + u"," + variants + u"," +
                   Float6Text(diameter) + u"," + use + u"," + color + u"," + r3d + u"," + curving);
    }
    // An empty or disabled choice is written as "0", so the field is never blank.
    const UnicodeString dissolve = keys[u"opt_fx_eff3"];
    SetRaw(e, u"dissolve", !enabled || dissolve.empty() ? UnicodeString(u"0") : dissolve);
    {
        const TFlag d = set(u"opt_fx_eff12");
        // Letters stand for a second set of variants in the same key: k = 1 looks for 'a' and k =
        // 8 for 'h'.
        const TFlag lt = [&](int32_t k) { return holds(u"opt_fx_eff12", char16_t(u'a' + k - 1)); };
        // Hundredths here, not thousandths: 20 becomes 0.2.
        const double offset = TakeFloat(main, u"opt_fx_broomoffset", 20) * 0.01;
        SetRaw(e, u"hourhand",
               HourhandValue(d, lt, holds(u"opt_fx_eff4", u'1'), holds(u"opt_fx_eff4", u'2')) +
                   u"," + Float6Text(offset));
    }
    {
        // Each shape has a key of its own, with '1' and '2' as its variants. The flags below index
        // this array with k - 1, so they may only be asked for k from 1 to 3.
        const char16_t* shapeKeys[] = {u"opt_fx_eff5", u"opt_fx_eff6", u"opt_fx_eff7"};
        const TFlag a = [&](int32_t k) { return holds(shapeKeys[k - 1], u'1'); };
        const TFlag b = [&](int32_t k) { return holds(shapeKeys[k - 1], u'2'); };
        const UnicodeString cx = Take(main, u"opt_fx_center_x");
        const UnicodeString cy = Take(main, u"opt_fx_center_y");
        // The first field tells which variants occur and the second which shapes, so the pairing
        // of the two is not kept: shape 1 with '1' and shape 3 with '2' give "11,101".
        SetRaw(e, u"shapes", Bits({AnyOf(a, 1, 3), AnyOf(b, 1, 3)}) + u"," +
                                 Bits({a(1) || b(1), a(2) || b(2), a(3) || b(3)}) + u"," + cx +
                                 u"," + cy);
    }
    SetRaw(e, u"gates", GatesBits(set(u"opt_fx_eff8"), set(u"opt_fx_eff9")));
    SetRaw(e, u"page", PageBits(set(u"opt_fx_eff10"), set(u"opt_fx_eff11")));
    {
        const UnicodeString on = keys[u"opt_fx_eff2"];
        const UnicodeString dx = Take(main, u"opt_fx_mosaic_dx");
        const UnicodeString dy = Take(main, u"opt_fx_mosaic_dy");
        const UnicodeString sc = Take(main, u"opt_fx_mosaic_sc");
        // The on/off field comes first; Step25Transitions relies on this when it skips field 0 for
        // a slide.
        SetRaw(e, u"mosaic", (!enabled || on.empty() ? UnicodeString(u"0") : on) + u"," + dx +
                                 u"," + dy + u"," + sc);
    }
    SetRaw(e, u"push", FourBits(set(u"opt_fx_eff13")));
    SetRaw(e, u"slide", FourBits(set(u"opt_fx_eff14")));
    {
        const UnicodeString c = Take(main, u"opt_fx_flipcurving");
        const UnicodeString m = Take(main, u"opt_fx_flipcenter");
        const UnicodeString s = Take(main, u"opt_fx_flipsmooth");
        SetRaw(e, u"flip", FourBits(set(u"opt_fx_eff17")) + u"," + c + u"," + m + u"," + s);
    }
    {
        const UnicodeString d = Take(main, u"opt_fx_swapdepth");
        const UnicodeString w = Take(main, u"opt_fx_swapwidth");
        const UnicodeString a = Take(main, u"opt_fx_swapmaxangle");
        SetRaw(e, u"swap", FourBits(set(u"opt_fx_eff18")) + u"," + d + u"," + w + u"," + a);
    }
    const UnicodeString countText = Raw(main, u"opt_fx_custom_count");
    SetRaw(e, u"custom_count", countText);
    // Bounded by the size of the section, so a damaged count cannot cause an endless run of empty
    // entries.
    const int32_t count = std::min(FieldInt(countText, 0), main->Count());
    const std::vector<UnicodeString> checks = SplitFields(Raw(main, u"opt_fx_eff19"));
    for (int32_t i = 0; i < count; ++i) {
        // The check marks are matched to the custom transitions by position; one without a mark
        // gets an empty field.
        const UnicodeString check =
            !enabled ? UnicodeString(u"0") : size_t(i) < checks.size() ? checks[i] : UnicodeString();
        // Gives "check,source", for example "1,fade.x". Step24CustomTransitions later replaces the
        // source with a GUID.
        SetRaw(e, u"custom" + IntToStr(i), check + u"," + Raw(main, u"opt_fx_custom" + IntToStr(i)));
        RemoveKey(main, u"opt_fx_custom" + IntToStr(i));
    }
    RemoveKey(main, u"opt_fx_eff19");
    RemoveKey(main, u"opt_fx_custom_count");
    RemoveKey(main, u"opt_fx_eff1");
}

// Turns a slide's class and type into the same intermediate form that ConvertShowTransitions
// writes, with exactly the chosen variant set. It depends on the main section still having its old
// keys.
void ConvertSlideTransition(TLadder& l, TIniList* slide)
{
    TIniObject* e = TIniObject::Create(slide, u"TheEffect", u"AnEffect");
    const bool own = Bool(slide, u"Pers_Effect", false);
    RemoveKey(slide, u"Pers_Effect");
    // A slide without its own transition refers to the show's setting and needs no parameters.
    if (!own) {
        SetRaw(e, u"EffectClass", u"default");
        return;
    }
    const UnicodeString rawClass = Raw(slide, u"Effect_Class");
    const UnicodeString rawType = Raw(slide, u"Effect_Type");
    const int32_t cls = FieldInt(rawClass, 0);
    const int32_t type = FieldInt(rawType, 0);
    // Only a type of exactly one character can be a letter variant; for anything else the zero
    // character matches none.
    const char16_t letter = rawType.size() == 1 ? rawType[0] : u'\0';
    // The slide's own smoothing counts only when its switch is on; otherwise the show's value is
    // written out here.
    const double smooth = Bool(slide, u"EffectUseSmoothline", false)
                              ? Float(slide, u"EffectSmoothline", 350)
                              : Float(l.Main, u"opt_fx_smoothline", 350);
    SetRaw(e, u"EffectSmoothline", Float6Text(double(float(smooth * 0.001))));
    SetRaw(e, u"EffectTime", Raw(slide, u"EffectTime"));
    for (const char16_t* k : {u"EffectUseSmoothline", u"EffectSmoothline", u"EffectTime"})
        RemoveKey(slide, k);
    // Makes a flag set with at most one member, so the helpers written for the show's many
    // variants also serve a single choice.
    auto classType = [&](int32_t c) -> TFlag {
        return [cls, type, c](int32_t k) { return cls == c && type == k; };
    };
    auto cls2 = [&](const char16_t* name, const UnicodeString& params) {
        SetRaw(e, u"EffectClass", name);
        SetRaw(e, u"EffectParams", params);
    };
    // The class numbers are one below those of the show's keys: class 14 belongs with opt_fx_eff15
    // and class 2 with opt_fx_eff3.
    switch (cls) {
    case -1:
        SetRaw(e, u"EffectClass", u"defowntime");
        break;
    case 0:
        SetRaw(e, u"EffectClass", u"quick");
        break;
    case 2:
        cls2(u"dissolve", u"1");
        break;
    case 3:
    case 11: {
        // Type "c" of class 11 answers to k = 3, as in the show's letter variants.
        const TFlag lt = [&](int32_t k) { return cls == 11 && letter == char16_t(u'a' + k - 1); };
        cls2(u"hourhand", HourhandValue(classType(11), lt, cls == 3 && type == 1,
                                        cls == 3 && type == 2) +
                              u"," + Float6Text(Float(slide, u"EffectBroomOffset", 20) * 0.01));
        break;
    }
    case 4:
    case 5:
    case 6:
        // The type picks the action and the class picks the shape: class 5 with type 2 begins
        // "01,010".
        cls2(u"shapes", Bits({type == 1, type == 2}) + u"," +
                            Bits({cls == 4, cls == 5, cls == 6}) + u"," +
                            Raw(slide, u"EffectCenterX") + u"," + Raw(slide, u"EffectCenterY"));
        break;
    case 7:
    case 8:
        cls2(u"gates", GatesBits(classType(7), classType(8)));
        break;
    case 9:
    case 10:
        cls2(u"page", PageBits(classType(9), classType(10)));
        break;
    case 12:
        cls2(u"push", FourBits(classType(12)));
        break;
    case 13:
        cls2(u"slide", FourBits(classType(13)));
        break;
    case 1:
        // The leading "1" fills the place of the show's on/off field, so both forms have the same
        // layout.
        cls2(u"mosaic", u"1," + Raw(slide, u"EffectMosaicDX") + u"," +
                            Raw(slide, u"EffectMosaicDY") + u"," + Raw(slide, u"EffectMosaicSC"));
        for (const char16_t* k : {u"EffectMosaicDX", u"EffectMosaicDY", u"EffectMosaicSC"})
            RemoveKey(slide, k);
        break;
    case 16:
        cls2(u"flip", FourBits(classType(16)) + u"," + Raw(slide, u"EffectFlipCurving") + u"," +
                          Raw(slide, u"EffectFlipCenter") + u"," + Raw(slide, u"EffectFlipSmooth"));
        break;
    case 17:
        cls2(u"swap", FourBits(classType(17)) + u"," + Raw(slide, u"EffectSwapDepth") + u"," +
                          Raw(slide, u"EffectSwapWidth") + u"," + Raw(slide, u"EffectSwapMaxAngle"));
        break;
    case 14:
    case 15:
        cls2(u"curling",
             CurlingValue(classType(14), classType(15)) + u"," + Raw(slide, u"EffectRollVariants") +
                 u"," + Float6Text(double(float(Float(slide, u"EffectRollDiameter", 400) * 0.001))) +
                 u"," + Raw(slide, u"EffectRollUseBackColor") + u"," +
                 Raw(slide, u"EffectRollBackColor") + u"," + Raw(slide, u"EffectRoll3D") + u"," +
                 Raw(slide, u"EffectRollCurving"));
        break;
    default:
        break;
    }
    // The type is the number of the show's custom transition: type "2" takes the source from
    // opt_fx_custom2. The parameter is still a file name until Step24CustomTransitions runs.
    if (rawClass == u"18") {
        cls2(u"custom", Raw(l.Main, u"opt_fx_custom" + rawType));
        for (const char16_t* k : {u"CoverMode", u"TransparentBg", u"CustomEffBg"})
            SetRawBytes(e, k, RawBytes(slide, k));
    }
    // Must follow the switch and the custom case, which still read these keys.
    for (const char16_t* k :
         {u"EffectBroomOffset", u"EffectCenterX", u"EffectCenterY", u"EffectFlipCurving",
          u"EffectFlipCenter", u"EffectFlipSmooth", u"EffectSwapDepth", u"EffectSwapWidth",
          u"EffectSwapMaxAngle", u"EffectRollVariants", u"EffectRollDiameter",
          u"EffectRollUseBackColor", u"EffectRollBackColor", u"EffectRoll3D", u"EffectRollCurving",
          u"CoverMode", u"TransparentBg", u"CustomEffBg", u"Effect_Class", u"Effect_Type"})
        RemoveKey(slide, k);
}

// Replaces the file names of custom transitions with GUIDs. When the document is itself a
// transition source, its first slide becomes the "effect_" section; otherwise the sources named by
// the show and then by the slides are imported. It has to run before Step25Transitions, which
// takes the second custom field as a GUID.
void Step24CustomTransitions(TLadder& l)
{
    TIniObject* e = EffectObject(l.Main);
    TIniSection* slide1 = TIniFile::FindSection(l.Doc, u"Slide1");
    if (l.IsEffectSource) {
        if (!e || !slide1)
            return;
        const UnicodeString guid = l.NewGuid();
        TIniObject* b = TIniObject::Create(e, guid, u"custom");
        SetRaw(b, u"caption", Raw(l.Main, u"CustomEffectName"));
        SetRaw(b, u"group", u"GroupCustom");
        SetRaw(b, u"key", u"checked");
        SetRaw(b, u"slide_1", guid);
        SetRaw(b, u"checked", u"1");
        SetRawBytes(slide1, u"opt_scr_width", RawBytes(l.Main, u"opt_scr_width"));
        SetRawBytes(slide1, u"opt_scr_height", RawBytes(l.Main, u"opt_scr_height"));
        // As in ImportCustomTransition, a set CustomEffBg overrides the background style of the
        // main section.
        if (Int(slide1, u"CustomEffBg", 0) != 0)
            SetInt(b, u"bstyle", 4);
        else
            SetRawBytes(b, u"bstyle", RawBytes(l.Main, u"opt_bstyle"));
        SetRawBytes(b, u"bcolor", RawBytes(l.Main, Int(l.Main, u"opt_bcolorStyle", 0) == 1
                                                       ? u"opt_bname"
                                                       : u"opt_bcolor1"));
        SetRawBytes(b, u"bcolor1", RawBytes(l.Main, u"opt_bcolor1"));
        SetRawBytes(b, u"bcolor2", RawBytes(l.Main, u"opt_bcolor2"));
        SetRawBytes(b, u"bfn", RawBytes(l.Main, u"opt_bfn"));
        SetRawBytes(b, u"bsize", RawBytes(l.Main, u"opt_bsize"));
        SetRawBytes(b, u"bcolorStyle", RawBytes(l.Main, u"opt_bcolorStyle"));
        SetRawBytes(b, u"TransparentBg", RawBytes(slide1, u"TransparentBg"));
        SetRawBytes(b, u"CustomEffBg", RawBytes(slide1, u"CustomEffBg"));
        SetInt(slide1, u"CustomEffTime", Int(l.Main, u"opt_synchpos1", 2000));
        // The section is renamed rather than copied, and the GUID matches the name of the block
        // made above, which links the two.
        slide1->SetName(u"effect_" + guid);
        return;
    }
    // Parallel lists: newGuids[i] belongs to the source oldNames[i].
    std::vector<UnicodeString> oldNames, newGuids;
    if (e) {
        const int32_t count = std::min(Int(e, u"custom_count", 0), e->Count());
        for (int32_t i = 0; i < count; ++i) {
            const UnicodeString key = u"custom" + IntToStr(i);
            if (!HasKey(e, key))
                continue;
            const std::vector<UnicodeString> f = SplitFields(Raw(e, key));
            const UnicodeString name = f.size() > 1 ? f[1] : UnicodeString();
            UnicodeString guid;
            if (!ImportCustomTransition(l, name, guid)) {
                // The remaining entries keep their numbers, so gaps can occur. Step25Transitions
                // therefore tests each key and does not treat a gap as the end.
                RemoveKey(e, key);
                continue;
            }
            oldNames.push_back(name);
            newGuids.push_back(guid);
            // f[0] exists here, because an import succeeds only for a non-empty name, which needs
            // a second field.
            SetRaw(e, key, f[0] + u"," + guid);
        }
    }
    ForEachSlide(l.Doc, [&](TIniSection* slide, int32_t) {
        TIniObject* t = EffectObject(slide);
        if (!t || Raw(t, u"EffectClass") != u"custom")
            return;
        const UnicodeString p = Raw(t, u"EffectParams");
        // A slide whose source is also in the show's list shares that section instead of importing
        // the file again. The names must match exactly.
        for (size_t i = 0; i < oldNames.size(); ++i)
            if (oldNames[i] == p) {
                SetRaw(t, u"EffectParams", newGuids[i]);
                return;
            }
        UnicodeString guid;
        // A source outside the show's list is imported for this slide alone; the result is not
        // added to the lists, so a second slide with the same source gets its own section.
        if (ImportCustomTransition(l, p, guid))
            SetRaw(t, u"EffectParams", guid);
        else
            SetRaw(t, u"EffectClass", u"dissolve");
    });
}

// Splits the intermediate values into catalogue blocks with named keys, first for the show and
// then for each slide. Custom entries must already carry GUIDs, since their captions are looked up
// in the "effect_" sections.
void Step25Transitions(TLadder& l)
{
    TIniObject* e = EffectObject(l.Main);
    if (e) {
        const UnicodeString smooth = FloatText(Float(e, u"smoothline", 0.35));
        for (const TFamily& f : Families()) {
            // The block gets the same name as the old key, so the key's presence and text are read
            // before the block is created.
            const bool had = HasKey(e, f.Name);
            const UnicodeString old = Raw(e, f.Name);
            TIniObject* b = TIniObject::Create(e, f.Name, f.Name);
            SetRaw(b, u"caption", f.Name);
            SetRaw(b, u"key", f.Key);
            const UnicodeString name = f.Name;
            if (name == u"dissolve" || name == u"gates" || name == u"page" || name == u"push" ||
                name == u"slide") {
                // These families have a single parameter, so the text goes over whole.
                SetRaw(b, f.Params[0], old);
            } else {
                const std::vector<UnicodeString> fields = SplitFields(old);
                // The shapes value "10,010,50,40" gives action 10, direction 010, centerx 50 and
                // centery 40. Missing fields become empty keys.
                for (size_t i = 0; i < f.Params.size(); ++i)
                    SetRaw(b, f.Params[i], i < fields.size() ? fields[i] : UnicodeString());
            }
            SetRaw(b, u"group", f.Group);
            SetRaw(b, u"stdidx", f.StdIdx);
            // Only these four families carry the show's smoothing in their own block.
            if (name == u"hourhand" || name == u"shapes" || name == u"gates" || name == u"page")
                SetRaw(b, u"smoothline", smooth);
            if (had)
                RemoveKey(e, f.Name);
        }
        const int32_t count = std::min(Int(e, u"custom_count", 0), e->Count());
        for (int32_t i = 0; i < count; ++i) {
            const UnicodeString key = u"custom" + IntToStr(i);
            if (!HasKey(e, key))
                continue;
            const std::vector<UnicodeString> f = SplitFields(Raw(e, key));
            const UnicodeString g = f.size() > 1 ? f[1] : UnicodeString();
            RemoveKey(e, key);
            // An entry without a GUID loses its key and gets no block. This check also guarantees
            // that f[0] exists below.
            if (g.empty())
                continue;
            TIniObject* b = TIniObject::Create(e, g, u"custom");
            SetRaw(b, u"group", u"GroupCustom");
            SetRaw(b, u"caption",
                   Raw(TIniFile::FindSection(l.Doc, u"effect_" + g), u"CustomEffectName"));
            SetRaw(b, u"key", u"checked");
            SetRaw(b, u"checked", f[0]);
            SetRaw(b, u"slide_1", g);
        }
    }
    ForEachSlide(l.Doc, [&](TIniSection* slide, int32_t) {
        TIniObject* t = EffectObject(slide);
        if (!t)
            return;
        SetRaw(t, u"time", Take(t, u"EffectTime"));
        SetRaw(t, u"smoothline", Take(t, u"EffectSmoothline"));
        const UnicodeString ref = Raw(t, u"EffectClass");
        SetRaw(t, u"ref", ref);
        const std::vector<UnicodeString> f = SplitFields(Raw(t, u"EffectParams"));
        auto field = [&](size_t i) { return i < f.size() ? f[i] : UnicodeString(); };
        // Gives consecutive fields to the names, starting at first. The mosaic call starts at 1
        // because field 0 is only the constant "1" and a slide stores no "checked" key.
        auto put = [&](std::initializer_list<const char16_t*> names, size_t first) {
            size_t i = first;
            for (const char16_t* n : names)
                SetRaw(t, n, field(i++));
        };
        // These four have no parameters to spread, so the class name alone is enough as "ref".
        if (!SameText(ref, u"default") && !SameText(ref, u"defowntime") &&
            !SameText(ref, u"quick") && !SameText(ref, u"dissolve")) {
            if (ref == u"gates" || ref == u"page" || ref == u"push" || ref == u"slide")
                put({u"direction"}, 0);
            else if (ref == u"hourhand")
                put({u"action", u"direction", u"offset"}, 0);
            else if (ref == u"shapes")
                put({u"action", u"direction", u"centerx", u"centery"}, 0);
            else if (ref == u"mosaic")
                put({u"cols", u"rows", u"appearence"}, 1);
            else if (ref == u"curling")
                put({u"action", u"direction", u"pipe", u"radius", u"usecolor", u"color",
                     u"usevolume", u"3dvolume"},
                    0);
            else if (ref == u"flip")
                put({u"direction", u"3dvolume", u"spin_center", u"nonlinear_speed"}, 0);
            else if (ref == u"swap")
                put({u"direction", u"depth", u"distance", u"angle"}, 0);
            else {
                // Whatever is not a known family is taken as custom, and its first parameter, the
                // GUID, becomes the reference in place of the class name.
                const UnicodeString g = field(0);
                SetRaw(t, u"ref", g);
                // A custom transition used only by a slide gets a catalogue block as well, so that
                // its reference has a target. It is left unchecked, which keeps it out of the
                // show's own selection.
                if (e && !g.empty() && !e->FindObject(g)) {
                    TIniObject* b = TIniObject::Create(e, g, u"custom");
                    SetRaw(b, u"group", u"GroupCustom");
                    SetRaw(b, u"caption", Raw(TIniFile::FindSection(l.Doc, u"effect_" + g),
                                              u"CustomEffectName"));
                    SetRaw(b, u"key", u"checked");
                    SetRaw(b, u"checked", u"0");
                }
            }
        }
        // Removed last, because the reference and the parameters were read from these keys.
        RemoveKey(t, u"EffectClass");
        RemoveKey(t, u"EffectParams");
    });
}

}  // namespace kov::oldlayout
