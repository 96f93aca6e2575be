// The pointer moving over a form of every control kind repaints only the controls whose look it
// changes: the one it enters when that one turns hot, the one it leaves, nothing else.
#include "ControlsTestUtil.h"
#include "qxStdFrameControls.h"
#include "qxStyledScrollBar.h"
#include "qxThemedTabControl.h"
#include <string>

namespace kov {
namespace {

// Where a control lies in the root's coordinates.
TRect RootBounds(TFrameControl* c)
{
    const TPoint o = c->ClientToScreen(0, 0);
    return {o.X, o.Y, o.X + c->Width(), o.Y + c->Height()};
}

bool Inside(const TRect& r, const TRect& outer)
{
    return r.Left >= outer.Left && r.Top >= outer.Top && r.Right <= outer.Right &&
           r.Bottom <= outer.Bottom;
}

TEST(HoverRepaint, AMoveRepaintsOnlyTheControlsItEntersAndLeaves)
{
    test::TControlTree t;
    TFrameControl* root = t.Root.Get();
    TFrameButton* button = FrameButtonFactory(root->CreateChildFrame(), u"ok");
    button->GetCaption()->SetText(u"OK");
    button->SetPosition(10, 10);
    TFrameCheckBox* box = FrameCheckBoxFactory(root->CreateChildFrame(), u"box");
    box->GetCaption()->SetText(u"Loop");
    box->SetPosition(10, 50);
    TFrameRadioButton* radio = FrameRadioButtonFactory(root->CreateChildFrame(), u"radio");
    radio->GetCaption()->SetText(u"Fade");
    radio->SetPosition(150, 50);
    TFrameSpeedButton* tool = FrameSpeedButtonFactory(root->CreateChildFrame(), u"tool");
    tool->SetPosition(250, 8);
    auto* bar =
        static_cast<TStyledScrollBar*>(CreateHorzScrollBar(root->CreateChildFrame(), u"bar"));
    bar->SetBoundsRect({10, 80, 390, 96});
    bar->SetParams(0.5f, 0.25f, false);
    auto* tabs = static_cast<TThemedTabControl*>(TabControlFactory(root->CreateChildFrame()));
    tabs->SetBoundsRect({10, 110, 390, 290});
    for (const char16_t* title : {u"General", u"Timing"})
        tabs->AddPage()->GetCaption()->SetText(title);
    tabs->SetActivePage(tabs->GetPage(0));
    TFrameControl* tab = static_cast<TThemedPage*>(tabs->GetPage(1))->TabButton();

    struct TStop {
        const char* Name;
        TFrameControl* Control;
        bool TurnsHot;  // check boxes and radio buttons keep their look under the pointer
    };
    const TStop stops[] = {{"button", button, true},      {"check box", box, false},
                           {"radio", radio, false},       {"tool", tool, true},
                           {"thumb", bar->Thumb(), true}, {"tab", tab, true},
                           {"button again", button, true}};
    t.Move({395, 295});  // over the root only
    t.Device->UpdateRegions(t.RootFrame.Get(), {0, 0}, {0, 0, 400, 300});
    TFrameControl* last = nullptr;
    for (const TStop& s : stops) {
        SCOPED_TRACE(s.Name);
        const TRect r = RootBounds(s.Control);
        const TPoint centre{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        t.Device->Invalidated.clear();
        t.Move(centre);
        t.Device->UpdateRegions(t.RootFrame.Get(), {0, 0}, {0, 0, 400, 300});
        bool entered = false;
        for (const TRect& d : t.Device->Invalidated) {
            const bool inNew = Inside(d, r);
            const bool inOld = last && Inside(d, RootBounds(last));
            EXPECT_TRUE(inNew || inOld) << "repainted " << d.Left << "," << d.Top << ","
                                        << d.Right << "," << d.Bottom;
            entered |= inNew;
        }
        EXPECT_EQ(entered, s.TurnsHot);
        // A move within the same control changes nothing.
        t.Device->Invalidated.clear();
        t.Move({centre.X + 1, centre.Y});
        t.Device->UpdateRegions(t.RootFrame.Get(), {0, 0}, {0, 0, 400, 300});
        EXPECT_TRUE(t.Device->Invalidated.empty());
        last = s.Control;
    }
}

}  // namespace
}  // namespace kov
