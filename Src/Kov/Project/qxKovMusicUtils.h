// qxKovMusicUtils - the sound-track model: tracks of clips on the show's time axis.
//
// A track list holds audio tracks, each a list of clips with a position derived from what is
// stored (a gap or overlap to the previous clip, or to the start of the slide a clip is linked
// to). TTrackListAuto resolves links against the slides' start times and "LinkedAudio" texts
// by itself. Loads from and saves to the INI objects of a sound track ("TMusicTrack",
// "TMusicItem"). No audio and no user interface. Short-lived, one thread at a time.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace kov {

class TIniList;
class TImage;

// The short description of a new clip: what the timeline hands in when a file is dropped.
struct TTrackFileBase {
    UnicodeString FileName;
    int32_t Start = 0;
    int32_t Duration = 0;
    int32_t StartTime = 0;
};

struct TTrackFile {
    UnicodeString GUID;
    UnicodeString FileName;
    int32_t Start = 0;
    int32_t Duration = 0;
    int32_t StartTime = 0;
    int32_t FadeIn = 0;
    int32_t FadeOut = 0;
    int32_t Volume = 100;
    UnicodeString VolumeParams;
    int32_t LinkIndex = -1;
    int32_t CrossMode = 0;
    int32_t Cross = 0;
    int32_t Pause = 0;

    bool Overlaps(double a, double b) const { return Start <= b && a <= double(Start) + Duration; }
    // FileName, Start, Duration and StartTime of base.
    void AssignBase(const TTrackFileBase& base);
    // Copies everything but GUID and the stored position pair.
    void CopyValues(const TTrackFile& source);
    // The stored pair from a difference to the reference point.
    void SetGap(int32_t difference);
};

class TTrackFileList : public TRefObject {
public:
    std::vector<TTrackFile> Items;  // Count() of them in use
    bool IsComments = false;
    UnicodeString GUID;
    UnicodeString FileName;
    bool IsMute = false;
    bool Locked = false;
    int32_t EndTime = 0;
    int32_t LinkedCount = 0;

    int32_t Count() const { return int32_t(Items.size()); }
    // The track's own properties (flags, GUID, file name), not its clips.
    void AssignProps(const TTrackFileList* source);
    int32_t AddItem();  // a cleared clip, not linked
    // Opens a cleared, unlinked slot at index (0..Count); false for any other index.
    bool InsertItemAt(int32_t index);
    void DeleteItem(int32_t index);
    bool SortItems();  // true when the order changed
};

class TTrackList : public TRefObject {
public:
    using TLookup = std::function<bool(const UnicodeString& guid, int32_t& index, int32_t& time)>;
    explicit TTrackList(TLookup lookup) : Lookup(std::move(lookup)) {}
    void Dispose() override;

    TLookup Lookup;
    int32_t Duration = 0;
    int32_t MuteVolume = 100;
    bool IsRepeat = false;
    bool HasLinked = false;

    int32_t GetCount() const { return int32_t(FTracks.size()); }
    TTrackFileList* GetTrack(int32_t index) const;
    TTrackFileList* InsertTrack(int32_t index);
    void DeleteTrack(int32_t index);
    // Takes track from out of the list and puts it back at to (both 0..Count-1); false, and
    // nothing moved, when either is out of range or they are equal.
    bool MoveTrack(int32_t from, int32_t to);
    bool FindCommentsTrack(TTrackFileList*& track, bool create);
    // flag: track becomes the only comments track; else it loses the flag.
    void SetCommentsTrack(TTrackFileList* track, bool flag);
    // The clip's GUID; empty when either index is outside the list.
    void GetItemGUID(UnicodeString& guid, int32_t track, int32_t item) const;
    bool FindItem(const UnicodeString& guid, int32_t& track, int32_t& item) const;
    // Start and end of the clip with that GUID; false when there is none.
    bool GetItemTimes(const UnicodeString& guid, int32_t& start, int32_t& end) const;
    // A copy of the clip named by item.GUID, unlinked, alone in a new track right after the
    // source's; its fresh GUID comes back in item.GUID. False when the source is not found.
    bool DuplicateItemToNewTrack(TTrackFile& item);
    // Cuts the clip at position (from its start when relative, else on the time axis); the
    // second half gets a fresh GUID, returned in guid. False when the clip is not found or
    // the cut is not strictly inside it.
    bool SplitItem(UnicodeString& guid, int32_t position, bool relative);
    // A new track at index (clamped) with one unlinked clip made from base; guid receives the
    // clip's fresh GUID. Returns the track.
    TTrackFileList* AddTrackWithFile(UnicodeString& guid, int32_t index,
                                     const TTrackFileBase& base);
    int32_t RemoveEmptyTracks(uint8_t mode);
    void RecalcTrack(TTrackFileList* track);
    // True when every object was understood and every clip has a file name.
    bool LoadFromIni(TIniList* node, bool append);
    // Empties node and writes the stored form; a clip is written when filter passes it. A
    // linked clip is saved against the slide the lookup finds, which its LinkIndex then names.
    void SaveToIni(TIniList* node,
                   const std::function<bool(TTrackFileList*, int32_t)>& filter = nullptr);

protected:
    void ComputeStart(TTrackFileList* track, TTrackFile& item);
    std::vector<TTrackFileList*> FTracks;  // owned
};

class TTrackListAuto : public TTrackList {
public:
    TTrackListAuto();

    std::vector<int32_t> SlideTimes;
    std::vector<UnicodeString> SlideGUIDs;
    int32_t SlideCount = 0;
    bool Changed = false;

    void SetSlideCount(int32_t n);
    // times becomes SlideTimes (cut or padded with 0 to n entries), SlideCount n.
    void SetSlideTimes(const std::vector<int32_t>& times, int32_t n);
    bool SetSlideGUIDs(int32_t slide, const UnicodeString& text);
    int32_t UnlinkAll(bool deleteItems);
    int32_t UnlinkSlides(const std::vector<int32_t>& slides, bool deleteItems, bool removeEmpty);
    int32_t RenewItemGUID(TTrackFileList* track, int32_t item);
    int32_t AddLinkedItem(TTrackFileList* track, int32_t slide, const TTrackFile& item,
                          bool newGUID, bool sort);
    // Links the clip to slide (-1: unlinks it), keeping its Start; true when something changed.
    // A clip whose GUID is no identifier in braces gets a new one when it is linked.
    bool LinkItem(TTrackFileList* track, int32_t item, int32_t slide);

private:
    void CutGUID(int32_t slide, const UnicodeString& guid);
    std::unordered_map<UnicodeString, int32_t> FGUIDs;
};

// Gives every "TMusicItem" object below node (node included) a new "GUID"; the new GUIDs
// joined, in document order.
UnicodeString RenewMusicItemGUIDs(TIniList* node);
UnicodeString NewGUIDText();

// The badge drawn before the slide number of a linked clip: a 14 x 11 light grey rounded box,
// scaled by styleScale when it differs from 1. Made once per scale and kept for the run; the
// caller gets a shared reference. Main thread.
TRef<TImage> GetTrackBadge(double styleScale);

}  // namespace kov
