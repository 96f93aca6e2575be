// qyFileUtilsEx - folder listings, one file's parameters, attributes and file times.
#include "qyFileUtilsEx.h"
#include "OsText.h"
#include "qxFileUtils.h"
#include "qxLists.h"
#include <cerrno>
#include <climits>
#include <ctime>
#include <string>
#include <unistd.h>

namespace kov {

namespace {

// File times count steps of 100 nanoseconds.
constexpr int64_t kFileTicksPerSecond = 10000000;
constexpr int64_t kFileTicksPerMs = 10000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochInFileTime = 11644473600;

void FillFileParams(const TFindData& data, TFileParams& params)
{
    params.Name = data.Name;
    // A 1-based position within Name, which is what GetExt expects; a name without an extension
    // gets its length plus 1.
    params.ExtPos = uint32_t(GetExtPos(data.Name));
    params.ShortName = data.ShortName.empty() ? data.Name : data.ShortName;
    params.Attributes = uint16_t(data.Attributes);
    params.IsFolder = data.Attributes & FILE_ATTRIBUTE_DIRECTORY;
    params.Size = params.IsFolder ? 0 : data.Size;
    params.SizeOnDisk = params.Size;
    // The conversions leave their target alone when they fail, so clearing first keeps an earlier
    // entry's time from showing up in a reused params.
    params.Created = params.Accessed = params.Modified = TSystemTime{};
    FileTimeToLocalSystemTime(data.Created, params.Created);
    FileTimeToLocalSystemTime(data.Accessed, params.Accessed);
    FileTimeToLocalSystemTime(data.Modified, params.Modified);
}

bool IsDotEntry(const UnicodeString& name)
{
    return name == u"." || name == u"..";
}

// Closes a search however the listing ends.
class TSearchCloser {
public:
    // Takes over the handle. EnumFolder relies on the destructor when its callback throws, and
    // copying is barred because two owners would close the search twice.
    explicit TSearchCloser(TFindHandle h) : FHandle(h) {}
    ~TSearchCloser() { FileAPI->FindClose(FHandle); }
    TSearchCloser(const TSearchCloser&) = delete;
    TSearchCloser& operator=(const TSearchCloser&) = delete;

private:
    TFindHandle FHandle;
};

bool IsValidLocalTime(const TSystemTime& t)
{
    static constexpr uint8_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.Year < 1601 || t.Year > 30827 || t.Month < 1 || t.Month > 12 || t.Day < 1 ||
        t.Hour > 23 || t.Minute > 59 || t.Second > 59 || t.Milliseconds > 999)
        return false;
    // The month has been checked by now, so the index stays inside the table.
    if (t.Day > kDays[t.Month - 1])
        return false;
    // The table allows 29 days for February; this line refuses the 29th outside leap years, so
    // 2024-02-29 passes and 2023-02-29 does not.
    return t.Month != 2 || t.Day < 29 || IsLeapYear(t.Year);
}

}  // namespace

UnicodeString TFileInfo::GetExt() const
{
    // For "a.txt" ExtPos is 2 and the result ".txt"; for "abc" it is 4 and the result is empty. An
    // ExtPos of 0 gives the whole name.
    return Params.ExtPos >= 1 ? Params.Name.substr(Params.ExtPos - 1) : Params.Name;
}

