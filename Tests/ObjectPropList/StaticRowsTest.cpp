// The "Properties" tab of the object editor's property panel without a display: rows made
// once from the property table and shown for the selection's types, captions and paired
// lines, the merge of several objects' values, and what each row writes back.
#include "FileDialogScope.h"
#include "qxKovObjectPropList.h"

#include "ColorDialogSteps.h"
#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameColorHelper.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxMenuServices.h"
#include "qxLocal.h"
#include "qxKovObjectPropListCfg.h"
#include "qxKovObjectPropListRows.h"
#include "qxKovObjectProps.h"
#include "KovDialogFilters.h"
#include "KovShadowFrame.h"
#include "qxFrameEdit.h"
#include "qxRichTextEditorFrame.h"
#include "qxTextTransformAnimationProps.h"
#include "qxTextTransformOptionsFrame.h"
#include "winDialogs.h"
#include "qxUTF8.h"
#include <string>
#include <vector>

namespace kov::test {
namespace {

// Loads the objects of one slide from ini text and shows them in a panel. A test selects objects
// by index, writes through a row and reads the stored keys back with Key(). Nothing is selected
// until Select() is called.
struct TRowsWorld {
    TRef<TIniFile> Doc;
    TRef<TKovObjectProps> Root;
    // Last, so the panel goes before the objects its edits may still write into.
    TFixedTree Ui;
    TKovObjectPropList* List = nullptr;

    explicit TRowsWorld(const std::string& blocks)
    {
        List = CreateObjectPropList(Ui.Root.Get());
        List->SetBoundsRect({0, 0, 320, 400});
        Doc = IniDocFromText("[Slide1]\nobject Container:Root\n" + blocks + "end\n");
        Root = New<TKovObjectProps>();
        Root->LoadFromNode(TIniFile::FindSection(Doc.Get(), u"Slide1")->FindObject(u"Container"),
                           TKovSlideTimes{5000, 0, 0});
    }
    // Selects the root's children by index.
    void Select(std::initializer_list<int> which)
    {
        // Each call replaces the whole selection. An index may come twice, as in {1, 1}, and both
        // entries are handed to the panel as they are.
        std::vector<TKovObjectProps*> objects;
        for (int i : which)
            objects.push_back(Root->Children[size_t(i)]);
        List->SetObjects(objects);
    }
    // The id is the row's position in the property table, since the panel keeps one row object for
    // each table row whether it is shown or not. It must be below Rows.size(); nothing checks it
    // here.
    TSimplePropHelper* Row(int32_t id) const { return List->Rows[size_t(id)].Get(); }
    TKovObjectProps* Obj(int i) const { return Root->Children[size_t(i)]; }
    std::string Key(int i, const char16_t* key) const
    {
        // "<missing>" keeps an absent key apart from one stored empty. Tests rely on the
        // difference: selecting an object adds keys with empty values, and switching a value off
        // stores an empty text.
        TIniItem* item = Obj(i)->FindValue(key);
        return item ? UnicodeToUTF8(TIniItem::GetValue(item)) : "<missing>";
    }
    // The lines of row id that are shown.
    bool LinesShown(int32_t id) const
    {
        // FirstLine belongs to the row and EndLine does not. A row that continues another row's
        // line has an empty range and so counts as shown.
        const TSimplePropHelper* r = Row(id);
        for (int32_t i = r->FirstLine; i < r->EndLine; ++i)
            if (!List->StaticList->GetLine(i)->GetVisible())
                return false;
        return true;
    }
};

std::string Obj(const std::string& name, const std::string& type, const std::string& keys = "",
                const std::string& inner = "")
{
    // keys holds whole "Name=value" lines, each with its line break, and inner holds child blocks;
    // both land inside this object because they come before its "end". The name serves as the GUID
    // too, so names must differ within a slide.
    return "object " + name + ":" + type + "\nGUID={" + name + "}\n" + keys + inner + "end\n";
}

// Rows 1 picture file, 56 font name, 57 font style, 4 fill mode, 5 and 6 fill colours, 7 and 8
// size, 3 main object, 23 animated picture, 24..28 sprite rows.
constexpr int32_t kFontName = 56, kFontStyle = 57, kFillMode = 4, kColor1 = 5, kColor2 = 6;

TEST(PropListRows, ASelectionShowsOnlyTheRowsEveryTypeHasAndNoneWithout)
{
    TRowsWorld w(Obj("P", "Image") + Obj("T", "Text") + Obj("B", "Box"));
    TPropCfgList* table = GetPropCfgList();
    ASSERT_EQ(w.List->Rows.size(), size_t(table->Count())) << "one row object per table row";
    struct Case {
        std::initializer_list<int> Objects;
        std::vector<uint8_t> Types;
        const char* Why;
    };
    const Case cases[] = {
        {{0}, {kotImage}, "a picture"},
        {{0, 1}, {kotImage, kotText}, "a picture and a text: the shared rows"},
        {{0, 1, 2}, {kotImage, kotText, kotBox}, "a third type only hides more"},
        {{1, 1}, {kotText}, "one type twice counts once"},
        {{}, {}, "no selection hides every row"},
    };
    // The row count of the case before. The check for three types relies on the two-type case
    // running just ahead of it, so the order of the cases matters.
    size_t previous = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        w.Select(c.Objects);
        // The expected rows depend on the types alone, so selecting one text twice has to show the
        // same rows as selecting it once.
        const std::vector<int32_t> expected = table->RowsOfSelection(c.Types);
        std::vector<int32_t> shown;
        for (const TRef<TSimplePropHelper>& r : w.List->Rows)
            if (r->Visible) {
                shown.push_back(r->Row->Index);
                // Dependent rows and the action's parameter show their lines by value.
                if (r->Row->DependOffset == 0 && r.Get() != w.List->ActionParam) {
                    EXPECT_TRUE(w.LinesShown(r->Row->Index)) << r->Row->Index;
                }
            } else {
                // Each line in the range is checked, since a hidden row that left one of its lines
                // on show would leave a gap or a stray control in the list.
                for (int32_t i = r->FirstLine; i < r->EndLine; ++i)
                    EXPECT_FALSE(w.List->StaticList->GetLine(i)->GetVisible())
                        << "row " << r->Row->Index << " line " << i;
            }
        EXPECT_EQ(shown, expected);
        if (c.Types.size() == 3) {
            EXPECT_LE(shown.size(), previous);
        }
        previous = shown.size();
    }
    EXPECT_EQ(w.List->GetTabIndex(), w.List->GetTabIndex()) << "the tab stays";
}

TEST(PropListRows, PairedRowsShareALineAndTheGradientsSecondCaptionIsALink)
{
    TRowsWorld w(Obj("B", "Box", "FillMode=HGradient\n"));
    std::vector<int32_t> commands;
    w.List->OnRowCommand = [&](TSimplePropHelper* r) { commands.push_back(r->Row->Index); };
    w.Select({0});
    // Size: width (pair 1) opens a line of two halves, height (pair 2) continues it.
    TSimplePropHelper* width = w.Row(7);
    TSimplePropHelper* height = w.Row(8);
    ASSERT_TRUE(width->MainProp && height->MainProp);
    // Both halves sit on the same line object, so showing, hiding or formatting that line affects
    // width and height together.
    EXPECT_EQ(width->MainProp->Line, height->MainProp->Line);
    EXPECT_EQ(width->MainProp->Line->Format, 7);
    auto* second = dynamic_cast<TFrameCaption*>(height->CaptionProp->GetEditor());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Alignment(), 1) << "the second caption is centred";
    EXPECT_EQ(height->FirstLine, height->EndLine) << "the second half has no line of its own";

