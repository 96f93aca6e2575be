// FFMpegImageDec - the decoder of TIFF, WebP, AVIF, HEIC and HEIF stills.
#include "FFMpegImageDec.h"
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "FFMpegUtils2.h"
#include "HeifApi.h"
#include "RotationsLib2.h"
#include "SysBitmap.h"
#include "qxHeifUtils.h"
#include "qxICCUtils.h"
#include "qxStream.h"
#include "qyFileUtils.h"
#include "qyHeifLoad.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace kov {

// (Outside the unnamed namespace: the decoder's private state holds them.)
// Y'CbCr to RGB in 16.16 fixed point.
struct TStillYuvCoeffs {
    // The defaults are full-range luma: no offset, and a factor of 65536, which is 1.0 in this
    // format.
    int32_t YOff = 0, YMul = 65536;
    // Each name gives the source, then the target: CrR is the share of Cr added to red. CbG and
    // CrG are stored positive and subtracted from green.
    int32_t CrR = 0, CbG = 0, CrG = 0, CbB = 0;
    bool Identity = false;  // the planes hold G, B, R
};

// The user pointer of the reader callbacks. libheif's positions count from Base, so a picture that
// starts inside a larger stream reads like a file of its own.
struct THeifReaderState {
    TStream* Stream = nullptr;
    int64_t Base = 0;  // where the file starts in the stream
    int64_t Size = 0;
};

namespace {

// The largest WebP or TIFF file read into memory to be decoded (the memory streams' limit).
constexpr int64_t kMaxStillFileBytes = int64_t(512) << 20;
// Streams are read in pieces a TStream call can take.
constexpr size_t kStillReadPiece = size_t(1) << 30;

// Fills dest with exactly n bytes or returns false, in which case dest may be partly written. It
// loops because Read may give fewer bytes than asked and takes its count as an int32_t.
bool ReadStillBytes(TStream& s, uint8_t* dest, size_t n)
{
    while (n > 0) {
        const int32_t want = int32_t(std::min(n, kStillReadPiece));
        const int32_t got = s.Read(std::span<uint8_t>(dest, size_t(want)), 0, want);
        if (got <= 0)
            return false;
        dest += got;
        n -= size_t(got);
    }
    return true;
}

uint32_t StillLE32(const uint8_t* p)
{
    // The top byte is shifted as unsigned, since 128 or more shifted by 24 would not fit an int.
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
}

uint32_t StillLE24(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16); }

// What a WebP or TIFF file's header says: FFmpeg 5.1 learns the size only by decoding the
// picture (its stream probe decodes it once more), and hands the profile over only with a
// decoded frame, so these files are read here and decoded once, as one packet.
struct TStillHeader {
    int32_t Width = 0, Height = 0;
    bool Alpha = false;
    std::vector<uint8_t> Icc;
};

// A WebP file: the first chunk is the picture ("VP8 ", "VP8L") or the extended header
// ("VP8X": canvas size, alpha flag), which an "ICCP" chunk may follow.
bool ReadWebPHeader(TStream& s, int64_t size, TStillHeader& h)
{
    uint8_t r[12];
    // 30 bytes are the 12 of the RIFF header, the 8 of a chunk header and the 10 of picture header
    // read below.
    if (size < 30 || !ReadStillBytes(s, r, 12) || std::memcmp(r, "RIFF", 4) != 0 ||
        std::memcmp(r + 8, "WEBP", 4) != 0)
        return false;
    int64_t pos = 12;
    // The loop ends within two rounds: the first chunk gives the size, and the second either is
    // the profile or shows that there is none.
    for (int chunk = 0; pos + 8 <= size && chunk < 64; ++chunk) {
        s.SetPosition(pos);
        uint8_t c[18];
        if (!ReadStillBytes(s, c, 8))
            return false;
        const int64_t length = StillLE32(c + 4);
        // A chunk that claims to run past the end of the file rejects the header, and OpenFFmpeg
        // then tries the container route.
        if (pos + 8 + length > size)
            return false;
        const bool vp8 = std::memcmp(c, "VP8 ", 4) == 0, lossless = std::memcmp(c, "VP8L", 4) == 0,
                   extended = std::memcmp(c, "VP8X", 4) == 0;
        if (chunk == 0 && (vp8 || lossless || extended)) {
            if (length < 10 || !ReadStillBytes(s, c + 8, 10))
                return false;
            const uint8_t* d = c + 8;
            if (vp8) {
                if (d[3] != 0x9D || d[4] != 0x01 || d[5] != 0x2A)
                    return false;
                // The low 14 bits are the size and the two above them a scaling hint, which is
                // masked off: the bytes 80 02 give 640.
                h.Width = int32_t((d[6] | d[7] << 8) & 0x3FFF);
                h.Height = int32_t((d[8] | d[9] << 8) & 0x3FFF);
                return h.Width > 0 && h.Height > 0;
            }
            if (lossless) {
                if (d[0] != 0x2F)
                    return false;
                // From the lowest bit up these are 14 bits of width less one, 14 bits of height
                // less one and the alpha flag; a 640 x 480 picture holds 639 and 479.
                const uint32_t bits = StillLE32(d + 1);
                h.Width = int32_t(bits & 0x3FFF) + 1;
                h.Height = int32_t((bits >> 14) & 0x3FFF) + 1;
                h.Alpha = (bits >> 28 & 1) != 0;
                return true;
            }
            if (d[0] & 0x02)
                return false;  // an animation: not a still
            h.Alpha = (d[0] & 0x10) != 0;
            // The canvas is stored less one in 24 bits: the bytes 7F 02 00 are 639, which gives a
            // width of 640.
            h.Width = int32_t(StillLE24(d + 4)) + 1;
            h.Height = int32_t(StillLE24(d + 7)) + 1;
        } else if (chunk == 0) {
            return false;
        } else if (std::memcmp(c, "ICCP", 4) == 0) {
            // A profile that is too large or cannot be read is left out, and the picture still
            // opens without it.
            if (length > 0 && length <= kMaxIccProfileFileSize) {
                h.Icc.resize(size_t(length));
                if (!ReadStillBytes(s, h.Icc.data(), h.Icc.size()))
                    h.Icc.clear();
            }
            return true;
        } else {
            return true;  // picture data came first: there is no profile
        }
        // RIFF pads chunks to an even length: a chunk of 13 bytes moves on by 8 + 13 + 1 = 22.
        pos += 8 + length + (length & 1);
    }
    // Reached when the file ends after the extended header.
    return h.Width > 0;
}

