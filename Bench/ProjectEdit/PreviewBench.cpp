// The browser's preview of a photo: CreateMediaPreviewProject for a 24-megapixel JPEG, against
// libjpeg reading the same file's header (the peer) and that plus the INI engine making the same
// document (the floor: the picture is never decoded).
#include "KovProjectUtils.h"
#include "qxIni.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <jpeglib.h>
#include <string>

namespace {

// Three benchmarks share one 6000 x 4000 JPEG, which PhotoFile creates in the temporary folder on
// first use and leaves there for later runs. PreviewOurs times the whole preview call,
// PreviewPeerHeader a header parse alone, and PreviewFloor a header parse plus a copy of a
// document prepared before its loop. The first two check for a width of 6000, so a missing or
// different picture is reported as an error instead of passing as a fast time.
const std::string& PhotoFile()
{
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "kov-bench-24mp.jpg").string();
        // An existing file is taken by its name alone, so after a change of size or quality here
        // the old one must be deleted.
        if (!std::filesystem::exists(p))
            std::system(("convert -size 6000x4000 gradient:red-blue -quality 85 '" + p + "'")
                            .c_str());
        return p;
    }();
    return path;
}

bool ReadJpegHeader(const std::string& path, int& w, int& h)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_decompress, which already reports
    // its own errors through it.
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    // The size is known once the header is read; without jpeg_start_decompress no pixel is
    // decoded.
    w = int(info.image_width);
    h = int(info.image_height);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return ok;
}

void PreviewOurs(benchmark::State& state)
{
    const kov::UnicodeString file = kov::UnicodeString(PhotoFile().begin(), PhotoFile().end());
    for (auto _ : state) {
        kov::TMediaPreviewInfo info;
        if (!kov::CreateMediaPreviewProject(file, info, false) || info.Width != 6000)
            state.SkipWithError("no preview");
        benchmark::DoNotOptimize(info.Document.Get());
    }
}
BENCHMARK(PreviewOurs)->Unit(benchmark::kMicrosecond);

void PreviewPeerHeader(benchmark::State& state)
{
    for (auto _ : state) {
        int w = 0, h = 0;
        if (!ReadJpegHeader(PhotoFile(), w, h) || w != 6000)
            state.SkipWithError("no header");
    }
}
BENCHMARK(PreviewPeerHeader)->Unit(benchmark::kMicrosecond);

void PreviewFloor(benchmark::State& state)
{
    const kov::UnicodeString file = kov::UnicodeString(PhotoFile().begin(), PhotoFile().end());
    kov::TMediaPreviewInfo info;
    if (!kov::CreateMediaPreviewProject(file, info, false)) {
        state.SkipWithError("no preview");
        return;
    }
    for (auto _ : state) {
        int w = 0, h = 0;
        ReadJpegHeader(PhotoFile(), w, h);
        auto doc = kov::New<kov::TIniFile>();
        doc->Assign(info.Document.Get());
        benchmark::DoNotOptimize(doc.Get());
    }
}
BENCHMARK(PreviewFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
