// The main window with the desktop around it, on a real X server (RunOnXvfb.sh) under a window
// manager (openbox, which each case starts), driven by xdotool as a user drives it: pictures
// dragged in from another program over XDND become slides, Help's page reaches the desktop's
// opener (a fake "xdg-open" first on PATH), a picture an outside editor (a script) saves again
// shows anew in its slide's thumbnail, and the menu bar's letters typed into the slide panel open
// their menus while a turned picture is taken back by Ctrl+Z.
// Runs only where the test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "GuiBackEndScopes.h"
#include "XvfbX11Helpers.h"
#include "KovProject.h"
#include "KovUpdate.h"
#include "qxDrawMenus.h"
#include "qxFilesMonitor.h"
#include "qxForms.h"
#include "RotationsLib2.h"
#include "winWndAPI.h"
#include "KovUndo.h"
#include "qxKovSlideView.h"
#include "qxSlidePanel.h"
#include "qxUTF8.h"
#include <atomic>
#include <filesystem>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace kov {
namespace {

constexpr test::TXvfbRgb kRed{220, 30, 30}, kBlue{30, 60, 220}, kGreen{30, 200, 40};

std::string HexOf(test::TXvfbRgb c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.R, c.G, c.B);
    return text;
}

class XvfbStudioDesktop : public test::XvfbMainWindowTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        if (std::system("command -v openbox >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "openbox is not installed (Debian package openbox)";
        char openbox[] = "openbox", smDisable[] = "--sm-disable";
        char* argv[] = {openbox, smDisable, nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&FWindowManager, "openbox", &files, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&files);
        ASSERT_EQ(spawned, 0);
        ASSERT_TRUE(test::WaitForWindowManager(10000)) << "openbox did not start";
        XvfbMainWindowTest::SetUp();
        FSavedPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    }
    void TearDown() override
    {
        XvfbMainWindowTest::TearDown();
        setenv("PATH", FSavedPath.c_str(), 1);
        UpdateConfig = {};
        if (FWindowManager > 0) {
            kill(FWindowManager, SIGTERM);
            waitpid(FWindowManager, nullptr, 0);
        }
    }
    // The main window shown, with the keyboard focus.
    void OpenFocused()
    {
        ASSERT_NE(Open(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Mapped(); }));
        SDL_Window* window = SDL_GetWindowFromID(WindowId());
        for (int tries = 0; tries < 5 && SDL_GetKeyboardFocus() != window; ++tries) {
            FocusWindow();
            PumpUntil([&] { return SDL_GetKeyboardFocus() == window; }, 50);
        }
        ASSERT_EQ(SDL_GetKeyboardFocus(), window) << "the window has the keyboard";
        PumpAWhile(10);
    }
    // An executable script under the test's folder; its path.
    std::string Script(const std::string& relative, const std::string& body)
    {
        Env->Write(relative, "#!/bin/sh\n" + body);
        const std::string path = Env->U(relative);
        chmod(path.c_str(), 0755);
        return path;
    }
    // A picture of one colour, made by ImageMagick.
    std::string Picture(const std::string& relative, test::TXvfbRgb c)
    {
        const std::string path = Env->U(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_EQ(std::system(("convert -size 96x72 xc:'" + HexOf(c) + "' '" + path + "'").c_str()),
                  0);
        return path;
    }
    // xdotool with the arguments given, the window's loop answering meanwhile.
    void Xdotool(const std::string& args)
    {
        std::atomic<bool> ended{false};
        std::thread run([&] {
            std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
            ended = true;
        });
        PumpUntil([&] { return ended.load(); }, 500);
        run.join();
        PumpAWhile(5);
    }
    // Waits until the view settles with count thumbnails; the colour at the centre of each
    // item's picture on a screenshot.
    std::vector<test::TXvfbRgb> ThumbnailColours(int32_t count, const char* name)
    {
        TKovSlideView* view = Frame->SlidePanel->SlideView;
        EXPECT_TRUE(PumpUntil(
            [&] {
                if (!ThumbnailsReady(view, count) || view->IsAnimating())
                    return false;
                for (int32_t i = 0; i < count; ++i)
                    if (view->SlideItem(i)->RenderedKey != view->SlideItem(i)->WantedKey)
                        return false;
                return true;
            },
            3000))
            << name << ": the thumbnails settle";
        PumpAWhile(5);
        Services->FlushUpdates();
        const test::TXvfbShot shot = test::XvfbScreenshot(name);
        std::vector<test::TXvfbRgb> colours;
        for (int32_t i = 0; i < view->ItemCount(); ++i) {
            const TPoint c = PictureCentre(view->SlideItem(i));
            colours.push_back(shot.At(c.X, c.Y));
        }
        return colours;
    }
    static std::string Text(test::TXvfbRgb c)
    {
        return std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B);
    }

    // What the window noted of drops and inserted files.
    std::string DropNotes() const
    {
        std::string t;
        for (const std::string& n : Notes)
            if (n.starts_with("Drop") || n.starts_with("Insert"))
                t += n + " ";
        return t;
    }

    std::string RenewNotes() const
    {
        std::string t;
        for (const std::string& n : Notes)
            if (n.starts_with("Renew"))
                t += n + " ";
        return t;
    }
    pid_t FWindowManager = 0;
    std::string FSavedPath;
};

