// winFileAPI - the one table of file-system operations that every module goes through.
//
// Paths are UTF-16 with either separator; the table turns "\" into "/", hands the path to
// POSIX as standard UTF-8 and, when a name is not found as written, looks it up again
// without regard to case, component by component, so that paths stored by a case-blind
// file system still lead to their files. Names that do not exist yet are created as
// written. Failures leave their cause in errno (the calling thread's last error).
//
// FileAPI may be pointed at a subclass (tests inject faults that way); it is set before
// other threads start and only read afterwards. The operations keep no state and may be
// called from any thread; a search handle belongs to one thread at a time.
#pragma once
#include "SysDefs.h"
#include <cstddef>
#include <cstdint>
#include <string>

namespace kov {

// Access rights, sharing and creation dispositions of CreateFile, with the values callers
// know them by.
constexpr uint32_t GENERIC_READ = 0x80000000;
constexpr uint32_t GENERIC_WRITE = 0x40000000;
constexpr uint32_t FILE_SHARE_READ = 1;
constexpr uint32_t FILE_SHARE_WRITE = 2;
constexpr uint32_t FILE_SHARE_DELETE = 4;
constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;
constexpr uint32_t FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;  // lets CreateFile open a folder

// File attributes. Here: READONLY = the owner may not write; HIDDEN = the name starts with
// a dot; SYSTEM = neither a file nor a folder (device, pipe, socket); REPARSE_POINT = a
// symbolic link; NORMAL = a plain file with none of the others.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr uint32_t FILE_ATTRIBUTE_COMPRESSED = 0x800;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Seek origins.
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;

// MoveFileEx flags: replace an existing target; make the rename durable before returning.
constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 1;
constexpr uint32_t MOVEFILE_WRITE_THROUGH = 8;

// The longest path the system calls take, in bytes of its standard UTF-8 form.
constexpr size_t kMaxOsPathBytes = 4095;

// A file handle (a POSIX descriptor); -1 when none.
using THandle = int64_t;
constexpr THandle INVALID_HANDLE_VALUE = -1;

// File times: 100-nanosecond ticks since 1601-01-01 UTC.
using TFileTime = int64_t;

// One entry of a search.
struct TFindData {
    uint32_t Attributes = 0;
    TFileTime Created = 0;  // the birth time where the file system keeps one, else Modified
    TFileTime Accessed = 0;
    TFileTime Modified = 0;
    int64_t Size = 0;  // 0 for folders
    UnicodeString Name;       // as stored, without the folder
    UnicodeString ShortName;  // always empty: there are no 8.3 names here
};

// A running search; null when none.
struct TFindSearch;
using TFindHandle = TFindSearch*;

class TFileAPI {
public:
    // module: null for the program's own file, else a handle of a loaded library.
    virtual UnicodeString GetModuleFileName(void* module);
    virtual UnicodeString GetCommandLine();
    virtual UnicodeString GetCurrentDirectory();
    virtual bool SetCurrentDirectory(const UnicodeString& path);
    // path is a folder followed by a name or a mask of * and ? (matched without case); the
    // entries come sorted by name. Null when nothing matches (errno ENOENT) or the folder
    // cannot be read. FindNextFile answers false at the end with errno 0.
    virtual TFindHandle FindFirstFile(const UnicodeString& path, TFindData& data);
    virtual bool FindNextFile(TFindHandle search, TFindData& data);
    virtual bool FindClose(TFindHandle search);
    // INVALID_FILE_ATTRIBUTES when the path does not exist.
    virtual uint32_t GetFileAttributes(const UnicodeString& path);
    // Only READONLY has an effect: it takes or gives the write permission.
    virtual bool SetFileAttributes(const UnicodeString& path, uint32_t attributes);
    virtual bool CreateDirectory(const UnicodeString& path);
    virtual bool RemoveDirectory(const UnicodeString& path);
    // Opens a plain file (a folder only with FILE_FLAG_BACKUP_SEMANTICS). Sharing is kept
    // among the handles of this table: a file opened with shareMode 0 cannot be opened again
    // until it is closed, nor opened so while another handle has it. INVALID_HANDLE_VALUE
    // on failure.
    virtual THandle CreateFile(const UnicodeString& path, uint32_t access, uint32_t shareMode,
                               uint32_t creation, uint32_t flagsAndAttributes);
    virtual int64_t GetFileSize(THandle handle);  // -1 on failure
    virtual bool CloseHandle(THandle handle);
    virtual bool MoveFileEx(const UnicodeString& oldName, const UnicodeString& newName,
                            uint32_t flags);
    virtual bool DeleteFile(const UnicodeString& path);  // files and links, not folders
    // Programs here carry no version resource: always 0xFFFFFFFF.
    virtual uint32_t GetFileVersion(const UnicodeString& path);
    // There are no short names here; the 8-bit form of a path that other libraries take is
    // its standard UTF-8 form, so this always succeeds with that.
    virtual bool GetShortPathName(const UnicodeString& path, std::string& shortPath);

    // Straight calls on a handle. SetFilePointer answers the new position or -1.
    static int64_t SetFilePointer(THandle handle, int64_t distance, uint32_t method);
    static bool SetEndOfFile(THandle handle);  // cuts or extends the file to the position
    // Move all count bytes unless the file ends (reading) or an error stops them.
    static bool ReadFile(THandle handle, void* buffer, uint32_t count, uint32_t& bytesRead);
    static bool WriteFile(THandle handle, const void* buffer, uint32_t count,
                          uint32_t& bytesWritten);
    static bool FlushFileBuffers(THandle handle);
    // Sets the times of an open file; a time of 0 is left as it is. The creation time
    // cannot be set here and is ignored.
    static bool SetFileTime(THandle handle, TFileTime created, TFileTime accessed,
                            TFileTime modified);

    // The operating system's form of a path: "/" separators, standard UTF-8, names found
    // without regard to case where the exact name does not exist.
    static std::string OsPath(const UnicodeString& path);
};

// The table every caller goes through; never null.
extern TFileAPI* FileAPI;

}  // namespace kov
