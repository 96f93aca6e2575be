// qxFileAccessorIntf - what the libraries below the project ask of files: streams and shared
// images by name.
//
// Names are the names a show stores: absolute paths, names with path macros or a store macro,
// names with a qualifier after "|", names of generated pictures. The project's file-access
// library implements this over its resource folders and installs the program's accessor at
// start-up; text, media and object code only see this class. Any thread may call an accessor;
// streams and images it returns belong to the caller.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"

namespace kov {

class TImage;
class TStream;

class TFileAccessorIntf : public TRefObject {
public:
    // A stream over the file the name stands for, or empty when there is none (missing,
    // cannot be opened). The caller owns the stream.
    virtual TRef<TStream> OpenStream(const UnicodeString& name) = 0;
    // The shared decoded picture of the name (a placeholder for a missing or undecodable
    // file); empty only when not even the placeholder could be made.
    virtual TRef<TImage> GetImage(const UnicodeString& name) = 0;
    // Replaces name by the file on disk it stands for and answers true; false leaves it.
    virtual bool ResolveFileName(UnicodeString& name) = 0;
    // Another accessor over the same source: it shares the decoded pictures.
    virtual TRef<TFileAccessorIntf> CloneAccessor() = 0;
};

// The program's accessor; empty until the file-access library's start-up installs one.
// Written during start-up and finishing only.
extern TFileAccessorIntf* ProgramFileAccessor;

}  // namespace kov
