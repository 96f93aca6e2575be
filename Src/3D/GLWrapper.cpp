// GLWrapper - the OpenGL engine, the offscreen device and the renderer's life: creation,
// re-sizing, frames, presentation and render targets.
#include "GLWrapper.h"
#include "GLClasses.h"
#include "GLContext.h"
#include "GLPrivate.h"
#include "GLShaderSources.h"
#include "OsText.h"
#include "qyExceptions.h"
#include "qyScreen.h"
#include <algorithm>

namespace kov {

// Set by InitGLWrapperModule and cleared again by FinishGLWrapperModule, so it has its value only
// between those two calls.
UnicodeString ShaderSourceFolder;

namespace {

// Owned by this module: InitGLWrapperModule makes it once, FinishGLWrapperModule frees it, and
// outside that span SurfMemoryPool returns null.
TSurfMemoryPool* GSurfPool = nullptr;

TRef<T3DEngine> CreateGLEngine()
{
    return TRef<T3DEngine>::Adopt(new TGLEngine);
}

bool GLIs3DAvailable()
{
    return true;
}

// FinishGLWrapperModule recognises this table by its address, not by its name, to tell whether the
// GL back end is still the selected one.
const T3DBackEnd kGLBackEnd = {"gl", &CreateGLEngine, &GLIs3DAvailable};

// Maps A to Z onto a to z and turns a character above 127 into '?', so a non-ASCII key cannot
// match a plain one by accident. "Vendor" becomes "vendor".
std::string AsciiLower(const UnicodeString& s)
{
    std::string out;
    for (char16_t c : s)
        out += (c >= u'A' && c <= u'Z') ? char(c - u'A' + 'a') : char(c < 128 ? c : '?');
    return out;
}

bool ContainsText(const std::string& s, const char* what)
{
    return s.find(what) != std::string::npos;
}

// The PCI vendor of the GL's maker, read from the driver's strings.
int32_t GLVendorId()
{
    const std::string vendor = GLVendorString(), renderer = GLRendererString();
    // The vendor string is tried against all three makers before the renderer string is looked at,
    // so the renderer only decides when the vendor names none of them.
    for (const std::string& s : {vendor, renderer}) {
        if (ContainsText(s, "NVIDIA"))
            return 0x10DE;
        // The search is case-sensitive, and the space after ATI matters: without it an upper-case
        // word such as CORPORATION would match.
        if (ContainsText(s, "AMD") || ContainsText(s, "ATI ") || ContainsText(s, "Radeon"))
            return 0x1002;
        if (ContainsText(s, "Intel"))
            return 0x8086;
    }
    return 0;
}

const TGLParamsList& MatrixParams()
{
    // Built on the first call and shared from then on; C++ makes the initialisation of a local
    // static happen once even with several threads. The list describes a single matrix, the layout
    // of each renderer's FMatrixConstants.
    static const TGLParamsList params = [] {
        TGLParamsList p;
        const TGLParamType kinds[] = {glpt_Matrix};
        p.Init(kinds);
        return p;
    }();
    return params;
}

}  // namespace

TSurfMemoryPool* SurfMemoryPool()
{
    return GSurfPool;
}

// Engine

TRef<TRendererDevice> TGLEngine::CreateOffscreenDevice(int32_t width, int32_t height)
{
    auto device = TRef<TGLOffscreenDevice>::Adopt(new TGLOffscreenDevice);
    // The size must be set before a renderer is made for the device, because
    // TGLRenderer::CreateDevice refuses a width or height of zero or less.
    device->SetSize(width, height);
    return device;
}

int32_t TGLEngine::AdapterForRect(const TRect& r)
{
    // A negative index, meaning no monitor was found, becomes monitor 0.
    return std::max(GetScreen()->MonitorIndexOfRect(r), 0);
}

// Answers one question only: the key "vendor", in any letter case, for adapter 0. Any other key or
// adapter gives 0, the same value as a maker GLVendorId does not recognise.
int32_t TGLEngine::GetAdapterValue(const UnicodeString& key, int32_t adapter)
{
    if (adapter != 0 || AsciiLower(key) != "vendor")
        return 0;
    return GLVendorId();
}

UnicodeString TGLEngine::GetAdapterText(const UnicodeString& key, int32_t adapter)
{
    if (adapter != 0 || AsciiLower(key) != "vendor")
        return {};
    return FromOsText(GLRendererString());
}

bool TGLEngine::GetAdapterInfo(TAdapterInfo& info, int32_t adapter)
{
    TScreen* screen = GetScreen();
    info.Bounds = qyScreen::TMonitor::GetBoundsRect(screen->GetMonitor(adapter));
    info.RefreshRate = screen->GetRefreshRate();
    info.BitsPerPixel = screen->GetBitsPerPixel();
    return true;
}

TRef<T3DRenderer> TGLEngine::CreateRenderer(TDrawDevice* device, const TRendererInfo&)
{
    // The constructor already tries to create the GL device, but a failure does not show here: the
    // caller still gets a renderer, whose FCreated is false and whose BeginFrame returns false.
    return TRef<T3DRenderer>::Adopt(new TGLRenderer(device));
}

TRef<TDevShader> TGLEngine::CreateDevShader(uint8_t blendMode, int32_t constantCount)
{
    return TRef<TDevShader>::Adopt(new TGLDevShader(blendMode, constantCount));
}

uint8_t TGLEngine::GetShaderLevel(int32_t)
{
    return 2;
}

bool TGLEngine::SupportsPlanarTextures(int32_t)
{
    return true;
}

// Offscreen device

void TGLOffscreenDevice::SetSize(int32_t width, int32_t height)
{
    const TRect r = {0, 0, width, height};
    const TRect& old = Bounds();
    // Two empty rectangles count as the same size even if their numbers differ, so SetBounds runs
    // only for a real change.
    if ((r.IsEmpty() && old.IsEmpty()) || (r.Left == old.Left && r.Top == old.Top &&
                                           r.Right == old.Right && r.Bottom == old.Bottom))
        return;
    SetBounds(r, {0, 0}, false);
}

// Renderer

TGLRenderer::TGLRenderer(TDrawDevice* device) : T3DRenderer(device)
{
    FWorld = FWorldView = FWorldViewProj = IdentityMatrix4();
    // The result is dropped because a constructor cannot return it; FCreated records whether it
    // worked, and the other methods test that.
    CreateDevice(device->WindowHandle(), device->Bounds().Width(), device->Bounds().Height());
}

// The order matters: GL resources go first, while the context still exists, and then the remaining
// textures lose their back pointer, so one that outlives the renderer does not reach into a dead
// object.
void TGLRenderer::Dispose()
{
    ReleaseDevice();
    for (TGLTexture* t : Textures)
        t->Renderer = nullptr;
    Textures.clear();
    T3DRenderer::Dispose();
}

// Makes the context current, or returns false if there is none to use. It needs FCreated, so code
// that runs before creation is complete or after release has begun calls FGLDevice->Activate
// itself, as DeleteBackBuffer does.
bool TGLRenderer::ActivateDevice()
{
    return FCreated && FGLDevice && FGLDevice->Activate();
}

// The framebuffer that stands for "no special target". Offscreen it belongs to OffscreenTexture,
// or is 0 while that texture is missing; with a window it is the back buffer, not the window's own
// framebuffer, which only Present draws to.
uint32_t TGLRenderer::DefaultFramebuffer() const
{
    if (FOffscreen)
        return OffscreenTexture ? OffscreenTexture->Framebuffer : 0;
    return FBackFramebuffer;
}

// Needs FGLDevice set and its context current. On success the new framebuffer stays bound and
// FBackSize holds its size; on failure the half-made objects are deleted again.
bool TGLRenderer::CreateBackBuffer(int32_t width, int32_t height)
{
    const TGLFunctions& gl = FGLDevice->GL();
    gl.GenTextures(1, &FBackTexture);
    gl.BindTexture(GL_TEXTURE_2D, FBackTexture);
    // Unsized with B, G, R, A bytes: the store the 8-bit render targets have (GLTextures).
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                  nullptr);
    // Only level 0 is stored. With the GL's default maximum level the texture would count as
    // incomplete when sampled with a mipmap filter.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.GenFramebuffers(1, &FBackFramebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, FBackFramebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, FBackTexture, 0);
    const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    const int32_t result = TakeGLResult(gl);
    // A GL error takes precedence; without one, an incomplete framebuffer is turned into kGLFail.
    // CheckGLResult returns true for a failure.
    if (!complete || CheckGLResult(result != kGLOk ? result : complete ? kGLOk : kGLFail)) {
        DeleteBackBuffer();
        return false;
    }
    FBackSize = {width, height};
    return true;
}

