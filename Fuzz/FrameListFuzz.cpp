// A frame list driven by fuzzed operations: inserts of rows and dividers, removals, moves,
// keys with modifiers and clicks with modifiers, under all switch settings. After every step the
// items must be numbered 0..n-1 and the focus, the anchor and every selected item must be live,
// selectable items of the list. Runs on a form of SDL's offscreen driver.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxFrameList.h"
#include "qxInputTypes.h"
#include <cstdlib>

using namespace kov;

namespace {

// Created once at startup and shared by every input; each run adds its own list to it and frees
// that list at the end.
TDrawFormServices* GForm = nullptr;

void Check(TFrameList* l)
{
    for (int32_t i = 0; i < l->GetCount(); ++i) {
        TFrameListItem* it = l->GetItem(i);
        if (it->GetIndex() != i || it->GetList() != l)
            fuzz::FuzzFail("items are not numbered 0..n-1");
        if (it->IsSelected() && !it->GetSelectable())
            fuzz::FuzzFail("a selected item that cannot be selected");
    }
    // No focus at all passes, since the list may be empty; the same holds for the anchor below.
    TFrameListItem* f = l->GetSelected();
    if (f && (f->GetList() != l || !f->GetSelectable()))
        fuzz::FuzzFail("the focus is on an item that cannot take it");
    if (l->Anchor && (l->Anchor->GetList() != l || !l->Anchor->GetSelectable()))
        fuzz::FuzzFail("the anchor is no live selectable item");
}

TShiftState Mods(uint8_t b)
{
    return TShiftState(((b & 1) ? ssShift : 0) | ((b & 2) ? ssCtrl : 0));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The environment has to be set before the modules and the application start, because SDL and
    // Fontconfig read it when they initialise.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    GForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GForm->SetBoundsRect({0, 0, 300, 400});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // At three bytes a step this bounds a run to 1365 operations, each followed by a walk over the
    // whole list.
    if (size > 4096)
        return 0;
    TFrameList* l = CreateFrameList(GForm->RootControl->CreateChildFrame(), u"list");
    l->SetBoundsRect({0, 0, 300, 400});
    l->SetFocus();
    // A step is an operation byte and two arguments; one or two bytes left over at the end are
    // ignored.
    for (size_t i = 0; i + 2 < size; i += 3) {
        const uint8_t op = data[i] % 9, a = data[i + 1], b = data[i + 2];
        const int32_t n = l->GetCount();
        switch (op) {
        // The modulus is n + 1 so that appending can occur: with 3 items, a = 7 gives index 3, the
        // end.
        case 0: l->InsertTextItem(n ? a % (n + 1) : 0, u"row"); break;
        case 1: l->InsertDivider(n ? a % (n + 1) : 0, (b & 1) ? -1 : b % 8); break;
        case 2:
            if (n)
                Free(l->GetItem(a % n));
            break;
        case 3:
            // Targets run from -1 to n, one past either end: with 3 items, b = 4 asks for index 3
            // and b = 0 for -1.
            if (n)
                l->GetItem(a % n)->SetIndex(int32_t(b % (n + 2)) - 1);
            break;
        case 4: {
            static const uint16_t keys[] = {vkHome, vkEnd, vkUp, vkDown, vkLeft, vkSpace, vkReturn};
            TKeyboardData k{keys[a % 7], Mods(b), uint8_t(keys[a % 7] == vkReturn ? kdChar : kdKeyDown),
                            false};
            // Keys enter at the form's root, not at the list, which is why the list takes the
            // focus before the loop.
            GForm->RootControl->DispatchKey(k);
            break;
        }
        case 5:
        case 6:
            // Presses and releases are drawn independently, so a release may come without a press
            // or on another item. Bit 2 of b puts the pointer 30 below the item's bottom edge.
            if (n) {
                TFrameListItem* it = l->GetItem(a % n);
                TMouseEx m;
                m.Kind = op == 5 ? fkDown : fkUp;
                m.Button = fbLeft;
                m.Shift = Mods(b);
                m.Captured = op == 6;
                m.CaptureButton = op == 6 ? fbLeft : 0;
                m.Pos = {5, (b & 4) ? it->Height() + 30 : 2};
                it->MouseEvent(m);
            }
            break;
        case 7:
            // The switches change while items may already be selected. The last one is inverted: a
            // = 5 turns on MultiSelect, HotTrack and SelectionFollowsFocus, and turns WrapAround
            // off.
            l->MultiSelect = a & 1;
            l->WrapAround = a & 2;
            l->HotTrack = a & 4;
            l->SelectionFollowsFocus = !(a & 8);
            break;
        case 8:
            // Clears for only one value of a in 16, so that lists get the chance to grow.
            if ((a & 15) == 0)
                l->Clear();
            break;
        }
        Check(l);
    }
    Free(l);
    // Flushed after the list is gone, so pending updates run without it and are not left for the
    // next input.
    GForm->FlushUpdates();
    return 0;
}
