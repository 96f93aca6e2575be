// KovProject - the slide list and the slides: order, selection, durations and start times.
#include "KovProject.h"
#include "KovDocSlideKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "ProgramTypes.h"
#include "qxIniUndo.h"
#include "qxBitUtils.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qxKovSlideMainPicture.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace kov {

namespace {

// Pins a time computed in 64 bits to the 32-bit range, so a sum or difference that is too large
// stops at the limit instead of wrapping: 3000000000 becomes 2147483647.
int32_t Saturate(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- TSlides ----

void TSlides::Dispose()
{
    // The handlers go first because Clear below is called with silent false and would otherwise
    // call OnClear on a list that is being torn down.
    OnClear = nullptr;
    OnDeleted = nullptr;
    OnInsert = nullptr;
    OnMove = nullptr;
    OnDelete = nullptr;
    OnQueryKeepTimes = nullptr;
    Clear(false, false);
    TRefObject::Dispose();
}

// The two ends are treated differently: a negative index raises an assertion, while an index past
// the last slide quietly gives nullptr, so callers must check the result.
TSlide* TSlides::GetItem(int32_t index) const
{
    if (index < 0) {
        std::string msg = "AIndex in TSlides.GetItem out of range.\rAIndex: " +
                          std::to_string(index) +
                          "\rfSlides.Count: " + std::to_string(FList.size());
        AssertFailed(msg.substr(0, 255), __FILE__, __LINE__);
    }
    return size_t(index) < FList.size() ? FList[size_t(index)] : nullptr;
}

int32_t TSlides::Add(TSlide* slide)
{
    const int32_t index = GetCount();
    Insert(index, slide);
    return index;
}

// The slide comes with its own section filled with defaults and is appended at the end. The
// returned pointer is for use only, as the list frees the slide in Clear.
TSlide* TSlides::AddNew(bool flag)
{
    TSlide* s = new TSlide(Project, flag);
    Add(s);
    return s;
}

// The slide must not be null and must not be in a list already. The index is clamped rather than
// checked: -5 inserts at the front and anything past the end appends.
void TSlides::Insert(int32_t index, TSlide* slide)
{
    KOV_ASSERT(slide);
    KOV_ASSERT_MSG(!slide->FList, "Duplicate insert slide");
    index = std::clamp(index, 0, GetCount());
    // FList and FDurations run in parallel, entry for entry, so every insert or erase in one needs
    // the same in the other at the same index.
    FList.insert(FList.begin() + index, slide);
    FDurations.insert(FDurations.begin() + index, slide->FDuration);
    CountDuration(slide->FDuration, 1);
    slide->FList = this;
    // A slide can be selected before it joins a list; it is counted here because SetSelected
    // leaves the count alone for a slide without one.
    if (slide->FSelected)
        ++FSelectedCount;
    Renumber(index, GetCount() - 1);
    // The new slide starts where the one formerly at this index did, so that entry still holds.
    // Inserting at 2 keeps the starts 0 to 2 and has the rest summed again.
    InvalidateStartTimes(index + 1);
    if (Project && Project->Effects)
        Project->Effects->ClearCache();
}

// Takes the slide out without freeing it: the caller must free it or insert it again. Clearing its
// FList is what lets Insert accept it later.
TSlide* TSlides::Detach(int32_t index)
{
    KOV_ASSERT(index >= 0 && index < GetCount());
    TSlide* slide = FList[size_t(index)];
    FList.erase(FList.begin() + index);
    FDurations.erase(FDurations.begin() + index);
    CountDuration(slide->FDuration, -1);
    if (slide->FSelected)
        --FSelectedCount;
    slide->FList = nullptr;
    Renumber(index, GetCount() - 1);
    InvalidateStartTimes(index);
    // The catalogue keeps entries by slide index: they have moved.
    if (Project && Project->Effects)
        Project->Effects->ClearCache();
    return slide;
}

// Removes a slide and gives its time to the one before, so the slides after it keep their start
// times. With starts 0, 1000, 3000 and a show length of 6000, deleting slide 1 stretches slide 0
// to 3000 and the next slide still starts at 3000. Removing the first or the last slide stretches
// nothing. The slide is returned, not freed.
TSlide* TSlides::DeleteAt(int32_t index)
{
    // The end of the slide has to be read before Detach, which changes the start times behind it.
    const int32_t taken = GetStartOrEnd(index + 1);
    TSlide* slide = Detach(index);
    if (index >= 1 && index < GetCount()) {
        TSlide* before = FList[size_t(index) - 1];
        before->SetDuration(Saturate(int64_t(taken) - before->GetStartTime()));
    }
    return slide;
}

void TSlides::Delete(int32_t index)
{
    KOV_ASSERT(index >= 0 && index < GetCount());
    // The duration comes from the parallel array, so the slide pointer is not followed here.
    CountDuration(FDurations[size_t(index)], -1);
    FList.erase(FList.begin() + index);
    FDurations.erase(FDurations.begin() + index);
    Renumber(index, GetCount() - 1);
    InvalidateStartTimes(index);
}

void TSlides::Clear(bool silent, bool removeSounds)
{
    TakeStartSnapshot();
    // Sounds are removed while the slides are still in the list, since the list is emptied just
    // below.
    if (removeSounds)
        RemoveAllSlideSounds();
    // The slides move to a local vector and the counters are reset before the first one is freed,
    // so code run by freeing a slide meets an empty, consistent list and not one that is half
    // cleared.
    std::vector<TSlide*> slides;
    slides.swap(FList);
    FDurations.clear();
    FDurationTotal = 0;
    FNegativeDurations = 0;
    FSelectedCount = 0;
    FValidStarts = 0;
    for (TSlide* s : slides) {
        s->FList = nullptr;
        Free(s);
    }
    if (Project && Project->Effects)
        Project->Effects->ClearCache();
    if (!silent && OnClear)
        OnClear(this);
}

void TSlides::TakeStartSnapshot() { BuildTimes(); }

// With giveTime each deleted slide's time goes to its predecessor through DeleteAt; without it
// Detach simply shortens the show. Returns false, with nothing changed, when no slide is selected.
bool TSlides::DeleteSelected(bool giveTime, bool dropEmptyTracks)
{
    std::vector<int32_t> indexes;
    if (GetSelectedIndexes(indexes) == 0)
        return false;
    // GetSelectedIndexes grows the vector but does not shrink it, so it is cut to the count of
    // selected slides.
    indexes.resize(size_t(GetSelectedCount()));
    TakeStartSnapshot();
    // The indexes are positions in the undivided list, so the sounds must be handled before any
    // slide is taken out.
    RemoveSlideSounds(indexes, false, true, dropEmptyTracks);
    // Going from the last index to the first keeps the remaining indexes right, since a removal
    // moves only the slides behind it.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        const int32_t index = *it;
        // The current index follows its slide as earlier ones disappear. With 4 current and slides
        // 1 and 3 deleted it goes to 3, then to 2, where the former slide 4 ends up.
        if (index < FCurrentIndex)
            --FCurrentIndex;
        if (OnDelete)
            OnDelete(this, index);
        Free(giveTime ? DeleteAt(index) : Detach(index));
    }
    Renumber(indexes.front(), GetCount() - 1);
    // Deleting at the end of the list can leave the index past the last slide. The inner max keeps
    // the clamp bounds in order when no slide is left.
    FCurrentIndex = std::clamp(FCurrentIndex, 0, std::max(0, GetCount() - 1));
    if (GetCount() > 0)
        FList[size_t(FCurrentIndex)]->SetSelected(true);
    if (OnDeleted)
        OnDeleted(this);
    return true;
}

// Uses the running count kept by Insert, Detach and SetSelected instead of a walk over the slides,
// held within the size of the list.
int32_t TSlides::GetSelectedCount() const
{
    if (FList.empty())
        return 0;
    return std::clamp(FSelectedCount, 0, GetCount());
}

int32_t TSlides::GetFirstSelected() const
{
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i]->FSelected)
            return int32_t(i);
    return -1;
}

