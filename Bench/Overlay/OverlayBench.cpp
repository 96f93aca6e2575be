// The overlay's frame and the show's embedded colour tables against their peers.
//
// Frame: 1920 x 1080, Update and Draw of an overlay holding a logo graded by its 32^3 table
// (the logo converted to AdobeRGB) and a video-style panel with its exit button in the middle
// of a fade, against raw GL drawing the same three blended quads (one graded through a 3D
// table, two modulated by the panel's opacity) on the same context.
// Tables: an embedded difference table made into a transform, against Little CMS creating the
// AdobeRGB to sRGB transform and converting the 32^3 identity table with it.
#include "ColorGradeGenerator.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "DrawItems.h"
#include "DrawManager3D3.h"
#include "GLContext.h"
#include "GLShaderSources.h"
#include "GLWrapper.h"
#include "../Common/RawGLCalls.h"
#include "KovThirdSlide3.h"
#include "NavBar2.h"
#include "SceneShaders.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "VideoNavBar.h"
#include "qxColorProfile.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovLoader2.h"
#include "qxStream.h"
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace kov;

// Draws the show's overlay offscreen and times it against three hand-written GL quads, then times
// building a colour transform from a stored table against Little CMS. Both frame benchmarks share
// one TOverlayFrame, made on first use, and the raw peer runs its calls on that frame's renderer
// context. Each frame ends with a GL finish, so the time covers the drawing and not just the
// queuing of commands. The table benchmarks need no renderer and start from the same AdobeRGB and
// sRGB profiles.
constexpr int kFrameW = 1920, kFrameH = 1080;

TRef<TSysBitmap> Solid(int w, int h, uint32_t argb)
{
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, A8R8G8B8);
    b->FillRect({0, 0, w, h}, argb);
    return b;
}

// Files of the benchmark show: the document's panel skin as text, pictures made in memory.
class TBenchFiles : public TFileAccessorIntf {
public:
    // Keyed by the exact name that the document uses; a different spelling or slash finds nothing.
    std::map<UnicodeString, std::string> Texts;
    std::map<UnicodeString, TRef<TImage>> Pictures;
    // Serves the texts only, with a new stream at position 0 for each call, so readers do not
    // disturb one another. A name known only as a picture gives null, and the picture itself comes
    // from GetImage.
    TRef<TStream> OpenStream(const UnicodeString& name) override
    {
        auto it = Texts.find(name);
        if (it == Texts.end()) {
            auto p = Pictures.find(name);
            if (p == Pictures.end())
                return nullptr;
            // Skin pictures are read as files: hand over a BMP-free path through GetImage.
            return nullptr;
        }
        auto m = New<TMemoryStream>();
        m->Write(std::span(reinterpret_cast<const uint8_t*>(it->second.data()), it->second.size()),
                 int32_t(it->second.size()));
        m->SetPosition(0);
        return m;
    }
    TRef<TImage> GetImage(const UnicodeString& name) override
    {
        auto it = Pictures.find(name);
        return it == Pictures.end() ? nullptr : it->second;
    }
};

// The bar height of 48 returns in the peer, whose bar quad covers rows 1032 to 1080.
const char* const kSkin = "[Common]\nVideoStyle=1\n[Pixel positions]\nBarSize=640,48\n"
                          "TrackHeight=6\nVolumeControlLength=80\nBtnSize=32,32\nDigitSize=9,16\n"
                          "LeftSpace=8\nButtonsTrackSpace=10\nTrackDigitsSpace=8\n"
                          "DigitsSoundBtnSpace=8\nSoundBtnTrackSpace=6\nRightSpace=10\n";

// Members are released in reverse order, so when Make fails and the object is deleted, the overlay
// goes before the drawer, the screen and the device it was built on.
struct TOverlayFrame {
    TRef<TRendererDevice> Device;
    TRef<T3DScreen> Screen;
    TRef<T3DDrawer> Drawer;
    TRef<TBenchFiles> Files = New<TBenchFiles>();
    TRef<TIniFile> Doc;
    TRef<TThirdSlide> Overlay;
    // A clock moved by hand, in milliseconds, so the fade advances equally per frame however fast
    // the machine draws.
    uint32_t Clock = 1000;

