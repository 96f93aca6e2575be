// SlideRenderer - one slide of a project drawn off screen into a bitmap.
#include "SlideRenderer.h"
#include "KovShowDocument.h"
#include "qxEditorDraw.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxIni.h"
#include "qxKovFileAccessor2.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxKovSlideUtils3.h"
#include "qxKovEffects.h"
#include "qxKovSource2.h"
#include "qxVideoFrameUtils.h"
#include "qyThreads2.h"
#include "qyExceptions.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kov {

namespace {

// Boxes above this side are drawn at it (a thumbnail is never a show frame).
constexpr int32_t kMaxThumbSide = 8192;

class TThumbClock final : public TTiming {
public:
    double GetTime() override { return Time.load(); }
    std::atomic<double> Time{0.0};
};

// The show source over the renderer's private document. Slide sections it lacks are fetched
// through the renderer before the base class looks for them.
class TThumbSource final : public qxKovSource2::TKovSource {
public:
    TThumbSource(TFileAccessorIntf* accessor, TShowModel* model,
                 std::function<void(const UnicodeString&)> ensure)
        : qxKovSource2::TKovSource(accessor, model), FEnsure(std::move(ensure))
    {
    }
    TIniSection* GetSlideSection(int32_t index) override
    {
        if (SlideCount > 0 && index >= 0 && FEnsure)
            FEnsure(u"Slide" + IntToStr(index % SlideCount + 1));
        return qxKovSource2::TKovSource::GetSlideSection(index);
    }

private:
    std::function<void(const UnicodeString&)> FEnsure;
};

// Copies the top-left of a 32-bit B, G, R, A source into a 24- or 32-bit B, G, R (A) bitmap.
bool CopyPixels(const TSysBitmap* source, int32_t x0, int32_t y0, TSysBitmap* dest)
{
    const int32_t dbpp = dest->GetBytesPerPixel();
    if (dbpp != 3 && dbpp != 4)
        return false;
    const int32_t w = std::min(dest->Width(), source->Width() - x0);
    const int32_t h = std::min(dest->Height(), source->Height() - y0);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = source->ScanLine(y0 + y) + size_t(x0) * 4;
        uint8_t* d = dest->ScanLine(y);
        for (int32_t x = 0; x < w; ++x, s += 4, d += dbpp) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (dbpp == 4)
                d[3] = 255;
        }
    }
    return true;
}

}  // namespace

TSize FitSizeToAspect(TSize box, double aspect)
{
    const int32_t bw = box.Width, bh = box.Height;
    if (bw < 1 || bh < 1)
        return {0, 0};
    if (!(aspect > 0) || !std::isfinite(aspect))
        aspect = 4.0 / 3.0;
    int64_t w, h;
    // nearbyint rounds halves to even in the default rounding mode.
    if (aspect > double(bw) / double(bh)) {
        w = bw;
        h = int64_t(std::nearbyint(double(bw) / aspect));
    } else {
        h = bh;
        w = int64_t(std::nearbyint(double(bh) * aspect));
    }
    if (w & 1)
        ++w;
    if (h & 1)
        ++h;
    w = std::min<int64_t>(std::max<int64_t>(w, 8), bw);
    h = std::min<int64_t>(std::max<int64_t>(h, 6), bh);
    return {int32_t(w), int32_t(h)};
}

struct TSlideRenderer::TState {
    TRef<TRendererDevice> Device;
    TRef<TDrawManager> DrawManager;
    // Video clips decode their frame through it; made over the draw manager's screen on the
    // first Prepare, while the device is current.
    TRef<TVideoFrameFactory3D> FrameFactory;
    TRef<TSysBitmap> RenderBitmap;
    TRef<TFileAccessor> Accessor;
    // The private document: copies of "Main", the slide's section and every section fetched
    // for it. Names known to be missing are not asked for twice.
    TRef<TIniFile> Doc;
    TIniSection* Main = nullptr;  // in Doc
    std::set<UnicodeString> Missing;
    TRef<kov::TKovSource> Source;  // a TThumbSource
    TRef<TKovSlideHost> Host;
    TRef<TSlideProducer> Producer;
    TRef<TTiming> Clock;  // a TThumbClock
    std::map<int32_t, TRef<TDrawContainer>> Containers;  // built for the prepared slide
    int32_t SlideIndex = -1;
};

