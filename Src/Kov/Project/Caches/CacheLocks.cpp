// CacheLocks - lock files held with flock, file identities and whole-file replacement.
#include "CacheLocks.h"
#include "OsText.h"
#include "qyClock.h"
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

namespace kov {

namespace {

// Provides the file operations the cache relies on, built on POSIX calls. A lock lasts as long as
// its open descriptor, so the kernel drops it when the process ends. ReplaceFileWith writes a
// temporary file beside the target and renames it over, so a reader meets either the old content
// or the new; with a deferred sync, SyncFileSystemOf must flush the data later.
// RemoveReplaceLeftovers cannot tell an abandoned temporary file from one being written, so its
// caller must hold the lock.
constexpr uint32_t kCacheLockPollMs = 10;

}  // namespace

void TCacheLockFile::Acquire(const UnicodeString& path, int32_t waitMs)
{
    Release();
    const std::string os = ToOsText(path);
    // Without O_CLOEXEC a program started from this process could inherit the descriptor and keep
    // the lock after Release.
    const int fd = open(os.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw ECacheLockError(fmt::format("cannot open the lock file {}: {}", os,
                                          std::strerror(errno)));
    const int64_t deadline = GetTickMs64() + waitMs;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            FFd = fd;
            return;
        }
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
            close(fd);
            throw ECacheLockError(fmt::format("cannot lock {}: {}", os, std::strerror(err)));
        }
        // Checked after a try, so a wait of 0 still gets one; a wait of 25 tries at about 0, 10,
        // 20 and 30 ms.
        if (GetTickMs64() >= deadline) {
            close(fd);
            throw ECacheLockError(fmt::format(
                "{} is held by another process; gave up after {} ms", os, waitMs));
        }
        SleepMs(kCacheLockPollMs);
    }
}

void TCacheLockFile::Release()
{
    if (FFd < 0)
        return;
    close(FFd);  // drops the lock; the file stays for the next holder
    FFd = -1;
}

TFileIdentity FileIdentityOf(const UnicodeString& path)
{
    struct stat st;
    if (stat(ToOsText(path).c_str(), &st) != 0)
        return {};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool ReplaceFileWith(const UnicodeString& path, const uint8_t* data, size_t size,
                     TReplaceSync sync)
{
    const bool now = sync == TReplaceSync::Now;
    const std::string target = ToOsText(path);
    std::string temp = target + std::string(kReplaceTempMark) + "XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, 0644) == 0;
    for (size_t done = 0; ok && done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write continues at the new offset; a result of 0 counts as failure, so the loop
        // cannot spin.
        ok = n > 0;
        if (ok)
            done += size_t(n);
    }
    // Flushed before the rename, or a system crash could leave the name on incomplete data.
    ok = ok && (!now || fsync(fd) == 0);
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), target.c_str()) == 0) {
        if (!now)
            return true;
        // Flushing the folder makes the rename itself durable; the result is ignored since the new
        // file is already in place.
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            fsync(dfd);
            close(dfd);
        }
        return true;
    }
    unlink(temp.c_str());
    return false;
}

bool SyncFileSystemOf(const UnicodeString& folder)
{
    const int fd = open(ToOsText(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = syncfs(fd) == 0;
    close(fd);
    return ok;
}

void RemoveReplaceLeftovers(const UnicodeString& folder)
{
    DIR* dir = opendir(ToOsText(folder).c_str());
    if (!dir)
        return;
    const int dfd = dirfd(dir);
    while (const dirent* e = readdir(dir))
        if (std::strstr(e->d_name, kReplaceTempMark))
            unlinkat(dfd, e->d_name, 0);
    closedir(dir);
}

}  // namespace kov
