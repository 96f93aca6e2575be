// qxVirtFileResSys - several resource folders merged into one virtual tree.
//
// A chain of roots (the project's resources, the user's store, the shared store) is searched in
// order; link files (qxFileLinker) let one file serve several names, and a file linked in from
// another root is first copied into the "Mirror" folder of the writable (primary) root. New and
// changed files land only in writable roots.
//
// Names: a relative name (no leading separator, no drive, no share) is taken below each root;
// an absolute name counts as inside a root when it begins with the root's folder (ignoring
// case). Either separator is read; paths handed back are native ("/"). A relative name that
// would leave its root (".." parts), and a name with a drive or share, is refused: it resolves
// to nothing and nothing is opened, linked, copied or deleted for it.
//
// Threads: the process-wide chain is replaced (SetResourceRoots, FreeResourceRoots) inside the
// path-macro table lock, and every resolution takes the chain it works on inside that lock, so
// workers may resolve while the main thread swaps the roots. Streams, linkers and the folder
// operations belong to the thread that made them; link groups are guarded by their list file,
// held exclusively while a linker lives, across processes too.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxStream.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kov {

class TFileStream;

// One root of a chain. The chain owns its roots through Next.
class TVirtFileSystem : public TRefObject {
public:
    // A single writable root over folder (made absolute against the program folder when
    // relative), without Next.
    explicit TVirtFileSystem(const UnicodeString& folder);
    void Dispose() override;

    UnicodeString RootPath;  // native separators, with a trailing "/"
    TRef<TVirtFileSystem> Next;
    bool ReadOnly = false;
};

// A stream over a file reached through a root. A name that no root holds opens as an empty
// stream: the file and its folders are made at the first write. The first change of a file
// reached through a link gives the link name a file of its own (copy on write); the first change
// of a file that other names link to hands the old content to the first of them.
class TVirtualStream : public TStream {
public:
    using TStream::Read;
    using TStream::Write;

    // Over fileName (absent or existing), reached through the root; linkName: the root-relative
    // name when fileName was reached through a link, else empty.
    TVirtualStream(TVirtFileSystem* root, const UnicodeString& fileName,
                   const UnicodeString& linkName);
    void Dispose() override;

    int64_t GetPosition() override;
    void SetPosition(int64_t pos) override;
    int64_t GetSize() override;
    void SetSize(int64_t newSize) override;
    void Clear() override;  // truncates
    // Replaces the content by source's (truncating first).
    void LoadFromStream(TStream& source) override;
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

    const UnicodeString& FileName() const { return FFileName; }
    const UnicodeString& LinkName() const { return FLinkName; }
    const UnicodeString& RootPath() const;
    bool Writable() const { return FWritable; }

private:
    // Opens FFileName for reading, or for writing (making it and its folders) when writable.
    void OpenInner(bool writable);
    void BeforeWrite();
    void PrepareWrite();

    TRef<TVirtFileSystem> FRoot;
    TRef<TFileStream> FInner;  // empty while the file does not exist
    UnicodeString FFileName;
    UnicodeString FLinkName;
    int64_t FPendingPos = 0;   // the position of a stream without a file yet
    bool FWritable = false;
};

// ---- Names ----

// Every "\" turned into the native "/".
UnicodeString NormalizeSlashes(const UnicodeString& name);
// The text after the last separator, one trailing separator ignored; empty when none.
UnicodeString LastPathComponent(const UnicodeString& name);
// "%store%" + rest gives rest; "%styles%" + rest "Slide Styles/" + rest; "%effects%" + rest
// "Transitions/" + rest (the macro compared ignoring case, the separator after it dropped);
// anything else is returned unchanged.
UnicodeString StoreMacroToVirtualPath(const UnicodeString& name);
// Whether the name is relative in the sense above (no leading separator, drive or share).
bool IsVirtualRelative(const UnicodeString& name);
// A relative name with native separators, "." and empty parts dropped; false for a name that
// has a drive or share, an absolute name, a ".." part or nothing left.
bool CleanRelativeName(const UnicodeString& name, UnicodeString& clean);
// An absolute name with native separators; false when it has a ".." part or is not absolute.
bool CleanAbsoluteName(const UnicodeString& name, UnicodeString& clean);

// ---- The process-wide chain ----

// Replaces the chain by roots over the "|"-separated folders, in order; root i is writable
// only when i equals primaryIndex (-1: none). Empty parts are skipped.
void SetResourceRoots(const UnicodeString& folders, int32_t primaryIndex);
void FreeResourceRoots();
// The chain's first root, held for the caller; empty without roots.
TRef<TVirtFileSystem> CurrentResourceChain();
TRef<TVirtFileSystem> GetResourceRoot(int32_t index);
TRef<TVirtFileSystem> FindResourceRoot(const UnicodeString& folder);

