// qxEvents - the notification lists of owner objects: receivers subscribe to integer event
// codes of a list, and Fire calls every receiver of a code.
//
// A TEventHandler may be subscribed to many codes of many lists at once; freeing it removes all
// of its subscriptions everywhere. Handlers may subscribe, unsubscribe, free other handlers or
// fire further events of the same list while a Fire runs; the running Fire stays consistent.
// The list lives here, below the GUI framework, because base services (the clipboard) derive
// from it. Main thread only; no locks.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <span>
#include <vector>

namespace kov {

class TEvents;

class TEventHandler : public TRefObject {
public:
    // Removes every subscription of the handler in every list; so does the destructor of a
    // handler that was never freed.
    void Dispose() override;
    ~TEventHandler() override;
    // Called by Fire with the list's owner (or FireFrom's sender) and the subscription's value.
    // Does nothing here.
    virtual void HandleEvent(TRefObject* sender, int32_t code, void* param);

private:
    friend class TEvents;
    void Unsubscribe();
    TEvents* FFirstList = nullptr;  // the list of the newest subscription
    int32_t FFirstIndex = -1;
};

class TEvents : public TRefObject {
public:
    // owner is passed to handlers as sender (not owned); bucketCount >= 1.
    TEvents(TRefObject* owner, int32_t bucketCount);
    // Removes every subscription without telling anyone (so does the destructor).
    void Dispose() override;
    ~TEvents() override;
    // After subscriptions were added or removed; nothing here.
    virtual void Changed();

    void Add(int32_t code, TEventHandler* handler);
    void AddCodes(std::span<const int32_t> codes, TEventHandler* handler);
    // Subscribes handler to code; it is called with value in place of the code.
    void AddAs(int32_t code, int32_t value, TEventHandler* handler);
    // Removes the newest subscription of handler to code.
    bool Remove(int32_t code, TEventHandler* handler);
    // Removes every subscription of handler in this list.
    bool RemoveHandler(TEventHandler* handler);
    bool HasHandlers(int32_t code);
    // Calls every subscriber of code, the newest first; true when there was one. An exception
    // of a handler leaves Fire, and later subscribers are not called.
    bool Fire(int32_t code, void* param);
    // Fire with sender in place of the owner.
    bool FireFrom(TRefObject* sender, int32_t code, void* param);

    TRefObject* Owner() const { return FOwner; }

private:
    friend class TEventHandler;
    struct TEntry {
        int32_t Code;
        int32_t Value;
        TEventHandler* Handler;
        int32_t NextInBucket;  // for a free entry: the next free one
        int32_t PrevInBucket;
        TEvents* HandlerNextList;
        int32_t HandlerNextIndex;
        TEvents* HandlerPrevList;
        int32_t HandlerPrevIndex;
    };
    static constexpr int32_t kFreeCode = -2147483647;

    int32_t AllocEntry();
    void RemoveEntry(int32_t index);
    void RemoveAll();
    int32_t BucketOf(int32_t code) const;
    int32_t FindFirst(int32_t code);
    int32_t NextOfCode(int32_t index, int32_t code) const;

    TRefObject* FOwner;
    std::vector<TEntry> FItems;
    int32_t FFreeHead = 0;
    std::vector<int32_t> FBuckets;  // index + 1 of the first entry; 0: empty
    int32_t FBucketCount;
    int32_t FFireCursor = 0;  // index + 1 of the entry the running Fire calls next
    int32_t FCachedCode = 0;
    int32_t FCachedPos = 0;
};

}  // namespace kov
