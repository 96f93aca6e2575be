// The framed edit, its repeat, the numeric helpers, the preset menu helper and the spin
// controls on a windowless tree with fixed-advance text and the manual clock.
#include "ClipbrdTestScope.h"
#include "ControlLibTestUtil.h"
#include "qxBitmap.h"
#include "qxFrameEdit.h"
#include "qxFrameMenuHelpers.h"
#include "qxFrameSpinEdit.h"
#include "qxFrameSpinEditHelper.h"
#include "qxFrameSpinHelper.h"
#include "qxImage.h"
#include "qxMenuServices.h"
#include "qxStdFrameEdit.h"
#include "qxStringUtils.h"

namespace kov {
namespace {

// The edit sits at (10, 10) and Mouse adds that offset, so the tests give points in the edit's own
// coordinates. Clock is declared before Tree, which puts the manual clock in place before the tree
// is built and keeps it there until the tree is gone.
struct TEditHost {
    explicit TEditHost(int32_t kind = ebNone, int32_t width = 120)
    {
        Edit = CreateFrameEdit(Tree.Root->CreateChildFrame());
        Edit->SetButtonKind(kind);
        Edit->SetBoundsRect({10, 10, 10 + width, 10 + 24});
        // One handler is registered for both events and sorts them by code into Clicks and
        // Changes.
        Edit->GetEvents()->Add(fcClick, &Clicks);
        Edit->GetEvents()->Add(fcChange, &Clicks);
    }
    void Mouse(TPoint local, uint8_t kind, TShiftState shift)
    {
        Tree.Mouse({local.X + 10, local.Y + 10}, kind, kind == fkMove ? 0 : fbLeft, shift);
    }
    // Advancing the clock does not run the queued updates by itself, so timed behaviour shows only
    // after this call.
    void Pump()  // one form update: the queued Update calls
    {
        Tree.Device->ProcessUpdates();
    }
    struct TCount : TEventHandler {
        void HandleEvent(TRefObject*, int32_t code, void*) override
        {
            (code == fcClick ? Clicks : Changes) += 1;
        }
        int32_t Clicks = 0, Changes = 0;
    };
    test::TManualClock Clock;
    test::TFixedTree Tree;
    TCount Clicks;
    TFrameEdit* Edit = nullptr;
};

TEST(FrameEdit, LaysOutBoxButtonsAndTextAndTakesItsHeightFromTheLine)
{
    TEditHost h(ebSpin);
    EXPECT_EQ(h.Edit->Height(), 24) << "line height 16 + 8";
    const TEditLayout& l = h.Edit->Layout;
    // Part 0 is the box, 1 the lower button and 2 the upper one. With a width of 120, the buttons
    // end 2 pixels before the edge and start at 120 - 2 - 18 = 100, and the 20 rows between the
    // borders are split in half.
    EXPECT_EQ(l.PartCount, 3);
    EXPECT_RECT(l.Parts[2].Rect, 100, 2, 118, 12) << "up: 18 wide, rows 2-11";
    EXPECT_RECT(l.Parts[1].Rect, 100, 12, 118, 22) << "down: rows 12-21";
    EXPECT_RECT(h.Edit->Editor->GetBoundsRect(), 5, 4, 97, 20);
    EXPECT_EQ(h.Edit->Baseline, 4 + test::kFixedAscent);
    h.Edit->SetButtonKind(ebDropDown);
    // The drop-down has one button, which takes part 1 and the full inner height.
    EXPECT_RECT(h.Edit->Layout.Parts[1].Rect, 100, 2, 118, 22);
    h.Edit->SetButtonKind(5);
    EXPECT_EQ(h.Edit->ButtonKind, ebNone) << "out of range means none";
    EXPECT_EQ(h.Edit->Layout.PartCount, 1);
    EXPECT_FALSE(h.Edit->Images[1]) << "images of dropped parts go";
    // Without buttons the text reaches to 120 - 5 = 115.
    EXPECT_RECT(h.Edit->Editor->GetBoundsRect(), 5, 4, 115, 20);
    const TSize outer = h.Edit->Style->GetOuterSize(50, 16, ebSpin);
    // This is the layout in reverse: 28 pixels are added to the text's width, just as the 120 wide
    // spin edit above leaves 97 - 5 = 92 for its text.
    EXPECT_EQ(outer.Width, 50 + 10 + 16 + 2);
    EXPECT_EQ(outer.Height, 24);
    // Automatic height has to be off first, or the edit would take its height from the line again.
    h.Edit->SetAutoHeight(false);
    h.Edit->SetSize(120, 40);
    EXPECT_EQ(h.Edit->Height(), 40);
}

TEST(FrameEdit, RendersAPartOnlyWhenItsKeyChangesAndFadesIn50AndOutIn30Ms)
{
    TEditHost h(ebSpin);
    TImage* box = h.Edit->Images[0].Get();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(h.Edit->RenderParts()) << "nothing changed";
    // The image must be the very same object, which shows that no part was rendered anew.
    EXPECT_EQ(h.Edit->Images[0].Get(), box);
    h.Mouse({105, 5}, fkMove, 0);  // over the up button
    EXPECT_EQ(h.Edit->HotPart, 2);
    EXPECT_TRUE(h.Edit->Fades[2].Active);
    h.Clock.Advance(25);
    // Half of the 50 ms fade-in has passed.
    EXPECT_NEAR(h.Edit->Fades[2].GetValue(), 0.5, 0.01);
    h.Clock.Advance(25);
    EXPECT_FLOAT_EQ(h.Edit->Fades[2].GetValue(), 1.0f);
    test::TPixelSurface surface(140, 40);
    h.Edit->Paint(&surface);  // painting renders the running fade's last step
    EXPECT_NE(h.Edit->ImageKeys[2].find(u",256,FT"), UnicodeString::npos);
    // Row 1 lies above the inner editor, which starts at row 4, so the move reaches the edit
    // itself.
    h.Mouse({50, 1}, fkMove, 0);  // the box's border, off the button
    h.Clock.Advance(15);
    // The way back is shorter, so 15 ms are already half of it.
    EXPECT_NEAR(h.Edit->Fades[2].GetValue(), 0.5, 0.01) << "30 ms back";
    h.Clock.Advance(15);
    EXPECT_EQ(h.Edit->Fades[2].GetValue(), 0.0f);
}

TEST(FrameEdit, HeldButtonRepeatsAfter500ThenEvery100AndPausesOffTheButton)
{
    TEditHost h(ebSpin);
    // Zero for both times selects the defaults, 500 ms before the first repeat and 100 ms between
    // the following ones.
    EnableEditRepeat(h.Edit, 0, 0);
    h.Mouse({105, 5}, fkMove, 0);
    h.Mouse({105, 5}, fkDown, ssLeft);
    EXPECT_EQ(h.Clicks.Clicks, 1) << "at once";
    // Added up, the checks fall at 499, 500, 599, 600 and 700 ms after the press, one just before
    // and one right at each of the first two repeats.
    const struct {
        uint32_t Advance;
        int32_t Clicks;
    } steps[] = {{499, 1}, {1, 2}, {99, 2}, {1, 3}, {100, 4}};
    for (const auto& s : steps) {
        h.Clock.Advance(s.Advance);
        h.Pump();
        EXPECT_EQ(h.Clicks.Clicks, s.Clicks);
    }
    // The left button stays down while the pointer is elsewhere, so this is a pause and not a
    // release.
    h.Mouse({50, 5}, fkMove, ssLeft);  // off the button: paused
    h.Clock.Advance(300);
    h.Pump();
    EXPECT_EQ(h.Clicks.Clicks, 4);
    h.Mouse({105, 5}, fkMove, ssLeft);  // back: resumes
    h.Pump();
    // The repeats that fell due during the 300 ms are not made up for: coming back gives one
    // click, not three.
    EXPECT_EQ(h.Clicks.Clicks, 5);
    h.Mouse({105, 5}, fkUp, 0);
    h.Clock.Advance(300);
    h.Pump();
    // The second pass would also run an update that the first one had queued.
    h.Pump();
    EXPECT_EQ(h.Clicks.Clicks, 5) << "released: over";
}

TEST(FrameEdit, DisabledLooksGreyAndIgnoresTyping)
{
    TEditHost h(ebDropDown);
    h.Edit->SetText(u"ab");
    h.Edit->SetEnabled(false);
    EXPECT_TRUE(h.Edit->Editor->ReadOnly);
    TFontParams f;
    h.Edit->Editor->GetFont(f);
    const TColor32 shadow = h.Tree.Styles->Shadow3D;
    // The font colour is converted with alpha 0, so the alpha of the shadow colour is masked off
    // before comparing.
    EXPECT_EQ(Color3ToColor32(f.Colors.Color, 0), shadow & 0xFFFFFF);
    TDirectBitmap* b = h.Edit->Images[0]->GetDirectBitmap();
    ASSERT_NE(b, nullptr);
    // Pixel 5 of the top row lies on the frame's upper line, a little away from the corner.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(b->Row(0))[5], shadow) << "3DShadow frame";
    // The key is given directly to the editor, so the text stays the same because the editor is
    // read-only and not because it lacks the focus.
    TKeyboardData k{u'x', 0, kdChar, false};
    h.Edit->Editor->KeyEvent(k);
    EXPECT_EQ(h.Edit->GetText(), u"ab");
    h.Edit->SetEnabled(true);
    EXPECT_FALSE(h.Edit->Editor->ReadOnly);
}

// --- numeric helpers -----------------------------------------------------------------------

TEST(SpinEditHelper, NormalisesDecimalsAndIntegersOnLeavingOrEnter)
{
    // Kind 1 is decimal and 0 is integer; a range of 0 to 0 means no limit. Either separator is
    // accepted when reading, and Sep is used for writing. Decimals is the least number of places,
    // not the most: "1.2346" keeps three and becomes "1,235". An integer with too many digits is
    // held at the largest value, while "1e999" counts as unreadable and brings the fallback back.
    const struct {
        uint8_t Kind;
        int32_t Decimals;
        char16_t Sep;
        double Min, Max;
        const char16_t *Typed, *Want;
    } rows[] = {
        {1, 2, u',', 0, 0, u"1.5", u"1,50"},
        {1, 2, u',', 0, 0, u"1.2346", u"1,235"},
        {1, 2, u',', 0, 0, u"2", u"2,00"},
        {1, 2, u'.', 0, 0, u",5", u"0.50"},
        {0, 0, u'.', 0, 255, u"300", u"255"},
        {0, 0, u'.', 0, 255, u"-4", u"0"},
        {0, 0, u'.', 0, 0, u"abc", u"7"},  // the fallback value
        {1, 2, u'.', 0, 0, u"1e999", u"7.00"},
        {1, 2, u'.', 0, 0, u"nan", u"7.00"},
        {0, 0, u'.', 0, 0, u"123456789012345678901234567890", u"2147483647"},
        {1, 2, u'.', 0, 0, u"-1e300", u"-999999999999999.00"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(&r - rows);
        TEditHost h;
        // The text must be there before the helper is attached, because this 7 is the fallback
        // that the unreadable rows expect.
        h.Edit->SetText(u"7");
        TSpinEditHelper* s = SpinEditHelperOf(h.Edit);
        EXPECT_EQ(SpinEditHelperOf(h.Edit), s) << "one per edit";
        EXPECT_EQ(h.Edit->ButtonKind, ebSpin);
        s->NumberKind = r.Kind;
        s->Decimals = r.Decimals;
        s->DecimalSeparator = r.Sep;
        s->SetRange(r.Min, r.Max);
        // The focus comes first: Enter is dispatched from the root and has to arrive at this
        // editor.
        h.Edit->Editor->SetFocus();
        h.Edit->SetText(r.Typed);
        TKeyboardData enter{vkReturn, 0, kdKeyDown, false};
        h.Tree.Root->DispatchKey(enter);
        EXPECT_EQ(h.Edit->GetText(), UnicodeString(r.Want));
    }
}

TEST(SpinEditHelper, StepsInIntegersAndDecimalsWithinTheRangeWithoutWrapping)
{
    TEditHost h;
    h.Edit->SetText(u"10");
    TSpinEditHelper* s = SpinEditHelperOf(h.Edit);
    s->StepSize = 0.5;
    // The argument is the part number of a button: 2 steps up and 1 steps down.
    s->Step(2);
    EXPECT_EQ(h.Edit->GetText(), u"11") << "integer kind steps by at least 1";
    h.Edit->SetText(u"2147483647");
    s->Step(2);
    EXPECT_EQ(h.Edit->GetText(), u"2147483647") << "clamped, not wrapped";
    h.Edit->SetText(u"x");
    s->Step(2);
    EXPECT_EQ(h.Edit->GetText(), u"x") << "the buttons do nothing on letters";
    s->NumberKind = 1;
    s->StepSize = 0.25;
    s->DecimalSeparator = u',';
    s->SetRange(0, 1);
    h.Edit->SetText(u"0,9");
    s->Step(2);
    // 0.9 + 2 steps would pass the end, and so does a single one: 0.9 + 0.25 = 1.15 is held at 1
    // and written with two places.
    EXPECT_EQ(h.Edit->GetText(), u"1,00");
    h.Edit->Editor->SetReadOnly(true);
    s->Step(1);
    EXPECT_EQ(h.Edit->GetText(), u"1,00") << "read-only refuses steps";
    h.Edit->Editor->SetReadOnly(false);
    // Row 17 belongs to the lower button, which covers rows 12 to 21, so a real press takes 0.25
    // off 1.
    h.Mouse({109, 17}, fkMove, 0);  // down button
    h.Mouse({109, 17}, fkDown, ssLeft);
    h.Mouse({109, 17}, fkUp, 0);
    EXPECT_EQ(h.Edit->GetText(), u"0,75");
}

TEST(SpinHelper, RefusesKeystrokesThatLeaveNoIntegerAndKeepsTheCaret)
{
    TEditHost h;
    h.Edit->SetText(u"12");
    TSpinHelper* s = SpinHelperOf(h.Edit, ebSpin);
    h.Edit->Editor->SetFocus();
    h.Edit->Editor->Select(1, 1);
    TKeyboardData k{u'a', 0, kdChar, false};
    // The letter would have left "1a2", which is no integer, so the text and the caret both stay
    // as they were.
    h.Edit->Editor->KeyEvent(k);
    EXPECT_EQ(h.Edit->GetText(), u"12");
    EXPECT_EQ(h.Edit->Editor->Caret, 1);
    h.Edit->Editor->SelectAll();
    k = {u'-', 0, kdChar, false};
    h.Edit->Editor->KeyEvent(k);
    EXPECT_EQ(h.Edit->GetText(), u"-") << "a lone minus is kept while typing";
    s->SetRange(-10, -3, true);
    // Taking the focus away ends the editing. A lone minus is no number, so the default is
    // written, which for -10 to -3 is the value nearest zero, -3.
    h.Tree.Root->SetActiveControl(nullptr);
    EXPECT_EQ(h.Edit->GetText(), u"-3") << "leaving writes the default value";
    h.Edit->Editor->SetFocus();
    // The keys run one after another on the same text: up cannot pass -3, page down goes to the
    // lower end -10, and down stays there. A key counts as handled even when the value does not
    // change.
    for (auto [key, want] : {std::pair{vkUp, u"-3"}, {vkNext, u"-10"}, {vkDown, u"-10"}}) {
        TKeyboardData d{uint16_t(key), 0, kdKeyDown, false};
        h.Tree.Root->DispatchKey(d);
        EXPECT_TRUE(d.Handled);
        EXPECT_EQ(h.Edit->GetText(), UnicodeString(want));
    }
    s->SetRange(0, 0, false);
    TKeyboardData ctrlUp{vkPrior, ssCtrl, kdKeyDown, false};
    h.Edit->Editor->DispatchKey(ctrlUp);
    EXPECT_FALSE(ctrlUp.Handled) << "no range: Ctrl+PgUp reaches the parent";
    h.Edit->SetText(u"2147483647");
    // The sum is made in 64 bits so that the test itself does not overflow. SetValue receives
    // 2147483648 and holds it at the largest 32-bit value.
    s->SetValue(int64_t(s->GetValue()) + 1);
    EXPECT_EQ(h.Edit->GetText(), u"2147483647");
}

TEST(SpinHelper, DefaultValueIsTheRangesValueNearestZero)
{
    const struct {
        int32_t Min, Max;
        bool On;
        int32_t Default;
    } rows[] = {{5, 10, true, 5}, {-10, -3, true, -3}, {-5, 5, true, 0}, {10, 5, true, 0}};
    // In the last row the minimum is above the maximum, so the range is switched off although On
    // was true, and the default is 0.
    for (const auto& r : rows) {
        TEditHost h;
        TSpinHelper* s = SpinHelperOf(h.Edit, ebNone);
        s->SetRange(r.Min, r.Max, r.On);
        EXPECT_EQ(s->DefaultValue, r.Default) << r.Min << ".." << r.Max;
        EXPECT_EQ(s->RangeOn, r.Min <= r.Max);
        EXPECT_EQ(s->GetValue(), r.Default) << "empty text";
    }
}

// --- preset menus and spin controls --------------------------------------------------------

TEST(MenuHelper, ItemsGetTheirIndexAsCommandAndAChoiceWritesTheCaption)
{
    TEditHost h;
    TEditMenuHelper* m = EditMenuHelperOf(h.Edit);
    EXPECT_EQ(h.Edit->ButtonKind, ebDropDown);
    EXPECT_FALSE(m->Popup(h.Edit)) << "no items";
    TMenuHelper::AddItems(m, u"Slow|Normal|Fast", u'|');
    // The second call adds to the items already there, so the numbering goes on with 3 instead of
    // starting at 0 again.
    TMenuHelper::AddItems(m, u"Custom", u'|');
    ASSERT_EQ(m->Template->Count(), 4);
    EXPECT_EQ(m->Template->Items[1].Command, "1");
    EXPECT_EQ(m->Template->Items[3].Command, "3");
    EXPECT_EQ(m->Template->Items[3].Caption, u"Custom");
    EXPECT_FALSE(m->Popup(h.Edit)) << "no form services";
    // A copy chosen from as the menus would.
    auto* copy = new TMenuDesc(u"editmenu");
    // The steps of a real popup are done by hand, since there is no form to open one. The helper
    // has to be registered for both events: the click writes the caption, and the destroy clears
    // OpenMenu so that it does not point to a freed menu.
    copy->Assign(m->Template);
    copy->AddClickHandler(m, true, fcClick);
    copy->Add(fcDestroy, m);
    m->OpenMenu = copy;
    // Index 2 is the third caption, and its choice must fire exactly one change.
    copy->Click(2);
    EXPECT_EQ(h.Edit->GetText(), u"Fast");
    EXPECT_EQ(h.Clicks.Changes, 1);
    Free(copy);
    EXPECT_EQ(m->OpenMenu, nullptr);
}

TEST(MenuHelper, TheBlockerTakesTheFirstPressAndGoes)
{
    TEditHost h(ebDropDown);
    TEditMenuHelper* m = EditMenuHelperOf(h.Edit);
    auto* b = new TMouseHandler(h.Edit->CreateChildFrame());
    Free(b);  // the edit holds it
    b->Helper = m;
    // The blocker covers the whole edit, so a press on the drop-down button meets it first.
    b->SetSize(h.Edit->Width(), h.Edit->Height());
    m->Blocker = b;
    h.Mouse({109, 12}, fkMove, 0);
    h.Mouse({109, 12}, fkDown, ssLeft);
    EXPECT_EQ(h.Clicks.Clicks, 0) << "the edit saw no press";
    // The blocker serves for one press, and the helper's pointer to it has to be cleared along
    // with it.
    EXPECT_EQ(m->Blocker, nullptr);
    h.Mouse({109, 12}, fkUp, 0);
}

// The source does plain integer steps, up for part 2 and down for any other, and reads unusable
// text as 0. Normalized counts the calls, so a test can see when normalising was skipped.
struct TStepSource : TSpinValueSource {
    void Step(int32_t part, UnicodeString& text) override
    {
        text = IntToStr(StrToIntDef(text, 0) + (part == 2 ? 1 : -1));
    }
    void Normalize(UnicodeString& text) override
    {
        ++Normalized;
        text = IntToStr(StrToIntDef(text, 0));
    }
    int32_t Normalized = 0;
};

TEST(SpinEdit, SetTextNormalisesOnce)
{
    test::TFixedTree t;
    auto src = New<TStepSource>();
    TFrameSpinEdit* e = CreateDefaultSpinEdit(t.Root->CreateChildFrame(), src.Get());
    TEditHost::TCount count;
    e->GetEvents()->Add(fcChange, &count);
    e->SetText(u"0012");
    EXPECT_EQ(e->GetText(), u"12");
    EXPECT_EQ(src->Normalized, 1);
    // Replacing "0012" with "12" is one change to the outside, not one for the raw text and
    // another for the normalised one.
    EXPECT_EQ(count.Changes, 1);
    e->SetText(u"12");
    // The text equals what is shown, so the call ends before the source is asked again.
    EXPECT_EQ(src->Normalized, 1);
    EXPECT_EQ(count.Changes, 1) << "the text shown already fires nothing";
    e->GetEditor()->SetFocus();
    TKeyboardData up{vkUp, 0, kdKeyDown, false};
    t.Root->DispatchKey(up);
    EXPECT_TRUE(up.Handled);
    // The up key goes through the source as part 2, which makes 13 of 12.
    EXPECT_EQ(e->GetText(), u"13");
}

TEST(SpinButton, OneClickPerShortPressAndAcceleratingRepeatOnTheClock)
{
    test::TManualClock clock;
    test::TClipbrdScope handTimers(New<TProcessClipbrd>());
    test::TFixedTree t;
    auto* b = static_cast<TDefaultSpinButton*>(CreateDefaultSpinButton(t.Root->CreateChildFrame()));
    b->SetBoundsRect({0, 0, 20, 20});
    TEditHost::TCount count;
    b->GetEvents()->Add(fcClick, &count);
    // The value -1 is none of the directions checked below, so it shows whether the handler ran.
    int32_t seenDirection = -1;
    struct TDir : TEventHandler {
        int32_t* Seen;
        void HandleEvent(TRefObject* s, int32_t, void*) override
        {
            *Seen = static_cast<TDefaultSpinButton*>(s)->Direction;
        }
    } dir;
    dir.Seen = &seenDirection;
    // Direction is back at 0 once the press is over, so it has to be read inside the click event.
    b->GetEvents()->Add(fcClick, &dir);
    t.Mouse({5, 15}, fkMove, 0, 0);
    t.Mouse({5, 15}, fkDown, fbLeft, ssLeft);
    t.Mouse({5, 15}, fkUp, fbLeft, 0);
    EXPECT_EQ(count.Clicks, 1);
    EXPECT_EQ(seenDirection, 1) << "the lower button steps down";
    EXPECT_EQ(b->Direction, 0);
    EXPECT_FALSE(b->Timer.IsActive());
    t.Mouse({5, 5}, fkMove, 0, 0);
    t.Mouse({5, 5}, fkDown, fbLeft, ssLeft);
    ASSERT_TRUE(b->Timer.IsActive());
    std::vector<int32_t> intervals;
    // The interval is noted before each tick, and the ticks are called directly instead of waiting
    // for the timer. Sixteen ticks run at each of 100, 40, 16 and 10 ms, and 10 is where the
    // acceleration ends.
    for (int i = 0; i < 16 * 4; ++i) {
        intervals.push_back(b->Timer.Interval);
        b->TimerTick(nullptr);
    }
    EXPECT_EQ(intervals[0], 100);
    EXPECT_EQ(intervals[15], 100);
    EXPECT_EQ(intervals[16], 40);
    EXPECT_EQ(intervals[32], 16);
    EXPECT_EQ(intervals[48], 10);
    EXPECT_EQ(b->Timer.Interval, 10);
    t.Mouse({5, 5}, fkUp, fbLeft, 0);
    // One click comes from the short press and 64 from the ticks. The release adds a click only
    // when the press did not repeat.
    EXPECT_EQ(count.Clicks, 1 + 64) << "no extra click at the release after repeats";
    EXPECT_EQ(seenDirection, 2);
}

}  // namespace
}  // namespace kov
