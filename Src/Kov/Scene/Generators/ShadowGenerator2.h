// ShadowGenerator2 - the soft shadows objects cast: the parameter record and its "Shadow: "
// name, the shadow an object draws, and the generator that renders a silhouette at a bounded
// size and has it blurred.
//
// Not the blur itself (the drop-shadow producer does it) and not the sharing: images are
// shared by name through the file accessor, whose image provider parses the name back and
// calls the generator. Generation runs on whichever thread asks for the name; a generator is
// made per request and holds no shared state. A TShadow lives with its object and is drawn on
// the drawing thread. The text library's record and generator of the same names are its
// seam; this module's own live in the namespace ShadowGenerator2.
#pragma once
#include "DrawItems.h"
#include "SysDefs.h"
#include "SysObj.h"
#include "qxLists.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TBitmapStore;
class TFileAccessorIntf;
class TImage;
struct TShadowNameFields;
class TKovSlideHost;
class TShadowProducer;
struct TObjectShadowRequest;
class TSysBitmap;

namespace ShadowGenerator2 {

// The source name of a shadow without source picture (a rectangle or a gradient).
inline const UnicodeString kNoShadowSource = u"N\\A";

struct TShadowParams {
    TRectF SourceRect;          // pixels of the chosen mip level
    UnicodeString SourceName;   // the picture casting the shadow, or kNoShadowSource
    float BlurSize = 0;         // source pixels
    uint8_t BackgroundAlpha = 0;
    float MarginX = 0, MarginY = 0;  // room on each side for the blur
    int32_t SpreadIndex = 0;    // contour preset 0..9 of the fall-off
    uint8_t GradientFrom = 255, GradientTo = 255, GradientKind = 8;  // without source
    int32_t MipLevel = 0;
    bool TextTiles = false;     // a text picture of tiles: one shadow per tile
    UnicodeString Key;          // the cached name; cleared by every setter
    UnicodeString NormalizedKey;
    bool OffsetFollowsObject = false;
    bool RectangleOnly = false;
    bool Normalized = false;

    // Each stores a changed value and clears the cached names.
    void SetSize(float blurSize);
    void SetSpreadIndex(int32_t index);
    void SetBackgroundAlpha(uint8_t alpha);
    void SetMargins(float x, float y);
    void SetSourceRect(const TRectF& r);
    void SetGradientFrom(uint8_t v);
    void SetGradientTo(uint8_t v);
    void SetGradientKind(uint8_t v);
    void SetMipLevel(int32_t level);
    void SetTextTiles(bool on);
    void ClearKeys();
};

// "Shadow: " and the fields up to the text flag, separated by ":"; floats with at most two
// decimals.
UnicodeString MakeShadowName(const TShadowParams& params);
// The cached key (made on first use) + ":" + the source name.
UnicodeString GetShadowImageName(TShadowParams& params);
// Reads the fields after the 8-character prefix; the 15th (the source name) takes the rest of
// the text. Unconvertible fields read 0, the background alpha 255 and the gradient kind 8;
// missing fields keep their values. Never throws.
void ParseShadowName(const UnicodeString& name, TShadowParams& params);
// Scales the region (which must start at 0, 0: assertion) and margins to about 40000 pixels.
void NormalizeShadowParams(TShadowParams& params);

// The power-of-two reduction of a canvas: halvings while it holds more than 700000 pixels,
// then while a side passes 10000. False for sizes that are not finite and above 0.
struct TShadowReduction {
    int32_t Count = 0;     // halvings
    double Factor = 1;     // 2 ^ Count
    int32_t Width = 0, Height = 0;  // the reduced canvas, rounded
};
bool ReduceShadowCanvas(double width, double height, TShadowReduction& out);
// The alpha of canvas pixel (x, y) (from the top) of a w x h ramp of kind 0..8 from..to.
uint8_t ShadowRampAlpha(int32_t kind, int64_t x, int64_t y, int64_t w, int64_t h, int32_t from,
                        int32_t to);

class TShadow;

// The per-tile shadows of a text picture, riding as a tag on a placeholder image's store.
class TShadowList : public TList {
public:
    void Dispose() override;  // frees every shadow
};

// Where a shadow's bitmap is drawn relative to the object.
struct TShadowPlacement {
    TImage* Image = nullptr;  // borrowed from the shadow
    double Scale = 1;         // drawn pixels per bitmap pixel
    TPointF Offset;           // the bitmap's corner from the region's, in object pixels
};

class TShadow : public TRefObject {
public:
    void Dispose() override;  // frees the image

