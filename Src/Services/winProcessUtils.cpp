// winProcessUtils - posix_spawn with argument vectors, the reaper, and the run-on-exit list.
#include "winProcessUtils.h"
#include "ServicesSeam.h"
#include "qxCommandWords.h"
#include "qxUTF8.h"
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace kov {

namespace {

// Waits for pid on a thread of its own: the reaper's stand-in when it cannot watch a process.
void ReapOnThread(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Collects the processes nobody waits for: one thread polls a descriptor of each (pidfd) and
// waits for a process as soon as its descriptor says it ended. Lives for the whole run.
class TReaper {
public:
    static TReaper& Instance()
    {
        static TReaper* reaper = new TReaper;  // never freed: its thread runs to the end
        return *reaper;
    }

    void Add(pid_t pid)
    {
        const int fd = FWake < 0 ? -1 : int(syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0) {
            ReapOnThread(pid);
            return;
        }
        {
            std::lock_guard<std::mutex> g(FLock);
            FNew.emplace_back(pid, fd);
        }
        const uint64_t one = 1;
        while (write(FWake, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

private:
    TReaper()
    {
        FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (FWake >= 0)
            std::thread([this] { Run(); }).detach();
    }

    void Run()
    {
        std::vector<std::pair<pid_t, int>> children;
        std::vector<pollfd> fds;
        for (;;) {
            fds.assign(1, pollfd{FWake, POLLIN, 0});
            for (const auto& c : children)
                fds.push_back(pollfd{c.second, POLLIN, 0});
            if (poll(fds.data(), fds.size(), -1) < 0)
                continue;  // EINTR; nothing else can fail here
            for (size_t i = children.size(); i-- > 0;) {
                if (!fds[i + 1].revents)
                    continue;
                int status = 0;
                pid_t r;
                do
                    r = waitpid(children[i].first, &status, WNOHANG);
                while (r < 0 && errno == EINTR);
                if (r != 0) {  // collected, or no longer ours to collect
                    close(children[i].second);
                    children.erase(children.begin() + std::ptrdiff_t(i));
                }
            }
            if (fds[0].revents) {
                uint64_t count = 0;
                while (read(FWake, &count, sizeof count) < 0 && errno == EINTR) {
                }
                std::lock_guard<std::mutex> g(FLock);
                for (auto& c : FNew)
                    children.push_back(c);
                FNew.clear();
            }
        }
    }

    int FWake = -1;
    std::mutex FLock;
    std::vector<std::pair<pid_t, int>> FNew;
};

// posix_spawn of args in folder: 0 and the process id, or the error number.
int Spawn(const std::vector<UnicodeString>& args, const UnicodeString& folder, bool ownGroup,
          pid_t& pid, const UnicodeString& outputFile = {})
{
    std::vector<std::string> utf8;
    utf8.reserve(args.size());
    for (const UnicodeString& a : args)
        utf8.push_back(UnicodeToUTF8(a));
    std::vector<char*> argv;
    for (std::string& a : utf8)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and no blocked signals; one left to run
    // gets its own process group, so a Ctrl+C in our terminal stays ours.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownGroup) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);
    // No descriptor of ours but the standard three reaches the child, whether or not it was
    // opened close-on-exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const std::string dir = UnicodeToUTF8(folder);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // Opened in the child: a file that cannot be made fails the start.
    const std::string output = UnicodeToUTF8(outputFile);
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool onPath = utf8[0].find('/') == std::string::npos;
    const int rc = onPath ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                          : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
}

// Starts args to run on its own; the reaper collects it when reap.
bool StartDetached(const std::vector<UnicodeString>& args, const UnicodeString& folder,
                   bool reap, UnicodeString* error, const UnicodeString& outputFile = {})
{
    if (const auto& launch = ServicesSeam().Get().ProcessLaunch)
        return launch(args, folder);
    pid_t pid = 0;
    const int rc = Spawn(args, folder, true, pid, outputFile);
    if (rc != 0) {
        if (error)
            *error = args[0] + u": " + UTF8ToUnicode(std::strerror(rc));
        return false;
    }
    if (reap)
        TReaper::Instance().Add(pid);
    return true;
}

std::mutex GExitLock;
std::vector<UnicodeString> GExitPrograms;

void StartExitPrograms(bool atExit)
{
    std::vector<UnicodeString> list;
    {
        std::lock_guard<std::mutex> g(GExitLock);
        list.swap(GExitPrograms);
    }
    for (const UnicodeString& path : list) {
        try {
            // At the very end nobody is left to collect them: the system takes them over.
            StartDetached({path}, {}, !atExit, nullptr);
        } catch (...) {
            // The next one still starts.
        }
    }
}

}  // namespace

int32_t SpawnProcess(const std::vector<UnicodeString>& args, const UnicodeString& folder,
                     UnicodeString* error)
{
    if (args.empty() || args[0].empty()) {
        if (error)
            *error = u"no program to start";
        return -1;
    }
    pid_t pid = -1;
    const int rc = Spawn(args, folder, false, pid);
    if (rc != 0) {
        if (error)
            *error = args[0] + u": " + UTF8ToUnicode(std::strerror(rc));
        return -1;
    }
    return int32_t(pid);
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

bool LaunchProgram(const std::vector<UnicodeString>& argv, UnicodeString* error,
                   const UnicodeString& folder, const UnicodeString& outputFile)
{
    if (argv.empty() || argv[0].empty()) {
        if (error)
            *error = u"no program to start";
        return false;
    }
    return StartDetached(argv, folder, true, error, outputFile);
}

bool RunProcess(const UnicodeString& commandLine, bool wait, uint8_t)
{
    if (commandLine.size() > kMaxCommandLine)
        return false;
    const std::vector<UnicodeString> args = SplitCommandLine(commandLine);
    if (args.empty() || args[0].empty())
        return false;
    if (!wait)
        return LaunchProgram(args);
    const int32_t pid = SpawnProcess(args);
    if (pid < 0)
        return false;
    WaitProcess(pid);
    return true;
}

bool RunOnExit(const UnicodeString& fileName)
{
    const std::string path = UnicodeToUTF8(fileName);
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        access(path.c_str(), X_OK) != 0)
        return false;
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit([] { StartExitPrograms(true); }); });
    std::lock_guard<std::mutex> g(GExitLock);
    GExitPrograms.push_back(fileName);
    return true;
}

void RunExitPrograms()
{
    StartExitPrograms(false);
}

}  // namespace kov
