// The list search box on a windowless form: the state string, the field and filter drop-downs,
// the hint, Down and Escape, and searching switched off in the settings.
#include "ControlLibTestUtil.h"
#include "PopupTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxControlPictures.h"
#include "qxImage.h"
#include "qxFrameCaption.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxListItemSearchHelper.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// Drives one search box on a windowless frame tree and checks what it shows, stores and reports.
// Each test builds a TSearchCase, acts on the box through setters, clicks or dispatched keys, then
// reads the box, its state string and the reports gathered by the change callback. The state
// string holds a text flag, the text, three field digits and then the filters, separated by
// commas. The settings store is reached through a global pointer, which is set before the box is
// made and cleared when the case ends.
struct TReport {
    UnicodeString Text;
    uint8_t Fields;
    std::vector<UnicodeString> Filters;
};

// A search box in a 300-pixel host panel above a list, with the settings in a document of its
// own; searching is on unless the test writes "SearchInStyles".
struct TSearchCase {
    explicit TSearchCase(std::vector<UnicodeString> filters = {}, uint8_t fields = 0,
                         bool searchOn = true)
    {
        // The store works on this document, so it has to be attached before the switch is written
        // below.
        Store->Ini = Ini.Get();
        if (!searchOn)
            Store->WriteString(u":Main:SearchInStyles:1", u"0");
        // Set before the box is built, so that the box already finds the search switched on or
        // off.
        SearchSettingsStore = Store.Get();
        Host = CreateFramePanel(Root->CreateChildFrame(), u"host");
        Host->SetBoundsRect({0, 0, 300, 40});
        List = CreateFrameList(Root->CreateChildFrame(), u"list");
        List->SetBoundsRect({0, 40, 300, 200});
        List->AddTextItem(u"row");
        Box = New<TSearchHelper>(Host, nullptr, fields, 3, filters);
        // The callback keeps this, so a case must stay where it was built. Text and filters arrive
        // as references and are copied into the report, which outlives the call.
        Box->OnChange = [this](TSearchHelper*, const UnicodeString& text, uint8_t flags,
                               const std::vector<UnicodeString>& chosen) {
            Reports.push_back({text, flags, chosen});
        };
        Keys = New<TSearchKeyNavigateHelper>(List, Box.Get());
    }
    // The body runs before the members are released, so the global is already null when Store
    // goes. With two cases in one test the global points at the later one's store.
    ~TSearchCase() { SearchSettingsStore = nullptr; }
    bool Key(uint16_t key)
    {
        // The key enters at the root and not at the edit, so the route to the handling control is
        // tested too.
        TKeyboardData k{key, 0, kdKeyDown, false};
        Root->DispatchKey(k);
        return k.Handled;
    }
    TFrameEditText* Edit() { return Box->SearchEdit->Editor; }

    // Declaration order matters: Root is read from Scope, so Scope must come first, and Box and
    // Keys come last so that they are released before the tree they work on.
    TRef<TIniFile> Ini = New<TIniFile>();
    TRef<TIniOptionsStore> Store = New<TIniOptionsStore>();
    test::TPopupScope Scope;
    TFrameControl* Root = Scope.Owner->RootControl;
    TFramePanel* Host = nullptr;
    TFrameList* List = nullptr;
    TRef<TSearchHelper> Box;
    TRef<TSearchKeyNavigateHelper> Keys;
    std::vector<TReport> Reports;
};

struct StateCase {
    const char16_t* Data;
    const char16_t* Text;
    uint8_t Fields;
    std::vector<UnicodeString> Filters;
    const char16_t* Written;  // what the box writes back
    const char* Why;
};

