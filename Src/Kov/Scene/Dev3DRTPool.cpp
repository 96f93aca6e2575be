// Dev3DRTPool - pools of render targets.
#include "Dev3DRTPool.h"
#include "Dev3DCore.h"
#include "qyExceptions.h"
#include <algorithm>

namespace kov {

namespace {

// Lends render targets to offscreen passes and keeps returned ones for reuse. Acquire takes a free
// target or makes one, lists it as out and points it back at the pool; Release undoes that, or
// frees the target when the pool's size has changed meanwhile. Through the back pointer a target
// freed while out leaves the pool's list, and a disposed pool clears it, so the two can go in
// either order.
int32_t PoolSide(int32_t n)
{
    if (n <= 0)
        return 0;
    // Doubling stops at the first power not below n: 300 gives 512, 256 stays 256.
    uint32_t p = 1;
    while (p < uint32_t(n) && p < (1u << 30))
        p <<= 1;
    return int32_t(p);
}

}  // namespace

uint8_t RenderTargetFormat(bool alpha, bool highPrecision, bool premultiplied)
{
    // High precision wins over both other options, which is why the constructor drops the
    // premultiplied mark for such targets.
    if (highPrecision)
        return tkRenderTarget16;
    if (!alpha)
        return tkRenderTarget;
    return premultiplied ? tkRenderTargetPool : tkRenderTargetP;
}

TRenderTargetTexture::TRenderTargetTexture(T3DScreen* screen, TSize size, bool alpha,
                                           bool highPrecision, bool premultiplied)
    : TCustomTexture(screen), Alpha(alpha)
{
    SetKind(RenderTargetFormat(alpha, highPrecision, premultiplied));
    SetSize(size.Width, size.Height);
    SetPremultiplied(premultiplied && !highPrecision);
}

void TRenderTargetTexture::Dispose()
{
    if (Pool) {
        auto& out = Pool->FOut;
        out.erase(std::remove(out.begin(), out.end(), this), out.end());
        Pool = nullptr;
    }
    TCustomTexture::Dispose();
}

TRenderTargetManager::TRenderTargetManager(bool alpha, bool highPrecision, bool premultiplied)
    : Alpha(alpha), HighPrecision(highPrecision), Premultiplied(premultiplied)
{
}

void TRenderTargetManager::Dispose()
{
    Clear();
    for (TRenderTargetTexture* t : FOut)
        t->Pool = nullptr;
    FOut.clear();
    TRefObject::Dispose();
}

void TRenderTargetManager::SetSize(int32_t width, int32_t height)
{
    const TSize s{PoolSide(width), PoolSide(height)};
    // Rounded sizes are compared: going from 1000 to 1020 wide stays at 1024 and keeps the free
    // targets.
    if (s.Width == FSize.Width && s.Height == FSize.Height)
        return;
    Clear();
    FSize = s;
}

TRenderTargetTexture* TRenderTargetManager::Acquire(T3DScreen* screen)
{
    TRenderTargetTexture* t;
    if (!FFreeTargets.empty()) {
        t = FFreeTargets.back();
        FFreeTargets.pop_back();
    } else {
        t = new TRenderTargetTexture(screen, FSize, Alpha, HighPrecision, Premultiplied);
    }
    t->Pool = this;
    FOut.push_back(t);
    t->GetDeviceTexture();
    return t;
}

void TRenderTargetManager::Release(TRenderTargetTexture* target)
{
    if (!target)
        return;
    KOV_ASSERT_MSG(target->Alpha == Alpha, "Dev3DRTPool: target of another alpha switch");
    FOut.erase(std::remove(FOut.begin(), FOut.end(), target), FOut.end());
    // Cleared before Free, so Dispose does not search the list of targets out again.
    target->Pool = nullptr;
    // A target made before the pool was resized cannot serve again: it goes.
    if (target->Size().Width != FSize.Width || target->Size().Height != FSize.Height) {
        Free(target);
        return;
    }
    FFreeTargets.push_back(target);
}

void TRenderTargetManager::Clear()
{
    std::vector<TRenderTargetTexture*> free;
    free.swap(FFreeTargets);
    for (TRenderTargetTexture* t : free)
        Free(t);
}

}  // namespace kov
