// ShadowGenerator2 - generated shadows.
#include "ShadowGenerator2.h"
#include "DropShadow.h"
#include "GeneratorNames.h"
#include "SysBilinearUtils.h"
#include "SysBitmap.h"
#include "SysBitmapUtils.h"
#include "SysLoadThrottle.h"
#include "SysPixelFormat.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qxKovObjects4.h"
#include "qxKovSlideHost.h"
#include "qxShadowServices.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kov {

namespace ShadowGenerator2 {

namespace {

// Limits for ReduceShadowCanvas: a shadow canvas is halved until it holds at most 700000 pixels
// and neither side passes 10000.
constexpr double kMaxShadowPixels = 700000;
constexpr double kMaxShadowSide = 10000;
// NormalizeShadowParams scales a box with its margins to about this area, as much as a 200 x 200
// square, so boxes of the same proportions can share one image.
constexpr double kNormalizedShadowPixels = 40000;

// The products are taken in double, so long axes do not overflow float on the way to the root.
double ShadowAxisLength(TVec3F v)
{
    return std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y + double(v.Z) * v.Z);
}

// The float fields of a name are written here. Two values that give the same text therefore give
// the same key and share one shadow.
UnicodeString ShadowFloat(float v)
{
    return FloatToStrTrim(v, 2);
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The value must fit an int32_t, as
// nothing here checks it.
int32_t RoundShadow(double v)
{
    return int32_t(std::lround(v));
}

// A byte field: 0..255, else the default.
uint8_t ShadowByteField(const UnicodeString& f, uint8_t def)
{
    int32_t n = 0;
    return TryParseNameInt(f, n) && n >= 0 && n <= 255 ? uint8_t(n) : def;
}

float ShadowFloatField(const UnicodeString& f)
{
    // A number that parses but is too large for float turns infinite in the cast and becomes 0, as
    // does text that is no number.
    double d = 0;
    return TryParseNameFloat(f, d) && std::isfinite(float(d)) ? float(d) : 0.0f;
}

int32_t ShadowIntField(const UnicodeString& f)
{
    int32_t n = 0;
    return TryParseNameInt(f, n) ? n : 0;
}

// Copies src (the whole of it) stretched into rect of dest; both 32-bit.
void StretchInto(TSysBitmap* dest, const TRect& rect, TSysBitmap* src)
{
    TBitmapParams to, from;
    GetBitmapParamsRect(to, dest, rect);
    GetBitmapParams(from, src);
    // An empty target area is left alone, which happens when the margins round to the whole
    // canvas.
    if (to.Width > 0 && to.Height > 0)
        StretchBilinear32(to, from);
}

}  // namespace

// Alpha of one pixel of a linear ramp: from plus the share num / den of the way to to, in whole
// numbers. Kind 6 with w = 100, from 0 and to 200 gives 0 + 50 * 200 / 100 = 100 at x = 50. Since
// num stops short of den, the end value itself may not be reached: from 0 to 255 the last column
// has 99 * 255 / 100 = 252.
uint8_t ShadowRampAlpha(int32_t kind, int64_t x, int64_t y, int64_t w, int64_t h, int32_t from,
                        int32_t to)
{
    int64_t num = 0, den = 1;
    const int64_t s = w + h;
    // Kinds 0 to 3 run from one corner to the opposite one, starting at the corner with x and y 0,
    // then the one with the largest x, then the one with both largest, then the one with the
    // largest y. Kinds 4 to 7 run along a single axis. Any other kind leaves num at 0, which gives
    // a flat fill with from.
    switch (kind) {
    case 0:
        num = x + y, den = s;
        break;
    case 1:
        num = w - 1 - x + y, den = s;
        break;
    case 2:
        num = w - 1 - x + h - 1 - y, den = s;
        break;
    case 3:
        num = x + h - 1 - y, den = s;
        break;
    case 4:
        num = h - 1 - y, den = h;
        break;
    case 5:
        num = y, den = h;
        break;
    case 6:
        num = x, den = w;
        break;
    case 7:
        num = w - 1 - x, den = w;
        break;
    default:
        break;
    }
    // The 64-bit products cannot overflow for bitmap sizes, and the lower bound of 1 on den
    // prevents a division by zero for an empty size.
    return uint8_t(std::clamp<int64_t>(from + num * (to - from) / std::max<int64_t>(den, 1), 0,
                                       255));
}

namespace {

void FillRamp(TSysBitmap* canvas, const TShadowParams& p)
{
    const int32_t w = canvas->Width(), h = canvas->Height();
    const TBitmapProgress& progress = DefLoadCallback();
    for (int32_t y = 0; y < h; ++y) {
        TFColorA* row = canvas->Row32(y);
        for (int32_t x = 0; x < w; ++x)
            row[x] = {0, 0, 0, ShadowRampAlpha(p.GradientKind, x, y, w, h, p.GradientFrom,
                                         p.GradientTo)};
        // Progress is reported after each row. When the callback answers false, the remaining rows
        // keep the background MakeShadow filled in before, and the caller still goes on to blur
        // the canvas.
        if (progress && !progress(float(y + 1) / float(h)))
            break;
    }
}

// The silhouette of the picture's rectangle r drawn into target (halved k times on the way).
void DrawSilhouette(TSysBitmap* picture, const TRect& r, int32_t k, TSysBitmap* target)
{
    // k is the Count of the canvas reduction, so the picture shrinks by the same power of two as
    // the canvas. Halving step by step lets all source pixels take part, where one large bilinear
    // step would skip many of them.
    TRef<TSysBitmap> cur = New<TCropBitmap>(r, picture, false);
    cur->OnProgress = DefLoadCallback();
    if (k == 0) {
        StretchInto(target, {0, 0, target->Width(), target->Height()}, cur.Get());
        return;
    }
    // Makes k - 1 intermediate bitmaps, as the last halving goes directly into target: with k = 3
    // two temporaries are made here. Assigning half to cur releases the previous step.
    for (int32_t i = 1; i < k; ++i) {
        // Odd sides round up, so 5 becomes 3, and a side cannot shrink below 1.
        TRef<TSysBitmap> half = CreateSysBitmap(std::max((cur->Width() + 1) / 2, 1),
                                                std::max((cur->Height() + 1) / 2, 1), A8R8G8B8);
        HalveBitmap32(cur.Get(), half.Get());
        half->OnProgress = DefLoadCallback();
        cur = half;
    }
    HalveBitmap32(cur.Get(), target);
}

}  // namespace

// TShadowParams

void TShadowParams::ClearKeys()
{
    // Both keys are texts cached from the other fields. Code that writes a named field directly
    // must call this afterwards, or SameShadow and GetShadowImageName would go on using the old
    // text.
    Key.clear();
    NormalizedKey.clear();
}

// Drops the cached keys only on a real change, so setting the same value again costs no new
// formatting. The field is named twice in the expansion, and the bare if needs no semicolon after
// the macro.
#define KOV_SHADOW_SET(field, value) \
    if (field != (value)) {          \
        field = (value);             \
        ClearKeys();                 \
    }

void TShadowParams::SetSize(float blurSize) { KOV_SHADOW_SET(BlurSize, blurSize) }
void TShadowParams::SetSpreadIndex(int32_t index) { KOV_SHADOW_SET(SpreadIndex, index) }
void TShadowParams::SetBackgroundAlpha(uint8_t alpha) { KOV_SHADOW_SET(BackgroundAlpha, alpha) }
void TShadowParams::SetMargins(float x, float y)
{
    KOV_SHADOW_SET(MarginX, x)
    KOV_SHADOW_SET(MarginY, y)
}
void TShadowParams::SetSourceRect(const TRectF& r)
{
    KOV_SHADOW_SET(SourceRect.Left, r.Left)
    KOV_SHADOW_SET(SourceRect.Top, r.Top)
    KOV_SHADOW_SET(SourceRect.Right, r.Right)
    KOV_SHADOW_SET(SourceRect.Bottom, r.Bottom)
}
void TShadowParams::SetGradientFrom(uint8_t v) { KOV_SHADOW_SET(GradientFrom, v) }
void TShadowParams::SetGradientTo(uint8_t v) { KOV_SHADOW_SET(GradientTo, v) }
void TShadowParams::SetGradientKind(uint8_t v) { KOV_SHADOW_SET(GradientKind, v) }
void TShadowParams::SetMipLevel(int32_t level) { KOV_SHADOW_SET(MipLevel, level) }
void TShadowParams::SetTextTiles(bool on) { KOV_SHADOW_SET(TextTiles, on) }

#undef KOV_SHADOW_SET

// The order of these 14 fields is the one ParseShadowName reads by index, so a change here needs
// the same change there. SourceName and RectangleOnly are not part of the text: GetShadowImageName
// appends the first, and SameShadow compares the second by itself.
UnicodeString MakeShadowName(const TShadowParams& p)
{
    const TRectF& r = p.SourceRect;
    return u"Shadow: " + ShadowFloat(r.Left) + u":" + ShadowFloat(r.Top) + u":" +
           ShadowFloat(r.Right) + u":" + ShadowFloat(r.Bottom) + u":" + ShadowFloat(p.MarginX) +
           u":" + ShadowFloat(p.MarginY) + u":" + IntToStr(p.BackgroundAlpha) + u":" +
           ShadowFloat(p.BlurSize) + u":" + IntToStr(p.SpreadIndex) + u":" +
           IntToStr(p.GradientKind) + u":" + IntToStr(p.GradientFrom) + u":" +
           IntToStr(p.GradientTo) + u":" + IntToStr(p.MipLevel) + u":" +
           (p.TextTiles ? u"1" : u"0");
}

UnicodeString GetShadowImageName(TShadowParams& p)
{
    // The key is built on first use and kept, which is why p is not const. The source name is
    // appended on each call and so may change without clearing the key.
    if (p.Key.empty())
        p.Key = MakeShadowName(p);
    return p.Key + u":" + p.SourceName;
}

void ParseShadowName(const UnicodeString& name, TShadowParams& p)
{
    // 8 is the length of the prefix "Shadow: " and 14 the number of fields MakeShadowName writes
    // before the source name.
    const std::vector<UnicodeString> f = SplitNameFields(name, 8, 14);
    // Only fields present in the name are written, so a short name leaves the rest of p as the
    // caller set it. ReadTextShadowName relies on this. A field that is present but unreadable
    // gets its default instead.
    for (size_t i = 0; i < f.size(); ++i) {
        switch (i) {
        case 0:
            p.SourceRect.Left = ShadowFloatField(f[i]);
            break;
        case 1:
            p.SourceRect.Top = ShadowFloatField(f[i]);
            break;
        case 2:
            p.SourceRect.Right = ShadowFloatField(f[i]);
            break;
        case 3:
            p.SourceRect.Bottom = ShadowFloatField(f[i]);
            break;
        case 4:
            p.MarginX = ShadowFloatField(f[i]);
            break;
        case 5:
            p.MarginY = ShadowFloatField(f[i]);
            break;
        case 6:
            p.BackgroundAlpha = ShadowByteField(f[i], 255);
            break;
        case 7:
            p.BlurSize = ShadowFloatField(f[i]);
            break;
        case 8:
            p.SpreadIndex = ShadowIntField(f[i]);
            break;
        case 9:
            // The default 8 lies beyond the ramp kinds 0 to 7, so ShadowRampAlpha gives
            // GradientFrom everywhere.
            p.GradientKind = ShadowByteField(f[i], 8);
            break;
        case 10:
            p.GradientFrom = ShadowByteField(f[i], 0);
            break;
        case 11:
            p.GradientTo = ShadowByteField(f[i], 0);
            break;
        case 12:
            p.MipLevel = ShadowIntField(f[i]);
            break;
        case 13:
            p.TextTiles = f[i] == u"1";
            break;
        default:
            p.SourceName = f[i];
            break;
        }
    }
    // The fields were written past the setters, so keys cached earlier no longer match them.
    p.ClearKeys();
}

// Scales box and margins by one factor g so that the whole frame covers about 40000 pixels. A 300
// x 100 box with margins of 50 has a frame of 400 x 200 = 80000, so g is about 0.707. The box
// becomes 212 x 71 and the margins 35, a frame of 282 x 141 = 39762. The blur size is not touched;
// callers scale it themselves.
void NormalizeShadowParams(TShadowParams& p)
{
    // Right and Bottom are used as width and height below, which holds only for a box at the
    // origin. Callers move the box there first.
    KOV_ASSERT_MSG(p.SourceRect.Left == 0 && p.SourceRect.Top == 0,
                   "NormalizeShadowParams: the region does not start at (0, 0)");
    const double area = (double(p.SourceRect.Right) + 2.0 * p.MarginX) *
                        (double(p.SourceRect.Bottom) + 2.0 * p.MarginY);
    const double g = std::sqrt(kNormalizedShadowPixels / area);
    // An area of 0 makes g infinite, a negative one makes it no number and an infinite one makes
    // it 0. In these cases the sizes stay as they are.
    if (std::isfinite(g) && g > 0) {
        p.SourceRect.Right = float(RoundShadow(p.SourceRect.Right * g));
        p.SourceRect.Bottom = float(RoundShadow(p.SourceRect.Bottom * g));
        p.MarginX = float(RoundShadow(p.MarginX * g));
        p.MarginY = float(RoundShadow(p.MarginY * g));
    }
    p.ClearKeys();
}

// Finds how often a frame must be halved to fit the limits, with Factor = 2 to the power of Count.
// 2000 x 1000 is 2000000 pixels, so one halving gives 1000 x 500 with Factor 2. MakeShadow,
// GetPlacement and Draw each work this out again from the same parameters, so they must agree on
// the result.
bool ReduceShadowCanvas(double w, double h, TShadowReduction& out)
{
    out = TShadowReduction();
    // Infinite sides must be refused here, as halving them would never end the loops below.
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0))
        return false;
    while (w * h > kMaxShadowPixels) {
        w /= 2, h /= 2;
        ++out.Count;
    }
    // Long thin frames pass the area test but not this one: 60000 x 10 is halved three times to
    // 7500 x 1.25, giving a canvas of 7500 x 1.
    while (w > kMaxShadowSide || h > kMaxShadowSide) {
        w /= 2, h /= 2;
        ++out.Count;
    }
    out.Factor = std::ldexp(1.0, out.Count);
    out.Width = RoundShadow(w);
    out.Height = RoundShadow(h);
    // A thin frame can round down to nothing: 60000 x 3 ends as 7500 x 0.375, whose height becomes
    // 0, and the caller gets false.
    return out.Width >= 1 && out.Height >= 1;
}

