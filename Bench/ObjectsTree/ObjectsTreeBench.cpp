// The object editor's objects tree: 5,000 objects (50 groups of 99 boxes and the groups), all
// expanded, scrolled a page at a time and repainted on the GL drawer, against Dear ImGui's tree
// nodes with its list clipper over the same rows on its SDL2 and OpenGL 3 back ends in a window
// of the same size. Run on an X server (RunOnXvfb.sh "-screen 0 1024x768x24",
// SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxDrawFrameForm.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameScrollBox.h"
#include "qxIni.h"
#include "qxKovObjectProps.h"
#include "qxKovObjectsTree.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <string>
#include <vector>

namespace {

using namespace kov;

// Builds an INI text of nested objects, loads it and scrolls the resulting tree page by page, then
// does the same with a flat list of labels drawn as ImGui tree nodes. TreeText feeds LoadText,
// whose document fills the properties that the tree shows, while the peer makes its labels
// directly from the same two constants. Both runs report a rows counter, so a difference in
// content shows beside the times. A change of naming or order in one half needs the same change in
// the other.
constexpr int32_t kW = 400, kH = 600;
constexpr int32_t kGroups = 50, kLeaves = 99;

// One counter runs through groups and boxes, so names and GUIDs stay unique: Group0 holds Box1 to
// Box99 and the next group is Group100. That gives 50 x 100 = 5,000 objects below Root.
std::string TreeText()
{
    std::string s = "[Slide1]\r\nobject Container:Root\r\n";
    int32_t n = 0;
    for (int32_t g = 0; g < kGroups; ++g) {
        s += "object Group" + std::to_string(n) + ":Frame\r\nGUID={" + std::to_string(n) +
             "}\r\n";
        ++n;
        for (int32_t l = 0; l < kLeaves; ++l, ++n)
            s += "object Box" + std::to_string(n) + ":Box\r\nGUID={" + std::to_string(n) +
                 "}\r\nend\r\n";
        s += "end\r\n";
    }
    return s + "end\r\n";
}

TRef<TIniFile> LoadText(const std::string& text)
{
    auto doc = New<TIniFile>();
    auto stream = New<TMemoryStream>();
    stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                           text.size()),
                  int32_t(text.size()));
    // Writing leaves the position at the end, so the load would find nothing to read without this
    // rewind.
    stream->SetPosition(0);
    doc->LoadFromStream(stream.Get());
    return doc;
}

void BM_ObjectsTreePageOnGlDrawer(benchmark::State& state)
{
    bench::TGlFormBench b(kW, kH, false);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    TRef<TIniFile> doc = LoadText(TreeText());
    TIniSection* section = TIniFile::FindSection(doc.Get(), u"Slide1");
    auto props = New<TKovObjectProps>();
    props->LoadFromNode(section ? section->GetFirstObject() : nullptr, TKovSlideTimes{});
    {
        TKovObjectTree* tree = CreateObjectTree(b.Root.Get());
        tree->ListFillsContent = true;
        tree->SetBoundsRect({0, 0, kW, kH});
        tree->SetRoot(props.Get());
        if (!b.Show()) {
            state.SkipWithError("the form did not show");
            return;
        }
        // Read after Show, once the form is up. The range is the last offset that still fills a
        // page: content of 1,000 in a view of 600 gives 400.
        const int32_t page = tree->Viewport->Height();
        const int32_t range = tree->Content->Height() - page;
        b.PageThrough(state, page, range,
                      [&](int32_t at) { tree->Content->SetPosition(0, -at); },
                      "KOV_BENCH_SHOT");
        state.counters["rows"] = tree->List->GetCount();
        // Props is declared after the form and so is released before it; the tree lets go of it
        // while both still exist.
        tree->SetRoot(nullptr);
    }
}

void BM_ObjectsTreeImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kW, kH, 0);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    struct TRow {
        std::string Label;
        int Level;
    };
    // Rows as the objects tree lists them: the last group first, its last child first.
    std::vector<TRow> rows;
    for (int32_t g = kGroups - 1; g >= 0; --g) {
        // For g = 49 this is 4900, so the list opens with Group4900, Box4999, Box4998.
        const int32_t first = g * (kLeaves + 1);
        rows.push_back({"Group" + std::to_string(first), 0});
        for (int32_t l = kLeaves; l >= 1; --l)
            rows.push_back({"Box" + std::to_string(first + l), 1});
    }
    imgui.PageThrough(state, "tree", [&] {
        ImGuiListClipper clipper;
        clipper.Begin(int(rows.size()));
        while (clipper.Step())
            for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
                const TRow& n = rows[size_t(r)];
                // Nothing is pushed on the tree stack, so the indent is set by hand: 8 for groups,
                // 20 for boxes.
                ImGui::SetCursorPosX(8.0f + 12.0f * float(n.Level));
                ImGui::SetNextItemOpen(true);
                // With this flag an open node needs no TreePop, which lets the clipper start in
                // the middle of a group.
                ImGuiTreeNodeFlags f = ImGuiTreeNodeFlags_NoTreePushOnOpen;
                if (n.Level == 1)
                    f |= ImGuiTreeNodeFlags_Leaf;
                ImGui::TreeNodeEx(n.Label.c_str(), f);
            }
    });
    bench::TGlFormBench::Shot("KOV_BENCH_SHOT_IMGUI");
    state.counters["rows"] = double(rows.size());
}

BENCHMARK(BM_ObjectsTreePageOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ObjectsTreeImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
