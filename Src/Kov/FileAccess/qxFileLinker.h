// qxFileLinker - one file known under several names inside a resource root.
//
// The group's real file (the target) carries a list file, the target's name with ".kovlnk"
// appended, naming its links; every link name has a link file of its own whose "item1" is the
// target's root-relative path. Both are INI documents with keys outside any section, written
// with "\" separators so that packages travel between systems. A TFileLinker edits one group for
// one operation: from its creation to its release it holds the group's list file open without
// sharing, which keeps a second linker of the group out, in this process and in others.
//
// Link files come from users and downloads: an item that leaves the root (absolute, drive,
// share, "..") is ignored, and a chain of links that loops or passes kMaxLinkChain steps ends
// as missing. One thread per linker.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace kov {

class TFileStream;

// The longest chain of links followed before a name counts as missing.
constexpr int32_t kMaxLinkChain = 32;
// The extension of link and list files.
inline const UnicodeString kLinkExt = u".kovlnk";

class TFileLinker : public TRefObject {
public:
    // Opens the group of fileName: a name relative to rootPath, an absolute path inside it, or a
    // name with a store macro. An absolute name outside the root is an assertion failure
    // ("TFileLinker.Create: AFileName Error"). EFileOpenError when another linker holds the
    // group's list file.
    TFileLinker(const UnicodeString& rootPath, const UnicodeString& fileName, bool readOnly);
    void Dispose() override;

    int32_t Count() const { return int32_t(FItems.size()); }
    const UnicodeString& GetItem(int32_t index) const;  // inside 0..Count-1 (assertion)
    // The group's real file, or the opened name when there is none.
    const UnicodeString& GetTarget() const;
    const UnicodeString& FileName() const { return FFileName; }
    const UnicodeString& RootPath() const { return FRootPath; }
    bool Loaded() const { return FLoaded; }

    // Adds a root-relative name; saves. False when it is in the list already, leaves the root
    // or loading failed. An absolute name is an assertion failure.
    bool AddLink(const UnicodeString& name);
    // Detaches a root-relative name: the target itself (its role passes to the first link) or
    // one of the links. False when the name is neither.
    bool RemoveLink(const UnicodeString& name);
    bool RemoveLinkAt(int32_t index);
    void RemoveTarget();

private:
    bool Load();
    void Save();
    void ClearItems();
    bool AppendItem(const UnicodeString& name);  // false when listed already
    void CloseList();

    UnicodeString FFileName;
    UnicodeString FTargetFile;
    UnicodeString FRootPath;  // native separators, trailing "/"
    std::vector<UnicodeString> FItems;
    std::unordered_set<UnicodeString> FItemSet;
    TRef<TFileStream> FListStream;
    std::vector<UnicodeString> FPending;  // added since the last save: their link files to write
    bool FReadOnly = false;
    bool FLoaded = false;
    bool FListCreated = false;   // Load made the list file
    bool FSaved = false;
    bool FTargetChanged = false;  // every link file must name the new target
};

// The end of the chain of links that starts at name (a full path inside rootPath): name itself
// when it is a file; else the file its link file's item1 names, followed on. missing counts the
// names on the way that were no file. A chain that loops, leaves the root or passes
// kMaxLinkChain ends at the name where it stopped (which is no file).
UnicodeString FollowLinks(const UnicodeString& rootPath, const UnicodeString& name,
                          int32_t& missing);
// item1 of a link file, refused items (leaving the root) read as empty. Empty for a missing or
// unreadable file.
UnicodeString ReadLinkItem(const UnicodeString& linkFile);

}  // namespace kov
