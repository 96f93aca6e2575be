// KovRichTextObject - the rich-text slide object and its background renderer.
#include "KovRichTextObject.h"
#include "KovDocGeometryKeys.h"
#include "KovDocTextObjectKeys.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxJSON.h"
#include "qxUTF8.h"
#include "qxKovSlide.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace kov {

using RichTextStore::TKovTextRun;
using RichTextStore::TKovTextStore;
using RichTextStore::TRunContext;

// Turns a rich text's JSON into a store of run images and draws those images in the object's
// plane. Loading and placement mark what changed, and Update passes the needed size to
// UpdateRender, which wraps a snapshot of the text in a task. The task is either rendered and
// applied on the spot or queued for the worker. The worker keeps a finished task as CurrentTask
// until HandleMessage has applied it on the main thread, so at most one result waits at a time.
// Queue, CurrentTask and PendingTask are shared between the two threads under the renderer's
// monitor.
const char* const kRichTextSample =
    "{size:[1024,185],storesize:1,styles:[[36,29,\"Arial\",24,0,16777215],[103,77,\"Courier "
    "New\",72,0,16777215]],blocks:[{runs:[[54,\"The\",1],[9],[74,\"quick\"],[9],[86,\"brown\"],"
    "[9],[41,\"fox\"],[9],[87,\"jumps\"],[9],[61,\"over\"],[9],[44,\"the\"],[9],[54,\"lazy\"],"
    "[9],[60,\"dog.\"]]},{runs:[[232,\"Text\",2],[58],[406,\"sample.\"]]}]}";

namespace {

double Finite(double v, double def) { return std::isfinite(v) ? v : def; }

int32_t RoundWidth(double w)
{
    if (!std::isfinite(w))
        return 0;
    return int32_t(std::clamp(std::round(w), 0.0, double(std::numeric_limits<int32_t>::max())));
}

}  // namespace

// ---- Tasks ----

TRichRenderTask::TRichRenderTask(TKovRichTextObject* caller, TSizeF nativeSize, std::string json,
                                 TSizeF renderSize, TPointF renderPhase)
    : NativeSize(nativeSize), JsonText(std::move(json)), RenderSize(renderSize),
      RenderPhase(renderPhase)
{
    // The caller is a plain pointer without a reference, so it has to be cleared before the object
    // goes away. The release order pairs with the worker's acquire loads.
    fCaller.store(caller, std::memory_order_release);
}

void TRichRenderTask::Dispose()
{
    Result.Reset();
    TRefObject::Dispose();
}

// ---- Renderer ----

std::function<void(TRichRenderTask*)> TRichAsyncRenderer::BeforeRenderHook;

TRichAsyncRenderer::TRichAsyncRenderer() = default;

void TRichAsyncRenderer::Dispose()
{
    // The queue holds raw pointers that each own a reference, so clearing it alone would leak the
    // tasks.
    for (TRichRenderTask* t : Queue)
        TRefObject::Release(t);
    Queue.clear();
    TRefObject::Release(CurrentTask);
    CurrentTask = nullptr;
    TAppPostMonitor::Dispose();
}

void TRichAsyncRenderer::AddTask(TKovRichTextObject* caller, TRichRenderTask* task)
{
    KOV_ASSERT_MSG(caller, "AddTask: ACaller not Assigned");
    KOV_ASSERT_MSG(!task || !task->fCaller.load() || task->fCaller.load() == caller,
                   "AddTask: TRichRenderTask.fCaller<>ACaller");
    TRichRenderTask* dropped = nullptr;
    Enter();  // wakes the worker
    if (TRichRenderTask* old = caller->PendingTask) {
        // A task being rendered cannot be released here, as the worker is still using it. It loses
        // its caller, and its store is told to stop if there is one yet. If there is none,
        // RenderTask finds the caller gone when it publishes the store and sets the flag itself.
        if (old == CurrentTask) {
            old->fCaller.store(nullptr, std::memory_order_release);
            if (old->Result)
                old->Result->Cancelled.store(true, std::memory_order_release);
        } else {
            const auto it = std::find(Queue.rbegin(), Queue.rend(), old);
            if (it != Queue.rend()) {
                // A reverse iterator's base is one past its element, so it is advanced first to
                // get the forward iterator of the task itself.
                Queue.erase(std::next(it).base());
                dropped = old;
            }
        }
    }
    caller->PendingTask = task;
    if (task) {
        task->fCaller.store(caller, std::memory_order_release);
        // The queue takes over the reference the caller passed in.
        Queue.push_back(task);
    }
    Leave();
    // Released after Leave, so that the task is not destroyed while the monitor is held.
    TRefObject::Release(dropped);
}

