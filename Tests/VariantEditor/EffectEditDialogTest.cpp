// The transition editor dialog over a fixture catalogue, its modal run and the object editor
// replaced by recording doubles: which runs open the editor, what each variant type stores in
// the entry, groups, the design time handed to the editor and slides passed through the
// clipboard text.
#include "BackgroundRows.h"
#include "ClipbrdTestScope.h"
#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "KovProject.h"
#include "TransitionEditorSeam.h"
#include "kovEffectEditDlg.h"
#include "kovEffectTypeHelpers.h"
#include "qxClipbrd.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kov {
namespace {

// Drives the transition editor dialog without a window on the screen. A TDialogCase builds a
// catalogue from this text and a dialog set up with groups and stores; Run executes the dialog on
// an entry and calls a function in place of the modal run, whose result is the OK or Cancel
// answer. Changes are made to working copies inside that function, and the tests then read the
// catalogue to see what was stored. A slide lives in its own section, named "effect_" plus the
// slide's name. Where the slide editor would open, a TEditorDouble must exist before the dialog
// runs.
constexpr std::string_view kDialogCatalogue =
    "[Main]\n"
    "time=2000\n"
    "object TheEffect:AnEffect\n"
    "  object mine:custom\n    key=checked\n    caption=Mine\n    group=GroupCustom\n"
    "    checked=1\n    time=1500\n  end\n"
    "  object nokey:custom\n    caption=Broken\n  end\n"
    "  object timed:custom\n    key=checked\n    caption=Timed\n  end\n"
    "end\n"
    "[effect_mine]\nCustomEffTime=3000\nobject Pic:Image\n  x=1\nend\n"
    "[effect_timed]\nCustomEffTime=4000\n";

// The object editor, recorded: the design time of every opened project; it marks the slide.
std::string DocText(TIniFile* doc)
{
    // Writes out the whole document, so two snapshots compare every section and key and not only
    // those a test thinks of.
    TByteString bytes;
    doc->SaveToEscapedText(bytes);
    return std::string(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Length()));
}

// The transition editor's seam with a slide editor that notes the design time and marks the
// slide.
struct TEditorDouble {
    // Declared before Seam, so the list exists for as long as the handler that writes to it
    // through this.
    std::vector<UnicodeString> Times;
    TSeamScope<TTransitionEditorSeam> Seam{
        TransitionEditorSeam(),
        {.EditSlide = [this](TKovProject* project, const UnicodeString&, TFormServices*) {
             // Reads the design time from the slide the dialog has prepared, then leaves the
             // EditedHere mark, by which a test can follow the slide back into the catalogue.
             // Returning true reports the edit as accepted.
             TIniSection* slide = project->Slides->GetItem(0)->GetSection();
             Times.push_back(TIniItem::GetValue(TIniList::FindKey(slide, u"CustomEffTime")));
             TIniList::WriteString(slide, u"EditedHere", u"1");
             return true;
         }}};
};

struct TDialogCase {
    TDialogCase() : Doc(test::IniDocFromText(kDialogCatalogue))
    {
        Cat = New<TKOVEffectManager>(new TIniEffectManagerData(Doc.Get()));
        // The width given here is the one a slide gets as opt_scr_width when it is edited.
        Dlg = New<TKOVNewEffectDlg>(Tree.Root.Get(), true, 1920, 1080);
        Dlg->Setup(true, false);
        // The order of the keys gives each group its index: GroupOther is 1, the same index as its
        // text in GroupTexts.
        Dlg->SetGroups(u"GroupCustom,GroupOther");
        Dlg->SetStores(u"EffStore_User,EffStore_Project");
    }
    TEffectProp* Entry(const char16_t* name) { return Cat->FindEffect(name); }
    std::string Value(const char16_t* entry, const char16_t* key)
    {
        TIniItem* item = Entry(entry)->FindValueItem(key, false);
        return item ? UnicodeToUTF8(TIniItem::GetValue(item)) : "<none>";
    }
    // A row by its control name ("editname"), or a background row by the key spec it edits.
    TOptionsProp* Row(const char16_t* name)
    {
        // Background rows are bound to keys and have no control name to search for, so names
        // starting with "::" take another way. They are found only while the dialog has its
        // background block.
        if (std::u16string_view(name).starts_with(u"::"))
            return test::BackgroundRow(Dlg->Background.Get(), name);
        return dynamic_cast<TOptionsProp*>(Dlg->List->FindControl(name));
    }
    // Runs the dialog on entry; during the modal run, act does what the user does.
    bool Run(const char16_t* entry, const std::function<bool()>& act)
    {
        // The store number that Execute takes by reference is not looked at in these tests.
        int32_t store = 0;
        return Dlg->Execute(Entry(entry), 2000, store, act);
    }
    test::TFixedTree Tree;
    TRef<TIniFile> Doc;
    TRef<TKOVEffectManager> Cat;
    TRef<TKOVNewEffectDlg> Dlg;
};

