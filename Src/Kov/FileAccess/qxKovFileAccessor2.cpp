// qxKovFileAccessor2 - the one door from a file name to a stream or a shared decoded picture.
#include "qxKovFileAccessor2.h"
#include "ImagingBackEnd.h"
#include "qxKovPathMacros.h"
#include "qxNameProbe.h"
#include "qxVirtFileResSys.h"
#include "RotationsLib2.h"
#include "SysBitmap.h"
#include "SysBitmapUtils.h"
#include "SysPixelFormat.h"
#include "qxCaseFolding.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unordered_map>

namespace kov {

namespace {

// The scale factor of the screen; fixed on this system.
constexpr double kScreenScale = 1.0;
// The most trailing parts of a moved path tried below the project folder.
constexpr size_t kMaxTrailingParts = 64;

class TImageHandle;

// The process-wide table of decoded pictures. Never freed: images released late, after the
// module's end, still find it.
struct TImageTable {
    std::mutex Lock;
    std::unordered_map<UnicodeString, std::vector<TImageHandle*>> Entries;
    int32_t LiveHandles = 0;
    int32_t NextSourceId = 0;
};

TImageTable& Table()
{
    static TImageTable* table = new TImageTable;
    return *table;
}

// One decoded picture for one name and one source.
class TImageHandle : public TRefObject {
public:
    TImageHandle(const UnicodeString& key, int32_t sourceId) : Key(key), SourceId(sourceId) {}
    // Runs inside the table lock (handles are released only there).
    void Dispose() override
    {
        auto& entries = Table().Entries;
        auto it = entries.find(Key);
        if (it != entries.end()) {
            auto& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
            if (list.empty())
                entries.erase(it);
        }
        --Table().LiveHandles;
        Store.Reset();
        TRefObject::Dispose();
    }

    std::mutex Lock;  // held while decoding
    const UnicodeString Key;
    const int32_t SourceId;
    TRef<TBitmapStore> Store;
    bool Loaded = false;
};

void ReleaseHandle(TImageHandle* handle)
{
    std::lock_guard lock(Table().Lock);
    Free(handle);
}

// The image handed to callers: shares its handle's store.
class TKovImage : public TImage {
public:
    explicit TKovImage(TImageHandle* handle) : TImage(handle->Store.Get()), FHandle(handle)
    {
        TRefObject::AddRef(handle);
    }
    void Dispose() override
    {
        ReleaseHandle(std::exchange(FHandle, nullptr));
        TImage::Dispose();
    }
    TRef<TImage> Clone() const override { return New<TKovImage>(FHandle); }

private:
    TImageHandle* FHandle;
};

TFileAccessor* gDefaultAccessor = nullptr;

// "/" followed by parts that are neither empty, "." nor "..", without "\" or control
// characters: what CleanAbsoluteName leaves as it is.
bool IsPlainAbsolute(const UnicodeString& name)
{
    if (name.size() < 2 || name[0] != u'/')
        return false;
    size_t partStart = 1;
    for (size_t i = 1; i <= name.size(); ++i) {
        const char16_t c = i < name.size() ? name[i] : u'/';
        if (c < 32 || c == u'\\')
            return false;
        if (c != u'/')
            continue;
        const size_t n = i - partStart;
        if (n == 0 || (n == 1 && name[partStart] == u'.') ||
            (n == 2 && name[partStart] == u'.' && name[partStart + 1] == u'.'))
            return false;
        partStart = i + 1;
    }
    return true;
}

bool IsUsableAbsolute(const UnicodeString& name)
{
    if (IsPlainAbsolute(name))
        return true;
    UnicodeString clean;
    return !name.empty() && !IsVirtualRelative(name) && CleanAbsoluteName(name, clean);
}

constexpr uint32_t kOpenShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The most one read gives on this system (larger counts are cut to it).
constexpr size_t kMaxOneRead = 0x7ffff000;

// The path in the system's encoding: ASCII as it is, anything else through UTF-8.
std::string OsPathOf(const UnicodeString& path)
{
    std::string os(path.size(), '\0');
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] >= 0x80)
            return UnicodeToUTF8(path);
        os[i] = char(path[i]);
    }
    return os;
}