// A TIFF file: the size, extra (alpha) samples and profile tags of its first directory.
bool ReadTiffHeader(TStream& s, int64_t size, TStillHeader& h)
{
    uint8_t r[8];
    if (size < 8 || !ReadStillBytes(s, r, 8))
        return false;
    // The letters give the byte order, and 42 must be stored in that same order. BigTIFF has 43
    // here, so it is left to the container route.
    const bool le = r[0] == 'I' && r[1] == 'I' && r[2] == 42 && r[3] == 0;
    const bool be = r[0] == 'M' && r[1] == 'M' && r[2] == 0 && r[3] == 42;
    if (!le && !be)
        return false;
    auto u16 = [le](const uint8_t* p) {
        return le ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0] << 8 | p[1]);
    };
    auto u32 = [le](const uint8_t* p) {
        return le ? StillLE32(p) : uint32_t(p[0]) << 24 | uint32_t(p[1] << 16 | p[2] << 8 | p[3]);
    };
    // Held as int64_t, so that adding the directory's length to a 32-bit offset cannot wrap.
    const int64_t ifd = u32(r + 4);
    if (ifd + 2 > size)
        return false;
    s.SetPosition(ifd);
    uint8_t n[2];
    if (!ReadStillBytes(s, n, 2))
        return false;
    const int64_t count = u16(n);
    // The whole directory must lie inside the file before memory is set aside for it. The count
    // has 16 bits, so this is at most 65535 entries of 12 bytes.
    if (ifd + 2 + count * 12 > size)
        return false;
    std::vector<uint8_t> entries(size_t(count) * 12);
    if (!entries.empty() && !ReadStillBytes(s, entries.data(), entries.size()))
        return false;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* e = &entries[size_t(i) * 12];
        const uint32_t tag = u16(e), type = u16(e + 2);
        // A SHORT fills the first two of the four value bytes. Read as a LONG in a big-endian
        // file, a width of 640 would come out as 640 * 65536.
        const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);  // SHORT or LONG
        // The limit keeps the cast from turning a huge value negative, which a test for more than
        // zero would then misjudge.
        if (tag == 256)
            h.Width = int32_t(std::min<uint32_t>(value, 0x7FFFFFFF));
        else if (tag == 257)
            h.Height = int32_t(std::min<uint32_t>(value, 0x7FFFFFFF));
        else if (tag == 338)
            h.Alpha = true;
        else if (tag == 34675 && (type == 1 || type == 7)) {
            // Types 1 and 7 have items of one byte, so the entry's item count is the profile's
            // length in bytes.
            const int64_t length = u32(e + 4), offset = u32(e + 8);
            // no profile fits in the entry's four bytes
            if (length > 4 && length <= kMaxIccProfileFileSize && offset + length <= size) {
                h.Icc.resize(size_t(length));
                // The entries are already in memory, so moving the stream here does not disturb
                // the loop.
                s.SetPosition(offset);
                if (!ReadStillBytes(s, h.Icc.data(), h.Icc.size()))
                    h.Icc.clear();
            }
        }
    }
    return h.Width > 0 && h.Height > 0;
}

// The header of a WebP or TIFF still from the stream's position, which is put back; the codec
// that decodes it, or AV_CODEC_ID_NONE for other names and for headers that do not read.
AVCodecID ReadStillHeader(TStream& s, const UnicodeString& fileName, TStillHeader& h)
{
    const UnicodeString ext = LowerCase(ExtractFileExt(fileName));
    const AVCodecID codec = ext == u".webp"                    ? AV_CODEC_ID_WEBP
                            : ext == u".tif" || ext == u".tiff" ? AV_CODEC_ID_TIFF
                                                                : AV_CODEC_ID_NONE;
    // Other names leave before the stream is touched.
    if (codec == AV_CODEC_ID_NONE)
        return codec;
    bool ok = false;
    const int64_t p0 = s.GetPosition();
    try {
        const int64_t size = s.GetSize() - p0;
        ok = codec == AV_CODEC_ID_WEBP ? ReadWebPHeader(s, size, h) : ReadTiffHeader(s, size, h);
    } catch (const TCommonException&) {
        ok = false;
    }
    // Put back after success and failure alike, because OpenFFmpeg takes the position it finds
    // next as the start of the file.
    s.SetPosition(p0);
    return ok ? codec : AV_CODEC_ID_NONE;
}

// The coefficients of an H.273 matrix; false for matrices this converter does not know
// (libheif's own conversion serves those).
bool StillCoeffsFor(int32_t matrix, bool fullRange, TStillYuvCoeffs& c)
{
    double kr = 0.299, kb = 0.114;  // BT.601, also for "unspecified"
    switch (matrix) {
    // The other coefficients keep their defaults, since the identity rows copy bytes without using
    // them.
    case 0: c.Identity = true; return true;
    case 1: kr = 0.2126; kb = 0.0722; break;
    case 2:
    case 5:
    case 6: break;
    case 4: kr = 0.30; kb = 0.11; break;
    case 7: kr = 0.212; kb = 0.087; break;
    case 9:
    case 10: kr = 0.2627; kb = 0.0593; break;
    default: return false;
    }
    const double kg = 1.0 - kr - kb;
    // Limited range holds chroma in 224 steps and luma in 219 steps from 16 up, so both are
    // stretched to 255. YMul becomes 76309, and luma 235 gives 219 * 76309, which rounds to 255.
    const double cs = fullRange ? 1.0 : 255.0 / 224.0;
    c.YOff = fullRange ? 0 : 16;
    c.YMul = fullRange ? 65536 : int32_t(65536.0 * 255.0 / 219.0 + 0.5);
    // Adding one half rounds to the nearest, as the values passed in are positive. For full-range
    // BT.601, CrR is 1.402 * 65536, stored as 91881.
    auto fx = [](double v) { return int32_t(v * 65536.0 + 0.5); };
    c.CrR = fx((2.0 - 2.0 * kr) * cs);
    c.CbB = fx((2.0 - 2.0 * kb) * cs);
    c.CbG = fx(2.0 * kb * (1.0 - kb) / kg * cs);
    c.CrG = fx(2.0 * kr * (1.0 - kr) / kg * cs);
    return true;
}

