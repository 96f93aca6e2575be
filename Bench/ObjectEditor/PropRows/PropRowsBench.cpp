// The Properties rows for a new selection of 50 objects of mixed types: ours (the rows common to
// the selected types from the per-type lists, each row's value merged over the selection, the
// visibility rules run, the lines laid out and the form repainted and presented on the GL drawer)
// against Dear ImGui drawing the same rows as labelled inputs in a window of the same size (its
// SDL2 and OpenGL 3 back ends), and the floor. Each iteration alternates between two selections.
// Run on an X server (RunOnXvfb.sh "-screen 0 640x480x24", SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxIni.h"
#include "qxKovObjectPropListCfg.h"
#include "qxKovObjectProps.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kW = 640, kH = 480;
constexpr int32_t kObjects = 50;
constexpr int32_t kSelections = 200;  // per iteration

// 50 objects cycling through five types, with the keys their rows read.
TRef<TIniFile> Objects()
{
    static const char* const kTypes[] = {"Image", "Text", "Box", "Image", "Video"};
    std::string s = "[Slide]\r\nobject Container:Root\r\n";
    for (int32_t i = 0; i < kObjects; ++i) {
        const std::string k = std::to_string(i);
        s += std::string("object O") + k + ":" + kTypes[i % 5] + "\r\nFillMode=" +
             (i % 2 ? "Solid" : "HGradient") + "\r\nSize=640," + k + "\r\nMipLodBias=0.1\r\n"
             "HideMode=" + std::to_string(i % 4) + "\r\nBlurMode=1\r\nAction=None\r\n"
             "FitMode=Cover\r\nStartVideoTime=1000\r\nFPSMultiplier=2\r\nend\r\n";
    }
    s += "end\r\n";
    auto stream = New<TMemoryStream>();
    stream->Write(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()),
                  int32_t(s.size()));
    stream->SetPosition(0);
    auto doc = New<TIniFile>();
    doc->LoadFromStream(stream.Get());
    return doc;
}

// The value a row shows for a selection: the objects' common value, else empty.
UnicodeString MergedValue(TPropCfg* row, const std::vector<TKovObjectProps*>& selection)
{
    UnicodeString first;
    for (size_t i = 0; i < selection.size(); ++i) {
        UnicodeString v;
        if (!row->LoadValue(nullptr, selection[i], v))
            LoadPlainValue(row, selection[i], v);
        if (i == 0)
            first = v;
        else if (v != first)
            return UnicodeString();
    }
    return first;
}

struct TFixture {
    TFixture()
    {
        Doc = Objects();
        TIniObject* root = TIniFile::FindSection(Doc.Get(), u"Slide")->FindObject(u"Container");
        Root = New<TKovObjectProps>();
        Root->LoadFromNode(root, TKovSlideTimes{5000, 0, 0});
        for (TKovObjectProps* c : Root->Children)
            All.push_back(c);
        // The second selection: images and texts only.
        for (TKovObjectProps* c : Root->Children)
            if (c->Type == kotImage || c->Type == kotText)
                Some.push_back(c);
    }
    TRef<TIniFile> Doc;
    TRef<TKovObjectProps> Root;
    std::vector<TKovObjectProps*> All, Some;
};

std::vector<uint8_t> TypesOf(const std::vector<TKovObjectProps*>& selection)
{
    std::vector<uint8_t> types;
    for (TKovObjectProps* o : selection)
        if (std::find(types.begin(), types.end(), o->Type) == types.end())
            types.push_back(o->Type);
    return types;
}

