// SysPngWriter - bitmaps encoded as PNG with libpng.
#include "SysPngWriter.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxColors.h"
#include "qxStream.h"
#include <png.h>
#include <csetjmp>
#include <cstring>
#include <span>
#include <vector>

namespace kov {

namespace {

struct TPngOut {
    std::vector<uint8_t> Bytes;
};

void PngWriteBytes(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<TPngOut*>(png_get_io_ptr(png));
    out->Bytes.insert(out->Bytes.end(), data, data + size);
}

void PngFlush(png_structp) {}

// libpng reports through longjmp: nothing with a destructor may be created between the jump
// point and the end of the encoding below, so the rows and the output live with the caller.
bool EncodePng(const TSysBitmap& bitmap, const TPngWriterSettings& w, bool alpha, TPngOut& out,
               std::vector<uint8_t>& row, std::vector<TFColorA>& pixels)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    png_set_write_fn(png, &out, &PngWriteBytes, &PngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), w.BitDepth,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, w.CompressionLevel);
    png_write_info(png, info);
    const int channels = alpha ? 4 : 3;
    const int sampleBytes = w.BitDepth == 16 ? 2 : 1;
    for (int32_t y = 0; y < height; ++y) {
        // Every format reads as blue, green, red, alpha bytes; formats without alpha are
        // opaque.
        if (alpha) {
            bitmap.GetPixels32(std::span<TFColorA>(pixels), 0, 0, y, width);
        } else {
            std::span<TFColor> rgb(reinterpret_cast<TFColor*>(pixels.data()), size_t(width));
            bitmap.GetPixels24(rgb, 0, 0, y, width);
            for (int32_t x = width - 1; x >= 0; --x)
                pixels[size_t(x)] = TFColorA{rgb[size_t(x)].b, rgb[size_t(x)].g,
                                             rgb[size_t(x)].r, 255};
        }
        uint8_t* d = row.data();
        for (int32_t x = 0; x < width; ++x) {
            const TFColorA& p = pixels[size_t(x)];
            const uint8_t v[4] = {p.r, p.g, p.b, p.a};
            for (int c = 0; c < channels; ++c) {
                // A 16-bit sample is the 8-bit value shifted up (255 becomes 65280).
                *d++ = v[c];
                if (sampleBytes == 2)
                    *d++ = 0;
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool SaveBitmapAsPng(TStream& target, const TSysBitmap& bitmap, const TPngWriterSettings* writer)
{
    TPngWriterSettings w;
    const bool hasAlpha = bitmap.PixelFormat()->HasAlpha;
    if (writer)
        w = *writer;
    const bool alpha = w.Alpha < 0 ? hasAlpha : w.Alpha != 0;
    if (bitmap.Width() < 1 || bitmap.Height() < 1 || (w.BitDepth != 8 && w.BitDepth != 16) ||
        w.CompressionLevel < 0 || w.CompressionLevel > 9)
        return false;
    TPngOut out;
    std::vector<uint8_t> row(size_t(bitmap.Width()) * (alpha ? 4 : 3) * size_t(w.BitDepth / 8));
    // Room for 24-bit pixels read in place and widened to 32 bits from the end.
    std::vector<TFColorA> pixels(size_t(bitmap.Width()) + 1);
    if (!EncodePng(bitmap, w, alpha, out, row, pixels))
        return false;
    const std::span<const uint8_t> bytes(out.Bytes);
    for (size_t done = 0; done < bytes.size();) {
        const int32_t piece = int32_t(std::min<size_t>(bytes.size() - done, 1 << 30));
        const int32_t n = target.Write(bytes.subspan(done), 0, piece);
        if (n != piece)
            throw EStreamWriteError("PNG: the target stream took fewer bytes than written");
        done += size_t(n);
    }
    return true;
}

}  // namespace kov
