// The objects editor's tree and slide view as the main window hosts them, on a real X server
// (RunOnXvfb.sh), input pushed as SDL events: a row dragged onto a group's row goes into the
// group and Ctrl+Z takes it back, a right click on a row opens the editor's menu, Alt+Right on
// a row moves its object one slide pixel a press (saved with the project), a row let go at its
// own place moves nothing, and an audio object draws its music icon on the slide. Runs only where the test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "GuiBackEndScopes.h"
#include "KovProject.h"
#include "qxDrawMenus.h"
#include "qxIni.h"
#include "qxKovObjectEditor.h"
#include "qxKovObjectEditorFrame.h"
#include "qxKovObjectEditorTypes.h"
#include "qxKovObjectProps.h"
#include "qxKovObjectUtils.h"
#include "qxKovObjects4.h"
#include "qxKovObjectsTree.h"
#include "qxKovObjectsTreeUtils.h"
#include "qxIniUndo.h"
#include "qxKovSlide.h"
#include "qxKovSlideView3D.h"
#include "qxKovVideo.h"
#include "UiDriver.h"
#include "qxMenuServices.h"
#include "winWndAPI.h"
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kov {
namespace {

test::TXvfbSteps GTreeSteps;

void TreeMenuWait()
{
    GTreeSteps.RunNext("the editor never reached the state the next step waits for", [] {
        for (const TMenuLevelInfo& l : OpenMenuLevels())
            l.Form->Close(false);
    });
    TMsg msg;
    if (WndAPI->PeekMessage(msg, 0, 0, 0, PM_NOREMOVE))
        MenuLoopTakeMessage();
    else
        SDL_WaitEventTimeout(nullptr, 20);
}

// One dark slide of 3 s: a box Z, a collapsed group G holding g1, a box A; the tree lists A, G,
// Z (the object drawn on top first).
std::string TreeProject(const std::string& extra = {})
{
    return test::SolidSlidesProject({{30, 30, 120}}, 3000) +
           "object Container:Root\n"
           "object Z:Box\nGUID={Z}\nSize=100,100\nColor1=255,220,0\n"
           "object K:KeyPoint\nTime=0\ngrps=255\nScaleX=25\nScaleY=25\nend\nend\n"
           "object G:Frame\nGUID={G}\nTreeNode=0\n"
           "object g1:Box\nGUID={g1}\nSize=100,100\nend\nend\n"
           "object A:Box\nGUID={A}\nSize=100,100\nColor1=0,200,0\nend\n" +
           extra + "end\n";
}

std::string Text(const TByteString& b)
{
    return std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Length()));
}

TByteString Guid(std::string_view text)
{
    TByteString b;
    b.SetBuffer(text.data(), int32_t(text.size()));
    return b;
}

class XvfbObjectsTree : public test::XvfbMainWindowTest {
protected:
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        PumpRounds = 250;
        test::BeginMenuWait(&TreeMenuWait);
        GTreeSteps.clear();
        DrawFormsWith3D = true;  // the slide view draws through the GL drawer
    }
    void TearDown() override
    {
        if (Frame) {
            Frame->Questions.CloseEditorOrExit = [](bool&) { return 0; };
            // The editor goes before the window, as a user closes it: left open, its timers
            // would outlive the program's modules.
            if (Frame->ObjectEditor) {
                Frame->CloseObjectEditorQuery();
                EXPECT_TRUE(PumpUntil([&] { return Frame->ObjectEditor == nullptr; }));
            }
        }
        test::XvfbMainWindowTest::TearDown();
        test::EndMenuWait();
        GTreeSteps.clear();
    }
    // The window on show, the editor embedded on its first slide.
    TKovObjectEditor* OpenEditor(const std::string& show, const std::string& text)
    {
        Env->Write(show, text);
        OpenProjectShown(Env->U(show));
        Frame->GetProject()->Slides->SetCurrentIndex(0, false);
        ObjectEditorEmbedded = true;
        Frame->RunCommand(2, 3011, nullptr);  // "objectsandanimation"
        const bool open = PumpUntil([&] {
            return ActiveObjectEditorFrame && ActiveObjectEditorFrame->Editor->Source &&
                   ActiveObjectEditorFrame->Editor->Shown &&
                   ActiveObjectEditorFrame->Editor->SlideView->GetSlide();
        });
        EXPECT_TRUE(open);
        PumpAWhile(20);
        return open ? ActiveObjectEditorFrame->Editor : nullptr;
    }
    static TKovObjectTreeItem* RowOf(TKovObjectEditor* editor, const char* name)
    {
        TKovObjectTree* tree = editor->ObjectsTree;
        for (int32_t i = 0; tree->List && i < tree->List->GetCount(); ++i)
            if (TKovObjectTreeItem* r = tree->Row(i);
                r && r->Props && Text(r->Props->Name) == name)
                return r;
        return nullptr;
    }
    static TPoint Middle(TFrameControl* c) { return c->ClientToScreen(c->Width() / 2, c->Height() / 2); }
    // The names of the child blocks of the slide's root (or of the block named inside it).
    static std::string Blocks(TKovObjectEditor* editor, const char16_t* inside = nullptr)
    {
        TIniSection* slide = editor->Source->FindSection(u"Slide1");
        TIniObject* block = slide ? slide->FindObject(u"Container") : nullptr;
        if (block && inside)
            block = block->FindObject(inside);
        std::string names;
        for (TIniObject* o = block ? block->GetFirstObject() : nullptr; o;
             o = block->GetNextObject(o))
            if (Text(o->Value()) != "KeyPoint")
                names += UnicodeToUTF8(o->GetName());
        return names;
    }
    void Key(SDL_Keycode sym, SDL_Scancode code, uint16_t mod)
    {
        SDL_SetModState(SDL_Keymod(mod));
        PressKey(sym, code, mod);
        SDL_SetModState(KMOD_NONE);
    }
};

