// KovDrawProxy3 - show frames drawn without a window for the export: an offscreen draw device,
// the drawer that draws the root of a frame on it, and the conversion of the drawn picture into
// the layout the encoder expects (RGB or YCbCr, progressive or two fields).
//
// TDeviceWrapper holds the drawer and the output switches; T3DWrapper (ProxyConfig) is its
// implementation on our 3D screen. TDrawProxy owns a wrapper and the device it draws on. All of
// it is used on the export's render thread only.
#pragma once
#include "DrawItems.h"
#include "SysBitmap.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class T3DDrawer;
class TRendererDevice;

class TDeviceWrapper : public TRefObject {
public:
    // Frees the drawer.
    void Dispose() override;
    // Stores the size and the interlace, line-filter and field-order switches.
    virtual void Setup(TSize size, bool interlaced, bool lineFilter, bool firstFieldOdd,
                       bool ycbcr, bool sdColour);
    virtual void SetDevice(TRendererDevice* device) = 0;
    // Lets go of the device: the drawer is inactive until the next SetDevice.
    virtual void DropDevice() = 0;
    virtual bool IsCapable() = 0;
    // Draws root through View into Target (the frame, or one field of it).
    virtual bool Draw(TDrawItem* root) = 0;
    // The size PlanesTarget must have for the frame set up; 0 x 0 when the frame cannot be
    // written as planes (not progressive YCbCr without line filter, a width that is not a
    // multiple of 4, an odd height).
    virtual TSize PlanesSize() const { return {0, 0}; }

    bool Ready = false;
    TSize FrameSize;
    bool Interlaced = false, LineFilter = false, FirstFieldOdd = false;
    T3DDrawer* Drawer = nullptr;  // owned
    TSysBitmap* Target = nullptr;  // not owned; set by the export before each frame
    // Instead of Target (when set, not owned): an "A8R8G8B8" bitmap of PlanesSize() that
    // receives the frame as 8-bit 4:2:0 planes, rows of 4 x width bytes: the frame's rows of
    // Y, then height / 2 rows each holding a Cb row and, from the row's middle on, the Cr row.
    // Chroma is the top-left pixel's of each 2 x 2 block; the values are Target's.
    TSysBitmap* PlanesTarget = nullptr;
    uint8_t Field = 0;             // 0 progressive, 1 first field, 2 second field
    TDrawView View;
};

// With the drawer's Offscreen switch on, Draw reads the converted frame back into Target.
void SetOffscreen(TDeviceWrapper* wrapper, bool value);

class TDrawProxy : public TRefObject {
public:
    // Takes over wrapper's reference (not nil).
    explicit TDrawProxy(TDeviceWrapper* wrapper);
    void Dispose() override;

    // False only when the drawer is active and rect is the rectangle last set, or when both
    // rectangles are empty.
    bool NeedsResize(const TRect& rect) const;
    // A new offscreen device of rect's size for the wrapper; when the drawer is then active,
    // rect and view become the proxy's. An empty rectangle leaves no device.
    void Resize(const TRect& rect, const TDrawView& view);
    // Draws root with the proxy's view; false while the drawer is not active.
    bool Draw(TDrawItem* root);

    TDeviceWrapper* Wrapper() const { return FWrapper; }
    const TRect& Rect() const { return FRect; }

private:
    TDeviceWrapper* FWrapper = nullptr;  // owned
    TRect FRect;
    TRef<TRendererDevice> FDevice;
    TDrawView FView;
};

// A new proxy on our 3D screen (ProxyConfig; the caller owns it): the export's renderer.
TDrawProxy* CreateDrawProxy();

}  // namespace kov
