// FileInfoRows - what the file information dialog lists about a media file: the general rows
// (name, kind, folder, size, times) and, for a picture, its size, EXIF and IPTC data, as rows of
// caption keys of the language section "FileInfoFormEx" and their values.
#pragma once
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

struct TFileInfoRow {
    UnicodeString Key;    // a key of "FileInfoFormEx"
    UnicodeString Value;  // empty for a group caption
    bool Group = false;
};

enum : int32_t { fikPicture = 0, fikVideo = 1, fikAudio = 2 };

// Hostile tags are cut to this many characters.
constexpr size_t kFileInfoValueCap = 2000;

// The rows of the file (its path macros already expanded) of the kind; empty when the file is
// missing or its properties cannot be read. Reads the file: not for the main thread's hot path.
std::vector<TFileInfoRow> FileInfoRows(const UnicodeString& path, int32_t kind);

// A time in seconds since 1970 as the locale's date, two spaces and its time ("%x  %X").
UnicodeString FileInfoTimeText(int64_t seconds);

}  // namespace kov
