// Every control on a real X server (RunOnXvfb.sh) in the light and the dark style set, driven by
// real input sent with xdotool: a motion turns a button to its "hot" face, a click checks a box, a
// drag moves the thumb and scrolls, a click and Ctrl+Tab raise tabs. Each step is checked on a
// screenshot taken with ImageMagick's import against colours computed from the style set. Runs
// only where the test command set KOV_XVFB_TEST; KOV_SHOT_DIR keeps PNG copies of the screenshots.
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

// Moves a caption along with a scroll bar's position, as an owner scrolls its content.
class TScrollFollower : public TEventHandler {
public:
    TScrollFollower(TFrameScrollBar* bar, TFrameControl* content) : Bar(bar), Content(content)
    {
        bar->GetEvents()->Add(fcChange, this);
    }
    void HandleEvent(TRefObject*, int32_t, void*) override
    {
        Content->SetPosition(10 + int32_t(Bar->Position() * 300), Content->GetPosition().Y);
    }
    TFrameScrollBar* Bar;
    TFrameControl* Content;
};

class XvfbControls : public test::GuiAppTest {
protected:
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
    // The pointer to p (form client pixels), the left button down or up, a click. A move to
    // where the pointer already is sends nothing (xdotool would wait for it to move).
    void PushMotion(TPoint p)
    {
        if (p.X == Pointer.X && p.Y == Pointer.Y)
            return;
        Pointer = p;
        Xdo("mousemove --sync " + std::to_string(kFormAt.X + p.X) + " " +
            std::to_string(kFormAt.Y + p.Y));
    }
    void Press(TPoint p)
    {
        PushMotion(p);
        Xdo("mousedown 1");
    }
    void Release(TPoint p)
    {
        PushMotion(p);
        Xdo("mouseup 1");
    }
    void Click(TPoint p)
    {
        Press(p);
        Release(p);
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
    TPoint Pointer{-1, -1};
};

TEST_F(XvfbControls, RealInputDrivesEveryControlInLightAndDark)
{
    KOV_SKIP_WITHOUT_XVFB();
    for (uint8_t theme : {uint8_t(0), uint8_t(1)}) {
        const std::string themeName = theme == 0 ? "light" : "dark";
        SCOPED_TRACE(themeName);
        TStylesStore* store = GetStylesStore(theme);
        auto styles = New<TControlStyles>(store, 96.0f, 96.0f);
        Form = New<TDrawFrameForm>(false);
        Form->Color = store->DefFone;
        const std::string caption = "KovControls-" + themeName;
        Form->SetCaption(theme == 0 ? u"KovControls-light" : u"KovControls-dark");
        Form->SetBounds({kFormAt.X, kFormAt.Y, kFormAt.X + 420, kFormAt.Y + 320});
        auto root = New<test::TStyledTestRoot>(Form->RootFrame(), styles.Get());
        root->SetSize(420, 320);
        // Keys go to the focused control, as the programs' forms route them.
        Form->KeyHandler = [&root](TKeyboardData& key) { root->DispatchKey(key); };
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
        // The bar scrolls a caption along the strip under it.
        TFrameCaption* scrolled = CreateFrameCaption(panel->CreateChildFrame(), u"scrolled");
        scrolled->SetText(u"Scrolled");
        scrolled->SetBoundsRect({10, 96, 80, 108});
        auto follow = New<TScrollFollower>(bar, scrolled);
        auto* tabs = static_cast<TThemedTabControl*>(TabControlFactory(panel->CreateChildFrame()));
        tabs->SetBoundsRect({10, 112, 400, 300});
        for (const char16_t* title : {u"General", u"Timing", u"Sound"})
            tabs->AddPage()->GetCaption()->SetText(title);
        tabs->SetActivePage(tabs->GetPage(0));
        TFrameCaption* inPage = CreateFrameCaption(tabs->GetPage(0)->CreateChildFrame(), u"");
        inPage->SetText(u"Page one");
        inPage->SetBoundsRect({10, 10, 200, 30});
        TFrameCheckBox* inTiming = FrameCheckBoxFactory(tabs->GetPage(1)->CreateChildFrame(), u"");
        inTiming->GetCaption()->SetText(u"Advance by itself");
        inTiming->SetPosition(10, 10);

        Form->SetVisible(true);
        ASSERT_TRUE(PumpUntil([&] { return Form->RepaintCount > 0 && Form->Visible; }));
        ASSERT_EQ(std::system(("xdotool search --sync --name " + caption + " windowfocus --sync")
                                  .c_str()),
                  0);
        PushMotion({415, 315});

        // The button's face: its "def" colour, and "hot" under the pointer.
        TStyleItem* btn = styles->FindStyle(u"btn");
        const TColor32 def = store->GetState(btn->Section, u"def", 1.0f)->Fone;
        const TColor32 hot = store->GetState(btn->Section, u"hot", 1.0f)->Fone;
        ASSERT_NE(def & 0xFFFFFF, hot & 0xFFFFFF);
        const TPoint face = Local(ok, ok->Width() / 2, ok->Height() / 2 - 8);
        auto first = Shot(themeName + "-0");
        EXPECT_EQ(At(first, face), def & 0xFFFFFF) << "the button's face";
        EXPECT_EQ(At(first, {405, 315}), store->DefFone & 0xFFFFFF) << "the panel";
        PushMotion(Centre(ok));
        auto hotShot = Shot(themeName + "-1-hot");
        EXPECT_TRUE(Near(At(hotShot, face), hot, 1)) << "the hot face under the pointer";
        EXPECT_EQ(At(hotShot, Local(cancel, cancel->Width() / 2, cancel->Height() / 2 - 8)),
                  def & 0xFFFFFF)
            << "the other button stays";

        // A click on the box checks it: the check mark's colour appears.
        const TPoint boxMid = Local(box, 6, 6);
        const TRect boxArea{boxMid.X - 6, boxMid.Y - 6, boxMid.X + 7, boxMid.Y + 7};
        const TColor32 mark = store->RampColor(1.0);
        const int markBefore = Count(hotShot, boxArea, mark);
        Click(boxMid);
        EXPECT_TRUE(box->GetChecked());
        auto checkedShot = Shot(themeName + "-2-checked");
        EXPECT_GT(Count(checkedShot, boxArea, mark), markBefore + 5);

        // A drag moves the thumb and scrolls; the track shows where it was.
        const TPoint from = Centre(bar->Thumb());
        Press(from);
        PushMotion({from.X + 60, from.Y});
        PushMotion({from.X + 150, from.Y + 4});
        Release({from.X + 150, from.Y + 4});
        PushMotion({415, 315});
        EXPECT_GT(bar->Position(), 0.4f) << "scrolled by the drag";
        EXPECT_GT(scrolled->GetPosition().X, 100) << "the bar told its owner, which scrolled";
        const TPoint to = Centre(bar->Thumb());
        EXPECT_NEAR(to.X - from.X, 150, 2) << "the thumb stays under the pointer";
        auto barShot = Shot(themeName + "-3-dragged");
        const TColor32 thumbDef =
            store->GetState(styles->FindStyle(u"scroll")->Section, u"def", 1.0f)->Fone;
        EXPECT_TRUE(Near(At(barShot, to), thumbDef)) << "the thumb where it went";
        EXPECT_EQ(At(barShot, from), store->DefFone & 0xFFFFFF) << "the track where it was";

        // A click raises "Timing": its top edge stands 2 pixels higher in the light edge colour.
        auto tabTop = [&](int i) {
            TThemedTabButton* b = static_cast<TThemedPage*>(tabs->GetPage(i))->TabButton();
            return Local(b, b->Width() / 2, -2);
        };
        EXPECT_FALSE(Near(At(barShot, tabTop(1)), styles->HiLight3D));
        Click(Local(static_cast<TThemedPage*>(tabs->GetPage(1))->TabButton(), 10, 10));
        EXPECT_EQ(tabs->GetActivePage(), tabs->GetPage(1));
        auto tabShot = Shot(themeName + "-4-tab-clicked");
        EXPECT_TRUE(Near(At(tabShot, tabTop(1)), styles->HiLight3D));
        TThemedTabButton* timing = static_cast<TThemedPage*>(tabs->GetPage(1))->TabButton();
        EXPECT_TRUE(Near(At(tabShot, Local(timing, -2, timing->Height() / 2)), styles->HiLight3D))
            << "the raised tab's left edge, over its neighbour";
        EXPECT_TRUE(Near(At(tabShot, Local(timing, timing->Width() + 1, timing->Height() / 2)),
                         styles->DefFrameColor))
            << "and its right edge";
        EXPECT_FALSE(Near(At(tabShot, tabTop(2)), styles->HiLight3D));

        // With the focus on a box of the page, Ctrl+Tab raises the next tab.
        Click(Local(inTiming, 6, 6));
        ASSERT_TRUE(inTiming->Focused());
        Xdo("key ctrl+Tab");
        EXPECT_EQ(tabs->GetActivePage(), tabs->GetPage(2));
        auto keyShot = Shot(themeName + "-5-ctrl-tab");
        EXPECT_TRUE(Near(At(keyShot, tabTop(2)), styles->HiLight3D));
        EXPECT_FALSE(Near(At(keyShot, tabTop(1)), styles->HiLight3D));

        follow.Reset();
        Form->KeyHandler = nullptr;
        root.Reset();
        Form->Hide();
        Form.Reset();
        Pump();
    }
}

}  // namespace
}  // namespace kov
