// qxKovObjectPropsCalc - the animated parameters of a props at a slide time.
//
// Runs for every object of the visible slides on every frame: no allocation, no text, and an
// incremental search that costs one comparison per group while playback moves forward.
#include "qxKovObjectProps.h"
#include "qxKovObjectFilters.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kov {

namespace {

// InterpolateParam also uses it as the smallest difference in pan or zoom that its zoom-space
// blend accepts.
constexpr double kMinSpan = 1e-4;  // ms; shorter spans are no span

// The blend's result as a single, cut to the single range (NaN stays NaN).
float BlendToSingle(double v)
{
    // C++ leaves the cast of a double beyond the single range undefined, so both ends are cut
    // first; NaN fails both tests and passes through.
    if (v > FLT_MAX)
        return FLT_MAX;
    if (v < -FLT_MAX)
        return -FLT_MAX;
    return float(v);
}

// TKovKeyFrame::GetParam without its call: this runs for every parameter of every object on
// every frame.
inline float ParamOf(const TKovKeyFrame* kf, int32_t p)
{
    const TObjectParamInfo& info = ObjectParamTable[p];
    // A null keyframe, or one that does not key the parameter's group, counts as holding the table
    // default.
    return kf && kf->KeysGroup(info.Group) ? kf->StoredParam(p) : info.Default;
}

}  // namespace

// CalcAtTime rebuilds the segments when the keyframes' change count differs from SegmentCounter,
// so the counter is cleared along with them.
void TKovObjectProps::ResetSegments()
{
    for (GroupSegment& s : Segments)
        s = GroupSegment{};
    SegmentCounter = 0;
}

// One pass finds the outermost keyframes that key the group. With five keyframes and the group
// keyed in 1, 3 and 4, FirstKeyed is 1 and LastKeyed is 4.
void TKovObjectProps::InitGroupSegment(int32_t group, GroupSegment& segment) const
{
    segment = GroupSegment{};
    const int32_t n = KeyFrames.Count();
    for (int32_t j = 0; j < n; ++j)
        if (KeyFrames.Get(j)->KeysGroup(group)) {
            if (segment.LastKeyed < 0)
                segment.FirstKeyed = j;
            segment.LastKeyed = j;
        }
    // Equal indices are not a pair, so the next FindGroupSegment cannot mistake them for a valid
    // earlier result.
    segment.Left = segment.Right = segment.FirstKeyed;
}

// The share of the remaining slide that passes per millisecond after a keyframe. With a Duration
// of 5000 and a keyframe at 3000 it is 1/2000, so T reaches 0.5 at 4000. A rest of kMinSpan or
// less gives 0, which keeps T at 0.
double TKovObjectProps::TailFactor(const TKovKeyFrame* frame) const
{
    const double rest = double(Duration) - frame->Time;
    return rest > kMinSpan ? 1 / rest : 0;
}

void TKovObjectProps::FindGroupSegment(int32_t group, GroupSegment& s, double x) const
{
    // A group that no keyframe keys has no indices to look up; InterpolateParam answers with the
    // default for it.
    if (s.LastKeyed < 0)
        return;
    const auto& items = KeyFrames.FItems;
    const int32_t bit = 1 << group;
    const TKovKeyFrame* first = items[size_t(s.FirstKeyed)];
    // One keyed keyframe holds its value for the whole slide. T still runs from its time to the
    // end of the slide, because the group's modifiers are given T even where nothing is blended.
    if (s.FirstKeyed == s.LastKeyed) {
        s.Left = s.Right = s.FirstKeyed;
        if (x < first->Time) {
            s.InvSpan = 0;
            s.T = 0;
        } else {
            s.InvSpan = TailFactor(first);
            s.T = (x - first->Time) * s.InvSpan;
        }
        return;
    }
    // Before the first keyed keyframe its value is held at T = 0; the negated test sends NaN here
    // too.
    if (!(x >= first->Time)) {
        s.Left = s.Right = s.FirstKeyed;
        s.InvSpan = 0;
        s.T = 0;
        return;
    }
    const TKovKeyFrame* last = items[size_t(s.LastKeyed)];
    // Taking x equal to the last time here guarantees that a keyed keyframe after Left exists for
    // the search below.
    if (x >= last->Time) {
        s.Left = s.Right = s.LastKeyed;
        s.InvSpan = TailFactor(last);
        s.T = (x - last->Time) * s.InvSpan;
        return;
    }
    // Now time(FirstKeyed) <= x < time(LastKeyed): Left becomes the last keyed keyframe at or
    // before x, Right the keyed one after it. The previous pair stands while x lies in it.
    const bool inPair = s.Left < s.Right && items[size_t(s.Left)]->Time <= x &&
                        x < items[size_t(s.Right)]->Time;
    if (!inPair) {
        // The walk must start at a keyed index within the range. FirstKeyed is a valid fallback,
        // since its time is already known to be at or before x.
        int32_t left = std::clamp(s.Left, s.FirstKeyed, s.LastKeyed);
        if (!(items[size_t(left)]->Groups & bit))
            left = s.FirstKeyed;
        if (items[size_t(left)]->Time <= x) {
            // Forward: over every keyed keyframe whose time is still at or before x.
            for (int32_t j = left + 1; j <= s.LastKeyed; ++j) {
                const TKovKeyFrame* kf = items[size_t(j)];
                if (!(kf->Groups & bit))
                    continue;
                if (kf->Time > x)
                    break;
                // With keyed times 0, 1000, 2000 and 3000 and x = 2500, Left moves from 0 to index
                // 2 and the walk stops at 3000. Of several keyframes with the same time, the last
                // one wins.
                left = j;
            }
        } else {
            // Backward: to the first keyed keyframe at or before x.
            while (left > s.FirstKeyed) {
                --left;
                const TKovKeyFrame* kf = items[size_t(left)];
                if ((kf->Groups & bit) && kf->Time <= x)
                    break;
            }
        }
        // Left lies before LastKeyed here, so the skip over keyframes without this group ends at
        // LastKeyed at the latest.
        int32_t right = left + 1;
        while (right < s.LastKeyed && !(items[size_t(right)]->Groups & bit))
            ++right;
        s.Left = left;
        s.Right = right;
    }
    // T is set anew on every call, even when the pair stands. From 1000 to 3000, x = 1500 gives
    // 0.25; a span too short to divide by gives 0, which holds the left value.
    const double span = items[size_t(s.Right)]->Time - items[size_t(s.Left)]->Time;
    s.InvSpan = span > kMinSpan ? 1 / span : 0;
    s.T = (x - items[size_t(s.Left)]->Time) * s.InvSpan;
}

