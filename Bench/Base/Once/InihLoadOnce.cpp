// The peer of IniLoadOnce: inih parses the same file in a fresh process, its handler counting
// the keys. Prints the count, its peak resident memory in KiB and the parse's microseconds, as
// IniLoadOnce does.
#include <ini.h>
#include <chrono>
#include <cstdio>

namespace {

int CountKey(void* user, const char*, const char*, const char*)
{
    ++*static_cast<long*>(user);
    return 1;
}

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
    long keys = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rc = ini_parse(argv[1], &CountKey, &keys);
    const long micros = long(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
    std::printf("%ld %ld %ld\n", keys, PeakResidentKiB(), micros);
    return rc < 0 ? 1 : 0;
}
