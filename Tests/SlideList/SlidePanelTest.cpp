// The slide panel and the thumbnail view as drop targets on a windowless tree: files dropped on
// the window from outside become new slides at the gap under the pointer (only media files),
// files from another control the same way, slides dragged out of the view leave only when the
// target took them as a move, and the mode key cycles the three views one step per press.
#include "ControlLibTestUtil.h"
#include "SlideListTestSupport.h"
#include "KovUndo.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxApplication.h"
#include "qxDragDrop.h"
#include "qxFrameCaption.h"
#include "qxKOVTableView.h"
#include "qxKovSlideView.h"
#include "qxKovSlideControls.h"
#include "qxKovTimeEdit.h"
#include "qxSlidePanel.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxUTF8.h"
#include <filesystem>
#include <unistd.h>

namespace kov::test {
namespace {

// Posted calls need an application; made for the test when there is none.
struct TAppScope {
    // Set when this scope created the application, so one that existed before is left alone.
    bool Made = false;
    TAppScope()
    {
        if (!Application) {
            CreateApplication();
            Made = true;
        }
    }
    // Tests the global again before freeing: if the application went away inside the scope, there
    // is nothing left to free.
    ~TAppScope()
    {
        if (Made && Application)
            Free(Application);
    }
};

// Declines each request and is never busy, so the panel works without thumbnails and no picture is
// decoded during these tests.
class TIdleThumbnailer final : public TSlideThumbnailer {
public:
    bool Request(const std::string&, int32_t, int32_t, int32_t, bool) override { return false; }
    bool IsBusy() override { return false; }
};

// A project of n equal grey slides on a 160 x 90 screen. SolidShowText gives them 2000 ms each,
// which is the value the time tests compare with.
TRef<TKovProject> PanelProject(int n)
{
    std::vector<TRgb> colours(size_t(n), TRgb{100, 100, 100});
    TRef<TKovProject> p = ProjectFromText(SolidShowText(colours, 160, 90));
    // Colours and times are equal, so the IDs s1, s2, ... are what tells the slides apart; Names()
    // reads them back to show which slides remain and in what order.
    for (int i = 0; i < n; ++i)
        p->Slides->GetItem(i)->SetSlideID(u"s" + IntToStr(i + 1));
    // SetUndo hands back the undo object it replaces, and the caller has to free it.
    if (TAbstractKovUndo* old = p->SetUndo(new TKovUndo(p.Get())))
        Free(old);
    // Saved after the IDs are set, so this state already holds the named slides. Tests take the
    // state count afterwards and compare differences, not totals.
    p->Undo->SaveState();
    return p;
}

// A slide panel on a windowless tree, bound to a test project and recording its insert requests. T
// is declared first and so is destroyed last: the tree with its controls is still there when
// Project is released.
struct TPanelRig {
    TFixedTree T;
    TRef<TKovProject> Project;
    TSlidePanel* Panel = nullptr;
    std::vector<std::pair<int32_t, std::vector<UnicodeString>>> Inserted;