void TGLRenderer::DeleteBackBuffer()
{
    // Activates the device directly instead of through ActivateDevice, because ReleaseDevice has
    // already cleared FCreated when it calls this. The names are zeroed below even if the context
    // cannot be made current.
    if (FGLDevice && FGLDevice->Activate()) {
        const TGLFunctions& gl = FGLDevice->GL();
        if (FBackFramebuffer)
            gl.DeleteFramebuffers(1, &FBackFramebuffer);
        if (FBackTexture)
            gl.DeleteTextures(1, &FBackTexture);
    }
    FBackFramebuffer = 0;
    FBackTexture = 0;
    FBackSize = {};
}

// Sets the whole fixed state from FCullNone, so it can be called again whenever something else may
// have changed it. It needs a current context but not FCreated, since CreateDevice calls it
// earlier.
void TGLRenderer::ApplyRasterizer()
{
    const TGLFunctions& gl = FGLDevice->GL();
    // Front faces are clockwise on screen; with targets stored top-down that is the GL's
    // counter-clockwise.
    gl.FrontFace(GL_CCW);
    gl.CullFace(GL_BACK);
    if (FCullNone)
        gl.Disable(GL_CULL_FACE);
    else
        gl.Enable(GL_CULL_FACE);
    gl.Disable(GL_DEPTH_TEST);
    // The scissor test also clips framebuffer blits, so leaving it on would cut off what Present
    // and CopyRects copy.
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_MULTISAMPLE);
}

