// EngineRealParts - adapters from the scene's slide loader, root item and the show overlay to
// the engine's faces.
#include "EngineRealParts.h"
#include "DrawManager3D3.h"
#include "KovRootItem.h"
#include "KovThirdSlide3.h"
#include "KovViewPort.h"
#include "qxKovSlideLoader2.h"
#include "qxVideoFrameExtractor.h"
#include <algorithm>
#include <atomic>
#include <memory>

namespace kov {

namespace {

// ---- slide loader ----

// What the loader's hand-over calls reach: it outlives the adapter when a set is still on its
// way, so a closed loader hands nothing to the engine.
struct TLoaderLink {
    std::atomic<bool> Closed{false};
    std::function<void(TEngineSlideLoader*, TEngineSlideSet*)> SlidesLoaded;
    TEngineSlideLoader* Face = nullptr;
};

class TRealSlideLoader final : public TEngineSlideLoader {
public:
    explicit TRealSlideLoader(const TEngineLoaderParams& p) : FLink(std::make_shared<TLoaderLink>())
    {
        FLink->SlidesLoaded = p.SlidesLoaded;
        FLink->Face = this;
        // Every slide the worker builds passes the host's hook, then gets its resources ready.
        std::function<void(TKovSlide*)> hook = p.SlideHook, prepare = p.PrepareSlide;
        TSlideCache::TAddEvent onAdd;
        if (hook || prepare)
            onAdd = [hook, prepare](TSlideCache*, TDrawContainer* c) {
                if (!c || !c->Item)
                    return;
                if (hook)
                    hook(c->Item.Get());
                if (prepare)
                    prepare(c->Item.Get());
            };
        std::shared_ptr<TLoaderLink> link = FLink;
        auto onLoaded = [link](TKovSlideLoader*, TSlidesCache* set) {
            if (link->Closed || !link->SlidesLoaded || !set)
                return;
            TRef<TEngineSlideSet> out = New<TEngineSlideSet>();
            out->Owner = link->Face;
            for (int32_t i = 0; i < set->Count && out->Count() < TEngineSlideSet::kCapacity; ++i) {
                TRef<TDrawContainer> c = set->Take(i);
                if (!c)
                    continue;
                TEngineSlideEntry e;
                e.Slide = c->Item.Get();
                e.Start = c->Window.SlideStart;
                e.End = c->Window.OutStart;
                e.TransitionIn = c->Window.InDuration;
                e.TransitionOut = c->Window.OutDuration;
                e.Number = c->Index;
                e.Holder = TRef<TRefObject>(std::move(c));
                out->Add(std::move(e));
            }
            link->SlidesLoaded(link->Face, out.Get());
        };
        TKovSlideHost::TFrameFactoryFunc frames;
        if (p.GetFrameFactory)
            frames = [get = p.GetFrameFactory]() -> TRefObject* { return get(); };
        FLoader = New<TKovSlideLoader>(p.Source, p.DrawController, std::move(onAdd),
                                       std::move(onLoaded), p.StartMs,
                                       std::clamp(p.Capacity, 1, kSlideCacheCapacity),
                                       p.GetEffectResource, std::move(frames), p.Cover);
        FShowSource = TRef<TKovSource>::Share(p.Source);
    }

    void Dispose() override
    {
        FLink->Closed = true;
        if (FLoader) {
            FLoader->Terminate();
            FLoader->WaitFor();
        }
        FLoader.Reset();
        FDialogs.Reset();
        FShowSource.Reset();
        TEngineSlideLoader::Dispose();
    }

