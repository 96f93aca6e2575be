// qxStdFrameControls - state, roles and keys of the standard controls.
#include "qxStdFrameControls.h"
#include "FrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameControlStyles.h"
#include <cmath>

namespace kov {

namespace {

// Keeps the state of push buttons, check boxes, radio buttons, speed buttons and scroll bars apart
// from their looks. Setters such as SetState and SetDown drop calls that change nothing, store the
// new value and then call a virtual hook, so the hook reads the value already stored. Push buttons
// under one root share a TButtonHelper, found or made by the button's constructor; keys that
// bubble up to the root reach it there and become clicks. The helper holds plain pointers, so a
// button must leave it in Dispose.
float UnitOrZero(float v)
{
    // NaN fails both comparisons below and would come out unchanged, so it is caught first.
    // Infinity also gives 0, not 1, while 1.5 gives 1 and -0.2 gives 0.
    if (!std::isfinite(v))
        return 0;
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// The GetFont overrides call this after the base has filled the font, so only the colour is
// replaced; without styles the font stays as it came.
void DisabledFontColour(TFrameControl* c, TFontParams& font)
{
    if (c->IsEnabled())
        return;
    if (TControlStyles* s = c->GetStyles())
        font.Colors.Color = Color32ToColor3(s->Shadow3D);
}

// Clears the roles of a button that goes; repaints what changes.
void DropRoles(TButtonHelper* h, TFrameButton* b)
{
    if (!h)
        return;
    if (h->FocusedButton == b)
        h->FocusedButton = nullptr;
    if (h->CancelButton == b)
        h->CancelButton = nullptr;
    if (h->DefaultButton == b)
        h->DefaultButton = nullptr;
}

}  // namespace

TStdControl::TStdControl(TDrawFrame* frame) : TFrameControl(frame) {}

// --- TButtonHelper -------------------------------------------------------------------------

void TButtonHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code != fcBubbleKey || !param)
        return;
    auto& key = *static_cast<TKeyboardData*>(param);
    if (key.Kind != kdKeyDown || key.Handled)
        return;
    if (key.Key == vkReturn) {
        // A focused button wins over the default one. If the chosen target is disabled there is no
        // fallback to the other: nothing is clicked and the key stays unhandled.
        TFrameButton* target =
            (EnterClicksFocusedButton && FocusedButton) ? FocusedButton : DefaultButton;
        if (target && target->IsEnabled()) {
            // The click handler may free the button, for instance by closing its form, so a
            // reference is held until Click has returned.
            auto keep = TRef<TFrameButton>::Share(target);
            target->Click();
            key.Handled = true;
        }
    } else if (key.Key == vkEscape) {
        if (CancelButton && CancelButton->IsEnabled()) {
            auto keep = TRef<TFrameButton>::Share(CancelButton);
            CancelButton->Click();
        }
    }
}

// --- TFrameButton --------------------------------------------------------------------------

TFrameButton::TFrameButton(TDrawFrame* frame) : TStdControl(frame)
{
    SetTabStop(true);
    TFrameControl* root = RootOf();
    // The first button under a root finds no helper, makes it and subscribes it once; later
    // buttons find the tag. A second helper on the same root would answer each key again. FRoles
    // is a plain pointer, valid as long as the root keeps the tag.
    FRoles = root->FindTag<TButtonHelper>();
    if (!FRoles) {
        auto h = New<TButtonHelper>();
        root->GetEvents()->Add(fcBubbleKey, h.Get());
        root->AddTag(h.Get());
        FRoles = h.Get();
    }
}

void TFrameButton::Dispose()
{
    // Must come before FRoles is cleared: the helper would otherwise keep pointing at this button,
    // and a later Enter or Escape would click a dead object.
    DropRoles(FRoles, this);
    FRoles = nullptr;
    FCaption = nullptr;
    TStdControl::Dispose();
}

void TFrameButton::CaptionChanged()
{
    Change(nullptr);
}

void TFrameButton::RoleChanged()
{
    Invalidate();
}

void TFrameButton::DownChanged()
{
    Invalidate();
}

void TFrameButton::SetAutoWidth(uint8_t mode)
{
    if (mode == FWidthMode)
        return;
    FWidthMode = mode;
    Change(nullptr);
}

void TFrameButton::SetAutoHeight(uint8_t mode)
{
    if (mode == FHeightMode)
        return;
    FHeightMode = mode;
    Change(nullptr);
}

