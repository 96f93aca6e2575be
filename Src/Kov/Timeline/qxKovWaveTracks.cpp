#include "qxKovWaveTracks.h"
#include "qxKovMusicUtils.h"
#include "qxDrawFrames.h"
#include <algorithm>
#include <limits>

namespace kov {

int32_t DropSoundClips(TTrackList* model, int32_t target, bool newTrack, int32_t dropMs,
                       std::span<const TDroppedSound> files, UnicodeString& firstGUID)
{
    firstGUID.clear();
    if (!model || target < 0)
        return 0;
    // Times stay on the 32-bit axis: a clip that would end past it is refused, never wrapped.
    const int64_t from = std::max(0, dropMs);
    size_t usable = 0;
    for (size_t i = 0; i < files.size() && i < size_t(kMaxDroppedSounds); ++i)
        usable += files[i].DurationMs > 0 &&
                  from + files[i].DurationMs <= std::numeric_limits<int32_t>::max();
    if (usable == 0)
        return 0;
    TTrackFileList* track;
    if (target >= model->GetCount() || newTrack) {
        track = model->InsertTrack(std::min(target, model->GetCount()));
        if (track)
            track->GUID = NewGUIDText();
    } else {
        track = model->GetTrack(target);
    }
    if (!track)
        return 0;
    int64_t at = from;
    int32_t made = 0;
    for (size_t i = 0; i < files.size() && i < size_t(kMaxDroppedSounds); ++i) {
        const TDroppedSound& f = files[i];
        if (f.DurationMs <= 0 || at + f.DurationMs > std::numeric_limits<int32_t>::max())
            continue;
        const int32_t k = track->AddItem();
        TTrackFile& clip = track->Items[size_t(k)];
        clip.GUID = NewGUIDText();
        clip.FileName = f.FileName;
        clip.Start = int32_t(at);
        clip.Duration = f.DurationMs;
        clip.Volume = 100;
        if (made == 0)
            firstGUID = clip.GUID;
        at += f.DurationMs;
        ++made;
    }
    track->SortItems();
    return made;
}

bool LinkClipToSlide(TTrackListAuto* model, int32_t track, int32_t item, int32_t slide)
{
    TTrackFileList* t = model ? model->GetTrack(track) : nullptr;
    if (!t || item < 0 || item >= t->Count())
        return false;
    if (slide < 0)
        return model->LinkItem(t, item, -1);
    if (t->Items[size_t(item)].LinkIndex == slide)
        return false;
    bool changed = false;
    for (int32_t i = 0; i < t->Count(); ++i)
        if (i != item && t->Items[size_t(i)].LinkIndex == slide)
            changed |= model->LinkItem(t, i, -1);
    // LinkItem unlinks the clip's old slide itself, so that slide's text loses the clip.
    changed |= model->LinkItem(t, item, slide);
    return changed;
}

std::vector<TRect> OverlapWarnings(std::span<const TRect> sorted)
{
    std::vector<TRect> warnings;
    for (size_t l = 0; l + 1 < sorted.size(); ++l) {
        const TRect& a = sorted[l];
        const TRect& b = sorted[l + 1];
        if (b.Left > a.Left && b.Right < a.Right)
            warnings.push_back(b);
        if (l + 2 < sorted.size()) {
            const TRect c = IntersectRects(a, sorted[l + 2]);
            if (!c.IsEmpty())
                warnings.push_back(c);
        }
    }
    return warnings;
}

}  // namespace kov