void BM_PropRowsOnGlDrawer(benchmark::State& state)
{
    bench::TGlFormBench b(kW, kH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    TFixture f;
    TPropCfgList* table = GetPropCfgList();
    TFrameOptionsList* page = CreateOptionsList(b.Root.Get());
    page->SetBoundsRect({0, 0, kW, kH});
    page->GetFormat(1)->AddColumn(6);
    page->GetFormat(1)->AddColumn(200);
    // One line per row, made once, as the property list makes them.
    std::vector<TOptionsProp*> editors(size_t(table->Count()), nullptr);
    for (TPropCfg* row : table->Rows) {
        TOptionsLine* line = page->AddLine(1);
        line->AddProp(&CreateCaptionProp, PropCaptionText(row->Caption));
        editors[size_t(row->Index)] =
            line->AddProp(row->Kind == pkCheck ? &CreateCheckBoxProp : &CreateEditProp, u"");
        line->SetVisible(false);
    }
    b.Show();
    TDrawFrameForm* form = b.Form.Get();
    int32_t n = 0;
    auto select = [&] {
        const std::vector<TKovObjectProps*>& sel = (n++ % 2) ? f.Some : f.All;
        const std::vector<int32_t> rows = table->RowsOfSelection(TypesOf(sel));
        form->BeginUpdate();
        for (TOptionsProp* e : editors)
            e->Line->SetVisible(false);
        for (int32_t index : rows) {
            TPropCfg* row = table->GetRow(index);
            editors[size_t(index)]->Line->SetVisible(true);
            editors[size_t(index)]->SetText(MergedValue(row, sel));
        }
        for (int32_t index : rows) {
            TPropCfg* row = table->GetRow(index);
            if (!row->DependPredicate)
                continue;
            TOptionsProp* control = editors[size_t(index - row->DependOffset)];
            row->DependPredicate(editors[size_t(index)], control->GetText());
        }
        page->Realign(0);
        form->EndUpdate();
    };
    for (int i = 0; i < 3; ++i) {
        select();
        b.Pump();
    }
    const int32_t before = form->RepaintCount;
    for (auto _ : state)
        for (int32_t i = 0; i < kSelections; ++i)
            select();
    bench::TGlFormBench::Shot();
    if (form->RepaintCount - before < int32_t(state.iterations()) * kSelections)
        state.SkipWithError("not every selection repainted");
    state.SetItemsProcessed(int64_t(state.iterations()) * kSelections);
}

void BM_PropRowsImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kW, kH);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    TFixture f;
    TPropCfgList* table = GetPropCfgList();
    // The same rows with their captions and (first object's) values, as the peer's inputs.
    struct TRow {
        std::string Label;
        char Text[64];
        bool Check;
        bool IsCheck;
    };
    auto rowsOf = [&](const std::vector<TKovObjectProps*>& sel) {
        std::vector<TRow> rows;
        for (int32_t index : table->RowsOfSelection(TypesOf(sel))) {
            TPropCfg* row = table->GetRow(index);
            TRow r{};
            r.Label = UnicodeToUTF8(PropCaptionText(row->Caption)) + "##" + std::to_string(index);
            const std::string v = UnicodeToUTF8(MergedValue(row, sel));
            snprintf(r.Text, sizeof r.Text, "%s", v.c_str());
            r.IsCheck = row->Kind == pkCheck;
            r.Check = v == "1";
            rows.push_back(r);
        }
        return rows;
    };
    std::vector<TRow> sets[2] = {rowsOf(f.All), rowsOf(f.Some)};
    int32_t n = 0;
    auto frame = [&] {
        std::vector<TRow>& rows = sets[n++ % 2];
        imgui.Frame("rows", [&] {
            for (TRow& r : rows) {
                ImGui::SetNextItemWidth(200);
                if (r.IsCheck)
                    ImGui::Checkbox(r.Label.c_str(), &r.Check);
                else
                    ImGui::InputText(r.Label.c_str(), r.Text, sizeof r.Text);
            }
        });
    };
    for (int i = 0; i < 3; ++i)
        frame();
    for (auto _ : state)
        for (int32_t i = 0; i < kSelections; ++i)
            frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * kSelections);
}

void BM_PropRowsFloorFrames(benchmark::State& state)
{
    bench::RunFloorFrames(state, kW, kH, kSelections);
}

BENCHMARK(BM_PropRowsOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PropRowsImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PropRowsFloorFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