// Builds everything in dependency order: context, function table, back buffer, surfaces, then
// textures. A renderer that already has a device releases it first, so this also serves to
// re-create one.
int32_t TGLRenderer::CreateDevice(uintptr_t window, int32_t width, int32_t height)
{
    TRendererLock lock;
    if (FCreated) {
        const int32_t result = ReleaseDevice();
        if (CheckGLResult(result))
            return result;
    }
    FOffscreen = dynamic_cast<TGLOffscreenDevice*>(Device()) != nullptr;
    // An offscreen renderer needs no window: its context has no surface at all.
    if ((!FOffscreen && window == 0) || width <= 0 || height <= 0)
        return kGLFail;
    int32_t error = 0;
    // Making a context may bind it on this thread behind the lock's back.
    ReleaseThreadGLContext();
    TRef<TGLContext> context = FOffscreen ? CreateOffscreenGLContext(error)
                                          : CreateWindowGLContext(uint32_t(window), error);
    if (!context) {
        // If the context could not be made but no error was reported, 0x4005 stands in, so that a
        // zero is not passed on as the cause.
        const int32_t result = GLErrorResult(uint32_t(error ? error : 0x4005));
        CheckGLResult(result);
        return result;
    }
    auto device = TRef<TGLDevice>::Adopt(new TGLDevice(std::move(context)));
    // Until Detach below, the local reference owns the device, so a failed load frees it together
    // with its context and leaves FGLDevice untouched.
    if (!device->Load(error)) {
        CheckGLResult(error);
        return error;
    }
    FGLDevice = device.Detach();
    FCullNone = true;
    ApplyRasterizer();
    if (!FOffscreen && !CreateBackBuffer(width, height)) {
        FreeAndNil(FGLDevice);
        return kGLFail;
    }
    // Made for offscreen renderers too, where it is the fallback target if the offscreen texture
    // cannot be created.
    BackBufferSurface = new T3DSurfaceRT(this);
    FCurrentTarget = BackBufferSurface;
    FSecondTarget = nullptr;
    FMatrixConstants = new TGLConstantBuffer(FGLDevice, MatrixParams());
    // Must come before the textures below: CreateTexture returns null while FCreated is false, and
    // BindCurrentTargets would do nothing.
    FCreated = true;
    BackBufferCopy = static_cast<TGLTexture*>(
        CreateTexture(tkReadBack, {width, height}, {width, height}, false).Detach());
    if (FOffscreen) {
        OffscreenTexture = static_cast<TGLTexture*>(
            CreateTexture(tkRenderTarget, {width, height}, {width, height}, false).Detach());
        // For an offscreen renderer the texture's level 0 surface takes the place of the back
        // buffer as the current target.
        FCurrentTarget = OffscreenTexture ? OffscreenTexture->GetSurface(0) : BackBufferSurface;
    }
    BindCurrentTargets();
    return kGLOk;
}

