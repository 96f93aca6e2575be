// qxFileUnzipper - unpacks every entry of a zip file into a destination folder.
#include "qxFileUnzipper.h"
#include "OsText.h"
#include "qxArchive.h"
#include "qxCaseFolding.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxTextScanner2.h"
#include "qxZipTypes.h"
#include "qyExceptions.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyZipArchiver.h"
#include "winFileAPI.h"
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kov {

namespace {

constexpr int32_t kUnzipperCopyChunk = 1048576;
// Tries at a free temporary name before giving up (names are unique per process already).
constexpr int kUnzipperTempTries = 100;

// Whether an archive path stays below the folder it is unpacked into: no empty, "." or ".."
// component (so no absolute name either), no NUL.
bool UnzipperPathStaysInside(const UnicodeString& path)
{
    size_t start = 0;
    for (;;) {
        const size_t sep = path.find_first_of(u"\\/", start);
        const UnicodeString part = path.substr(start, sep == UnicodeString::npos ? sep : sep - start);
        if (part.empty() || part == u"." || part == u".." ||
            part.find(u'\0') != UnicodeString::npos)
            return false;
        if (sep == UnicodeString::npos)
            return true;
        start = sep + 1;
    }
}

// The names of an archive path (checked by UnzipperPathStaysInside) as the system spells them.
std::vector<std::string> UnzipperPathNames(const UnicodeString& path)
{
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        const size_t sep = path.find_first_of(u"\\/", start);
        names.push_back(
            ToOsText(path.substr(start, sep == UnicodeString::npos ? sep : sep - start)));
        if (sep == UnicodeString::npos)
            return names;
        start = sep + 1;
    }
}

void CollectUnzipperItems(TArchItem& folder, std::vector<TArchItem*>& files,
                          std::vector<TArchItem*>& folders)
{
    for (int32_t i = 0; i < folder.GetCount(); ++i) {
        TArchItem* item = folder.GetItem(i);
        if (item->IsFolder()) {
            folders.push_back(item);
            CollectUnzipperItems(*item, files, folders);
        } else {
            files.push_back(item);
        }
    }
}

[[noreturn]] void ThrowUnzipperFileError(const char* what, const std::string& path, int err)
{
    EFileError e(fmt::format("{} \"{}\": {}", what, path, SystemErrorText(err)));
    e.ErrorCode = err;
    throw e;
}

// a * b, or INT64_MAX where that does not fit (both not negative).
int64_t UnzipperSaturatedProduct(int64_t a, int64_t b)
{
    if (a <= 0 || b <= 0)
        return 0;
    return a > INT64_MAX / b ? INT64_MAX : a * b;
}

// An open descriptor, closed with its holder.
class TUnzipperFd {
public:
    TUnzipperFd() = default;
    explicit TUnzipperFd(int fd) : FFd(fd) {}
    TUnzipperFd(TUnzipperFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    TUnzipperFd& operator=(TUnzipperFd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            FFd = std::exchange(other.FFd, -1);
        }
        return *this;
    }
    TUnzipperFd(const TUnzipperFd&) = delete;
    TUnzipperFd& operator=(const TUnzipperFd&) = delete;
    ~TUnzipperFd() { Reset(); }

    int Get() const { return FFd; }
    // Closes now; the error of close (a write that failed late), 0 when it went well.
    int Close()
    {
        const int fd = std::exchange(FFd, -1);
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }
    void Reset() { Close(); }

private:
    int FFd = -1;
};

// The entry of the folder open as folder whose name matches name without regard to case, the
// first in byte order (as the system's own lookup picks); empty when none.
std::string UnzipperNameIgnoringCase(int folder, const std::string& name)
{
    const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return {};
    DIR* dir = fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return {};
    }
    // The copy shares its reading position with the folder's descriptor: start from the top.
    rewinddir(dir);
    const UnicodeString wanted = FromOsText(name);
    std::string best;
    while (const dirent* e = readdir(dir)) {
        const std::string_view entry(e->d_name);
        if (entry == "." || entry == "..")
            continue;
        if ((best.empty() || entry < best) && SameText(FromOsText(entry), wanted))
            best = entry;
    }
    closedir(dir);
    return best;
}

