// MusicDuration - how long audio files play, measured once per file and kept for the asker, and
// the sizes of files and folders.
//
// TGetMusicDuration is the cache of one scan or dialog: a file is known by the name the file API
// opens (the exact name when it exists, else the one found without regard to case), so "a.MP3"
// and "A.mp3" are one file only when one file answers both. Not shared between threads; the
// caller owns it.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <map>

namespace kov {

class TGetMusicDuration {
public:
    // Milliseconds, rounded; 0 for a file that cannot be opened (kept as 0 too).
    int32_t GetDuration(const UnicodeString& fileName);

    bool WmaOrOggSeen = false;  // a ".wma" or ".ogg" file (any case) had to be measured
    int32_t Measured = 0;       // files opened to measure so far

private:
    std::map<UnicodeString, int32_t> FCache;
};

// One GetDuration of a cache of its own.
int32_t GetMusicDurationMs(const UnicodeString& fileName);
// The file's size; -1 when it cannot be read.
int64_t GetFileSize(const UnicodeString& fileName);
// The sizes of folder's entries that match mask ("*" and "?", without regard to case; "*.*" is
// every name); a matching sub-folder adds its own size when recursive, nothing otherwise. Linked
// folders are not followed.
int64_t GetFolderSize(const UnicodeString& folder, const UnicodeString& mask, bool recursive);

}  // namespace kov
