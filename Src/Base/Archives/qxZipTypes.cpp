// qxZipTypes - zip records on disk: entries, the central directory, local headers, encryption.
#include "qxZipTypes.h"
#include "OsText.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <fmt/format.h>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kov {

namespace {

uint16_t ZipRd16(const uint8_t* p)
{
    // Zip numbers are little-endian, so the value is built byte by byte and neither the alignment
    // of p nor the machine's byte order matters: 0x50 0x4B gives 0x4B50. The caller must have
    // checked that the bytes are there.
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t ZipRd32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t ZipRd64(const uint8_t* p)
{
    return uint64_t(ZipRd32(p)) | uint64_t(ZipRd32(p + 4)) << 32;
}
void ZipWr16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void ZipWr32(uint8_t* p, uint32_t v)
{
    ZipWr16(p, v & 0xFFFF);
    ZipWr16(p + 2, v >> 16);
}
// A 32-bit size or offset field: 0xFFFFFFFF when the value needs the zip64 field.
uint32_t ZipField32(int64_t v)
{
    // The value 0xFFFFFFFF itself also counts as too large, because readers take it as the marker.
    // A negative value, such as the LocalOffset of -1 that AddEntry sets, becomes the marker as
    // well.
    return v < 0 || v >= 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(v);
}

// The DOS code page (437) above 127: names of old archives that are not UTF-8.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Unpacks year, month and day from 7, 4 and 5 bits, and hour, minute and half-seconds from 5, 6
// and 5 bits. Date 0x586F and time 0x6DAF give 15 March 2024, 13:45:30. A date of 0 comes out as
// month 0, day 0 of 1980, which ZipSystemTimeToDos turns into 1 January on the way back.
TSystemTime ZipDosToSystemTime(uint16_t date, uint16_t time)
{
    TSystemTime t;
    t.Year = uint16_t(1980 + (date >> 9));
    t.Month = uint16_t((date >> 5) & 15);
    t.Day = uint16_t(date & 31);
    t.Hour = uint16_t(time >> 11);
    t.Minute = uint16_t((time >> 5) & 63);
    t.Second = uint16_t((time & 31) * 2);
    return t;
}

// DOS time and date of a record; times outside 1980..2107 (an unset time among them) are
// pulled to the nearest time the format can hold.
void ZipSystemTimeToDos(const TSystemTime& t, uint16_t& date, uint16_t& time)
{
    if (t.Year < 1980) {
        date = 1 << 5 | 1;  // 1 January 1980
        time = 0;
        return;
    }
    if (t.Year > 2107) {
        // The largest values the fields can carry: 31 December 2107, 23:59:58, since seconds are
        // stored halved.
        date = uint16_t(127 << 9 | 12 << 5 | 31);
        time = uint16_t(23 << 11 | 59 << 5 | 29);
        return;
    }
    // Each part is held within its range because the fields sit side by side in one word: a month
    // of 16 would spill into the bits of the year.
    const unsigned month = std::clamp<unsigned>(t.Month, 1, 12);
    const unsigned day = std::clamp<unsigned>(t.Day, 1, 31);
    date = uint16_t((t.Year - 1980) << 9 | month << 5 | day);
    // Halving the seconds drops odd ones, so 13:45:31 is read back as 13:45:30.
    time = uint16_t(std::min<unsigned>(t.Hour, 23) << 11 | std::min<unsigned>(t.Minute, 59) << 5 |
                    std::min<unsigned>(t.Second, 59) / 2);
}

// DOS attribute bit and archive attribute bit, both ways.
struct TZipAttrPair {
    uint8_t Dos;
    uint16_t Arch;
};
// One table serves both directions: MapAttributes reads it from Dos to Arch, ZipDosAttributes from
// Arch to Dos, so a pair added here works both ways.
constexpr TZipAttrPair kZipAttrPairs[] = {
    {0x01, aaReadOnly}, {0x02, aaHidden}, {0x04, aaSystem}, {0x10, aaFolder}, {0x20, aaArchive},
};

// Attributes without a pair in the table, such as aaExecutable, add nothing here;
// ZipExternalAttributes carries that one in the Unix mode instead.
uint8_t ZipDosAttributes(uint16_t attributes)
{
    uint8_t dos = 0;
    for (const TZipAttrPair& p : kZipAttrPairs)
        if (attributes & p.Arch)
            dos |= p.Dos;
    return dos;
}

// External attributes of a record made on Unix.
uint32_t ZipExternalAttributes(uint16_t attributes)
{
    // The mode is octal, file type and permissions together. A plain writable file gets 0100644,
    // which is 0x81A4 in the high word. A folder keeps 0755 even when read-only, so for folders
    // that attribute travels only in the DOS byte.
    uint32_t mode;
    if (attributes & aaFolder)
        mode = 0040755;
    else if (attributes & aaExecutable)
        mode = (attributes & aaReadOnly) ? 0100555 : 0100755;
    else
        mode = (attributes & aaReadOnly) ? 0100444 : 0100644;
    return mode << 16 | ZipDosAttributes(attributes);
}

std::vector<TZipExtraField>& ZipExtraFieldRegistry()
{
    // Indexed directly by field id, with null in the gaps. Being a local static, it exists as soon
    // as the first handler registers.
    static std::vector<TZipExtraField> registry;
    return registry;
}

// Reads exactly count bytes at pos into dest; false when fewer arrive.
bool ZipReadAt(TStream& s, int64_t pos, uint8_t* dest, int32_t count)
{
    // The position is set even when count is zero or less; such a call then succeeds without
    // reading.
    s.SetPosition(pos);
    return count <= 0 || s.ReadUpTo({dest, size_t(count)}) == size_t(count);
}

void ZipWriteAll(TStream& s, const uint8_t* src, int32_t count)
{
    // A short write is turned into an exception here, so callers need not check how much went out.
    if (count > 0 && s.Write(std::span<const uint8_t>(src, size_t(count)), count) != count)
        throw EStreamWriteError();
}

}  // namespace

TZipStructureClass ZipStructureClass;

bool TZipStructure::NeedsUTF8Flag(const UnicodeString& name) const
{
    // Names are written in UTF-8 either way (it is this system's 8-bit code page): beyond
    // ASCII the flag tells other readers so.
    return UseUTF8 || std::any_of(name.begin(), name.end(), [](char16_t c) { return c > 0x7F; });
}

std::string EncodeZipName(const UnicodeString& name, char separator)
{
    std::string bytes = ToOsText(name);
    // Replacing single bytes is sound in UTF-8: every byte of a multi-byte character is 0x80 or
    // more and can't be mistaken for a slash or backslash.
    for (char& c : bytes)
        if (c == '\\' || c == '/')
            c = separator;
    return bytes;
}

UnicodeString DecodeZipName(std::span<const uint8_t> bytes)
{
    // UTF-8 first, flagged or not: that is what zip writers on this system produce. What is
    // not UTF-8 comes from the DOS code page of older writers.
    UnicodeString s;
    if (TryUTF8ToUnicode(bytes, 0, int32_t(bytes.size()), s))
        return s;
    // Drops whatever the failed attempt may have left before decoding again from the first byte.
    s.clear();
    s.reserve(bytes.size());
    for (uint8_t b : bytes)
        s.push_back(b < 0x80 ? char16_t(b) : kCp437High[b - 0x80]);
    return s;
}

// ---- Registry ----

void RegisterExtraField(uint16_t id, TZipExtraField handler)
{
    auto& reg = ZipExtraFieldRegistry();
    // The table grows to reach the highest id registered, at most 65536 slots; new slots are null,
    // meaning no handler.
    if (reg.size() <= id)
        reg.resize(size_t(id) + 1, nullptr);
    // A second registration under the same id replaces the first.
    reg[id] = handler;
}

TZipExtraField FindExtraField(uint16_t id)
{
    const auto& reg = ZipExtraFieldRegistry();
    // Ids past the end of the table and ids in its gaps both give null, and ParseExtraFields skips
    // such fields.
    return id < reg.size() ? reg[id] : nullptr;
}

// ---- TZipItem ----

void TZipItem::Dispose()
{
    // Gives up this entry's share of the archive item; the item lives on while others hold it.
    Item.Reset();
    Name.clear();
    TZipSimpleItem::Dispose();
}

// ---- TZipStructure ----

TRef<TZipStructure> TZipStructure::Create()
{
    return New<TZipStructure>();
}

TZipStructure::TZipStructure() = default;

void TZipStructure::Dispose()
{
    Clear();
    TZipSimpleItem::Dispose();
}

// Empties the entries and the archive comment only; settings such as Separator and UseUTF8 and the
// block position stay as they were.
void TZipStructure::Clear()
{
    Entries.clear();
    Comment.clear();
}

// Translates the external attributes by the system that made the record. Hosts not listed give 0,
// and the caller can still recognise a folder by the trailing separator of its name.
uint16_t TZipStructure::MapAttributes(uint8_t host, uint32_t external) const
{
    uint16_t attributes = 0;
    switch (host) {
    case 0:   // MS-DOS
    case 10:  // Windows NTFS
    case 11:  // MVS
    case 14:  // VFAT
        for (const TZipAttrPair& p : kZipAttrPairs)
            if (external & p.Dos)
                attributes |= p.Arch;
        break;
    case 3: {  // Unix: the mode in the high word, DOS bits (when any) in the low byte
        for (const TZipAttrPair& p : kZipAttrPairs)
            if (external & p.Dos)
                attributes |= p.Arch;
        // For 0x81A40000 the mode is 0100644: not a folder, writable by the owner and without
        // execute bits, so nothing is added. For 0x41ED0010 both the mode 040755 and the DOS bit
        // say folder.
        const uint32_t mode = external >> 16;
        if ((mode & 0xF000) == 0x4000)
            attributes |= aaFolder;
        // A mode of 0 means none was stored; without that test such entries would all come out
        // read-only. Otherwise read-only means that nobody has write permission.
        if (mode != 0 && (mode & 0222) == 0)
            attributes |= aaReadOnly;
        // On a folder the execute bits mean permission to enter it, so they count for other kinds
        // of entry only.
        if ((mode & 0xF000) != 0x4000 && (mode & 0111) != 0)
            attributes |= aaExecutable;
        break;
    }
    default:
        break;
    }
    return attributes;
}

void TZipStructure::SeekCentralDirectory(TStream& stream, int64_t offset, int64_t)
{
    stream.SetPosition(offset);
}

// Searches backwards for the end record. On entry, position is where the data ends in the buffer;
// on success it is where the record starts, offset and size hold the record's 32-bit fields and
// Comment is replaced. On failure the comment and both outputs stay untouched.
bool TZipStructure::FindEndRecord(std::span<const uint8_t> buffer, int32_t& position,
                                  int64_t& offset, int64_t& size)
{
    const uint8_t* b = buffer.data();
    position = std::min<int32_t>(position, int32_t(buffer.size()));
    // The last record whose comment ends exactly where the data end wins; without one, the
    // last record found (a signature inside a comment would otherwise mislead the search).
    int32_t found = -1;
    // Starts at the last place where a whole record fits. With less data than one record the index
    // is negative at once and the search fails without reading.
    for (int32_t i = position - kZipEndRecordSize; i >= 0; --i) {
        if (ZipRd32(b + i) != kZipEndSig)
            continue;
        // Going backwards, the first hit is the last record in the data; it is kept as second
        // choice while the search goes on for an exact one.
        if (found < 0)
            found = i;
        // The comment length sits at byte 20 of the 22-byte record. With data ending at 1000, a
        // record at 968 fits exactly if its comment has 10 bytes: 968 + 22 + 10.
        if (i + kZipEndRecordSize + ZipRd16(b + i + 20) == position) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return false;
    size = ZipRd32(b + found + 12);
    offset = ZipRd32(b + found + 16);
    // A comment that claims more bytes than follow the record is taken as far as it goes, so the
    // subspan below stays inside the buffer.
    const int32_t follow = position - (found + kZipEndRecordSize);
    const int32_t length = std::min<int32_t>(ZipRd16(b + found + 20), follow);
    Comment = length > 0 ? DecodeZipName(buffer.subspan(size_t(found + kZipEndRecordSize),
                                                        size_t(length)))
                         : UnicodeString();
    position = found;
    return true;
}

// Walks a chain of fields, each with a 2-byte id, a 2-byte length and that many bytes of data, and
// hands the data alone to the registered handler. The handler works on the entry itself, so
// callers fill in the entry and its item first.
void TZipStructure::ParseExtraFields(TZipItem& entry, std::span<const uint8_t> extra)
{
    // Every field is looked at, not only the first: writers put the zip64 field after others.
    while (extra.size() >= 4) {
        const uint16_t id = ZipRd16(extra.data());
        const size_t len = ZipRd16(extra.data() + 2);
        // The loop condition guarantees at least 4 bytes, so the subtraction can't wrap around.
        if (len > extra.size() - 4)
            break;  // a field cut off at the record's end: ignored
        if (TZipExtraField handler = FindExtraField(id))
            handler(entry, extra.subspan(4, len));
        // Unknown fields are stepped over like known ones. A field of 16 data bytes moves on by
        // 20.
        extra = extra.subspan(4 + len);
    }
}

// Turns every complete record from start onwards into an archive item and an entry, and returns
// the position of the first byte it did not use. A record cut off by the end of the buffer is left
// whole for the next call, so Load can read in chunks.
int32_t TZipStructure::ParseCentralDirectory(std::span<const uint8_t> buffer, int32_t start)
{
    KOV_ASSERT(OnCreateItem);
    const int32_t count = int32_t(buffer.size());
    const uint8_t* b = buffer.data();
    int32_t p = start;
    while (count - p >= kZipCentralHeaderSize) {
        const uint32_t sig = ZipRd32(b + p);
        // Records follow each other without gaps, so anything else here means the directory is
        // damaged. Load answers this exception by scanning the local headers.
        if (sig != kZipCentralSig)
            throw EArchiveBroken(fmt::format("{:08X} {}", sig, p));
        const int32_t nameLen = ZipRd16(b + p + 28);
        const int32_t extraLen = ZipRd16(b + p + 30);
        const int32_t commentLen = ZipRd16(b + p + 32);
        // Name, extra fields and comment follow the fixed part in that order. Each length is at
        // most 65535, so the sum can't overflow.
        const int32_t total = kZipCentralHeaderSize + nameLen + extraLen + commentLen;
        if (total > count - p)
            break;  // the caller reads again from here
        const uint16_t flags = ZipRd16(b + p + 8);
        UseUTF8 = (flags & kZipFlagUTF8) != 0;
        const auto nameBytes = buffer.subspan(size_t(p + kZipCentralHeaderSize), size_t(nameLen));
        const UnicodeString stored = DecodeZipName(nameBytes);
        const UnicodeString comment =
            DecodeZipName(buffer.subspan(size_t(p + kZipCentralHeaderSize + nameLen + extraLen),
                                         size_t(commentLen)));
        const uint8_t host = b[p + 5];
        uint16_t attributes = MapAttributes(host, ZipRd32(b + p + 38));
        if (flags & kZipFlagEncrypted)
            attributes |= aaEncrypted;
        // Two forms of the name go out: the item gets backslashes and no trailing separator, the
        // entry keeps slashes and the trailing one.
        UnicodeString name = stored;
        std::replace(name.begin(), name.end(), u'/', u'\\');
        // A trailing separator marks a folder too, whatever the host wrote as attributes.
        if (!name.empty() && name.back() == u'\\') {
            attributes |= aaFolder;
            name.pop_back();
        }
        // The owner of the items creates or finds the item; it is told separately that this is a
        // folder because the trailing separator is already gone.
        TArchItem* item = OnCreateItem(name, (attributes & aaFolder) != 0);
        const TSystemTime t = ZipDosToSystemTime(ZipRd16(b + p + 14), ZipRd16(b + p + 12));
        // The fixed record holds a single time, which serves for all three.
        item->LastWrite = item->LastAccess = item->Creation = t;
        item->SetAttributes(attributes);
        // These are the 32-bit values, possibly just the 0xFFFFFFFF marker. They must be set
        // before ParseExtraFields runs, because a handler may replace them and would otherwise be
        // overwritten.
        item->Size = ZipRd32(b + p + 24);
        item->PackedSize = ZipRd32(b + p + 20);
        item->Comment = comment;

        auto entry = New<TZipItem>();
        entry->Item = TRef<TArchItem>::Share(item);
        entry->LocalOffset = ZipRd32(b + p + 42);
        entry->Method = ZipRd16(b + p + 10);
        entry->Flags = flags;
        entry->MadeBy = host;
        entry->CRC = ZipRd32(b + p + 16);
        entry->Name = stored;
        std::replace(entry->Name.begin(), entry->Name.end(), u'\\', u'/');
        // The undecoded bytes let BuildLocalHeader and WriteDirectory write the name back exactly
        // as it was, even when it came from the DOS code page.
        entry->RawName.assign(reinterpret_cast<const char*>(nameBytes.data()), nameBytes.size());
        ParseExtraFields(*entry, buffer.subspan(size_t(p + kZipCentralHeaderSize + nameLen),
                                                size_t(extraLen)));
        Entries.push_back(std::move(entry));
        p += total;
    }
    return p;
}

// Finds the end record in the last chunk of the stream, checks where it says the directory lies,
// then parses the directory chunk by chunk. Any EArchiveBroken on the way, the ones thrown here
// included, leads to ScanLocalHeaders, so a damaged directory is not reported to the caller.
void TZipStructure::Load(TStream& stream)
{
    FStream = &stream;
    const int64_t streamSize = stream.GetSize();
    const int32_t chunk = int32_t(std::min<int64_t>(streamSize, kZipBufferSize));
    // One buffer serves for the tail and later for the directory. That is enough because the check
    // below keeps the directory smaller than the stream, so no later read is longer than this
    // chunk. An empty stream still gets one byte.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size_t(std::max(chunk, 1))]);
    try {
        if (chunk < kZipEndRecordSize || !ZipReadAt(stream, streamSize - chunk, buf.get(), chunk))
            throw EArchiveBroken("End header cannot be found");
        int32_t position = chunk;
        int64_t offset = 0, size = 0;
        if (!FindEndRecord(std::span<const uint8_t>(buf.get(), size_t(chunk)), position, offset,
                           size))
            throw EArchiveBroken("End header cannot be found");
        // The directory must lie between the start of the stream and its end records.
        const int64_t endRecords = streamSize - chunk + position;
        // Comparing size with the room left avoids adding two values from the file. An offset past
        // the end record makes that room negative and fails too. An empty archive, with both
        // values 0, passes.
        if ((size == 0 && offset != 0) || offset < 0 || size < 0 || offset > streamSize ||
            size > endRecords - offset)
            throw EArchiveBroken("Error in end of central dir header");
        // The block runs from the directory to the end of the stream, end records included.
        BlockOffset = offset;
        BlockLength = streamSize - offset;
        SeekCentralDirectory(stream, offset, size);
        if (CallBack) {
            CallBack->Item = nullptr;
            CallBack->TotalProgress->Stage = TArchiveStage::ReadingDirectory;
            CallBack->TotalProgress->SetTotal(size);
            CallBack->TotalProgress->SetPosition(0);
        }
        int64_t chunkStart = offset;
        int64_t remaining = size;
        // Each round reads from the first unused byte, so a record split by a chunk's end is read
        // again from its start.
        while (remaining > 0) {
            const int32_t len = int32_t(std::min<int64_t>(remaining, kZipBufferSize));
            if (!ZipReadAt(stream, chunkStart, buf.get(), len))
                throw EArchiveBroken("The central directory runs past the end of the file");
            const int32_t used = ParseCentralDirectory(std::span<const uint8_t>(buf.get(),
                                                                                size_t(len)),
                                                       0);
            // Not even one record fitted, and reading the same bytes again would change nothing;
            // without this check the loop would never end.
            if (used == 0)
                throw EArchiveBroken("The central directory runs past the end of the file");
            remaining -= used;
            chunkStart += used;
            // The last chunk reports no position and no longer looks for an abort; Finish
            // completes the progress.
            if (remaining > 0 && CallBack) {
                CallBack->TotalProgress->SetPosition(chunkStart - offset);
                if (CallBack->Aborted)
                    throw EArchiveAbort("User aborts");
            }
        }
        if (CallBack)
            CallBack->TotalProgress->Finish();
    } catch (const EArchiveBroken&) {
        ScanLocalHeaders(stream);
    }
    FStream = nullptr;
}

// Rebuilds the list without the directory by searching the whole stream for local header
// signatures. Each header found becomes an item and an entry, and the search jumps over the packed
// data when the header gives its size. Comments and the maker's attributes stand only in the
// directory, so entries found this way have neither.
void TZipStructure::ScanLocalHeaders(TStream& stream)
{
    KOV_ASSERT(OnCreateItem);
    // Start from nothing: entries of a directory that broke half-way would come twice.
    Entries.clear();
    if (OnClearItems)
        OnClearItems();
    const int64_t streamSize = stream.GetSize();
    if (CallBack) {
        CallBack->Item = nullptr;
        CallBack->TotalProgress->SetTotal(streamSize);
        CallBack->TotalProgress->SetPosition(0);
    }
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kZipBufferSize]);
    const uint8_t* b = buf.get();
    // The signatures looked for share their first two bytes, so the search tests those two before
    // it compares all four.
    const uint8_t sig0 = uint8_t(Signature), sig1 = uint8_t(Signature >> 8);
    // The newest entry, while it may still receive a data descriptor. The plain pointer stays
    // valid because Entries holds the entry.
    TZipItem* last = nullptr;
    int64_t offset = 0;
    while (offset < streamSize) {
        const int32_t n = int32_t(std::min<int64_t>(streamSize - offset, kZipBufferSize));
        if (!ZipReadAt(stream, offset, buf.get(), n))
            break;
        int64_t next = -1;  // where the next chunk starts
        int32_t p = 0;
        for (;;) {
            if (p >= n) {
                p = n;
                break;
            }
            const void* hit = std::memchr(b + p, sig0, size_t(n - p));
            if (!hit) {
                p = n;
                break;
            }
            p = int32_t(static_cast<const uint8_t*>(hit) - b);
            // Fewer than four bytes are left, so the signature can't be judged yet; the next chunk
            // starts at this byte.
            if (p + 4 > n)
                break;  // read again from here
            if (b[p + 1] != sig1) {
                ++p;
                continue;
            }
            const uint32_t sig = ZipRd32(b + p);
            if (sig == kZipDescriptorSig) {
                // Waits for room for the longer form, 24 bytes, unless the stream ends here; there
                // the 16-byte form is still accepted.
                if (p + 24 > n && offset + n < streamSize)
                    break;
                // Only an entry that announced a descriptor takes one, and only the first.
                if (last && (last->Flags & kZipFlagDescriptor) && p + 16 <= n) {
                    // Both forms start with signature and CRC. The sizes that follow take 8 bytes
                    // each when the local header used zip64, otherwise 4.
                    const bool wide = last->LocalZip64 && p + 24 <= n;
                    last->CRC = ZipRd32(b + p + 4);
                    if (wide) {
                        // Masking the top bit keeps the signed size from turning negative.
                        last->Item->PackedSize = int64_t(ZipRd64(b + p + 8) & INT64_MAX);
                        last->Item->Size = int64_t(ZipRd64(b + p + 16) & INT64_MAX);
                    } else {
                        last->Item->PackedSize = ZipRd32(b + p + 8);
                        last->Item->Size = ZipRd32(b + p + 12);
                    }
                    last = nullptr;
                }
                // Steps over the two matched bytes only, whether the descriptor was used or not,
                // so a header close behind it is not missed.
                p += 2;
                continue;
            }
            if (sig != kZipLocalSig) {
                p += 2;
                continue;
            }
            if (p + kZipLocalHeaderSize > n)
                break;
            const int32_t nameLen = ZipRd16(b + p + 26);
            const int32_t extraLen = ZipRd16(b + p + 28);
            if (p + kZipLocalHeaderSize + nameLen + extraLen > n) {
                // A header that doesn't fit although the chunk starts with it would stop here
                // again and again; stepping over its first two bytes lets the search go on.
                if (p == 0)
                    p = 2;  // cannot fit in a whole buffer: not a header
                break;
            }
            const auto nameBytes =
                std::span<const uint8_t>(b + p + kZipLocalHeaderSize, size_t(nameLen));
            const UnicodeString stored = DecodeZipName(nameBytes);
            UnicodeString name = stored;
            std::replace(name.begin(), name.end(), u'/', u'\\');
            const bool isFolder = !name.empty() && name.back() == u'\\';
            if (isFolder)
                name.pop_back();
            TArchItem* item = OnCreateItem(name, isFolder);
            const uint16_t flags = ZipRd16(b + p + 6);
            uint16_t attributes = isFolder ? aaFolder : 0;
            if (flags & kZipFlagEncrypted)
                attributes |= aaEncrypted;
            // Adds to the attributes the item already has, since a local header doesn't say which
            // system made it.
            item->SetAttributes(uint16_t(item->Attributes() | attributes));
            const TSystemTime t = ZipDosToSystemTime(ZipRd16(b + p + 12), ZipRd16(b + p + 10));
            item->LastWrite = item->LastAccess = item->Creation = t;
            item->Size = ZipRd32(b + p + 22);
            item->PackedSize = ZipRd32(b + p + 18);
            auto entry = New<TZipItem>();
            entry->Item = TRef<TArchItem>::Share(item);
            // The place where the signature was found is itself the offset that the directory
            // would have given.
            entry->LocalOffset = offset + p;
            entry->Method = ZipRd16(b + p + 8);
            entry->CRC = ZipRd32(b + p + 14);
            entry->Flags = flags;
            entry->Name = stored;
            std::replace(entry->Name.begin(), entry->Name.end(), u'\\', u'/');
            entry->RawName.assign(reinterpret_cast<const char*>(nameBytes.data()),
                                  nameBytes.size());
            // Taken before the extra fields are parsed: a handler that changes the packed size
            // shows that the header carries a zip64 field.
            const int64_t sizesBefore = item->PackedSize;
            ParseExtraFields(*entry, std::span<const uint8_t>(
                                         b + p + kZipLocalHeaderSize + nameLen, size_t(extraLen)));
            // The marker in the 32-bit field counts as zip64 too, even when no handler changed the
            // size. The flag decides later how wide the descriptor's sizes are.
            entry->LocalZip64 = item->PackedSize != sizesBefore || ZipRd32(b + p + 18) == 0xFFFFFFFF;
            last = entry.Get();
            Entries.push_back(std::move(entry));
            // On after the header and its data (as far as the header knows their size).
            const int64_t skip = kZipLocalHeaderSize + nameLen + extraLen +
                                 std::max<int64_t>(item->PackedSize, 0);
            // The data ends at or beyond this chunk, so the next chunk starts right behind it and
            // the bytes between are never read.
            if (p + skip >= n) {
                next = offset + p + skip;
                break;
            }
            // A 30-byte header with an 8-byte name, no extra fields and 100 packed bytes moves on
            // by 138. When the sizes are 0 because a descriptor follows, the search continues
            // inside the packed data until it meets that descriptor.
            p += int32_t(skip);
        }
        if (next < 0)
            // A signature may straddle the chunk's end: the last three bytes come again.
            next = offset + (p >= n ? std::max(n - 3, 1) : p);
        // No progress means that a header is cut off by the end of the stream; stopping here
        // prevents an endless loop.
        if (next <= offset)
            break;
        // A header may claim more data than the stream has; the position is held at the end, which
        // also ends the loop.
        offset = std::min(next, streamSize);
        if (CallBack) {
            CallBack->TotalProgress->SetPosition(offset);
            if (CallBack->Aborted)
                throw EArchiveAbort("User aborted");
        }
        if (n < kZipBufferSize && p >= n)
            break;  // the last chunk was read whole
    }
    // No directory was used, so there is no block to point at.
    BlockOffset = -1;
    BlockLength = 0;
}

