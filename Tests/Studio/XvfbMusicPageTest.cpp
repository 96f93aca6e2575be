// The Music page of the project options on a real X server (RunOnXvfb.sh), on a plain dialog
// form over the main window: "add music" with a scripted file chooser adds two MP3s, a drag of
// the second item's row above the first reorders them, a screenshot of the dialog shows the
// rows, and Ok writes the new order into the project's "Music" block. Input is pushed as SDL
// events. Runs only where the test command set KOV_XVFB_TEST.
#include "FileDialogScope.h"
#include "KovProject.h"
#include "GuiBackEndScopes.h"
#include "UnitMain.h"
#include "MediaStartup.h"
#include "XvfbStudioSupport.h"
#include "qxFrameDialogForm.h"
#include "qxFrameEdit.h"
#include "qxFramePropList.h"
#include "qxFrameListBox.h"
#include "qxIni.h"
#include "qxKovAudioList.h"
#include "qxKovMusicUtils.h"
#include "qxStdFrameControls.h"
#include "qxStrings.h"
#include "qxUTF8.h"
#include "winDialogs.h"
#include <cstdlib>
#include <string>
#include <optional>

namespace kov {
namespace {

test::TXvfbSteps GMusicSteps;
void (*GMusicSavedModalWait)() = nullptr;

void MusicModalWait()
{
    GMusicSteps.RunNext("the Music page never reached the state the next step waits for", [] {
        if (TFrameAudioList* page = TMusicPageRun::Current)
            if (page->OwnerForm)
                page->OwnerForm->Close(false);
    });
    test::WaitAsBefore(GMusicSavedModalWait);
}

class XvfbMusicPage : public test::XvfbMainWindowTest {
protected:
    // The program's decoders, as it starts them: the rows read the lengths of MP3s.
    static void SetUpTestSuite() { StartModules(MediaModuleSteps()); }
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        PumpRounds = 250;
        GMusicSavedModalWait = DrawBackEnd().ModalWait;
        test::BeginModalWait(&MusicModalWait);
        GMusicSteps.clear();
        Dialogs.emplace();
    }
    void TearDown() override
    {
        test::XvfbMainWindowTest::TearDown();
        if (!test::OnXvfb())
            return;
        test::EndModalWait();
        GMusicSteps.clear();
        Dialogs.reset();
    }
    std::optional<test::TFileDialogScope> Dialogs;
};

// A point of c in its window's coordinates.
TPoint InDialog(TFrameControl* c, int32_t x, int32_t y)
{
    const TPoint q = c->ClientToScreen(x, y);
    const TPoint o = GetRootControl(c)->ClientToScreen(0, 0);
    return {q.X - o.X, q.Y - o.Y};
}

void PushButton(uint32_t window, uint32_t type, TPoint p, bool held)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = window;
        e.motion.x = p.X;
        e.motion.y = p.Y;
        e.motion.state = held ? SDL_BUTTON_LMASK : 0;
    } else {
        e.button.windowID = window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = p.X;
        e.button.y = p.Y;
    }
    SDL_PushEvent(&e);
}

std::string ItemName(TFrameAudioList* page, int32_t row)
{
    TMusicListItem* r = page->Row(row);
    if (!r || r->Header)
        return "";
    const UnicodeString f = r->Track->Items[size_t(r->ItemIndex)].FileName;
    return UnicodeToUTF8(f.substr(f.rfind(u'/') + 1));
}

