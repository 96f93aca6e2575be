// The show timeline with 2,000 slides and 200 music clips on the GL drawer: the track rebuilt
// and repainted after one slide's duration changes (one undo state, as a drag applies it), and
// scrolled one page with every thumbnail already made; against Dear ImGui drawing the same
// slide rectangles, number labels, captions and a thumbnail image per slide (the visible ones,
// found from the offset as its clipper finds rows) on its SDL2 and OpenGL 3 back ends in a
// window of the same size. Run on an X server (RunOnXvfb.sh "-screen 0 1024x768x24",
// SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovUndo.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovTimeline.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kW = 1000, kH = 400;
// Both tracks cover the same length: 2,000 slides of 3000 ms and 200 clips 30000 ms apart each
// come to 6,000,000 ms.
constexpr int32_t kSlides = 2000, kClips = 200;
constexpr int32_t kSlideMs = 3000;
constexpr double kScale = 0.04;  // 120 pixels a slide

// Writes the project as text and loads it through the project reader. The load results are not
// looked at here; the caller compares the slide count instead.
TRef<TKovProject> BigProject()
{
    std::string t = "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                    "minorversion=34\ntype=save\nopt_scr_width=160\n"
                    "opt_scr_height=90\nobject Music:Music\n object T:TMusicTrack\n";
    // Clips start every 30000 ms and last 28000, which leaves a gap of 2000 between neighbours.
    for (int32_t c = 0; c < kClips; ++c)
        t += "  object I:TMusicItem\n   FileName=clip" + std::to_string(c) +
             ".wav\n   StartTime=" + std::to_string(c * 30000) + "\n   Duration=28000\n  end\n";
    t += " end\nend\n[Times]\nopt_slidescount=" + std::to_string(kSlides) + "\n";
    for (int32_t i = 1; i <= kSlides; ++i)
        t += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * kSlideMs) + "\n";
    for (int32_t i = 1; i <= kSlides; ++i)
        t += "[Slide" + std::to_string(i) + "]\nbstyle=1\nSlideID=Slide " + std::to_string(i) +
             "\n";
    auto p = New<TKovProject>();
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(t.data()), t.size()), int32_t(t.size()));
    s->SetPosition(0);
    auto ini = New<TIniFile>();
    ini->LoadFromStream(s.Get());
    LoadProjectIni(ini.Get(), p.Get());
    // SetUndo hands back an object that is the caller's to free, so the call is wrapped in Free.
    Free(p->SetUndo(new TKovUndo(p.Get())));
    // Saves a state of the loaded project before any edit, so that later states have one to
    // follow.
    p->Undo->SaveState();
    return p;
}

TRef<TImage> Thumbnail()
{
    auto b = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(160, 90, A8R8G8B8));
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 160; ++x) {
            // Bytes lie in the order blue, green, red, alpha. The largest values are 159 and 178,
            // so neither ramp wraps, and alpha 255 makes the picture opaque.
            uint8_t* q = b->Row(y) + x * 4;
            q[0] = uint8_t(x), q[1] = uint8_t(y * 2), q[2] = 180, q[3] = 255;
        }
    return CreateImageFromBitmap(b.Get(), true, u"thumb");
}

// Arg 0: a page scroll; arg 1: a slide edit (the rebuild) and its repaint.
void BM_ShowTimelineOnGlDrawer(benchmark::State& state)
{
    bench::TGlFormBench b(kW, kH, false);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    TRef<TKovProject> project = BigProject();
    // Also catches a text that failed to parse, which would otherwise be timed as a nearly empty
    // timeline.
    if (project->Slides->GetCount() != kSlides) {
        state.SkipWithError("the project did not load");
        return;
    }
    TRef<TImage> thumb = Thumbnail();
    {
        TKovTimeline* tl = CreateKovTimeline(b.Root.Get());
        tl->SetBoundsRect({0, 0, kW, kH});
        // Every slide gets the same ready image, so no thumbnail rendering enters the timing. The
        // callback returns a bare pointer; thumb keeps the image alive.
        tl->ThumbnailSource = [&](int32_t) { return thumb.Get(); };
        tl->SetProject(project.Get());
        tl->SetScale(kScale);
        if (!b.Show()) {
            state.SkipWithError("the form did not show");
            return;
        }
        const int32_t page = tl->Viewport->Width();
        // The farthest offset at which a full page still fits: content width less the visible
        // width.
        const int32_t range = tl->Content->Width() - page;
        if (state.range(0) == 0) {
            b.PageThrough(state, page, range, [&](int32_t at) { tl->SetScrollOffset(at); },
                          "KOV_BENCH_SHOT_SHOWTIMELINE");
        } else {
            int32_t k = 0;
            for (auto _ : state) {
                // The update bracket holds the duration change and the rebuild it triggers
                // together as one update of the form.
                b.Form->BeginUpdate();
                // A slide in the middle of the show, so the 999 slides after it have to move as
                // well.
                TSlide* s = project->Slides->GetItem(1000);
                // The duration alternates, 3500 on odd passes and 3000 on even ones, so every
                // iteration makes a real change and the show does not keep growing.
                s->SetDuration(kSlideMs + (++k & 1) * 500);
                // Names the same index as the slide edited above, and comes before SaveState,
                // which records the marked change.
                project->Undo->MarkSlideChanged(1000);
                project->Undo->SaveState();  // the timeline rebuilds from the event
                b.Form->EndUpdate();
            }
        }
        // The project is declared after b and so is released before it, while the timeline belongs
        // to b's form. Letting go of the project here keeps the timeline from outliving what it
        // points to.
        tl->SetProject(nullptr);
        state.counters["slides"] = kSlides;
    }
}

