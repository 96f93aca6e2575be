// GLDraw - the draw path of the OpenGL renderer: device shaders and draw operators, drawing
// states, pixel-shader constants, clears, the viewport and the transform upload.
#include "GLWrapper.h"
#include "GLClasses.h"
#include "GLPrivate.h"
#include "GLShaderSources.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "OsText.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Carries out the renderer's drawing: it prepares shaders and operators, keeps the transforms and
// constants, and issues draws and clears. A device shader makes a draw operator, whose drawing
// state is built on its first draw and reused afterwards. Transforms must arrive as world, view,
// projection, since each product uses the one before and only the last is uploaded. Clears replace
// pixels directly where they can and otherwise go through DrawVertexList as quads. Textures carry
// an Opaque flag that draws and clears keep up to date. The GL work runs under the re-entrant
// renderer lock, so these methods may call one another.
const TGLParamsList& ClearConstantParams()
{
    static const TGLParamsList params = [] {
        TGLParamsList p;
        const TGLParamType kinds[] = {glpt_Vector4};
        p.Init(kinds);
        return p;
    }();
    return params;
}

// Shared edges count as covered, so a rectangle equal to the bounds passes.
bool RectCovers(const TRect& r, const TRect& bounds)
{
    return r.Left <= bounds.Left && r.Right >= bounds.Right && r.Top <= bounds.Top &&
           r.Bottom >= bounds.Bottom;
}

}  // namespace

// Device shader

bool TGLDevShader::IsReady()
{
    // Stage 1, the pixel shader, must have been supplied by the caller. Stage 0, the vertex
    // shader, is filled in here with the built-in transform shader when it has none, so this query
    // can change the shader.
    if (!Code.Has(1))
        return false;
    if (Code.Has(0))
        return true;
    return Code.SetCode(0, BuiltInShader(bsTransformVS));
}

bool TGLDevShader::Compile(std::string_view code)
{
    if (IsCompiledShaderCode(code))
        return Code.SetCode(1, code);
    return CompileText(1, code);
}

// The buffer is first offered as ready code. If that is refused, stages 0 and 1 get a second
// chance with the same bytes read as source text; a higher stage fails.
bool TGLDevShader::CompileBuffer(uint8_t stage, std::span<const uint8_t> buffer)
{
    if (Code.SetCodeBuffer(stage, buffer))
        return true;
    if (stage > 1)
        return false;
    return CompileText(stage, std::string_view(reinterpret_cast<const char*>(buffer.data()),
                                               buffer.size()));
}

bool TGLDevShader::CompileText(uint8_t stage, std::string_view code)
{
    if (stage == 0)
        return Code.CompileText(0, code, "VS", "vs_4_0");
    if (stage != 1)
        return false;
    // A developer's shader file of that name replaces the text compiled into the program.
    if (!ShaderSourceFolder.empty() && !code.empty() && code.size() < 1024 &&
        code.find('\n') == std::string_view::npos) {
        const UnicodeString path = ShaderSourceFolder + FromOsText(code);
        if (FileExists(path))
            return Code.CompileFile(1, path, "PS", "ps_4_0");
    }
    return Code.CompileText(1, code, "PS", "ps_4_0");
}

// Returns nil for a renderer of another back end or a shader that is not ready. Otherwise the
// caller receives the new operator's first reference.
TRef<TDrawOperator> TGLDevShader::CreateOperator(T3DRenderer* renderer)
{
    auto* r = dynamic_cast<TGLRenderer*>(renderer);
    if (!r || !IsReady())
        return nullptr;
    return TRef<TDrawOperator>::Adopt(new TGLDrawOperator(this, r));
}

// Draw operator

TGLDrawOperator::TGLDrawOperator(TGLDevShader* shader, TGLRenderer* renderer)
    : TDrawOperator(shader, renderer), GLShader(shader)
{
}

