// The object editor's property panel, window and host without a display: the panel's tabs,
// column formats, selection flags, blur rows and change records; the window's layout limits,
// caption, status text, zoom keys and source changes; the host's slide switching and settings.
#include "qxKovObjectEditor.h"

#include "ColorDialogSteps.h"
#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "ProjectTestSupport.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxIni.h"
#include "qxFrameOptionsUtils.h"
#include "qxKovObjectEditorFrame.h"
#include "qxKovObjectPropList.h"
#include "qxKovObjectPropListCfg.h"
#include "qxKovObjectProps.h"
#include "qxKovBox.h"
#include "qxKovSlide.h"
#include "qxKovObjectsTree.h"
#include "qxKovObjectPropListRows.h"
#include "qxKovSlideView3D.h"
#include "qxDrawFrames.h"
#include "qxUTF8.h"
#include "ObjectsTestSupport.h"
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kov::test {
namespace {

// Objects of several types, each with one keyframe; "BlurMode" as given.
TRef<TKovObjectProps> LoadObjects(const std::string& blocks, TRef<TIniFile>& doc)
{
    // The document is handed back through doc so that the caller can hold it for as long as it
    // uses the props loaded from its nodes.
    doc = IniDocFromText("[Slide1]\nobject Container:Root\n" + blocks + "end\n");
    auto props = New<TKovObjectProps>();
    props->LoadFromNode(TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"Container"),
                        TKovSlideTimes{5000, 0, 0});
    return props;
}

std::string Block(const std::string& name, const std::string& type, int blurMode = 0)
{
    // The name also serves as the GUID, in braces. Block("A", "Box", 2) gives an object A:Box with
    // GUID={A}, BlurMode=2 and one keyframe at time 0. Mode 0 writes no BlurMode line at all, so
    // such a case also covers an object without the key.
    std::string b = "object " + name + ":" + type + "\nGUID={" + name + "}\n";
    if (blurMode)
        b += "BlurMode=" + std::to_string(blurMode) + "\n";
    return b + "object K:KeyPoint\nTime=0\ngrps=255\nend\nend\n";
}

// Collects the first keyframe of every direct child that has one. Children without keyframes are
// skipped, so the result can be shorter than the child list. The pointers belong to root, which
// must outlive them.
std::vector<TKovKeyFrame*> FramesOf(TKovObjectProps* root)
{
    std::vector<TKovKeyFrame*> frames;
    for (TKovObjectProps* c : root->Children)
        if (c->KeyFrames.Count() > 0)
            frames.push_back(c->KeyFrames.Get(0));
    return frames;
}

// The property panel alone, without an editor or project around it: changes go nowhere but to the
// callbacks a test sets. The width of 300 set here is the one the layout test starts from.
struct TPanelWorld {
    TFixedTree Ui;
    TKovObjectPropList* List = nullptr;
    TPanelWorld()
    {
        List = CreateObjectPropList(Ui.Root.Get());
        List->SetBoundsRect({0, 0, 300, 280});
    }
};

TEST(ObjectPropList, SwitchingTabsShowsExactlyOneListAndReportsEachSwitch)
{
    TPanelWorld w;
    // The last tab is kept in ObjectPropListTab between panels, so an earlier test may have left
    // either one. Starting from tab 0 before the callback is set keeps this first switch out of
    // the reported list.
    w.List->SelectTab(0);
    std::vector<int32_t> reported;
    w.List->OnTabChange = [&](int32_t tab) { reported.push_back(tab); };
    w.List->SelectTab(0);  // already there: no switch
    for (int32_t tab : {1, 0, 1}) {
        w.List->SelectTab(tab);
        EXPECT_EQ(w.List->StaticList->GetVisible(), tab == 0);
        EXPECT_EQ(w.List->AnimatedList->GetVisible(), tab == 1);
        EXPECT_EQ(ObjectPropListTab, tab) << "remembered for the program run";
    }
    // Three entries for four calls: selecting the tab that is already shown reports nothing, and
    // the real switches arrive in order.
    EXPECT_EQ(reported, (std::vector<int32_t>{1, 0, 1}));
}

TEST(ObjectPropList, ColumnsAreLaidOutAgainOnlyWhenTheWidthChanges)
{
    TPanelWorld w;
    // A count of layouts done so far. The test compares against it rather than against a fixed
    // number, since building the panel has already laid the columns out.
    const int32_t before = w.List->FormatLayouts;
    w.List->SetBoundsRect({0, 0, 300, 200});  // height only
    EXPECT_EQ(w.List->FormatLayouts, before);
    w.List->SetBoundsRect({0, 0, 360, 200});
    EXPECT_EQ(w.List->FormatLayouts, before + 2) << "both lists get the new width";
    // The third-of-the-width cells follow the width.
    const int32_t w2 = w.List->StaticList->GetClientSize().Width;
    TOptionsLineFormat* f5 = w.List->StaticList->GetFormat(5);
    ASSERT_EQ(f5->Count(), 2);
    const int32_t x0 = f5->Positions[0];
    // The second cell starts after a third of the width right of x0, plus a gap of 18, in
    // whole-number division. With a width of 340 and x0 at 10 that is 10 + 110 + 18 = 138.
    EXPECT_EQ(f5->Positions[1], x0 + (w2 - x0) / 3 + 18);
}

// A check box with a button beside it takes the room its caption needs, between a third and half
// of the width; the button gives way. The caption column of the other rows keeps its third.
TEST(ObjectPropList, ACheckBoxBesideAButtonTakesWhatItsCaptionNeedsWithinBounds)
{
    struct Case {
        int32_t Need, BoxEnd;
    };
    // Width 310 from x0 10: a third is 100, half 150; gap 18.
    for (const Case c : {Case{0, 128}, Case{90, 128}, Case{120, 148}, Case{400, 178}}) {
        const TPropListFormats f = ComputePropListFormats(310, 10, 18, 26, c.Need);
        ASSERT_EQ(f.Columns[11].size(), 2u);
        // Traced: needs of 0 and 90 are raised to the third, 10 + 100 + 18 = 128; a need of 120
        // fits, 10 + 120 + 18 = 148; a need of 400 is cut to half, 10 + 150 + 18 = 178.
        EXPECT_EQ(f.Columns[11][1], c.BoxEnd) << c.Need;
        // Format 5 has no button beside a check box, so its column must stay at 128 whatever the
        // caption needs.
        EXPECT_EQ(f.Columns[5][1], 128) << c.Need;
    }
}

TEST(ObjectPropList, OnlyASplitterGivesAnEmptyAnimationTab)
{
    TPanelWorld w;
    TRef<TIniFile> doc;
    // A splitter never loads keyframes: the fixture turns a box with one into a splitter.
    auto root = LoadObjects(Block("S", "Box"), doc);
    ASSERT_EQ(root->ChildCount(), 1);
    root->Children[0]->Type = kotSplitter;
    // The keyframe is still there after the type was changed, so the empty list below comes from
    // the panel turning splitters away and not from a lack of keyframes.
    ASSERT_EQ(FramesOf(root.Get()).size(), 1u);
    w.List->SetKeyFrames(FramesOf(root.Get()));
    EXPECT_TRUE(w.List->KeyFrames.empty());
    // With no keyframes taken, the animated fields are disabled, so nothing can be typed that has
    // no keyframe to go to.
    EXPECT_FALSE(w.List->ParamEdits[kpOpacity]->GetEditor()->IsEnabled());
}

// One selection and the flags it should give. Up to three object types are listed; a null ends the
// list early.
struct FlagCase {
    const char* Types[3];
    bool ImageOrVideo, Filterable, Audio;
    const char* Why;
};
// The first two flags need every selected object to qualify, while the audio flag needs just one.
// For Image and Text, the text clears the picture flag but leaves the filter flag set; one audio
// object among images clears both.
constexpr FlagCase kFlagCases[] = {
    {{"Image", "Video", nullptr}, true, true, false, "pictures only"},
    {{"Image", "Text", nullptr}, false, true, false, "a text clears the picture flag"},
    {{"Box", "Audio", nullptr}, false, false, true, "audio sets its flag, clears filterable"},
    {{"Audio", "Image", "Image"}, false, false, true, "audio anywhere"},
};

TEST(ObjectPropList, SelectionFlagsFollowEveryType)
{
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(c.Why);
        TPanelWorld w;
        std::string blocks;
        // Objects are named O0, O1 and so on, so two of the same type in one case still get
        // different names and GUIDs.
        for (int i = 0; i < 3 && c.Types[i]; ++i)
            blocks += Block("O" + std::to_string(i), c.Types[i]);
        TRef<TIniFile> doc;
        auto root = LoadObjects(blocks, doc);
        const std::vector<TKovKeyFrame*> frames = FramesOf(root.Get());
        w.List->SetKeyFrames(frames);
        EXPECT_EQ(w.List->AllImageOrVideo, c.ImageOrVideo);
        EXPECT_EQ(w.List->AllFilterable, c.Filterable);
        EXPECT_EQ(w.List->OneIsAudio, c.Audio);
    }
}