    explicit TPanelRig(int slides) : Project(PanelProject(slides))
    {
        // The factory gives the panel an idle thumbnailer for whatever project it is handed.
        Panel = CreateSlidePanel(
            T.Root.Get(),
            [](TKovProject*) { return TRef<TSlideThumbnailer>(New<TIdleThumbnailer>()); },
            false);
        Panel->SetBoundsRect({0, 0, 400, 120});
        Panel->SetProject(Project.Get());
        // Records the request and reports success without adding slides. The project therefore
        // keeps its count after a drop, and later gap numbers in the same test still refer to the
        // original slides.
        Panel->Requests.InsertFiles = [this](int32_t index, const std::vector<UnicodeString>& f) {
            Inserted.push_back({index, f});
            return true;
        };
    }
    // Detaches the project while all members are alive. Project is declared after T and is
    // released before the tree, so the panel must let go of it first.
    ~TPanelRig() { Panel->SetProject(nullptr); }
    // The left part of item i's picture on the screen.
    TPoint LeftOf(int i)
    {
        TRect r;
        Panel->SlideView->GetItemRect(r, i);
        // Three pixels inside the left edge: close enough that a drop there means gap i, in front
        // of item i, and not the gap behind it.
        return Panel->SlideView->Container->ClientToScreen(r.Left + 3, (r.Top + r.Bottom) / 2);
    }
    // The middle of item i's rectangle on the screen, used to press or click the tile itself where
    // LeftOf aims at a gap.
    TPoint CentreOf(int i)
    {
        TRect r;
        Panel->SlideView->GetItemRect(r, i);
        return Panel->SlideView->Container->ClientToScreen((r.Left + r.Right) / 2,
                                                           (r.Top + r.Bottom) / 2);
    }
    // The slide IDs in list order, each followed by a space. Three slides give "s1 s2 s3 ", so
    // expected strings need the trailing space as well.
    std::string Names()
    {
        std::string s;
        for (int i = 0; i < Project->Slides->GetCount(); ++i)
            s += UnicodeToUTF8(Project->Slides->GetItem(i)->GetSlideID()) + " ";
        return s;
    }
};

TEST(SlidePanel, SystemDropsOfMediaFilesInsertAtTheGapUnderThePointer)
{
    TPanelRig r(4);
    // A real folder with a picture's extension: a filter that looked at names alone would let it
    // through. The process id keeps test runs in parallel from sharing the folder. The /p names
    // are plain strings for which no file is created.
    const std::string folder = "/tmp/kov_panel_drop_" + std::to_string(getpid()) + ".jpg";
    std::filesystem::create_directories(folder);
    const std::vector<UnicodeString> files = {u"/p/one.JPG", u"/p/notes.txt", u"/p/clip.mp4",
                                              UTF8ToUnicode(folder), u"/p/song.flac",
                                              u"/p/noext"};
    // One usable file is enough for the drop to be taken; the others are filtered out of the list.
    // "one.JPG" also checks that the extension's case does not matter.
    ASSERT_TRUE(r.Panel->DropSystemFiles(files, r.LeftOf(2)));
    ASSERT_EQ(r.Inserted.size(), 1u);
    EXPECT_EQ(r.Inserted[0].first, 2) << "the gap before the third slide";
    EXPECT_EQ(r.Inserted[0].second,
              (std::vector<UnicodeString>{u"/p/one.JPG", u"/p/clip.mp4", u"/p/song.flac"}))
        << "media files only, in order; the folder named like a picture is left out";
    EXPECT_FALSE(r.Panel->DropSystemFiles({u"/p/a.txt", u"/p/b.doc"}, r.LeftOf(1)))
        << "nothing of a media kind: refused";
    EXPECT_FALSE(r.Panel->DropSystemFiles({u"/p/a.jpg"}, {2000, 2000})) << "not over a view";
    // Still one request: neither refused drop reached InsertFiles.
    EXPECT_EQ(r.Inserted.size(), 1u);
    // A system drop must not leave a drag open in the shared manager, where the following tests
    // would find it.
    EXPECT_FALSE(GetDragDropManager()->IsDragging());
    std::filesystem::remove(folder);

    // The table takes them too, in table mode.
    r.Panel->SetBoundsRect({0, 0, 400, 250});
    r.Panel->SetMode(spmTable);
    TFrameControl* client = r.Panel->TableView->Viewport;
    // Five pixels above the viewport's bottom edge. The drop there is expected at index 4, the end
    // of the list, since the first drop was recorded but added no slides.
    const TPoint below = client->ClientToScreen(50, client->Height() - 5);
    EXPECT_TRUE(r.Panel->DropSystemFiles({u"/p/x.png"}, below));
    ASSERT_EQ(r.Inserted.size(), 2u);
    EXPECT_EQ(r.Inserted[1].first, 4);
}

TEST(SlidePanel, ThousandsOfDroppedNamesAreFilteredByKind)
{
    std::vector<UnicodeString> names;
    for (int i = 0; i < 5000; ++i)
        names.push_back(u"/d/f" + IntToStr(i) +
                        (i % 3 == 0 ? u".png" : i % 3 == 1 ? u".tmp" : u""));
    // The kinds repeat every three names and the .png ones sit at 0, 3, ..., 4998, which makes
    // 4998 / 3 + 1 = 1667. Names with .tmp or without an extension fall out.
    EXPECT_EQ(FilterMediaFiles(names).size(), 1667u);
}

TEST(SlidePanel, AnEmptyProjectShowsTheHintUntilASlideComes)
{
    TPanelRig r(0);
    EXPECT_TRUE(r.Panel->HintAll->GetVisible());
    EXPECT_EQ(r.Panel->HintAll->GetText(),
              u"Add images, videos, or music here from a file list above");
    // The slide gets a section in the project's own document first, because TSlide is built over
    // an existing section.
    TIniSection* s = r.Project->Document()->ForceSection(u"Slide1");
    r.Project->Slides->Add(new TSlide(r.Project.Get(), s));
    // The slide went straight into the list, so the change is announced by hand before the hint is
    // checked.
    r.Project->NotifyChange(kProjectUndoChanged, nullptr);
    EXPECT_FALSE(r.Panel->HintAll->GetVisible());
    // Changing the view must not bring the hint back while the project has a slide.
    r.Panel->SetMode(spmTimeline);
    EXPECT_FALSE(r.Panel->HintAll->GetVisible());
}

TEST(SlidePanel, TheModeKeyCyclesOneStepPerPress)
{
    TPanelRig r(2);
    std::vector<int32_t> seen;
    r.Panel->OnModeChanged = [&](int32_t m) { seen.push_back(m); };
    for (int i = 0; i < 3; ++i)
        r.Panel->CycleMode(false);
    for (int i = 0; i < 3; ++i)
        r.Panel->CycleMode(true);
    // From mode 0, three steps forward give 1, 2, 0 and three steps back give 2, 1, 0, so both
    // directions wrap around. One entry per call also shows that no step is reported twice.
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 0, 2, 1, 0}));
    r.Panel->SetMode(spmTable);
    EXPECT_TRUE(r.Panel->TableView->IsEnabled());
    EXPECT_FALSE(r.Panel->SlideView->IsEnabled()) << "a hidden view is disabled";
    // One row per slide, filled although the table was not the view shown at the start.
    EXPECT_EQ(r.Panel->TableView->RowCount(), 2);
}

