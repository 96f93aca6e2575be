// qxVectorIcons - the small symbols of the controls as vector icons from the style file.
//
// A TVectorIcon loads one icon object (design size, layers of SVG paths with offsets, scales
// and colours) and rasterises it at any size, colour and quarter turn. Two plain functions
// stretch one SVG path over a rectangle. Main thread (or one thread at a time); images
// returned are the caller's.
#pragma once
#include "Dev3DMath.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qxPathData.h"
#include "qyTypes.h"
#include <functional>
#include <vector>

namespace kov {

class TDirectBitmap;
class TImage;
class TIniObject;
class TRasterHelper;

// Colour text -> colour (the style store resolves names and ramp positions).
using TColorResolver = std::function<TColor32(const UnicodeString& text, TColor32 def)>;

struct TIconLayer {
    TPointF Pos;
    TPointF Scale{1, 1};
    TPathData Path;
    float Pen = 1;
    UnicodeString Color;
};

class TVectorIcon : public TRefObject {
public:
    TVectorIcon();
    // True when at least one layer loaded: layers of type "vl" with a path that parses.
    bool Load(TIniObject* node);
    // The icon at width x height (scaled uniformly, centred), turned by rotation (multiples of
    // 90 degrees). Nil when the canvas would have no pixels or nothing is loaded.
    TRef<TImage> Draw(int32_t width, int32_t height, TColor32 defaultColor, int32_t rotation);
    TColor32 ResolveColor(const UnicodeString& text, TColor32 def);

    TColorResolver ColorResolver;
    TPointF Size{1, 1};
    UnicodeString Color;
    int32_t LayerCount() const { return FLayerCount; }

private:
    TRef<TRasterHelper> FRaster;
    std::vector<TIconLayer> FLayers;  // a pool: only grows
    int32_t FLayerCount = 0;
};

// Parses "x,y" (each part def when missing or unreadable).
TPointF ParsePointPair(const UnicodeString& text, TPointF def);

// Fills the path stretched so that its first contour's box covers r, into a 32-bit bitmap.
// False (nothing drawn) for a nil bitmap, an empty r or one outside the bitmap, a path that
// does not parse, or a box without area.
bool DrawSvgPathInto(TDirectBitmap* bitmap, const UnicodeString& path, const TRect& r,
                     TColor32 color, bool chained);
// A transparent width x height image with the path drawn into it (also when it could not be).
TRef<TImage> DrawSvgPathImage(const UnicodeString& path, int32_t width, int32_t height,
                              TColor32 color, bool chained);

}  // namespace kov
