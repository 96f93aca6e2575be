// GLTextures - textures, surfaces, lock bitmaps, the surface memory pool and vertex lists of the
// OpenGL back end.
#include "GLWrapper.h"
#include "GLClasses.h"
#include "GLPrivate.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qyExceptions.h"
#include <algorithm>
#include <climits>
#include <cstring>

namespace kov {

namespace {

// The largest lock: a bigger rectangle is no texture upload.
constexpr int64_t kMaxSurfaceLockBytes = int64_t(1) << 30;

// The arguments a TexImage call takes for one kind. Unlock and WriteRects look up the same row, so
// an upload uses the format and type the storage was made with.
struct TGLTexFormat {
    GLint Internal;
    GLenum Format;
    GLenum Type;
    int32_t BytesPerPixel;
};

// What the GL keeps and takes for each kind. "A8R8G8B8" is B, G, R, A in memory (the GL's BGRA
// bytes), "B5G6R5" has red in the top five bits (the GL's 5-6-5), "A16R16G16B16" is B, G, R, A
// words. Images, which the system uploads all the time, ask for an unsized RGBA store: the GL
// then keeps the texels in the order they arrive in, and an upload is a plain copy. With the
// sized RGBA8 store, Mesa keeps R, G, B, A and reorders every texel of every upload, which
// costs five times the copy. The 8-bit render targets are made the same way: llvmpipe draws
// screen-aligned pictures into B, G, R, A targets on a fast path of its own (a copy or a
// per-row blend instead of its shader pipeline), and the read-back is a plain copy too.
TGLTexFormat GLTexFormatOf(uint8_t kind)
{
    switch (kind) {
    case tkAlpha8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1};
    case tkRGB565: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    case tkRenderTarget16: return {GL_RGBA16, GL_BGRA, GL_UNSIGNED_SHORT, 8};
    case tkLuma16: return {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2};
    case tkRG8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2};
    default: return {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4};
    }
}

// Must stay in step with GLTexFormatOf: Lock lays out its rows in this format, and Unlock hands
// the same bytes to the GL under the other function's format and type. For tkRGB565 both sides
// mean two bytes per pixel. A kind changed in only one switch would upload misread texels.
TPixelFormat* SurfacePixelFormatOf(uint8_t kind)
{
    switch (kind) {
    case tkAlpha8: return A8;
    case tkRGB565: return B5G6R5;
    case tkRenderTarget16: return A16R16G16B16;
    case tkLuma16: return Y16;
    case tkRG8: return GetPixelFormatByText(u"G8R8");  // a lookup: formats go at the imaging end
    default: return A8R8G8B8;
    }
}

int32_t FullMipLevels(int32_t width, int32_t height)
{
    // Counts the halvings of the longer side down to 1, plus the base level. 300 x 200 goes 300,
    // 150, 75, 37, 18, 9, 4, 2, 1 and gives 9 levels; a side of 1 or less gives 1.
    int32_t levels = 1;
    for (int32_t m = std::max(width, height); m > 1; m >>= 1)
        ++levels;
    return levels;
}

// A surface's lock bitmap: its rows lie in a pool item that goes back to the pool at Unlock.
// Freed without Unlock, it frees the item.
class TSurfLockBitmap final : public TSysBitmap {
    KOV_BITMAP_CLASS()
public:
    TSurfLockBitmap(TSize size, TPixelFormat* format, TScanLines rows, int32_t pitch,
                    TPoolItem* item)
        : TSysBitmap(size, format, std::move(rows), pitch), PoolItem(item)
    {
    }
    void Dispose() override
    {
        // Unlock sets PoolItem to null after handing the item back, so an item is either freed
        // here or returned to the pool, not both.
        FreeAndNil(PoolItem);
        TSysBitmap::Dispose();
    }
    TPoolItem* PoolItem;  // owned until handed back
};

const TBitmapClassInfo TSurfLockBitmap::ClassInfo{"TSurfLockBitmap", &TSysBitmap::ClassInfo};

// Builds the row pointers of a top-down block without gaps between its rows. The pointers borrow
// base, so the block must outlive each bitmap made over them. A height of zero or less gives no
// rows.
TScanLines RowsOver(uint8_t* base, int32_t height, size_t rowBytes)
{
    TScanLines rows(size_t(std::max(height, 0)));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = base + y * rowBytes;
    return rows;
}

// How the GL reads a bitmap's rows in place: the format and the unpack settings that step
// from row to row by the bitmap's pitch.
struct TGLRowsLayout {
    GLenum Format = 0;
    int32_t BytesPerPixel = 0;
    GLint RowLength = 0;
    GLint Alignment = 1;
};

