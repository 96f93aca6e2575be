// The objects tree under a real X server (RunOnXvfb.sh), input pushed as SDL events: a form with
// the tree and the slide view; a row dragged onto the middle of a group's row moves the object
// into the group, the editor's stand-in reloads the slide into the view and the tree, and the
// saved project holds the move. Runs only where the test command set KOV_XVFB_TEST;
// KOV_SCREENSHOT_DIR keeps screenshots as PNG files.
#include "qxKovObjectsTree.h"

#include "GuiTestUtil.h"
#include "SlideTestSupport.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxForms.h"
#include "qxFrameList.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovSlideView3D.h"
#include "qxKovSlideViewDragdrop.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <string>

namespace kov {
namespace {

class XvfbObjectsTree : public test::XvfbFormTest {
protected:
    uint32_t WindowId() { return uint32_t(Form->ServiceForm->Controller->ExistingHandle()); }
    void Mouse(uint32_t type, TPoint screen)
    {
        const TPoint o = Form->ServiceForm->ClientToScreen({0, 0});
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = WindowId();
            e.motion.x = screen.X - o.X;
            e.motion.y = screen.Y - o.Y;
            e.motion.state = Held ? SDL_BUTTON_LMASK : 0;
        } else {
            e.button.windowID = WindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = screen.X - o.X;
            e.button.y = screen.Y - o.Y;
        }
        SDL_PushEvent(&e);
        Settle();
    }
    static void Shot(const char* name)
    {
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
    }
    TKovObjectTreeItem* RowOf(const char* name)
    {
        for (int32_t i = 0; i < Tree->List->GetCount(); ++i)
            if (auto* r = Tree->Row(i); r && test::Std(r->Props->Name) == name)
                return r;
        return nullptr;
    }
    // What the editor does with a drop: move the blocks, load the slide again, show it.
    bool Move(const TDragResult& r)
    {
        std::vector<TKovObjectProps*> blocks(r.Objects.rbegin(), r.Objects.rend());
        if (!InsertObjectBlocks(blocks, r.Target, r.Mode == dmInto, r.Mode != dmAfter, true))
            return false;
        Reload();
        return true;
    }
    void Reload()
    {
        TKovSlide* s = World.Load(test::SaveIniText(World.Doc.Get()));
        s->UpdateAndPlace(0, false, true);
        View->SetSlideObject(s);
        Tree->SetRoot(s->Props);
    }

    bool Held = false;
    test::TSlideWorld World;
    TKovObjectTree* Tree = nullptr;
    TSlideView3D* View = nullptr;
};

TEST_F(XvfbObjectsTree, DraggingARowOntoAGroupMovesTheObjectIntoIt)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({30, 30, 530, 330});
    Form->SetCaption(u"KovObjectsTreeForm");
    TFrameControl* root = Form->RootControl;
    Tree = CreateObjectTree(root);
    Tree->SetBoundsRect({10, 10, 210, 290});
    View = HandToParent(new TSlideView3D(root), u"view");
    View->SetBoundsRect({220, 10, 490, 290});
    View->SetScreenSize(800, 600);
    // The slide's own look: a centre mark at the pivot of a selected object.
    TRef<TImage> mark = MakeCheckerImage(15, 15);
    View->SetCentreMark(mark.Get());
    World.Load("[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n[Slide1]\n"
               "object Container:Root\n$trackpos=1\n"
               "object Z:Box\nGUID={Z}\nend\n"
               "object G:Frame\nGUID={G}\nTreeNode=0\n"
               "object g1:Box\nGUID={g1}\nend\nend\n"
               "object A:Box\nGUID={A}\nend\nend\n");
    Reload();
    Tree->OnMove = [this](const TDragResult& r) { return Move(r); };
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovObjectsTreeForm windowfocus --sync"),
              0);
    Settle();
    Shot("objects-tree-1.png");

    // Rows: A, G (collapsed), Z. Drag Z onto the middle of G's row: into the group.
    TKovObjectTreeItem* z = RowOf("Z");
    TKovObjectTreeItem* g = RowOf("G");
    ASSERT_NE(z, nullptr);
    ASSERT_NE(g, nullptr);
    const TPoint from = z->ClientToScreen(z->Width() / 2, z->Height() / 2);
    const TPoint to = g->ClientToScreen(g->Width() / 2, g->Height() / 2);
    Mouse(SDL_MOUSEMOTION, from);
    Held = true;
    Mouse(SDL_MOUSEBUTTONDOWN, from);
    for (int32_t step = 1; step <= 6; ++step)
        Mouse(SDL_MOUSEMOTION, {from.X, from.Y + (to.Y + 3 - from.Y) * step / 6});
    EXPECT_TRUE(Tree->Dragging);
    Shot("objects-tree-2.png");
    Held = false;
    Mouse(SDL_MOUSEBUTTONUP, {from.X, to.Y + 3});
    Settle();
    Shot("objects-tree-3.png");

    // The project: Z is now the group's last child.
    TIniObject* rootBlock =
        TIniFile::FindSection(World.Doc.Get(), u"Slide1")->FindObject(u"Container");
    TIniObject* group = rootBlock->FindObject(u"G");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(rootBlock->FindObject(u"Z"), nullptr);
    EXPECT_NE(group->FindObject(u"Z"), nullptr);
    // The view shows the slide loaded again, with Z inside the group.
    ASSERT_NE(View->GetSlide(), nullptr);
    TKovObjectProps* gp = View->GetSlide()->Props->FindInTree(test::Bytes("{G}"));
    ASSERT_NE(gp, nullptr);
    ASSERT_EQ(gp->ChildCount(), 2);
    EXPECT_EQ(test::Std(gp->Children[1]->Name), "Z");
    // The tree lists it under the group.
    EXPECT_EQ(RowOf("Z") != nullptr && RowOf("Z")->Depth == 1 ? 1 : 0,
              RowOf("G")->Expanded ? 1 : 0);

    // A click on the empty part of the tree, below its rows, clears the selection.
    ASSERT_TRUE(Tree->SelectObject(test::Bytes("{A}")));
    ASSERT_TRUE(View->SelectObject(test::Bytes("{A}"), true));
    Settle();
    Shot("objects-tree-mark.png");
    ASSERT_TRUE(View->GetSlide()->Props->FindInTree(test::Bytes("{A}"))->IsSelected());
    const TPoint empty = Tree->ClientToScreen(Tree->Width() / 2, Tree->Height() - 8);
    Mouse(SDL_MOUSEMOTION, empty);
    Held = true;
    Mouse(SDL_MOUSEBUTTONDOWN, empty);
    Held = false;
    Mouse(SDL_MOUSEBUTTONUP, empty);
    Settle();
    Shot("objects-tree-4.png");
    EXPECT_FALSE(View->GetSlide()->Props->FindInTree(test::Bytes("{A}"))->IsSelected());
    EXPECT_EQ(Tree->GetFocusedProps(), nullptr);
}

}  // namespace
}  // namespace kov
