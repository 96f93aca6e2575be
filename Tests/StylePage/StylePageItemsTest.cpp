// The style property items on a windowless tree: the text look-ups and quote rule, the numeric
// option line (range, decimals, arrow steps, change reports), the text comment line and the
// options group filled from a style.
#include "StylePageItems.h"
#include "StylePageTestSupport.h"
#include "qxFrameEdit.h"
#include "qxFrameSliderCombobox.h"
#include "qxStdFrameEdit.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

using test::TStyleEventLog;
using test::TListTree;
using test::TTestStyleProp;

// Appends a numeric line for a property named "{F1}". Free gives up the creator's reference while
// the list keeps the item, so the returned pointer is good as long as the tree lives.
TStyleFunctionItem* AddFunctionItem(TListTree& t, std::map<UnicodeString, UnicodeString> attrs)
{
    TRef<TTestStyleProp> prop = New<TTestStyleProp>(u"{F1}", std::move(attrs));
    auto* item = new TStyleFunctionItem(t.List, t.List->GetCount(), prop.Get());
    Free(item);
    return item;
}

TEST(StylePageText, LookUpsFallBackWithoutLanguageFiles)
{
    // The fallback comes back unchanged, including a leading "?". Tests that do load texts use
    // that mark to tell a found text from a fallback.
    EXPECT_EQ(GetStyleText(u"Group_Time", u"?Time Settings"), u"?Time Settings");
    EXPECT_EQ(GetStyleNameText(u"Sea", u"Sea"), u"Sea");
    EXPECT_EQ(GetStyleOptionText(u"Caption", u"?Text Comment"), u"?Text Comment");
}

