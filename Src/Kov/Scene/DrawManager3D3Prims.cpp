// DrawManager3D3 - the drawing primitives: bitmaps and boxes.
#include "DrawManager3D3.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "Dev3DBoxExt2.h"
#include "Dev3DExt2.h"
#include "Dev3DRTPool.h"
#include "Dev3DTexStore.h"
#include "SysTileBitmap.h"
#include "qxImage.h"
#include "qxLists.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace kov {

namespace {

// Puts bitmaps, device textures and boxes on the current 3D screen, and can test beforehand
// whether one picture alone would fill a view. A bitmap call is checked, then either noted in the
// active probe or drawn: its texture comes from the store by key, gets this call's tint, opacity
// and filter, and is drawn as tiles while a grade or shader is pushed around it. Drawing and
// probing share FProbe, so the same item code serves both. Waiting and texture loading go through
// a guard that lets go of the renderer and takes it back when the scope ends.
bool Finite3(TVec3F v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

bool FiniteRect(const TRectF& r)
{
    return std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Right) &&
           std::isfinite(r.Bottom);
}

uint32_t ScaleAlpha(uint32_t c, float opacity)
{
    if (opacity >= 100)
        return c;
    const uint32_t a = uint32_t(double(c >> 24) * opacity * 0.01);
    return (c & 0xFFFFFFu) | (std::min<uint32_t>(a, 255) << 24);
}

// Averages channel by channel, so a sum above 255 can't carry into the next channel. The half is
// cut off: 255 and 0 give 127.
uint32_t MeanColor(uint32_t a, uint32_t b)
{
    uint32_t m = 0;
    for (int shift = 0; shift < 32; shift += 8)
        m |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
    return m;
}

// Returns the first tag that is a device texture, or null when there is no tag list or no such
// tag. The pointer is borrowed from the image's tags.
TCustomTexture* AttachedTexture(TImage* image)
{
    TList* tags = image->GetTagList();
    for (int32_t i = 0; tags && i < tags->Count(); ++i)
        if (auto* t = dynamic_cast<TCustomTexture*>(tags->Get(i)))
            return t;
    return nullptr;
}

}  // namespace

// A texel lands exactly on a pixel: no turn, no depth, one pixel a texel and whole-pixel
// corners. Filtering then reads each texel at its centre, so the draw can skip it (on a
// software rasterizer a filtered full-screen picture costs a third more).
bool T3DDrawer::IsPixelExact(TVec3F origin, TPointF ref, TVec3F ax, TVec3F ay) const
{
    const TDrawView& v = FCurrentView;
    if (origin.Z != 0 || ax.Y != 0 || ax.Z != 0 || ay.X != 0 || ay.Z != 0 ||
        !(v.SceneSize.Width > 0) || !(v.SceneSize.Height > 0))
        return false;
    // Pixels per scene unit. With 1920 visible pixels over a scene 960 wide kx is 2, so a texel is
    // one pixel wide only if ax.X is 0.5.
    const double kx = RectFWidth(v.Visible) / v.SceneSize.Width;
    const double ky = RectFHeight(v.Visible) / v.SceneSize.Height;
    if (std::fabs(kx * ax.X - 1) > 1e-6 || std::fabs(ky * ay.Y - 1) > 1e-6)
        return false;
    // Where texel column 0 lands. With no offsets, kx 1, ax.X 1, origin 100 and ref 50 it is 50, a
    // whole pixel; a ref of 50.5 gives 49.5 and the draw stays filtered.
    const double x = v.Visible.Left + v.SceneOffset.X + kx * (origin.X - double(ax.X) * ref.X);
    const double y = v.Visible.Top + v.SceneOffset.Y + ky * (origin.Y - double(ay.Y) * ref.Y);
    return std::fabs(x - std::nearbyint(x)) < 1e-3 && std::fabs(y - std::nearbyint(y)) < 1e-3;
}

