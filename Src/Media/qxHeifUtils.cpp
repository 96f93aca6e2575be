// qxHeifUtils - what the HEIF container says about a picture's rotation.
#include "qxHeifUtils.h"
#include "qxStream.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kov {
namespace {

bool ReadHeifBytes(TStream& s, uint8_t* dest, int32_t n)
{
    return n >= 0 && s.ReadUpTo({dest, size_t(n)}) == size_t(n);
}

uint64_t HeifBE(const uint8_t* p, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// The box of type in [start, end): true with the stream after the box's header and boxEnd at
// the box's end; false when the range holds none or a header is malformed (a size below the
// header's, a box past the range's end).
bool FindHeifBox(TStream& s, int64_t start, int64_t end, const char (&type)[5], int64_t& boxEnd)
{
    int64_t pos = start;
    while (end >= pos + 8) {
        s.SetPosition(pos);
        uint8_t h[16];
        if (!ReadHeifBytes(s, h, 8))
            return false;
        uint64_t size = HeifBE(h, 4);
        int64_t header = 8;
        if (size == 1) {
            if (end < pos + 16 || !ReadHeifBytes(s, h + 8, 8))
                return false;
            size = HeifBE(h + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = uint64_t(end - pos);
        }
        if (size < uint64_t(header) || size > uint64_t(end - pos))
            return false;
        if (h[4] == uint8_t(type[0]) && h[5] == uint8_t(type[1]) && h[6] == uint8_t(type[2]) &&
            h[7] == uint8_t(type[3])) {
            s.SetPosition(pos + header);
            boxEnd = pos + int64_t(size);
            return true;
        }
        pos += int64_t(size);
    }
    return false;
}

int32_t ReadHeifFirstRotation(TStream& s)
{
    const int64_t size = s.GetSize();
    if (size < 16)
        return 0;
    int64_t metaEnd = 0, iprpEnd = 0, ipcoEnd = 0, irotEnd = 0;
    if (!FindHeifBox(s, 0, size, "meta", metaEnd))
        return 0;
    const int64_t metaBody = s.GetPosition() + 4;  // version and flags
    if (metaBody > metaEnd || !FindHeifBox(s, metaBody, metaEnd, "iprp", iprpEnd) ||
        !FindHeifBox(s, s.GetPosition(), iprpEnd, "ipco", ipcoEnd) ||
        !FindHeifBox(s, s.GetPosition(), ipcoEnd, "irot", irotEnd))
        return 0;
    uint8_t angle = 0;
    if (s.GetPosition() >= irotEnd || !ReadHeifBytes(s, &angle, 1))
        return 0;
    // Counter-clockwise quarter turns in the two low bits.
    return (360 - (angle & 3) * 90) % 360;
}

// Item data bound by the heif walk: items, references and properties a file may have.
constexpr int64_t kHeifMaxEntries = 65536;

struct THeifReadBox {
    char Type[4] = {};
    int64_t Start = 0, Body = 0, End = 0;
};

// The child boxes of [start, end), at most kHeifMaxEntries; stops at a malformed header.
std::vector<THeifReadBox> HeifChildren(TStream& s, int64_t start, int64_t end)
{
    std::vector<THeifReadBox> out;
    int64_t pos = start;
    while (end >= pos + 8 && int64_t(out.size()) < kHeifMaxEntries) {
        s.SetPosition(pos);
        uint8_t h[16];
        if (!ReadHeifBytes(s, h, 8))
            break;
        uint64_t size = HeifBE(h, 4);
        int64_t header = 8;
        if (size == 1) {
            if (end < pos + 16 || !ReadHeifBytes(s, h + 8, 8))
                break;
            size = HeifBE(h + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = uint64_t(end - pos);
        }
        if (size < uint64_t(header) || size > uint64_t(end - pos))
            break;
        THeifReadBox box;
        std::memcpy(box.Type, h + 4, 4);
        box.Start = pos;
        box.Body = pos + header;
        box.End = pos + int64_t(size);
        out.push_back(box);
        pos = box.End;
    }
    return out;
}

bool HeifIs(const THeifReadBox& b, const char (&type)[5])
{
    return std::memcmp(b.Type, type, 4) == 0;
}

// Up to n bytes of a box's body (fewer when the box is shorter).
std::vector<uint8_t> HeifBody(TStream& s, const THeifReadBox& b, int64_t n)
{
    const int64_t len = std::min(n, b.End - b.Body);
    std::vector<uint8_t> out(size_t(std::max<int64_t>(len, 0)));
    s.SetPosition(b.Body);
    if (!out.empty() && !ReadHeifBytes(s, out.data(), int32_t(out.size())))
        out.clear();
    return out;
}

// What the meta box says about the items: the primary item, each item's type, the property
// boxes and which of them each item takes, in the association's order.
struct THeifMeta {
    bool Found = false;
    uint32_t Primary = 0;
    std::vector<std::pair<uint32_t, std::string>> Items;  // id, type
    std::vector<THeifReadBox> Props;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> Assoc;  // id, 1-based indices
    std::vector<uint8_t> Iref;
    uint8_t IrefVersion = 0;

    std::string TypeOf(uint32_t id) const
    {
        for (const auto& [i, t] : Items)
            if (i == id)
                return t;
        return {};
    }
    // The property boxes of an item in association order; null when it has no association.
    const std::vector<uint32_t>* PropsOf(uint32_t id) const
    {
        for (const auto& [i, list] : Assoc)
            if (i == id)
                return &list;
        return nullptr;
    }
};

THeifMeta ReadHeifMeta(TStream& s)
{
    THeifMeta m;
    const int64_t size = s.GetSize();
    int64_t metaEnd = 0;
    if (size < 16 || !FindHeifBox(s, 0, size, "meta", metaEnd))
        return m;
    m.Found = true;
    const int64_t metaBody = s.GetPosition() + 4;
    std::vector<uint8_t> ipma;
    uint8_t ipmaVersion = 0, ipmaFlags = 0;
    for (const THeifReadBox& b : HeifChildren(s, metaBody, metaEnd)) {
        if (HeifIs(b, "pitm")) {
            const std::vector<uint8_t> d = HeifBody(s, b, 8);
            if (d.size() >= 6)
                m.Primary = uint32_t(d[0] == 0          ? HeifBE(&d[4], 2)
                                     : d.size() >= 8 ? HeifBE(&d[4], 4)
                                                     : 0);
        } else if (HeifIs(b, "iinf")) {
            const std::vector<uint8_t> d = HeifBody(s, b, 4);
            if (d.size() < 4)
                continue;
            const int64_t first = b.Body + 4 + (d[0] == 0 ? 2 : 4);
            for (const THeifReadBox& infe : HeifChildren(s, first, b.End)) {
                const std::vector<uint8_t> e = HeifBody(s, infe, 16);
                if (!HeifIs(infe, "infe") || e.size() < 12 || e[0] < 2)
                    continue;
                const size_t idSize = e[0] >= 3 ? 4 : 2;
                if (e.size() < 4 + idSize + 6)
                    continue;
                m.Items.emplace_back(uint32_t(HeifBE(&e[4], int(idSize))),
                                     std::string(e.begin() + long(6 + idSize),
                                                 e.begin() + long(10 + idSize)));
            }
        } else if (HeifIs(b, "iref")) {
            m.Iref = HeifBody(s, b, 1 << 20);
            m.IrefVersion = m.Iref.empty() ? 0 : m.Iref[0];
        } else if (HeifIs(b, "iprp")) {
            for (const THeifReadBox& p : HeifChildren(s, b.Body, b.End)) {
                if (HeifIs(p, "ipco"))
                    m.Props = HeifChildren(s, p.Body, p.End);
                else if (HeifIs(p, "ipma")) {
                    ipma = HeifBody(s, p, 1 << 20);
                    ipmaVersion = ipma.empty() ? 0 : ipma[0];
                    ipmaFlags = ipma.size() < 4 ? 0 : ipma[3];
                }
            }
        }
    }
    const bool wide = (ipmaFlags & 1) != 0;
    const int idSize = ipmaVersion < 1 ? 2 : 4;
    size_t at = 8;
    const uint64_t entries = ipma.size() >= 8 ? HeifBE(&ipma[4], 4) : 0;
    for (uint64_t e = 0; e < entries && at + size_t(idSize) + 1 <= ipma.size() &&
                         int64_t(m.Assoc.size()) < kHeifMaxEntries;
         ++e) {
        const uint32_t id = uint32_t(HeifBE(&ipma[at], idSize));
        at += size_t(idSize);
        const int n = ipma[at++];
        std::vector<uint32_t> list;
        for (int i = 0; i < n && at + (wide ? 2 : 1) <= ipma.size(); ++i) {
            list.push_back(wide ? uint32_t(HeifBE(&ipma[at], 2)) & 0x7FFF : ipma[at] & 0x7F);
            at += wide ? 2 : 1;
        }
        m.Assoc.emplace_back(id, std::move(list));
    }
    return m;
}

THeifCoding ReadHeifCoding(TStream& s)
{
    THeifCoding coding;
    const THeifMeta m = ReadHeifMeta(s);
    uint32_t target = m.Primary;
    // A grid (or an identity-derived picture) is coded like its first tile.
    if (m.TypeOf(target) == "grid" || m.TypeOf(target) == "iden") {
        const std::vector<uint8_t>& iref = m.Iref;
        const int idSize = m.IrefVersion == 0 ? 2 : 4;
        uint32_t first = 0;
        for (size_t at = 4; at + 8 <= iref.size() && first == 0;) {
            const uint64_t boxSize = HeifBE(&iref[at], 4);
            if (boxSize < 8 || at + boxSize > iref.size())
                break;
            const size_t body = at + 8;
            const bool fits = body + size_t(idSize) * 2 + 2 <= at + boxSize;
            if (std::memcmp(&iref[at + 4], "dimg", 4) == 0 && fits &&
                HeifBE(&iref[body], idSize) == target &&
                HeifBE(&iref[body + size_t(idSize)], 2) > 0)
                first = uint32_t(HeifBE(&iref[body + size_t(idSize) + 2], idSize));
            at += size_t(boxSize);
        }
        target = first;
    }
    const std::vector<uint32_t>* props = target ? m.PropsOf(target) : nullptr;
    if (!props)
        return coding;
    for (const uint32_t index : *props) {
        if (index == 0 || index > m.Props.size())
            continue;
        const THeifReadBox& p = m.Props[index - 1];
        if (HeifIs(p, "hvcC")) {
            const std::vector<uint8_t> d = HeifBody(s, p, 18);
            if (d.size() >= 18) {
                const int32_t kinds[4] = {400, 420, 422, 444};
                coding.Chroma = kinds[d[16] & 3];
                coding.Bits = (d[17] & 7) + 8;
            }
        } else if (HeifIs(p, "av1C")) {
            const std::vector<uint8_t> d = HeifBody(s, p, 3);
            if (d.size() >= 3) {
                const bool mono = (d[2] & 0x10) != 0, sx = (d[2] & 0x08) != 0,
                           sy = (d[2] & 0x04) != 0;
                coding.Chroma = mono ? 400 : sx && sy ? 420 : sx ? 422 : 444;
                coding.Bits = (d[2] & 0x40) ? ((d[2] & 0x20) ? 12 : 10) : 8;
            }
        }
    }
    return coding;
}

// floor(n / d) for d > 0.
__int128 HeifFloorDiv(__int128 n, __int128 d)
{
    const __int128 q = n / d;
    return q * d > n ? q - 1 : q;
}

struct THeifRect {
    int64_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// The clean aperture of a w x h picture as whole pixels: its width and height rounded to the
// nearest, its left and top edge (centre plus offset, less half the aperture) rounded down,
// then cut to the picture. False for a zero denominator, an aperture that rounds to nothing or
// one that lies outside the picture: such a crop is not applied.
bool HeifClapRect(const std::vector<uint8_t>& d, int64_t w, int64_t h, THeifRect& r)
{
    if (d.size() < 32)
        return false;
    auto u32 = [&](size_t at) { return __int128(HeifBE(&d[at], 4)); };
    auto i32 = [&](size_t at) { return __int128(int32_t(uint32_t(HeifBE(&d[at], 4)))); };
    const __int128 wN = u32(0), wD = u32(4), hN = u32(8), hD = u32(12);
    const __int128 xN = i32(16), xD = u32(20), yN = i32(24), yD = u32(28);
    if (wD == 0 || hD == 0 || xD == 0 || yD == 0)
        return false;
    const __int128 cw = HeifFloorDiv(2 * wN + wD, 2 * wD), ch = HeifFloorDiv(2 * hN + hD, 2 * hD);
    // left = xN / xD + (w - wN / wD) / 2, over the common denominator 2 xD wD.
    const __int128 left = HeifFloorDiv(2 * xN * wD + (w * wD - wN) * xD, 2 * xD * wD);
    const __int128 top = HeifFloorDiv(2 * yN * hD + (h * hD - hN) * yD, 2 * yD * hD);
    const __int128 x0 = std::max<__int128>(left, 0), y0 = std::max<__int128>(top, 0);
    const __int128 x1 = std::min<__int128>(left + cw, w), y1 = std::min<__int128>(top + ch, h);
    if (cw <= 0 || ch <= 0 || x1 <= x0 || y1 <= y0)
        return false;
    r = {int64_t(x0), int64_t(y0), int64_t(x1), int64_t(y1)};
    return true;
}

THeifTransform ReadHeifTransform(TStream& s, int32_t width, int32_t height)
{
    THeifTransform t;
    t.Width = width;
    t.Height = height;
    const THeifMeta m = ReadHeifMeta(s);
    const std::vector<uint32_t>* props = m.Primary ? m.PropsOf(m.Primary) : nullptr;
    if (!props || width <= 0 || height <= 0)
        return t;
    // The picture so far is the crop turned by turns quarter turns clockwise after the flips.
    int32_t turns = 0;
    for (const uint32_t index : *props) {
        if (index == 0 || index > m.Props.size())
            continue;
        const THeifReadBox& p = m.Props[index - 1];
        if (HeifIs(p, "irot")) {
            const std::vector<uint8_t> d = HeifBody(s, p, 1);
            if (!d.empty())
                turns = (turns + 4 - (d[0] & 3)) % 4;  // counter-clockwise in the box
        } else if (HeifIs(p, "imir")) {
            const std::vector<uint8_t> d = HeifBody(s, p, 1);
            if (d.empty())
                continue;
            // Axis 1: left and right change places; axis 0: top and bottom, as the format's
            // amended text reads it and as cameras and libheif write and show it. After a
            // quarter turn left and right are the top and bottom of the picture before it.
            const bool leftRight = (d[0] & 1) == 1;
            if (leftRight == (turns % 2 == 0))
                t.FlipX = !t.FlipX;
            else
                t.FlipY = !t.FlipY;
        } else if (HeifIs(p, "clap")) {
            const bool odd = turns % 2 != 0;
            THeifRect r;
            if (!HeifClapRect(HeifBody(s, p, 32), odd ? t.Height : t.Width,
                              odd ? t.Width : t.Height, r))
                continue;
            // Back through the turns, one quarter at a time, then through the flips.
            int64_t shownW = odd ? t.Height : t.Width;
            for (int32_t i = 0; i < turns; ++i) {
                r = {r.Y0, shownW - r.X1, r.Y1, shownW - r.X0};
                shownW = shownW == t.Width ? t.Height : t.Width;
            }
            if (t.FlipX)
                r = {t.Width - r.X1, r.Y0, t.Width - r.X0, r.Y1};
            if (t.FlipY)
                r = {r.X0, t.Height - r.Y1, r.X1, t.Height - r.Y0};
            t.Left += int32_t(r.X0);
            t.Top += int32_t(r.Y0);
            t.Width = int32_t(r.X1 - r.X0);
            t.Height = int32_t(r.Y1 - r.Y0);
        }
    }
    t.Rotation = turns * 90;
    t.Associated = true;
    return t;
}

}  // namespace

bool IsHeifFileExt(const UnicodeString& fileName)
{
    const UnicodeString ext = LowerCase(ExtractFileExt(fileName));
    return ext == u".heic" || ext == u".heif" || ext == u".avif";
}

int32_t GetHeifFileRotation(const UnicodeString& fileName, bool checkExtension)
{
    if (checkExtension && !IsHeifFileExt(fileName))
        return 0;
    try {
        TRef<TStream> stream = ReadFile(fileName);
        return stream ? GetHeifStreamRotation(*stream) : 0;
    } catch (const TCommonException&) {
        return 0;  // a file that cannot be opened stores no rotation we could read
    }
}

THeifCoding GetHeifStreamCoding(TStream& stream)
{
    THeifCoding coding;
    try {
        const int64_t p0 = stream.GetPosition();
        try {
            coding = ReadHeifCoding(stream);
        } catch (const TCommonException&) {
            coding = THeifCoding();
        }
        stream.SetPosition(p0);
    } catch (const TCommonException&) {
    }
    return coding;
}

THeifTransform GetHeifStreamTransform(TStream& stream, int32_t width, int32_t height)
{
    THeifTransform t;
    t.Width = width;
    t.Height = height;
    try {
        const int64_t p0 = stream.GetPosition();
        try {
            t = ReadHeifTransform(stream, width, height);
        } catch (const TCommonException&) {
            t = THeifTransform();
            t.Width = width;
            t.Height = height;
        }
        stream.SetPosition(p0);
    } catch (const TCommonException&) {
    }
    return t;
}

int32_t GetHeifStreamRotation(TStream& stream)
{
    int64_t p0 = 0;
    try {
        p0 = stream.GetPosition();
    } catch (const TCommonException&) {
        return 0;
    }
    int32_t degrees = 0;
    try {
        // The primary picture's own turns where it lists its properties; else the first
        // rotation property of the file.
        const THeifTransform t = ReadHeifTransform(stream, 1, 1);
        degrees = t.Associated ? t.Rotation : ReadHeifFirstRotation(stream);
    } catch (const TCommonException&) {
        degrees = 0;
    }
    try {
        stream.SetPosition(p0);
    } catch (const TCommonException&) {
    }
    return degrees;
}

}  // namespace kov
