// The object editor's data layer: copying and pasting 500 objects with keyframes through the
// clipboard, against inih scanning the same clipboard text in the same run; and a merged edit
// of one value (NotifyChange) in a 2,000-slide project, against a full undo snapshot of it.
#include "BaseBackEnd.h"
#include "KovProject.h"
#include "KovProjectHeader.h"
#include "KovUndo.h"
#include "qxClipbrd.h"
#include "qxIni.h"
#include "qxKovObjectEditorFrame.h"
#include "qxKovObjectProps.h"
#include "qxKovObjectPropsExt.h"
#include "qxStream.h"
#include "qxTimer2.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <benchmark/benchmark.h>
#include <ini.h>
#include <string>

namespace kov {
namespace {

constexpr int32_t kCopiedObjects = 500;
constexpr int32_t kKeyFramesPerObject = 4;
constexpr int32_t kProjectSlides = 2000;

std::string ObjectsText()
{
    std::string s = "[Slide]\r\nobject Container:Root\r\n";
    for (int32_t i = 0; i < kCopiedObjects; ++i) {
        const std::string k = std::to_string(i);
        s += "  object Picture" + k + ":Image\r\n    GUID={" + k +
             "}\r\n    TreeNode=3\r\n    ImageName=%store%/Photos/photo" + k +
             ".jpg\r\n    FitMode=Cover\r\n    Action=GoToSlide(" + k + ")\r\n";
        for (int32_t f = 0; f < kKeyFramesPerObject; ++f)
            s += "    object kp" + std::to_string(f) + ":KeyPoint\r\n      Time=" +
                 std::to_string(f * 1000) + "\r\n      grps=7\r\n      Position=" +
                 std::to_string(f) + "," + k + "\r\n      ScaleX=110\r\n      ScaleY=110\r\n"
                 "      Angle=15\r\n    end\r\n";
        s += "  end\r\n";
    }
    return s + "end\r\n";
}

TRef<TIniFile> LoadText(const std::string& text)
{
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             int32_t(text.size()));
    s->SetPosition(0);
    auto doc = New<TIniFile>();
    doc->LoadFromStream(s.Get());
    return doc;
}

// The clipboard's change check asks for a timer; a program without an application loop has
// none to tick, so it gets one that never does.
class TIdleTimer : public TCustomTimer {
public:
    TIdleTimer() : TCustomTimer(1000) {}
    static TCustomTimer* Create() { return new TIdleTimer; }
};

void UseIdleTimers()
{
    BaseBackEnd().CreateTimer = &TIdleTimer::Create;
}

int InihCount(void* user, const char*, const char*, const char*)
{
    ++*static_cast<size_t*>(user);
    return 1;
}

// Copy of every object of a slide, then paste into an empty slide.
void BM_CopyPaste500Objects(benchmark::State& state)
{
    UseIdleTimers();
    TRef<TIniFile> source = LoadText(ObjectsText());
    auto sourceRoot = New<TKovObjectProps>();
    sourceRoot->LoadFromNode(TIniFile::FindSection(source.Get(), u"Slide")->FindObject(u"Container"),
                             TKovSlideTimes{5000, 0, 0});
    int64_t bytes = 0;
    TRef<TIniFile> target;
    TRef<TKovObjectProps> targetRoot;
    for (auto _ : state) {
        // A fresh slide each time; the last one goes here too, outside the measure.
        state.PauseTiming();
        targetRoot.Reset();
        target = LoadText("[Slide]\r\nobject Container:Root\r\nend\r\n");
        targetRoot = New<TKovObjectProps>();
        targetRoot->LoadFromNode(
            TIniFile::FindSection(target.Get(), u"Slide")->FindObject(u"Container"),
            TKovSlideTimes{5000, 0, 0});
        state.ResumeTiming();
        CopySelectedObjects(sourceRoot.Get());
        UnicodeString last;
        PasteObjects(targetRoot.Get(), last);
        benchmark::DoNotOptimize(last);
        bytes = int64_t(Clipbrd()->GetText().size());
    }
    state.counters["ClipboardChars"] = double(bytes);
}
BENCHMARK(BM_CopyPaste500Objects)->Unit(benchmark::kMillisecond)->Iterations(10);

// The clipboard text of the copy above, as UTF-8.
std::string CopiedObjectsText()
{
    TRef<TIniFile> source = LoadText(ObjectsText());
    auto root = New<TKovObjectProps>();
    root->LoadFromNode(TIniFile::FindSection(source.Get(), u"Slide")->FindObject(u"Container"),
                       TKovSlideTimes{5000, 0, 0});
    CopySelectedObjects(root.Get());
    return UnicodeToUTF8(Clipbrd()->GetText());
}

// inih scanning the clipboard text of the copy above (only counting its lines).
void BM_InihParseClipboardText(benchmark::State& state)
{
    UseIdleTimers();
    const std::string text = CopiedObjectsText();
    for (auto _ : state) {
        size_t keys = 0;
        ini_parse_string(text.c_str(), &InihCount, &keys);
        benchmark::DoNotOptimize(keys);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_InihParseClipboardText)->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor of our side: our INI engine reading the same clipboard text into a document, what
// a paste does before it places a single object.
void BM_OurIniParseClipboardText(benchmark::State& state)
{
    UseIdleTimers();
    const std::string text = CopiedObjectsText();
    for (auto _ : state) {
        TRef<TIniFile> doc = LoadText(text);
        benchmark::DoNotOptimize(doc.Get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_OurIniParseClipboardText)->Unit(benchmark::kMillisecond)->Iterations(10);

// A project of kProjectSlides slides, each with a picture, its undo object holding state 0.
struct TBigProject {
    TRef<TKovProject> Project = New<TKovProject>();
    TKovUndo* Undo = nullptr;
    TBigProject()
    {
        SetDefaults(Project.Get(), false);
        for (int32_t i = 0; i < kProjectSlides; ++i) {
            TSlide* s = Project->Slides->AddNew(false);
            s->SetDuration(3000);
            TIniObject* o = TIniObject::Create(s->GetRootContainer(), u"Picture", u"Image");
            TIniList::WriteString(o, u"ImageName", u"photo" + IntToStr(i) + u".jpg");
            TIniObject* key = TIniObject::Create(o, u"kp", u"KeyPoint");
            TIniList::WriteString(key, u"Position", u"0,0");
        }
        Undo = new TKovUndo(Project.Get());
        Free(Project->SetUndo(Undo));
        Undo->SaveState();
    }
};

// One value of one object dragged: the edit, the merge test and the notification.
void BM_MergedEdit2000Slides(benchmark::State& state)
{
    TBigProject big;
    auto src = New<TKovProjectEditorSrc>(big.Project.Get(), kProjectSlides / 2);
    TIniObject* key = src->GetSlideRoot(kProjectSlides / 2)->FindObject(u"Picture")->FindObject(u"kp");
    src->CommitKeyedChange(u"Picture.Pos", 7);
    int32_t x = 0;
    for (auto _ : state) {
        TIniList::WriteString(key, u"Position", IntToStr(++x % 100) + u",0");
        if (src->CanMergeChange(u"Picture.Pos"))
            src->NotifyChange(7);
    }
    state.counters["States"] = double(big.Undo->GetStateCount());
}
BENCHMARK(BM_MergedEdit2000Slides)->Unit(benchmark::kMicrosecond);

// The same edit saved as a full undo snapshot of the project (every slide marked).
void BM_FullSnapshot2000Slides(benchmark::State& state)
{
    TBigProject big;
    TIniObject* key =
        big.Project->Slides->GetItem(kProjectSlides / 2)->GetRootContainer()->FindObject(u"Picture")
            ->FindObject(u"kp");
    int32_t x = 0;
    for (auto _ : state) {
        TIniList::WriteString(key, u"Position", IntToStr(++x % 100) + u",0");
        big.Undo->MarkAllSlidesChanged();
        big.Undo->SaveState();
    }
}
BENCHMARK(BM_FullSnapshot2000Slides)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace kov
