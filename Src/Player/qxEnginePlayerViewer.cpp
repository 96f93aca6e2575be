// qxEnginePlayerViewer - the show engine behind the player's viewer face in a headless run.
#include "qxEnginePlayerViewer.h"
#include "KovShowDocument.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "KovViewerStartup.h"
#include "SysBitmap.h"
#include "SysLock.h"
#include "SysPixelFormat.h"
#include "qxApplication.h"
#include "qxHeadlessRun.h"
#include "qxIni.h"
#include "qxKovEngine2.h"
#include "qxKovEngineUtils2.h"
#include "qxKovFileAccessor2.h"
#include "qxKovMusicPlayer2.h"
#include "qxKovSource2.h"
#include "qxThreadEventList.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace kov {

namespace {


}  // namespace

TEnginePlayerViewer::TEnginePlayerViewer(TSize size, bool realtime)
    : FSize(size), FRealtime(realtime)
{
}

void TEnginePlayerViewer::Dispose()
{
    if (FEngine) {
        FEngine->OnPosition = nullptr;
        FEngine->OnEvent = nullptr;
        FEngine->OnFirstFrame = nullptr;
    }
    FEngine.Reset();
    if (Application)
        Application->ProcessMessages(0, 0);
    FScreen.Reset();
    FDevice.Reset();
    TPlayerViewer::Dispose();
}

bool TEnginePlayerViewer::MakeScreen(TIniFile* ini)
{
    if (FScreen)
        return true;
    if (FSize.Width <= 0 || FSize.Height <= 0) {
        FSize = ReadShowSize(ini);
        // A show's own size that no screen could have plays at the default size.
        if (FSize.Width < 16 || FSize.Height < 16 || FSize.Width > kMaxHeadlessSide ||
            FSize.Height > kMaxHeadlessSide)
            FSize = ReadShowSize(static_cast<TIniList*>(nullptr));
    }
    FDevice = GetEngine()->CreateOffscreenDevice(FSize.Width, FSize.Height);
    if (!FDevice) {
        LastError = u"no offscreen 3D device";
        return false;
    }
    FScreen = TRef<T3DScreen>::Adopt(new T3DScreen);
    FScreen->SetDevice(FDevice.Get());
    if (!FScreen->IsActive()) {
        LastError = u"the offscreen 3D screen did not start";
        return false;
    }
    // Presents never wait for a display: the frame clock is the stepped run's own, and a
    // real-time run paces its frame steps itself.
    if (FRealtime)
        FScreen->SetFrameClock({[] { return SysTickCount(); }, [](uint32_t) {}});
    else
        FScreen->SetFrameClock({[this] { return uint32_t(FClock); },
                                [this](uint32_t ms) { FClock += ms; }});
    return true;
}

void TEnginePlayerViewer::Open(TFileAccessor* accessor, TShowModel* model, int32_t startMs)
{
    KOV_ASSERT(model != nullptr);
    TIniFile* ini = model->Doc.Get();
    if (!Application)
        CreateApplication();
    if (!MakeScreen(ini))
        return;
    if (!FEngine) {
        FEngine = New<TKovEngine>(FScreen.Get(), true, false);
        if (!FRealtime)
            FEngine->ProgramClock = [this] { return FClock; };
        const TSize size = FSize;
        FEngine->ScreenSize = [size] { return size; };
        FEngine->Deterministic = true;
    }
    FEngine->Cover = FCover;
    FEngine->DrawController->SetViewRect({0, 0, FSize.Width, FSize.Height});
    TRef<TFileAccessorIntf> files =
        accessor ? accessor->CloneAccessor() : TRef<TFileAccessorIntf>();
    // The engine's threads read a copy of their own, with the views already read.
    auto doc = New<TIniFile>();
    doc->Assign(ini);
    StartMs = std::max(0, startMs);
    FEngine->OpenShow(files.Get(), ShowModelCopy(model, doc.Get()).Get(), StartMs);
    // A run without a window opens the libraries for sound and video with the show, as its
    // frames and sound follow the show's clock from the first frame on.
    StartDeferredFFmpegLoad();
    Application->ProcessMessages(0, 0);
}

