// qyFFLoad - the loader of the FFmpeg shared libraries and the binding of their entry points.
//
// The libraries are opened at run time by the sonames of the FFmpeg headers this program was
// built against (libavutil.so.57 with FFmpeg 5.1), from the system's library path or from a
// folder given by the caller, and stay loaded until the process ends. Not a policy: when to
// load is LoadFFMpeg's business (FFMpegDll2). Main thread at start-up; not locked.
#pragma once
#include "SysObj.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

KOV_EXCEPTION(EFFLoadError, TCommonException)  // a loaded library lacks an entry point

// Library slots; bit i of a mask stands for slot i.
enum : uint16_t {
    kFFAvUtil = 0x0001,
    kFFSwScale = 0x0002,
    kFFSwResample = 0x0004,
    kFFAvCodec = 0x0008,
    kFFAvFormat = 0x0010,
    kFFAvFilter = 0x0020,  // loaded only when a filter graph is wanted
};
constexpr uint16_t kFFDefaultMask = 0x001F;  // every library the system calls
constexpr uint16_t kFFFullMask = 0x07FF;
constexpr int kFFSlotCount = 11;             // slots 6 to 10 are empty

// The file a slot is loaded from ("libavutil.so.57"); empty for an empty slot.
UnicodeString LibFileName(int slot);

class TFFLoader : public TRefObject {
public:
    TFFLoader();
    void Dispose() override;
    // The folder the next load takes the files from; empty: the system's library path.
    UnicodeString Folder;
    // Loads the slots of mask that are not loaded yet, in bit order, and binds their entry
    // points. False at the first library that cannot be opened (a line "ffmpeg: ..." says
    // which); the slots loaded so far stay loaded and bound. EFFLoadError when a library that
    // did open lacks an entry point.
    bool Load(uint16_t mask);
    // Libraries stay loaded for the life of the process: nothing to do.
    void Unload(uint16_t mask);
    bool IsLoaded(int slot) const;

private:
    void* FHandles[kFFSlotCount] = {};
};

// The process-wide loader (module qyFFLoad); null outside the module's lifetime.
TFFLoader* FFLoader();

void InitFFLoadModule();
void FinishFFLoadModule();

}  // namespace kov
