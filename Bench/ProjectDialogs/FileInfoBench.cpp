// The file information of a 24-megapixel JPEG (6000 x 4000, noisy as a photograph) carrying
// EXIF and IPTC tags: our rows (general group, size, EXIF and IPTC) against "exiv2 -pa" listing
// the same file's tags, each whole call timed, the file in the page cache for both.
#include "FileInfoRows.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The photograph, made once per process; empty when ImageMagick or exiftool is missing.
const std::string& Photo()
{
    static std::string file = [] {
        const fs::path dir =
            fs::temp_directory_path() / ("kov_fileinfo_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() /
                               ("kov_fileinfo_bench_" + std::to_string(getpid())),
                           ec);
        });
        const std::string f = (dir / "Photo.jpg").string();
        const std::string make =
            "convert -size 6000x4000 plasma:fractal -quality 90 '" + f + "' 2>/dev/null && "
            "exiftool -q -overwrite_original '-EXIF:Make=Kovcam' '-EXIF:Model=K24' "
            "'-EXIF:ISO=200' '-EXIF:ExposureTime=1/250' '-EXIF:FNumber=5.6' "
            "'-EXIF:FocalLength=35' '-EXIF:DateTimeOriginal=2024:05:06 07:08:09' "
            "'-EXIF:Artist=Someone' '-EXIF:Copyright=Someone' '-EXIF:ImageDescription=A field' "
            "'-IPTC:Keywords=field' '-IPTC:Keywords=summer' '-IPTC:Caption-Abstract=A field' "
            "'-IPTC:By-line=Someone' '-IPTC:City=Here' '-IPTC:Country-PrimaryLocationName=There' "
            "'" + f + "' >/dev/null 2>&1";
        return std::system(make.c_str()) == 0 ? f : std::string();
    }();
    return file;
}

void BM_FileInfoRows(benchmark::State& state)
{
    if (Photo().empty()) {
        state.SkipWithError("convert or exiftool is missing");
        return;
    }
    const kov::UnicodeString path = kov::UTF8ToUnicode(Photo());
    size_t rows = 0;
    for (auto _ : state) {
        const std::vector<kov::TFileInfoRow> r = kov::FileInfoRows(path, kov::fikPicture);
        rows = r.size();
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["rows"] = double(rows);
    if (rows < 20)
        state.SkipWithError("the EXIF and IPTC rows are missing");
}
BENCHMARK(BM_FileInfoRows)->Unit(benchmark::kMillisecond);

// exiv2 run as the user would, its listing read to the end.
void BM_Exiv2PrintAll(benchmark::State& state)
{
    if (Photo().empty()) {
        state.SkipWithError("convert or exiftool is missing");
        return;
    }
    const std::string command = "exiv2 -pa '" + Photo() + "' 2>/dev/null";
    size_t lines = 0;
    for (auto _ : state) {
        FILE* p = popen(command.c_str(), "r");
        if (!p) {
            state.SkipWithError("exiv2 did not start");
            return;
        }
        lines = 0;
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, p))
            ++lines;
        if (pclose(p) != 0) {
            state.SkipWithError("exiv2 failed (is it installed?)");
            return;
        }
    }
    state.counters["rows"] = double(lines);
}
BENCHMARK(BM_Exiv2PrintAll)->Unit(benchmark::kMillisecond);

}  // namespace
