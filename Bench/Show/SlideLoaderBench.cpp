// The slide loader's far seek against plain decoding, on the same files in the same run.
//
// A show of twelve slides, each one 24-megapixel JPEG photo (six files, slide k shows file
// k mod 6), played through the loader over the disk file accessor with colour management off.
// One iteration seeks from the slides of files 0-2 to those of files 3-5 (or back) and waits
// on the main thread until the delivered set holds the three slides of the new time, each
// prepared on the worker (placed at its start, which loads its picture, and decoded). The peer
// reads and decodes the three files of one seek in turn with TurboJPEG (fast DCT, as our
// loader), keeping them until the three are done.
#include "qxApplication.h"
#include "qxBitmap.h"
#include "qxColorProfile.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovEngineUtils2.h"
#include "qxKovFileAccessor2.h"
#include "qxKovImage.h"
#include "qxKovSlide.h"
#include "qxKovSlideLoader2.h"
#include "qxKovSource2.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kov;
namespace fs = std::filesystem;

constexpr int kFiles = 6, kSlides = 12, kWidth = 6000, kHeight = 4000;
// Slide i covers i * 5000 up to (i + 1) * 5000, so slide 3, the first one of file 3, starts at
// 15000.
constexpr int kSlideMs = 5000;

fs::path LoaderBenchDir()
{
    static const fs::path dir = [] {
        // mkdtemp writes the final name over the X characters, so the template must be a writable
        // array and not a pointer to a literal.
        char templ[] = "/tmp/kovsl-bench-XXXXXX";
        if (!mkdtemp(templ))
            std::abort();
        return fs::path(templ);
    }();
    return dir;
}

// Six photos, written once: smooth fields with texture and noise, different per file.
const std::vector<std::string>& LoaderPhotos()
{
    // Both benchmarks reach the photos through this static, so whichever runs first pays for the
    // encoding, before its timed loop, and both read the same files.
    static const std::vector<std::string> photos = [] {
        std::vector<std::string> paths;
        tjhandle tj = tjInitCompress();
        std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
        uint32_t seed = 7;
        for (int i = 0; i < kFiles; ++i) {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    // Unsigned arithmetic wraps by definition. The seed runs on from pixel to
                    // pixel and from file to file, so the noise differs between files but repeats
                    // from run to run.
                    seed = seed * 1103515245u + 12345u;
                    // Four bits give 0 to 15, shifted to -8 to 7.
                    const int noise = int((seed >> 16) & 15) - 8;
                    const double a = std::sin(x * 0.001 + i + y * 0.0007);
                    const double t = std::sin(x * 0.02) * std::sin(y * 0.017) * 12;
                    uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
                    // Red stays between 18 and 237 (128 plus or minus 90, 12 and the noise), so
                    // the clamp flattens no area of the picture.
                    p[0] = uint8_t(std::clamp(int(128 + 90 * a + t) + noise, 0, 255));
                    p[1] = uint8_t(std::clamp(int(120 + 60 * std::cos(y * 0.0005 * i)) + noise,
                                              0, 255));
                    p[2] = uint8_t(std::clamp(int(110 - t * 2) + noise, 0, 255));
                }
            unsigned char* jpeg = nullptr;
            unsigned long size = 0;
            // A pitch of 0 means tightly packed rows. With a null buffer and no flags TurboJPEG
            // allocates the output itself, which is why it is released with tjFree.
            tjCompress2(tj, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                        90, 0);
            const fs::path path = LoaderBenchDir() / ("photo" + std::to_string(i) + ".jpg");
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(jpeg), std::streamsize(size));
            tjFree(jpeg);
            paths.push_back(path.string());
        }
        tjDestroy(tj);
        return paths;
    }();
    return photos;
}

// Composes the show as text and parses it, so the loader works from a document read the usual way.
// Aborts if the text does not load, as nothing could be measured then.
TRef<TIniFile> LoaderShow()
{
    const std::vector<std::string>& photos = LoaderPhotos();
    std::string t = "[Main]\nopt_repeat=Repeat\n[Times]\nopt_slidescount=" +
                    std::to_string(kSlides) + "\n";
    for (int i = 0; i < kSlides; ++i)
        t += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string((i + 1) * kSlideMs) +
             "\n";
    // Slide sections count from 1 while files count from 0: Slide1 and Slide7 both show photo 0.
    for (int i = 0; i < kSlides; ++i)
        t += "[Slide" + std::to_string(i + 1) + "]\nobject Container:Root\n  object P:Image\n" +
             "    ImageName=" + photos[size_t(i % kFiles)] + "\n  end\nend\n";
    std::string crlf;
    for (char c : t) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    auto stream = New<TMemoryStream>();
    stream->Write(std::span(reinterpret_cast<const uint8_t*>(crlf.data()), crlf.size()),
                  int32_t(crlf.size()));
    // Writing leaves the position at the end of the text, so it is taken back to the start before
    // loading.
    stream->SetPosition(0);
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(stream.Get()))
        std::abort();
    return doc;
}

// Decodes every picture of the slide's tree; pixels counts what was decoded.
void DecodePictures(TKovObject* o, int32_t& decoded, int64_t& pixels)
{
    // The object itself must not be null, since its children are walked in any case. A picture
    // with no image or no bitmap is passed over without being counted.
    if (auto* image = dynamic_cast<TKovImage*>(o))
        if (image->Image)
            if (TBitmap* b = image->Image->GetBitmap()) {
                ++decoded;
                pixels += int64_t(b->Width()) * b->Height();
            }
    for (int32_t i = 0; i < o->GetChildCount(); ++i)
        DecodePictures(o->GetChild(i), decoded, pixels);
}

