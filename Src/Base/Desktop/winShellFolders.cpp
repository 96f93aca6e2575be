// winShellFolders - the user's and the system's well-known folders.
#include "winShellFolders.h"
#include "OsText.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace kov {

namespace {

// user-dirs.dirs is a handful of lines; anything longer is not read.
constexpr int32_t kMaxUserDirsBytes = 65536;

// An environment variable that holds an absolute path; empty otherwise (the XDG rules
// ignore relative values).
UnicodeString XdgAbsoluteEnvFolder(const char* name)
{
    const char* v = std::getenv(name);
    if (!v || v[0] != '/')
        return {};
    return ExcludeTrailingBackslash(FromOsText(v));
}

// $HOME is tried first; when it is unset or relative, the password entry of the real user id
// decides, under the same rule that the path must be absolute. Empty when neither gives one, so
// callers test for that before appending to it.
UnicodeString XdgHomeFolder()
{
    UnicodeString home = XdgAbsoluteEnvFolder("HOME");
    if (!home.empty())
        return home;
    passwd pw{};
    passwd* found = nullptr;
    // Holds the strings that pw's pointers refer to, so it has to stay alive until pw_dir has been
    // converted.
    std::vector<char> buf(16384);
    // getpwuid_r also returns 0 when the user has no entry and reports that by a null found, so
    // both are tested.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return ExcludeTrailingBackslash(FromOsText(found->pw_dir));
    return {};
}

UnicodeString XdgConfigHome()
{
    UnicodeString dir = XdgAbsoluteEnvFolder("XDG_CONFIG_HOME");
    // Without the home test, an unknown home would turn the default into "/.config" in the root
    // folder.
    if (dir.empty() && !XdgHomeFolder().empty())
        dir = XdgHomeFolder() + u"/.config";
    return dir;
}

UnicodeString XdgDataHome()
{
    UnicodeString dir = XdgAbsoluteEnvFolder("XDG_DATA_HOME");
    if (dir.empty() && !XdgHomeFolder().empty())
        dir = XdgHomeFolder() + u"/.local/share";
    return dir;
}

UnicodeString XdgSharedDataFolder()
{
    if (const char* dirs = std::getenv("XDG_DATA_DIRS")) {
        const std::string all(dirs);
        size_t start = 0;
        // Walks the colon-separated list and returns its first absolute entry. With
        // ":share:/opt/data" the empty entry at 0 and the relative one at 1 are passed over, and
        // the entry at 7 gives "/opt/data". The last entry has no colon, so end becomes the size
        // and the next start lies beyond it, which ends the loop.
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            if (end == std::string::npos)
                end = all.size();
            if (end > start && all[start] == '/')
                return ExcludeTrailingBackslash(FromOsText(all.substr(start, end - start)));
            start = end + 1;
        }
    }
    // Reached when the variable is unset and also when it holds no absolute entry.
    return u"/usr/local/share";
}

// A folder of the user's "user-dirs.dirs" (key such as "XDG_PICTURES_DIR"); when the file does
// not name it, the usual folder in the home folder if that exists. Empty when there is none or
// when it is the home folder itself (the file's way of saying "not set").
UnicodeString XdgUserDir(const std::string& key, const char16_t* usual)
{
    const UnicodeString home = XdgHomeFolder();
    UnicodeString dir;
    bool named = false;
    if (auto file = OpenFileStreamRead(XdgConfigHome() + u"/user-dirs.dirs")) {
        std::string text(size_t(std::min<int64_t>(file->GetSize(), kMaxUserDirsBytes)), '\0');
        if (!text.empty())
            file->ReadAnsiChars(text, 1, int32_t(text.size()));
        // A folder named in the file is taken as it stands, without a check that it exists; the
        // usual folder below must exist. ParseUserDirsValue clears dir first, so dir is still
        // empty when the fallback is tried.
        named = ParseUserDirsValue(text, key, home, dir);
    }
    if (!named && !home.empty() && usual && DirectoryExists(home + u"/" + usual))
        dir = home + u"/" + usual;
    // Trimming has to come before the comparison: "$HOME/" expands to the home folder plus a
    // separator and would otherwise not be recognised as "not set".
    dir = ExcludeTrailingBackslash(dir);
    return dir == home ? UnicodeString() : dir;
}

