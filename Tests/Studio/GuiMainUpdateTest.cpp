// The main window's update items on the SDL offscreen driver: hidden without a version server,
// the companion's publish entry always hidden, and the automatic check after start-up against
// a local web server (only when both switches allow it; a current version shows nothing). The
// Help menu's pages: opened as Settings.ini names them, hidden without one.
#include "KovUpdate.h"
#include "LocalHttpServer.h"
#include "ServicesSeam.h"
#include "StudioTestSupport.h"
#include "qxActions.h"
#include "qxIni.h"
#include "winProcessUtils.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kov {
namespace {

class GuiMainUpdate : public test::MainWindowTest {
protected:
    void TearDown() override
    {
        test::MainWindowTest::TearDown();
        UpdateConfig = {};
    }
    // Settings.ini naming the local server as the file server.
    void ServeVersion(const std::string& text)
    {
        std::filesystem::create_directories(FServed.Path() / "kovvantorstudio");
        std::ofstream(FServed.Path() / "kovvantorstudio" / "version.txt") << text;
        Env->Write("bin/Settings.ini",
                   "[Params]\nConfigCommon=%LOCALAPPDATA%/KovVantorStudio\n"
                   "Config=%APPDATA%/KovVantorStudio\n[Updates]\nFileServer=" +
                       FServer.Url("") + "\nWebSite=https://www.example\n");
    }
    TAction* UpdatedAction(int32_t id)
    {
        TAction* a = Frame->RootActions->FindById(id);
        EXPECT_NE(a, nullptr) << id;
        if (a)
            a->Update();
        return a;
    }
    bool PumpUntilNote(const std::string& note)
    {
        for (int i = 0; i < 400 && NoteAt(note) < 0; ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
        return NoteAt(note) >= 0;
    }
    test::TTempFolder FServed;
    test::TLocalHttpServer FServer{FServed.Path().string()};
};

TEST_F(GuiMainUpdate, WithoutAServerTheUpdateItemsAreHiddenAndNoCheckRuns)
{
    ASSERT_NE(Open(), nullptr);
    Frame->State.SlideCount = 3;  // publishing allowed
    for (int32_t id : {15006, 15007, 11007, 15002, 15003})
        EXPECT_TRUE(UpdatedAction(id)->Hidden) << id;
    EXPECT_FALSE(UpdatedAction(15004)->Hidden) << "the welcome window needs no server";
    EXPECT_FALSE(PumpUntilNote("AutoUpdate:Nothing"));
}

// Help's pages go to the desktop's opener as one argument, exactly as Settings.ini names them; a
// value that is no web address names no page, and its item is hidden.
TEST_F(GuiMainUpdate, HelpOpensThePagesSettingsNamesInTheBrowser)
{
    Env->Write("bin/Settings.ini", "[Params]\nConfigCommon=%LOCALAPPDATA%/KovVantorStudio\n"
                                   "Config=%APPDATA%/KovVantorStudio\n[Help]\n"
                                   "HelpPage=https://www.example/help?a=1&b=two words\n"
                                   "WhatsNewPage=sh -c 'rm -rf ~'\n");
    std::vector<std::vector<UnicodeString>> launched;
    {
        TServicesSeam services = ServicesSeam().Get();
        services.ProcessLaunch = [&](const std::vector<UnicodeString>& argv,
                                     const UnicodeString&) {
            launched.push_back(argv);
            return true;
        };
        TSeamScope<TServicesSeam> seam(ServicesSeam(), std::move(services));
        ASSERT_NE(Open(), nullptr);
        EXPECT_FALSE(UpdatedAction(15002)->Hidden);
        EXPECT_TRUE(UpdatedAction(15003)->Hidden) << "no web address";
        Frame->RunCommand(4, 15002, nullptr);
        Frame->RunCommand(4, 15003, nullptr);
    }
    EXPECT_EQ(launched, (std::vector<std::vector<UnicodeString>>{
                            {u"xdg-open", u"https://www.example/help?a=1&b=two words"}}));
}

// A desktop where the opener finds no browser (it ends with a failure), or has no opener at
// all, gets a box that says so; a page that opened gets none.
TEST_F(GuiMainUpdate, HelpWithoutABrowserSaysSoInABox)
{
    Env->Write("bin/Settings.ini", "[Params]\nConfigCommon=%LOCALAPPDATA%/KovVantorStudio\n"
                                   "Config=%APPDATA%/KovVantorStudio\n[Help]\n"
                                   "HelpPage=https://www.example/help\n");
    ASSERT_NE(Open(), nullptr);
    std::vector<std::string> boxes;
    Frame->Dialogs.Box = [&](const std::string& key, const UnicodeString& text) {
        boxes.push_back(key + ": " + UnicodeToUTF8(text));
        return 0;
    };
    struct Case {
        const char* Opener;  // the opener's script; null: none on the PATH
        bool Box;
    };
    const Case cases[] = {{"exit 3", true}, {"exit 0", false}, {nullptr, true}};
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Opener ? c.Opener : "no opener");
        boxes.clear();
        test::TTempFolder bin;
        const std::filesystem::path ran = bin.Path() / "ran";
        if (c.Opener) {
            const std::filesystem::path opener = bin.Path() / "xdg-open";
            std::ofstream(opener) << "#!/bin/sh\n: > '" << ran.string() << "'\n" << c.Opener << "\n";
            std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        }
        setenv("PATH", bin.Path().c_str(), 1);
        Frame->RunCommand(4, 15002, nullptr);
        setenv("PATH", path.c_str(), 1);
        for (int i = 0; i < 500 && boxes.empty() && !(c.Opener && !c.Box &&
                                                       std::filesystem::exists(ran));
             ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
        for (int i = 0; i < 20; ++i) {  // a late box would come now
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
        if (!c.Box) {
            EXPECT_TRUE(std::filesystem::exists(ran));
            EXPECT_TRUE(boxes.empty()) << boxes.front();
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "OpenHelpNoBrowser: No web browser could be started to show the "
                            "page:\rhttps://www.example/help");
    }
}

TEST_F(GuiMainUpdate, TheAutomaticCheckRunsOnceWhenBothSwitchesAllowIt)
{
    ASSERT_TRUE(FServer.Running());
    ServeVersion("[12.0]\r\nlastversion=12.0.4\r\n");
    ASSERT_NE(Open(), nullptr);
    for (int32_t id : {15006, 15007})
        EXPECT_FALSE(UpdatedAction(id)->Hidden) << id;
    EXPECT_TRUE(UpdatedAction(11007)->Hidden) << "the companion cannot be verified here";
    ASSERT_TRUE(PumpUntilNote("AutoUpdate:Nothing")) << "a current version shows nothing";
    TIniFile* settings = GetKovProgram()->GetSettingsIni();
    EXPECT_GE(settings->ReadInteger(u"Updates", u"LastServerCheck", -1), 0) << "stamped";
}

TEST_F(GuiMainUpdate, EitherSwitchOffStopsTheAutomaticCheck)
{
    ServeVersion("[12.0]\r\nlastversion=12.0.9\r\n");
    GetKovProgram()->GetSettingsIni()->WriteString(u"Updates", u"AutoUpdate12.0", u"0");
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(PumpUntilNote("AutoUpdate:Found"));
    EXPECT_LT(NoteAt("AutoUpdate:Nothing"), 0);
}

}  // namespace
}  // namespace kov