// A file the resolution has just seen listed as a regular file is opened with the file API's
// sharing rule (a shared flock: a handle held without sharing refuses it) but without asking
// its type again: reading resources is mostly opening small files. Null with failed = false
// when the plain way should try (not found as written, say); failed = true when the sharing
// refuses the file. os: the path in the system's encoding when known (else empty).
TRef<TStream> OpenListedFile(UnicodeString path, const std::string& os, bool& failed)
{
    failed = false;
    if (os.empty() && path.find(u'\\') != UnicodeString::npos)
        return {};
    // As written: the listing holds the name in this case or another, and a name whose case
    // differs from the disk's takes the plain way.
    const int fd = open(os.empty() ? OsPathOf(path).c_str() : os.c_str(),
                        O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(fd);
        failed = true;
        return {};
    }
    auto stream = New<TFileStreamEx>(THandle(fd), std::move(path), GENERIC_READ, kOpenShareAll);
    stream->RegularFile = true;
    return stream;
}

// Components of a path (either separator), "." and empty ones dropped; the parts after the
// last ".." only, so a candidate never climbs out of the folder it is joined to.
std::vector<UnicodeString> PathParts(const UnicodeString& path)
{
    std::vector<UnicodeString> parts;
    const UnicodeString n = NormalizeSlashes(path);
    size_t i = (n.size() >= 2 && n[1] == u':') ? 2 : 0;
    while (i <= n.size()) {
        size_t j = n.find(u'/', i);
        if (j == UnicodeString::npos)
            j = n.size();
        UnicodeString part = n.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == u".")
            continue;
        if (part == u"..") {
            parts.clear();
            continue;
        }
        if (std::any_of(part.begin(), part.end(), [](char16_t c) { return c < 32; }))
            return {};
        parts.push_back(std::move(part));
    }
    return parts;
}

}  // namespace

// ---- Providers and sources ----

void TCallbackHandle::Dispose()
{
    if (Owner) {
        std::lock_guard lock(Owner->FProvidersLock);
        auto& list = Owner->FProviders;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        Owner = nullptr;
    }
    Provider = nullptr;
    TRefObject::Dispose();
}

TFileSource::TFileSource()
{
    std::lock_guard lock(Table().Lock);
    FSourceId = Table().NextSourceId++;
}

void TFileSource::Dispose()
{
    {
        std::lock_guard lock(FProvidersLock);
        for (TCallbackHandle* handle : FProviders) {
            KOV_ASSERT(handle->Owner == this);
            handle->Owner = nullptr;
        }
        FProviders.clear();
    }
    LoadCallback = nullptr;
    TRefObject::Dispose();
}

TPostLoadProc TFileSource::GetLoadRotation(TImageParams& params, const UnicodeString& filePath)
{
    // The name a picture is asked by may be relative to the project or hold a path macro:
    // orientation readers open the file, so they are given the file that was opened.
    TImageParams asked = params;
    if (!filePath.empty())
        asked.FileName = filePath;
    TPostLoadProc turn = nullptr;
    if (LoadCallback)
        turn = LoadCallback(asked);
    else if (!filePath.empty())
        turn = BackEndLoadRotation(asked);
    params.Width = asked.Width;
    params.Height = asked.Height;
    return turn;
}

TRef<TCallbackHandle> TFileSource::AddImageProvider(TImageProvider provider)
{
    auto handle = New<TCallbackHandle>();
    handle->Owner = this;
    handle->Provider = std::move(provider);
    std::lock_guard lock(FProvidersLock);
    FProviders.push_back(handle.Get());
    return handle;
}

