// Helpers of the show engine's tests: stand-ins of the slide loader, root item and overlay, and a
// rig that drives an engine on an injected clock with the music player's tick clock (no sound
// device).
//
// The stand-in loader works on the main thread: each show time it is told makes the set of up to
// three slides around it, handed over through a posted call like the real loader's post box.
// Slides are solid colours; the stand-in root draws the current one and, inside a transition,
// the incoming one over it at the transition's progress (a dissolve).
#pragma once
#include "DrawItems.h"
#include "MediaBackEnd.h"
#include "KovTest.h"
#include "qxBackEnd.h"
#include "ShowTestSupport.h"
#include "qxApplication.h"
#include "qxKovEngine2.h"
#include "qxKovMusicPlayer2.h"
#include "qxKovSource2.h"
#include "qyMusic3.h"
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kov::test {

// One slide of the stand-in loader: its colour (0xAARRGGBB) and playback index.
class TFakeContainer : public TRefObject {
public:
    uint32_t Color = 0xFF000000;
    int32_t Number = 0;
};

class TFakeLoader : public TEngineSlideLoader {
public:
    TFakeLoader(const TEngineLoaderParams& p, std::vector<uint32_t> colors)
        : Params(p), Colors(std::move(colors)), Time(p.StartMs)
    {
        Source = TRef<TKovSource>::Share(p.Source);
        ++Made();
        Want(p.StartMs);
    }
    void SetShowTime(double ms) override
    {
        Time = ms;
        Want(ms);
    }
    double GetShowTime() override { return Time; }
    int32_t NeededCount() override { return Params.Capacity; }
    void Terminate() override
    {
        Closed = true;
        if (FCall) {
            Free(FCall);  // cancels the hand-over not yet run
            FCall = nullptr;
        }
    }
    TRef<TKovSlide> CreateDialogSlide(const UnicodeString& name) override
    {
        DialogsAsked.push_back(name);
        return nullptr;
    }
    TRectF FitShow(TSize view) override
    {
        return {0, 0, float(view.Width), float(view.Height)};
    }
    TSizeF ShowSize() override { return {1920, 1080}; }

    // Makes the set for t now (main thread); false when it did not change.
    bool Deliver()
    {
        if (Closed || Held)
            return false;
        const int32_t first = FirstAt(Time);
        if (first == FDelivered)
            return false;
        FDelivered = first;
        TRef<TEngineSlideSet> set = New<TEngineSlideSet>();
        set->Owner = this;
        auto* src = static_cast<qxKovSource2::TKovSource*>(Source.Get());
        const int32_t count = src->SlideCount;
        for (int32_t i = first; i < first + Params.Capacity && count > 0; ++i) {
            qxKovSource2::TSlideTimes t;
            src->GetTimes(i, t);
            auto c = New<TFakeContainer>();
            c->Number = i;
            c->Color = i < 0 || Colors.empty() ? 0xFF000000
                                                : Colors[size_t(i % count) % Colors.size()];
            TEngineSlideEntry e;
            e.Holder = c;
            e.Start = t.Start;
            e.End = t.End;
            e.TransitionIn = t.TransitionIn;
            e.TransitionOut = t.TransitionOut;
            e.Number = i;
            set->Add(std::move(e));
        }
        ++Sets;
        Params.SlidesLoaded(this, set.Get());
        return true;
    }
    // Lets go of a hold and asks for the set of the current time.
    void Release()
    {
        Held = false;
        Want(Time);
    }

    static int& Made()
    {
        static int n = 0;
        return n;
    }

    TEngineLoaderParams Params;
    TRef<TKovSource> Source;
    std::vector<uint32_t> Colors;
    std::atomic<double> Time;
    bool Closed = false;
    bool Held = false;  // no set is handed over while set
    int32_t Sets = 0;
    std::vector<UnicodeString> DialogsAsked;

private:
    // The first slide visible at t: the outgoing one inside a transition.
    int32_t FirstAt(double t)
    {
        auto* src = static_cast<qxKovSource2::TKovSource*>(Source.Get());
        int32_t first = src->FindSlideAt(t);
        if (first >= 0) {
            qxKovSource2::TSlideTimes prev;
            src->GetTimes(first - 1, prev);
            if (t <= prev.End + prev.TransitionOut)
                --first;
        }
        return first;
    }
    void Want(double t)
    {
        if (Closed || FCall || Held || FirstAt(t) == FDelivered)
            return;
        auto run = [](void* self, void*, int32_t, TRefObject*) {
            auto* l = static_cast<TFakeLoader*>(self);
            l->FCall = nullptr;
            l->Deliver();
        };
        FCall = Application->PostCall(TCallMethod(this, +run), nullptr, 0, nullptr);
    }
    TCallHandle* FCall = nullptr;
    int32_t FDelivered = -2147483647;
};

// Draws the picked slides: the current colour, the incoming one over it at its progress.
class TFakeRootItem : public TDrawItem {
public:
    bool Draw(TDrawer& drawer) override
    {
        const TRect r = drawer.GetContentRect();
        TDrawView v;
        v.PixelRect = r;
        v.Visible = {float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
        v.SceneSize = {float(r.Right - r.Left), float(r.Bottom - r.Top)};
        auto fill = [&](uint32_t color, float opacity) {
            struct TBox : TDrawItem {
                uint32_t Color;
                float Opacity;
                float W, H;
                bool Draw(TDrawer& d) override
                {
                    TBoxDrawParams p;
                    p.Color1 = p.Color2 = Color;
                    p.ScaleX = W;
                    p.ScaleY = H;
                    p.Opacity = Opacity;
                    d.DrawBox({0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, p);
                    return true;
                }
            };
            auto box = New<TBox>();
            box->Color = color;
            box->Opacity = opacity;
            box->W = v.SceneSize.Width;
            box->H = v.SceneSize.Height;
            drawer.DrawItem(box.Get(), v);
        };
        if (Current)
            fill(Current, 100);
        if (Incoming)
            fill(Incoming, float(Progress * 100));
        ++Draws;
        return true;
    }
    uint32_t Current = 0, Incoming = 0;
    double Progress = 0;
    int32_t Draws = 0;
};

class TFakeRoot : public TEngineRoot {
public:
    TFakeRoot() { Root = New<TFakeRootItem>(); }
    TDrawItem* Item() override { return Root.Get(); }
    bool SetSlides(TEngineSlideSet* set, TDrawItem*, bool running) override
    {
        Running = running;
        const uint32_t oldCurrent = Root->Current, oldIncoming = Root->Incoming;
        const double oldProgress = Root->Progress;
        Root->Changed = 0;
        Root->Current = Root->Incoming = 0;
        Root->Progress = 0;
        auto* loader = set->Count() ? static_cast<TFakeLoader*>(set->Owner) : nullptr;
        if (!loader)
            return false;
        const double t = loader->Time + Offset;
        LastTime = t;
        int32_t i = set->Count() - 1;
        while (i >= 0 && t < set->Get(i)->Start)
            --i;
        if (i < 0)
            return false;
        const TEngineSlideEntry* e = set->Get(i);
        auto colorOf = [](const TEngineSlideEntry* x) {
            return static_cast<TFakeContainer*>(x->Holder.Get())->Color;
        };
        const TEngineSlideEntry* prev = i > 0 ? set->Get(i - 1) : nullptr;
        if (prev && e->TransitionIn > 0 && t < e->Start + e->TransitionIn &&
            t <= prev->End + prev->TransitionOut) {
            Root->Current = colorOf(prev);
            Root->Incoming = colorOf(e);
            Root->Progress = (t - e->Start) / e->TransitionIn;
        } else {
            Root->Current = colorOf(e);
        }
        if (Root->Current != oldCurrent || Root->Incoming != oldIncoming ||
            Root->Progress != oldProgress)
            Root->Changed = 1;
        return true;
    }
    void SetView(const TDrawView& view) override { View = view; }
    void SetTimeOffset(double ms) override { Offset = ms; }
    void SetHiderColor(uint32_t rgb) override { Hider = rgb; }
    void SetUnsharpAmount(float percent) override { Unsharp = percent; }

    TRef<TFakeRootItem> Root;
    TDrawView View;
    double Offset = 0;
    double LastTime = 0;
    uint32_t Hider = 0;
    float Unsharp = 0;
    bool Running = false;
};

class TFakeOverlay : public TEngineOverlay {
public:
    TDrawItem* Item() override { return nullptr; }
    void Update(double showTime) override { Times.push_back(showTime); }
    bool IsModal() override { return Modal; }
    void MouseEvent(uint8_t, int32_t, int32_t, int32_t, uint8_t, TKovActionInfo&, TKovObject*&,
                    bool& handled) override
    {
        handled = false;
    }
    int32_t GetCursorState() override { return 0; }
    void ShowDialog(TRef<TKovSlide>) override { ++Shown; Open = true; }
    bool HasDialog() override { return Open; }
    void StartClosingDialog(int32_t) override { ++Closed; Open = false; }
    void CloseDialogsForNavigation() override {}
    void SetHidePanel(bool hide) override { HidePanel = hide; }
    bool Modal = false;
    bool Open = false;
    bool HidePanel = false;
    int32_t Shown = 0, Closed = 0;
    std::vector<double> Times;
};

struct TPositionEvent {
    int32_t Time, Duration;
    bool Ended;
};

// The media back end as it stands, without music players (no sound device).
inline TMediaBackEnd WithoutMusicPlayers()
{
    TMediaBackEnd table = MediaBackEnd();
    table.MusicPlayer = nullptr;
    return table;
}

// Puts the stand-ins in the engine's parts table (and no sound device) while it lives.
class TFakeParts {
public:
    explicit TFakeParts(std::vector<uint32_t> colors = {})
    {
        FSavedParts = EngineParts;
        EngineParts.CreateLoader = [this, colors](const TEngineLoaderParams& p) {
            auto l = New<TFakeLoader>(p, colors);
            LastLoader = l.Get();
            return TRef<TEngineSlideLoader>(l);
        };
        EngineParts.CreateRoot = [this] {
            auto r = New<TFakeRoot>();
            Root = r.Get();
            return TRef<TEngineRoot>(r);
        };
        EngineParts.CreateOverlay = [this](const TEngineOverlayParams& p) {
            auto o = New<TFakeOverlay>();
            Overlay = o.Get();
            OverlayParams = p;
            return TRef<TEngineOverlay>(o);
        };
    }
    ~TFakeParts()
    {
        EngineParts = FSavedParts;
    }
    TFakeLoader* LastLoader = nullptr;
    TFakeRoot* Root = nullptr;
    TFakeOverlay* Overlay = nullptr;
    TEngineOverlayParams OverlayParams;

private:
    TEngineParts FSavedParts;
    // No sound device: the players run on the tick clock.
    TBackEndScope<TMediaBackEnd> FNoPlayers{MediaBackEnd(), WithoutMusicPlayers()};
};

// An engine with the stand-ins on the headless application, its clock in the test's hand.
class TEngineRig {
public:
    explicit TEngineRig(T3DScreen* screen = nullptr, std::vector<uint32_t> colors = {})
        : FParts(new TFakeParts(std::move(colors))),
          LastLoader(FParts->LastLoader),
          Root(FParts->Root),
          Overlay(FParts->Overlay),
          OverlayParams(FParts->OverlayParams)
    {
        if (!Application)
            CreateApplication();
        Engine = New<TKovEngine>(screen, true, false);
        Engine->ProgramClock = [this] { return Now.load(); };
        Engine->ScreenSize = [] { return TSize{1280, 720}; };
        Engine->OnPosition = [this](TRefObject*, int32_t t, int32_t d, bool end) {
            Positions.push_back({t, d, end});
        };
        Engine->OnFirstFrame = [this](TRefObject*) { ++FirstFrames; };
        Engine->OnEvent = [this](TRefObject*, TKovEventData* ev) {
            Events.push_back({ev->Kind, ev->Values});
            if (auto* s = dynamic_cast<TStrValue*>(ev->Data))
                Texts.push_back(s->Value);
            if (ev->Kind == kEngineCapture) {
                Captured = TRef<TRefObject>::Share(ev->Data);
            }
        };
    }
    ~TEngineRig()
    {
        Engine.Reset();
        Pump();
    }
    void Open(const std::string& text, int32_t startMs = 0, bool actions = false)
    {
        Doc = ShowDoc(text);
        Engine->ActionsEnabled = actions;
        auto files = New<TNoFiles>();
        Engine->OpenShow(files.Get(), Doc.Get(), true, false, startMs);
        Pump();
    }
    void Pump() { Application->ProcessMessages(0, 0); }
    // One frame: the clock moves by ms, the engine steps, posted events arrive.
    void Frame(int64_t ms = 10, bool draw = true)
    {
        Now += ms;
        if (draw)
            Engine->DrawStep();
        else
            Engine->UpdateStep();
        Pump();
    }
    // Steps without moving the clock until pred holds (the music player answers on its own
    // thread); false when it never does.
    bool Settle(const std::function<bool()>& pred, bool draw = true)
    {
        for (int i = 0; i < 5000; ++i) {
            if (pred())
                return true;
            Frame(0, draw);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    // The show runs: the engine started and its music clock moves (the player starts it on
    // its own thread).
    bool Running() { return Engine->Active && Engine->MusicPlayer && Engine->MusicPlayer->IsRunning(); }
    bool Run() { return Settle([this] { return Running(); }); }
    // Plays for ms of clock time in frames of step ms.
    void Play(int64_t ms, int64_t step = 10)
    {
        for (int64_t t = 0; t < ms; t += step)
            Frame(step);
    }
    int32_t CountEvents(int32_t kind) const
    {
        int32_t n = 0;
        for (const auto& e : Events)
            n += e.first == kind;
        return n;
    }

    std::unique_ptr<TFakeParts> FParts;
    TFakeLoader*& LastLoader;
    TFakeRoot*& Root;
    TFakeOverlay*& Overlay;
    TEngineOverlayParams& OverlayParams;
    std::atomic<int64_t> Now{1000000};
    TRef<TIniFile> Doc;
    TRef<TKovEngine> Engine;
    std::vector<TPositionEvent> Positions;
    std::vector<std::pair<int32_t, std::vector<int32_t>>> Events;
    std::vector<UnicodeString> Texts;
    TRef<TRefObject> Captured;
    int32_t FirstFrames = 0;
};

}  // namespace kov::test