// The folders below the destination, entered one name at a time with O_NOFOLLOW: a link put
// there before (or swapped in while the archive is unpacked) is refused, never followed, so
// nothing is written outside the destination whatever the folder holds.
class TUnzipperFolders {
public:
    // The destination itself is the caller's choice and may be reached through links.
    explicit TUnzipperFolders(const UnicodeString& dest) : FShown(ToOsText(dest))
    {
        if (!ForceDirectories(dest))
            throw EFileError(fmt::format("Cannot create the folder \"{}\"", FShown));
        const std::string os = TFileAPI::OsPath(dest);
        FRoot = TUnzipperFd(::open(os.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (FRoot.Get() < 0)
            ThrowUnzipperFileError("Cannot open the folder", FShown, errno);
    }

    // The folder of the first count names, made where missing; the descriptor is borrowed
    // until the next call. Raises EArchiveError when a name on the way is a link or a file.
    int Open(const std::vector<std::string>& names, size_t count, const UnicodeString& entry)
    {
        if (count == 0)
            return FRoot.Get();
        if (FLast.Get() >= 0 && FLastNames.size() == count &&
            std::equal(FLastNames.begin(), FLastNames.end(), names.begin()))
            return FLast.Get();
        FLast.Reset();
        FLastNames.clear();
        TUnzipperFd current;
        int at = FRoot.Get();
        std::string shown = FShown;
        for (size_t i = 0; i < count; ++i) {
            shown += '/';
            shown += names[i];
            current = TUnzipperFd(OpenChild(at, names[i], shown, entry));
            at = current.Get();
        }
        FLast = std::move(current);
        FLastNames.assign(names.begin(), names.begin() + ptrdiff_t(count));
        return FLast.Get();
    }

    const std::string& Shown() const { return FShown; }

private:
    static int OpenChild(int parent, std::string name, const std::string& shown,
                         const UnicodeString& entry)
    {
        for (int round = 0; round < 3; ++round) {
            const int fd =
                openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0)
                return fd;
            const int err = errno;
            if (err == ELOOP || err == ENOTDIR) {
                struct stat st {};
                const bool link = fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                  S_ISLNK(st.st_mode);
                throw EArchiveError(fmt::format(
                    "The entry \"{}\" would be written {}: \"{}\" is {}", ToOsText(entry),
                    link ? "outside the destination folder" : "into a file", shown,
                    link ? "a link" : "not a folder"));
            }
            if (err != ENOENT)
                ThrowUnzipperFileError("Cannot open the folder", shown, err);
            // A folder of that name in another case is the one meant: paths are looked up so
            // throughout the system.
            if (round == 0) {
                std::string other = UnzipperNameIgnoringCase(parent, name);
                if (!other.empty() && other != name) {
                    name = std::move(other);
                    continue;
                }
            }
            if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
                ThrowUnzipperFileError("Cannot create the folder", shown, errno);
        }
        ThrowUnzipperFileError("Cannot open the folder", shown, ENOENT);
    }

    std::string FShown;
    TUnzipperFd FRoot;
    std::vector<std::string> FLastNames;
    TUnzipperFd FLast;
};

// A file written under a temporary name beside its target, waiting for its entry's check.
struct TUnzipperPending {
    TArchItem* Item = nullptr;
    TUnzipperFd Folder;
    std::string Temp, Name, Shown;
};

// Creates a new, empty temporary file in folder; its name goes to temp.
TUnzipperFd CreateUnzipperTemp(int folder, const std::string& shownFolder, std::string& temp)
{
    static std::atomic<uint32_t> counter{0};
    for (int tries = 0;; ++tries) {
        std::string name = fmt::format(".kovunzip-{}-{}.tmp", long(getpid()), counter.fetch_add(1));
        const int fd = openat(folder, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temp = std::move(name);
            return TUnzipperFd(fd);
        }
        if (errno != EEXIST || tries >= kUnzipperTempTries)
            ThrowUnzipperFileError("Cannot create a file in", shownFolder, errno);
    }
}

void WriteUnzipperBytes(int fd, const uint8_t* data, size_t count, const std::string& shown)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowUnzipperFileError("Cannot write", shown, errno);
        }
        data += n;
        count -= size_t(n);
    }
}

