// An options page on a real X server (RunOnXvfb.sh), input pushed as SDL events: a dialog page
// loaded from an INI file takes a click on a radio row, typing in an edit and Enter, and the
// file then holds the new values; the screenshot shows the group rule in its colour at its row
// and three selected rows of a frame list joined by one frame. A long list box is scrolled by the
// wheel and clicked. Runs only where the test command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps
// PNG copies of the screenshots.
#include "ControlsSeam.h"
#include "ControlLibTestUtil.h"
#include "GuiTestUtil.h"
#include "KovTest.h"
#include "UiDriver.h"
#include "qxDrawFormServices.h"
#include "qxFrameControlStyles.h"
#include "qxFrameDialogForm.h"
#include "qxFrameListThemeEx.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameListTheme.h"
#include "qxFrameOptionsList.h"
#include "qxStdFrameEdit.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace kov {
namespace {

// Drives dialogs from inside their own modal loop: a test builds the form, hands a list of step
// functions to the driver and calls ShowModal, which holds the test until a step presses Enter. A
// step that returns false is tried again later, so one step pushes input and a following one waits
// for its effect instead of looping. Steps leave screenshots, rectangles and counts in locals of
// the test, and the checks after ShowModal read them. The fixture holds the dialog and its owner
// form and frees both in TearDown.
constexpr int kShotWidth = 640;  // "-screen 0 640x480x24"

TOptionsProp* CreateEditProxy(TDrawFrame* frame)
{
    // The accessor serves both directions: with w set it first stores nt, and in either case t
    // ends up with what the edit then holds. Its cast relies on the control being the edit handed
    // to SetEditor below.
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameEditText* e = CreateEditText(p->CreateChildFrame(), u"");
    p->Accessor = [](UnicodeString& t, TFrameControl* c, const UnicodeString& nt, bool w) {
        auto* e = static_cast<TFrameEditText*>(c);
        if (w)
            e->SetText(nt);
        t = e->GetText();
    };
    p->SetEditor(e, nullptr);
    return p;
}

// A frame list of five rows inside a page row; its value is the focused row.
TOptionsProp* CreateListProxy(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameList* l = CreateFrameList(p->CreateChildFrame(), u"rows");
    l->MultiSelect = true;
    // The digit is made by adding i to the character 1, giving "List row 1" to "List row 5"; this
    // works for nine rows at most.
    for (int i = 0; i < 5; ++i)
        l->AddTextItem(u"List row " + UnicodeString(1, char16_t(u'1' + i)));
    // The write flag is ignored, so setting this row's value leaves the selection alone; reading
    // gives the zero-based index as text, such as "3" for the fourth row.
    p->Accessor = [](UnicodeString& t, TFrameControl* c, const UnicodeString&, bool) {
        t = IntToStr(static_cast<TFrameList*>(c)->GetSelectedIndex());
    };
    p->SetEditor(l, nullptr);
    return p;
}

// Runs a call when the control it hears is clicked (the page saves on OK, before the form goes).
class TOnClick : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t code, void*) override
    {
        // Other event codes are ignored, and an unset Run is skipped because calling an empty
        // std::function throws.
        if (code == fcClick && Run)
            Run();
    }
    std::function<void()> Run;
};

