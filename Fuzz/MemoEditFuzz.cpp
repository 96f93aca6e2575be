// The memo without a window, driven by the bytes: typed characters, editing, caret and word
// keys with and without Shift, Enter, undo and redo, pastes and direct replacements of runs of
// the input's UTF-16 units (line breaks of every kind, lone surrogates, bidi controls), direct
// selections by flat index and word wrap on and off. Checked against a plain string model: a
// direct replacement changes the text exactly as the same replacement of the flat text does;
// flat indexes round-trip; undoing everything gives back the start. Also FindLineBreak over
// the input read as UTF-16.
#include "BaseBackEnd.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "FuzzCommon.h"
#include "FuzzTextDevice.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "qxClipbrd.h"
#include "qxDrawFrames.h"
#include "qxFrameControls.h"
#include "qxFrameMemo.h"
#include "qxTextElement.h"
#include "qxTimer2.h"
#include <algorithm>
#include <cstdlib>

using namespace kov;

namespace {

constexpr uint16_t kMemoKeys[][2] = {
    {vkBack, 0},          {vkDelete, 0},       {vkDelete, ssShift}, {vkBack, ssCtrl},
    {vkDelete, ssCtrl},   {vkLeft, 0},         {vkRight, 0},        {vkLeft, ssShift},
    {vkRight, ssShift},   {vkLeft, ssCtrl},    {vkRight, ssCtrl | ssShift},
    {vkHome, ssShift},    {vkEnd, 0},          {vkUp, 0},           {vkDown, ssShift},
    {vkPrior, 0},         {vkNext, 0},         {vkHome, ssCtrl},    {vkEnd, ssCtrl | ssShift},
    {'A', ssCtrl},        {'Z', ssCtrl},       {'Z', ssCtrl | ssShift}, {'Y', ssCtrl},
    {'C', ssCtrl},        {'V', ssCtrl},       {'X', ssCtrl},       {vkReturn, 0},
    {vkTab, 0},
};

// The memo's text with every paragraph break as one CR.
UnicodeString FlatText(const UnicodeString& s)
{
    UnicodeString r;
    for (int32_t i = 1; i <= int32_t(s.size());) {
        const TLineBreak b = FindLineBreak(s, i, int32_t(s.size()) - i + 1);
        r += s.substr(size_t(i - 1), size_t(b.Length));
        i += b.Length;
        if (b.Kind == 0)
            break;
        r += u'\r';
        i += b.Kind;
    }
    return r;
}

TRef<TFuzzDevice> GDevice;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The control library's start-up: the scroll box's bar factory, the character table.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps()});
    BaseBackEnd().CreateTimer = &TFuzzTimer::Create;
    GDevice = New<TFuzzDevice>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 12)
        return 0;
    {
        UnicodeString units;
        for (size_t i = 0; i + 1 < size; i += 2)
            units += char16_t(data[i] | data[i + 1] << 8);
        const int32_t n = int32_t(units.size());
        for (int32_t i = 1; i <= n;) {
            const TLineBreak b = FindLineBreak(units, i, n - i + 1);
            if (b.Length < 0 || b.Length > n - i + 1 || b.Kind < 0 || b.Kind > 2)
                fuzz::FuzzFail("line break outside the range");
            if (b.Kind == 0)
                break;
            i += b.Length + b.Kind;
        }
    }
    BeginFrameUpdate();
    {
        TRef<TDrawFrame> rootFrame = TDrawFrame::CreateRoot(GDevice.Get());
        auto root = New<TFrameControl>(rootFrame.Get());
        root->SetSize(300, 200);
        root->SetFocus();
        TFrameMemo* m = CreateMemo(root->CreateChildFrame(), u"");
        m->SetBoundsRect({0, 0, 120, 80});
        m->SetFocus();
        m->AcceptTabs = true;
        const UnicodeString start = u"ab cd\r\n\r\nx\u05D0\u05D1 y";
        m->SetUndoSuspended(true);
        m->ReplaceSelection(start);
        m->CaretToStart();
        m->SetUndoSuspended(false);
        size_t i = 0;
        auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
        auto units = [&]() {
            UnicodeString t;
            for (int k = next() % 24; k > 0 && i + 1 < size; --k, i += 2)
                t += char16_t(data[i] | data[i + 1] << 8);
            return t;
        };
        while (i < size) {
            const uint8_t op = next();
            if (op < 0x50) {
                const char16_t c = op < 0x40 ? char16_t(0x20 + op) : char16_t(0x5D0 + op);
                TKeyboardData k{c, 0, kdChar, false};
                m->KeyEvent(k);
            } else if (op < 0xD0) {
                const auto& c = kMemoKeys[(op - 0x50) % std::size(kMemoKeys)];
                TKeyboardData k{c[0], TShiftState(c[1]), kdKeyDown, false};
                m->KeyEvent(k);
            } else if (op < 0xE0) {
                if (TClipbrd* clip = Clipbrd())
                    clip->SetData(units());
            } else if (op < 0xF0) {
                // A direct replacement, against the model.
                const UnicodeString t = units();
                const UnicodeString before = FlatText(m->GetText());
                const int32_t a = m->PositionToIndex(std::min(m->Anchor, m->Caret));
                const int32_t b = m->PositionToIndex(std::max(m->Anchor, m->Caret));
                UnicodeString want = before;
                want.replace(size_t(a), size_t(b - a), FlatText(t));
                m->ReplaceSelection(t);
                if (FlatText(m->GetText()) != want)
                    fuzz::FuzzFail("a replacement differs from the model");
            } else if (op < 0xF8) {
                const int32_t n = m->FlatLength() + 3;
                m->MoveCaretTo(next() % n - 1, false);
                m->MoveCaretTo(next() % n - 1, true);
            } else {
                m->SetWordWrap(!m->WordWrap);
            }
            const int32_t len = m->FlatLength();
            for (const TMemoPos p : {m->Anchor, m->Caret}) {
                if (p.Para < 0 || p.Para >= m->GetLineCount() || p.Char < 0 ||
                    size_t(p.Char) > m->GetLine(p.Para).size())
                    fuzz::FuzzFail("anchor or caret outside the text");
                if (m->IndexToPosition(m->PositionToIndex(p)) != p)
                    fuzz::FuzzFail("a position does not round-trip");
            }
            const int32_t k = len > 0 ? int32_t(op) % (len + 1) : 0;
            if (m->PositionToIndex(m->IndexToPosition(k)) != k)
                fuzz::FuzzFail("a flat index does not round-trip");
        }
        for (size_t guard = 0; guard < 4 * size + 4 && m->Undo->Step(false); ++guard) {
        }
        if (m->GetText() != start)
            fuzz::FuzzFail("undoing everything did not give back the start");
        root->FreeChildren();
    }
    EndFrameUpdate();
    GDevice->ProcessUpdates();
    return 0;
}
