// The option rows of transitions on a windowless tree: every built-in type's lines, names,
// values and formats, the user props, the caption lookup and the centre target.
#include "ProjectBackEnd.h"
#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "KovLangTexts.h"
#include "kovEffectControls.h"
#include "kovEffectProps.h"
#include "kovEffectOptItems.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameSliderCombobox.h"
#include "qxFrameSpinEditHelper.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// The time key stands only on the outer object, yet the time rows expected below show 1500, so an
// entry without a time of its own takes the outer one. A key left out shows its fallback: shapes
// has no smoothline and its row reads 0. The names default, quick and defowntime have no object
// here, and the lookup must still find them.
constexpr std::string_view kFixtureStore =
    "[Main]\n"
    "object TheEffect:AnEffect\n"
    "  time=1500\n"
    "  object Dissolve:dissolve\n  end\n"
    "  object hourhand:hourhand\n    action=01\n    direction=000010000\n    offset=0.25\n"
    "    smoothline=0.1\n  end\n"
    "  object shapes:shapes\n    action=10\n    direction=001\n    centerx=40\n    centery=60\n"
    "  end\n"
    "  object gates:gates\n    direction=10000001\n  end\n"
    "  object page:page\n    direction=00000001\n  end\n"
    "  object mosaic:mosaic\n    cols=8\n    rows=6\n    appearence=50\n  end\n"
    "  object push:push\n    direction=0100\n  end\n"
    "  object slide:slide\n    direction=0010\n  end\n"
    "  object curling:curling\n    action=11\n    direction=10000000\n    pipe=2\n"
    "    radius=0.2\n    usecolor=1\n    color=#FF0000\n    usevolume=0\n    3dvolume=0.2\n"
    "  end\n"
    "  object flip:flip\n    direction=1000\n    3dvolume=0.3\n    spin_center=1\n"
    "    nonlinear_speed=0\n  end\n"
    "  object swap:swap\n    direction=0001\n    depth=3\n    distance=1.5\n    angle=30\n  end\n"
    "  object other:custom\n  end\n"
    "end\n";

// A 400 x 300 fixed tree holding an options list, a catalogue over the fixture store.
struct TBuilderCase {
    // The list is sized before its formats are set up because the columns of format 2 depend on
    // the list's width. A test that changes the width has to call SetupOptionFormats again
    // afterwards.
    TBuilderCase() : Doc(test::IniDocFromText(kFixtureStore))
    {
        Cat = New<TKOVEffectManager>(new TIniEffectManagerData(Doc.Get()));
        List = CreateOptionsList(Tree.Root.Get());
        List->SetBoundsRect({0, 0, 400, 300});
        SetupOptionFormats(List, Text);
    }
    TEffectProp* Entry(const UnicodeString& name) { return Cat->FindEffect(name); }
    TEffectTextLookup Text = &GetEffectText;
    test::TFixedTree Tree;
    // Declared before Cat, whose data object is built from the bare pointer: members are destroyed
    // in reverse order, so this reference is let go only after the one in Cat.
    TRef<TIniFile> Doc;
    TRef<TKOVEffectManager> Cat;
    // Created under Tree.Root and not freed by this struct.
    TFrameOptionsList* List = nullptr;
};

