// Dev3DCore - the device-independent 3D API.
#include "Dev3DCore.h"
#include "qyExceptions.h"
#include <algorithm>
#include <atomic>
#include <mutex>

namespace kov {

namespace {

bool Dev3DNotAvailable()
{
    return false;
}

// Holds just an address, so kNo3DBackEnd can be defined further down. It is never null, which lets
// Current3DBackEnd dereference it unchecked.
std::atomic<const T3DBackEnd*> GBackEnd{&kNo3DBackEnd};

std::mutex& EngineLock()
{
    static std::mutex lock;
    return lock;
}

std::atomic<T3DEngine*> GEngine{nullptr};

// Two empty rectangles match whatever their coordinates, so SetBounds does not resize the
// renderers just because empty bounds moved.
bool SameOrBothEmpty(const TRect& a, const TRect& b)
{
    if (a.IsEmpty() && b.IsEmpty())
        return true;
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

}  // namespace

const T3DBackEnd kNo3DBackEnd = {"none", nullptr, &Dev3DNotAvailable};

const T3DBackEnd& Current3DBackEnd()
{
    return *GBackEnd.load(std::memory_order_acquire);
}

// The address is kept, so backEnd must outlive its use. An engine that already exists stays in
// place.
void Select3DBackEnd(const T3DBackEnd& backEnd)
{
    GBackEnd.store(&backEnd, std::memory_order_release);
}

TMatrix4 IdentityMatrix4()
{
    TMatrix4 m;
    // Only the diagonal is written; the zeros must come from TMatrix4's own initialisation.
    for (int i = 0; i < 4; ++i)
        m.M[i][i] = 1;
    return m;
}

bool IsRenderTargetKind(uint8_t kind)
{
    return kind == tkRenderTarget || kind == tkRenderTargetP || kind == tkRenderTargetPool ||
           kind == tkRenderTarget16;
}

// T3DSurface

bool T3DSurface::WriteRects(const TSysBitmap*, std::span<const TSurfaceWrite>)
{
    return false;
}

// T3DRenderer

void T3DRenderer::EnterUploads() {}

void T3DRenderer::LeaveUploads() {}

bool T3DRenderer::SetBlendAlpha(float)
{
    return false;
}

// TDrawDevice

TDrawDevice::TDrawDevice(uint32_t windowHandle) : FWindowHandle(windowHandle) {}

void TDrawDevice::Dispose()
{
    std::vector<TRefObject*> owned;
    // The list is emptied before anything is freed, so an object that calls RemoveOwnedObject on
    // its way out gets false and cannot disturb the loop.
    owned.swap(FOwnedObjects);
    for (TRefObject* obj : owned)
        Free(obj);
    // Renderers are not freed here; cutting their link keeps a later T3DRenderer::Dispose from
    // reaching into a dead device.
    for (T3DRenderer* r : FRenderers)
        r->FDevice = nullptr;
    FRenderers.clear();
    TRefObject::Dispose();
}

void TDrawDevice::SetBounds(const TRect& bounds, TPoint origin, bool fullScreen)
{
    if (SameOrBothEmpty(bounds, FBounds) && PointsEqual(origin, FOrigin) &&
        fullScreen == FFullScreen)
        return;
    // The new values are stored before the renderers resize, so that GetSize already answers with
    // them.
    FBounds = bounds;
    FOrigin = origin;
    FFullScreen = fullScreen;
    // A renderer may leave the list while it re-sizes; walk a copy.
    const std::vector<T3DRenderer*> renderers = FRenderers;
    for (T3DRenderer* r : renderers)
        r->Resize();
}

bool TDrawDevice::IsReady()
{
    return true;
}

TRect TDrawDevice::GetClientRect() const
{
    // Puts the size at FOrigin and ignores the position of the bounds: {100, 50, 740, 530} with
    // origin (0, 0) gives {0, 0, 640, 480}.
    return {FOrigin.X, FOrigin.Y, FOrigin.X + FBounds.Width(), FOrigin.Y + FBounds.Height()};
}

TSize TDrawDevice::GetSize() const
{
    return {FBounds.Width(), FBounds.Height()};
}

void TDrawDevice::AddOwnedObject(TRefObject* obj)
{
    // No reference is added: the device takes over the caller's. Dispose frees each entry, so an
    // object must not be added twice.
    if (obj)
        FOwnedObjects.push_back(obj);
}

bool TDrawDevice::RemoveOwnedObject(TRefObject* obj)
{
    auto it = std::find(FOwnedObjects.begin(), FOwnedObjects.end(), obj);
    if (it == FOwnedObjects.end())
        return false;
    // The entry is dropped without being freed, so the object is the caller's responsibility
    // again.
    FOwnedObjects.erase(it);
    return true;
}

// T3DRenderer

T3DRenderer::T3DRenderer(TDrawDevice* device) : FDevice(device)
{
    KOV_ASSERT_MSG(device != nullptr, "T3DRenderer.Create: Device=nil");
    device->FRenderers.push_back(this);
}

void T3DRenderer::Dispose()
{
    if (FDevice) {
        auto& list = FDevice->FRenderers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        FDevice = nullptr;
    }
    DeviceKilled = nullptr;
    TRefObject::Dispose();
}

bool T3DRenderer::IsReady()
{
    return true;
}

// TDrawOperator

TDrawOperator::TDrawOperator(TDevShader* shader, T3DRenderer* renderer)
    : FShader(shader), FRenderer(renderer)
{
    KOV_ASSERT_MSG(shader != nullptr && renderer != nullptr,
                   "TDrawOperator.Create: Shader or Renderer is nil");
    // This reference keeps the shader alive once its creator lets go, as CreateOperatorFromCode
    // does on return. The renderer is only borrowed.
    TRefObject::AddRef(shader);
}

void TDrawOperator::Dispose()
{
    FreeAndNil(FShader);
    FRenderer = nullptr;
    TRefObject::Dispose();
}

// TDevShader

TDevShader::TDevShader(uint8_t blendMode, int32_t constantCount)
    : BlendMode(blendMode), ConstantCount(constantCount)
{
}

bool TDevShader::IsReady()
{
    return true;
}

bool TDevShader::Compile(std::string_view code)
{
    // Both stages are compiled before the results are combined; a direct && would skip the pixel
    // stage after a vertex failure.
    const bool vertex = CompileText(0, code);
    const bool pixel = CompileText(1, code);
    return vertex && pixel;
}

bool TDevShader::CompileBuffer(uint8_t stage, std::span<const uint8_t> buffer)
{
    const std::string text(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    return CompileText(stage, text);
}

// T3DEngine

bool T3DEngine::IsAvailable()
{
    return true;
}

T3DEngine* GetEngine()
{
    T3DEngine* engine = GEngine.load(std::memory_order_acquire);
    if (engine)
        return engine;
    std::lock_guard guard(EngineLock());
    // Another thread may have made the engine while this one waited, so look again under the lock.
    // CreateEngine runs with the lock held and must not call GetEngine.
    engine = GEngine.load(std::memory_order_relaxed);
    const T3DBackEnd& backEnd = Current3DBackEnd();
    if (!engine && backEnd.CreateEngine) {
        engine = backEnd.CreateEngine().Detach();
        if (engine)
            ExcludeFromLeakReport(engine);  // it lives for the run
        // A null result is stored as well, so the next call tries again.
        GEngine.store(engine, std::memory_order_release);
    }
    return engine;
}

TRef<TDrawOperator> CreateOperatorFromCode(T3DRenderer* renderer, std::string_view code,
                                           uint8_t blendMode, int32_t constantCount)
{
    if (!renderer)
        return nullptr;
    T3DEngine* engine = GetEngine();
    if (!engine)
        return nullptr;
    TRef<TDevShader> shader = engine->CreateDevShader(blendMode, constantCount);
    if (!shader)
        return nullptr;
    shader->Compile(code);
    return shader->CreateOperator(renderer);
}

void InitDev3DCoreModule() {}

void FinishDev3DCoreModule()
{
    std::lock_guard guard(EngineLock());
    // The global is cleared before the engine is freed. Pointers from earlier GetEngine calls are
    // dead afterwards, and a later call would build a new engine.
    T3DEngine* engine = GEngine.exchange(nullptr);
    Free(engine);
}

}  // namespace kov
