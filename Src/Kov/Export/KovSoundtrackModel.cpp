// KovSoundtrackModel - the soundtrack model as the audio parser reads it.
#include "KovSoundtrackModel.h"
#include "KovDocMediaKeys.h"
#include "MusicConverterUnit.h"
#include "MusicConverterUtils.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxKovPathMacros.h"
#include <optional>

namespace kov {

namespace {

// The show's music: the block "Music" of type "Music" in "Main", unless the show turned music
// off.
TIniList* ShowMusicBlock(TIniFile& ini)
{
    TIniSection* main = TIniFile::FindSection(&ini, u"Main");
    TIniObject* music = main ? main->FindObjectOfType(u"Music", u"Music") : nullptr;
    // A show without the section, without the object or with the music turned off gives null here;
    // MusicFiles then returns an empty list and ReadMusic a default description of length 0.
    if (!music || TIniList::ReadBool(music, u"music_disable", false))
        return nullptr;
    return music;
}

// Appends in document order and keeps duplicates. A track adds no name itself: the recursion takes
// the items below it, and a muted track is skipped with everything under it. Objects of other
// types are passed over without looking at their children.
void CollectFiles(TIniList* block, std::vector<UnicodeString>& files)
{
    for (TIniObject* obj = block->GetFirstObject(); obj; obj = block->GetNextObject(obj)) {
        const UnicodeString type = TIniItem::GetValue(obj);
        if (SameText(type, u"TMusicTrack")) {
            if (!TIniList::ReadBool(obj, u"IsMute", false))
                CollectFiles(obj, files);
        } else if (SameText(type, u"TMusicItem") || SameText(type, u"TSoundComment")) {
            // The parser lays out no pieces at all when a music file is missing, so empty names
            // and failed recordings must not reach the list. The test runs on the stored name,
            // before the macros are expanded.
            const UnicodeString name = ReadFileName(obj);
            if (!name.empty() && !IsFailedRecording(name))
                files.push_back(ExpandPathMacros(name));
        }
    }
}

class TProjectSoundtrackReader : public TSoundtrackReader {
public:
    std::vector<UnicodeString> MusicFiles(TShowModel& show) override
    {
        std::vector<UnicodeString> files;
        if (TIniList* music = ShowMusicBlock(*show.Doc))
            CollectFiles(music, files);
        return files;
    }

    TSoundDescription ReadMusic(TShowModel& show) override
    {
        TIniList* music = ShowMusicBlock(*show.Doc);
        if (!music)
            return {};
        TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(&show);
        reader->ReadMusic(music, {}, false);
        if (reader->MusicDuration <= 0)
            return {};
        return {reader->MusicMix, reader->MusicDuration, reader->IsRepeat};
    }

    TSoundDescription ReadSlideClips(TShowModel& show, TRefObject* effectManager,
                                     int32_t slide) override
    {
        TIniFile& ini = *show.Doc;
        TRef<TKOVEffectManager> own;
        // The cast gives null both for a nil manager and for an object of another type, so either
        // case falls back to a manager made here. It lives in own until the method returns, which
        // covers every use of the raw pointer effects.
        auto* effects = dynamic_cast<TKOVEffectManager*>(effectManager);
        if (!effects) {
            own = New<TKOVEffectManager>(new TIniEffectManagerData(&ini, show.Times.Count()));
            effects = own.Get();
        }
        // The cache holds one document at a time, keyed by its address: slides of the same show
        // share the walk, while switching between two shows repeats it on each switch.
        if (FClipSlidesOf != &ini) {
            // One walk over the slides per document, not one per slide.
            FClipSlides.emplace(&ini);
            FClipSlidesOf = &ini;
        }
        TExtraMusicItemArray clips;
        CollectSlideClips(clips, &show, effects, ini.FindSectionNumbered(u"Slide", slide), 0,
                          slide, &*FClipSlides);
        if (clips.empty())
            return {};
        std::vector<TMixSoundEntry> extras;
        extras.reserve(clips.size());
        for (const TExtraMusicItem& c : clips)
            extras.push_back({c.FileName, c.StartTime, c.VideoStart, c.Duration, c.Volume,
                              c.Reverse});
        TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(&show);
        // With no music block, only the clips are mixed. They go in as extras, so the result is
        // read from CommentMix and CommentDuration, not from the MusicMix fields that ReadMusic
        // uses.
        reader->ReadMusic(nullptr, extras, false);
        if (reader->CommentDuration <= 0)
            return {};
        return {reader->CommentMix, reader->CommentDuration, false};
    }

private:
    // Optional because it can only be built from a document, and the first one arrives with the
    // first ReadSlideClips call.
    std::optional<TClipFirstSlides> FClipSlides;
    const TIniFile* FClipSlidesOf = nullptr;
};

}  // namespace

TRef<TSoundtrackReader> CreateProjectSoundtrackReader()
{
    return New<TProjectSoundtrackReader>();
}

}  // namespace kov
