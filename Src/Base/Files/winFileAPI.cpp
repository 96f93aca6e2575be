// winFileAPI - the one table of file-system operations that every module goes through.
#include "winFileAPI.h"
#include "OsText.h"
#include "qxCaseFolding.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <link.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kov {

struct TFindSearch {
    DIR* Dir = nullptr;          // the folder of a mask search; null for a single name
    std::vector<std::string> Names;  // entries still to report, in order
    size_t Next = 0;
};

namespace {

TFileAPI gPosixFileAPI;

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeEpochShift = 11644473600;

TFileTime FileTimeOfStatx(const statx_timestamp& t)
{
    return (int64_t(t.tv_sec) + kFileTimeEpochShift) * 10000000 + t.tv_nsec / 100;
}

bool IsDotEntryName(std::string_view name)
{
    return name == "." || name == "..";
}

// statx of a path relative to dirFd; follows a link for the data but marks it as a link.
bool StatEntry(int dirFd, const char* path, std::string_view name, TFindData& data)
{
    struct statx sx {};
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME |
                          STATX_BTIME;
    if (statx(dirFd, path, AT_SYMLINK_NOFOLLOW, mask, &sx) != 0)
        return false;
    const bool isLink = S_ISLNK(sx.stx_mode);
    if (isLink) {
        struct statx target {};
        if (statx(dirFd, path, 0, mask, &target) == 0)
            sx = target;  // a dangling link keeps its own data
    }
    uint32_t a = 0;
    if (S_ISDIR(sx.stx_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(sx.stx_mode) && !S_ISLNK(sx.stx_mode))
        a |= FILE_ATTRIBUTE_SYSTEM;
    if (!(sx.stx_mode & S_IWUSR))
        a |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && !IsDotEntryName(name))
        a |= FILE_ATTRIBUTE_HIDDEN;
    if (isLink)
        a |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (a == 0)
        a = FILE_ATTRIBUTE_NORMAL;
    data.Attributes = a;
    data.Size = S_ISDIR(sx.stx_mode) ? 0 : int64_t(sx.stx_size);
    data.Modified = FileTimeOfStatx(sx.stx_mtime);
    data.Accessed = FileTimeOfStatx(sx.stx_atime);
    data.Created = (sx.stx_mask & STATX_BTIME) ? FileTimeOfStatx(sx.stx_btime) : data.Modified;
    data.Name = FromOsText(name);
    data.ShortName.clear();
    return true;
}

bool HasMaskChars(std::string_view s)
{
    return s.find_first_of("*?") != std::string_view::npos;
}

// Mask matching of one name, both folded: * any run, ? one character. "*.*" matches every
// name, as callers expect from the masks they were written for.
bool MatchesFindMask(const UnicodeString& name, const UnicodeString& mask)
{
    if (mask == u"*" || mask == u"*.*")
        return true;
    size_t n = 0, m = 0, starM = UnicodeString::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM != UnicodeString::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

UnicodeString FoldedName(const UnicodeString& name)
{
    return FoldCasePart(name, 1, int32_t(name.size()));
}

// The path with "/" separators in standard UTF-8, names as written.
std::string SlashedOsText(const UnicodeString& path)
{
    std::string os = ToOsText(path);
    std::replace(os.begin(), os.end(), '\\', '/');
    return os;
}

// The entry of folder whose name matches name without regard to case; empty when none. Of
// several (a case-aware file system may hold "a" and "A"), the first in byte order, so the
// answer does not depend on the order the folder lists them in.
std::string FindNameIgnoringCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    const UnicodeString wanted = FromOsText(name);
    std::string best;
    while (dirent* e = readdir(dir)) {
        const std::string_view entry(e->d_name);
        if ((best.empty() || entry < best) && SameText(FromOsText(entry), wanted))
            best = entry;
    }
    closedir(dir);
    return best;
}

// The path with each name that does not exist as written replaced by one that matches it
// without regard to case; from the first name that matches nothing on, the rest as written.
std::string FindIgnoringCase(const std::string& os)
{
    std::string result;
    size_t at = 0;
    if (!os.empty() && os[0] == '/') {
        result = "/";
        at = 1;
    }
    while (at < os.size()) {
        size_t end = os.find('/', at);
        if (end == std::string::npos)
            end = os.size();
        const std::string name = os.substr(at, end - at);
        if (!name.empty() && name != "." && name != "..") {
            struct stat st {};
            std::string found = name;
            if (lstat((result + name).c_str(), &st) != 0) {
                found = FindNameIgnoringCase(result, name);
                if (found.empty())
                    return result + os.substr(at);
            }
            result += found;
        } else {
            result += name;
        }
        if (end < os.size())
            result += '/';
        at = end + 1;
    }
    return result;
}

// Runs call(osPath) (true on success); when it fails because a name was not found, runs it
// again on the path looked up without regard to case.
template <class F>
bool WithOsPath(const UnicodeString& path, F&& call)
{
    const std::string exact = SlashedOsText(path);
    if (call(exact))
        return true;
    if (errno != ENOENT && errno != ENOTDIR)
        return false;
    const int err = errno;
    const std::string found = FindIgnoringCase(exact);
    if (found == exact) {
        errno = err;
        return false;
    }
    return call(found);
}

std::string ReadProcFile(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TFileAPI* FileAPI = &gPosixFileAPI;

std::string TFileAPI::OsPath(const UnicodeString& path)
{
    const std::string exact = SlashedOsText(path);
    struct stat st {};
    if (lstat(exact.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR))
        return exact;
    return FindIgnoringCase(exact);
}

UnicodeString TFileAPI::GetModuleFileName(void* module)
{
    if (module) {
        link_map* map = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
            return {};
        return FromOsText(map->l_name);
    }
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || size_t(n) >= buf.size())
        return {};
    buf.resize(size_t(n));
    return FromOsText(buf);
}

UnicodeString TFileAPI::GetCommandLine()
{
    // The arguments as one line, those with blanks or quotes in double quotes.
    const std::string raw = ReadProcFile("/proc/self/cmdline");
    std::string line;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        const std::string_view arg(raw.data() + start, end - start);
        if (!line.empty())
            line += ' ';
        if (arg.empty() || arg.find_first_of(" \t\"") != std::string_view::npos) {
            line += '"';
            for (char c : arg) {
                if (c == '"')
                    line += '\\';
                line += c;
            }
            line += '"';
        } else {
            line += arg;
        }
        start = end + 1;
    }
    return FromOsText(line);
}

