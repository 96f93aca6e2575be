// qxButtonGenerator - the drawing of a button state: outline, fill and border.
#include "qxButtonGenerator.h"
#include "qxRasterizerUtils.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Larger radii and widths only repeat the same overlapping shapes at a cost that grows with
// them: a hostile preset stops here.
constexpr double kMaxButtonLength = 100000;

double ButtonLength(double v)
{
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -kMaxButtonLength, kMaxButtonLength);
}

void PathTo(TPathData& path, double x, double y, int32_t kind)
{
    AddPathPoint(path, float(x), float(y), kind);
}

}  // namespace

TRef<TImage> DrawButtonState(const TButtonStateParams& s)
{
    const double W = ButtonImageWidth, H = ButtonImageHeight;
    const double r = ButtonLength(H * s.Radius * 0.5);
    const double b = ButtonLength(H * s.Width * 0.25);
    auto raster = New<TRasterHelper>();
    raster->BeginPaint(ButtonImageWidth + 2, ButtonImageHeight + 2, s.BorderColor & 0x00FFFFFF);
    raster->Color = 0xFFFFFFFF;
    TPathData fill;
    if (r == 0) {
        // A square frame: the outer rectangle and, the other way round, the inner one.
        TPathData frame;
        PathTo(frame, -b, -b, pkMoveTo);
        PathTo(frame, W + b, -b, pkLineTo);
        PathTo(frame, W + b, H + b, pkLineTo);
        PathTo(frame, -b, H + b, pkLineTo);
        PathTo(frame, -b, -b, pkLineTo);
        PathTo(frame, b, b, pkMoveTo);
        PathTo(frame, b, H - b, pkLineTo);
        PathTo(frame, W - b, H - b, pkLineTo);
        PathTo(frame, W - b, b, pkLineTo);
        PathTo(frame, b, b, pkLineTo);
        raster->Color = s.BorderColor;
        raster->DrawPath(frame, false);
        PathTo(fill, b, b, pkMoveTo);
        PathTo(fill, W - b, b, pkLineTo);
        PathTo(fill, W - b, H - b, pkLineTo);
        PathTo(fill, b, H - b, pkLineTo);
        PathTo(fill, b, b, pkLineTo);
    } else {
        // The rounded rectangle centred on the border band; the radius is not limited, so
        // large ones overlap and the non-zero rule fills the overlap once.
        const double x = b / 2, y = b / 2, w = W - b, h = H - b;
        PathTo(fill, x + r, y, pkMoveTo);
        PathTo(fill, x + w - r, y, pkLineTo);
        PathTo(fill, x + w, y, pkQuadratic);
        PathTo(fill, x + w, y + r, pkLineTo);
        PathTo(fill, x + w, y + h - r, pkLineTo);
        PathTo(fill, x + w, y + h, pkQuadratic);
        PathTo(fill, x + w - r, y + h, pkLineTo);
        PathTo(fill, x + r, y + h, pkLineTo);
        PathTo(fill, x, y + h, pkQuadratic);
        PathTo(fill, x, y + h - r, pkLineTo);
        PathTo(fill, x, y + r, pkLineTo);
        PathTo(fill, x, y, pkQuadratic);
        PathTo(fill, x + r, y, pkLineTo);
    }
    auto gradient = New<TLinearGradient>();
    bool useGradient = true;
    switch (s.FillType) {
    case bfMono:
        raster->Color = s.Color1;
        useGradient = false;
        break;
    case bfYGradient:
    case bfY3Gradient:
        gradient->SetLine({0, 0}, {0, float(H)});
        break;
    case bfHGradient:
    case bfH3Gradient:
        gradient->SetLine({0, 0}, {float(W), 0});
        break;
    default:
        useGradient = false;  // the colour set last: the border's for a square frame, else white
        break;
    }
    if (useGradient) {
        gradient->AddStop(0, s.Color1);
        gradient->AddStop(1, s.Color2);
        if (s.FillType == bfY3Gradient || s.FillType == bfH3Gradient)
            gradient->AddStop(0.5f, s.Color3);
        gradient->Build(1);
        raster->Gradient = gradient.Get();
    }
    raster->DrawPath(fill, false);
    raster->Gradient = nullptr;
    raster->Color = s.BorderColor;
    if (r != 0)
        raster->StrokePath(fill, float(b), true);
    TRef<TDirectBitmap> bitmap = raster->EndPaint();
    return CreateImageFromBitmap(bitmap.Get(), true, u"CustomBtn");
}

}  // namespace kov