// Adds an entry for an item about to be packed. RawName stays empty, so the name is encoded from
// Name when written. The returned pointer is borrowed: the entry belongs to Entries and goes when
// that is cleared.
TZipItem* TZipStructure::AddEntry(TArchItem* item)
{
    auto entry = New<TZipItem>();
    entry->Item = TRef<TArchItem>::Share(item);
    // Not placed yet. The offset of the local header has to be set before WriteDirectory, which
    // would otherwise store the 0xFFFFFFFF marker.
    entry->LocalOffset = -1;
    entry->Name = item->FullPath;
    std::replace(entry->Name.begin(), entry->Name.end(), u'\\', u'/');
    if (NeedsUTF8Flag(entry->Name))
        entry->Flags |= kZipFlagUTF8;
    Entries.push_back(entry);
    return entry.Get();
}

TZipItem* TZipStructure::CopyEntry(const TZipItem& source)
{
    auto entry = New<TZipItem>();
    // The item is shared with the source entry, not duplicated, so a change to its sizes or
    // attributes shows in both.
    entry->Item = source.Item;
    entry->LocalOffset = source.LocalOffset;
    entry->Method = source.Method;
    entry->CRC = source.CRC;
    entry->Flags = source.Flags;
    entry->Name = source.Name;
    entry->RawName = source.RawName;
    entry->LocalZip64 = source.LocalZip64;
    // A name kept as the file holds it keeps its flag too; a name written anew is UTF-8.
    if (entry->RawName.empty() && NeedsUTF8Flag(entry->Name))
        entry->Flags |= kZipFlagUTF8;
    Entries.push_back(entry);
    return entry.Get();
}