UnicodeString ShellFolderWithSeparator(UnicodeString folder, bool withBackslash)
{
    // Empty means "no folder" to callers, so it is passed through before a separator could turn it
    // into a path.
    if (folder.empty())
        return folder;
    return withBackslash ? IncludeTrailingBackslash(folder) : ExcludeTrailingBackslash(folder);
}

// A documents folder that is missing or set to the home folder comes back empty from XdgUserDir
// and becomes the home folder here. The desktop has no such fallback and can stay empty.
UnicodeString XdgDocumentsFolder()
{
    const UnicodeString dir = XdgUserDir("XDG_DOCUMENTS_DIR", u"Documents");
    return dir.empty() ? XdgHomeFolder() : dir;
}

UnicodeString XdgDesktopFolder()
{
    return XdgUserDir("XDG_DESKTOP_DIR", u"Desktop");
}

}  // namespace

bool ParseUserDirsValue(std::string_view text, std::string_view key, const UnicodeString& home,
                        UnicodeString& folder)
{
    folder.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Advanced before the tests, so that the continue below moves on to the next line.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The key must start the line, which also passes over comment lines and indented ones. The
        // 3 counts the equals sign and two quotes; without the length test, a line ending right
        // after the opening quote would have that quote taken for the closing one too.
        if (line.size() < key.size() + 3 || line.substr(0, key.size()) != key ||
            line.substr(key.size(), 2) != "=\"" || line.back() != '"')
            continue;
        const std::string_view value = line.substr(key.size() + 2, line.size() - key.size() - 3);
        // With an empty home a "$HOME" value fails this test and the next one, so the line is
        // ignored and the search goes on. The first line with a usable value wins.
        if (value.substr(0, 5) == "$HOME" && !home.empty()) {
            folder = home + FromOsText(value.substr(5));
            return true;
        }
        if (!value.empty() && value[0] == '/') {
            folder = FromOsText(value);
            return true;
        }
    }
    return false;
}

UnicodeString GetHomeFolder(bool withBackslash)
{
    return ShellFolderWithSeparator(XdgHomeFolder(), withBackslash);
}

UnicodeString GetTempFolder(bool withBackslash)
{
    UnicodeString dir = XdgAbsoluteEnvFolder("TMPDIR");
    if (dir.empty() || !DirectoryExists(dir))
        dir = u"/tmp";
    if (!DirectoryExists(dir) && !AppPath.empty()) {
        // "TEMP" is appended directly, so AppPath is expected to end with a separator.
        dir = AppPath + u"TEMP";
        if (!DirectoryExists(dir))
            FileAPI->CreateDirectory(dir);
        // The result of the creation is not looked at; whether the folder exists now decides,
        // which also covers another process having made it meanwhile.
        if (!DirectoryExists(dir))
            dir = AppPath;
    }
    return ShellFolderWithSeparator(dir, withBackslash);
}

UnicodeString GetWindowsFolder(bool withBackslash)
{
    UnicodeString dir = XdgAbsoluteEnvFolder("SYSTEMROOT");
    if (dir.empty())
        dir = u"/usr/share";
    return ShellFolderWithSeparator(dir, withBackslash);
}

UnicodeString GetAppDataFolder(int32_t kind, bool withBackslash)
{
    switch (kind) {
    case 0: return ShellFolderWithSeparator(XdgSharedDataFolder(), withBackslash);
    case 1: return ShellFolderWithSeparator(XdgDataHome(), withBackslash);
    default: return ShellFolderWithSeparator(XdgConfigHome(), withBackslash);
    }
}

UnicodeString GetDocumentsFolder(bool, bool withBackslash)
{
    return ShellFolderWithSeparator(XdgDocumentsFolder(), withBackslash);
}