// What a row edits, in a few letters: T<cols>x<rows><m|s> a button table (several or single
// cells), C<n><c|r> a check list of check boxes or radio items, S[min..max/decimals] a slider
// edit, N[min..max] a spin edit, B<n> a drop-down of n items, X a check box, K a colour, @ the
// centre target, E a plain edit.
std::string KindOf(TOptionsProp* row)
{
    TFrameControl* e = row->Editor;
    // The row's class is asked before anything about its editor, so the centre target gives "@"
    // whatever control it uses.
    if (dynamic_cast<TOptionsProp_CenterTarget*>(row))
        return "@";
    if (auto* t = dynamic_cast<TFrameButtonTable*>(e))
        return "T" + std::to_string(t->Columns) + "x" + std::to_string(t->Rows) +
               (t->MultiSelect ? "m" : "s");
    if (auto* c = dynamic_cast<TFrameCheckList*>(e)) {
        // The count is tested first because an empty list has no Items[0]; such a list is reported
        // as C0c. Only the first item is looked at, so a mixed list would be named after it.
        const bool radio = c->Count() && dynamic_cast<TFrameRadioButton*>(c->Items[0]);
        return "C" + std::to_string(c->Count()) + (radio ? "r" : "c");
    }
    if (auto* edit = dynamic_cast<TFrameEdit*>(e)) {
        // Bounds are printed with at most two decimals and no trailing zeros: 0.05 stays, while
        // 0.50 becomes 0.5. Bounds that differ only past the second decimal look alike, for
        // example 2147483.647 prints as 2147483.65.
        auto num = [](double v) { return UnicodeToUTF8(FloatToStrTrim(v, 2)); };
        // Slider and spin edits are both TFrameEdit controls and are told apart by the helper
        // attached to them. An edit with neither helper falls through to "E".
        if (auto* sl = edit->FindTag<TSliderComboHelper>())
            return "S[" + num(sl->Min) + ".." + num(sl->Max) + "/" +
                   std::to_string(sl->Decimals) + "]";
        if (auto* sp = edit->FindTag<TSpinEditHelper>())
            return "N[" + num(sp->Min) + ".." + num(sp->Max) + "]";
        return "E";
    }
    // Asked before the check box and button tests, so a colour row keeps its own letter even if
    // its editor is one of those controls.
    if (dynamic_cast<TOptionsProp_Color*>(row))
        return "K";
    if (dynamic_cast<TFrameCheckBox*>(e))
        return "X";
    if (auto* b = dynamic_cast<TFrameButton*>(e)) {
        // A button without a combo helper gives B0, the same as a drop-down with no items.
        TComboHelper* combo = ComboHelperOf(b);
        return "B" + std::to_string(combo ? combo->Items.size() : 0);
    }
    // A row with no editor also ends here, since dynamic_cast of a null pointer yields null in
    // each test above.
    return "?";
}

// The list's lines from first on: "<format>:" and the rows, "#" a group caption, '…' a label,
// "_" an empty row, name=value/kind a named row; lines joined by " | ".
std::string Dump(TFrameOptionsList* list, int32_t first = 0)
{
    // Stays empty when first is at or past the line count, which is how a list holding nothing
    // after the time block compares equal to "".
    std::string r;
    for (int32_t i = first; i < list->LineCount(); ++i) {
        TOptionsLine* line = list->GetLine(i);
        if (!r.empty())
            r += " | ";
        // The format is written even for a line without rows. "0:" is therefore a line with no
        // rows at all, while "0:_" is a line holding one empty row.
        r += std::to_string(line->Format) + ":";
        for (int32_t k = 0; k < line->PropCount(); ++k) {
            TOptionsProp* row = line->GetProp(k);
            r += k ? " " : "";
            // The order of these tests decides the notation. A separator wins even if it has a
            // name, and its editor is taken to be a caption unchecked. A named row comes next,
            // whatever its editor. A nameless row is a label if its editor is a caption, "?" and
            // its kind if it has another editor, and "_" if it has none.
            if (row->Separator)
                r += "#" + UnicodeToUTF8(static_cast<TFrameCaption*>(row->Editor)->GetText());
            else if (!row->GetName().empty())
                r += UnicodeToUTF8(row->GetName()) + "=" + UnicodeToUTF8(row->GetText()) + "/" + KindOf(row);
            else if (auto* c = dynamic_cast<TFrameCaption*>(row->Editor))
                r += "'" + UnicodeToUTF8(c->GetText()) + "'";
            else if (row->Editor)
                r += "?" + KindOf(row);
            else
                r += "_";
        }
    }
    return r;
}

// The value in a dump is the row's text as stored, not as the editor presents it: offset stays
// 0.25 beside a slider running from 0 to 100. The length of a direction need not match the table
// either: push has 4 digits and page 8 in a 3x3 table, hourhand 9.
struct BuiltInCase {
    const char16_t* Name;
    // Leaves out the closing empty line: hourhand dumps ten lines and answers 9, default dumps one
    // and answers 0. An empty line in the middle does count, as in flip, and "other" has no
    // closing line, so its 2 is the full number.
    int32_t Count;  // the builder's answer
    const char* Lines;
};

