// XdgIconUtils - the icon service of the Linux desktop: drives as mount points, file types by
// the shared MIME database and the icon theme, folders by their customisation files.
//
// Installed in place of the default service (qxIconUtils) at start-up. Its own icons (message
// kinds, the generic file and folder, programs, drive kinds and shares) are icon groups of the
// program's icon container, named by their bare group names; every other location is a file:
// an icon or cursor file, a resource container or the program itself with an index, or a PNG
// of the icon theme. Any thread: the service keeps no state beyond the container's lock and
// the file-type lookups' own.
#pragma once
#include "SysObj.h"
#include "XdgMountTable.h"
#include "qxIconUtils.h"
#include <cstdint>

namespace kov {

// The container's icons this service names, beside the default service's stock names.
constexpr char16_t kProgramIconName[] = u"program";
constexpr char16_t kDriveUnknownIconName[] = u"drive_unknown";
constexpr char16_t kDriveRemovableIconName[] = u"drive_removable";
constexpr char16_t kDriveSystemIconName[] = u"drive_system";
constexpr char16_t kDriveFixedIconName[] = u"drive_fixed";
constexpr char16_t kDriveNetworkIconName[] = u"drive_network";
constexpr char16_t kDriveCDIconName[] = u"drive_cd";
constexpr char16_t kDriveRAMIconName[] = u"drive_ram";
constexpr char16_t kShareIconName[] = u"share";

class TXdgIconUtils : public TDefIconUtils {
public:
    // kinds 0-6 ("" and the stock names); any other sets an empty text and is an assertion
    // failure.
    UnicodeString GetStockIconLocation(int32_t kind) override;
    // A drive root, share root or mount point: its drive icon; a folder: GetFolderIconLocation;
    // an existing ".exe", ".scr", ".ico" or ".cur" file (any case): its own path; anything
    // else: GetTypeIconLocation.
    UnicodeString GetFileIconLocation(const UnicodeString& path) override;
    bool GetFolderIconLocation(const UnicodeString& path, UnicodeString& location) override;
    // Drive roots and mount points: the drive icon, no name. Folders whose owner may not write
    // them: their "desktop.ini"'s display name and icon (a relative icon file is taken in the
    // folder); an icon file that is missing, no plain file or larger than kMaxIconFileBytes
    // gives the folder icon. Always true.
    bool GetFolderInfo(const UnicodeString& path, UnicodeString& location,
                       UnicodeString& displayName) override;
    // Of an extension (".png") or a file name: the program icon for ".exe" and ".scr"; else
    // the registry's icon of the type, else the desktop's (the MIME database and the icon
    // theme); else the generic file.
    UnicodeString GetTypeIconLocation(const UnicodeString& path) override;
    // A container icon by name; an ".ico" or ".cur" file's entry that best fits (the index is
    // not used); a theme PNG in the size that best fits; else the icon group at the index of a
    // resource container or the program's own file. Nothing for files larger than
    // kMaxIconFileBytes, FIFOs and devices.
    TRef<TImage> LoadIconImage(const UnicodeString& location, int32_t width,
                               int32_t height) override;
};

constexpr int64_t kMaxIconFileBytes = int64_t(16) << 20;

// The icon location of a drive root, share root or mount point ("\\server\share": the share
// icon; a path that is no mount point: the unknown drive).
UnicodeString DriveIconLocation(const UnicodeString& path);
// Whether path is a mount point of the mount table.
bool IsMountPoint(const UnicodeString& path);

// Where the mount table and the kernel's device folders are read (XdgMountInfoPath,
// XdgSysfsRoot of XdgMountTable); tests point them at fixtures before the service is used.

// Start-up: a TXdgIconUtils becomes the icon service. The desktop's file-type icons answer the
// file-type lookup through the base seam (XdgFileTypeIconLocation), which the programs install.
void InitXdgIconUtilsModule();

}  // namespace kov
