// The time settings, the picture advice, the apply options and the property panel that holds
// them, on a windowless tree.
#include "StylePageAdvice.h"
#include "StylePagePropPanel.h"
#include "StylePageThemeProps.h"
#include "StylePageTestSupport.h"
#include "StylePageTimeItem.h"
#include "qxFrameEdit.h"
#include "qxFrameListBox.h"
#include "qxFrameMediaControls.h"
#include "qxKovTimeEdit.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxStyleThemes.h"
#include "qxWizardBuilder.h"
#include "qxCommFrameControls.h"
#include "qxCaseFolding.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

using test::TListTree;
using test::TStyleEventLog;

TEST(StylePageTime, SliderMapAndItsInverse)
{
    const struct {
        double P;
        int32_t S;
    } map[] = {{-1, 25},  {0, 25},      {0.1, 35},   {0.25, 50},   {0.375, 75}, {0.5, 100},
               {0.6, 140}, {0.75, 200}, {0.875, 300}, {1, 400},     {2, 400}};
    for (const auto& m : map)
        EXPECT_EQ(StyleSpeedFromSlider(m.P), m.S) << m.P;
    // Speeds under 25 or over 400 have no slider position of their own and land on 0 or 1, so only
    // 25 to 400 survives the way there and back.
    const struct {
        double S, P;
    } inverse[] = {{0, 0},      {25, 0},   {35, 0.1},     {50, 0.25}, {75, 0.375},
                   {100, 0.5},  {140, 0.6}, {200, 0.75}, {300, 0.875}, {400, 1}, {1000, 1}};
    for (const auto& i : inverse)
        EXPECT_DOUBLE_EQ(StyleSliderFromSpeed(i.S), i.P) << i.S;
}

// A time entry in a list, with a log counting its change events. T is declared first and so
// destroyed last, after the log. Item is a plain pointer still used after Free, so it relies on
// the list to keep the entry alive.
struct TTimeCase {
    TTimeCase()
    {
        Item = new TStyleTimeListItem(T.List, 0);
        Free(Item);
        T.List->LayoutItems();  // the slider moves by whole pixels: it needs its width
        Log = New<TStyleEventLog>(Item, kStyleTimeChanged);
    }
    UnicodeString Speed() { return Item->SpeedEdit->GetText(); }
    TListTree T;
    TStyleTimeListItem* Item = nullptr;
    TRef<TStyleEventLog> Log;
};

// Speed edit, slider and duration edit lead in turn, and the other two follow from the base:
// duration = base * 100 / speed, so 200 % of 10000 gives 5000. The steps build on each other's
// state, so their order matters.
TEST(StylePageTime, TheThreeControlsFollowEachOther)
{
    TTimeCase c;
    c.Item->SetBaseDuration(10000);
    EXPECT_EQ(c.Item->GetDuration(), 10000) << "an empty duration takes the style's own";
    EXPECT_EQ(c.Speed(), u"100");
    EXPECT_DOUBLE_EQ(c.Item->SpeedSlider->Position, 0.5);

    c.Item->SpeedEdit->SetText(u"200");
    EXPECT_EQ(c.Item->GetDuration(), 5000);
    EXPECT_DOUBLE_EQ(c.Item->SpeedSlider->Position, 0.75);
    EXPECT_DOUBLE_EQ(c.Item->GetSpeedFactor(), 2.0);

    c.Item->SpeedEdit->SetText(u"0");
    EXPECT_EQ(c.Item->GetDuration(), 10000) << "speed 0 is taken as 100 %";

    c.Item->SpeedSlider->ChangePosition(1.0, false);
    EXPECT_EQ(c.Speed(), u"400");
    EXPECT_EQ(c.Item->GetDuration(), 2500);

    // The change event is fired by hand after SetTime, standing for an edit by the user. 10000 /
    // 20000 is 50 %, a quarter of the way along the slider.
    c.Item->DurationEdit->SetTime(20000);
    c.Item->DurationEdit->FireEvent(fcChange, nullptr);
    EXPECT_EQ(c.Speed(), u"50");
    EXPECT_DOUBLE_EQ(c.Item->SpeedSlider->Position, 0.25);

    const int before = c.Log->Count;
    c.Item->DurationEdit->FireEvent(fcChange, nullptr);
    EXPECT_EQ(c.Log->Count, before) << "the same duration again is no change";

    // The reset moves duration, speed and slider together but has to be reported once, or a
    // listener would react several times to one press.
    TMouseEx press;
    press.Kind = fkDown;
    press.Button = fbLeft;
    c.Item->DurationCaption->FireEvent(fcMouseEvent, &press);
    EXPECT_EQ(c.Item->GetDuration(), 10000) << "the caption restores the style's duration";
    EXPECT_EQ(c.Speed(), u"100");
    EXPECT_EQ(c.Log->Count, before + 1);
}