// TShadowList

void TShadowList::Dispose()
{
    // The list holds the references MakeShadowSet detached into it, so the shadows must be given
    // up before Clear forgets the pointers.
    for (int32_t i = 0; i < Count(); ++i)
        Free(Get(i));
    Clear();
    TList::Dispose();
}

// TShadow

void TShadow::Dispose()
{
    Image.Reset();
    SubShadows.clear();
    TRefObject::Dispose();
}

// Makes the shadow of a picture, or of the plain box when the picture cannot give a silhouette.
// With byName the accessor is asked for the image under the shadow's name; without it the image is
// rendered at once from sourceImage. The result is an object even when no image could be made, so
// callers must expect Image to be nil.
TRef<TShadow> TShadow::CreateFor(TImage* sourceImage, const TShadowParams& params, double scale,
                                 TFileAccessorIntf* accessor, bool byName)
{
    auto s = New<TShadow>();
    s->Params = params;
    TShadowParams& p = s->Params;
    // A silhouette needs an alpha channel and a name for the source. Without them the shadow falls
    // back to the box, which the accessor then supplies by name.
    if (!sourceImage || sourceImage->Params.PixelFormat != A8R8G8B8 || p.SourceName.empty() ||
        p.RectangleOnly) {
        p.SourceName = kNoShadowSource;
        p.ClearKeys();
    }
    // The scaled blur is needed only for the name and the rendering. The original value is put
    // back below, because SameShadow compares with parameters whose blur was not scaled.
    const float blur = p.BlurSize;
    p.SetSize(float(blur * scale));
    const UnicodeString name = GetShadowImageName(p);
    if (!byName && p.SourceName != kNoShadowSource) {
        // MakeShadow may fill cached keys in what it is given, so it works on a copy.
        TShadowParams made = p;
        auto generator = New<TShadowGenerator>(TShadowGenerator::TProgress());
        s->Image = generator->MakeShadow(made, accessor, sourceImage);
    } else if (accessor) {
        s->Image = accessor->GetImage(name);
    }
    p.SetSize(blur);
    // An image from MakeShadowSet carries its tiles' shadows as a tag. They are shared into
    // SubShadows, so this object holds references of its own.
    if (s->Image)
        if (auto* list = s->Image->Store()->FindTag<TShadowList>())
            for (int32_t i = 0; i < list->Count(); ++i)
                s->SubShadows.push_back(TRef<TShadow>::Share(static_cast<TShadow*>(list->Get(i))));
    return s;
}

