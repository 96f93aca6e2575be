// Stand-ins of the audio player for the music tests: a clock the test moves and channels that
// count their plays and pauses.
#pragma once
#include "KovTest.h"
#include "qyMusic3.h"
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace kov::test {

// Lets music code run without a sound device: the player tells the time from Now, which the test
// sets, and its channels only record what is asked of them. CreateChannel takes a file's length
// from Lengths and keeps each channel in Made, where the test can look at its counts later.
class TFakeMusicPlayer;

class TFakeChannel : public TChannel {
public:
    TFakeChannel(TFakeMusicPlayer* player, const UnicodeString& name, double startMs,
                 double duration)
        : FPlayer(player), Name(name), Start(startMs), Duration(duration)
    {
    }
    TMusicPlayer* GetPlayer() override;
    UnicodeString GetFileName() override { return Name; }
    float GetVolume() override { return 1; }
    void SetVolume(float) override {}
    double GetDurationMs() override { return Duration; }
    // Playing does not move the position; it stays at Start until SetPositionMs changes it.
    double GetPositionMs() override { return Start; }
    bool SetPositionMs(double ms) override { return (Start = ms), true; }
    bool Play() override { return (Plays++, PlayingNow = true); }
    bool Pause(int32_t) override { return (Pauses++, PlayingNow = false, true); }
    bool IsPlaying() override { return PlayingNow; }

    // A plain pointer keeps nothing alive, so the player must outlive any use of what GetPlayer
    // returns.
    TFakeMusicPlayer* FPlayer;
    UnicodeString Name;
    double Start;
    double Duration;
    int Plays = 0;
    int Pauses = 0;
    std::atomic<bool> PlayingNow{false};  // read by the threaded test
};

class TFakeMusicPlayer : public TMusicPlayer {
public:
    bool HasDevice() override { return true; }
    double GetTimeMs() override { return Now; }
    TRef<TChannel> CreateChannel(const UnicodeString& fileName, double startMs) override
    {
        std::lock_guard<std::mutex> lock(Lock);
        // count comes first because operator[] alone would add an unknown name with length 0; such
        // a file gets 1e9 ms instead.
        auto ch = New<TFakeChannel>(this, fileName, startMs, Lengths.count(fileName)
                                                                  ? Lengths[fileName]
                                                                  : 1e9);
        Made.push_back(ch);
        return ch;
    }
    std::atomic<double> Now{0};
    std::mutex Lock;  // Made grows on the loader's thread
    std::map<UnicodeString, double> Lengths;
    std::vector<TRef<TFakeChannel>> Made;
};

// Defined down here because the conversion to TMusicPlayer* needs the complete class.
inline TMusicPlayer* TFakeChannel::GetPlayer() { return FPlayer; }

}  // namespace kov::test
