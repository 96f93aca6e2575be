// qxFileAccessorIntf - what the libraries below the project ask of files: streams and shared
// images by name.
//
// Names are the names a show stores: absolute paths, names with path macros or a store macro,
// names with a qualifier after "|", names of generated pictures, package entries. The project's
// file-access library implements this over its resource folders and installs the program's
// accessor at start-up; text, media and object code only see this class. Any thread may call an
// accessor, and the hook itself is guarded; streams and images it returns belong to the caller.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxImage.h"   // every caller holds the images it gets
#include "qxStream.h"  // and reads the streams

namespace kov {

class TFileAccessorIntf : public TRefObject {
public:
    // A stream over the file the name stands for, at its start, or empty when there is none
    // (missing, cannot be opened). The caller owns the stream.
    virtual TRef<TStream> OpenStream(const UnicodeString& name) = 0;
    // The shared decoded picture of the name (a placeholder for a missing or undecodable
    // file); empty only when not even the placeholder could be made. The caller owns the
    // reference.
    virtual TRef<TImage> GetImage(const UnicodeString& name) = 0;
    // Replaces name by the file on disk it stands for and answers true; false leaves it. The
    // default knows no files on disk.
    virtual bool ResolveFileName(UnicodeString& name);
    // Another accessor over the same source: it shares the decoded pictures. The default gives
    // this accessor itself.
    virtual TRef<TFileAccessorIntf> CloneAccessor();
};

// The program's accessor (the open project's); empty until one is installed. Installing null
// removes it. The hook keeps a reference of its own.
void SetFileAccessor(TFileAccessorIntf* accessor);
TRef<TFileAccessorIntf> GetFileAccessor();

}  // namespace kov
