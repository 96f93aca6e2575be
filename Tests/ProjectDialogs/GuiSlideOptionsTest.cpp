// The slide options dialog on scripted form services (no window): several slides through
// TMultiSlide (undecided values write nothing), one slide stepping to its neighbours after
// saving, the sound rows and their duration text, and the key-point scaling turned on and off.
#include "ControlLibTestUtil.h"
#include "KovColorOptions.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "ProjectTestSupport.h"
#include "UnitSlideOptions.h"
#include "qxDrawFrameUtils.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// Remembers the global path when built and puts it back when destroyed. The fixture declares it
// first, so it is destroyed last, after the project and the environment.
struct TKeepShadowFile {
    UnicodeString Saved = ShadowOptionsFile;
    ~TKeepShadowFile() { ShadowOptionsFile = Saved; }
};

// Runs the dialog for real with a script in place of the user. The members are built in the order
// they stand in, so the environment and the scripted forms exist before the project. Dlg is set
// only while a script runs.
class GuiSlideOptions : public testing::Test {
protected:
    TKeepShadowFile KeepFile;
    test::TProgramEnv Env;
    test::TScriptedFormsScope Forms;
    TRef<TKovProject> Project = test::ProjectWithSlides({3000, 5000, 4000});
    TKovUndo* Undo = nullptr;
    TKovSlideOptionsFrame* Dlg = nullptr;

    void SetUp() override
    {
        Undo = new TKovUndo(Project.Get());
        // SetUndo hands back the undo object it replaces, and that one is freed here. The new one
        // belongs to the project, and Undo only points at it.
        Free(Project->SetUndo(Undo));
        Undo->SaveState();
        // The last tab is a global that outlives a dialog, so it is set here to keep one test from
        // depending on the tab another left.
        SlideOptionsLastTab = 1;
    }
    // Clears the old selection first, so that exactly the given slides are selected, whatever an
    // earlier call chose.
    void Select(std::initializer_list<int32_t> indexes)
    {
        Project->Slides->SetAllSelected(false);
        for (int32_t i : indexes)
            Project->Slides->GetItem(i)->SetSelected(true);
    }
    // Stores the script, then starts the modal run, which calls it with the dialog open. The
    // script is held by reference, so it is cleared before returning. The result carries the Ok
    // flag and is returned by value, while the dialog itself must not be used any more.
    TSlideOptionsDialogRun Run(const std::function<void()>& script, int32_t index = 0)
    {
        TSlideOptionsDialogRun run;
        run.Index = index;
        test::TScriptedServices::Script = [&](test::TScriptedServices*) {
            Dlg = TSlideOptionsDialogRun::Current;
            // Leaves only the lambda, so the test's script is not run without a dialog.
            ASSERT_NE(Dlg, nullptr);
            script();
        };
        RunSlideOptionsDialog(nullptr, Project.Get(), run);
        test::TScriptedServices::Script = nullptr;
        Dlg = nullptr;
        return run;
    }
    // A missing row counts as a failure here. Tests that expect a row to be absent ask
    // Dlg->FindRow instead.
    TOptionsProp* Row(const UnicodeString& name)
    {
        TOptionsProp* row = Dlg->FindRow(name);
        EXPECT_NE(row, nullptr) << std::string(name.begin(), name.end());
        return row;
    }
    UnicodeString Text(const UnicodeString& name)
    {
        TOptionsProp* row = Row(name);
        return row ? row->GetText() : u"<no row>";
    }
    void Key(uint16_t key)
    {
        TKeyboardData k;
        k.Key = key;
        k.Kind = kdKeyDown;
        Dlg->BubbleKey(k);
    }
    // The part of the spec after the last colon is the answer for a key the slide does not hold:
    // ::KFSD:0 gives 0 and ::Pers_EndAction: gives empty text. A 0 therefore does not tell an
    // absent key from a stored 0.
    UnicodeString SlideKey(int32_t i, const char16_t* spec)
    {
        return Project->Slides->GetItem(i)->ReadValue(spec);
    }
    // Goes through the button, so the dialog saves and closes the way it does for a user.
    void Ok() { Dlg->OkButton->Click(); }
};