void TGLDrawOperator::Dispose()
{
    {
        TRendererLock lock;
        FreeAndNil(ConstantsBuffer);
        for (TConstBufferItem* item : Constants)
            Free(item);
        Constants.clear();
        FreeAndNil(DrawingState);
    }
    GLShader = nullptr;
    TDrawOperator::Dispose();
}

// Renderer: transforms, viewport, textures, operators

bool TGLRenderer::SetViewport(const TRect& r, float minDepth, float maxDepth)
{
    TRendererLock lock;
    if (!FCreated || !ActivateDevice())
        return false;
    // ClearRects derives its coordinates from this rectangle, so it is stored only once the
    // context is known to be current and must match what GL is given below.
    FViewportRect = r;
    const TGLFunctions& gl = FGLDevice->GL();
    // Targets are stored top-down, so the viewport's top is its first row.
    gl.Viewport(r.Left, r.Top, r.Width(), r.Height());
    gl.DepthRange(minDepth, maxDepth);
    return true;
}

// Kind 0 stores the world matrix, 1 multiplies it by the view and 2 multiplies that by the
// projection and uploads the result. Changing the world alone therefore has no effect on draws
// until kinds 1 and 2 are sent again.
bool TGLRenderer::SetTransform(uint8_t kind, const TMatrix4& m)
{
    TRendererLock lock;
    if (!FCreated)
        return false;
    switch (kind) {
    case 0:
        FWorld = m;
        return true;
    case 1:
        FWorldView = MultiplyMatrix4(FWorld, m);
        return true;
    case 2:
        FWorldViewProj = MultiplyMatrix4(FWorldView, m);
        if (!FMatrixConstants || !FMatrixConstants->Map())
            return false;
        // The matrices here are row-major, so the shader's copy is written transposed.
        FMatrixConstants->SetMatrix(0, FWorldViewProj, true);
        return FMatrixConstants->Unmap();
    default:
        KOV_ASSERT_MSG(false, "TGLRenderer.SetTransform: invalid transform kind");
        return false;
    }
}

bool TGLRenderer::SetTexture(int32_t slot, T3DTexture* texture)
{
    TRendererLock lock;
    auto* t = dynamic_cast<TGLTexture*>(texture);
    // A null texture is a valid request to empty the slot, but a texture of another back end is
    // refused.
    if (!FCreated || slot < 0 || (texture && !t) || !ActivateDevice())
        return false;
    const TGLFunctions& gl = FGLDevice->GL();
    gl.ActiveTexture(GLenum(GL_TEXTURE0 + slot));
    // Nil unbinds the slot: it samples the null texture again.
    if (!t) {
        gl.BindTexture(GL_TEXTURE_2D, FGLDevice->NullTexture);
        // With sampler 0 the slot falls back to the settings stored in the bound texture itself.
        gl.BindSampler(GLuint(slot), 0);
        gl.ActiveTexture(GL_TEXTURE0);
        return true;
    }
    // Must come before the checks below, which read the view flag and the texture name. A texture
    // that has no view or belongs to another renderer is replaced by the null texture.
    t->CreateResources();
    if (t->HasShaderView && t->Renderer == this)
        gl.BindTexture(t->Kind == tkVolume ? GL_TEXTURE_3D : GL_TEXTURE_2D, t->TextureName);
    else
        gl.BindTexture(GL_TEXTURE_2D, FGLDevice->NullTexture);
    // A slot beyond a draw's own textures keeps this binding through the draw, so it samples
    // with the texture's own settings (lookup tables: linear, clamped).
    TGLSamplerKey key;
    key.Filter = t->Filter ? tfLinear : tfPoint;
    key.AddressU = t->AddressU;
    key.AddressV = t->AddressV;
    key.MipLodBias = t->MipLodBias;
    key.Anisotropic = t->Anisotropic;
    gl.BindSampler(GLuint(slot), FGLDevice->SamplerFor(key));
    // Unit 0 is made active again because texture binds act on whichever unit is active; a later
    // bind would otherwise land in this slot.
    gl.ActiveTexture(GL_TEXTURE0);
    return true;
}