// Expects a 16.16 value to which the caller has already added 32768 for rounding. The shift keeps
// the sign, so a sum below zero ends as 0 instead of wrapping to a bright value.
inline uint8_t StillClamp(int32_t v)
{
    v >>= 16;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One row into B, G, R (, A) bytes; chroma is taken from the pixel's sample (nearest).
template <int SSX, int BPP>
void StillYuvRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
                uint8_t* out, int32_t w, const TStillYuvCoeffs& c)
{
    for (int32_t x = 0; x < w; ++x, out += BPP) {
        // With SSX 1, pixels 4 and 5 both take chroma sample 2.
        const int32_t cx = x >> SSX;
        // 32768 is one half in 16.16; added once here, it rounds all three colours. Luma reaches
        // at most 239 * 76309, about 18 million, so int32_t has ample room for the chroma terms as
        // well.
        const int32_t yv = (int32_t(y[x]) - c.YOff) * c.YMul + 32768;
        const int32_t u = int32_t(cb[cx]) - 128, v = int32_t(cr[cx]) - 128;
        out[0] = StillClamp(yv + c.CbB * u);
        out[1] = StillClamp(yv - c.CbG * u - c.CrG * v);
        out[2] = StillClamp(yv + c.CrR * v);
        // Without an alpha row the pixel becomes opaque; a three-byte target has no alpha to
        // write.
        if constexpr (BPP == 4)
            out[3] = a ? a[x] : 255;
    }
}

// Matrix 0 keeps green in the Y plane, blue in Cb and red in Cr, so the caller passes its planes
// in their usual order and they arrive here as g, b, r.
template <int BPP>
void StillIdentityRow(const uint8_t* g, const uint8_t* b, const uint8_t* r, const uint8_t* a,
                     uint8_t* out, int32_t w, int32_t ssx)
{
    for (int32_t x = 0; x < w; ++x, out += BPP) {
        out[0] = b[x >> ssx];
        out[1] = g[x];
        out[2] = r[x >> ssx];
        if constexpr (BPP == 4)
            out[3] = a ? a[x] : 255;
    }
}

// Applies the luma terms alone, so limited-range grey is stretched too: 16 becomes 0 and 235
// becomes 255.
template <int BPP>
void StillGreyRow(const uint8_t* y, const uint8_t* a, uint8_t* out, int32_t w,
                 const TStillYuvCoeffs& c)
{
    for (int32_t x = 0; x < w; ++x, out += BPP) {
        const uint8_t v = StillClamp((int32_t(y[x]) - c.YOff) * c.YMul + 32768);
        out[0] = out[1] = out[2] = v;
        if constexpr (BPP == 4)
            out[3] = a ? a[x] : 255;
    }
}

// Turns R, G, B into B, G, R. Source and target step separately, so three-byte pixels can fill a
// four-byte bitmap, with an alpha of 255.
template <int BPP>
void HeifRgbRow(const uint8_t* in, int32_t inBpp, uint8_t* out, int32_t w)
{
    for (int32_t x = 0; x < w; ++x, in += inBpp, out += BPP) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if constexpr (BPP == 4)
            out[3] = inBpp == 4 ? in[3] : 255;
    }
}

// libheif reads through these; nothing may leave them as an exception.
int64_t HeifReaderPosition(void* user)
{
    auto* r = static_cast<THeifReaderState*>(user);
    try {
        return r->Stream->GetPosition() - r->Base;
    } catch (...) {
        // This callback has no way to report an error, so a stream that raises answers with the
        // start.
        return 0;
    }
}

