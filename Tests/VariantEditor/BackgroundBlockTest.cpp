// The background block of the transition editor dialog over a fixture catalogue: the store's
// key rules, the rows loaded from and saved to a transition entry, and background changes kept
// across a switch of the variant type.
#include "BackgroundRows.h"
#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "KovColorOptions.h"
#include "KovSlideEffect.h"
#include "kovEffectCustomize.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// Runs the editor's background block without the dialog: a TCustomizeCase parses this text into a
// catalogue, and a test binds the block to one entry with Init, builds its rows with Show, and
// then reads rows or saves into another entry. Init must come before Show, and the rows can be
// looked up only while the block has its Background list. The entry plain has no background keys,
// styled holds a gradient, clear is transparent and target starts empty to receive what is saved.
// The store test writes to an entry directly, without the block's rows.
constexpr std::string_view kCatalogue =
    "[Main]\n"
    "object TheEffect:AnEffect\n"
    "  object plain:custom\n    time=2000\n  end\n"
    "  object styled:custom\n    bstyle=3\n    bcolor1=255\n    bcolor2=65280\n"
    "    bcolorStyle=2\n    TransparentBg=0\n  end\n"
    "  object target:custom\n  end\n"
    "  object clear:custom\n    TransparentBg=1\n  end\n"
    "end\n";

struct TCustomizeCase {
    TCustomizeCase() : Doc(test::IniDocFromText(kCatalogue))
    {
        Cat = New<TKOVEffectManager>(new TIniEffectManagerData(Doc.Get()));
        List = CreateOptionsList(Tree.Root.Get());
        List->SetBoundsRect({0, 0, 400, 300});
        List->GetFormat(2)->AddColumn(240);
        Block = New<TEffectCustomizeHelper>(List);
    }
    TEffectProp* Entry(const char16_t* name) { return Cat->FindEffect(name); }
    TOptionsProp* Row(const char16_t* spec)
    {
        // The lookup cuts the spec at the colon after the key, so "::bcolor1:16711680" is matched
        // as "bcolor1". The default in the spec does not influence which row is found.
        TOptionsProp* row = test::BackgroundRow(Block.Get(), spec);
        EXPECT_TRUE(row) << "no row edits " << UnicodeToUTF8(spec);
        return row;
    }
    std::string Value(const char16_t* entry, const char16_t* key)
    {
        TIniItem* item = Entry(entry)->FindValueItem(key, false);
        return item ? UnicodeToUTF8(TIniItem::GetValue(item)) : "<none>";
    }
    // The order of these members matters: Doc is ready before the constructor body wraps it in the
    // manager, and on destruction Block goes first, while the catalogue and the tree that holds
    // List still exist.
    test::TFixedTree Tree;
    TRef<TIniFile> Doc;
    TRef<TKOVEffectManager> Cat;
    TFrameOptionsList* List = nullptr;
    TRef<TEffectCustomizeHelper> Block;
};

TEST(EffectOptionsStore, AspectRatioIsNeverWrittenAndCoverModeAlwaysOne)
{
    TCustomizeCase c;
    TEffectOptionsStore store;
    store.Entry = c.Entry(u"target");
    struct WriteCase { const char16_t* Spec; const char16_t* Value; const char16_t* Key; const char* Stored; };
    // The cases share one entry and run in order. A spec with "=" is a radio: checking
    // "::bstyle=2" stores 2, the part after "=", not the 1 written to it. The next case unchecks
    // "::bstyle=3" and must leave that 2 in place. If unchecking wrote something, the result would
    // depend on the order in which the radios of a group are saved.
    constexpr WriteCase kCases[] = {
        {u"::AspectRatio:0", u"1.5", u"AspectRatio", "<none>"},
        {u":Section:CoverMode:0", u"0", u"CoverMode", "1"},
        {u"::bsize:100", u"55.5", u"bsize", "55.5"},
        {u"::bstyle=2", u"1", u"bstyle", "2"},
        {u"::bstyle=3", u"0", u"bstyle", "2"},  // an unchecked radio writes nothing
    };
    for (const WriteCase& w : kCases) {
        SCOPED_TRACE(UnicodeToUTF8(w.Spec));
        store.WriteValue(w.Spec, w.Value);
        EXPECT_EQ(c.Value(u"target", w.Key), w.Stored);
    }
    EXPECT_EQ(store.ReadValue(u"::bsize:100"), u"55.5");
    EXPECT_EQ(store.ReadValue(u"::bcolor:0"), u"0") << "a missing key reads its default";
    // Without an entry the store still answers reads with the default at the end of the spec, here
    // 7.
    store.Entry = nullptr;
    EXPECT_EQ(store.ReadValue(u"::bsize:7"), u"7");
    store.WriteValue(u"::bsize:7", u"8");  // nothing to write to, nothing fails
}

TEST(BackgroundBlock, ATransitionWithoutBackgroundKeysShowsFadeFromTheSlides)
{
    TCustomizeCase c;
    // plain has no bstyle, so the rows show defaults: choice 4, from the slide, is checked, and
    // CustomEffBg shows 3.
    c.Block->Init(c.Entry(u"plain"));
    c.Block->Show();
    ASSERT_TRUE(c.Block->Background);
    EXPECT_EQ(c.Row(u"::bstyle=4:1")->GetText(), u"1");
    EXPECT_EQ(c.Row(u"::bstyle=1")->GetText(), u"0");
    EXPECT_EQ(c.Row(u"::CustomEffBg:3")->GetText(), u"3");
    EXPECT_TRUE(c.Block->Background->DetailLines[bglFromSlide]->GetVisible());
    EXPECT_EQ(c.Row(u"::TransparentBg:0")->GetText(), u"0")
        << "the slides keep their backgrounds, as the transition draws it";
    // Saving goes to another entry than the bound one. The defaults on show become stored keys
    // there, so target gets bstyle 4 although plain never had the key.
    c.Block->SaveTo(c.Entry(u"target"));
    EXPECT_EQ(c.Value(u"target", u"bstyle"), "4");
    EXPECT_EQ(c.Value(u"target", u"CustomEffBg"), "3");
    EXPECT_EQ(c.Value(u"target", u"TransparentBg"), "0");
    EXPECT_EQ(c.Value(u"target", u"AspectRatio"), "<none>");
    EXPECT_EQ(c.Value(u"plain", u"bstyle"), "<none>") << "the bound entry is left alone";
}

