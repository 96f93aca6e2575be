// Framed edits under a real X server (RunOnXvfb.sh), input pushed as SDL events through the
// whole routing: typed text with umlauts and a surrogate pair arrives whole, Ctrl+A, Ctrl+C and
// Ctrl+V copy it into a second field, a drag and Shift+Left select, Ctrl+Z undoes the paste,
// and the screen shows the selection colour and the inverted caret column; letters the layout
// lacks, typed by xdotool through a spare key, arrive as themselves however late the window
// reads them. Runs only where the test command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps the
// screenshot as a PNG.
#include "ControlLibTestUtil.h"
#include "GuiTestUtil.h"
#include "SysLock.h"
#include "UiDriver.h"
#include "qxDrawFormServices.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxStdFrameEdit.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kov {
namespace {

class XvfbEdit : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        SetManualTime(false);
        Free(Form);
        Pump();
        test::GuiAppTest::TearDown();
    }
    void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
    }
    void KeyWith(SDL_Keycode sym, uint16_t mod)
    {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = test::TUiDriver::WindowOf(Form);
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = sym;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
            e.key.keysym.mod = mod;
            SDL_PushEvent(&e);
        }
        Settle();
    }
    // The centre of character index i of edit's editor, in the form's client coordinates.
    TPoint CharPoint(TFrameEdit* edit, int32_t i)
    {
        TFrameEditText* e = edit->Editor;
        const int32_t x = (e->Store->CaretX(i + 1) + e->Store->CaretX(i + 2)) / 2 - e->ScrollX;
        const TPoint s = e->ClientToScreen(x, e->Height() / 2);
        const TPoint o = Form->RootControl->ClientToScreen(0, 0);
        return {s.X - o.X, s.Y - o.Y};
    }
    // Shows the form under caption and waits until it has the keyboard.
    void ShowFocused(const char* caption)
    {
        Form->SetCaption(UTF8ToUnicode(caption));
        Form->Show();
        ASSERT_TRUE(PumpUntil([&] {
            SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Form));
            return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
        }));
        const std::string focus =
            std::string("xdotool search --sync --name ") + caption + " windowfocus --sync";
        ASSERT_EQ(std::system(focus.c_str()), 0);
        ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    }
    TDrawFormServices* Form = nullptr;
};

