// qxNameProbe - whether a file and its link file exist, answered from cached folder listings.
#include "qxNameProbe.h"
#include "qxFileLinker.h"
#include "qyFileUtils.h"
#include <sys/inotify.h>
#include <unistd.h>
#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kov {

namespace {

// Open batches of this thread: their questions share the one reading of the queue made when
// the outermost began.
thread_local int tBatchDepth = 0;
// Answers this thread took from the disk itself (no kept listing): counted for TProbeAnswerWatch.
thread_local uint64_t tDiskAnswers = 0;

// The most folders watched and listed; past it the cache starts afresh.
constexpr size_t kMaxFolders = 1024;
// Folders with more entries are not kept (asking the disk directly is cheaper than the memory).
constexpr size_t kMaxEntries = 100000;
constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                                    IN_MOVE_SELF | IN_ONLYDIR;

struct TFolderListing {
    uint64_t Serial = 0;  // which listing of the folder this is
    int Watch = -1;
    // Folded names of files -> whether the entry is a regular file itself (no link, device,
    // pipe or socket).
    std::unordered_map<UnicodeString, bool> Files;
    std::unordered_set<UnicodeString> Folders;  // folded names of sub-folders
    std::unordered_map<UnicodeString, UnicodeString> LinkItems;  // folded link file -> item1
};

// Listings live while the kernel tells of no change in their folder: every change of an entry
// or of a file's content in a watched folder queues an event before the changing call returns,
// and every question first reads the queue, so an answer is never older than the question.
class TProbeCache {
public:
    ~TProbeCache()
    {
        if (FFd >= 0)
            close(FFd);
    }

    // The folder's listing, or null when it cannot be watched or listed. Lock held.
    TFolderListing* Listing(const UnicodeString& folder)
    {
        if (!Ready())
            return nullptr;
        if (tBatchDepth == 0)
            Drain();
        auto it = FListings.find(folder);
        if (it != FListings.end())
            return it->second.get();
        if (FListings.size() >= kMaxFolders)
            Reset();
        // Watched before it is listed: a change during the listing drops it again.
        const std::string os = TFileAPI::OsPath(folder);
        const int wd = inotify_add_watch(FFd, os.c_str(), kWatchedEvents);
        if (wd < 0)
            return nullptr;
        auto listing = std::make_unique<TFolderListing>();
        listing->Serial = ++FSerial;
        listing->Watch = wd;
        TFindData data;
        TFindHandle h = FileAPI->FindFirstFile(folder + u"/*", data);
        if (h) {
            do {
                const UnicodeString folded = FoldCaseFileName(data.Name);
                if (data.Attributes & FILE_ATTRIBUTE_DIRECTORY)
                    listing->Folders.insert(folded);
                else
                    listing->Files.emplace(
                        folded, !(data.Attributes & (FILE_ATTRIBUTE_SYSTEM |
                                                     FILE_ATTRIBUTE_REPARSE_POINT)));
            } while (listing->Files.size() + listing->Folders.size() <= kMaxEntries &&
                     FileAPI->FindNextFile(h, data));
            FileAPI->FindClose(h);
        } else if (errno != ENOENT) {
            return nullptr;  // unreadable: ask the disk each time
        }
        if (listing->Files.size() + listing->Folders.size() > kMaxEntries)
            return nullptr;
        FWatched[wd].push_back(folder);
        TFolderListing* raw = listing.get();
        FListings[folder] = std::move(listing);
        return raw;
    }

    // The folder's listing when one is kept, without reading the change queue. Lock held.
    TFolderListing* KeptListing(const UnicodeString& folder)
    {
        auto it = FListings.find(folder);
        return it == FListings.end() ? nullptr : it->second.get();
    }

    void Reset()
    {
        if (FFd >= 0)
            close(FFd);  // drops every watch with it
        FFd = -1;
        FFailed = false;
        FListings.clear();
        FWatched.clear();
        ++FGeneration;
    }

    // Moves on whenever a kept listing goes. Lock held.
    uint64_t Generation() const { return FGeneration; }

    std::mutex Lock;

private:
    bool Ready()
    {
        if (FFd >= 0)
            return true;
        if (FFailed)
            return false;
        FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        FFailed = FFd < 0;
        return FFd >= 0;
    }

