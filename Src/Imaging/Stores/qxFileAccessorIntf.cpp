// qxFileAccessorIntf - the hook of the current file accessor.
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qxStream.h"
#include <mutex>

namespace kov {

namespace {

// Keeps one accessor for the whole process, swapped and read under one lock. References are taken
// so that neither a swap nor a reader can lose an object in use.
std::mutex& AccessorHookLock()
{
    static std::mutex lock;
    return lock;
}

TFileAccessorIntf*& CurrentAccessor()
{
    static TFileAccessorIntf* current = nullptr;  // holds a reference
    return current;
}

}  // namespace

bool TFileAccessorIntf::ResolveFileName(UnicodeString&) { return false; }

TRef<TFileAccessorIntf> TFileAccessorIntf::CloneAccessor() { return TRef<TFileAccessorIntf>::Share(this); }

void SetFileAccessor(TFileAccessorIntf* accessor)
{
    // Taken before the old one is freed, so installing the current accessor again keeps it alive.
    TRefObject::AddRef(accessor);
    TFileAccessorIntf* old;
    {
        std::lock_guard lock(AccessorHookLock());
        old = CurrentAccessor();
        CurrentAccessor() = accessor;
    }
    // Freed outside the lock.
    Free(old);
}

TRef<TFileAccessorIntf> GetFileAccessor()
{
    std::lock_guard lock(AccessorHookLock());
    return TRef<TFileAccessorIntf>::Share(CurrentAccessor());
}

}  // namespace kov
