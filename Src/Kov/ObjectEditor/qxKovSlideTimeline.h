// qxKovSlideTimeline - the object editor's slide timeline: a header band with media buttons
// and the time cursor's label, one line per selected object of the slide (its name, the
// interval it shows and its keyframes), the time axis fitted to the control's width, the
// lines' scroll bar, the time cursor and playback of the slide with its music.
//
// The timeline never owns the slide's data: it reads and writes the objects' props, the
// objects tree and slide view of the editor and the editor source. Each line carries one
// mark control per keyframe (TKeyFrameMark): marks select (Ctrl toggles, Shift selects a
// range from the cursor), the selection is kept in the objects' "$SelFrames", and a drag
// moves every selected mark, snapping to the marks of other lines and the slide's anchors,
// committed as one undo step (Escape reverts it). The keyframe commands come later. The
// property list is reached through TTimelinePropListLink (the window fills it), so this unit
// does not depend on the list's class.
//
// The numbers (theme sizes, time axis, scroll bar) are plain values any thread may use; the
// controls are main thread only and owned by their parents.
#pragma once
#include "qxColors.h"
#include "qxFrameControls.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kov {

class TControlStyles;
class TFileAccessorIntf;
class TFormServices;
class TInputBoxFrame;
class TFrameMediaButton;
class TFrameScrollBar;
class TFrameCaption;
class TImage;
class TIniFile;
struct TShowTimes;
class TKovEditorSrc;
class TKovKeyFrame;
class TKovObjectProps;
class TKovObjectTree;
class TSlideTrackList;
class TSlideView3D;
class TSmartTracker;
class TTrackListAuto;
class TWaveFormStore;
namespace qxKovObjectEditorControls {
class TMenuHelper;
}

// Sizes of a timeline at a style set's scale (pixels per inch / 96) and a mark size percent.
struct TSlideTimelineMetrics {
    double Scale = 1;
    int32_t MarkScale = 100;
    int32_t HeaderHeight = 32;
    int32_t LineHeight = 25;
    int32_t MarkWidth = 7;   // always odd
    int32_t MarkHeight = 24;
};
TSlideTimelineMetrics MakeSlideTimelineMetrics(double scale, int32_t markScale);

// The time axis: it spans MinTime..MaxTime over the control's width right of the name column,
// with margins of 64 pixels on both sides.
struct TSlideTimeAxis {
    int32_t NameWidth = 200;
    int32_t MinTime = 0, MaxTime = 0;  // ms
    double PixelsPerMs = 0;
    int32_t TimeOffsetX = 1000000;     // everything off screen until fitted

    // MinTime := 0 and MaxTime := duration (negative durations count as 0).
    void Reset(double duration);
    // Widens the span by an object's first and last keyframe times.
    void Widen(double first, double last);
    // Fits the span to the width; true when the scale or the offset changed.
    bool Fit(int32_t width);
    int32_t TimeToX(double t) const;
    double XToTime(double x) const;  // 0 while nothing fits
};

// The lines' scroll bar for lines of total height linesHeight in a clip box of clipHeight
// (one pixel of it is the header's edge) scrolled by offset.
struct TSlideTimelineScroll {
    bool Shown = false;
    double Position = 0, Page = 1, SmallStep = 0, LargeStep = 0;
};
TSlideTimelineScroll SlideTimelineScroll(int32_t linesHeight, int32_t clipHeight,
                                         int32_t offset, int32_t lineHeight);

// ---- theme

// The mark size percent new themes start with; the host sets it from "KFScale" before it
// makes the editor.
extern int32_t GSlideTimelineMarkScale;

// Sizes and colours shared by every timeline of one style set (kept by the style item
// "TSlideTimeLineTheme"). Colours are alpha in the top byte, then red, green, blue.
class TSlideTimeLineTheme : public TRefObject, public TSlideTimelineMetrics {
public:
    // styles may be nil (a light theme of plain colours at scale 1).
    explicit TSlideTimeLineTheme(TControlStyles* styles);
    // Recomputes the mark sizes and drops the cached mark pictures; false when unchanged.
    bool SetMarkScale(int32_t percent);