// Lets go of the renderer the frame holds, for as long as it lives.
class TRendererRelease {
public:
    // Only the thread that holds the renderer lets go (a loader thread may prepare bitmaps
    // while the drawing thread draws).
    explicit TRendererRelease(T3DDrawer* d)
        : FHeld(d->FHeldBy == std::this_thread::get_id() ? d->FHeld : nullptr)
    {
        // Paired with EnterUploads in the destructor, so the renderer is taken back on early
        // returns and exceptions too. On a thread that doesn't hold it, FHeld is null and both
        // ends do nothing.
        if (FHeld)
            FHeld->LeaveUploads();
    }
    ~TRendererRelease()
    {
        if (FHeld)
            FHeld->EnterUploads();
    }
    // A copy would call EnterUploads a second time for one LeaveUploads.
    TRendererRelease(const TRendererRelease&) = delete;
    TRendererRelease& operator=(const TRendererRelease&) = delete;

private:
    T3DRenderer* FHeld;
};

// Runs the wait with the renderer let go, so other threads can use it meanwhile. It is held again
// before this returns, even if wait throws.
void T3DDrawer::WaitOutsideFrame(const std::function<void()>& wait)
{
    TRendererRelease release(this);
    wait();
}

void T3DDrawer::DrawDeviceTexture(TCustomTexture* texture, TVec3F origin, TPointF anchor,
                                  TVec3F axisX, TVec3F axisY, const TBitmapDrawParams& p)
{
    // The fraction is cut off, so opacity 30 gives 76 from 76.5. Negative opacity clamps to 0, and
    // 100 or more goes straight to 255.
    const uint8_t a = p.Opacity < 100 ? uint8_t(std::clamp(int32_t(p.Opacity * 2.55f), 0, 255))
                                      : uint8_t(255);
    const uint32_t c = (uint32_t(a) << 24) | 0xFFFFFFu;
    const float sx = float(ScaleX), sy = float(ScaleY);
    const TSize size = texture->Size();
    // Source rectangle and anchor arrive in unscaled units and are divided by the drawer's scale
    // to get texels, while the axes are multiplied by it. The size on screen stays the same: at
    // scale 2, 100 units become 50 texels of double length. An empty rectangle means the whole
    // texture, already in texels.
    const TRectF rect = IsEmptyRectF(p.SourceRect)
                            ? TRectF{0, 0, float(size.Width), float(size.Height)}
                            : TRectF{p.SourceRect.Left / sx, p.SourceRect.Top / sy,
                                     p.SourceRect.Right / sx, p.SourceRect.Bottom / sy};
    const TPointF ref{anchor.X / sx, anchor.Y / sy};
    const TVec3F ax = ScaleVec3F(axisX, sx), ay = ScaleVec3F(axisY, sy);
    ReportQuad(origin, ref, ax, ay, rect);
    texture->Nearest = p.Smoothing == 0 || (!p.EdgeAntialias && IsPixelExact(origin, ref, ax, ay));
    // Soft edges need the quad projected to a grid first; the hard-edged quad below goes to the
    // screen with its 3D axes as they are.
    if (p.EdgeAntialias) {
        TSpaceBasis basis;
        InitSpaceBasis(basis, origin, ax, ay, CrossVec3F(ax, ay));
        TQuadGrid grid;
        FScreen->ProjectQuad(grid, basis, ref, FCamera, rect, 15);
        TCustomTexture* const textures[1] = {texture};
        FScreen->DrawFeatheredGrid(textures, 1, grid, c, c, c, c, 15);
        return;
    }
    TCustomTexture* const textures[1] = {texture};
    const TRectF rects[1] = {rect};
    FScreen->DrawColoredQuad(textures, 1, origin, ref, ax, ay, rects, c, c, c, c);
}

