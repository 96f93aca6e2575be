// MusicConverterUtils - the sound that the objects of one slide add to the show.
#include "MusicConverterUtils.h"
#include "KovDocTimeKeys.h"
#include "KovShowDocument.h"
#include "SoundtrackKeys.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxKovPathMacros.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kov {

namespace {

using soundtrack::IsOfType;
using soundtrack::ReadFlag;
using soundtrack::ReadText;


bool IsSoundObject(TIniList* block)
{
    return IsOfType(block, soundtrack::names::Video) || IsOfType(block, soundtrack::names::Audio);
}

double ReadNumber(TIniList* block, std::u16string_view key, double def)
{
    const double v = soundtrack::ReadFloat(block, key, def);
    return std::isfinite(v) ? v : def;
}


// Clamping comes before llround so that the cast cannot overflow: 3e9 ms becomes 2147483647.
// Halves round away from zero, 2.5 to 3. A NaN would pass through the clamp, so the input must
// already be a number.
int32_t RoundMs(double ms)
{
    return int32_t(std::llround(std::clamp(ms, double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max()))));
}

// The end of slide n (1-based) of the show's times; def for a slide it does not have.
double SlideEnd(const TShowTimes& times, int32_t n, double def)
{
    return n >= 1 && n <= times.Count() ? double(times.Ends[size_t(n - 1)]) : def;
}

// Whether a clip (or object) plays its sound at the recorded speed.
bool IsSilent(TIniList* block)
{
    namespace k = soundtrack::names;
    // True when the clip is muted, its FPSMultiplier differs from 1 or UseSpeeds is set;
    // CollectObjectClips then leaves it out. A missing multiplier counts as 1.
    return ReadFlag(block, k::Mute) || ReadNumber(block, k::FPSMultiplier, 1.0) != 1.0 ||
           ReadFlag(block, k::UseSpeeds);
}

// Depth-first, a parent before its children, so objects inside frames are reached too. A KeyPoint
// is skipped with everything under it. The recursion hands on the same visitor, so what a lambda
// collects stays in document order.
template <class Visit>
void WalkObjects(TIniList* parent, Visit&& visit)
{
    for (TIniObject* obj = parent->GetFirstObject(); obj; obj = parent->GetNextObject(obj)) {
        if (IsOfType(obj, soundtrack::names::KeyPoint))
            continue;
        visit(obj);
        WalkObjects(obj, visit);
    }
}

}  // namespace

TClipFirstSlides::TClipFirstSlides(TIniFile* ini) : FIni(ini)
{
    // Without a document the walk counts as ended at once, which keeps FirstSlide and NoteSlide
    // from reaching SlideSection and its FIni.
    if (!ini) {
        FWalkEnded = true;
        return;
    }
    namespace k = soundtrack::names;
    if (TIniSection* tracks = TIniFile::FindSection(ini, k::Tracks))
        for (TIniObject* obj = tracks->GetFirstObject(); obj; obj = tracks->GetNextObject(obj))
            if (IsOfType(obj, k::VideoClip)) {
                const UnicodeString guid = ReadText(obj, k::ClipGUID);
                if (!guid.empty())
                    FClips.try_emplace(UpperCase(guid), obj);  // the first of a GUID counts
            }
}

TIniSection* TClipFirstSlides::SlideSection(int32_t n) const
{
    if (FSectionsFound == 0) {
        const TSectionList* list = FIni->SectionList();
        FSections.assign(size_t(list ? list->Count() : 0), nullptr);
        FSectionsFound = FindSlideSectionsInOneWalk(FIni, FSections) ? 1 : -1;
    }
    if (FSectionsFound < 0)
        return FIni->FindSectionNumbered(soundtrack::names::Slide, n);
    return n >= 1 && size_t(n) <= FSections.size() ? FSections[size_t(n - 1)] : nullptr;
}

// Each turn takes slide FWalked + 1. With FWalked at 0 and the clip first used on slide 3, slides
// 1 to 3 are read and the rest wait for a later question.
void TClipFirstSlides::WalkUntil(const UnicodeString& key) const
{
    namespace k = soundtrack::names;
    bool found = false;
    while (!found && !FWalkEnded) {
        if (FWalked >= kMaxShowSlides) {  // no more slides than a show holds: never endless
            FWalkEnded = true;
            break;
        }
        const int32_t n = FWalked + 1;
        TIniSection* slide = SlideSection(n);
        // A missing number ends the walk for good: with slides 1, 2 and 4, slide 4 is not looked
        // at.
        if (!slide) {
            FWalkEnded = true;
            break;
        }
        FWalked = n;
        // The slide is walked to its end even after key turns up, because FWalked = n promises
        // that its clips are all in FFirst. CollectObjectClips gathers the GUIDs for NoteSlide by
        // these same tests, so change both together.
        WalkObjects(slide, [&](TIniObject* obj) {
            if (!IsSoundObject(obj))
                return;
            const UnicodeString guid = ReadText(obj, k::ClipGUID);
            if (guid.empty())
                return;
            UnicodeString upper = UpperCase(guid);
            found = found || upper == key;
            // try_emplace keeps an entry already there, and slides come in rising order, so the
            // lowest slide number stays.
            FFirst.try_emplace(std::move(upper), n);
        });
    }
}

