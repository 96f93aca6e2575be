// qxIconUtils - the icon service: icon locations of files, folders and message kinds, and
// their images in a wanted size.
#include "qxIconUtils.h"
#include "ImagingSeam.h"
#include "SysBilinearUtils.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxIcoFile.h"
#include "qxImage.h"
#include "qxResIconGroup.h"
#include "qxCaseFolding.h"
#include "qxFileUtils.h"
#include "qxPasRes.h"
#include "qxResUtils.h"
#include "qyFileUtils.h"
#include "qyTypes.h"

namespace kov {

// The icon container compiled into the library (generated at build time by kov_respack).
std::span<const TCompiledResource> IconResources();

namespace {

// Turns icon locations into images through one replaceable service. Callers ask the service for a
// location and pass it to GetIconImage, which has the service load the image and, if asked,
// stretches it to the exact size. The default service answers with stock names and loads them as
// icon groups from a container it opens once. ExtractShellIcon goes past the service and reads
// icon files and resource sources directly. The service pointer and the closing flag share one
// lock, and InitIconUtilsModule and FinishIconUtilsModule bracket their use.
constexpr int32_t kDefaultIconSize = 32;
constexpr int32_t kIconBaseDpi = 96;
constexpr int32_t kMaxShellIconSize = 65536;

// Where the default service looks for its container, in order.
constexpr const char16_t* kIconContainerPaths[] = {
    u"../Common/Resources/icons.qxres",
    u"%QXROOT%/KovX/Main/icons.qxres",
    u"RES:ICONS.qxres",
};

// Indexed by TStockIconKind, so the order must follow that enum: sikWarning (2) gives
// "dlg_warning". The empty name of sikNone loads no image.
constexpr const char16_t* kStockIconNames[] = {
    u"", u"dlg_error", u"dlg_warning", u"dlg_question", u"dlg_information", u"file", u"folder",
};

// A function-local static is built on the first call, so the lock is ready even for a caller that
// runs during static initialisation.
std::mutex& IconServiceLock()
{
    static std::mutex lock;
    return lock;
}
TIconUtils* gIconService = nullptr;  // under IconServiceLock; holds a reference
bool gIconServiceClosed = false;     // the program's end has begun

}  // namespace


// ---- TIconUtils ----

UnicodeString TIconUtils::GetStockIconLocation(int32_t)
{
    return {};
}

UnicodeString TIconUtils::GetFileIconLocation(const UnicodeString& path)
{
    // Goes through the virtual call, so a service that overrides only the type lookup answers for
    // single files too.
    return GetTypeIconLocation(path);
}

bool TIconUtils::GetFolderIconLocation(const UnicodeString& path, UnicodeString& location)
{
    UnicodeString displayName;
    return GetFolderInfo(path, location, displayName);
}

bool TIconUtils::GetFolderInfo(const UnicodeString&, UnicodeString& location,
                               UnicodeString& displayName)
{
    // Both outputs are cleared so that a caller who ignores the result does not go on with old
    // text.
    location.clear();
    displayName.clear();
    return false;
}

UnicodeString TIconUtils::GetTypeIconLocation(const UnicodeString&)
{
    return {};
}

TRef<TImage> TIconUtils::LoadIconImage(const UnicodeString&, int32_t, int32_t)
{
    return {};
}

// ---- TDefIconUtils ----

void TDefIconUtils::Dispose()
{
    // Releases the reference OpenContainer detached. FOpenTried stays set, so the container is not
    // opened again afterwards.
    FreeAndNil(FContainer);
    TIconUtils::Dispose();
}

UnicodeString TDefIconUtils::GetStockIconLocation(int32_t kind)
{
    KOV_ASSERT(kind >= sikNone && kind <= sikFolder);
    return kStockIconNames[kind];
}

UnicodeString TDefIconUtils::GetFileIconLocation(const UnicodeString& path)
{
    // Whatever is not an existing directory gets "file", a missing path included.
    return DirectoryExists(path) ? kStockIconNames[sikFolder] : kStockIconNames[sikFile];
}

bool TDefIconUtils::GetFolderIconLocation(const UnicodeString& path, UnicodeString& location)
{
    UnicodeString displayName;
    return GetFolderInfo(path, location, displayName);
}

bool TDefIconUtils::GetFolderInfo(const UnicodeString& path, UnicodeString& location,
                                  UnicodeString& displayName)
{
    // An empty path counts as a folder. The result is true even when the location is "file", so it
    // does not tell whether the folder exists.
    location = path.empty() || DirectoryExists(path) ? kStockIconNames[sikFolder]
                                                     : kStockIconNames[sikFile];
    displayName.clear();
    return true;
}

UnicodeString TDefIconUtils::GetTypeIconLocation(const UnicodeString&)
{
    return kStockIconNames[sikFile];
}

// Tries the places in order and keeps the first container that opens. The caller must hold FLock,
// as both fields change here.
bool TDefIconUtils::OpenContainer()
{
    if (FOpenTried)
        return FContainer != nullptr;
    // Set before the search, so a failed search is remembered too: later calls return false
    // without touching the disk again.
    FOpenTried = true;
    for (const char16_t* path : kIconContainerPaths) {
        // Only the "RES:" entry starts with R and is used as written; the other two hold a
        // relative path or a variable that ExpandPath must resolve.
        const UnicodeString name = path[0] == u'R' ? UnicodeString(path) : ExpandPath(path);
        TRef<TStream> s;
        try {
            s = ReadFile(name);
        } catch (const TCommonException&) {
            continue;  // there but unreadable: the next place
        }
        if (!s)
            continue;
        auto container = New<TQxResSource>();
        if (container->Open(s.Detach(), true)) {
            container->Name = name;
            FContainer = container.Detach();
            return true;
        }
    }
    return false;
}

TRef<TImage> TDefIconUtils::LoadIconImage(const UnicodeString& location, int32_t width,
                                          int32_t height)
{
    if (location.empty())
        return {};
    // Held until the image is loaded, not just while opening, because Load and LoadBest read
    // through the shared container.
    std::lock_guard lock(FLock);
    if (!OpenContainer())
        return {};
    // The group borrows the container, which stays with the service for the next call.
    auto group = New<TResIconGroup>(FContainer, false);
    if (!group->Load(location))
        return {};
    return group->LoadBest(width, height);
}

// ---- The service ----

TRef<TIconUtils> GetIconUtils()
{
    std::lock_guard lock(IconServiceLock());
    if (gIconServiceClosed)
        return {};
    // The global keeps the reference made here, and the caller gets one of its own below while the
    // lock is held, so a concurrent SetIconUtils cannot release the service in between.
    if (!gIconService)
        gIconService = New<TDefIconUtils>().Detach();
    return TRef<TIconUtils>::Share(gIconService);
}

// Takes over the given reference. After an empty one, the next GetIconUtils makes a new default
// service unless the module is closed.
void SetIconUtils(TRef<TIconUtils> service)
{
    TIconUtils* old;
    {
        std::lock_guard lock(IconServiceLock());
        old = gIconService;
        gIconService = service.Detach();
    }
    Free(old);  // outside the lock: a service's Dispose may ask for the service
}

TRef<TImage> GetIconImage(const UnicodeString& location, bool exact, int32_t width,
                          int32_t height)
{
    if (location.empty())
        return {};
    if (width <= 0) {
        const int32_t ppi = IconPixelsPerInch();
        // At 144 pixels per inch this gives 32 * 144 / 96 = 48. A value below 3 would divide down
        // to 0, hence the fallback to 32.
        width = kDefaultIconSize * ppi / kIconBaseDpi;
        if (width <= 0)
            width = kDefaultIconSize;
    }
    if (height <= 0)
        height = width;
    TRef<TIconUtils> service = GetIconUtils();
    if (!service)
        return {};
    TRef<TImage> image = service->LoadIconImage(location, width, height);
    // Without exact the caller gets whatever size the service found; with it, a matching image is
    // returned without a copy.
    if (!image || !exact || (image->Params.Width == width && image->Params.Height == height))
        return image;
    // The stretch starts from the smallest mip level still above the size (a 256-pixel icon
    // drawn at 16 pixels would otherwise skip most of its pixels) and works on premultiplied
    // pixels, so transparent neighbours do not darken the edges.
    TBitmapStore* store = image->Store();
    const int32_t level = CalcMipLevel({image->Params.Width, image->Params.Height}, width,
                                       height);
    TBitmap* source = store->GetMipBitmap(level, A8r8g8b8, BitmapClassOf<TSysBitmap>());
    TRef<TSysBitmap> stretched = CreateSysBitmap(width, height, A8r8g8b8);
    // A failed stretch still yields an icon, only not in the wanted size, so callers that asked
    // for exact should not assume the dimensions.
    if (!StretchBitmapBilinear(stretched.Get(), source))
        return image;
    return CreateImageFromBitmap(stretched.Get(), true, image->Params.FileName);
}

TRef<TImage> GetFileIconWithFallback(const UnicodeString& path, int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return {};
    TRef<TIconUtils> service = GetIconUtils();
    if (!service)
        return {};
    // An empty location yields no image, so a service that knows nothing of this path falls
    // through to the type's icon.
    TRef<TImage> image = GetIconImage(service->GetFileIconLocation(path), true, width, height);
    if (!image)
        image = GetIconImage(service->GetTypeIconLocation(path), true, width, height);
    return image;
}

TIconRef MakeIconRef(TRef<TImage> image, int32_t width, int32_t height)
{
    TIconRef ref;
    // The sizes are read from the image before it is moved into ref; after the move it would be
    // empty.
    if (width <= 0)
        width = image ? image->Params.Width : 0;
    if (height <= 0)
        height = image ? image->Params.Height : 0;
    ref.Image = std::move(image);
    ref.Width = width;
    ref.Height = height;
    return ref;
}

TIconRef GetFileIconRef(const UnicodeString& location, int32_t width, int32_t height)
{
    // A width of 0 makes GetIconImage load the default size, and MakeIconRef then records the
    // loaded image's width. A positive size is recorded as asked, even if the image differs.
    return MakeIconRef(GetIconImage(location, false, width, height), width, height);
}

bool GetFolderDisplayName(const UnicodeString& path, UnicodeString& name)
{
    TRef<TIconUtils> service = GetIconUtils();
    UnicodeString location;
    // An empty display name counts as no answer. The default service gives none, so with it the
    // name comes from the path.
    if (service && service->GetFolderInfo(path, location, name) && !name.empty())
        return true;
    name = ExtractFileName(ExcludeTrailingBackslash(path));
    return false;
}

TRef<TImage> ExtractShellIcon(const UnicodeString& fileName, int32_t index, int32_t width,
                              int32_t height)
{
    // Checked before any file is opened. Only the upper bound is tested here; sizes of 0 or less
    // pass on to the best-fit choice.
    if (std::max(width, height) >= kMaxShellIconSize || fileName.empty())
        return {};
    const UnicodeString ext = ExtractFileExt(fileName);
    if (SameText(ext, u".ico") || SameText(ext, u".cur")) {
        // These files hold one icon in several sizes, so there is no second icon for another index
        // to name.
        if (index != 0)
            return {};
        TRef<TStream> s = ReadFile(fileName);
        if (!s)
            return {};
        auto file = New<TIcoFile>(s.Get(), false, fileName);
        return file->GetBestImage(width, height, false);
    }
    TRef<TResSource> source = OpenResSource(fileName);
    if (!source)
        return {};
    // Index 2 takes the name of the group at position 2, while -5 means the group named "5".
    // INT32_MIN has no positive counterpart in 32 bits, so it is mapped to 0 instead of being
    // negated.
    const UnicodeString group = index >= 0 ? source->GetResourceName({kResIconGroup, {}}, index)
                                           : IntToStr(index == INT32_MIN ? 0 : -index);
    auto icons = New<TResIconGroup>(source.Get(), false);
    if (!icons->Load(group))
        return {};
    return icons->LoadBest(width, height);
}

TRef<TImage> ExtractShellIconAt(const UnicodeString& location, int32_t width, int32_t height)
{
    int32_t index = 0;
    const UnicodeString file = SplitResPath(location, index);
    return ExtractShellIcon(file, index, width, height);
}

// ---- Start-up ----

void InitIconUtilsModule()
{
    // Registered first so that the "RES:" place can be found when the default service opens its
    // container.
    RegisterCompiledResources(IconResources());
    std::lock_guard lock(IconServiceLock());
    gIconServiceClosed = false;
}

void FinishIconUtilsModule()
{
    {
        std::lock_guard lock(IconServiceLock());
        // Set before the service is dropped; otherwise a GetIconUtils call during or after the
        // release would create a new default service that nobody frees.
        gIconServiceClosed = true;
    }
    SetIconUtils({});
    // Comes after the release, since the service's container may have been opened from these
    // resources.
    UnregisterCompiledResources(IconResources());
}

}  // namespace kov