bool TGLRenderer::SetOverrideOperator(TDrawOperator* op)
{
    TRendererLock lock;
    auto* glop = dynamic_cast<TGLDrawOperator*>(op);
    // The new reference is taken before the old one is dropped, so setting the same operator again
    // cannot destroy it. A nil operator, or one of another back end, ends the override.
    TRefObject::AddRef(glop);
    FreeAndNil(FOverrideOperator);
    FOverrideOperator = glop;
    return true;
}

bool TGLRenderer::SetBlendAlpha(float k)
{
    // Values that are not finite become 0 before clamping, since NaN would pass through clamp
    // unchanged. So 1.5 gives 1, -0.2 gives 0, and NaN or infinity gives 0. The next
    // DrawVertexList picks the result up.
    FBlendAlpha = std::clamp(std::isfinite(k) ? k : 0.0f, 0.0f, 1.0f);
    return true;
}

// Constants belong to the override operator, so that must be set first. Without one, or with an
// index the shader does not have, the call is ignored and still succeeds on a created renderer.
bool TGLRenderer::SetShaderConstant(int32_t index, std::span<const float> values)
{
    TRendererLock lock;
    TGLDrawOperator* op = FOverrideOperator;
    if (!FCreated || !op || index < 0 || index >= op->GLShader->ConstantCount)
        return FCreated;
    KOV_ASSERT_MSG(!values.empty() && values.size() <= 4,
                   "TGLRenderer.SetShaderConstant: 1 to 4 values");
    if (size_t(index) >= op->Constants.size())
        op->Constants.resize(size_t(index) + 1, nullptr);
    // Taken after the resize, which may move the array; an earlier reference would dangle.
    TConstBufferItem*& item = op->Constants[size_t(index)];
    if (!item)
        item = new TConstBufferItem;
    item->Values.assign(values.begin(), values.end());
    // The set is written when its last constant arrives.
    if (index + 1 != op->GLShader->ConstantCount)
        return true;
    if (!op->ConstantsBuffer) {
        // One vec4 per index, whatever the value count: std140 gives every entry 16 bytes.
        std::vector<TGLParamType> kinds(op->Constants.size(), glpt_Vector4);
        TGLParamsList layout;
        layout.Init(kinds);
        op->ConstantsBuffer = new TGLConstantBuffer(FGLDevice, layout);
    }
    if (!op->ConstantsBuffer->Map())
        return true;
    for (size_t i = 0; i < op->Constants.size(); ++i) {
        // Unset components and indices that were skipped are written as 0: a single value 0.5
        // becomes 0.5, 0, 0, 0.
        float v[4] = {0, 0, 0, 0};
        if (op->Constants[i])
            std::copy(op->Constants[i]->Values.begin(), op->Constants[i]->Values.end(), v);
        // The layout is fixed when the buffer is made, so entries beyond it are left out.
        if (int32_t(i) < op->ConstantsBuffer->Params.Count)
            op->ConstantsBuffer->SetFloat4(int32_t(i), v);
    }
    op->ConstantsBuffer->Unmap();
    return true;
}

// Renderer: drawing

