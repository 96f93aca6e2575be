// Our side of the control benchmarks: the SDL application, one frame form on the GL drawer, the
// standard control styles and a root control filling the form. Each benchmark builds its
// controls on Root, shows the form and drives it; the destructor frees everything in order.
#pragma once
#include "SDLApplication.h"
#include "qxControlStyles.h"
#include "qxDrawFrameForm.h"
#include "qxFrameControls.h"
#include "qxFrameControlStyles.h"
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

    TSDLApplication* App = nullptr;
    TRef<TDrawFrameForm> Form;
    TRef<TControlStyles> Styles;
    TRef<TBenchRoot> Root;

private:
    const char* FError = nullptr;
};

}  // namespace kov::bench
