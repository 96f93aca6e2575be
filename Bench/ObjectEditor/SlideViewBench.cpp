// The object editor's slide view at 1920 x 1080 on the EGL offscreen device (llvmpipe): a slide
// of 200 boxes drawn by the scene drawer alone, against the same slide with all 200 objects
// selected and their overlay (shaded surroundings, outlines) built and drawn as the view does,
// in the same run.
#include "../Common/RawGLCalls.h"
#include "KovShowModel.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "DrawItems.h"
#include "DrawManager3D3.h"
#include "GLClasses.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovObjectProps.h"
#include "qxKovObjects4.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxKovSlideView3D.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace kov {
namespace {

constexpr int kViewW = 1920, kViewH = 1080;
constexpr int32_t kSlideObjects = 200;

// Answers every request for a stream or an image with null, so the slide draws without touching
// the disk. That is enough here because the slide text has only boxes and names no pictures.
class TBenchNoFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

std::string SlideText()
{
    std::string s = "[Main]\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=5000\r\n"
                    "[Slide1]\r\nobject Container:Root\r\n";
    for (int32_t i = 0; i < kSlideObjects; ++i) {
        const std::string k = std::to_string(i);
        // The boxes form a grid of 20 columns by 10 rows, with sizes and colours that vary by
        // index. Box 47 gets Size=87,37, Color1=47,120,200 and Position=-27,-54 (column 7, row 2).
        s += "object B" + k + ":Box\r\nGUID={" + k + "}\r\nTreeNode=3\r\nFitMode=None\r\n"
             "Size=" + std::to_string(40 + i % 60) + "," + std::to_string(30 + i % 40) +
             "\r\nColor1=" + std::to_string(i % 255) + ",120,200\r\n"
             "object KeyPoint:KeyPoint\r\nTime=0\r\ngrps=2\r\nPosition=" +
             std::to_string(i % 20 * 9 - 90) + "," + std::to_string(i / 20 * 18 - 90) +
             "\r\nend\r\nend\r\n";
    }
    return s + "end\r\n";
}

// Holds everything one frame needs. Make has to succeed once before Frame is called. The members
// are declared in order of dependence, so destruction runs from the slide back to the device.
struct TViewFrame {
    TRef<TRendererDevice> Device;
    TRef<T3DScreen> Screen;
    TRef<T3DDrawer> Drawer;
    TRef<TIniFile> Doc;
    TRef<TBenchNoFiles> Files;
    TRef<TKovSlideHost> Host;
    TRef<TKovSlide> Slide;
    TSlideViewGeometry Geometry;
    std::vector<TOverlayObject> Selected;

