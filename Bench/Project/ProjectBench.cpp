// The project model's hot paths against plain peers on the same data in the same run:
// - all start times of a 20,000-slide project after slide 0 changed, against std::partial_sum
//   over the same durations;
// - an undo snapshot after one slide changed in a 2,000-slide project, against saving the whole
//   document through the INI engine.
#include "KovProject.h"
#include "KovUndo.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qyTypes.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

namespace kov {
namespace {

constexpr int32_t kTimingSlides = 20000;
constexpr int32_t kUndoSlides = 2000;

// Durations that vary, so no sum is a multiple of another.
int32_t DurationOf(int32_t i) { return 3000 + (i * 37) % 2000; }

struct TTimingFixture {
    TRef<TKovProject> Project = New<TKovProject>();
    TTimingFixture()
    {
        for (int32_t i = 0; i < kTimingSlides; ++i)
            Project->Slides->AddNew(false)->SetDuration(DurationOf(i));
    }
};

void BM_StartTimesAfterChange(benchmark::State& state)
{
    static TTimingFixture f;
    TSlides* slides = f.Project->Slides;
    TSlide* first = slides->GetItem(0);
    int32_t flip = 0;
    for (auto _ : state) {
        first->SetDuration(4000 + (flip ^= 1));
        const std::vector<int32_t>& starts = slides->GetStartTimes();
        benchmark::DoNotOptimize(starts.data());
        benchmark::DoNotOptimize(starts.back());
    }
    state.SetItemsProcessed(state.iterations() * kTimingSlides);
}
BENCHMARK(BM_StartTimesAfterChange);

// The same, read slide by slide through each slide's own question.
void BM_StartTimesPerSlideAfterChange(benchmark::State& state)
{
    static TTimingFixture f;
    TSlides* slides = f.Project->Slides;
    TSlide* first = slides->GetItem(0);
    int32_t flip = 0;
    for (auto _ : state) {
        first->SetDuration(4000 + (flip ^= 1));
        int64_t sum = 0;
        for (int32_t i = 0; i < kTimingSlides; ++i)
            sum += slides->GetItem(i)->GetStartTime();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTimingSlides);
}
BENCHMARK(BM_StartTimesPerSlideAfterChange);

void BM_PartialSumPeer(benchmark::State& state)
{
    std::vector<int32_t> durations(kTimingSlides);
    for (int32_t i = 0; i < kTimingSlides; ++i)
        durations[size_t(i)] = DurationOf(i);
    std::vector<int32_t> starts(kTimingSlides + 1);
    int32_t flip = 0;
    for (auto _ : state) {
        durations[0] = 4000 + (flip ^= 1);
        benchmark::DoNotOptimize(durations.data());
        starts[0] = 0;
        std::partial_sum(durations.begin(), durations.end(), starts.begin() + 1);
        benchmark::DoNotOptimize(starts.data());
        benchmark::DoNotOptimize(starts.back());
    }
    state.SetItemsProcessed(state.iterations() * kTimingSlides);
}
BENCHMARK(BM_PartialSumPeer);

// A project document of n slides, each with its options, a transition and a picture.
std::string ProjectText(int32_t n)
{
    std::string t = "[Main]\r\nfiletype=Project file of KOV Vantor Studio\r\nglobalversion=1\r\n"
                    "minorversion=34\r\nopt_repeat=Close\r\nDefDuration=5000\r\n";
    int64_t end = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const std::string k = std::to_string(i);
        t += "[Slide" + k + "]\r\nSlideID=\r\nTemplateGuid=\r\nKFSD=0\r\nPers_RunApp=0\r\n"
             "RunAppFN=\r\nPers_EndAction=\r\nDialogPause=1\r\nScaleMode=1\r\nLinkedAudio=\r\n"
             "StyleOptions=\r\nScaleTimes=\r\nbstyle=0\r\nbcolor1=16711680\r\nbcolor2=0\r\n"
             "bcolorStyle=1\r\nbsize=100\r\nmeta_FullTime=0\r\nCoverMode=0\r\nCustomEffBg=3\r\n"
             "TransparentBg=0\r\n"
             "object TheEffect:AnEffect\r\n  ref=default\r\n  stdidx=0\r\nend\r\n"
             "object Container:Root\r\n  object Picture" + k + ":Image\r\n"
             "    FileName=%store%\\Photos\\photo" + k + ".jpg\r\n    ImageIndex=0\r\n"
             "    Rect=0,0,1920,1080\r\n    Opacity=100\r\n    Angle=0\r\n"
             "    object kp1:KeyPoint\r\n      Time=0\r\n      Scale=100\r\n    end\r\n"
             "    object kp2:KeyPoint\r\n      Time=0\r\n      Origin=SlideEnd\r\n"
             "      Scale=110\r\n    end\r\n  end\r\nend\r\n";
    }
    t += "[Times]\r\nopt_slidescount=" + std::to_string(n) + "\r\n";
    for (int32_t i = 1; i <= n; ++i) {
        end += DurationOf(i);
        t += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(end) + "\r\n";
    }
    return t;
}

struct TUndoFixture {
    TRef<TKovProject> Project = New<TKovProject>();
    TKovUndo* Undo;
    TUndoFixture()
    {
        const std::string text = ProjectText(kUndoSlides);
        auto stream = New<TMemoryStream>();
        stream->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                      int32_t(text.size()));
        stream->SetPosition(0);
        Project->Document()->LoadFromStream(stream.Get());
        Undo = new TKovUndo(Project.Get());
        Free(Project->SetUndo(Undo));
        Undo->SaveState();
        // The document is looked into once, as an editing session does.
        Undo->MarkAllSlidesChanged();
        Undo->SaveState();
    }
};

TUndoFixture& UndoFixture()
{
    static TUndoFixture f;
    return f;
}

void BM_SnapshotAfterOneSlideChanged(benchmark::State& state)
{
    TUndoFixture& f = UndoFixture();
    int32_t n = 0;
    for (auto _ : state) {
        const int32_t index = (n * 7919) % kUndoSlides;
        TIniList::WriteString(f.Project->Slides->GetItem(index)->GetSection(), u"SlideID",
                              u"changed" + IntToStr(n++));
        f.Undo->MarkSlideChanged(index);
        benchmark::DoNotOptimize(f.Undo->SaveState());
    }
}
// Each state keeps copies of what changed: a bounded run keeps the memory bounded.
BENCHMARK(BM_SnapshotAfterOneSlideChanged)->Iterations(400)->Unit(benchmark::kMicrosecond);

void BM_WholeDocumentSavePeer(benchmark::State& state)
{
    TUndoFixture& f = UndoFixture();
    for (auto _ : state) {
        auto stream = New<TMemoryStream>();
        f.Project->Document()->SaveToStream(stream.Get(), true);
        benchmark::DoNotOptimize(stream->GetSize());
    }
}
BENCHMARK(BM_WholeDocumentSavePeer)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kov
