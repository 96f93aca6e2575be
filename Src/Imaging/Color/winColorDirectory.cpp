// winColorDirectory - where the system keeps colour profiles, and the display's profile.
#include "winColorDirectory.h"
#include "qxColorProfile.h"
#include "qxICCUtils.h"
#include "OsText.h"
#include "qyFileUtils.h"
#include "qxXLib.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <mutex>
#include <span>
#include <string>

namespace kov {

namespace {

// Finds profile files for the rest of the program, taking the display's profile from an X11 window
// property and the sRGB one from SRGBProfile. Since callers want a path, GetSystemColorProfilePath
// writes such bytes to a per-user cache folder and returns the file's name. Separately,
// ResolveColorProfilePath looks up a bare name in the system's profile folder, which is searched
// for under a lock and remembered once found. The sRGB fallback yields a path only after
// SRGBProfile has been set.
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
    // An unset or relative value gives an empty string, which the folder search skips.
    if (!v || v[0] != '/')
        return {};
    return FromOsText(std::string(v) + sub);
}

// $XDG_CACHE_HOME (else ~/.cache) + "/KovVantor/icc", made when missing; empty when neither
// is known or the folder cannot be made.
std::string ColorCacheFolder()
{
    std::string base;
    if (const char* v = std::getenv("XDG_CACHE_HOME"); v && v[0] == '/')
        base = v;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.cache";
    else
        return {};
    std::string dir = base;
    // One level at a time, because mkdir does not create parents. The base folder itself is not
    // made, so a missing one ends in an empty result.
    for (const char* part : {"/KovVantor", "/icc"}) {
        dir += part;
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
    }
    return dir;
}

// The file name in the cache folder holding data: written when missing, through a private
// temporary name renamed into place, so a reader never sees half a profile. Empty on failure.
UnicodeString CachedProfileFile(const std::string& name, std::span<const uint8_t> data)
{
    const std::string dir = ColorCacheFolder();
    if (dir.empty() || data.empty())
        return {};
    const std::string path = dir + "/" + name;
    struct stat st {};
    // A regular file of the right size is reused without reading it. Display profiles carry a hash
    // of their bytes in the name, so a changed profile normally gets another file.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        uint64_t(st.st_size) == data.size())
        return FromOsText(path);
    // The temporary file sits in the same folder because rename replaces a file atomically only
    // within one file system. O_EXCL makes the open fail if that name already exists.
    const std::string temp = fmt::format("{}/.{}.{}.tmp", dir, name, getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    size_t done = 0;
    // A write may take only part of the data, so the loop continues from done and retries after an
    // interrupting signal.
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // close stands first so that the descriptor is released even when the write fell short.
    const bool ok = close(fd) == 0 && done == data.size();
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return {};
    }
    return FromOsText(path);
}

// FNV-1a, 64 bits: names a display profile's file by its bytes.
uint64_t ProfileBytesHash(std::span<const uint8_t> data)
{
    uint64_t h = 14695981039346656037ull;
    for (const uint8_t b : data)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

UnicodeString SRGBProfileFile()
{
    return SRGBProfile ? CachedProfileFile("sRGB.icc", SRGBProfile->Data) : UnicodeString();
}

}  // namespace

std::vector<uint8_t> GetDisplayIccProfileData()
{
    const TXLib* x = XLib();
    if (!x)
        return {};
    Display* display = x->OpenDisplay(nullptr);
    if (!display)
        return {};
    std::vector<uint8_t> out;
    const int screen = x->DefaultScreenOf(display);
    // Screen 0 uses the bare name, while screen 1 uses _ICC_PROFILE_1.
    const std::string name = screen == 0 ? "_ICC_PROFILE" : fmt::format("_ICC_PROFILE_{}", screen);
    // Only an atom that exists can name a property: none, no profile.
    const Atom atom = x->InternAtom(display, name.c_str(), True);
    if (atom != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Asked for in 32-bit units: one more byte than the largest profile taken shows a
        // larger one in "after".
        const long units = long(kMaxIccProfileFileSize / 4);
        const int status = x->GetWindowProperty(display, x->RootWindowOf(display, screen), atom, 0,
                                                units, False, AnyPropertyType, &type, &format,
                                                &items, &after, &data);
        // Format 8 makes items a count of bytes, and after == 0 means the whole property arrived.
        // A property of exactly 8388608 bytes also leaves after at 0, so the last test is what
        // refuses it.
        if (status == Success && data && format == 8 && after == 0 && items > 0 &&
            int64_t(items) < kMaxIccProfileFileSize)
            out.assign(data, data + items);
        // Xlib's buffer must be freed even when its contents were refused; out holds its own copy.
        if (data)
            x->Free(data);
    }
    x->CloseDisplay(display);
    return out;
}

UnicodeString GetColorProfileFolder()
{
    std::lock_guard lock(ColorFolderLock());
    UnicodeString& cache = ColorFolderCache();
    // Only a folder that was found is remembered. While none exists, each call searches again, so
    // one created later is still picked up.
    if (!cache.empty())
        return cache;
    // Order is priority: the first existing folder wins, and the others are not consulted even if
    // it lacks the wanted profile.
    const UnicodeString candidates[] = {
        ColorFolderFromEnv("XDG_DATA_HOME", "/icc"),
        ColorFolderFromEnv("HOME", "/.local/share/icc"),
        u"/usr/local/share/color/icc",
        u"/usr/share/color/icc",
        ColorFolderFromEnv("HOME", "/.color/icc"),
    };
    for (const UnicodeString& c : candidates)
        if (!c.empty() && DirectoryExists(c)) {
            // The trailing separator lets ResolveColorProfilePath append a file name directly.
            cache = IncludeTrailingBackslash(c);
            break;
        }
    return cache;
}

bool ResolveColorProfilePath(UnicodeString& path)
{
    if (path.empty())
        return false;
    // A path that exists as given wins over the profile folder and stays unchanged; on failure
    // path is also left as it was.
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
    path.clear();
    // Only colour space 0 asks the display. If it has no profile, or the cache file cannot be
    // written, control falls through to the sRGB file below; values not tested there leave path
    // empty.
    if (colourSpace == 0) {
        const std::vector<uint8_t> data = GetDisplayIccProfileData();
        if (!data.empty()) {
            path = CachedProfileFile(fmt::format("display-{:016x}.icc", ProfileBytesHash(data)),
                                     data);
            if (!path.empty())
                return;
        }
    }
    if (colourSpace == 0 || colourSpace == LCS_sRGB || colourSpace == LCS_WINDOWS_COLOR_SPACE)
        path = SRGBProfileFile();
}

}  // namespace kov
