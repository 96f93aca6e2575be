// The soundtrack playlist with 50 tracks of 10 items on the GL drawer: one item deleted, the rows
// rebuilt and the form repainted; against Dear ImGui drawing the same 550 rows (caption, time
// text, link badge and number, header rows in bold) on its SDL2 and OpenGL 3 back ends in a
// window of the same size. Run on an X server (RunOnXvfb.sh "-screen 0 1024x768x24",
// SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "KovProject.h"
#include "qxIni.h"
#include "qxKovAudioList.h"
#include "qxStream.h"
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <string>
#include <vector>

namespace {

using namespace kov;

// Compares the cost of one deletion in a list of 50 * (10 + 1) = 550 rows on two user interfaces.
// One side builds a project from ini text, loads it into the real page and then deletes through
// the page's own selection. The peer keeps a plain vector of rows, erases one element and draws
// the list again. Both sides refill once they fall below 510 rows, so the list stays near its full
// length during a run.
constexpr int32_t kW = 900, kH = 600;
constexpr int32_t kTracks = 50, kItems = 10;

// Writes the tracks and items as ini text, parses it and copies the resulting objects into a new
// project.
TRef<TKovProject> PlaylistProject()
{
    auto p = New<TKovProject>();
    for (int32_t i = 0; i < 20; ++i)
        p->Slides->AddNew(false)->SetDuration(4000);
    std::string t = "[Main]\nobject Music:Music\n";
    for (int32_t tr = 0; tr < kTracks; ++tr) {
        t += "object T:TMusicTrack\n";
        for (int32_t i = 0; i < kItems; ++i)
            t += "object I:TMusicItem\nGUID={00000000-0000-0000-0000-" +
                 std::string(8, '0') + std::to_string(1000 + tr) + std::to_string(10 + i) +
                 "}\nFileName=/music/album " + std::to_string(tr) + "/song " +
                 std::to_string(i) + ".mp3\nDuration=" + std::to_string(60000 + i * 1000) +
                 "\nend\n";
        t += "end\n";
    }
    t += "end\n";
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(t.data()), t.size()), int32_t(t.size()));
    // Writing left the position at the end of the stream; the parser has to start at the
    // beginning.
    s->SetPosition(0);
    auto ini = New<TIniFile>();
    ini->LoadFromStream(s.Get());
    // Both names must match those written at the top of the text, because the results are used
    // directly.
    TIniObject* music = TIniFile::FindSection(ini.Get(), u"Main")->FindObject(u"Music");
    // Clones are added, so the parsed tree keeps its own objects while the loop walks it.
    for (TIniObject* o = music->GetFirstObject(); o; o = music->GetNextObject(o))
        p->GetMusicObject()->Add(o->Clone());
    return p;
}

void BM_PlaylistDeleteOnGlDrawer(benchmark::State& state)
{
    bench::TGlFormBench b(kW, kH, false);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    TRef<TKovProject> project = PlaylistProject();
    TFrameAudioList* page = CreateAudioListFrame(b.Root.Get(), u"audiolist");
    page->SetBoundsRect({0, 0, kW, kH});
    // The /music paths are made up, so lengths are answered here with 0 instead of coming from
    // real files.
    page->FileLengthHook = [](const UnicodeString&) { return 0; };
    page->LoadFromProject(project.Get());
    // The form is shown only when the row count is right, as the second test is skipped otherwise.
    if (page->RowCount() != kTracks * (kItems + 1) || !b.Show()) {
        state.SkipWithError("the page did not load or show");
        return;
    }
    for (auto _ : state) {
        // 550 - 40 = 510: the reload happens only now and then, with timing paused. Its messages
        // are processed before timing resumes, so they are not charged to the next deletion.
        if (page->RowCount() < kTracks * (kItems + 1) - 40) {
            state.PauseTiming();
            page->LoadFromProject(project.Get());
            b.App->ProcessMessages(0, 0);
            state.ResumeTiming();
        }
        b.Form->BeginUpdate();
        page->List->SetActiveControl(page->Row(2));
        // Sets the flag on every row, not just row 2, so that no earlier selection is deleted
        // along with it.
        for (int32_t i = 0; i < page->RowCount(); ++i)
            page->Row(i)->SetSelected(i == 2);
        page->DeleteSelection();
        b.Form->EndUpdate();
        // Stays inside the timed part so that the repaint after EndUpdate is measured too.
        b.App->ProcessMessages(0, 0);
    }
    bench::TGlFormBench::Shot("KOV_BENCH_SHOT_PLAYLIST");
    state.counters["rows"] = kTracks * (kItems + 1);
}

