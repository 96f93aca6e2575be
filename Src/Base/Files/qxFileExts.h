// qxFileExts - the program's lists of file extensions by media kind, and the test whether a
// file name's extension is in such a list.
//
// A list is one text of lower-case extensions without dots, separated by blanks (any
// character up to U+0020 separates). The lists are constants of the whole run; the dialog
// filters of the shell are built on them, and the imaging and media libraries test names
// against them. Pure functions; any thread.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <string_view>

namespace kov {

inline constexpr std::u16string_view AudioFileExts = u"mp3 wma ogg wav m4a flac";
inline constexpr std::u16string_view ImageFileExts =
    u"bmp png gif jpeg jpg jpe jfif qxgfx tif tiff webp avif heic heif";
inline constexpr std::u16string_view VideoFileExts =
    u"avi mpg mpeg mpe mp2 mov mp4 m4v mkv divx xvid 3gp wmv flv rm ram rmvb mts m2ts m2v m2t "
    u"f4v webm ts";
inline constexpr std::u16string_view TransitionFileExts = u"kovf";

// The 0-based index of the first word of list equal to the extension of fileName (the text
// after the last "." that follows the last separator, "/" or "\"), without regard to case;
// -1 when the name has no extension (a name ending in "." has none) or the list lacks it.
int32_t IndexOfFileExt(const UnicodeString& fileName, std::u16string_view list);

inline bool IsAudioFile(const UnicodeString& fileName)
{
    return IndexOfFileExt(fileName, AudioFileExts) >= 0;
}
inline bool IsVideoFile(const UnicodeString& fileName)
{
    return IndexOfFileExt(fileName, VideoFileExts) >= 0;
}
inline bool IsImageFile(const UnicodeString& fileName)
{
    return IndexOfFileExt(fileName, ImageFileExts) >= 0;
}
inline bool IsTransitionFile(const UnicodeString& fileName)
{
    return IndexOfFileExt(fileName, TransitionFileExts) >= 0;
}
// The extension is ".gif" / ".ico" in any case (the rest of the name is not looked at).
inline bool IsGifFile(const UnicodeString& fileName)
{
    return IndexOfFileExt(fileName, u"gif") == 0;
}
inline bool IsIcoFile(const UnicodeString& fileName)
{
    return IndexOfFileExt(fileName, u"ico") == 0;
}

}  // namespace kov
