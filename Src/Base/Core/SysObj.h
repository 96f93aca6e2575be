// SysObj - the reference-counted root of every class of the system.
//
// An object is born holding one reference; every holder that keeps it adds one;
// Free drops one. When the last goes, the virtual Dispose runs (once) and the
// memory is returned. Objects live on the heap only (new, New<T>), never on the
// stack or as members. Counts change atomically: AddRef, Release and Free may
// run on any thread; the thread that drops the last reference runs Dispose.
// Every live object is on one process-wide list, for the leak report.
#pragma once
#include "qyExceptions.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace kov {

class TRefObject {
public:
    TRefObject();
    TRefObject(const TRefObject&) = delete;
    TRefObject& operator=(const TRefObject&) = delete;

    // Releases what a class owns. Every override calls the inherited Dispose; a missing
    // call is reported when the last reference goes.
    virtual void Dispose();

    // Nil-safe; returns the new count, 0 for nil.
    static int32_t AddRef(TRefObject* obj);
    // Drops one reference through the release path; returns the count after the drop.
    // A count that would go below zero is returned as it is and changes nothing else.
    static int32_t Release(TRefObject* obj);

    int32_t RefCount() const { return FRefCount.load(std::memory_order_acquire); }
    std::string ClassName() const;  // dynamic class name without namespaces
    size_t InstanceSize() const;    // bytes allocated for the object

    UnicodeString DebugName;  // diagnostic name; empty unless set

    // Objects are allocated zeroed, with their size kept for the leak report.
    static void* operator new(size_t size);
    static void operator delete(void* p);
    static void* operator new[](size_t) = delete;

    friend void Free(TRefObject* obj);
    friend void AfterConstruction(TRefObject* obj);
    friend std::string BuildLeakReport();
    friend void ReleaseKeptObject(TRefObject* obj);
    friend void ExcludeFromLeakReport(TRefObject* obj);

protected:
    // Called from Dispose by an object whose memory something else still uses after its last
    // reference went (a thread that would not stop): Dispose and its checks run as usual, but
    // the memory stays, on the live-object list, until that user calls ReleaseKeptObject.
    void KeepAfterDispose();

    // Only the release path deletes an object.
    virtual ~TRefObject();

    // For a class that must not chain to the root's construction (it leaves the count at 0
    // and no flags set); the checks then report the missing inherited Create.
    enum class TSkipCreate { Tag };
    explicit TRefObject(TSkipCreate);

private:
    void Destroy();
    void LinkLive();
    void UnlinkLive();

    enum : uint8_t {
        lfCreateRan = 1,
        lfConstructed = 2,
        lfDisposeRan = 4,
        lfLinked = 8,
        lfKept = 16
    };
    std::atomic<int32_t> FRefCount{0};
    uint8_t FLifeFlags = 0;
    TRefObject* FLivePrev = nullptr;
    TRefObject* FLiveNext = nullptr;
};

// Drops one reference of obj; nil does nothing.
void Free(TRefObject* obj);

// The user of a kept object (KeepAfterDispose) is done with it; its memory goes once both that
// user and the release path that disposed it have let go.
void ReleaseKeptObject(TRefObject* obj);

// The check that follows the outermost constructor: when the root constructor did not run,
// deletes the object (there is no reference to release) and raises "No Inherited Create call
// at " + class name. New<T> calls it.
void AfterConstruction(TRefObject* obj);

// Frees the object and sets the variable to nil first.
template <class T>
void FreeAndNil(T*& obj)
{
    T* p = obj;
    obj = nullptr;
    Free(p);
}

// An owning handle. Adopt takes over a reference the caller holds (a new object's birth
// reference); Share adds one. Copying shares; destruction frees one reference.
template <class T>
class TRef {
public:
    TRef() = default;
    TRef(std::nullptr_t) {}
    static TRef Adopt(T* obj)
    {
        TRef r;
        r.FObj = obj;
        return r;
    }
    static TRef Share(T* obj)
    {
        TRefObject::AddRef(obj);
        return Adopt(obj);
    }
    TRef(const TRef& o) : FObj(o.FObj) { TRefObject::AddRef(FObj); }
    TRef(TRef&& o) noexcept : FObj(std::exchange(o.FObj, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    TRef(const TRef<U>& o) : FObj(o.Get())
    {
        TRefObject::AddRef(FObj);
    }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    TRef(TRef<U>&& o) noexcept : FObj(o.Detach())
    {
    }
    ~TRef() { Free(FObj); }
    TRef& operator=(TRef o) noexcept
    {
        std::swap(FObj, o.FObj);
        return *this;
    }
    T* Get() const { return FObj; }
    T* operator->() const { return FObj; }
    T& operator*() const { return *FObj; }
    explicit operator bool() const { return FObj != nullptr; }
    // Gives up the reference without freeing it; the caller now holds it.
    T* Detach() { return std::exchange(FObj, nullptr); }
    void Reset() { TRef().Swap(*this); }
    void Swap(TRef& o) noexcept { std::swap(FObj, o.FObj); }
    friend bool operator==(const TRef& a, const TRef& b) { return a.FObj == b.FObj; }
    friend bool operator==(const TRef& a, std::nullptr_t) { return a.FObj == nullptr; }

private:
    T* FObj = nullptr;
};

// Creates a T and runs the after-construction check; the handle holds the birth reference.
template <class T, class... A>
TRef<T> New(A&&... args)
{
    T* obj = new T(std::forward<A>(args)...);
    AfterConstruction(obj);
    return TRef<T>::Adopt(obj);
}

// The live-object list and the leak report.

// Set by both programs at start: no leak report at exit.
extern bool NoLeakReport;
// Whether new objects go on the live-object list (on by default). Objects already on it
// leave it normally when switched off.
void SetLiveObjectList(bool on);
bool LiveObjectListOn();
// While one lives, objects this thread makes stay off the live-object list. For a module's
// tables that live for the whole run and are freed at its end, after the leak checks. Unlike
// SetLiveObjectList it does not touch what other threads make meanwhile.
class TUnlistedObjects {
public:
    TUnlistedObjects();
    ~TUnlistedObjects();
    TUnlistedObjects(const TUnlistedObjects&) = delete;
    TUnlistedObjects& operator=(const TUnlistedObjects&) = delete;
};
// Takes an object that a module keeps for the whole run, and frees at its end, off the
// live-object list: it is not the program's, so leak checks and reports do not count it.
void ExcludeFromLeakReport(TRefObject* obj);
// Objects on the live-object list now.
size_t LiveObjectCount();
// The text of the leak report for the objects on the list now: one line per class, the
// last class seen first, "..." past 128 classes; empty when nothing is alive.
std::string BuildLeakReport();
// Writes "memleaks.txt" in the current folder when the report is not empty. I/O errors are
// swallowed. Runs at finalisation unless NoLeakReport is set.
void WriteLeakReport();

}  // namespace kov
