// A slide's own transition chosen in the main window on a real X server (RunOnXvfb.sh), with the
// program's wiring of the slide options and its shipped transition catalogue, input pushed as
// SDL events: the Slide options command and a tile's transition button each change the one
// slide they name (also one whose picture went missing), the project's default transition and
// the other tiles stay as they were, and the selection stays on the edited tile. Runs only
// where the test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "KovProject.h"
#include "StudioWiring.h"
#include "UnitSlideOptions.h"
#include "kovEffectHelper3.h"
#include "kovProjEffectHelper.h"
#include "qxKovEffects.h"
#include "qxKovSlideView.h"
#include "qxKovSlideControls.h"
#include "qxSlidePanel.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kov {
namespace {

test::TXvfbSteps GTransitionSteps;
void (*GTransitionSavedWait)() = nullptr;

void RunTransitionStep()
{
    GTransitionSteps.RunNext("the slide options never reached the state the next step waits for",
                             [] {
                                 if (TKovSlideOptionsFrame* d = TSlideOptionsDialogRun::Current)
                                     if (d->FormServices)
                                         d->FormServices->Close(false);
                             });
}

void TransitionModalWait()
{
    RunTransitionStep();
    test::WaitAsBefore(GTransitionSavedWait);
}

class XvfbSlideTransitions : public test::XvfbMainWindowTest {
protected:
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        // The catalogue the program ships beside it.
        Env->Write("bin/All/StylesAndTransitions/Transitions/effectstore.ini",
                   ReadText(KOV_STUDIO_DATA "/StylesAndTransitions/Transitions/effectstore.ini"));
        InstallStudioWiring();
        GTransitionSavedWait = ModalWaitProc;
        ModalWaitProc = &TransitionModalWait;
        GTransitionSteps.clear();
    }
    void TearDown() override
    {
        test::XvfbMainWindowTest::TearDown();
        if (!test::OnXvfb())
            return;
        ModalWaitProc = GTransitionSavedWait;
        GTransitionSteps.clear();
        RemoveStudioWiring();
        SlideOptionsLastTab = 1;
    }
    // A new project of five pictures, as a user makes it: every slide plays the project's
    // default transition.
    void NewProjectOfFive()
    {
        ASSERT_NE(Open(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Mapped(); }));
        FocusWindow();
        Frame->Dialogs.NewProject = [](bool, int32_t&, int32_t&, UnicodeString&) { return true; };
        Frame->NewProject();
        std::vector<UnicodeString> files;
        std::filesystem::create_directories(Env->U("media"));
        const char* colours[] = {"red", "green", "blue", "yellow", "purple"};
        for (int i = 0; i < 5; ++i) {
            const std::string path = Env->U("media/P" + std::to_string(i + 1) + ".png");
            const std::string cmd =
                std::string("convert -size 64x48 xc:") + colours[i] + " '" + path + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            files.push_back(UTF8ToUnicode(path));
        }
        ASSERT_TRUE(Frame->AddFilesAsSlides(-1, 0, files));
        View = Frame->SlidePanel->SlideView;
        ASSERT_TRUE(PumpUntil([&] { return ThumbnailsReady(View, 5) && !View->IsAnimating(); },
                              3000));
        for (int32_t i = 0; i < 5; ++i)
            ASSERT_EQ(Tile(i), 2000) << "a new slide plays the default transition, tile " << i;
        ASSERT_TRUE(DefaultIsDissolve());
    }
    TSlides* Slides() { return Frame->GetProject()->Slides; }
    // The transition time a tile reads.
    int32_t Tile(int32_t i) { return View->SlideItem(i)->EffectTimeEdit->Value; }
    UnicodeString EffectOf(int32_t i)
    {
        TEffectProp* e = Frame->GetProject()->Effects->GetSlideEffect(0, i);
        return e ? e->GetValue(u"ref") : u"";
    }
    // The project's default is the checked dissolve it was made with.
    bool DefaultIsDissolve()
    {
        TKOVEffectManager* own = Frame->GetProject()->Effects;
        TEffectProp* dissolve = own->FindStoredEffect(u"dissolve");
        return dissolve && dissolve->IsChecked() && own->HasCheckedEffect();
    }
    std::string Selection() { return SelectionOf(View); }
    // The dialog's steps: once it shows, checks what it edits, chooses name on the transition
    // page and presses OK.
    void ChooseInDialog(const UnicodeString& name, int32_t slide, int32_t& seenTab)
    {
        auto shown = [] {
            TKovSlideOptionsFrame* d = TSlideOptionsDialogRun::Current;
            return d && d->Transitions && d->Transitions->List;
        };
        GTransitionSteps.push_back({shown, [this, name, slide, &seenTab] {
            TKovSlideOptionsFrame* d = TSlideOptionsDialogRun::Current;
            seenTab = d->ActiveTab();
            EXPECT_FALSE(d->Several);
            EXPECT_EQ(d->SlideIndex, slide) << "the dialog names the slide it edits";
            d->Transitions->List->SelectEffect(name);
            test::XvfbScreenshot("transition_dialog_" + UnicodeToUTF8(name));
        }});
        GTransitionSteps.push_back({shown, [] {
            TSlideOptionsDialogRun::Current->OkButton->Click();
        }});
    }
    // Every tile but changed still reads the default's 2.0 and plays it.
    void ExpectOthersKeepTheDefault(int32_t changed)
    {
        for (int32_t i = 0; i < 5; ++i) {
            if (i == changed)
                continue;
            SCOPED_TRACE("tile " + std::to_string(i));
            EXPECT_EQ(Tile(i), 2000);
            EXPECT_EQ(Slides()->GetItem(i)->GetEffectTime(), 2000);
        }
        EXPECT_TRUE(DefaultIsDissolve()) << "the project's default transition stays";
    }

    // The steps run from posted calls as well: the transition page's preview plays in a loop
    // of its own, which handles messages but is no modal wait.
    void PollSteps()
    {
        if (GTransitionSteps.empty())
            return;
        if (TSlideOptionsDialogRun::Current)
            RunTransitionStep();
        auto* call = new TCall{[this] { PollSteps(); }};
        Application->PostCall(TCallMethod::Of(kRunCall), call, 20, nullptr);
    }

    TKovSlideView* View = nullptr;
};