class XvfbOptionsPage : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        // The skip comes before the base SetUp, so without Xvfb nothing is set up; TearDown tests
        // the same condition to stay paired with it.
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
        // The program's main form, never shown: closing the dialog must not end the program.
        Owner = CreateFormServices(0, false);
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        // Both pointers stay null when a test stops before creating its form. The dialog goes
        // before the owner it was shown over.
        if (Services)
            Free(Services);
        if (Owner)
            Free(Owner);
        // Work still queued by the freed forms gets its turn here, before the base class takes the
        // application down.
        Pump();
        // The switch is global and outlives the test, so it is set back for the tests that follow.
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    bool Mapped()
    {
        // A window counts as ready once SDL reports it shown and the form has painted at least
        // once; before that a click or a screenshot would come too early. The null test must stay
        // first, since the lookup fails until the window exists.
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Services));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) &&
               Services->ServiceForm->RepaintCount > 0;
    }
    // The centre of a control in the window's client pixels.
    TPoint Centre(TFrameControl* c)
    {
        // Both points go through screen coordinates and the root's origin is subtracted, so the
        // window's place on the screen drops out. A 40 by 20 control at client (100, 50) gives
        // (120, 60).
        const TPoint s = c->ClientToScreen(c->Width() / 2, c->Height() / 2);
        const TPoint o = Services->RootControl->ClientToScreen(0, 0);
        return {s.X - o.X, s.Y - o.Y};
    }
    std::vector<uint8_t> Shot(const char* name)
    {
        // Pending drawing must reach the window first, or the capture shows an older state.
        Services->FlushUpdates();
        const std::string file = "/tmp/kov_options_shot.rgb";
        // The capture is headerless: three bytes a pixel, row after row, for the whole root
        // window. Points looked up in it are therefore screen coordinates, not client ones. If the
        // command fails, the test is marked failed but goes on, and the caller may get an empty
        // buffer.
        EXPECT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()), 0);
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        std::remove(file.c_str());
        return rgb;
    }
    static uint32_t At(const std::vector<uint8_t>& rgb, TPoint p)
    {
        // Pixel (2, 1) starts at byte (1 * 640 + 2) * 3 = 1926. Only the end of the buffer is
        // checked: an X of 640 or more would read from the next row.
        const size_t i = size_t((p.Y * kShotWidth + p.X) * 3);
        // The value returned here has its top byte set, so it equals no 24-bit colour and a check
        // for an expected colour fails.
        if (i + 2 >= rgb.size())
            return 0xFFFFFFFFu;
        return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
    }
    // The window's turn to take the keyboard (as a user's click on it would give).
    std::vector<std::function<bool()>> FocusSteps(const char* caption)
    {
        // Waiting for the window comes first because the xdotool search blocks this thread until
        // it finds one. The last step waits until the form itself knows it is active; keys pushed
        // earlier could be lost.
        return {[this] { return Mapped(); },
                [caption] {
                    // The caption goes into a shell command unquoted, so it must be one word and
                    // match the text given to SetCaption. The step keeps only the pointer, which
                    // is fine for the string literals passed here.
                    std::system(("xdotool search --sync --name " + std::string(caption) +
                                 " windowfocus --sync")
                                    .c_str());
                    return true;
                },
                [this] { return Services->IsActive(); }};
    }
    TFormServices* Owner = nullptr;
    TDrawFormServices* Services = nullptr;
};

