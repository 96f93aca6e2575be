// An hour-long MP3 soundtrack on the null output: from a jump of the music player (SetTime) to
// Ready (its channel opened and positioned by the loader), at 20 random positions, against the
// ffmpeg program decoding 50 ms of the file from each position (-ss T -t 0.05), in the same run.
// Each position is timed on its own: the rows give the total and, as "median_ms", the median
// of the 20 positions, which is what the two are compared by.
#include "MediaBackEnd.h"
#include "qxBackEnd.h"
#include "SysObj.h"
#include "NullWaveOut.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovMusicPlayer2.h"
#include "qxKovSource2.h"
#include "qxMusic.h"
#include "qxUTF8.h"
#include "qyFileStream.h"
#include "qyMusic3.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kov {
namespace {

constexpr int kHourMs = 3600000;
constexpr int kPositions = 20;

class TDiskMusicFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString& name) override
    {
        return OpenFileStreamRead(name);
    }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

// The hour of music, made once with ffmpeg's sine source; empty when ffmpeg failed.
const std::string& HourMp3()
{
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "kov-bench-hour.mp3").string();
        if (!std::filesystem::exists(p)) {
            const std::string cmd = "ffmpeg -nostdin -v quiet -y -f lavfi -i sine=frequency=440:"
                                    "sample_rate=44100:duration=3600 -ac 2 -c:a libmp3lame "
                                    "-b:a 128k '" + p + "'";
            if (std::system(cmd.c_str()) != 0)
                return std::string();
        }
        return p;
    }();
    return path;
}

const std::vector<double>& Positions()
{
    static const std::vector<double> positions = [] {
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> at(0, kHourMs - 10000);
        std::vector<double> v;
        for (int i = 0; i < kPositions; ++i)
            v.push_back(at(rng));
        return v;
    }();
    return positions;
}

// The median of the times taken at each position, in ms.
double MedianMs(std::vector<double> ms)
{
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    return n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
}

double MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
        .count();
}

TRef<TMusicPlayer> NullOutputPlayer()
{
    return New<TAudioPlayer>(0, New<TNullWaveOut>());
}

void BM_MusicPlayerSeekToReady(benchmark::State& state)
{
    const std::string& mp3 = HourMp3();
    if (mp3.empty()) {
        state.SkipWithError("ffmpeg could not make the music");
        return;
    }
    // Synchronised music: a jump restarts it at the matching point, so every position opens
    // and positions the file anew (free-running music would play on, and a jump would have
    // nothing to open).
    const std::string text = "[Main]\r\nopt_repeat=stop\r\nopt_syncmode=1\r\n"
                             "object Music:Music\r\n"
                             " object T:TMusicTrack\r\n  object I:TMusicItem\r\n   FileName=" +
                             mp3 + "\r\n   Duration=" + std::to_string(kHourMs) +
                             "\r\n  end\r\n end\r\nend\r\n[Times]\r\nopt_slidescount=1\r\n"
                             "opt_synchpos1=" + std::to_string(kHourMs) + "\r\n[Slide1]\r\n";
    auto stream = New<TMemoryStream>();
    stream->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                  int32_t(text.size()));
    stream->SetPosition(0);
    auto ini = New<TIniFile>();
    ini->LoadFromStream(stream.Get());
    auto files = New<TDiskMusicFiles>();
    auto source = New<qxKovSource2::TKovSource>(files.Get(), ini.Get());
    TMediaBackEnd nullOutput = MediaBackEnd();
    nullOutput.MusicPlayer = &NullOutputPlayer;
    std::optional<TBackEndScope<TMediaBackEnd>> scope(std::in_place, MediaBackEnd(), nullOutput);
    auto player = New<TKovMusicPlayer>(source.Get(), false);
    scope.reset();
    if (!player->AudioPlayer) {
        state.SkipWithError("no audio player on the null output");
        return;
    }
    player->StepRestMs = 0;
    player->Loader->StepRestMs = 0;
    std::vector<double> each;
    int32_t positioned = 0;
    for (auto _ : state) {
        for (double t : Positions()) {
            const auto t0 = std::chrono::steady_clock::now();
            player->SeekTo(t);
            do {
                player->Loader->Step();
                player->Step();
            } while (!player->Ready);
            each.push_back(MsSince(t0));
            // Ready means the sound is opened at the jump's point, not given up.
            const TPlaySequence* seq = player->CurrentSequence;
            if (seq && !seq->Channels.empty() && seq->Channels[0]->AudioChannel &&
                seq->Channels[0]->FileOffset == int32_t(t))
                ++positioned;
        }
    }
    state.counters["positioned"] = positioned;
    state.SetItemsProcessed(state.iterations() * kPositions);
    state.counters["median_ms"] = MedianMs(each);
    // Each jump opened its music channel: the sound is really positioned, not given up.
    int32_t open = 0;
    for (const TRef<TPlayItem>& item : player->Items)
        if (auto* seq = dynamic_cast<TPlaySequence*>(item.Get()))
            for (const TRef<TKovChannel>& ch : seq->Channels)
                open += ch->AudioChannel ? 1 : 0;
    state.counters["open_channels"] = open;
    player->StopPlayer();
}
BENCHMARK(BM_MusicPlayerSeekToReady)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FfmpegSeekDecode50ms(benchmark::State& state)
{
    const std::string& mp3 = HourMp3();
    if (mp3.empty()) {
        state.SkipWithError("ffmpeg could not make the music");
        return;
    }
    std::vector<double> each;
    for (auto _ : state) {
        for (double t : Positions()) {
            const std::string cmd = "ffmpeg -nostdin -v quiet -ss " + std::to_string(t / 1000.0) +
                                    " -i '" + mp3 + "' -t 0.05 -f null -";
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(std::system(cmd.c_str()));
            each.push_back(MsSince(t0));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPositions);
    state.counters["median_ms"] = MedianMs(each);
}
BENCHMARK(BM_FfmpegSeekDecode50ms)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kov
