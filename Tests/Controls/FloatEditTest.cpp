// Drag-to-change numeric edits: drags over a handle (bounded and not), the final write, the
// preset menu, resets, keys, the held arrows' repeat on the manual clock, reading with a comma
// separator and numbers that must saturate.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxFloatEditHelper.h"
#include "qxFrameEdit.h"
#include "qxFrameMediaControls.h"
#include "qxStdFrameEdit.h"
#include "qxLocal.h"
#include "qxMenuServices.h"
#include <string>
#include <vector>

namespace kov {
namespace {

// The fixture puts the handle at x 10 to 90 and the edit at x 100 to 200, both at y 10 to 34.
// Press, Move and Release use y 20, so the tests' starting x of 20 lands on the handle. The host
// listens for changes only after the starting text "10" is set, so Changes and Finals start at 0
// in each test.
struct TFloatHost : TEventHandler {
    TFloatHost()
    {
        Edit = CreateFrameEdit(Tree.Root->CreateChildFrame());
        Edit->SetBoundsRect({100, 10, 200, 34});
        Handle = CreateFramePanel(Tree.Root->CreateChildFrame(), u"caption");
        Handle->SetBoundsRect({10, 10, 90, 34});
        Edit->SetText(u"10");
        Helper = AttachDragHandle(Edit, Handle, 0, 0, true);
        Edit->GetEvents()->Add(fcChange, this);
    }
    // This runs before the members are destroyed, so Edit must still point to a living edit here.
    // A test that frees the edit has to put another in its place.
    ~TFloatHost() override { Edit->GetEvents()->RemoveHandler(this); }
    void HandleEvent(TRefObject*, int32_t, void*) override
    {
        ++Changes;
        // Final is read while the change event is running, which tells the closing write of a drag
        // from the writes during it. The null check matters once a test has cleared Helper.
        if (Helper && Helper->Final)
            ++Finals;
    }
    void Press(int32_t x, int32_t button = fbLeft)
    {
        // The shift state names the left button only for a left press; a middle press is sent with
        // none.
        Tree.Mouse({x, 20}, fkDown, button, button == fbLeft ? ssLeft : 0);
    }
    void Move(int32_t x) { Tree.Mouse({x, 20}, fkMove, 0, ssLeft); }
    void Release(int32_t x) { Tree.Mouse({x, 20}, fkUp, fbLeft, 0); }
    UnicodeString Text() { return Edit->GetText(); }

