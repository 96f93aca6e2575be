// qxScreenSaverUtils - the screen-saver utility object and the single-instance lock.
//
// The base TScreenSaverUtils marks nothing and never blocks; TLinuxScreenSaverUtils marks a
// running screen saver and answers IsActive from the instance lock. The instance lock is a
// file in $XDG_RUNTIME_DIR (else the temporary folder) named after the program's path, locked
// with flock by the first instance and held for the life of the process; the kernel releases
// it when the process ends, however it ends. Main thread only.
#pragma once
#include "SysObj.h"

namespace kov {

class TScreenSaverUtils : public TRefObject {
public:
    // Marks a screen saver as running; true on success.
    virtual bool Start();
    // Clears the mark; whether it was set.
    virtual bool Stop();
    // A screen saver of this program is running already.
    virtual bool IsActive();
};

class TLinuxScreenSaverUtils : public TScreenSaverUtils {
public:
    bool Start() override;
    bool Stop() override;
    bool IsActive() override;
};

// The current object; a base object is made when there is none. Borrowed.
TScreenSaverUtils* GetScreenSaverUtils();
// Frees the current object and installs utils (the module holds its reference; nil allowed).
void SetScreenSaverUtils(TScreenSaverUtils* utils);

// "Instance_ID" and the signed decimal ELF hashes of the program's path, its folder and its
// file name, then the file name.
UnicodeString InstanceLockName(const UnicodeString& programPath);
// The lock file of a lock name.
UnicodeString InstanceLockPath(const UnicodeString& lockName);
// Opens the lock file of programPath and tries to take it (start-up); a failure to open it
// leaves the program without a lock (AnotherInstanceRunning is then false).
void OpenInstanceLock(const UnicodeString& programPath);
void CloseInstanceLock();
// Another live process of the same program file holds the lock; a process that ended left it
// free, and this one takes it.
bool AnotherInstanceRunning();

void StartScreenSaverModule();   // the lock of the program's own file, the Linux object
void FinishScreenSaverModule();  // Stop, then nil

}  // namespace kov