TEST(StylePageTime, FactorLimitsAndAThemeWithoutDuration)
{
    TTimeCase c;
    c.Item->SetBaseDuration(1000);
    c.Item->Update(100000000, nullptr);
    EXPECT_DOUBLE_EQ(c.Item->GetSpeedFactor(), 0.01) << "never below 0.01";
    // The slider ends at 400 %, so a larger factor set here is cut to what it can show, unlike a
    // factor read from saved values (see the 1e300 case below).
    c.Item->SetSpeedFactor(10.0);
    EXPECT_EQ(c.Speed(), u"400") << "1000 % puts the slider at its end: 400 %";
    EXPECT_DOUBLE_EQ(c.Item->SpeedSlider->Position, 1.0);

    // With a base of 0 there is no ratio to compute. The duration of 0 is tried after the speed
    // has become 0, so the 100 cannot be left over from the start.
    TTimeCase theme;
    theme.Item->SetBaseDuration(0);
    theme.Item->Update(5000, nullptr);
    EXPECT_EQ(theme.Speed(), u"0") << "no base duration: 0 %";
    theme.Item->Update(0, nullptr);
    EXPECT_EQ(theme.Speed(), u"100") << "below 1 ms: 100 %";
    EXPECT_DOUBLE_EQ(theme.Item->GetSpeedFactor(), 1.0);
}

TEST(StylePageAdvice, NeedTextsAndTheAddButton)
{
    // With Step 0 the wanted counts are the multiples of Base; with a Step above 1 they are Base +
    // Step, Base + 2 * Step and so on; Step 1 sets a lower bound. The button shows when Used
    // misses them: for 2 and 3, 7 - 2 = 5 is no multiple of 3, but 8 - 2 = 6 is. A style without
    // pictures shows no button even with 4 in use.
    const struct {
        int32_t Base, Step, Used;
        const char16_t* Need;
        bool Button;
    } cases[] = {
        {3, 0, 7, u"?Style needs 3,6,9 etc images", true},
        {3, 0, 6, u"?Style needs 3,6,9 etc images", false},
        {3, 0, 2, u"?Style needs 3,6,9 etc images", true},
        {2, 3, 8, u"?Style needs 5, 8, 11 etc images", false},
        {2, 3, 7, u"?Style needs 5, 8, 11 etc images", true},
        {2, 3, 5, u"?Style needs 5, 8, 11 etc images", false},
        {0, 0, 4, u"?Style doesn't used images", false},
        {0, 1, 0, u"?Style needs one or more images", true},
        {0, 1, 9, u"?Style needs one or more images", false},
        {4, 1, 12, u"?Style needs more than 5 images", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Base << "/" << c.Step << "/" << c.Used);
        const TStylePictureAdvice a = MakeStylePictureAdvice(c.Base, c.Step, c.Used);
        EXPECT_EQ(a.NeedText, UnicodeString(c.Need));
        EXPECT_EQ(a.ShowAddButton, c.Button);
    }
    EXPECT_EQ(MakeStylePictureAdvice(1, 0, 0).UsedText, u"?You don't used images");
    EXPECT_EQ(MakeStylePictureAdvice(1, 0, 1).UsedText, u"?You used one image");
    EXPECT_EQ(MakeStylePictureAdvice(1, 0, 12).UsedText, u"?You used 12 images");
}

