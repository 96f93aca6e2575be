// qxKovObjectFilters - colour filters of keyframes, their registry and option descriptors.
#include "qxKovObjectFilters.h"
#include "qxKovTypes2.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxColors.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace kov {

// Turns the filter blocks of a project document into objects that rewrite a colour lookup table or
// reshape times and values. CreateFilter looks the block's name up in the registry, which
// InitObjectFiltersModule must have filled before, makes the object and binds it to the block.
// Filters are linked through Next and walked from the last member to the first, so in
// ApplyChainToTable each one works on the table left by the one behind it. GetChainKind yields the
// kind that MakeIdentityColorTable takes for the starting table. An edit through SetParamText goes
// into the block and raises the revision; the cached parameters follow at the next Bind.
const TColorPreset kColorizationPresets[4] = {
    {u"GrayScale", "#808080"},
    {u"Sepia", "155,130,99"},
    {u"Cyan", "#6B7E92"},
    {u"Custom", nullptr},
};

namespace {

// Head of the registry list, newest entry first; it owns the first entry and each entry owns the
// next. No lock guards it.
TFilterInfo* GFilterRegistry = nullptr;

// A stored number cut to lo..hi before any conversion (NaN reads as def).
double ClampedFloat(TIniObject* node, const char16_t* key, double def, double lo, double hi)
{
    // NaN must be caught before std::clamp, whose comparisons are all false for it and would let
    // it through into later conversions to int32_t, where the result is undefined.
    const double v = TIniItem::GetFloat(TIniList::FindKey(node, key), def);
    if (std::isnan(v))
        return def;
    return std::clamp(v, lo, hi);
}

int32_t ClampedInt(TIniObject* node, const char16_t* key, int32_t def, int32_t lo, int32_t hi)
{
    return ClampInt32(TIniItem::GetInteger(TIniList::FindKey(node, key), def), lo, hi);
}

// trunc(x) cut to a byte; defined for any double.
uint8_t TruncToByte(double x)
{
    // Written as a negated test so that NaN, which fails every comparison, lands here together
    // with zero and the negatives. Converting a double outside the byte range to uint8_t would be
    // undefined.
    if (!(x > 0))
        return 0;
    if (x >= 255)
        return 255;
    return uint8_t(x);
}

// The shown word and the stored key can differ: "Bright" is stored under its key but captioned
// through "filteropt_Brightness". Without a word the key serves both purposes, and the
// untranslated text is the fallback.
TFilterParamInfo MakeInfo(const char* key, const char16_t* word, uint8_t kind, double lo,
                          double hi, double def)
{
    TFilterParamInfo info;
    info.Key.SetBuffer(key, int32_t(std::char_traits<char>::length(key)));
    const UnicodeString caption = word ? UnicodeString(word) : info.Key.ToUnicode();
    info.Caption = GetTranslation(u"Objects", u"filteropt_" + caption, caption);
    info.Kind = kind;
    info.Min = lo;
    info.Max = hi;
    info.Default = def;
    return info;
}

// Applies a per-channel byte map to the processed rows, then repeats row 0 in the rows below
// them (the one-dimensional table is one row drawn several times).
void ApplyChannelMap(TSysBitmap& table, int32_t width, int32_t rows, const uint8_t (&map)[256])
{
    // Callers may pass more than the bitmap holds; the cut keeps the row pointers inside it.
    width = std::min(width, table.Width());
    rows = std::min(rows, table.Height());
    for (int32_t y = 0; y < rows; ++y) {
        TFColorA* px = table.Row32(y);
        for (int32_t x = 0; x < width; ++x) {
            px[x].b = map[px[x].b];
            px[x].g = map[px[x].g];
            px[x].r = map[px[x].r];
            px[x].a = 255;
        }
    }
    // With no processed row there is no row 0 to copy from, so the table stays as it is.
    if (rows < 1)
        return;
    // Row 0 already holds mapped values here. With rows = 1 on the 16-row table, one row is mapped
    // and 15 are copied, which also keeps the copies current for each further filter in the chain.
    const TFColorA* row0 = table.Row32(0);
    for (int32_t y = rows; y < table.Height(); ++y)
        std::copy(row0, row0 + width, table.Row32(y));
}

// The members of a chain into a fixed array, first to last; the count.
int32_t CollectChain(TObjectFilter* first, TObjectFilter* (&members)[kMaxFilterChain])
{
    int32_t n = 0;
    for (TObjectFilter* f = first; f && n < kMaxFilterChain; f = f->Next)
        members[n++] = f;
    return n;
}

}  // namespace

