// qxKovObjects4 - the drawable object tree of a slide: the parameter layer, the base object
// with its loading, update, placement, survey, hit tests, draw and commit, the object-type
// factory and the image-search hooks.
//
// Not the data: every object is bound to a TKovObjectProps that holds its block, keyframes and
// current values; the object adds what drawing needs. Not the drawer either: objects draw
// through the abstract TDrawer. One thread at a time (the one that builds or draws the slide).
// Ownership: a child object's one reference is held by its props (the props tree owns the
// props); the parent's child list only links. A slide is held by its creator.
#pragma once
#include "Dev3DMath.h"
#include "DrawItems.h"
#include "SysObj.h"
#include "qxByteString.h"
#include "qxKovObjectProps.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TImage;
class TKovObject;
class TKovSlide;
class TKovSlideHost;

// FitMode, PosMode, CenterMode values.
enum : uint8_t { kfmNone = 0, kfmPlaceInto = 1, kfmCover = 2 };
enum : uint8_t { kpmAbsolute = 0, kpmPercent = 1 };

// Border, crop, aspect, zoom and pan of image-like objects. In a namespace of its own: the text
// library has a struct of this name (one name, two definitions would break the program).
namespace qxKovObjects4 {
struct TBorderParams {
    uint8_t EnableBorder = 0;
    uint8_t EnableCrop = 0;
    uint8_t EnableAspect = 0;
    float BorderWidth = 1.5f;        // percent of the shown picture's height
    uint32_t BorderColor = 0xFFFFFFFF;
    TRectF CropRect{0, 0, 0, 0};     // percent cut from left, top, right, bottom
    float Aspect = 0;                // width / height; <= 0: the image's own
    float Zoom = 100;                // 1..100; outside means 100
    TPointF Pan{0, 0};               // -100..100 each
};
}  // namespace qxKovObjects4
bool SameBorderParams(const qxKovObjects4::TBorderParams& a,
                      const qxKovObjects4::TBorderParams& b);
// The shown rectangle of a source of size (w, h) and the border thickness in pixels; the
// whole source when the result is no valid rectangle inside it.
TRectF GetBorderSourceRect(const qxKovObjects4::TBorderParams& b, TSizeF source,
                           float& thickness);

// The drop-shadow settings of an object, as loaded (the generators read them).
struct TShadowParams {
    float Size = 16;
    int32_t SpreadIndex = 0;
    bool Shadow3D = false;
    uint32_t DisplayColor = 0;  // ShadowColor after colour management (0x00RRGGBB)
};

// A drop shadow under an object: a soft box the size of the framed picture (whose frame part
// has the frame colour's alpha, and whose body may be an alpha ramp), or the silhouette of the
// picture named, drawn under the object by the scene.
struct TObjectShadowRequest {
    TSizeF Picture{0, 0};    // the picture inside the frame, object pixels
    TPointF Border{0, 0};    // the frame around it, on each side
    uint8_t FrameAlpha = 255;
    // A box's alpha from one side to the other: the kinds of TBoxDrawParams::FillMode (8: flat).
    uint8_t AlphaFrom = 255, AlphaTo = 255, AlphaRamp = 8;
    // The picture whose alpha casts the shadow (none: the box), its name and its shown part,
    // in the picture's pixels. A picture without alpha casts the box.
    TImage* Source = nullptr;  // borrowed
    UnicodeString SourceName;
    TRectF SourceRect{0, 0, 0, 0};
    // The source cannot be had again by its name (a glyph of a text): the shadow is made from
    // Source itself; the name only tells its shadows apart.
    bool SourceUnnamed = false;
    // The shown part steps through the cells of a sheet (a sprite): a shadow is kept for each
    // cell drawn, so a looping animation makes each one once.
    bool Cells = false;
    // The picture whose mean side the distance is a share of, in the source's pixels (a glyph
    // takes its whole text's); zero: the source's own shown part.
    TSizeF Base{0, 0};
    // Source pixels of blur per unit of BlurSize (a text's follows its font height, not its
    // length); zero: the mean side of the shown part and its frame / 400.
    float BlurScale = 0;
    float BlurSize = 16;
    int32_t SpreadIndex = 0;
    TVec3F Corner{0, 0, 0};  // the object's first corner
    TVec3F AxisX{0, 0, 0}, AxisY{0, 0, 0};  // its whole top and left edges from there
    float Distance = 0;      // percent of the object's mean side
    float Angle = 0;         // degrees
    float Opacity = 0;       // percent
    uint8_t Colour[3] = {0, 0, 0};  // red, green, blue
};
// The shadow is drawn through the objects seam (TObjectsSeam::DrawShadow).

