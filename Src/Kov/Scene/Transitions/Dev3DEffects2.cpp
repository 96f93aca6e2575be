// Dev3DEffects2 - effecter, its controller and tiles.
#include "Dev3DEffects2.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "Dev3DRTPool.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Alphas and shades come from renderers' arithmetic: truncated, kept in a byte.
uint32_t ByteOf(float v)
{
    // The comparison is negated so that NaN fails it and gives 0 too; a NaN reaching the cast
    // below would be undefined behaviour. In range the fraction is dropped: 254.9 gives 254.
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return uint32_t(v);
}

// Room for TCircleFilter at 256 segments: the core and 14 rings of at most 256 triangles each make
// 15 * 256 = 3840, which still fits one batch.
constexpr int32_t kEffectBatchTriangles = 4096;

// Inverted as far as int32 goes, so intersecting it with another rectangle leaves it inverted. The
// minimum is written as a difference because 2147483648 does not fit an int before the minus is
// applied.
constexpr TRect kNoClip = {2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};

// Turns each empty result into the one value kNoClip, so its corners carry no position; callers
// test IsEmpty before they use Left or Top.
TRect Intersect(const TRect& a, const TRect& b)
{
    const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
    return r.IsEmpty() ? kNoClip : r;
}

bool Whole(double v)
{
    return v == std::floor(v);
}

// Whether the view draws a scene point (x, y) on the pixel (x, y) moved by whole pixels: one
// scene unit a pixel, no shift, the scene rectangle centred on a pixel border.
bool PixelAlignedView(const TScreenView& v)
{
    const double sw = double(v.SceneRect.Right) - v.SceneRect.Left;
    const double sh = double(v.SceneRect.Bottom) - v.SceneRect.Top;
    if (sw != v.PixelSize.Width || sh != v.PixelSize.Height || v.ShiftX != 0 || v.ShiftY != 0)
        return false;
    // The halved differences catch a view that is one to one but centred between pixels: a scene
    // 801 wide in a viewport 800 wide is off by 0.5, and each pixel centre would fall on a texel
    // border.
    return Whole(v.SceneRect.Left) && Whole(v.SceneRect.Top) && Whole(v.Origin.X) &&
           Whole(v.Origin.Y) && Whole((sw - v.Viewport.Width()) / 2) &&
           Whole((sh - v.Viewport.Height()) / 2);
}

// Returns the texture to the pool it came from, or frees it when it has none. The pointer is taken
// by reference and cleared, so releasing the same member twice does nothing the second time.
void GiveBack(TRenderTargetTexture*& t)
{
    if (!t)
        return;
    if (t->Pool)
        t->Pool->Release(t);
    else
        Free(t);
    t = nullptr;
}

}  // namespace

// Controller

TRect TD3DTriController::GetClipRect()
{
    // A renderer may still hold the controller after the effecter has gone; Dispose has then
    // cleared the pointer, and a default rectangle is returned instead.
    return Effecter ? Effecter->ClipRect() : TRect{};
}

TRef<TEffTile> TD3DTriController::CreateTile(const TRect& rect, TPoint index)
{
    // The tile copies the effecter pointer at this moment. Clearing the controller's pointer later
    // does not reach that copy, which is why Dispose drops the tiles as well.
    return TRef<TEffTile>::Adopt(new TD3DTriTile(this, rect, index, Effecter));
}

// Tiles

TD3DTriTile::TD3DTriTile(TEffController* owner, const TRect& rect, TPoint index,
                         TCustomD3DEffecter* effecter)
    : TEffTile(owner, rect, index), Effecter(effecter)
{
}

// Picks one of the effecter's two lists and opens a batch on it. The lists are shared by all tiles
// of the effecter, so each tile must finish with EndDraw before another one begins.
void TD3DTriTile::BeginDraw(bool textured, uint8_t mode)
{
    KOV_ASSERT_MSG(Effecter != nullptr, "TD3DTriTile: no effecter");
    KOV_ASSERT_MSG(FList == nullptr, "TD3DTriTile.BeginDraw: a batch is open");
    if (textured) {
        FList = Effecter->TexturedList();
        TCustomTexture* const textures[1] = {Effecter->GetTarget(0)};
        // With no target acquired the batch opens without a texture, and the Add methods then pass
        // a coordinate count of 0 to match.
        FList->BeginBatch(textures, textures[0] ? 1 : 0);
    } else {
        FList = Effecter->PlainList();
        FList->BeginBatch({}, 0);
    }
    // The vertex colour always multiplies the texel (shades of textured triangles).
    FList->ColorModulated = textured;
    // The mode matters to textured batches only; a plain batch ignores it.
    FList->Premultiplied = textured && mode == 1;
    // Assumed until AddTexturedTriangle3D clears it; EndDraw reads the result for the batch as a
    // whole.
    FInPlace = true;
}

