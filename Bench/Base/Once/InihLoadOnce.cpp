// The peer of IniLoadOnce: inih parses the same file in a fresh process, its handler counting
// the keys.
#include <ini.h>
#include <cstdio>

namespace {

int CountKey(void* user, const char*, const char*, const char*)
{
    ++*static_cast<long*>(user);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    long keys = 0;
    const int rc = ini_parse(argv[1], &CountKey, &keys);
    std::printf("%ld\n", keys);
    return rc < 0 ? 1 : 0;
}
