/*
 * Computes where an object lies in its parent's pixels and how large it is there, and solves the
 * same formulas backwards for Pos and Scale. Sizes go from native to fitted to displayed size, and
 * the Scale solvers divide by the fitted size. Positions go through two frames: the parent's pivot
 * frame, then the object's placement frame built in it. The position solvers reuse those frames,
 * so a change to a formula in one direction needs the same change in the other.
 */
#include "qxKovObjectUtils.h"

#include "qxKovObjects4.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qyExceptions.h"
#include <cmath>

namespace kov {

static bool IsTextLike(TKovObject* obj)
{
    return obj->Props && (obj->Props->Type == kotText || obj->Props->Type == kotButton);
}

// The Cover factor: the larger ratio; for a zero side (no ratio) the larger of the ratios that
// exist, and 1 when none does, as the drawing placement takes it.
static double CoverFactor(TSizeF parent, TSizeF native)
{
    // The inverse of the smaller native-to-parent ratio is the larger parent-to-native ratio.
    // Native 100 x 100 in a parent of 200 x 100 gives min(0.5, 1) = 0.5, so the factor is 2.
    const double r = FitFactor(native, parent);
    if (r > 0 && std::isfinite(r))
        return 1.0 / r;
    // Reached with a valid native size when the parent has a zero side: a parent of 200 x 0 and a
    // native size of 100 x 100 give max(2, 0) = 2.
    if (native.Width > 0 && native.Height > 0)
        return std::max(parent.Width / double(native.Width), parent.Height / double(native.Height));
    return 1;
}

TSizeF NativeSize(TKovObject* obj)
{
    if (!obj)
        return {0, 0};
    // Only a slide root takes the screen size; without a host it falls back to its own native size
    // like other objects.
    if (!obj->Owner && obj->RootSlide() == obj) {
        if (TKovSlideHost* host = obj->GetSlideHost())
            return {float(host->ScreenSize.Width), float(host->ScreenSize.Height)};
    }
    return obj->GetNativeSize();
}

double FitFactor(TSizeF a, TSizeF b)
{
    if (b.Width == 0 || b.Height == 0)
        return 0;
    return std::min(double(a.Width) / b.Width, double(a.Height) / b.Height);
}

TSizeF FittedSize(TKovObject* obj)
{
    const TSizeF s = NativeSize(obj);
    if (!obj || !obj->Owner || obj->FitMode == kfmNone)
        return s;
    const TSizeF p = NativeSize(obj->Owner);
    double f;
    // Only the height counts for texts and buttons, and the width follows by the same factor. A
    // text 50 high in a parent 400 high grows 8 times, even if it then becomes wider than the
    // parent.
    if (IsTextLike(obj))
        f = s.Height != 0 ? p.Height / double(s.Height) : 0;
    else if (obj->FitMode == kfmPlaceInto)
        f = FitFactor(p, s);
    else
        f = CoverFactor(p, s);
    return {float(s.Width * f), float(s.Height * f)};
}

TSizeF DisplaySize(TKovObject* obj)
{
    if (!obj || !obj->Owner)
        return {0, 0};
    const TSizeF f = FittedSize(obj);
    return {float(f.Width * double(obj->Param(kpScaleX)) / 100),
            float(f.Height * double(obj->Param(kpScaleY)) / 100)};
}

TPointF DisplayPercent(TKovObject* obj)
{
    const TSizeF n = NativeSize(obj);
    if (n.Width == 0 || n.Height == 0)
        return {0, 0};
    const TSizeF d = DisplaySize(obj);
    return {float(d.Width / double(n.Width) * 100), float(d.Height / double(n.Height) * 100)};
}

bool SizeToScale(TKovObject* obj, double w, double h, double& sx, double& sy)
{
    if (!obj || !obj->Owner)
        return false;
    // The inverse of DisplaySize: a fitted size of 200 x 100 and a wanted 100 x 100 give scales 50
    // and 100. On failure sx and sy keep their old values.
    const TSizeF f = FittedSize(obj);
    if (std::fabs(f.Width) <= 0.000001 || std::fabs(f.Height) <= 0.000001)
        return false;
    sx = w / f.Width * 100;
    sy = h / f.Height * 100;
    return true;
}

bool NativePercentToScale(TKovObject* obj, double pw, double ph, double& sx, double& sy)
{
    const TSizeF n = NativeSize(obj);
    return SizeToScale(obj, n.Width * pw / 100, n.Height * ph / 100, sx, sy);
}

TPointF PolarVector(double angle, double length)
{
    if (angle == 0)
        return {float(length), 0};
    const float a = float(angle * M_PI / 180);
    return {float(length * std::cos(a)), float(length * std::sin(a))};
}

void PivotFrame(TKovObject* obj, TPlaneBasis& frame)
{
    const TSizeF n = NativeSize(obj);
    // Center runs from -100 at one edge over 0 in the middle to 100 at the other: for a width of
    // 200 these give 0, 100 and 200.
    const double cx = obj ? obj->Param(kpCenterX) : 0, cy = obj ? obj->Param(kpCenterY) : 0;
    InitPlaneBasis(frame, {float((cx + 100) * n.Width * 0.005), float((cy + 100) * n.Height * 0.005)},
                   {1, 0}, {0, 1});
}

void PlacementFrame(TKovObject* obj, const TPlaneBasis& parentFrame, TPlaneBasis& frame,
                    TPointF& offset)
{
    KOV_ASSERT(obj);
    const TSizeF s = NativeSize(obj);
    const TSizeF p = obj->Owner ? NativeSize(obj->Owner) : TSizeF{0, 0};
    const double angle = obj->Param(kpAngle);
    // The object's x axis in the parent: its direction is the angle and its length the fit factor.
    TVec2F a;
    switch (obj->FitMode) {
    case kfmNone:
        a = PolarVector(angle, 1);
        break;
    case kfmPlaceInto:
        a = PolarVector(angle, FitFactor(p, s));
        break;
    case kfmCover:
        a = PolarVector(angle, CoverFactor(p, s));
        break;
    default:
        KOV_ASSERT(false);
    }
    // The y axis is the x axis turned by a quarter. It is taken before the scales are applied, so
    // that ScaleX does not leak into the height.
    TVec2F b{-a.Y, a.X};
    const float scaleX = obj->Param(kpScaleX), scaleY = obj->Param(kpScaleY);
    if (scaleX != 100)
        a = {float(a.X * (scaleX / 100.0)), float(a.Y * (scaleX / 100.0))};
    if (scaleY != 100)
        b = {float(b.X * (scaleY / 100.0)), float(b.Y * (scaleY / 100.0))};
    a = PlaneBasisVector(parentFrame, a);
    b = PlaneBasisVector(parentFrame, b);
    const double px = obj->Param(kpPosX), py = obj->Param(kpPosY);
    TPointF pivot;
    switch (obj->PosMode) {
    case kpmAbsolute:
        pivot = {float(px), float(py)};
        break;
    case kpmPercent:
        // In percent mode 100 means half the parent's side: a parent 800 wide and a Pos of 50 put
        // the pivot 200 pixels from the parent's pivot.
        pivot = {float(p.Width * px * 0.005), float(p.Height * py * 0.005)};
        break;
    default:
        KOV_ASSERT(false);
    }
    InitPlaneBasis(frame, PlaneBasisToPoint(parentFrame, pivot), a, b);
    const double cx = obj->Param(kpCenterX), cy = obj->Param(kpCenterY);
    switch (obj->CenterMode) {
    case kpmAbsolute:
        offset = {float(-cx - s.Width / 2.0), float(-cy - s.Height / 2.0)};
        break;
    case kpmPercent:
        // The corner as seen from the pivot, before scaling: with a width of 200, Center 0 gives
        // -100 and Center 100 gives -200, the pivot then being on the far edge.
        offset = {float(-s.Width * cx * 0.005 - s.Width / 2.0),
                  float(-s.Height * cy * 0.005 - s.Height / 2.0)};
        break;
    default:
        KOV_ASSERT(false);
    }
}

TPointF TopLeftInParent(TKovObject* obj)
{
    if (!obj || !obj->Owner)
        return {0, 0};
    TPlaneBasis parent, frame;
    TPointF offset;
    PivotFrame(obj->Owner, parent);
    PlacementFrame(obj, parent, frame, offset);
    return PlaneBasisToPoint(frame, offset);
}

TPointF PixelPosition(TKovObject* obj)
{
    if (!obj || !obj->Owner)
        return {0, 0};
    TPlaneBasis parent, frame;
    TPointF offset;
    PivotFrame(obj->Owner, parent);
    PlacementFrame(obj, parent, frame, offset);
    // The parent's pivot frame has unit axes without rotation, so the difference of the two
    // origins is already in parent pixels.
    return {frame.Origin.X - parent.Origin.X, frame.Origin.Y - parent.Origin.Y};
}

TPointF PositionFromPoint(TKovObject* obj, const TPlaneBasis& frame, TSizeF parentSize,
                          TPointF point)
{
    const TVec2F uv = PointToPlaneBasis(frame, point);
    if (obj->PosMode == kpmAbsolute)
        return uv;
    if (parentSize.Width == 0 || parentSize.Height == 0)
        return {0, 0};
    // Undoes the factor 0.005 of PlacementFrame: 200 pixels in a parent 800 wide give 200 * 200 /
    // 800 = 50.
    return {float(uv.X * 200.0 / parentSize.Width), float(uv.Y * 200.0 / parentSize.Height)};
}

bool PositionForTopLeft(TKovObject* obj, TPointF point, TPointF& pos)
{
    if (!obj || !obj->Owner)
        return false;
    TPlaneBasis parent, frame;
    TPointF offset;
    PivotFrame(obj->Owner, parent);
    PlacementFrame(obj, parent, frame, offset);
    // Angle, scale and Center fix the distance from pivot to corner whatever Pos is, so the pivot
    // moves by as much as the corner. Corner (10, 10), pivot (60, 40) and a wanted corner (30, 10)
    // put the pivot at (80, 40).
    const TPointF corner = PlaneBasisToPoint(frame, offset);
    const TPointF pivot = PlaneBasisToPoint(frame, {0, 0});
    const TPointF wanted{point.X - corner.X + pivot.X, point.Y - corner.Y + pivot.Y};
    pos = PositionFromPoint(obj, parent, NativeSize(obj->Owner), wanted);
    return true;
}

bool PositionForPixels(TKovObject* obj, TPointF point, TPointF& pos)
{
    if (!obj || !obj->Owner)
        return false;
    TKovObject* owner = obj->Owner;
    const TSizeF p = NativeSize(owner);
    const double cx = owner->Param(kpCenterX), cy = owner->Param(kpCenterY);
    // Adds the parent's pivot, the same sum as in PivotFrame, because PositionFromPoint expects a
    // point in parent pixels and not one relative to the pivot.
    const TPointF wanted{float(point.X + cx * p.Width * 0.005 + p.Width / 2.0),
                         float(point.Y + cy * p.Height * 0.005 + p.Height / 2.0)};
    TPlaneBasis parent;
    PivotFrame(owner, parent);
    pos = PositionFromPoint(obj, parent, p, wanted);
    return true;
}

}  // namespace kov
