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
            CreateApplication();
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

// A 24-bit BMP file of w x h pixels of one colour (0xRRGGBB).
inline void WriteSolidBmp(const std::filesystem::path& path, int w, int h, uint32_t rgb)
{
    const int stride = (w * 3 + 3) & ~3;
    const uint32_t size = 54 + uint32_t(stride * h);
    std::string b(size, '\0');
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + size_t(i)] = char(v >> (8 * i) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = 54 + size_t(y * stride + x * 3);
            b[at] = char(rgb & 0xFF);
            b[at + 1] = char(rgb >> 8 & 0xFF);
            b[at + 2] = char(rgb >> 16 & 0xFF);
        }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << b;
}

}  // namespace kov::filelisttest