// Makes the box shadow that all boxes of the same proportions and settings can share. The box in
// params must start at the origin, as NormalizeShadowParams asserts.
TRef<TShadow> TShadow::CreateNormalized(const TShadowParams& params, TFileAccessorIntf* accessor)
{
    auto s = New<TShadow>();
    s->Params = params;
    TShadowParams& p = s->Params;
    NormalizeShadowParams(p);
    p.SourceName = kNoShadowSource;
    const float blur = p.BlurSize;
    const double w = RectFWidth(p.SourceRect), h = RectFHeight(p.SourceRect);
    // Blur is given relative to a mean side of 400. A 400 x 100 box without margins keeps its
    // size, its mean side is 200, and a blur of 20 is rendered as 20 * 200 / 400 = 10.
    p.SetSize(float(blur * std::sqrt(std::max(w * h, 0.0)) / 400));
    const UnicodeString name = GetShadowImageName(p);
    // Back to the unscaled blur, the value SameShadow builds its normalized key from.
    p.SetSize(blur);
    p.Normalized = true;
    if (accessor)
        s->Image = accessor->GetImage(name);
    return s;
}

// Tells whether this shadow can serve params. It caches key texts in both objects, so that a
// search through many shadows formats the requested parameters only once.
bool TShadow::SameShadow(TShadowParams& params)
{
    if (Params.RectangleOnly != params.RectangleOnly)
        return false;
    if (Params.Key.empty())
        Params.Key = MakeShadowName(Params);
    if (!Params.Normalized) {
        if (params.Key.empty())
            params.Key = MakeShadowName(params);
        return Params.Key == params.Key;
    }
    // A normalized shadow is compared after the request has gone through the same move to the
    // origin and the same scaling. This runs on a copy, so the caller's own rectangle and margins
    // stay.
    if (params.NormalizedKey.empty()) {
        TShadowParams n = params;
        n.SourceRect = {0, 0, RectFWidth(params.SourceRect), RectFHeight(params.SourceRect)};
        NormalizeShadowParams(n);
        params.NormalizedKey = MakeShadowName(n);
    }
    return Params.Key == params.NormalizedKey;
}

