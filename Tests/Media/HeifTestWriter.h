// A small HEIF container writer for tests: takes the coded pictures out of a file made by
// heif-enc (its top-level "hvc1" items: decoder configuration, size, data) and writes new files
// around them, with a rotation property, an ICC profile property and tile grids, which the
// Debian tools cannot make.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace kov::test {

using HeifBytes = std::vector<uint8_t>;

struct THeifCodedPicture {
    HeifBytes Config;  // the whole "hvcC" box
    uint32_t Width = 0, Height = 0;
    HeifBytes Data;
};

inline uint64_t HeifTestBE(const HeifBytes& b, size_t at, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | (at + size_t(i) < b.size() ? b[at + size_t(i)] : 0);
    return v;
}

struct THeifTestBox {
    std::string Type;
    size_t Start = 0, Body = 0, End = 0;
};

// The boxes in [start, end) of b.
inline std::vector<THeifTestBox> HeifTestBoxes(const HeifBytes& b, size_t start, size_t end)
{
    std::vector<THeifTestBox> out;
    for (size_t pos = start; pos + 8 <= end;) {
        uint64_t size = HeifTestBE(b, pos, 4);
        size_t body = pos + 8;
        if (size == 1) {
            size = HeifTestBE(b, pos + 8, 8);
            body = pos + 16;
        } else if (size == 0) {
            size = end - pos;
        }
        if (size < body - pos || pos + size > end)
            break;
        out.push_back({std::string(b.begin() + long(pos + 4), b.begin() + long(pos + 8)), pos,
                       body, pos + size_t(size)});
        pos += size_t(size);
    }
    return out;
}

inline const THeifTestBox* HeifTestFind(const std::vector<THeifTestBox>& boxes, const char* type)
{
    for (const THeifTestBox& box : boxes)
        if (box.Type == type)
            return &box;
    return nullptr;
}

// The "hvc1" items of a file heif-enc wrote, in item order.
inline std::vector<THeifCodedPicture> ReadHeifPictures(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    const HeifBytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto top = HeifTestBoxes(b, 0, b.size());
    const THeifTestBox* meta = HeifTestFind(top, "meta");
    if (!meta)
        return {};
    const auto mb = HeifTestBoxes(b, meta->Body + 4, meta->End);
    const THeifTestBox *iinf = HeifTestFind(mb, "iinf"), *iloc = HeifTestFind(mb, "iloc"),
                       *iprp = HeifTestFind(mb, "iprp");
    if (!iinf || !iloc || !iprp)
        return {};
    // Item types.
    std::map<uint32_t, std::string> types;
    const size_t iinfCount = b[iinf->Body] == 0 ? 2 : 4;
    for (const THeifTestBox& infe : HeifTestBoxes(b, iinf->Body + 4 + iinfCount, iinf->End)) {
        const int v = b[infe.Body];
        const size_t idSize = v >= 3 ? 4 : 2;
        const uint32_t id = uint32_t(HeifTestBE(b, infe.Body + 4, int(idSize)));
        const size_t typeAt = infe.Body + 4 + idSize + 2;
        types[id] = std::string(b.begin() + long(typeAt), b.begin() + long(typeAt + 4));
    }
    // Properties and their associations.
    const auto pb = HeifTestBoxes(b, iprp->Body, iprp->End);
    const THeifTestBox *ipco = HeifTestFind(pb, "ipco"), *ipma = HeifTestFind(pb, "ipma");
    const auto props = HeifTestBoxes(b, ipco->Body, ipco->End);
    std::map<uint32_t, std::vector<size_t>> assoc;
    {
        const int v = b[ipma->Body];
        const bool wide = (b[ipma->Body + 3] & 1) != 0;
        size_t at = ipma->Body + 4;
        const uint32_t entries = uint32_t(HeifTestBE(b, at, 4));
        at += 4;
        for (uint32_t e = 0; e < entries; ++e) {
            const uint32_t id = uint32_t(HeifTestBE(b, at, v < 1 ? 2 : 4));
            at += v < 1 ? 2 : 4;
            const int n = b[at++];
            for (int i = 0; i < n; ++i) {
                const uint32_t index =
                    wide ? uint32_t(HeifTestBE(b, at, 2)) & 0x7FFF : uint32_t(b[at] & 0x7F);
                at += wide ? 2 : 1;
                assoc[id].push_back(index);
            }
        }
    }
    // Item locations (construction method 0: file offsets).
    std::map<uint32_t, HeifBytes> data;
    {
        const int v = b[iloc->Body];
        size_t at = iloc->Body + 4;
        const int offSize = b[at] >> 4, lenSize = b[at] & 15, baseSize = b[at + 1] >> 4,
                  indexSize = v >= 1 ? b[at + 1] & 15 : 0;
        at += 2;
        const uint32_t items = uint32_t(HeifTestBE(b, at, v < 2 ? 2 : 4));
        at += v < 2 ? 2 : 4;
        for (uint32_t i = 0; i < items; ++i) {
            const uint32_t id = uint32_t(HeifTestBE(b, at, v < 2 ? 2 : 4));
            at += v < 2 ? 2 : 4;
            if (v >= 1)
                at += 2;  // construction method
            at += 2;      // data reference
            const uint64_t base = HeifTestBE(b, at, baseSize);
            at += size_t(baseSize);
            const uint32_t extents = uint32_t(HeifTestBE(b, at, 2));
            at += 2;
            for (uint32_t e = 0; e < extents; ++e) {
                at += size_t(indexSize);
                const uint64_t off = base + HeifTestBE(b, at, offSize);
                at += size_t(offSize);
                const uint64_t len = HeifTestBE(b, at, lenSize);
                at += size_t(lenSize);
                data[id].insert(data[id].end(), b.begin() + long(off), b.begin() + long(off + len));
            }
        }
    }
    std::vector<THeifCodedPicture> out;
    for (const auto& [id, type] : types) {
        if (type != "hvc1")
            continue;
        THeifCodedPicture p;
        for (size_t index : assoc[id]) {
            if (index == 0 || index > props.size())
                continue;
            const THeifTestBox& prop = props[index - 1];
            if (prop.Type == "hvcC")
                p.Config.assign(b.begin() + long(prop.Start), b.begin() + long(prop.End));
            if (prop.Type == "ispe") {
                p.Width = uint32_t(HeifTestBE(b, prop.Body + 4, 4));
                p.Height = uint32_t(HeifTestBE(b, prop.Body + 8, 4));
            }
        }
        p.Data = data[id];
        out.push_back(std::move(p));
    }
    return out;
}

