// Number fields and the media tracker under a real X server (RunOnXvfb.sh), input pushed as SDL
// events: a drag over a field's caption changes its number, the slider combo's popup opens under
// its field and a drag on its thumb writes live, and the screen shows the tracker's thumb where
// its position puts it. Runs only where the test command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR
// keeps the screenshot as a PNG.
#include "ControlLibTestUtil.h"
#include "GuiTestUtil.h"
#include "UiDriver.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qxFloatEditHelper.h"
#include "qxFrameEdit.h"
#include "qxFrameMediaControls.h"
#include "qxFrameSliderCombobox.h"
#include "qxImage.h"
#include "qxPopupForm.h"
#include "SysBitmap.h"
#include "SysLock.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kov {
namespace {

// Builds one form with a drag field, a slider combo and a media tracker, then works them in turn
// with pushed SDL records. Expected places are computed from the controls' own geometry and turned
// into window coordinates by FormPoint. For the popup's drag the real X pointer is moved along as
// well. The steps build on each other: the 50 left by the first drag is what the slider shows at
// the end, and the popup is closed before the screen is captured.
class XvfbNumberFields : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
    }
    void TearDown() override
    {
        // TearDown runs after a skip too; the base set-up hasn't been done in that case.
        if (!test::OnXvfb())
            return;
        Free(Form);
        Pump();
        test::GuiAppTest::TearDown();
    }
    void Settle()
    {
        // SDL only waits here and leaves the event for Pump; the five rounds idle for at most
        // about 50 ms.
        for (int i = 0; i < 5; ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
    }
    // The control's point in its form's client coordinates.
    TPoint FormPoint(TFrameControl* c, int32_t x, int32_t y)
    {
        // The origin comes from the control's own root, so this works for controls in the popup as
        // well as for those on the main form.
        const TPoint s = c->ClientToScreen(x, y);
        const TPoint o = GetRootControl(c)->ClientToScreen(0, 0);
        return {s.X - o.X, s.Y - o.Y};
    }
    // While a window holds the capture SDL follows the real pointer too: put it where the
    // pushed records say it is.
    void RealPointer(TPoint screen)
    {
        const std::string cmd =
            "xdotool mousemove " + std::to_string(screen.X) + " " + std::to_string(screen.Y);
        // A failure ends only this helper; the test continues.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    TDrawFormServices* Form = nullptr;
};

TEST_F(XvfbNumberFields, DragsChangeNumbersAndTheThumbShowsWhereItIs)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({40, 40, 400, 300});
    Form->SetCaption(u"KovNumberFields");
    TFrameControl* root = Form->RootControl;
    TFramePanel* caption = CreateFramePanel(root->CreateChildFrame(), u"caption");
    caption->SetBoundsRect({10, 10, 90, 34});
    caption->SetColor(0xFFD8E4F0);
    caption->SetCaption(u"Opacity");
    TFrameEdit* number = CreateFrameEdit(root->CreateChildFrame());
    // The given height is zero; the checks further down ask the field for its Height() instead of
    // assuming one.
    number->SetBoundsRect({100, 10, 200, 10});
    number->SetText(u"10");
    TFloatEditHelper* drag = AttachDragHandle(number, caption, 0, 0, true);
    ASSERT_TRUE(drag);

    TFrameEdit* combo = CreateFrameEdit(root->CreateChildFrame());
    combo->SetBoundsRect({10, 60, 150, 60});
    combo->SetText(u"20");
    TSliderComboHelper* slider = AttachSliderCombo(nullptr, combo);
    // Makes the slider write into the field during the drag, which is checked below before the
    // button is released.
    slider->LiveApply = true;

    TFrameMediaTracker* tracker = CreateMediaTracker(root->CreateChildFrame(), 1, 1);
    tracker->SetBoundsRect({10, 200, 310, 216});
    tracker->SetPosition(0.75);
    // The two buttons take part only in the screenshots; no check reads them.
    TFrameMediaButton* play = CreateMediaButton(root->CreateChildFrame(), 1);
    play->SetPosition(10, 230);
    TFrameMediaButton* pause = CreateMediaButton(root->CreateChildFrame(), 1);
    pause->SetPosition(34, 230);
    pause->SetImageIndex(mlPause);

    Form->Show();
    const uint32_t win = test::TUiDriver::WindowOf(Form);
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(win);
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovNumberFields windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));

    // A drag over the caption: one unit per pixel.
    test::TUiDriver::Drag(win, {30, 22}, {70, 22});
    // The drag runs 40 pixels to the right inside the caption, so 10 + 40 = 50.
    ASSERT_TRUE(PumpUntil([&] { return number->GetText() == u"50"; }))
        << "got " << std::string(number->GetText().begin(), number->GetText().end());
    EXPECT_FALSE(drag->IsDragging());

    // The slider combo opens from its drop-down button, under the field.
    const TRect button = combo->Layout.Parts[1].Rect;
    // The middle of the button's rectangle, turned from field into window coordinates.
    const TPoint at = FormPoint(combo, (button.Left + button.Right) / 2,
                                (button.Top + button.Bottom) / 2);
    test::TUiDriver::Click(win, at.X, at.Y);
    // PopupForm can still be null before the first opening, so it is tested first.
    ASSERT_TRUE(PumpUntil([&] { return slider->PopupForm && slider->PopupForm->IsShown(); }));
    TFormServices* popup = slider->PopupForm->FormServices;
    const TRect pb = TFormServices::GetBoundsRect(popup);
    const TPoint under = combo->ClientToScreen(0, combo->Height());
    // Both sides are screen coordinates: the popup's top left corner meets the field's bottom left
    // corner.
    EXPECT_EQ(pb.Left, under.X);
    EXPECT_EQ(pb.Top, under.Y);
    TFrameMediaTracker* thumb = slider->Tracker();
    ASSERT_TRUE(thumb);
    const uint32_t popupWin = test::TUiDriver::WindowOf(popup);
    // The popup has a window of its own, and the records of its drag must carry that id instead of
    // the main form's.
    ASSERT_NE(popupWin, 0u);
    Settle();
    // Start and end are taken from the tracker's own mapping, cut to whole pixels. The field's 20
    // stands at 0.2, and 0.8 must write 80.
    const TPoint from = FormPoint(thumb, int32_t(thumb->XFromPosition(thumb->Position)), 5);
    const TPoint to = FormPoint(thumb, int32_t(thumb->XFromPosition(0.8)), 5);
    EXPECT_NEAR(thumb->Position, 0.2, 0.01) << "the slider opens at the field's value";
    // The real pointer goes to the thumb before the press starts the capture; left elsewhere, its
    // position could pull the drag away from the pushed one.
    RealPointer(thumb->ClientToScreen(int32_t(thumb->XFromPosition(thumb->Position)), 5));
    test::TUiDriver::Move(popupWin, from.X, from.Y);
    test::TUiDriver::Button(popupWin, from.X, from.Y, true);
    ASSERT_TRUE(PumpUntil([&] { return thumb->Tracking; }));
    // Moved only once Tracking is set, and again ahead of the pushed move, so that both report the
    // same place.
    RealPointer(thumb->ClientToScreen(int32_t(thumb->XFromPosition(0.8)), 5));
    test::TUiDriver::Move(popupWin, to.X, to.Y);
    EXPECT_TRUE(PumpUntil([&] { return combo->GetText() == u"80"; }))
        << "written while the drag goes on";
    // The button is still down, so the 80 was written by the move and not by the release.
    EXPECT_TRUE(thumb->Tracking);
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR")) {
        Settle();
        std::system(("import -silent -window root " + std::string(dir) + "/popup.png").c_str());
    }
    test::TUiDriver::Button(popupWin, to.X, to.Y, false);
    Settle();
    EXPECT_FALSE(thumb->Tracking);
    slider->ClosePopup();
    slider->PopupForm->Close();
    // Waits until the popup has gone, so that it can't cover the form in the screenshot below.
    ASSERT_TRUE(PumpUntil([&] { return !slider->PopupForm->IsShown(); }));

    // The screen: the thumb's middle column has the thumb's colour, beside it the form's.
    Form->FlushUpdates();
    // Gives the X server time to show the flushed paint before the screen is captured.
    Settle();
    const std::string shot = "/tmp/kov_number_fields.rgb";
    ASSERT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + shot).c_str()), 0);
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/numbers.png").c_str());
    std::ifstream in(shot, std::ios::binary);
    const std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
    std::remove(shot.c_str());
    const int screenWidth = 640;  // "-screen 0 640x480x24"
    // The capture is headerless RGB with three bytes per pixel; a short file stops the test before
    // pixel() can read past its end.
    ASSERT_GE(rgb.size(), size_t(screenWidth * 480 * 3));
    // Takes screen coordinates, which must lie within the 640 by 480 screen.
    auto pixel = [&](TPoint p) {
        const uint8_t* px = &rgb[size_t((p.Y * screenWidth + p.X) * 3)];
        return (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
    };
    const int32_t tw = tracker->ThumbWidth(), th = tracker->ThumbHeight();
    const int32_t cx = tracker->ThumbOffset() + tw / 2;
    // The thumb is 10 pixels wide and travels over the remaining 290: 290 x 0.75 = 217.5, rounded
    // to 218. Its middle column cx is then 218 + 5 = 223.
    EXPECT_EQ(tracker->ThumbOffset(), 218) << "(300 - 10) x 0.75";
    TSysBitmap* thumbPixels = GetImageSysBitmap(tracker->Thumb.Get(), true, false, false);
    // The expected colour is read from the thumb's bitmap at the same spot that is compared on the
    // screen. It has to be opaque, or the screen would show a blend with the background.
    const TFColorA body = thumbPixels->Row32(th / 2)[tw / 2];
    ASSERT_EQ(body.a, 255);
    const uint32_t want = (uint32_t(body.r) << 16) | (uint32_t(body.g) << 8) | body.b;
    EXPECT_EQ(pixel(tracker->ClientToScreen(cx, th / 2)), want);
    // 223 - 10 = 213 is five pixels left of the thumb's edge at 218.
    const uint32_t left = pixel(tracker->ClientToScreen(cx - tw, 1));
    EXPECT_NE(left, want) << "no thumb a thumb's width to the left";

    // Focusing the drag field shows its slider under it, the arrows at its ends.
    drag->SetRange(0, 100, feBoundDrag);
    // The click lands in the number field itself, not on its caption, so it gives the field focus.
    const TPoint inField = FormPoint(number, 30, number->Height() / 2);
    test::TUiDriver::Click(win, inField.X, inField.Y);
    // The slider doesn't exist until the field gets focus, so the pointer is awaited before it is
    // used.
    ASSERT_TRUE(PumpUntil([&] { return drag->Slider != nullptr; }));
    const TPoint sliderAt = drag->Slider->ClientToScreen(0, 0);
    const TPoint fieldBottom = number->ClientToScreen(0, number->Height());
    EXPECT_EQ(sliderAt.X, fieldBottom.X);
    EXPECT_EQ(sliderAt.Y, fieldBottom.Y);
    // The first drag left 50 in the field, which is the middle of the range 0 to 100.
    EXPECT_NEAR(drag->Slider->Position, 0.5, 0.01);
    // Both must be there before the next line follows the second one.
    ASSERT_TRUE(drag->ArrowImages[0] && drag->ArrowImages[1]);
    // The right arrow starts on the slider's last pixel column, hence the minus one.
    EXPECT_EQ(drag->ArrowImages[1]->GetPosition().X, drag->Slider->Width() - 1);
    Form->FlushUpdates();
    Settle();
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/focused.png").c_str());
}

}  // namespace
}  // namespace kov
