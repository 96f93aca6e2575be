// qxWaveCache - the waveform cache: the peak maps of audio files, kept in a folder shared by
// every run of the program and built one at a time on the cache's worker, newest request first.
//
// Each audio file is known by a TWaveLocator naming its ".WMC" file, which encodes the file's
// name, size and write time, so a rewritten file gets a new one. Finished files are written
// under a GUID name and renamed into place, so several programs may fill one folder. Every
// running cache holds a shared flock on the folder's "WaveCache.lock" (clearing the folder
// needs the exclusive lock). While idle the worker deletes files not accessed for more than
// 30 days, one per half second. "temp_folders.ini" lists temporary folders kept there; at start
// those whose lock file nobody holds are removed. Progress and completion reach the main thread
// through a post box (when the postman runs). A file under a cache name that does not read as a
// peak map is deleted and built again. GetLocator, Request and IsDone from any thread; made and
// freed on the main thread; Terminate before the last reference goes (the worker holds one).
#pragma once
#include "qxMonitors.h"
#include "WaveMapper.h"
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kov {

class TAppPostBox;
class TWaveCache;

class TWaveLocator : public TRefObject {
public:
    void Dispose() override;  // frees the attachments, then Close
    void Close();             // ready and failed cleared, the cache file closed

    UnicodeString AudioFile;
    bool HasParams = false;  // the audio file existed when the locator was made
    int64_t Size = 0;
    int64_t MTimeNs = 0;
    int CacheFd = -1;  // the ".WMC" file, open for reading while ready
    bool Ready = false;
    bool Failed = false;  // the last extraction gave no file or was cancelled
    UnicodeString CacheFileName;
    int32_t Progress = 0;    // thousandths
    int32_t DurationMs = 0;  // measured at extraction
    std::unique_ptr<std::vector<TRef<TRefObject>>> Attachments;
};

using TWaveCacheEvent = TMethod<void(TWaveCache* cache, TWaveLocator* locator)>;
// Seconds since the epoch; tests inject another clock.
using TWaveCacheClock = std::function<time_t()>;

// The index's section name for a folder: "[" as "{", "]" as "}"; and back.
UnicodeString WaveIndexKey(const UnicodeString& folder);
UnicodeString WaveIndexFolder(const UnicodeString& key);
// The section names of an index document (UTF-8, byte-order mark allowed), in order, as written.
std::vector<UnicodeString> ParseWaveIndex(std::string_view text);

class TWaveCache : public TActiveMonitor {
public:
    // folder: absolute, macros expanded, with or without the trailing "/". Creates it when
    // missing (an assertion error when that fails), prunes the index, starts the worker.
    explicit TWaveCache(UnicodeString folder, TWaveCacheClock clock = {});
    void Dispose() override;  // closes the box, releases the locators, stops the worker

    const UnicodeString& Folder() const { return FFolder; }  // with the trailing "/"
    const UnicodeString& IndexPath() const { return FIndexPath; }

    // The locator of an audio file (owned by the cache; valid until the cache is freed).
    TWaveLocator* GetLocator(const UnicodeString& audioFileName);
    // Makes locator the one the worker extracts next (cancelling a running other one).
    void Request(TWaveLocator* locator);
    bool IsDone(TWaveLocator* locator);  // ready or failed
    std::vector<TRef<TRefObject>>& GetAttachments(TWaveLocator* locator);
    // Whether the idle deletion of old files has run its course (tests wait for it).
    bool HousekeepingFinished();

    // Main thread: every progress and completion item, then OnDone for completions.
    TWaveCacheEvent OnUpdate;
    TWaveCacheEvent OnDone;

    // Opens the index exclusively (retrying for 500 ms; an assertion error after that), reads
    // its sections into list (folder names, brackets restored) when given, deletes the section
    // of key when key is not empty, and writes the document back.
    static void UpdateIndex(const UnicodeString& indexPath, const UnicodeString& key,
                            std::vector<UnicodeString>* list);

protected:
    virtual TRef<TWaveLocator> CreateLocator();
    // The extraction's progress (worker thread): cancels when another locator was requested
    // meanwhile or the cache is stopping; else stores and posts the new value.
    virtual void ExtractProgress(TWaveLocator* locator, int32_t thousandths, bool& cancel);

private:
    void Execute();
    void Extract(TWaveLocator* locator);
    void HousekeepingStep();
    void Prune();
    void Post(TWaveLocator* locator, bool completion);
    void Deliver(int32_t code, TRefObject*& item);
    bool OpenReady(TWaveLocator* locator);

    UnicodeString FIndexPath;
    UnicodeString FFolder;
    TWaveCacheClock FClock;
    int FLockFd = -1;
    std::unordered_map<std::string, int32_t> FNames;  // UTF-8 name -> slot
    std::vector<TRef<TWaveLocator>> FLocators;
    TAppPostBox* FBox = nullptr;  // owned
    TWaveLocator* FRequested = nullptr;  // both in FLocators
    TWaveLocator* FCurrent = nullptr;
    // Housekeeping (worker only, but the flag under the monitor).
    bool FListed = false;
    bool FHousekeepingDone = false;
    std::vector<std::string> FOldFiles;
};

}  // namespace kov
