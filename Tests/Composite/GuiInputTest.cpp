// SDL input pushed into the queue reaches a form as its key, mouse and wheel records.
#include "FormTestUtil.h"
#include "GuiTestUtil.h"
#include "SDLForms.h"
#include "SDLInput.h"
#include <SDL2/SDL.h>
#include <atomic>
#include <cstring>
#include <thread>

namespace kov {
namespace {

// Plain copies of the record's fields, so whole lists can be compared with one check after the
// events have been handled.
struct TMouseRec {
    int32_t Button;
    uint8_t Kind;
    TShiftState Shift;
    int32_t X, Y;
    bool operator==(const TMouseRec&) const = default;
};
struct TKeyRec {
    uint16_t Key;
    uint8_t Kind;
    TShiftState Shift;
    bool operator==(const TKeyRec&) const = default;
};

class GuiInput : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        test::GuiAppTest::SetUp();
        // The wheel remainder, the held buttons and SDL's modifier state outlive a single test.
        // Without these resets, a button left down by one test would add its bit to the next one's
        // records.
        WheelRemainder() = 0;
        ResetHeldMouseButtons();
        SDL_SetModState(KMOD_NONE);
        Form = TRef<TQxForm>::Adopt(new TQxForm);
        Form->SetBounds({0, 0, 200, 100});
        Form->SetVisible(true);
        Pump();
        // Attached after the form is shown and pumped, so the tests start from empty lists.
        Log = New<test::TFormEventLog>(Form.Get());
        Log->OnEvent = [this](int32_t code, void* param) {
            if (code == feMouse) {
                auto* m = static_cast<TMouseData*>(param);
                Mouse.push_back({m->Button, m->Kind, m->Shift, m->X, m->Y});
            } else if (code == feKey) {
                auto* k = static_cast<TKeybordData*>(param);
                Keys.push_back({k->Key, k->Kind, k->Shift});
                // Setting the key to 0 is how a handler consumes it. The press was recorded just
                // before, so Keys still holds its real code.
                if (ConsumeKeyDowns && k->Kind == kkDown)
                    k->Key = 0;
                if (OfferTo)
                    TTextInputClient::OfferKey(OfferTo, k->Key, k->Shift);
            } else if (code == feWheel) {
                Wheel.push_back(static_cast<TMouseWheelData*>(param)->Wheel.Delta);
            }
        };
    }
    void TearDown() override
    {
        SDL_SetModState(KMOD_NONE);
        // The log is attached to the form and its callback refers to this fixture, so it goes
        // before both.
        Log.Reset();
        Form.Reset();
        test::GuiAppTest::TearDown();
    }
    uint32_t Window() { return uint32_t(Form->Controller->GetHandle()); }
    void PushButton(bool down, uint8_t button, uint8_t clicks, int x, int y)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = Window();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        // SDL counts the clicks itself; this number, not the time between events, is what tells a
        // double click from a press.
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    void PushWheel(float preciseY)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = Window();
        e.wheel.preciseY = preciseY;
        // The whole-number field is cut towards zero, so a turn of 0.5 has 0 here and only
        // preciseY carries it.
        e.wheel.y = int(preciseY);
        e.wheel.mouseX = 7;
        e.wheel.mouseY = 8;
        SDL_PushEvent(&e);
    }
    // The modifiers travel in the event and SDL's global state is left alone, so tests can make
    // the two differ.
    void PushKey(bool down, SDL_Keycode sym, SDL_Scancode sc, uint16_t mod = KMOD_NONE)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = Window();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = sc;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void PushText(const char* utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = Window();
        // The event starts zeroed and the last byte is never written, so the text stays terminated
        // even when it is cut.
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    // Types an Alt+numpad code: Alt held, the keypad digits, Alt released.
    void AltCode(const char* digits)
    {
        SDL_SetModState(KMOD_LALT);
        PushKey(true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT);
        Pump();
        for (const char* d = digits; *d; ++d) {
            // SDL numbers keypad 1 to 9 in a row and puts 0 after the 9, so 0 needs a case of its
            // own: '3' gives KP_1 + 2. The key symbol is KP_0 for each digit, which leaves the
            // scancode as the only way to tell them apart.
            const auto sc = *d == '0' ? SDL_SCANCODE_KP_0
                                      : SDL_Scancode(SDL_SCANCODE_KP_1 + (*d - '1'));
            PushKey(true, SDLK_KP_0, sc, KMOD_NUM | KMOD_LALT);
            PushKey(false, SDLK_KP_0, sc, KMOD_NUM | KMOD_LALT);
            Pump();
        }
        // Releasing Alt ends the code; the character is expected only after this event is handled.
        PushKey(false, SDLK_LALT, SDL_SCANCODE_LALT);
        Pump();
        SDL_SetModState(KMOD_NONE);
    }
    // Keeps the typed characters and leaves out the presses and releases, which the Alt codes
    // produce in numbers.
    std::vector<uint16_t> Chars() const
    {
        std::vector<uint16_t> out;
        for (const TKeyRec& k : Keys)
            if (k.Kind == kkChar)
                out.push_back(k.Key);
        return out;
    }

    TRef<TQxForm> Form;
    TRef<test::TFormEventLog> Log;
    std::vector<TMouseRec> Mouse;
    std::vector<TKeyRec> Keys;
    std::vector<int32_t> Wheel;
    bool ConsumeKeyDowns = false;
    TTextInputClient* OfferTo = nullptr;
};

