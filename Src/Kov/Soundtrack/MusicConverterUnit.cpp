// MusicConverterUnit - turns a project's Music blocks into mix descriptions.
#include "MusicConverterUnit.h"
#include "KovDocTimeKeys.h"
#include "KovShowDocument.h"
#include "qxStrHashLookup.h"
#include "qxCompositeClasses.h"
#include "SoundtrackKeys.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace kov {

namespace {

using soundtrack::IsOfType;
using soundtrack::ReadFlag;
using soundtrack::ReadText;

constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();
// Levels are thousandths; a document may not ask for more than a thousandfold gain.
constexpr int64_t kMaxMusicLevel = 1000000;

int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

int64_t ReadMs(TIniList* block, std::u16string_view key)
{
    return soundtrack::ReadInteger(block, key, 0);
}

int64_t ReadNonNegativeMs(TIniList* block, std::u16string_view key)
{
    return std::max<int64_t>(ReadMs(block, key), 0);
}


// "Volume" in percent as thousandths; unreadable or non-finite values are the full level.
int64_t ReadLevel(TIniList* block)
{
    const double v = soundtrack::ReadFloat(block, soundtrack::names::MusicVolume,
                                           DocKey::MusicItemVolume.Default);
    if (!std::isfinite(v))
        return 1000;
    return std::clamp<int64_t>(std::llround(std::clamp(v, -1e9, 1e9) * 10.0), 0,
                               kMaxMusicLevel);
}


// An envelope of a mix's item object.
struct TItemEnvelope {
    TVolumeParams* Params;
    void AddPoint(int32_t time, int32_t value) { Params->AddPoint(time, value); }
    int32_t Count() const { return Params->Count(); }
};

// An envelope of a plain item (a mix text written without the mix's objects).
class TPlainEnvelope {
public:
    explicit TPlainEnvelope(TMixTextItem& item) : FItem(item), FIndex(item.EnvelopeCount++) {}
    void AddPoint(int32_t time, int32_t value)
    {
        FItem.Points.push_back({FIndex, time, value});
        ++FCount;
    }
    int32_t Count() const { return FCount; }

private:
    TMixTextItem& FItem;
    int32_t FIndex;
    int32_t FCount = 0;
};

// Fade-in, fade-out and level of an item over its duration, as one envelope that open() adds.
template <class Open>
void AddLevelEnvelopeTo(Open&& open, int64_t fadeIn, int64_t fadeOut, int64_t level,
                        int64_t duration)
{
    if (fadeIn <= 0 && fadeOut <= 0 && level == 1000)
        return;
    auto env = open();
    if (fadeIn > 0) {
        env.AddPoint(0, 0);
        env.AddPoint(Clamp32(fadeIn), Clamp32(level));
    }
    if (fadeOut > 0) {
        env.AddPoint(Clamp32(duration - fadeOut), Clamp32(level));
        env.AddPoint(Clamp32(duration), 0);
    }
    if (level != 1000 && env.Count() == 0) {
        env.AddPoint(0, Clamp32(level));
        env.AddPoint(Clamp32(duration), Clamp32(level));
    }
}

void AddLevelEnvelope(TCompositeItem* item, int64_t fadeIn, int64_t fadeOut, int64_t level,
                      int64_t duration)
{
    AddLevelEnvelopeTo([item] { return TItemEnvelope{item->AddEnvelope()}; }, fadeIn, fadeOut,
                       level, duration);
}

}  // namespace

// One entry of the play list: a music item, or a separator between tracks (nil block).
struct TMusicOptionsReader::TEntry {
    TIniList* Block = nullptr;
    int64_t Start = -1;        // linked start time, or -1
    int64_t Limit = kNoLimit;  // the item must not play past this time
};

struct TMusicOptionsReader::TReadState {
    std::span<const TMixSoundEntry> Extras;
    std::vector<TEntry> PlayList;
    std::vector<uint8_t> RandomTrack;  // per play-list entry: a track block whose items shuffle
    TRef<TCompositeParams> Mix;
    int64_t Position = 0;
    bool CommentRead = false;
};

TMusicOptionsReader::TMusicOptionsReader(TShowModel* show)
    : FShow(TRef<TShowModel>::Share(show))
{
    FLinks.Init();
    FSlideCount = show ? show->Times.Count() : 0;
}