// A target below the view that answers every drag with a fixed effect.
class TEffectTarget final : public TDragDropHelper {
public:
    // The base class receives both the manager and the control, which ties this helper to drags
    // over c.
    TEffectTarget(TFrameControl* c, int32_t effect)
        : TDragDropHelper(GetDragDropManager(), c), Effect(effect)
    {
    }
    // Takes any data, so the outcome of a drag depends on Effect alone.
    bool AcceptsData(TDragDropData*, const TMouseEx&) override { return true; }
    int32_t DragOver(TDragDropData*, const TMouseEx&, uint8_t) override { return Effect; }
    // Counts the end of a drag whatever the last argument says, so a refused drag is counted too.
    void DragEnd(TDragDropData*, const TMouseEx&, bool) override { ++Drops; }
    // The answer to each DragOver; 0 refuses the drag.
    int32_t Effect;
    int Drops = 0;
};

TEST(SlideView, DraggedSlidesLeaveOnlyWhenTheTargetTookThemAsAMove)
{
    struct Case {
        int32_t Effect;
        const char* Names;
        int32_t NewStates;
        const char* Why;
    };
    // NewStates is the growth of the undo count, not its total. Just the move may save a state,
    // because the other two leave the project as it was.
    const Case cases[] = {
        {0, "s1 s2 s3 ", 0, "refused: the slides stay"},
        {kSlideDropLink, "s1 s2 s3 ", 0, "linked: the slides stay"},
        {kSlideDropMove, "s1 s3 ", 1, "taken as a move: gone, one undo state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Declared before the rig, so it is destroyed after it: an application made here outlives
        // the tree and its controls.
        TAppScope app;
        TPanelRig r(3);
        // Lies below the 120 pixel high slide panel, so the pointer has to leave the view to reach
        // it; the drop point (200, 250) is its centre.
        TFramePanel* other = CreateFramePanel(r.T.Root->CreateChildFrame(), u"");
        other->SetBoundsRect({0, 200, 400, 300});
        auto* target = new TEffectTarget(other, c.Effect);
        const int32_t states = r.Project->Undo->GetStateCount();
        const TPoint from = r.CentreOf(1), to{200, 250};
        // A full click on the second tile comes first, then a new press that stays down and starts
        // the drag of s2.
        r.T.Mouse(from, fkDown, fbLeft, ssLeft);
        r.T.Mouse(from, fkUp, fbLeft, 0);
        r.T.Mouse(from, fkDown, fbLeft, ssLeft);
        // Eight moves with the left button held. The last one has step 8, so from + (to - from) *
        // 8 / 8 lands exactly on the drop point before the button is released.
        for (int step = 1; step <= 8; ++step)
            r.T.Mouse({from.X + (to.X - from.X) * step / 8, from.Y + (to.Y - from.Y) * step / 8},
                      fkMove, 0, ssLeft);
        r.T.Mouse(to, fkUp, fbLeft, 0);
        // Runs the posted calls, so the checks see the project after the drop has been dealt with
        // completely.
        Application->ProcessMessages(0, 0);
        EXPECT_EQ(target->Drops, 1);
        EXPECT_EQ(r.Names(), c.Names);
        EXPECT_EQ(r.Project->Undo->GetStateCount(), states + c.NewStates);
        // The view must follow the project: two tiles after the move, three in the other cases.
        EXPECT_EQ(r.Panel->SlideView->ItemCount(), r.Project->Slides->GetCount());
        // Freed before the rig goes, while the control it is attached to still exists.
        Free(target);
    }
}

TEST(SlideView, TypedTimesGoToEverySelectedSlideInOneUndoState)
{
    TPanelRig r(4);
    TKovSlideView* v = r.Panel->SlideView;
    int effects = 0;
    // Counts the requests of the transition button, which is clicked at the end of the test.
    r.Panel->Requests.EditSlideEffect = [&](TRefObject*) { ++effects; };
    for (int i = 0; i < 3; ++i)
        v->SetSelected(i, true);
    // The fourth slide stays outside the selection and serves as the control: it must keep its
    // 2000 ms.
    v->SetSelected(3, false);
    v->StoreSelection();
    const int32_t states = r.Project->Undo->GetStateCount();
    // The edit comes from the second item but applies to the whole selection. With false the value
    // goes to the slide's duration, with true to its effect time, as the checks below show.
    v->ApplyTimeEdit(v->SlideItem(1), false, 5000);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Project->Slides->GetItem(i)->GetDuration(), i < 3 ? 5000 : 2000);
    }
    EXPECT_EQ(r.Project->Undo->GetStateCount(), states + 1) << "one undo state for three slides";
    EXPECT_EQ(v->SlideItem(2)->SlideTimeEdit->Value, 5000) << "the items show it";
    // An unselected item's edit changes its own slide only; the same value again is nothing.
    v->ApplyTimeEdit(v->SlideItem(3), true, 1500);
    EXPECT_EQ(r.Project->Slides->GetItem(3)->GetEffectTime(), 1500);
    EXPECT_NE(r.Project->Slides->GetItem(2)->GetEffectTime(), 1500);
    // The same 1500 once more must not save a state: the count ends at states + 2, one for the
    // three durations and one for this effect time.
    v->ApplyTimeEdit(v->SlideItem(3), true, 1500);
    EXPECT_EQ(r.Project->Undo->GetStateCount(), states + 2);
    // The transition button asks the owner.
    v->SlideItem(2)->EffectButton->Click();
    EXPECT_EQ(effects, 1);
}

