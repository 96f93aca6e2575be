// The export of slides to image files: 50 slides of 24-megapixel photos written as 1920 x 1080
// JPEGs at quality 80 by the slide saver's worker (each slide rendered on the EGL offscreen
// device, read back and encoded), against libvips' vipsthumbnail making the same 50 JPEGs at
// that size and quality in one process with one thread (VIPS_CONCURRENCY=1), same run. The
// photos are one 6000 x 4000 JPEG from ImageMagick copied under 50 names, made once per
// process; both sides read them from the page cache alike.
#include "KovExportToImageFrame.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "ShowStartup.h"
#include "qxApplication.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kExportSlides = 50;

// The photos' folder, removed when the process ends (it holds 350 MB).
struct TPhotoFolder {
    fs::path Path;
    ~TPhotoFolder()
    {
        std::error_code ec;
        if (!Path.empty())
            fs::remove_all(Path, ec);
    }
};

const fs::path& PhotoFolder()
{
    static const TPhotoFolder folder{[] {
        const fs::path f =
            fs::temp_directory_path() / ("kov-image-export-bench-" + std::to_string(getpid()));
        fs::create_directories(f / "out");
        const fs::path first = f / "IMG_0000.jpg";
        const std::string make = "convert -size 6000x4000 gradient:navy-orange -attenuate 0.3 "
                                 "+noise Gaussian -quality 90 '" + first.string() +
                                 "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            std::error_code ec;
            fs::remove_all(f, ec);
            return fs::path();
        }
        for (int i = 1; i < kExportSlides; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
            fs::copy_file(first, f / name, fs::copy_options::overwrite_existing);
        }
        return f;
    }()};
    return folder.Path;
}

void RemoveOutput()
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(PhotoFolder() / "out", ec))
        fs::remove(e.path(), ec);
}

kov::TRef<kov::TKovProject> PhotoProject()
{
    std::string t = "[Main]\nglobalversion=1\nminorversion=34\nopt_scr_width=1920\n"
                    "opt_scr_height=1080\n[Times]\nopt_slidescount=" +
                    std::to_string(kExportSlides) + "\n";
    for (int i = 1; i <= kExportSlides; ++i)
        t += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 3000) + "\n";
    for (int i = 0; i < kExportSlides; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
        t += "[Slide" + std::to_string(i + 1) + "]\nobject Container:Root\n  object Photo:Image\n"
             "    ImageIndex=1\n    ImageName=" + (PhotoFolder() / name).string() +
             "\n  end\nend\n";
    }
    auto stream = kov::New<kov::TMemoryStream>();
    stream->Write(std::span(reinterpret_cast<const uint8_t*>(t.data()), t.size()),
                  int32_t(t.size()));
    stream->SetPosition(0);
    auto doc = kov::New<kov::TIniFile>();
    doc->LoadFromStream(stream.Get());
    auto project = kov::New<kov::TKovProject>();
    project->NotificationsSuspended = true;
    kov::LoadProjectIni(doc.Get(), project.Get());
    return project;
}

// The window's side of a run: counts the slides written and ends the loop at the end notice.
struct TExportWaiter {
    int32_t Written = 0;
    bool Failed = false;
    std::string Error;
    bool Ended = false;  // the end notice arrived
    void Handle(int32_t code, kov::TRefObject*& item)
    {
        if (code == kov::kImageExportProgress) {
            ++Written;
        } else if (code == kov::kImageExportEnd) {
            auto* end = static_cast<kov::TImageExportEnd*>(item);
            Ended = true;
            Failed = end && !end->Error.empty();
            if (Failed)
                Error = kov::UnicodeToUTF8(end->Error);
            kov::Application->Terminate();
        }
    }
};

// Ours: the slide saver over the 50 slides, from its start to its end notice.
void BM_ExportSlidesAsJpeg50(benchmark::State& state)
{
    if (PhotoFolder().empty()) {
        state.SkipWithError("ImageMagick's convert made no photo");
        return;
    }
    static const bool show = (kov::StartModules(kov::ShowModuleSteps()), true);
    (void)show;
    kov::TRef<kov::TKovProject> project = PhotoProject();
    kov::TSlideSaverOptions o;
    o.First = 0;
    o.Last = kExportSlides - 1;
    o.Format = kov::kImageFormatJpeg;
    o.Width = 1920;
    o.Height = 1080;
    o.Quality = 80;
    o.PathPrefix = kov::UTF8ToUnicode((PhotoFolder() / "out" / "Slide").string());
    for (auto _ : state) {
        // A loop ended once stays ended: each run gets an application of its own.
        state.PauseTiming();
        RemoveOutput();
        if (!kov::Application)
            kov::CreateApplication();
        state.ResumeTiming();
        TExportWaiter w;
        auto saver = kov::New<kov::TSlideSaver>(project.Get(),
                                                kov::TPostMethod(&w, &TExportWaiter::Handle), o);
        std::thread watcher([s = saver.Get()] {
            s->WaitFor();
            auto quit = [](void*, int32_t, kov::TRefObject*) { kov::Application->Terminate(); };
            kov::Application->PostCall(kov::TCallMethod::Of(quit), nullptr, 0, nullptr);
        });
        kov::Application->Run();
        watcher.join();
        saver->WaitFor();
        state.PauseTiming();
        saver.Reset();
        kov::Free(kov::Application);
        state.ResumeTiming();
        if (w.Failed || w.Written != kExportSlides) {
            const std::string why = "the export wrote " + std::to_string(w.Written) + " of " +
                                    std::to_string(kExportSlides) + " slides (" +
                                    std::to_string(project->Slides->GetCount()) +
                                    " in the project, end " + std::to_string(w.Ended) + ") " +
                                    w.Error;
            state.SkipWithError(why.c_str());
            break;
        }
    }
}
BENCHMARK(BM_ExportSlidesAsJpeg50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The peer: vipsthumbnail making the same 50 JPEGs, one process, one thread.
void BM_VipsThumbnailJpeg50Peer(benchmark::State& state)
{
    if (PhotoFolder().empty()) {
        state.SkipWithError("ImageMagick's convert made no photo");
        return;
    }
    const std::string cmd = "cd '" + PhotoFolder().string() +
                            "' && VIPS_CONCURRENCY=1 vipsthumbnail -s 1920x1080 -o "
                            "'out/%s.jpg[Q=80]' IMG_*.jpg";
    for (auto _ : state) {
        state.PauseTiming();
        RemoveOutput();
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("vipsthumbnail failed");
            break;
        }
    }
}
BENCHMARK(BM_VipsThumbnailJpeg50Peer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
