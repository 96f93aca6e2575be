// The transition list panel in a dialog on a real X server (RunOnXvfb.sh), input pushed as SDL
// events: the divider line and the viewer panel in their colours, typing "pag" in the search box
// leaves the "page" row, and a click on a direction cell writes "direction" into the entry.
// Runs only where the test command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps PNG copies.
#include "ProjectBackEnd.h"
#include "ControlLibTestUtil.h"
#include "GuiTestUtil.h"
#include "KovLangTexts.h"
#include "KovTest.h"
#include "UiDriver.h"
#include "kovEffectControls.h"
#include "kovEffectHelper3.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qxFrameDialogForm.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsUtils.h"
#include "qxFrameTree2.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxListItemSearchHelper.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kov {
namespace {

// The fixture points process-wide hooks at objects it holds: texts from the shipped English file
// and search settings kept in an ini that starts empty. The test builds the dialog, queues a
// script of steps and blocks in ShowModal, whose message loop runs them. A waiting step returns
// false until its condition holds, while an acting step returns true. Points and pixels recorded
// by the steps go into locals that are checked after the loop ends, so the script has to close the
// dialog before the checks can run.
constexpr int kShotWidth = 800;  // "-screen 0 800x600x24"

class XvfbTransitionList : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
        Owner = CreateFormServices(0, false);
        Store->Ini = Settings.Get();
        // The global holds a plain pointer to Store, which writes into Settings. That lets the
        // test read back what the search box saved, and it is why TearDown must clear the pointer
        // before the fixture's members go.
        SearchSettingsStore = Store.Get();
        ASSERT_TRUE(English->LoadFromFile(UTF8ToUnicode(KOV_SHIPPED_ENGLISH)));
        // The lambda captures this, so it must not outlive the fixture; TearDown resets it.
        ProjectBackEnd().LangText = [this](const UnicodeString& section, const UnicodeString& key,
                              const UnicodeString& def) {
            return English->ReadString(section, key, def);
        };
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after SetUp has skipped. In that case the base SetUp has
        // not run and no global was changed, so there is nothing to undo.
        if (!test::OnXvfb())
            return;
        // The forms are freed while the text hook and the settings store are still in place,
        // Services before the Owner it was shown with. Pump then handles messages left over from
        // freeing them.
        if (Services)
            Free(Services);
        if (Owner)
            Free(Owner);
        Pump();
        ProjectBackEnd().LangText = nullptr;
        SearchSettingsStore = nullptr;
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    // Requires a painted form as well as a shown window: with RepaintCount still 0, a screenshot
    // could catch a window without its contents.
    bool Mapped()
    {
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Services));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) &&
               Services->ServiceForm->RepaintCount > 0;
    }
    // Subtracting the root control's screen origin turns screen coordinates into the
    // window-relative ones that the driver's Click is given. A control centred at screen (320,
    // 240) under a root at (20, 20) gives (300, 220).
    TPoint Centre(TFrameControl* c)
    {
        const TPoint s = c->ClientToScreen(c->Width() / 2, c->Height() / 2);
        const TPoint o = Services->RootControl->ClientToScreen(0, 0);
        return {s.X - o.X, s.Y - o.Y};
    }
    void Click(TFrameControl* c)
    {
        const TPoint p = Centre(c);
        test::TUiDriver::Click(test::TUiDriver::WindowOf(Services), p.X, p.Y);
    }
    std::vector<uint8_t> Shot(const char* name)
    {
        // Pending repaints are flushed first, because import copies whatever the X server shows at
        // that moment.
        Services->FlushUpdates();
        // The process id in the name keeps test processes running at the same time from
        // overwriting each other's raw dump.
        const std::string file =
            "/tmp/kov_transition_list_shot_" + std::to_string(getpid()) + ".rgb";
        EXPECT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()), 0);
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        std::remove(file.c_str());
        return rgb;
    }
    // The dump has three bytes per pixel, row by row from the top left, so (10, 2) starts at byte
    // (2 * 800 + 10) * 3 = 4830. The result is packed as 0xRRGGBB; a point past the end gives
    // 0xFFFFFFFF, which no 24-bit colour can equal.
    static uint32_t At(const std::vector<uint8_t>& rgb, TPoint p)
    {
        const size_t i = size_t((p.Y * kShotWidth + p.X) * 3);
        if (i + 2 >= rgb.size())
            return 0xFFFFFFFFu;
        return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
    }

    TRef<TIniFile> Settings = New<TIniFile>();
    TRef<TIniOptionsStore> Store = New<TIniOptionsStore>();
    TRef<TIniFile> English = New<TIniFile>();
    TFormServices* Owner = nullptr;
    TDrawFormServices* Services = nullptr;
};

