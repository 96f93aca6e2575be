// The first screen of thumbnails (40 tiles of 160 x 90) of a 200-slide project whose slides
// show 24-megapixel JPEG pictures: through two asynchronous slide renderers served one request
// at a time each, as the slide view serves them (ours), against the same 40 slides rendered
// directly by two slide renderers on two threads (the floor: the same decoding and GL work
// without the queue, the project walk and the hand-back).
#include "AsyncSlideRenderer.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "SlideRenderer.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxApplication.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kov {
namespace {

constexpr int kTiles = 40, kSlides = 200, kTileW = 160, kTileH = 90;

// A folder of 40 differently named 6000 x 4000 JPEG files (one picture, hard-linked), made once.
const std::string& PictureFolder()
{
    // An empty string means the pictures could not be made; both benchmarks test for it and skip.
    // The process id in the name keeps runs at the same time apart.
    static const std::string folder = [] {
        const std::string dir = std::filesystem::temp_directory_path().string() +
                                "/kov_thumb_bench_" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        const std::string first = dir + "/p0.jpg";
        const std::string make = "convert -size 6000x4000 gradient:'#c04020'-'#2040c0' "
                                 "-quality 90 '" + first + "'";
        if (std::system(make.c_str()) != 0)
            return std::string();
        // Hard links give each of the 40 tiles its own file name while only one picture has to be
        // encoded.
        for (int i = 1; i < kTiles; ++i)
            std::filesystem::create_hard_link(first, dir + "/p" + std::to_string(i) + ".jpg");
        return dir;
    }();
    return folder;
}

std::string ProjectText(const std::string& folder)
{
    std::string t = "[Main]\nglobalversion=1\nminorversion=34\nopt_scr_width=1920\n"
                    "opt_scr_height=1080\n[Times]\nopt_slidescount=" +
                    std::to_string(kSlides) + "\n";
    for (int i = 1; i <= kSlides; ++i)
        t += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(3000 * i) + "\n";
    // Sections count from 1 and pictures from 0, repeating after 40: Slide1 and Slide41 both show
    // p0.jpg, while the first 40 slides all name different files.
    for (int i = 0; i < kSlides; ++i)
        t += "[Slide" + std::to_string(i + 1) + "]\nbstyle=1\nbcolor=0\n"
             "object Container:Root\n object Image1:Image\n  ImageName=" + folder + "/p" +
             std::to_string(i % kTiles) + ".jpg\n  ImageIndex=1\n end\nend\n";
    return t;
}

// Parses the text into a separate document, moves its sections into the project's own one, and
// only then creates the slides, since each slide is built on its section there.
TRef<TKovProject> BenchProject()
{
    const std::string text = ProjectText(PictureFolder());
    auto ini = New<TIniFile>();
    auto stream = New<TMemoryStream>();
    stream->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                  int32_t(text.size()));
    stream->SetPosition(0);
    ini->LoadFromStream(stream.Get());
    auto p = New<TKovProject>();
    TIniFile* doc = p->Document();
    doc->Clear();
    std::vector<TIniItem*> moving(size_t(ini->Count()));
    // Extracting from the last to the first leaves the indexes still to come unchanged, and
    // storing by index keeps the original order for the adding below.
    for (int32_t i = ini->Count(); i-- > 0;)
        moving[size_t(i)] = ini->Extract(i);
    for (TIniItem* item : moving)
        if (doc->Add(item) < 0)
            Free(item);
    for (int32_t i = 1; i <= kSlides; ++i)
        p->Slides->Add(new TSlide(p.Get(), doc->FindSectionNumbered(u"Slide", i)));
    // Comes after the slides have been added, as the times are read into the project that holds
    // them.
    ReadSlideTimes(TIniFile::FindSection(doc, u"Times"), p.Get(), true);
    return p;
}

