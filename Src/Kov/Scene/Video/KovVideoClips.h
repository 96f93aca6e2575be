// KovVideoClips - video clips of slide objects played by the scene: opens a video object's
// clip through the media library's source factory, decodes it ahead with a frame extractor of
// the screen's frame factory, and draws its frames as YUV textures through the scene drawer.
//
// Not the video object (it maps slide time to clip time and asks) and not the decoding (the
// extractor's worker does it). The programs install OpenSlideVideoClip as the objects
// seam's clip opener. The opener runs on the thread that loads slides; the extractor face it
// hands out is used by the thread that draws them (its waits let go of the renderer when asked
// inside a drawer's frame). The face keeps the frame factory alive as long as it lives.
#pragma once
#include "qxKovVideo.h"

namespace kov {

class TIniObject;
class TKovSlideHost;

// The clip opener of the scene (TObjectsSeam::OpenVideoClip): false without a frame factory on the
// host. Keeps the extractor clip holds when the block still names the same file with the same
// settings.
bool OpenSlideVideoClip(TKovSlideHost& host, TIniObject* node, TVideoClipOpen& clip);

// The placeholder of a clip that cannot be played: the missing-media picture naming the file
// ("Video load error:" when the file is there but gives no video).
TRef<TImage> MissingSlideVideoImage(const UnicodeString& fileName, bool loadFailed);

}  // namespace kov