TRef<TImage> TFileSource::AskProviders(const UnicodeString& name)
{
    // Held while asked, so a provider released meanwhile stays whole until it has answered.
    std::vector<TRef<TCallbackHandle>> providers;
    {
        std::lock_guard lock(FProvidersLock);
        for (TCallbackHandle* handle : FProviders)
            providers.push_back(TRef<TCallbackHandle>::Share(handle));
    }
    for (const auto& handle : providers)
        if (handle->Provider)
            if (TRef<TImage> image = handle->Provider(this, name))
                return image;
    return {};
}

int32_t TFileStreamEx::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    if (!RegularFile) {
        try {
            return TFileStream::Read(buffer, offset, count);
        } catch (const EFileError&) {
            return 0;
        }
    }
    // Clipped as FileRead clips: a negative offset counts from 0, nothing outside the buffer.
    if (offset < 0)
        offset = 0;
    if (count <= 0 || size_t(offset) >= buffer.size())
        return 0;
    const size_t want = std::min(size_t(count), buffer.size() - size_t(offset));
    uint8_t* p = buffer.data() + offset;
    size_t got = 0;
    while (got < want) {
        const size_t ask = want - got;
        const ssize_t n = read(int(Handle()), p + got, ask);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 0;  // a failing read reads as the end, as above
        }
        if (n == 0)
            break;
        got += size_t(n);
        // Short of the count: the end, unless the system's cap on one read cut it.
        if (size_t(n) < ask && ask <= kMaxOneRead)
            break;
    }
    return int32_t(got);
}

namespace {

// TRealFileSource::OpenStream, the whole way.
TRef<TStream> OpenNamedFile(const UnicodeString& name, const UnicodeString& projectFolder)
{
    const size_t bar = name.find(u'|');
    if (bar != UnicodeString::npos)
        return OpenNamedFile(name.substr(0, bar), projectFolder);
    // The system would read the name only up to a NUL: a name holding one names no file.
    if (name.find(u'\0') != UnicodeString::npos)
        return {};
    TResolvedFile file;
    UnicodeString expanded = ExpandPathMacros(name, &file);
    if (expanded.empty())
        return {};
    UnicodeString path;
    if (IsVirtualRelative(expanded)) {
        UnicodeString clean;
        if (projectFolder.empty() || !CleanRelativeName(expanded, clean))
            return {};
        path = ConcatPath(projectFolder, clean);
        file = TResolvedFile();  // said of the expanded name, not of this path
    } else if (!file.ListedRegular && !IsUsableAbsolute(expanded)) {
        // (A path the resource chain handed back is a root's folder and a cleaned name.)
        return {};
    } else {
        path = std::move(expanded);
    }
    // A store name's resolution has just seen its file listed; any other path is asked.
    if (file.ListedRegular || ProbeListedRegularFile(path)) {
        bool failed = false;
        if (TRef<TStream> s = OpenListedFile(path, file.OsPath, failed))
            return s;
        if (failed)
            return {};
    }
    // Opened straight away: a missing file or a folder fails the open.
    try {
        return New<TFileStreamEx>(path, GENERIC_READ, kOpenShareAll, OPEN_EXISTING);
    } catch (const EFileError&) {
        return {};
    }
}

}  // namespace

TRef<TStream> TRealFileSource::OpenStream(const UnicodeString& name,
                                          const UnicodeString& projectFolder)
{
    // A store name resolved before to a file its folder's listing shows as regular, the usual
    // case, opens straight from the remembered answer, once the change queue tells that the
    // answer still holds (what the whole way would find).
    if (!name.empty() && name[0] == u'%') {
        thread_local TRememberedFile tKept;  // its path for the system serves again
        if (RememberedKeyedFile(name, tKept)) {
            // One reading of the queue serves the whole question, the whole way included.
            const TNameProbeBatch batch;
            if (tKept.HoldsFor(batch.Generation())) {
                bool failed = false;
                if (TRef<TStream> s = OpenListedFile(std::move(tKept.Path), tKept.OsPath, failed))
                    return s;
                if (failed)
                    return {};
            }
            return OpenNamedFile(name, projectFolder);
        }
    }
    return OpenNamedFile(name, projectFolder);
}

// ---- The accessor ----