TEST(EffectEditDialog, OnlyASingleSlideCreatedWithOkOpensTheEditor)
{
    struct OpenCase { int32_t Type; bool Ok; bool New; size_t Opened; };
    // Each of the last four cases changes one condition of the first, so a failure points to the
    // condition that was ignored.
    constexpr OpenCase kCases[] = {
        {0, true, true, 1},   // create, single: the editor opens on the new slide
        {1, true, true, 0},   // a list
        {2, true, true, 0},   // a button table
        {0, false, true, 0},  // cancelled
        {0, true, false, 0},  // settings of a transition that has its slide
    };
    for (const OpenCase& k : kCases) {
        SCOPED_TRACE(k.Type);
        // The double comes before the dialog's case, so the replaced editor is in place for the
        // dialog's whole life.
        TEditorDouble editor;
        TDialogCase c;
        c.Dlg->Setup(k.New, k.New);
        // A new transition starts from an entry just added to the catalogue, while the settings
        // case works on one that already has a slide.
        TEffectProp* entry = k.New ? c.Cat->AddCustomEffect() : c.Entry(u"mine");
        int32_t store = 0;
        const bool ok = c.Dlg->Execute(entry, 2000, store, [&] {
            c.Dlg->SetVariantType(k.Type);
            return k.Ok;
        });
        EXPECT_EQ(ok, k.Ok);
        EXPECT_EQ(editor.Times.size(), k.Opened);
    }
}

TEST(EffectEditDialog, AnEntryWithoutKeyOrACancelLeavesTheEntryAsItWas)
{
    TDialogCase c;
    const std::string before = DocText(c.Doc.Get());
    bool ran = false;
    // The assignment is intended: it notes that the modal run was reached and answers OK. For an
    // entry without a key, Execute has to return before that.
    EXPECT_FALSE(c.Run(u"nokey", [&] { return ran = true; }));
    EXPECT_FALSE(ran) << "no dialog for an entry without key";
    // The type and the name are both changed before the cancel, so unchanged text shows that the
    // dialog works on copies until OK.
    EXPECT_FALSE(c.Run(u"mine", [&] {
        c.Dlg->SetVariantType(2);
        c.Row(u"editname")->SetText(u"Changed");
        return false;
    }));
    EXPECT_EQ(DocText(c.Doc.Get()), before);
}

TEST(EffectEditDialog, AThreeItemListStoresOneHotSlideKeys)
{
    TDialogCase c;
    ASSERT_TRUE(c.Run(u"mine", [&] {
        c.Dlg->SetVariantType(1);
        // A list starts with one item, so two calls make three.
        c.Dlg->ListBlock->New();
        c.Dlg->ListBlock->New();
        return true;
    }));
    EXPECT_EQ(c.Value(u"mine", u"key"), "mainprop");
    EXPECT_EQ(c.Value(u"mine", u"sectionfield"), "mainprop");
    // One digit for each variant. A slide key carries the same digits with a single 1 at its
    // variant's place, so the second of three is slide_010.
    EXPECT_EQ(c.Value(u"mine", u"mainprop"), "000");
    EXPECT_EQ(c.Value(u"mine", u"checked"), "<none>") << "checked is not kept for a list";
    // Only the beginning is compared, because the item names that follow are generated.
    EXPECT_EQ(c.Value(u"mine", u"prop1").rfind("id:mainprop;type:list;items:", 0), 0u);
    std::vector<std::string> names;
    for (const char16_t* flags : {u"slide_100", u"slide_010", u"slide_001"}) {
        names.push_back(c.Value(u"mine", flags));
        EXPECT_NE(names.back(), "<none>") << UnicodeToUTF8(flags);
        // The flag key holds just the slide's name; the slide itself must stand in the section
        // built from that name.
        EXPECT_TRUE(TIniFile::FindSection(c.Doc.Get(), u"effect_" + UTF8ToUnicode(names.back())))
            << "each variant has its slide in the catalogue";
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);
    EXPECT_EQ(c.Entry(u"mine")->GetVariantCount(), 3);
}

