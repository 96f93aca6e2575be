// The table view on a windowless tree: rows follow the project's slides (reused by index),
// selection and current slide flow both ways without echoes, events while disabled become one
// reload, F2 renames in place, a Ctrl rubber band toggles, rows drag to a new place (one undo
// state) or out to a target that takes them as a move, files dropped below the rows are handed
// over at the end; and the drag image's row choice, curve and picture.
#include "ControlLibTestUtil.h"
#include "SlideListTestSupport.h"
#include "KovUndo.h"
#include "SysPixelFormat.h"
#include "qxApplication.h"
#include "qxBitmap.h"
#include "qxDragDrop.h"
#include "qxFrameEdit.h"
#include "qxKOVTableView.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxUTF8.h"

namespace kov::test {
namespace {

// Posted calls need an application; made for the test when there is none.
struct TTableAppScope {
    // True when this scope created the application, so the destructor leaves one that was there
    // before alone.
    bool Made = false;
    TTableAppScope()
    {
        if (!Application) {
            CreateApplication();
            Made = true;
        }
    }
    ~TTableAppScope()
    {
        // Application is tested again because it may be gone by the time the scope ends.
        if (Made && Application)
            Free(Application);
    }
};

// Channels stay within 0 to 255 for up to nine slides: the ninth is {240, 80, 40}.
std::vector<TRgb> TableColours(int n)
{
    std::vector<TRgb> c;
    for (int i = 0; i < n; ++i)
        c.push_back({i * 30, 80, 200 - i * 20});
    return c;
}

// Names the slides s1, s2 and so on, counted from one, so that the order after a move can be read
// directly from Names().
TRef<TKovProject> NamedProject(int n)
{
    std::string extra;
    TRef<TKovProject> p = ProjectFromText(SolidShowText(TableColours(n), 160, 90));
    for (int i = 0; i < n; ++i)
        p->Slides->GetItem(i)->SetSlideID(u"s" + IntToStr(i + 1));
    if (TAbstractKovUndo* old = p->SetUndo(new TKovUndo(p.Get())))
        Free(old);
    // Saved after the naming, so later counts of undo states start from the finished project.
    p->Undo->SaveState();
    return p;
}

// Collects what the view reports through Requests. The view holds a pointer to that member, so the
// rig must not be moved.
struct TTableRig {
    TFixedTree T;
    TRef<TKovProject> Project;
    TKOVTableView* View = nullptr;
    TSlideViewRequests Requests;
    std::vector<std::pair<int32_t, std::vector<UnicodeString>>> Inserted;
    int DoubleClicks = 0;

