// The scene drawer's frame and colour grade against their peers.
//
// Frame: 1920 x 1080, 200 bitmap items (turned, tinted, some premultiplied, some graded by a
// 32^3 table) and 50 gradient boxes, each drawn through DrawItem, against raw GL issuing the
// same draws (programs, textures, tables, vertices) on the same context. The images are
// 254 x 254, so each goes up as one tile and both sides draw one quad per item.
// Grade: a 1920 x 1080 picture drawn through a 32^3 table and read back, against libavfilter's
// lut3d (trilinear, the same table) on the same picture.
#include "ColorGradeGenerator.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "DrawItems.h"
#include "DrawManager3D3.h"
#include "GLClasses.h"
#include "../Common/RawGLCalls.h"
#include "GLContext.h"
#include "GLShaderSources.h"
#include "GLWrapper.h"
#include "SceneShaders.h"
#include "SysBitmap.h"
#include "SysObj.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qyFileUtils.h"
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace kov;

constexpr int kFrameW = 1920, kFrameH = 1080;
// The counts are also what BM_SceneFrame1080p checks the drawer against: 250 quads a frame.
constexpr int kBitmaps = 200, kBoxes = 50;
constexpr int kSide = 254;

// These three tests decide the variant of bitmap i for both sides, so the two stay in step. They
// overlap: draw 6 is tinted and premultiplied, 9 tinted and graded, 16 premultiplied and graded.
// Of the 200 bitmaps 67 are tinted, 40 premultiplied and 29 graded.
bool Tinted(int i) { return i % 3 == 0; }
bool Premultiplied(int i) { return i % 5 == 1; }
bool Graded(int i) { return i % 7 == 2; }

// Placement of draw i: centre, turn, half sizes.
struct TPlace {
    // C and S are the cosine and sine of the turn, so a corner (hx, hy) lands at (Cx + hx * C - hy
    // * S, Cy + hx * S + hy * C). The sizes are supplied by the code that draws.
    float Cx, Cy, C, S;
};
// Depends on the index alone, so both sides get equal placements without sharing data. Draw i is
// turned by 7 * i degrees, and centres stay within x 200 to 1699 and y 150 to 949. Draw 5 is
// turned 35 degrees and sits at x = 200 + 1685 % 1500 = 385, y = 150 + 1055 % 800 = 405.
TPlace PlaceOf(int i)
{
    const float a = float(i) * 7.0f * 3.14159265f / 180.0f;
    return {200.0f + float((i * 337) % 1500), 150.0f + float((i * 211) % 800), std::cos(a),
            std::sin(a)};
}

// Tightly packed B, G, R, A rows. The colours are not multiplied by alpha here; the raw side does
// that itself before its upload.
std::vector<uint8_t> ImagePixels(bool alpha)
{
    std::vector<uint8_t> p(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t* q = &p[size_t((y * kSide + x) * 4)];
            q[0] = uint8_t(x);
            q[1] = uint8_t(y);
            q[2] = uint8_t(x ^ y);
            // With alpha asked for, the values run from 128 to 255, so no pixel is fully
            // transparent.
            q[3] = alpha ? uint8_t(128 + ((x + y) & 127)) : 255;
        }
    return p;
}

// The identity table and its inversion as 32 x 1024 BGRA rows.
std::vector<uint8_t> Table(bool invert)
{
    TRef<TSysBitmap> t = CreateIdentityColorLut32(nullptr);
    // A row is 32 pixels of 4 bytes, 128 in all, and 1024 rows make the 131072 bytes of a 32 x 32
    // x 32 table. Row b * 32 + g holds the 32 red steps for one blue and one green, an order that
    // the 3D upload and WriteCube both count on.
    std::vector<uint8_t> p(size_t(32) * 1024 * 4);
    for (int y = 0; y < 1024; ++y)
        std::memcpy(&p[size_t(y) * 128], t->ScanLine(y), 128);
    // Every fourth byte is alpha and is left as it is; the colour bytes v become 255 - v.
    if (invert)
        for (size_t k = 0; k < p.size(); ++k)
            if (k % 4 != 3)
                p[k] = uint8_t(255 - p[k]);
    return p;
}

