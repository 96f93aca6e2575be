// VumExifJpegUtils - walks the marker segments of a JPEG stream and Photoshop resource blocks.
#include "VumExifJpegUtils.h"
#include "qxStream.h"
#include <algorithm>
#include <cstring>

namespace kov {
namespace {

// The end-of-image search reads the stream in windows of this size.
constexpr int32_t kJpegScanWindow = 65536;

// A memory stream holding up to n bytes read from s (fewer when s ends first).
TRef<TMemoryStream> JpegReadPayload(TStream& s, size_t n)
{
    auto data = New<TMemoryStream>();
    if (n > 0) {
        data->SetSize(int64_t(n));
        const size_t got = s.ReadUpTo({data->Data(), n});
        // The stream shrinks to what arrived, so a payload cut off by the end of the file reports
        // its real length, not the one its length field promised.
        data->SetSize(int64_t(got));
    }
    data->SetPosition(0);
    return data;
}

// Big-endian value of the first n bytes, n at most 4: the bytes 04 04 with n = 2 give 0x0404.
uint32_t AdobeBE(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

}  // namespace

bool JpegMarkerHasLength(uint8_t marker)
{
    return !(marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9));
}

// ---- Segments -------------------------------------------------------------------------------

TUserJPEGSegment::TUserJPEGSegment(uint8_t marker, TRef<TMemoryStream> data)
    : FMarker(marker), FData(std::move(data))
{
    // Data() dereferences FData without a check, so a null stream becomes an empty one.
    // SearchEndOfImage relies on this when it passes no data for the end-of-image segment.
    if (!FData)
        FData = New<TMemoryStream>();
}

bool TUserJPEGSegment::IsAdobeApp13(int32_t& headerLength) const
{
    headerLength = 0;
    if (FMarker != kJpegMarkerAPP13 || FData->GetSize() < 20)
        return false;
    // The 20-byte minimum above covers both comparisons, so neither reads past the payload.
    const uint8_t* d = FData->Data();
    if (std::memcmp(d, "Photoshop 3.0\0", 14) == 0) {
        headerLength = 14;
        return true;
    }
    if (std::memcmp(d, "Adobe_Photoshop2.5:", 19) == 0) {
        headerLength = 19;
        return true;
    }
    return false;
}

TRef<TAdobeApp13Enumerator> TUserJPEGSegment::GetAdobeApp13Enumerator()
{
    int32_t header = 0;
    // A segment that is not Adobe's gets a start beyond any payload the parser can deliver (at
    // most 65533 bytes), so the first MoveNext of the enumerator answers false. The enumerator
    // shares this segment's stream and moves its position.
    const int64_t start = IsAdobeApp13(header) ? header : 2147483647;
    return New<TAdobeApp13Enumerator>(FData, start);
}

TFoundJPEGSegment::TFoundJPEGSegment(uint8_t marker, TRef<TMemoryStream> data, int64_t offset)
    : TUserJPEGSegment(marker, std::move(data)), FOffset(offset)
{
}

int64_t TFoundJPEGSegment::TotalSize() const
{
    // Counts the payload actually held: a segment with length field 16 holds 14 bytes and totals
    // 18, but less if the file ended inside it.
    return Data().GetSize() + (JpegMarkerHasLength(Marker()) ? 4 : 2);
}

// ---- The walk -------------------------------------------------------------------------------

TJPEGHeaderParser::TJPEGHeaderParser(TRef<TStream> stream, const TJPEGMarkers& wanted,
                                     bool ownsStream)
    : FWanted(wanted), FStream(std::move(stream)), FOwnsStream(ownsStream)
{
    FStartPos = FStream->GetPosition();
    uint8_t soi[2];
    if (FStream->ReadUpTo({soi, 2}) != 2 || soi[0] != 0xFF || soi[1] != kJpegMarkerSOI)
        throw EInvalidJPEGHeader("JPEG header is not valid");
    FNextPos = FStartPos + 2;
}

TRef<TJPEGHeaderParser> CreateJPEGHeaderParser(TRef<TStream> stream, const TJPEGMarkers& wanted,
                                               bool ownsStream)
{
    KOV_ASSERT(stream);
    return New<TJPEGHeaderParser>(std::move(stream), wanted, ownsStream);
}

void TJPEGHeaderParser::EndWalk()
{
    // A released stream makes later MoveNext calls return false at once.
    if (FOwnsStream)
        FStream.Reset();
}

bool TJPEGHeaderParser::MoveNext()
{
    // Cleared first, so that each false return leaves GetCurrent null.
    FCurrent.Reset();
    if (!FStream || FLastMarker == kJpegMarkerEOI)
        return false;
    TStream& s = *FStream;
    // The stream may have been moved since the last call, so the walk resumes from its own saved
    // position.
    s.SetPosition(FNextPos);
    uint8_t b = 0;
    while (s.ReadUpTo({&b, 1}) == 1 && b == 0xFF) {
        uint8_t marker = 0xFF;
        // Extra 0xFF fill bytes may stand before a marker: FF FF E1 is read as marker E1.
        while (marker == 0xFF)
            if (s.ReadUpTo({&marker, 1}) != 1) {
                EndWalk();
                return false;
            }
        FLastMarker = marker;
        size_t payload = 0;
        const bool hasLength = JpegMarkerHasLength(marker);
        if (hasLength) {
            uint8_t len[2];
            if (s.ReadUpTo({len, 2}) != 2)
                break;
            const uint32_t length = uint32_t(len[0]) << 8 | len[1];
            // A length below 2 cannot count itself: the segment structure is broken here.
            if (length < 2)
                break;
            // The length field counts its own two bytes: 00 10 leaves a payload of 14.
            payload = length - 2;
        }
        if (FWanted.test(marker)) {
            // The position is now just behind the marker, or behind its length field: a marker at
            // 2 with a length has been read up to 6, and 6 - 4 gives 2 again. After fill bytes
            // this is the last 0xFF.
            const int64_t offset = s.GetPosition() - (hasLength ? 4 : 2);
            FCurrent = New<TFoundJPEGSegment>(marker, JpegReadPayload(s, payload), offset);
            FNextPos = s.GetPosition();
            return true;
        }
        // Tested after the wanted check, so a caller who asked for the end-of-image marker still
        // receives it.
        if (marker == kJpegMarkerEOI)
            break;
        s.SetPosition(s.GetPosition() + int64_t(payload));
    }
    // Compressed data follow the SOS header, and their first byte, when not 0xFF, ends the loop
    // above. That byte is already consumed, but as it is not 0xFF it cannot begin the marker
    // sought.
    if (FLastMarker == kJpegMarkerSOS && FWanted.test(kJpegMarkerEOI) && SearchEndOfImage())
        return true;
    EndWalk();
    return false;
}

// Looks for 0xFF 0xD9 after the compressed data, from the stream's position on.
bool TJPEGHeaderParser::SearchEndOfImage()
{
    TStream& s = *FStream;
    const int64_t from = s.GetPosition();
    int64_t found = -1;
    if (auto* mem = dynamic_cast<TMemoryStream*>(&s)) {
        const uint8_t* d = mem->Data();
        const int64_t size = mem->GetSize();
        for (int64_t i = from; i + 1 < size; ++i)
            if (d[i] == 0xFF && d[i + 1] == kJpegMarkerEOI) {
                found = i;
                break;
            }
    } else {
        // One byte more than a window, for the 0xFF carried over in front of the next read.
        std::unique_ptr<uint8_t[]> buf(new uint8_t[kJpegScanWindow + 1]);
        int64_t base = from;
        size_t carry = 0;  // a 0xFF kept from the end of the previous window
        for (;;) {
            const size_t got = s.ReadUpTo({buf.get() + carry, kJpegScanWindow});
            const size_t n = carry + got;
            for (size_t i = 0; i + 1 < n; ++i)
                if (buf[i] == 0xFF && buf[i + 1] == kJpegMarkerEOI) {
                    // base is the stream position of the bytes just read, which start at
                    // buf[carry]. With from = 1000 and a 0xFF ending the first full window, base
                    // becomes 66536; a following D9 matches at i = 0, giving 66536 - 1 + 0 =
                    // 66535.
                    found = base - int64_t(carry) + int64_t(i);
                    break;
                }
            // Leaving on an empty read also keeps buf[n - 1] below valid, since n could be 0 then.
            if (found >= 0 || got == 0)
                break;
            base += int64_t(got);
            carry = buf[n - 1] == 0xFF ? 1 : 0;
            // Written even without a carry, when the next read simply overwrites it.
            buf[0] = 0xFF;
        }
    }
    if (found < 0) {
        const int64_t size = s.GetSize();
        if (size >= 0)
            s.SetPosition(size);
        return false;
    }
    s.SetPosition(found + 2);
    FNextPos = found + 2;
    // Makes the next MoveNext stop instead of reading whatever follows the picture.
    FLastMarker = kJpegMarkerEOI;
    FCurrent = New<TFoundJPEGSegment>(kJpegMarkerEOI, TRef<TMemoryStream>(), found);
    return true;
}

// ---- Photoshop resource blocks ------------------------------------------------------------

TAdobeBlock::TAdobeBlock() : Data(New<TMemoryStream>()) {}

void TAdobeBlock::LoadFromStream(TStream& stream)
{
    uint8_t head[7];
    const size_t got = stream.ReadUpTo({head, 7});
    Signature.assign(reinterpret_cast<const char*>(head), std::min<size_t>(got, 4));
    // The fixed start is 4 signature bytes, 2 type bytes and the name's length byte; a type counts
    // only if both its bytes arrived.
    TypeID = got >= 6 ? uint16_t(AdobeBE(head + 4, 2)) : 0;
    const size_t nameLength = got >= 7 ? head[6] : 0;
    std::string name(nameLength, '\0');
    name.resize(stream.ReadUpTo({reinterpret_cast<uint8_t*>(name.data()), nameLength}));
    Name = name;
    // The length byte belongs to the field: a name of 4 takes 5 bytes and needs a pad byte, a name
    // of 3 takes 4 and needs none.
    if (nameLength % 2 == 0)
        stream.SetPosition(stream.GetPosition() + 1);  // the name field is padded to even
    uint8_t sizeBytes[4];
    int64_t size = 0;
    if (stream.ReadUpTo({sizeBytes, 4}) == 4)
        size = int32_t(AdobeBE(sizeBytes, 4));
    // A size with its top bit set reads as negative and is taken as an empty block.
    size = std::max<int64_t>(size, 0);
    // Never more than the stream holds: a size field cannot make us allocate.
    const int64_t remaining = stream.GetSize() >= 0 ? std::max<int64_t>(stream.GetRemaining(), 0)
                                                    : size;
    Data = JpegReadPayload(stream, size_t(std::min(size, remaining)));
    // Odd-sized data are padded too: 5 bytes occupy 6.
    if (size % 2 == 1)
        stream.SetPosition(stream.GetPosition() + 1);
}

bool TAdobeBlock::HasIPTCData() const
{
    return TypeID == 0x0404 && Data->GetSize() > 4 && Data->Data()[0] == 0x1C;
}

TAdobeApp13Enumerator::TAdobeApp13Enumerator(TRef<TMemoryStream> data, int64_t start)
    : FNextPos(start), FData(std::move(data))
{
}

bool TAdobeApp13Enumerator::MoveNext()
{
    FCurrent.Reset();
    // 12 bytes are the smallest block: signature 4, type 2, empty padded name 2, size 4. The walk
    // goes on only while more than that remains.
    if (FNextPos >= FData->GetSize() - 12)
        return false;
    FData->SetPosition(FNextPos);
    // A new object for each block, so blocks handed out earlier keep their contents.
    FCurrent = New<TAdobeBlock>();
    FCurrent->LoadFromStream(*FData);
    const int64_t next = FData->GetPosition();
    // A block always takes at least its fixed fields; past the end means the data are done.
    FNextPos = next > FNextPos ? next : FData->GetSize();
    return true;
}

}  // namespace kov
