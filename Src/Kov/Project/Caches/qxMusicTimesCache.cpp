// qxMusicTimesCache - music durations remembered across runs and running programs.
#include "qxMusicTimesCache.h"
#include "qxTime.h"
#include "qxAudioSource.h"
#include "OsText.h"
#include "qyFileUtils.h"
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace kov {

namespace {

// Remembers how long music files play, so that a file is measured again only when its date text
// changes. A lookup locks the cache, compares the stored date text with the file's present one,
// measures if they differ, and unlocks. The first lock takes the lock file and rereads the data
// file if its identity changed; the last unlock prunes, saves and lets go. Entries stay in memory
// between openings, guarded by a recursive mutex because a lookup nests inside the lock calls. The
// functions at the end share one cache, whose folder must be set before its first use.
constexpr const char16_t* kMusicTimesMagic = u"KOVMUSICTIMESCACHE";
constexpr const char16_t* kMusicTimesVersion = u"1";
// A data file larger than this is not read (a damaged or foreign file): the cache starts
// empty and the next save replaces it.
constexpr int64_t kMaxMusicTimesBytes = 64 * 1024 * 1024;

// Reads forward over bytes it does not own. A string that fails may already have consumed its
// length, so callers stop at the first false.
class TMusicTimesReader {
public:
    explicit TMusicTimesReader(std::span<const uint8_t> data) : FData(data) {}
    size_t Left() const { return FData.size() - FPos; }
    bool ReadCardinal(uint32_t& v)
    {
        if (Left() < 4)
            return false;
        // Low byte first on every platform: 2C 01 00 00 reads as 300.
        v = uint32_t(FData[FPos]) | uint32_t(FData[FPos + 1]) << 8 |
            uint32_t(FData[FPos + 2]) << 16 | uint32_t(FData[FPos + 3]) << 24;
        FPos += 4;
        return true;
    }
    bool ReadString(UnicodeString& s)
    {
        uint32_t n = 0;
        // The length is checked against the cap and the bytes left before the resize, so a damaged
        // count cannot cause a huge allocation.
        if (!ReadCardinal(n) || n > TMusicTimeItems::kMaxStringUnits || Left() < size_t(n) * 2)
            return false;
        s.resize(n);
        for (uint32_t i = 0; i < n; ++i, FPos += 2)
            s[i] = char16_t(FData[FPos] | FData[FPos + 1] << 8);
        return true;
    }

private:
    std::span<const uint8_t> FData;
    size_t FPos = 0;
};

void PutCardinal(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The count is in 16-bit units, not bytes: "ab" takes 4 + 4 = 8 bytes.
void PutString(std::vector<uint8_t>& out, const UnicodeString& s)
{
    PutCardinal(out, uint32_t(s.size()));
    for (char16_t c : s) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
}

uint32_t MeasureThroughAudioChain(const UnicodeString& fileName)
{
    double ms = 0;
    try {
        // Written as a negated comparison so that a NaN is refused along with zero and negative
        // lengths.
        if (!GetAudioFileDuration(fileName, ms) || !(ms > 0))
            return 0;
    } catch (const std::exception&) {
        return 0;
    }
    // The bound is tested before rounding because a larger value would not fit the result; 1234.5
    // becomes 1235.
    return ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(std::llround(ms));
}

// Guards both the folder and the cache pointer below; the cache's own contents have their own
// mutex.
std::mutex GlobalMutex;
UnicodeString GlobalFolder;
TRef<TMusicTimesCache> GlobalCache;

}  // namespace

// ---- TMusicTimeItems ----

TMusicTimeItem& TMusicTimeItems::GetOrAdd(const UnicodeString& name)
{
    // A missing name gets an empty entry, while an existing one keeps its duration and dates.
    // FileName is set each time because saving writes it instead of the map key.
    TMusicTimeItem& item = FItems[name];
    item.FileName = name;
    return item;
}

TMusicTimeItem* TMusicTimeItems::Find(const UnicodeString& name)
{
    const auto it = FItems.find(name);
    return it == FItems.end() ? nullptr : &it->second;
}

// Returns copies, which lets Prune delete entries while it walks the list.
std::vector<UnicodeString> TMusicTimeItems::Names() const
{
    std::vector<UnicodeString> names;
    names.reserve(FItems.size());
    for (const auto& [name, item] : FItems)
        names.push_back(name);
    return names;
}

bool TMusicTimeItems::LoadFromBytes(std::span<const uint8_t> data)
{
    FItems.clear();
    TMusicTimesReader r(data);
    UnicodeString magic, version;
    if (!r.ReadString(magic) || !r.ReadString(version) || magic != kMusicTimesMagic ||
        version != kMusicTimesVersion)
        return false;
    while (r.Left() > 0) {
        TMusicTimeItem item;
        // After the name at least 12 bytes must follow: the duration and the length fields of two
        // strings, 4 bytes each.
        if (!r.ReadString(item.FileName) || r.Left() < 12 || !r.ReadCardinal(item.Duration) ||
            !r.ReadString(item.FileTime) || !r.ReadString(item.LastUsed)) {
            FItems.clear();
            return false;
        }
        // The key is a separate copy, so the move into the map leaves the item's own FileName
        // intact. If a name occurs twice, the later entry wins.
        UnicodeString name = item.FileName;
        FItems[std::move(name)] = std::move(item);
    }
    return true;
}

std::vector<uint8_t> TMusicTimeItems::SaveToBytes() const
{
    std::vector<uint8_t> out;
    PutString(out, kMusicTimesMagic);
    PutString(out, kMusicTimesVersion);
    for (const auto& [name, item] : FItems) {
        PutString(out, item.FileName);
        PutCardinal(out, item.Duration);
        PutString(out, item.FileTime);
        PutString(out, item.LastUsed);
    }
    return out;
}

// ---- TMusicTimesCache ----

TMusicTimesCache::TMusicTimesCache(const UnicodeString& folder)
    : FFolder(ExcludeTrailingBackslash(folder)),
      FDataPath(FFolder + u"/MusicTimes.dat"),
      FLockPath(FFolder + u"/LockedMusicTimesCache.plf")
{
    MeasureDuration = &MeasureThroughAudioChain;
}

// Closes a cache that is still in use as if the last user had left, so pending changes get saved.
// The inner block ends the guard before the base Dispose runs.
void TMusicTimesCache::Dispose()
{
    {
        std::lock_guard guard(FMutex);
        if (FUseCount > 0) {
            FUseCount = 0;
            try {
                CloseLocked();
            } catch (const std::exception&) {
            }
        }
        // Does nothing after a normal close; it matters when closing raised before it reached its
        // own release.
        FLock.Release();
    }
    TRefObject::Dispose();
}

void TMusicTimesCache::Lock()
{
    std::lock_guard guard(FMutex);
    // The count goes up only after opening succeeded, so an exception leaves it at zero and the
    // next call tries again.
    if (FUseCount == 0)
        OpenLocked();
    ++FUseCount;
}

void TMusicTimesCache::Unlock()
{
    std::lock_guard guard(FMutex);
    KOV_ASSERT_MSG(FUseCount > 0, "TMusicTimesCache.Unlock without Lock");
    if (--FUseCount == 0)
        CloseLocked();
}

void TMusicTimesCache::OpenLocked()
{
    // The folder must exist before the lock file can be created in it.
    ForceDirectories(FFolder);
    FLock.Acquire(FLockPath, LockWaitMs);
    RemoveReplaceLeftovers(FFolder);
    // Taken only once the lock is held, so no other holder can replace the file between this check
    // and the read.
    const TFileIdentity now = FileIdentityOf(FDataPath);
    if (now.Size < 0) {
        FModified = true;  // closing writes it
    } else if (now != FRecorded) {
        std::vector<uint8_t> bytes;
        // An oversized file leaves bytes empty, which fails the header check and clears the
        // entries.
        if (now.Size <= kMaxMusicTimesBytes) {
            std::ifstream f(ToOsText(FDataPath), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(f), {});
        }
        FItems.LoadFromBytes(bytes);
        FRecorded = now;
    }
    // Names count as used for one opening only; Prune spares them at the matching close.
    FUsedNames.clear();
}

void TMusicTimesCache::Prune()
{
    if (FItems.Count() < kPruneFrom)
        return;
    for (const UnicodeString& name : FItems.Names()) {
        const TMusicTimeItem* item = FItems.Find(name);
        // Entries without a last use, or looked up during this opening, stay whatever their age.
        if (item->LastUsed.empty() || FUsedNames.count(name))
            continue;
        TSystemTime t;
        // A last use that does not read counts as long ago.
        if (!StringToSystemTime(item->LastUsed, t) || IsMonthPassed(t))
            FItems.Delete(name);
    }
}

void TMusicTimesCache::CloseLocked()
{
    // If both attempts to write fail, FModified stays set and a later close tries again.
    if (FModified) {
        Prune();
        const std::vector<uint8_t> bytes = FItems.SaveToBytes();
        // Written beside the data file and renamed in: readers see the old or the new file.
        if (ReplaceFileWith(FDataPath, bytes.data(), bytes.size()) ||
            ReplaceFileWith(FDataPath, bytes.data(), bytes.size()))
            FModified = false;
    }
    // Recorded while the lock is still held: the next opening then recognises this process's own
    // file and skips the reread. After the release, another program's version could be recorded as
    // already loaded.
    FRecorded = FileIdentityOf(FDataPath);
    FLock.Release();
}

uint32_t TMusicTimesCache::GetDuration(const UnicodeString& fileName)
{
    if (!FileExists(fileName))
        return 0;
    std::lock_guard guard(FMutex);
    // A caller that already holds a Lock makes this one just raise the count, so a run of lookups
    // shares one load and one save.
    Lock();
    // Unlocks on every way out, including an exception from measuring. Errors stop here because
    // one leaving a destructor would end the program.
    struct TUnlock {
        TMusicTimesCache& C;
        ~TUnlock()
        {
            try {
                C.Unlock();
            } catch (const std::exception&) {
            }
        }
    } unlock{*this};
    TSystemTime date;
    const UnicodeString fileTime = GetFileDate(fileName, date) ? SystemTimeToString(date) : u"";
    TMusicTimeItem* item = FItems.Find(fileName);
    // An unreadable file date gives an empty text, which never counts as a match, so the file is
    // measured each time.
    if (!item || fileTime.empty() || item->FileTime != fileTime) {
        item = &FItems.GetOrAdd(fileName);
        // A result of 0 is stored too, so a file that does not decode is not tried again until its
        // date changes.
        item->Duration = MeasureDuration ? MeasureDuration(fileName) : 0;
        item->FileTime = fileTime;
        FModified = true;
    }
    // This alone does not set FModified; the new date is saved when a measurement or a missing
    // data file causes a write.
    item->LastUsed = SystemTimeToString(GetLocalSystemTime());
    FUsedNames.insert(fileName);
    return item->Duration;
}

// ---- the one cache ----

void SetMusicTimesFolder(const UnicodeString& folder)
{
    // The folder is read only when the cache is made; a cache that already exists keeps its old
    // one until it is freed.
    std::lock_guard guard(GlobalMutex);
    GlobalFolder = folder;
}

bool HasMusicTimesFolder()
{
    std::lock_guard guard(GlobalMutex);
    return !GlobalFolder.empty();
}

// The reference is used after GlobalMutex is let go, so callers must be finished with it before
// FreeMusicTimesCache.
TMusicTimesCache& GetMusicTimesCache()
{
    std::lock_guard guard(GlobalMutex);
    if (!GlobalCache) {
        KOV_ASSERT_MSG(!GlobalFolder.empty(), "no music-times folder");
        GlobalCache = New<TMusicTimesCache>(GlobalFolder);
    }
    return *GlobalCache;
}

void FreeMusicTimesCache()
{
    std::lock_guard guard(GlobalMutex);
    GlobalCache = nullptr;
}

uint32_t GetCachedMusicDuration(const UnicodeString& fileName)
{
    return GetMusicTimesCache().GetDuration(fileName);
}

}  // namespace kov
