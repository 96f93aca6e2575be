// MediaFileCheck - whether a file a show names gives what the show says it is.
//
// Asks the program's own readers for the picture's header (its size within the bitmap limits),
// the sound's or video's decoder for a stream, and walks the structure of PNG and JPEG data to
// their end, so that a file cut short is known without decoding its pixels. Not a decoder: the
// pixels and samples are not read. Any thread; the stream is borrowed for the call and its
// position is undefined afterwards.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFileAccessorIntf;
class TIniFile;
class TStream;

// Why the bytes of stream do not give each media kind of kinds (kMediaPicture, kMediaSound,
// kMediaVideo, kMediaIcon of KovObjectUtilsLite.h); empty when they do. name: the file's name
// as the show gives it (without a "|" suffix); its extension chooses the readers tried first.
UnicodeString MediaFault(TStream& stream, const UnicodeString& name, uint8_t kinds);

// MediaFault for a picture whose pixels were decoded already (its converted copy was made):
// only what a decode forgives is looked for, a PNG or JPEG whose data end before the picture
// does, without decoding again.
UnicodeString DecodedPictureFault(TStream& stream);

// "picture", "sound", "video" or "icon": the first kind of kinds, as a message names it.
UnicodeString MediaKindWord(uint8_t kinds);

// name as a message shows it: a NUL inside (which would end the message) written "\0".
UnicodeString ShownFileName(const UnicodeString& name);

// A file the show names (without its "|" suffix) and the kinds it is used as.
struct TShowMedium {
    UnicodeString Name;
    uint8_t Kinds = 0;
};

// The files of the show of ini used as a kind among kinds, each once.
std::vector<TShowMedium> ShowMediaOf(TIniFile* ini, uint8_t kinds);

// Names once a process (ReportUndecodableFile) every file of media that accessor opens but
// that does not give what the show says it is, with what the show plays in its place; missing
// files are not named here. Returns how many it found. Any thread (the accessor's reads are).
size_t NameUndecodableFiles(const std::vector<TShowMedium>& media, TFileAccessorIntf& accessor);

// NameUndecodableFiles over ShowMediaOf (ini, kinds).
size_t NameUndecodableShowFiles(TIniFile* ini, TFileAccessorIntf& accessor, uint8_t kinds);

}  // namespace kov
