// The project backup archive: what goes in under which names, stored or deflated, the archived
// project text, the open project left as it was, failures that keep the old archive whole, and
// progress posted one message at a time.
#include "KovBackupProject.h"
#include "ProjectCopyTestSupport.h"
#include "ProgramTypes.h"
#include "qxApplication.h"
#include "qxKovPathMacros.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyThreads2.h"
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace kov::test {
namespace backuptest {

using namespace copysupport;

// Runs the backup worker on real files in a temporary folder and inspects the archive with unzip
// and zipinfo. Start() without arguments sets the worker running, and Start with a project hands
// it a job; they may come in either order. The host's dialogs are replaced: the save dialog
// answers with Target, which a test sets before it hands over the job. The finish callback arrives
// on the main thread and ends the main loop that RunUntilFinished runs.
class CountingProgress : public TProjectProgress {
public:
    explicit CountingProgress(int* calls) : Calls(calls) {}
    void SetProgress(const UnicodeString&, float percent) override
    {
        ++*Calls;
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
    }
    int* Calls;
};

// Holds a project of four pictures and one sound, the replaced dialogs and an idle worker. Each
// test decides itself when the worker starts, so it can change files between handing over a job
// and having it done.
class Backup : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplication();
        Dir = Env.Folder().Path() / "work";
        fs::create_directories(Dir / "out");
        // Two different pictures with the same file name, so the archive has to rename one of
        // them.
        WriteBytes(Dir / "a/p.jpg", "first picture");
        WriteBytes(Dir / "b/p.jpg", "second picture");
        WriteBytes(Dir / "c.png", "png");
        UseNavBarFolder(Dir / "nav");
        WriteBytes(Dir / "song.wav", std::string(100000, 'w'));
        // The project refers to this file as %store%/sub/x.png, where %store% stands for the
        // resources folder named after the project.
        WriteBytes(Dir / "Trip.resources/sub/x.png", "resource");
        WriteBytes(Dir / "navbar.ini", "[Main]\n");
        Project = PictureProject({2000, 2000, 2000, 2000},
                                 {U16(Dir / "a/p.jpg"), U16(Dir / "b/p.jpg"), U16(Dir / "c.png"),
                                  u"%store%/sub/x.png"});
        TIniObject* track =
            TIniObject::Create(Project->GetMusicObject(), u"Track1", u"TMusicTrack");
        TIniObject* item = TIniObject::Create(track, u"Item1", u"TMusicItem");
        TIniList::WriteString(item, u"FileName", U16(Dir / "song.wav"));
        TIniList::WriteString(item, u"GUID", u"{1}");
        Project->WriteString(u"::projectname:Project1", u"Trip");
        Project->SetFileName(U16(Dir / "Trip.kov"));
        SetCurrentProject(Project.Get());
        GetKovProgram()->CurrentProjectFile = U16(Dir / "Trip.kov");
        // Plays the user in the save dialog: the suggested name is kept in Offered, Target is put
        // in as the choice, and true accepts it.
        Host.Seam.SaveDialog = [this](TFormComponent*, TProjectSaveDialog& d) {
            Offered = d.FileName;
            d.FileName = Target;
            return true;
        };
        Host.Seam.ShowMessage = [this](const UnicodeString&, const UnicodeString& text) {
            Messages.push_back(text);
        };
        Host.Seam.CreateProgress = [this](TFormComponent*) -> TRef<TProjectProgress> {
            // The count lives in the fixture, so it can still be read when the progress object is
            // gone.
            return New<CountingProgress>(&ProgressCalls);
        };
        // Installed once all the seams are filled in. A test that replaces one later calls Install
        // again.
        Host.Install();
        Worker = New<TKovBackupProject>();
        Worker->OnFinished = [this](TKovBackupProject*, TKovBackupProject::TCreateInfo* info) {
            EXPECT_TRUE(IsMainThread());
            Finished = true;
            // info may be null, and that does not count as a failure.
            Failed = info && info->Failed;
            Application->Terminate();
        };
    }
    // The worker goes first, so that no job is still running when the project and the application
    // are taken down. Detach gives up the fixture's reference and leaves the freeing to
    // StopAndFreeMonitor.
    void TearDown() override
    {
        StopAndFreeMonitor(Worker.Detach());
        Project.Reset();
        Free(Application);
    }
    // Runs the main loop until the job is finished (or 60 s pass).
    void RunUntilFinished()
    {
        // Shared by two threads, hence atomic. The watchdog looks at it every 10 ms, so the join
        // after a finished job takes no longer than about one such step.
        std::atomic<bool> done{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 6000 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done)
                Application->Terminate();
        });
        Application->Run();
        done = true;
        watchdog.join();
        // After a timeout the loop has ended without the callback, and this is where it shows. A
        // fatal assertion leaves just this helper, so the calling test still goes on to its own
        // checks.
        ASSERT_TRUE(Finished);
    }
    std::string Zip() const { return (Dir / "out/backup.zip").string(); }

    TProgramEnv Env;
    THostSeamDouble Host;
    fs::path Dir;
    TRef<TKovProject> Project;
    TRef<TKovBackupProject> Worker;
    UnicodeString Target, Offered;
    std::vector<UnicodeString> Messages;
    int ProgressCalls = 0;
    bool Finished = false, Failed = false;
};

