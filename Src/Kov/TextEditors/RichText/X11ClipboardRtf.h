// X11ClipboardRtf - RTF that another program holds on the X clipboard.
//
// SDL's clipboard offers text only. Under SDL's x11 driver the clipboard owner is asked for
// "text/rtf", then "application/rtf", on a short-lived Xlib connection of our own, with a
// bounded wait and a size cap; large transfers (INCR) are followed. Other drivers, no owner or
// no answer give nothing, and the caller falls back to the text. Main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kov {

// True with the bytes when the clipboard's owner handed RTF over within timeoutMs.
bool ReadX11ClipboardRtf(std::vector<uint8_t>& data, int32_t timeoutMs = 500,
                         size_t maxBytes = size_t(64) << 20);

}  // namespace kov
