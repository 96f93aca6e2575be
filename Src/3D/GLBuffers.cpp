// GLBuffers - the renderer lock, result checks, parameter lists and GPU buffers.
#include "GLBuffers.h"
#include "GLPrivate.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qyExceptions.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <cstring>
#include <mutex>

namespace kov {

namespace {

// Puts OpenGL work behind one recursive lock and builds vertex, index and constant buffers on top
// of it. Each thread tracks its lock depth and current context in thread-local variables, which
// the outermost leave uses to give the context up. A buffer keeps its contents in CPU memory: Map
// opens that memory, the setters write at offsets from a TGLParamsList, and Unmap sends the whole
// block to the GPU, after which Apply or BindTo attaches it. TakeGLResult condenses GL errors into
// one code, which the Check functions log and turn into true for failure.
std::recursive_mutex& RendererMutex()
{
    static std::recursive_mutex lock;
    return lock;
}

thread_local int32_t GRendererLockDepth = 0;
thread_local TGLContext* GThreadContext = nullptr;

// Takes the 0x80000000 base off and shows the rest in hex, then decimal: 0x80000502 leaves 0x502,
// which is 1282.
UnicodeString GLResultCodeText(int32_t result)
{
    const uint32_t c = uint32_t(result) - 0x80000000u;
    return IntToHex(c, 4) + u" " + IntToStr(int32_t(c));
}

}  // namespace

void EnterRendererLock()
{
    RendererMutex().lock();
    ++GRendererLockDepth;
}

void LeaveRendererLock()
{
    KOV_ASSERT_MSG(GRendererLockDepth > 0, "LeaveRendererLock without EnterRendererLock");
    // The context goes while the mutex is still held. A GL context can be current in only one
    // thread, so the next owner of the lock could not take it over if this thread still had it.
    if (--GRendererLockDepth == 0)
        ReleaseThreadGLContext();
    RendererMutex().unlock();
}

bool RendererLockHeld()
{
    return GRendererLockDepth > 0;
}

// Opens the lock completely, however deeply this thread has nested it: at depth 3 it leaves three
// times, and the destructor enters three times. At depth 0 both do nothing.
TRendererUnlock::TRendererUnlock() : FDepth(GRendererLockDepth)
{
    for (int32_t i = 0; i < FDepth; ++i)
        LeaveRendererLock();
}

// Restores the depth but not the context, which the last leave released; GL work after this point
// needs Activate again.
TRendererUnlock::~TRendererUnlock()
{
    for (int32_t i = 0; i < FDepth; ++i)
        EnterRendererLock();
}

TGLContext* ThreadGLContext()
{
    return GThreadContext;
}

// Only records the pointer, taking no reference and making nothing current. The context must stay
// alive until ReleaseThreadGLContext has run on this thread.
void SetThreadGLContext(TGLContext* context)
{
    GThreadContext = context;
}

void ReleaseThreadGLContext()
{
    if (GThreadContext) {
        GThreadContext->ReleaseCurrent();
        GThreadContext = nullptr;
    }
}

void WriteGLLog(const UnicodeString& line)
{
    GetLog()->WriteLine(line);
}

void WriteGLDebug(const UnicodeString& text, int32_t n)
{
    DebugOutput(text, n == kNoGLDebugNumber ? kNoLogNumber : n);
}

bool CheckGLResult(int32_t result)
{
    if (result == kGLOk)
        return false;
    WriteGLLog(u"DX11Wrapper err = " + GLResultCodeText(result));
    WriteGLDebug(u"DX11Wrapper err = ", int32_t(uint32_t(result) - 0x80000000u));
    return true;
}

// Same sense as CheckGLResult, true for failure, but writes to the log only and not to the debug
// output.
bool CheckGLError(int32_t result)
{
    if (result == kGLOk)
        return false;
    WriteGLLog(u"DX11Error code= " + IntToStr(int32_t(uint32_t(result) - 0x80000000u)));
    return true;
}

// Returns the first error found and drops the later ones. The limit of 16 reads ends the loop even
// if GetError never reports GL_NO_ERROR.
int32_t TakeGLResult(const TGLFunctions& gl)
{
    int32_t result = kGLOk;
    // The error flags are drained so that the next check sees only its own errors.
    for (int guard = 0; guard < 16; ++guard) {
        const GLenum e = gl.GetError();
        if (e == GL_NO_ERROR)
            break;
        if (result == kGLOk)
            result = GLErrorResult(e);
    }
    return result;
}

// Parameter lists

int32_t GLParamSize(uint8_t kind)
{
    switch (kind) {
    case glpt_Float: return 4;
    case glpt_Vector2: return 8;
    case glpt_Vector3: return 12;
    case glpt_Vector4: return 16;
    case glpt_Matrix: return 64;
    case glpt_Word: return 2;
    }
    KOV_ASSERT_MSG(false, "GLParamSize: invalid parameter type");
    return 0;
}

int32_t GLParamComponents(uint8_t kind)
{
    KOV_ASSERT_MSG(kind <= glpt_Vector4, "GLParamComponents: no vertex element type");
    // Relies on the float and vector kinds being numbered 0 to 3 by component count, so
    // glpt_Vector3 gives 3.
    return kind + 1;
}

// Lays the parameters out back to back without padding. Vector4, Vector2, Float gives offsets 0,
// 16, 24 and a closing 28, which is also Size. Missing names stay empty and surplus names are
// ignored.
void TGLParamsList::Init(std::span<const TGLParamType> kinds, std::span<const std::string_view> names)
{
    Count = int32_t(kinds.size());
    Kinds.assign(kinds.begin(), kinds.end());
    Names.assign(size_t(Count), std::string());
    for (size_t i = 0; i < kinds.size() && i < names.size(); ++i)
        Names[i] = std::string(names[i]);
    // The extra entry lets GetParamPtr compute the last parameter's size as a difference, like the
    // others.
    Offsets.assign(size_t(Count) + 1, 0);
    int32_t sum = 0;
    for (int32_t i = 0; i < Count; ++i) {
        Offsets[size_t(i)] = sum;
        sum += GLParamSize(Kinds[size_t(i)]);
    }
    Offsets[size_t(Count)] = sum;
    Size = sum;
}

// Buffers

namespace {

int32_t GLBufferByteWidth(uint32_t bindFlags, int32_t byteWidth)
{
    // Constant buffers are rounded up to whole blocks of 64 bytes: 28 becomes 64, 64 stays, 65
    // becomes 128.
    if (bindFlags == bfConstantBuffer)
        return (byteWidth + 63) / 64 * 64;
    return byteWidth;
}

}  // namespace

int32_t CreateGLBuffer(TGLDevice* device, uint32_t bindFlags, int32_t byteWidth,
                       uint32_t& buffer)
{
    buffer = 0;
    if (!device || byteWidth <= 0)
        return kGLFalse;
    TRendererLock lock;
    if (!device->Activate())
        return kGLFail;
    const TGLFunctions& gl = device->GL();
    // Clears errors left by earlier calls, so that the result below speaks for this buffer alone.
    TakeGLResult(gl);
    GLuint name = 0;
    gl.GenBuffers(1, &name);
    // Uploads go through the copy-write target: it needs no vertex array bound.
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, name);
    // The null pointer only reserves the store; its contents are undefined until the first Unmap.
    gl.BufferData(GL_COPY_WRITE_BUFFER, GLBufferByteWidth(bindFlags, byteWidth), nullptr,
                  GL_DYNAMIC_DRAW);
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
    const int32_t result = TakeGLResult(gl);
    if (result != kGLOk) {
        gl.DeleteBuffers(1, &name);
        return result;
    }
    buffer = name;
    return kGLOk;
}

