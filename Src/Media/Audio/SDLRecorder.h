// SDLRecorder - the recorder over SDL's capture devices.
//
// TSDLDeviceList names the default device first (no id), then SDL's capture devices by index.
// TSDLRecorder opens one for the recording's format exactly; SDL's callback fills a ring of
// about a second, which the worker drains in 8192-byte pieces, waiting at most 500 ms for each.
// A device that stops (unplugged) ends the recording, so the file stays a whole WAV. Failures
// are logged with SDL's error.
#pragma once
#include "qxRecorder.h"
#include <condition_variable>
#include <mutex>

namespace kov {

class TSDLDeviceList : public TRecordDeviceList {
public:
    TSDLDeviceList();
    void Dispose() override;

private:
    bool FSubsystem = false;
};

class TSDLRecorder : public TARecorder {
public:
    TSDLRecorder(const UnicodeString& fileName, int32_t rate, int32_t channels, int32_t bits);
    void Dispose() override;
    bool RecBegin(int32_t device) override;
    // Stops the device, writes what it had captured, then completes the file.
    void RecEnd() override;

    static constexpr int32_t kPieceBytes = 8192;

private:
    static void Callback(void* self, uint8_t* stream, int len);
    void Execute();
    void StopDevice();
    // Takes up to want bytes (a whole piece unless flushing); waits at most ms for a piece.
    std::vector<uint8_t> Take(size_t want, int32_t ms, bool flush);

    uint32_t FDevice = 0;  // SDL's id; 0 when closed
    bool FSubsystem = false;
    std::mutex FRingLock;
    std::condition_variable FRingSignal;
    std::vector<uint8_t> FRing;
    size_t FHead = 0, FFill = 0;
    int64_t FOverrun = 0;
};

}  // namespace kov
