// Starting processes and the guarded shell: command lines taken apart, the filter, the shell's
// not-found fallbacks, the desktop's opener and file manager, the programs started at the end,
// and children nobody waits for.
#include "qxUTF8.h"
#include "ServicesSeam.h"
#include "winProcessUtils.h"
#include "winShellExecUtils.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kov::processtest {
namespace {

namespace fs = std::filesystem;

// One object owns one folder and its destructor deletes it with everything inside, so a copy would
// remove the folder while the other object still uses it. Paths built from it are valid only as
// long as the object lives.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the chosen name over the six X characters, so the template must be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/kovprocXXXXXX";
        Path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(Path); }
    std::string operator/(const std::string& name) const { return Path + "/" + name; }
    // An empty name gives the folder itself without a trailing slash, which is the form the
    // expected folders and the opener's arguments are compared with.
    UnicodeString U(const std::string& name = {}) const
    {
        return UTF8ToUnicode(name.empty() ? Path : Path + "/" + name);
    }
    std::string Path;
};

void WriteFile(const std::string& path, const std::string& text, bool executable = false)
{
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before the mode changes or a started program reads it.
    std::ofstream(path, std::ios::binary) << text;
    if (executable)
        ::chmod(path.c_str(), 0755);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Polls up to 500 times with 10 ms between, so it gives up after about five seconds. An empty file
// counts as not there yet, because a writer may have created it without having written to it.
bool WaitForFile(const std::string& path)
{
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(path) && fs::file_size(path) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

using TArgv = std::vector<UnicodeString>;

// Records the starts instead of making them, and the messages shown.
class Recorded : public testing::Test {
protected:
    void SetUp() override
    {
        Seam.emplace(ServicesSeam(), Recording());
    }
    // The scope must end here and not with the fixture's members: they are destroyed in reverse
    // order, so the vectors would go before Seam while its lambdas still point at them.
    void TearDown() override { Seam.reset(); }
    // The shell services' seam that records the starts and the messages.
    TServicesSeam Recording()
    {
        TServicesSeam seam;
        // Each start adds one entry to both lists, so Folders[i] belongs to Started[i]. Returning
        // true makes the caller believe that the program started.
        seam.ProcessLaunch = [this](const TArgv& argv, const UnicodeString& folder) {
            Started.push_back(argv);
            Folders.push_back(folder);
            return true;
        };
        seam.ShellMessage = [this](void*, const UnicodeString& text) { Messages.push_back(text); };
        return seam;
    }
    std::optional<TSeamScope<TServicesSeam>> Seam;
    std::vector<TArgv> Started;
    std::vector<UnicodeString> Folders;
    std::vector<UnicodeString> Messages;
    TempDir Dir;
};

TEST(CommandWords, TheWordOfALine)
{
    struct Case {
        const char16_t* Line;
        const char16_t* Word;
    };
    // A leading @, quotes, the folder, the extension and upper case all go, so the first line
    // gives "del". A redirect wins over the program's name: "notepad > out.txt" gives ">". A bar
    // is dropped without ending the word, so "a|b c" gives "ab".
    const Case cases[] = {
        {u"@\"C:\\Program Files\\Tools\\Del.Exe\" /q x", u"del"},
        {u"notepad > out.txt", u">"},
        {u"  CMD /c echo", u"cmd"},
        {u"\"\"", u""},
        {u"a|b c", u"ab"},
        {u"/usr/bin/BASH -c ls", u"bash"},
        {u"\tdash", u"dash"},
        {u"", u""},
        {u"\"/opt/My Tools/mkfs.ext4\" /dev/sda", u"mkfs"},
        {u"http://example.org/path/page.html?x", u"page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Line));
        EXPECT_EQ(GetCommandWord(c.Line), c.Word);
    }
}

TEST(CommandWords, WindowsAndUnixToolsAreRefusedOthersPass)
{
    // Names are refused with or without path, quotes, extension or upper case, and "x > y" for its
    // redirect alone. "rundll a" is refused here while "rundll32" stands in the allowed list
    // below.
    const char16_t* refused[] = {
        u"cmd.exe /c dir", u"CMD", u"\"C:\\Windows\\System32\\CMD.EXE\"", u"@cmd", u"x > y",
        u"\"C:\\My Tools\\format.com\" c:", u"del x", u"rundll a",
        // What the Unix words add: shells, interpreters, starters with other rights, file and
        // system tools, terminals.
        u"sh -c 'x'", u"/bin/BASH", u"zsh", u"/usr/bin/env python3 x.py", u"python3.11 -c 1",
        u"perl -e 1", u"sudo reboot", u"su -", u"pkexec x", u"rm -rf ~", u"mv a b", u"cp a b",
        u"dd if=/dev/zero of=/dev/sda", u"mkfs.ext4 /dev/sda", u"chmod 777 /", u"chown x /",
        u"kill -9 1", u"systemctl poweroff", u"xterm -e x", u"gnome-terminal", u"konsole",
        u"x-terminal-emulator"};
    for (const char16_t* line : refused)
        EXPECT_FALSE(IsCommandAllowed(line)) << UnicodeToUTF8(line);
    // The filter must compare the whole word and not its beginning: "shotwell" starts with "sh",
    // and "firmware.bin" merely contains "rm".
    const char16_t* allowed[] = {u"notepad.exe a.txt", u"rundll32 shell32.dll",
                                 u"gimp \"my picture.png\"", u"http://example.org/",
                                 u"/usr/bin/xdg-open x", u"firmware.bin", u"shotwell", u"rmdirx"};
    for (const char16_t* line : allowed)
        EXPECT_TRUE(IsCommandAllowed(line)) << UnicodeToUTF8(line);
}

TEST(CommandLines, ArgumentVectorsByTheWindowsRules)
{
    struct Case {
        const char16_t* Line;
        TArgv Argv;
        const char* Why;
    };
    // The literals are escaped once more for C++. The third line really reads p a\\"b c" with two
    // backslashes before the quote, so n is 1: one backslash stays, the quote opens a group, and
    // the argument is a\b c.
    const Case cases[] = {
        {u"  prog  a\tb  ", {u"prog", u"a", u"b"}, "blanks and tabs separate"},
        {u"\"C:\\Program Files\\x.exe\" \"a b\" c", {u"C:\\Program Files\\x.exe", u"a b", u"c"},
         "quotes group, the program's backslashes stay"},
        {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}, "2n backslashes before a quote: n, and it groups"},
        {u"p a\\\"b", {u"p", u"a\"b"}, "2n+1 backslashes: n and a literal quote"},
        {u"p a\\b\\\\c", {u"p", u"a\\b\\\\c"}, "backslashes not before a quote stay"},
        {u"p \"a\"\"b\"", {u"p", u"a\"b"}, "a doubled quote inside quotes"},
        {u"p \"\"", {u"p", u""}, "an empty quoted argument"},
        {u"p \"unbalanced, rest > x", {u"p", u"unbalanced, rest > x"},
         "an open quote runs to the end as one argument"},
        {u"\"open program", {u"open program"}, "an open quote in the program word"},
        {u"p a;b|c&d $(e) `f`", {u"p", u"a;b|c&d", u"$(e)", u"`f`"}, "shell words are text"},
        {u"   ", {}, "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(SplitCommandLine(c.Line), c.Argv);
    }
    // The tab separates like a blank, and the quoted nothing before the last blank still counts as
    // a fourth, empty argument.
    EXPECT_EQ(SplitCommandArguments(u"  prog \"a b\" c\t\"\" "),
              (TArgv{u"prog", u"a b", u"c", u""}));
}

TEST(CommandLines, ListsProgramsAndParameters)
{
    // Without a comma the line comes back as it is, with its outer blanks. The items of a list
    // with commas are trimmed, as the next two cases show.
    EXPECT_EQ(SplitCommandList(u" a.exe x "), (TArgv{u" a.exe x "})) << "no comma: untrimmed";
    EXPECT_EQ(SplitCommandList(u"rundll32 shell32.dll,Control_RunDLL"),
              (TArgv{u"rundll32 shell32.dll", u"Control_RunDLL"}));
    // Of the three commas the one inside the quotes does not split, so two cuts make three items,
    // and the blank between them becomes an empty one.
    EXPECT_EQ(SplitCommandList(u" a \"x,y\" , ,b"), (TArgv{u"a \"x,y\"", u"", u"b"}))
        << "commas in quotes stay; empty lines are kept";

    struct Case {
        const char16_t* Line;
        const char16_t* Program;
        const char16_t* Parameters;
    };
    // The program keeps its quotes, while blanks around the parameters go. A quote ends an
    // unquoted program even without a blank before it, so a"b c" splits after the a. A lone quote
    // comes back as a closed, empty pair.
    const Case cases[] = {
        {u"\"C:\\Program Files\\Ed\\ed.exe\" \"C:\\My Files\\a b.txt\"",
         u"\"C:\\Program Files\\Ed\\ed.exe\"", u"\"C:\\My Files\\a b.txt\""},
        {u"notepad.exe  a.txt ", u"notepad.exe", u"a.txt"},
        {u"http://example.org/a?b=c", u"http://example.org/a?b=c", u""},
        {u"a\"b c\"", u"a", u"\"b c\""},
        {u"\"", u"\"\"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Line));
        const TProgramParameters pp = SplitProgramParameters(c.Line);
        EXPECT_EQ(pp.Program, c.Program);
        EXPECT_EQ(pp.Parameters, c.Parameters);
    }
    EXPECT_EQ(QuotePath(u""), u"");
    EXPECT_EQ(QuotePath(u"a b"), u"\"a b\"");
    // Quoting twice must not add a second pair, so callers can pass a path that is quoted already.
    EXPECT_EQ(QuotePath(u"\"a b\""), u"\"a b\"");
    EXPECT_EQ(UnquotePath(u"\"abcd\""), u"abcd");
    EXPECT_EQ(UnquotePath(u"\"ab\""), u"\"ab\"") << "five characters or fewer stay";
}

TEST_F(Recorded, CommandLinesOfTheLimitStartAndLongerOnesNever)
{
    const UnicodeString head = u"/bin/true ";
    // The head has 10 characters, so 32758 letters follow and the line is exactly 32768 long. One
    // more letter puts it over the limit.
    const UnicodeString atLimit = head + UnicodeString(kMaxCommandLine - head.size(), u'a');
    // Pins the limit's value, so a change of kMaxCommandLine shows up here and not only in the
    // behaviour.
    ASSERT_EQ(atLimit.size(), 32768u);
    EXPECT_TRUE(RunProcess(atLimit, false));
    EXPECT_FALSE(RunProcess(atLimit + u"a", false));
    EXPECT_FALSE(RunProcess(UnicodeString(1 << 20, u'x'), false)) << "a 1 MB line";
    EXPECT_FALSE(RunProcess(u"  ", false));
    // Of the four calls above only the first may start anything. The check is an ASSERT because
    // the next line reads Started[0].
    ASSERT_EQ(Started.size(), 1u);
    EXPECT_EQ(Started[0], (TArgv{u"/bin/true", atLimit.substr(head.size())}));

    // The same seam without the launch hook: programs now really run, while messages are still
    // recorded and not shown.
    TServicesSeam real = Recording();
    real.ProcessLaunch = nullptr;
    ServicesSeam().Install(real);
    // /bin/true ignores its arguments and ends with 0, so the long line can be run for real
    // without any effect.
    EXPECT_TRUE(RunProcess(atLimit, true)) << "started for real and waited for";
    EXPECT_FALSE(RunProcess(atLimit + u"a", true));
    EXPECT_FALSE(RunProcess(u"/no/such/program", true));
}

TEST_F(Recorded, ARefusedLineRefusesTheWholeListWithOneMessage)
{
    // Two of these lists begin with a harmless program and have the refused word in the second
    // item. They hold only if every item is checked before the first one starts.
    const char16_t* lists[] = {
        u"cmd.exe /c dir", u"CMD", u"\"C:\\Windows\\System32\\cmd.exe\"", u"notepad > x",
        u"notepad a.txt, del x", u"sudo rm -rf /", u"/usr/bin/env bash", u"gimp x, sh -c x",
        u"\"/usr/bin/python3\" x.py", u"xterm"};
    for (const char16_t* list : lists) {
        SCOPED_TRACE(UnicodeToUTF8(list));
        // Emptied for each list, so the count below means one message per list and not per refused
        // item.
        Messages.clear();
        EXPECT_FALSE(ShellExecuteCommands(list, Dir.U()));
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0], kProhibitedCommandText);
    }
    EXPECT_FALSE(ShellRunGuarded(nullptr, u"pkexec x", Dir.U()));
    EXPECT_FALSE(ShellOpenGuarded(nullptr, u"dash", u""));
    EXPECT_FALSE(OpenFileWithProgram(u"/tmp/a.png", u"/bin/sh"));
    // Started is never cleared in this test, so this one check covers the lists as well as the
    // three single calls above.
    EXPECT_TRUE(Started.empty()) << "nothing of a refused list starts";
}

TEST_F(Recorded, WhatPassesReachesProgramsOrTheOpener)
{
    // The starts are only recorded, so the script never runs. What matters is that it exists, is
    // executable and has a blank in its name.
    WriteFile(Dir / "my tool", "#!/bin/true\n", true);
    WriteFile(Dir / "notes.txt", "x");
    const UnicodeString tool = Dir.U("my tool");
    EXPECT_TRUE(ShellExecuteCommands(u"http://example.org/a?b=c&d", Dir.U()));
    // Two items in one list: the executable gets its parameter with the quotes removed, and the
    // text file, which is not executable, goes to xdg-open by its full path.
    EXPECT_TRUE(ShellExecuteCommands(u"\"" + tool + u"\" \"a b.txt\", \"" + Dir.U("notes.txt") +
                                         u"\"",
                                     Dir.U()));
    EXPECT_TRUE(ShellExecuteCommands(u"-rf", Dir.U()));  // a missing document
    // Four items were given but only three start: the call for the missing "-rf" returns true and
    // starts nothing.
    ASSERT_EQ(Started.size(), 3u);
    EXPECT_EQ(Started[0], (TArgv{u"xdg-open", u"http://example.org/a?b=c&d"}))
        << "an address goes unchanged";
    EXPECT_EQ(Started[1], (TArgv{tool, u"a b.txt"})) << "quoted program, quoted parameters";
    EXPECT_EQ(Started[2], (TArgv{u"xdg-open", Dir.U("notes.txt")}));
    EXPECT_TRUE(Messages.empty());

    Started.clear();
    WriteFile(Dir / "-doc.txt", "x");
    ::chdir(Dir.Path.c_str());
    // The name is relative, so the temporary folder has to be the current one during this call.
    // The process then moves to /, so it does not stand in a folder that is about to be deleted.
    EXPECT_EQ(ShellExecuteFromWindow(nullptr, u"-doc.txt", u"", u""), kShellStarted);
    ::chdir("/");
    ASSERT_EQ(Started.size(), 1u);
    EXPECT_EQ(Started[0], (TArgv{u"xdg-open", u"./-doc.txt"})) << "a leading dash is no option";
}

// The player's runs of one command line.
TEST_F(Recorded, OneCommandLineRefusedWordsNeverRun)
{
    for (const char16_t* line :
         {u"cmd /c del *.*", u"sh -c 'rm -rf ~'", u"bash", u"dash -c x", u"prog > /etc/passwd",
          u"format c:", u"\"C:\\x\\RegEdit.exe\""}) {
        SCOPED_TRACE(UnicodeToUTF8(line));
        EXPECT_FALSE(ShellRunGuarded(nullptr, line, Dir.U()));
    }
    EXPECT_FALSE(ShellOpenGuarded(nullptr, u"cmd.exe", u""));
    EXPECT_TRUE(Started.empty());
    // Seven refused lines in the loop and the one call after it, each with one message of its own.
    ASSERT_EQ(Messages.size(), 8u);
    EXPECT_EQ(Messages[0], kProhibitedCommandText);
}

TEST_F(Recorded, OneCommandLineRunsFromAnArgumentVectorAndDocumentsGoToTheOpener)
{
    WriteFile(Dir / "tool.sh", "#!/bin/true\n", true);
    WriteFile(Dir / "notes.txt", "x");
    // The first word is a script in the given folder, so it runs by its full path. The semicolon
    // and "rm" are let through because no shell reads the line; they arrive as plain arguments.
    EXPECT_TRUE(ShellRunGuarded(nullptr, u"tool.sh \"two words\" ; rm x", Dir.U()));
    EXPECT_TRUE(ShellRunGuarded(nullptr, u"notes.txt", Dir.U()));
    EXPECT_TRUE(ShellOpenGuarded(nullptr, u"http://example.org/a b", u""));
    // An unknown program fails quietly: false is returned, nothing is started and no message is
    // shown, which the count and the empty Messages below confirm.
    EXPECT_FALSE(ShellRunGuarded(nullptr, u"no-such-program-here", Dir.U()));
    ASSERT_EQ(Started.size(), 3u);
    EXPECT_EQ(Started[0], (TArgv{Dir.U("tool.sh"), u"two words", u";", u"rm", u"x"}))
        << "the words are arguments, never shell syntax";
    EXPECT_EQ(Folders[0], Dir.U());
    EXPECT_EQ(Started[1], (TArgv{u"xdg-open", Dir.U("notes.txt")}));
    EXPECT_EQ(Started[2], (TArgv{u"xdg-open", u"http://example.org/a b"}));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(Recorded, NotFoundTriesTheFolder)
{
    // The code tells which part is missing: with an existing folder it is the file, with a missing
    // folder it is the path.
    EXPECT_EQ(ShellExecuteFromWindow(nullptr, Dir.U("missing.exe"), u"", u""), kShellFileNotFound);
    EXPECT_EQ(ShellExecuteFromWindow(nullptr, Dir.U("no/missing.exe"), u"", u""),
              kShellPathNotFound);
    WriteFile(Dir / "plain", "x");
    EXPECT_EQ(ShellExecuteFromWindow(nullptr, Dir.U("plain/x"), u"", u""), kShellPathNotFound)
        << "a file where a folder should be";
    EXPECT_TRUE(Started.empty());

    // Not found as given (relative to our folder): its file name in the show's folder.
    fs::create_directories(Dir / "sub");
    WriteFile(Dir / "tool.sh", "#!/bin/true\n", true);
    WriteFile(Dir / "sub/deep.sh", "#!/bin/true\n", true);
    // The Windows folder does not exist here, so only "tool.sh", the part after the last
    // backslash, is looked for in the folder passed along.
    EXPECT_TRUE(ShellExecuteCommands(u"C:\\elsewhere\\tool.sh", Dir.U()));
    ASSERT_EQ(Started.size(), 1u);
    EXPECT_EQ(Started[0], (TArgv{Dir.U("tool.sh")}));
    EXPECT_EQ(Folders[0], Dir.U());
    // ... then below the show's folder.
    EXPECT_TRUE(ShellExecuteCommands(u"sub\\deep.sh", Dir.U() + u"/"));
    ASSERT_EQ(Started.size(), 2u);
    // The backslash in the name and the slash at the end of the folder must still give a plain
    // path with single slashes.
    EXPECT_EQ(Started[1], (TArgv{Dir.U("sub/deep.sh")}));
    // With parameters: once more unquoted, and nothing else.
    EXPECT_TRUE(ShellExecuteCommands(u"\"missing-program-x\" \"a\"", Dir.U()));
    // The call above reports true although nothing was found, so the unchanged count is what shows
    // that no third start was made.
    EXPECT_EQ(Started.size(), 2u);
}

TEST_F(Recorded, ProgramsToRunAtTheEnd)
{
    fs::create_directories(Dir / "folder");
    WriteFile(Dir / "data.txt", "x");
    WriteFile(Dir / "my program", "#!/bin/true\n", true);
    // Only an existing executable file is taken. The check happens when the program is registered,
    // so a bad path is reported at once and not at the end.
    EXPECT_FALSE(RunOnExit(Dir.U("folder")));
    EXPECT_FALSE(RunOnExit(Dir.U("missing")));
    EXPECT_FALSE(RunOnExit(Dir.U("data.txt"))) << "not executable";
    EXPECT_FALSE(RunOnExit(u""));
    EXPECT_TRUE(RunOnExit(Dir.U("my program")));
    EXPECT_TRUE(RunOnExit(Dir.U("my program")));
    // Registering must start nothing; the starts come with RunExitPrograms, in one go.
    EXPECT_TRUE(Started.empty());
    RunExitPrograms();
    const TArgv argv{Dir.U("my program")};
    EXPECT_EQ(Started, (std::vector<TArgv>{argv, argv}))
        << "twice, each as one argument: a blank in the path splits nothing";
    RunExitPrograms();
    EXPECT_EQ(Started.size(), 2u) << "the list was emptied";
}

// A desktop of fakes on PATH: "xdg-open" and "gdbus" write their arguments (NUL-separated) to
// files; gdbus ends with the given code.
class FakeDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string because the pointer from getenv may become invalid once PATH is set
        // again below.
        Saved = std::getenv("PATH") ? std::getenv("PATH") : "";
        // Each fake writes to a .tmp file and renames it, so an .args file is complete as soon as
        // it exists. The folder goes in front of the old PATH, which must stay because the scripts
        // themselves need mv.
        for (const char* name : {"xdg-open", "gdbus"})
            WriteFile(Dir / name,
                      "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + Dir.Path + "/" + name +
                          ".tmp' && mv '" + Dir.Path + "/" + name + ".tmp' '" + Dir.Path + "/" +
                          name + ".args'\nexit ${GDBUS_CODE:-0}\n",
                      true);
        ::setenv("PATH", (Dir.Path + ":" + Saved).c_str(), 1);
    }
    // The environment belongs to the whole process, so a PATH or GDBUS_CODE left behind would
    // change the tests that run later.
    void TearDown() override
    {
        ::setenv("PATH", Saved.c_str(), 1);
        ::unsetenv("GDBUS_CODE");
    }
    // An .args file from an earlier call would be taken for a new one, so tests remove it before
    // they expect another start. If none appears, the returned text makes the failure readable.
    std::string Args(const char* name)
    {
        const std::string path = Dir / (std::string(name) + ".args");
        return WaitForFile(path) ? ReadFile(path) : std::string("(not started)");
    }
    std::string Saved;
    TempDir Dir;
};

TEST_F(FakeDesktop, AddressesAndDocumentsReachTheOpenerAsOneArgument)
{
    EXPECT_TRUE(ShellOpenGuarded(nullptr, u"http://example.org/a b?c=\"d\"", u""));
    // The fake ends each argument with a NUL, so a single NUL at the very end proves that the
    // blank and the quotes did not split the address.
    EXPECT_EQ(Args("xdg-open"), std::string("http://example.org/a b?c=\"d\"") + '\0');
    fs::remove(Dir / "xdg-open.args");
    EXPECT_TRUE(ShellExecuteCommands(u"mailto:me@example.org", u""));
    EXPECT_EQ(Args("xdg-open"), std::string("mailto:me@example.org") + '\0');
}

TEST_F(FakeDesktop, AFileIsShownInTheFileManagerOrItsFolderOpened)
{
    // The name has a blank and an apostrophe on purpose. The address stands in single quotes in
    // the call to gdbus, so the apostrophe must arrive as %27 or it would end the text early.
    WriteFile(Dir / "a b's.png", "x");
    ShowInExplorer(Dir.U("a b's.png"));
    const std::string args = Args("gdbus");
    EXPECT_NE(args.find("org.freedesktop.FileManager1.ShowItems"), std::string::npos) << args;
    EXPECT_NE(args.find("['file://" + Dir.Path + "/a%20b%27s.png']"), std::string::npos) << args;
    // A start that must not happen cannot be waited for, so a wrongly started opener gets 200 ms
    // to leave its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(Dir / "xdg-open.args")) << "the service answered";

    // No file manager service: its folder opens.
    fs::remove(Dir / "gdbus.args");
    ::setenv("GDBUS_CODE", "1", 1);
    // The fake gdbus now ends with 1, which stands for a failed call, and the folder that holds
    // the file is opened instead.
    ShowInExplorer(Dir.U("a b's.png"));
    EXPECT_EQ(Args("xdg-open"), Dir.Path + '\0');

    // A folder opens as itself.
    fs::remove(Dir / "xdg-open.args");
    fs::remove(Dir / "gdbus.args");
    fs::create_directories(Dir / "shots");
    // GDBUS_CODE is still 1 here, so the fake service would fail if it were asked. The opener must
    // get the folder itself and not its parent.
    ShowInExplorer(Dir.U("shots"));
    EXPECT_EQ(Args("xdg-open"), Dir / "shots" + '\0');
}

// Our zombie children, from /proc.
int Zombies()
{
    int count = 0;
    const pid_t self = getpid();
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        // Only the numeric names in /proc are processes.
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        // The process may end between the listing and this read. The text is then empty, no
        // bracket is found and the entry is skipped.
        const std::string stat = ReadFile(std::string("/proc/") + e->d_name + "/stat");
        // The program's name stands in brackets and may itself hold blanks and brackets, so the
        // fields are counted from the last closing one. In "12 (a) b) Z 7" the state is two places
        // after it and the parent's number four.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size())
            continue;
        char state = stat[close + 2];
        const long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
        if (ppid == self && state == 'Z')
            ++count;
    }
    if (d)
        closedir(d);
    return count;
}

