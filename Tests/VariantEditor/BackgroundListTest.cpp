// The background options list on a windowless tree: its choice lines in the owner list, the
// detail lines each choice shows, the owner's switch of a personal background, the columns of
// the stretching layout and the browse button's dialog.
#include "FileDialogScope.h"
#include "ControlLibTestUtil.h"
#include "KovColorOptions.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "winDialogs.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// Builds a background list beside an owner list and checks what the user would see. Setup puts the
// choice radios into the owner, while the detail lines stay in the background list; checking a
// radio with Choose changes which details are visible, and Shown turns that into a short string to
// compare. An optional check box in the owner switches the whole background on or off. It is added
// before Setup runs, and LayoutMode is set before Setup as well. The last test works through the
// browse button with a replaced file dialog.
struct TBgCase {
    explicit TBgCase(bool fromSlide, bool withDefault, bool personalSwitch = false,
                     int32_t layoutMode = 0)
    {
        Owner = CreateOptionsList(Tree.Root.Get());
        Owner->SetBoundsRect({0, 0, 400, 300});
        Owner->GetFormat(2);
        if (personalSwitch) {
            Switch = Owner->AddLine(0)->AddProp(CreateCheckBoxProp, u"Personal background");
            // The tests know the owner's switch by this control name, and it starts checked, so
            // the choices begin enabled.
            Switch->SetName(u"chk_pers_fon");
            Switch->SetText(u"1");
        }
        Bg = CreateBgFrameOptionsList(Owner->Panel);
        Bg->LayoutMode = layoutMode;
        Bg->Setup(Owner, fromSlide, withDefault);
        Owner->Realign(0);
    }
    // The editor names of the owner's radio lines.
    std::vector<std::string> Choices()
    {
        // Picks the radios by the type of their editor and keeps the order of the lines, so
        // comparing the result checks both which choices exist and where they stand.
        std::vector<std::string> out;
        for (TOptionsLine* l : Owner->Lines)
            for (TOptionsProp* p : l->Props)
                if (dynamic_cast<TFrameRadioButton*>(p->Editor))
                    out.push_back(UnicodeToUTF8(p->Editor->GetName()));
        return out;
    }
    // Which detail lines are visible, one letter each (S solid, G gradient colours, g gradient
    // style, I image file, i image size, F from slide, - absent).
    std::string Shown()
    {
        // The letters are indexed by the bgl values, so a new detail line needs a letter at its
        // own position. A dot marks a line that exists but is hidden: "S....-" is the solid colour
        // shown, four lines hidden and no from-slide line.
        static constexpr char kLetters[] = "SGgIiF";
        std::string s;
        for (int32_t i = 0; i < bglCount; ++i) {
            TOptionsLine* l = Bg->DetailLines[size_t(i)];
            s += !l ? '-' : l->GetVisible() ? kLetters[i] : '.';
        }
        return s;
    }
    // Checks one radio only; unchecking the others is left to the radio group.
    void Choose(int32_t choice) { Bg->ChoiceRows[size_t(choice)]->SetText(u"1"); }
    test::TFixedTree Tree;
    TFrameOptionsList* Owner = nullptr;
    TOptionsProp* Switch = nullptr;
    TBgFrameOptionsList* Bg = nullptr;
};

TEST(BackgroundList, TheOwnerGetsTheChoiceLinesAskedFor)
{
    struct ChoiceCase { bool FromSlide, Default; std::vector<std::string> Names; };
    const ChoiceCase kCases[] = {
        {false, false, {"rad_bgmode_solid", "rad_bgmode_gradient", "rad_bgmode_image"}},
        {true, false,
         {"rad_bgmode_solid", "rad_bgmode_gradient", "rad_bgmode_image", "rad_bgmode_fromslide"}},
        {false, true,
         {"rad_bgmode_default", "rad_bgmode_solid", "rad_bgmode_gradient", "rad_bgmode_image"}},
    };
    for (const ChoiceCase& cc : kCases) {
        // Gives each case its own number in a failure message: 30, 41 and 40.
        SCOPED_TRACE(cc.Names.size() * 10 + cc.FromSlide);
        TBgCase c(cc.FromSlide, cc.Default);
        EXPECT_EQ(c.Choices(), cc.Names);
        // The default choice, when asked for, comes first in the owner, but the solid colour is
        // still the one chosen at the start.
        EXPECT_EQ(c.Shown(), cc.FromSlide ? "S....." : "S....-") << "only the solid colour line";
        EXPECT_EQ(c.Bg->DetailRows[bgdFromSlide] != nullptr, cc.FromSlide);
    }
}

TEST(BackgroundList, EachChoiceShowsItsDetailLinesOnly)
{
    TBgCase c(true, true);
    struct ShowCase { int32_t Choice; const char* Shown; };
    // The solid colour comes last because it is the initial state; tested first, it would pass
    // even if choosing did nothing. The default choice has no details and hides every line.
    constexpr ShowCase kCases[] = {{bgcGradient, ".Gg..."}, {bgcImage, "...Ii."},
                                   {bgcFromSlide, ".....F"}, {bgcDefault, "......"},
                                   {bgcSolid, "S....."}};
    for (const ShowCase& sc : kCases) {
        SCOPED_TRACE(sc.Shown);
        c.Choose(sc.Choice);
        EXPECT_EQ(c.Shown(), sc.Shown);
        int32_t on = 0;
        for (TOptionsProp* r : c.Bg->ChoiceRows)
            on += r && r->GetText() == u"1";
        EXPECT_EQ(on, 1) << "one radio group";
    }
    // The list stands beside the solid-colour choice, as high as its visible lines.
    c.Choose(bgcGradient);
    // Measured from the solid-colour line while the gradient is chosen: the list keeps its place
    // whatever is chosen, and only its height changes.
    const TRect line = c.Bg->ChoiceRows[bgcSolid]->Line->GetBoundsRect();
    EXPECT_EQ(c.Bg->GetBoundsRect().Left, line.Left + 174);
    EXPECT_EQ(c.Bg->GetBoundsRect().Top, line.Top - 4);
    EXPECT_EQ(c.Bg->GetBoundsRect().Right, line.Right - 35);
    EXPECT_EQ(c.Bg->Height(), c.Bg->DetailLines[bglGradient]->Height() +
                                  c.Bg->DetailLines[bglGradientStyle]->Height());
}

