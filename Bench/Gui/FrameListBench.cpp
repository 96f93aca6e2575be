// The frame list at 100,000 rows: the time to build the rows (plain text items, inside one
// update, laid out at the end) and the heap bytes each row takes, on a form of SDL's drawer
// (any video driver). Reported beside the list box's figures; no peer keeps rows as controls.
#include "SDLApplication.h"
#include "qxApplication.h"
#include "qxControlStyles.h"
#include "qxDrawFrameForm.h"
#include "qxFrameControlStyles.h"
#include "qxFrameList.h"
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <string>

namespace {

using namespace kov;

class TListBenchRoot : public TFrameControl {
public:
    TListBenchRoot(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame)
    {
        Styles = TRef<TControlStyles>::Share(styles);
    }
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

void BM_FrameList100kRows(benchmark::State& state)
{
    CreateApplication();
    if (!dynamic_cast<TSDLApplication*>(Application)) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    auto form = New<TDrawFrameForm>(false);
    form->SetBounds({0, 0, 400, 600});
    auto styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    auto root = New<TListBenchRoot>(form->RootFrame(), styles.Get());
    root->SetSize(400, 600);
    constexpr int32_t kRows = 100000;
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        TFrameList* list = CreateFrameList(root->CreateChildFrame(), u"list");
        list->SetBoundsRect({0, 0, 400, 600});
        list->BeginUpdate();
        for (int32_t i = 0; i < kRows; ++i) {
            const std::string t = "Row number " + std::to_string(i + 1);
            list->AddTextItem(UnicodeString(t.begin(), t.end()));
        }
        list->EndUpdate();
        benchmark::DoNotOptimize(list->ContentHeight());
        bytes = double(mallinfo2().uordblks - before) / kRows;
        state.PauseTiming();
        BeginFrameUpdate();
        Free(list);
        EndFrameUpdate();
        state.ResumeTiming();
    }
    state.counters["bytes_per_row"] = bytes;
    root->FreeChildren();
    root.Reset();
    form.Reset();
    Free(Application);
}
BENCHMARK(BM_FrameList100kRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace
