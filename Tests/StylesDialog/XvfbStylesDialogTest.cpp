// The slide styles dialog on a real X server (RunOnXvfb.sh), input pushed as SDL events: it opens
// at its default size, a click on the Themes tab shows the theme page, and Close ends it with 2;
// back from the Themes tab the style preview goes on where it was.
// Runs only where the test command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps PNG copies.
#include "ThemeEditorTestSupport.h"
#include "GuiTestUtil.h"
#include "IniTestDoc.h"
#include "KovLangTexts.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "StylesDialog.h"
#include "qxWizardBuilder.h"
#include "ThemePanel.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsUtils.h"
#include "qxListItemSearchHelper.h"
#include "qxStyleThemes.h"
#include "qxTabOptionsList.h"
#include "UiDriver.h"
#include "qxDrawFormServices.h"
#include "qxFrameLiteTabs.h"
#include "qxStdFrameControls.h"
#include "qxFrameCaption.h"
#include "qxUTF8.h"
#include "StylePageStrip.h"
#include "StylePageViewer.h"
#include "SlideCtrls2.h"
#include "qxFileExts.h"
#include "qxFrameShowViewer.h"
#include "qxStyleUtilsEx.h"
#include "ProgramTypes.h"
#include "StylePageQueue.h"
#include "qxXMLTemplates.h"
#include <SDL2/SDL.h>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace kov::test {
namespace {

// Each test builds a dialog, hands a script of steps to a TUiDriver and then runs the dialog
// modally. The steps are posted and run inside that modal loop, so they only click, wait and note
// values in the test's locals. Most checks follow once the loop has ended, while the dialog still
// exists.
class XvfbStylesDialog : public GuiAppTest {
protected:
    void SetUp() override
    {
        // Comes before the base SetUp, so that without the X server nothing is set up that would
        // need undoing.
        KOV_SKIP_WITHOUT_XVFB();
        GuiAppTest::SetUp();
        // Plain drawing is enough for most tests; those that watch the preview turn 3D back on
        // before they create the dialog.
        DrawFormsWith3D = false;
        WriteThemeStore(Folder, {{1, "Framed picture", "Pictures"}});
        // The stores are static settings of the dialog class, so they must be named before a
        // dialog is created.
        TKOVStyleDlg::UseStyleStores(UnicodeString(), Folder.IndexPath());
        ASSERT_TRUE(English->LoadFromFile(UTF8ToUnicode(KOV_SHIPPED_ENGLISH)));
        // The hook holds this fixture, so TearDown has to clear it before the fixture goes.
        LangTextHook = [this](const UnicodeString& section, const UnicodeString& key,
                              const UnicodeString& def) {
            return English->ReadString(section, key, def);
        };
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a skipped SetUp too, hence the same check here.
        if (!test::OnXvfb())
            return;
        // The dialog goes first, then the calls it may have left in the queue are run, and only
        // then are the global settings reset. While it is being freed, the dialog may still use
        // the search store and the language hook.
        if (Services)
            Free(Services);
        Pump();
        TKOVStyleDlg::UseStyleStores({}, {});
        TKOVStyleDlg::UseThemeFiles({}, {});
        SearchSettingsStore = nullptr;
        LangTextHook = nullptr;
        DrawFormsWith3D = true;
        GuiAppTest::TearDown();
    }
    bool Mapped()
    {
        // A shown window is not enough: at least one repaint must have happened before the scripts
        // start to click or take pictures.
        SDL_Window* w = SDL_GetWindowFromID(TUiDriver::WindowOf(Services));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) &&
               Services->ServiceForm->RepaintCount > 0;
    }
    void Click(TFrameControl* c, int32_t x, int32_t y)
    {
        // Only the difference between the two points counts, which is the position inside the
        // window. With the control's point at (130, 90) and the root's corner at (30, 40) the
        // click goes to (100, 50).
        const TPoint s = c->ClientToScreen(x, y);
        const TPoint o = Services->RootControl->ClientToScreen(0, 0);
        TUiDriver::Click(TUiDriver::WindowOf(Services), s.X - o.X, s.Y - o.Y);
    }
    // Where a point of c lies on the screen: in the window, plus where X put the window.
    TPoint OnScreen(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint s = c->ClientToScreen(x, y);
        const TPoint o = Services->RootControl->ClientToScreen(0, 0);
        int wx = 0, wy = 0;
        // The window manager or the server may place the window elsewhere than the controls
        // assume, so its real position is asked from SDL.
        SDL_GetWindowPosition(SDL_GetWindowFromID(TUiDriver::WindowOf(Services)), &wx, &wy);
        return {s.X - o.X + wx, s.Y - o.Y + wy};
    }
    // The colour (0xRRGGBB) X shows at p.
    uint32_t PixelOnScreen(TPoint p)
    {
        // Paints still waiting are carried out first, or the grab would show the window's earlier
        // content.
        Services->FlushUpdates();
        // The process number keeps test programs that run at the same time from sharing the file.
        const std::string file =
            "/tmp/kov_styles_dialog_pixel_" + std::to_string(getpid()) + ".rgb";
        const std::string geometry = "1x1+" + std::to_string(p.X) + "+" + std::to_string(p.Y);
        // The crop is a single pixel written as raw 8-bit RGB, so the file should hold three
        // bytes. A failed grab gives 0xFFFFFFFF, which no colour can equal because colours use
        // only the lower 24 bits.
        if (std::system(("import -silent -window root -crop " + geometry + " -depth 8 rgb:" +
                         file)
                            .c_str()) != 0)
            return 0xFFFFFFFFu;
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        std::remove(file.c_str());
        if (rgb.size() < 3)
            return 0xFFFFFFFFu;
        return (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
    }
    void Shot(const char* name)
    {
        // Updates are flushed even when no folder for pictures is set, so a run with screenshots
        // and one without take the same path up to here.
        Services->FlushUpdates();
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
    }

    TStoreFolder Folder;
    TRef<TIniFile> English = New<TIniFile>();
    TRef<TIniFile> SearchIni = New<TIniFile>();  // outlives the dialog: freed in TearDown
    TRef<TIniOptionsStore> SearchStore = New<TIniOptionsStore>();
    // Null until a test has created its dialog, so TearDown can also follow a test that stopped
    // earlier.
    TDrawFormServices* Services = nullptr;
};

TEST_F(XvfbStylesDialog, OpensAtItsSizeShowsTheThemesTabAndClosesWithTwo)
{
    auto project = New<TKovProject>();
    // Suspended before the project is filled, so loading does not send change notifications.
    project->NotificationsSuspended = true;
    ASSERT_TRUE(LoadProjectIni(IniDocFromText("[Main]\nglobalversion=1\nminorversion=34\n"
                                              "[Slide1]\nobject Container:Root\nend\n"
                                              "[Times]\nopt_slidescount=1\nopt_synchpos1=1000\n")
                                   .Get(),
                               project.Get()));
    auto settings = New<TIniSection>();
    TStylesDialogSetup setup;
    setup.Settings = settings.Get();
    TKOVStyleDlg* dlg = CreateStylesDialog(project.Get(), setup, {});
    // Kept in the fixture at once: from here on TearDown frees the dialog, even if the test stops
    // early.
    Services = static_cast<TDrawFormServices*>(FormServicesOf(dlg));
    const TRect bounds = TFormServices::GetBoundsRect(Services);
    TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    int32_t menuWidth = 0;
    // The page menu button shows its whole caption on either tab, at one width.
    auto menuCaptionFits = [&] {
        TFrameCaption* c = dlg->MenuButton->GetCaption();
        EXPECT_LE(c->GetPreferredWidth(), c->Width()) << S8(c->GetText()) << " is cut";
        // Compares with the width stored by the first step on the Styles tab, so menuWidth must be
        // set before the first call. A different caption on the other tab must not change the
        // button's size.
        EXPECT_EQ(dlg->MenuButton->Width(), menuWidth);
    };
    // A step that returns false is asked again later, and the next one starts only after true.
    // Steps that act therefore return true and run once, while steps that wait return their
    // condition.
    ui.Script({
        [this] { return Mapped(); },
        [&] {
            Shot("styles-dialog-styles.png");
            menuWidth = dlg->MenuButton->Width();
            menuCaptionFits();
            // Caption 1 is the Themes tab; its click only sends the input, and the next step waits
            // until the page really shows.
            TFrameControl* tab = dlg->Tabs->GetCaption(1);
            Click(tab, tab->Width() / 2, tab->Height() / 2);
            return true;
        },
        [&] { return dlg->GetTabIndex() == 1 && dlg->ThemesPage->GetVisible(); },
        [&] {
            Shot("styles-dialog-themes.png");
            EXPECT_EQ(S8(dlg->MenuButton->GetCaption()->GetText()), "Theme menu");
            menuCaptionFits();
            Click(dlg->CloseButton, dlg->CloseButton->Width() / 2,
                  dlg->CloseButton->Height() / 2);
            return true;
        },
    });
    // Returns when the script has clicked Close. The steps refer to this function's locals, which
    // stay alive because the call blocks.
    Services->ShowModal(nullptr);
    EXPECT_EQ(dlg->Result, sdrClosed);
    EXPECT_EQ(bounds.Right - bounds.Left, 950);
    EXPECT_EQ(bounds.Bottom - bounds.Top, 700);
    // The dialog was closed on the Themes tab, and the settings must remember that tab as the
    // mode.
    EXPECT_EQ(TIniList::ReadString(settings.Get(), u"mode", {}), u"sdmTheme");
}

TEST_F(XvfbStylesDialog, TheArrowShowsThePicturesInTheStripAndHidesThemAgain)
{
    std::vector<UnicodeString> pictures;
    // "lime" is full green (0, 255, 0). The CSS colour named "green" has only 128 and would stay
    // under the bound of 180 used below.
    for (const char* colour : {"red", "lime", "blue"}) {
        const std::string file = (Folder.Root() / (std::string(colour) + ".png")).string();
        ASSERT_EQ(std::system(("convert -size 160x120 xc:" + std::string(colour) + " '" + file +
                               "'")
                                  .c_str()),
                  0);
        pictures.push_back(U(file));
    }
    // The dialog tells pictures from videos through these hooks. They are global, so they are
    // cleared again once the dialog has closed.
    StyleIsImageFileHook = [](const UnicodeString& f) { return IsImageFile(f); };
    StyleIsVideoFileHook = [](const UnicodeString& f) { return IsVideoFile(f); };
    auto project = New<TKovProject>();
    project->NotificationsSuspended = true;
    ASSERT_TRUE(LoadProjectIni(IniDocFromText("[Main]\nglobalversion=1\nminorversion=34\n"
                                              "[Slide1]\nobject Container:Root\nend\n"
                                              "[Times]\nopt_slidescount=1\nopt_synchpos1=1000\n")
                                   .Get(),
                               project.Get()));
    auto settings = New<TIniSection>();
    TStylesDialogSetup setup;
    setup.Settings = settings.Get();
    setup.Files = pictures;
    TKOVStyleDlg* dlg = CreateStylesDialog(project.Get(), setup, {});
    Services = static_cast<TDrawFormServices*>(FormServicesOf(dlg));
    TFrameListViewEx* strip = dlg->StylePanel->PictureList;
    // Turns a pixel into the letter of its dominant colour: (250, 10, 10) gives 'r', and a mixed
    // colour gives '?'. A failed grab is '?' as well, so it shows up in the compared string
    // instead of passing for a picture.
    const auto primary = [](uint32_t c) {
        const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
        return r > 180 && g < 80 && b < 80 ? 'r' : g > 180 && r < 80 && b < 80 ? 'g'
                                               : b > 180 && r < 80 && g < 80 ? 'b' : '?';
    };
    // Each starting value is the opposite of what is expected, and the two heights are equal, so a
    // step that never ran makes the checks fail.
    bool shownAtFirst = true, hiddenAgain = false;
    std::string colours;
    int32_t listHeightShown = 0, listHeightHidden = 0;
    const auto clickArrow = [&] {
        Click(dlg->ArrowToggle, dlg->ArrowToggle->Width() / 2, dlg->ArrowToggle->Height() / 2);
    };
    TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script(
        {
            [this] { return Mapped(); },
            [&] {
                shownAtFirst = strip->GetVisible();
                // Measured before the arrow is clicked, while the strip is still hidden.
                listHeightHidden = dlg->StylePanel->Container->Height();
                clickArrow();
                return true;
            },
            [&] {
                // The strip can be visible before its pictures have arrived, so the step also
                // waits for the three thumbnails.
                return strip->GetVisible() &&
                       dlg->StylePanel->PictureListHelper->ThumbnailsDelivered >= 3;
            },
            [&] {
                // Lets the dialog come to rest, so that the delivered thumbnails are on the screen
                // before pixels are read.
                Settle(3);
                // The loop leaves out the strip's last entry, and the cast passes over entries
                // that hold no slide.
                for (int32_t i = 0; i + 1 < strip->GetCount(); ++i)
                    if (auto* item =
                            dynamic_cast<TFrameSlideItemEx*>(strip->GetItem(i)->GetContent())) {
                        // The centre is taken from the drawn picture and not from the whole item,
                        // whose margins could be hit otherwise: edges at 10 and 90 give 50.
                        const TRect r = item->GetDrawnImageRect();
                        colours += primary(PixelOnScreen(
                            OnScreen(item, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2)));
                    }
                listHeightShown = dlg->StylePanel->Container->Height();
                Shot("styles-dialog-strip.png");
                clickArrow();
                return true;
            },
            [&] { return !strip->GetVisible(); },
            [&] {
                hiddenAgain = !dlg->IsPictureStripShown();
                Shot("styles-dialog-strip-hidden.png");
                Click(dlg->CloseButton, dlg->CloseButton->Width() / 2,
                      dlg->CloseButton->Height() / 2);
                return true;
            },
        },
        20000);
    Services->ShowModal(nullptr);
    StyleIsImageFileHook = nullptr;
    StyleIsVideoFileHook = nullptr;
    EXPECT_FALSE(shownAtFirst) << "the strip starts hidden";
    // One letter per picture from left to right, so a missing, extra or exchanged picture changes
    // the string.
    EXPECT_EQ(colours, "rgb") << "the pictures handed in, in their order";
    EXPECT_LT(listHeightShown, listHeightHidden) << "the lists make room for the strip";
    EXPECT_TRUE(hiddenAgain);
}

// A user themes document: "Travel" with two themes of the store's style, "Family" with one.
UnicodeString WriteUserThemes(TStoreFolder& folder)
{
    auto doc = New<TIniFile>();
    TIniSection* themes = doc->ForceSection(u"Themes");
    TIniList::WriteString(themes, u"minorversion", u"34");
    for (const auto& [group, name] : std::vector<std::pair<UnicodeString, UnicodeString>>{
             {u"Travel", u"Beach days"}, {u"Travel", u"City lights"}, {u"Family", u"Birthday"}}) {
        // The group is looked up first because "Travel" occurs twice; creating it each time would
        // make two categories of one name.
        TIniObject* g = themes->FindObject(group);
        if (!g)
            g = TIniObject::Create(themes, group, u"grouptheme");
        auto* t = TIniObject::Create(g, name, u"theme");
        TIniList::WriteString(t, u"Count", u"1");
        // All three themes refer to Guid(1), the one style SetUp wrote to the store.
        TIniList::WriteString(t, u"Item1", U(Guid(1)));
    }
    const UnicodeString path = U((folder.Root() / "Themes.ini").string());
    // A failure is noted without leaving the function: the ASSERT macros need a function that
    // returns nothing, and this one returns the path.
    EXPECT_TRUE(doc->SaveToFile(path));
    return path;
}

TEST_F(XvfbStylesDialog, TheThemesTabListsThemesByCategoryAndAClickChoosesOne)
{
    // The theme files, like the style stores, have to be named before the dialog is created. The
    // empty first argument leaves only the user's themes.
    TKOVStyleDlg::UseThemeFiles({}, WriteUserThemes(Folder));
    SearchStore->Ini = SearchIni.Get();
    SearchSettingsStore = SearchStore.Get();
    std::string data = KOV_SHIPPED_ENGLISH;
    // Cuts the file name off and keeps the folder, since LoadLanguageFiles is given a folder and a
    // language name: "a/b/x.lng" becomes "a/b".
    data.resize(data.rfind('/'));
    LoadLanguageFiles(UTF8ToUnicode(data), u"English");
    auto project = New<TKovProject>();
    project->NotificationsSuspended = true;
    ASSERT_TRUE(LoadProjectIni(IniDocFromText("[Main]\nglobalversion=1\nminorversion=34\n"
                                              "[Slide1]\nobject Container:Root\nend\n"
                                              "[Times]\nopt_slidescount=1\nopt_synchpos1=1000\n")
                                   .Get(),
                               project.Get()));
    auto settings = New<TIniSection>();
    TStylesDialogSetup setup;
    setup.Settings = settings.Get();
    TKOVStyleDlg* dlg = CreateStylesDialog(project.Get(), setup, {});
    Services = static_cast<TDrawFormServices*>(FormServicesOf(dlg));
    // This test is about the list, so the request to build a theme is answered with a text at
    // once. The builder is handed over to the callback, which has to free it.
    dlg->OnRequestThemeBuild = [](TWizardBuilder* builder) {
        Free(builder);
        return UnicodeString(u"no build");
    };
    TFrameThemePanel* panel = dlg->ThemePanel;
    // Stops here if there is no panel, since the steps below use the pointer without asking.
    ASSERT_TRUE(panel);
    // The second entry of the list (after the top gap).
    auto entry = [panel](int32_t i) { return panel->ThemeList->List->GetItem(i); };
    TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script({
        [this] { return Mapped(); },
        [&] {
            TFrameControl* tab = dlg->Tabs->GetCaption(1);
            Click(tab, tab->Width() / 2, tab->Height() / 2);
            return true;
        },
        [&] { return dlg->GetTabIndex() == 1 && panel->GetVisible() && entry(1); },
        [&] {
            // Each search box names what it searches (the styles' fell back to the themes').
            EXPECT_EQ(S8(dlg->StylePanel->SearchHelper->HintCaption->GetText()), "Search styles");
            EXPECT_EQ(S8(panel->Search->HintCaption->GetText()), "Search themes");
            // The file lists Travel first, but the panel starts with Family, so Travel is the tab
            // at index 1.
            EXPECT_EQ(dlg->GetSelectedThemeKey(), u"Family|Birthday");
            EXPECT_TRUE(dlg->OkButton->IsEnabled());
            TFrameTab* travel = panel->Categories->GetTab(1);
            EXPECT_EQ(travel ? travel->GetName() : UnicodeString(), u"Travel");
            Click(travel, travel->Width() / 2, travel->Height() / 2);
            return true;
        },
        [&] {
            // After the click on the category the list fills with a delay. Waiting for the name at
            // this place keeps the next step from clicking into Family's old list, and the height
            // shows that the entry has been laid out.
            TFrameControl* second = entry(2);
            return second && second->GetName() == u"Travel|City lights" &&
                   second->Height() > 0;
        },
        [&] {
            TFrameControl* second = entry(2);
            // The entry is fetched again in this step instead of keeping a pointer from the step
            // before, as the list may have changed its items between the two.
            Click(second, second->Width() / 2, second->Height() / 2);
            return true;
        },
        [&] { return dlg->GetSelectedThemeKey() == u"Travel|City lights"; },
        [&] {
            Shot("styles-dialog-theme-list.png");
            Click(dlg->CloseButton, dlg->CloseButton->Width() / 2,
                  dlg->CloseButton->Height() / 2);
            return true;
        },
    });
    Services->ShowModal(nullptr);
    EXPECT_EQ(dlg->Result, sdrClosed);
    // The choice is stored although the dialog was left with Close and not with OK.
    EXPECT_EQ(TIniList::ReadString(settings.Get(), u"activetheme", {}), u"Travel|City lights");
}

TEST_F(XvfbStylesDialog, OpenedOnTheThemesTabTheBuiltThemePlaysInThePreview)
{
    DrawFormsWith3D = true;  // the preview is a GL view
    std::string data = KOV_SHIPPED_ENGLISH;
    data.resize(data.rfind('/'));
    LoadLanguageFiles(UTF8ToUnicode(data), u"English");  // as the list test: run alone too
    // The shipped one-picture style as the user's, a theme of it, and a red picture.
    const char* const noStyle = "{5A1D0000-0000-4000-8000-000000000000}";
    // The whole style folder is copied, with its subfolders, so the show is built from a real
    // style and not from the small specimen that SetUp writes.
    fs::copy(fs::path(KOV_SHIPPED_STYLES) / "Slide Styles" / noStyle, Folder.Store() / noStyle,
             fs::copy_options::recursive);
    TStyleSpec spec;
    spec.GuidText = noStyle;
    spec.Name = "No Style";
    spec.Subtype = "Mine";
    // Replaces the index written by SetUp, so the store now lists only this style.
    WriteBytes(Folder.Store() / "styles.ini", IndexEntry(spec, Folder.Store()));
    auto themes = New<TIniFile>();
    TIniSection* section = themes->ForceSection(u"Themes");
    TIniList::WriteString(section, u"minorversion", u"34");
    // The inner call makes the category in the section, the outer one the theme inside it.
    auto* theme = TIniObject::Create(TIniObject::Create(section, u"Travel", u"grouptheme"), u"Red",
                                     u"theme");
    TIniList::WriteString(theme, u"Count", u"1");
    TIniList::WriteString(theme, u"Item1", U(noStyle));
    const fs::path themesFile = Folder.Root() / "Themes.ini";
    ASSERT_TRUE(themes->SaveToFile(U(themesFile.string())));
    TKOVStyleDlg::UseThemeFiles({}, U(themesFile.string()));
    const std::string red = (Folder.Root() / "red.png").string();
    // 320x180 has the same shape as the project's 1920x1080 screen, 16 to 9, so the picture can
    // fill the preview without bars at its sides.
    ASSERT_EQ(std::system(("convert -size 320x180 xc:red '" + red + "'").c_str()), 0);
    StyleIsImageFileHook = [](const UnicodeString& f) { return IsImageFile(f); };
    StyleIsVideoFileHook = [](const UnicodeString& f) { return IsVideoFile(f); };
    SearchStore->Ini = SearchIni.Get();
    SearchSettingsStore = SearchStore.Get();

    auto project = New<TKovProject>();
    project->NotificationsSuspended = true;
    ASSERT_TRUE(LoadProjectIni(IniDocFromText("[Main]\nglobalversion=1\nminorversion=34\n"
                                              "opt_scr_width=1920\nopt_scr_height=1080\n"
                                              "[Slide1]\nobject Container:Root\nend\n"
                                              "[Times]\nopt_slidescount=1\nopt_synchpos1=1000\n")
                                   .Get(),
                               project.Get()));
    auto settings = New<TIniSection>();
    // These two settings make the dialog open on the Themes tab with the theme already chosen, so
    // the build starts without a click.
    TIniList::WriteString(settings.Get(), u"mode", u"sdmTheme");
    TIniList::WriteString(settings.Get(), u"activetheme", u"Travel|Red");
    TStylesDialogSetup setup;
    setup.Settings = settings.Get();
    setup.Files = {U(red)};
    TKOVStyleDlg* dlg = CreateStylesDialog(project.Get(), setup, {});
    Services = static_cast<TDrawFormServices*>(FormServicesOf(dlg));
    // Checked before the dialog runs: with another theme chosen, waiting for the red picture would
    // be pointless.
    ASSERT_EQ(dlg->GetSelectedThemeKey(), u"Travel|Red");
    int32_t duration = 0, advanced = 0;
    bool playing = false;
    std::string state;
    TPoint centre{};
    uint32_t colour = 0;
    std::thread looker;
    // The clock thread reads seen while the dialog's thread sets it, so it has to be atomic. The
    // plain variables above are touched only by steps and posted calls, which run on the dialog's
    // thread.
    std::atomic<bool> seen{false}, closed{false};
    const std::function<void()> look = [&] {
        // Looks that were queued before the end do nothing when they run after it.
        if (seen.load() || closed.load())
            return;
        colour = PixelOnScreen(centre);
        // Keeps the furthest position seen, so a show that starts over does not undo earlier
        // progress.
        advanced = std::max(advanced, dlg->StylePanel->ViewerQueue->Viewer->Position);
        // A failed grab has all colour bits set, so its green and blue are 255 and it never counts
        // as red.
        const bool red =
            (colour >> 16) > 200 && ((colour >> 8) & 0xFF) < 60 && (colour & 0xFF) < 60;
        // Both are needed: a red first frame at position 0 would not show that the show is moving.
        seen.store(red && advanced > 0);
    };
    const auto Close = [&] {
        // The exchange lets only the first call through, so Close is clicked once at most.
        if (closed.exchange(true))
            return;
        Shot("styles-dialog-theme-preview.png");
        Click(dlg->CloseButton, dlg->CloseButton->Width() / 2, dlg->CloseButton->Height() / 2);
    };
    TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script(
        {
            [this] { return Mapped(); },
            [&] {
                TFrameShowViewer* v = dlg->StylePanel->ViewerQueue->Viewer;  // made by the dialog
                // Written anew at every poll, so if the wait never ends the message of the check
                // below tells which part was missing.
                state = std::string(dlg->BuiltTheme ? "built " : "not built ") +
                        (v && v->Engine() ? "engine " : "no engine ") +
                        (dlg->StylePanel->ViewerQueue->IsPending() ? "pending" : "applied") +
                        " builds " + std::to_string(dlg->ThemeBuilds);
                // While the queue is pending the viewer may still hold something other than the
                // built theme, so duration and position are read only after that.
                return dlg->BuiltTheme && v && v->Engine() &&
                       !dlg->StylePanel->ViewerQueue->IsPending();
            },
            [&] {
                TFrameShowViewer* v = dlg->StylePanel->ViewerQueue->Viewer;  // made by the dialog
                duration = v->Duration;
                playing = !v->Paused;
                TFrameControl* p = dlg->StylePanel->ViewerPanel;
                // Leaves 8 scaled units at the bottom of the panel out of the middle: with a
                // height of 208 at normal scale the point lies at 100.
                centre = OnScreen(p, p->Width() / 2, (p->Height() - p->ScaleY(8)) / 2);
                return true;
            },
            [&] {
                // The script re-posts its steps at once, and the viewer's play loop handles
                // posted calls before it ticks again: a script that kept polling would hold the
                // show at its first tick. So the script ends here and a clock thread asks for a
                // look now and then (the first frame shows once the worker prepared the slides).
                looker = std::thread([&] {
                    // Looks every 250 ms, for 10 seconds at most, and stops as soon as one has
                    // succeeded.
                    for (int i = 0; i < 40 && !seen.load(); ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(250));
                        if (!seen.load())
                            Post(look);
                    }
                    // Posted whether or not the red was seen, so the modal loop ends in either
                    // case and the checks report what was missing. The click itself must happen on
                    // the dialog's thread.
                    Post([&] { Close(); });
                });
                return true;
            },
        },
        20000);
    Services->ShowModal(nullptr);
    // The thread exists only if the script came that far. It has to be joined before its object is
    // destroyed, since a running std::thread would end the program there.
    if (looker.joinable())
        looker.join();
    // The queued calls refer to locals of this test, so they have to run before it returns.
    Pump();  // the thread's last posts
    StyleIsImageFileHook = nullptr;
    StyleIsVideoFileHook = nullptr;
    EXPECT_GE(dlg->ThemeBuilds, 1) << state;
    // The duration is in milliseconds and was read once the built theme had been applied.
    EXPECT_EQ(duration, 5000) << "the built theme (the one-picture style's 5 s) is the show";
    EXPECT_TRUE(playing);
    EXPECT_GT(advanced, 0) << "the theme's show moves on while it plays";
    EXPECT_GT(int(colour >> 16), 200) << std::hex << colour << std::dec << " at " << centre.X
                                      << "," << centre.Y << ": the red picture fills the preview";
    EXPECT_LT(int((colour >> 8) & 0xFF), 60) << std::hex << colour;
    EXPECT_LT(int(colour & 0xFF), 60) << std::hex << colour;
}

