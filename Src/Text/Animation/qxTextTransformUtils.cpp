// qxTextTransformUtils - glyph styles and the glyph animator.
#include "qxTextTransformUtils.h"
#include "TextSeam.h"
#include "qxJSON.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Serves as both ends of a range that sets no limit; negating it still fits an int32_t.
constexpr int32_t kNoRange = 2147483647;

// Row order matters: GetOpInfo picks a row by position, while FindOpByKey returns the row's own
// Index. The row at position n must therefore hold the operation numbered n + 1, or the two would
// disagree. The component count decides how many values SetProgress interpolates and ToJSON
// writes.
constexpr TGlyphOpInfo kGlyphOps[kGlyphOpCount] = {
    {u"pan", u"Pan", goPan, 3, 0, -kNoRange, kNoRange, u"XYZ"},
    {u"sz", u"Zoom", goZoom, 2, 0, -kNoRange, kNoRange, u"XYZ"},
    {u"rot", u"Rotate", goRotate, 3, 0, -kNoRange, kNoRange, u"CYX"},
    {u"ctr", u"Center", goCenter, 2, 0, -kNoRange, kNoRange, u"XYZ"},
    {u"op", u"Opacity", goOpacity, 1, 100, 0, 100, u"A"},
    {u"blr", u"Blur", goBlur, 1, 100, 0, 100, u"R"},
};

// Key values and times beyond these come from damaged or hostile files; within them every
// record stays finite (a glyph a million percent away is off any screen anyway).
constexpr double kMaxGlyphKeyValue = 1e6;
constexpr double kMaxGlyphKeyTime = 1e6;
constexpr double kMaxGlyphAspect = 1e6;

float ClampKeyValue(double v)
{
    // std::clamp would hand a NaN straight through, so values that are not finite become 0 first.
    if (!std::isfinite(v))
        return 0;
    return float(std::clamp(v, -kMaxGlyphKeyValue, kMaxGlyphKeyValue));
}

// The neutral value of an operation: full size, full opacity, no shift, turn or blur. SetProgress
// uses it for operations without keys and as the goal that the last key of each operation runs
// towards.
TGlyphVec3 RestValue(int32_t op)
{
    switch (op) {
    case goZoom:
        return {100, 100, 0};
    case goOpacity:
        return {100, 0, 0};
    default:
        return {0, 0, 0};
    }
}

float Component(const TGlyphVec3& v, int32_t i)
{
    return i == 0 ? v.X : i == 1 ? v.Y : v.Z;
}

void SetComponent(TGlyphVec3& v, int32_t i, float x)
{
    (i == 0 ? v.X : i == 1 ? v.Y : v.Z) = x;
}

// Turns the vector (p, q) by angle in radians; (1, 0) turned by 90 degrees becomes (0, 1). Both
// results are computed before either is stored, since each needs both old values.
void RotatePair(float& p, float& q, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double np = p * c - q * s, nq = p * s + q * c;
    p = float(np);
    q = float(nq);
}

// Splits "op12" into "op" and 12; the number saturates instead of overflowing.
void SplitParName(const UnicodeString& name, UnicodeString& key, int32_t& number)
{
    // Walks back over the trailing digits. A name without any gives number 0, so "op" and "op0"
    // mean the same key time.
    size_t i = name.size();
    while (i > 0 && name[i - 1] >= u'0' && name[i - 1] <= u'9')
        --i;
    key = name.substr(0, i);
    int64_t n = 0;
    for (size_t k = i; k < name.size(); ++k)
        n = std::min<int64_t>(n * 10 + (name[k] - u'0'), 2147483647);
    number = int32_t(n);
}

}  // namespace

// BuildGlyphStyle switches on positions in this list, so reordering it or inserting a name changes
// which keys a style gets.
const char16_t* const kBuiltinGlyphStyles[kBuiltinGlyphStyleCount] = {
    u"Fade",      u"ZoomIn",     u"ZoomOut",   u"ZoomRotate", u"SlideUp",
    u"SlideDown", u"SlideLeft", u"SlideRight", u"RotateX",    u"RotateY",
};


// Operations count from 1; 0 is what FindOpByKey reports for an unknown key and fails the
// assertion here.
const TGlyphOpInfo& GetOpInfo(int32_t index)
{
    KOV_ASSERT_MSG(index >= 1 && index <= kGlyphOpCount, "GetOpInfo: no such operation");
    return kGlyphOps[index - 1];
}

