// The Styles page in a form on a real X server (RunOnXvfb.sh): a one-picture style given a
// generated red picture plays it in the preview once the half second of quiet has passed, and
// a speed of 200 % halves the duration field; a search typed into the box narrows the tabs and
// the style list, and a picture dragged in the strip shows in its new place. Runs only where
// the test command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps PNG copies.
#include "GuiTestUtil.h"
#include "KovLangTexts.h"
#include "StylePageCategoryList.h"
#include "StylePageHelper.h"
#include "StylePagePropPanel.h"
#include "StylePageQueue.h"
#include "StylePageTestSupport.h"
#include "StylePageTimeItem.h"
#include "StylePageViewer.h"
#include "UiDriver.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxFrameOptionsUtils.h"
#include "qxListItemSearchHelper.h"
#include "qxTabOptionsList.h"
#include "StylePageStrip.h"
#include "StylePageStyleList.h"
#include "qxFrameShowViewer.h"
#include "qxKOVStyleStorage.h"
#include "qxStyleUtilsEx.h"
#include "qxTabOptionsList.h"
#include "qxFileExts.h"
#include "qxForms.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kov {
namespace {

// Runs the Styles page in a modal form on an X server and judges it by the pixels of screen shots
// as well as by its state. Each test builds its stores and pictures, queues a script of steps and
// then blocks in ShowModal, where the steps run one after another; a step that returns false is
// run again. The steps leave their shots and values in locals of the test, and the last one closes
// the form so that the checks can follow. One test watches the preview play, the other clicks,
// types and drags through the window. The fixture owns the forms and the global hooks and takes
// them down in order.
constexpr int kStyleShotWidth = 800;  // "-screen 0 800x600x24"
// Names the style's folder among the shipped styles, the folders it is copied to and its index
// entries, so these have to agree.
const char* const kNoStyle = "{5A1D0000-0000-4000-8000-000000000000}";

class XvfbStylePage : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        // Comes first, so that without the X server nothing is set up. TearDown runs even after a
        // skip, which is why it checks for the server again.
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = true;
        Owner = CreateFormServices(0, false);
        // The hooks are global and outlast the test unless TearDown clears them.
        StyleIsImageFileHook = [](const UnicodeString& f) { return IsImageFile(f); };
        StyleIsVideoFileHook = [](const UnicodeString& f) { return IsVideoFile(f); };
        std::string data = KOV_SHIPPED_ENGLISH;
        // Cuts the file name off and leaves the folder without its last slash:
        // "/a/lang/English.ini" becomes "/a/lang".
        data.resize(data.rfind('/'));
        LoadLanguageFiles(UTF8ToUnicode(data), u"English");
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        // The page goes first because its host panel lies in the form of Services; then come that
        // form and its owner. The pump afterwards runs what is still queued while the hooks and
        // language texts exist.
        Page.Reset();
        if (Services)
            Free(Services);
        if (Owner)
            Free(Owner);
        Pump();
        StyleIsImageFileHook = nullptr;
        StyleIsVideoFileHook = nullptr;
        FreeLanguageFiles();
        test::GuiAppTest::TearDown();
    }
    // True once the window exists, is shown and has been painted at least once. A shot taken
    // before that could miss the form's contents.
    bool Mapped()
    {
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Services));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) &&
               Services->ServiceForm->RepaintCount > 0;
    }
    // Where a point of c lies on the screen shot: in the window, plus where X put the window.
    TPoint OnScreen(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint s = c->ClientToScreen(x, y);
        // Subtracting the root's origin gives a point in the window, and adding the window's
        // position gives one on the screen: 150 with the root at 20 and the window at 25 becomes
        // 155.
        const TPoint o = Services->RootControl->ClientToScreen(0, 0);
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(SDL_GetWindowFromID(test::TUiDriver::WindowOf(Services)), &wx, &wy);
        return {s.X - o.X + wx, s.Y - o.Y + wy};
    }
    std::vector<uint8_t> Shot()
    {
        // Brings pending repaints to the window first, so that the shot shows the current state.
        Services->FlushUpdates();
        const std::string file = "/tmp/kov_style_page_shot.rgb";
        // The file is raw RGB without a header, 800 * 600 * 3 = 1440000 bytes. If it cannot be
        // read, the result is empty, which At and Keep both allow for.
        EXPECT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()), 0);
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        std::remove(file.c_str());
        return rgb;
    }
    // PNG copies for KOV_SCREENSHOT_DIR, written once the form is closed: a slow write while
    // the preview plays stalls the run.
    static void Keep(const std::vector<uint8_t>& rgb, const char* name)
    {
        const char* dir = std::getenv("KOV_SCREENSHOT_DIR");
        if (!dir || rgb.empty())
            return;
        const std::string file = "/tmp/kov_style_page_keep.rgb";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // convert reads it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
        std::system(("convert -size 800x600 -depth 8 rgb:" + file + " " + std::string(dir) + "/" +
                     name)
                        .c_str());
        std::remove(file.c_str());
    }
    static uint32_t At(const std::vector<uint8_t>& rgb, TPoint p)
    {
        // Three bytes a pixel, row after row: the point 10, 2 starts at (2 * 800 + 10) * 3 = 4830.
        const size_t i = size_t((p.Y * kStyleShotWidth + p.X) * 3);
        // Past the end of the shot the result has each channel at 255, which passes for neither
        // red, green nor blue.
        if (i + 2 >= rgb.size())
            return 0xFFFFFFFFu;
        return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
    }

    // Where a point of c lies in the window (for pushed mouse events).
    TPoint InWindow(TFrameControl* c, int32_t x, int32_t y)
    {
        // The same as OnScreen without the window's own position, since pushed events count from
        // the window's corner.
        const TPoint s = c->ClientToScreen(x, y);
        const TPoint o = Services->RootControl->ClientToScreen(0, 0);
        return {s.X - o.X, s.Y - o.Y};
    }
    static int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
    // The dominant primary of a pixel: 'r', 'g', 'b' or '?'.
    static char Primary(uint32_t c)
    {
        // One channel must be above 180 and the other two below 80, which leaves room for scaling
        // and blending: 230, 40, 40 is 'r', but 200, 100, 0 is '?'.
        const int r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0);
        if (r > 180 && g < 80 && b < 80)
            return 'r';
        if (g > 180 && r < 80 && b < 80)
            return 'g';
        if (b > 180 && r < 80 && g < 80)
            return 'b';
        return '?';
    }

    TFormServices* Owner = nullptr;
    TDrawFormServices* Services = nullptr;
    TRef<TFrameStyleHelper> Page;
};