int32_t TSlides::GetLastSelected() const
{
    for (size_t i = FList.size(); i-- > 0;)
        if (FList[i]->FSelected)
            return int32_t(i);
    return -1;
}

// Gives the outer bounds only: with slides 2 and 5 selected the range is 2 to 5, though 3 and 4
// are not selected. Without a selection both bounds are -1 and the result is false.
bool TSlides::GetSelectionRange(int32_t& first, int32_t& last) const
{
    first = GetFirstSelected();
    last = GetLastSelected();
    return first >= 0;
}

// The result tells whether there were slides at all, not whether any of them changed. Going
// through SetSelected keeps the count right and notifies for each slide whose state changes.
bool TSlides::SetAllSelected(bool flag)
{
    if (FList.empty())
        return false;
    for (size_t i = 0; i < FList.size(); ++i)
        FList[i]->SetSelected(flag);
    return true;
}

int32_t TSlides::GetSelectedBits(TBitSet* bits) const
{
    KOV_ASSERT(bits);
    bits->SetCount(GetCount());
    bits->Clear();
    bits->SetCount(GetCount());
    int32_t n = 0;
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i]->FSelected) {
            bits->SetBit(int32_t(i), true);
            ++n;
        }
    return n;
}

// The vector only grows, so a caller can reuse it. Only the first n entries, n being the returned
// count, belong to this selection; entries behind them may be left from an earlier call.
int32_t TSlides::GetSelectedIndexes(std::vector<int32_t>& indexes) const
{
    int32_t n = 0;
    if (indexes.size() < size_t(GetSelectedCount()))
        indexes.resize(size_t(GetSelectedCount()));
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i]->FSelected) {
            if (size_t(n) >= indexes.size())
                indexes.resize(size_t(n) + 1);
            indexes[size_t(n++)] = int32_t(i);
        }
    return n;
}

