// Draw-frame forms of the light and the dark style set under a real X server (RunOnXvfb.sh): a
// screenshot taken with ImageMagick's import shows the form's background in the set's DefFone
// and a button box in its state's colours. Runs only where the test command set KOV_XVFB_TEST.
#include "GuiTestUtil.h"
#include "qxControlStyles.h"
#include "qxDrawFrameForm.h"
#include "qxFrameControls.h"
#include "qxImage.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kov {
namespace {

// Draws one state box of the style set.
class TBoxControl : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    TStyleState* State = nullptr;
    void Paint(TDrawSurfaceEx* s) override
    {
        if (auto v = State->GetView(Width(), Height()))
            v->Draw(s, 0, 0, v->Rect);
    }
};

class XvfbStyles : public test::GuiAppTest {
protected:
};

TEST_F(XvfbStyles, LightAndDarkFormsShowTheirComputedColours)
{
    KOV_SKIP_WITHOUT_XVFB();
    for (uint8_t theme : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(theme == 0 ? "light" : "dark");
        TStylesStore* store = GetStylesStore(theme);
        ASSERT_NE(store, nullptr);
        TStyleState* state = store->GetItemState(u"btn", u"def", 1.0f);
        auto form = New<TDrawFrameForm>(false);
        form->Color = store->DefFone;
        form->SetBounds({20, 30, 140, 110});
        auto root = New<TFrameControl>(form->RootFrame());
        root->SetSize(120, 80);
        auto box = New<TBoxControl>(root->CreateChildFrame());
        box->State = state;
        box->SetBoundsRect({10, 10, 70, 34});
        form->SetVisible(true);
        PumpUntil([&] { return form->RepaintCount > 0 && form->Visible; });
        form->BeginUpdate();
        form->Device()->InvalidateRect({});
        form->Device()->WholeDirty = true;
        form->EndUpdate();
        Pump();
        test::TTempFolder folder;
        const std::string shot = (folder.Path() / "screen.rgb").string();
        ASSERT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + shot).c_str()), 0);
        std::ifstream in(shot, std::ios::binary);
        const std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        const int screenWidth = 320;
        ASSERT_GE(rgb.size(), size_t(screenWidth * 240 * 3));
        auto at = [&](int x, int y) {
            const uint8_t* px = &rgb[size_t((y * screenWidth + x) * 3)];
            return (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
        };
        EXPECT_EQ(at(20 + 100, 30 + 60), store->DefFone & 0xFFFFFF) << "background: DefFone";
        EXPECT_EQ(at(20 + 40, 30 + 22), state->Fone & 0xFFFFFF) << "inside the box";
        if (theme == 0) {
            EXPECT_EQ(at(20 + 10, 30 + 20), state->FrameColor & 0xFFFFFF)
                << "light_btn's exact one-pixel frame";
        }
        box.Reset();
        root.Reset();
        form->Hide();
        form.Reset();
    }
}

}  // namespace
}  // namespace kov
