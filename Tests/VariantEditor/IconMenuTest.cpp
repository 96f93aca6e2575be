// The icon menu of a variant cell on windowless popup services: the state it opens with for a
// cell's name, Paste only with a copied transition slide, its answers, and the button block
// applying the answer to the cell it was opened for.
#include "ClipbrdTestScope.h"
#include "ControlLibTestUtil.h"
#include "PopupTestUtil.h"
#include "kovCustomEffectControls.h"
#include "kovEffectControls.h"
#include "kovEffectTypeHelpers.h"
#include "qxFrameOptionsList.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// Walks one cell and one menu through what a user would do, then reads back the result. ShowAt
// turns the cell's name into a pressed button, a click closes the menu, and Choice holds the
// answer by the time OnClose runs. The menu object is reused for many openings, so ShowAt has to
// replace whatever the opening before left behind. The last test takes the same path through a
// whole button block, where the answer ends up in the block's type string and in the cell's name.
struct TMenuCase {
    TMenuCase() : Clip(New<TProcessClipbrd>())
    {
        Cell = FrameButtonFactory(Popups.Owner->RootControl->CreateChildFrame(), u"5");
        Cell->SetBoundsRect({10, 10, 40, 40});
        Menu = CreatePopup<TBtnIconComboHelper>(psmCurrent);
    }
    ~TMenuCase() { Free(Menu->FormServices); }
    // The pressed state of the menu: "icon <n>", "remove", "all" or "none".
    std::string Pressed()
    {
        // Parts are joined without a separator, so two buttons down at once, say icon 5 and
        // remove, give "icon 5remove", which equals no expected text. The comparison thus also
        // checks that a single button is down.
        std::string s;
        for (size_t i = 0; i < Menu->IconTable->Buttons.size(); ++i)
            if (Menu->IconTable->Buttons[i]->GetDown())
                s += "icon " + std::to_string(i);
        if (Menu->RemoveButton->GetDown())
            s += "remove";
        if (Menu->SelectAllButton->GetDown())
            s += "all";
        return s.empty() ? "none" : s;
    }
    test::TPopupScope Popups;
    test::TClipbrdScope Clip;
    TFrameButton* Cell = nullptr;
    TBtnIconComboHelper* Menu = nullptr;
};

TEST(IconMenu, OpensWithTheCellsIconPressed)
{
    TMenuCase c;
    ASSERT_EQ(c.Menu->IconTable->Buttons.size(), 16u);
    EXPECT_FALSE(c.Menu->IconTable->MultiSelect);
    struct OpenCase { const char16_t* Name; const char* Pressed; };
    // Numbers 0 to 15 press an icon, 16 presses remove and 17 select all. Text that is no number,
    // "abc" or empty, is taken like 16, while the numbers 20 and -3 press nothing.
    constexpr OpenCase kCases[] = {{u"5", "icon 5"},   {u"0", "icon 0"},  {u"15", "icon 15"},
                                   {u"16", "remove"},  {u"17", "all"},    {u"abc", "remove"},
                                   {u"", "remove"},    {u"20", "none"},   {u"-3", "none"}};
    for (const OpenCase& oc : kCases) {
        SCOPED_TRACE(UnicodeToUTF8(oc.Name));
        c.Cell->SetName(oc.Name);
        c.Menu->ShowAt(c.Cell);
        EXPECT_TRUE(c.Menu->IsShown());
        EXPECT_EQ(c.Pressed(), oc.Pressed);
        // A button that is down on opening only shows the cell's state. Choice stays icmNothing
        // until something is clicked.
        EXPECT_EQ(c.Menu->Choice, icmNothing);
        c.Menu->Close();
    }
}

TEST(IconMenu, PasteWaitsForACopiedTransitionSlide)
{
    TMenuCase c;
    Clipbrd()->SetText(u"some text");
    c.Menu->ShowAt(c.Cell);
    EXPECT_FALSE(c.Menu->PasteButton->IsEnabled());
    c.Menu->Close();
    // The menu is closed before the clipboard changes and shown again after it, so the test does
    // not ask for an update while the menu is open.
    Clipbrd()->SetText(u"effsection\r\n[effect_x]\r\n");
    c.Menu->ShowAt(c.Cell);
    EXPECT_TRUE(c.Menu->PasteButton->IsEnabled());
    c.Menu->Close();
}