    TRef<TImage> MarkBitmaps[4];  // selected (bit 0), overlapping (bit 1); made on first use
    bool Dark = false;
    TColor32 WindowColor = 0xFFF0F0F0;  // the style set's window background
    TColor32 FieldColor = 0xFFFFFFFF;   // the text-field background
    TColor32 CursorColor = 0xFFC83C3C;
    TColor32 LineColor = 0x20000000;
    TColor32 FrameColor = 0x40000000;
    TColor32 MarkColor = 0xFF8080FF;
    TColor32 MarkSelColor = 0xFF3399FF;
    TColor32 MarkOutline = 0xA0000000;
    const TControlStyles* Styles = nullptr;  // not owned; compared only
    uint64_t StylesSerial = 0;
};

// The theme of styles (made on first use and kept with the style set); nil styles give a new
// unshared theme. The caller does not own the result of a shared theme.
TSlideTimeLineTheme* SlideTimeLineThemeOf(TControlStyles* styles);

// ---- the music player the timeline plays with

// Plays a project's music from a show time and tells where it is. The timeline owns one.
class TSlideTimelinePlayer : public TRefObject {
public:
    // Readies the player for a project whose slides end at the times given (files: where its
    // sounds are, may be nil).
    virtual void Prepare(TIniFile* project, const TShowTimes& times,
                         TFileAccessorIntf* files) = 0;
    // Starts at show time ms, paused until Resume.
    virtual void Start(double ms) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual bool IsPaused() = 0;
    // Called once a frame while playing.
    virtual void Poll() {}
    // The show time now, ms.
    virtual double Position() = 0;
};

// A player without sound on a millisecond clock (tests inject Clock).
class TClockMusicPlayer : public TSlideTimelinePlayer {
public:
    void Prepare(TIniFile*, const TShowTimes&, TFileAccessorIntf*) override {}
    void Start(double ms) override;
    void Pause() override;
    void Resume() override;
    bool IsPaused() override { return Paused; }
    double Position() override;

    std::function<int64_t()> Clock;  // unset: the program's tick counter
    bool Paused = true;
    double Base = 0;       // show time at StartTick
    int64_t StartTick = 0;

private:
    int64_t Now();
};

// The timeline's player is the library's back end (ObjectEditorBackEnd().MusicPlayer; tests
// install a TClockMusicPlayer on their clock), else CreateShowMusicPlayer's.
// The show's music player over a project's sound track (its worker threads start on the first
// Prepare with a project); without a project, or one it cannot read, it keeps time without
// sound.
TRef<TSlideTimelinePlayer> CreateShowMusicPlayer();

// ---- the controls

class TSlideTimeline;

// What the timeline tells the property list, filled by the editor window. Unset members do
// nothing; ActiveTab unset counts as the properties tab (0); 1 is the animation tab.
struct TTimelinePropListLink {
    std::function<int32_t()> ActiveTab;
    std::function<void(std::span<TKovObjectProps* const> objects)> SetObjects;
    std::function<void(std::span<TKovKeyFrame* const> frames)> SetKeyFrames;
    std::function<void()> RefreshStaticValues;
    std::function<void()> RefreshAnimatedValues;
    std::function<void()> RefreshKeyFrameTime;
};

// Clips its children; no area of its own and never hit.
class TClipBox : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    void GetClientRect(TRect& r) override;
    int32_t HitTest(int32_t x, int32_t y) override;
};

class TObjectLine;

// One keyframe's mark on its line: a child control of the line, placed at the keyframe's time.
class TKeyFrameMark : public TFrameControl {
public:
    TKeyFrameMark(TDrawFrame* frame, TObjectLine* line);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void KeyEvent(TKeyboardData& key) override;
    // The keyframe's time; kNoMarkTime without a keyframe.
    double Time() const;
    // Moves the control to the keyframe's time on the axis.
    void Place();
    void SetSnapHighlight(bool on);

