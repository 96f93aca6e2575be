// qxIconUtils - the icon service: icon locations of files, folders and message kinds, and
// their images in a wanted size.
//
// The service speaks in icon locations (text naming an icon) and turns a location into an
// image. The default service knows six stock names ("dlg_error" ... "folder") and reads them as
// icon groups from the program's icon container; a window layer may install a service of its
// own in its place. GetIconUtils and SetIconUtils may run on any thread (the service singleton
// is locked); the default service serialises its container reads, so the thumbnail workers and
// the main thread can share it. Images returned are the caller's.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <mutex>

namespace kov {

class TImage;
class TQxResSource;

// Stock icon kinds.
enum TStockIconKind : int32_t {
    sikNone = 0,
    sikError = 1,
    sikWarning = 2,
    sikQuestion = 3,
    sikInformation = 4,
    sikFile = 5,
    sikFolder = 6,
};

class TIconUtils : public TRefObject {
public:
    // The location of a stock kind; base: empty.
    virtual UnicodeString GetStockIconLocation(int32_t kind);
    // The location for this very file or folder; base: GetTypeIconLocation.
    virtual UnicodeString GetFileIconLocation(const UnicodeString& path);
    // base: GetFolderInfo without the display name.
    virtual bool GetFolderIconLocation(const UnicodeString& path, UnicodeString& location);
    // base: false, both empty.
    virtual bool GetFolderInfo(const UnicodeString& path, UnicodeString& location,
                               UnicodeString& displayName);
    // The location for the kind of file; base: empty.
    virtual UnicodeString GetTypeIconLocation(const UnicodeString& path);
    // The image of a location for about width x height; base: nothing.
    virtual TRef<TImage> LoadIconImage(const UnicodeString& location, int32_t width,
                                       int32_t height);
};

// The service that needs no window system: stock names, and "folder" / "file" for paths,
// read from the icon container. The container is the file "../Common/Resources/icons.qxres"
// beside the program's folder, else "%QXROOT%/KovX/Main/icons.qxres", else the one compiled
// into the program ("RES:ICONS.qxres"); opened on first use.
class TDefIconUtils : public TIconUtils {
public:
    void Dispose() override;
    // kinds 0-6; any other is an assertion failure.
    UnicodeString GetStockIconLocation(int32_t kind) override;
    UnicodeString GetFileIconLocation(const UnicodeString& path) override;
    bool GetFolderIconLocation(const UnicodeString& path, UnicodeString& location) override;
    bool GetFolderInfo(const UnicodeString& path, UnicodeString& location,
                       UnicodeString& displayName) override;
    UnicodeString GetTypeIconLocation(const UnicodeString& path) override;
    // The container's icon group named location, its image best fitting the size; nothing
    // when the container or the group is missing.
    TRef<TImage> LoadIconImage(const UnicodeString& location, int32_t width,
                               int32_t height) override;

private:
    bool OpenContainer();  // under FLock

    std::mutex FLock;  // the container's stream has one position: one reader at a time
    TQxResSource* FContainer = nullptr;
    bool FOpenTried = false;
};

// The current service; a TDefIconUtils is made on first use; nothing once the program's end
// has begun (the module's finishing step).
TRef<TIconUtils> GetIconUtils();
// Replaces the current service (nothing removes it); the old one is released.
void SetIconUtils(TRef<TIconUtils> service);


// The service's image of location; nothing for an empty location. A width of 0 or less is the
// default size 32 x pixels per inch div 96, a height of 0 or less the width. With exact, an
// image of another size is stretched bilinearly (premultiplied, so no dark fringes) into a new
// image of exactly width x height; when that cannot be done the image comes as it is.
TRef<TImage> GetIconImage(const UnicodeString& location, bool exact, int32_t width,
                          int32_t height);
// GetIconImage (exact) of the file's own location, else of its type's; nothing unless width
// and height are both at least 1.
TRef<TImage> GetFileIconWithFallback(const UnicodeString& path, int32_t width, int32_t height);

struct TIconRef {
    TRef<TImage> Image;
    int32_t Width = 0;
    int32_t Height = 0;
};
// Width and height of 0 or less become the image's (0 x 0 without an image).
TIconRef MakeIconRef(TRef<TImage> image, int32_t width, int32_t height);
// MakeIconRef of GetIconImage (not exact).
TIconRef GetFileIconRef(const UnicodeString& location, int32_t width, int32_t height);
// The service's display name of the folder (true), else its last path component (false).
bool GetFolderDisplayName(const UnicodeString& path, UnicodeString& name);

// The icon of an icon file or of a resource source. There is no shell icon extractor here:
// ".ico" and ".cur" files give their best image for index 0; a resource container or the
// program's own file gives the icon group at index (a negative index names the group by its
// number, as icon locations write resource ids); nothing for anything else, and for a size of
// 65536 or more. Raises what the image readers raise for a well-formed image beyond the limits.
TRef<TImage> ExtractShellIcon(const UnicodeString& fileName, int32_t index, int32_t width,
                              int32_t height);
// ExtractShellIcon of a location "file,index" (SplitResPath).
TRef<TImage> ExtractShellIconAt(const UnicodeString& location, int32_t width, int32_t height);

// Start-up and end of the icon service.
void InitIconUtilsModule();
void FinishIconUtilsModule();

}  // namespace kov
