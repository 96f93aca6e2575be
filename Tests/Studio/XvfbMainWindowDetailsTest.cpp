// Details of the main window on a real X server (RunOnXvfb.sh), input pushed as SDL events: the
// slide panel's top line goes while the area above is collapsed and comes back with it, a sound
// picked in the file view shows its play length in the status bar, and closing the window
// removes the resource folder of a user transition the catalogue no longer holds (and nothing
// else). Runs only where the test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "KovProject.h"
#include "MediaStartup.h"
#include "UnitMainLayout.h"
#include "UnitMainToolbars.h"
#include "qxFileListPanel.h"
#include "qxFileListView3.h"
#include "qxKovEffects.h"
#include "qxSlidePanel.h"
#include "qxStdFrameControls.h"
#include "qxToolBarStore.h"
#include "SlideCtrls2.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kov {
namespace {

namespace fs = std::filesystem;

class XvfbMainDetails : public test::XvfbMainWindowTest {
protected:
    static void SetUpTestSuite()
    {
        // The program starts its media modules: they measure sounds and videos.
        static const bool started = (StartModules(MediaModuleSteps()), true);
        (void)started;
    }
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        PumpRounds = 250;
        for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
            Env->Write(std::string("bin/") + f,
                       ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
    }
    void OpenTwoSlides()
    {
        Env->Write("shows/Two.kov",
                   test::SolidSlidesProject({{200, 200, 200}, {90, 90, 90}}, 3000));
        ASSERT_NO_FATAL_FAILURE(OpenProjectShown(Env->U("shows/Two.kov")));
    }
};

TEST_F(XvfbMainDetails, TheSlidePanelsTopLineGoesWhileTheAreaAboveIsCollapsed)
{
    ASSERT_NO_FATAL_FAILURE(OpenTwoSlides());
    TSlidePanel* panel = Frame->SlidePanel;
    ASSERT_TRUE(panel && panel->TopLine && Frame->HorzPanel);
    auto lineColour = [&](const char* shot) {
        Services->FlushUpdates();
        PumpAWhile(5);
        const TPoint p = panel->ClientToScreen(panel->Width() / 2, 0);
        return test::XvfbScreenshot(shot).At(p.X, p.Y);
    };
    EXPECT_LE(test::Distance(lineColour("slide_panel_top_line"), {129, 134, 144}), 2);
    Click(InWindow(Frame->HorzPanel->CollapseButton->ClientToScreen(
        Frame->HorzPanel->CollapseButton->Width() / 2,
        Frame->HorzPanel->CollapseButton->Height() / 2)));
    ASSERT_TRUE(PumpUntil([&] { return Frame->HorzPanel->UpperCollapsed; }));
    EXPECT_FALSE(panel->TopLine->GetVisible());
    EXPECT_GT(test::Distance(lineColour("slide_panel_collapsed"), {129, 134, 144}), 2);
    Click(InWindow(Frame->HorzPanel->CollapseButton->ClientToScreen(
        Frame->HorzPanel->CollapseButton->Width() / 2,
        Frame->HorzPanel->CollapseButton->Height() / 2)));
    ASSERT_TRUE(PumpUntil([&] { return !Frame->HorzPanel->UpperCollapsed; }));
    EXPECT_TRUE(panel->TopLine->GetVisible());
    EXPECT_LE(test::Distance(lineColour("slide_panel_top_line_again"), {129, 134, 144}), 2);
}

TEST_F(XvfbMainDetails, ASoundPickedInTheFileViewShowsItsPlayLength)
{
    const fs::path folder = Env->Root / "media";
    fs::create_directories(folder);
    const std::string sound = (folder / "chime.wav").string();
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i sine=d=2 '" + sound + "'")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("convert -size 64x48 xc:red '" + (folder / "red.png").string() + "'")
                              .c_str()),
              0);
    ASSERT_NO_FATAL_FAILURE(OpenTwoSlides());
    TFileListModel* model = Frame->FileModel.Get();
    TFrameFileListHelper_* files = Frame->FilePanel;
    ASSERT_TRUE(model && files);
    model->SetFolder(UTF8ToUnicode(folder.string()) + u"/");
    ASSERT_TRUE(PumpUntil([&] { return model->GetCount() == 3; }));  // "..", the two files
    auto clickCell = [&](const char* name) {
        for (int32_t i = 0; i < model->GetCount(); ++i)
            if (UnicodeToUTF8(model->GetItem(i)->Name) == name)
                if (TFrameControl* c = files->ControlOf(i)) {
                    Click(InWindow(c->ClientToScreen(c->Width() / 2, c->Height() / 2)));
                    return true;
                }
        return false;
    };
    auto shown = [&] {
        UnicodeString caption;
        Frame->ToolEvents->Store->GetItemCaption(caption, u"mediaduration");
        return UnicodeToUTF8(caption);
    };
    ASSERT_TRUE(PumpUntil([&] { return files->ControlOf(1) && files->ControlOf(2); }));
    ASSERT_TRUE(clickCell("chime.wav"));
    // The length comes from a worker: up to 20 s on a loaded machine.
    ASSERT_TRUE(PumpUntil([&] { return shown() == "00:02"; }, 1000)) << "shown: " << shown();
    Services->FlushUpdates();
    PumpAWhile(5);
    test::XvfbScreenshot("status_media_duration");
    // A picture has no play length.
    ASSERT_TRUE(clickCell("red.png"));
    ASSERT_TRUE(PumpUntil([&] { return shown().empty(); }, 1000)) << "shown: " << shown();
}

