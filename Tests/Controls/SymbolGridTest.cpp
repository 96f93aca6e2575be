// The symbol grid with generated symbol fonts named like the two families of the symbol table:
// categories in order and once, 221 + 223 symbols, zoom scaling items and glyphs without new
// measurements, the debounces, the keys and the double click, and the helper's popup with its
// reopen guard. Glyph sizes come from a fake measurer on the loader's worker.
#include "ControlsSeam.h"
#include "ControlLibTestUtil.h"
#include "PopupTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxFrameCaption.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameMediaControls.h"
#include "qxFrameTextSymbolGrid.h"
#include "qxIni.h"
#include "qxListView3.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include "SymbolFontsTestUtil.h"
#include "SysLock.h"
#include "qxUTF8.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>

namespace kov {
namespace {

// Advance 70 and line height 105 at size 96 for every character; the first call can be held.
struct TGridMeasurer {
    // Counts finished measurements and stays at 0 while the gate is shut. It is atomic because the
    // worker writes it while the test thread reads it.
    std::atomic<int32_t> Calls{0};
    std::atomic<int32_t> Entered{0};  // calls begun, held ones included
    std::mutex Lock;
    std::condition_variable Gate;
    bool Held = false;
    // Both lambdas capture this object by pointer, so it must outlive every measurer made from it.
    TGlyphMeasurerFactory Factory()
    {
        return [this] {
            return [this](char16_t, const TFontParams&, double& advance, double& height) {
                // Raised before the lock is taken, so a test can see that the worker has arrived
                // even though the call is held.
                ++Entered;
                std::unique_lock<std::mutex> g(Lock);
                // The predicate lets the call straight through when nothing is held and sends it
                // back to waiting after a spurious wake-up.
                Gate.wait(g, [this] { return !Held; });
                ++Calls;
                // Half as wide as it would need to be to matter: a 40-pixel cell less the margin
                // of 5 allows 96 x 35 / 70 = 48 by width but 96 x 35 / 105 = 32 by height, and the
                // smaller size wins.
                advance = 70;
                height = 105;
                return true;
            };
        };
    }
    void Hold()
    {
        std::lock_guard<std::mutex> g(Lock);
        Held = true;
    }
    // The flag is cleared under the lock, so a waiting call cannot miss the change; waking it
    // after unlocking lets it take the lock at once.
    void Release()
    {
        {
            std::lock_guard<std::mutex> g(Lock);
            Held = false;
        }
        Gate.notify_all();
    }
};

// Keeps the clock manual for its lifetime. Restoring it in the destructor also covers tests that a
// failed ASSERT ends early.
struct TManualClockScope {
    TManualClockScope()
    {
        SetManualTime(true);
        SetManualTimeMs(Now);
    }
    ~TManualClockScope() { SetManualTime(false); }
    void Advance(uint32_t ms) { SetManualTimeMs(Now += ms); }
    uint32_t Now = 200000;
};

class SymbolGrid : public testing::Test {
protected:
    // The order matters: the fonts must be known and the fake measurer in place before the table
    // is built. Freeing the old table first drops the category and zoom that an earlier test
    // stored in it.
    void SetUp() override
    {
        test::AddGeneratedSymbolFonts();
        Fonts.emplace(ControlsSeam(), TControlsSeam{.SymbolGlyphMeasurer = Measurer.Factory()});
        FreeSymbolTable();
        BuildSymbolTable();
    }
    void TearDown() override
    {
        if (Grid) {
            // A test that stopped early may have left the worker waiting at the gate; it has to be
            // let go before the grid is freed.
            Measurer.Release();
            Free(Grid);
        }
        // The seam is undone only after the grid, whose loader uses the fake measurer, is gone.
        Fonts.reset();
        FreeSymbolTable();
    }
    TFrameSymbolGrid* MakeGrid()
    {
        // The fixture owns the grid through this pointer. A test that frees it itself must set the
        // pointer to null, or TearDown would free it again.
        Grid = new TFrameSymbolGrid(T.Root->CreateChildFrame());
        Grid->SetBoundsRect({0, 0, 400, 300});
        return Grid;
    }
    // Runs the deferred updates after ms more of the clock.
    void After(uint32_t ms)
    {
        // The clock moves first, because ProcessUpdates runs what is due at the time it then
        // finds.
        Clock.Advance(ms);
        T.Device->ProcessUpdates();
    }
    // The divider is an item of the list too and has no name, so it shows up as an empty string.
    std::vector<UnicodeString> CategoryIds()
    {
        std::vector<UnicodeString> ids;
        TFrameList* list = Grid->Categories->List;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            ids.push_back(list->GetItem(i)->GetName());
        return ids;
    }
    // Gives null both for a missing item and for content of another type, so callers can test one
    // result.
    TFrameSymbolItem* Item(int32_t index)
    {
        TListViewItem* item = Grid->Symbols->GetItem(index);
        return item ? dynamic_cast<TFrameSymbolItem*>(item->GetContent()) : nullptr;
    }
    // Hands the worker's answers over until every item has its glyph (bounded).
    bool AllGlyphsIn()
    {
        // The limit uses real time: the worker is a real thread, and the manual clock would not
        // move while this loop waits.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            Grid->SymbolResultsArrived();
            // The scan stops at the first item without a glyph. A grid with no symbols counts as
            // complete.
            bool all = true;
            for (int32_t i = 0; i < Grid->Symbols->GetCount() && all; ++i)
                all = Item(i) && Item(i)->Glyph;
            if (all)
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::yield();
        }
    }
    // Members are destroyed in reverse order, so the clock, declared first, stays manual until the
    // tree is gone, and the measurer outlives the seam that refers to it.
    TManualClockScope Clock;
    TGridMeasurer Measurer;
    // The controls seam with the fake measurer (and a font check where a case names one).
    std::optional<TSeamScope<TControlsSeam>> Fonts;
    test::TFixedTree T;
    TFrameSymbolGrid* Grid = nullptr;
};

TEST_F(SymbolGrid, CategoriesInOrderAndOncePerAvailableFamily)
{
    EXPECT_TRUE(IsSymbolFontAvailable(u"Webdings")) << "the generated font stands in";
    const std::vector<UnicodeString> both = {
        u"",                 u"id_symbol_all",    u"id_symbol_animal", u"id_symbol_arrow",
        u"id_symbol_clock",  u"id_symbol_nature", u"id_symbol_number", u"id_symbol_person",
        u"id_symbol_things", u"id_symbol_transport", u"id_symbol_zodiak"};
    struct {
        const char16_t* only;  // nil: the system's own answer (both generated fonts)
        std::vector<UnicodeString> ids;
    } const cases[] = {
        {nullptr, both},
        {u"Wingdings",
         {u"", u"id_symbol_all", u"id_symbol_arrow", u"id_symbol_clock", u"id_symbol_number",
          u"id_symbol_person", u"id_symbol_things", u"id_symbol_zodiak"}},
        {u"none", {u""}},  // only the divider
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.only ? UnicodeToUTF8(k.only) : "both");
        // Without a family name the seam from SetUp stays, and the fonts are looked up in the
        // usual way.
        if (k.only) {
            // The check outlives this block, so it captures its own copy of the name.
            const UnicodeString only = k.only;
            Fonts.emplace(ControlsSeam(),
                          TControlsSeam{.SymbolFontCheck =
                                            [only](const UnicodeString& f) { return f == only; },
                                        .SymbolGlyphMeasurer = Measurer.Factory()});
        }
        MakeGrid();
        Grid->Preselect(0xF021, u"Webdings");
        EXPECT_EQ(CategoryIds(), k.ids);
        EXPECT_TRUE(dynamic_cast<TDivItem*>(Grid->Categories->List->GetItem(0)))
            << "the divider stands above the categories";
        // Well past the 101 ms wait of a category change, so the symbols are filled in.
        After(200);
        // 221 Webdings and 223 Wingdings symbols make 444; with Wingdings alone 223 are left, and
        // with neither font none.
        EXPECT_EQ(Grid->Symbols->GetCount(),
                  k.ids.size() == 1 ? 0 : k.ids == both ? 444 : 223);
        Free(Grid);
        Grid = nullptr;
        // Puts back the seam without a font check, so the next case does not inherit this one's.
        Fonts.emplace(ControlsSeam(), TControlsSeam{.SymbolGlyphMeasurer = Measurer.Factory()});
    }
}

