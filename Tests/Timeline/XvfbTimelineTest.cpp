// The track list under a real X server (RunOnXvfb.sh), input pushed as SDL events: a form with
// the time ruler and two rows of items is painted (pixel checks of the item outline and the
// ruler's base line), and a plain drag of an item moves it and reports press, live drag,
// applied drag and release. Runs only where the test command set KOV_XVFB_TEST;
// KOV_SCREENSHOT_DIR keeps screenshots as PNG files.
#include "GuiTestUtil.h"
#include "TimelineTestUtil.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxForms.h"
#include "NewSlidePanelEvents.h"
#include "qxColors.h"
#include "qxCommFrameControls.h"
#include "qxFrameDragDropUtils.h"
#include "qxIni.h"
#include "qxKovWaveEnvelope.h"
#include "qxKovMusicUtils.h"
#include "qxKovWaveForm.h"
#include "qxWaveCache.h"
#include "qxKovWaveTracks.h"
#include "qxScrollBoxTimeLine.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kov {
namespace {

class XvfbTimeline : public test::XvfbFormTest {
protected:
    uint32_t WindowId() { return uint32_t(Form->ServiceForm->Controller->ExistingHandle()); }
    void Mouse(uint32_t type, TPoint screen, uint8_t button = SDL_BUTTON_LEFT,
               uint8_t clicks = 1)
    {
        const TPoint o = Form->ServiceForm->ClientToScreen({0, 0});
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = WindowId();
            e.motion.x = screen.X - o.X;
            e.motion.y = screen.Y - o.Y;
            e.motion.state = Held ? SDL_BUTTON_LMASK : 0;
        } else {
            e.button.windowID = WindowId();
            e.button.button = button;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = clicks;
            e.button.x = screen.X - o.X;
            e.button.y = screen.Y - o.Y;
        }
        SDL_PushEvent(&e);
        Settle();
    }
    static void Shot(const char* name)
    {
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
    }
    // The screen pixel at p (root window), as 0xRRGGBB; -1 when it cannot be read.
    static int64_t ScreenPixel(TPoint p)
    {
        const std::string cmd = "import -silent -window root -crop 1x1+" + std::to_string(p.X) +
                                "+" + std::to_string(p.Y) + " -depth 8 txt:- | tail -1";
        FILE* f = popen(cmd.c_str(), "r");
        if (!f)
            return -1;
        char buf[256] = {};
        const size_t n = fread(buf, 1, sizeof buf - 1, f);
        pclose(f);
        const std::string s(buf, n);
        const size_t hash = s.find('#');
        return hash == std::string::npos ? -1 : std::stoll(s.substr(hash + 1, 6), nullptr, 16);
    }
    // Within two steps per channel (the form blends through premultiplied alpha).
    static bool Near(int64_t rgb, int64_t want)
    {
        for (int32_t shift : {0, 8, 16})
            if (std::abs(int32_t((rgb >> shift) & 0xFF) - int32_t((want >> shift) & 0xFF)) > 2)
                return false;
        return rgb >= 0;
    }
    bool Held = false;
};

