// GLBuffers - the renderer lock, the checks that turn failed GL results into log lines, typed
// parameter lists, and the dynamic GPU buffers (constant, vertex and index buffers).
//
// Every GL call of the 3D layer runs with the renderer lock held: one process-wide re-entrant
// lock. The holder makes a device's context current on its own thread (TGLDevice::Activate);
// the outermost leave releases it, so the next holder, on any thread, can take it. Buffers are
// rewritten whole: Map hands out CPU memory, Unmap uploads it all. Buffers belong to their
// creator; each keeps its device alive.
#pragma once
#include "Dev3DCore.h"
#include "GLClasses.h"
#include "SysObj.h"
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kov {

class TGLContext;

void EnterRendererLock();
void LeaveRendererLock();
// True when the calling thread holds the renderer lock.
bool RendererLockHeld();

class TRendererLock {
public:
    TRendererLock() { EnterRendererLock(); }
    ~TRendererLock() { LeaveRendererLock(); }
    TRendererLock(const TRendererLock&) = delete;
    TRendererLock& operator=(const TRendererLock&) = delete;
};

// Lets go of every level of the renderer lock the calling thread holds and takes as many back
// when it ends (the context is made current again by the next GL call). A thread that waits for
// another thread holds none of the renderer while it waits: the other thread (a video worker
// writing its planes, a worker being joined) may need it, and the lock is re-entrant, so
// leaving one level would still hold it when the caller's caller took it too.
class TRendererUnlock {
public:
    TRendererUnlock();
    ~TRendererUnlock();
    TRendererUnlock(const TRendererUnlock&) = delete;
    TRendererUnlock& operator=(const TRendererUnlock&) = delete;
    // The levels let go (0: the thread held none).
    int32_t Depth() const { return FDepth; }

private:
    int32_t FDepth;
};

// The context current on this thread through the lock (nil when none), and its bookkeeping:
// TGLDevice uses these; ReleaseThreadGLContext unbinds it now (before a platform call that
// makes contexts current by itself).
TGLContext* ThreadGLContext();
void SetThreadGLContext(TGLContext* context);
void ReleaseThreadGLContext();

// Result codes in the COM style the log lines speak: failures have the top bit set, the rest
// is the platform's error number (a GL or EGL error, 4005 hexadecimal for a plain failure).
constexpr int32_t kGLOk = 0;
constexpr int32_t kGLFalse = 1;
constexpr int32_t kGLFail = int32_t(0x80004005);
constexpr int32_t kGLNotImpl = int32_t(0x80004001);
inline int32_t GLErrorResult(uint32_t platformError)
{
    return platformError ? int32_t(0x80000000u | platformError) : kGLOk;
}

// A non-zero result writes "DX11Wrapper err = " with the code C (result minus 80000000
// hexadecimal) in at least four hexadecimal digits, a blank and C in decimal to the log, and
// the text and C to the debugger output. True for a failure (S_FALSE included).
bool CheckGLResult(int32_t result);
// A non-zero result writes "DX11Error code= " and C in decimal. True for a failure.
bool CheckGLError(int32_t result);

// The number that WriteGLDebug leaves out.
constexpr int32_t kNoGLDebugNumber = INT32_MIN;
// Writes a line to the program log (and nothing else).
void WriteGLLog(const UnicodeString& line);
// Sends text and n to the debugger output.
void WriteGLDebug(const UnicodeString& text, int32_t n);

// One parameter of a vertex layout or a constant buffer.
enum TGLParamType : uint8_t {
    glpt_Float = 0,    // 4 bytes
    glpt_Vector2 = 1,  // 8
    glpt_Vector3 = 2,  // 12
    glpt_Vector4 = 3,  // 16
    glpt_Matrix = 4,   // 64 (constant buffers only)
    glpt_Word = 5,     // 2 (index buffers only)
};
// The size in bytes; another value is an assertion failure.
int32_t GLParamSize(uint8_t kind);
// Components of a vertex element (1 to 4); another kind is an assertion failure.
int32_t GLParamComponents(uint8_t kind);

struct TGLParamsList {
    std::vector<TGLParamType> Kinds;
    std::vector<std::string> Names;  // vertex attribute names; may be empty
    std::vector<int32_t> Offsets;    // Count + 1 entries; the last is the total
    int32_t Count = 0;
    int32_t Size = 0;  // total bytes: the stride of a vertex buffer

    // Offsets are running sums without gaps; names are taken while there are any.
    void Init(std::span<const TGLParamType> kinds, std::span<const std::string_view> names = {});
};

// A GL object's holder. It keeps its device (and so the context) alive until it goes.
class TGLResource : public TRefObject {
public:
    explicit TGLResource(TGLDevice* device);
    void Dispose() override;  // drops the device reference
    TGLDevice* Device = nullptr;  // one reference held
    bool Valid = false;
    // Makes the resource current for the next draw.
    virtual bool Apply() = 0;
};

// Bind flags.
enum : uint32_t { bfVertexBuffer = 1, bfIndexBuffer = 2, bfConstantBuffer = 4 };

// Makes a GL buffer of byteWidth bytes (constant buffers rounded up to 64). S_FALSE without a
// device or with a width below 1; otherwise the GL's result.
int32_t CreateGLBuffer(TGLDevice* device, uint32_t bindFlags, int32_t byteWidth,
                       uint32_t& buffer);

class TGLBuffer : public TGLResource {
public:
    // capacity: elements of params.Size bytes, at least 1. Valid when the buffer was made.
    TGLBuffer(TGLDevice* device, const TGLParamsList& params, uint32_t bindFlags,
              int32_t capacity);
    void Dispose() override;

    // Opens the whole buffer for writing (its old content has no meaning). False unless valid,
    // not mapped and with a device.
    bool Map();
    // Uploads everything and closes it. False unless valid, mapped and with a device.
    bool Unmap();
    bool IsMapped() const { return FMapped != nullptr; }
    // While mapped: the address of parameter index and its size; otherwise nil and 0.
    int32_t GetParamPtr(int32_t index, uint8_t*& ptr);

    TGLParamsList Params;
    uint32_t BindFlags = 0;
    int32_t Capacity = 0;
    uint32_t Buffer = 0;  // the GL name
    int32_t ByteWidth() const { return int32_t(FMemory.size()); }

protected:
    uint8_t* FMapped = nullptr;
    std::vector<uint8_t> FMemory;  // what Map hands out and Unmap uploads
};

class TGLConstantBuffer : public TGLBuffer {
public:
    TGLConstantBuffer(TGLDevice* device, const TGLParamsList& params);
    bool Apply() override;  // the valid flag: the shaders that hold it bind it
    // Binds the buffer to a uniform-buffer binding point.
    bool BindTo(uint32_t binding);

    // The parameter must exist and be a matrix ("TDXConstantBuffer.SetMatrix: Invalid
    // Parameters" otherwise); writes its transpose when asked.
    void SetMatrix(int32_t index, const TMatrix4& m, bool transpose);
    // The parameter must be of the matching kind (assertion failure otherwise).
    void SetFloat(int32_t index, float value);
    void SetFloat2(int32_t index, const float* values);
    void SetFloat3(int32_t index, const float* values);
    void SetFloat4(int32_t index, const float* values);
};

class TGLVertexBuffer : public TGLBuffer {
public:
    TGLVertexBuffer(TGLDevice* device, const TGLParamsList& params, int32_t capacity);
    // Binds it as the vertex source; parameter i feeds vertex attribute i.
    bool Apply() override;
    // Writes values[k] into parameter param of element start + k while mapped; parameter must
    // be a four-float one. Answers how many were written.
    int32_t SetElements(int32_t start, int32_t param, std::span<const TVector4F> values,
                        int32_t maxCount);
};

class TGLIndexBuffer : public TGLBuffer {
public:
    TGLIndexBuffer(TGLDevice* device, int32_t capacity);
    bool Apply() override;  // binds it as the index source of triangle lists
    int32_t SetIndices(int32_t start, std::span<const uint16_t> values, int32_t maxCount);
};

}  // namespace kov