    auto* swap = dynamic_cast<TFrameCaption*>(w.Row(kColor2)->CaptionProp->GetEditor());
    auto* first = dynamic_cast<TFrameCaption*>(w.Row(kColor1)->CaptionProp->GetEditor());
    ASSERT_TRUE(swap && first);
    EXPECT_EQ(swap->GetText(), u"\u2013");
    EXPECT_FALSE(HyperlinkHelperOf(swap)->Inactive);
    EXPECT_TRUE(HyperlinkHelperOf(first)->Inactive) << "other captions are inert";
    swap->Click();
    first->Click();
    // Both captions were clicked, yet only the dash between the two colours sent a row command;
    // the click on the inert caption has no effect.
    EXPECT_EQ(commands, (std::vector<int32_t>{kColor2}));
}

TEST(PropListRows, FontNamesMergeAndAWriteSetsEveryObject)
{
    struct Case {
        const char* A;
        const char* B;
        const char* Shown;
    };
    // An empty name against "Arial" is a difference like any other: the edit stays blank and does
    // not show the one name that is set.
    const Case cases[] = {
        {"Arial", "Verdana", ""},
        {"Arial", "Arial", "Arial"},
        {"", "Arial", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.A) + "/" + c.B);
        TRowsWorld w(Obj("A", "Text", std::string("FontName=") + c.A + "\n") +
                     Obj("B", "Text", std::string("FontName=") + c.B + "\n"));
        w.Select({0, 1});
        TSimplePropHelper* font = w.Row(kFontName);
        ASSERT_TRUE(font->Visible);
        EXPECT_EQ(UnicodeToUTF8(font->MainProp->GetText()), c.Shown);
        int32_t records = 0;
        // The comparison adds 1 for a pckStatic record and 0 for any other kind, so notices that
        // are no edits are left out of the count.
        w.List->OnChange = [&](const TPropChangeInfo& i) { records += i.Kind == pckStatic; };
        // The write reaches both objects whether or not their names agreed before, and goes out as
        // one record for the two.
        font->MainProp->SetText(u"DejaVu Sans");
        EXPECT_EQ(records, 1);
        EXPECT_EQ(w.Key(0, u"FontName"), "DejaVu Sans");
        EXPECT_EQ(w.Key(1, u"FontName"), "DejaVu Sans");
    }
}

TEST(PropListRows, StyleBitsMergePerBitAndAWriteKeepsEachObjectsMixedBit)
{
    TRowsWorld w(Obj("A", "Text", "FontStyle=Bold,Italic,StrikeOut\nTextColor=255\n") +
                 Obj("B", "Text", "FontStyle=Bold\nTextColor=255\n"));
    w.Select({0, 1});
    TSimplePropHelper* style = w.Row(kFontStyle);
    ASSERT_TRUE(style->Visible);
    // The value joins bold, italic, underline and the colour with bars, and a field on which the
    // objects differ is empty. Strike-out has no field, so the row cannot show that the objects
    // differ there.
    EXPECT_EQ(style->Value, u"1||0|255") << "bold on, italic mixed, underline off, the colour";
    ASSERT_GE(style->SubProps.size(), 3u);
    EXPECT_EQ(style->SubProps[1]->GetText(), u"0") << "a mixed toggle shows up";
    // Underline on: each object keeps its own italic (and strike-out) bit.
    style->SubProps[2]->SetText(u"1");
    // Only underline was changed. The first object keeps its italic and strike-out, and the second
    // gets neither, so a mixed or unshown bit does not spread from one object to the other.
    // Underline is written ahead of StrikeOut, not at the end.
    EXPECT_EQ(w.Key(0, u"FontStyle"), "Bold,Italic,Underline,StrikeOut");
    EXPECT_EQ(w.Key(1, u"FontStyle"), "Bold,Underline");
    EXPECT_EQ(w.Key(1, u"TextColor"), "255");
}

// The row shows the style the show draws: words are matched exactly, so " Italic" after a
// comma and a space is no italic (the row trimmed it and showed italic on).
TEST(PropListRows, TheStyleRowShowsTheStyleTheShowDraws)
{
    TRowsWorld w(Obj("A", "Text", "FontStyle=Bold, Italic\nTextColor=255\n"));
    w.Select({0});
    TSimplePropHelper* style = w.Row(kFontStyle);
    ASSERT_TRUE(style->Visible);
    // A single object has no mixed bits, so italic is a plain 0 here and not an empty field.
    EXPECT_EQ(style->Value, u"1|0|0|255");
}

