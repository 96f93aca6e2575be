// KovObjectUtilsLite - finding a moved project's files, and mapping file names of object trees.
//
// When a project is opened from another place than where it was saved, each file it names that
// is not where the project says is looked for below the project's folder, and the reference is
// rewritten. TObjectFilesScanner puts that rule (and the mapping of names through a "Files"
// section) behind the file-key walker. Not the file collector. One thread at a time; the trees
// and sections given are borrowed for the calls.
#pragma once
#include "SysObj.h"
#include <unordered_map>
#include <vector>

namespace kov {

class TIniItem;
class TIniList;
class TIniObject;
class TKovFileScanner;

// Where a stored file name can be found now. Names that are empty or begin with a folder macro
// ("%") are returned as they are. A relative name is looked for below the project's folder with
// its subfolders. A rooted one ("/", a drive or a share) is kept when its file exists (unless
// force); else it is looked for re-based from the folder the project was last saved in onto the
// project's folder, then under its trailing parts below the project's folder, the longest
// first, then by its file name in ObjectFilesLastFolder; then, for a picture, as its converted
// copy. A file found nowhere keeps its name. projectFile may be empty (then nothing is looked
// for below a folder). "Exists" is the file API's: a name found only in other letter case
// counts, a folder does not.
UnicodeString ResolveMovedFile(const UnicodeString& name, const UnicodeString& projectFile,
                               bool force);

// What one relocation task remembers of the disk while it looks for many names: which folders
// exist (a file of a missing folder is missing, and asking costs a folder listing when the
// file API looks again without case) and the folder the project was saved in.
struct TMovedFileCache {
    std::unordered_map<UnicodeString, bool> FolderExists;
    bool PreviousRead = false;
    UnicodeString Previous, PreviousFolded;
};
// ResolveMovedFile remembering through cache (nil: nothing remembered).
UnicodeString ResolveMovedFile(const UnicodeString& name, const UnicodeString& projectFile,
                               bool force, TMovedFileCache* cache);

// One more folder ResolveMovedFile searches: set only while an imported transition's files are
// relocated (RelocateTransitionFiles), empty otherwise. Main thread.
extern UnicodeString ObjectFilesLastFolder;

// The value a "Files" mapping section gives name: the key named exactly name, else one named
// like it without regard to case (the mapping of a case-blind system); nil when none. Built
// once over the section, which must not change while the mapping is used.
class TFilesMapping {
public:
    explicit TFilesMapping(TIniList* section) : FSection(section) {}
    TIniItem* Find(const UnicodeString& name);
    TIniList* Section() const { return FSection; }

private:
    TIniList* FSection;
    bool FBuilt = false;
    std::unordered_map<UnicodeString, TIniItem*> FExact;
};

// What an object says its file is (flags: a file one object shows and another plays is both).
enum : uint8_t {
    kMediaPicture = 1,
    kMediaSound = 2,
    kMediaVideo = 4,
    kMediaIcon = 8,  // the published player's icon
};
// The kind of the file obj names: a block with an "ImageName" names a picture; a video object
// (or the clip it links, through linkedBy) a video; audio objects, music items and slide sounds
// a sound; 0 for anything else.
uint8_t MediaKindOf(TIniObject* obj, TIniObject* linkedBy);

class TObjectFilesScanner : public TRefObject {
public:
    // clipStore: the project's "Tracks" section or none; filesSection: a "Files" section of
    // replacement names or none; projectFile: the current project file (its folder is searched).
    TObjectFilesScanner(TIniList* clipStore, TIniList* filesSection,
                        const UnicodeString& projectFile);
    void Dispose() override;

    TRef<TKovFileScanner> Scanner;
    bool Relocate = false;
    bool ForceRelocate = false;
    bool CollectMode = false;
    // List an animated GIF picture ("Image", ".gif", "AnimEnable" 1) as "name.gif|framesatlas".
    bool GifAtlas = false;
    // Honour "LoadFromDisk" of video and audio objects: such clips are neither listed nor
    // mapped (they are read from disk at play time).
    bool UseLoadFromDisk = false;
    TIniList* ClipStore;
    TIniList* FilesSection;
    // A mapping of FilesSection shared by several scanners (borrowed); nil: the scanner's own.
    TFilesMapping* Mapping = nullptr;
    UnicodeString ProjectFile;

    // Rewrites every file key below container whose file is found elsewhere (ResolveMovedFile;
    // force: also files that exist); names found nowhere stay.
    void RelocateFiles(TIniList* container, bool force);
    // Maps every file key below container through FilesSection (names compared without case).
    void MapFiles(TIniList* container);
    // Every file named below container, in walk order (duplicates kept), after mapping through
    // FilesSection when one is set (the names are then changed in place as well).
    std::vector<UnicodeString> GetFiles(TIniList* container);
    // The kinds (MediaKindOf) of the files of the last GetFiles, in its order.
    std::vector<uint8_t> FileKinds;
    // ResolveMovedFile with ProjectFile, remembering each name's answer for the scanner's life:
    // a project names the same pictures many times, and each look-up costs the disk.
    UnicodeString ResolveName(const UnicodeString& name, bool force);

private:
    // Whether relocating container would change nothing: every file name below it resolves to
    // itself and none names a clip of the store. Reads the lines where they lie, so the
    // blocks of a project opened after a move are not all made just to be looked at; false
    // (scan it) when unsure.
    bool NamesStay(TIniList* container, bool force);
    void HandleFile(TIniObject* obj, UnicodeString& name, bool& changed, bool loadFromDisk);
    std::vector<UnicodeString> FFileList;
    std::unordered_map<UnicodeString, UnicodeString> FResolved[2];  // by force
    TMovedFileCache FDisk;
    TFilesMapping FMapping{nullptr};
};

}  // namespace kov
