// qxSlidePanel - the panel of the slide views.
#include "qxSlidePanel.h"
#include "KovProject.h"
#include "qxControlsCommon.h"
#include "qxEventList.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxTextElement.h"
#include <algorithm>

namespace kov {

TSlidePanel::TSlidePanel(TFrameControl* parent, TThumbnailerFactory factory, bool fillParent)
    : TFramePanel(parent->CreateChildFrame()), FParentControl(parent), FFillParent(fillParent)
{
    SlideView = CreateKovSlideView(this, nullptr, std::move(factory));
    if (TEvents* events = GetProjectEvents()) {
        const int32_t codes[] = {kProjectBecameCurrent, kProjectUndoChanged, kProjectCurrentSlide,
                                 kProjectSlideSelected, kProjectOpened};
        events->AddCodes(codes, this);
        FListening = true;
    }
    parent->GetEvents()->Add(fcResize, this);
    FollowParent();
    SetProject(GetCurrentProject());
}

void TSlidePanel::Dispose()
{
    if (FListening)
        if (TEvents* events = GetProjectEvents())
            events->RemoveHandler(this);
    FListening = false;
    if (FParentControl)
        if (TEvents* events = FParentControl->GetEvents())
            events->Remove(fcResize, this);
    FParentControl = nullptr;
    TFramePanel::Dispose();
}

void TSlidePanel::FollowParent()
{
    if (!FParentControl)
        return;
    const int32_t w = FParentControl->Width(), h = FParentControl->Height();
    if (FFillParent) {
        SetBoundsRect({0, 0, w, h});
        return;
    }
    const int32_t ph = std::clamp(h * HeightPercent / 100, ScaleY(120), ScaleY(210));
    SetBoundsRect({0, std::max(0, h - ph), w, h});
}

void TSlidePanel::Resize()
{
    TFramePanel::Resize();
    if (SlideView)
        SlideView->SetBoundsRect({0, 0, Width(), Height()});
}

void TSlidePanel::SetProject(TKovProject* project)
{
    FProject = project;
    if (SlideView)
        SlideView->SetProject(project);
}

void TSlidePanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == FParentControl && code == fcResize) {
        FollowParent();
        return;
    }
    if (dynamic_cast<TKovProject*>(sender)) {
        auto* project = static_cast<TKovProject*>(sender);
        switch (code) {
        case kProjectBecameCurrent:
        case kProjectOpened:
            SetProject(GetCurrentProject());
            return;
        case kProjectUndoChanged:
        case kProjectCurrentSlide:
        case kProjectSlideSelected:
            if (project == FProject && SlideView && SlideView->OwnChangeDepth == 0 &&
                FProject->Slides)
                SlideView->RefreshItems(0, FProject->Slides->GetCount() - 1);
            return;
        default:
            return;
        }
    }
    TFramePanel::HandleEvent(sender, code, param);
}

TSlidePanel* CreateSlidePanel(TFrameControl* parent, TThumbnailerFactory factory,
                              bool fillParent)
{
    return HandToParent(new TSlidePanel(parent, std::move(factory), fillParent), u"slidepanel");
}

}  // namespace kov