TEST(BackgroundList, TheOwnersSwitchDisablesEverythingButKeepsTheValues)
{
    TBgCase c(true, false, true);
    c.Choose(bgcImage);
    c.Bg->DetailRows[bgdImageFile]->SetText(u"/pictures/sky.jpg");
    c.Switch->SetText(u"0");
    // The enabled states are checked only after UpdateState, which has to follow each change of
    // the switch.
    c.Bg->UpdateState();
    // The default choice is left out, since this case was built without it and has no such row.
    for (int32_t i : {bgcSolid, bgcGradient, bgcImage, bgcFromSlide})
        EXPECT_FALSE(c.Bg->ChoiceRows[size_t(i)]->IsEnabled()) << i;
    EXPECT_FALSE(c.Bg->DetailRows[bgdImageFile]->IsEnabled());
    // Disabling must not hide anything: the image lines stay visible, and their values are there
    // again when the switch goes back on.
    EXPECT_EQ(c.Shown(), "...Ii.");
    EXPECT_EQ(c.Bg->ChoiceRows[bgcImage]->GetText(), u"1");
    EXPECT_EQ(c.Bg->DetailRows[bgdImageFile]->GetText(), u"/pictures/sky.jpg");
    c.Switch->SetText(u"1");
    c.Bg->UpdateState();
    EXPECT_TRUE(c.Bg->DetailRows[bgdImageFile]->IsEnabled());
}

TEST(BackgroundList, StretchingLayoutPutsColumnsByTheListsWidth)
{
    TBgCase c(false, false, false, 2);
    // The width changes after Setup, so the columns have to be worked out again from the new size.
    c.Bg->SetSize(300, c.Bg->Height());
    const int32_t w = c.Bg->GetClientSize().Width;
    // For a client width of 300 the four formats would be {0, 150, 300}, {0, 300}, {0, 265, 300}
    // and {0, 210, 280}. An odd width halves downwards, as the integer division here does.
    EXPECT_EQ(c.Bg->GetFormat(101)->Positions, (std::vector<int32_t>{0, w / 2, w}));
    EXPECT_EQ(c.Bg->GetFormat(102)->Positions, (std::vector<int32_t>{0, w}));
    EXPECT_EQ(c.Bg->GetFormat(103)->Positions, (std::vector<int32_t>{0, w - 35, w}));
    EXPECT_EQ(c.Bg->GetFormat(104)->Positions, (std::vector<int32_t>{0, w - 90, w - 20}));
    // Fixed layout: format 0 plus fixed columns.
    TBgCase f(false, false);
    // The expected columns start from the positions format 0 really has, so the test does not
    // depend on them: a base of {0} would give {0, 170, 340}.
    const std::vector<int32_t> base = f.Bg->GetFormat(0)->Positions;
    std::vector<int32_t> want = base;
    want.insert(want.end(), {170, 340});
    EXPECT_EQ(f.Bg->GetFormat(103)->Positions, want);
}

TEST(BackgroundList, BrowseOpensInTheFolderOfTheFileEntered)
{
    TBgCase c(false, false);
    test::TFileDialogScope dialogs;
    std::string dir, name, filter;
    const char16_t* answer = u"/other/new.png";
    // Stands in for the modal dialog. It notes what the dialog was given before it answers, so a
    // cancelled run is recorded too; returning false means cancelled.
    dialogs = [&](TSaveDialog& d) {
        dir = UnicodeToUTF8(d.InitialDir);
        name = UnicodeToUTF8(d.FileName);
        filter = UnicodeToUTF8(d.Filter);
        if (!answer)
            return false;
        d.FileName = answer;
        return true;
    };
    auto* edit = dynamic_cast<TFrameEdit*>(c.Bg->FindControl(u"edit_bg_image"));
    TFrameControl* browse = c.Bg->FindControl(u"btn_bg_image_browse");
    ASSERT_TRUE(edit && browse);
    edit->SetText(u"/pictures/sky.jpg");
    browse->FireEvent(fcClick, nullptr);
    // The folder is the entered path up to and including its last slash, while the file name keeps
    // the whole path.
    EXPECT_EQ(dir, "/pictures/");
    EXPECT_EQ(name, "/pictures/sky.jpg");
    EXPECT_NE(filter.find("*.png"), std::string::npos);
    EXPECT_EQ(edit->GetText(), u"/other/new.png");
    answer = nullptr;  // cancelled
    browse->FireEvent(fcClick, nullptr);
    EXPECT_EQ(edit->GetText(), u"/other/new.png");
    edit->SetText(u"");
    // The previous run left a folder here. The marker shows that the dialog really ran again and
    // was given an empty folder.
    dir = "unset";
    browse->FireEvent(fcClick, nullptr);
    EXPECT_EQ(dir, "") << "no folder without a file";
    // The handler holds references to strings declared after the scope, which are destroyed before
    // it, so it is reset while they still exist.
    dialogs.Reset();
}

}  // namespace
}  // namespace kov