// The clamped value is stored back, so an index left too high by removed slides is corrected on
// the next question. An empty list gives -1 and leaves the field as it was.
int32_t TSlides::GetCurrentIndex()
{
    if (FList.empty())
        return -1;
    FCurrentIndex = std::clamp(FCurrentIndex, 0, GetCount() - 1);
    return FCurrentIndex;
}

void TSlides::SetCurrentIndex(int32_t index, bool selectOnly)
{
    if (FList.empty())
        return;
    index = std::clamp(index, 0, GetCount() - 1);
    // A slide that is current but not selected does not stop here, so that it can still be
    // selected below.
    if (index == FCurrentIndex && FList[size_t(index)]->FSelected)
        return;
    // Set before any selection changes, so handlers called from SetSelected already see the new
    // current slide.
    FCurrentIndex = index;
    if (selectOnly)
        SetAllSelected(false);
    // With selectOnly this notice goes out between the deselecting and the selecting: its
    // listeners find no slide selected yet.
    if (Project)
        Project->NotifyChange(kProjectCurrentSlide, nullptr);
    if (selectOnly)
        FList[size_t(index)]->SetSelected(true);
}

void TSlides::SetCurrentTime(int32_t time, bool flag)
{
    if (time == FCurrentTime && flag == FCurrentTimeFlag)
        return;
    FCurrentTime = time;
    FCurrentTimeFlag = flag;
    if (Project)
        Project->NotifyChange(kProjectTimeCursor, nullptr);
}

// An index past the end asks for the transition after the last slide. In a repeating show that is
// the one into slide 0; otherwise, or with withoutWrap, it is 0.
int32_t TSlides::GetEffectTime(int32_t index, bool withoutWrap)
{
    if (index < 0 || FList.empty())
        return 0;
    if (index >= GetCount()) {
        if (withoutWrap || !Project || !Project->IsRepeating())
            return 0;
        return FList[0]->GetEffectTime();
    }
    return FList[size_t(index)]->GetEffectTime();
}

// Since the count itself is a valid index here and gives the show length, GetStartOrEnd(i + 1) is
// the end of slide i even for the last one.
int32_t TSlides::GetStartOrEnd(int32_t index)
{
    if (index < 0)
        return 0;
    if (index >= GetCount())
        return GetShowLength();
    return GetStartTimes()[size_t(index)];
}

// Both bounds are clipped to the list, so callers may pass an empty range, as happens after the
// last slide is removed.
void TSlides::Renumber(int32_t from, int32_t to)
{
    to = std::min(to, GetCount() - 1);
    from = std::max(from, 0);
    for (int32_t i = from; i <= to; ++i)
        FList[size_t(i)]->FIndex = i;
}

// FValidStarts is the number of leading entries in FStarts that still hold. It is only lowered
// here; GetStartTimes raises it again once the rest is summed.
void TSlides::InvalidateStartTimes(int32_t from)
{
    FValidStarts = std::min(FValidStarts, std::max(from, 0));
}

