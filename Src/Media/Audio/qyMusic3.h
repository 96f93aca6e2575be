// qyMusic3 - the abstract music player and channel that every part of the program plays sound
// through, the factory that makes players without naming their class, and the frame reversal
// of backwards playback.
//
// A player gives a show clock and makes channels; a channel plays one file or mix text from a
// start time. Players and channels are called by the thread that owns them. Not the output:
// qxMusic implements these over qxWaveOut.
#pragma once
#include "SysObj.h"
#include "SysDefs.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TChannel;
class TStream;

// Opens a file as a stream for a player; empty when it cannot.
using TOpenStreamMethod = TMethod<TRef<TStream>(const UnicodeString& fileName)>;

class TMusicPlayer : public TRefObject {
public:
    virtual bool HasDevice() = 0;
    // Master volume of every channel, 0..1.
    virtual void SetVolume(float value);
    float GetVolume() const { return Volume; }
    // The show clock in ms; never goes back.
    virtual double GetTimeMs() = 0;
    // A channel playing fileName (or a mix text) from startMs, paused; empty without a device.
    virtual TRef<TChannel> CreateChannel(const UnicodeString& fileName, double startMs) = 0;
    // The stream through OpenStream, else through the ReadFile hook.
    TRef<TStream> OpenFileStream(const UnicodeString& fileName);

    float Volume = 1.0f;
    TOpenStreamMethod OpenStream;
};

class TChannel : public TRefObject {
public:
    virtual TMusicPlayer* GetPlayer() = 0;
    virtual UnicodeString GetFileName() = 0;
    virtual float GetVolume() = 0;
    virtual void SetVolume(float value) = 0;
    virtual double GetDurationMs() = 0;
    virtual double GetPositionMs() = 0;
    virtual bool SetPositionMs(double ms) = 0;
    virtual bool Play() = 0;
    virtual bool Pause(int32_t fadeMs) = 0;
    virtual bool IsPlaying() = 0;
};

// Reverses the order of whole frames of data in place; nothing for fewer bytes than a frame.
void ReverseFrames(uint8_t* data, int32_t bytes, int32_t frameBytes);

}  // namespace kov