void TRichAsyncRenderer::Execute()
{
    for (;;) {
        Enter();
        // Also waits while CurrentTask is set: the previous result has not been taken by
        // HandleMessage yet, and starting another would overwrite the only pointer to it.
        while (!Terminated() && (CurrentTask || Queue.empty()))
            Wait();
        if (Terminated()) {
            Leave();
            break;
        }
        TRichRenderTask* task = Queue.front();
        Queue.pop_front();
        CurrentTask = task;
        Leave();
        if (BeforeRenderHook)
            BeforeRenderHook(task);
        TKovRichTextObject::RenderTask(task, this);
        // Leaves with the task still in CurrentTask; the code after the loop releases it.
        if (Terminated())
            break;
        Enter();
        const bool done = bool(task->Result);
        if (!done) {
            // No store (the caller moved on, or building failed): nothing to hand over.
            if (TKovRichTextObject* caller = task->fCaller.load(); caller && caller->PendingTask == task)
                caller->PendingTask = nullptr;
            CurrentTask = nullptr;
        }
        Leave();
        if (done)
            Box()->Post(0, nullptr);  // the task stays current until the main thread takes it
        else
            TRefObject::Release(task);
    }
    // A task can be left over in two ways: termination came during its render, or while its result
    // was waiting for the main thread. It is taken out under the lock, so a message handled later
    // finds no current task.
    Enter();
    TRichRenderTask* left = CurrentTask;
    CurrentTask = nullptr;
    if (left)
        if (TKovRichTextObject* caller = left->fCaller.load(); caller && caller->PendingTask == left)
            caller->PendingTask = nullptr;
    Leave();
    TRefObject::Release(left);
}

void TRichAsyncRenderer::HandleMessage(int32_t code, TRefObject*&)
{
    if (code != 0)
        return;
    Enter();
    TRichRenderTask* task = CurrentTask;
    Leave();
    if (!task)
        return;
    // A null caller means AddTask dropped this task during its render; the result then goes away
    // with the task below.
    if (TKovRichTextObject* caller = task->fCaller.load())
        TKovRichTextObject::ApplyTask(caller, task, true);
    Enter();
    // The monitor was not held while applying, so the ending worker may have taken the task
    // meanwhile. Its reference is then already spoken for, and releasing it here would be one
    // release too many.
    if (CurrentTask == task)
        CurrentTask = nullptr;
    else
        task = nullptr;
    Leave();  // wakes the worker for the next task
    TRefObject::Release(task);
}

// ---- The object ----

void TKovRichTextObject::Dispose()
{
    if (Renderer) {
        // Must come before the object goes away: it removes a queued task and clears the caller of
        // one being rendered, which would otherwise keep pointing at this object.
        Renderer->AddTask(this, nullptr);
        // The worker keeps the monitor until it ends; it stops at the next run boundary.
        Renderer->Terminate();
        TRefObject::Release(Renderer);
        Renderer = nullptr;
    }
    PendingTask = nullptr;
    Store.Reset();
    TKovObject::Dispose();
}

void TKovRichTextObject::LoadFromNode(TKovObjectProps* props, bool reuse)
{
    TKovObject::LoadFromNode(props, reuse);
    const TSize size = ReadObjectSize(props->Node);
    const TSizeF native{std::max(float(size.Width), kMinRichNativeSide),
                        std::max(float(size.Height), kMinRichNativeSide)};
    if (native.Width != RichNativeSize.Width || native.Height != RichNativeSize.Height ||
        native.Width != NativeSize.Width || native.Height != NativeSize.Height) {
        SizeChanged = true;
        RichNativeSize = native;
        SetNativeSize(native);
    }
    std::string json;
    if (props->Node) {
        const TByteString raw = TIniItem::GetRawValue(FindDocKey(props->Node, DocKey::RichText));
        json.assign(reinterpret_cast<const char*>(raw.Data()), size_t(raw.Length()));
    }
    if (json != RichTextJson) {
        RichTextJson = std::move(json);
        JsonChanged = true;
    }
    // Set even when neither size nor text differs; UpdateRender returns early if the present store
    // still fits.
    NeedsUpdate = true;
}