// Writes the local header at position and returns its length, or -1, with nothing written, when
// the name exceeds 65535 bytes or the header would run past end. A name of 5 bytes gives 35.
int32_t TZipStructure::BuildLocalHeader(const TZipItem& entry, std::span<uint8_t> buffer,
                                        int32_t position, int32_t end)
{
    const std::string name =
        entry.RawName.empty() ? EncodeZipName(entry.Name, Separator) : entry.RawName;
    // The buffer's own size limits end, so a value too large can't lead to writing outside it.
    end = std::min<int32_t>(end, int32_t(buffer.size()));
    if (name.size() > 0xFFFF || int64_t(kZipLocalHeaderSize) + int64_t(name.size()) > end - position)
        return -1;
    uint8_t* h = buffer.data() + position;
    const TArchItem& item = *entry.Item;
    uint16_t date, time;
    ZipSystemTimeToDos(item.LastWrite, date, time);
    const bool descriptor = (entry.Flags & kZipFlagDescriptor) != 0;
    ZipWr32(h, kZipLocalSig);
    ZipWr16(h + 4, uint32_t(Version()));
    ZipWr16(h + 6, entry.Flags);
    ZipWr16(h + 8, entry.Method);
    ZipWr16(h + 10, time);
    ZipWr16(h + 12, date);
    // With a data descriptor the sizes and CRC follow the data.
    ZipWr32(h + 14, descriptor ? 0 : entry.CRC);
    ZipWr32(h + 18, descriptor ? 0 : ZipField32(item.PackedSize));
    ZipWr32(h + 22, descriptor ? 0 : ZipField32(item.Size));
    ZipWr16(h + 26, uint32_t(name.size()));
    // No extra fields are written, so the header ends with the name.
    ZipWr16(h + 28, 0);
    std::memcpy(h + kZipLocalHeaderSize, name.data(), name.size());
    return kZipLocalHeaderSize + int32_t(name.size());
}

