// Starting outside programs without a shell.
#include "winProcessUtils.h"
#include "ServicesSeam.h"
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

// Gives each test a new folder of its own and deletes it with its contents at the end of the
// scope, also when an ASSERT leaves the test early.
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
    // At most 500 looks, 10 ms apart, so a program that never writes costs about five seconds and
    // then gives false.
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
    // The arguments go to a .tmp file that is then renamed, so the file waited for is never seen
    // half written.
    WriteFile(program, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + out + ".tmp' && mv '" + out +
                           ".tmp' '" + out + "'\n");
    ::chmod(program.c_str(), 0755);
    struct Case {
        std::string Name;
        std::string Expected;
        const char* Why;
    };
    // The named files are never created: only the text that reaches the program is compared. Names
    // with a full path must arrive unchanged, and the relative one with a leading dash gets "./"
    // in front.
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
        // Without this the wait below would find the file of the case before and compare the wrong
        // name.
        fs::remove(out);
        UnicodeString error;
        ASSERT_TRUE(OpenFileWithProgram(UTF8ToUnicode(c.Name), UTF8ToUnicode(program), &error))
            << UnicodeToUTF8(error);
        ASSERT_TRUE(WaitForFile(out));
        // One NUL at the very end means exactly one argument; a name split at its blank would show
        // a second one.
        EXPECT_EQ(ReadFile(out), c.Expected + std::string(1, '\0'));
    }
    // Had a shell read the name, touch would have left this file in the current folder. The next
    // line looks in the temporary one as well.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST(ShellRun, AnEmptyProgramOpensWithTheDesktopAndAMissingOneFails)
{
    // Declared outside the block so that the starts can still be read after the seam is gone.
    std::vector<std::vector<UnicodeString>> started;
    {
        TSeamScope<TServicesSeam> seam(
            ServicesSeam(), {.ProcessLaunch = [&](const std::vector<UnicodeString>& argv,
                                                  const UnicodeString&) {
                started.push_back(argv);
                return true;
            }});
        EXPECT_TRUE(OpenFileWithProgram(u"/tmp/a b.png", u""));
        EXPECT_TRUE(OpenFileWithProgram(u"/tmp/a b.png", u"/usr/bin/gimp"));
        // Leaves no entry in the list, which is why two starts are expected below from three
        // calls.
        EXPECT_FALSE(OpenFileWithProgram(u"", u"/usr/bin/gimp")) << "no file, nothing started";
    }
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0], (std::vector<UnicodeString>{u"xdg-open", u"/tmp/a b.png"}));
    EXPECT_EQ(started[1], (std::vector<UnicodeString>{u"/usr/bin/gimp", u"/tmp/a b.png"}));

    UnicodeString error;
    // The seam's scope has ended, so this is a real attempt to start, and the error text must name
    // the program that could not be started.
    EXPECT_FALSE(OpenFileWithProgram(u"/tmp/x.png", u"/nonexistent/editor", &error));
    EXPECT_NE(error.find(u"/nonexistent/editor"), UnicodeString::npos);
}

}  // namespace
}  // namespace kov