// The blur modes of two selected boxes, and which of the two dependent rows should then be
// visible.
struct BlurCase {
    int Modes[2];
    bool Direction, Bokeh;
    const char* Why;
};
// The direction row needs both modes to be 2 or 3; the bokeh row needs both to be 2. For 2 and 3
// the direction row stays while the 3 rules out bokeh, and for 0 and 2 the 0 hides both.
constexpr BlurCase kBlurCases[] = {
    {{2, 3}, true, false, "modes 2 and 3: direction only"},
    {{2, 2}, true, true, "all 2: both"},
    {{3, 3}, true, false, "all 3: direction"},
    {{0, 2}, false, false, "a 0: neither"},
    {{1, 3}, false, false, "a 1: neither"},
};

TEST(ObjectPropList, BlurRowsFollowTheBlurModes)
{
    for (const BlurCase& c : kBlurCases) {
        SCOPED_TRACE(c.Why);
        TPanelWorld w;
        TRef<TIniFile> doc;
        auto root = LoadObjects(Block("A", "Box", c.Modes[0]) + Block("B", "Box", c.Modes[1]), doc);
        // Handing over keyframes is enough to set the rows: the panel finds the blur modes through
        // the objects the keyframes belong to.
        w.List->SetKeyFrames(FramesOf(root.Get()));
        EXPECT_EQ(w.List->BlurDirectionRow.IsVisible(), c.Direction);
        EXPECT_EQ(w.List->BlurBokehRow.IsVisible(), c.Bokeh);
    }
}

TEST(ObjectPropList, AnAnimatedEditIsOneChangeRecordOfItsField)
{
    TPanelWorld w;
    TRef<TIniFile> doc;
    // Two different types on purpose: opacity is a field both have, so one typed value must reach
    // both keyframes.
    auto root = LoadObjects(Block("A", "Box") + Block("B", "Image"), doc);
    w.List->SetKeyFrames(FramesOf(root.Get()));
    std::vector<TPropChangeInfo> seen;
    w.List->OnChange = [&](const TPropChangeInfo& info) { seen.push_back(info); };
    // Setting the text from outside counts as typing: the value goes into the selected keyframes
    // and one record is sent.
    w.List->ParamEdits[kpOpacity]->SetText(u"0.25");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Kind, pckAnimatedValue);
    EXPECT_EQ(seen[0].Name, u"field0");
    // One record stands for both keyframes. One record per keyframe would make a single edit look
    // like two to whoever handles OnChange.
    EXPECT_EQ(seen[0].Count, 2);
    for (TKovKeyFrame* k : FramesOf(root.Get()))
        EXPECT_FLOAT_EQ(k->StoredParam(kpOpacity), 0.25f);
    // Values written by the panel itself are no edit.
    w.List->RefreshAnimatedValues();
    // A refresh writes the stored values back into the fields. If that counted as typing, every
    // refresh would send a new change, which could in turn cause another refresh.
    EXPECT_EQ(seen.size(), 1u);
}

