// qxDev3DDrawer - the GL device drawer: a form's content drawn through a 3D screen on the
// form's window.
//
// Fills become clears or colour quads, images tiled textures of the drawer's texture manager;
// drawing coordinates are drawer pixels (the view follows the clip). Because the back buffer is
// not kept between frames, every area repainted while the renderer was ready is repainted once
// more in the next frame. Main thread only (the renderer's context).
#pragma once
#include "Dev3DCore.h"
#include "qxDevDrawer.h"

namespace kov {

class T3DScreen;
class TDrawForm;
class TTextureManager6;

// The device covering a form's window.
class TDrawDevice2 : public TDrawDevice {
public:
    explicit TDrawDevice2(TDrawForm* form);
    TDrawForm* Form = nullptr;  // not owned
};

class TDev3DDrawer : public TDevDrawer {
public:
    // device must be given; the drawer takes a reference and binds a new screen to it.
    explicit TDev3DDrawer(TDrawDevice* device);
    void Dispose() override;

    bool IsHardware() override;  // true
    void SetBounds(uintptr_t window, const TRect& r) override;
    void Invalidate(const TRect& r) override;
    void BeginPaint(const TRect& r) override;
    // Alpha 0: nothing; opaque over the whole drawer: a clear; else a colour quad.
    void FillRect(const TRect& r, TColor32 color) override;
    void DrawImage(TImage* image, const TRect& clip, TImageDrawParams& params) override;
    TRect EndPaint() override;
    bool Present(TRefreshParams* params) override;

    // The view follows r cut to the drawer; false when that is empty.
    bool SetClipRect(const TRect& r);
    void ResetClip() { SetClipRect({0, 0, Size.Width, Size.Height}); }
    TTextureManager6* GetTextureManager();
    T3DScreen* Screen() const { return FScreen.Get(); }
    bool Ready() const { return FReady; }
    const TRect& RepaintRect() const { return FRepaintRect; }

private:
    void LeavePaintLock();

    TRef<TDrawDevice> FDevice;
    TRef<T3DScreen> FScreen;
    TRef<TTextureManager6> FTextures;
    TRect FClip{};
    bool FReady = false;
    TRect FRepaintRect{};
    int32_t FRepaintCountdown = 0;
    bool FPaintLock = false;  // the renderer lock held from BeginPaint to EndPaint
};

}  // namespace kov
