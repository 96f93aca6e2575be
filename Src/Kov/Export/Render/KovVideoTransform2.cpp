// KovVideoTransform2 - the show drawn frame by frame off screen for the export.
#include "KovVideoTransform2.h"
#include "KovDocShowKeys.h"
#include "ExportBackEnd.h"
#include "KovShowDocument.h"
#include "DrawManager3D3.h"
#include "KovDrawProxy3.h"
#include "KovRootItem.h"
#include "KovThirdSlide3.h"
#include "qxKovSlide.h"
#include "qxKovSlideUtils3.h"
#include "qxKovSource2.h"
#include "qxKovTimings2.h"
#include "qxVideoFrameUtils.h"
#include "SysBitmap.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "qxBitUtils.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxLog.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace kov {

namespace {

// The slides the export keeps built: the one on screen and the one coming in.
constexpr int32_t kTransformCacheSlides = 2;

void TransformLog(const UnicodeString& text)
{
    if (TLog* log = GetLog())
        log->WriteLine(u"Video transform: " + text);
}

}  // namespace

struct TKovVideoTransform::TState {
    bool Interlaced = false, LineFilter = false, FirstFieldOdd = false, SdColour = false;
    bool PoolOutput = false;
    TSize TargetSize{0, 0};
    TRef<TDrawProxy> DrawProxy;
    TRef<TRootItem> Root;
    TRef<qxKovSource2::TKovSource> Source;
    TRef<TSlideProducer> Producer;
    TRef<TSlideCache> SlideCache;
    TRef<qxKovTimings2::TTiming> Timing;
    TRef<TThirdSlide> Overlay;
    // Video clips on the slides decode into pictures of the offscreen device.
    TRef<TVideoFrameFactory3D> FrameFactory;
    TIniFile* Ini = nullptr;
    TDrawView Viewport;
    bool LastSecondField = false;
    bool LastResult = false;
    bool LastPlanes = false;  // the last frame went into Planes
    // The planes' read-back: rows of Y, then rows of a Cb and a Cr row (the wrapper's layout).
    std::vector<uint8_t> PlanesBytes;
    TRef<TSysBitmap> Planes;
    int32_t Draws = 0;
    UnicodeString ErrorText;

    TDeviceWrapper* Wrapper() const { return DrawProxy ? DrawProxy->Wrapper() : nullptr; }
    T3DDrawer* Drawer() const { return Wrapper() ? Wrapper()->Drawer : nullptr; }
};

TKovVideoTransform::TKovVideoTransform(bool interlaced, bool lineFilter, bool firstFieldOdd,
                                       bool sdColour, bool poolOutput)
    : F(new TState)
{
    F->Interlaced = interlaced;
    F->LineFilter = lineFilter;
    F->FirstFieldOdd = firstFieldOdd;
    F->SdColour = sdColour;
    F->PoolOutput = poolOutput;
    F->DrawProxy = TRef<TDrawProxy>::Adopt(CreateDrawProxy());
    F->Root = New<TRootItem>(true);
}

TKovVideoTransform::~TKovVideoTransform() = default;

void TKovVideoTransform::Dispose()
{
    if (F) {
        Close();
        F->Root.Reset();
        F->DrawProxy.Reset();
        delete F;
        F = nullptr;
    }
    TVideoFrameSource::Dispose();
}

const UnicodeString& TKovVideoTransform::ErrorText() const { return F->ErrorText; }
int32_t TKovVideoTransform::DrawCount() const { return F->Draws; }
int32_t TKovVideoTransform::BlurFrames() const { return F->Root->BlurFrames; }

void TKovVideoTransform::Close()
{
    if (F->SlideCache) {
        F->SlideCache->OnAdd = nullptr;
        F->SlideCache->Clear();
    }
    // The root links the cache's slides and the overlay without a count: it lets go first.
    F->Root->Reset();
    F->Root->PrevSlides.clear();
    F->Overlay.Reset();
    F->SlideCache.Reset();
    F->Producer.Reset();
    // After the slides, whose clips hold its pictures; before the device.
    F->FrameFactory.Reset();
    F->Timing.Reset();
    F->Source.Reset();
    F->Ini = nullptr;
}

