// qxThreadEventList - the message queue of an engine thread: numbered messages that other
// threads post or send to it, delivered when the thread asks for them.
//
// Post and Send may be called from any thread; ProcessMessages runs on the receiving thread.
// The lock guards the queue only and is never held while a message is handled. Once closed,
// the list frees every posted message at once (unhandled) and sends return at once; senders
// blocked on messages still queued are released when it closes. Not the application's posted
// events: the engine reports to the main thread through those.
#pragma once
#include "SysObj.h"
#include "qxEventList.h"
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

namespace kov {

class TEvent;

// One queued message. Data belongs to the item unless a sender takes it back.
class TMessageItem : public TRefObject {
public:
    TRef<TEvent> Event;  // only for a synchronous send
    int32_t Id = 0;
    TRefObject* Data = nullptr;
    std::atomic<bool> Handled{false};  // set on the receiving thread once delivered
    void Dispose() override;
};

// The handler of delivered messages: (sender, id, data, handled).
using TThreadEventHandler = TMethod<void(TRefObject* sender, int32_t id, TRefObject* data,
                                         bool& handled)>;

class TThreadEventList : public TPostEventList {
public:
    TThreadEventList();
    void Dispose() override;

    // Set before the list is shared; called first for every delivered message.
    TThreadEventHandler Handler;

    bool IsClosed();
    // Releases every blocked sender and frees the queued messages unhandled. Once only.
    void Close();
    // Queues the message; the list owns data from the call on (a closed list frees it at
    // once and answers false).
    bool Post(int32_t id, TRefObject* data) override;
    // Queues the message and waits without limit until it was handled or the list closed;
    // data stays the caller's. False at once for a closed list, and when the list closed
    // before the message was handled.
    bool Send(int32_t id, TRefObject* data);
    bool SendMessage(int32_t id, TRefObject* data) override { return Send(id, data); }
    // Receiving thread: delivers the queued messages in order until the queue is empty or
    // the list closed; returns how many.
    int32_t ProcessMessages();
    // The handler, then (when it did not set handled) the handlers registered for id.
    void Dispatch(TRefObject* sender, int32_t id, TRefObject* data);

protected:
    // Called after a message was queued (sent: a synchronous send); nothing here. A subclass
    // may wake its thread.
    virtual void Notify(bool sent);

private:
    std::mutex FLock;
    std::deque<TRef<TMessageItem>> FQueue;
    bool FClosed = false;
};

}  // namespace kov