    explicit TTableRig(int slides) : Project(NamedProject(slides))
    {
        // Records the place and the file names and adds no slides, so the project stays as it was
        // after a file drop.
        Requests.InsertFiles = [this](int32_t index, const std::vector<UnicodeString>& files) {
            Inserted.push_back({index, files});
            return true;
        };
        Requests.DoubleClick = [this](TRefObject*, int32_t) { ++DoubleClicks; };
        View = CreateKOVTableView(T.Root.Get(), Project.Get());
        View->Requests = &Requests;
        View->SetBoundsRect({0, 0, 400, 300});
        View->List->SetFocus();
    }
    // Members go in reverse order of declaration, so the project reference and Requests are gone
    // before the tree that holds the view. Taking the project away here, while everything still
    // exists, keeps the view from using it later.
    ~TTableRig() { View->SetProject(nullptr); }
    // Gives a screen point x pixels from the row's left edge and dy pixels from its middle. A dy
    // beyond half the row's height leaves the row: the tests use 40 and 60 on the last one to
    // reach the empty area below. The row must exist.
    TPoint RowPoint(int i, int x = 20, int dy = 0)
    {
        TFrameTableItem* r = View->Row(i);
        return r->ClientToScreen(x, r->Height() / 2 + dy);
    }
    // The press carries ssLeft and the release does not, because the button is already up by then.
    // Modifier keys stay in both.
    void Click(TPoint p, TShiftState mods = 0)
    {
        T.Mouse(p, fkDown, fbLeft, ssLeft | mods);
        T.Mouse(p, fkUp, fbLeft, mods);
    }
    // The pointer moves in six equal steps, the last exactly on the target, before the button is
    // released. From y 10 to 70 it passes 20, 30, 40, 50 and 60.
    void Drag(TPoint from, TPoint to, TShiftState mods = 0)
    {
        T.Mouse(from, fkDown, fbLeft, ssLeft | mods);
        for (int step = 1; step <= 6; ++step)
            T.Mouse({from.X + (to.X - from.X) * step / 6, from.Y + (to.Y - from.Y) * step / 6},
                    fkMove, 0, ssLeft | mods);
        T.Mouse(to, fkUp, fbLeft, mods);
    }
    // Each name is followed by a space, so expected strings end with one too.
    std::string Names()
    {
        std::string s;
        for (int i = 0; i < Project->Slides->GetCount(); ++i)
            s += UnicodeToUTF8(Project->Slides->GetItem(i)->GetSlideID()) + " ";
        return s;
    }
    // One digit per slide, a slash, then one per row. "0101/0101" has the second and fourth
    // selected on both sides; if the halves differ, rows and project have drifted apart.
    std::string Selected()
    {
        std::string s;
        for (int i = 0; i < Project->Slides->GetCount(); ++i)
            s += Project->Slides->GetItem(i)->IsSelected() ? '1' : '0';
        s += '/';
        for (int i = 0; i < View->RowCount(); ++i)
            s += View->Row(i)->IsSelected() ? '1' : '0';
        return s;
    }
};

TEST(TableView, FileSizesAreWholeUnitsRoundedDown)
{
    // A unit comes in from two of it on: 2047 stays in bytes and 2048 becomes 2 KB. 2097151 bytes
    // are a little under 2048 KB and are cut to 2047 KB. Negative sizes read as 0 B, and five
    // times 2 to the 40th still counts in GB, as 5120.
    const std::pair<int64_t, const char16_t*> cases[] = {
        {-5, u"0 B"},        {0, u"0 B"},          {2047, u"2047 B"},
        {2048, u"2 KB"},     {2097151, u"2047 KB"}, {2097152, u"2 MB"},
        {2147483647, u"2047 MB"}, {2147483648LL, u"2 GB"}, {int64_t(5) << 40, u"5120 GB"}};
    for (const auto& [bytes, want] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(FormatFileSize(bytes), want);
    }
}

TEST(TableView, RowsFollowTheProjectAndAreReusedByIndex)
{
    TTableRig r(5);
    ASSERT_EQ(r.View->RowCount(), 5);
    EXPECT_EQ(r.View->Row(2)->Cells[0]->GetText(), u"3. s3");
    // The address is kept to show that a change of project fills the existing row again and does
    // not make a new one.
    TFrameTableItem* first = r.View->Row(0);
    TRef<TKovProject> three = NamedProject(3);
    r.View->SetProject(three.Get());
    ASSERT_EQ(r.View->RowCount(), 3) << "rows 4 and 5 are freed";
    EXPECT_EQ(r.View->Row(0), first) << "rows are reused";
    EXPECT_EQ(r.View->Row(0)->Slide, three->Slides->GetItem(0));
    // The local project is released before the rig is destroyed, so the view goes back to the
    // rig's own project first.
    r.View->SetProject(r.Project.Get());
}

TEST(TableView, SelectionAndCurrentSlideFlowBothWays)
{
    TTableRig r(4);
    r.Click(r.RowPoint(1));
    r.Click(r.RowPoint(3), ssCtrl);
    EXPECT_EQ(r.Selected(), "0101/0101") << "rows into slides";
    // The row clicked last becomes the current slide, while the Ctrl click keeps the first one
    // selected.
    EXPECT_EQ(r.Project->Slides->GetCurrentIndex(), 3);
    // The other way: a change of the project moves the rows, and does not echo back.
    r.Project->Slides->GetItem(0)->SetSelected(true);
    r.Project->Slides->GetItem(3)->SetSelected(false);
    // Starting from 0101, the first row is switched on and the fourth off. The second was not
    // touched and stays selected.
    EXPECT_EQ(r.Selected(), "1100/1100");
    r.Project->Slides->SetCurrentIndex(2, false);
    EXPECT_EQ(r.View->List->GetSelectedIndex(), 2) << "the current row";
    EXPECT_EQ(r.Selected(), "1100/1100") << "moving the current row keeps the selection";
}

TEST(TableView, EventsWhileDisabledBecomeOneReload)
{
    TTableRig r(3);
    // Building the rig may already have counted reloads, so the difference is what matters.
    const int32_t before = r.View->ReloadCount;
    r.View->SetEnabled(false);
    for (int i = 0; i < 4; ++i)
        r.Project->NotifyChange(kProjectUndoChanged, nullptr);
    r.Project->Slides->SetCurrentIndex(1, true);
    EXPECT_EQ(r.View->ReloadCount, before);
    // The test asks for at least one pending event and leaves open how the five are counted.
    EXPECT_GT(r.View->ReloadPending, 0);
    r.View->SetEnabled(true);
    // Four notifications and a change of the current slide end in a single reload, made inside
    // SetEnabled.
    EXPECT_EQ(r.View->ReloadCount, before + 1);
    EXPECT_EQ(r.View->ReloadPending, 0);
    EXPECT_EQ(r.View->List->GetSelectedIndex(), 1) << "the reload caught up";
}

TEST(TableView, F2RenamesInPlaceEnterStoresEscapeDrops)
{
    TTableRig r(3);
    r.Click(r.RowPoint(1));
    const int32_t states = r.Project->Undo->GetStateCount();
    // Virtual key codes of the function keys follow one another, so vkF1 + 1 is F2.
    ASSERT_TRUE(r.T.Key(vkF1 + 1));
    TFrameEdit* edit = r.View->Row(1)->RenameEdit;
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetName(), u"SlideName_Edit");
    // The cell reads "2. s2", but the number is a matter of display and must not get into the
    // stored name.
    EXPECT_EQ(edit->GetText(), u"s2") << "the name without its number";
    edit->SetText(u"beach");
    r.T.Key(vkUp);
    EXPECT_NE(r.View->Row(1)->RenameEdit, nullptr) << "arrows stay in the edit";
    r.T.Key(vkReturn);
    EXPECT_EQ(r.View->Row(1)->RenameEdit, nullptr);
    EXPECT_EQ(r.Project->Slides->GetItem(1)->GetSlideID(), u"beach");
    // The rename adds a single undo state, and the cell shows the new name behind its number
    // again.
    EXPECT_EQ(r.Project->Undo->GetStateCount(), states + 1);
    EXPECT_EQ(r.View->Row(1)->Cells[0]->GetText(), u"2. beach");

