// The track list under a real X server (RunOnXvfb.sh), input pushed as SDL events: a form with
// the time ruler and two rows of items is painted (pixel checks of the item outline and the
// ruler's base line), and a plain drag of an item moves it and reports press, live drag,
// applied drag and release. Runs only where the test command set KOV_XVFB_TEST;
// KOV_SCREENSHOT_DIR keeps screenshots as PNG files.
#include "GuiTestUtil.h"
#include "TimelineTestUtil.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxForms.h"
#include "qxScrollBoxTimeLine.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <string>

namespace kov {
namespace {

class XvfbTimeline : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        if (!std::getenv("KOV_XVFB_TEST"))
            GTEST_SKIP() << "needs the Xvfb server of RunOnXvfb.sh";
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
    }
    void TearDown() override
    {
        if (!std::getenv("KOV_XVFB_TEST"))
            return;
        if (Form)
            Free(Form);
        Pump();
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    template <class F>
    bool PumpUntil(F done)
    {
        for (int i = 0; i < 200 && !done(); ++i) {
            SDL_WaitEventTimeout(nullptr, 20);
            Pump();
        }
        return done();
    }
    void Settle()
    {
        for (int i = 0; i < 10; ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
    }
    uint32_t WindowId() { return uint32_t(Form->ServiceForm->Controller->ExistingHandle()); }
    void Mouse(uint32_t type, TPoint screen)
    {
        const TPoint o = Form->ServiceForm->ClientToScreen({0, 0});
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = WindowId();
            e.motion.x = screen.X - o.X;
            e.motion.y = screen.Y - o.Y;
            e.motion.state = Held ? SDL_BUTTON_LMASK : 0;
        } else {
            e.button.windowID = WindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = screen.X - o.X;
            e.button.y = screen.Y - o.Y;
        }
        SDL_PushEvent(&e);
        Settle();
    }
    static void Shot(const char* name)
    {
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
    }
    // The screen pixel at p (root window), as 0xRRGGBB; -1 when it cannot be read.
    static int64_t ScreenPixel(TPoint p)
    {
        const std::string cmd = "import -silent -window root -crop 1x1+" + std::to_string(p.X) +
                                "+" + std::to_string(p.Y) + " -depth 8 txt:- | tail -1";
        FILE* f = popen(cmd.c_str(), "r");
        if (!f)
            return -1;
        char buf[256] = {};
        const size_t n = fread(buf, 1, sizeof buf - 1, f);
        pclose(f);
        const std::string s(buf, n);
        const size_t hash = s.find('#');
        return hash == std::string::npos ? -1 : std::stoll(s.substr(hash + 1, 6), nullptr, 16);
    }
    // Within two steps per channel (the form blends through premultiplied alpha).
    static bool Near(int64_t rgb, int64_t want)
    {
        for (int32_t shift : {0, 8, 16})
            if (std::abs(int32_t((rgb >> shift) & 0xFF) - int32_t((want >> shift) & 0xFF)) > 2)
                return false;
        return rgb >= 0;
    }
    TDrawFormServices* Form = nullptr;
    bool Held = false;
};

TEST_F(XvfbTimeline, TracksPaintAndAPlainDragMovesAnItem)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({30, 30, 630, 330});
    Form->SetCaption(u"KovTimelineForm");
    TFrameControl* root = Form->RootControl;
    auto* list = HandToParent(new test::TRecordingTrackList(root->CreateChildFrame()), u"tl");
    list->SetBoundsRect({10, 10, 590, 280});
    auto* ruler = HandToParent(new TScrollBoxTimeLine(list), u"ruler");
    list->Duration = 120000;
    list->SetScale(0.01);
    ruler->SetScale(0.01);
    TFrameTrack* rows[2];
    for (int32_t r = 0; r < 2; ++r) {
        rows[r] = HandToParent(new TFrameTrack(list), u"");
        rows[r]->BackColorEven = 0xFFF4F4F4;
        rows[r]->BackColorOdd = 0xFFE8ECF0;
        list->InsertTrack(r, rows[r]);
    }
    TTrackItem* a = test::TTrackListCase::AddItem(rows[0], 5000, 20000);
    a->SetCaption(u"music.wav");
    TTrackItem* b = test::TTrackListCase::AddItem(rows[1], 30000, 15000);
    b->SetCaption(u"voice.wav");
    b->SetSelected(true);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovTimelineForm windowfocus --sync"), 0);
    Settle();
    Shot("timeline-1.png");

    // The item's outline is its colour, opaque; its fill lies between that and the row.
    const TPoint top = a->ClientToScreen(a->Width() / 2, 0);
    EXPECT_TRUE(Near(ScreenPixel(top), 0x7A9FCB)) << "the outline along the item's top";
    const TPoint corner = a->ClientToScreen(0, 0);
    EXPECT_FALSE(Near(ScreenPixel(corner), 0x7A9FCB)) << "the rounded corner shows the row";
    const TPoint base = ruler->ClientToScreen(100, ruler->Height() - 1);
    EXPECT_NE(ScreenPixel(base), ScreenPixel(ruler->ClientToScreen(100, 2)))
        << "the ruler's base line";

    const TPoint from = a->ClientToScreen(60, 30);
    Mouse(SDL_MOUSEMOTION, from);
    Held = true;
    Mouse(SDL_MOUSEBUTTONDOWN, from);
    Mouse(SDL_MOUSEMOTION, {from.X + 30, from.Y});
    Mouse(SDL_MOUSEMOTION, {from.X + 60, from.Y});
    Shot("timeline-2.png");
    EXPECT_EQ(a->GetPosition().X, 50 + 60);
    Held = false;
    Mouse(SDL_MOUSEBUTTONUP, {from.X + 60, from.Y});
    EXPECT_EQ(list->Codes, (std::vector<int32_t>{0, 1, 2, 4}));
    EXPECT_EQ(a->GetPosition().X, 50) << "the base item keeps its stored time";
}

}  // namespace
}  // namespace kov
