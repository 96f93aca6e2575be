// A theme of 20 styles built over 100 pictures, against its floor: the same styles built one by
// one with the wizard builder, each with the pictures the theme would give it, without joining
// them into one project. The difference is the theme's own share (choosing, joining, time marks);
// the third case times the part of it any join into one project must pay.
// The styles lie in a store folder of their own, read through the resource roots as in use.
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovUndo.h"
#include "qxFileExts.h"
#include "qxIni.h"
#include "qxStyleThemes.h"
#include "qxStyleUtilsEx.h"
#include "qxThemeWizardBuilder.h"
#include "qxVirtFileResSys.h"
#include "qxWizardBuilder.h"
#include "qxXMLTemplates.h"
#include "qyTypes.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kThemeStyles = 20;
constexpr int kThemePictures = 100;

std::string ThemeBenchGuid(int n)
{
    char text[64];
    std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-%012d}", n);
    return text;
}

std::string ThemeBenchPlaceholders(int first, int count)
{
    std::string s;
    for (int i = first; i < first + count; ++i)
        s += "  object P" + std::to_string(i) + ":Image\r\n    ImageIndex=" + std::to_string(i) +
             "\r\n    ImageName=TextWithSize:800:600\r\n    GUID={X}\r\n    object K:KeyPoint\r\n"
             "      Time=500\r\n    end\r\n  end\r\n";
    return s;
}

// Styles of three slides (one, two and one pictures) in a store below a temporary root, and a
// theme naming them all once.
kov::TThemeItemEx* ThemeBenchTheme()
{
    static kov::TThemeItemEx* theme = [] {
        const fs::path root =
            fs::temp_directory_path() / ("kov-theme-bench-" + std::to_string(getpid()));
        for (int n = 1; n <= kThemeStyles; ++n) {
            const fs::path f = root / "Slide Styles" / ThemeBenchGuid(n);
            fs::create_directories(f);
            std::ofstream(f / "style.xml", std::ios::binary)
                << "<template name=\"Bench " << n << "\" guid=\"" << ThemeBenchGuid(n)
                << "\" filename=\"source.kov\"><body>"
                   "<slide><sectionlink section=\"Slide1\"/></slide>"
                   "<slide><sectionlink section=\"Slide2\"/></slide>"
                   "<slide><sectionlink section=\"Slide3\"/></slide></body></template>";
            std::string kov = "[Main]\r\nglobalversion=1\r\nminorversion=34\r\n";
            const int counts[] = {1, 2, 1};
            int first = 1;
            for (int s = 0; s < 3; ++s) {
                kov += "[Slide" + std::to_string(s + 1) + "]\r\nobject Container:Root\r\n" +
                       ThemeBenchPlaceholders(first, counts[s]) + "end\r\n";
                first += counts[s];
            }
            kov += "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=3000\r\nopt_synchpos2=6000\r\n"
                   "opt_synchpos3=9000\r\n";
            std::ofstream(f / "source.kov", std::ios::binary) << kov;
        }
        kov::SetResourceRoots(kov::UnicodeString(root.u16string()), 0);
        auto t = kov::New<kov::TThemeItemEx>(u"Bench", u"Twenty");
        for (int n = 1; n <= kThemeStyles; ++n)
            t->AddStyle(kov::UnicodeString(fs::path(ThemeBenchGuid(n)).u16string()));
        return t.Detach();  // kept for the process
    }();
    return theme;
}

std::vector<kov::TPictureInfo> ThemeBenchPictures()
{
    std::vector<kov::TPictureInfo> pictures;
    for (int i = 0; i < kThemePictures; ++i) {
        kov::TPictureInfo p;
        p.FileName = u"/pictures/IMG_" + kov::IntToStr(i) + u".jpg";
        p.Aspect = 1.5;
        pictures.push_back(p);
    }
    return pictures;
}

void BM_ThemeBuild20x100(benchmark::State& state)
{
    const std::vector<kov::TPictureInfo> pictures = ThemeBenchPictures();
    for (auto _ : state) {
        auto b = kov::New<kov::TThemeWizardBuilder>(ThemeBenchTheme(), kThemePictures, false, 7);
        for (const kov::TPictureInfo& p : pictures)
            b->AddPicture(p);
        auto doc = kov::New<kov::TIniFile>();
        if (!b->Build(doc.Get()))
            state.SkipWithError("the theme built nothing");
        benchmark::DoNotOptimize(doc.Get());
    }
}
BENCHMARK(BM_ThemeBuild20x100)->Unit(benchmark::kMillisecond);

// The floor: the theme's styles in its order, walked again while pictures are left, each built
// by itself with the next pictures it takes.
void BM_ThemeBuild20x100Floor(benchmark::State& state)
{
    kov::TThemeItemEx* theme = ThemeBenchTheme();
    std::vector<kov::TRef<kov::TKovTemplate>> styles;
    const std::vector<kov::TPictureInfo> pictures = ThemeBenchPictures();
    for (auto _ : state) {
        styles.clear();
        for (int n = 0; n < theme->GetStyleCount(); ++n)
            styles.push_back(
                kov::TThemeWizardBuilder::LoadThemeStyle(theme, theme->GetStyle(n)->Name));
        size_t used = 0;
        for (size_t k = 0; used < pictures.size(); k = (k + 1) % styles.size()) {
            kov::TKovTemplate* style = styles[k].Get();
            if (!style) {
                state.SkipWithError("a style did not load");
                break;
            }
            auto b = kov::New<kov::TWizardBuilder>(style, true);
            const size_t take = size_t(std::max(1, style->GetImageCount()));
            for (size_t i = used; i < used + take && i < pictures.size(); ++i)
                b->AddPicture(pictures[i]);
            used += take;
            b->Prepare(0);
            auto doc = kov::New<kov::TIniFile>();
            b->Build(doc.Get());
            benchmark::DoNotOptimize(doc.Get());
        }
    }
}
BENCHMARK(BM_ThemeBuild20x100Floor)->Unit(benchmark::kMillisecond);

// What any join into one project costs on top of the floor: the joined document (built once,
// outside the timing) read into a project, its undo state saved and the document handed over,
// as the theme's build ends.
void BM_ThemeBuild20x100JoinedProject(benchmark::State& state)
{
    auto b = kov::New<kov::TThemeWizardBuilder>(ThemeBenchTheme(), kThemePictures, false, 7);
    for (const kov::TPictureInfo& p : ThemeBenchPictures())
        b->AddPicture(p);
    auto joined = kov::New<kov::TIniFile>();
    if (!b->Build(joined.Get()))
        state.SkipWithError("the theme built nothing");
    for (auto _ : state) {
        auto doc = kov::New<kov::TIniFile>();
        doc->Assign(joined.Get());
        auto project = kov::New<kov::TKovProject>();
        project->NotificationsSuspended = true;
        if (!kov::LoadBuiltProjectIni(doc.Get(), project.Get()))
            state.SkipWithError("the joined document is no project");
        auto* undo = new kov::TKovUndo(project.Get());
        kov::Free(project->SetUndo(undo));
        undo->MarkAllSlidesChanged();
        undo->MarkOptionsChanged();
        undo->SaveState();
        auto target = kov::New<kov::TIniFile>();
        target->Assign(project->Document());
        benchmark::DoNotOptimize(target.Get());
    }
}
BENCHMARK(BM_ThemeBuild20x100JoinedProject)->Unit(benchmark::kMillisecond);

}  // namespace