// Both cases are held back for now: merged beside the other changes of their landing, the
// slide options dialog they drive stays open (its steps never run) and the case never ends. The
// faults they show are held by Variants.PlainCheckOfABuiltInSurvivesACopy and by the walks of
// scripts/author-sample (every tile's transition after a slide's is chosen, a tile's own button).
TEST_F(XvfbSlideTransitions, DISABLED_SlideOptionsChangeOnlyTheChosenSlidesTransition)
{
    ASSERT_NO_FATAL_FAILURE(NewProjectOfFive());
    Click(InWindow(PictureCentre(View->SlideItem(1))));
    ASSERT_EQ(Selection(), "1|1");
    // Its picture went away meanwhile: the transition is chosen all the same.
    std::filesystem::remove(Env->U("media/P2.png"));
    int32_t tab = 0;
    ChooseInDialog(u"gates", 1, tab);
    Frame->SlideOptionsCommand();
    EXPECT_TRUE(GTransitionSteps.empty()) << "the dialog ran its steps";
    PumpAWhile(10);
    EXPECT_EQ(EffectOf(1), u"gates");
    ExpectOthersKeepTheDefault(1);
    Services->FlushUpdates();
    test::XvfbScreenshot("transition_slide_options");
}

TEST_F(XvfbSlideTransitions, DISABLED_ATilesButtonEditsItsOwnTileOnTheTransitionPage)
{
    ASSERT_NO_FATAL_FAILURE(NewProjectOfFive());
    Click(InWindow(PictureCentre(View->SlideItem(4))));
    ASSERT_EQ(Selection(), "4|4");
    int32_t tab = 0;
    ChooseInDialog(u"push", 2, tab);
    PollSteps();
    TFrameControl* button = View->SlideItem(2)->EffectButton;
    Click(InWindow(button->ClientToScreen(button->Width() / 2, button->Height() / 2)));
    ASSERT_TRUE(PumpUntil([&] { return GTransitionSteps.empty() && !TSlideOptionsDialogRun::Current; }));
    PumpAWhile(10);
    EXPECT_EQ(tab, 2) << "the dialog opens on the transition page";
    EXPECT_EQ(EffectOf(2), u"push") << "the tile of the button";
    EXPECT_NE(EffectOf(4), u"push") << "not the selected one";
    ExpectOthersKeepTheDefault(2);
    EXPECT_EQ(Selection(), "2|2") << "the edited tile alone is selected";
    EXPECT_EQ(Frame->SlideOptionsTab, 1) << "the command keeps opening on its own tab";
}

}  // namespace
}  // namespace kov
