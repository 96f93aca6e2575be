/*
 * Builds small JPEG byte strings by hand and checks how the parser from CreateJPEGHeaderParser
 * steps through their marker segments, and how TUserJPEGSegment lists the Photoshop blocks inside
 * an APP13 payload. Segment, Block and Cat assemble the bytes, SegStream or TSegPipeStream turns
 * them into a stream, and Walk drains the parser into plain Found records that a test compares
 * with an expected list. The parser checks the start of the stream on creation and moves on only
 * through MoveNext, so GetCurrent is read after a MoveNext that returned true.
 */
#include "KovTest.h"
#include "VumExifJpegUtils.h"
#include "qxStream.h"
#include <cstring>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;

TRef<TMemoryStream> SegStream(const Bytes& bytes)
{
    auto s = New<TMemoryStream>();
    if (!bytes.empty())
        s->Write(bytes, int32_t(bytes.size()));
    // Writing leaves the position at the end, so without this rewind a reader would find nothing.
    s->SetPosition(0);
    return s;
}

// Reports no size, so the walker cannot read its memory directly.
class TSegPipeStream : public TStream {
public:
    using TStream::Read;
    using TStream::Write;
    explicit TSegPipeStream(Bytes d) : FData(std::move(d)) {}
    int64_t GetPosition() override { return FPos; }
    // Clamping to 0..size keeps FPos a valid index, which Read relies on when it subtracts it from
    // the size and copies from it.
    void SetPosition(int64_t p) override { FPos = std::min<int64_t>(std::max<int64_t>(p, 0), int64_t(FData.size())); }
    int64_t GetSize() override { return -1; }
    void SetSize(int64_t) override {}
    int32_t Read(std::span<uint8_t> b, int32_t off, int32_t count) override
    {
        // The count is cut twice: to the room in the caller's buffer and to the bytes left. At the
        // end of the data the second limit is 0, so Read returns 0 and leaves the position alone.
        const int32_t n = std::min<int32_t>(ClipToBuffer(b.size(), off, count),
                                            int32_t(int64_t(FData.size()) - FPos));
        if (n <= 0)
            return 0;
        std::memcpy(b.data() + off, FData.data() + FPos, size_t(n));
        FPos += n;
        return n;
    }
    int32_t Write(std::span<const uint8_t>, int32_t, int32_t) override { return 0; }

private:
    Bytes FData;
    int64_t FPos = 0;
};

// The length field is big-endian and counts its own two bytes but not the marker: a payload of 5
// bytes gives 00 07 and a segment of 9 bytes. Payloads must stay within 65533 bytes for the length
// to fit.
Bytes Segment(uint8_t marker, const Bytes& payload)
{
    Bytes s = {0xFF, marker, uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The marker code is itself the index in the set, so 0xE1 sets entry 0xE1.
TJPEGMarkers Markers(std::initializer_list<uint8_t> ms)
{
    TJPEGMarkers m;
    for (uint8_t x : ms)
        m.set(x);
    return m;
}

// Holds a copy of what a segment reported, so results outlive the parser, and whole lists compare
// with one EXPECT_EQ.
struct Found {
    uint8_t Marker;
    int64_t Offset;
    Bytes Data;
    bool operator==(const Found&) const = default;
};

std::vector<Found> Walk(TRef<TStream> s, const TJPEGMarkers& wanted)
{
    auto p = CreateJPEGHeaderParser(std::move(s), wanted, true);
    std::vector<Found> out;
    while (p->MoveNext()) {
        auto seg = p->GetCurrent();
        const auto c = seg->Data().Content();
        out.push_back({seg->Marker(), seg->Offset(), Bytes(c.begin(), c.end())});
    }
    // A finished walk has to stay finished: asking again must not restart it or fail.
    EXPECT_FALSE(p->MoveNext());
    return out;
}

TEST(JpegSegments, WantedSegmentsComeInFileOrderWithTheirOffsets)
{
    test::TLeakCheck leaks;
    const Bytes file = Cat({{0xFF, 0xD8},
                            Segment(0xE0, {'J', 'F', 'I', 'F', 0}),
                            {0xFF, 0xFF},  // fill bytes before the next marker
                            Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0}),
                            Segment(0xED, {1, 2, 3}),
                            Segment(0xDB, Bytes(67, 9)),
                            Segment(0xDA, {1, 0, 0}),
                            {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56},
                            {0xFF, 0xD9}});
    // Offsets point at the FF directly before the marker code. SOI takes 2 bytes, the E0 segment 4
    // + 5 = 9 and the fill bytes 2, so E1 is at 13; its own 4 + 6 bytes put ED at 23. The stuffed
    // FF 00 and the restart marker FF D0 in the scan data must not be taken for the end marker.
    const std::vector<Found> want = {
        {0xE1, 2 + 9 + 2, {'E', 'x', 'i', 'f', 0, 0}},
        {0xED, 2 + 9 + 2 + 10, {1, 2, 3}},
        {0xD9, int64_t(file.size() - 2), {}},
    };
    EXPECT_EQ(Walk(SegStream(file), Markers({0xE1, 0xED, 0xD9})), want);
    // The same list must come out when the stream gives no size and has to be read piece by piece.
    EXPECT_EQ(Walk(New<TSegPipeStream>(file), Markers({0xE1, 0xED, 0xD9})), want);
    // Without EOI wanted, the walk ends at the compressed data.
    EXPECT_EQ(Walk(SegStream(file), Markers({0xE1, 0xD9 - 1})).size(), 1u);
}