    void Drop(int wd)
    {
        auto it = FWatched.find(wd);
        if (it == FWatched.end())
            return;
        for (const UnicodeString& folder : it->second)
            FListings.erase(folder);
        FWatched.erase(it);
        inotify_rm_watch(FFd, wd);
        ++FGeneration;
    }

public:
    void Drain()
    {
        if (FFd < 0)
            return;
        // One page: every question reads the queue, mostly empty, and a larger frame costs a
        // touch of each of its pages first. Events beyond it take further reads.
        alignas(inotify_event) char buffer[4096];
        while (true) {
            const ssize_t got = read(FFd, buffer, sizeof buffer);
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->mask & IN_Q_OVERFLOW) {
                    Reset();
                    Ready();
                    return;
                }
                Drop(e->wd);
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    int FFd = -1;
    bool FFailed = false;
    uint64_t FSerial = 0;
    uint64_t FGeneration = 0;
    std::unordered_map<UnicodeString, std::unique_ptr<TFolderListing>> FListings;
    std::unordered_map<int, std::vector<UnicodeString>> FWatched;
};

TProbeCache& Cache()
{
    static TProbeCache* cache = new TProbeCache;  // never freed: any thread may still ask
    return *cache;
}

}  // namespace

TNameProbeBatch::TNameProbeBatch()
{
    TProbeCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    if (tBatchDepth++ == 0)
        cache.Drain();
    FGeneration = cache.Generation();
}

TNameProbeBatch::~TNameProbeBatch()
{
    --tBatchDepth;
}

TProbeAnswerWatch::TProbeAnswerWatch() : FStart(tDiskAnswers) {}

bool TProbeAnswerWatch::AllFromListings() const
{
    return tDiskAnswers == FStart;
}

TNameProbe ProbeName(const UnicodeString& path)
{
    TNameProbe answer;
    const UnicodeString folder = ExtractFilePath(path, false);
    const UnicodeString name = ExtractFileName(path);
    if (folder.empty() || name.empty())
        return answer;
    {
        TProbeCache& cache = Cache();
        std::lock_guard lock(cache.Lock);
        if (TFolderListing* listing = cache.Listing(folder)) {
            const UnicodeString folded = FoldCaseFileName(name);
            answer.File = listing->Files.count(folded) != 0;
            static const UnicodeString foldedLinkExt = FoldCaseFileName(kLinkExt);
            answer.Link = listing->Files.count(folded + foldedLinkExt) != 0;
            return answer;
        }
        // No folder to list: when its parent is listed and holds no such folder, nothing below
        // it exists either.
        const UnicodeString parent = ExtractFilePath(folder, false);
        if (!parent.empty())
            if (TFolderListing* up = cache.Listing(parent))
                if (!up->Folders.count(FoldCaseFileName(ExtractFileName(folder))))
                    return answer;
    }
    ++tDiskAnswers;
    answer.File = FileExists(path);
    answer.Link = FileExists(path + kLinkExt);
    return answer;
}

bool ProbeFileExists(const UnicodeString& path)
{
    return ProbeName(path).File;
}

bool ProbeListedRegularFile(const UnicodeString& path)
{
    const UnicodeString folder = ExtractFilePath(path, false);
    const UnicodeString name = ExtractFileName(path);
    if (folder.empty() || name.empty())
        return false;
    const UnicodeString folded = FoldCaseFileName(name);
    TProbeCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    const TFolderListing* listing = cache.KeptListing(folder);
    if (!listing)
        return false;
    // Outside a batch the queue may hold news of this folder that nobody read yet.
    if (tBatchDepth == 0) {
        cache.Drain();
        listing = cache.KeptListing(folder);
        if (!listing)
            return false;
    }
    auto it = listing->Files.find(folded);
    return it != listing->Files.end() && it->second;
}

bool ProbeLinkItem(const UnicodeString& linkFile, UnicodeString& item, uint64_t& serial)
{
    serial = 0;
    const UnicodeString folder = ExtractFilePath(linkFile, false);
    const UnicodeString key = FoldCaseFileName(ExtractFileName(linkFile));
    TProbeCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    TFolderListing* listing = cache.Listing(folder);
    if (!listing) {
        ++tDiskAnswers;  // the caller reads the file itself, unwatched
        return false;
    }
    serial = listing->Serial;
    auto it = listing->LinkItems.find(key);
    if (it == listing->LinkItems.end())
        return false;
    item = it->second;
    return true;
}

void RememberLinkItem(const UnicodeString& linkFile, const UnicodeString& item, uint64_t serial)
{
    const UnicodeString folder = ExtractFilePath(linkFile, false);
    TProbeCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    // Only into the listing that was current before the file was read: a change meanwhile
    // made a new one, and what was read may be older than it.
    TFolderListing* listing = cache.Listing(folder);
    if (listing && serial != 0 && listing->Serial == serial)
        listing->LinkItems[FoldCaseFileName(ExtractFileName(linkFile))] = item;
}

}  // namespace kov
