// winShellFolders - the user's and the system's well-known folders.
#include "winShellFolders.h"
#include "OsText.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include <cstdlib>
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
UnicodeString AbsoluteEnvFolder(const char* name)
{
    // The first character test also rejects an empty value, since v[0] is then the terminating
    // zero.
    const char* v = std::getenv(name);
    if (!v || v[0] != '/')
        return {};
    // The trailing separator is dropped because callers append to the result: HOME=/home/u/ gives
    // /home/u, and ConfigHome then makes /home/u/.config with a single slash.
    return ExcludeTrailingBackslash(FromOsText(v));
}

// Takes HOME first and falls back to the password database entry of the real user id. Empty when
// neither gives an absolute path, so callers test for that before appending.
UnicodeString HomeFolder()
{
    UnicodeString home = AbsoluteEnvFolder("HOME");
    if (!home.empty())
        return home;
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buf(16384);
    // The strings in pw point into buf, so the path has to be converted before buf goes out of
    // scope. A return of 0 with found still null means the user has no entry.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return ExcludeTrailingBackslash(FromOsText(found->pw_dir));
    return {};
}

UnicodeString ConfigHome()
{
    UnicodeString dir = AbsoluteEnvFolder("XDG_CONFIG_HOME");
    // Without a home folder the result stays empty instead of turning into "/.config" at the root.
    if (dir.empty() && !HomeFolder().empty())
        dir = HomeFolder() + u"/.config";
    return dir;
}

UnicodeString DataHome()
{
    UnicodeString dir = AbsoluteEnvFolder("XDG_DATA_HOME");
    if (dir.empty() && !HomeFolder().empty())
        dir = HomeFolder() + u"/.local/share";
    return dir;
}

// Returns one folder only: the first absolute entry of the colon-separated XDG_DATA_DIRS.
// "share:/opt/share:/usr/share" gives /opt/share, because the relative first entry is skipped.
UnicodeString SharedDataFolder()
{
    if (const char* dirs = std::getenv("XDG_DATA_DIRS")) {
        const std::string all(dirs);
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            if (end == std::string::npos)
                end = all.size();
            // An empty entry has end == start, so all[start] is not looked at. After a trailing
            // colon start equals all.size(); this test fails and the next step ends the loop.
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
UnicodeString UserDir(const std::string& key, const char16_t* usual)
{
    const UnicodeString home = HomeFolder();
    UnicodeString dir;
    bool named = false;
    if (auto file = OpenFileStreamRead(ConfigHome() + u"/user-dirs.dirs")) {
        // The cap bounds the allocation and keeps the size within int32_t for the read call.
        std::string text(size_t(std::min<int64_t>(file->GetSize(), kMaxUserDirsBytes)), '\0');
        file->ReadAnsiChars(text, 1, int32_t(text.size()));
        size_t start = 0;
        // The first line with a usable value wins; a matching line whose value is neither
        // $HOME-based nor absolute is passed over and the search goes on.
        while (start < text.size() && !named) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.compare(0, key.size() + 2, key + "=\"") != 0 || line.back() != '"')
                continue;
            const std::string value = line.substr(key.size() + 2, line.size() - key.size() - 3);
            // Only a leading $HOME is replaced, and only when the home folder is known.
            if (value.compare(0, 5, "$HOME") == 0 && !home.empty()) {
                dir = home + FromOsText(value.substr(5));
                named = true;
            } else if (!value.empty() && value[0] == '/') {
                dir = FromOsText(value);
                named = true;
            }
        }
    }
    // The usual folder must exist on disk, while a folder named in the file is returned without
    // that check.
    if (!named && !home.empty() && usual && DirectoryExists(home + u"/" + usual))
        dir = home + u"/" + usual;
    // Trimming comes before the comparison, so that a value of "$HOME/" equals home and counts as
    // not set.
    dir = ExcludeTrailingBackslash(dir);
    return dir == home ? UnicodeString() : dir;
}