TEST(ObjectPropList, WithoutKeyframesOnlyStaticAndRefreshRecordsAreSent)
{
    TPanelWorld w;
    std::vector<uint8_t> kinds;
    w.List->OnChange = [&](const TPropChangeInfo& info) { kinds.push_back(info.Kind); };
    // No keyframes are set, so the two keyframe kinds and the modifier kind have nothing to apply
    // to and are dropped. The two that pass keep the order in which they were sent.
    for (uint8_t kind : {pckKeyFrameTime, pckAnimatedValue, pckStatic, pckModifiers, pckNothing})
        w.List->NotifyChange(kind);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{pckStatic, pckNothing}));
}

TEST(ObjectPropList, AStaticEditWritesEverySelectedObjectInOneRecord)
{
    TPanelWorld w;
    TRef<TIniFile> doc;
    auto root = LoadObjects(Block("A", "Box") + Block("B", "Box"), doc);
    std::vector<TKovObjectProps*> objects(root->Children.begin(), root->Children.end());
    // Static values belong to the objects themselves, so this test hands over objects where the
    // animation tests hand over keyframes.
    w.List->SetObjects(objects);
    ASSERT_FALSE(w.List->VisibleRows.empty());
    // The first plain number row (a box's size: field 1 of "Size").
    TSimplePropHelper* number = nullptr;
    // Takes the first row that is a number with a plain role, no handler of its own and a key to
    // store under. Rows with a handler may store their value in another way, and LoadPlainValue
    // below could not read it back simply. Once one is found, the first condition stops later rows
    // from replacing it.
    for (TSimplePropHelper* r : w.List->VisibleRows)
        if (!number && (r->Row->Kind == pkInteger || r->Row->Kind == pkDecimal) &&
            r->Row->Role == prPlain && !r->Row->Handler && !r->Row->Key.empty())
            number = r;
    ASSERT_NE(number, nullptr);
    std::vector<TPropChangeInfo> seen;
    w.List->OnChange = [&](const TPropChangeInfo& info) { seen.push_back(info); };
    number->MainProp->SetText(u"7");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Kind, pckStatic);
    for (TKovObjectProps* o : objects) {
        UnicodeString v;
        // Read back from each object through the row's own description, so the check does not need
        // to know which key and field the row edits.
        EXPECT_TRUE(LoadPlainValue(number->Row, o, v));
        EXPECT_EQ(v, u"7");
    }
}

