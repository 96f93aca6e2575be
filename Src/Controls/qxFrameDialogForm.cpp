// qxFrameDialogForm - the dialog form and its buttons panel.
#include "qxFrameDialogForm.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxTextElement.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qyExceptions.h"
#include <algorithm>

namespace kov {

// Lays out a dialog as a client panel above a strip of right-aligned buttons, and closes it when
// one of two specially named buttons is clicked. Both panels are created on first use. A new
// button triggers the strip's OnChange, which makes the form run AlignPanels and divide its height
// again. Clicks on the OK and Cancel buttons come back to the form's HandleEvent, which recognises
// them by these names, so the names must be unique among the buttons the form listens to.
const UnicodeString OkButtonName = u"{BCE04BDD-5BD4-4F17-84A8-57933FAF6C5A}";
const UnicodeString CancelButtonName = u"{11B26CFF-2F32-4603-BE9D-78D2CAFB49BB}";

// --- TButtonsPanel -------------------------------------------------------------------------

TButtonsPanel::TButtonsPanel(TDrawFrame* frame) : TFramePanel(frame)
{
    MarginLeft = ScaleX(10);
    MarginTop = ScaleY(13);
    MarginRight = ScaleX(10);
    MarginBottom = ScaleY(13);
    Gap = ScaleX(8);
}

TFrameButton* TButtonsPanel::AddButton(const UnicodeString& caption, const UnicodeString& name,
                                       TEventHandler* handler)
{
    TFrameButton* b = FrameButtonFactory(CreateChildFrame(), name);
    b->SetName(name);
    b->GetCaption()->SetText(caption);
    // Done after the caption is set, since the preferred width depends on the text.
    b->AdjustSize(kPreferredWidth);
    if (handler)
        b->GetEvents()->Add(fcClick, handler);
    // A button freed by its user leaves the list.
    b->GetEvents()->Add(fcDestroy, this);
    FButtons.push_back(b);
    // The button is already in FButtons, so the form's AlignPanels, called from here, measures the
    // strip with it. AlignButtons then places it even if the strip kept its size.
    Change(nullptr);
    AlignButtons();
    return b;
}

TFrameButton* TButtonsPanel::AddOkButton(const UnicodeString& name, TEventHandler* handler,
                                         const UnicodeString& caption)
{
    TFrameButton* b = AddButton(
        caption.empty() ? GetTranslation(u"Common", u"BtnOk", u"Ok") : caption, name, handler);
    b->SetDefault(true);
    return b;
}

TFrameButton* TButtonsPanel::AddCancelButton(const UnicodeString& name, TEventHandler* handler,
                                             const UnicodeString& caption)
{
    TFrameButton* b = AddButton(
        caption.empty() ? GetTranslation(u"Common", u"BtnCancel", u"Cancel") : caption, name,
        handler);
    b->SetCancel(true);
    return b;
}

// Indexes follow the order of adding and move down when an earlier button is destroyed.
TFrameButton* TButtonsPanel::GetButton(int32_t index) const
{
    return index >= 0 && index < Count() ? FButtons[size_t(index)] : nullptr;
}

// Works from the right edge back, so the button added last stands rightmost. With width 300,
// margin 10, gap 8 and two buttons 75 wide, the last goes to x 215 and the one before it to 132.
void TButtonsPanel::AlignButtons()
{
    int32_t x = Width() - MarginRight;
    for (auto it = FButtons.rbegin(); it != FButtons.rend(); ++it) {
        TFrameButton* b = *it;
        if (!b->GetVisible())
            continue;  // a hidden button leaves no gap
        x -= b->Width();
        b->SetPosition(x, (Height() - b->Height()) / 2);
        x -= Gap;
    }
}

void TButtonsPanel::Resize()
{
    AlignButtons();
    TFramePanel::Resize();
}

void TButtonsPanel::Change(void* obj)
{
    if (OnChange)
        OnChange(this, obj);
    TFramePanel::Change(obj);
}

void TButtonsPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFramePanel::HandleEvent(sender, code, param);
    if (code == fcDestroy) {
        // The sender is only compared as a pointer with the list entries; nothing is called on the
        // button being destroyed.
        auto it = std::find(FButtons.begin(), FButtons.end(), sender);
        if (it != FButtons.end())
            FButtons.erase(it);
    }
}