int32_t TGLRenderer::ReleaseDevice()
{
    TRendererLock lock;
    if (!FCreated)
        return kGLFail;
    // Cleared first, so that calls arriving during the teardown see no device: ForgetTexture then
    // does not rebind and CreateTexture returns null.
    FCreated = false;
    // The textures stay in the list and only give up their GL resources; BindCurrentTargets and
    // CopyRects ask for them again through CreateResources.
    for (TGLTexture* t : Textures)
        t->ReleaseResources();
    FreeAndNil(FClearVertexList);
    FreeAndNil(FClearOperator);
    FreeAndNil(OffscreenTexture);
    FreeAndNil(BackBufferCopy);
    FreeAndNil(SurfaceCopy);
    FreeAndNil(FMatrixConstants);
    FreeAndNil(FClearConstants);
    DeleteBackBuffer();
    // Framebuffer names belong to the context, so this has to happen before FGLDevice is freed.
    if (FTargetsFramebuffer && FGLDevice && FGLDevice->Activate())
        FGLDevice->GL().DeleteFramebuffers(1, &FTargetsFramebuffer);
    FTargetsFramebuffer = 0;
    FTargetViews.clear();
    FreeAndNil(FGLDevice);
    FreeAndNil(BackBufferSurface);
    FreeAndNil(FOverrideOperator);
    // These pointed at surfaces freed above, so they must not survive the call.
    FCurrentTarget = nullptr;
    FSecondTarget = nullptr;
    return kGLOk;
}

// Binds the framebuffer that matches the target fields, in this order: the shared one for several
// targets, the texture's own for a single target, and otherwise the default.
void TGLRenderer::BindCurrentTargets()
{
    if (!ActivateDevice())
        return;
    const TGLFunctions& gl = FGLDevice->GL();
    if (FTargetViews.size() > 1 && FTargetsFramebuffer) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, FTargetsFramebuffer);
        return;
    }
    auto* surface = dynamic_cast<TGLSurface*>(FCurrentTarget);
    TGLTexture* texture = surface ? surface->Texture : nullptr;
    // A framebuffer name means nothing in another renderer's context, so a texture from elsewhere
    // falls through to the default target.
    if (texture && texture->Renderer == this) {
        texture->CreateResources();
        gl.BindFramebuffer(GL_FRAMEBUFFER, texture->Framebuffer);
        return;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, DefaultFramebuffer());
}

