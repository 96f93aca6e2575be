// What the editor's main-window benchmarks share: a private folder of the run with HOME and the
// XDG folders inside it (removed at exit), and the main window made and settled.
#pragma once
#include "StudioStartup.h"
#include "UnitMain.h"
#include "qxApplication.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kov::bench {

// $TMPDIR/<prefix>XXXXXX with home, config, data, cache (which HOME and XDG_*_HOME name) and
// the folder work when given; it goes when the program ends. Exits when it cannot be made.
inline std::string MakeBenchHome(const std::string& prefix, const char* work = nullptr)
{
    static std::vector<std::string> roots;
    const char* tmp = std::getenv("TMPDIR");
    std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    if (!mkdtemp(root.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    if (roots.empty())
        std::atexit([] {
            std::error_code ignored;
            for (const std::string& r : roots)
                std::filesystem::remove_all(r, ignored);
        });
    roots.push_back(root);
    for (const char* sub : {"/home", "/config", "/data", "/cache"})
        std::filesystem::create_directories(root + sub);
    if (work)
        std::filesystem::create_directories(root + "/" + work);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    return root;
}

inline void PumpStudioBench()
{
    for (int i = 0; i < 10; ++i) {
        SDL_WaitEventTimeout(nullptr, 5);
        Application->ProcessMessages(0, 0);
    }
}

// The application and its main window, settled, with every message box answered 0; nullptr
// (the state skipped) when there is no window.
inline TMainFrame* OpenBenchMainWindow(benchmark::State& state)
{
    CreateApplication();
    CreateStudioMainWindow();
    TMainFrame* frame = CurrentMainFrame();
    if (!frame) {
        state.SkipWithError("no main window");
        for (auto _ : state) {
        }
        return nullptr;
    }
    PumpStudioBench();
    frame->Dialogs.Box = [](const std::string&, const UnicodeString&) { return 0; };
    return frame;
}

}  // namespace kov::bench