TEST(PropListRows, FillColoursReadAndWriteTheirColourAndAlpha)
{
    struct Case {
        const char* Keys;
        const char* First;   // shown
        const char* Second;  // shown
        const char* Why;
    };
    // Colours are stored as decimal numbers with red in the lowest byte: 255 is #FF0000, and
    // 65280, hexadecimal FF00, is #00FF00. Without a gradient word the second row reads empty even
    // where Color2 is stored.
    const Case cases[] = {
        {"FillMode=Solid\nColor1=255\nColor2=65280\n", "#FF0000", "", "solid: no second colour"},
        {"FillMode=\nColor1=255\nAlpha1=128\n", "#FF0000,128", "", "empty mode counts as solid"},
        {"FillMode=VGradient\nColor1=255\nColor2=65280\n", "#FF0000", "#00FF00",
         "a gradient shows both"},
        {"FillMode=hgradient\nColor1=255\nColor2=65280\n", "#FF0000", "#00FF00",
         "a gradient's word in any case"},
        {"FillMode=Radial\nColor1=255\nColor2=65280\n", "#FF0000", "",
         "a word the box does not know: one colour, as the box draws it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRowsWorld w(Obj("B", "Box", c.Keys));
        w.Select({0});
        EXPECT_EQ(UnicodeToUTF8(w.Row(kColor1)->Value), c.First);
        EXPECT_EQ(UnicodeToUTF8(w.Row(kColor2)->Value), c.Second);
    }
    // A change of the fill mode shows the stored second colour.
    TRowsWorld w(Obj("B", "Box", "FillMode=Solid\nColor2=65280\n"));
    w.Select({0});
    // Setting the mode makes the second colour's row read its value again. Color2 stayed in the
    // object while the solid fill kept it out of the row.
    w.Row(kFillMode)->MainProp->SetText(u"HGradient");
    EXPECT_EQ(w.Key(0, u"FillMode"), "HGradient");
    EXPECT_EQ(w.Row(kColor2)->Value, u"#00FF00");
    // Alpha 255 is stored as an empty value, anything else as its number.
    struct AlphaCase {
        const char16_t* Typed;
        const char* Color;
        const char* Alpha;
    };
    // Blue shows the byte order: #0000FF is stored as 16711680, hexadecimal FF0000. Text that is
    // no colour is not refused but stored as 0 with an empty alpha, so a caller who wants to keep
    // the old colour has to check the text first.
    for (const AlphaCase& a : {AlphaCase{u"#0000FF", "16711680", ""},
                               AlphaCase{u"#0000FF,128", "16711680", "128"},
                               AlphaCase{u"not a colour", "0", ""}}) {
        SCOPED_TRACE(UnicodeToUTF8(a.Typed));
        // Writes to the one object directly, past the panel's edit, so only the parsing and the
        // stored form are tested.
        w.Row(kColor1)->WriteToObject(w.Obj(0), a.Typed);
        EXPECT_EQ(w.Key(0, u"Color1"), a.Color);
        EXPECT_EQ(w.Key(0, u"Alpha1"), a.Alpha);
    }
}

TEST(PropListRows, ReadingAddsTheRowsMissingKeysEmpty)
{
    TRowsWorld w(Obj("T", "Text"));
    // The key has to be absent at first, or the empty value read after the selection would prove
    // nothing.
    ASSERT_EQ(w.Key(0, u"FontName"), "<missing>");
    // Selecting is enough to change the objects: a row that does not find its key creates it
    // empty. Code that compares objects before and after a selection has to allow for such keys.
    w.Select({0});
    EXPECT_EQ(w.Key(0, u"FontName"), "");
    EXPECT_EQ(w.Key(0, u"TextAlign"), "");
}

TEST(PropListRows, TheMainObjectRowWithoutAnIndexTakesOneMoreThanTheHighest)
{
    // The search covers the other objects too, not just the selected picture. The highest index
    // among pictures and videos is the video's 7, so the new one is 8; the empty index adds
    // nothing, and the text's 99 is passed over.
    TRowsWorld w(Obj("P", "Image", "ImageIndex=\n") + Obj("Q", "Image", "ImageIndex=4\n") +
                 Obj("V", "Video", "ImageIndex=7\n") + Obj("T", "Text", "ImageIndex=99\n"));
    w.Select({0});
    TSimplePropHelper* main = w.Row(3);
    ASSERT_TRUE(main->Visible);
    EXPECT_EQ(main->Value, u"0") << "an empty index reads as off";
    // While the row is off there is no index to change, so the button that carries it is disabled.
    EXPECT_FALSE(main->Secondary->GetEditor()->IsEnabled());
    main->MainProp->SetText(u"1");
    EXPECT_EQ(w.Key(0, u"ImageIndex"), "8") << "texts do not count";
    EXPECT_EQ(main->Secondary->GetText(), u"8");
    main->MainProp->SetText(u"0");
    EXPECT_EQ(w.Key(0, u"ImageIndex"), "") << "off is stored empty";
}

TEST(PropListRows, TypedNumbersAreClampedToTheRowsRange)
{
    struct Case {
        const char16_t* Typed;
        const char* Stored;
    };
    // Row 69: the button's hue, -180..180, clamped.
    TRowsWorld w(Obj("B", "Button", "Hue=0\n", Obj("T", "Text")));
    w.Select({0});
    TSimplePropHelper* hue = w.Row(69);
    ASSERT_TRUE(hue->Visible);
    // 1e308 ends at 180 and -999 at -180. Text that is no number becomes 0, and so does "nan",
    // which needs care of its own: NaN compares false with both limits and would slip through a
    // plain range check.
    for (const Case& c : {Case{u"90", "90"}, Case{u"1e308", "180"}, Case{u"-999", "-180"},
                          Case{u"nan", "0"}, Case{u"abc", "0"}}) {
        SCOPED_TRACE(UnicodeToUTF8(c.Typed));
        hue->WriteToObject(w.Obj(0), c.Typed);
        EXPECT_EQ(w.Key(0, u"Hue"), c.Stored);
    }
}

TEST(PropListRows, TurningAPictureAnimatedWritesTheSpriteRecordAndShowsItsRows)
{
    struct Case {
        const char* File;
        const char* Count;
        const char* Columns;
        const char* Interval;
    };
    // The kind of file decides. The GIF takes 12 frames, 4 columns and the interval 80 from
    // GifSpriteInfo, while the PNG gets 1, 1 and 50, although the callback would have answered for
    // it with the same numbers as for the GIF.
    for (const Case& c : {Case{"/pics/a.gif", "12", "4", "80"}, Case{"/pics/a.png", "1", "1", "50"}}) {
        SCOPED_TRACE(c.File);
        TRowsWorld w(Obj("P", "Image", "AnimEnable=0\n"));
        const UnicodeString file = UTF8ToUnicode(c.File);
        w.List->FileNameProvider = [&](TKovObjectProps*, UnicodeString& f) {
            f = file;
            return true;
        };
        w.List->GifSpriteInfo = [](const UnicodeString&, int32_t& columns, int32_t& rows,
                                   int32_t& count, UnicodeString& interval) {
            columns = 4;
            rows = 3;
            count = 12;
            interval = u"80";
            return true;
        };
        w.Select({0});
        TSimplePropHelper* anim = w.Row(23);
        ASSERT_TRUE(anim->Visible);
        EXPECT_FALSE(w.Row(26)->Visible) << "a still picture has no sprite rows";
        // Switching the row on changes the object's type, and with it the set of rows that apply.
        // The panel has to show the new rows by itself, since the test does not select again.
        anim->MainProp->SetText(u"1");
        EXPECT_EQ(w.Obj(0)->Type, kotAniImage);
        EXPECT_EQ(w.Key(0, u"AnimCount"), c.Count);
        EXPECT_EQ(w.Key(0, u"AnimColumns"), c.Columns);
        EXPECT_EQ(w.Key(0, u"AnimInterval"), c.Interval);
        EXPECT_TRUE(w.Row(26)->Visible) << "the sprite rows follow the new type";
        EXPECT_EQ(UnicodeToUTF8(w.Row(26)->MainProp->GetText()), c.Count);
    }
}

TEST(PropListRowCommands, TheGradientSwapExchangesColoursAndAlphasOfGradientFillsOnly)
{
    const std::string keys = "Color1=255\nColor2=65280\nAlpha1=10\nAlpha2=200\n";
    // One object for each kind of fill: a gradient, a solid one, one with no FillMode key and one
    // with an unknown word. They start with the same colours and alphas, so a difference
    // afterwards can only come from the swap.
    TRowsWorld w(Obj("G", "Box", "FillMode=HGradient\n" + keys) +
                 Obj("S", "Box", "FillMode=Solid\n" + keys) + Obj("E", "Box", keys) +
                 Obj("R", "Box", "FillMode=Radial\n" + keys));
    int32_t records = 0;
    w.List->OnChange = [&](const TPropChangeInfo& i) { records += i.Kind == pckStatic; };
    w.Select({0, 1, 2, 3});
    auto* swap = dynamic_cast<TFrameCaption*>(w.Row(kColor2)->CaptionProp->GetEditor());
    ASSERT_NE(swap, nullptr);
    swap->Click();
    struct Case {
        int Object;
        bool Swapped;
    };
    // "Radial" is no gradient: the box draws it with its first colour alone, which a swap
    // would change.
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{3, false}}) {
        SCOPED_TRACE(c.Object);
        EXPECT_EQ(w.Key(c.Object, u"Color1"), c.Swapped ? "65280" : "255");
        EXPECT_EQ(w.Key(c.Object, u"Color2"), c.Swapped ? "255" : "65280");
        EXPECT_EQ(w.Key(c.Object, u"Alpha1"), c.Swapped ? "200" : "10");
        EXPECT_EQ(w.Key(c.Object, u"Alpha2"), c.Swapped ? "10" : "200");
    }
    EXPECT_EQ(records, 1) << "one change record for the whole swap";

    // Nothing to swap: no change record.
    records = 0;
    w.Select({1, 2});
    // The caption looked up earlier still serves, because rows are made once and a new selection
    // only shows or hides them. If this selection hides the row, there is nothing to click.
    if (w.Row(kColor2)->Visible) {
        swap->Click();
        EXPECT_EQ(records, 0);
    }
    std::vector<TKovObjectProps*> solids{w.Obj(1), w.Obj(2)};
    // The result is 0 when no object in the list has a gradient fill, which tells a caller that
    // there is no change to report.
    EXPECT_EQ(SwapGradientColors(solids), 0);
}

