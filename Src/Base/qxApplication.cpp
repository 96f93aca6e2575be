// qxApplication - the application base and calls posted to the main thread.
#include "qxApplication.h"

namespace kov {

TApplication* Application = nullptr;
TCreateApplicationProc CreateApplicationProc = nullptr;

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

void TApplication::PostCallHandler(TRefObject* sender, int32_t eventId, TRefObject* param)
{
    KOV_ASSERT(sender == this);
    KOV_ASSERT(eventId == FPostCallEventId);
    auto* handle = dynamic_cast<TCallHandle*>(param);
    KOV_ASSERT(handle);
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
