// qxFolderMonitor - folder change monitors over one process-wide inotify instance.
//
// The hub owns the inotify descriptor and one worker thread. Every started monitor has a watch
// state shared by the hub and the monitor; the states of one folder (one watch descriptor: the
// kernel gives the same descriptor for the same folder) hang on one entry, and the watch is
// removed when its last state leaves. The worker never waits for the main thread: a report is
// posted to the monitor's event list and the state stays "in flight" until the main thread has
// run it; the pause runs from then on. Stop only detaches the state, so it returns at once,
// from inside OnChange as well; a report arriving for a detached state is dropped.
#include "qxFolderMonitor.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kov {

namespace {

using TClock = std::chrono::steady_clock;

// Names appearing, going or renamed, and writes (size and time of last writing).
constexpr uint32_t kNameAndSizeMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE;
constexpr uint32_t kWatchMask = kNameAndSizeMask | IN_ATTRIB | IN_ONLYDIR;
constexpr size_t kEventBufferBytes = 64 * 1024;

struct TWatchState {
    TFolderChangeMonitor* Monitor = nullptr;  // read on the main thread while not Stopped
    TRef<TPostEventList> Events;
    int32_t EventId = -1;
    int32_t PauseMs = 100;
    uint32_t Mask = kNameAndSizeMask;
    int Wd = -1;
    // Under the hub's lock:
    bool Stopped = false;
    bool Pending = false;   // a change not reported yet
    bool InFlight = false;  // a report posted, not yet run on the main thread
    TClock::time_point PauseUntil{};
};

// The param of a posted report.
class TWatchReport : public TRefObject {
public:
    explicit TWatchReport(std::shared_ptr<TWatchState> state) : State(std::move(state)) {}
    std::shared_ptr<TWatchState> State;
};

class TInotifyHub {
public:
    static TInotifyHub& Get()
    {
        static TInotifyHub* hub = new TInotifyHub();  // lives to the end of the process
        return *hub;
    }

    // The watch descriptor, or -1.
    bool Attach(const std::string& folder, const std::shared_ptr<TWatchState>& state)
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (!EnsureWorker())
            return false;
        const int wd = inotify_add_watch(FFd, folder.c_str(), kWatchMask);
        if (wd < 0)
            return false;
        state->Wd = wd;
        FWatches[wd].push_back(state);
        return true;
    }

    void Detach(const std::shared_ptr<TWatchState>& state)
    {
        std::lock_guard<std::mutex> guard(FLock);
        state->Stopped = true;
        auto it = FWatches.find(state->Wd);
        if (it == FWatches.end())
            return;
        auto& users = it->second;
        users.erase(std::remove(users.begin(), users.end(), state), users.end());
        if (users.empty()) {
            inotify_rm_watch(FFd, state->Wd);
            FWatches.erase(it);
        }
    }

    // Main thread, after the report ran: the pause starts now.
    void Handled(const std::shared_ptr<TWatchState>& state)
    {
        {
            std::lock_guard<std::mutex> guard(FLock);
            state->InFlight = false;
            state->PauseUntil = TClock::now() + std::chrono::milliseconds(state->PauseMs);
        }
        Wake();
    }

    int32_t Count()
    {
        std::lock_guard<std::mutex> guard(FLock);
        return int32_t(FWatches.size());
    }

private:
    bool EnsureWorker()
    {
        if (FFd >= 0)
            return true;
        if (FFailed)
            return false;
        FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        FWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (FFd < 0 || FWakeFd < 0) {
            FFailed = true;
            return false;
        }
        std::thread([this] { Run(); }).detach();
        return true;
    }