TFileAccessor::TFileAccessor(TFileSource* source)
{
    KOV_ASSERT(source);
    FSource = TRef<TFileSource>::Share(source);
}

void TFileAccessor::Dispose()
{
    FSource.Reset();
    TFileAccessorIntf::Dispose();
}

UnicodeString TFileAccessor::ProjectFolder() const
{
    std::lock_guard lock(FFolderLock);
    return FProjectFolder;
}

void TFileAccessor::SetProjectFolder(const UnicodeString& folder)
{
    std::lock_guard lock(FFolderLock);
    FProjectFolder = NormalizeSlashes(folder);
}

TRef<TFileAccessor> TFileAccessor::Clone()
{
    auto clone = New<TFileAccessor>(FSource.Get());
    clone->SetProjectFolder(ProjectFolder());
    return clone;
}

TRef<TFileAccessorIntf> TFileAccessor::CloneAccessor()
{
    return Clone();
}

TRef<TStream> TFileAccessor::OpenStream(const UnicodeString& name)
{
    const UnicodeString folder = ProjectFolder();
    std::lock_guard lock(FSource->Lock);
    return FSource->OpenStream(name, folder);
}

TRef<TImage> TFileAccessor::GetImageOf(TFileAccessor* accessor, const UnicodeString& name)
{
    if (!accessor)
        AssertFailed(UnicodeToUTF8(u"TFileAccessor not Assigned for fn: \"" + name + u"\""),
                     __FILE__, __LINE__);
    return accessor->GetImage(name);
}

TRef<TImage> TFileAccessor::GetImage(const UnicodeString& name)
{
    const UnicodeString key = FoldCaseFileName(name);
    const int32_t sourceId = FSource->SourceId();
    TImageHandle* handle = nullptr;
    {
        TImageTable& table = Table();
        std::lock_guard lock(table.Lock);
        auto& list = table.Entries[key];
        for (TImageHandle* h : list)
            if (h->SourceId == sourceId) {
                TRefObject::AddRef(h);
                handle = h;
                break;
            }
        if (!handle) {
            handle = new TImageHandle(key, sourceId);
            AfterConstruction(handle);
            list.push_back(handle);
            ++table.LiveHandles;
        }
    }
    TRef<TImage> result;
    try {
        {
            std::lock_guard lock(handle->Lock);
            if (!handle->Loaded) {
                bool opened = false;
                if (TRef<TImage> provided = FSource->AskProviders(name)) {
                    handle->Store = TRef<TBitmapStore>::Share(provided->Store());
                } else {
                    if (TRef<TStream> stream = OpenStream(name)) {
                        opened = true;
                        auto* file = dynamic_cast<TFileStream*>(stream.Get());
                        TLoadCallback turn = [source = FSource,
                                              path = file ? file->FileName() : UnicodeString()](
                                                 TImageParams& params) {
                            return source->GetLoadRotation(params, path);
                        };
                        UnicodeString why = u"no picture reader takes it";
                        try {
                            handle->Store = LoadBitmapStore(stream.Detach(), name, true, turn);
                        } catch (const TCommonException& e) {
                            handle->Store.Reset();  // damaged: the placeholder says so
                            why = e.Message();
                        }
                        if (!handle->Store)
                            ReportUndecodableFile(u"picture", name, why,
                                                  u"it is drawn as missing");
                        // Damage found only when the pixels are decoded is said the same way.
                        if (auto* sys = dynamic_cast<TSysBitmapStore*>(handle->Store.Get()))
                            sys->StandInWhenDamaged = true;
                    }
                    if (!handle->Store)
                        if (TRef<TImage> missing = MakeMissingFileImage(name, opened, false))
                            handle->Store = TRef<TBitmapStore>::Share(missing->Store());
                }
                handle->Loaded = true;
            }
        }
        if (handle->Store)
            result = New<TKovImage>(handle);
    } catch (...) {
        ReleaseHandle(handle);
        throw;
    }
    ReleaseHandle(handle);
    return result;
}