TEST_F(SymbolGrid, AllSymbolsOfBothFontsAfterTheCategoryDebounce)
{
    MakeGrid();
    Grid->Preselect(0xF021, u"Webdings");
    EXPECT_EQ(Grid->Categories->List->GetSelected()->GetName(), u"id_symbol_all");
    After(100);
    EXPECT_EQ(Grid->Symbols->GetCount(), 0) << "the category change waits 101 ms";
    After(1);
    ASSERT_EQ(Grid->Symbols->GetCount(), 444);
    // An item is named by its character, a colon and the font. Webdings runs from U+F023 to
    // U+F0FF, which is 221 symbols at indexes 0 to 220; Wingdings starts at U+F021 and takes 221
    // to 443.
    EXPECT_EQ(Item(0)->GetName(), UnicodeString(1, char16_t(0xF023)) + u":Webdings");
    EXPECT_EQ(Item(220)->GetName(), UnicodeString(1, char16_t(0xF0FF)) + u":Webdings");
    EXPECT_EQ(Item(221)->GetName(), UnicodeString(1, char16_t(0xF021)) + u":Wingdings");
    EXPECT_EQ(Item(443)->GetName(), UnicodeString(1, char16_t(0xF0FF)) + u":Wingdings");
    EXPECT_EQ(Grid->Symbols->GetFocusedIndex(), -1) << "Webdings has no U+F021";
    EXPECT_EQ(Grid->GetSymbolCode(), 0);

    // Another category, chosen twice quickly: one fill, for the last, remembered in the table.
    TFrameList* list = Grid->Categories->List;
    list->SetActiveControl(list->FindControl(u"id_symbol_arrow", false));
    After(50);
    // The second choice comes 50 ms after the first and restarts the wait. 100 ms later, 150 after
    // the first choice, the old symbols are still there, and one more millisecond brings the new
    // ones.
    list->SetActiveControl(list->FindControl(u"id_symbol_clock", false));
    After(100);
    EXPECT_EQ(Grid->Symbols->GetCount(), 444);
    After(1);
    EXPECT_EQ(Grid->Symbols->GetCount(), 12);
    EXPECT_EQ(TIniList::ReadString(SymbolTable(), u"selected", u""), u"id_symbol_clock");

    // A preselected symbol that the stored category holds gets the focus.
    Grid->Preselect(0xF0B9, u"Wingdings");
    EXPECT_EQ(list->GetSelected()->GetName(), u"id_symbol_clock");
    // The focus can be set only once the symbols are filled in, so it has to wait for the same
    // delay.
    After(101);
    EXPECT_EQ(Grid->Symbols->GetFocusedIndex(), 2);
    EXPECT_EQ(Grid->GetSymbolCode(), 0xF0B9);
    EXPECT_EQ(Grid->GetSymbolFont(), u"Wingdings");
}

