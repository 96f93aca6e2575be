// The rows of the first-paint benchmarks that run a program opening its window many times in
// one process: each line the program prints holds two times in microseconds (to its first
// frame, and to its first frame showing its content); the first run, which loads fonts and
// builds caches, is left out and the others become the row's iterations (manual time) with
// their median as a counter.
#pragma once
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace kov::bench {

// Each line of command run with renderer as GSK_RENDERER (nil: GTK's own choice).
inline std::vector<std::pair<double, double>> OnceProgramTimes(const std::string& command,
                                                               const char* renderer)
{
    std::string line = "env -u GSK_RENDERER SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "
                       "DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1 GTK_A11Y=none ";
    if (renderer)
        line += std::string("GSK_RENDERER=") + renderer + " ";
    line += command;
    std::vector<std::pair<double, double>> times;
    FILE* p = popen(line.c_str(), "r");
    if (!p)
        return times;
    long long first = 0, shown = 0;
    while (std::fscanf(p, "%lld %lld", &first, &shown) == 2)
        times.emplace_back(double(first), double(shown));
    if (pclose(p) != 0)
        times.clear();
    return times;
}

// Runs "program runs+1 tail"; anyFrame takes the first times, else the second ones.
inline void OnceProgramRow(benchmark::State& state, const std::string& program,
                           const std::string& tail, const char* renderer, bool anyFrame,
                           int runs)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    const auto pairs =
        OnceProgramTimes(program + " " + std::to_string(runs + 1) + tail, renderer);
    if (pairs.size() != size_t(runs + 1)) {
        state.SkipWithError("the program failed");
        return;
    }
    std::vector<double> t;
    for (size_t i = 1; i < pairs.size(); ++i)
        t.push_back(anyFrame ? pairs[i].first : pairs[i].second);
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(t[i++ % t.size()] / 1e6);
    std::sort(t.begin(), t.end());
    state.counters["median_ms"] = t[t.size() / 2] / 1e3;
}

}  // namespace kov::bench