UnicodeString TFileAPI::GetCurrentDirectory()
{
    std::string buf(PATH_MAX, '\0');
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE)
            return {};
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    return FromOsText(buf);
}

bool TFileAPI::SetCurrentDirectory(const UnicodeString& path)
{
    return WithOsPath(path, [](const std::string& os) { return chdir(os.c_str()) == 0; });
}

TFindHandle TFileAPI::FindFirstFile(const UnicodeString& path, TFindData& data)
{
    const std::string os = SlashedOsText(path);
    const size_t slash = os.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : os.substr(0, slash);
    const std::string mask = slash == std::string::npos ? os : os.substr(slash + 1);
    if (folder.empty())
        folder = "/";
    if (mask.empty()) {
        errno = ENOENT;
        return nullptr;
    }

    if (!HasMaskChars(mask)) {
        // One name: the entry itself, named as the file system stores it.
        std::string found;
        const bool ok = WithOsPath(path, [&](const std::string& p) {
            struct stat st {};
            if (lstat(p.c_str(), &st) != 0)
                return false;
            found = p;
            return true;
        });
        if (!ok)
            return nullptr;
        const size_t cut = found.rfind('/');
        const std::string name = cut == std::string::npos ? found : found.substr(cut + 1);
        if (!StatEntry(AT_FDCWD, found.c_str(), name, data))
            return nullptr;
        return new TFindSearch;
    }

    DIR* dir = nullptr;
    const UnicodeString folder16 = FromOsText(folder);
    if (!WithOsPath(folder16, [&](const std::string& p) {
            dir = opendir(p.c_str());
            return dir != nullptr;
        }))
        return nullptr;
    auto* search = new TFindSearch;
    search->Dir = dir;
    // Sorted by folded name (then by bytes), so a listing comes in the same order on every
    // file system.
    const UnicodeString foldedMask = FoldedName(FromOsText(mask));
    std::vector<std::pair<UnicodeString, std::string>> matches;
    errno = 0;
    while (dirent* e = readdir(dir)) {
        UnicodeString folded = FoldedName(FromOsText(e->d_name));
        if (MatchesFindMask(folded, foldedMask))
            matches.emplace_back(std::move(folded), e->d_name);
        errno = 0;
    }
    const int readError = errno;
    std::sort(matches.begin(), matches.end());
    search->Names.reserve(matches.size());
    for (auto& m : matches)
        search->Names.push_back(std::move(m.second));
    if (readError == 0 && FindNextFile(search, data))
        return search;
    FindClose(search);
    errno = readError ? readError : ENOENT;
    return nullptr;
}

