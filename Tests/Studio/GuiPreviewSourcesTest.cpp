// The embedded preview's sources on the SDL offscreen driver's message loop: the asynchronous
// file show builder delivers only the file still wished for (a superseded show is dropped), does
// not retry a file whose show cannot be built, refuses missing files; the project source's
// prepared copy and its empty case.
#include "KovPreviewHelper.h"
#include "KovProject.h"
#include "KovShowDocument.h"
#include "StudioTestSupport.h"
#include "UnitMainPublish.h"
#include "qxIni.h"
#include "KovPreviewSources.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kov {
namespace {

class GuiPreviewSources : public test::GuiAppTest {
protected:
};

TEST_F(GuiPreviewSources, OnlyTheLatestWishIsDeliveredAndAFailureIsNotRetried)
{
    test::TStudioEnv env(false);
    for (const char* f : {"a.png", "b.png", "bad.png", "c.png"})
        env.Write(f, "x");
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> buildingA{0}, badBuilds{0};
    auto creator = TRef<TAsyncPreviewCreator>::Adopt(new TAsyncPreviewCreator());
    creator->Builder = [&](const UnicodeString& file, TMediaPreviewInfo& info) {
        const std::string name = UnicodeToUTF8(file);
        if (name.ends_with("a.png")) {
            buildingA = 1;
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return release; });
        }
        if (name.ends_with("bad.png")) {
            ++badBuilds;
            return false;
        }
        info.Document = New<TIniFile>();
        info.Duration = 1000;
        return true;
    };
    std::vector<std::string> delivered;
    creator->OnReady = [&](const UnicodeString& file, TMediaPreviewInfo& info) {
        delivered.push_back(UnicodeToUTF8(file).substr(UnicodeToUTF8(file).rfind('/') + 1));
        EXPECT_TRUE(info.Document);
    };
    creator->Start();
    // A missing file and an empty name are refused.
    EXPECT_FALSE(creator->Request(UTF8ToUnicode(env.U("none.png"))));
    EXPECT_FALSE(creator->Request(u""));
    // B wished while A is being built: only B arrives.
    ASSERT_TRUE(creator->Request(UTF8ToUnicode(env.U("a.png"))));
    ASSERT_TRUE(PumpUntil([&] { return buildingA == 1; }));
    ASSERT_TRUE(creator->Request(UTF8ToUnicode(env.U("b.png"))));
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(PumpUntil([&] { return !delivered.empty(); }));
    EXPECT_EQ(delivered, (std::vector<std::string>{"b.png"}));
    // A file whose show cannot be built is tried once; the next wish still comes through.
    ASSERT_TRUE(creator->Request(UTF8ToUnicode(env.U("bad.png"))));
    ASSERT_TRUE(PumpUntil([&] { return badBuilds > 0; }));
    ASSERT_TRUE(creator->Request(UTF8ToUnicode(env.U("c.png"))));
    ASSERT_TRUE(PumpUntil([&] { return delivered.size() == 2; }));
    EXPECT_EQ(delivered.back(), "c.png");
    EXPECT_EQ(badBuilds, 1);
    creator->Terminate();
    creator->WaitFor();
}

TEST_F(GuiPreviewSources, TheProjectSourcePreparesACopyToPlayOnce)
{
    auto project = New<TKovProject>();
    auto holder = New<TProjectPreview>(project.Get());
    TProjectPreview& source = *holder;
    TIniFile* doc = project->Document();
    EXPECT_FALSE(source.CreateShowIni()) << "no slides";
    project->Slides->AddNew(false)->SetDuration(0);
    project->Slides->AddNew(false)->SetDuration(0);
    doc->WriteString(u"Main", u"opt_repeat", u"loop");
    // The document's own "Times" are not what the source goes by: the editor's slides are.
    doc->WriteInteger(u"Times", u"opt_slidescount", 2);
    doc->WriteInteger(u"Times", u"opt_synchpos1", 1500);
    doc->WriteInteger(u"Times", u"opt_synchpos2", 3000);
    doc->WriteString(u"Slide1", u"Pers_EndAction", u"goto:3");
    EXPECT_FALSE(source.CreateShowIni()) << "slides ending at 0 are nothing to play";
    project->Slides->GetItem(1)->SetDuration(1500);
    doc->WriteInteger(u"Times", u"opt_synchpos2", 0);
    TRef<TIniFile> copy = source.CreateShowIni();
    ASSERT_TRUE(copy);
    EXPECT_EQ(ReadRepeatMode(copy.Get()), kRepeatModeStop);
    EXPECT_EQ(copy->ReadInteger(u"Main", u"opt_syncmode", 0), 1);
    EXPECT_EQ(copy->ReadInteger(u"Main", u"opt_pausewheninactive", 1), 0);
    EXPECT_TRUE(copy->ReadString(u"Slide1", u"Pers_EndAction", u"?").empty());
    EXPECT_EQ(UnicodeToUTF8(doc->ReadString(u"Main", u"opt_repeat", u"")), "loop")
        << "the project itself is not touched";
}