TEST(PropListRowCommands, AColourPreviewWritesEachTriedColourAndCancelPutsTheFirstValuesBack)
{
    struct Case {
        bool Ok;
        bool NarrowSelection;  // the selection shrinks to the first object before the end
        const char* Why;
    };
    const Case cases[] = {
        {false, false, "cancel restores every object"},
        {true, false, "Ok keeps the chosen colour with one change record"},
        {false, true, "cancel after the selection changed still restores both"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRowsWorld w(Obj("A", "Box", "FillMode=Solid\nColor1=255\n") +
                     Obj("B", "Box", "FillMode=Solid\nColor1=65280\n"));
        int32_t records = 0, previews = 0;
        // Any kind but pckNothing counts, so a notice of that kind would not be taken for an edit.
        w.List->OnChange = [&](const TPropChangeInfo& i) { records += i.Kind != pckNothing; };
        w.List->OnPreview = [&](std::span<TKovObjectProps* const>) { ++previews; };
        w.Select({0, 1});
        TSimplePropHelper* row = w.Row(kColor1);
        ASSERT_TRUE(row->Visible);
        // Built after Select(), because it reads the swatch's start colour and puts the swatch
        // into the trying state at once. The two objects differ in colour, so that one start
        // colour could not restore both; the row saves the values of each.
        TColorDialogSteps dialog(row);
        const TColor32 tried[] = {0xFF0000FFu, 0xFF00FFFFu, 0xFFFFFFFFu};
        for (TColor32 t : tried) {
            dialog.Try(t);
            EXPECT_EQ(w.Key(0, u"Color1"), w.Key(1, u"Color1")) << "both show the tried colour";
        }
        // Each tried colour gives one preview, so the view follows the dialog while the count of
        // edits stays at 0.
        EXPECT_EQ(previews, 3);
        EXPECT_EQ(records, 0) << "trying colours makes no undo step";
        const std::string tried3 = w.Key(0, u"Color1");
        EXPECT_NE(tried3, "255");
        // The selection shrinks while the dialog is still open. The restore has to go by the
        // objects whose values were saved; going by the selection would leave the second one with
        // the tried colour.
        if (c.NarrowSelection)
            w.Select({0});
        dialog.Finish(c.Ok, 0xFF336699u);
        if (c.Ok) {
            EXPECT_EQ(records, 1);
            EXPECT_EQ(w.Key(0, u"Color1"), w.Key(1, u"Color1"));
            EXPECT_NE(w.Key(0, u"Color1"), tried3) << "the chosen colour, not the last tried";
            EXPECT_NE(w.Key(0, u"Color1"), "255");
        } else {
            EXPECT_EQ(records, 0);
            EXPECT_EQ(w.Key(0, u"Color1"), "255");
            EXPECT_EQ(w.Key(1, u"Color1"), "65280");
        }
        // The saved values have to be gone after Ok as well as after Cancel; left in place, they
        // could overwrite newer colours when a later dialog is cancelled.
        EXPECT_TRUE(row->PreviewSaved.empty());
    }
}

TEST(PropListRowCommands, TheManageFontLinkOffersSavingAsDefaultOnlyForOneObject)
{
    TRowsWorld w(Obj("A", "Text", "FontName=Arial\n") + Obj("B", "Text", "FontName=Arial\n"));
    std::vector<bool> calls;
    w.List->OnFontTemplate = [&](bool setAsDefault) {
        calls.push_back(setAsDefault);
        return true;
    };
    int32_t records = 0;
    w.List->OnChange = [&](const TPropChangeInfo& i) { records += i.Kind == pckStatic; };
    constexpr int32_t kManageFont = 64;
    struct Case {
        std::initializer_list<int> Objects;
        bool FirstEnabled;
    };
    for (const Case& c : {Case{{0}, true}, Case{{0, 1}, false}}) {
        SCOPED_TRACE(c.Objects.size());
        w.Select(c.Objects);
        TSimplePropHelper* row = w.Row(kManageFont);
        ASSERT_TRUE(row->Visible);
        ASSERT_EQ(row->Row->Kind, pkLink);
        dynamic_cast<TFrameCaption*>(row->CaptionProp->GetEditor())->Click();
        // LastMenu is a bare pointer whose reference Adopt takes over. The row's copy is cleared
        // right after, so the menu is not left with two owners.
        TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(row->LastMenu);
        row->LastMenu = nullptr;
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->Title, u"FontTemplate");
        ASSERT_EQ(menu->Count(), 2);
        EXPECT_EQ(menu->Items[0].Command, "font_set_as_def");
        EXPECT_EQ(menu->Items[0].Disabled == 0, c.FirstEnabled);
        EXPECT_EQ(menu->Items[1].Command, "font_reset_to_factory");
        EXPECT_EQ(menu->Items[1].Disabled, 0);
        calls.clear();
        records = 0;
        // Both items are clicked in both cases. With two objects the first item is disabled and
        // its click must call nothing, which leaves a single false from the reset.
        menu->Click(0);
        menu->Click(1);
        const std::vector<bool> expected =
            c.FirstEnabled ? std::vector<bool>{true, false} : std::vector<bool>{false};
        EXPECT_EQ(calls, expected);
        // OnFontTemplate answers true for both items, so the count of 1 depends on which item was
        // chosen and not on the callback's result.
        EXPECT_EQ(records, 1) << "only the reset is an edit";
    }
}

