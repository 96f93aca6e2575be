// qxKovUnpack - the reader of the packed show.
#include "qxKovUnpack.h"
#include "qxCaseFolding.h"
#include "qyZLib.h"
#include "qyZlibUnpack.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxStreamUtils.h"
#include "qyFileStream.h"
#include "qyTypes.h"
#include <fmt/format.h>
#include <cstring>
#include <limits>

namespace kov {

namespace {

// Takes what an inflater writes into a memory stream until its bound is passed: the least of
// the entry's use and of what its packed size allows.
class TCappedInflateSink final : public TStream {
public:
    using TStream::Read;
    using TStream::Write;

    TCappedInflateSink(TMemoryStream& target, int64_t pos, int64_t packed, int64_t maxInflated)
        : FTarget(&target), FPos(pos), FPacked(packed)
    {
        // The division keeps the product from overflowing. 1000 packed bytes may give 1048576 +
        // 100000 = 1148576 bytes; with the text limit of 67108864, the ratio is the tighter bound
        // up to 660602 packed bytes.
        const int64_t byRatio =
            packed > (std::numeric_limits<int64_t>::max() - kPackRatioAllowance) / kPackMaxRatio
                ? std::numeric_limits<int64_t>::max()
                : kPackRatioAllowance + packed * kPackMaxRatio;
        FByRatio = byRatio < maxInflated;
        FCap = FByRatio ? byRatio : maxInflated;
    }
    int64_t GetPosition() override { return FTarget->GetPosition(); }
    void SetPosition(int64_t pos) override { FTarget->SetPosition(pos); }
    int64_t GetSize() override { return FTarget->GetSize(); }
    void SetSize(int64_t newSize) override { FTarget->SetSize(newSize); }
    int32_t Read(std::span<uint8_t>, int32_t, int32_t) override { return 0; }
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override
    {
        // Checked before the write, so the target never grows past FCap; reaching it exactly is
        // allowed.
        if (FTarget->GetSize() + count <= FCap)
            return FTarget->Write(buffer, offset, count);
        if (FByRatio)
            throw EKovPackError(fmt::format(
                "a packed entry at {} would inflate to more than {} bytes from {} bytes, more "
                "than the compression-ratio limit of {} to 1 allows",
                FPos, FCap, FPacked, kPackMaxRatio));
        throw EKovPackError(fmt::format(
            "a packed entry at {} would inflate to more than {} bytes, more than an entry of "
            "its kind may hold",
            FPos, FCap));
    }

private:
    TMemoryStream* FTarget;
    int64_t FPos;
    int64_t FPacked;
    int64_t FCap = 0;
    bool FByRatio = false;
};

// A decimal text of a signed 64-bit number, nothing else (no blanks, no sign but "-").
bool ParsePackNumber(const UnicodeString& s, int64_t& value)
{
    size_t i = 0;
    const bool negative = !s.empty() && s[0] == u'-';
    if (negative)
        i = 1;
    // Refuses an empty text and a lone "-".
    if (i >= s.size())
        return false;
    uint64_t v = 0;
    // The negative range reaches one further, so the smallest 64-bit number can be read as well.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c < u'0' || c > u'9')
            return false;
        const uint64_t d = uint64_t(c - u'0');
        // Tests for overflow before multiplying. For a positive number, 922337203685477580 may
        // still be followed by 7 but not by 8.
        if (v > (limit - d) / 10)
            return false;
        v = v * 10 + d;
    }
    // Negating as unsigned is defined even for the magnitude 2^63, which a signed negation could
    // not hold.
    value = negative ? int64_t(0 - v) : int64_t(v);
    return true;
}

// False for a missing key as well as for a malformed number; a caller that must tell them apart
// looks for the key first, as FindEntry does for "_pm".
bool ReadPackNumber(TIniSection* section, const char16_t* key, int64_t& value)
{
    TIniItem* item = TIniList::FindKey(section, key);
    return item && ParsePackNumber(TIniItem::GetValue(item), value);
}

bool ReadBytesAt(TStream& s, int64_t pos, uint8_t* dest, int32_t count)
{
    s.SetPosition(pos);
    return s.ReadUpTo(std::span(dest, size_t(count))) == size_t(count);
}

int64_t Int64At(const uint8_t* p)
{
    // The lowest byte comes first, whatever the byte order of the machine: E8 03 and six zero
    // bytes give 1000.
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return int64_t(v);
}

// Finds the trailer: EndPos just behind the marker and Start, where the container begins.
bool LocatePack(TStream& s, int64_t& endPos, int64_t& start)
{
    const int64_t len = s.GetSize();
    if (len - 4 < 0)
        return false;
    uint8_t b[12];
    if (!ReadBytesAt(s, len - 4, b, 4))
        return false;
    if (std::memcmp(b, kPackMarker, 4) == 0) {  // the older trailer, no length behind it
        endPos = len;
        start = 0;
        return true;
    }
    if (len - 12 < 0 || !ReadBytesAt(s, len - 12, b, 12) || std::memcmp(b, kPackMarker, 4) != 0)
        return false;
    endPos = len - 8;
    // A length that does not fit the file gives a start no container has; Open refuses it.
    const int64_t n = Int64At(b + 4);
    // The length counts from the container's first byte to behind the marker, so what is left over
    // lies in front of it. With 5000 bytes put before a container of 1220, endPos is 6212, n is
    // 1212 and start is 5000.
    start = n < 0 || n > endPos ? -1 : endPos - n;
    return true;
}

}  // namespace

