// qxFrameControlHelpers - anchors.
#include "qxFrameControlHelpers.h"
#include "qxFrameControls.h"

namespace kov {

namespace {

// The control's rectangle in the coordinates of its root.
TRect RootRect(TFrameControl* c)
{
    TPoint o = c->GetPosition();
    for (TFrameControl* p = c->Parent(); p; p = p->Parent()) {
        // The topmost parent adds nothing, as its position lies outside the root's own
        // coordinates. Rectangles are comparable only for controls under the same root.
        const TPoint q = p->Parent() ? p->GetPosition() : TPoint{0, 0};
        o.X += q.X;
        o.Y += q.Y;
    }
    return {o.X, o.Y, o.X + c->Width(), o.Y + c->Height()};
}

constexpr int32_t kAnchorCodes[] = {fcDestroy, fcResize, fcMoved};

}  // namespace

TFrameAnchor::TFrameAnchor(TFrameControl* host, TFrameControl* control, uint8_t sides)
    : Host(host), Control(control), Sides(sides)
{
    if (Host)
        Host->GetEvents()->AddCodes(kAnchorCodes, this);
    // Skipped when both are the same control, which would otherwise be subscribed twice.
    if (Control && Control != Host)
        Control->GetEvents()->AddCodes(kAnchorCodes, this);
    MeasureMargins();
}

void TFrameAnchor::Dispose()
{
    Forget();
    TEventHandler::Dispose();
}

// Drops both controls even if only one is going, since an anchor needs the pair; afterwards
// measuring and applying do nothing.
void TFrameAnchor::Forget()
{
    if (Host && Host->GetEvents())
        Host->GetEvents()->RemoveHandler(this);
    if (Control && Control->GetEvents())
        Control->GetEvents()->RemoveHandler(this);
    Host = Control = nullptr;
}

void TFrameAnchor::MeasureMargins()
{
    if (!Host || !Control)
        return;
    const TRect h = RootRect(Host), c = RootRect(Control);
    MarginLeft = c.Left - h.Left;
    MarginTop = c.Top - h.Top;
    // Right and bottom margins count inward: a host edge at 500 and a control edge at 480 give 20.
    MarginRight = h.Right - c.Right;
    MarginBottom = h.Bottom - c.Bottom;
}

void TFrameAnchor::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    MarginLeft = left;
    MarginTop = top;
    MarginRight = right;
    MarginBottom = bottom;
    ApplyMargins();
}

void TFrameAnchor::ApplyMargins()
{
    if (Sides == 0 || !Host || !Control)
        return;
    const TRect h = RootRect(Host);
    TRect r = RootRect(Control);
    const int32_t w = r.Right - r.Left, ht = r.Bottom - r.Top;
    if (Sides & asLeft)
        r.Left = h.Left + MarginLeft;
    if (Sides & asTop)
        r.Top = h.Top + MarginTop;
    // With the right side alone the control moves and keeps its width; with left as well it
    // stretches. Example: the host's right edge goes to 600, margin 20, width 80: right alone
    // gives 500 to 580, while a left edge held at 10 gives 10 to 580.
    if (Sides & asRight) {
        r.Right = h.Right - MarginRight;
        if (!(Sides & asLeft))
            r.Left = r.Right - w;
    } else {
        r.Right = r.Left + w;
    }
    if (Sides & asBottom) {
        r.Bottom = h.Bottom - MarginBottom;
        if (!(Sides & asTop))
            r.Top = r.Bottom - ht;
    } else {
        r.Bottom = r.Top + ht;
    }
    // Back into the parent's coordinates.
    const TRect now = RootRect(Control);
    // Position minus root position is the shift between the two coordinate systems, the same for
    // all edges.
    const TPoint pos = Control->GetPosition();
    const int32_t dx = pos.X - now.Left, dy = pos.Y - now.Top;
    // The control's own move and resize events come back to HandleEvent; without the flag they
    // would overwrite the margins being applied with measured ones.
    FApplying = true;
    try {
        Control->SetBoundsRect({r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy});
    } catch (...) {
        FApplying = false;
        throw;
    }
    FApplying = false;
}

void TFrameAnchor::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TEventHandler::HandleEvent(sender, code, param);
    if (code == fcDestroy) {
        if (sender == Host || sender == Control)
            Forget();
        return;
    }
    if (code != fcResize && code != fcMoved)
        return;
    auto keep = TRef<TFrameAnchor>::Share(this);
    // A host change moves the control by the stored margins, while a control moved by others keeps
    // its new place, which becomes the new margins.
    if (sender == Host)
        ApplyMargins();
    else if (sender == Control && !FApplying)
        MeasureMargins();
}

TRef<TFrameAnchor> AnchorControl(TFrameControl* host, TFrameControl* control, uint8_t sides)
{
    return TRef<TFrameAnchor>::Adopt(new TFrameAnchor(host, control, sides));
}

}  // namespace kov
