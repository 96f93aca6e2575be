// The frame list without a window: keys and clicks with modifiers, multi-selection, wrap-around,
// dividers, hot tracking, item insertion and removal, update counting and events.
#include "ControlsSeam.h"
#include "ControlLibTestUtil.h"
#include "qxFrameCaption.h"
#include "qxFrameList.h"
#include "qxFrameListTheme.h"
#include "qxFrameListThemeEx.h"
#include <string>
#include <utility>
#include <vector>

namespace kov {
namespace {

// Logs each event as sender and code in order of arrival. Senders are only compared as pointers
// and never called, so an entry does no harm once its sender is gone.
class TListRecorder : public TEventHandler {
public:
    void HandleEvent(TRefObject* sender, int32_t code, void*) override
    {
        Log.emplace_back(sender, code);
    }
    int32_t Count(TRefObject* sender, int32_t code) const
    {
        int32_t n = 0;
        // The comparison adds 1 or 0 to the count.
        for (const auto& e : Log)
            n += e.first == sender && e.second == code;
        return n;
    }
    std::vector<std::pair<TRefObject*, int32_t>> Log;
};

struct TListFixture {
    // Builds the list that the state strings in the tests describe, six characters for six rows.
    // The texts carry the index at the time of building, so there is no \"Row 3\", and a row can
    // still be told by its text after it moves. The list has the focus at the end, but no row has
    // it yet.
    TListFixture()
    {
        List = CreateFrameList(Tree.Root->CreateChildFrame(), u"list");
        List->SetBoundsRect({0, 0, 200, 300});
        // Rows 0-2, a divider at 3, rows 4-5.
        List->BeginUpdate();
        for (int i = 0; i < 6; ++i)
            if (i == 3)
                List->InsertDivider(i, -1);
            else
                List->AddTextItem(u"Row " + UnicodeString(1, char16_t(u'0' + i)));
        List->EndUpdate();
        List->SetFocus();
        Rec = New<TListRecorder>();
    }
    // Runs before the members are destroyed, so the recorder is disposed while the list and the
    // tree still exist.
    ~TListFixture() { Rec->Dispose(); }
    // '*' focused and selected, 'f' focused, 's' selected, '.' neither, '-' a divider.
    std::string State()
    {
        std::string s;
        for (int32_t i = 0; i < List->GetCount(); ++i) {
            TFrameListItem* it = List->GetItem(i);
            const bool f = List->GetSelected() == it;
            // A divider is written as '-' before focus or selection is looked at, so the string
            // alone would not show a divider that held either.
            if (dynamic_cast<TDivItem*>(it))
                s += '-';
            else
                s += f ? (it->IsSelected() ? '*' : 'f') : (it->IsSelected() ? 's' : '.');
        }
        return s;
    }
    // Sends the key in at the root, the way to whatever holds the focus, and returns whether a
    // handler marked it as handled.
    bool Key(uint16_t key, TShiftState shift = 0, uint8_t kind = kdKeyDown)
    {
        TKeyboardData k{key, shift, kind, false};
        Tree.Root->DispatchKey(k);
        return k.Handled;
    }
    // The list sits at 0, 0, so a row's bounds serve directly as mouse positions. They are read
    // anew at each call because inserts and removals shift the rows.
    TPoint Centre(int32_t i)
    {
        const TRect r = List->GetItem(i)->GetBoundsRect();
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    // The shift state of a press includes the left button and that of a release does not: it tells
    // what is held once the event has happened.
    void Press(int32_t i, TShiftState shift = 0)
    {
        Tree.Mouse(Centre(i), fkDown, fbLeft, TShiftState(shift | ssLeft));
    }
    void Release(int32_t i, TShiftState shift = 0)
    {
        Tree.Mouse(Centre(i), fkUp, fbLeft, shift);
    }
    void Click(int32_t i, TShiftState shift = 0)
    {
        Press(i, shift);
        Release(i, shift);
    }
    test::TFixedTree Tree;
    TFrameList* List = nullptr;
    TRef<TListRecorder> Rec;
};

// One step of a case: KeyOrRow is a key code for 'k' and a row index for 'c'.
struct TListStep {
    char Kind;  // 'k' key, 'c' click
    uint16_t KeyOrRow;
    TShiftState Shift;
};

// Want is compared with State() after the last step only, so what the steps in between leave shows
// just through the end result.
struct ListCase {
    bool Multi, Wrap;
    std::vector<TListStep> Steps;
    const char* Want;
    const char* Why;
};

TEST(FrameList, KeysAndClicksWithModifiers)
{
    constexpr TShiftState S = ssShift, C = ssCtrl, CS = ssCtrl | ssShift;
    // The cases with a range also pin down the anchor. After a click on 0 and Ctrl+click on 5,
    // Ctrl+Shift+click on 2 gives \"ss*-.s\": the range ran from 0 to 2, so Ctrl+click left the
    // anchor at 0. Had it moved to 5, row 4 would be selected as well.
    const ListCase cases[] = {
        {false, false, {{'k', vkHome, 0}, {'k', vkDown, 0}}, ".*.-..", "Down moves the focus"},
        {false, false, {{'c', 2, 0}, {'k', vkDown, 0}}, "...-*.", "Down skips the divider"},
        {false, false, {{'c', 4, 0}, {'k', vkUp, 0}}, "..*-..", "Up skips the divider"},
        {false, false, {{'k', vkHome, 0}, {'k', vkUp, 0}}, "*..-..", "Up on the first stays"},
        {false, true, {{'k', vkHome, 0}, {'k', vkUp, 0}}, "...-.*", "Up wraps to the last"},
        {false, true, {{'k', vkEnd, 0}, {'k', vkDown, 0}}, "*..-..", "Down wraps to the first"},
        {false, false, {{'k', vkEnd, 0}, {'k', vkHome, 0}}, "*..-..", "Home"},
        {false, false, {{'k', vkDown, 0}}, "*..-..", "Down with nothing focused: the first"},
        {false, false, {{'c', 1, 0}, {'k', vkLeft, 0}, {'k', vkRight, 0}}, ".*.-..",
         "Left and Right move nothing"},
        {false, false, {{'k', vkHome, 0}, {'k', vkDown, S}, {'k', vkDown, C}}, "..*-..",
         "MultiSelect off: Shift and Ctrl select only the focused row"},
        {false, false, {{'c', 0, 0}, {'c', 2, S}, {'c', 4, C}, {'c', 5, CS}}, "...-.*",
         "MultiSelect off: modified clicks select only the clicked row"},
        {true, false, {{'k', vkHome, 0}, {'k', vkDown, S}, {'k', vkDown, S}}, "ss*-..",
         "Shift+Down selects from the anchor"},
        {true, false, {{'k', vkHome, 0}, {'k', vkDown, C}}, "sf.-..",
         "Ctrl+Down moves the focus only"},
        {true, false, {{'k', vkHome, 0}, {'k', vkDown, C}, {'k', vkSpace, C}}, "s*.-..",
         "Ctrl+Space toggles the focused row"},
        {true, false, {{'c', 0, 0}, {'c', 5, C}, {'c', 2, S}}, "ss*-..",
         "Shift+click selects the range from the anchor, dropping others"},
        {true, false, {{'c', 0, 0}, {'c', 2, C}, {'c', 4, C}}, "s.s-*.", "Ctrl+click adds rows"},
        {true, false, {{'c', 0, 0}, {'c', 2, C}, {'c', 0, C}}, "f.s-..",
         "Ctrl+click on a selected row deselects it only"},
        {true, false, {{'c', 0, 0}, {'c', 5, C}, {'c', 2, CS}}, "ss*-.s",
         "Ctrl+Shift+click extends the anchor's state and keeps others"},
        {true, false, {{'c', 5, 0}, {'k', vkUp, C}, {'k', vkUp, CS}}, "..*-ss",
         "Ctrl+Shift+Up extends the anchor's state over the divider"},
        {true, false, {{'c', 3, 0}}, "...-..", "a divider ignores the mouse"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // A new list for each case, since focus, anchor and selection would carry over from the
        // one before.
        TListFixture f;
        f.List->MultiSelect = c.Multi;
        f.List->WrapAround = c.Wrap;
        for (const TListStep& s : c.Steps)
            if (s.Kind == 'k')
                f.Key(s.KeyOrRow, s.Shift);
            else
                f.Click(s.KeyOrRow, s.Shift);
        EXPECT_EQ(f.State(), c.Want);
    }
}

TEST(FrameList, WithoutSelectionFollowingFocusOnlyTogglesSelect)
{
    TListFixture f;
    f.List->SelectionFollowsFocus = false;
    f.Key(vkHome);
    f.Key(vkDown);
    f.Click(4);
    EXPECT_EQ(f.State(), "...-f.") << "focus moves, nothing is selected";
    f.List->MultiSelect = true;
    // Selects row 4, where the click left the focus. Shift+Up then moves the focus over the
    // divider to row 2 and selects nothing, and Ctrl+click on row 0 both focuses and selects it.
    // That gives \"*..-s.\".
    f.Key(vkSpace, ssCtrl);
    f.Key(vkUp, ssShift);
    f.Click(0, ssCtrl);
    EXPECT_EQ(f.State(), "*..-s.") << "Shift ranges select nothing; Ctrl toggles";
}

TEST(FrameList, NavigationKeysAreHandledAndEnterClicksTheFocusedRow)
{
    TListFixture f;
    f.Click(1);
    TFrameListItem* row = f.List->GetItem(1);
    // Added after the click above, so that click cannot count towards the one expected from Enter.
    row->GetEvents()->Add(fcClick, f.Rec.Get());
    for (uint16_t k : {vkHome, vkEnd, vkUp, vkDown, vkLeft, vkRight})
        EXPECT_TRUE(f.Key(k)) << k;
    EXPECT_FALSE(f.Key(vkSpace, ssCtrl)) << "Ctrl+Space is left to others";
    // The keys above left the focus elsewhere, so Home and Down bring it back to row 1, the row
    // being listened to.
    f.Key(vkHome);
    f.Key(vkDown);
    EXPECT_TRUE(f.Key(vkReturn, 0, kdChar));
    EXPECT_EQ(f.Rec->Count(row, fcClick), 1);
}

TEST(FrameList, PressOnOneOfThreeSelectedRowsKeepsThemUntilRelease)
{
    TListFixture f;
    f.List->MultiSelect = true;
    f.Click(0);
    f.Click(2, ssShift);
    ASSERT_EQ(f.State(), "ss*-..");
    // Row 1 is selected but not focused. A press there must wait, because it may begin a drag of
    // all three rows; only the release shows that it was a plain click and reduces the selection
    // to row 1.
    f.Press(1);
    EXPECT_EQ(f.State(), "ss*-..") << "room for dragging the whole selection";
    f.Release(1);
    EXPECT_EQ(f.State(), ".*.-..");
    // A plain click on the focused row of a selection keeps only it, at once.
    f.Click(2, ssShift);
    f.Press(2);
    EXPECT_EQ(f.State(), "..*-..");
}

TEST(FrameList, HotTrackingFollowsTheMouseAndLeavingDropsTheFocus)
{
    TListFixture f;
    f.List->HotTrack = true;
    // Moves without a button: with hot tracking on, pointing at a row is enough to focus and
    // select it.
    f.Tree.Mouse(f.Centre(1), fkMove, 0, 0);
    EXPECT_EQ(f.State(), ".*.-..");
    f.Tree.Mouse(f.Centre(4), fkMove, 0, 0);
    EXPECT_EQ(f.State(), "...-*.");
    f.Tree.Mouse(f.Centre(3), fkMove, 0, 0);
    EXPECT_EQ(f.State(), "...-..") << "over the divider: the focused row was left";
    f.Tree.Mouse(f.Centre(5), fkMove, 0, 0);
    // x 300 is outside the list, which is 200 wide, so the mouse leaves from row 5 without
    // crossing another row.
    f.Tree.Mouse({300, 10}, fkMove, 0, 0);
    EXPECT_EQ(f.List->GetSelected(), nullptr);
    // A held mouse dragged over other rows focuses the row under it.
    f.List->HotTrack = false;
    f.Press(0);
    f.Tree.Mouse(f.Centre(2), fkMove, 0, ssLeft);
    EXPECT_EQ(f.State(), "*..-..") << "without hot tracking a drag selects nothing";
    f.Release(2);
}

TEST(FrameList, RemovingTheFocusedRowMovesTheFocus)
{
    TListFixture f;
    f.Click(2);
    Free(f.List->GetItem(2));
    EXPECT_EQ(f.State(), "..-*.") << "the next selectable row, over the divider";
    // Four rows and the divider are left, so End goes to index 4, and removing it leaves nothing
    // after it to take the focus.
    f.Key(vkEnd);
    Free(f.List->GetItem(4));
    EXPECT_EQ(f.State(), "..-*") << "the last one: the one before";
    for (int32_t i = 0; i < f.List->GetCount(); ++i)
        EXPECT_EQ(f.List->GetItem(i)->GetIndex(), i);
    // The rows now stand as Row 1, divider, Row 0, Row 4: the index given is the one the row has
    // after the move, not a gap between rows.
    f.List->GetItem(0)->SetIndex(2);
    EXPECT_EQ(f.List->GetItem(2)->GetCaption()->GetText(), u"Row 0");
    // An index of -1 takes the row out of the list. Row 4 had the focus and was last, so the focus
    // goes to Row 0 at index 2.
    f.List->GetItem(3)->SetIndex(-1);
    EXPECT_EQ(f.List->GetCount(), 3);
    EXPECT_EQ(f.List->GetSelected(), f.List->GetItem(2)) << "the focus went back over";
}

TEST(FrameList, InsertTextItemTakesZeroToCount)
{
    TListFixture f;
    // Taken before the refused inserts, to show that they leave no child frame behind.
    const int32_t children = f.List->ChildCount();
    EXPECT_EQ(f.List->InsertTextItem(7, u"x"), nullptr) << "count + 1";
    EXPECT_EQ(f.List->InsertTextItem(-1, u"x"), nullptr);
    EXPECT_EQ(f.List->InsertDivider(8, -1), nullptr);
    EXPECT_EQ(f.List->ChildCount(), children);
    // The count is 6, so index 6 is valid and appends.
    TFrameListItem* last = f.List->InsertTextItem(6, u"last");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetIndex(), 6);
    TFrameListItem* first = f.List->InsertTextItem(0, u"first");
    EXPECT_EQ(first->GetIndex(), 0);
    EXPECT_EQ(last->GetIndex(), 7);
    EXPECT_EQ(f.List->GetItem(1)->GetCaption()->GetText(), u"Row 0");
    // Rows stack in order, as tall as their text; the divider is padding plus two.
    const TItemPadding p = f.List->GetItemPadding();
    EXPECT_EQ(p.Left, 6);
    EXPECT_EQ(f.List->GetItem(1)->GetBoundsRect().Top, 22);
    EXPECT_EQ(f.List->GetItem(4)->Height(), 8);
    EXPECT_EQ(f.List->ContentHeight(), 7 * 22 + 8);
    // Four text rows come before the divider, so it covers y 88 to 95: 95 is its last pixel and 96
    // belongs to the row after it.
    EXPECT_EQ(f.List->ItemAtY(22 * 4 + 7), f.List->GetItem(4));
    EXPECT_EQ(f.List->ItemAtY(22 * 4 + 8), f.List->GetItem(5));
}

TEST(FrameList, ClearFiresOneChangeAndUpdatesNest)
{
    TListFixture f;
    f.Click(1);
    f.List->GetEvents()->Add(fcChange, f.Rec.Get());
    f.List->Clear();
    EXPECT_EQ(f.Rec->Count(f.List, fcChange), 1);
    EXPECT_EQ(f.List->GetCount(), 0);
    EXPECT_EQ(f.List->GetSelected(), nullptr);

    // Drops the event from Clear, so the counts below belong to the nested update alone.
    f.Rec->Log.clear();
    f.List->BeginUpdate();
    f.List->BeginUpdate();
    f.List->AddTextItem(u"a");
    f.List->AddTextItem(u"b");
    // Closes the inner update only. The change is held back until the outer one ends, and then
    // both added rows make a single event.
    f.List->EndUpdate();
    EXPECT_EQ(f.Rec->Count(f.List, fcChange), 0);
    f.List->EndUpdate();
    EXPECT_EQ(f.Rec->Count(f.List, fcChange), 1);
    // Both updates are closed, so one more EndUpdate has no BeginUpdate to match and throws.
    EXPECT_ANY_THROW(f.List->EndUpdate());
}

TEST(FrameList, FocusAndSelectionEventsAndTheListsTabStop)
{
    TListFixture f;
    f.List->GetEvents()->Add(fcActiveControlChanged, f.Rec.Get());
    f.List->GetEvents()->Add(fcActiveControlChanging, f.Rec.Get());
    EXPECT_TRUE(f.List->GetTabStop()) << "no row focused: the list takes Tab";
    f.Click(1);
    EXPECT_EQ(f.Rec->Count(f.List, fcActiveControlChanging), 1);
    EXPECT_EQ(f.Rec->Count(f.List, fcActiveControlChanged), 1);
    EXPECT_FALSE(f.List->GetTabStop());
    EXPECT_TRUE(f.List->GetItem(1)->GetTabStop()) << "the focused row carries it";
    // Set on the list but seen on the row: the focused row carries the tab stop only as long as
    // the list has one.
    f.List->SetTabStop(false);
    EXPECT_FALSE(f.List->GetItem(1)->GetTabStop());

    // A double click on a row is the list's click.
    f.List->GetEvents()->Add(fcClick, f.Rec.Get());
    TMouseEx m;
    m.Kind = fkDoubleClick;
    m.Button = fbLeft;
    m.Pos = {10, 5};
    // Given straight to the row, not through the tree, yet the click is expected from the list.
    f.List->GetItem(1)->MouseEvent(m);
    EXPECT_EQ(f.Rec->Count(f.List, fcClick), 1);
}

TEST(FrameList, PaintsThroughTheThemeAndNoBackgroundWithoutAlpha)
{
    // The plain theme's colours are checked below: the program's gradient theme is set aside.
    TControlsSeam plain = ControlsSeam().Get();
    plain.ListThemeFactory = &CreatePlainListTheme;
    TSeamScope<TControlsSeam> plainTheme(ControlsSeam(), std::move(plain));
    TListFixture f;
    test::TPixelSurface px(200, 300);
    f.List->Paint(&px);
    // The rows end at 5 x 22 + 8 = 118, so y 290 shows bare background. The top byte is the alpha,
    // here fully opaque.
    EXPECT_EQ(px.At(100, 290) >> 24, 0xFFu) << "the background colour";
    // With an alpha of 0 the surface must stay untouched, although the other three channels are
    // full.
    f.List->SetColor(0x00FFFFFF);
    test::TPixelSurface none(200, 300);
    f.List->Paint(&none);
    EXPECT_EQ(none.At(100, 290), 0u);

    // Makes row 1 focused and selected, the same states that are passed to GetItemColors below, so
    // the expected colour comes from the theme and is not written down here.
    f.Click(1);
    test::TPixelSurface row(200, 22);
    f.List->GetItem(1)->Paint(&row);
    TFontParams font;
    TColor32 back = 0, frame = 0;
    ASSERT_TRUE(f.List->Theme()->GetItemColors(true, true, lsFocused | lsSelected, font, back,
                                               frame));
    EXPECT_EQ(row.At(100, 10), back);
    // With OwnerDraw on and nobody drawing, the row must leave the surface empty, its background
    // included.
    f.List->OwnerDraw = true;
    test::TPixelSurface owner(200, 22);
    f.List->GetItem(1)->Paint(&owner);
    EXPECT_EQ(owner.At(100, 10), 0u);
}

}  // namespace
}  // namespace kov
