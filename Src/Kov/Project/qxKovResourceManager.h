// qxKovResourceManager - the resource files of transitions.
//
// A transition refers to files: its background picture and the media of its variant slides.
// When transitions are kept with a project, packed into a style or downloaded, those files are
// gathered beside them and the references rewritten so the transition works wherever it moves.
// TKOVResourceManager (one per project) decides the name of each file's copy in a resources
// folder and keeps that mapping for its life; ProcessEffectFiles, CollectEffectResources and
// ReplaceEffectPathPrefix walk an entry's references. The copy routines below them are shared
// with the slide clipboard. Main thread only.
#pragma once
#include "SysObj.h"
#include "qxHashLists.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TEffectProp;
class TIniList;

// How many numbered names ("x_2.jpg" ... ) a copy into a store tries before giving up.
constexpr int32_t kMaxStoreNameTries = 1000;

// Copies the file from into store as target (a plain relative path, "/" separated) and
// returns the relative path it is kept under there: target itself, or the first "name_k.ext"
// (k from 2) that is free or already holds the same bytes; an existing file of other bytes is
// never overwritten. Empty when the copy failed or would land outside store. The copy is
// readable by no one the file itself was not readable by.
UnicodeString PlaceInStore(const UnicodeString& from, const UnicodeString& store,
                           const UnicodeString& target);
// "%store%/rest" references of the objects below container (and of the clips of clips they
// use) whose file lies in resources (and below within, when given) become full paths there,
// so that another project can fetch them. Other references keep their text.
void RewriteToResourceForm(TIniList* container, TIniList* clips, const UnicodeString& resources,
                           const UnicodeString& within = {});
// Whether the file of a reference may be copied into a store; kind: what its object says it is
// (kMediaPicture... of KovObjectUtilsLite.h, 0 for none).
using TStoreFilter = std::function<bool(const UnicodeString& file, uint8_t kind)>;
// References that lie below the folder source, by a plain relative path, are copied into the
// resources folder (PlaceInStore, under what remap makes of the rest, the rest itself without
// remap) and become "%store%/" and where they were put. Others keep their text, and so does a
// reference whose copy failed or that accept (when given) refuses.
void RebaseStoreReferences(TIniList* container, TIniList* clips, const UnicodeString& source,
                           const UnicodeString& resources,
                           const std::function<UnicodeString(const UnicodeString&)>& remap,
                           const TStoreFilter& accept = nullptr);

// The resource routines of transitions, over every variant slide of an entry. tracks: the
// clips section of the entry's document, or nil.
// "%store%" references become full paths below folder where that file exists (and lies below
// within, when given).
void ResolveEffectRefs(TEffectProp* entry, TIniList* tracks, const UnicodeString& folder,
                       const UnicodeString& within = {});
// Full references below source are copied into store, under "Transitions/<entry name>/",
// and written in store form ("%store%/Transitions/<name>/<file>"). A source of "/" takes
// every absolute reference (the user's own transitions); an unpacked download passes its
// folder, so that nothing else of the disk is read. accept (when given) may refuse a file.
void CopyEffectFilesToStore(TEffectProp* entry, TIniList* tracks, const UnicodeString& source,
                            const UnicodeString& store, const TStoreFilter& accept = nullptr);

// A hash list of file names: keys compared as file names, without regard to case.
class THashFileList : public THashList {
public:
    using THashList::THashList;
    uint32_t Hash(const UnicodeString& key) override;
    bool KeysEqual(const UnicodeString& a, const UnicodeString& b) override;
};

// One gathered file: the reference it was found under, the sub-folder given with it and the
// full path of its copy.
class TResourceCacheData : public TRefObject {
public:
    UnicodeString Source, SubFolder, Target;
};

// Flags of ProcessEffectFiles.
enum : uint8_t { kResCopyFiles = 2, kResRewriteRefs = 4 };

class TKOVResourceManager : public TRefObject {
public:
    // folder answers the resources folder; nil: the manager's own Folder.
    explicit TKOVResourceManager(std::function<UnicodeString()> folder = nullptr)
        : FFolder(std::move(folder))
    {
    }
    void Dispose() override;

    // The path of the copy of source: in subFolder when that holds a path macro, else in the
    // resources folder's subFolder, named after source's file name; a second source of the
    // same file name gets "name_2.ext" (then _3 ...). A name that is the recorded path of a
    // copy stays itself (isNew false). Each source is mapped once for the manager's life.
    void MapFile(const UnicodeString& source, UnicodeString& target, bool& isNew,
                 const UnicodeString& subFolder);
    // The number of distinct sources mapped.
    int32_t GetCount() const { return int32_t(FRecords.size()); }
    int32_t GetFileCount() const { return GetCount(); }
    // Every recorded copy inside oldFolder moves to the same place inside newFolder.
    void Rebase(const UnicodeString& oldFolder, const UnicodeString& newFolder);
    void FilesMoved(const UnicodeString& from, const UnicodeString& to) { Rebase(from, to); }
    void RegisterEntry(TEffectProp* entry, int32_t value, const UnicodeString& folder);
    const std::vector<UnicodeString>& Registered() const { return FRegistered; }
    // Every value below list (through its object blocks) that starts with folder (ignoring
    // case) gets that start replaced by macro; the number of values changed.
    static int32_t RewritePaths(TIniList* list, const UnicodeString& folder,
                                const UnicodeString& macro);

    UnicodeString Folder;  // answered when no folder callback was given

private:
    UnicodeString ResourcesFolder() const;
    std::function<UnicodeString()> FFolder;
    TRef<THashFileList> FSources;  // source -> its record
    TRef<THashFileList> FTargets;  // target path -> its record
    std::vector<TRef<TResourceCacheData>> FRecords;
    std::vector<UnicodeString> FRegistered;  // "name|value|folder"
};

// Gathers the files of entry (its background picture when "bstyle" is 2, and every file the
// objects of its variant slides name): with kResCopyFiles each file is copied to its target
// (manager's MapFile, or subFolder followed by the name without a manager), unless the same
// bytes lie there; with kResRewriteRefs references (except those under "%store%") are written
// as the target. A failed copy keeps its reference; a source that is missing is not copied,
// its reference is still rewritten. manager may be nil.
bool ProcessEffectFiles(TKOVResourceManager* manager, TEffectProp* entry, uint8_t flags,
                        const UnicodeString& subFolder);
// ProcessEffectFiles with a manager of its own over folder (not empty: assertion).
bool CollectEffectResources(TEffectProp* entry, uint8_t flags, const UnicodeString& folder);
// References of entry that begin with the folder prefix (compared as file names) begin with
// replacement instead.
void ReplaceEffectPathPrefix(TEffectProp* entry, const UnicodeString& prefix,
                             const UnicodeString& replacement);

}  // namespace kov