// ---- TObjectFilter ----

void TObjectFilter::Dispose()
{
    // Released one by one so that a long chain does not recurse.
    TObjectFilter* rest = std::exchange(Next, nullptr);
    while (rest) {
        // The link is cut before Free, so that a member's own Dispose finds an empty Next and has
        // nothing further to release.
        TObjectFilter* next = std::exchange(rest->Next, nullptr);
        Free(rest);
        rest = next;
    }
    TRefObject::Dispose();
}

void TObjectFilter::ApplyToTable(TSysBitmap&, int32_t, int32_t) {}

double TObjectFilter::Evaluate(double value)
{
    return value;
}

void TObjectFilter::PostInterpolate(int32_t, double) {}

// One enabled member of kind 3 is enough to raise the whole chain to 3, because GetChainKind takes
// the maximum. A filter that mixes channels must therefore override this.
int32_t TObjectFilter::GetKind() const
{
    return 2;
}

int32_t TObjectFilter::GetParamCount() const
{
    return 0;
}

void TObjectFilter::GetParamInfos(std::vector<TFilterParamInfo>& infos) const
{
    infos.clear();
}

void TObjectFilter::GetCaption(UnicodeString& text) const
{
    text = DisplayName;
}

// The index is the position in GetParamInfos, which is virtual, so a derived filter gets this
// lookup by describing its options. A stored choice that matches no listed value leaves the text
// empty.
void TObjectFilter::GetParamText(UnicodeString& text, int32_t index) const
{
    text.clear();
    std::vector<TFilterParamInfo> infos;
    GetParamInfos(infos);
    if (index < 0 || index >= int32_t(infos.size()))
        return;
    const TFilterParamInfo& info = infos[size_t(index)];
    TIniItem* item = TIniList::FindKeyBytes(Node, info.Key);
    if (info.Kind != TFilterParamInfo::pkChoice) {
        text = TIniItem::GetValue(item);
        return;
    }
    const UnicodeString value = TIniItem::GetValue(item);
    for (size_t i = 0; i < info.Values.size() && i < info.Captions.size(); ++i)
        if (info.Values[i] == value) {
            text = info.Captions[i];
            return;
        }
}

int32_t TObjectFilter::SetParamText(int32_t index, const UnicodeString& text)
{
    return SetParamTextBase(index, text);
}

// Writes to the block only; K, Color and the other cached fields keep their old values. The bumped
// revision is what makes the next Bind call LoadSettings again.
int32_t TObjectFilter::SetParamTextBase(int32_t index, const UnicodeString& text)
{
    std::vector<TFilterParamInfo> infos;
    GetParamInfos(infos);
    if (index < 0 || index >= int32_t(infos.size()) || !Node)
        return 0;
    const TFilterParamInfo& info = infos[size_t(index)];
    int32_t answer = 0;
    if (info.Kind != TFilterParamInfo::pkChoice) {
        TIniItem* item = TIniList::ForceKeyBytes(Node, info.Key);
        // Storing an equal text would still raise the revision and force a needless reload, so
        // only a real difference counts as a change.
        if (TIniItem::GetValue(item) != text) {
            TIniItem::SetValue(item, text);
            answer = 1;
        }
    } else {
        // Stays -1 when no caption matches, in which case neither the key nor the revision is
        // touched.
        int32_t chosen = -1;
        for (size_t i = 0; i < info.Captions.size() && i < info.Values.size(); ++i)
            if (info.Captions[i] == text)
                chosen = int32_t(i);
        if (chosen >= 0) {
            TIniItem* item = TIniList::ForceKeyBytes(Node, info.Key);
            if (TIniItem::GetValue(item) != info.Values[size_t(chosen)]) {
                TIniItem::SetValue(item, info.Values[size_t(chosen)]);
                answer = 1;
            }
        }
    }
    if (answer >= 1)
        BumpRevision();
    return answer;
}