void TMusicOptionsReader::Dispose()
{
    FShow.Reset();
    TRefObject::Dispose();
}

void TMusicOptionsReader::ReadLinks() const
{
    if (FLinksRead)
        return;
    FLinksRead = true;
    // Most Music blocks link no item to a slide: the show's slides are walked only for one
    // that does.
    namespace k = soundtrack::names;
    const int32_t slides = FSlideCount;  // within the show document's cap
    FSlideStarts.assign(size_t(std::max(slides, 1)), 0);
    int32_t latest = 0;
    for (int32_t n = 1; n < slides; ++n) {
        const int32_t end = FShow->Times.Ends[size_t(n - 1)];
        latest = std::max(latest, end);  // starts never run backwards (a show made in memory)
        FSlideStarts[size_t(n)] = latest;
    }
    if (!FShow)
        return;
    for (int32_t n = 1; n <= slides; ++n) {
        TIniSection* slide = FShow->Doc->FindSectionNumbered(k::Slide, n);
        if (slide)
            StrHashAddGuids(FLinks, n - 1, ReadText(slide, k::LinkedAudio));
    }
}

int32_t TMusicOptionsReader::SlideStart(int32_t index) const
{
    ReadLinks();
    if (index < 0 || size_t(index) >= FSlideStarts.size())
        return 0;
    return FSlideStarts[size_t(index)];
}

int32_t TMusicOptionsReader::LinkedSlide(const UnicodeString& guid) const
{
    ReadLinks();
    return StrHashGet(FLinks, guid, -1);
}

int32_t TMusicOptionsReader::NextShuffleKey()
{
    const size_t slot = size_t(FShuffleCounter % 256);
    if (FShuffleKeys[slot] == 0)
        FShuffleKeys[slot] = Random(16776960) + 1;
    ++FShuffleCounter;
    return FShuffleKeys[slot];
}

void TMusicOptionsReader::ReadMusic(TIniList* musicBlock, std::span<const TMixSoundEntry> extras,
                                    bool disableRandom)
{
    namespace k = soundtrack::names;
    FShuffleCounter = 0;
    MusicMix.clear();
    MusicDuration = 0;
    IsRepeat = false;
    CommentMix.clear();
    CommentDuration = 0;

    TReadState st;
    st.Extras = extras;
    if (musicBlock)
        CollectMusicBlocks(musicBlock, st);
    // Without a sound comment anywhere in the block, the extras alone make the comment mix.
    if (!st.CommentRead)
        ReadSoundComment(nullptr, st);

    // Tracks become separators; the items of a random track are shuffled by keys that stay
    // with the reader, so reading again gives the same order.
    std::vector<TEntry>& list = st.PlayList;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].Block || !IsOfType(list[i].Block, k::TMusicTrack))
            continue;
        const bool shuffle = st.RandomTrack[i] && !disableRandom;
        list[i].Block = nullptr;
        if (!shuffle)
            continue;
        size_t end = i + 1;
        while (end < list.size() && !IsOfType(list[end].Block, k::TMusicTrack))
            ++end;
        std::vector<std::pair<int32_t, TIniList*>> keyed;
        for (size_t k = i + 1; k < end; ++k)
            keyed.emplace_back(NextShuffleKey(), list[k].Block);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = i + 1; k < end; ++k)
            list[k].Block = keyed[k - i - 1].second;
    }

    // Of two neighbouring separators the first goes, and so does one at the end.
    std::vector<TEntry> compact;
    compact.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const bool sep = list[i].Block == nullptr;
        if (sep && (i + 1 == list.size() || list[i + 1].Block == nullptr))
            continue;
        compact.push_back(list[i]);
    }
    list.swap(compact);
    if (list.empty()) {
        // No music (a slide's own Music block, mostly): the text of an empty mix, made once.
        static const UnicodeString empty = [] {
            TRef<TCompositeParams> none = New<TCompositeParams>();
            none->Duration = 0;
            return none->SaveToText();
        }();
        MusicMix = empty;
        return;
    }

    st.Mix = New<TCompositeParams>();
    int64_t longest = 0;
    st.Position = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i == 0 || list[i].Block == nullptr) {
            longest = std::max(longest, st.Position);
            st.Position = 0;
            // The entries of the track that begins here: a linked item cuts every item before it
            // in its track, so each item's limit is the earliest linked start after it.
            size_t end = list[i].Block == nullptr ? i + 1 : i;
            size_t stop = end;
            while (stop < list.size() && list[stop].Block != nullptr)
                ++stop;
            for (size_t j = end; j < stop; ++j)
                list[j].Start = LinkedStartTime(list[j].Block);
            int64_t limit = kNoLimit;
            for (size_t j = stop; j-- > end;) {
                list[j].Limit = limit;
                if (list[j].Start >= 0)
                    limit = std::min(limit, list[j].Start);
            }
            if (list[i].Block == nullptr)
                continue;
        }
        PlaceMusicItem(st, i, st.Position == 0);
    }
    longest = std::max(longest, st.Position);
    st.Mix->Duration = Clamp32(std::max<int64_t>(longest, 0));
    MusicMix = st.Mix->SaveToText();
    MusicDuration = st.Mix->Duration;
}