    test::TFixedTree Tree;
    TFrameEdit* Edit = nullptr;
    TFramePanel* Handle = nullptr;
    TFloatEditHelper* Helper = nullptr;
    int Changes = 0, Finals = 0;
};

TEST(FloatEdit, DragChangesOneUnitPerPixelAndStopsAtTheRangeEnds)
{
    TFloatHost h;
    ASSERT_TRUE(h.Helper);
    // Attaching again to the same edit returns the existing helper, even with a different last
    // argument.
    EXPECT_EQ(AttachDragHandle(h.Edit, h.Handle, 0, 0, false), h.Helper) << "one helper";
    h.Press(20);
    EXPECT_TRUE(h.Helper->IsDragging());
    h.Move(45);
    // The drag covers 45 - 20 = 25 pixels, so the starting value 10 becomes 35.
    EXPECT_EQ(h.Text(), u"35") << "three decimals, trailing zeros trimmed";
    h.Release(45);
    EXPECT_FALSE(h.Helper->IsDragging());
    EXPECT_EQ(h.Finals, 1) << "the release writes once more with Final";

    h.Edit->SetText(u"10");
    // With the bound drag, 10 + 25 = 35 is held at the upper end, 30.
    h.Helper->SetRange(0, 30, feBoundDrag);
    h.Press(20);
    h.Move(45);
    EXPECT_EQ(h.Text(), u"30");
    h.Move(40);
    // Going back 5 pixels gives 30 - 5 = 25. Counting from the press would give 10 + 20 = 30, so
    // the overshoot past the end must not be remembered.
    EXPECT_EQ(h.Text(), u"25") << "moving back counts from the end at once";
    h.Release(40);

    h.Helper->SetRange(10, 10, feBoundDrag | feClampText);
    EXPECT_EQ(h.Helper->Flags, 0) << "an empty range clears the flags";
}

TEST(FloatEdit, PresetMenuResetsAndKeys)
{
    TFloatHost h;
    // Items holds the captions expected in order: minimum, default, maximum. A value equal to one
    // already listed appears once, and with Min 100 above Max 0 only the minimum is left.
    struct MenuCase {
        double Min, Def, Max;
        std::vector<UnicodeString> Items;
    };
    const MenuCase cases[] = {
        {0, 50, 100, {u"0", u"50", u"100"}},
        {0, 0, 100, {u"0", u"100"}},
        {-1e300, 0, 1e300, {u"0"}},  // saturated ends are left out, never wrapped
        {100, 50, 0, {u"100"}},
    };
    for (const MenuCase& c : cases) {
        // The three values are written straight to the fields, so each case reaches the menu as it
        // stands, the reversed range included.
        h.Helper->Min = c.Min;
        h.Helper->DefaultValue = c.Def;
        h.Helper->Max = c.Max;
        auto menu = New<TMenuDesc>(u"");
        h.Helper->BuildPresetMenu(menu.Get());
        // The count is asserted before the loop because the loop indexes the menu's items by the
        // expected list's size.
        ASSERT_EQ(menu->Count(), int32_t(c.Items.size()));
        for (size_t i = 0; i < c.Items.size(); ++i)
            EXPECT_TRUE(menu->Items[i].Caption == c.Items[i]);
    }
    h.Helper->DefaultValue = 7;
    // The text goes back to 3 before each reset, so the middle press cannot pass on the 7 that the
    // double click left behind.
    h.Edit->SetText(u"3");
    h.Tree.Mouse({20, 20}, 3, fbLeft, ssLeft);  // a double click
    EXPECT_EQ(h.Text(), u"7");
    h.Tree.Mouse({20, 20}, fkUp, fbLeft, 0);
    h.Edit->SetText(u"3");
    h.Press(20, fbMiddle);
    EXPECT_EQ(h.Text(), u"7");
    h.Tree.Mouse({20, 20}, fkUp, fbMiddle, 0);

    h.Edit->SetText(u"3");
    // The keys are fired on the edit as bubbling key events instead of being dispatched through
    // the tree. Up adds 1 to 3, and page down then takes 10 from that 4, giving -6.
    TKeyboardData up{vkUp, 0, kdKeyDown, false};
    h.Edit->FireEvent(fcBubbleKey, &up);
    EXPECT_TRUE(up.Handled);
    EXPECT_EQ(h.Text(), u"4");
    TKeyboardData pageDown{vkNext, 0, kdKeyDown, false};
    h.Edit->FireEvent(fcBubbleKey, &pageDown);
    EXPECT_EQ(h.Text(), u"-6");
}

TEST(FloatEdit, ReadsCommaTextAndSaturatesNumbersOutOfReach)
{
    TFloatHost h;
    // DecimalSeparator is shared by the whole process. Only EXPECT checks stand between the change
    // and the restore, and those do not leave the test on failure, so the old value is put back
    // for the tests that follow.
    const char16_t saved = DecimalSeparator;
    DecimalSeparator = u',';
    h.Edit->SetText(u"  12,5 ");
    EXPECT_EQ(h.Helper->GetValue(), 12.5);
    h.Helper->SetValue(12.5);
    EXPECT_EQ(h.Text(), u"12,5");
    DecimalSeparator = saved;
    // Text that is not a usable number, "nan" included, reads as this default. "1e308" is a valid
    // number beyond the limit, so it is held at 1e300 with its sign kept.
    h.Helper->DefaultValue = 4;
    struct Bad {
        const char16_t* Text;
        double Want;
    };
    const Bad bad[] = {{u"", 4}, {u"-", 4}, {u"nan", 4}, {u"1e308", 1e300}, {u"-1e308", -1e300}};
    for (const Bad& b : bad) {
        // The trace needs a narrow string; copying unit by unit is enough because the table's
        // texts are plain ASCII.
        SCOPED_TRACE(std::string(b.Text, b.Text + std::char_traits<char16_t>::length(b.Text)));
        h.Edit->SetText(b.Text);
        EXPECT_EQ(h.Helper->GetValue(), b.Want);
    }
    h.Edit->SetText(u"1e308");
    h.Press(20);
    h.Move(60);  // dragging on from the largest value stays there
    EXPECT_EQ(h.Helper->GetValue(), 1e300);
    h.Release(60);
}

TEST(RepeatClick, StepsAtThePressAfterTheDelayThenEveryIntervalAndCatchesUp)
{
    test::TManualClock clock;
    clock.Set(1000);
    test::TFixedTree tree;
    TFramePanel* arrow = CreateFramePanel(tree.Root->CreateChildFrame(), u"arrow");
    arrow->SetBoundsRect({0, 0, 20, 20});
    auto* repeat = new TRepeatClickHelper(arrow, 250, 25);
    // Free gives up the creator's reference. The helper is still used below, so it relies on the
    // arrow to keep it alive.
    Free(repeat);
    std::vector<int32_t> steps;
    // The callback receives the number of steps due, so the vector gets one entry per call and not
    // one per step.
    repeat->OnRepeat = [&steps](TRepeatClickHelper*, int32_t n) { steps.push_back(n); };
    tree.Mouse({5, 5}, fkDown, fbLeft, ssLeft);
    EXPECT_EQ(steps, (std::vector<int32_t>{1}));
    EXPECT_TRUE(arrow->IsEnabled()) << "enabled only while pressed";
    // The press was at 1000 and the delay is 250: nothing may happen at 1249, the second step
    // comes at 1250 and the third at 1275.
    clock.Advance(249);
    arrow->Update();
    EXPECT_EQ(steps.size(), 1u);
    clock.Advance(1);
    arrow->Update();
    clock.Advance(25);
    arrow->Update();
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 1, 1}));
    // The steps due at 1300, 1325, 1350, 1375 and 1400 arrive as a single call with 5, so a late
    // update loses none of them.
    clock.Advance(125);  // due at 300, here at 400
    arrow->Update();
    EXPECT_EQ(steps.back(), 5);
    tree.Mouse({5, 5}, fkUp, fbLeft, 0);
    EXPECT_FALSE(arrow->IsEnabled());
    clock.Advance(100);
    arrow->Update();
    EXPECT_EQ(steps.size(), 4u) << "released: no more steps";
}

