// A python3 http.server on a free local port serving one folder, and a port that accepts
// connections but never answers (for time-outs). Test helpers.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace kov::test {

// A listening socket on 127.0.0.1 with a free port; never accepts, so requests hang.
class TSilentPort {
public:
    TSilentPort()
    {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(FSocket, 8);
        socklen_t len = sizeof a;
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
    }
    ~TSilentPort() { close(FSocket); }
    int Port() const { return FPort; }

private:
    int FSocket = -1;
    int FPort = 0;
};

class TLocalHttpServer {
public:
    explicit TLocalHttpServer(const std::filesystem::path& folder)
    {
        {
            TSilentPort probe;  // a free port, given back at once
            FPort = probe.Port();
        }
        const std::string port = std::to_string(FPort);
        const std::string dir = folder.string();
        const char* argv[] = {"python3", "-m", "http.server", port.c_str(), "--bind",
                              "127.0.0.1", "--directory", dir.c_str(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 1, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 1, 0);
        posix_spawnp(&FPid, "python3", &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Connectable() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~TLocalHttpServer()
    {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    int Port() const { return FPort; }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(FPort) + path;
    }

private:
    bool Connectable() const
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(FPort));
        const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        return ok;
    }
    pid_t FPid = -1;
    int FPort = 0;
};

}  // namespace kov::test
