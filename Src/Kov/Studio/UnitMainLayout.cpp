// UnitMainLayout - the main window's strips, areas and splitter.
#include "UnitMainLayout.h"
#include "qxControlsCommon.h"
#include "qxFrameControlStyles.h"
#include "qxFrameSplitUtils.h"
#include "qxKOVDialogTheme.h"
#include <algorithm>
#include <cmath>

namespace kov {

TKOVFormHorzPanel::TKOVFormHorzPanel(TDrawFrame* frame, TFrameControl* ownerControl,
                                     TMainLayoutState* state)
    : TFramePanel(frame), OwnerControl(ownerControl), State(state)
{
    SetHitMode(0);
    TopStrip = CreateFramePanel(CreateChildFrame(), u"TopStrip");
    LowerArea = CreateFramePanel(CreateChildFrame(), u"LowerArea");
    TDrawFrame* splitterFrame = CreateChildFrame();
    UpperArea = CreateFramePanel(CreateChildFrame(), u"UpperArea");
    BottomStrip = CreateFramePanel(CreateChildFrame(), u"BottomStrip");
    StatusStrip = CreateFramePanel(CreateChildFrame(), u"StatusStrip");
    for (TFramePanel* p : {TopStrip, BottomStrip, StatusStrip})
        p->SetHitMode(1);
    HorzSplitter = CreateSplitterPanel(splitterFrame, 1, u"HorzSplitter");
    HorzSplitter->GrabTop = -TruncY(38);
    if (HorzSplitter->SplitHelper)
        HorzSplitter->SplitHelper->SetMinSizes(TruncY(80), TruncY(160));
    const int32_t w = OwnerControl ? OwnerControl->Width() : 0;
    UpperArea->SetSize(w, TruncY(406));
    HorzSplitter->SetBoundsRect({0, TruncY(406), w, TruncY(406) + TruncY(6)});
    HorzSplitter->GetEvents()->Add(fcMoved, this);
    if (OwnerControl) {
        OwnerControl->GetEvents()->Add(fcResize, this);
        SetSize(OwnerControl->Width(), OwnerControl->Height());
    }
}

void TKOVFormHorzPanel::Dispose()
{
    if (OwnerControl)
        OwnerControl->GetEvents()->RemoveHandler(this);
    OwnerControl = nullptr;
    TFramePanel::Dispose();
}

int32_t TKOVFormHorzPanel::TruncY(double v)
{
    const TControlStyles* s = GetStyles();
    return int32_t(std::trunc(v * (s ? s->ScaleY : 1.0)));
}

int32_t TKOVFormHorzPanel::RoundY(double v)
{
    return ScaleY(v);
}

void TKOVFormHorzPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFramePanel::HandleEvent(sender, code, param);
    if (sender == OwnerControl && OwnerControl && code == fcResize) {
        if (OwnerControl->Width() > 0 && OwnerControl->Height() > 0) {
            BeginLayout();
            SetSize(OwnerControl->Width(), OwnerControl->Height());
            EndLayout();
        }
        return;
    }
    if (sender == HorzSplitter && HorzSplitter && code == fcMoved) {
        if (LayoutLock == 0 && State && State->Started && !State->SlidesMaximized) {
            const int32_t h = Height() - HorzSplitter->GetPosition().Y -
                              (BottomStrip->GetVisible() ? BottomStrip->Height() : 0) -
                              (StatusStrip->GetVisible() ? StatusStrip->Height() : 0);
            if (State->TimelineMode)
                State->TimelineHeight = h;
            else
                State->SlideViewHeight = h - HorzSplitter->Height();
        }
        LayoutChildren();
    }
}

void TKOVFormHorzPanel::Resize()
{
    TFramePanel::Resize();
    if (!TopStrip)
        return;
    PlaceSplitter(0, true);
    LayoutChildren();
}

void TKOVFormHorzPanel::LayoutChildren()
{
    if (!TopStrip || !State)
        return;
    BeginLayout();
    const int32_t w = Width(), H = Height();
    StatusStrip->SetSize(w, TruncY(23));
    BottomStrip->SetSize(w, TruncY(41));
    TopStrip->SetSize(w, TruncY(33));
    HorzSplitter->SetSize(w, HorzSplitter->Height());
    int32_t L = 0;
    if (State->SlidesMaximized)
        L = H - TopStrip->Height() - StatusStrip->Height() - BottomStrip->Height();
    else
        L = State->TimelineMode ? State->TimelineHeight : State->SlideViewHeight;
    L = std::max(0, L);
    const int32_t lowerTop = H - L - StatusStrip->Height() - BottomStrip->Height();
    LowerArea->SetBoundsRect({0, lowerTop, w, lowerTop + L});
    TopStrip->SetPosition(0, 0);
    int32_t upperH = 0;
    if (!State->SlidesMaximized)
        upperH = LowerArea->GetPosition().Y - TopStrip->Height() -
                 (State->TimelineMode ? 0 : HorzSplitter->Height());
    UpperArea->SetBoundsRect({0, TopStrip->Height() + 1, w, TopStrip->Height() + 1 + std::max(0, upperH)});
    StatusStrip->SetPosition(0, H - StatusStrip->Height());
    BottomStrip->SetPosition(0, H - StatusStrip->Height() - BottomStrip->Height());
    EndLayout();
}

void TKOVFormHorzPanel::PlaceSplitter(int32_t, bool moveBar)
{
    if (!State || State->SlidesMaximized || !HorzSplitter)
        return;
    const int32_t S = State->TimelineMode ? State->TimelineHeight : State->SlideViewHeight;
    const int32_t y = Height() - S - (BottomStrip->GetVisible() ? BottomStrip->Height() : 0) -
                      (StatusStrip->GetVisible() ? StatusStrip->Height() : 0) -
                      (State->TimelineMode ? 0 : HorzSplitter->Height());
    BeginLayout();
    if (moveBar || !HorzSplitter->SplitHelper)
        HorzSplitter->SetPosition(0, y);
    else
        HorzSplitter->SplitHelper->SetPosition({0, y});
    EndLayout();
}

int32_t TKOVFormHorzPanel::GetSplitterExtra() const
{
    if (!State)
        return 0;
    return State->TimelineMode || State->SlidesMaximized ? 1 : HorzSplitter->Height();
}

void TKOVFormHorzPanel::SetLowerAreaHeight(int32_t h)
{
    if (!State || h == LowerArea->Height())
        return;
    h = std::max(h, RoundY(140));
    ApplyLowerAreaHeight(h);
}

void TKOVFormHorzPanel::ApplyLowerAreaHeight(int32_t h)
{
    if (!State)
        return;
    const int32_t windowH = OwnerControl ? OwnerControl->Height() : Height();
    const int32_t extra = GetSplitterExtra();
    // The upper area keeps at least 70 pixels (scaled vertically, as the heights are).
    if (windowH - h - extra < RoundY(70))
        h = windowH - extra - RoundY(70);
    if (State->TimelineMode)
        State->TimelineHeight = h;
    else
        State->SlideViewHeight = h;
    PlaceSplitter(h, true);
    LayoutChildren();
}

}  // namespace kov
