// Writes JPEG files for tests with the IJG library: grey, RGB and CMYK (plain or as Adobe
// writes it, inverted), baseline or progressive, with extra segments placed after SOI.
#pragma once
#include <cstdio>
#include <jpeglib.h>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace kov::test {

using JpegBytes = std::vector<uint8_t>;

struct TJpegSpec {
    int Width = 16, Height = 16;
    int Components = 3;  // 1 grey, 3 RGB (given as R, G, B), 4 CMYK
    bool AdobeMarker = true;  // CMYK only: write the Adobe marker (data then inverted)
    bool Progressive = false;
    int Quality = 95;
    std::vector<uint8_t> Pixels;  // Width x Height x Components
    std::vector<std::pair<int, JpegBytes>> Markers;  // (marker, payload) written after SOI
};

inline JpegBytes WriteJpeg(const TJpegSpec& s)
{
    jpeg_compress_struct ci;
    jpeg_error_mgr err;
    ci.err = jpeg_std_error(&err);
    err.error_exit = [](j_common_ptr) { std::abort(); };
    jpeg_create_compress(&ci);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&ci, &out, &outSize);
    ci.image_width = JDIMENSION(s.Width);
    ci.image_height = JDIMENSION(s.Height);
    ci.input_components = s.Components;
    ci.in_color_space = s.Components == 1 ? JCS_GRAYSCALE : s.Components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&ci);
    jpeg_set_quality(&ci, s.Quality, TRUE);
    if (s.Components == 4)
        ci.write_Adobe_marker = s.AdobeMarker ? TRUE : FALSE;
    if (s.Progressive)
        jpeg_simple_progression(&ci);
    jpeg_start_compress(&ci, TRUE);
    for (const auto& [marker, payload] : s.Markers)
        jpeg_write_marker(&ci, marker, payload.data(), unsigned(payload.size()));
    const size_t stride = size_t(s.Width) * size_t(s.Components);
    while (ci.next_scanline < ci.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(s.Pixels.data() + ci.next_scanline * stride);
        jpeg_write_scanlines(&ci, &row, 1);
    }
    jpeg_finish_compress(&ci);
    jpeg_destroy_compress(&ci);
    JpegBytes bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

// Smooth colour ramps (JPEG keeps them close).
inline std::vector<uint8_t> JpegRampPixels(int w, int h, int components)
{
    std::vector<uint8_t> p(size_t(w) * h * components);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                p[(size_t(y) * w + x) * components + c] =
                    uint8_t(c == 0 ? x * 255 / std::max(w - 1, 1)
                                   : c == 1 ? y * 255 / std::max(h - 1, 1) : (x + y) * 255 / (w + h));
    return p;
}

}  // namespace kov::test
