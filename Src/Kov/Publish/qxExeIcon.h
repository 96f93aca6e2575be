// qxExeIcon - a copy of the player program with the show's own icon.
//
// ReplaceExeIcon copies an executable to a new file and rewrites the copy's resources so that
// its only icons are those of an ".ico" file, grouped as "MAINICON", every other resource
// kept. The resource functions are the platform's (BindResourceApi): programs of this system
// (ELF) carry no resources, so there the update cannot begin, UpdateIcon answers false and the
// copy keeps its bytes; the player shows the show's icon on its window instead. The rewrite
// itself runs on any resource table (tests give one of their own). Any thread; nothing shared
// but the bound table, which is made once.
#pragma once
#include "SysObj.h"
#include "qyExceptions.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kov {

KOV_EXCEPTION(EIconFileError, TCommonException)

// A resource type or name: an integer identifier or a string.
struct TResourceId {
    bool IsInt = true;
    uint16_t Int = 0;
    UnicodeString Str;
    static TResourceId Of(uint16_t id) { return {true, id, {}}; }
    static TResourceId Of(const UnicodeString& s) { return {false, 0, s}; }
    bool operator==(const TResourceId&) const = default;
};

// One resource of one language, with a copy of its bytes.
struct TResourceRecord {
    TResourceId Type;
    TResourceId Name;
    uint16_t Language = 0;
    std::vector<uint8_t> Data;
};

inline constexpr uint16_t kResIcon = 3;        // one icon image
inline constexpr uint16_t kResGroupIcon = 14;  // the directory of an icon's images
inline constexpr uint16_t kResLangEnglishUS = 0x0409;
inline constexpr const char16_t* kMainIconName = u"MAINICON";
// An icon file bigger than this is refused before it is read.
inline constexpr int64_t kMaxIconFileBytes = 64 * 1024 * 1024;

// The resource functions of the platform. Begin answers a handle, or nil when the update
// cannot begin; Update and End answer false for a failure of the system (errno set).
struct TResourceApi {
    // Loads fileName as data and reads every resource of it; false when it cannot be loaded.
    std::function<bool(const UnicodeString& fileName, std::vector<TResourceRecord>& records)>
        ReadResources;
    std::function<void*(const UnicodeString& fileName, bool deleteExisting)> BeginUpdate;
    std::function<bool(void* update, const TResourceRecord& record)> UpdateResource;
    std::function<bool(void* update, bool discard)> EndUpdate;
};

// The platform's table, bound on the first call. Where the functions are missing (here), Begin
// always fails.
const TResourceApi& BindResourceApi();

// The images of an icon file and the group directory naming them: for entry i, its first 8
// bytes, its size and the identifier i + 1 (6 + 14 x count bytes). The images are views into
// ico. Raises EIconFileError when the header, the entries or an image lie beyond the bytes.
struct TIconGroup {
    std::vector<uint8_t> GroupData;
    std::vector<std::span<const uint8_t>> Images;
};
TIconGroup BuildIconGroup(std::span<const uint8_t> ico);

// Replaces every icon and icon group of fileName by the icons of iconFile, through api. True
// when the update was committed; false when fileName cannot be loaded or the update cannot
// begin (the file unchanged). A failing write or commit raises EOSError after discarding the
// update; an unreadable or short icon file raises (EFileOpenError, EIconFileError).
bool UpdateIconWith(const TResourceApi& api, const UnicodeString& fileName,
                    const UnicodeString& iconFile);
bool UpdateIcon(const UnicodeString& fileName, const UnicodeString& iconFile);

// Copies source to dest, which must not exist (it is created exclusively), then UpdateIcon on
// dest; the update's answer is not part of the result. False when dest exists, source cannot
// be read or the copy fails; a dest made by a failed copy is removed.
bool ReplaceExeIcon(const UnicodeString& source, const UnicodeString& dest,
                    const UnicodeString& iconFile);

}  // namespace kov