// Counts the fixed parts only, not names, extra fields or comments. WriteDirectory advances the
// progress by the same amounts, so the steps add up to this estimate.
int64_t TZipStructure::DirectorySizeEstimate() const
{
    return EntryCount() * kZipCentralHeaderSize + kZipEndRecordSize;
}

// Must agree with what WriteCentralExtra returns for the same entry: WriteDirectory reserves space
// and fills in the length field from this value, but places the comment after the bytes really
// written. Here both are 0.
int32_t TZipStructure::CentralExtraSize(const TZipItem&) const
{
    return 0;
}

int32_t TZipStructure::WriteCentralExtra(const TZipItem&, std::span<uint8_t>, int32_t)
{
    return 0;
}

// Writes the end record and the archive comment at position and returns their joint length. A
// comment over 65535 bytes can't be expressed in its 2-byte length field and is refused before
// anything is written.
int32_t TZipStructure::WriteEndRecord(int64_t offset, int64_t size, std::span<uint8_t> buffer,
                                      int32_t position)
{
    const std::string comment = ToOsText(Comment);
    if (comment.size() > 0xFFFF)
        throw EArchiveError("The archive comment is longer than 65535 bytes");
    const int32_t need = kZipEndRecordSize + int32_t(comment.size());
    if (int64_t(buffer.size()) - position < need)
        throw TCommonException("Buffer is too small");
    uint8_t* e = buffer.data() + position;
    // Held at 0xFFFF when there are more entries than the 2-byte fields can count. The same number
    // is stored twice, for this disk and for the whole archive, because the archive is a single
    // volume.
    const uint32_t count = EntryCount() >= 0xFFFF ? 0xFFFF : uint32_t(EntryCount());
    ZipWr32(e, kZipEndSig);
    ZipWr16(e + 4, 0);
    ZipWr16(e + 6, 0);
    ZipWr16(e + 8, count);
    ZipWr16(e + 10, count);
    ZipWr32(e + 12, ZipField32(size));
    ZipWr32(e + 16, ZipField32(offset));
    ZipWr16(e + 20, uint32_t(comment.size()));
    std::memcpy(e + kZipEndRecordSize, comment.data(), comment.size());
    return need;
}