TRef<TImage> MakeImage(bool alpha)
{
    const std::vector<uint8_t> px = ImagePixels(alpha);
    TRef<TSysBitmap> b = CreateSysBitmap(kSide, kSide, A8R8G8B8);
    // Copied row by row, since the source is tightly packed and the bitmap hands out its own row
    // addresses.
    for (int y = 0; y < kSide; ++y)
        std::memcpy(b->ScanLine(y), &px[size_t(y) * kSide * 4], kSide * 4);
    return CreateImageFromBitmap(b.Get(), true, alpha ? u"b.png" : u"a.png");
}

class TBitmapItem : public TDrawItem {
public:
    // Borrowed: TSceneFrame holds the reference to the image, and the item is drawn while the
    // scene lives.
    TImage* Image = nullptr;
    TBitmapDrawParams Params;
    TPlace Place;
    bool Draw(TDrawer& d) override
    {
        // Scales from image pixels to scene units. The anchor is the image's middle, 127 pixels
        // in, so the half sizes are 127 * 400 / 254 = 200 and 127 * 300 / 254 = 150, the corners
        // that the raw side writes out.
        const float k = 400.0f / kSide, m = 300.0f / kSide;
        // The two axis vectors are the turned x and y directions, each multiplied by its own
        // scale; the second is the first direction turned a quarter.
        d.DrawBitmap(Image, {Place.Cx, Place.Cy, 0}, {kSide / 2.0f, kSide / 2.0f},
                     {k * Place.C, k * Place.S, 0}, {-m * Place.S, m * Place.C, 0}, Params);
        return true;
    }
};

class TBoxItem : public TDrawItem {
public:
    TPlace Place;
    bool Draw(TDrawer& d) override
    {
        TBoxDrawParams p;
        p.FillMode = 6;
        p.Color1 = 0xFF3366CC;
        p.Color2 = 0xFFCC6633;
        // 70 percent of 255 is 178, or 0xB2, the alpha the raw side gives its box colours.
        p.Opacity = 70;
        // A 300 x 200 box anchored at its middle spans -150 to 150 and -100 to 100 before it is
        // turned.
        p.ScaleX = 300;
        p.ScaleY = 200;
        d.DrawBox({Place.Cx, Place.Cy, 0}, {0.5f, 0.5f}, {Place.C, Place.S, 0},
                  {-Place.S, Place.C, 0}, p);
        return true;
    }
};

class TRootItem : public TDrawItem {
public:
    // Borrowed pointers in painting order: later children cover earlier ones. The owning
    // references are in TSceneFrame::Items.
    std::vector<TDrawItem*> Children;
    TDrawView View;
    bool Draw(TDrawer& d) override
    {
        for (TDrawItem* c : Children)
            d.DrawItem(c, View);
        return true;
    }
};

// Target rectangle, visible area and scene size all agree, so one scene unit is one pixel and
// nothing is scaled or cut away by the view.
TDrawView FullView()
{
    TDrawView v;
    v.PixelRect = {0, 0, kFrameW, kFrameH};
    v.Visible = {0, 0, float(kFrameW), float(kFrameH)};
    v.SceneSize = {float(kFrameW), float(kFrameH)};
    return v;
}

using bench::FinishGL;

// The drawer's side.
struct TSceneFrame {
    // Each of these three is built on the one before. Members are destroyed in reverse order of
    // declaration, so the drawer's reference goes first and the device's last; keep the order when
    // adding fields.
    TRef<TRendererDevice> Device;
    TRef<T3DScreen> Screen;
    TRef<T3DDrawer> Drawer;
    TRef<TImage> Plain, Alpha;
    TRef<TCustomColorGradeTexture> Identity, Inverted;
    // Owns the items that the root lists by plain pointer, and the root itself.
    std::vector<TRef<TDrawItem>> Items;
    TRootItem* Root = nullptr;