// Multiple choice; "Dissolve" in other case finds the "dissolve" builder.
const BuiltInCase kBuiltIns[] = {
    {u"default", 0, "0:_"},
    {u"quick", 0, "0:_"},
    {u"defowntime", 2, "0:#Transition effect duration? | 1:time=1500/N[0..2147483.65] 's?' | 0:_"},
    {u"Dissolve", 2, "0:#Transition effect duration? | 1:time=1500/N[0..2147483.65] 's?' | 0:_"},
    {u"hourhand", 9,
     "0:#Common options? | 2:'Transition effect duration?' time=1500/N[0..2147483.65] | "
     "2:'Thickness of smoothing line?' smoothline=0.1/S[0.1..200/1] | 0:#Directions? | "
     "2:action=01/T2x1m | 0:#Variants? | 2:direction=000010000/T3x3m | 0:#Offset? | "
     "1:offset=0.25/S[0..100/0] '%' | 0:_"},
    {u"shapes", 9,
     "0:#Common options? | 2:'Transition effect duration?' time=1500/N[0..2147483.65] | "
     "2:'Thickness of smoothing line?' smoothline=0/S[0.1..200/1] | 0:#Directions? | "
     "2:action=10/C2c | 0:#Shapes? | 2:direction=001/T3x1m | 0:#Center of effect? | "
     "1:centerx=40/S[0..100/0] 'x' centery=60/S[0..100/0] '' centertarget=/@ | 0:_"},
    {u"gates", 5,
     "0:#Common options? | 2:'Transition effect duration?' time=1500/N[0..2147483.65] | "
     "2:'Thickness of smoothing line?' smoothline=0/S[0.1..200/1] | 0:#Directions? | "
     "2:direction=10000001/T4x2m | 0:_"},
    {u"page", 5,
     "0:#Common options? | 2:'Transition effect duration?' time=1500/N[0..2147483.65] | "
     "2:'Thickness of smoothing line?' smoothline=0/S[0.1..200/1] | 0:#Directions? | "
     "2:direction=00000001/T3x3m | 0:_"},
    {u"mosaic", 6,
     "0:#Transition effect duration? | 1:time=1500/N[0..2147483.65] 's?' | 0:#Parts? | "
     "1:cols=8/N[1..2147483647] 'x' rows=6/N[1..2147483647] | 0:#Appearence? | "
     "1:appearence=50/S[1..100/0] | 0:_"},
    {u"push", 4,
     "0:#Transition effect duration? | 1:time=1500/N[0..2147483.65] 's?' | 0:#Directions? | "
     "2:direction=0100/T3x3m | 0:_"},
    {u"curling", 11,
     "0:#Transition effect duration? | 1:time=1500/N[0..2147483.65] 's?' | 0:#Action? | "
     "1:action=11/C2c | 0:#Directions? | 2:direction=10000000/T3x3m | 0:#Options? | "
     "4:pipe=2/B3 | 3:'Radius?' radius=0.2/S[0..100/0] '%' | 3:usecolor=1/X color=#FF0000/K | "
     "3:usevolume=0/X 3dvolume=0.2/S[0.05..0.5/2] | 0:_"},
    {u"flip", 9,
     "0:#Transition effect duration? | 1:time=1500/N[0..2147483.65] 's?' | 0:#Directions? | "
     "2:direction=1000/T3x3m | 0:_ | 0:#Options? | 3:'3D Volume?' 3dvolume=0.3/S[0.05..0.5/2] | "
     "0:spin_center=1/X | 0:nonlinear_speed=0/X | 0:_"},
    {u"swap", 9,
     "0:#Transition effect duration? | 1:time=1500/N[0..2147483.65] 's?' | 0:#Directions? | "
     "2:direction=0001/T3x3m | 0:_ | 0:#Options? | 3:'Depth?' depth=3/S[1..10/0] | "
     "3:'Distance?' distance=1.5/S[0.5..3/2] | 3:'Angle?' angle=30/S[0..90/0] | 0:_"},
    {u"other", 2, "0:#Transition effect duration? | 1:time=1500/N[0..2147483.65] 's?'"},
};

