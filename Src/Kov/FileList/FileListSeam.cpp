// FileListSeam - the slot of the file list's seam.
#include "FileListSeam.h"

namespace kov {

TSeamSlot<TFileListSeam>& FileListSeam()
{
    static TSeamSlot<TFileListSeam> slot("file list seam (TFileListSeam)");
    return slot;
}

}  // namespace kov