TEST_F(GuiSlideOptions, DifferingDurationsShowEmptyAndOkLeavesThem)
{
    Select({0, 1});
    Run([&] {
        EXPECT_TRUE(Dlg->Several);
        EXPECT_EQ(Text(u"spin_duration"), u"") << "3000 and 5000: undecided";
        Ok();
    });
    EXPECT_EQ(test::DurationsOf(Project->Slides), (std::vector<int32_t>{3000, 5000, 4000}));
    // A value both share shows, and a typed one goes to both.
    Select({1, 2});
    // Raises the last slide from 4000 to 5000, so that both selected slides now share one value.
    Project->Slides->GetItem(2)->SetDuration(5000);
    Run([&] {
        EXPECT_EQ(Text(u"spin_duration"), u"5000");
        Row(u"spin_duration")->SetText(u"2500");
        Ok();
    });
    // The first slide is not selected and keeps its 3000.
    EXPECT_EQ(test::DurationsOf(Project->Slides), (std::vector<int32_t>{3000, 2500, 2500}));
}

TEST_F(GuiSlideOptions, TheEndActionShowsItsChoiceAndStoresItsWord)
{
    Project->Slides->GetItem(0)->WriteString(u"::Pers_EndAction:", u"PAUSE");
    Select({0});
    Run([&] {
        // The row's text is the number of the choice, not the word: 1 is timer, 2 is pause and 3
        // is loop.
        EXPECT_EQ(Text(u"combo_end_action"), u"2") << "the word in any case";
        Row(u"combo_end_action")->SetText(u"3");
        Ok();
    });
    // The number is turned back into the word on saving, in lower case.
    EXPECT_EQ(SlideKey(0, u"::Pers_EndAction:"), u"loop");
    // Loop and none: undecided. The list shows its first choice, which OK does not write.
    Select({0, 1});
    Run([&] { Ok(); });
    EXPECT_EQ(SlideKey(0, u"::Pers_EndAction:"), u"loop") << "left undecided: nothing written";
    EXPECT_EQ(SlideKey(1, u"::Pers_EndAction:"), u"");
    // A choice the user makes is written to both slides, over loop in one and over nothing in the
    // other.
    Run([&] {
        Row(u"combo_end_action")->SetText(u"1");
        Ok();
    });
    EXPECT_EQ(SlideKey(0, u"::Pers_EndAction:"), u"timer");
    EXPECT_EQ(SlideKey(1, u"::Pers_EndAction:"), u"timer");
}

TEST_F(GuiSlideOptions, AnUndecidedBoxWritesNothingACheckedOneWritesToEverySlide)
{
    // Only the first slide gets the key; the second has none and reads as 0, which is enough to
    // make the two differ.
    Project->Slides->GetItem(0)->WriteString(u"::KFSD:0", u"1");
    Select({0, 1});
    Run([&] {
        // The box has three states: 0 is off, 1 is on and 2 is undecided.
        EXPECT_EQ(Text(u"chk_keep_duration"), u"2") << "on in one, off in the other";
        Ok();
    });
    EXPECT_EQ(SlideKey(0, u"::KFSD:0"), u"1");
    EXPECT_EQ(SlideKey(1, u"::KFSD:0"), u"0") << "left undecided: nothing written";
    Run([&] {
        Row(u"chk_keep_duration")->SetText(u"1");
        Ok();
    });
    EXPECT_EQ(SlideKey(0, u"::KFSD:0"), u"1");
    EXPECT_EQ(SlideKey(1, u"::KFSD:0"), u"1");
    EXPECT_EQ(SlideKey(2, u"::KFSD:0"), u"0") << "not selected";
}

