// SysSharedMonitor - TSharedMonitor: a lock with a wake-up event and a block of shared memory
// that two processes meet in by name.
//
// The creating side makes a fresh name (a GUID text); the other side opens the objects under
// that name, handed to it on its command line. Lock is re-entrant per object; Wait gives the
// lock up until some party takes it (or a time-out passes). A peer that dies holding a mutex
// leaves it abandoned: the survivor marks it so and never waits for it again. Waits run in short
// slices that look at the peer's process, so a dead peer ends every wait. Not the in-process
// monitor (qxMonitors). Any thread may use an open monitor; Open and Close belong to its owner.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include <cstdint>
#include <span>

namespace kov {

// How long one slice of a wait lasts before the peer's process is looked at again.
constexpr int32_t kSharedWaitSliceMs = 50;
// Wait's "no time-out".
constexpr int32_t kSharedInfinite = -1;
// The largest block a monitor maps (the render pool's three 4K frames fit well inside).
constexpr int64_t kMaxSharedBlock = int64_t(1) << 31;

class TSharedMonitor : public TRefObject {
public:
    void Dispose() override;

    // With an empty name creates a new set of objects under a fresh name; with a name opens
    // the set another process created, mapping size bytes, refused when the creator's block is
    // smaller. False on any failure (nothing raises); a monitor that is open already refuses.
    bool Open(int32_t size, const UnicodeString& name);
    // Releases everything and wakes the peer's waits; harmless when closed. The creator's
    // names go with it.
    void Close();

    void Lock();
    void Unlock();
    // Called holding the lock once; gives it up until another party locks, the peer closes or
    // dies, or ms milliseconds pass (kSharedInfinite: no limit), then takes it back.
    void Wait(int32_t ms);

    // The peer's process is known to have ended (or to have left a mutex abandoned). A peer
    // that has not opened yet counts as alive.
    bool PeerDead() const;
    // Whether a mutex was found abandoned since Open.
    bool Abandoned() const;

    uint8_t* Data() const { return FData; }
    int32_t Size() const { return FSize; }
    const UnicodeString& Name() const { return FName; }
    bool Creator() const { return FCreator; }

    // Byte access limited to the block: outside it reads give 0 and writes change nothing.
    int32_t GetByte(int32_t pos) const;
    int32_t GetInt32(int32_t pos) const;
    void SetByte(int32_t pos, int32_t value);
    void SetInt32(int32_t pos, int32_t value);
    // Copies from buffer[bufPos] to the block at memPos, cut to both; returns the count.
    int32_t WriteBuffer(std::span<const uint8_t> buffer, int32_t bufPos, int32_t memPos,
                        int32_t count);

private:
    struct TImpl;
    TImpl* FImpl = nullptr;
    UnicodeString FName;
    bool FCreator = false;
    int32_t FLockCount = 0;
    uint8_t* FData = nullptr;
    int32_t FSize = 0;

    void SetEvent();
};

// The monitor of the shared byte channel.
class TSharedMonitorEx : public TSharedMonitor {};

// Whether process pid is running (a zombie counts as ended).
bool ProcessAlive(int32_t pid);
// Removes the shared objects whose creating process has ended; returns how many sets went.
// Run at start-up of the export modes and by every creating Open.
int32_t CleanDeadSharedMonitors();
// The operating system's names of a monitor's objects (tests look at them).
std::string SharedBlockName(const UnicodeString& name);
std::string SharedControlName(const UnicodeString& name);

}  // namespace kov
