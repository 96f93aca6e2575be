// qyFileUtils - file handles, their errors, and the system's path and file helpers.
#include "qyFileUtils.h"
#include "OsText.h"
#include "qxCaseFolding.h"
#include "qyStringUtils.h"
#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace kov {

// ---- Errors ----

EFileError::EFileError() : EFileError(errno) {}

// The default constructor hands errno to this one, so an error without arguments must be made
// straight after the failed call, before anything else can change errno. The throw sites of the
// handle primitives keep to that.
EFileError::EFileError(int errorCode)
    : TCommonException(std::string_view(SystemErrorText(errorCode))), ErrorCode(errorCode)
{
}

EFileError::EFileError(UnicodeString message) : TCommonException(std::move(message)) {}

EFileError::EFileError(std::string_view utf8Message) : TCommonException(utf8Message) {}

// ---- Handle primitives ----

namespace {

// Fits a request to the buffer and returns the byte count to move. offset is in and out: a
// negative one becomes 0 in the caller's variable, and count is not shortened for it. With a
// buffer of 10, offset 8 and count 5 give 2; offset -3 and count 5 give offset 0 and 5 bytes.
int32_t ClipFileBuffer(size_t bufferSize, int32_t& offset, int32_t count)
{
    if (offset < 0)
        offset = 0;
    // Must come before the subtraction below, which is unsigned and would wrap to a huge value for
    // an offset past the end.
    if (size_t(offset) >= bufferSize || count <= 0)
        return 0;
    return int32_t(std::min<size_t>(size_t(count), bufferSize - size_t(offset)));
}

}  // namespace

THandle FileOpen(const UnicodeString& name, uint32_t access, uint32_t shareMode,
                 uint32_t creation)
{
    const THandle h = FileAPI->CreateFile(name, access, shareMode, creation,
                                          FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE)
        throw EFileOpenError(name);
    return h;
}

int64_t FileSeek(THandle handle, int64_t offset, uint32_t origin)
{
    const int64_t pos = TFileAPI::SetFilePointer(handle, offset, origin);
    if (pos == -1)
        throw EFileSeekError();
    return pos;
}

int64_t FileSize(THandle handle)
{
    const int64_t size = FileAPI->GetFileSize(handle);
    if (size == -1)
        throw EFileError();
    return size;
}

void FileSetSize(THandle handle, int64_t size)
{
    // A move by 0 from the current position changes nothing and reports where the handle stands.
    const int64_t remembered = TFileAPI::SetFilePointer(handle, 0, FILE_CURRENT);
    // The steps run in this order and stop at the first failure, so errno still belongs to the
    // step that failed. The old position is restored even when it lies past the new end: at
    // position 100, a cut to 40 bytes leaves the handle at 100. After a failure the handle may be
    // left at size.
    if (remembered == -1 || TFileAPI::SetFilePointer(handle, size, FILE_BEGIN) == -1 ||
        !TFileAPI::SetEndOfFile(handle) ||
        TFileAPI::SetFilePointer(handle, remembered, FILE_BEGIN) == -1)
        throw EFileAccessError();
}

// Unlike FileSetSize, this does not ask for the old position; the caller names the one to end at.
void FileTruncate(THandle handle, int64_t size, int64_t newPosition)
{
    if (TFileAPI::SetFilePointer(handle, size, FILE_BEGIN) == -1 ||
        !TFileAPI::SetEndOfFile(handle) ||
        TFileAPI::SetFilePointer(handle, newPosition, FILE_BEGIN) == -1)
        throw EFileAccessError();
}

int32_t FileRead(THandle handle, std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    // This call may correct offset, so the buffer address below has to be worked out after it.
    const int32_t n = ClipFileBuffer(buffer.size(), offset, count);
    // An empty request returns 0 without a system call, so a result of 0 means end of file only
    // when the request had room and a positive count.
    if (n <= 0)
        return 0;
    uint32_t got = 0;
    if (!TFileAPI::ReadFile(handle, buffer.data() + offset, uint32_t(n), got))
        throw EFileReadError();
    return int32_t(got);
}

