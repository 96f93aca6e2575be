// The open dialog on a folder of 100,000 files, from the start of a run (the dialog's form made,
// the folder listed and sorted) to its first painted page on the GL drawer, against the bare
// work done with Dear ImGui: readdir, stat and a case-blind sort into a vector, then one frame of
// its list clipper drawing the same rows (SDL2 and OpenGL 3 back ends, glFinish). Both on the
// same X server (RunOnXvfb.sh "-screen 0 1024x768x24", SDL_VIDEODRIVER=x11). Reported beside the
// times: heap bytes per listed entry of each.
#include "OsText.h"
#include "SDLApplication.h"
#include "qxApplication.h"
#include "qxControlStyles.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "winDialogs.h"
#include "winXPFileDialogs.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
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
    CreateApplicationProc();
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
        if (const char* shot = std::getenv("KOV_BENCH_SHOT"))
            std::system(("import -silent -window root " + std::string(shot)).c_str());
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
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        SDL_CreateWindow("imgui", 0, 0, 620, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        state.SkipWithError("no GL window (run on an X server with SDL_VIDEODRIVER=x11)");
        if (window)
            SDL_DestroyWindow(window);
        return;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);
    using TClearColor = void (*)(float, float, float, float);
    using TClear = void (*)(unsigned);
    using TFinish = void (*)();
    auto clearColor = reinterpret_cast<TClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<TClear>(SDL_GL_GetProcAddress("glClear"));
    auto finish = reinterpret_cast<TFinish>(SDL_GL_GetProcAddress("glFinish"));
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGui_ImplSDL2_InitForOpenGL(window, context);
    ImGui_ImplOpenGL3_Init("#version 150");
    auto frame = [&](const std::vector<TRawEntry>& rows) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            ImGui_ImplSDL2_ProcessEvent(&e);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({620, 480});
        ImGui::Begin("files", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings);
        ImGuiListClipper clipper;
        clipper.Begin(int(rows.size()));
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                ImGui::Selectable(rows[size_t(i)].Name.c_str(), i == 0);
        ImGui::End();
        ImGui::Render();
        clearColor(0.94f, 0.94f, 0.94f, 1);
        clear(0x4000);  // GL_COLOR_BUFFER_BIT
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
        finish();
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
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

BENCHMARK(BM_FileDialogFirstPageOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_RawListingImGuiClipper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
