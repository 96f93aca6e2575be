// The options list without a window: columns, the scroll bar and wheel, deleting and staggered
// showing of lines, radio groups, captions, items; and whole pages moved to and from option
// stores over INI documents.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxFrameOptionsList.h"
#include <string>

namespace kov {
namespace {

// Sets up an options list in a fixed control tree at a chosen resolution. Tree is declared before
// List and so is ready when the constructor creates the list in it. List is a plain pointer that
// is not freed here, so it must not be used after the fixture is gone.
struct TOptionsFixture {
    explicit TOptionsFixture(float ppi = 96) : Tree(ppi)
    {
        List = CreateOptionsList(Tree.Root.Get());
    }
    TOptionsLine* CaptionLine(const UnicodeString& text)
    {
        TOptionsLine* l = List->AddLine();
        l->AddProp(&CreateCaptionProp, text);
        return l;
    }
    // Sends one wheel event directly to the list. Negative notches scroll down, positive ones up.
    void Wheel(int32_t notches)
    {
        TMouseEx m;
        m.Kind = fkWheel;
        m.WheelData.Delta = notches;
        List->MouseEvent(m);
    }
    test::TFixedTree Tree;
    TFrameOptionsList* List = nullptr;
};

TEST(OptionsList, ColumnsFollowTheFormatAndClamp)
{
    TOptionsFixture f;
    TOptionsLine* l = f.List->AddLine();
    TOptionsProp* a = l->AddProp(&CreateCaptionProp, u"first");
    TOptionsProp* b = l->AddProp(&CreateCaptionProp, u"second");
    // The first column starts at 12 and each side has a margin of 3, giving 15 to 397. The text is
    // 16 high with 4 above and below, which makes the line height of 24 checked further down.
    EXPECT_RECT(a->GetBoundsRect(), 15, 4, 400 - 3, 4 + 16) << "12 .. client width less margins";
    EXPECT_EQ(b->Width(), 0) << "no second column: nothing left";
    // A property without a column begins at the right edge, 400 + 3. Its width is cut to 0 instead
    // of going negative.
    EXPECT_EQ(b->GetPosition().X, 403);
    EXPECT_EQ(l->Height(), 24);

    TOptionsLineFormat* fm = f.List->GetFormat(1);
    // The columns are out of order on purpose, 200 before 100, to give the clamp something to
    // correct.
    fm->AddColumn(200);
    fm->AddColumn(100);
    fm->Clamp = true;
    TOptionsLine* c = f.List->AddLine(1);
    c->AddProp(&CreateCaptionProp, u"x");
    c->AddProp(&CreateCaptionProp, u"y");
    EXPECT_EQ(c->GetProp(0)->GetPosition().X, 100 + 3) << "column 0 clamped to the later 100";
    EXPECT_EQ(c->GetProp(1)->GetPosition().X, 100 + 3);
    // Column 0 now runs from 100 to 100. Less the two margins that would be -6, so the width is
    // cut to 0.
    EXPECT_EQ(c->GetProp(0)->Width(), 0);
    // A negative format index gives null, whereas format 7 in the next step needs no set-up and
    // acts as a format with no columns.
    EXPECT_EQ(f.List->GetFormat(-1), nullptr);
    TOptionsLine* none = f.List->AddLine(7);
    none->AddProp(&CreateCaptionProp, u"z");
    EXPECT_EQ(none->GetProp(0)->GetPosition().X, 3) << "a format without columns starts at 0";
    // The line has two properties, so position 5 is outside it: nothing is inserted and null comes
    // back. An editor index out of range gives null as well.
    EXPECT_EQ(l->InsertProp(5, &CreateCaptionProp), nullptr);
    EXPECT_EQ(l->GetEditor(9), nullptr);
}

TEST(OptionsList, ScrollBarOnlyWhenNeededAndTheWheelStopsAtTheTop)
{
    // Runs everything at two resolutions because the wheel step has to scale: 32 pixels at 96
    // become 32 * 144 / 96 = 48 at 144.
    for (float ppi : {96.0f, 144.0f}) {
        SCOPED_TRACE(ppi);
        TOptionsFixture f(ppi);
        // At 96, five lines of 24 need 120 of the 300 pixels, so they fit. The 40 added later
        // bring the content to 1080.
        for (int i = 0; i < 5; ++i)
            f.CaptionLine(u"short");
        EXPECT_FALSE(f.List->IsScrollBarShown());
        EXPECT_EQ(f.List->Panel->Height(), 300) << "as tall as the list";
        EXPECT_FALSE(f.List->Frame()->GetClipping());
        for (int i = 0; i < 40; ++i)
            f.CaptionLine(u"line");
        ASSERT_TRUE(f.List->IsScrollBarShown());
        // Without a range the wheel checks below would have nothing to move.
        ASSERT_GT(f.List->ScrollRange(), 0);
        EXPECT_TRUE(f.List->Frame()->GetClipping()) << "scrolled lines never draw outside";
        const int32_t notch = ppi == 96.0f ? 32 : 48;
        f.Wheel(-3);
        EXPECT_EQ(f.List->ScrollOffset(), 3 * notch);
        f.Wheel(1);
        EXPECT_EQ(f.List->ScrollOffset(), 2 * notch);
        // Five notches up from an offset of two would give a negative offset; it stops at 0.
        f.Wheel(5);
        EXPECT_EQ(f.List->ScrollOffset(), 0) << "never past the top";
        f.Wheel(-1000);
        EXPECT_EQ(f.List->ScrollOffset(), f.List->ScrollRange());
        EXPECT_FLOAT_EQ(f.List->ScrollBar->Position(), 1.0f);
        // Lines below deleted: the offset comes back to the smaller range.
        const int32_t before = f.List->ScrollOffset();
        f.List->DeleteLines(30, 100);
        // Lays the lines out again before the range and the offset are read.
        f.List->Realign(0);
        EXPECT_LT(f.List->ScrollRange(), before);
        EXPECT_EQ(f.List->ScrollOffset(), f.List->ScrollRange());
        EXPECT_EQ(f.List->LineCount(), 30);
        f.List->DeleteLines(0, 100);
        f.List->Realign(0);
        EXPECT_FALSE(f.List->IsScrollBarShown());
        EXPECT_EQ(f.List->ScrollOffset(), 0);
    }
}

TEST(OptionsList, DeletingLinesRenumbersAndTakesTheGroupBack)
{
    TOptionsFixture f;
    f.List->AddGroupCaption(u"One");
    f.CaptionLine(u"a");
    f.List->AddGroupCaption(u"Two");
    f.CaptionLine(u"b");
    f.CaptionLine(u"c");
    EXPECT_EQ(f.List->Group, 2);
    // Takes out the second group caption and line b. Line c moves from index 4 to 2 and its stored
    // Index must follow, as later calls address lines by it.
    f.List->DeleteLines(2, 3);
    EXPECT_EQ(f.List->LineCount(), 3);
    EXPECT_EQ(f.List->GetLine(2)->Index, 2);
    // The frame is created from the list, yet the line ends up under the scrolled panel, so it
    // moves with the other lines.
    TOptionsLine* own = f.List->AddLineOnFrame(f.List->CreateChildFrame());
    EXPECT_EQ(own->Index, 3);
    EXPECT_EQ(own->Parent(), f.List->Panel) << "the list's frames are the panel's";
    f.List->DeleteLines(3, 3);
    EXPECT_EQ(f.List->Group, 2) << "the last remaining line is of group 2";
    // Line c was the last of group 2. The counter stays at 2 although the lines left belong to
    // earlier groups, so it does not simply take the group of the new last line.
    f.List->DeleteLines(2, 2);
    EXPECT_EQ(f.List->Group, 2) << "none follows: the group of the last freed line";
    // A range that starts past the end and one whose end is before its start both do nothing.
    f.List->DeleteLines(5, 9);
    f.List->DeleteLines(1, 0);
    EXPECT_EQ(f.List->LineCount(), 2);
}

TEST(OptionsList, StaggeredHidingAndShowingRunOnTheClock)
{
    // Declared before the fixture, so the manual time is in place before the list is made and is
    // destroyed after it.
    test::TManualClock clock;
    TOptionsFixture f;
    for (int i = 0; i < 4; ++i)
        f.CaptionLine(u"row");
    // Four lines share 100 ms, which puts their delays at 25, 50, 75 and 100 ms from top to
    // bottom.
    f.List->AnimateLinesVisible(0, 3, false, 100);
    // Gives the state of the four lines as text, top line first, with v for visible and a dot for
    // hidden.
    auto visible = [&] {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s += f.List->GetLine(i)->GetVisible() ? 'v' : '.';
        return s;
    };
    // Time moves only through the clock, and lines change only when updates are processed, so
    // every step below needs both calls.
    f.Tree.Device->ProcessUpdates();
    EXPECT_EQ(visible(), "vvvv");
    clock.Advance(25);
    f.Tree.Device->ProcessUpdates();
    EXPECT_EQ(visible(), "vvvv") << "a delay of 25 ms has not passed at 25";
    clock.Advance(1);
    f.Tree.Device->ProcessUpdates();
    EXPECT_EQ(visible(), ".vvv") << "hiding starts at the top";
    // A hidden line takes no space: the second line has moved up to the top.
    EXPECT_EQ(f.List->GetLine(1)->GetPosition().Y, 0);
    // The time is now 76 ms, past the third delay of 75 but not the fourth of 100.
    clock.Advance(50);
    f.Tree.Device->ProcessUpdates();
    EXPECT_EQ(visible(), "...v");
    clock.Advance(50);
    f.Tree.Device->ProcessUpdates();
    EXPECT_EQ(visible(), "....");

    // 40 ms over four lines is 10 ms each, counted from the bottom line this time. At 11 ms only
    // the last line is back, at 41 ms all are.
    f.List->AnimateLinesVisible(0, 3, true, 40);
    clock.Advance(11);
    f.Tree.Device->ProcessUpdates();
    EXPECT_EQ(visible(), "...v") << "showing starts at the bottom";
    clock.Advance(30);
    f.Tree.Device->ProcessUpdates();
    EXPECT_EQ(visible(), "vvvv");
    // Without a duration the lines change inside the call, with no need to process updates.
    f.List->AnimateLinesVisible(1, 2, false, 0);
    EXPECT_EQ(visible(), "v..v") << "no duration: at once";
}

TEST(OptionsList, RadioRowsOfOneGroupAreExclusiveAcrossLines)
{
    TOptionsFixture f;
    f.List->NewGroup();
    TOptionsProp* rows[3] = {};
    for (int i = 0; i < 6; ++i) {
        TOptionsLine* l = f.List->AddLine();
        if (i == 3 || i == 5)
            rows[i == 3 ? 0 : 1] = l->AddProp(&test::CreateRadioProxy, u"choice");
        else
            l->AddProp(&CreateCaptionProp, u"text");
    }
    f.List->NewGroup();
    rows[2] = f.List->AddLine()->AddProp(&test::CreateRadioProxy, u"other group");
    // rows[1] is set last. It has to clear rows[0] of its own group, while rows[2], set in
    // between, must stay on.
    rows[0]->SetBool(true);
    rows[2]->SetBool(true);
    rows[1]->SetBool(true);
    EXPECT_EQ(rows[0]->GetText(), u"0");
    EXPECT_EQ(rows[1]->GetText(), u"1");
    EXPECT_EQ(rows[2]->GetText(), u"1") << "another group is untouched";
}

TEST(OptionsList, CaptionsSpacersAndItemRows)
{
    TOptionsFixture f;
    TOptionsLine* l = f.List->AddLine();
    TOptionsProp* cap = l->AddProp(&CreateCaptionProp, u"&Save && exit");
    // A single ampersand marks a shortcut letter and is dropped; a doubled one stands for a real
    // ampersand.
    EXPECT_EQ(cap->GetCaption(), u"Save & exit");
    // Left empty on purpose: the spacer is put in only when the next AddLine call finds this line
    // without properties.
    TOptionsLine* empty = f.List->AddLine();
    f.List->AddLine();
    ASSERT_EQ(empty->PropCount(), 1) << "an empty line gets a spacer when the next comes";
    EXPECT_EQ(empty->GetProp(0)->Height(), 8);
    EXPECT_FALSE(empty->GetProp(0)->IsValueEditor());

    TOptionsProp* items = f.List->AddLine()->AddProp(&test::CreateTextProxy);
    items->SetItems(u"Low,Medium,High");
    // The match ignores case. The editor underneath holds the index, "1", while the property's
    // GetText translates it back to the item as listed.
    items->SetText(u"medium");
    EXPECT_EQ(static_cast<TFrameCaption*>(items->GetEditor())->GetText(), u"1");
    EXPECT_EQ(items->GetText(), u"Medium");
    EXPECT_EQ(items->GetInt(), 0) << "the shown text is no number";
    // Neither an item nor the index of one of the three items, so the text passes through as it is
    // and can be read as a number.
    items->SetText(u"7");
    EXPECT_EQ(items->GetText(), u"7");
    EXPECT_EQ(items->GetInt(), 7);
    // The name is set on the property but reaches its editor, which is what the list finds by it.
    items->SetEditorName(u"level");
    EXPECT_EQ(f.List->FindControl(u"level"), items->GetEditor());

    // A group caption: the rule after the caption text, in the dialog line colour.
    TOptionsLine* g = f.List->AddGroupCaption(u"Group");
    TOptionsProp* gp = g->GetProp(0);
    ASSERT_NE(gp->Separator, nullptr);
    EXPECT_EQ(gp->Separator->GetColor(), 0xFFD5DFE5u);
    // Five letters at 7 pixels each and a gap of 6 put the rule at 41. Its height is half of the
    // 16 pixel text, 8.
    EXPECT_EQ(gp->Separator->GetPosition().X, 5 * 7 + 6);
    EXPECT_EQ(gp->Separator->GetPosition().Y, 16 / 2);
    // A group caption has 13 pixels above and below its text, 42 in all, against 24 for an
    // ordinary line.
    EXPECT_EQ(g->Height(), 13 + 16 + 13);
}

TEST(OptionsList, ForEachPropVisitsValueRowsInOrderAndStops)
{
    TOptionsFixture f;
    TOptionsLine* l = f.List->AddLine();
    l->AddProp(&CreateCaptionProp, u"label");
    l->AddProp(&test::CreateCheckProxy, u"a");
    f.List->AddLine()->AddProp(&test::CreateCheckProxy, u"b");
    std::vector<UnicodeString> seen;
    // With the last argument true only value editors are visited, so the label is skipped. The
    // result is true because the walk reached the end.
    EXPECT_TRUE(f.List->ForEachProp(
        [&](TOptionsProp* p, bool&) { seen.push_back(p->GetCaption()); }, true));
    EXPECT_EQ(seen, (std::vector<UnicodeString>{u"a", u"b"}));
    int visits = 0;
    // Sets stop on the second visit. The caption counts this time, and the result is false because
    // the walk was broken off.
    EXPECT_FALSE(f.List->ForEachProp([&](TOptionsProp*, bool& stop) { stop = ++visits == 2; },
                                     false));
    EXPECT_EQ(visits, 2);
    // A missing callback gives false at once.
    EXPECT_FALSE(f.List->ForEachProp(nullptr, false));
}

// --- option stores over pages ------------------------------------------------------------------

TEST(OptionPages, ThreeRadioRowsOverOneKeyLoadAndSaveBack)
{
    TOptionsFixture f;
    // Each spec is section, key and default, divided by colons. The part after the equals sign is
    // the value for which the row is on, so the first row stands for 0 and is on by default.
    const char16_t* specs[] = {u"::bstyle=0:1", u"::bstyle=1", u"::bstyle=2"};
    TOptionsProp* rows[3];
    for (int i = 0; i < 3; ++i)
        rows[i] = f.List->AddLine()->AddProp(&test::CreateRadioProxy, u"style")->SetName(specs[i]);
    auto doc = test::IniFromText("[Main]\nbstyle=2\nother=x\n");
    auto store = New<TItemOptionsStore>();
    store->List = TIniFile::FindSection(doc.Get(), u"Main");
    store->LoadOptions(*f.List);
    // The stored 2 switches on only the third row; the texts joined in row order read 001.
    EXPECT_EQ(rows[0]->GetText() + rows[1]->GetText() + rows[2]->GetText(), u"001");
    EXPECT_FALSE(store->IsModified(*f.List));
    // Switching this row on also clears the third, so just one row has a value to write and the
    // key becomes 1.
    rows[1]->SetBool(true);
    EXPECT_TRUE(store->IsModified(*f.List));
    store->SaveOptions(*f.List);
    EXPECT_EQ(doc->ReadString(u"Main", u"bstyle", u""), u"1");
    EXPECT_FALSE(store->IsModified(*f.List));

    auto empty = test::IniFromText("[Main]\nbstyle=\n");
    store->List = TIniFile::FindSection(empty.Get(), u"Main");
    // Only the first spec carries a default of 1. The two others have none and stay off, which
    // gives 100.
    store->LoadOptions(*f.List);
    EXPECT_EQ(rows[0]->GetText() + rows[1]->GetText() + rows[2]->GetText(), u"100")
        << "an empty key: each row's own default";
}

TEST(OptionPages, SavedPageChangesOnlyTheEditedKeys)
{
    const std::string text =
        "; settings\n[Main]\nsav_autosave=1\nsav_autosaveminutes=7\nname=Show one\n"
        "[Options]\nSynchScroll=0\nAppearance=2\nkeep=\\n escaped\n";
    auto doc = test::IniFromText(text);
    // Taken from the document after parsing, not from the input text, so later comparisons see
    // changes made by saving and not differences in how the document writes itself.
    const std::string original = test::IniText(doc.Get());
    TOptionsFixture f;
    TOptionsProp* save = f.List->AddLine()->AddProp(&test::CreateCheckProxy, u"Autosave");
    save->SetName(u":Main:sav_autosave:0");
    TOptionsProp* minutes = f.List->AddLine()->AddProp(&test::CreateTextProxy);
    minutes->SetName(u":Main:sav_autosaveminutes:7");
    TOptionsProp* name = f.List->AddLine()->AddProp(&test::CreateTextProxy);
    name->SetName(u":Main:name:");
    TOptionsProp* synch = f.List->AddLine()->AddProp(&test::CreateCheckProxy, u"Synch");
    // The default is 1 while the file holds 0: if an untouched save wrote the default, the
    // comparison below would fail.
    synch->SetName(u":Options:SynchScroll:1");
    TOptionsProp* keep = f.List->AddLine()->AddProp(&test::CreateTextProxy);
    keep->SetName(u":Options:keep:");
    // Loading, comparing and saving must all pass over a row without a name.
    f.List->AddLine()->AddProp(&test::CreateTextProxy);  // bound to nothing

    auto store = New<TIniOptionsStore>();
    store->Ini = doc.Get();
    store->LoadOptions(*f.List);
    // The value is a backslash and an n, two characters, and must not turn into a line break on
    // the way.
    EXPECT_EQ(keep->GetText(), u"\\n escaped") << "values travel raw";
    EXPECT_FALSE(store->IsModified(*f.List));
    store->SaveOptions(*f.List);
    EXPECT_EQ(test::IniText(doc.Get()), original) << "saving what was loaded changes nothing";

    minutes->SetText(u"15");
    EXPECT_TRUE(store->IsModified(*f.List));
    store->SaveOptions(*f.List);
    std::string want = original;
    // The search text is 21 characters long. Everything else must match byte for byte, the comment
    // line included.
    want.replace(want.find("sav_autosaveminutes=7"), 21, "sav_autosaveminutes=15");
    EXPECT_EQ(test::IniText(doc.Get()), want);

    // A line break pasted into an edit stays on the key's line.
    name->SetText(u"a\r\nb\rc\nd\x01" u"e\\t");
    // The store cleans the text on saving: a carriage return with line feed, or either alone,
    // becomes one space, and the control character is dropped. The backslash and t are ordinary
    // characters and stay.
    store->SaveOptions(*f.List);
    EXPECT_EQ(doc->ReadString(u"Main", u"name", u""), u"a b c de\\t");
    // Parsing the written text again must give the same number of entries; a line break that got
    // through would have split the value into an extra line.
    auto again = test::IniFromText(test::IniText(doc.Get()));
    EXPECT_EQ(TIniFile::FindSection(again.Get(), u"Main")->Count(),
              TIniFile::FindSection(doc.Get(), u"Main")->Count());
}

TEST(OptionPages, KeySpecDefaults)
{
    struct TDefaultCase {
        const char16_t* Spec;
        const char* Want;
    };
    // A default needs the leading colon and no more than three parts. So "Main:key:7" and
    // ":a:b:c:d" both give an empty default, just like a spec that ends after the key. The last
    // case expects its text as UTF-8 bytes.
    const TDefaultCase cases[] = {
        {u":Main:sav_autosaveminutes:7", "7"}, {u"::bstyle=0:1", "1"}, {u"::opt_scrfn:", ""},
        {u":Options:SynchScroll", ""},         {u"Main:key:7", ""},     {u":a:b:c:d", ""},
        {u":Main:name:Grün", "Gr\xc3\xbcn"},
    };
    for (const TDefaultCase& c : cases)
        EXPECT_EQ(GetKeySpecDefault(c.Spec), c.Want) << std::string(c.Want);
}

}  // namespace
}  // namespace kov
