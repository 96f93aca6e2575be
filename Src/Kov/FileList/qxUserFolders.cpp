// qxUserFolders - user-folder lists on the background task queue.
#include "qxUserFolders.h"
#include "qxAssyncTaskManager.h"
#include "qxCaseFolding.h"
#include "qxDiskUtils.h"
#include "qxImage.h"
#include "qxStringUtils.h"
#include <algorithm>
#include <map>

namespace kov {

// Takes the category to the worker as its own copy and brings the found folders back, so Execute
// never touches the list that asked. Merge empties Folders when the result is delivered.
class TExtractFolderShellTask : public TTask {
public:
    explicit TExtractFolderShellTask(const UnicodeString& category) : Category(category) {}
    void Execute() override { Folders = FindUserFolders(Category); }
    UnicodeString Category;
    std::vector<TRef<TUserFolder>> Folders;
};

// Stands between the event sources and the list. List is a plain pointer that Dispose clears, so
// an event that still reaches the handler afterwards is dropped.
class TLinuxUserFolderList::THandler : public TEventHandler {
public:
    explicit THandler(TLinuxUserFolderList* list) : List(list) {}
    void HandleEvent(TRefObject* sender, int32_t code, void* data) override
    {
        if (List)
            List->HandleEvent(sender, code, data);
    }
    TLinuxUserFolderList* List;
};

namespace {

// Process-wide, freed by FinishUserFoldersModule only: no destructor runs at exit, after the
// postman and the event lists the lists use are gone.
std::map<UnicodeString, TLinuxUserFolderList*>* GLists = nullptr;

}  // namespace

void TUserFolderList::Changed()
{
    // A listener may release the last reference to the list; this one keeps it alive until Fire
    // returns.
    auto keep = TRef<TUserFolderList>::Share(this);
    GetEvents()->Fire(1, nullptr);
}

UnicodeString TUserFolderList::DisplayName(int32_t index)
{
    TUserFolder* f = Items(index);
    return f ? f->DisplayName : UnicodeString();
}

UnicodeString TUserFolderList::Path(int32_t index)
{
    TUserFolder* f = Items(index);
    return f ? f->Path : UnicodeString();
}

TRef<TImage> TUserFolderList::Icon(int32_t index, int32_t size)
{
    TUserFolder* f = Items(index);
    return f ? f->GetIcon(size) : TRef<TImage>();
}

TLinuxUserFolderList::TLinuxUserFolderList(const UnicodeString& category) : Category(category)
{
    // The handler and its code must be in place before Refresh, or the first result would have no
    // receiver.
    FHandler = New<THandler>(this);
    TTaskManager* tm = GetTaskManager();
    FEventCode = tm->NewEventCode();
    tm->Events()->Add(FEventCode, FHandler.Get());
    Refresh();
}

void TLinuxUserFolderList::Dispose()
{
    if (FHandler) {
        // Cleared before the reference is dropped, because another holder could keep the handler
        // alive longer than the list.
        FHandler->List = nullptr;
        FHandler.Reset();  // its subscriptions go with it
    }
    Folders.clear();
    TUserFolderList::Dispose();
}

TUserFolder* TLinuxUserFolderList::Items(int32_t index)
{
    return index >= 0 && index < Count() ? Folders[size_t(index)].Get() : nullptr;
}

void TLinuxUserFolderList::Refresh()
{
    // Only queues: Folders keeps its old content until the result comes back through HandleEvent.
    GetTaskManager()->AddTask(FEventCode, new TExtractFolderShellTask(Category));
}

void TLinuxUserFolderList::HandleEvent(TRefObject*, int32_t code, void* data)
{
    // The pointer goes back to TTask first, the type it is delivered as, and only then down to the
    // real task. The list's own event code is what makes that second cast valid.
    if (code == FEventCode && data)
        Merge(*static_cast<TExtractFolderShellTask*>(static_cast<TTask*>(data)));
}

// With A and B in the list and b and C found, A goes, B keeps its object and its path spelling but
// takes the name of b, and C is added.
void TLinuxUserFolderList::Merge(TExtractFolderShellTask& task)
{
    auto keep = TRef<TLinuxUserFolderList>::Share(this);
    auto findIn = [](std::vector<TRef<TUserFolder>>& v, const UnicodeString& path) {
        return std::find_if(v.begin(), v.end(),
                            [&](const TRef<TUserFolder>& f) { return SameText(f->Path, path); });
    };
    std::vector<TRef<TUserFolder>> kept;
    for (TRef<TUserFolder>& f : Folders) {
        auto it = findIn(task.Folders, f->Path);
        if (it == task.Folders.end())
            continue;  // gone
        f->DisplayName = (*it)->DisplayName;
        // Matched entries leave the task, so the loop below sees only what is left over. The name
        // has to be read first, since erase invalidates the iterator.
        task.Folders.erase(it);
        kept.push_back(std::move(f));
    }
    // Searching kept again drops a folder the task found twice under the same path.
    for (TRef<TUserFolder>& f : task.Folders)
        if (findIn(kept, f->Path) == kept.end())
            kept.push_back(std::move(f));
    task.Folders.clear();
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return CompareTextPart(a->Path, b->Path, 1, 1, int32_t(a->Path.size()),
                               int32_t(b->Path.size())) < 0;
    });
    // The new list is in place before Changed, so listeners read the merged content. Changed runs
    // after every merge, even one that altered nothing.
    Folders = std::move(kept);
    Changed();
}

TLinuxDrivesList::TLinuxDrivesList() : TLinuxUserFolderList(kFolderCategoryDrives)
{
    // The base constructor has already made FHandler; the same handler now serves both sources.
    GetDriveChangeShellNotifier()->Events()->Add(1, FHandler.Get());
}

void TLinuxDrivesList::Dispose()
{
    // Must come before the base Dispose, which lets go of the handler needed here to unsubscribe.
    if (FHandler)
        GetDriveChangeShellNotifier()->Events()->RemoveHandler(FHandler.Get());
    TLinuxUserFolderList::Dispose();
}

void TLinuxDrivesList::HandleEvent(TRefObject* sender, int32_t code, void* data)
{
    // The sender is compared as well as the code, so a 1 from any other source goes to the base.
    if (code == 1 && sender && sender == GetDriveChangeShellNotifier())
        Refresh();
    else
        TLinuxUserFolderList::HandleEvent(sender, code, data);
}

TUserFolderList* GetUserFolderList(const UnicodeString& category)
{
    if (category != kFolderCategoryDrives && category != kFolderCategoryLinks &&
        category != kFolderCategoryLibrarys)
        return nullptr;
    if (!GLists)
        GLists = new std::map<UnicodeString, TLinuxUserFolderList*>();
    auto it = GLists->find(category);
    if (it != GLists->end())
        return it->second;
    // Detach leaves the reference with the map, so callers borrow the pointer and must not free
    // it.
    TLinuxUserFolderList* list = category == kFolderCategoryDrives
                                     ? New<TLinuxDrivesList>().Detach()
                                     : New<TLinuxUserFolderList>(category).Detach();
    GLists->emplace(category, list);  // the birth reference
    return list;
}

void FinishUserFoldersModule()
{
    if (GLists) {
        for (auto& [name, list] : *GLists)
            Free(list);
        delete GLists;
        // With the pointer reset a second call does nothing, and a later request would build new
        // lists.
        GLists = nullptr;
    }
}

}  // namespace kov
