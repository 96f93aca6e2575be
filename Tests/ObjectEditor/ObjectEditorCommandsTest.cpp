// The object editor's commands on a real editor window without a display: which commands are
// enabled for a selection, what each one leaves in the saved slide, the keys that run them,
// the tool bar's button states and the TOOLS and context menus.
#include "FileDialogScope.h"
#include "ObjectEditorBackEnd.h"
#include "qxKovObjectEditor.h"

#include "KovChromakeyFrame.h"
#include "ClipbrdTestScope.h"
#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "KovObjectEditorCommands.h"
#include "KovObjectUtils.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "ProjectTestSupport.h"
#include "qxClipbrd.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxKovObjectEditorFrame.h"
#include "qxKovObjectProps.h"
#include "qxKovVideo.h"
#include "qxKovObjectsTree.h"
#include "qxKovSlide.h"
#include "qxKovSlideTimeline.h"
#include "qxKovSlideView3D.h"
#include "qxMenuServices.h"
#include "qxDrawFrames.h"
#include "qxFrameEdit.h"
#include "qxStdFrameEdit.h"
#include "qxStdFrameControls.h"
#include "qxStrings.h"
#include "qxUTF8.h"
#include "winDialogs.h"
#include "ObjectsTestSupport.h"
#include <optional>
#include <string>
#include <vector>

namespace kov::test {
namespace {

// Slide 1: a text, a viewport with its content and stencil, a box; slide 2 a splitter at its
// root; slide 3 empty.
constexpr std::string_view kCommandSlides =
    "[Main]\nopt_scr_width=320\nopt_scr_height=240\n"
    "[Slide1]\nobject Container:Root\n"
    "  object T:Text\n  GUID={T}\n  Text=hello\n"
    "  object KeyPoint:KeyPoint\n  Time=0\n  grps=30\n  end\n  end\n"
    "  object V:Viewport\n  GUID={V}\n  MaskMode=1\n"
    "    object MC:MaskContent\n    GUID={MC}\n"
    "      object V2:Viewport\n      GUID={V2}\n"
    "        object MC2:MaskContent\n        GUID={MC2}\n        end\n"
    "        object MS2:MaskStencil\n        GUID={MS2}\n        end\n"
    "      end\n"
    "    end\n"
    "    object MS:MaskStencil\n    GUID={MS}\n    end\n"
    "  object KeyPoint:KeyPoint\n  Time=0\n  grps=30\n  end\n  end\n"
    "  object B:Box\n  GUID={B}\n  Size=100,100\n"
    "  object KeyPoint:KeyPoint\n  Time=0\n  grps=30\n  Position=0,0\n  end\n  end\n"
    "end\n"
    "[Slide2]\nobject Container:Root\n  object S:Splitter\n  GUID={S}\n  end\nend\n"
    "[Slide3]\nobject Container:Root\nend\n"
    "[Times]\nopt_slidescount=3\nopt_synchpos1=3000\nopt_synchpos2=7000\nopt_synchpos3=9000\n";

// A project with the three slides above, its undo list and an editor frame opened on one slide.
// The constructor's order matters: the document is loaded before the first undo state is saved,
// and the frame is started before it is given a slide. Slide numbers count from 0, so 1 is the
// slide with the splitter and 2 the empty one.
struct TCommandWorld {
    TProgramEnv Env;
    TFixedTree Ui;
    TRef<TKovProject> Project = New<TKovProject>();
    TKovUndo* Undo = nullptr;
    TKovObjectEditorFrame* Frame = nullptr;
    TKovObjectEditor* Editor = nullptr;