void TShadow::Prepare(TDrawer& drawer)
{
    if (Image)
        drawer.PrepareBitmap(Image.Get(), {});
}

// Says where the image lies relative to the frame and how many units one of its pixels spans. The
// blurred image may be larger than the canvas, and half the growth lies on each side. A canvas 100
// wide with an image 140 wide, Factor 2 and MipLevel 0 gives Scale 2 and an X offset of -40.
TShadowPlacement TShadow::GetPlacement() const
{
    TShadowPlacement out;
    out.Image = Image.Get();
    if (!Image)
        return out;
    const double ex = RectFWidth(Params.SourceRect) + 2.0 * Params.MarginX;
    const double ey = RectFHeight(Params.SourceRect) + 2.0 * Params.MarginY;
    TShadowReduction red;
    if (!ReduceShadowCanvas(ex, ey, red))
        return out;
    // The clamp keeps a level read from a document from giving a fraction or an absurdly large
    // scale.
    const double m = std::ldexp(1.0, std::clamp(Params.MipLevel, 0, 30));
    out.Scale = m * red.Factor;
    out.Offset = {float(-(Image->Params.Width - red.Width) / 2.0 * out.Scale),
                  float(-(Image->Params.Height - red.Height) / 2.0 * out.Scale)};
    return out;
}