    // Returns false before any drawer, image or item exists when there is no working GL renderer;
    // SharedScene then discards the object.
    bool Make()
    {
        Device = GetEngine()->CreateOffscreenDevice(kFrameW, kFrameH);
        Screen = TRef<T3DScreen>::Adopt(new T3DScreen);
        Screen->SetDevice(Device.Get());
        // The checked cast yields null for a renderer of another kind, and for none at all, so one
        // test covers both.
        auto* gl = dynamic_cast<TGLRenderer*>(Screen->Renderer());
        if (!gl || !gl->IsCreated())
            return false;
        Drawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(Screen.Get()));
        Drawer->Offscreen = true;
        Drawer->InitShaders();
        Plain = MakeImage(false);
        Alpha = MakeImage(true);
        Identity = TRef<TCustomColorGradeTexture>::Adopt(
            new TCustomColorGradeTexture(Screen.Get(), true));
        Inverted = TRef<TCustomColorGradeTexture>::Adopt(
            new TCustomColorGradeTexture(Screen.Get(), true));
        // Inverted alone is given a source. The raw side uploads the plain identity table for its
        // first slot and this inverted one for its second.
        const std::vector<uint8_t> inv = Table(true);
        TRef<TSysBitmap> t = CreateSysBitmap(32, 1024, A8R8G8B8);
        for (int y = 0; y < 1024; ++y)
            std::memcpy(t->ScanLine(y), &inv[size_t(y) * 128], 128);
        Inverted->SetSource(t.Get());
        auto root = TRef<TRootItem>::Adopt(new TRootItem);
        root->View = FullView();
        for (int i = 0; i < kBitmaps; ++i) {
            auto b = TRef<TBitmapItem>::Adopt(new TBitmapItem);
            b->Place = PlaceOf(i);
            b->Image = Premultiplied(i) ? Alpha.Get() : Plain.Get();
            // 80 percent of 255 is 204, the 0xCC in the raw side's vertex colours.
            b->Params.Opacity = 80;
            b->Params.Premultiplied = Premultiplied(i);
            if (Tinted(i)) {
                b->Params.TintOn = 1;
                // Red 255, green 200, blue 150: the FF, C8 and 96 of the raw side's tinted colour.
                b->Params.TintColor[0] = 255;
                b->Params.TintColor[1] = 200;
                b->Params.TintColor[2] = 150;
            }
            if (Graded(i)) {
                b->Params.GradeMode = 1;
                b->Params.GradeBlend = 0.5f;
                b->Params.GradeLutA = Identity.Get();
                b->Params.GradeLutB = Inverted.Get();
            }
            // The child list gets the plain pointer and Items the reference. Both are needed,
            // because b goes out of scope at the end of the pass.
            root->Children.push_back(b.Get());
            Items.push_back(b);
        }
        for (int j = 0; j < kBoxes; ++j) {
            auto b = TRef<TBoxItem>::Adopt(new TBoxItem);
            // Boxes take the places of bitmaps 1, 4, 7 up to 148, so each one is centred on a
            // bitmap. Added after the bitmaps, they are painted over them.
            // BM_RawGLSceneFrame1080p's side uses the same index.
            b->Place = PlaceOf(j * 3 + 1);
            root->Children.push_back(b.Get());
            Items.push_back(b);
        }
        Root = root.Get();
        Items.push_back(root);
        return true;
    }

    // One whole frame, clear included. The finish at the end makes the time cover the drawing
    // itself and not just the queueing of commands; the raw side ends its frame the same way.
    void Frame()
    {
        Screen->BeginScene();
        Screen->ClearTarget(0xFF203040u, false);
        Drawer->DrawItem(Root, Root->View);
        Screen->EndScene(false);
        FinishGL(Screen->Renderer());
    }
};

// The peer: the same draws with GL calls of its own on the drawer's context.
struct TRawFrame : bench::TRawGLCalls {
    // Lut[0] is the identity table and Lut[1] the inverted one, in the order of GradeLutA and
    // GradeLutB on the drawer's side.
    GLuint Plain = 0, Alpha = 0, Lut[2] = {}, FrameTex = 0, FrameFbo = 0;
    GLuint Modulate = 0, Premul = 0, Grade = 0, Color = 0;
    GLuint Matrix = 0, Blend = 0, Vbo = 0, Ibo = 0, Vao = 0, Linear = 0;

    GLuint Program(const std::string& vs, const std::string& ps)
    {
        return ShaderProgram(vs.c_str(), ps.c_str());
    }

