// qxFrameScrollBox - the scrolling container.
#include "qxFrameScrollBox.h"
#include "qxControlsCommon.h"
#include "qxDrawFrames.h"
#include "qxImage.h"
#include "qxStdFrameControls.h"
#include "qxTextElement.h"
#include <algorithm>
#include <cmath>

namespace kov {

// --- top panel -------------------------------------------------------------------------------

TTopPanel::TTopPanel(TDrawFrame* frame, TFrameScrollBox* box) : TFramePanel(frame), ScrollBox(box)
{
    SetClipChildren(true);
}

// The viewport's width replaces the requested one after the base has applied its own limits, so
// only the height of a size request counts.
void TTopPanel::ConstrainSize(int32_t& w, int32_t& h)
{
    TFramePanel::ConstrainSize(w, h);
    if (ScrollBox && ScrollBox->Viewport)
        w = ScrollBox->Viewport->Width();
}

void TTopPanel::Resize()
{
    TFramePanel::Resize();
    // A new height moves the viewport's top edge. When the box itself is resizing the panel during
    // layout, FUpdating makes this call return at once.
    if (ScrollBox)
        ScrollBox->UpdateScrollBars();
}

// --- scroll box ------------------------------------------------------------------------------

TFrameScrollBox::TFrameScrollBox(TDrawFrame* frame) : TFrameControl(frame)
{
    // The viewport sits on the box's own frame; once Content exists, CreateChildFrame hands out
    // frames inside the content.
    Viewport = CreateFramePanel(OwnChildFrame(), u"");
    Viewport->SetClipChildren(true);
    Viewport->SetHitMode(0);
    Content = CreateFramePanel(Viewport->CreateChildFrame(), u"");
    Content->SetHitMode(0);
    // Resizes and moves of the content both come back through HandleEvent, so code that simply
    // moves Content gets the offset clamped and the bars adjusted too.
    Content->GetEvents()->Add(fcResize, this);
    Content->GetEvents()->Add(fcMoved, this);
}

void TFrameScrollBox::Dispose()
{
    if (Content)
        Content->GetEvents()->RemoveHandler(this);
    // The panel holds a plain pointer to the box; cleared here, a late Resize of the panel can't
    // call into a box being torn down.
    if (TopPanel)
        TopPanel->ScrollBox = nullptr;
    ++FUpdating;  // the children go: nothing is laid out any more
    TFrameControl::Dispose();
}

TDrawFrame* TFrameScrollBox::OwnChildFrame()
{
    return TFrameControl::CreateChildFrame();
}

TDrawFrame* TFrameScrollBox::CreateChildFrame()
{
    return Content ? Content->CreateChildFrame() : OwnChildFrame();
}

int32_t TFrameScrollBox::HitTest(int32_t, int32_t)
{
    return 0;
}

void TFrameScrollBox::SetAutoScroll(bool on)
{
    if (AutoScroll == on)
        return;
    AutoScroll = on;
    UpdateScrollBars();
}

void TFrameScrollBox::SetScrollBars(int32_t bits)
{
    if (AutoScroll)
        return;
    // Unknown bits go before the comparison, so 7 counts as 3 and causes no new layout when both
    // bars already stand.
    bits &= sbHorizontal | sbVertical;
    if (ScrollBars == bits)
        return;
    ScrollBars = bits;
    UpdateScrollBars();
    Change(nullptr);
}

// Steps are kept in pixels, but the bar takes fractions of the scroll range: content 1000 high in
// a viewport of 200 leaves a range of 800, so a line of 8 becomes 0.01 and a page of 64 becomes
// 0.08. Without a bar or a range the steps just stay stored, and UpdateDirection passes them on
// later.
void TFrameScrollBox::PassSteps(bool vertical)
{
    TFrameScrollBar* bar = vertical ? VertBar : HorzBar;
    if (!bar || !Viewport || !Content)
        return;
    const int32_t range = vertical ? Content->Height() - Viewport->Height()
                                   : Content->Width() - Viewport->Width();
    if (range <= 0)
        return;
    const TPoint steps = vertical ? VertSteps : HorzSteps;
    bar->SetSmallStep(float(steps.X) / float(range));
    bar->SetLargeStep(float(steps.Y) / float(range));
}

void TFrameScrollBox::SetScrollSteps(int32_t line, int32_t page)
{
    if (VertSteps.X == line && VertSteps.Y == page)
        return;
    VertSteps = {line, page};
    PassSteps(true);
}

void TFrameScrollBox::SetHorzScrollSteps(int32_t line, int32_t page)
{
    if (HorzSteps.X == line && HorzSteps.Y == page)
        return;
    HorzSteps = {line, page};
    PassSteps(false);
}

TTopPanel* TFrameScrollBox::GetTopPanel()
{
    if (!TopPanel) {
        // The panel goes on the box's own frame so that it doesn't scroll, and the layout runs at
        // once to make room for it above the viewport.
        TopPanel = HandToParent(new TTopPanel(OwnChildFrame(), this), u"");
        UpdateScrollBars();
    }
    return TopPanel;
}

TFrameScrollBar* TFrameScrollBox::EnsureBar(bool vertical)
{
    TFrameScrollBar*& bar = vertical ? VertBar : HorzBar;
    if (bar)
        return bar;
    bar = vertical ? CreateVertScrollBar(OwnChildFrame(), u"")
                   : CreateHorzScrollBar(OwnChildFrame(), u"");
    bar->GetEvents()->Add(fcChange, this);
    // The destroy event lets HandleEvent forget a bar that is freed by someone else.
    bar->GetEvents()->Add(fcDestroy, this);
    // The bar fixes its own thickness; the box gives the length.
    if (vertical)
        bar->SetSize(0, Height());
    else
        bar->SetSize(Width(), 0);
    return bar;
}

void TFrameScrollBox::DropBar(bool vertical)
{
    TFrameScrollBar*& bar = vertical ? VertBar : HorzBar;
    if (!bar)
        return;
    TFrameScrollBar* b = bar;
    // The member is cleared and the handler removed before the bar is freed, so nothing that runs
    // meanwhile finds the dying bar through the box.
    bar = nullptr;
    b->GetEvents()->RemoveHandler(this);
    Free(b);
}

void TFrameScrollBox::UpdateDirection(bool vertical)
{
    TFrameScrollBar* bar = vertical ? VertBar : HorzBar;
    const int32_t size = vertical ? Content->Height() : Content->Width();
    const int32_t view = vertical ? Viewport->Height() : Viewport->Width();
    const TPoint pos = Content->GetPosition();
    const int32_t offset = vertical ? pos.Y : pos.X;
    if (!bar) {
        // Without a bar there is no scrolling in this direction, so a leftover offset returns to
        // 0.
        if (offset != 0)
            Content->SetPosition(vertical ? pos.X : 0, vertical ? 0 : pos.Y);
        return;
    }
    const int32_t range = std::max(0, size - view);
    const bool enabled = range >= 1 && size >= 1;
    // The offset runs from -range to 0. If content of 1000 in a view of 200 stands at -900, it is
    // pulled back to -800, which gives the bar position 1 and a thumb share of 0.2.
    const int32_t clamped = std::clamp(offset, -range, 0);
    if (clamped != offset)
        Content->SetPosition(vertical ? pos.X : clamped, vertical ? clamped : pos.Y);
    bar->SetEnabled(enabled);
    if (!enabled)
        return;
    bar->SetParams(float(-clamped) / float(range), float(view) / float(size), false);
    const TPoint steps = vertical ? VertSteps : HorzSteps;
    bar->SetSmallStep(float(steps.X) / float(range));
    bar->SetLargeStep(float(steps.Y) / float(range));
}

// Decides which bars are needed, creates or drops them, then places bars, viewport and top panel
// and finally fits the offset. Resizing and moving the children raises events that lead back here;
// FUpdating turns those nested calls away.
void TFrameScrollBox::UpdateScrollBars()
{
    if (FUpdating > 0 || !Viewport || !Content)
        return;
    ++FUpdating;
    struct TLeave {
        int32_t& N;
        ~TLeave() { --N; }
    } leave{FUpdating};
    const int32_t top = TopPanel ? TopPanel->Height() : 0;
    if (AutoScroll) {
        int32_t w = Width(), h = Height() - top;
        int32_t bits = 0;
        // Each bar takes room from the other direction, so the width is tested again after a
        // vertical bar appears. With bars 16 thick, a box of 200 x 100 and content of 195 x 150:
        // the height needs a vertical bar, the width left is 184, and the second pass adds the
        // horizontal one. The second pass is the last, since the vertical bit is set by then.
        for (;;) {
            if (w < Content->Width() && !(bits & sbHorizontal)) {
                bits |= sbHorizontal;
                h -= EnsureBar(false)->Height();
            }
            if (h >= Content->Height() || (bits & sbVertical))
                break;
            bits |= sbVertical;
            w -= EnsureBar(true)->Width();
        }
        ScrollBars = bits;
    }
    if (ScrollBars & sbHorizontal)
        EnsureBar(false);
    else
        DropBar(false);
    if (ScrollBars & sbVertical)
        EnsureBar(true);
    else
        DropBar(true);

    const int32_t vw = VertBar ? VertBar->Width() : 0;
    const int32_t hh = HorzBar ? HorzBar->Height() : 0;
    if (VertBar) {
        // The vertical bar starts at the box's top, beside the top panel, and ends above the
        // horizontal bar unless the minimum length makes it longer.
        VertBar->SetSize(VertBar->Width(), std::max(kMinScrollBarLength, Height() - hh));
        VertBar->TFrameControl::SetPosition(Width() - vw, 0);
    }
    if (HorzBar) {
        HorzBar->SetSize(std::max(kMinScrollBarLength, Width() - vw), HorzBar->Height());
        HorzBar->TFrameControl::SetPosition(0, Height() - hh);
    }
    // The inner maximum keeps the bottom from rising above the top: with a panel of 20 and a bar
    // of 16, a box 30 high gives an empty viewport at 20.
    Viewport->SetBoundsRect({0, top, std::max(0, Width() - vw),
                             top + std::max(0, Height() - hh - top)});
    if (TopPanel) {
        TopPanel->SetPosition(0, 0);
        // The viewport must have its new width by now, because ConstrainSize takes the panel's
        // width from it.
        TopPanel->SetSize(Viewport->Width(), TopPanel->Height());
    }
    UpdateDirection(true);
    UpdateDirection(false);
}

void TFrameScrollBox::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameControl::HandleEvent(sender, code, param);
    if (sender == Content && (code == fcResize || code == fcMoved)) {
        // During a layout this call returns at once, but listeners still hear of the change.
        UpdateScrollBars();
        Change(nullptr);
        return;
    }
    auto* bar = dynamic_cast<TFrameScrollBar*>(sender);
    if (!bar || (bar != HorzBar && bar != VertBar))
        return;
    if (code == fcDestroy) {
        (bar == HorzBar ? HorzBar : VertBar) = nullptr;
        return;
    }
    if (code != fcChange || !Content || !Viewport)
        return;
    const bool vertical = bar == VertBar;
    const int32_t range = vertical ? Content->Height() - Viewport->Height()
                                   : Content->Width() - Viewport->Width();
    // Position 0.25 of a range of 800 becomes offset -200; a negative range, with content smaller
    // than the view, gives 0. Moving the content raises fcMoved, which updates the bar in turn,
    // and the comparisons below end that circle once the offset agrees.
    const int32_t offset =
        -int32_t(std::lround(std::max(0.0, double(range) * double(bar->Position()))));
    const TPoint pos = Content->GetPosition();
    if (vertical && offset != pos.Y)
        Content->SetPosition(pos.X, offset);
    else if (!vertical && offset != pos.X)
        Content->SetPosition(offset, pos.Y);
}

void TFrameScrollBox::Resize()
{
    UpdateScrollBars();
    if (TDrawFrame* f = Frame())
        f->SetClip({0, 0, Width(), Height()}, true);
    TFrameControl::Resize();
}

TFrameScrollBox* CreateFrameScrollBox(TFrameControl* parent, const UnicodeString& name)
{
    return HandToParent(new TFrameScrollBox(parent->CreateChildFrame()), name);
}

}  // namespace kov
