// The file browser panel on a windowless control tree: changes coalesced over 50 ms, a burst of
// drive changes giving one refresh 2 s after its last, the splitter hiding the tree, a fake
// network source's nodes listed as virtual folders, and NavigateTo moving both sides.
#include "ControlLibTestUtil.h"
#include "FileListSeam.h"
#include "FileListSupport.h"
#include "LinuxDiskUtils.h"
#include "kovFileViewScreen.h"
#include "qxAsyncFileBrowser2.h"
#include "qxFrameCaption.h"
#include "qxFrameMediaControls.h"
#include "qxInputTypes.h"
#include "qxStdFrameControls.h"
#include "qxFileListPanel.h"
#include "qxFileListView3.h"
#include "qxFileTreeHelper.h"
#include "qxFolderRootMonitor.h"
#include "qxFolderTree3.h"
#include "qxKOVDialogTheme.h"
#include "qxUTF8.h"
#include <filesystem>
#include <optional>

namespace kov::filelisttest {
namespace {

namespace fs = std::filesystem;

// Counts the calls of CountingShellSource, which is how a test sees that the panel has started a
// new search for roots. A test compares it with a value read earlier, because building the panel
// may start one too.
int GShellSources = 0;
// Borrowed from the fixture's Drives. The seam is given free functions, which have no fixture to
// look into, so what they hand out lives at namespace scope.
TLinuxDriveManager* GFakeDrives = nullptr;

// Drops the callback and returns an empty reference, so no source ever reports by itself; the
// tests play the source by calling ShellItem.
TRef<TShellFolderRootEnum2> CountingShellSource(std::function<void(TUserFolder*)>)
{
    ++GShellSources;
    return {};
}
TRef<TShellFolderRootEnum2> NoSource(std::function<void(TUserFolder*)>)
{
    return {};
}
TDriveManager* FakeDriveManager()
{
    return GFakeDrives;
}

// Builds the panel over a fake drive manager and silent sources, with a clock that the tests move
// by hand. A test changes something, adds to Now and calls Update, so delays of 50 ms or 2 s are
// checked to the millisecond without sleeping.
class GuiFileBrowserPanel : public testing::Test {
protected:
    void SetUp() override
    {
        Drives = New<TLinuxDriveManager>(false);
        // Set before the seam leads to FakeDriveManager, so a panel that asks for its drive
        // manager while being built does not get null.
        GFakeDrives = Drives.Get();
        // The optional lets the replacement start here and end at a chosen point of TearDown. It
        // has to be in place before the panel is made below.
        Seam.emplace(FileListSeam(), TFileListSeam{.DriveManager = &FakeDriveManager,
                                                   .StartFolderRoots = &CountingShellSource,
                                                   .StartNetComputers = &NoSource});
        GShellSources = 0;
        Model = New<TFileListModel>();
        Model->WatchChanges = false;
        Model->OnFolderChanged = [this](TFileListModel*) { ++FolderChanges; };
        Panel = HandToParent(new TFrameFileTreeHelper(T.Root->CreateChildFrame(), Model.Get(),
                                                      nullptr),
                             u"browser");
        // From here on the panel's time is Now, in milliseconds, and stands still until a test
        // adds to it.
        Panel->Clock = [this] { return Now; };
        Panel->SetBoundsRect({0, 0, 400, 300});
        // Ends in a slash, so tests append a folder name directly: Base + "x/y".
        Base = UTF8ToUnicode(Temp.Path().string()) + u"/";
    }
    void TearDown() override
    {
        // The panel goes first, because it was given a plain pointer to the model and was built on
        // the fake drive manager. The seam is reset last, so that nothing released here can reach
        // the real functions.
        Free(Panel);
        Model.Reset();
        GFakeDrives = nullptr;
        Drives.Reset();
        Seam.reset();
    }
    // An item as a source would report it. The callers pass Get() of the returned temporary, which
    // lets go of its reference at the end of that statement.
    TRef<TUserFolder> Folder(const char16_t* path, const char16_t* name, const char16_t* cat)
    {
        auto f = New<TUserFolder>();
        f->Path = path;
        f->DisplayName = name;
        f->Category = cat;
        return f;
    }

