// Switching between two pages of a 20-tab panel, each page holding 100 captions and 100 edits,
// and repainting: ours (the tab panel on the GL drawer of a frame form) against Dear ImGui's tab
// bar with the same page widgets (its SDL2 and OpenGL 3 back ends) in a window of the same size,
// and the floor: as many bare frames that only clear and present. Run on an X server
// (RunOnXvfb.sh "-screen 0 640x480x24", SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxCommFrameControls.h"
#include "qxDrawFrameForm.h"
#include "qxFrameEdit.h"
#include "qxFrameTabPanel.h"
#include "qxTabOptionsList.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kov;

// Three benchmarks run the same number of steps, so their times can be set side by side. The
// drawer and ImGui runs fill only the first two tabs, lay the rows out on the same four-column
// grid, then alternate between those two pages, one repaint or frame per switch. Both start on
// page 0, so the first timed switch already changes the page. The third run hands the window size
// and step count to the shared floor loop.
constexpr int32_t kTabW = 640, kTabH = 480;
constexpr int32_t kTabs = 20, kRows = 100;
// Read once at program start. Text that does not start with a number gives 0, and then the timed
// loops do nothing.
const int32_t kSwitches = std::getenv("KOV_TAB_BENCH_SWITCHES")
                              ? std::atoi(std::getenv("KOV_TAB_BENCH_SWITCHES"))
                              : 200;

UnicodeString TabText(const char* prefix, int32_t i)
{
    const std::string s = prefix + std::to_string(i);
    return UnicodeString(s.begin(), s.end());
}

void BM_TabSwitchOnGlDrawer(benchmark::State& state)
{
    bench::TGlFormBench b(kTabW, kTabH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    {
        TDrawFrameForm* form = b.Form.Get();
        bench::TBenchRoot* root = b.Root.Get();
        TFrameTabListHelper* helper = CreateTabListHelper(root->CreateChildFrame(), u"");
        helper->SetBoundsRect({0, 0, kTabW, kTabH});
        TFrameTabList* list = helper->GetTabList();
        list->SetOrientation(0);
        for (int32_t i = 0; i < kTabs; ++i)
            list->InsertTab(i, TabText("Tab ", i));
        // The other 18 tabs stay empty; they only add to the tab strip.
        for (int32_t page : {0, 1}) {
            TFramePanel* p = helper->GetPage(page);
            for (int32_t r = 0; r < kRows; ++r) {
                // Four columns of 160 fill the width of 640. Row 5 lands at x 160, y 17; the last,
                // row 99, at x 480, y 408.
                const int32_t x = (r % 4) * 160, y = (r / 4) * 17;
                TFramePanel* cap = CreateFramePanel(p->CreateChildFrame(), u"");
                cap->SetBoundsRect({x, y, x + 60, y + 16});
                cap->SetCaption(TabText("Item ", r));
                TFrameEdit* e = CreateFrameEdit(p->CreateChildFrame());
                e->SetBoundsRect({x + 62, y, x + 156, y + 16});
                // Differs between the pages: row 3 shows 21 on page 0 and 22 on page 1.
                e->SetText(TabText("", r * 7 + page));
            }
        }
        list->SetActiveControl(list->GetTab(0));
        b.Show();
        int64_t repaints = 0;
        for (auto _ : state) {
            const int32_t before = form->RepaintCount;
            for (int32_t s = 0; s < kSwitches; ++s) {
                form->BeginUpdate();
                // Step 0 goes to tab 1, step 1 back to tab 0, so no step selects the tab already
                // active.
                list->SetActiveControl(list->GetTab((s + 1) % 2));
                form->EndUpdate();
            }
            repaints += form->RepaintCount - before;
        }
        bench::TGlFormBench::Shot();
        // A lower bound: additional repaints pass, a switch without one fails the run.
        if (repaints < int64_t(state.iterations()) * kSwitches)
            state.SkipWithError("not every switch repainted");
        state.SetItemsProcessed(int64_t(state.iterations()) * kSwitches);
    }
}

void BM_TabSwitchImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kTabW, kTabH);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    std::vector<std::vector<std::string>> texts(2, std::vector<std::string>(kRows));
    for (int32_t page : {0, 1})
        for (int32_t r = 0; r < kRows; ++r) {
            texts[size_t(page)][size_t(r)] = std::to_string(r * 7 + page);
            // InputText edits in place within the size it is given, so the zero padding provides a
            // 32-byte buffer that is still terminated after the number.
            texts[size_t(page)][size_t(r)].resize(32);
        }
    int32_t wanted = 0;
    auto frame = [&] {
        imgui.Frame("tabs", [&] {
            // EndTabBar may only follow a BeginTabBar that returned true; this return leaves just
            // the inner lambda.
            if (!ImGui::BeginTabBar("bar"))
                return;
            for (int32_t t = 0; t < kTabs; ++t) {
                const std::string name = "Tab " + std::to_string(t);
                if (ImGui::BeginTabItem(name.c_str(), nullptr,
                                        t == wanted ? ImGuiTabItemFlags_SetSelected : 0)) {
                    if (t < 2)
                        for (int32_t r = 0; r < kRows; ++r) {
                            // Every edit has the label "##e", so the row number keeps their IDs
                            // apart.
                            ImGui::PushID(r);
                            ImGui::SetCursorPos({float((r % 4) * 160), float(40 + (r / 4) * 17)});
                            ImGui::Text("Item %d", r);
                            // Matches the edit bounds of the drawer run: for row 5 the field
                            // starts at 222 and, 94 wide, ends at 316.
                            ImGui::SameLine(float((r % 4) * 160 + 62));
                            ImGui::SetNextItemWidth(94);
                            std::string& s = texts[size_t(t)][size_t(r)];
                            ImGui::InputText("##e", s.data(), s.size());
                            ImGui::PopID();
                        }
                    ImGui::EndTabItem();
                }
            }
            ImGui::EndTabBar();
        });
    };
    // Keeps the first frame's setup out of the timing, with page 0 wanted.
    frame();
    for (auto _ : state)
        for (int32_t s = 0; s < kSwitches; ++s) {
            wanted = (s + 1) % 2;
            frame();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSwitches);
}

void BM_TabSwitchFloorFrames(benchmark::State& state)
{
    bench::RunFloorFrames(state, kTabW, kTabH, kSwitches);
}

// One iteration holds all the switches, so the reported time is for the whole batch and the item
// rate gives switches per second.
BENCHMARK(BM_TabSwitchOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TabSwitchImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TabSwitchFloorFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