bool TGLRenderer::DrawVertexList(std::span<T3DTexture* const> textures, int32_t count,
                                 T3DVertexList* list, TDrawOperator* op)
{
    // Draws the list with the given textures. False means that the renderer is not created, the
    // context could not be made current or the drawing state could not be built; an empty list
    // still counts as success.
    TRendererLock lock;
    ++WriteCalls;
    if (!FCreated)
        return false;
    KOV_ASSERT_MSG(count >= 0 && size_t(count) <= textures.size(),
                   "TGLRenderer.DrawVertexList: Count out of range");
    TGLDrawOperator* glop;
    // An override replaces the caller's operator, except for the renderer's own clear operator, so
    // clears keep their shader while an override is set.
    if (FOverrideOperator && op != FClearOperator)
        glop = FOverrideOperator;
    else
        glop = dynamic_cast<TGLDrawOperator*>(op);
    KOV_ASSERT_MSG(glop != nullptr, "TGLRenderer.DrawVertexList: no GL draw operator");
    auto* vl = dynamic_cast<TGLVertexList*>(list);
    KOV_ASSERT_MSG(vl != nullptr, "TGLRenderer.DrawVertexList: no GL vertex list");
    if (!ActivateDevice())
        return false;

    // Slots start with default settings, and one without a GL texture keeps them, so the positions
    // of the other textures do not shift.
    std::vector<TShaderTextureParam> params(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto* t = dynamic_cast<TGLTexture*>(textures[size_t(i)]);
        if (!t)
            continue;  // an empty slot samples nothing
        t->CreateResources();
        TShaderTextureParam& p = params[size_t(i)];
        // Name 0 marks a texture that has no view or was made by another renderer.
        p.Texture = t->HasShaderView && t->Renderer == this ? t->TextureName : 0;
        p.Target = t->Kind == tkVolume ? GL_TEXTURE_3D : GL_TEXTURE_2D;
        p.Filter = t->Filter;
        p.AddressU = t->AddressU;
        p.AddressV = t->AddressV;
        p.MipLodBias = t->MipLodBias;
        p.Anisotropic = t->Anisotropic;
    }
    auto pixelParams = TRef<TGLPixelShaderParams>::Adopt(
        new TGLPixelShaderParams(FGLDevice, glop->GLShader->BlendMode, params));
    pixelParams->BlendAlpha = FBlendAlpha;

    // Built once per operator. The added references belong to the buffers handed to the state and
    // leave the renderer's and the operator's own references as they were.
    if (!glop->DrawingState) {
        TRefObject::AddRef(FMatrixConstants);
        TGLConstantBuffer* vertexBuffers[] = {FMatrixConstants};
        TGLConstantBuffer* pixelBuffers[] = {glop->ConstantsBuffer};
        TRefObject::AddRef(glop->ConstantsBuffer);
        glop->VertexLayout = GLVertexListParams();
        glop->ConstantLayout = FMatrixConstants->Params;
        glop->DrawingState =
            CreateDrawingState(FGLDevice, glop->GLShader->Code, glop->VertexLayout,
                               vertexBuffers,
                               std::span<TGLConstantBuffer* const>(pixelBuffers,
                                                                   glop->ConstantsBuffer ? 1 : 0))
                .Detach();
        if (!glop->DrawingState)
            return false;
    }
    const TGLFunctions& gl = FGLDevice->GL();
    gl.BindVertexArray(FGLDevice->VertexArray);
    // The order matters: the state is applied first, then the buffers are checked for null before
    // they are bound, and only a list with indices reaches the draw call.
    if (glop->DrawingState->Apply(pixelParams.Get()) && vl->VertexBuffer && vl->IndexBuffer &&
        vl->VertexBuffer->Apply() && vl->IndexBuffer->Apply() && vl->IndexCount > 0) {
        // The last argument is a byte offset into the bound index buffer. Indices take two bytes
        // each, so StartIndex 6 becomes offset 12.
        gl.DrawElements(GL_TRIANGLES, vl->IndexCount, GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(uintptr_t(vl->StartIndex) * 2));
        // Over a full alpha, straight and premultiplied blending give a full alpha again
        // (a + 1 x (1 - a)), and so does any blend of full alphas; anything else may leave
        // less.
        const uint8_t mode = glop->GLShader->BlendMode;
        if (mode != bmStraightAlpha && mode != bmPremultiplied && !glop->GLShader->OpaqueOutput)
            for (TGLTexture* t : TargetTextures())
                t->Opaque = false;
    }
    return true;
}

// Renderer: clears

void TGLRenderer::ClearFramebuffer(uint32_t framebuffer, uint32_t color)
{
    if (!framebuffer)
        return;
    const TGLFunctions& gl = FGLDevice->GL();
    // The colour is packed as alpha, red, green, blue from the top byte down: 80FF0000 hexadecimal
    // gives red 1, green 0, blue 0 and alpha 128 / 255, about 0.5.
    const float rgba[4] = {float((color >> 16) & 0xFF) / 255.0f,
                           float((color >> 8) & 0xFF) / 255.0f, float(color & 0xFF) / 255.0f,
                           float(color >> 24) / 255.0f};
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Clears obey the colour mask, so a mask left by an earlier draw would keep some channels from
    // being replaced.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ClearBufferfv(GL_COLOR, 0, rgba);
}

