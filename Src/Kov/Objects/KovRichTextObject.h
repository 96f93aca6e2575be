// KovRichTextObject - the rich-text slide object (type 13, class word RichText): formatted
// paragraphs shown exactly as the editor measured them, as a flat picture in the object's
// plane.
//
// The text is laid out once at the object's native width with the stored measurements; each run
// is rendered to its own image at the pixel size the object needs on screen. Renders after the
// first run on the object's own worker (one job at a time); the finished store is handed to the
// main thread and swapped in, so the object shows the previous rendering until then. The first
// render and renders asked for while resources are prepared run synchronously.
// Threads: the object lives on the main thread; the renderer's monitor guards its queue, its
// current task and the objects' pending-task links.
#pragma once
#include "qxAppPostman.h"
#include "qxKovObjects4.h"
#include "qxKovRichTextStore.h"
#include <atomic>
#include <deque>
#include <functional>
#include <string>

namespace kov {

class TKovRichTextObject;
class TRichAsyncRenderer;

// The layout size of a rich text is at least this in both directions.
constexpr float kMinRichNativeSide = 64;

class TRichRenderTask : public TRefObject {
public:
    TRichRenderTask(TKovRichTextObject* caller, TSizeF nativeSize, std::string json,
                    TSizeF renderSize, TPointF renderPhase);
    void Dispose() override;

    // Cleared (by the main thread, under the renderer's lock) once the object no longer
    // wants the result; the worker reads it without the lock.
    std::atomic<TKovRichTextObject*> fCaller{nullptr};
    const TSizeF NativeSize;
    const std::string JsonText;
    const TSizeF RenderSize;
    const TPointF RenderPhase;
    // Set by the worker under the renderer's lock (synchronous renders: by the caller).
    TRef<RichTextStore::TKovTextStore> Result;
};

class TRichAsyncRenderer : public TAppPostMonitor {
public:
    TRichAsyncRenderer();  // started at once
    void Dispose() override;
    // Makes task the caller's pending task, dropping the one before (a task being rendered is
    // cancelled and its result thrown away); a null task only drops. Main thread.
    void AddTask(TKovRichTextObject* caller, TRichRenderTask* task);

    // Under the monitor.
    TRichRenderTask* CurrentTask = nullptr;  // owned
    std::deque<TRichRenderTask*> Queue;      // owned

    // Called on the worker before each task is rendered; tests hold the worker busy with it.
    static std::function<void(TRichRenderTask*)> BeforeRenderHook;

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;
};

class TKovRichTextObject : public TKovObject {
public:
    using TKovObject::TKovObject;
    void Dispose() override;

    TSizeF RichNativeSize{kMinRichNativeSide, kMinRichNativeSide};
    std::string RichTextJson;  // the stored RichText value, UTF-8
    bool JsonChanged = false, SizeChanged = false;
    TRichAsyncRenderer* Renderer = nullptr;  // owned
    TRichRenderTask* PendingTask = nullptr;  // under the renderer's lock; owned by it
    TSizeF LastRenderSize{0, 0};
    TPointF LastPhase{0, 0};
    bool NeedsUpdate = false;
    TSizeF DisplaySize{0, 0};
    TPointF DisplayPhase{0, 0};
    TRef<RichTextStore::TKovTextStore> Store;

    void CalcPlacement(bool recurse) override;
    void ApplyExtents(bool apply, bool force, bool changed) override;
    void DrawContent(TDrawer& drawer) override;
    void LoadFromNode(TKovObjectProps* props, bool reuse) override;
    TSizeF GetNativeSize() override { return RichNativeSize; }
    void PrepareResources(TDrawer& drawer) override;

    void Update(bool synchronous);
    void UpdateRender(TSizeF size, TPointF phase, bool synchronous);
    // The size that keeps the native aspect and covers size.
    static TSizeF CoverSize(TSizeF native, TSizeF size);

    // The worker's part of a task: the store built, laid out and rendered.
    static void RenderTask(TRichRenderTask* task, TRichAsyncRenderer* renderer);
    static TRef<RichTextStore::TKovTextStore> BuildStore(TRichRenderTask* task);
    static void ApplyTask(TKovRichTextObject* object, TRichRenderTask* task, bool notify);
};

// The built-in sample shown for an empty RichText value.
extern const char* const kRichTextSample;

// A new rich text object (type kotRichText) bound to props, with one reference.
TKovObject* CreateRichTextObject(TKovObject* owner, TKovObjectProps* props);

}  // namespace kov
