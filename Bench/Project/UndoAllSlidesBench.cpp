// Undo and redo of an edit that touches every slide of a 25,000-slide project (about 20 MB):
// every slide deleted, and the first slide deleted (every later slide renumbered), each undone
// and redone as Ctrl+Z and Ctrl+Y do, against the INI engine loading the same file into a
// document. The file lives in a folder below $TMPDIR (or /tmp) that is removed when the program
// ends.
#include "KovProject.h"
#include "KovUndo.h"
#include "OsText.h"
#include "qxIni.h"
#include "qyTypes.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

namespace kov {
namespace {

constexpr int32_t kAllSlides = 25000;

class TAllSlidesFile {
public:
    static TAllSlidesFile& Get()
    {
        static TAllSlidesFile file;
        return file;
    }
    std::string Folder, Path;
    int64_t Size = 0;

private:
    TAllSlidesFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovundoallXXXXXX";
        if (!mkdtemp(root.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        Folder = root;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Get().Folder, ignored);
        });
        Path = root + "/AllSlides.kov";
        std::string t = "\xEF\xBB\xBF[Main]\r\nfiletype=Project file of KOV Vantor Studio\r\n"
                        "globalversion=1\r\nminorversion=34\r\nopt_repeat=Close\r\n";
        for (int32_t i = 1; i <= kAllSlides; ++i) {
            const std::string k = std::to_string(i);
            t += "[Slide" + k + "]\r\nSlideID=\r\nKFSD=0\r\nDialogPause=1\r\nScaleMode=1\r\n"
                 "bstyle=0\r\nbcolor1=16711680\r\nbsize=100\r\nCustomEffBg=3\r\n"
                 "object TheEffect:AnEffect\r\n  ref=default\r\n  stdidx=0\r\nend\r\n"
                 "object Container:Root\r\n  object Picture" + k + ":Image\r\n"
                 "    FileName=%store%\\Photos\\photo" + k + ".jpg\r\n"
                 "    Rect=0,0,1920,1080\r\n    Opacity=100\r\n"
                 "    object kp1:KeyPoint\r\n      Time=0\r\n      Scale=100\r\n    end\r\n"
                 "    object kp2:KeyPoint\r\n      Time=0\r\n      Origin=SlideEnd\r\n"
                 "      Scale=110\r\n    end\r\n  end\r\nend\r\n";
        }
        t += "[Times]\r\nopt_slidescount=" + std::to_string(kAllSlides) + "\r\n";
        for (int32_t i = 1; i <= kAllSlides; ++i)
            t += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 5000) + "\r\n";
        std::ofstream(Path, std::ios::binary).write(t.data(), std::streamsize(t.size()));
        Size = int64_t(t.size());
    }
};

// The project loaded, its first state saved, then the edit made and saved as the second.
struct TEditedProject {
    TRef<TKovProject> Project = New<TKovProject>();
    TKovUndo* Undo = nullptr;
    bool Ready = false;

    explicit TEditedProject(bool allSlides)
    {
        const TAllSlidesFile& file = TAllSlidesFile::Get();
        if (!Project->Document()->LoadFromFile(FromOsText(file.Path)))
            return;
        Undo = new TKovUndo(Project.Get());
        Free(Project->SetUndo(Undo));
        Undo->SaveState();
        TSlides* slides = Project->Slides;
        if (slides->GetCount() != kAllSlides)
            return;
        slides->SetAllSelected(allSlides);
        if (!allSlides)
            slides->GetItem(0)->SetSelected(true);
        slides->DeleteSelected();
        Undo->SaveState();
        Ready = slides->GetCount() == (allSlides ? 0 : kAllSlides - 1);
    }
};

void UndoAndRedo(benchmark::State& state, bool allSlides)
{
    static std::unique_ptr<TEditedProject> fixtures[2];
    std::unique_ptr<TEditedProject>& f = fixtures[allSlides ? 1 : 0];
    if (!f)
        f = std::make_unique<TEditedProject>(allSlides);  // kept: the edit is not measured
    if (!f->Ready) {
        state.SkipWithError("the project did not load or the edit failed");
        return;
    }
    TSlides* slides = f->Project->Slides;
    for (auto _ : state) {
        if (!f->Undo->Undo() || slides->GetCount() != kAllSlides)
            state.SkipWithError("the undo did not bring the slides back");
        if (!f->Undo->Redo() || slides->GetCount() != (allSlides ? 0 : kAllSlides - 1))
            state.SkipWithError("the redo did not drop them again");
    }
    state.counters["slides"] = kAllSlides;
}

void BM_UndoRedoAllSlidesDeleted(benchmark::State& state)
{
    UndoAndRedo(state, true);
}
BENCHMARK(BM_UndoRedoAllSlidesDeleted)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoRedoFirstSlideDeleted(benchmark::State& state)
{
    UndoAndRedo(state, false);
}
BENCHMARK(BM_UndoRedoFirstSlideDeleted)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: the same file into a document, nothing else.
void BM_UndoRedoPeerIniLoad(benchmark::State& state)
{
    const TAllSlidesFile& file = TAllSlidesFile::Get();
    const UnicodeString path = FromOsText(file.Path);
    for (auto _ : state) {
        auto doc = New<TIniFile>();
        if (!doc->LoadFromFile(path) || doc->Count() == 0)
            state.SkipWithError("the document did not load");
        state.PauseTiming();
        doc.Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file.Size);
    state.counters["FileMB"] = double(file.Size) / (1 << 20);
}
BENCHMARK(BM_UndoRedoPeerIniLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kov