// Follows three values through the file: bstyle goes from 2 to 0 by a click, name from Old to New
// by typing, and keep stays 1 though no row shows it.
TEST_F(XvfbOptionsPage, APageLoadedFromAnIniFileIsEditedAndSavedBack)
{
    // The plain theme's joined frames are checked on screen: the program's gradient theme is
    // set aside (its own screen test is the file dialog's).
    TControlsSeam plain = ControlsSeam().Get();
    // Only the list theme is exchanged; the copy carries the other settings over unchanged.
    plain.ListThemeFactory = &CreatePlainListTheme;
    TSeamScope<TControlsSeam> plainTheme(ControlsSeam(), std::move(plain));
    test::TTempFolder temp;
    const std::string path = (temp.Path() / "page.ini").string();
    {
        std::ofstream out(path);
        out << "[Main]\nbstyle=2\nname=Old\n[Other]\nkeep=1\n";
    }
    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    Services->SetBoundsRect({20, 20, 440, 460});
    Services->SetCaption(u"KovOptionsPage");
    auto* dlg = CreateDialogForm<TFrameDialogForm>(Services->RootControl);
    TFrameButton* okButton = dlg->AddOkButton(u"OK");
    TFrameOptionsList* page = CreateOptionsList(dlg->GetClientPanel());
    TOptionsLine* group = page->AddGroupCaption(u"Buttons");
    // Three rows share the key bstyle and each names the value it stands for. With bstyle=2 in the
    // file the third row reads "1" after loading; choosing the first makes the saved value 0.
    const char16_t* specs[] = {u":Main:bstyle=0:1", u":Main:bstyle=1", u":Main:bstyle=2"};
    const char16_t* names[] = {u"Flat", u"Raised", u"Rounded"};
    TOptionsProp* radios[3];
    for (int i = 0; i < 3; ++i)
        radios[i] = page->AddLine()->AddProp(&test::CreateRadioProxy, names[i])->SetName(specs[i]);
    page->AddGroupCaption(u"Show");
    TOptionsLine* nameLine = page->AddLine(1);
    // The columns go to format 1, the number the name line was added with: a narrow one for the
    // caption, then a wide one for the edit.
    page->GetFormat(1)->AddColumn(12);
    page->GetFormat(1)->AddColumn(120);
    nameLine->AddProp(&CreateCaptionProp, u"&Name:");
    TOptionsProp* name = nameLine->AddProp(&CreateEditProxy)->SetName(u":Main:name:");
    page->AddGroupCaption(u"Rows");
    TOptionsProp* rows = page->AddLine()->AddProp(&CreateListProxy);
    page->Realign(0);

    auto doc = New<TIniFile>();
    ASSERT_TRUE(doc->LoadFromFile(UTF8ToUnicode(path)));
    auto store = New<TIniOptionsStore>();
    // The store works on this document in memory. SaveOptions later changes doc, and the file
    // changes only when SaveToFile is called.
    store->Ini = doc.Get();
    store->LoadOptions(*page);
    EXPECT_EQ(radios[2]->GetText(), u"1");
    EXPECT_EQ(name->GetText(), u"Old");
    // Loading alone must not count as a change; otherwise the later check that the page was
    // modified would prove nothing.
    EXPECT_FALSE(store->IsModified(*page));

    auto* list = static_cast<TFrameList*>(rows->GetEditor());
    // The steps capture these locals by reference, so they must stay alive until ShowModal
    // returns.
    std::vector<uint8_t> rgb;
    TPoint rulePoint;
    TRect rowRects[3];
    uint32_t rowFrames[3] = {};
    // Steps are posted to the application's queue, which lets them run while ShowModal is holding
    // this function.
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    std::vector<std::function<bool()>> steps = FocusSteps("KovOptionsPage");
    steps.insert(steps.end(), {
        [&] {
            // Positions are worked out when the step runs, since the window has to be up before
            // they mean anything.
            const TPoint r = Centre(radios[0]->GetEditor());
            test::TUiDriver::Click(test::TUiDriver::WindowOf(Services), r.X, r.Y);
            return true;
        },
        [&] {
            // Item indexes start at zero, so this is the second row and the next step waits for
            // index 1.
            test::TUiDriver::Click(test::TUiDriver::WindowOf(Services), Centre(list->GetItem(1)).X,
                                   Centre(list->GetItem(1)).Y);
            return true;
        },
        // Input may arrive a turn after the call that follows it: each step waits for the
        // input before it to have landed.
        [&] { return list->GetSelectedIndex() == 1; },
        [&] {
            // Shift+Down twice: the range from the clicked row.
            for (int i = 0; i < 2; ++i)
                for (bool down : {true, false}) {
                    // Each press is a down and an up record. Shift is carried in the modifier
                    // field of the records themselves; no separate Shift key is pushed. Starting
                    // at row 1, two presses extend the range to row 3.
                    SDL_Event e{};
                    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                    e.key.windowID = test::TUiDriver::WindowOf(Services);
                    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
                    e.key.keysym.sym = SDLK_DOWN;
                    e.key.keysym.scancode = SDL_SCANCODE_DOWN;
                    e.key.keysym.mod = KMOD_LSHIFT;
                    // SDL copies the record into its queue, so the local may go out of scope at
                    // once.
                    SDL_PushEvent(&e);
                }
            return true;
        },
        [&] { return list->GetSelectedIndex() == 3; },
        [&] {
            const TPoint e = Centre(name->GetEditor());
            test::TUiDriver::Click(test::TUiDriver::WindowOf(Services), e.X, e.Y);
            // End puts the caret behind the text wherever the click landed. The three backspaces
            // match the three letters of "Old"; a longer starting name needs more.
            test::TUiDriver::Key(test::TUiDriver::WindowOf(Services), SDLK_END, SDL_SCANCODE_END);
            for (int i = 0; i < 3; ++i)
                test::TUiDriver::Key(test::TUiDriver::WindowOf(Services), SDLK_BACKSPACE,
                                     SDL_SCANCODE_BACKSPACE);
            test::TUiDriver::Type(test::TUiDriver::WindowOf(Services), "New");
            return true;
        },
        [&] { return name->GetText() == u"New" && radios[0]->GetText() == u"1"; },
        [&] {
            TFramePanel* sep = group->GetProp(0)->Separator;
            // Taken in screen coordinates, because the screenshot covers the whole root window. Y
            // 0 is the separator's top pixel row.
            rulePoint = sep->ClientToScreen(sep->Width() / 2, 0);
            for (int i = 0; i < 3; ++i) {
                TFrameListItem* it = list->GetItem(i + 1);
                const TPoint p = it->ClientToScreen(0, 0);
                // Right and Bottom are one past the last pixel, so the lowest line of a row is at
                // Bottom - 1. Entry i belongs to list item i + 1.
                rowRects[i] = {p.X, p.Y, p.X + it->Width(), p.Y + it->Height()};
                TFontParams font;
                TColor32 back = 0, frame = 0;
                // The expected frame colour is asked of the theme with the item's present state,
                // so the pixel checks follow the theme and not a fixed number.
                list->Theme()->GetItemColors(list->Focused(), true, it->StateBits(), font, back,
                                             frame);
                // The top byte is dropped because At returns 24-bit colours.
                rowFrames[i] = frame & 0xFFFFFF;
            }
            // Taken in the same step as the rectangles and colours so that they describe the same
            // picture, and before Enter, which closes the dialog.
            rgb = Shot("options-page.png");
            test::TUiDriver::Enter(test::TUiDriver::WindowOf(Services));
            return true;
        },
    });
    // The script has to be started before ShowModal, which does not return until the steps have
    // closed the dialog.
    ui.Script(steps);
    UnicodeString radioTexts, nameText;
    int32_t selectedRow = -1;
    bool modified = false;
    auto onOk = New<TOnClick>();
    onOk->Run = [&] {
        // The three radio texts are joined, so "100" means that the first is chosen and the other
        // two are not.
        radioTexts = radios[0]->GetText() + radios[1]->GetText() + radios[2]->GetText();
        nameText = name->GetText();
        selectedRow = list->GetSelectedIndex();
        // Must be asked before SaveOptions, which brings the document in line with the page.
        modified = store->IsModified(*page);
        store->SaveOptions(*page);
    };
    okButton->GetEvents()->Add(fcClick, onOk.Get());
    // Run refers to locals of this test, so the handler must not be called after the body returns.
    const bool ok = Services->ShowModal(Owner);
    onOk->Dispose();
    EXPECT_TRUE(ok) << "Enter is the OK button";
    EXPECT_EQ(radioTexts, u"100");
    EXPECT_EQ(nameText, u"New");
    EXPECT_TRUE(modified);
    ASSERT_TRUE(doc->SaveToFile(UTF8ToUnicode(path)));
    // A second document reads the file afresh, so the checks see what reached the disk and not
    // what doc still holds in memory.
    auto back = New<TIniFile>();
    ASSERT_TRUE(back->LoadFromFile(UTF8ToUnicode(path)));
    EXPECT_EQ(back->ReadString(u"Main", u"bstyle", u""), u"0");
    EXPECT_EQ(back->ReadString(u"Main", u"name", u""), u"New");
    EXPECT_EQ(back->ReadString(u"Other", u"keep", u""), u"1");

    // A full picture is 640 * 480 * 3 = 921600 bytes. The test stops here if it is short, because
    // the checks for a different colour below would pass on the out-of-range value.
    ASSERT_GE(rgb.size(), size_t(kShotWidth * 480 * 3));
    EXPECT_EQ(At(rgb, rulePoint), 0xD5DFE5u) << "the rule at its row, y " << rulePoint.Y;
    EXPECT_NE(At(rgb, {rulePoint.X, rulePoint.Y - 2}), 0xD5DFE5u) << "one pixel high";
    EXPECT_EQ(selectedRow, 3);
    // Rows 2 to 4 of the list: one frame around the three, separating lines between them.
    const int32_t x = rowRects[0].Left, mid = x + 20;
    EXPECT_EQ(At(rgb, {mid, rowRects[0].Top}), rowFrames[0]) << "one top line";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TRect& r = rowRects[i];
        // Only the first row has a top line of its own; the line above a later row is the bottom
        // line of the row before it.
        if (i > 0) {
            EXPECT_NE(At(rgb, {mid, r.Top}), rowFrames[i]) << "no top line under a selected row";
        }
        EXPECT_EQ(At(rgb, {mid, r.Bottom - 1}), rowFrames[i]) << "a line under each row";
        for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
            EXPECT_EQ(At(rgb, {x, y}), rowFrames[i]) << "the left edge runs through, y " << y;
    }
}