// The first Bind fixes the identity of the filter; later ones check it. Because SetParamTextBase
// writes the bumped revision to field and block alike, a filter still matches its block after its
// own edit.
bool TObjectFilter::Bind(TIniObject* block)
{
    if (!block)
        return false;
    if (!Id.IsEmpty()) {
        const TByteString id = TIniItem::GetRawValue(TIniList::FindKey(block, u"id"));
        const int64_t rev = TIniItem::GetInt64(TIniList::FindKey(block, u"$rev"), 0);
        if (!id.SameBytes(Id) || rev != Revision)
            return false;
        Node = block;
    } else {
        // CreateFilter has already set a translated name; the block's name serves filters that
        // arrive without one.
        if (DisplayName.empty())
            DisplayName = block->GetName();
        TIniItem* id = TIniList::ForceKey(block, u"id");
        // A block without an id gets a fresh GUID written into it, so binding can modify the
        // document. Later calls recognise the block by that text.
        if (id->Value().IsEmpty()) {
            TGUID guid;
            CreateGUID(guid);
            TIniItem::SetValue(id, GUIDToString(guid));
        }
        Node = block;
        Id = id->Value();
        Revision = TIniItem::GetInt64(TIniList::FindKey(block, u"$rev"), 0);
    }
    // Read on each successful bind, outside the revision test, so that switching a filter on or
    // off takes effect without a new "$rev".
    Disabled = TIniItem::GetBool(TIniList::FindKey(block, u"Disable"), false);
    // LoadedRevision starts at 0, so a new filter at revision 0 still loads: 0 differs from -1.
    // After loading it holds 1, and a second bind at revision 0 skips the reading. Node must be
    // set before this point, as LoadSettings reads from it.
    if (Revision != LoadedRevision - 1) {
        LoadedRevision = Revision + 1;
        NotApplicable = !LoadSettings();
    }
    return true;
}

// A missing key counts as on, and a number other than 1 as off. This is separate from Disabled,
// which the chain walks test.
bool TObjectFilter::IsStateOn() const
{
    return TIniItem::GetInteger(TIniList::FindKey(Node, u"state"), 1) == 1;
}

void TObjectFilter::SetState(bool on)
{
    if (Node)
        TIniList::ForceKey(Node, u"state")->SetInteger(on ? 1 : 0);
}

void TObjectFilter::BumpRevision()
{
    // Stops at the largest value, since signed overflow is undefined.
    if (Revision < std::numeric_limits<int64_t>::max())
        ++Revision;
    if (Node)
        TIniList::ForceKey(Node, u"$rev")->SetInt64(Revision);
}

void TObjectFilter::ApplyToTime(TObjectFilter* first, double& t)
{
    ApplyToValue(first, t);
}

// For a chain A, B, C the result is A(B(C(value))). Members that are disabled or lack Applies pass
// the value on unchanged.
void TObjectFilter::ApplyToValue(TObjectFilter* first, double& value)
{
    if (!first)
        return;
    TObjectFilter* members[kMaxFilterChain];
    for (int32_t i = CollectChain(first, members) - 1; i >= 0; --i)
        if (!members[i]->Disabled && members[i]->Applies)
            value = members[i]->Evaluate(value);
}

// Selects by GroupLevel instead of Applies, so a member can take part here without evaluating
// single values.
void TObjectFilter::AfterInterpolation(TObjectFilter* first, int32_t keyFrameIndex, double t)
{
    if (!first)
        return;
    TObjectFilter* members[kMaxFilterChain];
    for (int32_t i = CollectChain(first, members) - 1; i >= 0; --i)
        if (!members[i]->Disabled && members[i]->GroupLevel)
            members[i]->PostInterpolate(keyFrameIndex, t);
}

// ---- Linear, brightness/contrast, inversion ----

