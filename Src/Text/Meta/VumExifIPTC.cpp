// VumExifIPTC - the IPTC-IIM datasets of a JPEG file.
#include "VumExifIPTC.h"
#include "VumExifJpegUtils.h"
#include "qxStream.h"
#include "qyFileStream.h"
#include "qyStringUtils.h"
#include "qyExceptions.h"
#include <fmt/format.h>
#include <algorithm>

namespace kov {

namespace {

// Reads the IPTC datasets of a JPEG into nine sections, one per record, and turns them into texts,
// dates or small numbers. A load walks the APP13 blocks, stops at the first one with IPTC data and
// appends its datasets in file order. Sorted says whether a search may stop early, so each load
// works it out again at the end. UTF8Encoded is shared state: the load sets it and the text
// getters decode by it, so texts are asked for after the load. Missing datasets give empty texts
// or 0.
constexpr uint8_t kIIMTagMarker = 0x1C;

// Zero bytes need no read, so an empty dataset may pass a null dest. A short read raises, so
// callers don't go on with a half-filled buffer.
void ReadIPTCBytes(TStream& s, uint8_t* dest, int32_t count)
{
    if (count > 0 && s.Read(std::span<uint8_t>(dest, size_t(count)), count) != count)
        throw EStreamReadError();
}

uint8_t ReadIPTCByte(TStream& s)
{
    uint8_t b = 0;
    ReadIPTCBytes(s, &b, 1);
    return b;
}

bool IsNumericDataset(uint8_t record, uint8_t dataset)
{
    if (record == 1)
        return dataset == 0 || dataset == 20 || dataset == 22 || dataset == 120 ||
               dataset == 122;
    return record == 2 && dataset == 0;
}

UnicodeString TrimControls(const UnicodeString& s)
{
    size_t a = 0, b = s.size();
    while (a < b && s[a] <= u' ')
        ++a;
    while (b > a && s[b - 1] <= u' ')
        --b;
    return s.substr(a, b - a);
}

// The level is the digit's place in kOrder, counted from 1: "8" gives 1, "1" gives 8, "9" gives 9
// and "0" gives 10. 0 means a missing tag, data that are not exactly one byte, or another
// character.
int32_t CodedLevel(const TIPTCTag* tag)
{
    static constexpr char kOrder[] = "8765432190";
    if (!tag || tag->Data.size() != 1)
        return 0;
    for (int32_t i = 0; i < 10; ++i)
        if (tag->Data[0] == uint8_t(kOrder[i]))
            return i + 1;
    return 0;
}

}  // namespace

// ---- TIPTCSection ----

TIPTCTag& TIPTCSection::AddTag(size_t index, uint8_t dataset)
{
    KOV_ASSERT(index <= Tags.size());
    // Either neighbour out of order ends the sorted state (a tag appended with a smaller number
    // too, or searches that stop early would miss it).
    if ((index < Tags.size() && dataset > Tags[index].Dataset) ||
        (index > 0 && dataset < Tags[index - 1].Dataset))
        Sorted = false;
    Modified = true;
    TIPTCTag tag;
    tag.Dataset = dataset;
    // The reference holds only until the next insertion or deletion in this section, since the
    // vector may move its tags.
    return *Tags.insert(Tags.begin() + ptrdiff_t(index), std::move(tag));
}

// Gives the first match in file order. In a sorted section holding 5, 20 and 40, a search for 25
// ends at 40.
const TIPTCTag* TIPTCSection::FindTag(uint8_t dataset) const
{
    for (const TIPTCTag& t : Tags) {
        if (t.Dataset == dataset)
            return &t;
        if (Sorted && t.Dataset > dataset)
            break;
    }
    return nullptr;
}

void TIPTCSection::DeleteTag(size_t index)
{
    KOV_ASSERT(index < Tags.size());
    Tags.erase(Tags.begin() + ptrdiff_t(index));
    Modified = true;
    // One tag or none cannot be out of order. With more left, a false Sorted stays, which costs
    // only search time.
    if (Tags.size() <= 1)
        Sorted = true;
}

void TIPTCSection::Clear()
{
    while (!Tags.empty())
        DeleteTag(Tags.size() - 1);
}

// ---- TIPTCData ----

TIPTCData::TIPTCData()
{
    for (uint8_t i = 0; i < 9; ++i)
        Sections[i].RecordNumber = uint8_t(i + 1);
}

void TIPTCData::Clear()
{
    for (TIPTCSection& s : Sections)
        s.Clear();
}

bool TIPTCData::IsEmpty() const
{
    return std::all_of(std::begin(Sections), std::end(Sections),
                       [](const TIPTCSection& s) { return s.Tags.empty(); });
}

void TIPTCData::LoadFromStream(TStream& stream)
{
    Clear();
    // The old flag comes back when no dataset was read whole, so a load that brings nothing leaves
    // the encoding alone.
    const bool remembered = UTF8Encoded;
    UTF8Encoded = AssumeUTF8;
    bool loaded = false;
    auto finish = [&] {
        if (!loaded)
            UTF8Encoded = remembered;
        // AddTag marked the sections as modified, but freshly loaded tags are not an edit. Equal
        // neighbours, such as repeated keywords, still count as sorted.
        for (TIPTCSection& s : Sections) {
            s.Modified = false;
            s.Sorted = true;
            for (size_t i = 1; i < s.Tags.size(); ++i)
                if (s.Tags[i].Dataset < s.Tags[i - 1].Dataset)
                    s.Sorted = false;
        }
    };
    try {
        // Five bytes are the smallest dataset: marker, record, dataset and two size bytes. A
        // shorter rest is left unread.
        while (stream.GetPosition() <= stream.GetSize() - 5) {
            if (ReadIPTCByte(stream) != kIIMTagMarker) {
                // Puts the foreign byte back, so the stream stands where the datasets ended.
                stream.SetPosition(stream.GetPosition() - 1);
                break;
            }
            const uint8_t record = ReadIPTCByte(stream);
            if (record == 0 || record > 9)
                throw EInvalidIPTCData(fmt::format("Invalid IPTC record number ({})", record));
            const uint8_t dataset = ReadIPTCByte(stream);
            uint8_t sz[4];
            ReadIPTCBytes(stream, sz, 2);
            int64_t size = int64_t(sz[0]) << 8 | sz[1];
            if (sz[0] & 0x80) {
                // An extended dataset: the low 15 bits count the size bytes that follow.
                const int32_t n = int32_t(size & 0x7FFF);
                // sz has four bytes, so this test also keeps the next read inside it. Size bytes
                // 0x80 0x02 followed by 0x01 0x00 give n = 2 and size 256.
                if (n != 1 && n != 2 && n != 4)
                    throw EInvalidIPTCData(fmt::format("Invalid IPTC tag size field ({})", n));
                ReadIPTCBytes(stream, sz, n);
                size = 0;
                for (int32_t i = 0; i < n; ++i)
                    size = size << 8 | sz[i];
            }
            // A size beyond the bytes left is a short read: raise before allocating it.
            if (size > stream.GetSize() - stream.GetPosition())
                throw EStreamReadError();
            TIPTCTag& tag = Sections[record - 1].AddTagAtEnd(dataset);
            tag.Data.resize(size_t(size));
            ReadIPTCBytes(stream, tag.Data.data(), int32_t(size));
            loaded = true;
            // ESC % G in dataset 1:90 announces UTF-8. Decoding happens later in the getters, so
            // it also counts for datasets read before it.
            if (record == 1 && dataset == 90 && size == 3 && tag.Data[0] == 0x1B &&
                tag.Data[1] == 0x25 && tag.Data[2] == 0x47)
                UTF8Encoded = true;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TIPTCData::LoadFromJPEG(TStream& stream)
{
    TJPEGMarkers wanted;
    wanted.set(kJpegMarkerAPP13);
    TRef<TJPEGHeaderParser> parser =
        CreateJPEGHeaderParser(TRef<TStream>::Share(&stream), wanted, false);
    while (parser->MoveNext()) {
        TRef<TAdobeApp13Enumerator> blocks = parser->GetCurrent()->GetAdobeApp13Enumerator();
        while (blocks && blocks->MoveNext()) {
            TRef<TAdobeBlock> block = blocks->GetCurrent();
            if (block->HasIPTCData()) {
                // LoadFromStream starts at the current position, so the block's data are rewound
                // first.
                block->Data->SetPosition(0);
                LoadFromStream(*block->Data);
                return;
            }
        }
    }
    // Without this, the tags of an earlier load would stay for a JPEG that has none.
    Clear();
}

void TIPTCData::LoadFromJPEGFile(const UnicodeString& path)
{
    TRef<TFileStream> f = OpenFileStreamRead(path);
    LoadFromJPEG(*f);
}

const TIPTCTag* TIPTCData::Find(uint8_t record, uint8_t dataset) const
{
    // There is no range check here: record must be 1 to 9. GetDate tests its argument first, the
    // other callers pass 1 or 2.
    return Sections[record - 1].FindTag(dataset);
}

UnicodeString TIPTCData::Decode(uint8_t record, const TIPTCTag& tag) const
{
    const size_t n = tag.Data.size();
    // Numbers are big-endian, so bytes 0x00 0x02 give "2". A numeric dataset of another length is
    // decoded as text.
    if (IsNumericDataset(record, tag.Dataset) && (n == 1 || n == 2 || n == 4)) {
        uint32_t v = 0;
        for (uint8_t b : tag.Data)
            v = v << 8 | b;
        const std::string s = std::to_string(v);
        return UnicodeString(s.begin(), s.end());
    }
    return CodePageToUnicode(tag.Data, 0, int32_t(n), UTF8Encoded ? 65001 : 0);
}

UnicodeString TIPTCData::GetString(uint8_t dataset) const
{
    const TIPTCTag* t = Find(2, dataset);
    return t ? Decode(2, *t) : UnicodeString();
}

UnicodeString TIPTCData::GetEnvelopeString(uint8_t dataset) const
{
    const TIPTCTag* t = Find(1, dataset);
    return t ? Decode(1, *t) : UnicodeString();
}

std::vector<UnicodeString> TIPTCData::GetRepeated(uint8_t dataset) const
{
    std::vector<UnicodeString> r;
    // Goes through the whole section, since equal datasets need not be neighbours in an unsorted
    // one.
    for (const TIPTCTag& t : Sections[1].Tags)
        if (t.Dataset == dataset)
            r.push_back(Decode(2, t));
    return r;
}

UnicodeString TIPTCData::FirstTrimmed(const std::vector<UnicodeString>& values)
{
    return values.empty() ? UnicodeString() : TrimControls(values[0]);
}

void TIPTCData::GetRepeatedToList(uint8_t dataset, std::vector<UnicodeString>& list,
                                  bool clear) const
{
    if (clear)
        list.clear();
    for (UnicodeString& v : GetRepeated(dataset))
        list.push_back(std::move(v));
}

void TIPTCData::GetKeywords(std::vector<UnicodeString>& list) const
{
    GetRepeatedToList(25, list, true);
}

void TIPTCData::GetPairs(uint8_t a, uint8_t b, std::vector<UnicodeString>& list,
                         bool clear) const
{
    if (clear)
        list.clear();
    std::vector<UnicodeString> va = GetRepeated(a), vb = GetRepeated(b);
    const size_t n = std::max(va.size(), vb.size());
    // By-lines A and B with the single title X give "A=X" and "B=".
    va.resize(n);
    vb.resize(n);
    for (size_t i = 0; i < n; ++i)
        list.push_back(va[i] + u"=" + vb[i]);
}

void TIPTCData::GetBylineValues(std::vector<UnicodeString>& list) const
{
    GetPairs(80, 85, list, true);
}

void TIPTCData::GetContentLocationValues(std::vector<UnicodeString>& list) const
{
    GetPairs(26, 27, list, true);
}

int32_t TIPTCData::GetDate(uint8_t record, uint8_t dataset) const
{
    if (record < 1 || record > 9)
        return 0;
    const TIPTCTag* t = Find(record, dataset);
    if (!t || t->Data.size() < 8)
        return 0;
    auto number = [&](size_t from, size_t count, int32_t& v) {
        v = 0;
        for (size_t i = from; i < from + count; ++i) {
            const uint8_t c = t->Data[i];
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    int32_t y, m, d;
    if (!number(0, 4, y) || !number(4, 2, m) || !number(6, 2, d))
        return 0;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes kDays, so the order of these tests matters.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 ||
        d > kDays[m - 1] + (m == 2 && leap ? 1 : 0))
        return 0;
    // Days from the civil date (proleptic Gregorian), then moved to 30 December 1899.
    const int32_t yy = m <= 2 ? y - 1 : y;
    // Years start in March here, which puts the leap day last. For 20000301, era is 5 and yoe, doy
    // and doe are 0, so unixDays is 5 * 146097 - 719468 = 11017 and the result is 36586.
    const int32_t era = yy / 400;
    const int32_t yoe = yy - era * 400;
    const int32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int32_t unixDays = era * 146097 + doe - 719468;
    return unixDays + 25569;
}

int32_t TIPTCData::ActionAdvised() const
{
    const TIPTCTag* t = Find(2, 42);
    // At most nine digits keep v inside int32_t. "01" gives 1, while "100" is out of range and
    // gives 0.
    if (!t || t->Data.empty() || t->Data.size() > 9)
        return 0;
    int32_t v = 0;
    for (uint8_t c : t->Data) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + (c - '0');
    }
    return v >= 1 && v <= 99 ? v : 0;
}

char16_t TIPTCData::ImageOrientation() const
{
    const TIPTCTag* t = Find(2, 131);
    if (!t || t->Data.size() != 1)
        return 0;
    const uint8_t c = t->Data[0];
    // Lower-case letters become capitals, so 'p' answers 'P'; other bytes pass unchanged.
    return char16_t(c >= 'a' && c <= 'z' ? c - 32 : c);
}

int32_t TIPTCData::Urgency() const
{
    return CodedLevel(Find(2, 10));
}

int32_t TIPTCData::EnvelopePriority() const
{
    return CodedLevel(Find(1, 60));
}

}  // namespace kov
