// Tool bar layouts from user files: the bytes are an INI document whose sections "Layout",
// "Defs" and "Settings" are a layout, the item definitions and the caption redirections. Two
// bars of one store (a tool bar and a status bar) load the layout twice, in both orders, on a
// windowless tree; unknown ids, huge numbers, missing fields and duplicates must not crash, and
// every bar must hold only made items, each a child of its host.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxDrawFrames.h"
#include "qxFrameControlStyles.h"
#include "qxIni.h"
#include "qxImageTextElement.h"
#include "qxTextServices.h"
#include "qxToolBarStore.h"
#include <algorithm>
#include <cstdlib>

using namespace kov;

namespace {

class TLayoutDevice : public TFrameDevice {
public:
    TLayoutDevice() : TFrameDevice(96, 96) {}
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

class TLayoutRoot : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

TRef<TControlStyles> GLayoutStyles;

void CheckBar(TToolBarHelper* bar)
{
    for (int32_t i = 0; i < bar->GetCount(); ++i) {
        TFrameControl* c = bar->GetItemControl(i);
        if (!c || c->Parent() != bar->Host())
            fuzz::FuzzFail("a bar holds an item that is not a made child of its host");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        GuiModuleSteps(), ControlLibModuleSteps()});
    GLayoutStyles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    // The item controls' makers stand in as panels of the definition's first number as width.
    for (int k = int(TToolItemKind::Comment); k <= int(TToolItemKind::SpeedButton); ++k)
        SetToolItemMaker(TToolItemKind(k), [](TToolBarHelper&, TDrawFrame* frame,
                                              const UnicodeString& extra) -> TFrameControl* {
            TFramePanel* p = CreateFramePanel(frame, u"");
            p->SetSize(int32_t(std::min<size_t>(extra.size(), 4096)), 10);
            return p;
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto doc = New<TIniFile>();
    auto bytes = fuzz::FuzzStream(data, size);
    if (!doc->LoadFromStream(bytes.Get()))
        return 0;
    auto device = New<TLayoutDevice>();
    TRef<TDrawFrame> rootFrame = TDrawFrame::CreateRoot(device.Get());
    auto root = New<TLayoutRoot>(rootFrame.Get());
    root->Styles = GLayoutStyles;
    root->SetSize(400, 300);
    {
        TFramePanel* topHost = CreateFramePanel(root->CreateChildFrame(), u"top");
        TFramePanel* statusHost = CreateFramePanel(root->CreateChildFrame(), u"status");
        topHost->SetBoundsRect({0, 0, 400, 40});
        statusHost->SetBoundsRect({0, 260, 400, 290});
        auto store = New<TToolBarStore>(TIniFile::FindSection(doc.Get(), u"Settings"));
        auto items = New<TToolControlHelper>(TIniFile::FindSection(doc.Get(), u"Defs"));
        store->ItemFactory = [&items](const UnicodeString& id, const UnicodeString& bar,
                                      UnicodeString& extra) {
            return items->CreateItem(id, bar, extra);
        };
        TToolBarHelper* top = store->AddToolBar(u"top-left", topHost, 0, 0);
        TToolBarHelper* status = store->AddToolBar(u"statusbar-left", statusHost, 1, 2);
        TIniSection* layout = TIniFile::FindSection(doc.Get(), u"Layout");
        for (const char16_t* first : {u"top-left", u"statusbar-left", u"top-left"}) {
            store->LoadToolBar(first, layout, u"item");
            CheckBar(top);
            CheckBar(status);
        }
        UnicodeString text;
        for (int32_t i = 0; i < top->GetCount(); ++i)
            store->GetItemCaption(text, top->GetItemId(i));
    }
    BeginFrameUpdate();
    root->FreeChildren();
    root.Reset();
    rootFrame.Reset();
    EndFrameUpdate();
    return 0;
}
