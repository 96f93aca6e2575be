// OldLayoutSpeeds - keyframe speed curves of older layouts: the pan, rotate and zoom speed keys
// of an object become "Speed" blocks in the keyframes where their eased stretches begin, named
// after a speed preset when one matches; the keyframes passed over leave that quantity.
#include "OldLayoutLadder.h"
#include "OldLayoutEasing.h"
#include "SysLog.h"
#include "qxLog.h"
#include <algorithm>
#include <cmath>

namespace kov::oldlayout {

namespace {

// Holds the state for converting one section. Step28Speeds sets the three times, ConvertSpeedKeys
// walks the objects, SortKeyframes fills Keys for the object at hand, and AddSpeedBlock writes
// into those keyframes. The times must be set before each walk because AbsoluteTime builds on
// them. Keys is refilled for the next object, so the curves of one object must be finished before
// the walk enters its children.
struct TSpeedContext {
    TLadder& L;
    TRef<TIniFile> Mods;        // "mods.ini", read when a curve first needs it
    // Points into the tree owned by Mods, so Mods has to live as long as this pointer is used.
    TIniObject* Presets = nullptr;
    int32_t SlideTime = 0, PrevEffectTime = 0, NextEffectTime = 0;
    std::vector<TIniObject*> Keys;  // the keyframes of the current object, by time

    // Loads the presets once and returns the same object afterwards. AddSpeedBlock calls it only
    // after its range check, so a project with no usable curve never needs "mods.ini"; with one, a
    // missing file, section or preset ends in EOldLayoutError.
    TIniObject* NeedPresets()
    {
        if (Presets)
            return Presets;
        const UnicodeString file = L.ModsFolder + u"mods.ini";
        Mods = New<TIniFile>();
        bool loaded = false;
        try {
            loaded = !L.ModsFolder.empty() && Mods->LoadFromFile(file);
        } catch (const std::exception&) {
            loaded = false;
        }
        TIniObject* speed = loaded ? TIniFile::FindSection(Mods.Get(), u"Speed")
                                         ? TIniFile::FindSection(Mods.Get(), u"Speed")
                                               ->FindObject(u"Speed")
                                         : nullptr
                                   : nullptr;
        if (!speed || !speed->GetFirstObject())
            throw EOldLayoutError(u"The project \"" + L.FileName +
                                  u"\" has keyframe speeds of an older program, and the speed "
                                  u"presets to convert them (\"" +
                                  file + u"\", section \"Speed\") cannot be read.");
        Presets = speed;
        return Presets;
    }

    // Puts a keyframe on the section's time line, whatever its origin. With SlideTime 5000 and
    // NextEffectTime 2000, a Time of -500 gives 4500 from "NextEffectBegin" and 6500 from
    // "SlideEnd". An unknown or empty origin counts from 0.
    int32_t AbsoluteTime(TIniList* k) const
    {
        const UnicodeString origin = Raw(k, u"Origin");
        int64_t base = 0;
        if (SameText(origin, u"PrevEffectEnd"))
            base = PrevEffectTime;
        else if (SameText(origin, u"NextEffectBegin"))
            base = SlideTime;
        else if (SameText(origin, u"SlideEnd"))
            base = int64_t(SlideTime) + NextEffectTime;
        // The sum is made in 64 bits and then clamped, so an extreme Time cannot wrap round and
        // change the sort order.
        return int32_t(std::clamp<int64_t>(base + Int(k, u"Time", 0), INT32_MIN, INT32_MAX));
    }

    void SortKeyframes(TIniList* o)
    {
        Keys.clear();
        for (TIniObject* k : Blocks(o))
            if (IsKeyframe(k))
                Keys.push_back(k);
        std::vector<std::pair<int32_t, TIniObject*>> timed;
        timed.reserve(Keys.size());
        for (TIniObject* k : Keys)
            timed.emplace_back(AbsoluteTime(k), k);
        // Keyframes with equal times keep their block order. The speed keys refer to keyframes by
        // position in this list, so an unstable sort could attach a curve to the wrong one.
        std::stable_sort(timed.begin(), timed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < timed.size(); ++i)
            Keys[i] = timed[i].second;
    }

