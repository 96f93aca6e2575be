// The editor source over a real project: commits and merges, undo bounds, sections, timing.
#include "qxKovObjectEditorFrame.h"

#include "KovUndo.h"
#include "ProjectTestSupport.h"
#include "qxEvents.h"
#include "qxIni.h"
#include <vector>

namespace kov::test {
namespace {

// Slide 1 has a root with one box, slide 2 is in scale mode and has no root, and slide 3 has a
// root and scale times but no scale mode. A synch position is where a slide ends and the next
// begins, so slide 2 lasts 7000 - 3000 = 4000, the same as its stored scale time.
constexpr std::string_view kThreeSlides =
    "[Main]\n"
    "[Slide1]\nname=A\nobject Container:Root\n  object B:Box\n  GUID={B}\n  end\nend\n"
    "[Slide2]\nname=B\nScaleMode=1\nScaleTimes=4000,0,0\n"
    "[Slide3]\nname=C\nScaleTimes=1,2,3\nobject Container:Root\nend\n"
    "[Times]\nopt_slidescount=3\nopt_synchpos1=3000\nopt_synchpos2=7000\nopt_synchpos3=9000\n";

// A project loaded from text with its undo object and first state.
struct TEditorWorld {
    TProgramEnv Env;
    TRef<TKovProject> Project = New<TKovProject>();
    TKovUndo* Undo = nullptr;

