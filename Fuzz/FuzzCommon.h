// What every fuzz target shares: starting the modules it needs once, the fuzzer's bytes as one
// of our streams, and stopping the run when a check fails.
#pragma once
#include "Startup.h"
#include "SysObj.h"
#include "qxStream.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <initializer_list>
#include <span>
#include <vector>

namespace kov::fuzz {

// Starts the given module tables in order (the base table first), with no leak report and no
// live-object list: a fuzzer runs millions of inputs and checks leaks through ASan.
inline void StartFuzzing(std::initializer_list<std::span<const TModuleStep>> more = {})
{
    StartModules(BaseModuleSteps());
    for (const auto& steps : more)
        StartModules(steps);
    NoLeakReport = true;
    SetLiveObjectList(false);
}

// The input as a memory stream positioned at its start.
inline TRef<TMemoryStream> FuzzStream(const uint8_t* data, size_t size)
{
    auto s = New<TMemoryStream>();
    if (size)
        s->Write(std::span(data, size), int32_t(size));
    s->SetPosition(0);
    return s;
}

// Stops the run with what went wrong; the fuzzer keeps the input that got here.
[[noreturn]] inline void FuzzFail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// A reader that refuses its input must leave the stream where it was.
inline void FuzzCheckUnmoved(TStream& s, const char* what)
{
    if (s.GetPosition() != 0)
        FuzzFail(what);
}

// Removes the folder, with everything in it, when the run ends.
inline void RemoveAtExit(const std::filesystem::path& folder)
{
    static std::vector<std::filesystem::path> folders;
    if (folders.empty())
        std::atexit([] {
            std::error_code ec;
            for (const auto& f : folders)
                std::filesystem::remove_all(f, ec);
        });
    folders.push_back(folder);
}

// A scratch folder of this process under the temporary folder, "<name>-<pid>", made now and
// removed when the run ends.
inline std::filesystem::path FuzzScratch(const char* name)
{
    const std::filesystem::path f = std::filesystem::temp_directory_path() /
                                    (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(f);
    RemoveAtExit(f);
    return f;
}

// mkdtemp, with the folder made removed when the run ends.
inline char* FuzzMkdtemp(char* pattern)
{
    char* made = mkdtemp(pattern);
    if (made)
        RemoveAtExit(made);
    return made;
}

}  // namespace kov::fuzz