int32_t TSlides::GetDefDuration() { return Project ? Project->GetDefDuration() : 0; }

int32_t TSlides::GetDefFullDuration() { return Project ? Project->GetDefFullDuration() : 0; }

// Returns one entry more than there are slides: the start of each, then the show length. Durations
// 1000, 2000, 500 give 0, 1000, 3000, 3500. Only the part that no longer holds is summed again: if
// the second duration becomes 2500, the entries 0 and 1000 stay and 3500 and 4000 are new. The
// reference is to the cache itself, so a later edit and rebuild changes what it shows.
const std::vector<int32_t>& TSlides::GetStartTimes()
{
    const size_t n = FList.size();
    if (size_t(FValidStarts) <= n) {
        FStarts.resize(n + 1);
        size_t i = size_t(FValidStarts);
        // The first start is 0 and has no entry before it to add to, so the loops begin at 1.
        if (i == 0) {
            FStarts[0] = 0;
            i = 1;
        }
        const int32_t* d = FDurations.data();
        int32_t* out = FStarts.data();
        if (FNegativeDurations == 0 && FDurationTotal <= INT32_MAX && out[i - 1] >= 0) {
            // Every partial sum lies between 0 and the total: plain 32-bit sums are exact.
            int32_t sum = out[i - 1];
            for (; i <= n; ++i) {
                sum += d[i - 1];
                out[i] = sum;
            }
        } else {
            // A running sum in 64 bits (no durations can overflow it), stored within 32 bits.
            int64_t sum = out[i - 1];
            for (; i <= n; ++i) {
                sum += d[i - 1];
                out[i] = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
            }
        }
        FValidStarts = int32_t(n + 1);
    }
    return FStarts;
}

int32_t TSlides::GetShowLength()
{
    if (FList.empty())
        return 0;
    return GetStartTimes()[FList.size()];
}

namespace {

// Sets the key's value to the decimal text of v when it holds another; no text is made when
// it already does.
void SetIntValue(TIniItem* item, int32_t v)
{
    // The longest 32-bit value, -2147483648, has 11 characters. to_chars writes no terminating
    // zero, so the length is taken from the end pointer.
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof(digits), v);
    const TByteString& value = item->Value();
    const size_t n = size_t(r.ptr - digits);
    if (size_t(value.Length()) == n && std::memcmp(value.Data(), digits, n) == 0)
        return;
    TIniItem::SetValue(item, IntToStr(v));
}

}  // namespace

// Stores end times, numbered from 1, and the slide count. Durations 1000 and 2000 are written as
// end 1 = 1000, end 2 = 3000 and count 2, because entry k of the starts is the end of the k-th
// slide.
void TSlides::WriteTimes(TIniSection* times)
{
    const std::vector<int32_t>& starts = GetStartTimes();
    const int32_t n = GetCount();
    // The usual case keeps the keys and changes what moved: as many named lines as the
    // values and the count (and an "undoid"), each of them there.
    const int32_t withId = TIniList::FindKey(times, u"undoid") ? 1 : 0;
    if (times->NamedCount() == n + 1 + withId && times->Count() == times->NamedCount()) {
        // All keys are looked up before any value is changed; one missing key sends the whole
        // section to the rewrite below.
        std::vector<TIniItem*> keys(size_t(n) + 1, nullptr);
        bool whole = true;
        for (int32_t k = 1; k <= n && whole; ++k)
            whole = (keys[size_t(k)] = FindDocKey(times, DocKey::SlideEnd, k)) != nullptr;
        TIniItem* count = whole ? FindDocKey(times, DocKey::SlidesCount) : nullptr;
        if (whole && count) {
            for (int32_t k = 1; k <= n; ++k)
                SetIntValue(keys[size_t(k)], starts[size_t(k)]);
            SetIntValue(count, n);
            return;
        }
    }
    times->Clear();
    for (int32_t k = 1; k <= n; ++k)
        WriteDoc(times, DocKey::SlideEnd, starts[size_t(k)], k);
    WriteDoc(times, DocKey::SlidesCount, n);
}

