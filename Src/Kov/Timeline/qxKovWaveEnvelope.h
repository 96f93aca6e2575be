// qxKovWaveEnvelope - the volume envelope laid over an audio clip: points dragged with unity
// snapping, added on the line, deleted with the right button, and the fade-in and fade-out
// handles; the level and time texts of its hint.
//
// Reports no hit away from its points, line and handles, so the clip below keeps the mouse.
// An edit ends with OnChange; the clip then reads the envelope text and fades back
// (StoreClipEnvelope). Main thread only; the clip control owns the envelope, the envelope its
// points.
#pragma once
#include "qxFrameControls.h"
#include "qxGraphPointList.h"
#include <cstdint>
#include <functional>
#include <memory>

namespace kov {

class TFrameImage;
class TImage;
class TSlideEventsCaller;
class TTextElement;
struct TTrackFile;

// The widest strip of an envelope painted at once (a screen's width and more).
constexpr int32_t kMaxEnvelopeColumns = 8192;

// Settings shared by the envelopes of one audio track list.
class TEnvelopeParams : public TRefObject {
public:
    UnicodeString FadeInCaption = u"Fade In";
    UnicodeString FadeOutCaption = u"Fade Out";
    bool ShowDecibels = false;
};

// Hit results of TWaveEnvelope::HitTest.
enum : int32_t { ehNone = 0, ehPoint = 1, ehLine = 2, ehFadeIn = 3, ehFadeOut = 4 };

// An envelope level: " 0.0 dB", "+3.522 dB", "-inf dB" with decibels, else "50%".
UnicodeString FormatEnvelopeLevel(double gain, bool decibels);

// The picture of the add-point marker: a disc of radius 3 scale in colour on a square of
// ceil(7 scale) pixels; one for the program, made again for another colour or scale.
TImage* EnvelopeMarkerImage(TColor32 color, double scale);

class TWaveEnvelope : public TFrameControl {
public:
    explicit TWaveEnvelope(TDrawFrame* frame);
    void Dispose() override;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    int32_t HitTest(int32_t x, int32_t y) override;  // ehXxx

    // Loads the points of text with every level times factor; an empty text is one level-only
    // point at factor.
    void SetEnvelope(const UnicodeString& text, float factor);
    // The text of the points and the level factor: the level of a level-only envelope, else 1.
    void GetEnvelope(UnicodeString& text, float& factor) const;
    void SetColors(TColor32 point, TColor32 line, TColor32 fill);
    // Pixels per millisecond of the timeline; also takes the part the scroll box shows, and
    // when that moved during a drag the dragged point or handle follows the mouse again.
    void SetZoom(double zoom);
    // Moves point i to content pixel px, py pixels above the bottom row: the level snaps to
    // unity within three pixels; a point pushed 32 pixels past a neighbour drops onto it.
    bool MovePointTo(int32_t i, double px, double py, bool& dropped);
    void DragPoint(int32_t x, int32_t y);
    void DragFadeHandle(int32_t x);
    void UpdateFadeX();
    TRect PaintRect() const;
    // Shows the add-point marker where a press on segment h (HitIndex of a line hit) at line
    // parameter t would add a point; hides it when the segment is not valid.
    void ShowAddMarker(int32_t h, float t);
    void HideAddMarker();

    TRef<TGraphPointList> Graph;
    double Zoom = 1.0;
    int32_t VisibleLeft = -4;  // first control column the scroll box shows
    int32_t TopLevel = 65536;
    int32_t ScrollX = 0;
    int32_t ChangeCount = 0;
    std::pair<float, float> HitPos{};
    int32_t HitIndex = -1;
    TGraphPoint DragOrigin;
    TPoint MouseDownPos{};
    int32_t DragState = 0;  // 0 none, 1 a point, 2 a fade handle
    std::pair<float, float> GrabOffset{};
    int32_t DragIndex = -1;  // -1 the fade-in handle, -2 the fade-out handle
    TPoint LastMouseScreen{};
    uint8_t MouseShift = 0;
    int32_t FadeInX = 0, FadeOutX = 0;
    bool WasPlaying = false;
    TSlideEventsCaller* SlideEvents = nullptr;
    TEnvelopeParams* Settings = nullptr;
    int32_t StartMs = 0;
    int32_t FileOffsetMs = 0;
    int32_t FadeInMs = 0, FadeOutMs = 0;
    TColor32 HandleColor = 0xC8FFA064;
    TFrameControl* ScrollBox = nullptr;
    // Child control marking where a press on the line adds a point; made on first use.
    TFrameImage* AddMarker = nullptr;

    // The hint beside the mouse: its two texts, shown or not (painted in a box beside the
    // mouse, inside the editor).
    UnicodeString HintLeft, HintRight;
    bool HintVisible = false;

    std::function<bool(TMouseEx&)> OnWheel;
    // At every move of a drag, before it is applied: x is the mouse's screen x minus the
    // scroll box's; the track list scrolls when it nears an edge.
    std::function<void(TWaveEnvelope*, int32_t x)> OnAutoScroll;
    // A drag of a point or handle ended (released, or the editor went mid-drag).
    std::function<void(TWaveEnvelope*)> OnDragEnd;
    std::function<double(TWaveEnvelope*, int32_t& start, int32_t& offset)> OnGetTimes;
    std::function<void(TWaveEnvelope*)> OnChange;

private:
    struct TLineCache {
        uint64_t Key = 0;
        TRef<TImage> Image;
    };
    // The line, dots and shading over the visible columns vis, made again when they change.
    TImage* LineImage(const TRect& vis, int32_t h);
    void PaintHint(TDrawSurfaceEx* surface);
    void SetHintVisible(bool visible);
    void ShowHint(int32_t index);
    void UpdateTopLevel();
    bool GetSegment(int32_t h, TGraphPoint& a, TGraphPoint& b) const;
    void FireChange();
    void EndDrag();
    std::unique_ptr<TLineCache> LineCache;
    TRef<TTextElement> HintText;
    UnicodeString HintTextFor;
};

// The envelope of clip for its editor: its text at level 1, or, without a text, its volume
// as the level of a level-only point.
void LoadClipEnvelope(TWaveEnvelope* envelope, const TTrackFile& clip);
// The editor's edit back into clip: the text and fades, and a level-only envelope's level as
// the clip's volume in percent (it would be lost with the empty text otherwise).
void StoreClipEnvelope(const TWaveEnvelope* envelope, TTrackFile& clip);

}  // namespace kov