// Checks come first, then the probe, then the drawing. The draw lambda holds the common part, so
// that grade and shader can be pushed before it and taken off after it even when it throws.
void T3DDrawer::DrawBitmap(TImage* image, TVec3F origin, TPointF anchor, TVec3F axisX,
                           TVec3F axisY, const TBitmapDrawParams& p)
{
    if (!image)
        return;
    // A NaN would slip through the later comparisons and reach the projection, so such a call is
    // refused as a whole.
    if (!std::isfinite(p.Opacity) || !Finite3(origin) || !Finite3(axisX) || !Finite3(axisY) ||
        !std::isfinite(anchor.X) || !std::isfinite(anchor.Y) || !FiniteRect(p.SourceRect)) {
        Refuse("bitmap geometry or opacity");
        return;
    }
    if (p.Level < 0 || p.Level > TBitmapStore::kMaxMipLevel) {
        Refuse("mip level");
        return;
    }
    // While probing, the call is recorded and nothing is drawn. The image is shared into the probe
    // because it is used after the item has finished drawing. A later picture overwrites an
    // earlier one, so the last one counts.
    if (FProbe) {
        FProbe->HasPicture = true;
        FProbe->Image = TRef<TImage>::Share(image);
        FProbe->Origin = origin;
        FProbe->Anchor = anchor;
        FProbe->AxisX = axisX;
        FProbe->AxisY = axisY;
        FProbe->Params = p;
        FProbe->View = FCurrentView;
        return;
    }
    TCustomTexture* attached = AttachedTexture(image);
    const bool prem = p.Premultiplied || (attached && attached->Premultiplied());
    TShader* shader = nullptr;
    // With a grade no shader is chosen here; PushGrade is told about premultiplied colour instead.
    // Without one, premultiplied wins over height-map shading.
    if (p.GradeMode == 0) {
        if (prem)
            shader = FShaders[ssPremul4];
        else if (p.Shading == 2)
            shader = FShaders[ssHeightMap];
    }
    auto draw = [&] {
        if (attached) {
            DrawDeviceTexture(attached, origin, anchor, axisX, axisY, p);
            return;
        }
        // A mip level halves the bitmap per step, so texel sizes are divided by s and the axes
        // multiplied by it. At level 2, s is 4: an anchor at 100 becomes 25 and each texel is
        // drawn four times as long, leaving the picture's place unchanged.
        const float s = std::ldexp(1.0f, p.Level);
        const TPointF ref0{anchor.X / s, anchor.Y / s};
        const TVec3F ax = ScaleVec3F(axisX, s), ay = ScaleVec3F(axisY, s);
        // Atlas grids below one cell each way draw the image untiled.
        const bool tiled = p.Tiled && p.Columns >= 1 && p.Rows >= 1;
        TTexKey key;
        key.Level = p.Level;
        key.Columns = tiled ? p.Columns : 1;
        key.Rows = tiled ? p.Rows : 1;
        key.Tiled = tiled;
        key.Premultiplied = p.Premultiplied;
        // Lives until the lambda ends, so the texture lookup and DrawTiles both run with the
        // renderer let go.
        TRendererRelease release(this);
        TMultiTexture6* tex;
        // Just the lookup's image error turns into a refusal. Other exceptions pass on to the
        // outer handlers, which take off the grade or shader first.
        try {
            tex = FTextures->GetTexture(image, key);
        } catch (const EImageError&) {
            Refuse("mip level");
            return;
        }
        // Tint, opacity, filter and feathering aren't part of the key, so a texture found again
        // may carry another draw's values. They are set anew before DrawTiles.
        tex->Tint = p.TintOn || p.GradeMode != 0;
        // TintColor[0] goes to the highest of the three bytes: {255, 128, 0} becomes 0xFF8000.
        tex->TintColor = TColor32(p.TintColor[2]) | (TColor32(p.TintColor[1]) << 8) |
                         (TColor32(p.TintColor[0]) << 16);
        // A picture alpha of 0 or more replaces the call's own opacity. Otherwise the value is
        // rounded and clamped: 40 gives 102, and 120 gives 255.
        tex->Opacity = FPictureAlpha >= 0
                           ? uint8_t(FPictureAlpha)
                           : uint8_t(std::clamp(std::lround(p.Opacity * 2.55f), 0L, 255L));
        tex->Nearest =
            p.Smoothing == 0 || (!p.EdgeAntialias && IsPixelExact(origin, ref0, ax, ay));
        tex->Feather = p.EdgeAntialias != 0;
        TBitmap* src = tex->Source();
        if (!src)
            return;
        // The cell of the frame inside the bordered atlas view. A source rectangle given with
        // an atlas already names the cell in the bordered view (the sprite object's), so it is
        // not moved again.
        TPointF cell{0, 0};
        TSize whole = src->Size();
        if (auto* atlas = dynamic_cast<TTileBitmap*>(src); atlas && IsEmptyRectF(p.SourceRect)) {
            // Frames wrap around the grid and negative ones show frame 0. Cells have a one-pixel
            // border on each side, hence the + 2 and + 1. With 4 columns, 2 rows and 32-pixel
            // tiles, frame 13 becomes 5: column 1, row 1, at 1 * 34 + 1 = 35 both ways.
            const int32_t count = key.Columns * key.Rows;
            int32_t f = p.Frame < 0 ? 0 : p.Frame % std::max(1, count);
            const int32_t tw = atlas->TileWidth(), th = atlas->TileHeight();
            cell = {float((f % key.Columns) * (tw + 2) + 1), float((f / key.Columns) * (th + 2) + 1)};
            whole = {tw, th};
        }
        TRectF rect = IsEmptyRectF(p.SourceRect)
                          ? TRectF{0, 0, float(whole.Width), float(whole.Height)}
                          : TRectF{p.SourceRect.Left / s, p.SourceRect.Top / s,
                                   p.SourceRect.Right / s, p.SourceRect.Bottom / s};
        // Reported before the move into the atlas, so the quad is in the frame's own coordinates.
        // Rectangle and reference point then shift by the same cell offset, which keeps the
        // picture in place on screen.
        ReportQuad(origin, ref0, ax, ay, rect);
        OffsetRectF(rect, cell.X, cell.Y);
        const TPointF ref{ref0.X + cell.X, ref0.Y + cell.Y};
        TSpaceBasis basis;
        InitSpaceBasis(basis, origin, ax, ay, CrossVec3F(ax, ay));
        tex->DrawTiles(basis, ref, FCamera, rect);
    };
    // Mode 1 stays 1 and other nonzero modes become 2. The grade is popped on the throwing path as
    // well, or it would colour later draws.
    if (p.GradeMode != 0) {
        TColorGrade g{p.GradeBlend, p.GradeLutA, p.GradeLutB, uint8_t(p.GradeMode == 1 ? 1 : 2)};
        PushGrade(g, prem);
        try {
            draw();
        } catch (...) {
            PopGrade();
            throw;
        }
        PopGrade();
        return;
    }
    if (shader) {
        PushShader(shader);
        if (shader == FShaders[ssHeightMap]) {
            // The shader gets the size of one target pixel as a fraction, 1/1920 for a target 1920
            // wide. Without a target the size counts as 1 by 1, which avoids a division by zero.
            const TSize ts = FTargetsA ? FTargetsA->Size() : TSize{1, 1};
            SetShaderParam(0, 1.0f / float(std::max(1, ts.Width)),
                           1.0f / float(std::max(1, ts.Height)));
        }
    }
    try {
        draw();
    } catch (...) {
        if (shader)
            PushShader(nullptr);
        throw;
    }
    if (shader)
        PushShader(nullptr);
}

