// Our side of the control benchmarks: the SDL application, one frame form on the GL drawer, the
// standard control styles and a root control filling the form. Each benchmark builds its
// controls on Root, shows the form and drives it; the destructor frees everything in order.
#pragma once
#include "SDLApplication.h"
#include "qxControlStyles.h"
#include "qxDrawFrameForm.h"
#include "qxFrameControls.h"
#include "qxFrameControlStyles.h"
#include <benchmark/benchmark.h>
#include <cstdint>

namespace kov::bench {

// A root control that hands its styles to the controls below it.
class TBenchRoot : public TFrameControl {
public:
    TBenchRoot(TDrawFrame* frame, TControlStyles* styles);
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

class TGlFormBench {
public:
    // unpaced: presents are not paced to the display's rate (the screen would sleep between
    // them; the peers' swap interval does nothing on Xvfb, so both present unpaced).
    TGlFormBench(int32_t width, int32_t height, bool unpaced = true);
    ~TGlFormBench();
    TGlFormBench(const TGlFormBench&) = delete;
    TGlFormBench& operator=(const TGlFormBench&) = delete;

    // Why the benchmark cannot run (null when it can): no SDL video or no GL drawer.
    const char* Error() const { return FError; }
    // Shows the form and pumps until its first repaint; false when it did not show.
    bool Show();
    // One turn of the message loop and the frame timer.
    void Pump();
    // When the environment variable names a file, a screenshot of the X server's root window
    // goes there.
    static void Shot(const char* envName = "KOV_BENCH_SHOT");
    // Pages through a scrolled view: scrollTo(y), inside one update of the form, shows it a page
    // further each time, back at 0 past range (or, when wrapAt > 0, past wrapAt). Three pages to
    // warm up (text images and textures), then one per iteration; then the shot (shotEnv), and
    // the state skipped when an iteration did not repaint the form exactly once.
    template <class F>
    void PageThrough(benchmark::State& state, int32_t page, int32_t range, F&& scrollTo,
                     const char* shotEnv, int32_t wrapAt = 0)
    {
        int32_t y = 0;
        auto scrollAndPaint = [&] {
            y += page;
            if (y > range || (wrapAt > 0 && y > wrapAt))
                y = 0;
            Form->BeginUpdate();
            scrollTo(y);
            Form->EndUpdate();
        };
        for (int i = 0; i < 3; ++i) {
            scrollAndPaint();
            App->ProcessMessages(0, 0);
        }
        const int32_t before = Form->RepaintCount;
        for (auto _ : state)
            scrollAndPaint();
        Shot(shotEnv);
        if (Form->RepaintCount - before != int32_t(state.iterations()))
            state.SkipWithError("not one repaint per iteration");
    }

    TSDLApplication* App = nullptr;
    TRef<TDrawFrameForm> Form;
    TRef<TControlStyles> Styles;
    TRef<TBenchRoot> Root;

private:
    const char* FError = nullptr;
};

}  // namespace kov::bench
