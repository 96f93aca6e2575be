// KovFrameServer3 - the render monitor and the frame-server mode.
#include "KovFrameServer3.h"
#include "ExportBackEnd.h"
#include "KovShowModel.h"
#include "ExportProject.h"
#include "KovEncoderJob.h"
#include "KovEncoderQueue.h"
#include "SysSharedMonitor.h"
#include "SysBitmap.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "qxIni.h"
#include "qxLog.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Renders a show frame by frame at a fixed rate into a render pool, in the encoder's own process
// or in a separate one. Open checks its input, derives the frame count and placement, makes the
// frame source and the role's pools, and starts Execute on the worker unless it is a consumer.
// Execute draws through RenderFrame and hands the result to the pool, whose write index decides
// which frame comes next. TakeFrame and TakePlanes read the consumer's end of the same pool.
// Stopping goes in a fixed order: abort the pool, wait for the worker, then release.
int32_t RoundEven(double x)
{
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4.
    return int32_t(std::nearbyint(x));
}

// The largest size of s's aspect inside b, or the smallest covering it.
TSize FitSize(TSize s, TSize b)
{
    // A box narrower than s limits the width: 1920 x 1080 in 1000 x 1000 gives 1000 x 562 (562.5
    // to even).
    if (double(b.Width) / b.Height < double(s.Width) / s.Height)
        return {b.Width, RoundEven(double(s.Height) * b.Width / s.Width)};
    return {RoundEven(double(s.Width) * b.Height / s.Height), b.Height};
}

// The same test as FitSize with the results swapped: 1920 x 1080 over 1000 x 1000 gives 1778 x
// 1000.
TSize CoverSize(TSize s, TSize b)
{
    if (double(b.Width) / b.Height < double(s.Width) / s.Height)
        return {RoundEven(double(s.Width) * b.Height / s.Height), b.Height};
    return {b.Width, RoundEven(double(s.Height) * b.Width / s.Width)};
}

void ServerLog(const UnicodeString& text)
{
    if (TLog* log = GetLog())
        log->WriteLine(text);
}

}  // namespace


int32_t ExportFrameCount(int32_t lengthMs, int32_t num, int32_t den)
{
    if (lengthMs <= 0 || num <= 0 || den <= 0)
        return 0;
    // The product needs 64 bits. 10000 ms at 30000/1001 is 299.7, so 299 frames; a partial last
    // frame is dropped.
    const int64_t n = int64_t(lengthMs) * num / (int64_t(1000) * den);
    return int32_t(std::min<int64_t>(n, INT32_MAX));
}

TShowPlacement ComputeShowPlacement(TSize s, TSize f, TSize p, bool fill)
{
    TShowPlacement r;
    if (f.Width < 1 || f.Height < 1)
        return r;
    // A show that states no size fills the frame.
    if (s.Width < 1 || s.Height < 1)
        s = f;
    const bool picture = p.Width > 0 && p.Height > 0;
    if (!picture && fill) {
        // The target is larger than the frame and the offsets go to zero or below: an 800 x 600
        // show in 1920 x 1080 gives a 1920 x 1440 target drawn from top -180 to 1260.
        const TSize c = CoverSize(s, f);
        r.TargetSize = c;
        const float l = float(f.Width - c.Width) * 0.5f, t = float(f.Height - c.Height) * 0.5f;
        r.DrawRect = {l, t, l + float(c.Width), t + float(c.Height)};
        r.PictureRect = {0, 0, f.Width, f.Height};
    } else if (!picture) {
        // The target holds the picture alone and PictureRect centres it: 800 x 600 in 1920 x 1080
        // gives 1440 x 1080 between x 240 and 1680.
        const TSize c = FitSize(s, f);
        r.TargetSize = c;
        r.DrawRect = {0, 0, float(c.Width), float(c.Height)};
        r.PictureRect = {RoundEven(float(f.Width - c.Width) * 0.5f),
                         RoundEven(float(f.Height - c.Height) * 0.5f),
                         RoundEven(float(f.Width) * 0.5f + float(c.Width) * 0.5f),
                         RoundEven(float(f.Height) * 0.5f + float(c.Height) * 0.5f)};
    } else {
        // The fit is done in picture units, then each axis is scaled to frame pixels on its own,
        // so the pixels need not be square. An 800 x 600 show with picture 1024 x 576 and frame
        // 720 x 576 fits as 768 x 576, which becomes 540 wide, from x 90 to 630. fill plays no
        // part here.
        const TSize c = FitSize(s, p);
        r.TargetSize = f;
        const double a = double(f.Width) * c.Width / p.Width;
        const double b = double(f.Height) * c.Height / p.Height;
        const float l = float((f.Width - a) * 0.5), t = float((f.Height - b) * 0.5);
        r.DrawRect = {l, t, l + float(a), t + float(b)};
        r.PictureRect = {0, 0, f.Width, f.Height};
    }
    return r;
}