TEST(ObjectPropList, TextTypedInTheMemoGoesIntoEverySelectedTextAsOneRecord)
{
    TPanelWorld w;
    TRef<TIniFile> doc;
    auto root = LoadObjects(Block("A", "Text") + Block("B", "Text"), doc);
    std::vector<TKovObjectProps*> objects(root->Children.begin(), root->Children.end());
    w.List->SetObjects(objects);
    ASSERT_NE(w.List->TextMemo, nullptr);
    std::vector<TPropChangeInfo> seen;
    w.List->OnChange = [&](const TPropChangeInfo& info) { seen.push_back(info); };
    int texts = 0;
    w.List->OnText = [&](std::span<TKovObjectProps* const>) { ++texts; };
    // What is typed and what the ini value holds. A line break becomes the two characters
    // backslash and n, so the value stays on one line; a typed backslash is doubled, so it cannot
    // be mistaken for the start of such a break.
    const struct {
        const char16_t* Typed;
        const char16_t* Stored;
    } cases[] = {{u"My first show", u"My first show"},
                 {u"My first\r\nshow", u"My first\\nshow"},
                 {u"a\\b", u"a\\\\b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Typed));
        // Cleared for each case so that the size check counts the records of this text alone. Each
        // text differs from the one before, so every SetText is a real change.
        seen.clear();
        w.List->TextMemo->SetText(c.Typed);
        ASSERT_EQ(seen.size(), 1u) << "one change record, as an edit's";
        EXPECT_EQ(seen[0].Kind, pckStatic);
        for (TKovObjectProps* o : objects)
            EXPECT_EQ(o->ReadString(u"Text", {}), c.Stored);
    }
    // OnText is a second way out of the panel for text edits. The memo has already written the
    // objects and sent its record, so a call here would commit the same edit twice.
    EXPECT_EQ(texts, 0) << "not committed a second time";
}

// --- the window ---------------------------------------------------------------------------------

struct LayoutCase {
    // The inputs: the window size, then the stored width of the right column, the stored timeline
    // height and the stored height of the property list.
    int32_t W, H, PropsW, TimelineH, PropsDiv;
    // The expected results after limiting: the width of the right column, the height of the
    // timeline and the height of the property list.
    int32_t ColumnW, Timeline, ListH;
    const char* Why;
};
// Top 34 and bottom 41: the middle is H - 75; the right column is that high.
constexpr LayoutCase kLayoutCases[] = {
    {1000, 700, 300, 200, 300, 300, 200, 300, "stored values inside their limits"},
    {200, 700, 300, 200, 300, 280, 200, 300, "narrower than the minimum column: 280"},
    {1000, 700, 5000, 200, 300, 1000, 200, 300, "a column wider than the window takes it"},
    {1000, 700, 300, 5000, 300, 300, 625, 300, "a timeline taller than the middle fills it"},
    {1000, 700, 300, 10, 300, 300, 80, 300, "a timeline below 80 gets 80"},
    {1000, 700, 300, 200, 20, 300, 200, 160, "the list at least 160"},
    {1000, 700, 300, 200, 5000, 300, 200, 525, "the list leaves 100 for the tree"},
    {1000, 300, 300, 200, 200, 300, 200, 160, "a column under 260: the minimum wins"},
    {1000, 700, -40, -40, -40, 280, 80, 160, "negative stored sizes: the minimums"},
};

TEST(ObjectEditorLayout, StoredSizesAreKeptWithinTheirLimits)
{
    for (const LayoutCase& c : kLayoutCases) {
        SCOPED_TRACE(c.Why);
        TObjectEditorLayoutInput in;
        in.Width = c.W;
        in.Height = c.H;
        in.PropsW = c.PropsW;
        in.TimelineH = c.TimelineH;
        in.PropsDiv = c.PropsDiv;
        // The minimums win when the limits cross. At height 300 the middle is 225; leaving 100 for
        // the tree would allow the list 125, but it still gets its 160. At width 200 the column
        // still gets 280.
        const TObjectEditorLayout r = ComputeObjectEditorLayout(in);
        EXPECT_EQ(r.RightPanel.Width(), c.ColumnW);
        EXPECT_EQ(r.Timeline.Height(), c.Timeline);
        EXPECT_EQ(r.PropList.Height(), c.ListH);
        // The timeline ends where the right column begins. For the window of width 200 this is 200
        // - 280 = -80, so the edge may be negative and is not cut off at 0.
        EXPECT_EQ(r.Timeline.Right, c.W - c.ColumnW);
        // The position counts from the top of the right column, so the window's top bar is not in
        // it. A list of 300 puts the tree at 301, after a divider one pixel high.
        EXPECT_EQ(r.ObjectsTree.Top, c.ListH + 1) << "the tree starts under the divider";
    }
}

TEST(ObjectEditorTexts, SlideCaptionAndDurationText)
{
    // The index counts from 0 and the text from 1, so index 2 reads as slide 3. The first two
    // arguments enclose the text, and with no slides they are left out as well.
    EXPECT_EQ(ObjectEditorSlideText(u" (", u")", 2, 10), u" (Slide 3 of 10)");
    EXPECT_EQ(ObjectEditorSlideText(u" (", u")", 0, 0), u"") << "no slides: no text";
    struct {
        int32_t Ms;
        const char16_t* Text;
    } const cases[] = {{12000, u"12.0"}, {12500, u"12.5"}, {12250, u"12.25"},
                       {12125, u"12.125"}, {999, u"0.999"}};
    for (const auto& c : cases)
        EXPECT_EQ(EditorSecondsText(c.Ms), c.Text) << c.Ms;
}

// Three slides, so that stepping has a first, a middle and a last one. The first alone has an
// object and a stored track position; the others are empty because the tests use them just for
// their index.
constexpr std::string_view kWindowThreeSlides =
    "[Main]\nopt_scr_width=320\nopt_scr_height=240\n"
    "[Slide1]\nobject Container:Root\n$trackpos=1200\n  object B:Box\n  GUID={B}\n"
    "  FitMode=None\n  Size=100,100\n"
    "  object KeyPoint:KeyPoint\n  Time=0\n  grps=30\n  Position=0,0\n  end\n  end\nend\n"
    "[Slide2]\nobject Container:Root\nend\n"
    "[Slide3]\nobject Container:Root\nend\n"
    "[Times]\nopt_slidescount=3\nopt_synchpos1=3000\nopt_synchpos2=7000\nopt_synchpos3=9000\n";

// A project with three slides and a ready editor frame that has no slide yet. Each test calls
// SetSlide itself, so it can change the document first or check what happens on the way. Frame and
// Editor are plain pointers and stay valid as long as Ui does.
struct TWindowWorld {
    TProgramEnv Env;
    TFixedTree Ui;
    TRef<TKovProject> Project = New<TKovProject>();
    TKovUndo* Undo = nullptr;
    TKovObjectEditorFrame* Frame = nullptr;
    TKovObjectEditor* Editor = nullptr;

    TWindowWorld()
    {
        EXPECT_TRUE(LoadIniText(Project->Document(), kWindowThreeSlides));
        Undo = new TKovUndo(Project.Get());
        Free(Project->SetUndo(Undo));
        // Records the loaded text as the starting state, so an edit in a test has something to be
        // compared with and undone to.
        Undo->SaveState();
        Ui.Root->SetSize(900, 700);
        Frame = new TKovObjectEditorFrame(Ui.Root.Get(), 3, true);
        Free(Frame);  // the tree holds it
        Frame->Start(true, false);
        Editor = Frame->Editor;
        Frame->Posted(nullptr, 0, nullptr);  // the deferred update: ready
    }
};

TEST(ObjectEditorWindow, ASlideSetBeforeTheFrameIsReadyReachesTheWindowOnce)
{
    TWindowWorld w;
    // A second frame in its own tree, since the one in the world has already been made ready. Both
    // use the same project.
    TFixedTree ui;
    auto* frame = new TKovObjectEditorFrame(ui.Root.Get(), 3, true);
    Free(frame);
    frame->Start(true, false);
    ASSERT_FALSE(frame->Ready);
    EXPECT_TRUE(frame->SetSlide(w.Project.Get(), 1));
    EXPECT_TRUE(frame->SetSlide(w.Project.Get(), 2));
    // Both calls succeed but are just kept: until the frame is ready nothing goes to the window,
    // which still has no source.
    EXPECT_EQ(frame->SourcesApplied, 0);
    EXPECT_EQ(frame->Editor->Source, nullptr);
    // Message 0 makes the frame ready and message 1 delivers a waiting slide. Two deliveries are
    // played because SetSlide was called twice.
    frame->Posted(nullptr, 0, nullptr);
    frame->Posted(nullptr, 1, nullptr);
    frame->Posted(nullptr, 1, nullptr);  // a second delivery finds nothing pending
    EXPECT_EQ(frame->SourcesApplied, 1);
    ASSERT_NE(frame->Editor->Source, nullptr);
    // The later of the two calls wins; slide 1 never reaches the window.
    EXPECT_EQ(frame->Editor->Source->SlideIndex, 2);
}

TEST(ObjectEditorWindow, SlideButtonsStepWithinTheShowAndKeepTheUndoStart)
{
    TWindowWorld w;
    ASSERT_TRUE(w.Frame->SetSlide(w.Project.Get(), 0));
    w.Frame->Source->UndoStart = 0;
    // Kept to compare identity: stepping to another slide makes a new source, so an unchanged
    // pointer shows that the button did nothing at the edge of the show.
    TKovProjectEditorSrc* first = w.Frame->Source.Get();
    w.Editor->PrevSlideButton->FireEvent(fcClick, nullptr);
    EXPECT_EQ(w.Frame->Source.Get(), first) << "no slide before the first: no new source";
    w.Undo->SaveState();
    w.Editor->NextSlideButton->FireEvent(fcClick, nullptr);
    ASSERT_EQ(w.Frame->Source->SlideIndex, 1);
    // The step makes a new source but copies the mark of the old one, so the start of the editing
    // session is not lost when the user moves on to another slide.
    EXPECT_EQ(w.Frame->Source->UndoStart, 0) << "the undo start of the first slide";
    EXPECT_EQ(w.Editor->Source, w.Frame->Source.Get());
    w.Editor->NextSlideButton->FireEvent(fcClick, nullptr);
    TKovProjectEditorSrc* last = w.Frame->Source.Get();
    w.Editor->NextSlideButton->FireEvent(fcClick, nullptr);
    EXPECT_EQ(w.Frame->Source.Get(), last) << "no slide after the last";
    EXPECT_FALSE(w.Frame->SetSlide(w.Project.Get(), -1)) << "a negative index: no source";
    // The show has three slides, so 0 to 2 are valid and 3 is one past the end. Such a call does
    // more than return false: the editor loses the source it had, as the next check shows.
    EXPECT_FALSE(w.Frame->SetSlide(w.Project.Get(), 3));
    EXPECT_EQ(w.Editor->Source, nullptr);
}

TEST(ObjectEditorWindow, TheSlideShowsItsObjectsAtItsStoredTrackPosition)
{
    TWindowWorld w;
    ASSERT_TRUE(w.Frame->SetSlide(w.Project.Get(), 0));
    ASSERT_NE(w.Editor->GetSlideProps(), nullptr);
    EXPECT_EQ(w.Editor->GetSlideProps()->ChildCount(), 1);
    // The position comes from $trackpos in the slide's container and the width from the [Main]
    // section, so this covers values from two places in the document.
    EXPECT_EQ(w.Editor->TimePosition(), 1200);
    EXPECT_EQ(w.Editor->ScreenWidth, 320);
}

TEST(ObjectEditorWindow, ACommitOfKind7KeepsTheSelectionAndTheTimelineLines)
{
    TWindowWorld w;
    ASSERT_TRUE(w.Frame->SetSlide(w.Project.Get(), 0));
    // The same source sends both commits, so the kind passed to CommitChange is the sole
    // difference between them.
    TKovEditorSrc* src = w.Editor->Source;
    src->CommitChange(7);
    EXPECT_EQ(w.Editor->SelectionClears, 0);
    EXPECT_EQ(w.Editor->LineRebuilds, 0);
    src->CommitChange(0);
    // Kind 0 rebuilds in full, which clears the selection and the timeline's lines once. The zeros
    // above would prove little without this contrast.
    EXPECT_EQ(w.Editor->SelectionClears, 1);
    EXPECT_EQ(w.Editor->LineRebuilds, 1);
}

// What a property row tries on the selection (a colour, a shadow) shows on the slide before
// any commit. The view reads the value into the objects it shows: the props the tree and the
// property list hold stay the slide's own, and the selection stays.
TEST(ObjectEditorWindow, ATriedValueShowsOnTheSlideAndKeepsTheSelection)
{
    TWindowWorld w;
    ASSERT_TRUE(w.Frame->SetSlide(w.Project.Get(), 0));
    ASSERT_TRUE(w.Editor->ObjectsTree->SelectObject(Bytes("{B}")));
    // Selecting in the tree is followed by the list's change call, which passes the selection on
    // to the property panel and the view. The checks that follow rely on both having it.
    w.Editor->ObjectsTree->List->Change(nullptr);
    const std::vector<TKovObjectProps*> selected = w.Editor->GetSelectedProps();
    ASSERT_EQ(selected.size(), 1u);
    ASSERT_EQ(w.Editor->SlideView->SelectedCount(), 1);
    auto* box = dynamic_cast<TKovBox*>(w.Editor->SlideView->FindObjectByGUID(Bytes("{B}")));
    ASSERT_NE(box, nullptr);
    const uint32_t before = box->Color1;
    // Writes straight into the selected object's data, past the property row, so no change record
    // or commit happens and the view can learn of the value only through OnPreview.
    TIniItem::SetValue(selected[0]->ForceValue(u"Color1"), u"255");
    ASSERT_TRUE(w.Editor->PropList->OnPreview);
    w.Editor->PropList->OnPreview(selected);
    EXPECT_EQ(w.Editor->PreviewReloads, 1);
    EXPECT_EQ(w.Editor->SlideView->FindPropsByGUID(Bytes("{B}")), selected[0])
        << "the objects others hold are the ones shown";
    // The same object as before the preview: the value is read into it in place. A rebuilt object
    // would leave box dangling and drop it from the view's selection.
    EXPECT_EQ(w.Editor->SlideView->FindObjectByGUID(Bytes("{B}")), box);
    EXPECT_NE(box->Color1, before) << "the view shows the tried value";
    EXPECT_EQ(w.Editor->SlideView->SelectedCount(), 1) << "the selection stays";
    EXPECT_EQ(w.Editor->SlideView->GetSelection()[0], box);
    EXPECT_EQ(w.Editor->SelectionClears, 0);
    EXPECT_EQ(w.Editor->GetSelectedProps(), selected);
}

// A value typed into an Animation row is committed (a first edit is an undo step, the next one
// of the same field merges into it) and the slide shows it at once, every time, with the same
// objects and the selection kept.
TEST(ObjectEditorWindow, AValueTypedIntoAnAnimationRowShowsOnTheSlide)
{
    // A field, two texts typed into it one after the other, and the number each text should give.
    struct Case {
        int32_t Param;
        const char16_t* First;
        const char16_t* Second;
        float FirstValue, SecondValue;
    };
    const Case cases[] = {{kpScaleX, u"40", u"10", 40, 10}, {kpOpacity, u"0.5", u"0.25", 0.5f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Param);
        TWindowWorld w;
        TIniObject* key = TIniFile::FindSection(w.Project->Document(), u"Slide1")
                              ->FindObject(u"Container")->FindObject(u"B")->FindObject(u"KeyPoint");
        ASSERT_NE(key, nullptr);
        // Changed in the document before SetSlide, because the editor reads the keyframe when the
        // slide is set.
        TIniList::WriteString(key, u"grps", u"255");  // as a keyframe added in the editor
        ASSERT_TRUE(w.Frame->SetSlide(w.Project.Get(), 0));
        ASSERT_TRUE(w.Editor->ObjectsTree->SelectObject(Bytes("{B}")));
        w.Editor->ObjectsTree->List->Change(nullptr);
        // The animated fields are on tab 1. The tab left by an earlier test is remembered, so it
        // is chosen here explicitly.
        w.Editor->PropList->SelectTab(1);
        const std::vector<TKovObjectProps*> selected = w.Editor->GetSelectedProps();
        ASSERT_EQ(selected.size(), 1u);
        ASSERT_EQ(w.Editor->PropList->KeyFrames.size(), 1u);
        TKovObject* box = w.Editor->SlideView->FindObjectByGUID(Bytes("{B}"));
        ASSERT_NE(box, nullptr);
        // The drawn scale is the keyframe's percentage times a factor that comes from fitting the
        // box on the slide. The factor is measured before the edits: if it were 0.5, typing 40
        // would have to give a drawn scale of 0.5 * 40 / 100 = 0.2.
        const double fit = box->ScaleX * 100 / box->Param(kpScaleX);
        const int32_t state = w.Undo->GetCurrentState();
        // The second round shows that the view follows a repeated edit too. The values differ, so
        // one left over from the first round would be noticed.
        for (const auto& [text, value] : {std::pair{c.First, c.FirstValue},
                                          std::pair{c.Second, c.SecondValue}}) {
            // The slide as a paint of the view leaves it: nothing marked changed.
            w.Editor->SlideView->GetSlide()->StoreDrawnState(true);
            w.Editor->PropList->ParamEdits[c.Param]->SetText(text);
            EXPECT_FLOAT_EQ(selected[0]->KeyFrames.Get(0)->StoredParam(c.Param), value);
            ASSERT_EQ(w.Editor->SlideView->FindObjectByGUID(Bytes("{B}")), box);
            EXPECT_FLOAT_EQ(box->Param(c.Param), value);
            if (c.Param == kpScaleX)
                EXPECT_NEAR(box->ScaleX, fit * value / 100, 1e-6) << "placed at the typed zoom";
            else
                EXPECT_FLOAT_EQ(box->GetOpacity(), value) << "drawn at the typed opacity";
            EXPECT_EQ(w.Editor->GetSelectedProps(), selected);
            EXPECT_EQ(w.Editor->SlideView->SelectedCount(), 1);
        }
        // Two edits but one more state: the second value of the same field is merged into the step
        // made by the first.
        EXPECT_EQ(w.Undo->GetCurrentState(), state + 1) << "one undo step for both values";
        EXPECT_EQ(w.Editor->SelectionClears, 0);
    }
}

// The colour dialog of a fill colour row over two selected boxes: each tried colour shows on
// both boxes in the view at once; Cancel gives each its own first colour back on the slide and
// in the project without an undo step; Ok commits the chosen colour as one undo step, and the
// slide built from the commit shows the colour the preview showed.
TEST(ObjectEditorWindow, ColoursTriedInTheDialogShowOnTheSlideUntilCancelOrOk)
{
    // Cancel and Ok each get a new world, so the colours, the undo count and the number of
    // previews of one run cannot affect the other.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "Ok" : "Cancel");
        TWindowWorld w;
        TIniObject* root = TIniFile::FindSection(w.Project->Document(), u"Slide1")
                               ->FindObject(u"Container");
        ASSERT_NE(root, nullptr);
        // The two boxes get different colours before the slide is set. Cancel must return each box
        // to its own, and equal colours would hide a mix-up.
        TIniList::WriteString(root->FindObject(u"B"), u"Color1", u"255");
        TIniObject* second = TIniObject::Create(root, u"C", u"Box");
        TIniList::WriteString(second, u"GUID", u"{C}");
        TIniList::WriteString(second, u"Size", u"50,50");
        TIniList::WriteString(second, u"Color1", u"65280");
        ASSERT_TRUE(w.Frame->SetSlide(w.Project.Get(), 0));
        w.Editor->PropList->SelectTab(0);
        TKovObjectProps* slide = w.Editor->GetSlideProps();
        TKovObjectProps* both[] = {slide->FindInTree(Bytes("{B}")),
                                   slide->FindInTree(Bytes("{C}"))};
        ASSERT_TRUE(both[0] && both[1]);
        // The return value is the number of objects selected; 2 confirms that both were found in
        // the tree.
        ASSERT_EQ(w.Editor->ObjectsTree->SelectProps(both), 2);
        w.Editor->ObjectsTree->List->Change(nullptr);
        ASSERT_EQ(w.Editor->PropList->Objects.size(), 2u);
        // Looks the boxes up again on every call, since a commit may build new objects. A box that
        // is missing gives 0 instead of stopping the test.
        auto shownColours = [&] {
            std::vector<uint32_t> colours;
            for (const char* guid : {"{B}", "{C}"}) {
                auto* box = dynamic_cast<TKovBox*>(w.Editor->SlideView->FindObjectByGUID(Bytes(guid)));
                colours.push_back(box ? box->Color1 : 0);
            }
            return colours;
        };
        const std::vector<uint32_t> first = shownColours();
        ASSERT_NE(first[0], first[1]);
        const int32_t states = w.Undo->GetCurrentState();

        // Row 5 is the fill colour row of the static tab. The row is taken by index, so the check
        // below stops the test if it is not shown for this selection.
        TSimplePropHelper* row = w.Editor->PropList->Rows[5].Get();
        ASSERT_TRUE(row->Visible && row->MainProp);
        TColorDialogSteps dialog(row);
        std::vector<uint32_t> seen;
        for (const TColor32 tried : {0xFF0000FFu, 0xFF00FFFFu, 0xFFFFFF00u}) {
            dialog.Try(tried);
            const std::vector<uint32_t> now = shownColours();
            EXPECT_EQ(now[0], now[1]) << "both boxes show the tried colour";
            // Compared with the colours seen before, not with fixed numbers, so the test does not
            // depend on how the view stores a colour. A preview that lagged behind would repeat an
            // earlier one.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), now[0]), 0) << "a new colour each time";
            EXPECT_NE(now[0], first[0]);
            seen.push_back(now[0]);
        }
        // Three tried colours give three reloads: one preview covers both boxes.
        EXPECT_EQ(w.Editor->PreviewReloads, 3);
        EXPECT_EQ(w.Undo->GetCurrentState(), states) << "trying colours makes no undo step";
        // Ok is given the second of the three tried colours, not the last. The committed slide
        // must therefore match seen[1], and a commit that merely kept the last preview would fail.
        dialog.Finish(ok, 0xFF00FFFFu);
        if (ok) {
            EXPECT_EQ(w.Undo->GetCurrentState(), states + 1) << "one undo step";
            EXPECT_EQ(shownColours(), std::vector<uint32_t>(2, seen[1]))
                << "the committed slide shows what the preview of that colour showed";
        } else {
            EXPECT_EQ(w.Undo->GetCurrentState(), states);
            EXPECT_EQ(shownColours(), first) << "each box shows its first colour again";
            // Checked in the project as well as on the slide, since a tried colour could be gone
            // from the view and still be left in the document.
            EXPECT_EQ(TIniList::ReadString(root->FindObject(u"B"), u"Color1", u""), u"255");
            EXPECT_EQ(TIniList::ReadString(second, u"Color1", u""), u"65280");
        }
        EXPECT_EQ(w.Editor->GetSelectedProps().size(), 2u) << "the selection stays";
        EXPECT_EQ(w.Editor->SlideView->SelectedCount(), 2);
    }
}