void TLinearGenerator::ApplyToTable(TSysBitmap& table, int32_t width, int32_t rows)
{
    uint8_t map[256];
    for (int32_t v = 0; v < 256; ++v)
        map[v] = TruncToByte(v * K + D);
    ApplyChannelMap(table, width, rows, map);
}

bool TLinearGenerator::LoadSettings()
{
    K = TIniItem::GetFloat(TIniList::FindKey(Node, u"k"), 1);
    // Stored as a fraction of full scale: 0.5 becomes 127.5. Neither number is limited here;
    // TruncToByte copes with whatever they produce.
    D = TIniItem::GetFloat(TIniList::FindKey(Node, u"d"), 0) * 255;
    return true;
}

bool TBrightContrastGenerator::LoadSettings()
{
    const int32_t b = ClampedInt(Node, u"bright", 0, -100, 100);
    const int32_t c = ClampedInt(Node, u"contrast", 0, -100, 100);
    // Contrast becomes the angle whose cotangent is the slope: 0 gives pi/4 and a slope of about
    // 1, -100 gives pi/2 and a slope of about 0, 100 gives angle 0.
    const double theta = (100 - c) * M_PI * 0.0025;
    // Near angle 0 the cotangent grows without bound, so contrast 100 takes the fixed slope 10000,
    // practically a step function.
    K = std::fabs(theta) > 0.001 ? std::clamp(1 / std::tan(theta), 0.0, 10000.0) : 10000.0;
    // Multiplied out this is b * K + (1 - K) * 127.5: brightness is added before the contrast,
    // which turns around mid-grey. With contrast 50 and brightness 0, K is about 2.414 and D about
    // -180.3, so 128 stays 128 while 200 reaches 302 and is cut to 255.
    D = (b / 255.0 * K + (1 - K) * 0.5) * 255;
    return true;
}

int32_t TBrightContrastGenerator::GetParamCount() const
{
    return 2;
}

// Order matters: the position of each entry is the index GetParamText and SetParamText take, and
// the number of entries has to agree with GetParamCount.
void TBrightContrastGenerator::GetParamInfos(std::vector<TFilterParamInfo>& infos) const
{
    infos = {MakeInfo("Bright", u"Brightness", TFilterParamInfo::pkNumber, -100, 100, 0),
             MakeInfo("Contrast", nullptr, TFilterParamInfo::pkNumber, -100, 100, 0)};
}

// Gives v' = 255 - v through the inherited mapping, so 0 and 255 change places. Nothing is read
// from the block.
bool TInvertColor::LoadSettings()
{
    K = -1;
    D = 255;
    return true;
}

// ---- Levels ----

void TLevelsGenerator::ApplyToTable(TSysBitmap& table, int32_t width, int32_t rows)
{
    // Equal limits would divide by zero. With scale 1 and a whole Low, values up to Low become 0
    // and those above it 255, a hard threshold. Normally, Low 50 and High 200 take 125 to 0.5,
    // stored as 127 at Gamma 1.
    const double scale = Low == High ? 1 : 1 / (High - Low);
    uint8_t map[256];
    for (int32_t v = 0; v < 256; ++v) {
        // The base stays within 0..1: with "Max" below "Min" the scale is negative, and a
        // negative base has no fractional power. Above 1 the result is cut to 255 anyway.
        const double base = std::clamp(std::max(0.0, v - Low) * scale, 0.0, 1.0);
        map[v] = TruncToByte(255 * std::pow(base, Gamma));
    }
    ApplyChannelMap(table, width, rows, map);
}

bool TLevelsGenerator::LoadSettings()
{
    Low = ClampedFloat(Node, u"Min", 0, 0, 255);
    const double mid = ClampedFloat(Node, u"Med", 0, -100, 100);
    High = ClampedFloat(Node, u"Max", 255, 0, 255);
    // The midpoint becomes the exponent: 0 gives 1, 50 gives 50 / 150 or about 0.33 and brightens,
    // -50 gives 3 and darkens. At -100 the divisor would be zero, hence the separate case; the
    // clamp keeps 100 from yielding exponent 0.
    Gamma = mid == -100 ? 10 : std::clamp((100 - mid) / (mid + 100), 0.1, 10.0);
    return true;
}