// TRenderMonitor

TRenderMonitor::TRenderMonitor() = default;
TRenderMonitor::~TRenderMonitor() = default;

// The abort wakes a worker waiting in the pool, so WaitFor can return. Release comes last because
// Execute uses the pool, source and bitmap until it ends.
void TRenderMonitor::Dispose()
{
    Terminate();
    WaitFor();
    ReleaseResources();
    TActiveMonitor::Dispose();
}

void TRenderMonitor::Terminate()
{
    // The role's pool: the consumer's (the thread role's one pool is both), else the
    // producer's. Not told by the pool name: a consumer learns its name when it opens.
    TRenderPool* pool = FConsumerPool ? FConsumerPool.Get() : FProducerPool.Get();
    // Both pools are empty before Open makes them and after ReleaseResources.
    if (pool)
        pool->Abort();
    TActiveMonitor::Terminate();
}

// The source goes before the show because it was given a bare pointer to it. Opened is dropped
// too, so a later Open would read the project file.
void TRenderMonitor::ReleaseResources()
{
    FProducerPool.Reset();
    FConsumerPool.Reset();
    FFrameBitmap.Reset();
    FSource.Reset();
    FShow.Reset();
    Opened.Reset();
}

// Always returns false, so that Open can record the text, log it and leave in one statement.
bool TRenderMonitor::Fail(const UnicodeString& text)
{
    FErrorText = text;
    ServerLog(u"Frame server: " + text);
    return false;
}