void BM_FirstScreenAsync(benchmark::State& state)
{
    if (PictureFolder().empty()) {
        state.SkipWithError("ImageMagick could not make the pictures");
        return;
    }
    // The loop below pumps messages through Application, so one must exist; one that is already
    // there is kept.
    if (!Application)
        CreateApplication();
    TRef<TKovProject> project = BenchProject();
    std::vector<TRef<TAsyncSlideRenderer>> pool;
    int done = 0, images = 0;
    for (int i = 0; i < 2; ++i) {
        pool.push_back(New<TAsyncSlideRenderer>(project.Get()));
        // done counts every result, with or without a picture, so a tile that fails still lets the
        // loop finish. images counts only real pictures and shows such failures in the counter.
        pool.back()->OnResult = [&](TAsyncSlideRenderer*, const std::string&, TRef<TImage>& image) {
            ++done;
            images += image ? 1 : 0;
        };
    }
    for (auto _ : state) {
        done = images = 0;
        int next = 0;
        // One request in flight per renderer, the next handed out as a result arrives.
        while (done < kTiles) {
            // Offers each idle renderer the next tile, so a faster one simply takes more of them.
            // The number is both the request's name and the slide index, from 0 to 39.
            for (auto& r : pool)
                if (next < kTiles && !r->IsBusy())
                    r->Request("t" + std::to_string(next), next, kTileW, kTileH, false), ++next;
            Application->ProcessMessages(0, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    // Reset at the start of each iteration, so this is the count of the last one: 40 when every
    // tile got its picture.
    state.counters["thumbnails"] = images;
    // Both are told to terminate before either is stopped, so the second is already winding down
    // while the first is being stopped.
    for (auto& r : pool)
        r->Terminate();
    for (auto& r : pool)
        r->Stop();
}
BENCHMARK(BM_FirstScreenAsync)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstScreenDirectFloor(benchmark::State& state)
{
    if (PictureFolder().empty()) {
        state.SkipWithError("ImageMagick could not make the pictures");
        return;
    }
    TRef<TKovProject> project = BenchProject();
    TIniFile* doc = project->Document();
    // One renderer per thread; worker w uses only renderers[w], so the two share none.
    TRef<TSlideRenderer> renderers[2] = {New<TSlideRenderer>(nullptr, false),
                                         New<TSlideRenderer>(nullptr, false)};
    std::atomic<int> images{0};
    struct TCopies {
        TRef<TIniSection> Slide, Main;
    };
    // The editor's slide times, as the thumbnails take them.
    const TShowTimes times = SlideTimesOf(project.Get());
    // Makes a new section filled from the project's document, so the workers read copies and do
    // not touch the document itself.
    auto copy = [&](const UnicodeString& name) {
        auto c = New<TIniSection>(true);
        c->Assign(TIniFile::FindSection(doc, name));
        return c;
    };
    for (auto _ : state) {
        // The section copies are the project walk the floor leaves out.
        state.PauseTiming();
        std::vector<TCopies> copies;
        // Tile i takes section i + 1, and each tile gets a copy of Main of its own, so no section
        // is shared between the threads.
        for (int i = 0; i < kTiles; ++i)
            copies.push_back({copy(u"Slide" + IntToStr(i + 1)), copy(u"Main")});
        state.ResumeTiming();
        images = 0;
        std::thread workers[2];
        for (int w = 0; w < 2; ++w)
            workers[w] = std::thread([&, w] {
                // Worker 0 takes the even tiles and worker 1 the odd ones, 20 each, so the split
                // needs no queue or lock.
                for (int i = w; i < kTiles; i += 2) {
                    TSlideRenderer* r = renderers[w].Get();
                    const TCopies& c = copies[size_t(i)];
                    // Must come first: it sets the renderer up for this slide and returns the size
                    // for which the bitmap is then created.
                    const TSize size = r->Prepare(c.Slide.Get(), c.Main.Get(), times, false, i,
                                                  0, 0, kTileW, kTileH);
                    TRef<TSysBitmap> b = CreateSysBitmap(size.Width, size.Height, R8G8B8);
                    images += r->DrawThumbnail(b.Get()) ? 1 : 0;
                }
            });
        for (std::thread& t : workers)
            t.join();
    }
    state.counters["thumbnails"] = images.load();
}
// Wall time, because the rendering runs on the workers while this thread waits in join.
BENCHMARK(BM_FirstScreenDirectFloor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kov