TEST(EffectEditDialog, ASingleSlideIsStoredUnderTheEntrysName)
{
    TDialogCase c;
    // A button transition first, then back to one slide.
    ASSERT_TRUE(c.Run(u"mine", [&] { c.Dlg->SetVariantType(2); return true; }));
    ASSERT_EQ(c.Value(u"mine", u"key"), "mainprop");
    // A new dialog knows nothing of the first run, so the button type seen below can only have
    // been read from the entry.
    c.Dlg = New<TKOVNewEffectDlg>(c.Tree.Root.Get(), true, 1920, 1080);
    c.Dlg->Setup(false, false);
    ASSERT_TRUE(c.Run(u"mine", [&] {
        EXPECT_EQ(c.Dlg->VariantType, 2) << "the stored button table is read back";
        c.Dlg->SetVariantType(0);
        return true;
    }));
    // Going back to one slide restores the plain form, with checked as the key and slide_1 naming
    // the slide after the entry. The keys of the button table must go, or the entry would describe
    // two types at once.
    EXPECT_EQ(c.Value(u"mine", u"key"), "checked");
    EXPECT_EQ(c.Value(u"mine", u"slide_1"), "mine");
    EXPECT_EQ(c.Value(u"mine", u"mainprop"), "<none>");
    EXPECT_EQ(c.Value(u"mine", u"prop1"), "<none>");
    EXPECT_EQ(TIniItem::GetValue(TIniList::FindKey(c.Entry(u"mine")->Obj, u"time")), u"1500")
        << "kept";
}

TEST(EffectEditDialog, TypedGroupsAreStoredAsTypedChosenOnesAsTheirKey)
{
    struct GroupCase { const char16_t* Typed; const char* Stored; };
    const GroupCase kCases[] = {
        {u"My own group", "My own group"},
        {u"GroupOther", "GroupOther"},  // without a language file a key shows as itself
        {u"", "GroupCustom"},            // empty keeps the entry's group
    };
    for (const GroupCase& g : kCases) {
        SCOPED_TRACE(UnicodeToUTF8(g.Typed));
        TDialogCase c;
        // Gives the second group a text that differs from its key. Choosing that text has to store
        // GroupOther, while text that matches no group is stored as typed.
        c.Dlg->GroupTexts[1] = u"Other transitions";  // as a language file would show it
        // The table holds the expected key, and what goes into the edit is the text shown for it.
        // Comparing with a string object compares the characters and not the pointers.
        const std::u16string typed =
            g.Typed == std::u16string(u"GroupOther") ? u"Other transitions" : g.Typed;
        ASSERT_TRUE(c.Run(u"mine", [&] {
            c.Row(u"editgroup")->SetText(typed.c_str());
            return true;
        }));
        EXPECT_EQ(c.Value(u"mine", u"group"), g.Stored);
    }
}

TEST(EffectEditDialog, TheDesignTimeFromTheEditElseTheSlideElse2000)
{
    struct TimeCase { const char16_t* Entry; const char16_t* Typed; const char* Editor; };
    // The edit takes seconds and the slide stores milliseconds: "2.5" becomes 2.5 * 1000 = 2500.
    // With nothing usable typed, the 3000 from the slide's section counts.
    const TimeCase kCases[] = {
        {u"mine", u"2.5", "2500"},
        {u"mine", u"", "3000"},     // the slide's own design time
        {u"mine", u"abc", "3000"},  // no number changes nothing
        {u"nokeyslide", u"", "2000"},
    };
    for (const TimeCase& t : kCases) {
        SCOPED_TRACE(UnicodeToUTF8(t.Typed));
        TEditorDouble editor;
        TDialogCase c;
        TEffectProp* entry = c.Entry(u"mine");
        // "nokeyslide" is not an entry of the catalogue; it marks the case in which the slide of
        // mine is emptied first, so that no design time is left in it.
        const bool bare = t.Entry == std::u16string(u"nokeyslide");
        ASSERT_TRUE(c.Run(u"mine", [&] {
            c.Dlg->SetVariantType(0);
            if (bare)
                c.Dlg->WorkingSlide(u"mine", true)->Clear();
            c.Row(u"edittime")->SetText(t.Typed);
            // Clears a time that setting the text may already have produced. The change event then
            // makes the dialog read the edit again, so the result comes from the typed text alone.
            c.Dlg->DesignTime = 0;
            if (TFrameControl* edit = c.Row(u"edittime")->GetEditor())
                c.Dlg->HandleEvent(edit, fcChange, nullptr);
            c.Dlg->EditSlide(u"mine");
            return true;
        }));
        ASSERT_EQ(editor.Times.size(), 1u);
        EXPECT_EQ(UnicodeToUTF8(editor.Times[0]), t.Editor);
        (void)entry;
    }
}

