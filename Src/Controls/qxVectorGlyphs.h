// qxVectorGlyphs - the small glyphs of the controls (tree arrows, drop-down and side arrows, a
// chevron, a gear with a drop-down mark, the angle-dial face, a bar, rounded rectangles)
// filled from short vector paths at the screen scale and in a given colour.
//
// Not the style file's icons (qxVectorIcons): these shapes are fixed. Most glyphs are cached
// program-wide, keyed by scale, colour and the style store that themed them, and released by
// FinishVectorGlyphsModule; getters hand out shared references. Main thread only (the caches
// are not locked).
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qxPathData.h"
#include <cstdint>

namespace kov {

class TImage;
class TStylesStore;

// A width x height A8R8G8B8 image with the path (SVG text, relative pairs chained as SVG does)
// stretched separately in x and y so that the box of all its points fills the image, filled
// in colour. A transparent image when the path does not parse or has no area; nil when a side
// is below 1.
TRef<TImage> RenderPathImage(const UnicodeString& path, int32_t width, int32_t height,
                             TColor32 color);
TRef<TImage> RenderPathDataImage(const TPathData& path, int32_t width, int32_t height,
                                 TColor32 color);
// Fills path as it stands (no stretching) into a new width x height image; nil when a side is
// below 1.
TRef<TImage> RasterizePathImage(const TPathData& path, int32_t width, int32_t height,
                                TColor32 color);

// Tree arrow: collapsed points right (m x n), expanded points down (n x m), with
// n = 2 round(5 s) - 1 and m = round(13 n / 20). Not highlighted: black at alpha 96 or 192,
// themed by styles (nil: unthemed); highlighted: opaque light blue.
TRef<TImage> GetUIGlyphBitmap(TStylesStore* styles, double scale, bool expanded,
                              bool highlighted);
// index 0 points left, 1 right; k x (2k - 1) with k = round(5 s), black at alpha 192.
TRef<TImage> GetSideArrowGlyph(double scale, int32_t index);
// A downward triangle of w x round(4 w / 7), w = 2 round(3 s) + 1.
TRef<TImage> GetDropDownArrowGlyph(double scale, TColor32 color);
// The drop-down arrow's cache key: "DropDownArrow:<scale>:#AARRGGBB".
UnicodeString DropDownArrowKey(double scale, TColor32 color);
// A gear with a small drop-down triangle, round(16 s) x round(10 s).
TRef<TImage> GetGearMenuGlyph(double scale, TColor32 color);
// The collapsed tree arrow's shape in colour, not cached.
TRef<TImage> CreateChevronGlyph(double scale, TColor32 color);
// A ring with a centre dot, round(40 s) square.
TRef<TImage> GetDialGlyph(double scale, TColor32 color);
// round(20 s) x (round(1.5 s) + 2), transparent with a one-pixel border, the rest colour.
TRef<TImage> CreateBarGlyph(double scale, TColor32 color);
// A filled rounded rectangle; nil when a side is below 1.
TRef<TImage> CreateRoundRectImage(int32_t width, int32_t height, double radius, TColor32 color);

// The path texts, for tests that fill them with another rasterizer.
extern const char16_t* const kTreeArrowCollapsedPath;
extern const char16_t* const kTreeArrowExpandedPath;
extern const char16_t* const kDropDownArrowPath;

// Scales may be any positive number; zero, negative or non-finite scales count as 1.
void FinishVectorGlyphsModule();

}  // namespace kov