TEST_F(XvfbTimeline, TracksPaintAndAPlainDragMovesAnItem)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({30, 30, 630, 330});
    Form->SetCaption(u"KovTimelineForm");
    TFrameControl* root = Form->RootControl;
    auto* list = HandToParent(new test::TRecordingTrackList(root->CreateChildFrame()), u"tl");
    list->SetBoundsRect({10, 10, 590, 280});
    auto* ruler = HandToParent(new TScrollBoxTimeLine(list), u"ruler");
    list->Duration = 120000;
    list->SetScale(0.01);
    ruler->SetScale(0.01);
    TFrameTrack* rows[2];
    for (int32_t r = 0; r < 2; ++r) {
        rows[r] = HandToParent(new TFrameTrack(list), u"");
        rows[r]->BackColorEven = 0xFFF4F4F4;
        rows[r]->BackColorOdd = 0xFFE8ECF0;
        list->InsertTrack(r, rows[r]);
    }
    TTrackItem* a = test::TTrackListCase::AddItem(rows[0], 5000, 20000);
    a->SetCaption(u"music.wav");
    TTrackItem* b = test::TTrackListCase::AddItem(rows[1], 30000, 15000);
    b->SetCaption(u"voice.wav");
    b->SetSelected(true);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovTimelineForm windowfocus --sync"), 0);
    Settle();
    Shot("timeline-1.png");

    // The item's outline is its colour, opaque; its fill lies between that and the row.
    const TPoint top = a->ClientToScreen(a->Width() / 2, 0);
    EXPECT_TRUE(Near(ScreenPixel(top), 0x7A9FCB)) << "the outline along the item's top";
    const TPoint corner = a->ClientToScreen(0, 0);
    EXPECT_FALSE(Near(ScreenPixel(corner), 0x7A9FCB)) << "the rounded corner shows the row";
    const TPoint base = ruler->ClientToScreen(100, ruler->Height() - 1);
    EXPECT_NE(ScreenPixel(base), ScreenPixel(ruler->ClientToScreen(100, 2)))
        << "the ruler's base line";

    const TPoint from = a->ClientToScreen(60, 30);
    Mouse(SDL_MOUSEMOTION, from);
    Held = true;
    Mouse(SDL_MOUSEBUTTONDOWN, from);
    Mouse(SDL_MOUSEMOTION, {from.X + 30, from.Y});
    Mouse(SDL_MOUSEMOTION, {from.X + 60, from.Y});
    Shot("timeline-2.png");
    EXPECT_EQ(a->GetPosition().X, 50 + 60);
    Held = false;
    Mouse(SDL_MOUSEBUTTONUP, {from.X + 60, from.Y});
    EXPECT_EQ(list->Codes, (std::vector<int32_t>{0, 1, 2, 4}));
    EXPECT_EQ(a->GetPosition().X, 50) << "the base item keeps its stored time";
}

// Audio rows on a test form: a clip dragged to the second row, then a WAV dropped onto the first
// row as the desktop drops it (SDL_DROPFILE files, taken at the global mouse point on
// SDL_DROPCOMPLETE); each change is saved into an INI and the rows reloaded from it.
class XvfbAudioRows : public XvfbTimeline {
protected:
    static int Watch(void* self, SDL_Event* e)
    {
        auto* t = static_cast<XvfbAudioRows*>(self);
        if (e->type == SDL_DROPFILE && e->drop.file)
            t->Dropped.emplace_back(e->drop.file);
        else if (e->type == SDL_DROPCOMPLETE)
            t->DropComplete = true;
        return 1;
    }
    void PushDrop(uint32_t type, const std::string& file)
    {
        SDL_Event e{};
        e.type = type;
        e.drop.windowID = WindowId();
        e.drop.file = file.empty() ? nullptr : SDL_strdup(file.c_str());
        SDL_PushEvent(&e);
        Settle();
    }
    std::vector<std::string> Dropped;
    bool DropComplete = false;
};

