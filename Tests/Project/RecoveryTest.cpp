// The crash-recovery copy (timing on the manual clock, holding between processes, a write that
// fails half way) and the per-project extra data (hash, shared files, escaping, a held file).
#include "KovProjectExtraData.h"
#include "KovRecovery.h"
#include "KovTest.h"
#include "SysLock.h"
#include "qxIni.h"
#include "qyTypes.h"
#include "qxUTF8.h"
#include "qxStream.h"
#include "qyFileStream.h"
#include "winFileAPI.h"
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kov {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TRef<TIniFile> Doc(const UnicodeString& title, int32_t slides = 1)
{
    auto ini = New<TIniFile>();
    ini->WriteString(u"Main", u"Title", title);
    for (int32_t i = 1; i <= slides; ++i)
        ini->WriteString(u"Slide" + IntToStr(i), u"Text", u"A slide with some words " + IntToStr(i));
    return ini;
}

TRef<TIniFile> Parse(const std::string& bytes)
{
    auto ini = New<TIniFile>();
    auto stream = New<TMemoryStream>();
    stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0,
                  int32_t(bytes.size()));
    stream->SetPosition(0);
    EXPECT_TRUE(ini->LoadFromStream(stream.Get()));
    return ini;
}

TRef<TKovRecoveryProject> Recovery(const fs::path& folder, UnicodeString fileName = u"")
{
    auto r = New<TKovRecoveryProject>(UTF8ToUnicode(folder.string()));
    r->IsEnabled = [] { return true; };
    r->CurrentFileName = [fileName] { return fileName; };
    return r;
}

class RecoveryCopy : public testing::Test {
protected:
    void SetUp() override
    {
        SetManualTime(true);
        SetManualTimeMs(5000);
    }
    void TearDown() override { SetManualTime(false); }
    test::TTempFolder Dir;
    fs::path Folder() const { return Dir.Path() / "RecoveredProjects"; }
    fs::path File(const TKovRecoveryProject& r) const { return UnicodeToUTF8(r.RecoveryFile()); }
};

// The first change is copied at once: a crash a minute into the work finds it. Later changes
// wait until seven minutes have passed since the last copy, and one that came too soon is due
// when they are over, without another change.
TEST_F(RecoveryCopy, TheFirstChangeIsCopiedAtOnceLaterOnesAtMostEverySevenMinutes)
{
    auto r = Recovery(Folder(), u"/home/u/Show.kov");
    EXPECT_FALSE(r->Pending());
    EXPECT_FALSE(r->Due()) << "no change, nothing due";
    EXPECT_FALSE(fs::exists(Folder())) << "nothing is made on disk before a change";
    r->NoteChange();
    EXPECT_TRUE(r->Due()) << "the first change is due at once";
    TRef<TIniFile> doc = Doc(u"First");
    r->AutoSave(doc.Get(), false);
    ASSERT_TRUE(fs::exists(File(*r)));
    EXPECT_TRUE(r->Holding());
    EXPECT_FALSE(r->Pending());

    const std::string bytes = ReadAll(File(*r));
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // Read as bytes: the file API itself refuses a copy this instance holds.
    TRef<TIniFile> back = Parse(bytes);
    EXPECT_EQ(back->ReadString(u"Main", u"Title", u""), u"First");
    EXPECT_EQ(back->ReadString(u"RecoveryData", u"IsRecoveredProject", u""), u"1");
    EXPECT_EQ(back->ReadString(u"RecoveryData", u"OriginalFN", u""), u"/home/u/Show.kov");
    EXPECT_FALSE(TIniFile::FindSection(doc.Get(), u"RecoveryData")) << "the project is untouched";

    // A change soon after waits; it is due once more than seven minutes have passed since the
    // copy, whether or not another change comes.
    AdvanceManualTime(300000);
    r->AutoSave(Doc(u"Second").Get(), false);
    EXPECT_EQ(Parse(ReadAll(File(*r)))->ReadString(u"Main", u"Title", u""), u"First");
    EXPECT_TRUE(r->Pending());
    EXPECT_FALSE(r->Due());
    EXPECT_EQ(r->MsUntilDue(), 120001u);
    AdvanceManualTime(120000);  // exactly 420000 ms since the copy
    EXPECT_FALSE(r->Due());
    AdvanceManualTime(1);
    EXPECT_TRUE(r->Due()) << "due without another change";
    EXPECT_EQ(r->MsUntilDue(), 0u);
    r->AutoSave(Doc(u"Second").Get(), false);
    EXPECT_EQ(Parse(ReadAll(File(*r)))->ReadString(u"Main", u"Title", u""), u"Second");
    EXPECT_FALSE(r->Pending());

    // A save lets the copy go; the next change is copied at once again.
    r->ReleaseRecoveryFile();
    EXPECT_FALSE(fs::exists(File(*r)));
    EXPECT_FALSE(r->Holding());
    EXPECT_FALSE(r->Pending());
    AdvanceManualTime(1000);
    r->AutoSave(Doc(u"After the save").Get(), false);
    EXPECT_TRUE(fs::exists(File(*r)));

    // Forced: at once, whatever the clock.
    r->AutoSave(Doc(u"Third").Get(), true);
    back = Parse(ReadAll(File(*r)));
    EXPECT_EQ(back->ReadString(u"Main", u"Title", u""), u"Third");
    r = nullptr;  // an orderly end leaves no copy
    EXPECT_TRUE(fs::is_empty(Folder()));
}

