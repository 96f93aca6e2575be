// Media files that give nothing of what their objects show, made as bytes by the tests: what
// the player, the export and the publisher must each name once with a reason. And a tiny real
// JPEG, the control case and the base of the cut one.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace kov::test {

// An 8 x 8 baseline JPEG of one colour; note (when given) rides in a comment segment, so that
// pictures of different notes differ in their bytes.
inline std::string TinyJpeg(std::string_view note = {})
{
    static const uint8_t kJpeg[] = {
        0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00,
        0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x10, 0x0b, 0x0c, 0x0e, 0x0c,
        0x0a, 0x10, 0x0e, 0x0d, 0x0e, 0x12, 0x11, 0x10, 0x13, 0x18, 0x28, 0x1a, 0x18, 0x16, 0x16,
        0x18, 0x31, 0x23, 0x25, 0x1d, 0x28, 0x3a, 0x33, 0x3d, 0x3c, 0x39, 0x33, 0x38, 0x37, 0x40,
        0x48, 0x5c, 0x4e, 0x40, 0x44, 0x57, 0x45, 0x37, 0x38, 0x50, 0x6d, 0x51, 0x57, 0x5f, 0x62,
        0x67, 0x68, 0x67, 0x3e, 0x4d, 0x71, 0x79, 0x70, 0x64, 0x78, 0x5c, 0x65, 0x67, 0x63, 0xff,
        0xdb, 0x00, 0x43, 0x01, 0x11, 0x12, 0x12, 0x18, 0x15, 0x18, 0x2f, 0x1a, 0x1a, 0x2f, 0x63,
        0x42, 0x38, 0x42, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
        0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
        0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
        0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x08,
        0x00, 0x08, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00,
        0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x05, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4, 0x00,
        0x15, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x05, 0x06, 0xff, 0xc4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00,
        0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x8a, 0x00, 0xb5, 0xe3,
        0xff, 0xd9};
    std::string bytes(reinterpret_cast<const char*>(kJpeg), sizeof kJpeg);
    if (!note.empty()) {
        const size_t n = note.size() + 2;
        const std::string segment =
            std::string("\xff\xfe", 2) + char(n >> 8) + char(n & 0xff) + std::string(note);
        bytes.insert(2, segment);
    }
    return bytes;
}

namespace detail {

inline uint32_t Crc32(std::string_view bytes)
{
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

inline std::string Be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

inline std::string Le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char(v >> (8 * i));
    return s;
}

inline std::string PngChunk(std::string_view type, std::string_view data)
{
    const std::string body = std::string(type) + std::string(data);
    return Be32(uint32_t(data.size())) + body + Be32(Crc32(body));
}

// A grey PNG of w x h whose one IDAT holds idat (a stored deflate block of rows when empty).
inline std::string Png(uint32_t w, uint32_t h, std::string idat = {})
{
    if (idat.empty() && uint64_t(w) * h <= 64) {
        // zlib header, one stored block of the rows (filter byte 0, then the pixels), Adler-32.
        std::string rows;
        for (uint32_t y = 0; y < h; ++y)
            rows += std::string(1, '\0') + std::string(w, '\x80');
        uint32_t a = 1, b = 0;
        for (unsigned char c : rows) {
            a = (a + c) % 65521;
            b = (b + a) % 65521;
        }
        const uint16_t n = uint16_t(rows.size());
        idat = std::string("\x78\x01\x01", 3) + char(n & 0xff) + char(n >> 8) +
               char(~n & 0xff) + char((~n >> 8) & 0xff) + rows + Be32(b << 16 | a);
    }
    const std::string header = Be32(w) + Be32(h) + std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) +
           PngChunk("IDAT", idat) + PngChunk("IEND", "");
}

// A PCM WAV file of the given header fields over data, its data chunk claiming claimed bytes.
inline std::string Wav(uint16_t channels, uint32_t rate, uint16_t bits, std::string_view data,
                       uint32_t claimed)
{
    const uint16_t align = uint16_t(channels * ((bits + 7) / 8));
    const std::string fmt = Le(1, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) +
                            Le(align, 2) + Le(bits, 2);
    const std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(claimed, 4) +
                             std::string(data);
    return "RIFF" + Le(uint32_t(body.size()), 4) + body;
}

}  // namespace detail

// An MP4 whose boxes are whole and name one H.264 video track of 64 x 36 with one sample, but
// whose sample holds no picture: its header alone looks like a video, no decoder reads one.
inline std::string PicturelessMp4()
{
    using namespace detail;
    const auto box = [](std::string_view type, const std::string& body) {
        return Be32(uint32_t(8 + body.size())) + std::string(type) + body;
    };
    const auto zeros = [](size_t n) { return std::string(n, '\0'); };
    const std::string ftyp = box("ftyp", "isom" + Be32(512) + "isomavc1");
    const std::string mdat = box("mdat", Be32(60) + std::string(60, '\xa5'));
    const std::string entry = zeros(6) + std::string("\0\1", 2) + zeros(16) +
                              std::string("\0\x40\0\x24", 4) + Be32(0x480000) +
                              Be32(0x480000) + zeros(4) + std::string("\0\1", 2) + zeros(32) +
                              std::string("\0\x18\xff\xff", 4);
    const auto moov = [&](uint32_t dataAt) {
        const std::string stbl =
            box("stbl", box("stsd", zeros(4) + Be32(1) + box("avc1", entry)) +
                            box("stts", zeros(4) + Be32(1) + Be32(1) + Be32(1000)) +
                            box("stsc", zeros(4) + Be32(1) + Be32(1) + Be32(1) + Be32(1)) +
                            box("stsz", zeros(4) + Be32(0) + Be32(1) + Be32(64)) +
                            box("stco", zeros(4) + Be32(1) + Be32(dataAt)));
        const std::string mdia =
            box("mdia", box("mdhd", zeros(12) + Be32(1000) + Be32(1000) + zeros(4)) +
                            box("hdlr", zeros(8) + "vide" + zeros(13)) +
                            box("minf", box("vmhd", zeros(12)) + stbl));
        const std::string tkhd = box("tkhd", zeros(76) + Be32(64u << 16) + Be32(36u << 16));
        return box("moov", box("mvhd", zeros(12) + Be32(1000) + Be32(1000) + zeros(80)) +
                               box("trak", tkhd + mdia));
    };
    const uint32_t dataAt = uint32_t(ftyp.size() + moov(0).size() + 8);
    return ftyp + moov(dataAt) + mdat;
}

