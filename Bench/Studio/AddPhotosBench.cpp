// 500 camera JPEGs (4032 x 3024, EXIF orientation 6) added as slides in the editor's main
// window, the pixel size and orientation of every new slide's picture read as the slide list
// shows them; against ImageMagick's "identify -ping" reading the same files' sizes and
// orientations in one process, and against the floor: the same size and orientation reads
// alone, without making slides. Same run, same files (in the page cache after the first pass).
#include "../Common/StudioBenchSupport.h"
#include "GetImageSizeThread.h"
#include "KovProject.h"
#include "ProgramTypes.h"
#include "RotationsLib2.h"
#include "StudioStartup.h"
#include "UnitMain.h"
#include "qxApplication.h"
#include "qxFormServices.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int kPhotoCount = 500;

struct TPhotoFolder {
    std::string Root;
    std::vector<UnicodeString> Files;
    std::string FileArgs;  // the files as shell words for identify
    static TPhotoFolder& Get()
    {
        static TPhotoFolder f;
        return f;
    }

private:
    TPhotoFolder()
    {
        Root = bench::MakeBenchHome("kov_bench_photos_", "photos");
        // One camera picture made by ImageMagick, then linked under 500 names: each name is
        // read as a file of its own, without 500 copies on the disk.
        const std::string first = Root + "/photos/IMG_0000.jpg";
        const std::string make = "convert -size 4032x3024 plasma:fractal -quality 85 '" + first +
                                 "' && exiftool -q -overwrite_original -n -Orientation=6 '" +
                                 first + "'";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "could not make the pictures\n");
            std::exit(1);
        }
        for (int i = 0; i < kPhotoCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/photos/IMG_%04d.jpg", i);
            const std::string path = Root + name;
            if (i > 0)
                std::filesystem::create_hard_link(first, path);
            Files.push_back(UTF8ToUnicode(path));
            FileArgs += " '" + path + "'";
        }
        // A folder of photos is older than the moment it is looked at.
        std::filesystem::last_write_time(
            Root + "/photos", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
};

// What the slide list reads of a picture: its pixel size and which way up it is shown.
int64_t ReadSizeAndOrientation(const UnicodeString& file)
{
    int32_t w = 0, h = 0, angle = 0;
    GetImageFileSize(file, w, h);
    return int64_t(w) * h + GetImageOrientation(file, angle);
}

void BM_AddPhotosAsSlides(benchmark::State& state)
{
    TPhotoFolder& f = TPhotoFolder::Get();
    TMainFrame* frame = bench::OpenBenchMainWindow(state);
    if (!frame)
        return;
    frame->Dialogs.NewProject = [](bool, int32_t&, int32_t&, UnicodeString&) { return true; };
    frame->Questions.SaveChanges = [] { return 1; };
    int64_t sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GetKovProgram()->ProjectModified = false;
        frame->NewProject();
        state.ResumeTiming();
        frame->AddFilesAsSlides(-1, 0, f.Files);
        TSlides* slides = frame->GetProject()->Slides;
        for (int32_t i = 0; i < slides->GetCount(); ++i)
            sum += ReadSizeAndOrientation(f.Files[size_t(i)]);
        if (slides->GetCount() != kPhotoCount) {
            state.SkipWithError("not every picture became a slide");
            break;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["photos"] = kPhotoCount;
    GetKovProgram()->ProjectModified = false;
    frame->FormServices->Close(false);
    bench::PumpStudioBench();
    // The window's end stops the program without its exit handlers: the pictures go now.
    std::error_code ignored;
    std::filesystem::remove_all(f.Root, ignored);
}

// The peer: ImageMagick reading the same files' sizes and orientations without decoding them.
void BM_AddPhotosIdentifyPing(benchmark::State& state)
{
    TPhotoFolder& f = TPhotoFolder::Get();
    const std::string cmd =
        "identify -ping -format '%w %h %[orientation]\\n'" + f.FileArgs + " > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("identify failed");
            break;
        }
    state.counters["photos"] = kPhotoCount;
}

// The floor: the size and orientation reads alone.
void BM_AddPhotosReadsOnly(benchmark::State& state)
{
    TPhotoFolder& f = TPhotoFolder::Get();
    int64_t sum = 0;
    for (auto _ : state)
        for (const UnicodeString& file : f.Files)
            sum += ReadSizeAndOrientation(file);
    benchmark::DoNotOptimize(sum);
    state.counters["photos"] = kPhotoCount;
}

// The floor's two halves.
void BM_AddPhotosSizesOnly(benchmark::State& state)
{
    TPhotoFolder& f = TPhotoFolder::Get();
    int64_t sum = 0;
    for (auto _ : state)
        for (const UnicodeString& file : f.Files) {
            int32_t w = 0, h = 0;
            GetImageFileSize(file, w, h);
            sum += w;
        }
    benchmark::DoNotOptimize(sum);
}

void BM_AddPhotosOrientationsOnly(benchmark::State& state)
{
    TPhotoFolder& f = TPhotoFolder::Get();
    int64_t sum = 0;
    for (auto _ : state)
        for (const UnicodeString& file : f.Files) {
            int32_t angle = 0;
            sum += GetImageOrientation(file, angle);
        }
    benchmark::DoNotOptimize(sum);
}

}  // namespace

BENCHMARK(BM_AddPhotosSizesOnly)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddPhotosOrientationsOnly)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddPhotosReadsOnly)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddPhotosIdentifyPing)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddPhotosAsSlides)->Iterations(5)->Unit(benchmark::kMillisecond);