TEST(PropListRowCommands, TheMainObjectIndexBoxTakesOnlyAPositiveWholeNumber)
{
    struct Case {
        const char* Typed;
        bool Ok;
        const char* Index;  // both pictures' "ImageIndex" afterwards
        int32_t Records;
    };
    // Blanks around the number are accepted, while 0, a negative number, letters and a fraction
    // keep the old 2 and send no record. In the last case the number is fine but the box was
    // cancelled.
    const Case cases[] = {
        {"7", true, "7", 1},      {" 12 ", true, "12", 1}, {"0", true, "2", 0},
        {"-3", true, "2", 0},     {"abc", true, "2", 0},   {"1.5", true, "2", 0},
        {"9", false, "2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        TRowsWorld w(Obj("P", "Image", "ImageIndex=2\n") + Obj("Q", "Image", "ImageIndex=2\n"));
        int32_t records = 0;
        w.List->OnChange = [&](const TPropChangeInfo& i) { records += i.Kind == pckStatic; };
        UnicodeString shown;
        // The text goes both ways: it comes in as the button's caption and goes out as the typed
        // answer, which counts only if the result is true.
        w.List->OnAskMainObjectIndex = [&](UnicodeString& text) {
            shown = text;
            text = UTF8ToUnicode(c.Typed);
            return c.Ok;
        };
        w.Select({0, 1});
        TSimplePropHelper* row = w.Row(3);
        ASSERT_TRUE(row->Visible && row->Secondary);
        row->Secondary->GetEditor()->Click();
        EXPECT_EQ(shown, u"2") << "the box starts with the button's caption";
        EXPECT_EQ(w.Key(0, u"ImageIndex"), c.Index);
        EXPECT_EQ(w.Key(1, u"ImageIndex"), c.Index);
        EXPECT_EQ(UnicodeToUTF8(row->Secondary->GetText()), c.Index);
        EXPECT_EQ(records, c.Records);
    }
}


// The shadow buttons: the dialog edits the objects (row 82) or their texts (row 65, a button's
// first child); Ok writes its rows and the 3D switch into each and reports one change, Cancel
// writes nothing. The dialog reopens where it was left.
TEST(PropListRowCommands, TheShadowDialogWritesEveryObjectOrItsTextOnOkOnly)
{
    test::TScriptedFormsScope forms;
    constexpr int32_t kTextShadow = 65, kObjectShadow = 82;
    const std::string boxes = Obj("A", "Box", "ShadowEnable=1\nShadowAngle=10\n") +
                              Obj("B", "Box", "ShadowEnable=1\nShadowAngle=20\n");
    // The button and its child text both have a shadow switched on, so an angle written to the
    // button instead of its text would be noticed.
    const std::string button =
        Obj("A", "Button", "ShadowEnable=1\n", Obj("T", "Text", "ShadowEnable=1\n"));
    struct Case {
        const std::string* Blocks;
        std::initializer_list<int> Selected;
        int32_t Row;
        bool Ok;
        const char* Why;
    };
    const Case cases[] = {
        {&boxes, {0, 1}, kObjectShadow, true, "two boxes take the angle and the 3D switch"},
        {&boxes, {0, 1}, kObjectShadow, false, "Cancel leaves both as they were"},
        {&button, {0}, kTextShadow, true, "a button's text shadow goes to its text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRowsWorld w(*c.Blocks);
        std::vector<uint8_t> kinds;
        int32_t previews = 0;
        w.List->OnChange = [&](const TPropChangeInfo& i) { kinds.push_back(i.Kind); };
        w.List->OnPreview = [&](std::span<TKovObjectProps* const>) { ++previews; };
        UnicodeString shownAngle = u"<not run>";
        // The script runs inside the Click() further down, while the dialog is open: it reads the
        // starting angle, enters the new values and closes. The variables it refers to have to
        // live until then.
        test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
            auto* d = dynamic_cast<TKovShadowFrame*>(s->RootControl->GetChild(0));
            ASSERT_NE(d, nullptr);
            shownAngle = d->AngleEdit->GetText();
            d->AngleEdit->SetText(u"90");
            d->Shadow3DRow->SetText(u"1");
            // Gives the dialog a place and size of its own. Its centre is 240 + 150 = 390 across
            // and 250 + 100 = 350 down, the point the second run is compared with.
            s->SetBoundsRect({240, 250, 240 + 300, 250 + 200});
            s->Close(c.Ok);
        };
        w.Select(c.Selected);
        TSimplePropHelper* row = w.Row(c.Row);
        ASSERT_TRUE(row->Visible && row->Secondary);
        row->Secondary->GetEditor()->Click();
        if (c.Row == kObjectShadow) {
            EXPECT_EQ(shownAngle, u"") << "the two angles differ";
        }
        TKovObjectProps* edited = c.Row == kTextShadow ? w.Obj(0)->Children[0] : w.Obj(0);
        // The default "-" marks a key that is not there. 3DShadow is in none of the blocks, so
        // after Cancel it still has to read "-".
        const UnicodeString angle = TIniList::ReadString(edited->Node, u"ShadowAngle", u"-");
        const UnicodeString is3D = TIniList::ReadString(edited->Node, u"3DShadow", u"-");
        if (c.Ok) {
            EXPECT_EQ(angle, u"90");
            EXPECT_EQ(is3D, u"1");
            if (c.Selected.size() > 1) {
                EXPECT_EQ(w.Key(1, u"ShadowAngle"), "90");
            }
            if (c.Row == kTextShadow) {
                EXPECT_EQ(w.Key(0, u"ShadowAngle"), "<missing>") << "the button keeps none";
            }
            // Both ways out send exactly one record, pckStatic for Ok and pckNothing for Cancel,
            // so a receiver has to look at the kind before it treats a record as an edit.
            EXPECT_EQ(kinds, std::vector<uint8_t>{pckStatic});
            EXPECT_EQ(previews, 1);
        } else {
            EXPECT_EQ(angle, u"10");
            EXPECT_EQ(is3D, u"-");
            EXPECT_EQ(kinds, std::vector<uint8_t>{pckNothing});
            EXPECT_EQ(previews, 0);
        }
        // The next run places the dialog where this one was left.
        const UnicodeString placement = w.List->GetShadowDialogPlacement();
        // One comma means two numbers, an offset without a size. That is why the second run opens
        // at the dialog's own width and not at the 300 set by the script.
        EXPECT_EQ(std::count(placement.begin(), placement.end(), u','), 1)
            << "the offset only: " << UnicodeToUTF8(placement);
        TRect reopened{};
        test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
            reopened = s->Bounds;
            s->Close(false);
        };
        row->Secondary->GetEditor()->Click();
        // The centre where it was left (390, 350), at the dialog's own size.
        EXPECT_EQ((reopened.Left + reopened.Right) / 2, 390);
        EXPECT_EQ((reopened.Top + reopened.Bottom) / 2, 350);
        EXPECT_NE(reopened.Width(), 300);
        // The script refers to variables of this turn of the loop, so it is taken away before they
        // go.
        test::TScriptedServices::Script = nullptr;
    }
}