// The distance between the rows of bitmap when they lie evenly spaced top-down in one block:
// its pitch, or for a bitmap that states none (a wrapper of a decoded picture, say) the step
// its row pointers show; 0 when the rows lie otherwise.
int64_t EvenRowStep(const TSysBitmap* bitmap)
{
    if (bitmap->Pitch() != 0)
        return bitmap->Pitch();
    // Without a stated pitch the row pointers decide. Fewer than two rows show no step, so the
    // width in bytes stands in for it; otherwise the first gap is taken and every later gap must
    // equal it. Bottom-up rows give a negative step, which GLRowsLayoutOf refuses.
    const TScanLines& rows = bitmap->GetScanLines();
    if (rows.size() < 2)
        return int64_t(bitmap->Width()) * bitmap->PixelFormat()->BytesPerPixel;
    // As addresses: the rows need not lie in one block for the comparison to be made.
    auto gap = [&](size_t y) {
        return int64_t(reinterpret_cast<uintptr_t>(rows[y]) -
                       reinterpret_cast<uintptr_t>(rows[y - 1]));
    };
    const int64_t step = gap(1);
    for (size_t y = 2; y < rows.size(); ++y)
        if (gap(y) != step)
            return 0;
    return step;
}

// False when the GL cannot read bitmap's rows as they lie: another pixel format, rows not
// evenly spaced top-down, or a pitch no unpack setting steps by.
bool GLRowsLayoutOf(const TSysBitmap* bitmap, TGLRowsLayout& layout)
{
    const TPixelFormat* f = bitmap->PixelFormat();
    if (f == A8R8G8B8 || f == A8r8g8b8)
        layout.Format = GL_BGRA;
    else if (f == A8B8G8R8 || f == A8b8g8r8)
        layout.Format = GL_RGBA;
    else if (f == R8G8B8)
        layout.Format = GL_BGR;
    else if (f == B8G8R8)
        layout.Format = GL_RGB;
    else
        return false;
    layout.BytesPerPixel = f->BytesPerPixel;
    const int64_t step = EvenRowStep(bitmap);
    if (step <= 0 || step > INT32_MAX)
        return false;
    const int32_t pitch = int32_t(step);
    // The GL steps rows by RowLength x bytes rounded up to Alignment.
    const int32_t length = pitch / layout.BytesPerPixel;
    if (length < bitmap->Width())
        return false;
    // Looks for an alignment that rounds the packed row up to exactly the pitch. At 3 bytes per
    // pixel, a pitch of 20 gives length 6 and 18 bytes: alignment 8 rounds to 24, alignment 4 to
    // 20, so 4 is taken. At 4 bytes per pixel, a pitch of 22 gives 20 bytes, which no alignment
    // turns into 22, and the bitmap is refused.
    for (const GLint a : {8, 4, 2, 1}) {
        const int32_t bytes = length * layout.BytesPerPixel;
        if ((bytes + a - 1) / a * a == pitch) {
            layout.RowLength = length;
            layout.Alignment = a;
            return true;
        }
    }
    return false;
}

// Reads the pixels of framebuffer into the pixel-pack buffer of a read-back texture.
void ReadFramebufferInto(const TGLFunctions& gl, uint32_t framebuffer, TGLTexture* copy,
                         int32_t width, int32_t height)
{
    // The read framebuffer stays bound to this one on return, which is why CopyTo calls
    // BindCurrentTargets when it is done with the pixels.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, copy->TextureName);
    // Alignment 1 and row length 0 pack the rows without gaps, width * 4 bytes each. CopyTo lays
    // its row pointers over the mapped buffer with just that step.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    // With a pixel-pack buffer bound, the last argument is an offset into that buffer, so null
    // means its start and not a missing destination. The buffer must hold width * height * 4
    // bytes, or the GL reports an error instead of reading.
    gl.ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

}  // namespace

// Pool

void TSurfMemoryPool::Dispose()
{
    // Frees only the items that lie in the pool at this moment. One that is out with a lock bitmap
    // belongs to that bitmap until Unlock brings it back.
    for (TPoolItem* item : FItems)
        Free(item);
    FItems.clear();
    TRefObject::Dispose();
}

// Takes the item released last, or makes a new one when none is free. The pool has no lock of its
// own: Lock and Unlock call it while they hold the renderer lock.
TPoolItem* TSurfMemoryPool::Acquire(size_t size)
{
    TPoolItem* item = nullptr;
    if (!FItems.empty()) {
        item = FItems.back();
        FItems.pop_back();
    } else {
        item = new TPoolItem;
        ExcludeFromLeakReport(item);  // pool memory lives for the run
    }
    // The buffer is resized but not cleared, so a reused item can still show bytes of an earlier
    // lock. Whoever locks a surface has to write every pixel that matters.
    item->Buffer.resize(size);
    return item;
}

