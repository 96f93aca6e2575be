// Speed graphs loaded from fuzzed "Speeds" texts: the first two bytes pick the clip's length
// (0 included), the rest is the text. The saved text loads back to itself; then a freeze cascade
// drops every third dot onto the zero row and drags a few across the graph, and after every
// step the dots stay sorted, finite, within 0..200 % and never ahead of their video times.
// Runs on a form of SDL's offscreen driver.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxSpeedIntervalControls.h"
#include "qxUTF8.h"
#include <cmath>
#include <cstdlib>
#include <string>

using namespace kov;

namespace {

TDrawFormServices* GForm = nullptr;

void CheckDots(const TSpeedRoot* g)
{
    const auto& d = g->Dots;
    if (g->Lines.size() != d.size() + 1)
        fuzz::FuzzFail("bars and dots out of step");
    for (size_t i = 0; i < d.size(); ++i) {
        if (!std::isfinite(d[i].Time) || !std::isfinite(d[i].VideoTime) || d[i].Time < 0)
            fuzz::FuzzFail("a dot time that is not finite or negative");
        if (!(d[i].Speed >= 0 && d[i].Speed <= 2))
            fuzz::FuzzFail("a speed outside 0..2");
        if (d[i].VideoTime > d[i].Time + 1e-6)
            fuzz::FuzzFail("a video time past its axis time");
        if (i > 0 && d[i].Time < d[i - 1].Time)
            fuzz::FuzzFail("dots out of order");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    GForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GForm->SetBoundsRect({0, 0, 600, 300});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 8192)
        return 0;
    UnicodeString text;
    try {
        text = UTF8ToUnicode(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    } catch (const TCommonException&) {
        return 0;  // not text
    }
    const int32_t duration = (int32_t(data[0]) << 8 | data[1]) * 10 - 10;  // -10 .. 655340
    TFrameControl* root = GForm->RootControl;
    auto* g = new TSpeedRoot(root->CreateChildFrame());
    Free(g);  // the form's root holds it
    g->SetBoundsRect({0, 0, 580, 200});
    g->Clear();
    g->LoadSpeedsText(text, duration);
    CheckDots(g);
    const UnicodeString saved = g->GetSpeedsText();
    g->Clear();
    g->LoadSpeedsText(saved, duration);
    if (g->GetSpeedsText() != saved)
        fuzz::FuzzFail("the saved text does not load back to itself");
    // The freeze cascade.
    const int32_t bottom = g->GraphRect.Bottom;
    for (int32_t i = 0; i < int32_t(g->Dots.size()) && i < 300; i += 3) {
        g->PushUndo();
        g->MouseLayer->MoveDot(i, {g->DotPoint(i).X, bottom}, true);
        CheckDots(g);
    }
    for (int32_t i = 1; i < int32_t(g->Dots.size()) && i < 40; i += 7) {
        const TPoint p = g->DotPoint(i);
        g->MouseLayer->MoveDot(i, {p.X + (i % 2 ? 40 : -40), p.Y - 30}, true);
        CheckDots(g);
    }
    g->RemoveDuplicates();
    CheckDots(g);
    g->GetSpeedsText();
    g->Undo();
    CheckDots(g);
    g->SetStart(int32_t(duration / 3));
    g->SetEnd(duration);
    g->GetStart(true);
    g->GetEnd(true);
    root->FreeChildren();
    GForm->FlushUpdates();
    return 0;
}
