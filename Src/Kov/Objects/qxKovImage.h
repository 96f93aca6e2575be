// qxKovImage - the picture object: a still or animated image file (a sprite sheet or a GIF
// shown frame by frame), or the slide's effect buffer, with crop, aspect, border and frame
// zoom, and the colour table of the picture's profile.
//
// The picture comes through the slide host (generated names) or its accessor (files) and is
// shared; the object holds one reference. Text and button objects derive from it and differ
// only in where the picture comes from. One thread at a time, like the tree.
#pragma once
#include "KovDocMediaKeys.h"
#include "SysBitmap.h"
#include "qxKovObjects4.h"
#include <vector>

namespace kov {

// Caps on what a block may ask of sprite animation.
constexpr int32_t kMaxAnimFrames = 100000;
constexpr int32_t kMaxAnimGrid = DocKey::kMaxAnimGrid;  // columns or rows
constexpr int32_t kNoImageIndex = DocKey::kNoImageIndex;

struct TImageAnimationParams {
    uint8_t AnimEnable = 0;
    int32_t AnimColumns = 1;
    int32_t AnimRows = 1;
    int32_t AnimCount = 1;
    std::vector<int32_t> AnimInterval;  // ms per frame, AnimCount entries
    int32_t AnimRepCount = 0;           // 0: for ever
    double AnimOffset = 0;              // ms
};
bool SameAnimationParams(const TImageAnimationParams& a, const TImageAnimationParams& b);

// count entries: the given values first (0 for a value that is no integer, negative ones
// count 0), the last given value repeated after them; 100 each for an empty text.
std::vector<int32_t> ParseFrameIntervals(const UnicodeString& text, int32_t count);
// The frame a sprite animation shows at t ms (after its offset); see TKovImage.
int32_t SpriteFrameAt(const TImageAnimationParams& anim, double t);

// The identity colour table of 32 steps a component, the red index along x, green along y
// within a block of 32 rows, blue by block (R8G8B8, 32 x 1024). The caller owns it.
TRef<TSysBitmap> IdentityColorLut();
// The frame keys a picture's or a clip's block states (border, crop, aspect switch and the
// border's width and colour; a crop side that is no number reads as 0). Aspect, zoom and pan
// stay at their defaults: each kind reads its aspect its own way.
qxKovObjects4::TBorderParams ReadFrameKeys(TIniList* node);

class TKovImage : public TKovObject {
public:
    using TKovObject::TKovObject;
    void Dispose() override;

    bool ImageChanged = false;
    uint8_t EffectBufferKind = 0;
    int32_t RestoreAlpha = 0;
    bool Antialiased = true;
    uint8_t Filtering = 2;
    int32_t MipLevel = 0;
    float MipLodBias = -0.5f;
    TSize ImagePixelSize{0, 0};
    int32_t ImageIndex = kNoImageIndex;
    TRectF CropRect{0, 0, 0, 0};
    int32_t PreparedMipLevel = -1;
    TRef<TSysBitmap> ColorLut;
    UnicodeString ImageName;
    TRef<TImage> Image;
    TRef<TImage> OldImage;
    TImageAnimationParams Animation;
    int32_t DrawnFrame = 0;

    // Setters: store a change and raise the settings-changed flag.
    void SetImageName(const UnicodeString& name);  // drops the picture
    void SetAntialiased(bool on);
    void SetFiltering(uint8_t filtering);
    void SetMipLodBias(float bias);
    void SetRestoreAlpha(int32_t mode);  // drops the picture
    void SetBorderParams(const qxKovObjects4::TBorderParams& border);
    void SetAnimationParams(const TImageAnimationParams& anim);

    bool IsAnimated() const { return Animation.AnimEnable != 0; }
    int32_t CurrentFrameIndex();
    void UpdateGeometry();
    void PrepareTexture(TDrawer& drawer);
    // The name asked for the picture (file or generated).
    UnicodeString PictureName();

    virtual void GetDrawParams(TBitmapDrawParams& params);
    virtual void LoadImage();
    virtual float GetDrawOpacity();

    bool IsChanged() override;
    void DrawContent(TDrawer& drawer) override;
    virtual TSysBitmap* GetColorLut() { return ColorLut.Get(); }
    void LoadFromNode(TKovObjectProps* props, bool reuse) override;
    void InitDefaults(bool creating) override;
    TSize GetContentSize() override;
    void PrepareResources(TDrawer& drawer) override;
    void DecodeAhead() override;
    void StoreDrawnState(bool recurse) override;
    void CalcPlacement(bool recurse) override;
    void PlaceContent() override;

protected:
    // Takes img as the picture in use (the old one kept until the next), sizes the object.
    void TakeImage(TRef<TImage> img, bool fileImage);
};

// Draws a frame of four strips of thickness t around the local rectangle (left, top, w, h)
// of a matrix, in one colour.
void DrawObjectFrame(TDrawer& drawer, const TObjectMatrix& m, TRectF rect, TSizeF t,
                     uint32_t color, float opacity, bool antialias);

}  // namespace kov