    // Returns false when there is no working GL renderer, the text doesn't load or the slide ends
    // up without its 200 objects, so a partly built scene is never timed.
    bool Make()
    {
        Device = GetEngine()->CreateOffscreenDevice(kViewW, kViewH);
        Screen = TRef<T3DScreen>::Adopt(new T3DScreen);
        Screen->SetDevice(Device.Get());
        auto* gl = dynamic_cast<TGLRenderer*>(Screen->Renderer());
        // Checked before the drawer is made, since its shaders need a live renderer.
        if (!gl || !gl->IsCreated())
            return false;
        Drawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(Screen.Get()));
        Drawer->Offscreen = true;
        Drawer->InitShaders();
        const std::string text = SlideText();
        Doc = New<TIniFile>();
        auto stream = New<TMemoryStream>();
        stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                               text.size()),
                      int32_t(text.size()));
        stream->SetPosition(0);
        if (!Doc->LoadFromStream(stream.Get()))
            return false;
        Files = New<TBenchNoFiles>();
        // The lookup below captures this plain pointer. Doc is declared before Host and so
        // outlives it.
        TIniFile* doc = Doc.Get();
        Host = New<TKovSlideHost>(
            Files.Get(), u"", [] { return TSize{1920, 1080}; },
            [doc](const UnicodeString& name) -> TIniList* {
                return TIniFile::FindSection(doc, name);
            },
            nullptr);
        Host->ScreenSize = {1920, 1080};
        Slide = New<TKovSlide>(Host.Get(), 1, nullptr);
        Slide->SetNativeSize({1920, 1080});
        Slide->LoadFromProject(TIniFile::FindSection(doc, u"Main"),
                               TIniFile::FindSection(doc, u"Slide1"),
                               &ShowModelOf(doc)->Times, false, 0, 0, 0);
        // Has to come before the loop below, which reads the corners and pivots of the placed
        // objects.
        Slide->UpdateAndPlace(0, false, true);
        Geometry.ViewRect = {0, 0, kViewW, kViewH};
        Geometry.ScreenWidth = 1920;
        Geometry.ScreenHeight = 1080;
        // Layout works from the view rectangle and screen size set just above; SlideView maps
        // points through its result.
        Geometry.Layout();
        // The corners are gathered once, as nothing moves between frames. Gathering them is
        // therefore outside the measured time, unlike building the overlay.
        for (int32_t i = 0; i < Slide->GetChildCount(); ++i) {
            TKovObject* o = Slide->GetChild(i);
            TOverlayObject item;
            TVec3F c[4];
            o->GetCorners(c, 0.5f);
            std::copy(std::begin(c), std::end(c), item.Corners);
            item.Pivot = o->Matrix.Origin;
            Selected.push_back(item);
        }
        return Slide->GetChildCount() == kSlideObjects;
    }

    // Maps two opposite corners of the slide through the same geometry the overlay is given, so
    // the outlines fall on the boxes they belong to.
    TDrawView SlideView() const
    {
        const TPointF a = Geometry.SlideToView({0, 0, 0});
        const TPointF b = Geometry.SlideToView({1920, 1080, 0});
        TDrawView v;
        v.PixelRect = {0, 0, kViewW, kViewH};
        v.Visible = {a.X, a.Y, b.X, b.Y};
        v.SceneSize = {1920, 1080};
        return v;
    }

    // Clears the target, draws the slide and, if asked, the overlay on top. The order matters: an
    // overlay drawn first would be covered by the slide.
    void Frame(bool overlay)
    {
        Screen->BeginScene();
        Screen->ClearTarget(0xFF333333u, false);
        Screen->EndScene(false);
        Drawer->DrawItem(Slide.Get(), SlideView());
        if (overlay) {
            TSlideViewOverlayState st;
            st.Geometry = Geometry;
            st.HasSlide = true;
            // Built anew for each frame, so its cost is part of the measure. The item below keeps
            // only a reference to these quads, so they must stay alive until it has been drawn.
            const std::vector<TOverlayQuad> quads = BuildSlideViewOverlay(st, Selected);
            auto item = TRef<TOverlayItem>::Adopt(new TOverlayItem(quads));
            TDrawView v;
            // One scene unit is one pixel here, as the overlay's quads are already in view
            // coordinates, unlike the slide's.
            v.PixelRect = {0, 0, kViewW, kViewH};
            v.Visible = {0, 0, float(kViewW), float(kViewH)};
            v.SceneSize = {float(kViewW), float(kViewH)};
            Drawer->DrawItem(item.Get(), v);
        }
        // Both variants end with this same step, so their times cover the same span of work apart
        // from the overlay.
        bench::FinishGL(Screen->Renderer());
    }

    class TOverlayItem : public TDrawItem {
    public:
        explicit TOverlayItem(const std::vector<TOverlayQuad>& q) : Quads(q) {}
        bool Draw(TDrawer& d) override
        {
            DrawOverlayQuads(d, Quads);
            return true;
        }
        const std::vector<TOverlayQuad>& Quads;
    };
};

// Shared by both benchmarks, so the overlay flag is the only difference between them.
void RunFrames(benchmark::State& state, bool overlay)
{
    TViewFrame f;
    if (!f.Make()) {
        state.SkipWithError("no EGL renderer or the slide did not load");
        return;
    }
    // Takes the same flag as the timed frames, so the overlay's first use is also left out of the
    // time.
    f.Frame(overlay);  // shaders and textures made outside the timing
    for (auto _ : state)
        f.Frame(overlay);
    // Lets the slide go while its host, drawer and device still exist.
    f.Slide.Reset();
}

// Ours: the slide and the overlay of 200 selected objects.
void BM_SlideViewFrameWithOverlay(benchmark::State& state)
{
    RunFrames(state, true);
}
// Wall time, because llvmpipe rasterises on threads of its own, whose work the CPU time of this
// thread would miss.
BENCHMARK(BM_SlideViewFrameWithOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the scene drawer drawing the same slide without overlays.
void BM_SceneDrawerSlideAlone(benchmark::State& state)
{
    RunFrames(state, false);
}
// Subtracting this time from the one above gives the cost of building and drawing the overlay.
BENCHMARK(BM_SceneDrawerSlideAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kov