TEST_F(XvfbOptionsPage, ALongListBoxScrollsByTheWheelAndTakesAClick)
{
    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    Services->SetBoundsRect({20, 20, 320, 420});
    Services->SetCaption(u"KovLongList");
    auto* dlg = CreateDialogForm<TFrameDialogForm>(Services->RootControl);
    dlg->AddOkButton(u"OK");
    TFrameListBox* box = CreateFrameListBox(dlg->GetClientPanel(), u"box");
    box->SetBoundsRect({8, 8, 292, 340});
    TFrameList* list = box->List;
    box->ListFillsContent = true;  // rows as wide as the box take clicks anywhere across
    list->MultiSelect = true;
    // The 500 additions are bracketed as one update of the list.
    list->BeginUpdate();
    for (int i = 0; i < 500; ++i) {
        // Holds for i = 49, 99 and so on to 499, so a divider goes in ahead of rows 50, 100 up to
        // 500, ten in all.
        if (i % 50 == 49)
            list->InsertDivider(list->GetCount(), -1);
        list->AddTextItem(u"Row number " + IntToStr(i + 1));
    }
    list->EndUpdate();
    int32_t clickedIndex = -1, selectedCount = 0, waits = 0;
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    std::vector<std::function<bool()>> steps = FocusSteps("KovLongList");
    steps.insert(steps.end(), {
        [&] {
            Shot("list-top.png");
            test::TUiDriver::Move(test::TUiDriver::WindowOf(Services), 150, 150);
            // Ten notches of -1 scroll down: the content moves up, so its Y turns negative, which
            // the next step waits for.
            for (int i = 0; i < 10; ++i)
                test::TUiDriver::Wheel(test::TUiDriver::WindowOf(Services), 150, 150, -1.0f);
            return true;
        },
        [&] { return box->Content->GetPosition().Y < 0; },
        [&] {
            // Which row lies here depends on how far the wheel scrolled, so the test reads the
            // index afterwards instead of expecting a fixed one.
            test::TUiDriver::Click(test::TUiDriver::WindowOf(Services), 150, 150);
            return true;
        },
        [&] { return list->GetSelectedIndex() > 0; },
        [&] {
            SDL_Event e{};
            for (bool down : {true, false}) {
                e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                e.key.windowID = test::TUiDriver::WindowOf(Services);
                e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
                e.key.keysym.sym = SDLK_DOWN;
                e.key.keysym.scancode = SDL_SCANCODE_DOWN;
                e.key.keysym.mod = KMOD_LSHIFT;
                // Pushed twice in each pass, giving down, down, up, up: two key-down records that
                // each extend the selection by a row.
                SDL_PushEvent(&e);
                SDL_PushEvent(&e);
            }
            return true;
        },
        [&] {
            // Both Shift+Down presses have landed once three rows are selected.
            int32_t n = 0;
            for (int32_t i = 0; i < list->GetCount(); ++i)
                n += list->GetItem(i)->IsSelected();
            // Gives up after 99 retries and goes on, so the dialog still closes and the count
            // check fails instead of the test hanging.
            if (n < 3 && ++waits < 100)
                return false;
            // The selected index has moved two rows down from the click: a click on 30 ends at 32,
            // and 30 is recorded.
            clickedIndex = list->GetSelectedIndex() - 2;
            for (int32_t i = 0; i < list->GetCount(); ++i)
                selectedCount += list->GetItem(i)->IsSelected();
            Shot("list-scrolled.png");
            test::TUiDriver::Enter(test::TUiDriver::WindowOf(Services));
            return true;
        },
    });
    ui.Script(steps);
    Services->ShowModal(Owner);
    EXPECT_LT(box->Content->GetPosition().Y, 0) << "the wheel scrolled the rows";
    EXPECT_GT(clickedIndex, 5) << "the click landed on a row scrolled into view";
    EXPECT_EQ(selectedCount, 3) << "Shift+Down twice from the clicked row";
}

