// qxGraphPointList - the points of a piecewise-linear graph and the volume-envelope text.
//
// TGraphPointList keeps integer (X, Y) points, maps them to pixels with two scale factors and
// draws the graph (the area under it, the line, a dot per point) into a 32-bit bitmap with the
// vector rasterizer. For a clip's volume envelope X counts 1/44100 s of the sound file and Y is
// the gain times 65536; the envelope's text ("VolumeParams") is read and written here. No
// editing gestures: those are the envelope editor's. One thread at a time.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include <cstdint>
#include <utility>
#include <vector>

namespace kov {

class TDirectBitmap;
class TRasterHelper;

struct TGraphPoint {
    int32_t X = 0;
    int32_t Y = 0;
};

class TGraphPointList : public TRefObject {
public:
    TGraphPointList();
    ~TGraphPointList() override;  // where the rasterizer is a whole type
    void Dispose() override;

    std::vector<TGraphPoint> Points;  // its length is the capacity; Count in use
    int32_t Count = 0;
    bool NeedsSort = false;
    TColor32 LineColor = 0xFFFFA064;
    TColor32 FillColor = 0;  // nothing is filled while its alpha is 0
    TColor32 PointColor = 0xFF0000FF;
    float LineWidth = 1.7f;
    float PointRadius = 3.0f;
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    int32_t MaxY = 0x20000;  // higher points are drawn on this line
    int32_t ClipLeft = 0, ClipRight = 0;  // no right limit while ClipRight <= ClipLeft

    // Appends; NeedsSort is set when x lies left of the last point. Returns the index.
    int32_t Add(int32_t x, int32_t y);
    // False unless 0 <= index <= Count.
    bool Insert(int32_t index, int32_t x, int32_t y);
    bool Delete(int32_t index);  // false unless 0 <= index < Count
    // False when the point already had these values; index must be in 0..Count-1 (assertion).
    bool SetPoint(int32_t index, int32_t x, int32_t y);
    TGraphPoint Get(int32_t index) const;  // (0, 0) outside the list
    int32_t ClampY(int32_t y) const { return y < MaxY ? y : MaxY; }
    // The pixel of a point: offX is the horizontal scroll position, offY the row of Y = 0.
    // (0, 0) outside the list.
    std::pair<float, float> PointPos(int32_t index, int32_t offX, int32_t offY) const;
    // Orders the points by X when NeedsSort is set (not stable), then clears it.
    void Sort();
    // Draws points first..last (clamped), the line and the area around them into bitmap (an
    // A8R8G8B8 bitmap of the caller's).
    void Draw(TDirectBitmap* bitmap, float offX, float offY, int32_t first, int32_t last);

private:
    TRef<TRasterHelper> FRaster;  // made at the first Draw, kept for the next tiles
};

// Adds the points of a volume-envelope text to list (see ReadVolumeEnvelopeText); returns the
// number added.
int32_t ReadVolumeParams(TGraphPointList* list, const UnicodeString& text);
// The envelope text of list: level-only points (negative X) are left out, and so is a point on
// the X of the point before it whose height differs from that point's by a pixel at most.
UnicodeString WriteVolumeParams(const TGraphPointList* list);

}  // namespace kov