TSlideRenderer::TSlideRenderer(TSectionFunc onGetSection, bool noBorder)
    : NoBorder(noBorder), OnGetSection(std::move(onGetSection)), F(std::make_unique<TState>())
{
    if (T3DEngine* engine = GetEngine3D())
        F->Device = engine->CreateOffscreenDevice(16, 16);
    F->Clock = New<TThumbClock>();
}

void TSlideRenderer::Dispose()
{
    if (F) {
        // Slides before their host and source, the chain before its device.
        F->Containers.clear();
        F->Producer.Reset();
        F->Host.Reset();
        F->Source.Reset();
        F->Doc.Reset();
        F->FrameFactory.Reset();
        F->DrawManager.Reset();
        F->Device.Reset();
        F->RenderBitmap.Reset();
        F.reset();
    }
    TRefObject::Dispose();
}

TSize TSlideRenderer::Prepare(TIniSection* slideSection, TIniSection* mainSection,
                              const TShowTimes& times, bool takeOwnership, int32_t slideIndex,
                              int32_t effectIn, int32_t effectOut, int32_t width, int32_t height,
                              bool useSRGB)
{
    KOV_ASSERT_MSG(slideSection && mainSection, "TSlideRenderer.Prepare: a section is missing");
    KOV_ASSERT_MSG(width >= 1 && height >= 1, "TSlideRenderer.Prepare: empty box");
    KOV_ASSERT_MSG(slideIndex >= 0, "TSlideRenderer.Prepare: negative slide index");
    (void)effectIn;
    (void)effectOut;
    // The sRGB working space is the drawer's own; slides take no display profile here.
    (void)useSRGB;
    TState& s = *F;
    s.Containers.clear();
    s.Producer.Reset();
    s.Host.Reset();
    s.Source.Reset();
    s.Missing.clear();
    s.SlideIndex = -1;

    s.Doc = New<TIniFile>();
    s.Main = s.Doc->ForceSection(u"Main");
    s.Main->Assign(mainSection);
    s.Doc->ForceSection(u"Slide" + IntToStr(slideIndex + 1))->Assign(slideSection);
    if (takeOwnership) {
        Free(slideSection);
        Free(mainSection);
    }

    ScreenSize = ReadShowSize(s.Main);
    const int32_t sw = ScreenSize.Width, sh = ScreenSize.Height;
    const double aspect = double(float(sw) / float(sh));
    const TSize fitted = FitSizeToAspect(
        {std::min(width, kMaxThumbSide), std::min(height, kMaxThumbSide)}, aspect);
    RenderSize = NoBorder ? fitted : TSize{fitted.Width + 2, fitted.Height + 2};
    if (!F->Device)
        throw TCommonException("TSlideRenderer: no offscreen 3D device");
    if (s.Device->GetSize().Width != RenderSize.Width ||
        s.Device->GetSize().Height != RenderSize.Height) {
        s.Device->SetSize(RenderSize.Width, RenderSize.Height);
        ++FResizeCount;
    }

    if (!s.DrawManager) {
        s.DrawManager = New<TDrawManager>();
        s.DrawManager->ReadBack = 1;
    }
    s.DrawManager->UnsharpAmount = float(ReadDoc(s.Main, DocKey::UnsharpAmount));
    for (uint8_t& c : s.DrawManager->BackgroundColor)
        c = 0;
    if (!s.RenderBitmap || s.RenderBitmap->Width() != RenderSize.Width ||
        s.RenderBitmap->Height() != RenderSize.Height)
        s.RenderBitmap = CreateSysBitmap(RenderSize.Width, RenderSize.Height, A8r8g8b8);
    s.DrawManager->ReadBackBitmap = s.RenderBitmap.Get();
    s.DrawManager->SetTarget(s.Device.Get());
    s.DrawManager->RenderSize = RenderSize;
    if (!s.FrameFactory)
        s.FrameFactory = New<TVideoFrameFactory3D>(s.DrawManager->Screen.Get(), true);

    const UnicodeString buttons = ReadDoc(s.Main, DocKey::ButtonsFolder);
    if (!s.Accessor)
        s.Accessor = CreateDiskFileAccessor();
    TState* state = &s;
    auto ensure = [this, state](const UnicodeString& name) -> TIniSection* {
        if (name == u"Main")
            return state->Main;
        // The times are the caller's: the project's "Times" is not fetched.
        if (name == u"Times")
            return nullptr;
        if (TIniSection* have = TIniFile::FindSection(state->Doc.Get(), name))
            return have;
        if (!OnGetSection || state->Missing.count(name))
            return nullptr;
        TIniSection* answer = OnGetSection(name);
        if (!answer) {
            state->Missing.insert(name);
            return nullptr;
        }
        TIniSection* copy = state->Doc->ForceSection(name);
        copy->Assign(answer);
        return copy;
    };
    // Times that run backwards are refused here, as the show source refuses them.
    s.Source = New<TThumbSource>(s.Accessor.Get(), ShowModelWithTimes(s.Doc.Get(), times).Get(),
                                 [ensure](const UnicodeString& name) { ensure(name); });
    TDrawManager* manager = s.DrawManager.Get();
    s.Host = New<TKovSlideHost>(
        s.Accessor.Get(), buttons, [manager] { return manager->GetRenderSize(); },
        [ensure](const UnicodeString& name) -> TIniList* { return ensure(name); }, nullptr);
    s.Host->ResolutionFactor = 1.0;
    s.Host->ScreenSize = ScreenSize;
    s.Host->SlideCount = std::max(1, s.Source->GetSlideCount());
    TVideoFrameFactory3D* factory = s.FrameFactory.Get();
    s.Host->GetFrameFactory = [factory]() -> TRefObject* { return factory; };
    s.Producer = New<TSlideProducer>(s.Source.Get(), true, nullptr, s.Host.Get());
    s.Producer->SetScreenSize(ScreenSize);
    s.Producer->SetViewSize(RenderSize, 100, 100, false);
    s.Producer->CurrentTiming = s.Clock;

    // The slide itself is built now, so that a slide that cannot be built fails here.
    TRef<TDrawContainer> own = s.Producer->CreateContainer(slideIndex);
    if (!own->Item)
        throw TCommonException("TSlideRenderer: slide " + std::to_string(slideIndex + 1) +
                               " could not be built");
    s.Containers[slideIndex] = own;
    s.SlideIndex = slideIndex;
    return NoBorder ? RenderSize : TSize{RenderSize.Width - 2, RenderSize.Height - 2};
}