    // Declared first and so destroyed last: the application is freed after the control tree, the
    // model and everything else in the fixture.
    TMainThread Main;
    test::TTempFolder Temp;
    test::TFixedTree T;
    TRef<TLinuxDriveManager> Drives;
    TRef<TFileListModel> Model;
    TFrameFileTreeHelper* Panel = nullptr;
    UnicodeString Base;
    int64_t Now = 100000;
    int FolderChanges = 0;
    std::optional<TSeamScope<TFileListSeam>> Seam;
};

// The clicks come at 0, 20 and 40 ms. The first Update is at 70 ms, more than 50 after the first
// click but 30 after the last; the second is at 91 ms, 51 after the last. One folder change in
// total shows that a and b were never opened.
TEST_F(GuiFileBrowserPanel, ClicksWithin50msOpenOnlyTheLast)
{
    for (const char* d : {"a", "b", "c"}) {
        fs::create_directories(Temp.Path() / d);
        Panel->AddUserRoot(UTF8ToUnicode(d), Base + UTF8ToUnicode(d), u"");
    }
    TFrameFolderTree* tree = Panel->FolderTree;
    // The roots were added without a final slash and are looked up with one.
    for (const char16_t* d : {u"a/", u"b/", u"c/"}) {
        tree->FocusNode(tree->FindRoot(Base + d, true));
        Now += 20;
    }
    Now += 10;  // 30 ms after the last click
    Panel->Update();
    EXPECT_EQ(FolderChanges, 0) << "still waiting";
    Now += 21;
    Panel->Update();
    EXPECT_EQ(FolderChanges, 1);
    EXPECT_EQ(Model->GetFolder(), Base + u"c/");
    EXPECT_FALSE(Panel->SyncPending());
}

// The changes come at 0, 500 and 1000 ms. The check at 2999 ms still finds no refresh, so the 2 s
// cannot run from the first change; at 3001 ms it has happened.
TEST_F(GuiFileBrowserPanel, ADriveBurstGivesOneRefreshTwoSecondsAfterTheLast)
{
    const int before = GShellSources;
    for (int i = 0; i < 3; ++i) {
        Drives->Changed();
        Panel->Update();
        Now += 500;
    }
    Now += 1499;  // 1999 ms after the last change
    Panel->Update();
    EXPECT_EQ(GShellSources, before);
    Now += 2;
    Panel->Update();
    EXPECT_EQ(GShellSources, before + 1);
    Now += 5000;
    Panel->Update();
    EXPECT_EQ(GShellSources, before + 1) << "one refresh per burst";
}

// A round of reports ends with a null item. Roots of the source that were not named in the round
// are then removed, while roots added by the user are not touched.
TEST_F(GuiFileBrowserPanel, TheShellSourcesEndSweepsRootsNotReportedAgain)
{
    Panel->ShellItem(Folder(u"/mnt/b", u"B", u"drives").Get());
    Panel->ShellItem(Folder(u"/mnt/a", u"A", u"drives").Get());
    Panel->AddUserRoot(u"Mine", Base, u"");
    // Ends the first round. Nothing is swept yet, as both drives were just reported; the dump
    // lists A before B although B came first.
    Panel->ShellItem(nullptr);
    EXPECT_EQ(Panel->FolderTree->Dump(), u" A\n B\n Mine\n");
    Panel->RefreshRoots();
    Panel->ShellItem(Folder(u"/mnt/b", u"B", u"drives").Get());
    Panel->ShellItem(Folder(u"/mnt/c", u"C", u"drives").Get());
    Panel->ShellItem(nullptr);
    EXPECT_EQ(Panel->FolderTree->Dump(), u" B\n C\n Mine\n")
        << "A went, C came among the drives, the user's root stayed";
}

TEST_F(GuiFileBrowserPanel, TheSplitterBelow40HidesTheTree)
{
    // No width can be -1, so it means that no report has come.
    int32_t reported = -1;
    Panel->OnTreeWidthChanged = [&](TFrameFileTreeHelper*, int32_t w) { reported = w; };
    Panel->SetTreeWidth(120);
    EXPECT_TRUE(Panel->FolderTree->GetVisible());
    EXPECT_EQ(Panel->FolderTree->Width(), 120);
    // The callback gets the raw 35, while the splitter itself ends at 0.
    Panel->Splitter->SetPosition(35, 0);  // as a drag ends
    EXPECT_EQ(reported, 35);
    EXPECT_FALSE(Panel->FolderTree->GetVisible());
    EXPECT_EQ(Panel->Splitter->GetPosition().X, 0) << "snapped to the left edge";
    // Of the panel's 400 pixels at most 10 are left for the list, under its limit of 20; a tree
    // width of 200 brings it back.
    Panel->SetTreeWidth(390);
    EXPECT_FALSE(Panel->FileList->GetVisible()) << "a list under 20 pixels is hidden";
    Panel->SetTreeWidth(200);
    EXPECT_TRUE(Panel->FileList->GetVisible());
    Panel->SetTreeVisible(false);
    EXPECT_FALSE(Panel->FolderTree->GetVisible());
}

// Follows network nodes from the report to the tree, then to the list as virtual folders, and back
// to the tree when one is opened.
TEST_F(GuiFileBrowserPanel, NetworkNodesListAsVirtualFoldersAndOpenInTheTree)
{
    Panel->NetworkItem(Folder(u"", u"Neighbourhood", u"0").Get());
    Panel->NetworkItem(Folder(u"/net/group", u"Group", u"1").Get());
    Panel->NetworkItem(Folder(u"/net/group/pc1", u"PC1", u"2").Get());
    // The same path again: it adds no second entry to NetworkPaths, and the node keeps its first
    // name, as the list shows below.
    Panel->NetworkItem(Folder(u"/net/group", u"Group again", u"1").Get());
    TFrameFolderTree* tree = Panel->FolderTree;
    EXPECT_EQ(tree->FindNetworkRoot()->Caption, u"Neighbourhood");
    EXPECT_EQ(Panel->NetworkPaths(),
              (std::vector<UnicodeString>{kTreeNetRootName, u"/net/group/", u"/net/group/pc1/"}));
    tree->FocusNode(tree->FindNetworkRoot());
    // Makes the list follow the tree now, without moving the clock past the 50 ms wait.
    Panel->SyncFrom(tree);
    // Only direct children are listed: PC1 lies one level deeper, and there is no ".." entry.
    ASSERT_EQ(Model->GetCount(), 1);
    TFileItemData* item = Model->GetItem(0);
    EXPECT_TRUE(item->Virtual);
    EXPECT_TRUE(item->IsFolder);
    EXPECT_EQ(item->DisplayName, u"Group");
    Model->FocusIndex(0);
    Model->OpenFocused();
    EXPECT_EQ(tree->GetSelectedPath(), u"/net/group/") << "opening it selects it in the tree";
    // Removing the group takes PC1 below it along, so only the network root's own name is left.
    EXPECT_TRUE(Panel->RemoveUserRoot(u"/net/group/"));
    EXPECT_EQ(Panel->NetworkPaths(), std::vector<UnicodeString>{kTreeNetRootName})
        << "removed nodes leave the network paths";
}

// Both sides have moved when the call returns, with no Update and no clock step. The path is given
// without a final slash and comes back with one.
TEST_F(GuiFileBrowserPanel, NavigateToMovesListAndTree)
{
    fs::create_directories(Temp.Path() / "x" / "y");
    Panel->AddUserRoot(u"temp", Base, u"");
    Panel->NavigateTo(Base + u"x/y");
    EXPECT_EQ(Model->GetFolder(), Base + u"x/y/");
    EXPECT_EQ(Panel->GetSelectedFolder(), Base + u"x/y/");
    EXPECT_FALSE(Panel->SyncPending()) << "its own moves are not changes to follow";
}

}  // namespace
}  // namespace kov::filelisttest

