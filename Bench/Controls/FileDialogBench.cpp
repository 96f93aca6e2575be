// The open dialog on a folder of 100,000 files, from the start of a run (the dialog's form made,
// the folder listed and sorted) to its first painted page on the GL drawer, against the bare
// work done with Dear ImGui: readdir, stat and a case-blind sort into a vector, then one frame of
// its list clipper drawing the same rows (SDL2 and OpenGL 3 back ends, glFinish). Both on the
// same X server (RunOnXvfb.sh "-screen 0 1024x768x24", SDL_VIDEODRIVER=x11). Reported beside the
// times: heap bytes per listed entry of each.
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "OsText.h"
#include "SDLApplication.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "winDialogs.h"
#include "winXPFileDialogs.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <imgui.h>
#include <malloc.h>
#include <strings.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kDialogFiles = 100000;

size_t DialogHeapInUse()
{
    return mallinfo2().uordblks;
}

// The folder of 100,000 empty files, made once per run and removed at exit.
const std::string& BigFolder()
{
    static std::string path = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kovbench-dlg-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            return std::string();
        for (int32_t i = 0; i < kDialogFiles; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/Picture %06d of the trip.jpg", (i * 7919) % kDialogFiles);
            if (FILE* f = std::fopen((tmpl + name).c_str(), "w"))
                std::fclose(f);
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(BigFolder(), ec);
        });
        return tmpl;
    }();
    return path;
}

void BM_FileDialogFirstPageOnGlDrawer(benchmark::State& state)
{
    const std::string& folder = BigFolder();
    CreateApplication();
    auto* app = dynamic_cast<TSDLApplication*>(Application);
    if (!app || folder.empty()) {
        state.SkipWithError("SDL video did not start, or no folder");
        return;
    }
    DrawFormsWith3D = true;
    size_t bytes = 0;
    for (auto _ : state) {
        // Execute's own steps, without its modal loop: the form made and set up (the folder
        // listed), shown, and pumped until its first paint.
        TFormServices* services = CreateFormServices(3, false);
        services->IsMainForm = false;
        auto* form = CreateDialogForm<TFileDialogForm>(services->RootControl);
        TFileDialogSetup setup;
        setup.Kind = fdkOpen;
        setup.Filter = u"Pictures|*.jpg;*.png|All files|*.*";
        setup.InitialDir = FromOsText(folder);
        const size_t heap0 = DialogHeapInUse();
        form->Setup(setup);
        bytes = DialogHeapInUse() - heap0;
        services->SetClientSize(form->Width(), form->Height());
        services->SetPosition(0, 0);
        services->Show();
        auto* ds = static_cast<TDrawFormServices*>(services);
        for (int i = 0; i < 2000 && !(ds->ServiceForm->Visible && ds->ServiceForm->RepaintCount > 0);
             ++i) {
            SDL_WaitEventTimeout(nullptr, 1);
            app->ProcessMessages(0, 0);
            ds->ServiceForm->FrameTick();
        }
        if (ds->ServiceForm->RepaintCount == 0)
            state.SkipWithError("the dialog did not paint");
        state.PauseTiming();
        if (form->List->Count() != kDialogFiles)
            state.SkipWithError("not every file listed");
        bench::TGlFormBench::Shot();
        Free(services);
        app->ProcessMessages(0, 0);
        state.ResumeTiming();
    }
    state.counters["files"] = kDialogFiles;
    state.counters["bytes_per_entry"] = double(bytes) / kDialogFiles;
    Free(Application);
}

struct TRawEntry {
    std::string Name;
    bool Folder = false;
    int64_t Size = 0;
};

void BM_RawListingImGuiClipper(benchmark::State& state)
{
    const std::string& folder = BigFolder();
    bench::TPeerGlWindow w("imgui", 620, 480, 0);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    auto frame = [&](const std::vector<TRawEntry>& rows) {
        imgui.Frame(
            "files",
            [&] {
                ImGuiListClipper clipper;
                clipper.Begin(int(rows.size()));
                while (clipper.Step())
                    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                        ImGui::Selectable(rows[size_t(i)].Name.c_str(), i == 0);
            },
            ImGuiWindowFlags_NoMove);
        w.Finish();
    };
    frame({});  // the font atlas
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t heap0 = DialogHeapInUse();
        std::vector<TRawEntry> rows;
        if (DIR* d = opendir(folder.c_str())) {
            const int fd = dirfd(d);
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] == '.')
                    continue;
                struct stat st {};
                TRawEntry r;
                r.Name = e->d_name;
                if (fstatat(fd, e->d_name, &st, 0) == 0) {
                    r.Folder = S_ISDIR(st.st_mode);
                    r.Size = st.st_size;
                }
                rows.push_back(std::move(r));
            }
            closedir(d);
        }
        std::sort(rows.begin(), rows.end(), [](const TRawEntry& a, const TRawEntry& b) {
            if (a.Folder != b.Folder)
                return a.Folder;
            return strcasecmp(a.Name.c_str(), b.Name.c_str()) < 0;
        });
        bytes = DialogHeapInUse() - heap0;
        frame(rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["files"] = kDialogFiles;
    state.counters["bytes_per_entry"] = double(bytes) / kDialogFiles;
}

BENCHMARK(BM_FileDialogFirstPageOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_RawListingImGuiClipper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
