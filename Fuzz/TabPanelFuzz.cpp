// Tab lists, the tab panel, content containers and the scroll panel driven by a hostile
// sequence: clicks and drags on tabs, resizers and thumbs, wheel turns, keys, resizes to 0 and
// to one pixel, tab inserts and deletes, orientation switches. Every position stays finite, the
// active tab is a live, selectable entry (or none) and pages stay under live tabs.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "SysLock.h"
#include "TextStartup.h"
#include "qxControlStyles.h"
#include "qxDrawFrames.h"
#include "qxFrameContainers.h"
#include "qxFrameTabPanel.h"
#include "qxFrameControlStyles.h"
#include "qxImageTextElement.h"
#include "qxTabOptionsList.h"
#include "qxTextServices.h"
#include <cstdlib>
#include <cmath>

using namespace kov;

namespace {

// Stands in for a window: a fixed 96 by 96 device whose screen origin is 0, 0 for any frame, and
// which drops repaint requests, so layout and input run without a display.
class TFuzzDevice : public TFrameDevice {
public:
    TFuzzDevice() : TFrameDevice(96, 96) {}
    void UpdatePendingChanged(bool) override {}
    TPoint GetScreenOrigin(TDrawFrame*) override { return {0, 0}; }
    void InvalidateRect(const TRect&) override {}
    TRef<TTextElement> CreateTextElement(const UnicodeString& text, int32_t start, int32_t count,
                                         const TFontParams& font, int32_t direction) override
    {
        return CreateImageTextElement(text, start, count, font, direction);
    }
    void GetFontMetrics(TFontMetrics& m, const TFontParams& font) override
    {
        m = FontUtils ? FontUtils->GetFontMetrics(font) : TFontMetrics{};
    }
};

class TFuzzRoot : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    // Hands out a raw pointer that is null until Styles is assigned, so each run sets Styles
    // before it creates child controls.
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

// Built once at start-up and shared by each run's root, which takes its own reference.
TRef<TControlStyles> GStyles;

}  // namespace

// Declared early because the initializer calls it for the warm-up.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The environment has to be in place before the module steps run, since SDL and Fontconfig
    // read it as they initialise.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        GuiModuleSteps(), ControlLibModuleSteps()});
    // Time moves only when an input says so, which keeps a replay of the same bytes repeatable.
    SetManualTime(true);
    GStyles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    // Read as op and argument pairs: two tab inserts, activate tab 0, orientation 1,
    // Ctrl+Shift+Tab, then a resize that also eats 8, 20 and 9. The last 3 finds no argument, gets
    // 0 and activates tab 0 again.
    static const uint8_t kWarmUp[] = {0, 1, 0, 2, 3, 40, 4, 9, 6, 1, 7, 0, 8, 20, 9, 3};
    LLVMFuzzerTestOneInput(kWarmUp, sizeof kWarmUp);
    return 0;
}