void TKovRichTextObject::CalcPlacement(bool recurse)
{
    const TSizeF parent = GetParentSize();
    const double nw = RichNativeSize.Width, nh = RichNativeSize.Height;
    const double sy = Finite(GetScaleY(), 100), sx = Finite(GetScaleX(), 100);
    // Both scales derive from the parent's height. With a vertical scale of 50 percent, parent
    // height 540 and native height 100 this is 2.7; a horizontal scale of 100 percent then gives
    // ScaleX 100 * 2.7 / 50 = 5.4.
    const double vertical = Finite(sy / 100.0 * parent.Height / nh, 0);
    ScaleY = vertical;
    // A vertical scale near zero would make the division blow up, so a fixed small factor takes
    // its place.
    ScaleX = Finite(std::fabs(sy) < 0.0001 ? sx * vertical * 0.0001 : sx * vertical / sy, 0);
    BuildMatrix();
    const TPointF c = GetCenter();
    const double cx = Finite(c.X, 0), cy = Finite(c.Y, 0);
    // The centre is in percent of the half size. For a native width of 200, centre 0 puts the left
    // edge at -100, centre 100 at -200 and centre -100 at 0.
    RectOrigin = {float(-nw * (cx * 0.005 + 0.5)), float(-nh * (cy * 0.005 + 0.5))};
    UpdateHidden();
    UpdateRedrawFlag();
    if (recurse)
        for (TKovObject* child : FChildren)
            child->CalcPlacement(true);
    Update(false);
}

void TKovRichTextObject::ApplyExtents(bool apply, bool force, bool changed)
{
    TKovObject::ApplyExtents(apply, force, changed);
    // The size on screen may have moved: the next update compares it with the last render.
    if (apply)
        NeedsUpdate = true;
}

void TKovRichTextObject::PrepareResources(TDrawer& drawer)
{
    Update(true);
    TKovObject::PrepareResources(drawer);
}

void TKovRichTextObject::Update(bool synchronous)
{
    // The flag is cleared only after UpdateRender was called. While the slide is surveying or the
    // render size is still unknown it stays set, so a later call catches up.
    if (!NeedsUpdate)
        return;
    if (TKovSlide* slide = RootSlide(); slide && slide->Surveying)
        return;
    if (RenderWidth > 0 && RenderHeight > 0) {
        UpdateRender({RenderWidth, RenderHeight}, {FracX, FracY}, synchronous);
        NeedsUpdate = false;
    }
}

// Native 200 x 100 asked to cover 300 x 100 gives 300 x 150, and asked to cover 100 x 100 gives
// 200 x 100. A native side of 0 or less falls back to the requested side instead of dividing by
// it.
TSizeF TKovRichTextObject::CoverSize(TSizeF native, TSizeF size)
{
    const double nw = native.Width, nh = native.Height;
    const double wFromH = nh <= 0 ? size.Width : size.Height * nw / nh;
    const double hFromW = nw <= 0 ? size.Height : size.Width * nh / nw;
    if (size.Width >= wFromH)
        return {size.Width, float(hFromW)};
    return {float(wFromH), size.Height};
}

void TKovRichTextObject::UpdateRender(TSizeF size, TPointF phase, bool synchronous)
{
    if (Store && !JsonChanged && !SizeChanged && size.Width == LastRenderSize.Width &&
        size.Height == LastRenderSize.Height && phase.X == LastPhase.X && phase.Y == LastPhase.Y)
        return;
    const TSizeF renderSize = CoverSize(RichNativeSize, size);
    if (Store && SizeChanged && !JsonChanged && !synchronous) {
        // The old images shown stretched at the new layout until the new ones arrive.
        Store->Layout(RoundWidth(RichNativeSize.Width));
        DisplaySize = renderSize;
        DisplayPhase = phase;
    }
    // The requested size is remembered, not the covering one, because the early return above
    // compares against the request.
    LastRenderSize = size;
    LastPhase = phase;
    JsonChanged = SizeChanged = false;
    auto task = New<TRichRenderTask>(this, RichNativeSize, RichTextJson, renderSize, phase);
    // The worker is created only once a store exists, so an object that renders just once never
    // starts a thread.
    if (!synchronous && Store && !Renderer) {
        Renderer = New<TRichAsyncRenderer>().Detach();
        if (!Renderer->Start()) {
            // No thread to be had: this object renders in the calling thread.
            TRefObject::Release(Renderer);
            Renderer = nullptr;
            synchronous = true;
        }
    }
    // Without a store there is nothing to show in the meantime, so the first render is done here.
    if (synchronous || !Store) {
        // A render still on its way is older than this one: it must not replace it.
        if (Renderer)
            Renderer->AddTask(this, nullptr);
        RenderTask(task.Get(), nullptr);
        ApplyTask(this, task.Get(), false);
        return;
    }
    // Detach hands the task's reference to the queue.
    Renderer->AddTask(this, task.Detach());
}