TEST(BackgroundBlock, AStoredGradientLoadsIntoItsRows)
{
    TCustomizeCase c;
    c.Block->Init(c.Entry(u"styled"));
    c.Block->Show();
    EXPECT_EQ(c.Row(u"::bstyle=3")->GetText(), u"1");
    EXPECT_EQ(c.Row(u"::bstyle=4:1")->GetText(), u"0");
    // The stored 255 must win over the row's default of 16711680; the same holds for bcolor2,
    // where 65280 replaces 0.
    EXPECT_EQ(c.Row(u"::bcolor1:16711680")->GetText(), u"255");
    EXPECT_EQ(c.Row(u"::bcolor2:0")->GetText(), u"65280");
    EXPECT_EQ(c.Row(u"::bcolorStyle:1")->GetText(), u"2");
    EXPECT_EQ(c.Row(u"::TransparentBg:0")->GetText(), u"0");
    EXPECT_TRUE(c.Block->Background->DetailLines[bglGradient]->GetVisible());
    EXPECT_FALSE(c.Block->Background->DetailLines[bglFromSlide]->GetVisible());
}

// What the check box shows for an entry is what the transition draws, from the entry itself and
// from a slide the saved entry is applied to.
TEST(BackgroundBlock, TheTransparencyShownIsTheOneTheTransitionDraws)
{
    TCustomizeCase c;
    struct TCase {
        const char16_t* Entry;
        const char16_t* Shown;
    };
    constexpr TCase kCases[] = {{u"plain", u"0"}, {u"styled", u"0"}, {u"clear", u"1"}};
    // One object receives the background of each case in turn. The last case turns transparency on
    // after two that left it off, so WriteBackground has to replace what an earlier pass wrote.
    TIniObject* applied = TIniObject::Create(TIniFile::FindSection(c.Doc.Get(), u"Main"), u"applied", u"Slide");
    for (const TCase& k : kCases) {
        SCOPED_TRACE(UnicodeToUTF8(k.Entry));
        c.Block->Init(c.Entry(k.Entry));
        c.Block->Show();
        const UnicodeString shown = c.Row(u"::TransparentBg:0")->GetText();
        EXPECT_EQ(shown, k.Shown);
        // Builds the filter on the entry's own object. For plain there is no TransparentBg key at
        // all, and the filter's default must agree with the check box.
        EXPECT_EQ(New<TRealSlideFilter>(c.Entry(k.Entry)->Obj)->TransparentBg, shown == u"1");
        c.Block->SaveTo(c.Entry(u"target"));
        c.Entry(u"target")->WriteBackground(applied);
        EXPECT_EQ(New<TRealSlideFilter>(applied)->TransparentBg, shown == u"1");
        // The block is used again for the next entry, so its lines are taken down first and the
        // next Show builds new rows.
        c.Block->Hide();
        c.List->DeleteLines(0, c.List->LineCount() - 1);
    }
}

TEST(BackgroundBlock, ASwitchOfTheVariantTypeKeepsBackgroundChanges)
{
    TCustomizeCase c;
    c.Block->Init(c.Entry(u"plain"));
    c.Block->Show();
    // Both values differ from what plain would show by default, so finding them after the rebuild
    // proves that they were carried over.
    c.Row(u"::bstyle=1")->SetText(u"1");
    c.Row(u"::bcolor:0")->SetText(u"4210752");
    // The dialog switches the variant type: the block is hidden, every extra line deleted, and
    // the block built and shown again.
    c.Block->Hide();
    c.List->DeleteLines(0, c.List->LineCount() - 1);
    // The block's reference to the list becomes null when the lines are deleted, and the next Show
    // has to build a new list. The new rows can then get their values only from the bound entry.
    EXPECT_FALSE(c.Block->Background) << "the background list went with the lines";
    c.Block->Show();
    EXPECT_EQ(c.Row(u"::bstyle=1")->GetText(), u"1");
    EXPECT_EQ(c.Row(u"::bcolor:0")->GetText(), u"4210752");
    EXPECT_TRUE(c.Block->Background->DetailLines[bglSolid]->GetVisible());
    EXPECT_EQ(c.Value(u"plain", u"bstyle"), "1") << "kept in the working copy";
}

TEST(BackgroundBlock, RowsNamedWithoutAKeySpecAreLeftAlone)
{
    TCustomizeCase c;
    // The row is added before Init and Show, so it already stands in the list when the block loads
    // its values. Its name has no "::" form, and the block must neither overwrite its text nor
    // store it.
    TOptionsProp* other = c.List->AddLine(0)->AddProp(CreateEditProp);
    other->SetName(u"edittime");
    other->SetText(u"2.5");
    c.Block->Init(c.Entry(u"plain"));
    c.Block->Show();
    EXPECT_EQ(other->GetText(), u"2.5");
    c.Block->SaveTo(c.Entry(u"target"));
    EXPECT_EQ(c.Value(u"target", u"edittime"), "<none>");
}

}  // namespace
}  // namespace kov
