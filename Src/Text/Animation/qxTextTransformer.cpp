// qxTextTransformer - text animation rules.
#include "qxTextTransformer.h"
#include "qxJSON.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace kov {

namespace {

// Without settings the text fades in glyph by glyph over 30 percent of its time, and out the
// same way.
constexpr char kDefaultTextTransform[] =
    "{mod:3,in:{ord:1,effstl:\"Linear_Dissolve\",dur:30,glstl:\"Fade\",gl:{g1:{dir:0,time:100}}},"
    "out:{effstl:\".eq\",dur:30}}";

// A phase longer than this many time ranges is a damaged file; it keeps every time finite.
constexpr double kMaxPhaseDuration = 1e6;

int32_t IntAt(TJSONItem* root, const UnicodeString& path, int32_t def)
{
    return TJSONItem::GetInteger(FindPath(root, path), def);
}

// The number of time slots that c units need in direction dir. Forward and backward give each unit
// its own slot; in the two mirrored directions the units at equal distance from the centre share
// one, so 5 units need 3 slots and 4 units need 2. Direction 4 puts all units in one slot.
int32_t SlotCount(uint8_t dir, int32_t c)
{
    switch (dir) {
    case 0:
    case 1:
        return c;
    case 2:
    case 3:
        return (c + 1) / 2;
    default:
        return c < 2 ? c : 1;
    }
}

// How many steps unit i lies from the centre of c units. An odd count has one middle unit (5 units
// give 2 1 0 1 2); an even count has two, both at distance 0 (4 units give 1 0 0 1).
int32_t CentreDistance(int32_t i, int32_t c)
{
    const int32_t h = c / 2;
    if (c % 2 == 1)
        return std::abs(i - h);
    return i >= h ? i - h : h - i - 1;
}

// The slot of unit i, within 0 .. SlotCount - 1 when i is within 0 .. c - 1. Direction 3 turns the
// centre distance round so that the ends come first: 5 units give 0 1 2 1 0.
int32_t SlotOf(uint8_t dir, int32_t i, int32_t c)
{
    switch (dir) {
    case 0:
        return i;
    case 1:
        return c - i - 1;
    case 2:
        return CentreDistance(i, c);
    case 3:
        return (c + 1) / 2 - 1 - CentreDistance(i, c);
    default:
        return 0;
    }
}

// The length of one slot. With total 2, time 1 and 4 slots it is 0.5, so the slots follow each
// other without a gap; time 2 gives 1, and SlotRange then lets neighbours overlap. The result is
// never longer than total, except for the small floor that keeps it above zero when time is 0.
double SlotDuration(double total, double time, int32_t slots)
{
    if (slots <= 0)
        return 1e-6;
    const double q = time / slots;
    return std::max(q <= 1 ? q * total : total, 1e-6);
}

void SlotRange(int32_t m, int32_t s, double d, double t0, double t1, double& a, double& b)
{
    // A single slot fills the whole range, whatever length d the rule asked for.
    if (s < 2) {
        a = t0;
        b = t1;
        return;
    }
    // Start times are spread evenly so that slot 0 begins at t0 and the last slot ends at t1. For
    // 0 .. 2 with d = 1 and 4 slots the starts are 0, 1/3, 2/3 and 1.
    a = t0 + m * (t1 - d - t0) / (s - 1);
    b = a + d;
}

// Any value outside 0 .. 4 counts as "all at once". Reversing swaps forward with backward and
// outwards with inwards; direction 4 has no opposite.
uint8_t ReadDir(int32_t v, bool reverse)
{
    uint8_t dir = v < 0 || v > 4 ? 4 : uint8_t(v);
    if (reverse) {
        static constexpr uint8_t kSwap[5] = {1, 0, 3, 2, 4};
        dir = kSwap[dir];
    }
    return dir;
}

TRef<TJSONItem> DefaultSettings()
{
    return ParseJSONString(kDefaultTextTransform);
}

}  // namespace

UnicodeString KindCaption(int32_t kind)
{
    switch (kind) {
    case 0:
        return u"Glyph";
    case 1:
        return u"Word";
    case 2:
        return u"Line";
    default:
        return u"unknown";
    }
}

