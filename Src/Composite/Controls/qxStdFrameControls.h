// qxStdFrameControls - the look-independent push button, check box, radio button, tool (speed)
// button and scroll bar: state, roles, events and keys; the per-form helpers that give Enter to
// the default button and Escape to the cancel button and tell controls whether focus shows;
// and the creation hooks through which the rest of the program makes these controls.
//
// The styled modules fill the hooks at start-up; nothing else names the styled classes.
// Main thread only; controls belong to their parents, the helpers to the root control's tags.
#pragma once
#include "qxFrameCaption.h"
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

class TButtonHelper;
class TFrameButton;
class TFrameCheckBox;
class TFrameRadioButton;
class TFrameScrollBar;
class TFrameSpeedButton;
class TFocusHelper;

// Program-wide defaults, fixed at build time.
constexpr bool DefaultRightToLeft = false;
constexpr uint8_t DefaultButtonSizeMode = 3;
constexpr bool DefaultSpeedButtonFlat = true;
constexpr bool EnterClicksFocusedButton = true;

// Size-mode bits of push buttons.
enum : uint8_t { bsAtLeastDefault = 1, bsAtMostDefault = 2, bsFitCaption = 4 };

class TStdControl : public TFrameControl {
public:
    explicit TStdControl(TDrawFrame* frame);
    uint8_t RightToLeft = DefaultRightToLeft;
};

// The roles of one form's push buttons; subscribed to the root's key bubbling.
class TButtonHelper : public TEventHandler {
public:
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    TFrameButton* FocusedButton = nullptr;  // not owned
    TFrameButton* CancelButton = nullptr;
    TFrameButton* DefaultButton = nullptr;
};

// Tells a form's controls whether the focused look shows; they subscribe to its code 1.
class TFocusHelper : public TEvents {
public:
    explicit TFocusHelper(TRefObject* owner) : TEvents(owner, 16) {}
    virtual bool IsFocusVisible() { return true; }
};

class TFrameButton : public TStdControl {
public:
    explicit TFrameButton(TDrawFrame* frame);
    void Dispose() override;

    virtual void CaptionChanged();
    virtual void RoleChanged();
    virtual void DownChanged();
    virtual void SetAutoWidth(uint8_t mode);
    virtual void SetAutoHeight(uint8_t mode);

    TFrameCaption* GetCaption();
    void SetDefault(bool flag);
    void SetCancel(bool flag);
    bool IsDefault() const;
    bool IsCancel() const;
    bool IsDefaultLook() const;
    void SetDown(bool flag);
    bool GetDown() const { return FDown; }
    uint8_t WidthMode() const { return FWidthMode; }
    uint8_t HeightMode() const { return FHeightMode; }
    TButtonHelper* Roles() const { return FRoles; }

    void FocusChanged(bool focused) override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

protected:
    TFrameCaption* FCaption = nullptr;  // a child: the tree owns it
    TButtonHelper* FRoles = nullptr;    // a tag of the root
    uint8_t FWidthMode = DefaultButtonSizeMode;
    uint8_t FHeightMode = DefaultButtonSizeMode;
    bool FDown = false;
};

class TFrameScrollBar : public TFrameControl {
public:
    // side: 0 left, 1 top, 2 right, 3 bottom of the owner.
    TFrameScrollBar(TDrawFrame* frame, uint8_t side);

    virtual void ParamsChanged(float position, float page, bool notify);
    // Clamps both into 0..1 (a NaN or infinite value counts as 0); nothing when neither
    // changed; else ParamsChanged and, with notify, Change.
    virtual void SetParams(float position, float page, bool notify);
    void SetPosition(float position);
    void SetSmallStep(float step);
    void SetLargeStep(float step);
    bool IsVertical() const { return FSide == 0 || FSide == 2; }

    float Position() const { return FPosition; }
    float Page() const { return FPage; }
    float SmallStep() const { return FSmallStep; }
    float LargeStep() const { return FLargeStep; }
    uint8_t Side() const { return FSide; }

protected:
    float FPosition = 0, FPage = 0;
    float FSmallStep = 0.01f, FLargeStep = 0.1f;
    uint8_t FSide = 0;
};