// The projection of the slide space: camera c, perspective 0.5.
TPointF ProjectPoint(TVec3F p, TVec3F camera);
// min(a.w / b.w, a.h / b.h); 0 when b has a zero component.
double FitRatio(TSizeF a, TSizeF b);

// The parameter layer: getters of the props' current values.
class TKovParams : public TDrawItem {
public:
    TKovObjectProps* Props = nullptr;  // not owned

    float GetOpacity() override;
    TPointF GetPosition() const;
    float GetPosZ() const { return Param(kpPosZ); }
    float GetScaleX() const { return Param(kpScaleX); }
    float GetScaleY() const { return Param(kpScaleY); }
    float GetAngle() const { return Param(kpAngle); }
    float GetAngleX() const { return Param(kpAngleX); }
    float GetAngleY() const { return Param(kpAngleY); }
    TPointF GetCenter() const { return {Param(kpCenterX), Param(kpCenterY)}; }
    float GetFrameZoom() const { return Param(kpFrameS); }
    float GetFrameX() const { return Param(kpFrameX); }
    float GetFrameY() const { return Param(kpFrameY); }
    float Param(int32_t p) const { return Props ? Props->Values[p] : ObjectParamTable[p].Default; }

    virtual void CalcPlacement(bool recurse) = 0;
    virtual double GetOriginTime(uint8_t origin) = 0;
};

// The object matrix: a local point (u, v, w) lands at Origin + u X + v Y + w Z.
struct TObjectMatrix {
    TVec3F Origin{0, 0, 0};
    TVec3F X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
    double InvDet = 1;
};
bool SameObjectMatrix(const TObjectMatrix& a, const TObjectMatrix& b);

// Accepts or refuses an object in FindObjectAt.
using TObjectFilterFunc = bool (*)(void* data, TKovObject* obj);

// The object-type factory (qxKovObjectTypes): a new object bound to props (born with one
// reference, which the caller hands to the props), or null for a type it does not know. The
// viewport and mask types come from the objects seam (TObjectsSeam::CreateMaskObject).
TKovObject* CreateObjectOfType(uint8_t type, TKovObject* owner, TKovObjectProps* props);
// Image search of the text macros (qxKovObjectTypes): the first image or video object (depth
// first, pictures before clips) with an image index, or the one with that index; null when
// none. fileName and image are filled on a hit (image null while not loaded, and for a clip;
// borrowed from the object).
TKovObject* FindFirstIndexedImage(TKovObject* root, UnicodeString& fileName, TImage*& image);
TKovObject* FindImageByIndex(TKovObject* root, int32_t index, UnicodeString& fileName,
                             TImage*& image);

class TKovObject : public TKovParams {
public:
    // Binds to props (whose back link must be empty; assertion) and joins owner's children.
    TKovObject(TKovObject* owner, TKovObjectProps* props);
    void Dispose() override;