TEST_F(XvfbStylePage, ARedPictureFillsThePreviewAndDoubleSpeedHalvesTheDuration)
{
    // The shipped one-picture style in a user store of its own, and a red picture.
    test::TStoreFolder store;
    const test::fs::path shipped =
        test::fs::path(KOV_SHIPPED_STYLES) / "Slide Styles" / kNoStyle;
    const test::fs::path styleDir = store.Store() / kNoStyle;
    test::fs::create_directories(styleDir);
    // The target folder exists already, so the contents of the shipped folder are copied into it
    // and not a folder inside it.
    test::fs::copy(shipped, styleDir, test::fs::copy_options::recursive);
    test::TStyleSpec spec;
    spec.GuidText = kNoStyle;
    spec.Name = "No Style";
    spec.Subtype = "Mine";
    test::WriteBytes(store.Store() / "styles.ini", test::IndexEntry(spec, store.Store()));
    // A pack with the same style under a category of its own.
    test::TStoreFolder packFolder;
    test::fs::create_directories(packFolder.Store() / kNoStyle);
    test::fs::copy(shipped, packFolder.Store() / kNoStyle, test::fs::copy_options::recursive);
    // The pack's style has the same GUID as the user's and differs in its category, so a GUID
    // alone does not say which is meant; SelectStyleIn below is given the store too.
    test::TStyleSpec packed = spec;
    packed.Subtype = "Travel";
    test::WriteBytes(packFolder.Store() / "styles.ini",
                     test::IndexEntry(packed, packFolder.Store()));
    auto pack = New<TKOVStyleStorage>(packFolder.IndexPath());
    const std::string builtIn =
        (test::fs::path(KOV_SHIPPED_STYLES) / "Slide Styles" / "styles.ini").string();
    const std::string red = (store.Root() / "red.png").string();
    // 320 x 180 has the same 16:9 shape as the project's 1920 x 1080.
    ASSERT_EQ(std::system(("convert -size 320x180 xc:red '" + red + "'").c_str()), 0);

    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    // The form ends at 720 across and 560 down, inside the 800 x 600 screen, so a shot can hold
    // all of it.
    Services->SetBoundsRect({20, 20, 700, 540});
    Services->SetCaption(u"KovStylePage");
    TFramePanel* host = CreateFramePanel(Services->RootControl->CreateChildFrame(), u"host");
    host->SetBoundsRect({0, 0, Services->RootControl->Width(), Services->RootControl->Height()});
    Page = New<TFrameStyleHelper>(host, test::U(builtIn), store.IndexPath(), u"", u"");
    ASSERT_EQ(Page->AddStore(pack.Get()), 2);
    // The three stores' categories: the program's "Basic", the user's "Mine", the pack's.
    std::string tabs;
    for (int32_t i = 0; i < Page->CategoryPanel->TabList->GetCount(); ++i)
        tabs += test::S8(Page->CategoryPanel->TabList->GetTab(i)->Caption->GetText()) + " ";
    EXPECT_EQ(tabs, "Basic Mine Travel ");
    Page->SetProjectScreenSize(1920, 1080);
    ASSERT_TRUE(Page->SetPictureFiles({test::U(red)}));
    ASSERT_TRUE(Page->SelectStyleIn(test::U(kNoStyle), Page->UserStore.Get()));
    TStyleTimeListItem* time = Page->PropertyPanel->FindTimeItem();
    ASSERT_TRUE(time);
    // Read before the speed is touched, as the measure for the halved value.
    const int64_t ownDuration = time->GetDuration();

    // The steps write to these by reference while ShowModal runs, so they must live in the test's
    // own scope.
    std::vector<uint8_t> shown, faster;
    TPoint centre{};
    int64_t halved = 0;
    int shots = 0;
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script(
        {
            [this] { return Mapped(); },
            [&] {
                TFrameShowViewer* v = Page->ViewerQueue->Viewer;
                // The viewer may not exist yet, so it is checked before its engine. The queue must
                // be idle too, or a build still waiting could replace what the next step pauses.
                return Page->PreviewDocument && v && v->Engine() && !Page->ViewerQueue->IsPending();
            },
            [&] {
                // Hold the picture still: a playing preview keeps the loop busy.
                Page->ViewerQueue->Viewer->SetPaused(true);
                TFrameControl* p = Page->ViewerPanel;
                // Takes the middle of the panel without the lowest 8 units: at a scale of one, a
                // panel 208 high gives 100.
                centre = OnScreen(p, p->Width() / 2, (p->Height() - p->ScaleY(8)) / 2);
                return true;
            },
            [&] {
                // The first frame shows once the worker prepared the slides: shoot until the
                // centre turns, a few seconds at most (the check below reports the colour).
                Settle(5);
                shown = Shot();
                const uint32_t c = At(shown, centre);
                const bool red = (c >> 16) > 200 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60;
                // After 40 shots the step gives up and lets the script go on, so the form still
                // closes and the last shot reaches the checks.
                return red || ++shots >= 40;
            },
            [&] {
                time->SpeedEdit->SetText(u"200");
                // Read straight after the text is set: the duration must follow within that call,
                // with no pump between.
                halved = time->GetDuration();
                Settle(5);
                faster = Shot();
                Services->Close(true);
                return true;
            },
        },
        20000);
    // Returns once the last step has closed the form, so the shots are complete from here on.
    Services->ShowModal(Owner);
    Keep(shown, "style-page-preview.png");
    Keep(faster, "style-page-double-speed.png");

    ASSERT_FALSE(shown.empty());
    const uint32_t c = At(shown, centre);
    EXPECT_GT(int(c >> 16), 200) << std::hex << c << std::dec << " at " << centre.X << ","
                                 << centre.Y;
    EXPECT_LT(int((c >> 8) & 0xFF), 60) << std::hex << c;
    EXPECT_LT(int(c & 0xFF), 60) << std::hex << c;
    EXPECT_GT(ownDuration, 0);
    // A whole number division, so an odd duration is rounded down.
    EXPECT_EQ(halved, ownDuration / 2) << "200 % halves the duration field";
}

