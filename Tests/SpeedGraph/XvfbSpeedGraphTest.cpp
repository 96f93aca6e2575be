// The video clip controls under a real X server (RunOnXvfb.sh): a form with the segment strip,
// the speed graph and the media panel over a generated 10 s clip. Mouse drags pushed as SDL
// events move the segment's end handle and a speed dot down to 50 %; the screen then shows the
// blue segment up to the new end and the bar falling to the dot. Runs only where the test
// command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps the screenshot as a PNG.
#include "ControlLibTestUtil.h"
#include "GuiTestUtil.h"
#include "MediaFixtures.h"
#include "MediaStartup.h"
#include "UiDriver.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFrameMediaPanel.h"
#include "qxFrameSegmentEditor.h"
#include "qxSpeedIntervalControls.h"
#include "qxVideoSource.h"
#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kov {
namespace {

class XvfbSpeedGraph : public test::GuiAppTest {
protected:
    static void SetUpTestSuite()
    {
        if (test::OnXvfb())
            StartModules(MediaModuleSteps());
    }
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        Free(Form);
        Pump();
        test::GuiAppTest::TearDown();
    }
    // A control's point in the form's client coordinates.
    TPoint FormPoint(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint s = c->ClientToScreen(x, y);
        const TPoint o = Form->RootControl->ClientToScreen(0, 0);
        return {s.X - o.X, s.Y - o.Y};
    }
    TDrawFormServices* Form = nullptr;
};

TEST_F(XvfbSpeedGraph, DragsOfTheSegmentEndAndASpeedDotShowOnScreen)
{
    const std::u16string clip = test::MediaFixture(
        "clip10s.mp4", "ffmpeg -nostdin -y -f lavfi -i testsrc=size=160x120:rate=25 -t 10 "
                       "-c:v mpeg4 {out}");
    TVideoParams params;
    GetVideoFileParams(params, UnicodeString(clip));
    const int64_t duration = GetVideoDurationMs(params);
    ASSERT_NEAR(double(duration), 10000, 100) << "the generated clip lasts 10 s";
    const int32_t ms = int32_t(duration);

    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({40, 40, 500, 400});
    Form->SetCaption(u"KovSpeedGraph");
    TFrameControl* root = Form->RootControl;
    auto* seg = HandToParent(new TFrameSegmentEditor(root->CreateChildFrame(), 416, 30), u"");
    seg->SetPosition(10, 10);
    seg->SetRange(1000, 5000, ms);
    int32_t segChanges = 0;
    seg->OnChange = [&](TFrameSegmentEditor*) { ++segChanges; };
    auto* graph = HandToParent(new TSpeedRoot(root->CreateChildFrame()), u"");
    graph->SetBoundsRect({10, 50, 426, 270});  // 400 pixels of graph: 25 ms each
    graph->Clear();
    // 100 % throughout, with a freeze of a fifth of the clip near its end.
    const auto at = [&](int32_t num) { return UnicodeString(FloatToStrTrim(ms * num / 10, 3)); };
    graph->LoadSpeedsText(u"0,1," + at(5) + u",1," + at(7) + u",0," + at(9) + u",0," + at(10) +
                              u",1",
                          ms);
    ASSERT_EQ(graph->LinesLayer->Freezes.size(), 1u);
    graph->SetEnd(ms);
    int32_t graphChanges = 0;
    graph->OnChange = [&](bool flag) { graphChanges += flag ? 1 : 0; };
    TFrameMediaPanel* panel = CreateMediaPanel(root, u"panel", 0);
    panel->SetBoundsRect({10, 290, 426, 318});
    panel->SetTimes(0, duration);
    Form->Show();
    const uint32_t win = test::TUiDriver::WindowOf(Form);
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(win);
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovSpeedGraph windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    Settle();

    // The segment's end handle, 100 pixels to the right: 2500 ms later.
    const TRect h = seg->PartRect(spEndHandle);
    const TPoint from = FormPoint(seg, (h.Left + h.Right) / 2, (h.Top + h.Bottom) / 2);
    test::TUiDriver::Drag(win, from, {from.X + 100, from.Y});
    Settle();
    EXPECT_NEAR(seg->End, 5000 + 100 * ms / 400, ms / 400);
    EXPECT_GT(segChanges, 0);
    EXPECT_EQ(seg->DragPart, spNone);

    // The middle dot, from 100 % down to the 50 % row.
    const TPoint dot = graph->DotPoint(1);
    const TPoint dotFrom = FormPoint(graph, dot.X, dot.Y);
    const int32_t y50 = graph->SpeedToY(0.5);
    test::TUiDriver::Drag(win, dotFrom, {dotFrom.X, dotFrom.Y + (y50 - dot.Y)});
    Settle();
    ASSERT_EQ(graph->Dots.size(), 5u);
    EXPECT_DOUBLE_EQ(graph->Dots[1].Speed, 0.5);
    EXPECT_EQ(graphChanges, 1) << "one change at the release";
    Form->FlushUpdates();
    Settle();

    const std::string shot = "/tmp/kov_speedgraph_shot.rgb";
    ASSERT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + shot).c_str()), 0);
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/speedgraph.png").c_str());
    std::ifstream in(shot, std::ios::binary);
    const std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
    std::remove(shot.c_str());
    const int screenW = 640, screenH = 480;  // "-screen 0 640x480x24"
    ASSERT_GE(rgb.size(), size_t(screenW * screenH * 3));
    struct TRgb {
        int R, G, B;
    };
    auto pixel = [&](TFrameControl* c, int32_t x, int32_t y) {
        const TPoint p = c->ClientToScreen(x, y);
        const uint8_t* px = &rgb[size_t((p.Y * screenW + p.X) * 3)];
        return TRgb{px[0], px[1], px[2]};
    };
    // The segment bar's blue rows run up to the new end, the grey track after it.
    const TRect bar = seg->PartRect(spSegment);
    const int32_t barY = bar.Top + 4;
    const TRgb inside = pixel(seg, bar.Right - 3, barY);
    EXPECT_GT(inside.B, inside.R + 20) << "blue inside the segment";
    const TRgb after = pixel(seg, bar.Right + 20, barY);
    EXPECT_LT(std::abs(after.B - after.R), 8) << "grey track after the segment";
    // The bar from the first dot falls to the dragged one: orange half-way down its slope,
    // nothing orange on the old level row there.
    const TPoint a = graph->DotPoint(0), b = graph->DotPoint(1);
    const TRgb slope = pixel(graph, (a.X + b.X) / 2, (a.Y + b.Y) / 2);
    EXPECT_GT(slope.R, 200);
    EXPECT_LT(slope.B, 100) << "orange on the bar's new slope";
    const TRgb level = pixel(graph, (a.X + b.X) / 2, a.Y - 3);
    EXPECT_FALSE(level.R > 200 && level.B < 100) << "no bar left on the old row";
    // The freeze's panel is bluer than the graph's green beside it.
    const TFreezeLabel& f = graph->LinesLayer->Freezes[0];
    const TRgb freeze = pixel(graph, (f.X1 + f.X2) / 2, 20);
    const TRgb open = pixel(graph, f.X1 - 20, 20);
    EXPECT_GT(freeze.B - freeze.G, open.B - open.G) << "the freeze panel";
}

}  // namespace
}  // namespace kov