    explicit TCommandWorld(int32_t slide = 0)
    {
        EXPECT_TRUE(LoadIniText(Project->Document(), kCommandSlides));
        Undo = new TKovUndo(Project.Get());
        // SetUndo returns the undo list that was there before, which is freed here. The new one is
        // kept by the project, and Undo is only a pointer for the tests to read.
        Free(Project->SetUndo(Undo));
        // Records the loaded slides as a state before any command runs, so that the first command
        // has something to be undone to.
        Undo->SaveState();
        Ui.Root->SetSize(900, 700);
        Frame = new TKovObjectEditorFrame(Ui.Root.Get(), 3, true);
        Free(Frame);
        Frame->Start(true, false);
        Editor = Frame->Editor;
        Frame->Posted(nullptr, 0, nullptr);
        EXPECT_TRUE(Frame->SetSlide(Project.Get(), slide));
    }
    // The saved slide's root block.
    TIniObject* Root(int32_t slide = 0)
    {
        // Looked up on each call and not stored, because a command or an undo may leave other
        // blocks in the document than before.
        return Project->Slides->GetItem(slide)->GetSection()->FindObject(u"Container");
    }
    // Selects the objects of these GUIDs in the tree (none: nothing selected).
    void Select(std::initializer_list<const char*> guids)
    {
        // A GUID that is not found is skipped without an error, so a mistyped one gives a smaller
        // or empty selection.
        std::vector<TKovObjectProps*> list;
        for (const char* g : guids)
            if (TKovObjectProps* p = Editor->GetSlideProps()->FindInTree(Bytes(g)))
                list.push_back(p);
        Editor->ObjectsTree->SelectProps(list);
        // The tree and the view are set separately and must get the same list. The index is that
        // of the first object, or -1 when the list is empty.
        Editor->SlideView->SetSelection(list, list.empty() ? -1 : 0);
        // Fires the list's change by hand once both sides agree. The tool bar test reads the
        // buttons' states right after Select and expects them to be current.
        Editor->ObjectsTree->List->Change(nullptr);
    }
    // Drops the state value that QueryCommand also reports. Tests that need the checked state of a
    // toggle call QueryCommand themselves.
    bool Enabled(int32_t id)
    {
        int32_t state = 0;
        return Editor->QueryCommand(id, state);
    }
};

// The GUID of the block the parent's new object went into: the name of the block holding the
// last child added under its type.
UnicodeString ParentNameOf(TIniObject* added)
{
    // The parent may be a list that is not an object block, such as a section, and then the cast
    // gives null and the result is "(none)". Otherwise it is the block's name, for example MC for
    // a box added to viewport V.
    auto* parent = dynamic_cast<TIniObject*>(added->Parent());
    return parent ? parent->Name().ToUnicode() : UnicodeString(u"(none)");
}

// The last object block of that type anywhere below list.
TIniObject* LastOfType(TIniList* list, const char16_t* type)
{
    // Each block is tested before the blocks below it, and a later hit replaces an earlier one, so
    // the result is the last match in document order. On the first slide as loaded, Viewport gives
    // V2 and not V, because V2 lies inside V. The result is null if there is none.
    TIniObject* found = nullptr;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o)) {
        if (TIniItem::ValueEquals(o, type, false))
            found = o;
        if (TIniObject* below = LastOfType(o, type))
            found = below;
    }
    return found;
}

// Scripts the program's open dialog: it "chooses" files (none: cancelled).
struct TScriptedOpen {
    test::TFileDialogScope Dialogs;
    std::vector<UnicodeString> Filters;
    explicit TScriptedOpen(std::vector<UnicodeString> files)
    {
        // The files are captured by value but Filters through this, so the object has to stay
        // where it was built while the script is in use.
        Dialogs = [this, files](TSaveDialog& d) {
            // Recorded before the cancel check, so a dialog that ends cancelled is counted too.
            Filters.push_back(d.Filter);
            if (files.empty())
                return false;
            for (const UnicodeString& f : files)
                d.Files->Add(f);
            // Sets both results a dialog leaves: all chosen files in Files, and the first one in
            // FileName.
            d.FileName = files.front();
            return true;
        };
    }
};

// One command run on one selection. A null Parent marks a case where the command has to be
// disabled, and Type is then not looked at.
struct ParentCase {
    std::initializer_list<const char*> Selection;
    int32_t Id;
    const char16_t* Type;     // what the command adds
    const char16_t* Parent;   // the block it goes into; nullptr: disabled
    const char* Why;
};

