// MusicDuration - durations of audio files, file and folder sizes.
#include "MusicDuration.h"
#include "OsText.h"
#include "qxAudioSource.h"
#include "qyFileUtils.h"
#include <cmath>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace kov {

namespace {

// The name the file API opens: the exact one when it is there, else the one found without
// regard to case (component by component).
UnicodeString OpenedName(const UnicodeString& fileName)
{
    struct stat st {};
    if (stat(ToOsText(fileName).c_str(), &st) == 0)
        return fileName;
    return GetTrueCasePath(u"", fileName);
}

bool IsWmaOrOgg(const UnicodeString& fileName)
{
    UnicodeString ext = ExtractFileExt(fileName);
    for (char16_t& c : ext)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    return ext == u".wma" || ext == u".ogg";
}

}  // namespace

int32_t TGetMusicDuration::GetDuration(const UnicodeString& fileName)
{
    const UnicodeString key = OpenedName(fileName);
    if (auto it = FCache.find(key); it != FCache.end())
        return it->second;
    if (!WmaOrOggSeen && IsWmaOrOgg(fileName))
        WmaOrOggSeen = true;
    int32_t d = 0;
    double ms = 0;
    ++Measured;
    try {
        if (GetAudioFileDuration(fileName, ms) && ms > 0)
            d = int32_t(std::lround(std::min(ms, 2147483647.0)));
    } catch (const std::exception&) {
        d = 0;  // a file that cannot be read measures 0, and stays so
    }
    FCache.emplace(key, d);
    return d;
}

int32_t GetMusicDurationMs(const UnicodeString& fileName)
{
    TGetMusicDuration m;
    return m.GetDuration(fileName);
}

int64_t GetFileSize(const UnicodeString& fileName)
{
    struct stat st {};
    if (stat(ToOsText(fileName).c_str(), &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

int64_t GetFolderSize(const UnicodeString& folder, const UnicodeString& mask, bool recursive)
{
    const std::string base = ToOsText(ExcludeTrailingBackslash(folder));
    const std::string pattern = mask == u"*.*" || mask.empty() ? "*" : ToOsText(mask);
    DIR* d = opendir(base.c_str());
    if (!d)
        return 0;
    int64_t total = 0;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0)
            continue;
        const std::string path = base + "/" + name;
        struct stat lst {};
        if (lstat(path.c_str(), &lst) != 0)
            continue;
        if (S_ISDIR(lst.st_mode)) {
            if (recursive)
                total += GetFolderSize(FromOsText(path), mask, true);
        } else if (S_ISREG(lst.st_mode)) {
            total += int64_t(lst.st_size);
        }
        // A link is neither followed into a folder nor counted: its target is counted where
        // it lives.
    }
    closedir(d);
    return total;
}

}  // namespace kov
