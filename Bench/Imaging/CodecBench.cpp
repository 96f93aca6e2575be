// Photo codecs against their reference libraries, on the same data in the same run.
//
// PNG: our decoder (TPNGObject) on a 20-megapixel photo-like PNG against libpng reading the
// same bytes into rows (BGR, as ours stores them); the loader's full path (decode, then level
// 0 as a bitmap) is measured too. JPEG: our loader's decode of a 24-megapixel photo at 1, 1/2,
// 1/4 and 1/8 against TurboJPEG's tjDecompress2 (what tjbench measures) at the same scales,
// with its default accurate DCT and with the fast DCT our loader uses. Every decode writes into
// fresh memory, as a real load does.
#include "SysBitmap.h"
#include "SysPng.h"
#include "SysPngLoader.h"
#include "qxImage.h"
#include "qxJpegPas.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <turbojpeg.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace kov;

// A photo-like picture: smooth shapes, fine texture and sensor noise.
std::vector<uint8_t> CodecBenchPhoto(int w, int h)
{
    // Rows are packed RGB with no padding, so row y starts at byte y * w * 3; both encoders below
    // step through the buffer by that rule.
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = &rgb[size_t(y) * w * 3];
        for (int x = 0; x < w; ++x, p += 3) {
            seed = seed * 1103515245u + 12345u;
            // The noise comes from bits 16 to 19, since the lowest bits of such a generator repeat
            // after a few steps; 0..15 less 8 gives -8..7. The fixed seed makes the picture the
            // same in every run.
            const int noise = int((seed >> 16) & 15) - 8;
            const double a = std::sin(x * 0.0021 + y * 0.0013), b = std::cos(x * 0.0009 - y * 0.0031);
            const double t = std::sin(x * 0.05) * std::sin(y * 0.043) * 12;
            // Red peaks at 128 + 90 + 12 + 7 = 237 and bottoms at 128 - 90 - 12 - 8 = 18, and the
            // other two channels swing less, so the clamp only guards against changed amplitudes
            // wrapping in the cast.
            p[0] = uint8_t(std::clamp(int(128 + 90 * a + t) + noise, 0, 255));
            p[1] = uint8_t(std::clamp(int(120 + 70 * b + t) + noise, 0, 255));
            p[2] = uint8_t(std::clamp(int(110 + 50 * a * b - t) + noise, 0, 255));
        }
    }
    return rgb;
}

// ---- PNG ----------------------------------------------------------------------------------

constexpr int kPngBenchWidth = 5472, kPngBenchHeight = 3648;  // 20 megapixels

const std::vector<uint8_t>& CodecBenchPngFile()
{
    // Encoded once, by the first caller, and kept until the process ends. Callers fetch it before
    // their timed loop, so the encoding is not measured.
    static const std::vector<uint8_t> file = [] {
        const std::vector<uint8_t> rgb = CodecBenchPhoto(kPngBenchWidth, kPngBenchHeight);
        std::vector<uint8_t> out;
        png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(p);
        // libpng hands over its output in pieces and each is appended to the vector; the flush
        // callback is empty because nothing is buffered in between.
        png_set_write_fn(
            p, &out,
            [](png_structp pp, png_bytep d, png_size_t n) {
                auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(pp));
                o->insert(o->end(), d, d + n);
            },
            [](png_structp) {});
        png_set_IHDR(p, info, kPngBenchWidth, kPngBenchHeight, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(p, info);
        for (int y = 0; y < kPngBenchHeight; ++y)
            png_write_row(p, rgb.data() + size_t(y) * kPngBenchWidth * 3);
        png_write_end(p, info);
        png_destroy_write_struct(&p, &info);
        return out;
    }();
    return file;
}

