// Helpers of the export pipeline's tests: forked peers that report over a pipe.
#pragma once
#include <gtest/gtest.h>
#include <csignal>
#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kov::test {

// A forked child running body, which talks to the parent through the pipe's bytes. The child
// leaves with _exit (no test teardown runs in it); the parent kills and reaps it at the end.
class TForkedPeer {
public:
    template <class F>
    explicit TForkedPeer(F body)
    {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0)
            return;
        Pid = fork();
        if (Pid == 0) {
            close(up[0]);
            close(down[1]);
            FOut = up[1];
            FIn = down[0];
            int code = 0;
            try {
                code = body(*this);
            } catch (...) {
                code = 99;
            }
            _exit(code);
        }
        close(up[1]);
        close(down[0]);
        FIn = up[0];
        FOut = down[1];
    }
    ~TForkedPeer()
    {
        Kill();
        close(FIn);
        close(FOut);
    }
    TForkedPeer(const TForkedPeer&) = delete;
    TForkedPeer& operator=(const TForkedPeer&) = delete;

    void Send(const std::string& s)
    {
        const uint32_t n = uint32_t(s.size());
        (void)!write(FOut, &n, 4);
        (void)!write(FOut, s.data(), n);
    }
    // The next message; empty when the other side went away.
    std::string Receive()
    {
        uint32_t n = 0;
        if (read(FIn, &n, 4) != 4 || n > 4096)
            return {};
        std::string s(n, '\0');
        size_t got = 0;
        while (got < n) {
            const ssize_t r = read(FIn, s.data() + got, n - got);
            if (r <= 0)
                return {};
            got += size_t(r);
        }
        return s;
    }
    // SIGKILL, then reaps; returns the raw wait status.
    int Kill()
    {
        if (Pid <= 0)
            return 0;
        kill(Pid, SIGKILL);
        return Reap();
    }
    // Waits for the child to end; its exit code, or -1 when it was killed by a signal.
    int Reap()
    {
        if (Pid <= 0)
            return FStatus;
        int st = 0;
        waitpid(Pid, &st, 0);
        Pid = -1;
        FStatus = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return FStatus;
    }
    pid_t Pid = -1;

private:
    int FIn = -1, FOut = -1;
    int FStatus = 0;
};

}  // namespace kov::test
