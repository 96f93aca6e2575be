// The project options over the sample project in the main window, on a real X server
// (RunOnXvfb.sh): picking 4:3 in the Main tab shows 1024 x 768 there and on the Screen tab, the
// Music tab lists the sample's soundtrack, OK (a pushed click) turns the embedded preview's frame
// to 4:3 on the screen, and Ctrl+Z in the main window gives the show its 16:9 back. Runs only
// where the test command set KOV_XVFB_TEST.
#include "KovPreviewHelper.h"
#include "GuiBackEndScopes.h"
#include "KovProject.h"
#include "MediaStartup.h"
#include "UnitMain.h"
#include "UnitMainSettings.h"
#include "UnitProjectOptions.h"
#include "XvfbStudioSupport.h"
#include "qxDrawFormServices.h"
#include "qxFrameEdit.h"
#include "qxFrame3DPanel.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameShowViewer.h"
#include "qxKovAudioList.h"
#include "qxKovMusicUtils.h"
#include "qxActions.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "StudioWiringSupport.h"
#include <filesystem>
#include <optional>
#include <string>

namespace kov {
namespace {

namespace fs = std::filesystem;

test::TXvfbSteps GOptionSteps;
void (*GOptionSavedModalWait)() = nullptr;

void OptionsModalWait()
{
    GOptionSteps.RunNext("the project options never reached the state the next step waits for",
                         [] {
                             if (TKovProjectOptionsFrame* d = TProjectOptionsDialogRun::Current)
                                 if (d->FormServices)
                                     d->FormServices->Close(false);
                         });
    test::WaitAsBefore(GOptionSavedModalWait);
}

// The box of the show's picture in the viewer on a screenshot: the pixels that differ from the
// viewer's corner (the colour around the picture), on rows and columns through its middle.
struct TFrameBox {
    int Left = 0, Right = -1, Top = 0, Bottom = -1;
    int Width() const { return Right - Left + 1; }
    int Height() const { return Bottom - Top + 1; }
    double Aspect() const { return Height() > 0 ? double(Width()) / Height() : 0; }
};

TFrameBox PictureBox(const test::TXvfbShot& shot, TFrameShowViewer* viewer)
{
    const TPoint o = viewer->ClientToScreen(0, 0);
    const int w = viewer->Width(), h = viewer->Height();
    const test::TXvfbRgb around = shot.At(o.X + 1, o.Y + 1);
    TFrameBox box{w, -1, h, -1};
    for (int k = 1; k <= 5; ++k) {
        const int y = h * k / 6, x = w * k / 6;
        for (int i = 0; i < w; ++i)
            if (test::Distance(shot.At(o.X + i, o.Y + y), around) > 20) {
                box.Left = std::min(box.Left, i);
                box.Right = std::max(box.Right, i);
            }
        for (int j = 0; j < h; ++j)
            if (test::Distance(shot.At(o.X + x, o.Y + j), around) > 20) {
                box.Top = std::min(box.Top, j);
                box.Bottom = std::max(box.Bottom, j);
            }
    }
    return box;
}

class XvfbProjectOptions : public test::XvfbMainWindowTest {
protected:
    // The playlist reads its items' lengths with the program's decoders.
    static void SetUpTestSuite() { StartModules(MediaModuleSteps()); }
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        PumpRounds = 400;
        DrawFormsWith3D = true;  // the viewer draws through the GL drawer, as in the program
        GOptionSavedModalWait = DrawBackEnd().ModalWait;
        test::BeginModalWait(&OptionsModalWait);
        GOptionSteps.clear();
        // The dialog above the main window's library, as the program's wiring opens it.
        Wiring.emplace();
    }
    void TearDown() override
    {
        test::XvfbMainWindowTest::TearDown();
        if (!test::OnXvfb())
            return;
        test::EndModalWait();
        GOptionSteps.clear();
        Wiring.reset();
        ProjectOptionsLastTab = potMain;
    }
    // The picture's box once it has the aspect wanted (within 3 %), else the last one seen.
    TFrameBox WaitForAspect(TFrameShowViewer* viewer, double aspect, const std::string& name)
    {
        TFrameBox box;
        for (int i = 0; i < 60; ++i) {
            PumpAWhile(3);
            box = PictureBox(test::XvfbScreenshot(name), viewer);
            if (std::abs(box.Aspect() - aspect) < aspect * 0.03)
                break;
        }
        return box;
    }
    std::optional<test::TStudioWiring> Wiring;
};

TEST_F(XvfbProjectOptions, FourToThreeReachesBothTabsAndThePreviewAndUndoTakesItBack)
{
    // The sample in a folder of its own: the window may write next to the project.
    const fs::path folder = fs::path(Env->U("sample"));
    fs::copy(fs::u8path(KOV_SAMPLE_PROJECT_FOLDER), folder, fs::copy_options::recursive);
    const std::string show = (folder / "Sample Project.kov").string();
    OpenProjectShown(show);
    TKovProject* project = Frame->GetProject();
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->ReadInt(u"::opt_scr_width:"), 1920);
    ASSERT_NE(Frame->EmbeddedPreview, nullptr);
    TFrameKovPreview* preview = Frame->EmbeddedPreview->Preview;
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return preview->HasSource() && preview->Viewer->GetVisible(); }))
        << "the sample is shown in the preview pane";
    const TFrameBox wide = WaitForAspect(preview->Viewer, 16.0 / 9, "options_preview_16x9");
    EXPECT_NEAR(wide.Aspect(), 16.0 / 9, 0.06) << wide.Width() << " x " << wide.Height();

    auto dlg = [] { return TProjectOptionsDialogRun::Current; };
    auto painted = [&] {
        TKovProjectOptionsFrame* d = dlg();
        auto* s = d ? static_cast<TDrawFormServices*>(d->FormServices) : nullptr;
        SDL_Window* w = s ? SDL_GetWindowFromID(WindowOf(s)) : nullptr;
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && s->ServiceForm->RepaintCount > 0;
    };
    // A screenshot of the dialog's window once it has painted again.
    auto shootDialog = [&](const std::string& name) {
        auto* s = static_cast<TDrawFormServices*>(dlg()->FormServices);
        for (int i = 0; i < 5; ++i) {
            s->FlushUpdates();
            SDL_WaitEventTimeout(nullptr, 20);
        }
        SDL_Rect r{};
        SDL_Window* w = SDL_GetWindowFromID(WindowOf(s));
        SDL_GetWindowPosition(w, &r.x, &r.y);
        SDL_GetWindowSize(w, &r.w, &r.h);
        return test::XvfbScreenshot(name, &r);
    };
    bool sawMain = false, sawScreen = false, sawMusic = false;
    // The Main tab: 4:3 picked in the aspect row.
    GOptionSteps.push_back({painted, [&] {
        TKovProjectOptionsFrame* d = dlg();
        EXPECT_EQ(d->ActiveTab(), potMain);
        EXPECT_EQ(d->MainWidth->GetText(), u"1920");
        d->AspectRow->SetText(u"4-3");
        d->RowChanged(d->AspectRow);
    }});
    GOptionSteps.push_back({[&] { return dlg()->MainWidth->GetText() == u"1024"; }, [&] {
        TKovProjectOptionsFrame* d = dlg();
        EXPECT_EQ(d->MainHeight->GetText(), u"768");
        shootDialog("options_main_4x3");
        sawMain = true;
        d->ActivateTab(potScreen);
    }});
    // The Screen tab holds the same size; a window show mode shows it in the window size row,
    // and full screen (the sample's) is put back before OK.
    GOptionSteps.push_back({[&] { return dlg()->ActiveTab() == potScreen; }, [&] {
        TKovProjectOptionsFrame* d = dlg();
        EXPECT_EQ(d->ScreenWidth->GetText(), u"1024");
        EXPECT_EQ(d->ScreenHeight->GetText(), u"768");
        EXPECT_EQ(d->ScreenMode->GetText(), u"0");
        d->ScreenMode->SetText(u"1");
        d->RowChanged(d->ScreenMode);
    }});
    GOptionSteps.push_back({[&] { return dlg()->WindowSizeLine->GetVisible(); }, [&] {
        TKovProjectOptionsFrame* d = dlg();
        EXPECT_EQ(static_cast<TFrameEdit*>(d->ScreenWidth->GetEditor())->GetText(), u"1024");
        EXPECT_EQ(static_cast<TFrameEdit*>(d->ScreenHeight->GetEditor())->GetText(), u"768");
        // The sample states no watermark place: its rows show where the show would draw one,
        // on the left at the edge.
        ASSERT_GE(d->WatermarkRows.size(), 5u);
        EXPECT_EQ(d->WatermarkRows[3]->GetText(), u"0") << "the distance";
        EXPECT_EQ(d->WatermarkRows[4]->GetText(), u"0") << "the place";
        shootDialog("options_screen_4x3");
        sawScreen = true;
        d->ScreenMode->SetText(u"0");
        d->RowChanged(d->ScreenMode);
        d->ActivateTab(potMusic);
    }});
    // The Music tab lists the sample's soundtrack.
    GOptionSteps.push_back(
        {[&] { return dlg()->ActiveTab() == potMusic && dlg()->Playlist && dlg()->Playlist->RowCount() >= 2; },
         [&] {
             TFrameAudioList* list = dlg()->Playlist;
             std::vector<std::string> names;
             for (int32_t i = 0; i < list->RowCount(); ++i) {
                 TMusicListItem* row = list->Row(i);
                 if (!row || row->Header)
                     continue;
                 const UnicodeString f = row->Track->Items[size_t(row->ItemIndex)].FileName;
                 names.push_back(UnicodeToUTF8(f.substr(f.rfind(u'/') + 1)));
                 EXPECT_FALSE(row->TimeText.empty());
             }
             EXPECT_EQ(names, std::vector<std::string>{"Music.mp3"});
             EXPECT_GT(list->Width(), 100);
             EXPECT_GT(list->Height(), 100);
             shootDialog("options_music");
             sawMusic = true;
             // OK, clicked where it shows.
             TFrameButton* ok = dlg()->OkButton;
             const TPoint q = ok->ClientToScreen(ok->Width() / 2, ok->Height() / 2);
             const TPoint o = GetRootControl(ok)->ClientToScreen(0, 0);
             PushClick(WindowOf(dlg()->FormServices), q.X - o.X, q.Y - o.Y);
         }});
    TAction* command = Frame->RootActions->FindById(12004);
    ASSERT_NE(command, nullptr);
    command->Execute();
    EXPECT_TRUE(sawMain && sawScreen && sawMusic);
    EXPECT_GE(NoteAt("ProjectOptions:Result:1"), 0) << "closed with OK";
    EXPECT_EQ(project->ReadInt(u"::opt_scr_width:"), 1024);
    EXPECT_EQ(project->ReadInt(u"::opt_scr_height:"), 768);
    EXPECT_EQ(project->ReadString(u":virt:screenmodevirt:1"), u"0") << "still full screen";
    const TFrameBox square = WaitForAspect(preview->Viewer, 4.0 / 3, "options_preview_4x3");
    EXPECT_NEAR(square.Aspect(), 4.0 / 3, 0.05) << square.Width() << " x " << square.Height();

    // Ctrl+Z in the main window: the show is 16:9 again, in the project and on the screen.
    FocusWindow();
    PressKey(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->ReadInt(u"::opt_scr_width:") == 1920; }));
    EXPECT_EQ(Frame->GetProject()->ReadInt(u"::opt_scr_height:"), 1080);
    const TFrameBox back = WaitForAspect(preview->Viewer, 16.0 / 9, "options_preview_undone");
    EXPECT_NEAR(back.Aspect(), 16.0 / 9, 0.06) << back.Width() << " x " << back.Height();
}

}  // namespace
}  // namespace kov
