// LinuxDiskUtils - drives from the mount table.
#include "LinuxDiskUtils.h"
#include "BaseBackEnd.h"
#include "OsText.h"
#include "SysLock.h"
#include "XdgMountTable.h"
#include "qxApplication.h"
#include "qyFileUtils.h"
#include "winProcessUtils.h"
#include <cerrno>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <set>
#include <string_view>

namespace kov {

namespace {

// Also bounds how long an idle watcher takes to stop, since poll returns at least this often.
constexpr int32_t kMountPollMs = 250;       // how often the watcher looks at its stop flag
constexpr int32_t kDriveCheckPeriodMs = 100;  // the delay's check while a change is pending

TLinuxDriveManager* GDriveManager = nullptr;  // freed by FinishDiskUtilsModule only

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// Strictly below the folder: "/media/usb" is under "/media", but "/media" itself and "/mediax" are
// not. The length test comes first so that path[folder.size()] is in range.
bool UnderFolder(std::string_view path, std::string_view folder)
{
    return path.size() > folder.size() && StartsWith(path, folder) && path[folder.size()] == '/';
}

UnicodeString DriveRoot(const std::string& mountPoint)
{
    return IncludeTrailingBackslash(FromOsText(mountPoint));
}

}  // namespace

// Made on the first call, without a lock. Whether it gets a watcher is settled then: if
// Application or AppPostman is still missing, later calls return the same manager without one.
TDriveManager* SystemDriveManager()
{
    if (!GDriveManager)
        GDriveManager = New<TLinuxDriveManager>(true).Detach();  // the birth reference
    return GDriveManager;
}

TDrive* TLinuxDrives::Items(int32_t index)
{
    KOV_ASSERT(index >= 0 && index < Count());
    return Drives[size_t(index)].Get();
}

// Walks the table in order, so the first usable mount of a device is the one listed and later
// mounts of it are passed over. The order of the tests below decides the kind of a mount that fits
// several.
TRef<TLinuxDrives> ListLinuxDrives()
{
    auto drives = New<TLinuxDrives>();
    const std::vector<TMountEntry> mounts = ReadMountTable();
    std::set<std::string> devices, points;
    auto volume = [](const TMountEntry& e) {
        TVolumeInfo v;
        v.Label = VolumeLabelOf(e.Source);
        v.FileSystem = FromOsText(e.FileSystem);
        return v;
    };
    // "/" first and always, whatever file system the system runs on.
    const TMountEntry* root = FindMount(mounts, u"/");
    // With no entry for "/" in the table the drive is still listed, with empty volume details.
    drives->Drives.push_back(New<THardDrive>(u"/", root ? volume(*root) : TVolumeInfo()));
    points.insert("/");
    if (root)
        devices.insert(root->Device);
    for (const TMountEntry& e : mounts) {
        // Binds of a subfolder, and a device already listed, are views of a listed drive.
        if (e.Root != "/" || points.count(e.MountPoint) || devices.count(e.Device))
            continue;
        const std::string_view fs = e.FileSystem, src = e.Source, at = e.MountPoint;
        TRef<TDrive> d;
        if (IsNetworkFileSystem(fs)) {
            d = New<TNetworkDrive>(DriveRoot(e.MountPoint));
        } else if (StartsWith(src, "/dev/")) {
            // A squashfs image on a loop device is skipped wherever it is mounted; an ext4 image
            // on /dev/loop3 at /mnt/img goes on and is listed as a drive.
            if (StartsWith(src, "/dev/loop") && (fs == "squashfs" || UnderFolder(at, "/snap")))
                continue;  // snap packages
            // Tested before the removable kinds, or a disc mounted at /media/user/DISC would be
            // listed as a removable disk. The file system test also takes in disc images on loop
            // devices.
            if (StartsWith(src, "/dev/sr") || IsCDFileSystem(fs))
                d = New<TCDDrive>(DriveRoot(e.MountPoint), VolumeLabelOf(e.Source),
                                  FromOsText(e.Source));
            else if (IsRemovableDevice(e.Device) || UnderFolder(at, "/media") ||
                     UnderFolder(at, "/run/media"))
                d = New<TRemovableDrive>(DriveRoot(e.MountPoint), volume(e));
            else
                d = New<THardDrive>(DriveRoot(e.MountPoint), volume(e));
        } else if (IsRamFileSystem(fs) && (UnderFolder(at, "/media") || UnderFolder(at, "/mnt"))) {
            d = New<TMemoryDrive>(DriveRoot(e.MountPoint));
        } else {
            continue;  // proc, sysfs, cgroup, overlay, tmpfs elsewhere ...
        }
        // Recorded once the mount is accepted, so a skipped entry does not hide a later mount of
        // the same device.
        points.insert(e.MountPoint);
        devices.insert(e.Device);
        drives->Drives.push_back(std::move(d));
    }
    return drives;
}

// --- optical drives --------------------------------------------------------------------------

namespace {

// O_NONBLOCK lets the drive be opened with no disc in it or with the tray out, which closing the
// tray depends on. A failed open and a refused request both give false.
bool CDControl(const UnicodeString& device, unsigned long request)
{
    const int fd = open(ToOsText(device).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ioctl(fd, request, 0) == 0;
    close(fd);
    return ok;
}

}  // namespace

bool TCDDrive::Eject()
{
    // This open is a probe: a drive that cannot be opened gives false before its disc is
    // unmounted. It is closed again at once so that this descriptor does not keep the device in
    // use during the unmount.
    const int fd = open(ToOsText(Device).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    const std::string dev = ToOsText(Device);
    for (const TMountEntry& e : ReadMountTable())
        if (e.Source == dev) {
            // The result of the unmount is not looked at; the eject request below decides what the
            // caller gets.
            RunProcessAndWait({u"udisksctl", u"unmount", u"-b", Device});
            break;
        }
    return CDControl(Device, CDROMEJECT);
}

bool TCDDrive::Load()
{
    return CDControl(Device, CDROMCLOSETRAY);
}

// --- changes ---------------------------------------------------------------------------------

void TMountTableWatcher::HandleMessage(int32_t, TRefObject*&)
{
    if (OnChange)
        OnChange();
}

// The kernel flags a changed mount table on the open descriptor, so the file is never read and
// must stay open between polls. If it cannot be opened the worker ends at once and no change is
// reported.
void TMountTableWatcher::Execute()
{
    const int fd = open(XdgOsPath(FPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    while (!Terminated()) {
        pollfd p{fd, POLLPRI, 0};
        const int n = poll(&p, 1, kMountPollMs);
        // A timeout gives 0 and just leads back to the stop flag; a poll interrupted by a signal
        // (EINTR) is tried again, and other errors end the worker.
        if (n > 0 && (p.revents & POLLPRI) && !Terminated())
            Box()->Post(1, nullptr);
        else if (n < 0 && errno != EINTR)
            break;
    }
    close(fd);
}

TLinuxDriveManager::TLinuxDriveManager(bool watch)
{
    FTimer.Init();
    FTimer.SetHandler(TTimerMethod(this, &TLinuxDriveManager::Tick));
    FTimer.SetInterval(kDriveCheckPeriodMs);
    if (watch && Application && AppPostman) {
        FWatcher = New<TMountTableWatcher>(XdgMountInfoPath);
        FWatcher->OnChange = [this] { Signal(); };
        FWatcher->Start();
    }
}

void TLinuxDriveManager::Dispose()
{
    FTimer.Done();
    if (FWatcher) {
        // Cleared before the worker is stopped: a change already posted then finds an empty
        // callback instead of calling into this manager.
        FWatcher->OnChange = {};
        StopAndFreeMonitor(FWatcher.Detach());
    }
    TDriveManager::Dispose();
}

TRef<TDrives> TLinuxDriveManager::GetDrives()
{
    return ListLinuxDrives();
}

uint32_t TLinuxDriveManager::Now() const
{
    return Clock ? Clock() : SysTickCount();
}

// Each call pushes the due time back, so a burst is reported once: signals at 0, 400 and 900 ms
// make the change due at 1900. The timer is left running if active, because a tick merely compares
// the clock with FDue. Without a back-end timer the change stays pending until CheckDue is called
// directly.
void TLinuxDriveManager::Signal()
{
    FDue = Now() + kDriveChangeDelayMs;
    FPending = true;
    if (!FTimer.IsActive() && BaseBackEnd().CreateTimer)
        FTimer.SetActive(true);
}

bool TLinuxDriveManager::CheckDue()
{
    // The signed difference keeps the test right when the 32-bit tick count wraps: now 0xFFFFFF00
    // and due 0x00000100 give -512, so 512 ms are left.
    if (!FPending || int32_t(Now() - FDue) < 0)
        return false;
    // Cleared, and the timer stopped, before listeners are called, so a Signal raised from inside
    // Changed starts a new delay that is not lost.
    FPending = false;
    FTimer.Stop();
    Changed();
    return true;
}

void TLinuxDriveManager::Tick(TTimerEvent*)
{
    CheckDue();
}

// The shell's notifier watches the mount table itself while anyone listens.
void TDriveChangeShellNotifier::Activate()
{
    if (!Application || !AppPostman)
        return;
    auto w = New<TMountTableWatcher>(XdgMountInfoPath);
    // No delay here, unlike the drive manager: each change the watcher delivers is passed straight
    // on.
    w->OnChange = [this] { Notify(); };
    w->Start();
    FWatch = TRef<TRefObject>(std::move(w));
}

// Detach gives up the reference without releasing it, so w is still alive when StopAndFreeMonitor
// gets it. The callback goes first, so that a late message cannot reach this notifier.
void TDriveChangeShellNotifier::Deactivate()
{
    if (auto* w = dynamic_cast<TMountTableWatcher*>(FWatch.Get())) {
        w->OnChange = {};
        FWatch.Detach();
        StopAndFreeMonitor(w);
    }
    FWatch.Reset();
}

void FinishDiskUtilsModule()
{
    FreeAndNil(GDriveManager);
    FreeDriveChangeShellNotifier();
}

}  // namespace kov
