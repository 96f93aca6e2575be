// The tab panel on a real X server (RunOnXvfb.sh) in the light and the dark style set, driven by
// real input sent with xdotool: a click on the third tab shows its page (a pixel of the page
// area in the page's colour), Ctrl+Tab moves on, and a long page in a scroll panel scrolls by the
// wheel. Runs only where the test command set KOV_XVFB_TEST; KOV_SHOT_DIR keeps PNG copies of
// the screenshots.
#include "ControlLibTestUtil.h"
#include "GuiTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxDrawFrameForm.h"
#include "qxFrameControlStyles.h"
#include "qxFrameTabPanel.h"
#include "qxTabOptionsList.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kov {
namespace {

// Runs the same scenario once per style set: it builds a form with five coloured tab pages, sends
// X input through xdotool and compares pixels of a screenshot with the page colours. Input helpers
// take points relative to the form and add kTabFormAt, and the pixel lookup does the same, so both
// depend on the form standing at that position and on a screen kTabScreenW pixels wide. Form is
// shared by the helpers and must exist before any of them settles.
constexpr int kTabScreenW = 640;
constexpr TPoint kTabFormAt{20, 20};

class XvfbTabPanel : public test::GuiAppTest {
protected:
    void Settle()
    {
        // The wait with a null event leaves the event queued for Pump. The 15 turns take at most
        // about 300 ms of waiting, then pending painting is forced out so that a following
        // screenshot shows the final state.
        for (int i = 0; i < 15; ++i) {
            SDL_WaitEventTimeout(nullptr, 20);
            Pump();
        }
        Form->FlushUpdates();
        Form->FrameTick();
        Pump();
    }
    void Xdo(const std::string& args)
    {
        EXPECT_EQ(std::system(("xdotool " + args).c_str()), 0);
        Settle();
    }
    void MoveTo(TPoint local)
    {
        Xdo("mousemove --sync " + std::to_string(kTabFormAt.X + local.X) + " " +
            std::to_string(kTabFormAt.Y + local.Y));
    }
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
        // The raw dump has three bytes per pixel and no header, so local (0, 0) lies at (20 * 640
        // + 20) * 3 = 38460.
        const size_t i =
            size_t(((kTabFormAt.Y + local.Y) * kTabScreenW + kTabFormAt.X + local.X) * 3);
        // A failed or short screenshot gives a value with the top byte set, which no 24-bit page
        // colour can equal.
        if (i + 2 >= rgb.size())
            return 0xFFFFFFFF;
        return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
    }
    static TPoint Local(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint o = c->ClientToScreen(x, y);
        const TPoint r = GetRootControl(c)->ClientToScreen(0, 0);
        return {o.X - r.X, o.Y - r.Y};
    }
    TRef<TDrawFrameForm> Form;
};

TEST_F(XvfbTabPanel, ClicksCtrlTabAndTheWheelInLightAndDark)
{
    KOV_SKIP_WITHOUT_XVFB();
    for (uint8_t theme : {uint8_t(0), uint8_t(1)}) {
        const std::string themeName = theme == 0 ? "light" : "dark";
        SCOPED_TRACE(themeName);
        TStylesStore* store = GetStylesStore(theme);
        auto styles = New<TControlStyles>(store, 96.0f, 96.0f);
        Form = New<TDrawFrameForm>(false);
        Form->Color = store->DefFone;
        const std::string caption = "KovTabs-" + themeName;
        Form->SetCaption(theme == 0 ? u"KovTabs-light" : u"KovTabs-dark");
        Form->SetBounds({kTabFormAt.X, kTabFormAt.Y, kTabFormAt.X + 420, kTabFormAt.Y + 320});
        auto root = New<test::TStyledTestRoot>(Form->RootFrame(), styles.Get());
        root->SetSize(420, 320);
        Form->KeyHandler = [&root](TKeyboardData& key) { root->DispatchKey(key); };

        TFrameTabListHelper* helper = CreateTabListHelper(root->CreateChildFrame(), u"tabs");
        helper->SetBoundsRect({0, 0, 420, 320});
        TFrameTabList* list = helper->GetTabList();
        const char16_t* names[] = {u"General", u"Slides", u"Music", u"Screen", u"Output"};
        TColor32 colours[5];
        for (int i = 0; i < 5; ++i) {
            list->InsertTab(i, names[i]);
            // Red rises by 0x28 per page, so each page is told apart by one pixel: page 2 is
            // 0xFF806040, page 3 is 0xFFA86040.
            colours[i] = 0xFF000000u | TColor32(0x30 + 0x28 * i) << 16 | 0x6040;
            helper->GetPage(i)->SetColor(colours[i]);
        }
        // The third page: a long content in a scroll panel over its top half.
        TFramePanel* third = helper->GetPage(2);
        TFrameScrollPanel* scroll = CreateScrollPanel(third->CreateChildFrame(), u"scroll");
        scroll->SetBoundsRect({10, 10, 250, 150});
        TFramePanel* longPage = CreateFramePanel(scroll->CreateChildFrame(), u"long");
        longPage->SetBoundsRect({0, 0, 220, 900});
        longPage->SetColor(0xFFE0E0C0);
        list->SetActiveControl(list->GetTab(0));
        root->SetActiveControl(helper);

        Form->SetVisible(true);
        // std::system blocks the event loop, so the window has to be up and painted before xdotool
        // searches for it by caption.
        ASSERT_TRUE(PumpUntil([&] { return Form->RepaintCount > 0 && Form->Visible; }));
        ASSERT_EQ(std::system(("xdotool search --sync --name " + caption + " windowfocus --sync")
                                  .c_str()),
                  0);
        Settle();

        TFrameTab* tab3 = list->GetTab(2);
        const TPoint onTab = Local(tab3, tab3->Width() / 2, tab3->Height() / 2);
        MoveTo(onTab);
        Xdo("click 1");
        ASSERT_TRUE(PumpUntil([&] { return list->GetActiveTab() == tab3; }));
        Settle();
        // A point near the lower right corner, away from the scroll panel at the top left, so that
        // the page's own colour shows.
        const TPoint inPage = Local(third, third->Width() - 20, third->Height() - 20);
        auto shot = Shot(themeName + "-third-tab");
        EXPECT_EQ(At(shot, inPage), colours[2] & 0xFFFFFF);

        // A wheel click goes to whatever is under the pointer, so the pointer moves over the
        // scroll panel first. Its content is 900 high in a frame of 140, and scrolling down makes
        // the content's Y negative.
        MoveTo(Local(scroll, 100, 70));
        Xdo("click 5");  // the wheel turned towards the user
        EXPECT_TRUE(PumpUntil([&] { return scroll->Content->GetPosition().Y < 0; }))
            << "the long page scrolls";

        // Makes the tab helper the active control again, since Ctrl+Tab reaches the controls
        // through KeyHandler and root.
        root->SetActiveControl(helper);
        Xdo("key ctrl+Tab");
        EXPECT_TRUE(PumpUntil([&] { return list->GetActiveTab() == list->GetTab(3); }));
        Settle();
        auto next = Shot(themeName + "-ctrl-tab");
        EXPECT_EQ(At(next, Local(helper->GetPage(3), 30, 200)), colours[3] & 0xFFFFFF);

        // The handler holds a reference to the local root, so it is cleared before root goes; the
        // form follows last, leaving the next style set a fresh start.
        Form->KeyHandler = nullptr;
        root.Reset();
        Form->Hide();
        Form.Reset();
        Pump();
    }
}

}  // namespace
}  // namespace kov
