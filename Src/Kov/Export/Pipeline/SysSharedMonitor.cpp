// SysSharedMonitor - the cross-process monitor on POSIX shared memory.
//
// Two shared-memory objects per name: the block itself and a small control object
// "<name>.ctl" holding two robust process-shared mutexes (main and waiter), the event as a flag
// and a generation word, and the two processes' ids. The event is a futex on the generation:
// a waiter keeps no state in shared memory while it sleeps, so a waiter killed in its sleep can
// never hold up the side that sets the event (a process-shared condition variable can).
#include "SysSharedMonitor.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kov {

namespace {

// Gives two processes one block of memory, a lock over it and an event to wait for. Open with an
// empty name creates both objects under a fresh name, and the other process opens them by that
// name. The side that wants to hand over calls Wait, which gives up the lock and sleeps until the
// peer's Lock or SetEvent wakes it. Each side records its process id, so a wait ends when the peer
// has died. The creator alone unlinks the names in Close, and also clears away sets left by dead
// creators.
constexpr uint32_t kControlMagic = 0x314D534B;  // "KSM1"
constexpr const char* kShmPrefix = "kov-";
constexpr const char* kControlSuffix = ".ctl";
// Covers prefix, name and suffix together, and stays below the 255 bytes Linux allows for one file
// name.
constexpr size_t kMaxNameBytes = 200;

}  // namespace

// The control object's layout, shared by both processes.
struct TControlBlock {
    uint32_t Magic;
    uint32_t BlockSize;
    pthread_mutex_t Main;
    pthread_mutex_t Waiter;
    // Stays set until the next Wait clears it, so an event set before the waiter sleeps is still
    // seen.
    std::atomic<uint32_t> EventFlag;
    std::atomic<uint32_t> EventGen;  // the futex word
    // A new object starts as zeros, so 0 means that no process has registered yet. PeerDead does
    // not take that for a dead peer, and the clean-up leaves such a set alone.
    std::atomic<int32_t> CreatorPid;
    std::atomic<int32_t> OpenerPid;
    // Stored last with release order, so an opener that reads 1 with acquire order also sees the
    // block size and the finished mutexes.
    std::atomic<uint32_t> Ready;
};

namespace {

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout)
{
    // The private futex flag must not be added here, because the word is shared between processes.
    // For FUTEX_WAIT the timeout is a span, not a point in time.
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, timeout, nullptr, 0);
}