// Takes the segment after the group's modifiers have been given its T, so the blend follows their
// timing.
float TKovObjectProps::InterpolateParam(int32_t p, const GroupSegment& s) const
{
    if (s.LastKeyed < 0)
        return ObjectParamTable[p].Default;
    const TKovKeyFrame* left = KeyFrames.Get(s.Left);
    const double a = ParamOf(left, p);
    if (s.Left >= s.Right)
        return float(a);
    const TKovKeyFrame* right = KeyFrames.Get(s.Right);
    const double b = ParamOf(right, p);
    const double t = s.T;
    if (p == kpFrameX || p == kpFrameY) {
        // Zoom space: what moves linearly is the offset times the zoom's excess over 1, so
        // a pan and a zoom together keep the same spot of the picture in view.
        const double f = p == kpFrameX ? FrameFactorX : FrameFactorY;
        // The current zoom comes from Values, which the same loop in CalcAtTime fills in index
        // order, so kpFrameS must be computed before kpFrameX and kpFrameY. Its parameter
        // modifiers have not run yet.
        const double zA = ParamOf(left, kpFrameS);
        const double zB = ParamOf(right, kpFrameS);
        const double zc = Values[kpFrameS] * f - 1;
        // With f = 0.01, zoom 100 to 200 and pan 0 to 50, the middle has zoom 150 and zc = 0.5, so
        // the pan is 25 / 0.5 = 50, not the 25 of a plain blend. Without a change in both, or with
        // zc not above 0, the plain blend below applies.
        if (std::fabs(a - b) > kMinSpan && std::fabs(zA - zB) > kMinSpan && zc > 0) {
            const double a2 = (zA * f - 1) * a;
            const double b2 = (zB * f - 1) * b;
            return BlendToSingle((a2 + (b2 - a2) * t) / zc);
        }
    } else if (p == kpPosX || p == kpPosY) {
        const double sA = left->Smooth;
        const double sB = right->Smooth;
        if (sA > 0 || sB > 0) {
            // A cubic Bezier curve whose inner points lean on the neighbouring keyframes; at
            // either end of the list the segment's own value stands in. For values 0, 10, 20, 60
            // and both Smooth at 1, c1 is 13.33 and c2 is 11.67, so t = 0.5 gives 13.125.
            const double prev = s.Left > 0 ? ParamOf(KeyFrames.Get(s.Left - 1), p) : a;
            const double next =
                s.Right < KeyFrames.Count() - 1 ? ParamOf(KeyFrames.Get(s.Right + 1), p) : b;
            const double c1 = a + sA * ((b - prev) * (1.0 / 6));
            const double c2 = b - sB * ((next - a) * (1.0 / 6));
            const double u = 1 - t;
            return BlendToSingle(a * u * u * u + 3 * c1 * t * u * u + 3 * c2 * t * t * u +
                                 b * t * t * t);
        }
    }
    return BlendToSingle(a + (b - a) * t);
}

