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

int32_t ReadHeifRotation(TStream& s)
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

THeifCoding ReadHeifCoding(TStream& s)
{
    THeifCoding coding;
    const int64_t size = s.GetSize();
    int64_t metaEnd = 0;
    if (size < 16 || !FindHeifBox(s, 0, size, "meta", metaEnd))
        return coding;
    const int64_t metaBody = s.GetPosition() + 4;
    uint32_t primary = 0;
    std::vector<std::pair<uint32_t, std::string>> items;  // id, type
    std::vector<THeifReadBox> props;
    std::vector<uint8_t> ipma, iref;
    uint8_t ipmaVersion = 0, ipmaFlags = 0, irefVersion = 0;
    for (const THeifReadBox& b : HeifChildren(s, metaBody, metaEnd)) {
        if (HeifIs(b, "pitm")) {
            const std::vector<uint8_t> d = HeifBody(s, b, 8);
            if (d.size() >= 6)
                primary = uint32_t(d[0] == 0          ? HeifBE(&d[4], 2)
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
                items.emplace_back(uint32_t(HeifBE(&e[4], int(idSize))),
                                   std::string(e.begin() + long(6 + idSize),
                                               e.begin() + long(10 + idSize)));
            }
        } else if (HeifIs(b, "iref")) {
            iref = HeifBody(s, b, 1 << 20);
            irefVersion = iref.empty() ? 0 : iref[0];
        } else if (HeifIs(b, "iprp")) {
            for (const THeifReadBox& p : HeifChildren(s, b.Body, b.End)) {
                if (HeifIs(p, "ipco"))
                    props = HeifChildren(s, p.Body, p.End);
                else if (HeifIs(p, "ipma")) {
                    ipma = HeifBody(s, p, 1 << 20);
                    ipmaVersion = ipma.empty() ? 0 : ipma[0];
                    ipmaFlags = ipma.size() < 4 ? 0 : ipma[3];
                }
            }
        }
    }
    auto typeOf = [&](uint32_t id) {
        for (const auto& [i, t] : items)
            if (i == id)
                return t;
        return std::string();
    };
    uint32_t target = primary;
    // A grid (or an identity-derived picture) is coded like its first tile.
    if (typeOf(target) == "grid" || typeOf(target) == "iden") {
        const int idSize = irefVersion == 0 ? 2 : 4;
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
    if (target == 0)
        return coding;
    // The target's properties.
    const bool wide = (ipmaFlags & 1) != 0;
    const int idSize = ipmaVersion < 1 ? 2 : 4;
    size_t at = 8;
    const uint64_t entries = ipma.size() >= 8 ? HeifBE(&ipma[4], 4) : 0;
    for (uint64_t e = 0; e < entries && at + size_t(idSize) + 1 <= ipma.size(); ++e) {
        const uint32_t id = uint32_t(HeifBE(&ipma[at], idSize));
        at += size_t(idSize);
        const int n = ipma[at++];
        for (int i = 0; i < n && at + (wide ? 2 : 1) <= ipma.size(); ++i) {
            const uint32_t index = wide ? uint32_t(HeifBE(&ipma[at], 2)) & 0x7FFF : ipma[at] & 0x7F;
            at += wide ? 2 : 1;
            if (id != target || index == 0 || index > props.size())
                continue;
            const THeifReadBox& p = props[index - 1];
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
    }
    return coding;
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
        degrees = ReadHeifRotation(stream);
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
