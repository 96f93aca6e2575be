// qxKovMusicSource2 - the show's music play list and each slide's own sounds.
#include "qxKovMusicSource2.h"
#include "KovDocShowKeys.h"
#include "KovDocMediaKeys.h"
#include "KovShowDocument.h"
#include "MusicConverterUnit.h"
#include "MusicConverterUtils.h"
#include "qyThreads2.h"
#include "SysLog.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxKovSource2.h"
#include "qxKovSourceIntf.h"
#include "qxLog.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Holds the show's document lock while the sounds are read.
class TMusicIniLock {
public:
    explicit TMusicIniLock(TCriticalSection* lock) : FLock(lock) { FLock->Enter(); }
    ~TMusicIniLock() { FLock->Leave(); }
    TMusicIniLock(const TMusicIniLock&) = delete;
    TMusicIniLock& operator=(const TMusicIniLock&) = delete;

private:
    TCriticalSection* FLock;
};

// Names asked of every slide, made into texts once (a literal makes a text at each call).
struct TMusicNames {
    const UnicodeString Music = u"Music";
    const UnicodeString SoundComment = u"TSoundComment";
};

const TMusicNames& MusicNames()
{
    static const TMusicNames names;
    return names;
}

// The first object block of type "Music" among list's objects; nil when none. Types are
// compared where they are stored, without making texts of them.
TIniObject* FindMusicObject(TIniList* list)
{
    if (!list)
        return nullptr;
    const UnicodeString& music = MusicNames().Music;
    for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj))
        if (TIniItem::ValueEquals(obj, music, false))
            return obj;
    return nullptr;
}

// Whether a slide's Music block holds a sound comment with a file (a failed recording has none).
bool HasSoundComment(TIniList* music)
{
    if (!music)
        return false;
    const TMusicNames& k = MusicNames();
    for (TIniObject* obj = music->GetFirstObject(); obj; obj = music->GetNextObject(obj))
        if (TIniItem::ValueEquals(obj, k.SoundComment, false) &&
            !ReadSoundCommentFile(obj).empty())
            return true;
    return false;
}

}  // namespace

void TPlayList::Add(const UnicodeString& description, double duration)
{
    if (Items.size() == Items.capacity())
        Items.reserve(Items.empty() ? 1 : Items.size() < 8 ? 8 : Items.size() * 2);
    Items.push_back({description, TotalLength, 0, duration});
    TotalLength = std::max(TotalLength, Items.back().StartTime + duration);
}

TMusicItemInfo TPlayList::GetItem(int32_t index) const
{
    KOV_ASSERT_MSG(index >= 0, "TPlayList.GetItem with a negative index");
    if (Items.empty())
        return {};
    TMusicItemInfo item = Items[size_t(index) % Items.size()];
    item.StartTime += double(size_t(index) / Items.size()) * TotalLength;
    return item;
}

TKovMusicSource::TKovMusicSource(TKovSource* source)
{
    KOV_ASSERT_MSG(source != nullptr, "TKovMusicSource without a show source");
    Source = TRef<TKovSource>::Share(source);
    PlayList = New<TPlayList>();
    TMusicIniLock lock(source->IniLock());
    BuildShowMusic();
    BuildSlideSounds();
}

void TKovMusicSource::Dispose()
{
    SlideInfos.clear();
    PlayList = nullptr;
    Source = nullptr;
    TRefObject::Dispose();
}

TRef<TShowModel> TKovMusicSource::Show() const
{
    // The model the show source plays; a source of another kind (a test's) gets one over its
    // document.
    if (auto* own = dynamic_cast<qxKovSource2::TKovSource*>(Source.Get()))
        return own->Model;
    return ShowModelOf(Source->GetIni());
}

void TKovMusicSource::BuildShowMusic()
{
    TIniFile* ini = Source->GetIni();
    TIniSection* main = TIniFile::FindSection(ini, u"Main");
    TIniObject* music = FindMusicObject(main);
    if (music && TIniList::ReadBool(music, u"music_disable", false)) {
        MusicEnabled = false;
        return;
    }
    // The show's own music ignores a track's random order: it plays as authored.
    TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(Show().Get());
    reader->ReadMusic(music, {}, true);
    if (reader->MusicDuration > 0)
        PlayList->Add(reader->MusicMix, reader->MusicDuration);
    Repeat = reader->IsRepeat;
    PlayList->Repeat = Repeat;
    Synced = ReadDoc(main, DocKey::SyncMode);
    CutSlideSounds = !ReadDoc(main, DocKey::FullySlideSounds);
}

