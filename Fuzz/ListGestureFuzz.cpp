// Drag reordering and rubber bands in a list box driven by fuzzed input: presses, moves,
// releases and double clicks with modifiers, leaves, Escape, the wheel, focus changes, the
// clock, and rows inserted, removed, freed or rebuilt in the middle of a drag or a band. After
// every step the rows are the list's own, numbered in order; at the end, with the button up,
// the helpers are idle and no floating copy or band is left. Runs on a form of SDL's offscreen
// driver.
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
#include "qxDragDropFrameList.h"
#include "qxDrawFormServices.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxInputTypes.h"
#include "qxListViewMouseHelper.h"
#include <cstdlib>

using namespace kov;

namespace {

// Built once by LLVMFuzzerInitialize and shared by all inputs, so a run has to take its own
// controls off it again before returning.
TDrawFormServices* GForm = nullptr;

// Needs the index of a row to equal its place, which catches an insert or removal that forgot to
// renumber the rows behind it. A row waiting to be freed must already be out of the list.
void CheckRows(TFrameList* l)
{
    for (int32_t i = 0; i < l->GetCount(); ++i) {
        TFrameListItem* it = l->GetItem(i);
        if (!it || it->GetIndex() != i || it->GetList() != l || it->PendingFree())
            fuzz::FuzzFail("the rows are not the list's own, in order");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Set before the start steps and the form, because SDL and Fontconfig read these variables
    // when they initialise. The final 1 replaces a value the environment already holds.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    // The clock moves only where the input says so (op 8), so timed behaviour does not depend on
    // the speed of the machine.
    SetManualTime(true);
    GForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GForm->SetBoundsRect({0, 0, 300, 300});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Byte 0 must exist, as it picks the helper. The cap keeps a run to 1023 steps of four bytes.
    if (size > 4096 || size < 1)
        return 0;
    TFrameControl* root = GForm->RootControl;
    TDrawFrame* rootFrame = root->Frame();
    TFrameDevice* dev = rootFrame->Device();
    TFrameListBox* box = CreateFrameListBox(root, u"box");
    box->SetBoundsRect({0, 0, 300, 200});
    TFrameList* list = box->List;
    list->MultiSelect = true;
    for (int32_t i = 0; i < 15; ++i)
        list->AddTextItem(u"row");
    TDragDropFrameListHelper* reorder = nullptr;
    TMouseListBoxHelper* band = nullptr;
    // Exactly one of the two helpers is attached, and its pointer tells the closing checks which
    // one to test.
    if (data[0] & 1) {
        reorder = DragDropFrameListHelperOf(list, box);
    } else {
        auto h = New<TMouseListBoxHelper>(box);
        // band is a plain pointer used long after h leaves scope, so it relies on the box's tag to
        // keep the helper alive.
        box->AddTag(h.Get());
        band = h.Get();
    }
    // A second place for the focus to go (op 7), below the box, which ends at y = 200.
    TFramePanel* other = CreateFramePanel(root->CreateChildFrame(), u"");
    other->SetBoundsRect({0, 250, 300, 300});
    list->SetFocus();
    TShiftState held = 0;
    auto mouse = [&](TPoint p, uint8_t kind, int32_t button, TShiftState shift) {
        // Pending updates are applied first, so the event meets the rows as the previous step left
        // them.
        GForm->FlushUpdates();
        dev->DispatchMouse(rootFrame, p, root->ClientToScreen(p.X, p.Y), shift, kind, button,
                           true);
    };
    // A step takes four bytes after byte 0, and an incomplete tail is ignored: 9 bytes give steps
    // at 1 and 5, 8 bytes only the one at 1.
    for (size_t i = 1; i + 3 < size; i += 4) {
        const uint8_t op = data[i] % 11, a = data[i + 1], b = data[i + 2], c = data[i + 3];
        // Maps 0..255 to -10..308, so points also fall just outside the 300 by 300 form on every
        // side.
        const TPoint p{int32_t(a) * 320 / 256 - 10, int32_t(b) * 320 / 256 - 10};
        const TShiftState mods = TShiftState(c & (ssShift | ssCtrl));
        switch (op) {
        case 0:
            held |= ssLeft;
            mouse(p, fkDown, fbLeft, TShiftState(held | mods));
            break;
        case 1:
        case 2:
            mouse(p, fkMove, 0, TShiftState(held | mods));
            break;
        case 3:
            // Cleared before the event is sent, so the release carries modifiers only. It is sent
            // even when no press came before.
            held = 0;
            mouse(p, fkUp, fbLeft, mods);
            break;
        case 4:
            mouse(p, fkDoubleClick, fbLeft, TShiftState(held | mods));
            break;
        case 5: {
            TKeyboardData k{(a & 1) ? uint16_t(vkEscape) : uint16_t(vkDown), mods, kdKeyDown,
                            false};
            root->DispatchKey(k);
            break;
        }
        case 6:
            // held stays as it is, so the pointer can leave in the middle of a drag and come back
            // with the button still down.
            dev->MouseLeft(rootFrame, {400, 400}, root->ClientToScreen(400, 400));
            break;
        case 7:
            if (a & 1)
                other->SetFocus();
            else
                list->SetFocus();
            break;
        case 8:
            AdvanceManualTime(a * 4u);
            dev->ProcessUpdates();
            break;
        case 9:
            // The modulus is count + 1 to allow appending: with 15 rows, a = 31 gives 15, the end.
            // An empty list gives index 0.
            if (list->GetCount() < 60)
                list->InsertTextItem(a % (list->GetCount() + 1), u"new");
            break;
        case 10:
            // Guards the modulo below against zero. It also skips the rebuild, so an emptied list
            // stays empty until op 9 inserts a row.
            if (list->GetCount() == 0)
                break;
            if ((b & 3) == 0) {
                list->Clear();
                for (int32_t k = 0; k < 5; ++k)
                    list->AddTextItem(u"again");
            } else {
                // The row is freed directly, not through a call on the list, and CheckRows right
                // after expects the list to have dropped it.
                Free(list->GetItem(a % list->GetCount()));
            }
            break;
        }
        CheckRows(list);
    }
    // The idle checks below hold only with the button up, so a press the input left open is
    // released here, inside the box.
    if (held)
        mouse({150, 100}, fkUp, fbLeft, 0);
    TKeyboardData esc{vkEscape, 0, kdKeyDown, false};
    root->DispatchKey(esc);
    CheckRows(list);
    // Read before the box is freed. State 0 counts as idle for both helpers.
    if (reorder && (reorder->State != 0 || reorder->FloatingControl))
        fuzz::FuzzFail("a drag or its floating copy is left over");
    if (band && (band->State != 0 || band->RubberBand))
        fuzz::FuzzFail("a band or a drag is left over");
    if (GetDragDropManager()->IsDragging())
        fuzz::FuzzFail("the manager still drags");
    Free(box);
    Free(other);
    GForm->FlushUpdates();
    return 0;
}