int32_t TClipFirstSlides::FirstSlide(const UnicodeString& clipGuid) const
{
    const UnicodeString key = UpperCase(clipGuid);
    auto it = FFirst.find(key);
    // A miss counts only once the walk has ended; until then it goes on. The second find is needed
    // because inserting can rehash the map and invalidate the iterator.
    if (it == FFirst.end() && !FWalkEnded) {
        WalkUntil(key);
        it = FFirst.find(key);
    }
    return it == FFirst.end() ? 0 : it->second;
}

void TClipFirstSlides::NoteSlide(int32_t n, const TIniList* section,
                                 const std::vector<UnicodeString>& guids) const
{
    // Without clips nothing asks for first slides: the lookup below is spared too.
    if (FClips.empty() || FWalkEnded || n != FWalked + 1 || n > kMaxShowSlides || !section)
        return;
    // The section must be the same by address, not just by number: one of another document, or one
    // the lookup would not pick, must not mark slide n as walked.
    if (SlideSection(n) != section)
        return;
    FWalked = n;
    for (const UnicodeString& guid : guids)
        if (!guid.empty())
            FFirst.try_emplace(UpperCase(guid), n);
}

TIniList* TClipFirstSlides::FindClip(const UnicodeString& clipGuid) const
{
    if (clipGuid.empty())
        return nullptr;
    auto it = FClips.find(UpperCase(clipGuid));
    return it == FClips.end() ? nullptr : it->second;
}

void CollectObjectClips(const TShowTimes& times, double regionStart, double regionLength,
                        TIniList* parent,
                        TExtraMusicItemArray& items,
                        std::vector<UnicodeString>& takenGuids,
                        const TClipFirstSlides& clipSlides, int32_t slideNumber)
{
    if (!parent)
        return;
    namespace k = soundtrack::names;
    // The sound objects and their clip GUIDs first: a slide's own section tells the clip index
    // what it holds before the index is asked about it.
    std::vector<TIniObject*> sounds;
    std::vector<UnicodeString> guids;
    WalkObjects(parent, [&](TIniObject* obj) {
        if (!IsSoundObject(obj))
            return;
        sounds.push_back(obj);
        guids.push_back(ReadText(obj, k::ClipGUID));
    });
    if (slideNumber > 0)
        clipSlides.NoteSlide(slideNumber, parent, guids);
    for (size_t s = 0; s < sounds.size(); ++s) {
        TIniObject* obj = sounds[s];
        const UnicodeString& guid = guids[s];
        TIniList* clip = clipSlides.FindClip(guid);
        // With a stored clip, every setting below is taken from the clip block and the object
        // serves only to point at it.
        TIniList* source = clip ? clip : obj;
        bool silent = IsSilent(source);
        TExtraMusicItem item;
        item.StartTime = RoundMs(ReadNumber(source, k::StartKOVTime, 0));
        item.VideoStart = RoundMs(ReadNumber(source, k::StartVideoTime, 0));
        double duration = ReadClipDuration(source);
        if (clip) {
            // A clip sounds once, from the first slide that shows it.
            const int32_t first = clipSlides.FirstSlide(guid);
            // The first slide starts where the one before it ends. If the clip is first shown on
            // slide 3 and slide 2 ends at 9000, a region starting at 12000 is silent, while slide
            // 3's own, at 9000, is not.
            const double firstStart = first <= 1 ? 0.0 : SlideEnd(times, first - 1, 0.0);
            if (regionStart > firstStart)
                silent = true;
            // Catches a second object of the same clip within one region, which the start test
            // lets through.
            for (const UnicodeString& taken : takenGuids)
                if (SameText(taken, guid))
                    silent = true;
        } else {
            // Only an object without a stored clip is cut at the region's end, as a clip may run
            // on over later slides. In a region of 5500 ms, an object starting at 2000 with 6000
            // ms of sound gets 3500.
            duration = std::min(duration, regionLength - ReadNumber(obj, k::StartKOVTime, 0));
        }
        item.Duration = RoundMs(std::max(duration, 0.0));
        item.Volume = float(ReadNumber(source, k::Volume, 100) / 100.0);
        item.Reverse = ReadFlag(source, k::Reverse);
        if (silent || item.Volume == 0.0f)
            continue;
        const UnicodeString fileName =
            ExpandPathMacros(ReadText(source, k::FileName));
        if (SameText(ExtractFileExt(fileName), u".gif"))
            continue;  // an animated picture has no sound
        item.FileName = ReadFlag(source, k::LoadFromDisk) ? u"LoadFromDisk:" + fileName : fileName;
        items.push_back(std::move(item));
        if (clip)
            takenGuids.push_back(guid);
    }
}