TEST(ObjectEditorCommands, NewObjectsGoWhereTheSelectionAllows)
{
    const ParentCase kCases[] = {
        {{}, 3, u"Box", u"Container", "nothing selected: the slide's root"},
        {{"{T}"}, 3, u"Box", u"Container", "a text holds no children: its parent"},
        {{"{V}"}, 3, u"Box", u"MC", "a viewport: its mask content"},
        {{"{B}"}, 5, u"Box", u"B", "a box takes children"},
        {{"{V}"}, 7, u"Viewport", u"MC", "a mask one viewport deep"},
        {{"{V2}"}, 7, u"Viewport", nullptr, "no mask two viewports deep"},
        {{"{T}"}, 501, u"Viewport", u"Container", "a blend mask beside a text"},
        {{"{B}"}, 17, u"RichText", u"B", "rich text into the box"},
    };
    for (const ParentCase& c : kCases) {
        SCOPED_TRACE(c.Why);
        // A new world for each case, so that neither the blocks nor the undo states added by one
        // case show up in the next.
        TCommandWorld w;
        w.Select(c.Selection);
        if (!c.Parent) {
            EXPECT_FALSE(w.Enabled(c.Id));
            // Running the command is tried as well as asking for it: the refusal must hold even if
            // a caller did not query first.
            EXPECT_FALSE(w.Editor->ExecuteIfEnabled(c.Id));
            continue;
        }
        // Read after the selection is made, so that the difference below counts the command alone.
        const int32_t states = w.Undo->GetCurrentState();
        ASSERT_TRUE(w.Editor->ExecuteIfEnabled(c.Id));
        EXPECT_EQ(w.Undo->GetCurrentState(), states + 1) << "one undo step";
        // The new object is the tree's selection.
        const std::vector<TKovObjectProps*> sel = w.Editor->GetSelectedProps();
        ASSERT_EQ(sel.size(), 1u);
        TIniObject* added = sel[0]->Node;
        ASSERT_NE(added, nullptr);
        EXPECT_TRUE(TIniItem::ValueEquals(added, c.Type, false)) << UnicodeToUTF8(added->Value().ToUnicode());
        EXPECT_EQ(ParentNameOf(added), c.Parent);
        // Climbs from the new block through its parents to the slide's root block. For a box added
        // with V selected the way is box, MC, V, Container. A block that existed only in the
        // editor's own objects would never meet the root.
        bool inDocument = false;
        for (TIniList* a = added; a; a = a->Parent())
            inDocument = inDocument || a == w.Root();
        EXPECT_TRUE(inDocument) << "the slide's document holds it";
    }
}

TEST(ObjectEditorCommands, ImagesFromTheOpenDialogGoInOrderWithOneUndoStep)
{
    TCommandWorld w;
    w.Select({"{T}"});
    {
        // Lives in its own block so that this script has ended before the next one is set up.
        TScriptedOpen cancel({});
        EXPECT_FALSE(w.Editor->ExecuteIfEnabled(1)) << "cancelled: nothing added";
        EXPECT_EQ(LastOfType(w.Root(), u"Image"), nullptr);
    }
    TScriptedOpen open({u"/pictures/a.png", u"/pictures/b.png"});
    // Taken after the cancelled run, so the one step counted below covers both pictures together.
    const int32_t states = w.Undo->GetCurrentState();
    ASSERT_TRUE(w.Editor->ExecuteIfEnabled(1));
    EXPECT_EQ(w.Undo->GetCurrentState(), states + 1);
    // A single entry means the dialog was opened once for both files.
    ASSERT_EQ(open.Filters.size(), 1u);
    EXPECT_NE(open.Filters[0].find(u"*.png"), UnicodeString::npos) << "the pictures' filter";
    std::vector<UnicodeString> files;
    // Visits the root's direct children only, so finding two images also proves that neither went
    // below the text.
    for (TIniObject* o = w.Root()->GetFirstObject(); o; o = w.Root()->GetNextObject(o))
        if (TIniItem::ValueEquals(o, u"Image", false))
            files.push_back(o->Name().ToUnicode());
    ASSERT_EQ(files.size(), 2u) << "both beside the text, in the root";
    EXPECT_NE(files[0].find(u"a"), UnicodeString::npos);
    EXPECT_NE(files[1].find(u"b"), UnicodeString::npos);
}

TEST(ObjectEditorCommands, BlendMasksWriteTheirModeInMenuOrder)
{
    for (int32_t id = 501; id <= 509; ++id) {
        SCOPED_TRACE(id);
        TCommandWorld w;
        ASSERT_TRUE(w.Editor->ExecuteIfEnabled(id));
        TIniObject* vp = LastOfType(w.Root(), u"Viewport");
        ASSERT_NE(vp, nullptr);
        ASSERT_NE(TIniList::ReadString(vp, u"GUID", u""), u"{V}") << "a new viewport";
        // Tells the new viewport from those already in the slide: V has MaskMode 1 and V2 has
        // none, so a command that added nothing would fail here.
        EXPECT_EQ(TIniList::ReadString(vp, u"MaskMode", u""), u"4");
        // The mode is the command's place in the menu, counted from 0: 501 writes 0, 505 writes 4
        // and 509 writes 8.
        EXPECT_EQ(TIniList::ReadString(vp, u"BlendMode", u""), IntToStr(id - 501));
    }
}

