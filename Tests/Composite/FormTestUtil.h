// Helpers of the form tests: a controller without a window, and a recorder of form events.
#pragma once
#include "KovTest.h"
#include "qxForms.h"
#include <string>
#include <vector>

namespace kov::test {

// Records every form event it is subscribed to, with what the form holds at that moment.
class TFormEventLog : public TEventHandler {
public:
    explicit TFormEventLog(TQxForm* form) : Form(form)
    {
        for (int32_t code = 0; code <= 23; ++code)
            form->Events->Add(code, this);
    }
    void HandleEvent(TRefObject*, int32_t code, void* param) override
    {
        Codes.push_back(code);
        if (code == feAdjustBounds && AdjustTo.Right != 0)
            static_cast<TAdjustBoundsData*>(param)->Rect = AdjustTo;
        if (OnEvent)
            OnEvent(code, param);
    }
    TQxForm* Form;
    std::vector<int32_t> Codes;
    TRect AdjustTo;  // when set, adjust-bounds handlers change the rectangle to it
    std::function<void(int32_t, void*)> OnEvent;
};

// A controller that has no window: every setter leaves the change to the form, and calls are
// counted.
class TTestController : public TFormController {
public:
    using TFormController::TFormController;
    static void Make(TQxForm* form) { new TTestController(form); }

    TRect GetDefaultBounds() override { return {10, 20, 110, 220}; }
    bool HasCapture() override { return false; }
    TPoint ClientToScreen(TPoint p) override { return {p.X + Form->Bounds.Left, p.Y + Form->Bounds.Top}; }
    TPoint ScreenToClient(TPoint p) override { return {p.X - Form->Bounds.Left, p.Y - Form->Bounds.Top}; }
    bool SetBounds(const TRect&) override { return false; }
    bool SetCaption(const UnicodeString&) override { return false; }
    bool SetCursor(int32_t) override { return false; }
    bool SetVisible(bool) override { return false; }
    bool SetOwnTaskbarButton(bool) override { return false; }
    bool SetTopMost(bool) override { return false; }
    bool SetWindowState(uint8_t) override { return false; }
    bool SetKind(uint8_t) override { return false; }
    bool SetBorderIcons(uint8_t) override { return false; }
    void SetFullScreen(bool) override {}
    void Flash() override { ++Flashes; }
    void Activate() override { ++Activations; }
    void Close() override
    {
        uint8_t action = caNone;
        Form->CloseQuery(action);
        if (action == caHide)
            Form->SetVisible(false);
    }
    void SetCapture() override {}
    void ReleaseCapture() override {}
    void Invalidate() override {}
    void InvalidateRect(const TRect&) override {}
    TRect GetClientRect() override { return {0, 0, Form->Width(), Form->Height()}; }
    TPoint GetClientOrigin() override { return {0, 0}; }
    uintptr_t GetHandle() override
    {
        ++HandlesMade;
        return 0;
    }
    bool IsFullScreen() override { return false; }

    int32_t Activations = 0;
    int32_t Flashes = 0;
    int32_t HandlesMade = 0;
};

inline TRef<TQxForm> NewTestForm()
{
    return TRef<TQxForm>::Adopt(new TQxForm(&TTestController::Make));
}

inline TTestController* TestControllerOf(TQxForm* form)
{
    return static_cast<TTestController*>(form->Controller);
}

}  // namespace kov::test