TEST(OptionBuilders, EachBuiltInTypeBuildsItsLines)
{
    for (const BuiltInCase& b : kBuiltIns) {
        SCOPED_TRACE(UnicodeToUTF8(b.Name));
        TBuilderCase c;
        TEffectProp* e = c.Entry(b.Name);
        ASSERT_NE(e, nullptr);
        // The third argument is the single-choice switch; false gives the "m" tables and "c" check
        // lists of the expected lines.
        EXPECT_EQ(AddEffectOptions(e, c.List, false, c.Text, {}, {}), b.Count);
        EXPECT_EQ(Dump(c.List), b.Lines);
    }
}

TEST(OptionBuilders, SlideIsPushWithASecondEndSpacer)
{
    TBuilderCase push, slide;
    AddPushOptions(push.Entry(u"push"), push.List, false, push.Text);
    // Built from the push entry on purpose: with the same values on both sides, the dumps can
    // differ only by what the two builders do.
    AddSlideOptions(slide.Entry(u"push"), slide.List, false, slide.Text);
    EXPECT_EQ(Dump(slide.List), Dump(push.List) + " | 0:_");
}

TEST(OptionBuilders, SingleChoiceGivesRadioItemsAndOneChosenCell)
{
    // The same entry is built twice, so the values 10 and 001 stay equal and only the kind letter
    // changes: C2c becomes C2r and T3x1m becomes T3x1s.
    TBuilderCase several, single;
    AddEffectOptions(several.Entry(u"shapes"), several.List, false, several.Text, {}, {});
    AddEffectOptions(single.Entry(u"shapes"), single.List, true, single.Text, {}, {});
    const std::string a = Dump(several.List), b = Dump(single.List);
    EXPECT_NE(a.find("action=10/C2c"), std::string::npos);
    EXPECT_NE(a.find("direction=001/T3x1m"), std::string::npos);
    EXPECT_NE(b.find("action=10/C2r"), std::string::npos);
    EXPECT_NE(b.find("direction=001/T3x1s"), std::string::npos);
}

// userprops gives the number of props and prop1, prop2 and so on describe them. The id names the
// row and also the key its value is read from: id:amount finds amount=40, and that value is shown.
// Without such a key the default is used, as for soft. Items are split at "|", so "One|Two" makes
// two.
constexpr std::string_view kUserStore =
    "[Main]\n"
    "object TheEffect:AnEffect\n"
    "  time=1000\n"
    "  object list:custom\n    userprops=1\n    mainprop=01\n"
    "    prop1=type:list;id:mainprop;items:One|Two\n  end\n"
    "  object notype:custom\n    userprops=2\n    prop1=id:a;items:x\n"
    "    prop2=caption:Amount,;type:floatslider;id:amount\n    amount=40\n  end\n"
    "  object slider:custom\n    userprops=1\n"
    "    prop1=default:0.25,;type:floatslider;id:soft\n  end\n"
    "  object ints:custom\n    userprops=3\n"
    "    prop1=default:2.5,decimal:0,;type:editint;id:whole\n"
    "    prop2=default:2.54,decimal:1,maxvalue:9,;type:editint;id:tenth\n"
    "    prop3=default:7,;type:editint;id:plain\n  end\n"
    "  object edit:custom\n    userprops=1\n"
    "    prop1=caption:Label,edit:typed,default:ignored,;type:edit;id:words\n  end\n"
    "  object combo:custom\n    userprops=1\n    prop1=items:Red|Green,;type:combo;id:hue\n"
    "  end\n"
    "  object buttons:custom\n    userprops=1\n    mainprop=0110\n"
    "    prop1=type:buttons;id:mainprop;col:2;row:2;used:1111;icons:0-1-2-3\n  end\n"
    "  object group:custom\n    userprops=2\n    prop1=type:group:Looks\n"
    "    prop2=type:unknownkind;id:x\n  end\n"
    "  object huge:custom\n    userprops=2000000000\n"
    "    prop3=caption:Only,;type:edit;id:only\n  end\n"
    "  object junk:custom\n    userprops=lots\n    prop1=caption:No,;type:edit;id:no\n  end\n"
    "end\n";

struct UserPropCase {
    const char16_t* Name;
    // Includes the two lines of the time block and, unlike the built-in counts, a closing "0:"
    // line. For list that is 2 + 3 = 5; for notype 2 + 1 = 3.
    int32_t Added;
    const char* Props;  // the lines after the time block
    const char* Why;
};