// Turns end times back into durations. Ends 1000, 3000, 2500, 4000 give 1000, 2000, 0, 1500: an
// end that goes backwards yields no negative duration, and the next one is measured from it.
// Surplus ends are ignored and slides without an end keep their duration.
void TSlides::ApplyTimes(const std::vector<int32_t>& ends)
{
    const size_t n = std::min(ends.size(), size_t(GetCount()));
    int64_t previous = 0;
    for (size_t k = 0; k < n; ++k) {
        FList[k]->SetDuration(Saturate(std::max<int64_t>(0, ends[k] - previous)));
        previous = ends[k];
    }
}

// Returns the count stored in the section, not the number of slides handled, so a caller can
// notice that it differs from the list. With apply false no slide is changed.
int32_t TSlides::ReadTimes(TIniSection* times, bool apply)
{
    const int32_t stored = ReadSlideCount(times);
    const int32_t n = std::min(stored, GetCount());
    int64_t previous = 0;
    for (int32_t k = 1; k <= n; ++k) {
        const int64_t end = ReadSlideEnd(times, k);
        // End times out of order would give a negative duration: such a slide gets none.
        const int32_t d = Saturate(std::max<int64_t>(0, end - previous));
        previous = end;
        if (apply)
            FList[size_t(k) - 1]->SetDuration(d);
    }
    return stored;
}

// ---- TSlide ----

TSlide::TSlide(TKovProject*, TIniSection* section)
{
    // The section is borrowed: Dispose leaves it alone unless FOwnsSection is set afterwards, as
    // CopyOf does.
    FSection = section;
    FOwnsSection = false;
    List = section;
}

TSlide::TSlide(TKovProject*, bool)
{
    FSection = new TIniSection();
    FOwnsSection = true;
    List = FSection;
    TKovProgram* program = GetKovProgram();
    WriteDocDefault(this, DocKey::SlideId);
    WriteDocDefault(this, DocKey::TemplateGuid);
    // This key and ScaleMode start from the program's settings; changing those later does not
    // touch slides already made.
    WriteDoc(this, DocKey::KeepDuration, program->ReadBool(u":Main:sav_keepslideduration:0"));
    WriteDocDefault(this, DocKey::RunApp);
    WriteDocDefault(this, DocKey::RunAppFile);
    WriteDocDefault(this, DocKey::EndAction);
    WriteDocDefault(this, DocKey::DialogPause);
    WriteDoc(this, DocKey::ScaleMode, program->ReadBool(u":Main:sav_slide_scalekeyframes:1") ? 1 : 0);
    WriteDocDefault(this, DocKey::LinkedAudio);
    WriteDocDefault(this, DocKey::StyleOptions);
    WriteDocDefault(this, DocKey::ScaleTimes);
    // A new slide takes the show's background.
    WriteDoc(this, DocKey::BackgroundStyle, 0);
    WriteDoc(this, DocKey::BackgroundColor1, DocKey::kNewGradientColor1);
    WriteDocDefault(this, DocKey::BackgroundColor2);
    WriteDocDefault(this, DocKey::BackgroundColorStyle);
    WriteDocDefault(this, DocKey::BackgroundSize);
    WriteDocDefault(this, DocKey::FullTimeMeta);
    WriteDocDefault(this, DocKey::CoverMode);
    WriteDoc(this, DocKey::EffectBackground, DocKey::kEffectBgFade);
    WriteDocDefault(this, DocKey::TransparentBg);
}

// The copy has a section of its own, so edits to it do not reach the source. Null content gives an
// empty section, without the defaults a new slide gets.
TRef<TSlide> TSlide::CopyOf(TKovProject* project, TIniSection* content)
{
    auto* section = new TIniSection();
    if (content)
        section->Assign(content);
    auto slide = TRef<TSlide>::Adopt(new TSlide(project, section));
    // The constructor used here treats its section as borrowed; without this line nobody would
    // free the new one.
    slide->FOwnsSection = true;
    return slide;
}

void TSlide::Dispose()
{
    if (FOwnsSection)
        Free(FSection);
    // Both pointers are cleared before the base class is disposed, so it cannot reach a section
    // that has just been freed.
    FSection = nullptr;
    List = nullptr;
    TItemOptionsStore::Dispose();
}

