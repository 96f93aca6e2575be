// Ctrl+S of a 2,000-slide project in the editor's main window (the whole Save command: the
// stored form built, written to a new file beside the project, flushed, renamed over it, the
// project's files collected for the missing check, the recent list and the title), against the
// floor: the same bytes written to a temporary file, fsync'd and renamed in a raw loop, in the
// same run and folder. Every slide shows one picture that exists.
#include "../Common/StudioBenchSupport.h"
#include "GetProjFiles.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "ProgramTypes.h"
#include "qxFormServices.h"
#include "qxIni.h"
#include "StudioStartup.h"
#include "UnitMain.h"
#include "qxApplication.h"
#include "qxFormServices.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace kov;

constexpr int kSaveBenchSlides = 2000;

struct TSaveBenchFolder {
    std::string Root, Project, Picture;
    static TSaveBenchFolder& Get()
    {
        static TSaveBenchFolder f;
        return f;
    }

private:
    TSaveBenchFolder()
    {
        Root = bench::MakeBenchHome("kov_bench_save_", "show");
        Picture = Root + "/show/photo.bmp";
        std::ofstream(Picture, std::ios::binary) << "BM" << std::string(64, '\0');
        Project = Root + "/show/Large.kov";
        std::string t = "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                        "minorversion=34\ntype=save\nopt_scr_width=1920\nopt_scr_height=1080\n"
                        "object TheEffect:AnEffect\n  time=1000\nend\n";
        for (int k = 1; k <= kSaveBenchSlides; ++k)
            t += "[Slide" + std::to_string(k) +
                 "]\nbstyle=1\nbcolor=255\nobject TheEffect:AnEffect\n  ref=quick\nend\n"
                 "object Container:Root\n  object Image1:Image\n    ImageName=" +
                 Picture + "\n    ImageIndex=1\n  end\nend\n";
        t += "[times]\nopt_slidescount=" + std::to_string(kSaveBenchSlides) + "\n";
        for (int k = 1; k <= kSaveBenchSlides; ++k)
            t += "opt_synchpos" + std::to_string(k) + "=" + std::to_string(k * 3000) + "\n";
        std::ofstream(Project, std::ios::binary) << t;
    }
};

void BM_SaveProjectCtrlS(benchmark::State& state)
{
    TSaveBenchFolder& f = TSaveBenchFolder::Get();
    TMainFrame* frame = bench::OpenBenchMainWindow(state);
    if (!frame)
        return;
    frame->Dialogs.MissingFiles = [](const std::vector<UnicodeString>&, bool) {
        return TRef<TIniFile>();
    };
    if (!frame->OpenProject(UTF8ToUnicode(f.Project), nullptr, false) ||
        frame->GetProject()->Slides->GetCount() != kSaveBenchSlides)
    {
        state.SkipWithError("the project did not open");
        for (auto _ : state) {
        }
        return;
    }
    frame->ProjectConverted = false;  // no question about the older layout
    int32_t width = 1000;
    for (auto _ : state) {
        frame->GetProject()->WriteInt(u"::opt_scr_width:1920", ++width);
        frame->MarkModified();
        if (!frame->SaveProject(false)) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    state.counters["bytes"] = double(std::filesystem::file_size(f.Project));
    // The parts: the file written alone, and the project's files collected alone.
    {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i)
            SaveProject(UTF8ToUnicode(f.Project), u"Save", 5, frame->GetProject(), u"");
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i)
            CollectProjectFiles(frame->GetProject(), false, false);
        const auto t2 = std::chrono::steady_clock::now();
        state.counters["write_ms"] =
            std::chrono::duration<double, std::milli>(t1 - t0).count() / 10;
        state.counters["collect_ms"] =
            std::chrono::duration<double, std::milli>(t2 - t1).count() / 10;
        double storedMs = 0, loadMs = 0, walkMs = 0;
        for (int i = 0; i < 10; ++i) {
            const auto a = std::chrono::steady_clock::now();
            auto doc = New<TIniFile>();
            WriteProjectIni(doc.Get(), u"", u"Save", 5, frame->GetProject());
            const auto b = std::chrono::steady_clock::now();
            auto read = New<TIniFile>();
            read->LoadFromFile(UTF8ToUnicode(f.Project));
            const auto c = std::chrono::steady_clock::now();
            auto files = New<TGetProjFiles>();
            files->CollectFiles(false, read.Get(), nullptr);
            const auto d = std::chrono::steady_clock::now();
            storedMs += std::chrono::duration<double, std::milli>(b - a).count() / 10;
            loadMs += std::chrono::duration<double, std::milli>(c - b).count() / 10;
            walkMs += std::chrono::duration<double, std::milli>(d - c).count() / 10;
        }
        state.counters["stored_ms"] = storedMs;
        state.counters["load_ms"] = loadMs;
        state.counters["walk_ms"] = walkMs;
    }
    frame->Questions.SaveChanges = [] { return 1; };
    frame->FormServices->Close(false);
    bench::PumpStudioBench();
}

// The floor: the saved file's bytes written to a temporary name, fsync'd and renamed over the
// project, the least a crash-safe save does.
void BM_SaveProjectRawFloor(benchmark::State& state)
{
    TSaveBenchFolder& f = TSaveBenchFolder::Get();
    std::ifstream in(f.Project, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string target = f.Root + "/show/Raw.kov", temp = f.Root + "/show/Raw.kovtmp0";
    for (auto _ : state) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
            ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0)
        {
            state.SkipWithError("raw write failed");
            break;
        }
    }
    state.counters["bytes"] = double(bytes.size());
}

}  // namespace

BENCHMARK(BM_SaveProjectCtrlS)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProjectRawFloor)->Iterations(20)->Unit(benchmark::kMillisecond);
