// SysObj - the reference-counted root of every class of the system.
#include "SysObj.h"
#include "OsText.h"
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <typeinfo>
#include <vector>

namespace kov {

bool NoLeakReport = false;

namespace {

// Each object's memory starts with this header; the object follows it.
struct alignas(std::max_align_t) TAllocHeader {
    size_t Size;
};

struct TLiveList {
    std::mutex Lock;
    TRefObject* First = nullptr;
    TRefObject* Last = nullptr;
    size_t Count = 0;
    std::atomic<bool> On{true};
};

// Depth of the TUnlistedObjects scopes open on this thread.
thread_local int tUnlistedDepth = 0;

TLiveList& LiveList()
{
    static TLiveList list;  // built on first use: objects may be made before main's start-up
    return list;
}

// Assertion texts are short texts of at most 255 characters.
std::string ShortText(std::string text)
{
    if (text.size() > 255)
        text.resize(255);
    return text;
}

}  // namespace

void* TRefObject::operator new(size_t size)
{
    void* block = ::operator new(sizeof(TAllocHeader) + size);
    std::memset(block, 0, sizeof(TAllocHeader) + size);
    static_cast<TAllocHeader*>(block)->Size = size;
    return static_cast<char*>(block) + sizeof(TAllocHeader);
}

void TRefObject::operator delete(void* p)
{
    if (p)
        ::operator delete(static_cast<char*>(p) - sizeof(TAllocHeader));
}

TRefObject::TRefObject() : FRefCount(1), FLifeFlags(lfCreateRan | lfConstructed)
{
    // In this language the root constructor always runs before a subclass's body, so the
    // after-construction check would always pass: it is recorded here at once.
    LinkLive();
}

TRefObject::TRefObject(TSkipCreate) : FRefCount(0), FLifeFlags(0)
{
    LinkLive();
}

TRefObject::~TRefObject()
{
    UnlinkLive();
}

void TRefObject::Dispose()
{
    FLifeFlags |= lfDisposeRan;
}

std::string TRefObject::ClassName() const
{
    return ClassNameOf(typeid(*this));
}

size_t TRefObject::InstanceSize() const
{
    const auto* h = reinterpret_cast<const TAllocHeader*>(reinterpret_cast<const char*>(this) -
                                                          sizeof(TAllocHeader));
    return h->Size;
}

int32_t TRefObject::AddRef(TRefObject* obj)
{
    if (!obj)
        return 0;
    return obj->FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TRefObject::Release(TRefObject* obj)
{
    if (!obj)
        return 0;
    const int32_t n = obj->FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) {
        // Back to one, so that the single release path disposes and frees it.
        obj->FRefCount.fetch_add(1, std::memory_order_relaxed);
        Free(obj);
    }
    return n;
}

void Free(TRefObject* obj)
{
    if (obj)
        obj->Destroy();
}

void AfterConstruction(TRefObject* obj)
{
    if (obj->FRefCount.load(std::memory_order_relaxed) > 0) {
        obj->FLifeFlags |= TRefObject::lfConstructed;
        return;
    }
    const std::string name = obj->ClassName();
    delete obj;
    AssertFailed(ShortText("No Inherited Create call at " + name), __FILE__, __LINE__);
}

void TRefObject::Destroy()
{
    const int32_t n = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n > 0)
        return;
    if (n < 0 && (FLifeFlags & lfConstructed))
        AssertFailed(ShortText("Dupliacte free or _release at " + ClassName()), __FILE__, __LINE__);
    try {
        Dispose();
    } catch (...) {
        // The object stays allocated and on the live list: its state is unknown.
        AssertFailed(ShortText("Unhandled Exception at \"" + ClassName() + "\" Disposing"),
                     __FILE__, __LINE__);
    }
    if (!(FLifeFlags & lfCreateRan))
        AssertFailed(ShortText("Error: inherited " + ClassName() + ".Create not called!"),
                     __FILE__, __LINE__);
    if (!(FLifeFlags & lfDisposeRan))
        AssertFailed(ShortText("Error: inherited " + ClassName() + ".Dispose not called!"),
                     __FILE__, __LINE__);
    DebugName.clear();
    if (FLifeFlags & lfKept) {
        ReleaseKeptObject(this);  // the release path's own hold
        return;
    }
    FRefCount.store(0, std::memory_order_relaxed);
    delete this;
}

