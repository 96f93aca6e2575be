// ExportProcess - posix_spawn with argument arrays.
#include "ExportProcess.h"
#include "qxUTF8.h"
#include <cerrno>
#include <climits>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kov {

UnicodeString OwnProgramPath()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return UTF8ToUnicode(std::string_view(buf, size_t(n)));
}

int32_t SpawnProcess(const std::vector<UnicodeString>& args)
{
    if (args.empty() || args[0].empty())
        return -1;
    std::vector<std::string> utf8;
    utf8.reserve(args.size());
    for (const UnicodeString& a : args)
        utf8.push_back(UnicodeToUTF8(a));
    std::vector<char*> argv;
    for (std::string& a : utf8)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int r = utf8[0].find('/') == std::string::npos
                      ? posix_spawnp(&pid, utf8[0].c_str(), nullptr, nullptr, argv.data(), environ)
                      : posix_spawn(&pid, utf8[0].c_str(), nullptr, nullptr, argv.data(), environ);
    return r == 0 ? int32_t(pid) : -1;
}

int32_t WaitProcess(int32_t pid)
{
    if (pid <= 0)
        return -1;
    int status = 0;
    pid_t r;
    do
        r = waitpid(pid_t(pid), &status, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

int32_t RunProcessAndWait(const std::vector<UnicodeString>& args)
{
    const int32_t pid = SpawnProcess(args);
    return pid < 0 ? -1 : WaitProcess(pid);
}

}  // namespace kov
