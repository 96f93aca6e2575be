// LinuxDiskUtils - the drives of this system: "/" and the mounts of block devices and network
// file systems from the mount table, and their changes from the kernel's mount-table poll.
//
// Left out: pseudo file systems (proc, cgroup, overlay ...), snap loops and bind mounts of
// subfolders or of devices already listed. Kinds: nfs, cifs, smb3 and sshfs are network drives;
// /dev/sr* and iso9660 or udf optical; a disk whose sysfs "removable" is 1, or a mount under
// /media or /run/media, removable; tmpfs under /media or /mnt a RAM disk; the rest fixed.
// Labels come from /dev/disk/by-label. Main thread, except ListLinuxDrives (any thread).
#pragma once
#include "qxAppPostman.h"
#include "qxDiskUtils.h"
#include "qxTimer2.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

// Changes reach listeners this long after the last change of a burst.
constexpr uint32_t kDriveChangeDelayMs = 1000;

class TLinuxDrives : public TDrives {
public:
    int32_t Count() override { return int32_t(Drives.size()); }
    TDrive* Items(int32_t index) override;
    std::vector<TRef<TDrive>> Drives;
};

// The drives of the mount table at XdgMountInfoPath (the caller's list).
TRef<TLinuxDrives> ListLinuxDrives();

// A worker that waits for changes of the mount table (POLLPRI on the open table) and calls
// OnChange on the main thread for each. The owner starts it and stops it with
// StopAndFreeMonitor.
class TMountTableWatcher : public TAppPostMonitor {
public:
    explicit TMountTableWatcher(const UnicodeString& path) : FPath(path) {}
    std::function<void()> OnChange;

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    UnicodeString FPath;
};

class TLinuxDriveManager : public TDriveManager {
public:
    // watch false: no worker (tests call Signal).
    explicit TLinuxDriveManager(bool watch);
    void Dispose() override;
    TRef<TDrives> GetDrives() override;

    // A change of the mount table: (re)starts the delay.
    void Signal();
    // Fires the change when the delay has passed since the last Signal; true then.
    bool CheckDue();
    bool Pending() const { return FPending; }
    // Milliseconds; the system's tick count when empty.
    std::function<uint32_t()> Clock;

private:
    void Tick(TTimerEvent* event);
    uint32_t Now() const;
    TRef<TMountTableWatcher> FWatcher;
    TLightTimer FTimer;
    bool FPending = false;
    uint32_t FDue = 0;
};

}  // namespace kov