void TKovMusicSource::BuildSlideSounds()
{
    TIniFile* ini = Source->GetIni();
    const int32_t count = Source->GetSlideCount();
    if (count <= 0)
        return;
    // The show source's own catalogue when it has one; else one made here over the document.
    TRef<TKOVEffectManager> effects;
    auto* own = dynamic_cast<qxKovSource2::TKovSource*>(Source.Get());
    if (own)
        effects = own->Effects;
    const TRef<TShowModel> show = Show();
    if (!effects)
        effects = New<TKOVEffectManager>(new TIniEffectManagerData(ini, show->Times.Count()));
    const TClipFirstSlides clipSlides(ini);

    std::vector<TIniSection*> sections;
    if (own)
        sections = own->GetSlideSections();
    if (sections.size() != size_t(count)) {
        sections.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            sections[size_t(i)] = Source->GetSlideSection(i);
    }
    // The slides whose transitions are custom ones, asked of the catalogue together.
    const std::vector<uint8_t> customTransitions = effects->GetCustomSlideEffects(0, count);
    std::vector<TIniObject*> musics(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        musics[size_t(i)] = FindMusicObject(sections[size_t(i)]);
    // For sounds that play on: the first slide from each index on whose Music block holds a
    // sound comment (count when none), found in one pass from the end.
    std::vector<int32_t> nextComment(size_t(count) + 1, count);
    for (int32_t i = count - 1; i >= 0; --i)
        nextComment[size_t(i)] =
            HasSoundComment(musics[size_t(i)]) ? i : nextComment[size_t(i) + 1];

    TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(nullptr);
    SlideInfos.reserve(size_t(count));
    TExtraMusicItemArray clips;             // kept from slide to slide with their room
    std::vector<TMixSoundEntry> extras;
    for (int32_t i = 0; i < count; ++i) {
        TRef<TSlideMusicInfo> info = New<TSlideMusicInfo>();
        TSlideTiming t;
        Source->GetTiming(i, t);
        info->Times[0] = t.SlideStart;
        info->Times[1] = t.OutStart;
        info->Times[2] = t.InDuration;
        info->Times[3] = t.OutDuration;
        info->NextSlide = i + 1 < count ? i + 1 : 0;
        SlideInfos.push_back(std::move(info));
        TSlideMusicInfo* slideInfo = SlideInfos.back().Get();

        TIniList* section = sections[size_t(i)];
        if (!section) {
            // A damaged show: this slide stays silent.
            GetLog()->WriteLine(u"Music source: slide " + IntToStr(i + 1) + u" not found");
            continue;
        }
        // The clips' region follows the times the show plays by: the slide's span and the
        // transition into the next slide (the show source has read both already).
        TSlideClipRegion region;
        region.Start = t.SlideStart;
        region.Length = t.OutDuration + (t.OutStart - t.SlideStart);
        region.CustomTransition = int8_t(customTransitions[size_t(i)]);
        CollectSlideClipsIn(clips, show.Get(), effects.Get(), section, 0, i + 1, region,
                            clipSlides);
        if (!musics[size_t(i)] && clips.empty())
            continue;
        // The sound plays to the end of its slide, or on to the slide before the next one that
        // brings a sound comment of its own (the show's last slide when none does).
        double rangeEnd = t.OutStart;
        if (!CutSlideSounds) {
            const int32_t stop = nextComment[size_t(i) + 1];
            TSlideTiming last;
            Source->GetTiming(stop - 1, last);
            rangeEnd = last.OutStart;
        }
        const double limit = std::round(rangeEnd - t.SlideStart);
        if (!std::isfinite(limit) || limit < 0) {
            GetLog()->WriteLine(u"Music source: incorrect music time of slide " +
                                IntToStr(i + 1));
            continue;
        }
        extras.clear();
        for (TExtraMusicItem& c : clips)
            extras.push_back({std::move(c.FileName), c.StartTime, c.VideoStart, c.Duration,
                              c.Volume, c.Reverse});
        reader->CommentLimit = int32_t(std::min(limit, 2147483647.0));
        reader->ReadMusic(musics[size_t(i)], extras, false);
        if (reader->CommentDuration > 0) {
            // The next read makes its own text.
            slideInfo->Description = std::move(reader->CommentMix);
            slideInfo->Offset = 0;
            slideInfo->Length = reader->CommentDuration;
        }
    }
}

}  // namespace kov