void TSurfMemoryPool::Release(TPoolItem* item)
{
    if (item)
        FItems.push_back(item);
}

// Texture

TGLTexture::TGLTexture(TGLRenderer* renderer, int32_t width, int32_t height, int32_t depth,
                       uint8_t kind, bool mipChain)
    : Renderer(renderer), Width(width), Height(height), Depth(depth), MipChain(mipChain)
{
    KOV_ASSERT_MSG(renderer != nullptr, "TGLTexture.Create: Renderer=nil");
    KOV_ASSERT_MSG(renderer->IsCreated(), "TGLTexture.Create: Renderer not created");
    Kind = kind;
    // The slices of a volume count as stacked on top of each other: 16 x 16 with depth 16 gives a
    // size of 16 x 256.
    Size = {width, height * depth};
    // A failure here does not stop construction. The texture then has TextureName 0, and the later
    // calls of CreateResources, from Restore, Unlock, WriteRects or CopyTo, try again.
    CreateResources();
    renderer->Textures.push_back(this);
}

void TGLTexture::Dispose()
{
    // Comes first because it reaches the GL through Renderer, which is set to null below. The
    // renderer lists this texture by plain pointer, so it has to leave the list before the object
    // goes.
    ReleaseResources();
    if (Renderer) {
        auto& list = Renderer->Textures;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        Renderer->ForgetTexture(this);
        Renderer = nullptr;
    }
    // The surfaces belong to the texture and point back to it, so a pointer obtained from
    // GetSurface is dead after this.
    for (T3DSurface* s : Surfaces)
        Free(s);
    Surfaces.clear();
    T3DTexture::Dispose();
}

// Makes whatever is still missing and keeps what exists, so callers can run it before each use.
// Storage and framebuffer are tested separately: a render target whose framebuffer failed keeps
// its texture, and the next call tries only the framebuffer again.
void TGLTexture::CreateResources()
{
    if (!Renderer || !Renderer->IsCreated())
        return;
    // Unlock, WriteRects and CopyTo already hold the renderer lock when they call this, so the
    // lock has to allow nesting on one thread.
    TRendererLock lock;
    if (!Renderer->ActivateDevice())
        return;
    const TGLFunctions& gl = Renderer->GLDevice()->GL();
    // Takes away errors left by earlier GL calls, so that the check after the storage is made
    // judges this creation alone.
    TakeGLResult(gl);
    if (Width <= 0 || Height <= 0 || Depth <= 0)
        return;
    const TGLTexFormat f = GLTexFormatOf(Kind);
    if (!TextureName) {
        Opaque = false;  // new storage holds nothing known
        // A read-back texture is no GL texture but a pixel-pack buffer with 4 bytes per pixel, so
        // TextureName holds a buffer name for this kind. Every place that binds or deletes it must
        // look at Kind first.
        if (Kind == tkReadBack) {
            gl.GenBuffers(1, &TextureName);
            gl.BindBuffer(GL_PIXEL_PACK_BUFFER, TextureName);
            gl.BufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(int64_t(Width) * Height * 4), nullptr,
                          GL_STREAM_READ);
            gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            Levels = 1;
        } else if (Kind == tkVolume) {
            gl.GenTextures(1, &TextureName);
            gl.BindTexture(GL_TEXTURE_3D, TextureName);
            gl.TexImage3D(GL_TEXTURE_3D, 0, f.Internal, Width, Height, Depth, 0, f.Format, f.Type,
                          nullptr);
            gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
            gl.BindTexture(GL_TEXTURE_3D, 0);
            Levels = 1;
        } else {
            Levels = Kind == tkImage && MipChain ? FullMipLevels(Width, Height) : 1;
            gl.GenTextures(1, &TextureName);
            gl.BindTexture(GL_TEXTURE_2D, TextureName);
            // Every level gets storage, with sides halved and held at 1 or more: level 8 of 300 x
            // 200 is 1 x 1, though 200 >> 8 is 0.
            for (int32_t l = 0; l < Levels; ++l)
                gl.TexImage2D(GL_TEXTURE_2D, l, f.Internal, std::max(Width >> l, 1),
                              std::max(Height >> l, 1), 0, f.Format, f.Type, nullptr);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
            // The GL's default highest level is 1000. Without this limit a texture with fewer
            // levels than a full chain counts as incomplete under a mipmap filter and cannot be
            // sampled properly.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, Levels - 1);
            gl.BindTexture(GL_TEXTURE_2D, 0);
        }
        if (CheckGLResult(TakeGLResult(gl))) {
            if (Kind == tkReadBack)
                gl.DeleteBuffers(1, &TextureName);
            else
                gl.DeleteTextures(1, &TextureName);
            // Name and level count go back to 0 so that the next call starts afresh instead of
            // using a deleted name.
            TextureName = 0;
            Levels = 0;
            return;
        }
    }
    // Other kinds stop here with HasShaderView untouched: their storage has no defined texels yet,
    // and the flag is set when Unlock, WriteRects or UnlockBox has filled them. A render target is
    // filled by drawing and gets it below.
    if (!IsRenderTargetKind(Kind))
        return;
    if (!Framebuffer) {
        gl.GenFramebuffers(1, &Framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, TextureName,
                                0);
        const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
        int32_t result = TakeGLResult(gl);
        // An incomplete framebuffer raises no GL error by itself, so its status is turned into a
        // failing result for the check that follows.
        if (result == kGLOk && status != GL_FRAMEBUFFER_COMPLETE)
            result = GLErrorResult(status);
        if (CheckGLResult(result)) {
            gl.DeleteFramebuffers(1, &Framebuffer);
            Framebuffer = 0;
        }
        // Making the framebuffer bound it in place of the one being drawn into, so the renderer's
        // targets are bound again, on failure as well.
        Renderer->BindCurrentTargets();
        if (!Framebuffer)
            return;
    }
    HasShaderView = true;
}