bool TFileAPI::FindNextFile(TFindHandle search, TFindData& data)
{
    if (!search) {
        errno = EBADF;
        return false;
    }
    while (search->Dir && search->Next < search->Names.size()) {
        const std::string& name = search->Names[search->Next++];
        if (StatEntry(dirfd(search->Dir), name.c_str(), name, data))
            return true;
        // An entry removed since the folder was read is no longer there to report.
    }
    errno = 0;
    return false;
}

bool TFileAPI::FindClose(TFindHandle search)
{
    if (!search)
        return false;
    if (search->Dir)
        closedir(search->Dir);
    delete search;
    return true;
}

uint32_t TFileAPI::GetFileAttributes(const UnicodeString& path)
{
    TFindData data;
    bool ok = WithOsPath(path, [&](const std::string& os) {
        return StatEntry(AT_FDCWD, os.c_str(), os.substr(os.rfind('/') + 1), data);
    });
    return ok ? data.Attributes : INVALID_FILE_ATTRIBUTES;
}

bool TFileAPI::SetFileAttributes(const UnicodeString& path, uint32_t attributes)
{
    return WithOsPath(path, [&](const std::string& os) {
        struct stat st {};
        if (stat(os.c_str(), &st) != 0)
            return false;
        mode_t mode = st.st_mode & 07777;
        if (attributes & FILE_ATTRIBUTE_READONLY)
            mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
        else if (!(mode & S_IWUSR))
            mode |= S_IWUSR;
        return mode == (st.st_mode & 07777) || chmod(os.c_str(), mode) == 0;
    });
}

bool TFileAPI::CreateDirectory(const UnicodeString& path)
{
    return WithOsPath(path, [](const std::string& os) { return mkdir(os.c_str(), 0777) == 0; });
}

bool TFileAPI::RemoveDirectory(const UnicodeString& path)
{
    return WithOsPath(path, [](const std::string& os) { return rmdir(os.c_str()) == 0; });
}

