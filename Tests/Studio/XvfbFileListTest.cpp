// The main window's file list on a real X server (RunOnXvfb.sh), input pushed as SDL events, on a
// generated folder of 30 coloured pictures and 3 subfolders: the cells show the pictures'
// colours in natural order after the folders, a file made on disk appears within half a second
// while the other cells keep their pictures, Ctrl+wheel enlarges the cells, two pictures dragged
// onto the slide list add two slides, Backspace goes up. Runs only where the test command set
// KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "qxActions.h"
#include "KovProject.h"
#include "SlideCtrls2.h"
#include "qxDragDrop.h"
#include "qxFileListPanel.h"
#include "qxFrameDragDropUtils.h"
#include "qxFileListView3.h"
#include "qxKovSlideView.h"
#include "qxSlidePanel.h"
#include "qxUTF8.h"
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kov {
namespace {

namespace fs = std::filesystem;

// A 24-bit BMP of one colour.
void WriteBmp(const fs::path& path, int w, int h, test::TXvfbRgb c)
{
    const int stride = (w * 3 + 3) & ~3;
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
        for (int x = 0; x < w; ++x) {
            const size_t at = 54 + size_t(y * stride + x * 3);
            b[at] = char(c.B);
            b[at + 1] = char(c.G);
            b[at + 2] = char(c.R);
        }
    std::ofstream(path, std::ios::binary) << b;
}

test::TXvfbRgb ColourOf(int k)  // k = 1..31, far apart from each other and from grey
{
    return {(k * 67) % 200 + 40, (k * 131) % 200 + 30, (k * 29) % 200 + 20};
}

class XvfbFileList : public test::XvfbMainWindowTest {
protected:
    void OpenWithFolder()
    {
        for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
            Env->Write(std::string("bin/") + f,
                       ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
        Folder = Env->Root / "pics";
        fs::create_directories(Folder);
        for (const char* sub : {"c", "a", "b"})
            fs::create_directories(Folder / sub);
        for (int k = 1; k <= 30; ++k)
            WriteBmp(Folder / ("p" + std::to_string(k) + ".bmp"), 96, 64, ColourOf(k));
        const std::string file = Env->U("shows/Two.kov");
        Env->Write("shows/Two.kov",
                   test::SolidSlidesProject({{200, 200, 200}, {90, 90, 90}}, 3000));
        ASSERT_NO_FATAL_FAILURE(OpenProjectShown(file));
        ASSERT_NE(Frame->FilePanel, nullptr);
        Model = Frame->FileModel.Get();
        Panel = Frame->FilePanel;
        Model->SetFolder(UTF8ToUnicode(Folder.string()) + u"/");
        ASSERT_TRUE(PumpUntil([&] { return Model->GetCount() == 34; }));
        Panel->SetZoom(50);  // three columns in the browser's width
    }
    TFrameSlideItem* Tile(int32_t index)
    {
        return dynamic_cast<TFrameSlideItem*>(Panel->ControlOf(index));
    }
    // Every file cell in view holds its picture.
    bool PicturesShown()
    {
        int32_t shown = 0;
        for (int32_t i = 0; i < Model->GetCount(); ++i)
            if (TFrameSlideItem* t = Tile(i)) {
                if (!Model->GetItem(i)->IsFolder && !t->Image)
                    return false;
                ++shown;
            }
        return shown > 4;
    }
    TPoint CellCentre(int32_t index)
    {
        TFrameSlideItem* t = Tile(index);
        const TRect r = t->GetDrawnImageRect();
        return t->ClientToScreen((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    fs::path Folder;
    TFileListModel* Model = nullptr;
    TFrameFileListHelper_* Panel = nullptr;
};

TEST_F(XvfbFileList, CellsShowThePicturesInNaturalOrderAndFollowTheFolder)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithFolder());
    std::vector<std::string> names;
    for (int32_t i = 0; i < 8; ++i)
        names.push_back(UnicodeToUTF8(Model->GetItem(i)->Name));
    EXPECT_EQ(names, (std::vector<std::string>{"..", "a", "b", "c", "p1.bmp", "p2.bmp",
                                               "p3.bmp", "p4.bmp"}));
    EXPECT_EQ(UnicodeToUTF8(Model->GetItem(13)->Name), "p10.bmp");
    ASSERT_TRUE(PumpUntil([&] { return PicturesShown(); }, 1500));
    Services->FlushUpdates();
    PumpAWhile(5);
    const test::TXvfbShot shot = test::XvfbScreenshot("filelist_cells");
    int32_t checked = 0;
    for (int32_t i = 4; i < Model->GetCount(); ++i) {
        if (!Tile(i))
            continue;
        const TPoint c = CellCentre(i);
        if (shot.At(c.X, c.Y).R < 0)
            continue;
        const int k = std::stoi(UnicodeToUTF8(Model->GetItem(i)->Name).substr(1));
        EXPECT_LE(test::Distance(shot.At(c.X, c.Y), ColourOf(k)), 12) << "cell of p" << k;
        ++checked;
    }
    EXPECT_GE(checked, 4) << "cells in view";

    // A picture made on disk appears within half a second; the others keep their pictures.
    TFrameSlideItem* first = Tile(4);
    ASSERT_NE(first, nullptr);
    TImage* firstPicture = first->Image.Get();
    WriteBmp(Folder / "p31.bmp", 96, 64, ColourOf(31));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return Model->GetCount() == 35; }, 100));
    EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(Tile(4), first) << "the same cell";
    EXPECT_EQ(Tile(4)->Image.Get(), firstPicture) << "with its picture";

    // Ctrl+wheel over the cells enlarges them.
    const int32_t before = Panel->GetCellSize().Width;
    const TPoint over = InWindow(CellCentre(5));
    PushMouse(SDL_MOUSEMOTION, over, false);
    SDL_SetModState(KMOD_LCTRL);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = WindowId();
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1.0f;
    wheel.wheel.mouseX = over.X;
    wheel.wheel.mouseY = over.Y;
    for (int i = 0; i < 3; ++i) {
        SDL_PushEvent(&wheel);
        PumpAWhile(3);
    }
    SDL_SetModState(KMOD_NONE);
    EXPECT_GT(Panel->GetCellSize().Width, before);
    EXPECT_GT(Panel->GetZoom(), 50);
    Services->FlushUpdates();
    PumpAWhile(5);
    test::XvfbScreenshot("filelist_zoomed");

    // Two pictures dragged onto the slide list become two slides.
    ASSERT_NE(Frame->SlidePanel, nullptr);
    const int32_t slides = Frame->GetProject()->Slides->GetCount();
    for (int32_t i = 0; i < Model->GetCount(); ++i)
        Model->SetSelected(i, i == 4 || i == 5);
    const TPoint from = InWindow(CellCentre(4));
    const TRect drawn = Tile(4)->GetDrawnImageRect();
    const TPoint pictureEnd = Tile(4)->ClientToScreen(drawn.Right, drawn.Bottom);
    TFrameControl* list = Frame->SlidePanel->SlideView;
    const TPoint to = InWindow(list->ClientToScreen(list->Width() / 2, list->Height() / 2));
    PushMouse(SDL_MOUSEMOTION, from, false);
    PushMouse(SDL_MOUSEBUTTONDOWN, from, true);
    for (int step = 1; step <= 12; ++step)
        PushMouse(SDL_MOUSEMOTION,
                  {from.X + (to.X - from.X) * step / 12, from.Y + (to.Y - from.Y) * step / 12},
                  true);
    Services->FlushUpdates();
    TDragDropManager* drag = GetDragDropManager();
    ASSERT_TRUE(drag->IsDragging());
    EXPECT_TRUE(drag->Data->Image) << "the dragged pictures float under the pointer";
    ASSERT_TRUE(drag->DragForm && drag->DragForm->IsVisible());
    Services->FlushUpdates();
    PumpAWhile(5);
    {
        // The pressed picture (p1) lies on top of the stack at five eighths over what is below:
        // its bottom right corner shows it, the top left one the picture behind it (p2).
        const test::TXvfbShot dragging = test::XvfbScreenshot("filelist_dragging");
        const TDragForm* form = drag->DragForm.Get();
        const int left = form->Centre.X - form->Size.Width / 2;
        const int top = form->Centre.Y - form->Size.Height / 2;
        const int right = left + form->Size.Width, bottom = top + form->Size.Height;
        // It went as far as the pointer did since the press (not since the drag began).
        EXPECT_NEAR(right, pictureEnd.X + to.X - from.X, 2);
        EXPECT_NEAR(bottom, pictureEnd.Y + to.Y - from.Y, 2);
        const test::TXvfbRgb below = dragging.At(right + 8, bottom - 8);
        auto over = [&](test::TXvfbRgb c) {
            return test::TXvfbRgb{below.R + (c.R - below.R) * 5 / 8,
                                  below.G + (c.G - below.G) * 5 / 8,
                                  below.B + (c.B - below.B) * 5 / 8};
        };
        EXPECT_LE(test::Distance(dragging.At(right - 6, bottom - 6), over(ColourOf(1))), 24)
            << "the pressed picture at " << right - 6 << "," << bottom - 6;
        EXPECT_LE(test::Distance(dragging.At(left + 2, top + 2), over(ColourOf(2))), 24)
            << "the picture behind at " << left + 2 << "," << top + 2;
    }
    PushMouse(SDL_MOUSEBUTTONUP, to, false);
    EXPECT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetCount() == slides + 2; }))
        << "slides: " << Frame->GetProject()->Slides->GetCount();
    Services->FlushUpdates();
    PumpAWhile(5);
    test::XvfbScreenshot("filelist_dropped");

    // Backspace goes up and focuses the folder left.
    Click(InWindow(CellCentre(6)));
    PressKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    const UnicodeString parent = UTF8ToUnicode(Env->Root.string()) + u"/";
    ASSERT_TRUE(PumpUntil([&] { return Model->GetFolder() == parent && Model->GetCount() > 0; }));
    ASSERT_TRUE(PumpUntil([&] { return Model->GetFocusedItem() != nullptr; }));
    EXPECT_EQ(UnicodeToUTF8(Model->GetFocusedItem()->Name), "pics");
    Services->FlushUpdates();
    PumpAWhile(5);
    test::XvfbScreenshot("filelist_up");
}