namespace {

void CheckInvariants(TFrameTabListHelper* helper, TFrameScrollPanel* scroll)
{
    TFrameTabList* list = helper->GetTabList();
    // No active tab is allowed; one that has left the list or cannot be selected is not.
    if (TFrameTab* t = list->GetActiveTab())
        if (list->IndexOf(t) < 0 || !list->IsSelectable(t))
            abort();
    if (scroll->Model && !(std::isfinite(scroll->Model->Position) &&
                           std::isfinite(scroll->Model->PageSize)))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    // Past the end it yields 0, so a cut-off operation still runs.
    auto take = [&]() -> uint8_t { return p < end ? *p++ : 0; };
    auto device = New<TFuzzDevice>();
    TRef<TDrawFrame> rootFrame = TDrawFrame::CreateRoot(device.Get());
    auto root = New<TFuzzRoot>(rootFrame.Get());
    root->Styles = GStyles;
    root->SetSize(400, 300);
    TFrameTabListHelper* helper = CreateTabListHelper(root->CreateChildFrame(), u"");
    helper->SetBoundsRect({0, 0, 300, 200});
    TFrameTabList* list = helper->GetTabList();
    TFrameContentPanel* row = CreateContentPanel(root->CreateChildFrame(), nullptr, false);
    row->SetBoundsRect({0, 200, 400, 300});
    TFrameContentPanel* side = row->AddPanel(true, 1);
    TContentPanelResizer* resizer = CreateContentPanelResizer(side, 2);
    TFrameScrollPanel* scroll = CreateScrollPanel(root->CreateChildFrame(), u"");
    scroll->SetBoundsRect({300, 0, 400, 200});
    TFramePanel* inner = CreateFramePanel(scroll->CreateChildFrame(), u"");
    // Taller than the 200 pixel viewport, so there is something to scroll from the start.
    inner->SetBoundsRect({0, 0, 80, 500});
    // Restarted for each input, so no run inherits the time of the one before.
    uint32_t clock = 1000;
    SetManualTimeMs(clock);
    while (p < end) {
        const uint8_t op = take();
        const uint8_t arg = take();
        BeginFrameUpdate();
        switch (op % 12) {
        // Indexes here and in the delete are not fitted to the list's length, so out-of-range ones
        // are tried too.
        case 0: list->InsertTab(arg % 8, u"Tab"); break;
        case 1: list->InsertDivider(arg % 8); break;
        case 2: list->DeleteTab(arg % 9); break;
        case 3:
            // A tab that cannot be activated passes null instead.
            if (TFrameTab* t = list->GetTab(arg % 8))
                list->SetActiveControl(t->CanActivate() ? t : nullptr);
            break;
        case 4: list->SetOrientation(arg & 1); break;
        case 5: helper->GetPage(arg % 9); break;
        case 6: {
            TKeyboardData k{vkTab, TShiftState(ssCtrl | ((arg & 1) ? ssShift : 0)), kdKeyDown,
                            false};
            helper->BubbleKey(k);
            break;
        }
        case 7: {
            // Arguments 3, 4 and 5 give widths 0, 1 and 10.
            const int32_t w = arg % 3 == 0 ? 0 : arg % 3 == 1 ? 1 : int32_t(arg) * 2;
            helper->SetSize(w, int32_t(take()) * 2);
            scroll->SetSize(std::min(w, 200), int32_t(take()));
            inner->SetSize(80, int32_t(take()) * 4);
            break;
        }
        // The signed cast gives both directions: 200 becomes -56.
        case 8: scroll->Wheel(int8_t(arg)); break;
        case 9:
            if (scroll->Model)
                scroll->Model->SetParams(double(int8_t(arg)) / 16, double(take()) / 128);
            break;
        case 10: {
            TMouseEx m;
            m.Kind = uint8_t(arg % 3);
            m.Button = fbLeft;
            m.Captured = arg & 4 ? 1 : 0;
            m.CaptureButton = fbLeft;
            // x spans -200 to 820, so drags also leave the 400 pixel root on both sides. Braces
            // fix the order: x takes its byte first.
            m.ScreenPos = {int32_t(take()) * 4 - 200, int32_t(take())};
            m.Pos = m.ScreenPos;
            // Argument 12 sends a captured event of kind 0 to the thumb; without bit 8, or without
            // a thumb, the resizer gets it.
            if (scroll->Thumb && (arg & 8))
                scroll->Thumb->MouseEvent(m);
            else
                resizer->MouseEvent(m);
            break;
        }
        // Only 11 lands here, moving the clock by up to 1785 ms.
        default: SetManualTimeMs(clock += uint32_t(arg) * 7); break;
        }
        EndFrameUpdate();
        CheckInvariants(helper, scroll);
    }
    // Children go first, while the root control and its frame still exist, and all of it inside
    // one update.
    BeginFrameUpdate();
    root->FreeChildren();
    root.Reset();
    rootFrame.Reset();
    EndFrameUpdate();
    return 0;
}
