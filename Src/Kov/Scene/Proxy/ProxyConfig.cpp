// ProxyConfig - the draw proxy's wrapper on our 3D screen.
#include "ProxyConfig.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "Dev3DRTPool.h"
#include "DrawManager3D3.h"
#include "SceneShaders.h"
#include "SceneView.h"
#include "SysPixelFormat.h"
#include "qxBitUtils.h"
#include "qyExceptions.h"
#include <algorithm>
#include <array>
#include <string>

namespace kov {

namespace {

// The output program for the switches: one source, its variants chosen by defines.
// planes: 0 the frame, 1 the planes' luma rows, 2 their chroma rows.
std::string OutputProgram(bool interlaced, bool lineFilter, bool ycbcr, bool sdColour,
                          int planes = 0)
{
    std::string code(FilterShaderCode("proxy_output"));
    // The defines go in right after the first line of the source, which stays first. A source
    // without a line break gets them at its end.
    const size_t eol = code.find('\n');
    std::string defines;
    if (planes)
        defines += "#define PLANES 1\n";
    // The chroma variant carries both PLANES and CHROMA, the luma variant PLANES alone.
    if (planes == 2)
        defines += "#define CHROMA 1\n";
    if (interlaced)
        defines += "#define INTERLACED 1\n";
    if (lineFilter)
        defines += "#define LINE_FILTER 1\n";
    if (ycbcr)
        defines += "#define YCBCR 1\n";
    if (sdColour)
        defines += "#define SD 1\n";
    code.insert(eol == std::string::npos ? code.size() : eol + 1, defines);
    return code;
}

}  // namespace

TDrawProxy* CreateDrawProxy()
{
    // The proxy takes over the wrapper's reference and frees it in its Dispose.
    return new TDrawProxy(new T3DWrapper);
}

T3DWrapper::T3DWrapper()
{
    FScreen = new T3DScreen;
    Drawer = new T3DDrawer(FScreen);
}

void T3DWrapper::Dispose()
{
    // The shaders and targets were made on FScreen, so they go before it.
    FreeAndNil(FPlanesShader);
    FreeAndNil(FChromaShader);
    FreeAndNil(FPlanesTarget);
    FreeAndNil(FOutputShader);
    FreeAndNil(FFieldTargetA);
    FreeAndNil(FFieldTargetB);
    // The drawer draws on the screen: it goes first.
    FreeAndNil(Drawer);
    FreeAndNil(FScreen);
    TDeviceWrapper::Dispose();
}

void T3DWrapper::SetDevice(TRendererDevice* device)
{
    FScreen->SetDevice(device);
    // The screen must have its device before the drawer sets up its shaders.
    Drawer->InitShaders();
}

void T3DWrapper::DropDevice()
{
    FScreen->ReleaseRenderer();
}

bool T3DWrapper::IsCapable()
{
    return Drawer->GetCapabilityLevel() == 2;
}

void T3DWrapper::Setup(TSize size, bool interlaced, bool lineFilter, bool firstFieldOdd,
                       bool ycbcr, bool sdColour)
{
    TDeviceWrapper::Setup(size, interlaced, lineFilter, firstFieldOdd, ycbcr, sdColour);
    // Whatever was made for the previous size and switches goes before the early returns below, so
    // a Setup that stops there leaves PlanesSize at 0 x 0 and offscreen drawing refused.
    FreeAndNil(FPlanesShader);
    FreeAndNil(FChromaShader);
    FreeAndNil(FPlanesTarget);
    // Kept because OutputPlanes makes its shaders later, when this parameter is gone.
    FSdColour = sdColour;
    FreeAndNil(FOutputShader);
    FreeAndNil(FFieldTargetA);
    FreeAndNil(FFieldTargetB);
    Ready = false;
    if (size.Width <= 0 || size.Height <= 0 || !IsCapable())
        return;
    FFieldTargetA = new TRenderTargetTexture(FScreen, size, false, false, false);
    // The conversion reads the fields texel for texel: no filtering.
    FFieldTargetA->Nearest = true;
    Ready = FFieldTargetA->GetDeviceTexture() != nullptr;
    if (!Ready)
        return;
    // A progressive frame needs target A only. Draw with Field 2 then finds no target and returns
    // false.
    if (interlaced) {
        FFieldTargetB = new TRenderTargetTexture(FScreen, size, false, false, false);
        FFieldTargetB->Nearest = true;
    }
    FOutputShader =
        TShader::CreateFromCode(FScreen, OutputProgram(interlaced, lineFilter, ycbcr, sdColour),
                                bmReplace, 3)
            .Detach();
    // Four luma bytes share one texel and chroma is halved in both directions, hence the multiple
    // of 4 and the even height. The planes hold no fields and no line filter, so those frames go
    // through Output.
    if (ycbcr && !interlaced && !lineFilter && size.Width % 4 == 0 && size.Height % 2 == 0) {
        // A row of the planes' target holds a luma row, or a Cb and a Cr row side by side.
        // Its width a power of two, so that all of it is drawn and read.
        const int32_t width = int32_t(NextPowerOfTwo(uint32_t(std::max(size.Width / 4, 32))));
        // A 1920 x 1080 frame needs 1920 / 4 = 480 texels a row, which becomes 512, and 1080 + 540
        // = 1620 rows. Each row then has 2048 bytes, of which the luma fills the first 1920.
        FPlanesTarget = new TRenderTargetTexture(
            FScreen, {width, size.Height + size.Height / 2}, false, false, false);
        FPlanesTarget->Nearest = true;
    }
}

bool T3DWrapper::Draw(TDrawItem* root)
{
    // Without the offscreen switch the root goes straight to the screen's current target: no field
    // target, conversion or read-back, and Ready is not asked for.
    if (!Drawer->Offscreen) {
        Drawer->DrawItem(root, View);
        return true;
    }
    KOV_ASSERT_MSG(Target != nullptr || PlanesTarget != nullptr,
                   "ProxyConfig: drawing offscreen without a target");
    if (!Ready)
        return false;
    // Fields 0 and 1 are drawn into A, field 2 into B. A must keep the first field until the call
    // for the second one converts both.
    TRenderTargetTexture* field = Field == 2 ? FFieldTargetB : FFieldTargetA;
    if (!field)
        return false;
    FScreen->BeginScene();
    FScreen->PushRenderTarget(field, 0, 0, 0);
    // What the root leaves uncovered is black, as on the screen. The output passes read the
    // frame's texels only.
    FScreen->ClearTargetUsed(0xFF000000, false, field,
                             {0, 0, FrameSize.Width, FrameSize.Height});
    Drawer->DrawItem(root, View);
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    bool ok = true;
    // The first field is only drawn. Conversion waits for field 2, when both targets are filled.
    // PlanesTarget wins when both bitmaps are set.
    if (Field != 1 && PlanesTarget) {
        ok = OutputPlanes();
    } else if (Field != 1) {
        // The program takes the fields in a fixed order, so they are swapped when the first field
        // is not the odd one. A progressive frame passes A and a nil B, and Output then binds one
        // texture.
        const bool inOrder = !Interlaced || FirstFieldOdd;
        ok = inOrder ? Output(FFieldTargetA, FFieldTargetB) : Output(FFieldTargetB, FFieldTargetA);
    }
    // The scene is closed even when the conversion failed, and before the picture is read back.
    FScreen->EndScene(false);
    if (Field == 1)
        return true;
    if (PlanesTarget)
        return ok && ReadPlanes();
    return ok && Target && Drawer->ReadBack(Target);
}

bool T3DWrapper::Output(TRenderTargetTexture* first, TRenderTargetTexture* second)
{
    T3DRenderer* r = FScreen->Renderer();
    TDrawOperator* op = FOutputShader ? FOutputShader->GetDeviceObject() : nullptr;
    if (!r || !op || !first || !r->SetOverrideOperator(op))
        return false;
    // The allocated texture can be larger than the frame, so the constants relate the two. With
    // 1920 x 1080 in 2048 x 2048 the last one holds 1919 / 2048 and 1079 / 2048, the frame's last
    // column and row as fractions of the texture.
    const TSize a = first->AllocatedSize();
    const float w = float(a.Width), h = float(a.Height);
    const std::array<float, 4> params[3] = {
        {w, h, 0, 0},
        {1 / w, 1 / h, 0, 0},
        {(FrameSize.Width - 1) / w, (FrameSize.Height - 1) / h, 0, 0}};
    bool ok = true;
    // The call stands before "&& ok", so the remaining constants are still set after one fails.
    for (int32_t i = 0; i < 3; ++i)
        ok = r->SetShaderConstant(i, params[i]) && ok;
    if (ok) {
        TDrawView v;
        v.PixelRect = {0, 0, FrameSize.Width, FrameSize.Height};
        v.Visible = {0, 0, float(FrameSize.Width), float(FrameSize.Height)};
        v.SceneSize = {float(FrameSize.Width), float(FrameSize.Height)};
        FScreen->SetView(ScreenViewOf(v));
        const TRectF all{0, 0, float(FrameSize.Width), float(FrameSize.Height)};
        TCustomTexture* const textures[2] = {first, second};
        const TRectF rects[2] = {all, all};
        FScreen->DrawColoredQuad(textures, second ? 2 : 1, {0, 0, 0}, {0, 0}, {1, 0, 0},
                                 {0, 1, 0}, rects, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                 0xFFFFFFFF);
    }
    // The override is taken off even after a failure, or later drawing would run through the
    // output program.
    return r->SetOverrideOperator(nullptr) && ok;
}

// The frame as 4:2:0 planes: a quarter of the bytes the RGBA frame has to be read back, and no
// conversion left for the processor. One pass reads the drawn target texel by texel.

TSize T3DWrapper::PlanesSize() const
{
    if (!FPlanesTarget || !Ready)
        return {0, 0};
    return FPlanesTarget->AllocatedSize();
}

bool T3DWrapper::OutputPlanes()
{
    T3DRenderer* r = FScreen->Renderer();
    if (!r || !FPlanesTarget || Field != 0 || !FFieldTargetA)
        return false;
    const TSize planes = PlanesSize();
    // ReadPlanes copies without scaling, so a bitmap of another size or format is refused before
    // the conversion pass.
    if (PlanesTarget->Width() != planes.Width || PlanesTarget->Height() != planes.Height ||
        PlanesTarget->PixelFormat() != A8R8G8B8)
        return false;
    // Each shader is made once and kept until the next Setup. The first three switches are fixed
    // because Setup makes FPlanesTarget only for progressive YCbCr without line filter.
    for (TShader** s : {&FPlanesShader, &FChromaShader})
        if (!*s)
            *s = TShader::CreateFromCode(
                     FScreen,
                     OutputProgram(false, false, true, FSdColour, s == &FPlanesShader ? 1 : 2),
                     bmReplace, 3)
                     .Detach();
    TDrawOperator* luma = FPlanesShader ? FPlanesShader->GetDeviceObject() : nullptr;
    TDrawOperator* chroma = FChromaShader ? FChromaShader->GetDeviceObject() : nullptr;
    if (!luma || !chroma)
        return false;
    // The checks that return early all stand above this push, so the pop at the end is reached on
    // each path from here.
    FScreen->PushRenderTarget(FPlanesTarget, 0, 0, 0);
    // The width comes from the allocated size, the height from the size asked for: rows the
    // allocation may have beyond it are not drawn.
    const TSize used = FPlanesTarget->Size();
    TDrawView v;
    v.PixelRect = {0, 0, planes.Width, used.Height};
    v.Visible = {0, 0, float(planes.Width), float(used.Height)};
    v.SceneSize = {float(planes.Width), float(used.Height)};
    FScreen->SetView(ScreenViewOf(v));
    const std::array<float, 4> params[3] = {
        {float(FrameSize.Width), float(FrameSize.Height), float(planes.Width * 4), 0},
        {0, 0, 0, 0},
        {0, 0, 0, 0}};
    // The luma rows, then the chroma rows, each with the program of its own rows.
    const float w = float(planes.Width), h = float(FrameSize.Height);
    // For 1080 frame rows the luma quad covers rows 0 to 1080 and the chroma quad rows 1080 to
    // 1620.
    const TRectF rows[2] = {{0, 0, w, h}, {0, h, w, float(used.Height)}};
    bool ok = true;
    // The first failure ends both loops. The override and the render target are still put back
    // below.
    for (int32_t k = 0; k < 2 && ok; ++k) {
        ok = r->SetOverrideOperator(k == 0 ? luma : chroma);
        for (int32_t i = 0; i < 3 && ok; ++i)
            ok = r->SetShaderConstant(i, params[i]);
        if (ok) {
            TCustomTexture* const textures[1] = {FFieldTargetA};
            const TRectF rects[1] = {rows[k]};
            FScreen->DrawColoredQuad(textures, 1, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, rects,
                                     0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        }
    }
    ok = r->SetOverrideOperator(nullptr) && ok;
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    return ok;
}

bool T3DWrapper::ReadPlanes()
{
    T3DTexture* texture = FPlanesTarget ? FPlanesTarget->GetDeviceTexture() : nullptr;
    T3DSurface* surface = texture ? texture->GetSurface(0) : nullptr;
    // Draw calls this only after OutputPlanes succeeded, which has checked that the bitmap matches
    // the target's allocated size.
    return surface && surface->CopyTo(PlanesTarget);
}

}  // namespace kov
