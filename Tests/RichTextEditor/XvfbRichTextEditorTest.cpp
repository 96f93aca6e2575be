// The rich text editor dialog in a real window under Xvfb (RunOnXvfb.sh), input pushed as SDL
// events through the whole routing: typed text, Ctrl+A and Ctrl+B give bold runs, and the
// screen shows the selection tint over the page colour at the selected characters, and RTF
// that another program (xclip) offers on the X clipboard pastes with its face and colour. Runs only
// where the test command set KOV_XVFB_TEST. A face picked from the font list in its own popup
// window gives the focus back to the text; KOV_SCREENSHOT_DIR keeps the screenshot as a PNG.
#include "GuiTestUtil.h"
#include "RichEditTestUtil.h"
#include "UiDriver.h"
#include "qxComboFontHelper.h"
#include "qxDrawFormServices.h"
#include "qxFrameEdit.h"
#include "qxPopupForm.h"
#include "qxFrameRichText.h"
#include "qxFrameRichTextEditor.h"
#include "qxRichTextEditorFrame.h"
#include "qxStdFrameControls.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kov {
namespace {

class XvfbRichTextEditor : public test::GuiAppTest {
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
        Free(Form);
        Pump();
        test::GuiAppTest::TearDown();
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
    // The screen as RGB rows of the 1024-pixel-wide server.
    static std::vector<uint8_t> Screen()
    {
        const std::string shot = "/tmp/kov_richtext_screen.rgb";
        if (std::system(("import -silent -window root -depth 8 rgb:" + shot).c_str()) != 0)
            return {};
        std::ifstream in(shot, std::ios::binary);
        std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        std::remove(shot.c_str());
        return rgb;
    }
    TDrawFormServices* Form = nullptr;
};

TEST_F(XvfbRichTextEditor, TypingBoldAndTheSelectionTint)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(4, false));
    Form->SetBoundsRect({20, 20, 1000, 700});
    Form->SetCaption(u"KovRichTextEditor");
    auto* dialog = new TRichTextEditorFrame(Form->RootControl, true);
    dialog->Start(true, true);
    Free(dialog);
    dialog->SetTextWidth(600, 300);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Form));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovRichTextEditor windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    TFrameRichText* view = dialog->View;
    {
        const TPoint s = view->ClientToScreen(20, 20);
        const TPoint o = Form->RootControl->ClientToScreen(0, 0);
        test::TUiDriver::Click(test::TUiDriver::WindowOf(Form), s.X - o.X, s.Y - o.Y);
    }
    ASSERT_TRUE(PumpUntil([&] { return view->Focused(); }));
    test::TUiDriver::Type(test::TUiDriver::WindowOf(Form), "Hello world");
    ASSERT_TRUE(PumpUntil(
        [&] { return richedit::test::PlainText(view->Store.Get()) == "Hello world"; }));
    KeyWith(SDLK_a, KMOD_LCTRL);
    KeyWith(SDLK_b, KMOD_LCTRL);
    EXPECT_EQ(richedit::test::Dump(view->Store.Get()), "<Arial 24 B #FFFFFF>Hello world");
    EXPECT_TRUE(dialog->BoldButton->GetDown());
    // Select "world" only: its characters are tinted, "Hello" is not.
    view->Store->SetSelection({6, 0}, {11, 0});
    dialog->Editor->SyncSelection();
    Form->FlushUpdates();
    Settle();
    const std::string shot = "/tmp/kov_richtext_shot.rgb";
    ASSERT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + shot).c_str()), 0);
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/richtext.png").c_str());
    std::ifstream in(shot, std::ios::binary);
    const std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
    std::remove(shot.c_str());
    const int screenWidth = 1024;
    ASSERT_GE(rgb.size(), size_t(screenWidth * 768 * 3));
    auto at = [&](TPoint p) {
        const uint8_t* px = &rgb[size_t((p.Y * screenWidth + p.X) * 3)];
        return std::vector<int>{px[0], px[1], px[2]};
    };
    const auto* block = static_cast<TFrameTextBlock*>(view->Store->GetBlock(0));
    ASSERT_FALSE(block->Lines.empty());
    const RichTextStore::TTextBlockLine& line = block->Lines[0];
    // The top row of the line lies above the glyphs: page colour or tint only.
    const int32_t top = line.Baseline - line.LineAscent;
    int32_t xWorld = 0, y = 0, xEnd = 0;
    view->Store->CaretPoint({6, 0}, xWorld, y);
    view->Store->CaretPoint({11, 0}, xEnd, y);
    const TPoint page = view->ClientToScreen(xEnd + 20, top + 1);
    const TPoint tinted = view->ClientToScreen((xWorld + xEnd) / 2, top + 1);
    const TPoint plain = view->ClientToScreen(xWorld / 4, top + 1);
    const std::vector<int> p = at(page), t = at(tinted);
    EXPECT_EQ(at(plain), p) << "unselected text keeps the page colour above its glyphs";
    const int tint[3] = {100, 100, 255};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(t[size_t(k)], (tint[k] * 128 + p[size_t(k)] * 127) / 255, 2) << k;

    // Another program offers RTF on the X clipboard: Ctrl+V inserts runs of its face and colour.
    const std::string rtf = std::string(KOV_TEST_DATA) + "/RichText/Pasted.rtf";
    ASSERT_EQ(std::system(("xclip -selection clipboard -t text/rtf -loops 1 -i " + rtf).c_str()), 0);
    KeyWith(SDLK_END, KMOD_LCTRL);
    KeyWith(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(richedit::test::Dump(view->Store.Get()),
              "<Arial 24 B #FFFFFF>Hello world<DejaVu Serif 20 #00C800>Pasted|");
}