    static constexpr double kNoMarkTime = -2147483647.0;
    TObjectLine* Line = nullptr;  // not owned
    int32_t Index = 0;
    TKovKeyFrame* KeyFrame = nullptr;  // not owned
    bool Selected = false;
    bool Overlap = false;
    int32_t PressX = 0;
    int32_t GrabOffset = 0;
    bool Dragging = false;
    int32_t ClickMode = 0;  // 0 plain, 1 toggle on release (Ctrl), 2 only selection on release
    TKovObjectProps* Target = nullptr;  // not owned; set by a plain press, a drag needs it
    double DragStart = 0;
    bool SnapHighlight = false;
};

// A place a dragged mark snaps to: a slide anchor (no marks) or other lines' marks.
struct TSnapPoint {
    int32_t X = 0;
    double Time = 0;
    std::vector<TKeyFrameMark*> Marks;  // not owned
};

// One object's line: name, visible interval and keyframes. Its client rectangle includes one
// pixel above it.
class TObjectLine : public TFrameControl {
public:
    TObjectLine(TDrawFrame* frame, TSlideTimeline* timeline);
    void Dispose() override;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void MouseEvent(TMouseEx& mouse) override;
    void SetSelected(bool on);
    // Shows or hides the name (only lines in view carry it).
    void SetCaptionsVisible(bool on);

    // Marks: one per keyframe (none for audio, splitters and masks); reset, or keyframes that
    // are not the ones shown before, clear the selection.
    void SyncMarks(bool reset);
    void PlaceMarks();
    // After the object sorted its keyframes: marks show them in the new order, the selected
    // keyframes stay selected.
    void RebindSorted();
    void SetMarkSelected(TKeyFrameMark* mark, bool on);
    // Selects mark alone on this line (nil: nothing).
    void SelectOnly(TKeyFrameMark* mark);
    // Selects the mark at t, the first when t lies before all, the last when after.
    void SelectAtTime(double t);
    // The index of the mark at the rounded time t (group < 0: any keyframe, the last of
    // equals; else keyframes of that group, the first or last outside their span); -1: none.
    int32_t IndexOfTime(double t, int32_t group) const;
    TKeyFrameMark* MarkAtTime(double t, int32_t group) const;
    // SyncMarks(reset), then the selection read from the object's "$SelFrames".
    void LoadSelection(bool reset);
    // The selected marks' keyframe indexes joined by ",".
    UnicodeString GetSelectionText();
    int32_t SelectedMarkCount() const;
    // Makes the line's object the objects tree's current item.
    void SelectInTree();

    TSlideTimeline* Timeline = nullptr;  // not owned
    int32_t Index = 0;
    TSlideTimeLineTheme* Theme = nullptr;  // not owned
    TByteString Guid;
    TKovObjectProps* Props = nullptr;  // not owned
    TFrameCaption* Caption = nullptr;  // a child, made on first use
    bool Selected = false;
    bool CaptionsShown = false;
    std::vector<TKeyFrameMark*> Marks;  // children, in keyframe order
    std::vector<TKovKeyFrame*> ShownFrames;  // compared only: the keyframes the marks show
    UnicodeString SelectionText;
    bool SelectionDirty = false;
};

class TSlideTimeline : public TFrameControl {
public:
    // theme nil: the style set's.
    TSlideTimeline(TDrawFrame* frame, bool waveformAllowed, TSlideTimeLineTheme* theme);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void Update() override;
    void MouseEvent(TMouseEx& mouse) override;
    // The mouse over the time area of the timeline or of line (nil: the timeline itself): a
    // left or right press right of the name column moves the cursor there and drags it (with
    // Shift: selects the marks from the cursor's anchor to the new time); a press on a line
    // makes its object the tree's current item.
    void HandleMouse(TObjectLine* line, TMouseEx& mouse);