void TGLRenderer::ForgetTexture(TGLTexture* texture)
{
    // A null surface is fine here: dynamic_cast of null gives null, and the test is false.
    auto on = [&](T3DSurface* s) {
        auto* gs = dynamic_cast<TGLSurface*>(s);
        return gs && gs->Texture == texture;
    };
    TRendererLock lock;
    bool rebind = false;
    if (on(FSecondTarget)) {
        FSecondTarget = nullptr;
        // With the list empty, BindCurrentTargets no longer picks the shared framebuffer, which
        // may still have the texture attached.
        FTargetViews.clear();
        rebind = true;
    }
    if (on(FCurrentTarget)) {
        // Never left pointing at a freed surface: the default target takes over.
        FCurrentTarget = FOffscreen && OffscreenTexture && OffscreenTexture != texture
                             ? OffscreenTexture->GetSurface(0)
                             : BackBufferSurface;
        FTargetViews.clear();
        rebind = true;
    }
    if (rebind && FCreated)
        BindCurrentTargets();
}

// Puts back the target, rasterizer and viewport this renderer believes are set, after other code
// has used the same context. Programs and texture bindings are not restored.
void TGLRenderer::RestoreLayerState()
{
    if (!ActivateDevice())
        return;
    BindCurrentTargets();
    ApplyRasterizer();
    const TGLFunctions& gl = FGLDevice->GL();
    gl.Viewport(FViewportRect.Left, FViewportRect.Top, FViewportRect.Width(),
                FViewportRect.Height());
}

// Finds the textures that drawing now lands in; the pointers are borrowed. An empty result is
// normal with a window, since the back buffer is not a TGLTexture.
std::vector<TGLTexture*> TGLRenderer::TargetTextures()
{
    std::vector<TGLTexture*> out;
    if (FTargetViews.size() > 1) {
        // FTargetViews holds GL names, so each is looked up among the renderer's textures. A name
        // of 0 marks a slot without a usable texture and is skipped.
        for (const uint32_t name : FTargetViews)
            for (TGLTexture* t : Textures)
                if (name && t->TextureName == name && t->Kind != tkReadBack)
                    out.push_back(t);
        return out;
    }
    if (FCurrentTarget == BackBufferSurface) {
        if (FOffscreen && OffscreenTexture)
            out.push_back(OffscreenTexture);
        return out;
    }
    auto* s = dynamic_cast<TGLSurface*>(FCurrentTarget);
    if (s && s->Texture && s->Texture->Renderer == this)
        out.push_back(s->Texture);
    return out;
}

void TGLRenderer::Resize()
{
    TRendererLock lock;
    KOV_ASSERT_MSG(Device() != nullptr, "TGLRenderer.Resize: Device=nil");
    const int32_t width = Device()->Bounds().Width(), height = Device()->Bounds().Height();
    // An empty size leaves the old buffers and targets in place, so nothing is lost until the
    // device has a real size again.
    if (!FCreated || (!FOffscreen && !FBackFramebuffer) || width <= 0 || height <= 0)
        return;
    if (!ActivateDevice())
        return;
    const TGLFunctions& gl = FGLDevice->GL();
    // As a device's state clear would: no program, no viewport; the caller sets its view
    // again after a re-size.
    gl.UseProgram(0);
    gl.Viewport(0, 0, 0, 0);
    FViewportRect = {};
    // The lists for several targets go first; otherwise BindCurrentTargets at the end would bind
    // the shared framebuffer instead of the new default.
    FTargetViews.clear();
    FSecondTarget = nullptr;
    if (!FOffscreen) {
        DeleteBackBuffer();
        if (!CreateBackBuffer(width, height))
            return;
    }
    FreeAndNil(BackBufferCopy);
    BackBufferCopy = static_cast<TGLTexture*>(
        CreateTexture(tkReadBack, {width, height}, {width, height}, false).Detach());
    if (FOffscreen) {
        FreeAndNil(OffscreenTexture);
        OffscreenTexture = static_cast<TGLTexture*>(
            CreateTexture(tkRenderTarget, {width, height}, {width, height}, false).Detach());
        // The former offscreen texture has just been freed, so the target has to be taken afresh
        // from its replacement.
        FCurrentTarget = OffscreenTexture ? OffscreenTexture->GetSurface(0) : BackBufferSurface;
    } else {
        FCurrentTarget = BackBufferSurface;
    }
    BindCurrentTargets();
    // A new size also resets culling to off, as CreateDevice does; a caller that wants culling
    // must call SetCullNone again.
    FCullNone = true;
    ApplyRasterizer();
}

