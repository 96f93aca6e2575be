// qxFilesMonitor - inotify on the folders of the watched files.
#include "qxFilesMonitor.h"
#include "qxUTF8.h"
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <set>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kov {

namespace {

// What counts as a save: a file written and closed, or another file renamed over it.
constexpr uint32_t kWatchMask = IN_CLOSE_WRITE | IN_MOVED_TO;
// Bytes of one read of events: many events at once, each at most a header and a name.
constexpr size_t kEventBufferBytes = 64 * 1024;

void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

}  // namespace

struct TFilesMonitor::TState {
    TPoster Poster;
    TCallback Callback;
    int32_t SettleMs = 150;
    int InotifyFd = -1;
    int WakeFd = -1;
    std::thread Worker;
    std::mutex Lock;
    std::map<int, std::string> Folders;             // watch descriptor -> folder
    std::map<std::string, int> FolderWatches;       // folder -> watch descriptor
    std::map<std::string, UnicodeString> Files;     // "folder/name" -> the name as added
    // Cleared when the monitor goes: reports on their way check it on arrival.
    std::shared_ptr<std::atomic<bool>> Alive = std::make_shared<std::atomic<bool>>(true);

    void Run();
    void Deliver(const std::string& key);
};

void TFilesMonitor::TState::Deliver(const std::string& key)
{
    UnicodeString file;
    {
        std::lock_guard<std::mutex> guard(Lock);
        auto it = Files.find(key);
        if (it == Files.end())
            return;
        file = it->second;
    }
    if (!Poster)
        return;
    auto alive = Alive;
    TState* self = this;
    Poster([alive, self, key, file] {
        if (!alive->load(std::memory_order_acquire))
            return;
        {
            std::lock_guard<std::mutex> guard(self->Lock);
            if (!self->Files.count(key))
                return;  // watching stopped while the report travelled
        }
        if (self->Callback)
            self->Callback(file);
    });
}

void TFilesMonitor::TState::Run()
{
    std::vector<char> buffer(kEventBufferBytes);
    std::set<std::string> pending;
    auto deadline = std::chrono::steady_clock::time_point::max();
    for (;;) {
        int timeout = -1;
        if (!pending.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            timeout = int(std::max<int64_t>(0, left.count()));
        }
        pollfd fds[2] = {{InotifyFd, POLLIN, 0}, {WakeFd, POLLIN, 0}};
        const int n = ::poll(fds, 2, timeout);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;  // asked to stop
        if (n == 0) {
            for (const std::string& key : pending)
                Deliver(key);
            pending.clear();
            continue;
        }
        const ssize_t got = ::read(InotifyFd, buffer.data(), buffer.size());
        if (got <= 0)
            continue;
        std::lock_guard<std::mutex> guard(Lock);
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->len == 0 || !(e->mask & kWatchMask))
                continue;
            auto folder = Folders.find(e->wd);
            if (folder == Folders.end())
                continue;
            const std::string key = folder->second + "/" + std::string(e->name);
            if (Files.count(key)) {
                pending.insert(key);
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SettleMs);
            }
        }
    }
}

TFilesMonitor::TFilesMonitor(TPoster poster, TCallback callback, int32_t settleMs)
    : FState(new TState)
{
    FState->Poster = std::move(poster);
    FState->Callback = std::move(callback);
    FState->SettleMs = settleMs < 0 ? 0 : settleMs;
    FState->InotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    FState->WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (FState->InotifyFd >= 0 && FState->WakeFd >= 0)
        FState->Worker = std::thread([s = FState] { s->Run(); });
}

void TFilesMonitor::Dispose()
{
    if (FState) {
        FState->Alive->store(false, std::memory_order_release);
        if (FState->Worker.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t w = ::write(FState->WakeFd, &one, sizeof(one));
            FState->Worker.join();
        }
        if (FState->InotifyFd >= 0)
            ::close(FState->InotifyFd);
        if (FState->WakeFd >= 0)
            ::close(FState->WakeFd);
        // A report already posted holds the state's address: it checks Alive first, so the
        // state itself may go. The callback is dropped with it.
        delete FState;
        FState = nullptr;
    }
    TRefObject::Dispose();
}

bool TFilesMonitor::AddFile(const UnicodeString& file)
{
    if (!FState || !FState->Worker.joinable() || file.empty())
        return false;
    const std::string path = UnicodeToUTF8(file);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0)
        return false;
    std::string folder, name;
    SplitPath(path, folder, name);
    std::lock_guard<std::mutex> guard(FState->Lock);
    if (!FState->FolderWatches.count(folder)) {
        const int wd = inotify_add_watch(FState->InotifyFd, folder.c_str(), kWatchMask);
        if (wd < 0)
            return false;
        FState->FolderWatches[folder] = wd;
        FState->Folders[wd] = folder;
    }
    FState->Files[folder + "/" + name] = file;
    return true;
}

void TFilesMonitor::Clear()
{
    if (!FState)
        return;
    std::lock_guard<std::mutex> guard(FState->Lock);
    for (const auto& [wd, folder] : FState->Folders)
        inotify_rm_watch(FState->InotifyFd, wd);
    FState->Folders.clear();
    FState->FolderWatches.clear();
    FState->Files.clear();
}

int32_t TFilesMonitor::GetCount() const
{
    if (!FState)
        return 0;
    std::lock_guard<std::mutex> guard(FState->Lock);
    return int32_t(FState->Files.size());
}

}  // namespace kov