void TShadow::Draw(TDrawer& drawer, TVec3F origin, TSizeF size, TVec3F axisX, TVec3F axisY,
                   float distance, float angle, float opacity, const uint8_t colour[3])
{
    // Written as a negation so that an opacity that is no number also draws nothing.
    if (!(opacity > 0) || !Image)
        return;
    TBitmapDrawParams bp;
    bp.Opacity = opacity;
    // Blur makes shadows white and the colour comes in here as a tint, so one image serves any
    // colour and the colour needs no place in the key.
    bp.TintOn = 1;
    std::copy_n(colour, 3, bp.TintColor);
    const double ex = RectFWidth(Params.SourceRect) + 2.0 * Params.MarginX;
    const double ey = RectFHeight(Params.SourceRect) + 2.0 * Params.MarginY;
    TShadowReduction red;
    if (!ReduceShadowCanvas(ex, ey, red))
        return;
    // The meaning of the axes depends on the shadow. For a normalized one they span the whole
    // frame and are brought to one frame pixel here; otherwise the caller must pass them per pixel
    // already.
    if (Params.Normalized) {
        axisX = ScaleVec3F(axisX, float(1 / ex));
        axisY = ScaleVec3F(axisY, float(1 / ey));
    }
    const double theta = double(angle) * std::numbers::pi / 180;
    const double lx = ShadowAxisLength(axisX), ly = ShadowAxisLength(axisY);
    // Distance is a percentage of DistanceScale, which is in frame pixels, and the mean axis
    // length turns it into scene units. A distance of 10 with a scale of 200 and axes 0.5 long
    // gives 10 * 200 * 0.01 * 0.5 = 10.
    const double d = double(distance) * DistanceScale * 0.01 * std::sqrt(lx * ly);
    // By default the offset runs along the scene's X and Y, so it keeps its direction when the
    // object turns. In the other branch it runs along the object's own axes, made unit length
    // first; an axis of length 0 is kept to avoid dividing by it.
    if (!Params.OffsetFollowsObject) {
        origin.X += float(std::cos(theta) * d);
        origin.Y += float(std::sin(theta) * d);
    } else {
        const TVec3F ux = lx > 0 ? ScaleVec3F(axisX, float(1 / lx)) : axisX;
        const TVec3F uy = ly > 0 ? ScaleVec3F(axisY, float(1 / ly)) : axisY;
        origin = AddVec3F(origin, ScaleVec3F(ux, float(d * std::cos(theta))));
        origin = AddVec3F(origin, ScaleVec3F(uy, float(d * std::sin(theta))));
    }
    const double m = std::ldexp(1.0, std::clamp(Params.MipLevel, 0, 30));
    // One image pixel covers k frame pixels. The origin moves back by half the blur's growth so
    // that the canvas part of the image lies exactly over the frame.
    const double k = m * red.Factor;
    origin = AddVec3F(origin, ScaleVec3F(axisX, float(-k * (Image->Params.Width - red.Width) / 2)));
    origin = AddVec3F(origin,
                      ScaleVec3F(axisY, float(-k * (Image->Params.Height - red.Height) / 2)));
    (void)size;  // the drawn extent follows from the bitmap: size only scales with it
    drawer.DrawBitmap(Image.Get(), origin, {0, 0}, ScaleVec3F(axisX, float(k)),
                      ScaleVec3F(axisY, float(k)), bp);
}

// TShadowGenerator

TShadowGenerator::TShadowGenerator(const TProgress& progress)
    : FProgress(progress), FProducer(New<TShadowProducer>(progress))
{
}

void TShadowGenerator::Dispose()
{
    FProducer.Reset();
    TRefObject::Dispose();
}

// Turns a finished canvas into the shadow image, or nil if the canvas gives no image. The producer
// is shared by all calls on this generator, so its settings are written anew before each run.
TRef<TImage> TShadowGenerator::Blur(TRef<TSysBitmap> canvas, TShadowParams& params,
                                    double factor, const UnicodeString& name)
{
    TRef<TImage> silhouette = CreateImageFromBitmap(canvas.Get(), true, name);
    if (!silhouette)
        return nullptr;
    // The canvas is smaller than the frame by factor, so the blur shrinks with it: a size of 20 at
    // factor 2 becomes 10.
    FProducer->Size = double(params.BlurSize) / factor;
    FProducer->Colour = 0xFFFFFFFF;
    // Preset indices run from 0 to 9; a value outside them, possible in a parsed name, selects
    // preset 0.
    FProducer->GetCurve().SetPresetIndex(
        params.SpreadIndex >= 0 && params.SpreadIndex <= 9 ? params.SpreadIndex : 0);
    return FProducer->Produce(*silhouette);
}

// Renders one shadow: a canvas of the reduced frame is filled with the background alpha, gets the
// silhouette, box or ramp, and is blurred. Nil means that the frame, the source or a bitmap could
// not be used.
TRef<TImage> TShadowGenerator::MakeShadow(TShadowParams& params, TFileAccessorIntf* accessor,
                                          TImage* source)
{
    const double rw = RectFWidth(params.SourceRect), rh = RectFHeight(params.SourceRect);
    TShadowReduction red;
    if (!ReduceShadowCanvas(rw + 2.0 * params.MarginX, rh + 2.0 * params.MarginY, red))
        return nullptr;
    const double t = red.Factor;
    try {
        TRef<TSysBitmap> canvas = CreateSysBitmap(red.Width, red.Height, A8R8G8B8);
        canvas->FillRect({0, 0, red.Width, red.Height}, TColor32(params.BackgroundAlpha) << 24);
        // The canvas without its margins. With a canvas 500 wide, a margin of 40 and t = 2 it runs
        // from 20 to 480.
        const TRect inner{RoundShadow(params.MarginX / t), RoundShadow(params.MarginY / t),
                          RoundShadow(red.Width - params.MarginX / t),
                          RoundShadow(red.Height - params.MarginY / t)};
        if (params.SourceName != kNoShadowSource) {
            // A source handed in wins over the accessor, and the name then serves only as a label
            // in the result's name.
            TRef<TImage> image = source ? TRef<TImage>::Share(source)
                                 : accessor ? accessor->GetImage(params.SourceName)
                                            : nullptr;
            if (!image || params.MipLevel < 0 || params.MipLevel > TBitmapStore::kMaxMipLevel)
                return nullptr;
            // The silhouette is taken from the requested mip level, and SourceRect is limited by
            // that level's size below.
            auto* picture = dynamic_cast<TSysBitmap*>(image->Store()->GetMipBitmap(
                params.MipLevel, A8R8G8B8, BitmapClassOf<TSysBitmap>()));
            if (!picture || !(rw > 0) || !(rh > 0))
                return nullptr;
            TRect r{RoundShadow(params.SourceRect.Left), RoundShadow(params.SourceRect.Top),
                    RoundShadow(params.SourceRect.Right), RoundShadow(params.SourceRect.Bottom)};
            r.Left = std::max(r.Left, 0);
            r.Top = std::max(r.Top, 0);
            r.Right = std::min(r.Right, picture->Width());
            r.Bottom = std::min(r.Bottom, picture->Height());
            // A rectangle that lies wholly outside the picture leaves nothing to draw.
            if (r.Right <= r.Left || r.Bottom <= r.Top)
                return nullptr;
            // Without margins the silhouette can go directly onto the canvas. With them it is
            // first made in a bitmap of its own and then placed in the inner part, so the frame
            // around it keeps the background alpha.
            const bool margins = params.MarginX > 0 || params.MarginY > 0;
            TRef<TSysBitmap> target =
                margins ? CreateSysBitmap(std::max(RoundShadow(rw / t), 1),
                                          std::max(RoundShadow(rh / t), 1), A8R8G8B8)
                        : canvas;
            DrawSilhouette(picture, r, red.Count, target.Get());
            if (margins)
                StretchInto(canvas.Get(), inner, target.Get());
        } else if (params.GradientFrom == 255 && params.GradientTo == 255) {
            // A fully opaque box needs no ramp; only its alpha matters, as Blur sets the final
            // colour.
            canvas->FillRect(inner, 0xFF000000);
        } else {
            FillRamp(canvas.Get(), params);
        }
        return Blur(canvas, params, t, GetShadowImageName(params));
    } catch (const EBitmapError&) {
        // A bitmap or image failure is reported as a missing shadow, so drawing can go on without
        // it.
        return nullptr;
    } catch (const EImageError&) {
        return nullptr;
    }
}