class GuiPreviewHolder : public test::MainWindowTest {};

std::array<int32_t, 4> Sides(const TRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

TEST_F(GuiPreviewHolder, TheControlKeepsItsMarginsAndEachRequestGetsItsOwnDocument)
{
    ASSERT_NE(Open(), nullptr);
    Pump();
    auto host = TRef<TFramePanel>::Adopt(new TFramePanel(Frame->HorzPanel->UpperArea->CreateChildFrame()));
    host->SetBoundsRect({0, 0, 400, 300});
    TRef<TKovPreview> helper = CreateEmbeddedPreview(Frame, host.Get());
    std::vector<TIniFile*> documents;
    helper->OnShowFullPreview = [&](TKovPreview*, TIniFile* doc, int32_t) {
        documents.push_back(doc);
    };
    helper->SetMargins(10, 10, 20, 20);
    EXPECT_EQ(Sides(helper->Preview->GetBoundsRect()), (std::array<int32_t, 4>{10, 10, 380, 280}));
    const int32_t layouts = helper->Layouts;
    helper->SetMargins(10, 10, 20, 20);
    EXPECT_EQ(helper->Layouts, layouts) << "the same margins lay nothing out";
    host->SetBoundsRect({0, 0, 500, 300});
    EXPECT_EQ(Sides(helper->Preview->GetBoundsRect()), (std::array<int32_t, 4>{10, 10, 480, 280}))
        << "follows the host";
    // Without a source a request does nothing; with the project, two requests before the loop
    // runs give two calls, each with a document of its own.
    helper->RequestFullPreview();
    Pump();
    EXPECT_TRUE(documents.empty());
    auto project = New<TKovProject>();
    project->Slides->AddNew(false)->SetDuration(2000);
    helper->Preview->ShowProject(project.Get());
    helper->Preview->RequestFullPreview();
    helper->Preview->RequestFullPreview();
    EXPECT_TRUE(documents.empty()) << "delivered after the current message";
    Pump();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_NE(documents[0], documents[1]);
    for (TIniFile* d : documents) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(ReadRepeatMode(d), kRepeatModeStop);
        Free(d);
    }
    helper->ClosePreview();
    helper->Dispose();
}

TEST_F(GuiPreviewHolder, TheProjectSourceFollowsTheCursorAndTheCurrentSlide)
{
    ASSERT_NE(Open(), nullptr);
    Pump();
    Frame->Dialogs.MissingFiles = [](const std::vector<UnicodeString>&, bool) {
        return TRef<TIniFile>();
    };
    Env->Write("p/Four.kov",
               "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
               "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n"
               "[Slide1]\nbstyle=1\n[Slide2]\nbstyle=1\n[Slide3]\nbstyle=1\n[Slide4]\n"
               "bstyle=1\n[times]\nopt_slidescount=4\nopt_synchpos1=2000\nopt_synchpos2=4000\n"
               "opt_synchpos3=6000\nopt_synchpos4=8000\n");
    ASSERT_TRUE(Frame->OpenProject(UTF8ToUnicode(Env->U("p/Four.kov")), nullptr, false));
    TKovProject* project = Frame->GetProject();
    TSlides* slides = project->Slides;
    auto source = New<TProjectPreview>();
    ASSERT_EQ(source->Project, project) << "the current project";
    int32_t notices = 0;
    source->OnPosition = [&](TKovPreviewSource*, bool, int32_t) { ++notices; };
    // Selecting slide 2 while not playing: the cursor goes past its incoming transition.
    slides->SetCurrentIndex(1, true);
    TSlide* second = slides->GetItem(1);
    EXPECT_EQ(slides->GetCurrentTime(), second->GetStartTime() + second->GetEffectTime() + 1);
    EXPECT_EQ(source->Position, slides->GetCurrentTime());
    EXPECT_GE(notices, 1);
    // Playing on into slide 3 makes it current and leaves the cursor where it is, also for a
    // second source following the same project (the window's preview follows it too).
    auto other = New<TProjectPreview>();
    const int32_t inThird = slides->GetItem(2)->GetStartTime() + 700;
    source->SetPosition(inThird, true, 0);
    EXPECT_EQ(slides->GetCurrentIndex(), 2);
    EXPECT_EQ(slides->GetCurrentTime(), inThird);
    EXPECT_TRUE(source->Playing);
    EXPECT_EQ(source->SlideAtTime(-1), -1);
    EXPECT_EQ(source->SlideAtTime(1000000), 3) << "the last slide reaches on";
    other->Dispose();
    source->Dispose();
}

}  // namespace
}  // namespace kov
