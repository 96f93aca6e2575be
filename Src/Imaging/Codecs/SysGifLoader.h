// SysGifLoader - the GIF image loaders: the first frame as a still, or every frame of an
// animation side by side in one bitmap (a frame atlas).
//
// ".gif" and ".gif_first_frame" give the first frame; ".gif|framesatlas" gives the atlas, with
// a TTilesTag on its store telling tiles, durations and loop count; animations on slides play
// from it. Each frame of the atlas is composed over the ones before by the disposal method of
// the frame before it. Loaders run on the opening thread and decode everything at once.
#pragma once
#include "qxImage.h"
#include <cstdint>

namespace kov {

class TStream;

// Frames go into an atlas while screen width x height x (frames + 1) stays within this many
// pixels (about 200 MB of 32-bit pixels).
constexpr int64_t kGifAtlasMaxPixels = 52428800;

// A frame's duration in milliseconds: delay x 10, 50 for a delay of 0.
int32_t GifFrameDurationMs(uint16_t delay);

// Null when the stream is no GIF (stream where it was, not released). A damaged first frame
// still gives a store around the reader's transparent frame. With atlas and an animated file
// the store's level 0 is the atlas and it carries a TTilesTag.
TRef<TBitmapStore> LoadGif(TStream* stream, const UnicodeString& name, bool ownsStream,
                           const TLoadCallback& callback, bool atlas);
// The registry's loaders: LoadGif without and with the atlas.
TRef<TBitmapStore> LoadGifStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                const TLoadCallback& callback);
TRef<TBitmapStore> LoadGifFirstFrameStore(TStream* stream, const UnicodeString& name,
                                          bool ownsStream, const TLoadCallback& callback);
TRef<TBitmapStore> LoadGifAtlasStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                     const TLoadCallback& callback);

// Start-up: registers ".gif", ".gif_first_frame" and ".gif|framesatlas".
void InitGifLoaderModule();

}  // namespace kov