// A click on a picture gives the file list the keyboard focus and the window knows it and what
// the list holds, so the list's commands and its context menu's entries ("Add Selected Files")
// are enabled (the window never learnt it: every entry was greyed out).
TEST_F(XvfbFileList, AClickedPictureEnablesTheFileListsCommands)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithFolder());
    ASSERT_TRUE(PumpUntil([&] { return Tile(4) != nullptr; }));
    Click(InWindow(CellCentre(4)));
    ASSERT_TRUE(PumpUntil([&] { return Frame->State.FileListFocused; }));
    EXPECT_EQ(Frame->State.FileSelectedCount, 1);
    EXPECT_EQ(Frame->State.FileItemCount, 33) << "three folders and thirty pictures";
    EXPECT_TRUE(Frame->State.FocusedItemIsFile);
    EXPECT_TRUE(Frame->State.SelectionAllFiles);
    for (const int32_t id : {2511, 2512, 2516}) {  // select all, add selected, rename
        SCOPED_TRACE(id);
        TAction* action = Frame->FileViewActions->FindById(id);
        ASSERT_NE(action, nullptr);
        Frame->UpdateFileViewAction(Frame->FileViewActions, action);
        EXPECT_FALSE(action->Disabled);
    }
}

// Ctrl+A selects what the focused list holds: every file in the file list, every slide in the
// slide list (the window's select-all of the file list took the slide list's key too, and
// the slides stayed as they were).
TEST_F(XvfbFileList, CtrlASelectsAllInTheFocusedList)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithFolder());
    ASSERT_TRUE(PumpUntil([&] { return Tile(4) != nullptr; }));
    Click(InWindow(CellCentre(4)));
    ASSERT_TRUE(PumpUntil([&] { return Frame->State.FileListFocused; }));
    ASSERT_EQ(Model->GetSelectedCount(), 1);
    PressKey(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
    EXPECT_TRUE(PumpUntil([&] { return Model->GetSelectedCount() == 33; }))
        << Model->GetSelectedCount() << " of 33 files selected";

    TKovSlideView* view = Frame->SlidePanel->SlideView;
    ASSERT_EQ(view->ItemCount(), 2);
    Click(InWindow(PictureCentre(view->SlideItem(1))));
    ASSERT_TRUE(PumpUntil([&] { return Frame->State.SlidePanelFocused; }));
    ASSERT_EQ(SelectionOf(view), "1|1");
    PressKey(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
    EXPECT_TRUE(PumpUntil([&] { return SelectionOf(view) == "01|01"; })) << SelectionOf(view);
    EXPECT_EQ(Model->GetSelectedCount(), 33) << "the files keep their selection";
    Services->FlushUpdates();
    test::XvfbScreenshot("slide_list_ctrl_a");
}

}  // namespace
}  // namespace kov