void TKovRichTextObject::RenderTask(TRichRenderTask* task, TRichAsyncRenderer* renderer)
{
    TRef<TKovTextStore> store;
    try {
        store = BuildStore(task);
    } catch (const std::exception&) {
        store.Reset();  // a text that cannot be built shows nothing
    }
    if (renderer)
        renderer->Enter();
    // The store is published before its runs are rendered, so that AddTask can reach it and cancel
    // the long part of the work.
    task->Result = store;
    // Covers a caller cleared while the store was being built, when AddTask had no Result to flag.
    if (store && !task->fCaller.load(std::memory_order_acquire))
        store->Cancelled.store(true, std::memory_order_release);
    if (renderer)
        renderer->Leave();
    if (!store)
        return;
    try {
        store->RenderAllRuns();
    } catch (const std::exception&) {
        // Runs rendered so far stay; the others show nothing.
    }
}

TRef<TKovTextStore> TKovRichTextObject::BuildStore(TRichRenderTask* task)
{
    // The object has already dropped this task, so the parsing and layout are skipped.
    if (!task->fCaller.load(std::memory_order_acquire))
        return nullptr;
    auto store = New<TKovTextStore>();
    // The layout stays at native width and the scale brings it to pixels: 1536 rendered over 1024
    // native gives 1.5.
    if (task->NativeSize.Width > 0)
        store->SetScale(double(task->RenderSize.Width) / task->NativeSize.Width);
    store->Phase = task->RenderPhase;
    TRef<TJSONItem> tree = ParseJSONString(task->JsonText.empty() ? std::string_view(kRichTextSample)
                                                                  : std::string_view(task->JsonText));
    // Without a tree the store gets no content but is still returned, so it replaces the one shown
    // before.
    if (tree)
        store->LoadFromJSON(tree.Get(), false);
    store->Layout(RoundWidth(task->NativeSize.Width));
    return store;
}

void TKovRichTextObject::ApplyTask(TKovRichTextObject* object, TRichRenderTask* task, bool notify)
{
    object->DisplaySize = task->RenderSize;
    object->DisplayPhase = task->RenderPhase;
    // A failed build leaves no Result, and the object keeps its previous store, shown at the new
    // display size.
    if (task->Result)
        object->Store = std::move(task->Result);
    // A synchronous render stops here: its task was never queued, so no pending link needs
    // clearing.
    if (!notify)
        return;
    if (object->Renderer) {
        object->Renderer->Enter();
        if (object->PendingTask == task)
            object->PendingTask = nullptr;
        object->Renderer->Leave();
    }
    object->UpdateRedrawFlag();
    if (TKovSlide* slide = object->RootSlide(); slide && slide->OnContentChanged)
        slide->OnContentChanged(slide);
}

void TKovRichTextObject::DrawContent(TDrawer& drawer)
{
    if (!(DisplaySize.Width > 0 && DisplaySize.Height > 0) || !Store)
        return;
    TBitmapDrawParams params;
    params.Premultiplied = 1;  // run images have straight alpha
    // With nested opacity the item is faded as a whole, so fading each run too would apply it
    // twice.
    params.Opacity = HasNestedOpacity() ? 100 : GetOpacity();
    TVec3F c[4];
    GetCorners(c, 0);
    const TVec3F origin = c[0];
    // The axes are the step in the plane for one rendered pixel: an edge 300 long with a display
    // width of 600 gives 0.5. Dividing by DisplaySize is also what stretches old images to a new
    // size.
    const TVec3F ax{(c[1].X - c[0].X) / DisplaySize.Width, (c[1].Y - c[0].Y) / DisplaySize.Width,
                    (c[1].Z - c[0].Z) / DisplaySize.Width};
    const TVec3F ay{(c[3].X - c[0].X) / DisplaySize.Height, (c[3].Y - c[0].Y) / DisplaySize.Height,
                    (c[3].Z - c[0].Z) / DisplaySize.Height};
    const TVec3F plane{origin.X - DisplayPhase.X, origin.Y - DisplayPhase.Y, origin.Z};
    TKovTextStore* store = Store.Get();
    store->ForEachRun([&](TKovTextRun* run, const TRunContext& context, bool&) {
        // A run whose rendering failed or was cancelled can be without an image.
        if (!run->Image)
            return;
        const TPointF p = store->RunPixelOrigin(run, context);
        // The anchor is the image pixel that lands on the plane's origin. With a left extent of 3
        // and a run origin of 40.7 it is 3 - 40 = -37, so image pixel 3 lands at 40. Both parts
        // are whole numbers, which keeps the images on the pixel grid.
        const TPointF anchor{float(std::round(run->LeftExtent) - std::floor(p.X)),
                             float(std::round(run->TopExtent) - std::floor(p.Y))};
        drawer.DrawBitmap(run->Image.Get(), plane, anchor, ax, ay, params);
    });
}

// ---- Registration ----

TKovObject* CreateRichTextObject(TKovObject* owner, TKovObjectProps* props)
{
    auto* obj = new TKovRichTextObject(owner, props);
    AfterConstruction(obj);
    obj->InitDefaults(true);
    return obj;
}

}  // namespace kov
