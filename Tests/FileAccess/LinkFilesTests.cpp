// Link files: groups of names over one file, edited through a linker.
#include "FileAccessFixture.h"
#include "qxFileLinker.h"
#include "qxIni.h"
#include "qyFileUtils.h"
#include <sys/wait.h>
#include <unistd.h>

using namespace kov;
using namespace kovtest;

namespace {

// These tests build small groups of files in a scratch folder, edit them through a linker, and
// then check the link files left on disk. The list beside the target numbers its members from
// item1, while each member's own link file names the target in its item1. A living linker can hold
// its group against a second one, so most tests end a linker's block, or reset it, before they
// open the group again.
class LinkFiles : public ScratchTest {
protected:
    UnicodeString Root() const { return U(Dir.string()); }
    std::string Item1(const fs::path& linkFile)
    {
        auto doc = New<TIniFile>();
        EXPECT_TRUE(doc->LoadFromFile(U(linkFile.string())));
        return S(TIniList::ReadString(doc.Get(), u"item1", u""));
    }
    // Counts from 1, as the keys do: n = 2 reads item2. A key that is not there gives an empty
    // string, so comparing with "" proves that a list has ended.
    std::string Item(const fs::path& listFile, int n)
    {
        auto doc = New<TIniFile>();
        EXPECT_TRUE(doc->LoadFromFile(U(listFile.string())));
        return S(TIniList::ReadString(doc.Get(), U("item" + std::to_string(n)), u""));
    }
};

TEST_F(LinkFiles, AddLinkWritesTheListAndTheLinkWithBackslashes)
{
    WriteText(Dir / "Mirror/x.jpg", "pic");
    {
        auto linker = New<TFileLinker>(Root(), u"Mirror\\x.jpg", false);
        // The folder Slide Styles/A does not exist yet; adding the link has to create it.
        EXPECT_TRUE(linker->AddLink(u"Slide Styles\\A\\bg.jpg"));
    }
    EXPECT_EQ(Item(Dir / "Mirror/x.jpg.kovlnk", 1), "Slide Styles\\A\\bg.jpg");
    EXPECT_EQ(Item1(Dir / "Slide Styles/A/bg.jpg.kovlnk"), "Mirror\\x.jpg");
    EXPECT_EQ(ReadText(Dir / "Mirror/x.jpg"), "pic");
}

TEST_F(LinkFiles, LinkerOpenedThroughALinkLoadsTheTargetsList)
{
    WriteText(Dir / "t.jpg", "pic");
    {
        auto linker = New<TFileLinker>(Root(), u"t.jpg", false);
        ASSERT_TRUE(linker->AddLink(u"a/one.jpg"));
        ASSERT_TRUE(linker->AddLink(u"b/two.jpg"));
    }
    auto byTarget = New<TFileLinker>(Root(), u"t.jpg", true);
    // Items come back with forward slashes, although the list file stores backslashes.
    std::vector<UnicodeString> expected = {u"a/one.jpg", u"b/two.jpg"};
    ASSERT_EQ(byTarget->Count(), 2);
    EXPECT_EQ(byTarget->GetItem(0), expected[0]);
    EXPECT_EQ(byTarget->GetItem(1), expected[1]);
    byTarget.Reset();
    auto byLink = New<TFileLinker>(Root(), u"b/two.jpg", true);
    // Opening by a member gives the whole group, not just the single item in that member's own
    // link file.
    ASSERT_EQ(byLink->Count(), 2);
    EXPECT_EQ(byLink->GetItem(0), expected[0]);
    EXPECT_EQ(S(byLink->GetTarget()), (Dir / "t.jpg").string());
}

TEST_F(LinkFiles, AddingANameTwiceAnswersFalseAndWritesNothing)
{
    WriteText(Dir / "t.jpg", "pic");
    {
        auto linker = New<TFileLinker>(Root(), u"t.jpg", false);
        ASSERT_TRUE(linker->AddLink(u"a.jpg"));
    }
    fs::remove(Dir / "a.jpg.kovlnk");  // a second save would write it again
    const std::string list = ReadText(Dir / "t.jpg.kovlnk");
    {
        auto linker = New<TFileLinker>(Root(), u"t.jpg", false);
        EXPECT_FALSE(linker->AddLink(u"a.jpg"));
        EXPECT_FALSE(linker->AddLink(u".\\a.jpg"));  // the same name written differently
    }
    // An unchanged list alone would not prove this, since a repeated save could write the same
    // bytes; the deleted link file staying away does.
    EXPECT_FALSE(fs::exists(Dir / "a.jpg.kovlnk"));
    EXPECT_EQ(ReadText(Dir / "t.jpg.kovlnk"), list);
}

TEST_F(LinkFiles, RemovingTheOnlyLinkKeepsTheTargetUnlessItIsAMirrorCopy)
{
    // The two cases differ only in the leading Mirror folder, which decides whether the file
    // outlives its last link.
    struct Case {
        const char* Target;
        bool TargetStays;
    } cases[] = {{"Slide Styles/T/t.jpg", true}, {"Mirror/Slide Styles/T/t.jpg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target);
        WriteText(Dir / c.Target, "pic");
        {
            auto linker = New<TFileLinker>(Root(), U(c.Target), false);
            ASSERT_TRUE(linker->AddLink(u"L/l.jpg"));
        }
        {
            // Opened through the very link about to go, so the linker must first find the target
            // to clear the list there too.
            auto linker = New<TFileLinker>(Root(), u"L/l.jpg", false);
            EXPECT_TRUE(linker->RemoveLink(u"L\\l.jpg"));
        }
        EXPECT_FALSE(fs::exists(Dir / "L/l.jpg.kovlnk"));
        EXPECT_FALSE(fs::exists(Dir / "L"));  // the emptied folder goes
        EXPECT_FALSE(fs::exists(Dir / (std::string(c.Target) + ".kovlnk")));
        EXPECT_EQ(fs::exists(Dir / c.Target), c.TargetStays);
        EXPECT_TRUE(fs::exists(Dir));  // never the root itself
        // Both cases use the same link name, so the folders are cleared for the next round;
        // removing a folder that is absent does nothing.
        fs::remove_all(Dir / "Slide Styles");
        fs::remove_all(Dir / "Mirror");
    }
}

TEST_F(LinkFiles, RemovingTheTargetHandsItsRoleToTheFirstLink)
{
    WriteText(Dir / "t.jpg", "pic");
    {
        auto linker = New<TFileLinker>(Root(), u"t.jpg", false);
        ASSERT_TRUE(linker->AddLink(u"L1.jpg"));
        ASSERT_TRUE(linker->AddLink(u"sub/L2.jpg"));
    }
    {
        auto linker = New<TFileLinker>(Root(), u"t.jpg", false);
        // Naming the target itself moves the content to the first member: t with L1 and L2 becomes
        // L1 with L2 alone, and L2's link file is rewritten to name L1.
        EXPECT_TRUE(linker->RemoveLink(u"t.jpg"));
    }
    EXPECT_FALSE(fs::exists(Dir / "t.jpg"));
    EXPECT_FALSE(fs::exists(Dir / "t.jpg.kovlnk"));
    EXPECT_EQ(ReadText(Dir / "L1.jpg"), "pic");
    EXPECT_EQ(Item(Dir / "L1.jpg.kovlnk", 1), "sub\\L2.jpg");
    // The new target must not stay in its own list, so one of the two entries is gone.
    EXPECT_EQ(Item(Dir / "L1.jpg.kovlnk", 2), "");
    EXPECT_EQ(Item1(Dir / "sub/L2.jpg.kovlnk"), "L1.jpg");
}

TEST_F(LinkFiles, ALinkerOnAPlainFileLeavesNoLinkFileBehind)
{
    WriteText(Dir / "plain.jpg", "pic");
    {
        auto linker = New<TFileLinker>(Root(), u"plain.jpg", false);
        EXPECT_EQ(linker->Count(), 0);
        EXPECT_TRUE(fs::exists(Dir / "plain.jpg.kovlnk"));  // held while the linker lives
    }
    EXPECT_FALSE(fs::exists(Dir / "plain.jpg.kovlnk"));
    {
        // Neither the file nor its folder exists; that counts as an empty group, not as an error.
        auto linker = New<TFileLinker>(Root(), u"nothing/here.jpg", false);
        EXPECT_EQ(linker->Count(), 0);
    }
    EXPECT_FALSE(fs::exists(Dir / "nothing/here.jpg.kovlnk"));
}

TEST_F(LinkFiles, ASecondLinkerOfTheGroupIsRefusedHereAndInAnotherProcess)
{
    WriteText(Dir / "t.jpg", "pic");
    {
        auto linker = New<TFileLinker>(Root(), u"t.jpg", false);
        ASSERT_TRUE(linker->AddLink(u"a.jpg"));
    }
    // Opened by the member's name, yet the hold covers the whole group, so asking for the target
    // is refused as well.
    auto first = New<TFileLinker>(Root(), u"a.jpg", false);
    EXPECT_THROW(New<TFileLinker>(Root(), u"t.jpg", false), EFileOpenError);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // A failed expectation in the child would not reach the parent's results, so the outcome
    // travels as the exit code: 0 means it opened, 7 refused as expected, 8 some other exception.
    if (child == 0) {
        int code = 0;
        try {
            New<TFileLinker>(Root(), u"t.jpg", true);
        } catch (const EFileOpenError&) {
            code = 7;
        } catch (...) {
            code = 8;
        }
        // Leaves without running destructors or exit handlers, so the child does not tear down its
        // inherited copies of the first linker and the fixture.
        _exit(code);
    }
    int status = 0;
    // Waiting comes before the reset below, so the group is still held while the child tries.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    first.Reset();
    EXPECT_NO_THROW(New<TFileLinker>(Root(), u"t.jpg", false));
    EXPECT_EQ(ReadText(Dir / "t.jpg"), "pic");
}

TEST_F(LinkFiles, ATargetReachedThroughTwoLinksRegistersTheOpenedName)
{
    // a -> b -> t: b is a link, a a link to that link.
    WriteText(Dir / "t.jpg", "pic");
    {
        auto linker = New<TFileLinker>(Root(), u"t.jpg", false);
        ASSERT_TRUE(linker->AddLink(u"b.jpg"));
    }
    WriteText(Dir / "a.jpg.kovlnk", "item1=b.jpg\r\n");
    {
        // Following a to b to t ends at t, whose list holds only b; the opened name a is then
        // appended, giving two entries.
        auto linker = New<TFileLinker>(Root(), u"a.jpg", false);
        EXPECT_EQ(S(linker->GetTarget()), (Dir / "t.jpg").string());
        ASSERT_EQ(linker->Count(), 2);
        EXPECT_EQ(S(linker->GetItem(1)), "a.jpg");  // b was listed already
        ASSERT_TRUE(linker->AddLink(u"c.jpg"));
    }
    // The list never names its own target, and a now points straight at it.
    EXPECT_EQ(Item(Dir / "t.jpg.kovlnk", 1), "b.jpg");
    EXPECT_EQ(Item(Dir / "t.jpg.kovlnk", 2), "a.jpg");
    EXPECT_EQ(Item(Dir / "t.jpg.kovlnk", 3), "c.jpg");
    EXPECT_EQ(ReadText(Dir / "t.jpg"), "pic");
}

TEST_F(LinkFiles, HostileLinkFilesEndAsMissing)
{
    // The file really exists beside the root, so a link that was followed out of it would be
    // noticed.
    WriteText(Dir / "../outside-secret.txt", "secret");
    struct Case {
        const char* Why;
        const char* Item1;
    } cases[] = {
        {"climbs out of the root", "..\\outside-secret.txt"},
        {"climbs out through a sub-folder", "sub\\..\\..\\outside-secret.txt"},
        {"an absolute path", "/etc/passwd"},
        {"a drive", "C:\\Windows\\win.ini"},
        {"a share", "\\\\server\\share\\x.jpg"},
        {"points at itself", "h.jpg"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        WriteText(Dir / "h.jpg.kovlnk", std::string("item1=") + c.Item1 + "\r\n");
        int32_t missing = 0;
        const UnicodeString end = FollowLinks(Root(), U((Dir / "h.jpg").string()), missing);
        EXPECT_FALSE(FileExists(end));
        EXPECT_EQ(ReadLinkItem(U((Dir / "h.jpg.kovlnk").string())).find(u".."),
                  UnicodeString::npos);
    }
    // It lies outside the scratch folder and is therefore removed by hand.
    fs::remove(Dir / "../outside-secret.txt");
}

TEST_F(LinkFiles, LoopsAndOverLongChainsEndAsMissing)
{
    WriteText(Dir / "a.jpg.kovlnk", "item1=b.jpg\r\n");
    WriteText(Dir / "b.jpg.kovlnk", "item1=A.JPG\r\n");  // back to a, in other letters
    int32_t missing = 0;
    EXPECT_FALSE(FileExists(FollowLinks(Root(), U((Dir / "a.jpg").string()), missing)));

    // A chain one step longer than allowed, ending at a real file.
    for (int i = 0; i <= kMaxLinkChain; ++i)
        WriteText(Dir / ("c" + std::to_string(i) + ".jpg.kovlnk"),
                  "item1=c" + std::to_string(i + 1) + ".jpg\r\n");
    // The loop wrote links c0 to c(kMaxLinkChain), so reaching this file from c0 takes
    // kMaxLinkChain + 1 steps. Since the file exists, only the limit can make the result missing.
    WriteText(Dir / ("c" + std::to_string(kMaxLinkChain + 1) + ".jpg"), "far");
    missing = 0;
    EXPECT_FALSE(FileExists(FollowLinks(Root(), U((Dir / "c0.jpg").string()), missing)));
    // The same chain entered near its end is short enough.
    missing = 0;
    // From c5 the way is five steps shorter, kMaxLinkChain - 4, and the real file is reached.
    EXPECT_TRUE(FileExists(FollowLinks(Root(), U((Dir / "c5.jpg").string()), missing)));
}

TEST_F(LinkFiles, AGroupOfThousandsOfLinksLoadsAndEditsWhole)
{
    // A group as a package brings it: the list written at once, each link pointing home.
    constexpr int kLinks = 5000;
    WriteText(Dir / "t.jpg", "pic");
    std::string list;
    for (int i = 0; i < kLinks; ++i) {
        // Keys count from 1 and names from 0: the first line is item1=l\0.jpg, the last
        // item5000=l\4999.jpg.
        list += "item" + std::to_string(i + 1) + "=l\\" + std::to_string(i) + ".jpg\r\n";
        if (i % 1000 == 0)  // a few link files suffice: only removed names are touched
            WriteText(Dir / ("l/" + std::to_string(i) + ".jpg.kovlnk"), "item1=t.jpg\r\n");
    }
    WriteText(Dir / "t.jpg.kovlnk", list);
    auto linker = New<TFileLinker>(Root(), u"t.jpg", false);
    ASSERT_EQ(linker->Count(), kLinks);
    EXPECT_EQ(S(linker->GetItem(kLinks - 1)), "l/4999.jpg");
    EXPECT_TRUE(linker->RemoveLink(u"l/1000.jpg"));
    // This member has no link file on disk, so it is the list that makes it a duplicate.
    EXPECT_FALSE(linker->AddLink(u"l/4999.jpg"));
    EXPECT_TRUE(linker->AddLink(u"l/new.jpg"));
    // One name removed, one refused and one added leave the count at 5000.
    EXPECT_EQ(linker->Count(), kLinks);
    EXPECT_FALSE(fs::exists(Dir / "l/1000.jpg.kovlnk"));
    EXPECT_EQ(Item1(Dir / "l/new.jpg.kovlnk"), "t.jpg");
    EXPECT_EQ(Item1(Dir / "l/0.jpg.kovlnk"), "t.jpg");
}

TEST_F(LinkFiles, AbsoluteNamesOutsideTheRootStopTheProgram)
{
    WriteText(Dir / "t.jpg", "pic");
    EXPECT_THROW(New<TFileLinker>(Root(), u"/etc/passwd", false), EAssertionFailed);
    auto linker = New<TFileLinker>(Root(), u"t.jpg", false);
    EXPECT_THROW(linker->AddLink(u"/etc/x.jpg"), EAssertionFailed);
    // A drive path counts as absolute here too, and throws instead of answering false.
    EXPECT_THROW(linker->RemoveLink(u"C:\\x.jpg"), EAssertionFailed);
    EXPECT_FALSE(linker->AddLink(u"..\\x.jpg"));  // relative but leaving: refused quietly
}

}  // namespace
