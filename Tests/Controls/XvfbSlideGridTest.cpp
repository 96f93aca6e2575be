// A virtual list view of 50 slide tiles under a real X server (RunOnXvfb.sh): a rubber band
// dragged by mouse events pushed as SDL events selects the tiles it crosses over two rows, and
// the window shows selected and unselected tiles in their frames' tinted colours over the
// background (pixel checks against the frame pictures). Runs only where the test command set
// KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps a screenshot as a PNG file.
#include "GuiTestUtil.h"
#include "SlideCtrls2.h"
#include "SysBitmap.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFrameDragDropUtils.h"
#include "qxImage.h"
#include "qxKovSelectionTheme.h"
#include "qxListView2.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <set>
#include <string>

namespace kov {
namespace {

// Checks a rubber-band selection twice, by the view's own state and by the pixels on screen. The
// fixture's mouse helper turns a screen point into client coordinates, pushes the event and pumps,
// remembering whether the left button is down so that later motion events carry it; calls must
// therefore follow the order of a real drag. For the colours, the frame picture is blended over a
// sampled background pixel and compared, within a tolerance, with the pixel the window shows. The
// test creates the form and TearDown frees it.
class XvfbSlideGrid : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        if (Form)
            Free(Form);
        // Queued work runs after the form is freed and before the two modules are finished, which
        // in turn comes before the base class ends the application.
        Pump();
        FinishDragDropUtilsModule();
        FinishSlideCtrls2Module();
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    uint32_t WindowId() { return uint32_t(Form->ServiceForm->Controller->ExistingHandle()); }
    TPoint Local(TPoint screen)
    {
        const TPoint o = Form->ServiceForm->ClientToScreen({0, 0});
        return {screen.X - o.X, screen.Y - o.Y};
    }
    void Mouse(uint32_t type, TPoint screen)
    {
        const TPoint p = Local(screen);
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = WindowId();
            e.motion.x = p.X;
            e.motion.y = p.Y;
            // Motion events carry the button state, so a move during a drag says that the left
            // button is held.
            e.motion.state = Held ? SDL_BUTTON_LMASK : 0;
        } else {
            e.button.windowID = WindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = p.X;
            e.button.y = p.Y;
            Held = type == SDL_MOUSEBUTTONDOWN;
        }
        SDL_PushEvent(&e);
        // With a null pointer SDL waits up to 10 ms for an event but leaves it in the queue, and
        // Pump then handles it.
        SDL_WaitEventTimeout(nullptr, 10);
        Pump();
    }
    uint32_t PixelAt(TPoint screen)
    {
        // Pending drawing is done first so that the pixel read is the current one.
        Form->FlushUpdates();
        const TPoint p = Local(screen);
        return test::WindowPixel(Form->ServiceForm, p.X, p.Y);
    }
    TDrawFormServices* Form = nullptr;
    bool Held = false;
};

// The colour of the frame picture's pixel (x, y) laid over background.
uint32_t FrameOver(TKovSelection* frame, int32_t x, int32_t y, uint32_t background)
{
    // The picture is asked for with the frame's own state, tint and size; without one the
    // background alone is expected.
    TRef<TImage> img = KovFrameImage(frame->FrameState(), frame->FrameTint(), frame->Width(),
                                     frame->Height());
    if (!img)
        return background & 0xFFFFFFu;
    TSysBitmap* px = GetImageSysBitmap(img.Get(), true, false, false);
    const TFColorA c = px->Row32(y)[x];
    auto mix = [&](uint32_t over, int32_t shift) {
        const uint32_t under = (background >> shift) & 0xFF;
        // Plain alpha blending of a colour that is not premultiplied, with 127 added to round. For
        // over 200, alpha 128 and under 100 it is (25600 + 12700 + 127) / 255 = 150.
        return (over * c.a + under * (255 - c.a) + 127) / 255;
    };
    return mix(c.r, 16) << 16 | mix(c.g, 8) << 8 | mix(c.b, 0);
}