UnicodeString KindKey(int32_t kind)
{
    KOV_ASSERT_MSG(kind >= 0 && kind <= 2, "KindKey: no such rule kind");
    static const char16_t* const kKeys[] = {u"gl", u"wd", u"ln"};
    return kKeys[kind];
}

UnicodeString PhaseKey(bool in)
{
    return in ? u"in" : u"out";
}

int32_t KindBit(int32_t kind)
{
    return 1 << kind;
}

// ---- TTextTransformer ----

TTextTransformer::TTextTransformer(TRef<TJSONItem> settings)
    : CurrentTime(std::numeric_limits<double>::quiet_NaN())
{
    Options = settings ? std::move(settings) : DefaultSettings();
    Mod = IntAt(Options.Get(), u"mod", 0);
    SetupPhase(0);
    SetupPhase(1);
    // No glyphs exist yet, so this only stores the range. AddGlyph deals out no time either: after
    // the last glyph, SetTimeRange or Distribute must run, otherwise SetTime skips the new glyphs
    // and they stay at opacity 0.
    SetTimeRange(0, 1);
}

void TTextTransformer::Dispose()
{
    Glyphs.clear();
    GlyphParams.clear();
    LineRanges.clear();
    WordRanges.clear();
    for (TAnimatePhase& p : Phases)
        p = TAnimatePhase();
    Options.Reset();
    TRefObject::Dispose();
}

void TTextTransformer::SetupPhase(int32_t k)
{
    KOV_ASSERT_MSG(k == 0 || k == 1, "SetupPhase: no such phase");
    TAnimatePhase& phase = Phases[k];
    phase = TAnimatePhase();
    phase.Index = k;
    // Bit 0 of Mod switches the in phase on and bit 1 the out phase. A phase that returns early
    // from here on stays inactive, and Distribute then gives its glyphs an empty time range.
    if (!(Mod >> k & 1))
        return;
    TJSONItem* root = Options.Get();
    UnicodeString prefix = PhaseKey(k == 0);
    bool reverseOrder = false, glyphReversed = false;
    if (k == 1) {
        const UnicodeString effect = TJSONItem::GetString(FindPath(root, u"out.effstl"));
        // Both special effects make the out phase read everything from "in", its duration
        // included, so "out.dur" has no influence then. ".rev" turns the order of the units round;
        // ".eq" keeps the order and mirrors the glyph movement instead.
        if (effect == u".rev") {
            prefix = u"in";
            reverseOrder = true;
        } else if (effect == u".eq") {
            prefix = u"in";
            glyphReversed = true;
        } else {
            glyphReversed = IntAt(root, u"out.glrev", 0) == 0;
        }
        // Borrowed settings count only while the in phase itself is switched on: Mod 2 with ".eq"
        // leaves the out phase inactive.
        if (prefix == u"in" && !(Mod & 1))
            return;
    }
    const double d = TJSONItem::GetFloat(FindPath(root, prefix + u".dur"), 0);
    // Written as !(d > 0) so that NaN is refused along with zero and negative values.
    if (!(d > 0) || !std::isfinite(d))
        return;
    phase.Duration = std::min(d, kMaxPhaseDuration) * 0.01;
    phase.Active = true;

    const UnicodeString style = TJSONItem::GetString(FindPath(root, prefix + u".glstl"));
    TRef<TJSONItem> built;
    if (!style.empty())
        built = BuildGlyphStyle(style, glyphReversed, phase.StyleIndex);
    // json is borrowed, either from built or from Options. built has to live until the animator's
    // constructor has read it.
    TJSONItem* json = built.Get();
    if (!json) {
        phase.StyleIndex = -1;
        json = FindPath(root, prefix + u".ga");
        if (!TJSONItem::IsObject(json))
            json = nullptr;
    }
    phase.Animator = New<TGlyphAnimator>(json);
    phase.Animator->PhaseIndex = k;
    phase.Animator->Reversed = glyphReversed;
    phase.OutForward = k == 1 && !glyphReversed;

    // The order is a bit mask as in KindBit: 5 means lines and glyphs. With 0 or a value outside 0
    // .. 7 there are no rules, and every glyph gets the whole phase.
    const int32_t order = IntAt(root, prefix + u".ord", 0);
    // Counting down stores the rules as line, word, glyph. DistributeRange relies on this, since
    // each rule subdivides the time its predecessor dealt out.
    for (int32_t kind = 2; kind >= 0; --kind) {
        if (order < 0 || order > 7 || !(order >> kind & 1))
            continue;
        const UnicodeString rulePath = prefix + u"." + KindKey(kind);
        const int32_t groups = IntAt(root, rulePath + u".gcnt", 1);
        // A rule without groups has nothing to deal time with: it counts as off.
        if (groups < 1)
            continue;
        TAnimateRule rule;
        rule.Kind = uint8_t(kind);
        rule.Enabled = true;
        const int32_t n = std::min(groups, kMaxAnimateGroups);
        rule.Split = uint8_t(kind);
        // Split is the unit by which groups are handed out. It matters only with several groups
        // and may not be smaller than the rule's own kind.
        if (n > 1)
            rule.Split = uint8_t(std::clamp(IntAt(root, rulePath + u".split", kind), kind, 2));
        for (int32_t i = 1; i <= n; ++i) {
            const UnicodeString g = rulePath + u".g" + UTF8ToUnicode(std::to_string(i));
            TAnimateOrderParams p;
            p.Dir = ReadDir(IntAt(root, g + u".dir", 0), reverseOrder);
            p.Time = float(IntAt(root, g + u".time", 0) / 100.0);
            rule.Groups.push_back(p);
        }
        phase.Rules.push_back(std::move(rule));
    }
}

