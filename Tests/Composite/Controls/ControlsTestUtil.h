// Helpers of the control tests: a frame device that measures text with the real font services,
// a root control with a style set at a chosen resolution, and mouse and key drivers.
#pragma once
#include "KovTest.h"
#include "qxControlStyles.h"
#include "qxDrawFrames.h"
#include "qxFrameControlStyles.h"
#include "qxFrameControls.h"
#include "qxImageTextElement.h"
#include "qxTextServices.h"
#include <vector>

namespace kov::test {

class TTextFrameDevice : public TFrameDevice {
public:
    explicit TTextFrameDevice(float ppi) : TFrameDevice(ppi, ppi) {}
    void UpdatePendingChanged(bool) override {}
    TPoint GetScreenOrigin(TDrawFrame*) override { return {0, 0}; }
    void InvalidateRect(const TRect& r) override
    {
        if (!IsZeroRect(r))
            Invalidated.push_back(r);
    }
    TRef<TTextElement> CreateTextElement(const UnicodeString& text, int32_t start, int32_t count,
                                         const TFontParams& font, int32_t direction) override
    {
        return CreateImageTextElement(text, start, count, font, direction);
    }
    void GetFontMetrics(TFontMetrics& m, const TFontParams& font) override
    {
        m = FontUtils ? FontUtils->GetFontMetrics(font) : TFontMetrics{};
    }
    std::vector<TRect> Invalidated;
};

class TStyledTestRoot : public TFrameControl {
public:
    TStyledTestRoot(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame)
    {
        Styles = TRef<TControlStyles>::Share(styles);
    }
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

// A root of 400 x 300 on a device at ppi, with the theme's style set.
struct TControlTree {
    explicit TControlTree(float ppi = 96, uint8_t theme = 0)
    {
        Device = New<TTextFrameDevice>(ppi);
        RootFrame = TDrawFrame::CreateRoot(Device.Get());
        Styles = New<TControlStyles>(GetStylesStore(theme), ppi, ppi);
        Root = New<TStyledTestRoot>(RootFrame.Get(), Styles.Get());
        Root->SetSize(400, 300);
        Root->SetFocus();
    }
    ~TControlTree()
    {
        BeginFrameUpdate();
        Root->FreeChildren();
        Root.Reset();
        RootFrame.Reset();
        EndFrameUpdate();
    }
    // A mouse event at p (root coordinates); shift holds the buttons down after the event.
    void Mouse(TPoint p, uint8_t kind, int32_t button = 0, TShiftState shift = 0)
    {
        Device->UpdateRegions(RootFrame.Get(), {0, 0}, {0, 0, 400, 300});
        Device->DispatchMouse(RootFrame.Get(), p, p, shift, kind, button, true);
    }
    void Move(TPoint p, bool leftHeld = false) { Mouse(p, fkMove, 0, leftHeld ? ssLeft : 0); }
    void Press(TPoint p) { Mouse(p, fkDown, fbLeft, ssLeft); }
    void Release(TPoint p) { Mouse(p, fkUp, fbLeft, 0); }
    void Click(TPoint p)
    {
        Move(p);
        Press(p);
        Release(p);
    }
    bool Key(uint16_t key, uint8_t kind, TShiftState shift = 0)
    {
        TKeyboardData k{key, shift, kind, false};
        Root->DispatchKey(k);
        return k.Handled;
    }
    TRef<TTextFrameDevice> Device;
    TRef<TDrawFrame> RootFrame;
    TRef<TControlStyles> Styles;
    TRef<TStyledTestRoot> Root;
};

// Counts one event code of a control.
class TEventCounter : public TEventHandler {
public:
    TEventCounter(TFrameControl* c, int32_t code) { c->GetEvents()->Add(code, this); }
    void HandleEvent(TRefObject*, int32_t, void*) override { ++Count; }
    int32_t Count = 0;
};

}  // namespace kov::test
