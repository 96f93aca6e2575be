// KovSynchActionsFrame - the time shift dialog.
#include "KovSynchActionsFrame.h"
#include "KovLangTexts.h"
#include "qxFormServices.h"
#include "qxFrameOptionsUtils.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxKovFrameOptionsProps.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qyTypes.h"
#include <array>

namespace kov {

void TKovSynchActions::Build(int32_t mode)
{
    Mode = mode;
    SetClientSize(ScaleX(311), ScaleY(176) - ScaleY(50));
    OkButton = AddOkButton(GetLangText(u"Common", u"BtnOk", u"OK"));
    OkButton->SetName(u"btn_ok");
    CancelButton = AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
    CancelButton->SetName(u"btn_cancel");
    List = new TFrameOptionsList(GetClientPanel(), true);
    Free(List);  // the client panel holds it
    // Lines and formats are added only after Start; the buttons and the time edit below are stored
    // because HandleEvent and Backward read them later.
    List->Start(true, false);
    List->GetFormat(1)->AddColumns(std::array<int32_t, 3>{0, ScaleX(40), ScaleX(100)}.data(), 3,
                                   3);
    List->AddLine(0)->AddProp(&CreateCaptionProp, GetTranslationOrMark(u"SynchWindow", u"Label27"));
    TOptionsLine* line = List->AddLine(1);
    BackButton = line->AddProp(&CreateSpeedButtonProp, u"\u25C0");
    ForwardButton = line->AddProp(&CreateSpeedButtonProp, u"\u25B6");
    TimeEdit = line->AddProp(&CreateTimeEditProp);
    TimeEdit->SetText(u"0");
    // The handler is attached to the editors, so HandleEvent compares the sender with each row's
    // Editor and not with the row.
    for (TOptionsProp* p : {BackButton, ForwardButton})
        if (p->Editor)
            p->Editor->GetEvents()->Add(fcClick, this);
    // The dialog opens with forward chosen, which gives a positive answer. Both buttons must exist
    // by now, because SetBackward uses them unchecked.
    SetBackward(false);
    AlignPanels();
}

void TKovSynchActions::SetBackward(bool backward)
{
    // Both texts are written together, so exactly one button is down, and Backward needs to read
    // only the first.
    BackButton->SetText(backward ? u"1" : u"0");
    ForwardButton->SetText(backward ? u"0" : u"1");
}

bool TKovSynchActions::Backward() const
{
    return BackButton && BackButton->GetText() == u"1";
}

void TKovSynchActions::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    if (code != fcClick)
        return;
    // The direction is set and not toggled, so clicking the button that is already down leaves it
    // down.
    if (BackButton && sender == BackButton->Editor)
        SetBackward(true);
    else if (ForwardButton && sender == ForwardButton->Editor)
        SetBackward(false);
    else if (sender == OkButton) {
        // A text that is no number counts as 0. With 500 entered, backward gives -500 and forward
        // 500. Result has to be set before the form is closed below, as ShowSynchActions reads it
        // once the run ends.
        const int32_t ms = ParseIntDef(TimeEdit->GetText(), 0);
        Result = Backward() ? -ms : ms;
    }
    // The named buttons end the run themselves (only the unnamed ones do it by their name).
    if (sender == OkButton || sender == CancelButton)
        if (TFormServices* services = FormServices ? FormServices : FormServicesOf(this))
            services->Close(sender == OkButton);
}

int32_t ShowSynchActions(TFormServices* owner, int32_t mode)
{
    TFormServices* services = CreateFormServices(3, false);
    // Frees the form on every way out of the function. Current is cleared first, so it never
    // points at a freed dialog.
    struct TFreeForm {
        TFormServices* S;
        ~TFreeForm()
        {
            TKovSynchActions::Current = nullptr;
            Free(S);
        }
    } guard{services};
    services->IsMainForm = false;
    auto* dlg = CreateDialogForm<TKovSynchActions>(services->RootControl);
    dlg->Build(mode);
    // The mode changes only the caption; the answer is worked out alike for both.
    services->SetCaption(
        GetTranslationOrMark(u"SynchWindow", mode != 0 ? u"Label26a" : u"Label26"));
    // The window takes its size from the dialog, so this must follow Build, which sets that size,
    // and precede the centring.
    services->SetClientSize(dlg->Width(), dlg->Height());
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    TKovSynchActions::Current = dlg;
    services->ShowModal(owner);
    // The value is copied out before the guard's destructor frees the dialog. Cancel never touches
    // Result, so it answers 0.
    return dlg->Result;
}

}  // namespace kov
