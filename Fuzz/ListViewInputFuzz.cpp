// A list view driven by fuzzed input: presses, moves, releases and double clicks of both
// buttons with modifiers, keys, the wheel, the clock, and item inserts and deletes, also in the
// middle of a rubber band or a drag. After every step the view's list holds only its own live
// items; at the end, with the buttons up and the pointer gone, no gesture is left, no drag runs
// and the selection has one entry per item. Runs on a form of SDL's offscreen driver.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "SysLock.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxCommFrameControls.h"
#include "qxDragDrop.h"
#include "qxDrawFormServices.h"
#include "qxInputTypes.h"
#include "qxListView3.h"
#include <cstdlib>

using namespace kov;

namespace {

// Shared by all inputs; only the view is made and freed per run.
TDrawFormServices* GForm = nullptr;

// An item must name this view and also sit in its container, so one that was only half attached or
// half removed is caught.
void CheckItems(TFrameListView* v)
{
    for (int32_t i = 0; i < v->GetCount(); ++i) {
        TListViewItem* it = v->GetItem(i);
        if (!it || it->View != v || it->Parent() != v->Container || it->PendingFree())
            fuzz::FuzzFail("the list holds an item that is not the view's own");
    }
    // Empty means nothing is saved. Otherwise it needs one entry per item, so inserts and deletes
    // during a gesture must keep it in step.
    if (!v->SavedSelection.empty() && int32_t(v->SavedSelection.size()) != v->GetCount())
        fuzz::FuzzFail("the saved selection does not match the items");
}

// Inserts an item at the given place and gives it a small panel as content. Callers pass 0 up to
// the current count, the latter appending.
void AddItem(TFrameListView* v, int32_t at)
{
    TFramePanel* p = CreateFramePanel(v->InsertItem(at), u"");
    p->SetSize(40, 30);
    // The count already includes the new item, so the upper bound is at least 0. Appending to 12
    // items gives at = 12 and a count of 13, and the clamp leaves 12.
    v->GetItem(std::clamp(at, 0, v->GetCount() - 1))->SetContent(p);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Must come before the start steps and the form: SDL and Fontconfig look at the environment
    // when they initialise.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    // Time passes only through op 7, which keeps a run repeatable.
    SetManualTime(true);
    GForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GForm->SetBoundsRect({0, 0, 300, 300});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Empty input is accepted, since no head byte is needed here: the view is still built and the
    // closing checks still run.
    if (size > 4096)
        return 0;
    TFrameControl* root = GForm->RootControl;
    TDrawFrame* rootFrame = root->Frame();
    TFrameDevice* dev = rootFrame->Device();
    TFrameListView* v = CreateFrameListView(root, u"view");
    v->SetBoundsRect({0, 0, 300, 300});
    v->SetItemSize({60, 40});
    // The mode comes from the parity of the length, not from a byte. Inputs of 8 and 9 bytes can
    // run the same two steps, one without the grid and one with it.
    v->SetGridMode(size & 1);
    v->SetMultiSelect(true);
    for (int32_t i = 0; i < 12; ++i)
        AddItem(v, i);
    v->SetFocus();
    // Holds a bit for each button that is down, so both can be held at once and a gesture can be
    // crossed by the other button.
    TShiftState held = 0;
    auto mouse = [&](TPoint p, uint8_t kind, int32_t button, TShiftState shift) {
        GForm->FlushUpdates();
        const TPoint s = root->ClientToScreen(p.X, p.Y);
        dev->DispatchMouse(rootFrame, p, s, shift, kind, button, true);
    };
    for (size_t i = 0; i + 3 < size; i += 4) {
        const uint8_t op = data[i] % 10, a = data[i + 1], b = data[i + 2], c = data[i + 3];
        const TPoint p{int32_t(a) * 320 / 256 - 10, int32_t(b) * 320 / 256 - 10};
        const TShiftState mods = TShiftState(c & (ssShift | ssCtrl));
        // The top bit of c picks the button, and bit follows it so that held and the event agree.
        const int32_t button = (c & 0x80) ? fbRight : fbLeft;
        const TShiftState bit = button == fbRight ? ssRight : ssLeft;
        switch (op) {
        case 0:
            held |= bit;
            mouse(p, fkDown, button, TShiftState(held | mods));
            break;
        case 1:
        case 2:
            mouse(p, fkMove, 0, TShiftState(held | mods));
            break;
        case 3:
            // Only this button's bit goes; the other may still be down, and the release event then
            // says so.
            held &= TShiftState(~bit);
            mouse(p, fkUp, button, TShiftState(held | mods));
            break;
        case 4:
            mouse(p, 3, button, TShiftState(held | mods));
            break;
        case 5: {
            static const uint16_t keys[] = {vkHome, vkEnd, vkLeft, vkRight, vkUp, vkDown,
                                            vkPrior, vkNext, vkSpace, vkEscape, vkShift};
            // The modulus must match the number of entries in keys.
            TKeyboardData k{keys[a % 11], mods, kdKeyDown, false};
            root->DispatchKey(k);
            break;
        }
        case 6: {
            TWheelParams w = MakeWheelParams((b & 1) ? 1 : -1, 0, nullptr);
            w.Flag = b & 2;
            // The sign of DeltaY comes from c and the direction from b, so the two can disagree.
            // It ranges from -128 to 127.
            w.DeltaY = float(int8_t(c));
            // DispatchWheel is given no position, so the pointer is moved to p first.
            mouse(p, fkMove, 0, held);
            dev->DispatchWheel(rootFrame, mods, w);
            break;
        }
        case 7:
            AdvanceManualTime(a * 8u);
            dev->ProcessUpdates();
            break;
        case 8:
            // The cap bounds the cost of CheckItems, which walks all items after every step.
            if (v->GetCount() < 300)
                AddItem(v, int32_t(a % (v->GetCount() + 1)));
            break;
        case 9:
            if (v->GetCount()) {
                // Removal is tried both through the view and by freeing the item behind its back.
                // Either way CheckItems must find it gone from the list.
                if (b & 1)
                    v->DeleteItem(a % v->GetCount());
                else
                    Free(v->GetItem(a % v->GetCount()));  // freed from outside
            }
            break;
        }
        CheckItems(v);
    }
    // The buttons come up, the pointer leaves.
    for (int32_t button : {fbLeft, fbRight})
        if (held & (button == fbLeft ? ssLeft : ssRight)) {
            // Cleared before sending, one button at a time: with both held, the left release still
            // carries ssRight and the right one carries nothing.
            held &= TShiftState(~(button == fbLeft ? ssLeft : ssRight));
            mouse({150, 150}, fkUp, button, held);
        }
    // Comes after the releases, so the view sees the pointer go with no button down.
    dev->MouseLeft(rootFrame, {400, 400}, root->ClientToScreen(400, 400));
    v->MouseLeave();
    CheckItems(v);
    if (v->Action != lvaNone)
        fuzz::FuzzFail("a gesture is left over");
    // The manager is not part of the view, so what it kept would reach into the next input.
    if (GetDragDropManager()->IsDragging() || GetDragDropManager()->Target)
        fuzz::FuzzFail("a drag or a target is left over");
    // Unlike SavedSelection, this may not be empty while there are items; an entry is needed for
    // unselected ones too.
    if (int32_t(v->GetSelection().size()) != v->GetCount())
        fuzz::FuzzFail("the selection is not as long as the items");
    Free(v);
    // Updates still pending after the free are run now, within the input that caused them.
    GForm->FlushUpdates();
    return 0;
}
