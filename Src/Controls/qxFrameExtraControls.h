// qxFrameExtraControls - the left-right button: two square arrow buttons joined into one
// control that reports a click of either half as its own click, one update cycle later (so a
// double click on a half is one step, not two).
//
// The halves are speed buttons from the framework's factory and children of the control. Main
// thread only.
#pragma once
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

class TFrameSpeedButton;

class TFrameLeftRightButton : public TFrameControl {
public:
    explicit TFrameLeftRightButton(TDrawFrame* frame);

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Update() override;

    TFrameSpeedButton* LeftButton = nullptr;  // children: not owned
    TFrameSpeedButton* RightButton = nullptr;
    // The half whose click is being reported; readable while the control's own click (event
    // 13) is delivered.
    TFrameSpeedButton* ClickedButton = nullptr;
    int32_t ClickTime = 0;  // program clock, milliseconds
    int32_t PendingCount = 0;
};

// Clicks closer than this to the reported one are not reported again.
constexpr int32_t LeftRightClickGapMs = 50;

TFrameLeftRightButton* CreateLeftRightButton(TDrawFrame* frame);

}  // namespace kov
