// Every slide of a long show built once by the slide producer, as an export or a headless play
// builds them one after another, at three show lengths: the time per slide stays flat when a
// slide's cost does not grow with the show. Each slide is a background colour and one text box.
// The floor: the same slide built from a show of one slide.
#include "qxIni.h"
#include "qxKovFileAccessor2.h"
#include "qxKovSlide.h"
#include "qxKovSlideUtils3.h"
#include "qxKovSource2.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <span>
#include <string>

namespace {

using namespace kov;

TRef<TIniFile> LongShow(int64_t slides)
{
    std::string t = "[Main]\r\nopt_repeat=Close\r\n[Times]\r\nopt_slidescount=" +
                    std::to_string(slides) + "\r\n";
    for (int64_t i = 1; i <= slides; ++i)
        t += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 3000) + "\r\n";
    for (int64_t i = 1; i <= slides; ++i)
        t += "[Slide" + std::to_string(i) + "]\r\nbstyle=1\r\nbcolor=" + std::to_string(i) +
             "\r\nobject Container:Root\r\n  object T:Text\r\n    Text=Slide " +
             std::to_string(i) + "\r\n  end\r\nend\r\n";
    auto stream = New<TMemoryStream>();
    stream->Write(std::span(reinterpret_cast<const uint8_t*>(t.data()), t.size()),
                  int32_t(t.size()));
    stream->SetPosition(0);
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(stream.Get()))
        std::abort();
    return doc;
}

// Builds slides of a show of `slides` slides, `built` of them spread over the whole show.
void BuildSlides(benchmark::State& state, int64_t slides, int64_t built)
{
    TRef<TIniFile> doc = LongShow(slides);
    TRef<TFileAccessor> accessor = CreateDiskFileAccessor();
    auto source = New<qxKovSource2::TKovSource>(accessor.Get(), doc.Get());
    auto producer = New<TSlideProducer>(source.Get(), true);
    producer->SetViewSize({1280, 720}, 100, 100, false);
    for (auto _ : state) {
        for (int64_t k = 0; k < built; ++k) {
            TRef<TKovSlide> slide = producer->CreateSlide(int32_t(k * slides / built), 0);
            if (!slide)
                state.SkipWithError("no slide");
            benchmark::DoNotOptimize(slide.Get());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * built);
}

void BM_BuildEverySlide(benchmark::State& state)
{
    BuildSlides(state, state.range(0), state.range(0));
}
BENCHMARK(BM_BuildEverySlide)->Unit(benchmark::kMillisecond)->Arg(5000)->Arg(10000)->Arg(20000);

void BM_BuildSlideOfOneSlideShow(benchmark::State& state)
{
    BuildSlides(state, 1, 1);
}
BENCHMARK(BM_BuildSlideOfOneSlideShow)->Unit(benchmark::kMicrosecond);

}  // namespace
