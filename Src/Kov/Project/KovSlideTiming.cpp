// KovProject - timing edits of the slide list: slides placed, moved and spaced by show time.
#include "KovProject.h"
#include "KovDocSlideKeys.h"
#include "ProgramTypes.h"
#include "qxIniUndo.h"
#include "qxBitUtils.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace kov {

namespace {

// Times are added and subtracted in 64 bits and brought back through here, so a sum past the
// 32-bit range stops at its limit instead of wrapping round.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The nearest integer, halves to the even one.
int32_t RoundHalfEven(int64_t total, int64_t n)
{
    // In the default rounding mode 10 / 4 gives 2 and 14 / 4 gives 4. The divisor must not be 0;
    // EqualizeDurations deals with short lists and spans before it calls.
    return Clamp32(int64_t(std::nearbyint(double(total) / double(n))));
}

// A slide with this key holds its full duration steady, that is its own duration plus the effect
// time of the slide after it. InsertSlides and FitKeptDurations adjust the own duration to suit.
bool KeepsFullDuration(TSlide* s)
{
    return ReadDoc(s->GetSection(), DocKey::KeepDuration);
}

}  // namespace

// Takes a snapshot with one entry more than there are slides: durations of 3000 and 2000 give 0,
// 3000, 5000. It does not follow later edits, which is what lets ApplyTimes restore the old rhythm
// after slides were rearranged.
void TSlides::BuildTimes()
{
    const std::vector<int32_t>& starts = GetStartTimes();
    Times.assign(starts.begin(), starts.begin() + int64_t(FList.size()) + 1);
}

// Sets durations so that the slides, in their present order, start at the marks in Times. With
// marks 0, 3000, 5000 and the two slides swapped, the new first slide gets 3000 and the second
// 2000. Without force, nothing happens unless OnQueryKeepTimes is set and agrees.
void TSlides::ApplyTimes(bool force)
{
    if (!force && (!OnQueryKeepTimes || !OnQueryKeepTimes(this)))
        return;
    int64_t pos = 0;
    // Slides beyond the last mark keep their durations, so Times may be shorter than the list.
    for (size_t i = 0; i < FList.size() && i + 1 < Times.size(); ++i) {
        if (Times[i + 1] > pos) {
            FList[i]->SetDuration(Clamp32(Times[i + 1] - pos));
            pos = Times[i + 1];
        } else {
            // A mark that is not past the current position cannot be met. The slide keeps its
            // duration, and the next mark is measured from where it ends.
            pos += FList[i]->GetDuration();
        }
    }
}

// Asks the current start times, while IndexOfTime asks the snapshot in Times.
int32_t TSlides::IndexOfStartTime(int32_t t)
{
    const std::vector<int32_t>& starts = GetStartTimes();
    for (size_t i = 0; i < FList.size(); ++i)
        if (starts[i] == t)
            return int32_t(i);
    return -1;
}

int32_t TSlides::IndexOfTime(int32_t t)
{
    KOV_ASSERT(Times.size() >= FList.size());
    // The closing entry of Times, the end of the show, is not compared: a slide may be moved
    // exactly there.
    for (size_t i = 0; i < FList.size(); ++i)
        if (Times[i] == t)
            return int32_t(i);
    return -1;
}

// Steps on by 500 to 1699 until no slide starts at exactly that time. SetPosition puts a slide in
// front of one with the same start, which would leave it no duration.
int32_t TSlides::FindFreeTime(int32_t t)
{
    int64_t v = t;
    // No slide starts after the show's end, so the search ends there at the latest.
    while (v <= INT32_MAX && IndexOfStartTime(int32_t(v)) >= 0)
        v += 500 + Random(1200);
    return Clamp32(v);
}

