/*
 * Lists folders on a worker thread and hands each result to a callback as a message. Request puts
 * a key and folder in a queue; Execute takes entries from the front and ListFolder reads the
 * folder, adds icons and subfolder flags, sorts the entries and posts the list. HandleMessage then
 * passes the message to the callback. The queue and the two option flags are shared between
 * threads and are touched under the monitor (Enter and Leave), while the listing itself runs
 * outside it. The worker must be started before requests are answered, which
 * CreateAsyncFileBrowser does.
 */
#include "qxAsyncFileBrowser2.h"
#include "qxIconUtils.h"
#include "qxStringUtils.h"
#include "qyFileUtils.h"
#include "OsText.h"
#include <cerrno>
#include <deque>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>

namespace kov {

// Guarded by the browser's monitor. An entry holds its own reference to the tag, so the tag stays
// alive until its folder has been listed or the queue is dropped.
struct TAsyncFileBrowser::TQueue {
    struct TEntry {
        UnicodeString Text;  // key "|" folder
        TRef<TRefObject> Tag;
    };
    std::deque<TEntry> Entries;
};

namespace {

// These files are asked for an icon one by one; other files get the icon of their extension.
bool IsOwnIconFile(const UnicodeString& name)
{
    const UnicodeString ext = ExtractFileExt(name);
    return SameFileName(ext, u".exe") || SameFileName(ext, u".scr");
}

}  // namespace

void TFileInfoEx::SetDisplayName(const UnicodeString& name)
{
    DisplayName = name;
    HasDisplayName = true;
}

// Set CheckSubfolders before calling, since it decides whether the folder is read at all. On a
// failed open this throws with Path already stored and NoSubfolders true, so a caller that catches
// the error still has a usable entry.
void TFileInfoEx::SetPath(const UnicodeString& path)
{
    Path = path;
    if (!CheckSubfolders)
        return;
    // Only "is there a folder?": the entries' types from the folder itself, a stat only for
    // links and file systems that give no type. Hidden folders count.
    NoSubfolders = true;
    const std::string folder = ToOsText(path);
    DIR* d = opendir(folder.c_str());
    if (!d) {
        // Copied at once, because later library calls may overwrite errno.
        const int err = errno;
        switch (err) {
        case ENOENT:
        case ENOTDIR: throw EFolderNotFound(err);
        case EACCES: throw EFolderAccessDenied(err);
        default: throw EFolderError(path);
        }
    }
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            // stat follows links, so a link to a folder counts as a subfolder, while a broken link
            // fails and does not.
            isFolder = stat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder) {
            NoSubfolders = false;
            break;
        }
    }
    closedir(d);
}

// The entries are references held as plain pointers, so they are released here before the base
// class drops the list.
void TThreadFileList::Dispose()
{
    FreeAll();
    TList::Dispose();
}

// Folders come before files, and anything that is not a TFileInfoEx, nil included, goes to the
// end. Folders are ordered by the name shown, with the real name settling ties; files go by real
// name alone.
int32_t CompareFileInfoItems(TRefObject* a, TRefObject* b)
{
    auto* x = dynamic_cast<TFileInfoEx*>(a);
    auto* y = dynamic_cast<TFileInfoEx*>(b);
    if (!x)
        return y ? 1 : 0;
    if (!y)
        return -1;
    if (x->Params.IsFolder != y->Params.IsFolder)
        return x->Params.IsFolder ? -1 : 1;
    if (x->Params.IsFolder) {
        const int32_t r = CompareNatural(x->GetDisplayName(), y->GetDisplayName());
        if (r != 0)
            return r;
    }
    return CompareNatural(x->Params.Name, y->Params.Name);
}

// An empty base stays empty, so that requests can then carry whole paths; any other base ends in a
// separator, ready for the requested folder to be appended.
TAsyncFileBrowser::TAsyncFileBrowser(const UnicodeString& baseFolder, TListingCallback callback,
                                     TNoProbeFilter filter)
    : FBaseFolder(baseFolder.empty() ? baseFolder : IncludeTrailingBackslash(baseFolder)),
      FCallback(std::move(callback)), FFilter(filter), FQueue(std::make_unique<TQueue>())
{
}

void TAsyncFileBrowser::Dispose()
{
    // Tags still queued are released here, once.
    Enter();
    // The entries are swapped out under the monitor but destroyed after Leave, so that releasing a
    // tag never runs foreign code while the monitor is held.
    std::deque<TQueue::TEntry> left;
    left.swap(FQueue->Entries);
    Leave();
    left.clear();
    TAppPostMonitor::Dispose();
}

// Urgent requests go to the front, so the latest of them is served first: with A and B waiting,
// urgent C and then D give D, C, A, B. The key must not contain "|", because ListFolder splits
// there. A listing already running is not interrupted.
void TAsyncFileBrowser::Request(const UnicodeString& key, const UnicodeString& folder,
                                bool urgent, TRefObject* tag)
{
    TQueue::TEntry e{key + u"|" + folder, TRef<TRefObject>::Share(tag)};
    Enter();
    if (urgent)
        FQueue->Entries.push_front(std::move(e));
    else
        FQueue->Entries.push_back(std::move(e));
    Leave();
}

