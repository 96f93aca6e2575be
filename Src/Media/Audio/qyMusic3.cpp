// qyMusic3 - the abstract music player and channel, and frame reversal.
#include "qyMusic3.h"
#include "qxStream.h"
#include <algorithm>
#include <cstring>
#include <utility>

namespace kov {

// Gives the abstract player its shared parts, a stored volume and a file opener that uses
// OpenStream when it is set and ReadFile otherwise, and reverses audio frames in place.
void TMusicPlayer::SetVolume(float value)
{
    Volume = value;
}

TRef<TStream> TMusicPlayer::OpenFileStream(const UnicodeString& fileName)
{
    if (OpenStream)
        return OpenStream(fileName);
    return ReadFile(fileName);
}

void ReverseFrames(uint8_t* data, int32_t bytes, int32_t frameBytes)
{
    if (!data || frameBytes <= 0 || bytes < frameBytes)
        return;
    // The division drops a trailing partial frame: 10 bytes of 4-byte frames give 2 frames, and
    // the last 2 bytes stay put.
    const int32_t frames = bytes / frameBytes;
    if (frameBytes == 2) {
        auto* w = reinterpret_cast<uint16_t*>(data);
        std::reverse(w, w + frames);
    } else if (frameBytes == 4) {
        auto* w = reinterpret_cast<uint32_t*>(data);
        std::reverse(w, w + frames);
    } else {
        for (int32_t i = 0, j = frames - 1; i < j; ++i, --j)
            std::swap_ranges(data + size_t(i) * frameBytes, data + size_t(i + 1) * frameBytes,
                             data + size_t(j) * frameBytes);
    }
}

}  // namespace kov
