// The object editor window on a real X server (RunOnXvfb.sh), input pushed as SDL events: the
// add-box button of the top tool bar adds a box, a drag moves it 100 view pixels, a drag from
// just outside its top left corner rotates it, the mask command adds a generated mask shape, and the
// project's slide holds all of it. Runs only where the test command set KOV_XVFB_TEST;
// KOV_SCREENSHOT_DIR keeps screenshots as PNG files.
#include "ObjectEditorBackEnd.h"
#include "qxKovObjectEditor.h"

#include "GuiTestUtil.h"
#include "IniTestDoc.h"
#include "KovProject.h"
#include "KovEditorGridFrame.h"
#include "KovUndo.h"
#include "ObjectsTestSupport.h"
#include "ProjectTestSupport.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameList.h"
#include "qxPopupForm.h"
#include "qxForms.h"
#include "qxIni.h"
#include "qxKovAddMaskDialog.h"
#include "qxKovButtonWizard.h"
#include "KovChromakeyFrame.h"
#include "MediaStartup.h"
#include "SceneStartup.h"
#include "ShowStartup.h"
#include "KovVideoClips.h"
#include "KovViewPort.h"
#include "ObjectsSeam.h"
#include "ShadowGenerator2.h"
#include "qxButtonGenerator.h"
#include "Startup.h"
#include "qxFrameShowViewer.h"
#include "../Media/MediaFixtures.h"
#include "KovLangTexts.h"
#include "qxLocal.h"
#include "TranslationScope.h"
#include "qxTabOptionsList.h"
#include "qxUTF8.h"
#include "qxKovObjectEditorFrame.h"
#include "qxKovBox.h"
#include "qxFrameColorHelper.h"
#include "qxKovObjectPropList.h"
#include "qxKovObjectPropListRows.h"
#include "qxKovObjectsTree.h"
#include "qxKovObjectProps.h"
#include "qxKovObjects4.h"
#include "qxKovSlide.h"
#include "qxKovSlideView3D.h"
#include "qxMenuServices.h"
#include "qxStdFrameControls.h"
#include "qxStream.h"
#include <optional>
#include <SDL2/SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace kov {
namespace {

// The slide's root container holds no objects at the start, so the box and the mask shape found in
// the saved document later can come only from the gestures.
constexpr std::string_view kGestureSlides =
    "[Main]\nopt_scr_width=640\nopt_scr_height=360\n"
    "[Slide1]\nbstyle=1\nobject Container:Root\nend\n"
    "[Times]\nopt_slidescount=1\nopt_synchpos1=3000\n";

// The helpers take points in screen coordinates and use Form, so a test has to create and show the
// form before it calls Mouse, Click or Drag. A dialog with a window of its own cannot be reached
// through them, as they address Form's window; the tests of such dialogs build their events with
// that window's id.
class XvfbEditorGestures : public test::XvfbFormTest {
protected:
    // The same id finds the SDL window and addresses the events pushed to it. SDL_GetWindowFromID
    // gives null for an id it does not know, which the waiting loops take as not shown yet.
    uint32_t WindowId() { return uint32_t(Form->ServiceForm->Controller->ExistingHandle()); }
    // Pushes one left button or motion event and settles, so the event is worked off before the
    // next one is made. SDL wants positions relative to the window, so the client origin is taken
    // off: with the origin at (10, 20), screen point (110, 70) becomes (100, 50). The flag held
    // matters for motion alone.
    void Mouse(uint32_t type, TPoint screen, bool held)
    {
        const TPoint o = Form->ServiceForm->ClientToScreen({0, 0});
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = WindowId();
            e.motion.x = screen.X - o.X;
            e.motion.y = screen.Y - o.Y;
            // For a motion this field is a mask of the buttons that are down, which is how a drag
            // differs from a plain move. In a button event the field of the same name holds
            // pressed or released instead.
            e.motion.state = held ? SDL_BUTTON_LMASK : 0;
        } else {
            e.button.windowID = WindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            // A pushed event enters the queue as it stands, without SDL counting clicks, so the
            // count of a single click is filled in by hand.
            e.button.clicks = 1;
            e.button.x = screen.X - o.X;
            e.button.y = screen.Y - o.Y;
        }
        // SDL copies the event into its queue, so the local one may go out of scope afterwards.
        SDL_PushEvent(&e);
        Settle();
    }
    // The move without a button comes first, so the control under the point sees the pointer
    // arrive before the press. Pushed events do not move the real pointer of the X server.
    void Click(TPoint screen)
    {
        Mouse(SDL_MOUSEMOTION, screen, false);
        Mouse(SDL_MOUSEBUTTONDOWN, screen, true);
        Mouse(SDL_MOUSEBUTTONUP, screen, false);
    }
    // Moves in a straight line with the button held. Pass at least one step, or the release comes
    // at the end point with no motion before it.
    void Drag(TPoint from, TPoint to, int steps)
    {
        Mouse(SDL_MOUSEMOTION, from, false);
        Mouse(SDL_MOUSEBUTTONDOWN, from, true);
        // Multiplying before dividing keeps the integer steps from collapsing to zero, and the
        // last step lands exactly on the end point. A way of -10 in 8 steps gives the offsets -1,
        // -2, -3, -5, -6, -7, -8 and -10.
        for (int i = 1; i <= steps; ++i)
            Mouse(SDL_MOUSEMOTION,
                  {from.X + (to.X - from.X) * i / steps, from.Y + (to.Y - from.Y) * i / steps},
                  true);
        Mouse(SDL_MOUSEBUTTONUP, to, false);
    }
    // The colour (0xRRGGBB) of a pixel of the screen; 0xFFFFFFFF when it cannot be read.
    static uint32_t ScreenPixel(TPoint p)
    {
        // The process id in the name keeps test programs that run side by side from reading each
        // other's pixel.
        const std::string file = "/tmp/kov_chromakey_pixel_" + std::to_string(getpid()) + ".rgb";
        const std::string crop = "1x1+" + std::to_string(p.X) + "+" + std::to_string(p.Y);
        // This reads the display itself and not a buffer of the form, so callers settle, and flush
        // the form where needed, before asking for a pixel. The rgb: format is raw, with no
        // header: one pixel at depth 8 is exactly three bytes.
        if (std::system(("import -silent -window root -crop " + crop + " -depth 8 rgb:" + file)
                            .c_str()) != 0)
            return 0xFFFFFFFF;
        uint8_t rgb[3] = {};
        FILE* f = std::fopen(file.c_str(), "rb");
        const bool read = f && std::fread(rgb, 1, 3, f) == 3;
        if (f)
            std::fclose(f);
        std::remove(file.c_str());
        // The bytes 0, 128, 0 give 0x008000. A real pixel leaves the top byte zero, so the failure
        // value differs from white, which is 0x00FFFFFF.
        return read ? uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2] : 0xFFFFFFFF;
    }
    // The largest difference of the three channels.
    static int ColourDistance(uint32_t a, uint32_t b)
    {
        // Just the low 24 bits count, so values with and without an alpha byte can be compared,
        // and the failure value of ScreenPixel measures as white. For 0xFF0000 and 0x008000 the
        // channels differ by 255, 128 and 0, so the result is 255.
        int most = 0;
        for (int shift : {16, 8, 0})
            most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return most;
    }
    // Does nothing when no folder is set. The call waits for the import command to end, so the
    // picture shows the state at this point of the test; its result is not checked, so a missing
    // picture does not fail a test.
    static void Shot(const char* name)
    {
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
    }
};

