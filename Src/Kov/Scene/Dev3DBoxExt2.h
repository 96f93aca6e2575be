// Dev3DBoxExt2 - the face of a box drawn with smoothed edges: a white texture on a projected
// quad whose corner colours give the face its colour.
//
// Made by the scene drawer on its first antialiased or graded box and kept with it; used on
// the drawer's thread.
#pragma once
#include "Dev3DApp2.h"
#include "Dev3DMath.h"
#include "SysObj.h"
#include <cstdint>

namespace kov {

class T3DScreen;
class TSysBitmap;

// A texture whose content is its bitmap, whole.
class TBoxAntiTexture : public TCustomTexture {
public:
    using TCustomTexture::TCustomTexture;
    void FillBitmap(TSysBitmap* bitmap) override;
    TSysBitmap* Bitmap = nullptr;  // the antialiaser's; borrowed
};

class TBoxAntialiaser : public TRefObject {
public:
    static constexpr int32_t kSide = 256;
    // screen must outlive the antialiaser.
    explicit TBoxAntialiaser(T3DScreen* screen);
    void Dispose() override;
    // Draws the face origin + s u + t v (s, t in 0..1) in the corner colours (A8R8G8B8; 0 at
    // origin, 1 at +u, 2 at +v, 3 at +u+v), seen from camera, smoothing the edges whose bits
    // are set (1 left, 2 top, 4 right, 8 bottom).
    void DrawQuad(TVec3F origin, TVec3F camera, TVec3F u, TVec3F v, uint32_t c0, uint32_t c1,
                  uint32_t c2, uint32_t c3, uint8_t edges);
    TBoxAntiTexture* Texture() const { return FTexture; }

private:
    T3DScreen* FScreen = nullptr;
    TSysBitmap* FWhite = nullptr;       // owned
    TBoxAntiTexture* FTexture = nullptr;  // owned
};

}  // namespace kov
