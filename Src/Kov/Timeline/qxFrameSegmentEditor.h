// qxFrameSegmentEditor - the strip on which the user picks the segment of a video that a clip
// plays: a grey track for the whole length, a blue bar for the segment with a handle under each
// end, and an orange marker above for the preview position.
//
// Values are milliseconds from 0 to Max. Not a player: the owner follows the drags through
// OnChange and OnDragEnd. Main thread only; the parent control owns the editor.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qxFrameControls.h"
#include <cstdint>
#include <functional>

namespace kov {

class TDirectBitmap;

// The editor's parts, also its drag targets.
enum : int32_t { spNone = -1, spMarker = 0, spStartHandle = 1, spEndHandle = 2, spTrack = 3,
                 spSegment = 4 };

class TFrameSegmentEditor : public TFrameControl {
public:
    // On frame (made for it by the caller), sized w x h; Max 10000, Start 1000, End 5000.
    TFrameSegmentEditor(TDrawFrame* frame, int32_t w, int32_t h);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void EnabledChanged() override;

    // Max = max; a negative start counts as 0 and an end below the start as the start. The
    // caller keeps end within max.
    void SetRange(int32_t start, int32_t end, int32_t max);
    void SetStart(int32_t value);     // within 0..Max, at most End
    void SetEnd(int32_t value);       // within 0..Max, at least Start
    void SetPosition(int32_t value);  // within 0..Max (the control's place: SetPosition (x, y))
    using TFrameControl::SetPosition;
    void SetBackColor(TColor32 color);

    // The pixel of a value and the value of a pixel (both at least 0).
    int32_t ValueToX(int32_t v) const;
    int32_t XToValue(int32_t x) const;
    // Where part k lies now (left and top inclusive).
    TRect PartRect(int32_t part) const;
    // The back buffer as last rendered (nil before the first paint or at size 0).
    TDirectBitmap* Buffer() const { return FBuffer.Get(); }
    // Renders the buffer when it is stale; Paint calls it.
    void Render();

    int32_t DragPart = spNone;
    int32_t Max = 10000;
    int32_t Start = 1000;
    int32_t End = 5000;
    int32_t Position = 0;
    int32_t RangeLength = 0;
    int32_t GrabX = 0;
    bool NeedsRender = true;
    TColor32 BackColor = 0xFFF0F0F0;
    std::function<void(TFrameSegmentEditor*)> OnDragEnd;
    std::function<void(const TMouseEx&)> OnMouseDown;
    std::function<void(TFrameSegmentEditor*)> OnChange;

private:
    void Redraw();
    void EndDrag();
    TRef<TDirectBitmap> FParts[5];
    TRef<TDirectBitmap> FBuffer;
};

// The five parts at scale 1 (marker, start handle, end handle, track, segment), as made before
// scaling and theming; for tests and the speed graph's handles.
TRef<TDirectBitmap> MakeSegmentPart(int32_t part);
// Part k scaled by the style set's scale (the handles remapped for a dark style set).
TRef<TDirectBitmap> MakeScaledSegmentPart(int32_t part, double sx, double sy, bool dark,
                                          const TColor32* ramp);

}  // namespace kov