// A row button that stands for an editor command runs it: a mask's "add shape" button asks
// for a shape and adds it to the selected mask's stencil as one edit.
TEST(ObjectEditorWindow, ARowsCommandButtonRunsTheEditorsCommand)
{
    TWindowWorld w;
    TIniObject* root = TIniFile::FindSection(w.Project->Document(), u"Slide1")
                           ->FindObject(u"Container");
    ASSERT_NE(root, nullptr);
    // A mask M with an empty stencil S inside, made in the document before the slide is set. The
    // selection is the mask, while the shape has to end up in its stencil.
    TIniObject* mask = TIniObject::Create(root, u"M", u"Viewport");
    TIniList::WriteString(mask, u"GUID", u"{M}");
    TIniObject* stencil = TIniObject::Create(mask, u"S", u"MaskStencil");
    TIniList::WriteString(stencil, u"GUID", u"{S}");
    ASSERT_TRUE(w.Frame->SetSlide(w.Project.Get(), 0));
    w.Editor->PropList->SelectTab(0);  // the tab is remembered for the program run
    ASSERT_TRUE(w.Editor->ObjectsTree->SelectObject(Bytes("{M}")));
    w.Editor->ObjectsTree->List->Change(nullptr);
    ASSERT_EQ(w.Editor->GetSelectedProps().size(), 1u);
    std::vector<int32_t> asked;
    // Stands in for the dialog: it records the request, hands back a shape through the reference
    // and returns true as if the user had agreed.
    w.Editor->OnAddMaskDialog = [&](int32_t purpose, int32_t&, UnicodeString& shape) {
        asked.push_back(purpose);
        shape = u"PresetedMask:1";
        return true;
    };
    // Taken by index like the colour row, so the next line checks that the row is shown and has an
    // editor before it is clicked.
    TSimplePropHelper* add = w.Editor->PropList->Rows[9].Get();
    ASSERT_TRUE(add->Visible && add->MainProp);
    add->MainProp->GetEditor()->Click();
    EXPECT_EQ(asked.size(), 1u);
    // Found again by its GUID after the click, because the edit may have replaced the objects of
    // the slide; a pointer taken earlier could be out of date.
    TKovObjectProps* edited = w.Editor->GetSlideProps()->FindInTree(Bytes("{S}"));
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->ChildCount(), 1) << "the shape went into the stencil";
}

