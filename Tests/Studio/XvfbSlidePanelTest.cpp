// The slide panel in the main window on a real X server (RunOnXvfb.sh, a server per case), input
// pushed as SDL events: a generated project of five solid slides opens, the thumbnails' pixels
// on the screen are the slides' colours, and dragging slide 5 onto the front of the list puts
// it first in the project and on the screen. Runs only where the test command set
// KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "qyStudioCommandLine.h"
#include "qxKovSlideView.h"
#include "qxSlidePanel.h"
#include "qxUTF8.h"
#include "KovProject.h"
#include "qxIni.h"
#include "qxDragDrop.h"
#include "NewSlidePanelEvents.h"
#include "qxKOVTableView.h"
#include "qxToolBarStore.h"
#include "UnitMainToolbars.h"
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kov {
namespace {

const std::vector<test::TXvfbRgb> kPanelColours = {
    {220, 30, 30}, {30, 200, 40}, {40, 60, 220}, {230, 200, 20}, {150, 40, 180}};

std::string FiveSlideProject() { return test::SolidSlidesProject(kPanelColours, 3000); }

class XvfbSlidePanel : public test::XvfbMainWindowTest {
protected:
    // Every slide's thumbnail is there and the colours of the shown ones are on the screen.
    void ExpectThumbnailColours(TKovSlideView* view, const int (&order)[5], const char* name)
    {
        Services->FlushUpdates();
        const test::TXvfbShot shot = test::XvfbScreenshot(name);
        ASSERT_GE(shot.Rgb.size(), size_t(1280 * 1024 * 3)) << "no screenshot";
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            TKovSlideItem* item = view->SlideItem(i);
            const TPoint c = PictureCentre(item);
            const test::TXvfbRgb got = shot.At(c.X, c.Y);
            const test::TXvfbRgb want = kPanelColours[order[i]];
            EXPECT_LE(test::Distance(got, want), 3)
                << "got " << got.R << "," << got.G << "," << got.B << " want " << want.R << ","
                << want.G << "," << want.B;
        }
    }
};

class XvfbSlidePanelLook : public XvfbSlidePanel, public testing::WithParamInterface<bool> {};

TEST_P(XvfbSlidePanelLook, ThumbnailsShowTheSlidesAndFollowADrag)
{
    const bool dark = GetParam();
    GetKovProgram()->DarkAppearance = dark;
    const std::string shotOpened = dark ? "slide_panel_dark_opened" : "slide_panel_light_opened";
    const std::string shotDragged = dark ? "slide_panel_dark_dragged" : "slide_panel_light_dragged";
    // The program's bars, so that the status bar has its items.
    for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
        Env->Write(std::string("bin/") + f,
                   ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
    const std::string file = Env->U("shows/Five.kov");
    Env->Write("shows/Five.kov", FiveSlideProject());
    qyCommandLine::SetProgramArguments({u"KovVantorStudio", UTF8ToUnicode(file)});
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    std::system(("xdotool search --sync --name '" + UnicodeToUTF8(GetKovProgram()->ProductTitle) +
                 "' windowfocus --sync >/dev/null 2>&1")
                    .c_str());
    ASSERT_TRUE(PumpUntil(
        [&] { return GetKovProgram()->CurrentProjectFile == UTF8ToUnicode(file); }));
    qyCommandLine::FreeProgramArguments();
    ASSERT_NE(Frame->SlidePanel, nullptr);
    TKovSlideView* view = Frame->SlidePanel->SlideView;
    auto allShown = [&] {
        if (view->ItemCount() != 5)
            return false;
        for (auto& r : view->Renderers)
            if (r->IsBusy())
                return false;
        for (int i = 0; i < 5; ++i)
            if (!view->GetThumbnail(i))
                return false;
        return true;
    };
    ASSERT_TRUE(PumpUntil(allShown, 3000)) << "the thumbnails arrive";
    const TPoint last = InWindow(PictureCentre(view->SlideItem(4)));
    ASSERT_LT(last.X, Services->ServiceForm->Width()) << "all five items are in the window";
    ExpectThumbnailColours(view, {0, 1, 2, 3, 4}, shotOpened.c_str());

    // Slide 5 dragged as a user drags it onto the left part of slide 1.
    TKovProject* project = Frame->GetProject();
    const UnicodeString fifth =
        TIniList::ReadString(project->Slides->GetItem(4)->GetSection(), u"$slideid", u"");
    const TPoint to =
        InWindow(PictureCentre(view->SlideItem(0), -view->SlideItem(0)->Picture->Width() / 2 + 3));
    PushMouse(SDL_MOUSEMOTION, last, false);
    PushMouse(SDL_MOUSEBUTTONDOWN, last, true);
    for (int step = 1; step <= 10; ++step)
        PushMouse(SDL_MOUSEMOTION, {last.X + (to.X - last.X) * step / 10, last.Y}, true);
    EXPECT_EQ(view->DropIndex, 0) << "the gap before slide 1";
    PushMouse(SDL_MOUSEBUTTONUP, to, false);
    ASSERT_TRUE(PumpUntil([&] { return view->MovesDone == 1; }));
    EXPECT_EQ(TIniList::ReadString(project->Slides->GetItem(0)->GetSection(), u"$slideid", u""),
              fifth);
    // The items glide to their places (300 ms), then the screen shows the new order.
    PumpUntil([&] { return !view->IsAnimating(); });
    ExpectThumbnailColours(view, {4, 0, 1, 2, 3}, shotDragged.c_str());
}

class XvfbSlidePanelTable : public XvfbSlidePanel {
protected:
    static void PushKey(uint32_t window, SDL_Keycode key, bool down, uint16_t mod)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void PushCtrlTab()
    {
        SDL_SetModState(KMOD_LCTRL);
        PushKey(WindowId(), SDLK_LCTRL, true, KMOD_LCTRL);
        PushKey(WindowId(), SDLK_TAB, true, KMOD_LCTRL);
        PushKey(WindowId(), SDLK_TAB, false, KMOD_LCTRL);
        PushKey(WindowId(), SDLK_LCTRL, false, 0);
        for (int i = 0; i < 10; ++i) {
            SDL_WaitEventTimeout(nullptr, 20);
            Pump();
        }
        SDL_SetModState(KMOD_NONE);
    }
    UnicodeString StatusText(const char16_t* id)
    {
        UnicodeString t;
        if (Frame->ToolEvents && Frame->ToolEvents->Store)
            Frame->ToolEvents->Store->GetItemCaption(t, id);
        return t;
    }
};

// With "-tableview" the mode key brings the table (one view per press); the status bar names
// the clicked slide; dragging the fifth row onto the first puts that slide first.
TEST_F(XvfbSlidePanelTable, ModeKeyTableViewStatusBarAndARowDrag)
{
    // The program's bars, so that the status bar has its items.
    for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
        Env->Write(std::string("bin/") + f,
                   ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
    const std::string file = Env->U("shows/Five.kov");
    Env->Write("shows/Five.kov", FiveSlideProject());
    qyCommandLine::SetProgramArguments({u"KovVantorStudio", UTF8ToUnicode(file)});
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    std::system(("xdotool search --sync --name '" + UnicodeToUTF8(GetKovProgram()->ProductTitle) +
                 "' windowfocus --sync >/dev/null 2>&1")
                    .c_str());
    ASSERT_TRUE(PumpUntil(
        [&] { return GetKovProgram()->CurrentProjectFile == UTF8ToUnicode(file); }));
    // The mode key is read when it is pressed.
    qyCommandLine::SetProgramArguments({u"KovVantorStudio", u"-tableview"});
    TSlidePanel* panel = Frame->SlidePanel;
    TKovSlideView* view = panel->SlideView;
    ASSERT_TRUE(PumpUntil([&] { return view->ItemCount() == 5; }));
    // A click on the third thumbnail: the status bar names it.
    const TPoint third = InWindow(PictureCentre(view->SlideItem(2)));
    PushMouse(SDL_MOUSEMOTION, third, false);
    PushMouse(SDL_MOUSEBUTTONDOWN, third, true);
    PushMouse(SDL_MOUSEBUTTONUP, third, false);
    EXPECT_TRUE(PumpUntil([&] {
        return StatusText(u"slidelabelinbar").find(u" 3 ") != UnicodeString::npos;
    })) << UnicodeToUTF8(StatusText(u"slidelabelinbar"));
    EXPECT_NE(StatusText(u"slidelabelinbar").find(u" 5"), UnicodeString::npos);
    EXPECT_NE(StatusText(u"slideduration").find(u"3.0"), UnicodeString::npos)
        << UnicodeToUTF8(StatusText(u"slideduration"));

    PushCtrlTab();
    EXPECT_EQ(panel->GetMode(), spmTimeline) << "one press, one step";
    PushCtrlTab();
    ASSERT_EQ(panel->GetMode(), spmTable);
    EXPECT_EQ(Frame->State.SlidePanelMode, spmTable);
    TKOVTableView* table = panel->TableView;
    ASSERT_EQ(table->RowCount(), 5);
    EXPECT_TRUE(table->Row(2)->IsSelected()) << "the selection came along";
    Services->FlushUpdates();
    test::XvfbScreenshot("slide_panel_table");

    // The fifth row dragged by its name onto the upper half of the first.
    TKovProject* project = Frame->GetProject();
    const UnicodeString fifth =
        TIniList::ReadString(project->Slides->GetItem(4)->GetSection(), u"$slideid", u"");
    TFrameTableItem* row5 = table->Row(4);
    const TPoint from = InWindow(row5->ClientToScreen(10, row5->Height() / 2));
    const TPoint to = InWindow(table->Row(0)->ClientToScreen(10, 3));
    PushMouse(SDL_MOUSEMOTION, from, false);
    PushMouse(SDL_MOUSEBUTTONDOWN, from, true);
    for (int step = 1; step <= 8; ++step)
        PushMouse(SDL_MOUSEMOTION, {from.X, from.Y + (to.Y - from.Y) * step / 8}, true);
    EXPECT_EQ(table->CaretIndex, 0) << "the gap above the first row";
    PushMouse(SDL_MOUSEBUTTONUP, to, false);
    ASSERT_TRUE(PumpUntil([&] { return table->MovesDone == 1; }));
    EXPECT_EQ(TIniList::ReadString(project->Slides->GetItem(0)->GetSection(), u"$slideid", u""),
              fifth);
    EXPECT_EQ(table->Row(0)->Slide, project->Slides->GetItem(0));
    EXPECT_EQ(project->Slides->GetCurrentIndex(), 0) << "the moved slide is the current one";
    EXPECT_TRUE(PumpUntil([&] {
        return StatusText(u"slidelabelinbar").find(u" 1 ") != UnicodeString::npos;
    }))
        << UnicodeToUTF8(StatusText(u"slidelabelinbar"));
    Services->FlushUpdates();
    test::XvfbScreenshot("slide_panel_table_dragged");

    // Files dropped from outside (SDL names no place): they land where the pointer is, the
    // upper half of the second row, and only the media files go.
    std::vector<std::pair<int32_t, std::vector<UnicodeString>>> inserted;
    Frame->SlidePanelEvents->OnInsertFiles = [&](int32_t position, int32_t time,
                                                 const std::vector<UnicodeString>& f) {
        EXPECT_EQ(time, -1) << "a place in the list, no time";
        inserted.push_back({position, f});
        return true;
    };
    const TPoint over = table->Row(1)->ClientToScreen(10, 3);
    SDL_WarpMouseGlobal(over.X, over.Y);
    for (int i = 0; i < 5; ++i) {
        SDL_WaitEventTimeout(nullptr, 10);
        Pump();
    }
    auto pushDrop = [&](uint32_t type, const char* file) {
        SDL_Event e{};
        e.type = type;
        e.drop.windowID = WindowId();
        e.drop.file = file ? SDL_strdup(file) : nullptr;
        SDL_PushEvent(&e);
    };
    pushDrop(SDL_DROPBEGIN, nullptr);
    pushDrop(SDL_DROPFILE, "/pics/holiday.jpg");
    pushDrop(SDL_DROPFILE, "/pics/readme.txt");
    pushDrop(SDL_DROPFILE, "/pics/clip.mp4");
    pushDrop(SDL_DROPCOMPLETE, nullptr);
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    ASSERT_TRUE(PumpUntil([&] { return !inserted.empty(); }))
        << "refused " << NoteAt("DropMedia:2:refused") << " taken " << NoteAt("DropMedia:2:taken")
        << " pointer " << gx << "," << gy << " want " << over.X << "," << over.Y;
    EXPECT_EQ(inserted[0].first, 1);
    EXPECT_EQ(inserted[0].second,
              (std::vector<UnicodeString>{u"/pics/holiday.jpg", u"/pics/clip.mp4"}));
    qyCommandLine::FreeProgramArguments();
}

INSTANTIATE_TEST_SUITE_P(Xvfb, XvfbSlidePanelLook, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace kov