bool TEnginePlayerViewer::GetPaused() { return !FEngine || FEngine->Paused; }

void TEnginePlayerViewer::SetPaused(bool paused)
{
    if (FEngine)
        FEngine->SetPauseEvent(paused);
}

int32_t TEnginePlayerViewer::GetPosition()
{
    if (!FEngine)
        return StartMs;
    const double t = FEngine->GetShowTime();
    return std::isfinite(t) ? int32_t(std::clamp(std::round(t), 0.0, 2147483647.0)) : 0;
}

void TEnginePlayerViewer::SetPosition(int32_t ms)
{
    if (FEngine && ms >= 0)
        FEngine->SetPosition(ms);
}

bool TEnginePlayerViewer::GetEnded() { return FEngine && FEngine->Ended; }

void TEnginePlayerViewer::ClearEnded()
{
    if (FEngine)
        FEngine->Ended = false;
}

bool TEnginePlayerViewer::CoversTime() { return FEngine && FEngine->SlidesPrepared(); }

bool TEnginePlayerViewer::DialogOpen()
{
    return FEngine && FEngine->Overlay && FEngine->Overlay->HasDialog();
}

void TEnginePlayerViewer::CloseTopDialog()
{
    if (FEngine)
        FEngine->Events->Post(kEngineMsgCloseDialog, nullptr);
}

void TEnginePlayerViewer::ShowHelp()
{
    if (FEngine)
        FEngine->Events->Post(kEngineMsgHelp, nullptr);
}

void TEnginePlayerViewer::RequestPrint()
{
    if (FEngine)
        FEngine->Events->Post(kEngineMsgCapture, nullptr);
}

bool TEnginePlayerViewer::MouseToEngine(uint8_t shift, int32_t x, int32_t y, int32_t button,
                                        uint8_t kind, const ObjectAction&)
{
    if (!FEngine)
        return false;
    TEngineMouseState state;
    state.Shift = shift;
    state.X = x;
    state.Y = y;
    state.Button = button;
    state.Kind = kind;
    FEngine->ProcessMouseState(state);
    return FEngine->HoverAction;
}

void TEnginePlayerViewer::DropCallbacks()
{
    if (!FEngine)
        return;
    FEngine->OnPosition = nullptr;
    FEngine->OnEvent = nullptr;
    FEngine->OnFirstFrame = nullptr;
}

void TEnginePlayerViewer::SetCoverMode(bool cover)
{
    FCover = cover;
}

bool TEnginePlayerViewer::HoverAction() { return FEngine && FEngine->HoverAction; }

UnicodeString TEnginePlayerViewer::HoverHint()
{
    return FEngine ? FEngine->HoverHint : UnicodeString();
}

double TEnginePlayerViewer::ShowLength()
{
    return FEngine && FEngine->Source ? FEngine->Source->ShowLength : 0.0;
}