    // Binding (the editor window).
    // Follows the tree's changes (nil: none); a tree destroyed first is forgotten.
    void SetObjectsTree(TKovObjectTree* tree);
    // Sets SlideView and forgets it when the view is destroyed (nil: none).
    void SetSlideView(TSlideView3D* view);
    void SetPropList(const TTimelinePropListLink& link);
    // The property list switched tabs.
    void PropListTabChanged();
    // Rebuild(false) under the update lock.
    void Refresh();
    void SetMarkScale(int32_t percent);
    void SetGlobalKeyFrameTime(bool on);
    void SetWaveformShown(bool on);
    void ToggleWaveform();
    // The audio strip shows the project's sound tracks again (after the project's sound or the
    // slide changed); nothing while it is hidden.
    void RefreshTracks();
    // The strip's divider was dragged to h pixels.
    void TracksHeightChanged(int32_t h);
    // The strip's time span and layout follow the slide and the axis.
    void PlaceTracks();

    // Lines.
    void Rebuild(bool scrollToSelected);
    int32_t GetLineCount() const { return int32_t(Lines.size()); }
    // The only line when there is one, else SelectedLine (may be nil).
    TObjectLine* GetSelectedLine() const;
    int32_t IndexOfSelectedObject() const;
    bool GetSelectedObjectType(uint8_t& type) const;
    bool GetIsComment(bool& flag) const;
    void SetIsComment(bool flag);
    // Every line's "FitMode": true with cover when all agree ("Cover" true, "PlaceInto" false).
    bool GetFitMode(bool& cover) const;
    void SetFitMode(bool cover);
    bool HasKeyFramesAtCursor();
    void ResetPositionAtCursor();
    // The keyframe of props holding group at the rounded time t: the first when t lies before
    // all of them, the last when after; nil without one.
    static TKovKeyFrame* KeyFrameAtTime(TKovObjectProps* props, double t, int32_t group);

    // Time axis.
    int32_t TimeToX(double t) const { return Axis.TimeToX(t); }
    // screen: x is in screen pixels.
    double XToTime(double x, bool screen);
    double GetTimeOffset() const;
    double GetSlideDuration() const;
    double GetSlideStart() const;

    // Cursor and playback.
    void SetCursorTime(double t);
    // Clamps t into the slide; true when t was inside.
    bool MoveCursor(double t, bool force);
    void SetPlaying(bool on);
    void Stop();

    // Scrolling.
    void ScrollTo(int32_t y);
    void ScrollIntoView(TObjectLine* line);
    int32_t ScrollOffset() const;

    // Property list and view.
    void SyncPropList(bool force);
    void RefreshPropList();
    // The selected marks' keyframes, line after line, into SelectedKeyFrames.
    virtual void CollectSelectedKeyFrames();

    // Keyframe selection. Writes each line's selection to its object's "$SelFrames" (mirror:
    // also to the editor source's saved tree), then syncs the property list.
    void CommitSelection(bool mirror);
    // a, b: (line index, rounded time); selects the marks between them (add: keeps others).
    void SelectRange(TPoint a, TPoint b, bool add);
    // (selected line's index, rounded cursor time); (-1, 0) without a selected line.
    TPoint GetCursorAnchor() const;
    // Makes mark the only selected mark of all lines.
    void SelectOnlyMark(TKeyFrameMark* mark);

    // Dragging marks.
    void PrepareSnap(TKeyFrameMark* mark);
    // Snaps x and t to the nearest snap point within SnapDistance pixels; highlights it.
    void Snap(int32_t& x, double& t);
    void DragTo(TKeyFrameMark* mark, double t);
    // Ends the drag of mark: commit re-sorts and saves the times as one undo step; otherwise
    // the times are put back and the editor source reverts to its last saved state.
    void EndDrag(TKeyFrameMark* mark, bool commit);
    void CommitKeyFrameOrder();
    // The editor source's scale times for the slide; false without an editor source.
    bool SyncSlideTimes();
    // Ends a pressed mark's drag without committing; true when a mark was pressed.
    bool CancelMarkDrag();
    void CommitChange();
    void RevertChange();
    void KeyEvent(TKeyboardData& key) override;