    void AddSpeedBlock(TIniList* o, int32_t from, int32_t to, int32_t quantity,
                       const TEasingCurve& curve)
    {
        static const char16_t* kNames[] = {u"Pos", u"Angle", u"Scale"};
        static const int32_t kBits[] = {2, 8, 4};
        // "to" is an exclusive end for the loop below, so it may equal the number of keyframes,
        // while "from" must name an existing one.
        if (from < 0 || to < 0 || size_t(from) >= Keys.size() || size_t(to) > Keys.size()) {
            GetLog()->WriteLine(u"Project conversion: a speed curve of \"" + o->GetName() +
                                u"\" names keyframes the object does not have and is left out.");
            return;
        }
        TIniObject* presets = NeedPresets();
        TIniObject* k = Keys[size_t(from)];
        // Both numbers are percentages, x1 measured from the start and x2 back from the end: P1x
        // 0.25 and P2x 0.75 give 25 and 25.
        const int32_t x1 = RoundEven(double(float(curve.P1x * 100)));
        const int32_t x2 = 100 - RoundEven(double(float(curve.P2x * 100)));
        UnicodeString preset;
        bool named = false;
        const std::vector<TIniObject*> choices = Blocks(presets);
        // Only the first three presets are compared, and a difference of 1 in either number still
        // matches, which absorbs rounding.
        for (size_t i = 0; i < choices.size() && i < 3 && !named; ++i)
            if (std::abs(Int(choices[i], u"x1", 0) - x1) <= 1 &&
                std::abs(Int(choices[i], u"x2", 0) - x2) <= 1) {
                preset = Raw(choices[i], u"Preset");
                named = true;
            }
        TIniObject* speed =
            TIniObject::Create(k, u"Speed", choices[0]->Value().ToUnicode());
        // The block starts from the first preset even when another one matched, so dst, x1, x2 and
        // Preset all have to be set or removed afterwards.
        speed->Assign(choices[0]);
        SetRaw(speed, u"dst", UnicodeString(kNames[quantity]) + u".t");
        SetInt(speed, u"x1", x1);
        SetInt(speed, u"x2", x2);
        if (named)
            SetRaw(speed, u"Preset", preset);
        else
            RemoveKey(speed, u"Preset");
        const int32_t last = std::min(to, int32_t(Keys.size()));
        // Only the keyframes strictly between the ends lose the quantity: a pan curve from 1 to 4
        // changes keyframes 2 and 3, and a "grps" of 255 becomes 253.
        for (int32_t i = from + 1; i < last; ++i)
            SetInt(Keys[size_t(i)], u"grps", Int(Keys[size_t(i)], u"grps", 255) - kBits[quantity]);
    }