TEST_F(SymbolGrid, FirstPaintWaitsForNoMeasureAndZoomScalesWithoutMeasuring)
{
    Measurer.Hold();  // the worker cannot answer anything yet
    MakeGrid();
    Grid->Preselect(0xF021, u"Webdings");
    After(101);
    ASSERT_EQ(Grid->Symbols->GetCount(), 444);
    test::TPixelSurface surface(400, 300);
    T.Device->UpdateRegions(T.RootFrame.Get(), {0, 0}, {0, 0, 400, 300});
    T.Device->PaintFrames(&surface, T.RootFrame.Get(), {0, 0}, {0, 0, 400, 300});
    EXPECT_NE(surface.At(390, 290), 0u) << "painted while the worker is held";
    // The item has its full size although its glyph is missing, so the layout does not depend on
    // the worker.
    EXPECT_EQ(Item(0)->Glyph, nullptr);
    EXPECT_EQ(Item(0)->Width(), 40);
    // A batch arriving while the worker measures a symbol does not ask for that symbol again.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits in real time until the worker is inside the held call; before that the pending count
    // would not be settled.
    while (Measurer.Entered == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_EQ(Measurer.Entered, 1);
    Grid->SymbolResultsArrived();
    // 444 symbols less the one being measured, which has already left the queue.
    EXPECT_EQ(Grid->Loader->Worker()->PendingCount(), 443);
    Measurer.Release();
    ASSERT_TRUE(AllGlyphsIn());
    const int32_t measured = Measurer.Calls;
    EXPECT_EQ(measured, 444) << "each symbol measured once";
    // 40 x 40 less margin 5: the line height rules, 96 x 35 / 105.
    EXPECT_FLOAT_EQ(Item(0)->Font.Size, 32);

    Grid->ZoomSlider->ChangePosition(1, false);
    After(50);
    EXPECT_EQ(Item(0)->Width(), 40) << "the zoom waits 51 ms";
    After(1);
    EXPECT_EQ(Item(0)->Width(), 80);
    EXPECT_EQ(Item(0)->Height(), 80);
    EXPECT_NEAR(Item(0)->Glyph->Frame() ? 1 : 0, 1, 0);
    TFontParams glyphFont;
    Item(0)->Glyph->GetFont(glyphFont);
    EXPECT_FLOAT_EQ(glyphFont.Size, 64) << "the glyph doubles with its item";
    // The new size is worked out from the measurement already held, so neither the queue nor the
    // call count moves.
    EXPECT_EQ(Grid->Loader->Worker()->PendingCount(), 0) << "no new measurement asked";
    EXPECT_EQ(Measurer.Calls, measured);
    // The stored scale is the slider position, not the factor of 2 by which the items grew.
    EXPECT_DOUBLE_EQ(GetSymbolScale(), 1);

    Grid->ZoomSlider->ChangePosition(0, false);
    After(51);
    EXPECT_EQ(Item(0)->Width(), 20) << "position 0 halves the base size";
}

TEST_F(SymbolGrid, KeysAndDoubleClickPickOrCancel)
{
    MakeGrid();
    std::vector<TFrameSymbolGrid*> results;
    // The callback gets the grid for a pick and null for a cancel, and the entries of this list
    // record which it was.
    Grid->OnResult = [&](TFrameSymbolGrid* g) { results.push_back(g); };
    // Wingdings does have U+F021. It is that font's first symbol and follows the 221 of Webdings,
    // hence index 221.
    Grid->Preselect(0xF021, u"Wingdings");
    After(101);
    ASSERT_EQ(Grid->Symbols->GetFocusedIndex(), 221);

    // Keys go to the focused control, so the focus decides which list handles Enter and Escape.
    Grid->Symbols->SetFocus();
    T.Key(vkReturn);
    ASSERT_EQ(results, std::vector<TFrameSymbolGrid*>{Grid}) << "Enter picks the focused symbol";
    T.Key(vkEscape);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], nullptr) << "Escape cancels";
    Grid->Categories->List->SetFocus();
    T.Key(vkEscape);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2], nullptr) << "also from the category list";

    // A double click on the symbol after the focused one focuses and picks it.
    T.Device->UpdateRegions(T.RootFrame.Get(), {0, 0}, {0, 0, 400, 300});
    // A scrolled-out item would put the point below outside the view, and the clicks would miss
    // it.
    ASSERT_TRUE(Grid->Symbols->GetItem(222)->GetVisible());
    const TPoint p = Item(222)->ClientToScreen(10, 10);
    // A double click arrives as press, release, double click and release. The list of results
    // grows by just one, so the first press moves the focus without picking.
    T.Mouse(p, fkDown, fbLeft, ssLeft);
    T.Mouse(p, fkUp, fbLeft, 0);
    T.Mouse(p, fkDoubleClick, fbLeft, ssLeft);
    T.Mouse(p, fkUp, fbLeft, 0);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[3], Grid);
    EXPECT_EQ(Grid->GetSymbolCode(), 0xF022);
    EXPECT_EQ(Grid->GetSymbolFont(), u"Wingdings");

    Grid->OnResult = nullptr;
    T.Key(vkEscape);  // no callback: nothing happens
    EXPECT_EQ(results.size(), 4u);
}

