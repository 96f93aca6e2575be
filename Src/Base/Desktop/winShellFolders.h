// winShellFolders - the user's and the system's well-known folders.
//
// Here they are the XDG folders: application data is $XDG_CONFIG_HOME (default ~/.config),
// local application data $XDG_DATA_HOME (default ~/.local/share), shared application data the
// first folder of $XDG_DATA_DIRS (default /usr/local/share), the temporary folder $TMPDIR
// (default /tmp), and documents, pictures, music, videos and the desktop come from the user's
// "user-dirs.dirs". Read from the environment at each call; any thread. Nothing here raises;
// a folder that cannot be had is empty.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kov {

// Folder ids of GetSpecialFolder, with the numbers callers know them by.
constexpr int32_t CSIDL_DESKTOP = 0;
constexpr int32_t CSIDL_PERSONAL = 5;  // documents
constexpr int32_t CSIDL_MYDOCUMENTS = 12;  // a logical item without a path: always empty
constexpr int32_t CSIDL_MYMUSIC = 13;
constexpr int32_t CSIDL_MYVIDEO = 14;
constexpr int32_t CSIDL_DESKTOPDIRECTORY = 16;
constexpr int32_t CSIDL_APPDATA = 26;
constexpr int32_t CSIDL_LOCAL_APPDATA = 28;
constexpr int32_t CSIDL_COMMON_APPDATA = 35;
constexpr int32_t CSIDL_MYPICTURES = 39;
constexpr int32_t CSIDL_COMMON_DOCUMENTS = 46;

// withBackslash: a non-empty result gets exactly one trailing separator when true, none when
// false.

// The folder a "user-dirs.dirs" text names for key ("XDG_MUSIC_DIR"): "$HOME" at the start
// stands for home; a relative value is ignored. False (folder empty) when it names none.
bool ParseUserDirsValue(std::string_view text, std::string_view key, const UnicodeString& home,
                        UnicodeString& folder);

// The user's home folder ($HOME when absolute, else the password database's).
UnicodeString GetHomeFolder(bool withBackslash);

// The first existing of $TMPDIR, /tmp, the folder "TEMP" beside the program (made when
// missing), and the program's folder.
UnicodeString GetTempFolder(bool withBackslash);
// There is no Windows folder: $SYSTEMROOT when set, else /usr/share, where the system keeps
// its shared data.
UnicodeString GetWindowsFolder(bool withBackslash);
// kind 0: shared application data; 1: local application data; 2: application data.
UnicodeString GetAppDataFolder(int32_t kind, bool withBackslash);
// There are no all-users documents: both give the user's documents folder.
UnicodeString GetDocumentsFolder(bool allUsers, bool withBackslash);
// kind 1: pictures; 2: music; 3: videos. Falls back to the desktop, then to local
// application data.
UnicodeString GetMediaFolder(int32_t kind, bool withBackslash);
// The folder of a CSIDL_ id without a trailing separator; empty for ids without a folder.
UnicodeString GetSpecialFolder(int32_t folderId);

// The path and display name (the folder's own name) of a CSIDL_ id whose folder exists. There
// are no known-folder GUIDs here: both take the same ids. False (both empty) otherwise.
bool GetSpecialFolderNames(int32_t folderId, UnicodeString& path, UnicodeString& displayName);
bool GetKnownFolderNames(int32_t folderId, UnicodeString& path, UnicodeString& displayName);

// Symbolic links stand in for shortcuts: target receives what link points to, made absolute
// against the link's folder; false (target empty) when link is no link or cannot be read.
bool ResolveShortcut(const UnicodeString& link, UnicodeString& target);

// Calls back for each entry of the folder of a CSIDL_ id (path, display name, stop), sorted by
// name; a link is reported as its target, a broken link is skipped. False when the folder does
// not exist or cannot be read.
using TFolderItemCallback = std::function<void(const UnicodeString& path,
                                               const UnicodeString& displayName, bool& stop)>;
bool EnumKnownFolderItems(int32_t folderId, const TFolderItemCallback& callback);

// One bookmark of the GTK file chooser: a local folder and its label (empty when none).
struct TGtkBookmark {
    UnicodeString Path;
    UnicodeString Label;
};
// Bookmarks are capped at this many.
constexpr size_t kMaxGtkBookmarks = 1000;
// The "file://" lines of a bookmarks file's text (URI, then an optional label after a blank),
// percent escapes undone; other schemes, remote hosts, bad escapes and relative paths are
// skipped. Whether the folders exist is not checked here.
std::vector<TGtkBookmark> ParseGtkBookmarks(std::string_view text);
// The bookmarks of $XDG_CONFIG_HOME/gtk-3.0/bookmarks (else ~/.gtk-bookmarks) whose folders
// exist.
std::vector<TGtkBookmark> ReadGtkBookmarks();

}  // namespace kov