    // Keyframe commands: 150 add, 152 clone, 151 delete, 156 select the vertical line at the
    // cursor, 153 shift, 206 play or stop, 154 and 155 previous and next keyframe. execute
    // false: whether the command is enabled; true: runs it and returns the same, except 151
    // and 152, which return whether keyframes were deleted or added. Unknown ids: false.
    bool ExecuteCommand(bool execute, int32_t id);
    // The context menu: add, clone, delete, the vertical line, shift and play with their keys,
    // made (or emptied and refilled) over ExecuteCommand.
    void BuildMenu();
    // Asks ExecuteCommand about every item, then shows the menu at the screen point through
    // the timeline's form; false, showing nothing, when no item is enabled or there is no form.
    bool PopupMenuAt(TPoint at);
    qxKovObjectEditorControls::TMenuHelper* Menu = nullptr;  // a tag of the timeline
    // Adds a keyframe at the cursor on the selected line (clone: a copy of the only selected
    // keyframe, at most 32 pixels from the cursor); true when one was added.
    bool AddKeyFrame(bool clone);
    bool AddKeyFrameAt(TObjectLine* line, double t, bool clone);
    // Deletes the selected keyframes; an object keeps at least its first keyframe.
    bool DeleteSelectedKeyFrames();
    // Moves the cursor to the previous (dt < 0) or next (dt > 0) keyframe of the selected
    // line; dline moves the tree's current item to the previous or next line.
    bool StepKeyFrame(int32_t dt, int32_t dline);
    // Each line selects only its mark at the cursor.
    void SelectVerticalLine();
    // The keys of the timeline without modifiers: Left, Right, Up, Down, Delete.
    bool HandleKey(TKeyboardData& key);
    // Moves the marks of the selected keyframes (all marks when selectedOnly is false) by
    // delta ms; final writes the new times, otherwise it is only a preview.
    void ApplyShift(double delta, bool final, bool selectedOnly);
    // The shift dialog's Ok with its text: a whole number shifts the selected keyframes (all
    // with none selected) as one undo step; anything else puts the preview back.
    bool FinishShift(const UnicodeString& text, bool ok);
    // The shift dialog over owner (may be nil): the marks follow the typed number while it
    // runs; Ok shifts as FinishShift does. True when keyframes moved.
    bool ShowShiftDialog(TFormServices* owner);
    TInputBoxFrame* ShiftBox = nullptr;  // the shift dialog while it runs
    bool PlayingNow() const { return Playing; }

    // The undo step of a property-list edit. kind: 0 keyframe time, 1 animated value, 2 static
    // properties or group keying, 3 modifiers or filters, 4 cancel (reverts to the last saved
    // state). A named value edit (1) on the same keyframes as the last one merges into its
    // undo step; so does an edit of the same modifier (3, text: its "id").
    void PropListChanged(int32_t kind, const UnicodeString& name, const UnicodeString& text,
                         std::span<TKovKeyFrame* const> frames);
    // "GUID.index" of each keyframe joined by ":".
    static UnicodeString KeyFramesKey(std::span<TKovKeyFrame* const> frames);

