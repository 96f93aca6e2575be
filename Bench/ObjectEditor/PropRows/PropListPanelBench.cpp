// The object editor's property panel for a new selection of 100 objects of mixed types: ours
// (TKovObjectPropList bound to the objects and to their keyframes, so both tabs refresh: the
// Properties rows shown and merged, the Animation values compared over the keyframes; the form
// repainted and presented on the GL drawer) against Dear ImGui drawing the same static rows and
// the 17 animated values as labelled inputs in a window of the same size, and the floor. Each
// iteration alternates between two selections. Run on an X server (RunOnXvfb.sh
// "-screen 0 640x480x24", SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxIni.h"
#include "qxKovObjectPropList.h"
#include "qxKovObjectPropListCfg.h"
#include "qxKovObjectPropListRows.h"
#include "qxKovObjectProps.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kPanelW = 360, kPanelH = 480;
constexpr int32_t kPanelObjects = 100;
constexpr int32_t kPanelSelections = 100;  // per iteration

// Builds the 100 objects from INI text and sorts them into two selections: All, and Some with the
// images and videos only, which are types 0 and 3 of the five and so 40 objects. The vectors hold
// plain pointers into the tree under Root, so they are good only while the fixture lives.
struct TPanelFixture {
    TPanelFixture()
    {
        static const char* const kTypes[] = {"Image", "Text", "Box", "Video", "Button"};
        std::string s = "[Slide]\r\nobject Container:Root\r\n";
        for (int32_t i = 0; i < kPanelObjects; ++i) {
            const std::string k = std::to_string(i);
            // Some keys agree over a selection and some differ, so merging meets both cases.
            // Object 7 is a Box with FillMode=Solid, Size=640,7, HideMode=3 and a keyframe at
            // Position=1,0, while FontName and FontStyle are the same for every object.
            s += std::string("object O") + k + ":" + kTypes[i % 5] + "\r\nFillMode=" +
                 (i % 2 ? "Solid" : "HGradient") + "\r\nSize=640," + k +
                 "\r\nFontName=Arial\r\nFontStyle=Bold\r\nHideMode=" + std::to_string(i % 4) +
                 "\r\nobject K:KeyPoint\r\nTime=0\r\ngrps=255\r\nPosition=" +
                 std::to_string(i % 3) + ",0\r\nend\r\nend\r\n";
        }
        s += "end\r\n";
        auto stream = New<TMemoryStream>();
        stream->Write(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()),
                      int32_t(s.size()));
        // Writing left the position at the end of the text; loading has to start from 0.
        stream->SetPosition(0);
        Doc = New<TIniFile>();
        Doc->LoadFromStream(stream.Get());
        Root = New<TKovObjectProps>();
        Root->LoadFromNode(TIniFile::FindSection(Doc.Get(), u"Slide")->FindObject(u"Container"),
                           TKovSlideTimes{5000, 0, 0});
        for (TKovObjectProps* c : Root->Children) {
            All.push_back(c);
            // Each object is written with exactly one KeyPoint, so index 0 exists. The key vectors
            // run parallel to the object vectors.
            AllKeys.push_back(c->KeyFrames.Get(0));
            if (c->Type == kotImage || c->Type == kotVideo) {
                Some.push_back(c);
                SomeKeys.push_back(c->KeyFrames.Get(0));
            }
        }
    }
    // Doc is declared before Root and so is destroyed after it; Root is loaded from Doc's nodes.
    TRef<TIniFile> Doc;
    TRef<TKovObjectProps> Root;
    std::vector<TKovObjectProps*> All, Some;
    std::vector<TKovKeyFrame*> AllKeys, SomeKeys;
};

