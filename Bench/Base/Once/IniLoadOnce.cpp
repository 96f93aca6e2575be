// Loads one INI file into a document and exits: the cold load of a project as a freshly
// started program does it, timed from outside by the benchmark rows that start this program.
// Prints the number of top-level items, so that the work cannot be left out, the peak of its
// resident memory in KiB (the kernel's own figure for this program, after exec) and how long
// the load took in microseconds (the program's start-up, which a program opening a project has
// paid already, left out).
#include "OsText.h"
#include "Startup.h"
#include "SysObj.h"
#include "qxIni.h"
#include <chrono>
#include <cstdio>

namespace {

long PeakResidentKiB()
{
    long kib = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld", &kib) == 1)
                break;
        std::fclose(f);
    }
    return kib;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    kov::StartModules(kov::BaseModuleSteps());
    kov::NoLeakReport = true;
    kov::SetLiveObjectList(false);  // as the programs run
    int32_t count = -1;
    long micros = 0;
    {
        const kov::UnicodeString name = kov::FromOsText(argv[1]);
        const auto start = std::chrono::steady_clock::now();
        auto doc = kov::New<kov::TIniFile>();
        if (doc->LoadFromFile(name))
            count = doc->Count();
        micros = long(std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count());
    }
    std::printf("%d %ld %ld\n", count, PeakResidentKiB(), micros);
    kov::FinishModules();
    return count < 0 ? 1 : 0;
}
