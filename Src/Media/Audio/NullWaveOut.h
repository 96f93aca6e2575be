// NullWaveOut - the output that plays nowhere: a looping buffer whose device takes bytes at the
// pace of an injected millisecond clock. Used only when named: by tests, which move the clock
// by hand, and by a channel whose device failed, so that its clock goes on.
//
// Switches make the device absent or refuse writes. What it played may be kept for
// inspection. Any thread may read the cursors; one worker writes.
#pragma once
#include "qxWaveOut.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

using TMsClock = std::function<int64_t()>;

class TNullWaveOut : public TWaveOut {
public:
    // clock empty: the system's millisecond clock (GetTickMs64).
    explicit TNullWaveOut(TMsClock clock = {});
    void GetFormat(TAudioFormat& format) override;
    TRef<TWaveOutBuf> CreateBuffer(const TAudioFormat& format, int32_t bufferBytes) override;
    int64_t NowMs() const;

    TAudioFormat Format;                 // what GetFormat answers
    std::atomic<bool> Absent{false};     // CreateBuffer gives nothing
    std::atomic<bool> FailWrites{false};  // every write to a buffer is refused
    bool KeepPlayed = false;             // buffers made from now on keep what they played

private:
    TMsClock FClock;
};

class TNullWaveOutBuf : public TRingWaveOutBuf {
public:
    TNullWaveOutBuf(TNullWaveOut* owner, const TAudioFormat& format, int32_t bufferBytes);
    void Play() override;
    void Stop() override;
    // Goes on from bytes already played elsewhere.
    void ContinueFrom(int64_t playedBytes);
    // What was played, when the output keeps it.
    std::vector<uint8_t> Played();

protected:
    void Update() override;
    bool WriteAllowed() override;
    void RetryDelay() override {}
    const char* ErrorName() const override { return "TNullWaveOutBuf"; }

private:
    TNullWaveOut* FNull;  // the owner, held by the base
    std::mutex FPlayLock;
    int64_t FPlayStartMs = 0;
    int64_t FStartConsumed = 0;
    bool FRunning = false;
    bool FKeep = false;
    std::vector<uint8_t> FPlayed;
    std::vector<uint8_t> FScratch;
};

// The null output on the system clock, for the back-end table.
TRef<TWaveOut> OpenNullWaveOut();

}  // namespace kov