namespace kov::filelisttest {
namespace {

// A listing of the model's folder: the folder "sub", then the files.
void AnswerListing(TFileListModel* model, std::initializer_list<const char*> files)
{
    // Plays the folder reader for the model. It must be called after SetFolder, because the answer
    // carries the key of the model's current request.
    auto list = New<TThreadFileList>();
    list->Key = model->GetRequestKey();
    auto add = [&](const char* name, bool folder) {
        auto e = New<TFileInfoEx>();
        e->Params.Name = UTF8ToUnicode(name);
        e->Params.IsFolder = folder;
        // Detach hands the only reference over to the list.
        list->Add(e.Detach());
    };
    add("sub", true);
    for (const char* f : files)
        add(f, false);
    TRefObject* item = list.Get();
    model->OnListing(kListingDone, item);
}

// The full-screen view on its own, built without a panel; its callbacks only count, so a test can
// tell a call that was made from one that was held back.
class GuiFileScreenView : public testing::Test {
protected:
    void SetUp() override
    {
        View = HandToParent(new TFileScreenView(T.Root->CreateChildFrame(), nullptr), u"view");
        View->SetBoundsRect({0, 0, 400, 300});
        View->OnAddSlide = [this](TFileScreenView*) { ++Adds; };
        View->OnClose = [this](TFileScreenView*) { ++Closes; };
    }
    void TearDown() override { Free(View); }
    TMainThread Main;
    test::TFixedTree T;
    TFileScreenView* View = nullptr;
    int Adds = 0, Closes = 0;
};

// The slider's 0 to 1 covers the zoom from 30 to 450 evenly: zoom = 30 + 420 x position, so a zoom
// of 80 puts it at 50 / 420, about 0.119.
TEST_F(GuiFileScreenView, TheSliderAndTheZoomFollowEachOther)
{
    View->ScaleSlider->ChangePosition(1, true);
    EXPECT_DOUBLE_EQ(View->FileList->GetZoom(), 450);
    View->FileList->SetZoom(80);
    EXPECT_NEAR(View->ScaleSlider->Position, 50.0 / 420, 1e-6);
    View->ScaleSlider->ChangePosition(0, true);
    EXPECT_DOUBLE_EQ(View->FileList->GetZoom(), 30);
}

TEST_F(GuiFileScreenView, F3ClosesUnlessAnActionClaimsIt)
{
    TKeyboardData f3{uint16_t(vkF1 + 2), 0, kdKeyDown, false};
    View->BubbleKey(f3);
    EXPECT_EQ(Closes, 1);
    // The action only returns true and does not touch Handled, so the Handled checked below was
    // set by the view.
    View->Shortcuts = [](TKeyboardData& k) { return k.Key == vkF1 + 2; };
    // A fresh key, since the first one may already be marked as handled.
    TKeyboardData again{uint16_t(vkF1 + 2), 0, kdKeyDown, false};
    View->BubbleKey(again);
    EXPECT_EQ(Closes, 1) << "the owner's action took it";
    EXPECT_TRUE(again.Handled);
}

TEST_F(GuiFileScreenView, OpeningAFolderAddsNoSlideAndAFileDoes)
{
    View->Model->WatchChanges = false;
    // An empty hook stands in for reading the disk; the items come from AnswerListing instead.
    View->Model->OnListFolder = [](TFileListModel*, const UnicodeString&) {};
    View->Model->SetFolder(u"/pictures/");
    AnswerListing(View->Model.Get(), {"a.jpg", "b.jpg"});
    ASSERT_EQ(View->Model->GetCount(), 4);  // "..", sub, two files
    View->Model->FocusIndex(1);
    // Called directly, because OpenFocused on a folder may take the model away from this listing,
    // and index 2 must still be a.jpg below.
    View->FileOpened();
    EXPECT_EQ(Adds, 0) << "a folder";
    View->Model->FocusIndex(2);
    View->Model->OpenFocused();
    EXPECT_EQ(Adds, 1) << "a file";
}

// The count label is a fixed text with the number behind it; a new count changes only the number.
TEST_F(GuiFileScreenView, TheBarShowsItsDefaultTextsAndTheCount)
{
    EXPECT_EQ(View->CountLabel->GetText(), u"_slide(-s): _ 0");
    EXPECT_EQ(View->AddSlideButton->GetCaption()->GetText(), u"_Add Slide_");
    View->SetSlideCount(12);
    EXPECT_EQ(View->CountLabel->GetText(), u"_slide(-s): _ 12");
}

// Nothing runs between CopyFrom and the checks, so the items must have been copied within the
// call. Index 2 is the first file, after ".." and "sub".
TEST_F(GuiFileBrowserPanel, TheFullScreenViewOpensWithThePanelsItemsAtOnce)
{
    Model->OnListFolder = [](TFileListModel*, const UnicodeString&) {};
    Model->SetFolder(u"/pictures/");
    AnswerListing(Model.Get(), {"a.jpg", "b.jpg", "c.jpg"});
    Model->OnListFolder = {};
    auto* view = HandToParent(new TFileScreenView(T.Root->CreateChildFrame(), nullptr), u"v");
    view->SetBoundsRect({0, 0, 400, 300});
    view->CopyFrom(Panel);
    EXPECT_EQ(view->Model->GetFolder(), u"/pictures/");
    EXPECT_EQ(view->Model->GetCount(), Model->GetCount()) << "copied, no listing waited for";
    ASSERT_GT(view->Model->GetCount(), 2);
    EXPECT_EQ(view->Model->GetItem(2)->Name, u"a.jpg");
    // Freed here, before TearDown frees the panel it was filled from.
    Free(view);
}

}  // namespace
}  // namespace kov::filelisttest
