// Undo and redo of an edit that touches every slide of a 25,000-slide project (about 20 MB):
// every slide deleted, and the first slide deleted (every later slide renumbered), each undone
// and redone as Ctrl+Z and Ctrl+Y do, against the INI engine loading the same file into a
// document. And the undo alone of every slide deleted from a 2,000-slide project whose slides
// are the sample's (a photo moved by two key points under a caption faded in by two), against
// the same INI load of that file. The peer is the build before's figure for that undo, in
// before_ms: 19.6 ms (this source built against it, same machine and core, median of 5; run
// alone with --benchmark_filter=Sample, as the 25,000-slide rows leave the heap larger). The
// files live in a folder below $TMPDIR (or /tmp) that is removed when the program ends.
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

constexpr int32_t kSampleSlides = 2000;

// The folder of the files, removed at exit.
const std::string& Folder()
{
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovundoallXXXXXX";
        if (!mkdtemp(root.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Folder(), ignored);
        });
        return root;
    }();
    return folder;
}

class TAllSlidesFile {
public:
    static TAllSlidesFile& Get()
    {
        static TAllSlidesFile file;
        return file;
    }
    std::string Path;
    int64_t Size = 0;

private:
    TAllSlidesFile()
    {
        Path = Folder() + "/AllSlides.kov";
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

// 2,000 slides as the sample's second one: a photo that zooms and moves under a caption that
// fades in.
class TSampleSlidesFile {
public:
    static TSampleSlidesFile& Get()
    {
        static TSampleSlidesFile file;
        return file;
    }
    std::string Path;
    int64_t Size = 0;

private:
    TSampleSlidesFile()
    {
        Path = Folder() + "/SampleSlides.kov";
        std::string t = "\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\nminorversion=34\r\n"
                        "opt_scr_width=1920\r\nopt_scr_height=1080\r\nopt_repeat=close\r\n"
                        "filetype=Project file of KOV Vantor Studio\r\n";
        char guid[64];
        for (int32_t i = 1; i <= kSampleSlides; ++i) {
            t += "[Slide" + std::to_string(i) + "]\r\nbstyle=1\r\nbcolor=0\r\n"
                 "object TheEffect:AnEffect\r\n  ref=dissolve\r\n  time=1000\r\nend\r\n"
                 "object Container:Root\r\n  object Photo:Image\r\n";
            std::snprintf(guid, sizeof guid, "{5A3E%04X-0000-4000-8000-000000000004}", i);
            t += "    GUID=" + std::string(guid) + "\r\n    ImageName=Photos/photo" +
                 std::to_string(i % 9) + ".jpg\r\n    FitMode=Cover\r\n    ImageIndex=1\r\n"
                 "    object KeyPoint1:KeyPoint\r\n      grps=128\r\n      Origin=SlideBegin\r\n"
                 "      Time=0\r\n      Zoom=100\r\n      OffsX=0\r\n      OffsY=0\r\n    end\r\n"
                 "    object KeyPoint2:KeyPoint\r\n      grps=128\r\n      Origin=SlideEnd\r\n"
                 "      Time=0\r\n      Zoom=125\r\n      OffsX=-60\r\n      OffsY=40\r\n"
                 "    end\r\n  end\r\n  object Caption:Text\r\n";
            std::snprintf(guid, sizeof guid, "{5A3E%04X-0000-4000-8000-000000000005}", i);
            t += "    GUID=" + std::string(guid) + "\r\n    Text=Autumn below Aitzgorri " +
                 std::to_string(i) + "\r\n    FontName=DejaVu Sans\r\n"
                 "    TextColor=255,255,255\r\n    ShadowEnable=1\r\n";
            for (int32_t k = 1; k <= 2; ++k)
                t += "    object KeyPoint" + std::to_string(k) + ":KeyPoint\r\n      grps=7\r\n"
                     "      Origin=SlideBegin\r\n      Time=" + (k == 1 ? "300" : "1000") +
                     "\r\n      Opacity=" + (k == 1 ? "0" : "100") +
                     "\r\n      Position=0,78\r\n      ScaleX=6\r\n      ScaleY=6\r\n    end\r\n";
            t += "  end\r\nend\r\n";
        }
        t += "[Tracks]\r\n\r\n[Times]\r\n";
        for (int32_t i = 1; i <= kSampleSlides; ++i)
            t += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 4000) + "\r\n";
        t += "opt_slidescount=" + std::to_string(kSampleSlides) + "\r\n";
        std::ofstream(Path, std::ios::binary).write(t.data(), std::streamsize(t.size()));
        Size = int64_t(t.size());
    }
};

// The project loaded, its first state saved, then the edit made and saved as the second.
struct TEditedProject {
    TRef<TKovProject> Project = New<TKovProject>();
    TKovUndo* Undo = nullptr;
    int32_t Count = 0;
    bool Ready = false;