TEST_F(XvfbOptionsPage, TheWheelOverARowsEditScrollsThePage)
{
    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    Services->SetBoundsRect({20, 20, 420, 320});
    Services->SetCaption(u"KovLongPage");
    auto* dlg = CreateDialogForm<TFrameDialogForm>(Services->RootControl);
    dlg->AddOkButton(u"OK");
    TFrameOptionsList* page = CreateOptionsList(dlg->GetClientPanel());
    TOptionsProp* first = nullptr;
    for (int i = 0; i < 60; ++i) {
        TOptionsProp* p = page->AddLine()->AddProp(&test::CreateCheckProxy, u"Option");
        // The first row is kept as the place to point at; the sixty rows make the page taller than
        // its window.
        if (!first)
            first = p;
    }
    page->Realign(0);
    // An offset and range of -1 remain if the last step never runs, and both checks then fail.
    int32_t offset = -1, range = -1, waits = 0;
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    std::vector<std::function<bool()>> steps = FocusSteps("KovLongPage");
    steps.insert(steps.end(), {
        [&] {
            // Over the first row's check box: made in a row factory, it leaves the wheel to
            // the page.
            const TPoint c = Centre(first->GetEditor());
            test::TUiDriver::Move(test::TUiDriver::WindowOf(Services), c.X, c.Y);
            for (int i = 0; i < 3; ++i)
                test::TUiDriver::Wheel(test::TUiDriver::WindowOf(Services), c.X, c.Y, -1.0f);
            return true;
        },
        [&] {
            // The wheel records may come after this turn's call: wait for them a while.
            if (page->ScrollOffset() < 3 * 32 && ++waits < 100)
                return false;
            offset = page->ScrollOffset();
            range = page->ScrollRange();
            Shot("options-scrolled.png");
            test::TUiDriver::Enter(test::TUiDriver::WindowOf(Services));
            return true;
        },
    });
    ui.Script(steps);
    Services->ShowModal(Owner);
    // The page could scroll further than 96, so an offset of exactly 96 comes from the three
    // notches and not from stopping at the page's end.
    EXPECT_GT(range, 96);
    EXPECT_EQ(offset, 3 * 32) << "three notches of 32 pixels";
}

}  // namespace
}  // namespace kov
