// The main window's folder tree on a real X server (RunOnXvfb.sh), input pushed as SDL events,
// with a home folder of the test's own: the tree lists "/", the home folder and the XDG
// libraries; a click on an expander expands; a click on a generated folder shows its pictures
// in the list (their colour on screen); expanding it shows its subfolders. F3 opens the
// full-screen file view over the monitor: a double click there adds a picture as a slide, a
// double click on a folder lists it there, and F3 returns with the browser in the view's last
// folder. Runs only
// where the test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "GuiBackEndScopes.h"
#include "SlideCtrls2.h"
#include "kovFileViewScreen.h"
#include "qxDrawFormServices.h"
#include "qxFileListPanel.h"
#include "qxFileListView3.h"
#include "qxFileTreeHelper.h"
#include "qxFolderTree3.h"
#include "qxCommFrameControls.h"
#include "qxImage.h"
#include "SysBitmap.h"
#include "qxFrameCaption.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxUTF8.h"
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kov {
namespace {

namespace fs = std::filesystem;

void WriteRedBmp(const fs::path& path)
{
    const int w = 96, h = 64, stride = (w * 3 + 3) & ~3;
    const uint32_t size = 54 + uint32_t(stride * h);
    std::string b(size, '\0');
    auto put = [&b](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + size_t(i)] = char(v >> (8 * i) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b[54 + size_t(y * stride + x * 3) + 2] = char(220);  // B, G 0; R 220
    std::ofstream(path, std::ios::binary) << b;
}

// Steps run inside the full-screen view's modal loop.
test::TXvfbSteps GViewSteps;
void (*GViewSavedWait)() = nullptr;
TMainFrame* GViewOwner = nullptr;

void ViewModalWait()
{
    GViewSteps.RunNext("the full-screen view never reached the state the next step waits for", [] {
        if (GViewOwner && GViewOwner->FileScreenForm)
            GViewOwner->FileScreenForm->Close(false);
    });
    test::WaitAsBefore(GViewSavedWait);
}

class XvfbFolderTree : public test::XvfbMainWindowTest {
protected:
    void TearDown() override
    {
        test::XvfbMainWindowTest::TearDown();
        for (auto& [name, value] : Saved)
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
    }
    void SetEnv(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        Saved.emplace_back(name, old ? old : "");
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::string Dump() const { return UnicodeToUTF8(Tree->Dump()); }
    // A point on the row's caption in the window, scrolled into view first (as a user scrolls
    // to it). Not the row's centre: with long folder names about the rows are wider than the
    // tree, and their centres lie beyond its right edge.
    TPoint RowCentre(TFolderTreeItem* node)
    {
        TFrameListItem* row = node->Item;
        Tree->ListBox()->ScrollControlIntoView(row);
        Services->FlushUpdates();
        PumpAWhile(3);
        if (TFrameCaption* caption = node->GetCaptionControl())
            return InWindow(caption->ClientToScreen(caption->TextPos().X + 8, caption->Height() / 2));
        return InWindow(row->ClientToScreen(row->Width() / 2, row->Height() / 2));
    }
    // Clicks the node's row until it is the selected one: listings still arriving scroll the
    // tree to its focused row, which may move the rows between the aim and the click.
    bool ClickRow(TFolderTreeItem* node)
    {
        for (int i = 0; i < 5 && Tree->GetSelectedNode() != node; ++i) {
            Click(RowCentre(node));
            PumpAWhile(5);
        }
        return Tree->GetSelectedNode() == node;
    }
    // A click on the node's expander, again while the node keeps its state: as with rows,
    // listings arriving between the aim and the click may move the expander away.
    void ClickExpander(TFolderTreeItem* node)
    {
        const auto before = node->State;
        for (int i = 0; i < 5 && node->State == before; ++i) {
            RowCentre(node);  // scrolled into view
            TFrameCaption* caption = node->GetCaptionControl();
            TFrameControl* icon = nullptr;
            for (int32_t c = 0; caption && c < caption->ChildCount(); ++c)
                if (caption->GetChild(c)->GetName() == node->Name)
                    icon = caption->GetChild(c);
            ASSERT_NE(icon, nullptr);
            Click(InWindow(icon->ClientToScreen(icon->Width() - 4, icon->Height() / 2)));
            PumpUntil([&] { return node->State != before; }, 20);
        }
    }
    // A home folder with Pictures/Colours (three red pictures, subfolders inner and second)
    // and the XDG folders; the window opened on a two-slide project.
    void OpenWithPictures()
    {
        Home = Env->Root / "home";
        for (const char* d : {"Documents", "Pictures/Colours/inner", "Pictures/Colours/second",
                              "Music", "Videos", ".config"})
            fs::create_directories(Home / d);
        for (int i = 0; i < 3; ++i)
            WriteRedBmp(Home / "Pictures/Colours" / ("red" + std::to_string(i) + ".bmp"));
        std::ofstream(Home / ".config/user-dirs.dirs")
            << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
               "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n";
        SetEnv("HOME", Home.string());
        SetEnv("XDG_CONFIG_HOME", (Home / ".config").string());
        for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
            Env->Write(std::string("bin/") + f,
                       ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
        const std::string file = Env->U("shows/Two.kov");
        Env->Write("shows/Two.kov",
                   test::SolidSlidesProject({{200, 200, 200}, {90, 90, 90}}, 3000));
        ASSERT_NO_FATAL_FAILURE(OpenProjectShown(file));
        ASSERT_NE(Frame->FileBrowserPanel, nullptr);
        Tree = Frame->FileBrowserPanel->FolderTree;
    }
    std::vector<std::pair<std::string, std::string>> Saved;
    TFrameFolderTree* Tree = nullptr;
    fs::path Home;
};

// A double click of the left button at a window point, nothing pumped.
void PushDoubleClick(uint32_t window, TPoint p)
{
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.windowID = window;
    m.motion.x = p.X;
    m.motion.y = p.Y;
    SDL_PushEvent(&m);
    for (uint8_t clicks : {uint8_t(1), uint8_t(2)})
        for (uint32_t type : {uint32_t(SDL_MOUSEBUTTONDOWN), uint32_t(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = window;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = clicks;
            e.button.x = p.X;
            e.button.y = p.Y;
            SDL_PushEvent(&e);
        }
}

TEST_F(XvfbFolderTree, ListsTheRootsShowsAClickedFoldersPicturesAndExpands)
{
    const fs::path home = Env->Root / "home";
    for (const char* d : {"Documents", "Pictures/Colours/inner", "Pictures/Colours/second",
                          "Music", "Videos", ".config"})
        fs::create_directories(home / d);
    for (int i = 0; i < 3; ++i)
        WriteRedBmp(home / "Pictures/Colours" / ("red" + std::to_string(i) + ".bmp"));
    std::ofstream(home / ".config/user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
           "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n";
    SetEnv("HOME", home.string());
    SetEnv("XDG_CONFIG_HOME", (home / ".config").string());
    for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
        Env->Write(std::string("bin/") + f,
                   ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
    const std::string file = Env->U("shows/Two.kov");
    Env->Write("shows/Two.kov", test::SolidSlidesProject({{200, 200, 200}, {90, 90, 90}}, 3000));
    ASSERT_NO_FATAL_FAILURE(OpenProjectShown(file));
    ASSERT_NE(Frame->FileBrowserPanel, nullptr);
    Tree = Frame->FileBrowserPanel->FolderTree;
    ASSERT_TRUE(Tree->GetVisible()) << "the tree is beside the list";

    const UnicodeString pictures = UTF8ToUnicode((home / "Pictures").string()) + u"/";
    ASSERT_TRUE(PumpUntil([&] {
        return Tree->FindRoot(u"/", true) && Tree->FindRoot(pictures, true) &&
               Tree->FindRoot(UTF8ToUnicode(home.string()) + u"/", true);
    }, 200)) << Dump();
    std::string roots;
    for (int32_t i = 0; i < Tree->GetRootCount(); ++i)
        roots += UnicodeToUTF8(Tree->Roots[size_t(i)]->Caption) + "|";
    // The libraries are placed by caption, as every root beside the drives.
    for (const char* want : {"|/|", "|home|", "|Documents|Music|Pictures|Videos|"})
        EXPECT_NE(("|" + roots).find(want), std::string::npos) << want << " in " << roots;
    // Pictures' listing gives it its expander; Right expands it as a user would.
    TFolderTreeItem* root = Tree->FindRoot(pictures, true);
    ASSERT_TRUE(PumpUntil([&] { return root->GetCount() == 1; }, 200)) << Dump();
    ClickExpander(root);
    ASSERT_TRUE(PumpUntil([&] { return root->State == tsExpanded; }, 100)) << Dump();
    auto* colours = static_cast<TFolderTreeItem*>(root->GetChild(0));
    ASSERT_TRUE(PumpUntil([&] { return colours->State == tsCollapsed; }, 200)) << Dump();

    // A click on the folder shows its pictures.
    Services->FlushUpdates();
    PumpAWhile(5);
    ASSERT_TRUE(ClickRow(colours));
    TFileListModel* model = Frame->FileModel.Get();
    ASSERT_TRUE(PumpUntil([&] {
        return model->GetFolder() == pictures + u"Colours/" && model->GetCount() == 6;
    }, 200)) << UnicodeToUTF8(model->GetFolder());
    TFrameFileListHelper_* list = Frame->FilePanel;
    list->SetZoom(kFileListMinZoom);  // the pictures beside the folders, in view
    auto pictureShown = [&] {
        for (int32_t i = 0; i < model->GetCount(); ++i)
            if (auto* t = dynamic_cast<TFrameSlideItem*>(list->ControlOf(i));
                t && !model->GetItem(i)->IsFolder && t->Image)
                return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil(pictureShown, 200));
    Services->FlushUpdates();
    PumpAWhile(5);
    const test::TXvfbShot shot = test::XvfbScreenshot("foldertree_pictures");
    int32_t red = 0;
    for (int32_t i = 0; i < model->GetCount(); ++i) {
        auto* t = dynamic_cast<TFrameSlideItem*>(list->ControlOf(i));
        if (!t || model->GetItem(i)->IsFolder)
            continue;
        const TRect r = t->GetDrawnImageRect();
        const TPoint c = t->ClientToScreen((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        red += test::Distance(shot.At(c.X, c.Y), {220, 0, 0}) <= 12;
    }
    EXPECT_GE(red, 1) << "a red picture on screen";

    // Expanding the folder shows its two subfolders.
    ClickExpander(colours);
    ASSERT_TRUE(PumpUntil([&] { return colours->GetCount() == 2; }, 200)) << Dump();
    EXPECT_NE(Dump().find("  -Colours\n     inner\n     second\n"), std::string::npos) << Dump();
    Services->FlushUpdates();
    PumpAWhile(5);
    const test::TXvfbShot expanded = test::XvfbScreenshot("foldertree_expanded");

    // Every row shows its picture before the caption: the folder picture on the folders (its
    // centre's colour on screen), a drive's own icon on "/".
    TImage* folder = Tree->FolderImage();
    ASSERT_NE(folder, nullptr);
    TSysBitmap* pixels = GetImageSysBitmap(folder, false, false, false);
    ASSERT_NE(pixels, nullptr);
    const TFColor mid = pixels->Row24(folder->Params.Height / 2)[folder->Params.Width / 2];
    for (TFolderTreeItem* node : {colours, static_cast<TFolderTreeItem*>(colours->GetChild(0)),
                                  static_cast<TFolderTreeItem*>(colours->GetChild(1))}) {
        TFrameImage* icon = TFrameFolderTree::RowIcon(node);
        ASSERT_NE(icon, nullptr) << UnicodeToUTF8(node->Caption);
        EXPECT_EQ(icon->GetImage(), folder) << UnicodeToUTF8(node->Caption);
        const TPoint c = icon->ClientToScreen(icon->Width() / 2, icon->Height() / 2);
        EXPECT_LE(test::Distance(expanded.At(c.X, c.Y), {mid.r, mid.g, mid.b}), 16)
            << "the folder picture of " << UnicodeToUTF8(node->Caption) << " at " << c.X << ","
            << c.Y;
    }
    TFolderTreeItem* system = Tree->FindRoot(u"/", true);
    TFrameImage* driveIcon = TFrameFolderTree::RowIcon(system);
    ASSERT_NE(driveIcon, nullptr);
    EXPECT_TRUE(PumpUntil([&] {
        return driveIcon->GetImage() && driveIcon->GetImage() != folder;
    }, 100)) << "the drive icon of \"/\" (" << UnicodeToUTF8(system->IconLocation) << ")";
}

TEST_F(XvfbFolderTree, TheFullScreenViewAddsASlideAndTheBrowserFollowsItsFolder)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithPictures());
    const UnicodeString colours = UTF8ToUnicode((Home / "Pictures/Colours").string()) + u"/";
    WriteRedBmp(Home / "Pictures/Colours/inner/deep.bmp");
    Frame->FileBrowserPanel->NavigateTo(colours);
    TFileListModel* model = Frame->FileModel.Get();
    ASSERT_TRUE(PumpUntil([&] {
        return model->GetFolder() == colours && model->GetCount() == 6;
    }, 200)) << UnicodeToUTF8(model->GetFolder());
    const int32_t slidesBefore = Frame->State.SlideCount;

    GViewSavedWait = DrawBackEnd().ModalWait;
    test::BeginModalWait(&ViewModalWait);
    GViewOwner = Frame;
    GViewSteps.clear();
    TFileScreenView* view = nullptr;
    uint32_t window = 0;
    int windowW = 0, windowH = 0;
    std::string countText;
    bool innerListed = false;
    auto viewItem = [&](const UnicodeString& name) {
        if (!view && Frame->FileScreenForm) {
            TFrameControl* root = Frame->FileScreenForm->RootControl;
            for (int32_t i = 0; root && i < root->ChildCount(); ++i)
                if (auto* v = dynamic_cast<TFileScreenView*>(root->GetChild(i)))
                    view = v;
        }
        if (!view)
            return static_cast<TFrameControl*>(nullptr);
        TFileListModel* m = view->Model.Get();
        for (int32_t i = 0; i < m->GetCount(); ++i)
            if (ExtractFileName(ExcludeTrailingBackslash(m->GetItem(i)->FullPath)) == name)
                return view->FileList->ControlOf(i);
        return static_cast<TFrameControl*>(nullptr);
    };
    auto inView = [&](TFrameControl* c) {
        auto* s = static_cast<TDrawFormServices*>(Frame->FileScreenForm);
        const TPoint o = s->ServiceForm->ClientToScreen({0, 0});
        const TPoint p = c->ClientToScreen(c->Width() / 2, c->Height() / 2);
        return TPoint{p.X - o.X, p.Y - o.Y};
    };
    // Open: the browser's items at once.
    auto viewShown = [&] {
        if (!Frame->FileScreenForm || !viewItem(u"inner"))
            return false;
        window = WindowOf(Frame->FileScreenForm);
        SDL_Window* w = SDL_GetWindowFromID(window);
        if (!w || !(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN))
            return false;
        SDL_GetWindowSize(w, &windowW, &windowH);
        return windowW == 1280 && view->Width() == 1280;
    };
    // Open: the browser's items at once, over the monitor; a double click on a picture adds it.
    GViewSteps.push_back({viewShown, [&] {
        test::XvfbScreenshot("fullscreen_view");
        PushDoubleClick(window, inView(viewItem(u"red1.bmp")));
    }});
    // A double click on the folder "inner" lists it in the view: its picture gets a cell.
    GViewSteps.push_back({[&] { return Frame->State.SlideCount == slidesBefore + 1; }, [&] {
        countText = UnicodeToUTF8(view->CountLabel->GetText());
        PushDoubleClick(window, inView(viewItem(u"inner")));
    }});
    // Then the view moves to another folder, and F3 closes it.
    GViewSteps.push_back({[&] {
        return view->Model->GetFolder() == colours + u"inner/" && viewItem(u"deep.bmp");
    }, [&] {
        innerListed = true;
        view->Model->SetFolder(colours + u"second/");
    }});
    GViewSteps.push_back({[&] {
        return view->Model->GetFolder() == colours + u"second/";
    }, [&] {
        PushKey(window, SDLK_F3, true, 0);
        PushKey(window, SDLK_F3, false, 0);
    }});
    PressKey(SDLK_F3, SDL_SCANCODE_F3);
    ASSERT_TRUE(PumpUntil([&] { return GViewSteps.empty() && !Frame->FileScreenForm; }, 300));
    test::EndModalWait();
    GViewOwner = nullptr;

    EXPECT_EQ(windowW, 1280) << "the view covers the monitor";
    EXPECT_EQ(windowH, 1024);
    EXPECT_EQ(Frame->State.SlideCount, slidesBefore + 1) << "the double-clicked picture";
    EXPECT_EQ(countText, "Slides: 3") << "the bar counts the new slide";
    EXPECT_TRUE(innerListed) << "the double-clicked folder is listed in the view";
    EXPECT_TRUE(PumpUntil([&] { return model->GetFolder() == colours + u"second/"; }, 200))
        << "the browser follows the view's last folder: " << UnicodeToUTF8(model->GetFolder());
    EXPECT_GE(NoteAt("FullScreenFileView:closed"), 0);
}

}  // namespace
}  // namespace kov