    // Loaded keys.
    TByteString Name;
    bool TranspForClick = false;
    UnicodeString Action;
    bool ShadowEnable = false;
    float ShadowDistance = 1.5f;
    double ShadowAngle = 45;
    uint32_t ShadowColor = 0;  // 0x00RRGGBB
    float ShadowOpacity = 59;
    TShadowParams Shadow;
    TRef<TRefObject> ShadowCache;  // the scene's shadow of the last draw
    bool HideWhenFront = false, HideWhenBack = false;
    bool TreeNode = true;
    int32_t BlurMode = 0;
    bool NestedOpacity = false;
    bool NestedColorisation = false;
    bool ChildInvis = false;
    uint8_t FitMode = kfmPlaceInto, PosMode = kpmPercent, CenterMode = kpmPercent;
    bool IsSplitter = false;

    // Survey.
    double ExtentWidth = 0, ExtentHeight = 0;
    double DepthFactor = 1000000;
    float RenderWidth = 0, RenderHeight = 0;
    float FracX = 0, FracY = 0;

    // Placement.
    double Rotation[6] = {0, 1, 0, 1, 0, 1};  // sin, cos of Angle.X, Angle.Y, Angle
    float World[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // rows: X, Y, Z axes
    TSizeF NativeSize{0, 0};
    TPointF RectOrigin{0, 0};
    TObjectMatrix Matrix;
    bool MatrixInvertible = true;
    bool Visible = false;
    bool Hidden = false;
    bool Marker = false;
    double ScaleX = 1, ScaleY = 1;

    // Image-like geometry.
    qxKovObjects4::TBorderParams LoadedBorder;
    qxKovObjects4::TBorderParams Border;
    uint32_t BorderColor = 0xFFFFFFFF;
    TPointF PictureOffset{0, 0};
    TSizeF FrameSize{0, 0};
    TRectF SourceRect{0, 0, 0, 0};

    // Committed state.
    float CommittedOpacity = -1;
    float CommittedBlur = 0;
    TRectF CommittedSourceRect{0, 0, 0, 0};
    double CommittedBlend = 0;
    int32_t CommittedLeft = -1;
    bool CommittedFilters = false;

    TKovObject* Owner = nullptr;  // not owned

    // Children (drawing order).
    int32_t GetChildCount() const { return int32_t(FChildren.size()); }
    TKovObject* GetChild(int32_t index) const;
    void AddChild(TKovObject* child);
    void RemoveChild(TKovObject* child);
    int32_t GetIndex() const;
    TKovObject* FindByGUID(const TByteString& guid);
    UnicodeString GetGUIDText() const;
    void ReloadProps(bool recurse);

    void SetNativeSize(TSizeF size);
    void SetShadowEnable(bool on);
    void SetShadowDistance(float d);
    void SetShadowAngle(double a);
    void SetTreeNode(bool on) { TreeNode = on; }
    double GetStartTime();
    double GetEndTime();

    // TDrawItem.
    bool IsChanged() override;
    float GetBlur() override;
    float GetOpacity() override;
    bool HasNestedOpacity() override;
    bool HasNestedColorisation() override;
    int32_t GetBlurMode() override { return BlurMode; }
    double GetBokeh() override { return Param(kpBlurBokeh) / 100.0; }
    double GetBlurDir() override { return Param(kpBlurDir) * 0.017453292519943295; }
    bool Draw(TDrawer& drawer) override;
    void Prefetch(TDrawer& drawer, double timeA, double timeB) override;

    // TKovParams.
    void CalcPlacement(bool recurse) override;
    double GetOriginTime(uint8_t origin) override;

    virtual TSizeF GetParentSize();
    virtual TObjectMatrix GetParentMatrix();
    // screen point -> local point; true inside the rectangle.
    virtual bool HitTest(TPointF screen, TPointF& local);
    virtual void DrawContent(TDrawer& drawer) {}
    virtual void BuildChildren();
    virtual void LoadFromNode(TKovObjectProps* props, bool reuse);
    virtual void Load(TKovObjectProps* props, bool reuse);
    virtual void UpdateAtTime(double time, bool playing, bool recurse);
    virtual void InitDefaults(bool creating) {}
    // Whether the shadow is on when the block does not say.
    virtual bool DefaultShadow() const { return false; }
    virtual TSize GetContentSize() { return {0, 0}; }
    virtual void SetMarker(bool on) { Marker = on; }
    // 0 normal, 1 hover, 2 click: buttons and texts show it; other objects ignore it.
    virtual void SetButtonState(uint8_t state) {}
    virtual TKovSlideHost* GetSlideHost();
    virtual TKovSlide* GetSlide();
    bool AskHostFilter();
    void InvalidateSlide();
    virtual TSizeF GetNativeSize() { return NativeSize; }
    virtual void PrepareResources(TDrawer& drawer);
    // Before there is a drawing device (a window not shown yet): decodes what the textures
    // will be made of, on the calling thread, so that the first drawing only uploads it. The
    // tree is placed. The default asks the children.
    virtual void DecodeAhead();
    virtual bool IsReadyAt(double time);
    virtual TKovObject* FindObjectAt(float x, float y, TPointF& local, TObjectFilterFunc filter,
                                     void* filterData);
    virtual bool HitTestAt(float x, float y, TPointF& local, bool deep);
    virtual void UpdateAndPlace(double time, bool playing, bool recurse);
    virtual void StoreDrawnState(bool recurse);

    // Placement helpers.
    void CalcRotation(TVec3F& x, TVec3F& y, TVec3F& z);
    void CalcOrigin(TVec3F& origin);
    bool FilterStateChanged();
    // Rebuilds the matrix from ScaleX, ScaleY, the rotation and the position; saves the
    // previous matrix and RectOrigin for PlacementChanged.
    void BuildMatrix();
    void UpdateHidden();
    // The content's part of placement (mip level, shown source rectangle), after the matrix
    // and before the redraw test; nothing for objects without a picture.
    virtual void PlaceContent() {}
    // Raises the redraw flag when anything drawn moved since the commit.
    void UpdateRedrawFlag();
    bool IsFaceVisible();
    // With the shadow on and a hook: fills the blur, distance, angle, opacity, colour and (unless
    // placed: the caller set Corner and the axes) the object's rectangle as the placement of r
    // (the caller gives its shape), and has the scene draw it. opacityShare scales the
    // shadow's opacity (a fading glyph's); cache is where the scene keeps this shadow (nil:
    // ShadowCache; a part drawn with its own shadow, like a glyph, gives its own).
    void DrawShadow(TDrawer& drawer, TObjectShadowRequest& r, bool placed = false,
                    float opacityShare = 1, TRef<TRefObject>* cache = nullptr);
    // The shadow of a picture inside its loaded frame (pictures and videos): the picture's
    // size, the frame around it and the frame's alpha.
    TObjectShadowRequest FramedPictureShadow() const;
    void GetCorners(TVec3F (&points)[4], float expand);
    void GetScreenCorners(TPointF (&points)[4], float expand);
    TVec3F PointToPosition(TVec3F world);
    double DepthToPosZ(TVec3F world, double depth);

    // Size survey.
    void CollectKeyTimes(std::vector<TKovKeyFrame*>& list);
    void ResetExtents();
    void SurveyExtents();
    virtual void ApplyExtents(bool apply, bool force, bool changed);

    // The slide at the root of the tree; null for a tree without one.
    TKovSlide* RootSlide() const;

protected:
    bool FIsSlide = false;  // set by the slide itself: no type test on every frame
    bool FWorldIdentity = true;
    mutable TKovSlide* FSlideCache = nullptr;
    double FAngles[3] = {0, 0, 0};  // the angles Rotation holds the terms of
    TObjectMatrix FPrevMatrix;
    TPointF FPrevRectOrigin{0, 0};
    std::vector<TKovObject*> FChildren;  // links; references are the props'
    bool FFiltersPresent = false;
    void ReleaseChildren();
};

}  // namespace kov
