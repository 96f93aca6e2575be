// PrivateXvfb - a virtual X server of the benchmark program's own.
//
// Started on first use with a display number no other server holds (Xvfb picks it and says
// which through -displayfd), ended when the program exits. Main thread only.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

extern char** environ;

namespace kov::bench {

// The DISPLAY value (":N") of the program's Xvfb with one screen of `screen` ("1920x1080x24",
// the first call's size holds), empty when none could start.
inline const std::string& PrivateXvfbDisplay(const char* screen)
{
    static pid_t server = 0;
    static const std::string display = [screen]() -> std::string {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen,
                              "-nolisten", "tcp", "-noreset", nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&quiet, fds[0]);
        const int rc = posix_spawnp(&server, "Xvfb", &quiet, nullptr,
                                    const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return {};
        std::atexit([] {
            if (server > 0) {
                kill(server, SIGTERM);
                waitpid(server, nullptr, 0);
            }
        });
        return ":" + number;
    }();
    return display;
}

}  // namespace kov::bench