    // The edit that took the keys is gone, so the list needs the focus back before it can receive
    // F2. Row 1 is still the current one and needs no new click.
    r.View->List->SetFocus();
    ASSERT_TRUE(r.T.Key(vkF1 + 1));
    r.View->Row(1)->RenameEdit->SetText(u"never");
    r.T.Key(vkEscape);
    EXPECT_EQ(r.Project->Slides->GetItem(1)->GetSlideID(), u"beach");
    // The dropped text leaves the count where the first rename put it.
    EXPECT_EQ(r.Project->Undo->GetStateCount(), states + 1);
}

TEST(TableView, DoubleClickAndACtrlRubberBand)
{
    TTableRig r(3);
    r.T.Mouse(r.RowPoint(0), fkDown, fbLeft, ssLeft);
    r.T.Mouse(r.RowPoint(0), fkUp, fbLeft, 0);
    // A double click arrives as press, release, double click, release: the third event takes the
    // place of a second press. The count of 1 shows that the first click alone reports nothing.
    r.T.Mouse(r.RowPoint(0), fkDoubleClick, fbLeft, ssLeft);
    r.T.Mouse(r.RowPoint(0), fkUp, fbLeft, 0);
    EXPECT_EQ(r.DoubleClicks, 1);

    r.Click(r.RowPoint(0));
    r.Click(r.RowPoint(1), ssCtrl);
    ASSERT_EQ(r.Selected(), "110/110");
    // From the empty area below the rows up over all three, Ctrl held: each row flips.
    const TPoint below = r.RowPoint(2, 300, 40);
    // The band ends five pixels above the middle of the first row, which is enough to touch it.
    // The flip turns 110 into 001.
    r.Drag(below, r.RowPoint(0, 300, -5), ssCtrl);
    EXPECT_EQ(r.Selected(), "001/001");
    EXPECT_EQ(r.View->Band, nullptr) << "the band goes with the release";
    // A plain band selects what it covers; Escape while it shows restores the selection.
    r.T.Mouse(below, fkDown, fbLeft, ssLeft);
    r.T.Mouse(r.RowPoint(1, 300), fkMove, 0, ssLeft);
    r.T.Mouse(r.RowPoint(1, 300, -2), fkMove, 0, ssLeft);
    // The band reaches from below the third row to the middle of the second, so the first row
    // stays outside.
    EXPECT_EQ(r.Selected(), "011/011");
    r.T.Key(vkEscape);
    EXPECT_EQ(r.Selected(), "001/001");
    // Escape came while the button was down, so the release is still sent to complete the press.
    r.T.Mouse(below, fkUp, fbLeft, 0);
}

TEST(TableView, RowsDragToANewPlaceInOneUndoState)
{
    TTableRig r(5);
    r.Click(r.RowPoint(0));
    r.Click(r.RowPoint(1), ssShift);
    ASSERT_EQ(r.Selected(), "11000/11000");
    const int32_t states = r.Project->Undo->GetStateCount();
    // Between its own rows: nothing changes.
    r.Drag(r.RowPoint(0), r.RowPoint(0, 20, 8));
    EXPECT_EQ(r.Names(), "s1 s2 s3 s4 s5 ");
    // The drop lands in the lower half of the first row, which is gap 1, between the two dragged
    // rows.
    EXPECT_EQ(r.View->MovesDone, 0);
    // Into the lower half of the fourth row: after it.
    r.Drag(r.RowPoint(0), r.RowPoint(3, 20, 6));
    // The gap is counted in the old order: it is gap 4, behind s4. With s1 and s2 taken out above
    // it, they land at places 2 and 3.
    EXPECT_EQ(r.Names(), "s3 s4 s1 s2 s5 ");
    // Two rows moved make one state together, and the drop that changed nothing before added none.
    EXPECT_EQ(r.Project->Undo->GetStateCount(), states + 1);
    EXPECT_EQ(r.View->Row(2)->Slide->GetSlideID(), u"s1") << "the rows follow";
    EXPECT_EQ(r.View->Caret, nullptr);
}

// A target beside the table that answers every drag with a fixed effect.
class TFixedEffectTarget final : public TDragDropHelper {
public:
    // The base class gets the shared drag manager and the control this target stands for.
    TFixedEffectTarget(TFrameControl* c, int32_t effect)
        : TDragDropHelper(GetDragDropManager(), c), Effect(effect)
    {
    }
    bool AcceptsData(TDragDropData*, const TMouseEx&) override { return true; }
    int32_t DragOver(TDragDropData*, const TMouseEx&, uint8_t) override { return Effect; }
    // Counts the end of a drag here whatever the effect was; the test expects 1 even for the
    // refused case.
    void DragEnd(TDragDropData*, const TMouseEx&, bool) override { ++Drops; }
    int32_t Effect;
    int Drops = 0;
};

TEST(TableView, RowsLeaveOnlyWhenAnotherTargetTookThemAsAMove)
{
    struct Case {
        int32_t Effect;
        const char* Names;
        const char* Why;
    };
    const Case cases[] = {
        {0, "s1 s2 s3 ", "refused"},
        {kSlideDropLink, "s1 s2 s3 ", "linked, not moved"},
        {kSlideDropMove, "s1 s3 ", "taken as a move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Declared before the rig, so the application outlives the view. Both are new in each
        // case, because a removed slide would spoil the next one.
        TTableAppScope app;
        TTableRig r(3);
        // The table ends at y 150 and the other panel starts at 200, so the drop at {200, 250} is
        // clearly outside the table.
        r.View->SetBoundsRect({0, 0, 400, 150});
        TFramePanel* other = CreateFramePanel(r.T.Root->CreateChildFrame(), u"");
        other->SetBoundsRect({0, 200, 400, 300});
        auto* target = new TFixedEffectTarget(other, c.Effect);
        r.Click(r.RowPoint(1));
        r.Drag(r.RowPoint(1), {200, 250});
        // Calls posted during the drop run here; the names are read after that.
        Application->ProcessMessages(0, 0);
        EXPECT_EQ(target->Drops, 1);
        EXPECT_EQ(r.Names(), c.Names);
        // Freed by hand while the panel it belongs to still exists.
        Free(target);
    }
}

TEST(TableView, DropIndexAndWhetherADropMoves)
{
    TTableRig r(4);
    struct Case {
        int Row, Dy;
        int32_t Index;
        const char* Why;
    };
    // An index names a gap and not a row: 0 is before the first of four rows, 4 behind the last.
    // The lower half of a row gives its own number plus one.
    const Case points[] = {
        {0, -8, 0, "upper half of the first row"}, {0, 6, 1, "lower half of the first row"},
        {2, -2, 2, "upper half of the third"},     {3, 8, 4, "lower half of the last"},
        {3, 60, 4, "below every row: the end"},
    };
    for (const Case& c : points) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(r.View->DropIndexAt(r.RowPoint(c.Row, 20, c.Dy)), c.Index);
    }
    // Rows 1 and 2 selected and dragged from this table: only a gap inside them moves nothing.
    r.Click(r.RowPoint(1));
    r.Click(r.RowPoint(2), ssShift);
    auto own = New<TDragDropData>();
    // Source marks the data as coming from this table. The second data object has none set and
    // stands for a drag from elsewhere.
    own->Source = r.View;
    auto other = New<TDragDropData>();
    // With rows 1 and 2 selected, gap 2 is the one with a dragged row on both sides. Gaps 1 and 3
    // at the edges of the block still answer true.
    const std::pair<int32_t, bool> moves[] = {
        {0, true}, {1, true}, {2, false}, {3, true}, {4, true}};
    for (const auto& [index, want] : moves) {
        SCOPED_TRACE(index);
        EXPECT_EQ(r.View->WillMove(own.Get(), index), want);
        EXPECT_TRUE(r.View->WillMove(other.Get(), index)) << "files from elsewhere always land";
    }
}

TEST(TableView, FilesDroppedBelowTheRowsGoToTheEnd)
{
    TTableRig r(3);
    TFramePanel* source = CreateFramePanel(r.T.Root->CreateChildFrame(), u"");
    TDragDropManager* m = GetDragDropManager();
    TMouseEx mouse;
    mouse.ScreenPos = r.RowPoint(2, 100, 60);
    // The drag starts from a panel beside the table, so the table sees foreign data. The file list
    // is added afterwards but before the first move, since the table looks at the data from then
    // on.
    TDragDropData* data = m->StartDragDrop(source, nullptr, mouse, {}, {});
    auto list = New<TStringList>();
    list->Add(u"/pics/a.jpg");
    list->Add(u"/pics/b.png");
    WriteFileList(*data->AddFormat(kDragDropFileList, 1), *list);
    m->DoMove(source, mouse);
    // With false the drag ends as a drop, which the single insert below confirms.
    m->EndDrag(source, false);
    ASSERT_EQ(r.Inserted.size(), 1u);
    EXPECT_EQ(r.Inserted[0].first, 3);
    EXPECT_EQ(r.Inserted[0].second, (std::vector<UnicodeString>{u"/pics/a.jpg", u"/pics/b.png"}));
}

TEST(TableDragImage, ChoosesAtMostFiveRowsAroundTheAnchor)
{
    struct Case {
        std::vector<int32_t> Selected;
        int32_t Anchor;
        std::vector<int32_t> Rows;
        // A position inside Rows and not a row number: for rows 3 to 7 with anchor 7 it is 4.
        int32_t AnchorPos;
        bool FadeTop, FadeBottom;
        const char* Why;
    };
    // At most five rows are kept. With the anchor at an end, the window shifts to stay full:
    // anchor 7 gives 3 to 7, not 5 to 7.
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, 2, {0, 1, 2, 3, 4}, 2, true, true,
         "eight rows, anchor third: two before, the anchor, two after"},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 7, {3, 4, 5, 6, 7}, 4, true, false, "anchor last"},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 0, {0, 1, 2, 3, 4}, 0, false, true, "anchor first"},
        {{1, 4, 9}, 4, {1, 4, 9}, 1, false, false, "few rows: all, no fading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const TDragRowChoice got = ChooseDragRows(c.Selected, c.Anchor, 5);
        EXPECT_EQ(got.Rows, c.Rows);
        EXPECT_EQ(got.AnchorPos, c.AnchorPos);
        EXPECT_EQ(got.FadeTop, c.FadeTop);
        EXPECT_EQ(got.FadeBottom, c.FadeBottom);
    }
    // Input and output both run from 0 to 256. The start is slow: 64, a quarter of the way, gives
    // 32, an eighth. The middle comes out as 129, and the ends map to themselves.
    EXPECT_EQ(DragEase(0), 0);
    EXPECT_EQ(DragEase(64), 32);
    EXPECT_EQ(DragEase(128), 129);
    EXPECT_EQ(DragEase(255), 255);
    EXPECT_EQ(DragEase(256), 256);
}

