// qxKovWaveTracks - the sound-track edits of the audio rows that need no row controls: sound
// files dropped onto a row or between rows, links of clips to slides, and the overlap warnings
// of a row.
//
// Work on the sound-track model (qxKovMusicUtils) and on plain rectangles; the rows and clip
// controls call them and then save the model. Main thread only.
//
// TWaveTrackList owns the model and builds one TWaveTrack row per model track on a track list
// (the rows and clips are child controls of that list, not owned by the list object). Every
// edit changes the model and calls OnChange, whose owner saves the model and reloads the list;
// a clip control never keeps a change of its own. While the list shows envelopes each clip
// carries a volume envelope editor on the track list's overlay, laid over the clip; rows show
// mute and lock icons at the right edge of the visible area (a click on one unmutes or unlocks
// the track). Double and context clicks on clips go to the list's slide events caller.
#pragma once
#include "SysObj.h"
#include "qxFrameTrackList.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kov {

class TDragDropHelper;
class TDragForm;
class TEnvelopeParams;
class TFrameImage;
class TIniList;
class TSlideEventsCaller;
class TTrackFileList;
class TTrackList;
class TTrackListAuto;
class TWaveFormData;
class TWaveFormStore;
class TWaveEnvelope;
class TWaveTrack;
class TWaveTrackList;

// A dropped sound file and its length; 0 or less: not a playable sound (a folder, a picture,
// a damaged file), refused.
struct TDroppedSound {
    UnicodeString FileName;
    int32_t DurationMs = 0;
};

// More files than this in one drop are refused beyond this count.
constexpr int32_t kMaxDroppedSounds = 1000;

// Appends one clip per playable file to track target (a new track there when newTrack, or at
// the end when target is past the last track), one after another from dropMs on. firstGUID gets
// the first new clip's GUID. Returns the clips made (0: the model is unchanged).
int32_t DropSoundClips(TTrackList* model, int32_t target, bool newTrack, int32_t dropMs,
                       std::span<const TDroppedSound> files, UnicodeString& firstGUID);

// Links clip item of track to slide (below 0: unlinks it). A slide holds one linked clip per
// track: another clip of the track linked to it is unlinked first. True when anything changed.
bool LinkClipToSlide(TTrackListAuto* model, int32_t track, int32_t item, int32_t slide);

// The red warnings of a row whose clips, sorted by left edge, cover rects: a clip lying
// strictly inside the one before it, and where a clip meets the clip two places before it
// (no more than two clips may sound at once).
std::vector<TRect> OverlapWarnings(std::span<const TRect> sorted);

// The control of one sound clip on an audio row: moves in time or to another or a new row,
// trims its start (the start marker shows where the clip begins inside its file), changes its
// length, and with Shift pushes the later clips of its row along. Made by TWaveTrackList.
class TWaveItem : public TTrackItem {
public:
    explicit TWaveItem(TWaveTrack* row);
    void Dispose() override;
    // Event 1 of the waveform data: the caption follows the extraction, a repaint when ready.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Moved() override;   // the envelope editor follows
    void Resize() override;  // the envelope editor follows
    // Where the previous clip overlaps this one, its right edge can always be grabbed.
    int32_t HitTest(int32_t x, int32_t y) override;
    void DrawCaption(TDrawSurfaceEx* surface, const TRect& content, const TRect& visible) override;
    void DragStarted(TMouseEx& mouse) override;
    void Dragging(TMouseEx& mouse) override;
    void EndDrag(bool apply) override;
    void CancelDrag() override;
    void SetStartTime(double time) override;

    TWaveTrackList* GetList() const;
    // Item times, offset into the file, link and caption from the model clip at Index.
    void UpdateFromClip();
    // The extraction state of the waveform ("Wait: ", "42% - ", "Error: ") and the file name.
    void UpdateCaption();
    // Holds data (nil: none) and follows its event 1.
    void SetWaveData(TRef<TWaveFormData> data);
    // The first time the clip is drawn: its waveform data from the list's store, which then
    // reads the peak file or queues its extraction. A clip never shown asks nothing.
    void RequestWaveData();
    // Makes the envelope editor, loaded from the model clip, while the list shows envelopes;
    // frees it otherwise (and on ghosts, which never carry one).
    void UpdateEnvelope();
    // Lays the editor over the ghost when there is one, else over this clip, at the row's zoom;
    // hidden while what it covers is.
    void PlaceEnvelope();