void TTextTransformer::AddGlyph(float width, float height, int32_t x, int32_t y, int32_t line,
                                int32_t word)
{
    KOV_ASSERT_MSG(line >= 0 && line <= kMaxTextUnitIndex && word >= 0 &&
                       word <= kMaxTextUnitIndex,
                   "AddGlyph: line or word index out of range");
    TGlyphTransform g;
    g.Id = int32_t(Glyphs.size());
    g.Width = std::isfinite(width) ? width : 0;
    g.Height = std::isfinite(height) ? height : 0;
    g.PosX = x;
    g.PosY = y;
    g.Line = line;
    g.Word = word;
    // Extends the range of a line or word up to the new glyph and returns the count before it,
    // which is the glyph's index in that unit. A range runs from the unit's first glyph to its
    // latest, so the glyphs of a unit have to be added in a row; any others in between would be
    // counted as well.
    auto addTo = [&](std::vector<TIntRange>& ranges, int32_t index) {
        if (size_t(index) >= ranges.size())
            ranges.resize(std::max<size_t>(size_t(index) * 2, 4));
        TIntRange& r = ranges[size_t(index)];
        const int32_t before = r.Count;
        if (r.Count <= 0)
            r = {g.Id, 1};
        else
            r.Count = g.Id - r.First + 1;
        return before;
    };
    g.IndexInLine = addTo(LineRanges, line);
    g.IndexInWord = addTo(WordRanges, word);
    Glyphs.push_back(g);
    TGlyphDrawParams p;
    ResetGlyphDrawParams(p, 0, float(x), float(y));
    GlyphParams.push_back(p);
}

void TTextTransformer::SetTimeRange(double start, double end)
{
    TimeStart = start;
    TimeEnd = end;
    TimeScale = end > start ? 1.0 / (end - start) : 0;
    Distribute();
}