TEST(TableDragImage, StacksTheCaptionsWithSoftEdges)
{
    // Solid black captions on a white background let a single pixel tell which of the two it
    // belongs to.
    auto caption = [](int w, int h) {
        auto b = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w, h, A8R8G8B8));
        b->FillRect({0, 0, w, h}, 0xFF000000);
        return b;
    };
    const std::vector<TRef<TDirectBitmap>> rows = {caption(40, 10), caption(60, 30)};
    TRef<TDirectBitmap> image =
        ComposeDragImage(rows, 0xFFFFFFFF, 0xFF808080, 20, false, true);
    ASSERT_TRUE(image);
    // The widest caption, 60, sits between 5 columns on the left and 23 on the right, 88 in all.
    EXPECT_EQ(image->Width(), 60 + 5 + 23);
    // The first caption is 10 high but gets a slot of 20; the second needs its full 30. With 2
    // rows above and below this makes 54.
    EXPECT_EQ(image->Height(), 20 + 30 + 2 + 2);
    auto at = [&](int x, int y) { return reinterpret_cast<const TFColorA*>(image->Row(y))[x]; };
    // The slot starts at y 2 and the caption has (20 - 10) / 2 = 5 free rows above it, so y 7 is
    // its first row.
    EXPECT_EQ(at(5, 2 + 5).r, 0) << "the first caption, centred in its slot";
    EXPECT_EQ(at(5, 2 + 5).a, 255);
    // The first caption covers columns 5 to 44, so 50 is beside it but still within the width of
    // the second.
    EXPECT_EQ(at(50, 10).r, 255) << "background beside the shorter caption";
    EXPECT_EQ(at(2, 0).r, 0x80) << "the border along the top";
    EXPECT_EQ(at(image->Width() - 1, 10).a, 0) << "the right edge is clear";
    // Columns 70 to 87 are the soft ones, which makes 69 the last opaque column.
    EXPECT_EQ(at(image->Width() - 19, 10).a, 255) << "past the 18 soft columns it is whole";
    EXPECT_EQ(at(10, image->Height() - 1).a, 0) << "the faded bottom row";
}

}  // namespace
}  // namespace kov::test
