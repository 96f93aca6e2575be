// The video entries of the publish menu (and the main menu's HTML5 entry) on the SDL offscreen
// driver: each opens the video output options of its kind over a copy of the project made for the encoder; the copy goes when no
// encoder took it, and the project itself stays as it was.
#include "KovProgressPanel.h"
#include "KovProject.h"
#include "ProgramTypes.h"
#include "StudioTestSupport.h"
#include "UnitMainPublish.h"
#include "qxActions.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kov {
namespace {

class GuiPublishVideo : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NE(Open(), nullptr);
        Pump();
        Frame->Dialogs.Box = [this](const std::string& key, const UnicodeString& text) {
            Boxes.push_back(key);
            BoxTexts.push_back(text);
            return 0;
        };
        // The sample show's own file lacks the header a saved project has.
        std::ifstream sample(KOV_STUDIO_DATA "/Samples/Sample.kov");
        std::stringstream text;
        text << sample.rdbuf();
        std::string body = text.str();
        body.replace(0, body.find('\n') + 1,
                     "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                     "type=save\n");
        Env->Write("p/Sample.kov", body);
        ASSERT_TRUE(Frame->OpenProject(UTF8ToUnicode(Env->U("p/Sample.kov")), nullptr, false));
        GetKovProgram()->ProjectModified = false;
    }

    std::vector<std::string> Boxes;
    std::vector<UnicodeString> BoxTexts;
};

TEST_F(GuiPublishVideo, EachVideoEntryOpensItsKindOverACopyForTheEncoder)
{
    struct Case { int32_t Action, Kind; };
    constexpr Case kCases[] = {{11006, 0}, {11009, 1}, {11008, 2}, {11012, 4}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Action);
        int32_t kind = -1, slides = -1;
        UnicodeString temp;
        Frame->Publishing->Dialogs.EncoderOptions = [&](int32_t k, const UnicodeString& t,
                                                        UnicodeString&) {
            kind = k;
            temp = t;
            TRef<TIniFile> doc = TRef<TIniFile>::Adopt(new TIniFile());
            if (doc->LoadFromFile(t))
                slides = doc->ReadInteger(u"Times", u"opt_slidescount", -1);
            return false;  // cancelled
        };
        TAction* a = Frame->RootActions->FindById(c.Action);
        ASSERT_NE(a, nullptr);
        a->Execute();
        EXPECT_EQ(kind, c.Kind);
        EXPECT_EQ(slides, 4) << "the encoder gets the whole show";
        EXPECT_EQ(ExtractFileExt(temp), u".kov");
        EXPECT_FALSE(FileExists(temp)) << "nobody took the copy";
    }
    EXPECT_TRUE(Boxes.empty());
    EXPECT_FALSE(GetKovProgram()->ProjectModified) << "the project itself is untouched";
}

TEST_F(GuiPublishVideo, AStartedEncoderKeepsTheCopy)
{
    UnicodeString temp;
    Frame->Publishing->Dialogs.EncoderOptions = [&](int32_t, const UnicodeString& t,
                                                    UnicodeString& job) {
        temp = t;
        job = t + u"|0|out.mp4";
        return true;
    };
    Frame->RootActions->FindById(11006)->Execute();
    EXPECT_TRUE(FileExists(temp)) << "the encoder renders it";
    bool noted = false;
    for (const std::string& n : Notes)
        noted = noted || n.rfind("EncoderStarted:", 0) == 0;
    EXPECT_TRUE(noted);
    std::remove(UnicodeToUTF8(temp).c_str());
}

// The started encoder is followed through its lines: a panel while it runs, then a box that
// names the video or says why there is none (a silent encoder has gone); the lines' file goes.
// An encoder whose own window stays open naming the video gets no second box: it would open
// over the main window, under the encoder's.
TEST_F(GuiPublishVideo, TheStartedEncoderIsFollowedToItsEnd)
{
    struct Case {
        const char* Lines;
        const char* Box;
        const char16_t* Says;
    };
    const Case cases[] = {
        {"100.0% elapsed 00:00:02, 50 frames\nWritten: \"x\"\nDone\n", "VideoDone", u"out.mp4"},
        {"Failed: \"out.mp4\" did not reach its last frame: disk full\n", "VideoFailed",
         u"disk full"},
        {"", "VideoFailed", u"stopped before the video was finished"},
        {"100.0% elapsed 00:00:02, 50 frames\nWritten: \"x\"\nShown in its window\nDone\n",
         nullptr, nullptr},
    };
    const UnicodeString out = UTF8ToUnicode(Env->U("p")) + u"/out.mp4";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Box ? c.Box : "shown in the encoder's window");
        Boxes.clear();
        BoxTexts.clear();
        UnicodeString temp;
        Frame->Publishing->Dialogs.EncoderOptions = [&](int32_t, const UnicodeString& t,
                                                        UnicodeString& job) {
            temp = t;
            job = t + u"|0|" + out;
            return true;
        };
        Frame->RootActions->FindById(11006)->Execute();
        ASSERT_TRUE(Frame->Publishing->EncoderPanel);
        const std::string lines = UnicodeToUTF8(temp) + ".progress";
        std::ofstream(lines) << "Encoding 1/1: \"out.mp4\"\n42.0% elapsed 00:00:01 remaining "
                                "00:00:01 3 FPS\n";
        const int32_t steps = Frame->Publishing->EncoderPanel->StepCount;
        EXPECT_TRUE(Frame->UpdateEncoderProgress());
        EXPECT_GT(Frame->Publishing->EncoderPanel->StepCount, steps) << "the panel follows";
        EXPECT_TRUE(Boxes.empty());
        std::ofstream(lines, std::ios::app) << c.Lines;
        if (!*c.Lines)
            Frame->Publishing->EncoderSilentMs = 0;
        EXPECT_FALSE(Frame->UpdateEncoderProgress());
        Frame->Publishing->EncoderSilentMs = 60000;
        EXPECT_FALSE(Frame->Publishing->EncoderPanel) << "the panel goes";
        EXPECT_FALSE(FileExists(UTF8ToUnicode(lines)));
        if (!c.Box) {
            EXPECT_TRUE(Boxes.empty());
            EXPECT_NE(Frame->StatusMediaFileName.find(out), UnicodeString::npos)
                << "the status bar still names the video";
            std::remove(UnicodeToUTF8(temp).c_str());
            continue;
        }
        ASSERT_EQ(Boxes, std::vector<std::string>{c.Box});
        EXPECT_NE(BoxTexts[0].find(c.Says), UnicodeString::npos) << UnicodeToUTF8(BoxTexts[0]);
        EXPECT_NE(BoxTexts[0].find(out), UnicodeString::npos) << "the box names the video";
        std::remove(UnicodeToUTF8(temp).c_str());
    }
}

}  // namespace
}  // namespace kov