TEST(ObjectEditorCommands, ASecondSplitterIsRefusedAndTheFirstIsNotSelected)
{
    TCommandWorld withSplitter(1);
    EXPECT_FALSE(withSplitter.Enabled(13));
    TCommandWorld w(2);
    ASSERT_TRUE(w.Enabled(13));
    ASSERT_TRUE(w.Editor->ExecuteIfEnabled(13));
    EXPECT_NE(LastOfType(w.Root(2), u"Splitter"), nullptr);
    // Differs from the other new objects, which become the selection as soon as they are added.
    EXPECT_TRUE(w.Editor->GetSelectedProps().empty());
    EXPECT_FALSE(w.Enabled(13)) << "now the slide has one";
}

TEST(ObjectEditorCommands, ClipboardCommandsFollowTheSelectionAndTheClipboardText)
{
    TClipbrdScope scope(New<TProcessClipbrd>());
    TCommandWorld w;
    w.Select({});
    for (int32_t id : {100, 101, 103})
        EXPECT_FALSE(w.Enabled(id)) << id << ": nothing selected";
    // The section and the object are well formed, so the missing header line is the one reason for
    // paste to be disabled.
    Clipbrd()->SetText(u"[CopiedObjects]\r\nobject B:Box\r\nend\r\n");
    EXPECT_FALSE(w.Enabled(102)) << "no header";
    w.Select({"{B}"});
    ASSERT_TRUE(w.Editor->ExecuteIfEnabled(100)) << "cut";
    EXPECT_EQ(w.Root()->FindObject(u"B"), nullptr);
    // The cut has put its own text, header included, in place of the one set above, and that is
    // what enables paste.
    ASSERT_TRUE(w.Enabled(102));
    w.Select({"{T}"});
    ASSERT_TRUE(w.Editor->ExecuteIfEnabled(102)) << "paste beside the text";
    TIniObject* pasted = w.Root()->FindObject(u"B");
    ASSERT_NE(pasted, nullptr) << "back in the root";
    // The pasted object is recorded as the active one in the root block. The two defaults differ,
    // so the check cannot pass merely because both keys are missing.
    EXPECT_EQ(TIniList::ReadString(w.Root(), u"$activeobj", u""),
              TIniList::ReadString(pasted, u"GUID", u"-"));
    w.Select({"{T}"});
    ASSERT_TRUE(w.Editor->ExecuteIfEnabled(103));
    EXPECT_EQ(w.Root()->FindObject(u"T"), nullptr);
}

TEST(ObjectEditorCommands, SlideStepsStopAtTheEndsOfTheShow)
{
    TCommandWorld first(0);
    EXPECT_FALSE(first.Enabled(200)) << "nothing before the first slide";
    ASSERT_TRUE(first.Editor->ExecuteIfEnabled(201));
    EXPECT_EQ(first.Frame->Source->SlideIndex, 1);
    TCommandWorld last(2);
    // The two ends behave differently: the step back is disabled on the first slide, while the
    // step forward on the last slide is accepted and stays where it is.
    EXPECT_TRUE(last.Enabled(200));
    EXPECT_TRUE(last.Editor->ExecuteIfEnabled(201));
    EXPECT_EQ(last.Frame->Source->SlideIndex, 2) << "the last slide stays";
}