// The writer names its sections with this function and FindSection looks them up with it, so a
// change here makes existing entries with affected names unreachable.
UnicodeString EscapePackName(const UnicodeString& name)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    UnicodeString r;
    r.reserve(name.size());
    for (char16_t c : name) {
        if (c == u'[')
            r += u'<';
        else if (c == u']')
            r += u'>';
        else if (c < 32) {
            // The character is below 32, so two digits are enough: a tab becomes "#09".
            r += u'#';
            r += kHex[c >> 4];
            r += kHex[c & 15];
        } else
            r += c;
    }
    return r;
}

// ---- TUnpackStruc ----

TUnpackStruc::TUnpackStruc(TStream& stream) : FIndex(New<TIniFile>())
{
    if (!FIndex->LoadFromStream(&stream))
        throw EKovPackError("the index of the packed show is no INI document");
}

TUnpackStruc::~TUnpackStruc() = default;

void TUnpackStruc::Dispose()
{
    FIndex = nullptr;
    TRefObject::Dispose();
}

TIniSection* TUnpackStruc::FindSection(const UnicodeString& name) const
{
    if (name.empty())
        return nullptr;
    return TIniFile::FindSection(FIndex.Get(), EscapePackName(name));
}

// ---- OpenPackEntry ----

int64_t PackEntryInflateLimit(const UnicodeString& name)
{
    // Only the part from the last dot counts: "show.kov.bak" gets the larger limit, as does a name
    // with no dot.
    const size_t dot = name.rfind(u'.');
    if (dot != UnicodeString::npos) {
        const UnicodeString ext = name.substr(dot);
        for (const char16_t* text : {u".kov", u".ini", u".txt"})
            if (SameText(ext, text))
                return kMaxPackTextBytes;
    }
    return kMaxPackInflatedBytes;
}

TRef<TStream> OpenPackEntry(TStream* stream, int64_t pos, int64_t size, int32_t method,
                            bool ownsStream, const std::string& key, int64_t maxInflated)
{
    if (!stream)
        return {};
    // Comparing against the maximum less size avoids an overflow in pos + size.
    if (pos < 0 || size < 0 || pos > std::numeric_limits<int64_t>::max() - size)
        throw EKovPackError(fmt::format("a packed entry at {} of {} bytes is no place in a file",
                                        pos, size));
    TRef<TStream> window;
    try {
        window = New<TPartialStream>(*stream, pos, size, ownsStream);
    } catch (const EStreamError&) {
        throw EKovPackError(fmt::format(
            "a packed entry at {} of {} bytes reaches beyond the file's {} bytes", pos, size,
            stream->GetSize()));
    }
    switch (method) {
    case kPackMethodDeflate: {
        window->SetPosition(0);
        auto out = New<TMemoryStream>();
        TCappedInflateSink sink(*out, pos, size, maxInflated);
        // Only zlib errors are reworded here. The sink's own EKovPackError is of another class and
        // does not match this handler.
        try {
            auto inflator = New<TInflator>();
            inflator->Inflate(*window, sink);
        } catch (const EZLibError& e) {
            throw EKovPackError(fmt::format("a packed entry at {} does not inflate: {}", pos,
                                            e.what()));
        }
        // Writing left the position at the end, and the caller expects to read from the start.
        out->SetPosition(0);
        return out;
    }
    case kPackMethodScramble:
        if (key.empty())
            return window;
        // The local reference to the window ends with this return, so the result itself has to
        // keep the window alive.
        return New<TCryptStream>(*window, true, key);
    default:
        return window;
    }
}

// ---- TKovUnpack ----