TEST(ObjectEditorWindow, DeletingTheEditedSlideClosesTheEditor)
{
    TWindowWorld w;
    ASSERT_TRUE(w.Frame->SetSlide(w.Project.Get(), 1));
    std::vector<int32_t> closes;
    w.Editor->OnCloseRequest = [&](int32_t result) { closes.push_back(result); };
    w.Project->Slides->Delete(2);  // a slide after it: the editor stays
    // The editor learns of a deletion through the saved state, not from Delete itself, so each
    // deletion is followed by SaveState.
    w.Undo->SaveState();
    EXPECT_TRUE(closes.empty());
    // The editor shows index 1. With two slides left that index still exists, so just the count is
    // updated.
    EXPECT_EQ(w.Editor->SlideCount, 2);
    w.Project->Slides->Delete(0);  // now its index is past the end
    w.Undo->SaveState();
    // One slide is left and index 1 no longer exists, so the editor asks to close, once and with
    // the result 1.
    EXPECT_EQ(closes, (std::vector<int32_t>{1}));
}

TEST(ObjectEditorWindow, DraggingAnObjectMovesItsKeyframeAndCommitsOnce)
{
    TWindowWorld w;
    ASSERT_TRUE(w.Frame->SetSlide(w.Project.Get(), 0));
    TSlideView3D* view = w.Editor->SlideView;
    TKovObject* box = view->FindObjectByGUID(Bytes("{B}"));
    ASSERT_NE(box, nullptr);
    // A point inside the box away from its pivot.
    TPointF c[4];
    box->GetScreenCorners(c, 0);
    // A quarter of the way in from the top left corner, so the press lands on the body, clear of
    // the centre and of the corner handles.
    const TPointF inside = view->SlideToView(
        {c[0].X + (c[2].X - c[0].X) * 0.25f, c[0].Y + (c[2].Y - c[0].Y) * 0.25f, 0});
    const int32_t statesBefore = w.Undo->GetCurrentState();
    // Sends an event at the chosen point, shifted dx pixels to the right. All positions are
    // measured from the press, so moves of 15 and then 30 make a drag of 30 in total.
    auto mouse = [&](uint8_t kind, float dx) {
        TMouseEx m;
        m.Kind = kind;
        m.Button = kind == fkMove ? 0 : fbLeft;
        m.Shift = kind == fkMove ? ssLeft : 0;  // the button is held while it moves
        m.Pos = {int32_t(std::lround(inside.X + dx)), int32_t(std::lround(inside.Y))};
        w.Editor->SlideMouse(m);
    };
    mouse(fkDown, 0);
    ASSERT_TRUE(w.Editor->Dragging) << "a press on the object starts a move";
    EXPECT_EQ(w.Editor->GetSelectedProps().size(), 1u) << "the pressed object is selected";
    mouse(fkMove, 15);
    mouse(fkMove, 30);
    mouse(fkUp, 30);
    EXPECT_FALSE(w.Editor->Dragging);
    // Two moves were sent, yet the count rises by one: the moves change the keyframe and the
    // release commits the result.
    EXPECT_EQ(w.Undo->GetCurrentState(), statesBefore + 1) << "one undo step for the drag";
    TIniObject* root = w.Project->Slides->GetItem(0)->GetSection()->FindObject(u"Container");
    TIniObject* key = root->FindObject(u"B")->FindObject(u"KeyPoint");
    ASSERT_NE(key, nullptr);
    // Read from the project's document, so the drag has been stored there and not merely drawn.
    EXPECT_NE(TIniList::ReadString(key, u"Position", u""), u"0,0") << "the keyframe moved";
    // A press off every object clears the selection and drags nothing.
    TMouseEx off;
    off.Kind = fkDown;
    off.Button = fbLeft;
    off.Pos = {2, 2};
    w.Editor->SlideMouse(off);
    EXPECT_FALSE(w.Editor->Dragging);
    EXPECT_TRUE(w.Editor->GetSelectedProps().empty());
}