int32_t FileWrite(THandle handle, std::span<const uint8_t> buffer, int32_t offset,
                  int32_t count)
{
    const int32_t n = ClipFileBuffer(buffer.size(), offset, count);
    if (n <= 0)
        return 0;
    uint32_t put = 0;
    if (!TFileAPI::WriteFile(handle, buffer.data() + offset, uint32_t(n), put))
        throw EFileWriteError();
    // A short write raises nothing; the returned count is the only sign of it, so a caller that
    // needs all bytes written must compare.
    return int32_t(put);
}

void FileClose(THandle handle)
{
    if (!FileAPI->CloseHandle(handle))
        throw EFileAccessError();
}

// ---- Path strings ----

namespace {

// 0-based index of the last separator in path[0, end), or npos.
size_t LastPathDelimiterBefore(const UnicodeString& path, size_t end)
{
    // i stands one past the character under test, which lets the unsigned counter stop at 0
    // instead of wrapping. For "a/b/c" and end 4 the first test hits path[3] and returns 3.
    for (size_t i = std::min(end, path.size()); i > 0; --i)
        if (IsPathDelimiter(path[i - 1]))
            return i - 1;
    return UnicodeString::npos;
}

// Upper case with one separator, for comparing paths.
UnicodeString ComparablePathText(const UnicodeString& path)
{
    // ExtractRelativePath cuts the original target at positions found in this text, so each
    // character has to keep its place; the separator swap is one for one.
    UnicodeString s = UpperCase(path);
    std::replace(s.begin(), s.end(), u'\\', u'/');
    return s;
}

}  // namespace

UnicodeString IncludeTrailingBackslash(const UnicodeString& path)
{
    if (!path.empty() && IsPathDelimiter(path.back()))
        return path;
    return path + PathDelim;
}

UnicodeString ExcludeTrailingBackslash(const UnicodeString& path)
{
    // Only one separator goes: "a//" becomes "a/", and "/" becomes empty. Callers that may be
    // given the root have to expect the empty result.
    if (!path.empty() && IsPathDelimiter(path.back()))
        return path.substr(0, path.size() - 1);
    return path;
}

