// Font choosers: the recent fonts as comma text and their limit of five, the drop-down's
// entries with the recent fonts above the separator, type-to-find with its pause, completion in
// an edit, and the combo on a windowless form: waiting for the enumeration, the rows, a choice
// moving to the front of the recent fonts, type-to-find on the closed button.
#include "ControlsSeam.h"
#include "ControlLibTestUtil.h"
#include "PopupTestUtil.h"
#include "SysLock.h"
#include "qxCaseFolding.h"
#include "qxComboFontHelper.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxUTF8.h"
#include <algorithm>
#include <optional>

namespace kov {
namespace {

// The tests rely on these positions: Tahoma 2, Times 3, Tinos 4. The three names share "T" and two
// share "Ti", so each further letter typed can narrow the match.
const std::vector<UnicodeString> kFamilies = {u"Arial", u"Courier", u"Tahoma", u"Times",
                                              u"Tinos", u"Verdana"};

TEST(FontCombo, RecentFontsKeepFiveMostRecentFirstAsCommaText)
{
    TRecentFonts r;
    TextToRecentFonts(r, u"Arial,Verdana");
    EXPECT_EQ(r.Names, (std::vector<UnicodeString>{u"Arial", u"Verdana"}));
    // The two fonts read from the text are pushed out first, then "A", the oldest of the six used
    // here.
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E", u"F"})
        r.Use(name);
    EXPECT_EQ(RecentFontsToText(r), u"F,E,D,C,B") << "six chosen: the five most recent";
    // C is taken out of its old place before going to the front, so the list keeps five names and
    // no duplicate.
    r.Use(u"C");
    EXPECT_EQ(RecentFontsToText(r), u"C,F,E,D,B") << "a chosen name moves to the front";
    TextToRecentFonts(r, u"");
    EXPECT_TRUE(r.Names.empty()) << "an empty text empties the list";
    // Reading keeps the text's order and cuts the tail, whereas Use puts the newest name first.
    TextToRecentFonts(r, u"1,2,3,4,5,6,7");
    EXPECT_EQ(RecentFontsToText(r), u"1,2,3,4,5") << "only the first five are saved";
}

TEST(FontCombo, RecentFontsThatAreInstalledComeFirstAboveTheSeparator)
{
    TRecentFonts r;
    TextToRecentFonts(r, u"Arial,Missing Font,Times");
    int32_t rows = 0;
    const std::vector<UnicodeString> e = FontListEntries(kFamilies, r, rows);
    // The three extra entries are Arial, Times and the empty separator. Missing Font is skipped
    // because it is not among the families, and the recent fonts are repeated in the full list
    // below.
    ASSERT_EQ(e.size(), kFamilies.size() + 3);
    EXPECT_EQ(e[0], u"Arial");
    EXPECT_EQ(e[1], u"Times");
    EXPECT_EQ(e[2], u"") << "the separator";
    EXPECT_EQ(e[3], u"Arial");
    // The row count includes the separator: two recent fonts and one divider.
    EXPECT_EQ(rows, 3);
    TextToRecentFonts(r, u"Missing Font");
    EXPECT_EQ(FontListEntries(kFamilies, r, rows), kFamilies) << "no separator without recent rows";
    // With no recent font installed the count is still 1 although no separator entry is added, so
    // 1 means that there are no recent rows.
    EXPECT_EQ(rows, 1);
}

TEST(FontCombo, TypeToFindKeepsItsPrefixWithinHalfASecond)
{
    TFontSearchHelper s;
    // The arguments after the families are the focused row, the character and the time in
    // milliseconds. Row -1 stands for no focus, so the search begins at the top.
    EXPECT_EQ(s.FindNext(kFamilies, -1, u't', 1000), 2) << "Tahoma";
    EXPECT_EQ(s.FindNext(kFamilies, 2, u'i', 1100), 3) << "\"ti\": Times";
    EXPECT_EQ(s.FindNext(kFamilies, 3, u'n', 1200), 4) << "\"tin\": Tinos";
    // After a pause the prefix starts again, one row after the focused one.
    TFontSearchHelper p;
    EXPECT_EQ(p.FindNext(kFamilies, -1, u't', 1000), 2);
    // The gap is 1601 - 1000 = 601 ms, so the prefix is "t" again and not "tt", and the search
    // moves on from row 2.
    EXPECT_EQ(p.FindNext(kFamilies, 2, u't', 1601), 3) << "the next row with \"t\"";
    // Another 599 ms have passed, so "i" does not join the earlier "t". A failed search returns
    // -1.
    EXPECT_EQ(p.FindNext(kFamilies, 3, u'i', 2200), -1) << "\"i\" alone matches nothing";
    // The focus is on the last row, 5, so the search has to go round the end to find Arial at 0.
    EXPECT_EQ(p.FindNext(kFamilies, 5, u'a', 3000), 0) << "wraps to the top";
}

TEST(FontCombo, CompletionSelectsTheRestOfTheFirstMatchingName)
{
    // Each row gives the text and selection before one keystroke and after it. Matching ignores
    // case and takes the name's own spelling, so "t" becomes "Tahoma". In the second row "i"
    // replaces the selected "ahoma", "Ti" finds Times, and the three letters from position 2 are
    // selected.
    struct {
        const char16_t* Text;
        int32_t SelStart, SelLength;
        char16_t Typed;  // 0: Backspace, 1: Delete
        const char16_t* Result;
        int32_t ResultStart, ResultLength;
        const char* Why;
    } const cases[] = {
        {u"", 0, 0, u't', u"Tahoma", 1, 5, "first match in list order"},
        {u"Tahoma", 1, 5, u'i', u"Times", 2, 3, "the selection is replaced"},
        {u"Times", 2, 3, u'x', u"Tix", 3, 0, "no match: the text as typed"},
        {u"Times", 2, 3, 0, u"Ti", 2, 0, "Backspace removes the completed rest"},
        {u"Ti", 2, 0, 0, u"T", 1, 0, "Backspace without selection: one character back"},
        {u"Tinos", 1, 0, 1, u"Tnos", 1, 0, "Delete without selection: one character ahead"},
        {u"Arial", 5, 0, 1, u"Arial", 5, 0, "Delete at the end: nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        TCompletionState s{c.Text, c.SelStart, c.SelLength};
        // Values 0 and 1 stand for the two delete keys, so anything larger is a typed character.
        if (c.Typed > 1)
            CompletionType(s, c.Typed, kFamilies);
        else
            CompletionDelete(s, c.Typed == 1);
        EXPECT_EQ(UnicodeToUTF8(s.Text), UnicodeToUTF8(c.Result));
        EXPECT_EQ(s.SelStart, c.ResultStart);
        EXPECT_EQ(s.SelLength, c.ResultLength);
    }
}

// The fixture changes three things shared by the whole process: the manual time, the recent fonts
// and the controls seam. The destructor puts all of them back.
struct TFontComboCase {
    TFontComboCase()
    {
        SetManualTime(true);
        SetManualTimeMs(100000);
        SavedRecent = RecentFonts();
        // One recent font is among the families and one is not, so the list shows a single recent
        // font while the saved text keeps both.
        TextToRecentFonts(RecentFonts(), u"Verdana,Nope");
        // The seam is copied from the current one and only the font source is replaced. It must be
        // installed before the helper is attached, because a helper has its font source from then
        // on.
        TControlsSeam seam = ControlsSeam().Get();
        seam.FontSourceFactory = [](int32_t) { return New<TFontSource>(kFamilies); };
        Fonts.emplace(ControlsSeam(), std::move(seam));
        Button->SetBoundsRect({10, 10, 160, 34});
        Button->GetCaption()->SetText(u"Arial");
        Helper = AttachFontComboToButton(Button, true);
    }
    ~TFontComboCase()
    {
        // The seam is taken down by hand because Fonts is declared first and would otherwise be
        // destroyed last, after the popup scope.
        Fonts.reset();
        RecentFonts() = SavedRecent;
        SetManualTime(false);
    }
    UnicodeString Text() { return Button->GetCaption()->GetText(); }
    // The controls seam as installed, the font list's source the fixed families.
    std::optional<TSeamScope<TControlsSeam>> Fonts;
    // The key goes through the root control, so it reaches whatever has the focus. The result
    // tells whether it was handled.
    bool Char(char16_t c)
    {
        TKeyboardData k{uint16_t(c), 0, kdChar, false};
        Scope.Owner->RootControl->DispatchKey(k);
        return k.Handled;
    }
    TRecentFonts SavedRecent;
    test::TPopupScope Scope;
    // The initialiser uses Scope, so Scope has to stay declared above it.
    TFrameButton* Button = FrameButtonFactory(Scope.Owner->RootControl->CreateChildFrame(), u"font");
    TFontComboHelper* Helper = nullptr;
};

TEST(FontCombo, TheListShowsRecentRowsASeparatorAndEveryFamily)
{
    TFontComboCase c;
    ASSERT_TRUE(c.Helper);
    EXPECT_EQ(c.Helper->RowHeight, 22);
    c.Button->Click();
    ASSERT_TRUE(c.Helper->IsOpen());
    // The two rows are Verdana and the divider, so the list holds 6 + 2 = 8 items and the families
    // start at index 2.
    EXPECT_EQ(c.Helper->RecentRows, 2);
    TFrameList* list = c.Helper->GetList();
    ASSERT_EQ(list->GetCount(), int32_t(kFamilies.size()) + 2);
    auto* verdana = dynamic_cast<TFontListItem*>(list->GetItem(0));
    ASSERT_TRUE(verdana);
    EXPECT_EQ(verdana->FontName, u"Verdana");
    // The visible line belongs to the last recent row. The divider stays in the list as an
    // invisible item and keeps its index.
    EXPECT_TRUE(verdana->Separator) << "the line under the recent rows";
    EXPECT_TRUE(verdana->FindControl(u"fontlisteitem_height", false));
    EXPECT_FALSE(list->GetItem(1)->GetVisible()) << "the hidden divider";
    EXPECT_EQ(list->GetSelectedIndex(), 2) << "the current font: the first Arial row";
    // A choice moves the name to the front of the recent fonts.
    list->SetActiveControl(list->GetItem(5));  // Times
    TKeyboardData enter{vkReturn, 0, kdChar, false};
    // Enter is sent to the popup's own root control, not to the form that owns the button.
    c.Helper->Popup->FormServices->RootControl->DispatchKey(enter);
    EXPECT_FALSE(c.Helper->IsOpen());
    EXPECT_EQ(c.Text(), u"Times");
    // Nope is not installed and has no row, but it stays in the saved text behind the newer names.
    EXPECT_EQ(RecentFontsToText(RecentFonts()), u"Times,Verdana,Nope");
}

TEST(FontCombo, TypingOnTheClosedButtonFindsAFamily)
{
    TFontComboCase c;
    c.Button->SetFocus();
    EXPECT_TRUE(c.Char(u't'));
    EXPECT_EQ(c.Text(), u"Tahoma");
    // The second letter comes 100 ms after the first and extends the prefix to "ti". The third
    // comes 700 ms later and starts again, moving from Times to Tinos.
    SetManualTimeMs(100100);
    c.Char(u'i');
    EXPECT_EQ(c.Text(), u"Times");
    SetManualTimeMs(100800);
    c.Char(u't');
    EXPECT_EQ(c.Text(), u"Tinos") << "after the pause: the next row starting with \"t\"";
    EXPECT_TRUE(RecentFonts().Names.size() == 2) << "stepping is no choice from the list";
}

TEST(FontCombo, AnEditCompletesAsTheUserTypes)
{
    TFontComboCase c;
    TFrameEdit* edit = CreateFrameEdit(c.Scope.Owner->RootControl->CreateChildFrame());
    edit->SetBoundsRect({10, 40, 160, 64});
    ASSERT_TRUE(AttachFontComboToEdit(edit));
    edit->Editor->SetFocus();
    c.Char(u'v');
    EXPECT_EQ(edit->GetText(), u"Verdana");
    EXPECT_EQ(edit->Editor->GetSelText(), u"erdana");
    // Backspace arrives as a key-down, not as a character. It removes the selected "erdana", and
    // the remaining "V" must not be completed again, or the user could never delete.
    TKeyboardData back{vkBack, 0, kdKeyDown, false};
    c.Scope.Owner->RootControl->DispatchKey(back);
    EXPECT_EQ(edit->GetText(), u"V");
}

TEST(FontCombo, TheDropDownWaitsForTheEnumeration)
{
    test::TPopupScope scope;
    TFrameButton* button = FrameButtonFactory(scope.Owner->RootControl->CreateChildFrame(), u"font");
    button->SetBoundsRect({10, 10, 160, 34});
    // No seam is installed here, so the helper lists fonts through its regular source.
    TFontComboHelper* helper = AttachFontComboToButton(button, false);
    ASSERT_TRUE(helper && helper->FontSource);
    button->Click();  // at once: the worker may still be listing
    ASSERT_TRUE(helper->IsOpen());
    // The click returned with the popup open, so the list must already have been complete by then.
    EXPECT_TRUE(helper->FontSource->Ready());
    const std::vector<UnicodeString>& families = helper->FontSource->Wait();
    EXPECT_FALSE(families.empty());
    // Recent rows may be added on top, so the family count is only a lower bound.
    EXPECT_GE(helper->GetList()->GetCount(), int32_t(families.size()));
    // The comparison is a strict "less than", so neighbouring names that compare equal still count
    // as sorted.
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end(),
                               [](const UnicodeString& a, const UnicodeString& b) {
                                   return CompareTextPart(a, b, 1, 1, int32_t(a.size()),
                                                          int32_t(b.size())) < 0;
                               }));
    helper->ClosePopup();
}

}  // namespace
}  // namespace kov
