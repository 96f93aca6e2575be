// qxFrameControls - the base of every control: a frame handler on its own draw frame, in a
// second tree of controls with an active child, focus, an inherited enabled state, a name, a
// size and numbered events.
//
// Almost everything a control does is announced through its event list (made on first use,
// codes fcXxx below) with the control as sender. Layout is explicit (position and size, no
// anchors). Keys follow the chain of active children from the root; unhandled keys bubble up
// and may move the focus with Tab and the arrows. Main thread only. A control's parent owns it
// (one reference); the memory is released at the end of the outermost frame update.
#pragma once
#include "qxDrawFrameUtils.h"
#include "qxDrawFrames.h"
#include "qxEvents.h"
#include <cstdint>
#include <vector>

namespace kov {

class TControlStyles;
struct TFontParams;

// Event codes of frame controls.
enum : int32_t {
    fcDestroy = 0,
    fcChange = 1,
    fcUpdate = 2,
    fcActivated = 3,
    fcDeactivated = 4,
    fcFocusChanged = 5,
    fcEnabledChanged = 6,
    fcResizing = 7,
    fcResize = 8,
    fcMoving = 9,
    fcMoved = 10,
    fcMouseEvent = 11,
    fcMouseLeave = 12,
    fcClick = 13,
    fcKeyEvent = 14,
    fcBubbleKey = 15,
    fcChildAdded = 16,
    fcChildRemoved = 17,
    fcActiveControlChanged = 18,
    fcActiveControlChanging = 19,
    fcVisibleChanged = 20,
};

// AdjustSize's request for the preferred width.
constexpr int32_t kPreferredWidth = -2147483647;

// Navigation kinds: bit 0 Tab, bit 1 arrows.
enum : int32_t { nkTab = 1, nkArrows = 2 };

// Controls made while this is positive accept the wheel; lower it around controls that must not.
extern int32_t GWheelEnabled;

class TFrameControl : public TFrameHandler {
public:
    // frame must exist without a handler; the parent is the control of the nearest ancestor
    // frame ("No root control" when a frame with a parent has none).
    explicit TFrameControl(TDrawFrame* frame);
    void Dispose() override;

    // Frame handler overrides.
    void Moving(int32_t newX, int32_t newY) override;
    void Moved() override;
    void GetClientRect(TRect& r) override;
    int32_t HitTestEvent(TMouseEx& mouse) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void ProcessUpdate() override;

    virtual void EnabledChanged();
    virtual void VisibleChanged();
    virtual void ConstrainSize(int32_t& w, int32_t& h);
    virtual void Resizing();
    virtual void Resize();
    virtual void FocusChanged(bool focused);
    virtual void ActiveChanged(bool active);
    virtual void ActiveControlChanging();
    virtual void ActiveControlChanged();
    virtual void ChildAdded(TFrameControl* child);
    virtual void ChildRemoved(TFrameControl* child);
    virtual void Update();
    virtual void Change(void* obj);
    virtual void Click();
    virtual bool GetTabStop();
    virtual void SetTabStop(bool b);
    virtual int32_t GetNavigationKinds();
    virtual void KeyEvent(TKeyboardData& key);
    virtual void BubbleKey(TKeyboardData& key);
    virtual void GetFont(TFontParams& font);
    virtual void FontChanged(bool& descend);
    virtual TControlStyles* GetStyles();
    virtual TDrawFrame* CreateChildFrame();
    virtual int32_t HitTest(int32_t x, int32_t y);
    virtual int32_t GetPreferredWidth();
    virtual int32_t GetHeightForWidth(int32_t w);

    // Tree.
    TFrameControl* Parent() const { return FParent; }
    int32_t Index() const { return FIndex; }
    int32_t ChildCount() const { return int32_t(FChildren.size()); }
    TFrameControl* GetChild(int32_t i) const;
    TFrameControl* GetFirstChild() const { return GetChild(0); }
    TFrameControl* GetLastChild() const { return GetChild(ChildCount() - 1); }
    TFrameControl* GetNextSibling() const;
    TFrameControl* RootOf();
    TFrameControl* FindControl(const UnicodeString& name, bool ignoreCase);
    void FreeChildren();
    const UnicodeString& GetName() const { return FName; }
    void SetName(const UnicodeString& name) { FName = name; }
    // Where the control's text sits, from its top; -1 for none. Rows of controls line up on it.
    int32_t Baseline = -1;

    // Geometry.
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void SetSize(int32_t w, int32_t h);
    TPoint GetPosition() const;
    void SetPosition(int32_t x, int32_t y);
    TRect GetBoundsRect() const;
    void SetBoundsRect(const TRect& r);
    int32_t AdjustSize(int32_t w);
    void SetScreenPosition(int32_t x, int32_t y);
    TPoint ClientToScreen(int32_t x, int32_t y);
    TPoint ScreenToClient(int32_t x, int32_t y);
    // Children first (earliest first, recursively), then the control's own hit test.
    TFrameControl* FindControlAt(int32_t x, int32_t y, TPoint& point, int32_t& hit);

    // State.
    bool GetVisible() const;
    void SetVisible(bool b);
    bool IsEnabled() const;
    void SetEnabled(bool b);
    void SetEnabledMode(uint8_t mode);  // 0 follows the parent, 1 enabled, 2 disabled
    uint8_t EnabledMode() const { return FEnabledMode; }
    bool WheelEnabled() const { return FWheelEnabled; }
    void SetWheelEnabled(bool b) { FWheelEnabled = b; }

    // Events and tags.
    TEvents* GetEvents();
    void FireEvent(int32_t code, void* param);
    // Attached objects, freed with the control; the control takes a reference of its own.
    void AddTag(TRefObject* tag);
    // Drops the control's reference to tag; false when it was not attached.
    bool RemoveTag(TRefObject* tag);
    template <class C>
    C* FindTag() const
    {
        for (const auto& t : FTags)
            if (auto* c = dynamic_cast<C*>(t.Get()))
                return c;
        return nullptr;
    }

    // Scaling by the tree's style set (halves to even).
    int32_t ScaleX(double v);
    int32_t ScaleY(double v);
    int32_t Scale(double v) { return ScaleX(v); }

    void BroadcastFontChanged();
    // Moves the control (and its subtree) onto newFrame; returns the old frame, the caller's.
    TDrawFrame* ReplaceFrame(TDrawFrame* newFrame);
    static TControlStyles* GetFrameStyles(TDrawFrame* frame);

    // Focus.
    TFrameControl* ActiveControl() const { return FActiveControl; }
    bool Focused() const { return FFocused; }
    void SetActiveControl(TFrameControl* child);
    void SetFocus();
    void SetFocusedFlag(bool focused);
    void SetActive(bool active);
    void DispatchKey(TKeyboardData& key);
    void MoveFocus(bool arrows, bool backwards);
    void HandleNavigationKey(TKeyboardData& key);

private:
    void RemoveFromParent();
    bool Eligible(int32_t kindBit);

    UnicodeString FName;
    TFrameControl* FParent = nullptr;
    int32_t FIndex = -1;
    bool FFreeingByParent = false;
    std::vector<TFrameControl*> FChildren;  // each holds the parent's reference
    TFrameControl* FActiveControl = nullptr;
    bool FFocused = false;
    bool FTabStop = false;
    bool FWheelEnabled = true;
    uint8_t FEnabledMode = 0;
    int32_t FWidth = 0, FHeight = 0;
    TRef<TEvents> FEvents;
    std::vector<TRef<TRefObject>> FTags;
};

TFrameControl* GetRootControl(TFrameControl* c);

}  // namespace kov
