// Helpers of the player's end-to-end tests: running the program, reading what it wrote.
#pragma once
#include "KovTest.h"
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace kov::test {

// Runs a shell command (standard input empty), collecting its standard error; the exit code,
// or -1 when it did not exit.
inline int RunProgram(const std::string& command, std::string& err)
{
    FILE* p = popen((command + " </dev/null 2>&1 >/dev/null").c_str(), "r");
    if (!p)
        return -1;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        err.append(buffer.data(), n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The environment words in front of a player command: Mesa's unloaded driver module leaves a
// few bytes at exit (no frame of ours in the report), so a sanitized player runs without the
// leak check; llvmpipe keeps to two threads.
inline std::string PlayerEnv()
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    return "LP_NUM_THREADS=2 ASAN_OPTIONS='" + std::string(asan ? asan : "") +
           ":detect_leaks=0' ";
}

// One row of a headless run's "frames.csv".
struct TFrameRow {
    int Frame = 0;
    double ShowTime = 0, MusicClock = 0, WallMs = 0;
};

// The rows of csv (its header line skipped); a malformed row ends the list.
inline std::vector<TFrameRow> ParseFrameRows(const std::string& csv)
{
    std::vector<TFrameRow> rows;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        TFrameRow r;
        if (std::sscanf(line.c_str(), "%d,%lf,%lf,%lf", &r.Frame, &r.ShowTime, &r.MusicClock,
                        &r.WallMs) != 4)
            break;
        rows.push_back(r);
    }
    return rows;
}

}  // namespace kov::test