TEST_F(RecoveryCopy, SwitchedOffWritesNothing)
{
    auto r = Recovery(Folder());
    r->IsEnabled = [] { return false; };
    r->AutoSave(Doc(u"x").Get(), true);
    r->NoteChange();
    EXPECT_FALSE(r->Pending());
    EXPECT_FALSE(r->Due());
    EXPECT_FALSE(fs::exists(File(*r)));
}

TEST_F(RecoveryCopy, AnUnwritableFolderDropsTheCopyAndALaterChangeTriesAgain)
{
    // A file where the folder's parent should be: the folder cannot be made (this holds for
    // every user, unlike permissions).
    std::ofstream(Dir.Path() / "blocked") << "x";
    auto r = Recovery(Dir.Path() / "blocked" / "RecoveredProjects");
    r->AutoSave(Doc(u"x").Get(), true);
    EXPECT_FALSE(r->Holding());
    EXPECT_TRUE(r->Due()) << "the change still waits for its copy";
    fs::remove(Dir.Path() / "blocked");
    r->AutoSave(Doc(u"x").Get(), false);
    EXPECT_TRUE(r->Holding());
    EXPECT_TRUE(fs::exists(File(*r)));
}

// A child process that makes a copy, tells its path and waits to be killed (30 s at most).
pid_t HoldingChild(const fs::path& folder, const UnicodeString& title, int ready[2], fs::path& file)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(30);
        auto r = Recovery(folder);
        r->AutoSave(Doc(title).Get(), true);
        const std::string path = r->Holding() ? UnicodeToUTF8(r->RecoveryFile()) : "";
        const uint32_t size = uint32_t(path.size());
        (void)!write(ready[1], &size, sizeof size);
        (void)!write(ready[1], path.data(), size);
        pause();
        _exit(0);
    }
    uint32_t size = 0;
    (void)!read(ready[0], &size, sizeof size);
    std::string path(size, '\0');
    (void)!read(ready[0], path.data(), size);
    EXPECT_FALSE(path.empty()) << "the child holds its copy";
    file = path;
    return pid;
}

