// The objects editor as the main window hosts it, on a real X server: the project tool bar built
// from the shipped "toolbarconf.ini" and "toolbar-editor-default.ini" (in a screenshot) runs the
// window's items on the edited slide, the window's save key works inside the editor, and the
// arrows of the add-text and add-audio buttons open their pickers, a sound of the library kept
// in the project's resources. Runs only where the test command set KOV_XVFB_TEST.
#include "FileDialogScope.h"
#include "XvfbStudioSupport.h"
#include "KovProject.h"
#include "ProgramTypes.h"
#include "qxAudioStoreFrame.h"
#include "qxCommFrameControls.h"
#include "qxFrameHint.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsList.h"
#include "qxFrameTextSymbolGrid.h"
#include "qxFrameToolBar.h"
#include "qxIni.h"
#include "qxKovObjectEditor.h"
#include "qxKovObjectEditorFrame.h"
#include "qxKovObjectEditorTypes.h"
#include "qxKovObjectPropList.h"
#include "qxKovObjectProps.h"
#include "qxKovObjectsTree.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "qxVirtFileResSys.h"
#include "qyClock.h"
#include "qyFileUtils.h"
#include "qxStrings.h"
#include "winDialogs.h"
#include <algorithm>
#include <string>
#include <vector>

namespace kov {
namespace {

class XvfbEditorHost : public test::XvfbMainWindowTest {
protected:
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        PumpRounds = 250;
        for (const char* f : {"toolbarconf.ini", "toolbar-editor-default.ini"})
            Env->Write(std::string("bin/") + f, Data(f));
    }
    void TearDown() override
    {
        // A case that stopped half-way leaves the editor open: the window closes with it.
        if (Frame)
            Frame->Questions.CloseEditorOrExit = [](bool&) { return 0; };
        test::XvfbMainWindowTest::TearDown();
    }
    static std::string Data(const std::string& relative)
    {
        return ReadText((std::string(KOV_STUDIO_DATA "/") + relative).c_str());
    }
    // The window on a show of three solid slides, the editor open on the first.
    TKovObjectEditor* OpenEditor(const std::string& show, const std::string& firstSlide = {})
    {
        std::string project =
            test::SolidSlidesProject({{200, 30, 30}, {30, 200, 30}, {30, 30, 200}}, 3000);
        if (!firstSlide.empty())
            project.insert(project.find("[Slide2]"), firstSlide);
        Env->Write(show, project);
        OpenProjectShown(Env->U(show));
        Frame->GetProject()->Slides->SetCurrentIndex(0, false);
        ObjectEditorEmbedded = true;
        Frame->RunCommand(2, 3011, nullptr);  // "objectsandanimation"
        const bool open = PumpUntil([&] {
            return ActiveObjectEditorFrame && ActiveObjectEditorFrame->Editor->Source &&
                   ActiveObjectEditorFrame->Editor->Shown;
        });
        EXPECT_TRUE(open);
        PumpAWhile(20);
        return open ? ActiveObjectEditorFrame->Editor : nullptr;
    }
    void ClickControl(TFrameControl* c, int32_t x, int32_t y) { Click(InWindow(c->ClientToScreen(x, y))); }
    void ClickMiddle(TFrameControl* c) { ClickControl(c, c->Width() / 2, c->Height() / 2); }
    // A click into another window of the program (a popup), at a control of it.
    void ClickIn(TFormServices* window, TFrameControl* c)
    {
        const TPoint s = c->ClientToScreen(c->Width() / 2, c->Height() / 2);
        const TPoint o = static_cast<TDrawFormServices*>(window)->ServiceForm->ClientToScreen({0, 0});
        PushClick(WindowOf(window), s.X - o.X, s.Y - o.Y);
        PumpAWhile(5);
    }
    // Ctrl+S, with Shift when asked, as the keyboard sends it.
    void CtrlS(bool shift)
    {
        const uint16_t mods = uint16_t(KMOD_LCTRL | (shift ? KMOD_LSHIFT : 0));
        SDL_SetModState(SDL_Keymod(mods));
        PushKey(WindowId(), SDLK_LCTRL, true, KMOD_LCTRL);
        if (shift)
            PushKey(WindowId(), SDLK_LSHIFT, true, mods);
        PushKey(WindowId(), SDLK_s, true, mods);
        PushKey(WindowId(), SDLK_s, false, mods);
        if (shift)
            PushKey(WindowId(), SDLK_LSHIFT, false, KMOD_LCTRL);
        PushKey(WindowId(), SDLK_LCTRL, false, 0);
        PumpAWhile(10);
        SDL_SetModState(KMOD_NONE);
    }
    // The boxes in slide n's section of the saved show.
    int32_t CountInSlide(const std::string& show, int32_t n)
    {
        const std::string saved = Env->Read(show);
        const size_t at = saved.find("[Slide" + std::to_string(n) + "]");
        if (at == std::string::npos)
            return -1;
        const std::string slide = saved.substr(at, saved.find("\n[", at + 1) - at);
        int32_t count = 0;
        for (size_t i = slide.find(":Box"); i != std::string::npos; i = slide.find(":Box", i + 1))
            count += i + 4 < slide.size() && (slide[i + 4] == '\r' || slide[i + 4] == '\n');
        return count;
    }
    void CloseEditor(TKovObjectEditor* editor)
    {
        ClickMiddle(editor->CloseButton);
        EXPECT_TRUE(PumpUntil([&] { return Frame->ObjectEditor == nullptr; }));
    }
};

// Pixels of a control's rectangle in the screenshot that differ from its commonest colour.
int32_t DrawnPixels(const test::TXvfbShot& shot, TFrameControl* c)
{
    const TPoint a = c->ClientToScreen(0, 0);
    int32_t drawn = 0;
    for (int32_t y = a.Y; y < a.Y + c->Height(); ++y) {
        const test::TXvfbRgb back = shot.Background(a.X, a.X + c->Width(), a.Y + c->Height() / 2);
        for (int32_t x = a.X; x < a.X + c->Width(); ++x)
            drawn += test::Distance(shot.At(x, y), back) > 60;
    }
    return drawn;
}

TEST_F(XvfbEditorHost, TheProjectBarAndTheSaveKeyRunTheWindowsCommandsOnTheEditedSlide)
{
    const std::string show = "shows/Bar.kov";
    TKovObjectEditor* editor = OpenEditor(show);
    ASSERT_NE(editor, nullptr);
    TToolBarHelper* bar = editor->ProjectToolbar;
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> ids;
    for (int32_t i = 0; i < bar->GetCount(); ++i)
        ids.push_back(UnicodeToUTF8(bar->GetItemId(i)));
    EXPECT_EQ(ids, (std::vector<std::string>{"saveproject", "separator", "preview",
                                             "previewslide", "spacer", "DurationLabel"}))
        << "the shipped arrangement, then the slide's duration";
    TFrameControl* save = bar->FindItem(u"saveproject");
    TFrameControl* preview = bar->FindItem(u"preview");
    ASSERT_TRUE(save && preview);
    EXPECT_TRUE(save->IsEnabled());
    Services->FlushUpdates();
    const test::TXvfbShot shot = test::XvfbScreenshot("editor_project_bar");
    ASSERT_FALSE(shot.Rgb.empty());
    // Each item drawn inside the status bar, left of the TOOLS button, in that order.
    TFrameControl* tools = editor->ToolsToolbar->GetItemControl(0);
    const int32_t statusTop = editor->StatusBar->ClientToScreen(0, 0).Y;
    int32_t right = 0;
    for (TFrameControl* item : {save, preview, bar->FindItem(u"previewslide"),
                                static_cast<TFrameControl*>(editor->DurationLabel)}) {
        SCOPED_TRACE(UnicodeToUTF8(item->GetName()));
        const TPoint at = item->ClientToScreen(0, 0);
        EXPECT_GE(at.Y, statusTop);
        EXPECT_GE(at.X, right);
        right = at.X + item->Width();
        EXPECT_GT(DrawnPixels(shot, item), 15) << "its picture or text is drawn";
    }
    EXPECT_LT(right, tools->ClientToScreen(0, 0).X);
    EXPECT_NE(FindControlHint(preview), nullptr) << "the window's own hints";

    // On the second slide, a box, then the bar's save item: the window saves with the edited
    // slide as its current one.
    ClickMiddle(editor->NextSlideButton);
    ASSERT_TRUE(PumpUntil([&] { return TKovEditorSrc::GetSlideIndex(editor->Source) == 1; }));
    ClickMiddle(editor->CommandButton(3));
    ASSERT_TRUE(PumpUntil([&] { return editor->GetSelectedProps().size() == 1; }));
    ClickMiddle(save);
    EXPECT_TRUE(PumpUntil([&] { return CountInSlide(show, 2) == 1; }));
    EXPECT_EQ(Frame->GetProject()->Slides->GetCurrentIndex(), 1);

    EXPECT_NE(Services->GetCaption().find(u"Slide 2 of 3"), UnicodeString::npos)
        << UnicodeToUTF8(Services->GetCaption());

    // Ctrl+S inside the editor is the window's save; the caption still names the slide.
    const UnicodeString first = editor->GetSelectedProps().front()->GUID.ToUnicode();
    ClickMiddle(editor->CommandButton(3));
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<TKovObjectProps*> selected = editor->GetSelectedProps();
        return selected.size() == 1 && selected.front()->GUID.ToUnicode() != first;
    }));
    CtrlS(false);
    EXPECT_TRUE(PumpUntil([&] { return CountInSlide(show, 2) == 2; }));
    EXPECT_NE(Services->GetCaption().find(u"Slide 2 of 3"), UnicodeString::npos)
        << UnicodeToUTF8(Services->GetCaption());
    // Shift+Ctrl+S saves under a new name: the editor shows it, and so does the window after.
    test::TFileDialogScope dialogs;
    const UnicodeString renamed = UTF8ToUnicode(Env->U("shows/Renamed.kov"));
    dialogs = [&](TSaveDialog& d) {
        d.Files->Add(renamed);
        d.FileName = renamed;
        return true;
    };
    CtrlS(true);
    const bool written = PumpUntil([&] { return FileExists(renamed); });
    dialogs.Reset();
    ASSERT_TRUE(written);
    const UnicodeString title = u"Renamed - " + GetKovProgram()->ProductTitle;
    EXPECT_EQ(Services->GetCaption(), title + u" - Slide 2 of 3");
    CloseEditor(editor);
    EXPECT_EQ(Services->GetCaption(), title);
}

