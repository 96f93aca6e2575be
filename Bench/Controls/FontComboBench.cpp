// The font drop-down: its rows (each a family name and a sample word drawn in the family) over
// 2,040 families, the fixture fonts repeated under distinct names that fontconfig aliases to
// them, scrolled one page and repainted on the GL drawer; against Dear ImGui drawing the same
// rows (a selectable name and the sample in a font of the same file loaded into its atlas)
// through its list clipper, SDL2 and OpenGL 3 back ends, in a window of the same size. The floor
// scrolls an empty content of the list's size; a second floor shows the list's own share: plain
// text rows of the names. Beside the times: the time to open the list
// (entries and rows made). Run on an X server (RunOnXvfb.sh "-screen 0 1024x768x24",
// SDL_VIDEODRIVER=x11).
#include "ControlsSeam.h"
#include "FTFaces.h"
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxComboFontHelper.h"
#include "qxDrawFrameForm.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kFontW = 420, kFontH = 600;
constexpr int32_t kFontRows = 2040;

struct TBenchFamily {
    std::string Name;  // as listed
    std::string Real;  // the fixture family it stands for
    std::string Path;  // its file
};

// The fixture families ImGui can load too (plain outline files), repeated under distinct names
// aliased to them, once per run.
const std::vector<TBenchFamily>& BenchFamilies()
{
    static std::vector<TBenchFamily> rows;
    if (!rows.empty())
        return rows;
    std::vector<TBenchFamily> real;
    for (const ftfaces::TFamilyEntry& f : ftfaces::InstalledFamilies()) {
        const ftfaces::TFaceFile* face = ftfaces::ResolveFace(f.Name, 0);
        const std::string name = UnicodeToUTF8(f.Name);
        if (!face || !face->Outline || face->Path.size() < 4 ||
            face->Path.substr(face->Path.size() - 4) != ".ttf" || name.find("Emoji") != std::string::npos)
            continue;
        // Both sides draw the sample word in the family itself: only families that have it.
        bool covers = face->Charset != nullptr;
        for (const char c : std::string("NameSpl0123456789 "))
            covers = covers && FcCharSetHasChar(face->Charset, FcChar32(c));
        if (!covers)
            continue;
        real.push_back({name, name, face->Path});
    }
    if (real.empty())
        return rows;
    std::string xml = "<?xml version=\"1.0\"?><fontconfig>";
    for (int32_t i = 0; i < kFontRows; ++i) {
        const TBenchFamily& r = real[size_t(i) % real.size()];
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " %04d", i + 1);
        rows.push_back({r.Real + suffix, r.Real, r.Path});
        xml += "<alias binding=\"same\"><family>" + rows.back().Name + "</family><prefer><family>" +
               r.Real + "</family></prefer></alias>";
    }
    xml += "</fontconfig>";
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(xml.c_str()),
                                   FcTrue);
    return rows;
}

// withRows false: the floor, the same box scrolling an empty content of the list's size.
// namesOnly: the list's own share, plain text rows of the names (no samples, no font rows).
void RunFontList(benchmark::State& state, bool withRows, bool namesOnly = false)
{
    bench::TGlFormBench b(kFontW, kFontH);  // unpaced, as the peer presents
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    const std::vector<TBenchFamily>& families = BenchFamilies();
    if (families.empty()) {
        state.SkipWithError("no fixture fonts");
        return;
    }
    std::vector<UnicodeString> names;
    for (const TBenchFamily& f : families)
        names.push_back(UTF8ToUnicode(f.Name));
    // The controls seam as installed, the font list's source the fixture families.
    TControlsSeam seam = ControlsSeam().Get();
    seam.FontSourceFactory = [&names](int32_t) { return New<TFontSource>(names); };
    TSeamScope<TControlsSeam> fonts(ControlsSeam(), std::move(seam));
    {
        bench::TBenchRoot* root = b.Root.Get();
        TFrameButton* button = FrameButtonFactory(root->CreateChildFrame(), u"font");
        button->SetBoundsRect({0, 0, 10, 10});
        button->SetVisible(false);
        TFontComboHelper* helper = AttachFontComboToButton(button, true);
        // The drop-down's list box, filled as opening the list fills it.
        TFrameListBox* box = CreateFrameListBox(root, u"fonts");
        box->ListFillsContent = true;
        box->SetBoundsRect({0, 0, kFontW, kFontH});
        const auto t0 = std::chrono::steady_clock::now();
        int32_t rowHeight = 22;
        if (withRows && namesOnly) {
            box->List->BeginUpdate();
            for (const UnicodeString& name : names)
                box->List->AddTextItem(name);
            box->List->EndUpdate();
            rowHeight = box->List->GetItem(0)->Height();
        } else if (withRows) {
            int32_t recentRows = 0;
            helper->Items = FontListEntries(helper->FontSource->Wait(), RecentFonts(), recentRows);
            box->List->BeginUpdate();
            for (int32_t i = 0; i < int32_t(helper->Items.size()); ++i)
                helper->ItemFactory(box->List, i, helper->Items[size_t(i)]);
            box->List->EndUpdate();
            rowHeight = box->List->GetItem(0)->Height();
        } else {
            box->List->SetVisible(false);
            box->Content->SetSize(kFontW, kFontRows * rowHeight);
        }
        const double openMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!b.Show()) {
            state.SkipWithError("the form did not show");
            return;
        }
        const int32_t page = box->Viewport->Height();
        const int32_t range = box->Content->Height() - page;
        b.PageThrough(
            state, page, range, [&](int32_t at) { box->Content->SetPosition(0, -at); },
            withRows ? "KOV_BENCH_FONTS_SHOT" : "KOV_BENCH_FONTS_SHOT_FLOOR");
        state.counters["rows"] = double(families.size());
        state.counters["row_px"] = rowHeight;
        if (withRows)
            state.counters["open_ms"] = openMs;
        box->List->BeginUpdate();
        for (int32_t i = box->List->GetCount() - 1; i >= 0; --i)
            Free(box->List->GetItem(i));
        box->List->EndUpdate();
    }
}

