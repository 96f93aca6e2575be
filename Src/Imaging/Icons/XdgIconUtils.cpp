// XdgIconUtils - the icon service of the Linux desktop: drives as mount points, file types by
// the shared MIME database and the icon theme, folders by their customisation files.
#include "XdgIconUtils.h"
#include "XdgMimeIcons.h"
#include "qxImage.h"
#include "qxResIconGroup.h"
#include "OsText.h"
#include "qxCaseFolding.h"
#include "qxFileUtils.h"
#include "qxIni.h"
#include "qxResUtils.h"
#include "qxStream.h"
#include "qyFileUtils.h"
#include "winFileUtils.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace kov {

UnicodeString XdgMountInfoPath = u"/proc/self/mountinfo";
UnicodeString XdgSysfsRoot = u"/sys";

namespace {

constexpr size_t kMaxMountTableBytes = size_t(4) << 20;
constexpr size_t kMaxSysfsValueBytes = 64;
constexpr int64_t kMaxDesktopIniBytes = int64_t(1) << 20;

// The stock names by kind, 0-6.
constexpr const char16_t* kXdgStockNames[] = {
    u"", u"dlg_error", u"dlg_warning", u"dlg_question", u"dlg_information", u"file", u"folder",
};

// File systems whose mounts are RAM disks, CDs and network drives.
constexpr std::string_view kRamFileSystems[] = {"tmpfs", "ramfs"};
constexpr std::string_view kCDFileSystems[] = {"iso9660", "udf"};
constexpr std::string_view kNetworkFileSystems[] = {"nfs",   "nfs4",  "cifs",
                                                    "smb3",  "smbfs", "sshfs",
                                                    "fuse.sshfs"};

template <size_t N>
bool XdgIsOneOf(std::string_view s, const std::string_view (&list)[N])
{
    for (std::string_view e : list)
        if (s == e)
            return true;
    return false;
}

std::string XdgOsPath(const UnicodeString& path)
{
    std::string p = ToOsText(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

// Whether the path is a plain file (no folder, FIFO, device or socket) of at most cap bytes
// (cap < 0: any size).
bool IsPlainFileUpTo(const UnicodeString& path, int64_t cap)
{
    struct stat st;
    return stat(XdgOsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (cap < 0 || st.st_size <= cap);
}

// A regular file read to its end (kernel files report no size), refused past cap bytes.
bool ReadCappedFile(const std::string& path, size_t cap, std::string& out)
{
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
        ok = out.size() <= cap;
    }
    close(fd);
    return ok;
}

struct TMountEntry {
    std::string Device;  // "major:minor"
    std::string MountPoint;
    std::string FileSystem;
};

// The mount table's octal escapes ("\040" for a blank) undone.
std::string UnescapeMountField(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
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

std::vector<TMountEntry> ReadMountTable()
{
    std::vector<TMountEntry> mounts;
    std::string text;
    if (!ReadCappedFile(XdgOsPath(XdgMountInfoPath), kMaxMountTableBytes, text))
        return mounts;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // id parent major:minor root mount-point options [optional...] - type source ...
        std::vector<std::string_view> f;
        while (!line.empty()) {
            const size_t sp = line.find(' ');
            if (sp != 0)
                f.push_back(line.substr(0, sp));
            if (sp == std::string_view::npos)
                break;
            line.remove_prefix(sp + 1);
        }
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        if (f.size() < 5 || dash + 1 >= f.size())
            continue;
        mounts.push_back({std::string(f[2]), UnescapeMountField(f[4]), std::string(f[dash + 1])});
    }
    return mounts;
}

// The mount at the path (the last one: later mounts hide earlier ones); null when none.
const TMountEntry* FindMount(const std::vector<TMountEntry>& mounts, const UnicodeString& path)
{
    std::string p = XdgOsPath(path);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const TMountEntry* found = nullptr;
    for (const TMountEntry& m : mounts)
        if (m.MountPoint == p)
            found = &m;
    return found;
}

bool IsRemovableDevice(const std::string& device)
{
    const std::string dir = XdgOsPath(XdgSysfsRoot) + "/dev/block/" + device;
    // A partition's flag is its disk's.
    for (const char* name : {"/removable", "/../removable"}) {
        std::string value;
        if (ReadCappedFile(dir + name, kMaxSysfsValueBytes, value))
            return !value.empty() && value[0] == '1';
    }
    return false;
}

bool IsContainerIconName(const UnicodeString& location)
{
    for (char16_t c : location)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
              c == u'_'))
            return false;
    return true;
}

bool IsExecutableExt(const UnicodeString& ext)
{
    return SameText(ext, u".exe") || SameText(ext, u".scr");
}

bool IsIconFileExt(const UnicodeString& ext)
{
    return SameText(ext, u".ico") || SameText(ext, u".cur");
}

// The location a customisation file names, made usable: a relative icon file lies in the
// folder; a file that is missing, no plain file or too large gives nothing.
UnicodeString CheckedFolderIcon(const UnicodeString& location, const UnicodeString& folder)
{
    if (location.empty())
        return {};
    const size_t comma = location.rfind(u',');
    UnicodeString file = comma == UnicodeString::npos ? location : location.substr(0, comma);
    const UnicodeString index =
        comma == UnicodeString::npos ? UnicodeString() : location.substr(comma);
    if (file.empty())
        return {};
    if (PathRootLength(file) == 0 && file[0] != u'%')
        file = ConcatPath(folder, file);
    if (!IsPlainFileUpTo(ExpandPath(file), kMaxIconFileBytes))
        return {};
    return file + index;
}

TRef<TImage> LoadThemePng(const UnicodeString& file)
{
    if (!IsPlainFileUpTo(file, kMaxIconFileBytes))
        return {};
    TRef<TStream> s = ReadFile(file);
    if (!s)
        return {};
    return LoadIconPngImage(*s);
}

}  // namespace

