// Folders listed on a worker: order, failures, the folders-only listing, subfolder probes, the
// order requests are served in, and tags of requests that never ran.
#include "FileListSupport.h"
#include "qxAsyncFileBrowser2.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <filesystem>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kov::filelisttest {
namespace {

namespace fs = std::filesystem;

// Runs a real lister over temporary folders and checks the codes and lists it hands back. Start
// sets the flags and hooks and only then starts the lister; a request is queued, and the main
// thread is pumped until the callback has put the outcome in Results. ListOne does one such round
// trip. Where the order of requests matters, Gated is set before Start, so the worker halts at
// Gate before a listing while the test queues more.
struct TListingResult {
    int32_t Code = 0;
    TRef<TThreadFileList> List;
};

class AsyncFileBrowser : public testing::Test {
protected:
    // The lister goes while Results and Gate still exist, since its callback and its hook reach
    // them through this. A test that has already reset Lister leaves nothing to detach here.
    void TearDown() override { StopAndFreeMonitor(Lister.Detach()); }
    // Starts the lister with the flags; results are collected in Results.
    void Start(bool foldersOnly, bool checkSubfolders, TNoProbeFilter filter = nullptr)
    {
        Lister = New<TAsyncFileBrowser>(UnicodeString(), [this](int32_t code, TRefObject*& item) {
            TListingResult r;
            r.Code = code;
            // Adopt takes over the reference that came with item, and item is then cleared so that
            // the caller no longer holds it. A null item, as a failed listing may give, ends as a
            // null List.
            r.List = TRef<TThreadFileList>::Adopt(dynamic_cast<TThreadFileList*>(item));
            item = nullptr;
            Results.push_back(std::move(r));
        }, filter);
        Lister->SetFoldersOnly(foldersOnly);
        Lister->SetCheckSubfolders(checkSubfolders);
        Lister->BeforeListing = [this](const UnicodeString&) {
            if (Gated)
                Gate.Pass();
        };
        Lister->Start();
    }
    // The size is taken before the request, so an earlier result cannot end the wait. The
    // reference returned points into Results and holds only until the next result is added; finish
    // with one listing before asking for another. If the wait fails, the test is marked as failed
    // and an empty result comes back, so the caller has something to read.
    const TListingResult& ListOne(const UnicodeString& folder)
    {
        const size_t before = Results.size();
        Lister->Request(u"k", folder, true, nullptr);
        EXPECT_TRUE(Main.PumpUntil([&] { return Results.size() > before; }));
        static const TListingResult none;
        return Results.size() > before ? Results.back() : none;
    }
    // A null list gives no names, because the loop tests the pointer before it asks for the count.
    static std::vector<std::string> Names(const TThreadFileList* list)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; list && i < list->Count(); ++i)
            names.push_back(UnicodeToUTF8(static_cast<TFileInfoEx*>(list->Get(i))->Params.Name));
        return names;
    }

    TMainThread Main;
    test::TTempFolder Temp;
    TRef<TAsyncFileBrowser> Lister;
    std::vector<TListingResult> Results;
    TGate Gate;
    bool Gated = false;
};

TEST_F(AsyncFileBrowser, ListsFoldersFirstInNaturalOrder)
{
    for (const char* f : {"img10.jpg", "img2.jpg", "file9.jpg", "File10.jpg", ".hidden", "a#b,c"})
        WriteBytes(Temp.Path() / f, 1);
    // Folders come before files, and case does not part B from a10. Numbers count as numbers
    // between names alike up to them: a9 before a10, img2 before img10. File10.jpg still stands
    // before file9.jpg.
    for (const char* d : {"B", "a10", "a9", "x|y"})
        fs::create_directories(Temp.Path() / d);
    WriteBytes(Temp.Path() / "x|y" / "inner.png", 1);
    Start(false, false);
    const TListingResult& r = ListOne(UTF8ToUnicode(Temp.Path().string()));
    ASSERT_EQ(r.Code, kListingDone);
    EXPECT_EQ(Names(r.List.Get()), (std::vector<std::string>{"a9", "a10", "B", "x|y", ".hidden",
                                                             "a#b,c", "File10.jpg", "file9.jpg",
                                                             "img2.jpg", "img10.jpg"}));
    EXPECT_EQ(r.List->Key, u"k");
    auto* first = static_cast<TFileInfoEx*>(r.List->Get(0));
    EXPECT_EQ(first->Path, Temp / "a9");
    EXPECT_FALSE(first->IconLocation.empty());
    // A "|" in a folder name stays in the folder of the request.
    const TListingResult& inner = ListOne(Temp / "x|y");
    ASSERT_EQ(inner.Code, kListingDone);
    EXPECT_EQ(Names(inner.List.Get()), (std::vector<std::string>{"inner.png"}));
    EXPECT_EQ(inner.List->Folder, Temp / "x|y");
}

