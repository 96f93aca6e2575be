// The player's start-up installs every seam the player uses, and what it installs works.
#include "BaseSeam.h"
#include "ControlsSeam.h"
#include "GuiSeam.h"
#include "ImagingSeam.h"
#include "ObjectsSeam.h"
#include "PlatformSeam.h"
#include "PlayerTestUtil.h"
#include "PlayerWiring.h"
#include "PlayerWiringSupport.h"
#include "ProjectHostSeam.h"
#include "SDLApplication.h"
#include "SDLDesktops.h"
#include "SeamTestUtil.h"
#include "ServicesSeam.h"
#include "ShowSeam.h"
#include "TextSeam.h"
#include "TransitionsSeam.h"
#include "qxApplication.h"
#include "qxHeadlessApp.h"
#include "qxKovViewerLocal.h"
#include "qxLocal.h"

namespace kov {
namespace {

using test::TakePlayerSeamsOut;

// Checks what InstallPlayerSeams fills in and RemovePlayerSeams takes out, and that the installed
// functions really work for texts, the application and monitor changes. Some cases empty the seams
// with TakePlayerSeamsOut, keep its result for the whole case, and install and remove by hand; the
// others hold a TPlayerWiring in scope. Seams, LanguageName and Application are shared by the
// whole test program, so the cases put back or free what they change.
TEST(PlayerSeams, TheStartUpInstallsEverySeamAndTheEndTakesThemOut)
{
    auto seams = TakePlayerSeamsOut();
    // Named(true) lists the seams that are installed and Named(false) those that are not. If some
    // were still installed here, the checks after the start-up would prove nothing.
    ASSERT_EQ(seams.Named(true), std::vector<std::string>{});
    InstallPlayerSeams();
    EXPECT_EQ(seams.Named(false), std::vector<std::string>{}) << "seams the player left out";
    RemovePlayerSeams();
    EXPECT_EQ(seams.Named(true), std::vector<std::string>{}) << "seams left installed";
}

// Each member of the base seam the player fills (the seam alone counts as installed with any).
TEST(PlayerSeams, TheBaseSeamGetsEveryMember)
{
    const test::TPlayerWiring wiring;
    const TBaseSeam& base = BaseSeam().Get();
    EXPECT_TRUE(base.DebugOutput) << "TBaseSeam::DebugOutput: the program's log";
    EXPECT_TRUE(base.FileTypeIcon) << "TBaseSeam::FileTypeIcon: the icon themes'";
    EXPECT_TRUE(base.Translate) << "TBaseSeam::Translate: the player's own texts";
    EXPECT_EQ(base.CreateApplication, &CreateSDLApplication)
        << "TBaseSeam::CreateApplication: SDL's event loop where the window starts";
}

// The player's texts are its table's, in the system's language, once its start-up step loaded
// it; before, the built-in ones.
TEST(PlayerSeams, InterfaceTextsComeFromThePlayersTable)
{
    const test::TPlayerWiring wiring;
    const UnicodeString saved = LanguageName;
    LanguageName = u"German";
    // Whatever table was loaded before is dropped. The new LanguageName has no effect on the texts
    // until StartViewerLocal runs, so both lookups below return their defaults.
    FinishViewerLocal();
    EXPECT_EQ(GetTranslation(u"BTN", u"CLOSE", u"Close"), u"Close") << "no table yet";
    EXPECT_EQ(GetTranslation(u"MNU", u"Quit", u"x"), u"x") << "no table yet";
    StartViewerLocal();
    EXPECT_EQ(GetTranslation(u"BTN", u"CLOSE", u"Close"), u"Schließen");
    // The German table goes before the old name returns, so it does not stay loaded for later
    // cases.
    FinishViewerLocal();
    LanguageName = saved;
}

// A headless run starts no GUI framework: the application the player's seam makes is the
// headless loop, never a window system's.
TEST(PlayerSeams, AHeadlessRunKeepsTheHeadlessLoop)
{
    // The fixtures with a form create an application and do not free it, so in a shared run one
    // may exist already; this case has to make its own through the seam.
    if (Application)
        GTEST_SKIP() << "an application of another case is still there";
    const test::TPlayerWiring wiring;
    CreateApplication();
    EXPECT_NE(dynamic_cast<THeadlessApplication*>(Application), nullptr);
    // Freed while the wiring that supplied it is still in scope.
    Free(Application);
}

TEST(PlayerSeams, PicturesGetEveryPieceOfTheLibrariesAbove)
{
    auto seams = TakePlayerSeamsOut();
    InstallPlayerSeams();
    const TImagingSeam& imaging = ImagingSeam().Get();
    // The four are joined in one check, so a failure does not tell which of them is missing.
    EXPECT_TRUE(imaging.StillDecoder && imaging.HeifRotation && imaging.VideoFileInfo &&
                imaging.AudioFileDuration)
        << "the media library's";
    EXPECT_TRUE(imaging.ImageTexture) << "the 3D layer's textures";
    EXPECT_TRUE(imaging.DamagedLevel) << "the file access's stand-in";
    EXPECT_TRUE(imaging.IconPixelsPerInch) << "the screen's";
    EXPECT_TRUE(imaging.ColorTransform) << "the show's colour tables";
    RemovePlayerSeams();
}

TEST(PlayerSeams, ChangedMonitorsReachTheDesktopHooks)
{
    auto seams = TakePlayerSeamsOut();
    int32_t heard = 0;
    // The hook exists before the seams are installed, so the first change passes it unheard for
    // lack of the seams, not of a listener.
    auto hook = New<TDesktopChangeHook>();
    hook->Handler = [&] { ++heard; };
    test::TFakeDesktop desk({{0, 0, 1920, 1080}});
    const auto monitorCame = [&] {
        // Each new monitor starts at the right edge of the last one: the first call adds 1920 to
        // 3200, the second 3200 to 4480. Every call is thus a real change.
        const int32_t x = desk.Monitors.back().Right;
        desk.Monitors.push_back({x, 0, x + 1280, 1024});
        desk.WorkAreas = desk.Monitors;
        // Changing the fake lists alone tells nobody; the screen has to read them again.
        GetScreen()->EnumerateMonitors();
    };
    monitorCame();
    EXPECT_EQ(heard, 0) << "without the player's seams nobody hears";
    InstallPlayerSeams();
    monitorCame();
    EXPECT_EQ(heard, 1) << "a monitor came";
    // The lists are unchanged since the last reading, so reading them once more must not call the
    // handler.
    GetScreen()->EnumerateMonitors();
    EXPECT_EQ(heard, 1) << "the same monitors again";
    RemovePlayerSeams();
}

}  // namespace
}  // namespace kov
