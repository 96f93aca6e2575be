// Fresh-process rows of the GUI benchmarks: a program started and waited for, once an iteration,
// on the X server the benchmark runs under.
#pragma once
#include <benchmark/benchmark.h>
#include <initializer_list>
#include <vector>

namespace kov_bench_form_start {

// Starts the program (args[0] is its path) with the benchmark's environment less the settings
// this run chooses itself (renderer: GTK's, when given; extraEnv added), and waits for its exit;
// true when it ended well.
bool RunProgram(const std::vector<const char*>& args, const char* renderer,
                std::initializer_list<const char*> extraEnv);

// A row: skipped without an X server; the first time a row runs in this process the program
// runs once unmeasured (the file cache warmed), then once an iteration.
void FreshStarts(benchmark::State& state, const std::vector<const char*>& args,
                 const char* renderer);

// The same for program with its one argument arg (none when nullptr).
inline void FreshStarts(benchmark::State& state, const char* program, const char* arg,
                        const char* renderer)
{
    std::vector<const char*> args{program};
    if (arg)
        args.push_back(arg);
    FreshStarts(state, args, renderer);
}

}  // namespace kov_bench_form_start
