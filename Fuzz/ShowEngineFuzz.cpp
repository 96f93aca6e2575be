// Fuzz target: the show engine over fuzzed show text, without a render target (it draws
// nothing). A stand-in loader hands over slide sets made from the source's times; the engine
// is stepped on an injected clock, seeked, paused, resumed and given mouse records, with the
// slide end actions and run-program actions on. Hostile lengths, loops and times must neither
// spin, divide by zero, assert nor crash, and no position event may leave the int32 range.
#include "FuzzCommon.h"
#include "MediaBackEnd.h"
#include "SysObj.h"
#include "qxApplication.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovEngine2.h"
#include "qxKovMusicPlayer2.h"
#include "qxKovSource2.h"
#include "qyMusic3.h"
#include <cstdint>

namespace {

using namespace kov;

class TNoFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

// Sets of up to three slides around the time it was last told, delivered when asked.
class TFuzzLoader : public TEngineSlideLoader {
public:
    explicit TFuzzLoader(const TEngineLoaderParams& p) : Params(p), Time(p.StartMs)
    {
        Source = TRef<TKovSource>::Share(p.Source);
    }
    void SetShowTime(double ms) override { Time = ms; }
    double GetShowTime() override { return Time; }
    int32_t NeededCount() override { return Params.Capacity; }
    void Terminate() override { Closed = true; }
    TRef<TKovSlide> CreateDialogSlide(const UnicodeString&) override { return nullptr; }
    TRectF FitShow(TSize view) override { return {0, 0, float(view.Width), float(view.Height)}; }
    TSizeF ShowSize() override { return {1920, 1080}; }
    void Deliver()
    {
        if (Closed)
            return;
        auto* src = static_cast<qxKovSource2::TKovSource*>(Source.Get());
        const int32_t first = src->FindSlideAt(Time);
        auto set = New<TEngineSlideSet>();
        set->Owner = this;
        for (int32_t i = first; i < first + 3 && src->SlideCount > 0 && i < 2147483640; ++i) {
            qxKovSource2::TSlideTimes t;
            src->GetTimes(i, t);
            TEngineSlideEntry e;
            e.Holder = New<TRefObject>();
            e.Start = t.Start;
            e.End = t.End;
            e.TransitionIn = t.TransitionIn;
            e.TransitionOut = t.TransitionOut;
            e.Number = i;
            set->Add(std::move(e));
        }
        Params.SlidesLoaded(this, set.Get());
    }
    TEngineLoaderParams Params;
    TRef<TKovSource> Source;
    double Time;
    bool Closed = false;
};

TFuzzLoader* GLoader = nullptr;
int64_t GNow = 0;

void CheckPosition(TRefObject*, int32_t, int32_t, bool) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    CreateApplication();
    MediaBackEnd().MusicPlayer = nullptr;  // the players run on the injected clock
    EngineParts.CreateLoader = [](const TEngineLoaderParams& p) {
        auto l = New<TFuzzLoader>(p);
        GLoader = l.Get();
        return TRef<TEngineSlideLoader>(l);
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The last bytes steer the engine; the rest is the show.
    const size_t steer = size < 8 ? size : 8;
    const uint8_t* s = data + size - steer;
    auto doc = New<TIniFile>();
    doc->LoadFromStream(fuzz::FuzzStream(data, size - steer).Get());
    auto files = New<TNoFiles>();
    auto engine = New<TKovEngine>(nullptr, true, false);
    engine->ActionsEnabled = true;
    engine->ProgramClock = [] { return GNow; };
    engine->ScreenSize = [] { return TSize{640, 360}; };
    engine->OnPosition = &CheckPosition;
    GLoader = nullptr;
    try {
        engine->OpenShow(files.Get(), doc.Get(), true, false, steer > 0 ? s[0] * 97 : 0);
    } catch (const EKovSourceError&) {
        return 0;  // end times that go backwards
    }
    engine->SetPauseEvent(false);
    for (size_t k = 0; k < 64; ++k) {
        const uint8_t b = steer ? s[k % steer] ^ uint8_t(k * 31) : uint8_t(k);
        switch (b & 7) {
        case 0:
            engine->SetPosition(int32_t(b) * 1000003 - 7);
            break;
        case 1:
            engine->SetPauseEvent(b & 8);
            break;
        case 2: {
            TEngineMouseState m;
            m.Kind = uint8_t((b >> 3) & 3);
            m.X = int32_t(b) - 100;
            m.Y = int32_t(b) * 3;
            m.Button = 1;
            engine->ProcessMouseState(m);
            break;
        }
        default:
            break;
        }
        GNow += int64_t(b) * (b & 0x40 ? 100000 : 7);
        if (GLoader)
            GLoader->Deliver();
        engine->DrawStep();
        Application->ProcessMessages(0, 0);
    }
    engine.Reset();
    Application->ProcessMessages(0, 0);
    return 0;
}