TEST_F(Backup, PacksEveryFileUnderDistinctNamesWithTheProjectTextMarkedAsTemplate)
{
    Target = U16(Dir / "out/backup");  // typed without its extension
    Project->WriteString(u"::IsTemplate:0", u"0");
    // Set so that the end of the test can tell that the backup did not clear it. The "0" for
    // IsTemplate does the same for the flag that is changed in the archived text.
    GetKovProgram()->ProjectModified = true;
    Worker->Start();
    ASSERT_TRUE(Worker->Start(nullptr, Project.Get(), nullptr));
    // The project text is written to a temporary file before Start returns. The path is kept here
    // so that its removal can be checked after the job.
    const UnicodeString temp = Worker->TempProjectFile;
    EXPECT_TRUE(FileExists(temp));
    RunUntilFinished();
    EXPECT_FALSE(Failed) << (Messages.empty() ? "" : UnicodeToUTF8(Messages[0]));
    ASSERT_TRUE(fs::exists(Zip()));
    int status = 0;
    RunText("unzip -tq '" + Zip() + "'", &status);
    EXPECT_EQ(status, 0) << "Info-ZIP tests the archive";

    // Entry names and methods, as zipinfo shows them.
    std::map<std::string, std::string> methods;
    // Lines for files begin with their permissions, "-rw"; the heading and the totals do not and
    // are skipped.
    for (const std::string& line : Lines(RunText("zipinfo '" + Zip() + "'"))) {
        if (line.rfind("-rw", 0) != 0)
            continue;
        std::vector<std::string> cols;
        size_t pos = 0;
        // Eight columns stand before the name, and the sixth, cols[5], is the method. The name is
        // the rest of the line, so one with spaces would stay whole.
        for (int c = 0; c < 8; ++c) {
            const size_t start = line.find_first_not_of(' ', pos);
            pos = line.find(' ', start);
            cols.push_back(line.substr(start, pos - start));
        }
        methods[line.substr(line.find_first_not_of(' ', pos))] = cols[5];
    }
    const std::map<std::string, std::string> expected = {
        {"p.jpg", "stor"}, {"p_2.jpg", "stor"}, {"c.png", "stor"}, {"song.wav", "def"},
        {"Trip.resources/sub/x.png", "stor"}, {"Trip.kov", "def"}};
    for (const auto& [name, method] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(methods.count(name));
        // Compared by its beginning, because zipinfo adds a letter to the method, as in "defN".
        EXPECT_EQ(methods[name].substr(0, method.size()), method);
    }
    EXPECT_EQ(methods.size(), expected.size()) << "navbar.ini and nothing else";

    // The archived text is a template and names every packed file by its entry (the renamed
    // picture included), so it plays from wherever it is unpacked.
    const std::string text = RunText("unzip -p '" + Zip() + "' Trip.kov");
    EXPECT_NE(text.find("IsTemplate=1"), std::string::npos);
    // The \r ends the value, so a reference with anything after the file name would not match. The
    // %store% reference is expected unchanged, since the resources folder travels in the archive.
    for (const char* ref : {"ImageName=p.jpg\r", "ImageName=p_2.jpg\r", "ImageName=c.png\r",
                            "ImageName=%store%/sub/x.png\r", "FileName=song.wav\r"})
        EXPECT_NE(text.find(ref), std::string::npos) << ref;
    EXPECT_EQ(text.find(Dir.string()), std::string::npos) << "no reference to the old folder";

    // The open project is what it was.
    EXPECT_EQ(Project->ReadString(u"::IsTemplate:0"), u"0");
    EXPECT_TRUE(GetKovProgram()->ProjectModified);
    EXPECT_EQ(PictureOfSlide(Project.Get(), 1), U16(Dir / "b/p.jpg"));
    EXPECT_FALSE(FileExists(temp)) << "the temporary project text is removed";
    EXPECT_FALSE(Worker->Busy());
}

// The file is still there when Start looks for missing files, so the job is accepted and the
// failure comes up in the worker while it packs. The user gets one message, which names the file.
TEST_F(Backup, ASourceThatCannotBeReadFailsTheJobAndKeepsTheOldArchive)
{
    Target = U16(Dir / "out/backup.zip");
    WriteBytes(Dir / "out/backup.zip", "the old archive");
    // The worker is not running yet: the job waits while its file goes away.
    ASSERT_TRUE(Worker->Start(nullptr, Project.Get(), nullptr));
    fs::remove(Dir / "c.png");
    Worker->Start();
    RunUntilFinished();
    EXPECT_TRUE(Failed);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(UnicodeToUTF8(Messages[0]).find((Dir / "c.png").string()), std::string::npos)
        << UnicodeToUTF8(Messages[0]);
    EXPECT_EQ(ReadBytes(Dir / "out/backup.zip"), "the old archive");
    for (const auto& e : fs::directory_iterator(Dir / "out"))
        EXPECT_EQ(e.path().filename(), "backup.zip") << "no half archive is left";
    EXPECT_FALSE(Worker->Busy());
}