void TTextTransformer::Distribute()
{
    // NaN equals nothing, so the next SetTime does its work even when it is given the same time as
    // before.
    CurrentTime = std::numeric_limits<double>::quiet_NaN();
    if (Glyphs.empty())
        return;
    for (int32_t k = 0; k < 2; ++k) {
        const TAnimatePhase& phase = Phases[k];
        if (phase.Active && phase.Duration > 0) {
            // The in phase is laid from the start and the out phase up to the end: a range of 0 ..
            // 10 with duration 0.3 gives 0 .. 3 and 7 .. 10. The two overlap when their durations
            // add up to more than 1, which SetTime resolves for each glyph.
            const double x = (TimeEnd - TimeStart) * phase.Duration;
            if (k == 0)
                DistributeRange(k, 0, 0, GlyphCount(), TimeStart, TimeStart + x);
            else
                DistributeRange(k, 0, 0, GlyphCount(), TimeEnd - x, TimeEnd);
        } else {
            for (TGlyphTransform& g : Glyphs)
                SetGlyphRange(k, g, 0, 0);
        }
    }
    // A glyph that no phase moves is never updated by SetTime: it shows at rest from now on.
    for (TGlyphTransform& g : Glyphs)
        if (!(g.TimeRanges[0].Inverse > 0) && !(g.TimeRanges[1].Inverse > 0))
            ResetGlyphDrawParams(GlyphParams[size_t(g.Id)], 1, float(g.PosX), float(g.PosY));
}

// Stores the share of one glyph in phase k. Inverse above 0 marks a usable range, and Distribute
// and SetTime test just that; an empty, reversed or non-finite range gets 0.
void TTextTransformer::SetGlyphRange(int32_t k, TGlyphTransform& g, double start, double end)
{
    TGlyphTimeRange& r = g.TimeRanges[k];
    r.Start = start;
    r.End = end;
    r.Inverse = end > start && std::isfinite(start) && std::isfinite(end) ? 1.0 / (end - start)
                                                                          : 0;
    // The reciprocal of an extremely short range can overflow to infinity.
    if (!std::isfinite(r.Inverse))
        r.Inverse = 0;
    // SetTime never computes -1, so its first call sees a change and fills the record. Without a
    // usable range the glyph counts as fully in (1) or not yet going out (0).
    g.Progress[k] = r.Inverse > 0 ? -1.0 : (k == 0 ? 1.0 : 0.0);
    ResetGlyphDrawParams(GlyphParams[size_t(g.Id)], 0, float(g.PosX), float(g.PosY));
}