bool TKovVideoTransform::Open(TFileAccessorIntf* accessor, TShowModel* show, bool fill,
                              TSize targetSize, const TRectF& drawRect)
{
    Close();
    F->ErrorText.clear();
    if (!accessor || !show) {
        F->ErrorText = u"no project or file access to draw from";
        return false;
    }
    if (!F->DrawProxy) {
        F->ErrorText = u"no offscreen renderer is installed";
        return false;
    }
    TIniFile* ini = show->Doc.Get();
    // The exported show never repeats: its end is the video's end.
    try {
        F->Source = New<qxKovSource2::TKovSource>(accessor, show, AsExported(show->Options));
    } catch (const TCommonException& e) {
        F->ErrorText = e.Message();
        return false;
    }
    // Random transitions depend on the slide index only: two exports of a show are alike.
    F->Source->Deterministic.store(true, std::memory_order_release);
    // Render mode: video clips wait for their exact frame instead of showing the latest.
    F->Producer = New<TSlideProducer>(F->Source.Get(), true);
    F->Timing = New<qxKovTimings2::TTiming>();
    F->Producer->CurrentTiming = F->Timing;
    F->SlideCache = New<TSlideCache>(F->Producer.Get(), kTransformCacheSlides);
    F->SlideCache->OnAdd = [state = F](TSlideCache*, TDrawContainer* c) {
        // Pictures are loaded and uploaded before the slide is drawn, so the first frame of a
        // slide shows it whole.
        if (c && c->Item && state->Drawer() && state->Drawer()->IsActive())
            c->Item->PrepareResources(*state->Drawer());
    };
    F->TargetSize = targetSize;
    F->Ini = ini;
    F->Producer->SetViewSize(targetSize, 100.0f, 100.0f, fill);

    TShowOverlayParams o;
    o.FileAccessor = accessor;
    o.Ini = ini;
    o.Options = &F->Source->Options;
    o.Duration = 0;
    o.Volume = 0;
    o.WindowSize = {0, 0};
    o.NoPanel = true;
    o.PlainOverlay = false;
    o.RootItem = F->Root.Get();
    o.DisplayProfile = F->Producer->Host ? F->Producer->Host->DisplayProfile.Get() : nullptr;
    // The overlay's fades run on show time, so that every export of a show is the same.
    o.Clock = [timing = F->Timing]() {
        return uint32_t(std::max(0.0, std::min(timing->GetTime(), 4.0e9)));
    };
    F->Overlay = CreateShowOverlay(o);

    TRootItem& root = *F->Root;
    root.HiderColor[0] = F->Source->HiderColor[0];
    root.HiderColor[1] = F->Source->HiderColor[1];
    root.HiderColor[2] = F->Source->HiderColor[2];
    root.UnsharpAmount = F->Source->UnsharpAmount;
    // Two fields a frame leave no room for sub-frames.
    const int32_t blur =
        F->Interlaced ? 0 : std::min(ReadDoc(ini, DocKey::MotionBlurFrames), kMaxBlurFrames);
    root.BlurFrames = blur;
    root.BlurFramesPow2 = double(NextPowerOfTwo(uint32_t(std::max(blur, 1))));
    root.BlurSpan = ReadDoc(ini, DocKey::MotionBlurFade);

    TDrawView& v = F->Viewport;
    v = {};
    v.PixelRect = {0, 0, targetSize.Width, targetSize.Height};
    v.Visible = drawRect;
    v.SceneSize = {drawRect.Right - drawRect.Left, drawRect.Bottom - drawRect.Top};
    root.View = v;
    if (!SetupTarget()) {
        F->ErrorText = u"no offscreen device of " + IntToStr(targetSize.Width) + u" x " +
                       IntToStr(targetSize.Height) + u" could be made";
        return false;
    }
    // The device is current on this thread now, which the factory's shaders need; slides are
    // built later, at the first frame.
    F->FrameFactory = New<TVideoFrameFactory3D>(F->Drawer()->Screen(), true);
    if (F->Producer->Host)
        F->Producer->Host->GetFrameFactory = [factory = F->FrameFactory.Get()]() -> TRefObject* {
            return factory;
        };
    return true;
}

bool TKovVideoTransform::SetupTarget()
{
    TDeviceWrapper* w = F->Wrapper();
    if (!w)
        return false;
    const TRect rect{0, 0, F->TargetSize.Width, F->TargetSize.Height};
    if (F->DrawProxy->NeedsResize(rect)) {
        F->DrawProxy->Resize(rect, F->Viewport);
        // The frame-server switches in order: line filter, first field odd, YCbCr for the
        // pool, limited-range colour.
        w->Setup(F->TargetSize, F->Interlaced, F->LineFilter, F->FirstFieldOdd, F->PoolOutput,
                 F->SdColour);
    }
    SetOffscreen(w, true);
    return w->Ready && w->Drawer && w->Drawer->IsActive();
}

bool TKovVideoTransform::SetTime(double t)
{
    F->Timing->SetTime(t);
    TSlideCache& cache = *F->SlideCache;
    const TDrawContainer* first = cache.Get(0);
    const TDrawContainer* second = cache.Get(cache.Count - 1);
    if (!first || t < first->Window.SlideStart || t >= GetTimingOutEnd(second->Window))
        cache.Update(t);
    if (F->Overlay)
        F->Overlay->Update(t);
    TDrawContainer* items[kSlideCacheCapacity] = {};
    const int32_t n = std::min(cache.Count, kSlideCacheCapacity);
    for (int32_t i = 0; i < n; ++i)
        items[i] = cache.Get(i);
    return F->Root->SetSlides(items, n, F->Overlay.Get(), true);
}

bool TKovVideoTransform::DrawAt(double t)
{
    try {
        F->Timing->SetTime(t);
        ++F->Draws;
        if (F->DrawProxy->Draw(F->Root.Get()))
            return true;
        // A lost or resized device: set the target up again, once.
        if (!SetupTarget())
            return false;
        return F->DrawProxy->Draw(F->Root.Get());
    } catch (const TCommonException& e) {
        TransformLog(u"draw at " + FloatToStrTrim(t, 1) + u" ms failed: " + e.Message());
        return false;
    }
}

