// RotationsLib2 - which way up an image is shown: per-folder rotation entries, EXIF, HEIF.
#include "RotationsLib2.h"
#include "ImagingSeam.h"
#include "JpegExif.h"
#include "qxIni.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qxUTF8.h"
#include "winFileAPI.h"
#include <chrono>
#include <mutex>
#include <sys/stat.h>

namespace kov {

std::atomic<bool> UseManualRotations{true};
std::atomic<bool> UseExif{true};

namespace {

const char16_t* const kFolderInfoFile = u"HarbelFolderInfo2.ini";
const char16_t* const kOldFolderInfoFile = u"HarbelFolderInfo.ini";
const char16_t* const kRotationKey = u"RotationAngle";

std::mutex& FolderInfoLock()
{
    static std::mutex m;
    return m;
}

bool RotationIsCode(int32_t v) { return v == 1 || v == 3 || v == 6 || v == 8; }

// The last folder found without an info file, and the change time its entries had then. Each
// look for the missing file costs a listing of the folder (names are matched again without
// regard to case), and a folder of photos is asked once per photo. Any change of the folder's
// entries, the info file made among them, moves the change time and ends the answer; a time
// too close to the moment of asking is not trusted (file system clocks move in steps).
struct TNoInfoFolder {
    std::mutex Lock;
    std::string Folder;
    timespec Changed{};
};

TNoInfoFolder& NoInfoFolder()
{
    static TNoInfoFolder f;
    return f;
}

bool FolderChangeTime(const std::string& folder, timespec& changed)
{
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    changed = st.st_mtim;
    return true;
}

bool KnownWithoutInfoFile(const std::string& folder)
{
    TNoInfoFolder& f = NoInfoFolder();
    timespec now{};
    if (!FolderChangeTime(folder, now))
        return false;
    std::lock_guard lock(f.Lock);
    return f.Folder == folder && f.Changed.tv_sec == now.tv_sec &&
           f.Changed.tv_nsec == now.tv_nsec;
}

void RememberWithoutInfoFile(const std::string& folder)
{
    timespec changed{};
    if (!FolderChangeTime(folder, changed))
        return;
    // A file system that keeps parts of a second (ext4, tmpfs, btrfs...) moves the time at the
    // next clock tick, a few milliseconds on; one that keeps whole seconds (FAT: two) only at the
    // next second. A folder just filled with photos is thus asked through a listing for
    // milliseconds, not for seconds.
    const auto at = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(changed.tv_sec) + std::chrono::nanoseconds(changed.tv_nsec)));
    const auto untrusted = changed.tv_nsec != 0 ? std::chrono::milliseconds(50)
                                                : std::chrono::milliseconds(3000);
    if (std::chrono::system_clock::now() - at < untrusted)
        return;
    TNoInfoFolder& f = NoInfoFolder();
    std::lock_guard lock(f.Lock);
    f.Folder = folder;
    f.Changed = changed;
}

bool RotationIsHeifName(const UnicodeString& fileName)
{
    const UnicodeString ext = LowerCase(ExtractFileExt(fileName));
    return ext == u".heic" || ext == u".heif" || ext == u".avif";
}