// Writes one central record per entry, then the end record, at the stream's current position. That
// position becomes the directory's offset, so the packed data must be complete and the stream must
// stand behind it. Records are collected in a buffer and go out in blocks.
void TZipStructure::WriteDirectory(TStream& stream)
{
    const int64_t start = stream.GetPosition();
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kZipBufferSize]);
    uint8_t* b = buf.get();
    int32_t used = 0;
    int64_t written = 0;
    const auto flush = [&] {
        ZipWriteAll(stream, b, used);
        used = 0;
        // Progress counts records by their fixed size, whatever their real length, to match
        // DirectorySizeEstimate.
        if (CallBack)
            CallBack->TotalProgress->SetPosition(CallBack->TotalProgress->Position +
                                                 written * kZipCentralHeaderSize);
        written = 0;
    };
    for (const auto& entry : Entries) {
        const TArchItem& item = *entry->Item;
        const std::string name =
            entry->RawName.empty() ? EncodeZipName(entry->Name, Separator) : entry->RawName;
        const std::string comment = ToOsText(item.Comment);
        if (name.size() > 0xFFFF || comment.size() > 0xFFFF)
            throw EArchiveError(fmt::format("The name or comment of \"{}\" is too long for a "
                                            "zip file",
                                            ToOsText(item.FullPath)));
        const int32_t extraLen = CentralExtraSize(*entry);
        const int32_t len = kZipCentralHeaderSize + int32_t(name.size()) + extraLen +
                            int32_t(comment.size());
        // Makes room before the record is built, since all its parts are written straight into the
        // buffer.
        if (len >= kZipBufferSize - used)
            flush();
        uint8_t* r = b + used;
        uint16_t date, time;
        ZipSystemTimeToDos(item.LastWrite, date, time);
        ZipWr32(r, kZipCentralSig);
        // The low byte of the made-by field is this version and the high byte the host, so 20
        // gives 0x0314.
        const uint32_t version = extraLen > 0 ? 45 : 20;  // zip64 fields need 4.5
        // Made by: this version on Unix (3), as zip tools of this system write: the mode in
        // the high word, the DOS bits in the low byte. Readers here then restore sensible
        // permissions and take the UTF-8 flag at its word.
        ZipWr16(r + 4, version | 3 << 8);
        ZipWr16(r + 6, version);
        ZipWr16(r + 8, entry->Flags);
        ZipWr16(r + 10, entry->Method);
        ZipWr16(r + 12, time);
        ZipWr16(r + 14, date);
        ZipWr32(r + 16, entry->CRC);
        ZipWr32(r + 20, ZipField32(item.PackedSize));
        ZipWr32(r + 24, ZipField32(item.Size));
        ZipWr16(r + 28, uint32_t(name.size()));
        ZipWr16(r + 30, uint32_t(extraLen));
        ZipWr16(r + 32, uint32_t(comment.size()));
        // Disk number and internal attributes: one volume, nothing special to say about the
        // content.
        ZipWr16(r + 34, 0);
        ZipWr16(r + 36, 0);
        ZipWr32(r + 38, ZipExternalAttributes(item.Attributes()));
        ZipWr32(r + 42, ZipField32(entry->LocalOffset));
        std::memcpy(r + kZipCentralHeaderSize, name.data(), name.size());
        int32_t at = used + kZipCentralHeaderSize + int32_t(name.size());
        // The comment's place follows from the returned length, so it lands directly behind the
        // extra fields.
        at += WriteCentralExtra(*entry, std::span<uint8_t>(b, size_t(kZipBufferSize)), at);
        std::memcpy(b + at, comment.data(), comment.size());
        used += len;
        ++written;
    }
    // The last records must be in the stream before its position is read, or the directory's size
    // would come out too small.
    flush();
    const int64_t dirSize = stream.GetPosition() - start;
    // The buffer is free again after the flush, so the end record is built at its start.
    const int32_t endLen =
        WriteEndRecord(start, dirSize, std::span<uint8_t>(b, size_t(kZipBufferSize)), 0);
    ZipWriteAll(stream, b, endLen);
    if (CallBack)
        CallBack->TotalProgress->SetPosition(CallBack->TotalProgress->Position +
                                             kZipEndRecordSize);
    // Leaves the same values that Load would find in the finished file: the directory's start, and
    // its length with the end record.
    BlockOffset = start;
    BlockLength = dirSize + endLen;
}