void TGLTexture::ReleaseResources()
{
    TRendererLock lock;
    if (Renderer && Renderer->GLDevice() && Renderer->GLDevice()->Activate() &&
        (TextureName || Framebuffer)) {
        const TGLFunctions& gl = Renderer->GLDevice()->GL();
        if (Framebuffer)
            gl.DeleteFramebuffers(1, &Framebuffer);
        if (TextureName) {
            if (Kind == tkReadBack)
                gl.DeleteBuffers(1, &TextureName);
            else
                gl.DeleteTextures(1, &TextureName);
        }
    }
    // The names are cleared even when the device could not be activated and nothing was deleted. A
    // name kept here would make CreateResources believe the storage still exists.
    Framebuffer = 0;
    TextureName = 0;
    HasShaderView = false;
    Levels = 0;
}

// Makes the surface on first request and answers the same pointer from then on; the texture owns
// it and the caller must not free it. Asking for level 3 first gives a list of four with empty
// slots 0 to 2. The level is not compared with Levels here; Unlock and WriteRects do that before
// they upload.
T3DSurface* TGLTexture::GetSurface(int32_t level)
{
    KOV_ASSERT_MSG(level >= 0, "TGLTexture.GetSurface: negative level");
    if (size_t(level) < Surfaces.size() && Surfaces[size_t(level)])
        return Surfaces[size_t(level)];
    T3DSurface* surface;
    if (Kind == tkVolume) {
        auto* volume = new TGLVolumeSurface;
        volume->Texture = this;
        surface = volume;
    } else {
        auto* plain = new TGLSurface(level);
        plain->Texture = this;
        surface = plain;
    }
    if (size_t(level) >= Surfaces.size())
        Surfaces.resize(size_t(level) + 1, nullptr);
    Surfaces[size_t(level)] = surface;
    return surface;
}

void TGLTexture::Restore()
{
    // Brings back the storage only. The old texels are not kept anywhere in this class, so an
    // image has to be written again.
    CreateResources();
}

int32_t TGLTexture::GetLevelCount()
{
    return TextureName ? Levels : 0;
}

// This and the other sampling setters only record values and make no GL call, so they need neither
// a current context nor existing storage.
void TGLTexture::SetAddressMode(uint8_t u, uint8_t v)
{
    AddressU = u;
    AddressV = v;
}

void TGLTexture::GetAddressMode(uint8_t& u, uint8_t& v)
{
    u = AddressU;
    v = AddressV;
}

void TGLTexture::SetFilter(uint8_t filter)
{
    Filter = filter;
}

void TGLTexture::GetFilter(uint8_t& filter)
{
    filter = Filter;
}

void TGLTexture::SetAnisotropic(bool enabled)
{
    Anisotropic = enabled;
}

void TGLTexture::SetMipLodBias(float bias)
{
    MipLodBias = bias;
}

// Surfaces

TSize TGLSurface::GetSize()
{
    return Texture ? Texture->Size : TSize{};
}

TPixelFormat* TGLSurface::GetPixelFormat()
{
    return SurfacePixelFormatOf(Texture ? Texture->Kind : uint8_t(tkRenderTarget));
}

