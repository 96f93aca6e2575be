// Helpers of the window tests: a test window with its draw device, and reading back what a
// window renderer put into the window's framebuffer.
#pragma once
#include "GLContext.h"
#include "GlTestUtil.h"
#include "winWndAPI.h"
#include <GL/glcorearb.h>
#include <cstdint>
#include <vector>

namespace kov::test {

inline intptr_t TestWndProc(TWndHandle w, uint32_t msg, uintptr_t wp, intptr_t lp)
{
    return WndAPI->DefWindowProc(w, msg, wp, lp);
}

// A window of its own class with a draw device over its w x h client area; the destructor
// frees the device and destroys window and class. Check Handle before use.
class TTestWindow {
public:
    TTestWindow(const char16_t* className, int w, int h, uint32_t style = 0)
        : FClassName(className)
    {
        TWndClass cls;
        cls.Name = FClassName;
        cls.Proc = &TestWndProc;
        WndAPI->RegisterClass(cls);
        TWndCreateParams p;
        p.ClassName = FClassName;
        p.Caption = u"3D test";
        if (style)
            p.Style = style;
        p.Width = w;
        p.Height = h;
        Handle = WndAPI->CreateWindow(p, nullptr);
        if (!Handle)
            return;
        Device = New<TDrawDevice>(uint32_t(Handle));
        Device->SetBounds({0, 0, w, h}, {0, 0}, false);
    }
    ~TTestWindow()
    {
        Device.Reset();
        if (Handle)
            WndAPI->DestroyWindow(Handle);
        WndAPI->UnregisterClass(FClassName);
    }
    TTestWindow(const TTestWindow&) = delete;
    TTestWindow& operator=(const TTestWindow&) = delete;

    TWndHandle Handle = 0;
    TRef<TDrawDevice> Device;

private:
    UnicodeString FClassName;
};

// The window's framebuffer, read through a renderer's own context (RunOnRendererContext with
// ReadWindowPixels).
struct TWindowRead {
    int W, H;
    std::vector<uint8_t> Pixels;  // bottom-up rows, BGRA
    TPix At(int x, int yFromTop) const
    {
        const uint8_t* px = &Pixels[size_t(((H - 1 - yFromTop) * W + x) * 4)];
        return {px[0], px[1], px[2], px[3]};
    }
};

inline void ReadWindowPixels(void* data, TGLContext* context)
{
    auto* r = static_cast<TWindowRead*>(data);
    auto bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(
        context->GetProcAddress("glBindFramebuffer"));
    auto read = reinterpret_cast<PFNGLREADPIXELSPROC>(context->GetProcAddress("glReadPixels"));
    auto buffer = reinterpret_cast<PFNGLREADBUFFERPROC>(context->GetProcAddress("glReadBuffer"));
    bind(GL_READ_FRAMEBUFFER, 0);
    buffer(GL_BACK);
    r->Pixels.assign(size_t(r->W * r->H * 4), 0);
    read(0, 0, r->W, r->H, GL_BGRA, GL_UNSIGNED_BYTE, r->Pixels.data());
}

}  // namespace kov::test
