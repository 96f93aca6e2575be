// Resource folders: three roots merged, links across roots, copy on write, folder operations.
#include "FileAccessFixture.h"
#include "qxFileLinker.h"
#include "qxIni.h"
#include "qxKovFileAccessor2.h"
#include "qxNameProbe.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <functional>
#include <vector>
#include <sys/stat.h>

using namespace kov;
using namespace kovtest;

namespace {

using ResourceFolders = ThreeRootsTest;

// The setup gives each root a different subset of the same names, so a wrong search order shows up
// as a path in the wrong root. The expected order is Project, then User, then Store. A name held
// by none gets a path in User, the only root the tests here manage to write to.
TEST_F(ResourceFolders, NamesResolveToTheFirstRootHoldingThem)
{
    WriteText(Store / "Slide Styles/A/store-only.jpg", "s");
    WriteText(Store / "Slide Styles/A/all.jpg", "s");
    WriteText(User / "Slide Styles/A/all.jpg", "u");
    WriteText(Project / "Slide Styles/A/all.jpg", "p");
    WriteText(User / "Slide Styles/A/user-store.jpg", "u");
    WriteText(Store / "Slide Styles/A/user-store.jpg", "s");
    WriteText(User / "Slide Styles/B/pic.jpg", "u");
    // A link is a text file named after the linked name plus .kovlnk. Its item1 holds the target
    // relative to the root, written with backslashes. There is no linked.jpg on the disk, so only
    // following this line can give the path of B/pic.jpg.
    WriteText(User / "Slide Styles/A/linked.jpg.kovlnk", "item1=Slide Styles\\B\\pic.jpg\r\n");
    WriteText(Dir / "outside.jpg", "o");
    struct Case {
        std::string Name;
        std::string Expected;  // empty: refused
        const char* Why;
    } cases[] = {
        {"Slide Styles/A/store-only.jpg", (Store / "Slide Styles/A/store-only.jpg").string(),
         "held by the shared store only"},
        {"Slide Styles\\A\\all.jpg", (Project / "Slide Styles/A/all.jpg").string(),
         "the project's resources win"},
        {"Slide Styles/A/user-store.jpg", (User / "Slide Styles/A/user-store.jpg").string(),
         "the user's store before the shared one"},
        {"Slide Styles/A/nowhere.jpg", (User / "Slide Styles/A/nowhere.jpg").string(),
         "held by none: its place in the primary root"},
        {"Slide Styles/A/linked.jpg", (User / "Slide Styles/B/pic.jpg").string(),
         "a link to another folder of the root"},
        {"%styles%\\A\\store-only.jpg", (Store / "Slide Styles/A/store-only.jpg").string(),
         "a store macro"},
        {"SLIDE STYLES/a/STORE-ONLY.JPG", (Store / "SLIDE STYLES/a/STORE-ONLY.JPG").string(),
         "letter case ignored (the path as asked)"},
        {(Store / "Slide Styles/A/all.jpg").string(), (Store / "Slide Styles/A/all.jpg").string(),
         "an absolute name inside a root stays"},
        {(Dir / "outside.jpg").string(), (Dir / "outside.jpg").string(),
         "an absolute name outside the roots stays"},
        {"../outside.jpg", "", "leaving the roots"},
        {"Slide Styles/../../outside.jpg", "", "leaving through a folder"},
        {"C:\\outside.jpg", "", "a drive"},
        {"\\\\server\\share\\x.jpg", "", "a share"},
        {(Store.string() + "/../outside.jpg"), "", "an absolute name climbing out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        UnicodeString resolved = ResolveResourcePath(U(c.Name));
        // This row is recognised by the text of its Why, compared as a string and not as a
        // pointer. Rewording it in the table alone would send the row to the exact comparison
        // below.
        if (c.Why == std::string("letter case ignored (the path as asked)")) {
            // The file system finds it whatever the case; the path names the store's file.
            EXPECT_TRUE(FileExists(resolved));
            // Only the root is compared, which shows that the match came from Store and not from
            // the fallback place in User.
            EXPECT_TRUE(S(resolved).starts_with(Store.string()));
            continue;
        }
        // For the refused rows this expects an empty path, so a caller can tell a refusal from a
        // missing name, which still gets a usable path.
        EXPECT_EQ(S(resolved), c.Expected);
    }
}

// Covers the question of whether a name exists, for a plain file, a missing one, a broken link, a
// ring of links and a path outside the roots. The last three checks look at the disk for anything
// the questions may have left behind.
TEST_F(ResourceFolders, ExistingIsAskedWithoutCreatingAnything)
{
    WriteText(Store / "Transitions/fx.png", "s");
    WriteText(User / "dangling.png.kovlnk", "item1=gone.png\r\n");
    // The two links name each other, so following them without a limit or a memory of visited
    // names would not end. The expected answer is simply that the name does not exist.
    WriteText(User / "loop1.png.kovlnk", "item1=loop2.png\r\n");
    WriteText(User / "loop2.png.kovlnk", "item1=loop1.png\r\n");
    EXPECT_TRUE(ResourceExists(u"%effects%\\fx.png"));
    EXPECT_FALSE(ResourceExists(u"%effects%\\none.png"));
    EXPECT_FALSE(ResourceExists(u"dangling.png"));
    EXPECT_FALSE(ResourceExists(u"loop1.png"));
    // The file is really there, in the Store root, but the name reaches it by climbing out of a
    // root. The refusal concerns the form of the name and not the presence of the file.
    EXPECT_FALSE(ResourceExists(u"../store/Transitions/fx.png"));
    EXPECT_FALSE(fs::exists(User / "Transitions"));
    EXPECT_FALSE(fs::exists(User / "gone.png.kovlnk"));
    EXPECT_FALSE(fs::exists(User / "loop1.png"));
}

// A missing name still yields a stream, so callers can open first and decide about writing later.
// The folder and the file come into being with the first write and not with the opening, and they
// land in User although Project is searched first.
TEST_F(ResourceFolders, AMissingNameOpensEmptyAndIsMadeAtTheFirstWrite)
{
    {
        TRef<TVirtualStream> s = OpenResourceStream(u"%styles%\\New\\pic.jpg");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetSize(), 0);
        EXPECT_FALSE(fs::exists(User / "Slide Styles/New"));
        // Not a shadow either: the name still counts as missing.
        EXPECT_FALSE(ResourceExists(u"%styles%\\New\\pic.jpg"));
        WriteAll(*s, "fresh");
    }
    // The file is read after the block has released the stream, so the check does not depend on
    // when written bytes reach the disk.
    EXPECT_EQ(ReadText(User / "Slide Styles/New/pic.jpg"), "fresh");
    EXPECT_FALSE(fs::exists(Project / "Slide Styles"));
    EXPECT_FALSE(fs::exists(Store / "Slide Styles/New"));
}

// Streams open for reading and switch to writing at the first change. These three blocks run on
// the same file in turn, each starting from what the one before left there.
TEST_F(ResourceFolders, TheFirstWriteKeepsThePositionAndClearTruncates)
{
    WriteText(User / "a.txt", "abcdef");
    {
        TRef<TVirtualStream> s = OpenResourceStream(u"a.txt");
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->Writable());
        // Position 3 must survive the switch to writing. With "abcdef" on disk, "XY" replaces the
        // bytes at 3 and 4 and leaves the final "f", giving "abcXYf". A switch that reopened at
        // the start would give "XYcdef".
        s->SetPosition(3);
        WriteAll(*s, "XY");
    }
    EXPECT_EQ(ReadText(User / "a.txt"), "abcXYf");
    {
        TRef<TVirtualStream> s = OpenResourceStream(u"a.txt");
        // Without the truncation the three new bytes would cover only the front of "abcXYf" and
        // leave "newXYf".
        s->Clear();
        WriteAll(*s, "new");
    }
    EXPECT_EQ(ReadText(User / "a.txt"), "new");
    {
        auto source = New<TStringStream>(std::string("assigned"));
        TRef<TVirtualStream> s = OpenResourceStream(u"a.txt");
        s->LoadFromStream(*source);
    }
    EXPECT_EQ(ReadText(User / "a.txt"), "assigned");
}