    // With alpha the colours are multiplied into it in whole numbers, rounding down: 200 at alpha
    // 128 becomes 200 * 128 / 255 = 100.
    GLuint Image(bool alpha)
    {
        std::vector<uint8_t> px = ImagePixels(alpha);
        if (alpha)  // uploaded premultiplied, as the drawer's premultiplied variant is
            for (size_t k = 0; k < px.size(); k += 4)
                for (int c = 0; c < 3; ++c)
                    px[k + size_t(c)] = uint8_t(px[k + size_t(c)] * px[k + 3] / 255);
        GLuint t = 0;
        GenTextures(1, &t);
        BindTexture(GL_TEXTURE_2D, t);
        // Rows are 254 * 4 = 1016 bytes, a multiple of 4, so they fit GL's default row alignment
        // without padding.
        TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   px.data());
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return t;
    }

    // Needs the renderer's context to be current and has to run once before Frame. Programs,
    // pictures, tables and buffers are all made here to keep them out of the timing.
    void Make(TGLContext* c)
    {
        LoadCalls(c);
        const std::string vs(BuiltInShader(bsTransformVS));
        Modulate = Program(vs, std::string(BuiltInShader(bsModulatePS)));
        Premul = Program(vs, std::string(SceneShaderInfo(ssPremul4).Code));
        Grade = Program(vs, std::string(SceneShaderInfo(ssColorGrading).Code));
        Color = Program(vs, std::string(BuiltInShader(bsColorPS)));
        Plain = Image(false);
        Alpha = Image(true);
        for (int k = 0; k < 2; ++k) {
            const std::vector<uint8_t> t = Table(k == 1);
            GenTextures(1, &Lut[k]);
            BindTexture(GL_TEXTURE_3D, Lut[k]);
            // The 32 x 1024 rows are taken as 32 slices of 32 x 32, so red runs along x, green
            // along y and blue along z.
            TexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 32, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                       t.data());
            TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
        }
        // Draws go to a texture of the scene's full size, and no pixels are passed because Frame
        // clears it first.
        FrameTex = Texture2D(kFrameW, kFrameH, nullptr, &FrameFbo);
        Linear = Sampler(GL_LINEAR, GL_LINEAR);
        // Bound ahead of QuadBuffers so that the index buffer and attribute layout are recorded in
        // it, which lets Frame restore them with one bind.
        GenVertexArrays(1, &Vao);
        BindVertexArray(Vao);
        Matrix = PixelMatrix(kFrameW, kFrameH);
        GenBuffers(1, &Blend);
        QuadBuffers(Vbo, Ibo);
    }

    // Two triangles of corners (x, y, u, v, colour) in the order 0 1 2, 0 2 3.
    void Quad(const float x[4], const float y[4], const float u[4], const float v[4],
              const uint32_t col[4])
    {
        // Twelve floats a vertex: position with w = 1, texture coordinates padded to four, and the
        // colour as red, green, blue, alpha. Corners 0 and 2 are written twice, giving six
        // vertices and 288 bytes a quad.
        float data[6][12];
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k) {
            const int o = order[k];
            const uint32_t c = col[o];
            // The colour comes in as 0xAARRGGBB. 0xCCFFC896 turns into red 1.0, green 0.784, blue
            // 0.588 and alpha 0.8.
            const float row[12] = {x[o], y[o], 0, 1, u[o], v[o], 0, 0,
                                   float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255,
                                   float(c & 0xFF) / 255, float(c >> 24) / 255};
            std::memcpy(data[k], row, sizeof row);
        }
        // Replaces the buffer's whole contents for each quad, so the GL may hand out new storage
        // while an earlier draw still reads the old. It writes to whatever is bound as
        // GL_ARRAY_BUFFER, which Frame sees to.
        BufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_DYNAMIC_DRAW);
        DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }

    // Leaves the waiting to its caller, which calls glFinish straight after it. Bitmaps come first
    // and boxes second, as in the root's child list, because blending depends on the order.
    void Frame()
    {
        BindFramebuffer(GL_FRAMEBUFFER, FrameFbo);
        Viewport(0, 0, kFrameW, kFrameH);
        Disable(GL_CULL_FACE);
        // The same colour as the 0xFF203040 that the drawer's side clears to.
        ClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1);
        Clear(GL_COLOR_BUFFER_BIT);
        BindVertexArray(Vao);
        // The array buffer binding is not part of a vertex array's state, so it has to be set
        // separately for the uploads in Quad.
        BindBuffer(GL_ARRAY_BUFFER, Vbo);
        BindBufferBase(GL_UNIFORM_BUFFER, 0, Matrix);
        Enable(GL_BLEND);
        for (int i = 0; i < kBitmaps; ++i) {
            const TPlace p = PlaceOf(i);
            const float hx[4] = {-200, 200, 200, -200}, hy[4] = {-150, -150, 150, 150};
            const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
            float x[4], y[4];
            // Turns the corners about the origin and then moves them to the centre. Draw 0 is not
            // turned and is centred at (200, 150), so its corners are (0, 0), (400, 0), (400, 300)
            // and (0, 300).
            for (int k = 0; k < 4; ++k) {
                x[k] = p.Cx + hx[k] * p.C - hy[k] * p.S;
                y[k] = p.Cy + hx[k] * p.S + hy[k] * p.C;
            }
            const uint32_t c = Tinted(i) ? 0xCCFFC896u : 0xCCFFFFFFu;
            const uint32_t col[4] = {c, c, c, c};
            // Grading takes precedence in the choice of program. Draw 16, both graded and
            // premultiplied, uses Grade, yet still gets the Alpha texture and the premultiplied
            // blend below.
            if (Graded(i)) {
                UseProgram(Grade);
                const float blend[4] = {0.5f, 0, 0, 0};
                // The blend weight is uploaded again for each graded draw, though it is the same
                // 0.5 each time, so the upload is part of the measured work.
                BindBuffer(GL_UNIFORM_BUFFER, Blend);
                BufferData(GL_UNIFORM_BUFFER, sizeof blend, blend, GL_DYNAMIC_DRAW);
                BindBufferBase(GL_UNIFORM_BUFFER, 1, Blend);
                for (int k = 0; k < 2; ++k) {
                    // The picture has unit 0, so the tables go to units 1 and 2, each with the
                    // linear sampler that interpolates between table entries.
                    ActiveTexture(GLenum(GL_TEXTURE1 + k));
                    BindTexture(GL_TEXTURE_3D, Lut[k]);
                    BindSampler(GLuint(1 + k), Linear);
                }
            } else {
                UseProgram(Premultiplied(i) ? Premul : Modulate);
            }
            // Premultiplied colours already hold their alpha, so the source factor is one;
            // straight colours are multiplied by it here. The alpha channel is combined alike in
            // both cases.
            if (Premultiplied(i))
                BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            else
                BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                  GL_ONE_MINUS_SRC_ALPHA);
            // A graded draw leaves unit 2 active, so unit 0 has to be chosen again before the
            // picture is bound.
            ActiveTexture(GL_TEXTURE0);
            BindTexture(GL_TEXTURE_2D, Premultiplied(i) ? Alpha : Plain);
            BindSampler(0, Linear);
            Quad(x, y, u, v, col);
        }
        // Boxes use vertex colours and no texture, so their texture coordinates below are all
        // zero.
        UseProgram(Color);
        BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        for (int j = 0; j < kBoxes; ++j) {
            const TPlace p = PlaceOf(j * 3 + 1);
            const float hx[4] = {-150, 150, 150, -150}, hy[4] = {-100, -100, 100, 100};
            const float u[4] = {}, v[4] = {};
            float x[4], y[4];
            for (int k = 0; k < 4; ++k) {
                x[k] = p.Cx + hx[k] * p.C - hy[k] * p.S;
                y[k] = p.Cy + hx[k] * p.S + hy[k] * p.C;
            }
            const uint32_t c1 = 0xB23366CCu, c2 = 0xB2CC6633u;
            // Corners 0 and 3 are the left edge and 1 and 2 the right, so the colour runs from c1
            // to c2 across the box's own width, turned with it.
            const uint32_t col[4] = {c1, c2, c2, c1};
            Quad(x, y, u, v, col);
        }
    }
};