    // The text has to be loaded before the first SaveState, which makes it state 0. Without that
    // state the first commit would have nothing to go back to.
    explicit TEditorWorld(std::string_view text = kThreeSlides)
    {
        EXPECT_TRUE(LoadIniText(Project->Document(), text));
        Undo = new TKovUndo(Project.Get());
        Free(Project->SetUndo(Undo));
        Undo->SaveState();
    }
    // The index counts from 0 while section names count from 1, so 0 is Slide1.
    TIniSection* Section(int32_t i) { return Project->Slides->GetItem(i)->GetSection(); }
    // An edit of slide i's data as an editor pane makes it.
    void Edit(int32_t i, const UnicodeString& value)
    {
        // Touches only the data. Undo learns of it when the source commits or when the slide is
        // marked and the state saved.
        TIniList::WriteString(Section(i), u"edit", value);
    }
};

// Records what listeners of the source see.
class TChangeLog : public TEventHandler {
public:
    // Src is a plain pointer, so the source has to live as long as events can arrive.
    explicit TChangeLog(TKovEditorSrc* src) : Src(src) { src->Events->Add(kEditorSrcChanged, this); }
    void HandleEvent(TRefObject*, int32_t code, void*) override
    {
        // Both values are copied during the event, because a commit sets them for its listeners
        // and changes them again afterwards.
        Kinds.push_back(Src->ChangeKind);
        Keys.push_back(Src->LastChangeKey);
    }
    TKovEditorSrc* Src;
    std::vector<int32_t> Kinds;
    std::vector<UnicodeString> Keys;
};

TEST(EditorSource, CommitFiresOnceWithItsKindAndKeepsTheKeyAfter)
{
    TEditorWorld w;
    auto src = New<TKovProjectEditorSrc>(w.Project.Get(), 0);
    auto log = New<TChangeLog>(src.Get());
    // A value unlike the committed 7, to show that the commit puts back the previous kind and does
    // not simply clear it.
    src->ChangeKind = 3;
    w.Edit(0, u"1");
    src->CommitKeyedChange(u"B.Pos", 7);
    EXPECT_EQ(log->Kinds, (std::vector<int32_t>{7}));
    // Listeners see an empty key, because the reset during the commit clears it and the new key is
    // set once they have run. Setting it earlier would lose it to that reset.
    EXPECT_EQ(log->Keys, (std::vector<UnicodeString>{u""})) << "the key comes after the reset";
    EXPECT_EQ(src->ChangeKind, 3);
    EXPECT_EQ(src->LastChangeKey, u"B.Pos");
    EXPECT_EQ(w.Undo->GetCurrentState(), 1);
    // A merged change notifies only.
    ASSERT_TRUE(src->CanMergeChange(u"B.Pos"));
    // This is how a run of similar edits stays one undo step: listeners hear of it, but the state
    // number remains 1.
    src->NotifyChange(5);
    EXPECT_EQ(log->Kinds, (std::vector<int32_t>{7, 5}));
    EXPECT_EQ(w.Undo->GetCurrentState(), 1);
    EXPECT_EQ(src->ChangeKind, 3);
    EXPECT_FALSE(TKovEditorSrc::IsNotifying(src.Get()));
}

TEST(EditorSource, MergingNeedsTheSameKeyAndARoot)
{
    TEditorWorld w;
    auto src = New<TKovProjectEditorSrc>(w.Project.Get(), 0);
    // A commit without a key leaves the last key empty, and comparing empty with empty must still
    // not count as a match.
    src->CommitChange(1);
    EXPECT_FALSE(src->CanMergeChange(u"")) << "an empty key never merges";
    src->CommitKeyedChange(u"k", 7);
    EXPECT_TRUE(src->CanMergeChange(u"k"));
    EXPECT_FALSE(src->CanMergeChange(u"j"));
    EXPECT_FALSE(src->CanMergeChange(u""));
    // A state saved from elsewhere resets the source.
    w.Edit(2, u"elsewhere");
    // Another part of the program saves a state in between. The source must forget its key then,
    // or the next edit would be merged into a state that is not its own.
    w.Undo->MarkSlideChanged(2);
    w.Undo->SaveState();
    EXPECT_FALSE(src->CanMergeChange(u"k"));
    src->CommitKeyedChange(u"k", 7);
    EXPECT_TRUE(src->CanMergeChange(u"k"));

    auto rootless = New<TKovProjectEditorSrc>(w.Project.Get(), 1);
    EXPECT_EQ(rootless->GetRootProps(), nullptr);
    rootless->CommitKeyedChange(u"k", 7);
    EXPECT_FALSE(rootless->CanMergeChange(u"k")) << "a slide without root merges nothing";
}

TEST(EditorSource, RootPropsAreTheSavedStateNotTheLiveEdit)
{
    TEditorWorld w;
    auto src = New<TKovProjectEditorSrc>(w.Project.Get(), 0);
    TKovObjectProps* root = src->GetRootProps();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->ChildCount(), 1);
    TIniObject* liveRoot = w.Project->Slides->GetItem(0)->GetRootContainer();
    // Adds a second box to the live data without committing it. Reset reloads from the saved state
    // and still finds one child; after the commit it finds two.
    TIniObject::Create(liveRoot, u"C", u"Box");
    src->Reset();
    EXPECT_EQ(src->GetRootProps()->ChildCount(), 1) << "unsaved edits stay out";
    src->CommitChange(0);
    // The object is refilled in place, so panes that hold the pointer do not have to fetch it
    // again.
    EXPECT_EQ(src->GetRootProps(), root) << "reloaded into the same props";
    EXPECT_EQ(root->ChildCount(), 2);
}

TEST(EditorSource, UndoStopsWhereTheEditorBeganAndRedoAtTheLastState)
{
    TEditorWorld w;
    w.Edit(0, u"before");
    w.Undo->MarkSlideChanged(0);
    w.Undo->SaveState();  // state 1: before the editor opened
    auto src = New<TKovProjectEditorSrc>(w.Project.Get(), 0);
    // The lower bound is the state that was current when the source was created, not state 0.
    ASSERT_EQ(src->UndoStart, 1);
    // Three commits give states 2, 3 and 4, holding a, b and c.
    for (const char16_t* v : {u"a", u"b", u"c"}) {
        w.Edit(0, v);
        src->CommitChange(0);
    }
    ASSERT_EQ(w.Undo->GetCurrentState(), 4);
    EXPECT_FALSE(src->UndoRedo(true, false)) << "redo at the last state";
    EXPECT_FALSE(src->CanUndoRedo(true));
    // The first argument chooses redo over undo, the second goes all the way to the bound. One
    // step leads from 4 to 3, which holds b, and the next call goes from 3 straight to 1.
    EXPECT_TRUE(src->UndoRedo(false, false));
    EXPECT_EQ(KeyOf(w.Section(0), u"edit"), u"b");
    EXPECT_TRUE(src->UndoRedo(false, true));
    EXPECT_EQ(w.Undo->GetCurrentState(), 1);
    EXPECT_EQ(KeyOf(w.Section(0), u"edit"), u"before");
    EXPECT_FALSE(src->CanUndoRedo(false));
    // State 0 still exists, but it belongs to the time before the editor opened, so the call
    // refuses and leaves the project as it is.
    EXPECT_FALSE(src->UndoRedo(false, false)) << "never past the editor's start";
    EXPECT_EQ(w.Undo->GetCurrentState(), 1);
    EXPECT_TRUE(src->UndoRedo(true, false));
    EXPECT_EQ(KeyOf(w.Section(0), u"edit"), u"a");
    EXPECT_TRUE(src->UndoRedo(true, true));
    EXPECT_EQ(w.Undo->GetCurrentState(), 4);
    EXPECT_EQ(KeyOf(w.Section(0), u"edit"), u"c");
}

TEST(EditorSource, SlideNamesFindSlidesAndOtherNamesTheDocument)
{
    TEditorWorld w;
    auto src = New<TKovProjectEditorSrc>(w.Project.Get(), 0);
    TIniFile* doc = w.Project->Document();
    // A name counts as a slide when nothing but digits follows the word, in either case. Such a
    // name without a slide gives null, while other names are looked up in the document.
    struct Case {
        const char16_t* Name;
        int32_t Slide;  // -1 nil, -2 a document section of that name
        const char* Why;
    };
    constexpr Case kCases[] = {
        {u"SLIDE3", 2, "any case"},       {u"Slide1", 0, "the first"},
        {u"Slide0", -1, "no slide 0"},    {u"Slide4", -1, "one past the list"},
        {u"slide", -2, "no digits"},      {u"Slide2x", -2, "something after the digits"},
        {u"Main", -2, "other sections"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        // Called before the comparison looks the name up itself, since that lookup creates a
        // missing section.
        TIniSection* s = src->FindSection(c.Name);
        if (c.Slide >= 0)
            EXPECT_EQ(s, w.Section(c.Slide));
        else if (c.Slide == -1)
            EXPECT_EQ(s, nullptr);
        else
            EXPECT_EQ(s, TIniFile::FindSection(doc, c.Name));
    }
    EXPECT_NE(TIniFile::FindSection(doc, u"slide"), nullptr) << "made when missing";
}

TEST(EditorSource, StartTimesAndTiming)
{
    TEditorWorld w;
    auto src = New<TKovProjectEditorSrc>(w.Project.Get(), 0);
    struct Case {
        int32_t Index, Start;
    };
    // Index 3 is one past the last slide and gives the end of the show. Larger indexes stay at
    // that end and negative ones at 0.
    constexpr Case kCases[] = {{0, 0}, {1, 3000}, {2, 7000}, {3, 9000}, {8, 9000}, {-1, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Index);
        EXPECT_EQ(src->GetSlideStartTime(c.Index), c.Start);
    }
    TKovSlideTimes t;
    src->GetSlideTiming(t, 1);
    EXPECT_EQ(t.Duration, 4000);
    src->GetSlideTiming(t, 3);
    EXPECT_EQ(t.Duration, 0) << "no such slide";
    EXPECT_EQ(src->GetSlideRoot(3), nullptr);
    // Slide 2 has no root in the text, so asking for it here adds one. GetRootProps, in contrast,
    // answers null for such a slide.
    EXPECT_NE(src->GetSlideRoot(1), nullptr) << "made when missing";

    // With no slides there is no synch position to read, so the start times have to fall back to
    // 0.
    TEditorWorld empty("[Main]\n[Times]\nopt_slidescount=0\n");
    auto none = New<TKovProjectEditorSrc>(empty.Project.Get(), 0);
    EXPECT_EQ(none->GetSlideStartTime(0), 0);
    EXPECT_EQ(none->GetSlideStartTime(1), 0);
}

TEST(EditorSource, ScaleTimesAreWrittenOnlyWhenTheyDiffer)
{
    TEditorWorld w;
    auto src = New<TKovProjectEditorSrc>(w.Project.Get(), 1);
    EXPECT_TRUE(src->IsScaleMode());
    EXPECT_FALSE(src->UpdateScaleTimes(1)) << "stored 4000,0,0 is the slide's timing";
    // Changing the duration makes the stored 4000 stale. The next call writes 5000 and returns
    // true, and the one after finds them equal and returns false, so repeated calls do not make
    // the project look changed.
    w.Project->Slides->GetItem(1)->SetDuration(5000);
    EXPECT_TRUE(src->UpdateScaleTimes(1));
    EXPECT_EQ(KeyOf(w.Section(1), u"ScaleTimes"), u"5000,0,0");
    EXPECT_FALSE(src->UpdateScaleTimes(1));
    EXPECT_FALSE(src->UpdateScaleTimes(2)) << "not in scale mode";
    // This slide's stored times do not match its timing either, yet they stay as they are because
    // it is not in scale mode.
    EXPECT_EQ(KeyOf(w.Section(2), u"ScaleTimes"), u"1,2,3");
    EXPECT_FALSE(src->UpdateScaleTimes(7));
}

}  // namespace
}  // namespace kov::test