int32_t TLevelsGenerator::GetParamCount() const
{
    return 3;
}

void TLevelsGenerator::GetParamInfos(std::vector<TFilterParamInfo>& infos) const
{
    infos = {MakeInfo("Min", nullptr, TFilterParamInfo::pkNumber, 0, 255, 0),
             MakeInfo("Med", nullptr, TFilterParamInfo::pkNumber, -100, 100, 0),
             MakeInfo("Max", nullptr, TFilterParamInfo::pkNumber, 0, 255, 255)};
}

// ---- Colorisation ----

void TColorizationGenerator::ApplyToTable(TSysBitmap& table, int32_t width, int32_t rows)
{
    width = std::min(width, table.Width());
    rows = std::min(rows, table.Height());
    // The strength in 1/256 steps: 0 leaves the pixel alone and 256 replaces it by the target.
    const int32_t a = int32_t(std::nearbyint(Amount * 256));
    const int32_t cb = int32_t(Color & 0xFF);
    const int32_t cg = int32_t((Color >> 8) & 0xFF);
    const int32_t cr = int32_t((Color >> 16) & 0xFF);
    for (int32_t y = 0; y < rows; ++y) {
        TFColorA* px = table.Row32(y);
        for (int32_t x = 0; x < width; ++x) {
            TFColorA& p = px[x];
            // Taken once from the unchanged pixel, so the three channels share one luminance. It
            // mixes the channels, which is why this filter needs the three-dimensional table.
            const int32_t lum = (p.r * 13933 + p.g * 46871 + p.b * 7471) >> 16;
            const int32_t b = Blend(p.b, a, Target(cb, p.b, lum));
            const int32_t g = Blend(p.g, a, Target(cg, p.g, lum));
            const int32_t r = Blend(p.r, a, Target(cr, p.r, lum));
            // The target can exceed a byte: channel colour 255 at luminance 200 gives 398. Without
            // the cut the conversion would wrap round.
            p.b = uint8_t(std::clamp(b, 0, 255));
            p.g = uint8_t(std::clamp(g, 0, 255));
            p.r = uint8_t(std::clamp(r, 0, 255));
            p.a = 255;
        }
    }
}

// Dividing by 128 makes a colour channel of 128 neutral: it returns the luminance itself, so a
// mid-grey colour yields plain grey. The unnamed parameter is the channel value, which the
// multiplying subclasses use instead of the luminance.
int32_t TColorizationGenerator::Target(int32_t c, int32_t, int32_t lum) const
{
    return (c * lum) >> 7;
}

// With v = 200, target = 100 and a = 128 the result is 200 - 50 = 150.
int32_t TColorizationGenerator::Blend(int32_t v, int32_t a, int32_t target) const
{
    return v + (a * (target - v)) / 256;  // C++ division truncates toward zero
}

bool TColorizationGenerator::LoadSettings()
{
    Amount = ClampedInt(Node, u"Amount", 100, 0, 100) * 0.01;
    Color = TextToColor32(TIniItem::GetRawValue(TIniList::FindKey(Node, u"Color")));
    return true;
}

int32_t TColorizationGenerator::GetKind() const
{
    return 3;
}

int32_t TColorizationGenerator::GetParamCount() const
{
    return 2;
}

void TColorizationGenerator::GetParamInfos(std::vector<TFilterParamInfo>& infos) const
{
    infos = {MakeInfo("Color", nullptr, TFilterParamInfo::pkColor, 0, 100, 0),
             MakeInfo("Amount", nullptr, TFilterParamInfo::pkNumber, 0, 100, 100)};
}

void TColorizationGenerator::GetCaption(UnicodeString& text) const
{
    const UnicodeString preset = TIniItem::GetValue(TIniList::FindKey(Node, u"Preset"));
    if (preset.empty()) {
        text = DisplayName;
        return;
    }
    text = DisplayName + u": " + GetTranslation(u"ColorCorrect", preset, preset);
}