// Puts a loose slide into the list so that it starts at t and the later slides keep their starts.
// With starts 0 and 5000 and t 2000, the slide before is cut to 2000 and the new one lasts 3000.
int32_t TSlides::SetPosition(int32_t t, TSlide* slide)
{
    KOV_ASSERT(slide);
    KOV_ASSERT_MSG(!slide->FList, "Duplicate insert slide");
    t = std::max(t, 0);
    const std::vector<int32_t>& starts = GetStartTimes();
    const int32_t n = GetCount();
    // Used when no slide starts at or after t: the new slide then lasts to the end of the show, or
    // for its own duration if that reaches further. It must be worked out before Insert, which
    // changes the show length.
    const int64_t end = std::max<int64_t>(GetShowLength(), int64_t(slide->GetDuration()) + t);
    int32_t index = n;
    int64_t next = end;
    for (int32_t i = 0; i < n; ++i)
        if (t <= starts[size_t(i)]) {
            index = i;
            next = starts[size_t(i)];
            break;
        }
    KOV_ASSERT_MSG(index >= 0 && next >= 0, "InsertInd or NextSlidePos are incorrect in SetPosition.");
    Insert(index, slide);
    if (index > 0) {
        TSlide* before = FList[size_t(index) - 1];
        // The slide before ends where the new one starts, whether that shortens or lengthens it.
        before->SetDuration(Clamp32(int64_t(t) - before->GetStartTime()));
    }
    slide->SetDuration(Clamp32(next - t));
    Renumber(index, GetCount() - 1);
    return index;
}

int32_t TSlides::MoveIndexToTime(int32_t index, int32_t t)
{
    TSlide* s = index >= 0 ? GetItem(index) : nullptr;
    return s ? MoveToTime(s, t) : -1;
}

// Gives the slide's new index, or -1 when it is alone, already there, or another slide starts at
// t.
int32_t TSlides::MoveToTime(TSlide* slide, int32_t t)
{
    KOV_ASSERT(slide && slide->FList == this);
    if (GetCount() <= 1 || t == slide->GetStartTime())
        return -1;
    BuildTimes();
    if (IndexOfTime(t) >= 0)
        return -1;
    // Taking out and putting back can stretch the last slide, so its duration is kept and given to
    // whichever slide ends up last.
    const int32_t lastDuration = FList.back()->GetDuration();
    // Some slide has to start at 0, so the first one cannot simply leave. A time within its own
    // duration is refused; otherwise it first changes places with the second slide and then moves
    // like any other.
    if (slide->FIndex == 0) {
        if (t < slide->GetDuration())
            return -1;
        SetAllSelected(false);
        FCurrentIndex = 0;
        slide->SetSelected(true);
        // Counted with the slide still in the list: MoveSelected lowers it to 1 once the slide is
        // out.
        int32_t target = 2;
        MoveSelected(target);
    }
    TSlide* taken = DeleteAt(slide->FIndex);
    const int32_t index = SetPosition(t, taken);
    FList.back()->SetDuration(lastDuration);
    return index;
}

// On entry target is a position in the list as it stands; on return it is the index of the first
// moved slide. With slides 0 and 3 of five selected and target 4, it becomes 2 and the order is 1,
// 2, 0, 3, 4.
void TSlides::MoveSelected(int32_t& target)
{
    if (GetCount() < 2 || GetSelectedCount() == 0)
        return;
    KOV_ASSERT(target <= GetCount());
    // The marks are taken before the move, so that ApplyTimes can fit the new order to the old
    // starts.
    BuildTimes();
    auto bits = New<TBitSet>();
    GetSelectedBits(bits.Get());
    std::vector<TSlide*> moved;
    // Detaching from the back keeps the lower indexes valid. The slides are gathered in reverse,
    // so the loop that puts them back reads them from the end.
    for (int32_t i = GetCount() - 1; i >= 0; --i) {
        if (!bits->GetBit(i))
            continue;
        moved.push_back(Detach(i));
        if (i < target)
            --target;
    }
    target = std::clamp(target, 0, GetCount());
    int32_t at = target;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        Insert(at++, *it);
    Renumber(0, GetCount() - 1);
    ApplyTimes(false);
    if (OnMove)
        OnMove(this, target, int32_t(moved.size()));
}

