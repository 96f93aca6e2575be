// Helpers of the frame-tree tests: a device without a window and recorders of control events.
#pragma once
#include "KovTest.h"
#include "qxDrawFrames.h"
#include "qxFrameControls.h"
#include "qxTextElement.h"
#include "qxTextServices.h"
#include <functional>
#include <string>
#include <vector>

namespace kov::test {

// Records what the tree asks of its device.
class TTestFrameDevice : public TFrameDevice {
public:
    TTestFrameDevice() : TFrameDevice(96, 96) {}
    void UpdatePendingChanged(bool pending) override { PendingChanges.push_back(pending); }
    TPoint GetScreenOrigin(TDrawFrame*) override { return ScreenOrigin; }
    void InvalidateRect(const TRect& r) override
    {
        // A zero rectangle stands for a layout request and is only counted; real rectangles are
        // kept in the order they came.
        if (IsZeroRect(r))
            ++LayoutRequests;
        else
            Invalidated.push_back(r);
    }
    TRef<TTextElement> CreateTextElement(const UnicodeString&, int32_t, int32_t,
                                         const TFontParams&, int32_t) override
    {
        // Text elements are not available on this device, so callers get an empty reference.
        return {};
    }
    void GetFontMetrics(TFontMetrics& m, const TFontParams&) override { m = {}; }

    int32_t LayoutRequests = 0;
    std::vector<TRect> Invalidated;
    std::vector<bool> PendingChanges;
    // Mouse() in the fixture adds the same 100 and 200 to get screen positions; change both
    // together.
    TPoint ScreenOrigin{100, 200};
};

// A control that logs its events as "name:code" and can act on one.
class TEventLog : public TEventHandler {
public:
    void Watch(TFrameControl* c)
    {
        // The upper bound is included. An event with a code above 20 would not be logged, so raise
        // it when codes are added.
        for (int32_t code = 0; code <= 20; ++code)
            c->GetEvents()->Add(code, this);
    }
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override
    {
        auto* c = static_cast<TFrameControl*>(sender);
        std::string name;
        // Names are cut to one byte per character, so tests should keep to ASCII names.
        for (char16_t ch : c->GetName())
            name.push_back(char(ch));
        // Logged before OnEvent runs, so events caused by the callback come later in the log, and
        // a callback that frees the control does so after its name was read.
        Log.push_back(name + ":" + std::to_string(code));
        if (OnEvent)
            OnEvent(c, code, param);
    }
    std::string Joined() const
    {
        std::string s;
        for (const auto& e : Log)
            s += (s.empty() ? "" : " ") + e;
        return s;
    }
    std::vector<std::string> Log;
    std::function<void(TFrameControl*, int32_t, void*)> OnEvent;
};

// A device, its root frame and a root control of 200 x 100, laid out once.
struct TFrameTreeFixture : ::testing::Test {
    // The order of the members matters: RootFrame is created from Device, and both are destroyed
    // after Root and Log.
    TRef<TTestFrameDevice> Device = New<TTestFrameDevice>();
    TRef<TDrawFrame> RootFrame = TDrawFrame::CreateRoot(Device.Get());
    TRef<TFrameControl> Root;
    TRef<TEventLog> Log = New<TEventLog>();

    void SetUp() override
    {
        Root = New<TFrameControl>(RootFrame.Get());
        Root->SetName(u"root");
        Root->SetSize(200, 100);
        Layout();
    }
    void TearDown() override
    {
        // Root is released while the device, the root frame and the log still exist, because
        // controls can send events as they go.
        BeginFrameUpdate();
        Root.Reset();
        EndFrameUpdate();
    }
    TFrameControl* Add(TFrameControl* parent, const char16_t* name, TRect bounds)
    {
        auto c = New<TFrameControl>(parent->CreateChildFrame());
        c->SetName(name);
        c->SetBoundsRect(bounds);
        // The pointer is valid only as long as the parent keeps the control.
        return c.Get();  // the parent holds it
    }
    void Layout()
    {
        Device->UpdateRegions(RootFrame.Get(), {0, 0}, {0, 0, 200, 100});
        // The records are emptied after the layout, so tests count only what follows.
        // PendingChanges is left alone and keeps its whole history.
        Device->LayoutRequests = 0;
        Device->Invalidated.clear();
    }
    int32_t Mouse(int32_t x, int32_t y, TShiftState shift, uint8_t kind, int32_t button)
    {
        return Device->DispatchMouse(RootFrame.Get(), {x, y}, {x + 100, y + 200}, shift, kind,
                                     button, true);
    }
};

}  // namespace kov::test