TEST_F(GuiSlideOptions, SeveralSlidesHaveNoSoundIdentifierOrArrowsAndIgnoreF11F12)
{
    Select({0, 2});
    Run([&] {
        // The names are cut to nine characters for the message; each of them is at least that
        // long.
        for (const char16_t* name : {u"edit_audio", u"btn_audio_add", u"lbl_audio_duration",
                                     u"edit_slide_id"})
            EXPECT_EQ(Dlg->FindRow(name), nullptr) << std::string(name, name + 9);
        EXPECT_EQ(Dlg->PrevButton, nullptr);
        EXPECT_EQ(Dlg->NextButton, nullptr);
        // The function keys are numbered in a row, so F12 is vkF1 + 11 and F11 is vkF1 + 10.
        Key(vkF1 + 11);
        Key(vkF1 + 10);
        EXPECT_EQ(Project->Slides->GetCurrentIndex(), 0);
        // A row that does exist for several slides shows that the lookup works, so the nulls above
        // mean absent rows.
        ASSERT_NE(Dlg->FindRow(u"chk_runapp"), nullptr);
    });
}

TEST_F(GuiSlideOptions, SteppingSavesFirstAndStopsAtTheEnds)
{
    Select({0});
    const TSlideOptionsDialogRun run = Run([&] {
        EXPECT_FALSE(Dlg->Several);
        EXPECT_FALSE(Dlg->PrevButton->IsEnabled()) << "the first slide";
        const TRect prev = Dlg->PrevButton->GetBoundsRect(), next = Dlg->NextButton->GetBoundsRect();
        EXPECT_LE(prev.Right, next.Left) << "the arrows stand side by side";
        EXPECT_GT(prev.Width(), 0);
        EXPECT_LT(next.Right, Dlg->OkButton->GetBoundsRect().Left);
        // A step past the first slide changes nothing, and neither does the one past the last
        // slide below.
        Dlg->Step(-1);
        EXPECT_EQ(Dlg->SlideIndex, 0);
        // Typed but not saved: the step that follows has to write it before the rows are filled
        // from the next slide.
        Row(u"spin_duration")->SetText(u"1234");
        Key(vkF1 + 11);  // F12: next
        EXPECT_EQ(Dlg->SlideIndex, 1);
        EXPECT_EQ(Project->Slides->GetItem(0)->GetDuration(), 1234) << "saved before the step";
        EXPECT_EQ(Text(u"spin_duration"), u"5000") << "the next slide's own value";
        Dlg->ClickButton(u"btn_next_slide");
        EXPECT_EQ(Dlg->SlideIndex, 2);
        EXPECT_FALSE(Dlg->NextButton->IsEnabled()) << "the last slide";
        Dlg->Step(1);
        EXPECT_EQ(Dlg->SlideIndex, 2);
        Key(vkF1 + 10);  // F11: previous
        EXPECT_EQ(Dlg->SlideIndex, 1);
        // The project's current slide moves along with the dialog, not just the dialog's own
        // index.
        EXPECT_EQ(Project->Slides->GetCurrentIndex(), 1);
        Dlg->CancelButton->Click();
    });
    // Cancel decides the result even after steps that have saved on their way.
    EXPECT_FALSE(run.Ok);
}

