// A slide's own transition chosen in the main window on a real X server (RunOnXvfb.sh), with the
// program's wiring of the slide options and its shipped transition catalogue, input pushed as
// SDL events: the Slide options command and a tile's transition button each change the one
// slide they name (also one whose picture went missing), the project's default transition and
// the other tiles stay as they were, and the selection stays on the edited tile. Runs only
// where the test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "GuiBackEndScopes.h"
#include "KovProject.h"
#include "PlatformSeam.h"
#include "SeamTestUtil.h"
#include "ServicesSeam.h"
#include "StudioWiring.h"
#include "TransitionEditorSeam.h"
#include "UiDriver.h"
#include "UnitSlideOptions.h"
#include "kovEffectHelper3.h"
#include "kovProjEffectHelper.h"
#include "qxKovEffects.h"
#include "qxKovSlideView.h"
#include "qxKovSlideControls.h"
#include "qxSlidePanel.h"
#include "qxStdFrameControls.h"
#include "qxFrameOptionsList.h"
#include "qxFrameTree2.h"
#include "qxListItemSearchHelper.h"
#include "qxUTF8.h"
#include "StudioWiringSupport.h"
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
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
        // The studio's own seams (the transition's slide editor among them), put back after.
        Wiring.emplace();
        GTransitionSavedWait = DrawBackEnd().ModalWait;
        test::BeginModalWait(&TransitionModalWait);
        GTransitionSteps.clear();
    }
    void TearDown() override
    {
        Poller = {};
        test::XvfbMainWindowTest::TearDown();
        if (!test::OnXvfb())
            return;
        test::EndModalWait();
        GTransitionSteps.clear();
        Wiring.reset();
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
    // page, with seconds types its duration as a user does (a click into the field, Ctrl+A, the
    // text, Tab) and presses OK.
    // An empty name chooses nothing: the slide keeps the transition the dialog shows.
    void ChooseInDialog(const UnicodeString& name, int32_t slide, int32_t& seenTab,
                        const char* seconds = nullptr)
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
            if (!name.empty())
                d->Transitions->List->SelectEffect(name);
            test::XvfbScreenshot("transition_dialog_" + UnicodeToUTF8(name));
        }});
        auto timeRow = [] {
            TKovSlideOptionsFrame* d = TSlideOptionsDialogRun::Current;
            TFrameOptionsList* rows = d ? d->Transitions->List->PropertyList : nullptr;
            return rows ? dynamic_cast<TOptionsProp*>(rows->FindControl(u"time")) : nullptr;
        };
        if (seconds) {
            GTransitionSteps.push_back({[=] { return shown() && timeRow() && timeRow()->Editor; },
                                        [=] {
                TFrameControl* field = timeRow()->Editor;
                TFormServices* form = TSlideOptionsDialogRun::Current->FormServices;
                const uint32_t win = test::TUiDriver::WindowOf(form);
                const TPoint s = field->ClientToScreen(field->Width() / 3, field->Height() / 2);
                const TPoint o = form->RootControl->ClientToScreen(0, 0);
                test::TUiDriver::Click(win, s.X - o.X, s.Y - o.Y);
                KeyTo(win, SDLK_a, KMOD_LCTRL);
                test::TUiDriver::Type(win, seconds);
                KeyTo(win, SDLK_TAB, KMOD_NONE);
            }});
            GTransitionSteps.push_back(
                {[=] {
                     // The row holds milliseconds.
                     const int32_t ms = int32_t(std::lround(std::stod(seconds) * 1000));
                     return shown() && timeRow() && timeRow()->GetText() == IntToStr(ms);
                 },
                 [] { test::XvfbScreenshot("transition_dialog_duration"); }});
        }
        GTransitionSteps.push_back({shown, [] {
            TSlideOptionsDialogRun::Current->OkButton->Click();
        }});
    }
    static void KeyTo(uint32_t win, SDL_Keycode sym, uint16_t mod)
    {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = win;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = sym;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
            e.key.keysym.mod = mod;
            SDL_PushEvent(&e);
        }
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

    // The steps run from calls posted every 20 ms as well: the transition page's preview plays
    // in a loop of its own, which handles messages but is no modal wait. (A call that posts
    // itself again would be handled by the same round of messages, which then never ends.)
    void PollSteps()
    {
        Poller = std::jthread([](std::stop_token stop) {
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                auto* call = new TCall{[] {
                    if (!GTransitionSteps.empty() && TSlideOptionsDialogRun::Current)
                        RunTransitionStep();
                }};
                Application->PostCall(TCallMethod::Of(kRunCall), call, 0, nullptr);
            }
        });
    }

    // Clicks tile i's transition button and waits until the dialog's steps ran and it closed.
    void RunTileButton(int32_t i)
    {
        // A press while the tiles still move after a selection may miss the button.
        ASSERT_TRUE(PumpUntil([&] { return !View->IsAnimating(); }));
        TFrameControl* button = View->SlideItem(i)->EffectButton;
        Click(InWindow(button->ClientToScreen(button->Width() / 2, button->Height() / 2)));
        // The poller's calls end each round's wait early: rounds for a minute of a busy machine.
        ASSERT_TRUE(PumpUntil(
            [&] { return GTransitionSteps.empty() && !TSlideOptionsDialogRun::Current; }, 3000))
            << GTransitionSteps.size() << " steps left, the dialog "
            << (TSlideOptionsDialogRun::Current ? "open" : "closed");
        PumpAWhile(10);
    }

    TKovSlideView* View = nullptr;
    std::jthread Poller;
    std::optional<test::TStudioWiring> Wiring;
};

