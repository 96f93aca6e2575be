// The button variant block and the background block in a dialog on a real X server
// (RunOnXvfb.sh): the 3 x 3 table of a new button transition shows each arrow in its cell (read
// from the screenshot's pixels: the ink of an arrow leans towards where it points), and a click
// on the gradient choice shows the gradient's rows. Runs only where the test command set
// KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps PNG copies.
#include "ControlLibTestUtil.h"
#include "GuiTestUtil.h"
#include "IniTestDoc.h"
#include "KovColorOptions.h"
#include "KovTest.h"
#include "UiDriver.h"
#include "kovCustomEffectControls.h"
#include "kovEffectControls.h"
#include "kovEffectCustomize.h"
#include "kovEffectTypeHelpers.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameDialogForm.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kov {
namespace {

constexpr int kShotWidth = 800;  // "-screen 0 800x600x24"

class XvfbVariantBlocks : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        if (!std::getenv("KOV_XVFB_TEST"))
            GTEST_SKIP() << "needs the Xvfb server of RunOnXvfb.sh";
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
        Owner = CreateFormServices(0, false);
        ASSERT_TRUE(English->LoadFromFile(UTF8ToUnicode(KOV_SHIPPED_ENGLISH)));
        TranslateHook = [this](const UnicodeString& section, const UnicodeString& key,
                               const UnicodeString& def) {
            return English->ReadString(section, key, def);
        };
    }
    void TearDown() override
    {
        if (!std::getenv("KOV_XVFB_TEST"))
            return;
        if (Services)
            Free(Services);
        if (Owner)
            Free(Owner);
        Pump();
        TranslateHook = nullptr;
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    bool Mapped()
    {
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Services));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) &&
               Services->ServiceForm->RepaintCount > 0;
    }
    // Screen rectangle of a control, in the screenshot's pixels.
    TRect OnScreen(TFrameControl* c)
    {
        const TPoint s = c->ClientToScreen(0, 0);
        return {s.X, s.Y, s.X + c->Width(), s.Y + c->Height()};
    }
    // A click on the control's left end (a radio button's circle), halfway down.
    void ClickLeft(TFrameControl* c)
    {
        const TPoint s = c->ClientToScreen(6, c->Height() / 2);
        const TPoint o = Services->RootControl->ClientToScreen(0, 0);
        test::TUiDriver::Click(test::TUiDriver::WindowOf(Services), s.X - o.X, s.Y - o.Y);
    }
    std::vector<uint8_t> Shot(const char* name)
    {
        Services->FlushUpdates();
        const std::string file = "/tmp/kov_variant_blocks_shot.rgb";
        EXPECT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()), 0);
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        std::remove(file.c_str());
        return rgb;
    }
    // The centre of the dark ink inside r, relative to r's centre, in fractions of its size.
    static bool InkLean(const std::vector<uint8_t>& rgb, const TRect& r, double& dx, double& dy)
    {
        double sx = 0, sy = 0, w = 0;
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            for (int32_t x = r.Left; x < r.Right; ++x) {
                const size_t i = size_t((y * kShotWidth + x) * 3);
                if (i + 2 >= rgb.size())
                    return false;
                const int lum = (rgb[i] + rgb[i + 1] + rgb[i + 2]) / 3;
                if (lum > 140)
                    continue;
                const double a = (140 - lum) / 140.0;
                sx += a * (x + 0.5 - (r.Left + r.Right) / 2.0);
                sy += a * (y + 0.5 - (r.Top + r.Bottom) / 2.0);
                w += a;
            }
        if (w <= 0)
            return false;
        dx = sx / w / (r.Right - r.Left);
        dy = sy / w / (r.Bottom - r.Top);
        return true;
    }

    TRef<TIniFile> English = New<TIniFile>();
    TFormServices* Owner = nullptr;
    TDrawFormServices* Services = nullptr;
};

TEST_F(XvfbVariantBlocks, TheArrowsStandInTheirCellsAndTheGradientChoiceShowsItsRows)
{
    TRef<TIniFile> doc = test::IniDocFromText(
        "[Main]\nobject TheEffect:AnEffect\n  object mine:custom\n  end\nend\n");
    auto cat = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));

    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    Services->SetBoundsRect({20, 20, 620, 560});
    Services->SetCaption(u"KovVariantBlocks");
    auto* dlg = CreateDialogForm<TFrameDialogForm>(Services->RootControl);
    dlg->AddOkButton(u"OK");
    TFramePanel* client = dlg->GetClientPanel();
    TFrameOptionsList* list = CreateOptionsList(client);
    list->SetBoundsRect({0, 0, client->Width(), client->Height()});
    UpdateEffectDialogFormats(list);
    auto buttons = New<TEffectButtonTypeHelper>(list, nullptr);
    buttons->Load(TEffectButtonTypeHelper::kDefaultType, {}, true);
    buttons->Show();
    auto background = New<TEffectCustomizeHelper>(list);
    background->Init(cat->FindEffect(u"mine"));
    background->Show();
    list->Realign(0);

    std::vector<uint8_t> before, after;
    std::vector<TRect> icons;
    TFrameControl* gradient = background->Background->ChoiceRows[bgcGradient]->Editor;
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script({
        [this] { return Mapped(); },
        [] {
            std::system("xdotool search --sync --name KovVariantBlocks windowfocus --sync");
            return true;
        },
        [this] { return Services->IsActive(); },
        [&] {
            for (TFrameButton* b : buttons->Table->Buttons) {
                TFrameControl* image = b->GetCaption()->FindControl(u"FrameImage", false);
                icons.push_back(image ? OnScreen(image) : TRect{});
            }
            before = Shot("variant-buttons.png");
            ClickLeft(gradient);
            return true;
        },
        [&] { return background->Background->DetailLines[bglGradient]->GetVisible(); },
        [&] {
            after = Shot("variant-buttons-gradient.png");
            Services->Close(true);
            return true;
        },
    });
    Services->ShowModal(Owner);

    ASSERT_EQ(icons.size(), 9u);
    // Cells in table order: up (1), left (3), right (5), down (7) lean the way they point; the
    // centre shows the select-all ring, centred; the corners are empty.
    struct LeanCase { int32_t Cell; double X, Y; const char* Why; };
    constexpr LeanCase kLeans[] = {{1, 0, -1, "up"}, {3, -1, 0, "left"}, {5, 1, 0, "right"},
                                   {7, 0, 1, "down"}};
    for (const LeanCase& l : kLeans) {
        SCOPED_TRACE(l.Why);
        double dx = 0, dy = 0;
        ASSERT_TRUE(InkLean(before, icons[size_t(l.Cell)], dx, dy));
        EXPECT_GT(dx * l.X + dy * l.Y, 0.03) << dx << "," << dy;
        EXPECT_LT(std::abs(dx * l.Y - dy * l.X), 0.02) << "along its axis";
    }
    double cx = 0, cy = 0;
    ASSERT_TRUE(InkLean(before, icons[4], cx, cy));
    EXPECT_LT(std::hypot(cx, cy), 0.02) << "the select-all mark is centred";
    for (int32_t corner : {0, 2, 6, 8})
        EXPECT_EQ(icons[size_t(corner)].Right, 0) << "no picture in corner " << corner;
    EXPECT_EQ(background->Background->ChoiceRows[bgcGradient]->GetText(), u"1");
}

}  // namespace
}  // namespace kov