// Opening and reading a name held by a read-only root works, and the error comes with the first
// write. No copy is made in User for the caller here, unlike a name that no root holds, which is
// created there.
TEST_F(ResourceFolders, AReadOnlyRootRefusesWrites)
{
    WriteText(Store / "s.txt", "store");
    TRef<TVirtualStream> s = OpenResourceStream(u"s.txt");
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadAll(*s), "store");
    EXPECT_THROW(WriteAll(*s, "x"), EFileAccessError);
    EXPECT_EQ(ReadText(Store / "s.txt"), "store");
}

// Links do not point into a read-only root. The source is copied once into User under Mirror,
// keeping its path relative to the root, and both links lead to that one copy.
TEST_F(ResourceFolders, LinkingFromTheSharedStoreCopiesIntoMirror)
{
    WriteText(Store / "Slide Styles/Travel/bg.jpg", "travel");
    ASSERT_TRUE(LinkResource(u"%styles%\\Travel\\bg.jpg", u"%styles%\\A\\bg.jpg", nullptr));
    ASSERT_TRUE(LinkResource(u"%styles%\\Travel\\bg.jpg", u"%styles%\\B\\bg.jpg", nullptr));
    EXPECT_EQ(ReadText(User / "Mirror/Slide Styles/Travel/bg.jpg"), "travel");
    EXPECT_FALSE(fs::exists(User / "Slide Styles/A/bg.jpg"));
    EXPECT_TRUE(fs::exists(User / "Slide Styles/A/bg.jpg.kovlnk"));
    EXPECT_EQ(S(ResolveResourcePath(u"%styles%\\B\\bg.jpg")),
              (User / "Mirror/Slide Styles/Travel/bg.jpg").string());
    TRef<TVirtualStream> s = OpenResourceStream(u"%styles%\\A\\bg.jpg");
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadAll(*s), "travel");
    // The stream reports the name it was asked for, relative to the root and with forward slashes,
    // and not the Mirror path whose bytes it reads.
    EXPECT_EQ(S(s->LinkName()), "Slide Styles/A/bg.jpg");
    // The store itself is untouched.
    EXPECT_FALSE(fs::exists(Store / "Slide Styles/A"));
    // A target in a writable root has a .kovlnk file of its own beside it while links point to it.
    // Store must not receive one.
    EXPECT_FALSE(fs::exists(Store / "Slide Styles/Travel/bg.jpg.kovlnk"));
}

