// Style files: the bytes are loaded as "styles.txt" for both themes, then every section's
// states are asked at two scales and drawn, every icon drawn at two sizes and turns, and every
// colour name resolved. Then every styled control (push button, check box, radio button, tool
// button with its drop-down part, both scroll bars) and a tab control are built from the set at
// 96 and 144 pixels per inch and painted at a few sizes. A hostile file must load and draw:
// nothing may raise or recurse, and no control may ask for a huge image.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "TextStartup.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxImageTextElement.h"
#include "qxIni.h"
#include "qxSimpleTabControlTheme.h"
#include "qxStdFrameControls.h"
#include "qxStyledControls.h"
#include "qxTextServices.h"
#include "ControlsStartup.h"
#include <cstdlib>

using namespace kov;

namespace {

// The controls' start-up steps as the GUI core runs them, without its windows.
constexpr TModuleStep kControlSteps[] = {
    {"qxControlStyles", &InitControlStylesModule, &FinishControlStylesModule},
    {"qxSimpleTabControlTheme", &InitSimpleTabControlThemeModule,
     &FinishSimpleTabControlThemeModule},
    {"qxFrameControls", &InitFrameControlsModule, &FinishFrameControlsModule},
};

// The largest image a control of these sizes may ask for.
constexpr int32_t kMaxImageSide = 4096;

class TFuzzDevice : public TFrameDevice {
public:
    explicit TFuzzDevice(float ppi) : TFrameDevice(ppi, ppi) {}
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

// Takes every image the controls draw and looks at its pixels.
class TFuzzSurface : public TDrawSurfaceEx {
public:
    void FillRect(const TRect&, TColor32, double) override {}
    void DrawText(TTextElement*, TPoint, const TRect&) override {}
    void DrawImageAt(TImage* image, const TRect&, int32_t, int32_t) override { Take(image); }
    void DrawImage(TImage* image, const TRect&, TImageDrawParams&) override { Take(image); }

private:
    static void Take(TImage* image)
    {
        if (!image)
            return;
        if (image->Params.Width > kMaxImageSide || image->Params.Height > kMaxImageSide)
            fuzz::FuzzFail("a control asked for a huge image");
        image->GetBitmap();
    }
};

class TFuzzRoot : public TFrameControl {
public:
    TFuzzRoot(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame)
    {
        Styles = TRef<TControlStyles>::Share(styles);
    }
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

void PaintControls(TStylesStore* store, float ppi)
{
    auto device = New<TFuzzDevice>(ppi);
    TRef<TDrawFrame> frame = TDrawFrame::CreateRoot(device.Get());
    auto styles = New<TControlStyles>(store, ppi, ppi);
    auto root = New<TFuzzRoot>(frame.Get(), styles.Get());
    root->SetSize(600, 400);
    std::vector<TFrameControl*> controls;
    TFrameButton* button = FrameButtonFactory(root->CreateChildFrame(), u"");
    button->GetCaption()->SetText(u"&OK");
    button->SetDefault(true);
    controls.push_back(button);
    TFrameCheckBox* box = FrameCheckBoxFactory(root->CreateChildFrame(), u"");
    box->GetCaption()->SetText(u"Loop");
    box->SetState(1);
    controls.push_back(box);
    TFrameRadioButton* radio = FrameRadioButtonFactory(root->CreateChildFrame(), u"");
    radio->GetCaption()->SetText(u"Fade");
    radio->SetChecked(true);
    controls.push_back(radio);
    TFrameSpeedButton* tool = FrameSpeedButtonFactory(root->CreateChildFrame(), u"");
    tool->SetDropDown(true);
    tool->SetFlat(false);
    controls.push_back(tool);
    TFrameScrollBar* h = CreateHorzScrollBar(root->CreateChildFrame(), u"");
    h->SetParams(0.3f, 0.2f, false);
    controls.push_back(h);
    TFrameScrollBar* v = CreateVertScrollBar(root->CreateChildFrame(), u"");
    v->SetParams(1, 0.9f, false);
    controls.push_back(v);
    TFrameTabControl* tabs = TabControlFactory(root->CreateChildFrame());
    for (const char16_t* title : {u"General", u"Timing", u"Sound"})
        tabs->AddPage()->GetCaption()->SetText(title);
    tabs->SetActivePage(tabs->GetPage(1));
    controls.push_back(tabs);

    TFuzzSurface surface;
    for (TSize size : {TSize{0, 0}, TSize{1, 1}, TSize{37, 13}, TSize{300, 120}}) {
        for (size_t i = 0; i < controls.size(); ++i)
            controls[i]->SetBoundsRect({0, int32_t(i) * 3, size.Width,
                                        int32_t(i) * 3 + size.Height});
        device->UpdateRegions(frame.Get(), {0, 0}, {0, 0, 600, 400});
        device->PaintFrames(&surface, frame.Get(), {0, 0}, {0, 0, 600, 400});
    }
    // Default sizes: whatever the file says, they stay within their ranges.
    for (TFrameControl* c : {static_cast<TFrameControl*>(button), static_cast<TFrameControl*>(tool)})
        c->SetSize(0, 0);
    device->UpdateRegions(frame.Get(), {0, 0}, {0, 0, 600, 400});
    device->PaintFrames(&surface, frame.Get(), {0, 0}, {0, 0, 600, 400});

    BeginFrameUpdate();
    root->FreeChildren();
    root.Reset();
    frame.Reset();
    EndFrameUpdate();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), kControlSteps});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const char16_t* colors : {u"lightcolors", u"darkcolors"}) {
        auto stream = fuzz::FuzzStream(data, size);
        auto store = New<TStylesStore>(stream.Get(), colors);
        TIniFile* ini = store->Ini();
        for (int32_t i = 0; i < ini->Count() && i < 64; ++i) {
            auto* section = dynamic_cast<TIniSection*>(ini->Items(i));
            if (!section)
                continue;
            const UnicodeString name = section->GetName();
            for (TIniObject* o = section->GetFirstObject(); o; o = section->GetNextObject(o)) {
                for (float scale : {1.0f, 1.5f}) {
                    TStyleState* st = store->GetItemState(name, o->GetName(), scale);
                    if (auto v = st->GetView(19, 11))
                        v->GetImage();
                }
                if (name == u"icons") {
                    store->DrawIcon(o->GetName(), 16, 16, 0xFF000000, 90);
                    store->DrawIcon(o->GetName(), 1, 40, 0xFF000000, 0);
                }
            }
            for (int32_t k = 0; k < section->Count() && k < 64; ++k)
                store->ReadColor(section->Items(k)->GetName(), 0);
        }
        for (float ppi : {96.0f, 144.0f})
            PaintControls(store.Get(), ppi);
    }
    return 0;
}
