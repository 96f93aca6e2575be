// Helpers of the form-services tests: services without a window.
#pragma once
#include "KovTest.h"
#include "qxFormServices.h"
#include <functional>

namespace kov::test {

// Services that keep their bounds and states in fields, with a modal loop of the test's own.
class TPlainServices : public TFormServices {
public:
    TPlainServices() : TFormServices(0) {}
    UnicodeString GetCaption() override { return Caption; }
    void SetCaption(const UnicodeString& t) override { Caption = t; }
    bool GetState(int32_t i) override { return i == 2 ? Maximized : i == 0 ? Visible : false; }
    void SetState(int32_t i, bool v) override
    {
        if (i == 2)
            Maximized = v;
        if (i == 0)
            Visible = v;
    }
    TRect DoGetBoundsRect() override { return Bounds; }
    void SetBoundsRect(const TRect& r) override
    {
        Bounds = r;
        ++BoundsSet;
    }
    bool IsActive() override { return Active; }
    bool DoShowModal(TFormServices*) override
    {
        if (ModalLoop)
            ModalLoop();
        return true;
    }
    void FlushUpdates() override {}
    bool ShowPopup(TFormServices*) override { return true; }
    void Close(bool) override {}
    TRect GetNormalBounds() override { return Bounds; }
    bool KeyState(uint16_t) override { return false; }

    UnicodeString Caption;
    TRect Bounds{};
    int32_t BoundsSet = 0;
    bool Maximized = false, Visible = false, Active = true;
    std::function<void()> ModalLoop;
};

}  // namespace kov::test
