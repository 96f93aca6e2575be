// XdgMountTable - the kernel's mount table (/proc/self/mountinfo) and the few device facts the
// desktop services read beside it: a block device's sysfs "removable" flag and the volume
// labels of /dev/disk/by-label.
//
// Readers only: nothing here mounts or watches. The table is read fresh on every call (it is a
// kernel file, cheap to read) and capped; broken lines are skipped. Any thread may call; the
// paths below are set before use (tests point them at fixtures).
#pragma once
#include "SysDefs.h"
#include <string>
#include <string_view>
#include <vector>

namespace kov {

extern UnicodeString XdgMountInfoPath;   // "/proc/self/mountinfo"
extern UnicodeString XdgSysfsRoot;       // "/sys"
extern UnicodeString XdgDiskByLabelPath; // "/dev/disk/by-label"

// Caps of the readers.
constexpr size_t kMaxMountTableBytes = size_t(4) << 20;
constexpr size_t kMaxMountEntries = 100000;

// One line of the table, fields unescaped ("\040" is a blank).
struct TMountEntry {
    std::string Device;      // "major:minor"
    std::string Root;        // the mounted folder of the file system ("/" unless a bind)
    std::string MountPoint;
    std::string FileSystem;
    std::string Source;      // "/dev/sda1", "server:/export", "proc" ...
};

// The entries of a table's text in order; broken lines are skipped.
std::vector<TMountEntry> ParseMountTable(std::string_view text);
// The table at XdgMountInfoPath; empty when it cannot be read or is larger than the cap.
std::vector<TMountEntry> ReadMountTable();
// The same, at most a second old for the kernel's own table (fixture tables: read each time).
std::vector<TMountEntry> ReadMountTableRecent();
// The mount at the path (the last one: later mounts hide earlier ones); null when none.
const TMountEntry* FindMount(const std::vector<TMountEntry>& mounts, const UnicodeString& path);
// Whether the block device "major:minor" (or the disk of that partition) is removable.
bool IsRemovableDevice(const std::string& device);
// The volume label of a device path ("/dev/sr0") from XdgDiskByLabelPath; empty when none.
UnicodeString VolumeLabelOf(const std::string& source);
// A kernel file (no size reported) read to its end; false past cap bytes or when no plain file.
bool ReadKernelFile(const std::string& path, size_t cap, std::string& out);
// A path in the file system's bytes ("\" taken as "/").
std::string XdgOsPath(const UnicodeString& path);

// File systems by kind.
bool IsRamFileSystem(std::string_view fs);
bool IsCDFileSystem(std::string_view fs);
bool IsNetworkFileSystem(std::string_view fs);

}  // namespace kov