TEST_F(XvfbAudioRows, AClipMovesToTheSecondRowAndADroppedWavBecomesAClip)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kov-xvfb-rows-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "tone.wav").string();
    ASSERT_EQ(std::system(("sox -q -n -r 8000 -c 1 -b 16 '" + wav + "' synth 8 sine 440").c_str()),
              0);

    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({30, 30, 630, 330});
    Form->SetCaption(u"KovAudioRowsForm");
    TFrameTrackList* timeline = CreateFrameTrackList(Form->RootControl, u"tl");
    timeline->SetBoundsRect({10, 10, 590, 280});
    timeline->Duration = 120000;
    timeline->SetScale(0.01);
    TWaveTrackList rows(timeline);
    rows.RowHeight = 60;
    const std::string cache = (dir / "cache").string();
    rows.Store = New<TWaveFormStore>(New<TWaveCache>(UnicodeString(cache.begin(), cache.end())));
    auto saved = New<TIniObject>();
    rows.OnChange = [&](TWaveTrackList* l) {
        l->SaveToIni(saved.Get());
        l->LoadFromIni(saved.Get());
    };
    const struct {
        int32_t Row, Start, Duration;
        const char16_t* File;
    } clips[] = {{0, 5000, 20000, u"/music/music.wav"},
                 {0, 16000, 10000, u"/music/outro.wav"},
                 {1, 30000, 15000, u"/music/voice.wav"}};
    for (const auto& c : clips) {
        TTrackFileList* t = rows.Tracks->GetTrack(c.Row);
        if (!t)
            t = rows.Tracks->InsertTrack(c.Row);
        TTrackFile& f = t->Items[size_t(t->AddItem())];
        f.GUID = NewGUIDText();
        f.FileName = c.File;
        f.Start = c.Start;
        f.Duration = c.Duration;
    }
    const UnicodeString moved = rows.Tracks->GetTrack(0)->Items[0].GUID;
    ASSERT_TRUE(rows.Changed());
    ASSERT_EQ(rows.GetTrackCount(), 2);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovAudioRowsForm windowfocus --sync"), 0);
    Settle();
    Shot("audiorows-1.png");

    // Drag the first clip straight down into the second row.
    TWaveItem* a = rows.GetTrack(0)->FindItemByName(moved);
    ASSERT_TRUE(a);
    const TPoint from = a->ClientToScreen(60, 30);
    const TPoint to{from.X, rows.GetTrack(1)->ClientToScreen(0, 30).Y};
    Mouse(SDL_MOUSEMOTION, from);
    Held = true;
    Mouse(SDL_MOUSEBUTTONDOWN, from);
    for (int32_t i = 1; i <= 4; ++i)
        Mouse(SDL_MOUSEMOTION, {from.X, from.Y + (to.Y - from.Y) * i / 4});
    ASSERT_TRUE(a->Ghost) << "a copy shows on the second row while dragged";
    EXPECT_FALSE(a->GetVisible());
    Shot("audiorows-drag.png");
    Held = false;
    Mouse(SDL_MOUSEBUTTONUP, to);
    Settle();
    Shot("audiorows-2.png");
    int32_t row = -1, item = -1;
    ASSERT_TRUE(rows.Tracks->FindItem(moved, row, item));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(rows.Tracks->GetTrack(1)->Count(), 2);
    const TRect movedRect = rows.GetTrack(1)->FindItemByName(moved)->GetBoundsRect();
    const TPoint movedTop = rows.GetTrack(1)->ClientToScreen(movedRect.Left + movedRect.Width() / 2,
                                                             movedRect.Top);
    EXPECT_TRUE(Near(ScreenPixel(movedTop), 0x7ACB9F)) << "the moved clip is painted on row 2";

    // Drop the WAV on the first row at 10 s: the pointer is where the desktop leaves it.
    const TPoint drop = rows.GetTrack(0)->ClientToScreen(100, 30);
    ASSERT_EQ(std::system(("xdotool mousemove --sync " + std::to_string(drop.X) + " " +
                           std::to_string(drop.Y))
                              .c_str()),
              0);
    Settle();
    SDL_AddEventWatch(&XvfbAudioRows::Watch, this);
    PushDrop(SDL_DROPBEGIN, "");
    PushDrop(SDL_DROPFILE, wav);
    PushDrop(SDL_DROPCOMPLETE, "");
    SDL_DelEventWatch(&XvfbAudioRows::Watch, this);
    ASSERT_TRUE(DropComplete);
    ASSERT_EQ(Dropped.size(), 1u);
    // Where SDL last saw the pointer in the window (the server's motion, not a pushed record).
    int mx = 0, my = 0, wx = 0, wy = 0;
    SDL_GetMouseState(&mx, &my);
    SDL_GetWindowPosition(SDL_GetWindowFromID(WindowId()), &wx, &wy);
    mx += wx;
    my += wy;
    std::vector<UnicodeString> files;
    for (const std::string& f : Dropped)
        files.emplace_back(f.begin(), f.end());
    EXPECT_EQ(rows.DropFiles(files, {mx, my}), 1);
    EXPECT_EQ(rows.GetTrackCount(), 2)
        << "dropped on the first row: pointer " << mx << "," << my << ", row at " << drop.X;
    TWaveItem* tone = rows.GetTrack(0) ? static_cast<TWaveItem*>(rows.GetTrack(0)->GetItem(0))
                                       : nullptr;
    ASSERT_TRUE(tone);
    // The clip asks for its waveform when it is first drawn, not when it is made.
    ASSERT_TRUE(PumpUntil([&] { return bool(tone->WaveData); })) << "asked for at its first paint";
    EXPECT_TRUE(PumpUntil([&] { return tone->WaveData->IsReady(); })) << "extracted";
    EXPECT_EQ(tone->Caption, u"tone.wav");
    const TPoint toneTop = tone->ClientToScreen(tone->Width() / 2, 0);
    EXPECT_TRUE(PumpUntil([&] { return Near(ScreenPixel(toneTop), 0x7ACB9F); }))
        << "the dropped clip is painted on row 1";
    Shot("audiorows-3.png");

    // The saved INI holds both changes.
    auto reloaded = New<TTrackListAuto>();
    ASSERT_TRUE(reloaded->LoadFromIni(saved.Get(), false));
    ASSERT_EQ(reloaded->GetCount(), 2);
    ASSERT_TRUE(reloaded->FindItem(moved, row, item));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(reloaded->GetTrack(1)->Items[size_t(item)].Start, 5000);
    const TTrackFileList* first = reloaded->GetTrack(0);
    ASSERT_EQ(first->Count(), 2);
    EXPECT_EQ(first->Items[0].FileName, UnicodeString(wav.begin(), wav.end()));
    EXPECT_EQ(first->Items[0].Start, 10000);
    EXPECT_EQ(first->Items[0].Duration, 8000);
    std::filesystem::remove_all(dir);
}