TEST(SlideView, ALeftDoubleClickOnATileAsksForTheSlidesCommandOnce)
{
    struct Case {
        int32_t Button;
        bool OnTimeField;
        int Calls;
        const char* Why;
    } const cases[] = {
        {fbLeft, false, 1, "left, on the picture: the owner's default command"},
        {fbRight, false, 0, "the right button: none"},
        {fbLeft, true, 0, "in the time field: the field's own (a word selected)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TAppScope app;
        TPanelRig r(3);
        std::vector<int32_t> asked;
        r.Panel->Requests.DoubleClick = [&](TRefObject*, int32_t button) {
            asked.push_back(button);
        };
        TPoint at = r.CentreOf(1);
        if (c.OnTimeField) {
            // The time field lies on the same tile, so this case differs from the first in nothing
            // but the point that is clicked.
            TSlideTimeEdit* field = r.Panel->SlideView->SlideItem(1)->SlideTimeEdit;
            at = field->ClientToScreen(field->Width() / 2, field->Height() / 2);
        }
        const TShiftState held = c.Button == fbLeft ? ssLeft : ssRight;
        // The double click arrives as an event of its own after the second press, so the tile sees
        // two presses before it. The request must still come once.
        r.T.Mouse(at, fkDown, c.Button, held);
        r.T.Mouse(at, fkUp, c.Button, 0);
        r.T.Mouse(at, fkDown, c.Button, held);
        r.T.Mouse(at, fkDoubleClick, c.Button, held);
        r.T.Mouse(at, fkUp, c.Button, 0);
        EXPECT_TRUE(asked.empty()) << "not while the click is being dispatched";
        // The request is posted, so it reaches the owner here, after the mouse events have
        // returned.
        Application->ProcessMessages(0, 0);
        EXPECT_EQ(int(asked.size()), c.Calls);
        if (c.Calls) {
            EXPECT_EQ(asked[0], fbLeft);
        }
        // The current slide is checked for the left click on the picture alone; the other two
        // cases make no statement about it.
        if (c.Button == fbLeft && !c.OnTimeField) {
            EXPECT_EQ(r.Project->Slides->GetCurrentIndex(), 1) << "the tile's slide is current";
        }
    }
}

TEST(SlideView, TheCaretShowsOnlyWhereADropMoves)
{
    TPanelRig r(5);
    TKovSlideView* v = r.Panel->SlideView;
    // Selects indexes 2 and 3, the slides s3 and s4, which form one block.
    for (int i = 0; i < 5; ++i)
        v->SetSelected(i, i == 2 || i == 3);
    TDragDropManager* m = GetDragDropManager();
    TMouseEx mouse;
    mouse.ScreenPos = r.CentreOf(2);
    // The drag is started through the manager and not by mouse events, so each move can be placed
    // exactly on a gap.
    TDragDropData* data = m->StartDragDrop(v, nullptr, mouse, {}, {});
    v->MakeDragData(data);
    // Gaps 2, 3 and 4 lie before, inside and after the dragged block: dropping s3 and s4 there
    // gives the same order again, so no caret is shown. Gaps 0 and 1 would change the order.
    const std::pair<int32_t, bool> gaps[] = {
        {0, true}, {1, true}, {2, false}, {3, false}, {4, false}};
    for (const auto& [gap, shown] : gaps) {
        SCOPED_TRACE(gap);
        mouse.ScreenPos = r.LeftOf(gap);
        m->DoMove(v, mouse);
        // DropIndex follows the pointer even where the caret is hidden; CaretIndex alone becomes
        // -1.
        EXPECT_EQ(v->DropIndex, gap);
        EXPECT_EQ(v->CaretIndex, shown ? gap : -1) << "slides 3 and 4 dragged";
    }
    mouse.ScreenPos = {2000, 2000};
    m->DoMove(v, mouse);
    EXPECT_EQ(v->CaretIndex, -1) << "gone when the drag leaves";
    // true cancels the drag, so the order is unchanged; the file drop test passes false to deliver
    // its data.
    m->EndDrag(v, true);
    EXPECT_EQ(r.Names(), "s1 s2 s3 s4 s5 ");
}

TEST(SlideView, TheDragImageStacksTheThumbnailsWithTheCount)
{
    // An opaque 32-bit bitmap of one colour, with c read as alpha, red, green, blue from the high
    // byte down. Adopt takes over the reference of the new object.
    auto solid = [](int w, int h, TColor32 c) {
        auto b = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w, h, A8R8G8B8));
        b->FillRect({0, 0, w, h}, c);
        return b;
    };
    TRef<TDirectBitmap> a = solid(40, 20, 0xFFFF0000), b = solid(20, 10, 0xFF00FF00),
                        badge = solid(6, 4, 0xFFFFFFFF);
    // The pressed one as the renderer gives thumbnails: 24-bit.
    TRef<TSysBitmap> top = CreateSysBitmap(20, 10, R8G8B8);
    top->FillRect({0, 0, 20, 10}, 0xFF0000FF);
    // The layers go from back to front, so the last bitmap, the pressed slide's, lies on top and
    // sets the size of the others.
    TRef<TDirectBitmap> image = ComposeSlideDragImage({a.Get(), b.Get(), top.Get()}, badge.Get());
    ASSERT_TRUE(image);
    // Two offsets of 5 pixels are added to the top's 20 x 10, giving 30 x 20. Red starts at (0,
    // 0), green at (5, 5) and blue at (10, 10).
    EXPECT_EQ(image->Width(), 20 + 10) << "three layers, 5 pixels apart";
    EXPECT_EQ(image->Height(), 10 + 10);
    auto at = [&](int x, int y) { return reinterpret_cast<const TFColorA*>(image->Row(y))[x]; };
    EXPECT_EQ(at(1, 1).r, 255) << "the first layer, scaled to the top's size";
    // (6, 6) is inside the green layer but still outside the blue one, which starts at 10.
    EXPECT_EQ(at(6, 6).g, 255) << "the second";
    EXPECT_EQ(at(28, 18).b, 255) << "the pressed one on top";
    // 255 * 160 / 256 is 159 in integers. The top bitmap is 24-bit and has no alpha of its own, so
    // it must count as opaque. The colour channels stay at 255, which means they are not
    // multiplied by alpha.
    EXPECT_EQ(at(28, 18).a, 255 * 160 / 256) << "every alpha at 5/8";
    EXPECT_EQ(at(0, 19).a, 0) << "uncovered corners stay clear";
    // The 6 x 4 badge centred in 30 x 20 covers x 12 to 17 and y 8 to 11. Blue lies beneath (15,
    // 10), so red and green both at 255 can come from the white badge alone.
    EXPECT_EQ(at(15, 10).r, 255) << "the badge in the middle";
    EXPECT_EQ(at(15, 10).g, 255);
    // Without layers there is no size to compose, and the result is null.
    EXPECT_FALSE(ComposeSlideDragImage({}, nullptr));
}