TEST(IconMenu, EveryAnswerClosesTheMenuWithItsChoice)
{
    TMenuCase c;
    struct AnswerCase { const char* Why; std::function<void(TBtnIconComboHelper*)> Act; int32_t Choice; };
    // An icon answers with its index, 9 for Buttons[9]; remove and select all answer 16 and 17,
    // the same numbers a cell's name uses for them.
    const AnswerCase kCases[] = {
        {"an icon", [](TBtnIconComboHelper* m) { m->IconTable->ClickButton(m->IconTable->Buttons[9]); }, 9},
        {"edit", [](TBtnIconComboHelper* m) { m->EditButton->FireEvent(fcClick, nullptr); }, icmEdit},
        {"copy", [](TBtnIconComboHelper* m) { m->CopyButton->FireEvent(fcClick, nullptr); }, icmCopy},
        {"paste", [](TBtnIconComboHelper* m) { m->PasteButton->FireEvent(fcClick, nullptr); }, icmPaste},
        {"remove", [](TBtnIconComboHelper* m) { m->RemoveButton->FireEvent(fcClick, nullptr); }, 16},
        {"select all", [](TBtnIconComboHelper* m) { m->SelectAllButton->FireEvent(fcClick, nullptr); }, 17},
        {"closed", [](TBtnIconComboHelper* m) { m->Close(); }, icmNothing},
    };
    for (const AnswerCase& a : kCases) {
        SCOPED_TRACE(a.Why);
        // seen starts at -100 and not at 0, which would be a valid icon number. closes catches a
        // handler that runs twice or not at all.
        int32_t closes = 0, seen = -100;
        // The handler refers to locals of this pass, so it must be replaced before the next
        // showing and cleared after the loop; a later Close would otherwise write to variables
        // that are gone.
        c.Menu->OnClose = [&](TPopupForm*) {
            ++closes;
            seen = c.Menu->Choice;
        };
        c.Menu->ShowAt(c.Cell);
        a.Act(c.Menu);
        EXPECT_FALSE(c.Menu->IsShown());
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(seen, a.Choice);
    }
    // Showing at a cell sets the pressed state without answering.
    c.Menu->OnClose = nullptr;
    c.Cell->SetName(u"3");
    c.Menu->ShowAt(c.Cell);
    EXPECT_TRUE(c.Menu->IsShown());
    c.Menu->Close();
}

TEST(IconMenu, TheBlockAppliesTheAnswerToThePressedCell)
{
    test::TPopupScope popups;
    test::TClipbrdScope clip(New<TProcessClipbrd>());
    TFrameOptionsList* list = CreateOptionsList(popups.Owner->RootControl);
    list->SetBoundsRect({0, 0, 400, 300});
    UpdateEffectDialogFormats(list);
    // The block gets no host here; choosing an icon and closing without an answer both work
    // without one.
    auto block = New<TEffectButtonTypeHelper>(list, nullptr);
    block->Load(TEffectButtonTypeHelper::kDefaultType, {}, true);
    block->Show();
    // The user presses the empty corner (switched off, woken under the pointer).
    TFrameButton* corner = block->Table->Buttons[0];
    corner->SetEnabled(true);
    block->Table->ClickButton(corner);
    ASSERT_TRUE(block->IconMenu && block->IconMenu->IsShown());
    // Both parts are 0 for the corner, so this does not tell which one is the column and which the
    // row.
    EXPECT_EQ(block->IconMenu->CellText, u"0;0");
    EXPECT_TRUE(block->IconMenu->RemoveButton->GetDown()) << "the corner has no icon";
    block->IconMenu->IconTable->ClickButton(block->IconMenu->IconTable->Buttons[0]);
    EXPECT_FALSE(block->IconMenu->IsShown());
    // used has one digit and icons one dash-separated field per cell, row by row. Cell 0 now reads
    // 1 and icon 0; cell 2 is unused, digit 0 with an empty field, hence the two dashes in "1--3".
    EXPECT_EQ(UnicodeToUTF8(block->GetTypeString()),
              "type:buttons;col:3;row:3;used:110121010;icons:0-1--3-17-4--6-;");
    EXPECT_EQ(UnicodeToUTF8(block->Table->Buttons[0]->GetName()), "0");
    EXPECT_TRUE(block->Table->Buttons[0]->IsEnabled());
    // The cell is down only while its menu is open. After the answer it is up again, but stays
    // enabled because it now has an icon.
    EXPECT_FALSE(block->Table->Buttons[0]->GetDown());
    // Opened on the up cell and closed without an answer, nothing changes.
    block->Table->ClickButton(block->Table->Buttons[1]);
    ASSERT_TRUE(block->IconMenu->IsShown());
    EXPECT_TRUE(block->IconMenu->IconTable->Buttons[1]->GetDown());
    block->IconMenu->Close();
    EXPECT_EQ(UnicodeToUTF8(block->GetTypeString()),
              "type:buttons;col:3;row:3;used:110121010;icons:0-1--3-17-4--6-;");
    EXPECT_FALSE(block->Table->Buttons[1]->GetDown());
}

}  // namespace
}  // namespace kov