void TMusicOptionsReader::CollectMusicBlocks(TIniList* block, TReadState& st)
{
    namespace k = soundtrack::names;
    for (TIniObject* obj = block->GetFirstObject(); obj; obj = block->GetNextObject(obj)) {
        if (IsOfType(obj, k::TMusicTrack)) {
            if (ReadFlag(obj, k::IsMute))
                continue;  // nothing of a muted track plays, not even its length
            st.PlayList.push_back({obj});
            st.RandomTrack.push_back(ReadFlag(obj, k::IsRandom));
            CollectMusicBlocks(obj, st);
        } else if (IsOfType(obj, k::TMusicItem)) {
            st.PlayList.push_back({obj});
            st.RandomTrack.push_back(0);
        } else if (IsOfType(obj, k::TMusicOptions)) {
            IsRepeat = ReadFlag(obj, k::IsRepeat);
        } else if (IsOfType(obj, k::TSoundComment)) {
            ReadSoundComment(obj, st);
        }
    }
}

void TMusicOptionsReader::ReadSoundComment(TIniList* comment, TReadState& st)
{
    // Written from plain records: a slide's mix is made for its text only.
    namespace k = soundtrack::names;
    std::vector<TMixTextItem> items;
    items.reserve((comment ? 1 : 0) + st.Extras.size());
    int64_t length = 0;
    if (comment) {
        st.CommentRead = true;
        UnicodeString fileName = ReadSoundCommentFile(comment);
        const int64_t start = ReadNonNegativeMs(comment, k::StartTime);
        const int64_t duration = ReadClipDurationMs(comment);
        const int64_t pause = ReadNonNegativeMs(comment, k::Pause);
        length = CommentLimit > 0 && pause + duration > CommentLimit ? CommentLimit
                                                                      : duration + pause;
        TMixTextItem& item = items.emplace_back();
        item.FileName = std::move(fileName);
        item.TimeLine = Clamp32(pause);
        item.BeginTime = Clamp32(start);
        item.Duration = Clamp32(length);
        AddLevelEnvelopeTo([&item] { return TPlainEnvelope(item); }, ReadMs(comment, k::FadeIn),
                           ReadMs(comment, k::FadeOut), ReadLevel(comment), length);
        const UnicodeString volumeText = ReadText(comment, k::VolumeParams);
        if (!volumeText.empty()) {
            // The older point list is imported by the mix's own reader, into an item object
            // whose envelopes then follow the level envelope.
            TRef<TCompositeItem> scratch = New<TCompositeItem>();
            scratch->Duration = item.Duration;
            ImportVolumeText(scratch.Get(), volumeText, item.BeginTime);
            for (const TRef<TVolumeParams>& env : scratch->Volumes->Items) {
                if (env->Discarded)
                    continue;
                TPlainEnvelope plain(item);
                for (const TRef<TVolumeItem>& p : env->Points)
                    plain.AddPoint(p->Time, p->Value);
            }
        }
    }
    for (const TMixSoundEntry& e : st.Extras) {
        TMixTextItem& item = items.emplace_back();
        item.FileName = e.FileName;
        item.TimeLine = e.TimeLine;
        item.BeginTime = e.BeginTime;
        item.Duration = std::max(e.Duration, 0);
        item.Reverse = e.Reverse;
        if (e.Volume != 1.0f && std::isfinite(e.Volume)) {
            const int32_t v = Clamp32(std::llround(std::clamp(double(e.Volume), 0.0, 1000.0) * 1000.0));
            TPlainEnvelope env(item);
            env.AddPoint(0, v);
            env.AddPoint(item.Duration, v);
        }
        length = std::max(length, int64_t(e.TimeLine) + item.Duration);
    }
    CommentDuration = Clamp32(length);
    CommentMix = WriteMixText(CommentDuration, items);
}