TEST_F(XvfbMusicPage, AddedMusicDraggedIntoANewOrderIsSaved)
{
    const std::string show = Env->U("shows/Music.kov");
    Env->Write("shows/Music.kov", test::SolidSlidesProject({{200, 60, 60}, {60, 60, 200}}, 3000));
    const std::string a = Env->U("music/first.mp3"), b = Env->U("music/second.mp3");
    Env->Write("music/.keep", "");
    for (const auto& [file, seconds] : {std::pair{a, 1}, std::pair{b, 2}})
        ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:"
                               "duration=" + std::to_string(seconds) +
                               " -c:a libmp3lame -b:a 64k '" + file + "'").c_str()), 0);
    OpenProjectShown(show);
    // The file chooser answers the two files.
    *Dialogs = [&](TSaveDialog& d) {
        d.Files->Add(UTF8ToUnicode(a));
        d.Files->Add(UTF8ToUnicode(b));
        d.FileName = UTF8ToUnicode(a);
        return true;
    };
    auto page = [] { return TMusicPageRun::Current; };
    auto window = [&] { return WindowOf(page()->OwnerForm); };
    auto painted = [&] {
        TFrameAudioList* p = page();
        auto* s = p ? static_cast<TDrawFormServices*>(p->OwnerForm) : nullptr;
        SDL_Window* w = s ? SDL_GetWindowFromID(WindowOf(s)) : nullptr;
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && s->ServiceForm->RepaintCount > 0;
    };
    bool looked = false;
    // "add music", clicked where it shows.
    GMusicSteps.push_back({painted, [&] {
        TFrameButton* add = page()->Buttons[1];
        const TPoint p = InDialog(add, add->Width() / 2, add->Height() / 2);
        test::XvfbMainWindowTest::PushClick(window(), p.X, p.Y);
    }});
    // The second item's row dragged above the first.
    GMusicSteps.push_back({[&] { return page() && page()->RowCount() == 3; }, [&] {
        TFrameAudioList* p = page();
        EXPECT_EQ(ItemName(p, 1), "first.mp3");
        EXPECT_EQ(ItemName(p, 2), "second.mp3");
        // Each row shows its file's length, as the program's decoders read it.
        EXPECT_EQ(p->Row(1)->TimeText, u"0:01");
        EXPECT_EQ(p->Row(2)->TimeText, u"0:02");
        TMusicListItem* second = p->Row(2);
        TMusicListItem* first = p->Row(1);
        const TPoint from = InDialog(second, 40, second->Height() / 2);
        const TPoint to = InDialog(first, 40, 2);
        const uint32_t w = window();
        PushButton(w, SDL_MOUSEMOTION, from, false);
        PushButton(w, SDL_MOUSEBUTTONDOWN, from, true);
        for (int k = 1; k <= 6; ++k)
            PushButton(w, SDL_MOUSEMOTION,
                       {from.X, from.Y + (to.Y - from.Y) * k / 6}, true);
        PushButton(w, SDL_MOUSEBUTTONUP, to, false);
    }});
    // A click on the moved item shows its panel.
    GMusicSteps.push_back({[&] { return page() && ItemName(page(), 1) == "second.mp3"; }, [&] {
        TMusicListItem* row = page()->Row(1);
        const TPoint p = InDialog(row, 40, row->Height() / 2);
        test::XvfbMainWindowTest::PushClick(window(), p.X, p.Y);
    }});
    // The new order on the screen, the item's times in the panel, then Ok.
    GMusicSteps.push_back({[&] { return page() && page()->PanelIndex == 1; }, [&] {
        TFrameAudioList* p = page();
        UnicodeString duration;
        p->PanelRow(u"duration")->GetValue(duration, u"");
        EXPECT_EQ(duration, u"2000");
        EXPECT_EQ(static_cast<TFrameEdit*>(p->PanelRow(u"duration")->GetEditor())->GetText(), u"0:02.000");
        auto* s = static_cast<TDrawFormServices*>(p->OwnerForm);
        for (int i = 0; i < 5; ++i) {
            s->FlushUpdates();
            SDL_WaitEventTimeout(nullptr, 20);
        }
        SDL_Rect r{};
        SDL_Window* w = SDL_GetWindowFromID(WindowOf(s));
        SDL_GetWindowPosition(w, &r.x, &r.y);
        SDL_GetWindowSize(w, &r.w, &r.h);
        const test::TXvfbShot shot = test::XvfbScreenshot("music_page", &r);
        ASSERT_GE(shot.Rgb.size(), size_t(1280 * 1024 * 3)) << "no screenshot";
        // The three rows: text drawn on each, and the focused row's selection colour.
        for (int32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            TMusicListItem* row = p->Row(i);
            const TPoint o = InDialog(row, 0, 0);
            const test::TXvfbRgb face = shot.Background(r.x + o.X, r.x + o.X + row->Width(),
                                                        r.y + o.Y + row->Height() / 2);
            int32_t ink = 0;
            for (int y = o.Y; y < o.Y + row->Height(); ++y)
                for (int x = o.X; x < o.X + row->Width(); ++x)
                    ink += test::Distance(shot.At(r.x + x, r.y + y), face) > 80;
            EXPECT_GT(ink, 20) << "the row's caption and time are drawn";
        }
        looked = true;
        TFrameButton* ok = dynamic_cast<TFrameButton*>(
            GetRootControl(p)->FindControl(OkButtonName, false));
        ASSERT_NE(ok, nullptr);
        const TPoint q = InDialog(ok, ok->Width() / 2, ok->Height() / 2);
        test::XvfbMainWindowTest::PushClick(window(), q.X, q.Y);
    }});
    Frame->ShowProjectOptionsForAudio({});
    EXPECT_TRUE(looked);
    EXPECT_GE(NoteAt("ProjectOptions:MusicPage"), 0);
    EXPECT_GE(NoteAt("ProjectOptions:Result:1"), 0) << "closed with Ok";
    // The "Music" block holds the new order.
    TRef<TTrackListAuto> model =
        TRef<TTrackListAuto>::Adopt(Frame->GetProject()->Slides->BuildSoundTracks());
    ASSERT_EQ(model->GetCount(), 1);
    ASSERT_EQ(model->GetTrack(0)->Count(), 2);
    EXPECT_EQ(model->GetTrack(0)->Items[0].FileName, UTF8ToUnicode(b));
    EXPECT_EQ(model->GetTrack(0)->Items[1].FileName, UTF8ToUnicode(a));
}

}  // namespace
}  // namespace kov
