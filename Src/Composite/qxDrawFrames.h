// qxDrawFrames - the tree of draw frames behind every form's content, its frame handlers and the
// frame device that routes invalidation, deferred updates and the mouse.
//
// A frame is a positioned node that may clip its children and carries at most one handler; the
// device marks, lays out (origins, clip regions, exposure) and paints the tree and routes mouse
// input with capture, hover and leave. Main thread only, no locks. A parent's child array holds
// each child's birth reference: Free on a child frame destroys it and its subtree; a root frame
// belongs to whoever made it (the form). Handlers own their (non-root) frames. A handler's memory
// is released only when the outermost frame update ends, so a control freed from inside its own
// event is still readable until then.
#pragma once
#include "SysObj.h"
#include "qxEvents.h"
#include "qxInputTypes.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TDrawSurfaceEx;
class TFrameDevice;
class TFrameHandler;
class TTextElement;
struct TFontMetrics;
struct TFontParams;

// Rectangles: equal when all four values are, or when both are empty. An empty intersection is
// kEmptyRect, the zero rectangle asks for a layout pass.
constexpr TRect kEmptyRect{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
bool SameRect(const TRect& a, const TRect& b);
TRect IntersectRects(const TRect& a, const TRect& b);  // kEmptyRect when apart
TRect UnionRect(const TRect& a, const TRect& b);  // an empty side is ignored
TRect OffsetRect(const TRect& r, int32_t dx, int32_t dy);
bool PointInRect(const TRect& r, int32_t x, int32_t y);
inline bool IsZeroRect(const TRect& r)
{
    return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0;
}

// A device clip region shared by the frames that have the same effective clip. Not atomic.
struct TClipRef {
    int32_t RefCount = 0;
    TRect Rect;
};

enum : uint8_t {
    dfDirty = 0x01,        // this frame or a descendant needs the layout pass
    dfInvalidated = 0x02,  // repaint all of it and ask its paint rectangle again
    dfMoved = 0x04,
    dfVisible = 0x08,
    dfClipping = 0x10,
    dfExposed = 0x20,      // part of the paint rectangle is on screen
    dfPartial = 0x40,      // the paint rectangle is cut by the clip region, or not shown
};

// Mouse record kinds and buttons.
enum : uint8_t { fkMove = 0, fkDown = 1, fkUp = 2, fkWheel = 4 };
enum : int32_t { fbLeft = 1, fbRight = 4, fbMiddle = 5 };

// The frame tree's mouse record (the form has records of its own).
struct TMouseEx {
    uint8_t Kind = fkMove;
    TShiftState Shift = 0;
    int32_t Button = 0;
    TWheelParams WheelData;
    TPoint Pos;        // during delivery, in the receiving frame's coordinates
    TPoint ScreenPos;
    int32_t HitResult = 0;
    uint8_t Captured = 0;
    int32_t CaptureButton = 0;
    int32_t CaptureHit = 0;
    int32_t Cursor = 0;
};

class TDrawFrame : public TRefObject {
public:
    // A visible root frame for device (marked dirty); the caller owns it.
    static TRef<TDrawFrame> CreateRoot(TFrameDevice* device);
    void Dispose() override;

    // New visible children, owned by this frame; nil for an index outside 0..ChildCount.
    TDrawFrame* InsertChild(int32_t index);
    TDrawFrame* InsertChildAfter(TDrawFrame* sibling);   // appended when not a child
    TDrawFrame* InsertChildBefore(TDrawFrame* sibling);  // first when not a child
    // Takes the child out; its birth reference passes to the caller. Nil outside the range.
    TDrawFrame* RemoveChild(int32_t index);

    void MoveTo(int32_t x, int32_t y);
    bool GetVisible() const { return (FFlags & dfVisible) != 0; }
    void SetVisible(bool visible);
    bool GetClipping() const { return (FFlags & dfClipping) != 0; }
    void SetClipping(bool clipping);
    void SetClipRect(const TRect& r);
    void SetClip(const TRect& r, bool clipping);

    void Invalidate();
    void MarkDirty();
    // The hit code (0 none); frame gets the frame that answered, mouse.Pos is left in its
    // coordinates (restored on 0).
    int32_t HitTest(TMouseEx& mouse, TDrawFrame*& frame);

    TPoint GetScreenOrigin();
    TPoint FrameToScreen(TPoint p);
    int32_t RefreshMouse();
    // The device's element for text[start - 1 .. start + count - 2]; nil without a device.
    TRef<TTextElement> CreateTextElement(const UnicodeString& text, int32_t start, int32_t count,
                                         const TFontParams& font, int32_t direction);
    // All zero without a device.
    void GetFontMetrics(TFontMetrics& metrics, const TFontParams& font);

    TFrameDevice* Device() const { return FDevice; }
    TDrawFrame* Parent() const { return FParent; }
    int32_t Index() const { return FIndex; }
    int32_t ChildCount() const { return int32_t(FChildren.size()); }
    TDrawFrame* Child(int32_t i) const { return FChildren[size_t(i)]; }
    TFrameHandler* Handler() const { return FHandler; }
    uint8_t Flags() const { return FFlags; }
    int32_t X() const { return FX; }
    int32_t Y() const { return FY; }
    const TRect& ClipRect() const { return FClipRect; }
    TPoint DeviceOrigin() const { return FDeviceOrigin; }
    const TClipRef* ClipRef() const { return FClipRef; }
    const TRect& PaintRect() const { return FPaintRect; }

private:
    friend class TFrameDevice;
    friend class TFrameHandler;
    struct TLayoutContext;
    TDrawFrame() = default;
    void Visit(TLayoutContext& ctx);
    TDrawFrame* NewChildAt(int32_t index);
    void InvalidateDeviceArea();
    void ClearExposure();
    void UpdateExposure();
    void AdoptRegion(TClipRef* region);
    void ReleaseRegion();
    void Hide();
    void PaintTree(TDrawSurfaceEx* surface);

    TFrameDevice* FDevice = nullptr;
    TDrawFrame* FParent = nullptr;
    int32_t FIndex = -1;
    std::vector<TDrawFrame*> FChildren;  // each holds the child's birth reference
    TFrameHandler* FHandler = nullptr;
    uint8_t FFlags = dfVisible;
    int32_t FX = 0, FY = 0;
    TRect FClipRect{};
    TPoint FDeviceOrigin;
    TClipRef* FClipRef = nullptr;
    TRect FPaintRect{};
};

class TFrameHandler : public TEventHandler {
public:
    // Detaches the frame and frees it with its subtree (a root frame only detaches), then the
    // subscriptions. The memory goes at the end of the outermost frame update.
    void Dispose() override;

    virtual void RefreshStyle();
    virtual void Moving(int32_t newX, int32_t newY);
    virtual void Moved();
    virtual void ExposedChanged(bool exposed);
    // Extends r to the area the handler paints.
    virtual void GetClientRect(TRect& r);
    virtual void Paint(TDrawSurfaceEx* surface);
    virtual int32_t HitTestEvent(TMouseEx& mouse);  // 0: transparent
    virtual void MouseEvent(TMouseEx& mouse);
    virtual void MouseLeave();
    virtual void ProcessUpdate();

    // Attaches to newFrame (which must have no handler; nil detaches).
    void SetFrame(TDrawFrame* newFrame);
    void Invalidate();
    bool QueueUpdate();  // true when the handler has a frame with a device

    TDrawFrame* Frame() const { return FFrame; }
    bool PendingFree() const { return FPendingFree; }
    int32_t UpdateIndex() const { return FUpdateIndex; }

private:
    friend class TFrameDevice;
    friend class TDrawFrame;
    TDrawFrame* FFrame = nullptr;
    bool FPendingFree = false;
    int32_t FUpdateIndex = 0;  // slot + 1 in the device's queue, 0 when not queued
};

class TFrameDevice : public TRefObject {
public:
    TFrameDevice(float pixelsPerInchX, float pixelsPerInchY);

    // The form starts or stops its update timer.
    virtual void UpdatePendingChanged(bool pending) = 0;
    // Replays a move at the last position so hover and cursor follow a changed layout.
    virtual int32_t RecheckMouse(TDrawFrame* root);
    virtual TPoint GetScreenOrigin(TDrawFrame* root) = 0;
    // The zero rectangle asks for a layout pass; a non-empty one (device pixels) is repainted.
    virtual void InvalidateRect(const TRect& r) = 0;
    virtual TRef<TTextElement> CreateTextElement(const UnicodeString& text, int32_t start,
                                                 int32_t count, const TFontParams& font,
                                                 int32_t direction) = 0;
    virtual void GetFontMetrics(TFontMetrics& metrics, const TFontParams& font) = 0;

    // The layout pass over root with rect as the device region.
    void UpdateRegions(TDrawFrame* root, TPoint origin, const TRect& rect);
    // The paint pass through surface with origin and clip (restored afterwards).
    void PaintFrames(TDrawSurfaceEx* surface, TDrawFrame* root, TPoint origin,
                     const TRect& clip);
    bool QueueUpdate(TFrameHandler* handler);
    bool UnqueueUpdate(TFrameHandler* handler);
    // Runs the queued handlers' ProcessUpdate; one that throws does not stop the rest.
    void ProcessUpdates();
    // Routes one mouse event; returns the cursor the handlers chose.
    int32_t DispatchMouse(TDrawFrame* root, TPoint pos, TPoint screenPos, TShiftState shift,
                          uint8_t kind, int32_t button, bool inside);
    // True when wheel ends up claimed by the control that took the dispatched record.
    bool DispatchWheel(TDrawFrame* root, TShiftState shift, TWheelParams& wheel);
    int32_t MouseLeft(TDrawFrame* root, TPoint pos, TPoint screenPos);
    bool SetShiftBit(uint8_t bit, bool on);

    TMouseEx MouseData;
    TPoint LastMousePos;
    bool MouseInside = false;
    TDrawFrame* MouseFrame = nullptr;  // hover target or capture owner; not owned
    float PixelsPerInchX = 96, PixelsPerInchY = 96;
    bool UpdatePending = false;
    int32_t QueueCount = 0;
    int32_t DefaultCursor = 0;

private:
    std::vector<TFrameHandler*> FQueue;  // cleared slots are nil
    std::vector<TFrameHandler*> FSpareQueue;
};

// The frame-update nesting; the outermost end releases the handlers freed meanwhile.
void BeginFrameUpdate();
void EndFrameUpdate();
int32_t FrameUpdateLevel();

}  // namespace kov
