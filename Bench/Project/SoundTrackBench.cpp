// The sound track of a project with 200 tracks of 100 clips (20,000 clips, a fifth linked to
// 500 slides), loaded from its INI text and saved back as a project open and save run it:
// parse, the slides' times and link texts, the model's load, its save into a fresh document
// and the document's text. The peer is the INI engine alone on the same text: parse and
// write, the floor under any model built on it.
#include "qxIni.h"
#include "qxKovMusicUtils.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace kov {
namespace {

constexpr int32_t kBenchTracks = 200;
constexpr int32_t kBenchClipsPerTrack = 100;
constexpr int32_t kBenchSlides = 500;

std::string ClipGUID(int32_t n)
{
    char g[40];
    std::snprintf(g, sizeof g, "{%08X-0000-4000-8000-000000000000}", unsigned(n));
    return g;
}

struct TSoundTrackText {
    std::string Text;
    std::vector<int32_t> SlideTimes;
    std::vector<UnicodeString> SlideLinks;
};

const TSoundTrackText& BenchSoundTrack()
{
    static const TSoundTrackText made = [] {
        TSoundTrackText s;
        s.SlideTimes.resize(kBenchSlides);
        s.SlideLinks.resize(kBenchSlides);
        for (int32_t i = 0; i < kBenchSlides; ++i)
            s.SlideTimes[size_t(i)] = i * 4000;
        std::string& t = s.Text;
        t = "[Main]\r\nminorversion=34\r\nobject Music:Music\r\n"
            " object Options:TMusicOptions\r\n  IsMute=1\r\n  MuteVolume=40\r\n end\r\n";
        char line[512];
        int32_t n = 0;
        for (int32_t tr = 0; tr < kBenchTracks; ++tr) {
            t += " object Track" + std::to_string(tr) + ":TMusicTrack\r\n";
            for (int32_t c = 0; c < kBenchClipsPerTrack; ++c, ++n) {
                const std::string guid = ClipGUID(n);
                const bool linked = c % 5 == 0;
                if (linked)
                    s.SlideLinks[size_t((n / 5) % kBenchSlides)] += UTF8ToUnicode(guid);
                const int len = std::snprintf(
                    line, sizeof line,
                    "  object Item%d:TMusicItem\r\n   GUID=%s\r\n   FileName=/home/me/Music/"
                    "song%d.mp3\r\n   %s\r\n   Duration=%d\r\n   StartTime=%d\r\n"
                    "   FadeIn=500\r\n   FadeOut=800\r\n   Volume=80\r\n"
                    "   VolumeParams=0:65536,44100:32768,88200:65536\r\n  end\r\n",
                    c, guid.c_str(), n, c % 2 ? "CrossMode=1\r\n   Pause=250" : "Cross=300",
                    3000 + c, c * 10);
                t.append(line, size_t(len));
            }
            t += " end\r\n";
        }
        t += "end\r\n";
        return s;
    }();
    return made;
}

TRef<TIniFile> ParsedDoc(const std::string& text)
{
    auto in = New<TMemoryStream>();
    in->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
              int32_t(text.size()));
    in->SetPosition(0);
    auto doc = New<TIniFile>();
    doc->LoadFromStream(in.Get());
    return doc;
}

int64_t WrittenBytes(TIniFile* doc)
{
    auto out = New<TMemoryStream>();
    doc->SaveToStream(out.Get(), true);
    return out->GetSize();
}

// Ours: what a project open and save do with the sound track.
void BM_SoundTrackLoadSave(benchmark::State& state)
{
    const TSoundTrackText& s = BenchSoundTrack();
    int64_t clips = 0;
    for (auto _ : state) {
        TRef<TIniFile> doc = ParsedDoc(s.Text);
        TIniObject* music = TIniFile::FindSection(doc.Get(), u"Main")->FindObject(u"Music");
        auto model = New<TTrackListAuto>();
        model->SetSlideTimes(s.SlideTimes, kBenchSlides);
        for (int32_t i = 0; i < kBenchSlides; ++i)
            model->SetSlideGUIDs(i, s.SlideLinks[size_t(i)]);
        model->LoadFromIni(music, false);
        clips = 0;
        for (int32_t t = 0; t < model->GetCount(); ++t)
            clips += model->GetTrack(t)->Count();
        auto saved = New<TIniFile>();
        model->SaveToIni(TIniObject::Create(saved->ForceSection(u"Main"), u"Music", u"Music"));
        benchmark::DoNotOptimize(WrittenBytes(saved.Get()));
    }
    if (clips != int64_t(kBenchTracks) * kBenchClipsPerTrack)
        state.SkipWithError("the model did not load every clip");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.Text.size()));
}
BENCHMARK(BM_SoundTrackLoadSave)->Unit(benchmark::kMillisecond);

// The floor: the INI engine parses and writes the same text, no model.
void BM_SoundTrackIniAlone(benchmark::State& state)
{
    const TSoundTrackText& s = BenchSoundTrack();
    for (auto _ : state) {
        TRef<TIniFile> doc = ParsedDoc(s.Text);
        benchmark::DoNotOptimize(WrittenBytes(doc.Get()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.Text.size()));
}
BENCHMARK(BM_SoundTrackIniAlone)->Unit(benchmark::kMillisecond);

// Below the model: the INI engine parses the text, every key a clip has is read where it lies
// (no model, no strings kept) and the parsed text is written again.
void BM_SoundTrackKeysBare(benchmark::State& state)
{
    const TSoundTrackText& s = BenchSoundTrack();
    static const UnicodeString kKeys[] = {u"GUID", u"FileName", u"CrossMode", u"Cross",
                                          u"Pause", u"Duration", u"StartTime", u"FadeIn",
                                          u"FadeOut", u"Volume", u"VolumeParams"};
    for (auto _ : state) {
        TRef<TIniFile> doc = ParsedDoc(s.Text);
        TIniObject* music = TIniFile::FindSection(doc.Get(), u"Main")->FindObject(u"Music");
        int64_t bytes = 0;
        TByteString v;
        for (TIniObject* t = music->GetFirstObject(); t; t = music->GetNextObject(t))
            for (TIniObject* c = t->GetFirstObject(); c; c = t->GetNextObject(c))
                for (const UnicodeString& k : kKeys)
                    if (TIniList::FindKeyValue(c, k, v))
                        bytes += v.Length();
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(WrittenBytes(doc.Get()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.Text.size()));
}
BENCHMARK(BM_SoundTrackKeysBare)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