TEST_F(XvfbTransitionList, SearchFindsThePageAndADirectionCellWritesTheEntry)
{
    TRef<TIniFile> doc = New<TIniFile>();
    ASSERT_TRUE(doc->LoadFromFile(UTF8ToUnicode(KOV_SHIPPED_TRANSITIONS "/effectstore.ini")));
    auto store = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));

    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    Services->SetBoundsRect({20, 20, 700, 540});
    Services->SetCaption(u"KovTransitionList");
    auto* dlg = CreateDialogForm<TFrameDialogForm>(Services->RootControl);
    dlg->AddOkButton(u"OK");
    TFramePanel* client = dlg->GetClientPanel();
    auto* panel = HandToParent(
        new TKOVEffectHelper(client->CreateChildFrame(), true, 1920, 1080, 34), u"effects");
    panel->SetBoundsRect({0, 0, client->Width(), client->Height()});
    panel->SetSplitterPositions(240, 200);
    panel->Reset();
    panel->ImportCatalogue(store.Get(), false, false);
    panel->Rebuild();
    panel->SelectEffect(u"dissolve");

    // Rows are looked up after Rebuild has filled the list. The pointers are kept through the
    // search and read again at the end, which relies on filtering to hide rows and not to free
    // them.
    TFrameList* list = panel->EffectList->List;
    TFrameListItem* divider = list->GetItem(0);
    TFrameListItem* page = panel->FindEffectNode(u"page")->Item;
    TFrameListItem* push = panel->FindEffectNode(u"push")->Item;
    std::vector<uint8_t> before, after;
    TPoint linePoint, viewerPoint;
    TFrameButton* cell = nullptr;
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    // The lambdas capture locals by reference, which is sound because ShowModal below does not
    // return until the script has closed the form.
    ui.Script({
        [this] { return Mapped(); },
        [] {
            // Typed keys need the window to have focus. xdotool finds it by the caption set above,
            // and the next step confirms the result through IsActive.
            std::system("xdotool search --sync --name KovTransitionList windowfocus --sync");
            return true;
        },
        [this] { return Services->IsActive(); },
        [&] {
            // Aims 4 pixels inside the right padding, halfway down the area between the top and
            // bottom padding: height 20, top 4 and bottom 2 give 4 + 14 / 2 = 11. The points stay
            // in screen coordinates because the screenshot covers the root window.
            const TItemPadding p = divider->GetPadding();
            linePoint = divider->ClientToScreen(divider->Width() - p.Right - 4,
                                                p.Top + (divider->Height() - p.Top - p.Bottom) / 2);
            viewerPoint = panel->ViewerPanel->ClientToScreen(panel->ViewerPanel->Width() / 2,
                                                             panel->ViewerPanel->Height() / 2);
            // This shot has to come before the typing, since the search hides the divider whose
            // colour is checked.
            before = Shot("transition-list.png");
            Click(panel->Search->SearchEdit);
            test::TUiDriver::Type(test::TUiDriver::WindowOf(Services), "pag");
            return true;
        },
        [&] { return panel->Search->GetText() == u"pag"; },
        [&] {
            Click(page);
            return true;
        },
        [&] {
            // The click on the row takes effect through the message loop, so this step returns
            // false until the selection is "page" and its direction row has a button table. The
            // cell it finds is used by the next step.
            TEffectProp* e = panel->GetSelectedEffect();
            if (!e || e->GetName() != u"page")
                return false;
            auto* row = dynamic_cast<TOptionsProp*>(panel->PropertyList->FindControl(u"direction"));
            auto* table = row ? dynamic_cast<TFrameButtonTable*>(row->Editor) : nullptr;
            if (!table)
                return false;
            cell = table->GetButton(2, 2);
            return cell != nullptr;
        },
        [&] {
            Click(cell);
            return true;
        },
        [&] { return panel->FindEffect(u"page")->GetValue(u"direction") == u"00000001"; },
        [&] {
            after = Shot("transition-list-search.png");
            Services->Close(true);
            return true;
        },
    });
    // Blocks until the last step calls Close. The panel and its rows are still read below, so
    // Services is left for TearDown to free.
    Services->ShowModal(Owner);

    // A failed or cut-off capture stops the test here: a full screen is 800 * 600 * 3 = 1440000
    // bytes.
    ASSERT_GE(before.size(), size_t(kShotWidth * 600 * 3));
    EXPECT_EQ(At(before, linePoint), 0xD5DFE5u) << "the divider's line at " << linePoint.X << ","
                                                << linePoint.Y;
    EXPECT_NE(At(before, {linePoint.X, linePoint.Y - 2}), 0xD5DFE5u) << "one pixel high";
    EXPECT_EQ(At(before, viewerPoint), 0xDCDCDCu) << "the viewer panel";
    EXPECT_TRUE(page->GetVisible());
    EXPECT_FALSE(push->GetVisible());
    EXPECT_FALSE(divider->GetVisible()) << "dividers hide while searching";
    EXPECT_EQ(panel->FindEffect(u"page")->GetValue(u"direction"), u"00000001");
    EXPECT_EQ(Store->ReadString(u":Transition:TransitionSearchData:"), u"1,pag,100,");
}

}  // namespace
}  // namespace kov