TEST_F(XvfbEditorHost, TheAddButtonsArrowsOpenTheirPickersAndAPickedSoundStaysWithTheProject)
{
    // The library as it ships, with one of its sounds.
    const std::string library = "bin/All/StylesAndTransitions/Sounds/";
    Env->Write(library + "audiolist.ini", "[Main]\nobject chime:TAudioItem\nCaption=Chime\n"
                                          "FileName=chime.mp3\ngroup=Effects\nend\n");
    const std::string chime = Data("StylesAndTransitions/Sounds/chime.mp3");
    ASSERT_FALSE(chime.empty());
    Env->Write(library + "chime.mp3", chime);
    const std::string show = "shows/Picks.kov";
    TKovObjectEditor* editor = OpenEditor(show);
    ASSERT_NE(editor, nullptr);
    TFrameSpeedButton* text = editor->CommandButton(4);
    TFrameSpeedButton* audio = editor->CommandButton(15);
    ASSERT_TRUE(text && audio);
    EXPECT_TRUE(text->GetDropDown());
    EXPECT_TRUE(audio->GetDropDown());
    auto objects = [&] { return editor->GetSlideProps()->ChildCount(); };
    auto arrow = [&](TFrameSpeedButton* b) { ClickControl(b, b->Width() - 4, b->Height() / 2); };

    // The add-text arrow: the symbol grid, nothing added yet. (A picker takes no press within
    // 100 ms of its making, which was when the editor opened.)
    TSymbolGridHelper* symbols = text->FindTag<TSymbolGridHelper>();
    ASSERT_NE(symbols, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        return int32_t(uint32_t(uint64_t(GetTickMs64()))) - symbols->ClosedTick > 100;
    }));
    arrow(text);
    ASSERT_TRUE(PumpUntil([&] { return symbols->Popup && symbols->Popup->IsShown(); }));
    PumpAWhile(20);
    test::XvfbScreenshot("editor_symbol_picker");
    EXPECT_EQ(objects(), 0);
    PushKey(WindowOf(symbols->Popup->FormServices), SDLK_ESCAPE, true, 0);
    PushKey(WindowOf(symbols->Popup->FormServices), SDLK_ESCAPE, false, 0);
    ASSERT_TRUE(PumpUntil([&] { return !symbols->Popup || !symbols->Popup->IsShown(); }));
    PumpAWhile(20);
    // Its main part adds a text at once and opens nothing.
    ClickMiddle(text);
    ASSERT_TRUE(PumpUntil([&] { return objects() == 1; }));
    EXPECT_FALSE(symbols->Popup && symbols->Popup->IsShown());

    // The add-audio arrow: the sound library; its sound taken with Add.
    arrow(audio);
    TKOVAudioListHelper* sounds = audio->FindTag<TKOVAudioListHelper>();
    ASSERT_TRUE(PumpUntil([&] { return sounds && sounds->Popup && sounds->Popup->IsShown(); }));
    PumpAWhile(20);
    test::XvfbScreenshot("editor_sound_library");
    ASSERT_NE(sounds->List->Sounds->List->ChildCount(), 0);
    ClickIn(sounds->PopupServices.Get(), sounds->List->Sounds->List->GetChild(0));
    ClickIn(sounds->PopupServices.Get(), sounds->List->AddButton);
    ASSERT_TRUE(PumpUntil([&] { return objects() == 2; }));
    TKovObjectProps* sound = editor->GetSlideProps()->Children[1];
    ASSERT_EQ(sound->Type, kotAudio);
    const UnicodeString name = TIniList::ReadString(sound->Node, u"FileName", u"");
    EXPECT_EQ(name, u"%store%/Sounds/chime.mp3") << "named where the project keeps it";
    const std::string copy = Env->U("shows/Picks.resources/Sounds/chime.mp3");
    EXPECT_EQ(Env->Read("shows/Picks.resources/Sounds/chime.mp3"), chime)
        << "copied into the project's resources";
    EXPECT_EQ(UnicodeToUTF8(ResolveResourcePath(name)), copy) << "and played from there";
    CloseEditor(editor);
}