TEST(JpegSegments, EndOfImageIsFoundAcrossReadWindows)
{
    Bytes file = Cat({{0xFF, 0xD8}, Segment(0xDA, {1, 0, 0})});
    // SOI and the 7 bytes of the DA segment make this 9, where the compressed data and the first
    // read window begin.
    const size_t from = file.size();
    file.resize(from + 65536 + 10, 0x11);
    file[from + 65535] = 0xFF;  // the last byte of the first window
    file[from + 65536] = 0xD9;
    // The marker is split, with FF closing one window and D9 opening the next, yet its offset is
    // that of the FF: 9 + 65535 = 65544.
    const std::vector<Found> want = {{0xD9, int64_t(from + 65535), {}}};
    EXPECT_EQ(Walk(New<TSegPipeStream>(file), Markers({0xD9})), want);
    EXPECT_EQ(Walk(SegStream(file), Markers({0xD9})), want);
    // No end marker at all: nothing, and the stream is left at its end.
    file[from + 65536] = 0x00;
    // FF 00 is a stuffed data byte, so the FF on the window's edge now has to be passed over.
    auto s = SegStream(file);
    EXPECT_TRUE(Walk(s, Markers({0xD9})).empty());
}

TEST(JpegSegments, BadStartRaisesAndDamageEndsTheWalk)
{
    // The start is checked while the parser is created, so the exception comes before any
    // MoveNext.
    KOV_EXPECT_THROW_MSG(CreateJPEGHeaderParser(SegStream({0xFF, 0xD9}), {}, true),
                         EInvalidJPEGHeader, "JPEG header is not valid");
    KOV_EXPECT_THROW_MSG(CreateJPEGHeaderParser(SegStream({0xFF}), {}, true), EInvalidJPEGHeader,
                         "JPEG header is not valid");
    struct Case {
        Bytes File;
        size_t Count;
        const char* Why;
    };
    // Damage ends the walk without an exception. A payload cut short still counts: length 00 10
    // promises 14 bytes, and the segment is delivered with the 2 that exist. A length of 1 cannot
    // cover its own field, so the walk stops there and does not go on to the well-formed E1 after
    // it.
    const std::vector<Case> cases = {
        {Cat({{0xFF, 0xD8}, Segment(0xE1, {1, 2, 3, 4})}), 1, "a whole segment"},
        {{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 1, 2}, 1, "payload cut short"},
        {{0xFF, 0xD8, 0xFF, 0xE1, 0x00}, 0, "length cut short"},
        {{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xE1, 0, 2}, 0, "a length below 2"},
        {{0xFF, 0xD8, 0x00, 0xFF, 0xE1, 0, 2}, 0, "no marker where one must start"},
        {{0xFF, 0xD8, 0xFF, 0xFF}, 0, "fill bytes up to the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const auto found = Walk(SegStream(c.File), Markers({0xE1}));
        EXPECT_EQ(found.size(), c.Count);
        // Comparing through std::string compares the text; two const char pointers would compare
        // addresses.
        if (c.Why == std::string("payload cut short")) {
            EXPECT_EQ(found[0].Data, (Bytes{1, 2}));
        }
    }
}

TEST(JpegSegments, OwnedStreamIsReleasedWhenTheWalkEnds)
{
    auto s = SegStream(Cat({{0xFF, 0xD8}, Segment(0xE1, {1}), {0xFF, 0xD9}}));
    {
        auto p = CreateJPEGHeaderParser(s, Markers({0xE1}), true);
        // One reference is held here and one by the parser.
        EXPECT_EQ(s->RefCount(), 2);
        EXPECT_TRUE(p->MoveNext());
        // Marker 2, length field 2 and payload 1 make 5.
        EXPECT_EQ(p->GetCurrent()->TotalSize(), 5);
        EXPECT_FALSE(p->MoveNext());
        // The MoveNext that returned false dropped the parser's reference, although the parser
        // itself is still alive.
        EXPECT_EQ(s->RefCount(), 1);
    }
    auto p = CreateJPEGHeaderParser(SegStream({0xFF, 0xD8}), {}, false);
    EXPECT_FALSE(p->MoveNext());
    EXPECT_FALSE(p->GetCurrent());
}

// Writes one resource block: signature, big-endian type, name with a length byte, big-endian
// 32-bit data size, data. Length byte and name together are padded to an even count, so "ab" (1 +
// 2) gets a zero and "x" (1 + 1) does not. The size field leaves out the pad byte after odd data,
// so a reader has to skip that byte by itself.
Bytes Block(const char* sig, uint16_t type, const std::string& name, const Bytes& data)
{
    Bytes b(sig, sig + 4);
    b.push_back(uint8_t(type >> 8));
    b.push_back(uint8_t(type));
    b.push_back(uint8_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    if (name.size() % 2 == 0)
        b.push_back(0);
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(data.size() >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2)
        b.push_back(0);
    return b;
}

TEST(JpegSegments, PhotoshopBlocksAreListed)
{
    const Bytes header(reinterpret_cast<const uint8_t*>("Photoshop 3.0"),
                       reinterpret_cast<const uint8_t*>("Photoshop 3.0") + 14);
    const Bytes iptc = {0x1C, 2, 0x78, 0, 5, 'h', 'e', 'l', 'l', 'o'};
    // The 12 zero bytes at the end carry no signature, so the listing must stop there and not
    // report a fourth block.
    const Bytes payload = Cat({header, Block("8BIM", 0x0404, "", iptc),
                               Block("8BIM", 0x0405, "x", iptc),
                               Block("8BIM", 0x03ED, "ab", {1, 2, 3}), Bytes(12, 0)});
    auto seg = New<TUserJPEGSegment>(0xED, SegStream(payload));
    int32_t hl = 0;
    ASSERT_TRUE(seg->IsAdobeApp13(hl));
    EXPECT_EQ(hl, 14);
    auto e = seg->GetAdobeApp13Enumerator();
    struct Want {
        uint16_t Type;
        std::string Name;
        size_t Size;
        bool Iptc;
    };
    const std::vector<Want> want = {
        {0x0404, "", iptc.size(), true},    // name length 0: one pad byte
        {0x0405, "x", iptc.size(), false},  // name length 1: no pad; not the IPTC type
        {0x03ED, "ab", 3, false},           // odd data size: one pad byte
    };
    for (const Want& w : want) {
        ASSERT_TRUE(e->MoveNext());
        auto b = e->GetCurrent();
        EXPECT_EQ(b->Signature, "8BIM");
        EXPECT_EQ(b->TypeID, w.Type);
        EXPECT_EQ(b->Name, w.Name);
        EXPECT_EQ(size_t(b->Data->GetSize()), w.Size);
        // The first two blocks hold the same bytes and differ in type and name, so the content
        // alone must not decide this.
        EXPECT_EQ(b->HasIPTCData(), w.Iptc);
    }
    EXPECT_FALSE(e->MoveNext());
}

TEST(JpegSegments, OnlyPhotoshopApp13SegmentsHaveBlocks)
{
    struct Case {
        uint8_t Marker;
        Bytes Payload;
        int32_t Header;
        const char* Why;
    };
    // The explicit length 14 keeps the zero byte in the string; built from the pointer alone it
    // would end before it.
    const std::string ps3("Photoshop 3.0\0", 14), ps25("Adobe_Photoshop2.5:");
    auto pad = [](std::string s, size_t n) {
        s.resize(n, 'x');
        return Bytes(s.begin(), s.end());
    };
    // The 19-byte case holds the full 14-byte header and is still refused, so the limit applies to
    // the whole payload, with 20 bytes being enough.
    const std::vector<Case> cases = {
        {0xED, pad(ps3, 20), 14, "Photoshop 3.0 header"},
        {0xED, pad(ps25, 20), 19, "Photoshop 2.5 header"},
        {0xED, pad(ps3, 19), 0, "19 bytes are too few"},
        {0xE1, pad(ps3, 40), 0, "not APP13"},
        {0xED, pad("Photoshop 3.1", 40), 0, "another text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto seg = New<TUserJPEGSegment>(c.Marker, SegStream(c.Payload));
        // Starting at -1 shows that a refusal really writes 0 to the header length.
        int32_t hl = -1;
        EXPECT_EQ(seg->IsAdobeApp13(hl), c.Header != 0);
        EXPECT_EQ(hl, c.Header);
        if (c.Header == 0) {
            // A segment without blocks still hands out an enumerator, one that is empty from the
            // start.
            EXPECT_FALSE(seg->GetAdobeApp13Enumerator()->MoveNext());
        }
    }
}

TEST(JpegSegments, HostileBlockSizesAreCutToTheData)
{
    Bytes payload(reinterpret_cast<const uint8_t*>("Photoshop 3.0"),
                  reinterpret_cast<const uint8_t*>("Photoshop 3.0") + 14);
    // The size field claims 0x7FFFFFFF bytes while only 10 follow it, so the block's data must be
    // cut to 10 and the next step must find the end.
    const Bytes block = {'8', 'B', 'I', 'M', 4, 4, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0x1C, 1, 2,
                         3, 4, 5, 6, 7, 8, 9};
    payload.insert(payload.end(), block.begin(), block.end());
    // The segment is a temporary that goes at the end of this statement, so the enumerator has to
    // work without the caller holding it.
    auto e = New<TUserJPEGSegment>(0xED, SegStream(payload))->GetAdobeApp13Enumerator();
    ASSERT_TRUE(e->MoveNext());
    EXPECT_EQ(e->GetCurrent()->Data->GetSize(), 10);
    EXPECT_FALSE(e->MoveNext());
}

}  // namespace
}  // namespace kov