TEST_F(XvfbSlideTransitions, SlideOptionsChangeOnlyTheChosenSlidesTransition)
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

TEST_F(XvfbSlideTransitions, ATilesButtonEditsItsOwnTileOnTheTransitionPage)
{
    ASSERT_NO_FATAL_FAILURE(NewProjectOfFive());
    Click(InWindow(PictureCentre(View->SlideItem(4))));
    ASSERT_EQ(Selection(), "4|4");
    int32_t tab = 0;
    ChooseInDialog(u"push", 2, tab, "1.5");
    PollSteps();
    ASSERT_NO_FATAL_FAILURE(RunTileButton(2));
    EXPECT_EQ(tab, 2) << "the dialog opens on the transition page";
    EXPECT_EQ(EffectOf(2), u"push") << "the tile of the button";
    EXPECT_EQ(Slides()->GetItem(2)->GetEffectTime(), 1500) << "the duration typed";
    EXPECT_EQ(Tile(2), 1500) << "the tile shows it";
    EXPECT_NE(EffectOf(4), u"push") << "not the selected one";
    ExpectOthersKeepTheDefault(2);
    EXPECT_EQ(Selection(), "2|2") << "the edited tile alone is selected";
    EXPECT_EQ(Frame->SlideOptionsTab, 1) << "the command keeps opening on its own tab";
}

// At the size the slide options open with, no caption of their Main page or of their
// Transition page (with a transition of the common options: duration and smoothing line) is
// cut.
TEST_F(XvfbSlideTransitions, TheOptionsCaptionsHaveRoomAtTheDialogsOpeningSize)
{
    ASSERT_NO_FATAL_FAILURE(NewProjectOfFive());
    Click(InWindow(PictureCentre(View->SlideItem(4))));
    ASSERT_EQ(Selection(), "4|4");
    auto shown = [] {
        return TSlideOptionsDialogRun::Current && TSlideOptionsDialogRun::Current->Transitions;
    };
    auto root = [] { return TSlideOptionsDialogRun::Current->FormServices->RootControl; };
    std::vector<std::string> onMain, onTransition;
    int32_t tab = 0;
    GTransitionSteps.push_back({shown, [&] {
        tab = TSlideOptionsDialogRun::Current->ActiveTab();
        onMain = test::CutCaptions(root());
        test::XvfbScreenshot("slide_options_main");
        TSlideOptionsDialogRun::Current->CancelButton->Click();
    }});
    PollSteps();
    Frame->SlideOptionsCommand();
    ASSERT_TRUE(PumpUntil([&] { return GTransitionSteps.empty(); }));
    EXPECT_EQ(tab, 1) << "the Main page";
    EXPECT_EQ(onMain, std::vector<std::string>{}) << "cut on the Main page";

    GTransitionSteps.push_back({shown, [&] {
        TSlideOptionsDialogRun::Current->Transitions->List->SelectEffect(u"gates");
    }});
    GTransitionSteps.push_back({shown, [&] {
        onTransition = test::CutCaptions(root());
        test::XvfbScreenshot("slide_options_transition");
        TSlideOptionsDialogRun::Current->CancelButton->Click();
    }});
    ASSERT_NO_FATAL_FAILURE(RunTileButton(4));
    EXPECT_EQ(onTransition, std::vector<std::string>{}) << "cut on the Transition page";
}

