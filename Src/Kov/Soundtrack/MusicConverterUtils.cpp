// MusicConverterUtils - the sound that the objects of one slide add to the show.
#include "MusicConverterUtils.h"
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

// Slide numbers beyond this are not walked: a hostile count must not make the walk endless.
constexpr int32_t kMaxWalkedSlides = 1000000;


bool IsSoundObject(TIniList* block)
{
    return IsOfType(block, u"Video") || IsOfType(block, u"Audio");
}

double ReadNumber(TIniList* block, const char16_t* key, double def)
{
    const double v = TIniItem::GetFloat(TIniList::FindKey(block, key), def);
    return std::isfinite(v) ? v : def;
}


int32_t RoundMs(double ms)
{
    return int32_t(std::llround(std::clamp(ms, double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max()))));
}

// The end of slide n (1-based) as the "Times" section stores it.
double SlideEnd(TIniFile* ini, int32_t n, double def)
{
    TIniSection* times = TIniFile::FindSection(ini, u"Times");
    if (!times)
        return def;
    const double v = TIniItem::GetFloat(times->FindKeyNumbered(u"opt_synchpos", n), def);
    return std::isfinite(v) ? v : def;
}

// Whether a clip (or object) plays its sound at the recorded speed.
bool IsSilent(TIniList* block)
{
    return ReadFlag(block, u"Mute") || ReadNumber(block, u"FPSMultiplier", 1.0) != 1.0 ||
           ReadFlag(block, u"UseSpeeds");
}

template <class Visit>
void WalkObjects(TIniList* parent, Visit&& visit)
{
    for (TIniObject* obj = parent->GetFirstObject(); obj; obj = parent->GetNextObject(obj)) {
        if (IsOfType(obj, u"KeyPoint"))
            continue;
        visit(obj);
        WalkObjects(obj, visit);
    }
}

}  // namespace

TClipFirstSlides::TClipFirstSlides(TIniFile* ini)
{
    if (!ini)
        return;
    if (TIniSection* tracks = TIniFile::FindSection(ini, u"Tracks"))
        for (TIniObject* obj = tracks->GetFirstObject(); obj; obj = tracks->GetNextObject(obj))
            if (IsOfType(obj, u"VideoClip")) {
                const UnicodeString guid = TIniList::ReadString(obj, u"ClipGUID", u"");
                if (!guid.empty())
                    FClips.try_emplace(UpperCase(guid), obj);  // the first of a GUID counts
            }
    for (int32_t n = 1; n <= kMaxWalkedSlides; ++n) {
        TIniSection* slide = ini->FindSectionNumbered(u"Slide", n);
        if (!slide)
            break;
        WalkObjects(slide, [&](TIniObject* obj) {
            if (!IsSoundObject(obj))
                return;
            const UnicodeString guid = TIniList::ReadString(obj, u"ClipGUID", u"");
            if (!guid.empty())
                FFirst.try_emplace(UpperCase(guid), n);
        });
    }
}

int32_t TClipFirstSlides::FirstSlide(const UnicodeString& clipGuid) const
{
    auto it = FFirst.find(UpperCase(clipGuid));
    return it == FFirst.end() ? 0 : it->second;
}

TIniList* TClipFirstSlides::FindClip(const UnicodeString& clipGuid) const
{
    if (clipGuid.empty())
        return nullptr;
    auto it = FClips.find(UpperCase(clipGuid));
    return it == FClips.end() ? nullptr : it->second;
}

void CollectObjectClips(TIniFile* ini, double regionStart, double regionLength, TIniList* parent,
                        TExtraMusicItemArray& items,
                        std::vector<UnicodeString>& takenGuids,
                        const TClipFirstSlides& clipSlides)
{
    if (!parent)
        return;
    WalkObjects(parent, [&](TIniObject* obj) {
        if (!IsSoundObject(obj))
            return;
        const UnicodeString guid = TIniList::ReadString(obj, u"ClipGUID", u"");
        TIniList* clip = clipSlides.FindClip(guid);
        TIniList* source = clip ? clip : obj;
        bool silent = IsSilent(source);
        TExtraMusicItem item;
        item.StartTime = RoundMs(ReadNumber(source, u"StartKOVTime", 0));
        item.VideoStart = RoundMs(ReadNumber(source, u"StartVideoTime", 0));
        double duration = ReadNumber(source, u"Duration", 0);
        if (clip) {
            // A clip sounds once, from the first slide that shows it.
            const int32_t first = clipSlides.FirstSlide(guid);
            const double firstStart = first <= 1 ? 0.0 : SlideEnd(ini, first - 1, 0.0);
            if (regionStart > firstStart)
                silent = true;
            for (const UnicodeString& taken : takenGuids)
                if (SameText(taken, guid))
                    silent = true;
        } else {
            duration = std::min(duration, regionLength - ReadNumber(obj, u"StartKOVTime", 0));
        }
        item.Duration = RoundMs(std::max(duration, 0.0));
        item.Volume = float(ReadNumber(source, u"Volume", 100) / 100.0);
        item.Reverse = ReadFlag(source, u"Reverse");
        if (silent || item.Volume == 0.0f)
            return;
        const UnicodeString fileName =
            ExpandPathMacros(TIniList::ReadString(source, u"FileName", u""));
        if (SameText(ExtractFileExt(fileName), u".gif"))
            return;  // an animated picture has no sound
        item.FileName = ReadFlag(source, u"LoadFromDisk") ? u"LoadFromDisk:" + fileName : fileName;
        items.push_back(std::move(item));
        if (clip)
            takenGuids.push_back(guid);
    });
}

void CollectSlideClips(TExtraMusicItemArray& items, TIniFile* ini, TKOVEffectManager* effects,
                       TIniList* slideSection, int32_t track, int32_t slideNumber,
                       const TClipFirstSlides* clipSlides)
{
    items.clear();
    if (!ini || slideNumber < 1)
        return;
    std::optional<TClipFirstSlides> own;
    if (!clipSlides)
        clipSlides = &own.emplace(ini);
    const double regionStart = slideNumber == 1 ? 0.0 : SlideEnd(ini, slideNumber - 1, 0.0);
    double overlap = 0;
    if (effects) {
        // The slide's sounds run on under the transition into the next slide.
        if (slideNumber < effects->GetSlideCount(track))
            overlap = effects->GetSlideEffectTime(track, slideNumber);
        else if (IsRepeatingShow(ini))
            overlap = effects->GetSlideEffectTime(track, 0);
    }
    TIniSection* times = TIniFile::FindSection(ini, u"Times");
    const double end = TIniItem::GetInteger(
        times ? times->FindKeyNumbered(u"opt_synchpos", slideNumber) : nullptr,
        std::numeric_limits<int32_t>::max());
    const double regionLength = overlap + (end - regionStart);
    std::vector<UnicodeString> taken;
    CollectObjectClips(ini, regionStart, regionLength, slideSection, items, taken,
                       *clipSlides);
    if (!effects)
        return;
    TEffectProp* effect = effects->GetSlideEffect(track, slideNumber - 1);
    if (!effect || !SameText(effect->GetKind(), u"custom"))
        return;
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
        if (section)
            CollectObjectClips(ini, regionStart, effectTime, section, items, taken,
                               *clipSlides);
    }
}

}  // namespace kov
