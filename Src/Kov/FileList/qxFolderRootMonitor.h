// qxFolderRootMonitor - the quick roots of the file browser: the drives, the user's links (the
// home folder and the GTK bookmarks) and libraries (the XDG documents, videos, pictures and
// music folders), streamed to the main thread by one-shot enumerators.
//
// An enumerator's worker starts at creation and posts one TUserFolder per folder found, then
// the end (OnItem with nil). Freeing it (StopAndFreeMonitor) stops the walk at the next folder;
// nothing reaches OnItem after that. There is no network browsing here: remote shares are
// mounted drives, and the network enumerator reports only its end. OnItem runs on the main
// thread; FindUserFolders on any.
#pragma once
#include "qxAppPostman.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TImage;

// Categories of the roots.
extern const char16_t* const kFolderCategoryDrives;    // "drives"
extern const char16_t* const kFolderCategoryLinks;     // "links"
extern const char16_t* const kFolderCategoryLibrarys;  // "librarys"

class TUserFolder : public TRefObject {
public:
    // Nothing here.
    virtual TRef<TImage> GetIcon(int32_t size);
    UnicodeString Path;
    UnicodeString DisplayName;
    UnicodeString Category;  // empty for network computers; a level text for network nodes
};

// The folders of one category in their order; stop (may be empty) is asked before each one.
// drives: "/" and the mounts (the label, else the mount point's name); links: the home folder,
// then the bookmarks of existing folders; librarys: documents, videos, pictures, music when
// set (the home folder itself is no library). Paths end with "/".
std::vector<TRef<TUserFolder>> FindUserFolders(const UnicodeString& category,
                                               const std::function<bool()>& stop = {});

class TShellFolderRootEnum2 : public TAppPostMonitor {
public:
    explicit TShellFolderRootEnum2(std::function<void(TUserFolder*)> onItem);
    void Dispose() override;
    // Main thread: each folder (borrowed for the call), then nil at the end.
    std::function<void(TUserFolder*)> OnItem;

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    // Reports no folder, only the end.
    void Execute() override;
    // Worker: queues one folder (taking the reference) / the end.
    void PostFolder(TUserFolder* folder);
    void PostEnd();
};

// Streams the three categories in the order drives, links, librarys.
class TLinuxShellFolderRootEnum2 : public TShellFolderRootEnum2 {
public:
    using TShellFolderRootEnum2::TShellFolderRootEnum2;

protected:
    void Execute() override;
};

// Make and start an enumerator (the caller's reference; stop it with StopAndFreeMonitor): the
// defaults of the file list seam's StartFolderRoots (the three categories) and
// StartNetComputers (only the end here).
TRef<TShellFolderRootEnum2> StartShellFolderRootEnum(std::function<void(TUserFolder*)> onItem);
TRef<TShellFolderRootEnum2> StartShellNetComputersEnum(std::function<void(TUserFolder*)> onItem);

}  // namespace kov
