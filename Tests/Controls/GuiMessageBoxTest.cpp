// Message boxes and dialogs in real windows, input pushed as SDL events through the whole
// routing: under SDL's offscreen driver (Gui*) and under a real X server (Xvfb*, only where the
// test command set KOV_XVFB_TEST; KOV_SHOT_DIR keeps the screenshot as a PNG). A box with an
// icon and two buttons answers Enter 0, Escape 1 and its close box 1; hostile texts still
// show and answer; a dialog whose Ok is disabled ignores Enter.
#include "ControlLibTestUtil.h"
#include "GuiTestUtil.h"
#include "UiDriver.h"
#include "qxDrawFormServices.h"
#include "qxFrameDialogForm.h"
#include "qxFrameMessageBox.h"
#include "qxStdFrameControls.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kov {
namespace {

class MessageBoxWindows : public test::GuiAppTest {
public:
    void SetUp() override
    {
        Xvfb = std::string(testing::UnitTest::GetInstance()->current_test_suite()->name())
                   .rfind("Xvfb", 0) == 0;
        if (Xvfb && !test::OnXvfb())
            GTEST_SKIP() << "needs the Xvfb server of RunOnXvfb.sh";
        test::GuiAppTest::SetUp();
        // Both programs make their main window before any box; without it the first box would
        // be the last form of the process, and disposing the last form ends the application:
        // every later modal run would then end at once.
        MainWindow = CreateFormServices(1, true);
    }
    void TearDown() override
    {
        if (MainWindow)
            Free(MainWindow);
        test::GuiAppTest::TearDown();
    }
    test::TUiDriver Driver{[this](std::function<void()> f) { Post(std::move(f)); }};
    // Waits (inside the modal run) for the window titled title, then pushes input into it.
    std::function<bool()> Into(const char* title, std::function<void(uint32_t)> push)
    {
        return [title, push] {
            const uint32_t w = test::TUiDriver::WindowTitled(title);
            if (w)
                push(w);
            return w != 0;
        };
    }
    int32_t AskWith(const UnicodeString& text, std::function<void(uint32_t)> push)
    {
        // The answer must come from the input: a run that ended before the box showed would
        // give the escape index too.
        bool pushed = false;
        Driver.Script({Into("Question", [&pushed, push](uint32_t w) {
            pushed = true;
            push(w);
        })});
        TIconRef icon;
        GetMessageIcon(icon, 3);
        const int32_t answer =
            ShowMessageBox(nullptr, text, u"Question", {u"&Yes", u"&No"}, icon, 0, 1);
        EXPECT_TRUE(pushed) << "the box ended before it was shown";
        return answer;
    }
    bool Xvfb = false;
    TFormServices* MainWindow = nullptr;
};

class GuiMessageBox : public MessageBoxWindows {};
class XvfbMessageBox : public MessageBoxWindows {};

void AnswersEnterEscapeAndTheCloseBox(MessageBoxWindows& t)
{
    EXPECT_EQ(t.AskWith(u"Save the changes to the project?", test::TUiDriver::Enter), 0);
    EXPECT_EQ(t.AskWith(u"Save the changes to the project?", test::TUiDriver::Escape), 1);
    EXPECT_EQ(t.AskWith(u"Save the changes to the project?", test::TUiDriver::CloseBox), 1);
}

TEST_F(GuiMessageBox, AnswersEnterEscapeAndTheCloseBox)
{
    AnswersEnterEscapeAndTheCloseBox(*this);
}

TEST_F(XvfbMessageBox, AnswersEnterEscapeAndTheCloseBox)
{
    AnswersEnterEscapeAndTheCloseBox(*this);
}

// Each text answers Enter, the longest also Escape.
TEST_F(GuiMessageBox, HostileTextsShowAndTheBoxStillAnswers)
{
    const UnicodeString texts[] = {
        UnicodeString(100000, u'x'),
        u"bell\x07 nul\x01 esc\x1B tab\t del\x7F",
        u"half \xD800 pair \xDC00 end \xD83D",
        u"\n\n\r\r\n\n\r",
        u"C:\\Shows\\trip.kov\r\nThe file could not be read.\r\n\r\n&&&&",
    };
    for (const UnicodeString& text : texts) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(AskWith(text, test::TUiDriver::Enter), 0);
    }
    EXPECT_EQ(AskWith(texts[0], test::TUiDriver::Escape), 1);
}

// A line that would make the box wider than the screen is cut: its button stays on the screen.
TEST_F(GuiMessageBox, AnEnormousWordIsCutSoTheBoxFitsTheScreen)
{
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    TIconRef icon;
    GetMessageIcon(icon, 1);
    const TMessageBoxParts parts = CreateMessageBox(
        nullptr, UnicodeString(100000, u'x'), u"Error", u"", {u"Ok"}, false, icon, 0, 0);
    EXPECT_LE(parts.Box->Width(), usable.w);
    EXPECT_GT(parts.Box->Width(), usable.w * 3 / 4) << "the line should take the room there is";
    Free(parts.Services);
}

