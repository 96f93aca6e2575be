// The input box, the information icon and the small progress bar under a real X server
// (RunOnXvfb.sh), input pushed as SDL events through the whole routing: typing enables the
// input box's Ok and Enter returns the text; a click on the hint icon opens its box; a bar at
// 42.5 % shows the fill and the label in two colours split at the fill edge. Runs only where
// the test command set KOV_XVFB_TEST; KOV_SHOT_DIR keeps the screenshots as PNG files.
#include "ControlLibTestUtil.h"
#include "GuiTestUtil.h"
#include "UiDriver.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qxFrameDialogForm.h"
#include "qxFrameIconHint.h"
#include "qxFrameInputBox.h"
#include "qxFrameSmallProgress.h"
#include "qxStdFrameControls.h"
#include "qxStrings.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kov {
namespace {

class XvfbSmallControls : public test::GuiAppTest {
public:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        // As in the programs: a main window first, so closing a box does not end the run.
        MainWindow = CreateFormServices(1, true);
    }
    void TearDown() override
    {
        if (MainWindow)
            Free(MainWindow);
        if (test::OnXvfb())
            test::GuiAppTest::TearDown();
    }
    // The screen as 0xRRGGBB pixels; kept as name.png under KOV_SHOT_DIR.
    std::vector<uint8_t> Shot(const char* name)
    {
        test::TTempFolder folder;
        const std::string raw = (folder.Path() / "screen.rgb").string();
        EXPECT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + raw).c_str()), 0);
        if (const char* dir = std::getenv("KOV_SHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name +
                         ".png")
                            .c_str());
        std::ifstream in(raw, std::ios::binary);
        SDL_DisplayMode mode{};
        SDL_GetCurrentDisplayMode(0, &mode);
        ScreenW = mode.w;
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static uint32_t PixelOf(const std::vector<uint8_t>& rgb, int32_t w, TPoint p)
    {
        const size_t i = size_t((p.Y * w + p.X) * 3);
        return i + 2 < rgb.size()
                   ? uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]
                   : 0xFFFFFFFFu;
    }
    // Lets the server show what was painted.
    void Settle()
    {
        SDL_Delay(300);
        Pump();
    }
    test::TUiDriver Driver{[this](std::function<void()> f) { Post(std::move(f)); }};
    TFormServices* MainWindow = nullptr;
    int32_t ScreenW = 0;
};

TEST_F(XvfbSmallControls, TypingEnablesTheInputBoxOkAndEnterReturnsTheText)
{
    TInputBoxFrame* box =
        CreateInputBox(u"New folder", u"Name of the new folder:", u"", u"", u"", false);
    box->Validation = &InputBoxOkWhenNotEmpty;
    box->ValidationData = box;
    TFormServices* s = box->FormServices;
    bool okBefore = true, openAfterEnter = false, okAfter = false;
    auto win = [] { return test::TUiDriver::WindowTitled("New folder"); };
    Driver.Script({[&] { return win() != 0; },
                   [&] {
                       // Typed text reaches the active window only: give it the X focus.
                       std::system("xdotool search --sync --name 'New folder' windowfocus --sync");
                       return true;
                   },
                   [&] { return s->IsActive(); },
                   [&] {
                       okBefore = box->OkButton->IsEnabled();
                       test::TUiDriver::Enter(win());
                       return true;
                   },
                   [&] {
                       openAfterEnter = s->IsVisible();
                       // A click into the field, as a user does after the refused Enter (the
                       // text of a consumed key press would be dropped).
                       TFrameControl* edit = box->ValueRow->GetEditor();
                       const TPoint e = edit->ClientToScreen(10, edit->Height() / 2);
                       const TPoint o = s->RootControl->ClientToScreen(0, 0);
                       test::TUiDriver::Click(win(), e.X - o.X, e.Y - o.Y);
                       return true;
                   },
                   [&] {
                       test::TUiDriver::Type(win(), "Trip 2026");
                       return true;
                   },
                   // The text arrives with a later turn of the loop.
                   [&] { return okAfter = box->OkButton->IsEnabled(); },
                   [&] {
                       Settle();
                       Shot("inputbox");
                       test::TUiDriver::Enter(win());
                       return true;
                   }});
    UnicodeString text;
    EXPECT_TRUE(box->Execute(nullptr, text, true));
    EXPECT_FALSE(okBefore) << "Ok enabled with an empty text";
    EXPECT_TRUE(openAfterEnter) << "Enter ended the box while Ok was disabled";
    EXPECT_TRUE(okAfter);
    EXPECT_EQ(text, u"Trip 2026");
    Free(s);
}

