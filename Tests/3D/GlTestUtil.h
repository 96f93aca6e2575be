// Helpers of the 3D layer's tests: an offscreen renderer, pixel-space quads and read-back.
#pragma once
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "GLShaderSources.h"
#include "GLWrapper.h"
#include "SysBitmap.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "qxLog.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kov::test {

// B, G, R, A bytes of a 32-bit pixel.
struct TPix {
    int B = 0, G = 0, R = 0, A = 0;
};

inline constexpr uint32_t kOpaqueBlack = 0xFF000000u;

inline TPix PixelAt(const TSysBitmap* b, int x, int y)
{
    const uint8_t* p = b->ScanLine(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// llvmpipe rounds like any GPU: one or two steps of 255 either way.
inline ::testing::AssertionResult NearPix(TPix got, TPix want, int tolerance = 2)
{
    if (std::abs(got.B - want.B) <= tolerance && std::abs(got.G - want.G) <= tolerance &&
        std::abs(got.R - want.R) <= tolerance && std::abs(got.A - want.A) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got BGRA(" << got.B << "," << got.G << "," << got.R << "," << got.A
           << ") want BGRA(" << want.B << "," << want.G << "," << want.R << "," << want.A
           << ")";
}

// A projection that maps pixel (x, y) of a w x h target to clip space (row vectors).
inline TMatrix4 PixelProjection(int w, int h)
{
    TMatrix4 m = IdentityMatrix4();
    m.M[0][0] = 2.0f / float(w);
    m.M[1][1] = -2.0f / float(h);
    m.M[3][0] = -1;
    m.M[3][1] = 1;
    return m;
}

inline TVertexParams Vertex(float x, float y, float u, float v, uint32_t color)
{
    TVertexParams p;
    p.X = x;
    p.Y = y;
    p.Tex[0] = {u, v};
    p.Color = color;
    return p;
}

// An offscreen renderer of w x h with pixel coordinates set up.
class TOffscreen {
public:
    TOffscreen(int w, int h) : W(w), H(h)
    {
        Engine = GetEngine();
        Device = Engine->CreateOffscreenDevice(w, h);
        Renderer = Engine->CreateRenderer(Device.Get(), {});
        GL = dynamic_cast<TGLRenderer*>(Renderer.Get());
    }
    bool Ready() const { return GL && GL->IsCreated(); }
    void PixelView()
    {
        Renderer->SetViewport({0, 0, W, H}, 0, 1);
        Renderer->SetTransform(0, IdentityMatrix4());
        Renderer->SetTransform(1, IdentityMatrix4());
        Renderer->SetTransform(2, PixelProjection(W, H));
    }
    TRef<TDrawOperator> Operator(int entry, uint8_t blend, int constants = 0)
    {
        return CreateOperatorFromCode(Renderer.Get(), BuiltInShader(entry), blend, constants);
    }
    // Two triangles covering r with texture coordinates uv (left, top, right, bottom).
    bool Quad(const TRect& r, TDrawOperator* op, std::vector<T3DTexture*> textures = {},
              uint32_t color = 0xFFFFFFFF, TRectF uv = {0, 0, 1, 1})
    {
        if (!List)
            List = Renderer->CreateVertexList(6, 1, 1);
        const float l = float(r.Left), t = float(r.Top), rt = float(r.Right), b = float(r.Bottom);
        const TVertexParams v[6] = {
            Vertex(l, t, uv.Left, uv.Top, color),     Vertex(rt, t, uv.Right, uv.Top, color),
            Vertex(rt, b, uv.Right, uv.Bottom, color), Vertex(l, t, uv.Left, uv.Top, color),
            Vertex(rt, b, uv.Right, uv.Bottom, color), Vertex(l, b, uv.Left, uv.Bottom, color)};
        List->SetPrimitives(0, 2, 3);
        List->SetVertices(0, v, 0, 6);
        return Renderer->DrawVertexList(textures, int32_t(textures.size()), List.Get(), op);
    }
    void Fill(uint32_t color)
    {
        const TRect all[] = {{0, 0, W, H}};
        Renderer->Clear(all, 1, color, 1, 1);
    }
    // The current target's pixels as they are stored (raw premultiplied bytes for every
    // target but kind 1 textures, which are read as straight colour).
    TRef<TSysBitmap> Read(T3DSurface* surface = nullptr)
    {
        if (!surface)
            Renderer->GetBackBuffer(surface);
        const TSize s = surface->GetSize().Width ? surface->GetSize() : TSize{W, H};
        auto* gs = dynamic_cast<TGLSurface*>(surface);
        const bool straight = gs && gs->Texture && gs->Texture->Kind == tkRenderTarget;
        TRef<TSysBitmap> b = CreateSysBitmap(s.Width, s.Height, straight ? A8R8G8B8 : A8r8g8b8);
        if (!surface->CopyTo(b.Get()))
            return nullptr;
        return b;
    }
    // A w x h texture of kind with level 0 filled by fill(x, y, row pointer to the pixel).
    template <class F>
    TRef<T3DTexture> Texture(uint8_t kind, int w, int h, F fill, bool mips = false)
    {
        TRef<T3DTexture> t = Renderer->CreateTexture(kind, {w, h}, {w, h}, mips);
        if (!t)
            return t;
        T3DSurface* s = t->GetSurface(0);
        TRef<TSysBitmap> b = s->Lock({0, 0, w, h}, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                fill(x, y, b->ScanLine(y) + x * b->GetBytesPerPixel());
        EXPECT_TRUE(s->Unlock(b));
        return t;
    }

    int W, H;
    T3DEngine* Engine = nullptr;
    TRef<TRendererDevice> Device;
    TRef<T3DRenderer> Renderer;
    TGLRenderer* GL = nullptr;
    TRef<T3DVertexList> List;
};

// An offscreen device with a screen bound to it.
struct TScreenRig {
    TScreenRig(int w, int h) : W(w), H(h)
    {
        Device = GetEngine()->CreateOffscreenDevice(w, h);
        Screen = TRef<T3DScreen>::Adopt(new T3DScreen);
        Screen->SetDevice(Device.Get());
    }
    bool Ready() const
    {
        auto* gl = dynamic_cast<TGLRenderer*>(Screen->Renderer());
        return Screen->IsActive() && gl && gl->IsCreated();
    }
    // The offscreen picture as stored (premultiplied bytes of the blended result).
    TRef<TSysBitmap> Read()
    {
        T3DSurface* s = nullptr;
        if (!Screen->Renderer()->GetBackBuffer(s))
            return nullptr;
        TRef<TSysBitmap> b = CreateSysBitmap(W, H, A8r8g8b8);
        return s->CopyTo(b.Get()) ? b : nullptr;
    }
    int W, H;
    TRef<TRendererDevice> Device;
    TRef<T3DScreen> Screen;
};

// Fills a 32-bit pixel with B, G, R, A.
inline void Put32(uint8_t* p, TPix c)
{
    p[0] = uint8_t(c.B);
    p[1] = uint8_t(c.G);
    p[2] = uint8_t(c.R);
    p[3] = uint8_t(c.A);
}

// Catches the program log's lines while it lives.
class TLogCapture {
public:
    class TCaptureLog : public TLog {
    public:
        std::vector<UnicodeString> Lines;
        void Output(const UnicodeString& line) override { Lines.push_back(line); }
    };
    TLogCapture() : FLog(new TCaptureLog) { SetLog(FLog); }
    ~TLogCapture() { SetLog(nullptr); }
    const std::vector<UnicodeString>& Lines() const { return FLog->Lines; }
    bool Has(const UnicodeString& line) const
    {
        for (const UnicodeString& l : FLog->Lines)
            if (l == line)
                return true;
        return false;
    }
    bool HasPrefix(const UnicodeString& prefix) const
    {
        for (const UnicodeString& l : FLog->Lines)
            if (l.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

private:
    TCaptureLog* FLog;  // the log module owns it
};

}  // namespace kov::test