TEST(ObjectEditorCommands, OrderUndoAndOptionsCommands)
{
    TCommandWorld w;
    w.Select({"{T}"});
    ASSERT_TRUE(w.Editor->ExecuteIfEnabled(26)) << "to the front";
    // To the front means to the end of the root's children: T, V, B becomes V, B, T. The undo
    // below has to make B the last one again.
    TIniObject* root = w.Root();
    TIniObject* lastChild = nullptr;
    for (TIniObject* o = root->GetFirstObject(); o; o = root->GetNextObject(o))
        lastChild = o;
    ASSERT_NE(lastChild, nullptr);
    EXPECT_EQ(lastChild->Name().ToUnicode(), u"T");
    EXPECT_TRUE(w.Enabled(300));
    ASSERT_TRUE(w.Editor->ExecuteIfEnabled(300)) << "undo";
    // Cleared, and the root looked up anew for the loop, so that nothing found before the undo is
    // used again.
    lastChild = nullptr;
    for (TIniObject* o = w.Root()->GetFirstObject(); o; o = w.Root()->GetNextObject(o))
        lastChild = o;
    EXPECT_EQ(lastChild->Name().ToUnicode(), u"B");
    // Toggles report their state as checked (2).
    for (int32_t id : {401, 402, 403, 24}) {
        SCOPED_TRACE(id);
        int32_t before = 0, after = 0;
        ASSERT_TRUE(w.Editor->QueryCommand(id, before));
        ASSERT_TRUE(w.Editor->ExecuteIfEnabled(id));
        ASSERT_TRUE(w.Editor->QueryCommand(id, after));
        // Adding the two states accepts either starting value: 0 then 2, or 2 then 0. A toggle
        // that did nothing would give 0 or 4.
        EXPECT_EQ(before + after, 2) << "one of them is 2, the other 0";
    }
    // Follows from the loop, which ran 24 once on a new editor. The grid has to be showing for the
    // next check, on command 25.
    EXPECT_TRUE(w.Editor->SlideView->GridVisible);
    EXPECT_TRUE(w.Enabled(25)) << "grid settings while the grid shows";
}

TEST(ObjectEditorCommands, UnknownIdsReachTheTimeline)
{
    TCommandWorld w;
    w.Select({"{B}"});
    // Counts what the block holds beforehand, so that the new keyframe shows as a larger number.
    const int32_t marks = int32_t(w.Root()->FindObject(u"B")->Count());
    // 150 (add a keyframe) is the timeline's: the editor passes it on.
    ASSERT_TRUE(w.Enabled(150));
    // B already has a keyframe at 0, so the cursor is moved to a time without one. 1500 lies
    // inside the slide, which ends at 3000.
    w.Editor->SlideTimeline->MoveCursor(1500, true);
    ASSERT_TRUE(w.Editor->ExecuteIfEnabled(150));
    EXPECT_GT(int32_t(w.Root()->FindObject(u"B")->Count()), marks) << "a keyframe was added";
    EXPECT_FALSE(w.Enabled(999)) << "an id nobody knows";
}

TEST(ObjectEditorCommands, KeysRunTheirCommands)
{
    TCommandWorld w;
    w.Select({"{B}"});
    // The keys are handed to BubbleKey directly, and Handled tells whether the editor took them.
    TKeyboardData del{vkDelete, 0, kdKeyDown, false};
    w.Editor->BubbleKey(del);
    EXPECT_TRUE(del.Handled);
    EXPECT_EQ(w.Root()->FindObject(u"B"), nullptr) << "Del deletes";
    TKeyboardData grid{u'G', ssCtrl, kdKeyDown, false};
    w.Editor->BubbleKey(grid);
    EXPECT_TRUE(w.Editor->SlideView->GridVisible) << "Ctrl+G";
    // B was the slide's only box and the Delete above removed it, so any box found after this key
    // is the new one.
    TKeyboardData box{u'3', ssCtrl, kdKeyDown, false};
    w.Editor->BubbleKey(box);
    EXPECT_NE(LastOfType(w.Root(), u"Box"), nullptr) << "Ctrl+3 adds a box";
}

TEST(ObjectEditorCommands, KeysTypedIntoATextFieldStayThere)
{
    TCommandWorld w;
    w.Select({"{T}"});
    // The inner edit control takes the focus in the next step, so the test cannot go on without
    // it.
    ASSERT_NE(w.Editor->ZoomEdit->Editor, nullptr);
    w.Editor->ZoomEdit->Editor->SetFocus();
    for (uint16_t k : {uint16_t(vkDelete), uint16_t(vkSpace), uint16_t(vkHome)}) {
        TKeyboardData key{k, 0, kdKeyDown, false};
        w.Editor->BubbleKey(key);
        // Not handled means the editor left the key alone, so that the field with the focus can
        // use it.
        EXPECT_FALSE(key.Handled) << k;
    }
    EXPECT_NE(w.Root()->FindObject(u"T"), nullptr) << "Delete in the zoom box deletes no object";
    // The focus is still in the zoom field, so this shows that it is the Ctrl state that lets the
    // key through.
    TKeyboardData undo{u'G', ssCtrl, kdKeyDown, false};
    w.Editor->BubbleKey(undo);
    EXPECT_TRUE(undo.Handled) << "Ctrl shortcuts still reach the editor";
}

