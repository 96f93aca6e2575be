// qxZipTypes - zip records on disk: entries, the central directory, local headers, encryption.
//
// TZipStructure loads a zip file's central directory from a stream into entries and the
// archive's item tree (rebuilding them from the local headers when the directory is damaged),
// builds local headers, and writes the central directory with its end records. Byte layouts are
// those of the PKWARE APPNOTE; all fields little-endian. TZipPasswordStream is the traditional
// PKWARE encryption as a stream filter. Extra-field handlers register by header id at start-up.
// A structure, its entries and the streams it is given belong to one thread; the registry is
// filled at start-up and only read afterwards.
#pragma once
#include "qxArchive.h"
#include "qyStreamUtils.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kov {

class TStream;

// Signatures and limits of the format.
constexpr uint32_t kZipLocalSig = 0x04034B50;
constexpr uint32_t kZipCentralSig = 0x02014B50;
constexpr uint32_t kZipEndSig = 0x06054B50;
constexpr uint32_t kZip64EndSig = 0x06064B50;
constexpr uint32_t kZip64LocatorSig = 0x07064B50;
constexpr uint32_t kZipDescriptorSig = 0x08074B50;
constexpr int32_t kZipLocalHeaderSize = 30;
constexpr int32_t kZipCentralHeaderSize = 46;
constexpr int32_t kZipEndRecordSize = 22;
constexpr int32_t kZipBufferSize = 1048576;  // directory reads and writes
constexpr uint16_t kZipFlagEncrypted = 0x0001;
constexpr uint16_t kZipFlagDescriptor = 0x0008;
constexpr uint16_t kZipFlagUTF8 = 0x0800;

// A byte range of the archive stream.
class TZipSimpleItem : public TRefObject {
public:
    int64_t BlockOffset = 0;
    int64_t BlockLength = 0;
};

// One zip entry.
class TZipItem : public TZipSimpleItem {
public:
    void Dispose() override;

    TRef<TArchItem> Item;   // sizes and times live there
    int64_t LocalOffset = -1;  // -1: not written yet
    uint16_t Method = 0;    // written whole into the headers
    uint8_t MadeBy = 0;     // host system of the central record; 0 for entries made here
    uint16_t Flags = 0;
    UnicodeString Name;     // "/" separators
    uint32_t CRC = 0;
    // The name's bytes as the archive holds them (entries read from a file): written back
    // unchanged, so that central and local names keep agreeing. Empty for new entries.
    std::string RawName;
    // The local header carries a zip64 extra field (both sizes), so that its final form has
    // the same length whatever the sizes turn out to be.
    bool LocalZip64 = false;
};

// Parses one extra field of a record: data is the field's data (after its id and length),
// valid for the call. Returns whether the field was handled. Raises EArchiveBroken for a field
// that cannot be what it claims. The handlers are plain functions: they keep no state.
using TZipExtraField = bool (*)(TZipItem& entry, std::span<const uint8_t> data);

void RegisterExtraField(uint16_t id, TZipExtraField handler);
TZipExtraField FindExtraField(uint16_t id);  // null for unknown ids

class TZipStructure;
// The structure class in use: the archive makes its structures through it.
struct TZipStructureClass {
    TRef<TZipStructure> (*Create)() = nullptr;
    int Version = 0;
};
extern TZipStructureClass ZipStructureClass;

// The directory of one archive; its block is the central directory with its end records.
class TZipStructure : public TZipSimpleItem {
public:
    static constexpr int kVersion = 20;
    static TRef<TZipStructure> Create();

    TZipStructure();
    void Dispose() override;

    std::vector<TRef<TZipItem>> Entries;
    TArchiveCallBack* CallBack = nullptr;  // borrowed
    uint16_t Signature = 0x4B50;           // "PK", what the rescue scan looks for
    char Separator = '/';
    UnicodeString Comment;                 // the archive's comment
    // Gives the archive item for an entry (name with "\" separators, no trailing one).
    std::function<TArchItem*(const UnicodeString& name, bool isFolder)> OnCreateItem;
    // Empties the archive's item tree (before the rescue scan starts again).
    std::function<void()> OnClearItems;
    bool UseUTF8 = false;

