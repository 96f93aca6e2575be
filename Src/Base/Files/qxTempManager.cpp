// qxTempManager - private temporary folders of this instance under one shared root.
#include "qxTempManager.h"
#include "OsText.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include "winFileAPI.h"
#include "winShellFolders.h"
#include <map>
#include <mutex>
#include <vector>

namespace kov {

namespace {

// Fresh names to try before making a folder is given up.
constexpr int kMaxTempFolderAttempts = 100;
constexpr const char16_t* kTempLockSuffix = u".lock";

struct TTempFolder {
    UnicodeString Path;       // without a trailing separator
    TRef<TFileStream> Lock;   // held open (and so locked) while the folder is ours; may be empty
};

struct TTempRegistry {
    std::recursive_mutex Lock;
    UnicodeString Root;  // empty until the first use
    std::map<UnicodeString, TTempFolder> Folders;  // by case-folded path
};

TTempRegistry& TempRegistry()
{
    static TTempRegistry registry;
    return registry;
}

// The lock file opened without sharing, which locks it for this open; empty when another
// instance holds it or it cannot be opened.
TRef<TFileStream> TakeTempLock(const UnicodeString& lockPath, uint32_t creation)
{
    try {
        return New<TFileStream>(lockPath, GENERIC_READ | GENERIC_WRITE, 0, creation);
    } catch (const EFileError&) {
        return {};
    }
}

// Removes the folder while its lock is held, so that no cleaner meets it half-removed; then
// the lock file, then lets the lock go. When the folder stays, its lock file stays too
// (unlocked now), so that a later start tries again.
bool RemoveTempFolderHeld(const UnicodeString& folder, TRef<TFileStream>& lock)
{
    if (DirectoryExists(folder) && !DeleteFolder(folder)) {
        if (!lock && !FileExists(folder + kTempLockSuffix))
            TakeTempLock(folder + kTempLockSuffix, CREATE_ALWAYS);  // made and let go at once
        lock.Reset();
        return false;
    }
    try {
        DeleteFileForced(folder + kTempLockSuffix);
    } catch (const EFileError&) {
        lock.Reset();
        return false;
    }
    lock.Reset();
    return true;
}

}  // namespace

int32_t CleanTempRoot(const UnicodeString& root)
{
    const UnicodeString base = IncludeTrailingBackslash(root);
    std::vector<UnicodeString> locks;
    TFindData data;
    if (TFindHandle search = FileAPI->FindFirstFile(base + u"*.lock", data)) {
        do {
            if (!(data.Attributes & FILE_ATTRIBUTE_DIRECTORY))
                locks.push_back(data.Name);
        } while (FileAPI->FindNextFile(search, data));
        FileAPI->FindClose(search);
    }
    int32_t removed = 0;
    for (const UnicodeString& name : locks) {
        try {
            const UnicodeString lockPath = base + name;
            // A lock that a running instance holds cannot be taken: its folder stays.
            TRef<TFileStream> lock = TakeTempLock(lockPath, OPEN_EXISTING);
            if (!lock)
                continue;
            const UnicodeString folder = lockPath.substr(0, lockPath.size() - 5);
            if (RemoveTempFolderHeld(folder, lock))
                ++removed;
        } catch (...) {
            // One leftover that cannot go must not stop the others, nor the start.
        }
    }
    return removed;
}

UnicodeString GetTempRoot()
{
    TTempRegistry& reg = TempRegistry();
    std::lock_guard guard(reg.Lock);
    if (!reg.Root.empty())
        return reg.Root;
    const UnicodeString root = IncludeTrailingBackslash(GetTempFolder(true) + kTempRootName);
    if (!DirectoryExists(root) && !ForceDirectories(root))
        AssertFailed("VendorTemp Create Error: " + ToOsText(root), __FILE__, __LINE__);
    CleanTempRoot(root);
    KOV_ASSERT_MSG(DirectoryExists(root), "Temp Path not Found");
    reg.Root = root;
    return root;
}

void CreateTempFolder(UnicodeString& path, bool withBackslash, bool squareBrackets)
{
    TTempRegistry& reg = TempRegistry();
    std::lock_guard guard(reg.Lock);
    const UnicodeString root = GetTempRoot();
    for (int attempt = 0; attempt < kMaxTempFolderAttempts; ++attempt) {
        TGUID guid;
        CreateGUID(guid);
        UnicodeString name = GUIDToString(guid);
        if (squareBrackets) {
            name.front() = u'[';
            name.back() = u']';
        }
        const UnicodeString folder = root + name;
        const UnicodeString lockPath = folder + kTempLockSuffix;
        if (DirectoryExists(folder) || FileExists(lockPath))
            continue;
        // The lock is taken under a name that no cleaner looks for and only then given its
        // own, so a cleaner never meets a lock file that is not held yet; the folder comes
        // after its lock.
        const UnicodeString pending = folder + u".lock-new";
        TRef<TFileStream> lock = TakeTempLock(pending, CREATE_NEW);
        if (lock && !RenameFile(pending, lockPath)) {
            lock.Reset();
            try {
                DeleteFileForced(pending);
            } catch (const EFileError&) {
            }
            continue;
        }
        if (!ForceDirectories(folder)) {
            if (lock)
                RemoveTempFolderHeld(folder, lock);
            continue;
        }
        reg.Folders[FoldCaseFileName(folder)] = {folder, std::move(lock)};
        path = withBackslash ? IncludeTrailingBackslash(folder) : folder;
        return;
    }
    throw EFileError("Cannot create a temporary folder in " + ToOsText(root));
}

bool DeleteTempFolder(const UnicodeString& path)
{
    TTempRegistry& reg = TempRegistry();
    std::lock_guard guard(reg.Lock);
    const auto it = reg.Folders.find(FoldCaseFileName(ExcludeTrailingBackslash(path)));
    if (it == reg.Folders.end())
        return false;
    if (!RemoveTempFolderHeld(it->second.Path, it->second.Lock))
        return false;  // kept, without its lock: the exit tries again
    reg.Folders.erase(it);
    return true;
}

void FinishTempManagerModule()
{
    TTempRegistry& reg = TempRegistry();
    std::lock_guard guard(reg.Lock);
    for (auto& [key, folder] : reg.Folders)
        RemoveTempFolderHeld(folder.Path, folder.Lock);
    reg.Folders.clear();
    reg.Root.clear();
}

}  // namespace kov