TEST_F(XvfbObjectsTree, ARowDraggedOntoAGroupGoesIntoItAndCtrlZTakesItBack)
{
    TKovObjectEditor* editor = OpenEditor("shows/Tree.kov", TreeProject());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(Blocks(editor), "ZGA");
    TKovObjectTreeItem* z = RowOf(editor, "Z");
    TKovObjectTreeItem* g = RowOf(editor, "G");
    ASSERT_TRUE(z && g);
    const TPoint from = InWindow(Middle(z)), to = InWindow(Middle(g));
    PushMouse(SDL_MOUSEMOTION, from, false);
    PushMouse(SDL_MOUSEBUTTONDOWN, from, true);
    for (int32_t step = 1; step <= 6; ++step)
        PushMouse(SDL_MOUSEMOTION, {from.X, from.Y + (to.Y + 2 - from.Y) * step / 6}, true);
    EXPECT_TRUE(editor->ObjectsTree->Dragging);
    Services->FlushUpdates();
    test::XvfbScreenshot("objects_tree_dragging");
    PushMouse(SDL_MOUSEBUTTONUP, {from.X, to.Y + 2}, false);
    ASSERT_TRUE(PumpUntil([&] { return Blocks(editor) == "GA"; })) << Blocks(editor);
    EXPECT_EQ(Blocks(editor, u"G"), "g1Z") << "the group's last child: drawn on top in it";
    TKovObjectProps* moved = editor->SlideView->FindPropsByGUID(Guid("{Z}"));
    ASSERT_NE(moved, nullptr) << "the moved box keeps its GUID";
    EXPECT_EQ(moved->Parent ? Text(moved->Parent->Name) : "", "G");
    PumpAWhile(10);
    Services->FlushUpdates();
    test::XvfbScreenshot("objects_tree_dropped");

    Key(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL);
    ASSERT_TRUE(PumpUntil([&] { return Blocks(editor) == "ZGA"; })) << Blocks(editor);
    EXPECT_EQ(Blocks(editor, u"G"), "g1");
    EXPECT_NE(RowOf(editor, "Z"), nullptr);
}

