// XdgMountTable - the mount table, removable flags and volume labels.
#include "XdgMountTable.h"
#include "OsText.h"
#include <chrono>
#include <dirent.h>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kov {

// Turns the kernel's mount table text into entries and answers questions about them: which mount
// sits at a path, whether its device is removable, what its volume is called and what kind its
// file system is. A caller takes entries from ReadMountTable or ReadMountTableRecent, picks one
// with FindMount, then passes its Device, Source or FileSystem on to the other functions. Failures
// carry no error: an unreadable table, flag or label folder gives an empty list, false or an empty
// label. These three paths are plain globals without a lock, so set them before other threads
// start reading.
UnicodeString XdgMountInfoPath = u"/proc/self/mountinfo";
UnicodeString XdgSysfsRoot = u"/sys";
UnicodeString XdgDiskByLabelPath = u"/dev/disk/by-label";

namespace {

// Ample for a flag digit and its line end; a longer file makes ReadKernelFile fail and so counts
// as having no flag.
constexpr size_t kMaxSysfsValueBytes = 64;
constexpr size_t kMaxLabelLinks = 4096;

constexpr std::string_view kRamFileSystems[] = {"tmpfs", "ramfs"};
constexpr std::string_view kCDFileSystems[] = {"iso9660", "udf"};
constexpr std::string_view kNetworkFileSystems[] = {"nfs",   "nfs4",  "cifs",
                                                    "smb3",  "smbfs", "sshfs",
                                                    "fuse.sshfs"};

template <size_t N>
bool MountIsOneOf(std::string_view s, const std::string_view (&list)[N])
{
    for (std::string_view e : list)
        if (s == e)
            return true;
    return false;
}

// The table's octal escapes undone.
std::string UnescapeMountField(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The first digit stops at 3 so that the value fits a byte ("\377" is 255). "\040" gives 0
        // * 64 + 4 * 8 + 0 = 32, a blank; a backslash without three such digits is copied as it
        // stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
            s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out.push_back(char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// by-label names escape bytes as "\xHH" (a blank is "\x20").
std::string UnescapeLabel(std::string_view s)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) >= 0 &&
            hex(s[i + 3]) >= 0) {
            out.push_back(char(hex(s[i + 2]) * 16 + hex(s[i + 3])));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string_view BaseName(std::string_view p)
{
    const size_t slash = p.rfind('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

}  // namespace

std::string XdgOsPath(const UnicodeString& path)
{
    std::string p = ToOsText(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

bool ReadKernelFile(const std::string& path, size_t cap, std::string& out)
{
    // O_NONBLOCK keeps the open from hanging when the path turns out to be a FIFO; the S_ISREG
    // test below then refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    out.clear();
    char buf[16384];
    while (ok) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
        // Checked after each block, so out can pass cap by up to one buffer before the loop ends.
        // On false, out may hold part of the file and must not be used.
        ok = out.size() <= cap;
    }
    close(fd);
    return ok;
}

std::vector<TMountEntry> ParseMountTable(std::string_view rest)
{
    std::vector<TMountEntry> mounts;
    while (!rest.empty() && mounts.size() < kMaxMountEntries) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // id parent major:minor root mount-point options [optional...] - type source ...
        std::vector<std::string_view> f;
        // Runs of blanks yield no empty fields, and whatever follows the 64th field is dropped,
        // which bounds the work on an overlong line.
        while (!line.empty() && f.size() < 64) {
            const size_t sp = line.find(' ');
            if (sp != 0)
                f.push_back(line.substr(0, sp));
            if (sp == std::string_view::npos)
                break;
            line.remove_prefix(sp + 1);
        }
        // The optional fields start at index 6 and vary in number, so the "-" after them has to be
        // searched for. In "29 1 8:2 / /home rw shared:5 - ext4 /dev/sda2 rw" dash becomes 7, the
        // file system is field 8 and the source field 9.
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        if (f.size() < 5 || dash + 1 >= f.size())
            continue;
        TMountEntry e{std::string(f[2]), UnescapeMountField(f[3]), UnescapeMountField(f[4]),
                      std::string(f[dash + 1]),
                      dash + 2 < f.size() ? UnescapeMountField(f[dash + 2]) : std::string()};
        if (e.MountPoint.empty() || e.MountPoint[0] != '/')
            continue;
        mounts.push_back(std::move(e));
    }
    return mounts;
}

std::vector<TMountEntry> ReadMountTableRecent()
{
    // The kernel's own table is read at most every kRecentMountTableMs: the icon service asks
    // for each listed folder whether it is a mount point. Fixture tables are read every time.
    constexpr int64_t kRecentMountTableMs = 1000;
    static std::mutex lock;
    static std::vector<TMountEntry> cached;
    static std::chrono::steady_clock::time_point readAt;
    static bool valid = false;
    if (XdgMountInfoPath != u"/proc/self/mountinfo")
        return ReadMountTable();
    std::lock_guard<std::mutex> guard(lock);
    // Taken before the read, so the time spent reading counts towards the table's age.
    const auto now = std::chrono::steady_clock::now();
    if (!valid || now - readAt > std::chrono::milliseconds(kRecentMountTableMs)) {
        // A failed read is kept too: callers then get an empty table until the interval has
        // passed.
        cached = ReadMountTable();
        readAt = now;
        valid = true;
    }
    return cached;
}

std::vector<TMountEntry> ReadMountTable()
{
    std::string text;
    if (!ReadKernelFile(XdgOsPath(XdgMountInfoPath), kMaxMountTableBytes, text))
        return {};
    return ParseMountTable(text);
}

const TMountEntry* FindMount(const std::vector<TMountEntry>& mounts, const UnicodeString& path)
{
    std::string p = XdgOsPath(path);
    // "/home/" has to equal the table's "/home"; the size test leaves the root "/" whole.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    // The result points into mounts, so it is valid only while the caller keeps that vector alive
    // and unchanged.
    const TMountEntry* found = nullptr;
    for (const TMountEntry& m : mounts)
        if (m.MountPoint == p)
            found = &m;
    return found;
}

bool IsRemovableDevice(const std::string& device)
{
    // The name must stay a single path component, as it is appended to the sysfs folder below.
    if (device.empty() || device.find('/') != std::string::npos)
        return false;
    const std::string dir = XdgOsPath(XdgSysfsRoot) + "/dev/block/" + device;
    // A partition's flag is its disk's.
    for (const char* name : {"/removable", "/../removable"}) {
        std::string value;
        // The first file that can be read decides. A disk has its own flag; a partition's folder
        // lacks one, so "/.." climbs from the folder its sysfs link leads to into the disk's.
        if (ReadKernelFile(dir + name, kMaxSysfsValueBytes, value))
            return !value.empty() && value[0] == '1';
    }
    return false;
}

UnicodeString VolumeLabelOf(const std::string& source)
{
    if (source.rfind("/dev/", 0) != 0)
        return {};
    const std::string_view dev = BaseName(source);
    const std::string folder = XdgOsPath(XdgDiskByLabelPath);
    DIR* d = opendir(folder.c_str());
    if (!d)
        return {};
    UnicodeString label;
    size_t seen = 0;
    while (dirent* e = readdir(d)) {
        if (++seen > kMaxLabelLinks)
            break;
        if (e->d_name[0] == '.')
            continue;
        char target[4096];
        // readlink writes no terminating zero, so the target is used by its length n.
        const ssize_t n = readlink((folder + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        // The links are relative, such as "../../sr0", so only the last component is compared with
        // that of "/dev/sr0".
        if (BaseName(std::string_view(target, size_t(n))) == dev) {
            label = FromOsText(UnescapeLabel(e->d_name));
            break;
        }
    }
    closedir(d);
    return label;
}

bool IsRamFileSystem(std::string_view fs)
{
    return MountIsOneOf(fs, kRamFileSystems);
}

bool IsCDFileSystem(std::string_view fs)
{
    return MountIsOneOf(fs, kCDFileSystems);
}

bool IsNetworkFileSystem(std::string_view fs)
{
    return MountIsOneOf(fs, kNetworkFileSystems);
}

}  // namespace kov