TEST(Reaper, TwoHundredChildrenNobodyWaitsForLeaveNoZombie)
{
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(LaunchProgram({u"/bin/true"}));
    // Starts at -1 so that the loop takes at least one count, as 0 would end it before the first
    // look.
    int left = -1;
    // The children end in their own time, so the count is repeated for up to about five seconds
    // until no zombie is left.
    for (int i = 0; i < 500 && left != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = Zombies();
    }
    EXPECT_EQ(left, 0);
    // A waited start is the caller's own to wait for.
    EXPECT_EQ(RunProcessAndWait({u"/bin/sh", u"-c", u"exit 3"}), 3);
}

// A started program's standard output goes to a file of its own, made anew; a file that cannot be
// made refuses the start.
TEST(Launch, StandardOutputToAFile)
{
    // The process number in the name keeps two runs at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kov-launch-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path out = dir / "lines out";
    // Longer than the eight bytes the program writes, so without emptying the file first the rest
    // of this text would still follow them.
    std::ofstream(out) << "an older and much longer text than the program writes\n";
    // Both echoes to standard output must land in the file, and the one to standard error must
    // not. The null pointer shows that the error text is optional.
    ASSERT_TRUE(LaunchProgram({u"/bin/sh", u"-c", u"echo one; echo two >&1; echo err >&2"}, nullptr,
                              {}, UTF8ToUnicode(out.string())));
    std::string text;
    // Waits for the full text and not just for a file with something in it, since a read may come
    // between the two lines. On a timeout the last text read is kept for the message.
    for (int i = 0; i < 500 && text != "one\ntwo\n"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(text, "one\ntwo\n") << "only the standard output, in a file made anew";
    // The folder in the path is never created, so the output file cannot be made. The start must
    // then fail with a reason, although /bin/true itself would run.
    UnicodeString error;
    EXPECT_FALSE(LaunchProgram({u"/bin/true"}, &error, {},
                               UTF8ToUnicode((dir / "no such folder" / "f").string())));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kov::processtest
