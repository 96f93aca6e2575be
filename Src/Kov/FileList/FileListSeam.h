// FileListSeam - what the file list asks of the program that uses it: where the drives and the
// shell's folder roots come from.
//
// The program's wiring installs it once at start-up (FileListSeam().Install); it is optional:
// without it every member keeps the default written beside it, the system's own source. Tests
// install a whole seam of fakes.
#pragma once
#include "qxSeam.h"
#include <functional>

namespace kov {

class TDriveManager;
class TShellFolderRootEnum2;
class TUserFolder;
template <class T>
class TRef;

// Makes and starts an enumerator of folder roots (the caller's reference; stop it with
// StopAndFreeMonitor); onItem hears each root, then nil at the end.
using TStartFolderRootEnum =
    TRef<TShellFolderRootEnum2> (*)(std::function<void(TUserFolder*)> onItem);

struct TFileListSeam {
    // The process-wide drive manager (borrowed), or nil where there is none. Default (null):
    // the system's (SystemDriveManager: the mount table).
    TDriveManager* (*DriveManager)() = nullptr;
    // The shell's folder roots: drives, links and libraries. Default (null): the user's
    // folders of the desktop (StartShellFolderRootEnum).
    TStartFolderRootEnum StartFolderRoots = nullptr;
    // The computers of the network. Default (null): none, only the end
    // (StartShellNetComputersEnum).
    TStartFolderRootEnum StartNetComputers = nullptr;
};

// The installed file list seam.
TSeamSlot<TFileListSeam>& FileListSeam();

}  // namespace kov