TEST(ObjectEditorCommands, ToolbarButtonsFollowTheirCommands)
{
    TCommandWorld w;
    // The buttons are looked up once and kept for the whole test, so the selection's changes must
    // update these same buttons.
    TFrameSpeedButton* cut = w.Editor->CommandButton(100);
    TFrameSpeedButton* grid = w.Editor->CommandButton(24);
    ASSERT_NE(cut, nullptr);
    ASSERT_NE(grid, nullptr);
    for (int32_t id : {6, 15, 7, 5, 2, 4, 17, 3, 1, 300, 301, 101, 102, 103, 25})
        EXPECT_NE(w.Editor->CommandButton(id), nullptr) << id;
    EXPECT_TRUE(w.Editor->CommandButton(3)->IsEnabled()) << "a slide: objects may be added";
    // The user's own text may be rich text.
    w.Editor->CommandButton(17)->Click();
    EXPECT_NE(LastOfType(w.Root(), u"RichText"), nullptr) << "the rich text button adds one";
    w.Select({});
    // Nothing but Select runs before this check, so the button follows the selection without any
    // further call.
    EXPECT_FALSE(cut->IsEnabled()) << "nothing selected";
    w.Select({"{B}"});
    EXPECT_TRUE(cut->IsEnabled()) << "the selection's change updates the bar";
    grid->Click();
    EXPECT_TRUE(w.Editor->SlideView->GridVisible);
    // The button's pressed look has to agree with the view's grid, not just change with the click.
    EXPECT_TRUE(grid->GetDown());
}

TEST(ObjectEditorCommands, MenusShowTheCommandStates)
{
    TCommandWorld w;
    // The context menu: translated captions, cut disabled without a selection, the order
    // submenu disabled without lines (none of its entries is enabled).
    auto menu = TRef<TMenuDesc>::Adopt(w.Editor->BuildSlideViewMenu());
    bool sawCut = false;
    w.Select({});
    // Built again after the selection is cleared, because the checks below are about the menu for
    // an empty selection. The caller owns each menu it has built, hence Adopt.
    menu = TRef<TMenuDesc>::Adopt(w.Editor->BuildSlideViewMenu());
    for (const TMenuItemDesc& item : menu->Items) {
        if (item.Tag == 100) {
            sawCut = true;
            EXPECT_TRUE(item.Disabled);
            EXPECT_EQ(item.Caption, CommandText(100, kcmdMenu, true)) << "a text, not the key";
        }
        if (item.Tag == 23) {
            EXPECT_TRUE(item.Disabled) << "the order submenu: no line to order";
        }
    }
    // Without this the test would also pass for a menu that has no cut entry at all, since the
    // loop would check nothing.
    EXPECT_TRUE(sawCut);
    // TOOLS: choosing a keyframe size moves the radio mark there.
    TMenuDesc* tools = w.Editor->GetToolsMenu();
    // The same menu object is returned each time, which is why pointers into it stay usable below.
    ASSERT_EQ(tools, w.Editor->GetToolsMenu()) << "made once";
    TMenuDesc* sizes = nullptr;
    // The submenu of keyframe sizes is recognised by its 7 entries, so another submenu of that
    // length would make the choice unclear.
    for (const TMenuItemDesc& item : tools->Items)
        if (item.SubMenu && item.SubMenu->Count() == 7)
            sizes = item.SubMenu;
    ASSERT_NE(sizes, nullptr);
    int32_t state = 0;
    EXPECT_TRUE(w.Editor->ToolsMenuItem(-150, state, true));
    // Asking for the menu again brings its marks up to date. The return value is not needed, since
    // sizes points into the same menu.
    w.Editor->GetToolsMenu();
    for (const TMenuItemDesc& item : sizes->Items)
        EXPECT_EQ(item.CheckState, item.Tag == -150 ? 3 : 1) << item.Tag;
}

