// The folder tree on a windowless control tree: roots placed by kind and path, link roots never
// listed, expanders from the workers' probes, deep selections made at once and corrected by the
// listings, folders removed on disk, the rows' folder pictures and drive icons, and the
// type-ahead search on an injected clock.
#include "ControlLibTestUtil.h"
#include "FileListSupport.h"
#include "qxCaseFolding.h"
#include "qxCommFrameControls.h"
#include "qxFolderTree3.h"
#include "qxFrameCaption.h"
#include "qxIconUtils.h"
#include "qxImage.h"
#include "qyFileUtils.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxInputTypes.h"
#include "qxUTF8.h"
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace kov::filelisttest {
namespace {

namespace fs = std::filesystem;

// The program's own icons, with the folders listed in Drives given the fixed drive's icon (as
// the desktop's service gives mount points theirs).
class TTreeTestIcons : public TDefIconUtils {
public:
    // Answers itself for the paths in Drives and hands the rest to the base class. The empty
    // display name leaves only the icon location to be used from here.
    bool GetFolderInfo(const UnicodeString& path, UnicodeString& location,
                       UnicodeString& displayName) override
    {
        // Only the asked path is completed with its separator, so an entry in Drives must already
        // end in one, as Base and the test's other folder do. SameText ignores case.
        for (const UnicodeString& d : Drives)
            if (SameText(IncludeTrailingBackslash(path), d)) {
                location = u"drive_fixed";
                displayName.clear();
                return true;
            }
        return TDefIconUtils::GetFolderInfo(path, location, displayName);
    }
    std::vector<UnicodeString> Drives;  // set before the service is installed
};

// Builds a tree in a fixed window for each test. Listings, probes and icons come back while Main
// pumps, so a test either checks right after a call, to show that something happens at once, or
// waits with PumpUntil.
class GuiFolderTree : public testing::Test {
protected:
    void SetUp() override
    {
        Tree = CreateFolderTree(T.Root.Get(), u"tree");
        Tree->SetBoundsRect({0, 0, 300, 300});
        // The clock reads Now at each call, so a test moves the tree's time by adding to Now and
        // needs no sleeping.
        Tree->Clock = [this] { return Now; };
        // Ends in "/", so a folder's name can be appended directly and typed paths can be cut off
        // at Base's length.
        Base = UTF8ToUnicode(Temp.Path().string()) + u"/";
    }
    // Runs before the fixture's members are destroyed, so the tree goes while its root control,
    // the temporary folder and the main thread object still exist.
    void TearDown() override { Free(Tree); }
    // One line per row: two blanks for each level, then "-" for expanded, "+" for an expander
    // still closed or a blank for none, then the name. "     c" is thus level 2 without an
    // expander.
    std::string Dump() { return UnicodeToUTF8(Tree->Dump()); }
    // A request method that only counts the requests of its root.
    std::function<void(const UnicodeString&)> Counter(const std::string& name)
    {
        // The name is captured by value because the function outlives the call. Nothing is listed
        // in answer, so roots added with a counter stay without children.
        return [this, name](const UnicodeString&) { ++Requests[name]; };
    }
    // Compares the whole text, so states on the way, such as a row whose expander is still
    // missing, just keep the pump running.
    bool PumpUntilDump(const std::string& want)
    {
        return Main.PumpUntil([&] { return Dump() == want; });
    }

    TMainThread Main;
    test::TTempFolder Temp;
    test::TFixedTree T;
    // Made in SetUp and freed in TearDown; the tests only borrow it.
    TFrameFolderTree* Tree = nullptr;
    UnicodeString Base;
    uint32_t Now = 10000;
    // Keyed by the name given to Counter. Asking for a name that was never counted gives 0.
    std::map<std::string, int> Requests;
};

TEST_F(GuiFolderTree, DriveRootsArePlacedByPathAndLinksAreNeverListed)
{
    // Added as d, b, home, c to show that the order of calls does not decide: b goes before d,
    // home behind the drives, and c before d, the first drive that sorts after it.
    Tree->AddRoot(nullptr, u"/mnt/d", u"D", u"drives", Counter("d"));
    Tree->AddRoot(nullptr, u"/mnt/b", u"B", u"drives", Counter("b"));
    Tree->AddRoot(nullptr, u"/home/me", u"Home", u"links", Counter("home"));
    Tree->AddRoot(nullptr, u"/mnt/c", u"C", u"drives", Counter("c"));
    EXPECT_EQ(Dump(), " B\n C\n D\n Home\n") << "before the first drive sorting after it";
    Tree->AddRoot(nullptr, u"/zz", u"Z", u"drives", Counter("z"));
    EXPECT_EQ(Dump(), " B\n C\n D\n Z\n Home\n")
        << "sorting after every drive: after the last drive, the drives stay together";
    // The root was added as "/mnt/b"; the tree stores its path with the closing separator.
    EXPECT_EQ(Tree->GetRootPath(0), u"/mnt/b/");
    // Nothing has been pumped yet, so the request is made within AddRoot itself.
    EXPECT_EQ(Requests["b"], 1) << "a root lists itself once";
    EXPECT_EQ(Requests["home"], 0) << "links are never listed";
    // The path differs in case and in the closing slash, yet no second root is made: the call
    // returns the present one, which takes the new caption.
    EXPECT_EQ(Tree->AddRoot(nullptr, u"/MNT/B/", u"Bee", u"drives", Counter("b2")),
              Tree->FindRoot(u"/mnt/b/", true)) << "the same root, ignoring case";
    EXPECT_EQ(Dump(), " Bee\n C\n D\n Z\n Home\n");
    EXPECT_TRUE(Tree->RemoveRoot(u"/mnt/c/"));
    // A second removal finds nothing and says so; the rows stay as they were.
    EXPECT_FALSE(Tree->RemoveRoot(u"/mnt/c/"));
    EXPECT_EQ(Dump(), " Bee\n D\n Z\n Home\n");
    // With false, a path below a root finds that root, here /mnt/d/ for /mnt/d/x/y/. With true,
    // the path must be the root's own.
    EXPECT_EQ(Tree->FindRoot(u"/mnt/d/x/y/", false), Tree->FindRoot(u"/mnt/d/", true));
}

// The expander comes from a quick probe and the children from a listing, and the two may disagree:
// the probe counts .hidden, while the listing leaves it out until the filter allows it.
TEST_F(GuiFolderTree, HiddenOnlySubfoldersLoseTheExpanderWhenExpanded)
{
    fs::create_directories(Temp.Path() / "a" / ".hidden");
    fs::create_directories(Temp.Path() / "b" / "c");
    // No request method is given, so the tree lists the real folder itself.
    Tree->AddRoot(nullptr, Base, u"temp", u"drives");
    TFolderTreeItem* root = Tree->FindRoot(Base, true);
    // The root's children arrive while it is still collapsed. GetChild below needs them to be
    // there.
    ASSERT_TRUE(Main.PumpUntil([&] { return root->GetCount() == 2; }));
    root->SetExpandState(tsExpanded);
    EXPECT_TRUE(PumpUntilDump("-temp\n  +a\n  +b\n")) << Dump()
        << "the probe counts the hidden folder";
    // Expanding lists the folder. Only .hidden is in it, which the filter drops, so the row ends
    // up with neither children nor expander.
    static_cast<TFolderTreeItem*>(root->GetChild(0))->SetExpandState(tsExpanded);
    EXPECT_TRUE(PumpUntilDump("-temp\n   a\n  +b\n")) << Dump();
    // Set only after "a" was listed. That row is not listed again, so it keeps its blank in the
    // last dump although hidden folders are now shown.
    Tree->AttributeFilter = kTreeShowHidden;
    static_cast<TFolderTreeItem*>(root->GetChild(1))->SetExpandState(tsExpanded);
    EXPECT_TRUE(PumpUntilDump("-temp\n   a\n  -b\n     c\n")) << Dump();
}

TEST_F(GuiFolderTree, ADeepSelectionMakesItsNodesAtOnceAndListingsKeepOrDropThem)
{
    fs::create_directories(Temp.Path() / "x" / "y");
    fs::create_directories(Temp.Path() / "x" / "z");
    Tree->AddRoot(nullptr, Base, u"temp", u"drives");
    TFolderTreeItem* root = Tree->FindRoot(Base, true);
    // The node for x must exist first, or "X" below would have nothing to match and would be made
    // as typed.
    ASSERT_TRUE(Main.PumpUntil([&] { return root->GetCount() == 1; }));
    // Walks down from the root: "X" finds the listed x, while y and ghost are not known yet and
    // get nodes from the asked text, without waiting for the disk.
    Tree->SelectFolder(Base + u"X/y/ghost/");
    EXPECT_EQ(Dump(), "-temp\n  -x\n    -y\n       ghost\n") << "made at once, named as asked";
    EXPECT_EQ(Tree->GetSelectedPath(), Base + u"x/y/ghost/") << "x matched ignoring case";
    // Kept only to compare addresses once the listings have arrived.
    TTreeItem* y = root->GetChild(0)->GetChild(0);
    // The listing of x confirms y and adds z; the listing of y does not contain ghost, so that
    // node goes and y loses its expander.
    EXPECT_TRUE(PumpUntilDump("-temp\n  -x\n     y\n     z\n")) << Dump();
    EXPECT_EQ(root->GetChild(0)->GetChild(0), y) << "the made node that exists is kept";
}

TEST_F(GuiFolderTree, AFolderRemovedOnDiskLeavesItsExpandedParent)
{
    fs::create_directories(Temp.Path() / "keep");
    fs::create_directories(Temp.Path() / "gone");
    Tree->AddRoot(nullptr, Base, u"temp", u"drives");
    TFolderTreeItem* root = Tree->FindRoot(Base, true);
    ASSERT_TRUE(Main.PumpUntil([&] { return root->GetCount() == 2; }));
    root->SetExpandState(tsExpanded);
    ASSERT_TRUE(PumpUntilDump("-temp\n   gone\n   keep\n")) << Dump();
    // The watcher is tested for null first, so a missing one fails the test and does not crash it.
    ASSERT_TRUE(root->Watcher && root->Watcher->IsActive()) << "watched while expanded";
    // The test asks for no new listing after this, so the row can only go because the watcher
    // noticed the change.
    fs::remove(Temp.Path() / "gone");
    EXPECT_TRUE(PumpUntilDump("-temp\n   keep\n")) << Dump();
    root->SetExpandState(tsCollapsed);
    // Collapsing keeps the watcher object and only makes it inactive.
    EXPECT_FALSE(root->Watcher->IsActive()) << "a collapsed node is not watched";
}

TEST_F(GuiFolderTree, AListingThatBringsNothingNewRepaintsNoRow)
{
    fs::create_directories(Temp.Path() / "a");
    fs::create_directories(Temp.Path() / "b");
    Tree->AddRoot(nullptr, Base, u"temp", u"drives");
    TFolderTreeItem* root = Tree->FindRoot(Base, true);
    ASSERT_TRUE(Main.PumpUntil([&] { return root->GetCount() == 2; }));
    root->SetExpandState(tsExpanded);
    ASSERT_TRUE(PumpUntilDump("-temp\n   a\n   b\n")) << Dump();
    // The cases run in this order on one tree and one folder, so each builds on the one before:
    // "c", made by the third, is still expected in the fourth.
    struct Case {
        const char* Why;
        std::function<void()> Change;
        bool Repaints;
        const char* Want;
    } const cases[] = {
        {"the same folders", [] {}, false, "-temp\n   a\n   b\n"},
        {"a file only", [&] { std::ofstream(Temp.Path() / "b" / "f.txt") << "x"; }, false,
         "-temp\n   a\n   b\n"},
        {"a folder more", [&] { fs::create_directories(Temp.Path() / "c"); }, true,
         "-temp\n   a\n   b\n   c\n"},
        {"a folder gone", [&] { fs::remove(Temp.Path() / "a"); }, true, "-temp\n   b\n   c\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // In the first two cases the dump is already the wanted one before anything happens. Only
        // this count shows that a new listing has really been merged.
        const int32_t merged = Tree->ListingsMerged;
        T.Device->UpdateRegions(T.RootFrame.Get(), {0, 0}, {0, 0, 400, 300});  // rows on screen
        // Zeroed after the rows were drawn, so that only repaints asked for from here on are
        // counted.
        T.Device->Invalidations = 0;
        c.Change();
        // The root is expanded and so watched as well; a change on disk may bring a further
        // listing, which is why the wait asks for more than the old count and not for exactly one
        // more.
        Tree->RequestListing(root);
        EXPECT_TRUE(Main.PumpUntil([&] { return Tree->ListingsMerged > merged && Dump() == c.Want; }))
            << Dump();
        EXPECT_EQ(T.Device->Invalidations > 0, c.Repaints) << T.Device->Invalidations;
    }
}

// Three sources of pictures are told apart here: the shared folder picture, a drive's icon made
// later by the loader, and the same icon taken from the loader's cache.
TEST_F(GuiFolderTree, RowsShowTheFolderPictureAndADriveItsOwnIconFromTheLoader)
{
    fs::create_directories(Temp.Path() / "sub");
    fs::create_directories(Temp.Path() / "other");
    const UnicodeString other = Base + u"other/";
    auto icons = New<TTreeTestIcons>();
    // Base is the root and "other" a folder below it, so a drive is met both as a root and as a
    // child. "sub" stays an ordinary folder.
    icons->Drives = {Base, other};
    // Puts the former icon service back when the test ends, also when a failed ASSERT leaves it
    // early. The service is shared by the process, so later tests would otherwise get this one.
    struct TRestore {
        TRef<TIconUtils> Saved;
        ~TRestore() { SetIconUtils(Saved); }
    } restore{GetIconUtils()};
    // Installed before the roots are added, so that the look-ups for their rows already go to the
    // test's service.
    SetIconUtils(icons);

    // Used below by address: a row showing this very object has loaded nothing of its own.
    TImage* folder = Tree->FolderImage();
    ASSERT_NE(folder, nullptr) << "the program's folder picture";
    EXPECT_EQ(folder->Params.Width, 16);
    EXPECT_EQ(folder->Params.Height, 16);
    Tree->AddRoot(nullptr, Base, u"temp", u"drives");
    TFolderTreeItem* root = Tree->FindRoot(Base, true);
    ASSERT_TRUE(Main.PumpUntil([&] { return root->GetCount() == 2; }));
    for (int32_t i = 0; i < 2; ++i) {
        auto* child = static_cast<TFolderTreeItem*>(root->GetChild(i));
        TFrameImage* icon = TFrameFolderTree::RowIcon(child);
        ASSERT_NE(icon, nullptr) << "a listed folder's row shows a picture";
        const TFrameCaption* cap = child->Item->GetCaption();
        EXPECT_LE(icon->GetBoundsRect().Right, cap->TextPos().X) << "before the caption's text";
        // The children are told apart by key, so the loop does not depend on their order.
        if (child->Key == u"sub")
            EXPECT_EQ(icon->GetImage(), folder) << "the shared folder picture, no load";
        else
            EXPECT_EQ(child->IconLocation, u"drive_fixed") << "a mount point below: a drive";
    }
    EXPECT_EQ(root->IconLocation, u"drive_fixed");
    // Until the loader delivers, the row may have no picture or still the folder's. Each pointer
    // is therefore checked, and the wait ends only with a different picture.
    ASSERT_TRUE(Main.PumpUntil([&] {
        TFrameImage* icon = TFrameFolderTree::RowIcon(root);
        return icon && icon->GetImage() && icon->GetImage() != folder;
    })) << "the drive's own icon, made by the loader";
    EXPECT_EQ(TFrameFolderTree::RowIcon(root)->GetImage()->Params.Width, 16);

    // A second drive: the loader's cache answers at once, nothing is queued.
    TFolderTreeItem* second = Tree->AddRoot(nullptr, other, u"other", u"drives");
    // No pumping lies between AddRoot and these checks, so the icon must have been set within the
    // call. The location is the same as the root's, which the loader has already made.
    TFrameImage* icon = TFrameFolderTree::RowIcon(second);
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->GetImage(), folder);
    EXPECT_NE(icon->GetImage(), nullptr);
    EXPECT_EQ(Tree->IconPool()->QueueLength(), 0);
}

TEST_F(GuiFolderTree, TypeAheadIgnoresCaseAndRestartsAfterAPause)
{
    // DOCS and documents share their first two letters and differ in case, which lets one search
    // step from one to the other.
    for (const char* d : {"Music", "documents", "DOCS", "Pictures"})
        fs::create_directories(Temp.Path() / d);
    Tree->AddRoot(nullptr, Base, u"temp", u"drives");
    TFolderTreeItem* root = Tree->FindRoot(Base, true);
    ASSERT_TRUE(Main.PumpUntil([&] { return root->GetCount() == 4; }));
    root->SetExpandState(tsExpanded);
    ASSERT_TRUE(PumpUntilDump("-temp\n   DOCS\n   documents\n   Music\n   Pictures\n")) << Dump();
    // The first search starts from the focused row, so it is put on the root, above the four
    // names.
    Tree->FocusNode(root);
    // Cuts off Base, leaving for example "DOCS/". With the root focused the result is empty.
    auto focused = [&] { return UnicodeToUTF8(Tree->GetSelectedPath().substr(Base.size())); };
    // A C of 0 stands for F3, searching again. Advance is added to the clock before the key is
    // typed.
    struct TStep { char16_t C; uint32_t Advance; const char* Want; const char* Why; };
    // A gap of 100 continues the typed text and one of 600 drops it. The clock runs 10000 "d",
    // 10100 "do", 10200 "dom", 10800 "m" alone, 11400 nothing left to repeat, 11500 "p", 11600 "p"
    // again.
    const TStep steps[] = {
        {u'd', 0, "DOCS/", "the first name starting with d, either case"},
        {u'o', 100, "documents/", "do: searches from the next row and finds lower case"},
        {u'm', 100, "documents/", "dom matches nothing: the focus stays"},
        {u'm', 600, "Music/", "after a pause a new search"},
        {0, 600, "Music/", "F3 after a pause has nothing to search for"},
        {u'p', 100, "Pictures/", "p"},
        {0, 100, "Pictures/", "F3 searches again from the next row and wraps to the same one"},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Why);
        Now += s.Advance;
        Tree->TypeAhead(s.C);
        EXPECT_EQ(focused(), s.Want);
    }
    // The key is sent through the control tree, so the list must have the focus for it to reach
    // the folder tree.
    Tree->List()->SetFocus();
    // Long enough for the typed text to lapse: F3 is taken even with nothing to search for.
    // Function key codes follow each other, so vkF1 + 2 is F3.
    Now += 1000;
    EXPECT_TRUE(T.Key(vkF1 + 2)) << "F3 is the tree's";
}

}  // namespace
}  // namespace kov::filelisttest