TEST_F(XvfbEditorGestures, AddDragRotateAndMaskABox)
{
    test::TProgramEnv env;
    DrawFormsWith3D = true;  // the slide view draws through the GL drawer
    auto project = New<TKovProject>();
    ASSERT_TRUE(test::LoadIniText(project->Document(), kGestureSlides));
    auto* undo = new TKovUndo(project.Get());
    // What SetUndo hands back is released here, while the plain pointer stays in use for comparing
    // the undo position later.
    Free(project->SetUndo(undo));
    // The loaded project is saved as a state before any edit, so the first gesture has something
    // to be compared with.
    undo->SaveState();
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({0, 0, 1100, 760});
    Form->SetCaption(u"KovEditorGesturesForm");
    auto* frame = new TKovObjectEditorFrame(Form->RootControl, 3, true);
    Free(frame);  // the form's tree holds it
    frame->Start(true, false);
    frame->SetBoundsRect({0, 0, 1100, 760});
    Form->Show();
    // A slide is set only after the window is on screen and the frame reports itself ready. The
    // null check covers the rounds in which the window does not exist yet.
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && frame->Ready;
    }));
    ASSERT_TRUE(frame->SetSlide(project.Get(), 0));
    TKovObjectEditor* editor = frame->Editor;
    // Setting the slide is not enough to go on: the editor has to be shown and its view has to
    // hold the slide before zoom, buttons and coordinates are used.
    ASSERT_TRUE(PumpUntil([&] { return editor->Shown && editor->SlideView->GetSlide(); }));
    editor->SetZoomText(u"Fit");  // the whole slide in the view, its corners too
    Settle();
    Shot("editor-gestures-empty.png");

    // The add-box button.
    TFrameSpeedButton* addBox = editor->CommandButton(3);
    ASSERT_NE(addBox, nullptr);
    ASSERT_TRUE(addBox->IsEnabled());
    Click(addBox->ClientToScreen(addBox->Width() / 2, addBox->Height() / 2));
    // The slide had no objects to select, so a selection of one means the new box has arrived and
    // is selected.
    ASSERT_TRUE(PumpUntil([&] { return editor->GetSelectedProps().size() == 1; }));
    // The box is remembered by GUID and not by pointer, since the same key finds both the object
    // in the view and its node in the project's document.
    const TByteString guid = editor->GetSelectedProps().front()->GUID;
    Settle();
    Shot("editor-gestures-added.png");

    // Looks the object up anew at each call, so the corners are those of the moment. The array is
    // passed by reference, which lets the compiler insist on four corners, and the lambda returns
    // nothing, as ASSERT_NE requires of the function around it.
    auto corners = [&](TPointF (&c)[4]) {
        TKovObject* o = editor->SlideView->FindObjectByGUID(guid);
        ASSERT_NE(o, nullptr);
        o->GetScreenCorners(c, 0);
    };
    // Goes from slide units to view pixels to screen pixels. The view position is fractional and
    // is rounded to the nearest pixel before the last step.
    auto onScreen = [&](TPointF slide) {
        const TPointF v = editor->SlideView->SlideToView({slide.X, slide.Y, 0});
        return editor->SlideView->ClientToScreen(int32_t(std::lround(v.X)),
                                                 int32_t(std::lround(v.Y)));
    };
    // A drag of 100 view pixels from a point inside the box, away from its pivot.
    TPointF c[4];
    corners(c);
    // The point lies three tenths of the way from corner 0 to corner 2. With corners (100, 50) and
    // (300, 150) it is (160, 80), clear of the middle at (200, 100).
    const TPoint grab =
        onScreen({c[0].X + (c[2].X - c[0].X) * 0.3f, c[0].Y + (c[2].Y - c[0].Y) * 0.3f});
    // Taken after the box was added, so the checks below count the drag as one step and the
    // rotation as the second.
    const int32_t steps = undo->GetCurrentState();
    Drag(grab, {grab.X + 100, grab.Y}, 10);
    // The undo position and the corners are read only once the editor is idle again, when the
    // gesture is finished.
    ASSERT_TRUE(PumpUntil([&] { return editor->DragState == TKovObjectEditor::kdsIdle; }));
    EXPECT_EQ(undo->GetCurrentState(), steps + 1) << "the drag is one undo step";
    TPointF moved[4];
    corners(moved);
    // The distance is compared in view pixels, because the mouse moved in pixels while the corners
    // are in slide units. At a zoom of two pixels per unit, 100 pixels would be a move of 50
    // units.
    const float dx = editor->SlideView->SlideToView({moved[0].X, moved[0].Y, 0}).X -
                     editor->SlideView->SlideToView({c[0].X, c[0].Y, 0}).X;
    EXPECT_NEAR(dx, 100, 3) << "the box followed the mouse";

    // A drag from just outside the top left corner swings the box around its pivot.
    const TPoint corner = onScreen(moved[0]);
    // Starts from the corner where the drag left it, not from the first one, and goes 8 pixels out
    // to the left and up so that the press misses the box itself.
    const TPoint ring{corner.X - 8, corner.Y - 8};
    Mouse(SDL_MOUSEMOTION, ring, false);
    // The path runs mainly downwards beside the box, so the direction from the pivot to the mouse
    // changes and the box has to turn.
    Drag(ring, {ring.X - 10, ring.Y + 80}, 8);
    ASSERT_TRUE(PumpUntil([&] { return editor->DragState == TKovObjectEditor::kdsIdle; }));
    EXPECT_EQ(undo->GetCurrentState(), steps + 2);
    Settle();
    Shot("editor-gestures-rotated.png");

    // A mask shape, its dialog answered with Ok.
    TObjectEditorBackEnd backEnd1Table;
    backEnd1Table.AddMaskDialog = [](TAddMaskComponent*) { return true; };
    // The replaced answers hold as long as this scope object lives. Keeping it in an optional lets
    // reset end it in the middle of the test, before the next table is put in place.
    std::optional<TBackEndScope<TObjectEditorBackEnd>> backEnd1(
        std::in_place, ObjectEditorBackEnd(), std::move(backEnd1Table));
    EXPECT_TRUE(editor->ExecuteIfEnabled(8));
    backEnd1.reset();
    Settle();
    Shot("editor-gestures-masked.png");

    // The grid shown, its button's dialog on screen over the editor: a typed cell reaches the
    // view at once, and closing the dialog keeps it.
    bool gridShown = false;
    TObjectEditorBackEnd backEnd2Table;
    // Runs inside the grid command below, with the dialog's form at hand. It leaves its finding in
    // gridShown, which stays false if the command does not reach the dialog, so the check after
    // the command notices that too.
    backEnd2Table.EditorGridDialog = [&](TEditorGridComponent* d) {
        TFormServices* dialogForm = FormServicesOf(d);
        dialogForm->Show();
        Settle();
        gridShown = dialogForm->IsVisible();
        static_cast<TOptionsPropFloatEdit*>(d->CellEdit)->Edit->SetText(u"40");
        Settle();
        Shot("editor-gestures-grid-dialog.png");
        // The dialog is answered with false, yet the command is expected to return true: its
        // result tells that the command was enabled and ran, not how the dialog ended.
        return false;
    };
    std::optional<TBackEndScope<TObjectEditorBackEnd>> backEnd2(
        std::in_place, ObjectEditorBackEnd(), std::move(backEnd2Table));
    // The order matters: command 25 has to be refused while the grid is hidden, and command 24
    // then shows the grid so that the same command is accepted.
    EXPECT_FALSE(editor->ExecuteIfEnabled(25)) << "the grid's options need the grid shown";
    EXPECT_TRUE(editor->ExecuteIfEnabled(24));
    EXPECT_TRUE(editor->ExecuteIfEnabled(25));
    backEnd2.reset();
    EXPECT_TRUE(gridShown);
    EXPECT_TRUE(editor->SlideView->GridVisible);
    EXPECT_EQ(editor->SlideView->Grid.Cell, 40);
    Settle();
    Shot("editor-gestures-grid.png");

    // The slide as the project holds it.
    TIniObject* root =
        project->Slides->GetItem(0)->GetSection()->FindObject(u"Container");
    ASSERT_NE(root, nullptr);
    TIniObject* box = nullptr;
    // The mask command has added to the document as well, so the box is picked by its GUID and not
    // by its place among the root's children.
    for (TIniObject* o = root->GetFirstObject(); o; o = root->GetNextObject(o))
        if (TIniList::ReadString(o, u"GUID", u"") == guid.ToUnicode())
            box = o;
    ASSERT_NE(box, nullptr);
    TIniObject* key = box->GetFirstObject();  // its keyframe
    ASSERT_NE(key, nullptr);
    // Position and angle are read from the keyframe and not from the box node. The defaults equal
    // the unmoved and unrotated values, so a missing key fails the checks just as an unchanged one
    // does.
    const UnicodeString position = TIniList::ReadString(key, u"Position", u"0,0");
    EXPECT_NE(position, u"0,0") << "moved";
    const UnicodeString angle = TIniList::ReadString(key, u"Angle", u"0");
    EXPECT_NE(angle, u"0") << "rotated";
    auto stream = New<TMemoryStream>();
    ASSERT_TRUE(project->Document()->SaveToStream(stream.Get(), false));
    // The length comes from the stream, so the bytes need no closing zero. The whole text is
    // printed if one of the searches fails.
    const std::string text(reinterpret_cast<const char*>(stream->Data()), size_t(stream->GetSize()));
    EXPECT_NE(text.find(":MaskStencil"), std::string::npos) << text;
    EXPECT_NE(text.find("PresetedMask:1024:1024:1:"), std::string::npos) << text;
}

