// Shared helpers of the file list tests: a main thread that runs what workers post, a gate that
// holds a worker until the test lets it go, and files made in a temporary folder.
#pragma once
#include "KovTest.h"
#include "qxApplication.h"
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace kov::filelisttest {

// Makes the test thread the application's main thread for the fixture's life.
class TMainThread {
public:
    TMainThread()
    {
        if (!Application)
            CreateApplicationProc();
    }
    ~TMainThread()
    {
        if (Application) {
            Application->ProcessMessages(0, 0);
            Free(Application);
        }
    }
    // Runs posted calls until done() holds (at most 10 s); done() at the end.
    template <class F>
    bool PumpUntil(F done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end)
            if (Application->ProcessMessages(0, 0) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    }
};

// Holds every thread that passes it while closed; counts the threads that reached it.
class TGate {
public:
    void Pass()
    {
        std::unique_lock<std::mutex> g(FLock);
        ++FArrived;
        FChanged.notify_all();
        FChanged.wait(g, [this] { return FOpen; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> g(FLock);
        FOpen = true;
        FChanged.notify_all();
    }
    bool WaitArrived(int n)
    {
        std::unique_lock<std::mutex> g(FLock);
        return FChanged.wait_for(g, std::chrono::seconds(10), [&] { return FArrived >= n; });
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FOpen = false;
    int FArrived = 0;
};

inline void WriteBytes(const std::filesystem::path& path, size_t size)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

}  // namespace kov::filelisttest