// Envelopes, icons, clicks and the drag image in a real window: the rows sit 140 pixels below
// the form's top, so a clip can be dragged off every row while the pointer stays over the form.
TEST_F(XvfbAudioRows, EnvelopesIconsClicksAndTheDragImageOffTheRows)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({30, 30, 630, 430});
    Form->SetCaption(u"KovAudioRowsMore");
    TFrameTrackList* timeline = CreateFrameTrackList(Form->RootControl, u"tl");
    timeline->SetBoundsRect({10, 140, 590, 390});
    timeline->Duration = 120000;
    timeline->SetScale(0.02);
    TWaveTrackList rows(timeline);
    rows.RowHeight = 60;
    auto saved = New<TIniObject>();
    int32_t changes = 0;
    rows.OnChange = [&](TWaveTrackList* l) {
        ++changes;
        l->SaveToIni(saved.Get());
        l->LoadFromIni(saved.Get());
    };
    auto events = New<TSlidePanelEvents>();
    auto caller = New<TSlideEventsCaller>(timeline, events.Get());
    rows.Events = caller.Get();
    std::vector<std::string> heard;
    events->OnOpenSoundClip = [&](TRefObject*, const UnicodeString&, int32_t a, int32_t b) {
        heard.push_back("open " + std::to_string(a) + " " + std::to_string(b));
    };
    events->OnSoundContextMenu = [&](TRefObject*, int32_t, int32_t, TRefObject*, int32_t a,
                                     int32_t b) {
        heard.push_back("menu " + std::to_string(a) + " " + std::to_string(b));
    };
    for (int32_t r = 0; r < 3; ++r) {
        TTrackFileList* t = rows.Tracks->InsertTrack(r);
        TTrackFile& f = t->Items[size_t(t->AddItem())];
        f.GUID = NewGUIDText();
        f.FileName = r == 0 ? u"/music/music.wav" : r == 1 ? u"/music/voice.wav" : u"/music/fx.wav";
        f.Start = 2000 + 4000 * r;
        f.Duration = 12000;
        f.FadeIn = 1500;
        // 2 s at half, 6 s at full level, 10 s at a quarter.
        f.VolumeParams = u"88200:32768,264600:65536,441000:16384";
        t->Locked = r == 1;
        t->IsMute = r >= 1;
    }
    rows.SetShowEnvelopes(true);
    ASSERT_TRUE(rows.Changed());
    changes = 0;
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovAudioRowsMore windowfocus --sync"), 0);
    Settle();
    Shot("audiorows-envelopes.png");
    ASSERT_TRUE(rows.GetTrack(1)->LockIcon && rows.GetTrack(1)->MuteIcon);
    ASSERT_TRUE(rows.GetTrack(2)->MuteIcon && !rows.GetTrack(2)->LockIcon);
    // The lock's golden body and the envelope's line are on the screen.
    const TPoint lock = rows.GetTrack(1)->LockIcon->ClientToScreen(6, 10);
    const int64_t gold = ScreenPixel(lock);
    EXPECT_GT((gold >> 16) & 0xFF, (gold & 0xFF) + 60) << "golden: far more red than blue";

    // Drag the middle envelope point of the first clip down by 12 pixels: one change.
    TWaveItem* a = static_cast<TWaveItem*>(rows.GetTrack(0)->GetItem(0));
    ASSERT_TRUE(a && a->Envelope);
    TWaveEnvelope* env = a->Envelope;
    const auto pp = env->Graph->PointPos(1, env->ScrollX, env->Height() - 1);
    const TPoint point =
        env->ClientToScreen(int32_t(std::lround(pp.first)), int32_t(std::lround(pp.second)));
    EXPECT_TRUE(Near(ScreenPixel({point.X, point.Y}), 0x1060D0)) << "the point's dot";
    Mouse(SDL_MOUSEMOTION, point);
    Held = true;
    Mouse(SDL_MOUSEBUTTONDOWN, point);
    for (int32_t i = 1; i <= 3; ++i)
        Mouse(SDL_MOUSEMOTION, {point.X, point.Y + 4 * i});
    Held = false;
    Mouse(SDL_MOUSEBUTTONUP, {point.X, point.Y + 12});
    Settle();
    Shot("audiorows-envelope-dragged.png");
    EXPECT_EQ(changes, 1) << "one change for the whole drag";
    EXPECT_NE(rows.Tracks->GetTrack(0)->Items[0].VolumeParams,
              u"88200:32768,264600:65536,441000:16384");

    // Over the line between the first two points the add-point marker shows: a disc in the
    // line's colour darkened.
    a = static_cast<TWaveItem*>(rows.GetTrack(0)->GetItem(0));
    ASSERT_TRUE(a->Envelope);
    env = a->Envelope;
    const auto p0 = env->Graph->PointPos(0, env->ScrollX, env->Height() - 1);
    const auto p1 = env->Graph->PointPos(1, env->ScrollX, env->Height() - 1);
    const TPoint onLine = env->ClientToScreen(int32_t(std::lround((p0.first + p1.first) / 2)),
                                              int32_t(std::lround((p0.second + p1.second) / 2)));
    Mouse(SDL_MOUSEMOTION, onLine);
    Settle();
    Shot("audiorows-addmarker.png");
    ASSERT_TRUE(env->AddMarker && env->AddMarker->GetVisible());
    TFrameImage* marker = env->AddMarker;
    const TPoint centre =
        marker->ClientToScreen(marker->Width() / 2, marker->Height() / 2);
    EXPECT_LE(std::abs(centre.X - onLine.X), 1);
    EXPECT_LE(std::abs(centre.Y - onLine.Y), 2);
    const TColor32 dark = BlendColor32(rows.KeyLineColor, 0xFF000000, 80);
    EXPECT_TRUE(Near(ScreenPixel(centre), dark & 0xFFFFFF)) << "the marker's disc";
    Mouse(SDL_MOUSEMOTION, a->ClientToScreen(a->Width() - 20, 8));
    EXPECT_FALSE(marker->GetVisible()) << "gone away from the line";

    // Double and right clicks on the first clip's body, away from its envelope.
    a = static_cast<TWaveItem*>(rows.GetTrack(0)->GetItem(0));
    const TPoint body = a->ClientToScreen(a->Width() - 20, 8);
    Mouse(SDL_MOUSEMOTION, body);
    Mouse(SDL_MOUSEBUTTONDOWN, body);
    Mouse(SDL_MOUSEBUTTONUP, body);
    Mouse(SDL_MOUSEBUTTONDOWN, body, SDL_BUTTON_LEFT, 2);
    Mouse(SDL_MOUSEBUTTONUP, body, SDL_BUTTON_LEFT, 2);
    Mouse(SDL_MOUSEBUTTONDOWN, body, SDL_BUTTON_RIGHT);
    Mouse(SDL_MOUSEBUTTONUP, body, SDL_BUTTON_RIGHT);
    Settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"open 0 0", "menu 0 0"}));

    // Drag the first clip far above the rows (still over the form): the drag image floats at
    // the pointer, and the release cancels the move.
    changes = 0;
    a = static_cast<TWaveItem*>(rows.GetTrack(0)->GetItem(0));
    const TPoint from = a->ClientToScreen(40, 8);
    const TPoint off{from.X + 40, rows.GetTrack(0)->ClientToScreen(0, 0).Y - 100};
    Mouse(SDL_MOUSEMOTION, from);
    Held = true;
    Mouse(SDL_MOUSEBUTTONDOWN, from);
    for (int32_t i = 1; i <= 4; ++i)
        Mouse(SDL_MOUSEMOTION,
              {from.X + (off.X - from.X) * i / 4, from.Y + (off.Y - from.Y) * i / 4});
    Settle();
    Shot("audiorows-dragimage.png");
    ASSERT_TRUE(a->DragForm);
    EXPECT_TRUE(a->DragForm->IsVisible()) << "the drag image off the rows";
    EXPECT_FALSE(a->Ghost);
    Mouse(SDL_MOUSEMOTION, {off.X, rows.GetTrack(1)->ClientToScreen(0, 30).Y});
    EXPECT_TRUE(a->Ghost) << "over a row the copy shows instead";
    EXPECT_FALSE(a->DragForm && a->DragForm->IsVisible());
    Mouse(SDL_MOUSEMOTION, off);
    Held = false;
    Mouse(SDL_MOUSEBUTTONUP, off);
    Settle();
    EXPECT_EQ(changes, 0) << "released off the rows: nothing moved";
    EXPECT_EQ(rows.Tracks->GetTrack(0)->Items[0].Start, 2000);
    EXPECT_FALSE(a->DragForm) << "gone with the drag";

    // A click on the mute icon of the last row unmutes it.
    const TPoint mute = rows.GetTrack(2)->MuteIcon->ClientToScreen(8, 8);
    Mouse(SDL_MOUSEMOTION, mute);
    Mouse(SDL_MOUSEBUTTONDOWN, mute);
    Mouse(SDL_MOUSEBUTTONUP, mute);
    Settle();
    EXPECT_FALSE(rows.IsTrackMuted(2));
    EXPECT_FALSE(rows.GetTrack(2)->MuteIcon);
    Shot("audiorows-unmuted.png");
    rows.Events = nullptr;
}

}  // namespace
}  // namespace kov