// Deals t0 .. t1 to the glyphs first .. first + count - 1 by one rule, then calls itself with the
// next rule for each unit and its slot. Once the rules are used up, the glyphs left in a unit all
// get that unit's slot.
void TTextTransformer::DistributeRange(int32_t k, size_t rule, int32_t first, int32_t count,
                                       double t0, double t1)
{
    if (count <= 0)
        return;
    const TAnimatePhase& phase = Phases[k];
    if (rule >= phase.Rules.size()) {
        for (int32_t i = first; i < first + count; ++i)
            SetGlyphRange(k, Glyphs[size_t(i)], t0, t1);
        return;
    }
    const TAnimateRule& r = phase.Rules[rule];
    const int32_t n = int32_t(r.Groups.size());
    const int32_t last = first + count - 1;
    auto unitOf = [&](int32_t level, int32_t glyph) {
        const TGlyphTransform& g = Glyphs[size_t(glyph)];
        return level == 0 ? glyph : level == 1 ? g.Word : g.Line;
    };
    // The lowest and highest unit index between two glyphs. Glyph indices rise by themselves, but
    // line and word indices may come in any order, so those are scanned.
    auto unitSpan = [&](int32_t level, int32_t from, int32_t to, int32_t& lo, int32_t& hi) {
        lo = unitOf(level, from);
        hi = lo;
        if (level == 0) {
            hi = unitOf(level, to);
            return;
        }
        for (int32_t i = from; i <= to; ++i) {
            lo = std::min(lo, unitOf(level, i));
            hi = std::max(hi, unitOf(level, i));
        }
    };
    // The glyphs of a unit inside [from, to].
    auto glyphsOf = [&](int32_t level, int32_t unit, int32_t from, int32_t to, int32_t& f,
                        int32_t& c) {
        // A unit is cut to the given glyphs, so a word that runs over a line end counts only with
        // its part in that line. A unit index without glyphs gives a count of 0 or less; it still
        // takes up a slot.
        TIntRange u{unit, 1};
        if (level > 0) {
            const std::vector<TIntRange>& ranges = level == 1 ? WordRanges : LineRanges;
            u = size_t(unit) < ranges.size() ? ranges[size_t(unit)] : TIntRange{};
        }
        f = std::max(u.First, from);
        c = std::min(u.First + u.Count - 1, to) - f + 1;
    };
    const double total = t1 - t0;
    int32_t lo = 0, hi = 0;
    if (r.Split == r.Kind) {
        unitSpan(r.Kind, first, last, lo, hi);
        const int32_t units = hi - lo + 1;
        const int32_t g = std::min(n, units);
        // Units go round the groups in turn, and all groups run at the same time. With 5 units and
        // 2 groups c is 3: units 0, 2, 4 are positions 0, 1, 2 of the first group, and units 1, 3
        // are positions 0, 1 of the second, which leaves one slot empty.
        const int32_t c = (units + g - 1) / g;
        for (int32_t j = 0; j < units; ++j) {
            const TAnimateOrderParams& p = r.Groups[size_t(j % g)];
            const int32_t slots = SlotCount(p.Dir, c);
            const double d = SlotDuration(total, p.Time, slots);
            double a, b;
            SlotRange(SlotOf(p.Dir, j / g, c), slots, d, t0, t1, a, b);
            int32_t f, cnt;
            glyphsOf(r.Kind, lo + j, first, last, f, cnt);
            DistributeRange(k, rule + 1, f, cnt, a, b);
        }
        return;
    }
    unitSpan(r.Split, first, last, lo, hi);
    const int32_t units = hi - lo + 1;
    const int32_t g = std::min(n, units);
    for (int32_t j = 0; j < units; ++j) {
        const TAnimateOrderParams& p = r.Groups[size_t((lo + j % g) % n)];
        int32_t f, cnt;
        glyphsOf(r.Split, lo + j, first, last, f, cnt);
        if (cnt <= 0)
            continue;
        int32_t klo, khi;
        unitSpan(r.Kind, f, f + cnt - 1, klo, khi);
        const int32_t c = khi - klo + 1;
        const int32_t slots = SlotCount(p.Dir, c);
        const double d = SlotDuration(total, p.Time, slots);
        // Each split unit spreads its own smaller units over the full t0 .. t1, so the split units
        // run side by side.
        for (int32_t i = 0; i < c; ++i) {
            double a, b;
            SlotRange(SlotOf(p.Dir, i, c), slots, d, t0, t1, a, b);
            int32_t f2, c2;
            glyphsOf(r.Kind, klo + i, f, f + cnt - 1, f2, c2);
            DistributeRange(k, rule + 1, f2, c2, a, b);
        }
    }
}

void TTextTransformer::SetTime(float time)
{
    double t = time;
    // The negated test sends NaN to the start as well.
    if (!(t >= TimeStart))
        t = TimeStart;
    if (t > TimeEnd)
        t = TimeEnd;
    if (t == CurrentTime)
        return;
    CurrentTime = t;
    TGlyphAnimator* animators[2] = {Phases[0].Animator.Get(), Phases[1].Animator.Get()};
    if (!animators[1])
        animators[1] = animators[0];
    for (TGlyphTransform& g : Glyphs) {
        bool changed = false;
        for (int32_t k = 0; k < 2; ++k) {
            const TGlyphTimeRange& r = g.TimeRanges[k];
            if (!(r.Inverse > 0))
                continue;
            const double p = t <= r.Start ? 0.0 : t >= r.End ? 1.0 : (t - r.Start) * r.Inverse;
            if (p != g.Progress[k]) {
                g.Progress[k] = p;
                changed = true;
            }
        }
        if (!changed)
            continue;
        TGlyphDrawParams& out = GlyphParams[size_t(g.Id)];
        const double a = g.Progress[0], b = g.Progress[1];
        // Not yet begun to appear, or completely gone.
        if (a <= 0 || b >= 1) {
            ResetGlyphDrawParams(out, 0, float(g.PosX), float(g.PosY));
            continue;
        }
        // Of the two phases the one that shows less of the glyph wins. With a = 0.8 and b = 0.5
        // the out phase draws it at 0.5. As b rises v falls from 1 to 0, so the out animator plays
        // its keyframes backwards.
        const bool outPhase = 1 - b < a;
        const double v = outPhase ? 1 - b : a;
        if (v >= 1) {
            ResetGlyphDrawParams(out, 1, float(g.PosX), float(g.PosY));
            continue;
        }
        TGlyphAnimator* animator = animators[outPhase ? 1 : 0];
        if (!animator) {
            ResetGlyphDrawParams(out, float(v), float(g.PosX), float(g.PosY));
            continue;
        }
        // All glyphs of a phase share one animator, so the progress must be set again right before
        // each record is computed.
        animator->SetProgress(v);
        animator->ComputeDrawParams(out, g.PosX, g.PosY, g.Width, g.Height);
    }
}