TEST_F(SymbolGrid, UnmeasurableGlyphIsNotAskedForAgainAtTheSameSize)
{
    MakeGrid();
    Grid->Preselect(0xF021, u"Webdings");
    After(101);
    // A cell no larger than the margin gives no size: the item stays without a glyph and the
    // batches stop asking for it.
    Grid->Symbols->SetItemSize({4, 4});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Grid->Loader->Worker()->PendingCount() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    // An empty queue does not mean that the last symbol is finished, since the one being measured
    // is no longer counted. These rounds give it time to arrive and give the batches repeated
    // chances to ask again.
    for (int i = 0; i < 50; ++i) {
        Grid->SymbolResultsArrived();
        std::this_thread::yield();
    }
    EXPECT_EQ(Item(0)->Glyph, nullptr);
    EXPECT_EQ(Item(0)->RequestGlyph(), false) << "remembered as not measurable at 4 x 4";
}

// Here the helper creates and frees the grid. The fixture's own Grid stays null, so TearDown
// leaves it alone.
class SymbolGridPopup : public SymbolGrid {
protected:
    TFrameSpeedButton* MakeButton()
    {
        TFramePanel* host = Scope.Anchor({0, 0, 200, 40});
        return FrameSpeedButtonFactory(host->CreateChildFrame(), u"symbols");
    }
    static test::TPopupTestServices* ServicesOf(TPopupForm* p)
    {
        // The unchecked cast holds because the popups opened within the scope below run on its
        // test services.
        return static_cast<test::TPopupTestServices*>(p->FormServices);
    }
    test::TPopupScope Scope;
};