// Makes one shadow per tile and returns them as a tag on a small carrier image, from which
// CreateFor fills SubShadows. Tiles that fail are left out, so positions in the list need not
// match those in tiles.
TRef<TImage> TShadowGenerator::MakeShadowSet(TShadowParams& params,
                                             const std::vector<TBitmapStore*>& tiles)
{
    auto list = New<TShadowList>();
    for (TBitmapStore* tile : tiles) {
        if (!tile)
            continue;
        TShadowReduction red;
        if (!ReduceShadowCanvas(tile->Params.Width, tile->Params.Height, red) ||
            params.MipLevel < 0 || params.MipLevel > TBitmapStore::kMaxMipLevel)
            continue;
        // The handlers are inside the loop, so one failing tile does not cost the others their
        // shadows.
        try {
            TRef<TSysBitmap> canvas = CreateSysBitmap(red.Width, red.Height, A8R8G8B8);
            canvas->FillRect({0, 0, red.Width, red.Height},
                             TColor32(params.BackgroundAlpha) << 24);
            auto* picture = dynamic_cast<TSysBitmap*>(
                tile->GetMipBitmap(params.MipLevel, A8R8G8B8, BitmapClassOf<TSysBitmap>()));
            if (!picture)
                continue;
            DrawSilhouette(picture, {0, 0, picture->Width(), picture->Height()}, red.Count,
                           canvas.Get());
            TRef<TImage> blurred = Blur(canvas, params, red.Factor, tile->Params.FileName);
            if (!blurred)
                continue;
            auto shadow = New<TShadow>();
            shadow->Params = params;
            shadow->Image = blurred;
            // Detach hands this reference to the list, which gives it up in its Dispose.
            list->Add(shadow.Detach());
        } catch (const EBitmapError&) {
        } catch (const EImageError&) {
        }
    }
    // The pixels of this bitmap are not the shadow; it only gives the tag a store to live in.
    TRef<TSysBitmap> placeholder = CreateSysBitmap(16, 16, A8R8G8B8);
    TRef<TImage> image = CreateImageFromBitmap(placeholder.Get(), true, GetShadowImageName(params));
    image->Store()->AddTag(list.Get());
    return image;
}

// The counterpart of GetShadowImageName: the name alone is enough to render the image. The blur in
// the name is used as written, since CreateFor and CreateNormalized scale it before building the
// name.
TRef<TImage> MakeShadowImageByName(const UnicodeString& name, TFileAccessorIntf* accessor)
{
    TShadowParams p;
    ParseShadowName(name, p);
    auto generator = New<TShadowGenerator>(TShadowGenerator::TProgress());
    return generator->MakeShadow(p, accessor);
}

}  // namespace ShadowGenerator2

namespace {

using ShadowGenerator2::kNoShadowSource;

// The text library's record, field by field, and back.
ShadowGenerator2::TShadowParams FromTextShadow(const kov::TShadowNameFields& s)
{
    // ToTextShadow must cover the same fields as this function, or ReadTextShadowName would lose a
    // value on the way back.
    ShadowGenerator2::TShadowParams p;
    p.SourceRect = s.Rect;
    p.MarginX = s.Margin.X;
    p.MarginY = s.Margin.Y;
    p.BackgroundAlpha = s.Opacity;
    p.BlurSize = s.Field8;
    p.SpreadIndex = s.Field9;
    p.GradientKind = s.Field10;
    p.GradientFrom = s.Field11;
    p.GradientTo = s.Field12;
    p.MipLevel = s.Field13;
    p.TextTiles = s.Keyword == u"1";
    p.SourceName = s.Text;
    return p;
}

void ToTextShadow(const ShadowGenerator2::TShadowParams& p, kov::TShadowNameFields& s)
{
    s.SetRect(p.SourceRect);
    s.SetMargin({p.MarginX, p.MarginY});
    s.SetOpacity(p.BackgroundAlpha);
    s.Field8 = p.BlurSize;
    s.Field9 = p.SpreadIndex;
    s.Field10 = p.GradientKind;
    s.Field11 = p.GradientFrom;
    s.Field12 = p.GradientTo;
    s.SetField13(p.MipLevel);
    s.Keyword = p.TextTiles ? u"1" : u"0";
    s.Text = p.SourceName;
}

}  // namespace

