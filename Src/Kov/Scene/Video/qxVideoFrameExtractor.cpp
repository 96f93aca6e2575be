// qxVideoFrameExtractor - frames decoded ahead per clip.
#include "qxVideoFrameExtractor.h"
#include "GLBuffers.h"
#include "SysBitmap.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxLog.h"
#include "qyExceptions.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>

namespace kov {

// TVideoFrame

TVideoFrame::TVideoFrame(TVideoSource* source)
{
    KOV_ASSERT_MSG(source, "TVideoFrame.Create: no source");
    Params = source->Params;
}

void TVideoFrame::Dispose()
{
    Image.Reset();
    TRefObject::Dispose();
}

TImage* TVideoFrame::GetImage()
{
    return Image.Get();
}

bool TVideoFrame::CaptureFrom(TVideoSource* source)
{
    TRef<TSysBitmap> bitmap;
    if (Image)
        if (auto* kept = dynamic_cast<TSysBitmap*>(Image->GetBitmap()))
            bitmap = TRef<TSysBitmap>::Share(kept);
    Image.Reset();
    if (!bitmap) {
        // Not cleared first: the green covers every pixel. Throws for bad sizes.
        bitmap = CreateSysBitmapForOverwrite(Params.Width, Params.Height, R8G8B8);
        bitmap->FillRect({0, 0, Params.Width, Params.Height}, 0xFF008000);
    }
    const bool ok = source->ReadBitmap(bitmap.Get());
    Image = CreateImageFromBitmap(bitmap.Get(), true, u"");
    return ok;
}

int32_t NextVideoFrameSerial(int32_t serial)
{
    return serial >= std::numeric_limits<int32_t>::max() || serial < 1 ? 1 : serial + 1;
}

// TFrameQueue

TVideoFrame* TFrameQueue::Get(int32_t i) const
{
    if (i < 0 || i >= FCount)
        return nullptr;
    return FItems[size_t((FHead + i) % int32_t(FItems.size()))];
}

void TFrameQueue::Grow()
{
    const int32_t cap = int32_t(FItems.size());
    const int32_t next = cap < 9 ? cap + 4 : cap < 64 ? cap + 16 : cap * 2;
    // Laid out again from index 0.
    std::vector<TVideoFrame*> items(size_t(next), nullptr);
    for (int32_t i = 0; i < FCount; ++i)
        items[size_t(i)] = Get(i);
    FItems.swap(items);
    FHead = 0;
}

void TFrameQueue::Push(TVideoFrame* frame)
{
    KOV_ASSERT_MSG(frame, "TFrameQueue.Push: no frame");
    if (FCount == int32_t(FItems.size()))
        Grow();
    FItems[size_t((FHead + FCount) % int32_t(FItems.size()))] = frame;
    ++FCount;
}

TVideoFrame* TFrameQueue::PopFirst()
{
    return RemoveAt(0);
}

TVideoFrame* TFrameQueue::PopLast()
{
    return RemoveAt(FCount - 1);
}

TVideoFrame* TFrameQueue::RemoveAt(int32_t i)
{
    if (i < 0 || i >= FCount)
        return nullptr;
    const int32_t cap = int32_t(FItems.size());
    TVideoFrame* f = Get(i);
    if (i == 0) {
        FItems[size_t(FHead)] = nullptr;
        FHead = (FHead + 1) % cap;
    } else {
        for (int32_t k = i; k < FCount - 1; ++k)
            FItems[size_t((FHead + k) % cap)] = FItems[size_t((FHead + k + 1) % cap)];
        FItems[size_t((FHead + FCount - 1) % cap)] = nullptr;
    }
    --FCount;
    return f;
}

// TVideoFrameFactory

void TVideoFrameFactory::Dispose()
{
    Collect(true);
    TMonitor::Dispose();
}

TRef<TVideoFrame> TVideoFrameFactory::NewFrame(TVideoSource* source)
{
    return New<TVideoFrame>(source);
}

void TVideoFrameFactory::Register(TVideoFrameExtractor* extractor)
{
    Enter();
    TRefObject::AddRef(extractor);
    FExtractors.push_back(extractor);
    Leave();
}

int32_t TVideoFrameFactory::Unregister(TVideoFrameExtractor* extractor)
{
    Enter();
    int32_t index = -1;
    for (size_t i = FExtractors.size(); i-- > 0;)
        if (FExtractors[i] == extractor) {
            FExtractors.erase(FExtractors.begin() + ptrdiff_t(i));
            index = int32_t(i);
            break;
        }
    Leave();
    return index;
}

int32_t TVideoFrameFactory::ExtractorCount()
{
    Enter();
    const int32_t n = int32_t(FExtractors.size());
    Leave();
    return n;
}

void TVideoFrameFactory::Collect(bool all)
{
    std::vector<TVideoFrameExtractor*> chain;
    Enter();
    if (all)
        for (TVideoFrameExtractor* e : FExtractors)
            e->Terminate();
    for (size_t i = 0; i < FExtractors.size();) {
        TVideoFrameExtractor* e = FExtractors[i];
        // A worker lets go of its extractor just after it has finished: one still holding it
        // waits for the next call, so that the extractor always goes on this thread.
        if (all || (e->Terminated() && e->WaitForMs(0) && e->RefCount() == 1)) {
            FExtractors.erase(FExtractors.begin() + ptrdiff_t(i));
            e->Enter();
            e->FFactory = nullptr;
            e->Leave();
            chain.push_back(e);
        } else {
            ++i;
        }
    }
    Leave();
    // Joining a worker that waits for the renderer while this thread holds it never ends.
    std::optional<TRendererUnlock> unlock;
    if (all && !chain.empty())
        unlock.emplace();
    for (TVideoFrameExtractor* e : chain) {
        if (all) {
            e->WaitFor();
            // The extractor and its frames (made of a 3D factory's screen) go before this
            // returns, not on the worker a moment later. Bounded, in case someone else holds it.
            const auto start = std::chrono::steady_clock::now();
            while (e->RefCount() > 1 &&
                   std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
                std::this_thread::yield();
        }
        Free(e);
    }
}

// TVideoFrameExtractor

TVideoFrameExtractor* TVideoFrameExtractor::CreateExtractor(TVideoFrameFactory* factory,
                                                            TRef<TVideoSource> source,
                                                            double startTime)
{
    if (!source)
        return nullptr;
    auto* e = new TVideoFrameExtractor(factory, std::move(source), startTime);
    AfterConstruction(e);
    // The factory's registry holds the extractor now; the birth reference goes.
    Free(e);
    factory->Collect(false);
    return e;
}

TVideoFrameExtractor::TVideoFrameExtractor(TVideoFrameFactory* factory,
                                           TRef<TVideoSource> source, double startTime)
    : FFactory(factory), FSource(std::move(source))
{
    KOV_ASSERT_MSG(factory, "TVideoFrameExtractor.Create: no factory");
    KOV_ASSERT_MSG(FSource, "TVideoFrameExtractor.Create: no source");
    factory->Register(this);
    for (int32_t i = 0; i < kFrameCount; ++i)
        FFree.Push(factory->NewFrame(FSource.Get()).Detach());
    if (startTime > 0)
        SetTime(startTime);
    Start(TThreadMethod(this, &TVideoFrameExtractor::Execute));
}

void TVideoFrameExtractor::Dispose()
{
    for (TFrameQueue* q : {&FReady, &FDecoded, &FFree})
        while (TVideoFrame* f = q->PopFirst())
            Free(f);
    FSource.Reset();
    if (FFactory) {
        const int32_t index = FFactory->Unregister(this);
        KOV_ASSERT_MSG(index >= 0, "TVideoFrameExtractor.Dispose: not registered");
        FFactory = nullptr;
    }
    TActiveMonitor::Dispose();
}

TVideoFrame* TVideoFrameExtractor::TakeFree()
{
    // The frame freed last: its picture's memory is the likeliest to be in the cache still, so
    // a clip played straight through writes two or three pictures in turn, not all five.
    TVideoFrame* f = FFree.PopLast();
    if (f) {
        f->Serial = FSerial;
        FSerial = NextVideoFrameSerial(FSerial);
        f->Generation = FGeneration;
    }
    return f;
}

void TVideoFrameExtractor::Execute()
{
    TVideoSource* source = FSource.Get();
    bool ok = false;
    double seekTarget = 0, target = 0;
    Enter();
    if (!FSeekPending) {
        // The source's current picture first, before anything is decoded.
        FHand = TakeFree();
        ok = FHand != nullptr;
        if (FHand) {
            FHand->Info = TVideoFrameInfo{0, 0, 0, false};
            FHand->Seek = false;
        }
    }
    Leave();
    while (!Terminated()) {
        TVideoFrame* f = FHand;
        bool atEnd = false;
        if (f && ok) {
            try {
                ok = f->CaptureFrom(source);
            } catch (const TCommonException&) {
                ok = false;  // a picture the bitmaps refuse ends the clip like a failed decode
            }
            if (ok) {
                if (!f->Info.IsLast && !(source->GetDurationMs() > f->Info.NextTimeMs))
                    f->Info.IsLast = true;
                atEnd = f->Info.IsLast;
            }
        }
        if (f && !ok)
            atEnd = true;
        if (Terminated())
            break;
        Enter();
        // A decode that ended while a seek was asked for does not end the new generation.
        if (atEnd && !FSeekPending)
            FEndReached = true;
        if (FHold) {
            if (ok && f && !f->Seek && f->Info.TimeMs <= seekTarget) {
                FFree.Push(FHold);
                f->Seek = true;
            } else {
                FDecoded.Push(FHold);
            }
            FHold = nullptr;
        }
        // Whatever this step changed (a picture published, the end reached) may be what
        // WaitReady waits for.
        bool wake = f != nullptr;
        if (f) {
            if (!ok)
                FFree.Push(f);
            else if (f->Seek && !FEndReached)
                FHold = f;
            else
                FDecoded.Push(f);
            FHand = nullptr;
        }
        if (!Terminated() && (FFree.Empty() || FEndReached)) {
            // The drawing thread frees frames when it takes this picture: wake it first.
            if (wake)
                WakeReadyWaiter();
            wake = false;
            do
                WaitMs(100);
            while (!Terminated() && (FFree.Empty() || FEndReached));
        }
        if (Terminated()) {
            Leave();
            break;
        }
        target = FTime;
        FHand = TakeFree();
        FHand->Seek = FSeekPending;
        if (FSeekPending) {
            if (FHold) {
                FDecoded.Push(FHold);
                FHold = nullptr;
            }
            seekTarget = target;
            FSeekPending = false;
        }
        f = FHand;
        Leave();
        if (wake)
            WakeReadyWaiter();
        ok = f->Seek ? source->GetFrameAtTime(target, f->Info) : source->GetNextFrame(f->Info);
        if (ok)
            f->Info.Index = f->Serial;
    }
    std::vector<TVideoFrame*> dropped;
    Enter();
    while (TVideoFrame* d = FFree.PopFirst())
        dropped.push_back(d);
    if (FHand)
        dropped.push_back(std::exchange(FHand, nullptr));
    if (FHold)
        dropped.push_back(std::exchange(FHold, nullptr));
    Leave();
    for (TVideoFrame* d : dropped)
        Free(d);
}

void TVideoFrameExtractor::SetTime(double t)
{
    Enter();
    bool seek = FReady.Empty() || FSeekPending || FReady.Last()->Generation != FGeneration;
    if (!seek) {
        while (!FDecoded.Empty() && !FDecoded.First()->Seek) {
            TVideoFrame* d = FDecoded.PopFirst();
            FReady.Last()->Info.NextTimeMs = d->Info.TimeMs;
            FReady.Push(d);
        }
        seek = !FDecoded.Empty() || FReady.First()->Info.TimeMs > t ||
               FReady.Last()->Info.NextTimeMs < t;
    }
    FSeekPending = seek;
    if (seek) {
        ++FGeneration;
        FEndReached = false;
        const int32_t keep = FInterpolate && FReady.Count() > 1 && FBlend > 0 ? 2 : 1;
        while (FReady.Count() > keep)
            FFree.Push(FReady.RemoveAt(keep));
    }
    FReadyFlag = false;
    // Still under the monitor: the worker cannot answer the seek before the trim is done.
    Update(t);
    Leave();
}

void TVideoFrameExtractor::UpdateLocked(double t)
{
    const double duration = FSource->GetDurationMs();
    // A time that is no number shows the start.
    FTime = !(t > 0) ? 0 : std::isfinite(duration) && duration < t ? duration : t;
    TVideoFrame* last = FReady.Last();
    while (TVideoFrame* d = FDecoded.PopFirst()) {
        if (!d->Seek && d->Generation != FGeneration) {
            FFree.Push(d);
            continue;
        }
        if (d->Seek) {
            while (TVideoFrame* r = FReady.PopFirst())
                FFree.Push(r);
            last = nullptr;
        }
        if (last)
            last->Info.NextTimeMs = d->Info.TimeMs;
        FReady.Push(d);
        last = d;
    }
    // While a seek is outstanding the pictures kept from before it stay as they are (two of
    // them when they were being blended), whatever the time.
    bool current = false;
    for (int32_t i = 0; i < FReady.Count(); ++i)
        current = current || FReady.Get(i)->Generation == FGeneration;
    for (int32_t i = 0; current && i < FReady.Count() && FReady.Count() > 1;) {
        TVideoFrame* r = FReady.Get(i);
        if (!(r->Info.NextTimeMs > FTime) || r->Generation != FGeneration)
            FFree.Push(FReady.RemoveAt(i));
        else
            ++i;
    }
    if (!FReadyFlag)
        FReadyFlag = FEndReached ||
                     (FFree.Empty() && last && last->Generation == FGeneration);
}

float TVideoFrameExtractor::Update(double t)
{
    Enter();
    UpdateLocked(t);
    const double time = FTime;
    Leave();
    // The ready queue is the drawing thread's own: read without the lock.
    TVideoFrame* first = FReady.First();
    const int32_t id = first ? first->Info.Index : 0;
    const float blend = FInterpolate && FReady.Count() > 1
                            ? float(FSource->GetFramePhase(first->Info.TimeMs,
                                                           first->Info.NextTimeMs, time))
                            : 0.0f;
    FBlend = blend;
    if (id != FLastShownIndex || blend != FLastShownBlend) {
        FLastShownIndex = id;
        FLastShownBlend = blend;
        ++FChangeCount;
    }
    return blend;
}

bool TVideoFrameExtractor::IsReadyLocked()
{
    if (!FDecoded.Empty())
        UpdateLocked(FTime);
    if (!FReadyFlag || FReady.Empty() || FReady.First()->Generation != FGeneration)
        return false;
    return !(FReady.First()->Info.NextTimeMs < FTime) || FEndReached;
}

bool TVideoFrameExtractor::IsReady()
{
    Enter();
    const bool ready = IsReadyLocked();
    Leave();
    return ready;
}

bool TVideoFrameExtractor::WaitReady(int32_t limitMs)
{
    // The worker writes a 3D frame's planes under the renderer lock: waiting for it while
    // holding any level of that lock never ends.
    TRendererUnlock unlock;
    // The flag goes up before the first look, so a picture published after that look wakes
    // the sleep below (the worker reads the flag after leaving the monitor this thread has
    // looked under). The short sleeps only guard a lost wake-up; the limit guards a worker
    // that never delivers (a stalled decoder): the drawing thread then draws what it has and
    // keeps taking input.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    FReadyWaiter.store(true);
    bool ready = false;
    for (;;) {
        std::unique_lock wake(FWakeLock);
        const uint32_t seen = FWakeCount;
        wake.unlock();
        Enter();
        ready = IsReadyLocked();
        const bool done = ready || Terminated() || FEndReached;
        Leave();
        if (done)
            break;
        if (std::chrono::steady_clock::now() >= until) {
            GetLog()->WriteLine(u"Video frame not ready after " + IntToStr(limitMs) + u" ms");
            break;
        }
        wake.lock();
        FWake.wait_for(wake, std::chrono::milliseconds(20), [&] { return FWakeCount != seen; });
    }
    FReadyWaiter.store(false);
    Update(Time());
    return ready;
}

void TVideoFrameExtractor::WakeReadyWaiter()
{
    if (!FReadyWaiter.load())
        return;
    {
        std::lock_guard wake(FWakeLock);
        ++FWakeCount;
    }
    // After letting the lock go: the woken thread takes it at once instead of sleeping on it
    // until this thread has left.
    FWake.notify_one();
}

void TVideoFrameExtractor::Terminate()
{
    TActiveMonitor::Terminate();
    WakeReadyWaiter();
}

void TVideoFrameExtractor::SetInterpolate(bool on)
{
    if (on == FInterpolate)
        return;
    FInterpolate = on;
    Update(Time());
}

void TVideoFrameExtractor::Stop()
{
    Enter();
    Terminate();
    for (TFrameQueue* q : {&FDecoded, &FReady})
        while (TVideoFrame* f = q->PopFirst())
            FFree.Push(f);
    TVideoFrameFactory* factory = FFactory;
    Leave();
    if (factory)
        factory->Collect(false);
}

double TVideoFrameExtractor::Time()
{
    Enter();
    const double t = FTime;
    Leave();
    return t;
}

int32_t TVideoFrameExtractor::Generation()
{
    Enter();
    const int32_t g = FGeneration;
    Leave();
    return g;
}

bool TVideoFrameExtractor::EndReached()
{
    Enter();
    const bool e = FEndReached;
    Leave();
    return e;
}

int32_t TVideoFrameExtractor::FramesAccountedFor()
{
    Enter();
    const int32_t n = FFree.Count() + FDecoded.Count() + FReady.Count() + (FHand ? 1 : 0) +
                      (FHold ? 1 : 0);
    Leave();
    return n;
}

}  // namespace kov
