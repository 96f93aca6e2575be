// winRegistry2 - registry access: keys, sub-keys and typed values under the usual roots.
//
// There is no system registry here: the keys live in one INI document of the program's
// settings folder (RegistryFileName), a section per key named by its full path
// ("HKEY_CURRENT_USER\Software\Maker\Program") and a line per value ("@" for the default
// value). A call reads the document again when the file changed since it was read; changes
// are written back when a key handle is closed (and when the file is switched or the program
// ends), so two programs sharing the folder see each other's keys once they are closed. A TRegistry object keeps one open key; it is a short-lived local of one thread. The
// key handles and the document are shared by the process and locked, so any thread may use
// its own registry objects. Nothing here raises: failures are false results or defaults.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <span>

namespace kov {

// A key handle: one of the roots below, or a key opened by OpenKeyEx or CreateKey.
using HKEY = uintptr_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr HKEY HKEY_USERS = 0x80000003;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;

// Value types.
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;         // UTF-16 text ending in a zero character
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;      // 4 bytes, little-endian
constexpr uint32_t REG_MULTI_SZ = 7;
constexpr uint32_t REG_QWORD = 11;

// Access rights of a key handle.
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// The largest value the registry keeps; larger ones are refused when written and count as
// missing when a hand-edited document holds one.
constexpr uint32_t kMaxRegistryValueBytes = 1 << 20;

class TRegistry : public TRefObject {
public:
    // Closes the open key.
    void Dispose() override;

    // The store's operations; each takes the key handle to work on. A key path is its names
    // joined by "\" (empty names are skipped, so "\CLSID\" is "CLSID"); names compare without
    // case.

    // The name of the index-th direct sub-key (0-based, in the order the keys were made);
    // false past the last or without KEY_ENUMERATE_SUB_KEYS.
    virtual bool EnumKey(HKEY key, uint32_t index, UnicodeString& name);
    // Opens subKey, making it (and the keys on its way) when missing; false without
    // KEY_CREATE_SUB_KEY or for a name the document cannot hold (a "]" or a control character,
    // a blank at either end).
    virtual bool CreateKey(HKEY key, const UnicodeString& subKey, uint32_t access, HKEY& newKey);
    // Deletes subKey with its values; false when it is missing, has sub-keys, or key lacks
    // KEY_CREATE_SUB_KEY.
    virtual bool DeleteKey(HKEY key, const UnicodeString& subKey);
    // Opens an existing key (an empty subKey opens key itself again).
    virtual bool OpenKeyEx(HKEY key, const UnicodeString& subKey, uint32_t access, HKEY& newKey);
    // Closes the handle (roots stay open) and writes the changes made so far: 0 when done, 6
    // for a handle that is not open, 29 when the changes could not be written (they are lost).
    virtual int32_t CloseKeyHandle(HKEY key);
    // Writes the key and its sub-keys as an INI document to a new file; false when the file
    // exists already or cannot be written.
    virtual bool SaveKey(HKEY key, const UnicodeString& fileName);
    // The index-th value (in document order): its name, type and size; its bytes go into data
    // when they fit (an empty data only asks for the size). False past the last, without
    // KEY_QUERY_VALUE, or when data is too small (dataSize then tells the size needed).
    virtual bool EnumValue(HKEY key, uint32_t index, UnicodeString& name, uint32_t& type,
                           std::span<uint8_t> data, uint32_t& dataSize);
    virtual bool DeleteValue(HKEY key, const UnicodeString& name);
    // The named value (empty name: the default value) as for EnumValue.
    virtual bool QueryValue(HKEY key, const UnicodeString& name, uint32_t& type,
                            std::span<uint8_t> data, uint32_t& dataSize);
    // Sets the named value; false without KEY_SET_VALUE, for data over kMaxRegistryValueBytes,
    // or for a name the document cannot hold ("@", "=", a control character, a blank at
    // either end, a comment or section mark in front, a keyword line such as "end ...").
    virtual bool SetValue(HKEY key, const UnicodeString& name, uint32_t type,
                          std::span<const uint8_t> data);

    // Closes the current key, then opens path under root for reading (0), writing (1) or
    // everything (2); IsOpen tells the result.
    bool OpenKey(HKEY root, const UnicodeString& path, int32_t accessCode);
    void CloseKey();
    // False when no key is open; else EnumKey on it.
    bool EnumSubKey(uint32_t index, UnicodeString& name);
    // The value's size in bytes; -1 when no key is open or the value is missing.
    int32_t GetValueSize(const UnicodeString& name);
    // A text value (REG_SZ or REG_EXPAND_SZ, up to its first zero character); def when no key
    // is open, the value is missing or is no text.
    UnicodeString ReadString(const UnicodeString& name, const UnicodeString& def);

    HKEY Key = 0;
    bool IsOpen = false;
};

// A new registry object: the base back end's (tests), else a new TRegistry. The caller owns
// the result.
TRef<TRegistry> CreateRegistry();

// The INI document that holds the keys: by default "Registry.ini" in the folder "Harbel" of
// the user's configuration folder, until the program names its settings folder's file here.
// Setting another file closes the document read so far; open handles then name keys of the
// new file.
UnicodeString RegistryFileName();
void SetRegistryFileName(const UnicodeString& fileName);

// Module end: frees the document and forgets the open handles.
void FinishRegistryModule();

}  // namespace kov