    // Returns false as soon as a part that the comparison needs is absent; the caller then deletes
    // the object and the benchmarks are skipped.
    bool Make()
    {
        Device = GetEngine()->CreateOffscreenDevice(kFrameW, kFrameH);
        Screen = TRef<T3DScreen>::Adopt(new T3DScreen);
        Screen->SetDevice(Device.Get());
        // The peer issues GL calls on this same context, so another kind of renderer, or one that
        // was not created, ends the setup.
        auto* gl = dynamic_cast<TGLRenderer*>(Screen->Renderer());
        if (!gl || !gl->IsCreated())
            return false;
        Drawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(Screen.Get()));
        Drawer->Offscreen = true;
        Drawer->InitShaders();
        Files->Pictures[u"logo.png"] =
            CreateImageFromBitmap(Solid(400, 200, 0xFF30A050).Get(), true, u"logo.png");
        Files->Texts[u"nav/NavBar.ini"] = kSkin;
        Doc = TRef<TIniFile>::Adopt(new TIniFile);
        // The picture and skin names must match the keys put into Files above. A fade of 600,000
        // ms at 16 ms a frame lasts 37,500 frames, long enough to stay between clear and opaque
        // while timing.
        const std::string main =
            "[Main]\nopt_logo=1\nopt_logo_fn=logo.png\nopt_logo_pos=6\nopt_logo_size=10\n"
            "opt_fcp=1\nopt_nav_inifile=nav/NavBar.ini\nopt_hidenavbar=1\n"
            "opt_nav_hideinterval=3600\nopt_nav_fadein=600000\nopt_nav_hidefadeout=600000\n";
        auto text = New<TMemoryStream>();
        text->Write(std::span(reinterpret_cast<const uint8_t*>(main.data()), main.size()),
                    int32_t(main.size()));
        text->SetPosition(0);
        Doc->LoadFromStream(text.Get());
        TShowOverlayParams p;
        p.FileAccessor = Files.Get();
        p.Ini = Doc.Get();
        p.Duration = 300000;
        p.WindowSize = {kFrameW, kFrameH};
        p.DisplayProfile = AdobeRGBProfile;
        // Captures this, so the object must stay at its address while the overlay lives;
        // SharedOverlay keeps it on the heap and hands out a pointer.
        p.Clock = [this] { return Clock; };
        Overlay = CreateShowOverlay(p);
        // A missing table or panel would leave less to draw than the peer's three quads and make
        // the comparison meaningless.
        if (!Overlay->LogoLut || !Overlay->NavPanel || !Overlay->NavPanel->Bar)
            return false;
        // Skin pictures of the bar: solid ones, so the frame measures drawing, not pictures.
        auto* bar = dynamic_cast<TVideoNavBar*>(Overlay->NavPanel->Bar.Get());
        if (!bar || !bar->Bitmap || !bar->SecondBitmap)
            return false;
        // The same colours as the peer's bar and exit textures; the alpha 0xC0 is about 75 %, so
        // blending has real work to do.
        bar->Bitmap->FillRect({0, 0, bar->Bitmap->Width(), bar->Bitmap->Height()}, 0xC0202830);
        bar->SecondBitmap->FillRect({0, 0, 48, 48}, 0xC0E0E0E0);
        // Two moves wake the panel: its fade-in runs for ten minutes, a step every frame.
        ObjectAction a;
        TKovObject* hit = nullptr;
        bool handled = false;
        Overlay->MouseEvent(0, 10, 10, 0, 0, a, hit, handled);
        Overlay->MouseEvent(0, 100, 100, 0, 0, a, hit, handled);
        Overlay->Update(0);
        return true;
    }

    // Moves the clock first, so Update reads a new time through the callback and the panel's
    // opacity changes before the draw.
    void Frame()
    {
        Clock += 16;
        Overlay->Update(0);
        TDrawView v;
        // Pixels, visible area and scene have the same size, so one scene unit is one pixel.
        v.PixelRect = {0, 0, kFrameW, kFrameH};
        v.Visible = {0, 0, float(kFrameW), float(kFrameH)};
        v.SceneSize = {float(kFrameW), float(kFrameH)};
        Screen->BeginScene();
        Screen->ClearTarget(0xFF203040u, false);
        Drawer->DrawItem(Overlay.Get(), v);
        Screen->EndScene(false);
        bench::FinishGL(Screen->Renderer());
    }
};

