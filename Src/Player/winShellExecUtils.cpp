// winShellExecUtils - running what a show asks to run, guarded against harmful command lines.
#include "winShellExecUtils.h"
#include "qxPlayerDialogs.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts programs, documents and print jobs for a show without waiting for them. ShellOpenGuarded
// and ShellRunGuarded first test the command word and, if it is prohibited, show a message and
// start nothing. What passes goes through Spawn to SpawnHook when one is set, otherwise to
// SpawnDetached. No shell takes part: arguments travel as a list, so blanks and wildcards in them
// are not interpreted on the way.
extern char** environ;

namespace kov {

// When set, it replaces the real start, and its result becomes the caller's.
TSpawnFunc SpawnHook;

namespace {

void Refuse(TQxForm* owner)
{
    TMessageBoxRequest box;
    box.Text = kProhibitedCommandText;
    box.Caption = u"Error";
    box.Buttons = {u"Ok"};
    box.Icon = kMsgIconError;
    ShowMessageBox(owner, box);
}

bool Spawn(const std::vector<std::string>& argv, const std::string& folder)
{
    return SpawnHook ? SpawnHook(argv, folder) : SpawnDetached(argv, folder);
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    // The regular-file test is needed because directories usually pass the X_OK test too.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool ProgramOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string list = path;
    size_t start = 0;
    // With "<=" the piece behind the last colon is handled like the others; after it start is size
    // + 1 and the loop ends. Empty pieces, as in "/usr/bin::/bin", are skipped.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string dir = list.substr(start, end - start);
        if (!dir.empty() && IsExecutableFile(dir + "/" + name))
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// True means the process was started, not that it did its work: its exit status is collected and
// dropped.
bool SpawnDetached(const std::vector<std::string>& argv, const std::string& folder)
{
    if (argv.empty())
        return false;
    // The pointers refer to the strings in argv, which outlive the spawn call; the list must end
    // with a null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the folder in the child only; the player's own stays.
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    // Returns the error number itself rather than setting errno. A name without a slash is
    // searched on the PATH.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    // Reaped in the background, so no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        // A signal may interrupt the wait, so it is repeated on EINTR.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool ShellOpenGuarded(TQxForm* owner, const UnicodeString& text, const UnicodeString& folder)
{
    if (IsProhibitedCommandWord(GetCommandWord(text))) {
        Refuse(owner);
        return false;
    }
    if (text.empty())
        return false;
    // The text is one argument, so a path with blanks stays whole.
    return Spawn({"xdg-open", UnicodeToUTF8(text)}, UnicodeToUTF8(folder));
}

bool ShellRunGuarded(TQxForm* owner, const UnicodeString& commandLine,
                     const UnicodeString& folder)
{
    if (IsProhibitedCommandWord(GetCommandWord(commandLine))) {
        Refuse(owner);
        return false;
    }
    const std::vector<UnicodeString> words = SplitCommandArguments(commandLine);
    if (words.empty())
        return false;
    const std::string dir = UnicodeToUTF8(folder);
    std::string program = UnicodeToUTF8(words[0]);
    // Only the program word has its backslashes turned into slashes; the other words are passed on
    // unchanged.
    for (char& c : program)
        if (c == '\\')
            c = '/';
    std::string located = program;
    if (!program.empty() && program[0] != '/' && !dir.empty())
        located = UnicodeToUTF8(ConcatPath(folder, UTF8ToUnicode(program)));
    // A bare name is first looked for in the folder, then on the PATH. For "ls" with no such
    // program in the folder, located becomes "ls" again and the spawn searches for it.
    if (program.find('/') == std::string::npos && !IsExecutableFile(located) &&
        ProgramOnPath(program.c_str()))
        located = program;  // a name on the PATH
    else if (!IsExecutableFile(located)) {
        // A document (or a file that is no program): its opener takes it.
        struct stat st {};
        // Nothing there at all: false, without a message box.
        if (stat(located.c_str(), &st) != 0)
            return false;
        // The opener gets the file alone; further words of the command line are dropped.
        return Spawn({"xdg-open", located}, dir);
    }
    std::vector<std::string> argv{located};
    for (size_t i = 1; i < words.size(); ++i)
        argv.push_back(UnicodeToUTF8(words[i]));
    return Spawn(argv, dir);
}

bool ShellPrintFile(const UnicodeString& fileName)
{
    // With a hook set lp need not be installed, since the hook takes the call.
    if (!SpawnHook && !ProgramOnPath("lp"))
        return false;
    return Spawn({"lp", UnicodeToUTF8(fileName)}, {});
}

}  // namespace kov
