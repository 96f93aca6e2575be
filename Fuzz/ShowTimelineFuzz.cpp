// Fuzz target: a project of fuzzed INI text shown on the show timeline (SDL's offscreen driver):
// slide times out of order, zero or negative durations, transitions longer than their slides,
// music rows naming missing files or slides. The timeline lays the slides out, a slide body is
// dragged to the right and released, the rows are commanded, and the project's music is saved.
// Nothing may assert, crash or leave an item of negative width; the items stay one per slide.
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "PlatformStartup.h"
#include "ProjectStartup.h"
#include "TextStartup.h"
#include "TransitionsStartup.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxDrawFrames.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxKovWaveTracks.h"
#include "qxKovTimeline.h"
#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace kov;

namespace {

TDrawFormServices* GTimelineForm = nullptr;
constexpr size_t kMaxTimelineFuzzInput = 16384;

void TimelineMouse(TFrameControl* root, TPoint p, uint8_t kind, int32_t button, TShiftState s)
{
    TDrawFrame* f = root->Frame();
    f->Device()->UpdateRegions(f, {0, 0}, {0, 0, 800, 400});
    f->Device()->DispatchMouse(f, p, p, s, kind, button, true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string dir = kov::fuzz::FuzzTempFolder("kovfuzz");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), FileAccessModuleSteps(),
                        TransitionsModuleSteps(), ProjectModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    GTimelineForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GTimelineForm->SetBoundsRect({0, 0, 800, 400});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxTimelineFuzzInput)
        return 0;
    auto p = New<TKovProject>();
    p->Document()->LoadFromStream(fuzz::FuzzStream(data, size).Get());
    Free(p->SetUndo(new TKovUndo(p.Get())));
    try {
        p->Undo->SaveState();  // binds the slides to the document
    } catch (const EKovProjectError&) {
        return 0;
    }
    TFrameControl* root = GTimelineForm->RootControl;
    TKovTimeline* tl = CreateKovTimeline(root);
    tl->SetBoundsRect({0, 0, 800, 400});
    tl->SetProject(p.Get());
    tl->SetScale(0.05);
    auto check = [&] {
        const int32_t n = std::min(p->Slides->GetCount(), 1000000);
        if (tl->SlideTrack->GetItemCount() != n)
            fuzz::FuzzFail("not one item per slide");
        for (TTrackItem* item : tl->SlideTrack->Items)
            if (item->Width() < 1)
                fuzz::FuzzFail("an item without width");
    };
    check();
    if (TSlideItem* item = tl->GetSlideItem(1)) {
        const TPoint a = item->ClientToScreen(std::min(10, item->Width() / 2), item->Height() / 2);
        TimelineMouse(root, a, fkDown, fbLeft, ssLeft);
        for (int32_t k = 1; k <= 3; ++k)
            TimelineMouse(root, {a.X + 15 * k, a.Y}, fkMove, 0, ssLeft);
        TimelineMouse(root, {a.X + 45, a.Y}, fkUp, fbLeft, 0);
        check();
    }
    for (int32_t row = 0; tl->WaveTracks && row < std::min(tl->WaveTracks->GetTrackCount(), 4);
         ++row) {
        tl->Content->SetActiveControl(tl->GetTrack(row + 1));  // rows follow the slide track
        for (int32_t code : {tcMuteTrack, tcSoloTrack, tcUnmuteAll, tcLinkClip, tcSplitClip,
                             tcMoveTrackDown, tcMoveTrackUp, tcResetVolume})
            tl->DoCommand(code);
        check();
    }
    // The video commands on the first slides: hostile clip keys are clamped, never trusted.
    for (int32_t i = 0; i < std::min(p->Slides->GetCount(), 3); ++i) {
        const int32_t start = p->Slides->GetItem(i)->GetStartTime();
        tl->DetachVideoSound(i);
        tl->TrimVideo(i, start + 1, true);
        tl->TrimVideo(i, p->Slides->GetItem(i)->GetStartTime() + 1, false);
        check();
    }
    tl->AudioChanged();
    check();
    tl->SetProject(nullptr);
    Free(tl);
    root->Frame()->Device()->ProcessUpdates();
    return 0;
}
