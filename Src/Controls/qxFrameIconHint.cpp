// qxFrameIconHint - the information icon and its hint box.
#include "qxFrameIconHint.h"
#include "qxControlPictures.h"
#include "qxFrameMessageBox.h"
#include "qxBitmap.h"
#include "qxCommFrameControls.h"
#include "qxFormServices.h"
#include "qxFrameControlStyles.h"
#include "qxFrameControls.h"
#include "qxIconUtils.h"
#include "qxImage.h"
#include "qxLocal.h"
#include "qxStrings.h"
#include "SysPixelFormat.h"
#include <cmath>

namespace kov {

// Puts an information icon on a control and turns clicks on either into a modal message box. The
// helper registers itself as event handler on both the owner and the icon, so all input arrives in
// HandleEvent, which switches the icon's picture and calls ShowHint. GetIcon loads the pictures by
// state and scale bucket and keeps them in Icons. PopupHintHelperOf finds an existing helper
// through the control's tags, so a control gets one from it and not a second.
int32_t HintIconBucket(double scale)
{
    return scale < 1.25 ? 0 : scale < 1.5 ? 1 : scale < 2 ? 2 : 3;
}

TPopupHintHelper::TPopupHintHelper(TFrameControl* owner) : Owner(owner)
{
    for (int32_t code : {fcMouseEvent, fcMouseLeave, fcClick})
        owner->GetEvents()->Add(code, this);
    owner->AddTag(this);
    IconControl = CreateFrameImage(owner->CreateChildFrame(), u"IconImage");
    IconControl->SetName(u"IconImage");
    // The icon takes the mouse where it has pixels, so it can be hovered and clicked.
    IconControl->SetHitThreshold(1);
    IconControl->SetImage(GetIcon(0), false, 0);
    // fcDestroy is needed here so that IconControl becomes nil when the icon goes before the
    // helper.
    for (int32_t code : {fcClick, fcDestroy, fcMouseEvent, fcMouseLeave})
        IconControl->GetEvents()->Add(code, this);
}

void TPopupHintHelper::Dispose()
{
    HintLines.Reset();
    if (IconControl) {
        // The handler is removed before the image is taken away, so the icon no longer reports to
        // a helper that is being taken apart.
        IconControl->GetEvents()->RemoveHandler(this);
        IconControl->SetImage(nullptr, false, 2);
    }
    for (auto& row : Icons)
        for (TRef<TImage>& icon : row)
            icon.Reset();
    TEventHandler::Dispose();
}

TStringList* TPopupHintHelper::GetHintLines()
{
    if (!HintLines)
        HintLines = New<TStringList>();
    return HintLines.Get();
}

TImage* TPopupHintHelper::GetIcon(int32_t state)
{
    // The clamp keeps the index inside Icons: -1 is read as 0 and 7 as 2.
    state = state < 0 ? 0 : state > 2 ? 2 : state;
    TControlStyles* styles = Owner ? Owner->GetStyles() : nullptr;
    const int32_t bucket = styles ? HintIconBucket(styles->ScaleX) : 0;
    TRef<TImage>& slot = Icons[state][bucket];
    if (slot)
        return slot.Get();
    // State 1 at scale 1.5 asks for "HintIcon_1_2". When no picture comes back the slot stays
    // empty, so the next call looks again.
    TRef<TImage> image = GetControlPicture(u"HintIcon_" + IntToStr(state) + u"_" +
                                           IntToStr(bucket));
    if (image && styles && styles->IsDark()) {
        // Dark sets show the icon with its colours inverted (alpha kept).
        auto b = New<TDirectBitmap>(image->Params.Width, image->Params.Height, A8R8G8B8);
        // The inversion works on a copy, so the picture that GetControlPicture returned keeps its
        // own colours.
        b->CopyFrom(image->GetBitmap());
        for (int32_t y = 0; y < b->Height(); ++y) {
            auto* p = reinterpret_cast<TColor32*>(b->Row(y));
            for (int32_t x = 0; x < b->Width(); ++x)
                p[x] = InvertColor32(p[x]);
        }
        image = CreateImageFromBitmap(b.Get(), true, u"");
    }
    slot = image;
    return slot.Get();
}

void TPopupHintHelper::ShowIcon(int32_t state)
{
    if (IconControl)
        IconControl->SetImage(GetIcon(state), false, 2);
}

UnicodeString TPopupHintHelper::HintText()
{
    UnicodeString text;
    // Reading the text does not create the list; without one the result is empty. Breaks go
    // between lines only, with none after the last.
    if (!HintLines)
        return text;
    for (int32_t i = 0; i < HintLines->GetCount(); ++i) {
        if (i > 0)
            text += u"\r\n";
        text += HintLines->GetString(i);
    }
    return text;
}

void TPopupHintHelper::ShowHint()
{
    // The icon stays in the pressed state while the modal box is open and goes to hovered once it
    // has closed.
    ShowIcon(2);
    TControlStyles* styles = Owner ? Owner->GetStyles() : nullptr;
    const double sx = styles ? styles->ScaleX : 1.0, sy = styles ? styles->ScaleY : 1.0;
    TIconRef icon;
    GetMessageIcon(icon, 4);
    icon = MakeIconRef(icon.Image, int32_t(std::nearbyint(16 * sx)),
                       int32_t(std::nearbyint(16 * sy)));
    // The only button is also the cancel button: Escape and the close box answer it too.
    ShowMessageBox(Owner ? FormServicesOf(Owner) : nullptr, HintText(),
                   GetTranslation(u"Messages", u"Caption_Info", u"Information"),
                   {GetTranslation(u"Common", u"BtnClose", u"Close")}, icon, 0, 0);
    ShowIcon(1);
}

void TPopupHintHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The test for nil keeps an event without a sender from matching an icon that is already gone.
    const bool fromIcon = IconControl && sender == IconControl;
    switch (code) {
    case fcDestroy:
        if (fromIcon)
            IconControl = nullptr;
        break;
    case fcMouseEvent:
        if (param) {
            const auto& m = *static_cast<TMouseEx*>(param);
            // The icon is no button of its own: a left press and release on it is its click.
            if (fromIcon && m.Button == fbLeft && m.Kind == fkDown)
                FIconPressed = true;
            else if (fromIcon && m.Kind == fkUp && FIconPressed) {
                // Cleared before Click, because the click opens the modal box and control returns
                // here only after it has closed.
                FIconPressed = false;
                IconControl->Click();
                break;
            }
            // This takes events from the owner as well as the icon, so moving over any part of the
            // control that reports them shows the icon as hovered.
            if (m.Kind != fkDown && !m.Captured)
                ShowIcon(1);
        }
        break;
    case fcMouseLeave:
        // Leaving the icon drops a half-made click: a later release there does nothing without a
        // new press.
        if (fromIcon)
            FIconPressed = false;
        ShowIcon(0);
        break;
    case fcClick:
        if (fromIcon || sender == Owner)
            ShowHint();
        break;
    default:
        break;
    }
    TEventHandler::HandleEvent(sender, code, param);
}

TPopupHintHelper* PopupHintHelperOf(TFrameControl* control)
{
    if (!control)
        return nullptr;
    if (auto* h = control->FindTag<TPopupHintHelper>())
        return h;
    auto h = New<TPopupHintHelper>(control);  // the control's tags hold it
    return h.Get();
}

}  // namespace kov
