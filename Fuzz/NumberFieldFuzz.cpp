// The number texts of drag-to-change fields and slider combos, driven by hostile input: the
// bytes give the ranges (any double, NaN and infinities included), decimals, separators and
// flags, then texts typed into the fields, each read, formatted, made canonical, stepped by
// keys and the wheel and dragged. Nothing may raise, hang or leak.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "SysLock.h"
#include "TextStartup.h"
#include "qxControlStyles.h"
#include "qxDrawFrames.h"
#include "qxFloatEditHelper.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxFrameSliderCombobox.h"
#include "qxImageTextElement.h"
#include "qxLocal.h"
#include "qxMenuServices.h"
#include "qxTextServices.h"
#include <cstdlib>
#include <cstring>

using namespace kov;

namespace {

// A device with no window behind it: repaint requests are dropped, and the origin stays at 0,0
// whichever frame asks. Text elements still come from the real image text code, so typed text goes
// through it.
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
        // Without FontUtils the metrics are all zero rather than a null call.
        m = FontUtils ? FontUtils->GetFontMetrics(font) : TFontMetrics{};
    }
};

class TFuzzRoot : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

// Made once at start-up and shared by every run, so a run must leave it as it found it.
TRef<TControlStyles> GStyles;

}  // namespace

// Declared early because the initializer below runs one input itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Both variables must be set before the modules start, since SDL and fontconfig read them when
    // they initialize.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        GuiModuleSteps(), ControlLibModuleSteps()});
    SetManualTime(true);
    GStyles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    static const uint8_t kWarmUp[] = {2, 1, '1', 0, ',', 0, '5', 0, 0, 0};
    LLVMFuzzerTestOneInput(kWarmUp, sizeof kWarmUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    // Past the end of the input this gives 0, so a short input still completes the setup.
    auto take = [&]() -> uint8_t { return p < end ? *p++ : 0; };
    auto number = [&]() -> double {
        double v = 0;
        // Needs eight whole bytes; with fewer it gives 0 and consumes nothing, leaving the tail to
        // later reads. Any bit pattern passes, NaN and infinities included.
        if (end - p >= 8) {
            std::memcpy(&v, p, 8);
            p += 8;
        }
        return v;
    };
    auto device = New<TFuzzDevice>();
    TRef<TDrawFrame> rootFrame = TDrawFrame::CreateRoot(device.Get());
    auto root = New<TFuzzRoot>(rootFrame.Get());
    // GetStyles returns null until this is set, so it comes before any child is created.
    root->Styles = GStyles;
    root->SetSize(400, 300);

    TFrameEdit* dragEdit = CreateFrameEdit(root->CreateChildFrame());
    dragEdit->SetBoundsRect({100, 10, 200, 34});
    TFrameEdit* comboEdit = CreateFrameEdit(root->CreateChildFrame());
    comboEdit->SetBoundsRect({10, 60, 150, 84});
    TFloatEditHelper* drag = AttachDragHandle(dragEdit, root.Get(), 0, 0, true);
    TSliderComboHelper* combo = AttachSliderCombo(nullptr, comboEdit);

    const uint8_t setup = take();
    // The separator is global: it is put back at the end, or one input would change how the next
    // one reads.
    const char16_t saved = DecimalSeparator;
    DecimalSeparator = (setup & 1) ? u',' : u'.';
    combo->DecimalSeparator = (setup & 2) ? u',' : u'.';
    combo->NormalizeOnChange = setup & 4;
    combo->RoundToDecimals = setup & 8;
    combo->SetDecimals(take() % 24);
    drag->Decimals = take() % 24;
    // Nothing orders or filters these values: the minimum may exceed the maximum, and a step may
    // be zero, negative or NaN.
    if (setup & 16) {
        combo->Min = number();
        combo->Max = number();
        combo->Step = number();
        drag->SetRange(number(), number(), take());
        drag->DefaultValue = number();
        drag->Step = number();
    }
    // Each round consumes at least one byte, so the loop ends with the input.
    while (p < end) {
        UnicodeString t;
        // Little-endian UTF-16 units up to a zero unit, 400 units or the last odd byte: 31 00 2C
        // 00 35 00 00 00 gives "1,5", and the byte after it is op. Unpaired surrogates get
        // through.
        while (p + 1 < end && t.size() < 400) {
            const char16_t c = char16_t(p[0] | p[1] << 8);
            p += 2;
            if (c == 0)
                break;
            t += c;
        }
        const uint8_t op = take();
        dragEdit->SetText(t);
        comboEdit->SetText(t);
        drag->GetValue();
        drag->GetText(u',');
        UnicodeString canon = t;
        combo->CanonicalText(canon);
        combo->GetValue();
        combo->SetValue(combo->GetValue());
        combo->FormatValue();
        // The low bit of op picks the key; the drag field gets it as a bubbling event, the combo
        // by a direct call.
        TKeyboardData k{uint16_t((op & 1) ? vkUp : vkNext), 0, kdKeyDown, false};
        dragEdit->FireEvent(fcBubbleKey, &k);
        combo->ControlKeyDown(*combo->Attachments.front(), k);
        comboEdit->FireEvent(fcFocusChanged, nullptr);
        auto menu = New<TMenuDesc>(u"");
        drag->BuildPresetMenu(menu.Get());
        TMouseEx m;
        m.Kind = fkDown;
        m.Button = fbLeft;
        // With op 10 the press is at x 400 and the move goes to -40000; with op 0 both are at x 0,
        // so the drag covers no distance.
        m.ScreenPos = {int32_t(op) * 40, 20};
        drag->MouseHook->FireEvent(fcMouseEvent, &m);
        m.Kind = fkMove;
        m.Captured = 1;
        m.CaptureButton = fbLeft;
        m.ScreenPos = {-int32_t(op) * 4000, 20};
        drag->MouseHook->FireEvent(fcMouseEvent, &m);
        // The release reuses the record, so it keeps the move's position and capture.
        m.Kind = fkUp;
        drag->MouseHook->FireEvent(fcMouseEvent, &m);
    }
    DecimalSeparator = saved;
    BeginFrameUpdate();
    // Children go first, then the root, then the frame it was built on. The raw edit and helper
    // pointers must not be used from here on.
    root->FreeChildren();
    root.Reset();
    rootFrame.Reset();
    EndFrameUpdate();
    return 0;
}