TEST(SlideOptionsRules, SoundDurationsReadAsMinutesAndSeconds)
{
    // Part seconds are dropped, so 59999 ms is 59 seconds, and a negative length reads as zero.
    // 187000 ms is 187 s = 3 * 60 + 7. Minutes are not turned into hours and may take three
    // digits.
    const std::pair<int32_t, const char16_t*> cases[] = {
        {187000, u"03:07"}, {0, u"00:00"}, {-5, u"00:00"}, {59999, u"00:59"},
        {3600000, u"60:00"}, {6000000, u"100:00"}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(SoundDurationText(ms), text) << ms;
}

TEST_F(GuiSlideOptions, AChosenSoundShowsItsLengthAndCanBeRemoved)
{
    Select({1});
    Run(
        [&] {
            EXPECT_EQ(Row(u"lbl_audio_duration")->GetCaption(), u"00:00");
            EXPECT_FALSE(Dlg->FindRow(u"btn_audio_del")->Editor->GetVisible());
            std::vector<bool> asked;
            // Stands in for choosing a sound and notes whether a recording was asked for. It
            // refers to a local of the script, so it may be called only while the script runs.
            Dlg->AudioChooser = [&](bool record, const UnicodeString&) {
                asked.push_back(record);
                return UnicodeString(u"/music/song.mp3");
            };
            // A fixed length in milliseconds, so that no sound file has to exist.
            Dlg->SoundLength = [](const UnicodeString&) { return 187000; };
            Dlg->ClickButton(u"btn_audio_add");
            EXPECT_EQ(Text(u"edit_audio"), u"/music/song.mp3");
            EXPECT_EQ(Row(u"lbl_audio_duration")->GetCaption(), u"03:07");
            EXPECT_TRUE(Dlg->FindRow(u"btn_audio_del")->Editor->GetVisible());
            Dlg->ClickButton(u"btn_audio_del");
            EXPECT_EQ(Text(u"edit_audio"), u"");
            EXPECT_EQ(Row(u"lbl_audio_duration")->GetCaption(), u"00:00");
            // One question, and not for a recording: adding asked once and removing did not ask at
            // all.
            EXPECT_EQ(asked, (std::vector<bool>{false}));
        },
        1);
}

TEST(SlideOptionsRules, KeyPointScalingStoresTheTimesThenRescales)
{
    TRef<TKovProject> project = test::ProjectWithSlides({4000, 4000});
    TSlide* slide = project->Slides->GetItem(0);
    // The effect times of both slides are set to zero, so that only the duration enters the
    // scaling: 8000 / 4000 = 2.
    slide->SetEffectTimeRaw(0);
    project->Slides->GetItem(1)->SetEffectTimeRaw(0);
    // The key point sits under a picture, not directly under the slide, so the rescaling has to go
    // down the tree to find it.
    TIniObject* pic = TIniObject::Create(slide->GetRootContainer(), u"Pic", u"Image");
    TIniObject* key = TIniObject::Create(pic, u"K1", u"KeyPoint");
    TIniList::WriteString(key, u"Time", u"1000");
    TIniList::WriteString(key, u"Origin", u"SlideBegin");
    slide->SetScaleMode(0);  // new slides scale by default: start from off

    // 2 is the undecided state of the check box and must leave the mode as it is.
    ApplyKeyPointScaling(slide, 2);
    EXPECT_EQ(slide->GetScaleMode(), 0) << "undecided: nothing";
    ApplyKeyPointScaling(slide, 1);
    EXPECT_EQ(slide->GetScaleMode(), 1);
    int32_t d = 0, tin = 0, tout = 0;
    slide->GetScaleTimes(d, tin, tout);
    EXPECT_EQ(d, 4000) << "the present duration stored";
    EXPECT_EQ(TIniList::ReadString(key, u"Time", u""), u"1000") << "nothing moved yet";

    // The new length alone moves no key point. Turning the scaling off does, against the stored
    // duration: 1000 * 8000 / 4000 = 2000.
    slide->SetDuration(8000);
    ApplyKeyPointScaling(slide, 0);
    EXPECT_EQ(slide->GetScaleMode(), 0);
    EXPECT_EQ(TIniList::ReadString(key, u"Time", u""), u"2000") << "twice as long";
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST_F(GuiSlideOptions, BackgroundRowsTakeTheProjectsByDefaultAndWriteAChosenOneToTheSlide)
{
    Select({1});
    Run(
        [&] {
            TBgFrameOptionsList* bg = Dlg->Background;
            ASSERT_NE(bg, nullptr);
            EXPECT_EQ(bg->ChoiceRows[bgcDefault]->GetText(), u"1") << "the project's background";
            // A choice that is not offered here has a null entry in ChoiceRows, so loops over the
            // rows have to check for it.
            EXPECT_EQ(bg->ChoiceRows[bgcFromSlide], nullptr);
            for (const TOptionsLine* line : bg->DetailLines)
                EXPECT_TRUE(!line || !line->GetVisible()) << "no details for the default";
            // The choice rows work as radio buttons with 1 for the chosen one; choosing the
            // gradient brings up its detail line.
            bg->ChoiceRows[bgcGradient]->SetText(u"1");
            EXPECT_TRUE(bg->DetailLines[bglGradient]->GetVisible());
            bg->DetailRows[bgdGradient2]->SetText(u"65280");
            Ok();
        },
        1);
    // Style 3 is the gradient. The project's own background lies under a separate key,
    // ::opt_bstyle, which is checked last.
    EXPECT_EQ(SlideKey(1, u"::bstyle:0"), u"3");
    EXPECT_EQ(SlideKey(1, u"::bcolor2:0"), u"65280");
    EXPECT_EQ(SlideKey(0, u"::bstyle:0"), u"0") << "only the slide shown";
    EXPECT_EQ(Project->ReadString(u"::opt_bstyle:1"), u"1") << "the show's background untouched";
}

TEST_F(GuiSlideOptions, BackgroundsTheSlidesDoNotShareShowNoChoiceAndOkLeavesThem)
{
    // Two different styles, and a colour in one slide only, so that neither has a common value to
    // show.
    Project->Slides->GetItem(0)->WriteString(u"::bstyle:0", u"1");
    Project->Slides->GetItem(0)->WriteString(u"::bcolor:0", u"255");
    Project->Slides->GetItem(1)->WriteString(u"::bstyle:0", u"2");
    Select({0, 1});
    Run([&] {
        int32_t on = 0;
        // Adds one for each chosen row and passes over the null entries.
        for (TOptionsProp* r : Dlg->Background->ChoiceRows)
            on += r && r->GetText() == u"1";
        EXPECT_EQ(on, 0) << "undecided";
        Ok();
    });
    EXPECT_EQ(SlideKey(0, u"::bstyle:0"), u"1");
    EXPECT_EQ(SlideKey(0, u"::bcolor:0"), u"255");
    EXPECT_EQ(SlideKey(1, u"::bstyle:0"), u"2");
    Run([&] {
        // Choosing a style settles the undecided background, so the style and its colour now go to
        // both selected slides.
        Dlg->Background->ChoiceRows[bgcSolid]->SetText(u"1");
        Dlg->Background->DetailRows[bgdColor]->SetText(u"4096");
        Ok();
    });
    for (int32_t i : {0, 1}) {
        EXPECT_EQ(SlideKey(i, u"::bstyle:0"), u"1") << i;
        EXPECT_EQ(SlideKey(i, u"::bcolor:0"), u"4096") << i;
    }
    EXPECT_EQ(SlideKey(2, u"::bstyle:0"), u"0") << "not selected";
}

// The transition tab's list goes with the closed dialog, over one slide or several: it stayed
// alive after every run with everything below it, about a hundred objects. What a run may leave
// is the project's own cache of the transitions it read, and the program's caches, which the
// first run fills.
TEST_F(GuiSlideOptions, TheTransitionListGoesWithTheClosedDialog)
{
    // A first run outside the count fills the caches that stay, so they do not look like objects
    // left behind by the runs measured below.
    Run([&] { Dlg->CancelButton->Click(); });
    for (const bool several : {false, true}) {
        SCOPED_TRACE(several ? "several slides" : "one slide");
        if (several)
            Select({0, 1});
        // Counted after the selection, so that only what the run itself leaves is measured; up to
        // four objects are allowed for the cached transitions.
        const size_t before = LiveObjectCount();
        Run([&] { Dlg->CancelButton->Click(); });
        EXPECT_LE(LiveObjectCount(), before + 4) << BuildLeakReport();
    }
}

}  // namespace
}  // namespace kov