// W is the vertex's alpha here. It goes into the top byte over white, so the texel keeps its
// colour and only its opacity changes.
void TD3DTriTile::AddTriangle(TTriVertices v)
{
    KOV_ASSERT_MSG(FList != nullptr, "TD3DTriTile.AddTriangle: no batch");
    const TRect& e = Effecter->EffectRect();
    const float ox = float(e.Left), oy = float(e.Top);
    TVec3F p[3];
    TPointF t[3];
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) {
        float x = v[k].X, y = v[k].Y;
        // The vertex moves before its texture coordinate is taken, so both move together: with the
        // edge at 100, x = 100 becomes 98 and the coordinate -2. The triangle still samples the
        // slide at its own position, which FInPlace relies on.
        if (x == ox)
            x -= 2;
        if (y == oy)
            y -= 2;
        p[k] = {x, y, 0};
        t[k] = {x - ox, y - oy};
        // For example W = 127.9 gives 0x7FFFFFFF.
        c[k] = ByteOf(v[k].W) << 24 | 0xFFFFFFu;
    }
    const int32_t count = FList->TextureCount() > 0 ? 1 : 0;
    FList->AddTriangle(p[0], p[1], p[2], {&t[0], 1}, {&t[1], 1}, {&t[2], 1}, c[0], c[1], c[2],
                       count);
}

// Passes positions and colours through unchanged: no outward move at the edges, no mapping through
// the effect rectangle and no texture coordinates.
void TD3DTriTile::AddColorTriangle(TTriVertices v, TTriColors colors)
{
    KOV_ASSERT_MSG(FList != nullptr, "TD3DTriTile.AddColorTriangle: no batch");
    FList->AddTriangle({v[0].X, v[0].Y, 0}, {v[1].X, v[1].Y, 0}, {v[2].X, v[2].Y, 0}, {}, {}, {},
                       colors[0], colors[1], colors[2], 0);
}

// Lifts the destination to z = 0 and shares the 3D path. The destination's W is dropped; shading
// comes from the source's W.
void TD3DTriTile::AddTexturedTriangle(TTriVertices source, TTriVertices dest)
{
    const TEffVertex3D d[3] = {{dest[0].X, dest[0].Y, 0, 0},
                               {dest[1].X, dest[1].Y, 0, 0},
                               {dest[2].X, dest[2].Y, 0, 0}};
    AddTexturedTriangle3D(source, d);
}

void TD3DTriTile::AddColorTriangle3D(TTriVertices3D v, TTriColors colors)
{
    KOV_ASSERT_MSG(FList != nullptr, "TD3DTriTile.AddColorTriangle3D: no batch");
    FList->AddTriangle({v[0].X, v[0].Y, v[0].Z}, {v[1].X, v[1].Y, v[1].Z},
                       {v[2].X, v[2].Y, v[2].Z}, {}, {}, {}, colors[0], colors[1], colors[2], 0);
}

void TD3DTriTile::AddTexturedTriangle3D(TTriVertices source, TTriVertices3D dest)
{
    KOV_ASSERT_MSG(FList != nullptr, "TD3DTriTile.AddTexturedTriangle: no batch");
    // The destination may lie anywhere, so texel and pixel centres need not meet. One such
    // triangle is enough to keep the target's own filtering for the whole batch.
    FInPlace = false;
    const TRect& e = Effecter->EffectRect();
    TPointF t[3];
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) {
        t[k] = {source[k].X - float(e.Left), source[k].Y - float(e.Top)};
        // Here W is a brightness and alpha stays at 255, unlike in AddTriangle: 255 leaves the
        // texel as it is, 128 gives 0xFF808080 and about halves it.
        const uint32_t g = ByteOf(source[k].W);
        c[k] = 0xFF000000u | g << 16 | g << 8 | g;
    }
    const int32_t count = FList->TextureCount() > 0 ? 1 : 0;
    FList->AddTriangle({dest[0].X, dest[0].Y, dest[0].Z}, {dest[1].X, dest[1].Y, dest[1].Z},
                       {dest[2].X, dest[2].Y, dest[2].Z}, {&t[0], 1}, {&t[1], 1}, {&t[2], 1},
                       c[0], c[1], c[2], count);
}

