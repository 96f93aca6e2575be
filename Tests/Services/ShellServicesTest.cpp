// Starting outside programs without a shell, and watching files for saves.
#include "qxFilesMonitor.h"
#include "winProcessUtils.h"
#include "winShellExecUtils.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kov {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/kovshellXXXXXX";
        Path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(Path); }
    std::string operator/(const std::string& name) const { return Path + "/" + name; }
    std::string Path;
};

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Waits for a file the started program writes (the program runs on its own).
bool WaitForFile(const std::string& path)
{
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(path) && fs::file_size(path) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ShellRun, HostileFileNamesReachTheProgramAsOneArgumentEach)
{
    TempDir dir;
    const std::string out = dir / "args.txt";
    // The stand-in editor writes its arguments, one per record, NUL-separated.
    const std::string program = dir / "editor";
    WriteFile(program, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + out + ".tmp' && mv '" + out +
                           ".tmp' '" + out + "'\n");
    ::chmod(program.c_str(), 0755);
    struct Case {
        std::string Name;
        std::string Expected;
        const char* Why;
    };
    const Case cases[] = {
        {dir / "two words.png", dir / "two words.png", "blanks"},
        {dir / "a\"b'c.png", dir / "a\"b'c.png", "quotes"},
        {dir / "line\nbreak.png", dir / "line\nbreak.png", "a newline"},
        {dir / "$(touch pwned);`touch pwned`.png", dir / "$(touch pwned);`touch pwned`.png",
         "shell words"},
        {"-rf.png", "./-rf.png", "a leading dash is no option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        fs::remove(out);
        UnicodeString error;
        ASSERT_TRUE(OpenFileWithProgram(UTF8ToUnicode(c.Name), UTF8ToUnicode(program), &error))
            << UnicodeToUTF8(error);
        ASSERT_TRUE(WaitForFile(out));
        EXPECT_EQ(ReadFile(out), c.Expected + std::string(1, '\0'));
    }
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST(ShellRun, AnEmptyProgramOpensWithTheDesktopAndAMissingOneFails)
{
    std::vector<std::vector<UnicodeString>> started;
    ProcessLaunchHook = [&](const std::vector<UnicodeString>& argv, const UnicodeString&) {
        started.push_back(argv);
        return true;
    };
    EXPECT_TRUE(OpenFileWithProgram(u"/tmp/a b.png", u""));
    EXPECT_TRUE(OpenFileWithProgram(u"/tmp/a b.png", u"/usr/bin/gimp"));
    EXPECT_FALSE(OpenFileWithProgram(u"", u"/usr/bin/gimp")) << "no file, nothing started";
    ProcessLaunchHook = nullptr;
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0], (std::vector<UnicodeString>{u"xdg-open", u"/tmp/a b.png"}));
    EXPECT_EQ(started[1], (std::vector<UnicodeString>{u"/usr/bin/gimp", u"/tmp/a b.png"}));

    UnicodeString error;
    EXPECT_FALSE(OpenFileWithProgram(u"/tmp/x.png", u"/nonexistent/editor", &error));
    EXPECT_NE(error.find(u"/nonexistent/editor"), UnicodeString::npos);
}

// Reports posted by the monitor's worker, taken on the test's thread as a post box would.
class Reports {
public:
    TFilesMonitor::TPoster Poster()
    {
        return [this](std::function<void()> report) {
            std::lock_guard<std::mutex> g(FLock);
            FQueue.push_back(std::move(report));
            FReady.notify_all();
        };
    }
    // Waits until a report was posted, without running it; false after ms.
    bool WaitPosted(int ms)
    {
        std::unique_lock<std::mutex> g(FLock);
        return FReady.wait_for(g, std::chrono::milliseconds(ms), [this] { return !FQueue.empty(); });
    }
    // Runs what arrives within ms; the number of reports run.
    int Drain(int ms)
    {
        int ran = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            std::function<void()> report;
            {
                std::unique_lock<std::mutex> g(FLock);
                if (!FReady.wait_until(g, until, [this] { return !FQueue.empty(); }))
                    return ran;
                report = std::move(FQueue.front());
                FQueue.pop_front();
            }
            report();
            ++ran;
        }
    }

private:
    std::mutex FLock;
    std::condition_variable FReady;
    std::deque<std::function<void()>> FQueue;
};

TEST(FilesMonitor, ASaveIsReportedOnceAndOnlyForWatchedFiles)
{
    TempDir dir;
    const std::string a = dir / "a.png", b = dir / "b.png";
    WriteFile(a, "1");
    WriteFile(b, "1");
    Reports reports;
    std::vector<UnicodeString> changed;
    auto monitor = TRef<TFilesMonitor>::Adopt(new TFilesMonitor(
        reports.Poster(), [&](const UnicodeString& f) { changed.push_back(f); }, 50));
    EXPECT_FALSE(monitor->AddFile(UTF8ToUnicode(dir.Path))) << "a folder";
    EXPECT_FALSE(monitor->AddFile(UTF8ToUnicode(dir / "missing.png")));
    ASSERT_TRUE(monitor->AddFile(UTF8ToUnicode(a)));
    EXPECT_EQ(monitor->GetCount(), 1);

    // Written twice in a row (an editor saving in steps), and a neighbour written: one report.
    WriteFile(a, "22");
    WriteFile(a, "333");
    WriteFile(b, "2");
    reports.Drain(600);
    EXPECT_EQ(changed, (std::vector<UnicodeString>{UTF8ToUnicode(a)}));

    // Saved by writing a new file and renaming it over the old one.
    changed.clear();
    WriteFile(dir / "a.png.tmp", "4444");
    fs::rename(dir / "a.png.tmp", a);
    reports.Drain(600);
    EXPECT_EQ(changed, (std::vector<UnicodeString>{UTF8ToUnicode(a)}));

    // Watching another file: a later save of the first one is not reported, even when its
    // report was already on its way.
    changed.clear();
    WriteFile(a, "55555");
    ASSERT_TRUE(reports.WaitPosted(2000));
    monitor->Clear();
    ASSERT_TRUE(monitor->AddFile(UTF8ToUnicode(b)));
    EXPECT_EQ(monitor->GetCount(), 1);
    reports.Drain(300);
    EXPECT_TRUE(changed.empty());
}

TEST(FilesMonitor, AReportArrivingAfterTheMonitorWentIsDropped)
{
    TempDir dir;
    const std::string a = dir / "a.png";
    WriteFile(a, "1");
    Reports reports;
    int calls = 0;
    auto monitor = TRef<TFilesMonitor>::Adopt(
        new TFilesMonitor(reports.Poster(), [&](const UnicodeString&) { ++calls; }, 20));
    ASSERT_TRUE(monitor->AddFile(UTF8ToUnicode(a)));
    WriteFile(a, "2");
    ASSERT_TRUE(reports.WaitPosted(2000));
    monitor = nullptr;
    reports.Drain(100);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kov
