// Collecting the main pictures of 500 slides of camera-sized JPEG files (what applying a style
// reads first: each picture's pixel size from its header), against ImageMagick's
// "identify -ping" on the same 500 files in one process. The files are made once per process
// (one 4000 x 3000 JPEG from ImageMagick, copied under 500 names).
#include "KovProject.h"
#include "KovProjectFile.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxStyleApply.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kCameraSlides = 500;

// The static local runs the lambda on the first call only, so its result holds for the whole
// process. A failed convert is remembered as an empty path, which callers must test for before
// building file names from it.
const fs::path& CameraFolder()
{
    static const fs::path folder = [] {
        const fs::path f =
            fs::temp_directory_path() / ("kov-collect-bench-" + std::to_string(getpid()));
        fs::create_directories(f);
        const fs::path first = f / "IMG_0000.jpg";
        const std::string make = "convert -size 4000x3000 gradient:navy-orange -quality 85 '" +
                                 first.string() + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            return fs::path();
        // Starts at 1 because IMG_0000.jpg is the source itself; the copies run from IMG_0001.jpg
        // to IMG_0499.jpg, which makes 500 files.
        for (int i = 1; i < kCameraSlides; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
            // Without overwrite_existing, copy_file would throw on a file left by an earlier
            // process that had the same id.
            fs::copy_file(first, f / name, fs::copy_options::overwrite_existing);
        }
        return f;
    }();
    return folder;
}

// Builds the project as INI text and loads it from memory. Sections count from 1 and files from 0,
// so Slide1 shows IMG_0000.jpg and Slide500 shows IMG_0499.jpg. Needs a non-empty CameraFolder().
kov::TRef<kov::TKovProject> CameraProject()
{
    std::string t = "[Main]\nglobalversion=1\nminorversion=34\n[Times]\nopt_slidescount=" +
                    std::to_string(kCameraSlides) + "\n";
    // Time marks lie 3000 apart: the first slide gets 3000, the last 1500000.
    for (int i = 1; i <= kCameraSlides; ++i)
        t += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 3000) + "\n";
    for (int i = 0; i < kCameraSlides; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
        t += "[Slide" + std::to_string(i + 1) + "]\nobject Container:Root\n  object Photo:Image\n"
             "    ImageIndex=1\n    ImageName=" + (CameraFolder() / name).string() +
             "\n  end\nend\n";
    }
    auto stream = kov::New<kov::TMemoryStream>();
    stream->Write(std::span(reinterpret_cast<const uint8_t*>(t.data()), t.size()),
                  int32_t(t.size()));
    // Writing left the position at the end of the text, so it goes back to the start for the load.
    stream->SetPosition(0);
    auto doc = kov::New<kov::TIniFile>();
    doc->LoadFromStream(stream.Get());
    auto project = kov::New<kov::TKovProject>();
    project->NotificationsSuspended = true;
    kov::LoadProjectIni(doc.Get(), project.Get());
    return project;
}

void BM_CollectMainPictures500(benchmark::State& state)
{
    if (CameraFolder().empty()) {
        state.SkipWithError("ImageMagick's convert made no picture");
        return;
    }
    // Built before the loop, so writing and parsing the project stays out of the measured time.
    kov::TRef<kov::TKovProject> project = CameraProject();
    for (auto _ : state) {
        // A new collector for each pass keeps the count below to that pass alone.
        auto collector = kov::New<kov::TKOVMainImageEnumer>();
        kov::CollectMainPictures(collector.Get(), project.Get(), 0, kCameraSlides);
        if (collector->Count() != kCameraSlides)
            state.SkipWithError("not every picture was collected");
    }
}
BENCHMARK(BM_CollectMainPictures500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CollectIdentifyPingPeer(benchmark::State& state)
{
    if (CameraFolder().empty()) {
        state.SkipWithError("ImageMagick's convert made no picture");
        return;
    }
    // The quotes end before the pattern so that the shell still expands it to the 500 names.
    const std::string cmd = "identify -ping '" + CameraFolder().string() + "'/IMG_*.jpg >/dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("identify failed");
}
// Real time is needed here: the work runs in a child process, whose CPU time is not charged to the
// benchmark's thread.
BENCHMARK(BM_CollectIdentifyPingPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
