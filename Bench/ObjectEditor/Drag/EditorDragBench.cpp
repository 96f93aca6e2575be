// A drag of one object in the object editor's own window (1100 x 760 on the GL drawer of a frame
// form, a slide of 50 boxes, the property panel on its Animation tab), per mouse move: the
// editor's slide-view mouse path (the gesture step, the view's repaint, the panel's animated
// values following the object) and the slide timeline repainted with them; against the same
// window where only the slide view repaints the same slide, in the same run. The moves go back
// and forth along a diagonal so the box stays on the slide.
// Run on an X server (RunOnXvfb.sh "-screen 0 1280x1024x24", SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "ProgramTypes.h"
#include "qxFrameControls.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxKovObjectEditor.h"
#include "qxKovObjectEditorFrame.h"
#include "qxKovObjectPropList.h"
#include "qxKovObjectProps.h"
#include "qxKovObjects4.h"
#include "qxKovObjectsTree.h"
#include "qxKovSlide.h"
#include "qxKovSlideTimeline.h"
#include "qxKovSlideView3D.h"
#include "qxStream.h"
#include "qyFileUtils.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <unistd.h>

namespace kov {
namespace {

constexpr int32_t kWindowW = 1100, kWindowH = 760;
constexpr int32_t kEditorObjects = 50;
constexpr int32_t kEditorMoves = 50;  // per iteration

// A 1920 x 1080 project of one slide of 50 boxes in a grid of 10 columns, each keyed once at
// time 0 (the keyframe under the time cursor that the drag changes).
std::string EditorDragSlideText()
{
    std::string s = "[Main]\nopt_scr_width=1920\nopt_scr_height=1080\n"
                    "[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n"
                    "[Slide1]\nobject Container:Root\n";
    for (int32_t i = 0; i < kEditorObjects; ++i) {
        const std::string k = std::to_string(i);
        s += "object Box" + k + ":Box\nGUID={" + k + "}\nTreeNode=3\nFitMode=None\nSize=" +
             std::to_string(60 + i % 30) + "," + std::to_string(50 + i % 20) + "\nColor1=" +
             std::to_string(i * 5 % 255) + ",120,200\nobject KeyPoint:KeyPoint\nTime=0\n"
             "grps=2\nPosition=" + std::to_string(i % 10 * 18 - 90) + "," +
             std::to_string(i / 10 * 36 - 80) + "\nend\nend\n";
    }
    return s + "end\n";
}

// The program object's folders in a scratch folder for the run (the editor reads its texts and
// options through it).
struct TScratchProgram {
    std::string Folder = "/tmp/kov_bench_editordrag_" + std::to_string(getpid());
    TScratchProgram()
    {
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(v, (Folder + "/" + v).c_str(), 1);
        FreeKovProgram();
    }
    ~TScratchProgram()
    {
        FreeKovProgram();
        DeleteFolder(UTF8ToUnicode(Folder));
    }
};

struct TEditorDrag {
    TRef<TKovProject> Project = New<TKovProject>();
    TKovObjectEditorFrame* Frame = nullptr;
    TKovObjectEditor* Editor = nullptr;

