// KovDialogFilters - the filter texts of the program's open and save dialogs, built from its
// lists of file extensions by media kind.
//
// A filter text alternates titles and masks, separated by "|" ("Graphic Files|*.bmp;*.png").
// Titles are language texts of the section "Messages" with English defaults. Pure functions
// over constant lists; the titles are looked up on the calling thread (the main thread).
#pragma once
#include "qxFileExts.h"
#include <cstdint>
#include <span>
#include <string_view>

namespace kov {

inline constexpr std::u16string_view EffectFileExts = u"kovf";
inline constexpr std::u16string_view ZipFileExts = u"zip";
inline constexpr std::u16string_view EffectFileExts2 = u"koveff";
inline constexpr std::u16string_view ApplicationFileExts = u"exe";
inline constexpr std::u16string_view ShowFileExts = u"kovvantor kovshow exe";
inline constexpr std::u16string_view ProjectFileExts = u"kov";
inline constexpr std::u16string_view ScreenSaverFileExts = u"scr";
inline constexpr std::u16string_view ShowFileExt = u"kovvantor";
inline constexpr std::u16string_view ColorProfileFileExts = u"icc icm";

// A 32-bit code; any code outside 1..13 reads as dfAllFiles.
using TDialogFilterKind = int32_t;
enum : TDialogFilterKind {
    dfAllFiles = 0,
    dfImages = 1,
    dfAudio = 2,
    dfVideo = 3,
    dfImagesAndVideo = 4,
    dfEffectFiles = 5,
    dfZipArchive = 6,
    dfEffectFiles2 = 7,
    dfAllEffectFiles = 8,
    dfApplications = 9,
    dfProjects = 10,
    dfScreenSavers = 11,
    dfColorProfiles = 12,
    dfShows = 13,
};

// "*.a;*.b" for the words of list in order; empty for an empty list.
UnicodeString ExtListToMask(std::u16string_view list);
// The title, "|" and the mask of one kind.
UnicodeString DialogFilterOfKind(TDialogFilterKind kind);
// The texts of kinds joined by "|"; the all-files text for no kinds.
UnicodeString BuildDialogFilter(std::span<const TDialogFilterKind> kinds);

}  // namespace kov
