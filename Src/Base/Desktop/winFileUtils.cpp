// winFileUtils - where the icon of a folder or file type is, and a folder's display name.
#include "winFileUtils.h"
#include "BaseSeam.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "winFileAPI.h"
#include "winRegistry2.h"
#include "winShellFolders.h"
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kov {

namespace {

constexpr char16_t kShellClassInfo[] = u".ShellClassInfo";

std::atomic<char16_t> gWindowsDriveLetter{0};

// The file-type icons found so far, by the UTF-8 form of the case-folded text. Entries are
// never removed; the table lives to the end of the run.
struct TFileTypeIconCache {
    std::mutex Lock;
    std::unordered_map<std::string, UnicodeString> Entries;
};

TFileTypeIconCache& FileTypeIconCache()
{
    static TFileTypeIconCache cache;
    return cache;
}

std::string FileTypeIconKey(const UnicodeString& text)
{
    return UnicodeToUTF8(FoldCasePart(text, 1, int32_t(text.size())));
}

// The default value of key, or empty when the key is missing.
UnicodeString RegistryDefaultValue(HKEY root, const UnicodeString& key)
{
    const TRef<TRegistry> reg = CreateRegistry();
    if (!reg || !reg->OpenKey(root, key, 0))
        return {};
    return reg->ReadString({}, {});
}

// The type's DefaultIcon under one root of classes.
UnicodeString FileTypeIconFromClasses(HKEY root, const UnicodeString& prefix,
                                      const UnicodeString& text)
{
    const TRef<TRegistry> reg = CreateRegistry();
    if (!reg || !reg->OpenKey(root, prefix + ExtractFileExt(text), 0))
        return {};
    UnicodeString className = reg->ReadString({}, {});
    if (className.empty())
        className = text;
    return RegistryDefaultValue(root, prefix + className + u"\\DefaultIcon");
}

// A registry location made usable: the file part loses one pair of surrounding quotes, and a
// bare file name is taken to be in the system folder. A location already written as a path
// (either separator, so a Linux path too) is left where it is.
UnicodeString FixFileTypeIconLocation(const UnicodeString& location)
{
    const size_t comma = location.rfind(u',');
    UnicodeString file = comma == UnicodeString::npos ? location : location.substr(0, comma);
    const UnicodeString index =
        comma == UnicodeString::npos ? UnicodeString() : location.substr(comma);
    if (file.size() >= 2 && file.front() == u'"' && file.back() == u'"')
        file = file.substr(1, file.size() - 2);
    if (file.find_first_of(u"\\/") == UnicodeString::npos)
        file = u"%SystemRoot%\\system32\\" + file;
    return file + index;
}

}  // namespace

char16_t GetWindowsDriveLetter()
{
    char16_t letter = gWindowsDriveLetter.load(std::memory_order_relaxed);
    if (letter)
        return letter;
    // The system folder here is a plain path without a drive; callers that build a drive's
    // name get the usual one.
    const UnicodeString folder = GetWindowsFolder(false);
    letter = folder.size() >= 2 && folder[1] == u':' ? folder[0] : u'C';
    gWindowsDriveLetter.store(letter, std::memory_order_relaxed);
    return letter;
}

TRef<TIniFile> LoadFolderDesktopIni(const UnicodeString& folder)
{
    // Windows reads desktop.ini only in folders marked read-only or system. Here a folder is
    // read-only when its owner may not write it, and no folder is a system one, so the file is
    // read in folders their owner has locked, as it would be on the Windows disk it came from.
    uint16_t attributes = 0;
    if (!GetFileAttr(folder, attributes) || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM)))
        return nullptr;
    return LoadDesktopIni(folder);
}

TRef<TIniFile> LoadDesktopIni(const UnicodeString& folder)
{
    const UnicodeString file = ConcatPath(folder, u"desktop.ini");
    if (!FileExists(file))
        return nullptr;
    auto ini = New<TIniFile>();
    try {
        if (!ini->LoadFromFile(file))
            return nullptr;
    } catch (const TCommonException&) {
        return nullptr;  // there but unreadable: no customisation
    }
    return ini;
}

UnicodeString GetDesktopIniIcon(TIniFile* ini)
{
    TIniSection* section = TIniFile::FindSection(ini, kShellClassInfo);
    if (!section)
        return {};
    if (TIniItem* item = TIniList::FindKey(section, u"IconResource"))
        return TIniItem::GetValue(item);
    if (TIniItem* item = TIniList::FindKey(section, u"IconFile")) {
        UnicodeString location = TIniItem::GetValue(item);
        if (TIniItem* index = TIniList::FindKey(section, u"IconIndex"))
            location += u"," + TIniItem::GetValue(index);
        return location;
    }
    if (TIniItem* item = TIniList::FindKey(section, u"CLSID"))
        return GetCLSIDDefaultIcon(TIniItem::GetValue(item));
    return {};
}

UnicodeString GetLocalizedFolderName(TIniFile* ini)
{
    const UnicodeString name =
        TIniList::ReadString(TIniFile::FindSection(ini, kShellClassInfo),
                             u"LocalizedResourceName", {});
    // "@module,-id" names a string resource of a Windows module; modules here carry none, so
    // such a folder shows its own name.
    if (!name.empty() && name[0] == u'@')
        return {};
    return name;
}

UnicodeString GetCLSIDDefaultIcon(const UnicodeString& clsid)
{
    return RegistryDefaultValue(HKEY_CLASSES_ROOT, u"\\CLSID\\" + clsid + u"\\DefaultIcon");
}

UnicodeString GetFileTypeIcon(const UnicodeString& extension)
{
    TFileTypeIconCache& cache = FileTypeIconCache();
    const std::string key = FileTypeIconKey(extension);
    {
        std::lock_guard lock(cache.Lock);
        auto it = cache.Entries.find(key);
        if (it != cache.Entries.end())
            return it->second;
    }
    UnicodeString location = FileTypeIconFromClasses(HKEY_CLASSES_ROOT, u"\\", extension);
    if (location.empty())
        location =
            FileTypeIconFromClasses(HKEY_LOCAL_MACHINE, u"\\SOFTWARE\\Classes\\", extension);
    if (location.size() > 1) {
        location = FixFileTypeIconLocation(location);
    } else if (const auto& desktopIcon = BaseSeam().Get().FileTypeIcon) {
        // The registry knows the types only where someone wrote them in; the desktop knows
        // the rest.
        const UnicodeString system = desktopIcon(extension);
        if (system.size() > 1)
            location = system;
    }
    // A location of one character or less is no answer worth keeping: ask again next time.
    if (location.size() <= 1)
        return location;
    std::lock_guard lock(cache.Lock);
    return cache.Entries.emplace(key, location).first->second;
}

void ClearFileTypeIconCache()
{
    TFileTypeIconCache& cache = FileTypeIconCache();
    std::lock_guard lock(cache.Lock);
    cache.Entries.clear();
}

}  // namespace kov