// ---- TZipPasswordStream ----

void TZipPasswordStream::SetPassword(const UnicodeString& password)
{
    // Both ways give UTF-8 here: it is this system's 8-bit code page, and what zip tools on it
    // take as a password's bytes.
    FPassword = ToOsText(password);
}

// Advances the three keys by one plain byte. The order matters: the second key uses the new first
// key, and the third uses the new second. Reading and writing stay in step only if both pass the
// plain byte, never the encrypted one.
void TZipPasswordStream::UpdateKeys(uint8_t c)
{
    const uint32_t* t = Table();
    FKey0 = (FKey0 >> 8) ^ t[(FKey0 ^ c) & 0xFF];
    FKey1 = (FKey1 + (FKey0 & 0xFF)) * 134775813u + 1;
    FKey2 = (FKey2 >> 8) ^ t[(FKey2 ^ (FKey1 >> 24)) & 0xFF];
}

// Derives the next mask byte from the third key without changing any key, so each use must be
// followed by UpdateKeys. Cutting to 16 bits keeps the product within 32 bits. A third key of
// 0x34567890 gives 0x7892 * 0x7893, whose second-lowest byte is 0xAB.
uint8_t TZipPasswordStream::KeyByte() const
{
    const uint32_t temp = (FKey2 | 2) & 0xFFFF;
    return uint8_t((temp * (temp ^ 1)) >> 8);
}