// Takes effect from the next listing; one that is running works with the copy it made at its
// start.
void TAsyncFileBrowser::SetCheckSubfolders(bool value)
{
    Enter();
    FCheckSubfolders = value;
    Leave();
}

void TAsyncFileBrowser::SetFoldersOnly(bool value)
{
    Enter();
    FFoldersOnly = value;
    Leave();
}

// Counts waiting requests; the one being listed has already left the queue.
int32_t TAsyncFileBrowser::QueuedCount()
{
    Enter();
    const int32_t n = int32_t(FQueue->Entries.size());
    Leave();
    return n;
}

// The item is a TThreadFileList for kListingDone and nil for kListingUnreadable, so a callback
// must look at the code first.
void TAsyncFileBrowser::HandleMessage(int32_t code, TRefObject*& item)
{
    if (FCallback)
        FCallback(code, item);
}

void TAsyncFileBrowser::Execute()
{
    for (;;) {
        Enter();
        // Tested in a loop because a wake-up does not prove there is an entry. Being told to stop
        // wins over waiting entries, which are left for Dispose.
        while (!Terminated() && FQueue->Entries.empty())
            Wait();
        if (Terminated()) {
            Leave();
            return;
        }
        TQueue::TEntry e = std::move(FQueue->Entries.front());
        FQueue->Entries.pop_front();
        Leave();
        // Called after Leave, so that Request and the setters do not wait for a slow folder.
        ListFolder(e.Text, e.Tag.Get());
    }
}

// Ends in one of three ways: a finished list, kListingUnreadable for a folder that is missing or
// denied, or no message at all after other errors or a stop.
void TAsyncFileBrowser::ListFolder(const UnicodeString& text, TRefObject* tag)
{
    Enter();
    const bool checkSubfolders = FCheckSubfolders;
    const bool foldersOnly = FFoldersOnly;
    Leave();
    // Keys hold no "|"; folder names may, so the text splits at the first one.
    const size_t bar = text.find(u'|');
    const UnicodeString key = text.substr(0, bar);
    // For the text "k|a|b" the key is "k" and the folder "a|b". An empty folder part means the
    // base folder itself.
    const UnicodeString requested = bar == UnicodeString::npos ? UnicodeString() : text.substr(bar + 1);
    const UnicodeString folder = IncludeTrailingBackslash(FBaseFolder + requested);
    if (BeforeListing)
        BeforeListing(folder);
    if (!DirectoryExists(folder)) {
        Box()->Post(kListingUnreadable, nullptr);
        return;
    }
    TRef<TThreadFileList> list = New<TThreadFileList>();
    list->BaseFolder = FBaseFolder;
    list->Folder = requested;
    list->Key = key;
    try {
        ListFolderItems(folder, *list);
        TRef<TIconUtils> icons = GetIconUtils();
        for (int32_t i = 0; i < list->Count(); ++i) {
            // The slot is emptied while info holds the reference, so the list and info never both
            // own the entry. A finished TFileInfoEx is put back in the same slot; skipped or
            // failed entries leave it nil.
            TRef<TFileInfo> info = TRef<TFileInfo>::Adopt(static_cast<TFileInfo*>(list->Get(i)));
            list->Put(i, nullptr);
            if (!info || (foldersOnly && !info->Params.IsFolder))
                continue;
            try {
                TRef<TFileInfoEx> e = New<TFileInfoEx>();
                // A true answer from the filter means the entry is not probed for subfolders. The
                // filter is consulted only when probing is switched on.
                e->CheckSubfolders = checkSubfolders && FFilter
                                         ? !FFilter(tag, info->Params.Name)
                                         : checkSubfolders;
                e->Params = info->Params;
                const UnicodeString path = folder + info->Params.Name;
                if (icons) {
                    // Folders here have no localized names: their own name is shown.
                    if (info->Params.IsFolder)
                        icons->GetFolderIconLocation(path, e->IconLocation);
                    else if (IsOwnIconFile(info->Params.Name)) {
                        e->IconLocation = icons->GetFileIconLocation(path);
                    } else {
                        e->IconLocation = icons->GetTypeIconLocation(ExtractFileExt(info->Params.Name));
                    }
                }
                try {
                    e->SetPath(path);
                } catch (...) {
                    // A file probed as a folder fails here: kept, with NoSubfolders set.
                }
                list->Put(i, e.Detach());
            } catch (...) {
                // The entry is dropped; the listing goes on.
            }
        }
        // Removes the nil slots left by the loop, so the receiver gets entries only.
        list->Pack();
        list->Sort(&CompareFileInfoItems);
    } catch (const EFolderAccessDenied&) {
        Box()->Post(kListingUnreadable, nullptr);
        return;
    } catch (...) {
        return;  // vanished mid-listing, or anything else: no result
    }
    // When told to stop, the list is not posted and is released with its reference on return.
    if (!Terminated())
        Box()->Post(kListingDone, list.Detach());
}

// The worker is running on return but just waits until the first Request, so options can still be
// set in between.
TRef<TAsyncFileBrowser> CreateAsyncFileBrowser(const UnicodeString& baseFolder,
                                               TListingCallback callback, TNoProbeFilter filter)
{
    auto b = New<TAsyncFileBrowser>(baseFolder, std::move(callback), filter);
    b->Start();
    return b;
}

}  // namespace kov
