// The track list of the timeline: 20 rows of 500 captioned clips scrolled one page sideways and
// repainted on the GL drawer, against Dear ImGui drawing the same rectangles and texts (its
// draw list, the clips of each row cut to the visible ones from the offset, as its clipper
// cuts rows) on its SDL2 and OpenGL 3 back ends in a window of the same size. Run on an X
// server (RunOnXvfb.sh "-screen 0 1024x768x24", SDL_VIDEODRIVER=x11). Our rows run with and
// without captions: every page shows captions never drawn before, whose text images are made
// at their first paint.
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxControlsCommon.h"
#include "qxFrameTrackList.h"
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kW = 1000, kH = 740;
constexpr int32_t kRows = 20, kClips = 500, kRowHeight = 36;
constexpr double kClipMs = 4000, kScale = 0.03;  // 120 pixels a clip

void BM_TrackListPageOnGlDrawer(benchmark::State& state)
{
    bench::TGlFormBench b(kW, kH, false);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    {
        TFrameTrackList* list = CreateFrameTrackList(b.Root.Get(), u"tracks");
        list->SetBoundsRect({0, 0, kW, kH});
        list->Duration = kClips * kClipMs;
        for (int32_t r = 0; r < kRows; ++r) {
            auto* t = HandToParent(new TFrameTrack(list), u"");
            t->SetHeight(kRowHeight);
            for (int32_t c = 0; c < kClips; ++c) {
                auto* item = HandToParent(new TTrackItem(t), u"");
                item->StartTime = c * kClipMs;
                item->Duration = kClipMs;
                if (state.range(0))
                    item->SetCaption(u"Clip " + IntToStr(c));
                t->InsertItem(c, item);
            }
            list->InsertTrack(r, t);
        }
        list->SetScale(kScale);
        if (!b.Show()) {
            state.SkipWithError("the form did not show");
            return;
        }
        const int32_t page = list->Viewport->Width();
        const int32_t range = list->Content->Width() - page;
        b.PageThrough(
            state, page, range,
            [&](int32_t at) { list->Content->SetPosition(-at, list->Content->GetPosition().Y); },
            "KOV_BENCH_SHOT_TRACKS");
        state.counters["clips"] = kRows * kClips;
    }
}

void BM_TrackClipsImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kW, kH, 0);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    std::vector<std::string> captions;
    for (int32_t c = 0; c < kClips; ++c)
        captions.push_back("Clip " + std::to_string(c));
    const float clipW = float(kClipMs * kScale);
    const float total = clipW * kClips + 1;
    float offset = 0;
    auto frame = [&] {
        imgui.Frame("tracks", [&] {
            ImDrawList* dl = ImGui::GetWindowDrawList();
            const ImVec2 o = ImGui::GetCursorScreenPos();
            const float page = ImGui::GetContentRegionAvail().x;
            for (int32_t r = 0; r < kRows; ++r) {
                const float y = o.y + float(r * kRowHeight) + 3;
                // The visible clips only: the first whose right edge is past the offset.
                int32_t first = std::max(0, int32_t(offset / clipW) - 1);
                for (int32_t c = first; c < kClips; ++c) {
                    const float x = o.x + c * clipW - offset;
                    if (x > o.x + page)
                        break;
                    dl->AddRectFilled({x, y}, {x + clipW + 1, y + kRowHeight - 3},
                                      IM_COL32(122, 159, 203, 110), 1.0f);
                    dl->AddRect({x, y}, {x + clipW + 1, y + kRowHeight - 3},
                                IM_COL32(122, 159, 203, 255), 1.0f);
                    dl->AddText({std::max(x, o.x) + 2, y}, IM_COL32(0, 0, 0, 255),
                                captions[size_t(c)].c_str());
                }
            }
            offset += page;
            if (offset > total - page)
                offset = 0;
        });
    };
    for (int i = 0; i < 3; ++i)
        frame();
    for (auto _ : state)
        frame();
    bench::TGlFormBench::Shot("KOV_BENCH_SHOT_TRACKS_IMGUI");
    state.counters["clips"] = kRows * kClips;
}

// Arg 1: captioned clips (as the peer); arg 0: bodies only.
BENCHMARK(BM_TrackListPageOnGlDrawer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrackClipsImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