TEST_F(GuiInput, ButtonsGiveDownAndUpWithTheirBitsHeld)
{
    PushButton(true, SDL_BUTTON_LEFT, 1, 10, 20);
    PushButton(true, SDL_BUTTON_MIDDLE, 1, 11, 21);
    PushButton(false, SDL_BUTTON_LEFT, 1, 12, 22);
    PushButton(false, SDL_BUTTON_MIDDLE, 1, 13, 23);
    // Set after the pushes but before Pump, so all four records carry Shift. The held bits change
    // with each event: a press already includes its own button and a release no longer does, as in
    // Shift + Left + Middle followed by Shift + Middle.
    SDL_SetModState(KMOD_LSHIFT);
    PushButton(true, SDL_BUTTON_X1, 1, 0, 0);  // side buttons are not mouse input
    Pump();
    // The modifiers are read as the events are handled.
    const std::vector<TMouseRec> expected = {
        {mbLeft, mkDown, ssShift | ssLeft, 10, 20},
        {mbMiddle, mkDown, ssShift | ssLeft | ssMiddle, 11, 21},
        {mbLeft, mkUp, ssShift | ssMiddle, 12, 22},
        {mbMiddle, mkUp, ssShift, 13, 23},
    };
    EXPECT_EQ(Mouse, expected);
}

TEST_F(GuiInput, ASecondClickIsAPressThenADoubleClick)
{
    PushButton(true, SDL_BUTTON_RIGHT, 1, 5, 5);
    PushButton(false, SDL_BUTTON_RIGHT, 1, 5, 5);
    // A click count of 2 gives two records, a press and then the double click, so these five
    // events make six records. The count of 3 gives a plain press again.
    PushButton(true, SDL_BUTTON_RIGHT, 2, 5, 5);
    PushButton(false, SDL_BUTTON_RIGHT, 2, 5, 5);
    PushButton(true, SDL_BUTTON_RIGHT, 3, 5, 5);  // the third click starts anew
    Pump();
    std::vector<uint8_t> kinds;
    for (const TMouseRec& m : Mouse) {
        EXPECT_EQ(m.Button, mbRight);
        kinds.push_back(m.Kind);
    }
    EXPECT_EQ(kinds, (std::vector<uint8_t>{mkDown, mkUp, mkDown, mkDoubleClick, mkUp, mkDown}));
}