// Puts the checked file in place; an existing regular file of that name keeps its
// permissions. A link of that name is replaced, not followed.
void CommitUnzipperFile(TUnzipperPending& p)
{
    const int dir = p.Folder.Get();
    struct stat st {};
    if (fstatat(dir, p.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        fchmodat(dir, p.Temp.c_str(), st.st_mode & 07777, 0);
    if (renameat(dir, p.Temp.c_str(), dir, p.Name.c_str()) != 0) {
        const int err = errno;
        unlinkat(dir, p.Temp.c_str(), 0);
        ThrowUnzipperFileError("Cannot put in place", p.Shown, err);
    }
}

}  // namespace

TRef<TStream> TFileUnzipper::OpenInputStream(const UnicodeString& fileName)
{
    if (SourceStream)
        return SourceStream;
    return New<TFileStream>(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

void TFileUnzipper::UnzipToFolder(const UnicodeString& archiveName,
                                  const UnicodeString& destFolder)
{
    TRef<TStream> input = OpenInputStream(archiveName);
    const std::string shownArchive = ToOsText(archiveName);
    const int64_t archiveSize = input->GetSize();
    // An empty stream opens as a new archive; here it is input that holds nothing to unpack.
    if (archiveSize <= 0)
        throw EArchiveBroken(fmt::format("\"{}\" is empty, not a zip archive", shownArchive));
    auto callBack = New<TDefaultCallBack>();
    auto archive = New<TZipArchive>();
    archive->SetStream(input.Get());
    archive->CallBack = callBack.Get();
    archive->Open();
    // Neither a directory nor a single local header: the rescue scan found nothing to rescue.
    if (archive->Structure().Entries.empty() && archive->Structure().BlockOffset < 0)
        throw EArchiveBroken(fmt::format("\"{}\" is not a zip archive", shownArchive));

    std::vector<TArchItem*> files, folders;
    CollectUnzipperItems(*archive, files, folders);
    // Refused before anything is written: a name must not lead out of the folder.
    for (const auto* list : {&folders, &files})
        for (TArchItem* item : *list)
            if (!UnzipperPathStaysInside(item->FullPath))
                throw EArchiveError(fmt::format(
                    "The entry \"{}\" would be written outside the destination folder",
                    ToOsText(item->FullPath)));

    // The extraction hands over no more than each entry's declared size, so the declared sizes
    // bound what is written: a bomb is refused here, before a byte of it is on disk.
    int64_t declared = 0;
    for (TArchItem* item : files) {
        const int64_t size = std::max<int64_t>(item->Size, 0);
        declared = size > INT64_MAX / 2 - declared ? INT64_MAX / 2 : declared + size;
    }
    if (declared > MaxTotalSize)
        throw EArchiveError(fmt::format(
            "\"{}\" would unpack to {} bytes, more than the total-output limit of {} bytes",
            shownArchive, declared, MaxTotalSize));
    const int64_t byRatio = UnzipperSaturatedProduct(archiveSize, MaxRatio);
    if (declared > kUnzipRatioAllowance && declared - kUnzipRatioAllowance > byRatio)
        throw EArchiveError(fmt::format(
            "\"{}\" would unpack to {} bytes from {} bytes, more than the compression-ratio "
            "limit of {} to 1 allows",
            shownArchive, declared, archiveSize, MaxRatio));

    TUnzipperFolders tree(destFolder);
    const UnicodeString dest = IncludeTrailingBackslash(destFolder);
    const auto outputPath = [&](const TArchItem& item) {
        UnicodeString path = item.FullPath;
        std::replace(path.begin(), path.end(), u'\\', PathDelim);
        return dest + path;
    };
    // Every folder is made (or found) before any file is written, so that a link or a file on
    // the way of any entry refuses the archive while nothing of it is on disk yet.
    for (TArchItem* folder : folders) {
        const std::vector<std::string> names = UnzipperPathNames(folder->FullPath);
        tree.Open(names, names.size(), folder->FullPath);
    }
    for (TArchItem* file : files) {
        const std::vector<std::string> names = UnzipperPathNames(file->FullPath);
        tree.Open(names, names.size() - 1, file->FullPath);
    }

    const auto failed = [](TDefaultCallBack& cb, const UnicodeString& message) {
        throw EArchiveError(ToOsText(cb.Item->FullPath) + ": " + ToOsText(message));
    };
    callBack->OnDataError = failed;
    callBack->OnHeaderError = failed;
    std::optional<TUnzipperPending> pending;
    callBack->OnDataChecked = [&](TDefaultCallBack& cb) {
        if (!pending)
            return;  // cancelled before it was written
        KOV_ASSERT(pending->Item == cb.Item);
        CommitUnzipperFile(*pending);
        pending.reset();
    };
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kUnzipperCopyChunk]);
    int32_t index = 0;
    int64_t written = 0;
    callBack->OnPutData = [&](TDefaultCallBack& cb, TStream& source) {
        const UnicodeString path = outputPath(*cb.Item);
        bool cancel = false;
        if (OnFileProgress)
            OnFileProgress(*this, path, index++, int32_t(files.size()), cancel);
        if (cancel) {
            cb.SetAborted(true);
            return;
        }
        const std::vector<std::string> names = UnzipperPathNames(cb.Item->FullPath);
        const int folder = tree.Open(names, names.size() - 1, cb.Item->FullPath);
        pending.emplace();
        pending->Item = cb.Item;
        pending->Folder = TUnzipperFd(fcntl(folder, F_DUPFD_CLOEXEC, 0));
        pending->Name = names.back();
        pending->Shown = ToOsText(path);
        if (pending->Folder.Get() < 0)
            ThrowUnzipperFileError("Cannot open the folder of", pending->Shown, errno);
        const std::string shownFolder = ToOsText(ExtractFilePath(path, false));
        TUnzipperFd out = CreateUnzipperTemp(pending->Folder.Get(), shownFolder, pending->Temp);
        const std::span<uint8_t> buf(chunk.get(), kUnzipperCopyChunk);
        for (int64_t left = cb.Item->Size; left > 0;) {
            const int32_t got =
                source.Read(buf, int32_t(std::min<int64_t>(left, kUnzipperCopyChunk)));
            if (got <= 0)
                break;
            written += got;
            // The sizes were checked before; this holds should an entry still give more.
            if (written > MaxTotalSize)
                throw EArchiveError(fmt::format(
                    "\"{}\" unpacks to more than the total-output limit of {} bytes",
                    shownArchive, MaxTotalSize));
            WriteUnzipperBytes(out.Get(), buf.data(), size_t(got), pending->Shown);
            left -= got;
        }
        if (const int err = out.Close())
            ThrowUnzipperFileError("Cannot write", pending->Shown, err);
    };
    archive->Select();
    try {
        archive->Extract();
    } catch (...) {
        // The entry that failed leaves nothing behind; what stood under its name stays.
        if (pending && !pending->Temp.empty())
            unlinkat(pending->Folder.Get(), pending->Temp.c_str(), 0);
        throw;
    }
}

bool LoadTextFileLines(const UnicodeString& fileName, TStringList& list)
{
    TRef<TFileStream> in = OpenFileStreamRead(fileName);
    if (!in)
        return false;
    TRef<TTextScanner> scanner = OpenTextScanner(in.Get(), false);
    scanner->Reset();
    int64_t start = 0, length = 0;
    while (ReadLine(*scanner, start, length)) {
        UnicodeString line;
        scanner->GetText(start, length, line);
        list.Add(line);
    }
    return true;
}

}  // namespace kov