    void SetShowTime(double ms) override { FLoader->Timing->SetTime(ms); }
    double GetShowTime() override { return FLoader->Timing->GetTime(); }
    void SetHeldAtEnd(bool held) override { FLoader->Timing->SetHeldAtEnd(held); }
    void SetStanding(bool standing) override { FLoader->Standing.store(standing); }
    int32_t NeededCount() override { return FLoader->NeededCount; }
    void Terminate() override
    {
        FLink->Closed = true;
        FLoader->Terminate();
    }
    TRef<TKovSlide> CreateDialogSlide(const UnicodeString& name) override
    {
        // The loader's producer builds on its worker; dialogs get a producer of their own on
        // the main thread. It stays as long as the loader: the slides link its host.
        if (!FDialogs)
            FDialogs = New<TSlideProducer>(FShowSource.Get(), false);
        // Dialogs are sized and scaled like the slides: for the view the loader's producer
        // last fitted (without it a dialog's frame is the producer's minimum, a speck).
        FDialogs->SetViewSize(FLoader->Producer->GetViewSize(), 100.0f, 100.0f,
                              FLoader->Producer->IsCover());
        return FDialogs->CreateDialogSlide(name);
    }
    TRectF FitShow(TSize view) override
    {
        const TRect r = FLoader->Producer->SlideRectFor(view);
        return {float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
    }
    TSizeF ShowSize() override
    {
        TSizeF s{0, 0};
        if (FLoader->Producer->GetSlideSizePercent(s))
            return s;
        const TSize screen = FLoader->Producer->ScreenSize;
        return {float(screen.Width), float(screen.Height)};
    }

private:
    std::shared_ptr<TLoaderLink> FLink;
    TRef<TKovSlideLoader> FLoader;
    TRef<TKovSource> FShowSource;
    TRef<TSlideProducer> FDialogs;
};

// ---- root ----

class TRealRoot final : public TEngineRoot {
public:
    TRealRoot() : FRoot(New<TRootItem>(true)) {}
    void Dispose() override
    {
        FRoot.Reset();
        TEngineRoot::Dispose();
    }
    TDrawItem* Item() override { return FRoot.Get(); }
    void SetView(const TDrawView& view) override { FRoot->View = view; }
    bool SetSlides(TEngineSlideSet* set, TDrawItem* overlay, bool running) override
    {
        TDrawContainer* containers[TEngineSlideSet::kCapacity] = {};
        int32_t n = 0;
        for (int32_t i = 0; set && i < set->Count() && n < TEngineSlideSet::kCapacity; ++i)
            if (auto* c = dynamic_cast<TDrawContainer*>(set->Get(i)->Holder.Get()))
                containers[n++] = c;
        return FRoot->SetSlides(containers, n, overlay, running);
    }
    void SetTimeOffset(double ms) override { FRoot->TimeOffset = ms; }
    void SetHiderColor(uint32_t rgb) override
    {
        FRoot->HiderColor[0] = uint8_t(rgb >> 16);
        FRoot->HiderColor[1] = uint8_t(rgb >> 8);
        FRoot->HiderColor[2] = uint8_t(rgb);
    }
    void SetUnsharpAmount(float percent) override { FRoot->UnsharpAmount = percent; }

private:
    TRef<TRootItem> FRoot;
};

// ---- overlay ----

class TRealOverlay final : public TEngineOverlay {
public:
    explicit TRealOverlay(TRef<TThirdSlide> overlay) : FOverlay(std::move(overlay)) {}
    void Dispose() override
    {
        FOverlay.Reset();
        TEngineOverlay::Dispose();
    }
    TDrawItem* Item() override { return FOverlay.Get(); }
    void Update(double showTime) override { FOverlay->Update(showTime); }
    bool IsModal() override { return FOverlay->IsModal(); }
    void MouseEvent(uint8_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind,
                    TKovActionInfo& action, TKovObject*& hit, bool& handled) override
    {
        FOverlay->MouseEvent(shift, x, y, button, kind, action, hit, handled);
    }
    int32_t GetCursorState() override { return FOverlay->GetCursorState(); }
    void ShowDialog(TRef<TKovSlide> dialog) override
    {
        if (dialog)
            FOverlay->ShowDialog(dialog.Detach());
    }
    bool HasDialog() override { return FOverlay->TopDialog() != nullptr; }
    void StartClosingDialog(int32_t index) override { FOverlay->StartClosingDialog(index); }
    void CloseDialogsForNavigation() override { FOverlay->CloseDialogsForNavigation(); }
    void SetHidePanel(bool hide) override { FOverlay->HidePanel = hide ? 1 : 0; }
    void SetWindowSize(TSize size) override { FOverlay->SetWindowSize(size); }

private:
    TRef<TThirdSlide> FOverlay;
};

void DrawMaskedScene(TDrawer& drawer, TDrawItem* stencil, TDrawItem* content,
                     TImage* emptyContent, float opacity, int32_t maskMode, int32_t blendMode,
                     TPointF strength, const float* channels)
{
    auto* scene = dynamic_cast<T3DDrawer*>(&drawer);
    if (!scene) {
        // Another drawer has no mask pass: the content as it is.
        DrawMaskedUnmasked(drawer, stencil, content, emptyContent, opacity, maskMode, blendMode,
                           strength, channels);
        return;
    }
    const TVec3F rgbs = channels ? TVec3F{channels[0], channels[1], channels[2]} : TVec3F{1, 1, 1};
    scene->DrawMasked(stencil, content, emptyContent, opacity, maskMode, blendMode, strength,
                      rgbs);
}

}  // namespace

TEngineParts RealEngineParts()
{
    TEngineParts parts;
    parts.CreateLoader = [](const TEngineLoaderParams& p) -> TRef<TEngineSlideLoader> {
        if (!p.Source || !p.DrawController || !p.SlidesLoaded)
            return nullptr;
        return New<TRealSlideLoader>(p);
    };
    parts.CreateRoot = []() -> TRef<TEngineRoot> { return New<TRealRoot>(); };
    parts.CreateOverlay = [](const TEngineOverlayParams& p) -> TRef<TEngineOverlay> {
        if (!p.Accessor || !p.Ini)
            return nullptr;
        TShowOverlayParams o;
        o.FileAccessor = p.Accessor;
        o.Ini = p.Ini;
        o.Options = &p.Options;
        o.Duration = p.Duration;
        o.Volume = p.Volume;
        o.WindowSize = p.WindowSize;
        o.IsPlaying = p.Callbacks.IsPlaying;
        o.OnSeek = p.Callbacks.Seek;
        o.OnVolume = p.Callbacks.SetVolume;
        o.OnPlayPause = p.Callbacks.TogglePause;
        o.NoPanel = p.NoPanel;
        o.PlainOverlay = p.Plain;
        o.RootItem = p.Root ? p.Root->Item() : nullptr;
        o.Clock = p.Clock;
        TRef<TThirdSlide> overlay = CreateShowOverlay(o);
        if (!overlay)
            return nullptr;
        return New<TRealOverlay>(std::move(overlay));
    };
    parts.DrawMasked = &DrawMaskedScene;
    parts.PaintLetterbox = &PaintRootLetterbox;
    return parts;
}

void InitEngineRealPartsModule()
{
    EngineParts = RealEngineParts();
}

void FinishEngineRealPartsModule()
{
    EngineParts = {};
}

}  // namespace kov
