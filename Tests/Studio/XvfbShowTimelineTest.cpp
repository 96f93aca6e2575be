// The show timeline of the main window under Xvfb: a four-slide project opened from the command
// line, the timeline tab clicked, the boundary of slides 1 and 2 and the transition handle of
// slide 3 dragged by pushed SDL mouse events, the red cursor and the slide band seen on a
// screenshot, Ctrl+S, and the saved file holding the new times; the sample's music clip with
// its waveform on the screen while a damaged and a three-hour sound are built beside it.
#include "KovProject.h"
#include "MediaStartup.h"
#include "Startup.h"
#include "UnitMain.h"
#include "UnitMainLayout.h"
#include "XvfbStudioSupport.h"
#include "qxDrawMenus.h"
#include "qxFrameLiteTabs.h"
#include "qxKovTimeline.h"
#include "qxKovWaveForm.h"
#include "qxKovWaveTracks.h"
#include "qxScrollBoxTimeLine.h"
#include "qxSlidePanel.h"
#include "qxStrings.h"
#include "qxUTF8.h"
#include "qyStudioCommandLine.h"
#include <cstdio>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kov {
namespace {

using TXvfbRgbList = std::vector<test::TXvfbRgb>;

class XvfbStudioTimeline : public test::XvfbMainWindowTest {
protected:
    // The program's decoders, as it starts them (the sample's music is an MP3).
    static void SetUpTestSuite() { StartModules(MediaModuleSteps()); }
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        PumpRounds = 250;
    }
    // A point of c in the window's coordinates, as SDL's mouse events give them.
    TPoint InWindowOf(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint q = c->ClientToScreen(x, y);
        const TPoint client = Frame->ClientToScreen(0, 0);
        return {q.X - client.X, q.Y - client.Y + WindowMenuHeight(Services)};
    }
    // The view tabs' Timeline tab clicked as the user clicks it: the show timeline, nil when the
    // layout never switched.
    TKovTimeline* ClickTimelineTab()
    {
        TKOVFormHorzPanel* p = Frame->HorzPanel;
        if (!p)
            return nullptr;
        const TPoint tab =
            InWindowOf(p->ViewTabs, p->ViewTabs->Width() * 3 / 4, p->ViewTabs->Height() / 2);
        PushClick(WindowId(), tab.X, tab.Y);
        if (!PumpUntil([&] { return Frame->LayoutState.TimelineMode; }))
            return nullptr;
        return Frame->SlidePanel->Timeline;
    }
    void DragInWindow(TPoint from, TPoint to)
    {
        PushMouse(SDL_MOUSEMOTION, from, false);
        PushMouse(SDL_MOUSEBUTTONDOWN, from, true);
        for (int k = 1; k <= 5; ++k)
            PushMouse(SDL_MOUSEMOTION,
                      {from.X + (to.X - from.X) * k / 5, from.Y + (to.Y - from.Y) * k / 5}, true);
        PushMouse(SDL_MOUSEBUTTONUP, to, false);
        Services->FlushUpdates();
    }
};

// Four solid slides of 2 s; slide 3 dissolves in over a second; music names the sound file.
std::string TimelineShow(const std::string& music)
{
    std::string t = test::SolidSlidesProject(
        {{220, 40, 40}, {40, 200, 40}, {40, 40, 220}, {220, 200, 40}}, 2000, true);
    const std::string effect = "object TheEffect:AnEffect\n  time=1000\n  object dissolve:dissolve\n"
                               "    stdidx=2\n  end\nend\n"
                               "object Music:Music\n  object T1:TMusicTrack\n    GUID={T1}\n"
                               "    object I1:TMusicItem\n      FileName=" + music + "\n"
                               "      GUID={A0000000-0000-0000-0000-000000000001}\n"
                               "      Duration=6000\n    end\n  end\nend\n";
    t.insert(t.find("[Times]"), effect);
    t.insert(t.find("[Slide4]"), "object TheEffect:AnEffect\n  ref=dissolve\n  time=1000\nend\n");
    return t;
}