// A caption selects format 2 with a label before the field; without one the number and slider rows
// use format 1. In "ints", the default 2.5 with decimal:0 shows as 3, and 2.54 with decimal:1 as
// 2.5; only "tenth" has a maxvalue, so the other two stop at 100.
const UserPropCase kUserProps[] = {
    {u"list", 5, "0:#Variants? | 1:mainprop=01/C2c | 0:",
     "a list: the variants group, a check list named by its id, an empty line"},
    {u"notype", 3, "2:'Amount' amount=40/S[0..100/2]", "a prop without type adds nothing"},
    {u"slider", 3, "1:soft=0.25/S[0..100/2]",
     "no caption: a field line; no maxvalue: up to 100 with 2 decimals; the default shows"},
    {u"ints", 5, "1:whole=3/N[0..100] | 1:tenth=2.5/N[0..9] | 1:plain=7/N[0..100]",
     "decimal 0 shows whole numbers, 1 one decimal, none whole numbers"},
    {u"edit", 3, "2:'Label' words=typed/E", "an edit starts with its edit field, not default"},
    {u"combo", 3, "4:hue=1/B2", "a combo with neither value nor default starts at 1"},
    {u"buttons", 5, "0:#Directions? | 2:mainprop=0110/T2x2m | 0:",
     "a button table set up from the spec"},
    {u"group", 3, "0:#Looks", "a group caption; an unknown kind adds nothing"},
    {u"huge", 3, "2:'Only' only=/E", "a huge count visits the props present only"},
    {u"junk", 2, "", "a count that is no number counts no props"},
};