// Holds a reference so that the device is still there when a derived Dispose deletes its GL
// objects.
TGLResource::TGLResource(TGLDevice* device) : Device(device)
{
    TRefObject::AddRef(device);
}

void TGLResource::Dispose()
{
    FreeAndNil(Device);
    TRefObject::Dispose();
}

TGLBuffer::TGLBuffer(TGLDevice* device, const TGLParamsList& params, uint32_t bindFlags,
                     int32_t capacity)
    : TGLResource(device)
{
    Params = params;
    BindFlags = bindFlags;
    Capacity = std::max(capacity, 1);
    // Multiplied in 64 bits so the check can see an overflow: 64 bytes times 40,000,000 elements
    // is 2,560,000,000, above INT32_MAX.
    const int64_t bytes = int64_t(Params.Size) * Capacity;
    KOV_ASSERT_MSG(bytes <= INT32_MAX, "TGLBuffer: buffer too large");
    Valid = !CheckGLError(CreateGLBuffer(device, bindFlags, int32_t(bytes), Buffer));
    // The CPU copy has the same rounded size as the GPU store, because Unmap uploads all of it.
    if (Valid)
        FMemory.assign(size_t(GLBufferByteWidth(bindFlags, int32_t(bytes))), 0);
}

// The GL buffer is deleted before the base class gives up Device, which is needed for the call.
void TGLBuffer::Dispose()
{
    Valid = false;
    if (Buffer && Device) {
        TRendererLock lock;
        if (Device->Activate())
            Device->GL().DeleteBuffers(1, &Buffer);
    }
    Buffer = 0;
    FMapped = nullptr;
    TGLResource::Dispose();
}