void ReadTextShadowName(const UnicodeString& name, kov::TShadowNameFields& s)
{
    // Starting from the record's own values lets fields missing from the name keep them.
    ShadowGenerator2::TShadowParams p = FromTextShadow(s);
    ShadowGenerator2::ParseShadowName(name, p);
    ToTextShadow(p, s);
}

namespace {

// What text pictures ask for: the shadow of a picture, or of the record's box.
class TSceneShadowService : public kov::TShadowGenerator {
public:
    TRef<TImage> ShadowOfImage(TImage* image, const TImageParams& imageParams,
                               const kov::TShadowNameFields& shadow, float scale,
                               TFileAccessorIntf* accessor) override
    {
        ShadowGenerator2::TShadowParams p = FromTextShadow(shadow);
        // Without an alpha channel the picture has no outline of its own, so the record's box
        // casts the shadow instead.
        const bool silhouette = image && imageParams.PixelFormat == A8R8G8B8;
        if (!silhouette)
            p.SourceName = kNoShadowSource;
        else if (p.SourceName.empty() || p.SourceName == kNoShadowSource)
            p.SourceName = imageParams.FileName.empty() ? u"image" : imageParams.FileName;
        p.SetSize(float(double(p.BlurSize) * scale));
        auto generator = New<ShadowGenerator2::TShadowGenerator>(
            ShadowGenerator2::TShadowGenerator::TProgress());
        return generator->MakeShadow(p, accessor, silhouette ? image : nullptr);
    }
    TRef<TImage> ShadowOfParams(const kov::TShadowNameFields& shadow,
                                TFileAccessorIntf* accessor) override
    {
        ShadowGenerator2::TShadowParams p = FromTextShadow(shadow);
        // A box from a document may lie anywhere: its shadow is the same at the origin.
        p.SourceRect = {0, 0, RectFWidth(p.SourceRect), RectFHeight(p.SourceRect)};
        // From here the steps and the blur scale match TShadow::CreateNormalized, so a box in a
        // text picture gets the same shadow as one made there.
        ShadowGenerator2::NormalizeShadowParams(p);
        p.SourceName = kNoShadowSource;
        const double w = RectFWidth(p.SourceRect), h = RectFHeight(p.SourceRect);
        p.SetSize(float(double(p.BlurSize) * std::sqrt(std::max(w * h, 0.0)) / 400));
        auto generator = New<ShadowGenerator2::TShadowGenerator>(
            ShadowGenerator2::TShadowGenerator::TProgress());
        return generator->MakeShadow(p, accessor);
    }
};

}  // namespace

namespace {

// Lets shadow code that asks a file accessor for pictures reach the slide host. It keeps only a
// reference, so the host must outlive it.
class THostPictures final : public TFileAccessorIntf {
public:
    explicit THostPictures(TKovSlideHost& host) : FHost(host) {}
    TRef<TStream> OpenStream(const UnicodeString& name) override { return FHost.OpenStream(name); }
    TRef<TImage> GetImage(const UnicodeString& name) override { return FHost.LoadImage(name); }

private:
    TKovSlideHost& FHost;
};

}  // namespace

TRef<TFileAccessorIntf> HostPictures(TKovSlideHost& host)
{
    return New<THostPictures>(host);
}

namespace {

// The shadows of a sheet's cells an object has drawn, oldest first.
class TShadowCells final : public TRefObject {
public:
    void Dispose() override
    {
        Shadows.clear();
        TRefObject::Dispose();
    }
    // The shadow made for params, or nil.
    ShadowGenerator2::TShadow* Find(ShadowGenerator2::TShadowParams& params)
    {
        for (const auto& s : Shadows)
            if (s->SameShadow(params))
                return s.Get();
        return nullptr;
    }
    // Keeps made, dropping the oldest while the kept bitmaps pass the budget.
    void Keep(TRef<ShadowGenerator2::TShadow> made)
    {
        // The new shadow goes to the back and dropping starts at the front. The loop stops at one
        // entry, so the shadow just made survives even if it alone passes the budget;
        // DrawSlideObjectShadow still draws with a plain pointer to it.
        Shadows.push_back(std::move(made));
        int64_t pixels = 0;
        for (const auto& s : Shadows)
            pixels += s->Image ? int64_t(s->Image->Params.Width) * s->Image->Params.Height : 0;
        while (Shadows.size() > 1 && pixels > kBudget) {
            const auto& old = Shadows.front();
            // Subtracted before the erase, because old refers to the element about to be removed.
            pixels -= old->Image ? int64_t(old->Image->Params.Width) * old->Image->Params.Height : 0;
            Shadows.erase(Shadows.begin());
        }
    }
    static constexpr int64_t kBudget = 8 << 20;  // pixels (32 MB)
    std::vector<TRef<ShadowGenerator2::TShadow>> Shadows;
};

}  // namespace