// LinkResource reports failure through its result and does not throw, so the rows can share one
// set of files. Each refused destination is then checked on the disk, as a false result alone
// would not show that nothing was written.
TEST_F(ResourceFolders, LinkingRefusesWhatItCannotDo)
{
    WriteText(User / "a.jpg", "a");
    WriteText(Dir / "outside/o.jpg", "o");
    struct Case {
        std::string Source, Dest;
        bool Linked;
        const char* Why;
    } cases[] = {
        {"a.jpg", "b.jpg", true, "same root: a link"},
        {"nowhere.jpg", "c.jpg", false, "the source exists nowhere"},
        {"a.jpg", (Dir / "outside/d.jpg").string(), false, "no writable root covers dest"},
        {"a.jpg", "../e.jpg", false, "dest leaves the root"},
        {"../outside/o.jpg", "f.jpg", false, "a relative source leaving the roots"},
        {(Dir / "outside/o.jpg").string(), "g.jpg", true, "a file from outside is copied in"},
        {"a.jpg", "a.jpg", true, "a name linked to itself stays as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // The rows run in order on the same files. By the last one a.jpg is already the target of
        // b.jpg, and linking it to itself must still leave its content alone.
        EXPECT_EQ(LinkResource(U(c.Source), U(c.Dest), nullptr), c.Linked);
    }
    // The same outside file is refused under a relative name that climbs out, yet accepted under
    // its absolute path. In the second case g.jpg becomes a real file with the content, because a
    // link can name only something inside the root.
    EXPECT_EQ(ReadText(User / "g.jpg"), "o");
    EXPECT_EQ(ReadText(User / "a.jpg"), "a");
    EXPECT_FALSE(fs::exists(Dir / "outside/d.jpg"));
    EXPECT_FALSE(fs::exists(Dir / "e.jpg"));
    EXPECT_FALSE(fs::exists(User / "f.jpg"));
}

// Copy on write as seen from a link: the first write turns the link into a real file that starts
// with the target's bytes. The target and the other links must not notice.
TEST_F(ResourceFolders, WritingThroughALinkGivesTheLinkNameAFileOfItsOwn)
{
    WriteText(User / "t.jpg", "shared");
    ASSERT_TRUE(LinkResource(u"t.jpg", u"A/l1.jpg", nullptr));
    ASSERT_TRUE(LinkResource(u"t.jpg", u"B/l2.jpg", nullptr));
    {
        TRef<TVirtualStream> s = OpenResourceStream(u"A/l1.jpg");
        // Position 6 is the end of "shared", so the write appends. The result "shared+own" proves
        // that the old bytes were copied before the new ones were written.
        s->SetPosition(6);
        WriteAll(*s, "+own");
    }
    EXPECT_EQ(ReadText(User / "A/l1.jpg"), "shared+own");
    EXPECT_FALSE(fs::exists(User / "A/l1.jpg.kovlnk"));
    EXPECT_EQ(ReadText(User / "t.jpg"), "shared");
    TRef<TVirtualStream> other = OpenResourceStream(u"B/l2.jpg");
    EXPECT_EQ(ReadAll(*other), "shared");
    // Asks the target's own list of links. It started with two entries, and only B/l2.jpg may
    // remain. A stale entry for A/l1.jpg would make a later change to t.jpg treat an independent
    // file as a link.
    auto linker = New<TFileLinker>(U(User.string()), u"t.jpg", true);
    ASSERT_EQ(linker->Count(), 1);
    EXPECT_EQ(S(linker->GetItem(0)), "B/l2.jpg");
}

// Copy on write as seen from the target: before t.jpg changes, its old bytes go to its first link,
// l1.jpg, which becomes a real file. The remaining link l2.jpg is pointed at l1.jpg, so both names
// still read "old".
TEST_F(ResourceFolders, WritingATargetHandsTheOldContentToItsFirstLink)
{
    WriteText(User / "t.jpg", "old");
    ASSERT_TRUE(LinkResource(u"t.jpg", u"l1.jpg", nullptr));
    ASSERT_TRUE(LinkResource(u"t.jpg", u"l2.jpg", nullptr));
    {
        TRef<TVirtualStream> s = OpenResourceStream(u"t.jpg");
        s->Clear();
        WriteAll(*s, "new!");
    }
    EXPECT_EQ(ReadText(User / "t.jpg"), "new!");
    // Once its links have moved over to l1.jpg, t.jpg is an ordinary file and its own link list
    // has to go.
    EXPECT_FALSE(fs::exists(User / "t.jpg.kovlnk"));
    EXPECT_EQ(ReadText(User / "l1.jpg"), "old");
    EXPECT_EQ(S(ResolveResourcePath(u"l2.jpg")), (User / "l1.jpg").string());
    // A write in the middle (no Clear) keeps the rest of the old content.
    WriteText(User / "u.jpg", "abcdef");
    ASSERT_TRUE(LinkResource(u"u.jpg", u"m.jpg", nullptr));
    {
        TRef<TVirtualStream> s = OpenResourceStream(u"u.jpg");
        // Writing "ZZ" at position 2 of "abcdef" gives "abZZef", while m.jpg keeps "abcdef". The
        // old content therefore has to be both handed over to the link and kept as the base for
        // the write.
        s->SetPosition(2);
        WriteAll(*s, "ZZ");
    }
    EXPECT_EQ(ReadText(User / "u.jpg"), "abZZef");
    EXPECT_EQ(ReadText(User / "m.jpg"), "abcdef");
}

// Deleting a link removes just that link, whereas deleting a target passes its content on to a
// remaining link. The name t.jpg is in Store as well, to show that a delete stays within User.
TEST_F(ResourceFolders, DeletingDetachesLinksAndNeverTouchesReadOnlyRoots)
{
    WriteText(User / "t.jpg", "t");
    WriteText(Store / "t.jpg", "store");
    WriteText(Project / "p.jpg", "project");
    ASSERT_TRUE(LinkResource(u"t.jpg", u"l1.jpg", nullptr));
    ASSERT_TRUE(LinkResource(u"t.jpg", u"l2.jpg", nullptr));
    DeleteResource(u"l1.jpg");
    EXPECT_FALSE(fs::exists(User / "l1.jpg.kovlnk"));
    EXPECT_TRUE(fs::exists(User / "l2.jpg.kovlnk"));
    // With l1.jpg gone, l2.jpg is the only link left, so it inherits the bytes and becomes a real
    // file. From here on the name t.jpg is held by Store.
    DeleteResource(u"t.jpg");
    EXPECT_FALSE(fs::exists(User / "t.jpg"));
    EXPECT_EQ(ReadText(User / "l2.jpg"), "t");
    EXPECT_EQ(ReadText(Store / "t.jpg"), "store");
    // These four deletes must return quietly and change nothing: a read-only file by relative and
    // by absolute name, a path outside the roots, and a name climbing from one root into another.
    DeleteResource(u"p.jpg");
    DeleteResource(U((Project / "p.jpg").string()));
    DeleteResource(U((Dir / "outside.txt").string()));
    DeleteResource(u"../store/t.jpg");
    EXPECT_EQ(ReadText(Project / "p.jpg"), "project");
    EXPECT_EQ(ReadText(Store / "t.jpg"), "store");
}

TEST_F(ResourceFolders, ListingNamesEachFileOnce)
{
    WriteText(User / "Slide Styles/A/pic.jpg", "p");
    WriteText(User / "Slide Styles/A/sub/deep.jpg", "d");
    ASSERT_TRUE(LinkResource(u"%styles%\\A\\pic.jpg", u"%styles%\\A\\other.jpg", nullptr));
    std::vector<UnicodeString> list;
    // An absolute folder is listed by itself, with its subfolders. The link other.jpg counts as
    // its target pic.jpg, which is listed already, so two paths come back, and neither is a
    // .kovlnk file.
    ListResourceFolder(U((User / "Slide Styles/A").string()), list);
    std::vector<std::string> got;
    for (const auto& s : list)
        got.push_back(S(s));
    EXPECT_EQ(got, (std::vector<std::string>{(User / "Slide Styles/A/pic.jpg").string(),
                                             (User / "Slide Styles/A/sub/deep.jpg").string()}));
    // The virtual folder merges every root.
    WriteText(Store / "Slide Styles/A/fromstore.jpg", "s");
    list.clear();
    ListResourceFolder(u"Slide Styles/A", list);
    // The three are pic.jpg and sub/deep.jpg from User and fromstore.jpg from Store. The link
    // still adds no entry of its own.
    EXPECT_EQ(list.size(), 3u);
}

// Files ending in .kovstyle or .effsrc are left out of an export, and the comparison respects
// letter case. That is why s.kovstyle is skipped while S2.KOVSTYLE goes along.
TEST_F(ResourceFolders, ExportSkipsPackagesByTheirExactExtension)
{
    WriteText(User / "Slide Styles/A/pic.jpg", "p");
    WriteText(User / "Slide Styles/A/s.kovstyle", "k");
    WriteText(User / "Slide Styles/A/S2.KOVSTYLE", "K");
    WriteText(User / "Slide Styles/A/fx.effsrc", "e");
    WriteText(Store / "Mirrorless/shared.jpg", "shared");
    ASSERT_TRUE(LinkResource(u"Mirrorless/shared.jpg", u"Slide Styles/A/linked.jpg", nullptr));
    const fs::path out = Dir / "export";
    ExportResourceFolder(U((User / "Slide Styles/A").string()), U(out.string() + "/"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out))
        names.push_back(e.path().filename().string());
    // The order in which a directory iterator returns entries is unspecified, so the names are
    // sorted before the comparison. Capitals come before small letters here, which puts
    // S2.KOVSTYLE first.
    std::sort(names.begin(), names.end());
    // The link linked.jpg arrives as shared.jpg: an export follows the link and uses the name of
    // the file it finds, not the name of the link.
    EXPECT_EQ(names, (std::vector<std::string>{"S2.KOVSTYLE", "pic.jpg", "shared.jpg"}));
    EXPECT_EQ(ReadText(out / "shared.jpg"), "shared");
}

// Gone holds one link to a file outside and one file that is linked from outside. Removing the
// folder with a plain recursive delete would leave a dead entry in Keep/t.jpg's list and lose the
// content behind Keep/l2.jpg.
TEST_F(ResourceFolders, DeletingAFolderEmptiesItThroughTheGroups)
{
    WriteText(User / "Slide Styles/Keep/t.jpg", "t");
    WriteText(User / "Slide Styles/Gone/own.jpg", "o");
    ASSERT_TRUE(LinkResource(u"%styles%\\Keep\\t.jpg", u"%styles%\\Gone\\l.jpg", nullptr));
    ASSERT_TRUE(LinkResource(u"%styles%\\Gone\\own.jpg", u"%styles%\\Keep\\l2.jpg", nullptr));
    DeleteResourceFolder(U((User / "Slide Styles/Gone").string()), nullptr);
    EXPECT_FALSE(fs::exists(User / "Slide Styles/Gone"));
    EXPECT_FALSE(fs::exists(User / "Slide Styles/Keep/t.jpg.kovlnk"));  // its only link went
    // own.jpg was a target: its role passed to the link outside the folder.
    EXPECT_EQ(ReadText(User / "Slide Styles/Keep/l2.jpg"), "o");
    // A folder of a read-only root stays whole.
    WriteText(Store / "Slide Styles/S/x.jpg", "x");
    DeleteResourceFolder(U((Store / "Slide Styles/S").string()), nullptr);
    EXPECT_TRUE(fs::exists(Store / "Slide Styles/S/x.jpg"));
}

// The source folder holds a plain file, a link to something outside the destination and a link to
// a file already in the destination. The first two are copied, and the third becomes a link, so no
// second copy of inside.png appears.
TEST_F(ResourceFolders, ImportLinksWhatIsInsideAndCopiesTheRest)
{
    WriteText(User / "Transitions/src/own.png", "own");
    WriteText(Store / "Transitions/base.png", "base");
    ASSERT_TRUE(LinkResource(u"%effects%\\base.png", u"%effects%\\src\\viaLink.png", nullptr));
    WriteText(User / "Transitions/dst/inside.png", "inside");
    ASSERT_TRUE(LinkResource(u"%effects%\\dst\\inside.png", u"%effects%\\src\\back.png", nullptr));
    ImportResourceFolder(U((User / "Transitions/src").string()),
                         U((User / "Transitions/dst").string()));
    const fs::path dst = User / "Transitions/dst";
    EXPECT_EQ(ReadText(dst / "own.png"), "own");          // copied
    EXPECT_EQ(ReadText(dst / "viaLink.png"), "base");     // copied under its own name
    EXPECT_FALSE(fs::exists(dst / "back.png"));           // a file of dst: linked
    EXPECT_TRUE(fs::exists(dst / "back.png.kovlnk"));
    // Into itself: nothing happens.
    ImportResourceFolder(U((User / "Transitions").string()), U(dst.string()));
    EXPECT_FALSE(fs::exists(dst / "dst"));
}

// Works on two plain folders that are not roots of the chain, with the store macro standing for
// the same subfolder in both. A file already in the target is kept, and a missing source creates
// nothing.
TEST_F(ResourceFolders, CopyingBetweenFoldersKeepsWhatTheTargetHolds)
{
    const fs::path from = Dir / "from", to = Dir / "to";
    WriteText(from / "Slide Styles/A/x.jpg", "from");
    WriteText(to / "Slide Styles/A/y.jpg", "to");
    WriteText(from / "Slide Styles/A/y.jpg", "from");
    CopyResourceBetweenFolders(u"%styles%\\A\\x.jpg", U(from.string()), U(to.string()));
    CopyResourceBetweenFolders(u"%styles%\\A\\y.jpg", U(from.string()), U(to.string()));
    CopyResourceBetweenFolders(u"%styles%\\A\\none.jpg", U(from.string()), U(to.string()));
    // The name climbs above both folders. The call has to return without an exception, as one
    // would fail the test.
    CopyResourceBetweenFolders(u"%styles%\\..\\..\\..\\x", U(from.string()), U(to.string()));
    EXPECT_EQ(ReadText(to / "Slide Styles/A/x.jpg"), "from");
    EXPECT_EQ(ReadText(to / "Slide Styles/A/y.jpg"), "to");
    EXPECT_FALSE(fs::exists(to / "Slide Styles/A/none.jpg"));
}

// Roots are numbered in search order, and an index outside the list on either side gives null.
// Looking a root up by its path accepts a trailing backslash and returns the same object, not an
// equal one.
TEST_F(ResourceFolders, TheChainIsSetUpFromAFolderList)
{
    ASSERT_TRUE(GetResourceRoot(2));
    EXPECT_FALSE(GetResourceRoot(3));
    EXPECT_FALSE(GetResourceRoot(-1));
    EXPECT_TRUE(GetResourceRoot(0)->ReadOnly);
    EXPECT_FALSE(GetResourceRoot(1)->ReadOnly);
    EXPECT_EQ(S(GetResourceRoot(1)->RootPath), User.string() + "/");
    TRef<TVirtFileSystem> found = FindResourceRoot(U(Store.string() + "\\"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found.Get(), GetResourceRoot(2).Get());
    // Dir is the parent of the roots. Containing a root does not make a folder one.
    EXPECT_FALSE(FindResourceRoot(U(Dir.string())));
    FreeResourceRoots();
    EXPECT_FALSE(GetResourceRoot(0));
    // With no roots left, resolving only turns the separators into forward slashes, and opening
    // yields no stream.
    EXPECT_EQ(S(ResolveResourcePath(u"a\\b.jpg")), "a/b.jpg");
    EXPECT_FALSE(OpenResourceStream(u"a.jpg"));
}

TEST_F(ResourceFolders, ChangesMadeBehindTheLibrarysBackAreSeenAtOnce)
{
    // Folder listings are kept between questions: files made, rewritten or removed by other
    // means must show at the very next question.
    WriteText(Store / "Slide Styles/A/x.jpg", "s");
    WriteText(User / "Slide Styles/A/t1.jpg", "1");
    WriteText(User / "Slide Styles/A/t2.jpg", "2");
    const std::string name = "%styles%\\A\\x.jpg";
    EXPECT_EQ(S(ResolveResourcePath(U(name))), (Store / "Slide Styles/A/x.jpg").string());
    // User comes before Store, so the new file must win at once, though the answer just given
    // rested on User not having it.
    WriteText(User / "Slide Styles/A/x.jpg", "u");
    EXPECT_EQ(S(ResolveResourcePath(U(name))), (User / "Slide Styles/A/x.jpg").string());
    fs::remove(User / "Slide Styles/A/x.jpg");
    WriteText(User / "Slide Styles/A/x.jpg.kovlnk", "item1=Slide Styles\\A\\t1.jpg\r\n");
    EXPECT_EQ(S(ResolveResourcePath(U(name))), (User / "Slide Styles/A/t1.jpg").string());
    // The link file rewritten in place, its folder's entries unchanged.
    {
        // Adding the in flag keeps the stream from truncating the file. The new text has the same
        // length as the old one, t2 for t1, so neither the file's size nor the folder's entries
        // give the change away.
        std::ofstream out(User / "Slide Styles/A/x.jpg.kovlnk", std::ios::binary | std::ios::in);
        out.seekp(0);
        out << "item1=Slide Styles\\A\\t2.jpg\r\n";
    }
    EXPECT_EQ(S(ResolveResourcePath(U(name))), (User / "Slide Styles/A/t2.jpg").string());
    fs::remove_all(User / "Slide Styles");
    EXPECT_EQ(S(ResolveResourcePath(U(name))), (Store / "Slide Styles/A/x.jpg").string());
}

// Refuses to delete one named file, as a denied delete would (the tests run as root, where
// permissions deny nothing).
class TDenyingDeletes : public TFileAPI {
public:
    std::string Denied;
    bool DeleteFile(const UnicodeString& path) override
    {
        // Only the last part of the path is compared, so a file of that name is refused in
        // whichever folder it lies. Other deletes go to the real implementation.
        if (S(ExtractFileName(path)) == Denied) {
            // Sets the error code a denied delete leaves behind, for callers that look at errno
            // after a false result.
            errno = EACCES;
            return false;
        }
        return TFileAPI::DeleteFile(path);
    }
};

TEST_F(ResourceFolders, ADeniedDeleteRaisesAndAnOpenFileDeletes)
{
    WriteText(User / "t.jpg", "t");
    WriteText(User / "open.jpg", "o");
    ASSERT_TRUE(LinkResource(u"t.jpg", u"l.jpg", nullptr));
    {
        // Deleting an open file succeeds here; the reader keeps its bytes.
        TRef<TVirtualStream> reader = OpenResourceStream(u"open.jpg");
        // The stream is still open during the delete. POSIX systems remove the name at once and
        // keep the data until the last handle closes, so the read that follows still finds "o".
        DeleteResource(u"open.jpg");
        EXPECT_FALSE(fs::exists(User / "open.jpg"));
        EXPECT_EQ(ReadAll(*reader), "o");
    }
    TDenyingDeletes denying;
    denying.Denied = "l.jpg.kovlnk";
    TFileAPI* saved = FileAPI;
    // FileAPI is a global pointer and now refers to a local object, so it must be put back before
    // the test ends. EXPECT_THROW catches the exception itself, which lets the restoring line run.
    FileAPI = &denying;
    EXPECT_THROW(DeleteResource(u"l.jpg"), EFileAccessError);
    FileAPI = saved;
    // A failed delete of the link must leave both sides as they were: the target with its content
    // and the link file in place.
    EXPECT_EQ(ReadText(User / "t.jpg"), "t");
    EXPECT_TRUE(fs::exists(User / "l.jpg.kovlnk"));
}

}  // namespace

namespace {

// Store names open the file the resolution found, under the file API's rules: a file held
// without sharing is refused, a pipe or a folder is no file, a symbolic link to a file opens.
TEST_F(ResourceFolders, StoreNamesOpenOnlyFilesTheSharingAllows)
{
    WriteText(User / "Slide Styles/A/plain.jpg", "plain");
    WriteText(User / "Slide Styles/A/held.jpg", "held");
    WriteText(Store / "Slide Styles/A/target.jpg", "target");
    fs::create_directory_symlink(User / "Slide Styles/A", User / "Slide Styles/A/sub.jpg");
    fs::create_symlink(Store / "Slide Styles/A/target.jpg", User / "Slide Styles/A/sym.jpg");
    // Opening a pipe for reading normally blocks until a writer appears, so code that tried it
    // here could hang instead of failing.
    ASSERT_EQ(mkfifo((User / "Slide Styles/A/pipe.jpg").c_str(), 0600), 0);
    // The zero is the share mode: while this handle lives, no other open of held.jpg is allowed.
    TRef<TFileStream> holder = New<TFileStream>(U((User / "Slide Styles/A/held.jpg").string()),
                                                GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    TRef<TFileAccessor> accessor = CreateDiskFileAccessor();
    struct Case {
        const char* Name;
        const char* Content;  // null: no stream
    } cases[] = {
        {"plain.jpg", "plain"}, {"held.jpg", nullptr}, {"pipe.jpg", nullptr},
        {"sub.jpg", nullptr},   {"sym.jpg", "target"},
    };
    for (int round = 0; round < 2; ++round)  // the second round answers from kept listings
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            TRef<TStream> stream = accessor->OpenStream(U(std::string("%styles%\\A\\") + c.Name));
            if (!c.Content) {
                EXPECT_FALSE(stream);
                continue;
            }
            ASSERT_TRUE(stream);
            EXPECT_EQ(ReadAll(*stream), c.Content);
        }
    // Giving up the exclusive handle makes the same name open again, so the earlier refusals were
    // not remembered as a lasting answer.
    holder.Reset();
    EXPECT_TRUE(accessor->OpenStream(u"%styles%\\A\\held.jpg"));
}

}  // namespace

namespace {

// Resolutions through the process chain are remembered while nothing they were worked out from
// changed. After every change below, each name resolves as a fresh walk of the chain does
// (ResolveResourcePathIn remembers nothing), asked twice so the second answer is a remembered
// one whenever it may be.
TEST_F(ResourceFolders, RememberedResolutionsFollowEveryChange)
{
    WriteText(Project / "Slide Styles/A/p.jpg", "p");
    WriteText(User / "Slide Styles/A/u.jpg", "u");
    WriteText(Store / "Slide Styles/A/s.jpg", "s");
    WriteText(User / "Slide Styles/B/t1.jpg", "1");
    WriteText(User / "Slide Styles/B/t2.jpg", "2");
    WriteText(User / "Slide Styles/A/l.jpg.kovlnk", "item1=Slide Styles\\B\\t1.jpg\r\n");
    const std::vector<std::string> names = {
        "%styles%\\A\\p.jpg", "%styles%\\A\\u.jpg", "%styles%\\A\\s.jpg",
        "%styles%\\A\\l.jpg", "%styles%\\A\\none.jpg", "Slide Styles/A/S.JPG",
        (User / "Slide Styles/B/t2.jpg").string(),
    };
    // Opening a store name (answered from what its resolution remembers, read before the
    // resolution below asks anything) gives the file a fresh walk finds, or nothing.
    TRef<TFileAccessor> accessor = CreateDiskFileAccessor();
    // Compares a stream opened by store name with the path found by a fresh walk, in both content
    // and file name. The file name matters because two roots can hold equal bytes. The ASSERT
    // leaves only this lambda, so the remaining names are still checked.
    auto expectOpensFresh = [&](const UnicodeString& name) {
        const TRef<TVirtFileSystem> chain = CurrentResourceChain();
        const fs::path fresh = S(ResolveResourcePathIn(name, chain.Get()));
        TRef<TStream> s = accessor->OpenStream(name);
        if (!fs::is_regular_file(fresh)) {
            EXPECT_FALSE(s) << fresh;
            return;
        }
        ASSERT_TRUE(s) << fresh;
        EXPECT_EQ(ReadAll(*s), ReadText(fresh));
        EXPECT_EQ(S(dynamic_cast<TFileStream&>(*s).FileName()), fresh.string());
    };
    auto expectFresh = [&](const char* step) {
        SCOPED_TRACE(step);
        for (const std::string& name : names)
            if (name[0] == '%') {
                SCOPED_TRACE(name);
                expectOpensFresh(U(name));
            }
        // The chain is fetched anew for each step, since the last change replaces the roots.
        const TRef<TVirtFileSystem> chain = CurrentResourceChain();
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const UnicodeString fresh = ResolveResourcePathIn(U(name), chain.Get());
            // Two equal calls: the first may have to work the answer out, and the second can come
            // from memory. Both must match the fresh walk.
            EXPECT_EQ(S(ResolveResourcePath(U(name))), S(fresh));
            EXPECT_EQ(S(ResolveResourcePath(U(name))), S(fresh));
        }
    };
    struct Change {
        const char* Step;
        std::function<void()> Make;
    } changes[] = {
        {"as made", [] {}},
        {"a shared file shadowed by the user's store",
         [&] { WriteText(User / "Slide Styles/A/s.jpg", "u"); }},
        {"the shadow removed", [&] { fs::remove(User / "Slide Styles/A/s.jpg"); }},
        {"a link pointed elsewhere",
         [&] { WriteText(User / "Slide Styles/A/l.jpg.kovlnk", "item1=Slide Styles\\B\\t2.jpg"); }},
        {"the link's target removed", [&] { fs::remove(User / "Slide Styles/B/t2.jpg"); }},
        {"a missing name made in the shared store",
         [&] { WriteText(Store / "Slide Styles/A/none.jpg", "n"); }},
        {"a file's content changed", [&] { WriteText(User / "Slide Styles/A/u.jpg", "u2"); }},
        {"a file replaced by a link",
         [&] {
             fs::remove(User / "Slide Styles/A/u.jpg");
             WriteText(User / "Slide Styles/A/u.jpg.kovlnk", "item1=Slide Styles\\B\\t1.jpg");
         }},
        {"a file replaced by a folder",
         [&] {
             fs::remove(Project / "Slide Styles/A/p.jpg");
             fs::create_directories(Project / "Slide Styles/A/p.jpg");
         }},
        {"a folder renamed away",
         [&] { fs::rename(User / "Slide Styles/A", User / "Slide Styles/Gone"); }},
        {"the roots swapped",
         [&] { SetResourceRoots(U(Store.string() + "|" + User.string()), 1); }},
    };
    // The changes build on each other and are not undone, so their order counts. For example,
    // l.jpg first moves from t1.jpg to t2.jpg, and the next step removes t2.jpg, which leaves the
    // link without a target.
    for (const Change& change : changes) {
        change.Make();
        expectFresh(change.Step);
    }
}

// A path whose folder's listing is kept opens as the disk has it now, also when nothing read
// the change queue since the entry changed: a folder or a pipe never opens as a file.
TEST_F(ResourceFolders, AbsolutePathsInKeptFoldersOpenAsTheDiskIsNow)
{
    const fs::path file = User / "Slide Styles/A/x.jpg";
    struct Case {
        const char* Becomes;
        std::function<void()> Make;
    } cases[] = {
        {"a folder", [&] { fs::create_directory(file); }},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
    };
    TRef<TFileAccessor> accessor = CreateDiskFileAccessor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Becomes);
        WriteText(file, "x");
        // The store name's resolution keeps the folder's listing, showing a regular file.
        TRef<TStream> s = accessor->OpenStream(u"%styles%\\A\\x.jpg");
        ASSERT_TRUE(s);
        EXPECT_EQ(ReadAll(*s), "x");
        s.Reset();
        fs::remove(file);
        c.Make();
        // The absolute path goes first, because asking for the store name could bring the kept
        // listing up to date and hide a wrong answer. This open has to look at what the disk holds
        // now.
        EXPECT_FALSE(accessor->OpenStream(U(file.string())));
        EXPECT_FALSE(accessor->OpenStream(u"%styles%\\A\\x.jpg"));
        // Removes the empty folder or the pipe, so the next case can write a regular file under
        // the same name.
        fs::remove(file);
    }
}

