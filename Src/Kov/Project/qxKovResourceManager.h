// qxKovResourceManager - the resource files of a project's transitions.
//
// Keeps which catalogue entries were registered with which resource folder and rewrites
// resource paths of entries into the "%store%" form when the project's resources folder moves.
// It holds no files of its own yet: the transition editor adds them. Main thread only.
#pragma once
#include "SysObj.h"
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
// never overwritten. Empty when the copy failed or would land outside store.
UnicodeString PlaceInStore(const UnicodeString& from, const UnicodeString& store,
                           const UnicodeString& target);
// "%store%/rest" references of the objects below container (and of the clips of clips they
// use) whose file lies in resources become full paths there, so that another project can
// fetch them. Other references keep their text.
void RewriteToResourceForm(TIniList* container, TIniList* clips, const UnicodeString& resources);
// References that lie below the folder source, by a plain relative path, are copied into the
// resources folder (PlaceInStore, under what remap makes of the rest, the rest itself without
// remap) and become "%store%/" and where they were put. Others keep their text, and so does a
// reference whose copy failed.
void RebaseStoreReferences(TIniList* container, TIniList* clips, const UnicodeString& source,
                           const UnicodeString& resources,
                           const std::function<UnicodeString(const UnicodeString&)>& remap);

// The resource routines of transitions, over every variant slide of an entry. tracks: the
// clips section of the entry's document, or nil.
// "%store%" references become full paths below folder where that file exists.
void ResolveEffectRefs(TEffectProp* entry, TIniList* tracks, const UnicodeString& folder);
// Full references below source are copied into store, under "Transitions/<entry name>/",
// and written in store form ("%store%/Transitions/<name>/<file>"). A source of "/" takes
// every absolute reference (the user's own transitions); an unpacked download passes its
// folder, so that nothing else of the disk is read.
void CopyEffectFilesToStore(TEffectProp* entry, TIniList* tracks, const UnicodeString& source,
                            const UnicodeString& store);

class TKOVResourceManager : public TRefObject {
public:
    // folder answers the project's resources folder.
    explicit TKOVResourceManager(std::function<UnicodeString()> folder)
        : FFolder(std::move(folder))
    {
    }
    int32_t GetFileCount() const { return int32_t(FFiles.size()); }
    // The files moved from one folder to another: their names follow.
    void FilesMoved(const UnicodeString& from, const UnicodeString& to);
    void RegisterEntry(TEffectProp* entry, int32_t value, const UnicodeString& folder);
    const std::vector<UnicodeString>& Registered() const { return FRegistered; }
    // Every value below list (through its object blocks) that starts with folder (ignoring
    // case) gets that start replaced by macro; the number of values changed.
    static int32_t RewritePaths(TIniList* list, const UnicodeString& folder,
                                const UnicodeString& macro);

private:
    std::function<UnicodeString()> FFolder;
    std::vector<UnicodeString> FFiles;
    std::vector<UnicodeString> FRegistered;  // "name|value|folder"
};

}  // namespace kov
