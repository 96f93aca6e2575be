// KovProjectExtraData - what the editor remembers of a project on this machine rather than in
// the project file: the folder its file list showed last.
//
// The values live in at most 127 small INI files ("<n>.dat", n from a hash of the project's
// file name), each holding a section per project; every project and every running instance
// shares them. A data file is opened without sharing (an exclusive lock), so instances take
// turns; one held longer than about 1.5 s makes the call give up quietly. Main thread.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

// The 32-bit PJW (ELF) hash of the UTF-8 bytes of text, each UTF-16 unit encoded on its own
// (one, two or three bytes).
uint32_t PJWHash(const UnicodeString& text);

class TKovProjectExtraData : public TRefObject {
public:
    static constexpr int32_t kFileCount = 127;
    static constexpr int32_t kOpenTries = 16;
    static constexpr uint32_t kRetryMs = 100;

    // Makes folder with its missing parents.
    explicit TKovProjectExtraData(const UnicodeString& folder);

    // The data file of a project; an empty name is "NewProject".
    UnicodeString DataFileOf(const UnicodeString& projectFileName) const;
    // True when written.
    bool WriteFileListPath(const UnicodeString& projectFileName, const UnicodeString& path);
    // Empty when the file, the section or the key is missing, or the file stays held.
    UnicodeString ReadFileListPath(const UnicodeString& projectFileName);

    const UnicodeString& Folder() const { return FFolder; }

private:
    UnicodeString FFolder;
};

}  // namespace kov
