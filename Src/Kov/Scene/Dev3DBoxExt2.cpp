// Dev3DBoxExt2 - antialiased box faces.
#include "Dev3DBoxExt2.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <cstring>

namespace kov {

// Draws a box face as a quad carrying an all-white texture, so that the corner colours give the
// visible colour. The constructor fills the white bitmap, lends it to the texture and requests the
// device texture once; DrawQuad then projects a grid over the face and has the screen draw it
// feathered.
void TBoxAntiTexture::FillBitmap(TSysBitmap* bitmap)
{
    if (!Bitmap)
        return;
    // The smaller of both sizes bounds the copy; pixels of a larger destination beyond it stay as
    // they were.
    const int32_t w = std::min(bitmap->Width(), Bitmap->Width());
    const int32_t h = std::min(bitmap->Height(), Bitmap->Height());
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(bitmap->ScanLine(y), Bitmap->ScanLine(y), size_t(w) * 4);
}

TBoxAntialiaser::TBoxAntialiaser(T3DScreen* screen) : FScreen(screen)
{
    TRef<TSysBitmap> white = CreateSysBitmap(kSide, kSide, A8R8G8B8);
    for (int32_t y = 0; y < kSide; ++y)
        std::memset(white->ScanLine(y), 0xFF, size_t(kSide) * 4);
    FWhite = white.Detach();
    FTexture = new TBoxAntiTexture(screen);
    FTexture->SetSize(kSide, kSide);
    // Set before the device texture is requested, since FillBitmap copies nothing while Bitmap is
    // null.
    FTexture->Bitmap = FWhite;
    FTexture->GetDeviceTexture();
}

void TBoxAntialiaser::Dispose()
{
    // The texture borrows FWhite, so it goes first.
    FreeAndNil(FTexture);
    FreeAndNil(FWhite);
    TRefObject::Dispose();
}

void TBoxAntialiaser::DrawQuad(TVec3F origin, TVec3F camera, TVec3F u, TVec3F v, uint32_t c0,
                               uint32_t c1, uint32_t c2, uint32_t c3, uint8_t edges)
{
    const float k = 1.0f / float(kSide);
    const TVec3F uu = ScaleVec3F(u, k), vv = ScaleVec3F(v, k);
    TSpaceBasis basis;
    InitSpaceBasis(basis, origin, uu, vv, CrossVec3F(uu, vv));
    TQuadGrid grid;
    FScreen->ProjectQuad(grid, basis, {0, 0}, camera, {0, 0, float(kSide), float(kSide)},
                         edges);
    TCustomTexture* const textures[1] = {FTexture};
    // The edge mask is the caller's: strips that meet other strips keep those edges hard.
    FScreen->DrawFeatheredGrid(textures, 1, grid, c0, c1, c2, c3, edges);
}

}  // namespace kov