// The base writes first, because the preset may go only after a real change. This holds for
// "Amount" as well as "Color". Once the key is gone, GetCaption falls back to the plain display
// name.
int32_t TColorizationGenerator::SetParamText(int32_t index, const UnicodeString& text)
{
    const int32_t answer = SetParamTextBase(index, text);
    if (answer < 1)
        return answer;
    // An edited colour is no preset any more.
    Free(TIniList::FindKey(Node, u"Preset"));
    return 2;
}

// Dividing by 256 instead of 255 means that even full white darkens slightly: 255 * 255 >> 8 is
// 254.
int32_t TColorMultiply::Target(int32_t c, int32_t v, int32_t) const
{
    return (c * v) >> 8;
}

int32_t TColorMultiply::Blend(int32_t v, int32_t a, int32_t target) const
{
    // floor, not truncation: a darkening step always takes at least one level.
    const int32_t n = a * (target - v);
    return v + (n >= 0 ? n / 256 : -((-n + 255) / 256));
}

int32_t TDoubleColorMultiply::Target(int32_t c, int32_t v, int32_t) const
{
    // Channel colour 128 leaves the value unchanged. The cut comes before blending, so a partial
    // amount moves towards 255 and not beyond: v = 200 with c = 255 at half strength gives 227.
    return std::min(255, (c * v) >> 7);
}

// ---- HSL ----

void THSLGenerator::ApplyToTable(TSysBitmap& table, int32_t width, int32_t rows)
{
    width = std::min(width, table.Width());
    rows = std::min(rows, table.Height());
    // The sign is handled apart because a negative base with a fractional exponent gives NaN. The
    // result runs from -1 to 1.
    const float a = Sat >= 0 ? std::pow(float(Sat) / 256.0f, 1.5f)
                             : -std::pow(float(-Sat) / 256.0f, 1.5f);
    // Saturation multiplier: 0 at Sat -256 (grey), 1 at 0, about 2.07 at 128 and about 5.28 at
    // 256.
    const float factor = std::pow(a + 1.0f, 2.4f);
    for (int32_t y = 0; y < rows; ++y) {
        TFColorA* px = table.Row32(y);
        for (int32_t x = 0; x < width; ++x) {
            TFColorA& p = px[x];
            int32_t h = p.r, s = p.g, l = p.b;
            // The three variables are converted in place: red, green and blue go in, hue,
            // saturation and lightness come out. HSLToRGB255 below turns them back the same way.
            RGBToHSL255(h, s, l);
            // Hue is a circle of 256 steps. LoadSettings keeps the shift within -128..128, so a
            // single wrap is enough for a hue on 0..255: 200 + 128 = 328 becomes 72.
            h += Hue;
            if (h < 0)
                h += 256;
            if (h > 255)
                h -= 256;
            s = std::clamp(int32_t(std::nearbyint(factor * float(s))), 0, 255);
            l = std::clamp(l + Light, 0, 255);
            HSLToRGB255(h, s, l);
            p.r = uint8_t(h);
            p.g = uint8_t(s);
            p.b = uint8_t(l);
            p.a = 255;
        }
    }
}

bool THSLGenerator::LoadSettings()
{
    // Degrees become 256ths of a turn, 90 giving 64; the percentages below become -256..256.
    // Limiting comes before rounding, so the conversion to int32_t stays in range.
    Hue = int32_t(std::nearbyint(ClampedFloat(Node, u"Hue", 0, -180, 180) / 360 * 256));
    Sat = int32_t(std::nearbyint(ClampedFloat(Node, u"Saturation", 0, -100, 100) * 2.56));
    Light = int32_t(std::nearbyint(ClampedFloat(Node, u"Lightness", 0, -100, 100) * 2.56));
    return true;
}

int32_t THSLGenerator::GetKind() const
{
    return 3;
}

int32_t THSLGenerator::GetParamCount() const
{
    return 3;
}