bool FindOpByKey(const UnicodeString& key, int32_t& index)
{
    for (const TGlyphOpInfo& op : kGlyphOps)
        if (key == op.Key) {
            index = op.Index;
            return true;
        }
    index = 0;
    return false;
}

// The letter that labels component i, empty when i is out of range; without an operation, or for
// one without letters, "XYZ" applies. Rotate's "CYX" matches ComputeDrawParams: X turns in the
// image plane, Y about the y axis, Z about the x axis.
UnicodeString GetComponentLetter(const TGlyphOpInfo* op, int32_t i)
{
    UnicodeString letters = op && op->Letters[0] ? op->Letters : u"XYZ";
    if (i < 0 || size_t(i) >= letters.size())
        return UnicodeString();
    return letters.substr(size_t(i), 1);
}

// The untransformed glyph: unit axes and a pivot of 0, so px and py go in without the half-size
// that ComputeDrawParams adds to both position and pivot.
void ResetGlyphDrawParams(TGlyphDrawParams& p, float opacity, float px, float py)
{
    p.Opacity = opacity;
    p.X = px;
    p.Y = py;
    p.Z = 0;
    p.PivotX = p.PivotY = 0;
    p.AxisX = {1, 0, 0};
    p.AxisY = {0, 1, 0};
    p.Blur = 0;
}

// ---- TGlyphAnimator ----

TGlyphAnimator::TGlyphAnimator(TJSONItem* style)
{
    for (int32_t op = 1; op <= kGlyphOpCount; ++op)
        Values[size_t(op)] = RestValue(op);
    if (style)
        LoadFromJSON(style);
    // With no style, or one without usable keys, the animator becomes a plain fade: one opacity
    // key at time index 0. BuildGlyphStyle relies on this, as its built-in styles start from an
    // animator that already holds this key.
    if (KeyCount == 0) {
        KeyTimes.push_back(0);
        AddKey(goOpacity, 0);
    }
}

// Replaces everything loaded before; a null style leaves the animator without keys. The
// constructor's fade is not added here, but SetProgress fades a glyph without keys anyway.
void TGlyphAnimator::LoadFromJSON(TJSONItem* style)
{
    for (auto& l : OpLists)
        l.clear();
    KeyTimes.clear();
    KeyCount = 0;
    Easing = 0;
    GlyphAspect = 0;
    FDirty = true;
    if (!style)
        return;
    const int32_t easing = TJSONItem::GetInteger(FindPath(style, u"sm"), 0);
    // Checked before narrowing, as 257 would otherwise turn into easing 1. Values from 4 to 255
    // are kept, and SetProgress treats them as linear.
    Easing = easing >= 0 && easing <= 255 ? uint8_t(easing) : 0;
    const double aspect = TJSONItem::GetFloat(FindPath(style, u"glasp"), 0);
    // 0 means no aspect is set, and ComputeDrawParams then measures horizontal shifts by the
    // glyph's own width.
    GlyphAspect = std::isfinite(aspect) && aspect > 0 ? float(std::min(aspect, kMaxGlyphAspect))
                                                      : 0.0f;
    // The key times must be read before the parameters, because AddKey sorts by them.
    TJSONItem* kf = FindPath(style, u"kf");
    if (kf && TJSONItem::IsArray(kf)) {
        TJSONList* list = TJSONItem::AsList(kf);
        for (int32_t i = 0; i < TJSONList::GetCount(list); ++i) {
            // A bad entry still takes its place as 0, so the numbers in the parameter names keep
            // pointing at the right times.
            const double t = TJSONItem::GetFloat(TJSONList::GetItem(list, i), 0);
            KeyTimes.push_back(std::isfinite(t) ? std::clamp(t, -kMaxGlyphKeyTime,
                                                             kMaxGlyphKeyTime)
                                                : 0.0);
        }
    }
    TJSONItem* par = FindPath(style, u"par");
    TJSONList* members = TJSONItem::IsObject(par) ? TJSONItem::AsList(par) : nullptr;
    for (int32_t i = 0; i < TJSONList::GetCount(members); ++i) {
        TJSONItem* m = TJSONList::GetItem(members, i);
        if (!TJSONItem::IsObject(m))
            continue;
        UnicodeString key;
        int32_t number = 0, op = 0;
        SplitParName(TJSONList::GetNameAt(members, i).ToUnicode(), key, number);
        // Members whose name is no known operation are skipped, and the rest still load.
        if (!FindOpByKey(key, op))
            continue;
        TGlyphParam& p = AddKey(op, number);
        p.Value = {ClampKeyValue(TJSONItem::GetFloat(FindPath(m, u"x"), 0)),
                   ClampKeyValue(TJSONItem::GetFloat(FindPath(m, u"y"), 0)),
                   ClampKeyValue(TJSONItem::GetFloat(FindPath(m, u"z"), 0))};
    }
}