void TD3DTriTile::EndDraw()
{
    KOV_ASSERT_MSG(Effecter != nullptr, "TD3DTriTile: no effecter");
    KOV_ASSERT_MSG(FList != nullptr, "TD3DTriTile.EndDraw: no batch");
    // A batch that samples the slide where it was drawn reads whole texels: unfiltered
    // sampling gives the same colours and costs a software rasterizer a good deal less.
    TRenderTargetTexture* target = FList == Effecter->TexturedList() ? Effecter->GetTarget(0)
                                                                      : nullptr;
    // The target outlives this batch, so its own setting is remembered and put back after the
    // flush.
    const bool nearest = target && target->Nearest;
    if (target && FInPlace) {
        TScreenView view;
        Effecter->Screen()->GetView(view);
        if (PixelAlignedView(view))
            target->Nearest = true;
    }
    // The list flags from BeginDraw and the target's sampling must hold until the flush has drawn
    // the batch; they are undone only afterwards, which leaves the list neutral for the next tile.
    FList->Flush();
    if (target)
        target->Nearest = nearest;
    FList->ColorModulated = false;
    FList->Premultiplied = false;
    FList = nullptr;
}

// Effecter

TCustomD3DEffecter::TCustomD3DEffecter(T3DScreen* screen, TRenderTargetManager* sharedPool)
    : FScreen(screen), FSharedPool(sharedPool)
{
    KOV_ASSERT_MSG(screen != nullptr, "TCustomD3DEffecter: Screen=nil");
    FOwnPool = new TRenderTargetManager(false, false, false);
    const TRect& s = screen->TargetRect();
    // A target rectangle without area still gives a pool of 1 x 1.
    FOwnPool->SetSize(std::max(1, s.Width()), std::max(1, s.Height()));
    FTexturedList = new TVertexBuffer(screen);
    FPlainList = new TVertexBuffer(screen);
    // A circle's soft edge is some 2,000 triangles: one draw call for a whole renderer.
    FTexturedList->Reserve(kEffectBatchTriangles, 1);
    // The pool and the controller must both exist before SetRect, which sizes the one and sets the
    // grid of the other.
    FController = TRef<TD3DTriController>::Adopt(new TD3DTriController(this));
    SetRect({0, 0, s.Width(), s.Height()});
    FClipRect = FRect;
}

// The order matters: targets go back before the own pool is freed, since GiveBack reaches that
// pool through the texture. The controller is counted and may live on elsewhere, so it is cut off
// from the effecter before the reference is dropped.
void TCustomD3DEffecter::Dispose()
{
    ReleaseTargets();
    FreeAndNil(FTexturedList);
    FreeAndNil(FPlainList);
    if (FController) {
        FController->ClearTiles();
        FController->Effecter = nullptr;
        FController.Reset();
    }
    FreeAndNil(FOwnPool);
    TRefObject::Dispose();
}

// Affects targets acquired from now on: one already out is kept by AcquireTargets until
// ReleaseTargets. The clip rectangle is not touched and has to be set separately.
void TCustomD3DEffecter::SetRect(const TRect& rect)
{
    FOwnPool->SetSize(std::max(1, rect.Width()), std::max(1, rect.Height()));
    FRect = rect;
    const float columns[2] = {float(rect.Left), float(rect.Right)};
    const float rows[2] = {float(rect.Top), float(rect.Bottom)};
    FController->SetGrid(columns, 1, rows, 1);
}

// Takes only what is missing, so repeated calls in a frame are harmless. A first target already
// held stays, whichever pool it came from; call ReleaseTargets before changing between one and
// two.
void TCustomD3DEffecter::AcquireTargets(bool two)
{
    if (!two) {
        if (!FFirst)
            FFirst = FOwnPool->Acquire(FScreen);
        return;
    }
    KOV_ASSERT_MSG(FSharedPool != nullptr, "TCustomD3DEffecter: no shared pool");
    if (!FFirst)
        FFirst = FSharedPool->Acquire(FScreen);
    if (!FSecond)
        FSecond = FSharedPool->Acquire(FScreen);
}

// The swap flag is left as it is, so it carries over to the next pair of targets.
void TCustomD3DEffecter::ReleaseTargets()
{
    GiveBack(FFirst);
    GiveBack(FSecond);
}

// Returns null for a target that is not acquired; BeginDraw depends on that.
TRenderTargetTexture* TCustomD3DEffecter::GetTarget(int32_t index) const
{
    KOV_ASSERT_MSG(index == 0 || index == 1, "TCustomD3DEffecter.GetTarget: index");
    return index == 0 ? FFirst : FSecond;
}

