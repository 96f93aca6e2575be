// KovProgressPanel - the centred progress panel.
#include "KovProgressPanel.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include <algorithm>
#include "qxFormComponents.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameSmallProgress.h"

namespace kov {

// Builds a fixed-width panel with a label above a bar, then keeps it centred by listening to the
// parent's resize events until it is disposed. Sizes are worked out once, in the constructor;
// later progress updates change only the text, the percentage and the step count.
TProgressPanel::TProgressPanel(TFrameControl* parent)
    : TFramePanel(parent->CreateChildFrame()), FParentControl(parent)
{
    const int32_t width = ScaleX(254);
    const int32_t margin = ScaleX(12);
    TextLabel = CreateFrameCaption(CreateChildFrame(), u"ProgressText");
    const int32_t labelW = width - margin - margin;
    // Measured with the text the label has at creation, and at least 16 scaled units high so that
    // an empty label still keeps its line.
    const int32_t labelH = std::max(TextLabel->GetHeightForWidth(labelW), ScaleY(16));
    TextLabel->SetBoundsRect({margin, ScaleY(12), margin + labelW, ScaleY(12) + labelH});
    Bar = CreateSmallProgress(CreateChildFrame());
    const int32_t barTop = ScaleY(12) + labelH + ScaleY(12);
    Bar->SetBoundsRect({margin, barTop, margin + ScaleX(230), barTop + ScaleY(15)});
    // Without scaling and with a 16-high label, the bar starts at 12 + 16 + 12 = 40 and the panel
    // is 40 + 15 + 19 = 74 high.
    SetSize(width, barTop + ScaleY(15) + ScaleY(19));
    if (TControlStyles* styles = GetStyles(); styles && styles->Store)
        SetColor(styles->Store->RampColor(0.3));
    FormServices = FormServicesOf(parent);
    parent->GetEvents()->Add(fcResize, this);
    Centre();
}

void TProgressPanel::Dispose()
{
    // Undoes the constructor's registration, so the parent no longer notifies a disposed panel.
    // Clearing the pointer afterwards turns a late Centre into a no-op.
    if (FParentControl)
        if (TEvents* events = FParentControl->GetEvents())
            events->Remove(fcResize, this);
    FParentControl = nullptr;
    TFramePanel::Dispose();
}

void TProgressPanel::Centre()
{
    if (!FParentControl)
        return;
    SetPosition((FParentControl->Width() - Width()) / 2, (FParentControl->Height() - Height()) / 2);
}

void TProgressPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcResize && sender == FParentControl) {
        Centre();
        return;
    }
    TFramePanel::HandleEvent(sender, code, param);
}

void TProgressPanel::SetProgress(const UnicodeString* text, float percent)
{
    if (TextLabel)
        TextLabel->SetText(text ? *text : UnicodeString());
    if (Bar)
        Bar->SetPercent(percent);
    ++StepCount;
}

TProgressPanel* CreateProgressPanel(TFormComponent* owner)
{
    auto* panel = new TProgressPanel(owner);
    // Drops the creating reference, so the returned pointer is valid only while the owner keeps
    // the panel.
    Free(panel);  // the owner holds it
    return panel;
}

}  // namespace kov