// Gives memory to write into, not the surface's present pixels. Only the size of r counts, since
// Unlock writes from the level's origin. The result is null for an empty rectangle, for one above
// the size limit, or without a created renderer; exactly 2^30 bytes, such as 16384 x 16384 at 4
// bytes, still passes.
TRef<TSysBitmap> TGLSurface::Lock(const TRect& r, uint8_t)
{
    TRendererLock lock;
    if (!Texture || !Texture->Renderer || !Texture->Renderer->IsCreated())
        return nullptr;
    const int32_t w = r.Width(), h = r.Height();
    TPixelFormat* format = GetPixelFormat();
    const int64_t rowBytes = int64_t(w) * format->BytesPerPixel;
    if (w <= 0 || h <= 0 || rowBytes * h > kMaxSurfaceLockBytes)
        return nullptr;
    TPoolItem* item = SurfMemoryPool()->Acquire(size_t(rowBytes * h));
    TScanLines rows = RowsOver(item->Buffer.data(), h, size_t(rowBytes));
    return TRef<TSysBitmap>::Adopt(
        new TSurfLockBitmap({w, h}, format, std::move(rows), int32_t(rowBytes), item));
}

// Uploads the rows of a bitmap that came from Lock and hands its memory back. When the bitmap is
// of another class or was already unlocked, or the renderer is gone, the answer is false and the
// caller's handle stays as it is.
bool TGLSurface::Unlock(TRef<TSysBitmap>& bitmap)
{
    TRendererLock lock;
    auto* locked = dynamic_cast<TSurfLockBitmap*>(bitmap.Get());
    if (!Texture || !Texture->Renderer || !Texture->Renderer->IsCreated() || !locked ||
        !locked->PoolItem)
        return false;
    Texture->CreateResources();
    TGLRenderer* renderer = Texture->Renderer;
    if (Texture->TextureName && renderer->ActivateDevice()) {
        const TGLFunctions& gl = renderer->GLDevice()->GL();
        const TGLTexFormat f = GLTexFormatOf(Texture->Kind);
        const int32_t w = locked->Width(), h = locked->Height();
        const uint8_t* pixels = locked->PoolItem->Buffer.data();
        if (Texture->Kind == tkReadBack) {
            // Limited to the smaller of the lock and the buffer, because BufferSubData past the
            // end of the buffer fails as a whole.
            const int64_t bytes = std::min<int64_t>(int64_t(w) * h * 4,
                                                    int64_t(Texture->Width) * Texture->Height * 4);
            gl.BindBuffer(GL_PIXEL_PACK_BUFFER, Texture->TextureName);
            gl.BufferSubData(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), pixels);
            gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        } else if (Level < Texture->Levels) {
            // The upload starts at the level's origin; what lies outside the level is cut off.
            const int32_t lw = std::max(Texture->Width >> Level, 1);
            const int32_t lh = std::max(Texture->Height >> Level, 1);
            gl.BindTexture(GL_TEXTURE_2D, Texture->TextureName);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // The rows in memory are w pixels apart even when fewer are uploaded. Level 2 of a 100
            // x 50 texture is 25 x 12; from a 32 x 16 lock the GL takes 25 pixels per row and must
            // still step by 32.
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, w);
            gl.TexSubImage2D(GL_TEXTURE_2D, Level, 0, 0, std::min(w, lw), std::min(h, lh),
                             f.Format, f.Type, pixels);
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            gl.BindTexture(GL_TEXTURE_2D, 0);
        }
        CheckGLResult(TakeGLResult(gl));
    }
    // The GL has read the client memory by the time TexSubImage2D returns, so the item can go to
    // the next lock. PoolItem must be null before the handle is dropped, or disposing the bitmap
    // would free an item that the pool also holds.
    SurfMemoryPool()->Release(locked->PoolItem);
    locked->PoolItem = nullptr;
    bitmap.Reset();
    Texture->Opaque = false;
    // A read-back texture has nothing to sample, so for it the answer is false even after its
    // bytes were written.
    Texture->HasShaderView = Texture->TextureName != 0 && Texture->Kind != tkReadBack;
    return Texture->HasShaderView;
}