// Letters the layout lacks, typed by xdotool through a spare key it maps for each press, arrive
// in the text as themselves: while the editor lays out each letter it is slow to read the next
// press, by when the key is mapped to a later letter or to nothing.
TEST_F(XvfbRichTextEditor, LettersTypedThroughASpareKeyArriveAsThemselves)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(4, false));
    Form->SetBoundsRect({20, 20, 1000, 700});
    Form->SetCaption(u"KovRichTextEditor");
    auto* dialog = new TRichTextEditorFrame(Form->RootControl, true);
    dialog->Start(true, true);
    Free(dialog);
    dialog->SetTextWidth(900, 300);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Form));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovRichTextEditor windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    TFrameRichText* view = dialog->View;
    {
        const TPoint s = view->ClientToScreen(20, 20);
        const TPoint o = Form->RootControl->ClientToScreen(0, 0);
        test::TUiDriver::Click(test::TUiDriver::WindowOf(Form), s.X - o.X, s.Y - o.Y);
    }
    ASSERT_TRUE(PumpUntil([&] { return view->Focused(); }));
    const std::string said = "Herbst über Søby – Ελληνικά 日本";
    const std::string run = "Ελληνικά–øüΑλφάβητοøΩμέγα–üψχφυτσρπξνμλκ";  // 40 letters
    ASSERT_TRUE(TypeWithXdotool(said, 12, 0));
    ASSERT_TRUE(TypeWithXdotool(run, 12, 60));
    ASSERT_TRUE(TypeWithXdotool(run, 80, 0));
    const std::string typed = said + run + run;
    EXPECT_TRUE(PumpUntil(
        [&] { return richedit::test::PlainText(view->Store.Get()) == typed; }, 50))
        << richedit::test::PlainText(view->Store.Get());
}

TEST_F(XvfbRichTextEditor, AFacePickedFromTheListReturnsTheFocusToTheText)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(4, false));
    Form->SetBoundsRect({20, 20, 1000, 700});
    Form->SetCaption(u"KovRichTextEditor");
    auto* dialog = new TRichTextEditorFrame(Form->RootControl, true);
    dialog->Start(true, true);
    Free(dialog);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Form));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovRichTextEditor windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    const uint32_t win = test::TUiDriver::WindowOf(Form);
    TFrameEdit* faces = dialog->FontNameEdit;
    TFontComboHelper* helper = AttachFontComboToEdit(faces);  // the dialog's own
    ASSERT_TRUE(helper);
    // A press on the edit's drop-down button opens the list.
    const TPoint o = Form->RootControl->ClientToScreen(0, 0);
    const TPoint b = faces->ClientToScreen(faces->Width() - 6, faces->Height() / 2);
    test::TUiDriver::Move(win, b.X - o.X, b.Y - o.Y);
    Settle();
    test::TUiDriver::Click(win, b.X - o.X, b.Y - o.Y);
    ASSERT_TRUE(PumpUntil([&] { return helper->IsOpen(); }));
    EXPECT_FALSE(dialog->View->Focused());
    const uint32_t list = test::TUiDriver::WindowOf(helper->Popup->FormServices);
    ASSERT_NE(list, 0u);
    const UnicodeString before = faces->GetText();
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/richtext-fontlist.png").c_str());
    // A click on a family row other than the current one picks it.
    TFrameList* rows = helper->GetList();
    int32_t pick = -1;
    for (int32_t i = 0; i < rows->GetCount() && pick < 0; ++i)
        if (rows->GetItem(i)->GetVisible() && !helper->GetItemText(i).empty() &&
            helper->GetItemText(i) != before)
            pick = i;
    ASSERT_GE(pick, 0);
    TFrameControl* row = rows->GetItem(pick);
    const TPoint lo = helper->Popup->FormServices->RootControl->ClientToScreen(0, 0);
    const TPoint r = row->ClientToScreen(10, row->Height() / 2);
    test::TUiDriver::Move(list, r.X - lo.X, r.Y - lo.Y);
    Settle();
    test::TUiDriver::Click(list, r.X - lo.X, r.Y - lo.Y);
    ASSERT_TRUE(PumpUntil([&] { return !helper->IsOpen(); }));
    Settle();
    EXPECT_NE(faces->GetText(), before);
    EXPECT_TRUE(PumpUntil([&] { return dialog->View->Focused(); }));
    // Typing goes on in the text, in the picked face.
    test::TUiDriver::Type(win, "x");
    ASSERT_TRUE(PumpUntil([&] { return richedit::test::PlainText(dialog->View->Store.Get()) == "x"; }));
    EXPECT_EQ(dialog->View->Store->GetBlock(0)->GetRun(0)->Style->FontName(),
              UnicodeToUTF8(faces->GetText()));
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/richtext-font.png").c_str());
}