    // The shadow of sourceImage (may be nil) under params, blurred by blurSize x scale, fetched
    // by name from the accessor (without byName: a silhouette is made from sourceImage itself,
    // for sources no name brings back). A source without alpha, without name or with
    // RectangleOnly casts its rectangle. The caller owns the result.
    static TRef<TShadow> CreateFor(TImage* sourceImage, const TShadowParams& params,
                                   double scale, TFileAccessorIntf* accessor,
                                   bool byName = true);
    // The shadow of a plain box, made at the normalized size and shared by every box of the
    // same proportions and blur.
    static TRef<TShadow> CreateNormalized(const TShadowParams& params,
                                          TFileAccessorIntf* accessor);
    // Equal RectangleOnly and equal names (a normalized shadow compares the normalized form).
    bool SameShadow(TShadowParams& params);

    void Prepare(TDrawer& drawer);
    TShadowPlacement GetPlacement() const;
    // Draws the bitmap behind the object: offset by distance (percent of the object's mean
    // side) towards angle (degrees), tinted (red, green, blue), opacity in percent; nothing at
    // opacity 0 or below or without image.
    void Draw(TDrawer& drawer, TVec3F origin, TSizeF size, TVec3F axisX, TVec3F axisY,
              float distance, float angle, float opacity, const uint8_t colour[3]);

    TShadowParams Params;
    TRef<TImage> Image;
    std::vector<TRef<TShadow>> SubShadows;
    float DistanceScale = 1;
};

// Renders shadow images. Made per request with the requester's progress callback.
class TShadowGenerator : public TRefObject {
public:
    using TProgress = std::function<void(TRefObject* sender, bool& stop)>;
    explicit TShadowGenerator(const TProgress& progress);
    void Dispose() override;

    // The blurred shadow of params, named GetShadowImageName(params); the silhouette comes
    // from source when given, else from the accessor by the source name. Empty when the
    // source cannot be had, the sizes make no bitmap, or the blur does not fit the bitmaps.
    TRef<TImage> MakeShadow(TShadowParams& params, TFileAccessorIntf* accessor,
                            TImage* source = nullptr);
    // One shadow per tile store (each reduced alone, no margins), collected on a 16 x 16
    // placeholder image whose store carries them as a TShadowList.
    TRef<TImage> MakeShadowSet(TShadowParams& params, const std::vector<TBitmapStore*>& tiles);

private:
    TRef<TImage> Blur(TRef<TSysBitmap> canvas, TShadowParams& params, double factor,
                      const UnicodeString& name);
    TProgress FProgress;
    TRef<TShadowProducer> FProducer;
};

// The image of a "Shadow: " name, for the slide host's table of generated names: parses the
// name and generates; empty when it makes no image.
TRef<TImage> MakeShadowImageByName(const UnicodeString& name, TFileAccessorIntf* accessor);

}  // namespace ShadowGenerator2

// The host's pictures as an accessor (borrowing the host): generated names ("Shadow: ",
// "Text: "...) through its table, files through its own accessor.
TRef<TFileAccessorIntf> HostPictures(TKovSlideHost& host);

// The drop shadow of a slide object (TObjectsSeam::DrawShadow): a picture with alpha casts its
// silhouette, anything else a normalized box shadow (flat or the box's alpha ramp); made
// through the host's "Shadow: " generator (an unnamed source's silhouette from the source
// itself) and kept in cache while the request keeps its shape (a sheet's cells: one for each
// cell, within a pixel budget).
void DrawSlideObjectShadow(TDrawer& drawer, TKovSlideHost& host,
                           const TObjectShadowRequest& r, TRef<TRefObject>& cache);

// The text seam's reader of "Shadow: " names (TTextSeam::ReadShadowName): the fields a
// generated shadow's name carries.
void ReadTextShadowName(const UnicodeString& name, TShadowNameFields& params);

// Installs the shadow generator the text library asks for / removes it. Start-up and finishing steps of the scene library.
void InitShadowServices();
void FinishShadowServices();

}  // namespace kov