int64_t MonotonicMs()
{
    timespec ts;
    // The monotonic clock keeps a change of the system time from stretching or cutting a wait.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool InitMutex(pthread_mutex_t* m)
{
    pthread_mutexattr_t a;
    if (pthread_mutexattr_init(&a) != 0)
        return false;
    // Process-shared lets both sides use the mutex, robust reports an owner that died holding it
    // instead of blocking forever, and recursive lets one thread lock it again.
    bool ok = pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(m, &a) == 0;
    pthread_mutexattr_destroy(&a);
    return ok;
}

// Names the operating system accepts: one path component, not too long.
bool UsableName(const std::string& name)
{
    return !name.empty() && name.size() <= kMaxNameBytes && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void* MapObject(int fd, size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // mmap reports failure with MAP_FAILED, which is not null, so it is turned into the null that
    // callers test for.
    return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

struct TSharedMonitor::TImpl {
    TControlBlock* Ctl = nullptr;
    // Known to this process only and not cleared while the monitor is open. Once set, MutexWait
    // grants at once without locking and MutexRelease unlocks nothing, so the two stay in step.
    bool MainAbandoned = false;
    bool WaiterAbandoned = false;
    std::string BlockName, ControlName;  // set on the creating side only: it unlinks them

    // True when the caller may go on as holder.
    static bool MutexWait(pthread_mutex_t* m, bool& abandoned)
    {
        if (abandoned)
            return true;
        const int r = pthread_mutex_lock(m);
        if (r == 0)
            return true;
        if (r == EOWNERDEAD) {
            // The owner ended holding it: make it usable again, let it go, and never wait for
            // it again.
            abandoned = true;
            // Unlocking without this call would leave the mutex permanently unusable: each later
            // lock would fail with ENOTRECOVERABLE.
            pthread_mutex_consistent(m);
            pthread_mutex_unlock(m);
            return true;
        }
        return false;
    }
    static void MutexRelease(pthread_mutex_t* m, bool abandoned)
    {
        if (!abandoned)
            pthread_mutex_unlock(m);
    }
};

std::string SharedBlockName(const UnicodeString& name)
{
    // The name "X" gives "/kov-X", and the control object is "/kov-X.ctl". shm_open wants the
    // leading slash; the directory listing shows the name without it.
    return std::string("/") + kShmPrefix + UnicodeToUTF8(name);
}

std::string SharedControlName(const UnicodeString& name)
{
    return SharedBlockName(name) + kControlSuffix;
}

// Answers false only on clear signs that the process is gone; in doubt it counts as alive, so that
// nothing in use is removed.
bool ProcessAlive(int32_t pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 sends nothing and only checks that the process exists. An error other than ESRCH,
    // such as missing permission, still means that it is there.
    if (kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    // A killed child stays a zombie until its parent reaps it; it runs nothing any more.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return errno != ENOENT;
    char buf[512];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The line reads "pid (command) state ...", and the command may itself contain a bracket. In
    // "12 (a) b) S 1" only the last one leads to the state, S.
    const char* close = std::strrchr(buf, ')');
    if (!close || close[1] != ' ')
        return true;
    const char state = close[2];
    return state != 'Z' && state != 'X' && state != 'x';
}

// Finds sets by their control objects in /dev/shm, where Linux keeps POSIX shared memory, and
// returns how many sets it removed.
int32_t CleanDeadSharedMonitors()
{
    DIR* dir = opendir("/dev/shm");
    if (!dir)
        return 0;
    int32_t removed = 0;
    const std::string prefix = kShmPrefix;
    const std::string suffix = kControlSuffix;
    while (dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if (n.size() <= prefix.size() + suffix.size() || n.compare(0, prefix.size(), prefix) != 0 ||
            n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string ctlName = "/" + n;
        const int fd = shm_open(ctlName.c_str(), O_RDONLY, 0);
        if (fd < 0)
            continue;
        struct stat st;
        int32_t pid = 0;
        // The size is tested before mapping, because reading past the end of a shared object
        // raises SIGBUS. An object that is too small, or lacks the magic, keeps pid 0 and is
        // skipped.
        if (fstat(fd, &st) == 0 && size_t(st.st_size) >= sizeof(TControlBlock)) {
            void* p = mmap(nullptr, sizeof(TControlBlock), PROT_READ, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) {
                const auto* c = static_cast<const TControlBlock*>(p);
                if (c->Magic == kControlMagic)
                    pid = c->CreatorPid.load(std::memory_order_acquire);
                munmap(p, sizeof(TControlBlock));
            }
        }
        close(fd);
        // A set still being made has no creator yet: leave it.
        if (pid <= 0 || ProcessAlive(pid))
            continue;
        // The control object goes last, because the scan finds a set only by it. If the process
        // ended between the two calls, a later scan could still finish the job.
        shm_unlink(ctlName.substr(0, ctlName.size() - suffix.size()).c_str());
        shm_unlink(ctlName.c_str());
        ++removed;
    }
    closedir(dir);
    return removed;
}

void TSharedMonitor::Dispose()
{
    Close();
    TRefObject::Dispose();
}

// An empty name creates a set, any other name opens an existing one. Later failures leave through
// Close or keep what they have made in the members for Close to release.
bool TSharedMonitor::Open(int32_t size, const UnicodeString& name)
{
    if (TLog* log = GetLog())
        log->WriteLine(u"Shared Monitor ID= " + name);
    if (!FName.empty())
        return false;
    FCreator = false;
    if (size < 1 || int64_t(size) > kMaxSharedBlock)
        return false;
    const bool create = name.empty();
    if (create) {
        CleanDeadSharedMonitors();
        TGUID g;
        CreateGUID(g);
        // From here Close has work to do, since it returns at once while FName is empty.
        FName = GUIDToString(g);
    } else {
        FName = name;
    }
    const std::string plain = UnicodeToUTF8(FName);
    // Tested with prefix and suffix added, so the longer of the two object names is known to fit.
    if (!UsableName(std::string(kShmPrefix) + plain + kControlSuffix))
        return false;
    FImpl = new TImpl;
    const std::string blockName = SharedBlockName(FName);
    const std::string ctlName = SharedControlName(FName);

    // The block.
    int fd = create ? shm_open(blockName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600)
                    : shm_open(blockName.c_str(), O_RDWR, 0);
    if (fd < 0)
        return false;
    if (create) {
        // Noted before the object gets its size, so that Close unlinks it even if a later step
        // fails. On the opening side the name stays empty and nothing is unlinked.
        FImpl->BlockName = blockName;
        if (ftruncate(fd, off_t(size)) != 0) {
            close(fd);
            return false;
        }
    } else {
        // Map no more than the creator made.
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_size < off_t(size)) {
            close(fd);
            return false;
        }
    }
    FData = static_cast<uint8_t*>(MapObject(fd, size_t(size)));
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    if (!FData)
        return false;
    FSize = size;

    // The control object.
    fd = create ? shm_open(ctlName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600)
                : shm_open(ctlName.c_str(), O_RDWR, 0);
    if (fd < 0) {
        Close();
        return false;
    }
    bool ok = true;
    if (create) {
        FImpl->ControlName = ctlName;
        ok = ftruncate(fd, off_t(sizeof(TControlBlock))) == 0;
    } else {
        struct stat st;
        ok = fstat(fd, &st) == 0 && size_t(st.st_size) >= sizeof(TControlBlock);
    }
    TControlBlock* ctl = ok ? static_cast<TControlBlock*>(MapObject(fd, sizeof(TControlBlock)))
                            : nullptr;
    close(fd);
    if (!ctl) {
        Close();
        return false;
    }
    FImpl->Ctl = ctl;
    if (create) {
        ctl->Magic = kControlMagic;
        ctl->BlockSize = uint32_t(size);
        if (!InitMutex(&ctl->Main) || !InitMutex(&ctl->Waiter)) {
            Close();
            return false;
        }
        ctl->CreatorPid.store(int32_t(getpid()), std::memory_order_release);
        ctl->Ready.store(1, std::memory_order_release);
    } else {
        // The opener does not wait for Ready but fails at once, so the creator should pass the
        // name on only after its own Open has returned. Asking for less than the creator's block
        // size is allowed.
        if (ctl->Magic != kControlMagic || ctl->Ready.load(std::memory_order_acquire) != 1 ||
            ctl->BlockSize < uint32_t(size)) {
            Close();
            return false;
        }
        ctl->OpenerPid.store(int32_t(getpid()), std::memory_order_release);
    }
    FCreator = create;
    return true;
}

// May be called repeatedly: clearing FName makes a second call return at once. Unlinking removes
// only the names, so a peer that has the objects mapped can go on using them.
void TSharedMonitor::Close()
{
    if (FName.empty())
        return;
    FName.clear();
    if (FImpl) {
        if (TControlBlock* ctl = FImpl->Ctl) {
            // A lock still held goes back first, so the peer never finds it abandoned by a
            // process that lives on.
            while (FLockCount > 0) {
                TImpl::MutexRelease(&ctl->Main, FImpl->MainAbandoned);
                --FLockCount;
            }
            // Wakes a sleeping peer, and must come before the control object is unmapped.
            SetEvent();
            munmap(ctl, sizeof(TControlBlock));
        }
        if (!FImpl->BlockName.empty())
            shm_unlink(FImpl->BlockName.c_str());
        if (!FImpl->ControlName.empty())
            shm_unlink(FImpl->ControlName.c_str());
        delete FImpl;
        FImpl = nullptr;
    }
    if (FData)
        munmap(FData, size_t(FSize));
    FData = nullptr;
    FSize = 0;
    FLockCount = 0;
}

void TSharedMonitor::SetEvent()
{
    TControlBlock* ctl = FImpl ? FImpl->Ctl : nullptr;
    if (!ctl)
        return;
    // Flag first, then generation, then the wake. A waiter that read the old generation but is not
    // yet asleep finds the word changed, and its futex call returns at once.
    ctl->EventFlag.store(1, std::memory_order_release);
    ctl->EventGen.fetch_add(1, std::memory_order_acq_rel);
    Futex(&ctl->EventGen, FUTEX_WAKE, INT_MAX, nullptr);
}

void TSharedMonitor::Lock()
{
    if (FName.empty() || !FImpl || !FImpl->Ctl)
        return;
    if (TImpl::MutexWait(&FImpl->Ctl->Main, FImpl->MainAbandoned)) {
        ++FLockCount;
        // Wakes a peer asleep in Wait, which then gives back Waiter and queues for Main.
        SetEvent();
    }
}

void TSharedMonitor::Unlock()
{
    // A call without a matching Lock is ignored.
    if (FLockCount < 1 || !FImpl || !FImpl->Ctl)
        return;
    --FLockCount;
    TImpl::MutexRelease(&FImpl->Ctl->Main, FImpl->MainAbandoned);
}

// Gives up Main, sleeps, and takes Main again before returning. It ends on an event, on the
// timeout or when the peer is dead, without saying which, so callers must look at the shared state
// again. A negative ms means no time limit.
void TSharedMonitor::Wait(int32_t ms)
{
    if (FName.empty() || !FImpl || !FImpl->Ctl)
        return;
    TControlBlock* ctl = FImpl->Ctl;
    const bool haveWaiter = TImpl::MutexWait(&ctl->Waiter, FImpl->WaiterAbandoned);
    // Cleared before Main is released: a peer that gets the lock after that sets the event again,
    // and its signal is not lost.
    ctl->EventFlag.store(0, std::memory_order_release);
    const int32_t saved = FLockCount;
    FLockCount = 0;
    TImpl::MutexRelease(&ctl->Main, FImpl->MainAbandoned);
    sched_yield();

    const int64_t deadline = ms < 0 ? INT64_MAX : MonotonicMs() + ms;
    for (;;) {
        // The generation is read before the flag. If it reads 7 and the flag is still 0, an event
        // arriving now makes it 8, and the futex call below refuses to sleep on 7.
        const uint32_t gen = ctl->EventGen.load(std::memory_order_acquire);
        if (ctl->EventFlag.load(std::memory_order_acquire) != 0 || PeerDead())
            break;
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0)
            break;
        // Sleeping in slices lets PeerDead be asked again from time to time, since a killed peer
        // sets no event.
        const int64_t slice = std::min<int64_t>(left, kSharedWaitSliceMs);
        const timespec ts{time_t(slice / 1000), long((slice % 1000) * 1000000)};
        Futex(&ctl->EventGen, FUTEX_WAIT, gen, &ts);
        if (ctl->EventGen.load(std::memory_order_acquire) != gen)
            break;  // set (and perhaps reset again) meanwhile
    }

    // Waiter goes back before Main is asked for. A peer entering Wait holds Main while it waits
    // for Waiter, so the other order would leave both sides waiting for each other.
    if (haveWaiter)
        TImpl::MutexRelease(&ctl->Waiter, FImpl->WaiterAbandoned);
    if (TImpl::MutexWait(&ctl->Main, FImpl->MainAbandoned)) {
        FLockCount = saved;
        SetEvent();
    }
}

bool TSharedMonitor::PeerDead() const
{
    // Without a control object the peer counts as dead, so loops that test for it come to an end.
    if (!FImpl || !FImpl->Ctl)
        return true;
    const TControlBlock* ctl = FImpl->Ctl;
    const int32_t pid = FCreator ? ctl->OpenerPid.load(std::memory_order_acquire)
                                 : ctl->CreatorPid.load(std::memory_order_acquire);
    if (pid == 0)
        return false;
    return !ProcessAlive(pid);
}

bool TSharedMonitor::Abandoned() const
{
    return FImpl && (FImpl->MainAbandoned || FImpl->WaiterAbandoned);
}

int32_t TSharedMonitor::GetByte(int32_t pos) const
{
    // Outside the block the result is 0, which cannot be told from a stored 0. Neither this nor
    // the other accessors take the lock; that is up to the caller.
    if (!FData || pos < 0 || pos >= FSize)
        return 0;
    return FData[pos];
}

int32_t TSharedMonitor::GetInt32(int32_t pos) const
{
    // Added in 64 bits, so a pos near the int32 limit cannot wrap around. In a block of 10 bytes
    // the last valid pos is 6.
    if (!FData || pos < 0 || int64_t(pos) + 4 > FSize)
        return 0;
    const uint8_t* p = FData + pos;
    // Lowest byte first, at any alignment: the bytes 1, 2, 0, 0 read as 513. SetInt32 writes the
    // same order.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

void TSharedMonitor::SetByte(int32_t pos, int32_t value)
{
    if (!FData || pos < 0 || pos >= FSize)
        return;
    // Only the low 8 bits are kept, so 300 is stored as 44.
    FData[pos] = uint8_t(value);
}

void TSharedMonitor::SetInt32(int32_t pos, int32_t value)
{
    if (!FData || pos < 0 || int64_t(pos) + 4 > FSize)
        return;
    uint8_t* p = FData + pos;
    const uint32_t v = uint32_t(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

int32_t TSharedMonitor::WriteBuffer(std::span<const uint8_t> buffer, int32_t bufPos,
                                    int32_t memPos, int32_t count)
{
    if (!FData)
        return 0;
    // Negative positions become 0 without shortening count.
    bufPos = std::max(bufPos, 0);
    memPos = std::max(memPos, 0);
    if (size_t(bufPos) >= buffer.size() || memPos >= FSize || count <= 0)
        return 0;
    // Cut to what both sides can hold: 50 bytes to memPos 90 of a 100-byte block copy only 10. The
    // caller has to compare the returned count with what it asked for.
    int64_t n = std::min<int64_t>(count, int64_t(buffer.size()) - bufPos);
    n = std::min<int64_t>(n, int64_t(FSize) - memPos);
    std::memcpy(FData + memPos, buffer.data() + bufPos, size_t(n));
    return int32_t(n);
}

}  // namespace kov
