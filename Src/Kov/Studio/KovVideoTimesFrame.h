// KovVideoTimesFrame - the clip times dialog: where a video or audio clip starts and ends in its
// media, how long it then lasts in the show, its constant speed and frame interpolation.
//
// The dialog edits the clip's block while it is open, so its caller shows each change at once;
// Cancel writes back the values read at opening. With a project the clip keeps its speed key
// points (the speed edit is then locked and the speed follows from the key points); without one
// the segment strip trims the clip. With a project a video clip gets the key-point graph in
// place of the strip: its dots set the speed, and its start and end lines trim. Main thread
// only; the component owns its preview show and speed map, the caller the block and the
// project.
#pragma once
#include "SysObj.h"
#include "qxFormComponents.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFormServices;
class TFrameCaption;
class TFrameCheckBox;
class TFrameEdit;
class TFrameSegmentEditor;
class TFrameShowViewer;
class TFrameTimeEdit;
class TIniFile;
class TIniList;
class TKovProject;
class TSpeedHelper;
class TSpeedRoot;
class TFramePanel;
struct TMediaPreviewInfo;

// The longest stored clip: 100 hours, in ms.
inline constexpr double kMaxClipDuration = 360000000;
// The largest time a time edit of the dialog takes, in ms.
inline constexpr int64_t kMaxClipTimeEdit = 999999999;

// Called after every edit that changed the stored values (component: the dialog's).
using TVideoTimesChange = std::function<void(TRefObject* component)>;

// "mm:ss.fff" of ms; from one hour on "h:mm:ss.fff" (negative counts as 0).
UnicodeString ClipTimeText(int64_t ms);

class TVideoTimesComponent : public TFormComponent {
public:
    TVideoTimesComponent(TFrameControl* owner, bool fillOwner);
    // Stores "XSize" and "YSize" of "VideoTrim", frees the preview and the speed map.
    void Dispose() override;
    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;

    // Reads block (not nil: assertion) and fills the controls; project may be nil (the segment
    // strip then trims). Both must outlive the component.
    void LoadClip(TIniList* block, TKovProject* project);
    // Writes the edited values into the block (the one of "Tracks" for a linked clip).
    void StoreClip();
    // Writes back the values read at opening (Cancel).
    void RestoreClip();
    // The duration edit from start and end (and, with key points, the multiplier).
    void UpdateDuration();

    // What the edits do, for the controls and the keys alike; times in media ms, clamped (a
    // time that is no number leaves the value as it was).
    void SetStartTime(double ms);
    void SetEndTime(double ms);
    void SetShowDuration(double ms);   // the duration edit: moves the end
    void SetSpeedText(const UnicodeString& percent);
    void SetInterpolation(bool on);
    void SetPositionTime(double ms);
    void MarkStart();  // "[": start at the position
    void MarkEnd();    // "]": end at the position
    void ResetSpeed(); // the speed caption: 100 %
    // The key-point graph: "+" zooms in (the visible fraction times 0.8), "-" out (times
    // 1.25), within 0.01..10; its dots all removed.
    void ZoomGraph(bool in);
    void ClearKeyPoints();

    // Media time to show time and back, through the key points or the multiplier.
    double MediaToShow(double t) const;
    double ShowToMedia(double x) const;
    bool KeyPointsUsed() const;

    TIniList* Block = nullptr;           // the block edited (borrowed)
    TKovProject* Project = nullptr;      // borrowed; nil: no key points
    bool FromTracks = false;             // Block is a clip of the project's "Tracks"
    bool IsAudio = false;                // the block is named "Audio"
    double MediaDuration = 0;            // D
    double ShowLength = 0;               // L: D plus the frozen stretches
    double ClipStart = 0, ClipEnd = 0, Position = 0;  // media ms
    double Multiplier = 1;
    bool Interpolate = false;
    double ScrollScale = 1, ScrollPos = 0;
    UnicodeString SpeedsText;            // the key points as stored
    bool UseSpeeds = false;
    TVideoTimesChange OnChange;

    // The controls (children; the tree owns them).
    TFrameCaption* MediaDurationText = nullptr;
    TFrameCaption* StartCaption = nullptr;
    TFrameCaption* EndCaption = nullptr;
    TFrameCaption* DurationCaption = nullptr;
    TFrameCaption* SpeedCaption = nullptr;
    TFrameCaption* PositionText = nullptr;
    TFrameTimeEdit* StartEdit = nullptr;
    TFrameTimeEdit* EndEdit = nullptr;
    TFrameTimeEdit* DurationEdit = nullptr;
    TFrameEdit* SpeedEdit = nullptr;
    TFrameCheckBox* InterpBox = nullptr;
    TFrameSegmentEditor* SegmentEditor = nullptr;  // nil with the key-point graph
    TFramePanel* GraphHost = nullptr;    // the graph's visible window; nil without a project
    TSpeedRoot* SpeedGraph = nullptr;    // the key-point graph, a child of GraphHost
    TFrameControl* ZoomInButton = nullptr;
    TFrameControl* ZoomOutButton = nullptr;
    TFrameControl* ClearButton = nullptr;
    TFrameControl* MarkStartButton = nullptr;
    TFrameControl* MarkEndButton = nullptr;
    TFrameControl* PreviewHost = nullptr;
    TRef<TFrameShowViewer> Viewer;       // made when the media has a preview show
    TRef<TIniFile> PreviewDocument;

private:
    void FillTimeEdits();
    void Changed();                      // stores, then tells the caller
    void Layout();
    void BuildGraph();
    void GraphChanged(bool final);   // the graph's dots were edited
    struct TOpening {
        double ClipStart = 0, Duration = 0, Multiplier = 1;
        bool Interpolate = false, UseSpeeds = false, HadUseSpeeds = false;
        UnicodeString Speeds;
    } FOpening;
    int32_t FUpdating = 0;
    TRef<TSpeedHelper> FSpeedMap;
};

// Runs the dialog over owner (may be nil) on block; true for OK (the values stored once more),
// false for Cancel or Esc (the values read at opening written back). With placement the
// dialog's bottom-right corner goes to the control's, else it is centred on the owner or the
// screen. block must not be nil (assertion).
bool ShowVideoTimes(TFormServices* owner, TIniList* block, TKovProject* project,
                    TVideoTimesChange change, TFrameControl* placement);
// ShowVideoTimes for an object of a slide (object and project must not be nil: assertion); after
// OK a linked object's clip takes its times. change runs once more at the end, with nil.
bool ShowVideoTimesForObject(TFormServices* owner, TIniList* object, TKovProject* project,
                             TVideoTimesChange change, TFrameControl* placement);
// The dialog of ShowVideoTimes while it runs (tests drive it); nil otherwise.
TVideoTimesComponent* RunningVideoTimes();

}  // namespace kov
