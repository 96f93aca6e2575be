// ProxyConfig - the draw proxy's wrapper on our 3D screen.
#include "ProxyConfig.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "Dev3DRTPool.h"
#include "DrawManager3D3.h"
#include "SceneShaders.h"
#include "SceneView.h"
#include "qyExceptions.h"
#include <array>
#include <string>

namespace kov {

namespace {

// The output program for the switches: one source, its variants chosen by defines.
std::string OutputProgram(bool interlaced, bool lineFilter, bool ycbcr, bool sdColour)
{
    std::string code(FilterShaderCode("proxy_output"));
    const size_t eol = code.find('\n');
    std::string defines;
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

TDrawProxy* MakeProxy()
{
    return new TDrawProxy(new T3DWrapper);
}

}  // namespace

T3DWrapper::T3DWrapper()
{
    FScreen = new T3DScreen;
    Drawer = new T3DDrawer(FScreen);
}

void T3DWrapper::Dispose()
{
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
    if (interlaced) {
        FFieldTargetB = new TRenderTargetTexture(FScreen, size, false, false, false);
        FFieldTargetB->Nearest = true;
    }
    FOutputShader =
        TShader::CreateFromCode(FScreen, OutputProgram(interlaced, lineFilter, ycbcr, sdColour),
                                bmReplace, 3)
            .Detach();
}

bool T3DWrapper::Draw(TDrawItem* root)
{
    if (!Drawer->Offscreen) {
        Drawer->DrawItem(root, View);
        return true;
    }
    KOV_ASSERT_MSG(Target != nullptr, "ProxyConfig: drawing offscreen without a target");
    if (!Ready)
        return false;
    TRenderTargetTexture* field = Field == 2 ? FFieldTargetB : FFieldTargetA;
    if (!field)
        return false;
    FScreen->BeginScene();
    FScreen->PushRenderTarget(field, 0, 0, 0);
    // What the root leaves uncovered is black, as on the screen.
    FScreen->ClearTarget(0xFF000000, false);
    Drawer->DrawItem(root, View);
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    bool ok = true;
    if (Field != 1) {
        const bool inOrder = !Interlaced || FirstFieldOdd;
        ok = inOrder ? Output(FFieldTargetA, FFieldTargetB) : Output(FFieldTargetB, FFieldTargetA);
    }
    FScreen->EndScene(false);
    if (Field == 1)
        return true;
    return ok && Target && Drawer->ReadBack(Target);
}

bool T3DWrapper::Output(TRenderTargetTexture* first, TRenderTargetTexture* second)
{
    T3DRenderer* r = FScreen->Renderer();
    TDrawOperator* op = FOutputShader ? FOutputShader->GetDeviceObject() : nullptr;
    if (!r || !op || !first || !r->SetOverrideOperator(op))
        return false;
    const TSize a = first->AllocatedSize();
    const float w = float(a.Width), h = float(a.Height);
    const std::array<float, 4> params[3] = {
        {w, h, 0, 0},
        {1 / w, 1 / h, 0, 0},
        {(FrameSize.Width - 1) / w, (FrameSize.Height - 1) / h, 0, 0}};
    bool ok = true;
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
    return r->SetOverrideOperator(nullptr) && ok;
}

void InitProxyConfig()
{
    CreateDrawProxyHook = &MakeProxy;
}

void FinishProxyConfig()
{
    CreateDrawProxyHook = nullptr;
}

}  // namespace kov
