// qxWaveCache - the waveform cache.
#include "qxWaveCache.h"
#include "OsText.h"
#include "qxAppPostman.h"
#include "qxAudioSource.h"
#include "qxHashUtils.h"
#include "qyTypes.h"
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kov {

namespace {

// Keeps peak maps of audio files on disk and builds missing ones on a worker thread. GetLocator
// ties an audio file to a cache name made from its path, size and write time, and opens the map if
// it exists; otherwise Request hands the locator to Execute, which has Extract build it and posts
// progress and completion to Deliver. Flags, requests and the locator list are shared under the
// monitor, which is released during long work. Without a request the worker deletes old maps step
// by step. Construction prunes leftover folders named in an index file guarded by flock.
constexpr int32_t kWaveProgressItem = 1;
constexpr int32_t kWaveDoneItem = 2;
constexpr int64_t kOldAfterDays = 30;

std::string WithSlash(std::string s)
{
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

char HexDigit(uint32_t v)
{
    return "0123456789ABCDEF"[v & 15];
}

std::string Hex(uint64_t v, int width)
{
    std::string s;
    // Runs at least once, so 0 gives "0"; width only pads, as in Hex(0x1F, 4) = "001F", and never
    // shortens a longer value.
    do {
        s.insert(s.begin(), HexDigit(uint32_t(v)));
        v >>= 4;
    } while (v != 0);
    while (int(s.size()) < width)
        s.insert(s.begin(), '0');
    return s;
}

// XOR of the name's bytes as big-endian 16-bit pairs; a last odd byte is a pair's high byte.
uint16_t NameXor(std::string_view u)
{
    uint16_t x = 0;
    for (size_t i = 0; i < u.size(); i += 2) {
        const uint16_t hi = uint8_t(u[i]);
        const uint16_t lo = i + 1 < u.size() ? uint8_t(u[i + 1]) : 0;
        // The bytes of "abc" give 0x6162 ^ 0x6300 = 0x0262.
        x ^= uint16_t(hi << 8 | lo);
    }
    return x;
}

// The local day number of a time (days since the epoch in the local zone).
int64_t LocalDay(time_t t)
{
    struct tm lt {};
    localtime_r(&t, &lt);
    const int64_t local = int64_t(t) + lt.tm_gmtoff;
    // Rounds down before the epoch too: plain division would put second -1 on day 0, while (-1 -
    // 86399) / 86400 is -1.
    return local >= 0 ? local / 86400 : (local - 86399) / 86400;
}

bool RemoveTree(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    // True only when no error came up and the path is gone; otherwise Prune leaves the folder in
    // the index for a later run.
    return !ec && !std::filesystem::exists(path, ec);
}

std::string IndexText(const std::vector<UnicodeString>& keys)
{
    std::string out = "\xEF\xBB\xBF";
    for (const UnicodeString& k : keys)
        out += "[" + ToOsText(k) + "]\r\n";
    return out;
}

}  // namespace

// Locators

void TWaveLocator::Close()
{
    // Extract skips a locator with either flag set, so clearing both lets the same locator be
    // requested and built again.
    Ready = false;
    Failed = false;
    if (CacheFd >= 0)
        ::close(CacheFd);
    CacheFd = -1;
}

void TWaveLocator::Dispose()
{
    Attachments.reset();
    Close();
    TRefObject::Dispose();
}

// The index

UnicodeString WaveIndexKey(const UnicodeString& folder)
{
    // Square brackets mark the ends of an index line, so /tmp/a[1]/ is stored as [/tmp/a{1}/].
    UnicodeString k = folder;
    for (char16_t& c : k)
        c = c == u'[' ? u'{' : c == u']' ? u'}' : c;
    return k;
}

UnicodeString WaveIndexFolder(const UnicodeString& key)
{
    UnicodeString f = key;
    for (char16_t& c : f)
        c = c == u'{' ? u'[' : c == u'}' ? u']' : c;
    return f;
}

std::vector<UnicodeString> ParseWaveIndex(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<UnicodeString> keys;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            keys.push_back(FromOsText(line.substr(1, line.size() - 2)));
    }
    return keys;
}

// Reads the index under an exclusive lock, appends its folders to list when one is given, and
// removes key when it is not empty. Nothing is added to the index here.
void TWaveCache::UpdateIndex(const UnicodeString& indexPath, const UnicodeString& key,
                             std::vector<UnicodeString>* list)
{
    const std::string path = ToOsText(indexPath);
    int fd = -1;
    for (int waited = 0;; waited += 10) {
        // Opened afresh on each try, with 10 ms between tries and the last one after half a
        // second; the assertion below then reports the failure.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (waited >= 500)
            break;
        ::usleep(10000);
    }
    KOV_ASSERT_MSG(fd >= 0, "Error: Global Wave Ini File Open Error");
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    std::vector<UnicodeString> keys = ParseWaveIndex(text);
    if (list)
        for (const UnicodeString& k : keys)
            list->push_back(WaveIndexFolder(k));
    const UnicodeString wanted = WaveIndexKey(key);
    if (!key.empty()) {
        // A section written with brackets names the same folder.
        std::erase_if(keys,
                      [&wanted](const UnicodeString& k) { return WaveIndexKey(k) == wanted; });
        const std::string out = IndexText(keys);
        // Rewritten in place, because the lock belongs to this open file and a renamed replacement
        // would not carry it. The cut to the new length waits until all bytes are written and
        // removes the tail of a longer old text.
        bool written = ::lseek(fd, 0, SEEK_SET) == 0;
        for (size_t done = 0; written && done < out.size();) {
            const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
            written = n > 0;
            done += written ? size_t(n) : 0;
        }
        if (written)
            (void)::ftruncate(fd, off_t(out.size()));
    }
    ::close(fd);  // drops the lock
}

// The cache

TWaveCache::TWaveCache(UnicodeString folder, TWaveCacheClock clock)
    : FClock(clock ? std::move(clock) : TWaveCacheClock([] { return ::time(nullptr); }))
{
    const std::string f = WithSlash(ToOsText(folder));
    FFolder = FromOsText(f);
    FIndexPath = FFolder + u"temp_folders.ini";
    std::error_code ec;
    if (std::filesystem::is_directory(f, ec)) {
        if (std::filesystem::exists(ToOsText(FIndexPath), ec))
            Prune();
    } else {
        std::filesystem::create_directories(f, ec);
        KOV_ASSERT_MSG(std::filesystem::is_directory(f, ec),
                       "Error: Can`t Create Global Wave Cache Folder");
    }
    // The lock is shared, so several programs can hold it at once, while an attempt at an
    // exclusive lock is refused until each has closed its descriptor.
    FLockFd = ::open((f + "WaveCache.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (FLockFd >= 0)
        (void)::flock(FLockFd, LOCK_SH);
    if (AppPostman)
        FBox = AppPostman->CreatePostBox(TPostMethod(this, &TWaveCache::Deliver));
    Start(TThreadMethod(this, &TWaveCache::Execute));
}

void TWaveCache::Prune()
{
    std::vector<UnicodeString> folders;
    UpdateIndex(FIndexPath, {}, &folders);
    // Works on a copy of the list, since each removal rewrites the index under its own lock, which
    // is not held while folders are deleted.
    for (const UnicodeString& folder : folders) {
        const std::string f = ToOsText(folder);
        std::error_code ec;
        if (!std::filesystem::exists(f, ec)) {
            UpdateIndex(FIndexPath, folder, nullptr);
            continue;
        }
        // A live owner holds its lock file: deleting an open file would succeed here, so the
        // test is whether the lock can be taken.
        const std::string lock = f + "lock";
        const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (free)
                ::unlink(lock.c_str());
            ::close(fd);
            if (!free)
                continue;
        }
        if (RemoveTree(f))
            UpdateIndex(FIndexPath, folder, nullptr);
    }
}

void TWaveCache::Dispose()
{
    if (FBox) {
        FBox->Close();
        Free(FBox);
        FBox = nullptr;
    }
    Enter();
    // A running extraction learns at its next progress call that it is no longer requested and is
    // told to cancel, which shortens the wait below.
    FRequested = FCurrent = nullptr;
    Leave();
    Terminate();
    WaitFor();
    FNames.clear();
    FLocators.clear();
    if (FLockFd >= 0)
        ::close(FLockFd);
    FLockFd = -1;
    TActiveMonitor::Dispose();
}

TRef<TWaveLocator> TWaveCache::CreateLocator()
{
    return New<TWaveLocator>();
}

// Tells whether the map is there and leaves it open in CacheFd. With a descriptor already held it
// answers at once, without checking the file again. GetLocator and Extract call it inside the
// monitor.
bool TWaveCache::OpenReady(TWaveLocator* locator)
{
    if (locator->CacheFd < 0) {
        // Files take their names only when complete, so one that does not read as a peak map
        // was damaged (or written by something else): it goes, and the extraction rebuilds it.
        const std::string name = ToOsText(locator->CacheFileName);
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0)
            return false;
        TWaveMapper check;
        int64_t r = 0;
        if (!check.Open(locator->CacheFileName, r)) {
            ::unlink(name.c_str());
            return false;
        }
        check.Close();
        // The open descriptor keeps the data readable even after another program unlinks the name.
        locator->CacheFd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        // Used now: mounts that keep no access times must not age it out.
        const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
        if (locator->CacheFd >= 0)
            (void)::futimens(locator->CacheFd, times);
    }
    return locator->CacheFd >= 0;
}

// A known file whose size or write time changed, or that has vanished since, gets a new locator,
// and FNames then points to that one. The old locator stays in FLocators until Dispose, so plain
// pointers handed out earlier remain valid.
TWaveLocator* TWaveCache::GetLocator(const UnicodeString& audioFileName)
{
    const std::string u = ToOsText(audioFileName);
    struct stat st {};
    const bool exists = ::stat(u.c_str(), &st) == 0;
    const int64_t mtime = exists ? int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    Enter();
    struct TLeave {
        TWaveCache* C;
        ~TLeave() { C->Leave(); }
    } leave{this};
    if (auto it = FNames.find(u); it != FNames.end()) {
        TWaveLocator* old = FLocators[size_t(it->second)].Get();
        const bool changed = old->HasParams &&
                             (!exists || old->Size != st.st_size || old->MTimeNs != mtime);
        if (!changed)
            return old;
    }
    TRef<TWaveLocator> l = CreateLocator();
    l->AudioFile = audioFileName;
    l->HasParams = exists;
    l->Size = exists ? st.st_size : 0;
    l->MTimeNs = mtime;
    // Folder: hash and size; file: name XOR and the local write time to the millisecond.
    const std::string folder =
        ToOsText(FFolder) + Hex(ElfHash(u) % 9973, 4) + Hex(uint64_t(l->Size), 0);
    const time_t secs = time_t(mtime / 1000000000);
    struct tm lt {};
    localtime_r(&secs, &lt);
    char stamp[64];
    // Milliseconds come from the nanosecond rest: 7900000 ns gives 007. The stamp is local time,
    // so another time zone yields another name and a new extraction.
    std::snprintf(stamp, sizeof stamp, "%02d%02d%04d%02d%02d%02d%03d", lt.tm_mday, lt.tm_mon + 1,
                  lt.tm_year + 1900, lt.tm_hour, lt.tm_min, lt.tm_sec,
                  int(mtime % 1000000000 / 1000000));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    KOV_ASSERT_MSG(std::filesystem::is_directory(folder, ec), "Error .WMC Cahce folder");
    // With hash remainder 291 and size 1000000 the folder is 0123F4240; remainders stay below 9973
    // (0x26F5), so the hash takes exactly four digits.
    l->CacheFileName = FromOsText(folder + "/" + Hex(NameXor(u), 4) + stamp + ".WMC");
    l->Ready = OpenReady(l.Get());
    if (FLocators.capacity() == FLocators.size())
        FLocators.reserve(std::max<size_t>(128, FLocators.size() * 2));
    FNames[u] = int32_t(FLocators.size());
    FLocators.push_back(l);
    return l.Get();
}

// Replaces the current request; there is no queue. Null or another locator makes a running
// extraction cancel at its next progress call. The pointer is stored without a reference, so the
// locator must be one this cache keeps.
void TWaveCache::Request(TWaveLocator* locator)
{
    Enter();
    FRequested = locator;
    Leave();
}

bool TWaveCache::IsDone(TWaveLocator* locator)
{
    Enter();
    const bool done = locator->Ready || locator->Failed;
    Leave();
    return done;
}

// Only the creation is guarded; the caller uses the returned list outside the monitor, and it
// lives until its locator is disposed.
std::vector<TRef<TRefObject>>& TWaveCache::GetAttachments(TWaveLocator* locator)
{
    Enter();
    if (!locator->Attachments)
        locator->Attachments = std::make_unique<std::vector<TRef<TRefObject>>>();
    Leave();
    return *locator->Attachments;
}

bool TWaveCache::HousekeepingFinished()
{
    Enter();
    const bool done = FHousekeepingDone;
    Leave();
    return done;
}

void TWaveCache::Post(TWaveLocator* locator, bool completion)
{
    if (!FBox)
        return;
    // The message carries its own reference, so the locator cannot be freed while it is on its
    // way.
    TRefObject::AddRef(locator);
    FBox->Post(completion ? kWaveDoneItem : kWaveProgressItem, locator);
}

void TWaveCache::Deliver(int32_t code, TRefObject*& item)
{
    auto* locator = static_cast<TWaveLocator*>(item);
    if (OnUpdate)
        OnUpdate(this, locator);
    if (code == kWaveDoneItem && OnDone)
        OnDone(this, locator);
}

// Holds the monitor except during Extract and HousekeepingStep, so requests can be made or
// withdrawn while the long work runs.
void TWaveCache::Execute()
{
    Enter();
    while (!Terminated()) {
        if (FHousekeepingDone) {
            if (!FRequested)
                Wait();
        } else {
            // Before each housekeeping step the worker idles for up to 50 * 10 ms; a request ends
            // that wait early and goes first.
            for (int i = 0; i < 50 && !FRequested && !Terminated(); ++i)
                WaitMs(10);
        }
        if (Terminated())
            break;
        FCurrent = FRequested;
        TRef<TWaveLocator> current = TRef<TWaveLocator>::Share(FCurrent);
        if (!current) {
            Leave();
            HousekeepingStep();
            Enter();
            continue;
        }
        Leave();
        Extract(current.Get());
        Enter();
        if (FRequested != current.Get())
            current->Close();  // cancelled: back to neither ready nor failed
        // A cancelled locator has neither flag by now, so no completion is posted for it.
        if (current->Ready || current->Failed)
            Post(current.Get(), true);
        if (FRequested == current.Get())
            FRequested = nullptr;
        FCurrent = nullptr;
    }
    Leave();
}

// Failed is set along with cancel, so Extract does not install the file even if the build reports
// success. A value equal to the last one is not posted again.
void TWaveCache::ExtractProgress(TWaveLocator* locator, int32_t thousandths, bool& cancel)
{
    Enter();
    if (FRequested != locator || Terminated()) {
        cancel = true;
        locator->Failed = true;
    } else if (thousandths != locator->Progress) {
        locator->Progress = thousandths;
        Post(locator, false);
    }
    Leave();
}

void TWaveCache::Extract(TWaveLocator* locator)
{
    Enter();
    // A request for a locator that is already done builds nothing; Execute still posts its
    // completion.
    const bool skip = locator->Ready || locator->Failed;
    Leave();
    const std::string audio = ToOsText(locator->AudioFile);
    struct stat st {};
    if (skip)
        return;
    if (::stat(audio.c_str(), &st) != 0) {
        Enter();
        locator->Failed = true;
        Leave();
        return;
    }
    double ms = 0;
    if (!GetAudioFileDuration(locator->AudioFile, ms))
        ms = 0;
    locator->DurationMs = int32_t(ms + 0.5);
    const std::string target = ToOsText(locator->CacheFileName);
    TGUID g;
    CreateGUID(g);
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    // A unique name in the target's own folder keeps the unfinished file out of OpenReady's sight
    // and lets the rename stay within one directory.
    const std::string temp = folder + ToOsText(GUIDToString(g));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // idle pruning may have taken it
    const bool built = TWaveMapper::BuildFile(
        locator->AudioFile, FromOsText(temp),
        [this, locator](int32_t value, bool& cancel) { ExtractProgress(locator, value, cancel); });
    Enter();
    const bool failed = locator->Failed;
    Leave();
    // A finished file takes its name only when no other program put one there first, so two
    // programs never swap a file under a reader.
    const bool moved = built && !failed &&
                       ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(),
                                   RENAME_NOREPLACE) == 0;
    if (!moved)
        ::unlink(temp.c_str());
    Enter();
    // Tried even when the rename was refused: if another program finished first, its map is opened
    // and the locator becomes ready.
    locator->Ready = OpenReady(locator);
    locator->Failed = !locator->Ready;
    Leave();
}

