// The publish menu on a real X server (RunOnXvfb.sh): opened from the main window's publish
// button, its entries stand in order (the video entries first, a line, then the show files;
// upward menus reversed) and the hot entry is lit (a screenshot of the menu). Runs only where
// the test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "UnitMainPublish.h"
#include "qxDrawFormServices.h"
#include "qxPublishMenu2.h"
#include <algorithm>

namespace kov {
namespace {

class XvfbPublishMenu : public test::XvfbMainWindowTest {
protected:
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        PumpRounds = 250;
        for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
            Env->Write(std::string("bin/") + f,
                       ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
    }
};

TEST_F(XvfbPublishMenu, EntriesStandInOrderAndTheHotOneIsLit)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(); }));
    Services->FlushUpdates();
    Frame->ShowPublishMenu();
    TPublishMenu* m = Frame->Publishing->PublishMenu;
    ASSERT_NE(m, nullptr);
    auto* form = static_cast<TDrawFormServices*>(m->FormServices);
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowOf(form));
        return m->IsShown() && w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) &&
               form->ServiceForm->RepaintCount > 0;
    }));
    // In order from the top: the video entries, a line, the show files.
    std::vector<int32_t> ids;
    int32_t lastY = -1;
    for (TPublishItem* item : m->Items) {
        ids.push_back(item->IsSeparator() ? -1 : item->Id);
        const int32_t y = item->ClientToScreen(0, 0).Y;
        EXPECT_GT(y, lastY) << "rows stand in display order";
        lastY = y;
    }
    if (m->Reversed())
        std::reverse(ids.begin(), ids.end());
    std::vector<int32_t> expected{11006, 11008, 11009, -1, 11002, 11003};
    if (MacBundleInstalled())
        expected.push_back(11004);
    EXPECT_EQ(ids, expected);

    // The mobile entry lit.
    const auto it = std::find_if(m->Items.begin(), m->Items.end(),
                                 [](TPublishItem* i) { return i->Id == 11008; });
    ASSERT_NE(it, m->Items.end());
    const int32_t hot = int32_t(it - m->Items.begin());
    m->SetHot(hot);
    form->FlushUpdates();
    PumpAWhile(10);
    SDL_Rect r{};
    SDL_Window* w = SDL_GetWindowFromID(WindowOf(form));
    SDL_GetWindowPosition(w, &r.x, &r.y);
    SDL_GetWindowSize(w, &r.w, &r.h);
    const test::TXvfbShot shot = test::XvfbScreenshot("publish_menu_hot", &r);
    ASSERT_FALSE(shot.Rgb.empty()) << "no screenshot";
    const TPoint origin = m->ClientToScreen(0, 0);
    // A row's background: the commonest colour across its upper part, at the menu's place on
    // the screen.
    const auto rowColour = [&](TPublishItem* item) {
        const TPoint p = item->ClientToScreen(0, 0);
        const int x = r.x + (p.X - origin.X), y = r.y + (p.Y - origin.Y) + 3;
        return shot.Background(x + 2, x + item->Width() - 2, y);
    };
    const test::TXvfbRgb lit = rowColour(m->Items[size_t(hot)]);
    for (TPublishItem* item : m->Items) {
        if (item->IsSeparator() || item == m->Items[size_t(hot)])
            continue;
        SCOPED_TRACE(item->Id);
        EXPECT_GT(test::Distance(rowColour(item), lit), 20) << "only the hot row is lit";
    }
    m->Close();
    Pump();
}

}  // namespace
}  // namespace kov
