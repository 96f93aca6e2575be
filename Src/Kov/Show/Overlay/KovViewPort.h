// KovViewPort - viewport objects: one group of objects (the content) shown through another
// (the stencil) as an opacity mask, a displacement map, a per-colour displacement map, a soft
// gradient mask or a blend layer.
//
// Makes the object types 9 (viewport), 10 (stencil) and 11 (content) for the objects seam. The viewport gathers its parameters and hands stencil, content and parameters to
// the drawer's mask pass (the show engine's parts table, EngineParts.DrawMasked); it never draws its children itself. Pictures
// inside a stencil are loaded and drawn without conversion to the display's colour profile.
// One thread at a time, as the object tree.
#pragma once
#include "qxKovObjects4.h"
#include <cstdint>

namespace kov {

class TImage;
class TKovMaskStencil;
class TKovMaskContent;

// The mask pass: draws content through stencil into the drawer's current target. strength is
// in slide pixels (modes 0, 1, 2, 4) or as stored (mode 3); channels scale the displacement of
// red, green and blue. emptyContent (or null) is tiled under a content without objects. The
// scene library sets it to its drawer's pass at start-up; the default draws the content
// unmasked.
using TDrawMaskedFunc = void (*)(TDrawer& drawer, TDrawItem* stencil, TDrawItem* content,
                                 TImage* emptyContent, float opacity, int32_t maskMode,
                                 int32_t blendMode, TPointF strength, const float* channels);
void DrawMaskedUnmasked(TDrawer& drawer, TDrawItem* stencil, TDrawItem* content,
                        TImage* emptyContent, float opacity, int32_t maskMode, int32_t blendMode,
                        TPointF strength, const float* channels);

class TKovViewPort : public TKovObject {
public:
    using TKovObject::TKovObject;

    int32_t GetBlendMode() override { return BlendMode; }
    void InitDefaults(bool creating) override;
    void LoadFromNode(TKovObjectProps* props, bool reuse) override;
    bool Draw(TDrawer& drawer) override;
    // Hands the stencil and the content to the mask pass.
    void DrawContent(TDrawer& drawer) override;

    int32_t MaskMode = 0;  // 0 opacity, 1 displacement, 2 chroma displacement, 3 gradient, 4 blend
    TPointF Strength{100, 100};
    float ChannelStrength[3] = {1, 1, 1};
    TImage* EmptyContent = nullptr;     // the host's, while drawing
    TKovMaskStencil* Stencil = nullptr;  // children; the tree owns them
    TKovMaskContent* Content = nullptr;
    int32_t BlendMode = 0;
};

class TKovMaskStencil : public TKovObject {
public:
    using TKovObject::TKovObject;
    void Load(TKovObjectProps* props, bool reuse) override;
    bool Draw(TDrawer& drawer) override;
    void DrawContent(TDrawer& drawer) override;
    void PrepareResources(TDrawer& drawer) override;
    // Pictures are (re)loaded while objects are placed: placing runs under sRGB too.
    void CalcPlacement(bool recurse) override;
    void UpdateAndPlace(double time, bool playing, bool recurse) override;
    void Prefetch(TDrawer& drawer, double timeA, double timeB) override;
    TKovSlideHost* GetSlideHost() override;

    TKovSlideHost* SlideHost = nullptr;  // found on first use
};

class TKovMaskContent : public TKovObject {
public:
    using TKovObject::TKovObject;
    void Load(TKovObjectProps* props, bool reuse) override;
};

// A new viewport, mask stencil or mask content object bound to props, with one reference;
// null for other types (TObjectsSeam::CreateMaskObject).
TKovObject* CreateMaskObject(uint8_t type, TKovObject* owner, TKovObjectProps* props);

}  // namespace kov