TEST(SlideView, FilesFromAnotherControlInsertAtTheGap)
{
    TPanelRig r(3);
    TFramePanel* source = CreateFramePanel(r.T.Root->CreateChildFrame(), u"");
    source->SetBoundsRect({0, 200, 400, 300});
    TDragDropManager* m = GetDragDropManager();
    TMouseEx mouse;
    mouse.ScreenPos = r.LeftOf(1);
    TDragDropData* data = m->StartDragDrop(source, nullptr, mouse, {}, {});
    // The source offers its files as a list written into the drag data, the form in which the view
    // finds them.
    auto list = New<TStringList>();
    list->Add(u"/pics/a.jpg");
    WriteFileList(*data->AddFormat(kDragDropFileList, 1), *list);
    m->DoMove(source, mouse);
    EXPECT_EQ(r.Panel->SlideView->DropIndex, 1);
    // false completes the drag as a drop, which is what leads to the InsertFiles request.
    m->EndDrag(source, false);
    ASSERT_EQ(r.Inserted.size(), 1u);
    EXPECT_EQ(r.Inserted[0].first, 1);
    EXPECT_EQ(r.Inserted[0].second, std::vector<UnicodeString>{u"/pics/a.jpg"});
    // After the drop the view must forget the gap, or it would go on marking a place for a drag
    // that is over.
    EXPECT_EQ(r.Panel->SlideView->DropIndex, -1);
}

