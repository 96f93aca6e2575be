// The Styles page's lists and picture strip. Lists: 2,000 styles in 40 categories; each
// iteration activates the next category (its 50 entries filled), filters every store's styles by
// a word of their names (tabs and entries hidden) and shows the list's first or second page, one
// repaint of the GL form; the peer is Dear ImGui drawing the same tabs and rows (the rows through
// its list clipper) after the same match over all 2,000 names, one frame; the floor is the page
// only scrolled, one repaint with nothing to fill or filter. Strip: 200 pictures
// given to the strip and every thumbnail made (on the image pool's worker, delivered to the
// items), against one vipsthumbnail process making the same 200. Run on an X server
// (RunOnXvfb.sh "-screen 0 1024x768x24", SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "StylePageCategoryList.h"
#include "StylePageHelper.h"
#include "StylePageStrip.h"
#include "StylePageStyleList.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxListItemSearchHelper.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace kov;
namespace fs = std::filesystem;

constexpr int32_t kW = 800, kH = 600;
constexpr int kStyles = 2000, kCategories = 40, kPictures = 200;
const char* const kWords[] = {"sea", "forest", "sky", "city", "snow", "desert", "river", "night"};

std::string StyleGuid(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "{5A1D%04X-0000-4000-8000-000000000000}", n);
    return text;
}
std::string StyleName(int n)
{
    return "Style " + std::to_string(n) + " " + kWords[(n * 3 + n / 40) % 8];
}
std::string StyleCategory(int n) { return "Category " + std::to_string(n % kCategories); }

// A user store of the 2,000 styles (index entries and placeholder files), made once.
const fs::path& StoreFolder()
{
    static const fs::path folder = [] {
        const fs::path root = fs::temp_directory_path() / "kov-bench-stylepage";
        fs::remove_all(root);
        const fs::path store = root / "Slide Styles";
        std::string index;
        for (int n = 0; n < kStyles; ++n) {
            const fs::path dir = store / StyleGuid(n);
            fs::create_directories(dir);
            std::ofstream(dir / "style.xml") << "<template/>";
            std::ofstream(dir / "source.kov") << "";
            index += "[" + StyleGuid(n) + "]\r\nfilename=" + (dir / "style.xml").string() +
                     "\r\nname=" + StyleName(n) + "\r\nGUID=" + StyleGuid(n) + "\r\nsubtype=" +
                     StyleCategory(n) + "\r\nauthor=A\r\naspect=4:3\r\ncount=" +
                     std::to_string(1 + n % 5) + "\r\nfixed=0\r\n";
        }
        std::ofstream(store / "styles.ini", std::ios::binary) << index;
        return root;
    }();
    return folder;
}

// fill: each iteration activates the next category and filters as above; without it the page
// only scrolls between the first and the second page of one unfiltered category: the floor,
// the GL form's repaint of the page with nothing to fill.
void StyleListOnGlDrawer(benchmark::State& state, bool fill)
{
    const std::string index = (StoreFolder() / "Slide Styles" / "styles.ini").string();
    bench::TGlFormBench b(kW, kH);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    SearchSettingsStore = nullptr;
    {
        TFramePanel* host = CreateFramePanel(b.Root->CreateChildFrame(), u"host");
        host->SetBoundsRect({0, 0, kW, kH});
        auto page = New<TFrameStyleHelper>(host, UnicodeString(), UTF8ToUnicode(index), u"", u"");
        page->ShowPreviews = false;
        if (!b.Show()) {
            state.SkipWithError("the form did not show");
            return;
        }
        int64_t i = 0;
        auto step = [&] {
            const int c = int(i % kCategories);
            b.Form->BeginUpdate();
            if (fill || i == 0) {
                page->CategoryPanel->SelectCategory(
                    UTF8ToUnicode("Category " + std::to_string(fill ? c : 0)),
                    page->UserStore.Get());
                if (fill)
                    page->ApplyStyleFilter(UTF8ToUnicode(kWords[i % 8]), sfName, {});
            }
            TFrameListBox* box = page->StylePanel->ListBox;
            const int32_t range = std::max(0, box->Content->Height() - box->Viewport->Height());
            const int32_t y = std::min(range, int32_t(i % 2) * box->Viewport->Height());
            box->Content->SetPosition(0, -y);
            b.Form->EndUpdate();
            ++i;
        };
        for (int w = 0; w < 3; ++w) {
            step();
            b.App->ProcessMessages(0, 0);
        }
        const int32_t before = b.Form->RepaintCount;
        for (auto _ : state)
            step();
        bench::TGlFormBench::Shot("KOV_BENCH_SHOT");
        if (b.Form->RepaintCount - before != int32_t(state.iterations()))
            state.SkipWithError("not one repaint per iteration");
        state.counters["styles"] = kStyles;
        page->ApplyStyleFilter(u"", sfName, {});
        page.Reset();
    }
}

void BM_StyleListFillFilterPageOnGlDrawer(benchmark::State& state)
{
    StyleListOnGlDrawer(state, true);
}
void BM_StyleListScrollOnlyOnGlDrawer(benchmark::State& state)
{
    StyleListOnGlDrawer(state, false);
}