int64_t TMusicOptionsReader::LinkedStartTime(TIniList* item) const
{
    namespace k = soundtrack::names;
    const UnicodeString guid = ReadText(item, k::GUID);
    if (guid.empty())
        return -1;  // links are "{...}" groups: an empty GUID is never linked
    ReadLinks();
    const int32_t slide = StrHashGet(FLinks, guid, -1);
    if (slide < 0 || size_t(slide) >= FSlideStarts.size())
        return -1;
    int64_t t = FSlideStarts[size_t(slide)];
    const int64_t mode = ReadMs(item, k::CrossMode);
    if (mode == 0)
        t = std::max<int64_t>(t - ReadNonNegativeMs(item, k::Cross), 0);
    else if (mode == 1)
        t += ReadNonNegativeMs(item, k::Pause);
    return t;
}

void TMusicOptionsReader::PlaceMusicItem(TReadState& st, size_t index, bool firstInTrack)
{
    namespace k = soundtrack::names;
    const TEntry& entry = st.PlayList[index];
    TIniList* block = entry.Block;
    if (!IsOfType(block, k::TMusicItem))
        return;
    const UnicodeString fileName = ReadText(block, k::FileName);
    const int64_t startTime = ReadNonNegativeMs(block, k::StartTime);
    int64_t duration = ReadClipDurationMs(block);
    int64_t crossMode = ReadMs(block, k::CrossMode);
    int64_t cross = ReadNonNegativeMs(block, k::Cross);
    int64_t pause = ReadNonNegativeMs(block, k::Pause);
    const int64_t level = ReadLevel(block);
    if (entry.Start >= 0) {
        // A linked item starts with its slide, whatever it says about the one before.
        st.Position = entry.Start;
        crossMode = cross = pause = 0;
    }
    int64_t start = st.Position;
    if (crossMode == 0)
        start = st.Position - cross;
    else if (crossMode == 1)
        start = st.Position + pause;
    if (start + duration > entry.Limit)
        duration = std::max<int64_t>(entry.Limit - start, 0);
    if (crossMode == 1 && pause > 0)
        st.Position += pause;

    TCompositeItem* item = st.Mix->AddItem(fileName, Clamp32(st.Position));
    item->BeginTime = Clamp32(startTime);
    item->Duration = Clamp32(duration);
    AddLevelEnvelope(item, ReadMs(block, k::FadeIn), ReadMs(block, k::FadeOut), level, duration);

    TVolumeParams* crossEnv = nullptr;
    if (crossMode == 0 && cross > 0) {
        crossEnv = item->AddEnvelope();
        crossEnv->AddPoint(0, 0);
        crossEnv->AddPoint(Clamp32(cross), 1000);
        if (!firstInTrack) {
            // The item overlaps the end of the one before.
            st.Position -= cross;
            item->TimeLine = Clamp32(std::max<int64_t>(int64_t(item->TimeLine) - cross, 0));
        }
    }
    if (index + 1 < st.PlayList.size()) {
        const TEntry& next = st.PlayList[index + 1];
        if (next.Block && next.Start < 0 && ReadMs(next.Block, k::CrossMode) == 0) {
            const int64_t nextCross = ReadMs(next.Block, k::Cross);
            if (nextCross > 0) {
                // Fades out under the next item's cross-fade.
                if (!crossEnv)
                    crossEnv = item->AddEnvelope();
                crossEnv->AddPoint(Clamp32(duration - nextCross), 1000);
                crossEnv->AddPoint(Clamp32(duration), 0);
            }
        }
    }
    ImportVolumeText(item, ReadText(block, k::VolumeParams), item->BeginTime);
    st.Position += duration;
    if (level == 0)
        st.Mix->RemoveItem(item);  // silent, but its time stays used
}

bool IsConvertibleMusicFile(const UnicodeString& name)
{
    if (name.empty() || name == u"@")
        return false;
    const UnicodeString ext = LowerCase(ExtractFileExt(name));
    return ext != u".mid" && ext != u".kar" && ext != u".rmi";
}

}  // namespace kov