// The style preview plays; the Themes tab takes the viewer for the theme's show; back on the
// Styles tab the style's show goes on from where it was left, not from its start: the viewer's
// time and the position bar's fill in the window say so.
TEST_F(XvfbStylesDialog, BackFromTheThemesTabTheStylePreviewGoesOnWhereItWas)
{
    DrawFormsWith3D = true;  // the preview is a GL view
    std::string data = KOV_SHIPPED_ENGLISH;
    data.resize(data.rfind('/'));
    LoadLanguageFiles(UTF8ToUnicode(data), u"English");
    // The shipped one-picture style (5 s) as the user's style, and a theme of the shipped framed
    // picture (4 s): the viewer's show length tells the two previews apart.
    const char* const noStyle = "{5A1D0000-0000-4000-8000-000000000000}";
    const char* const framed = "{5A1D0001-0000-4000-8000-000000000001}";
    std::string index;
    // Both styles go into one index, so the dialog can open on the first while the theme uses the
    // second.
    for (const char* guid : {noStyle, framed}) {
        fs::copy(fs::path(KOV_SHIPPED_STYLES) / "Slide Styles" / guid, Folder.Store() / guid,
                 fs::copy_options::recursive);
        TStyleSpec spec;
        spec.GuidText = guid;
        // Compares pointers, not text, which works because the loop goes over the same two
        // constants.
        spec.Name = guid == noStyle ? "No Style" : "Framed Picture";
        spec.Subtype = "Mine";
        index += IndexEntry(spec, Folder.Store());
    }
    WriteBytes(Folder.Store() / "styles.ini", index);
    auto themes = New<TIniFile>();
    TIniSection* section = themes->ForceSection(u"Themes");
    TIniList::WriteString(section, u"minorversion", u"34");
    auto* theme = TIniObject::Create(TIniObject::Create(section, u"Travel", u"grouptheme"),
                                     u"Framed", u"theme");
    TIniList::WriteString(theme, u"Count", u"1");
    // The theme uses the framed style on purpose: with the style of the preview both shows would
    // last 5 seconds and could not be told apart.
    TIniList::WriteString(theme, u"Item1", U(framed));
    const fs::path themesFile = Folder.Root() / "Themes.ini";
    ASSERT_TRUE(themes->SaveToFile(U(themesFile.string())));
    TKOVStyleDlg::UseThemeFiles({}, U(themesFile.string()));
    const std::string red = (Folder.Root() / "red.png").string();
    ASSERT_EQ(std::system(("convert -size 320x180 xc:red '" + red + "'").c_str()), 0);
    StyleIsImageFileHook = [](const UnicodeString& f) { return IsImageFile(f); };
    StyleIsVideoFileHook = [](const UnicodeString& f) { return IsVideoFile(f); };
    SearchStore->Ini = SearchIni.Get();
    SearchSettingsStore = SearchStore.Get();
    // The styles' sources are read with the program's buttons folder, which must exist: the test
    // program has none beside it.
    const UnicodeString buttonsWas = GetKovProgram()->ButtonsFolder, readerWas = StyleButtonsFolder;
    // Both folder settings are global, so their old values are kept above and put back after the
    // dialog has closed. The path ends with a slash.
    GetKovProgram()->ButtonsFolder = StyleButtonsFolder = U(Folder.Root().string()) + u"/";

    auto project = New<TKovProject>();
    project->NotificationsSuspended = true;
    ASSERT_TRUE(LoadProjectIni(IniDocFromText("[Main]\nglobalversion=1\nminorversion=34\n"
                                              "opt_scr_width=1920\nopt_scr_height=1080\n"
                                              "[Slide1]\nobject Container:Root\nend\n"
                                              "[Times]\nopt_slidescount=1\nopt_synchpos1=1000\n")
                                   .Get(),
                               project.Get()));
    auto settings = New<TIniSection>();
    // Opens the dialog on the Styles tab with the 5-second style chosen, so its preview is the
    // first to play.
    TIniList::WriteString(settings.Get(), u"mode", u"sdmStyle");
    TIniList::WriteString(settings.Get(), u"activestyle", U(noStyle));
    TStylesDialogSetup setup;
    setup.Settings = settings.Get();
    setup.Files = {U(red)};
    TKOVStyleDlg* dlg = CreateStylesDialog(project.Get(), setup, {});
    Services = static_cast<TDrawFormServices*>(FormServicesOf(dlg));
    TViewerQueue* queue = dlg->StylePanel->ViewerQueue;
    TFrameKOVViewerPanel* panel = dlg->StylePanel->ViewerPanel;
    const auto showing = [&](int32_t duration) {
        TFrameShowViewer* v = queue->Viewer;
        // The length identifies the show, and a pending queue means that the viewer is about to
        // change, so a match at that moment does not count.
        return v && v->Engine() && !queue->IsPending() && v->Duration == duration;
    };
    const auto clickTab = [&](int32_t i) {
        TFrameControl* tab = dlg->Tabs->GetCaption(i);
        Click(tab, tab->Width() / 2, tab->Height() / 2);
    };
    // The share of the position bar that X shows filled: the bar's middle row read off the
    // screen, up to the first pixel of the colour its unfilled end has (-1: not read).
    const auto barFill = [&]() -> double {
        // The bar has to be painted up to the viewer's present time before the screen is read.
        Services->FlushUpdates();
        TWizardViewerTracker* bar = panel->Tracker;
        const TPoint p = OnScreen(bar, 0, bar->Height() / 2);
        const std::string file = "/tmp/kov_styles_dialog_bar_" + std::to_string(getpid()) + ".rgb";
        // The grab is as wide as the bar and one pixel high.
        const std::string geometry = std::to_string(bar->Width()) + "x1+" +
                                     std::to_string(p.X) + "+" + std::to_string(p.Y);
        if (std::system(("import -silent -window root -crop " + geometry + " -depth 8 rgb:" +
                         file)
                            .c_str()) != 0)
            return -1;
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        std::remove(file.c_str());
        const size_t n = rgb.size() / 3;
        // Fewer than ten pixels are taken as a failed reading rather than as a very short bar.
        if (n < 10)
            return -1;
        const auto at = [&](size_t i) {
            return (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
        };
        // Walks from the left until a pixel has the colour of the last one: with 100 pixels of
        // which 30 are filled, edge stops at 30 and the share is 0.3. It ends at the last pixel at
        // the latest, and a row of a single colour gives 0.
        size_t edge = 0;
        while (edge < n && at(edge) != at(n - 1))
            ++edge;
        return double(edge) / double(n);
    };
    // The values of -1 cannot come from a real reading, so a step that was not reached cannot pass
    // for a result.
    int32_t before = 0, after = -1, themeDuration = 0;
    double fillBefore = -1, fillAfter = -1;
    std::string state = "waiting for the style preview";
    // Moves from 0 to 2 as the tabs are changed. Only the posted looks touch it, all on the
    // dialog's thread, so it needs no lock.
    int step = 0;
    std::thread clock;
    std::atomic<bool> done{false};
    // As in the test of the theme preview: a clock thread posts each look, so the viewer's play
    // loop keeps ticking between them.
    const std::function<void()> look = [&] {
        // Looks may still arrive when the test has its result or the window is no longer shown;
        // they must not click or read pixels then.
        if (done.load() || !Mapped())
            return;
        TFrameShowViewer* v = queue->Viewer;
        switch (step) {
        case 0:  // the style's show has played for a while
            // The show must have run for at least 1.5 of its 5 seconds, so that going on can later
            // be told from starting again at 0.
            if (!showing(5000) || v->Position < 1500)
                return;
            // Time and fill are read one after the other and before the click, so both belong to
            // the same moment of the show.
            before = v->Position;
            fillBefore = barFill();
            Shot("styles-dialog-preview-before-themes.png");
            clickTab(1);
            state = "waiting for the theme preview";
            step = 1;
            return;
        case 1:  // the theme's show took the viewer
            // A duration of 5000 means that the viewer still holds the style's show. The tab may
            // already have changed by then, so the tab alone proves nothing.
            if (dlg->GetTabIndex() != 1 || !dlg->BuiltTheme || !v || !v->Engine() ||
                queue->IsPending() || v->Duration == 5000 || v->Duration <= 0)
                return;
            themeDuration = v->Duration;
            Shot("styles-dialog-preview-theme.png");
            clickTab(0);
            state = "waiting for the style preview again";
            step = 2;
            return;
        case 2:  // the style's show is back
            if (dlg->GetTabIndex() != 0 || !showing(5000))
                return;
            // Read at the first look that finds the style's show back, before it has played on for
            // long; the upper bound on this value depends on that.
            after = v->Position;
            fillAfter = barFill();
            Shot("styles-dialog-preview-back.png");
            state = "back";
            // Stops the clock thread, which then posts the click on Close.
            done.store(true);
            return;
        }
    };
    TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script(
        {
            [this] { return Mapped(); },
            [&] {
                clock = std::thread([&] {
                    // Up to 200 looks at 150 ms apart, so 30 seconds at most for all three stages
                    // together.
                    for (int i = 0; i < 200 && !done.load(); ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(150));
                        Post(look);
                    }
                    // Posted even if a stage was never reached; the dialog then closes and state
                    // says where it stopped.
                    Post([&] {
                        Click(dlg->CloseButton, dlg->CloseButton->Width() / 2,
                              dlg->CloseButton->Height() / 2);
                    });
                });
                return true;
            },
        },
        40000);
    Services->ShowModal(nullptr);
    // If the dialog ended in another way, this keeps the join from waiting out the rest of the 30
    // seconds.
    done.store(true);
    if (clock.joinable())
        clock.join();
    // Runs the calls still in the queue while the locals they refer to exist.
    Pump();
    GetKovProgram()->ButtonsFolder = buttonsWas;
    StyleButtonsFolder = readerWas;
    StyleIsImageFileHook = nullptr;
    StyleIsVideoFileHook = nullptr;
    // The restoring above comes first because a failed ASSERT leaves the test at once. Without the
    // last stage the numbers below would mean nothing.
    ASSERT_EQ(state, "back");
    EXPECT_GT(themeDuration, 0);
    EXPECT_GE(after, before) << "the style's show goes on from where the Themes tab took over";
    // With the switch at 1600 ms the show must come back between 1600 and 4099 ms.
    EXPECT_LT(after, before + 2500);
    // The window shows it: the bar's fill follows the viewer's time, and is back near where it
    // was (a show started again would fill a few pixels).
    EXPECT_NEAR(fillBefore, before / 5000.0, 0.06) << before << " ms";
    // 0.06 of the bar is 300 ms of the show: a position of 2000 ms allows a fill from 0.34 to
    // 0.46.
    EXPECT_NEAR(fillAfter, after / 5000.0, 0.06) << after << " ms";
    // The small slack of 0.02, or 100 ms, allows for the bar being read in whole pixels.
    EXPECT_GE(fillAfter, fillBefore - 0.02);
}

}  // namespace
}  // namespace kov::test
