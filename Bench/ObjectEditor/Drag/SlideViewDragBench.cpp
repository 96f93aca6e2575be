// A drag of 20 selected boxes on the object editor's slide view (a slide of 200 boxes in a
// 960 x 540 view on the GL drawer of a frame form), per mouse move: the hit test under the
// pointer, the placement of the 20 objects at the view's keyframe and the repaint of the form,
// against the same view repainting the same slide alone (nothing selected, nothing moved), in
// the same run. The moves go back and forth along a diagonal so the objects stay on the slide.
// And a colour tried on 20 of the boxes shown in place, against the slide built again for it.
// Run on an X server (RunOnXvfb.sh "-screen 0 1024x768x24", SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "KovShowModel.h"
#include "qxControlsCommon.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovObjectProps.h"
#include "qxKovObjects4.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxKovSlideView3D.h"
#include "qxKovSlideViewDragdrop.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kov {
namespace {

constexpr int32_t kViewW = 960, kViewH = 540;
constexpr int32_t kSlideObjects = 200, kDragged = 20;
constexpr int32_t kMovesPerIteration = 50;

class TDragBenchNoFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

// 200 boxes in a grid of 20 columns, each keyed once at time 0 (the keyframe a drag changes).
std::string DragSlideText()
{
    std::string s = "[Main]\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=5000\r\n"
                    "[Slide1]\r\nobject Container:Root\r\n";
    for (int32_t i = 0; i < kSlideObjects; ++i) {
        const std::string k = std::to_string(i);
        s += "object B" + k + ":Box\r\nGUID={" + k + "}\r\nTreeNode=3\r\nFitMode=None\r\n"
             "Size=" + std::to_string(40 + i % 30) + "," + std::to_string(30 + i % 20) +
             "\r\nColor1=" + std::to_string(i % 255) + ",120,200\r\n"
             "object KeyPoint:KeyPoint\r\nTime=0\r\ngrps=2\r\nPosition=" +
             std::to_string(i % 20 * 9 - 90) + "," + std::to_string(i / 20 * 18 - 90) +
             "\r\nend\r\nend\r\n";
    }
    return s + "end\r\n";
}

struct TDragView {
    TRef<TIniFile> Doc;
    TRef<TDragBenchNoFiles> Files;
    TRef<TKovSlideHost> Host;
    TRef<TKovSlide> Slide;
    TSlideView3D* View = nullptr;  // the bench root's child
    TRef<TSlideViewDragDropHelper> Drag;

    bool Make(bench::TGlFormBench& b)
    {
        const std::string text = DragSlideText();
        Doc = New<TIniFile>();
        auto stream = New<TMemoryStream>();
        stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                               text.size()),
                      int32_t(text.size()));
        stream->SetPosition(0);
        if (!Doc->LoadFromStream(stream.Get()))
            return false;
        Files = New<TDragBenchNoFiles>();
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
        Slide->UpdateAndPlace(0, false, true);
        View = HandToParent(new TSlideView3D(b.Root.Get()), u"");
        View->SetBoundsRect({0, 0, kViewW, kViewH});
        View->SetScreenSize(1920, 1080);
        View->SetSlideObject(Slide.Get());
        View->SetTime(0);
        Drag = New<TSlideViewDragDropHelper>(View);
        return Slide->GetChildCount() == kSlideObjects;
    }
    // The view point of object i's pivot.
    TPointF PivotOf(int32_t i) const
    {
        return View->SlideToView(Slide->GetChild(i)->Matrix.Origin);
    }
};

