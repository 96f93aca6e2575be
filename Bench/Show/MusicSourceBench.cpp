// The music of a 2,000-slide show made from its file: loading the document, the show source
// and the music source (a 20-item play list, slide sound comments, audio objects, video clips
// over several slides), against libinih parsing the same file.
#include "SysObj.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovMusicSource2.h"
#include "qxKovSource2.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <benchmark/benchmark.h>
#include <ini.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace kov {
namespace {

// Writes one synthetic show file, then times three readers of it: the full chain of document, show
// source and music source, a plain walk over the slides' object blocks, and libinih counting
// entries. Each reader opens the file again in every pass, so reading it is part of all three
// times. The rates are in slides per second, which makes the rows comparable.
constexpr int kSlides = 2000;
constexpr int kPlayListItems = 20;

// Answers null to every request, so the media paths named in the show, such as /music/song0.mp3,
// need not exist.
class TNoMusicFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

// The show's text, written once to a file in the temporary folder.
const std::string& ShowFile()
{
    static const std::string path = [] {
        // The fixed seed gives the same slide lengths in every run, so results can be compared
        // between runs.
        std::mt19937 rng(5);
        std::string t = "[Main]\r\nopt_repeat=repeat\r\nopt_fullyplaysound=1\r\n"
                        "object Music:Music\r\n object T:TMusicTrack\r\n";
        // Lengths rise from 150000 to 169000 ms, 3190000 ms in all. That is less than the shortest
        // possible show, 2000 slides of 3000 ms, so the list ends before the slides do.
        for (int i = 0; i < kPlayListItems; ++i)
            t += "  object I" + std::to_string(i) + ":TMusicItem\r\n   FileName=/music/song" +
                 std::to_string(i) + ".mp3\r\n   Duration=" + std::to_string(150000 + i * 1000) +
                 "\r\n   Cross=2000\r\n   FadeOut=500\r\n  end\r\n";
        t += " end\r\n object O:TMusicOptions\r\n  IsRepeat=1\r\n end\r\nend\r\n[Tracks]\r\n";
        // 100 clips, whose ClipGUID values the Video objects in the slides below refer to.
        for (int c = 0; c < kSlides / 20; ++c)
            t += "object C" + std::to_string(c) + ":VideoClip\r\n ClipGUID={clip" +
                 std::to_string(c) + "}\r\n FileName=/video/v" + std::to_string(c) +
                 ".mp4\r\n Duration=12000\r\n StartKOVTime=0\r\nend\r\n";
        t += "[Times]\r\nopt_slidescount=" + std::to_string(kSlides) + "\r\n";
        int end = 0;
        for (int i = 1; i <= kSlides; ++i) {
            // A running sum, since opt_synchpos holds the end of a slide and not its length. Each
            // slide adds 3000 to 6999 ms, so the total stays below 14000000 and fits an int.
            end += 3000 + int(rng() % 4000);
            t += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(end) + "\r\n";
        }
        // Slides get different mixes of sound. Slide 35 has a sound comment (35 % 5 is 0) and an
        // audio object (35 % 7 is 0) but no video, as 35 / 3 is 11 and 11 % 7 is 4. Slides 21 to
        // 23 all give 7 and so share clip7.
        for (int i = 1; i <= kSlides; ++i) {
            t += "[Slide" + std::to_string(i) + "]\r\nobject TheEffect:AnEffect\r\n ref=fade\r\n"
                 " time=1000\r\nend\r\n";
            if (i % 5 == 0)
                t += "object Music:Music\r\n object S:TSoundComment\r\n  FileName=/voice/v" +
                     std::to_string(i) + ".wav\r\n  Duration=4000\r\n  FadeIn=100\r\n end\r\nend\r\n";
            if (i % 7 == 0)
                t += "object A:Audio\r\n FileName=/fx/fx" + std::to_string(i) +
                     ".wav\r\n StartKOVTime=500\r\n Duration=2000\r\n Volume=80\r\nend\r\n";
            // Each clip spans three slides.
            if ((i / 3) % 7 == 0)
                t += "object V:Video\r\n ClipGUID={clip" + std::to_string((i / 3) % (kSlides / 20)) +
                     "}\r\nend\r\n";
            t += "object Root:Root\r\n object Img:Image\r\n  ImageName=/pics/p" +
                 std::to_string(i) + ".jpg\r\n  ImageIndex=1\r\n end\r\nend\r\n";
        }
        const std::string p =
            (std::filesystem::temp_directory_path() / "kov-bench-music-show.kov").string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(p, std::ios::binary) << t;
        return p;
    }();
    return path;
}

void BM_MusicSourceFromFile(benchmark::State& state)
{
    // Calling ShowFile here keeps the writing of the file out of the timed loop.
    const UnicodeString path = UTF8ToUnicode(ShowFile());
    auto files = New<TNoMusicFiles>();
    for (auto _ : state) {
        auto ini = New<TIniFile>();
        ini->LoadFromFile(path);
        auto source = New<qxKovSource2::TKovSource>(files.Get(), ini.Get());
        auto music = New<TKovMusicSource>(source.Get());
        benchmark::DoNotOptimize(music->SlideInfos.size());
        // Building is measured, not freeing the tree (libinih keeps none).
        state.PauseTiming();
        // Released by hand while the clock is stopped; left to the end of the loop body, the
        // destructors would run on measured time. The order is the reverse of construction, each
        // object going before the one it was made from.
        music = nullptr;
        source = nullptr;
        ini = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSlides);
}
BENCHMARK(BM_MusicSourceFromFile)->Unit(benchmark::kMillisecond);

// The floor the document model sets: loading the same file and visiting every object block of
// every slide once, reading one key of each (the least any reader of the slides' sounds does).
void WalkSlideBlocks(TIniList* list, size_t& found)
{
    // Static, so the key's string is built once and not for every block visited.
    static const UnicodeString kFileName = u"FileName";
    for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj)) {
        TByteString value;
        found += TIniList::FindKeyValue(obj, kFileName, value) ? 1 : 0;
        // An object is itself a list, so the walk goes depth first into nested blocks. For slide
        // 35 it visits TheEffect, Music, S, A, Root and Img, of which S and A have a FileName
        // line.
        WalkSlideBlocks(obj, found);
    }
}

void BM_ShowDocumentWalkFloor(benchmark::State& state)
{
    const UnicodeString path = UTF8ToUnicode(ShowFile());
    const UnicodeString slide = u"Slide";
    for (auto _ : state) {
        auto ini = New<TIniFile>();
        ini->LoadFromFile(path);
        size_t found = 0;
        // Sections are numbered from 1, as ShowFile writes them.
        for (int32_t i = 1; i <= kSlides; ++i)
            if (TIniSection* section = ini->FindSectionNumbered(slide, i))
                WalkSlideBlocks(section, found);
        benchmark::DoNotOptimize(found);
        state.PauseTiming();
        ini = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSlides);
}
BENCHMARK(BM_ShowDocumentWalkFloor)->Unit(benchmark::kMillisecond);

int MusicBenchInihHandler(void* user, const char*, const char*, const char*)
{
    ++*static_cast<size_t*>(user);
    // Nonzero tells libinih that the entry was accepted; zero would report an error.
    return 1;
}

void BM_InihParseShow(benchmark::State& state)
{
    const std::string& path = ShowFile();
    for (auto _ : state) {
        size_t keys = 0;
        ini_parse(path.c_str(), &MusicBenchInihHandler, &keys);
        benchmark::DoNotOptimize(keys);
    }
    state.SetItemsProcessed(state.iterations() * kSlides);
}
BENCHMARK(BM_InihParseShow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
