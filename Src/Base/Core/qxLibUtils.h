// qxLibUtils - dynamic libraries loaded by name or by macro path, and their entry points.
//
// TLib wraps dlopen: a library is opened by the system's search (a bare name such as
// "libz.so.1") or, with ExpandName, from the path its macros expand to, and only when that file
// exists. Library names come from the program's code, never from data files: opening a library
// runs its code. One thread at a time per object; the entry points stay valid while the
// library is loaded.
#pragma once
#include "SysObj.h"

namespace kov {

class TLib : public TRefObject {
public:
    TLib() = default;
    // Load(name, expandName) when name is given.
    TLib(const UnicodeString& name, bool expandName);
    void Dispose() override;  // unloads

    // Unloads first; keeps name; with expandName FullPath is ExpandPath(name) and the library
    // is opened only when that file exists, without it FullPath is name and the system's
    // search decides. True when a handle was obtained; nothing raises.
    virtual bool Load(const UnicodeString& name, bool expandName);
    // When loaded: closes the library and empties Handle, Name and FullPath.
    void Unload();

    UnicodeString Name;      // as asked for
    UnicodeString FullPath;  // after expansion, or Name
    void* Handle = nullptr;  // the dlopen handle; null when nothing is loaded
};

// lib exists and holds a library.
bool IsLibLoaded(const TLib* lib);
// The entry point procName (8-bit text) of a loaded library; null otherwise.
void* GetLibProc(const TLib* lib, const char* procName);
// False, nothing changed, when lib already exists under exactly name; otherwise lib is made
// when missing and Load runs, giving its result.
bool LoadLibOnce(TRef<TLib>& lib, const UnicodeString& name, bool expandName);

}  // namespace kov