TEST_F(XvfbRichTextEditor, EditsOnScreenLookAsIfTheWindowWasRepaintedWhole)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(4, false));
    Form->SetBoundsRect({20, 20, 1000, 700});
    Form->SetCaption(u"KovRichTextEditor");
    auto* dialog = new TRichTextEditorFrame(Form->RootControl, true);
    dialog->Start(true, true);
    Free(dialog);
    dialog->SetTextWidth(500, 300);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Form));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovRichTextEditor windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    TFrameRichText* view = dialog->View;
    ASSERT_TRUE(dialog->Editor->Caret);
    dialog->Editor->Caret->Clock = [] { return 0u; };  // no blinking between the two pictures
    const uint32_t win = test::TUiDriver::WindowOf(Form);
    {
        const TPoint s = view->ClientToScreen(20, 20);
        const TPoint o = Form->RootControl->ClientToScreen(0, 0);
        test::TUiDriver::Click(win, s.X - o.X, s.Y - o.Y);
    }
    ASSERT_TRUE(PumpUntil([&] { return view->Focused(); }));
    // Typing, a wrap, paragraph breaks, a join, a bold selection and a collapsed one.
    test::TUiDriver::Type(win, "First paragraph typed");
    test::TUiDriver::Enter(win);
    test::TUiDriver::Type(win, "second one long enough to wrap onto another line of the page");
    test::TUiDriver::Enter(win);
    test::TUiDriver::Type(win, "third");
    ASSERT_TRUE(PumpUntil([&] { return view->Store->BlockCount() == 3; }));
    ASSERT_TRUE(PumpUntil([&] {
        return richedit::test::PlainText(view->Store.Get()) ==
               "First paragraph typed|second one long enough to wrap onto another line of the "
               "page|third";
    }));
    Settle();
    KeyWith(SDLK_HOME, 0);
    KeyWith(SDLK_BACKSPACE, 0);
    KeyWith(SDLK_UP, KMOD_LSHIFT);
    KeyWith(SDLK_b, KMOD_LCTRL);
    EXPECT_EQ(richedit::test::Dump(view->Store.Get()),
              "<Arial 24 #FFFFFF>First paragraph typed|second one long enough to <Arial 24 B "
              "#FFFFFF>wrap onto another line of the page<Arial 24 #FFFFFF>third");
    KeyWith(SDLK_LEFT, KMOD_LSHIFT);
    KeyWith(SDLK_RIGHT, 0);
    test::TUiDriver::Type(win, "x");
    ASSERT_TRUE(PumpUntil([&] { return view->Store->BlockCount() == 2; }));
    Form->FlushUpdates();
    Settle();
    const std::vector<uint8_t> kept = Screen();
    ASSERT_GE(kept.size(), size_t(1024 * 768 * 3));
    TFrameControl* root = Form->RootControl;
    root->Frame()->Device()->InvalidateRect({0, 0, root->Width(), root->Height()});
    Form->FlushUpdates();
    Settle();
    const std::vector<uint8_t> whole = Screen();
    ASSERT_EQ(whole.size(), kept.size());
    size_t differ = 0;
    for (size_t i = 0; i < kept.size(); ++i)
        differ += kept[i] != whole[i];
    EXPECT_EQ(differ, 0u);
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/richtext-edits.png").c_str());
}

}  // namespace
}  // namespace kov