    bool Make(bench::TGlFormBench& b)
    {
        const std::string text = EditorDragSlideText();
        auto stream = New<TMemoryStream>();
        stream->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                      int32_t(text.size()));
        stream->SetPosition(0);
        if (!Project->Document()->LoadFromStream(stream.Get()))
            return false;
        auto* undo = new TKovUndo(Project.Get());
        Free(Project->SetUndo(undo));
        undo->SaveState();
        Frame = new TKovObjectEditorFrame(b.Root.Get(), 3, true);
        Free(Frame);
        Frame->Start(true, false);
        Editor = Frame->Editor;
        Frame->Posted(nullptr, 0, nullptr);
        if (!Editor || !Frame->SetSlide(Project.Get(), 0) || !Editor->SlideView->GetSlide())
            return false;
        return Editor->SlideView->GetSlide()->GetChildCount() == kEditorObjects;
    }
    void Release()
    {
        if (Frame)
            Frame->SetSlide(nullptr, -1);
    }
    // Box i alone selected in the tree (the view, the panel and the timeline follow).
    void SelectBox(int32_t i)
    {
        TKovObjectProps* p = Editor->SlideView->GetSlide()->GetChild(i)->Props;
        TKovObjectProps* const one[] = {p};
        Editor->ObjectsTree->SelectProps(one);
        Editor->ObjectsTree->List->Change(nullptr);
    }
    // The view point of box i's pivot.
    TPoint PivotOf(int32_t i)
    {
        TKovSlide* slide = Editor->SlideView->GetSlide();
        const TPointF p = Editor->SlideView->SlideToView(slide->GetChild(i)->Matrix.Origin);
        return {int32_t(std::lround(p.X)), int32_t(std::lround(p.Y))};
    }
    void Mouse(uint8_t kind, TPoint at)
    {
        TMouseEx m;
        m.Kind = kind;
        m.Button = kind == fkMove ? 0 : fbLeft;
        m.Shift = ssLeft;
        m.Pos = at;
        m.ScreenPos = at;
        Editor->SlideMouse(m);
    }
};

void RunEditorDrag(benchmark::State& state, bool drag)
{
    TScratchProgram program;
    bench::TGlFormBench b(kWindowW, kWindowH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    TEditorDrag e;
    if (!e.Make(b)) {
        state.SkipWithError("the editor did not show the slide");
        return;
    }
    b.Show();
    for (int i = 0; i < 3; ++i)
        b.Pump();
    TDrawFrameForm* form = b.Form.Get();
    e.Editor->PropList->SelectTab(1);
    const int32_t boxIndex = 44;  // a box in the middle of the lower rows
    e.SelectBox(boxIndex);
    const TPoint start = e.PivotOf(boxIndex);
    TKovObjectProps* box = e.Editor->SlideView->GetSlide()->GetChild(boxIndex)->Props;
    if (drag) {
        e.Mouse(fkDown, start);
        e.Mouse(fkMove, {start.X + 10, start.Y + 10});
        if (e.Editor->DragState != TKovObjectEditor::kdsDragging) {
            state.SkipWithError("the drag did not start");
            return;
        }
    }
    float before0 = 0;
    TKovKeyFrame::GetParam(box->KeyFrames.Get(0), kpPosX, before0);
    const UnicodeString panelBefore = e.Editor->PropList->ParamEdits[kpPosX]->GetText();
    int32_t step = 0;
    auto move = [&] {
        // 40 moves out along the diagonal, 40 back.
        const int32_t s = step++ % 80;
        const int32_t d = (s < 40 ? s : 80 - s) * 3 + 10;
        form->BeginUpdate();
        if (drag) {
            e.Mouse(fkMove, {start.X + d, start.Y + d});
            e.Editor->SlideTimeline->Invalidate();
        } else {
            e.Editor->SlideView->Redraw();
        }
        form->EndUpdate();
    };
    for (int i = 0; i < 3; ++i) {
        move();
        b.Pump();
    }
    const int32_t repaints = form->RepaintCount;
    for (auto _ : state)
        for (int32_t i = 0; i < kEditorMoves; ++i)
            move();
    bench::TGlFormBench::Shot(drag ? "KOV_BENCH_SHOT_DRAG" : "KOV_BENCH_SHOT");
    if (form->RepaintCount - repaints < int32_t(state.iterations()) * kEditorMoves)
        state.SkipWithError("not every move repainted");
    if (drag) {
        float moved = 0;
        TKovKeyFrame::GetParam(box->KeyFrames.Get(0), kpPosX, moved);
        if (moved == before0 || e.Editor->PropList->ParamEdits[kpPosX]->GetText() == panelBefore)
            state.SkipWithError("the box or the panel did not follow the drag");
        e.Mouse(fkUp, start);
    }
    e.Release();
    state.SetItemsProcessed(int64_t(state.iterations()) * kEditorMoves);  // moves
}

// Ours: a mouse move of the drag of one box with the view, the panel and the timeline repainted.
void BM_EditorDragOneObject(benchmark::State& state)
{
    RunEditorDrag(state, true);
}
BENCHMARK(BM_EditorDragOneObject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The peer: the slide view of the same window repainting the same slide alone.
void BM_EditorSlideViewRepaintAlone(benchmark::State& state)
{
    RunEditorDrag(state, false);
}
BENCHMARK(BM_EditorSlideViewRepaintAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace kov