// A row dragged and let go at its own place: the drop marker turns to the refusal colour and
// nothing moves, nor does the project take a step to undo. A group dragged takes its rows
// along, so its own child is no place to drop it on.
TEST_F(XvfbObjectsTree, ARowLetGoAtItsOwnPlaceIsRefusedAndNothingChanges)
{
    std::string project = TreeProject();
    project.replace(project.find("TreeNode=0\n"), 11, "");  // G expanded: A, G, g1, Z
    TKovObjectEditor* editor = OpenEditor("shows/Own.kov", project);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(RowOf(editor, "g1"), nullptr);
    TTreeDragHelper* drag = editor->ObjectsTree->DragHelper;
    const int32_t steps = Frame->GetProject()->Undo->GetCurrentState();
    struct TCase {
        const char* Row;
        const char* Neighbour;  // the row the drop lands beside
    };
    for (const TCase& c : {TCase{"A", "G"}, TCase{"G", "Z"}}) {
        SCOPED_TRACE(c.Row);
        TKovObjectTreeItem* row = RowOf(editor, c.Row);
        TKovObjectTreeItem* last = RowOf(editor, "Z");
        ASSERT_TRUE(row && last);
        const TPoint from = InWindow(Middle(row));
        const TPoint bottom = InWindow(last->ClientToScreen(last->Width() / 2, last->Height() + 4));
        PushMouse(SDL_MOUSEMOTION, from, false);
        PushMouse(SDL_MOUSEBUTTONDOWN, from, true);
        // Down to the last row, where it may go, then back to where it came from.
        for (int32_t step = 1; step <= 4; ++step)
            PushMouse(SDL_MOUSEMOTION, {from.X, from.Y + (bottom.Y - from.Y) * step / 4}, true);
        ASSERT_TRUE(editor->ObjectsTree->Dragging);
        EXPECT_TRUE(drag->DropAllowed) << "below the last row";
        if (std::string(c.Row) == "G")
            EXPECT_FALSE(RowOf(editor, "g1")->GetVisible()) << "the child goes with its group";
        // Up again until the gap stands right above the neighbour: the row's own place.
        TPoint at = bottom;
        auto neighbour = [&] {
            auto* t = dynamic_cast<TKovObjectTreeItem*>(drag->DropTarget);
            return t && t->Props && Text(t->Props->Name) == c.Neighbour &&
                   drag->DropMode == dmBefore;
        };
        while (!neighbour() && at.Y > from.Y - row->Height()) {
            at.Y -= 2;
            PushMouse(SDL_MOUSEMOTION, at, true);
        }
        ASSERT_TRUE(neighbour()) << "the gap never stood at the row's own place";
        EXPECT_FALSE(drag->DropAllowed) << "its own place";
        Services->FlushUpdates();
        test::XvfbScreenshot(std::string("objects_tree_own_place_") + c.Row);
        PushMouse(SDL_MOUSEBUTTONUP, at, false);
        PumpAWhile(10);
        EXPECT_FALSE(editor->ObjectsTree->Dragging);
        EXPECT_EQ(Blocks(editor), "ZGA");
        EXPECT_EQ(Blocks(editor, u"G"), "g1");
        EXPECT_EQ(Frame->GetProject()->Undo->GetCurrentState(), steps) << "no step to undo";
    }
}

TEST_F(XvfbObjectsTree, ARightClickOnARowOpensTheEditorsMenu)
{
    TKovObjectEditor* editor = OpenEditor("shows/Menu.kov", TreeProject());
    ASSERT_NE(editor, nullptr);
    TKovObjectTreeItem* a = RowOf(editor, "A");
    ASSERT_NE(a, nullptr);
    std::vector<UnicodeString> rows;
    TRef<TMenuDesc> expected = TRef<TMenuDesc>::Adopt(editor->BuildSlideViewMenu());
    GTreeSteps.push_back(
        {[] {
             const auto levels = OpenMenuLevels();
             return levels.size() == 1 && levels[0].Form->ServiceForm->RepaintCount > 0;
         },
         [&] {
             const TMenuLevelInfo l = OpenMenuLevels()[0];
             l.Form->FlushUpdates();
             for (TQxMenuItem* r : l.Menu->Rows)
                 rows.push_back(r->Caption);
             test::XvfbScreenshot("objects_tree_menu");
             l.Form->Close(false);
         }});
    const TPoint at = InWindow(Middle(a));
    test::TUiDriver::Move(WindowId(), at.X, at.Y);
    test::TUiDriver::Button(WindowId(), at.X, at.Y, true, SDL_BUTTON_RIGHT);
    test::TUiDriver::Button(WindowId(), at.X, at.Y, false, SDL_BUTTON_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return !rows.empty() && OpenMenuLevels().empty(); }));
    ASSERT_EQ(int32_t(rows.size()), expected->Count()) << "the slide view's menu";
    EXPECT_EQ(rows.front(), expected->Items[0].Caption);
    EXPECT_EQ(Text(editor->ObjectsTree->GetFocusedProps()->Name), "A")
        << "the row the click was on";
}