TEST(EffectEditDialog, TheEditedSlideReachesTheEntry)
{
    TEditorDouble editor;
    TDialogCase c;
    ASSERT_TRUE(c.Run(u"mine", [&] {
        c.Dlg->SetVariantType(0);
        c.Dlg->EditSlide(u"mine");
        return true;
    }));
    // The mark was made on the project handed to the editor. Finding it here shows that the slide
    // came back into the working copy and was stored with OK.
    EXPECT_EQ(c.Doc->ReadString(u"effect_mine", u"EditedHere", u""), u"1");
    EXPECT_EQ(c.Doc->ReadString(u"effect_mine", u"opt_scr_width", u""), u"1920");
}

TEST(EffectEditDialog, ACellsSlideIsCopiedAndPastedThroughTheClipboardText)
{
    // Replaces the system's clipboard for this test, so it neither depends on what was copied
    // before nor changes it.
    test::TClipbrdScope clip(New<TProcessClipbrd>());
    TDialogCase c;
    ASSERT_TRUE(c.Run(u"mine", [&] {
        c.Dlg->SetVariantType(2);
        TEffectButtonTypeHelper* b = c.Dlg->ButtonBlock.Get();
        // Cells 1 and 5 are the up and left variants of the default button table.
        const UnicodeString up = b->GetCellName(1), left = b->GetCellName(5);
        TIniList* source = c.Dlg->WorkingSlide(up, true);
        TIniList::WriteString(source, u"Marked", u"yes");
        b->ApplyChoice(1, icmCopy);
        // The first line of the clipboard text says what it holds; the slide's own text comes
        // after it.
        EXPECT_EQ(UnicodeToUTF8(Clipbrd()->GetText()).rfind("effsection\r\n", 0), 0u);
        b->ApplyChoice(5, icmPaste);
        // The mark was set only on the slide of the up cell, so it can have reached the left one
        // only through the copy and the paste.
        EXPECT_EQ(TIniItem::GetValue(TIniList::FindKey(c.Dlg->WorkingSlide(left, false), u"Marked")),
                  u"yes");
        return true;
    }));
    EXPECT_EQ(c.Value(u"mine", u"mainprop"), "0000");
    // Left is the second of the four variants in table order, which gives the digits 0100.
    const std::string left = c.Value(u"mine", u"slide_0100");
    EXPECT_EQ(c.Doc->ReadString(u"effect_" + UTF8ToUnicode(left), u"Marked", u""), u"yes");
}

TEST(EffectEditDialog, SwitchingTheVariantTypeKeepsBackgroundChanges)
{
    TDialogCase c;
    ASSERT_TRUE(c.Run(u"mine", [&] {
        c.Dlg->SetVariantType(1);
        // The rows are looked up again after each switch, because a switch deletes the old ones
        // and builds new ones.
        c.Row(u"::bstyle=1")->SetText(u"1");
        c.Row(u"::bcolor:0")->SetText(u"4210752");
        c.Dlg->SetVariantType(2);
        c.Dlg->SetVariantType(0);
        EXPECT_EQ(c.Row(u"::bcolor:0")->GetText(), u"4210752");
        return true;
    }));
    // After OK the changes must also have left the working copy and stand in the catalogue's
    // entry.
    EXPECT_EQ(c.Value(u"mine", u"bstyle"), "1");
    EXPECT_EQ(c.Value(u"mine", u"bcolor"), "4210752");
}

}  // namespace
}  // namespace kov