    TTrackFileList* ModelTrack = nullptr;  // owned by the list's model
    UnicodeString FileName;
    int32_t FileOffset = 0;  // where in the file the clip begins, ms
    int32_t LinkIndex = -1;
    int32_t Overlap = 0;  // pixels of the previous clip over this one (set by the row's paint)
    bool RippleDrag = false;
    bool TrackMove = false;
    int32_t DragStartRight = 0;
    int32_t GhostTarget = -1;  // row of a row move; the row count means below the last row
    bool GhostBetween = false;
    // During a move to another row: a copy shown there while this clip is hidden; a child
    // control of that row.
    TWaveItem* Ghost = nullptr;
    TWaveItem* GhostOwner = nullptr;  // on a ghost: the clip it stands for
    TRef<TWaveFormData> WaveData;
    // The crossfade picture over the part the previous clip overlaps, and what it was made for
    // (overlap, height, first and last-but-one column joined by ":").
    TRef<TImage> CrossfadeImage;
    UnicodeString CrossfadeKey;
    // The volume envelope editor on the timeline's overlay (a child control of it; this clip
    // frees it); nil while the list shows no envelopes.
    TWaveEnvelope* Envelope = nullptr;
    // The floating drag image while a row move has no row to go to (far above the rows).
    TRef<TDragForm> DragForm;

private:
    bool Finish(int64_t oldEnd);
    void FreeEnvelope();
    void EnvelopeChanged();
    void FreeDragForm();
    void UpdateDragForm(TPoint screen);
    void ShowGhost(int32_t target, bool between);
    void RemoveGhost();
    TRef<TTextElement> LinkText;
    TRef<TImage> Badge;
    int32_t LinkTextFor = -1;
};

// One audio row: its clips, the insertion bar of a drop or move between rows and the red
// warnings where clips overlap too much.
class TWaveTrack : public TFrameTrack {
public:
    TWaveTrack(TFrameTrackList* timeline, TWaveTrackList* owner);
    void Dispose() override;
    // Events 8 (viewport resized) and 10 (content moved) of the timeline keep the icons at the
    // right edge of the visible area.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Moved() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void GetClientRect(TRect& r) override;
    bool GetLocked() override;  // its own lock or the list's LockAll
    void SetLocked(bool locked) override;  // then the lock icon
    // A left double click: the drag is cancelled and the list's events caller opens the clip
    // (its GUID, track index and clip index).
    void ItemDoubleClick(TTrackItem* item, TMouseEx& mouse) override;
    // A right click: the clip's context menu at the pointer through the events caller.
    void ItemContextClick(TTrackItem* item, TMouseEx& mouse) override;

    TWaveItem* FindItemByName(const UnicodeString& guid) const;
    void SetMuted(bool muted);  // then the mute icon
    // Makes or frees the icons and places them (and the clips' envelope editors).
    void UpdateIcons();

    TWaveTrackList* Owner;
    bool Muted = false;
    // Icons on the timeline's overlay (its child controls; the row frees them), present while
    // muted or locked.
    TFrameImage* MuteIcon = nullptr;
    TFrameImage* LockIcon = nullptr;
    bool InsertMarker = false;
    TColor32 WaveColor = 0x8000A060;
    bool CompactWave = true;
};

// The audio rows of a track list over the sound-track model it owns, with the waveform store
// of their clips and, given the slide track, the drop target for files dragged below it.
class TWaveTrackList {
public:
    // The store's extraction worker (made when a clip is first drawn) runs on WaveCacheFolder;
    // when that folder cannot be made the clips show no waveform. slideTrack (nil: none) is
    // borrowed for the list's life.
    explicit TWaveTrackList(TFrameTrackList* timeline, TFrameTrack* slideTrack = nullptr);
    ~TWaveTrackList();
    TWaveTrackList(const TWaveTrackList&) = delete;
    TWaveTrackList& operator=(const TWaveTrackList&) = delete;