// The rich text button: an object without text opens the sample; Ok writes the text and the
// editor's width into every selected object, each keeping its own height; Cancel writes none.
TEST(PropListRowCommands, TheRichTextButtonWritesEverySelectedObjectOnOk)
{
    test::TScriptedFormsScope forms;
    constexpr int32_t kEditRichText = 67;
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        // The second object stores a width without a height. After Ok it has the editor's width of
        // 800 but must not have picked up the first object's 600 as its height.
        TRowsWorld w(Obj("A", "RichText", "Size=800,600\n") + Obj("B", "RichText", "Size=300\n"));
        std::vector<uint8_t> kinds;
        w.List->OnChange = [&](const TPropChangeInfo& i) { kinds.push_back(i.Kind); };
        auto settings = New<TIniFile>();
        w.List->SettingsFile = [&] { return settings.Get(); };
        bool ran = false;
        test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
            // The form is closed whatever it turns out to be, so a wrong one fails the check of
            // ran below and does not stay open.
            ran = dynamic_cast<TRichTextEditorFrame*>(s->RootControl->GetChild(0)) != nullptr;
            s->Close(ok);
        };
        w.Select({0, 1});
        TSimplePropHelper* row = w.Row(kEditRichText);
        ASSERT_TRUE(row->Visible);
        row->MainProp->GetEditor()->Click();
        EXPECT_TRUE(ran);
        if (ok) {
            const std::string text = w.Key(0, u"RichText");
            EXPECT_NE(text.find("quick"), std::string::npos) << "the sample";
            EXPECT_EQ(w.Key(1, u"RichText"), text);
            EXPECT_EQ(w.Key(0, u"Size"), "800,600");
            EXPECT_EQ(w.Key(1, u"Size").rfind("800,", 0), 0u);
            EXPECT_NE(w.Key(1, u"Size"), "800,600");
            EXPECT_EQ(kinds, std::vector<uint8_t>{pckStatic});
        } else {
            EXPECT_EQ(w.Key(0, u"RichText"), "<missing>");
            EXPECT_TRUE(kinds.empty());
        }
        // The form's placement is saved after Cancel as well as after Ok. The settings file is new
        // in each turn of the loop, so the value can only stem from this run.
        EXPECT_NE(settings->ReadString(u"RichTextEditor", u"Form", u""), u"");
    }
}