TEST(StylePageAdvice, TheButtonAsksForPictures)
{
    TListTree t;
    auto* item = new TPropInfoListItem(t.List, 0);
    Free(item);
    TRef<TStyleEventLog> asks = New<TStyleEventLog>(item, kStyleAddPictures);
    item->BaseCount = 3;
    item->UsedCount = 7;
    // The counts are assigned as plain fields and take effect through this call. The button's
    // visibility is asserted first, since a click on a hidden button would prove little.
    item->UpdateTexts();
    ASSERT_TRUE(item->AddButton->GetVisible());
    item->AddButton->FireEvent(fcClick, nullptr);
    EXPECT_EQ(asks->Count, 1);
}

// The two texts frame the option rows, so the test sees whether SetOptions stays between them.
// Each option brings a check box and a gap: 2 + 2 * 2 = 6 rows.
TEST(StylePageApplyOptions, SetTwiceReplacesTheRows)
{
    TListTree t;
    t.List->AddTextItem(u"before");
    t.List->AddTextItem(u"after");
    TRef<TStyleApplyOptionItem> options = New<TStyleApplyOptionItem>(t.List, 1);
    options->SetOptions(true, true);
    EXPECT_EQ(t.List->GetCount(), 6);
    ASSERT_TRUE(options->OrderCheck && options->TransitionCheck);
    EXPECT_EQ(t.List->FindControl(u"CtrlID_CheckBoxOrder", true), options->OrderCheck);
    EXPECT_TRUE(options->OrderCheck->GetVisible());
    EXPECT_FALSE(options->TransitionCheck->GetVisible()) << "made hidden";
    // Index 2 is the gap behind the first check box. The static_cast verifies nothing, so a change
    // in the row order must be followed here. The gap is one step of 10 with both options and 20
    // when one stands alone.
    EXPECT_EQ(static_cast<TDivItem*>(t.List->GetItem(2))->DivHeight, 10);

    options->SetOptions(true, true);
    EXPECT_EQ(t.List->GetCount(), 6) << "the same flags change nothing";

    options->SetOptions(false, true);
    EXPECT_EQ(t.List->GetCount(), 4) << "only the hidden row and its gap";
    // The pointer has to be cleared together with the row, or it would be left pointing at a
    // removed check box.
    EXPECT_EQ(options->OrderCheck, nullptr);
    EXPECT_FALSE(t.List->FindControl(u"CtrlID_CheckBoxOrder", true));
    EXPECT_EQ(static_cast<TDivItem*>(t.List->GetItem(2))->DivHeight, 20);
    EXPECT_EQ(t.List->GetItem(3)->FindCaption()->GetText(), u"after");

    options->SetOptions(true, false);
    EXPECT_EQ(t.List->GetCount(), 4);
    EXPECT_TRUE(options->OrderCheck);
    EXPECT_EQ(options->TransitionCheck, nullptr);
    EXPECT_EQ(static_cast<TDivItem*>(t.List->GetItem(2))->DivHeight, 20)
        << "without a transition row the gap is two steps";
    EXPECT_EQ(t.List->GetItem(0)->FindCaption()->GetText(), u"before");
}

// A property panel whose questions about pictures and selected slides are answered from two
// fields. The callbacks capture this, so a case must not be copied or moved. Set the numbers
// before ShowStyle, or call UpdatePictureInfo after changing Pictures.
struct TPanelCase {
    TPanelCase()
    {
        Panel = new TFrameStylePropertyPanel(Tree.Root->CreateChildFrame());
        Free(Panel);
        Panel->SetBoundsRect({0, 0, 300, 400});
        Panel->PictureCount = [this] { return Pictures; };
        Panel->SelectedSlideCount = [this] { return Selected; };
    }
    test::TFixedTree Tree;
    TFrameStylePropertyPanel* Panel = nullptr;
    int32_t Pictures = 0, Selected = 0;
};