    // Rebuilds model, rows and clips; true when the node loaded completely (nil: empty model).
    bool LoadFromIni(TIniList* node);
    void SaveToIni(TIniList* node);
    TWaveTrack* GetTrack(int32_t index) const;  // nil out of range
    int32_t GetTrackCount() const { return int32_t(Rows.size()); }
    double GetZoom() const;
    // The row under a screen point: true with its index when inside a row; false between rows
    // (index: the row the point is above, the row count below the last one) and with -1 more
    // than a row's height above the first row.
    bool TrackAt(TPoint screen, int32_t& index) const;
    void SetInsertMarker(int32_t index);  // -1 clears
    void SetLockAll(bool lockAll);          // then every row's lock icon
    void SetShowEnvelopes(bool show);       // every clip makes or frees its envelope editor
    // The model track's mute and lock flags; false out of range.
    bool IsTrackMuted(int32_t index) const;
    bool IsTrackLocked(int32_t index) const;
    // Store the flag and call OnChange; false out of range, unchanged or without OnChange.
    bool SetTrackMuted(int32_t index, bool muted);
    bool SetTrackLocked(int32_t index, bool locked);
    // The track index of a clip's model track, -1 when it has none.
    int32_t GetTrackIndex(const TWaveItem* item) const;
    // Sound files dropped at a screen point become clips one after another on the row there,
    // or on a new row between rows or below the last; unplayable files are refused. Needs
    // OnChange; the number of clips made.
    int32_t DropFiles(const std::vector<UnicodeString>& files, TPoint screen);
    // Links a clip to a slide (below 0 unlinks) keeping one linked clip per slide and track.
    bool LinkItemToSlide(TWaveItem* item, int32_t slide);
    // Calls OnChange; false without one.
    bool Changed();

    TFrameTrackList* Timeline;
    TRef<TTrackListAuto> Tracks;
    std::vector<TWaveTrack*> Rows;  // child controls of the timeline
    std::function<void(TWaveTrackList*)> OnChange;
    // A drag is at x, relative to the timeline's viewport: the timeline scrolls when needed.
    std::function<void(TWaveTrackList*, int32_t x)> OnDragMove;
    // That drag has ended.
    std::function<void(TWaveTrackList*)> OnDragEnd;
    // Waveforms of the clips, keyed by clip GUID; nil: clips show no waveform (yet).
    TRef<TWaveFormStore> Store;
    // Store, the program's store made on the first call when there is none (nil when its
    // folder cannot be made): its worker starts only once a clip is shown.
    TWaveFormStore* GetStore();
    bool ProgramStoreTried = false;  // GetStore made or tried the program's store
    TFrameTrack* SlideTrack = nullptr;
    // Files of the in-app drag (the file list's) dropped on the timeline's content below the
    // slide track become clips; present with a slide track.
    TRef<TDragDropHelper> DropHelper;
    uint8_t EmptyTrackMode = 0;  // for TTrackList::RemoveEmptyTracks after a clip left a track
    bool LockAll = false;
    bool ShowEnvelopes = false;
    // Shared by the clips' envelope editors (captions of the fade handles, decibel texts).
    TRef<TEnvelopeParams> EnvelopeParams;
    TColor32 KeyPointColor = 0xFF1060D0;
    TColor32 KeyLineColor = 0xFFFFA064;
    TColor32 KeyShadingColor = 0x18FFA064;
    // Receives double clicks and context clicks of clips; borrowed, nil: nobody hears them.
    TSlideEventsCaller* Events = nullptr;
    int32_t RowHeight = 72;
    TColor32 ClipColor = 0xFF7ACB9F;
    TColor32 SelectedClipColor = 0xFF7ACB9F;
};

}  // namespace kov
