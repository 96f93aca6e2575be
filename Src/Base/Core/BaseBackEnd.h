// BaseBackEnd - the base library's back-end table: how files and resources are opened,
// registry objects and timers made, and the log's thread ids read. Not a seam: no program
// installs it. An empty member stands for what is written beside it; the library's own
// start-up steps fill the rest (the compiled-in resources, the module resources, the headless
// application's timers, the system's thread ids), and tests put a whole table in for a scope
// (TBackEndScope) and get the library's back at its end. Filled on the main thread before any
// thread asks; read from any thread afterwards.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TCustomTimer;
class TRegistry;
class TResSource;
class TResourceStream;
class TStream;

// Opens a named file (or a "RES:" resource name) for reading: empty when it does not exist.
// Raises the file errors of qyFileUtils when it exists but cannot be opened. The caller owns
// the stream.
using TReadFileFunc = TRef<TStream> (*)(const UnicodeString& fileName);
// Opens a named file for writing (rewrite: emptied); raises the file errors when it cannot.
using TWriteFileFunc = TRef<TStream> (*)(const UnicodeString& fileName, bool rewrite);
// A resource of the program as a memory stream; empty when there is none.
using TCreateResourceStreamFunc = TRef<TResourceStream> (*)(const UnicodeString& name,
                                                             int resourceType);
// The resource source of a file; empty when the opener does not take it.
using TOpenResSourceFunc = TRef<TResSource> (*)(const UnicodeString& fileName);
// A new registry object; the caller owns it.
using TCreateRegistryFunc = TRef<TRegistry> (*)();
// The underlying timer of a multi-timer; the caller owns it.
using TCreateTimerFunc = TCustomTimer* (*)();

struct TBaseBackEnd {
    // ReadFile and WriteFile. Empty: the disk's files (OpenFileStreamRead and
    // OpenFileStreamWrite), "RES:" names through CreateResourceStream.
    TReadFileFunc ReadFile = nullptr;
    TWriteFileFunc WriteFile = nullptr;
    // The program's resources by name (CreateResourceStream). Empty: none; the compiled-in
    // resources' step (qxPasRes) puts its reader in.
    TCreateResourceStreamFunc ResourceStream = nullptr;
    // The resource sources of files other than ".qxres" containers (OpenResSource). Empty:
    // none; the module resources' step (winResUtils) puts its opener in.
    TOpenResSourceFunc OpenResSource = nullptr;
    // Registry objects (CreateRegistry). Empty: a new TRegistry over the registry document.
    TCreateRegistryFunc Registry = nullptr;
    // The timers under the multi-timers. Empty: no timer can be made; the base start-up puts
    // the headless application's in (a thread timer on the application's main thread).
    TCreateTimerFunc CreateTimer = nullptr;
    // The calling thread's id as the log shows it. Empty: the lines name no thread; the log's
    // step (SysLog) puts the system's in.
    uint32_t (*LogThreadId)() = nullptr;
};

// The base library's back end (its start-up fills it; a test puts its own table in for a
// scope).
TBaseBackEnd& BaseBackEnd();

}  // namespace kov