TEST(ObjectEditorCommands, AMediaDialogCommitsOnOkAndRevertsOnCancel)
{
    TCommandWorld w;
    w.Select({"{B}"});
    EXPECT_FALSE(w.Enabled(53)) << "a box has no key colour";
    // An audio clip added to the slide, then selected.
    TIniObject* clip = TIniObject::Create(w.Root(), u"A", u"Audio");
    TIniList::WriteString(clip, u"GUID", u"{A}");
    // The block was written straight into the document, so the change has to be committed before
    // Select can find the object by its GUID.
    w.Frame->Source->CommitChange(0);
    w.Select({"{A}"});
    ASSERT_TRUE(w.Enabled(53));
    int32_t calls = 0;
    bool answer = false;
    // Stands in for the dialog and writes to the object's block before it answers, as a dialog
    // with a live preview would. The cancelled run therefore has a real change to take back.
    w.Editor->OnMediaDialog = [&](int32_t id, TKovObjectProps* object) {
        ++calls;
        EXPECT_EQ(id, 53);
        EXPECT_EQ(w.Editor->DialogObject, object) << "the dialog's object while it runs";
        TIniList::WriteString(object->Node, u"ChromaDelta", u"0.3");
        return answer;
    };
    // Read after the clip was committed, so that adding the clip is not counted with the dialog's
    // step.
    const int32_t states = w.Undo->GetCurrentState();
    EXPECT_FALSE(w.Editor->ExecuteIfEnabled(53));
    // The default "-" shows that the key is gone again, and not present with an empty value.
    EXPECT_EQ(TIniList::ReadString(w.Root()->FindObject(u"A"), u"ChromaDelta", u"-"), u"-")
        << "Cancel takes the dialog's writes back";
    EXPECT_EQ(w.Undo->GetCurrentState(), states);
    answer = true;
    EXPECT_TRUE(w.Editor->ExecuteIfEnabled(53));
    EXPECT_EQ(TIniList::ReadString(w.Root()->FindObject(u"A"), u"ChromaDelta", u"-"), u"0.3");
    EXPECT_EQ(w.Undo->GetCurrentState(), states + 1) << "Ok is one undo step";
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(w.Editor->DialogObject, nullptr);
}

// The clip menu of a video: a new clip from it, the link taken off, then linked again by name;
// each choice is one undo step.
TEST(ObjectEditorCommands, TheClipMenuMakesUnlinksAndLinksClips)
{
    TCommandWorld w;
    TIniObject* video = TIniObject::Create(w.Root(), u"Vid", u"Video");
    TIniList::WriteString(video, u"GUID", u"{Vid}");
    TIniList::WriteString(video, u"FileName", u"clip.mp4");
    TIniList::WriteString(video, u"StartVideoTime", u"1500");
    w.Frame->Source->CommitChange(0);
    w.Select({"{Vid}"});
    std::vector<std::string> commands;
    int32_t choose = -1;
    // Plays the user: notes the entries, then clicks one while the menu is open. It reads choose
    // by reference, so each run below sets choose first. Entry 0 unlinks, 1 makes a clip, 2 is the
    // separator, and clips follow from 3.
    w.Editor->OnPopupMenu = [&](TMenuDesc* menu, TPoint) {
        EXPECT_EQ(menu->Title, u"clips");
        commands.clear();
        for (int32_t i = 0; i < menu->Count(); ++i)
            commands.push_back(menu->Items[size_t(i)].Command);
        menu->Click(choose);
    };
    // Finds the video's block anew on each call, as the commands in between change the document.
    auto clip = [&] { return TIniList::ReadString(w.Root()->FindObject(u"Vid"), u"ClipGUID", u""); };
    const int32_t states = w.Undo->GetCurrentState();
    choose = 1;  // "+"
    EXPECT_TRUE(w.Editor->ExecuteIfEnabled(54));
    EXPECT_EQ(commands.size(), 3u) << "no clips yet: unlink, new, separator";
    const UnicodeString made = clip();
    EXPECT_FALSE(made.empty());
    ASSERT_EQ(GetVideoClipNames(w.Project.Get()).size(), 1u);
    choose = 0;  // "-"
    EXPECT_TRUE(w.Editor->ExecuteIfEnabled(54));
    // The clip made by the first choice is now listed as a fourth entry. Unlinking then clears
    // only the video's ClipGUID: the clip itself stays in the project, and the last choice links
    // it again.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(UTF8ToUnicode(commands[3]), GetVideoClipNames(w.Project.Get())[0]);
    EXPECT_EQ(clip(), u"");
    choose = 3;  // the clip by name
    EXPECT_TRUE(w.Editor->ExecuteIfEnabled(54));
    EXPECT_EQ(clip(), made);
    // Making, unlinking and linking are one step each, 3 in all.
    EXPECT_EQ(w.Undo->GetCurrentState(), states + 3);
}

