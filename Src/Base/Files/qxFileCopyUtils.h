// qxFileCopyUtils - copies single files and whole folder trees with progress and cancelling.
//
// TFileCopier copies through one buffer reused for every file, keeps attributes and times when
// asked, asks before overwriting, filters folder entries, reports progress (and may be
// cancelled) and can count instead of copying. A failed or cancelled copy leaves no partial
// target behind. A copier belongs to one thread; its handlers are called on it.
#pragma once
#include "SysObj.h"
#include "qxDateUtils.h"
#include <cstdint>
#include <functional>
#include <memory>

namespace kov {

struct TFileParams;

// Results of CopyFile.
enum : int32_t {
    cfCopied = 0,         // copied (or counted)
    cfCancelled = 1,      // refused by OnOverwrite or cancelled through OnProgress
    cfNoSource = 2,       // the source does not exist or is a folder
    cfTargetRefused = 3,  // the target is a folder, may not be overwritten, or stays read-only
    cfReadFailed = 4,     // the source ended before its size
    cfWriteFailed = 5,    // a write was short
};

class TFileCopier : public TRefObject {
public:
    static constexpr int32_t kMinBufferSize = 16384;
    static constexpr int32_t kMaxBufferSize = 16777216;

    int32_t BufferSize = 65536;  // used cut to 16 KiB .. 16 MiB
    bool KeepAttributes = true;
    bool KeepTimes = true;
    bool Overwrite = false;      // overwrite existing targets without asking
    bool CountOnly = false;      // count what would be copied; copy nothing
    int32_t FileCount = 0;       // files copied by the current folder copy
    int64_t TotalBytes = 0;      // bytes copied (or counted)

    // Asked when a target exists and Overwrite is false; true overwrites.
    std::function<bool(TFileCopier&, const UnicodeString& source, const UnicodeString& target)>
        OnOverwrite;
    // Before every block and once at the end of each file; setting cancel stops the file.
    std::function<void(TFileCopier&, const UnicodeString& source, const UnicodeString& target,
                       int64_t done, int64_t size, bool& cancel)>
        OnProgress;
    // Whether a folder entry is copied; without it everything is.
    std::function<bool(TFileCopier&, const UnicodeString& folder, const TFileParams& entry)>
        OnFilter;

    // Copies the entries of source into target (both ending with a separator); false when
    // anything failed (the rest is still copied).
    virtual bool CopyFolderContents(const UnicodeString& source, const UnicodeString& target);
    // One of the cf... results. A source or target that cannot be opened raises
    // EFileOpenError; other failures are results.
    virtual int32_t CopyFile(const UnicodeString& source, const UnicodeString& target);
    // Resets the totals and copies the tree; true when everything was copied.
    bool CopyFolder(const UnicodeString& source, const UnicodeString& target);

private:
    std::unique_ptr<uint8_t[]> FBuffer;
    int32_t FBufferLength = 0;
};

int32_t CopySingleFile(const UnicodeString& source, const UnicodeString& target,
                       bool keepAttributes, bool keepTimes, bool overwrite);
bool CopyFolderTree(const UnicodeString& source, const UnicodeString& target, bool keepAttributes,
                    bool keepTimes, bool overwrite);
// The three local times of a file or folder; false when it does not exist.
bool GetFileTimes(const UnicodeString& path, TSystemTime& created, TSystemTime& accessed,
                  TSystemTime& modified);

}  // namespace kov
