// qxMusicTimesCache - music durations remembered across runs and running programs.
//
// Measuring a sound file's length means decoding it. The cache keeps each file's duration in
// "MusicTimes.dat" with the file's date when it was measured; an entry is trusted while the
// date is unchanged. Every running program shares the file: the cache is open between the
// first Lock and the last Unlock, and while it is open this process holds the exclusive
// flock of "LockedMusicTimesCache.plf" (waiting at most LockWaitMs for another holder). The
// data file is rewritten beside its name and renamed in at close. Any thread: one mutex
// guards the use count, opening, closing and the entries.
#pragma once
#include "SysObj.h"
#include "CacheLocks.h"
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

namespace kov {

struct TMusicTimeItem {
    UnicodeString FileName;  // as the caller gave it; the key
    uint32_t Duration = 0;   // ms
    UnicodeString FileTime;  // date text of the file's last write when measured
    UnicodeString LastUsed;  // date text of the last lookup
};

// The entries by file name (exact: file names differ by case here).
class TMusicTimeItems {
public:
    static constexpr uint32_t kMaxStringUnits = 32768;

    TMusicTimeItem& GetOrAdd(const UnicodeString& name);
    TMusicTimeItem* Find(const UnicodeString& name);
    void Delete(const UnicodeString& name) { FItems.erase(name); }
    void Clear() { FItems.clear(); }
    size_t Count() const { return FItems.size(); }
    std::vector<UnicodeString> Names() const;

    // Replaces the entries with those of a "MusicTimes.dat" image; false, no entries, for a
    // wrong header, short data or an over-long string. Never raises.
    bool LoadFromBytes(std::span<const uint8_t> data);
    std::vector<uint8_t> SaveToBytes() const;

private:
    std::unordered_map<UnicodeString, TMusicTimeItem> FItems;
};

class TMusicTimesCache : public TRefObject {
public:
    // Entries are pruned at close only from this many on.
    static constexpr size_t kPruneFrom = 170;

    explicit TMusicTimesCache(const UnicodeString& folder);
    void Dispose() override;

    // Opens the cache on the first call: takes the lock file, reloads "MusicTimes.dat" when
    // another process replaced it. Raises ECacheLockError when the lock stays held longer than
    // LockWaitMs; the use count is then as before the call.
    void Lock();
    // Closes the cache at the last call: prunes and saves when something changed, lets the
    // lock go. An Unlock without a Lock is an assertion.
    void Unlock();
    // The duration in ms, measured through the audio opener chain when the entry is missing
    // or the file changed since; 0 when the file does not exist or does not decode.
    uint32_t GetDuration(const UnicodeString& fileName);

    const UnicodeString& DataPath() const { return FDataPath; }
    const UnicodeString& LockPath() const { return FLockPath; }
    TMusicTimeItems& Items() { return FItems; }  // while locked
    int32_t LockWaitMs = kCacheLockWaitMs;
    // How a duration is measured (tests replace it); returns 0 when unreadable.
    uint32_t (*MeasureDuration)(const UnicodeString& fileName) = nullptr;

private:
    void OpenLocked();
    void CloseLocked();
    void Prune();

    UnicodeString FFolder;
    UnicodeString FDataPath;
    UnicodeString FLockPath;
    TFileIdentity FRecorded;
    TMusicTimeItems FItems;
    std::set<UnicodeString> FUsedNames;
    bool FModified = false;
    int32_t FUseCount = 0;
    TCacheLockFile FLock;
    std::recursive_mutex FMutex;
};

// The folder the program keeps "MusicTimes.dat" in; set at start-up by the program.
void SetMusicTimesFolder(const UnicodeString& folder);
// Whether a folder was set (the one cache can be made).
bool HasMusicTimesFolder();
// The one cache of the process, made on first use (assertion when no folder was set).
TMusicTimesCache& GetMusicTimesCache();
// Frees the one cache (program end).
void FreeMusicTimesCache();
// GetDuration on the one cache: how the rest of the program asks for music durations.
uint32_t GetCachedMusicDuration(const UnicodeString& fileName);

}  // namespace kov