// Converts to the local time zone. local is written only after the checks have passed, so a
// caller's preset value survives a failure.
bool FileTimeToLocalSystemTime(TFileTime time, TSystemTime& local)
{
    if (time < 0)
        return false;
    const int64_t unixTicks = time - kUnixEpochInFileTime * kFileTicksPerSecond;
    int64_t seconds = unixTicks / kFileTicksPerSecond;
    int64_t rest = unixTicks % kFileTicksPerSecond;
    // Division rounds towards zero, so times before 1970 leave a negative rest. One tick before
    // 1970 gives 0 seconds and rest -1, corrected to second -1 and rest 9999999, which is 999 ms.
    if (rest < 0) {
        rest += kFileTicksPerSecond;
        --seconds;
    }
    const time_t t = time_t(seconds);
    tm parts{};
    if (!localtime_r(&t, &parts) || parts.tm_year + 1900 > 30827)
        return false;
    local.Year = uint16_t(parts.tm_year + 1900);
    local.Month = uint16_t(parts.tm_mon + 1);
    local.DayOfWeek = uint16_t(parts.tm_wday);
    local.Day = uint16_t(parts.tm_mday);
    local.Hour = uint16_t(parts.tm_hour);
    local.Minute = uint16_t(parts.tm_min);
    local.Second = uint16_t(std::min(parts.tm_sec, 59));  // a leap second counts as :59
    // Ticks below a millisecond are dropped, so a time converted there and back can come out
    // slightly earlier.
    local.Milliseconds = uint16_t(rest / kFileTicksPerMs);
    return true;
}

bool LocalSystemTimeToFileTime(const TSystemTime& local, TFileTime& time)
{
    // mktime would quietly turn 30 February into a day in March, so fields out of range are
    // refused first.
    if (!IsValidLocalTime(local))
        return false;
    tm parts{};
    parts.tm_year = local.Year - 1900;
    parts.tm_mon = local.Month - 1;
    parts.tm_mday = local.Day;
    parts.tm_hour = local.Hour;
    parts.tm_min = local.Minute;
    parts.tm_sec = local.Second;
    parts.tm_isdst = -1;  // the zone's rules decide
    const time_t t = mktime(&parts);
    // mktime returns -1 for failure and also for the second before 1970 began in UTC, so the value
    // alone proves nothing. It is accepted when the local date is 31 December 1969.
    if (t == time_t(-1) && !(parts.tm_year == 69 && parts.tm_mon == 11 && parts.tm_mday == 31))
        return false;
    // 1970-01-01 00:00:00.000 UTC has t = 0 and gives 116444736000000000 ticks; 5 ms more add
    // 50000.
    const int64_t ticks = (int64_t(t) + kUnixEpochInFileTime) * kFileTicksPerSecond +
                          int64_t(local.Milliseconds) * kFileTicksPerMs;
    if (ticks < 0)
        return false;  // before file times begin
    time = ticks;
    return true;
}

bool GetFileAttr(const UnicodeString& path, uint16_t& attributes)
{
    // When the direct query fails, the entry found by a search may still supply the attributes.
    uint32_t a = FileAPI->GetFileAttributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) {
        TFindData data;
        TFindHandle h = FileAPI->FindFirstFile(path, data);
        if (!h)
            return false;
        FileAPI->FindClose(h);
        a = data.Attributes;
    }
    attributes = uint16_t(a);
    return true;
}

bool SetFileAttr(const UnicodeString& path, uint16_t attributes)
{
    return FileAPI->SetFileAttributes(path, attributes);
}

bool SetFileTimes(const UnicodeString& path, const TSystemTime& created,
                  const TSystemTime& accessed, const TSystemTime& modified)
{
    uint16_t attributes = 0;
    if (!GetFileAttr(path, attributes))
        return false;
    // A folder can be opened as a handle only with the backup flag, so its kind has to be known
    // first.
    const uint32_t flags = (attributes & FILE_ATTRIBUTE_DIRECTORY)
                               ? FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL
                               : FILE_ATTRIBUTE_NORMAL;
    const THandle h =
        FileAPI->CreateFile(path, GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            OPEN_EXISTING, flags);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // A failed conversion leaves its 0 in place, so an invalid time, such as an all-zero
    // TSystemTime, means that this one is not changed.
    TFileTime c = 0, a = 0, m = 0;  // 0: leave as it is
    LocalSystemTimeToFileTime(created, c);
    LocalSystemTimeToFileTime(accessed, a);
    LocalSystemTimeToFileTime(modified, m);
    const bool set = TFileAPI::SetFileTime(h, c, a, m);
    // Closed in a statement of its own, so that a failed SetFileTime does not skip it.
    const bool closed = FileAPI->CloseHandle(h);
    return set && closed;
}