// Joins the slot ranges of all keyframes, so CalcAtTime visits only indices that may carry a
// modifier. End is exclusive: {2, 4} and {5, 7} become {2, 7}.
void TKovObjectProps::UpdateModifierRanges()
{
    GroupModRange = {0, 0};
    ParamModRange = {0, 0};
    auto merge = [](TParamRange& into, const TKovModSlots& slots) {
        if (slots.Slots.empty() || slots.End == 0)
            return;
        // An End of 0 marks a range still empty; merging into it with min would pin First to 0.
        if (into.End == 0) {
            into = {slots.First, slots.End};
            return;
        }
        into.First = std::min(into.First, slots.First);
        into.End = std::max(into.End, slots.End);
    };
    for (const TKovKeyFrame* kf : KeyFrames.FItems) {
        merge(GroupModRange, kf->GroupMods);
        merge(ParamModRange, kf->ParamMods);
    }
}

// With two or more keyframes the order is fixed: segments, modifiers of T, blending, then
// modifiers of the values. With no keyframe the Values stay as they are.
void TKovObjectProps::CalcAtTime(double time, bool recurse)
{
    LastTime = time;
    const int32_t changeCount = KeyFrames.ChangeCount();
    const bool changed = changeCount != SegmentCounter;
    SegmentCounter = changeCount;
    const int32_t n = KeyFrames.Count();
    if (n >= 2) {
        if (changed) {
            UpdateModifierRanges();
            for (int32_t g = 0; g < kObjectGroupCount; ++g)
                InitGroupSegment(g, Segments[g]);
        }
        double tc = time;
        // The negated tests also turn NaN into Duration. The test against 0 comes second, so a
        // negative Duration still ends at 0.
        if (!(tc <= Duration))
            tc = Duration;
        if (!(tc >= 0))
            tc = 0;
        for (int32_t g = 0; g < kObjectGroupCount; ++g)
            FindGroupSegment(g, Segments[g], tc);
        const int32_t groupEnd = std::min<int32_t>(GroupModRange.End, kObjectGroupCount);
        for (int32_t g = GroupModRange.First; g < groupEnd; ++g) {
            GroupSegment& s = Segments[g];
            if (s.LastKeyed >= 0)
                TObjectFilter::ApplyToTime(KeyFrames.Get(s.Left)->GroupMods.Get(g), s.T);
        }
        for (int32_t p = 0; p < kObjectParamCount; ++p)
            Values[p] = InterpolateParam(p, Segments[ObjectParamTable[p].Group]);
        for (int32_t g = GroupModRange.First; g < groupEnd; ++g) {
            const GroupSegment& s = Segments[g];
            if (s.LastKeyed >= 0)
                TObjectFilter::AfterInterpolation(KeyFrames.Get(s.Left)->GroupMods.Get(g), s.Left,
                                                  s.T);
        }
        const int32_t paramEnd = std::min<int32_t>(ParamModRange.End, kObjectParamCount);
        for (int32_t p = ParamModRange.First; p < paramEnd; ++p) {
            const GroupSegment& s = Segments[ObjectParamTable[p].Group];
            TObjectFilter* chain =
                s.LastKeyed >= 0 ? KeyFrames.Get(s.Left)->ParamMods.Get(p) : nullptr;
            if (!chain)
                continue;
            // Modifiers work on a double, and the result is cut to the single range only once, at
            // the end of the chain.
            double v = Values[p];
            TObjectFilter::ApplyToValue(chain, v);
            Values[p] = BlendToSingle(v);
        }
    } else if (n == 1) {
        const TKovKeyFrame* k = KeyFrames.Get(0);
        const double t0 = k->Time;
        const bool hasMods = k->ModifierCount() > 0 && double(Duration) - t0 > kMinSpan;
        // One keyframe without modifiers gives constant values, so they are computed only after a
        // change of the keyframes.
        if (changed || hasMods) {
            // TKovObject::FilterStateChanged reads this index to learn whether the colour group is
            // keyed; no segment search runs for a single keyframe.
            Segments[kgColor].LastKeyed = k->KeysGroup(kgColor) ? 0 : -1;
            if (hasMods && time > t0) {
                // With Duration 5000 and the keyframe at 1000, time 2000 gives 0.25. At or before
                // the keyframe the stored values are used without modifiers.
                const double t = (time - t0) / (double(Duration) - t0);
                for (int32_t g = 0; g < kObjectGroupCount; ++g)
                    if (k->KeysGroup(g))
                        Segments[g].T = t;
                for (int32_t g = 0; g < kObjectGroupCount; ++g)
                    if (k->KeysGroup(g))
                        TObjectFilter::ApplyToTime(k->GroupMods.Get(g), Segments[g].T);
                for (int32_t p = 0; p < kObjectParamCount; ++p) {
                    if (!k->KeysGroup(ObjectParamTable[p].Group)) {
                        Values[p] = ObjectParamTable[p].Default;
                        continue;
                    }
                    double v = k->StoredParam(p);
                    TObjectFilter::ApplyToValue(k->ParamMods.Get(p), v);
                    Values[p] = BlendToSingle(v);
                }
            } else {
                for (int32_t p = 0; p < kObjectParamCount; ++p)
                    TKovKeyFrame::GetParam(k, p, Values[p]);
            }
        }
    }
    if (recurse)
        for (TKovObjectProps* c : Children)
            c->CalcAtTime(time, true);
}

}  // namespace kov