TEST(ObjectEditorCommands, WithoutAHookTheKeyColourCommandRunsTheChromaKeyDialog)
{
    TCommandWorld w;
    TIniObject* clip = TIniObject::Create(w.Root(), u"Vid", u"Video");
    TIniList::WriteString(clip, u"GUID", u"{Vid}");
    TIniList::WriteString(clip, u"FileName", u"clip.mp4");
    w.Frame->Source->CommitChange(0);
    w.Select({"{Vid}"});
    TKovObjectProps* found = w.Editor->GetSlideProps()->FindInTree(Bytes("{Vid}"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Type, kotVideo);
    ASSERT_TRUE(w.Enabled(53));
    TScriptedFormsScope forms;  // the dialog's form without a window
    int32_t runs = 0;
    UnicodeString shownLive;
    TObjectEditorBackEnd backEnd1Table;
    backEnd1Table.ChromakeyDialog = [&](TChromakeyComponent* d) {
        ++runs;
        // Pure green. Each channel is divided by 256 and not 255, so 0xFF becomes 255 / 256 =
        // 0.99609375, the number expected below.
        d->SetKeyColor(0x00FF00);
        // The picked key reaches the video the view shows while the dialog is open.
        auto* shown = dynamic_cast<TKovVideo*>(w.Editor->SlideView->FindObjectByGUID(Bytes("{Vid}")));
        // Read while the dialog is still open, so the value can only come from the live preview.
        // The placeholder makes a missing video fail as a readable text instead of a crash.
        shownLive = shown ? shown->Chromakey : u"<no video>";
        return true;
    };
    // Held in an optional so that the scripted dialog can be ended right after the command, ahead
    // of the checks and of the locals it refers to.
    std::optional<TBackEndScope<TObjectEditorBackEnd>> backEnd1(
        std::in_place, ObjectEditorBackEnd(), std::move(backEnd1Table));
    const int32_t states = w.Undo->GetCurrentState();
    EXPECT_TRUE(w.Editor->ExecuteIfEnabled(53));
    backEnd1.reset();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(shownLive, u"0,0.99609375,0");
    // The saved key must be the same text that the preview showed.
    EXPECT_EQ(TIniList::ReadString(w.Root()->FindObject(u"Vid"), u"Chromakey2", u"-"),
              u"0,0.99609375,0");
    EXPECT_EQ(w.Undo->GetCurrentState(), states + 1) << "Ok is one undo step";
}

TEST(ObjectEditorCommands, TheZoomMenuAndTheWheelZoom)
{
    TCommandWorld w;
    auto menu = TRef<TMenuDesc>::Adopt(w.Editor->BuildZoomMenu());
    ASSERT_EQ(menu->Count(), 9);
    EXPECT_EQ(menu->Items[0].Caption, u"Fit");
    EXPECT_EQ(menu->Items[2].Caption, u"200%");
    // Click takes the position in the menu, so 2 is the entry whose caption was checked as 200%,
    // and 0 is Fit.
    menu->Click(2);
    EXPECT_EQ(w.Editor->GetZoomText(), u"200%");
    menu->Click(0);
    EXPECT_EQ(w.Editor->GetZoomText(), u"Fit");
    // Ctrl and the wheel over the view zoom in and out; without Ctrl nothing changes.
    w.Editor->SetZoomText(u"100%");
    TMouseEx wheel;
    wheel.Kind = fkWheel;
    wheel.WheelData.Delta = 1;
    w.Editor->SlideMouse(wheel);
    // The wheel event so far has no Ctrl, so the zoom set above must be unchanged.
    EXPECT_EQ(w.Editor->GetZoomText(), u"100%");
    wheel.Shift = ssCtrl;
    w.Editor->SlideMouse(wheel);
    // One step in fits a division by 0.9: 100 / 0.9 = 111.11 with two decimals. One step out
    // multiplies by 0.9 and so leads back to 100.
    EXPECT_EQ(w.Editor->GetZoomText(), u"111.11%");
    wheel.WheelData.Delta = -1;
    w.Editor->SlideMouse(wheel);
    EXPECT_EQ(w.Editor->GetZoomText(), u"100%");
}

}  // namespace
}  // namespace kov::test