// Brings the keys to their fixed start and runs the password through them. SetPassword only stores
// the password, so a new one takes effect here. Call it before each encrypted entry: the keys
// depend on every byte passed since, and the cleared flags make the next read or write handle a
// header first.
void TZipPasswordStream::Reset()
{
    FKey0 = 0x12345678;
    FKey1 = 0x23456789;
    FKey2 = 0x34567890;
    for (char c : FPassword)
        UpdateKeys(uint8_t(c));
    FHeaderDone = false;
    FHeaderMatched = false;
}

int32_t TZipPasswordStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count)
{
    // The first call sends the 12-byte header, even when count is 0, so an empty entry gets one as
    // well.
    if (!FHeaderDone) {
        uint8_t header[12];
        // Random bytes at the front make equal data under the same password come out differently.
        for (int i = 0; i < 10; ++i)
            header[i] = uint8_t(Random(256));
        header[10] = uint8_t(Check);
        header[11] = uint8_t(Check >> 8);
        for (uint8_t& c : header) {
            // The plain byte is saved because the keys need it after it has been masked in place.
            // The keys pass over the header first, so the data continues from that state.
            const uint8_t plain = c;
            c ^= KeyByte();
            UpdateKeys(plain);
        }
        ZipWriteAll(*Source, header, 12);
        FHeaderDone = true;
    }
    count = ClipToBuffer(buffer.size(), offset, count);
    if (count <= 0)
        return 0;
    constexpr int32_t kChunk = kZipBufferSize;
    // The caller's buffer is read-only, so the encrypted bytes need a place of their own, in
    // pieces of limited size.
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[size_t(std::min(count, kChunk))]);
    int32_t total = 0;
    while (count > 0) {
        const int32_t n = std::min(count, kChunk);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t plain = buffer[size_t(offset + i)];
            chunk[size_t(i)] = plain ^ KeyByte();
            UpdateKeys(plain);
        }
        const int32_t written = Source->Write(std::span<const uint8_t>(chunk.get(), size_t(n)), n);
        if (written > 0)
            total += written;
        // A short or failed write ends the loop, and the result counts only the bytes the source
        // accepted.
        if (written != n)
            break;
        offset += n;
        count -= n;
    }
    return total;
}