// Shuffles the selected slides among their own positions; the others stay where they are. With
// fewer than two selected, all slides become selected and take part.
void TSlides::ShuffleSelected()
{
    if (GetCount() < 2)
        return;
    BuildTimes();
    if (GetSelectedCount() < 2)
        SetAllSelected(true);
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (FList[size_t(i)]->FSelected)
            positions.push_back(i);
    std::vector<TSlide*> shuffled;
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        TSlide* s = Detach(*it);
        // Each slide goes to a random place among those already taken out, both ends included.
        shuffled.insert(shuffled.begin() + Random(int32_t(shuffled.size()) + 1), s);
    }
    // Positions are refilled in ascending order, so each index exists by the time it is used and
    // the slides between them return to their old places.
    for (int32_t pos : positions) {
        TSlide* s = shuffled.back();
        shuffled.pop_back();
        Insert(pos, s);
    }
    ApplyTimes(false);
    Renumber(0, GetCount() - 1);
}

// Slide 0 stays in both branches. With nothing selected, all the others move. NewStartTime is -1
// for a slide that stays, and at the end the selection is set from that.
bool TSlides::ShiftSelected(int32_t delta)
{
    if (GetCount() < 2 || delta == 0)
        return false;
    BuildTimes();
    const bool anySelected = GetSelectedCount() > 0;
    const int32_t n = GetCount();
    if (FNegativeDurations > 0) {
        // Start times that go back are no order to place slides by: one slide at a time, as
        // the user would move them.
        std::vector<TSlide*> moved;
        for (int32_t i = n - 1; i >= 1; --i) {
            TSlide* s = FList[size_t(i)];
            if (!anySelected || s->FSelected) {
                // Read from the snapshot, because DeleteAt changes the current start times as the
                // loop goes.
                s->NewStartTime = Clamp32(std::max<int64_t>(0, int64_t(Times[size_t(i)]) + delta));
                moved.push_back(DeleteAt(i));
            } else {
                s->NewStartTime = -1;
            }
        }
        FList[0]->NewStartTime = -1;
        for (TSlide* s : moved)
            SetPosition(FindFreeTime(s->NewStartTime), s);
        for (TSlide* s : FList)
            s->SetSelected(s->NewStartTime != -1);
        return true;
    }

    // With start times in order, taking the moving slides out and putting each back at its
    // new time (SetPosition) leaves every other slide's start where it was: the result is the
    // slides ordered by start, each lasting until the next one starts, and only the last
    // slide's duration needs following. Worked out that way at once, not by moving slides
    // through the list one by one, which costs a pass over the list per slide.
    std::vector<int32_t> durations(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        durations[size_t(i)] = FList[size_t(i)]->FDuration;
    // Taken out from the back; a slide taken from between two others leaves its time to the
    // slide before it.
    std::vector<TSlide*> moved;
    // nextKept is the nearest staying slide after the current one. With starts 0, 2000, 5000 and
    // slide 1 taken out, slide 0 lasts until 5000. When no staying slide follows, the one before
    // keeps its duration.
    int32_t nextKept = -1;
    int32_t lastKept = 0;
    for (int32_t i = n - 1; i >= 1; --i) {
        TSlide* s = FList[size_t(i)];
        if (!anySelected || s->FSelected) {
            s->NewStartTime = Clamp32(std::max<int64_t>(0, int64_t(Times[size_t(i)]) + delta));
            moved.push_back(s);
            if (nextKept >= 0)
                durations[size_t(i) - 1] =
                    Clamp32(int64_t(Times[size_t(nextKept)]) - Times[size_t(i) - 1]);
        } else {
            s->NewStartTime = -1;
            nextKept = i;
            lastKept = std::max(lastKept, i);
        }
    }
    FList[0]->NewStartTime = -1;

    // The starts of the slides in the list as it fills up, for the free-time search.
    std::unordered_set<int32_t> taken;
    taken.reserve(size_t(n) * 2);
    for (int32_t i = 0; i < n; ++i)
        if (FList[size_t(i)]->NewStartTime == -1)
            taken.insert(Times[size_t(i)]);
    // These three follow the slide that would be last as the list fills up, beginning with the
    // last one that stays.
    int64_t lastStart = Times[size_t(lastKept)];
    int32_t lastDuration = durations[size_t(lastKept)];
    TSlide* last = FList[size_t(lastKept)];
    // Each slide's place: its start, then before (0) or after (1) slides of the same start,
    // then its rank among those.
    struct TPlace {
        int64_t Start;
        int32_t Side;
        int64_t Rank;
        TSlide* Slide;
    };
    std::vector<TPlace> places;
    places.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        if (FList[size_t(i)]->NewStartTime == -1)
            places.push_back({Times[size_t(i)], 1, i, FList[size_t(i)]});
    int64_t placed = 0;
    for (TSlide* s : moved) {
        // FindFreeTime over the list as it stands.
        int64_t v = s->NewStartTime;
        while (v <= INT32_MAX && taken.count(int32_t(v)))
            v += 500 + Random(1200);
        const int32_t t = std::max(Clamp32(v), 0);
        taken.insert(t);
        // A later slide put at the same start goes in front of the earlier ones.
        places.push_back({t, 0, -(++placed), s});
        // A slide put past the last start becomes the last, by the same rule as in SetPosition. If
        // the last starts at 5000 and lasts 3000, a slide of 1000 put at 6000 fills the show to
        // 8000 and lasts 2000; put at 9000, it lasts 1000.
        if (t > lastStart) {
            const int64_t showLength = lastStart + lastDuration;
            // FIndex is still the old index here, since the list is not rewritten until all places
            // are known.
            const int32_t own = durations[size_t(s->FIndex)];
            lastDuration = Clamp32(std::max<int64_t>(showLength, int64_t(own) + t) - t);
            lastStart = t;
            last = s;
        }
    }
    // Ranks differ within each side, so no two places compare equal and the order does not depend
    // on the sort being stable.
    std::sort(places.begin(), places.end(), [](const TPlace& a, const TPlace& b) {
        if (a.Start != b.Start)
            return a.Start < b.Start;
        if (a.Side != b.Side)
            return a.Side < b.Side;
        return a.Rank < b.Rank;
    });
    // The list, its durations by position and each slide's index are rewritten together. They must
    // agree before the start times are invalidated and SetDuration is called below.
    for (int32_t i = 0; i < n; ++i) {
        TSlide* s = places[size_t(i)].Slide;
        FList[size_t(i)] = s;
        FDurations[size_t(i)] = s->FDuration;
        s->FIndex = i;
    }
    InvalidateStartTimes(0);
    for (int32_t i = 0; i < n; ++i) {
        TSlide* s = FList[size_t(i)];
        // The slide in last sorts to the end of places, so reading the entry after any other slide
        // stays within the vector.
        s->SetDuration(s == last ? lastDuration
                                 : Clamp32(places[size_t(i) + 1].Start - places[size_t(i)].Start));
    }
    if (Project && Project->Effects)
        Project->Effects->ClearCache();
    for (TSlide* s : FList)
        s->SetSelected(s->NewStartTime != -1);
    return true;
}

bool TSlides::EqualizeDurations(bool all, int32_t total)
{
    const int32_t n = GetCount();
    if (n == 0)
        return false;
    if (n == 1) {
        // A single slide takes total as given, without the meaning that 0 has for all slides
        // below.
        FList[0]->SetDuration(total);
        return true;
    }
    BuildTimes();
    if (all) {
        // A total of 0 keeps the present length. The rounding remainder is not shared out: 10000
        // over three slides gives 3333 each.
        const int64_t sum = total == 0 ? GetShowLength() : total;
        const int32_t q = RoundHalfEven(sum, n);
        for (TSlide* s : FList)
            s->SetDuration(q);
        return true;
    }
    int32_t f, l;
    // The slides from f up to the one before l are evened out; l marks the end and keeps its
    // duration, and unselected slides between them count too. Three slides over 10000 get 3333,
    // 3333 and 3334.
    if (!GetSelectionRange(f, l) || l - f < 2)
        return false;
    const int64_t span = int64_t(Times[size_t(l)]) - Times[size_t(f)];
    const int32_t q = RoundHalfEven(span, l - f);
    for (int32_t i = f; i < l - 1; ++i)
        FList[size_t(i)]->SetDuration(q);
    // The last slide of the span takes what rounding left, so slide l keeps its start.
    FList[size_t(l) - 1]->SetDuration(Clamp32(span - int64_t(q) * (l - f - 1)));
    return true;
}

// Removes the start marks of the selected slides, not the slides. With starts 0, 2000, 5000, 7000,
// end 9000 and slide 1 selected, the marks left are 0, 5000, 7000, 9000: the first three slides
// last 5000, 2000 and 2000, and the fourth keeps its duration.
bool TSlides::RemoveSelectedTimes()
{
    if (FList.empty() || GetSelectedCount() == 0)
        return false;
    BuildTimes();
    std::vector<int32_t> kept;
    for (size_t i = 0; i < FList.size(); ++i)
        if (!FList[i]->FSelected)
            kept.push_back(Times[i]);
    // The end of the show is kept too, so the list of marks is not empty even when all slides are
    // selected.
    kept.push_back(Times[FList.size()]);
    // When the first slide's mark went, the next mark left takes its place at 0, where the show
    // starts.
    if (kept.front() > 0)
        kept.front() = 0;
    Times = std::move(kept);
    ApplyTimes(false);
    // ApplyTimes may have been declined or left slides without a mark, so Times is read back from
    // the list.
    BuildTimes();
    return true;
}

// Makes a slide start at t and moves the later ones on by one mark. Marks 0, 3000, 6000, 8000 with
// t 1000 become 0, 1000, 3000, 6000: the old end drops out and the last slide now ends at 6000. A
// time after the last start, or one already taken, gives -1.
int32_t TSlides::InsertTimeMark(int32_t t)
{
    if (FList.empty() || IndexOfStartTime(t) >= 0 || t > FList.back()->GetStartTime())
        return -1;
    BuildTimes();
    int32_t j = -1;
    for (size_t i = 0; i < Times.size(); ++i)
        if (Times[i] > t) {
            j = int32_t(i);
            break;
        }
    if (j < 0)
        return -1;
    // Copied from the back, so that each mark is read before it is overwritten.
    for (size_t i = Times.size() - 1; i > size_t(j); --i)
        Times[i] = Times[i - 1];
    Times[size_t(j)] = t;
    ApplyTimes(true);
    BuildTimes();
    return j;
}

void TSlides::InsertSlides(const std::vector<TSlide*>& slides, int32_t index, bool applyTimes,
                           bool flag)
{
    if (slides.empty())
        return;
    SetAllSelected(false);
    BuildTimes();
    index = std::clamp(index, 0, GetCount());
    const bool fitting = !GetKovProgram()->SuspendDurationFitting;
    // Going backwards with a fixed index keeps the given order, and the slide that will follow is
    // already in place when its effect time is needed.
    for (auto it = slides.rbegin(); it != slides.rend(); ++it) {
        TSlide* s = *it;
        const TSlide* at = GetItem(index);
        const int32_t b = at ? FList[size_t(index)]->GetEffectTime() : 0;
        s->SetSelected(true);
        Insert(index, s);
        TKovProject::StripTransientKeys(s->GetSection());
        if (KeepsFullDuration(s) && fitting) {
            const int32_t meta = s->GetFullTimeMeta();
            const int64_t full = meta > 0 ? meta : GetDefFullDuration();
            // The following slide's effect time is part of the full duration: 5000 in full with an
            // effect of 1500 leaves 3500.
            s->SetDuration(Clamp32(std::max<int64_t>(0, full - b)));
        } else if (s->GetDuration() <= 0) {
            s->SetDuration(GetDefDuration());
        }
        // Cleared once used, so the value carried along with the slide is not applied again at a
        // later insertion.
        s->SetFullTimeMeta(0);
    }
    if (applyTimes)
        ApplyTimes(false);
    Renumber(index, GetCount() - 1);
    if (OnInsert)
        OnInsert(this, index, flag);
}

void TSlides::InsertSlidesAtTime(const std::vector<TSlide*>& slides, int32_t t)
{
    if (slides.empty() || t < 0)
        return;
    if (GetShowLength() == 0)
        t = 0;
    SetAllSelected(false);
    BuildTimes();
    int32_t first = -1;
    int64_t at = t;
    for (TSlide* s : slides) {
        KOV_ASSERT(s);
        s->SetSelected(true);
        // A duration is needed before the slide is placed, because SetPosition uses it to find the
        // end of a slide put last.
        if (s->GetDuration() <= 0)
            s->SetDuration(KeepsFullDuration(s) ? GetDefFullDuration() : GetDefDuration());
        // Read before SetPosition, which stretches or cuts the slide to reach the next start. The
        // slides to come are spaced by the duration it brought along.
        const int32_t d = s->GetDuration();
        // The next slide follows where this one landed: counting from the asked time would
        // put it before this one whenever that time was taken.
        const int32_t placed = FindFreeTime(Clamp32(at));
        const int32_t index = SetPosition(placed, s);
        if (first < 0)
            first = index;
        TKovProject::StripTransientKeys(s->GetSection());
        at = int64_t(placed) + d;
    }
    Renumber(first, GetCount() - 1);
    if (OnInsert)
        OnInsert(this, first, true);
}

// Keeps a slide's full duration steady when the effect time after it changes. With 4000 and a
// following effect of 1000 remembered, a new effect of 2000 shortens the slide to 3000.
void TSlides::FitKeptDurations()
{
    TKovProgram* program = GetKovProgram();
    const int32_t n = GetCount();
    for (int32_t i = 0; i < n; ++i) {
        TSlide* s = FList[size_t(i)];
        if (program->SuspendDurationFitting || !KeepsFullDuration(s))
            continue;
        const int32_t c = i + 1 < n ? FList[size_t(i) + 1]->GetEffectTime() : 0;
        const int32_t own = s->GetEffectTime();
        const int64_t full = int64_t(c) + s->GetDuration();
        // An unchanged own duration with a different sum means that the change came from the
        // following effect. If the slide's own duration was edited, it is left alone and becomes
        // the new base below.
        if (s->GetDuration() == s->RememberedDuration && full != s->RememberedFullDuration) {
            bool fit = true;
            // In the timeline layout, a changed effect time on the following slide itself does not
            // cause a fit, unless that slide has no remembered duration yet. Its remembered values
            // still date from the last call, as the loop has not reached it.
            if (program->TimelineLayout && i + 1 < n) {
                TSlide* next = FList[size_t(i) + 1];
                fit = next->GetEffectTime() == next->RememberedEffectTime ||
                      next->RememberedDuration == 0;
            }
            if (fit) {
                // A slide is not made shorter than its own effect.
                s->SetDuration(
                    Clamp32(std::max<int64_t>(own, int64_t(s->RememberedFullDuration) - c)));
                s->ChangedForUndo = true;
            }
        }
        // Remembered whether or not the slide was fitted, so the next call compares with the
        // present state.
        s->RememberedDuration = s->GetDuration();
        s->RememberedFullDuration = Clamp32(int64_t(c) + s->GetDuration());
        s->RememberedEffectTime = own;
    }
}

}  // namespace kov
