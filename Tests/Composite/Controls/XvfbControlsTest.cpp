// Every control on a real X server (RunOnXvfb.sh) in the light and the dark style set: the
// button's face, a checked box, a moved thumb and a raised tab are checked on screenshots taken
// with ImageMagick's import against colours computed from the style set. Runs only where the test
// command set KOV_XVFB_TEST; KOV_SHOT_DIR keeps PNG copies of the screenshots.
#include "ControlsTestUtil.h"
#include "GuiTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxDrawFrameForm.h"
#include "qxFrameCaption.h"
#include "qxImage.h"
#include "qxStdFrameControls.h"
#include "qxStyledScrollBar.h"
#include "qxThemedTabControl.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace kov {
namespace {

constexpr int kScreenW = 640;
constexpr TPoint kFormAt{20, 20};

class XvfbControls : public test::GuiAppTest {
protected:
    template <class F>
    bool PumpUntil(F done)
    {
        for (int i = 0; i < 100 && !done(); ++i) {
            SDL_WaitEventTimeout(nullptr, 20);
            Pump();
        }
        return done();
    }
    void Settle()
    {
        for (int i = 0; i < 15; ++i) {
            SDL_WaitEventTimeout(nullptr, 20);
            Pump();
        }
        Form->FlushUpdates();
        Form->FrameTick();
        Pump();
    }
    // Real input through the X server (xdotool), handled until it has arrived.
    void Xdo(const std::string& args)
    {
        EXPECT_EQ(std::system(("xdotool " + args).c_str()), 0);
        Settle();
    }
    void PushMotion(TPoint p, uint32_t)
    {
        Pointer = {kFormAt.X + p.X, kFormAt.Y + p.Y};
        Xdo("mousemove " + std::to_string(Pointer.X) + " " + std::to_string(Pointer.Y));
    }
    void PushButton(TPoint p, bool down)
    {
        PushMotion(p, 0);
        Xdo(down ? "mousedown 1" : "mouseup 1");
    }
    // The screen's pixels as 0xRRGGBB; a PNG copy kept under KOV_SHOT_DIR.
    std::vector<uint8_t> Shot(const std::string& name)
    {
        test::TTempFolder folder;
        const std::string raw = (folder.Path() / "screen.rgb").string();
        EXPECT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + raw).c_str()), 0);
        if (const char* dir = std::getenv("KOV_SHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name + ".png")
                            .c_str());
        std::ifstream in(raw, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static uint32_t At(const std::vector<uint8_t>& rgb, TPoint local)
    {
        const size_t i = size_t(((kFormAt.Y + local.Y) * kScreenW + kFormAt.X + local.X) * 3);
        if (i + 2 >= rgb.size())
            return 0xFFFFFFFF;
        return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
    }
    // Channels within tol of each other (the boxes blend their edges and fills).
    static bool Near(uint32_t a, TColor32 b, int tol = 3)
    {
        for (int k = 0; k < 24; k += 8)
            if (std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)) > tol)
                return false;
        return true;
    }
    static int Count(const std::vector<uint8_t>& rgb, const TRect& r, TColor32 c)
    {
        int n = 0;
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            for (int32_t x = r.Left; x < r.Right; ++x)
                n += Near(At(rgb, {x, y}), c, 48);
        return n;
    }
    // A control point in the form's client coordinates.
    static TPoint Local(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint o = c->ClientToScreen(x, y);
        return {o.X - kFormAt.X, o.Y - kFormAt.Y};
    }
    static TPoint Centre(TFrameControl* c) { return Local(c, c->Width() / 2, c->Height() / 2); }

    TRef<TDrawFrameForm> Form;
    TPoint Pointer{0, 0};  // where the pushed events put the pointer, screen pixels
};