// One rectangle over the whole target replaces the pixels; anything else is blended by ClearRects.
// With alpha 0 the first makes the target transparent, while the second leaves its colours as they
// were. The last two parameters are not used.
bool TGLRenderer::Clear(std::span<const TRect> rects, int32_t count, uint32_t color, float,
                        uint8_t)
{
    TRendererLock lock;
    ++WriteCalls;
    KOV_ASSERT_MSG(count >= 0 && size_t(count) <= rects.size(),
                   "TGLRenderer.Clear: Count out of range");
    if (!FCreated)
        return true;
    if (!ActivateDevice())
        return true;
    if (count == 1 && Device() && RectCovers(rects[0], Device()->Bounds())) {
        // The whole target: every pixel replaced, alpha included.
        const bool opaque = (color >> 24) == 0xFF;
        // Both targets are cleared, and a null one is skipped.
        for (T3DSurface* target : {FCurrentTarget, FSecondTarget}) {
            if (!target)
                continue;
            // The back buffer has its own framebuffer, so it is handled before the texture lookup.
            if (target == BackBufferSurface) {
                ClearFramebuffer(DefaultFramebuffer(), color);
                if (FOffscreen && OffscreenTexture)
                    OffscreenTexture->Opaque = opaque;
                continue;
            }
            auto* s = dynamic_cast<TGLSurface*>(target);
            TGLTexture* t = s ? s->Texture : nullptr;
            if (!t || t->Renderer != this)
                continue;
            t->CreateResources();
            ClearFramebuffer(t->Framebuffer, color);
            // Full alpha is recorded only if there was a framebuffer to clear; 16-bit targets are
            // never marked opaque here.
            t->Opaque = opaque && t->Framebuffer && t->Kind != tkRenderTarget16;
        }
        // The clears bound other framebuffers, so the next draw needs the current targets back.
        BindCurrentTargets();
        return true;
    }
    return ClearRects(rects, count, color);
}

// Replaces the pixels of a part, alpha included, where ClearRects would blend. It handles only a
// single target that is level 0 of this renderer's own texture; false means nothing was cleared.
bool TGLRenderer::ClearTargetPart(const TRect& r, uint32_t color)
{
    TRendererLock lock;
    ++WriteCalls;
    if (!FCreated || FSecondTarget || !FCurrentTarget || FCurrentTarget == BackBufferSurface)
        return false;
    auto* s = dynamic_cast<TGLSurface*>(FCurrentTarget);
    TGLTexture* t = s && s->Level == 0 ? s->Texture : nullptr;
    // An offscreen renderer's stand-in for the back buffer counts as the back buffer.
    if (!t || t == OffscreenTexture || t->Renderer != this || !ActivateDevice())
        return false;
    t->CreateResources();
    if (!t->Framebuffer)
        return false;
    // Clipped to the texture: with a width of 40, a span from -10 to 50 becomes 0 to 40. A
    // rectangle wholly outside clears nothing and still succeeds.
    const TRect c{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, t->Width),
                  std::min(r.Bottom, t->Height)};
    if (!c.IsEmpty()) {
        const TGLFunctions& gl = FGLDevice->GL();
        // Targets are stored top-down: texel rows and the scissor's rows count from the top.
        if (gl.ClearTexSubImage && t->TextureName && t->Kind != tkRenderTarget16) {
            // Filled in place like a whole clear; a scissored clear is a drawn quad on
            // software renderers, which costs more than the texels it saves.
            const uint8_t bgra[4] = {uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16),
                                     uint8_t(color >> 24)};
            gl.ClearTexSubImage(t->TextureName, 0, c.Left, c.Top, 0, c.Width(), c.Height(), 1,
                                GL_BGRA, GL_UNSIGNED_BYTE, bgra);
        } else {
            gl.Enable(GL_SCISSOR_TEST);
            gl.Scissor(c.Left, c.Top, c.Width(), c.Height());
            ClearFramebuffer(t->Framebuffer, color);
            // The scissor test also limits clears and draws, so leaving it on would clip later
            // ones to this rectangle.
            gl.Disable(GL_SCISSOR_TEST);
        }
        // The rest keeps what it held: the whole stays opaque only if it was.
        if ((color >> 24) != 0xFF)
            t->Opaque = false;
    }
    BindCurrentTargets();
    return true;
}