UnicodeString WithSeparator(UnicodeString folder, bool withBackslash)
{
    // Empty means "no such folder" to the callers and must stay empty, with no separator added.
    if (folder.empty())
        return folder;
    return withBackslash ? IncludeTrailingBackslash(folder) : ExcludeTrailingBackslash(folder);
}

UnicodeString DocumentsFolder()
{
    const UnicodeString dir = UserDir("XDG_DOCUMENTS_DIR", u"Documents");
    // Documents fall back to the home folder, unlike the desktop and media folders, which UserDir
    // may leave empty.
    return dir.empty() ? HomeFolder() : dir;
}

UnicodeString DesktopFolder()
{
    return UserDir("XDG_DESKTOP_DIR", u"Desktop");
}

}  // namespace

UnicodeString GetTempFolder(bool withBackslash)
{
    // Tries TMPDIR, then /tmp, then a TEMP folder under AppPath, then AppPath itself. With AppPath
    // empty, /tmp is returned even if it does not exist.
    UnicodeString dir = AbsoluteEnvFolder("TMPDIR");
    if (dir.empty() || !DirectoryExists(dir))
        dir = u"/tmp";
    if (!DirectoryExists(dir) && !AppPath.empty()) {
        // TEMP is appended directly, so AppPath has to end with a separator.
        dir = AppPath + u"TEMP";
        if (!DirectoryExists(dir))
            FileAPI->CreateDirectory(dir);
        // Success is judged by looking for the folder again, not by the result of CreateDirectory.
        if (!DirectoryExists(dir))
            dir = AppPath;
    }
    return WithSeparator(dir, withBackslash);
}

UnicodeString GetWindowsFolder(bool withBackslash)
{
    UnicodeString dir = AbsoluteEnvFolder("SYSTEMROOT");
    if (dir.empty())
        dir = u"/usr/share";
    return WithSeparator(dir, withBackslash);
}

UnicodeString GetAppDataFolder(int32_t kind, bool withBackslash)
{
    switch (kind) {
    case 0: return WithSeparator(SharedDataFolder(), withBackslash);
    case 1: return WithSeparator(DataHome(), withBackslash);
    // Every kind other than 0 and 1 gets the configuration folder.
    default: return WithSeparator(ConfigHome(), withBackslash);
    }
}

UnicodeString GetDocumentsFolder(bool, bool withBackslash)
{
    return WithSeparator(DocumentsFolder(), withBackslash);
}

UnicodeString GetMediaFolder(int32_t kind, bool withBackslash)
{
    UnicodeString dir;
    switch (kind) {
    case 1: dir = UserDir("XDG_PICTURES_DIR", u"Pictures"); break;
    case 2: dir = UserDir("XDG_MUSIC_DIR", u"Music"); break;
    case 3: dir = UserDir("XDG_VIDEOS_DIR", u"Videos"); break;
    default: break;
    }
    // A kind outside 1 to 3 leaves dir empty and takes the same way as a missing media folder: the
    // desktop, then the user's data folder.
    if (dir.empty())
        dir = DesktopFolder();
    if (dir.empty())
        dir = DataHome();
    return WithSeparator(dir, withBackslash);
}

// Gives folders without a trailing separator. Unlike GetMediaFolder it has no substitute for a
// missing media or desktop folder, so callers must expect an empty result, as they must for an
// unknown id.
UnicodeString GetSpecialFolder(int32_t folderId)
{
    switch (folderId) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return DesktopFolder();
    case CSIDL_PERSONAL:
    case CSIDL_COMMON_DOCUMENTS: return DocumentsFolder();
    case CSIDL_MYMUSIC: return UserDir("XDG_MUSIC_DIR", u"Music");
    case CSIDL_MYVIDEO: return UserDir("XDG_VIDEOS_DIR", u"Videos");
    case CSIDL_MYPICTURES: return UserDir("XDG_PICTURES_DIR", u"Pictures");
    case CSIDL_APPDATA: return ConfigHome();
    case CSIDL_LOCAL_APPDATA: return DataHome();
    case CSIDL_COMMON_APPDATA: return SharedDataFolder();
    default: return {};
    }
}

}  // namespace kov
