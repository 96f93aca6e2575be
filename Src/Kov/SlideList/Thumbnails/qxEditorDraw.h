// qxEditorDraw - the drawing chain of one off-screen slide renderer: a 3D screen bound to an
// offscreen device, a drawer on it and a root item that draws whole frames.
//
// Not a show player and not a window: it draws the slide containers it is handed, once, and
// reads the frame back into a bitmap. One thread at a time (the renderer's worker); the 3D
// layer's renderer lock serialises the GL calls of several managers.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class T3DDrawer;
class T3DScreen;
class TDrawContainer;
class TRendererDevice;
class TRootItem;
class TSysBitmap;

class TDrawManager : public TRefObject {
public:
    TDrawManager();
    // Frees the root item, then the drawer, then the screen.
    void Dispose() override;

    // Binds the screen to device (borrowed; it must outlive the binding) and records its
    // size as the target; builds the drawer's shaders on first use.
    void SetTarget(TRendererDevice* device);
    // Draws items[0 .. count - 1] (ordered by slide index, at the time their clocks tell)
    // over BackgroundColor. When ReadBack is 1 and ReadBackBitmap is set, the frame is then
    // copied into it and the copy's success is the answer; otherwise the drawing's.
    bool Draw(TDrawContainer* const* items, int32_t count);
    // The size the slides are built for (both sides at least 1: assertion).
    TSize GetRenderSize() const;

    TRef<T3DScreen> Screen;
    TRef<T3DDrawer> Drawer;
    TRect TargetRect;
    TRef<TRootItem> Root;
    uint8_t ReadBack = 0;
    TSysBitmap* ReadBackBitmap = nullptr;  // borrowed (the slide renderer's)
    TSize RenderSize{0, 0};
    uint8_t BackgroundColor[3] = {0, 0, 0};  // red, green, blue
    float UnsharpAmount = 0;

private:
    bool FShadersReady = false;
};

}  // namespace kov
