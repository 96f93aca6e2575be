// Edits on the slide panel in the main window on a real X server (RunOnXvfb.sh), input pushed as
// SDL events: the selection after a drag and its undo, the focus and text of a tile's time
// field, the spin arrows of a tile, repaints that need no further input, and the tiles after a
// blank slide and a replaced picture. Runs only where the test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "GuiSeam.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "UnitMainToolbars.h"
#include "qxDrawFrameForm.h"
#include "qxFrameDialogs.h"
#include "qxFrameCaption.h"
#include "qxKovSlideView.h"
#include "qxKovSlideControls.h"
#include "qxKovTimeEdit.h"
#include "qxSlidePanel.h"
#include "qxStdFrameEdit.h"
#include "qxStrings.h"
#include "qxToolBarStore.h"
#include "qxUTF8.h"
#include <filesystem>
#include <string>
#include <vector>

namespace kov {
namespace {

const std::vector<test::TXvfbRgb> kEditColours = {
    {220, 30, 30}, {30, 200, 40}, {40, 60, 220}, {230, 200, 20}, {150, 40, 180}};

class XvfbSlidePanelEdits : public test::XvfbMainWindowTest {
protected:
    // The program's bars (the status bar's items), then the five-slide project.
    void OpenFive()
    {
        for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
            Env->Write(std::string("bin/") + f,
                       ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
        const std::string file = Env->U("shows/Five.kov");
        Env->Write("shows/Five.kov", test::SolidSlidesProject(kEditColours, 3000, true));
        ASSERT_NO_FATAL_FAILURE(OpenProjectShown(file));
        ASSERT_NE(Frame->SlidePanel, nullptr);
        View = Frame->SlidePanel->SlideView;
        ASSERT_TRUE(PumpUntil([&] { return ThumbnailsReady(View, 5); }, 3000));
    }
    TSlides* Slides() { return Frame->GetProject()->Slides; }
    std::vector<std::string> Names()
    {
        std::vector<std::string> n;
        for (int32_t i = 0; i < Slides()->GetCount(); ++i)
            n.push_back(UnicodeToUTF8(Slides()->GetItem(i)->GetSlideID()));
        return n;
    }
    std::string Selection() { return SelectionOf(View); }
    // The pixels of a control on the screen, row by row.
    std::vector<uint32_t> PixelsOf(TFrameControl* c, const char* name)
    {
        const TPoint o = c->ClientToScreen(0, 0);
        const SDL_Rect r{o.X, o.Y, c->Width(), c->Height()};
        const test::TXvfbShot shot = test::XvfbScreenshot(name, &r);
        std::vector<uint32_t> px;
        for (int32_t y = 0; y < r.h; ++y)
            for (int32_t x = 0; x < r.w; ++x)
                px.push_back(shot.Packed(r.x + x, r.y + y));
        return px;
    }
    // Runs the loop as the program does when nobody touches anything.
    void Idle(int rounds = 25) { PumpAWhile(rounds); }
    bool NothingLeftToPaint()
    {
        TFormDevice* d = Services->ServiceForm->Device();
        return d && !d->WholeDirty && !d->RegionDirty;
    }
    UnicodeString StatusText(const char16_t* id)
    {
        UnicodeString t;
        if (Frame->ToolEvents && Frame->ToolEvents->Store)
            Frame->ToolEvents->Store->GetItemCaption(t, id);
        return t;
    }
    TKovSlideView* View = nullptr;
};

// A slide dragged to the front is the one selected slide, in the list and in the project, and
// stays the only one after Ctrl+Z puts it back.
TEST_F(XvfbSlidePanelEdits, OnlyTheDraggedSlideStaysSelected)
{
    ASSERT_NO_FATAL_FAILURE(OpenFive());
    const TPoint from = InWindow(PictureCentre(View->SlideItem(3)));
    const TPoint to =
        InWindow(PictureCentre(View->SlideItem(0), -View->SlideItem(0)->Picture->Width() / 2 + 3));
    PushMouse(SDL_MOUSEMOTION, from, false);
    PushMouse(SDL_MOUSEBUTTONDOWN, from, true);
    for (int step = 1; step <= 10; ++step)
        PushMouse(SDL_MOUSEMOTION, {from.X + (to.X - from.X) * step / 10, from.Y}, true);
    PushMouse(SDL_MOUSEBUTTONUP, to, false);
    ASSERT_TRUE(PumpUntil([&] { return View->MovesDone == 1 && !View->IsAnimating(); }));
    ASSERT_EQ(Names(), (std::vector<std::string>{"S4", "S1", "S2", "S3", "S5"}));
    Idle();
    EXPECT_EQ(Selection(), "0|0") << "the dragged slide alone";
    Services->FlushUpdates();
    test::XvfbScreenshot("edits_dragged");

    PressKey(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL);
    ASSERT_TRUE(PumpUntil([&] { return Names()[3] == "S4" && !View->IsAnimating(); }));
    Idle();
    // The undo puts the slides back; the selection stays with the first place, one slide.
    EXPECT_EQ(Selection(), "0|0") << "one slide selected, the same in the list and project";
    Services->FlushUpdates();
    test::XvfbScreenshot("edits_drag_undone");

    // The next duration typed changes that slide only.
    View->ApplyTimeEdit(View->SlideItem(0), false, 4000);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Slides()->GetItem(i)->GetDuration(), i == 0 ? 4000 : 3000) << i;
}

// A click on a slide or on the empty part of the panel takes the focus out of a time field; an
// emptied field put back by Enter keeps its time.
TEST_F(XvfbSlidePanelEdits, AClickTakesTheFocusOutOfATimeField)
{
    ASSERT_NO_FATAL_FAILURE(OpenFive());
    TSlideTimeEdit* field = View->SlideItem(1)->SlideTimeEdit;
    const UnicodeString shown = field->GetText();
    ASSERT_EQ(shown, u"3.0");
    auto fieldCentre = [&] {
        return InWindow(field->Edit->ClientToScreen(field->Edit->Width() / 3,
                                                      field->Edit->Height() / 2));
    };
    Click(fieldCentre());
    ASSERT_TRUE(PumpUntil([&] { return field->Edit->Focused(); })) << "the field has the keys";

    // Emptied and Enter: the old time comes back, the slide keeps it.
    PressKey(SDLK_END, SDL_SCANCODE_END);
    for (size_t i = 0; i < shown.size(); ++i)
        PressKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    ASSERT_EQ(field->GetText(), u"");
    PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(field->GetText(), shown);
    EXPECT_EQ(Slides()->GetItem(1)->GetDuration(), 3000);

    // A click on another slide: the list has the keys, Delete deletes that slide.
    Click(InWindow(PictureCentre(View->SlideItem(2))));
    EXPECT_TRUE(PumpUntil([&] { return !field->Edit->Focused(); })) << "the field let go";
    EXPECT_TRUE(Frame->State.SlidePanelFocused);
    PressKey(SDLK_DELETE, SDL_SCANCODE_DELETE);
    EXPECT_TRUE(PumpUntil([&] { return Slides()->GetCount() == 4; })) << "Delete reached the list";
    EXPECT_EQ(Names(), (std::vector<std::string>{"S1", "S2", "S4", "S5"}));
    EXPECT_EQ(field->GetText(), shown);

    // A click on the empty part of the panel, right of the last slide.
    ASSERT_TRUE(PumpUntil([&] { return !View->IsAnimating() && View->ItemCount() == 4; }));
    field = View->SlideItem(1)->SlideTimeEdit;
    Click(fieldCentre());
    ASSERT_TRUE(PumpUntil([&] { return field->Edit->Focused(); }));
    TKovSlideItem* last = View->SlideItem(3);
    const TPoint beyond = last->ClientToScreen(last->Width() + 40, last->Height() / 2);
    ASSERT_LT(beyond.X, View->ClientToScreen(View->Width(), 0).X) << "empty panel there";
    Click(InWindow(beyond));
    EXPECT_TRUE(PumpUntil([&] { return !field->Edit->Focused(); })) << "the field let go";
    PressKey(SDLK_DELETE, SDL_SCANCODE_DELETE);
    Idle();
    EXPECT_EQ(field->GetText(), shown) << "Delete never reached the field";
    Services->FlushUpdates();
    test::XvfbScreenshot("edits_focus");
}

// The Up key in a tile's slide time changes the slide at once and marks the project changed:
// closing asks the save question. With two tiles selected, both follow.
TEST_F(XvfbSlidePanelEdits, ArrowKeysCommitLikeTyping)
{
    ASSERT_NO_FATAL_FAILURE(OpenFive());
    GetKovProgram()->ProjectModified = false;
    // Slide 1 clicked, slide 2 added with Ctrl.
    Click(InWindow(PictureCentre(View->SlideItem(0))));
    SDL_SetModState(KMOD_LCTRL);
    Click(InWindow(PictureCentre(View->SlideItem(1))));
    SDL_SetModState(KMOD_NONE);
    ASSERT_EQ(Selection(), "01|01");
    TSlideTimeEdit* field = View->SlideItem(0)->SlideTimeEdit;
    Click(InWindow(field->Edit->ClientToScreen(field->Edit->Width() / 3,
                                               field->Edit->Height() / 2)));
    ASSERT_TRUE(PumpUntil([&] { return field->Edit->Focused(); }));
    EXPECT_GT(View->SlideItem(1)->SlideTimeEdit->UpdateCount, 0) << "the other tile mirrors";
    PressKey(SDLK_UP, SDL_SCANCODE_UP);
    ASSERT_TRUE(PumpUntil([&] { return Slides()->GetItem(0)->GetDuration() == 3500; }))
        << UnicodeToUTF8(field->GetText());
    EXPECT_EQ(Slides()->GetItem(1)->GetDuration(), 3500) << "the selected tile follows";
    EXPECT_EQ(Slides()->GetItem(2)->GetDuration(), 3000);
    EXPECT_EQ(View->SlideItem(1)->SlideTimeEdit->GetText(), u"3.5");
    EXPECT_TRUE(field->Edit->Focused()) << "the field still has the focus";
    EXPECT_TRUE(GetKovProgram()->ProjectModified);
    Services->FlushUpdates();
    test::XvfbScreenshot("edits_stepped");

    int asked = 0;
    Frame->Questions.SaveChanges = [&] {
        ++asked;
        return 1;  // don't save
    };
    EXPECT_TRUE(CloseWindow());
    EXPECT_EQ(asked, 1) << "the close asks to save the change";
}

// What changes without input reaches the screen without input: the status bar after a click,
// the tiles' first pictures.
TEST_F(XvfbSlidePanelEdits, RepaintsNeedNoFurtherInput)
{
    ASSERT_NO_FATAL_FAILURE(OpenFive());
    Idle();
    EXPECT_TRUE(NothingLeftToPaint()) << "the first pictures are on the screen";

    TFrameControl* label =
        Frame->ToolEvents ? Frame->ToolEvents->Store->FindItem(u"slidelabelinbar") : nullptr;
    ASSERT_NE(label, nullptr);
    Click(InWindow(PictureCentre(View->SlideItem(1))));
    ASSERT_TRUE(PumpUntil([&] { return Slides()->GetCurrentIndex() == 1; }));
    Idle();
    // The pointer stays where it is; only the loop runs while the status bar follows.
    Click(InWindow(PictureCentre(View->SlideItem(3))));
    ASSERT_TRUE(PumpUntil([&] {
        return StatusText(u"slidelabelinbar").find(u" 4 ") != UnicodeString::npos;
    })) << UnicodeToUTF8(StatusText(u"slidelabelinbar"));
    Idle();
    EXPECT_TRUE(NothingLeftToPaint());
    const std::vector<uint32_t> shown = PixelsOf(label, "edits_status_idle");
    Services->FlushUpdates();
    EXPECT_TRUE(PixelsOf(label, "edits_status_flushed") == shown)
        << "the screen already showed the new text";
}

// The file Replace Picture's dialog answers.
std::string& PickedFile()
{
    static std::string file;
    return file;
}

class TPickedFileDialog : public TFrameFormOpenDialog {
public:
    using TFrameFormOpenDialog::TFrameFormOpenDialog;
    bool DoExecute(TFrameControl*) override
    {
        Files->Add(UTF8ToUnicode(PickedFile()));
        return true;
    }
};

TRef<TFrameFormOpenDialog> NewPickedFileDialog(TFormServices* services)
{
    return New<TPickedFileDialog>(services, nullptr);
}

// The empty project the program starts with, three blank slides, then Replace Picture on the
// second: one tile per slide and no empty-panel hint; the replaced picture shows in its tile.
TEST_F(XvfbSlidePanelEdits, BlankSlidesAndAReplacedPictureShowInTheirTiles)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(); }));
    FocusWindow();
    View = Frame->SlidePanel->SlideView;
    Idle();
    ASSERT_EQ(Slides()->GetCount(), 0);
    EXPECT_TRUE(Frame->SlidePanel->HintAll->GetVisible()) << "an empty project";
    for (int n = 1; n <= 3; ++n) {
        Frame->State.SlidePanelFocused = true;
        Frame->RunCommand(2, 3003, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Slides()->GetCount() == n; }));
    }
    ASSERT_TRUE(PumpUntil([&] { return ThumbnailsReady(View, 3) && !View->IsAnimating(); }, 3000))
        << View->ItemCount();
    Idle();
    EXPECT_TRUE(NothingLeftToPaint());
    Services->FlushUpdates();
    test::XvfbScreenshot("edits_blank");
    EXPECT_FALSE(Frame->SlidePanel->HintAll->GetVisible()) << "the panel is not empty";
    for (int32_t i = 0; i < 3; ++i) {
        TKovSlideItem* item = View->SlideItem(i);
        EXPECT_TRUE(item->GetVisible()) << i;
        EXPECT_EQ(item->SlideIndex, i);
        if (i > 0) {
            EXPECT_GE(item->ClientToScreen(0, 0).X,
                      View->SlideItem(i - 1)->ClientToScreen(View->SlideItem(i - 1)->Width(), 0).X)
                << "tile " << i << " beside the one before";
        }
    }

    // The second slide's picture replaced by a yellow one through Replace Picture.
    PickedFile() = Env->U("yellow.png");
    ASSERT_EQ(std::system(("convert -size 64x48 xc:'#E6C814' '" + PickedFile() + "'").c_str()), 0);
    Slides()->SetAllSelected(false);
    Slides()->SetCurrentIndex(1, true);
    ASSERT_EQ(Slides()->GetSelectedCount(), 1);
    {
        TGuiSeam picking = GuiSeam().Get();
        picking.OpenDialog = &NewPickedFileDialog;
        const TSeamScope<TGuiSeam> scope(GuiSeam(), picking);
        Frame->RunCommand(2, 3019, nullptr);
    }
    ASSERT_EQ(Slides()->GetItem(1)->GetMainFileName(), UTF8ToUnicode(PickedFile()));
    TKovSlideItem* replaced = View->SlideItem(1);
    ASSERT_TRUE(PumpUntil([&] {
        return ThumbnailsReady(View, 3) && !View->IsAnimating() &&
               replaced->RenderedKey == replaced->WantedKey;
    }, 3000));
    Idle();
    EXPECT_TRUE(NothingLeftToPaint());
    const test::TXvfbShot shot = test::XvfbScreenshot("edits_replaced");
    const TPoint c = PictureCentre(replaced);
    const test::TXvfbRgb got = shot.At(c.X, c.Y);
    EXPECT_LE(test::Distance(got, {230, 200, 20}), 6)
        << "got " << got.R << "," << got.G << "," << got.B;
    EXPECT_FALSE(Frame->SlidePanel->HintAll->GetVisible());
}

}  // namespace
}  // namespace kov
