// qxSpeedIntervalControls - the speed graph of a video clip: dots carrying playback speeds (0 to
// 200 %) joined by bars over the clip's source time, freeze stretches (runs of dots at 0) that
// stretch the axis by their length, the clip's start, end and preview position as lines with
// two handles below, undo snapshots, and the mouse editing of all of it.
//
// The graph is saved as the clip's "Speeds" text (time, speed pairs); TSpeedHelper maps its
// times. Damaged texts are clamped, sorted or cut, never refused. Main thread only; the parent
// control owns the root, the root owns its layers, dots, labels, hint and snapshots.
#pragma once
#include "qxFrameControls.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kov {

class TFramePanel;
class TImage;
class TLayerLines;
class TLayerMouse;
class TSpeedRoot;

// A speed point of the graph.
struct TSpeedDot {
    double VideoTime = 0;  // Time less the freeze stretches before it
    double Time = 0;       // position on the axis, ms
    double Speed = 0;      // 1 = 100 %, 0 stands still
};

// A bar between two pixel points (hidden when they coincide).
struct TSpeedLine {
    TPoint A, B;
};

// A freeze stretch as shown: its panel's x range and its caption.
struct TFreezeLabel {
    int32_t X1 = 0, X2 = 0;
    int32_t Duration = 0;
    UnicodeString Text;              // the caption's text
    TFramePanel* Caption = nullptr;  // a child of the root
};

// At most this many dots are loaded from a text.
constexpr size_t kMaxSpeedDots = 10000;

// The guide lines: start, end and preview position, the interval between start and end.
class TLayerLines : public TFrameControl {
public:
    TLayerLines(TDrawFrame* frame, TSpeedRoot* root);
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTest(int32_t x, int32_t y) override;  // transparent to the mouse
    void Resize() override;

    // t clamped to 0..Duration; the video time and the unrounded x follow.
    void SetPositionMs(double t);
    void SetStartMs(double t);
    void SetEndMs(double t);

    TSpeedRoot* Root;
    double PositionMs = 0, StartMs = 0, EndMs = 0;
    double StartVideoMs = 0, EndVideoMs = 0, PositionVideoMs = 0;
    double PositionX = 0, StartX = 0, EndX = 0;
    std::vector<TFreezeLabel> Freezes;
};

// The transparent layer over the plotting area that edits the graph with the mouse.
class TLayerMouse : public TFrameControl {
public:
    TLayerMouse(TDrawFrame* frame, TSpeedRoot* root);
    void Paint(TDrawSurfaceEx* surface) override;  // bars, dots and the hover marker
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;

    // Each fires the root's matching event.
    void SetPositionPixel(int32_t x);
    void SetStartPixel(int32_t x);
    void SetEndPixel(int32_t x);

    // Hit rules, in layer pixels.
    int32_t DotAt(TPoint mouse) const;
    int32_t BarAt(TPoint mouse, TPoint& out) const;
    bool IsOnFreezeBar(TPoint p, int32_t bar) const;
    bool IsFreezeStart(int32_t i) const;
    // Moves dot i towards target within its neighbours, snapping to 100 % and to 0; with
    // cascade the later dots follow freezes that form or dissolve.
    void MoveDot(int32_t i, TPoint target, bool cascade);
    void EndDotDrag();
    // Repaints r (layer pixels) alone; nothing while the layer is not on screen.
    void InvalidateArea(const TRect& r);
    void SetHover(TPoint p);  // (-10000, -10000) hides it

    TSpeedRoot* Root;
    int32_t DragDot = -1;
    bool DraggingPosition = false, DraggingStart = false, DraggingEnd = false;
    TPoint GrabOffset;
    int32_t StartDragX = 0, EndDragX = 0;
    double FreezeLength = 0;
    bool FreezeBroken = false;
    TPoint HoverMarker{-10000, -10000};  // centre; parked far away when hidden

private:
    double FreezeLengthAt(int32_t i) const;
    void Feedback(TMouseEx& mouse);
};

