// A drop-down list helper on windowless forms, driven by hostile input: the bytes give the item
// texts (UTF-16 units, empty ones, "-" dividers, control characters, duplicates, long ones) and
// then a sequence of keys, characters, wheel turns, clicks, clock steps, Enter, Escape and the
// freeing of the attached button while its list may be open. Nothing may raise or leak.
#include "FuzzCommon.h"
#include "DrawBackEnd.h"
#include "ControlLibStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "SysLock.h"
#include "TextStartup.h"
#include "qxControlStyles.h"
#include "qxDrawFrames.h"
#include "qxFormServices.h"
#include "qxFrameComboBox.h"
#include "qxFrameControlStyles.h"
#include "qxImageTextElement.h"
#include "qxInputTypes.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include "qxTextServices.h"
#include <cstdlib>

using namespace kov;

namespace {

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

// One style set for every form: its style objects are made once and cached on the store.
TRef<TControlStyles> GStyles;

class TFuzzRoot : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

// Form services without a window: shown means a flag; closing asks the close callback.
class TFuzzServices : public TFormServices {
public:
    explicit TFuzzServices(uint8_t kind) : TFormServices(kind)
    {
        Device = New<TFuzzDevice>();
        RootFrame = TDrawFrame::CreateRoot(Device.Get());
        Root = New<TFuzzRoot>(RootFrame.Get());
        Root->Styles = GStyles;
        Root->SetSize(400, 300);
        SetRootControl(Root.Get());
    }
    void Dispose() override
    {
        SetRootControl(nullptr);
        BeginFrameUpdate();
        Root->FreeChildren();
        Root.Reset();
        RootFrame.Reset();
        EndFrameUpdate();
        TFormServices::Dispose();
    }
    UnicodeString GetCaption() override { return {}; }
    void SetCaption(const UnicodeString&) override {}
    bool GetState(int32_t i) override { return i == 0 && Visible; }
    void SetState(int32_t i, bool v) override
    {
        if (i == 0)
            Visible = v;
    }
    TRect DoGetBoundsRect() override { return Bounds; }
    void SetBoundsRect(const TRect& r) override
    {
        Bounds = r;
        Root->SetSize(r.Width(), r.Height());
    }
    bool IsActive() override { return true; }
    bool DoShowModal(TFormServices*) override { return false; }
    void FlushUpdates() override {}
    bool ShowPopup(TFormServices*) override
    {
        Visible = true;
        return true;
    }
    void Close(bool) override
    {
        if (!OnCloseQuery || OnCloseQuery(this))
            Visible = false;
    }
    TRect GetNormalBounds() override { return Bounds; }
    bool KeyState(uint16_t) override { return false; }

    TRef<TFuzzDevice> Device;
    TRef<TDrawFrame> RootFrame;
    TRef<TFuzzRoot> Root;
    TRect Bounds{0, 0, 400, 300};
    bool Visible = false;
};

// Keys the helper and the list look at, by the low bits of a byte.
constexpr uint16_t kKeys[] = {vkUp, vkDown, vkPrior, vkNext, vkHome, vkEnd, vkLeft, vkRight,
                              vkReturn, vkEscape, vkTab, 'A'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        GuiModuleSteps(), ControlLibModuleSteps()});
    // The drawing back end with the scripted form services, whole, for the run.
    TDrawBackEnd scripted = DrawBackEnd();
    scripted.FormServices = [](uint8_t kind, TColor32) -> TFormServices* {
        return new TFuzzServices(kind);
    };
    DrawBackEnd() = scripted;
    SetManualTime(true);
    GStyles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    // Once through every path: the caches of styles, glyphs and popups are filled up front, so
    // what an input leaves behind is its own.
    static const uint8_t kWarmUp[] = {1, 0, 0, 3, 'A', 0, '-', 0, 'B', 0, 0, 0, 3, 0, 1, 'b',
                                      0, 1, 2, 1, 5, 0, 0, 1, 4, 30, 6, 1, 7, 0xFF};
    LLVMFuzzerTestOneInput(kWarmUp, sizeof kWarmUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    auto take = [&]() -> uint8_t { return p < end ? *p++ : 0; };
    auto owner = TRef<TFormServices>::Adopt(CreateFormServices(0, false));
    TFrameButton* button = FrameButtonFactory(owner->RootControl->CreateChildFrame(), u"");
    button->SetBoundsRect({10, 10, 110, 30});
    TComboHelper* combo = AttachButtonCombo(nullptr, button, take() & 1);
    combo->FirstIndex = take() % 8;
    combo->LiveUpdate = take() & 1;
    // Items: a count, then texts of UTF-16 units up to a 0 unit, each at most 2,000 units.
    const int32_t count = take() % 64;
    for (int32_t i = 0; i < count && p < end; ++i) {
        UnicodeString t;
        while (p + 1 < end && t.size() < 2000) {
            const char16_t c = char16_t(p[0] | p[1] << 8);
            p += 2;
            if (c == 0)
                break;
            t += c;
        }
        combo->Items.push_back(t);
    }
    uint32_t clock = 1000;
    SetManualTimeMs(clock);
    while (p < end && button) {
        const uint8_t op = take();
        const uint8_t arg = take();
        TFrameControl* target = combo->IsOpen() ? combo->Popup->FormServices->RootControl
                                                : owner->RootControl;
        switch (op % 8) {
        case 0: {
            TKeyboardData k{kKeys[arg % std::size(kKeys)], TShiftState(arg & 0x0E), kdKeyDown,
                            false};
            target->DispatchKey(k);
            break;
        }
        case 1: {
            TKeyboardData k{uint16_t(arg), 0, kdChar, false};
            target->DispatchKey(k);
            break;
        }
        case 2: {
            TMouseEx m;
            m.Kind = fkWheel;
            m.WheelData = MakeWheelParams(int8_t(arg), 0, nullptr);
            button->MouseEvent(m);
            break;
        }
        case 3: button->Click(); break;
        case 4: SetManualTimeMs(clock += uint32_t(arg) * 10); break;
        case 5: button->SetFocus(); break;
        case 6:
            if (combo->IsOpen() && (arg & 1))
                combo->Popup->FormServices->Close(false);  // a press outside
            break;
        default:
            if (arg == 0xFF) {
                Free(button);  // its list may be open
                button = nullptr;
            }
            break;
        }
    }
    owner.Reset();
    return 0;
}
