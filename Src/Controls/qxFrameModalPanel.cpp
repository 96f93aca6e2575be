// qxFrameModalPanel - Ok and Cancel buttons on any panel.
#include "qxFrameModalPanel.h"
#include "qxFrameControlStyles.h"
#include "qxFrameControls.h"
#include "qxInputTypes.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qyExceptions.h"
#include <algorithm>

namespace kov {

namespace {

// Puts an Ok and a Cancel button on a panel and turns clicks and Escape into OnResult calls. The
// constructor makes the buttons and subscribes to the panel, its root control and the buttons;
// HandleEvent then realigns on a resize, reports answers and forgets destroyed controls. Captions
// decide the button widths, so a caption change ends in AlignButtons. Nothing is closed here:
// acting on the answer is up to the callback.
constexpr int32_t kDialogSpacing = 10;

TFrameButton* MakeModalButton(TFrameControl* panel)
{
    TFrameButton* b = FrameButtonFactory(panel->CreateChildFrame(), u"");
    b->SetAutoWidth(bsAtLeastDefault | bsFitCaption);
    return b;
}

}  // namespace

// The virtual UpdateCaptions and AlignButtons called from here run this class's versions, so a
// derived class that overrides them has to call its own once it is constructed.
TModalFormHelper::TModalFormHelper(TFrameControl* panel, int32_t flags) : Panel(panel)
{
    KOV_ASSERT(panel != nullptr);
    if (flags & mfOk) {
        OkButton = MakeModalButton(panel);
        OkButton->SetDefault(true);
    }
    if (flags & mfCancel) {
        CancelButton = MakeModalButton(panel);
        CancelButton->SetCancel(true);
    }
    panel->GetEvents()->Add(fcResize, this);
    panel->GetEvents()->Add(fcDestroy, this);
    FTop = GetRootControl(panel);
    FTop->GetEvents()->Add(fcBubbleKey, this);
    if (FTop != panel)
        FTop->GetEvents()->Add(fcDestroy, this);
    for (TFrameButton* b : {OkButton, CancelButton})
        if (b) {
            b->GetEvents()->Add(fcClick, this);
            b->GetEvents()->Add(fcDestroy, this);
        }
    UpdateCaptions();
    AlignButtons();
}

void TModalFormHelper::Dispose()
{
    // The callbacks go first, so an event arriving during the base Dispose reports nothing.
    OnResult = nullptr;
    OnText = nullptr;
    TEventHandler::Dispose();
}

int32_t TModalFormHelper::Spacing()
{
    TControlStyles* s = Panel ? Panel->GetStyles() : nullptr;
    return int32_t(kDialogSpacing * (s ? s->ScaleX : 1.0));
}

UnicodeString TModalFormHelper::GetText(const UnicodeString& key, const UnicodeString& def)
{
    // What OnText leaves in text is used as it is, even when empty; def does not replace it.
    if (OnText) {
        UnicodeString text;
        OnText(text, key, def);
        return text;
    }
    return GetTranslation(u"Common", key, def);
}

void TModalFormHelper::UpdateCaptions()
{
    if (OkButton) {
        OkButton->GetCaption()->SetText(GetText(u"BtnOK_nohotkey", u"Ok"));
        OkButton->AdjustSize(kPreferredWidth);
    }
    if (CancelButton) {
        CancelButton->GetCaption()->SetText(GetText(u"BtnCancel_nohotkey", u"Cancel"));
        CancelButton->AdjustSize(kPreferredWidth);
    }
    AlignButtons();
}

int32_t TModalFormHelper::GetPanelHeight()
{
    int32_t h = 0;
    for (TFrameButton* b : {OkButton, CancelButton})
        if (b)
            h = std::max(h, b->Height());
    return h + 2 * Spacing();
}

void TModalFormHelper::AlignButtons()
{
    if (!Panel)
        return;
    const int32_t g = Spacing();
    auto top = [&](TFrameButton* b) { return std::max(0, (Panel->Height() - b->Height()) / 2); };
    // With a panel 300 wide, spacing 10 and buttons 75 wide, this puts Cancel at 215 and Ok at
    // 130; the left-aligned branch puts Cancel at 10 and Ok at 95.
    if (RightAligned) {
        int32_t x = Panel->Width() - g;
        if (CancelButton) {
            CancelButton->SetPosition(x - CancelButton->Width(), top(CancelButton));
            x -= CancelButton->Width() + g;
        }
        if (OkButton)
            OkButton->SetPosition(x - OkButton->Width(), top(OkButton));
    } else {
        int32_t x = g;
        if (CancelButton) {
            CancelButton->SetPosition(x, top(CancelButton));
            x += CancelButton->Width() + g;
        }
        if (OkButton)
            OkButton->SetPosition(x, top(OkButton));
    }
}

void TModalFormHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TEventHandler::HandleEvent(sender, code, param);
    // Holds the helper until the handler returns, even if OnResult drops the owner's reference to
    // it.
    auto keep = TRef<TModalFormHelper>::Share(this);
    switch (code) {
    case fcDestroy:
        if (sender == OkButton)
            OkButton = nullptr;
        if (sender == CancelButton)
            CancelButton = nullptr;
        // With FTop nil, later keys no longer match the sender test below, and AlignButtons
        // returns early on the nil Panel.
        if (sender == Panel || sender == FTop) {
            Panel = nullptr;
            OkButton = CancelButton = nullptr;
            FTop = nullptr;
        }
        break;
    case fcResize:
        if (sender == Panel)
            AlignButtons();
        break;
    case fcClick:
        if (OnResult && sender == OkButton)
            OnResult(this, mrOk);
        else if (OnResult && sender == CancelButton)
            OnResult(this, mrCancel);
        break;
    case fcBubbleKey: {
        auto* key = static_cast<TKeyboardData*>(param);
        // Escape answers mrCancel even when no Cancel button was made. Without OnResult the key
        // stays unhandled for others.
        if (key && sender == FTop && key->Kind == kdKeyDown && !key->Handled &&
            key->Key == vkEscape && OnResult) {
            key->Handled = true;
            OnResult(this, mrCancel);
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace kov