TDrawManager* TSlideRenderer::GetDrawManager() const
{
    return F ? F->DrawManager.Get() : nullptr;
}

bool TSlideRenderer::DrawThumbnail(TSysBitmap* bitmap)
{
    KOV_ASSERT_MSG(F->SlideIndex >= 0, "TSlideRenderer.DrawThumbnail: no slide prepared");
    const TSlideTiming t = F->Producer->GetTiming(F->SlideIndex);
    // The slide alone: where its transition outlasts it, the show would already show the next
    // slide at that moment, and a thumbnail shows its own slide.
    return DrawSlides(bitmap, std::min(t.OutStart, t.SlideStart + t.InDuration), true);
}

bool TSlideRenderer::DrawAt(TSysBitmap* bitmap, double time)
{
    KOV_ASSERT_MSG(F->SlideIndex >= 0, "TSlideRenderer.DrawAt: no slide prepared");
    return DrawSlides(bitmap, time, false);
}

bool TSlideRenderer::DrawSlides(TSysBitmap* bitmap, double time, bool ownOnly)
{
    TState& s = *F;
    if (!bitmap)
        return false;
    int32_t first = s.SlideIndex, last = s.SlideIndex;
    if (!ownOnly)
        std::tie(first, last) = s.Producer->FindSlidesAt(time);
    std::vector<TDrawContainer*> items;
    for (int32_t i = std::max(first, -1); i <= last && items.size() < 2; ++i) {
        TRef<TDrawContainer>& c = s.Containers[i];
        if (!c)
            c = s.Producer->CreateContainer(i);
        items.push_back(c.Get());
    }
    static_cast<TThumbClock*>(s.Clock.Get())->Time = time;
    s.DrawManager->RenderSize = RenderSize;
    if (!s.DrawManager->Draw(items.data(), int32_t(items.size())))
        return false;
    const int32_t inset = NoBorder ? 0 : 1;
    return CopyPixels(s.RenderBitmap.Get(), inset, inset, bitmap);
}

}  // namespace kov