TEST(ObjectEditorWindow, CtrlZeroAndStarFitSlashShowsActualSize)
{
    TWindowWorld w;
    // The order is part of the test: the slash between the two fit keys changes the zoom, so the
    // star has something to set back.
    struct {
        uint16_t Key;
        TShiftState Shift;
        uint8_t Kind;
        const char16_t* Text;
    } const keys[] = {{u'0', ssCtrl, kdKeyDown, u"Fit"},
                      {u'/', 0, kdChar, u"100%"},
                      {u'*', 0, kdChar, u"Fit"}};
    for (const auto& k : keys) {
        // The key is passed by reference and marked as handled by the editor. Ctrl with 0 arrives
        // as a key press, slash and star as typed characters.
        TKeyboardData key{k.Key, k.Shift, k.Kind, false};
        w.Editor->BubbleKey(key);
        EXPECT_TRUE(key.Handled);
        EXPECT_EQ(w.Editor->GetZoomText(), k.Text);
    }
    // Zoom 0 stands for fitting the slide to the view, while the actual scale depends on the
    // window size.
    EXPECT_FLOAT_EQ(w.Editor->SlideView->GetGeometry().Zoom, 0.0f) << "fit";
}

TEST(ObjectEditorWindow, SettingsGoInAndComeBackOut)
{
    TWindowWorld w;
    auto doc = New<TIniFile>();
    auto store = New<TIniOptionsStore>();
    // The store gets a plain pointer to the document, so doc has to stay alive as long as the
    // store is used.
    store->Ini = doc.Get();
    TObjectEditorSettings s;
    s.Scale = u"150%";
    s.ActiveTab = 0;
    s.TimelineH = 180;
    s.PropsW = 320;
    s.PropsDiv = 240;
    s.SafeTVZone = true;
    s.PropModes = u"1,2,0,0,1";
    s.KFScale = 150;
    s.TracksH = 90;
    WriteObjectEditorSettings(store.Get(), s, false);
    w.Frame->Settings = store.Get();
    // Starting embedded reads the stored settings and applies them to the window; finishing
    // embedded, further down, writes them back to the same store.
    w.Frame->Execute(nullptr, nullptr, kemEmbeddedStart);
    EXPECT_EQ(w.Editor->GetZoomText(), u"150%");
    EXPECT_EQ(w.Editor->PropList->GetTabIndex(), 0);
    EXPECT_EQ(w.Editor->RightPanel->Width(), 320);
    EXPECT_EQ(w.Editor->PropList->Height(), 240);
    EXPECT_TRUE(w.Editor->SafeZone);
    // The active frame is set by the start and cleared by the finish, so the pointer must not be
    // relied on outside that span.
    EXPECT_EQ(ActiveObjectEditorFrame, w.Frame);
    // Changed between start and finish, so the value read back shows that the finish writes the
    // editor's current width and not the one it was given.
    w.Editor->PropsW = 333;
    w.Frame->Execute(nullptr, nullptr, kemEmbeddedFinish);
    EXPECT_EQ(ActiveObjectEditorFrame, nullptr);
    TObjectEditorSettings back = ReadObjectEditorSettings(store.Get(), false);
    s.PropsW = 333;
    // The whole structure is compared, so a value that the finish lost or reset would show here
    // even if the editor never used it.
    EXPECT_EQ(back, s) << "the timeline's values come back as they were read";
}

}  // namespace
}  // namespace kov::test