bool Near(uint32_t a, uint32_t b, int32_t tolerance = 3)
{
    // Compares channel by channel and ignores the top byte: 0x102030 and 0x132030 are near at
    // tolerance 3, 0x142030 is not. The casts keep the difference signed.
    for (int32_t s : {0, 8, 16})
        if (std::abs(int32_t((a >> s) & 0xFF) - int32_t((b >> s) & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST_F(XvfbSlideGrid, RubberBandSelectsTilesDrawnInTheStyleColours)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({20, 20, 620, 460});
    Form->SetCaption(u"KovSlideGrid");
    TVirtualListView* v = CreateVirtualListView(Form->RootControl, u"grid");
    v->SetBoundsRect({10, 10, 590, 430});
    v->SetGridMode(true);
    v->SetMultiSelect(true);
    v->BeginUpdate();
    for (int32_t i = 0; i < 50; ++i) {
        auto* tile = HandToParent(new TFrameSlideItem(v->CreateChildFrame(), v, nullptr), u"");
        tile->SetSize(100, 90);
        tile->SetCaption(u"Slide " + UnicodeString(1, char16_t(u'A' + i % 26)));
        v->InsertItem(i, tile);
    }
    v->EndUpdate(0);
    // Starts from an empty selection, since the whole set is compared later.
    for (int32_t i = 0; i < 50; ++i)
        v->SetSelected(i, false);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovSlideGrid windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));

    // From the gap right of tile 0 on the first row to the middle of tile 7 on the second.
    const TPoint c0 = v->Container->ClientToScreen(0, 0);
    const TRect l0 = v->Layout[0], l7 = v->Layout[7];
    // Tiles are 100 wide, so a cell reaching past 104 leaves x = 102 between two tiles, where a
    // press starts a band.
    ASSERT_GT(l0.Right - 100, 4) << "a gap to press in";
    const TPoint press{c0.X + 102, c0.Y + 45};
    const TPoint end{c0.X + (l7.Left + 50), c0.Y + l7.Top + 45};
    Mouse(SDL_MOUSEMOTION, press);
    Mouse(SDL_MOUSEBUTTONDOWN, press);
    // A short move starts the band, and the test waits for that state before going on to the far
    // corner.
    Mouse(SDL_MOUSEMOTION, {press.X + 10, press.Y + 10});
    ASSERT_TRUE(PumpUntil([&] { return v->Action == lvaSelection; }));
    Mouse(SDL_MOUSEMOTION, end);
    ASSERT_TRUE(PumpUntil([&] { return v->IsSelected(7); }));
    std::set<int32_t> sel;
    for (int32_t i = 0; i < 50; ++i)
        if (v->IsSelected(i))
            sel.insert(i);
    // If tile 5 has wrapped to the second row there are five columns. Tile 7 is then in the third
    // column, and the band from the first gap covers 1, 2, 6 and 7.
    const int32_t cols = v->Layout[5].Top > 0 ? 5 : 6;
    const std::set<int32_t> want{1, 2, cols + 1, cols + 2};
    EXPECT_EQ(sel, want) << "the band crosses two rows";
    Mouse(SDL_MOUSEBUTTONUP, end);
    ASSERT_TRUE(PumpUntil([&] { return v->Action == lvaNone; }));
    EXPECT_EQ(v->IsSelected(1), true) << "the release keeps the band's selection";

    // Frames: at the left edge of a tile, where neither shadow nor picture reaches, the screen
    // shows the frame picture over the background.
    const uint32_t background = PixelAt({c0.X + 101, c0.Y + 2});
    auto frameAt = [&](int32_t i) { return static_cast<TKovSelection*>(v->GetSelectionFrame(i)); };
    // The cast in frameAt is unchecked, so the frame type is confirmed here before its first use.
    ASSERT_NE(dynamic_cast<TKovSelection*>(v->GetSelectionFrame(0)), nullptr)
        << "themed frames are the default";
    struct TSpot {
        int32_t Item;
        bool Selected;
    } spots[] = {{1, true}, {cols + 2, true}, {0, false}, {3, false}, {cols, false}};
    uint32_t selectedColour = 0, otherColour = 0;
    for (const TSpot& s : spots) {
        SCOPED_TRACE(s.Item);
        TKovSelection* f = frameAt(s.Item);
        EXPECT_EQ(f->GetSelected(), s.Selected);
        EXPECT_EQ(f->FrameState() & 2, s.Selected ? 2 : 0);
        const TPoint o = f->ClientToScreen(0, 0);
        // Points just inside the left, right and top edges of the 100 by 90 frame, in its own
        // coordinates.
        for (TPoint at : {TPoint{1, 30}, TPoint{98, 30}, TPoint{50, 1}}) {
            const uint32_t want = FrameOver(f, at.X, at.Y, background);
            const uint32_t got = PixelAt({o.X + at.X, o.Y + at.Y});
            EXPECT_TRUE(Near(got, want)) << std::hex << got << " != " << want << " at "
                                         << std::dec << at.X << "," << at.Y;
        }
        (s.Selected ? selectedColour : otherColour) = PixelAt({o.X + 1, o.Y + 30});
    }
    // Uses a wider tolerance than the matches above: some channel must differ by more than 8, well
    // beyond the 3 allowed for blending.
    EXPECT_FALSE(Near(selectedColour, otherColour, 8)) << "selection shows";
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/slide-grid.png").c_str());
}

}  // namespace
}  // namespace kov
