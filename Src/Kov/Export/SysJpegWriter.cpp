// SysJpegWriter - bitmaps encoded as JPEG with libjpeg.
#include "SysJpegWriter.h"
#include "SysBitmap.h"
#include "qxColors.h"
#include "qxStream.h"
#include "qyExceptions.h"
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>
#include <jpeglib.h>

namespace kov {

namespace {

// Compresses a bitmap to JPEG in memory and then copies the finished bytes to a stream, so a
// failed encoding leaves the target untouched. SaveBitmapAsJpeg checks size and quality and owns
// the row and pixel buffers; EncodeJpeg refills them for each scanline and hands the row to
// libjpeg. A libjpeg error jumps from JpegWriterErrorExit back into EncodeJpeg, which turns it
// into false, while a short write to the stream raises an exception.
struct TJpegErrorJump {
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
};

void JpegWriterErrorExit(j_common_ptr cinfo)
{
    // The cast from Mgr to the whole struct works because Mgr is its first member and shares its
    // address. libjpeg requires that error_exit does not return.
    std::longjmp(reinterpret_cast<TJpegErrorJump*>(cinfo->err)->Jump, 1);
}

void JpegWriterQuiet(j_common_ptr, int) {}

// libjpeg reports through longjmp: nothing with a destructor is created between the jump point
// and the end of the encoding, so the buffers live with the caller.
bool EncodeJpeg(const TSysBitmap& bitmap, const TJpegWriterSettings& w, unsigned char** mem,
                unsigned long* memSize, std::vector<uint8_t>& row, std::vector<TFColor>& pixels)
{
    jpeg_compress_struct cinfo;
    TJpegErrorJump err;
    cinfo.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = &JpegWriterErrorExit;
    err.Mgr.emit_message = &JpegWriterQuiet;
    if (setjmp(err.Jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, mem, memSize);
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = w.Grayscale ? 1 : 3;
    cinfo.in_color_space = w.Grayscale ? JCS_GRAYSCALE : JCS_RGB;
    // Picks the defaults from in_color_space, so that must be set before; it also overwrites
    // earlier choices, so quality and progression must come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, w.Quality, TRUE);
    if (w.Progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    for (int32_t y = 0; y < height; ++y) {
        bitmap.GetPixels24(std::span<TFColor>(pixels), 0, 0, y, width);
        uint8_t* d = row.data();
        for (int32_t x = 0; x < width; ++x) {
            const TFColor& p = pixels[size_t(x)];
            // The weights add up to 256 and the 128 rounds: white gives (65280 + 128) >> 8 = 255,
            // pure red (19635 + 128) >> 8 = 77.
            if (w.Grayscale) {
                *d++ = uint8_t((p.r * 77 + p.g * 150 + p.b * 29 + 128) >> 8);
            } else {
                *d++ = p.r;
                *d++ = p.g;
                *d++ = p.b;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool SaveBitmapAsJpeg(TStream& target, const TSysBitmap& bitmap,
                      const TJpegWriterSettings& writer)
{
    if (bitmap.Width() < 1 || bitmap.Height() < 1 || writer.Quality < 1 ||
        writer.Quality > 100 || bitmap.Width() > JPEG_MAX_DIMENSION ||
        bitmap.Height() > JPEG_MAX_DIMENSION)
        return false;
    std::vector<uint8_t> row(size_t(bitmap.Width()) * 3);
    std::vector<TFColor> pixels(size_t(bitmap.Width()));
    // Null and 0 make jpeg_mem_dest allocate a buffer itself and enlarge it as needed;
    // jpeg_finish_compress stores the final address and length here.
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    const bool ok = EncodeJpeg(bitmap, writer, &mem, &memSize, row, pixels);
    // libjpeg's memory destination leaves its buffer to the caller, also after a failure.
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(mem, &std::free);
    if (!ok)
        return false;
    const std::span<const uint8_t> bytes(mem, size_t(memSize));
    for (size_t done = 0; done < bytes.size();) {
        // Write counts in int32_t, so longer data goes out in pieces of at most 1 GiB.
        const int32_t piece = int32_t(std::min<size_t>(bytes.size() - done, 1 << 30));
        const int32_t n = target.Write(bytes.subspan(done), 0, piece);
        if (n != piece)
            throw EStreamWriteError("JPEG: the target stream took fewer bytes than written");
        done += size_t(n);
    }
    return true;
}

}  // namespace kov