    void ConvertSpeedKeys(TIniList* node, int32_t depth)
    {
        if (depth >= kMaxWalkDepth)
            return;
        for (TIniObject* o : Blocks(node)) {
            if (IsKeyframe(o))
                continue;
            SortKeyframes(o);
            static const char16_t* kKeys[] = {u"PanSpeed", u"RotateSpeed", u"ZoomSpeed"};
            // The index q also selects the entries of kNames and kBits in AddSpeedBlock, so the
            // three tables must keep the same order.
            for (int32_t q = 0; q < 3; ++q) {
                if (!HasKey(o, kKeys[q]))
                    continue;
                const std::vector<UnicodeString> f = SplitFields(Raw(o, kKeys[q]), u';');
                auto num = [&](size_t i) { return i < f.size() ? FieldFloat(f[i], 0) : 0.0; };
                // n numbers this step does not use, then m groups of four: only the groups
                // that are there count.
                const double n = num(0);
                // Comparing before the cast keeps the index within the fields. In
                // "2;0;0;1;1;3;0.5;1" n is 2, so m is the fourth field, 1, and the single group is
                // 1, 3, 0.5, 1.
                const size_t skip = n > 0 && n < double(f.size()) ? size_t(n) : 0;
                const double m = num(1 + skip);
                const size_t available = f.size() > 2 + skip ? (f.size() - 2 - skip) / 4 : 0;
                const size_t groups = m > 0 ? std::min(available, size_t(std::min(m, 1e9))) : 0;
                for (size_t g = 0; g < groups; ++g) {
                    const size_t at = 2 + skip + g * 4;
                    const int32_t from = FieldInt(f[at], 0), to = FieldInt(f[at + 1], 0);
                    const double gv = num(at + 2), hv = num(at + 3);
                    if (from >= to)
                        continue;
                    if (std::fabs(gv) <= 0.000001 && std::fabs(hv - 1) <= 0.000001)
                        continue;
                    AddSpeedBlock(o, from, to, q, EasingCurve(gv, hv));
                }
                // The old key goes even when none of its groups produced a block.
                RemoveKey(o, kKeys[q]);
            }
            ConvertSpeedKeys(o, depth + 1);
        }
    }
};

// The length of the transition into a section's slide.
int32_t TransitionTime(TLadder& l, TIniList* section)
{
    TIniObject* t = FirstOfType(section, u"AnEffect");
    if (!t)
        return 2000;
    // From here on the block has a "ref" key; an empty one falls through to the transition's own
    // time.
    if (!HasKey(t, u"ref"))
        SetRaw(t, u"ref", u"");
    const UnicodeString ref = Raw(t, u"ref");
    if (ref == u"default")
        return Int(FirstOfType(l.Main, u"AnEffect"), u"time", 2000);
    if (ref == u"quick")
        return 0;
    return Int(t, u"time", 2000);
}

TIniObject* ForceRoot(TIniList* section)
{
    if (TIniObject* root = FirstOfType(section, u"Root"))
        return root;
    return TIniObject::Create(section, u"Container", u"Root");
}

}  // namespace

void Step28Speeds(TLadder& l)
{
    TSpeedContext c{l, {}, nullptr, 0, 0, 0, {}};
    TIniSection* times = TIniFile::FindSection(l.Doc, u"times");
    if (!times)
        times = l.Doc->ForceSection(u"times");
    std::vector<TIniSection*> slides;
    ForEachSlide(l.Doc, [&](TIniSection* s, int32_t) { slides.push_back(s); });
    int32_t prevNext = 0;
    // The transition between two slides counts for both: it is NextEffectTime for the first and,
    // through prevNext, PrevEffectTime for the second. The last slide has no next transition and
    // gets 0.
    for (size_t i = 0; i < slides.size(); ++i) {
        const int32_t n = int32_t(i) + 1;
        c.SlideTime = SlideTimeSpan(times, n);
        c.PrevEffectTime = i == 0 ? TransitionTime(l, slides[0]) : prevNext;
        c.NextEffectTime = i + 1 < slides.size() ? TransitionTime(l, slides[i + 1]) : 0;
        prevNext = c.NextEffectTime;
        TIniObject* root = ForceRoot(slides[i]);
        c.ConvertSpeedKeys(root, 0);
        ConvertColorisation(root);
    }
    TSectionList* sections = l.Doc->SectionList();
    for (int32_t i = 0; i < TObjectList::GetCount(sections); ++i) {
        TIniSection* s = sections->GetSection(i);
        const UnicodeString name = s->GetName();
        if (name.empty() || SameText(name.substr(0, 5), u"slide"))
            continue;
        // These sections have no neighbouring transitions, so "SlideEnd" and "NextEffectBegin"
        // both fall on CustomEffTime here.
        c.SlideTime = Int(s, u"CustomEffTime", 2000);
        c.PrevEffectTime = 0;
        c.NextEffectTime = 0;
        TIniObject* root = ForceRoot(s);
        c.ConvertSpeedKeys(root, 0);
        ConvertColorisation(root);
    }
}

}  // namespace kov::oldlayout