void RunDrag(benchmark::State& state, bool drag)
{
    bench::TGlFormBench b(kViewW, kViewH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    TDragView v;
    if (!v.Make(b)) {
        state.SkipWithError("the slide did not load");
        return;
    }
    b.Show();
    TDrawFrameForm* form = b.Form.Get();
    TPointF start{};
    // Every tenth box selected for the drag; none for the slide alone.
    for (int32_t i = 0; i < kSlideObjects; ++i)
        v.Slide->GetChild(i)->Props->SetSelected(drag && i % (kSlideObjects / kDragged) == 0);
    if (drag) {
        v.Drag->CollectSelection();
        start = v.PivotOf(0);
        if (v.Drag->Objects.size() != size_t(kDragged) ||
            !v.Drag->BeginDrag(kdmMove, start.X, start.Y)) {
            state.SkipWithError("the drag did not start");
            return;
        }
    }
    int32_t step = 0;
    auto move = [&] {
        // 40 moves out along the diagonal, 40 back.
        const int32_t s = step++ % 80;
        const float d = float(s < 40 ? s : 80 - s) * 3.0f;
        form->BeginUpdate();
        if (drag) {
            int32_t handle = -1;
            v.Drag->HitTest(start.X + d, start.Y + d, handle);
            v.Drag->DragTo(start.X + d, start.Y + d, false, false);
        }
        v.View->Redraw();
        form->EndUpdate();
    };
    for (int i = 0; i < 3; ++i) {
        move();
        b.Pump();
    }
    const int32_t before = form->RepaintCount;
    for (auto _ : state)
        for (int32_t i = 0; i < kMovesPerIteration; ++i)
            move();
    bench::TGlFormBench::Shot(drag ? "KOV_BENCH_SHOT_DRAG" : "KOV_BENCH_SHOT");
    if (drag)
        v.Drag->EndDrag();
    if (form->RepaintCount - before < int32_t(state.iterations()) * kMovesPerIteration)
        state.SkipWithError("not every move repainted");
    state.SetItemsProcessed(int64_t(state.iterations()) * kMovesPerIteration);  // moves
}

// Ours: a mouse move of the drag of 20 selected objects (hit test, placement, repaint).
void BM_SlideViewDrag20Objects(benchmark::State& state)
{
    RunDrag(state, true);
}
BENCHMARK(BM_SlideViewDrag20Objects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The peer: the same view repainting the same slide alone.
void BM_SlideViewRepaintSlideAlone(benchmark::State& state)
{
    RunDrag(state, false);
}
BENCHMARK(BM_SlideViewRepaintSlideAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A colour tried on every tenth box (20 of the 200) while its dialog is open, per try: the value
// written into their blocks, the view showing it (ours: the objects read their blocks again in
// place; the peer: the view builds the slide again from its sections, as a commit does) and the
// repaint. The view builds its slide from the sections in both, as in the editor.
void RunPreview(benchmark::State& state, bool inPlace)
{
    bench::TGlFormBench b(kViewW, kViewH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    TDragView v;
    if (!v.Make(b)) {
        state.SkipWithError("the slide did not load");
        return;
    }
    TIniFile* doc = v.Doc.Get();
    v.View->OnGetSection = [doc](const UnicodeString& name) {
        return TIniFile::FindSection(doc, name);
    };
    const TSlideTimes times{5000, 0, 0};
    v.View->SetSlide(0, 1, times, 0, 0);
    if (!v.View->GetSlide() || v.View->GetSlide()->GetChildCount() != kSlideObjects) {
        state.SkipWithError("the view did not build the slide");
        return;
    }
    b.Show();
    TDrawFrameForm* form = b.Form.Get();
    int32_t step = 0, shown = 0;
    auto tryColour = [&] {
        // The props are looked up for each try: a rebuilt slide has new ones.
        std::vector<TKovObjectProps*> tried;
        TKovSlide* slide = v.View->GetSlide();
        for (int32_t i = 0; i < kSlideObjects; i += kSlideObjects / kDragged)
            tried.push_back(slide->GetChild(i)->Props);
        const UnicodeString colour = IntToStr(step++ % 255) + u",40,90";
        form->BeginUpdate();
        for (TKovObjectProps* p : tried)
            TIniItem::SetValue(p->ForceValue(u"Color1"), colour);
        if (inPlace)
            shown += v.View->ReloadObjects(tried);
        else
            v.View->ReloadSlide(0, 1, times);
        v.View->Redraw();
        form->EndUpdate();
    };
    for (int i = 0; i < 3; ++i) {
        tryColour();
        b.Pump();
    }
    const int32_t before = form->RepaintCount;
    for (auto _ : state)
        for (int32_t i = 0; i < kMovesPerIteration; ++i)
            tryColour();
    bench::TGlFormBench::Shot(inPlace ? "KOV_BENCH_SHOT_PREVIEW" : "KOV_BENCH_SHOT");
    if (form->RepaintCount - before < int32_t(state.iterations()) * kMovesPerIteration)
        state.SkipWithError("not every try repainted");
    if (inPlace && shown != (int32_t(state.iterations()) * kMovesPerIteration + 3) * kDragged)
        state.SkipWithError("not every tried object was read again");
    state.SetItemsProcessed(int64_t(state.iterations()) * kMovesPerIteration);  // tries
}

// Ours: a tried colour shown on 20 objects by reading them again in place.
void BM_SlideViewPreview20Objects(benchmark::State& state)
{
    RunPreview(state, true);
}
BENCHMARK(BM_SlideViewPreview20Objects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The peer: the same try shown by building the slide again.
void BM_SlideViewPreviewByRebuild(benchmark::State& state)
{
    RunPreview(state, false);
}
BENCHMARK(BM_SlideViewPreviewByRebuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace kov
