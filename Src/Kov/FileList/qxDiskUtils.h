// qxDiskUtils - the drives of the machine as typed drive objects, the drive manager that tells
// listeners when drives come and go, and the shell notifier of drive and media changes.
//
// Portable declarations: the system's implementation (LinuxDiskUtils) sets the hooks. Drive
// lists are snapshots: they never change after GetDrives; listeners ask for a new list when a
// change event arrives. The manager, the notifier and their events belong to the main thread.
#pragma once
#include "SysObj.h"
#include "qxEvents.h"
#include <cstdint>
#include <functional>

namespace kov {

// Drive kinds (the Windows drive types the browser knows).
enum : int32_t { dkRemovable = 2, dkFixed = 3, dkRemote = 4, dkOptical = 5, dkRamDisk = 6 };

struct TVolumeInfo {
    UnicodeString Label;
    UnicodeString FileSystem;
    uint32_t SerialNumber = 0;
};

class TDrive : public TRefObject {
public:
    TDrive(const UnicodeString& root, const UnicodeString& label, int32_t kind)
        : Root(root), Label(label), Kind(kind)
    {
    }
    UnicodeString Root;   // the mount point with a trailing "/"
    UnicodeString Label;  // the volume label; empty when none was read
    int32_t Kind;
};

class TFloppyDrive : public TDrive {
public:
    explicit TFloppyDrive(const UnicodeString& root) : TDrive(root, {}, dkRemovable) {}
};
class TRemovableDrive : public TDrive {
public:
    TRemovableDrive(const UnicodeString& root, const TVolumeInfo& info)
        : TDrive(root, info.Label, dkRemovable), Volume(info)
    {
    }
    TVolumeInfo Volume;
};
class THardDrive : public TDrive {
public:
    THardDrive(const UnicodeString& root, const TVolumeInfo& info)
        : TDrive(root, info.Label, dkFixed), Volume(info)
    {
    }
    TVolumeInfo Volume;
};
class TNetworkDrive : public TDrive {
public:
    explicit TNetworkDrive(const UnicodeString& root) : TDrive(root, {}, dkRemote) {}
};
class TMemoryDrive : public TDrive {
public:
    explicit TMemoryDrive(const UnicodeString& root) : TDrive(root, {}, dkRamDisk) {}
};
// An optical drive: Device is its device file ("/dev/sr0").
class TCDDrive : public TDrive {
public:
    TCDDrive(const UnicodeString& root, const UnicodeString& label, const UnicodeString& device)
        : TDrive(root, label, dkOptical), Device(device)
    {
    }
    // Unmounts the disc when mounted, then opens the tray; false when the device cannot be
    // opened or refuses. Blocks for the drive: call off the main thread.
    virtual bool Eject();
    // Closes the tray; false as Eject.
    virtual bool Load();
    UnicodeString Device;
};

class TDrives : public TRefObject {
public:
    virtual int32_t Count() = 0;
    // 0 <= index < Count (assertion).
    virtual TDrive* Items(int32_t index) = 0;
};

// Listeners subscribe to event code 0 of Events.
class TDriveManager : public TRefObject {
public:
    void Dispose() override;
    TEvents* Events();
    // Fires event 0 with the manager as sender (when anyone ever asked for the events).
    virtual void Changed();
    // A new list (the caller's reference).
    virtual TRef<TDrives> GetDrives() = 0;

private:
    TRef<TEvents> FEvents;
};

// The system's process-wide drive manager (borrowed; lives until FinishDiskUtilsModule), or nil
// where the system has none. The file list asks its seam's DriveManager (FileListSeam.h), whose
// default this is.
TDriveManager* SystemDriveManager();

// An event list that tells its owner whenever its subscriptions change.
class TEventsEx : public TEvents {
public:
    using TEvents::TEvents;
    void Changed() override;
    std::function<void()> OnChanged;
};

// Fires event code 1 (the notifier as sender) when a drive or a medium comes or goes. It watches only while
// its event list has a subscriber of code 1.
class TDriveChangeShellNotifier : public TRefObject {
public:
    TDriveChangeShellNotifier();
    void Dispose() override;
    TEventsEx* Events() const { return FEvents.Get(); }
    bool IsActive() const { return FActive; }
    // The change report of the watch (main thread): fires event 1.
    void Notify();

protected:
    virtual void Activate();
    virtual void Deactivate();

private:
    void SubscriptionsChanged();
    TRef<TEventsEx> FEvents;
    bool FActive = false;
    TRef<TRefObject> FWatch;  // while active
};

// The process-wide notifier, made on first call (borrowed).
TDriveChangeShellNotifier* GetDriveChangeShellNotifier();

// Frees the process-wide notifier (FinishDiskUtilsModule calls it).
void FreeDriveChangeShellNotifier();
// Frees the process-wide manager and notifier.
void FinishDiskUtilsModule();

}  // namespace kov