TRef<TMemoryStream> CodecBenchStream(const std::vector<uint8_t>& bytes)
{
    // Writing leaves the position at the end, hence the rewind before the stream is handed out.
    // The length goes through int32_t, so the bytes must stay below 2 GB.
    auto s = New<TMemoryStream>();
    s->Write(bytes, int32_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

void BM_PngDecode_Ours(benchmark::State& state)
{
    auto s = CodecBenchStream(CodecBenchPngFile());
    for (auto _ : state) {
        // The previous pass consumed the stream. The decoder is also new each time, so its
        // allocation and release count in the time.
        s->SetPosition(0);
        TPNGObject png;
        png.ReadFromStream(*s);
        benchmark::DoNotOptimize(png.Row(kPngBenchHeight - 1)[0]);
    }
    // Throughput counts decoded pixel bytes, 5472 * 3648 * 3 = 59,885,568 a pass, not the
    // compressed size; the libpng side uses the same figure.
    state.SetBytesProcessed(state.iterations() * int64_t(kPngBenchWidth) * kPngBenchHeight * 3);
}
BENCHMARK(BM_PngDecode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

// A read cursor over bytes it does not own; the callback below moves Pos on by what libpng asked
// for, so each decode needs a new one starting at 0.
struct TPngBenchReader {
    const uint8_t* Data;
    size_t Size, Pos;
};

void BM_PngDecode_Libpng(benchmark::State& state)
{
    const std::vector<uint8_t>& file = CodecBenchPngFile();
    for (auto _ : state) {
        TPngBenchReader r{file.data(), file.size(), 0};
        png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(p);
        png_set_read_fn(p, &r, [](png_structp pp, png_bytep d, png_size_t n) {
            auto* rd = static_cast<TPngBenchReader*>(png_get_io_ptr(pp));
            std::memcpy(d, rd->Data + rd->Pos, n);
            rd->Pos += n;
        });
        png_read_info(p, info);
        // Has to come before the rows are read. It swaps red and blue without changing the row
        // size, which stays 5472 * 3 = 16416 bytes.
        png_set_bgr(p);
        const size_t rowBytes = png_get_rowbytes(p, info);
        const int h = int(png_get_image_height(p, info));
        // Taken with malloc because a vector would zero the memory first and add that to libpng's
        // time.
        auto* image = static_cast<uint8_t*>(std::malloc(rowBytes * size_t(h)));
        std::vector<png_bytep> rows(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
            rows[size_t(y)] = image + rowBytes * size_t(y);
        png_read_image(p, rows.data());
        // The pixels lie in our own block, so they outlive the reader and can still be touched
        // below.
        png_destroy_read_struct(&p, &info, nullptr);
        benchmark::DoNotOptimize(image[rowBytes * size_t(h) - 1]);
        std::free(image);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kPngBenchWidth) * kPngBenchHeight * 3);
}
BENCHMARK(BM_PngDecode_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loader's whole road: decode at open, level 0 as a bitmap on the first request.
void BM_PngLoadToBitmap_Ours(benchmark::State& state)
{
    auto s = CodecBenchStream(CodecBenchPngFile());
    for (auto _ : state) {
        // Each pass opens a new store, so none is answered with a bitmap an earlier pass left
        // behind.
        s->SetPosition(0);
        TRef<TBitmapStore> store = LoadPngStore(s.Get(), u"bench.png", false, {});
        benchmark::DoNotOptimize(store->GetMipBitmap(0, nullptr, nullptr));
    }
}
BENCHMARK(BM_PngLoadToBitmap_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- JPEG ---------------------------------------------------------------------------------

constexpr int kJpegBenchWidth = 6000, kJpegBenchHeight = 4000;  // 24 megapixels

const std::vector<uint8_t>& CodecBenchJpegFile()
{
    static const std::vector<uint8_t> file = [] {
        const std::vector<uint8_t> rgb = CodecBenchPhoto(kJpegBenchWidth, kJpegBenchHeight);
        jpeg_compress_struct ci;
        jpeg_error_mgr err;
        // The error manager must be in place before the compressor is created, and must live as
        // long as it does.
        ci.err = jpeg_std_error(&err);
        jpeg_create_compress(&ci);
        // A null buffer of size 0 makes jpeg_mem_dest allocate and grow its own, which is ours to
        // free.
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&ci, &out, &size);
        ci.image_width = kJpegBenchWidth;
        ci.image_height = kJpegBenchHeight;
        ci.input_components = 3;
        ci.in_color_space = JCS_RGB;
        // The defaults depend on the input colour space set above and would overwrite the quality,
        // so they go between the two.
        jpeg_set_defaults(&ci);
        jpeg_set_quality(&ci, 90, TRUE);
        jpeg_start_compress(&ci, TRUE);
        // jpeg_write_scanlines advances next_scanline itself, which is what ends the loop.
        while (ci.next_scanline < ci.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(ci.next_scanline) * kJpegBenchWidth * 3]);
            jpeg_write_scanlines(&ci, &row, 1);
        }
        jpeg_finish_compress(&ci);
        jpeg_destroy_compress(&ci);
        // The pointer and size are final only after jpeg_finish_compress, as the buffer may move
        // while it grows.
        std::vector<uint8_t> bytes(out, out + size);
        std::free(out);
        return bytes;
    }();
    return file;
}

void BM_JpegDecode_Ours(benchmark::State& state)
{
    auto s = CodecBenchStream(CodecBenchJpegFile());
    auto loader = New<TJpegLoader>();
    // Loaded once, ahead of the loop, so only Decode is timed.
    loader->LoadFromStream(*s, 0x7FFFFFFF);
    const int32_t shift = int32_t(state.range(0));
    for (auto _ : state) {
        TRef<TSysBitmap> b = loader->Decode(shift);
        benchmark::DoNotOptimize(b->ScanLine(b->Height() - 1)[0]);
    }
}
BENCHMARK(BM_JpegDecode_Ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void CodecBenchTurbo(benchmark::State& state, int flags)
{
    const std::vector<uint8_t>& file = CodecBenchJpegFile();
    tjhandle tj = tjInitDecompress();
    const int denom = 1 << state.range(0);
    // TJSCALED rounds up; at 1/8 it gives 750 x 500. tjDecompress2 picks its scale from the width
    // and height passed, so they must be these.
    const int w = TJSCALED(kJpegBenchWidth, (tjscalingfactor{1, denom}));
    const int h = TJSCALED(kJpegBenchHeight, (tjscalingfactor{1, denom}));
    for (auto _ : state) {
        auto* out = static_cast<unsigned char*>(std::malloc(size_t(w) * 3 * size_t(h)));
        // The pitch of 0 means packed rows of w * 3 bytes, matching the size allocated above.
        if (tjDecompress2(tj, file.data(), static_cast<unsigned long>(file.size()), out, w, 0, h,
                          TJPF_BGR, flags) != 0)
            state.SkipWithError(tjGetErrorStr2(tj));
        benchmark::DoNotOptimize(out[size_t(w) * 3 * size_t(h) - 1]);
        std::free(out);
    }
    tjDestroy(tj);
}

void BM_JpegDecode_TurboJPEG(benchmark::State& state) { CodecBenchTurbo(state, 0); }
BENCHMARK(BM_JpegDecode_TurboJPEG)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegDecode_TurboJPEGFastDCT(benchmark::State& state)
{
    CodecBenchTurbo(state, TJFLAG_FASTDCT);
}
// The same arguments 0 to 3 as the other two JPEG benchmarks, so results pair up by scale.
BENCHMARK(BM_JpegDecode_TurboJPEGFastDCT)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