void BM_StyleListClipperImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kW, kH, 0);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    struct TRow {
        std::string Name, Folded, Count;
        int Category;
    };
    std::vector<TRow> rows;
    for (int n = 0; n < kStyles; ++n) {
        TRow r{StyleName(n), StyleName(n), std::to_string(1 + n % 5) + " pictures",
               n % kCategories};
        std::transform(r.Folded.begin(), r.Folded.end(), r.Folded.begin(),
                       [](unsigned char ch) { return char(std::tolower(ch)); });
        rows.push_back(std::move(r));
    }
    std::vector<std::string> categories;
    for (int c = 0; c < kCategories; ++c)
        categories.push_back("Category " + std::to_string(c));
    int64_t i = 0;
    int selected = 0;
    auto frame = [&] {
        const int active = int(i % kCategories);
        const std::string query = kWords[i % 8];
        // The same match as the page's: every style of every category.
        std::vector<char> shownCategory(size_t(kCategories), 0);
        std::vector<int> shownRows;
        for (int n = 0; n < kStyles; ++n) {
            if (rows[size_t(n)].Folded.find(query) == std::string::npos)
                continue;
            shownCategory[size_t(rows[size_t(n)].Category)] = 1;
            if (rows[size_t(n)].Category == active)
                shownRows.push_back(n);
        }
        imgui.Frame("styles", [&] {
            ImGui::BeginChild("tabs", ImVec2(140, 0), true);
            for (int c = 0; c < kCategories; ++c)
                if (shownCategory[size_t(c)])
                    ImGui::Selectable(categories[size_t(c)].c_str(), c == active);
            ImGui::EndChild();
            ImGui::SameLine();
            ImGui::BeginChild("list", ImVec2(200, 0), true);
            ImGui::SetScrollY(float(i % 2) * ImGui::GetWindowHeight());
            ImGuiListClipper clipper;
            clipper.Begin(int(shownRows.size()));
            while (clipper.Step())
                for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k) {
                    const TRow& r = rows[size_t(shownRows[size_t(k)])];
                    if (ImGui::Selectable(r.Name.c_str(), selected == k))
                        selected = k;
                    ImGui::SameLine(120);
                    ImGui::TextUnformatted(r.Count.c_str());
                }
            ImGui::EndChild();
        });
        ++i;
    };
    for (int k = 0; k < 3; ++k)
        frame();
    for (auto _ : state)
        frame();
    bench::TGlFormBench::Shot("KOV_BENCH_SHOT_IMGUI");
    state.counters["styles"] = kStyles;
}

// 200 copies of one 640 x 480 JPEG (both sides decode each file).
const std::vector<std::string>& StripPictures()
{
    static const std::vector<std::string> files = [] {
        const fs::path dir = StoreFolder() / "pictures";
        fs::create_directories(dir);
        const fs::path first = dir / "p000.jpg";
        std::system(("convert -size 640x480 plasma:red-blue '" + first.string() + "'").c_str());
        std::vector<std::string> names;
        for (int n = 0; n < kPictures; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "p%03d.jpg", n);
            if (n > 0)
                fs::copy_file(first, dir / name, fs::copy_options::overwrite_existing);
            names.push_back((dir / name).string());
        }
        return names;
    }();
    return files;
}

void BM_StripThumbnails(benchmark::State& state)
{
    const std::vector<std::string>& files = StripPictures();
    bench::TGlFormBench b(kW, 200);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    std::vector<UnicodeString> names;
    for (const std::string& f : files)
        names.push_back(UTF8ToUnicode(f));
    for (auto _ : state) {
        auto* view = HandToParent(new TFrameListViewEx(b.Root->CreateChildFrame()), u"strip");
        view->SetBoundsRect({0, 0, kW, 120});
        view->SetItemSize({128, 96});
        auto helper = New<TStyleListViewHelper>(view);
        helper->SetFiles(names);
        for (int32_t k = 0; k < view->GetCount(); ++k)
            if (TFrameSlideItemEx* item = helper->PictureItem(k))
                item->RequestImage(true);
        while (helper->ThumbnailsDelivered < kPictures) {
            SDL_WaitEventTimeout(nullptr, 1);
            b.Pump();
        }
        state.PauseTiming();
        view->RemoveTag(helper.Get());
        helper.Reset();
        Free(view);
        b.Pump();
        state.ResumeTiming();
    }
    state.counters["pictures"] = kPictures;
}

void BM_StripThumbnailsVips(benchmark::State& state)
{
    const std::vector<std::string>& files = StripPictures();
    const fs::path out = StoreFolder() / "vips";
    fs::create_directories(out);
    std::string command = "vipsthumbnail --size 128x96 -o '" + (out / "%s.jpg").string() + "'";
    for (const std::string& f : files)
        command += " '" + f + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    state.counters["pictures"] = kPictures;
}

BENCHMARK(BM_StyleListFillFilterPageOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StyleListScrollOnlyOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StyleListClipperImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StripThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_StripThumbnailsVips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