UnicodeString DriveIconLocation(const UnicodeString& path)
{
    if (PathRootLength(path) > 4)
        return kShareIconName;
    const std::vector<TMountEntry> mounts = ReadMountTable();
    const TMountEntry* m = FindMount(mounts, path);
    if (!m)
        return kDriveUnknownIconName;
    const TMountEntry* root = FindMount(mounts, u"/");
    if (root && root->Device == m->Device)
        return kDriveSystemIconName;
    if (XdgIsOneOf(m->FileSystem, kRamFileSystems))
        return kDriveRAMIconName;
    if (XdgIsOneOf(m->FileSystem, kCDFileSystems))
        return kDriveCDIconName;
    if (XdgIsOneOf(m->FileSystem, kNetworkFileSystems))
        return kDriveNetworkIconName;
    if (IsRemovableDevice(m->Device))
        return kDriveRemovableIconName;
    return kDriveFixedIconName;
}

bool IsMountPoint(const UnicodeString& path)
{
    if (path.empty())
        return false;
    return FindMount(ReadMountTable(), path) != nullptr;
}

// ---- TXdgIconUtils ----

UnicodeString TXdgIconUtils::GetStockIconLocation(int32_t kind)
{
    if (kind < sikNone || kind > sikFolder) {
        KOV_ASSERT_MSG(false, "Unknown TDlgIconType");
        return {};
    }
    return kXdgStockNames[kind];
}

UnicodeString TXdgIconUtils::GetFileIconLocation(const UnicodeString& path)
{
    if (IsRootPath(path))
        return DriveIconLocation(path);
    if (DirectoryExists(path)) {
        UnicodeString location;
        GetFolderIconLocation(path, location);
        return location;
    }
    const UnicodeString ext = ExtractFileExt(path);
    if ((IsExecutableExt(ext) || IsIconFileExt(ext)) && FileExists(path))
        return path;
    return GetTypeIconLocation(ext);
}

bool TXdgIconUtils::GetFolderIconLocation(const UnicodeString& path, UnicodeString& location)
{
    UnicodeString displayName;
    return GetFolderInfo(path, location, displayName);
}

bool TXdgIconUtils::GetFolderInfo(const UnicodeString& path, UnicodeString& location,
                                  UnicodeString& displayName)
{
    location.clear();
    displayName.clear();
    if (IsRootPath(path) || IsMountPoint(path)) {
        location = DriveIconLocation(path);
        return true;
    }
    // The customisation file itself must be a plain, small file: a FIFO or a device named
    // "desktop.ini" would hang or flood the reader.
    if (IsPlainFileUpTo(ConcatPath(path, u"desktop.ini"), kMaxDesktopIniBytes)) {
        if (TRef<TIniFile> ini = LoadFolderDesktopIni(path)) {
            displayName = GetLocalizedFolderName(ini.Get());
            location = CheckedFolderIcon(GetDesktopIniIcon(ini.Get()), path);
        }
    }
    if (location.empty())
        location = kXdgStockNames[sikFolder];
    return true;
}

UnicodeString TXdgIconUtils::GetTypeIconLocation(const UnicodeString& path)
{
    // An extension alone (".png") is its own extension.
    const bool bareExt = path.size() > 1 && path[0] == u'.' &&
                         path.find_first_of(u"./\\", 1) == UnicodeString::npos;
    const UnicodeString ext = bareExt ? path : ExtractFileExt(path);
    if (IsExecutableExt(ext))
        return kProgramIconName;
    if (ext.size() < 2)
        return kXdgStockNames[sikFile];
    UnicodeString location = GetFileTypeIcon(ext);
    return location.empty() ? UnicodeString(kXdgStockNames[sikFile]) : location;
}

TRef<TImage> TXdgIconUtils::LoadIconImage(const UnicodeString& location, int32_t width,
                                          int32_t height)
{
    if (location.empty())
        return {};
    if (IsContainerIconName(location))
        return TDefIconUtils::LoadIconImage(location, width, height);
    int32_t index = 0;
    const UnicodeString file = SplitResPath(location, index);
    if (file.empty())
        return {};
    const UnicodeString ext = ExtractFileExt(file);
    try {
        if (SameText(ext, u".png"))
            return LoadThemePng(XdgThemeIconFileFor(file, std::max(width, height)));
        // FIFOs and devices are never opened; icon files past the cap are no icons.
        if (!IsPlainFileUpTo(file, IsIconFileExt(ext) ? kMaxIconFileBytes : -1))
            return {};
        return ExtractShellIcon(file, IsIconFileExt(ext) ? 0 : index, width, height);
    } catch (const TCommonException&) {
        return {};  // a well-formed image beyond the bitmap limits
    }
}

// ---- Start-up ----

void InitXdgIconUtilsModule()
{
    SetIconUtils(New<TXdgIconUtils>());
    SystemFileTypeIconProc = &XdgFileTypeIconLocation;
}

void FinishXdgIconUtilsModule()
{
    SystemFileTypeIconProc = nullptr;
}

}  // namespace kov
