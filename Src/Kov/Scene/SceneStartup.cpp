// SceneStartup - the start-up and finishing steps of the scene library's modules.
#include "SceneStartup.h"
#include "ButtonGenerator2.h"
#include "ColorGradeGenerator.h"
#include "MaskGenerator.h"
#include "ShadowGenerator2.h"
#include "qxButtonGenerator.h"
#include "qxKovSlideHost.h"
#include "qxStream.h"
#include <algorithm>
#include <mutex>

namespace kov {

namespace {

const char16_t kShadowPrefix[] = u"Shadow: ";
const char16_t kPresetMaskPrefix[] = u"PresetedMask:";
const char16_t kButtonPrefix[] = u"Button: ";
const char16_t kCustomButtonPrefix[] = u"CustomBtn:";

// The source picture of a shadow may itself be generated (a text's "Text: " picture).
TRef<TImage> GenerateShadow(TKovSlideHost& host, const UnicodeString& name)
{
    return ShadowGenerator2::MakeShadowImageByName(name, HostPictures(host).Get());
}

// Buttons of every host build their producers under one lock: a host's slides load on the
// loader thread while hovering re-renders faces on the drawing thread.
std::mutex& ButtonHostLock()
{
    static std::mutex lock;
    return lock;
}

// The host's producers, made on first use; picture names of a theme ("folder\file") are
// asked of the host with the folder's own separator.
TButtonProducerHost* HostButtonProducers(TKovSlideHost& host)
{
    if (auto* made = dynamic_cast<TButtonProducerHost*>(host.ButtonProducers.Get()))
        return made;
    auto producers = New<TButtonProducerHost>();
    TKovSlideHost* owner = &host;  // the host owns the producers: it outlives them
    producers->LoadImage = [owner](const UnicodeString& name) {
        UnicodeString n = name;
        if (!owner->BasePath.empty() && owner->BasePath[0] == u'/')
            std::replace(n.begin(), n.end(), u'\\', u'/');
        return owner->LoadImage(n);
    };
    host.ButtonProducers = producers;
    return producers.Get();
}

// The producer of a theme: loaded once from "btn.ini" in its folder under the host's button
// path (its name is the folder then), or a custom button through the wizard's generator.
TButtonProducer* ThemeProducer(TKovSlideHost& host, const UnicodeString& theme)
{
    TButtonProducerHost* producers = HostButtonProducers(host);
    const UnicodeString custom = u"CustomBtn:";
    if (theme.compare(0, custom.size(), custom) == 0) {
        TButtonProducer* p = producers->GetProducer(theme);
        // The state pictures are drawn by the custom-button generator below, by name.
        if (!p->Loaded)
            p->LoadCustomButton(theme.substr(custom.size()), host.Accessor.Get(),
                                [&host](const UnicodeString& name) { return host.GetImage(name); });
        return p;
    }
    const bool posix = !host.BasePath.empty() && host.BasePath[0] == u'/';
    const char16_t sep = posix ? u'/' : u'\\';
    UnicodeString folder = host.BasePath + theme;
    std::replace(folder.begin() + ptrdiff_t(host.BasePath.size()), folder.end(),
                 posix ? u'\\' : u'/', sep);
    TButtonProducer* p = producers->GetProducer(folder);
    if (!p->Loaded)
        if (TRef<TStream> s = host.OpenStream(folder + sep + u"btn.ini"))
            p->LoadFromStream(s.Get(), folder);
    return p;
}

TRef<TImage> GenerateButton(TKovSlideHost& host, const UnicodeString& name)
{
    const TButtonName n = ParseButtonName(name);
    std::lock_guard<std::mutex> g(ButtonHostLock());
    TButtonProducer* p = ThemeProducer(host, n.Producer);
    if (!p->Loaded)
        return nullptr;
    return p->RenderButton(n.State, n.Producer.rfind(u"CustomBtn:", 0) == 0, n.Width, n.Hue,
                           n.Saturation, n.Lightness);
}

// "CustomBtn:" state ":" preset text: the state's image of the preset; a state outside 0..2
// has the None look.
TRef<TImage> GenerateCustomButton(TKovSlideHost&, const UnicodeString& name)
{
    int32_t state = 0;
    UnicodeString preset;
    ParseCustomButtonName(name, state, preset);
    auto generator = New<TButtonGenerator>();
    generator->LoadFromText(preset);
    return generator->RenderState(state);
}

TRef<TImage> GeneratePresetMask(TKovSlideHost&, const UnicodeString& name)
{
    return New<TMaskGenerator>()->Generate(ParsePresetMaskName(name));
}

// Slides ask for shadows and preset masks by name; the slide host finds them by prefix.
void InitSlideGenerators()
{
    RegisterImageGenerator(kShadowPrefix, &GenerateShadow);
    RegisterImageGenerator(kPresetMaskPrefix, &GeneratePresetMask);
    RegisterImageGenerator(kButtonPrefix, &GenerateButton);
}

// Custom buttons: the "CustomBtn:" state pictures.
void InitCustomButtons()
{
    RegisterImageGenerator(kCustomButtonPrefix, &GenerateCustomButton);
}

void FinishCustomButtons()
{
    UnregisterImageGenerator(kCustomButtonPrefix);
}

void FinishSlideGenerators()
{
    UnregisterImageGenerator(kShadowPrefix);
    UnregisterImageGenerator(kPresetMaskPrefix);
    UnregisterImageGenerator(kButtonPrefix);
}

// The colour-space tables go before the imaging library's profiles and pixel formats do.
constexpr TModuleStep kSceneSteps[] = {
    {"ColorGradeGenerator", nullptr, &FinishColorGradeGenerator},
    // The text library's shadow hooks: its pictures' shadows are made here.
    {"ShadowGenerator2", &InitShadowServices, &FinishShadowServices},
    // The theme pictures of buttons, cached for the run.
    {"ButtonGenerator2", &InitButtonGenerator, &FinishButtonGenerator},
    {"SlideGenerators", &InitSlideGenerators, &FinishSlideGenerators},
    {"ButtonPresets", &InitCustomButtons, &FinishCustomButtons},
};

}  // namespace

std::span<const TModuleStep> SceneModuleSteps() { return kSceneSteps; }

}  // namespace kov