TEST_F(XvfbStylePage, ASearchNarrowsTheListAndADragReordersTheStrip)
{
    // Index entries are all the lists read; the styles build no preview.
    test::TStoreFolder store;
    std::string index;
    // The categories are not in alphabetical order here, Woods before Coast, while the tabs are
    // expected sorted. "sea" occurs in one style of Beach, one of Coast and none of Woods.
    const struct {
        int N;
        const char* Name;
        const char* Category;
    } styles[] = {{1, "Seaside", "Beach"}, {2, "Dunes", "Beach"}, {3, "Forest", "Woods"},
                  {4, "Sea Cliffs", "Coast"}};
    for (const auto& st : styles) {
        const test::fs::path dir = store.Store() / test::Guid(st.N);
        test::fs::create_directories(dir);
        test::WriteBytes(dir / "style.xml", "<template/>");
        test::WriteBytes(dir / "source.kov", "");
        index += "[" + test::Guid(st.N) + "]\r\nfilename=" + (dir / "style.xml").string() +
                 "\r\nname=" + st.Name + "\r\nGUID=" + test::Guid(st.N) + "\r\nsubtype=" +
                 st.Category + "\r\nauthor=A\r\naspect=4:3\r\ncount=1\r\nfixed=0\r\n";
    }
    test::WriteBytes(store.Store() / "styles.ini", index);
    auto ini = New<TIniFile>();
    auto settings = New<TIniOptionsStore>();
    settings->Ini = ini.Get();
    // A global pointer to an object of this test. It is set before the page is built and cleared
    // again after the form closes, because settings goes when the test ends.
    SearchSettingsStore = settings.Get();
    std::vector<UnicodeString> pictures;
    // Lime is full green, 0 255 0, which Primary accepts; the web colour called green has just 128
    // and would come out as '?'.
    for (const char* colour : {"red", "lime", "blue"}) {
        const std::string file = (store.Root() / (std::string(colour) + ".png")).string();
        ASSERT_EQ(std::system(("convert -size 160x120 xc:" + std::string(colour) + " '" + file +
                               "'").c_str()),
                  0);
        pictures.push_back(test::U(file));
    }

    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    Services->SetBoundsRect({20, 20, 700, 560});
    Services->SetCaption(u"KovStyleSearch");
    TFramePanel* host = CreateFramePanel(Services->RootControl->CreateChildFrame(), u"host");
    host->SetBoundsRect({0, 0, Services->RootControl->Width(), Services->RootControl->Height()});
    Page = New<TFrameStyleHelper>(host, UnicodeString(), store.IndexPath(), u"", u"");
    Page->ShowPreviews = false;
    Page->ShowPictureList(true);
    ASSERT_TRUE(Page->SetPictureFiles(pictures));
    ASSERT_TRUE(Page->SearchHelper);
    TFrameListViewEx* strip = Page->PictureList;
    auto visibleTabs = [this] {
        std::string s;
        TFrameTabList* tabs = Page->CategoryPanel->TabList;
        // A search hides tabs and leaves them in the list, so the count alone would not show its
        // effect.
        for (int32_t i = 0; i < tabs->GetCount(); ++i)
            if (tabs->GetTab(i)->GetVisible())
                s += test::S8(tabs->GetTab(i)->GetName()) + " ";
        return s;
    };
    // The colour at the middle of each strip thumbnail, in order.
    auto stripColours = [&](const std::vector<uint8_t>& rgb) {
        std::string s;
        // Stops before the last entry, the add button, which has no thumbnail.
        for (int32_t i = 0; i + 1 < strip->GetCount(); ++i) {
            auto* item = dynamic_cast<TFrameSlideItemEx*>(strip->GetItem(i)->GetContent());
            if (!item)
                continue;
            // Uses the rectangle of the drawn image and not the whole entry, so the sampled point
            // lies on the picture.
            const TRect r = item->GetDrawnImageRect();
            s += Primary(At(rgb, OnScreen(item, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2)));
        }
        return s;
    };
    std::string tabsBefore, tabsAfter, stripBefore, stripAfter;
    TPoint from{}, to{};
    int32_t dragStep = 0;
    std::vector<uint8_t> first, searched, reordered;
    uint32_t win = 0;  // known once the form is mapped
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script(
        {
            [this] { return Mapped(); },
            [&] { return Page->PictureListHelper->ThumbnailsDelivered >= 3; },
            [&] {
                Settle(3);
                first = Shot();
                stripBefore = stripColours(first);
                tabsBefore = visibleTabs();
                // Typed keys go to the window with the focus, so xdotool waits for the form by its
                // caption and focuses it. The next step waits until the form itself reports that
                // it is active.
                std::system("xdotool search --sync --name KovStyleSearch windowfocus --sync");
                return true;
            },
            [this] { return Services->IsActive(); },
            [&] {
                TFrameControl* edit = Page->SearchHelper->SearchEdit;
                const TPoint p = InWindow(edit, edit->Width() / 2, edit->Height() / 2);
                // The click puts the focus into the search box, so that the letters typed next
                // land there.
                test::TUiDriver::Click(test::TUiDriver::WindowOf(Services), p.X, p.Y);
                test::TUiDriver::Type(test::TUiDriver::WindowOf(Services), "sea");
                return true;
            },
            [&] { return Page->SearchHelper->GetText() == u"sea"; },
            [&] {
                Settle(3);
                searched = Shot();
                tabsAfter = visibleTabs();
                // The blue picture onto the left half of the red one, a step at a time.
                win = test::TUiDriver::WindowOf(Services);
                TRect r;
                strip->GetItemRect(r, 2);
                const TPoint o = Services->RootControl->ClientToScreen(0, 0);
                // The strip's rectangles are in the tree's screen coordinates; taking off the
                // root's origin gives the window's, which the pushed events use.
                from = {(r.Left + r.Right) / 2 - o.X, (r.Top + r.Bottom) / 2 - o.Y};
                strip->GetItemRect(r, 0);
                // A quarter of the way across is in the left half, so the drop lands before the
                // red picture: in an entry 60 wide that is 15 from its left edge.
                to = {r.Left + (r.Right - r.Left) / 4 - o.X, (r.Top + r.Bottom) / 2 - o.Y};
                test::TUiDriver::Move(win, from.X, from.Y);
                test::TUiDriver::Button(win, from.X, from.Y, true);
                return true;
            },
            [&] {
                Settle(2);
                // Each run of this step moves a quarter of the way and returns false until the
                // fourth: from 200 to 40 the pointer visits 160, 120, 80 and 40.
                const int32_t x = from.X + (to.X - from.X) * ++dragStep / 4;
                test::TUiDriver::Move(win, x, from.Y);
                return dragStep == 4;
            },
            [&] {
                Settle(2);
                test::TUiDriver::Button(win, to.X, to.Y, false);
                return true;
            },
            [&] {
                // Waits for the strip to show the new order, which follows the drop with a delay.
                // The list is checked for being empty before its first name is read.
                return !Page->PictureListHelper->GetFiles().empty() &&
                       Page->PictureListHelper->GetFiles()[0] == pictures[2];
            },
            [&] {
                Settle(10);
                reordered = Shot();
                stripAfter = stripColours(reordered);
                Services->Close(true);
                return true;
            },
        },
        20000);
    Services->ShowModal(Owner);
    // Must come before settings is released at the end of the test, or the global would point at a
    // dead object.
    SearchSettingsStore = nullptr;
    Keep(first, "style-page-strip.png");
    Keep(searched, "style-page-search.png");
    Keep(reordered, "style-page-strip-moved.png");

    EXPECT_EQ(tabsBefore, "Beach Coast Woods ");
    EXPECT_EQ(tabsAfter, "Beach Coast ") << "\"sea\" finds Seaside and Sea Cliffs";
    EXPECT_EQ(stripBefore, "rgb");
    // Blue dropped at position 0 pushes red and green back by one.
    EXPECT_EQ(stripAfter, "brg") << "the blue picture dragged before the red one";
    ASSERT_EQ(Page->GetPictureCount(), 3);
    // The page's own pictures must have the new order too, not just what the strip draws.
    EXPECT_EQ(Page->GetPicture(0).FileName, pictures[2]);
}

}  // namespace
}  // namespace kov