TKovUnpack::TKovUnpack(const UnicodeString& fileName) : FFileName(fileName), FKey(kKovPackKey)
{
    FStream = New<TFileStream>(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // Closing drops the stream, which is what makes IsOpen false. FError survives Close, so the
    // caller can still learn the reason.
    if (!Open())
        Close();
}

TKovUnpack::TKovUnpack(TStream& stream) : FKey(kKovPackKey)
{
    FStream = TRef<TStream>::Share(&stream);
    if (!Open())
        Close();
}

TKovUnpack::~TKovUnpack() = default;

void TKovUnpack::Dispose()
{
    Close();
    TRefObject::Dispose();
}

void TKovUnpack::Close()
{
    FStruc = nullptr;
    FStream = nullptr;
}

// Returns false so that Open can record the error and leave in one statement.
bool TKovUnpack::Damaged()
{
    FError = kPackDamaged;
    return false;
}

bool TKovUnpack::Open()
{
    TStream& s = *FStream;
    if (!LocatePack(s, FEndPos, FStart))
        return false;
    // The index lies between the container's start and the trailer's first field.
    uint8_t b[8];
    // The 12 bytes before FEndPos are the 8-byte index position and the 4-byte marker.
    if (FStart < 0 || FEndPos < 12 || !ReadBytesAt(s, FEndPos - 12, b, 8))
        return Damaged();
    const int64_t p = Int64At(b);
    // p counts from the container's start, so it is measured against the room between that start
    // and the trailer. With FStart at 5000, a p of 1000 puts the index at 6000.
    if (p < 0 || p > FEndPos - 12 - FStart)
        return Damaged();
    FIndexPos = p + FStart;
    try {
        // The index is inflated into memory under the text limit, so nothing of it depends on the
        // file afterwards.
        auto text = OpenPackEntry(&s, FIndexPos, FEndPos - 12 - FIndexPos, kPackMethodDeflate,
                                  false, FKey, kMaxPackTextBytes);
        FStruc = New<TUnpackStruc>(*text);
    } catch (const EKovPackError&) {
        return Damaged();
    }
    TIniFile* index = FStruc->Index();
    const UnicodeString strucPos = index->ReadString(u"$protection$", u"strucpos", u"");
    // A mismatch means that the index no longer lies where the writer put it, for instance because
    // bytes were added in front. That is accepted only if the index itself carries "allowmodify".
    // Without a "strucpos" the check is skipped and FShift stays 0.
    if (!strucPos.empty() && strucPos != IntToStr(int32_t(uint32_t(uint64_t(FIndexPos))))) {
        if (!index->ReadBool(u"$protection$", u"allowmodify", false)) {
            FError = kPackModified;
            return false;
        }
        // The old position must lie between 0 and the present one, so FShift is never negative;
        // FindEntry's overflow test relies on that.
        int64_t was = 0;
        if (!ParsePackNumber(strucPos, was) || was > FIndexPos || was < 0)
            return Damaged();
        // An index written at 1000 and found at 6000 gives a shift of 5000, so an entry recorded
        // at 200 is read at 5200.
        FShift = FIndexPos - was;
    }
    FVersion = index->ReadString(u"$protection$", u"kovversion", u"");
    return true;
}

bool TKovUnpack::FindEntry(const UnicodeString& name, TPackEntry& entry) const
{
    if (!IsOpen())
        return false;
    TIniSection* section = FStruc->FindSection(name);
    int64_t ps = 0, sz = 0, pm = 0;
    if (!section || !ReadPackNumber(section, u"_ps", ps) || !ReadPackNumber(section, u"_sz", sz))
        return false;
    // No "_pm" means a stored entry, and pm stays 0. A "_pm" that is present but no number refuses
    // the entry rather than passing it off as stored.
    if (TIniList::FindKey(section, u"_pm") && !ReadPackNumber(section, u"_pm", pm))
        return false;
    // Entries lie from the container's start up to its index, never across it.
    if (ps < 0 || sz < 0 || ps > std::numeric_limits<int64_t>::max() - FShift)
        return false;
    const int64_t pos = ps + FShift;
    // The size is compared with the room left before the index, so no sum can overflow: with the
    // index at 6000 and pos at 5200, sz may be at most 800.
    if (pos < FStart || pos > FIndexPos || sz > FIndexPos - pos)
        return false;
    // Without this test the cast below would cut off the high bits, and 4294967297 would pass as
    // method 1.
    if (pm < std::numeric_limits<int32_t>::min() || pm > std::numeric_limits<int32_t>::max())
        return false;
    entry = {pos, sz, int32_t(pm)};
    return true;
}

TRef<TFileStream> TKovUnpack::OpenFileStream() const
{
    if (!IsOpen() || FFileName.empty())
        return {};
    try {
        return New<TFileStream>(FFileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    } catch (const EFileError&) {
        return {};
    }
}

TRef<TStream> TKovUnpack::OpenEntry(const UnicodeString& name) const
{
    TPackEntry e;
    if (!FindEntry(name, e))
        return {};
    const int64_t limit = PackEntryInflateLimit(name);
    // A reader over a stream has no file to reopen, so its entries are read through the shared
    // FStream. A reader of a file gives each entry a handle of its own.
    if (FFileName.empty())
        return OpenPackEntry(FStream.Get(), e.Pos, e.Size, e.Method, true, FKey, limit);
    auto handle = OpenFileStream();
    if (!handle)
        return {};
    // The handle is local, so the result has to hold the reference that keeps the file open while
    // the entry is read.
    return OpenPackEntry(handle.Get(), e.Pos, e.Size, e.Method, true, FKey, limit);
}

bool ReadPackVersion(const UnicodeString& fileName, UnicodeString& version)
{
    auto reader = New<TKovUnpack>(fileName);
    // Open sets the version as its last step, so for a refused container the caller's string
    // becomes empty.
    version = reader->Version();
    return reader->IsOpen();
}

}  // namespace kov
