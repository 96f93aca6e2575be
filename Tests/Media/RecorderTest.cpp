// Recording: the file of one second, pausing and the recorded time, the level meters, a second
// end, and capture through SDL's disk driver of a generated tone.
#include "KovTest.h"
#include "SDLRecorder.h"
#include "qyFileStream.h"
#include <SDL.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kov {
namespace {

namespace fs = std::filesystem;

// Drives the recorder's capture step by hand.
class TFedRecorder : public TARecorder {
public:
    using TARecorder::TARecorder;
    using TARecorder::Captured;
};

std::vector<uint8_t> Frames(size_t frames, int16_t left, int16_t right)
{
    std::vector<uint8_t> b;
    for (size_t i = 0; i < frames; ++i)
        for (int16_t v : {left, right}) {
            b.push_back(uint8_t(uint16_t(v) & 0xFF));
            b.push_back(uint8_t(uint16_t(v) >> 8));
        }
    return b;
}

std::vector<uint8_t> ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

TEST(Recorder, PausedPiecesAreDroppedAndTheFileIsCompletedOnce)
{
    test::TTempFolder t;
    auto r = New<TFedRecorder>(t / "n.wav", 44100, 2, 16);
    ASSERT_TRUE(r->RecBegin(-1));
    EXPECT_FALSE(r->RecBegin(-1)) << "already recording";
    r->Captured(Frames(44100, 1000, -2000));  // 1 s
    r->SetPaused(true);
    r->Captured(Frames(44100 / 2, 300, 32767));
    EXPECT_EQ(r->PeakRight.load(), 32767) << "levels are measured while paused";
    r->Captured(Frames(44100 / 2, 1, 1));
    r->SetPaused(false);
    r->Captured(Frames(44100 / 2, -32768, 5));
    EXPECT_EQ(r->PeakLeft.load(), 32768);
    EXPECT_EQ(r->GetRecordedMs(), 1500) << "2.5 s with 1 s paused";
    r->RecEnd();
    EXPECT_FALSE(r->IsRecording());
    const auto b = ReadAll(t.Path() / "n.wav");
    ASSERT_EQ(b.size(), 44u + 176400u + 88200u);
    EXPECT_EQ(U32(b, 4), 36u + 176400u + 88200u);
    EXPECT_EQ(U32(b, 40), 176400u + 88200u);
    r->RecEnd();
    r->Captured(Frames(100, 1, 1));
    EXPECT_EQ(ReadAll(t.Path() / "n.wav"), b) << "a second end and late pieces change nothing";
    r->Terminate();
    r->WaitFor();
}

// Eight-bit recording, offered by the recording dialog: unsigned samples, meters scaled to the
// 16-bit range (an 8-bit piece used to stop the capture thread with the recorder's lock held).
TEST(Recorder, EightBitPiecesAreWrittenAndMetered)
{
    test::TTempFolder t;
    auto r = New<TFedRecorder>(t / "e.wav", 8000, 2, 8);
    ASSERT_TRUE(r->RecBegin(-1));
    std::vector<uint8_t> piece;
    for (int i = 0; i < 8000; ++i) {
        piece.push_back(uint8_t(128 + 64));  // left: half scale
        piece.push_back(uint8_t(0));         // right: the most negative
    }
    r->Captured(piece);
    EXPECT_EQ(r->PeakLeft.load(), 64 * 256);
    EXPECT_EQ(r->PeakRight.load(), 128 * 256);
    EXPECT_EQ(r->GetRecordedMs(), 1000);
    r->RecEnd();
    EXPECT_EQ(ReadAll(t.Path() / "e.wav").size(), 44u + 16000u);
    r->Terminate();
    r->WaitFor();
}

TEST(Recorder, OneSecondGivesTheWavSizes)
{
    test::TTempFolder t;
    auto r = New<TFedRecorder>(t / "one.wav", 44100, 2, 16);
    ASSERT_TRUE(r->RecBegin(-1));
    r->Captured(Frames(44100, 7, 7));
    r->RecEnd();
    const auto b = ReadAll(t.Path() / "one.wav");
    ASSERT_EQ(b.size(), 176444u);
    EXPECT_EQ(U32(b, 4), 176436u);
    EXPECT_EQ(U32(b, 40), 176400u);
    r->Terminate();
    r->WaitFor();
}

// Each test runs in a process of its own under ctest; run with others, SDL may already have
// chosen another driver.
TEST(Recorder, TheDiskDriverCapturesAGeneratedToneSampleForSample)
{
    if (SDL_WasInit(SDL_INIT_AUDIO))
        GTEST_SKIP() << "SDL audio already started in this process";
    test::TTempFolder t;
    std::vector<uint8_t> tone;
    for (size_t i = 0; i < 44100; ++i) {
        const auto f = Frames(1, int16_t((i * 91) % 30000 - 15000), int16_t(i % 1000));
        tone.insert(tone.end(), f.begin(), f.end());
    }
    std::ofstream(t.Path() / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size()));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", (t.Path() / "in.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (t.Path() / "out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);  // faster than real time
    TRef<TRecordDeviceList> devices = CreateRecordDeviceList();
    ASSERT_GE(devices->Count(), 1);
    EXPECT_EQ(devices->GetName(0), u"Primary Sound Capture Driver");
    TRef<TARecorder> r = CreateRecorder(t / "rec.wav", 44100, 2, 16);
    ASSERT_TRUE(r->RecBegin(-1));
    for (int i = 0; i < 4000 && r->GetRecordedMs() < 1100; ++i)
        SDL_Delay(5);
    r->RecEnd();
    const auto b = ReadAll(t.Path() / "rec.wav");
    ASSERT_GE(b.size(), 44 + tone.size());
    EXPECT_EQ(U32(b, 40), b.size() - 44);
    EXPECT_TRUE(std::equal(tone.begin(), tone.end(), b.begin() + 44))
        << "the captured samples are the file's";
    EXPECT_EQ(r->PeakLeft.load(), 0) << "silence after the file";
    r->Terminate();
    r->WaitFor();
    r = nullptr;
    devices = nullptr;
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace kov