UnicodeString GetMediaFolder(int32_t kind, bool withBackslash)
{
    UnicodeString dir;
    switch (kind) {
    case 1: dir = XdgUserDir("XDG_PICTURES_DIR", u"Pictures"); break;
    case 2: dir = XdgUserDir("XDG_MUSIC_DIR", u"Music"); break;
    case 3: dir = XdgUserDir("XDG_VIDEOS_DIR", u"Videos"); break;
    default: break;
    }
    // An unknown kind arrives here with dir empty and takes the same way as a missing media
    // folder: desktop first, then local application data.
    if (dir.empty())
        dir = XdgDesktopFolder();
    if (dir.empty())
        dir = XdgDataHome();
    return ShellFolderWithSeparator(dir, withBackslash);
}

// The path is not checked for existence: a folder named in "user-dirs.dirs" is returned even if it
// is gone. GetSpecialFolderNames adds that check.
UnicodeString GetSpecialFolder(int32_t folderId)
{
    switch (folderId) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return XdgDesktopFolder();
    case CSIDL_PERSONAL:
    case CSIDL_COMMON_DOCUMENTS: return XdgDocumentsFolder();
    case CSIDL_MYMUSIC: return XdgUserDir("XDG_MUSIC_DIR", u"Music");
    case CSIDL_MYVIDEO: return XdgUserDir("XDG_VIDEOS_DIR", u"Videos");
    case CSIDL_MYPICTURES: return XdgUserDir("XDG_PICTURES_DIR", u"Pictures");
    case CSIDL_APPDATA: return XdgConfigHome();
    case CSIDL_LOCAL_APPDATA: return XdgDataHome();
    case CSIDL_COMMON_APPDATA: return XdgSharedDataFolder();
    default: return {};
    }
}

