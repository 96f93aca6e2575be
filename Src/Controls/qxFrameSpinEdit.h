// qxFrameSpinEdit - the spin edit (a framed edit with spin buttons whose values come from a
// value source) and the stand-alone spin button pair, as abstract controls with default
// implementations behind two replaceable factories.
//
// A spin edit owns its edit (a child) and, through its tags, its value source; a spin button
// owns its two buttons and its repeat timer, which ticks on the shared multi-timer and speeds
// up while held (100, 40, 16, then 10 ms, 16 ticks each). Main thread only.
#pragma once
#include "qxFrameControls.h"
#include "qxTimer2.h"
#include <cstdint>

namespace kov {

class TFrameButton;
class TFrameEdit;
class TFrameEditText;

// Where a spin edit's values come from.
class TSpinValueSource : public TRefObject {
public:
    // Changes text by one step: part 1 down, 2 up.
    virtual void Step(int32_t part, UnicodeString& text) = 0;
    // Turns a typed text into a valid one.
    virtual void Normalize(UnicodeString& text) = 0;
};

class TFrameSpinButton : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
};

class TFrameSpinEdit : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    virtual TSpinValueSource* GetValueSource() = 0;
    virtual UnicodeString GetText();
    virtual void SetText(const UnicodeString& text);
    virtual TFrameEditText* GetEditor() = 0;
};

class TDefaultSpinEdit : public TFrameSpinEdit {
public:
    // source: attached to the control's tags (which own it from then on).
    TDefaultSpinEdit(TDrawFrame* frame, TSpinValueSource* source);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void BubbleKey(TKeyboardData& key) override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    TSpinValueSource* GetValueSource() override { return Source; }
    void SetText(const UnicodeString& text) override;
    TFrameEditText* GetEditor() override;

    void Step(int32_t part);
    void Commit();

    TFrameEdit* Edit = nullptr;
    TSpinValueSource* Source = nullptr;
    UnicodeString LastText;
};

class TDefaultSpinButton : public TFrameSpinButton {
public:
    explicit TDefaultSpinButton(TDrawFrame* frame);
    void Dispose() override;  // stops the timer
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t GetPreferredWidth() override;
    // The repeat timer's tick (public for the clock-driven tests).
    void TimerTick(TTimerEvent* event);

    int32_t Direction = 0;  // 2 up, 1 down, 0 none
    TFrameButton* UpButton = nullptr;
    TFrameButton* DownButton = nullptr;
    TLightTimer Timer;
    int32_t Ticks = 0;  // at the current interval
    bool Repeated = false;

private:
    void LayoutButtons();
};

TFrameSpinEdit* CreateDefaultSpinEdit(TDrawFrame* frame, TSpinValueSource* source);
TFrameSpinButton* CreateDefaultSpinButton(TDrawFrame* frame);

// Program-wide second layout byte of the spin buttons' push buttons; 0 unless changed.
extern uint8_t SpinButtonHeightMode;

}  // namespace kov