TEST(SlideView, ClicksAndKeysOnTheTilesReachTheOwner)
{
    TAppScope app;
    TPanelRig r(3);
    TKovSlideView* v = r.Panel->SlideView;
    int doubles = 0, plays = 0;
    std::vector<TPoint> menus;
    r.Panel->Requests.DoubleClick = [&](TRefObject*, int32_t button) {
        // Enter is reported through this same request, so the check also covers the keyboard cases
        // below: they have to pass button 1 as well.
        EXPECT_EQ(button, 1);
        ++doubles;
    };
    r.Panel->Requests.ContextMenu = [&](TRefObject*, int32_t x, int32_t y) {
        menus.push_back({x, y});
    };
    r.Panel->Requests.PlayPause = [&] { ++plays; };
    const TPoint second = r.CentreOf(1);
    r.T.Mouse(second, fkDown, fbLeft, ssLeft);
    r.T.Mouse(second, fkUp, fbLeft, 0);
    r.T.Mouse(second, fkDoubleClick, fbLeft, ssLeft);
    r.T.Mouse(second, fkUp, fbLeft, 0);
    EXPECT_EQ(doubles, 0) << "the owner may open a dialog: not inside the mouse event";
    // Until the posted calls run the count stays at 0; afterwards there is exactly one request.
    Application->ProcessMessages(0, 0);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(r.Project->Slides->GetCurrentIndex(), 1);
    // A right click on another tile makes it the current slide and asks for the menu there,
    // once.
    const TPoint third = r.LeftOf(2);
    r.T.Mouse(third, fkDown, fbRight, ssRight);
    r.T.Mouse(third, fkUp, fbRight, 0);
    // Stops the test here if no menu was asked for, since the next lines read menus[0].
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].X, third.X);
    EXPECT_EQ(menus[0].Y, third.Y);
    EXPECT_EQ(r.Project->Slides->GetCurrentIndex(), 2);
    // Keys: Space plays or pauses, Enter opens the current slide; with a modifier or in a
    // tile's time field they are not the owner's.
    struct Case {
        uint16_t Key;
        TShiftState Shift;
        bool InTimeField;
        // How much each counter grows in this case, not its running total.
        int Plays, Doubles;
    };
    const Case cases[] = {
        {vkSpace, 0, false, 1, 0},
        {vkReturn, 0, false, 0, 1},
        {vkSpace, ssShift, false, 0, 0},
        {vkReturn, ssCtrl, false, 0, 0},
        {vkSpace, 0, true, 0, 0},
        {vkReturn, 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Key << " shift " << int(c.Shift) << " field "
                                        << c.InTimeField);
        // Index 2 is the tile made current by the right click above, so the field cases differ
        // from the others in the focus and not in the slide.
        if (c.InTimeField)
            v->SlideItem(2)->SlideTimeEdit->SetFocus();
        else
            v->SetFocus();
        // Taken anew for each case, so that earlier clicks and keys do not count.
        const int p = plays, d = doubles;
        r.T.Key(c.Key, c.Shift);
        // Enter's request may be posted like the double click's. Running the calls here also keeps
        // a late one from being counted in the next case.
        Application->ProcessMessages(0, 0);
        EXPECT_EQ(plays - p, c.Plays);
        EXPECT_EQ(doubles - d, c.Doubles);
    }
}

}  // namespace
}  // namespace kov::test