TEST(FloatEdit, ArrowPicturePointsOutward)
{
    TRef<TImage> right = MakeArrowBitmap({10, 16}, true, 0xFF000000);
    TRef<TImage> left = MakeArrowBitmap({10, 16}, false, 0xFF000000);
    ASSERT_TRUE(right && left);
    auto alpha = [](TImage* i, int x, int y) { return ImageAlphaAt(i, x, y); };
    // The tip lies in the middle row, 8 of 16. The edge runs at 45 degrees, so one row above the
    // tip the same column is still empty.
    EXPECT_EQ(alpha(right.Get(), 6, 8), 255) << "the tip, width - 4";
    EXPECT_EQ(alpha(right.Get(), 6, 7), 0);
    EXPECT_EQ(alpha(right.Get(), 3, 5), 255) << "three columns back, three rows up";
    // The left arrow mirrors the right one at 9 - x: column 6 becomes 3 and column 3 becomes 6.
    EXPECT_EQ(alpha(left.Get(), 3, 8), 255);
    EXPECT_EQ(alpha(left.Get(), 6, 5), 255);
    // A size without width gives no image at all.
    EXPECT_FALSE(MakeArrowBitmap({0, 5}, true, 0xFF000000));
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(FloatEdit, TheSliderShowsWhileFocusedAndGoesWithTheFieldOrTheForm)
{
    // The slider is showing in both rounds: one frees the field while the form lives on, the other
    // leaves everything to the fixture's teardown.
    for (bool freeFieldFirst : {true, false}) {
        TFloatHost h;
        h.Helper->SetRange(0, 100, feBoundDrag);
        h.Edit->Editor->SetFocus();
        ASSERT_TRUE(h.Helper->Slider);
        EXPECT_EQ(h.Helper->Slider->GetPosition().Y, 34) << "under the field";
        // The slider works in fractions of the range: 10 in 0 to 100 is 0.1, and setting 0.25
        // writes 25 back to the field.
        EXPECT_NEAR(h.Helper->Slider->Position, 0.1, 1e-6);
        h.Helper->Slider->SetPosition(0.25);
        EXPECT_EQ(h.Text(), u"25");
        if (freeFieldFirst) {
            const int32_t before = h.Tree.Root->ChildCount();
            BeginFrameUpdate();
            // The host stops listening before the edit goes, since its destructor will no longer
            // reach this edit.
            h.Edit->GetEvents()->RemoveHandler(&h);
            Free(h.Edit);
            EndFrameUpdate();
            EXPECT_EQ(h.Tree.Root->ChildCount(), before - 2) << "the field and its slider";
            // Helper is cleared so that HandleEvent does not read it any more, and the new edit
            // gives the host's destructor something to call.
            h.Helper = nullptr;
            h.Edit = CreateFrameEdit(h.Tree.Root->CreateChildFrame());
        }
    }
}

// The slider goes into the field's nearest clipping ancestor as it is when the slider shows: a
// list that clips only once it scrolls was not clipping when its fields were made, and a slider
// above it drew over the controls around it. A change of clipping while the slider shows moves
// it at the next placing.
TEST(FloatEdit, TheSliderLiesInTheAncestorThatClipsWhenItShows)
{
    test::TFixedTree tree;
    TFramePanel* list = CreateFramePanel(tree.Root->CreateChildFrame(), u"");
    list->SetBoundsRect({0, 40, 300, 140});
    TFramePanel* lines = CreateFramePanel(list->CreateChildFrame(), u"");
    lines->SetBoundsRect({0, -30, 300, 300});
    TFrameEdit* edit = CreateFrameEdit(lines->CreateChildFrame());
    edit->SetBoundsRect({100, 10, 200, 34});
    edit->SetText(u"10");
    TFloatEditHelper* helper = FloatEditHelperOf(edit, true, nullptr);
    helper->SetRange(0, 100, feBoundDrag);
    // Clipping is switched on after the helper exists and before the focus shows the slider, so a
    // parent chosen at attach time would fail the check below.
    list->Frame()->SetClip({0, 0, 300, 100}, true);
    edit->Editor->SetFocus();
    ASSERT_TRUE(helper->Slider);
    EXPECT_EQ(helper->Slider->Parent(), list) << "inside the list that clips now";
    // The field's bottom, 34, lies in panel "lines", which is shifted by -30 inside the list: 34 -
    // 30 = 4.
    EXPECT_EQ(helper->Slider->GetPosition().Y, 4) << "under the field, in the list's place";
    // It stops clipping while the slider shows: the field's next placing moves the slider out
    // (above the list, as a list that does not scroll has it), and back once the list clips.
    list->Frame()->SetClipping(false);
    // New bounds are what cause a placing; the clipping change alone is not expected to move the
    // slider. The changed width, 220 - 100 = 120, shows that the slider follows the field too.
    edit->SetBoundsRect({100, 10, 220, 34});
    ASSERT_TRUE(helper->Slider);
    EXPECT_EQ(helper->Slider->Parent(), tree.Root.Get());
    EXPECT_EQ(helper->Slider->Width(), 120);
    list->Frame()->SetClipping(true);
    edit->SetBoundsRect({100, 10, 200, 34});
    ASSERT_TRUE(helper->Slider);
    EXPECT_EQ(helper->Slider->Parent(), list);
    EXPECT_EQ(helper->Slider->GetPosition().Y, 4);
}

}  // namespace
}  // namespace kov