TSceneFrame* SharedScene()
{
    // Lives until the process ends: the modules finish before static objects would go.
    static TSceneFrame* scene = [] {
        // Built on the first call and shared by the benchmarks after that. A failure is remembered
        // as null too, so later callers skip without trying again.
        auto* s = new TSceneFrame;
        if (!s->Make()) {
            delete s;
            return static_cast<TSceneFrame*>(nullptr);
        }
        return s;
    }();
    return scene;
}

void BM_SceneFrame1080p(benchmark::State& state)
{
    TSceneFrame* scene = SharedScene();
    if (!scene) {
        state.SkipWithError("no GL renderer");
        return;
    }
    scene->Frame();  // uploads and first-use work stay out of the timing
    // The counter runs on from frame to frame, so the difference over one warmed-up frame is
    // taken. It has to be 250; any other figure would mean that the two sides do not draw the same
    // number of quads.
    const int64_t before = scene->Screen->QuadBuffer()->DrawCount();
    scene->Frame();
    if (scene->Screen->QuadBuffer()->DrawCount() - before != kBitmaps + kBoxes) {
        state.SkipWithError("the drawer did not draw one quad an item");
        return;
    }
    for (auto _ : state)
        scene->Frame();
    state.counters["draws"] = kBitmaps + kBoxes;
}
BENCHMARK(BM_SceneFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGLSceneFrame1080p(benchmark::State& state)
{
    TSceneFrame* scene = SharedScene();
    if (!scene) {
        state.SkipWithError("no GL renderer");
        return;
    }
    // Static so that the GL objects outlast repeated calls of this function, and so that the
    // captureless callbacks can use it. The flag below keeps Make to a single run.
    static TRawFrame raw;
    static bool made = false;
    T3DRenderer* r = scene->Screen->Renderer();
    if (!made) {
        RunOnRendererContext(r, [](void*, TGLContext* c) { raw.Make(c); }, nullptr);
        made = true;
    }
    auto frame = [&] {
        // Drawing and glFinish go in one callback on the renderer's context, so the time ends when
        // the pixels are done, as it does on the drawer's side.
        RunOnRendererContext(r, [](void*, TGLContext* c) {
            raw.Frame();
            reinterpret_cast<PFNGLFINISHPROC>(c->GetProcAddress("glFinish"))();
        }, nullptr);
    };
    frame();
    for (auto _ : state)
        frame();
    state.counters["draws"] = kBitmaps + kBoxes;
}
BENCHMARK(BM_RawGLSceneFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The graded picture: every pixel a different colour.
TRef<TImage> GradePicture()
{
    // The formula is written out again in BM_AvfilterLut3d1080p for its input frame. Change both
    // together, or the two sides no longer grade the same picture.
    TRef<TSysBitmap> b = CreateSysBitmap(kFrameW, kFrameH, A8R8G8B8);
    for (int y = 0; y < kFrameH; ++y) {
        uint8_t* p = b->ScanLine(y);
        for (int x = 0; x < kFrameW; ++x, p += 4) {
            p[0] = uint8_t(x * 255 / (kFrameW - 1));
            p[1] = uint8_t(y * 255 / (kFrameH - 1));
            p[2] = uint8_t((x + y) & 255);
            p[3] = 255;
        }
    }
    return CreateImageFromBitmap(b.Get(), true, u"picture.png");
}

class TPictureItem : public TDrawItem {
public:
    TImage* Image = nullptr;
    TBitmapDrawParams Params;
    bool Draw(TDrawer& d) override
    {
        // Unit axes from the corner: one picture pixel to one frame pixel, with no scaling on this
        // side of the comparison.
        d.DrawBitmap(Image, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, Params);
        return true;
    }
};

void BM_SceneGrade1080pReadBack(benchmark::State& state)
{
    TSceneFrame* scene = SharedScene();
    if (!scene) {
        state.SkipWithError("no GL renderer");
        return;
    }
    static TRef<TImage> picture = GradePicture();
    auto item = TRef<TPictureItem>::Adopt(new TPictureItem);
    item->Image = picture.Get();
    item->Params.GradeMode = 1;
    // Weight 1 with the inverted table in the second slot, matching the inverted table that
    // WriteCube hands to lut3d.
    item->Params.GradeBlend = 1;
    item->Params.GradeLutA = scene->Identity.Get();
    item->Params.GradeLutB = scene->Inverted.Get();
    TRef<TSysBitmap> out = CreateSysBitmap(kFrameW, kFrameH, A8R8G8B8);
    const TDrawView view = FullView();
    // Drawing and read-back are timed together, since lut3d also ends with its pixels in memory.
    // The pixels must be finished before they can be copied out, so no separate finish is called.
    auto once = [&] {
        scene->Drawer->DrawItem(item.Get(), view);
        if (!scene->Drawer->ReadBack(out.Get()))
            state.SkipWithError("read-back failed");
    };
    // An untimed round, so that the upload of the picture stays out of the loop.
    once();
    for (auto _ : state)
        once();
}
BENCHMARK(BM_SceneGrade1080pReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

// The table as a .cube file: red fastest, then green, then blue, values 0..1.
std::string WriteCube()
{
    const std::vector<uint8_t> t = Table(true);
    // The process id keeps two runs at the same time from writing to one file.
    const std::string name = "/tmp/kov_scene_bench_" + std::to_string(getpid()) + ".cube";
    FILE* f = std::fopen(name.c_str(), "w");
    // An empty name tells the caller that there is no file: it then builds no graph and removes
    // nothing.
    if (!f)
        return {};
    std::fprintf(f, "LUT_3D_SIZE 32\n");
    for (int b = 0; b < 32; ++b)
        for (int g = 0; g < 32; ++g)
            for (int r = 0; r < 32; ++r) {
                // Finds the entry in the flat table: r = 3, g = 2, b = 1 is row 34, so byte (34 *
                // 32 + 3) * 4 = 4364. Bytes are stored blue first, hence p[2] is printed first for
                // red.
                const uint8_t* p = &t[size_t((b * 32 + g) * 32 + r) * 4];
                std::fprintf(f, "%.6f %.6f %.6f\n", p[2] / 255.0, p[1] / 255.0, p[0] / 255.0);
            }
    std::fclose(f);
    return name;
}

void BM_AvfilterLut3d1080p(benchmark::State& state)
{
    // Written before the graph is made, because lut3d reads the file while the filter is being
    // created.
    const std::string cube = WriteCube();
    AVFilterGraph* graph = avfilter_graph_alloc();
    // Two slice threads: llvmpipe draws the drawer's side with two (LP_NUM_THREADS).
    if (graph)
        graph->nb_threads = 2;
    AVFilterContext *src = nullptr, *sink = nullptr, *lut = nullptr;
    const std::string args = "video_size=" + std::to_string(kFrameW) + "x" +
                             std::to_string(kFrameH) + ":pix_fmt=" +
                             std::to_string(int(AV_PIX_FMT_BGRA)) + ":time_base=1/25";
    const std::string lutArgs = "file=" + cube + ":interp=trilinear";
    // The chain stops at the first step that fails, so a filter is not linked unless all of them
    // exist, and the graph is configured last, once its links are complete.
    bool ok = graph && !cube.empty() &&
              avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in",
                                           args.c_str(), nullptr, graph) >= 0 &&
              avfilter_graph_create_filter(&lut, avfilter_get_by_name("lut3d"), "lut",
                                           lutArgs.c_str(), nullptr, graph) >= 0 &&
              avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out",
                                           nullptr, nullptr, graph) >= 0 &&
              avfilter_link(src, 0, lut, 0) >= 0 && avfilter_link(lut, 0, sink, 0) >= 0 &&
              avfilter_graph_config(graph, nullptr) >= 0;
    AVFrame* in = av_frame_alloc();
    AVFrame* out = av_frame_alloc();
    if (ok) {
        in->width = kFrameW;
        in->height = kFrameH;
        in->format = AV_PIX_FMT_BGRA;
        // Width, height and format have to be set before this call, which works out the buffer's
        // size from them.
        ok = av_frame_get_buffer(in, 0) >= 0;
    }
    if (!ok) {
        state.SkipWithError("no lut3d graph");
    } else {
        for (int y = 0; y < kFrameH; ++y) {
            // Steps by linesize and not by width, because the frame's rows may be padded.
            uint8_t* p = in->data[0] + size_t(y) * size_t(in->linesize[0]);
            for (int x = 0; x < kFrameW; ++x, p += 4) {
                p[0] = uint8_t(x * 255 / (kFrameW - 1));
                p[1] = uint8_t(y * 255 / (kFrameH - 1));
                p[2] = uint8_t((x + y) & 255);
                p[3] = 255;
            }
        }
        int64_t pts = 0;
        for (auto _ : state) {
            in->pts = pts++;
            // KEEP_REF lets one input frame serve all iterations. As a reference to it is still
            // held here, lut3d writes to a buffer of its own instead of grading the picture in
            // place, so each pass starts from the same pixels.
            if (av_buffersrc_add_frame_flags(src, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
                av_buffersink_get_frame(sink, out) < 0) {
                state.SkipWithError("lut3d gave no frame");
                break;
            }
            av_frame_unref(out);
        }
    }
    // Reached on success and failure alike; these free calls accept pointers that are still null.
    av_frame_free(&in);
    av_frame_free(&out);
    avfilter_graph_free(&graph);
    if (!cube.empty())
        std::remove(cube.c_str());
}
BENCHMARK(BM_AvfilterLut3d1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
