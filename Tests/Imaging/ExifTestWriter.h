// Builds JPEG headers with an EXIF block for tests: two directories (the first and the EXIF
// sub-directory) in either byte order, values inline or behind offsets as TIFF places them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kov::test {

using ExifBytes = std::vector<uint8_t>;

struct TExifTag {
    uint16_t Tag;
    uint16_t Type;   // 1 byte, 2 ascii, 3 short, 4 long, 5 rational, 7 undefined, 10 srational
    uint32_t Count;
    ExifBytes Data;  // the value bytes, already in the file's byte order
};

class TExifWriter {
public:
    explicit TExifWriter(bool bigEndian) : FBig(bigEndian) {}

    ExifBytes U16(uint16_t v) const
    {
        return FBig ? ExifBytes{uint8_t(v >> 8), uint8_t(v)} : ExifBytes{uint8_t(v), uint8_t(v >> 8)};
    }
    ExifBytes U32(uint32_t v) const
    {
        return FBig ? ExifBytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}
                    : ExifBytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }

    TExifTag Ascii(uint16_t tag, const std::string& s) const
    {
        ExifBytes d(s.begin(), s.end());
        d.push_back(0);
        return {tag, 2, uint32_t(d.size()), d};
    }
    TExifTag Short(uint16_t tag, uint16_t v) const { return {tag, 3, 1, U16(v)}; }
    TExifTag Long(uint16_t tag, uint32_t v) const { return {tag, 4, 1, U32(v)}; }
    TExifTag Rational(uint16_t tag, uint32_t num, uint32_t den) const
    {
        ExifBytes d = U32(num);
        const ExifBytes b = U32(den);
        d.insert(d.end(), b.begin(), b.end());
        return {tag, 5, 1, d};
    }
    TExifTag Undefined(uint16_t tag, const ExifBytes& d) const
    {
        return {tag, 7, uint32_t(d.size()), d};
    }

    // The TIFF structure: header, first directory, EXIF sub-directory (when given), data.
    ExifBytes Tiff(const std::vector<TExifTag>& ifd0, const std::vector<TExifTag>& exif) const
    {
        ExifBytes out = FBig ? ExifBytes{'M', 'M', 0, 42} : ExifBytes{'I', 'I', 42, 0};
        Append(out, U32(8));
        std::vector<TExifTag> first = ifd0;
        const size_t ifd0Size = 2 + 12 * (first.size() + (exif.empty() ? 0 : 1)) + 4;
        size_t exifAt = 8 + ifd0Size;
        const size_t exifSize = exif.empty() ? 0 : 2 + 12 * exif.size() + 4;
        size_t dataAt = exifAt + exifSize;
        if (!exif.empty())
            first.push_back(Long(34665, uint32_t(exifAt)));
        ExifBytes data;
        auto writeDir = [&](const std::vector<TExifTag>& tags) {
            Append(out, U16(uint16_t(tags.size())));
            for (const TExifTag& t : tags) {
                Append(out, U16(t.Tag));
                Append(out, U16(t.Type));
                Append(out, U32(t.Count));
                if (t.Data.size() <= 4) {
                    ExifBytes v = t.Data;
                    v.resize(4, 0);
                    Append(out, v);
                } else {
                    Append(out, U32(uint32_t(dataAt + data.size())));
                    Append(data, t.Data);
                    if (data.size() % 2)
                        data.push_back(0);
                }
            }
            Append(out, U32(0));
        };
        writeDir(first);
        if (!exif.empty())
            writeDir(exif);
        Append(out, data);
        return out;
    }

    // SOI, an optional JFIF APP0, then the APP1 EXIF segment and an end marker.
    static ExifBytes Jpeg(const ExifBytes& tiff, bool withJfif = true,
                          const ExifBytes& before = {})
    {
        ExifBytes out = {0xFF, 0xD8};
        if (withJfif)
            Append(out, {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
        Append(out, before);
        const size_t len = 2 + 6 + tiff.size();
        Append(out, {0xFF, 0xE1, uint8_t(len >> 8), uint8_t(len), 'E', 'x', 'i', 'f', 0, 0});
        Append(out, tiff);
        Append(out, {0xFF, 0xD9});
        return out;
    }

    static void Append(ExifBytes& out, const ExifBytes& b) { out.insert(out.end(), b.begin(), b.end()); }

private:
    bool FBig;
};

}  // namespace kov::test
