// The video entries of the publish menu (and the main menu's HTML5 entry) on the SDL offscreen
// driver: each opens the video output options of its kind over a copy of the project made for the encoder; the copy goes when no
// encoder took it, and the project itself stays as it was.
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
        Frame->Dialogs.Box = [this](const std::string& key, const UnicodeString&) {
            Boxes.push_back(key);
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

}  // namespace
}  // namespace kov
