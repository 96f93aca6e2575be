// Opening a project of 2,000 slides of layout 15 (slides with their own transitions and
// backgrounds, a picture with a crop and keyframes, a text comment, speed keys), as the player
// opens one: the version probe, the ladder to the current layout and the load of its output,
// against the INI engine loading and saving the same document alone (the floor), same run.
#include "KovProjectConverter1.h"
#include "qxIni.h"
#include "qxKovConverter.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace kov {
namespace {

std::string MakeLayout15Project(int kOldSlides)
{
    std::string t = "[main]\r\nMinorVersion=15\r\nopt_scr_width=1280\r\nopt_scr_height=720\r\n"
                    "opt_fx_eff8=13\r\nopt_fx_eff4=12\r\nopt_fx_eff3=1\r\nopt_timerint=4\r\n";
    char line[1024];
    auto add = [&](int n) { t.append(line, size_t(n)); };
    add(std::snprintf(line, sizeof line, "opt_slidescount=%d\r\n", kOldSlides));
    for (int s = 1; s <= kOldSlides; ++s)
        add(std::snprintf(line, sizeof line, "opt_synchpos%d=%d\r\n", s, s * 4000));
    for (int s = 1; s <= kOldSlides; ++s)
        add(std::snprintf(
            line, sizeof line,
            "[Slide%d]\r\nPers_Effect=1\r\nEffect_Class=%d\r\nEffect_Type=%d\r\nEffectTime=800\r\n"
            "Pers_Fon=1\r\nbstyle=1\r\nbname=%d\r\nPicture=C:\\Photos\\p%d.jpg\r\n"
            "object Image1:mainimage\r\n  ImageName=C:\\Photos\\p%d.jpg\r\n"
            "  CropRect=10,10,90,90\r\n  MipLevels=1\r\n  SimpleBlure=1\r\n"
            "  PanSpeed=0;1;0;1;0;1\r\n"
            "  object KeyPoint1:keypoint\r\n    Time=0\r\n    Colorisation=255,128,0,500\r\n"
            "  end\r\n  object KeyPoint2:keypoint\r\n    Origin=SlideEnd\r\n  end\r\nend\r\n"
            "object Text1:textcomment\r\n  Text=\"Slide^&%d\"\r\n  BitmapSize=300,80\r\n"
            "  FontSize=32\r\nend\r\n",
            s, 1 + s % 17, 1 + s % 4, s * 977, s, s, s));
    return t;
}

// The project of the size (2,000 slides); 1,000 and 4,000 show that nothing grows
// faster than the slides.
const std::string& Project(int slides)
{
    static std::map<int, std::string> texts;
    auto it = texts.find(slides);
    if (it == texts.end())
        it = texts.emplace(slides, MakeLayout15Project(slides)).first;
    return it->second;
}

TRef<TMemoryStream> TextStream(const std::string& text)
{
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             int32_t(text.size()));
    s->SetPosition(0);
    return s;
}

// Ours: probe, ladder and load, as the player's open does.
void BM_OpenLayout15Project(benchmark::State& state)
{
    StartOldLayoutConverter();
    OldLayoutServices().ImageSize = [](const UnicodeString&, int32_t&, int32_t&) { return false; };
    const std::string& text = Project(int(state.range(0)));
    for (auto _ : state) {
        auto stream = TextStream(text);
        TRef<TKovConverter> conv = RunConverterChain(stream.Get(), 1204, u"/bench/Old.kov", {});
        TRef<TIniFile> doc = LoadConvertedProject(conv.Get());
        if (!doc || doc->ReadInteger(u"main", u"MinorVersion", 0) != 34) {
            state.SkipWithError("the project did not convert");
            break;
        }
        benchmark::DoNotOptimize(doc.Get());
    }
    FinishOldLayoutConverter();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_OpenLayout15Project)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The floor: the same document loaded and saved by the INI engine alone.
void BM_IniLoadAndSaveSameDocument(benchmark::State& state)
{
    const std::string& text = Project(int(state.range(0)));
    for (auto _ : state) {
        auto stream = TextStream(text);
        auto doc = New<TIniFile>();
        if (!doc->LoadFromStream(stream.Get())) {
            state.SkipWithError("the document did not load");
            break;
        }
        doc->MakeAllItems();
        auto out = New<TMemoryStream>();
        doc->SaveToStream(out.Get(), true);
        benchmark::DoNotOptimize(out->GetSize());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_IniLoadAndSaveSameDocument)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