bool TFileAccessor::ResolveFileName(UnicodeString& name)
{
    if (name.empty() || name.find(u'\0') != UnicodeString::npos)
        return false;
    if (IsUsableAbsolute(name) && FileExists(name))
        return true;
    const UnicodeString expanded = ExpandPathMacros(name);
    if (expanded.empty())
        return false;
    if (IsUsableAbsolute(expanded) && FileExists(expanded)) {
        name = expanded;
        return true;
    }
    const UnicodeString folder = ProjectFolder();
    if (folder.empty())
        return false;
    // Below the project folder: the relative name with its sub-folders, then the trailing parts
    // of a path whose folders moved, longest first, down to the bare file name.
    const std::vector<UnicodeString> parts = PathParts(expanded);
    const size_t n = parts.size();
    const size_t first = n > kMaxTrailingParts ? n - kMaxTrailingParts : 0;
    for (size_t start = first; start < n; ++start) {
        UnicodeString candidate = ExcludeTrailingBackslash(folder);
        for (size_t i = start; i < n; ++i)
            candidate += u"/" + parts[i];
        if (FileExists(candidate)) {
            name = candidate;
            return true;
        }
    }
    return false;
}

TRef<TFileStream> TFileAccessor::OpenLocalFile(const UnicodeString& name)
{
    UnicodeString path = name;
    if (!ResolveFileName(path))
        return {};
    try {
        return New<TFileStream>(path, GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING);
    } catch (const EFileError&) {
        return {};
    }
}

TRef<TFileAccessor> CreateDiskFileAccessor()
{
    auto source = New<TRealFileSource>();
    auto accessor = New<TFileAccessor>(source.Get());
    if (gDefaultAccessor)
        accessor->SetProjectFolder(gDefaultAccessor->ProjectFolder());
    return accessor;
}

TFileAccessor* DefaultFileAccessor()
{
    return gDefaultAccessor;
}

// ---- The placeholder ----

TRef<TBitmap> DrawMissingFileBackground(const std::vector<UnicodeString>& lines,
                                        TColor32 textColor, TColor32 backColor, double scale)
{
    // The size the text would take: cells of 16 x 32 pixels at scale 1, one cell of margin.
    size_t longest = 1;
    for (const UnicodeString& line : lines)
        longest = std::max(longest, line.size());
    longest = std::min<size_t>(longest, 256);
    const int32_t w = std::max(1, int32_t((double(longest) * 16 + 16) * scale));
    const int32_t h = std::max(1, int32_t((double(lines.size()) * 32 + 16) * scale));
    TRef<TSysBitmap> bitmap = CreateSysBitmap(w, h, A8R8G8B8);
    bitmap->FillRect(TRect{0, 0, w, h}, backColor);
    return bitmap;
}

TFileAccessBackEnd& FileAccessBackEnd()
{
    static TFileAccessBackEnd backEnd;
    return backEnd;
}

namespace {

std::vector<UnicodeString> MissingFileLines(const UnicodeString& name, bool loadFailed,
                                            bool isVideo)
{
    const char16_t* message = isVideo ? (loadFailed ? u"Video load error:" : u"Video not found")
                                      : (loadFailed ? u"Image load error:" : u"Image not found");
    return {u" " + UnicodeString(message) + u" ", u" " + ExtractFileName(name) + u" "};
}

constexpr double kPlaceholderScale = kScreenScale * 0.5;
const TColor32 kPlaceholderText = RGBAToColor32(230, 230, 230, 255);
const TColor32 kPlaceholderBack = RGBAToColor32(100, 100, 100, 255);

}  // namespace