inline void HeifPut(HeifBytes& b, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline HeifBytes HeifBox(const char* type, const HeifBytes& body, int version = -1,
                         uint32_t flags = 0)
{
    HeifBytes b;
    const size_t extra = version >= 0 ? 4 : 0;
    HeifPut(b, 8 + extra + body.size(), 4);
    b.insert(b.end(), type, type + 4);
    if (version >= 0)
        HeifPut(b, uint32_t(version) << 24 | flags, 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline void HeifAppend(HeifBytes& to, const HeifBytes& b)
{
    to.insert(to.end(), b.begin(), b.end());
}

struct THeifFileSpec {
    std::vector<THeifCodedPicture> Tiles;  // a single picture, or the tiles of a grid
    int Columns = 1, Rows = 1;
    uint32_t OutputWidth = 0, OutputHeight = 0;  // of the grid; 0: no grid
    int Irot = -1;                               // the rotation property's byte, -1: none
    HeifBytes Icc;                               // a "colr" property of type "prof" when set
    // Further property boxes of the primary picture (crops, turns, mirrors), associated as
    // essential in this order after the ones above.
    std::vector<HeifBytes> Transforms;
};

// A clean-aperture property: width, height, horizontal and vertical offset as fractions.
inline HeifBytes HeifClapBox(uint32_t wN, uint32_t wD, uint32_t hN, uint32_t hD, int32_t xN,
                             uint32_t xD, int32_t yN, uint32_t yD)
{
    HeifBytes b;
    for (const uint32_t v : {wN, wD, hN, hD, uint32_t(xN), xD, uint32_t(yN), yD})
        HeifPut(b, v, 4);
    return HeifBox("clap", b);
}

// A rotation property: counter-clockwise quarter turns.
inline HeifBytes HeifIrotBox(int quarterTurns)
{
    return HeifBox("irot", {uint8_t(quarterTurns)});
}

// A mirror property: axis 0 top and bottom change places, 1 left and right.
inline HeifBytes HeifImirBox(int axis)
{
    return HeifBox("imir", {uint8_t(axis)});
}

// A HEIC file: the pictures as items 1..n, a grid as item n + 1 (the primary item).
inline HeifBytes WriteHeif(const THeifFileSpec& s)
{
    const bool grid = s.OutputWidth > 0;
    const uint32_t n = uint32_t(s.Tiles.size());
    const uint32_t primary = grid ? n + 1 : 1;
    // Properties: per tile its configuration and size, then the grid's size, rotation, profile.
    HeifBytes ipco;
    std::vector<std::vector<uint8_t>> assoc(n + 2);
    uint8_t index = 0;
    for (uint32_t i = 0; i < n; ++i) {
        HeifAppend(ipco, s.Tiles[i].Config);
        assoc[i + 1].push_back(uint8_t(0x80 | ++index));
        HeifBytes ispe;
        HeifPut(ispe, s.Tiles[i].Width, 4);
        HeifPut(ispe, s.Tiles[i].Height, 4);
        HeifAppend(ipco, HeifBox("ispe", ispe, 0));
        assoc[i + 1].push_back(++index);
    }
    if (grid) {
        HeifBytes ispe;
        HeifPut(ispe, s.OutputWidth, 4);
        HeifPut(ispe, s.OutputHeight, 4);
        HeifAppend(ipco, HeifBox("ispe", ispe, 0));
        assoc[primary].push_back(++index);
    }
    if (!s.Icc.empty()) {
        HeifBytes colr = {'p', 'r', 'o', 'f'};
        HeifAppend(colr, s.Icc);
        HeifAppend(ipco, HeifBox("colr", colr));
        assoc[primary].push_back(++index);
    }
    if (s.Irot >= 0) {
        HeifAppend(ipco, HeifBox("irot", {uint8_t(s.Irot)}));
        assoc[primary].push_back(uint8_t(0x80 | ++index));
    }
    for (const HeifBytes& box : s.Transforms) {
        HeifAppend(ipco, box);
        assoc[primary].push_back(uint8_t(0x80 | ++index));
    }
    HeifBytes ipma;
    HeifPut(ipma, grid ? n + 1 : n, 4);
    for (uint32_t id = 1; id <= (grid ? n + 1 : n); ++id) {
        HeifPut(ipma, id, 2);
        ipma.push_back(uint8_t(assoc[id].size()));
        HeifAppend(ipma, assoc[id]);
    }
    HeifBytes iprp = HeifBox("ipco", ipco);
    HeifAppend(iprp, HeifBox("ipma", ipma, 0));
    // Items and their data.
    HeifBytes iinf;
    HeifPut(iinf, grid ? n + 1 : n, 2);
    std::vector<HeifBytes> data;
    for (uint32_t i = 0; i < n; ++i)
        data.push_back(s.Tiles[i].Data);
    if (grid) {
        HeifBytes g = {0, 0, uint8_t(s.Rows - 1), uint8_t(s.Columns - 1)};
        HeifPut(g, s.OutputWidth, 2);
        HeifPut(g, s.OutputHeight, 2);
        data.push_back(g);
    }
    for (uint32_t id = 1; id <= data.size(); ++id) {
        HeifBytes infe;
        HeifPut(infe, id, 2);
        HeifPut(infe, 0, 2);
        const char* type = grid && id == primary ? "grid" : "hvc1";
        infe.insert(infe.end(), type, type + 4);
        infe.push_back(0);
        HeifAppend(iinf, HeifBox("infe", infe, 2, grid && id != primary ? 1 : 0));
    }
    // (an insert of a literal list here trips a GCC 12 bounds warning)
    const HeifBytes hdlr = {0, 0, 0, 0, 'p', 'i', 'c', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    HeifBytes pitm;
    HeifPut(pitm, primary, 2);
    HeifBytes iref;
    if (grid) {
        HeifBytes dimg;
        HeifPut(dimg, primary, 2);
        HeifPut(dimg, n, 2);
        for (uint32_t i = 1; i <= n; ++i)
            HeifPut(dimg, i, 2);
        iref = HeifBox("iref", HeifBox("dimg", dimg), 0);
    }
    const HeifBytes ftyp = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0,
                            'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    // The location box has a fixed size, so offsets can be computed before it is written.
    auto meta = [&](uint64_t dataStart) {
        HeifBytes iloc = {0x44, 0x00};  // 4-byte offsets and lengths, no base offset
        HeifPut(iloc, data.size(), 2);
        uint64_t at = dataStart;
        for (uint32_t id = 1; id <= data.size(); ++id) {
            HeifPut(iloc, id, 2);
            HeifPut(iloc, 0, 2);
            HeifPut(iloc, 1, 2);
            HeifPut(iloc, at, 4);
            HeifPut(iloc, data[id - 1].size(), 4);
            at += data[id - 1].size();
        }
        HeifBytes body = HeifBox("hdlr", hdlr, 0);
        HeifAppend(body, HeifBox("pitm", pitm, 0));
        HeifAppend(body, HeifBox("iinf", iinf, 0));
        HeifAppend(body, iref);
        HeifAppend(body, HeifBox("iprp", iprp));
        HeifAppend(body, HeifBox("iloc", iloc, 0));
        return HeifBox("meta", body, 0);
    };
    const size_t metaSize = meta(0).size();
    HeifBytes out = ftyp;
    HeifAppend(out, meta(ftyp.size() + metaSize + 8));
    HeifBytes mdat;
    for (const HeifBytes& d : data)
        HeifAppend(mdat, d);
    HeifAppend(out, HeifBox("mdat", mdat));
    return out;
}

}  // namespace kov::test