bool TGLRenderer::BeginFrame()
{
    TRendererLock lock;
    if (!FCreated)
        return false;
    // Only an offscreen renderer selects its target here; with a window the frame goes on with
    // whatever target is set.
    if (FOffscreen && OffscreenTexture)
        SetRenderTarget(OffscreenTexture->GetSurface(0), 0);
    return true;
}

bool TGLRenderer::EndFrame()
{
    TRendererLock lock;
    if (FOffscreen && FCreated) {
        // The picture stays in the offscreen texture: there is no hidden window to copy it to.
        SetRenderTarget(nullptr, 0);
        if (ActivateDevice())
            FGLDevice->GL().Flush();
    }
    return true;
}

// The rectangles are ignored and the whole back buffer is shown. An offscreen renderer has nothing
// to show and just returns true.
bool TGLRenderer::Present(std::span<const TRect>, std::span<const TRect>, int32_t)
{
    TRendererLock lock;
    if (!FCreated || FOffscreen)
        return FCreated;
    if (!ActivateDevice())
        return true;
    const TGLFunctions& gl = FGLDevice->GL();
    // The drawable can differ in size from the back buffer, for example before Resize has run; the
    // picture is then stretched. If no size is known, the back buffer's is used.
    TSize window = FGLDevice->Context()->DrawableSize();
    if (window.Width <= 0 || window.Height <= 0)
        window = FBackSize;
    // The back buffer is stored top-down; the window's framebuffer starts at the bottom.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, FBackFramebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const bool same = window.Width == FBackSize.Width && window.Height == FBackSize.Height;
    // The destination's top and bottom are swapped to flip the picture. At a height of 600, source
    // row 0 lands in window row 599, the topmost. Equal sizes copy pixel for pixel; others are
    // smoothed.
    gl.BlitFramebuffer(0, 0, FBackSize.Width, FBackSize.Height, 0, window.Height, window.Width,
                       0, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    FGLDevice->Context()->SwapBuffers();
    TakeGLResult(gl);
    // Presenting ends the use of any other target: drawing goes to the back buffer until the
    // caller sets a target again.
    FCurrentTarget = BackBufferSurface;
    FSecondTarget = nullptr;
    FTargetViews.clear();
    gl.BindFramebuffer(GL_FRAMEBUFFER, FBackFramebuffer);
    return true;
}

bool TGLRenderer::ReservedQuery()
{
    return false;
}

// Null, or a surface that is not a TGLSurface, selects the default target. It also ends a set of
// several targets.
bool TGLRenderer::SetRenderTarget(T3DSurface* surface, uint8_t)
{
    TRendererLock lock;
    if (!FCreated)
        return false;
    FSecondTarget = nullptr;
    FTargetViews.clear();
    if (auto* s = dynamic_cast<TGLSurface*>(surface))
        FCurrentTarget = s;
    else
        FCurrentTarget = FOffscreen && OffscreenTexture ? OffscreenTexture->GetSurface(0)
                                                        : BackBufferSurface;
    BindCurrentTargets();
    return true;
}

bool TGLRenderer::SetRenderTargets(std::span<T3DSurface* const> surfaces, int32_t count)
{
    const std::vector<T3DSurface*> list(surfaces.begin(), surfaces.end());
    TRendererLock lock;
    if (!FCreated)
        return false;
    KOV_ASSERT_MSG(count >= 0 && size_t(count) <= list.size(),
                   "TGLRenderer.SetRenderTargets: Count out of range");
    if (count > 0 && dynamic_cast<TGLSurface*>(list[0]))
        FCurrentTarget = list[0];
    FSecondTarget = count > 1 && dynamic_cast<TGLSurface*>(list[1]) ? list[1] : nullptr;
    // Slot i belongs to colour attachment i. A texture of another renderer keeps its slot but with
    // name 0, so the later targets do not move up.
    FTargetViews.assign(size_t(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        auto* s = dynamic_cast<TGLSurface*>(list[size_t(i)]);
        KOV_ASSERT_MSG(s && s->Texture, "TGLRenderer.SetRenderTargets: surface without texture");
        s->Texture->CreateResources();
        FTargetViews[size_t(i)] = s->Texture->Renderer == this ? s->Texture->TextureName : 0;
    }
    if (!ActivateDevice())
        return true;
    const TGLFunctions& gl = FGLDevice->GL();
    if (!FTargetsFramebuffer)
        gl.GenFramebuffers(1, &FTargetsFramebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, FTargetsFramebuffer);
    // The starting value applies if the query leaves the variable unchanged.
    GLint maxBuffers = 8;
    gl.GetIntegerv(GL_MAX_DRAW_BUFFERS, &maxBuffers);
    std::vector<GLenum> buffers;
    // Runs over every possible slot, not just count, to detach textures left from an earlier,
    // longer call. With two targets, slots 0 and 1 are attached and the rest are cleared.
    for (GLint i = 0; i < maxBuffers; ++i) {
        const GLuint texture = size_t(i) < FTargetViews.size() ? FTargetViews[size_t(i)] : 0;
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D,
                                texture, 0);
        if (size_t(i) < FTargetViews.size())
            buffers.push_back(texture ? GLenum(GL_COLOR_ATTACHMENT0 + i) : GL_NONE);
    }
    gl.DrawBuffers(GLsizei(buffers.size()), buffers.data());
    // A single target is drawn through its texture's own framebuffer, so the shared one is left
    // again.
    if (FTargetViews.size() <= 1)
        BindCurrentTargets();
    CheckGLResult(TakeGLResult(gl));
    return true;
}

T3DSurface* TGLRenderer::CurrentTarget()
{
    TRendererLock lock;
    return FCurrentTarget;
}

bool TGLRenderer::GetBackBuffer(T3DSurface*& surface)
{
    TRendererLock lock;
    if (!FCreated)
        return false;
    surface = BackBufferSurface;
    return true;
}

bool TGLRenderer::SetCullNone(bool enabled)
{
    TRendererLock lock;
    if (!FCreated || !ActivateDevice())
        return false;
    // Kept in the field so that a later ApplyRasterizer, as in RestoreLayerState, sets the same
    // mode again.
    FCullNone = enabled;
    ApplyRasterizer();
    return true;
}

TPointF TGLRenderer::PixelOffset()
{
    return {0, 0};
}

namespace {

// The render-target texture behind a texture or one of its surfaces.
TGLTexture* CopyTargetOf(TRefObject* obj)
{
    if (auto* t = dynamic_cast<TGLTexture*>(obj))
        return t;
    // Only level 0 is accepted; a surface of a deeper level gives null, which makes CopyRects
    // return false.
    if (auto* s = dynamic_cast<TGLSurface*>(obj))
        return s->Level == 0 ? s->Texture : nullptr;
    return nullptr;
}

}  // namespace

// Copies between render targets of this renderer on the GPU, without scaling. It returns false
// when either side is something else, so the caller has to be ready to copy another way.
bool TGLRenderer::CopyRects(TRefObject* source, TRefObject* dest,
                            std::span<const TRect> sourceRects, std::span<const TRect> destRects,
                            int32_t count)
{
    TRendererLock lock;
    ++WriteCalls;
    KOV_ASSERT_MSG(count >= 0 && size_t(count) <= sourceRects.size() &&
                       size_t(count) <= destRects.size(),
                   "TGLRenderer.CopyRects: Count out of range");
    TGLTexture* from = CopyTargetOf(source);
    TGLTexture* to = CopyTargetOf(dest);
    if (!FCreated || !from || !to || from->Renderer != this || to->Renderer != this ||
        !IsRenderTargetKind(from->Kind) || !IsRenderTargetKind(to->Kind) || !ActivateDevice())
        return false;
    from->CreateResources();
    to->CreateResources();
    if (!from->Framebuffer || !to->Framebuffer)
        return false;
    const TGLFunctions& gl = FGLDevice->GL();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, from->Framebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, to->Framebuffer);
    // Targets are stored top-down, so rows count from the top on both sides.
    for (int32_t i = 0; i < count; ++i) {
        const TRect& r = sourceRects[size_t(i)];
        const TRect& d = destRects[size_t(i)];
        if (r.IsEmpty())
            continue;
        // Only the corner of the destination rectangle counts; the size comes from the source. A
        // source of (10,10)-(30,20) with a destination starting at (100,50) fills
        // (100,50)-(120,60).
        gl.BlitFramebuffer(r.Left, r.Top, r.Right, r.Bottom, d.Left, d.Top, d.Left + r.Width(),
                           d.Top + r.Height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // The destination stays opaque only if it was so before and the source is too; a copy can
        // take the mark away but not give it.
        to->Opaque = to->Opaque && from->Opaque;
    }
    const bool ok = !CheckGLResult(TakeGLResult(gl));
    // The blits changed both framebuffer bindings, so the current target must be bound again
    // before anything is drawn.
    BindCurrentTargets();
    return ok;
}

// The first size is not used: the texture gets the allocated size. Null is returned while there is
// no device.
TRef<T3DTexture> TGLRenderer::CreateTexture(uint8_t kind, TSize, TSize allocated, bool mipChain)
{
    TRendererLock lock;
    if (!FCreated)
        return nullptr;
    return TRef<T3DTexture>::Adopt(
        new TGLTexture(this, allocated.Width, allocated.Height, 1, kind, mipChain));
}

TRef<T3DTexture> TGLRenderer::CreateVolumeTexture(int32_t width, int32_t height, int32_t depth)
{
    TRendererLock lock;
    if (!FCreated)
        return nullptr;
    return TRef<T3DTexture>::Adopt(new TGLTexture(this, width, height, depth, tkVolume, false));
}

TRef<T3DVertexList> TGLRenderer::CreateVertexList(int32_t, uint8_t, int32_t)
{
    TRendererLock lock;
    return TRef<T3DVertexList>::Adopt(new TGLVertexList(this));
}

void TGLRenderer::EnterUploads()
{
    // The lock is held until LeaveUploads, so the two calls must be paired on the same thread.
    EnterRendererLock();
    ActivateDevice();  // a renderer that is not created stays so; the uploads then fail alone
}

void TGLRenderer::LeaveUploads()
{
    LeaveRendererLock();
}

// Runs outside GL work with this renderer's context current and the renderer lock held throughout.
// False means the work was not run.
bool RunOnRendererContext(T3DRenderer* renderer, void (*work)(void* data, TGLContext* context),
                          void* data)
{
    auto* r = dynamic_cast<TGLRenderer*>(renderer);
    if (!r)
        return false;
    TRendererLock lock;
    if (!r->ActivateDevice())
        return false;
    work(data, r->GLDevice()->Context());
    // The work may have drawn anywhere and left its own bindings behind.
    for (TGLTexture* t : r->Textures)
        t->Opaque = false;
    r->RestoreLayerState();
    return true;
}

void InitGLWrapperModule()
{
    // A repeated call keeps the existing pool, so pointers handed out by SurfMemoryPool stay
    // valid.
    if (!GSurfPool)
        GSurfPool = new TSurfMemoryPool;
    ShaderSourceFolder = u"../../Src/Kov/Shaders/";
    Select3DBackEnd(kGLBackEnd);
}

void FinishGLWrapperModule()
{
    // Deselects the back end only if it is still this one, so another that was chosen in the
    // meantime stays selected.
    if (&Current3DBackEnd() == &kGLBackEnd)
        Select3DBackEnd(kNo3DBackEnd);
    FreeAndNil(GSurfPool);
    ShaderSourceFolder.clear();
    FinishShaderCompiler();
}

}  // namespace kov