// Two JPEGs dragged from another program onto the empty slide panel: two slides, each thumbnail
// in its picture's colour.
TEST_F(XvfbStudioDesktop, TwoPicturesDroppedOnTheSlidePanelAddTwoSlides)
{
    const std::string red = Picture("pics/red.jpg", kRed), blue = Picture("pics/blue.jpg", kBlue);
    ASSERT_NO_FATAL_FAILURE(OpenFocused());
    TKovSlideView* view = Frame->SlidePanel->SlideView;
    ASSERT_EQ(Frame->GetProject()->Slides->GetCount(), 0);
    // The pointer brings the files over the panel, as the user's hand does (SDL follows the
    // pointer through the input devices' events, which a warp gives none of).
    const TPoint over = view->ClientToScreen(view->Width() / 2, view->Height() / 2);
    Xdotool("mousemove " + std::to_string(over.X) + " " + std::to_string(over.Y));
    test::TXdndDrag drag(SDL_GetWindowFromID(WindowId()), over.X, over.Y,
                         {"file://" + red, "file://" + blue});
    ASSERT_TRUE(PumpUntil([&] { return drag.Step(); }, 1000)) << "the drop finishes";
    EXPECT_EQ(drag.Failure, "");
    EXPECT_TRUE(drag.Accepted());
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetCount() == 2; }))
        << "two slides; " << DropNotes();
    TSlides* slides = Frame->GetProject()->Slides;
    EXPECT_EQ(slides->GetItem(0)->GetMainFileName(), UTF8ToUnicode(red));
    EXPECT_EQ(slides->GetItem(1)->GetMainFileName(), UTF8ToUnicode(blue));
    const std::vector<test::TXvfbRgb> got = ThumbnailColours(2, "desktop_dropped");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_LE(test::Distance(got[0], kRed), 12) << Text(got[0]);
    EXPECT_LE(test::Distance(got[1], kBlue), 12) << Text(got[1]);
}

// F1 opens the help page Settings.ini names: the desktop's opener gets the address as its one
// argument.
TEST_F(XvfbStudioDesktop, HelpsPageReachesTheDesktopsOpener)
{
    const std::string page = "https://help.example/kovvantorstudio?topic=start&lang=en";
    Env->Write("bin/Settings.ini", "[Params]\nConfigCommon=%LOCALAPPDATA%/KovVantorStudio\n"
                                   "Config=%APPDATA%/KovVantorStudio\n[Help]\nHelpPage=" +
                                       page + "\n");
    const std::string opened = Env->U("opened.txt");
    Script("fakebin/xdg-open",
           "printf '%s\\n' \"$#\" \"$@\" > '" + opened + ".part' && mv '" + opened + ".part' '" +
               opened + "'\n");
    setenv("PATH", (Env->U("fakebin") + ":" + FSavedPath).c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(OpenFocused());
    Xdotool("key F1");
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(opened); }))
        << "the opener ran";
    EXPECT_EQ(Env->Read("opened.txt"), "1\n" + page + "\n");
    test::XvfbScreenshot("desktop_help");
}