// True means that the text parsed, not that it held any keys. When it does not parse, the animator
// keeps its previous state.
bool TGlyphAnimator::LoadFromJSONText(const UnicodeString& text)
{
    TRef<TJSONItem> json = ParseJSONString(UnicodeToUTF8(text));
    if (!json)
        return false;
    LoadFromJSON(json.Get());
    return true;
}

TRef<TJSONItem> TGlyphAnimator::ToJSON() const
{
    TRef<TJSONObject> root = NewJSONObject();
    TJSONList* list = root->GetList();
    if (Easing != 0)
        list->AddNamed(u"sm", NewJSONInteger(Easing));
    if (GlyphAspect > 0)
        list->AddNamed(u"glasp", NewJSONFloat(GlyphAspect, 5));
    TRef<TJSONObject> kf = NewJSONArray();
    for (double t : KeyTimes)
        kf->GetList()->AddItem(NewJSONFloat(t, 5));
    list->AddNamed(u"kf", kf);
    if (KeyCount > 0) {
        TRef<TJSONObject> par = NewJSONObject();
        for (int32_t op = 1; op <= kGlyphOpCount; ++op) {
            const TGlyphOpInfo& info = GetOpInfo(op);
            for (const TGlyphParam& p : OpLists[size_t(op)]) {
                TRef<TJSONObject> v = NewJSONObject();
                v->GetList()->AddNamed(u"x", NewJSONFloat(p.Value.X, 5));
                // Zero and unused components are left out, since LoadFromJSON reads a missing one
                // as 0.
                if (p.Value.Y != 0 && info.Components >= 2)
                    v->GetList()->AddNamed(u"y", NewJSONFloat(p.Value.Y, 5));
                if (p.Value.Z != 0 && info.Components >= 3)
                    v->GetList()->AddNamed(u"z", NewJSONFloat(p.Value.Z, 5));
                // Key and time index joined, such as "pan0", the form SplitParName takes apart on
                // loading.
                const std::string name =
                    UnicodeToUTF8(info.Key) + std::to_string(p.TimeIndex);
                par->GetList()->AddNamed(UTF8ToUnicode(name), v);
            }
        }
        list->AddNamed(u"par", par);
    }
    return root;
}

// An index past the list counts as the end of the animation: with times {0, 0.5}, index 2 gives 1.
// A missing index 0 or a negative one gives 0.
double TGlyphAnimator::KeyTime(int32_t timeIndex) const
{
    if (timeIndex >= 0 && size_t(timeIndex) < KeyTimes.size())
        return KeyTimes[size_t(timeIndex)];
    return timeIndex > 0 ? 1.0 : 0.0;
}

// Keeps each operation's keys sorted by time, which the segment search in SetProgress needs; a key
// with an equal time goes after those already there. KeyTimes must be filled beforehand, since the
// position is worked out only here.
TGlyphParam& TGlyphAnimator::AddKey(int32_t op, int32_t timeIndex)
{
    KOV_ASSERT_MSG(op >= 1 && op <= kGlyphOpCount, "AddKey: no such operation");
    std::vector<TGlyphParam>& keys = OpLists[size_t(op)];
    const double t = KeyTime(timeIndex);
    size_t at = 0;
    while (at < keys.size() && KeyTime(keys[at].TimeIndex) <= t)
        ++at;
    TGlyphParam p;
    p.TimeIndex = timeIndex;
    ++KeyCount;
    FDirty = true;
    // The reference points into the vector, so the caller must set the value before adding another
    // key to the same operation.
    return *keys.insert(keys.begin() + ptrdiff_t(at), p);
}

