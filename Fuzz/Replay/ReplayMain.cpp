// The main of the fuzz targets in the regular build: instead of libFuzzer's search, it replays
// given inputs through one named target once each (files, and the files of given folders in name
// order), after one empty input:  kov_fuzz_replay <target> [file or folder...]
// The test command builds every target this way against the build's own libraries, so a target
// that no longer compiles or links is seen at once, and the seeds and past crash inputs under
// Fuzz/Corpus are run again as regression cases. Searching for new inputs stays with
// scripts/fuzz (clang, libFuzzer and the sanitizers).
#include "FuzzTargets.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

const KovFuzzTarget* FindTarget(std::string_view name)
{
    for (size_t i = 0; i < kKovFuzzTargetCount; ++i)
        if (name == kKovFuzzTargets[i].Name)
            return &kKovFuzzTargets[i];
    return nullptr;
}

bool Replay(const KovFuzzTarget& target, const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // A copy of exactly the input's size, as libFuzzer hands it over: a read past the end shows
    // under the sanitizers.
    const std::vector<uint8_t> exact(bytes);
    target.Run(exact.data(), exact.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const KovFuzzTarget* target = argc > 1 ? FindTarget(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> [file or folder...]\n", argv[0]);
        if (argc > 1)
            std::fprintf(stderr, "no fuzz target named %s; there are:\n", argv[1]);
        for (size_t i = 0; i < kKovFuzzTargetCount; ++i)
            std::fprintf(stderr, "  %s\n", kKovFuzzTargets[i].Name);
        return 2;
    }
    // The target sees the command line libFuzzer would give it: the program, then the inputs.
    argv[1] = argv[0];
    --argc;
    ++argv;
    if (target->Initialize)
        target->Initialize(&argc, &argv);
    target->Run(nullptr, 0);
    size_t count = 1;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::recursive_directory_iterator(arg, ec))
                if (e.is_regular_file(ec))
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) {
                ok = Replay(*target, f) && ok;
                ++count;
            }
        } else {
            ok = Replay(*target, arg) && ok;
            ++count;
        }
    }
    std::printf("%zu inputs replayed\n", count);
    return ok ? 0 : 1;
}
