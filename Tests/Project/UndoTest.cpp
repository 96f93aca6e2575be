// Undo snapshots: slides reordered, appended and deleted come back with their sections.
#include "KovUndo.h"
#include "ProjectTestSupport.h"
#include "qxEvents.h"
#include "qxKovEffects.h"
#include "qxStream.h"
#include "qyFileUtils.h"

namespace kov::test {
namespace {

// Tests the undo history of a project, whose states cover the slides, their document sections, the
// options and other named sections. SetUp installs the undo object, names the slides A, B and C
// and saves state 0, which ties each slide to a numbered "Slide" section. The tests then change
// the project, mark what they changed where needed, save, and step through the states, comparing
// the document with what it held before. Later tests use projects of their own for loading a
// document, the effect catalogue and the state file.
class UndoTest : public testing::Test {
protected:
    TProgramEnv Env;
    TRef<TKovProject> P = ProjectWithSlides({1000, 2000, 3000});
    TKovUndo* Undo = nullptr;

    void SetUp() override
    {
        Undo = new TKovUndo(P.Get());
        // SetUndo hands back the undo object it replaces, and the caller has to free it.
        Free(P->SetUndo(Undo));
        for (int32_t i = 0; i < 3; ++i)
            TIniList::WriteString(P->Slides->GetItem(i)->GetSection(), u"name",
                                  UnicodeString(1, char16_t(u'A' + i)));
        Undo->SaveState();  // state 0: the slides enter the document
    }