// The picture editor (a script set in the settings) saves the slide's picture again in another
// colour: the monitor of the edited file renews the thumbnail.
TEST_F(XvfbStudioDesktop, APictureSavedByTheOutsideEditorShowsInItsThumbnail)
{
    const std::string photo = Picture("pics/photo.png", kRed);
    const std::string green = Picture("pics/green.png", kGreen);
    const std::string editor = Script("tools/paint", "sleep 0.3\ncat '" + green + "' > \"$1\"\n");
    GetKovProgram()->WriteString(u":Main:GfxEditorFirst:", u"0");
    GetKovProgram()->WriteString(u":Main:GfxEditorPath2:", UTF8ToUnicode(editor));
    const std::string file = Env->U("shows/Photo.kov");
    Env->Write("shows/Photo.kov",
               "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
               "minorversion=34\ntype=save\nopt_scr_width=720\nopt_scr_height=540\n"
               "[Slide1]\nbstyle=1\nbcolor=0\nobject Container:Root\n  object Image1:Image\n"
               "    GUID={5A1E0000-0000-4000-8000-000000000001}\n    ImageName=" +
                   photo +
                   "\n    ImageIndex=1\n    object KeyPoint1:keypoint\n    end\n  end\nend\n"
                   "[Times]\nopt_slidescount=1\nopt_synchpos1=3000\n");
    ASSERT_NO_FATAL_FAILURE(OpenProjectShown(file));
    std::vector<test::TXvfbRgb> got = ThumbnailColours(1, "desktop_before_edit");
    ASSERT_EQ(got.size(), 1u);
    ASSERT_LE(test::Distance(got[0], kRed), 6) << Text(got[0]);

    // The thumbnail clicked, then Ctrl+W: the editor starts with the picture.
    const TPoint c = PictureCentre(Frame->SlidePanel->SlideView->SlideItem(0));
    Xdotool("mousemove " + std::to_string(c.X) + " " + std::to_string(c.Y) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return Frame->State.SlidePanelFocused; }));
    Xdotool("key ctrl+w");
    ASSERT_TRUE(PumpUntil([&] { return Frame->EditedFiles && Frame->EditedFiles->Count() == 1; }))
        << "the edited picture is watched";
    ASSERT_TRUE(PumpUntil([&] { return NoteAt("RenewThumbnail:0") >= 0; }, 1000))
        << "the save is seen";
    // The editor may be seen mid-save: the last report brings the whole picture.
    for (int look = 0; look < 10; ++look) {
        got = ThumbnailColours(1, "desktop_after_edit");
        if (got.size() == 1 && test::Distance(got[0], kGreen) <= 6)
            break;
        PumpAWhile(20);
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_LE(test::Distance(got[0], kGreen), 6) << Text(got[0]) << " " << RenewNotes();
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// What the menu loop saw: the first row of each drop-down that opened, in order (the menu is
// closed once it has been drawn).
std::vector<std::string> GOpenedMenus;

void RecordAndCloseMenu()
{
    const std::vector<TMenuLevelInfo> levels = OpenMenuLevels();
    if (!levels.empty() && levels[0].Form->ServiceForm->RepaintCount > 0) {
        const TMenuLevelInfo& l = levels[0];
        l.Form->FlushUpdates();
        const std::string first =
            l.Menu->Rows.empty() ? "" : UnicodeToUTF8(StripAccelerator(l.Menu->Rows[0]->Caption));
        test::XvfbScreenshot("desktop_menu_" + std::to_string(GOpenedMenus.size()));
        GOpenedMenus.push_back(first);
        for (const TMenuLevelInfo& open : levels)
            open.Form->Close(false);
    }
    TMsg msg;
    if (WndAPI->PeekMessage(msg, 0, 0, 0, PM_NOREMOVE))
        MenuLoopTakeMessage();
    else
        SDL_WaitEventTimeout(nullptr, 20);
}

// The menu bar's underlined letters from the keyboard while the slides have the keys: Alt+F,
// Alt+R and Alt+S open File, Project and Slide (not the commands that once took those keys),
// and nothing of the project changes. The commands keep keys of their own: Ins inserts a blank
// slide; Ctrl+Shift+F turns the slide's picture counter-clockwise, beside the picture in its
// folder's info file, and Ctrl+Z takes the turn back like any edit (the info file the turn made
// goes again), Ctrl+Y turns it again.
// A menu closed gives the keys back to the slide list: Ins and Ctrl+Shift+F then reach it with
// no click (a second click on the tile would be a double click, the slide's options).
TEST_F(XvfbStudioDesktop, MenuLettersOpenTheirMenusAndATurnIsUndone)
{
    const std::string photo = Picture("pics/photo.png", kRed);
    const std::string info = Env->U("pics/HarbelFolderInfo2.ini");
    const std::string file = Env->U("shows/Photo.kov");
    Env->Write("shows/Photo.kov",
               "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
               "minorversion=34\ntype=save\nopt_scr_width=720\nopt_scr_height=540\n"
               "[Slide1]\nbstyle=1\nbcolor=0\nobject Container:Root\n  object Image1:Image\n"
               "    GUID={5A1E0000-0000-4000-8000-000000000002}\n    ImageName=" +
                   photo +
                   "\n    ImageIndex=1\n    object KeyPoint1:keypoint\n    end\n  end\nend\n"
                   "[Times]\nopt_slidescount=1\nopt_synchpos1=3000\n");
    ASSERT_NO_FATAL_FAILURE(OpenProjectShown(file));
    ASSERT_EQ(ThumbnailColours(1, "desktop_menus_opened").size(), 1u);
    TSlides* slides = Frame->GetProject()->Slides;
    TKovSlideView* view = Frame->SlidePanel->SlideView;
    const TPoint c = PictureCentre(view->SlideItem(0));
    Xdotool("mousemove " + std::to_string(c.X) + " " + std::to_string(c.Y) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return Frame->State.SlidePanelFocused; }));
    const int32_t states = Frame->GetProject()->Undo->GetStateCount();

    GOpenedMenus.clear();
    test::BeginMenuWait(&RecordAndCloseMenu);
    struct TLetter {
        const char* Key;
        const char* FirstRow;
    };
    const TLetter letters[] = {{"alt+f", "New Project"}, {"alt+r", "Undo"}, {"alt+s", "Copy"}};
    for (const TLetter& l : letters) {
        SCOPED_TRACE(l.Key);
        const size_t before = GOpenedMenus.size();
        Xdotool(std::string("key ") + l.Key);
        ASSERT_TRUE(PumpUntil([&] { return GOpenedMenus.size() > before; }))
            << "no menu opened";
        EXPECT_EQ(GOpenedMenus.back(), l.FirstRow);
        ASSERT_TRUE(PumpUntil([&] { return OpenMenuLevels().empty(); }));
    }
    test::EndMenuWait();
    EXPECT_EQ(slides->GetCount(), 1) << "no slide inserted";
    EXPECT_EQ(Frame->GetProject()->Undo->GetStateCount(), states) << "no edit";
    EXPECT_FALSE(std::filesystem::exists(info)) << "nothing written beside the picture";

    // Ins: a blank slide after the clicked one; Ctrl+Z takes it back.
    ASSERT_TRUE(PumpUntil([&] { return Frame->State.SlidePanelFocused; }));
    Xdotool("key Insert");
    ASSERT_TRUE(PumpUntil([&] { return slides->GetCount() == 2; })) << "Ins inserts a slide";
    Xdotool("key ctrl+z");
    ASSERT_TRUE(PumpUntil([&] { return slides->GetCount() == 1; }));

    // Ctrl+Shift+F turns the picture counter-clockwise; Ctrl+Z and Ctrl+Y like any edit.
    ASSERT_TRUE(PumpUntil([&] { return Frame->State.SlidePanelFocused; }));
    int32_t angle = 0;
    const UnicodeString picture = UTF8ToUnicode(photo);
    Xdotool("key ctrl+shift+f");
    ASSERT_TRUE(PumpUntil([&] { return GetImageOrientation(picture, angle) == 8; }))
        << "the picture turned";
    EXPECT_TRUE(std::filesystem::exists(info));
    ThumbnailColours(1, "desktop_turned");
    Xdotool("key ctrl+z");
    ASSERT_TRUE(PumpUntil([&] { return GetImageOrientation(picture, angle) == 1; }))
        << "Ctrl+Z takes the turn back";
    EXPECT_FALSE(std::filesystem::exists(info)) << "the info file the turn made is gone";
    Xdotool("key ctrl+y");
    ASSERT_TRUE(PumpUntil([&] { return GetImageOrientation(picture, angle) == 8; }))
        << "Ctrl+Y turns it again";
    Xdotool("key ctrl+z");
    ASSERT_TRUE(PumpUntil([&] { return GetImageOrientation(picture, angle) == 1; }));
    EXPECT_FALSE(std::filesystem::exists(info));
    EXPECT_EQ(slides->GetCount(), 1);
}

}  // namespace
}  // namespace kov