void BM_FontListPageOnGlDrawer(benchmark::State& state)
{
    RunFontList(state, true);
}

void BM_FontListFloorEmptyContent(benchmark::State& state)
{
    RunFontList(state, false);
}

void BM_FontListFloorNamesOnly(benchmark::State& state)
{
    RunFontList(state, true, true);
}

void BM_FontListPeerImGuiClipper(benchmark::State& state)
{
    const std::vector<TBenchFamily>& families = BenchFamilies();
    bench::TPeerGlWindow w("imgui-fonts", kFontW, kFontH, 0);
    if (w.Error() || families.empty()) {
        state.SkipWithError(w.Error() ? w.Error() : "no fixture fonts");
        return;
    }
    bench::TImGuiPeer imgui(w);
    // The names in the interface font of our side (its default family at 9 points), then one
    // atlas font per fixture file, at the row's height.
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    if (const ftfaces::TFaceFile* ui = ftfaces::ResolveFace(u"", 0))
        io.Fonts->AddFontFromFileTTF(ui->Path.c_str(), 12.0f);
    else
        io.Fonts->AddFontDefault();
    std::vector<std::string> paths;
    std::vector<ImFont*> fonts;
    std::vector<int> fontOf;
    for (const TBenchFamily& f : families) {
        size_t k = 0;
        while (k < paths.size() && paths[k] != f.Path)
            ++k;
        if (k == paths.size()) {
            paths.push_back(f.Path);
            fonts.push_back(io.Fonts->AddFontFromFileTTF(f.Path.c_str(), 22.0f));
        }
        fontOf.push_back(int(k));
    }
    io.Fonts->Build();
    for (ImFont*& font : fonts)
        if (font && !font->IsLoaded())
            font = nullptr;  // a file its rasterizer refused: the row's sample in the default
    int focused = 0;
    imgui.PageThrough(state, "fonts", [&] {
        ImGuiListClipper clipper;
        clipper.Begin(int(families.size()), 22.0f + ImGui::GetStyle().ItemSpacing.y);
        const float right = ImGui::GetWindowContentRegionMax().x;
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(families[size_t(i)].Name.c_str(), focused == i, 0,
                                      {0, 22.0f}))
                    focused = i;
                ImGui::SameLine(right - 88.0f);
                ImFont* font = fonts[size_t(fontOf[size_t(i)])];
                if (font)
                    ImGui::PushFont(font);
                ImGui::TextUnformatted("Sample");
                if (font)
                    ImGui::PopFont();
                ImGui::PopID();
            }
    });
    bench::TGlFormBench::Shot("KOV_BENCH_FONTS_SHOT_IMGUI");
    state.counters["rows"] = double(families.size());
    state.counters["fonts"] = double(paths.size());
}

BENCHMARK(BM_FontListPageOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FontListPeerImGuiClipper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FontListFloorNamesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FontListFloorEmptyContent)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