    void Wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(FWakeFd, &one, sizeof(one));
    }

    // Under the lock: posts what is due and gives the time until the next due report.
    int TakeDue(std::vector<std::shared_ptr<TWatchState>>& due)
    {
        const auto now = TClock::now();
        auto next = TClock::time_point::max();
        for (auto& [wd, users] : FWatches)
            for (auto& s : users) {
                if (!s->Pending || s->InFlight)
                    continue;
                if (s->PauseUntil <= now) {
                    s->Pending = false;
                    s->InFlight = true;
                    due.push_back(s);
                } else {
                    next = std::min(next, s->PauseUntil);
                }
            }
        if (next == TClock::time_point::max())
            return -1;
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) + 1;
    }

    void Run()
    {
        std::vector<char> buffer(kEventBufferBytes);
        int timeout = -1;
        for (;;) {
            pollfd fds[2] = {{FFd, POLLIN, 0}, {FWakeFd, POLLIN, 0}};
            if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
                return;
            if (fds[1].revents & POLLIN) {
                uint64_t n;
                [[maybe_unused]] ssize_t r = ::read(FWakeFd, &n, sizeof(n));
            }
            std::vector<std::shared_ptr<TWatchState>> due;
            {
                std::lock_guard<std::mutex> guard(FLock);
                if (fds[0].revents & POLLIN) {
                    const ssize_t got = ::read(FFd, buffer.data(), buffer.size());
                    for (ssize_t at = 0; got > 0 && at + ssize_t(sizeof(inotify_event)) <= got;) {
                        const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                        at += ssize_t(sizeof(inotify_event) + e->len);
                        auto it = FWatches.find(e->wd);
                        if (it == FWatches.end())
                            continue;
                        if (e->mask & IN_IGNORED) {  // the folder went: its watch is gone
                            for (auto& s : it->second)
                                s->Wd = -1;
                            FWatches.erase(it);
                            continue;
                        }
                        for (auto& s : it->second)
                            if (e->mask & s->Mask)
                                s->Pending = true;
                    }
                }
                timeout = TakeDue(due);
            }
            for (auto& s : due) {
                if (!s->Events->Post(s->EventId, new TWatchReport(s))) {
                    std::lock_guard<std::mutex> guard(FLock);
                    s->InFlight = false;
                }
            }
        }
    }

    std::mutex FLock;
    int FFd = -1;
    int FWakeFd = -1;
    bool FFailed = false;
    std::map<int, std::vector<std::shared_ptr<TWatchState>>> FWatches;
};

class TFolderMonitor : public TFolderChangeMonitor {
public:
    explicit TFolderMonitor(TPostEventList* events) : TFolderChangeMonitor(events)
    {
        FEventId = FEvents->Register(TEventMethod(this, &TFolderMonitor::Changed));
    }

    void Dispose() override
    {
        Stop();
        if (FEventId >= 0) {
            FEvents->RemoveHandler(FEventId, TEventMethod(this, &TFolderMonitor::Changed));
            FEvents->ReleaseEventId(FEventId);
            FEventId = -1;
        }
        TFolderChangeMonitor::Dispose();
    }

    bool Start(const UnicodeString& folder, uint32_t flags) override
    {
        Stop();
        if ((flags & kFolderWatchSubtree) || folder.empty())
            return false;  // inotify watches one folder, not a tree
        auto state = std::make_shared<TWatchState>();
        state->Monitor = this;
        state->Events = TRef<TPostEventList>::Share(FEvents);
        state->EventId = FEventId;
        state->PauseMs = FPause;
        state->Mask = kNameAndSizeMask | ((flags & kFolderWatchAttributes) ? IN_ATTRIB : 0u);
        if (!TInotifyHub::Get().Attach(UnicodeToUTF8(folder), state))
            return false;
        FState = std::move(state);
        FFolder = folder;
        FActive = true;
        return true;
    }

    void Stop() override
    {
        if (!FActive)
            return;
        TInotifyHub::Get().Detach(FState);
        FState.reset();
        FFolder.clear();
        FActive = false;
    }

private:
    void Changed(TRefObject*, int32_t, TRefObject* param)
    {
        auto* report = dynamic_cast<TWatchReport*>(param);
        if (!report || report->State != FState || !FState)
            return;  // stopped or restarted while the report travelled
        std::shared_ptr<TWatchState> state = FState;
        auto hold = TRef<TFolderChangeMonitor>::Share(this);  // OnChange may let go of the monitor
        if (OnChange)
            OnChange(this);
        TInotifyHub::Get().Handled(state);
    }

    int32_t FEventId = -1;
    std::shared_ptr<TWatchState> FState;
};

}  // namespace

TFolderChangeMonitor::TFolderChangeMonitor(TPostEventList* events) : FEvents(events)
{
    KOV_ASSERT(events != nullptr);
    TRefObject::AddRef(FEvents);
}

void TFolderChangeMonitor::Dispose()
{
    Free(FEvents);
    FEvents = nullptr;
    TRefObject::Dispose();
}

TFolderChangeMonitor* CreateFolderMonitor(TPostEventList* events)
{
    return CreateInotifyFolderMonitor(events);
}

TFolderChangeMonitor* CreateInotifyFolderMonitor(TPostEventList* events)
{
    return new TFolderMonitor(events);
}

int32_t WatchedFolderCount()
{
    return TInotifyHub::Get().Count();
}

}  // namespace kov