// ---- Settings ----

void ScaleDurations(TJSONItem* settings, double factor)
{
    if (!settings || !(factor > 0) || factor == 1 || !std::isfinite(factor))
        return;
    for (const char16_t* path : {u"in.dur", u"out.dur"}) {
        TJSONItem* item = FindPath(settings, path);
        if (!item)
            continue;
        const double v = TJSONItem::GetFloat(item, 0);
        if (v > 0 && std::isfinite(v))
            PutPath(settings, path, NewJSONFloat(v * factor, 8));
    }
}

TRef<TTextTransformer> CreateTextTransformer(const UnicodeString& settings, double factor)
{
    TRef<TJSONItem> json = ParseJSONString(UnicodeToUTF8(settings));
    // Scaling applies only to settings that were parsed; the default settings keep their own
    // durations whatever the factor.
    if (json)
        ScaleDurations(json.Get(), factor);
    return New<TTextTransformer>(std::move(json));
}

TRef<TJSONItem> PhaseToJSON(const TAnimatePhase& phase)
{
    TRef<TJSONObject> root = NewJSONObject();
    TJSONList* list = root->GetList();
    list->AddNamed(u"dur", NewJSONFloat(phase.Duration * 100, 8));
    // Only a built-in style is stored by name. For a preset or inline keyframes the index is -1,
    // the name stays empty, and the keyframes follow as "ga" below.
    list->AddNamed(u"glstl", NewJSONString(phase.StyleIndex >= 0 &&
                                                   phase.StyleIndex < kBuiltinGlyphStyleCount
                                               ? kBuiltinGlyphStyles[phase.StyleIndex]
                                               : u""));
    if (phase.Index == 1 && phase.OutForward)
        list->AddNamed(u"glrev", NewJSONInteger(1));
    int32_t order = 0;
    for (const TAnimateRule& r : phase.Rules)
        order |= KindBit(r.Kind);
    list->AddNamed(u"ord", NewJSONInteger(order));
    for (int32_t kind = 0; kind <= 2; ++kind)
        for (const TAnimateRule& r : phase.Rules) {
            if (r.Kind != kind)
                continue;
            TRef<TJSONObject> rule = NewJSONObject();
            rule->GetList()->AddNamed(u"gcnt", NewJSONInteger(int32_t(r.Groups.size())));
            // SetupPhase takes the kind itself as the default split, so an equal value can be left
            // out.
            if (r.Split != r.Kind)
                rule->GetList()->AddNamed(u"split", NewJSONInteger(r.Split));
            for (size_t i = 0; i < r.Groups.size(); ++i) {
                TRef<TJSONObject> g = NewJSONObject();
                g->GetList()->AddNamed(u"dir", NewJSONInteger(r.Groups[i].Dir));
                // Time is a float, so 29 percent comes back as 28.999999; rounding restores 29
                // where a plain cast would give 28.
                g->GetList()->AddNamed(
                    u"time", NewJSONInteger(int32_t(std::nearbyint(r.Groups[i].Time * 100.0))));
                rule->GetList()->AddNamed(u"g" + UTF8ToUnicode(std::to_string(i + 1)), g);
            }
            list->AddNamed(KindKey(kind), rule);
        }
    if (phase.StyleIndex < 0 && phase.Animator)
        list->AddNamed(u"ga", phase.Animator->ToJSON());
    return root;
}

}  // namespace kov