TRef<TSysBitmap> TEnginePlayerViewer::RenderFrameAt(int32_t ms, int32_t timeoutMs)
{
    if (!FEngine || !FScreen) {
        LastError = u"no show is open";
        return nullptr;
    }
    FEngine->SetPauseEvent(true);
    FEngine->SetPosition(ms);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Application->ProcessMessages(0, 0);
        FEngine->UpdateStep();
        if (FEngine->SlidesPrepared() && FEngine->LoaderTime() == double(ms))
            break;
        if (std::chrono::steady_clock::now() > until) {
            LastError = u"the slides of " + IntToStr(ms) + u" ms were not ready in time";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FEngine->Paint(true);
    Application->ProcessMessages(0, 0);
    T3DSurface* surface = nullptr;
    if (!FScreen->Renderer() || !FScreen->Renderer()->GetBackBuffer(surface) || !surface) {
        LastError = u"the frame could not be read back";
        return nullptr;
    }
    TRef<TSysBitmap> b = CreateSysBitmap(FSize.Width, FSize.Height, A8r8g8b8);
    if (!surface->CopyTo(b.Get())) {
        LastError = u"the frame could not be read back";
        return nullptr;
    }
    return b;
}

int32_t RunSteppedFrames(TEnginePlayerViewer& viewer, const THeadlessOptions& options,
                         THeadlessRecorder* recorder, UnicodeString& error)
{
    if (!viewer.Engine()) {
        error = viewer.LastError.empty() ? UnicodeString(u"no show is open") : viewer.LastError;
        return 0;
    }
    const double step = 1000.0 / std::clamp(options.Fps, 1.0, 1000.0);
    int64_t frames = options.Frames;
    if (frames <= 0) {
        // Up to the show's end, the last frame included; a length that is no number (or
        // beyond any run) gives the longest run.
        double left = viewer.ShowLength() - viewer.StartMs;
        left = std::isfinite(left) ? std::clamp(left, 0.0, kMaxHeadlessFrames * step) : 0.0;
        frames = int64_t(std::floor(left / step)) + 1;
    }
    frames = std::clamp<int64_t>(frames, 1, kMaxHeadlessFrames);
    const auto wallStart = std::chrono::steady_clock::now();
    int32_t done = 0;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = viewer.StartMs + std::round(double(i) * step);
        const int32_t ms = int32_t(std::min(t, 2147483647.0));
        TRef<TSysBitmap> frame = viewer.RenderFrameAt(ms);
        if (!frame) {
            error = viewer.LastError;
            return done;
        }
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
                .count();
        if (recorder && !recorder->AddFrame(ms, ms, wall, frame.Get(), error))
            return done;
        ++done;
    }
    return done;
}

int32_t RunRealtimeFrames(TEnginePlayerViewer& viewer, const THeadlessOptions& options,
                          THeadlessRecorder* recorder, UnicodeString& error)
{
    TKovEngine* engine = viewer.Engine();
    if (!engine) {
        error = viewer.LastError.empty() ? UnicodeString(u"no show is open") : viewer.LastError;
        return 0;
    }
    using TClock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<TClock::duration>(
        std::chrono::duration<double, std::milli>(1000.0 / std::clamp(options.Fps, 1.0, 1000.0)));
    const int64_t wanted = options.Frames > 0 ? options.Frames : kMaxHeadlessFrames;
    const double length = viewer.ShowLength();
    const auto wallStart = TClock::now();
    const auto firstFrameUntil = wallStart + std::chrono::milliseconds(kRealtimeFirstFrameWaitMs);
    auto due = wallStart;
    int32_t done = 0;
    while (done < wanted) {
        Application->ProcessMessages(0, 0);
        engine->Paint(false);
        Application->ProcessMessages(0, 0);
        const auto now = TClock::now();
        if (!engine->Presented) {
            // Slides and music are still loading: no frame yet.
            if (now > firstFrameUntil) {
                error = u"the show's first frame did not come within " +
                        IntToStr(kRealtimeFirstFrameWaitMs / 1000) + u" s";
                return done;
            }
        } else {
            // The time the step just used (reading the clock again would move the smoother).
            const double t = engine->LoaderTime();
            const double music = engine->MusicPlayer ? engine->MusicPlayer->GetClock() : t;
            const double wall = std::chrono::duration<double, std::milli>(now - wallStart).count();
            if (recorder && !recorder->AddFrame(t, music, wall, nullptr, error))
                return done;
            ++done;
            if (options.Frames <= 0 && (engine->Ended || (std::isfinite(length) && t >= length)))
                break;
        }
        // The next step one period after this one was due; a late one goes at once, and the
        // periods it missed are let go.
        due += period;
        if (due < now)
            due = now;
        std::this_thread::sleep_until(due);
    }
    return done;
}

}  // namespace kov