// The fill colour row's dialog over the editor, driven by xdotool from outside: a colour
// clicked in the dialog shows on the slide while the dialog is still open, and Escape puts the
// first colour back on the slide without an undo step. The box covers the slide, so its left
// edge shows beside the dialog.
TEST_F(XvfbEditorGestures, AColourTriedInItsDialogShowsOnTheSlide)
{
    test::TProgramEnv env;
    DrawFormsWith3D = true;
    // The job further down finds the dialog by the title Color Dialog, so the English texts are
    // loaded before the editor is built.
    LoadLanguageFiles(UTF8ToUnicode(std::string(KOV_TEST_DATA) + "/../../Data"), u"English");
    auto project = New<TKovProject>();
    // The stored colour has red in its lowest byte: Color1=255 is 0x0000FF in the document and
    // appears on the screen as 0xFF0000, which is what the pixel checks expect.
    ASSERT_TRUE(test::LoadIniText(
        project->Document(),
        "[Main]\nopt_scr_width=640\nopt_scr_height=360\n"
        "[Slide1]\nobject Container:Root\n$trackpos=0\nobject B:Box\nGUID={B}\nFitMode=None\n"
        "Size=640,360\nFillMode=Solid\nColor1=255\n"
        "object KeyPoint:KeyPoint\nTime=0\ngrps=30\nPosition=0,0\nend\nend\nend\n"
        "[Times]\nopt_slidescount=1\nopt_synchpos1=3000\n"));
    auto* undo = new TKovUndo(project.Get());
    Free(project->SetUndo(undo));
    undo->SaveState();
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({0, 0, 1100, 760});
    Form->SetCaption(u"KovEditorColourForm");
    auto* frame = new TKovObjectEditorFrame(Form->RootControl, 3, true);
    Free(frame);
    frame->Start(true, false);
    frame->SetBoundsRect({0, 0, 1100, 760});
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && frame->Ready;
    }));
    ASSERT_TRUE(frame->SetSlide(project.Get(), 0));
    TKovObjectEditor* editor = frame->Editor;
    ASSERT_TRUE(PumpUntil([&] { return editor->Shown && editor->SlideView->GetSlide(); }));
    editor->SetZoomText(u"Fit");
    ASSERT_TRUE(editor->ObjectsTree->SelectObject(test::Bytes("{B}")));
    // The list's change handler is called by hand after the selection made in code; the property
    // list must then hold exactly the one box, as the assert below demands.
    editor->ObjectsTree->List->Change(nullptr);
    editor->PropList->SelectTab(0);
    ASSERT_EQ(editor->PropList->Objects.size(), 1u);
    Settle();
    // The pixel is read from the display next, so outstanding painting is flushed and the events
    // it causes are worked off first.
    Form->FlushUpdates();
    Settle();

    // A point near the slide's left edge, half way down.
    const TRect slide = editor->SlideView->GetGeometry().SlideRect;
    // One twentieth of the slide's width in from its left edge: for a slide 800 pixels wide in the
    // view that is 40 pixels.
    const TPoint probe = editor->SlideView->ClientToScreen(
        slide.Left + slide.Width() / 20, (slide.Top + slide.Bottom) / 2);
    // Later screen checks compare with this measured colour and not with pure red, so a small
    // shift made by the drawing does not count as a change.
    const uint32_t first = ScreenPixel(probe);
    EXPECT_LE(ColourDistance(first, 0xFF0000), 24) << std::hex << first;

    // What the view's box shows at each preview.
    std::vector<uint32_t> previewed;
    // The editor's own handler is copied before it is replaced. The wrapper calls it first, so the
    // view already has the tried colour when the box is read; without that call the slide would
    // not follow the dialog.
    auto shows = editor->PropList->OnPreview;
    ASSERT_TRUE(shows);
    editor->PropList->OnPreview = [&](std::span<TKovObjectProps* const> o) {
        shows(o);
        if (auto* box = dynamic_cast<TKovBox*>(editor->SlideView->FindObjectByGUID(test::Bytes("{B}"))))
            previewed.push_back(box->DisplayColor1 & 0xFFFFFF);
    };
    // The row is taken by its position and must be the colour row, because its property is cast to
    // TOptionsProp_Color just below. A change to the order of the rows has to be followed here.
    TSimplePropHelper* row = editor->PropList->Rows[5].Get();
    ASSERT_TRUE(row->Visible && row->MainProp);
    TFrameControl* button = row->MainProp->GetEditor();
    TColorDlgHelper* swatch = dynamic_cast<TOptionsProp_Color*>(row->MainProp)->Swatch;
    ASSERT_TRUE(swatch && swatch->LivePreview);
    const int32_t states = undo->GetCurrentState();
    // While the dialog runs inside the pump below, a job clicks into its colour field, reads
    // the probe's pixel, photographs the screen and types Escape.
    const std::string pixelFile = "/tmp/kov_editor_colour_" + std::to_string(getpid()) + ".rgb";
    const char* dir = std::getenv("KOV_SCREENSHOT_DIR");
    // Without a screenshot folder the picture goes to the null device, so the shell command keeps
    // one form. The png: prefix in the job names the format where the path has no extension.
    const std::string shot = dir ? std::string(dir) + "/editor-colour-tried.png" : "/dev/null";
    const std::string crop = "1x1+" + std::to_string(probe.X) + "+" + std::to_string(probe.Y);
    // The job waits up to 20 seconds for the dialog's window, and the eval sets X, Y, WIDTH and
    // HEIGHT from its geometry. For a 400 by 300 window at (100, 50) the click lands at (160,
    // 230). The pixel must be read before Escape is typed, as Escape takes the colour back.
    const std::string job =
        "(id=$(timeout 20 xdotool search --sync --name '^Color Dialog$' | head -1); sleep 1; "
        "eval $(xdotool getwindowgeometry --shell $id); "
        "xdotool mousemove $((X + WIDTH * 15 / 100)) $((Y + HEIGHT * 60 / 100)) click 1; "
        "sleep 1; import -silent -window root -crop " + crop + " -depth 8 rgb:" + pixelFile +
        "; import -silent -window root png:" + shot + "; xdotool key Escape) >/dev/null 2>&1 &";
    // The trailing ampersand makes the shell return at once. The job has to be running before the
    // click opens the dialog, and the result tells only that it was started.
    ASSERT_EQ(std::system(job.c_str()), 0);
    Click(button->ClientToScreen(button->Width() / 2, button->Height() / 2));
    // Two previews are the least a full run gives, one for the clicked colour and one for the
    // return to the first. The dialog state must be back at zero too, so the checks do not run
    // while it is open.
    ASSERT_TRUE(PumpUntil([&] { return previewed.size() >= 2 && swatch->DialogState == 0; }, 600));
    uint8_t rgb[3] = {};
    FILE* f = std::fopen(pixelFile.c_str(), "rb");
    // The job writes this file, so a missing one means that it did not get as far as reading the
    // pixel.
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(rgb, 1, 3, f), 3u);
    std::fclose(f);
    std::remove(pixelFile.c_str());
    const uint32_t tried = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    EXPECT_GT(ColourDistance(tried, first), 40) << "the slide changed while the dialog was open";
    // Ties the display to the view: the colour on the screen has to be the one the box held at the
    // first preview, not just some other colour.
    EXPECT_LE(ColourDistance(tried, previewed.front()), 24)
        << std::hex << tried << " on the screen, " << previewed.front() << " in the view";
    EXPECT_LE(ColourDistance(previewed.back(), 0xFF0000), 2) << "Escape: the first colour";
    Settle();
    Form->FlushUpdates();
    Settle();
    EXPECT_LE(ColourDistance(ScreenPixel(probe), first), 8) << "and on the screen";
    EXPECT_EQ(undo->GetCurrentState(), states) << "no undo step";
    // The document still holds the stored form of the first colour, so the preview reached the
    // view without being left in the project.
    EXPECT_EQ(TIniList::ReadString(project->Slides->GetItem(0)->GetSection()->FindObject(u"Container")
                                       ->FindObject(u"B"), u"Color1", u""),
              u"255");
    Shot("editor-colour-cancelled.png");
    FreeLanguageFiles();
}