void TRefObject::KeepAfterDispose()
{
    // Two holds: the keeper's and the release path's, which is still inside Destroy.
    FLifeFlags |= lfKept;
    FRefCount.fetch_add(2, std::memory_order_acq_rel);
}

void ReleaseKeptObject(TRefObject* obj)
{
    if (obj && obj->FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete obj;
}

void TRefObject::LinkLive()
{
    TLiveList& list = LiveList();
    if (!list.On.load(std::memory_order_relaxed) || tUnlistedDepth > 0)
        return;
    std::lock_guard lock(list.Lock);
    if (!list.Last && list.First)
        AssertFailed("Unknown ClassLeaks Engine Error", __FILE__, __LINE__);
    FLivePrev = list.Last;
    FLiveNext = nullptr;
    if (list.Last)
        list.Last->FLiveNext = this;
    else
        list.First = this;
    list.Last = this;
    ++list.Count;
    FLifeFlags |= lfLinked;
}

void TRefObject::UnlinkLive()
{
    if (!(FLifeFlags & lfLinked))
        return;
    TLiveList& list = LiveList();
    std::lock_guard lock(list.Lock);
    // A failed check here must not throw out of a destructor: it ends the process.
    const auto corrupt = [this] {
        std::fprintf(stderr, "Possible duplicate %s.Free\n", ClassName().c_str());
        std::terminate();
    };
    if (list.First == this)
        list.First = FLiveNext;
    else if (!FLivePrev)
        corrupt();
    else
        FLivePrev->FLiveNext = FLiveNext;
    if (list.Last == this)
        list.Last = FLivePrev;
    else if (!FLiveNext)
        corrupt();
    else
        FLiveNext->FLivePrev = FLivePrev;
    FLivePrev = FLiveNext = nullptr;
    FLifeFlags &= ~lfLinked;
    --list.Count;
    if ((list.First == nullptr) != (list.Last == nullptr))
        corrupt();
}

void SetLiveObjectList(bool on)
{
    LiveList().On.store(on, std::memory_order_relaxed);
}

bool LiveObjectListOn()
{
    return LiveList().On.load(std::memory_order_relaxed);
}

TUnlistedObjects::TUnlistedObjects()
{
    ++tUnlistedDepth;
}

TUnlistedObjects::~TUnlistedObjects()
{
    --tUnlistedDepth;
}

void ExcludeFromLeakReport(TRefObject* obj)
{
    if (obj)
        obj->UnlinkLive();
}

size_t LiveObjectCount()
{
    TLiveList& list = LiveList();
    std::lock_guard lock(list.Lock);
    return list.Count;
}

std::string BuildLeakReport()
{
    struct TClassInfo {
        std::string Name;
        int32_t Count;
        size_t InstanceSize;
    };
    constexpr size_t kMaxClasses = 128;
    std::vector<TClassInfo> table;
    bool overflow = false;
    TLiveList& list = LiveList();
    std::lock_guard lock(list.Lock);
    for (const TRefObject* o = list.First; o; o = o->FLiveNext) {
        const std::string name = o->ClassName();
        bool found = false;
        for (TClassInfo& c : table) {
            if (c.Name == name) {
                ++c.Count;
                found = true;
                break;
            }
        }
        if (found)
            continue;
        if (table.size() < kMaxClasses)
            table.push_back({name, 1, o->InstanceSize()});
        else
            overflow = true;
    }
    std::string text;
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        text += it->Name + ": " + std::to_string(it->Count) + " (" +
                std::to_string(it->Count * it->InstanceSize) + " bytes)\r\n";
    if (overflow)
        text += "...";
    return text;
}

void WriteLeakReport()
{
    const std::string report = BuildLeakReport();
    if (report.empty())
        return;
    FILE* f = std::fopen("memleaks.txt", "wb");
    if (!f)
        return;
    const std::string text = "Memory Leaks\r\n\r\n" + report;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // The report is left in the file; nothing is opened for the user on this platform.
}

}  // namespace kov