void TGlyphAnimator::RebuildActiveOps()
{
    FActiveOps.clear();
    for (int32_t op = 1; op <= kGlyphOpCount; ++op)
        if (!OpLists[size_t(op)].empty())
            FActiveOps.push_back(op);
    FDirty = false;
}

// Eases the raw progress and works out the value of every operation for ComputeDrawParams to use.
// At p = 0.25, easing 1 gives 0.0625, easing 2 gives 0.4375 and easing 3 gives 0.125. The negated
// test below also sends NaN to 0.
void TGlyphAnimator::SetProgress(double p)
{
    Raw = p;
    double e;
    if (!(p > 0))
        e = 0;
    else if (p >= 1)
        e = 1;
    else
        switch (Easing) {
        case 1:
            e = p * p;
            break;
        case 2:
            e = 1 - (1 - p) * (1 - p);
            break;
        case 3:
            e = p <= 0.5 ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p);
            break;
        default:
            e = p;
            break;
        }
    Eased = e;
    // Clears the previous step's values. Interpolation writes just the components an operation
    // has, so the others keep their rest value.
    for (int32_t op = 1; op <= kGlyphOpCount; ++op)
        Values[size_t(op)] = RestValue(op);
    if (FDirty)
        RebuildActiveOps();
    // At both ends, and when there are no keys, opacity alone follows the progress and the other
    // operations stay at rest.
    if (e <= 0 || e >= 1 || FActiveOps.empty()) {
        Values[goOpacity] = {float(e * 100), 0, 0};
        return;
    }
    for (int32_t op : FActiveOps) {
        const std::vector<TGlyphParam>& keys = OpLists[size_t(op)];
        const int32_t components = GetOpInfo(op).Components;
        size_t i = 0;
        double fraction = 0;
        // Up to the first key's time, that key's value holds unchanged.
        if (e > KeyTime(keys[0].TimeIndex)) {
            // Assumes the last key unless a segment contains e. Segments include their start but
            // not their end, so keys with equal times never form one.
            i = keys.size() - 1;
            for (size_t k = 0; k + 1 < keys.size(); ++k)
                if (KeyTime(keys[k].TimeIndex) <= e && e < KeyTime(keys[k + 1].TimeIndex)) {
                    i = k;
                    break;
                }
            const double t0 = KeyTime(keys[i].TimeIndex);
            // After the last key the value runs to rest at time 1. A single pan key of 200 at time
            // 0 has come down to 50 at e = 0.75.
            const double t1 = i + 1 < keys.size() ? KeyTime(keys[i + 1].TimeIndex) : 1.0;
            const double length = t1 - t0;
            fraction = length > 0 ? (e - t0) / length : 0;
        }
        const TGlyphVec3 to = i + 1 < keys.size() ? keys[i + 1].Value : RestValue(op);
        TGlyphVec3& v = Values[size_t(op)];
        if (fraction >= 1) {
            v = to;
        } else if (fraction > 0) {
            for (int32_t c = 0; c < components; ++c) {
                const double a = Component(keys[i].Value, c), b = Component(to, c);
                SetComponent(v, c, float(a + (b - a) * fraction));
            }
        } else {
            v = keys[i].Value;
        }
    }
}

