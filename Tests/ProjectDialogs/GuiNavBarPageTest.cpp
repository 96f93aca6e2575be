// The navigation-bar page on form services without a window, over the shipped schemes: the
// defaults of an empty project, the Air schema resetting the scale and refilling the buttons
// from its template, the Video schema's exit row, unknown button IDs passed over, and Cancel
// leaving the project's text as it was.
#include "KovDocShowKeys.h"
#include "ControlLibTestUtil.h"
#include "CustomNavBar.h"
#include "KovNavBarFrame.h"
#include "KovPreviewShowSize.h"
#include "KovProject.h"
#include "SysBitmap.h"
#include "qxFormServices.h"
#include <cmath>
#include "SliderRowsTestSupport.h"
#include "qxFrameOptionsList.h"
#include "qxGroupCheckListBox.h"
#include "qxIni.h"
#include "qxUTF8.h"

namespace kov {
namespace {

// Drives TKovNavBarFrame over projects held in memory, with the navigation templates read from the
// source tree's Data folder. TNavPageHost keeps a page open for the tests that look at rows, while
// the Cancel test runs the dialog through ShowNavBarOptions with a script. Options are named by a
// spec of key and default in one string, such as "::opt_nav_viewscale:9", which also serves as the
// row's name. The buttons live in two lists of the project, shown and hidden, which the page joins
// into rows that are checked or not.
const UnicodeString kTemplates = UTF8ToUnicode(KOV_TEST_DATA "/../../Data/Navigation");

// Gives the whole document as bytes, so a comparison before and after catches a change in whatever
// key it happens.
TByteString ProjectText(TKovProject* p)
{
    TByteString b;
    p->Document()->SaveToEscapedText(b);
    return b;
}

// Keeps the page open on a project for as long as the host lives; the project is declared first in
// the tests and so outlives it.
struct TNavPageHost {
    explicit TNavPageHost(TKovProject* project)
    {
        Services = New<test::TScriptedServices>(3);
        Page = CreateDialogForm<TKovNavBarFrame>(Services->RootControl);
        Page->Build(project, kTemplates, false);
        // Load takes no arguments and relies on the project and templates given to Build.
        Page->Load();
    }
    ~TNavPageHost()
    {
        // The children go while Services, a member, is still held; Page dangles from here on.
        BeginFrameUpdate();
        Services->RootControl->FreeChildren();
        EndFrameUpdate();
    }
    UnicodeString Row(const char16_t* spec)
    {
        // Stays the result when no row matches, so a missing row cannot pass for an empty one.
        UnicodeString text = u"<no row>";
        Page->Options->ForEachProp(
            [&](TOptionsProp* p, bool& stop) {
                // The name must match in full, default included: "::opt_nav_viewscale:" alone
                // would find nothing.
                if (p->GetName() == spec) {
                    text = p->GetText();
                    stop = true;
                }
            },
            true);
        return text;
    }
    TRef<test::TScriptedServices> Services;
    TKovNavBarFrame* Page = nullptr;
};

TEST(GuiNavBarPage, AnEmptyProjectShowsTheDefaults)
{
    auto project = New<TKovProject>();
    TNavPageHost h(project.Get());
    // With nothing stored, each row is expected to show what follows the last colon of its spec.
    const std::pair<const char16_t*, const char16_t*> want[] = {
        {u"::opt_nav_schema:Video style", u"Video style"},
        {u"::opt_hidenavbar:1", u"1"},
        {u"::opt_nav_hideinterval:3", u"3"},
        {u"::opt_nav_fadein:200", u"200"},
        {u"::opt_nav_hidefadeout:300", u"300"},
        {u"::opt_nav_usevideoscale:0", u"0"},
        {u"::opt_nav_viewscale:9", u"9"},
        {u"::opt_nav_offset:1.5", u"1.5"},
        {u"::opt_cp:Bottom", u"Bottom"},
        {u"::opt_nav_hue:0", u"0"},
        {u"::opt_nav_wndbottom:1", u"1"},
        {u"::opt_nav_showbg:1", u"1"},
    };
    for (const auto& [spec, value] : want)
        EXPECT_EQ(h.Row(spec), value) << std::string(spec, spec + 20).c_str();
    EXPECT_TRUE(h.Page->IsVideoSchema());
    ASSERT_FALSE(h.Page->ButtonRows().empty());
    EXPECT_EQ(h.Page->ButtonRows().back(), (TNavButtonRow{u"exit", true}));
}

TEST(GuiNavBarPage, AirResetsTheScaleAndRefillsTheButtons)
{
    auto project = New<TKovProject>();
    // One shown and one hidden button, so the refill below has both kinds to keep.
    project->WriteOptionList(DocKey::NavButton, DocKey::NavButtonCount, {u"pause"});
    project->WriteOptionList(DocKey::NavHiddenButton, DocKey::NavHiddenButtonCount, {u"home"});
    TNavPageHost h(project.Get());
    h.Page->SchemaRow->SetText(u"Air style");
    h.Page->HandleEvent(h.Page->SchemaRow, fcChange, nullptr);
    EXPECT_FALSE(h.Page->IsVideoSchema());
    ASSERT_TRUE(h.Page->Bar) << "the Air template loads";
    // The spec still ends in 9, since that is the row's name; the value shown is 7.
    EXPECT_EQ(h.Row(u"::opt_nav_viewscale:9"), u"7") << "the template's scale";
    const std::vector<TNavButtonRow> rows = h.Page->ButtonRows();
    // Seven rows are the stored pause and home, which keep their places and checks, and five more
    // from the template.
    ASSERT_EQ(rows.size(), 7u) << "every button the template defines";
    EXPECT_EQ(rows[0], (TNavButtonRow{u"pause", true}));
    EXPECT_EQ(rows[1], (TNavButtonRow{u"home", false}));
    EXPECT_EQ(rows[2].ID, u"backward") << "then the template's order";
    // The picture is as tall as the view scale's share of the show's height on the monitor.
    ASSERT_TRUE(h.Page->Bar->Bitmap);
    const float showH = float(GetPreviewShowSize(project.Get(), FormServicesOf(h.Page)).Height);
    // A show 1080 high gives 1080 * 7 / 100 = 75.6, rounded to 76; the result never drops below 1.
    EXPECT_NEAR(h.Page->PreviewScale * float(h.Page->Bar->Bitmap->Height()),
                std::max(1.0f, std::nearbyint(showH * 7 / 100.0f)), 1e-3);
    h.Page->Save();
    EXPECT_EQ(project->ReadString(u"::opt_nav_schema:"), u"Air style");
    // Seven rows less the checked pause leave six hidden ones, so the buttons added from the
    // template come in unchecked.
    EXPECT_EQ(project->ReadOptionList(DocKey::NavHiddenButton, DocKey::NavHiddenButtonCount).size(),
              6u);
}

TEST(GuiNavBarPage, VideoExitRowAndUnknownButtons)
{
    auto project = New<TKovProject>();
    project->WriteOptionList(DocKey::NavButton, DocKey::NavButtonCount,
                             {u"zoom", u"home", u"home", u"exit"});
    project->WriteOptionList(DocKey::NavHiddenButton, DocKey::NavHiddenButtonCount, {u"help"});
    project->WriteString(u"::opt_nav_videoexit:1", u"1");
    // In the Video schema the exit row comes from opt_nav_videoexit and goes last. The shown list
    // of zoom, home, home, exit therefore yields home alone, then the hidden help, then exit.
    const std::vector<TNavButtonRow> rows = ReadNavButtonRows(project.Get(), true);
    ASSERT_EQ(rows.size(), 3u) << "an unknown ID, a repeat and the listed exit are passed over";
    EXPECT_EQ(rows[0], (TNavButtonRow{u"home", true}));
    EXPECT_EQ(rows[1], (TNavButtonRow{u"help", false}));
    EXPECT_EQ(rows[2], (TNavButtonRow{u"exit", true}));
    std::vector<TNavButtonRow> edited = rows;
    // Unchecking exit is stored twice: as 0 in opt_nav_videoexit and as an entry in the hidden
    // list.
    edited[2].Checked = false;
    WriteNavButtonRows(project.Get(), edited, true);
    EXPECT_EQ(project->ReadString(u"::opt_nav_videoexit:1"), u"0");
    EXPECT_EQ(project->ReadOptionList(DocKey::NavButton, DocKey::NavButtonCount),
              (std::vector<UnicodeString>{u"home"}));
    EXPECT_EQ(project->ReadOptionList(DocKey::NavHiddenButton, DocKey::NavHiddenButtonCount),
              (std::vector<UnicodeString>{u"help", u"exit"}));
    EXPECT_EQ(NavBtnNameByID(u"zoom"), u"");
    // The lookup by ID ignores case, and the way back gives the lower-case spelling.
    EXPECT_EQ(NavBtnIDByName(NavBtnNameByID(u"HOME")), u"home");
    // The page opens on such a project.
    TNavPageHost h(project.Get());
    EXPECT_FALSE(h.Page->ButtonRows().empty());
}

TEST(GuiNavBarPage, CancelLeavesTheProjectAsItWas)
{
    test::TScriptedFormsScope scope;
    auto project = New<TKovProject>();
    // A stored hue gives Cancel a value of the project's own to preserve, not just an absent key.
    project->WriteString(u"::opt_nav_hue:", u"12");
    const TByteString before = ProjectText(project.Get());
    // Cancel runs first on the same project, so the text must still equal before when the OK run
    // starts.
    for (bool ok : {false, true}) {
        test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
            auto* page = dynamic_cast<TKovNavBarFrame*>(s->RootControl->GetChild(0));
            ASSERT_TRUE(page);
            // No change event follows, yet OK stores 40: saving takes the row's text as it stands.
            page->HueRow->SetText(u"40");
            page->SchemaRow->SetText(u"Sky style");
            page->HandleEvent(page->SchemaRow, fcChange, nullptr);
            if (ok)
                page->HandleEvent(page->OkButton, fcClick, nullptr);
            s->Close(ok);
        };
        ShowNavBarOptions(project.Get(), nullptr);
        if (!ok) {
            EXPECT_TRUE(ProjectText(project.Get()).SameBytes(before));
        }
    }
    EXPECT_EQ(project->ReadString(u"::opt_nav_hue:"), u"40");
    EXPECT_EQ(project->ReadString(u"::opt_nav_schema:"), u"Sky style");
}

// The scale and hue fields drop a slider down over their ranges.
TEST(GuiNavBarPage, NumberFieldsOpenASliderOverTheirRange)
{
    auto project = New<TKovProject>();
    TNavPageHost h(project.Get());
    // The scale runs from 1 to 15 and the hue from -100 to 100, on both sides of its default 0.
    const test::TSliderRowCase rows[] = {
        {u"::opt_nav_viewscale:9", 1, 15, 1, u"9"},
        {u"::opt_nav_hue:0", -100, 100, 0, u"0"},
    };
    test::ExpectSliderRows(h.Page->Options, rows);
}

}  // namespace
}  // namespace kov
