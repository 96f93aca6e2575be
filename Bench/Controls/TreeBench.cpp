// Collapsing and expanding the root of a 5,001-node tree (a root, 50 children, 99 grandchildren
// each) in a list box and repainting on the GL drawer, against Dear ImGui drawing the same tree
// (tree nodes over the flattened visible rows with its list clipper) on its SDL2 and OpenGL 3
// back ends in a window of the same size. One iteration is a collapse and an expand, each
// repainted. Run on an X server (RunOnXvfb.sh "-screen 0 1024x768x24", SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxDrawFrameForm.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameTree2.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kTreeW = 400, kTreeH = 600;
constexpr int32_t kBranches = 50, kLeaves = 99;

UnicodeString NodeText(int32_t i)
{
    const std::string s = "Node " + std::to_string(i);
    return UnicodeString(s.begin(), s.end());
}

// withTree false: the floor, the same list box repainted twice per iteration without a tree.
void RunTreeToggle(benchmark::State& state, bool withTree)
{
    bench::TGlFormBench b(kTreeW, kTreeH, false);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    {
        TDrawFrameForm* form = b.Form.Get();
        bench::TBenchRoot* root = b.Root.Get();
        TFrameListBox* box = CreateFrameListBox(root, u"tree");
        box->SetBoundsRect({0, 0, kTreeW, kTreeH});
        TFrameList* list = box->List;
        auto top = TRef<TTreeItem>::Adopt(new TTreeItem(nullptr, u"root"));
        int32_t n = 0;
        list->BeginUpdate();
        top->SetControl(list->AddTextItem(NodeText(n++)));
        for (int32_t b = 0; b < kBranches && withTree; ++b) {
            TTreeItem* branch = AddTreeNode(top.Get(), u"");
            branch->SetControl(list->AddTextItem(NodeText(n++)));
            for (int32_t l = 0; l < kLeaves; ++l)
                AddTreeNode(branch, u"")->SetControl(list->AddTextItem(NodeText(n++)));
            branch->SetExpandState(tsExpanded);
        }
        top->SetExpandState(tsExpanded);
        list->EndUpdate();
        b.Show();
        auto toggle = [&](int32_t s) {
            form->BeginUpdate();
            if (withTree)
                top->SetExpandState(s);
            else
                root->Invalidate();  // the same repaint, nothing toggled
            form->EndUpdate();
        };
        toggle(tsCollapsed);
        toggle(tsExpanded);
        const int32_t before = form->RepaintCount;
        for (auto _ : state) {
            toggle(tsCollapsed);
            toggle(tsExpanded);
        }
        if (form->RepaintCount - before != 2 * int32_t(state.iterations()))
            state.SkipWithError("not one repaint per toggle");
        state.counters["nodes"] = n;
        list->BeginUpdate();
        top.Reset();
        for (int32_t i = list->GetCount() - 1; i >= 0; --i)
            Free(list->GetItem(i));
        list->EndUpdate();
    }
}

void BM_TreeToggleRootOnGlDrawer(benchmark::State& state)
{
    RunTreeToggle(state, true);
}

void BM_TreeToggleFloorEmptyList(benchmark::State& state)
{
    RunTreeToggle(state, false);
}

struct TBenchNode {
    std::string Label;
    int Level;
    int Parent;
    bool Open = true;
};

void BM_TreeToggleRootImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kTreeW, kTreeH, 0);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    std::vector<TBenchNode> nodes;
    nodes.push_back({"Node 0", 0, -1});
    for (int b = 0; b < kBranches; ++b) {
        const int bi = int(nodes.size());
        nodes.push_back({"Node " + std::to_string(nodes.size()), 1, 0});
        for (int l = 0; l < kLeaves; ++l)
            nodes.push_back({"Node " + std::to_string(nodes.size()), 2, bi});
    }
    std::vector<int> rows;  // the visible rows, flattened again on every toggle
    auto flatten = [&] {
        rows.clear();
        for (int i = 0; i < int(nodes.size()); ++i) {
            bool shown = true;
            for (int p = nodes[size_t(i)].Parent; p >= 0 && shown; p = nodes[size_t(p)].Parent)
                shown = nodes[size_t(p)].Open;
            if (shown)
                rows.push_back(i);
        }
    };
    flatten();
    auto frame = [&](bool open) {
        nodes[0].Open = open;
        flatten();
        imgui.Frame(
            "tree",
            [&] {
                ImGuiListClipper clipper;
                clipper.Begin(int(rows.size()));
                while (clipper.Step())
                    for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
                        TBenchNode& n = nodes[size_t(rows[size_t(r)])];
                        ImGui::SetCursorPosX(8.0f + 16.0f * float(n.Level));
                        ImGui::SetNextItemOpen(n.Open);
                        ImGuiTreeNodeFlags f = ImGuiTreeNodeFlags_NoTreePushOnOpen;
                        if (n.Level == 2)
                            f |= ImGuiTreeNodeFlags_Leaf;
                        ImGui::TreeNodeEx(n.Label.c_str(), f);
                    }
            },
            ImGuiWindowFlags_NoMove);
    };
    for (int i = 0; i < 3; ++i)
        frame(true);
    for (auto _ : state) {
        frame(false);
        frame(true);
    }
    state.counters["nodes"] = double(nodes.size());
}

BENCHMARK(BM_TreeToggleRootOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeToggleRootImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeToggleFloorEmptyList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