int32_t PathRootLength(const UnicodeString& path)
{
    // The drive root is the letter and the colon alone; a separator after it is not counted, so
    // "C:/x" gives 2.
    if (path.size() >= 2 && path[1] == u':' &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')))
        return 2;
    // The shortest share, "\\a\b", has 5 characters. In "\\srv\pub\x" the server name ends at
    // index 5 and the share name at index 9, so the root length is 9. The two leading characters
    // must be backslashes; a path starting with "//" falls through to the "/" case and gives 1.
    if (path.size() > 4 && path[0] == u'\\' && path[1] == u'\\') {
        size_t serverEnd = 2;
        while (serverEnd < path.size() && !IsPathDelimiter(path[serverEnd]))
            ++serverEnd;
        if (serverEnd > 2 && serverEnd + 1 < path.size()) {
            size_t shareEnd = serverEnd + 1;
            while (shareEnd < path.size() && !IsPathDelimiter(path[shareEnd]))
                ++shareEnd;
            if (shareEnd > serverEnd + 1)
                return int32_t(shareEnd);
        }
        // Two backslashes without both a server and a share name are no root at all.
        return 0;
    }
    if (!path.empty() && path[0] == u'/')
        return 1;
    return 0;
}

UnicodeString ExtractRoot(const UnicodeString& path)
{
    return path.substr(0, size_t(PathRootLength(path)));
}

UnicodeString ExtractFilePath(const UnicodeString& path, bool withBackslash)
{
    // Without this guard, size() - 1 below would wrap for an empty path.
    if (path.empty())
        return {};
    // Leaving the last character out of the search is what ignores a trailing separator: "a/b/"
    // gives "a/" or "a", the same as "a/b". For "/x" the separator is at 0, so the result is "/"
    // with it and empty without it; "/" itself gives empty either way.
    const size_t at = LastPathDelimiterBefore(path, path.size() - 1);
    if (at == UnicodeString::npos)
        return {};
    return path.substr(0, withBackslash ? at + 1 : at);
}

UnicodeString ExtractFileName(const UnicodeString& path)
{
    if (path.empty())
        return {};
    // end drops a trailing separator before the search, so "a/b/" yields "b" and "/" yields an
    // empty name.
    const size_t end = IsPathDelimiter(path.back()) ? path.size() - 1 : path.size();
    const size_t at = LastPathDelimiterBefore(path, end);
    const size_t start = at == UnicodeString::npos ? 0 : at + 1;
    return path.substr(start, end - start);
}

int32_t GetExtPos(const UnicodeString& path)
{
    // Scans from the end and stops at a separator, so a dot in a folder name does not count:
    // "a.b/c" gives 6, its length plus 1. "x.tar.gz" gives 6 as well, for the last dot. In ".rc"
    // the dot is at 1, so the whole name is the extension.
    for (size_t i = path.size(); i > 0; --i) {
        if (path[i - 1] == u'.')
            return int32_t(i);
        if (IsPathDelimiter(path[i - 1]))
            break;
    }
    return int32_t(path.size()) + 1;
}

UnicodeString ExtractFileExt(const UnicodeString& path)
{
    // With no extension the start equals the length, which substr accepts and answers with an
    // empty string.
    return path.substr(size_t(GetExtPos(path)) - 1);
}

UnicodeString ChangeFileExt(const UnicodeString& path, const UnicodeString& ext)
{
    UnicodeString result = path.substr(0, size_t(GetExtPos(path)) - 1);
    if (!ext.empty() && ext[0] != u'.')
        result += u'.';
    return result + ext;
}

UnicodeString ConcatPath(const UnicodeString& a, const UnicodeString& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const bool aEnds = IsPathDelimiter(a.back());
    const bool bStarts = IsPathDelimiter(b.front());
    if (aEnds && bStarts)
        return a + b.substr(1);
    if (aEnds || bStarts)
        return a + b;
    return a + PathDelim + b;
}

// Finds the common start, backs up to a whole folder name, writes one "../" for each base folder
// left over, then adds the rest of the target. Base "/a/b" and target "/a/c/d.txt" agree on "/a/",
// leaving "b/" in the base, so the result is "../c/d.txt".
UnicodeString ExtractRelativePath(const UnicodeString& baseFolder, const UnicodeString& target)
{
    const UnicodeString base = ComparablePathText(IncludeTrailingBackslash(baseFolder));
    const UnicodeString cmp = ComparablePathText(target);
    const int32_t root = PathRootLength(base);
    if (root == 0 || base.compare(0, size_t(root), cmp, 0, size_t(root)) != 0 ||
        PathRootLength(cmp) != root)
        return target;
    size_t i = 0;
    while (i < base.size() && i < cmp.size() && base[i] == cmp[i])
        ++i;
    // The match may end inside a name, as with "/ab/" and "/ac", which share "/a". Going back to
    // the separator keeps half a name from counting as a common folder.
    size_t lastSep = LastPathDelimiterBefore(base, i);
    // For base "/a/b/" and target "/a" the match ends on the separator after "/a"; taking it gives
    // "../". When the target is the base folder itself the result is empty.
    if (i == cmp.size() && i < base.size() && base[i] == u'/')
        lastSep = i;  // the target is the folder itself or one above it
    UnicodeString result;
    for (size_t j = lastSep + 1; j < base.size(); ++j)
        if (base[j] == u'/')
            result += u"../";
    // The rest is cut from target and not from its comparable form, so the caller's case and
    // separators survive.
    if (lastSep + 1 < target.size())
        result += target.substr(lastSep + 1);
    return result;
}

bool SameFileName(const UnicodeString& a, const UnicodeString& b)
{
    return SameText(a, b);
}

UnicodeString FoldCaseFileName(const UnicodeString& path)
{
    return FoldCasePart(path, 1, int32_t(path.size()));
}

// ---- File system ----

bool FileExists(const UnicodeString& path)
{
    // A lookup that fails for whatever reason reads as "does not exist". The failure mark is ruled
    // out before the flag test, because its bits are no attributes.
    const uint32_t a = FileAPI->GetFileAttributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const UnicodeString& path)
{
    const uint32_t a = FileAPI->GetFileAttributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace kov

namespace kov {

TPathStatus GetPathStatus(const UnicodeString& path, TFindData& data)
{
    const UnicodeString p = ExcludeTrailingBackslash(path);
    // A root alone is no entry that a search could report.
    if (p.empty() || int32_t(p.size()) <= PathRootLength(p))
        return psOther;
    TFindHandle h = FileAPI->FindFirstFile(p, data);
    if (h) {
        // Only the first entry matters, and data already holds it, so the search is closed before
        // the result is judged.
        FileAPI->FindClose(h);
        if (data.Attributes & FILE_ATTRIBUTE_DIRECTORY)
            return psFolder;
        // A shorter p means a trailing separator was stripped; a file named that way is reported
        // as psOther.
        return p.size() == path.size() ? psFile : psOther;
    }
    // errno is still that of FindFirstFile, as nothing runs between the failed search and this
    // switch.
    switch (errno) {
    case ENOENT: {
        // The lookup of the parent tells a missing name from a missing folder. A bare name has no
        // parent text and counts as psNotFound.
        const UnicodeString parent = ExtractFilePath(p, true);
        return parent.empty() || DirectoryExists(parent) ? psNotFound : psPathNotFound;
    }
    case ENOTDIR: return psPathNotFound;
    case EACCES: return psAccessDenied;
    default: return psOther;
    }
}

bool ForceDirectories(const UnicodeString& path)
{
    if (path.empty())
        return false;
    if (DirectoryExists(path))
        return true;
    // A path the system cannot take would only be made in part.
    if (ToOsText(path).size() > kMaxOsPathBytes)
        return false;
    // Walk up to the first folder that exists, then make the missing ones downwards; a loop,
    // since a path of thousands of names must not cost thousands of stack frames.
    std::vector<UnicodeString> missing;
    UnicodeString p = ExcludeTrailingBackslash(path);
    for (;;) {
        // For "/a/b/c" with only "/a" present, missing ends up as "/a/b/c", "/a/b", deepest first.
        missing.push_back(p);
        UnicodeString parent = ExtractFilePath(p, false);
        if (parent.empty() && !p.empty() && IsPathDelimiter(p[0]))
            parent = p.substr(0, 1);  // the parent of "/x" is "/"
        // A relative path whose first name does not exist runs out of parents here and gives
        // false, with nothing created yet. The size test also makes sure p shrinks on each round,
        // so the loop ends.
        if (parent.empty() || parent.size() >= p.size())
            return false;
        if (DirectoryExists(parent))
            break;
        p = std::move(parent);
    }
    // Backwards through the list, so each folder's parent exists before it is made. A failure part
    // way leaves the folders already made in place.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!FileAPI->CreateDirectory(*it))
            return false;
    return true;
}

bool RemoveDir(const UnicodeString& path)
{
    const UnicodeString p = IncludeTrailingBackslash(path);
    const uint32_t old = FileAPI->GetFileAttributes(p);
    // Attributes that could not be read are treated like read-only ones: the write below is tried
    // in both cases.
    const bool changed = old == INVALID_FILE_ATTRIBUTES || (old & FILE_ATTRIBUTE_READONLY);
    if (changed && !FileAPI->SetFileAttributes(p, FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (FileAPI->RemoveDirectory(p))
        return true;
    if (changed && old != INVALID_FILE_ATTRIBUTES) {
        // Putting the old attributes back may change errno, so the caller gets the error of the
        // failed removal.
        const int err = errno;
        FileAPI->SetFileAttributes(p, old);
        errno = err;
    }
    return false;
}

namespace {

bool DeleteFolderTree(const UnicodeString& folder, uint32_t attributes)
{
    // A read-only folder here forbids removing what it holds, so it is opened up first.
    if ((attributes & FILE_ATTRIBUTE_READONLY) &&
        !FileAPI->SetFileAttributes(folder, FILE_ATTRIBUTE_DIRECTORY))
        return false;
    TFindData data;
    // If the search cannot start, control falls through to RemoveDirectory, whose result then
    // decides.
    TFindHandle h = FileAPI->FindFirstFile(ConcatPath(folder, u"*"), data);
    if (h) {
        bool ok = true;
        do {
            // continue in a do-while jumps to the condition, so ok is still true and the next
            // entry is fetched.
            if (data.Name == u"." || data.Name == u"..")
                continue;
            const UnicodeString full = ConcatPath(folder, data.Name);
            if (data.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // A link goes, never what it points at: that may lie outside the tree.
                ok = FileAPI->DeleteFile(full);
            } else if (data.Attributes & FILE_ATTRIBUTE_DIRECTORY) {
                // Each level has its own data and search handle, so the inner call does not
                // disturb this listing. One handle stays open per level of depth.
                ok = DeleteFolderTree(full, data.Attributes);
            } else {
                ok = (!(data.Attributes & FILE_ATTRIBUTE_READONLY) ||
                      FileAPI->SetFileAttributes(full, FILE_ATTRIBUTE_NORMAL)) &&
                     FileAPI->DeleteFile(full);
            }
        } while (ok && FileAPI->FindNextFile(h, data));
        FileAPI->FindClose(h);
        if (!ok)
            return false;
    }
    return FileAPI->RemoveDirectory(folder);
}

}  // namespace

bool DeleteFolder(const UnicodeString& path)
{
    if (path.empty())
        return false;
    // A path that ends in a separator makes POSIX lookups follow a link to its folder; without it
    // the link itself can be seen and handled below.
    const UnicodeString folder = ExcludeTrailingBackslash(path);
    const uint32_t attributes = FileAPI->GetFileAttributes(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return FileAPI->DeleteFile(folder);  // a link to a folder: the link alone
    return DeleteFolderTree(folder, attributes);
}

void DeleteFileForced(const UnicodeString& path)
{
    if (FileAPI->DeleteFile(path) || !FileExists(path))
        return;
    const uint32_t old = FileAPI->GetFileAttributes(path);
    if (FileAPI->SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL) && FileAPI->DeleteFile(path))
        return;
    // errno is saved before the restore can overwrite it. It goes into the message only, so error
    // 13 on "/a/f" reads "13 /a/f" and ErrorCode stays 0.
    const int err = errno;
    FileAPI->SetFileAttributes(path, old);
    throw EFileAccessError(FromOsText(fmt::format("{} ", err)) + path);
}

bool RenameFile(const UnicodeString& oldName, const UnicodeString& newName)
{
    return FileAPI->MoveFileEx(oldName, newName, 0);
}

UnicodeString GetCurrentDir(bool withBackslash)
{
    const UnicodeString dir = FileAPI->GetCurrentDirectory();
    return withBackslash ? IncludeTrailingBackslash(dir) : ExcludeTrailingBackslash(dir);
}

bool SetCurrentDir(const UnicodeString& path)
{
    return FileAPI->SetCurrentDirectory(path);
}

// Works from the last name up to the root, putting each stored name in front of result. For "/a/b"
// it finds "b", then "a", and stops at "/", which GetPathStatus reports as psOther; "/" and "a/b"
// are then joined.
UnicodeString GetTrueCasePath(const UnicodeString& prefix, const UnicodeString& path)
{
    UnicodeString result;
    UnicodeString p = path;
    TFindData data;
    for (;;) {
        const TPathStatus status = GetPathStatus(prefix + p, data);
        if (status != psFolder && status != psFile)
            break;
        result = result.empty() ? data.Name : data.Name + PathDelim + result;
        // The separator stays on the parent, so the final join with result needs none added.
        UnicodeString parent = ExtractFilePath(p, true);
        if (parent.size() >= p.size())
            break;
        p = std::move(parent);
        // A relative path is used up without meeting a root; all its names were found, so nothing
        // is left to put in upper case.
        if (p.empty())
            return result;
    }
    return UpperCase(p) + result;
}

}  // namespace kov

namespace kov {

// ---- The program's own file, and the environment ----

UnicodeString ExeName;
UnicodeString AppPath;

// Has to run before ExeName or AppPath is read; until then both are empty. AppPath is cut from
// ExeName, hence the order.
void InitFileUtilsModule()
{
    ExeName = FileAPI->GetModuleFileName(nullptr);
    AppPath = ExtractFilePath(ExeName, true);
}

namespace {

// The value of an environment variable: the exact name first, then any name equal to it
// without case, as names written for a case-blind environment expect.
bool FindEnvironmentValue(const UnicodeString& name, std::string& value)
{
    const std::string os = ToOsText(name);
    // "=" ends the name in an environment entry, so a name that contains one cannot match.
    if (os.empty() || os.find('=') != std::string::npos)
        return false;
    if (const char* v = std::getenv(os.c_str())) {
        value = v;
        return true;
    }
    for (char** e = environ; e && *e; ++e) {
        // The first "=" splits the entry, so a value may hold more of them: "A=b=c" gives "b=c".
        // If several names differ only in case, the first in environ order wins.
        const char* eq = std::strchr(*e, '=');
        if (eq && SameText(FromOsText(std::string_view(*e, size_t(eq - *e))), name)) {
            value = eq + 1;
            return true;
        }
    }
    return false;
}

}  // namespace

UnicodeString ExpandEnvVar(const UnicodeString& name)
{
    // A lone "%" would pass as both opening and closing sign and make size() - 2 below wrap, so it
    // is turned away first.
    if (name.empty() || name == u"%")
        return {};
    const bool opens = name.front() == u'%';
    const bool closes = name.back() == u'%';
    // A bare name is wrapped and sent through once more; the second pass has both signs, so it
    // goes no deeper.
    if (!opens && !closes)
        return ExpandEnvVar(u"%" + name + u"%");
    if (opens != closes)
        return {};
    std::string value;
    if (!FindEnvironmentValue(name.substr(1, name.size() - 2), value))
        return {};
    return FromOsText(value);
}

UnicodeString ExpandEnvironmentString(const UnicodeString& text)
{
    UnicodeString result;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find(u'%', i);
        if (open == UnicodeString::npos) {
            result.append(text, i);
            break;
        }
        result.append(text, i, open - i);
        const size_t close = text.find(u'%', open + 1);
        if (close == UnicodeString::npos) {
            result.append(text, open);
            break;
        }
        std::string value;
        // "%%" holds no name and is kept as text. A value that is put in is not scanned again, so
        // a %NAME% inside it stays as it is.
        if (close > open + 1 && FindEnvironmentValue(text.substr(open + 1, close - open - 1), value)) {
            result += FromOsText(value);
            i = close + 1;
        } else {
            // The closing % may open the next name.
            result.append(text, open, close - open);
            // In "50% of %HOME%" the first pair encloses " of ", which is no variable. "% of " is
            // copied and the scan resumes at the second %, which then opens HOME. close is greater
            // than open, so the loop moves on.
            i = close;
        }
    }
    return result;
}

}  // namespace kov