    TEditedProject(const std::string& path, int32_t count, bool allSlides) : Count(count)
    {
        if (!Project->Document()->LoadFromFile(FromOsText(path)))
            return;
        Undo = new TKovUndo(Project.Get());
        Free(Project->SetUndo(Undo));
        Undo->SaveState();
        TSlides* slides = Project->Slides;
        if (slides->GetCount() != count)
            return;
        slides->SetAllSelected(allSlides);
        if (!allSlides)
            slides->GetItem(0)->SetSelected(true);
        slides->DeleteSelected();
        Undo->SaveState();
        Ready = slides->GetCount() == (allSlides ? 0 : count - 1);
    }
};

void UndoAndRedo(benchmark::State& state, bool allSlides)
{
    static std::unique_ptr<TEditedProject> fixtures[2];
    std::unique_ptr<TEditedProject>& f = fixtures[allSlides ? 1 : 0];
    if (!f)  // kept: the edit is not measured
        f = std::make_unique<TEditedProject>(TAllSlidesFile::Get().Path, kAllSlides, allSlides);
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

// Every slide of the 2,000 sample slides deleted, then the undo alone timed (the redo between
// the undos is not).
void BM_UndoSampleSlidesDeleted(benchmark::State& state)
{
    static TEditedProject f(TSampleSlidesFile::Get().Path, kSampleSlides, true);
    if (!f.Ready) {
        state.SkipWithError("the project did not load or the edit failed");
        return;
    }
    TSlides* slides = f.Project->Slides;
    for (auto _ : state) {
        if (!f.Undo->Undo() || slides->GetCount() != kSampleSlides)
            state.SkipWithError("the undo did not bring the slides back");
        state.PauseTiming();
        if (!f.Undo->Redo() || slides->GetCount() != 0)
            state.SkipWithError("the redo did not drop them again");
        state.ResumeTiming();
    }
    state.counters["slides"] = kSampleSlides;
    state.counters["before_ms"] = 19.6;
}
BENCHMARK(BM_UndoSampleSlidesDeleted)->Unit(benchmark::kMillisecond)->Iterations(10);

// The peer: the same file into a document, nothing else.
void IniLoad(benchmark::State& state, const std::string& file, int64_t size)
{
    const UnicodeString path = FromOsText(file);
    for (auto _ : state) {
        auto doc = New<TIniFile>();
        if (!doc->LoadFromFile(path) || doc->Count() == 0)
            state.SkipWithError("the document did not load");
        state.PauseTiming();
        doc.Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["FileMB"] = double(size) / (1 << 20);
}

void BM_UndoRedoPeerIniLoad(benchmark::State& state)
{
    IniLoad(state, TAllSlidesFile::Get().Path, TAllSlidesFile::Get().Size);
}
BENCHMARK(BM_UndoRedoPeerIniLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UndoSampleSlidesPeerIniLoad(benchmark::State& state)
{
    IniLoad(state, TSampleSlidesFile::Get().Path, TSampleSlidesFile::Get().Size);
}
BENCHMARK(BM_UndoSampleSlidesPeerIniLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace kov
