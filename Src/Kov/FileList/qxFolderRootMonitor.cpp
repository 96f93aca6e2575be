// qxFolderRootMonitor - root enumerators.
#include "qxFolderRootMonitor.h"
#include "LinuxDiskUtils.h"
#include "qxImage.h"
#include "qyFileUtils.h"
#include "winShellFolders.h"

namespace kov {

// Looks up the root folders of three categories and streams them to a callback, one at a time.
// FindUserFolders does the lookup in the calling thread and knows nothing of messages. The
// enumerator's Execute calls it on the worker for each category and queues every folder found,
// then an end mark. HandleMessage takes them from the queue and calls OnItem, with nil for the
// end. A stop request is polled during the lookup and again before each post.
const char16_t* const kFolderCategoryDrives = u"drives";
const char16_t* const kFolderCategoryLinks = u"links";
const char16_t* const kFolderCategoryLibrarys = u"librarys";

namespace {

enum : int32_t { kRootFolderPost = 1, kRootEndPost = 2 };

TRef<TUserFolder> MakeUserFolder(const UnicodeString& path, const UnicodeString& name,
                                 const UnicodeString& category)
{
    auto f = New<TUserFolder>();
    f->Path = IncludeTrailingBackslash(path);
    f->DisplayName = name;
    f->Category = category;
    return f;
}

// The trailing separator goes first, since the name after it would be empty: "/mnt/usb/" gives
// "usb". For "/" no name is left, so the slash itself is shown.
UnicodeString FolderOwnName(const UnicodeString& path)
{
    const UnicodeString p = ExcludeTrailingBackslash(path);
    const UnicodeString name = ExtractFileName(p);
    return name.empty() ? UnicodeString(u"/") : name;
}

template <class T>
TRef<TShellFolderRootEnum2> StartEnum(std::function<void(TUserFolder*)> onItem)
{
    // The worker starts only after New has built the whole T, so it runs the Execute of T and not
    // that of a half-built base.
    TRef<TShellFolderRootEnum2> e = New<T>(std::move(onItem));
    e->Start();
    return e;
}

}  // namespace

TRef<TImage> TUserFolder::GetIcon(int32_t)
{
    return {};
}

std::vector<TRef<TUserFolder>> FindUserFolders(const UnicodeString& category,
                                               const std::function<bool()>& stop)
{
    std::vector<TRef<TUserFolder>> out;
    // An empty stop function means the lookup runs to its end.
    auto stopped = [&] { return stop && stop(); };
    if (category == kFolderCategoryDrives) {
        TRef<TLinuxDrives> drives = ListLinuxDrives();
        for (int32_t i = 0; i < drives->Count() && !stopped(); ++i) {
            TDrive* d = drives->Items(i);
            out.push_back(MakeUserFolder(d->Root, d->Label.empty() ? FolderOwnName(d->Root)
                                                                   : d->Label,
                                         category));
        }
    } else if (category == kFolderCategoryLinks) {
        const UnicodeString home = GetHomeFolder(false);
        if (!home.empty() && DirectoryExists(home) && !stopped())
            out.push_back(MakeUserFolder(home, FolderOwnName(home), category));
        for (const TGtkBookmark& m : ReadGtkBookmarks()) {
            if (stopped())
                break;
            out.push_back(MakeUserFolder(m.Path, m.Label.empty() ? FolderOwnName(m.Path) : m.Label,
                                         category));
        }
    } else if (category == kFolderCategoryLibrarys) {
        const UnicodeString home = IncludeTrailingBackslash(GetHomeFolder(false));
        for (int32_t id : {CSIDL_PERSONAL, CSIDL_MYVIDEO, CSIDL_MYPICTURES, CSIDL_MYMUSIC}) {
            if (stopped())
                break;
            UnicodeString path, name;
            // A library set to the home folder itself is skipped, as home is already listed under
            // links. Both sides get a trailing separator, so "/home/u" and "/home/u/" compare
            // equal.
            if (!GetSpecialFolderNames(id, path, name) ||
                IncludeTrailingBackslash(path) == home)
                continue;
            out.push_back(MakeUserFolder(path, name, category));
        }
    }
    return out;
}

TShellFolderRootEnum2::TShellFolderRootEnum2(std::function<void(TUserFolder*)> onItem)
    : OnItem(std::move(onItem))
{
}

void TShellFolderRootEnum2::Dispose()
{
    // The callback is cleared before the base shuts down, so a message handled in between finds
    // none and is dropped.
    OnItem = {};
    TAppPostMonitor::Dispose();
}

void TShellFolderRootEnum2::HandleMessage(int32_t code, TRefObject*& item)
{
    if (!OnItem)
        return;
    // OnItem may drop the owner's reference to this enumerator; the extra one keeps the object
    // alive until the call returns.
    auto keep = TRef<TShellFolderRootEnum2>::Share(this);
    if (code == kRootFolderPost)
        OnItem(dynamic_cast<TUserFolder*>(item));
    else if (code == kRootEndPost)
        OnItem(nullptr);
}

void TShellFolderRootEnum2::Execute()
{
    PostEnd();
}

void TShellFolderRootEnum2::PostFolder(TUserFolder* folder)
{
    Box()->Post(kRootFolderPost, folder);
}

void TShellFolderRootEnum2::PostEnd()
{
    Box()->Post(kRootEndPost, nullptr);
}

void TLinuxShellFolderRootEnum2::Execute()
{
    for (const char16_t* category :
         {kFolderCategoryDrives, kFolderCategoryLinks, kFolderCategoryLibrarys}) {
        // A whole category is collected before its first folder is posted. A stop during the
        // lookup returns a partial list, which the check below keeps from being posted.
        for (TRef<TUserFolder>& f : FindUserFolders(category, [this] { return Terminated(); })) {
            if (Terminated())
                return;
            // Detach hands the reference over to the queue, so the loop's list no longer holds the
            // folder.
            PostFolder(f.Detach());
        }
    }
    // The end is posted only after a full walk, so a receiver may take nil to mean that every root
    // has been reported.
    if (!Terminated())
        PostEnd();
}

TRef<TShellFolderRootEnum2> StartShellFolderRootEnum(std::function<void(TUserFolder*)> onItem)
{
    return StartEnum<TLinuxShellFolderRootEnum2>(std::move(onItem));
}

TRef<TShellFolderRootEnum2> StartShellNetComputersEnum(std::function<void(TUserFolder*)> onItem)
{
    return StartEnum<TShellFolderRootEnum2>(std::move(onItem));
}

}  // namespace kov