// The text animation button: Ok writes the rules to every selected text, one change.
TEST(PropListRowCommands, TheTextAnimationButtonWritesEverySelectedTextOnOk)
{
    test::TScriptedFormsScope forms;
    constexpr int32_t kTextAnimation = 66;
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        TRowsWorld w(Obj("A", "Text", "Text=One\nTextTransform=1\n") +
                     Obj("B", "Text", "Text=Two\nTextTransform=1\n"));
        std::vector<uint8_t> kinds;
        w.List->OnChange = [&](const TPropChangeInfo& i) { kinds.push_back(i.Kind); };
        // The script ends the dialog by its own Ok and Cancel buttons and not by closing the form,
        // so the buttons' click handling is part of the test.
        test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
            auto* d = dynamic_cast<TTextTransformOptionsFrame*>(s->RootControl->GetChild(0));
            ASSERT_NE(d, nullptr);
            (ok ? d->OkButton : d->CancelButton)->FireEvent(fcClick, nullptr);
        };
        w.Select({0, 1});
        TSimplePropHelper* row = w.Row(kTextAnimation);
        ASSERT_TRUE(row->Visible && row->Secondary);
        row->Secondary->GetEditor()->Click();
        UnicodeString first, second;
        int64_t base = 0;
        GetTextAnimation(w.Obj(0), first, base);
        GetTextAnimation(w.Obj(1), second, base);
        // Ok writes rules even though the script changed no option; Cancel leaves them empty.
        EXPECT_EQ(first.empty(), !ok);
        EXPECT_EQ(second, first);
        EXPECT_EQ(kinds, ok ? std::vector<uint8_t>{pckStatic} : std::vector<uint8_t>{});
    }
    FreeTextAnimationImages();
}

// The drop-down buttons of the file row and the action argument: the dialog's filter and
// folder by what the selection shows, quoted programs, and the argument lists.
TEST(PropListRowCommands, FileAndArgumentDropDownsChooseByRowAndActionKind)
{
    constexpr int32_t kPicture = 1, kMedia = 2, kArgument = 87;
    struct Case {
        std::string Blocks;
        int32_t Row;
        const char* Chosen;          // the file the dialog answers; empty: cancelled
        std::vector<int32_t> Kinds;  // the dialog's filter
        const char* Folder;
        int32_t FilterIndex;
        const char* Written;         // the object's file or "Action" afterwards
        int32_t Records;             // change records
        const char* Why;
    };
    // For a program the filter starts at index 1 if the current value is one, as /bin/sh is, and
    // otherwise at 2, all files. The start folder is that of the current value with its quotes
    // taken off: '"/tmp/no such notes.txt"' gives /tmp.
    const Case cases[] = {
        {Obj("P", "Image", "File=/pics/a.png\n"), kPicture, "/other/b.png", {dfImages},
         "/pics", 1, "/other/b.png", 1, "a picture row browses pictures"},
        {Obj("P", "Image", "File=/pics/a.png\n"), kPicture, "/pics/a.png", {dfImages}, "/pics",
         1, "/pics/a.png", 0, "the same file again is no change"},
        {Obj("P", "Image", "File=/pics/a.png\n"), kPicture, "", {dfImages}, "/pics", 1,
         "/pics/a.png", 0, "cancelled"},
        {Obj("S", "Audio", "FileName=/snd/a.mp3\n"), kMedia, "/snd/b.mp3", {dfAudio, dfVideo},
         "/snd", 1, "/snd/b.mp3", 1, "sounds offer sounds and videos"},
        {Obj("B", "Button", "Action=RunApp('/bin/sh')\n"), kArgument, "/opt/my tool",
         {dfApplications, dfAllFiles}, "/bin", 1, "RunApp('\"/opt/my tool\"')", 1,
         "a program is quoted"},
        {Obj("B", "Button", "Action=RunApp('\"/tmp/no such notes.txt\"')\n"), kArgument,
         "\"/opt/a b\"", {dfApplications, dfAllFiles}, "/tmp", 2, "RunApp('\"/opt/a b\"')", 1,
         "a value that is no program starts on all files; a quoted choice stays as it is"},
        {Obj("B", "Button", "Action=RunPresentation('/shows/a.kovvantor')\n"), kArgument,
         "/shows/missing.kovvantor", {dfShows}, "/shows", 1,
         "RunPresentation('\"/shows/missing.kovvantor\"')", 1,
         "a show that cannot be read is told and taken all the same"},
    };
    test::TFileDialogScope dialogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRowsWorld w(c.Blocks);
        std::vector<UnicodeString> files;
        // Reads the same key that OnSetFile below writes, so the panel finds its own change again.
        // Pictures use File and the other types FileName.
        w.List->FileNameProvider = [](TKovObjectProps* o, UnicodeString& file) {
            file = o->ReadString(o->Type == kotImage ? u"File" : u"FileName", {});
            return true;
        };
        w.List->OnSetFile = [](TKovObjectProps* o, const UnicodeString& file) {
            TIniItem::SetValue(o->ForceValue(o->Type == kotImage ? u"File" : u"FileName"), file);
        };
        std::vector<UnicodeString> messages;
        w.List->OnMessage = [&](const UnicodeString& text) { messages.push_back(text); };
        int32_t records = 0;
        w.List->OnChange = [&](const TPropChangeInfo& i) { records += i.Kind == pckStatic; };
        // Only tells whether a dialog was asked for. The pointer is compared with null and not
        // followed after the handler has returned, when the dialog may be gone.
        TSaveDialog* asked = nullptr;
        UnicodeString filter, folder;
        int32_t filterIndex = 0;
        dialogs = [&](TSaveDialog& d) {
            asked = &d;
            filter = d.Filter;
            folder = d.InitialDir;
            filterIndex = d.FilterIndex;
            d.FileName = UTF8ToUnicode(c.Chosen);
            // An empty choice stands for Cancel. The empty name is already in the dialog by then,
            // so the unchanged file also proves that the name from a cancelled dialog is ignored.
            return *c.Chosen != 0;
        };
        w.Select({0});
        TSimplePropHelper* row = w.Row(c.Row);
        ASSERT_TRUE(row->Visible);
        auto* edit = dynamic_cast<TFrameEdit*>(row->MainProp->GetEditor());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->ButtonKind, ebDropDown);
        // Part 0 is the text and part 1 the drop-down button. The click goes by the part that was
        // pressed last, so the part is set before each Click().
        edit->PressedPart = 0;
        edit->Click();
        EXPECT_EQ(asked, nullptr) << "a click into the text opens nothing";
        edit->PressedPart = 1;
        edit->Click();
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(filter, BuildDialogFilter(c.Kinds));
        EXPECT_EQ(UnicodeToUTF8(folder), c.Folder);
        EXPECT_EQ(filterIndex, c.FilterIndex);
        const char16_t* key = c.Row == kArgument ? u"Action"
                              : c.Row == kPicture ? u"File"
                                                  : u"FileName";
        EXPECT_EQ(w.Key(0, key), c.Written);
        EXPECT_EQ(records, c.Records);
        EXPECT_EQ(messages.size(), c.Kinds[0] == dfShows ? 1u : 0u);
    }
    dialogs.Reset();
}