// The saved time is a speed factor, not a length: 2.0 on a base of 10000 gives 5000 ms and 200 %.
// A missing entry, text that is no number and zero all act as factor 1. The huge 1e300 ends at 100
// ms, a hundredfold speed.
TEST(StylePagePanel, TimeFromTheValuesAndSavingThemBack)
{
    const struct {
        const char16_t* Time;  // nil: no "time" entry
        int64_t Duration;
        const char16_t* Speed;
    } cases[] = {
        {nullptr, 10000, u"100"},
        {u"2.0", 5000, u"200"},
        {u"0.5", 20000, u"50"},
        {u"abc", 10000, u"100"},
        {u"0", 10000, u"100"},
        {u"1e300", 100, u"10000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Time ? test::S8(c.Time) : "none");
        TPanelCase p;
        auto values = New<TIniSection>();
        if (c.Time)
            TIniList::WriteString(values.Get(), u"time", c.Time);
        p.Panel->ShowStyle(nullptr, 10000, values.Get());
        TStyleTimeListItem* time = p.Panel->FindTimeItem();
        ASSERT_TRUE(time);
        EXPECT_EQ(time->GetDuration(), c.Duration);
        EXPECT_EQ(time->SpeedEdit->GetText(), UnicodeString(c.Speed));
        EXPECT_EQ(p.Panel->Duration, c.Duration);
    }

    TPanelCase p;
    auto values = New<TIniSection>();
    p.Panel->ShowStyle(nullptr, 10000, values.Get());
    // The log is attached after ShowStyle, so the one event comes from the edit. Saving then
    // writes 10000 / 5000 as 2, without decimals.
    TRef<TStyleEventLog> changed = New<TStyleEventLog>(p.Panel, kStyleTimeChanged);
    p.Panel->FindTimeItem()->SpeedEdit->SetText(u"200");
    EXPECT_EQ(changed->Count, 1);
    EXPECT_EQ(p.Panel->Duration, 5000);
    p.Panel->SaveValues(values.Get());
    EXPECT_EQ(TIniList::ReadString(values.Get(), u"time", u""), u"2");
}

// For a single style the author comparison is case-sensitive: the third author differs from the
// second only in case and still gets the group. The theme list tested further down ignores case.
TEST(StylePagePanel, AuthorGroupOptionsAndKeepOrder)
{
    test::TTempFolder temp;
    test::TStyleSpec one;
    TRef<TXMLKOVTemplate> byA = test::LoadStyle(temp, one);
    one.GuidText = test::Guid(2);
    TRef<TXMLKOVTemplate> byHarbel = test::LoadStyle(temp, one, "Harbel");
    one.GuidText = test::Guid(3);
    TRef<TXMLKOVTemplate> byLower = test::LoadStyle(temp, one, "harbel");
    ASSERT_TRUE(byA && byHarbel && byLower);

    const struct {
        TXMLKOVTemplate* Style;
        bool AuthorGroup;
    } cases[] = {{byA.Get(), true}, {byHarbel.Get(), false}, {byLower.Get(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(test::S8(c.Style->GetAuthor()));
        TPanelCase p;
        p.Panel->ShowStyle(c.Style, 1000, nullptr);
        EXPECT_EQ(p.Panel->GetList()->FindControl(u"author", true) != nullptr, c.AuthorGroup);
    }

    // A one-picture, one-slide style over several selected slides offers to keep their order.
    for (int32_t selected : {1, 3}) {
        TPanelCase p;
        p.Selected = selected;
        p.Panel->ShowStyle(byA.Get(), 1000, nullptr);
        // A single slide has no order to keep, so this check box needs more than one selected
        // slide, while the transition option shows for both counts.
        EXPECT_EQ(p.Panel->GetList()->FindControl(u"CtrlID_CheckBoxOrder", true) != nullptr,
                  selected > 1);
        EXPECT_TRUE(p.Panel->GetList()->FindControl(u"CtrlID_CheckBoxTransition", true));
    }
}

TEST(StylePagePanel, PropValuesAndPictureCounts)
{
    test::TTempFolder temp;
    test::TStyleSpec s;
    // Three slides give a base of 3 without a step: 7 pictures leave a remainder and show the
    // button, 6 do not. Only the first slide's picture number is bound to an option.
    s.Slides = {{'F', "", "<subst><key guid=\"{P1}\" name=\"Pic:ImageIndex\"/></subst>"},
                {'F', "", ""},
                {'F', "", ""}};
    s.BodyInner = "<properties><prop guid=\"{P1}\" subtype=\"function\" caption=\"Zoom\" "
                  "a=\"0\" b=\"10\"/></properties>";
    TRef<TXMLKOVTemplate> style = test::LoadStyle(temp, s);
    ASSERT_TRUE(style);
    TPanelCase p;
    p.Pictures = 7;
    auto values = New<TIniSection>();
    TIniList::WriteString(values.Get(), u"{P1}", u"4");
    p.Panel->ShowStyle(style.Get(), 3000, values.Get());

    std::vector<UnicodeString> none;
    // The return value tells how many values the option has even when the array has no room for
    // them. The lookup ignores the case of the GUID and gives 0 for an unknown one.
    EXPECT_EQ(p.Panel->GetPropValue(u"{P1}", none), 1) << "an empty array still counts";
    std::vector<UnicodeString> one(1);
    EXPECT_EQ(p.Panel->GetPropValue(u"{p1}", one), 1);
    EXPECT_EQ(one[0], u"4");
    EXPECT_EQ(p.Panel->GetPropValue(u"{P9}", one), 0);

    TPropInfoListItem* info = p.Panel->FindInfoItem();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->BaseCount, 3);
    EXPECT_EQ(info->StepCount, 0);
    EXPECT_TRUE(info->AddButton->GetVisible()) << "7 is no multiple of 3";
    p.Pictures = 6;
    // Changing the number alone refreshes nothing; this call asks the callback again and updates
    // the existing entry, which is why info can still be used.
    p.Panel->UpdatePictureInfo(style.Get());
    EXPECT_FALSE(info->AddButton->GetVisible());

    TRef<TStyleEventLog> changed = New<TStyleEventLog>(p.Panel, kStyleValueChanged);
    auto* fn = dynamic_cast<TStyleFunctionItem*>(
        p.Panel->GetList()->FindControl(u"{P1}", true));
    ASSERT_TRUE(fn);
    fn->Edit->SetText(u"9");
    EXPECT_EQ(changed->Count, 1);
    p.Panel->SaveValues(values.Get());
    EXPECT_EQ(TIniList::ReadString(values.Get(), u"{P1}", u""), u"9");
    // SaveValues writes the time along with the options. The speed was not touched, so the
    // duration still equals the base of 3000 and the factor is 1.
    EXPECT_EQ(TIniList::ReadString(values.Get(), u"time", u""), u"1");
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// A style with the numeric option {S} bound to its first picture number (default n) and one
// option {U<n>} of its own.
test::TStyleSpec SharedOptionStyle(int n)
{
    test::TStyleSpec s;
    s.GuidText = test::Guid(n);
    // {S} is spelled the same for each n, which is what makes two such styles share it, while
    // {U<n>} stays separate.
    s.Slides = {{'R', "",
                 "<subst><key guid=\"{S}\" name=\"Pic:ImageIndex\"/><key guid=\"{U" +
                     std::to_string(n) + "}\" name=\"Pic:ImageIndex\"/></subst>"}};
    s.BodyInner = "<properties><prop guid=\"{S}\" subtype=\"function\" caption=\"Zoom\" a=\"0\" "
                  "b=\"100\"/><prop guid=\"{U" + std::to_string(n) +
                  "}\" subtype=\"function\" caption=\"Own\" a=\"0\" b=\"100\"/></properties>";
    return s;
}

TEST(StylePageThemeList, SharedOptionsOnceAuthorRuleAndQuietLoading)
{
    test::TTempFolder temp;
    // The fixtures number every slide's picture 1: make the second style's default 2.
    TRef<TXMLKOVTemplate> first = test::LoadStyle(temp, SharedOptionStyle(1));
    test::TStyleSpec second = SharedOptionStyle(2);
    const test::fs::path folder = test::WriteStyle(temp.Path(), second);
    // The 12 is the length of ImageIndex=1; if the fixture text lost that string, replace would
    // throw std::out_of_range. The file has to be overwritten before LoadXMLTemplate reads it.
    test::WriteBytes(folder / "source.kov",
                     test::SourceKov(1).replace(test::SourceKov(1).find("ImageIndex=1"), 12,
                                                "ImageIndex=2"));
    TRef<TXMLKOVTemplate> other = LoadXMLTemplate(test::U((folder / "style.xml").string()));
    ASSERT_TRUE(first && other);
    // Secures the preparation: were both defaults 1, the later check for the first style's default
    // would pass whichever style was taken.
    ASSERT_EQ(TWizardBuilder::GetKeyValue(other->FindKey(u"{S}")), u"2");

    auto theme = New<TThemeItemEx>(u"G", u"T");
    theme->AddStyle(u"a");
    theme->AddStyle(u"b");
    theme->Author = u"harbel";
    TThemeTemplateGetter getter = [&](TThemeItemEx*, int32_t i) -> TRef<TKovTemplate> {
        return TRef<TKovTemplate>::Share(i == 0 ? first.Get() : other.Get());
    };

    test::TFixedTree tree;
    TFramePanel* owner = CreateFramePanel(tree.Root->CreateChildFrame(), u"owner");
    owner->SetBoundsRect({0, 0, 300, 400});
    TRef<TStylePropList> list = New<TStylePropList>(owner);
    int changes = 0;
    list->OnChange = [&](TStylePropList*) { ++changes; };
    auto values = New<TIniSection>();
    TIniList::WriteString(values.Get(), u"{U2}", u"55");
    list->ShowTheme(theme.Get(), getter, values.Get(), 2, 0);
    EXPECT_EQ(changes, 0) << "loading reports nothing";

    // The rows are counted one by one because FindControl returns a single control and would hide
    // a duplicate.
    int shared = 0;
    TStyleFunctionItem* s = nullptr;
    for (int32_t i = 0; i < list->GetList()->GetCount(); ++i)
        if (auto* f = dynamic_cast<TStyleFunctionItem*>(list->GetList()->GetItem(i))) {
            if (SameText(f->GetName(), u"{S}")) {
                ++shared;
                s = f;
            }
        }
    EXPECT_EQ(shared, 1) << "a GUID two styles share shows once";
    ASSERT_TRUE(s);
    EXPECT_EQ(s->DefaultValue, u"1") << "with the default of the first style that has it";
    auto* own = dynamic_cast<TStyleFunctionItem*>(list->GetList()->FindControl(u"{U2}", true));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->GetText(), u"55");
    EXPECT_FALSE(list->GetList()->FindControl(u"author", true))
        << "a theme by Harbel in any case shows no author";
    EXPECT_FALSE(list->GetList()->FindControl(u"info", true)) << "no pictures: no information";
    ASSERT_TRUE(list->TimeItem);

    own->Edit->SetText(u"60");
    EXPECT_EQ(changes, 1);
    list->SetTime(8000, true);
    EXPECT_TRUE(list->IsDurationKnown());
    EXPECT_EQ(list->TimeItem->GetDuration(), 8000);
    // A fresh section, so the values read back can come only from SaveValues and not from the 55
    // loaded earlier.
    auto saved = New<TIniSection>();
    list->SaveValues(saved.Get());
    EXPECT_EQ(TIniList::ReadString(saved.Get(), u"{U2}", u""), u"60");
    EXPECT_EQ(TIniList::ReadString(saved.Get(), u"time", u""), u"1");

    // The same list is filled again, now with 6 pictures instead of 0, so the information entry
    // appears, with two rows for a theme of two styles. Treat entries found before this call as
    // stale.
    list->ShowTheme(theme.Get(), getter, values.Get(), 2, 6);
    auto* info = list->GetList()->FindControl(u"info", true);
    ASSERT_TRUE(info);
    EXPECT_EQ(static_cast<TStyleInfoListItem*>(info)->RowCount(), 2);
}

}  // namespace
}  // namespace kov