// The first call lists the old maps and each later one deletes a single file, so a request is not
// held up by the whole clean-up. FListed and FOldFiles are used by the worker alone and need no
// monitor; FHousekeepingDone is also read by HousekeepingFinished.
void TWaveCache::HousekeepingStep()
{
    if (!FListed) {
        FListed = true;
        const int64_t today = LocalDay(FClock());
        const std::string root = ToOsText(FFolder);
        if (DIR* d = ::opendir(root.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name == "." || name == "..")
                    continue;
                const std::string sub = root + name;
                struct stat st {};
                if (::lstat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                    continue;
                bool any = false;
                if (DIR* s = ::opendir(sub.c_str())) {
                    while (dirent* f = ::readdir(s)) {
                        const std::string fn = f->d_name;
                        if (fn.size() < 4 || fn.substr(fn.size() - 4) != ".WMC")
                            continue;
                        any = true;
                        struct stat fs {};
                        // If today is day 100 the limit is 70: a map last read on day 69 is
                        // listed, one from day 70 stays.
                        if (::stat((sub + "/" + fn).c_str(), &fs) == 0 &&
                            LocalDay(fs.st_atim.tv_sec) < today - kOldAfterDays)
                            FOldFiles.push_back(sub + "/" + fn);
                    }
                    ::closedir(s);
                }
                // A folder that loses its maps to the later deletions stays until another cache
                // object lists it as empty.
                if (!any)
                    ::rmdir(sub.c_str());  // only an empty one goes
            }
            ::closedir(d);
        }
    } else if (!FOldFiles.empty()) {
        ::unlink(FOldFiles.back().c_str());
        FOldFiles.pop_back();
    }
    if (FOldFiles.empty()) {
        Enter();
        FHousekeepingDone = true;
        Leave();
    }
}

}  // namespace kov