TEST_F(XvfbSmallControls, AClickOnTheHintIconOpensItsBox)
{
    TFormServices* s = CreateFormServices(3, true);
    s->SetCaption(u"Hints");
    s->SetClientSize(300, 120);
    TFramePanel* panel = CreateFramePanel(s->RootControl->CreateChildFrame(), u"");
    panel->SetBoundsRect({20, 20, 200, 60});
    TPopupHintHelper* hint = PopupHintHelperOf(panel);
    hint->IconControl->SetPosition(150, 10);
    hint->GetHintLines()->Add(u"Shown while the show plays.");
    hint->GetHintLines()->Add(u"Second line.");
    s->CenterOnScreen();
    s->Show();
    for (int i = 0; i < 200 && !test::TUiDriver::WindowTitled("Hints"); ++i) {
        SDL_WaitEventTimeout(nullptr, 20);
        Pump();
    }
    ASSERT_NE(test::TUiDriver::WindowTitled("Hints"), 0u);
    Settle();
    int32_t boxes = 0;
    // The click opens the box modally; these steps run inside its run.
    Driver.Script({[&] { return test::TUiDriver::WindowTitled("Information") != 0; },
                   [&] {
                       ++boxes;
                       Settle();
                       Shot("hintbox");
                       test::TUiDriver::Escape(test::TUiDriver::WindowTitled("Information"));
                       return true;
                   }});
    const TPoint icon = hint->IconControl->ClientToScreen(8, 8);
    const TPoint o = s->RootControl->ClientToScreen(0, 0);
    test::TUiDriver::Click(test::TUiDriver::WindowTitled("Hints"), icon.X - o.X, icon.Y - o.Y);
    for (int i = 0; i < 300 && boxes == 0; ++i) {
        SDL_WaitEventTimeout(nullptr, 20);
        Pump();
    }
    Settle();
    EXPECT_EQ(boxes, 1);
    Free(s);
}

TEST_F(XvfbSmallControls, ABarAt42Point5ShowsFillAndLabelColoursSplitAtTheEdge)
{
    TFormServices* s = CreateFormServices(3, true);
    auto* d = CreateDialogForm<TFrameDialogForm>(s->RootControl);
    d->AddCancelButton();
    s->SetCaption(u"Progress");
    d->SetClientSize(300, 100);
    s->SetClientSize(d->Width(), d->Height());
    TFrameSmallProgress* bar = CreateSmallProgress(d->GetClientPanel()->CreateChildFrame());
    bar->SetBoundsRect({20, 30, 220, 52});
    bar->SetPercent(42.5f);
    // A caption wide enough to straddle the fill edge (the percentage alone sits right of it).
    bar->Caption = u"Publishing the show: 42.5 %";
    bar->UpdateLabel(true);
    s->CenterOnScreen();
    std::vector<uint8_t> rgb;
    Driver.Script({[&] { return test::TUiDriver::WindowTitled("Progress") != 0; },
                   [&] {
                       Settle();
                       rgb = Shot("smallprogress");
                       test::TUiDriver::Escape(test::TUiDriver::WindowTitled("Progress"));
                       return true;
                   }});
    s->ShowModal(nullptr);
    ASSERT_FALSE(rgb.empty());
    const int32_t edge = bar->GetFillEighths() / 8;  // 1 + 198 x 0.425 = 85.15: column 85
    ASSERT_EQ(edge, 85);
    auto at = [&](int32_t x, int32_t y) { return PixelOf(rgb, ScreenW, bar->ClientToScreen(x, y)); };
    const int32_t mid = bar->Height() / 2;
    EXPECT_EQ(at(5, mid), 0x2F7FD8u) << "the fill colour left of the edge";
    EXPECT_EQ(at(bar->Width() - 5, mid), 0xE6E6E6u) << "the empty colour right of it";
    // The label straddles the edge: white strokes only left of it, dark ones only right.
    int32_t whiteLeft = 0, darkLeft = 0, whiteRight = 0, darkRight = 0;
    for (int32_t y = 3; y < bar->Height() - 3; ++y)
        for (int32_t x = 2; x < bar->Width() - 2; ++x) {
            if (x == edge)
                continue;
            const uint32_t p = at(x, y);
            const int32_t r = p >> 16, g = (p >> 8) & 255, b = p & 255;
            // Left of the edge the fill is blue (red 47): white strokes raise the red; right
            // of it the face is grey 230: white strokes would rise above it.
            const bool white = x < edge ? r > 150 : (r > 240 && g > 240 && b > 240);
            const bool dark = r < 120 && g < 120 && b < 120;
            (x < edge ? whiteLeft : whiteRight) += white;
            (x < edge ? darkLeft : darkRight) += dark;
        }
    EXPECT_GT(whiteLeft, 3) << "the label in white over the fill";
    EXPECT_GT(darkRight, 3) << "the label in black over the empty part";
    EXPECT_EQ(darkLeft, 0);
    EXPECT_EQ(whiteRight, 0);
    Free(s);
}

}  // namespace
}  // namespace kov