// The caption is made on first use, so a button nobody asks for a caption has none and other
// methods must test FCaption. The subscription comes last, so filter and centring are set before
// HandleEvent can turn a change into CaptionChanged.
TFrameCaption* TFrameButton::GetCaption()
{
    if (!FCaption) {
        FCaption = CreateFrameCaption(CreateChildFrame(), u"");
        FCaption->SetTextFilter(FrameControls().CaptionFilter);
        FCaption->SetCentered(1);
        FCaption->GetEvents()->Add(fcChange, this);
    }
    return FCaption;
}

// Setting the flag takes the role from its present holder; clearing it works only on the holder
// itself. The helper is updated before either RoleChanged, because both buttons work out their
// look from it through IsDefaultLook.
void TFrameButton::SetDefault(bool flag)
{
    if (!FRoles)
        return;
    TFrameButton* old = FRoles->DefaultButton;
    if (flag) {
        if (old == this)
            return;
        FRoles->DefaultButton = this;
    } else {
        if (old != this)
            return;
        FRoles->DefaultButton = nullptr;
    }
    if (old && old != this)
        old->RoleChanged();
    RoleChanged();
}

// No RoleChanged here, as IsDefaultLook does not depend on the cancel role.
void TFrameButton::SetCancel(bool flag)
{
    if (!FRoles)
        return;
    if (flag)
        FRoles->CancelButton = this;
    else if (FRoles->CancelButton == this)
        FRoles->CancelButton = nullptr;
}

bool TFrameButton::IsDefault() const
{
    return FRoles && FRoles->DefaultButton == this;
}

bool TFrameButton::IsCancel() const
{
    return FRoles && FRoles->CancelButton == this;
}

// Follows the same choice as the Enter key: while some push button has the focus it alone has the
// default look, and the default button gets it back when none has.
bool TFrameButton::IsDefaultLook() const
{
    if (!FRoles)
        return false;
    if (EnterClicksFocusedButton) {
        if (FRoles->FocusedButton)
            return FRoles->FocusedButton == this;
        return FRoles->DefaultButton == this;
    }
    return FRoles->DefaultButton == this;
}

void TFrameButton::SetDown(bool flag)
{
    if (flag == FDown)
        return;
    FDown = flag;
    DownChanged();
}

// The helper is changed before any RoleChanged, since the looks are read from it. The default
// button is told too, because it gains or loses its look as focus comes and goes. If another
// button has already registered itself, the late loss of focus here leaves that entry alone.
void TFrameButton::FocusChanged(bool focused)
{
    if (FRoles) {
        if (focused) {
            TFrameButton* prev = FRoles->FocusedButton;
            FRoles->FocusedButton = this;
            if (prev && prev != this)
                prev->RoleChanged();
            RoleChanged();
            if (FRoles->DefaultButton && FRoles->DefaultButton != this)
                FRoles->DefaultButton->RoleChanged();
        } else if (FRoles->FocusedButton == this) {
            FRoles->FocusedButton = nullptr;
            RoleChanged();
            if (FRoles->DefaultButton && FRoles->DefaultButton != this)
                FRoles->DefaultButton->RoleChanged();
        }
    }
    TStdControl::FocusChanged(focused);
}

void TFrameButton::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcChange && FCaption && sender == FCaption) {
        CaptionChanged();
        return;
    }
    TStdControl::HandleEvent(sender, code, param);
}

// --- TFrameScrollBar -----------------------------------------------------------------------

TFrameScrollBar::TFrameScrollBar(TDrawFrame* frame, uint8_t side)
    : TFrameControl(frame), FSide(uint8_t(side & 3))
{
    SetWheelEnabled(false);
}

void TFrameScrollBar::ParamsChanged(float, float, bool) {}

// Values are compared after clamping, so asking for 1.5 when the position is already 1 does
// nothing if the page is unchanged too. Both fields are stored before ParamsChanged, which also
// runs when notify is false.
void TFrameScrollBar::SetParams(float position, float page, bool notify)
{
    position = UnitOrZero(position);
    page = UnitOrZero(page);
    if (position == FPosition && page == FPage)
        return;
    FPosition = position;
    FPage = page;
    ParamsChanged(position, page, notify);
    if (notify)
        Change(nullptr);
}

void TFrameScrollBar::SetPosition(float position)
{
    SetParams(position, FPage, true);
}