namespace {

// The placeholder's lines centred on a plate, as large as they fit in the middle of it that a
// slide shows whole: a slide covers its frame with the picture, so a frame from square to 16:9
// crops the plate's sides or top and bottom, never that middle. The text is drawn at the size
// it is shown at (vector text), so a thumbnail and a full-screen show both read it.
void DrawPlaceholderLines(TSysBitmap* plate, const std::vector<UnicodeString>& lines)
{
    const int32_t w = plate->Width(), h = plate->Height();
    const double boxW = 0.8 * std::min(w, h);
    const double boxH = 0.8 * std::min(double(h), double(w) * 9.0 / 16.0);
    TRef<TBitmap> text =
        FileAccessBackEnd().MissingFileText(lines, kPlaceholderText, kPlaceholderBack, kPlaceholderScale);
    if (!text || text->Width() <= 0 || text->Height() <= 0)
        return;
    const double fit = std::min(boxW / text->Width(), boxH / text->Height());
    if (fit > 0 && std::abs(fit - 1.0) > 0.01)
        text = FileAccessBackEnd().MissingFileText(lines, kPlaceholderText, kPlaceholderBack,
                                   kPlaceholderScale * fit);
    TRef<TImage> image = text ? CreateImageFromBitmap(text.Get(), true, u"") : nullptr;
    TSysBitmap* t = image ? GetImageSysBitmap(image.Get(), true, false, false) : nullptr;
    if (!t || t->PixelFormat() != A8R8G8B8)
        return;
    // A rounding pixel too many is cut rather than the text dropped.
    const int32_t tw = std::min(t->Width(), w), th = std::min(t->Height(), h);
    const int32_t x = (w - tw) / 2, y = (h - th) / 2;
    if (plate->PixelFormat() == A8R8G8B8)
        BlendBitmap32Over(plate, x, y, tw, th, t, 0, 0);
    else
        BlendBitmap32Onto24(plate, t, TRect{x, y, x + tw, y + th}, TPoint{0, 0});
}

// The plate of a picture that gives no size of its own (not found, or not a picture): 4:3,
// large enough for a full-screen show to draw its text sharp.
constexpr int32_t kPlaceholderPlateWidth = 1600;
constexpr int32_t kPlaceholderPlateHeight = 1200;

}  // namespace

TRef<TImage> MakeMissingFileImage(const UnicodeString& name, bool loadFailed, bool isVideo)
{
    TRef<TSysBitmap> plate =
        CreateSysBitmap(kPlaceholderPlateWidth, kPlaceholderPlateHeight, A8R8G8B8);
    plate->FillRect(TRect{0, 0, kPlaceholderPlateWidth, kPlaceholderPlateHeight},
                    kPlaceholderBack);
    DrawPlaceholderLines(plate.Get(), MissingFileLines(name, loadFailed, isVideo));
    return CreateImageFromBitmap(plate.Get(), true, name);
}

TRef<TBitmap> MakeDamagedPictureLevel(TBitmapStore* store, const UnicodeString& what)
{
    const TImageParams& p = store->Params;
    ReportDamagedImage(p.FileName, what, u"it is drawn as missing");
    const int32_t w = std::max(1, p.Width), h = std::max(1, p.Height);
    const bool alpha = p.PixelFormat && p.PixelFormat->HasAlpha;
    TRef<TSysBitmap> plate = CreateSysBitmap(w, h, alpha ? A8R8G8B8 : R8G8B8);
    plate->FillRect(TRect{0, 0, w, h}, kPlaceholderBack);
    DrawPlaceholderLines(plate.Get(), MissingFileLines(p.FileName, true, false));
    return plate;
}

int32_t LiveImageHandleCount()
{
    std::lock_guard lock(Table().Lock);
    return Table().LiveHandles;
}

void InitFileAccessorModule()
{
    TRef<TFileAccessor> accessor = CreateDiskFileAccessor();
    InstallAccessorRotation(&accessor->Source()->LoadCallback);
    ExcludeFromLeakReport(accessor.Get());
    ExcludeFromLeakReport(accessor->Source());
    gDefaultAccessor = accessor.Detach();
    SetFileAccessor(gDefaultAccessor);
}

void FinishFileAccessorModule()
{
    SetFileAccessor(nullptr);
    TFileAccessor* accessor = std::exchange(gDefaultAccessor, nullptr);
    Free(accessor);
}

}  // namespace kov