bool GetFileParams(const UnicodeString& path, TFileParams& params)
{
    TFindData data;
    TFindHandle h = FileAPI->FindFirstFile(path, data);
    if (!h)
        return false;
    FileAPI->FindClose(h);
    if (IsDotEntry(data.Name))
        return false;
    FillFileParams(data, params);
    return true;
}

int32_t EnumFolder(const UnicodeString& folder, const UnicodeString& mask,
                   const TEnumFolderCallback& callback)
{
    TFindData data;
    TFindHandle h = FileAPI->FindFirstFile(ConcatPath(folder, mask), data);
    if (!h) {
        // Saved at once, because the DirectoryExists call below can change errno.
        const int err = errno;
        switch (err) {
        case ENOENT:
            // Nothing matches in a folder that is there; else the folder is missing.
            if (DirectoryExists(folder))
                return 0;
            throw EFolderNotFound(err);
        case ENOTDIR: throw EFolderNotFound(err);
        case EACCES: throw EFolderAccessDenied(err);
        default: throw EFolderError(folder);
        }
    }
    TSearchCloser closer(h);
    int32_t count = 0;
    bool stop = false;
    TFileParams params;
    do {
        if (IsDotEntry(data.Name))
            continue;
        // One params object serves the whole listing, so a callback must copy what it wants to
        // keep.
        FillFileParams(data, params);
        if (!callback)
            ++count;
        else if (callback(count, params, stop))
            ++count;
    } while (!stop && FileAPI->FindNextFile(h, data));
    // FindNextFile returns false at the end of the folder and on failure alike; errno 0 is taken
    // as the normal end. After a stop it was not called, so errno is not looked at.
    if (!stop && errno != 0) {
        const int err = errno;
        switch (err) {
        case ENOENT:
        case ENOTDIR: throw EFolderNotFound(err);
        case EACCES: throw EFolderAccessDenied(err);
        default: throw EFolderError(err);
        }
    }
    return count;
}

int32_t ListFolderItems(const UnicodeString& folder, TList& list)
{
    return ListFolderItemsByMask(folder, u"*.*", list);
}

int32_t ListFolderItemsByMask(const UnicodeString& folder, const UnicodeString& mask,
                              TList& list)
{
    return EnumFolder(folder, mask, [&list](int32_t count, const TFileParams& params, bool& stop) {
        auto* info = new TFileInfo;
        info->Params = params;
        // Counts from 0 within this listing, so it differs from the place in list if the list
        // already held items.
        info->Index = count;
        info->IsFile = !params.IsFolder;
        // Once added, the object is no longer freed here and belongs with the list. A refused one
        // is freed and, through the false result, not counted.
        if (list.Add(info) < 0) {
            Free(info);  // the list is full: the listing ends here
            stop = true;
            return false;
        }
        return true;
    });
}

bool ResolveReparsePoint(const UnicodeString& path, UnicodeString& target, bool& isJunction)
{
    isJunction = false;
    const uint32_t attributes = FileAPI->GetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    const std::string os = TFileAPI::OsPath(path);
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(os.c_str(), link.data(), link.size());
    // readlink adds no terminator and cuts a long target silently, so a completely filled buffer
    // is treated as a failure.
    if (n <= 0 || size_t(n) >= link.size())
        return false;
    link.resize(size_t(n));
    target = FromOsText(link);
    // A relative target counts from the folder that holds the link, not from the current one: for
    // a link "/a/b/l" to "../c" the base is "/a/b".
    if (target[0] != u'/')
        target = ResolveRelative(ExtractFilePath(FromOsText(os), false), target, PathDelim);
    return true;
}

}  // namespace kov
