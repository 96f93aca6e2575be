// qxFrameHint - control hints: a few lines of text in a small popup form just below the mouse
// pointer once it has rested over a control for the hint delay.
//
// TFrameControlHint hangs on the control's tags (living and dying with the control) and follows
// its mouse, leave, destroy and deferred-update events: a move starts the wait, every deferred
// update while waiting checks the clock, and a press, release, wheel turn, focus, leaving or
// destruction hides the hint again. A hint of a control that had no form when it was made looks
// its form up when about to show and shows nothing without one. Main thread only.
#pragma once
#include "qxEvents.h"
#include "qxColors.h"
#include "qxFormComponents.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFormServices;
class TFrameControlHint;

// Milliseconds the pointer must rest before a hint shows.
constexpr int32_t HintDelay = 1000;
// The maximum width that asks for no wrapping.
constexpr int32_t kHintNoWrap = 2147483647;

class TFrameControlHint : public TEventHandler {
public:
    // attach: the control's tags own the hint (an earlier hint of the control is freed) and it
    // follows the control's hover events; else the creator owns it and subscribes it to the
    // controls it watches (SubscribeHoverEvents).
    TFrameControlHint(TFrameControl* control, bool attach);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Breaks text into Lines no wider than maxWidth (a word wider than that stands alone);
    // false, with Lines untouched, without a control.
    bool WrapText(const UnicodeString& text, int32_t maxWidth);
    // Closes a shown hint or stops waiting.
    void Hide();

    TFrameControl* Control = nullptr;       // not owned; nil once the control is destroyed
    TFormServices* FormServices = nullptr;  // not owned
    std::vector<UnicodeString> Lines;
    int32_t Delay = HintDelay;
    bool Subscribed = false;
    int32_t State = 0;  // 0 idle, 1 waiting, 2 shown
    TPoint ScreenPos;
    // The clock (GetTickMs64) at the last move, all 64 bits: the wait survives the 32-bit wrap.
    int64_t LastMoveTime = 0;
    class THintForm* HintForm = nullptr;  // the shown popup

private:
    bool StartWaiting();
    void StopWaiting();
    void CloseForm();
    void ShowHint();
};

class THintForm : public TFormComponent {
public:
    // New popup services (drawn without the GPU) holding the hint's lines in textColor on
    // background, placed at (x, y) inside the work area of the monitor there. The services own
    // themselves (closing frees them); the caller shows them. Nil without a form allocator.
    static THintForm* Create(TFrameControlHint* hint, int32_t x, int32_t y, TColor32 textColor,
                             TColor32 background, const std::vector<UnicodeString>& lines);
    explicit THintForm(TFrameControl* owner) : TFormComponent(owner, true) {}
    void Dispose() override;
    TFrameControlHint* Hint = nullptr;  // not owned
};

// Empty text removes the control's hint (nil); else finds or makes it and sets its lines (one
// line for kHintNoWrap, else wrapped). A shown popup keeps its text.
TFrameControlHint* SetControlHint(TFrameControl* control, const UnicodeString& text,
                                  int32_t maxWidth = kHintNoWrap);
TFrameControlHint* FindControlHint(TFrameControl* control);
TFrameControlHint* GetControlHint(TFrameControl* control);
void RemoveControlHint(TFrameControl* control);
// Subscribes handler to control's mouse records, leave and destruction.
void SubscribeHoverEvents(TEventHandler* handler, TFrameControl* control);
// The word scanner of the wrapping: from pos (1-based) skips blanks (codes below 33), sets
// wordEnd one past the next word and pos to the word after it; false at the end of the text.
bool NextHintWord(const UnicodeString& text, int32_t& wordEnd, int32_t& pos);

}  // namespace kov