// Reads and decrypts the header once; later calls return the stored answer without touching the
// source.
bool TZipPasswordStream::ReadHeader()
{
    if (FHeaderDone)
        return FHeaderMatched;
    // Set before reading, so a header that comes up short is not tried again with data bytes in
    // its place.
    FHeaderDone = true;
    uint8_t header[12];
    if (Source->ReadUpTo(header) != sizeof header)
        return FHeaderMatched = false;
    for (uint8_t& c : header) {
        // Unmasking comes first here, so the byte passed to UpdateKeys is already the plain one.
        c ^= KeyByte();
        UpdateKeys(c);
    }
    return FHeaderMatched = header[11] == uint8_t(Check);
}

int32_t TZipPasswordStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    // The header must be consumed before any data, or the keys would be out of step. Its answer is
    // not used here; a caller who wants to know whether the password matched asks ReadHeader.
    ReadHeader();
    count = ClipToBuffer(buffer.size(), offset, count);
    if (count <= 0)
        return 0;
    const int32_t got = Source->Read(buffer, offset, count);
    // Only bytes that really arrived are decrypted and move the keys, so a short read can be
    // continued by the next call. With nothing read or a negative result the loop doesn't run.
    for (int32_t i = 0; i < got; ++i) {
        uint8_t& c = buffer[size_t(offset + i)];
        c ^= KeyByte();
        UpdateKeys(c);
    }
    return got;
}

// ---- Start-up ----

void InitZipTypesModule()
{
    // A class that is already set stays when its version is at least this one, so the outcome
    // doesn't depend on which module starts first.
    if (!ZipStructureClass.Create || ZipStructureClass.Version < TZipStructure::kVersion)
        ZipStructureClass = {&TZipStructure::Create, TZipStructure::kVersion};
}

void FinishZipTypesModule()
{
    ZipExtraFieldRegistry().clear();
}

}  // namespace kov