void BM_PlaylistImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kW, kH, 0);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    struct TRow {
        bool Header;
        std::string Caption, Time, Link;
    };
    std::vector<TRow> rows;
    // Item times run from 1:00 to 1:09, matching durations of 60000 to 69000 in the project; ten
    // of them add up to the header's 10:45. The "1:0" prefix holds only while kItems is at most
    // 10. Items 0, 3, 6 and 9 get the links 1, 4, 7 and 10.
    for (int32_t tr = 0; tr < kTracks; ++tr) {
        rows.push_back({true, "Track " + std::to_string(tr + 1), "10:45", ""});
        for (int32_t i = 0; i < kItems; ++i)
            rows.push_back({false, "song " + std::to_string(i) + ".mp3  /music/album " +
                                       std::to_string(tr),
                            "1:0" + std::to_string(i), i % 3 == 0 ? std::to_string(i + 1) : ""});
    }
    auto frame = [&] {
        imgui.Frame("playlist", [&] {
            ImDrawList* dl = ImGui::GetWindowDrawList();
            // Only rows in view are submitted: about 27 rows of 23 pixels fit in 600. The height
            // given here must agree with the Dummy below, or the scroll positions drift.
            ImGuiListClipper clipper;
            clipper.Begin(int(rows.size()), 23.0f);
            while (clipper.Step())
                for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
                    const TRow& row = rows[size_t(r)];
                    const ImVec2 o = ImGui::GetCursorScreenPos();
                    float x = o.x + (row.Header ? 4 : 14);
                    // A link moves the caption 40 pixels right, from 14 to 54 for an item, to
                    // clear the badge and number.
                    if (!row.Link.empty()) {
                        dl->AddRectFilled({x, o.y + 6}, {x + 14, o.y + 17},
                                          IM_COL32(216, 216, 216, 255), 2);
                        dl->AddText({x + 18, o.y + 4}, IM_COL32(60, 60, 60, 255),
                                    row.Link.c_str());
                        x += 40;
                    }
                    dl->AddText({x, o.y + 4}, IM_COL32(0, 0, 0, 255), row.Caption.c_str());
                    dl->AddText({o.x + kW - 260, o.y + 4}, IM_COL32(90, 90, 90, 255),
                                row.Time.c_str());
                    // Draw list calls do not move the layout cursor; this item does, and so places
                    // the next row.
                    ImGui::Dummy({float(kW - 250), 23.0f});
                }
        });
    };
    // Untimed frames first, to keep first-use costs out of the measurement.
    for (int i = 0; i < 3; ++i)
        frame();
    for (auto _ : state) {
        // The model loses an item: the rows are made again from it, then drawn.
        rows.erase(rows.begin() + 2);
        // At 509 rows, 40 are put back, giving 549.
        if (rows.size() < size_t(kTracks * (kItems + 1) - 40))
            rows.insert(rows.begin() + 2, 40, rows[3]);
        frame();
    }
    bench::TGlFormBench::Shot("KOV_BENCH_SHOT_PLAYLIST_IMGUI");
    state.counters["rows"] = kTracks * (kItems + 1);
}

// Wall time is used for both, so waiting outside the process's own CPU time counts as well.
BENCHMARK(BM_PlaylistDeleteOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaylistImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
