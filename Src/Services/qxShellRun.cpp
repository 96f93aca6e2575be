// qxShellRun - starting outside programs without a shell.
#include "qxShellRun.h"
#include "qxUTF8.h"
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

// Starts outside programs straight from argument lists. OpenFileWithProgram builds a list of
// program and file and passes it to LaunchProgram, which hands it to ProcessLaunchHook when one is
// set and otherwise converts it to UTF-8 and spawns it. Without the hook, true means only that the
// start succeeded; the exit status is collected but not reported.
extern char** environ;

namespace kov {

std::function<bool(const std::vector<UnicodeString>& argv)> ProcessLaunchHook;

UnicodeString SafeFileArgument(const UnicodeString& file)
{
    // "-rf" becomes "./-rf", while "/tmp/-rf" stays as it is because its first character is not
    // "-".
    if (!file.empty() && file[0] == u'-')
        return u"./" + file;
    return file;
}

bool LaunchProgram(const std::vector<UnicodeString>& argv, UnicodeString* error)
{
    if (argv.empty() || argv[0].empty()) {
        if (error)
            *error = u"no program to start";
        return false;
    }
    // The hook sees only lists with a non-empty program name, and error stays untouched when it
    // answers false.
    if (ProcessLaunchHook)
        return ProcessLaunchHook(argv);
    std::vector<std::string> args;
    args.reserve(argv.size());
    for (const UnicodeString& a : argv)
        args.push_back(UnicodeToUTF8(a));
    std::vector<char*> ptrs;
    // The pointers lead into the strings of args, so args must stay alive and unchanged until the
    // spawn call returns.
    for (std::string& a : args)
        ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and its own process group, so the
    // editor's handlers and a Ctrl+C in its terminal stay the editor's.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // Group 0 makes the child the leader of a new group numbered by its own process id.
    posix_spawnattr_setpgroup(&attr, 0);
    // The attributes set above take effect only through these flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                         POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const bool onPath = args[0].find('/') == std::string::npos;
    const int rc = onPath ? posix_spawnp(&pid, args[0].c_str(), nullptr, &attr, ptrs.data(), environ)
                          : posix_spawn(&pid, args[0].c_str(), nullptr, &attr, ptrs.data(), environ);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so the message is made from rc and not from
    // errno.
    if (rc != 0) {
        if (error)
            *error = argv[0] + u": " + UTF8ToUnicode(std::strerror(rc));
        return false;
    }
    // Collects the exit status, so no finished program stays behind as a zombie.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait before the child has ended, so EINTR waits again.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool OpenFileWithProgram(const UnicodeString& file, const UnicodeString& program,
                         UnicodeString* error)
{
    if (file.empty()) {
        if (error)
            *error = u"no file to open";
        return false;
    }
    const UnicodeString arg = SafeFileArgument(file);
    if (program.empty())
        return LaunchProgram({u"xdg-open", arg}, error);
    return LaunchProgram({program, arg}, error);
}

}  // namespace kov
