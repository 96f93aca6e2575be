// The editor's small controls on a real window (RunOnXvfb.sh): a smooth time cursor with its
// label, a resize bar and a unit label beside a field, painted by the form. Runs only where the
// test command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps a screenshot as a PNG file.
#include "qxKovObjectEditorControls.h"

#include "GuiTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxForms.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <string>

namespace kov {
namespace {

class XvfbEditorControls : public test::XvfbFormTest {
protected:
    uint32_t WindowId() { return uint32_t(Form->ServiceForm->Controller->ExistingHandle()); }
};

TEST_F(XvfbEditorControls, CursorBarAndUnitLabelArePainted)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({30, 30, 430, 230});
    Form->SetCaption(u"KovEditorControlsForm");
    TFrameControl* root = Form->RootControl;
    auto* back = HandToParent(new TFramePanel(root->CreateChildFrame()), u"back");
    back->SetBoundsRect({0, 0, 400, 200});
    back->SetColor(0xFFFFFFFF);
    auto* tracker = HandToParent(new TSmartTracker(back->CreateChildFrame()), u"tracker");
    tracker->SetBoundsRect({0, 0, 2, 120});
    tracker->Color = 0xFFFF0000;
    tracker->SetSmooth(true);
    tracker->SetX(100.4);
    tracker->SetLabel(65250, 400 - 32 - 100, 32);
    qxKovObjectEditorControls::TResizePanel* bar = CreateResizePanel(back);
    bar->SetBoundsRect({0, 140, 400, 146});
    bar->SetColor(0xFF3060C0);
    bar->EdgeColor = 0xFF000000;
    bar->EdgeSide = 1;
    bar->Axes = 2;
    auto* field = HandToParent(new TFramePanel(back->CreateChildFrame()), u"field");
    field->SetBoundsRect({200, 160, 280, 184});
    field->SetColor(0xFFE0E0E0);
    TMeasureLabel* unit = CreateMeasureLabel(field, u"%");
    unit->SetUnits({u"%", u"px"}, 1, 2);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    Settle();
    EXPECT_EQ(tracker->GetPosition().X, 100);
    EXPECT_GT(unit->Width(), 0);
    EXPECT_EQ(unit->GetPosition().X, 80);
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) +
                     "/editor-controls.png").c_str());
}

}  // namespace
}  // namespace kov