// The show names a user transitions folder of the case's own ("EffectsFolder" in its "Main"), so
// that the program's path macros lead there while it is open.
fs::path OpenWithOwnTransitionsFolder(test::TStudioEnv& env)
{
    const fs::path folder = env.Root / "effects";
    fs::create_directories(folder);
    std::string text = test::SolidSlidesProject({{200, 200, 200}}, 3000);
    text.insert(text.find("[Main]\n") + 7, "EffectsFolder=" + folder.string() + "/\n");
    env.Write("shows/Own.kov", text);
    return folder;
}

TEST_F(XvfbMainDetails, ClosingTheWindowRemovesTheFolderOfATransitionTheUserRemoved)
{
    OpenWithOwnTransitionsFolder(*Env);
    ASSERT_NO_FATAL_FAILURE(OpenProjectShown(Env->U("shows/Own.kov")));
    const fs::path catalogue = UnicodeToUTF8(GetUserEffectsFileName());
    const fs::path base = catalogue.parent_path();
    ASSERT_EQ(base.string().rfind(Env->Root.string(), 0), 0u) << base;
    std::ofstream(catalogue) << "[Main]\nobject TheEffect:AnEffect\n"
                                "  object Kept:custom\n    caption=Kept\n  end\nend\n";
    // The kept entry's folder, a removed entry's, a folder that is no transition's, and a link
    // to a transition folder elsewhere: only the removed entry's goes.
    for (const char* name : {"Kept", "Gone"}) {
        fs::create_directories(base / name);
        std::ofstream(base / name / (std::string(name) + ".effsrc")) << "[Main]\n";
        std::ofstream(base / name / "picture.png") << "png";
    }
    fs::create_directories(base / "Notes");
    std::ofstream(base / "Notes" / "notes.txt") << "mine";
    const fs::path outside = Env->Root / "elsewhere" / "Linked";
    fs::create_directories(outside);
    std::ofstream(outside / "Linked.effsrc") << "[Main]\n";
    fs::create_directory_symlink(outside, base / "Linked");
    ASSERT_TRUE(CloseWindow());
    EXPECT_FALSE(fs::exists(base / "Gone"));
    EXPECT_TRUE(fs::exists(base / "Kept" / "Kept.effsrc"));
    EXPECT_TRUE(fs::exists(base / "Kept" / "picture.png"));
    EXPECT_TRUE(fs::exists(base / "Notes" / "notes.txt"));
    EXPECT_TRUE(fs::exists(outside / "Linked.effsrc"));
    EXPECT_TRUE(fs::is_symlink(base / "Linked"));
}

TEST_F(XvfbMainDetails, AnUnreadableTransitionCatalogueRemovesNoFolder)
{
    OpenWithOwnTransitionsFolder(*Env);
    ASSERT_NO_FATAL_FAILURE(OpenProjectShown(Env->U("shows/Own.kov")));
    const fs::path base = fs::path(UnicodeToUTF8(GetUserEffectsFileName())).parent_path();
    ASSERT_EQ(base.string().rfind(Env->Root.string(), 0), 0u) << base;
    fs::create_directories(base / "Gone");
    std::ofstream(base / "Gone" / "Gone.effsrc") << "[Main]\n";
    ASSERT_TRUE(CloseWindow());  // no catalogue at all: every folder would look unused
    EXPECT_TRUE(fs::exists(base / "Gone" / "Gone.effsrc"));
}

}  // namespace
}  // namespace kov
