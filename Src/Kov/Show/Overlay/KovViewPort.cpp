// KovViewPort - viewport objects: a content shown through a stencil.
#include "KovViewPort.h"
#include "KovDocGeometryKeys.h"
#include "KovDocMaskKeys.h"
#include "KovDocObjectKeys.h"
#include "qxKovEngineParts.h"
#include "qxColorProfile.h"
#include "qxIni.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qyTypes.h"
#include "qxByteStringLists.h"
#include <cmath>

namespace kov {

namespace {

// A mask's stencil and its content let clicks through unless their blocks say otherwise.
constexpr TDocBoolKey kMaskTranspForClick{DocKey::TranspForClick.Block, DocKey::TranspForClick.Name,
                                          true};

}  // namespace

// Fallback with the signature of the mask pass: the unnamed parameters (stencil, empty content,
// opacity, modes, strengths) are ignored, and a null content draws nothing.
void DrawMaskedUnmasked(TDrawer& drawer, TDrawItem*, TDrawItem* content, TImage*, float,
                        int32_t, int32_t, TPointF, const float*)
{
    if (content)
        drawer.DrawWithEffects(content);
}

namespace {

float FloatKey(TKovObjectProps* props, const TDocFloatKey& key)
{
    const double v = TIniItem::GetFloat(FindDocKey(props->Node, key), key.Default);
    // The finite test comes first because std::clamp would let a NaN through. NaN and infinity
    // both give the key's default, while a finite 1e12 is cut to 1e9 before it is narrowed to
    // float.
    return std::isfinite(v) ? float(std::clamp(v, -1e9, 1e9)) : float(key.Default);
}

// Runs f with the host's target profile set to sRGB, then puts the previous one back.
template <class F>
void WithSRGBTarget(TKovSlideHost* host, F f)
{
    // Without a host there is no profile to switch, so f still runs, just under whatever is set.
    if (!host) {
        f();
        return;
    }
    // This reference keeps the previous profile alive while the host points at sRGB. Calls may
    // nest: an inner one saves and restores sRGB, and only the outermost puts the display's
    // profile back.
    TRef<TColorProfile> saved = host->DisplayProfile;
    host->DisplayProfile = TRef<TColorProfile>::Share(SRGBProfile);
    try {
        f();
    } catch (...) {
        // Restored on an exception too, otherwise everything drawn later through this host would
        // keep the sRGB target.
        host->DisplayProfile = saved;
        throw;
    }
    host->DisplayProfile = saved;
}

// The parent viewport's native size for a stencil or content.
void TakeParentSize(TKovObject* obj)
{
    if (obj->Owner)
        obj->SetNativeSize(obj->Owner->NativeSize);
}

template <class T>
TKovObject* MakeMaskObject(TKovObject* owner, TKovObjectProps* props)
{
    T* obj = new T(owner, props);
    AfterConstruction(obj);
    obj->InitDefaults(true);
    return obj;
}

}  // namespace

TKovObject* CreateMaskObject(uint8_t type, TKovObject* owner, TKovObjectProps* props)
{
    switch (type) {
    case kotViewport:
        return MakeMaskObject<TKovViewPort>(owner, props);
    case kotMaskStencil:
        return MakeMaskObject<TKovMaskStencil>(owner, props);
    case kotMaskContent:
        return MakeMaskObject<TKovMaskContent>(owner, props);
    default:
        return nullptr;
    }
}

void TKovViewPort::InitDefaults(bool) { SetNativeSize({1, 1}); }

void TKovViewPort::LoadFromNode(TKovObjectProps* props, bool reuse)
{
    // Null props leave every field as it was, and the base load is skipped as well.
    if (!props)
        return;
    MaskMode = TIniItem::GetInteger(FindDocKey(props->Node, DocKey::MaskMode),
                                    DocKey::MaskMode.Default);
    BlendMode = TIniItem::GetInteger(FindDocKey(props->Node, DocKey::BlendMode),
                                     DocKey::BlendMode.Default);
    const float d = FloatKey(props, DocKey::MaskStrength);
    // Mode 2 fixes the base strength at 100 and leaves the tuning to the channel factors below;
    // mode 3 takes the gradient width instead of the mask strength.
    if (MaskMode == 2) {
        Strength = {100, 100};
    } else if (MaskMode == 3) {
        const float g = FloatKey(props, DocKey::MaskGradientWidth);
        Strength = {g, g};
    } else {
        Strength = {d, d};
    }
    // Stored as percentages, used as factors: 50 becomes 0.5.
    ChannelStrength[0] = FloatKey(props, DocKey::MaskStrengthRed) / 100;
    ChannelStrength[1] = FloatKey(props, DocKey::MaskStrengthGreen) / 100;
    ChannelStrength[2] = FloatKey(props, DocKey::MaskStrengthBlue) / 100;
    const TSize size = ReadObjectSize(props->Node);
    const int32_t w = size.Width, h = size.Height;
    TKovSlideHost* host = GetSlideHost();
    TKovSlide* slide = RootSlide();
    // A stored size equal to the host's screen size means the whole slide, so the slide's native
    // size is taken instead. Stencil and content copy their owner's size when they load, so it has
    // to be set before that happens.
    if (host && slide && w == host->ScreenSize.Width && h == host->ScreenSize.Height)
        SetNativeSize(slide->NativeSize);
    else
        SetNativeSize({float(w), float(h)});
    TKovObject::LoadFromNode(props, reuse);
}

bool TKovViewPort::Draw(TDrawer& drawer)
{
    // Both are looked up again at each draw, so the pointers follow the current child list. With
    // several children of one kind the last one wins.
    Stencil = nullptr;
    Content = nullptr;
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        if (auto* s = dynamic_cast<TKovMaskStencil*>(GetChild(i)))
            Stencil = s;
        if (auto* c = dynamic_cast<TKovMaskContent*>(GetChild(i)))
            Content = c;
    }
    // With either half missing nothing is drawn and no drawn state is stored.
    if (!Stencil || !Content)
        return false;
    TKovSlideHost* host = GetSlideHost();
    // Set only for a content without children; otherwise null, so the pass gets no filler image.
    EmptyContent = Content->GetChildCount() == 0 && host ? host->EmptyMaskContent.Get() : nullptr;
    if (Visible && IsFaceVisible() && !Hidden) {
        DrawContent(drawer);
        StoreDrawnState(false);
    } else {
        StoreDrawnState(true);
    }
    return true;
}