THandle TFileAPI::CreateFile(const UnicodeString& path, uint32_t access, uint32_t shareMode,
                             uint32_t creation, uint32_t flagsAndAttributes)
{
    int flags = O_CLOEXEC | O_NONBLOCK;  // a pipe must not block the open
    const bool wantsRead = access & GENERIC_READ;
    const bool wantsWrite = access & GENERIC_WRITE;
    flags |= wantsWrite ? (wantsRead ? O_RDWR : O_WRONLY) : O_RDONLY;
    bool truncate = false;
    switch (creation) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT; truncate = true; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: truncate = true; break;
    default: errno = EINVAL; return INVALID_HANDLE_VALUE;
    }
    const bool folderWanted = flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS;
    int fd = -1;
    WithOsPath(path, [&](const std::string& os) {
        fd = open(os.c_str(), flags, 0666);
        if (fd < 0 && errno == EISDIR && folderWanted)
            fd = open(os.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return fd >= 0;
    });
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    auto fail = [fd](int err) {
        close(fd);
        errno = err;
        return INVALID_HANDLE_VALUE;
    };
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return fail(errno);
    if (S_ISDIR(st.st_mode)) {
        if (!folderWanted)
            return fail(EISDIR);
        return fd;
    }
    if (!S_ISREG(st.st_mode))
        return fail(ENXIO);  // devices, pipes and sockets are no files to read or write
    // Sharing: a handle opened without sharing excludes every other handle, and the other way
    // round. The locks are advisory, so only handles of this table respect them.
    if (flock(fd, (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return fail(EBUSY);
    // Truncated only once the sharing allows it, so a refused open leaves the file whole.
    if (truncate && ftruncate(fd, 0) != 0)
        return fail(errno);
    // O_NONBLOCK stays: it only kept a pipe from blocking the open, and reads and writes of a
    // regular file ignore it. Clearing it would cost two more system calls on every open.
    return fd;
}

int64_t TFileAPI::GetFileSize(THandle handle)
{
    struct stat st {};
    if (fstat(int(handle), &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

bool TFileAPI::CloseHandle(THandle handle)
{
    if (handle < 0) {
        errno = EBADF;
        return false;
    }
    // After EINTR the descriptor is gone on this system: closing again could hit another.
    return close(int(handle)) == 0 || errno == EINTR;
}

bool TFileAPI::MoveFileEx(const UnicodeString& oldName, const UnicodeString& newName,
                          uint32_t flags)
{
    const std::string target = OsPath(newName);
    const bool moved = WithOsPath(oldName, [&](const std::string& os) {
        if (flags & MOVEFILE_REPLACE_EXISTING)
            return rename(os.c_str(), target.c_str()) == 0;
        if (renameat2(AT_FDCWD, os.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL)
            return false;
        // A file system without the no-replace rename: test first.
        struct stat st {};
        if (lstat(target.c_str(), &st) == 0) {
            errno = EEXIST;
            return false;
        }
        return rename(os.c_str(), target.c_str()) == 0;
    });
    if (moved && (flags & MOVEFILE_WRITE_THROUGH)) {
        const size_t slash = target.rfind('/');
        const std::string folder =
            slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    return moved;
}

bool TFileAPI::DeleteFile(const UnicodeString& path)
{
    return WithOsPath(path, [](const std::string& os) { return unlink(os.c_str()) == 0; });
}

uint32_t TFileAPI::GetFileVersion(const UnicodeString&)
{
    return 0xFFFFFFFF;
}

bool TFileAPI::GetShortPathName(const UnicodeString& path, std::string& shortPath)
{
    shortPath = OsPath(path);
    return true;
}

int64_t TFileAPI::SetFilePointer(THandle handle, int64_t distance, uint32_t method)
{
    const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR
                                                                               : SEEK_END;
    const off_t pos = lseek(int(handle), off_t(distance), whence);
    return pos < 0 ? -1 : int64_t(pos);
}

bool TFileAPI::SetEndOfFile(THandle handle)
{
    const off_t pos = lseek(int(handle), 0, SEEK_CUR);
    return pos >= 0 && ftruncate(int(handle), pos) == 0;
}

bool TFileAPI::ReadFile(THandle handle, void* buffer, uint32_t count, uint32_t& bytesRead)
{
    bytesRead = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (bytesRead < count) {
        const ssize_t n = read(int(handle), p + bytesRead, count - bytesRead);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        bytesRead += uint32_t(n);
    }
    return true;
}

bool TFileAPI::WriteFile(THandle handle, const void* buffer, uint32_t count,
                         uint32_t& bytesWritten)
{
    bytesWritten = 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (bytesWritten < count) {
        const ssize_t n = write(int(handle), p + bytesWritten, count - bytesWritten);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytesWritten += uint32_t(n);
    }
    return true;
}

bool TFileAPI::FlushFileBuffers(THandle handle)
{
    return fsync(int(handle)) == 0;
}

bool TFileAPI::SetFileTime(THandle handle, TFileTime, TFileTime accessed, TFileTime modified)
{
    auto toSpec = [](TFileTime t) {
        timespec ts{};
        if (t == 0) {
            ts.tv_nsec = UTIME_OMIT;
            return ts;
        }
        const int64_t ticks = t - kFileTimeEpochShift * 10000000;
        int64_t sec = ticks / 10000000, rest = ticks % 10000000;
        if (rest < 0) {
            rest += 10000000;
            --sec;
        }
        ts.tv_sec = time_t(sec);
        ts.tv_nsec = long(rest * 100);
        return ts;
    };
    const timespec times[2] = {toSpec(accessed), toSpec(modified)};
    return futimens(int(handle), times) == 0;
}

}  // namespace kov