TEST_F(XvfbStudioTimeline, BoundaryAndTransitionDragsAreSavedWithTheProject)
{
    const std::string show = Env->U("shows/Timeline.kov");
    const std::string wav = Env->U("shows/tone.wav");
    Env->Write("shows/Timeline.kov", TimelineShow(wav));  // makes the folder
    ASSERT_EQ(std::system(("sox -n -r 22050 -c 1 '" + wav + "' synth 6 sine 440 vol 0.3").c_str()),
              0);
    OpenProjectShown(show);
    TKovTimeline* tl = ClickTimelineTab();
    ASSERT_TRUE(tl);
    ASSERT_TRUE(PumpUntil([&] {
        return tl->GetVisible() && tl->SlideTrack->GetItemCount() == 4 &&
               tl->Viewport->Width() > 200;
    }));
    ASSERT_TRUE(tl->WaveTracks);
    EXPECT_EQ(tl->WaveTracks->GetTrackCount(), 1) << "the music's row";
    // The four slides across most of the view.
    tl->SetScale(double(tl->Viewport->Width() - 80) / 8000);
    tl->SetScrollOffset(0);
    Services->FlushUpdates();
    const double scale = tl->Scale;
    TSlideItem* second = tl->GetSlideItem(1);
    const int32_t mid = second->Height() / 2;
    // The boundary of slides 1 and 2, 40 pixels right.
    DragInWindow(InWindowOf(second, 0, mid), InWindowOf(second, 40, mid));
    TSlides* slides = Frame->GetProject()->Slides;
    const int32_t boundary = slides->GetItem(1)->GetStartTime();
    EXPECT_NEAR(boundary, 2000 + 40 / scale, 1 / scale + 1);
    EXPECT_EQ(slides->GetItem(2)->GetStartTime(), 4000) << "only that boundary moved";
    // The transition handle of slide 3, 25 pixels left.
    TSlideItem* third = tl->GetSlideItem(2);
    ASSERT_TRUE(third->HasTransitionZone);
    const TRect zone = third->CalcTransitionZone();
    DragInWindow(InWindowOf(third, zone.Right, zone.Top + 2),
                 InWindowOf(third, zone.Right - 25, zone.Top + 2));
    const int32_t effect = slides->GetItem(2)->GetEffectTime();
    EXPECT_NEAR(effect, 1000 - 25 / scale, 1 / scale + 1);
    // The red cursor at 5 s and the slides' colours, seen on the screen.
    slides->SetCurrentTime(5000, false);
    // The thumbnails made (a busy machine takes a while); a new one repaints its item.
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int32_t i = 0; i < 4; ++i)
                if (!Frame->SlidePanel->SlideView->GetThumbnail(i))
                    return false;
            return true;
        },
        3000));
    Services->FlushUpdates();
    PumpAWhile(5);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(SDL_GetWindowFromID(WindowId()), &wx, &wy);
    const test::TXvfbShot shot = test::XvfbScreenshot("studio_timeline");
    ASSERT_FALSE(shot.Rgb.empty()) << "no screenshot";
    const TPoint cursor = InWindowOf(tl->CursorLine, tl->CursorLine->Width() / 2,
                                     tl->SlideTrack->GetPosition().Y + 40);
    int32_t red = 0;
    for (int32_t dx = -2; dx <= 2; ++dx) {
        const uint32_t px = shot.Packed(wx + cursor.X + dx, wy + cursor.Y);
        red += ((px >> 16) & 0xFF) > 150 && ((px >> 8) & 0xFF) < 110 && (px & 0xFF) < 110;
    }
    EXPECT_GE(red, 1) << "the red time cursor";
    // Each slide shows its colour: the thumbnail drawn inside the item.
    const TXvfbRgbList colours = {{220, 40, 40}, {40, 200, 40}, {40, 40, 220}, {220, 200, 40}};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TSlideItem* item = tl->GetSlideItem(i);
        // The square thumbnail at the item's left.
        const TPoint at = InWindowOf(item, item->Height() / 2, mid);
        const uint32_t px = shot.Packed(wx + at.X, wy + at.Y);
        const test::TXvfbRgb c = colours[size_t(i)];
        EXPECT_NEAR(int((px >> 16) & 0xFF), c.R, 30);
        EXPECT_NEAR(int((px >> 8) & 0xFF), c.G, 30);
        EXPECT_NEAR(int(px & 0xFF), c.B, 30);
    }
    // Ctrl+S writes the times: the end of slide 1 and the transition of slide 3.
    SDL_SetModState(KMOD_LCTRL);
    PushKey(WindowId(), SDLK_LCTRL, true, KMOD_LCTRL);
    PushKey(WindowId(), SDLK_s, true, KMOD_LCTRL);
    PushKey(WindowId(), SDLK_s, false, KMOD_LCTRL);
    PushKey(WindowId(), SDLK_LCTRL, false, 0);
    PumpUntil([&] { return !GetKovProgram()->ProjectModified; });
    SDL_SetModState(KMOD_NONE);
    const std::string saved = Env->Read("shows/Timeline.kov");
    EXPECT_NE(saved.find("opt_synchpos1=" + std::to_string(boundary)), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("time=" + std::to_string(effect)), std::string::npos) << saved;
    EXPECT_NE(saved.find("tone.wav"), std::string::npos) << "the music stays";
    // The player shows the new times: slide 1 up to the moved boundary, slide 3 whole as soon
    // as its shorter dissolve is over (with the old times both would still be mid-dissolve).
    const std::string frames = Env->U("frames");
    const std::string play = "SDL_AUDIODRIVER=dummy '" KOV_VIEWER_EXE "' -filename '" + show +
                             "' --headless --fps 50 --size 160x90 --out '" + frames +
                             "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(play.c_str()), 0) << play;
    auto centre = [&](int32_t ms) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.bmp", ms / 20);
        const std::string rgb = Env->U("frames/c.rgb");
        const std::string cmd = "convert '" + frames + "/" + name +
                                "' -crop 1x1+80+45 -depth 8 rgb:'" + rgb + "'";
        if (std::system(cmd.c_str()) != 0)
            return test::TXvfbRgb{0, 0, 0};
        const std::string p = Env->Read("frames/c.rgb");
        if (p.size() < 3)
            return test::TXvfbRgb{0, 0, 0};
        return test::TXvfbRgb{uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])};
    };
    struct TSeen {
        int32_t Ms;
        test::TXvfbRgb Want;
        const char* Why;
    };
    const TSeen seen[] = {
        {(boundary - 60) / 20 * 20, colours[0], "slide 1 up to its new end"},
        {(4000 + effect + 60 + 19) / 20 * 20, colours[2], "slide 3 after its shorter dissolve"},
    };
    for (const TSeen& w : seen) {
        SCOPED_TRACE(w.Why);
        const test::TXvfbRgb got = centre(w.Ms);
        EXPECT_NEAR(got.R, w.Want.R, 8) << w.Ms;
        EXPECT_NEAR(got.G, w.Want.G, 8) << w.Ms;
        EXPECT_NEAR(got.B, w.Want.B, 8) << w.Ms;
    }
    GetKovProgram()->ProjectModified = false;
    Frame->Questions.SaveChanges = [] { return 1; };
}