// Uploads parts of a bitmap straight from its own rows, without the pool copy that Lock and Unlock
// go through. It takes only kinds stored as four 8-bit channels and bitmaps whose rows the GL can
// step through; on false for either reason nothing has been touched and the caller can go by way
// of Lock.
bool TGLSurface::WriteRects(const TSysBitmap* bitmap, std::span<const TSurfaceWrite> parts)
{
    TGLRowsLayout layout;
    if (!bitmap || !Texture || Texture->Kind == tkReadBack || Texture->Kind == tkVolume ||
        GLTexFormatOf(Texture->Kind).Format != GL_BGRA ||
        GLTexFormatOf(Texture->Kind).Type != GL_UNSIGNED_BYTE || !GLRowsLayoutOf(bitmap, layout))
        return false;
    TRendererLock lock;
    if (!Texture->Renderer || !Texture->Renderer->IsCreated())
        return false;
    Texture->CreateResources();
    TGLRenderer* renderer = Texture->Renderer;
    if (!Texture->TextureName || Level >= Texture->Levels || !renderer->ActivateDevice())
        return false;
    const TGLFunctions& gl = renderer->GLDevice()->GL();
    const int32_t lw = std::max(Texture->Width >> Level, 1);
    const int32_t lh = std::max(Texture->Height >> Level, 1);
    gl.BindTexture(GL_TEXTURE_2D, Texture->TextureName);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, layout.Alignment);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, layout.RowLength);
    for (const TSurfaceWrite& part : parts) {
        // Cut to the bitmap, then to the level, moving the other side along.
        int32_t x = part.Source.Left, y = part.Source.Top;
        int32_t w = part.Source.Width(), h = part.Source.Height();
        int32_t dx = part.Dest.X, dy = part.Dest.Y;
        if (!ClipCopyRect(x, y, w, h, dx, dy, bitmap->Size(), {lw, lh}))
            continue;
        // The pointer is the first pixel of the clipped part: for x = 10 in a 3-byte format it
        // lies 30 bytes into row y. The GL then steps by the whole bitmap's row length, so a part
        // needs no copy of its own.
        gl.TexSubImage2D(GL_TEXTURE_2D, Level, dx, dy, w, h, layout.Format, GL_UNSIGNED_BYTE,
                         bitmap->ScanLine(y) + size_t(x) * size_t(layout.BytesPerPixel));
    }
    // The unpack settings belong to the context and not to the texture. Left set, they would skew
    // the next upload that counts on the defaults used here.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    const bool ok = !CheckGLResult(TakeGLResult(gl));
    Texture->HasShaderView = true;
    Texture->Opaque = false;
    return ok;
}

// Brings pixels back in three steps: the framebuffer is read into a pixel-pack buffer, the buffer
// is mapped, and a temporary bitmap over the mapped memory is copied into the caller's. A
// read-back texture skips the first step; images and other kinds without a framebuffer fail.
bool TGLSurface::CopyTo(TSysBitmap* bitmap)
{
    auto* rt = dynamic_cast<T3DSurfaceRT*>(this);
    TGLRenderer* renderer = rt ? rt->Renderer : Texture ? Texture->Renderer : nullptr;
    if (!renderer || !renderer->IsCreated() || !bitmap)
        return false;
    TRendererLock lock;
    TGLTexture* source = nullptr;
    TRect rect;
    bool straight = false;
    if (rt) {
        // Only an offscreen picture can be read back; a window's back buffer cannot.
        if (!renderer->OffscreenTexture || !renderer->BackBufferCopy)
            return false;
        TGLTexture* picture = renderer->OffscreenTexture;
        picture->CreateResources();
        renderer->BackBufferCopy->CreateResources();
        if (!renderer->ActivateDevice() || !picture->Framebuffer ||
            !renderer->BackBufferCopy->TextureName)
            return false;
        rect = {0, 0, renderer->Device() ? renderer->Device()->Bounds().Width() : picture->Width,
                renderer->Device() ? renderer->Device()->Bounds().Height() : picture->Height};
        // The device can be larger than the picture, and reading outside the framebuffer gives
        // undefined pixels. A device of 800 x 600 over a picture of 640 x 480 reads 640 x 480.
        rect.Right = std::min(rect.Right, picture->Width);
        rect.Bottom = std::min(rect.Bottom, picture->Height);
        ReadFramebufferInto(renderer->GLDevice()->GL(), picture->Framebuffer,
                            renderer->BackBufferCopy, rect.Width(), rect.Height());
        source = renderer->BackBufferCopy;
    } else {
        rect = {0, 0, Texture->Width, Texture->Height * Texture->Depth};
        straight = Texture->Kind == tkRenderTarget;
        if (IsRenderTargetKind(Texture->Kind)) {
            // A reference to the renderer's own field: one read-back texture is kept between calls
            // and replaced only when the size differs. Detach passes the new one's reference to
            // that field, so the renderer holds it from then on.
            TGLTexture*& copy = renderer->SurfaceCopy;
            if (!copy || copy->Width != Texture->Width || copy->Height != Texture->Height) {
                FreeAndNil(copy);
                copy = static_cast<TGLTexture*>(
                    renderer
                        ->CreateTexture(tkReadBack, {Texture->Width, Texture->Height},
                                        {Texture->Width, Texture->Height}, false)
                        .Detach());
            }
            Texture->CreateResources();
            if (!copy || !copy->TextureName || !Texture->Framebuffer ||
                !renderer->ActivateDevice())
                return false;
            ReadFramebufferInto(renderer->GLDevice()->GL(), Texture->Framebuffer, copy,
                                rect.Width(), rect.Height());
            source = copy;
        } else if (Texture->Kind == tkReadBack) {
            source = Texture;
        } else {
            CheckGLResult(kGLFail);  // only read-back copies can be mapped
            return false;
        }
    }
    if (!source->TextureName || !renderer->ActivateDevice())
        return false;
    const TGLFunctions& gl = renderer->GLDevice()->GL();
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, source->TextureName);
    const int64_t bytes = int64_t(rect.Width()) * rect.Height() * 4;
    auto* mapped = static_cast<uint8_t*>(
        gl.MapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT));
    if (!mapped) {
        CheckGLResult(TakeGLResult(gl) != kGLOk ? TakeGLResult(gl) : kGLFail);
        gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        renderer->BindCurrentTargets();
        return false;
    }
    {
        // Render targets other than kind 1 hold premultiplied colour (the back buffer too).
        auto view = TRef<TSysBitmap>::Adopt(
            new TSysBitmap({rect.Width(), rect.Height()}, straight ? A8R8G8B8 : A8r8g8b8,
                           RowsOver(mapped, rect.Height(), size_t(rect.Width()) * 4),
                           rect.Width() * 4));
        // The view's rows are the mapped memory itself, so it must be gone before UnmapBuffer; the
        // enclosing block ends its life in time.
        bitmap->CopyRect(rect, view.Get(), {0, 0}, 0);
    }
    gl.UnmapBuffer(GL_PIXEL_PACK_BUFFER);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    renderer->BindCurrentTargets();
    return true;
}

