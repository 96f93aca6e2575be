// Fuzz target: a show's music as the player schedules it. A show source over fuzzed INI text
// gives the music source (play list and every slide's sounds through both soundtrack readers);
// a music player over a stand-in audio player (channels that only count) is then seeked,
// played, paused and capped at many times, its loader and player stepped by hand. Hostile
// durations, fades, links and slide times must give silence or defaults: no hang, no assertion,
// no claimed-size allocation, and the clock never passes its cap.
#include "FileAccessStartup.h"
#include "MediaBackEnd.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "MediaStartup.h"
#include "qxBackEnd.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovMusicPlayer2.h"
#include "qxKovMusicSource2.h"
#include "qxKovSource2.h"
#include "qyMusic3.h"
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::MediaModuleSteps(),
                             kov::FileAccessModuleSteps()});
    return 0;
}

namespace {

using namespace kov;

class TNoFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

class TCountingPlayer;

class TCountingChannel : public TChannel {
public:
    explicit TCountingChannel(TMusicPlayer* p) : FPlayer(p) {}
    TMusicPlayer* GetPlayer() override { return FPlayer; }
    UnicodeString GetFileName() override { return {}; }
    float GetVolume() override { return 1; }
    void SetVolume(float) override {}
    double GetDurationMs() override { return 3000; }
    double GetPositionMs() override { return 0; }
    bool SetPositionMs(double) override { return true; }
    bool Play() override { return true; }
    bool Pause(int32_t) override { return true; }
    bool IsPlaying() override { return false; }
    TMusicPlayer* FPlayer;
};

class TCountingPlayer : public TMusicPlayer {
public:
    bool HasDevice() override { return true; }
    double GetTimeMs() override { return Now; }
    TRef<TChannel> CreateChannel(const UnicodeString&, double) override
    {
        if (++Made > 100000)
            fuzz::FuzzFail("the player opened channels without end");
        return New<TCountingChannel>(this);
    }
    double Now = 0;
    int32_t Made = 0;
};

TCountingPlayer* gPlayer = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    TRef<TMemoryStream> s = fuzz::FuzzStream(data, size);
    TRef<TIniFile> ini = New<TIniFile>();
    if (!ini->LoadFromStream(s.Get()))
        return 0;
    TRef<TNoFiles> files = New<TNoFiles>();
    TRef<qxKovSource2::TKovSource> source;
    try {
        source = New<qxKovSource2::TKovSource>(files.Get(), ini.Get());
    } catch (const EKovSourceError&) {
        return 0;  // slide times running backwards: the show is refused
    }
    TRef<TCountingPlayer> audio = New<TCountingPlayer>();
    gPlayer = audio.Get();
    TMediaBackEnd players = MediaBackEnd();
    players.MusicPlayer = [] { return TRef<TMusicPlayer>::Share(gPlayer); };
    {
        const TBackEndScope<TMediaBackEnd> scope(MediaBackEnd(), players);
        TRef<TKovMusicPlayer> player = New<TKovMusicPlayer>(source.Get(), false);
        player->StepRestMs = 0;
        player->Loader->StepRestMs = 0;
        const double length = source->GetShowLength();
        const double times[] = {0, 1, length / 2, length - 1, length, length + 1, 3 * length + 7,
                                1e6, 86400000.0 * 30};
        int32_t k = 0;
        for (double t : times) {
            player->SetTime(t, (k++ % 3 == 0) ? t + 500 : -1);
            for (int i = 0; i < 6; ++i) {
                player->Loader->Step();
                player->Step();
                if (i == 2)
                    player->SetPlaying(true);
                audio->Now += 40;
                const double clock = player->GetClock();
                if (clock != clock)
                    fuzz::FuzzFail("the clock is not a number");
            }
            player->SetPlaying(false);
            player->Step();
        }
        player->StopPlayer();
    }
    gPlayer = nullptr;
    return 0;
}