// The search box keeps what was typed into it from one opening to the next, but a slide's own
// transition always shows, chosen, whatever the search left: a search for "push" on tile 1's
// options stays for tile 1 (it shows push), and goes for tile 3, which plays the project's
// default; the list then offers the default with a duration of its own, and 1.5 s typed there
// reach slide 3 alone.
TEST_F(XvfbSlideTransitions, TheLastSearchHidesNoSlidesOwnTransition)
{
    ASSERT_NO_FATAL_FAILURE(NewProjectOfFive());
    Click(InWindow(PictureCentre(View->SlideItem(4))));
    ASSERT_EQ(Selection(), "4|4");
    ASSERT_EQ(EffectOf(2), u"default");
    auto shown = [] {
        return TSlideOptionsDialogRun::Current && TSlideOptionsDialogRun::Current->Transitions;
    };
    auto list = [] { return TSlideOptionsDialogRun::Current->Transitions->List; };
    auto rowShown = [&](const UnicodeString& name) {
        TTreeItem* node = list()->FindEffectNode(name);
        return node && node->Item && node->Item->GetVisible();
    };
    int32_t tab = 0;
    GTransitionSteps.push_back({shown, [&] {
        ASSERT_TRUE(list()->Search);
        list()->Search->SetText(u"push");
    }});
    ChooseInDialog(u"push", 0, tab);
    PollSteps();
    ASSERT_NO_FATAL_FAILURE(RunTileButton(0));
    ASSERT_EQ(EffectOf(0), u"push");

    // What the dialog shows as it opens: the search text, the chosen transition and whether
    // its row and the row of the default with a duration of its own are in the list.
    struct TSeen {
        std::string Search, Chosen;
        bool ChosenShown = false, OwnTimeShown = false;
    };
    auto look = [&](TSeen& seen) {
        GTransitionSteps.push_back({shown, [&] {
            seen.Search = UnicodeToUTF8(list()->Search->GetText());
            TEffectProp* e = list()->GetSelectedEffect();
            seen.Chosen = e ? UnicodeToUTF8(e->GetName()) : "";
            seen.ChosenShown = e && rowShown(e->GetName());
            seen.OwnTimeShown = rowShown(u"defowntime");
            test::XvfbScreenshot("transition_dialog_opened_on_" + seen.Chosen);
        }});
    };
    TSeen again;
    look(again);
    ChooseInDialog(u"", 0, tab);
    ASSERT_NO_FATAL_FAILURE(RunTileButton(0));
    EXPECT_EQ(again.Search, "push") << "a search that shows the slide's transition stays";
    EXPECT_EQ(again.Chosen, "push");
    EXPECT_TRUE(again.ChosenShown);

    TSeen other;
    look(other);
    ChooseInDialog(u"defowntime", 2, tab, "1.5");
    ASSERT_NO_FATAL_FAILURE(RunTileButton(2));
    EXPECT_EQ(other.Chosen, "default") << "the dialog shows the slide's transition";
    EXPECT_TRUE(other.ChosenShown) << "its row is in the list";
    EXPECT_TRUE(other.OwnTimeShown) << "and its neighbour with a time of its own";
    EXPECT_EQ(other.Search, "") << "the search that hid it went";
    EXPECT_EQ(EffectOf(2), u"defowntime");
    EXPECT_EQ(Slides()->GetItem(2)->GetEffectTime(), 1500) << "the duration typed";
    EXPECT_EQ(Tile(2), 1500) << "the tile shows it";
    EXPECT_EQ(EffectOf(0), u"push");
    for (int32_t i : {1, 3, 4}) {
        EXPECT_EQ(Tile(i), 2000) << "tile " << i;
        EXPECT_EQ(EffectOf(i), u"default") << "tile " << i;
    }
}

}  // namespace
}  // namespace kov