// Files whose name starts with a dot are the hidden ones here: the attribute bit of other
// names is not kept, so asking for it changes nothing.
void RotationHideFile(const UnicodeString& path)
{
    const uint32_t attrs = FileAPI->GetFileAttributes(path);
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_HIDDEN))
        FileAPI->SetFileAttributes(path, attrs | FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace

UnicodeString FolderInfoSectionName(const UnicodeString& fileName)
{
    UnicodeString s = LowerCase(ExtractFileName(fileName));
    for (char16_t& c : s) {
        if (c == u'[')
            c = u'<';
        else if (c == u']')
            c = u'>';
    }
    return s;
}

bool IsJpegExtension(const UnicodeString& lowerExt)
{
    return lowerExt == u".jpg" || lowerExt == u".jpe" || lowerExt == u".jpeg" ||
           lowerExt == u".jfif";
}

bool IsJpegFileName(const UnicodeString& fileName)
{
    return IsJpegExtension(LowerCase(ExtractFileExt(fileName)));
}

bool ReadFolderRotation(const UnicodeString& fileName, int32_t& angle, uint8_t& code)
{
    if (!UseManualRotations.load())
        return false;
    const UnicodeString folder = ExtractFilePath(fileName, true);
    const std::string osFolder = UnicodeToUTF8(folder.empty() ? UnicodeString(u".") : folder);
    if (KnownWithoutInfoFile(osFolder))
        return false;
    UnicodeString path = folder + kFolderInfoFile;
    if (!FileExists(path)) {
        path = folder + kOldFolderInfoFile;
        if (!FileExists(path)) {
            RememberWithoutInfoFile(osFolder);
            return false;
        }
    }
    int32_t value = -1;
    {
        std::lock_guard lock(FolderInfoLock());
        auto ini = New<TIniFile>();
        try {
            if (ini->LoadFromFile(path))
                value = ini->ReadInteger(FolderInfoSectionName(fileName), kRotationKey, -1);
        } catch (const TCommonException&) {
            value = -1;  // an unreadable file has no entry
        }
    }
    if (value == -1)
        return false;
    angle = value;
    if (RotationIsCode(value))
        code = uint8_t(value);
    return true;
}

int32_t TurnOrientationCode(int32_t code, int32_t direction)
{
    static constexpr int32_t kClockwise[][2] = {{1, 6}, {6, 3}, {3, 8}, {8, 1}};
    for (const auto& step : kClockwise) {
        if (direction > 0 && code == step[0])
            return step[1];
        if (direction < 0 && code == step[1])
            return step[0];
    }
    return code;
}

bool WriteFolderRotation(const UnicodeString& fileName, int32_t code)
{
    if (!UseManualRotations.load() || !FileExists(fileName))
        return true;
    const UnicodeString path = ExtractFilePath(fileName, true) + kFolderInfoFile;
    std::lock_guard lock(FolderInfoLock());
    auto ini = New<TIniFile>();
    try {
        ini->LoadFromFile(path);  // a missing file gives an empty document
    } catch (const TCommonException&) {
        ini->Clear();
    }
    ini->WriteInteger(FolderInfoSectionName(fileName), kRotationKey, code);
    try {
        if (!ini->SaveToFile(path))
            return false;
        RotationHideFile(path);
        return true;
    } catch (const TCommonException&) {
        return false;  // a folder we may not write to keeps no entry
    }
}

TFolderRotationEntry ReadFolderRotationEntry(const UnicodeString& fileName)
{
    TFolderRotationEntry entry;
    entry.FileName = fileName;
    const UnicodeString path = ExtractFilePath(fileName, true) + kFolderInfoFile;
    std::lock_guard lock(FolderInfoLock());
    if (!FileExists(path))
        return entry;
    entry.InfoFileExisted = true;
    auto ini = New<TIniFile>();
    try {
        if (!ini->LoadFromFile(path))
            return entry;
    } catch (const TCommonException&) {
        return entry;
    }
    const UnicodeString section = FolderInfoSectionName(fileName);
    const UnicodeString missing = u"\x01";
    const UnicodeString text = ini->ReadString(section, kRotationKey, missing);
    if (text != missing) {
        entry.HadEntry = true;
        entry.Value = ini->ReadInteger(section, kRotationKey, 0);
    }
    return entry;
}

bool RestoreFolderRotation(const TFolderRotationEntry& entry)
{
    if (entry.HadEntry)
        return WriteFolderRotation(entry.FileName, entry.Value);
    const UnicodeString path = ExtractFilePath(entry.FileName, true) + kFolderInfoFile;
    std::lock_guard lock(FolderInfoLock());
    if (!FileExists(path))
        return true;
    auto ini = New<TIniFile>();
    try {
        if (!ini->LoadFromFile(path))
            return true;
    } catch (const TCommonException&) {
        return true;  // an unreadable file has no entry to take back
    }
    if (TIniSection* s = TIniFile::FindSection(ini.Get(), FolderInfoSectionName(entry.FileName));
        s && s != ini.Get() && s->Detach())
        TRef<TIniItem>::Adopt(s);
    // The file the rotation made goes again once no picture has an entry in it.
    if (!entry.InfoFileExisted && TObjectList::GetCount(ini->SectionList()) == 0)
        return FileAPI->DeleteFile(path);
    try {
        return ini->SaveToFile(path);
    } catch (const TCommonException&) {
        return false;
    }
}

uint8_t GetExifOrientation(const UnicodeString& fileName, int32_t& angle)
{
    angle = 1;
    TExif exif;
    exif.LoadFromFile(fileName);
    const uint8_t o = exif.Orientation;
    if (o == 3 || o == 6 || o == 8) {
        angle = o;
        return o;
    }
    return 1;
}

uint8_t GetImageOrientation(const UnicodeString& fileName, int32_t& angle)
{
    angle = 1;
    uint8_t code = 1;
    if (fileName.empty())
        return 1;
    if (!ReadFolderRotation(fileName, angle, code)) {
        if (!UseExif.load())
            return 1;
        if (IsJpegFileName(fileName)) {
            code = GetExifOrientation(fileName, angle);
        } else if (RotationIsHeifName(fileName)) {
            const auto& heif = ImagingSeam().Get().HeifRotation;
            const int32_t degrees = heif ? heif(fileName, false) : 0;
            code = degrees == 90 ? 6 : degrees == 180 ? 3 : degrees == 270 ? 8 : 1;
            angle = code;
        }
    }
    if (angle <= 0)
        angle = 1;
    return code;
}

TPostLoadProc TRotationCallbackClass::GetLoadRotation(TImageParams& params)
{
    int32_t angle = 1;
    switch (GetImageOrientation(params.FileName, angle)) {
    case 3: return &RotateLevel180;
    case 6:
        std::swap(params.Width, params.Height);
        return &RotateLevel90CW;
    case 8:
        std::swap(params.Width, params.Height);
        return &RotateLevel90CCW;
    default: return nullptr;
    }
}

TPostLoadProc TRotationCallbackClass::GetAccessorLoadRotation(TImageParams& params)
{
    return GetLoadRotation(params);
}

void InstallAccessorRotation(TLoadCallback* slot)
{
    KOV_ASSERT(slot);
    *slot = &TRotationCallbackClass::GetAccessorLoadRotation;
}



}  // namespace kov