void TFrameScrollBar::SetSmallStep(float step)
{
    if (step == FSmallStep)
        return;
    FSmallStep = step;
    Change(nullptr);
}

void TFrameScrollBar::SetLargeStep(float step)
{
    if (step == FLargeStep)
        return;
    FLargeStep = step;
    Change(nullptr);
}

// --- TFrameCheckBox ------------------------------------------------------------------------

TFrameCheckBox::TFrameCheckBox(TDrawFrame* frame) : TStdControl(frame)
{
    SetTabStop(true);
}

void TFrameCheckBox::StateChanged()
{
    Change(nullptr);
}

void TFrameCheckBox::SetState(uint8_t state)
{
    if (state > 2)
        state = 2;
    if (state == FState)
        return;
    FState = state;
    StateChanged();
}

// With three states the cycle is 0, 2, 1, 0, or 0, 1, 2, 0 when MixedFirst is set. With two it is
// 0, 2, 0, and a mixed box set by code goes to 0, or to 2 with MixedFirst. The state changes
// before Click, so click handlers read the new one. With ClickToggles off only the click is
// raised. The reference covers handlers that free the box.
void TFrameCheckBox::Toggle()
{
    auto keep = TRef<TFrameCheckBox>::Share(this);
    if (ClickToggles) {
        uint8_t next;
        if (ThreeState && MixedFirst)
            next = FState == 0 ? 1 : (FState == 1 ? 2 : 0);
        else if (ThreeState)
            next = FState == 0 ? 2 : (FState == 2 ? 1 : 0);
        else if (FState == 0)
            next = 2;
        else if (FState == 2)
            next = 0;
        else
            next = MixedFirst ? 2 : 0;
        SetState(next);
    }
    Click();
}

void TFrameCheckBox::SetAutoSize(bool flag)
{
    if (flag == FAutoSize)
        return;
    FAutoSize = flag;
    SetSize(Width(), Height());
}

void TFrameCheckBox::KeyEvent(TKeyboardData& key)
{
    if (IsEnabled() && key.Kind == kdKeyDown && key.Key == vkSpace && !key.Handled) {
        key.Handled = true;
        Toggle();
    }
    TStdControl::KeyEvent(key);
}

// GetFont picks its colour by the enabled state, so the font change must be broadcast for the
// caption to follow.
void TFrameCheckBox::EnabledChanged()
{
    TStdControl::EnabledChanged();
    BroadcastFontChanged();
    Invalidate();
}

void TFrameCheckBox::FocusChanged(bool focused)
{
    TStdControl::FocusChanged(focused);
    Invalidate();
}

void TFrameCheckBox::Resize()
{
    LayoutCaption();
    TStdControl::Resize();
}

void TFrameCheckBox::GetFont(TFontParams& font)
{
    TStdControl::GetFont(font);
    DisabledFontColour(this, font);
}

// --- TFrameRadioButton ---------------------------------------------------------------------

TFrameRadioButton::TFrameRadioButton(TDrawFrame* frame) : TStdControl(frame)
{
    SetTabStop(true);
}

void TFrameRadioButton::CheckedChanged()
{
    Change(nullptr);
}

// FChecked is stored first, so a nested call with the same value returns at once. Checking
// unchecks the sibling radio buttons under the same parent; those calls pass false and so do not
// loop again, and their CheckedChanged runs before this one's. Unchecking also gives up the
// parent's active control if it is this button.
void TFrameRadioButton::SetChecked(bool flag)
{
    if (flag == FChecked)
        return;
    FChecked = flag;
    if (TFrameControl* p = Parent()) {
        if (flag) {
            for (int32_t i = 0; i < p->ChildCount(); ++i) {
                auto* r = dynamic_cast<TFrameRadioButton*>(p->GetChild(i));
                if (r && r != this)
                    r->SetChecked(false);
            }
        } else if (p->ActiveControl() == this) {
            p->SetActiveControl(nullptr);
        }
    }
    CheckedChanged();
}

void TFrameRadioButton::SetAutoSize(bool flag)
{
    if (flag == FAutoSize)
        return;
    FAutoSize = flag;
    SetSize(Width(), Height());
}

void TFrameRadioButton::FocusAndClick()
{
    auto keep = TRef<TFrameRadioButton>::Share(this);
    SetFocus();
    Click();
}

// Only the checked button is a Tab stop, so Tab enters the group at the selection and the arrows
// move within it.
int32_t TFrameRadioButton::GetNavigationKinds()
{
    return FChecked ? (nkTab | nkArrows) : nkArrows;
}