TEffController* TCustomD3DEffecter::RenderSlide(const TSlideDrawProc& draw, bool padEdges)
{
    TRenderTargetTexture* target = FFirst;
    KOV_ASSERT_MSG(target != nullptr, "TCustomD3DEffecter.RenderSlide: no target");
    const TSize ts = target->Size();
    // The target's area in scene coordinates, from the texture's real size, which may differ from
    // the effect rectangle. Passing its corner to PushRenderTarget lets draw work in scene
    // coordinates.
    const TRect tr{FRect.Left, FRect.Top, FRect.Left + ts.Width, FRect.Top + ts.Height};
    const TRect clip = Intersect(FClipRect, tr);
    FLastPadCopies = 0;
    FScreen->PushRenderTarget(target, tr.Left, tr.Top, 0);
    // Tiles sample the effect rectangle, bilinear sampling one texel beyond it.
    FScreen->ClearTargetUsed(0xFF000000u, true, target,
                             {0, 0, FRect.Width() + 1, FRect.Height() + 1});
    try {
        if (!clip.IsEmpty() && draw)
            draw(clip);
    } catch (...) {
        // Both ways out push a null target, so the slide's target does not stay current when draw
        // throws.
        FScreen->PushRenderTarget(nullptr, 0, 0, 0);
        throw;
    }
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    if (padEdges && !clip.IsEmpty())
        PadEdges(target, {clip.Left - tr.Left, clip.Top - tr.Top, clip.Right - tr.Left,
                          clip.Bottom - tr.Top});
    return FController.Get();
}

// Bilinear sampling at the content's right and bottom edges reads one texel further: that
// texel repeats the edge instead of the black beyond. The copied column and row lie next to
// their sources, never on them, so the copy can stay within the one texture.
void TCustomD3DEffecter::PadEdges(TRenderTargetTexture* target, const TRect& c)
{
    const TSize ts = target->Size();
    T3DRenderer* renderer = FScreen->Renderer();
    T3DTexture* device = target->DeviceTexture();
    // Without a renderer, a device texture or an active screen nothing is copied and the counter
    // stays at 0.
    if (!renderer || !device || !FScreen->IsActive())
        return;
    int32_t width = c.Width();
    if (c.Right < ts.Width) {
        const TRect src[1] = {{c.Right - 1, c.Top, c.Right, c.Bottom}};
        const TRect dst[1] = {{c.Right, c.Top, c.Right + 1, c.Bottom}};
        if (renderer->CopyRects(device, device, src, dst, 1))
            ++FLastPadCopies;
        // The bottom row is copied one texel wider, which fills the corner as well. For content of
        // 300 x 200 the column goes to x = 300, then the row at y = 200 takes 301 texels including
        // (300, 200). The column must therefore come first.
        ++width;
    }
    if (c.Bottom < ts.Height) {
        const TRect src[1] = {{c.Left, c.Bottom - 1, c.Left + width, c.Bottom}};
        const TRect dst[1] = {{c.Left, c.Bottom, c.Left + width, c.Bottom + 1}};
        if (renderer->CopyRects(device, device, src, dst, 1))
            ++FLastPadCopies;
    }
}

void TCustomD3DEffecter::RenderToTarget(const TSlideDrawProc& draw)
{
    TRenderTargetTexture* target = FSwapped ? FSecond : FFirst;
    KOV_ASSERT_MSG(target != nullptr, "TCustomD3DEffecter.RenderToTarget: no target");
    const TSize ts = target->Size();
    const TRect tr{FRect.Left, FRect.Top, FRect.Left + ts.Width, FRect.Top + ts.Height};
    const TRect clip = Intersect(FClipRect, tr);
    const bool empty = clip.IsEmpty();
    // An empty clip is kNoClip, whose Left is the largest int and no usable origin, so the
    // target's own corner stands in. Otherwise the clip lies within the target's area and still
    // fits once moved to texel (0, 0).
    FScreen->PushRenderTarget(target, empty ? tr.Left : clip.Left, empty ? tr.Top : clip.Top,
                              0);
    // Cleared even when nothing will be drawn, so the target does not keep an earlier picture.
    FScreen->ClearTarget(0, true);
    try {
        if (!empty && draw)
            draw(clip);
    } catch (...) {
        FScreen->PushRenderTarget(nullptr, 0, 0, 0);
        throw;
    }
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);
}

}  // namespace kov
