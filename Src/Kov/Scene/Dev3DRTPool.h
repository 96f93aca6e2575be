// Dev3DRTPool - pools of render targets of one size and format, so that offscreen passes
// borrow a texture for a moment instead of making one.
//
// Not a texture cache: only render targets, all of the pool's size. A pool belongs to one
// drawer or filter and is used on its drawing thread only; it has no lock. Acquire hands the
// caller the target's reference; Release takes it back.
#pragma once
#include "Dev3DApp2.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class T3DScreen;
class TRenderTargetManager;

// A render-target texture that knows the pool it was taken from while it is out.
class TRenderTargetTexture : public TCustomTexture {
public:
    // The format code follows the options: 6 high precision, else 1 without alpha, 3
    // premultiplied, 2 straight.
    TRenderTargetTexture(T3DScreen* screen, TSize size, bool alpha, bool highPrecision,
                         bool premultiplied);
    // A target freed while out leaves its pool's list of targets out.
    void Dispose() override;
    // Render targets get their pixels by being drawn into.
    void FillBitmap(TSysBitmap* bitmap) override {}

    TRenderTargetManager* Pool = nullptr;  // while out of the pool
    bool Alpha = false;
};

// The format code of a pool's options.
uint8_t RenderTargetFormat(bool alpha, bool highPrecision, bool premultiplied);

class TRenderTargetManager : public TRefObject {
public:
    TRenderTargetManager(bool alpha, bool highPrecision, bool premultiplied);
    // Frees the free targets; targets still out forget the pool.
    void Dispose() override;

    // Rounds both sides up to powers of two; a new size frees the free targets.
    void SetSize(int32_t width, int32_t height);
    // The most recently given back target, or a new one of Size for screen; its device texture
    // is made when the screen can. The caller holds the target's reference until Release.
    TRenderTargetTexture* Acquire(T3DScreen* screen);
    // Takes the target back (nil is ignored). A target of an older size is freed: the pool was
    // resized while it was out. Another alpha switch is an assertion failure.
    void Release(TRenderTargetTexture* target);
    // Frees every free target.
    void Clear();

    TSize Size() const { return FSize; }
    size_t FreeCount() const { return FFreeTargets.size(); }
    size_t OutCount() const { return FOut.size(); }
    const std::vector<TRenderTargetTexture*>& FreeTargets() const { return FFreeTargets; }

    const bool Alpha, HighPrecision, Premultiplied;

private:
    friend class TRenderTargetTexture;
    std::vector<TRenderTargetTexture*> FFreeTargets;  // one reference each
    std::vector<TRenderTargetTexture*> FOut;          // not owned
    TSize FSize;
};

}  // namespace kov
