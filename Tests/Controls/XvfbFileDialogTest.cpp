// The open dialog under a real X server (RunOnXvfb.sh), run by Execute over a form with input
// pushed as SDL events from inside its modal loop: a double click enters a folder, Down, Down
// and Enter choose its second file, and a screenshot region of the current row shows the
// gradient bar's colours. Runs only where the test command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR
// keeps a screenshot as a PNG file.
#include "GuiTestUtil.h"
#include "GuiBackEndScopes.h"
#include "OsText.h"
#include "qxControlStyles.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxFrameControlStyles.h"
#include "qxFrameDialogs.h"
#include "qxFrameListThemeEx.h"
#include "qxInputTypes.h"
#include "qxStrings.h"
#include "winXPFileDialogs.h"
#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kov {
namespace {

namespace fs = std::filesystem;

// Filled in by the allocator hook in SetUp and read by the script, because Execute does not return
// until the dialog has ended. It is null until a kind 3 form exists, and TearDown clears it for
// the next test.
TFormServices* GDialogServices = nullptr;
// The hook is a lambda without captures, so it reaches the real allocator through this global.
// SetUp must read it before installing the hook, as the hook calls it for each form.
TFormServicesAllocator GSavedAllocator = nullptr;

class XvfbFileDialog : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        // A global switch that outlives the test, which is why TearDown sets it back to true.
        DrawFormsWith3D = false;
        // Remembers the dialog's form (kind 3) as it is made.
        GSavedAllocator = DrawBackEnd().FormServices;
        test::BeginFormServices([](uint8_t kind, TColor32 color) {
            TFormServices* s = GSavedAllocator(kind, color);
            if (kind == 3)
                GDialogServices = s;
            return s;
        });
    }
    void TearDown() override
    {
        // googletest calls TearDown even after SetUp has skipped. In that case the base SetUp
        // never ran and no hook was installed, so there is nothing to undo.
        if (!test::OnXvfb())
            return;
        test::EndFormServices();
        GDialogServices = nullptr;
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    // The id that routes an event to this form's window. The cast is unchecked, so s must be a
    // TDrawFormServices whose window already exists.
    static uint32_t WindowId(TFormServices* s)
    {
        return uint32_t(static_cast<TDrawFormServices*>(s)->ServiceForm->Controller->ExistingHandle());
    }
    static void Push(SDL_Event e) { SDL_PushEvent(&e); }
    // Takes x and y in the window's client coordinates. SDL normally counts clicks itself, so a
    // pushed event has to state the count: 1 for a single press, 2 for the second press of a
    // double click.
    static void Button(TFormServices* s, bool down, int32_t x, int32_t y, int clicks)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = WindowId(s);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = uint8_t(clicks);
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    // Queues the press and then the release of one key. No text event goes with them, so this
    // suits navigation keys and not typing.
    static void Key(TFormServices* s, SDL_Keycode key)
    {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = WindowId(s);
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = key;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
            Push(e);
        }
    }
    // The screen's pixels in r (0xRRGGBB), read by ImageMagick's import.
    static std::vector<uint32_t> GrabRegion(const TRect& r)
    {
        const std::string file = (fs::temp_directory_path() / "kov-filedialog-row.rgb").string();
        // ImageMagick's geometry is width x height + left + top: the rectangle {100, 50, 400, 70}
        // becomes 300x20+100+50. The rgb: format at depth 8 writes three bytes a pixel with no
        // header.
        const std::string cmd = "import -silent -window root -crop " +
                                std::to_string(r.Right - r.Left) + "x" +
                                std::to_string(r.Bottom - r.Top) + "+" + std::to_string(r.Left) +
                                "+" + std::to_string(r.Top) + " -depth 8 rgb:" + file;
        std::vector<uint32_t> px;
        // A failed grab gives an empty vector, which the test's size check then reports.
        if (std::system(cmd.c_str()) != 0)
            return px;
        std::ifstream in(file, std::ios::binary);
        unsigned char c[3];
        while (in.read(reinterpret_cast<char*>(c), 3))
            px.push_back(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
        std::remove(file.c_str());
        return px;
    }
};