class TFrameCheckBox : public TStdControl {
public:
    explicit TFrameCheckBox(TDrawFrame* frame);

    virtual TFrameCaption* GetCaption() = 0;
    virtual void LayoutCaption() {}
    virtual void StateChanged();

    void SetState(uint8_t state);  // 0 unchecked, 1 mixed, 2 checked
    uint8_t GetState() const { return FState; }
    void SetChecked(bool flag) { SetState(flag ? 2 : 0); }
    bool GetChecked() const { return FState == 2; }
    void Toggle();
    void SetAutoSize(bool flag);
    bool ClickToggles = true;
    bool ThreeState = false;
    bool MixedFirst = false;

    void KeyEvent(TKeyboardData& key) override;
    void EnabledChanged() override;
    void FocusChanged(bool focused) override;
    void Resize() override;
    void GetFont(TFontParams& font) override;

protected:
    uint8_t FState = 0;
    bool FAutoSize = true;
};

class TFrameRadioButton : public TStdControl {
public:
    explicit TFrameRadioButton(TDrawFrame* frame);

    virtual TFrameCaption* GetCaption() = 0;
    virtual void LayoutCaption() {}
    virtual void CheckedChanged();

    void SetChecked(bool flag);
    bool GetChecked() const { return FChecked; }
    void SetAutoSize(bool flag);
    void FocusAndClick();

    int32_t GetNavigationKinds() override;
    void ActiveChanged(bool active) override;
    void EnabledChanged() override;
    void Resize() override;
    void GetFont(TFontParams& font) override;

protected:
    bool FChecked = false;
    bool FAutoSize = true;
};

class TFrameSpeedButton : public TStdControl {
public:
    explicit TFrameSpeedButton(TDrawFrame* frame);

    virtual void SetFixedSize(bool flag) { FFixedSize = flag; }
    virtual void SetFlat(bool flag) { FFlat = flag; }
    virtual void AutoWidthChanged() {}
    virtual void AutoHeightChanged() {}
    virtual void DownChanged();
    virtual void DropDownChanged() {}
    virtual void DropDownClick();
    virtual TFrameCaption* GetCaption() = 0;
    virtual void PressClick();

    void SetDown(bool flag);
    void SetDropDown(bool flag);
    void SetAutoWidth(bool flag);
    void SetAutoHeight(bool flag);
    bool GetDown() const { return FDown; }
    bool GetFlat() const { return FFlat; }
    bool GetDropDown() const { return FDropDown; }
    bool Toggle = false;
    // 1 while the main part's Click event runs, 2 while the arrow part's, else 0.
    int32_t ClickedPart = 0;

    void Click() override;

protected:
    bool FDown = false;
    bool FFlat = DefaultSpeedButtonFlat;
    bool FDropDown = false;
    bool FAutoWidth = false, FAutoHeight = false;
    bool FFixedSize = false;
};

// Every button, check box, radio button, speed button and scroll bar of the program is made
// through these (frame given out by the parent control; the parent owns the control), by the
// frame controls' table in use (FrameControls.h); without one they raise, naming the control.
TFrameButton* FrameButtonFactory(TDrawFrame* frame, const UnicodeString& name);
TFrameCheckBox* FrameCheckBoxFactory(TDrawFrame* frame, const UnicodeString& name);
TFrameRadioButton* FrameRadioButtonFactory(TDrawFrame* frame, const UnicodeString& name);
TFrameSpeedButton* FrameSpeedButtonFactory(TDrawFrame* frame, const UnicodeString& name);
// side: 0 left, 2 right (vertical), 3 bottom (horizontal).
TFrameScrollBar* FrameScrollBarFactory(TDrawFrame* frame, uint8_t side, const UnicodeString& name);

TFrameScrollBar* CreateHorzScrollBar(TDrawFrame* frame, const UnicodeString& name);
TFrameScrollBar* CreateVertScrollBar(TDrawFrame* frame, const UnicodeString& name);
// Every "&" removed; "&&" leaves one "&".
UnicodeString StripAccelerators(const UnicodeString& text);
// The root's focus helper, made on first use; nil for nil.
TFocusHelper* GetFocusHelper(TFrameControl* control);

}  // namespace kov
