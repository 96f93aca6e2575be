// qxThreadImageLoader2 - the pool that makes the pictures of list views (thumbnails of files
// and folders, icons) on worker threads and hands them to the main thread.
//
// Callers queue requests under their item keys; a request stays in the main thread's queue,
// where a newer request for the same key replaces its path and size and an urgent one moves to
// the front, until a worker is free to take it. Each worker makes one picture at a time and
// posts it back; the result callback then runs on the main thread. Icons already made are
// answered from a cache without a worker. The pool and its callback belong to the main thread;
// TThreadImageLoader's StartTask and IsIdle are main-thread calls too, its worker is its own.
// Not a cache of thumbnails: every picture request is made afresh.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxAppPostman.h"
#include "qyTypes.h"
#include <cstdint>
#include <memory>

namespace kov {

class TImage;

// Request kinds.
enum : uint8_t {
    ikIcon = 0,     // Path names an icon location
    ikPicture = 1,  // Path names a file or folder
};

// One request, and with its answer the result.
class TThreadImageData : public TRefObject {
public:
    UnicodeString Key;   // the caller's item key
    UnicodeString Path;  // a file or folder, or for icons an icon location
    uint8_t Kind = ikIcon;
    TSize Size;          // the box to fill
    TRef<TImage> Result;
    TSize ImageSize;     // of the decoded picture, for pictures of image files; else 0 x 0
};

// The result callback: runs on the main thread with the loader's post identifier (0 for
// answers from the icon cache); may keep the request by setting the variable to nil, otherwise
// the request is released after the call.
using TImageResultMethod = TMethod<void(int32_t postId, TThreadImageData*& request)>;

// One worker that makes one picture at a time and posts each request, result filled in, to
// its callback on the main thread. Results of one worker are posted at least
// kResultSpacingMs apart (or the spacing its owner chose), so that list views are not flooded
// with repaints.
class TThreadImageLoader : public TAppPostMonitor {
public:
    static constexpr int64_t kResultSpacingMs = 100;

    // The owner calls Start, and stops it with StopAndFreeMonitor before callback's object
    // goes. A negative spacing counts as 0.
    TThreadImageLoader(const TImageResultMethod& callback, int32_t postId,
                       int64_t spacingMs = kResultSpacingMs);
    void Dispose() override;
    // Hands a request to the worker, replacing one it has not taken yet. True.
    bool StartTask(const UnicodeString& key, const UnicodeString& path, TSize size,
                   uint8_t kind);
    // True when no request waits for the worker (it may still be making one).
    bool IsIdle();

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    TImageResultMethod FCallback;
    int32_t FPostId = 0;
    int64_t FSpacingMs = kResultSpacingMs;
    TThreadImageData* FWaiting = nullptr;  // under the monitor; owned
};

// The queue of requests by key; the workers that take them are the subclass's.
class TImageTaskPool : public TRefObject {
public:
    TImageTaskPool();
    void Dispose() override;
    // While paused, requests stay queued.
    virtual void SetPaused(bool paused);
    // Queues a request for key, or, when key already waits, gives it path, size and kind;
    // urgent moves it to the front. True when a new request was made.
    virtual bool AddTask(const UnicodeString& key, const UnicodeString& path, TSize size,
                         uint8_t kind, bool urgent);
    // Hands queued requests to free workers; true when it handed any.
    virtual bool Dispatch() = 0;
    // Drops the request waiting under key; true when there was one.
    bool RemoveTask(const UnicodeString& key);
    // Drops every waiting request.
    void Clear();
    bool Paused() const { return FPaused; }
    int32_t QueueLength() const;

protected:
    ~TImageTaskPool() override;  // out of line: the queue is complete only there
    // The front request, still queued; null when the queue is empty.
    TThreadImageData* Front() const;
    // Takes the front request out of the queue and the key index; the caller's reference.
    TRef<TThreadImageData> TakeFront();

private:
    struct TQueue;
    std::unique_ptr<TQueue> FQueue;
    bool FPaused = false;
};

// The pool with its workers and the icon cache.
class TImageTaskPoolEx : public TImageTaskPool {
public:
    // workerCount below 1 counts as 1. The workers start at once, each posting its results
    // resultSpacingMs apart.
    TImageTaskPoolEx(const TImageResultMethod& callback, int32_t workerCount,
                     int64_t resultSpacingMs = TThreadImageLoader::kResultSpacingMs);
    // Stops the workers (a result in flight is dropped) and waits for them, then empties the
    // cache and the queue.
    void Dispose() override;
    void SetPaused(bool paused) override;
    bool AddTask(const UnicodeString& key, const UnicodeString& path, TSize size, uint8_t kind,
                 bool urgent) override;
    // Icons the cache holds are answered at once (post identifier 0), the rest go to free
    // workers in queue order.
    bool Dispatch() override;
    // A cached icon of path whose width or height is the size's; null when none.
    TImage* GetCachedIcon(const UnicodeString& path, TSize size) const;
    int32_t WorkerCount() const;

protected:
    ~TImageTaskPoolEx() override;

private:
    struct TState;
    void HandleResult(int32_t postId, TThreadImageData*& request);
    void Deliver(int32_t postId, TThreadImageData* request);
    std::unique_ptr<TState> FState;
};

// A pool with workerCount workers (one per core makes sense for large folders), started and not
// paused, each worker's results resultSpacingMs apart. The caller owns it.
TRef<TImageTaskPoolEx> CreateImageTaskPool(
    const TImageResultMethod& callback, int32_t workerCount = 1,
    int64_t resultSpacingMs = TThreadImageLoader::kResultSpacingMs);

// The image fitted into box (each side at least 1), from the smallest fitting mip level,
// stretched bilinearly and turned into the display's colours (unless colour management is
// off): premultiplied A8r8g8b8 when the image has alpha, else R8G8B8. Null when the stretch
// is not possible. Raises what the image's codec raises. Any thread; the caller owns it.
TRef<TImage> MakeThumbnail(TImage* image, TSize box);
// Whether the pool makes a thumbnail of the file's picture: its extension is one of the
// image, video or sound files'.
bool IsThumbnailFile(const UnicodeString& fileName);

// Where the workers get icons: the image of an icon location and the icon of a file (or its
// type), each square at side; nothing when there is none. The module's start-up points them at
// the icon service; while they are empty, icons come out as the grey placeholder. Written
// while no worker runs (start-up, tests).
struct TThumbIconHooks {
    TRef<TImage> (*IconImage)(const UnicodeString& location, int32_t side) = nullptr;
    TRef<TImage> (*FileIcon)(const UnicodeString& path, int32_t side) = nullptr;
};
extern TThumbIconHooks ThumbIconHooks;

// Start-up: draws the folder graphic of folder pictures and points the icon hooks at the icon
// service; the finishing step frees the graphic and empties the hooks.
void InitThreadImageLoaderModule();
void FinishThreadImageLoaderModule();

}  // namespace kov
