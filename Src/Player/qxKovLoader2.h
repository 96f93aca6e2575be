// qxKovLoader2 - the player's show sources: a packed show or a plain project opened as one
// show object with its document, its file access and its show source.
//
// TMappedFileSource reads from disk through the show's file map (names mapped to other paths)
// and gives pictures the turns of the show's rotation list; TPackedFileSource reads a packed
// show's entries through the same map. Map chains are followed at most kMaxFileMapDepth deep:
// a show may map names in a circle. Opening runs on the main thread; the sources' OpenStream
// runs on any thread under the source's lock, and the map is only read once the show object
// is made. Everything read from a show is untrusted.
#pragma once
#include "qxKovFileSources.h"
#include <cstdint>

namespace kov {

class TIniFile;
namespace qxKovSource2 {
class TKovSource;
}

// At most this many path modifiers of a plain project are read.
inline constexpr int32_t kMaxPathModifiers = 1024;
class TKovShowLocator : public TRefObject {
public:
    // Reads projectName through the accessor as the show's document (Ini stays nil when that
    // fails). accessor must be given (assertion).
    TKovShowLocator(TFileAccessor* accessor, const UnicodeString& projectName);
    // A show over a document read elsewhere (a plain project); takes a reference to ini.
    TKovShowLocator(TFileAccessor* accessor, const UnicodeString& projectName, TIniFile* ini);
    void Dispose() override;

    // The show source, made on first use; raises what the source raises for a damaged show.
    qxKovSource2::TKovSource* GetSource();

    TRef<TFileAccessor> Accessor;
    TRef<TIniFile> Ini;
    UnicodeString ProjectName;
    UnicodeString KovVersion;
    int32_t MinorVersion = -1;
    bool IsPacked = false;

private:
    void ReadHeader();
    TRef<TRefObject> FSource;  // a qxKovSource2::TKovSource (made in qxKovLoader2Source)
};

// The published executable name of the last plain project opened with "-filename", and that
// project's path: opening that executable name reopens the project.
struct TReplacePair {
    UnicodeString LastExeName;
    UnicodeString LastProjectPath;
};
namespace qxKovLoader2 {
extern TReplacePair ReplacePair;
}

// Opens a plain project's file as a current document (the project opener of the project
// library, once it serves the player). Empty when the file cannot be read.
using TOpenProjectFileFunc = TRef<TIniFile> (*)(const UnicodeString& fileName);
extern TOpenProjectFileFunc OpenProjectFileHook;
// The default: the file's INI text as it stands.
TRef<TIniFile> LoadProjectFileAsIs(const UnicodeString& fileName);

// A packed show: nil with the unpacker's error text (possibly empty) or "Executable SlideShow
// Open Error" when the container holds no readable "Project.kov".
TRef<TKovShowLocator> OpenPackedShow(const UnicodeString& fileName, UnicodeString& error);
// A plain project; nil when it cannot be read. Applies its path modifiers and store folders
// process-wide.
TRef<TKovShowLocator> OpenProjectShow(const UnicodeString& fileName);
TRef<TFileAccessor> CreateMappedAccessor();
// Nil with the unpacker's error text when the file holds no acceptable container.
TRef<TFileAccessor> CreatePackedAccessor(const UnicodeString& fileName, UnicodeString& error);

}  // namespace kov