    // Archive attributes from a central record's host byte and external attributes.
    virtual uint16_t MapAttributes(uint8_t host, uint32_t external) const;
    virtual void SeekCentralDirectory(TStream& stream, int64_t offset, int64_t size);
    // Looks backwards from position (the count of valid bytes) for the end record. On success
    // position is the start of the record found, offset and size describe the directory.
    virtual bool FindEndRecord(std::span<const uint8_t> buffer, int32_t& position,
                               int64_t& offset, int64_t& size);
    // Parses the complete central records from start on; returns the offset after the last.
    virtual int32_t ParseCentralDirectory(std::span<const uint8_t> buffer, int32_t start);
    // Writes the end records at position; returns their length.
    virtual int32_t WriteEndRecord(int64_t offset, int64_t size, std::span<uint8_t> buffer,
                                   int32_t position);
    virtual int32_t WriteCentralExtra(const TZipItem& entry, std::span<uint8_t> buffer,
                                      int32_t position);
    virtual int32_t CentralExtraSize(const TZipItem& entry) const;
    // A new entry for an archive item, appended.
    virtual TZipItem* AddEntry(TArchItem* item);
    // Writes the local header at position (no further than end); its length, or -1 when it
    // does not fit.
    virtual int32_t BuildLocalHeader(const TZipItem& entry, std::span<uint8_t> buffer,
                                     int32_t position, int32_t end);
    virtual int64_t DirectorySizeEstimate() const;
    virtual int Version() const { return kVersion; }

    // Reads the directory; falls back to the local-header scan when it is damaged. Raises
    // EArchiveAbort "User aborts" when the callback asks, EArchiveError for an entry path too
    // deep; never for damage.
    void Load(TStream& stream);
    // Rebuilds the entries from the local headers (the directory is lost).
    void ScanLocalHeaders(TStream& stream);
    // Writes the central directory and end records at the stream's position.
    void WriteDirectory(TStream& stream);
    // A copy of an entry (same item, offset, method, CRC, flags and name), appended.
    TZipItem* CopyEntry(const TZipItem& entry);
    void Clear();
    // Whether a name written anew gets the UTF-8 flag.
    bool NeedsUTF8Flag(const UnicodeString& name) const;

protected:
    int64_t EntryCount() const { return int64_t(Entries.size()); }
    void ParseExtraFields(TZipItem& entry, std::span<const uint8_t> extra);

    TStream* FStream = nullptr;  // during a load
};

// The name of an entry as bytes (standard UTF-8, separators as given), and back.
std::string EncodeZipName(const UnicodeString& name, char separator);
UnicodeString DecodeZipName(std::span<const uint8_t> bytes);

// Traditional PKWARE encryption: encrypts what is written, decrypts what is read, including
// the 12-byte header before an entry's data.
class TZipPasswordStream : public TCrc32Stream {
public:
    using TStream::Read;
    using TStream::Write;

    explicit TZipPasswordStream(TStream* source) : TCrc32Stream(source) {}

    // Writing: the word whose low and high byte end the header (the local header's time).
    // Reading: the byte the header's last byte should equal, in the low byte.
    uint16_t Check = 0;
    bool UseUTF8 = true;     // how the password text becomes bytes (UTF-8 here either way)

    // Takes effect at the next Reset.
    void SetPassword(const UnicodeString& password);
    // Keys from the password; the next read or write starts with the header.
    void Reset() override;
    // Writes the header first (10 random bytes, then Check low and high), then the data.
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
    // Reads and decrypts the header first, then the data.
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
    // Reads the header now; false when it is missing or its last byte is not Check's low
    // byte (most likely a wrong password).
    bool ReadHeader();

private:
    void UpdateKeys(uint8_t c);
    uint8_t KeyByte() const;

    uint32_t FKey0 = 0, FKey1 = 0, FKey2 = 0;
    std::string FPassword;
    bool FHeaderDone = false;
    bool FHeaderMatched = false;
};

// Start-up and finalisation of the module: the structure class, the extra-field registry.
void InitZipTypesModule();
void FinishZipTypesModule();

}  // namespace kov