// An answer that asked the disk directly (a root whose folders cannot be watched because they
// do not exist yet) is never remembered: the folders appearing later tell nobody.
TEST_F(ResourceFolders, AnswersTakenFromTheDiskAreNotRemembered)
{
    WriteText(User / "Slide Styles/A/x.jpg", "u");
    fs::remove_all(Project);
    const UnicodeString name = u"%styles%\\A\\x.jpg";
    EXPECT_EQ(S(ResolveResourcePath(name)), (User / "Slide Styles/A/x.jpg").string());
    // The second question would be the one answered from memory. If it were stored, the file made
    // in Project below would stay hidden behind the User path.
    EXPECT_EQ(S(ResolveResourcePath(name)), (User / "Slide Styles/A/x.jpg").string());
    WriteText(Project / "Slide Styles/A/x.jpg", "p");
    EXPECT_EQ(S(ResolveResourcePath(name)), (Project / "Slide Styles/A/x.jpg").string());

    // The watch tells which answers came from kept listings.
    const TNameProbeBatch batch;
    {
        const TProbeAnswerWatch watch;
        ProbeName(U((User / "Slide Styles/A/x.jpg").string()));
        EXPECT_TRUE(watch.AllFromListings());
    }
    const TProbeAnswerWatch watch;
    // The parent folders do not exist, so there is no listing to answer from, and the watch has to
    // report that the disk was asked.
    ProbeName(U((Dir / "no/such/folder/x.jpg").string()));
    EXPECT_FALSE(watch.AllFromListings());
}

