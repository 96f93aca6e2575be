// qxTempManager - private temporary folders of this instance under the user's own root.
#include "qxTempManager.h"
#include "OsText.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include "winFileAPI.h"
#include "winShellFolders.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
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

ETempRootError TempRootError(const std::string& root, const std::string& why)
{
    return ETempRootError("The temporary folder \"" + root + "\" cannot be used: " + why);
}

}  // namespace

UnicodeString UserTempRootPath()
{
    // The runtime folder is the user's own (0700, removed at log-out); a value inherited from
    // another user's session (su) names a folder that is not ours and is passed over.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        if (lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
            return ExcludeTrailingBackslash(FromOsText(runtime)) + u"/" + kTempRootName;
    }
    return GetTempFolder(true) + kTempRootName + u"-" +
           FromOsText(std::to_string(unsigned(geteuid())));
}

void MakePrivateTempRoot(const UnicodeString& root)
{
    const std::string path = ToOsText(ExcludeTrailingBackslash(root));
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw TempRootError(path, "it cannot be made (" + SystemErrorText(errno) + ")");
    // What is there now is looked at without following a link: in a shared folder anybody may
    // have made the name first.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        throw TempRootError(path, SystemErrorText(errno));
    if (S_ISLNK(st.st_mode))
        throw TempRootError(path, "it is a link, not a folder of its own");
    if (!S_ISDIR(st.st_mode))
        throw TempRootError(path, "it is not a folder");
    if (st.st_uid != geteuid())
        throw TempRootError(path, "it belongs to another user (uid " +
                                      std::to_string(unsigned(st.st_uid)) + ")");
    // Ours but open to others (made by an older version, or under a wide umask): close it.
    if ((st.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0)
        throw TempRootError(path, "it cannot be made private (" + SystemErrorText(errno) + ")");
}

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
    if (!reg.Root.empty()) {
        // A root removed meanwhile (a cleaner of the temporary folder, a log-out that took
        // the runtime folder) is looked for again as at the start, so it is made private
        // again instead of the next folder making it with the process's mode.
        struct stat st {};
        const std::string path = ToOsText(ExcludeTrailingBackslash(reg.Root));
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return reg.Root;
        reg.Root.clear();
    }
    const UnicodeString folder = UserTempRootPath();
    // The folder that holds the root is the system's or the user's own; only the root is made.
    MakePrivateTempRoot(folder);
    const UnicodeString root = IncludeTrailingBackslash(folder);
    CleanTempRoot(root);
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
