// The single-line editor without a window, driven by the bytes: each command byte picks a key
// (typed characters, deletions, word and caret moves with and without Shift, select all, undo,
// redo, copy, cut, paste of a run of the input's UTF-16 units, a direct selection). After every
// command caret and anchor lie within the text; at the end, undoing everything gives back the
// starting text.
#include "BaseBackEnd.h"
#include "FuzzCommon.h"
#include "FuzzTextDevice.h"
#include "qxClipbrd.h"
#include "qxDrawFrames.h"
#include "qxFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxTextElement.h"
#include "qxTimer2.h"
#include <algorithm>

using namespace kov;

namespace {

struct TKeyCmd {
    uint16_t Key;
    TShiftState Shift;
    uint8_t Kind;
};

constexpr TKeyCmd kKeys[] = {
    {vkBack, 0, kdKeyDown},          {vkDelete, 0, kdKeyDown},
    {vkDelete, ssShift, kdKeyDown},  {vkBack, ssCtrl, kdKeyDown},
    {vkDelete, ssCtrl, kdKeyDown},   {vkLeft, 0, kdKeyDown},
    {vkRight, 0, kdKeyDown},         {vkLeft, ssShift, kdKeyDown},
    {vkRight, ssShift, kdKeyDown},   {vkLeft, ssCtrl, kdKeyDown},
    {vkRight, ssCtrl | ssShift, kdKeyDown}, {vkHome, ssShift, kdKeyDown},
    {vkEnd, 0, kdKeyDown},           {'A', ssCtrl, kdKeyDown},
    {'Z', ssCtrl, kdKeyDown},        {'Z', ssCtrl | ssShift, kdKeyDown},
    {'Y', ssCtrl, kdKeyDown},        {'C', ssCtrl, kdKeyDown},
    {'V', ssCtrl, kdKeyDown},        {vkInsert, ssShift, kdKeyDown},
    {'H', ssCtrl, kdKeyDown},        {vkBack, ssAlt, kdKeyDown},
    {vkUp, 0, kdKeyDown},            {vkReturn, 0, kdChar},
};

TRef<TFuzzDevice> GDevice;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    // The clipboard's check timer: never ticks here.
    BaseBackEnd().CreateTimer = &TFuzzTimer::Create;
    GDevice = New<TFuzzDevice>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 12)
        return 0;
    BeginFrameUpdate();
    {
        TRef<TDrawFrame> rootFrame = TDrawFrame::CreateRoot(GDevice.Get());
        auto root = New<TFrameControl>(rootFrame.Get());
        root->SetSize(200, 20);
        root->SetFocus();
        TFrameEditText* e = CreateEditText(root->CreateChildFrame(), u"");
        e->SetBoundsRect({0, 0, 100, 16});
        e->SetFocus();
        const UnicodeString start = u"ab cd, \u00E4f";
        e->UndoSuspended = true;
        e->SetText(start);
        e->UndoSuspended = false;
        e->GetUndo();
        size_t i = 0;
        auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
        while (i < size) {
            const uint8_t op = next();
            if (op < 0x60) {  // a typed character, some of them outside ASCII
                const char16_t c = op < 0x40 ? char16_t(0x20 + op) : char16_t(0xE0 + op);
                TKeyboardData k{c, 0, kdChar, false};
                e->KeyEvent(k);
            } else if (op < 0xE0) {
                const TKeyCmd& c = kKeys[(op - 0x60) % std::size(kKeys)];
                TKeyboardData k{c.Key, c.Shift, c.Kind, false};
                e->KeyEvent(k);
            } else if (op < 0xF0) {  // a paste text: the next units of the input
                UnicodeString t;
                for (int n = next() % 16; n > 0 && i + 1 < size; --n, i += 2)
                    t += char16_t(data[i] | data[i + 1] << 8);
                if (TClipbrd* clip = Clipbrd())
                    clip->SetData(t);
            } else {
                const int32_t n = int32_t(e->GetText().size()) + 2;
                const int32_t a = next() % n - 1, b = next() % n - 1;
                e->Select(a, b);
            }
            const int32_t len = int32_t(e->GetText().size());
            if (e->Caret < 0 || e->Caret > len || e->Anchor < 0 || e->Anchor > len)
                fuzz::FuzzFail("caret or anchor outside the text");
        }
        TEditTextUndo* u = e->GetUndo();
        for (size_t guard = 0; guard < 4 * size + 4 && u->Undo(false); ++guard) {
        }
        if (e->GetText() != start)
            fuzz::FuzzFail("undoing everything did not give back the start");
        root->FreeChildren();
    }
    EndFrameUpdate();
    GDevice->ProcessUpdates();  // empties the device's update queue
    return 0;
}