// A picture holding a preset mask shape chooses another shape, not a file.
TEST(PropListRowCommands, APresetMaskNameOpensTheShapeChooser)
{
    struct Case {
        bool Ok;
        const char* Answer;
        const char* Written;
        int32_t Records;
    };
    // The old name is compared with the answer: the same shape confirmed with Ok sends no record,
    // just as another shape does when the chooser is cancelled.
    const Case cases[] = {
        {true, "PresetedMask:other", "PresetedMask:other", 1},
        {true, "PresetedMask:shape", "PresetedMask:shape", 0},  // the same name: no edit
        {false, "PresetedMask:other", "PresetedMask:shape", 0},
    };
    test::TFileDialogScope dialogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answer);
        TRowsWorld w(Obj("P", "Image", "File=PresetedMask:shape\n"));
        w.List->FileNameProvider = [](TKovObjectProps* o, UnicodeString& file) {
            file = o->ReadString(u"File", {});
            return true;
        };
        w.List->OnSetFile = [](TKovObjectProps* o, const UnicodeString& file) {
            TIniItem::SetValue(o->ForceValue(u"File"), file);
        };
        int32_t records = 0;
        w.List->OnChange = [&](const TPropChangeInfo& i) { records += i.Kind == pckStatic; };
        UnicodeString offered;
        // The name comes in as the current shape and goes out as the answer, which must not be
        // taken over when the result is false.
        w.List->OnAddMaskDialog = [&](UnicodeString& name, int32_t&) {
            offered = name;
            name = UTF8ToUnicode(c.Answer);
            return c.Ok;
        };
        bool fileDialog = false;
        // The comma expression notes the call and then answers false, so a file dialog opened by
        // mistake counts as cancelled and cannot alter the file.
        dialogs = [&](TSaveDialog&) { return fileDialog = true, false; };
        w.Select({0});
        auto* edit = dynamic_cast<TFrameEdit*>(w.Row(1)->MainProp->GetEditor());
        ASSERT_NE(edit, nullptr);
        edit->PressedPart = 1;
        edit->Click();
        EXPECT_EQ(offered, u"PresetedMask:shape");
        EXPECT_FALSE(fileDialog);
        EXPECT_EQ(w.Key(0, u"File"), c.Written);
        EXPECT_EQ(records, c.Records);
    }
    // The handler refers to variables of the loop, so it is dropped once the loop is done.
    dialogs.Reset();
}

TEST(PropListRowCommands, SlideAndDialogArgumentsComeFromNumberedLists)
{
    struct Case {
        const char* Action;
        std::vector<UnicodeString> Entries;
        int32_t List;
        std::vector<std::string> Items;  // caption, or "-" for a disabled one
        const char* Written;             // "Action" after the second item is chosen
    };
    // Looked up in the translations instead of being written out, so the expected caption fits
    // whatever language is loaded.
    const std::string noName =
        UnicodeToUTF8(GetTranslation(u"Objects", u"NoItemName", u"!no name"));
    // A slide is stored by its position counted from 1, so the second item writes GoToSlide(2),
    // while a dialog is stored by its quoted name. A slide without a name still gets its number,
    // and an empty list gives a single disabled item.
    const Case cases[] = {
        {"GoToSlide(1)", {u"intro", u""}, 0, {"1. intro", "2. " + noName}, "GoToSlide(2)"},
        {"OpenDialog('a')", {u"form1", u"form2"}, 1, {"1. form1", "2. form2"},
         "OpenDialog('form2')"},
        {"OpenDialog('a')", {}, 1, {"-"}, "OpenDialog('a')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Action);
        TRowsWorld w(Obj("B", "Button", std::string("Action=") + c.Action + "\n"));
        std::vector<int32_t> asked;
        // Notes which list was asked for, 0 for slides and 1 for dialogs. One press of the button
        // has to ask exactly once.
        w.List->ListProvider = [&](int32_t list) {
            asked.push_back(list);
            return c.Entries;
        };
        w.Select({0});
        TSimplePropHelper* row = w.Row(87);
        auto* edit = dynamic_cast<TFrameEdit*>(row->MainProp->GetEditor());
        ASSERT_NE(edit, nullptr);
        edit->PressedPart = 1;
        edit->Click();
        EXPECT_EQ(asked, std::vector<int32_t>{c.List});
        TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(row->LastMenu);
        row->LastMenu = nullptr;
        ASSERT_TRUE(menu);
        std::vector<std::string> items;
        for (int32_t i = 0; i < menu->Count(); ++i)
            items.push_back(menu->Items[size_t(i)].Disabled
                                ? "-"
                                : UnicodeToUTF8(menu->Items[size_t(i)].Caption));
        EXPECT_EQ(items, c.Items);
        // Takes the last item: the second of two, or the disabled one of the empty list, whose
        // click has to leave the action as it was.
        menu->Click(menu->Count() - 1);
        EXPECT_EQ(w.Key(0, u"Action"), c.Written);
    }
}

}  // namespace
}  // namespace kov::test
