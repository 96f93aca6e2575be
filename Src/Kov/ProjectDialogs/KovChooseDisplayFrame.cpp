// KovChooseDisplayFrame - the display chooser of the full-screen preview.
#include "KovChooseDisplayFrame.h"
#include "KovLangTexts.h"
#include "qxDrawFrameUtils.h"
#include "qxFormServices.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxInputTypes.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qyScreen.h"
#include <algorithm>

namespace kov {

namespace {

// More buttons would not fit a dialog; the preview knows no more displays either.
constexpr int32_t kMaxDisplayButtons = 16;

}  // namespace

// Creates the label row and one button per display, then derives the client size from them, so
// ChooseDisplay can size the form only after this call. A count of 0 still gives one button and 40
// gives 16.
void TKovChooseDisplay::Build(int32_t displays)
{
    displays = std::clamp(displays, 1, kMaxDisplayButtons);
    List = new TFrameOptionsList(GetClientPanel(), true);
    Free(List);  // the client panel holds it
    List->Start(true, false);
    TOptionsProp* label =
        List->AddLine(0)->AddProp(&CreateCaptionProp, GetTranslationOrMark(u"ChooseDisplay", u"Label1"));
    const UnicodeString caption = GetTranslationOrMark(u"ChooseDisplay", u"Button");
    for (int32_t i = 1; i <= displays; ++i) {
        // The caption counts from 1 and the button's second string from 0: the first button has
        // "1" in its caption and "0" there. HandleEvent reads neither of them.
        TFrameButton* b =
            GetButtonsPanel()->AddButton(caption + u" " + IntToStr(i), IntToStr(i - 1), this);
        if (i == 1)
            b->SetDefault(true);
        // The order of adding matters: HandleEvent turns the position in Buttons into the display
        // number.
        Buttons.push_back(b);
    }
    const int32_t labelWidth = label ? label->GetPreferredWidth() : 0;
    // Measured after the loop because the buttons panel's preferred width depends on its buttons.
    // The wider of label and buttons wins, each with its own margin.
    const int32_t width =
        std::max(labelWidth + ScaleX(32), GetButtonsPanel()->GetPreferredWidth() + ScaleX(4));
    SetClientSize(width, ScaleY(56));
    AlignPanels();
}

void TKovChooseDisplay::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    if (code != fcClick)
        return;
    const auto it = std::find(Buttons.begin(), Buttons.end(), sender);
    if (it == Buttons.end())
        return;
    // A click on the third button is found at index 2 and gives 3. Result is set before the form
    // closes, since ChooseDisplay reads it once ShowModal returns.
    Result = int32_t(it - Buttons.begin()) + 1;
    if (TFormServices* services = FormServices ? FormServices : FormServicesOf(this))
        services->Close(true);
}

void TKovChooseDisplay::BubbleKey(TKeyboardData& key)
{
    // Escape is marked handled and does not reach the base class; a key that something else has
    // already handled goes on to it unchanged.
    if (!key.Handled && key.Kind == kdKeyDown && key.Key == vkEscape) {
        key.Handled = true;
        Result = -1;
        if (TFormServices* services = FormServices ? FormServices : FormServicesOf(this))
            services->Close(false);
        return;
    }
    TFrameDialogForm::BubbleKey(key);
}

TRect ChooseDisplayBounds(TPoint at, TSize size)
{
    // Far-off points and sizes cannot overflow the rectangle.
    constexpr int32_t kFar = 1 << 24;
    // With both parts held to 16777216, the largest right or bottom edge is 33554432, well within
    // int32_t. A negative size becomes 0.
    at.X = std::clamp(at.X, -kFar, kFar);
    at.Y = std::clamp(at.Y, -kFar, kFar);
    size.Width = std::clamp(size.Width, 0, kFar);
    size.Height = std::clamp(size.Height, 0, kFar);
    TRect r{at.X, at.Y, at.X + size.Width, at.Y + size.Height};
    GetScreen()->EnumerateMonitors();  // displays come and go between two runs
    const int32_t monitor = MonitorOfPoint(at);  // 0, the first, when none holds it
    FitRectToWorkArea(monitor, r, false);
    return r;
}

int32_t ChooseDisplay(TFormServices* owner, TPoint at, int32_t displays)
{
    TFormServices* services = CreateFormServices(3, false);
    // Frees the form on every way out, exceptions included. The return value is copied before this
    // destructor runs, so reading dlg->Result in the return statement is in order.
    struct TFreeForm {
        TFormServices* S;
        ~TFreeForm()
        {
            TKovChooseDisplay::Current = nullptr;
            Free(S);
        }
    } guard{services};
    services->IsMainForm = false;
    auto* dlg = CreateDialogForm<TKovChooseDisplay>(services->RootControl);
    dlg->Build(displays);
    services->SetCaption(GetTranslationOrMark(u"ChooseDisplay", u"Caption"));
    services->SetClientSize(dlg->Width(), dlg->Height());
    // The bounds are read after the client size is set, so the rectangle fitted to the work area
    // has the form's final size.
    const TRect bounds = TFormServices::GetBoundsRect(services);
    services->SetBoundsRect(ChooseDisplayBounds(
        at, TSize{bounds.Right - bounds.Left, bounds.Bottom - bounds.Top}));
    TKovChooseDisplay::Current = dlg;
    services->ShowModal(owner);
    return dlg->Result;
}

}  // namespace kov