bool GetSpecialFolderNames(int32_t folderId, UnicodeString& path, UnicodeString& displayName)
{
    path = GetSpecialFolder(folderId);
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder, while a plain file at that
    // path is refused.
    if (path.empty() || stat(ToOsText(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        path.clear();
        displayName.clear();
        return false;
    }
    displayName = ExtractFileName(ExcludeTrailingBackslash(path));
    // A path without a last name part is shown as the whole path.
    if (displayName.empty())
        displayName = path;
    return true;
}

bool GetKnownFolderNames(int32_t folderId, UnicodeString& path, UnicodeString& displayName)
{
    return GetSpecialFolderNames(folderId, path, displayName);
}

// Follows a single step: when the link points to another link, target is that second link, not the
// end of the chain.
bool ResolveShortcut(const UnicodeString& link, UnicodeString& target)
{
    target.clear();
    const std::string p = ToOsText(link);
    std::string buf(4096, '\0');
    const ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
    // readlink cuts a long target without an error and adds no terminator. A completely filled
    // buffer may therefore be a cut path and is refused, so the longest accepted target has 4095
    // bytes.
    if (n <= 0 || size_t(n) >= buf.size())
        return false;
    buf.resize(size_t(n));
    UnicodeString t = FromOsText(buf);
    // A relative target counts from the link's folder, not from the current directory. Parts such
    // as ".." are kept: "../b" in "/srv/a/" becomes "/srv/a/../b".
    if (!t.empty() && t[0] != u'/')
        t = ExtractFilePath(link, true) + t;
    target = t;
    return true;
}

bool EnumKnownFolderItems(int32_t folderId, const TFolderItemCallback& callback)
{
    UnicodeString folder, name;
    if (!GetKnownFolderNames(folderId, folder, name))
        return false;
    DIR* dir = opendir(ToOsText(folder).c_str());
    if (!dir)
        return false;
    // The names are gathered and the directory closed before the first callback, so a callback may
    // change the folder or stop early without disturbing the listing or leaving the handle open.
    std::vector<std::string> names;
    while (dirent* d = readdir(dir)) {
        const std::string n = d->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(dir);
    // Sorts by byte value, not by language rules: "B" comes before "a".
    std::sort(names.begin(), names.end());
    bool stop = false;
    for (const std::string& n : names) {
        UnicodeString path = IncludeTrailingBackslash(folder) + FromOsText(n);
        const UnicodeString display = FromOsText(n);
        struct stat lst {}, st {};
        // An entry that vanished since the listing is skipped. lstat looks at the link itself,
        // which is how links are told from ordinary entries.
        if (lstat(ToOsText(path).c_str(), &lst) != 0)
            continue;
        if (S_ISLNK(lst.st_mode)) {
            // A link whose target is gone (or loops) is a ghost: left out.
            UnicodeString target;
            // stat follows the whole chain and so proves that its end exists; ResolveShortcut then
            // supplies the path of the first step. The display name stays the link's own.
            if (stat(ToOsText(path).c_str(), &st) != 0 || !ResolveShortcut(path, target))
                continue;
            path = target;
        }
        callback(path, display, stop);
        if (stop)
            break;
    }
    return true;
}

}  // namespace kov

namespace kov {

namespace {

// Longer files are read up to this size, so the last line may be cut. The cap also keeps the
// length within int32_t for the read.
constexpr int64_t kMaxBookmarksBytes = 1 << 20;

// Value 0 to 15 of a hex digit in either case, or -1 for another character.
int BookmarkHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<TGtkBookmark> ParseGtkBookmarks(std::string_view rest)
{
    std::vector<TGtkBookmark> marks;
    // The cap counts accepted bookmarks; skipped lines do not use it up.
    while (!rest.empty() && marks.size() < kMaxGtkBookmarks) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t blank = line.find(' ');
        const std::string_view uri = line.substr(0, blank);
        const std::string_view label =
            blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        constexpr std::string_view kScheme = "file://";
        if (uri.substr(0, kScheme.size()) != kScheme)
            continue;
        std::string_view rawPath = uri.substr(kScheme.size());
        // Removes 9 of the 10 matched characters, leaving the slash that starts the path:
        // "localhost/srv" becomes "/srv".
        if (rawPath.substr(0, 10) == "localhost/")
            rawPath.remove_prefix(9);
        if (rawPath.empty() || rawPath[0] != '/')
            continue;  // a remote host or no path
        std::string path;
        bool bad = false;
        for (size_t i = 0; i < rawPath.size() && !bad; ++i) {
            if (rawPath[i] != '%') {
                path.push_back(rawPath[i]);
                continue;
            }
            // The length test covers both digits, and lo is read only after hi proved valid, so an
            // escape cut off at the end is refused without reading past it.
            const int hi = i + 2 < rawPath.size() ? BookmarkHex(rawPath[i + 1]) : -1;
            const int lo = hi >= 0 ? BookmarkHex(rawPath[i + 2]) : -1;
            // %00 is refused because a zero byte would end the path early in system calls.
            if (lo < 0 || (hi == 0 && lo == 0))
                bad = true;
            else
                path.push_back(char(hi * 16 + lo));
            // Together with the loop's own step this passes the three characters of the escape.
            i += 2;
        }
        if (bad)
            continue;
        // Converted after unescaping, since one character may be spread over several escapes, as
        // in %C3%A9.
        marks.push_back({FromOsText(path), FromOsText(label)});
    }
    return marks;
}

std::vector<TGtkBookmark> ReadGtkBookmarks()
{
    // The first file that opens decides, even if it yields no bookmarks; the older location is
    // then not read.
    for (const UnicodeString& file : {XdgConfigHome() + u"/gtk-3.0/bookmarks",
                                      XdgHomeFolder() + u"/.gtk-bookmarks"}) {
        auto stream = OpenFileStreamRead(file);
        if (!stream)
            continue;
        std::string text(size_t(std::min<int64_t>(stream->GetSize(), kMaxBookmarksBytes)), '\0');
        if (!text.empty())
            stream->ReadAnsiChars(text, 1, int32_t(text.size()));
        std::vector<TGtkBookmark> marks = ParseGtkBookmarks(text);
        // Runs after the parser's cap, so bookmarks of missing folders have already counted
        // towards it.
        marks.erase(std::remove_if(marks.begin(), marks.end(),
                                   [](const TGtkBookmark& m) { return !DirectoryExists(m.Path); }),
                    marks.end());
        return marks;
    }
    return {};
}

}  // namespace kov