// The path a name stands for through the chain (store macros mapped): the first root that holds
// it as a file or link; else its place in the first writable root (or the last root). Without
// roots, the name with native separators. Empty for a refused name.
UnicodeString ResolveResourcePath(const UnicodeString& name);
// What a resolution knew of the file it found.
struct TResolvedFile {
    // A regular file of the folder listing the resolution read (ProbeListedRegularFile).
    bool ListedRegular = false;
    std::string OsPath;  // the path in the system's encoding, when ListedRegular
};
// ResolveResourcePath of a name CleanRelativeName or CleanAbsoluteName gave (store macros
// already mapped). file (may be null) tells what the resolution knew of the result.
UnicodeString ResolvePreparedResourcePath(const UnicodeString& clean, TResolvedFile* file);
// The same for a name as asked. key stands for one prepared name whatever the chain (a store
// name before its macro is mapped, say); prepare makes that name (false: refused, nothing is
// found) and is called only when no answer remembered for key still holds.
UnicodeString ResolveKeyedResourcePath(const UnicodeString& key,
                                       const std::function<bool(UnicodeString&)>& prepare,
                                       TResolvedFile* file);
// A copy of a remembered answer that names a regular file of a kept folder listing.
struct TRememberedFile {
    UnicodeString Path;       // a new string each time (the caller may take it over)
    std::string OsPath;       // Path in the system's encoding
    uint64_t Epoch = 0;       // the chain's
    uint64_t Generation = 0;  // the kept listings' (qxNameProbe)
    // Whether a resolution now would answer the same: the chain is the same one and no kept
    // listing was dropped up to the reading of the change queue that gave generation (that of
    // a TNameProbeBatch the caller holds).
    bool HoldsFor(uint64_t generation) const;
};
// Copies what ResolveKeyedResourcePath remembers for key into file when it is a regular file
// of a kept listing; false otherwise. No system call: check the copy with HoldsFor after
// reading the change queue (a name never resolved needs no reading here).
bool RememberedKeyedFile(const UnicodeString& key, TRememberedFile& file);
UnicodeString ResolveResourcePathIn(const UnicodeString& name, TVirtFileSystem* root);

// ---- Files ----

bool ResourceExists(const UnicodeString& name);
// A stream for the name (store macros mapped), or empty when no root holds or could take it.
// EFileOpenError when the file exists but cannot be opened. The caller owns the stream.
TRef<TVirtualStream> OpenResourceStream(const UnicodeString& name);
TRef<TVirtualStream> OpenResourceStreamIn(const UnicodeString& name, TVirtFileSystem* root);
// Makes dest another name of source (root: null for the chain). False when no writable root
// covers dest, source exists nowhere, or the copy failed.
bool LinkResource(const UnicodeString& source, const UnicodeString& dest, TVirtFileSystem* root);
// Deletes the name from every writable root it is in (links detached, a target's role handed
// on). EFileAccessError when a file stays.
void DeleteResource(const UnicodeString& name);
void DeleteResourceIn(const UnicodeString& name, TVirtFileSystem* root);

// ---- Folders ----

void DeleteResourceFolder(const UnicodeString& folder, TVirtFileSystem* root);
// Appends the resolved path of every file below the folder (links resolved), then sorts the
// list and drops repeats.
void ListResourceFolder(const UnicodeString& folder, std::vector<UnicodeString>& list);
// Brings every file of a tree into another folder: a source inside destFolder as a link, any
// other as a copy.
void ImportResourceFolder(const UnicodeString& sourceFolder, const UnicodeString& destFolder);
// Copies the resolved files of a virtual folder, flattened by file name, into a real folder,
// leaving out ".kovf", ".kovstyle", ".kovtheme" and ".effsrc" (compared exactly).
void ExportResourceFolder(const UnicodeString& sourceFolder, const UnicodeString& destFolder);
// Copies one resource (store macros mapped) between two folder trees unless the target holds it.
void CopyResourceBetweenFolders(const UnicodeString& name, const UnicodeString& fromFolder,
                                const UnicodeString& toFolder);

// Tools of the chain used by the linker and the tests.
bool RootCovers(const TVirtFileSystem* root, const UnicodeString& path);
// path (absolute or relative) relative to the root folder; "" when it lies outside or is
// refused.
UnicodeString RelativeToRoot(const UnicodeString& rootPath, const UnicodeString& path);

void InitVirtFileResSysModule();
void FinishVirtFileResSysModule();

}  // namespace kov