bool TKovVideoTransform::Render(double t1, double t2, TSysBitmap* bitmap)
{
    KOV_ASSERT_MSG(bitmap != nullptr, "TKovVideoTransform.Render without a bitmap");
    KOV_ASSERT_MSG(bitmap->PixelFormat() == R8G8B8,
                   "TKovVideoTransform.Render: the bitmap is not R8G8B8");
    if (!F->SlideCache)
        return false;
    TDeviceWrapper* w = F->Wrapper();
    w->Target = bitmap;
    w->PlanesTarget = nullptr;
    return RenderFrame(t1, t2, false);
}

bool TKovVideoTransform::CanRenderPlanes()
{
    const TDeviceWrapper* w = F->Wrapper();
    return F->PoolOutput && !F->Interlaced && !F->LineFilter && w &&
           w->PlanesSize().Width > 0 && w->FrameSize.Width == F->TargetSize.Width &&
           w->FrameSize.Height == F->TargetSize.Height;
}

bool TKovVideoTransform::RenderPlanes(double t1, double t2, TFramePlanes& planes)
{
    if (!F->SlideCache || !CanRenderPlanes())
        return false;
    TDeviceWrapper* w = F->Wrapper();
    const TSize size = w->PlanesSize();
    if (!F->Planes || F->Planes->Width() != size.Width || F->Planes->Height() != size.Height) {
        const int32_t row = size.Width * 4;
        F->PlanesBytes.assign(size_t(row) * size_t(size.Height), 0);
        TScanLines rows(size_t(size.Height));
        for (int32_t r = 0; r < size.Height; ++r)
            rows[size_t(r)] = F->PlanesBytes.data() + size_t(r) * size_t(row);
        F->Planes = New<TSysBitmap>(size, A8R8G8B8, std::move(rows), row);
        F->LastResult = false;
    }
    w->Target = nullptr;
    w->PlanesTarget = F->Planes.Get();
    const bool ok = RenderFrame(t1, t2, true);
    w->PlanesTarget = nullptr;
    const int32_t stride = size.Width * 4;
    uint8_t* chroma = F->PlanesBytes.data() + size_t(F->TargetSize.Height) * size_t(stride);
    planes.Data[0] = F->PlanesBytes.data();
    planes.Data[1] = chroma;
    planes.Data[2] = chroma + stride / 2;
    planes.Stride[0] = planes.Stride[1] = planes.Stride[2] = stride;
    return ok;
}

bool TKovVideoTransform::RenderFrame(double t1, double t2, bool planes)
{
    TDeviceWrapper* w = F->Wrapper();
    // The other form's memory does not hold the last frame.
    if (planes != F->LastPlanes)
        F->LastResult = false;
    F->LastPlanes = planes;
    w->Field = F->Interlaced ? 1 : 0;
    bool changed1 = false, changed2 = false, result = false;
    try {
        F->SlideCache->Update(t1);
        if (SetTime(t1))
            changed1 = F->Root->IsChanged() || F->Root->BlurFrames > 1 || !F->LastResult;
        if (changed1)
            result = DrawAt(t1);
        if (F->Interlaced && SetTime(t2))
            changed2 = F->Root->IsChanged();
        if (!changed1 && !changed2 && !F->LastSecondField) {
            // Nothing moved: the bitmap keeps the previous frame.
            result = true;
        } else if (F->Interlaced) {
            if (!changed1) {
                SetTime(t1);
                DrawAt(t1);
            }
            SetTime(t2);
            w->Field = 2;
            result = DrawAt(t2);
        }
    } catch (const TCommonException& e) {
        TransformLog(u"frame at " + FloatToStrTrim(t1, 1) + u" ms failed: " + e.Message());
        result = false;
    }
    w->Target = nullptr;
    F->LastSecondField = changed2;
    F->LastResult = result;
    return result;
}

TRef<TVideoFrameSource> CreateVideoTransform(const TFrameSourceParams& p)
{
    TRef<TFileAccessorIntf> accessor = GetFileAccessor();
    auto t = New<TKovVideoTransform>(p.Interlaced, p.Bit2, p.Bit1, p.CorrRgb, p.PoolOutput);
    if (!t->Open(accessor.Get(), p.Show, p.Fill, p.TargetSize, p.DrawRect)) {
        TransformLog(u"\"" + p.ProjectFile + u"\" cannot be drawn: " + t->ErrorText());
        return {};
    }
    return t;
}

namespace {

void InitVideoTransformModule() { ExportBackEnd().CreateFrameSource = &CreateVideoTransform; }
void FinishVideoTransformModule() { ExportBackEnd().CreateFrameSource = nullptr; }

constexpr TModuleStep kExportRenderSteps[] = {
    {"KovVideoTransform2", &InitVideoTransformModule, &FinishVideoTransformModule},
};

}  // namespace

std::span<const TModuleStep> ExportRenderModuleSteps() { return kExportRenderSteps; }

}  // namespace kov