// Volume surfaces

bool TGLVolumeSurface::CopyTo(TSysBitmap*)
{
    return false;
}

TSize TGLVolumeSurface::GetSize()
{
    return {};
}

TPixelFormat* TGLVolumeSurface::GetPixelFormat()
{
    return A8R8G8B8;
}

TRef<TSysBitmap> TGLVolumeSurface::Lock(const TRect&, uint8_t)
{
    // A volume is filled through LockBox and UnlockBox, so the flat lock gives the same null as a
    // lock that failed.
    return nullptr;
}

bool TGLVolumeSurface::Unlock(TRef<TSysBitmap>&)
{
    return false;
}

// Gives a zeroed bitmap with the slices stacked downwards: a box of 16 x 16 x 16 is 16 wide and
// 256 high, and slice 3 starts at row 48. The memory is the surface's single Buffer, so a second
// LockBox invalidates the rows of a bitmap from the first.
TRef<TSysBitmap> TGLVolumeSurface::LockBox(int32_t, int32_t left, int32_t top, int32_t front,
                                           int32_t right, int32_t bottom, int32_t back)
{
    TRendererLock lock;
    if (!Texture || !Texture->Renderer || !Texture->Renderer->IsCreated())
        return nullptr;
    const int32_t w = right - left, h = bottom - top, d = back - front;
    const int64_t rowBytes = int64_t(w) * 4;
    if (w <= 0 || h <= 0 || d <= 0 || rowBytes * h * d > kMaxSurfaceLockBytes)
        return nullptr;
    BoxWidth = w;
    BoxHeight = h;
    BoxDepth = d;
    Buffer.assign(size_t(rowBytes * h * d), 0);
    return TRef<TSysBitmap>::Adopt(new TSysBitmap(
        {w, h * d}, A8R8G8B8, RowsOver(Buffer.data(), h * d, size_t(rowBytes)), int32_t(rowBytes)));
}

bool TGLVolumeSurface::UnlockBox(int32_t, TRef<TSysBitmap>& bitmap)
{
    TRendererLock lock;
    if (!Texture || !Texture->Renderer || !Texture->Renderer->IsCreated())
        return false;
    // The caller's handle is emptied: the bitmap's rows are this surface's buffer.
    bitmap.Reset();
    Texture->CreateResources();
    TGLRenderer* renderer = Texture->Renderer;
    if (!Texture->TextureName || BoxWidth <= 0 || !renderer->ActivateDevice())
        return false;
    const TGLFunctions& gl = renderer->GLDevice()->GL();
    gl.BindTexture(GL_TEXTURE_3D, Texture->TextureName);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.TexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, std::min(BoxWidth, Texture->Width),
                     std::min(BoxHeight, Texture->Height), std::min(BoxDepth, Texture->Depth),
                     GL_BGRA, GL_UNSIGNED_BYTE, Buffer.data());
    gl.BindTexture(GL_TEXTURE_3D, 0);
    const bool ok = !CheckGLResult(TakeGLResult(gl));
    Texture->HasShaderView = ok;
    return ok;
}

// Vertex lists

