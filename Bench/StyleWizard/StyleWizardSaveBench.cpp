// Saving a 50-slide range of a 60-slide project with 200 fixed pictures (four per slide, 64 KB
// each) as a style through the wizard's writing (description, trimmed source, the store's
// save copying every picture into the style's folder), against its floor: "cp -r" of the same
// pictures plus the landed INI engine writing the source document. Each round starts from an
// empty store folder, whose clearing is left out of the time.
#include "StyleWizardPages.h"
#include "qxDOM.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qxVirtFileResSys.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kSaveSlides = 60, kSaveRange = 50, kSavePictures = 200;

const fs::path& SaveBenchRoot()
{
    static const fs::path root = [] {
        const fs::path r = fs::temp_directory_path() / ("kov-wizard-save-bench-" +
                                                        std::to_string(getpid()));
        fs::create_directories(r / "pics");
        std::string bytes(64 * 1024, '\0');
        for (int i = 0; i < kSavePictures; ++i) {
            for (size_t k = 0; k < bytes.size(); ++k)
                bytes[k] = char((k * 31 + size_t(i)) & 0xFF);
            std::ofstream(r / "pics" / ("pic" + std::to_string(i) + ".jpg"), std::ios::binary)
                << bytes;
        }
        return r;
    }();
    return root;
}

kov::TRef<kov::TIniFile> SaveBenchProject()
{
    std::string t = "[Main]\nglobalversion=1\nminorversion=34\n";
    int pic = 0;
    for (int s = 1; s <= kSaveSlides; ++s) {
        t += "[Slide" + std::to_string(s) + "]\nobject Root:Root\n";
        if (s <= kSaveRange)
            for (int k = 0; k < 4; ++k, ++pic)
                t += "  object P" + std::to_string(k) + ":Image\n    ImageName=" +
                     (SaveBenchRoot() / "pics" / ("pic" + std::to_string(pic) + ".jpg")).string() +
                     "\n  end\n";
        t += "end\n";
    }
    t += "[Times]\nopt_slidescount=" + std::to_string(kSaveSlides) + "\n";
    for (int s = 1; s <= kSaveSlides; ++s)
        t += "opt_synchpos" + std::to_string(s) + "=" + std::to_string(s * 3000) + "\n";
    auto stream = kov::New<kov::TMemoryStream>();
    stream->Write(std::span(reinterpret_cast<const uint8_t*>(t.data()), t.size()),
                  int32_t(t.size()));
    stream->SetPosition(0);
    auto doc = kov::New<kov::TIniFile>();
    doc->LoadFromStream(stream.Get());
    return doc;
}

void ClearStore(const fs::path& store)
{
    std::error_code ec;
    fs::remove_all(store, ec);
    fs::create_directories(store);
}

void BM_WizardSavesFiftySlidesAsAStyle(benchmark::State& state)
{
    const fs::path root = SaveBenchRoot() / "store";
    const fs::path store = root / "Slide Styles";
    kov::SetResourceRoots(kov::UTF8ToUnicode(root.string()), 0);
    kov::TRef<kov::TIniFile> project = SaveBenchProject();
    const kov::TRef<kov::TShowModel> show = kov::ShowModelOf(project.Get());
    kov::TStyleWizardAnswers a;
    a.Name = u"Bench";
    a.Category = u"User Styles";
    a.Start = 1;
    a.Count = kSaveRange;
    for (auto _ : state) {
        state.PauseTiming();
        ClearStore(store);
        auto user = kov::New<kov::TKOVStyleStorage>(kov::UTF8ToUnicode((store / "styles.ini").string()));
        state.ResumeTiming();
        const kov::UnicodeString guid = kov::WriteWizardStyle(user.Get(), show.Get(), a);
        if (guid.empty())
            state.SkipWithError("the style was not saved");
        benchmark::DoNotOptimize(guid);
    }
    state.SetItemsProcessed(state.iterations() * kSavePictures);
}
BENCHMARK(BM_WizardSavesFiftySlidesAsAStyle)->Unit(benchmark::kMillisecond);

// The wizard's own share: the description and the trimmed copy of the source, nothing filed.
void BM_WizardDescriptionAndSourceOnly(benchmark::State& state)
{
    kov::TRef<kov::TIniFile> project = SaveBenchProject();
    kov::TStyleWizardAnswers a;
    a.Name = u"Bench";
    a.Start = 1;
    a.Count = kSaveRange;
    for (auto _ : state) {
        kov::TRef<kov::TXMLElement> t = kov::MakeWizardTemplate(nullptr, a);
        kov::TRef<kov::TIniFile> source = kov::MakeWizardSource(project.Get(), a.Start, a.Count);
        benchmark::DoNotOptimize(t.Get());
        benchmark::DoNotOptimize(source.Get());
    }
    state.SetItemsProcessed(state.iterations() * kSavePictures);
}
BENCHMARK(BM_WizardDescriptionAndSourceOnly)->Unit(benchmark::kMillisecond);

// The floor: coreutils copying the same pictures, and the INI engine writing the project.
void BM_FloorCopyAndIniWrite(benchmark::State& state)
{
    const fs::path target = SaveBenchRoot() / "floor";
    kov::TRef<kov::TIniFile> project = SaveBenchProject();
    const std::string copy =
        "cp -r '" + (SaveBenchRoot() / "pics").string() + "' '" + (target / "pics").string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        ClearStore(target);
        state.ResumeTiming();
        if (std::system(copy.c_str()) != 0)
            state.SkipWithError("cp failed");
        if (!project->SaveToFile(kov::UTF8ToUnicode((target / "source.kov").string())))
            state.SkipWithError("the source was not written");
    }
    state.SetItemsProcessed(state.iterations() * kSavePictures);
}
BENCHMARK(BM_FloorCopyAndIniWrite)->Unit(benchmark::kMillisecond);

}  // namespace