TOverlayFrame* SharedOverlay()
{
    // Lives until the process ends: the modules finish before static objects would go.
    static TOverlayFrame* frame = [] {
        // The result is kept even when it is null, so a failed setup is not tried again and both
        // frame benchmarks skip.
        auto* f = new TOverlayFrame;
        if (!f->Make()) {
            delete f;
            return static_cast<TOverlayFrame*>(nullptr);
        }
        return f;
    }();
    return frame;
}

void BM_OverlayFrame1080p(benchmark::State& state)
{
    TOverlayFrame* f = SharedOverlay();
    if (!f) {
        state.SkipWithError("no GL renderer or no overlay");
        return;
    }
    // The first frame absorbs one-time work. The second is counted by the difference of a running
    // total: 100 before and 103 after would mean three quads.
    f->Frame();
    const int64_t before = f->Screen->QuadBuffer()->DrawCount();
    f->Frame();
    const int64_t quads = f->Screen->QuadBuffer()->DrawCount() - before;
    for (auto _ : state)
        f->Frame();
    state.counters["quads"] = double(quads);
    // Taken after the timed frames, it shows whether the panel was still in the middle of its
    // fade.
    state.counters["opacity"] = f->Overlay->PanelOpacity;
}
BENCHMARK(BM_OverlayFrame1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: three quads with GL calls of its own on the drawer's context.
struct TRawOverlay : bench::TRawGLCalls {
    // GL object names, 0 until Make creates them; they belong to the renderer's context and are
    // usable only there.
    GLuint Logo = 0, BarTex = 0, ExitTex = 0, Lut = 0, FrameTex = 0, FrameFbo = 0;
    GLuint Modulate = 0, Grade = 0, Matrix = 0, Blend = 0, Vbo = 0, Ibo = 0, Vao = 0;
    GLuint Linear = 0;
    float Opacity = 0.5f;

    GLuint Texture(int w, int h, uint32_t argb)
    {
        const std::vector<uint32_t> px(size_t(w) * size_t(h), argb);
        return Texture2D(w, h, px.data());
    }
    // Must run on the renderer's context. LoadCalls comes first because the GL entry points used
    // below are fetched by it.
    void Make(TGLContext* c)
    {
        LoadCalls(c);
        const std::string vs(BuiltInShader(bsTransformVS));
        const std::string modulate(BuiltInShader(bsModulatePS));
        const std::string grade(SceneShaderInfo(ssColorGrading).Code);
        Modulate = ShaderProgram(vs.c_str(), modulate.c_str());
        Grade = ShaderProgram(vs.c_str(), grade.c_str());
        Logo = Texture(200, 100, 0xFF30A050);
        BarTex = Texture(1920, 48, 0xC0202830);
        ExitTex = Texture(48, 48, 0xC0E0E0E0);
        // An identity table is enough here, since a lookup costs the same whatever colours it
        // holds.
        TRef<TSysBitmap> t = CreateIdentityColorLut32(nullptr);
        // The bitmap stacks 32 slices of 32 rows, 128 bytes a row. Copying row by row packs them
        // as the 3D upload expects: row 33 lands at byte 4,224, which is slice 1, row 1.
        std::vector<uint8_t> table(size_t(32) * 1024 * 4);
        for (int y = 0; y < 1024; ++y)
            std::memcpy(&table[size_t(y) * 128], t->ScanLine(y), 128);
        GenTextures(1, &Lut);
        BindTexture(GL_TEXTURE_3D, Lut);
        TexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 32, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   table.data());
        // Only level 0 is uploaded; closing the range there keeps the texture complete without
        // mipmaps.
        TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
        FrameTex = Texture2D(kFrameW, kFrameH, nullptr, &FrameFbo);
        Linear = Sampler(GL_LINEAR, GL_LINEAR);
        GenVertexArrays(1, &Vao);
        // Bound before QuadBuffers so that the vertex layout and index buffer are recorded in it;
        // Frame later binds just this object and the vertex buffer.
        BindVertexArray(Vao);
        Matrix = PixelMatrix(kFrameW, kFrameH);
        GenBuffers(1, &Blend);
        QuadBuffers(Vbo, Ibo);
    }
    // Needs the vertex buffer, program and texture bound beforehand. Corners run from top left
    // through top right and bottom right to bottom left, and the order 0,1,2 and 0,2,3 makes two
    // triangles of them.
    void Quad(float x0, float y0, float x1, float y1, uint32_t c)
    {
        const float x[4] = {x0, x1, x1, x0}, y[4] = {y0, y0, y1, y1};
        const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        float data[6][12];
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k) {
            const int o = order[k];
            // Twelve floats a vertex: position, texture coordinates with two unused places, then
            // colour as red, green, blue, alpha. The ARGB value 0x80FFFFFF becomes 1, 1, 1 and
            // about 0.5.
            const float row[12] = {x[o], y[o], 0, 1, u[o], v[o], 0, 0,
                                   float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255,
                                   float(c & 0xFF) / 255, float(c >> 24) / 255};
            std::memcpy(data[k], row, sizeof row);
        }
        // Replaces the whole buffer, 6 x 48 = 288 bytes, for each quad; draws already issued keep
        // the data they were given.
        BufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_DYNAMIC_DRAW);
        DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    // Sets the state it depends on anew each time, because the context is shared with the drawer,
    // which may have left other bindings.
    void Frame()
    {
        // Steps from 0.5 to 0.501 and so on, then wraps to 0.01 past 0.99, so the panel's vertices
        // differ from frame to frame as in a fade.
        Opacity = Opacity > 0.99f ? 0.01f : Opacity + 0.001f;
        BindFramebuffer(GL_FRAMEBUFFER, FrameFbo);
        Viewport(0, 0, kFrameW, kFrameH);
        Disable(GL_CULL_FACE);
        ClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1);
        Clear(GL_COLOR_BUFFER_BIT);
        BindVertexArray(Vao);
        BindBuffer(GL_ARRAY_BUFFER, Vbo);
        BindBufferBase(GL_UNIFORM_BUFFER, 0, Matrix);
        Enable(GL_BLEND);
        // Alpha has its own factors so that an opaque target stays opaque: a source alpha of 0.75
        // over 1 gives 0.75 + 0.25 = 1.
        BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        UseProgram(Grade);
        const float blend[4] = {0, 0, 0, 0};
        BindBuffer(GL_UNIFORM_BUFFER, Blend);
        BufferData(GL_UNIFORM_BUFFER, sizeof blend, blend, GL_DYNAMIC_DRAW);
        BindBufferBase(GL_UNIFORM_BUFFER, 1, Blend);
        // Units 1 and 2 both get the table, and the linear sampler blends between its entries.
        for (int k = 0; k < 2; ++k) {
            ActiveTexture(GLenum(GL_TEXTURE1 + k));
            BindTexture(GL_TEXTURE_3D, Lut);
            BindSampler(GLuint(1 + k), Linear);
        }
        // Back to unit 0, where the logo, bar and exit textures are bound in turn; without this
        // they would go to unit 2.
        ActiveTexture(GL_TEXTURE0);
        BindTexture(GL_TEXTURE_2D, Logo);
        BindSampler(0, Linear);
        BindBuffer(GL_ARRAY_BUFFER, Vbo);
        // 216 x 108 pixels in the top right corner, which keeps the logo's 2:1 shape.
        Quad(1704, 0, 1920, 108, 0xFFFFFFFF);
        UseProgram(Modulate);
        // Puts the opacity into the alpha byte over white: 0.501 x 255 is cut to 127, giving
        // 0x7FFFFFFF.
        const uint32_t c = (uint32_t(Opacity * 255) << 24) | 0xFFFFFF;
        BindTexture(GL_TEXTURE_2D, BarTex);
        Quad(0, 1032, 1920, 1080, c);
        BindTexture(GL_TEXTURE_2D, ExitTex);
        // Lies over the logo's corner, so it has to be drawn after the logo to blend on top of it.
        Quad(1872, 0, 1920, 48, c);
    }
};