TEST(SearchBox, RestoresAndWritesItsStateString)
{
    // The three digits stand for name, category and author in that order: 101 is name and author,
    // 010 is category alone. The doubled backslashes are C++ escapes: the row with the escaped
    // comma really holds 1,a\,b\\c,110, and reads as the text a,b\c with name and category.
    const StateCase cases[] = {
        {u"1,abc,100,", u"abc", sfName, {}, u"1,abc,100,", "text, name field, no filter"},
        {u"0,,101,A,B", u"", sfName | sfAuthor, {u"A", u"B"}, u"0,,101,A,B", "filters A and B"},
        {u"0,ignored,010,", u"", sfCategory, {}, u"0,,010,", "field 1 off drops the text"},
        {u"", u"", sfName, {}, u"0,,100,", "empty string: the defaults"},
        {u"1", u"", sfName, {}, u"0,,100,", "short string: the defaults"},
        {u"1,abc", u"abc", sfName, {}, u"1,abc,100,", "no fields after the text"},
        {u"1,x,000,", u"x", sfName, {}, u"1,x,100,", "no field bit gives the name"},
        {u"1,a\\,b\\\\c,110,", u"a,b\\c", sfName | sfCategory, {}, u"1,a\\,b\\\\c,110,",
         "escaped comma and backslash"},
        {u"1,a\\b,100,", u"a\\b", sfName, {}, u"1,a\\\\b,100,",
         "a lone backslash of an older string reads as itself"},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // A new box for each row keeps one row's state out of the next. Restoring A,B keeps both
        // names although they are all the filters on offer, while a click that checks every row
        // reports an empty list.
        TSearchCase s({u"A", u"B"});
        s.Box->SetSearchData(c.Data);
        EXPECT_EQ(s.Box->GetText(), UnicodeString(c.Text));
        EXPECT_EQ(s.Box->FieldFlags, c.Fields);
        EXPECT_EQ(s.Box->SelectedFilters, c.Filters);
        EXPECT_EQ(s.Box->GetSearchData(), UnicodeString(c.Written));
        EXPECT_TRUE(s.Reports.empty()) << "restoring reports nothing";
    }
}

TEST(SearchBox, ATextWithCommasSurvivesSaveAndRestore)
{
    TSearchCase a;
    // The text ends in a comma, which would run into the separator if it were not escaped. The
    // saved string is 1,rock\, paper\\scissors\,,100, where only the last two commas and the first
    // are separators.
    a.Box->SetText(u"rock, paper\\scissors,");
    const UnicodeString saved = a.Box->GetSearchData();
    // A second box proves that the text comes from the string and not from anything the first box
    // remembers.
    TSearchCase b;
    b.Box->SetSearchData(saved);
    EXPECT_EQ(b.Box->GetText(), u"rock, paper\\scissors,");
    EXPECT_EQ(b.Box->FieldFlags, sfName);
    EXPECT_TRUE(b.Box->SelectedFilters.empty());
}

TEST(SearchBox, TheLastCheckedFieldStaysCheckedAndReportsOnce)
{
    TSearchCase s;
    TFrameList* fields = s.Box->GetFieldList();
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->GetCount(), 3);
    EXPECT_FALSE(fields->GetItem(2)->GetVisible()) << "author is not offered";
    // The static_cast does not check the type, so the control with this name has to be a check
    // box.
    auto box = [&](int i) {
        return static_cast<TFrameCheckBox*>(fields->GetItem(i)->FindControl(
            u"Menu_CheckBox_FilterStr", false));
    };
    ASSERT_NE(box(0), nullptr);
    EXPECT_TRUE(box(0)->GetChecked());
    EXPECT_FALSE(box(1)->GetChecked());

    // Unchecking this would leave nothing to search in, so the box stays checked, yet the click
    // still gives one report with the unchanged field.
    fields->GetItem(0)->Click();  // the only checked field
    EXPECT_TRUE(box(0)->GetChecked());
    EXPECT_EQ(s.Box->FieldFlags, sfName);
    ASSERT_EQ(s.Reports.size(), 1u);
    EXPECT_EQ(s.Reports[0].Fields, sfName);

    fields->GetItem(1)->Click();
    EXPECT_EQ(s.Box->FieldFlags, sfName | sfCategory);
    fields->GetItem(0)->Click();
    EXPECT_EQ(s.Box->FieldFlags, sfCategory) << "with another field left, the name goes";
    EXPECT_EQ(s.Reports.size(), 3u);
    EXPECT_EQ(s.Box->GetSearchData(), u"0,,010,");
}

