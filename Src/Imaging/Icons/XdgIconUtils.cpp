// XdgIconUtils - the icon service of the Linux desktop: drives as mount points, file types by
// the shared MIME database and the icon theme, folders by their customisation files.
#include "XdgIconUtils.h"
#include "XdgMimeIcons.h"
#include "XdgMountTable.h"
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

namespace {

constexpr int64_t kMaxDesktopIniBytes = int64_t(1) << 20;

// The stock names by kind, 0-6.
constexpr const char16_t* kXdgStockNames[] = {
    u"", u"dlg_error", u"dlg_warning", u"dlg_question", u"dlg_information", u"file", u"folder",
};

// Whether the path is a plain file (no folder, FIFO, device or socket) of at most cap bytes
// (cap < 0: any size).
bool IsPlainFileUpTo(const UnicodeString& path, int64_t cap)
{
    struct stat st;
    return stat(XdgOsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (cap < 0 || st.st_size <= cap);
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
    if (IsRamFileSystem(m->FileSystem))
        return kDriveRAMIconName;
    if (IsCDFileSystem(m->FileSystem))
        return kDriveCDIconName;
    if (IsNetworkFileSystem(m->FileSystem))
        return kDriveNetworkIconName;
    if (IsRemovableDevice(m->Device))
        return kDriveRemovableIconName;
    return kDriveFixedIconName;
}

bool IsMountPoint(const UnicodeString& path)
{
    if (path.empty())
        return false;
    return FindMount(ReadMountTableRecent(), path) != nullptr;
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
}

}  // namespace kov
