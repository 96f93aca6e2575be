// KovProjectExtraData - per-project data of this machine.
#include "KovProjectExtraData.h"
#include "SysLock.h"
#include "qxIni.h"
#include "qxTime.h"
#include "qyTypes.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "winFileAPI.h"
#include <cerrno>

namespace kov {

namespace {

// Keeps one remembered path per project in a small set of shared INI files. The hash of the
// project name picks the file, and the name itself picks the section, so projects whose hashes
// collide stay apart. Reading and writing both open the file exclusively and parse it whole; a
// write changes one key and saves everything back through the same open stream.
const char16_t* const kNewProjectName = u"NewProject";
const char16_t* const kFileListPathKey = u"FileListPath";

void HashByte(uint32_t& h, uint8_t byte)
{
    h = (h << 4) + byte;
    // Folds the top four bits into bits 4 to 7 and clears them, so h stays below 2^28 and the next
    // shift loses no bits.
    if (const uint32_t g = h & 0xF0000000u) {
        h ^= g >> 24;
        h &= ~g;
    }
}

// Opens the data file without sharing, creating it, trying again while another instance holds
// it; empty when every try failed or the file cannot be opened at all (a folder in the way).
TRef<TFileStream> OpenHeld(const UnicodeString& name)
{
    constexpr uint32_t access = GENERIC_READ | GENERIC_WRITE;
    for (int32_t attempt = 0; attempt < TKovProjectExtraData::kOpenTries; ++attempt) {
        if (attempt > 0)
            SysSleep(TKovProjectExtraData::kRetryMs);
        // Share mode 0 keeps other instances out, and OPEN_ALWAYS means that even a read creates a
        // missing file.
        const THandle handle = FileAPI->CreateFile(name, access, 0, OPEN_ALWAYS, 0);
        if (handle != INVALID_HANDLE_VALUE)
            return New<TFileStream>(handle, name, access, 0u);
        // Only a busy file is worth waiting for; 16 tries have 15 pauses of 100 ms between them.
        if (errno != EBUSY)
            return {};
    }
    return {};
}

// The document of an open data file; a damaged file reads as empty and is rewritten whole.
TRef<TIniFile> ReadDocument(TFileStream& stream)
{
    auto ini = New<TIniFile>();
    try {
        stream.SetPosition(0);
        if (!ini->LoadFromStream(&stream))
            ini->Clear();
    } catch (const std::exception&) {
        ini->Clear();
    }
    return ini;
}

UnicodeString SectionOf(const UnicodeString& projectFileName)
{
    return EscapeKeyText(projectFileName.empty() ? UnicodeString(kNewProjectName)
                                                 : projectFileName);
}

}  // namespace

uint32_t PJWHash(const UnicodeString& text)
{
    uint32_t h = 0;
    for (const char16_t c : text) {
        if (c < 0x80) {
            HashByte(h, uint8_t(c));
        } else if (c < 0x800) {
            HashByte(h, uint8_t(0xC0 | (c >> 6)));
            HashByte(h, uint8_t(0x80 | (c & 0x3F)));
        } else {
            // Surrogate halves land here one by one, so a pair hashes as six bytes, not the four
            // of standard UTF-8. Changing this would send such names to other data files.
            HashByte(h, uint8_t(0xE0 | (c >> 12)));
            HashByte(h, uint8_t(0x80 | ((c >> 6) & 0x3F)));
            HashByte(h, uint8_t(0x80 | (c & 0x3F)));
        }
    }
    return h;
}

TKovProjectExtraData::TKovProjectExtraData(const UnicodeString& folder)
    : FFolder(ExcludeTrailingBackslash(folder))
{
    ForceDirectories(FFolder);
}

UnicodeString TKovProjectExtraData::DataFileOf(const UnicodeString& projectFileName) const
{
    const UnicodeString name =
        projectFileName.empty() ? UnicodeString(kNewProjectName) : projectFileName;
    // For "ab" the hash is 0x61 * 16 + 0x62 = 1650, and 1650 % 127 = 126, giving "126.dat".
    return FFolder + u"/" + IntToStr(int32_t(PJWHash(name) % uint32_t(kFileCount))) + u".dat";
}

bool TKovProjectExtraData::WriteFileListPath(const UnicodeString& projectFileName,
                                             const UnicodeString& path)
{
    // Held from load to save, so no other instance's change can fall in between and be
    // overwritten.
    TRef<TFileStream> stream = OpenHeld(DataFileOf(projectFileName));
    if (!stream)
        return false;
    try {
        TRef<TIniFile> ini = ReadDocument(*stream);
        ini->WriteString(SectionOf(projectFileName), kFileListPathKey, path);
        stream->SetPosition(0);
        if (!ini->SaveToStream(stream.Get(), true))
            return false;
        // Cuts off the old tail when the new text is shorter: 450 bytes written over 500 would
        // leave 50 stale ones.
        stream->SetSize(stream->GetPosition());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

UnicodeString TKovProjectExtraData::ReadFileListPath(const UnicodeString& projectFileName)
{
    TRef<TFileStream> stream = OpenHeld(DataFileOf(projectFileName));
    if (!stream)
        return {};
    TRef<TIniFile> ini = ReadDocument(*stream);
    return ini->ReadString(SectionOf(projectFileName), kFileListPathKey, UnicodeString());
}

}  // namespace kov
