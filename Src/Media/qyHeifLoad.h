// qyHeifLoad - libheif, bound at run time: the decoder of HEIC, HEIF and AVIF stills.
//
// FFmpeg 5.1 reads no HEIF image items, so those stills go through libheif. It is opened on
// first use by the soname of the header this program was built against ("libheif.so.1"),
// only the entry points the system calls are bound, and it stays loaded until the process
// ends. A library that cannot be opened, lacks an entry point or reports another major version
// counts as absent: one log line starting "libheif: " says why, and HEIF stills then go to
// FFmpeg. Any thread; the first call binds under a once-flag.
#pragma once
#include "SysDefs.h"

namespace kov {

// Binds libheif on the first call; true when it is there.
bool LoadHeif();

}  // namespace kov