class TSpeedRoot : public TFrameControl {
public:
    // On frame (made for it by the caller): both layers, no dots, one bar.
    explicit TSpeedRoot(TDrawFrame* frame);
    void Dispose() override;
    void Resize() override;
    void Paint(TDrawSurfaceEx* surface) override;  // the handle strip
    void MouseEvent(TMouseEx& mouse) override;     // the handle strip
    void BubbleKey(TKeyboardData& key) override;   // Escape, Ctrl+Z

    // Loads a speed list (fields of "time,speed,..."): a trailing odd field is ignored, pairs
    // with a number that is not finite are dropped, speeds clamp to 0..2, times to 0 and above,
    // and the dots are sorted by time. Below 1 ms of duration the graph stays empty and is
    // disabled. The caller clears the graph first. Fires OnChange(true) once.
    void LoadSpeeds(const std::vector<UnicodeString>& fields, int32_t duration);
    void LoadSpeedsText(const UnicodeString& text, int32_t duration);  // split at ","
    UnicodeString GetSpeedsText() const;
    void Clear();
    void SetDuration(int32_t ms);
    void PushUndo();
    void Undo();
    size_t UndoCount() const { return FUndo.size(); }
    void CancelDrag();

    void SetStart(int32_t videoMs);
    void SetEnd(int32_t videoMs);
    void SetPosition(int32_t axisMs);
    // Video time truncated when asVideoTime, else the line's pixel x rounded.
    int32_t GetStart(bool asVideoTime) const;
    int32_t GetEnd(bool asVideoTime) const;

    bool HasFreezeAt(double v, double& added) const;
    bool FreezeAtTime(double t, double& start, double& added) const;
    double RemoveFreezes(double t) const;
    double AxisTime(double v) const;
    double OutputTimeAt(double videoMs) const;
    double VideoTimeAt(double outputMs) const;

    // Model operations the mouse layer uses.
    void SetDot(int32_t i, double time, double speed);
    void SetDotFromPixel(int32_t i, TPoint p);
    void InsertDot(int32_t i);
    void InsertLine(int32_t i);
    void UpdateLine(int32_t i);
    void DeleteDot(int32_t i, bool keepTimes);
    void ShiftDots(int32_t start, double delta);
    void RemoveDuplicates();
    void UpdateFreezeLabels();
    void ShowSpeedHint(TPoint p, double t, double s);
    void HideHint();

    // Geometry.
    int32_t TimeToX(double t) const;
    double XToTime(double x) const;
    int32_t SpeedToY(double s) const;
    double YToSpeed(int32_t y) const;
    TPoint DotPoint(int32_t i) const;
    TRect DotRect(int32_t i) const;
    int32_t DotSize() const;
    int32_t MiddleRow() const { return (GraphRect.Top + GraphRect.Bottom) / 2; }
    bool OnZeroRow(int32_t i) const;
    TPoint LeftEndPoint() const;
    TPoint RightEndPoint() const;
    int32_t LayerHeight() const;
    void PlaceHandles();
    TRect StartHandleRect() const;
    TRect EndHandleRect() const;

    double PixelsPerMs = 0;
    int32_t Duration = 0;
    TRect GraphRect{};
    TLayerMouse* MouseLayer = nullptr;
    TLayerLines* LinesLayer = nullptr;
    TFramePanel* Hint = nullptr;
    std::vector<TSpeedDot> Dots;
    std::vector<TSpeedLine> Lines;
    bool DraggingStart = false, DraggingEnd = false;
    int32_t HandleGrab = 0;
    UnicodeString HintText, HintSpeedText;  // the hint's two captions as last shown
    std::function<void(const TMouseEx&)> OnWheel;
    std::function<void(bool)> OnChange;
    std::function<void(int32_t)> OnPositionChange;
    std::function<void(int32_t)> OnStartChange;
    std::function<void(int32_t)> OnEndChange;

    void FireChange(bool flag)
    {
        if (OnChange)
            OnChange(flag);
    }

private:
    struct TSnapshot {
        UnicodeString Speeds;
        int32_t Duration = 0;
        double StartX = 0, EndX = 0, PositionX = 0;
    };
    void ResetDots();
    void UpdateAllLines();
    std::vector<TSnapshot> FUndo;
    TRef<TImage> FStartHandle, FEndHandle;
    TFramePanel* FHintSpeed = nullptr;
};

}  // namespace kov
