// KovAudioServer - the audio-server mode: a project's whole soundtrack, mixed at 48 kHz as
// signed 16-bit stereo, streamed byte for byte through a shared channel to a reader in another
// process.
//
// The stream is an int32 holding the low 32 bits of the byte count, then the bytes. A source
// that reads short has what it read sent and the rest of the announced length as silence, so
// the reader always gets exactly what was announced unless the channel closes. The server's
// thread writes; its owner starts it and waits for it. Headless: there is no window to close.
#pragma once
#include "SysDefs.h"
#include "qxMonitors.h"
#include <cstdint>

namespace kov {

class TAudioSource;
class TSharedChannel;
class TShowModel;

constexpr int32_t kAudServerRate = 48000;
constexpr int32_t kAudServerBlock = 4096;

class TAudioServer : public TActiveMonitor {
public:
    TAudioServer();
    void Dispose() override;
    // Starts the writer thread.
    bool Run();
    // After the thread: whether every announced byte went into the channel.
    bool Complete() const { return FComplete.load(std::memory_order_acquire); }

    TRef<TSharedChannel> Channel;
    TRef<TShowModel> Show;  // the opened project
    TRef<TAudioSource> Source;  // nil: an empty soundtrack

protected:
    // Out of line: the members' classes are complete only there.
    ~TAudioServer() override;

private:
    void Execute();
    std::atomic<bool> FComplete{false};
};

// The server of argument "<capacity>:<name>|<project file>": channel open, project open,
// soundtrack mixed; not yet running. Empty (with a log line) when any of that fails.
TRef<TAudioServer> CreateAudServer(const UnicodeString& argument);
// The "-audserver" mode: creates, runs and waits for the server. 0 when the whole stream was
// sent, 1 otherwise.
int32_t RunAudServerMode(const UnicodeString& argument);

}  // namespace kov