// Makes no GL call. The memory still holds what was written before, so only changed parameters
// need writing. A second Map before Unmap returns false.
bool TGLBuffer::Map()
{
    if (!Valid || FMapped || !Device)
        return false;
    TRendererLock lock;
    FMapped = FMemory.data();
    return true;
}

bool TGLBuffer::Unmap()
{
    if (!Valid || !FMapped || !Device)
        return false;
    TRendererLock lock;
    // Cleared before Activate, so the mapping ends even when the upload fails; the data stays in
    // FMemory and goes up with the next successful Unmap.
    FMapped = nullptr;
    if (!Device->Activate())
        return false;
    const TGLFunctions& gl = Device->GL();
    // A whole new store each time: the GL need not wait for draws that still read the old one.
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, Buffer);
    gl.BufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(FMemory.size()), FMemory.data(),
                  GL_DYNAMIC_DRAW);
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return !CheckGLResult(TakeGLResult(gl));
}

// Points at the parameter in the first element and returns its size in bytes, or 0 with a nil
// pointer when the buffer is not mapped or the index is out of range.
int32_t TGLBuffer::GetParamPtr(int32_t index, uint8_t*& ptr)
{
    ptr = nullptr;
    if (!FMapped || index < 0 || index >= Params.Count)
        return 0;
    ptr = FMapped + Params.Offsets[size_t(index)];
    return Params.Offsets[size_t(index) + 1] - Params.Offsets[size_t(index)];
}

// Constant buffers

TGLConstantBuffer::TGLConstantBuffer(TGLDevice* device, const TGLParamsList& params)
    : TGLBuffer(device, params, bfConstantBuffer, 1)
{
}

// Binds nothing: a uniform buffer needs a binding number, which BindTo takes.
bool TGLConstantBuffer::Apply()
{
    return Valid;
}

bool TGLConstantBuffer::BindTo(uint32_t binding)
{
    if (!Valid || !Device)
        return false;
    TRendererLock lock;
    if (!Device->Activate())
        return false;
    Device->GL().BindBufferBase(GL_UNIFORM_BUFFER, binding, Buffer);
    return true;
}

namespace {

// The parameter's address when it exists with the kind; nil otherwise.
uint8_t* ConstantParam(TGLConstantBuffer& b, int32_t index, TGLParamType kind)
{
    uint8_t* ptr = nullptr;
    const int32_t size = b.GetParamPtr(index, ptr);
    // The size is tested first because a bad index yields 0 and must not reach Kinds.
    if (size <= 0 || b.Params.Kinds[size_t(index)] != kind)
        return nullptr;
    return ptr;
}

}  // namespace

// Needs a mapped buffer, like the other setters, and a parameter of exactly this kind; otherwise
// the assertion fails. The value reaches the GPU with the next Unmap.
void TGLConstantBuffer::SetMatrix(int32_t index, const TMatrix4& m, bool transpose)
{
    uint8_t* ptr = ConstantParam(*this, index, glpt_Matrix);
    KOV_ASSERT_MSG(ptr != nullptr, "TDXConstantBuffer.SetMatrix: Invalid Parameters");
    const TMatrix4 value = transpose ? TransposeMatrix4(m) : m;
    std::memcpy(ptr, value.M, sizeof value.M);
}

void TGLConstantBuffer::SetFloat(int32_t index, float value)
{
    uint8_t* ptr = ConstantParam(*this, index, glpt_Float);
    KOV_ASSERT_MSG(ptr != nullptr, "TGLConstantBuffer.SetFloat: Invalid Parameters");
    std::memcpy(ptr, &value, 4);
}