const TGLParamsList& GLVertexListParams()
{
    // Built once, on first use, and valid for the rest of the run. The order is binding:
    // SetVertices fills elements 0, 1 and 2 as position, texture coordinates and colour.
    static const TGLParamsList params = [] {
        TGLParamsList p;
        const TGLParamType kinds[] = {glpt_Vector4, glpt_Vector4, glpt_Vector4};
        const std::string_view names[] = {"POSITION", "TEXCOORD", "COLOR"};
        p.Init(kinds, names);
        return p;
    }();
    return params;
}

TGLVertexList::TGLVertexList(TGLRenderer* renderer) : Renderer(renderer) {}

void TGLVertexList::Dispose()
{
    FreeAndNil(VertexBuffer);
    FreeAndNil(IndexBuffer);
    T3DVertexList::Dispose();
}

bool TGLVertexList::SetVertices(int32_t start, std::span<const TVertexParams> vertices,
                                int32_t first, int32_t count)
{
    if (!Renderer || !Renderer->IsCreated())
        return false;
    KOV_ASSERT_MSG(first >= 0 && count >= 0 && int64_t(first) + count <= int64_t(vertices.size()),
                   "TGLVertexList.SetVertices: vertices out of range");
    TRendererLock lock;
    // A buffer is kept while it is large enough and belongs to the current device. After the
    // renderer gets a new device the old buffer's GL object is of no use there, whatever its
    // capacity.
    if (!VertexBuffer || VertexBuffer->Capacity < count ||
        VertexBuffer->Device != Renderer->GLDevice()) {
        FreeAndNil(VertexBuffer);
        VertexBuffer = new TGLVertexBuffer(Renderer->GLDevice(), GLVertexListParams(), count);
    }
    if (!VertexBuffer->Map())
        return false;
    // Position, texture-coordinate pairs 0 and 1, and the colour as four floats each.
    static thread_local std::vector<TVector4F> pos, tex, col;
    pos.resize(size_t(count));
    tex.resize(size_t(count));
    col.resize(size_t(count));
    for (int32_t k = 0; k < count; ++k) {
        const TVertexParams& v = vertices[size_t(first + k)];
        pos[size_t(k)] = {v.X, v.Y, v.Z, 1.0f};
        tex[size_t(k)] = {v.Tex[0].U, v.Tex[0].V, v.Tex[1].U, v.Tex[1].V};
        // The colour is packed as alpha, red, green, blue from the top byte down and is stored as
        // red, green, blue, alpha: 0x80FF4000 becomes about 1.0, 0.251, 0.0, 0.502.
        col[size_t(k)] = {float((v.Color >> 16) & 0xFF) / 255.0f,
                          float((v.Color >> 8) & 0xFF) / 255.0f, float(v.Color & 0xFF) / 255.0f,
                          float(v.Color >> 24) / 255.0f};
    }
    VertexBuffer->SetElements(start, 0, pos, INT_MAX);
    VertexBuffer->SetElements(start, 1, tex, INT_MAX);
    VertexBuffer->SetElements(start, 2, col, INT_MAX);
    return VertexBuffer->Unmap();
}

// The indices simply count up from 0, so each three vertices in a row make a triangle. They do not
// depend on first, which is only recorded in StartIndex.
bool TGLVertexList::SetPrimitives(int32_t first, int32_t count, int32_t)
{
    TRendererLock lock;
    if (!Renderer || !Renderer->IsCreated()) {
        FreeAndNil(IndexBuffer);
        IndexCount = 0;
        return false;
    }
    StartIndex = first;
    IndexCount = 3 * std::max(count, 0);
    // Since the contents are the same for every list, a longer buffer serves a shorter one: after
    // 4 triangles (12 indices), 2 triangles need 6 and reuse it unchanged.
    if (IndexBuffer && IndexBuffer->Capacity >= IndexCount &&
        IndexBuffer->Device == Renderer->GLDevice())
        return true;
    FreeAndNil(IndexBuffer);
    IndexBuffer = new TGLIndexBuffer(Renderer->GLDevice(), IndexCount);
    bool ok = IndexBuffer->Map();
    if (ok) {
        std::vector<uint16_t> indices(static_cast<size_t>(IndexCount));
        for (int32_t i = 0; i < IndexCount; ++i)
            indices[size_t(i)] = uint16_t(i);  // 16-bit: values repeat after 65535
        IndexBuffer->SetIndices(0, indices, INT_MAX);
        ok = IndexBuffer->Unmap();
    }
    if (!ok) {
        // A buffer that was not filled must not survive, or the capacity test above would accept
        // it on the next call.
        FreeAndNil(IndexBuffer);
        IndexCount = 0;
    }
    return ok;
}

}  // namespace kov
