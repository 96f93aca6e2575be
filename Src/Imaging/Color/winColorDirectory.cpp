// winColorDirectory - where the system keeps colour profiles, and the display's profile.
#include "winColorDirectory.h"
#include "OsText.h"
#include "qyFileUtils.h"
#include <cstdlib>
#include <mutex>
#include <string>

namespace kov {

TDisplayProfilePathFunc DisplayProfilePathHook = &GetSystemColorProfilePath;

namespace {

std::mutex& ColorFolderLock()
{
    static std::mutex m;
    return m;
}
UnicodeString& ColorFolderCache()
{
    static UnicodeString folder;
    return folder;
}

UnicodeString ColorFolderFromEnv(const char* name, const char* sub)
{
    const char* v = std::getenv(name);
    if (!v || v[0] != '/')
        return {};
    return FromOsText(std::string(v) + sub);
}

}  // namespace

UnicodeString GetColorProfileFolder()
{
    std::lock_guard lock(ColorFolderLock());
    UnicodeString& cache = ColorFolderCache();
    if (!cache.empty())
        return cache;
    const UnicodeString candidates[] = {
        ColorFolderFromEnv("XDG_DATA_HOME", "/icc"),
        ColorFolderFromEnv("HOME", "/.local/share/icc"),
        u"/usr/local/share/color/icc",
        u"/usr/share/color/icc",
        ColorFolderFromEnv("HOME", "/.color/icc"),
    };
    for (const UnicodeString& c : candidates)
        if (!c.empty() && DirectoryExists(c)) {
            cache = IncludeTrailingBackslash(c);
            break;
        }
    return cache;
}

bool ResolveColorProfilePath(UnicodeString& path)
{
    if (path.empty())
        return false;
    if (FileExists(path))
        return true;
    const UnicodeString folder = GetColorProfileFolder();
    if (folder.empty())
        return false;
    const UnicodeString joined = folder + path;
    if (!FileExists(joined))
        return false;
    path = joined;
    return true;
}

void GetSystemColorProfilePath(UnicodeString& path, uint32_t colourSpace)
{
    // No colour system answers for the display or names a standard colour-space file here.
    (void)colourSpace;
    path.clear();
}

}  // namespace kov
