// SysAffineDraw - drawing a picture under an affine placement onto a premultiplied 32-bit
// bitmap, bilinear, composited "over".
//
// Walks the destination row by row inside the placed quadrilateral (qxAffineUtils): per row the
// run of pixels whose samples have all four neighbours is found by arithmetic and drawn by a
// loop without tests, the few pixels at the picture's edge by clamped border samples. No
// anti-aliased outline. Reentrant: the thumbnail workers call it on their own bitmaps.
#pragma once
#include <cstdint>

namespace kov {

class TSysBitmap;
struct TAffineQuad;
struct TRect;

// Draws source, placed as quad says, onto dest inside clip (cut to dest). dest must have 4 bytes
// per pixel, source 3 or 4 and at least the quad's source size (assertions). A premultiplied
// source is drawn as it is, a straight-alpha one premultiplied on the way, a source without
// alpha opaque. opacity below 1 draws nothing; above 255 counts as 255. Sources of 32768 pixels
// or more in a direction are beyond the 16.16 sample range and draw nothing.
void DrawAffine32(const TAffineQuad& quad, TSysBitmap* dest, const TSysBitmap* source,
                  const TRect& clip, int32_t opacity);

// Tests and benchmarks: false keeps DrawAffine32 to its portable loops, true (the default) lets
// it use the processor's vector units where it has them. Either gives the same pixels.
void SetAffineDrawSimd(bool on);

}  // namespace kov