TEST_F(Backup, ProgressWaitsOneMessageAtATime)
{
    // 4 << 20 bytes are 4 MiB, so 16 blocks make 256 KiB each: plenty of chances for the worker to
    // report progress.
    WriteBytes(Dir / "c.png", std::string(4 << 20, 'c'));  // 16 blocks
    Target = U16(Dir / "out/backup.zip");
    Worker->Start();
    ASSERT_TRUE(Worker->Start(nullptr, Project.Get(), nullptr));
    EXPECT_EQ(ProgressCalls, 1) << "the panel starts at 0";
    // The main thread handles nothing until the archive is there: the worker meanwhile
    // finds its one progress message still waiting.
    for (int i = 0; i < 6000 && !fs::exists(Zip()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    RunUntilFinished();
    EXPECT_FALSE(Failed);
    // One call from Start and one from the single message that waited while the main thread slept.
    // A message for each block would have brought the count far above 2.
    EXPECT_EQ(ProgressCalls, 2);
}

// The separator in "../x" becomes a space, which gives ".. x". Left in place, it would put the
// temporary file one folder above the temp folder.
TEST_F(Backup, ANameWithSeparatorsGivesACleanTemporaryFileAndSuggestion)
{
    Project->WriteString(u"::projectname:Project1", u"../x");
    Target = U16(Dir / "out/backup.zip");
    // A fixed clock makes the run repeatable; the suggested name is compared just up to ".. x_".
    Worker->Now = [] { return int64_t(1700000000); };
    Worker->Start();
    ASSERT_TRUE(Worker->Start(nullptr, Project.Get(), nullptr));
    const fs::path temp = fs::path(UnicodeToUTF8(Worker->TempProjectFile));
    EXPECT_EQ(temp.parent_path(),
              fs::path(UnicodeToUTF8(GetKovProgram()->GetTempFolder())).lexically_normal());
    EXPECT_EQ(temp.filename(), ".. x.kov");
    // rfind from position 0 can match at the very beginning alone, so a result of 0 means the name
    // starts with this text.
    EXPECT_EQ(UnicodeToUTF8(Offered).rfind(".. x_", 0), 0u) << UnicodeToUTF8(Offered);
    RunUntilFinished();
    EXPECT_FALSE(Failed);
    const std::string names = RunText("unzip -Z1 '" + Zip() + "'");
    EXPECT_NE(names.find(".. x.kov\n"), std::string::npos) << names;
    // The resources folder bears the project text's name, so the unpacked project finds it.
    EXPECT_NE(names.find(".. x.resources/sub/x.png\n"), std::string::npos) << names;
}

// The worker's thread is not started in this test. The missing file is found within the call to
// Start itself, which returns false and leaves the worker free for another job.
TEST_F(Backup, MissingFilesAreShownAndNothingIsWritten)
{
    fs::remove(Dir / "b/p.jpg");
    std::vector<UnicodeString> shown;
    Host.Seam.ShowMissingFiles = [&](TFormComponent*, const std::vector<UnicodeString>& names) {
        shown = names;
    };
    // SetUp has already installed the seams, so the one just replaced has to be installed again.
    Host.Install();
    Target = U16(Dir / "out/backup.zip");
    EXPECT_FALSE(Worker->Start(nullptr, Project.Get(), nullptr));
    ASSERT_EQ(shown.size(), 1u) << UnicodeToUTF8(shown[0]) << " " << UnicodeToUTF8(shown.back());
    EXPECT_EQ(shown[0], U16(Dir / "b/p.jpg"));
    EXPECT_FALSE(fs::exists(Zip()));
    EXPECT_FALSE(Worker->Busy());
}

// The last extension decides, and its case does not matter. "kov" has no dot and so no extension,
// and "d.kov.png" is judged by .png; both are stored as they are.
TEST(BackupNames, OnlyProjectTextsBitmapsWavesAndIniFilesAreDeflated)
{
    for (const char16_t* name : {u"a.kov", u"B.BMP", u"c.wav", u"d.Ini"})
        EXPECT_TRUE(IsCompressibleFile(name)) << UnicodeToUTF8(name);
    for (const char16_t* name : {u"a.jpg", u"b.mp4", u"c.mp3", u"kov", u"d.kov.png"})
        EXPECT_FALSE(IsCompressibleFile(name)) << UnicodeToUTF8(name);
}

}  // namespace backuptest
}  // namespace kov::test