bool TGLRenderer::ClearRects(std::span<const TRect> rects, int32_t count, uint32_t color)
{
    // Partial clears are coloured quads blended with straight alpha.
    if (!FClearOperator) {
        TRef<TDrawOperator> op = CreateOperatorFromCode(this, BuiltInShader(bsColorPS),
                                                        bmStraightAlpha, 1);
        FClearOperator = static_cast<TGLDrawOperator*>(op.Detach());
        if (!FClearOperator)
            return true;
        // Gives the operator the pixel-space vertex shader, so that clears do not depend on
        // SetTransform. It has to happen before the drawing state is built from this code.
        FClearOperator->GLShader->Code.Load(BuiltInShader(bsColorPS),
                                            BuiltInShader(bsPixelSpaceVS));
    }
    if (!FClearVertexList)
        FClearVertexList = new TGLVertexList(this);
    if (!FClearConstants)
        FClearConstants = new TGLConstantBuffer(FGLDevice, ClearConstantParams());
    // Sizes come from the last SetViewport, and they are uploaded on each call because the
    // viewport may have changed since.
    const float left = float(FViewportRect.Left), bottom = float(FViewportRect.Bottom);
    const float w = float(FViewportRect.Width()), h = float(FViewportRect.Height());
    if (FClearConstants->Map()) {
        const float size[4] = {w, h, 0, 0};
        FClearConstants->SetFloat4(0, size);
        FClearConstants->Unmap();
    }
    // Built here and not left to DrawVertexList, which would give the state the transform matrix
    // buffer in place of the viewport size.
    if (!FClearOperator->DrawingState) {
        TRefObject::AddRef(FClearConstants);
        TGLConstantBuffer* vertexBuffers[] = {FClearConstants};
        FClearOperator->VertexLayout = GLVertexListParams();
        FClearOperator->ConstantLayout = FClearConstants->Params;
        FClearOperator->DrawingState =
            CreateDrawingState(FGLDevice, FClearOperator->GLShader->Code,
                               FClearOperator->VertexLayout, vertexBuffers, {})
                .Detach();
    }
    for (int32_t i = 0; i < count; ++i) {
        const TRect& r = rects[size_t(i)];
        auto corner = [&](int32_t x, int32_t y) {
            TVertexParams v;
            // Moves the origin to the viewport's centre with Y pointing up. For a viewport of 800
            // x 600 at 0, 0 the corner 0, 0 becomes -400, 300 and the corner 800, 600 becomes 400,
            // -300.
            v.X = float(x) - left - w * 0.5f;
            v.Y = bottom - float(y) - h * 0.5f;
            v.Color = color;
            return v;
        };
        // Two triangles that share the diagonal from top left to bottom right.
        const TVertexParams quad[6] = {corner(r.Left, r.Top),     corner(r.Left, r.Bottom),
                                       corner(r.Right, r.Bottom), corner(r.Left, r.Top),
                                       corner(r.Right, r.Bottom), corner(r.Right, r.Top)};
        FClearVertexList->SetPrimitives(0, 2, 3);
        FClearVertexList->SetVertices(0, quad, 0, 6);
        // Drawn inside the loop because the next rectangle overwrites the same six vertices. Each
        // draw also adds to WriteCalls.
        DrawVertexList({}, 0, FClearVertexList, FClearOperator);
    }
    return true;
}

}  // namespace kov
