// qxFilesMonitor - a folder monitor per folder of the watched files.
#include "qxFilesMonitor.h"
#include "qxFolderMonitor.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace kov {

namespace {

// The folder of a file: the path up to its last slash, without it ("/" for the root).
UnicodeString FolderOf(const UnicodeString& file)
{
    // Works on the text alone: a/b.txt gives a, b.txt gives the current folder, and two spellings
    // of one folder count as two folders.
    const size_t slash = file.rfind(u'/');
    if (slash == UnicodeString::npos)
        return u".";
    return slash == 0 ? UnicodeString(u"/") : file.substr(0, slash);
}

}  // namespace

bool ReadModFileInfo(const UnicodeString& file, TModFileInfo& info)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted. On failure info is
    // left untouched.
    if (file.empty() || ::stat(UnicodeToUTF8(file).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    info.Size = int64_t(st.st_size);
    // Seconds and nanoseconds are joined in one number, so two writes within the same second can
    // still differ: 5 s and 20 ns give 5000000020.
    info.WriteTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

TFilesMonitor::TFilesMonitor(TPostEventList* events) : FEvents(events)
{
    KOV_ASSERT(events != nullptr);
    TRefObject::AddRef(FEvents);
}

void TFilesMonitor::Dispose()
{
    // Emptying the file list makes UpdateMonitors free every folder monitor before the event list
    // reference is given up.
    Clear();
    Free(FEvents);
    FEvents = nullptr;
    TRefObject::Dispose();
}

bool TFilesMonitor::Add(const UnicodeString& file)
{
    TModFileInfo info;
    if (!ReadModFileInfo(file, info))
        return false;
    // What was just read is the baseline for later comparisons, so adding a file raises no event.
    // The same name added twice makes two entries, each reported by its own index.
    FFiles.push_back({file, info});
    UpdateMonitors();
    return true;
}

void TFilesMonitor::Delete(int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    FFiles.erase(FFiles.begin() + index);
    UpdateMonitors();
}

void TFilesMonitor::Clear()
{
    FFiles.clear();
    UpdateMonitors();
}

void TFilesMonitor::UpdateMonitors()
{
    // Starts as all folders needed; those that already have a monitor are struck out below, and
    // what remains needs a new one.
    std::set<UnicodeString> folders;
    for (const TEntry& e : FFiles)
        folders.insert(FolderOf(e.Name));
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (size_t i = FMonitors.size(); i-- > 0;) {
        TFolderChangeMonitor* m = FMonitors[i].Monitor;
        auto it = folders.find(FMonitors[i].Folder);
        if (it != folders.end()) {
            folders.erase(it);
            continue;
        }
        // Freeing drops only this object's reference, and the monitor may outlive it, so its way
        // back to here is cut first.
        m->OnChange = nullptr;
        FMonitors.erase(FMonitors.begin() + ptrdiff_t(i));
        Free(m);
    }
    for (const UnicodeString& folder : folders) {
        TFolderChangeMonitor* m = CreateFolderMonitor(FEvents);
        if (!m)
            continue;
        m->Start(folder, kFolderWatchAttributes);  // a failed start leaves it inactive, kept
        m->OnChange = TNotifyMethod(this, &TFilesMonitor::FolderChanged);
        FMonitors.push_back({folder, m});
    }
}

void TFilesMonitor::FolderChanged(TRefObject* sender)
{
    auto from = std::find_if(FMonitors.begin(), FMonitors.end(),
                             [sender](const TWatch& w) { return w.Monitor == sender; });
    if (from == FMonitors.end())
        return;
    // Copied because OnFileChanged may call Delete or Clear, which change FMonitors and would
    // leave the iterator dangling.
    const UnicodeString folder = from->Folder;
    auto hold = TRef<TFilesMonitor>::Share(this);  // the handler may let go of this monitor
    for (size_t i = 0; i < FFiles.size(); ++i) {
        if (FolderOf(FFiles[i].Name) != folder)
            continue;
        TModFileInfo now;
        // An unreadable file keeps its old figures, so one deleted and written anew is reported
        // once it is back with another size or time.
        if (!ReadModFileInfo(FFiles[i].Name, now) || now == FFiles[i].Info)
            continue;
        // Stored before the handler runs, so a nested pass would not report the same change again.
        FFiles[i].Info = now;
        if (OnFileChanged) {
            // A copy, since the handler may remove the entry that holds the name.
            const UnicodeString name = FFiles[i].Name;
            OnFileChanged(this, int32_t(i), name);
        }
    }
}

}  // namespace kov