bool TRenderMonitor::Open(const UnicodeString& projectFile, TSize frameSize, TSize pictureSize,
                          int32_t previewSeconds, int32_t fpsNum, int32_t fpsDen,
                          bool interlaced, bool bit2, bool bit1, bool corrRgb, bool fill)
{
    FInterlaced = interlaced;
    if (frameSize.Width < 1 || frameSize.Height < 1 || frameSize.Width > kMaxPoolSide ||
        frameSize.Height > kMaxPoolSide)
        return Fail(u"the frame size " + IntToStr(frameSize.Width) + u" x " +
                    IntToStr(frameSize.Height) + u" is outside 1.." + IntToStr(kMaxPoolSide));
    if (fpsNum <= 0 || fpsDen <= 0)
        return Fail(u"the frame rate " + IntToStr(fpsNum) + u"/" + IntToStr(fpsDen) +
                    u" is not a positive rate");
    try {
        FShow = Opened ? Opened : OpenExportProject(projectFile);
    } catch (const TCommonException& e) {
        return Fail(e.Message());
    }
    const TSize showSize = FShow->Size;
    // The length of the slides the player plays: never past the show's last one.
    FShowLength = FShow->Times.Length();
    // Compared in 64 bits because the seconds may be large; once below FShowLength, the 32-bit
    // product cannot overflow. A 10 s preview of a 60 s show gives 10000 ms.
    if (previewSeconds > 0 && int64_t(previewSeconds) * 1000 < FShowLength)
        FShowLength = previewSeconds * 1000;
    FFpsNum = fpsNum;
    FFpsDen = fpsDen;
    FFrameRate = double(fpsNum) / fpsDen;
    FFrameCount = ExportFrameCount(FShowLength, fpsNum, fpsDen);
    FFrameBitmap = CreateSysBitmapOfSize(frameSize, R8G8B8);
    FPlacement = ComputeShowPlacement(showSize, frameSize, pictureSize, fill);

    // Must be worked out before PoolName is filled in below, since the empty name is what marks
    // the consumer.
    const bool consumer = IsProcess && PoolName.empty();
    if (!ExportBackEnd().CreateFrameSource)
        return Fail(u"no renderer is installed to draw the show");
    TFrameSourceParams params;
    params.Show = FShow.Get();
    params.ProjectFile = projectFile;
    params.TargetSize = FPlacement.TargetSize;
    params.DrawRect = FPlacement.DrawRect;
    params.Interlaced = interlaced;
    params.Bit2 = bit2;
    params.Bit1 = bit1;
    params.CorrRgb = corrRgb;
    params.PoolOutput = !consumer;
    params.Fill = fill;
    FSource = ExportBackEnd().CreateFrameSource(params);
    if (!FSource)
        return Fail(u"the renderer could not be set up for \"" + projectFile + u"\"");

    const TRect whole{0, 0, frameSize.Width, frameSize.Height};
    const TRect& picture = FPlacement.PictureRect;
    // Planes carry no picture rectangle, so the picture must cover the frame exactly; even sides
    // are needed because one chroma sample serves 2 x 2 pixels. A show with borders travels as
    // bitmaps.
    FPlanes = WantPlanes && !IsProcess && frameSize.Width % 2 == 0 &&
              frameSize.Height % 2 == 0 && FPlacement.TargetSize.Width == frameSize.Width &&
              FPlacement.TargetSize.Height == frameSize.Height && picture.Left == whole.Left &&
              picture.Top == whole.Top && picture.Right == whole.Right &&
              picture.Bottom == whole.Bottom && FSource->CanRenderPlanes();
    if (consumer) {
        auto pool = New<TSharedRenderPool>(u"", frameSize, kRenderPoolSlots);
        if (!pool->Monitor())
            return Fail(u"the shared render pool could not be created");
        // The pool names itself; the owner passes this name on to the rendering process. No worker
        // starts in this role.
        PoolName = pool->Name();
        FConsumerPool = pool;
        return true;
    }
    if (IsProcess) {
        auto pool = New<TSharedRenderPool>(PoolName, frameSize, kRenderPoolSlots);
        if (!pool->Monitor())
            return Fail(u"the shared render pool \"" + PoolName + u"\" could not be opened");
        FProducerPool = pool;
    } else {
        // Planes frames fill the whole frame: their slots need no black under them.
        auto pool = New<TThreadRenderPool>(frameSize, kRenderPoolSlots, !FPlanes);
        if (pool->SlotCount() == 0)
            return Fail(u"the render pool could not be allocated");
        // One pool sits in both references, so Terminate reaches it through either.
        FProducerPool = pool;
        FConsumerPool = pool;
    }
    // Started last: Execute reads the source, pool, placement and frame count without a lock.
    if (!Start(TThreadMethod(this, &TRenderMonitor::Execute)))
        return Fail(u"the render thread could not start");
    return true;
}

bool TRenderMonitor::TakeFrame(int32_t index, TSysBitmap* dest)
{
    return !FPlanes && FConsumerPool && FConsumerPool->TakeFrame(index, dest);
}

bool TRenderMonitor::TakePlanes(int32_t index, uint8_t* const dest[3],
                                const int32_t destStride[3])
{
    return FPlanes && FConsumerPool && FConsumerPool->TakePlanes(index, dest, destStride);
}