// One bad file: the name a show gives it (in the show's folder, or an absolute path), its
// bytes, the object that uses it ("Image", "Audio" or "Video") and why it is bad.
struct TBadMedium {
    std::string Name;
    std::string Bytes;
    const char* Object;
    const char* Why;
};

// The table of files that do not decode as their objects' kinds.
inline std::vector<TBadMedium> BadMedia()
{
    using namespace detail;
    const std::string png = Png(8, 8);
    const std::string jpeg = TinyJpeg();
    const std::string cutJpeg = jpeg.substr(0, jpeg.find("\xff\xda") + 14);
    const std::string tone(800, '\x10');
    std::string bmp = "BM" + Le(54, 4) + Le(0, 4) + Le(54, 4) + Le(40, 4) + Le(100000, 4) +
                      Le(100000, 4) + Le(1, 2) + Le(24, 2) + std::string(24, '\0');
    std::string gif = "GIF89a" + Le(65535, 2) + Le(65535, 2) + std::string("\x00\x00\x00", 3) +
                      "," + Le(0, 4) + Le(65535, 2) + Le(65535, 2) +
                      std::string("\x00\x02\x02\x44\x01\x00;", 7);
    return {
        {"empty.png", "", "Image", "0 bytes"},
        {"words.png", "just some words\n", "Image", "text"},
        {"cut.png", png.substr(0, 8 + 25 + 8 + 30), "Image", "a PNG cut inside its data"},
        {"zero.png", Png(0, 0, "x"), "Image", "a 0 x 0 PNG"},
        {"huge.png", Png(100000, 100000, "x"), "Image", "a header of 100000 x 100000"},
        {"wide.png", Png(2147483647, 1, "x"), "Image", "a header of 2147483647 x 1"},
        {"big.png", Png(65500, 65500, "x"), "Image", "a header of 65500 x 65500"},
        {"words.jpg", "just some words\n", "Image", "text named .jpg"},
        {"cut.jpg", cutJpeg, "Image", "a JPEG cut after its header"},
        {"huge.bmp", bmp, "Image", "a BMP of huge size"},
        {"huge.gif", gif, "Image", "a GIF of huge size"},
        {"/proc/self/mem", "", "Image", "the process's memory"},
        {"empty.wav", "", "Audio", "0 bytes"},
        {"lying.wav", Wav(1, 8000, 16, tone, 0x7ffffff0), "Audio", "a lying length"},
        {"nochannels.wav", Wav(0, 8000, 16, tone, 800), "Audio", "0 channels"},
        {"norate.wav", Wav(1, 0, 16, tone, 800), "Audio", "a rate of 0"},
        {"nobits.wav", Wav(1, 8000, 0, tone, 800), "Audio", "0 bits"},
        {"words.mp3", "just some words, not a sound\n", "Audio", "text as MP3"},
        {"words.mp4", "just some words, not a video\n", "Video", "text as MP4"},
        {"empty.mp4", "", "Video", "0 bytes as MP4"},
    };
}

// Writes the files of media (those named by a plain name) into folder and returns a one-slide
// project of 3 s that shows the pictures and videos on its slide and plays the sounds as its
// music.
inline std::string WriteMediaShow(const std::filesystem::path& folder,
                                  const std::vector<TBadMedium>& media)
{
    std::filesystem::create_directories(folder);
    std::string objects, music;
    int n = 0;
    for (const TBadMedium& m : media) {
        if (m.Name.find('/') == std::string::npos)
            std::ofstream(folder / m.Name, std::ios::binary) << m.Bytes;
        const std::string id = std::to_string(++n);
        if (std::string(m.Object) == "Audio")
            music += "    object Item" + id + ":TMusicItem\r\n      FileName=" + m.Name +
                     "\r\n      Duration=1000\r\n    end\r\n";
        else if (std::string(m.Object) == "Video")
            objects += "  object V" + id + ":Video\r\n    FileName=" + m.Name +
                       "\r\n    Duration=3000\r\n  end\r\n";
        else
            objects += "  object I" + id + ":Image\r\n    ImageName=" + m.Name + "\r\n  end\r\n";
    }
    return "[Main]\r\nminorversion=34\r\nglobalversion=1\r\nopt_scr_width=64\r\n"
           "opt_scr_height=36\r\n" +
           (music.empty() ? std::string()
                          : "object Music:Music\r\n  object Track0:TMusicTrack\r\n" + music +
                                "  end\r\nend\r\n") +
           "[Slide1]\r\nbstyle=1\r\nbcolor=255\r\nobject Container:Root\r\n" + objects +
           "end\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=3000\r\n";
}

// The line of text that holds "name" (quoted); empty when none does.
inline std::string LineNaming(const std::string& text, const std::string& name)
{
    const size_t at = text.find(name + "\"");
    if (at == std::string::npos)
        return {};
    const size_t before = text.rfind('\n', at);
    const size_t start = before == std::string::npos ? 0 : before + 1;
    const size_t end = text.find('\n', at);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace kov::test