void TKovViewPort::DrawContent(TDrawer& drawer)
{
    // Modes the pass does not know draw nothing (a project may hold any number).
    if (MaskMode < 0 || MaskMode > 4 || !Stencil || !Content)
        return;
    TKovSlide* slide = RootSlide();
    // Without a slide the height is 0, which makes the strength 0 in all modes but 3. With a
    // height of 1080, a strength of 50 gives 1080 * 50 * 0.001 = 54 pixels.
    const float sh = slide ? slide->NativeSize.Height : 0;
    // Displacements are thousandths of the slide's height, both ways.
    const TPointF v = MaskMode == 3 ? Strength
                                    : TPointF{float(double(sh) * Strength.X * 0.001),
                                              float(double(sh) * Strength.Y * 0.001)};
    const TDrawMaskedFunc pass = EngineParts.DrawMasked ? EngineParts.DrawMasked
                                                        : &DrawMaskedUnmasked;
    pass(drawer, Stencil, Content, EmptyContent, GetOpacity(), MaskMode, BlendMode, v,
         ChannelStrength);
}

void TKovMaskStencil::Load(TKovObjectProps* props, bool reuse)
{
    WithSRGBTarget(GetSlideHost(), [&] { TKovObject::Load(props, reuse); });
    // Done after the base load, so the owner's size replaces whatever size that load set.
    TakeParentSize(this);
    TranspForClick = props ? ReadDoc(props->Node, kMaskTranspForClick) : true;
}

bool TKovMaskStencil::Draw(TDrawer& drawer)
{
    bool drew = false;
    // The wrapper returns nothing, so the result is carried out through the captured variable.
    WithSRGBTarget(GetSlideHost(), [&] { drew = TKovObject::Draw(drawer); });
    return drew;
}

void TKovMaskStencil::DrawContent(TDrawer& drawer)
{
    WithSRGBTarget(GetSlideHost(), [&] { TKovObject::DrawContent(drawer); });
}

void TKovMaskStencil::PrepareResources(TDrawer& drawer)
{
    WithSRGBTarget(GetSlideHost(), [&] { TKovObject::PrepareResources(drawer); });
}

void TKovMaskStencil::CalcPlacement(bool recurse)
{
    WithSRGBTarget(GetSlideHost(), [&] { TKovObject::CalcPlacement(recurse); });
}

void TKovMaskStencil::UpdateAndPlace(double time, bool playing, bool recurse)
{
    WithSRGBTarget(GetSlideHost(), [&] { TKovObject::UpdateAndPlace(time, playing, recurse); });
}

void TKovMaskStencil::Prefetch(TDrawer& drawer, double timeA, double timeB)
{
    WithSRGBTarget(GetSlideHost(), [&] { TKovObject::Prefetch(drawer, timeA, timeB); });
}

TKovSlideHost* TKovMaskStencil::GetSlideHost()
{
    // A null result is not kept: the search repeats on each call until a host is found, and from
    // then on that pointer is returned.
    if (!SlideHost)
        SlideHost = TKovObject::GetSlideHost();
    return SlideHost;
}

void TKovMaskContent::Load(TKovObjectProps* props, bool reuse)
{
    // Unlike the stencil, the content loads under the host's current target profile, with no
    // switch to sRGB.
    TKovObject::Load(props, reuse);
    TakeParentSize(this);
    TranspForClick = props ? ReadDoc(props->Node, kMaskTranspForClick) : true;
}

}  // namespace kov