TEST_F(RecoveryCopy, HeldCopiesAreNotOfferedAndAKilledHoldersCopyIs)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    fs::path first, second;
    const pid_t a = HoldingChild(Folder(), u"A", pipeFds, first);
    const pid_t b = HoldingChild(Folder(), u"B", pipeFds, second);
    auto third = Recovery(Folder());
    EXPECT_EQ(third->FindRecoverableFile(), u"") << "both copies are held";

    kill(a, SIGKILL);
    waitpid(a, nullptr, 0);
    EXPECT_EQ(third->FindRecoverableFile(), UTF8ToUnicode(first.string()));
    auto found = New<TIniFile>();
    ASSERT_TRUE(found->LoadFromFile(UTF8ToUnicode(first.string())));
    EXPECT_EQ(found->ReadString(u"Main", u"Title", u""), u"A");

    kill(b, SIGKILL);
    waitpid(b, nullptr, 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST_F(RecoveryCopy, AWriteThatFailsHalfWayLeavesThePreviousCopyWhole)
{
    auto r = Recovery(Folder());
    const fs::path file = UnicodeToUTF8(r->RecoveryFile());
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(30);
        r->AutoSave(Doc(u"Whole", 3).Get(), true);
        // The next copy is far larger than the files this process may now write: its write
        // fails part way, as on a full disk. Then the process dies without cleaning up.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        r->AutoSave(Doc(u"Large", 2000).Get(), true);
        _exit(r->Holding() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the first copy stays held after the failed write";

    auto finder = Recovery(Folder());
    ASSERT_EQ(finder->FindRecoverableFile(), UTF8ToUnicode(file.string()));
    auto found = New<TIniFile>();
    ASSERT_TRUE(found->LoadFromFile(UTF8ToUnicode(file.string())));
    EXPECT_EQ(found->ReadString(u"Main", u"Title", u""), u"Whole");
    EXPECT_EQ(found->ReadString(u"Slide3", u"Text", u""), u"A slide with some words 3");
    for (const auto& e : fs::directory_iterator(Folder()))
        EXPECT_EQ(e.path(), file) << "no half-written copy is left";
}

TEST_F(RecoveryCopy, AStaleHalfWrittenCopyIsRemovedAndNeverOffered)
{
    fs::create_directories(Folder());
    std::ofstream(Folder() / "{0A}.kov.partial") << "[Main]\nTitle=Ha";
    fs::create_directories(Folder() / "{0B}.kov");  // a folder is no copy
    std::ofstream(Folder() / "{0C}.lock");           // left by a start killed while opening
    std::ofstream(Folder() / "notes.txt") << "[Main]\n";
    auto finder = Recovery(Folder());
    EXPECT_EQ(finder->FindRecoverableFile(), u"");
    EXPECT_FALSE(fs::exists(Folder() / "{0A}.kov.partial"));
    EXPECT_EQ(Recovery(Dir.Path() / "missing")->FindRecoverableFile(), u"");
}

TEST(ProjectExtraData, HashesFilesAndSections)
{
    // Hand-computed: "ab" is 97 * 16 + 98; the longer names shift bits through the top nibble.
    const struct {
        const char16_t* Text;
        uint32_t Hash;
    } hashes[] = {{u"", 0}, {u"a", 97}, {u"ab", 1650}, {u"NewProject", 0x7914764},
                  {u"/home/u/Show.kov", 0xEED8B96}, {u"/home/u/\u00DCn\u00EFc\u00F6d\u00E9 \u20AC.kov", 0xF3D1D36}};
    for (const auto& h : hashes)
        EXPECT_EQ(PJWHash(h.Text), h.Hash) << UnicodeToUTF8(h.Text);

    test::TTempFolder dir;
    auto data = New<TKovProjectExtraData>(UTF8ToUnicode((dir.Path() / "a/b/ProjectsExtraData").string()));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "a/b/ProjectsExtraData"));
    EXPECT_EQ(data->DataFileOf(u""), data->Folder() + u"/116.dat") << "NewProject";

    // Two projects whose hashes agree modulo 127 share a file in two sections.
    ASSERT_EQ(data->DataFileOf(u"/p/Show2.kov"), data->DataFileOf(u"/p/Show20.kov"));
    EXPECT_TRUE(data->WriteFileListPath(u"/p/Show2.kov", u"/pictures/two"));
    EXPECT_TRUE(data->WriteFileListPath(u"/p/Show20.kov", u"/pictures/twenty"));
    EXPECT_EQ(data->ReadFileListPath(u"/p/Show2.kov"), u"/pictures/two");
    EXPECT_EQ(data->ReadFileListPath(u"/p/Show20.kov"), u"/pictures/twenty");
    EXPECT_EQ(data->ReadFileListPath(u"/p/Other.kov"), u"");

    // Names that look like INI syntax, an unsaved project, a value shorter than the last one.
    for (const char16_t* name : {u"/p/[weird]=name; 50%.kov", u""}) {
        EXPECT_TRUE(data->WriteFileListPath(name, u"/a/long/folder/name/first"));
        EXPECT_TRUE(data->WriteFileListPath(name, u"/short"));
        EXPECT_EQ(data->ReadFileListPath(name), u"/short") << UnicodeToUTF8(name);
    }
    auto ini = New<TIniFile>();
    ASSERT_TRUE(ini->LoadFromFile(data->DataFileOf(u"")));
    EXPECT_EQ(ini->ReadString(u"NewProject", u"FileListPath", u""), u"/short");
}

TEST(ProjectExtraData, DamagedFilesReadAsEmptyAndAreRewritten)
{
    test::TTempFolder dir;
    auto data = New<TKovProjectExtraData>(UTF8ToUnicode(dir.Path().string()));
    const fs::path file = UnicodeToUTF8(data->DataFileOf(u"/p/x.kov"));
    std::ofstream(file, std::ios::binary) << std::string("\xFF\xFE\x00[\x80\x81 bad", 11);
    EXPECT_EQ(data->ReadFileListPath(u"/p/x.kov"), u"");
    EXPECT_TRUE(data->WriteFileListPath(u"/p/x.kov", u"/y"));
    EXPECT_EQ(data->ReadFileListPath(u"/p/x.kov"), u"/y");
    fs::create_directories(UnicodeToUTF8(data->DataFileOf(u"/p/dir.kov")));
    EXPECT_FALSE(data->WriteFileListPath(u"/p/dir.kov", u"/y")) << "a folder in the way";
}

TEST(ProjectExtraData, AFileHeldByAnotherProcessMakesTheCallGiveUp)
{
    test::TTempFolder dir;
    auto data = New<TKovProjectExtraData>(UTF8ToUnicode(dir.Path().string()));
    ASSERT_TRUE(data->WriteFileListPath(u"/p/x.kov", u"/before"));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(30);
        TFileStream held(data->DataFileOf(u"/p/x.kov"), GENERIC_READ | GENERIC_WRITE, 0,
                         OPEN_EXISTING);
        (void)!write(ready[1], "y", 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    (void)!read(ready[0], &ok, 1);
    ASSERT_EQ(ok, 'y');
    // Sixteen tries, 100 ms apart, on the real clock.
    EXPECT_FALSE(data->WriteFileListPath(u"/p/x.kov", u"/during"));
    EXPECT_EQ(data->ReadFileListPath(u"/p/x.kov"), u"");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(data->ReadFileListPath(u"/p/x.kov"), u"/before");
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
}  // namespace kov
