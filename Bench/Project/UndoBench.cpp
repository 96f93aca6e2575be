// One step back (Ctrl+Z) after one slide changed in a 2,000-slide project whose undo holds
// 10,000 states, on the state file and on a memory stream, against its floor: the INI parser
// reading that slide's text plus one pass over the 2,000 section names.
#include "qxIni.h"
#include "qxIniParser2.h"
#include "qxIniUndo.h"
#include "qxStream.h"
#include "qyTypes.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>

namespace kov {
namespace {

constexpr int32_t kStepSlides = 2000;
constexpr int32_t kStepStates = 10000;

std::string SlideText(int32_t i)
{
    const std::string k = std::to_string(i);
    return "SlideID=" + k + "\r\nTemplateGuid=\r\nKFSD=0\r\nPers_RunApp=0\r\nRunAppFN=\r\n"
           "Pers_EndAction=\r\nDialogPause=1\r\nScaleMode=1\r\nLinkedAudio=\r\nStyleOptions=\r\n"
           "ScaleTimes=\r\nbstyle=0\r\nbcolor1=16711680\r\nbcolor2=0\r\nbcolorStyle=1\r\n"
           "bsize=100\r\nmeta_FullTime=0\r\nCoverMode=0\r\nCustomEffBg=3\r\nTransparentBg=0\r\n"
           "object TheEffect:AnEffect\r\n  ref=default\r\n  stdidx=0\r\nend\r\n"
           "object Container:Root\r\n  object Picture" + k + ":Image\r\n"
           "    FileName=%store%\\Photos\\photo" + k + ".jpg\r\n    ImageIndex=0\r\n"
           "    Rect=0,0,1920,1080\r\n    Opacity=100\r\n    Angle=0\r\n"
           "    object kp1:KeyPoint\r\n      Time=0\r\n      Scale=100\r\n    end\r\n"
           "    object kp2:KeyPoint\r\n      Time=0\r\n      Origin=SlideEnd\r\n"
           "      Scale=110\r\n    end\r\n  end\r\nend\r\n";
}

struct TStepFixture {
    TRef<TIniFile> Doc = New<TIniFile>();
    TRef<TIniUndo> Undo;
    int32_t Edits = 0;

    explicit TStepFixture(bool inMemory)
    {
        std::string text = "[Main]\r\nopt_repeat=Close\r\n";
        for (int32_t i = 1; i <= kStepSlides; ++i)
            text += "[Slide" + std::to_string(i) + "]\r\n" + SlideText(i);
        text += "[Times]\r\nopt_slidescount=" + std::to_string(kStepSlides) + "\r\n";
        auto stream = New<TMemoryStream>();
        stream->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                      int32_t(text.size()));
        stream->SetPosition(0);
        Doc->LoadFromStream(stream.Get());
        Undo = CreateIniUndo(inMemory, Doc.Get());
        Undo->SaveState({});
        while (Undo->GetStateCount() < kStepStates)
            EditAndSave();
    }
    void EditAndSave()
    {
        const int32_t index = 1 + (Edits * 7919) % kStepSlides;
        TIniSection* s = Doc->SectionList()->GetSection(index);
        TIniList::WriteString(s, u"SlideID", u"changed" + IntToStr(Edits++));
        Undo->SaveState({s});
    }
};

void StepBackAfterOneSlideChanged(benchmark::State& state, bool inMemory)
{
    static TStepFixture* fixtures[2] = {};
    TStepFixture*& f = fixtures[inMemory ? 1 : 0];
    if (!f)
        f = new TStepFixture(inMemory);  // kept for the run: building it takes seconds
    for (auto _ : state) {
        state.PauseTiming();
        f->EditAndSave();
        state.ResumeTiming();
        if (!f->Undo->StepBack({}))
            state.SkipWithError("no step back");
    }
    state.counters["states"] = f->Undo->GetStateCount();
}

void BM_UndoStepBackOnTheFile(benchmark::State& state)
{
    StepBackAfterOneSlideChanged(state, false);
}
BENCHMARK(BM_UndoStepBackOnTheFile)->Unit(benchmark::kMicrosecond);

void BM_UndoStepBackInMemory(benchmark::State& state)
{
    StepBackAfterOneSlideChanged(state, true);
}
BENCHMARK(BM_UndoStepBackInMemory)->Unit(benchmark::kMicrosecond);

// The floor: the slide's text read by the INI parser, and one pass over the section names.
// A hot loop of that alone would find everything in the caches, which a step back after an
// edit never does.
void BM_UndoStepBackFloor(benchmark::State& state)
{
    TStepFixture& f = [] () -> TStepFixture& {
        static TStepFixture* g = new TStepFixture(true);
        return *g;
    }();
    const std::string slide = SlideText(77) + "undoid=123456\r\n";
    TByteString text;
    text.SetBuffer(slide.data(), int32_t(slide.size()));
    TSectionList* list = f.Doc->SectionList();
    std::vector<TByteString> names;
    for (int32_t i = 0; i < list->Count(); ++i)
        names.push_back(list->GetSection(i)->Name());
    for (auto _ : state) {
        // The same edit and step back between the timed parts as the undo runs take, so
        // the caches are in the same state.
        state.PauseTiming();
        f.EditAndSave();
        f.Undo->StepBack({});
        state.ResumeTiming();
        auto section = TRef<TIniSection>::Adopt(new TIniSection());
        TIniParserParams params;
        params.Start(text);
        BuildIniList(section.Get(), params, nullptr);
        benchmark::DoNotOptimize(section->Count());
        int32_t same = 0;
        for (int32_t i = 0; i < list->Count(); ++i) {
            const TByteString& n = list->GetSection(i)->Name();
            same += n.Length() == names[size_t(i)].Length() &&
                    std::memcmp(n.Data(), names[size_t(i)].Data(), size_t(n.Length())) == 0;
        }
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_UndoStepBackFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kov