TEST_F(AsyncFileBrowser, OddNamesAreListedAndLeadBackToTheirFiles)
{
    // The first name holds bytes that are not valid UTF-8, and the second a line break. The loop
    // below checks paths instead of names: each path, once converted, must still open the file it
    // came from.
    for (const char* f : {"bad\xff\xfe.jpg", "new\nline.jpg", "a|b.jpg", "x#,y.jpg"})
        WriteBytes(Temp.Path() / f, 3);
    Start(false, false);
    const TListingResult& r = ListOne(UTF8ToUnicode(Temp.Path().string()));
    ASSERT_EQ(r.Code, kListingDone);
    ASSERT_EQ(r.List->Count(), 4);
    for (int32_t i = 0; i < r.List->Count(); ++i) {
        auto* e = static_cast<TFileInfoEx*>(r.List->Get(i));
        EXPECT_TRUE(FileExists(e->Path)) << UnicodeToUTF8(e->Path);
        EXPECT_EQ(e->Params.Size, 3);
    }
}

TEST_F(AsyncFileBrowser, FoldersThatCannotBeListedGiveTheFailureCode)
{
    fs::create_directories(Temp.Path() / "locked");
    // The file has to be written before the permissions go, as a user other than root could not
    // create it afterwards.
    WriteBytes(Temp.Path() / "locked" / "a.jpg", 1);
    fs::permissions(Temp.Path() / "locked", fs::perms::none);
    Start(false, false);
    EXPECT_EQ(ListOne(Temp / "missing").Code, kListingUnreadable);
    EXPECT_EQ(ListOne(Temp / "a.jpg").Code, kListingUnreadable) << "a file is no folder";
    if (::geteuid() != 0) {
        EXPECT_EQ(ListOne(Temp / "locked").Code, kListingUnreadable);
        return;
    }
    // Root reads any folder: this program again, in a user namespace of its own, is nobody to
    // the folder (a new program: a forked copy of a threaded one may hang on a lock).
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The fork comes first because a process with several threads cannot enter a new user
    // namespace; the child has just one. It leaves through _exit, so the parent's exit handlers do
    // not run a second time. Code 77 tells the parent that namespaces are unavailable, and 78 that
    // the program could not be started.
    if (child == 0) {
        if (::unshare(CLONE_NEWUSER) != 0)
            ::_exit(77);
        ::setenv("KOV_LOCKED_FOLDER", (Temp.Path() / "locked").c_str(), 1);
        const char* args[] = {"kov_tests_filelist",
                              "--gtest_filter=AsyncFileBrowser.LockedFolderOfTheParent", nullptr};
        ::execv("/proc/self/exe", const_cast<char**>(args));
        ::_exit(78);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no user namespaces here, and root reads folders without permission";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the locked folder was listed";
}

// The child of the case above; skipped when run on its own.
TEST_F(AsyncFileBrowser, LockedFolderOfTheParent)
{
    const char* locked = std::getenv("KOV_LOCKED_FOLDER");
    if (!locked)
        GTEST_SKIP() << "run by FoldersThatCannotBeListedGiveTheFailureCode";
    Start(false, false);
    EXPECT_EQ(ListOne(UTF8ToUnicode(locked)).Code, kListingUnreadable);
}

TEST_F(AsyncFileBrowser, FoldersOnlyOfAFolderOfFilesIsAnEmptyListing)
{
    WriteBytes(Temp.Path() / "a.jpg", 1);
    Start(true, false);
    // The file is left out, but the folder itself was read, so the code is the one for success and
    // the list exists with no items. An unreadable folder would differ in the code.
    const TListingResult& r = ListOne(UTF8ToUnicode(Temp.Path().string()));
    ASSERT_EQ(r.Code, kListingDone);
    EXPECT_EQ(r.List->Count(), 0);
}

// Returning true spares a folder its probe. The test for an empty name keeps name[0] from being
// read when there is no first character.
bool SkipProbeOfNamesStartingWithN(TRefObject*, const UnicodeString& name)
{
    return !name.empty() && name[0] == u'n';
}

TEST_F(AsyncFileBrowser, ProbesTellFoldersWithSubfoldersApart)
{
    fs::create_directories(Temp.Path() / "deep" / "sub");
    WriteBytes(Temp.Path() / "flat" / "a.jpg", 1);
    WriteBytes(Temp.Path() / "noprobe" / "a.jpg", 1);
    Start(true, true, &SkipProbeOfNamesStartingWithN);
    const TListingResult& r = ListOne(UTF8ToUnicode(Temp.Path().string()));
    ASSERT_EQ(r.Code, kListingDone);
    ASSERT_EQ(Names(r.List.Get()), (std::vector<std::string>{"deep", "flat", "noprobe"}));
    // NoSubfolders is set only when a probe looked and found none. False therefore covers two
    // cases: deep, which has a subfolder, and noprobe, which has none but was passed over by the
    // filter.
    EXPECT_FALSE(static_cast<TFileInfoEx*>(r.List->Get(0))->NoSubfolders);
    EXPECT_TRUE(static_cast<TFileInfoEx*>(r.List->Get(1))->NoSubfolders);
    EXPECT_FALSE(static_cast<TFileInfoEx*>(r.List->Get(2))->NoSubfolders) << "not probed";
}

TEST_F(AsyncFileBrowser, UrgentRequestsAreServedNewestFirstThenTheOthersInOrder)
{
    for (const char* d : {"busy", "u1", "u2", "n1", "n2"})
        fs::create_directories(Temp.Path() / d);
    Gated = true;
    Start(false, false);
    Lister->Request(u"busy", Temp / "busy", true, nullptr);
    // The worker must have taken busy before the rest are queued, or a newer urgent request could
    // be served ahead of it. The queue then receives u1, n1, u2, n2; the urgent pair comes out as
    // u2, u1 and the others as n1, n2.
    ASSERT_TRUE(Gate.WaitArrived(1));
    Lister->Request(u"u1", Temp / "u1", true, nullptr);
    Lister->Request(u"n1", Temp / "n1", false, nullptr);
    Lister->Request(u"u2", Temp / "u2", true, nullptr);
    Lister->Request(u"n2", Temp / "n2", false, nullptr);
    Gate.Open();
    ASSERT_TRUE(Main.PumpUntil([&] { return Results.size() == 5; }));
    std::vector<std::u16string> keys;
    for (const TListingResult& r : Results)
        keys.push_back(r.List ? r.List->Key : u"?");
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"busy", u"u2", u"u1", u"n1", u"n2"}));
}

TEST_F(AsyncFileBrowser, FreeingTheListerReleasesAQueuedTagOnce)
{
    Gated = true;
    Start(false, false);
    auto tag = New<TRefObject>();
    Lister->Request(u"busy", UTF8ToUnicode(Temp.Path().string()), true, nullptr);
    ASSERT_TRUE(Gate.WaitArrived(1));
    Lister->Request(u"queued", UTF8ToUnicode(Temp.Path().string()), true, tag.Get());
    EXPECT_EQ(tag->RefCount(), 2);
    // The order matters: Terminate comes before the gate opens, so the worker does not go on to
    // the queued request, and the gate opens before WaitFor, which would otherwise wait for a
    // worker still held there. The count goes from 2 to 1, leaving the test's own reference.
    Lister->Terminate();
    Gate.Open();
    Lister->WaitFor();
    Lister.Reset();
    EXPECT_EQ(tag->RefCount(), 1);
    Main.PumpUntil([] { return true; });
    EXPECT_TRUE(Results.empty()) << "nothing is delivered after the stop";
}

}  // namespace
}  // namespace kov::filelisttest
