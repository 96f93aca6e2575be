// qxKovShowOpen - the player's show sources: a packed show or a plain project opened as one
// show object with its document, its file access and its show source.
//
// TMappedFileSource reads from disk through the show's file map (names mapped to other paths)
// and gives pictures the turns of the show's rotation list; TPackedFileSource reads a packed
// show's entries through the same map. Map chains are followed at most kMaxFileMapDepth deep:
// a show may map names in a circle. Opening runs on the main thread; the sources' OpenStream
// runs on any thread under the source's lock, and the map is only read once the show object
// is made. Everything read from a show is untrusted.
#pragma once
#include "KovDocMediaKeys.h"
#include "qxKovFileSources.h"
#include "qxKovLoader2.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniFile;

// At most this many path modifiers of a plain project are read.
inline constexpr int32_t kMaxPathModifiers = DocKey::kMaxPathModifiers;
// Loads the show's file map and picture turns into its mapped file source (nothing for other
// accessors). The openers call it once the document is read.
void ReadShowFileMap(TKovShowLocator* show);

// The file's INI text as it stands.
TRef<TIniFile> LoadProjectFileAsIs(const UnicodeString& fileName);
// A plain project's file as a current document (OpenProjectShow reads it so): the file through
// the converter chain (a project of an older layout is converted
// in memory; one that states no layout is read as it stands). Empty, with one line on standard
// error naming the file and what is wrong, when the chain refuses it. The converters are given
// the player's shipped button themes (PlayerButtonsFolder), so old buttons show their themes.
TRef<TIniFile> LoadProjectFileConverted(const UnicodeString& fileName);
// "All/Buttons/" beside the player when that folder exists; else empty.
UnicodeString PlayerButtonsFolder();

// A packed show: nil with the unpacker's error text (possibly empty) or "Executable SlideShow
// Open Error" when the container holds no readable "Project.kov". The executable of a plain
// project the player last opened (qxKovLoader2::ReplacePair) opens that project as
// OpenProjectShow does, raising what it raises.
TRef<TKovShowLocator> OpenPackedShow(const UnicodeString& fileName, UnicodeString& error);
// A plain project; nil when it cannot be read. The loader checks it first (CheckShowDocument,
// its model kept as the show's Model): a damaged project raises EKovProjectError with the
// loader's message before anything else reads it. Applies its path modifiers and store folders
// process-wide.
// Writes one line on standard error (and into the log) naming the media the project needs and
// its folder does not hold: the show still plays, showing what it has.
TRef<TKovShowLocator> OpenProjectShow(const UnicodeString& fileName);
// The files a plain project's show names that its file access cannot open, in the order the
// show names them (macros and suffixes as stored), over the slides of the loader's model;
// nothing for a show the loader has not checked (no Model).
std::vector<UnicodeString> MissingShowFiles(TKovShowLocator& show);
TRef<TFileAccessor> CreateMappedAccessor();
// Nil with the unpacker's error text when the file holds no acceptable container.
TRef<TFileAccessor> CreatePackedAccessor(const UnicodeString& fileName, UnicodeString& error);

}  // namespace kov