void ADialogWithOkDisabledIgnoresEnter(MessageBoxWindows& t)
{
    TFormServices* s = CreateFormServices(3, true);
    auto* d = CreateDialogForm<TFrameDialogForm>(s->RootControl);
    TFrameButton* ok = d->AddOkButton();
    d->AddCancelButton();
    s->SetCaption(u"Options");
    d->SetClientSize(300, 120);
    s->SetClientSize(d->Width(), d->Height());
    ok->SetEnabled(false);
    // The content has the focus, as in every dialog (a focused button would take Enter).
    d->GetClientPanel()->SetFocus();
    int32_t stillOpen = 0;
    t.Driver.Script({t.Into("Options", test::TUiDriver::Enter),
                     [&] {
                         stillOpen += s->IsVisible();
                         return true;
                     },
                     t.Into("Options", test::TUiDriver::Escape)});
    EXPECT_FALSE(s->ShowModal(nullptr));
    EXPECT_EQ(stillOpen, 1) << "Enter ended the dialog while Ok was disabled";
    ok->SetEnabled(true);
    t.Driver.Script({t.Into("Options", test::TUiDriver::Enter)});
    EXPECT_TRUE(s->ShowModal(nullptr));
    Free(s);
}

TEST_F(GuiMessageBox, ADialogWithOkDisabledIgnoresEnter)
{
    ADialogWithOkDisabledIgnoresEnter(*this);
}

TEST_F(XvfbMessageBox, ADialogWithOkDisabledIgnoresEnter)
{
    ADialogWithOkDisabledIgnoresEnter(*this);
}

// The screen's pixels as 0xRRGGBB (import of the root window).
std::vector<uint8_t> Screenshot(int32_t& w, int32_t& h)
{
    test::TTempFolder folder;
    const std::string raw = (folder.Path() / "screen.rgb").string();
    EXPECT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + raw).c_str()), 0);
    if (const char* dir = std::getenv("KOV_SHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/messagebox.png").c_str());
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
    SDL_DisplayMode mode{};
    SDL_GetCurrentDisplayMode(0, &mode);
    w = mode.w;
    h = mode.h;
    return rgb;
}

TEST_F(XvfbMessageBox, TheButtonRowShowsTheDefaultColourAndTheIconAreaDoesNot)
{
    TIconRef icon;
    GetMessageIcon(icon, 1);
    ASSERT_TRUE(icon.Image) << "the error icon of the icon container";
    bool checked = false;
    TMessageBoxParts parts = CreateMessageBox(nullptr, u"The show could not be saved.", u"Error",
                                              u"", {u"Retry", u"Cancel"}, checked, icon, 0, 1);
    TFrameMessageBox* box = parts.Box;
    int32_t matches = 0, iconMatches = 0, samples = 0;
    TColor32 def = 0;
    Driver.Script({[&] {
                       Pump();
                       return test::TUiDriver::WindowTitled("Error") != 0;
                   },
                   [&] {
                       // Give the server a moment to show the painted frame.
                       SDL_Delay(300);
                       Pump();
                       return true;
                   },
                   [&] {
                       int32_t sw = 0, sh = 0;
                       const std::vector<uint8_t> rgb = Screenshot(sw, sh);
                       auto at = [&](TPoint p) -> uint32_t {
                           const size_t i = size_t((p.Y * sw + p.X) * 3);
                           return i + 2 < rgb.size()
                                      ? uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 |
                                            rgb[i + 2]
                                      : 0xFFFFFFFFu;
                       };
                       def = box->GetStyles()->DefFone & 0xFFFFFF;
                       // Left of the buttons, in the button row.
                       TFramePanel* row = box->ButtonPanel;
                       for (int32_t x = 2; x < 40; x += 4)
                           for (int32_t y = 2; y < row->Height() - 2; y += 4) {
                               ++samples;
                               matches += at(row->ClientToScreen(x, y)) == def;
                           }
                       for (int32_t x = 4; x < box->Icon->Width() - 4; x += 3)
                           for (int32_t y = 4; y < box->Icon->Height() - 4; y += 3)
                               iconMatches += at(box->Icon->ClientToScreen(x, y)) == def;
                       return true;
                   },
                   [&] {
                       test::TUiDriver::Enter(test::TUiDriver::WindowTitled("Error"));
                       return true;
                   }});
    const bool ended = parts.Services->ShowModal(nullptr);
    EXPECT_TRUE(ended);
    EXPECT_EQ(box->Result, 0);
    EXPECT_GT(samples, 20);
    EXPECT_EQ(matches, samples) << "the button row in the \"def\" colour " << std::hex << def;
    EXPECT_LT(iconMatches, 5) << "the icon is drawn there";
    Free(parts.Services);
}

}  // namespace
}  // namespace kov