TEST(SearchBox, FilterRowsFollowAllAndReportTheSelection)
{
    TSearchCase s({u"A", u"B", u"C"});
    TFrameList* rows = s.Box->GetFilterList();
    ASSERT_NE(rows, nullptr);
    // Five rows are the All row, a divider and three filters, so filter number i, counted from 0,
    // is at row i + 2 and B is at row 3.
    ASSERT_EQ(rows->GetCount(), 5);
    auto* all = dynamic_cast<TFrameListItem_CheckBoxRoot*>(rows->GetItem(0));
    ASSERT_NE(all, nullptr);
    EXPECT_NE(dynamic_cast<TDivItem*>(rows->GetItem(1)), nullptr);
    auto row = [&](int i) { return dynamic_cast<TFrameListItem_CheckBox*>(rows->GetItem(i)); };
    for (int i = 2; i < 5; ++i) {
        ASSERT_NE(row(i), nullptr);
        EXPECT_TRUE(row(i)->Box->GetChecked());
    }
    EXPECT_TRUE(all->Box->GetChecked());
    EXPECT_EQ(row(3)->FilterValue, u"B");

    // Unchecking B leaves A and C, which takes the check off All and sets the marker.
    row(3)->Click();
    EXPECT_FALSE(all->Box->GetChecked());
    ASSERT_FALSE(s.Reports.empty());
    EXPECT_EQ(s.Reports.back().Filters, (std::vector<UnicodeString>{u"A", u"C"}));
    EXPECT_TRUE(s.Box->FilterMarked);
    EXPECT_EQ(s.Box->GetSearchData(), u"0,,100,A,C");

    s.Reports.clear();
    all->Click();
    EXPECT_TRUE(all->Box->GetChecked());
    EXPECT_TRUE(row(3)->Box->GetChecked());
    ASSERT_FALSE(s.Reports.empty());
    EXPECT_TRUE(s.Reports.back().Filters.empty()) << "all chosen reads as no filter";
    EXPECT_FALSE(s.Box->FilterMarked);
}

// The picture a button's caption shows under name; nil when none.
TImage* ButtonPicture(TFrameButton* button, const UnicodeString& name)
{
    // The first caption child that has the name and is a TFrameImage gives the picture; a child
    // with the name but another type is passed over.
    TFrameCaption* caption = button->GetCaption();
    for (int32_t i = 0; i < caption->ChildCount(); ++i)
        if (caption->GetChild(i)->GetName() == name)
            if (auto* image = dynamic_cast<TFrameImage*>(caption->GetChild(i)))
                return image->GetImage();
    return nullptr;
}

TEST(SearchBox, ButtonsShowTheirPicturesAndTheFilterItsMarker)
{
    TSearchCase s({u"A", u"B"});
    TImage* field = ButtonPicture(s.Box->FieldButton, u"IconSearchField");
    ASSERT_NE(field, nullptr);
    // Only the widths are compared here, while the filter button below must show the very object
    // that GetControlPicture returns.
    EXPECT_EQ(field->Params.Width, GetControlPicture(u"SearchField_0")->Params.Width);
    TImage* plain = ButtonPicture(s.Box->FilterButton, u"IconCheckList");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain, GetControlPicture(u"SearchFilter_0").Get());
    s.Box->SetSearchData(u"0,,100,A");
    s.Box->UpdateFilterPicture();
    EXPECT_EQ(ButtonPicture(s.Box->FilterButton, u"IconCheckList"),
              GetControlPicture(u"SearchFilterMarked_0").Get());
    // The clear button's picture follows its state.
    EXPECT_EQ(s.Box->ClearButton->PictureName(), u"SearchClear_0_0");
    // The first number in the picture name goes from 0 to 1 once there is text to clear.
    s.Box->SetText(u"x");
    EXPECT_EQ(s.Box->ClearButton->PictureName(), u"SearchClear_1_0");
    for (int32_t state = 0; state < 4; ++state)
        for (int32_t step = 0; step < 4; ++step)
            EXPECT_TRUE(GetControlPicture(u"SearchClear_" + IntToStr(state) + u"_" +
                                          IntToStr(step)));
}

TEST(SearchBox, OneFilterStringHasNoAllRow)
{
    // With a single filter there is no All row and no divider, so the count is 1 and not 3. Its
    // click unchecks it, and the empty list reported is the same as for all chosen.
    TSearchCase s({u"Only"});
    TFrameList* rows = s.Box->GetFilterList();
    ASSERT_EQ(rows->GetCount(), 1);
    auto* only = dynamic_cast<TFrameListItem_CheckBox*>(rows->GetItem(0));
    ASSERT_NE(only, nullptr);
    only->Click();
    ASSERT_EQ(s.Reports.size(), 1u);
    EXPECT_TRUE(s.Reports[0].Filters.empty()) << "nothing checked";
}