TEST_F(GuiInput, MotionCarriesTheEventsOwnPosition)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = Window();
    e.motion.x = 33;
    e.motion.y = 44;
    SDL_PushEvent(&e);
    Pump();
    ASSERT_EQ(Mouse.size(), 1u);
    // The position has to come from the event, since the real pointer was never moved to (33, 44).
    EXPECT_EQ(Mouse[0], (TMouseRec{mbNone, mkMove, 0, 33, 44}));
}

TEST_F(GuiInput, WheelPartsAddUpToWholeSteps)
{
    struct Case {
        std::vector<float> Turns;
        std::vector<int32_t> Steps;
        int32_t Rest;
        const char* Why;
    };
    // A full turn is 120 units and a step is taken for each whole 120. In the fourth case 30 - 60
    // leaves -30 and no step; in the last, -120 gives one step back, and the +60 after it stays as
    // the rest.
    const Case cases[] = {
        {{0.5f, 0.5f}, {1}, 0, "60 + 60 is one step, on the second"},
        {{-2.0f}, {-2}, 0, "-240 is -2"},
        {{1.25f}, {1}, 30, "150 is one step, rest 30"},
        {{0.25f, -0.5f}, {}, -30, "the rest keeps its sign"},
        {{-1.0f, 0.5f}, {-1}, 60, "steps go towards zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        WheelRemainder() = 0;
        Wheel.clear();
        for (float t : c.Turns) {
            PushWheel(t);
            Pump();
        }
        EXPECT_EQ(Wheel, c.Steps);
        EXPECT_EQ(WheelRemainder(), c.Rest);
    }
}

TEST_F(GuiInput, KeysGiveVirtualKeysAndTextGivesUtf16Units)
{
    // Each key record has the modifiers its event says were held, whatever the keyboard's
    // state is by the time the queue is handled.
    PushKey(true, SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
    PushKey(false, SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
    Pump();
    PushKey(true, SDLK_PAGEUP, SDL_SCANCODE_PAGEUP);
    PushKey(true, SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET);
    // One record per UTF-16 unit: the two bytes C3 A9 become E9, and the four-byte character
    // U+1F600 becomes the surrogate pair D83D, DE00.
    PushText("e\xC3\xA9\xF0\x9F\x98\x80");  // e, é and a character beyond the BMP
    Pump();
    const std::vector<TKeyRec> expected = {
        {'A', kkDown, ssCtrl},  {'A', kkUp, ssCtrl},   {vkPrior, kkDown, 0},
        {vkOem4, kkDown, 0},    {'e', kkChar, 0},      {0xE9, kkChar, 0},
        {0xD83D, kkChar, 0},    {0xDE00, kkChar, 0},
    };
    EXPECT_EQ(Keys, expected);
}

TEST_F(GuiInput, AltAndKeypadDigitsTypeTheirCharacterWhenAltIsReleased)
{
    struct Case {
        const char* Digits;
        std::vector<uint16_t> Chars;
        const char* Why;
    };
    // A leading 0 selects the table, so 0233 and 130 reach the same E9 by different ways. A code
    // that types nothing must still leave no trace in the cases after it.
    const Case cases[] = {
        {"0233", {0xE9}, "leading 0: Windows-1252"},
        {"1", {0x263A}, "a control code's glyph"},
        {"130", {0xE9}, "code page 437"},
        {"0128", {0x20AC}, "the euro sign of Windows-1252"},
        {"0", {}, "code 0 types nothing"},
        {"300", {}, "beyond 255 types nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        Keys.clear();
        AltCode(c.Digits);
        EXPECT_EQ(Chars(), c.Chars);
    }
}

TEST_F(GuiInput, AConsumedKeyPressDropsItsCharacter)
{
    ConsumeKeyDowns = true;
    PushKey(true, SDLK_a, SDL_SCANCODE_A);
    PushText("a");
    Pump();
    EXPECT_TRUE(Chars().empty());
    // Only the character of the consumed press is dropped. The next press is let through, and its
    // letter must type as usual.
    ConsumeKeyDowns = false;
    PushKey(true, SDLK_b, SDL_SCANCODE_B);
    PushText("b");
    Pump();
    EXPECT_EQ(Chars(), std::vector<uint16_t>{'b'});
}

// A key taken as a command (a menu's letter opening a dialog) keeps its character out of the
// dialog, whichever window reads it and whether the dialog runs inside the key's handler or
// after it; keys pressed in the dialog type.
TEST(SDLKeys, ACommandKeysCharacterStaysOutOfTheLoopItOpens)
{
    // These events go straight to the translator with no window and no queue, so the test fixes
    // exactly which window reads which event, and when.
    auto down = [](SDL_Keycode sym, SDL_Scancode sc) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = sc;
        return e;
    };
    auto text = [](const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        return e;
    };
    // Each window has its own key state. The press is consumed through menu while its character
    // may be read through dialog, so dropping that character cannot rest on one window's state
    // alone.
    TKeyState menu, dialog;
    std::vector<std::pair<int, uint16_t>> typed;  // the window (1 menu, 2 dialog), the character
    std::function<void(TShiftState, uint16_t&, uint8_t)> inDialog =
        [&](TShiftState, uint16_t& key, uint8_t kind) {
            // The kinds are plain numbers here: 2 is a typed character and 1 a key press.
            if (kind == 2)
                typed.push_back({2, key});
        };
    const auto dialogKeys = TKeyInputMethod::Of(inDialog);
    std::function<void(TShiftState, uint16_t&, uint8_t)> inMenu =
        [&](TShiftState, uint16_t& key, uint8_t kind) {
            if (kind == 2)
                typed.push_back({1, key});
            if (kind != 1)
                return;
            // The order matters: the key is consumed before the nested loop starts, but its
            // handler has not returned when the dialog reads the e. That e must be dropped, while
            // the f has a press of its own in the dialog and types.
            key = 0;  // the letter's command: the dialog's loop runs until it closes
            TranslateKeyEvent(text("e"), dialogKeys, dialog);
            TranslateKeyEvent(down(SDLK_f, SDL_SCANCODE_F), dialogKeys, dialog);
            TranslateKeyEvent(text("f"), dialogKeys, dialog);
        };
    TranslateKeyEvent(down(SDLK_e, SDL_SCANCODE_E), TKeyInputMethod::Of(inMenu), menu);
    // The menu gets the e as well, once its handler has returned, and must not type it either; the
    // list holds nothing but the dialog's f.
    TranslateKeyEvent(text("e"), TKeyInputMethod::Of(inMenu), menu);
    EXPECT_EQ(typed, (std::vector<std::pair<int, uint16_t>>{{2, 'f'}}));
    // A chord that types nothing (Ctrl+J opening a dialog) leaves the dialog's characters
    // alone, the first one too, whether the dialog runs inside the handler or after it.
    typed.clear();
    std::function<void(TShiftState, uint16_t&, uint8_t)> chord =
        [&](TShiftState, uint16_t& key, uint8_t kind) {
            if (kind != 1)
                return;
            // Consumed like the letter above, but with Ctrl held the press has no character to
            // come. Waiting for one would swallow the B that follows, or the l after the handler
            // has returned.
            key = 0;
            TranslateKeyEvent(text("B"), dialogKeys, dialog);
        };
    SDL_Event ctrlJ = down(SDLK_j, SDL_SCANCODE_J);
    ctrlJ.key.keysym.mod = KMOD_LCTRL;
    TranslateKeyEvent(ctrlJ, TKeyInputMethod::Of(chord), menu);
    TranslateKeyEvent(text("l"), dialogKeys, dialog);
    EXPECT_EQ(typed, (std::vector<std::pair<int, uint16_t>>{{2, 'B'}, {2, 'l'}}));
    typed.clear();
    // The command may run later (a posted call): the dialog then reads the character after
    // the press was handled.
    typed.clear();
    // Consumes the press and does nothing more, so its handler has finished before the dialog
    // reads the e. The drop has to last until that character arrives and then end, so that the f
    // types.
    std::function<void(TShiftState, uint16_t&, uint8_t)> posting =
        [&](TShiftState, uint16_t& key, uint8_t kind) {
            if (kind == 1)
                key = 0;
        };
    TranslateKeyEvent(down(SDLK_e, SDL_SCANCODE_E), TKeyInputMethod::Of(posting), menu);
    TranslateKeyEvent(text("e"), dialogKeys, dialog);
    TranslateKeyEvent(down(SDLK_f, SDL_SCANCODE_F), dialogKeys, dialog);
    TranslateKeyEvent(text("f"), dialogKeys, dialog);
    EXPECT_EQ(typed, (std::vector<std::pair<int, uint16_t>>{{2, 'f'}}));
    typed.clear();
    TranslateKeyEvent(down(SDLK_g, SDL_SCANCODE_G), dialogKeys, dialog);
    TranslateKeyEvent(text("g"), dialogKeys, dialog);
    // No press comes before the h, and none has been consumed, so there is no reason to hold it
    // back.
    TranslateKeyEvent(text("h"), dialogKeys, dialog);  // text of no key (an input method's)
    EXPECT_EQ(typed, (std::vector<std::pair<int, uint16_t>>{{2, 'g'}, {2, 'h'}}));
}

// Alt+letter is a command, never typing; AltGr (reported as the right Alt) and Ctrl+Alt type.
TEST_F(GuiInput, TheLeftAltsLetterTypesNothing)
{
    struct Case {
        uint16_t Mod;
        bool Types;
        const char* Why;
    };
    for (const Case& c : {Case{KMOD_NONE, true, "plain"}, Case{KMOD_LALT, false, "left Alt"},
                          Case{KMOD_RALT, true, "AltGr"},
                          Case{KMOD_LALT | KMOD_LCTRL, true, "Ctrl+Alt"}}) {
        SCOPED_TRACE(c.Why);
        Keys.clear();
        // The modifier is given on the key event alone and the text event has no field for it, so
        // the decision about the text has to be remembered from the press.
        PushKey(true, SDLK_f, SDL_SCANCODE_F, c.Mod);
        PushText("f");
        PushKey(false, SDLK_f, SDL_SCANCODE_F, c.Mod);
        Pump();
        EXPECT_EQ(Chars(), c.Types ? std::vector<uint16_t>{'f'} : std::vector<uint16_t>{});
    }
}

TEST_F(GuiInput, TextGoesStraightIntoAnAttachedInputClient)
{
    class TEdit : public TTextInputClient {
    public:
        // Stands in for an editor: accepting the text by returning true keeps it from reaching the
        // form as characters.
        bool ReplaceText(const UnicodeString& t, int32_t start, int32_t length) override
        {
            Text.replace(size_t(start), size_t(length), t);
            return true;
        }
        UnicodeString GetText(int32_t s, int32_t n) override { return Text.substr(size_t(s), size_t(n)); }
        int32_t GetTextLength() override { return int32_t(Text.size()); }
        void Owner(TTextInputClient* c, int32_t kind, intptr_t)
        {
            // Each notification is recorded in order, and an offered key is marked as handled, as
            // an editor would do with a key it uses.
            Kinds.push_back(kind);
            if (kind == ticOfferKey)
                c->Handled = true;
        }
        UnicodeString Text;
        std::vector<int32_t> Kinds;
    };
    auto edit = New<TEdit>();
    edit->Handler = TTextClientHandler(edit.Get(), &TEdit::Owner);
    Form->Controller->SetTextInputClient(edit.Get());
    // From here on the form's key handler passes each key to the client, after recording it.
    OfferTo = edit.Get();
    PushKey(true, SDLK_x, SDL_SCANCODE_X);
    PushText("x\xC3\xA9");
    Pump();
    EXPECT_EQ(edit->Text, u"x\u00E9");
    EXPECT_TRUE(Chars().empty()) << "the characters did not go to the form";
    EXPECT_EQ(Keys.size(), 1u) << "the key press did";
    ASSERT_FALSE(edit->Kinds.empty());
    // The notices around the key enclose everything else the client hears, so the first and the
    // last entry are enough to check the order.
    EXPECT_EQ(edit->Kinds.front(), ticBeforeKey);
    EXPECT_EQ(edit->Kinds.back(), ticAfterKey);
    // Detached while the editor is still alive, since the local reference to it ends with this
    // test.
    Form->Controller->SetTextInputClient(nullptr);
}

TEST_F(GuiInput, AFloodOfInputDoesNotStarvePostedCalls)
{
    // Every motion pushes the next one, so input is always waiting; a call posted meanwhile
    // from another thread must still run.
    std::atomic<bool> ran{false};
    int moves = 0;
    // Declared outside the callback, so that it outlives the event that starts it and can be
    // joined at the end.
    std::thread poster;
    auto pushMotion = [this] {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = Window();
        SDL_PushEvent(&e);
    };
    // Replaces the fixture's recorder, so this flood of moves does not fill the lists.
    Log->OnEvent = [&](int32_t code, void*) {
        if (code != feMouse)
            return;
        // An exact match, so only the tenth move starts a thread; assigning to a thread that is
        // still joinable would end the process.
        if (++moves == 10) {
            poster = std::thread([this, &ran] {
                Post([&ran] {
                    ran = true;
                    Application->Terminate();
                });
            });
        }
        // Each handled move queues another until the posted call has run, so the input never runs
        // dry by itself.
        if (!ran.load())
            pushMotion();
    };
    pushMotion();
    // Only the posted call ends this loop. If input were served first without limit, the test
    // would hang here instead of failing a check.
    FApp->Run();
    // A thread has to be joined before its object is destroyed, or the process is terminated.
    poster.join();
    EXPECT_TRUE(ran.load());
    EXPECT_GE(moves, 10);
}

TEST(SDLKeys, TheKeyTableGivesTheStoredCodes)
{
    struct Case {
        SDL_Keycode Sym;
        SDL_Scancode Code;
        uint16_t Mod;
        uint16_t Vk;
    };
    // Letters go by the symbol, so a key in the A position that types q gives Q. The keypad
    // depends on Num Lock: 7 gives 103 with it and Home without. Right Ctrl and right Alt give the
    // general codes, and an unknown key gives 0.
    const Case cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 0, 'A'},
        {SDLK_q, SDL_SCANCODE_A, 0, 'Q'},  // letters follow the layout
        {SDLK_5, SDL_SCANCODE_5, 0, '5'},
        {SDLK_F12, SDL_SCANCODE_F12, 0, 123},
        {SDLK_F24, SDL_SCANCODE_F24, 0, 135},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, 103},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, 0, vkHome},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0, vkDelete},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, vkReturn},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0, vkControl},
        {SDLK_RALT, SDL_SCANCODE_RALT, 0, vkMenu},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 0, 187},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 0, 192},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Vk);
        EXPECT_EQ(VirtualKeyOfSDLKey(c.Sym, c.Code, c.Mod), c.Vk);
    }
    // These codes lie at the edges: 31 is the last control code and 32 the first printable one,
    // while 255 is the highest accepted. With false, 255 gives A0 as in code page 437, where
    // Windows-1252 has FF.
    EXPECT_EQ(AltCodeToChar(31, true), 0x25BC);
    EXPECT_EQ(AltCodeToChar(32, false), u' ');
    EXPECT_EQ(AltCodeToChar(255, false), 0xA0);
}

}  // namespace
}  // namespace kov
