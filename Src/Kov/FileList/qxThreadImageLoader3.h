// qxThreadImageLoader3 - the file list's thumbnails and icons, made on one loader thread.
//
// The file list queues requests in a task pool on the main thread, where a newer request for a
// key replaces the older one and visible items move to the front. The pool hands at most 10
// tasks at a time, and only to an idle loader (an icon task ends a batch); the loader decodes
// pictures, composes folder previews or fetches icons, and all results that finish before the
// main thread answers travel with one notification. Icons are cached per location and size, so
// a repeated icon request never reaches the loader. Failures give the file's icon, else an
// opaque grey picture of the requested size. Pool and callback: main thread; the loader's
// worker is its own. The imaging library's list-view pool has the same names: these live in
// namespace qxThreadImageLoader3.
#pragma once
#include "SysObj.h"
#include "qxAppPostman.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kov {

class TImage;

namespace qxThreadImageLoader3 {

// A request inside the loader, and with its answer the result.
class TThreadImageData : public TRefObject {
public:
    UnicodeString Key;
    UnicodeString FileName;  // a file or folder; for icons an icon location
    bool Thumbnail = false;  // false: the icon at FileName
    TSize Size;
    TSize SourceSize;  // of the decoded picture; 0 x 0 otherwise
    TRef<TImage> Image;
};

using TResultList = std::vector<TRef<TThreadImageData>>;
// Main thread: results of one notification (message id), or from the icon cache (id 0). The
// receiver may move records or images out; what stays is freed after the call.
using TImageResults = std::function<void(int32_t messageId, TResultList& results)>;

// Task fields inside the comma-separated task lines: "#" becomes "#23", "," becomes "#2C".
std::string EscapeTaskField(const UnicodeString& text);
// False (result empty) when the unescaped bytes are no UTF-8.
bool UnescapeTaskField(const std::string& text, UnicodeString& result);

class TThreadImageLoader : public TAppPostMonitor {
public:
    // onNotify runs on the main thread for each notification. The owner calls Start.
    TThreadImageLoader(std::function<void(int32_t messageId)> onNotify, int32_t messageId);
    void Dispose() override;
    void Terminate() override;
    // Main thread. Lines of "key,path,width,height,thumbnail[,toFront]" (UTF-8, key and path
    // escaped, flags true only when "1"); lines whose width or height is not above 0 are
    // skipped. A key already waiting takes the new data (and the front when toFront). True when
    // a line was taken.
    bool AddTasks(const std::vector<std::string>& lines);
    bool IsIdle();
    int32_t QueueCount();
    // Moves the finished records into results (emptied first); the next result notifies again.
    void TakeResults(TResultList& results);
    // Drops the waiting requests and the untaken results.
    void Clear();

    // Tests: runs on the worker before each record, outside the monitor.
    std::function<void(const UnicodeString& key)> BeforeProcess;
    // Tests: main thread, the number of lines AddTasks took.
    std::function<void(int32_t taken)> OnBatch;

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    struct TState;
    std::unique_ptr<TState> FState;  // under the monitor
    std::function<void(int32_t)> FOnNotify;
    int32_t FMessageId = 0;
};

// The main thread's queue of requests by key.
class TImageTaskPool : public TRefObject {
public:
    TImageTaskPool();
    void Dispose() override;
    virtual void SetPaused(bool paused);
    // Queues key (or gives its waiting task the new data; toFront moves it first). True.
    virtual bool AddTask(const UnicodeString& key, const UnicodeString& path, TSize size,
                         bool thumbnail, bool toFront);
    bool RemoveTask(const UnicodeString& key);
    bool MoveToFront(const UnicodeString& key);
    virtual void Clear();
    // base: nothing. The caller borrows the image while the pool lives.
    virtual TImage* FindCachedIcon(const UnicodeString& path, TSize size);
    // Hands up to 10 tasks to an idle loader, ending a batch after an icon task.
    virtual bool Dispatch(TThreadImageLoader* loader);
    bool Paused() const { return FPaused; }
    int32_t QueueLength() const;
    // The keys in queue order (tests, diagnostics).
    std::vector<UnicodeString> QueuedKeys() const;

protected:
    ~TImageTaskPool() override;
    struct TQueue;
    std::unique_ptr<TQueue> FQueue;
    bool FPaused = false;
};

class TImageTaskPoolEx : public TImageTaskPool {
public:
    // Starts the loader; callback may be empty.
    explicit TImageTaskPoolEx(TImageResults callback);
    // Stops the loader and waits for it, then empties the icon cache and the queue.
    void Dispose() override;
    void SetPaused(bool paused) override;
    bool AddTask(const UnicodeString& key, const UnicodeString& path, TSize size, bool thumbnail,
                 bool toFront) override;
    // The waiting work goes; the icon cache stays. A record in work still arrives.
    void Clear() override;
    TImage* FindCachedIcon(const UnicodeString& path, TSize size) override;
    // Answers cached icons at once (message id 0), then hands a batch to the loader.
    bool Dispatch(TThreadImageLoader* loader) override;
    TThreadImageLoader* GetLoader() const { return FLoader.Get(); }

protected:
    ~TImageTaskPoolEx() override;

private:
    struct TCache;
    void Notified(int32_t messageId);
    void DispatchWhenIdle();
    TRef<TThreadImageLoader> FLoader;
    TImageResults FOnResults;
    std::unique_ptr<TCache> FIconCache;
};

// The picture of a folder (200 x 200, ours), a new handle; the file list shows it for folders
// until their preview arrives. Any thread.
TRef<TImage> GetFolderIconImage();
// The image fitted into size from its smallest covering level, in the display's colours.
TRef<TImage> ScaleImageToFit(TImage* image, TSize size);
// Pictures and videos: what the file list asks thumbnails of.
bool IsPictureOrVideoFile(const UnicodeString& name);
// The loader's work on one request (any thread): Image is always set unless no bitmap of the
// size can be made.
void ProcessImageRequest(TThreadImageData& request);

}  // namespace qxThreadImageLoader3
}  // namespace kov