// The sample with two more rows: a damaged MP3 and a three-hour WAV (quiet, 4 kHz, 8-bit).
TEST_F(XvfbStudioTimeline, TheSampleMusicShowsItsWaveformWhileBadSoundsNeverBlockTheWindow)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(Env->U("sample"));
    fs::copy(fs::u8path(KOV_SAMPLE_PROJECT_FOLDER), folder, fs::copy_options::recursive);
    std::ofstream(folder / "Broken.mp3", std::ios::binary) << std::string(70000, '\xFF');
    const std::string longWav = (folder / "Long.wav").string();
    {
        // Written here: sox takes half a minute for three hours of sound.
        const uint32_t rate = 4000, bytes = rate * 3 * 3600;
        auto le = [](uint32_t v, int n) {
            std::string b;
            for (int i = 0; i < n; ++i)
                b += char((v >> (8 * i)) & 0xFF);
            return b;
        };
        std::string wav = "RIFF" + le(36 + bytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
                          le(1, 2) + le(rate, 4) + le(rate, 4) + le(1, 2) + le(8, 2) + "data" +
                          le(bytes, 4);
        std::string period;
        for (int i = 0; i < 40; ++i)
            period += char(128 + (i < 20 ? i : 40 - i) - 10);  // a quiet triangle, 100 Hz
        wav.reserve(wav.size() + bytes);
        while (wav.size() < 44 + size_t(bytes))
            wav += period;
        wav.resize(44 + size_t(bytes));
        std::ofstream(longWav, std::ios::binary) << wav;
    }
    const fs::path show = folder / "Sample Project.kov";
    std::string text;
    {
        std::ifstream in(show, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::erase(text, '\r');  // the shipped file has Windows line ends
    const std::string rows =
        "  object Track1:TMusicTrack\n    object Item0:TMusicItem\n"
        "      GUID={5A3E0000-0000-4000-8000-0000000000C1}\n      FileName=" +
        (folder / "Broken.mp3").string() +
        "\n      Duration=5000\n    end\n  end\n"
        "  object Track2:TMusicTrack\n    object Item0:TMusicItem\n"
        "      GUID={5A3E0000-0000-4000-8000-0000000000C2}\n      FileName=" + longWav +
        "\n      Duration=50000\n    end\n  end\n";
    const size_t music = text.find("object Music:Music\n");
    ASSERT_NE(music, std::string::npos);
    text.insert(text.find("\nend\n", text.find("object Track0:TMusicTrack", music)) + 1, rows);
    std::ofstream(show, std::ios::binary) << text;
    OpenProjectShown(show.string());
    TKovTimeline* tl = ClickTimelineTab();
    ASSERT_TRUE(tl && tl->WaveTracks);
    ASSERT_TRUE(PumpUntil([&] { return tl->WaveTracks->GetTrackCount() == 3; }));
    TWaveItem* clip = tl->WaveTracks->GetTrack(0)->FindItemByName(
        u"{5A3E0000-0000-4000-8000-0000000000A0}");
    TWaveItem* broken = tl->WaveTracks->GetTrack(1)->FindItemByName(
        u"{5A3E0000-0000-4000-8000-0000000000C1}");
    TWaveItem* hours = tl->WaveTracks->GetTrack(2)->FindItemByName(
        u"{5A3E0000-0000-4000-8000-0000000000C2}");
    ASSERT_TRUE(clip && broken && hours);
    // A clip asks for its waveform once the shown timeline paints it; the rows below the
    // visible ones ask as they are scrolled into view.
    ASSERT_TRUE(PumpUntil([&] { return clip->WaveData != nullptr; }))
        << "the program's timeline keeps a waveform store";
    // The track list scrolled down to its last row, as its scroll bar does.
    TFrameTrack* lastRow = tl->WaveTracks->GetTrack(2);
    const int32_t below = lastRow->GetBoundsRect().Bottom - tl->Viewport->Height();
    ASSERT_GT(below, 0) << "the last row starts out of view";
    EXPECT_FALSE(hours->WaveData) << "a row never shown asks nothing";
    tl->Content->SetPosition(tl->Content->GetPosition().X, -below);
    PumpUntil([&] { return broken->WaveData && hours->WaveData; });
    test::XvfbScreenshot("studio_timeline_rows_scrolled");
    ASSERT_TRUE(broken->WaveData && hours->WaveData) << "asked once their rows were painted";

    // The window goes on answering while the worker reads: no turn of the loop waits long.
    using TClock = std::chrono::steady_clock;
    std::chrono::milliseconds slowest{0};
    const auto turn = [&] {
        const auto t0 = TClock::now();
        SDL_WaitEventTimeout(nullptr, 20);
        Pump();
        slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        TClock::now() - t0));
    };
    const auto building = [](const TWaveItem* c) {
        return c->Caption.rfind(u"Wait: ", 0) == 0 || c->Caption.find(u"% - ") != UnicodeString::npos;
    };
    // The three hours take the worker a while: meanwhile their clip says how far it is.
    bool progressShown = false;
    const auto deadline = TClock::now() + std::chrono::seconds(90);
    while (TClock::now() < deadline && (building(clip) || building(broken))) {
        turn();
        progressShown = progressShown || hours->Caption.find(u"% - ") != UnicodeString::npos;
    }
    ASSERT_TRUE(clip->WaveData->IsReady()) << UnicodeToUTF8(clip->Caption);
    EXPECT_EQ(UnicodeToUTF8(clip->Caption), "Music.mp3");
    // A damaged file settles too (read as silence of no length when nothing decodes it).
    EXPECT_FALSE(building(broken)) << UnicodeToUTF8(broken->Caption);
    while (TClock::now() < deadline && !progressShown && building(hours)) {
        turn();
        progressShown = hours->Caption.find(u"% - ") != UnicodeString::npos;
    }
    EXPECT_TRUE(progressShown) << UnicodeToUTF8(hours->Caption);
    EXPECT_LT(slowest.count(), 1000) << "the window was blocked";

    // The whole clip in view; its body shows the waveform's colour, its height varying along
    // the clip as the music does.
    tl->SetScale(double(tl->Viewport->Width() - 40) / 60000);
    tl->SetScrollOffset(0);
    Services->FlushUpdates();
    PumpAWhile(5);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(SDL_GetWindowFromID(WindowId()), &wx, &wy);
    const test::TXvfbShot shot = test::XvfbScreenshot("studio_timeline_waveform");
    ASSERT_FALSE(shot.Rgb.empty()) << "no screenshot";
    const TRect body = clip->GetBoundsRect();
    ASSERT_GT(body.Width(), 200);
    int32_t waved = 0, columns = 0, lowest = 1 << 30, highest = -1;
    for (int32_t x = 4; x < body.Width() - 4; x += 2) {
        int32_t inColumn = 0;
        for (int32_t y = body.Height() / 3; y < body.Height() - 3; ++y) {
            const TPoint at = InWindowOf(clip, x, y);
            const test::TXvfbRgb c = shot.At(wx + at.X, wy + at.Y);
            // The half-transparent waveform pulls the clip's colour towards (0, 160, 96): far
            // more green than red, which the clip's own greyish green never is.
            inColumn += c.R >= 0 && c.G > c.R + 60 && c.G > c.B + 20;
        }
        waved += inColumn;
        columns += inColumn > 0;
        lowest = std::min(lowest, inColumn);
        highest = std::max(highest, inColumn);
    }
    EXPECT_GT(columns, (body.Width() - 8) / 2 / 2) << "most columns carry the waveform";
    EXPECT_GT(highest - lowest, 3) << "its height follows the music";
    EXPECT_GT(waved, 500);

    // Another three hours dropped on the last row: its clip says at once that its waveform is
    // on its way (the worker is still busy with the first).
    const std::string again = (folder / "Again.wav").string();
    fs::copy_file(longWav, again);
    TWaveTrack* last = tl->WaveTracks->GetTrack(2);
    const TPoint drop = last->ClientToScreen(
        last->GetItemsRect().Left + int32_t(52000 * tl->Scale), last->Height() / 2);
    ASSERT_EQ(tl->WaveTracks->DropFiles({UTF8ToUnicode(again)}, drop), 1);
    TWaveItem* dropped = nullptr;
    for (TTrackItem* item : tl->WaveTracks->GetTrack(2)->Items)
        if (auto* w = dynamic_cast<TWaveItem*>(item); w && w->FileName == UTF8ToUnicode(again))
            dropped = w;
    ASSERT_TRUE(dropped);
    // Its row is shown: it asks at its first paint.
    for (int i = 0; i < 10; ++i)
        turn();
    EXPECT_TRUE(dropped->WaveData) << "asked when painted";
    EXPECT_EQ(UnicodeToUTF8(dropped->Caption), "Wait: Again.wav");
    EXPECT_LT(slowest.count(), 1000) << "the window was blocked";
    GetKovProgram()->ProjectModified = false;
    Frame->Questions.SaveChanges = [] { return 1; };
}

}  // namespace
}  // namespace kov
