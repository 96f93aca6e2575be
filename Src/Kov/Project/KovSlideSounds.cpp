// KovProject - sounds linked to slides: the soundtrack kept in step with the slide list.
#include "KovProject.h"
#include "qxIniUndo.h"
#include "qxIni.h"
#include "qxKovMusicUtils.h"

namespace kov {

// Builds a working model of the soundtrack from the slides' start times, their linked identifiers
// and the music section. Edits to it reach the document through SaveToIni, so a caller that just
// reads can drop it. The caller owns the result and takes it over with Adopt.
TTrackListAuto* TSlides::BuildSoundTracks()
{
    auto* model = new TTrackListAuto();
    const int32_t n = GetCount();
    // The count comes first: the loop below writes SlideTimes by slide index.
    model->SetSlideCount(n);
    const std::vector<int32_t>& starts = GetStartTimes();
    for (int32_t i = 0; i < n; ++i) {
        model->SlideTimes[size_t(i)] = starts[size_t(i)];
        model->SetSlideGUIDs(i, FList[size_t(i)]->GetLinkedAudio());
    }
    model->LoadFromIni(Project->GetMusicObject(), false);
    return model;
}

namespace {

// Gives the first item linked to the slide, or -1. A null track is allowed, so callers can pass on
// the result of a FindCommentsTrack that found nothing.
int32_t FindSlideItem(TTrackFileList* track, int32_t slide)
{
    if (!track)
        return -1;
    for (int32_t i = 0; i < track->Count(); ++i)
        if (track->Items[size_t(i)].LinkIndex == slide)
            return i;
    return -1;
}

}  // namespace

// On false the output arguments are left as they were.
bool TSlides::GetSlideSound(int32_t index, UnicodeString& fileName, int32_t& duration,
                            UnicodeString& id)
{
    KOV_ASSERT(index >= 0 && index < GetCount());
    // Only an item whose identifier the slide lists can be linked to it: a slide without
    // links has no sound, and the question leaves the document alone.
    if (FList[size_t(index)]->GetLinkedAudio().empty())
        return false;
    TRef<TTrackListAuto> model = TRef<TTrackListAuto>::Adopt(BuildSoundTracks());
    TTrackFileList* track = nullptr;
    if (!model->FindCommentsTrack(track, false))
        return false;
    const int32_t i = FindSlideItem(track, index);
    if (i < 0)
        return false;
    const TTrackFile& f = track->Items[size_t(i)];
    fileName = f.FileName;
    duration = f.Duration;
    id = f.GUID;
    return true;
}

// An empty fileName removes the slide's sound; any other replaces the linked item's file or adds a
// new item. The result is true when an item was added or removed; a replacement is saved as well
// but gives false.
bool TSlides::SetSlideSound(int32_t index, const UnicodeString& fileName, int32_t duration,
                            bool sort)
{
    KOV_ASSERT(index >= 0 && index < GetCount());
    TRef<TTrackListAuto> model = TRef<TTrackListAuto>::Adopt(BuildSoundTracks());
    TSlide* slide = FList[size_t(index)];
    const int32_t start = slide->GetStartTime();
    // Puts an item at the slide's start with full volume and no fades, crossing or pause.
    auto reset = [start](TTrackFile& f) {
        f.Start = start;
        f.StartTime = 0;
        f.FadeIn = 0;
        f.FadeOut = 0;
        f.Volume = 100;
        f.VolumeParams.clear();
        f.CrossMode = 0;
        f.Cross = 0;
        f.Pause = 0;
    };
    TTrackFileList* track = nullptr;
    model->FindCommentsTrack(track, false);
    const int32_t existing = FindSlideItem(track, index);
    bool changed = false;
    bool linked = false;
    if (existing >= 0) {
        if (!fileName.empty()) {
            TTrackFile& f = track->Items[size_t(existing)];
            // With sort, the item goes back to the slide's start and loses its own settings;
            // without it, the place, fades and volume chosen for the old file carry over to the
            // new one.
            if (sort)
                reset(f);
            f.FileName = fileName;
            f.Duration = duration;
            // The item gets a new identifier here, so the slide's list must be rewritten below, or
            // the slide would still name the old one.
            model->RenewItemGUID(track, existing);
            // Sorting may move the items, so it follows the last use of the reference f.
            if (sort)
                track->SortItems();
            linked = true;
        } else {
            track->DeleteItem(existing);
            changed = true;
        }
    } else if (!fileName.empty()) {
        // The track is made when there is a sound to put in it; a removal that finds nothing adds
        // no empty track.
        if (!track)
            model->FindCommentsTrack(track, true);
        TTrackFile f;
        reset(f);
        f.FileName = fileName;
        f.Duration = duration;
        model->AddLinkedItem(track, index, f, true, true);
        Project->Undo->MarkSlideChanged(index);
        changed = true;
        linked = true;
    }
    if (linked)
        slide->SetLinkedAudio(model->SlideGUIDs[size_t(index)]);
    // An empty name for a slide without a sound ends here with neither a save nor an undo mark.
    if (!fileName.empty() || changed) {
        model->SaveToIni(Project->GetMusicObject());
        Project->Undo->MarkOptionsChanged();
    }
    return changed;
}

// Indexes outside the list are ignored. The first pass looks for any linked slide, so a call that
// concerns no sound builds no model and leaves the document alone.
bool TSlides::RemoveSlideSounds(const std::vector<int32_t>& indexes, bool clearLinks,
                                bool removeItems, bool dropEmptyTracks)
{
    bool any = false;
    for (int32_t i : indexes)
        if (i >= 0 && i < GetCount() && !FList[size_t(i)]->GetLinkedAudio().empty()) {
            any = true;
            break;
        }
    if (!any)
        return false;
    TRef<TTrackListAuto> model = TRef<TTrackListAuto>::Adopt(BuildSoundTracks());
    std::vector<int32_t> valid;
    for (int32_t i : indexes)
        if (i >= 0 && i < GetCount())
            valid.push_back(i);
    // When the model unlinked nothing, the slides' own links are left as they are and nothing is
    // saved.
    if (model->UnlinkSlides(valid, removeItems, dropEmptyTracks) == 0)
        return false;
    // The model and the slides hold the link separately, so the slides' side is cleared here.
    // Slides that had no link get no undo mark.
    if (clearLinks)
        for (int32_t i : valid) {
            TSlide* s = FList[size_t(i)];
            if (!s->GetLinkedAudio().empty()) {
                s->SetLinkedAudio(u"");
                Project->Undo->MarkSlideChanged(i);
            }
        }
    model->SaveToIni(Project->GetMusicObject());
    Project->Undo->MarkOptionsChanged();
    return true;
}

void TSlides::UnlinkSelectedSounds()
{
    std::vector<int32_t> indexes;
    // The call fills the vector and returns how many entries count; the vector is cut to that
    // number.
    indexes.resize(size_t(GetSelectedIndexes(indexes)));
    // Just the links go: the sound items and their tracks stay in the soundtrack.
    RemoveSlideSounds(indexes, true, false, false);
}

void TSlides::RemoveAllSlideSounds()
{
    if (!Project)
        return;
    bool any = false;
    for (TSlide* s : FList)
        if (!s->GetLinkedAudio().empty()) {
            any = true;
            break;
        }
    if (!any)
        return;
    TRef<TTrackListAuto> model = TRef<TTrackListAuto>::Adopt(BuildSoundTracks());
    // Saved and marked for undo when at least one item was unlinked.
    if (model->UnlinkAll(true) > 0) {
        model->SaveToIni(Project->GetMusicObject());
        Project->Undo->MarkOptionsChanged();
    }
}

}  // namespace kov