int HeifReaderRead(void* data, size_t size, void* user)
{
    auto* r = static_cast<THeifReaderState*>(user);
    try {
        // libheif takes 0 as success; a short read counts as a failure.
        return ReadStillBytes(*r->Stream, static_cast<uint8_t*>(data), size) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int HeifReaderSeek(int64_t position, void* user)
{
    auto* r = static_cast<THeifReaderState*>(user);
    // Size itself is allowed, being the position just after the last byte.
    if (position < 0 || position > r->Size)
        return 1;
    try {
        r->Stream->SetPosition(r->Base + position);
        return 0;
    } catch (...) {
        return 1;
    }
}

heif_reader_grow_status HeifReaderWait(int64_t target, void* user)
{
    auto* r = static_cast<THeifReaderState*>(user);
    // The whole file is there from the start, so nothing has to wait: a target is either within
    // Size or beyond the end.
    return target > r->Size ? heif_reader_grow_status_size_beyond_eof
                            : heif_reader_grow_status_size_reached;
}

// The leading 1 is the version of libheif's reader interface; the callbacks must stand in the
// order of its struct.
constexpr heif_reader kHeifReader = {1, &HeifReaderPosition, &HeifReaderRead, &HeifReaderSeek,
                                     &HeifReaderWait};

bool HeifEightBit(const heif_image* img, heif_channel c)
{
    // Asks for the bits in use, not for the storage size, so a 10-bit plane kept in 16-bit samples
    // is turned away.
    return HEIF.heif_image_has_channel(img, c) &&
           HEIF.heif_image_get_bits_per_pixel_range(img, c) == 8;
}

// Whether PaintHeif can take the decoded picture as it is; fills coeffs for Y'CbCr.
bool HeifImageUsable(const heif_image* img, TStillYuvCoeffs& coeffs)
{
    const heif_colorspace space = HEIF.heif_image_get_colorspace(img);
    const heif_chroma chroma = HEIF.heif_image_get_chroma_format(img);
    const bool alphaOk = !HEIF.heif_image_has_channel(img, heif_channel_Alpha) ||
                         HeifEightBit(img, heif_channel_Alpha);
    if (space == heif_colorspace_RGB) {
        // These two layouts have 8 bits per channel by definition, so no plane is checked. coeffs
        // stays as it is, because the RGB rows do not use it.
        if (chroma == heif_chroma_interleaved_RGB || chroma == heif_chroma_interleaved_RGBA)
            return true;
        return chroma == heif_chroma_444 && HeifEightBit(img, heif_channel_R) &&
               HeifEightBit(img, heif_channel_G) && HeifEightBit(img, heif_channel_B) && alphaOk;
    }
    heif_color_profile_nclx* nclx = nullptr;
    HEIF.heif_image_get_nclx_color_profile(img, &nclx);
    // Without a profile libheif takes BT.601 in full range.
    const int32_t matrix = nclx ? int32_t(nclx->matrix_coefficients) : 6;
    const bool full = nclx ? nclx->full_range_flag != 0 : true;
    // The getter allocated the profile for us; both values needed from it have been copied out
    // above.
    if (nclx)
        HEIF.heif_nclx_color_profile_free(nclx);
    // Reset first, because StillCoeffsFor sets Identity but does not clear it, and DecodeHeif may
    // come here twice with the same coeffs.
    coeffs = TStillYuvCoeffs();
    if (!StillCoeffsFor(matrix, full, coeffs) || !HeifEightBit(img, heif_channel_Y) || !alphaOk)
        return false;
    if (space == heif_colorspace_monochrome)
        return !coeffs.Identity;
    // Identity planes hold colours rather than chroma, so they are accepted at full size only. For
    // anything refused here DecodeHeif asks libheif for RGB.
    return space == heif_colorspace_YCbCr &&
           (chroma == heif_chroma_420 || chroma == heif_chroma_422 || chroma == heif_chroma_444) &&
           HeifEightBit(img, heif_channel_Cb) && HeifEightBit(img, heif_channel_Cr) &&
           !(coeffs.Identity && chroma != heif_chroma_444);
}

// Whether the planes cover the picture the container announced.
bool HeifImageCovers(const heif_image* img, int32_t w, int32_t h)
{
    // Larger planes pass; a smaller one would make the row functions read past its end.
    auto covers = [img](heif_channel c, int32_t cw, int32_t ch) {
        return HEIF.heif_image_has_channel(img, c) && HEIF.heif_image_get_width(img, c) >= cw &&
               HEIF.heif_image_get_height(img, c) >= ch;
    };
    const heif_colorspace space = HEIF.heif_image_get_colorspace(img);
    const heif_chroma chroma = HEIF.heif_image_get_chroma_format(img);
    if (HEIF.heif_image_has_channel(img, heif_channel_Alpha) && !covers(heif_channel_Alpha, w, h))
        return false;
    if (space == heif_colorspace_RGB && chroma != heif_chroma_444)
        return covers(heif_channel_interleaved, w, h);
    if (space == heif_colorspace_RGB)
        return covers(heif_channel_R, w, h) && covers(heif_channel_G, w, h) &&
               covers(heif_channel_B, w, h);
    if (space == heif_colorspace_monochrome)
        return covers(heif_channel_Y, w, h);
    // Odd sizes round up: a width of 5 with halved chroma needs (5 + 1) >> 1 = 3 samples, since
    // pixel 4 reads sample 2.
    const int32_t ssx = chroma == heif_chroma_444 ? 0 : 1;
    const int32_t ssy = chroma == heif_chroma_420 ? 1 : 0;
    return covers(heif_channel_Y, w, h) &&
           covers(heif_channel_Cb, (w + ssx) >> ssx, (h + ssy) >> ssy) &&
           covers(heif_channel_Cr, (w + ssx) >> ssx, (h + ssy) >> ssy);
}

template <int BPP>
void HeifPlanarRgbRow(const uint8_t* r, const uint8_t* g, const uint8_t* b, const uint8_t* a,
                      uint8_t* out, int32_t w)
{
    for (int32_t x = 0; x < w; ++x, out += BPP) {
        out[0] = b[x];
        out[1] = g[x];
        out[2] = r[x];
        if constexpr (BPP == 4)
            out[3] = a ? a[x] : 255;
    }
}

// The planes of a decoded HEIF picture, as HeifImageUsable accepted it.
struct THeifPlanes {
    heif_colorspace Space = heif_colorspace_undefined;
    heif_chroma Chroma = heif_chroma_undefined;
    // P0 to P2 are R, G, B or Y, Cb, Cr; interleaved RGB and grey use P0 alone. The pointers
    // belong to the heif_image and must not be used after its release. A is null without an alpha
    // plane.
    const uint8_t *P0 = nullptr, *P1 = nullptr, *P2 = nullptr, *A = nullptr;
    int S0 = 0, S1 = 0, S2 = 0, SA = 0;
};

// Returns false when a colour plane that the layout needs is missing. A missing alpha plane is no
// failure.
bool HeifPlanesOf(const heif_image* img, THeifPlanes& p)
{
    auto plane = [img](heif_channel ch, int& stride) -> const uint8_t* {
        stride = 0;
        return HEIF.heif_image_has_channel(img, ch)
                   ? HEIF.heif_image_get_plane_readonly(img, ch, &stride)
                   : nullptr;
    };
    p.Space = HEIF.heif_image_get_colorspace(img);
    p.Chroma = HEIF.heif_image_get_chroma_format(img);
    p.A = plane(heif_channel_Alpha, p.SA);
    if (p.Space == heif_colorspace_RGB && p.Chroma == heif_chroma_444) {
        p.P0 = plane(heif_channel_R, p.S0);
        p.P1 = plane(heif_channel_G, p.S1);
        p.P2 = plane(heif_channel_B, p.S2);
        return p.P0 && p.P1 && p.P2;
    }
    if (p.Space == heif_colorspace_RGB) {
        p.P0 = plane(heif_channel_interleaved, p.S0);
        return p.P0 != nullptr;
    }
    p.P0 = plane(heif_channel_Y, p.S0);
    if (p.Space == heif_colorspace_monochrome)
        return p.P0 != nullptr;
    p.P1 = plane(heif_channel_Cb, p.S1);
    p.P2 = plane(heif_channel_Cr, p.S2);
    return p.P0 && p.P1 && p.P2;
}

const uint8_t* HeifPlaneRow(const uint8_t* plane, int stride, int32_t y)
{
    // Both factors are widened before the product, so that the offset in a large picture cannot
    // overflow an int.
    return plane + size_t(y) * size_t(stride);
}

// The first n pixels of row y of the picture into out, as B, G, R (, A) of bpp bytes.
void HeifPaintRow(const THeifPlanes& p, const TStillYuvCoeffs& c, int32_t y, uint8_t* out,
                  int32_t n, int32_t bpp)
{
    // A null alpha row tells the row functions to write opaque pixels.
    const uint8_t* a = p.A && bpp == 4 ? HeifPlaneRow(p.A, p.SA, y) : nullptr;
    const uint8_t* l0 = HeifPlaneRow(p.P0, p.S0, y);
    if (p.Space == heif_colorspace_RGB && p.Chroma == heif_chroma_444) {
        const uint8_t* g = HeifPlaneRow(p.P1, p.S1, y);
        const uint8_t* b = HeifPlaneRow(p.P2, p.S2, y);
        if (bpp == 4)
            HeifPlanarRgbRow<4>(l0, g, b, a, out, n);
        else
            HeifPlanarRgbRow<3>(l0, g, b, a, out, n);
        return;
    }
    if (p.Space == heif_colorspace_RGB) {
        const int32_t inBpp = p.Chroma == heif_chroma_interleaved_RGBA ? 4 : 3;
        if (bpp == 4)
            HeifRgbRow<4>(l0, inBpp, out, n);
        else
            HeifRgbRow<3>(l0, inBpp, out, n);
        return;
    }
    if (p.Space == heif_colorspace_monochrome) {
        if (bpp == 4)
            StillGreyRow<4>(l0, a, out, n, c);
        else
            StillGreyRow<3>(l0, a, out, n, c);
        return;
    }
    const bool halfX = p.Chroma == heif_chroma_420 || p.Chroma == heif_chroma_422;
    const int32_t ssy = p.Chroma == heif_chroma_420 ? 1 : 0;
    // 4:2:0 halves the height as well, so rows 6 and 7 share chroma row 3; 4:2:2 has a chroma row
    // for each picture row.
    const uint8_t* cb = HeifPlaneRow(p.P1, p.S1, y >> ssy);
    const uint8_t* cr = HeifPlaneRow(p.P2, p.S2, y >> ssy);
    if (c.Identity) {
        if (bpp == 4)
            StillIdentityRow<4>(l0, cb, cr, a, out, n, halfX ? 1 : 0);
        else
            StillIdentityRow<3>(l0, cb, cr, a, out, n, halfX ? 1 : 0);
    } else if (halfX) {
        // Subsampling and pixel size are template arguments, which keeps tests for them out of the
        // loop over the pixels.
        if (bpp == 4)
            StillYuvRow<1, 4>(l0, cb, cr, a, out, n, c);
        else
            StillYuvRow<1, 3>(l0, cb, cr, a, out, n, c);
    } else {
        if (bpp == 4)
            StillYuvRow<0, 4>(l0, cb, cr, a, out, n, c);
        else
            StillYuvRow<0, 3>(l0, cb, cr, a, out, n, c);
    }
}

// Colours stored multiplied by their alpha back to straight ones, rounded to the nearest and
// at most 255; a transparent pixel's colour is black.
void HeifUnpremultiply(uint8_t* px, int32_t n)
{
    for (int32_t x = 0; x < n; ++x, px += 4) {
        // For a stored 64 at alpha 128, (64 * 255 + 64) / 128 gives 128. A colour above its own
        // alpha, such as 200 at 128, comes to 398 and is held at 255.
        const uint32_t a = px[3];
        for (int ch = 0; ch < 3; ++ch)
            px[ch] = a == 0 ? 0 : uint8_t(std::min<uint32_t>((px[ch] * 255u + a / 2) / a, 255));
    }
}

}  // namespace

TRef<TStillImageDecoder> CreateFFMpegStillDecoder()
{
    return New<TFFMpegStillImageDecoder>();
}

// All that one open HEIF file needs, freed by a single delete. Reader sits beside Context so that
// the pointer given to libheif stays valid for as long as the context is used.
struct TFFMpegStillImageDecoder::THeifState {
    THeifReaderState Reader;
    heif_context* Context = nullptr;
    heif_image_handle* Handle = nullptr;
    heif_image* Image = nullptr;
    TStillYuvCoeffs Coeffs;
    THeifCoding Coding;  // read from the container before libheif reads it
    THeifTransform Transform;  // the crop and mirrors this decoder applies
    bool Premultiplied = false;  // colours are stored multiplied by their alpha
    // Releases in the reverse order of creation. The pointers are tested because OpenHeif may have
    // given up halfway.
    ~THeifState()
    {
        if (Image)
            HEIF.heif_image_release(Image);
        if (Handle)
            HEIF.heif_image_handle_release(Handle);
        if (Context)
            HEIF.heif_context_free(Context);
    }
};

TFFMpegStillImageDecoder::TFFMpegStillImageDecoder() = default;

void TFFMpegStillImageDecoder::Dispose()
{
    Close();
    FConverter.Reset();
    FFormat.Reset();
    TStillImageDecoder::Dispose();
}

// Returns the decoder to its unopened state from any stage, including a failed Open. The Open and
// Dispose methods both rely on that.
void TFFMpegStillImageDecoder::Close()
{
    delete FHeif;
    FHeif = nullptr;
    if (FFrame)
        FF.av_frame_free(&FFrame);
    if (FScratch)
        FF.av_frame_free(&FScratch);
    if (FPacket)
        FF.av_packet_free(&FPacket);
    if (FCodec)
        FF.avcodec_free_context(&FCodec);
    // Closed but kept, so that a later Open can use the same object again.
    if (FFormat)
        FFormat->Close();
    FSource = nullptr;
    FSourceStart = 0;
    FStreamIndex = -1;
    FWidth = FHeight = 0;
    FHasAlpha = false;
    FIccData.clear();
}

// Tries libheif first for HEIF names, then FFmpeg for every name, including HEIF files that
// libheif did not open. After a false return the decoder is closed and holds nothing of the failed
// attempt.
bool TFFMpegStillImageDecoder::Open(TStream* stream, const UnicodeString& fileName, uint32_t)
{
    Close();
    if (!stream)
        return false;
    int64_t p0 = 0;
    try {
        p0 = stream->GetPosition();
        if (IsHeifFileExt(fileName) && LoadHeif()) {
            if (OpenHeif(stream))
                return true;
            // Clears what the libheif attempt filled in, and the rewind lets FFmpeg start at the
            // same byte.
            Close();
            stream->SetPosition(p0);
        }
        if (OpenFFmpeg(stream, fileName))
            return true;
    } catch (const TCommonException&) {
        // a stream that fails reads as no picture
    }
    Close();
    return false;
}

bool TFFMpegStillImageDecoder::OpenHeif(TStream* stream)
{
    // Stored in the member at once, so each false return below is cleaned up by the Close in Open.
    FHeif = new THeifState;
    THeifState& h = *FHeif;
    h.Reader.Stream = stream;
    h.Reader.Base = stream->GetPosition();
    h.Reader.Size = stream->GetSize() - h.Reader.Base;
    h.Coding = GetHeifStreamCoding(*stream);
    h.Context = HEIF.heif_context_alloc();
    if (!h.Context || h.Reader.Size < 16)
        return false;
    if (HEIF.heif_context_read_from_reader(h.Context, &kHeifReader, &h.Reader, nullptr).code !=
        heif_error_Ok)
        return false;
    if (HEIF.heif_context_get_primary_image_handle(h.Context, &h.Handle).code != heif_error_Ok)
        return false;
    // libheif's transformations stay off: the picture is the coded one, cropped and mirrored
    // here as the container says; the orientation step turns it.
    FWidth = HEIF.heif_image_handle_get_ispe_width(h.Handle);
    FHeight = HEIF.heif_image_handle_get_ispe_height(h.Handle);
    if (FWidth <= 0 || FHeight <= 0)
        return false;
    h.Transform = GetHeifStreamTransform(*stream, FWidth, FHeight);
    // From here on the size is that of the cropped picture, while Left and Top say where it lies
    // in the coded one. DecodeHeif and PaintHeif add them back.
    FWidth = h.Transform.Width;
    FHeight = h.Transform.Height;
    FHasAlpha = HEIF.heif_image_handle_has_alpha_channel(h.Handle) != 0;
    h.Premultiplied =
        FHasAlpha && HEIF.heif_image_handle_is_premultiplied_alpha(h.Handle) != 0;
    // Just the two ICC kinds carry bytes to hand on. An nclx profile is a set of numbers, which
    // HeifImageUsable reads from the decoded picture.
    const heif_color_profile_type type = HEIF.heif_image_handle_get_color_profile_type(h.Handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const size_t size = HEIF.heif_image_handle_get_raw_color_profile_size(h.Handle);
        if (size > 0 && int64_t(size) <= kMaxIccProfileFileSize) {
            FIccData.resize(size);
            if (HEIF.heif_image_handle_get_raw_color_profile(h.Handle, FIccData.data()).code !=
                heif_error_Ok)
                FIccData.clear();
        }
    }
    return true;
}

bool TFFMpegStillImageDecoder::OpenFFmpeg(TStream* stream, const UnicodeString& fileName)
{
    if (!LoadFFMpeg(0))
        return false;
    TStillHeader header;
    const AVCodecID direct = ReadStillHeader(*stream, fileName, header);
    const AVCodecParameters* par = nullptr;
    // A header that was read selects the direct route, and setting FSource marks it for
    // DecodeFFmpeg. On the container route FSource stays null and FFormat supplies the packets.
    if (direct != AV_CODEC_ID_NONE) {
        // The whole file is one packet for the picture's decoder.
        FSource = stream;
        FSourceStart = stream->GetPosition();
        FWidth = header.Width;
        FHeight = header.Height;
        FHasAlpha = header.Alpha;
        FIccData = std::move(header.Icc);
    } else {
        if (!FFormat)
            FFormat = New<TFFAVStream>();
        if (!FFormat->Open(stream, fileName))
            return false;
        AVFormatContext* fc = FFormat->FormatContext();
        const AVStream* picture = nullptr;
        // Takes the first video stream and ignores the rest.
        for (unsigned i = 0; i < fc->nb_streams && !picture; ++i)
            if (fc->streams[i]->codecpar &&
                fc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                picture = fc->streams[i];
        if (!picture)
            return false;
        par = picture->codecpar;
        FStreamIndex = picture->index;
        FWidth = par->width;
        FHeight = par->height;
        FHasAlpha = IsAlphaFormat(par->format);
    }
    const AVCodec* codec = FF.avcodec_find_decoder(par ? par->codec_id : direct);
    FCodec = FF.avcodec_alloc_context3(codec);
    // codec may be null up to here, which avcodec_alloc_context3 accepts; Close then frees the
    // context.
    if (!codec || !FCodec || (par && FF.avcodec_parameters_to_context(FCodec, par) < 0))
        return false;
    FCodec->thread_count = 1;
    if (FF.avcodec_open2(FCodec, codec, nullptr) < 0)
        return false;
    FPacket = FF.av_packet_alloc();
    FScratch = FF.av_frame_alloc();
    // An unknown size fails here, because KeepFullFrame and PaintTiles compare against it.
    return FPacket && FScratch && FWidth > 0 && FHeight > 0;
}

bool TFFMpegStillImageDecoder::DecodeTiles()
{
    if (FHeif)
        return DecodeHeif();
    return FCodec && DecodeFFmpeg();
}

bool TFFMpegStillImageDecoder::DecodeHeif()
{
    THeifState& h = *FHeif;
    if (!h.Handle)
        return false;
    // Decoding again replaces the earlier picture.
    if (h.Image) {
        HEIF.heif_image_release(h.Image);
        h.Image = nullptr;
    }
    heif_decoding_options* options = HEIF.heif_decoding_options_alloc();
    if (!options)
        return false;
    options->ignore_transformations = 1;  // our orientation step turns the picture, once
    // convert_hdr_to_8bit came with version 2 of the options, so the version is tested before the
    // field is written.
    if (options->version >= 2)
        options->convert_hdr_to_8bit = 1;
    // 8-bit pictures are asked for as coded and converted here: libheif's own conversion
    // costs a third of the decoding, and a grid asked for without a format is converted to
    // RGB. Deeper pictures, and matrices we do not know, libheif converts.
    heif_colorspace space = heif_colorspace_undefined;
    heif_chroma chroma = heif_chroma_undefined;
    const heif_chroma interleaved =
        FHasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    if (h.Coding.Bits > 8) {
        space = heif_colorspace_RGB;
        chroma = interleaved;
    } else if (h.Coding.Bits == 8) {
        switch (h.Coding.Chroma) {
        case 420: space = heif_colorspace_YCbCr; chroma = heif_chroma_420; break;
        case 422: space = heif_colorspace_YCbCr; chroma = heif_chroma_422; break;
        case 444: space = heif_colorspace_YCbCr; chroma = heif_chroma_444; break;
        case 400: space = heif_colorspace_monochrome; chroma = heif_chroma_monochrome; break;
        // An unlisted chroma, like a depth that is neither 8 nor more, leaves both values
        // undefined. libheif then picks the layout, and HeifImageUsable judges the result.
        default: break;
        }
    }
    heif_error e = HEIF.heif_decode_image(h.Handle, &h.Image, space, chroma, options);
    if (e.code == heif_error_Ok && !HeifImageUsable(h.Image, h.Coeffs)) {
        HEIF.heif_image_release(h.Image);
        h.Image = nullptr;
        // Second try, as interleaved RGB, for a picture that cannot be painted as coded. If this
        // one is not usable either, the error code is overwritten so that the common exit below
        // reports the failure.
        e = HEIF.heif_decode_image(h.Handle, &h.Image, heif_colorspace_RGB, interleaved, options);
        if (e.code == heif_error_Ok && !HeifImageUsable(h.Image, h.Coeffs)) {
            HEIF.heif_image_release(h.Image);
            h.Image = nullptr;
            e.code = heif_error_Unsupported_feature;
        }
    }
    HEIF.heif_decoding_options_free(options);
    if (e.code != heif_error_Ok) {
        h.Image = nullptr;
        return false;
    }
    // Rows are painted from column 0 to the crop's right edge, so the planes must reach that far:
    // a crop of 100 columns at Left 20 needs 120.
    if (!HeifImageCovers(h.Image, h.Transform.Left + FWidth, h.Transform.Top + FHeight)) {
        HEIF.heif_image_release(h.Image);
        h.Image = nullptr;
        return false;
    }
    return true;
}

bool TFFMpegStillImageDecoder::DecodeFFmpeg()
{
    // av_frame_free also clears FFrame, which the loop below and KeepFullFrame use as the sign of
    // success.
    if (FFrame)
        FF.av_frame_free(&FFrame);
    if (!FPacket)
        return false;
    if (FSource)
        return DecodeWholeFile();
    AVFormatContext* fc = FFormat ? FFormat->FormatContext() : nullptr;
    if (!fc)
        return false;
    FF.av_seek_frame(fc, -1, 0, AVSEEK_FLAG_BACKWARD);  // image pipes cannot: they are there
    // Goes on until one packet has given a picture; a packet that does not decode is passed over.
    while (!FFrame && FF.av_read_frame(fc, FPacket) >= 0) {
        if (FPacket->stream_index == FStreamIndex) {
            // DecodePacket ends with a drain, after which the codec refuses packets until it is
            // flushed.
            FF.avcodec_flush_buffers(FCodec);
            DecodePacket();
        }
        FF.av_packet_unref(FPacket);
    }
    return KeepFullFrame();
}

void TFFMpegStillImageDecoder::DecodePacket()
{
    // One picture from one packet: the packet, then the end of the stream.
    if (FF.avcodec_send_packet(FCodec, FPacket) < 0)
        return;
    // The null packet makes the decoder give out a picture it is holding back. EAGAIN and
    // AVERROR_EOF are let through, because a frame may be ready all the same.
    const int32_t drain = FF.avcodec_send_packet(FCodec, nullptr);
    if (drain < 0 && drain != AVERROR(EAGAIN) && drain != AVERROR_EOF)
        return;
    FFrame = FF.av_frame_alloc();
    if (FFrame && FF.avcodec_receive_frame(FCodec, FFrame) < 0)
        FF.av_frame_free(&FFrame);
    // The first picture is the one kept; the others are taken out and dropped.
    while (FFrame && FF.avcodec_receive_frame(FCodec, FScratch) >= 0)
        FF.av_frame_unref(FScratch);
}

bool TFFMpegStillImageDecoder::KeepFullFrame()
{
    if (FFrame && (FFrame->width < FWidth || FFrame->height < FHeight))
        FF.av_frame_free(&FFrame);  // a picture smaller than announced cannot fill the bitmap
    return FFrame != nullptr;
}

bool TFFMpegStillImageDecoder::DecodeWholeFile()
{
    int64_t size = 0;
    try {
        size = FSource->GetSize() - FSourceStart;
        // The limit of 512 MiB also keeps the size within the int that av_new_packet takes.
        if (size <= 0 || size > kMaxStillFileBytes)
            return false;
        // av_new_packet adds the zeroed padding after the data that FFmpeg's decoders may read
        // into.
        if (FF.av_new_packet(FPacket, int(size)) < 0)
            return false;
        FSource->SetPosition(FSourceStart);
        if (!ReadStillBytes(*FSource, FPacket->data, size_t(size))) {
            FF.av_packet_unref(FPacket);
            return false;
        }
    } catch (const TCommonException&) {
        FF.av_packet_unref(FPacket);
        return false;
    }
    DecodePacket();
    FF.av_packet_unref(FPacket);
    return KeepFullFrame();
}

bool TFFMpegStillImageDecoder::DrawTo(TSysBitmap* bitmap)
{
    return PaintTiles(bitmap);
}

bool TFFMpegStillImageDecoder::PaintTiles(TBitmap* bitmap)
{
    // Nothing is scaled here, so the bitmap must have exactly the announced size.
    if (!bitmap || bitmap->Width() != FWidth || bitmap->Height() != FHeight || FWidth <= 0)
        return false;
    const int32_t bpp = bitmap->BytesPerPixel();
    if (bpp != 3 && bpp != 4)
        return false;
    if (FHeif)
        return PaintHeif(bitmap);
    if (!FFrame)
        return false;
    // The direct converter needs a TSysBitmap for its scan lines. Other bitmaps, and the formats
    // it declines, go on to the frame copies below.
    if (auto* rows = dynamic_cast<TSysBitmap*>(bitmap); rows && PaintYuvFrame(rows))
        return true;
    return bpp == 4 ? FrameToBitmap32(bitmap, FFrame, FFrame->format, FConverter)
                    : FrameToBitmap24(bitmap, FFrame, FFrame->format, FConverter);
}

bool TFFMpegStillImageDecoder::PaintYuvFrame(TSysBitmap* bitmap)
{
    // 8-bit planar Y'CbCr (the WebP decoder's formats among them) by the converter the HEIF
    // pictures use: the frame copies' float route costs more than decoding a photo.
    int32_t ssx = 0, ssy = 0;
    bool full = FFrame->color_range == AVCOL_RANGE_JPEG, alpha = false, grey = false;
    switch (FFrame->format) {
    // The J formats have the layout of their plain namesakes but imply full range, whatever
    // color_range says.
    case AV_PIX_FMT_YUVJ420P: full = true; [[fallthrough]];
    case AV_PIX_FMT_YUV420P: ssx = ssy = 1; break;
    case AV_PIX_FMT_YUVA420P: ssx = ssy = 1; alpha = true; break;
    case AV_PIX_FMT_YUVJ422P: full = true; [[fallthrough]];
    case AV_PIX_FMT_YUV422P: ssx = 1; break;
    case AV_PIX_FMT_YUVA422P: ssx = 1; alpha = true; break;
    case AV_PIX_FMT_YUVJ444P: full = true; break;
    case AV_PIX_FMT_YUV444P: break;
    case AV_PIX_FMT_YUVA444P: alpha = true; break;
    case AV_PIX_FMT_GRAY8: grey = true; break;
    default: return false;
    }
    // FFmpeg numbers its colour spaces as H.273 numbers the matrices; RGB (0) is no Y'CbCr.
    TStillYuvCoeffs c;
    // StillCoeffsFor would accept 0 as identity, and the loop below has no identity rows, so RGB
    // is turned away first.
    if (FFrame->colorspace == AVCOL_SPC_RGB || !StillCoeffsFor(FFrame->colorspace, full, c))
        return false;
    const int32_t bpp = bitmap->BytesPerPixel();
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* ly = FFrame->data[0] + size_t(y) * size_t(FFrame->linesize[0]);
        // The fourth plane holds alpha. It is skipped for a three-byte bitmap, which has no place
        // for it.
        const uint8_t* la =
            alpha && bpp == 4 ? FFrame->data[3] + size_t(y) * size_t(FFrame->linesize[3]) : nullptr;
        uint8_t* out = bitmap->ScanLine(y);
        if (grey) {
            if (bpp == 4)
                StillGreyRow<4>(ly, nullptr, out, FWidth, c);
            else
                StillGreyRow<3>(ly, nullptr, out, FWidth, c);
            continue;
        }
        const uint8_t* lcb = FFrame->data[1] + size_t(y >> ssy) * size_t(FFrame->linesize[1]);
        const uint8_t* lcr = FFrame->data[2] + size_t(y >> ssy) * size_t(FFrame->linesize[2]);
        if (ssx && bpp == 4)
            StillYuvRow<1, 4>(ly, lcb, lcr, la, out, FWidth, c);
        else if (ssx)
            StillYuvRow<1, 3>(ly, lcb, lcr, la, out, FWidth, c);
        else if (bpp == 4)
            StillYuvRow<0, 4>(ly, lcb, lcr, la, out, FWidth, c);
        else
            StillYuvRow<0, 3>(ly, lcb, lcr, la, out, FWidth, c);
    }
    return true;
}

bool TFFMpegStillImageDecoder::PaintHeif(TBitmap* target)
{
    // A HEIF picture has no second painting route, so another kind of bitmap is refused.
    auto* bitmap = dynamic_cast<TSysBitmap*>(target);
    heif_image* img = FHeif->Image;
    if (!bitmap || !img)
        return false;
    THeifPlanes p;
    if (!HeifPlanesOf(img, p))
        return false;
    const int32_t bpp = bitmap->BytesPerPixel();
    const TStillYuvCoeffs& c = FHeif->Coeffs;
    const THeifTransform& t = FHeif->Transform;
    const bool premultiplied = FHeif->Premultiplied && p.A;
    // Rows can go straight into the bitmap. A crop at the right or bottom alone also takes this
    // path, since FWidth and FHeight already leave those parts out.
    if (t.Left == 0 && t.Top == 0 && !t.FlipX && !t.FlipY && !premultiplied) {
        for (int32_t y = 0; y < FHeight; ++y)
            HeifPaintRow(p, c, y, bitmap->ScanLine(y), FWidth, bpp);
        return true;
    }
    // Rows painted whole as far as the crop's right edge (chroma stays aligned), with alpha,
    // then cut, made straight and mirrored into the bitmap.
    const int32_t span = t.Left + FWidth;
    std::vector<uint8_t> row(size_t(span) * 4);
    for (int32_t y = 0; y < FHeight; ++y) {
        // With FlipY and a height of 10, bitmap row 0 takes picture row Top + 9. The row is four
        // bytes a pixel even for a 24-bit bitmap, because HeifUnpremultiply needs the alpha.
        HeifPaintRow(p, c, t.Top + (t.FlipY ? FHeight - 1 - y : y), row.data(), span, 4);
        uint8_t* first = row.data() + size_t(t.Left) * 4;
        if (premultiplied)
            HeifUnpremultiply(first, FWidth);
        uint8_t* out = bitmap->ScanLine(y);
        // Copies the first bpp bytes of each pixel, which drops the alpha for a 24-bit bitmap.
        // FlipX reads from the right end: for a width of 10, x 0 takes pixel 9.
        for (int32_t x = 0; x < FWidth; ++x, out += bpp)
            std::memcpy(out, first + size_t(t.FlipX ? FWidth - 1 - x : x) * 4, size_t(bpp));
    }
    return true;
}

}  // namespace kov