void THSLGenerator::GetParamInfos(std::vector<TFilterParamInfo>& infos) const
{
    infos = {MakeInfo("Hue", nullptr, TFilterParamInfo::pkNumber, -180, 180, 0),
             MakeInfo("Saturation", nullptr, TFilterParamInfo::pkNumber, -100, 100, 0),
             MakeInfo("Lightness", nullptr, TFilterParamInfo::pkNumber, -100, 100, 0)};
}

// ---- Registry ----

void TFilterInfo::Dispose()
{
    TFilterInfo* rest = std::exchange(Next, nullptr);
    while (rest) {
        TFilterInfo* next = std::exchange(rest->Next, nullptr);
        Free(rest);
        rest = next;
    }
    TRefObject::Dispose();
}

void RegisterFilter(TFilterClass cls, const UnicodeString& name, const UnicodeString& caption)
{
    auto info = New<TFilterInfo>();
    info->Name = name;
    info->Caption = caption;
    info->Class = cls;
    // The new entry takes over the list's reference to the old head, and Detach then hands the
    // entry's own reference to the global. A later entry of the same name hides an earlier one.
    info->Next = GFilterRegistry;
    GFilterRegistry = info.Detach();
}

TRef<TObjectFilter> CreateFilter(TIniObject* block)
{
    if (!block)
        return {};
    for (TFilterInfo* info = GFilterRegistry; info; info = info->Next) {
        if (block->Name().CompareUnicodeText(info->Name) != 0)
            continue;
        TObjectFilter* raw = info->Class();
        // The factory only runs the constructor; this step completes the object before Adopt takes
        // over its reference.
        AfterConstruction(raw);
        auto filter = TRef<TObjectFilter>::Adopt(raw);
        // Set before Bind, which would otherwise fill an empty name from the block.
        filter->DisplayName = GetTranslation(u"Objects", u"filter_" + info->Name,
                                             info->Caption.empty() ? info->Name : info->Caption);
        // The result needs no check: the block is not null, and a filter with an empty Id accepts
        // any block. A failed LoadSettings shows in NotApplicable, and the filter is returned all
        // the same.
        filter->Bind(block);
        return filter;
    }
    return {};
}

// 0 means that the chain is empty or that every member walked is disabled.
int32_t GetChainKind(TObjectFilter* first)
{
    int32_t kind = 0;
    int32_t n = 0;
    for (TObjectFilter* f = first; f && n < kMaxFilterChain; f = f->Next, ++n)
        if (!f->Disabled)
            kind = std::max(kind, f->GetKind());
    return kind;
}

void ApplyChainToTable(TObjectFilter* first, TSysBitmap& table, int32_t width, int32_t rows)
{
    TObjectFilter* members[kMaxFilterChain];
    for (int32_t i = CollectChain(first, members) - 1; i >= 0; --i)
        if (!members[i]->Disabled)
            members[i]->ApplyToTable(table, width, rows);
}

// Only the links are turned; no reference is gained or lost. The caller must replace its pointer
// with the result, since the old first member now ends the chain. The walk has no length limit.
TObjectFilter* ReverseChain(TObjectFilter* first)
{
    TObjectFilter* reversed = nullptr;
    while (first) {
        TObjectFilter* next = first->Next;
        first->Next = reversed;
        reversed = first;
        first = next;
    }
    return reversed;
}

// The argument keeps pointing at the first member, which is left as a chain of one.
TObjectFilter* DetachNext(TObjectFilter*& first)
{
    if (!first)
        return nullptr;
    return std::exchange(first->Next, nullptr);
}

void LinkNext(TObjectFilter* filter, TObjectFilter* next)
{
    KOV_ASSERT_MSG(filter, "LinkNext without a filter");
    // The new link is in place before the old rest is released, so filter never points at a
    // released member.
    TObjectFilter* old = std::exchange(filter->Next, next);
    Free(old);
}

// The caller keeps the key between calls, and it is overwritten only on a difference. Id "ab" at
// revision 12 gives "ab12". Passing no filter after a real one also reports a change, as the key
// becomes empty.
bool UpdateStateKey(const TObjectFilter* filter, TByteString& key)
{
    TByteString fresh;
    if (filter) {
        TByteStringBuilder b;
        b.InsertBytes(-1, filter->Id);
        b.InsertInt64(-1, filter->Revision);
        fresh = b.Build();
    }
    if (fresh.SameBytes(key))
        return false;
    key = fresh;
    return true;
}

