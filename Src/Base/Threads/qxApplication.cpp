// qxApplication - the application base and calls posted to the main thread.
#include "qxApplication.h"
#include "BaseSeam.h"
#include "qxHeadlessApp.h"
#include <algorithm>
#include <cstring>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace kov {

TApplication* Application = nullptr;

void CreateApplication()
{
    if (void (*create)() = BaseSeam().Get().CreateApplication)
        create();
    else
        CreateHeadlessApplication();
}

namespace {

// Freed handles wait here to be made again, so that a flood of posted calls does not ask the
// allocator (and the system, for fresh pages) for every call. Each thread keeps a few; batches
// move through the shared stock under its lock.
constexpr size_t kCallHandleBatch = 64;
constexpr size_t kCallHandleStockMax = size_t(1) << 20;

struct TCallHandleStock {
    std::mutex Lock;
    std::vector<void*> Blocks;
};

TCallHandleStock& CallHandleStock()
{
    static auto* stock = new TCallHandleStock;  // lives as long as the process
    return *stock;
}

struct TCallHandleCache {
    std::vector<void*> Blocks;
    ~TCallHandleCache()
    {
        TCallHandleStock& stock = CallHandleStock();
        std::lock_guard lock(stock.Lock);
        for (void* p : Blocks) {
            if (stock.Blocks.size() < kCallHandleStockMax)
                stock.Blocks.push_back(p);
            else
                TRefObject::operator delete(p);
        }
    }
};

TCallHandleCache& CallHandleCache()
{
    thread_local TCallHandleCache cache;
    return cache;
}

// Asks for the cache line at p for writing (the block is cleared next); the compiler's own
// prefetch asks for reading on plain x86-64, and the line would be fetched twice.
inline void CallHandlePrefetch(const char* p)
{
#if defined(__x86_64__)
    asm volatile("prefetchw %0" : : "m"(*p));
#else
    __builtin_prefetch(p, 1);
#endif
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address checker every handle comes from the allocator, so misuse is caught.
constexpr bool kKeepCallHandles = false;
#else
constexpr bool kKeepCallHandles = true;
#endif

}  // namespace

void* TCallHandle::operator new(size_t size)
{
    if (kKeepCallHandles && size == sizeof(TCallHandle)) {
        std::vector<void*>& mine = CallHandleCache().Blocks;
        if (mine.empty()) {
            TCallHandleStock& stock = CallHandleStock();
            std::lock_guard lock(stock.Lock);
            const size_t n = std::min(kCallHandleBatch, stock.Blocks.size());
            mine.insert(mine.end(), stock.Blocks.end() - n, stock.Blocks.end());
            stock.Blocks.resize(stock.Blocks.size() - n);
        }
        if (!mine.empty()) {
            void* p = mine.back();
            mine.pop_back();
            // The blocks were last touched by the thread that ran the calls: ask for the next
            // one now, so that it is here when the next call is posted.
            if (!mine.empty()) {
                const auto* next = static_cast<const char*>(mine.back());
                CallHandlePrefetch(next);
                CallHandlePrefetch(next + 64);
                CallHandlePrefetch(next + 128);
            }
            std::memset(p, 0, size);  // as every object starts
            return p;
        }
    }
    return TRefObject::operator new(size);
}

void TCallHandle::operator delete(void* p)
{
    if (!p)
        return;
    if (!kKeepCallHandles) {
        TRefObject::operator delete(p);
        return;
    }
    std::vector<void*>& mine = CallHandleCache().Blocks;
    mine.push_back(p);
    if (mine.size() < 2 * kCallHandleBatch)
        return;
    TCallHandleStock& stock = CallHandleStock();
    std::lock_guard lock(stock.Lock);
    for (size_t i = 0; i < kCallHandleBatch; ++i) {
        void* block = mine.back();
        mine.pop_back();
        if (stock.Blocks.size() < kCallHandleStockMax)
            stock.Blocks.push_back(block);
        else
            TRefObject::operator delete(block);
    }
}

void TCallHandle::Dispose()
{
    Method = nullptr;
    Data = nullptr;
    Value = 0;
    TRefObject* obj = Obj;
    Obj = nullptr;
    Free(obj);
    TRefObject::Dispose();
}

TApplication::TApplication() : TPostEventListEx(1024, 1)
{
    KOV_ASSERT(Application == nullptr);
    FPostCallEventId = Register(TEventMethod(this, &TApplication::PostCallHandler));
    Application = this;
}

void TApplication::Dispose()
{
    FPostCallShared.store(true);  // from now on only the list knows whether the handler is in
    RemoveHandler(FPostCallEventId, TEventMethod(this, &TApplication::PostCallHandler));
    if (Application == this)
        Application = nullptr;
    TPostEventListEx::Dispose();
}

TCallHandle* TApplication::PostCall(const TCallMethod& method, void* data, int32_t value,
                                    TRefObject* obj)
{
    auto* handle = new TCallHandle;
    handle->Method = method;
    handle->Data = data;
    handle->Value = value;
    handle->Obj = obj;
    TRefObject::AddRef(handle);  // one for the queue, one for the caller
    // The post's own answer decides, not the handle's count: once queued, the main thread may
    // run the call and free the handle before this line is passed.
    if (Post(FPostCallEventId, handle))
        return handle;
    Free(handle);  // the queue's reference went with the failed post
    return nullptr;
}

void TApplication::AddHandler(int32_t eventId, const TEventMethod& handler)
{
    if (eventId == FPostCallEventId)
        FPostCallShared.store(true);
    TPostEventListEx::AddHandler(eventId, handler);
}

void TApplication::DispatchEvent(TRefObject* sender, int32_t eventId, TRefObject* param)
{
    // The list's dispatch takes its lock and holds the handler's entry for every call; a flood
    // of posted calls spends more on that than on the calls themselves.
    if (eventId == FPostCallEventId && !FPostCallShared.load(std::memory_order_relaxed)) {
        PostCallHandler(sender, eventId, param);
        return;
    }
    TPostEventListEx::DispatchEvent(sender, eventId, param);
}

void TApplication::PostCallHandler(TRefObject* sender, int32_t eventId, TRefObject* param)
{
    KOV_ASSERT(sender == this);
    KOV_ASSERT(eventId == FPostCallEventId);
    // TCallHandle is final: comparing the type is enough, and cheaper than a cast that searches.
    KOV_ASSERT(param && typeid(*param) == typeid(TCallHandle));
    auto* handle = static_cast<TCallHandle*>(param);
    // Two references: the caller still holds its own, so the call was not cancelled.
    if (handle->RefCount() < 2)
        return;
    // The caller's reference goes after the call, also when the call raises (else the handle
    // and its object would never be freed); the queue drops its own after the dispatch.
    try {
        if (handle->Method)
            handle->Method(handle->Data, handle->Value, handle->Obj);
    } catch (...) {
        if (handle->RefCount() >= 2)
            Free(handle);
        throw;
    }
    if (handle->RefCount() >= 2)
        Free(handle);
}

void TApplication::Terminate()
{
    if (FTerminateRequested.exchange(true))
        return;
    if (OnTerminate)
        OnTerminate(this);
}

}  // namespace kov
