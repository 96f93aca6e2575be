// Building 300 pictures into a repeating style (one opening slide, two repeating slides of two
// pictures each, one closing slide), against the floor: the INI engine loading and saving the
// resulting document alone. Both start from what is already in memory (the style read once).
#include "qxFileExts.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxStyleUtilsEx.h"
#include "qxWizardBuilder.h"
#include "qxXMLTemplates.h"
#include "qyTypes.h"
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kPictures = 300;

// Numbers run from 1, so a count of 2 gives P1 and P2 with ImageIndex 1 and 2. In each block the
// first end closes the nested K and the second closes the P object; the caller adds the end of the
// Container around them.
std::string WizardBenchPlaceholders(int count)
{
    std::string s;
    for (int i = 1; i <= count; ++i)
        s += "  object P" + std::to_string(i) + ":Image\r\n    ImageIndex=" + std::to_string(i) +
             "\r\n    ImageName=TextWithSize:800:600\r\n    GUID={X}\r\n    object K:KeyPoint\r\n"
             "      Time=500\r\n    end\r\n  end\r\n";
    return s;
}

// The static is set by a lambda on the first call, so the files are written and loaded once per
// process. Later calls return the same pointer, which the builders share, so a caller must not
// free it.
kov::TXMLKOVTemplate* WizardBenchStyle()
{
    static kov::TXMLKOVTemplate* style = [] {
        const fs::path f =
            fs::temp_directory_path() / ("kov-wizard-bench-" + std::to_string(getpid()));
        fs::create_directories(f);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the load below. The filename attribute has to match the file written beside it, and the
        // section names the sections in that file.
        std::ofstream(f / "style.xml", std::ios::binary)
            << "<template name=\"Bench\" guid=\"{B}\" filename=\"source.kov\"><body>"
               "<slide repeat=\"False\"><sectionlink section=\"Slide1\"/></slide>"
               "<slide><sectionlink section=\"Slide2\"/></slide>"
               "<slide><sectionlink section=\"Slide3\"/></slide>"
               "<slide repeat=\"False\"><sectionlink section=\"Slide4\"/></slide></body>"
               "</template>";
        std::string kov = "[Main]\r\nglobalversion=1\r\nminorversion=34\r\n";
        // Pictures by slide: entry s fills section Slide(s + 1), so Slide1 gets one and Slide2
        // two. The loop bound and opt_slidescount must follow its length.
        const int counts[] = {1, 2, 2, 1};
        for (int s = 0; s < 4; ++s)
            kov += "[Slide" + std::to_string(s + 1) + "]\r\nobject Container:Root\r\n" +
                   WizardBenchPlaceholders(counts[s]) + "end\r\n";
        kov += "[Times]\r\nopt_slidescount=4\r\nopt_synchpos1=3000\r\nopt_synchpos2=6000\r\n"
               "opt_synchpos3=9000\r\nopt_synchpos4=12000\r\n";
        std::ofstream(f / "source.kov", std::ios::binary) << kov;
        auto t = kov::LoadXMLTemplate((f / "style.xml").u16string());
        t->GetSlideCount();
        return t.Detach();  // kept for the process
    }();
    return style;
}

// Pictures go in before Prepare, and Prepare runs before Build fills the empty document. Only the
// style carries over from one call to the next.
kov::TRef<kov::TIniFile> BuildOnce()
{
    auto b = kov::New<kov::TWizardBuilder>(WizardBenchStyle(), true);
    for (int i = 0; i < kPictures; ++i) {
        kov::TPictureInfo p;
        p.FileName = u"/pictures/IMG_" + kov::IntToStr(i) + u".jpg";
        p.Aspect = 1.5;
        b->AddPicture(p);
    }
    b->Prepare(0);
    auto doc = kov::New<kov::TIniFile>();
    b->Build(doc.Get());
    return doc;
}

void BM_WizardBuild300(benchmark::State& state)
{
    for (auto _ : state) {
        kov::TRef<kov::TIniFile> doc = BuildOnce();
        benchmark::DoNotOptimize(doc.Get());
    }
}
BENCHMARK(BM_WizardBuild300)->Unit(benchmark::kMillisecond);

// The floor: the built document's text loaded and saved again by the INI engine.
void BM_WizardBuild300Floor(benchmark::State& state)
{
    kov::TRef<kov::TIniFile> built = BuildOnce();
    auto text = kov::New<kov::TMemoryStream>();
    built->SaveToStream(text.Get(), false);
    for (auto _ : state) {
        // One stream serves every round, so without the rewind a load would begin where the last
        // one stopped.
        text->SetPosition(0);
        auto doc = kov::New<kov::TIniFile>();
        doc->LoadFromStream(text.Get());
        auto out = kov::New<kov::TMemoryStream>();
        doc->SaveToStream(out.Get(), false);
        benchmark::DoNotOptimize(out.Get());
    }
}
BENCHMARK(BM_WizardBuild300Floor)->Unit(benchmark::kMillisecond);

}  // namespace