// At the editor's opening size, the property panel shows every caption of every kind of object
// whole, on both of its pages, and the longest value of a list ("Gaussian, extended") too.
TEST_F(XvfbEditorHost, ThePropertyPanelShowsItsCaptionsWholeForEveryKindOfObject)
{
    const char* kinds[] = {"Text", "RichText", "Image", "Button", "Box",
                           "Frame", "Video", "Audio", "AniImage", "Viewport"};
    std::string objects = "object Container:Root\n";
    for (const char* kind : kinds)
        objects += std::string("object ") + kind + "1:" + kind + "\nGUID={" + kind +
                   "}\nBlurMode=1\nobject K:KeyPoint\nTime=0\nend\nend\n";
    objects += "end\n";
    TKovObjectEditor* editor = OpenEditor("shows/Kinds.kov", objects);
    ASSERT_NE(editor, nullptr);
    TKovObjectPropList* panel = editor->PropList;
    ASSERT_NE(panel, nullptr);
    std::vector<std::string> cut;
    for (int32_t i = 0; editor->ObjectsTree->Row(i); ++i) {
        TKovObjectTreeItem* row = editor->ObjectsTree->Row(i);
        ClickMiddle(row);
        ASSERT_TRUE(PumpUntil([&] {
            const std::vector<TKovObjectProps*> s = editor->GetSelectedProps();
            return s.size() == 1 && s[0] == row->Props;
        })) << "row " << i;
        const std::string kind = UnicodeToUTF8(TIniList::ReadString(row->Props->Node, u"GUID", u""));
        for (int32_t tab : {0, 1}) {
            panel->SelectTab(tab);
            PumpAWhile(5);
            // A caption knows whether it fits once drawn: the page is scrolled through, half a
            // view at a time.
            TFrameOptionsList* list = tab == 0 ? panel->StaticList : panel->AnimatedList;
            const int32_t step = std::max(1, list->Height() / 2);
            for (int32_t top = 0;; top += step) {
                list->ScrollRectIntoView(top, top + step);
                Services->FlushUpdates();
                PumpAWhile(2);
                if (top == 0)
                    test::XvfbScreenshot("editor_panel_" + kind + "_" + std::to_string(tab));
                for (const std::string& c : test::CutCaptions(panel)) {
                    const std::string entry = kind + " " + std::to_string(tab) + ": " + c;
                    if (std::find(cut.begin(), cut.end(), entry) == cut.end())
                        cut.push_back(entry);
                }
                if (top + list->Height() >= list->Panel->Height())
                    break;
            }
            list->ScrollRectIntoView(0, 1);
        }
    }
    EXPECT_EQ(editor->ObjectsTree->Row(std::size(kinds)), nullptr);
    EXPECT_EQ(cut, std::vector<std::string>{});
    CloseEditor(editor);
}

}  // namespace
}  // namespace kov
