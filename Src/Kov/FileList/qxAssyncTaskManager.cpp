// qxAssyncTaskManager - the background task queue.
#include "qxAssyncTaskManager.h"
#include "qxAppPostman.h"
#include "qxMonitors.h"
#include <deque>

namespace kov {

namespace {

constexpr int32_t kTaskEventBuckets = 16;
TTaskManager* GTaskManager = nullptr;  // freed by FinishTaskManagerModule only

}  // namespace

// The worker and its queue; the queue owns the tasks in it.
class TExecuter : public TActiveMonitor {
public:
    explicit TExecuter(TAppPostBox* box) : FBox(TRef<TAppPostBox>::Share(box)) {}
    void Dispose() override
    {
        Enter();
        std::deque<TRef<TTask>> left;
        left.swap(FQueue);
        Leave();
        left.clear();
        FBox.Reset();
        TActiveMonitor::Dispose();
    }
    void Add(int32_t code, TTask* task)
    {
        Enter();
        task->EventCode = code;
        FQueue.push_back(TRef<TTask>::Adopt(task));
        Leave();  // wakes the worker
    }
    bool QueueEmpty()
    {
        Enter();
        const bool empty = FQueue.empty();
        Leave();
        return empty;
    }
    void Run()
    {
        for (;;) {
            Enter();
            while (FQueue.empty() && !Terminated())
                Wait();
            TRef<TTask> task;
            if (!Terminated()) {
                task = std::move(FQueue.front());
                FQueue.pop_front();
            }
            Leave();
            if (!task)
                return;
            task->Execute();
            // Posted even when told to stop meanwhile: the box delivers it or frees it.
            FBox->Post(0, task.Detach());
        }
    }

private:
    TRef<TAppPostBox> FBox;
    std::deque<TRef<TTask>> FQueue;  // under the monitor
};

TTaskManager::TTaskManager()
{
    KOV_ASSERT(AppPostman);
    FBox = AppPostman->CreatePostBox(TPostMethod(this, &TTaskManager::Deliver));
    FEvents = New<TEvents>(this, kTaskEventBuckets);
}

void TTaskManager::Dispose()
{
    FEvents.Reset();
    if (FExecuter) {
        FExecuter->Terminate();
        FExecuter.Reset();  // the worker keeps it until it returns; queued tasks go with it
    }
    if (FBox) {
        FBox->Close();
        Free(FBox);
        FBox = nullptr;
    }
    TRefObject::Dispose();
}

int32_t TTaskManager::NewEventCode()
{
    return FCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TTaskManager::AddTask(int32_t code, TTask* task)
{
    KOV_ASSERT(task);
    if (!FExecuter) {
        FExecuter = New<TExecuter>(FBox);
        FExecuter->Start(TThreadMethod(FExecuter.Get(), &TExecuter::Run));
    }
    FExecuter->Add(code, task);
}

void TTaskManager::Deliver(int32_t, TRefObject*& item)
{
    auto keep = TRef<TTaskManager>::Share(this);
    auto* task = dynamic_cast<TTask*>(item);
    if (task && FEvents)
        FEvents->Fire(task->EventCode, task);
    // The worker lives only while there is work. A task it has already taken off the queue runs
    // to its end and is still posted to the box, which outlives the worker.
    if (FExecuter && FExecuter->QueueEmpty()) {
        FExecuter->Terminate();
        FExecuter.Reset();
    }
}

TTaskManager* GetTaskManager()
{
    if (!GTaskManager)
        GTaskManager = New<TTaskManager>().Detach();  // the birth reference
    return GTaskManager;
}

void FinishTaskManagerModule()
{
    FreeAndNil(GTaskManager);
}

}  // namespace kov