void TGLConstantBuffer::SetFloat2(int32_t index, const float* values)
{
    uint8_t* ptr = ConstantParam(*this, index, glpt_Vector2);
    KOV_ASSERT_MSG(ptr != nullptr, "TGLConstantBuffer.SetFloat2: Invalid Parameters");
    std::memcpy(ptr, values, 8);
}

void TGLConstantBuffer::SetFloat3(int32_t index, const float* values)
{
    uint8_t* ptr = ConstantParam(*this, index, glpt_Vector3);
    KOV_ASSERT_MSG(ptr != nullptr, "TGLConstantBuffer.SetFloat3: Invalid Parameters");
    std::memcpy(ptr, values, 12);
}

void TGLConstantBuffer::SetFloat4(int32_t index, const float* values)
{
    uint8_t* ptr = ConstantParam(*this, index, glpt_Vector4);
    KOV_ASSERT_MSG(ptr != nullptr, "TGLConstantBuffer.SetFloat4: Invalid Parameters");
    std::memcpy(ptr, values, 16);
}

// Vertex and index buffers

TGLVertexBuffer::TGLVertexBuffer(TGLDevice* device, const TGLParamsList& params,
                                 int32_t capacity)
    : TGLBuffer(device, params, bfVertexBuffer, capacity)
{
}

bool TGLVertexBuffer::Apply()
{
    if (!Valid || !Device)
        return false;
    TRendererLock lock;
    if (!Device->Activate())
        return false;
    const TGLFunctions& gl = Device->GL();
    // Must come before the loop: VertexAttribPointer ties each attribute to the buffer bound here
    // and reads its pointer argument as a byte offset into it. Parameter i becomes attribute
    // location i.
    gl.BindBuffer(GL_ARRAY_BUFFER, Buffer);
    for (int32_t i = 0; i < Params.Count; ++i) {
        gl.VertexAttribPointer(GLuint(i), GLParamComponents(Params.Kinds[size_t(i)]), GL_FLOAT,
                               GL_FALSE, Params.Size,
                               reinterpret_cast<const void*>(uintptr_t(Params.Offsets[size_t(i)])));
        gl.EnableVertexAttribArray(GLuint(i));
    }
    return true;
}

// Writes one parameter of consecutive vertices, stepping Params.Size bytes each time, so the other
// parameters stay untouched. Returns how many were written.
int32_t TGLVertexBuffer::SetElements(int32_t start, int32_t param,
                                     std::span<const TVector4F> values, int32_t maxCount)
{
    if (!FMapped || param < 0 || param >= Params.Count ||
        Params.Kinds[size_t(param)] != glpt_Vector4 || start < 0)
        return 0;
    // With capacity 100 and start 98, five values are cut to 2. A start beyond the capacity makes
    // n negative: the loop is skipped and 0 returned.
    const int32_t n = std::min({int32_t(values.size()), maxCount, Capacity - start});
    for (int32_t k = 0; k < n; ++k)
        std::memcpy(FMapped + int64_t(start + k) * Params.Size + Params.Offsets[size_t(param)],
                    &values[size_t(k)], sizeof(TVector4F));
    return std::max(n, 0);
}

namespace {

TGLParamsList IndexParams()
{
    TGLParamsList p;
    const TGLParamType kinds[] = {glpt_Word};
    p.Init(kinds);
    return p;
}

}  // namespace

// Each element is a single 16-bit word, so capacity counts indices.
TGLIndexBuffer::TGLIndexBuffer(TGLDevice* device, int32_t capacity)
    : TGLBuffer(device, IndexParams(), bfIndexBuffer, capacity)
{
}

bool TGLIndexBuffer::Apply()
{
    if (!Valid || !Device)
        return false;
    TRendererLock lock;
    if (!Device->Activate())
        return false;
    // GL keeps this binding in the current vertex array object, so the intended one has to be
    // bound by now.
    Device->GL().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, Buffer);
    return true;
}

int32_t TGLIndexBuffer::SetIndices(int32_t start, std::span<const uint16_t> values,
                                   int32_t maxCount)
{
    if (!Valid || !FMapped || start < 0)
        return 0;
    const int32_t n = std::min({int32_t(values.size()), maxCount, Capacity - start});
    // A negative n would turn into a huge size_t in the copy below.
    if (n <= 0)
        return 0;
    std::memcpy(FMapped + int64_t(start) * 2, values.data(), size_t(n) * 2);
    return n;
}

}  // namespace kov