void TSlide::SetSection(TIniSection* section)
{
    // The comparison keeps a section that is handed in again from being freed. Afterwards the
    // slide no longer owns its section in either case, so the caller must see to its lifetime.
    if (FOwnsSection && FSection != section)
        Free(FSection);
    FSection = section;
    List = section;
    FOwnsSection = false;
}

// The constructors do not keep the project they are given: a slide knows its project only through
// its list, and outside one this is null.
TKovProject* TSlide::GetProject() const { return FList ? FList->Project : nullptr; }

namespace {

// Compares the value of each object's line, not its name, and returns the first match, ignoring
// case.
TIniObject* FindObjectByType(TIniList* list, const UnicodeString& type)
{
    if (!list)
        return nullptr;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o))
        if (SameText(TIniItem::GetValue(o), type))
            return o;
    return nullptr;
}

}  // namespace

// Creates the container when there is none, so even a call meant as a question can change the
// section. MainPictureName searches for itself for that reason.
TIniObject* TSlide::GetRootContainer()
{
    TIniObject* root = FindObjectByType(FSection, u"Root");
    return root ? root : TIniObject::Create(FSection, u"Container", u"Root");
}

// Like the root container, the effect object is made on first use, here with a reference to the
// default effect.
TIniObject* TSlide::GetEffectObject()
{
    TIniObject* effect = FindObjectByType(FSection, u"AnEffect");
    if (!effect) {
        effect = TIniObject::Create(FSection, u"TheEffect", u"AnEffect");
        WriteDoc(effect, DocKey::EffectRef, u"default");
        WriteDoc(effect, DocKey::EffectStdIndex, 0);
    }
    return effect;
}

UnicodeString TSlide::GetMainFileName()
{
    // The image or video object with the lowest number. The project's clip store is made here
    // as well (without an undo mark): the slide commands' undo states count on it being there
    // before a copy of slides, which would make it.
    if (TKovProject* project = GetProject())
        project->GetTracks(false);
    return GetSlideMainPicture(GetRootContainer());
}

UnicodeString TSlide::MainPictureName()
{
    // Read without making a root container: a question must not change the slide.
    TIniObject* root = FindObjectByType(FSection, u"Root");
    if (!root)
        return {};
    const UnicodeString name = ExtractFileName(GetSlideMainPicture(root));
    return ChangeFileExt(name, u"");
}

// The number counts from 0 and is shown from 1; a negative one leaves the prefix out. Slide number
// 4 without an ID and with the picture beach.jpg gives "5. beach".
UnicodeString TSlide::GetDisplayName(int32_t number)
{
    UnicodeString s;
    if (number >= 0)
        s = IntToStr(number + 1) + u". ";
    const UnicodeString id = ReadDoc(FSection, DocKey::SlideId);
    if (!id.empty())
        return s + id;
    return s + ChangeFileExt(ExtractFileName(GetMainFileName()), u"");
}

int32_t TSlide::GetScaleMode() { return ReadDoc(this, DocKey::ScaleMode); }

void TSlide::SetScaleMode(int32_t v) { WriteDoc(this, DocKey::ScaleMode, v); }

void TSlide::SetDurationRaw(int32_t ms)
{
    if (ms == FDuration)
        return;
    const int32_t previous = FDuration;
    FDuration = ms;
    if (InList()) {
        // The list's copy, its totals and its start times must follow each change. The slide's own
        // start does not depend on its duration, so only the entries after it are dropped.
        FList->FDurations[size_t(FIndex)] = ms;
        FList->CountDuration(previous, -1);
        FList->CountDuration(ms, 1);
        FList->InvalidateStartTimes(FIndex + 1);
    }
    // The remembered values are taken only when the duration leaves 0, so later changes do not
    // overwrite them. A slide set to 5000 whose successor has an effect time of 2000 remembers a
    // full duration of 7000; the last slide adds nothing, as wrapping is off.
    if (previous == 0) {
        RememberedDuration = ms;
        RememberedFullDuration =
            Saturate(int64_t(ms) + (FList ? FList->GetEffectTime(FIndex + 1, true) : 0));
        RememberedEffectTime = FList ? FList->GetEffectTime(FIndex, true) : 0;
    }
}

int32_t TSlide::GetStartTime()
{
    if (!InList() || FIndex <= 0)
        return 0;
    return FList->GetStartTimes()[size_t(FIndex)];
}