    TSlideTimeLineTheme* Theme = nullptr;  // shared with the style set, or ThemeRef's
    TRef<TSlideTimeLineTheme> ThemeRef;     // a theme made for this control alone
    TTimelinePropListLink PropList;
    bool HasPropList = false;
    TKovObjectTree* ObjectsTree = nullptr;  // not owned
    TKovObjectProps* SlideProps = nullptr;   // not owned
    TKovEditorSrc* TreeSource = nullptr;     // compared only
    TSlideTimeAxis Axis;
    int32_t ButtonsEnd = 0;
    TKovObjectProps* SelectedProps = nullptr;  // not owned
    TByteString SelectedGuid;
    TObjectLine* SelectedLine = nullptr;
    TByteString CursorObject, LastCursorObject;
    std::vector<TObjectLine*> Lines;            // children of LinesHost
    std::vector<TKovObjectProps*> Objects;      // not owned
    bool ObjectsChanged = false, KeyFramesChanged = false, SelectionDirty = false,
         LinesChanged = false;
    std::vector<TKovKeyFrame*> SelectedKeyFrames;  // not owned
    int32_t SelectedCount = 0;
    TKeyFrameMark* PressedMark = nullptr;
    std::vector<TSnapPoint> SnapPoints;
    int32_t SnapHighlightIndex = -1;
    std::vector<TKeyFrameMark*> DraggedMarks;  // the other selected marks moving with a drag
    int32_t UpdateLock = 0, PropListLock = 0, CursorLock = 0;
    TClipBox* ClipBox = nullptr;
    TFrameControl* LinesHost = nullptr;
    TFrameControl* LinesAnchor = nullptr;
    TSmartTracker* Tracker = nullptr;
    int32_t LinesHeight = 0;
    double CursorTime = 0;
    TFrameMediaButton* PlayButton = nullptr;
    TFrameMediaButton* Buttons[8] = {};  // 1..7
    bool Disabled = false;
    bool KeepUpdating = false;
    TRef<TSlideTimelinePlayer> MusicPlayer;
    bool Playing = false, WasPlaying = false;
    double PlayStart = 0;
    int32_t PlayWaitFrames = 0;  // frames the music has waited for the view's slide
    int64_t TreeRevision = -1;
    bool SuppressStore = false;
    bool CursorDrag = false;
    int32_t SnapDistance = 3;
    TFrameScrollBar* ScrollBar = nullptr;
    int32_t ScrollLock = 0;
    int32_t FirstVisible = 0, LastVisible = -1;
    bool GlobalTime = false;
    bool WaveformAllowed = false;
    bool WaveformShown = false;
    int32_t TracksHeight = 0;
    TSlideTrackList* Tracks = nullptr;  // child: the audio strip at the bottom
    // What the strip shows: the project's sound tracks as last read and their waveforms (made
    // when the strip first shows).
    TRef<TTrackListAuto> StripTracks;
    TRef<TWaveFormStore> StripStore;
    TKovEditorSrc* EditorSource = nullptr;  // not owned; set by the window
    int32_t SlideIndex = 0;
    TSlideView3D* SlideView = nullptr;      // not owned; set by the window (SetSlideView)
    TSlideView3D* FollowedView = nullptr;   // the view whose destruction is followed
    // Called with "time" after every cursor move while not playing and when playing starts.
    std::function<void(const UnicodeString& name)> OnChange;
    // Runs the shift dialog in place of ShowShiftDialog (the editor window may place it);
    // unset: command 153 runs ShowShiftDialog over the timeline's form.
    std::function<void()> OnShiftDialog;

    // Internals the tests reach.
    void UpdateScale();
    void LayoutParts();
    void LayoutLines(int32_t from);
    void TrackCursorObject();
    void ShowSelectionInView();
    void StoreTrackPos(double t);
    // The slide's "$trackpos" inside the slide; 0 when missing or not a number.
    double StoredTrackPos() const;
    TFrameMediaButton* ButtonOfType(int32_t type) const;

private:
    void MakeButtons();
    void ButtonClicked(TFrameMediaButton* button);
    bool UpdateSelectedObject();
    void InsertLine(int32_t i, TKovObjectProps* props);
    bool SetProps(TObjectLine* line, TKovObjectProps* props);
    void TreeChanged();
    void ScrollBarChanged();
    void QueueTick();
    bool EditorNotifying() const;
    void Commit(int32_t kind);
};

// The keyframes a "$SelFrames" text selects among count: its comma fields read as whole
// numbers, kept when they rise and stay below count; everything else is skipped.
std::vector<int32_t> ParseSelFrames(const UnicodeString& text, int32_t count);
// The shift dialog's texts: negative when the first character above a blank is "-";
// ToggleNegativeText inserts or removes that "-" before the first non-blank character.
bool IsNegativeText(const UnicodeString& text);
UnicodeString ToggleNegativeText(const UnicodeString& text, bool negative);
// A whole number of milliseconds (an optional leading "-", at most 12 digits); valid false
// and 0 for anything else.
int64_t ShiftTextValue(const UnicodeString& text, bool& valid);

// A timeline under parent (root is not used); theme nil: the style set's.
TSlideTimeline* CreateSlideTimeline(TFrameControl* parent, TFrameControl* root,
                                    bool waveformAllowed, TSlideTimeLineTheme* theme);

}  // namespace kov