// The button wizard on screen in English: a click on its Hover tab shows the own check boxes;
// Cancel leaves the button's style as it was.
TEST_F(XvfbEditorGestures, ButtonWizardShowsItsStatesInEnglish)
{
    test::TProgramEnv env;
    LoadLanguageFiles(UTF8ToUnicode(std::string(KOV_TEST_DATA) + "/../../Data"), u"English");
    std::vector<std::string> missing;
    // Every text lookup passes through this function, which returns the usual text and notes keys
    // of the wizard's section that came back equal to their default. Empty defaults are passed
    // over, because there a found text and a missing one cannot be told apart.
    std::optional<test::TTranslationScope> texts(
        std::in_place, [&missing](const UnicodeString& section, const UnicodeString& key,
                                  const UnicodeString& def) {
            UnicodeString text = GetLangText(section, key, def);
            if (section == u"ButtonWizzardDialog" && !def.empty() && text == def)
                missing.push_back(UnicodeToUTF8(key));
            return text;
        });
    bool shown = false;
    // No tab has index -1, so the check for 1 also fails when the handler is not reached.
    int32_t stateAfterClick = -1;
    TObjectEditorBackEnd backEnd3Table;
    // Called in place of the wizard's modal run. The events are built here for the dialog's own
    // window, since Mouse and Click would send them to Form, which this test does not create.
    backEnd3Table.ButtonWizard = [&](TButtonGenerationDialog* d) {
        auto* form = static_cast<TDrawFormServices*>(d->Form);
        form->Show();
        const auto id = uint32_t(form->ServiceForm->Controller->ExistingHandle());
        shown = PumpUntil([&] {
            SDL_Window* w = SDL_GetWindowFromID(id);
            return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
        });
        Settle();
        Shot("button-wizard-normal.png");
        // Tabs count from zero, so this is the second one, and the state index after the click has
        // to be the same number.
        TFrameControl* tab = d->Panel->StateTabs->GetTab(1);
        const TPoint p = tab->ClientToScreen(tab->Width() / 2, tab->Height() / 2);
        const TPoint o = form->ServiceForm->ClientToScreen({0, 0});
        for (uint32_t type : {uint32_t(SDL_MOUSEMOTION), uint32_t(SDL_MOUSEBUTTONDOWN),
                              uint32_t(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            if (type == SDL_MOUSEMOTION) {
                e.motion.windowID = id;
                e.motion.x = p.X - o.X;
                e.motion.y = p.Y - o.Y;
            } else {
                e.button.windowID = id;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                e.button.clicks = 1;
                e.button.x = p.X - o.X;
                e.button.y = p.Y - o.Y;
            }
            SDL_PushEvent(&e);
            Settle();
        }
        stateAfterClick = d->Panel->GetStateIndex();
        Settle();
        Shot("button-wizard-hover.png");
        // False stands for Cancel, so RunButtonWizard returns false and the theme passed by
        // reference keeps its value.
        return false;
    };
    std::optional<TBackEndScope<TObjectEditorBackEnd>> backEnd3(
        std::in_place, ObjectEditorBackEnd(), std::move(backEnd3Table));
    UnicodeString theme = u"Default";
    EXPECT_FALSE(RunButtonWizard(nullptr, theme));
    backEnd3.reset();
    // The lookup function is taken out before the language files are released, as it reads its
    // texts through them.
    texts.reset();
    FreeLanguageFiles();
    EXPECT_TRUE(shown);
    EXPECT_EQ(stateAfterClick, 1) << "the click reached the Hover tab";
    EXPECT_EQ(theme, u"Default");
    // The message is evaluated only when the check fails, so missing[0] is not touched while the
    // list is empty.
    EXPECT_TRUE(missing.empty()) << "missing from English.ini: " << missing[0];
}

// The button wizard's preset browser on screen: Manage Preset opens the shipped presets with
// their rendered looks, the saved presets' entry opens the user's beside them, and a saved
// preset's delete button removes it from the user's file.
TEST_F(XvfbEditorGestures, ThePresetBrowserShowsTheLooksAndDeletesASavedPreset)
{
    test::TProgramEnv env;
    test::TTempFolder folder;
    // Both folders are global settings. They are kept here and put back right after the wizard has
    // run, before the first ASSERT on the results, so a failed check does not pass the test's
    // folders on to later tests.
    const UnicodeString savedBuiltin = ButtonPresetsBuiltinFolder;
    const UnicodeString savedUser = ButtonPresetsUserFolder;
    ButtonPresetsBuiltinFolder =
        UTF8ToUnicode(std::string(KOV_TEST_DATA) + "/../../Data/StylesAndTransitions/");
    std::filesystem::create_directories(folder.Path() / "ButtonThemes");
    // The stream is a temporary and closes at the end of this statement, so the preset file is
    // complete before the wizard reads it.
    std::ofstream(folder.Path() / "ButtonThemes" / "ButtonTheme.ini")
        << "object button:description\nValue={Name:\"Mine\",None:{FillColor:{Type:0,Color1:"
           "\"FF0000FF\"}}}\nend\n";
    ButtonPresetsUserFolder = UTF8ToUnicode(folder.Path().string() + "/");
    // A click on control of the window of services, by SDL events as the mouse gives them.
    auto clickOn = [this](TFormServices* services, TFrameControl* control) {
        auto* form = static_cast<TDrawFormServices*>(services);
        const auto id = uint32_t(form->ServiceForm->Controller->ExistingHandle());
        const TPoint p = control->ClientToScreen(control->Width() / 2, control->Height() / 2);
        const TPoint o = form->ServiceForm->ClientToScreen({0, 0});
        for (uint32_t type : {uint32_t(SDL_MOUSEMOTION), uint32_t(SDL_MOUSEBUTTONDOWN),
                              uint32_t(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            if (type == SDL_MOUSEMOTION) {
                e.motion.windowID = id;
                e.motion.x = p.X - o.X;
                e.motion.y = p.Y - o.Y;
            } else {
                e.button.windowID = id;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                e.button.clicks = 1;
                e.button.x = p.X - o.X;
                e.button.y = p.Y - o.Y;
            }
            SDL_PushEvent(&e);
            Settle();
        }
    };
    bool opened = false, sideList = false;
    // The starting values fail their checks if a step is not reached: left is -1 where 0 is
    // expected, and look equals row, which gives a colour distance of 0 where more than 40 is
    // needed.
    int32_t builtIn = 0, asked = 0, left = -1;
    uint32_t look = 0, row = 0;
    TObjectEditorBackEnd backEnd4Table;
    backEnd4Table.ButtonWizard = [&](TButtonGenerationDialog* d) {
        auto* form = static_cast<TDrawFormServices*>(d->Form);
        form->Show();
        PumpUntil([&] {
            SDL_Window* w =
                SDL_GetWindowFromID(uint32_t(form->ServiceForm->Controller->ExistingHandle()));
            return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
        });
        Settle();
        TButtonPresetManager* m = d->ButtonRow->Manager.Get();
        // Stands in for the question asked before a preset is deleted. It counts the calls, and
        // its answer 0 has to let the deletion go ahead, since the list and the file are expected
        // to lose the preset.
        m->Ask = [&asked](const UnicodeString&, const UnicodeString&,
                          const std::vector<UnicodeString>&) {
            ++asked;
            return 0;
        };
        clickOn(d->Form, d->ButtonRow->ManageButton);
        // The popup pointer may still be null after the click, so it is tested before it is asked
        // whether it is shown.
        opened = PumpUntil([&] { return m->Popup && m->Popup->IsShown(); });
        if (!opened)
            return false;
        Settle();
        FormServicesOf(m->Popup)->FlushUpdates();
        Settle();
        Shot("button-presets.png");
        // The first shipped preset's look against its row's background at the far right.
        TButtonListItem* first = nullptr;
        // Entries of other kinds are skipped by the cast, so the count covers preset items alone,
        // and the first of them is kept for the colour check.
        for (int32_t i = 0; i < m->GetMainList()->GetCount(); ++i)
            if (auto* item = dynamic_cast<TButtonListItem*>(m->GetMainList()->GetItem(i))) {
                ++builtIn;
                first = first ? first : item;
            }
        if (first && first->Thumbnail) {
            look = ScreenPixel(first->Thumbnail->ClientToScreen(first->Thumbnail->Width() / 2,
                                                                first->Thumbnail->Height() / 2));
            // Four pixels in from the right edge the row shows its plain background, against which
            // the middle of the thumbnail has to stand out.
            row = ScreenPixel(first->ClientToScreen(first->Width() - 4, first->Height() / 2));
        }
        clickOn(FormServicesOf(m->Popup), m->GetMainList()->GetItem(0));
        sideList = PumpUntil([&] { return m->SubListShown(); });
        if (sideList) {
            Settle();
            FormServicesOf(m->Popup)->FlushUpdates();
            Settle();
            Shot("button-presets-saved.png");
            auto* mine = dynamic_cast<TButtonListItem*>(m->GetSubList()->GetItem(0));
            if (mine && mine->DeleteButton)
                clickOn(FormServicesOf(m->Popup), mine->DeleteButton);
            // Waits for the question and not for a fixed time. If the delete button was missing
            // the wait runs out, and the check for one question fails later.
            PumpUntil([&] { return asked > 0; });
            left = d->PresetLists[1]->GetCount();
        }
        // The popup is closed before the handler returns and the wizard ends, unless one of the
        // clicks has closed it already.
        if (m->Popup->IsShown())
            m->Popup->Close();
        return false;
    };
    std::optional<TBackEndScope<TObjectEditorBackEnd>> backEnd4(
        std::in_place, ObjectEditorBackEnd(), std::move(backEnd4Table));
    UnicodeString theme = u"Default";
    EXPECT_FALSE(RunButtonWizard(nullptr, theme));
    backEnd4.reset();
    std::ifstream in(folder.Path() / "ButtonThemes" / "ButtonTheme.ini");
    const std::string userFile{std::istreambuf_iterator<char>(in), {}};
    ButtonPresetsBuiltinFolder = savedBuiltin;
    ButtonPresetsUserFolder = savedUser;
    ASSERT_TRUE(opened) << "Manage Preset opened no popup";
    EXPECT_GT(builtIn, 0) << "the shipped presets are listed";
    EXPECT_GT(ColourDistance(look, row), 40)
        << std::hex << "the look " << look << " on a row of " << row;
    ASSERT_TRUE(sideList) << "the saved presets' entry opened no side list";
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(userFile.find("Mine"), std::string::npos) << userFile;
}

// The chroma-key dialog on screen over a green video: its player is made for the video (its
// length known) and, paused, shows the frame at the opening time, a picked green is written at once and shown in the swatch, and Cancel puts
// the opened key back.
TEST_F(XvfbEditorGestures, ChromaKeyDialogShowsTheVideoAndCancelRestoresTheKey)
{
    test::TProgramEnv env;
    DrawFormsWith3D = true;  // the dialog's player draws through the GL drawer
    // The player's engine reads and draws the video as the program's does.
    static const bool started = [] {
        StartModules(MediaModuleSteps());
        StartModules(SceneModuleSteps());
        StartModules(ShowModuleSteps());
        // The objects seam as both programs' wiring installs it: the video object plays its
        // clip through the scene.
        ObjectsSeam().Install({.CreateMaskObject = &CreateMaskObject,
                               .ReadButtonTheme = &ReadButtonTheme,
                               .DrawShadow = &DrawSlideObjectShadow,
                               .OpenVideoClip = &OpenSlideVideoClip,
                               .MissingVideoImage = &MissingSlideVideoImage});
        return true;
    }();
    (void)started;
    LoadLanguageFiles(UTF8ToUnicode(std::string(KOV_TEST_DATA) + "/../../Data"), u"English");
    // The test picture sits in the middle: (160 - 64) / 2 = 48 and (90 - 36) / 2 = 27. It covers
    // columns 48 to 111, so a point at a tenth of the width, column 16, is plain green, which
    // ffmpeg defines as 0x008000.
    const std::u16string video = test::MediaFixture(
        "green.mp4", "ffmpeg -nostdin -y -f lavfi -i color=c=green:size=160x90:rate=10:d=2 "
                     "-f lavfi -i testsrc=size=64x36:rate=10:d=2 -filter_complex overlay=48:27 "
                     "-c:v mpeg4 {out}");
    auto project = New<TKovProject>();
    ASSERT_TRUE(test::LoadIniText(project->Document(),
                                  "[Slide1]\nobject V:Video\nFileName=" +
                                      UnicodeToUTF8(video) +
                                      "\nChromakey2=0.5,0,0\nChromaDelta=0.1\nend\n"));
    TIniObject* node = TIniFile::FindSection(project->Document(), u"Slide1")->FindObject(u"V");
    bool shown = false;
    std::string afterPick;
    // If no pixel is read this value measures as white, 255 away from the green, so the check
    // cannot pass by accident.
    uint32_t videoPixel = 0xFFFFFFFF;
    TObjectEditorBackEnd backEnd5Table;
    backEnd5Table.ChromakeyDialogViewer = true;  // the dialog on screen with its viewer
    backEnd5Table.ChromakeyDialog = [&](TChromakeyComponent* d) {
        auto* form = static_cast<TDrawFormServices*>(FormServicesOf(d));
        form->Show();
        const auto id = uint32_t(form->ServiceForm->Controller->ExistingHandle());
        shown = PumpUntil([&] {
            SDL_Window* w = SDL_GetWindowFromID(id);
            return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
        });
        EXPECT_NE(d->Viewer, nullptr);
        EXPECT_GT(d->Duration, 1000) << "the video's length known";
        // Gives the player at least a second, 20 rounds of 50 milliseconds, to bring its frame to
        // the screen, with events worked off in every round.
        for (int i = 0; i < 20; ++i) {
            Settle(10);
            SDL_Delay(50);
        }
        Shot("chromakey-dialog.png");
        // Left of the test picture in the middle the frame is the video's plain green.
        if (d->Viewer)
            videoPixel = ScreenPixel(d->Viewer->ClientToScreen(d->Viewer->Width() / 10,
                                                               d->Viewer->Height() / 2));
        // The green channel 0x80 is 128 of 255, about 0.502, and is written to the node as 0.5, so
        // the key becomes 0,0.5,0.
        d->SetKeyColor(0x008000);
        // Read while the dialog is still running, because the cancel that follows writes the
        // opened key over it.
        afterPick = UnicodeToUTF8(TIniList::ReadString(node, u"Chromakey2", u""));
        Settle();
        Shot("chromakey-dialog-picked.png");
        return false;
    };
    std::optional<TBackEndScope<TObjectEditorBackEnd>> backEnd5(
        std::in_place, ObjectEditorBackEnd(), std::move(backEnd5Table));
    int32_t reports = 0;
    // The dialog works on the node itself, so the callback reports twice: once when the pick is
    // written and once when the cancel puts 0.5,0,0 back.
    EXPECT_FALSE(ShowChromakeyDialog(nullptr, node, project.Get(), 1000,
                                     [&reports](TChromakeyComponent*) { ++reports; }, nullptr));
    backEnd5.reset();
    FreeLanguageFiles();
    EXPECT_TRUE(shown);
    EXPECT_LE(ColourDistance(videoPixel, 0x008000), 24)
        << "the paused video's frame drawn, not " << std::hex << videoPixel;
    EXPECT_EQ(afterPick, "0,0.5,0");
    EXPECT_EQ(reports, 2) << "the pick and the cancel";
    EXPECT_EQ(TIniList::ReadString(node, u"Chromakey2", u""), u"0.5,0,0");
}

}  // namespace
}  // namespace kov