TByteString ChainKey(TObjectFilter* first)
{
    // Disabled members count too. Revisions 3 and 4 give "7". The tests below compare against the
    // remaining room before adding, because a signed overflow could not be detected safely
    // afterwards.
    int64_t sum = 0;
    int32_t n = 0;
    for (TObjectFilter* f = first; f && n < kMaxFilterChain; f = f->Next, ++n) {
        // Saturating: revisions come from files.
        if (f->Revision > 0 && sum > std::numeric_limits<int64_t>::max() - f->Revision)
            sum = std::numeric_limits<int64_t>::max();
        else if (f->Revision < 0 && sum < std::numeric_limits<int64_t>::min() - f->Revision)
            sum = std::numeric_limits<int64_t>::min();
        else
            sum += f->Revision;
    }
    TByteString key;
    if (sum >= 1) {
        TByteStringBuilder b;
        b.InsertInt64(-1, sum);
        key = b.Build();
    }
    return key;
}

TRef<TSysBitmap> MakeIdentityColorTable(int32_t kind)
{
    // Every other kind, 0 included, gets the one-dimensional table.
    if (kind == 3) {
        const int32_t n = kColorTableSize;
        auto table = CreateDirectSysBitmap(n, n * n, A8R8G8B8);
        for (int32_t y = 0; y < n * n; ++y) {
            TFColorA* px = table->Row32(y);
            // Pixels are filled in the order blue, green, red, alpha. Adding 15 before dividing by
            // 31 rounds to the nearest level, so step 1 becomes 8 and step 31 exactly 255. Pixel
            // (0, 70) has green step 6 and blue step 2, that is 49 and 16.
            for (int32_t x = 0; x < n; ++x)
                px[x] = {uint8_t(((y / n) * 255 + 15) / 31), uint8_t(((y % n) * 255 + 15) / 31),
                         uint8_t((x * 255 + 15) / 31), 255};
        }
        return table;
    }
    auto table = CreateDirectSysBitmap(256, 16, A8R8G8B8);
    for (int32_t y = 0; y < 16; ++y) {
        TFColorA* px = table->Row32(y);
        for (int32_t x = 0; x < 256; ++x)
            px[x] = {uint8_t(x), uint8_t(x), uint8_t(x), 255};
    }
    return table;
}

namespace {

// Gives each class a plain function of the TFilterClass shape, as a constructor has no address to
// store.
template <class T>
TObjectFilter* MakeFilter()
{
    return new T;
}

}  // namespace

// The names are matched against block names in stored documents, so renaming one would leave
// existing blocks without a filter. The empty captions make CreateFilter fall back to the name.
void InitObjectFiltersModule()
{
    // The registry lives for the whole run: it is no leak of whoever starts the modules.
    TUnlistedObjects unlisted;
    // Each registration goes in front: the last registered kind is found first.
    RegisterFilter(&MakeFilter<TLevelsGenerator>, u"Levels", u"");
    RegisterFilter(&MakeFilter<TColorizationGenerator>, u"Colorization", u"");
    RegisterFilter(&MakeFilter<TBrightContrastGenerator>, u"BrightContrast", u"");
    RegisterFilter(&MakeFilter<THSLGenerator>, u"HSL", u"");
    RegisterFilter(&MakeFilter<TColorMultiply>, u"Colorisation2", u"");
    RegisterFilter(&MakeFilter<TDoubleColorMultiply>, u"Colorisation3", u"");
    RegisterFilter(&MakeFilter<TInvertColor>, u"Invert", u"");
}

void FinishObjectFiltersModule()
{
    // The global is cleared before the release, so a later CreateFilter finds an empty registry
    // instead of a dangling pointer. Freeing the head takes the other entries with it through
    // Dispose.
    Free(std::exchange(GFilterRegistry, nullptr));
}

}  // namespace kov