TEST(StylePageText, QuoteRule)
{
    // Quotes go only as a pair, one at each end. A single quote character cannot be both, so it
    // stays, and quotes further inside are kept.
    const struct {
        const char16_t* In;
        const char16_t* Out;
    } cases[] = {
        {u"\"abc\"", u"abc"}, {u"\"", u"\""},       {u"\"\"", u""},
        {u"abc", u"abc"},     {u"\"abc", u"\"abc"}, {u"\"a\"b\"", u"a\"b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnquoteStyleText(c.In), UnicodeString(c.Out)) << test::S8(c.In);
}

TEST(StylePageFunctionItem, RangeAndDecimalsFromTheAttributes)
{
    const struct {
        std::map<UnicodeString, UnicodeString> Attrs;
        double Min, Max;
        int32_t Decimals;  // -1: the slider's own default
        const char* Why;
    } cases[] = {
        {{{u"a", u"10"}, {u"b", u"200"}}, 10, 200, -1, "plain range"},
        {{}, 0, 0, -1, "no a and b: 0..0"},
        {{{u"a", u"x"}, {u"b", u"5"}}, 0, 5, -1, "a that is no integer counts as 0"},
        {{{u"a", u"0"}, {u"b", u"1"}, {u"dec", u"2"}}, 0, 1, 2, "two decimals"},
        {{{u"a", u"0"}, {u"b", u"1"}, {u"dec", u"0"}}, 0, 1, -1, "dec 0 keeps the default"},
        {{{u"a", u"0"}, {u"b", u"1"}, {u"dec", u"-3"}}, 0, 1, -1, "negative dec too"},
        {{{u"a", u"0"}, {u"b", u"1"}, {u"dec", u"many"}}, 0, 1, -1, "and a text"},
        {{{u"a", u"0"}, {u"b", u"1"}, {u"dec", u"2000000000"}}, 0, 1, 6, "huge dec is held"},
        {{{u"a", u"50"}, {u"b", u"5"}}, 5, 50, -1, "a above b reads the right way round"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        TListTree t;
        TStyleFunctionItem* item = AddFunctionItem(t, c.Attrs);
        EXPECT_EQ(item->Minimum, c.Min);
        EXPECT_EQ(item->Maximum, c.Max);
        EXPECT_EQ(item->Slider()->Min, c.Min);
        EXPECT_EQ(item->Slider()->Max, c.Max);
        // A case with -1 expects the slider's own number of decimals, which is not checked here.
        if (c.Decimals >= 0) {
            EXPECT_EQ(item->Slider()->Decimals, c.Decimals);
        }
        EXPECT_EQ(item->GetName(), u"{F1}");
    }
}

TEST(StylePageFunctionItem, ValuesSetTheSliderAndClampToTheRange)
{
    TListTree t;
    TStyleFunctionItem* item = AddFunctionItem(t, {{u"a", u"10"}, {u"b", u"20"}});
    // The log is attached before any value is set, so it would catch a report made while loading.
    TStyleEventLog changes(item, kStyleValueChanged);
    item->SetDefault(u"15");
    EXPECT_EQ(item->GetText(), u"15");
    EXPECT_EQ(item->Slider()->Value, 15);
    item->SetValue(u"99");
    // The item keeps the text it was given and only the slider is limited: "99" stays in Value
    // while the slider stands at 20, the top of 10..20.
    EXPECT_EQ(item->Value, u"99");
    EXPECT_EQ(item->Slider()->Value, 20) << "the slider holds the range";
    item->SetValue(u"abc");
    EXPECT_EQ(item->Slider()->Value, 10) << "no number: the minimum";
    EXPECT_EQ(changes.Count, 0) << "loading reports nothing";

    TListTree z;
    TStyleFunctionItem* none = AddFunctionItem(z, {});
    none->SetValue(u"7");
    EXPECT_EQ(none->Slider()->Value, 0) << "a 0..0 range clamps everything to 0";
}

TEST(StylePageFunctionItem, ArrowKeysStepAFifthOfTheRangeAndAtLeastOne)
{
    // One arrow press moves by 5 % of the range, but by at least 1, and the result is held inside
    // the range. In 0..30 the step is 1.5, so 10 becomes 11.5 on the slider and shows as "12". In
    // 0..100 a step up from 98 would give 103 and stops at 100.
    const struct {
        const char16_t* A;
        const char16_t* B;
        const char16_t* Start;
        bool Up;
        const char16_t* Shown;
        double Slider;
    } cases[] = {
        {u"0", u"100", u"50", true, u"55", 55},     // 5 % of 100
        {u"0", u"100", u"50", false, u"45", 45},
        {u"0", u"10", u"5", true, u"6", 6},         // 0.5 would be less than one unit
        {u"0", u"10", u"0", false, u"0", 0},        // clamped at the minimum
        {u"0", u"100", u"98", true, u"100", 100},   // and at the maximum
        {u"0", u"30", u"10", true, u"12", 11.5},    // rounded in the edit only
        {u"5", u"5", u"5", true, u"5", 5},          // no range: the value stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::S8(UnicodeString(c.A) + u".." + c.B + u" from " + c.Start));
        TListTree t;
        TStyleFunctionItem* item = AddFunctionItem(t, {{u"a", c.A}, {u"b", c.B}});
        item->SetValue(c.Start);
        // 38 and 40 are the key codes of the up and down arrows.
        TKeyboardData key{uint16_t(c.Up ? 38 : 40), 0, kdKeyDown, false};
        // The key goes to the inner editor, where typing happens, so the line has to pick it up
        // from there.
        item->Edit->Editor->FireEvent(fcKeyEvent, &key);
        // The key counts as handled even when the value cannot move, as at the minimum or in the
        // range 5..5.
        EXPECT_TRUE(key.Handled);
        EXPECT_EQ(item->GetText(), UnicodeString(c.Shown));
        EXPECT_DOUBLE_EQ(item->Slider()->Value, c.Slider);
    }
}

TEST(StylePageFunctionItem, EachChangeIsComparedWithThePreviousText)
{
    TListTree t;
    TStyleFunctionItem* item = AddFunctionItem(t, {{u"a", u"0"}, {u"b", u"100"}});
    item->SetValue(u"10");
    TStyleEventLog changes(item, kStyleValueChanged);
    // The comparison is with the text just before, not with the loaded one. Going from 10 to 20
    // reports, 20 again does not, and going back to 10 reports although nothing differs from the
    // start.
    item->Edit->SetText(u"20");
    item->Edit->SetText(u"20");
    EXPECT_EQ(changes.Count, 1) << "the same text again is no change";
    item->Edit->SetText(u"10");
    EXPECT_EQ(changes.Count, 2) << "typing back the loaded text reports again";
    EXPECT_EQ(static_cast<TBaseProp*>(changes.LastParam), item->Prop);

    // Setting a default leaves the shown "10" alone and reports nothing. The count reaches 3 only
    // through the press on the caption that puts "33" into the edit.
    item->SetDefault(u"33");
    TMouseEx press;
    press.Kind = fkDown;
    press.Button = fbLeft;
    item->Caption->FireEvent(fcMouseEvent, &press);
    EXPECT_EQ(item->GetText(), u"33") << "the caption puts the default back";
    EXPECT_EQ(changes.Count, 3);

    auto values = New<TIniSection>();
    // The value is saved under the name of the property, the same key the options group reads it
    // back from.
    item->SaveTo(values.Get());
    EXPECT_EQ(TIniList::ReadString(values.Get(), u"{F1}", u""), u"33");
}

TEST(StylePageTextItem, DefaultQuotesChangesAndSaving)
{
    TListTree t;
    auto* item = new TStyleTextItem(t.List, 0);
    Free(item);
    TStyleEventLog changes(item, kStyleValueChanged);
    // The default is unquoted like any other text and fills the edit only while that is empty.
    // This is why "Other" below does not replace "abc".
    item->SetDefaultText(u"\"Hello\"");
    EXPECT_EQ(item->GetText(), u"Hello") << "an empty edit shows the default";
    item->SetText(u"\"abc\"");
    EXPECT_EQ(item->GetText(), u"abc");
    item->SetDefaultText(u"Other");
    EXPECT_EQ(item->GetText(), u"abc") << "a text in the edit stays";
    EXPECT_EQ(changes.Count, 0);

    item->Edit->SetText(u"x");
    item->Edit->SetText(u"abc");
    EXPECT_EQ(changes.Count, 2) << "typing and typing back both report";

    TMouseEx press;
    press.Kind = fkDown;
    press.Button = fbLeft;
    // The press restores the newest default, "Other" and not "Hello", and counts as a change by
    // the user.
    item->Caption->FireEvent(fcMouseEvent, &press);
    EXPECT_EQ(item->GetText(), u"Other");
    EXPECT_EQ(changes.Count, 3);

    auto values = New<TIniSection>();
    item->SaveTo(values.Get());
    // The quotes left out of the edit are put back on saving, so the stored form is the one the
    // quote rule can undo when it is loaded.
    EXPECT_EQ(TIniList::ReadString(values.Get(), u"Text", u""), u"\"Other\"");
}

// A style with a numeric option bound to the first slide's picture number, one unbound and a
// text property.
test::TStyleSpec OptionStyle()
{
    test::TStyleSpec s;
    // The subst key binds {P1} to the image index of "Pic". {P2} has no such key, and that alone
    // makes it unbound.
    s.Slides = {{'R', "",
                 "<subst><key guid=\"{P1}\" name=\"Pic:ImageIndex\"/></subst>"}};
    s.BodyInner = "<properties><prop guid=\"{P1}\" subtype=\"function\" caption=\"Zoom\" "
                  "a=\"0\" b=\"10\" measure=\"%\"/><prop guid=\"{P2}\" subtype=\"function\" "
                  "caption=\"Unbound\"/><prop guid=\"{P3}\" subtype=\"text\" "
                  "caption=\"Title\"/></properties>";
    return s;
}

TEST(StylePageOptionsItem, FillsBoundNumbersAndTheCommentFromTheValues)
{
    test::TTempFolder temp;
    TRef<TXMLKOVTemplate> style = test::LoadStyle(temp, OptionStyle());
    ASSERT_TRUE(style);
    TListTree t;
    auto values = New<TIniSection>();
    // The stored value has to be in the section before the group is created, because the group
    // fills its lines from it then.
    TIniList::WriteString(values.Get(), u"{P1}", u"7");
    auto* group = new TStyleOptionsItem(t.List, 0, style.Get(), values.Get());
    Free(group);
    TStyleEventLog changes(group, kStyleValueChanged);

    auto* fn = dynamic_cast<TStyleFunctionItem*>(group->Items->GetItem(0));
    ASSERT_TRUE(fn) << "the bound numeric option comes first";
    // The property has no default of its own, so "1" can only come from the picture number it is
    // bound to. The user's "7" is shown, and the default is kept beside it.
    EXPECT_EQ(fn->DefaultValue, u"1") << "its default is the bound value of the style";
    EXPECT_EQ(fn->GetText(), u"7") << "the user's value wins";
    EXPECT_FALSE(group->Items->FindControl(u"{P2}", true)) << "an unbound option is left out";
    // The text property {P3} gets no line either, so the count covers just the line for {P1} and
    // the gap after it.
    EXPECT_EQ(group->Items->GetCount(), 2) << "one option and its gap: no comment, no text line";

    fn->Edit->SetText(u"8");
    // The log listens to the group and not to the line, so this shows that a change inside is
    // passed on to the outer item.
    EXPECT_EQ(changes.Count, 1) << "an inner change is the group's";
    auto saved = New<TIniSection>();
    group->SaveTo(saved.Get());
    EXPECT_EQ(TIniList::ReadString(saved.Get(), u"{P1}", u""), u"8");
}

}  // namespace
}  // namespace kov

#include "KovLangTexts.h"
#include "qxUTF8.h"

namespace kov {
namespace {

// Every text the page asks for is in the shipped English file; without the file the fallbacks
// come back.
TEST(StylePageText, ShippedTexts)
{
    // The loader takes a folder and a language name, so the path of the file is cut at its last
    // slash. The path must contain a forward slash: without one, rfind gives npos and resize
    // throws.
    std::string data = KOV_SHIPPED_ENGLISH;
    data.resize(data.rfind('/'));
    LoadLanguageFiles(UTF8ToUnicode(data), u"English");
    // "?missing" serves as a marker no real text should equal, so a key absent from the file fails
    // and is named in the message.
    for (const char16_t* key :
         {u"Group_Properties", u"Group_Time", u"Group_Info", u"group_author", u"TimeLabel",
          u"TimeDuration", u"Seconds1", u"Btn_AddImages", u"StyleImageUsed0", u"StyleImageUsed1",
          u"StyleImageUsedN", u"ApplyStyle_NeedImage0", u"ApplyStyle_NeedImage1",
          u"ApplyStyle_NeedImageNPlus", u"ApplyStyle_NeedImageEnum", u"KeepSlideOrder",
          u"KeepSlideTransition", u"MinMainImageCount0", u"MinMainImageCount1",
          u"MinMainImageCountN", u"Theme_StylesCount0", u"Theme_StylesCount1",
          u"Theme_StylesCountN", u"MinPicCount", u"GroupName"})
        EXPECT_NE(GetStyleText(key, u"?missing"), u"?missing") << test::S8(key);
    // The fallback differs from the expected text by its "?", so a failed look-up cannot pass as a
    // found one.
    EXPECT_EQ(GetStyleOptionText(u"Caption", u"?Text Comment"), u"Text Comment");
    EXPECT_EQ(GetStyleNameText(u"NoSuchStyle", u"No such style"), u"No such style");
    // The loaded texts are shared by the whole process. They have to be freed here, or later tests
    // that expect fallbacks would get English texts, and the last check shows that the fallback is
    // back.
    FreeLanguageFiles();
    EXPECT_EQ(GetStyleText(u"Group_Time", u"?Time Settings"), u"?Time Settings");
}

}  // namespace
}  // namespace kov
