// The object editor's slide timeline while keyframe marks are dragged: 50 object lines, 20
// selected marks moving together with the pressed one, snapping to the other lines' marks on
// every mouse move, the form repainted on the GL drawer after each move; against the same
// timeline repainted with nothing moved (what the drag adds to the repaint). Run on an X server
// (RunOnXvfb.sh "-screen 0 1024x768x24", SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "qxDrawFrameForm.h"
#include "qxDrawFrames.h"
#include "qxFrameList.h"
#include "qxIni.h"
#include "qxKovObjectProps.h"
#include "qxKovObjectsTree.h"
#include "qxKovSlideTimeline.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kDragW = 960, kDragH = 640;
constexpr int32_t kDragLines = 50;
constexpr int32_t kDraggedMarks = 20;
constexpr int32_t kMovesPerIteration = 50;

struct TDragFixture {
    explicit TDragFixture(TFrameControl* root)
    {
        // Three keyframes per object, each line's a little apart so the snap list is long.
        std::string s = "[Slide]\r\nobject Container:Root\r\n";
        for (int32_t i = 0; i < kDragLines; ++i) {
            const std::string k = std::to_string(i);
            s += "object O" + k + ":Box\r\nGUID={" + k + "}\r\n";
            for (int32_t f = 1; f <= 3; ++f)
                s += "object K" + std::to_string(f) + ":KeyPoint\r\nTime=" +
                     std::to_string(f * 1500 + i * 7) + "\r\ngrps=255\r\nend\r\n";
            s += "end\r\n";
        }
        s += "end\r\n";
        auto stream = New<TMemoryStream>();
        stream->Write(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()),
                      int32_t(s.size()));
        stream->SetPosition(0);
        Doc = New<TIniFile>();
        Doc->LoadFromStream(stream.Get());
        Root = New<TKovObjectProps>();
        Root->LoadFromNode(TIniFile::FindSection(Doc.Get(), u"Slide")->FindObject(u"Container"),
                           TKovSlideTimes{6000, 0, 0});
        Tree = CreateObjectTree(root);
        Tree->SetBoundsRect({0, 0, 1, 1});
        Tree->SetVisible(false);
        Timeline = CreateSlideTimeline(root, root, false, nullptr);
        Timeline->SetBoundsRect({0, 0, kDragW, kDragH});
        Timeline->SetObjectsTree(Tree);
        Tree->SetRoot(Root.Get());
        const std::vector<TKovObjectProps*> all(Root->Children.begin(), Root->Children.end());
        Tree->SelectProps(all);
        Tree->List->Change(nullptr);
        // The middle mark of the first lines is selected on each, nothing else.
        Timeline->SelectOnlyMark(nullptr);
        for (int32_t i = 0; i < kDraggedMarks && i < Timeline->GetLineCount(); ++i) {
            TObjectLine* l = Timeline->Lines[size_t(i)];
            if (l->Marks.size() == 3)
                l->SetMarkSelected(l->Marks[1], true);
        }
        Timeline->CommitSelection(true);
    }
    bool Ready()
    {
        Timeline->CollectSelectedKeyFrames();
        return Timeline->GetLineCount() == kDragLines && Timeline->SelectedCount == kDraggedMarks;
    }
    TKeyFrameMark* Pressed() const { return Timeline->Lines[0]->Marks[1]; }
    TMouseEx Record(uint8_t kind, int32_t button, TShiftState shift, int32_t dx) const
    {
        TKeyFrameMark* m = Pressed();
        TMouseEx r;
        r.Kind = kind;
        r.Button = button;
        r.Shift = shift;
        r.Pos = {m->Width() / 2, m->Height() / 2};
        r.ScreenPos = m->ClientToScreen(m->Width() / 2, m->Height() / 2);
        r.ScreenPos.X += dx;
        r.Captured = kind == fkMove ? 1 : 0;
        r.CaptureButton = fbLeft;
        return r;
    }
    TRef<TIniFile> Doc;
    TRef<TKovObjectProps> Root;
    TKovObjectTree* Tree = nullptr;
    TSlideTimeline* Timeline = nullptr;
};

void BM_TimelineDragTwentyMarksOnGlDrawer(benchmark::State& state)
{
    bench::TGlFormBench b(kDragW, kDragH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    TDragFixture f(b.Root.Get());
    if (!f.Ready()) {
        state.SkipWithError("the lines or the selection were not made");
        return;
    }
    b.Show();
    TDrawFrameForm* form = b.Form.Get();
    // Press the mark (its screen x stays the drag's origin), then move to and fro by up to 60
    // pixels: past the snap distance, over other lines' marks.
    TMouseEx press = f.Record(fkDown, fbLeft, ssLeft, 0);
    f.Pressed()->MouseEvent(press);
    TKeyFrameMark* pressed = f.Pressed();
    int32_t n = 0;
    auto move = [&] {
        const int32_t dx = 10 + (n++ % 6) * 10;
        TMouseEx m = f.Record(fkMove, 0, ssLeft, dx);
        m.ScreenPos.X = press.ScreenPos.X + dx;
        form->BeginUpdate();
        pressed->MouseEvent(m);
        form->EndUpdate();
    };
    for (int i = 0; i < 3; ++i) {
        move();
        b.Pump();
    }
    if (!pressed->Dragging) {
        state.SkipWithError("the mark did not start dragging");
        return;
    }
    const int32_t before = form->RepaintCount;
    for (auto _ : state)
        for (int32_t i = 0; i < kMovesPerIteration; ++i)
            move();
    bench::TGlFormBench::Shot();
    if (form->RepaintCount - before < int32_t(state.iterations()) * kMovesPerIteration)
        state.SkipWithError("not every move repainted");
    f.Timeline->EndDrag(pressed, false);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMovesPerIteration);
}

void BM_TimelineRepaintAloneOnGlDrawer(benchmark::State& state)
{
    bench::TGlFormBench b(kDragW, kDragH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    TDragFixture f(b.Root.Get());
    if (!f.Ready()) {
        state.SkipWithError("the lines or the selection were not made");
        return;
    }
    b.Show();
    TDrawFrameForm* form = b.Form.Get();
    auto repaint = [&] {
        form->BeginUpdate();
        f.Timeline->Invalidate();
        form->EndUpdate();
    };
    for (int i = 0; i < 3; ++i) {
        repaint();
        b.Pump();
    }
    const int32_t before = form->RepaintCount;
    for (auto _ : state)
        for (int32_t i = 0; i < kMovesPerIteration; ++i)
            repaint();
    if (form->RepaintCount - before < int32_t(state.iterations()) * kMovesPerIteration)
        state.SkipWithError("not every turn repainted");
    state.SetItemsProcessed(int64_t(state.iterations()) * kMovesPerIteration);
}

}  // namespace

BENCHMARK(BM_TimelineDragTwentyMarksOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TimelineRepaintAloneOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