// A file a store name's resolution saw listed as a regular file is read without asking after
// its end again; every read gives what the file API's stream gives.
TEST_F(ResourceFolders, ListedRegularFilesReadAsTheFileStreamDoes)
{
    const std::string body = "0123456789abcdefghij";
    WriteText(User / "Slide Styles/A/f.jpg", body);
    WriteText(Store / "Slide Styles/A/target.jpg", "target");
    fs::create_symlink(Store / "Slide Styles/A/target.jpg", User / "Slide Styles/A/sym.jpg");
    TRef<TFileAccessor> accessor = CreateDiskFileAccessor();
    // Tells whether a stream was marked as a listed regular file. It gives false as well when
    // there is no stream or when it is of another class.
    auto regularOf = [&](const UnicodeString& name) {
        TRef<TStream> s = accessor->OpenStream(name);
        auto* ex = dynamic_cast<TFileStreamEx*>(s.Get());
        return ex && ex->RegularFile;
    };
    EXPECT_TRUE(regularOf(u"%styles%\\A\\f.jpg"));
    EXPECT_FALSE(regularOf(u"%styles%\\A\\sym.jpg"));  // a link is asked its type
    WriteText(Dir / "outside.jpg", "o");
    EXPECT_FALSE(regularOf(U((Dir / "outside.jpg").string())));  // no listing kept there

    struct Read {
        int32_t Buffer, Offset, Count;
    } reads[] = {{64, 0, 64}, {20, 0, 20}, {8, 0, 8}, {64, 5, 64}, {64, -3, 10}, {16, 16, 4},
                 {16, 4, 0}, {64, 0, 64}};
    TRef<TStream> listed = accessor->OpenStream(u"%styles%\\A\\f.jpg");
    // Built directly and not through the accessor, so it lacks the mark and takes the ordinary way
    // of reading. The two assertions below make sure that the comparison really is between two
    // different ways.
    auto plain = New<TFileStreamEx>(U((User / "Slide Styles/A/f.jpg").string()), GENERIC_READ,
                                    FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_TRUE(dynamic_cast<TFileStreamEx*>(listed.Get())->RegularFile);
    ASSERT_FALSE(plain->RegularFile);
    for (const Read& r : reads) {
        SCOPED_TRACE(testing::Message() << r.Buffer << " " << r.Offset << " " << r.Count);
        // Both buffers start filled with the same byte, so comparing them whole also catches bytes
        // written outside the requested range. The rows include a negative offset, a count of zero
        // and an offset with count that exactly fills the buffer.
        std::vector<uint8_t> a(size_t(r.Buffer), 0xEE), b(size_t(r.Buffer), 0xEE);
        EXPECT_EQ(listed->Read(a, r.Offset, r.Count), plain->Read(b, r.Offset, r.Count));
        EXPECT_EQ(a, b);
        // Neither stream is rewound between rows, so a difference in position would also carry
        // over into the reads that follow.
        EXPECT_EQ(listed->GetPosition(), plain->GetPosition());
    }
    // Read whole into a larger buffer, and again after the file grew.
    listed->SetPosition(0);
    std::vector<uint8_t> whole(100);
    EXPECT_EQ(listed->ReadUpTo(whole), body.size());
    // The stream stays open while its file grows from 20 to 40 bytes. The second read must return
    // all 40, so the size seen at opening may not be used as a limit.
    WriteText(User / "Slide Styles/A/f.jpg", body + body);
    listed->SetPosition(0);
    EXPECT_EQ(listed->ReadUpTo(whole), 2 * body.size());
}

}  // namespace
