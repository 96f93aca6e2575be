// qxFloatEditHelper - decimal numbers in a framed edit that the user changes without typing:
// by dragging sideways over a drag handle (usually the caption beside the field), the wheel,
// the arrow and page keys, a slider that pops up under the focused field with repeating arrow
// buttons, a right-click menu of presets, and a middle or double click that resets.
//
// Every value change is a SetText of the edit, so its Change (1) reports it; listeners tell a
// drag's steps from its end by IsDragging and Final. The helper is one of the edit's tags; a
// mouse hook lives on its handle control. Values are doubles and saturate, never wrap. Timing
// of the held arrows runs on the program clock. Main thread only.
#pragma once
#include "qxColors.h"
#include "qxEvents.h"
#include "qxFrameControls.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFloatEditHelper;
class TFrameEdit;
class TFrameImage;
class TFrameMediaTracker;
class TImage;
class TMenuDesc;

// Flags of the helper: the slider and drags are bound to Min..Max; typed values are clamped.
enum : uint8_t { feBoundDrag = 1, feClampText = 2 };

// The invisible control over a drag handle: claims the handle's points inside its margins.
class TMouseHook : public TFrameControl {
public:
    TMouseHook(TDrawFrame* frame, TFrameControl* host);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    int32_t HitTest(int32_t x, int32_t y) override;

    TFrameControl* Host = nullptr;  // nil once the host is gone
    TRect Margins{};                // left, top, right, bottom
};

// Repeats a held press: once at the press, once after Delay, then every Interval; an update
// that comes late catches up by passing the number of steps missed.
class TRepeatClickHelper : public TEventHandler {
public:
    TRepeatClickHelper(TFrameControl* control, int32_t delay, int32_t interval);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    TFrameControl* Control = nullptr;
    int32_t Delay = 0, Interval = 0;
    int64_t PressTime = 0;
    int64_t NextDue = 0;  // ms after PressTime
    bool Pressed = false;
    // Called with the step count; when empty, Click (13) fires on the control instead.
    std::function<void(TRepeatClickHelper* helper, int32_t count)> OnRepeat;

private:
    void Fire(int32_t count);
};

class TFloatEditHelper : public TEventHandler {
public:
    // edit must be given (assertion). popupHost: where the slider is placed (nil: the nearest
    // clipping ancestor of the edit, else the topmost one, found again whenever the slider
    // shows, so a list that clips once it scrolls clips the slider too).
    TFloatEditHelper(TFrameEdit* edit, TFrameControl* popupHost);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // flags apply only when min < max; otherwise Flags becomes 0.
    void SetRange(double min, double max, uint8_t flags);
    void SetMouseHook(TMouseHook* hook);
    // The text without surrounding blanks read as a number ("," or "." as the point);
    // DefaultValue when unreadable; clamped with feClampText.
    double GetValue();
    UnicodeString GetText(char16_t separator);
    // Writes v (Decimals places, the program's separator) into the edit; no clamping.
    void SetValue(double v);
    void SetValueClamped(double v);
    bool IsDragging() const { return Dragging; }
    // The modifier bits (Cmd 1, Shift 2, Alt 4, Ctrl 8) of the record a drag is handling.
    uint8_t GetDragModifiers() const { return DragShift & 15; }
    // The right-click menu: MenuBuilder's, or round(Min), round(DefaultValue), round(Max)
    // (ascending, without the saturated ends).
    void BuildPresetMenu(TMenuDesc* menu);
    // A chosen preset: MenuChosen's, or the item's command as the value.
    void PresetChosen(TMenuDesc* menu);
    void Reset();
    // Moves the slider to the value without hearing it back.
    void SyncSlider();
    void PlaceSlider();
    void MakeSlider();
    // The host given, else the edit's nearest clipping ancestor as it is now (the topmost one
    // when none clips).
    TFrameControl* FindSliderHost() const;

    TFrameEdit* Edit = nullptr;
    TFrameMediaTracker* Slider = nullptr;
    TFrameControl* PopupHost = nullptr;
    bool HostGiven = false;  // PopupHost came from the constructor
    TFrameImage* ArrowImages[2] = {nullptr, nullptr};
    uint8_t Flags = 0;
    double Min = 0, Max = 100;
    uint8_t SliderShift = 0, DragShift = 0;
    TMouseHook* MouseHook = nullptr;
    bool Dragging = false;
    TPoint DragStart{};
    double DragStartValue = 0;
    bool Final = false;
    double DefaultValue = 0;
    double Step = 1, LargeStep = 10;
    int32_t Decimals = 3;
    std::function<void(TFloatEditHelper* helper, TMenuDesc* menu)> MenuBuilder;
    std::function<void(TFloatEditHelper* helper, TMenuDesc* menu)> MenuChosen;
    std::function<void(TFloatEditHelper* helper)> OnReset;

private:
    void HookMouse(TMouseEx& mouse);
    void SliderMouse(TRefObject* sender, TMouseEx& mouse);
    void FocusChanged();
    void FreeSlider();
    void SliderChanged();
    void ArrowRepeat(int32_t side, int32_t count);
    TMenuDesc* FOpenMenu = nullptr;
};

// The edit's helper; with create, made when there is none.
TFloatEditHelper* FloatEditHelperOf(TFrameEdit* edit, bool create, TFrameControl* popupHost);
// The edit's helper (made with create) fed by a new mouse hook over handle with the margins;
// nil and nothing made without a helper.
TFloatEditHelper* AttachDragHandle(TFrameEdit* edit, TFrameControl* handle, int32_t marginX,
                                   int32_t marginY, bool create);
// A size.Width x size.Height picture with an arrow pointing right (or left) in colour.
TRef<TImage> MakeArrowBitmap(TSize size, bool pointingRight, TColor32 color);

}  // namespace kov