int32_t TButtonsPanel::GetPreferredWidth()
{
    if (FButtons.empty())
        return 0;
    // Gaps lie only between buttons: two of 75 with margins 10 and gap 8 need 178. The empty list
    // returned above, so the count minus one is not negative.
    int32_t w = MarginLeft + MarginRight + (Count() - 1) * Gap;
    for (TFrameButton* b : FButtons)
        w += b->Width();
    return w;
}

// The given width plays no part, as the buttons never wrap: the tallest button and the margins
// decide. Without buttons the strip asks for no height.
int32_t TButtonsPanel::GetHeightForWidth(int32_t)
{
    if (FButtons.empty())
        return 0;
    int32_t h = 0;
    for (TFrameButton* b : FButtons)
        h = std::max(h, b->Height());
    return h + MarginTop + MarginBottom;
}

// --- TFrameDialogForm ----------------------------------------------------------------------

TFrameDialogForm::TFrameDialogForm(TFrameControl* owner, bool fillOwner)
    : TFormComponent(owner, fillOwner)
{
}

TFramePanel* TFrameDialogForm::GetClientPanel()
{
    if (!FClientPanel) {
        FClientPanel = CreateFramePanel(CreateChildFrame(), u"");
        AlignPanels();
    }
    return FClientPanel;
}

TButtonsPanel* TFrameDialogForm::GetButtonsPanel()
{
    if (!FButtonsPanel) {
        FButtonsPanel = HandToParent(new TButtonsPanel(CreateChildFrame()), u"");
        // Connected before any button can be added, so the first AddButton already realigns the
        // form. The lambda keeps a bare pointer to the form, which must therefore outlive the
        // panel's last change.
        FButtonsPanel->OnChange = [this](TButtonsPanel*, void*) { AlignPanels(); };
        AlignPanels();
    }
    return FButtonsPanel;
}

TFrameButton* TFrameDialogForm::AddOkButton(const UnicodeString& caption)
{
    return GetButtonsPanel()->AddOkButton(OkButtonName, this, caption);
}

TFrameButton* TFrameDialogForm::AddCancelButton(const UnicodeString& caption)
{
    return GetButtonsPanel()->AddCancelButton(CancelButtonName, this, caption);
}

// Add the buttons first: their strip is added to h here, while a strip that grows later takes its
// height from the client panel. A height of 300 with a strip of 51 makes the form 351 high.
void TFrameDialogForm::SetClientSize(int32_t w, int32_t h)
{
    const int32_t extra = FButtonsPanel ? FButtonsPanel->GetHeightForWidth(w) : 0;
    SetSize(w, h + extra);
}

void TFrameDialogForm::AlignPanels()
{
    if (FButtonsPanel) {
        // The strip is sized first, because its resulting height decides both its own top and the
        // bottom of the client panel.
        const int32_t h = FButtonsPanel->AdjustSize(Width());
        FButtonsPanel->SetPosition(0, Height() - h);
        if (FClientPanel)
            FClientPanel->SetBoundsRect({0, 0, Width(), Height() - h});
    } else if (FClientPanel) {
        FClientPanel->SetBoundsRect({0, 0, Width(), Height()});
    }
}

void TFrameDialogForm::InitControls()
{
    TControlStyles* styles = GetStyles();
    // Creates the client panel if nobody has asked for it yet. The OR fills the top byte of the
    // style colour, as in the fallback used without styles.
    GetClientPanel()->SetColor(styles ? (styles->DlgFone | 0xFF000000u) : 0xFFF0F0F0u);
}

void TFrameDialogForm::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick) {
        if (auto* b = dynamic_cast<TFrameButton*>(sender)) {
            // The form's own FormServices comes first, and a lookup from this form is the
            // substitute. Without either, or for a button with another name, the click only goes
            // on to the base class.
            TFormServices* services = FormServices ? FormServices : FormServicesOf(this);
            if (services && b->GetName() == CancelButtonName)
                services->Close(false);
            else if (services && b->GetName() == OkButtonName)
                services->Close(true);
        }
    }
    TFormComponent::HandleEvent(sender, code, param);
}

void TFrameDialogForm::Resize()
{
    AlignPanels();
    TFormComponent::Resize();
}

}  // namespace kov