TEST(OptionBuilders, UserPropsDeclareTheirRows)
{
    TRef<TIniFile> doc = test::IniDocFromText(kUserStore);
    // The entries come from this catalogue. The TBuilderCase in the loop supplies only the tree,
    // the list and the texts; its own catalogue over the other store is not used.
    auto cat = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
    for (const UserPropCase& u : kUserProps) {
        SCOPED_TRACE(u.Why);
        TBuilderCase c;
        TEffectProp* e = cat->FindEffect(u.Name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(AddEffectOptions(e, c.List, false, c.Text, {}, {}), u.Added);
        EXPECT_EQ(Dump(c.List, 2), u.Props);
    }
}

TEST(OptionBuilders, SingleChoiceListsGetRadioItemsAndOneCell)
{
    TRef<TIniFile> doc = test::IniDocFromText(kUserStore);
    auto cat = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
    TBuilderCase list, buttons;
    AddEffectOptions(cat->FindEffect(u"list"), list.List, true, list.Text, {}, {});
    AddEffectOptions(cat->FindEffect(u"buttons"), buttons.List, true, buttons.Text, {}, {});
    EXPECT_EQ(Dump(list.List, 2), "0:#Variants? | 1:mainprop=01/C2r | 0:");
    // The value keeps both chosen cells of 0110 although the table is now single choice: building
    // the row does not rewrite what the store holds.
    EXPECT_EQ(Dump(buttons.List, 2), "0:#Directions? | 2:mainprop=0110/T2x2s | 0:");
}

TEST(OptionBuilders, FormatsFollowTheMetricsAndTheWidestCells)
{
    TBuilderCase c;
    AddEffectOptions(c.Entry(u"swap"), c.List, false, c.Text, {}, {});
    // Positions are column edges in pixels. In a row such as "cols x rows" the first field spans
    // 10 to 85, the label 85 to 105 and the second field 105 to 180, so each field is 75 wide.
    EXPECT_EQ(c.List->GetFormat(1)->Positions, (std::vector<int32_t>{10, 85, 105, 180, 190}));
    const std::vector<int32_t> f2 = c.List->GetFormat(2)->Positions;
    // An assertion and not an expectation, because the lines below index the vector.
    ASSERT_EQ(f2.size(), 3u);
    EXPECT_EQ(f2[0], 10);
    // Only a lower limit, since the exact edge depends on the measured width of the caption text.
    // The field after it has a fixed width and can be checked exactly.
    EXPECT_GT(f2[1], 20) << "after the longer caption";
    EXPECT_EQ(f2[2], f2[1] + 75);
    EXPECT_EQ(c.List->GetFormat(4)->Positions, (std::vector<int32_t>{10, 300}));
    // Format 3: the labels' column is as wide as "Distance?", at least the field width.
    const std::vector<int32_t> f3 = c.List->GetFormat(3)->Positions;
    ASSERT_EQ(f3.size(), 3u);
    EXPECT_EQ(f3[0], 10);
    EXPECT_GE(f3[1] - f3[0], 75);
    EXPECT_GE(f3[2] - f3[1], 75);
}

// A list narrower than the longer caption and a field (the slide options' transition page at
// its first size) keeps the field whole; a wide one keeps the caption whole.
TEST(OptionBuilders, ANarrowListCutsTheCaptionsNotTheTimeField)
{
    struct TCase {
        int32_t Width;
        bool CaptionWhole;
    };
    // Set by the 400 pixel case and compared against by the narrower ones, so the wide case has to
    // stay first in the list.
    int32_t whole = 0;
    for (const TCase& t : {TCase{400, true}, TCase{200, false}, TCase{160, false}}) {
        SCOPED_TRACE(t.Width);
        TBuilderCase c;
        c.List->SetBoundsRect({0, 0, t.Width, 300});
        // The constructor already set the formats up for a width of 400; they have to be computed
        // again for the new width before the rows are added.
        SetupOptionFormats(c.List, c.Text);
        AddEffectOptions(c.Entry(u"gates"), c.List, false, c.Text, {}, {});
        c.List->Realign();
        const std::vector<int32_t> f2 = c.List->GetFormat(2)->Positions;
        ASSERT_EQ(f2.size(), 3u);
        const int32_t cw = c.List->GetClientSize().Width;
        EXPECT_EQ(f2[2], f2[1] + 75);
        // Leaves a margin of 10 on the right. With a client width of 200 the field ends at 190 at
        // the latest and so starts at 115 or earlier, which is what cuts the captions.
        EXPECT_LE(f2[2], cw - 10) << "the field ends inside the list";
        EXPECT_GT(f2[1], f2[0]) << "the captions keep a column";
        if (t.CaptionWhole)
            whole = f2[1];
        else
            EXPECT_LT(f2[1], whole);
        // The time row's editor is as wide as its column.
        TOptionsProp* time = nullptr;
        // Setting stop ends the walk at the first row named time; if there is none, the pointer
        // stays null and the assertion below ends the test.
        c.List->ForEachProp([&](TOptionsProp* p, bool& stop) {
            if (p->GetName() == u"time") {
                time = p;
                stop = true;
            }
        }, true);
        ASSERT_NE(time, nullptr);
        // The column is 75 wide; the row's own margins come off, and 8 more pixels are allowed as
        // slack, so this is a lower limit and not an exact width.
        EXPECT_GE(time->Width(), 75 - time->MarginLeft - time->MarginRight - 8);
    }
}

TEST(OptionBuilders, CaptionsComeFromEffectsThenObjectsThenCommon)
{
    struct TextCase {
        const char16_t* Section;  // the one section holding the key, nil: none
        const char16_t* Want;
    };
    const TextCase cases[] = {{u"Effects", u"from Effects"},
                              {u"Objects", u"from Objects"},
                              {u"Common", u"from Common"},
                              {nullptr, u"Fallback?"}};
    for (const TextCase& t : cases) {
        // The hook answers for a single section and hands back the default elsewhere, which the
        // lookup must take as "not found" and go on. It knows the key only as "Two_words", so the
        // test also requires the space in "Two words" to become an underscore.
        ProjectBackEnd().LangText = [&](const UnicodeString& section, const UnicodeString& key,
                           const UnicodeString& def) -> UnicodeString {
            if (t.Section && section == t.Section && key == u"Two_words")
                return u"from " + section;
            return def;
        };
        EXPECT_EQ(GetEffectText(u"Two words", u"Fallback?"), UnicodeString(t.Want));
    }
    // The back end is shared by the tests in this program, and the hook holds a reference to the
    // loop's variable, so it must not stay installed. The checks in the loop are expectations,
    // which do not return early, so this line is reached even when one fails.
    ProjectBackEnd().LangText = nullptr;
}

// A centre target beside the two centre edits; the preview panel is the lower half of the
// root (screen 0,150 - 400,300) with letterbox margins of 50 pixels left and right.
struct TTargetCase {
    TTargetCase()
    {
        TOptionsLine* line = c.List->AddLine(1);
        X = line->AddProp(&CreateSliderComboProp, {}, u"40");
        Y = line->AddProp(&CreateSliderComboProp, {}, u"60");
        Target = static_cast<TOptionsProp_CenterTarget*>(line->AddProp(&CreateCenterTargetProp));
        // The first rectangle is the preview panel, which decides whether a release counts. The
        // second is the slide inside it, 300 x 150 pixels, which the coordinates are measured
        // against.
        Target->SetTargetRects({0, 150, 400, 300}, {50, 150, 350, 300});
        Target->SetCoordinateEdits(static_cast<TFrameEdit*>(X->Editor),
                                   static_cast<TFrameEdit*>(Y->Editor));
        Target->GetEvents()->Add(kCenterTargetCommitted, &Counter);
        // Kept above y = 150 so that the list does not overlap the preview. Realign then gives the
        // rows their places, which Drag needs to find the middle of the link.
        c.List->SetBoundsRect({0, 0, 400, 140});
        c.List->Realign();
    }
    // Presses in the middle of the target's link, moves to the given point and releases there. The
    // point is in screen coordinates, like the rectangles given to SetTargetRects. The left button
    // is part of the state for the press and the move, and no longer for the release.
    void Drag(TPoint to)
    {
        TFrameControl* link = Target->Editor;
        const TPoint at = link->ClientToScreen(link->Width() / 2, link->Height() / 2);
        c.Tree.Mouse(at, fkDown, 1, ssLeft);
        c.Tree.Mouse(to, fkMove, 0, ssLeft);
        c.Tree.Mouse(to, fkUp, 1, 0);
    }
    struct TCounter : TEventHandler {
        // Counts without looking at the event code; the constructor registers it for
        // kCenterTargetCommitted only.
        void HandleEvent(TRefObject*, int32_t, void*) override { ++Count; }
        int Count = 0;
    };
    TBuilderCase c;
    TOptionsProp* X = nullptr;
    TOptionsProp* Y = nullptr;
    TOptionsProp_CenterTarget* Target = nullptr;
    TCounter Counter;
};

TEST(CenterTarget, ReleaseMidSlideCommitsTheMiddle)
{
    TTargetCase t;
    EXPECT_EQ(t.Target->GetText(), u"") << "nothing committed yet";
    // (200 - 50) / 300 and (225 - 150) / 150 are both 0.5. The target's own text holds the
    // fractions, while the two edits receive percentages, hence 50.
    t.Drag({200, 225});
    EXPECT_EQ(t.Target->GetText(), u"0.5,0.5");
    EXPECT_EQ(static_cast<TFrameEdit*>(t.X->Editor)->GetText(), u"50");
    EXPECT_EQ(static_cast<TFrameEdit*>(t.Y->Editor)->GetText(), u"50");
    // One event for the whole drag: the move before the release must not commit.
    EXPECT_EQ(t.Counter.Count, 1);
    EXPECT_FALSE(t.Target->Capturing);
}

TEST(CenterTarget, TheLetterboxMarginGivesValuesPastTheSlide)
{
    TTargetCase t;
    // (20 - 50) / 300 is -0.1 and (165 - 150) / 150 is 0.1, so the edits get -10 and 10. The
    // values are not clamped to 0..100.
    t.Drag({20, 165});
    EXPECT_EQ(static_cast<TFrameEdit*>(t.X->Editor)->GetText(), u"-10");
    EXPECT_EQ(static_cast<TFrameEdit*>(t.Y->Editor)->GetText(), u"10");
    // (395 - 50) / 300 gives 115 percent; (299 - 150) / 150 is 0.993, shown as the whole number
    // 99.
    t.Drag({395, 299});
    EXPECT_EQ(static_cast<TFrameEdit*>(t.X->Editor)->GetText(), u"115");
    EXPECT_EQ(static_cast<TFrameEdit*>(t.Y->Editor)->GetText(), u"99");
}

TEST(CenterTarget, ReleaseOutsideThePreviewChangesNothing)
{
    TTargetCase t;
    // Inside the slide's range horizontally but above the panel's top edge at 150, so the edits
    // keep their starting values and no event is sent.
    t.Drag({200, 100});
    EXPECT_EQ(t.Target->GetText(), u"");
    EXPECT_EQ(static_cast<TFrameEdit*>(t.X->Editor)->GetText(), u"40");
    EXPECT_EQ(t.Counter.Count, 0);
    // The panel spans 0 to 400 with the right edge excluded, so x = 399 is the last column that
    // counts.
    t.Drag({400, 225});
    EXPECT_EQ(t.Target->GetText(), u"") << "the right edge is outside";
}

TEST(CenterTarget, AnEmptySlideAreaRelatesNothing)
{
    TTargetCase t;
    // The slide has neither width nor height while the panel keeps its size. The release point is
    // inside the panel, so only the empty slide can stop the commit.
    t.Target->SetTargetRects({0, 150, 400, 300}, {50, 150, 50, 150});
    t.Drag({200, 225});
    EXPECT_EQ(t.Target->GetText(), u"") << "no division by zero";
}

TEST(CenterTarget, ForgetsEditsThatGo)
{
    TTargetCase t;
    // The target holds pointers to both edits, so destroying one has to clear the matching pointer
    // at once; otherwise the next commit would write to a freed control.
    Free(t.X->Editor);
    EXPECT_EQ(t.Target->EditX, nullptr);
    t.Drag({200, 225});
    // The commit still goes through with one edit gone: the text carries both coordinates and the
    // remaining edit is filled.
    EXPECT_EQ(t.Target->GetText(), u"0.5,0.5");
    EXPECT_EQ(static_cast<TFrameEdit*>(t.Y->Editor)->GetText(), u"50");
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// The store the program ships: every entry builds rows and has its caption and group in the
// English texts.
TEST(ShippedStore, EveryEntryBuildsRowsAndIsCaptioned)
{
    TRef<TIniFile> store = New<TIniFile>();
    // The path is joined from adjacent string literals, so the build has to define
    // KOV_SHIPPED_TRANSITIONS as a quoted string.
    ASSERT_TRUE(store->LoadFromFile(UTF8ToUnicode(KOV_SHIPPED_TRANSITIONS "/effectstore.ini")));
    TRef<TIniFile> english = New<TIniFile>();
    ASSERT_TRUE(english->LoadFromFile(UTF8ToUnicode(KOV_SHIPPED_ENGLISH)));
    auto cat = New<TKOVEffectManager>(new TIniEffectManagerData(store.Get()));
    // Switched off before the entries are counted, so that the count and the loop run over the
    // same set.
    cat->VirtualEntries = false;
    // Keeps the test from passing without a single iteration if the store loads but yields no
    // entries.
    ASSERT_GE(cat->GetCount(), 13);
    for (int32_t i = 0; i < cat->GetCount(); ++i) {
        TEffectProp* e = cat->GetEffect(i);
        SCOPED_TRACE(UnicodeToUTF8(e->GetName()));
        for (const char16_t* key : {u"caption", u"group"}) {
            // The stored caption and group are not display texts but keys into the Effects section
            // of the English file. An empty value ends the test, since there would be nothing to
            // look up.
            const UnicodeString value = e->GetValue(key);
            ASSERT_FALSE(value.empty());
            EXPECT_FALSE(english->ReadString(u"Effects", value, u"").empty()) << UnicodeToUTF8(value);
        }
        test::TFixedTree tree;
        // No formats are set up for this list, as only the presence of rows is checked and not
        // their layout.
        TFrameOptionsList* list = CreateOptionsList(tree.Root.Get());
        AddEffectOptions(e, list, false, &GetEffectText, {}, {});
        EXPECT_GE(list->LineCount(), 2);
        bool named = false;
        // The stop flag is left alone, so the walk visits the remaining rows too; the |= keeps a
        // match from being overwritten by a later row.
        list->ForEachProp([&](TOptionsProp* row, bool&) { named |= row->GetName() == u"time"; },
                          true);
        EXPECT_TRUE(named) << "every shipped transition has its time row";
    }
}

}  // namespace
}  // namespace kov