TEST_F(XvfbObjectsTree, AltRightMovesTheSelectedObjectAndTheProjectKeepsIt)
{
    TKovObjectEditor* editor = OpenEditor("shows/Nudge.kov", TreeProject());
    ASSERT_NE(editor, nullptr);
    TKovObjectTreeItem* z = RowOf(editor, "Z");
    ASSERT_NE(z, nullptr);
    Click(InWindow(Middle(z)));
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<TKovObjectProps*> s = editor->GetSelectedProps();
        return s.size() == 1 && Text(s[0]->Name) == "Z";
    }));
    auto position = [&] {
        TKovObject* o = editor->SlideView->FindObjectByGUID(Guid("{Z}"));
        return o ? PixelPosition(o) : TPointF{-1e9f, -1e9f};
    };
    const TPointF before = position();
    const TPointF other = PixelPosition(editor->SlideView->FindObjectByGUID(Guid("{A}")));
    for (int i = 0; i < 10; ++i)
        Key(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LALT);
    ASSERT_TRUE(PumpUntil([&] { return std::abs(position().X - (before.X + 10)) < 0.01f; }))
        << position().X << " from " << before.X;
    EXPECT_NEAR(position().Y, before.Y, 0.01);
    EXPECT_NEAR(PixelPosition(editor->SlideView->FindObjectByGUID(Guid("{A}"))).X,
                other.X, 1e-4)
        << "an object not selected stays";
    EXPECT_EQ(RowOf(editor, "G")->Expanded, false) << "Alt+Right expands nothing";
    Services->FlushUpdates();
    test::XvfbScreenshot("objects_tree_nudged");
    // Saved: the keyframe holds the new place.
    ASSERT_TRUE(Frame->SaveProject(false));
    const std::string saved = Env->Read("shows/Nudge.kov");
    const size_t at = saved.find("object Z:Box");
    ASSERT_NE(at, std::string::npos);
    const std::string box = saved.substr(at, saved.find("object G:", at) - at);
    EXPECT_NE(box.find("Position="), std::string::npos) << box;
}

TEST_F(XvfbObjectsTree, AnAudioObjectDrawsItsMusicIconOnTheSlide)
{
    const std::string sound = Env->U("shows/chime.wav");
    std::filesystem::create_directories(Env->U("shows"));
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i sine=d=1 '" + sound + "'")
                              .c_str()),
              0);
    TKovObjectEditor* editor = OpenEditor(
        "shows/Audio.kov", test::SolidSlidesProject({{30, 30, 120}}, 3000) +
                               "object Container:Root\nobject Chime:Audio\nGUID={S}\n"
                               "FileName=" + sound + "\nFitMode=None\nend\nend\n");
    ASSERT_NE(editor, nullptr);
    TKovObject* chime = editor->SlideView->FindObjectByGUID(Guid("{S}"));
    ASSERT_NE(chime, nullptr);
    auto* audio = dynamic_cast<TKovAudio*>(chime);
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(audio->Icon, nullptr) << "the editor shows a sound as its music icon";
    TPointF c[4];
    chime->GetScreenCorners(c, 0);
    PumpAWhile(10);
    Services->FlushUpdates();
    const test::TXvfbShot shot = test::XvfbScreenshot("editor_audio_icon");
    // The icon's box on the screen: pixels unlike the slide's dark blue.
    int32_t drawn = 0, all = 0;
    const TPointF a = editor->SlideView->SlideToView({c[0].X, c[0].Y, 0});
    const TPointF b = editor->SlideView->SlideToView({c[2].X, c[2].Y, 0});
    const TPoint s0 = editor->SlideView->ClientToScreen(int32_t(std::min(a.X, b.X)),
                                                        int32_t(std::min(a.Y, b.Y)));
    const TPoint s1 = editor->SlideView->ClientToScreen(int32_t(std::max(a.X, b.X)),
                                                        int32_t(std::max(a.Y, b.Y)));
    ASSERT_GT(s1.X - s0.X, 8);
    for (int32_t y = s0.Y + 2; y < s1.Y - 2; ++y)
        for (int32_t x = s0.X + 2; x < s1.X - 2; ++x) {
            ++all;
            drawn += test::Distance(shot.At(x, y), {30, 30, 120}) > 40;
        }
    EXPECT_GT(drawn, all / 10) << drawn << " of " << all << " pixels drawn";
}

}  // namespace
}  // namespace kov
