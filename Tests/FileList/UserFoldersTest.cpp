// The user's roots from a temporary home ("user-dirs.dirs", GTK bookmarks): the categories'
// orders, bookmark lines that are skipped, the lists' merges keeping the objects of unchanged
// paths, and an enumerator freed early posting nothing more.
#include "FileListSupport.h"
#include "qxAssyncTaskManager.h"
#include "qxDiskUtils.h"
#include "qxStringUtils.h"
#include "qxUserFolders.h"
#include "qxUTF8.h"
#include "winShellFolders.h"
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kov::filelisttest {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for as long as the object lives and then puts the former state
// back. The environment belongs to the whole process, so other tests would otherwise see the
// temporary home.
class TEnvVar {
public:
    TEnvVar(const char* name, const std::string& value) : FName(name)
    {
        // Copied before setenv, which may make the pointer from getenv invalid.
        if (const char* old = std::getenv(name))
            FOld = old, FHad = true;
        setenv(name, value.c_str(), 1);
    }
    ~TEnvVar()
    {
        // A variable that was not set is removed again, as one set to an empty text is not the
        // same.
        if (FHad)
            setenv(FName, FOld.c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the fixture passes literals.
    const char* FName;
    std::string FOld;
    bool FHad = false;
};

class TChangeCounter : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t, void*) override { ++Count; }
    int Count = 0;
};

class UserFolders : public testing::Test {
protected:
    // The variables point at the temporary home before the body writes into it and before a test
    // looks up a folder.
    UserFolders()
        : Home("HOME", Temp.Path().string()),
          Config("XDG_CONFIG_HOME", (Temp.Path() / ".config").string())
    {
        // Desktop is named in the file below but not made here.
        for (const char* d : {"Docs", "Film", "Pics", "Songs", "Projects", "My Shows"})
            fs::create_directories(Temp.Path() / d);
        // The lines are in another order than the one expected of the library category, so a
        // result in file order would fail the test.
        Write(".config/user-dirs.dirs",
              "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
              "XDG_MUSIC_DIR=\"$HOME/Songs\"\n"
              "XDG_PICTURES_DIR=\"$HOME/Pics\"\n"
              "XDG_VIDEOS_DIR=\"$HOME/Film\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
        // "%20" is a blank in the path; what follows the real blank is the label, so this entry is
        // shown as "Shows".
        WriteBookmarks({"Projects", "My%20Shows Shows"});
    }
    // The modules' state would outlive a single test, so it is ended here, while the temporary
    // home and the variables still stand. The threads are waited for last.
    void TearDown() override
    {
        FinishUserFoldersModule();
        FinishTaskManagerModule();
        FreeDriveChangeShellNotifier();
        WaitForActiveMonitors(5000);
    }
    void Write(const std::string& name, const std::string& text)
    {
        // The parent folders are made first, since ofstream makes none. An existing file is
        // replaced.
        fs::create_directories((Temp.Path() / name).parent_path());
        std::ofstream(Temp.Path() / name, std::ios::binary) << text;
    }
    void WriteBookmarks(const std::vector<std::string>& folders)
    {
        // Three lines that must be skipped lead each file: another scheme, a folder that does not
        // exist, and "%zz", which is no valid escape.
        std::string text = "sftp://host/x Remote\nfile:///no/such/folder\n"
                           "file://" + Temp.Path().string() + "/bad%zzescape\n";
        // The texts are written as they are, so a caller escapes blanks in the path and may add a
        // label after a plain one.
        for (const std::string& f : folders)
            text += "file://" + Temp.Path().string() + "/" + f + "\n";
        Write(".config/gtk-3.0/bookmarks", text);
    }
    // Closes each name with "|", so two names cannot run together and an empty one would show.
    std::string Names(const std::vector<TRef<TUserFolder>>& v)
    {
        std::string s;
        for (const auto& f : v)
            s += UnicodeToUTF8(f->DisplayName) + "|";
        return s;
    }

    TMainThread Main;
    test::TTempFolder Temp;
    // Declared after Temp, whose path they need. They are destroyed before it, so the environment
    // is restored while the folder still exists.
    TEnvVar Home, Config;
};

TEST_F(UserFolders, CategoriesComeInTheirOrder)
{
    EXPECT_EQ(Names(FindUserFolders(kFolderCategoryLibrarys)), "Docs|Film|Pics|Songs|")
        << "documents, videos, pictures, music";
    const auto links = FindUserFolders(kFolderCategoryLinks);
    // The home folder has no label and is shown by its last path part, here the temporary folder's
    // name.
    const std::string home = fs::path(Temp.Path()).filename().string();
    EXPECT_EQ(Names(links), home + "|Projects|Shows|")
        << "home first; other schemes, missing folders and bad escapes skipped";
    ASSERT_EQ(links.size(), 3u);
    // The path is unescaped and closed with "/"; the label changes only the shown name.
    EXPECT_EQ(UnicodeToUTF8(links[2]->Path), Temp.Path().string() + "/My Shows/");
    const auto drives = FindUserFolders(kFolderCategoryDrives);
    ASSERT_FALSE(drives.empty());
    // Only the first drive is checked, as the others depend on the machine.
    EXPECT_EQ(drives[0]->Path, u"/");
}

TEST_F(UserFolders, BookmarkLinesOfOtherKindsAreSkipped)
{
    struct TCase { const char* Line; const char* Path; const char* Label; };
    // A null Path means that the line must give nothing. "localhost" counts as this machine and
    // another host does not; "%2" is cut short, and "%00" would put a null character into the
    // path.
    const TCase cases[] = {
        {"file:///a/b", "/a/b", ""},
        {"file:///a%20b Label with blanks", "/a b", "Label with blanks"},
        {"file://localhost/c", "/c", ""},
        {"file://host/c", nullptr, nullptr},
        {"http:///a", nullptr, nullptr},
        {"file:///bad%2", nullptr, nullptr},
        {"file:///nul%00byte", nullptr, nullptr},
        {"file://", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        // Works on the text alone, so the paths in the table need not exist.
        const auto marks = ParseGtkBookmarks(c.Line);
        if (!c.Path) {
            EXPECT_TRUE(marks.empty());
            continue;
        }
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(UnicodeToUTF8(marks[0].Path), c.Path);
        EXPECT_EQ(UnicodeToUTF8(marks[0].Label), c.Label);
    }
}

TEST_F(UserFolders, AMergeKeepsTheObjectsOfUnchangedPaths)
{
    TUserFolderList* list = GetUserFolderList(kFolderCategoryLinks);
    ASSERT_TRUE(list);
    EXPECT_EQ(GetUserFolderList(kFolderCategoryLinks), list) << "one list per category";
    EXPECT_EQ(GetUserFolderList(u"network"), nullptr);
    auto changes = New<TChangeCounter>();
    // Subscribed before the first pumping, so the change that fills the list cannot be missed.
    list->GetEvents()->Add(1, changes.Get());
    ASSERT_TRUE(Main.PumpUntil([&] { return changes->Count == 1; }));
    ASSERT_EQ(list->Count(), 3);
    // Remembered by address, to see after the merge whether the entry is still the same object.
    TUserFolder* projects = nullptr;
    for (int32_t i = 0; i < list->Count(); ++i)
        if (list->Items(i)->DisplayName == u"Projects")
            projects = list->Items(i);
    ASSERT_TRUE(projects);
    // Projects keeps its path and gets a label, Docs is new, and My Shows is gone: one change of
    // each kind in a single merge.
    WriteBookmarks({"Projects Renamed", "Docs"});
    static_cast<TLinuxUserFolderList*>(list)->Refresh();
    ASSERT_TRUE(Main.PumpUntil([&] { return changes->Count == 2; }));
    ASSERT_EQ(list->Count(), 3) << "home, Docs, Projects; My Shows went";
    bool kept = false;
    for (int32_t i = 0; i < list->Count(); ++i)
        kept |= list->Items(i) == projects;
    EXPECT_TRUE(kept) << "the same object";
    EXPECT_EQ(projects->DisplayName, u"Renamed") << "with the new name";
    // Strictly less, so two entries with the same path would fail as well.
    for (int32_t i = 1; i < list->Count(); ++i)
        EXPECT_LT(CompareNatural(list->Path(i - 1), list->Path(i)), 0) << "sorted by path";
}

TEST_F(UserFolders, AnEnumeratorFreedEarlyPostsNothingMore)
{
    int items = 0, ends = 0;
    // A null folder marks the end of the enumeration, so this counts folders and ends separately.
    TRef<TShellFolderRootEnum2> e = StartShellFolderRootEnum([&](TUserFolder* f) {
        ++(f ? items : ends);
    });
    // Stopped before the main thread has pumped once, so even what the worker had already posted
    // must not arrive. Detach gives the reference away, which leaves e free for the second run.
    StopAndFreeMonitor(e.Detach());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // Nothing is expected, so there is no event to wait for; the pump simply runs for 200 ms to
    // give a late delivery its chance.
    Main.PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(items + ends, 0);

    std::vector<std::string> seen;
    e = StartShellFolderRootEnum([&](TUserFolder* f) {
        seen.push_back(f ? UnicodeToUTF8(f->Category) + ":" + UnicodeToUTF8(f->DisplayName)
                         : "end");
    });
    ASSERT_TRUE(Main.PumpUntil([&] { return !seen.empty() && seen.back() == "end"; }));
    StopAndFreeMonitor(e.Detach());
    const std::string home = fs::path(Temp.Path()).filename().string();
    std::string tail;
    // The last eight entries are three links, four libraries and the end mark. The drives come
    // before them and differ between machines, so they are left out.
    for (size_t i = seen.size() - 8; i < seen.size(); ++i)
        tail += seen[i] + ",";
    EXPECT_EQ(tail, "links:" + home + ",links:Projects,links:Shows,librarys:Docs,librarys:Film,"
                    "librarys:Pics,librarys:Songs,end,") << "drives first";
}

}  // namespace
}  // namespace kov::filelisttest