void BM_PropListPanelOnGlDrawer(benchmark::State& state)
{
    bench::TGlFormBench b(kPanelW, kPanelH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    TPanelFixture f;
    TKovObjectPropList* panel = CreateObjectPropList(b.Root.Get());
    panel->SetBoundsRect({0, 0, kPanelW, kPanelH});
    b.Show();
    TDrawFrameForm* form = b.Form.Get();
    int32_t n = 0;
    // Even turns take all objects, odd turns the images and videos, so no turn repeats the
    // selection before it. Both setters sit in one update of the form, so rows and animation
    // values change together.
    auto select = [&] {
        const bool all = (n++ % 2) == 0;
        form->BeginUpdate();
        panel->SetObjects(all ? f.All : f.Some);
        panel->SetKeyFrames(all ? f.AllKeys : f.SomeKeys);
        form->EndUpdate();
    };
    // Three untimed turns show both selections before the measure. They leave n at 3, so the timed
    // loop begins with Some and each iteration of 100 turns has 50 of each.
    for (int i = 0; i < 3; ++i) {
        select();
        b.Pump();
    }
    // Taken after the warm-up, so its repaints don't count towards the check below.
    const int32_t before = form->RepaintCount;
    for (auto _ : state)
        for (int32_t i = 0; i < kPanelSelections; ++i)
            select();
    bench::TGlFormBench::Shot();
    // The timed loop never pumps messages, so each selection has to repaint from within its own
    // update. Three iterations need at least 300 repaints; with fewer, the run is reported as an
    // error instead of a time.
    if (form->RepaintCount - before < int32_t(state.iterations()) * kPanelSelections)
        state.SkipWithError("not every selection repainted");
    state.SetItemsProcessed(int64_t(state.iterations()) * kPanelSelections);
}

// Works in two stages: our panel is filled once per selection and its rows are copied into plain
// structs, then only the ImGui drawing of those copies is timed. Finding and merging the values is
// therefore not part of the peer's time.
void BM_PropListPanelImGuiOpenGL3(benchmark::State& state)
{
    TPanelFixture f;
    // The rows our panel shows for each selection, with its merged values, as the peer's inputs.
    struct TPeerRow {
        std::string Label;
        // ImGui edits this buffer in place. Longer values are cut to 63 bytes and the terminating
        // zero.
        char Text[64];
        bool Check, IsCheck;
    };
    std::vector<TPeerRow> sets[2];
    {
        // Our panel says which rows and values a selection shows (its window closed again).
        bench::TGlFormBench b(kPanelW, kPanelH);
        if (b.Error()) {
            state.SkipWithError(b.Error());
            return;
        }
        TKovObjectPropList* panel = CreateObjectPropList(b.Root.Get());
        // Set 0 is the full selection and set 1 the smaller one, the same order in which our own
        // benchmark alternates.
        for (int32_t which = 0; which < 2; ++which) {
            const bool all = which == 0;
            std::vector<TPeerRow>& rows = sets[which];
            panel->SetObjects(all ? f.All : f.Some);
            panel->SetKeyFrames(all ? f.AllKeys : f.SomeKeys);
            for (TSimplePropHelper* r : panel->VisibleRows) {
                TPeerRow p{};
                // ImGui doesn't show what follows the ## but uses it in the widget's ID, so rows
                // with equal captions stay separate widgets.
                p.Label = UnicodeToUTF8(PropCaptionText(r->Row->Caption)) + "##" +
                          std::to_string(r->Row->Index);
                snprintf(p.Text, sizeof p.Text, "%s", UnicodeToUTF8(r->Value).c_str());
                p.IsCheck = r->Row->Kind == pkCheck;
                // Any value other than 1, an empty one included, gives an unticked box.
                p.Check = r->Value == u"1";
                rows.push_back(p);
            }
            // The animated values follow as text inputs, IsCheck staying false from the zeroed
            // row. They are read from the panel's edits, so this has to come after SetKeyFrames.
            for (int32_t p = 0; p < kObjectParamCount; ++p) {
                TPeerRow row{};
                row.Label = UnicodeToUTF8(ObjectParamTable[p].ExprName);
                snprintf(row.Text, sizeof row.Text, "%s",
                         UnicodeToUTF8(panel->ParamEdits[p]->GetText()).c_str());
                rows.push_back(row);
            }
        }
    }
    bench::TPeerGlWindow w("imgui", kPanelW, kPanelH);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    int32_t n = 0;
    auto frame = [&] {
        std::vector<TPeerRow>& rows = sets[n++ % 2];
        // ImGui keeps no rows between frames, so every row of the current set is submitted again
        // each time. The End calls belong inside the ifs: ImGui wants them only when the matching
        // Begin returned true.
        imgui.Frame("panel", [&] {
            if (ImGui::BeginTabBar("tabs")) {
                if (ImGui::BeginTabItem("Properties")) {
                    for (TPeerRow& r : rows) {
                        ImGui::SetNextItemWidth(180);
                        if (r.IsCheck)
                            ImGui::Checkbox(r.Label.c_str(), &r.Check);
                        else
                            ImGui::InputText(r.Label.c_str(), r.Text, sizeof r.Text);
                    }
                    ImGui::EndTabItem();
                }
                ImGui::EndTabBar();
            }
        });
    };
    for (int i = 0; i < 3; ++i)
        frame();
    for (auto _ : state)
        for (int32_t i = 0; i < kPanelSelections; ++i)
            frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * kPanelSelections);
}

// Uses the same window size and number of frames per iteration as the two above, so the three
// times compare directly.
void BM_PropListPanelFloorFrames(benchmark::State& state)
{
    bench::RunFloorFrames(state, kPanelW, kPanelH, kPanelSelections);
}

}  // namespace

// Wall time is reported, as presenting a frame can involve waiting that CPU time would not show.
BENCHMARK(BM_PropListPanelOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PropListPanelImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PropListPanelFloorFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