TEST_F(XvfbEdit, TypedTextArrivesWholeCopiesAcrossAndShowsSelectionAndCaret)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({40, 40, 400, 220});
    TFrameEdit* a = CreateFrameEdit(Form->RootControl->CreateChildFrame());
    a->SetBoundsRect({10, 10, 330, 10});
    TFrameEdit* b = CreateFrameEdit(Form->RootControl->CreateChildFrame());
    b->SetBoundsRect({10, 60, 330, 60});
    // For the eye: a spin field, a drop-down field and a disabled one below.
    TFrameEdit* spin = CreateFrameEdit(Form->RootControl->CreateChildFrame());
    spin->SetButtonKind(ebSpin);
    spin->SetBoundsRect({10, 100, 110, 100});
    spin->SetText(u"42");
    TFrameEdit* drop = CreateFrameEdit(Form->RootControl->CreateChildFrame());
    drop->SetButtonKind(ebDropDown);
    drop->SetBoundsRect({120, 100, 230, 100});
    drop->SetText(u"Normal");
    TFrameEdit* off = CreateFrameEdit(Form->RootControl->CreateChildFrame());
    off->SetButtonKind(ebDropDown);
    off->SetBoundsRect({240, 100, 330, 100});
    off->SetText(u"Disabled");
    off->SetEnabled(false);
    ASSERT_NO_FATAL_FAILURE(ShowFocused("KovEditFields"));

    test::TUiDriver::Click(test::TUiDriver::WindowOf(Form), 40, 22);
    ASSERT_TRUE(PumpUntil([&] { return a->Editor->Focused(); }));
    test::TUiDriver::Type(test::TUiDriver::WindowOf(Form), "Grüße 😀");
    const UnicodeString typed = u"Grüße \U0001F600";
    ASSERT_TRUE(PumpUntil([&] { return a->GetText() == typed; })) << "a surrogate pair too";
    EXPECT_EQ(a->Editor->Caret, int32_t(typed.size()));

    test::TUiDriver::Drag(test::TUiDriver::WindowOf(Form), CharPoint(a, 1), CharPoint(a, 3));
    Settle();
    EXPECT_EQ(a->Editor->Anchor, 1) << "a drag selects";
    EXPECT_EQ(a->Editor->Caret, 3) << "the middle of a character: ties go left";

    KeyWith(SDLK_a, KMOD_LCTRL);
    KeyWith(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(a->Editor->GetSelText(), typed);
    test::TUiDriver::Click(test::TUiDriver::WindowOf(Form), 40, 72);
    ASSERT_TRUE(PumpUntil([&] { return b->Editor->Focused(); }));
    KeyWith(SDLK_v, KMOD_LCTRL);
    ASSERT_TRUE(PumpUntil([&] { return b->GetText() == typed; }));
    for (int i = 0; i < 3; ++i)
        KeyWith(SDLK_LEFT, KMOD_LSHIFT);
    const int32_t n = int32_t(typed.size());
    EXPECT_EQ(b->Editor->Caret, n - 3);
    EXPECT_EQ(b->Editor->Anchor, n);

    // Hold the blink in its visible phase and paint.
    SetManualTime(true);
    b->Editor->UpdateCaret();
    Form->FlushUpdates();
    Settle();
    const std::string shot = "/tmp/kov_edit_shot.rgb";
    ASSERT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + shot).c_str()), 0);
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/edits.png").c_str());
    std::ifstream in(shot, std::ios::binary);
    const std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
    std::remove(shot.c_str());
    const int screenWidth = 640;  // "-screen 0 640x480x24"
    ASSERT_GE(rgb.size(), size_t(screenWidth * 480 * 3));
    auto at = [&](TPoint p) {
        const uint8_t* px = &rgb[size_t((p.Y * screenWidth + p.X) * 3)];
        return (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
    };
    TFrameEditText* e = b->Editor;
    TControlStyles* styles = e->GetStyles();
    const int32_t xa = e->Store->CaretX(n - 3 + 1), xb = e->Store->CaretX(n + 1);
    // The top row of the line: above the glyphs, inside the selection and the caret.
    const TPoint sel = e->ClientToScreen((xa + xb) / 2, 0);
    EXPECT_EQ(at(sel), styles->SelFone & 0xFFFFFF) << "selection colour";
    const TPoint caret = e->ClientToScreen(e->CaretPixel, 0);
    EXPECT_EQ(at(caret), ~e->Color & 0xFFFFFF) << "the caret column inverts the background";
    const TPoint beside = e->ClientToScreen(2, 0);
    EXPECT_EQ(at(beside), styles->TxtFone & 0xFFFFFF) << "the field's own background";
    SetManualTime(false);

    KeyWith(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(b->GetText(), u"") << "Ctrl+Z takes the paste back";
    KeyWith(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT);
    EXPECT_EQ(b->GetText(), typed) << "Ctrl+Shift+Z redoes it";
}

// Letters the keyboard's layout lacks, typed by a tool as a user's input method or on-screen
// keyboard would: xdotool maps each to a spare key for its press alone and maps the key back,
// then to the next letter. The window reads the presses as they come, or late as a busy window
// does, when the key is long mapped to a later letter or to nothing: each letter arrives as
// itself, capitals and runs of the same letter too, at xdotool's default pace and slower.
TEST_F(XvfbEdit, LettersTypedThroughASpareKeyArriveAsThemselves)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({40, 40, 600, 120});
    TFrameEdit* a = CreateFrameEdit(Form->RootControl->CreateChildFrame());
    a->SetBoundsRect({10, 10, 530, 10});
    ASSERT_NO_FATAL_FAILURE(ShowFocused("KovSpareKeys"));
    test::TUiDriver::Click(test::TUiDriver::WindowOf(Form), 40, 22);
    ASSERT_TRUE(PumpUntil([&] { return a->Editor->Focused(); }));
    // Every letter of the run through the spare key, back to back.
    const std::string run = "Ελληνικά–øüΑλφάβητοøΩμέγα–üψχφυτσρπξνμλκ";
    ASSERT_EQ(UTF8ToUnicode(run).size(), 40u);
    struct TCase {
        std::string Text;
        int DelayMs;
        int ReadMs;
    };
    const TCase cases[] = {
        {"Herbst über Søby – Ελληνικά 日本", 12, 0},
        {"Herbst über Søby – Ελληνικά 日本", 80, 0},
        {"Herbst über Søby – Ελληνικά 日本", 12, 150},
        {run, 12, 0},
        {run, 12, 60},
        {run, 80, 250},
        {"Łódź, 😀 " + run, 0, 40},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text + " at " + std::to_string(c.DelayMs) + " ms, read every " +
                     std::to_string(c.ReadMs) + " ms");
        a->SetText(u"");
        ASSERT_TRUE(TypeWithXdotool(c.Text, c.DelayMs, c.ReadMs));
        const UnicodeString typed = UTF8ToUnicode(c.Text);
        EXPECT_TRUE(PumpUntil([&] { return a->GetText() == typed; }, 50))
            << UnicodeToUTF8(a->GetText());
    }
}

}  // namespace
}  // namespace kov
