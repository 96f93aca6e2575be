// qxScreenSaverUtils - the screen-saver utility object and the single-instance lock.
#include "qxScreenSaverUtils.h"
#include "qxHashUtils.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace kov {

namespace {

// Keeps one replaceable screen-saver object and one lock file that tells whether another instance
// of the program runs. StartScreenSaverModule takes the lock and installs the Linux object, and
// FinishScreenSaverModule undoes both. The running mark lives in this process only, while the lock
// is what other processes see. State is global and unguarded, so calls belong on one thread.
TScreenSaverUtils* GUtils = nullptr;
bool GRunning = false;
int GLockFd = -1;
bool GLockHeld = false;

bool TryTakeLock()
{
    if (GLockFd < 0)
        return false;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. A failed try is
    // repeated at the next call, which is how a lock freed later gets taken.
    if (!GLockHeld)
        GLockHeld = flock(GLockFd, LOCK_EX | LOCK_NB) == 0;
    return GLockHeld;
}

}  // namespace

bool TScreenSaverUtils::Start()
{
    return false;
}

bool TScreenSaverUtils::Stop()
{
    return false;
}

bool TScreenSaverUtils::IsActive()
{
    return false;
}

// There is no system flag to tell here: the screen-saver daemon that started us knows.
bool TLinuxScreenSaverUtils::Start()
{
    GRunning = true;
    return GRunning;
}

bool TLinuxScreenSaverUtils::Stop()
{
    return std::exchange(GRunning, false);
}

bool TLinuxScreenSaverUtils::IsActive()
{
    // The process's own mark answers first; only without it is the lock tried, which may take it.
    return GRunning || AnotherInstanceRunning();
}

TScreenSaverUtils* GetScreenSaverUtils()
{
    if (!GUtils)
        GUtils = new TScreenSaverUtils();
    return GUtils;
}

void SetScreenSaverUtils(TScreenSaverUtils* utils)
{
    // Installing the current object again must do nothing, or it would be freed while still in
    // use.
    if (utils == GUtils)
        return;
    Free(std::exchange(GUtils, utils));
}

UnicodeString InstanceLockName(const UnicodeString& programPath)
{
    const UnicodeString folder = ExtractFilePath(programPath, false);
    const UnicodeString name = ExtractFileName(programPath);
    auto hash = [](const UnicodeString& s) { return IntToStr(int32_t(ElfHashUtf8(s))); };
    return u"Instance_ID" + hash(programPath) + hash(folder) + hash(name) + name;
}

UnicodeString InstanceLockPath(const UnicodeString& lockName)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    UnicodeString folder;
    // Only an absolute path counts. With "/run/user/1000" the file lies in that folder; an unset,
    // empty or relative value moves on to TMPDIR and then "/tmp".
    if (runtime && runtime[0] == '/')
        folder = UTF8ToUnicode(runtime);
    else {
        const char* tmp = std::getenv("TMPDIR");
        folder = UTF8ToUnicode(tmp && tmp[0] == '/' ? tmp : "/tmp");
    }
    return ConcatPath(folder, lockName + u".lock");
}

void OpenInstanceLock(const UnicodeString& programPath)
{
    CloseInstanceLock();
    const std::string path = UnicodeToUTF8(InstanceLockPath(InstanceLockName(programPath)));
    // O_CLOEXEC matters for the lock: a started program that inherited the descriptor would keep
    // it held after this process ended.
    GLockFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    TryTakeLock();
}

void CloseInstanceLock()
{
    if (GLockFd >= 0)
        close(GLockFd);  // releases the lock
    GLockFd = -1;
    GLockHeld = false;
}

bool AnotherInstanceRunning()
{
    if (GLockFd < 0)
        return false;
    return !TryTakeLock();
}

void StartScreenSaverModule()
{
    OpenInstanceLock(ExeName);
    SetScreenSaverUtils(new TLinuxScreenSaverUtils());
}

void FinishScreenSaverModule()
{
    // GUtils is tested directly because GetScreenSaverUtils would create an object just to stop
    // it.
    if (GUtils)
        GUtils->Stop();
    SetScreenSaverUtils(nullptr);
    CloseInstanceLock();
}

}  // namespace kov
