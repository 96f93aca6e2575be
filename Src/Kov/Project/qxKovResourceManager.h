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
