// FileInfoRows - what the file information dialog lists about a media file: the general rows
// (name, kind, folder, size, times) and, for a picture, its size, EXIF and IPTC data, for a video
// or sound its streams (through the FFmpeg binding) and its tags, as rows of caption keys of the
// language section "FileInfoFormEx" and their values.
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

// A length as "mm:ss", from one hour on "h:mm:ss" (whole seconds, cut).
UnicodeString FileInfoDurationText(int64_t ms);
// A frame rate with up to three decimals, trailing zeros dropped ("29.97", "25"); the text of
// "FileInfoFormEx:39" when either part is 0 or the rate is above 100.
UnicodeString FileInfoFrameRateText(int32_t num, int32_t den);

// A time in seconds since 1970 as the locale's date, two spaces and its time ("%x  %X").
UnicodeString FileInfoTimeText(int64_t seconds);

}  // namespace kov