// Tells whether drawing the item comes down to one opaque, upright picture that covers the view's
// pixels. The item runs with FProbe set and the sink as target, then the recorded call is checked
// step by step. False just means it could not be shown, so a caller must then draw normally.
bool T3DDrawer::ProbeCoveringPicture(TDrawItem* item, const TDrawView& view,
                                     TRenderTargetTexture* sink, TSlideProbe& probe)
{
    T3DRenderer* renderer = FScreen->Renderer();
    if (!renderer || !sink || !item)
        return false;
    // DrawBitmap and DrawBox write nothing while probing. A changed count means the item drew by
    // some other way, and the record doesn't tell the whole picture.
    const uint64_t writes = renderer->WriteCalls;
    FScreen->PushRenderTarget(sink, 0, 0, 0);
    {
        // The outer probe is put back, also after an exception, so a probe inside another one
        // doesn't end it. The same goes for the render target.
        TSlideProbe* const outer = FProbe;
        FProbe = &probe;
        try {
            DrawItem(item, view);
        } catch (...) {
            FProbe = outer;
            FScreen->PushRenderTarget(nullptr, 0, 0, 0);
            throw;
        }
        FProbe = outer;
    }
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    if (renderer->WriteCalls != writes || !probe.Plain || !probe.HasPicture || !probe.Image)
        return false;
    // One bitmap as DrawBitmap draws it: untinted, ungraded, unshaded, opaque at full
    // opacity, without atlas or device texture of its own. Soft edges fade out over the pixel
    // beyond the picture's rectangle, which covers the view's pixels: outside what is drawn.
    const TBitmapDrawParams& p = probe.Params;
    // A white tint leaves colours as they are, so it counts as no tint.
    const bool white =
        !p.TintOn || (p.TintColor[0] == 255 && p.TintColor[1] == 255 && p.TintColor[2] == 255);
    if (!white || p.GradeMode != 0 || p.Shading == 2 || p.Premultiplied || p.Tiled ||
        !(p.Opacity >= 100) || AttachedTexture(probe.Image.Get()))
        return false;
    // Unturned and seen straight on: the picture is a rectangle of pixels.
    const TVec3F o = probe.Origin, ax = probe.AxisX, ay = probe.AxisY;
    // Axes must point right and down. A mirrored picture would swap its edges and break the
    // comparison at the end, which takes r.Left as the left side.
    if (o.Z != 0 || ax.Y != 0 || ax.Z != 0 || ay.X != 0 || ay.Z != 0 || !(ax.X > 0) ||
        !(ay.Y > 0))
        return false;
    const TDrawView& v = probe.View;
    // The picture may have been recorded under another view than the one asked about. Its pixel
    // rectangle must match, or the covering test would compare different areas.
    if (std::memcmp(&v.PixelRect, &view.PixelRect, sizeof v.PixelRect) != 0 ||
        !(v.SceneSize.Width > 0) || !(v.SceneSize.Height > 0))
        return false;
    TMultiTexture6* tex = nullptr;
    {
        TRendererRelease release(this);
        // Tiled and premultiplied pictures were turned away above, so the level is set and the
        // other key fields keep their defaults.
        TTexKey key;
        key.Level = p.Level;
        try {
            tex = FTextures->GetTexture(probe.Image.Get(), key);
        } catch (const EImageError&) {
            return false;
        }
        if (!tex)
            return false;
        // Must come before the tile check below, which looks for tiles that are already on the
        // device.
        tex->UpdateTiles();
    }
    TBitmap* src = tex->Source();
    if (!src || !tex->SourceOpaque() || dynamic_cast<TTileBitmap*>(src))
        return false;
    // One tile not yet uploaded would leave a hole in the cover.
    for (TTextureTile* tile : tex->Tiles())
        if (!tile->GetDeviceTexture() || !tile->Uploaded())
            return false;
    // Its pixel rectangle, as the view places it (DrawBitmap's geometry at the level's scale).
    const double s = std::ldexp(1.0, p.Level);
    const TSize whole = src->Size();
    const TRectF r = IsEmptyRectF(p.SourceRect)
                         ? TRectF{0, 0, float(whole.Width), float(whole.Height)}
                         : TRectF{float(p.SourceRect.Left / s), float(p.SourceRect.Top / s),
                                  float(p.SourceRect.Right / s), float(p.SourceRect.Bottom / s)};
    const double kx = RectFWidth(v.Visible) / v.SceneSize.Width;
    const double ky = RectFHeight(v.Visible) / v.SceneSize.Height;
    // Maps a texel column to a screen pixel. At level 1 (s = 2), with origin and anchor 960, axis
    // 1, kx 1 and no offsets, column 0 gives 960 + 2 * (0 - 480) = 0 and column 960 gives 1920.
    auto px = [&](double u) {
        return v.Visible.Left + v.SceneOffset.X +
               kx * (o.X + double(ax.X) * s * (u - double(probe.Anchor.X) / s));
    };
    auto py = [&](double w) {
        return v.Visible.Top + v.SceneOffset.Y +
               ky * (o.Y + double(ay.Y) * s * (w - double(probe.Anchor.Y) / s));
    };
    // Absorbs rounding: an edge 0.0005 pixels inside the view still counts as covering, one 0.01
    // inside doesn't.
    constexpr double kEps = 1e-3;
    const TRect& pr = view.PixelRect;
    return px(r.Left) <= pr.Left + kEps && py(r.Top) <= pr.Top + kEps &&
           px(r.Right) >= pr.Right - kEps && py(r.Bottom) >= pr.Bottom - kEps;
}