void BM_ShowTimelineImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kW, kH, 0);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    std::vector<std::string> labels, captions;
    // The strings are made ahead, so the timed frames draw text but do not format it.
    for (int32_t i = 0; i < kSlides; ++i) {
        labels.push_back(std::to_string(i + 1));
        captions.push_back("Slide " + std::to_string(i + 1));
    }
    // At 0.04 pixels a millisecond a slide is 120 pixels wide, the whole track 240001, and a clip
    // 1120 wide in steps of 1200.
    const float slideW = float(kSlideMs * kScale);
    const float total = slideW * kSlides + 1;
    const float clipX = float(30000 * kScale), clipW = float(28000 * kScale);
    // Lives outside the frame lambda, because each frame leaves it one page further for the next.
    float offset = 0;
    auto frame = [&] {
        imgui.Frame("timeline", [&] {
            ImDrawList* dl = ImGui::GetWindowDrawList();
            const ImVec2 o = ImGui::GetCursorScreenPos();
            const float page = ImGui::GetContentRegionAvail().x;
            const ImTextureID tex = ImGui::GetIO().Fonts->TexID;  // a real texture per thumbnail
            const float top = o.y + 20, h = 70;
            // Starts one slide before the first visible one and never below 0: offset 1000 gives
            // 8, less 1 is 7. The break at the right edge ends the loop, so a frame costs the
            // visible slides and not all 2,000.
            for (int32_t i = std::max(0, int32_t(offset / slideW) - 1); i < kSlides; ++i) {
                const float x = o.x + i * slideW - offset;
                if (x > o.x + page)
                    break;
                // One pixel wider than the step, so neighbouring slides share their border column.
                dl->AddRectFilled({x, top}, {x + slideW + 1, top + h}, IM_COL32(140, 170, 210, 255));
                dl->AddRect({x, top}, {x + slideW + 1, top + h}, IM_COL32(64, 128, 240, 255));
                dl->AddImage(tex, {x + 2, top + 2}, {x + 2 + h * 16 / 9, top + h - 2});
                dl->AddText({x + h * 16 / 9 + 6, top + 3}, IM_COL32(0, 0, 0, 255),
                            captions[size_t(i)].c_str());
                dl->AddRectFilled({x, top - 16}, {x + 18, top - 2}, IM_COL32(200, 210, 230, 200));
                dl->AddText({x + 3, top - 16}, IM_COL32(0, 0, 0, 255), labels[size_t(i)].c_str());
            }
            // The same search by the clip step: offset 2500 gives 2, less 1 is 1.
            for (int32_t c = std::max(0, int32_t(offset / clipX) - 1); c < kClips; ++c) {
                const float x = o.x + c * clipX - offset;
                if (x > o.x + page)
                    break;
                dl->AddRectFilled({x, top + h + 4}, {x + clipW, top + h + 60},
                                  IM_COL32(166, 220, 191, 255));
            }
            // Moves on only after drawing. When less than a full page is left the offset returns
            // to 0, so any number of iterations can run.
            offset += page;
            if (offset > total - page)
                offset = 0;
        });
    };
    // Untimed frames let first-use work such as window setup pass before the measuring starts;
    // they also move the offset three pages on.
    for (int i = 0; i < 3; ++i)
        frame();
    for (auto _ : state)
        frame();
    bench::TGlFormBench::Shot("KOV_BENCH_SHOT_SHOWTIMELINE_IMGUI");
    state.counters["slides"] = kSlides;
}

// Wall time, since waiting for the graphics side to draw and present does not show as processor
// time of this thread.
BENCHMARK(BM_ShowTimelineOnGlDrawer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowTimelineImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
