// winRegistry2 - registry access: keys, sub-keys and typed values under the usual roots.
#include "winRegistry2.h"
#include "BaseBackEnd.h"
#include "qxByteString.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxIniParser2.h"
#include "qxStringUtils.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include "winFileAPI.h"
#include "winShellFolders.h"
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kov {

namespace {

constexpr int32_t kRegOk = 0;
constexpr int32_t kRegInvalidHandle = 6;
constexpr int32_t kRegWriteFault = 29;

struct TRegRoot {
    HKEY Key;
    const char16_t* Name;
};
constexpr TRegRoot kRegRoots[] = {
    {HKEY_CLASSES_ROOT, u"HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, u"HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, u"HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, u"HKEY_CURRENT_CONFIG"},
};

struct TRegHandle {
    UnicodeString Path;  // full path, root name first
    uint32_t Access;
};

// A value as the document holds it.
struct TRegValue {
    uint32_t Type = REG_NONE;
    std::vector<uint8_t> Data;
};

// The process's document and open handles. Locked: the icon lookups run on worker threads.
struct TRegStore {
    std::mutex Lock;
    UnicodeString FileName;  // empty: the default
    TRef<TIniFile> Document;
    bool FileSeen = false;  // the file existed when the document was read or written
    bool Dirty = false;     // changed since it was read or written
    TFileTime FileModified = 0;
    int64_t FileSize = 0;
    std::map<HKEY, TRegHandle> Handles;
    HKEY NextHandle = 1;
};

TRegStore& RegStore()
{
    static TRegStore store;
    return store;
}

UnicodeString RegDefaultFileName()
{
    const UnicodeString config = GetAppDataFolder(2, true);
    return config.empty() ? UnicodeString() : config + u"Harbel/Registry.ini";
}

UnicodeString RegFileNameLocked(TRegStore& store)
{
    return store.FileName.empty() ? RegDefaultFileName() : store.FileName;
}

void RegNoteFile(TRegStore& store, const UnicodeString& file)
{
    TFindData data;
    store.FileSeen = !file.empty() && GetPathStatus(file, data) == psFile;
    store.FileModified = store.FileSeen ? data.Modified : 0;
    store.FileSize = store.FileSeen ? data.Size : 0;
}

// The document as the file holds it now; read again when the file changed since. A document
// with changes of its own is kept: they are written over the file when the key is closed.
TIniFile* RegDocument(TRegStore& store)
{
    if (store.Document && store.Dirty)
        return store.Document.Get();
    const UnicodeString file = RegFileNameLocked(store);
    TFindData data;
    const bool exists = !file.empty() && GetPathStatus(file, data) == psFile;
    const bool same = store.Document && exists == store.FileSeen &&
                      (!exists || (data.Modified == store.FileModified &&
                                   data.Size == store.FileSize));
    if (same)
        return store.Document.Get();
    if (!store.Document)
        store.Document = New<TIniFile>();
    store.Document->Clear();
    if (exists) {
        try {
            store.Document->LoadFromFile(file);
        } catch (const TCommonException&) {
            // A file that cannot be opened holds no keys for us.
            store.Document->Clear();
        }
        // The document serves the whole run: its keys are made now, while it is read, rather
        // than one by one at the lookups of later callers.
        store.Document->MakeAllItems();
    }
    RegNoteFile(store, file);
    return store.Document.Get();
}

// A change is written when a key handle is closed (or the registry file changes, or the
// program ends), not at once: writing flushes the file to the disk, and a key's values are
// mostly set several at a time, then the key is closed.
bool RegChanged(TRegStore& store)
{
    store.Dirty = true;
    return true;
}

// Writes a changed document back; false when it could not be written, and then the next call
// reads the file again, dropping the changes.
bool RegFlush(TRegStore& store)
{
    if (!store.Dirty || !store.Document)
        return true;
    store.Dirty = false;
    const UnicodeString file = RegFileNameLocked(store);
    bool ok = false;
    if (!file.empty() && ForceDirectories(ExtractFilePath(file, false))) {
        try {
            ok = store.Document->SaveToFile(file);
        } catch (const TCommonException&) {
            ok = false;
        }
    }
    if (ok) {
        RegNoteFile(store, file);
    } else {
        store.FileSeen = false;
        store.Document.Reset();
    }
    return ok;
}

const char16_t* RegRootName(HKEY key)
{
    for (const TRegRoot& r : kRegRoots)
        if (r.Key == key)
            return r.Name;
    return nullptr;
}

// The path and access of a handle; nothing for a handle that is not open.
std::optional<TRegHandle> RegHandleOf(TRegStore& store, HKEY key)
{
    if (const char16_t* root = RegRootName(key))
        return TRegHandle{root, KEY_ALL_ACCESS};
    auto it = store.Handles.find(key);
    if (it == store.Handles.end())
        return std::nullopt;
    return it->second;
}

// A key name the section header keeps as it is: "[" name "]" reads back the same.
bool RegKeyNameStorable(const UnicodeString& name)
{
    if (name.front() == u' ' || name.back() == u' ')
        return false;
    for (char16_t c : name)
        if (c < 32 || c == u']')
            return false;
    return true;
}

// path + "\" + subKey with empty names dropped; nothing for a name that cannot be stored.
std::optional<UnicodeString> RegJoin(const UnicodeString& path, const UnicodeString& subKey)
{
    UnicodeString out = path;
    size_t start = 0;
    while (start <= subKey.size()) {
        size_t end = subKey.find(u'\\', start);
        if (end == UnicodeString::npos)
            end = subKey.size();
        if (end > start) {
            const UnicodeString name = subKey.substr(start, end - start);
            if (!RegKeyNameStorable(name))
                return std::nullopt;
            out += u'\\';
            out += name;
        }
        start = end + 1;
    }
    return out;
}

// Whether a section's name lies below path (path + "\" ...), without case; the rest after the
// separator goes to rest.
bool RegIsBelow(const UnicodeString& section, const UnicodeString& path, UnicodeString* rest)
{
    if (section.size() <= path.size() + 1 || section[path.size()] != u'\\')
        return false;
    if (CompareTextPart(section, path, 1, 1, int32_t(path.size()), int32_t(path.size())) != 0)
        return false;
    if (rest)
        *rest = section.substr(path.size() + 1);
    return true;
}

bool RegKeyExists(TIniFile* doc, const UnicodeString& path)
{
    if (path.find(u'\\') == UnicodeString::npos)
        return true;  // a root
    if (TIniFile::FindSection(doc, path))
        return true;
    TSectionList* sections = doc->SectionList();
    for (int32_t i = 0; i < TObjectList::GetCount(sections); ++i)
        if (RegIsBelow(sections->GetSection(i)->GetName(), path, nullptr))
            return true;
    return false;
}

// The direct sub-key names of path, in the order their sections come.
std::vector<UnicodeString> RegSubKeys(TIniFile* doc, const UnicodeString& path)
{
    std::vector<UnicodeString> names;
    TSectionList* sections = doc->SectionList();
    UnicodeString rest;
    for (int32_t i = 0; i < TObjectList::GetCount(sections); ++i) {
        if (!RegIsBelow(sections->GetSection(i)->GetName(), path, &rest))
            continue;
        const UnicodeString name = rest.substr(0, rest.find(u'\\'));
        bool known = false;
        for (const UnicodeString& n : names)
            known = known || SameText(n, name);
        if (!known)
            names.push_back(name);
    }
    return names;
}

// The full path of subKey below an open key whose handle has the rights asked for; nothing
// for a handle that is not open or lacks them, or a name that cannot be stored.
std::optional<UnicodeString> RegSubPath(TRegStore& store, HKEY key, uint32_t rights,
                                        const UnicodeString& subKey,
                                        UnicodeString* keyPath = nullptr)
{
    const std::optional<TRegHandle> h = RegHandleOf(store, key);
    if (!h || (h->Access & rights) != rights)
        return std::nullopt;
    if (keyPath)
        *keyPath = h->Path;
    return RegJoin(h->Path, subKey);
}

HKEY RegNewHandle(TRegStore& store, const UnicodeString& path, uint32_t access)
{
    HKEY h = store.NextHandle++;
    store.Handles[h] = TRegHandle{path, access};
    return h;
}

// The INI key name of a value name: "@" for the default value.
UnicodeString RegItemName(const UnicodeString& name)
{
    return name.empty() ? UnicodeString(u"@") : name;
}

UnicodeString RegValueName(const TIniItem* item)
{
    UnicodeString name = item->GetName();
    return name == u"@" ? UnicodeString() : name;
}

// A value name that a line "name=..." reads back as the same key.
bool RegValueNameStorable(const UnicodeString& name)
{
    if (name == u"@")
        return false;
    if (name.empty())
        return true;
    TByteString line;
    line.SetUnicode(name + u"=x");
    TIniParserParams params;
    params.Start(line);
    return ScanLine(params) == lkKey && GetLineNameText(params) == name &&
           params.Position == line.Length();
}

// The text form of a value: "text" in double quotes for a plain string, dword:0000000a for a
// 4-byte number, hex(<type>):aa,bb,... for anything else, so the bytes come back exactly.
UnicodeString RegEncode(uint32_t type, std::span<const uint8_t> data)
{
    if (type == REG_SZ && data.size() >= 2 && data.size() % 2 == 0) {
        UnicodeString text(data.size() / 2, u'\0');
        std::memcpy(text.data(), data.data(), data.size());
        bool plain = text.back() == 0;
        text.pop_back();
        for (char16_t c : text)
            plain = plain && c >= 32;
        if (plain)
            return u"\"" + text + u"\"";
    }
    if (type == REG_DWORD && data.size() == 4) {
        uint32_t n = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                     uint32_t(data[3]) << 24;
        return u"dword:" + IntToHex(n, 8);
    }
    UnicodeString out = u"hex(";
    for (char c : std::to_string(type))
        out += char16_t(c);
    out += u"):";
    for (size_t i = 0; i < data.size(); ++i) {
        if (i)
            out += u',';
        out += IntToHex(data[i], 2);
    }
    return out;
}

// Reads the text form back. Text in none of the forms (a hand-edited line) is a string of the
// whole text. False for a value over kMaxRegistryValueBytes or a damaged hex form.
bool RegDecode(const UnicodeString& text, TRegValue& value)
{
    auto asString = [&](const UnicodeString& s) {
        if ((s.size() + 1) * 2 > kMaxRegistryValueBytes)
            return false;
        value.Type = REG_SZ;
        value.Data.resize((s.size() + 1) * 2);
        std::memcpy(value.Data.data(), s.c_str(), value.Data.size());
        return true;
    };
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        return asString(text.substr(1, text.size() - 2));
    if (text.size() == 14 && text.compare(0, 6, u"dword:") == 0) {
        uint32_t n = 0;
        if (TryHexToInt(text, 7, 8, n)) {
            value.Type = REG_DWORD;
            value.Data = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
            return true;
        }
    }
    if (text.compare(0, 4, u"hex(") == 0) {
        const size_t close = text.find(u"):", 4);
        if (close == UnicodeString::npos || close == 4 || close > 14)
            return false;
        uint64_t type = 0;
        for (size_t i = 4; i < close; ++i) {
            const int d = text[i] >= u'0' && text[i] <= u'9' ? text[i] - u'0' : -1;
            if (d < 0)
                return false;
            type = type * 10 + uint64_t(d);
        }
        if (type > 0xFFFFFFFF)
            return false;
        const size_t body = close + 2;
        const size_t count = text.size() > body ? (text.size() - body + 1) / 3 : 0;
        if (count > kMaxRegistryValueBytes)
            return false;
        value.Type = uint32_t(type);
        value.Data.clear();
        value.Data.reserve(count);
        for (size_t i = body; i < text.size(); i += 3) {
            uint8_t byte = 0;
            if (i + 1 >= text.size() || !TryHexToByte(text, int32_t(i) + 1, 2, byte) ||
                (i + 2 < text.size() && text[i + 2] != u','))
                return false;
            value.Data.push_back(byte);
        }
        return true;
    }
    return asString(text);
}

// Hands a value out as the registry calls do: the size always, the bytes when they fit.
bool RegCopyOut(const TRegValue& value, uint32_t& type, std::span<uint8_t> data,
                uint32_t& dataSize)
{
    type = value.Type;
    dataSize = uint32_t(value.Data.size());
    if (data.empty())
        return true;
    if (data.size() < value.Data.size())
        return false;
    if (!value.Data.empty())
        std::memcpy(data.data(), value.Data.data(), value.Data.size());
    return true;
}

// The section of an open key with the rights asked for; nil when the handle is not open,
// lacks them, or (unless made) the key has no section of its own.
TIniSection* RegSectionOf(TRegStore& store, HKEY key, uint32_t rights, bool make,
                          UnicodeString* path = nullptr)
{
    const std::optional<TRegHandle> h = RegHandleOf(store, key);
    if (!h || (h->Access & rights) != rights)
        return nullptr;
    if (path)
        *path = h->Path;
    TIniFile* doc = RegDocument(store);
    TIniSection* section = TIniFile::FindSection(doc, h->Path);
    if (!section && make && h->Path.find(u'\\') != UnicodeString::npos)
        section = doc->ForceSection(h->Path);
    return section;
}

}  // namespace

TRef<TRegistry> CreateRegistry()
{
    if (const TCreateRegistryFunc create = BaseBackEnd().Registry)
        return create();
    return New<TRegistry>();
}

void TRegistry::Dispose()
{
    CloseKey();
    TRefObject::Dispose();
}

bool TRegistry::EnumKey(HKEY key, uint32_t index, UnicodeString& name)
{
    TRegStore& store = RegStore();
    std::lock_guard lock(store.Lock);
    const std::optional<TRegHandle> h = RegHandleOf(store, key);
    if (!h || !(h->Access & KEY_ENUMERATE_SUB_KEYS))
        return false;
    const std::vector<UnicodeString> names = RegSubKeys(RegDocument(store), h->Path);
    if (index >= names.size())
        return false;
    name = names[index];
    return true;
}

bool TRegistry::CreateKey(HKEY key, const UnicodeString& subKey, uint32_t access, HKEY& newKey)
{
    TRegStore& store = RegStore();
    std::lock_guard lock(store.Lock);
    const std::optional<UnicodeString> path = RegSubPath(store, key, KEY_CREATE_SUB_KEY, subKey);
    if (!path)
        return false;
    TIniFile* doc = RegDocument(store);
    if (!RegKeyExists(doc, *path)) {
        doc->ForceSection(*path);
        RegChanged(store);
    }
    newKey = RegNewHandle(store, *path, access);
    return true;
}

bool TRegistry::DeleteKey(HKEY key, const UnicodeString& subKey)
{
    TRegStore& store = RegStore();
    std::lock_guard lock(store.Lock);
    UnicodeString keyPath;
    const std::optional<UnicodeString> path =
        RegSubPath(store, key, KEY_CREATE_SUB_KEY, subKey, &keyPath);
    if (!path || *path == keyPath)
        return false;
    TIniFile* doc = RegDocument(store);
    TIniSection* section = TIniFile::FindSection(doc, *path);
    if (!section || !RegSubKeys(doc, *path).empty())
        return false;
    section->Detach();
    Free(section);
    return RegChanged(store);
}

bool TRegistry::OpenKeyEx(HKEY key, const UnicodeString& subKey, uint32_t access, HKEY& newKey)
{
    TRegStore& store = RegStore();
    std::lock_guard lock(store.Lock);
    const std::optional<UnicodeString> path = RegSubPath(store, key, 0, subKey);
    if (!path || !RegKeyExists(RegDocument(store), *path))
        return false;
    newKey = RegNewHandle(store, *path, access);
    return true;
}

int32_t TRegistry::CloseKeyHandle(HKEY key)
{
    TRegStore& store = RegStore();
    std::lock_guard lock(store.Lock);
    if (!RegRootName(key) && !store.Handles.erase(key))
        return kRegInvalidHandle;
    return RegFlush(store) ? kRegOk : kRegWriteFault;
}

bool TRegistry::SaveKey(HKEY key, const UnicodeString& fileName)
{
    TRegStore& store = RegStore();
    std::lock_guard lock(store.Lock);
    const std::optional<TRegHandle> h = RegHandleOf(store, key);
    if (!h || FileExists(fileName))
        return false;
    TIniFile* doc = RegDocument(store);
    auto out = New<TIniFile>();
    TSectionList* sections = doc->SectionList();
    for (int32_t i = 0; i < TObjectList::GetCount(sections); ++i) {
        TIniSection* s = sections->GetSection(i);
        const UnicodeString name = s->GetName();
        if (SameText(name, h->Path) || RegIsBelow(name, h->Path, nullptr))
            out->Add(s->Clone());
    }
    try {
        return out->SaveToFile(fileName);
    } catch (const TCommonException&) {
        return false;
    }
}

bool TRegistry::EnumValue(HKEY key, uint32_t index, UnicodeString& name, uint32_t& type,
                          std::span<uint8_t> data, uint32_t& dataSize)
{
    TRegStore& store = RegStore();
    std::lock_guard lock(store.Lock);
    TIniSection* section = RegSectionOf(store, key, KEY_QUERY_VALUE, false);
    if (!section)
        return false;
    uint32_t n = 0;
    for (int32_t i = 0; i < section->Count(); ++i) {
        TIniItem* item = section->Items(i);
        if (!item->IsKey() || n++ != index)
            continue;
        TRegValue value;
        if (!RegDecode(TIniItem::GetValue(item), value))
            return false;
        name = RegValueName(item);
        return RegCopyOut(value, type, data, dataSize);
    }
    return false;
}

bool TRegistry::DeleteValue(HKEY key, const UnicodeString& name)
{
    TRegStore& store = RegStore();
    std::lock_guard lock(store.Lock);
    TIniSection* section = RegSectionOf(store, key, KEY_SET_VALUE, false);
    TIniItem* item = TIniList::FindKey(section, RegItemName(name));
    if (!item)
        return false;
    Free(item);
    return RegChanged(store);
}

bool TRegistry::QueryValue(HKEY key, const UnicodeString& name, uint32_t& type,
                           std::span<uint8_t> data, uint32_t& dataSize)
{
    TRegStore& store = RegStore();
    std::lock_guard lock(store.Lock);
    TIniSection* section = RegSectionOf(store, key, KEY_QUERY_VALUE, false);
    TIniItem* item = TIniList::FindKey(section, RegItemName(name));
    TRegValue value;
    if (!item || !RegDecode(TIniItem::GetValue(item), value))
        return false;
    return RegCopyOut(value, type, data, dataSize);
}

bool TRegistry::SetValue(HKEY key, const UnicodeString& name, uint32_t type,
                         std::span<const uint8_t> data)
{
    if (data.size() > kMaxRegistryValueBytes || !RegValueNameStorable(name))
        return false;
    TRegStore& store = RegStore();
    std::lock_guard lock(store.Lock);
    TIniSection* section = RegSectionOf(store, key, KEY_SET_VALUE, true);
    if (!section)
        return false;
    TIniItem::SetValue(TIniList::ForceKey(section, RegItemName(name)), RegEncode(type, data));
    return RegChanged(store);
}

bool TRegistry::OpenKey(HKEY root, const UnicodeString& path, int32_t accessCode)
{
    CloseKey();
    static constexpr uint32_t kAccess[] = {KEY_READ, KEY_WRITE, KEY_ALL_ACCESS};
    const uint32_t access = accessCode >= 0 && accessCode <= 2 ? kAccess[accessCode] : KEY_READ;
    IsOpen = OpenKeyEx(root, path, access, Key);
    return IsOpen;
}

void TRegistry::CloseKey()
{
    if (!IsOpen)
        return;
    CloseKeyHandle(Key);
    IsOpen = false;
}

bool TRegistry::EnumSubKey(uint32_t index, UnicodeString& name)
{
    return IsOpen && EnumKey(Key, index, name);
}

int32_t TRegistry::GetValueSize(const UnicodeString& name)
{
    uint32_t type = 0, size = 0;
    if (!IsOpen || !QueryValue(Key, name, type, {}, size))
        return -1;
    return int32_t(size);
}

UnicodeString TRegistry::ReadString(const UnicodeString& name, const UnicodeString& def)
{
    const int32_t size = GetValueSize(name);
    if (size < 0)
        return def;
    if (size < 3)
        return UnicodeString();
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    uint32_t type = 0, got = 0;
    if (!QueryValue(Key, name, type, buffer, got) || got != uint32_t(size) ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return def;
    // The text ends at its first zero character: a value written without one keeps its last
    // character, and one with padding after it does not show the padding.
    UnicodeString text(size_t(size) / 2, u'\0');
    std::memcpy(text.data(), buffer.data(), text.size() * 2);
    const size_t zero = text.find(u'\0');
    if (zero != UnicodeString::npos)
        text.resize(zero);
    return text;
}

UnicodeString RegistryFileName()
{
    TRegStore& store = RegStore();
    std::lock_guard lock(store.Lock);
    return RegFileNameLocked(store);
}

void SetRegistryFileName(const UnicodeString& fileName)
{
    TRegStore& store = RegStore();
    std::lock_guard lock(store.Lock);
    RegFlush(store);
    store.FileName = fileName;
    store.Document.Reset();
    store.FileSeen = false;
}

void FinishRegistryModule()
{
    TRegStore& store = RegStore();
    std::lock_guard lock(store.Lock);
    RegFlush(store);
    store.Document.Reset();
    store.Handles.clear();
}

}  // namespace kov