// Lists the slide indexes in the order of the set, leaving out empty places; a null set gives an
// empty list. The wait below compares this list as a whole, so order matters.
std::vector<int32_t> SetIndexes(const TSlidesCache* set)
{
    std::vector<int32_t> r;
    for (int32_t i = 0; set && i < set->Count; ++i)
        if (set->Get(i))
            r.push_back(set->Get(i)->Index);
    return r;
}

void BM_FarSeek_SlideLoader(benchmark::State& state)
{
    ColorManagementOff = true;
    TRef<TIniFile> doc = LoaderShow();
    // Comes before the loader, because the wait below pumps messages through Application.
    CreateApplication();
    {
        // The block makes sure that the source, controller and accessor are released before
        // Application is freed after it.
        TRef<TFileAccessor> accessor = CreateDiskFileAccessor();
        auto source = New<qxKovSource2::TKovSource>(accessor.Get(), doc.Get());
        auto controller = New<TKovDrawController>(nullptr);
        controller->SetViewRect({0, 0, 1920, 1080});
        std::vector<int32_t> last;
        // The counters are atomic because the preparing callback adds to them on the worker while
        // this function reads them on the main thread.
        std::atomic<int32_t> decoded{0};
        std::atomic<int64_t> pixels{0};
        auto loader = New<TKovSlideLoader>(
            source.Get(), controller.Get(),
            [&](TSlideCache*, TDrawContainer* c) {
                if (!c->Item)
                    return;
                // Must come before the decoding: moving to just after the slide's start is what
                // loads the picture that DecodePictures then looks for.
                c->SetTime(c->Window.SlideStart + 1, false);
                int32_t n = 0;
                int64_t p = 0;
                DecodePictures(c->Item.Get(), n, p);
                decoded += n;
                pixels += p;
            },
            [&](TKovSlideLoader*, TSlidesCache* set) { last = SetIndexes(set); }, 1000.0);
        // Pumps messages until the last delivered set equals the wanted one exactly. The sleep
        // keeps the thread from spinning, at the price of a wait about a millisecond coarse.
        auto waitFor = [&](std::vector<int32_t> want) {
            while (last != want) {
                Application->ProcessMessages(0, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        // The set for the opening position is awaited outside the timed loop, so the first
        // measured seek starts from a loader at rest on slides 0 to 2.
        waitFor({0, 1, 2});
        bool forward = true;
        for (auto _ : state) {
            // Forward goes to 3 * 5000 + 1000 = 16000, one second into slide 3; back goes to one
            // second into slide 0. The awaited set is that slide and the two after it.
            loader->Timing->SetTime(forward ? 3 * kSlideMs + 1000 : 1000);
            waitFor(forward ? std::vector<int32_t>{3, 4, 5} : std::vector<int32_t>{0, 1, 2});
            forward = !forward;
        }
        // Counts from the creation of the loader, so the three slides of the opening set are
        // included along with those of the timed seeks.
        state.counters["pictures_decoded"] = double(decoded.load());
        state.counters["megapixels_each"] =
            decoded.load() ? double(pixels.load()) / decoded.load() / 1e6 : 0.0;
        // Detach gives up the reference, so the loader is freed once, here. It must be gone before
        // the block ends, as its callbacks hold references to the locals above.
        StopAndFreeMonitor(loader.Detach());
    }
    Free(Application);
    ColorManagementOff = false;
    state.SetItemsProcessed(state.iterations() * 3);
}
// Wall time is what counts, since the decoding happens on the worker while this thread mostly
// sleeps. Six iterations make three seeks each way.
BENCHMARK(BM_FarSeek_SlideLoader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

// Returns an empty vector if the file cannot be opened; a read error ends the loop and leaves the
// bytes read so far.
std::vector<uint8_t> ReadWhole(const std::string& path)
{
    std::vector<uint8_t> bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    uint8_t buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    close(fd);
    return bytes;
}

void BM_FarSeek_TurboJPEGInTurn(benchmark::State& state)
{
    const std::vector<std::string>& photos = LoaderPhotos();
    tjhandle tj = tjInitDecompress();
    bool forward = true;
    for (auto _ : state) {
        // Holding all three pictures until the seek is done keeps three full bitmaps in memory at
        // once, as a delivered set does.
        std::vector<unsigned char*> kept;
        for (int i = 0; i < 3; ++i) {
            const std::vector<uint8_t> file = ReadWhole(photos[size_t(forward ? 3 + i : i)]);
            int w = 0, h = 0, sub = 0, space = 0;
            tjDecompressHeader3(tj, file.data(), static_cast<unsigned long>(file.size()), &w, &h,
                                &sub, &space);
            // Four bytes per BGRA pixel: 6000 * 4000 * 4 is 96,000,000 bytes a picture. The pitch
            // of 0 passed below packs the rows to just this size.
            auto* out = static_cast<unsigned char*>(std::malloc(size_t(w) * 4 * size_t(h)));
            if (tjDecompress2(tj, file.data(), static_cast<unsigned long>(file.size()), out, w, 0,
                              h, TJPF_BGRA, TJFLAG_FASTDCT) != 0)
                std::abort();
            // Using the last byte of the picture keeps the decoded result from counting as unused.
            benchmark::DoNotOptimize(out[size_t(w) * 4 * size_t(h) - 1]);
            kept.push_back(out);
        }
        for (unsigned char* out : kept)
            std::free(out);
        forward = !forward;
    }
    tjDestroy(tj);
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_FarSeek_TurboJPEGInTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace
