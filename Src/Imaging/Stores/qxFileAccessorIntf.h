// qxFileAccessorIntf - what the lower libraries ask of the project's files: images and streams
// by name.
//
// The text, media and object libraries see the project's file accessor only through this
// interface; the file-access library implements it over the resource folders, path macros and
// the show package, and installs the current one at start-up. Not a file system: names are
// the project's names (file names, virtual image names, package entries). Any thread may call
// an accessor; the hook itself is guarded.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxImage.h"
#include "qxStream.h"

namespace kov {

class TFileAccessorIntf : public TRefObject {
public:
    // The shared decoded image of a file or virtual image name; null when it cannot be made.
    // The caller owns the reference.
    virtual TRef<TImage> GetImage(const UnicodeString& name) = 0;
    // A stream of a project file or package entry by name, at its start; null when there is
    // none. The caller owns it.
    virtual TRef<TStream> OpenStream(const UnicodeString& name) = 0;
};

// The accessor of the open project; null until one is installed. Installing null removes it.
void SetFileAccessor(TFileAccessorIntf* accessor);
TRef<TFileAccessorIntf> GetFileAccessor();

}  // namespace kov