// Loads and uploads ahead of the draw. The key must be built as in DrawBitmap, untiled grids as 1
// by 1 included, or the draw would ask for a different texture. A bad level is skipped silently,
// but errors from the lookup reach the caller.
void T3DDrawer::PrepareBitmap(TImage* image, const TBitmapDrawParams& p)
{
    if (!FTextures || !image || p.Level < 0 || p.Level > TBitmapStore::kMaxMipLevel)
        return;
    const bool tiled = p.Tiled && p.Columns >= 1 && p.Rows >= 1;
    TTexKey key{p.Level, tiled ? p.Columns : 1, tiled ? p.Rows : 1, uint8_t(tiled),
                p.Premultiplied};
    TRendererRelease release(this);
    FTextures->GetTexture(image, key)->UpdateTiles();
}

void T3DDrawer::DrawBox(TVec3F origin, TPointF anchor, TVec3F axisX, TVec3F axisY,
                        const TBoxDrawParams& p)
{
    if (!std::isfinite(p.Opacity) || !Finite3(origin) || !Finite3(axisX) || !Finite3(axisY) ||
        !std::isfinite(anchor.X) || !std::isfinite(anchor.Y) || !std::isfinite(p.ScaleX) ||
        !std::isfinite(p.ScaleY)) {
        Refuse("box geometry or opacity");
        return;
    }
    // Tested before the probe: an invisible box hides nothing, so it must not cancel a recorded
    // picture.
    if (!(p.Opacity > 0))
        return;
    if (FProbe) {
        // A visible box lies over what was recorded, so the picture no longer stands alone. A
        // picture drawn later sets the flag again.
        FProbe->HasPicture = false;
        return;
    }
    // The anchor counts in axis lengths, and ScaleX and ScaleY apply after it. With origin 100,
    // axis 50 and anchor 0.5 the left edge is 75; ScaleX 2 then stretches the box to 175 and
    // leaves that edge in place.
    const TVec3F tl = Combine3Vec3F(origin, axisX, axisY, 1, -anchor.X, -anchor.Y);
    const TVec3F x = ScaleVec3F(axisX, p.ScaleX), y = ScaleVec3F(axisY, p.ScaleY);
    const TVec3F tr = AddVec3F(tl, x), bl = AddVec3F(tl, y), br = AddVec3F(tr, y);
    ReportQuad(tl, {0, 0}, x, y, {0, 0, 1, 1});
    // Opacity goes in before the mean is taken, so the middle colour has the mean of the scaled
    // alphas.
    const uint32_t c1 = ScaleAlpha(p.Color1, p.Opacity), c2 = ScaleAlpha(p.Color2, p.Opacity);
    const uint32_t m = MeanColor(c1, c2);
    uint32_t ctl, ctr, cbl, cbr;
    // Modes 0 to 3 run from corner to corner with the mean at the other two, 4 and 5 vertically, 6
    // and 7 horizontally, and 8 is solid. In mode 0, c1 is top left and c2 bottom right.
    switch (p.FillMode) {
    case 0: ctl = c1, ctr = m, cbl = m, cbr = c2; break;
    case 1: ctl = m, ctr = c1, cbl = c2, cbr = m; break;
    case 2: ctl = c2, ctr = m, cbl = m, cbr = c1; break;
    case 3: ctl = m, ctr = c2, cbl = c1, cbr = m; break;
    case 4: ctl = c2, ctr = c2, cbl = c1, cbr = c1; break;
    case 5: ctl = c1, ctr = c1, cbl = c2, cbr = c2; break;
    case 6: ctl = c1, ctr = c2, cbl = c1, cbr = c2; break;
    case 7: ctl = c2, ctr = c1, cbl = c2, cbr = c1; break;
    case 8: ctl = ctr = cbl = cbr = c1; break;
    default: KOV_ASSERT_MSG(false, "DrawManager3D3: invalid box fill mode"); return;
    }
    // One bit per softened edge: left and right together give 1 + 4 = 5.
    const uint8_t edges = (p.AALeft ? 1 : 0) | (p.AATop ? 2 : 0) | (p.AARight ? 4 : 0) |
                          (p.AABottom ? 8 : 0);
    if (edges == 0 && p.Grade.Mode == 0) {
        FScreen->DrawGradientQuad(tl, tr, bl, br, ctl, ctr, cbl, cbr);
        return;
    }
    // Made on first need and kept for later boxes; hard-edged, ungraded boxes have already
    // returned.
    if (!FBoxAntialiaser)
        FBoxAntialiaser = new TBoxAntialiaser(FScreen);
    if (p.Grade.Mode != 0)
        PushGrade(p.Grade, true);
    FBoxAntialiaser->DrawQuad(tl, FCamera, x, y, ctl, ctr, cbl, cbr, edges);
    if (p.Grade.Mode != 0)
        PopGrade();
}

}  // namespace kov