// Draws an object's shadow from the one kept in cache, making it again only when the parameters no
// longer match. The cache holds a single TShadow, or a TShadowCells when r.Cells is set. A shadow
// whose image could not be made is kept too, so it is not tried again on each draw.
void DrawSlideObjectShadow(TDrawer& drawer, TKovSlideHost& host, const TObjectShadowRequest& r,
                           TRef<TRefObject>& cache)
{
    using ShadowGenerator2::TShadow;
    // The negated comparisons also refuse sizes and opacities that are no number.
    if (!(r.Picture.Width > 0) || !(r.Picture.Height > 0) || !(r.Opacity > 0) ||
        !std::isfinite(r.Picture.Width * r.Picture.Height) || !std::isfinite(r.BlurSize))
        return;
    const TRectF& shown = r.SourceRect;
    const float sw = RectFWidth(shown), sh = RectFHeight(shown);
    // Only a named picture with alpha and a non-empty shown part casts its outline; everything
    // else casts the shadow of its box.
    const bool silhouette = r.Source && r.Source->Params.PixelFormat == A8R8G8B8 &&
                            !r.SourceName.empty() && sw > 0 && sh > 0 && std::isfinite(sw * sh);
    // The side the distance follows: the given base, else the shown part's.
    const bool based = r.Base.Width > 0 && r.Base.Height > 0 &&
                       std::isfinite(r.Base.Width * r.Base.Height);
    ShadowGenerator2::TShadowParams p;
    p.SetBackgroundAlpha(r.FrameAlpha);
    p.SetSize(r.BlurSize);
    p.SetSpreadIndex(r.SpreadIndex);
    const float bx = std::max(r.Border.X, 0.0f), by = std::max(r.Border.Y, 0.0f);
    if (silhouette) {
        // In the picture's pixels: the frame scaled like the shown part.
        p.SetSourceRect(shown);
        // Brings the border from picture units to source pixels. A border of 5 on a picture 200
        // wide that shows 800 source pixels becomes 5 * 800 / 200 = 20.
        p.SetMargins(bx * sw / r.Picture.Width, by * sh / r.Picture.Height);
        p.SourceName = r.SourceName;
    } else {
        // The picture is the solid (or ramped) box, its frame the margins around it.
        p.SetSourceRect({0, 0, r.Picture.Width, r.Picture.Height});
        p.SetMargins(bx, by);
        p.SetGradientFrom(r.AlphaFrom);
        p.SetGradientTo(r.AlphaTo);
        p.SetGradientKind(r.AlphaRamp);
        p.SourceName = ShadowGenerator2::kNoShadowSource;
    }
    // Called only when the cache has no match. The host adapter lives just for the call.
    auto make = [&]() {
        TRef<TFileAccessorIntf> pictures = HostPictures(host);
        if (!silhouette)
            return TShadow::CreateNormalized(p, pictures.Get());
        const double w = sw + 2.0 * p.MarginX, h = sh + 2.0 * p.MarginY;
        // Without a usable BlurScale the blur follows the mean side of the frame: 800 x 200 gives
        // 400 / 400 = 1, so the size is used as it is.
        const double scale = r.BlurScale > 0 && std::isfinite(r.BlurScale)
                                 ? double(r.BlurScale)
                                 : std::sqrt(w * h) / 400;
        // A source without a name of its own cannot be found by the host, so CreateFor then
        // renders from r.Source directly.
        return TShadow::CreateFor(r.Source, p, scale, pictures.Get(), !r.SourceUnnamed);
    };
    TShadow* shadow = nullptr;
    if (r.Cells) {
        // The cast gives nil for an empty cache and for one that holds a single shadow; both are
        // replaced by a new collection.
        auto* cells = dynamic_cast<TShadowCells*>(cache.Get());
        if (!cells) {
            cache = New<TShadowCells>();
            cells = static_cast<TShadowCells*>(cache.Get());
        }
        shadow = cells->Find(p);
        if (!shadow) {
            TRef<TShadow> made = make();
            shadow = made.Get();
            cells->Keep(std::move(made));
        }
    } else {
        shadow = dynamic_cast<TShadow*>(cache.Get());
        if (!shadow || !shadow->SameShadow(p)) {
            TRef<TShadow> made = make();
            // The plain pointer is taken before the move; the cache then keeps the object alive
            // for the drawing below.
            shadow = made.Get();
            cache = std::move(made);
        }
    }
    // The distance is a share of the shadow's own mean side (or the base's).
    const TRectF& own = shadow->Params.SourceRect;
    // Measured on the shadow's own box, which for a normalized one is the scaled box and not the
    // one in p.
    const double ow = RectFWidth(own), oh = RectFHeight(own);
    // Set on each draw, since the key does not include the base and a kept shadow may meet a
    // different one.
    shadow->DistanceScale =
        float(based && silhouette ? std::sqrt(double(r.Base.Width) * r.Base.Height)
                                  : std::sqrt(std::max(0.0, ow * oh)));
    TVec3F ax = r.AxisX, ay = r.AxisY;
    // Draw does this division itself for a normalized shadow, so doing it here as well would
    // shrink that shadow twice.
    if (!shadow->Params.Normalized) {
        // Whole edges to one canvas pixel.
        const double ex = ow + 2.0 * shadow->Params.MarginX;
        const double ey = oh + 2.0 * shadow->Params.MarginY;
        ax = ScaleVec3F(ax, float(1 / ex));
        ay = ScaleVec3F(ay, float(1 / ey));
    }
    shadow->Draw(drawer, r.Corner, {0, 0}, ax, ay, r.Distance, r.Angle, r.Opacity, r.Colour);
}

// Makes the service available to text pictures. FinishShadowServices withdraws it by setting the
// generator to nil.
void InitShadowServices()
{
    auto service = New<TSceneShadowService>();
    SetShadowGenerator(service.Get());
}

void FinishShadowServices()
{
    SetShadowGenerator(nullptr);
}

}  // namespace kov