TEST_F(SymbolGridPopup, OpensUnderItsButtonPicksAndDoesNotReopenOnTheClosingClick)
{
    TFrameSpeedButton* button = MakeButton();
    TSymbolGridHelper* helper = SymbolGridHelperOf(button);
    ASSERT_TRUE(helper);
    EXPECT_EQ(SymbolGridHelperOf(button), helper) << "one helper per button";
    std::vector<std::pair<char16_t, UnicodeString>> picks;
    helper->OnPick = [&](char16_t c, const UnicodeString& f) { picks.emplace_back(c, f); };

    // Clicks within 100 ms of a close are ignored, and a new helper starts as if it had just
    // closed.
    button->FireEvent(fcClick, nullptr);
    EXPECT_EQ(helper->Grid, nullptr) << "the creation time counts as a close";
    Clock.Advance(101);
    button->FireEvent(fcClick, nullptr);
    ASSERT_TRUE(helper->Grid && helper->Popup);
    // The services are still asked after the popup closes: closing hides the popup and frees only
    // the grid inside it.
    test::TPopupTestServices* services = ServicesOf(helper->Popup);
    EXPECT_TRUE(services->Visible);
    EXPECT_EQ(services->Bounds.Width(), 640);
    EXPECT_EQ(services->Bounds.Height(), 480);
    EXPECT_TRUE(helper->Grid->Categories->List->Focused()) << "the categories take the keys";
    Clock.Advance(101);
    // The popup has a tree and device of its own, so the fixture's After, which serves the other
    // tree, would not fill this grid.
    services->Tree.Device->ProcessUpdates();
    ASSERT_EQ(helper->Grid->Symbols->GetCount(), 444);

    // Pick the second Wingdings symbol with the keyboard.
    helper->Grid->Symbols->SetFocusedIndex(222);
    helper->Grid->Symbols->SetFocus();
    services->Tree.Key(vkReturn);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].first, 0xF022);
    EXPECT_EQ(picks[0].second, u"Wingdings");
    EXPECT_FALSE(services->Visible);
    EXPECT_EQ(helper->Grid, nullptr) << "closing frees the grid";

    // The click that closed it (within 100 ms) does not open it again; a later one does, with
    // the stored category and zoom.
    SymbolTable()->WriteString(u"", u"selected", u"id_symbol_clock");
    helper->SetSymbolScale(0.75);
    // The clock has not moved since the pick closed the popup. At exactly 100 ms the click is
    // still ignored, and at 101 it opens the popup again.
    Clock.Advance(100);
    button->FireEvent(fcClick, nullptr);
    EXPECT_FALSE(services->Visible);
    Clock.Advance(1);
    button->FireEvent(fcClick, nullptr);
    ASSERT_TRUE(helper->Grid);
    EXPECT_TRUE(services->Visible);
    EXPECT_EQ(helper->Grid->Categories->List->GetSelected()->GetName(), u"id_symbol_clock");
    EXPECT_FLOAT_EQ(helper->Grid->ZoomSlider->Position, 0.75f);
    services->Tree.Key(vkEscape);
    EXPECT_FALSE(services->Visible);
    EXPECT_EQ(picks.size(), 1u) << "Escape picks nothing";
}

}  // namespace
}  // namespace kov
