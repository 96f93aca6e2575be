// ProxyConfig - the draw proxy's wrapper on our 3D screen: the field targets the root is drawn
// into and the program that turns them into the export frame. Export thread only.
#pragma once
#include "KovDrawProxy3.h"

namespace kov {

class T3DScreen;
class TRenderTargetTexture;
class TShader;

class T3DWrapper : public TDeviceWrapper {
public:
    // A screen of its own and a drawer on it; no device yet.
    T3DWrapper();
    void Dispose() override;
    void Setup(TSize size, bool interlaced, bool lineFilter, bool firstFieldOdd, bool ycbcr,
               bool sdColour) override;
    void SetDevice(TRendererDevice* device) override;
    void DropDevice() override;
    bool IsCapable() override;
    bool Draw(TDrawItem* root) override;
    TSize PlanesSize() const override;

    T3DScreen* Screen() const { return FScreen; }

private:
    bool Output(TRenderTargetTexture* first, TRenderTargetTexture* second);
    // The frame as packed planes into FPlanesTarget, and that read into PlanesTarget.
    bool OutputPlanes();
    bool ReadPlanes();

    TRenderTargetTexture* FPlanesTarget = nullptr;  // owned; progressive YCbCr only
    TShader* FPlanesShader = nullptr;               // owned; made on first use (luma rows)
    TShader* FChromaShader = nullptr;               // owned; made on first use (chroma rows)
    bool FSdColour = false;

    TRenderTargetTexture* FFieldTargetA = nullptr;  // owned
    TRenderTargetTexture* FFieldTargetB = nullptr;  // owned
    TShader* FOutputShader = nullptr;               // owned
    T3DScreen* FScreen = nullptr;                   // owned
};

}  // namespace kov