// The slide stays in the picture during the transition into the next one, so that time is added:
// 5000 plus 1500 gives 6500. In a repeating show the last slide adds the first one's effect time.
// Outside a list the result is 0.
int32_t TSlide::GetFullDuration()
{
    if (!FList)
        return 0;
    return Saturate(int64_t(FDuration) + FList->GetEffectTime(FIndex + 1, false));
}

int32_t TSlide::GetShownDuration()
{
    return GetKovProgram()->ReadBool(u":Main:sav_showfullslideduration:0") ? GetFullDuration()
                                                                         : FDuration;
}

// The inverse of GetShownDuration. When full durations are shown, 6500 entered before a transition
// of 1500 stores 5000. The stored value is at least 1, so entering 1000 there stores 1. Returns
// false when nothing changes.
bool TSlide::SetShownDuration(int32_t value)
{
    int64_t d = value;
    if (GetKovProgram()->ReadBool(u":Main:sav_showfullslideduration:0") && FList)
        d -= FList->GetEffectTime(FIndex + 1, false);
    const int32_t v = Saturate(std::max<int64_t>(1, d));
    if (v == FDuration)
        return false;
    SetDuration(v);
    return true;
}

int32_t TSlide::GetEffectTime()
{
    TKovProject* project = GetProject();
    if (!project)
        return 0;
    return project->Effects->GetSlideEffectTime(0, FIndex);
}

// Refuses a negative time, one above kMaxEffectTime and the value already set, so true means a
// real change.
bool TSlide::SetEffectTimeRaw(int32_t ms)
{
    TKovProject* project = GetProject();
    if (!project || ms < 0 || ms > kMaxEffectTime || ms == GetEffectTime())
        return false;
    project->Effects->SetSlideEffectTime(0, FIndex, ms);
    return true;
}

bool TSlide::SetEffectTime(int32_t ms, bool markUndo)
{
    if (!SetEffectTimeRaw(ms))
        return false;
    // A successful raw call proves there is a project, so it is not checked again. Calls that
    // changed nothing leave no undo mark.
    if (markUndo)
        GetProject()->Undo->MarkSlideChanged(FIndex);
    return true;
}

// The "quick" kind always counts as default. An empty kind, "default" and "defowntime" count only
// while the project has no checked transitions; any other kind is the slide's own.
bool TSlide::UsesDefaultTransition()
{
    TKovProject* project = GetProject();
    if (!project)
        return false;
    TEffectProp* p = project->Effects->GetSlideEffect(0, FIndex);
    TEffectProp* target = p ? p->Target() : nullptr;
    const UnicodeString kind = target ? target->GetKind() : UnicodeString();
    if (SameText(kind, u"quick"))
        return true;
    if (kind.empty() || SameText(kind, u"default") || SameText(kind, u"defowntime"))
        return !project->HasCheckedTransitions();
    return false;
}

void TSlide::SetSelected(bool flag)
{
    // Outside a list the flag is just stored, and Insert counts it later. An unchanged flag sends
    // no notices.
    if (!FList || flag == FSelected) {
        FSelected = flag;
        return;
    }
    FSelected = flag;
    // The count is updated before the handlers run, so they can already ask the list for it.
    FList->FSelectedCount += flag ? 1 : -1;
    if (FList->OnSelect)
        FList->OnSelect(FIndex, flag);
    if (TKovProject* project = FList->Project) {
        if (project->OnSlideSelected)
            project->OnSlideSelected(project, FIndex);
        project->NotifyChange(kProjectSlideSelected, this);
    }
}

// Missing or unreadable fields become 0: "100,,300" gives 100, 0, 300 and "100" gives 100, 0, 0.
void TSlide::GetScaleTimes(int32_t& a, int32_t& b, int32_t& c)
{
    const UnicodeString text = ReadDoc(this, DocKey::ScaleTimes);
    int32_t* out[3] = {&a, &b, &c};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        *out[i] = 0;
        if (start > text.size())
            continue;
        const size_t comma = text.find(u',', start);
        const UnicodeString field = text.substr(
            start, comma == UnicodeString::npos ? UnicodeString::npos : comma - start);
        *out[i] = ParseIntDef(field, 0);
        // One past the text's length marks that no field is left. The length itself is still a
        // valid start: it is the empty field after a trailing comma.
        start = comma == UnicodeString::npos ? text.size() + 1 : comma + 1;
    }
}