TEST_F(XvfbFileDialog, DoubleClickEntersAFolderAndDownDownEnterChoosesTheSecondFile)
{
    test::TTempFolder tmp;
    fs::create_directory(tmp.Path() / "pics");
    // Sorted by name these are one, three, two, so the second row, index 1, is three.txt.
    for (const char* n : {"one.txt", "three.txt", "two.txt"})
        std::ofstream(tmp.Path() / "pics" / n) << n;
    std::ofstream(tmp.Path() / "top.txt") << "top";

    auto* owner = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    owner->SetBoundsRect({40, 40, 600, 500});
    owner->SetCaption(u"KovDialogOwner");
    owner->Show();

    // The script runs inside Execute's modal loop, one step per posted call.
    int32_t step = 0, ticks = 0;
    std::vector<uint32_t> row;
    TRect rowRect{};
    TFileDialogForm* form = nullptr;
    // Captures the test's locals by reference, which works because they outlive Execute. Each turn
    // does at most one step and posts itself again; the last step and the timeout return without
    // posting, so the chain ends there.
    std::function<void()> tick = [&] {
        ++ticks;
        TFormServices* s = GDialogServices;
        if (s && !form && s->RootControl)
            for (int32_t i = 0; i < s->RootControl->ChildCount() && !form; ++i)
                form = dynamic_cast<TFileDialogForm*>(s->RootControl->GetChild(i));
        auto* ds = static_cast<TDrawFormServices*>(s);
        // Waits for a first repaint as well as visibility, so that the rows have been laid out
        // before their screen positions are used.
        const bool shown = ds && ds->ServiceForm && ds->ServiceForm->Visible &&
                           ds->ServiceForm->RepaintCount > 0;
        // With at least 5 ms a turn this allows 15 seconds or more. Closing the dialog lets
        // Execute return, and the check that step is 4 then fails.
        if (ticks > 3000) {  // a stuck script ends the dialog rather than the test run
            if (s)
                s->Close(false);
            return;
        }
        if (step == 0 && shown && form) {
            // Blocks until the X server has given the dialog the focus; the colours checked at the
            // end are those of a focused list.
            std::system("xdotool search --sync --name '^Open$' windowfocus --sync");
            // Rows report screen positions but SDL mouse events carry window positions, so the
            // client origin is subtracted: a row at (160, 130) in a window at (100, 50) is clicked
            // at (60, 80).
            const TPoint o = ds->ServiceForm->ClientToScreen({0, 0});
            const TPoint p = form->List->Rows->ClientToScreen(20, form->List->Rows->RowHeight() / 2);
            Button(s, true, p.X - o.X, p.Y - o.Y, 1);
            Button(s, false, p.X - o.X, p.Y - o.Y, 1);
            Button(s, true, p.X - o.X, p.Y - o.Y, 2);
            Button(s, false, p.X - o.X, p.Y - o.Y, 2);
            step = 1;
        } else if (step == 1 && form && form->Folder() == FromOsText((tmp.Path() / "pics").string())) {
            Key(s, SDLK_DOWN);
            Key(s, SDLK_DOWN);
            step = 2;
        } else if (step == 2 && form && form->List->Current == 1) {
            step = 3;
            // Restarts the count, so step 3 runs its grab on the eleventh turn from here, at 2011.
            // With 20 ms a turn that leaves about 220 ms for painting.
            ticks = 2000;  // a few more turns for the repaint
        } else if (step == 3 && ticks > 2010) {
            // Row 0 covers 0 to h in the unscrolled list, so the current row, index 1, starts at y
            // = h.
            const int32_t h = form->List->Rows->RowHeight();
            const TPoint a = form->List->Rows->ClientToScreen(0, h);
            rowRect = {a.X, a.Y, a.X + form->List->Rows->Width(), a.Y + h};
            row = GrabRegion(rowRect);
            if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
                std::system(("import -silent -window root " + std::string(dir) +
                             "/filedialog.png").c_str());
            // Sent after the grab, since Enter closes the dialog and takes the row off the screen.
            Key(s, SDLK_RETURN);
            step = 4;
            return;
        }
        SDL_Delay(step == 3 ? 20 : 5);
        Post(tick);
    };
    // Must be posted before Execute, which blocks; the modal loop makes the first call.
    Post(tick);

    TRef<TFrameFormOpenDialog> d = NewOpenDialog(owner);
    d->InitialDir = FromOsText(tmp.Path().string());
    const bool chosen = d->Execute();
    ASSERT_EQ(step, 4) << "the script did not run through";
    ASSERT_TRUE(chosen);
    EXPECT_EQ(d->FileName, FromOsText((tmp.Path() / "pics/three.txt").string()));

    // The current row of a focused list: the bar from light to deeper blue, outlined.
    ASSERT_EQ(int32_t(row.size()), (rowRect.Right - rowRect.Left) * (rowRect.Bottom - rowRect.Top));
    auto styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    auto theme = New<TMyListTheme>(styles.Get());
    const int32_t w = rowRect.Right - rowRect.Left, h = rowRect.Bottom - rowRect.Top;
    const int32_t x = w - 20;  // right of any text
    auto rgb = [](TColor32 c) { return c & 0xFFFFFFu; };
    // Allows each channel to differ by 6, as the sampled lines lie a little way into the gradient
    // and not at its ends.
    auto near = [](uint32_t a, uint32_t b) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(int(a >> (8 * k) & 0xFF) - int(b >> (8 * k) & 0xFF)) > 6)
                return false;
        return true;
    };
    const uint32_t top = row[size_t(2 * w + x)], bottom = row[size_t((h - 3) * w + x)];
    EXPECT_TRUE(near(top, rgb(theme->HighlightColor(220, 235, 252, true, true))))
        << std::hex << top;
    EXPECT_TRUE(near(bottom, rgb(theme->HighlightColor(194, 220, 252, true, true))))
        << std::hex << bottom;
    EXPECT_TRUE(near(row[size_t(x)], rgb(theme->HighlightColor(125, 162, 206, true, true))))
        << "the dark top edge " << std::hex << row[size_t(x)];
    Free(owner);
}

}  // namespace
}  // namespace kov