TSlideClipRegion ReadSlideClipRegion(const TShowModel* show, TKOVEffectManager* effects,
                                     int32_t track, int32_t slideNumber)
{
    TSlideClipRegion region;
    if (!show || slideNumber < 1)
        return region;
    const TShowTimes& times = show->Times;
    region.Start = slideNumber == 1 ? 0.0 : SlideEnd(times, slideNumber - 1, 0.0);
    double overlap = 0;
    // Transitions are indexed from 0 by the slide they lead into, so index slideNumber is the next
    // slide's. In a repeating show the last slide runs into the first, index 0.
    if (effects) {
        // The slide's sounds run on under the transition into the next slide.
        if (slideNumber < effects->GetSlideCount(track))
            overlap = effects->GetSlideEffectTime(track, slideNumber);
        else if (show->Options.Repeat == kRepeatModeRepeat)
            overlap = effects->GetSlideEffectTime(track, 0);
    }
    // An end the times do not give counts as the largest int32, leaving the region practically
    // open. With ends at 5000 and 9000 and an overlap of 1500, slide 2 starts at 5000 and lasts
    // 1500 + (9000 - 5000) = 5500.
    const double end = SlideEnd(times, slideNumber, std::numeric_limits<int32_t>::max());
    region.Length = overlap + (end - region.Start);
    return region;
}

void CollectSlideClips(TExtraMusicItemArray& items, const TShowModel* show,
                       TKOVEffectManager* effects, TIniList* slideSection, int32_t track,
                       int32_t slideNumber, const TClipFirstSlides* clipSlides)
{
    items.clear();
    if (!show || slideNumber < 1)
        return;
    // Holds the index made here until the call below returns. A caller reading many slides should
    // pass its own, as this one is built afresh each time.
    std::optional<TClipFirstSlides> own;
    if (!clipSlides)
        clipSlides = &own.emplace(show->Doc.Get());
    CollectSlideClipsIn(items, show, effects, slideSection, track, slideNumber,
                        ReadSlideClipRegion(show, effects, track, slideNumber), *clipSlides);
}

void CollectSlideClipsIn(TExtraMusicItemArray& items, const TShowModel* show,
                         TKOVEffectManager* effects, TIniList* slideSection, int32_t track,
                         int32_t slideNumber, const TSlideClipRegion& region,
                         const TClipFirstSlides& clipSlides)
{
    items.clear();
    if (!show || slideNumber < 1)
        return;
    TIniFile* ini = show->Doc.Get();
    const TShowTimes& times = show->Times;
    const double regionStart = region.Start;
    const double regionLength = region.Length;
    // Shared by the slide and its transition variants, so a clip taken on the slide does not sound
    // again in a variant.
    std::vector<UnicodeString> taken;
    CollectObjectClips(times, regionStart, regionLength, slideSection, items, taken, clipSlides,
                       slideNumber);
    if (!effects)
        return;
    // CustomTransition holds the answer when it is 0 or more; at -1 the catalogue is asked. Index
    // slideNumber - 1 is the transition into this slide, so slide 1 uses index 0.
    if (region.CustomTransition >= 0 ? region.CustomTransition == 0
                                     : !effects->IsCustomSlideEffect(track, slideNumber - 1))
        return;
    TEffectProp* effect = effects->GetSlideEffect(track, slideNumber - 1);
    const double effectTime = effects->GetSlideEffectTime(track, slideNumber - 1);
    const int32_t variants = effect->GetVariantCount();
    for (int32_t i = 0; i < variants; ++i) {
        if (!effect->IsVariantChecked(i))
            continue;
        TIniItem* key = effect->GetVariantSlide(i);
        if (!key)
            continue;
        TIniSection* section =
            TIniFile::FindSection(ini, u"effect_" + TIniItem::GetValue(key));
        // Objects of a variant are cut at the transition's time, not the slide's length. No slide
        // number is passed, since this section is not a slide's and must not be noted as one.
        if (section)
            CollectObjectClips(times, regionStart, effectTime, section, items, taken,
                               clipSlides);
    }
}

}  // namespace kov