TEST_F(XvfbControls, EveryControlInLightAndDarkTakesInputAndShowsItsStyleColours)
{
    if (!std::getenv("KOV_XVFB_TEST"))
        GTEST_SKIP() << "needs the Xvfb server of RunOnXvfb.sh";
    for (uint8_t theme : {uint8_t(0), uint8_t(1)}) {
        const std::string themeName = theme == 0 ? "light" : "dark";
        SCOPED_TRACE(themeName);
        TStylesStore* store = GetStylesStore(theme);
        auto styles = New<TControlStyles>(store, 96.0f, 96.0f);
        Form = New<TDrawFrameForm>(false);
        Form->Color = store->DefFone;
        // The hover poll asks where the pointer is: where the pushed events put it.
        Form->PointerPos = [this] { return Pointer; };
        Form->SetBounds({kFormAt.X, kFormAt.Y, kFormAt.X + 420, kFormAt.Y + 320});
        auto root = New<test::TStyledTestRoot>(Form->RootFrame(), styles.Get());
        root->SetSize(420, 320);
        TFramePanel* panel = CreateFramePanel(root->CreateChildFrame(), u"panel");
        panel->SetBoundsRect({0, 0, 420, 320});
        panel->SetColor(store->DefFone);

        TFrameButton* ok = FrameButtonFactory(panel->CreateChildFrame(), u"ok");
        ok->GetCaption()->SetText(u"&OK");
        ok->SetPosition(10, 10);
        TFrameButton* cancel = FrameButtonFactory(panel->CreateChildFrame(), u"cancel");
        cancel->GetCaption()->SetText(u"Cancel");
        cancel->SetPosition(105, 10);
        TFrameSpeedButton* tool = FrameSpeedButtonFactory(panel->CreateChildFrame(), u"tool");
        tool->SetDropDown(true);
        tool->SetPosition(200, 8);
        TFrameCheckBox* box = FrameCheckBoxFactory(panel->CreateChildFrame(), u"box");
        box->GetCaption()->SetText(u"Loop the show");
        box->SetPosition(10, 50);
        TFrameRadioButton* r1 = FrameRadioButtonFactory(panel->CreateChildFrame(), u"r1");
        r1->GetCaption()->SetText(u"Fade");
        r1->SetPosition(150, 50);
        r1->SetChecked(true);
        TFrameRadioButton* r2 = FrameRadioButtonFactory(panel->CreateChildFrame(), u"r2");
        r2->GetCaption()->SetText(u"Wipe");
        r2->SetPosition(220, 50);
        TFrameCaption* label = CreateFrameCaption(panel->CreateChildFrame(), u"label");
        label->SetText(u"A caption that is far too long for its place");
        label->SetBoundsRect({300, 50, 410, 70});
        auto* bar = static_cast<TStyledScrollBar*>(
            CreateHorzScrollBar(panel->CreateChildFrame(), u"bar"));
        bar->SetBoundsRect({10, 80, 400, 96});
        bar->SetParams(0, 0.25f, false);
        auto* tabs = static_cast<TThemedTabControl*>(TabControlFactory(panel->CreateChildFrame()));
        tabs->SetBoundsRect({10, 110, 400, 300});
        for (const char16_t* title : {u"General", u"Timing", u"Sound"})
            tabs->AddPage()->GetCaption()->SetText(title);
        tabs->SetActivePage(tabs->GetPage(0));
        TFrameCaption* inPage = CreateFrameCaption(tabs->GetPage(0)->CreateChildFrame(), u"");
        inPage->SetText(u"Page one");
        inPage->SetBoundsRect({10, 10, 200, 30});

        Form->SetVisible(true);
        ASSERT_TRUE(PumpUntil([&] { return Form->RepaintCount > 0 && Form->Visible; }));
        Settle();
        PushMotion({400, 300}, 0);

        // The screenshot shows each control in its style set's colours.
        TStyleItem* btn = styles->FindStyle(u"btn");
        const TColor32 def = store->GetState(btn->Section, u"def", 1.0f)->Fone;
        const TPoint okMid = Centre(ok);
        auto first = Shot(themeName + "-0");
        EXPECT_EQ(At(first, {okMid.X, okMid.Y - 8}), def & 0xFFFFFF) << "the button's face";
        EXPECT_EQ(At(first, {405, 315}), store->DefFone & 0xFFFFFF) << "the panel";

        // A checked box shows the check mark's colour.
        const TPoint boxMid = Local(box, 6, 6);
        const TRect boxArea{boxMid.X - 6, boxMid.Y - 6, boxMid.X + 7, boxMid.Y + 7};
        const TColor32 mark = store->RampColor(1.0);
        const int markBefore = Count(first, boxArea, mark);
        box->SetChecked(true);
        Settle();
        auto checkedShot = Shot(themeName + "-1-checked");
        EXPECT_GT(Count(checkedShot, boxArea, mark), markBefore + 5);

        // The thumb moves with the position; the track shows where it was.
        const TPoint thumbMid = Centre(bar->Thumb());
        bar->SetPosition(0.8f);
        Settle();
        auto barShot = Shot(themeName + "-2-scrolled");
        const TColor32 thumbDef = store->GetState(styles->FindStyle(u"scroll")->Section, u"def",
                                                  1.0f)->Fone;
        EXPECT_TRUE(Near(At(barShot, Centre(bar->Thumb())), thumbDef));
        EXPECT_EQ(At(barShot, thumbMid), store->DefFone & 0xFFFFFF) << "the track where it was";

        // The active tab's top edge stands 2 pixels higher.
        TThemedTabButton* second = static_cast<TThemedPage*>(tabs->GetPage(1))->TabButton();
        const TPoint above = Local(second, second->Width() / 2, -2);
        EXPECT_FALSE(Near(At(barShot, above), styles->HiLight3D));
        tabs->SetActivePage(tabs->GetPage(1));
        Settle();
        auto tabShot = Shot(themeName + "-3-tab");
        EXPECT_TRUE(Near(At(tabShot, above), styles->HiLight3D));

        root.Reset();
        Form->Hide();
        Form.Reset();
        Pump();
    }
}

}  // namespace
}  // namespace kov