TEST(SearchBox, HintShowsOnlyOnAnEmptyUnfocusedEdit)
{
    TSearchCase s;
    EXPECT_EQ(s.Box->HintCaption->GetText(), u"Name?");
    EXPECT_TRUE(s.Box->HintCaption->GetVisible());
    EXPECT_FALSE(s.Box->ClearButton->IsEnabled());
    // SetText reports and takes the focus, unlike SetSearchData, so the steps below start with a
    // focused edit.
    s.Box->SetText(u"pag");
    EXPECT_FALSE(s.Box->HintCaption->GetVisible());
    EXPECT_TRUE(s.Box->ClearButton->IsEnabled());
    ASSERT_EQ(s.Reports.size(), 1u);
    EXPECT_EQ(s.Reports[0].Text, u"pag");
    EXPECT_TRUE(s.Edit()->Focused()) << "a change focuses the edit";
    s.Box->ClearButton->Click();
    EXPECT_EQ(s.Box->GetText(), u"");
    EXPECT_EQ(s.Reports.size(), 2u);
    EXPECT_FALSE(s.Box->ClearButton->IsEnabled());
    EXPECT_FALSE(s.Box->HintCaption->GetVisible()) << "still focused";
    // The text is already empty, so losing the focus is the one thing still needed for the hint to
    // return.
    EXPECT_TRUE(s.Key(vkEscape));
    EXPECT_FALSE(s.Edit()->Focused());
    EXPECT_TRUE(s.Box->HintCaption->GetVisible());
}

TEST(SearchBox, DownMovesTheFocusToTheList)
{
    TSearchCase s;
    s.Edit()->SetFocus();
    ASSERT_TRUE(s.Edit()->Focused());
    EXPECT_TRUE(s.Key(vkDown));
    EXPECT_FALSE(s.Edit()->Focused());
    EXPECT_TRUE(s.List->Focused() || s.List->GetSelected());
}

TEST(SearchBox, SwitchedOffInTheSettingsTakesNoRoomAndReportsNothing)
{
    TSearchCase on;
    const double scale = on.Host->GetStyles()->ScaleX;
    // Each part is cut to whole pixels before adding. At a scale of 1.5 that is 2 * 4 + 34 = 42,
    // while scaling the sum of 29 would give 43.
    EXPECT_EQ(on.Host->Height(), 2 * int32_t(3 * scale) + int32_t(23 * scale));
    EXPECT_TRUE(on.Box->SearchEdit->GetVisible());

    TSearchCase off({}, 0, false);
    // The host was made 40 high, so the 0 is the box's doing.
    EXPECT_EQ(off.Host->Height(), 0);
    EXPECT_FALSE(off.Box->SearchEdit->GetVisible());
    off.Box->SetText(u"abc");
    EXPECT_TRUE(off.Reports.empty());
}

TEST(SearchBox, LaysOutTheEditAndButtonsAcrossTheHost)
{
    TSearchCase s({u"A"});
    // The box changes the height of its host when it is built, so a known size is given before
    // measuring.
    s.Host->SetSize(300, 40);
    const TRect edit = s.Box->SearchEdit->GetBoundsRect();
    const TRect field = s.Box->FieldButton->GetBoundsRect();
    const TRect filter = s.Box->FilterButton->GetBoundsRect();
    // These numbers hold at a scale of 1. The filter button ends 3 short of the 300, the field
    // button sits 3 before it, and the edit fills what is left from 3 on.
    EXPECT_EQ(edit.Left, 3);
    EXPECT_EQ(edit.Height(), 23);
    EXPECT_EQ(filter.Right, 297);
    EXPECT_EQ(field.Right, filter.Left - 3);
    EXPECT_EQ(edit.Right, field.Left - 3) << "the edit takes the rest";
    const TRect clear = s.Box->ClearButton->GetBoundsRect();
    // The clear button's bounds count from the edit's own left side, so they are held against its
    // width and not its right edge.
    EXPECT_LE(clear.Right, edit.Width());
    EXPECT_GT(clear.Width(), 0);
}

}  // namespace
}  // namespace kov