// Turns the current values into a placement for a glyph of size w by h at px, py; SetProgress must
// have run for this step. At either end the glyph is drawn untransformed, with opacity 0 or 1.
void TGlyphAnimator::ComputeDrawParams(TGlyphDrawParams& out, int32_t px, int32_t py, float w,
                                       float h) const
{
    if (Eased <= 0 || Eased >= 1) {
        ResetGlyphDrawParams(out, float(Eased), float(px), float(py));
        return;
    }
    // Reversal mirrors the shifts in x and y, the centre and the rotations, but not zoom or depth;
    // BuildGlyphStyle swaps the zoom values itself.
    const double s = Reversed ? -1 : 1;
    // Shifts count in percent of half the glyph's size, so 200 moves it by its full size. With an
    // aspect set, h / GlyphAspect replaces the width, and glyphs of equal height slide equally far
    // however wide they are.
    const double ux = GlyphAspect > 0 ? h / GlyphAspect * 0.005 : w * 0.005;
    const double uy = h * 0.005;
    const TGlyphVec3& pan = Values[goPan];
    const TGlyphVec3& center = Values[goCenter];
    const TGlyphVec3& zoom = Values[goZoom];
    const TGlyphVec3& rot = Values[goRotate];
    out.X = float(pan.X * ux * s + px + w / 2.0);
    out.Y = float(pan.Y * uy * s + py + h / 2.0);
    out.Z = float(pan.Z * uy);
    out.PivotX = float(center.X * ux * s + w / 2.0);
    out.PivotY = float(center.Y * uy * s + h / 2.0);
    out.AxisX = {float(zoom.X * 0.01), 0, 0};
    out.AxisY = {0, float(zoom.Y * 0.01), 0};
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    // The three turns build on each other and rotations do not commute, so their order is part of
    // the result. With rot.Z at 90 and no reversal, an unscaled AxisY goes from (0, 1, 0) to (0,
    // 0, -1), which is edge-on.
    if (rot.Z != 0) {  // about the x axis
        RotatePair(out.AxisX.Z, out.AxisX.Y, s * rot.Z * kRad);
        RotatePair(out.AxisY.Z, out.AxisY.Y, s * rot.Z * kRad);
    }
    if (rot.Y != 0) {  // about the y axis
        RotatePair(out.AxisX.X, out.AxisX.Z, s * rot.Y * kRad);
        RotatePair(out.AxisY.X, out.AxisY.Z, s * rot.Y * kRad);
    }
    if (rot.X != 0) {  // in the image plane
        RotatePair(out.AxisX.X, out.AxisX.Y, s * rot.X * kRad);
        RotatePair(out.AxisY.X, out.AxisY.Y, s * rot.X * kRad);
    }
    // Loaded keys may lie far outside 0 to 100, so the factor is limited here.
    out.Opacity = std::clamp(Values[goOpacity].X * 0.01f, 0.0f, 1.0f);
    out.Blur = Values[goBlur].X;
}

// ---- Styles ----

int32_t FindBuiltinStyle(const UnicodeString& name)
{
    for (int32_t i = 0; i < kBuiltinGlyphStyleCount; ++i)
        if (name == kBuiltinGlyphStyles[i])
            return i;
    return -1;
}

// Built-in names win over presets of the same name. For a preset styleIndex stays -1 even on
// success, so failure shows only in the empty result.
TRef<TJSONItem> BuildGlyphStyle(const UnicodeString& name, bool reversed, int32_t& styleIndex)
{
    styleIndex = FindBuiltinStyle(name);
    if (styleIndex < 0) {
        UnicodeString text;
        const auto& readPreset = TextSeam().Get().ReadGlyphStylePreset;
        if (!readPreset || !readPreset(name, text))
            return {};
        auto a = New<TGlyphAnimator>();
        if (!a->LoadFromJSONText(text))
            return {};
        // Passing the preset through the animator drops unknown members and limits its numbers
        // before anyone else reads them.
        return a->ToJSON();
    }
    auto a = New<TGlyphAnimator>();
    a->Easing = styleIndex == 0 ? 0 : 2;
    // Every key sits at time index 0, so each operation runs from the given value to rest over the
    // whole animation, along with the opacity key the constructor added.
    auto key = [&](int32_t op, float x, float y, float z) { a->AddKey(op, 0).Value = {x, y, z}; };
    switch (styleIndex) {
    case 1:
        key(goZoom, reversed ? 200 : 0, reversed ? 200 : 0, 0);
        break;
    case 2:
        key(goZoom, reversed ? 0 : 200, reversed ? 0 : 200, 0);
        break;
    case 3:
        key(goZoom, 0, 0, 0);
        // A full turn that ends upright, since the rest angle is 0.
        key(goRotate, -360, 0, 0);
        break;
    case 4:
        key(goPan, 0, 200, 0);
        break;
    case 5:
        key(goPan, 0, -200, 0);
        break;
    case 6:
        key(goPan, 200, 0, 0);
        // Makes the sideways slide depend on glyph height, so narrow and wide letters move
        // together.
        a->GlyphAspect = 1;
        break;
    case 7:
        key(goPan, -200, 0, 0);
        a->GlyphAspect = 1;
        break;
    case 8:
        key(goRotate, 0, 0, 90);
        break;
    case 9:
        key(goRotate, 0, 90, 0);
        break;
    default:
        break;
    }
    return a->ToJSON();
}

}  // namespace kov