bool TRenderMonitor::RenderFrame(int32_t index)
{
    const double step = 1000.0 * FFpsDen / FFpsNum;
    const double len = FShowLength;
    // Frame i starts at i steps of milliseconds: at 25 fps the step is 40, so frame 10 is at 400
    // and its second field at 420. The clamp keeps a value rounded up by the float conversion
    // inside the show.
    const double t1 = std::clamp(double(float(index * step)), 0.0, len);
    const double t2 = FInterlaced ? std::clamp(double(float((index + 0.5) * step)), 0.0, len) : 0.0;
    bool ok = false;
    try {
        // FFramePlanes points into the source's memory, so Execute must hand it to the pool before
        // the next render.
        ok = FPlanes ? FSource->RenderPlanes(t1, t2, FFramePlanes)
                     : FSource->Render(t1, t2, FFrameBitmap.Get());
    } catch (const TCommonException& e) {
        ServerLog(u"Render Fail at Idx " + IntToStr(index) + u": " + e.Message());
        return false;
    }
    if (!ok)
        ServerLog(u"Render Fail at Idx " + IntToStr(index));
    return ok;
}

void TRenderMonitor::Execute()
{
    TRenderPool* pool = FProducerPool.Get();
    Enter();
    FFrameIndex = 0;
    Leave();
    int32_t tries = 0;
    bool completed = false;
    for (;;) {
        if (Terminated() || pool->IsAborted())
            break;
        Enter();
        int32_t i = FFrameIndex;
        Leave();
        // The only way to completed; an abort or a failed frame leaves it false. A show of zero
        // frames completes at once.
        if (i >= FFrameCount) {
            completed = true;
            break;
        }
        const bool rendered = RenderFrame(i);
        // SyncWriteIndex may change synced; when it returns false, synced is the index to render
        // next and the frame just drawn is dropped.
        int32_t synced = i;
        if (rendered && pool->SyncWriteIndex(synced)) {
            tries = 0;
            if (FPlanes ? !pool->PutPlanes(FFramePlanes)
                        : !pool->PutFrame(FFrameBitmap.Get(), FPlacement.PictureRect))
                break;
            Enter();
            // The next index comes from the pool, not from i + 1, so the pool alone holds the
            // position.
            FFrameIndex = pool->WriteIndex();
            Leave();
            continue;
        }
        if (!rendered) {
            // A frame that never renders must not hold the export for ever.
            if (++tries >= kMaxRenderTries) {
                ServerLog(u"Frame " + IntToStr(i) + u" did not render after " +
                          IntToStr(kMaxRenderTries) + u" tries");
                // Set before the abort, so a consumer woken by it already sees RenderFailed.
                FRenderFailed.store(true, std::memory_order_release);
                pool->Abort();
                break;
            }
            continue;
        }
        // A seek of the consumer moved the write index: render that frame instead.
        tries = 0;
        ServerLog(u" Jump " + IntToStr(synced) + u" " + IntToStr(FFrameCount - 1));
        Enter();
        FFrameIndex = synced;
        Leave();
    }
    // Stored before OnStatus runs, so the handler can rely on Completed.
    FCompleted.store(completed, std::memory_order_release);
    if (OnStatus)
        OnStatus(this, completed);
}

TRef<TRenderMonitor> StartFrameServer(const UnicodeString& text)
{
    const TFrameServerParams p = ParseFrameServerString(text);
    auto m = New<TRenderMonitor>();
    m->IsProcess = true;
    m->PoolName = p.PoolName;
    // With an empty name Open would take the consumer role and return without rendering.
    if (p.PoolName.empty()) {
        ServerLog(u"Frame server: the string names no render pool");
        return {};
    }
    if (!m->Open(p.Project, p.FrameSize, p.PictureSize, p.PreviewSeconds, p.FpsNum, p.FpsDen,
                 p.Flags & fsInterlaced, p.Flags & fsBit2, p.Flags & fsBit1, p.Flags & fsCorrRgb,
                 p.Flags & fsFill)) {
        // A failed Open may already hold the show, bitmap or source.
        m->ReleaseResources();
        return {};
    }
    return m;
}

int32_t RunFrameServerMode(const UnicodeString& text)
{
    CleanDeadSharedMonitors();
    TRef<TRenderMonitor> m = StartFrameServer(text);
    if (!m)
        return 1;
    m->WaitFor();
    // Read only after WaitFor, as the flag stays false while the loop runs. A server that never
    // opened and one that stopped early both return 1.
    const bool completed = m->Completed();
    m->ReleaseResources();
    return completed ? 0 : 1;
}

}  // namespace kov