    // Every "Slide" section's name, "undoid" and content marker, in slide order.
    std::vector<UnicodeString> Sections()
    {
        std::vector<UnicodeString> v;
        // The count comes from the document, not from the slide list, so the result shows what was
        // really written. Sections are numbered from 1 and slides from 0; a missing count gives -1
        // and an empty result.
        const int32_t n = P->Document()->ReadInteger(u"Times", u"opt_slidescount", -1);
        for (int32_t i = 1; i <= n; ++i) {
            TIniSection* s = P->Document()->FindSectionNumbered(u"Slide", i);
            v.push_back(s ? KeyOf(s, u"name") + u"|" + KeyOf(s, u"undoid") : u"<none>");
        }
        return v;
    }
};

TEST_F(UndoTest, FirstStateBindsTheSlidesToTheirSections)
{
    EXPECT_EQ(Undo->GetStateCount(), 1);
    EXPECT_TRUE(Undo->SlidesBound);
    for (int32_t i = 0; i < 3; ++i) {
        TSlide* s = P->Slides->GetItem(i);
        // After the first save a slide no longer has a private section but points into the
        // document, so writing to its section changes the document itself.
        EXPECT_FALSE(s->OwnsSection());
        EXPECT_EQ(s->GetSection(), P->Document()->FindSectionNumbered(u"Slide", i + 1));
        EXPECT_FALSE(s->UndoId.empty());
    }
    // The stored positions are end times: 1000 + 2000 + 3000 = 6000 for the third slide.
    EXPECT_EQ(P->Document()->ReadString(u"Times", u"opt_synchpos3", u""), u"6000");
    EXPECT_FALSE(Undo->CanUndo());
}

TEST_F(UndoTest, SwapAppendDeleteThenUndoAndRedoRestoreEverySection)
{
    // Entry k holds what the document contained at state k, beginning with the state saved in
    // SetUp, so the index serves as the expected state number in the loops below.
    std::vector<std::vector<UnicodeString>> states{Sections()};
    std::vector<std::vector<int32_t>> durations{DurationsOf(P->Slides)};
    auto snapshot = [&] {
        Undo->SaveState();
        states.push_back(Sections());
        durations.push_back(DurationsOf(P->Slides));
    };
    // Swap slides 0 and 1: the sections exchange content and "undoid" together.
    P->Slides->SetAllSelected(false);
    P->Slides->GetItem(1)->SetSelected(true);
    int32_t target = 0;
    P->Slides->MoveSelected(target);
    snapshot();
    // The section numbers stay in place and the contents change over: "Slide1" now holds B with
    // B's "undoid".
    EXPECT_EQ(states[1][0], states[0][1]);
    EXPECT_EQ(states[1][1], states[0][0]);
    // Append a slide: its private section becomes "Slide4" and it is bound to it.
    TSlide* added = P->Slides->AddNew(false);
    added->SetDuration(500);
    TIniList::WriteString(added->GetSection(), u"name", u"D");
    snapshot();
    EXPECT_FALSE(added->OwnsSection());
    EXPECT_EQ(added->GetSection(), P->Document()->FindSectionNumbered(u"Slide", 4));
    EXPECT_EQ(KeyOf(added->GetSection(), u"name"), u"D");
    // Delete the first two slides.
    P->Slides->SetAllSelected(false);
    P->Slides->GetItem(0)->SetSelected(true);
    P->Slides->GetItem(1)->SetSelected(true);
    P->Slides->DeleteSelected();
    snapshot();
    // The order was B, A, C, D, so C and D remain and move down to "Slide1" and "Slide2"; the
    // sections above them have to disappear.
    EXPECT_EQ(Sections().size(), 2u);
    EXPECT_EQ(P->Document()->FindSectionNumbered(u"Slide", 3), nullptr);

    // The list stands at state 3, so the first step back lands on 2. The number of slides changes
    // on the way, 2, 4, 3, 3, and after each step every slide must again point at the section with
    // its own number.
    for (int32_t state = 2; state >= 0; --state) {
        SCOPED_TRACE(state);
        ASSERT_TRUE(Undo->Undo());
        EXPECT_EQ(Sections(), states[size_t(state)]);
        EXPECT_EQ(DurationsOf(P->Slides), durations[size_t(state)]);
        EXPECT_EQ(P->Slides->GetCount(), int32_t(states[size_t(state)].size()));
        for (int32_t i = 0; i < P->Slides->GetCount(); ++i)
            EXPECT_EQ(P->Slides->GetItem(i)->GetSection(),
                      P->Document()->FindSectionNumbered(u"Slide", i + 1));
    }
    EXPECT_FALSE(Undo->Undo());
    for (int32_t state = 1; state <= 3; ++state) {
        SCOPED_TRACE(state);
        ASSERT_TRUE(Undo->Redo());
        EXPECT_EQ(Sections(), states[size_t(state)]);
        EXPECT_EQ(DurationsOf(P->Slides), durations[size_t(state)]);
    }
    EXPECT_FALSE(Undo->Redo());
    // Jumps from state 3 to state 0 in one call, with the same result as three single steps.
    Undo->GoToState(0);
    EXPECT_EQ(Sections(), states[0]);
}

TEST_F(UndoTest, ChangedSlideContentComesBack)
{
    TSlide* s = P->Slides->GetItem(2);
    TIniList::WriteString(s->GetSection(), u"name", u"Z");
    // The key is written straight into the section, so the undo object is told by hand which slide
    // changed.
    Undo->MarkSlideChanged(2);
    Undo->SaveState();
    // Unsaved changes of a marked slide are dropped by the step back too.
    TIniList::WriteString(P->Slides->GetItem(2)->GetSection(), u"extra", u"1");
    Undo->MarkSlideChanged(2);
    // One step goes from state 1 with its unsaved changes directly to state 0: the name is C, not
    // the Z of the last saved state.
    ASSERT_TRUE(Undo->Undo());
    TIniSection* section = P->Document()->FindSectionNumbered(u"Slide", 3);
    EXPECT_EQ(KeyOf(section, u"name"), u"C");
    EXPECT_EQ(TIniList::FindKey(section, u"extra"), nullptr);
    ASSERT_TRUE(Undo->Redo());
    EXPECT_EQ(KeyOf(P->Document()->FindSectionNumbered(u"Slide", 3), u"name"), u"Z");
}

TEST_F(UndoTest, OptionsAndNamedSectionsAreRecorded)
{
    Undo->MarkSectionChanged(u"tracks");
    // Section names are matched without regard to case, so the second mark adds nothing.
    Undo->MarkSectionChanged(u"Tracks");
    EXPECT_EQ(Undo->ChangedSections().size(), 1u);
    P->GetTracks(true);
    TIniList::WriteString(P->GetTracks(false), u"clip", u"1");
    P->Document()->WriteString(u"Main", u"opt_repeat", u"Repeat");
    Undo->MarkOptionsChanged();
    const int32_t before = P->ModificationCount;
    Undo->SaveState();
    // A section and the options both changed, yet one save counts as one modification.
    EXPECT_EQ(P->ModificationCount, before + 1);
    Undo->Undo();
    EXPECT_EQ(P->Document()->ReadString(u"Main", u"opt_repeat", u"<none>"), u"<none>");
    // State 0 had no such section, so going back removes it altogether instead of leaving it
    // empty.
    EXPECT_EQ(TIniFile::FindSection(P->Document(), u"Tracks"), nullptr);
    Undo->Redo();
    EXPECT_EQ(P->Document()->ReadString(u"Main", u"opt_repeat", u""), u"Repeat");
    EXPECT_EQ(P->Document()->ReadString(u"Tracks", u"clip", u""), u"1");
}

// Writes each event it receives into a shared log as "event" plus its code, so the order of events
// and callbacks can be compared as one list. Log must be set before the handler is registered,
// because it is used without a null check.
class TOrder : public TEventHandler {
public:
    std::vector<std::string>* Log = nullptr;
    void HandleEvent(TRefObject*, int32_t code, void*) override
    {
        Log->push_back("event" + std::to_string(code));
    }
};

TEST_F(UndoTest, UndoChangedRunsItsStepsInOrder)
{
    std::vector<std::string> log;
    auto order = New<TOrder>();
    order->Log = &log;
    GetProjectEvents()->AddCodes(std::vector<int32_t>{1, 3}, order.Get());
    P->OnChange = [&](TKovProject*, bool modified) {
        log.push_back(modified ? "change+" : "change-");
    };
    P->Slides->SetCurrentIndex(1, false);
    P->Slides->SetAllSelected(false);
    // Drops whatever the preparation logged, so that the list holds only the steps of the next
    // save.
    log.clear();
    Undo->SaveState();
    // With nothing selected, the save selects the current slide 1 and event3 comes first. In the
    // second list a slide is already selected and event3 is absent. A save reports "change-" and a
    // step back "change+", each followed by event1.
    EXPECT_EQ(log, (std::vector<std::string>{"event3", "change-", "event1"}));
    EXPECT_TRUE(P->Slides->GetItem(1)->IsSelected());
    log.clear();
    Undo->MarkSlideChanged(0);
    Undo->SaveState();
    Undo->Undo();
    EXPECT_EQ(log, (std::vector<std::string>{"change-", "event1", "change+", "event1"}));
    // The handler points at a local log, so it must be taken off the project events before the
    // test returns.
    GetProjectEvents()->RemoveHandler(order.Get());
}

TEST_F(UndoTest, DamagedDocumentsRaiseProjectErrors)
{
    // A count far above the "Slide" sections: no slide is made for it.
    P->Document()->WriteString(u"Times", u"opt_slidescount", u"2000000000");
    // The error comes before the slide list is touched, so the three slides are still there. A
    // negative count is no error: it is taken as no slides.
    EXPECT_THROW(Undo->BindSlides(), EKovProjectError);
    EXPECT_EQ(P->Slides->GetCount(), 3);
    P->Document()->WriteString(u"Times", u"opt_slidescount", u"-7");
    Undo->BindSlides();
    EXPECT_EQ(P->Slides->GetCount(), 0);
}

TEST_F(UndoTest, ReleaseAndListeners)
{
    std::vector<std::string> log;
    auto order = New<TOrder>();
    order->Log = &log;
    Undo->Listeners()->AddCodes(std::vector<int32_t>{0, 1, 2}, order.Get());
    Undo->MarkAllSlidesChanged();
    Undo->SaveState();
    Undo->GoToState(0);
    Undo->GoToState(99);  // no such state: nothing restored, the notice still comes
    Free(P->SetUndo(new TDumbUndo()));
    // The save sends event1, each GoToState sends event2, and replacing and freeing the undo
    // object sends event0.
    EXPECT_EQ(log, (std::vector<std::string>{"event1", "event2", "event2", "event0"}));
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

TEST(UndoLoad, FirstStateAdoptsTheSlidesOfALoadedDocument)
{
    TProgramEnv env;
    auto p = New<TKovProject>();
    ASSERT_TRUE(LoadIniText(p->Document(),
                            "[Main]\r\nopt_repeat=Close\r\n[Slide1]\r\nname=A\r\n[Slide2]\r\n"
                            "name=B\r\n[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=3000\r\n"
                            "opt_synchpos2=7000\r\n"));
    auto* undo = new TKovUndo(p.Get());
    Free(p->SetUndo(undo));
    // The text went into the document only, so it is this first save that makes the slides from
    // its sections. The positions are ends: 3000, then 7000 - 3000 = 4000 for the second slide.
    undo->SaveState();
    ASSERT_EQ(p->Slides->GetCount(), 2);
    EXPECT_EQ(DurationsOf(p->Slides), (std::vector<int32_t>{3000, 4000}));
    EXPECT_EQ(p->Document()->ReadString(u"Times", u"opt_synchpos2", u""), u"7000");
    EXPECT_EQ(KeyOf(p->Slides->GetItem(1)->GetSection(), u"name"), u"B");
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// Counts the calls and still passes them on, so the cache is really cleared and the rest behaves
// as usual.
class TCountingCatalogue : public TKOVEffectManager {
public:
    using TKOVEffectManager::TKOVEffectManager;
    int32_t Clears = 0;
    void ClearCache() override
    {
        ++Clears;
        TKOVEffectManager::ClearCache();
    }
};

TEST(UndoRestore, DropsTheCatalogueCacheOnceAndReportsAModification)
{
    TProgramEnv env;
    auto p = ProjectWithSlides({1000, 2000});
    // The project's own catalogue is freed first, since the assignment below would otherwise lose
    // the only pointer to it.
    FreeAndNil(p->Effects);
    auto* counting = new TCountingCatalogue(new TPrjEffectmanagerData(p.Get()));
    p->Effects = counting;
    auto* undo = new TKovUndo(p.Get());
    Free(p->SetUndo(undo));
    undo->SaveState();
    undo->MarkSlideChanged(0);
    undo->SaveState();
    std::vector<bool> modified;
    p->OnChange = [&](TKovProject*, bool m) { modified.push_back(m); };
    // Clears made during the setup and the two saves don't count; the single one expected belongs
    // to the step back.
    counting->Clears = 0;
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(counting->Clears, 1);
    EXPECT_EQ(modified, std::vector<bool>{true});
    EXPECT_FALSE(p->CatalogueRefreshSuppressed);
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

TEST(UndoFile, TheStateFileGoesWithTheProject)
{
    TProgramEnv env;
    auto p = ProjectWithSlides({1000, 2000});
    auto* undo = new TKovUndo(p.Get());
    Free(p->SetUndo(undo));
    undo->SaveState();
    undo->MarkSlideChanged(0);
    undo->SaveState();
    ASSERT_TRUE(undo->Undo());
    // Copied now because the undo object goes with the project: after the reset below, the undo
    // pointer must no longer be used.
    const UnicodeString file = undo->Stack->FileName();
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(FileExists(file));
    EXPECT_GT(undo->Stack->Stream()->GetSize(), 0);
    p.Reset();
    EXPECT_FALSE(FileExists(file));
}

}  // namespace
}  // namespace kov::test