// Becoming active checks the button, which is how arrow keys move the selection. Becoming inactive
// does not uncheck it; that happens when a sibling is checked.
void TFrameRadioButton::ActiveChanged(bool active)
{
    TStdControl::ActiveChanged(active);
    if (active)
        SetChecked(true);
    Invalidate();
}

void TFrameRadioButton::EnabledChanged()
{
    TStdControl::EnabledChanged();
    BroadcastFontChanged();
    Invalidate();
}

void TFrameRadioButton::Resize()
{
    LayoutCaption();
    TStdControl::Resize();
}

void TFrameRadioButton::GetFont(TFontParams& font)
{
    TStdControl::GetFont(font);
    DisabledFontColour(this, font);
}

// --- TFrameSpeedButton ---------------------------------------------------------------------

TFrameSpeedButton::TFrameSpeedButton(TDrawFrame* frame) : TStdControl(frame) {}

void TFrameSpeedButton::DownChanged()
{
    Change(nullptr);
}

void TFrameSpeedButton::SetDown(bool flag)
{
    if (flag == FDown)
        return;
    FDown = flag;
    DownChanged();
}

void TFrameSpeedButton::SetDropDown(bool flag)
{
    if (flag == FDropDown)
        return;
    FDropDown = flag;
    DropDownChanged();
}

void TFrameSpeedButton::SetAutoWidth(bool flag)
{
    if (flag == FAutoWidth)
        return;
    FAutoWidth = flag;
    AutoWidthChanged();
}

void TFrameSpeedButton::SetAutoHeight(bool flag)
{
    if (flag == FAutoHeight)
        return;
    FAutoHeight = flag;
    AutoHeightChanged();
}

void TFrameSpeedButton::Click()
{
    // A handler may free the button (a list entry's delete button frees its entry): the
    // button stays until its click is over.
    auto keep = TRef<TFrameSpeedButton>::Share(this);
    // The destructor puts the part back to 0 even if a handler throws. It is declared after the
    // reference, so it runs first, while the button it writes to still exists.
    struct TReset {
        int32_t& Part;
        ~TReset() { Part = 0; }
    } reset{ClickedPart};
    ClickedPart = 1;
    TStdControl::Click();
}

// Raises the same fcClick event as a main click but does not go through Click, which would set the
// part to 1. Handlers tell the two apart by ClickedPart.
void TFrameSpeedButton::DropDownClick()
{
    auto keep = TRef<TFrameSpeedButton>::Share(this);
    struct TReset {
        int32_t& Part;
        ~TReset() { Part = 0; }
    } reset{ClickedPart};
    ClickedPart = 2;
    FireEvent(fcClick, nullptr);
}

// The flip comes before Click, so handlers read the new GetDown. A button with a drop-down part
// does not toggle by itself.
void TFrameSpeedButton::PressClick()
{
    auto keep = TRef<TFrameSpeedButton>::Share(this);
    if (Toggle && !FDropDown)
        SetDown(!FDown);
    Click();
}

// --- creation ------------------------------------------------------------------------------

TFrameScrollBar* CreateHorzScrollBar(TDrawFrame* frame, const UnicodeString& name)
{
    return FrameScrollBarFactory(frame, 3, name);
}

// The bar goes on the side where lines end: right (2), or left (0) in a right-to-left build.
TFrameScrollBar* CreateVertScrollBar(TDrawFrame* frame, const UnicodeString& name)
{
    return FrameScrollBarFactory(frame, DefaultRightToLeft ? 0 : 2, name);
}

UnicodeString StripAccelerators(const UnicodeString& text)
{
    UnicodeString r;
    r.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            // Skips the second "&" of a pair so it is not read as a new mark: "a&&b&c" gives
            // "a&bc". A lone "&" at the end is dropped.
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                r.push_back(u'&');
                ++i;
            }
            continue;
        }
        r.push_back(text[i]);
    }
    return r;
}

TFocusHelper* GetFocusHelper(TFrameControl* control)
{
    if (!control)
        return nullptr;
    TFrameControl* root = control->RootOf();
    if (auto* h = root->FindTag<TFocusHelper>())
        return h;
    // The root is passed as the helper's owner, and the styled button compares the sender of focus
    // events with that owner.
    auto h = New<TFocusHelper>(root);
    root->AddTag(h.Get());
    return h.Get();
}

}  // namespace kov