void BM_RawGLOverlayFrame1080p(benchmark::State& state)
{
    TOverlayFrame* f = SharedOverlay();
    if (!f) {
        state.SkipWithError("no GL renderer or no overlay");
        return;
    }
    // Static, so the lambdas below reach it without a capture, and the GL objects survive when the
    // library calls this function again with another iteration count.
    static TRawOverlay raw;
    static bool made = false;
    T3DRenderer* r = f->Screen->Renderer();
    if (!made) {
        RunOnRendererContext(r, [](void*, TGLContext* c) { raw.Make(c); }, nullptr);
        made = true;
    }
    auto frame = [&] {
        RunOnRendererContext(r, [](void*, TGLContext* c) {
            raw.Frame();
            // Waits inside the timed call for the GPU to finish, as the overlay's frame does.
            reinterpret_cast<PFNGLFINISHPROC>(c->GetProcAddress("glFinish"))();
        }, nullptr);
    };
    frame();
    for (auto _ : state)
        frame();
    state.counters["quads"] = 3;
}
BENCHMARK(BM_RawGLOverlayFrame1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The stored table: Little CMS's AdobeRGB to sRGB table less the identity, decoded once.
TRef<TImage> StoredTable()
{
    TRef<TSysBitmap> t = CreateSysBitmap(kColorLutSize, kColorLutSize * kColorLutSize, R8G8B8);
    FillIdentityColorLut(t.Get());
    TRef<TColorTransform> icc = CreateColorTransform(AdobeRGBProfile, SRGBProfile);
    // With no transform the table stays the identity, and the subtraction then leaves the
    // difference for unchanged colours.
    if (icc)
        icc->Transform(t.Get());
    SubtractIdentityColorLut(t.Get());
    return CreateImageFromBitmap(t.Get(), true, u"table.QXGFX");
}

void BM_EmbeddedTableToTransform(benchmark::State& state)
{
    // Made on the first call, before the loop, so Little CMS's work in StoredTable is not counted.
    static TRef<TImage> table = StoredTable();
    for (auto _ : state) {
        auto t = New<TEmbededColorTransform>(AdobeRGBProfile, SRGBProfile, table.Get());
        // Reading a byte of the finished table keeps the construction from being optimised away.
        benchmark::DoNotOptimize(t->Lut->ScanLine(100)[7]);
    }
}
BENCHMARK(BM_EmbeddedTableToTransform)->Unit(benchmark::kMicrosecond);

void BM_LittleCMSTableAdobeRGBToSRGB(benchmark::State& state)
{
    TRef<TSysBitmap> identity =
        CreateSysBitmap(kColorLutSize, kColorLutSize * kColorLutSize, R8G8B8);
    FillIdentityColorLut(identity.Get());
    TRef<TSysBitmap> out = CreateSysBitmap(kColorLutSize, kColorLutSize * kColorLutSize, R8G8B8);
    for (auto _ : state) {
        // Opening the profiles and creating the transform belong to the measured cost, so they are
        // repeated in each pass; the bitmaps are made once outside.
        cmsHPROFILE a = cmsOpenProfileFromMem(AdobeRGBProfile->Data.data(),
                                              cmsUInt32Number(AdobeRGBProfile->Data.size()));
        cmsHPROFILE s = cmsOpenProfileFromMem(SRGBProfile->Data.data(),
                                              cmsUInt32Number(SRGBProfile->Data.size()));
        // R8G8B8 rows hold blue first in memory, hence the BGR layout on both sides.
        cmsHTRANSFORM t = cmsCreateTransform(a, TYPE_BGR_8, s, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
        if (t) {
            // Converts row by row, kColorLutSize pixels at a time, so padding at the end of a
            // bitmap row does not matter.
            for (int32_t y = 0; y < identity->Height(); ++y)
                cmsDoTransform(t, identity->ScanLine(y), out->ScanLine(y), kColorLutSize);
            cmsDeleteTransform(t);
        }
        cmsCloseProfile(a);
        cmsCloseProfile(s);
        benchmark::DoNotOptimize(out->ScanLine(100)[7]);
    }
}
BENCHMARK(BM_LittleCMSTableAdobeRGBToSRGB)->Unit(benchmark::kMicrosecond);

}  // namespace