void TSlide::SetScaleTimes(int32_t a, int32_t b, int32_t c)
{
    WriteDoc(this, DocKey::ScaleTimes, IntToStr(a) + u"," + IntToStr(b) + u"," + IntToStr(c));
}

UnicodeString TSlide::GetSlideID()
{
    return ReadDoc(FSection, DocKey::SlideId);
}

void TSlide::SetSlideID(const UnicodeString& id)
{
    if (FSection)
        WriteDoc(FSection, DocKey::SlideId, id);
}

void TSlide::RemoveKey(const UnicodeString& spec)
{
    const TKeySpec s = ParseKeySpec(spec);
    if (!s.Valid)
        return;
    UnicodeString key, match;
    SplitKeyMatch(s.KeyPart, key, match);
    Free(TIniList::FindKey(FSection, key));
}

bool TSlide::IsLinkedItem(const UnicodeString& itemId)
{
    // The check for an empty ID is needed because searching for an empty string succeeds in any
    // text.
    return !itemId.empty() && GetLinkedAudio().find(itemId) != UnicodeString::npos;
}

UnicodeString TSlide::ReadRaw(const UnicodeString& section, const UnicodeString& key)
{
    // The "virt" keys are computed from the slide and its list, not read from the section.
    if (SameText(section, u"virt")) {
        if (SameText(key, u"duration"))
            return IntToStr(GetShownDuration());
        if (SameText(key, u"audiofn")) {
            UnicodeString file, id;
            int32_t duration = 0;
            if (FList && FList->GetSlideSound(FIndex, file, duration, id)) {
                // Kept for WriteRaw, which passes it on when the sound file is changed.
                SlideSoundDuration = duration;
                return file;
            }
            return {};
        }
        return {};
    }
    const UnicodeString value = TItemOptionsStore::ReadRaw(section, key);
    if (!section.empty())
        return value;
    // An empty ID reads as the main picture's name, so it follows the picture when that changes.
    if (SameText(key, DocKey::SlideId.Name) && value.empty())
        return MainPictureName();
    // The style is stored one higher than it is shown: a stored 3 reads as 2. An empty value stays
    // empty, distinct from style 0, which is stored as 1.
    if (SameText(key, DocKey::BackgroundColorStyle.Name) && !value.empty())
        return IntToStr(Saturate(int64_t(ParseIntDef(value, 0)) - 1));
    return value;
}

void TSlide::WriteRaw(const UnicodeString& section, const UnicodeString& key,
                      const UnicodeString& value)
{
    if (SameText(section, u"virt")) {
        if (SameText(key, u"duration")) {
            int64_t d = ParseIntDef(value, 0);
            if (GetKovProgram()->ReadBool(u":Main:sav_showfullslideduration:0") && FList)
                d -= FList->GetEffectTime(FIndex + 1, false);
            // A result of 0 or less is ignored here, whereas SetShownDuration raises it to 1.
            if (d > 0)
                SetDuration(Saturate(d));
        } else if (SameText(key, u"audiofn") && FList) {
            UnicodeString file, id;
            int32_t duration = 0;
            FList->GetSlideSound(FIndex, file, duration, id);
            // Writing back the file that is already set must not set the sound again.
            if (value != file)
                FList->SetSlideSound(FIndex, value, SlideSoundDuration, false);
        }
        return;
    }
    // Writes to named sections other than "virt" are dropped.
    if (!section.empty())
        return;
    if (SameText(key, DocKey::SlideId.Name)) {
        const UnicodeString d = MainPictureName();
        // Text equal to the main picture's name is stored as empty, so that ReadRaw keeps deriving
        // it from the picture.
        TItemOptionsStore::WriteRaw(section, key, value.empty() ? d : value == d ? u"" : value);
        return;
    }
    if (SameText(key, DocKey::BackgroundColorStyle.Name)) {
        // Undoes the shift made in ReadRaw: 2 is stored as 3. The sum is made in 64 bits, so the
        // largest value stays at the limit.
        TItemOptionsStore::WriteRaw(section, key,
                                    IntToStr(Saturate(int64_t(ParseIntDef(value, 0)) + 1)));
        return;
    }
    TItemOptionsStore::WriteRaw(section, key, value);
}

}  // namespace kov
